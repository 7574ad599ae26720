#include "mgmtapi/core/support/xml_input.h"

#include <libxml/parser.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/support/error_list.h"

namespace {

// Keeps the first error of the parse; being the context's own handler it also
// keeps libxml2 from calling any process-wide one.
void first_error(void *context, const xmlError *error) {
    // A failed allocation the parser reports to its own handler alone is
    // still one the call met: the calls around it fail, even one that
    // takes a refused parse in its stride.
    libxml_note_error(error);
    auto *parser = static_cast<xmlParserCtxtPtr>(context);
    auto *failure = static_cast<xml_parse_failure *>(parser ? parser->_private : nullptr);
    if (failure == nullptr || failure->line != 0 || error == nullptr || error->level < XML_ERR_ERROR)
        return;
    failure->line = error->line > 0 ? error->line : -1;
    failure->column = error->int2;
}

#if LIBXML_VERSION >= 21200
void first_error_cb(void *context, const xmlError *error) { first_error(context, error); }
#else
void first_error_cb(void *context, xmlError *error) { first_error(context, error); }
#endif

const int kInputOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// A parser for texts that take the names of `dict`: the library's kept one
// when it is free (made again for another dictionary), else a new one.
xmlParserCtxtPtr parser_for(xmlDictPtr dict, bool &kept) {
    kept = false;
    library_state &state = library();
    if (dict != nullptr && !state.fragment_parser_busy) {
        if (!state.fragment_parser || state.fragment_parser->dict != dict) {
            state.fragment_parser.reset(xmlNewParserCtxt());
            if (state.fragment_parser) {
                xmlDictFree(state.fragment_parser->dict);
                state.fragment_parser->dict = dict;
                xmlDictReference(dict);
            }
        }
        if (state.fragment_parser) {
            kept = true;
            state.fragment_parser_busy = true;
            return state.fragment_parser.get();
        }
    }
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (parser != nullptr && dict != nullptr) {
        xmlDictFree(parser->dict);
        parser->dict = dict;
        xmlDictReference(dict);
    }
    return parser;
}

template <typename Read>
unique_doc parse_once(Read &read, xml_parse_failure *into, xmlDictPtr dict) {
    *into = xml_parse_failure{};
    ++library().text_parses;
    bool kept = false;
    xmlParserCtxtPtr parser = parser_for(dict, kept);
    if (parser == nullptr) return nullptr;
    parser->sax->serror = first_error_cb;
    // serror receives the parser context itself.
    parser->_private = into;
    const unsigned long failures = libxml_memory_failures();
    unique_doc doc(read(parser));
    // libxml2 stops on a failed allocation with the document still marked
    // well-formed: any error it reported refuses the tree (warnings do not).
    // A node its tree functions could not make (a comment, a text) is left
    // out in silence to the parser, reported to the library alone.
    const bool node_unmade = libxml_memory_failures() != failures;
    bool well_formed = parser->wellFormed != 0 && parser->errNo == XML_ERR_OK && !node_unmade;
    into->no_memory = parser->errNo == XML_ERR_NO_MEMORY || node_unmade;
    // An error of a document type's entities leaves the tree whole: the
    // document type is what is refused.
    into->entities = !well_formed && !into->no_memory && parser->wellFormed != 0 && doc &&
                     (doc->intSubset != nullptr || doc->extSubset != nullptr);
    if (kept) {
        parser->_private = nullptr;
        // What the last parse left (its input, its document) goes now.
        xmlCtxtReset(parser);
        library().fragment_parser_busy = false;
    } else {
        xmlFreeParserCtxt(parser);
    }
    if (doc && well_formed && xmlDocGetRootElement(doc.get()) != nullptr) return doc;
    if (into->line == 0) into->line = -1;
    return nullptr;
}

template <typename Read>
unique_doc parse_with(Read read, xml_parse_failure *failure, xmlDictPtr dict = nullptr) {
    xml_parse_failure local;
    xml_parse_failure *into = failure ? failure : &local;
    const unsigned long failures = libxml_memory_failures();
    unique_doc doc = parse_once(read, into, dict);
    if (!doc && !into->no_memory && !into->entities) {
        // libxml2 2.9 takes a name its dictionary could not store for a
        // missing one and reports a syntax error, saying nothing of memory.
        // A text that is not well-formed is refused at the same place again.
        xml_parse_failure again;
        unique_doc second = parse_once(read, &again, dict);
        if (second || again.no_memory || again.line != into->line || again.column != into->column) {
            *into = xml_parse_failure{};
            into->line = -1;
            into->no_memory = true;
        }
    }
    // The parser's own handler hears its failed allocations: the call
    // around it learns of them too, so that none is read as a text that
    // does not parse.
    if (into->no_memory && libxml_memory_failures() == failures) ++libxml_memory_failure_count();
    return doc;
}

// A text read in pieces as the parser asks for them, as a file is: libxml2's
// memory input first copies the whole text into a buffer of its own (for a
// configuration, its size in fresh memory at every start-up), where the
// pieces pass through one small buffer that stays in the cache. The tree and
// every refusal are the same wherever reads_alike_in_pieces holds.
struct text_pieces {
    const char *next;
    size_t left;
};

int read_piece(void *context, char *into, int wanted) {
    auto *pieces = static_cast<text_pieces *>(context);
    const size_t size = wanted < 0 ? 0 : std::min(pieces->left, static_cast<size_t>(wanted));
    std::memcpy(into, pieces->next, size);
    pieces->next += size;
    pieces->left -= size;
    return static_cast<int>(size);
}

xmlDocPtr read_in_pieces(xmlParserCtxtPtr parser, const char *text, size_t length, int options) {
    text_pieces pieces{text, length};
    return xmlCtxtReadIO(parser, read_piece, nullptr, &pieces, nullptr, nullptr, options);
}

// A text in memory is held to two limits of libxml2's own differently: a
// construct (a text, comment, value) may pass 10,000,000 bytes, and an
// over-long name (past 50,000 bytes) is refused where it starts, where in
// pieces both are judged as in a file. So only a text where neither can arise
// is read in pieces: shorter than the first, and with a '<' in every block of
// half a name's limit (a name holds none, so a longer one fills a block).
bool reads_alike_in_pieces(const char *text, size_t length) {
    constexpr size_t kLongestConstruct = 10000000;
    constexpr size_t kBlock = 25000;
    if (length >= kLongestConstruct) return false;
    for (size_t at = 0; at + kBlock <= length; at += kBlock)
        if (std::memchr(text + at, '<', kBlock) == nullptr) return false;
    return true;
}

unique_doc parse_fragment_text(const char *xml, xmlDocPtr target, xml_parse_failure *failure,
                               bool in_pieces = false) {
    if (xml == nullptr) {
        if (failure) *failure = xml_parse_failure{-1, 0};
        return nullptr;
    }
    size_t length = std::strlen(xml);
    if (length > static_cast<size_t>(INT_MAX)) {
        if (failure) *failure = xml_parse_failure{-1, 0};
        return nullptr;
    }
    return parse_with(
        [&](xmlParserCtxtPtr parser) {
            if (in_pieces && reads_alike_in_pieces(xml, length))
                return read_in_pieces(parser, xml, length, kInputOptions);
            return xmlCtxtReadMemory(parser, xml, static_cast<int>(length), nullptr, nullptr, kInputOptions);
        },
        failure, target ? target->dict : nullptr);
}

}  // namespace

