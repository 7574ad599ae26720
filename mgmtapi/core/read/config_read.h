// XPath reads of the configuration.
#pragma once

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <string>
#include <vector>

// Nodes selected by an XPath; empty when the evaluation failed or selected
// nothing. Owns the libxml2 result.
class xpath_select {
public:
    xpath_select(xmlDocPtr doc, const char *xpath);
    ~xpath_select();
    xpath_select(const xpath_select &) = delete;
    xpath_select &operator=(const xpath_select &) = delete;

    int size() const;
    bool empty() const { return size() == 0; }
    // True when the expression could not be evaluated.
    bool failed() const;
    // True when it was evaluated to a number, a string or a truth value.
    bool answers_value() const;
    xmlNodePtr operator[](int i) const;
    // Frees the node set now: before a selected node is freed, since
    // freeing the set reads its nodes. Nothing is selected after.
    void release();

private:
    xmlXPathObjectPtr result_ = nullptr;
};

// The elements an XPath of plain steps selects, each step with at most a
// literal test of a child ("/profile/alias-list/alias[name='web']"), found
// by the plain-path walk (a name through the list's name index) without a
// node set, and `path`, the element path of its steps. False, `out` empty,
// for any other XPath: the caller evaluates it with xpath_select.
bool plain_elements_select(xmlDocPtr doc, const char *xpath, std::vector<xmlNodePtr> &out, std::string &path);

// Frees the XPath context shared by every evaluation (at the last close).
void xpath_context_release();
// Forgets the defaults file kept parsed for its reads (at the last close).
void defaults_release();

// Libxml2's dump of every node (level 1, formatted), concatenated; false when
// there is no node or a node dumps to nothing.
bool dump_nodes(const xpath_select &nodes, std::string &out);
// The dump of the nodes an XPath selects in `doc` as a new malloc'd text, or
// nullptr.
char *xpath_nodes_text(xmlDocPtr doc, const char *xpath);
// The same for a caller's read: a reason in the session's list when the
// XPath fails or selects a node that cannot be read.
char *reported_nodes_text(int session_id, xmlDocPtr doc, const char *xpath);

char *config_get_internal(int session_id, const char *xpath);
char *config_get_for_validation(int session_id, const char *xpath);
// The one element of the defaults file that `xpath` selects, read in place;
// nullptr when it selects none or several, or when the file cannot be read
// (`*unread` set, and reported as _mgmtapi_get_default reports it). Valid
// until the defaults are read again.
xmlNodePtr config_default_element(const char *xpath, bool *unread);
int xpath_count(int session_id, const char *xpath);
int xpath_exists(int session_id, const char *xpath);
int object_exists(int session_id, const char *xpath);
// object_exists of "`list_xpath`/`item`[`key`=value]" without that XPath:
// the abstract row that keeps such items answers as it would; otherwise
// each node the list XPath selects is asked through its name index (a walk
// of its children where it has none). 0 when found, -1 when not.
int object_item_exists(int session_id, const char *list_xpath, const char *item, const char *key,
                       const std::string &value);
// Whether the element `list` holds an `item` child other than `except`
// whose `key` child reads `value` (what "item[key=value]" selects below it),
// through its name index where it has one.
bool list_holds(xmlNodePtr list, const char *item, const char *key, const std::string &value,
                xmlNodePtr except = nullptr);
// Forgets the lists those lookups found: a node moved to another parent is
// told to the journal's observers at its old place only.
void item_lookups_forget();
int abs_exist_cb(int session_id, const char *xpath);
int abs_snat_exist_cb(int session_id, const char *xpath);
void session_set_positions(int session_id, int index, int value);

// The text as an XPath string literal quoted with `quote` (' or "), using
// concat() when it holds that quote; nullptr for no text or another quote.
char *xpath_quote_literal(const char *text, char quote);
// The same as a std::string; false when the text cannot be quoted.
bool xpath_literal(const std::string &text, std::string &out);

// Number of element children before `node` plus one.
int element_position(xmlNodePtr node);
