// Writes and write modes. Every write goes through the core's operations,
// so it is validated, hooked and logged as its form says, and a failure
// anywhere in a caller's edit takes back every write the edit made (no
// handler undoes by hand; in a conversion session the journal is off).
//  - each answers 0 or -1, the reasons in the session's list;
//  - public forms validate, consult the abstract-object and hook tables and
//    log; direct forms skip the tables; internal forms skip the tables and,
//    in a conversion session, validation and the log; the convert form is
//    the internal update; a write_mode chooses public or internal;
//  - a tree handed to add_node goes the road of its serialisation as text;
//    a handler writing a record it built hands it as encode_tree's tree;
//  - a reorder moves existing nodes under the journal, with nothing written
//    to the change log.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <vector>

#include "mgmtapi/kit/kit_records.h"
#include "mgmtapi/kit/kit_xpath.h"

namespace kit {

// ---- Writes ----------------------------------------------------------------
// 0 or -1 (reasons in the session's list). Public forms validate, consult
// the abstract-object and hook tables and log; direct forms skip the tables;
// internal forms skip the tables and, in a conversion session, validation
// and the log; the convert form is the internal update.

int add(int session, const std::string &xpath, const std::string &xml, int position = -1);
int add_direct(int session, const std::string &xpath, const std::string &xml, int position = -1);
int add_internal(int session, const std::string &xpath, const std::string &xml, int position = -1);
// Adds when `node_xpath` selects nothing and `parent_xpath` selects a node.
int add_if_absent(int session, const std::string &parent_xpath, const std::string &node_xpath,
                  const std::string &xml);
int update(int session, const std::string &xpath, const std::string &xml);
int update_direct(int session, const std::string &xpath, const std::string &xml);
int update_convert(int session, const std::string &xpath, const std::string &xml);
int update_or_add(int session, const std::string &xpath, const std::string &xml);
int insert(int session, const std::string &xpath, const std::string &xml);
int move(int session, const std::string &xpath, int from, int to);
int remove(int session, const std::string &xpath);
int remove_direct(int session, const std::string &xpath);
int remove_internal(int session, const std::string &xpath);

// A built XPath that could not be built fails the write with a reason.
int add(int session, const built_xpath &xpath, const std::string &xml, int position = -1);
int update(int session, const built_xpath &xpath, const std::string &xml);
int remove(int session, const built_xpath &xpath);
int remove_direct(int session, const built_xpath &xpath);

// ---- abstract aliases and users

// The check every public write runs first (an XPath given and short enough;
// the lengths of the key values of an auth-group XPath): 0 when it passes,
// otherwise -1 with the reasons in the session's list.
int xpath_check(int session, const std::string &xpath);

// ---- policy ordering

// Moves of existing nodes, journalled like every edit's changes: finish(-1),
// a scope left unfinished, or a failure of the caller's edit puts each node
// back where it stood. Nothing is written to the change log.
class reorder {
public:
    explicit reorder(int session);
    ~reorder();
    reorder(const reorder &) = delete;
    reorder &operator=(const reorder &) = delete;
    // Puts `node` before `before` (nullptr: last child of `parent`).
    void move(xmlNodePtr node, xmlNodePtr parent, xmlNodePtr before);
    int finish(int result);

private:
    void *transaction_;
};

// ---- write modes

// The form a service's writes take: the public one when a handler edits on
// a caller's behalf, the internal one when the conversion calls the service.
enum class write_mode { PUBLIC, INTERNAL };

// add/add_internal, update/update_convert, remove/remove_internal by mode.
int add(int session, write_mode mode, const std::string &xpath, const std::string &xml, int position = -1);
int update(int session, write_mode mode, const std::string &xpath, const std::string &xml);
int remove(int session, write_mode mode, const std::string &xpath);
int add(int session, write_mode mode, const built_xpath &xpath, const std::string &xml, int position = -1);
int update(int session, write_mode mode, const built_xpath &xpath, const std::string &xml);
int remove(int session, write_mode mode, const built_xpath &xpath);

// ---- writes of trees

// add, add_direct and add_internal with the fragment as a tree the caller
// hands over (its root element is the fragment): validated, routed, hooked
// and logged exactly as its serialisation given to the text form. A null
// document fails as a missing fragment does.
int add_node(int session, const std::string &xpath, owned_doc fragment, int position = -1);
int add_node(int session, write_mode mode, const std::string &xpath, owned_doc fragment, int position = -1);
int add_node_direct(int session, const std::string &xpath, owned_doc fragment, int position = -1);
// insert with the fragment as a tree, as add_node.
int insert_node(int session, const std::string &xpath, owned_doc fragment);
// update and update_direct with the fragment as a tree, as add_node and
// add_node_direct.
int update_node(int session, const std::string &xpath, owned_doc fragment);
int update_node(int session, const built_xpath &xpath, owned_doc fragment);
// update of `xml` with `tree`, the tree that text reads as (encode_tree of
// the record encode_record wrote it from): the rows read the text, nothing
// parses it. A null tree fails as a missing fragment does.
int update(int session, const built_xpath &xpath, const std::string &xml, owned_doc tree);
// update by mode (public, or the internal update) with the fragment as a tree.
int update_node(int session, write_mode mode, const std::string &xpath, owned_doc fragment);
int update_node(int session, write_mode mode, const built_xpath &xpath, owned_doc fragment);
int update_node_direct(int session, const std::string &xpath, owned_doc fragment);
// add_node_direct of a copy of the running request's validated fragment in
// which the handler gave the elements `retexted` texts that their schema
// types take whatever the texts were (a free text, "true" or "false" for a
// boolean): the request's schema stage stands for it, its rows judge again
// when the configuration changed since. Any other difference, or a tree
// not made from that fragment, is validated in full.
int add_node_direct(int session, const std::string &xpath, owned_doc fragment, std::vector<xmlNodePtr> retexted,
                    int position = -1);

// add_node and add_node_direct of a tree the handler built from the running
// request's validated record, in which every member it set holds a value
// its schema type takes: a copy of a validated member whose type its own
// type takes whole, a name another write of the call has just passed as
// such, or a constant of the type. The running request's schema stage
// stands for it (Debug builds run the schema and abort on a refusal) and
// its rows judge it; when that request did not pass validation in full, the
// tree is validated in full.
int add_node_derived(int session, const std::string &xpath, owned_doc fragment, int position = -1);
int add_node_direct_derived(int session, const std::string &xpath, owned_doc fragment, int position = -1);

// `record` as the tree of its fragment (root element `root_tag`) for the
// writes above: the tree its encoded text would read as, built without the
// text and with the configuration's names. nullptr when it does not encode,
// reported to session 0 as encode_record reports.
owned_doc encode_tree(const void *record, const binding_ops &ops, const char *root_tag);

}  // namespace kit
