// Parsing of XML that comes from outside the library: configuration texts and
// files, fragments, the defaults file. No network, no external entities, no
// report to any libxml2 handler; a failure is described by its position only,
// so that no byte of the input ever reaches a message.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>

struct xml_doc_deleter {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using unique_doc = std::unique_ptr<xmlDoc, xml_doc_deleter>;

struct xml_node_deleter {
    void operator()(xmlNode *node) const { xmlFreeNode(node); }
};
using unique_node = std::unique_ptr<xmlNode, xml_node_deleter>;

// Where the first error of a failed parse stood.
struct xml_parse_failure {
    int line = 0;
    int column = 0;
    // Well-formed, but its document type declares entities (or names an
    // external subset): see xml_refuse_entities.
    bool entities = false;
    // An allocation failed while parsing.
    bool no_memory = false;
    // "line L, column C" (or "the end of the input" when libxml2 gave none).
    std::string where() const;
    // "not well-formed at <where>", or why a well-formed input was refused.
    std::string reason() const;
};

// A parse that ran out of memory reported with the memory reason (MGMT_ERR_NOMEM,
// "Out of memory: `what` could not be parsed"), never as a syntax error:
// true when it did.
bool parse_memory_reported(int session_id, const xml_parse_failure &failure, const char *what);

// A well-formed document with a root element, or nullptr with `failure` set.
// An allocation that failed while parsing is `failure->no_memory` and counts
// among libxml2's failed allocations, whatever libxml2 called it.
unique_doc xml_parse_text(const char *text, size_t length, int options, xml_parse_failure *failure);
unique_doc xml_parse_file(const char *path, int options, xml_parse_failure *failure);

// A deep copy of `node` for `doc`, or nullptr unless it is whole: under a
// failed allocation libxml2 2.9 copies a node without its name or text (and
// says nothing when the names come from a dictionary).
unique_node xml_copy_whole(xmlNodePtr node, xmlDocPtr doc);

// A deep copy of the root element of a well-formed fragment for `doc`, or
// nullptr.
unique_node xml_fragment_root_copy(const char *xml, xmlDocPtr doc, xml_parse_failure *failure = nullptr);

// A fragment parsed once for `target`: its names come from the target
// document's dictionary, so that its root can later move into the target
// without a copy.
unique_doc xml_parse_fragment_for(const char *xml, xmlDocPtr target, xml_parse_failure *failure);
// A configuration whose document type declares entities (general or
// parameter ones) or names an external subset is refused: the parse keeps
// their references unexpanded in the tree, where reads would answer them
// and the bindings could not decode them. `doc` is freed and nullptr
// answered with `failure->entities` set; any other document is answered.
unique_doc xml_refuse_entities(unique_doc doc, xml_parse_failure *failure);
// A whole configuration parsed with the names of `previous` (the document it
// replaces): the names it shares need no new entry. Refuses entities as
// xml_refuse_entities does.
unique_doc xml_parse_configuration(const char *text, xmlDocPtr previous, xml_parse_failure *failure);
// Takes the root element out of a fragment parsed for `target` and hands it
// over to `target` (moved when both share a dictionary, else copied).
unique_node xml_take_root(xmlDocPtr fragment, xmlDocPtr target);