std::string xml_parse_failure::where() const {
    if (line <= 0) return "the end of the input";
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

bool parse_memory_reported(int session_id, const xml_parse_failure &failure, const char *what) {
    if (!failure.no_memory) return false;
    mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Out of memory: %s could not be parsed", what);
    return true;
}

std::string xml_parse_failure::reason() const {
    if (no_memory) return "out of memory while parsing it";
    if (entities) return "its document type declares entities, which a configuration cannot hold";
    return "not well-formed at " + where();
}

unique_doc xml_refuse_entities(unique_doc doc, xml_parse_failure *failure) {
    if (!doc) return doc;
    for (xmlDtdPtr dtd : {doc->intSubset, doc->extSubset}) {
        if (dtd == nullptr) continue;
        if (dtd->entities != nullptr || dtd->pentities != nullptr || dtd->ExternalID != nullptr ||
            dtd->SystemID != nullptr) {
            if (failure) {
                *failure = xml_parse_failure{};
                failure->entities = true;
            }
            return nullptr;
        }
    }
    return doc;
}

unique_doc xml_parse_text(const char *text, size_t length, int options, xml_parse_failure *failure) {
    if (text == nullptr || length > static_cast<size_t>(INT_MAX)) {
        if (failure) *failure = xml_parse_failure{-1, 0};
        return nullptr;
    }
    return parse_with(
        [&](xmlParserCtxtPtr parser) {
            return xmlCtxtReadMemory(parser, text, static_cast<int>(length), nullptr, nullptr,
                                     options | kInputOptions);
        },
        failure);
}

unique_doc xml_parse_file(const char *path, int options, xml_parse_failure *failure) {
    if (path == nullptr) {
        if (failure) *failure = xml_parse_failure{-1, 0};
        return nullptr;
    }
    return parse_with(
        [&](xmlParserCtxtPtr parser) { return xmlCtxtReadFile(parser, path, nullptr, options | kInputOptions); },
        failure);
}


unique_doc xml_parse_fragment_for(const char *xml, xmlDocPtr target, xml_parse_failure *failure) {
    unique_doc doc = parse_fragment_text(xml, target, failure);
    // A fragment is one element: a document type of its own would leave
    // entity references behind that the configuration cannot resolve.
    if ((!doc && failure && failure->entities) || (doc && (doc->intSubset != nullptr || doc->extSubset != nullptr))) {
        if (failure) *failure = xml_parse_failure{1, 1};
        return nullptr;
    }
    return doc;
}

unique_doc xml_parse_configuration(const char *text, xmlDocPtr previous, xml_parse_failure *failure) {
    return xml_refuse_entities(parse_fragment_text(text, previous, failure, true), failure);
}

namespace {

// Whether `copy` holds every name and text of `node` (and of the siblings
// after both when `siblings`): what a copy under a failed allocation lacks.
bool copied_whole(xmlNodePtr node, xmlNodePtr copy, bool siblings) {
    for (; node != nullptr || copy != nullptr; node = node->next, copy = copy->next) {
        if (node == nullptr || copy == nullptr) return false;
        if ((node->name == nullptr) != (copy->name == nullptr)) return false;
        // An attribute has no `content` member; its text is its children.
        if (node->type != XML_ATTRIBUTE_NODE && (node->content == nullptr) != (copy->content == nullptr)) return false;
        if (node->type == XML_ELEMENT_NODE &&
            !copied_whole(reinterpret_cast<xmlNodePtr>(node->properties), reinterpret_cast<xmlNodePtr>(copy->properties),
                          true))
            return false;
        if (node->type != XML_ENTITY_REF_NODE && !copied_whole(node->children, copy->children, true)) return false;
        if (!siblings) break;
    }
    return true;
}

}  // namespace

unique_node xml_copy_whole(xmlNodePtr node, xmlDocPtr doc) {
    if (node == nullptr) return nullptr;
    const unsigned long failures = libxml_memory_failures();
    unique_node copy(xmlDocCopyNode(node, doc, 1));
    if (!copy || libxml_memory_failures() != failures || !copied_whole(node, copy.get(), false)) return nullptr;
    return copy;
}

unique_node xml_take_root(xmlDocPtr fragment, xmlDocPtr target) {
    xmlNodePtr root = fragment ? xmlDocGetRootElement(fragment) : nullptr;
    if (root == nullptr || target == nullptr) return nullptr;
    if (fragment->dict == nullptr || fragment->dict != target->dict) return xml_copy_whole(root, target);
    xmlUnlinkNode(root);
    xmlSetTreeDoc(root, target);
    return unique_node(root);
}

unique_node xml_fragment_root_copy(const char *xml, xmlDocPtr doc, xml_parse_failure *failure) {
    if (xml == nullptr) return nullptr;
    unique_doc parsed = xml_parse_text(xml, std::strlen(xml), 0, failure);
    if (!parsed) return nullptr;
    return xml_copy_whole(xmlDocGetRootElement(parsed.get()), doc);
}
