// Reference checks. Objects name each other: on add and update every name a
// written fragment gives must name an existing object; on delete no stored
// object may still name the one that goes; and in a whole configuration
// every name given must be the name of an existing base object.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"

// ---- Fragment checks ----------------------------------------------------------

// The texts of `element` below the outer element are names; `format` is an
// XPath with one "{}" that takes such a name as a quoted literal; `label`
// names the kind of object in messages (nullptr: none).
struct ref_check_row {
    const char *element;
    const char *format;
    const char *label;
};

enum ref_check_mode {
    REF_MUST_NOT_BE_USED = 0,  // nothing stored may select the name
    REF_MUST_EXIST = 1,        // the name must select an object
};

// Tests, for every occurrence of `outer` in the fragment (one element or
// several, as a read hands them out) and every row in order, every
// non-empty name other than "Any". 0 when all pass; -1 at the first that
// fails ("%s '%s' does not exist" with catalogue 100, or "%s '%s' is already
// in use." with catalogue 102) or for missing arguments.
int ref_check(int session, const ref_check_row *rows, int row_count, const char *outer, const char *fragment,
              int mode);
int ref_check_exists(int session, const ref_check_row *rows, int row_count, const char *outer,
                     const char *fragment);
int ref_check_in_use(int session, const ref_check_row *rows, int row_count, const char *outer,
                     const char *fragment);
// The first name of `element` in the text of one outer element that fails
// the mode, or nothing.
std::optional<std::string> ref_check_values(int session, const char *element, const char *outer_text,
                                            const char *format, int mode);

// The row tables the validators and hooks pass, one per outer element and mode.
struct ref_check_table {
    const char *outer;
    int mode;
    const ref_check_row *rows;
    int row_count;
};
extern const ref_check_table ref_check_tables[];
extern const int ref_check_table_count;
const ref_check_table *ref_check_table_find(const char *outer, int mode);
// ref_check with the table of the outer element and mode; -1 without one.
int ref_check_by_table(int session, const char *outer, int mode, const char *fragment);
// ref_check_by_table over the stored nodes the XPath selects, as their text
// would be checked, read in place; nothing when they are not the elements
// of a selection (none, or other nodes) or without a table: the caller then
// reads their text.
std::optional<int> ref_check_stored(int session, const char *outer, int mode, const char *xpath);

// The one stored element a path of plain child steps selects
// ("/profile/ike-policy-list"), found through each parent's index of its
// children by element name: nullptr for none; nothing when the path is not
// of that form or selects several (the caller evaluates it).
std::optional<xmlNodePtr> ref_stored_list(const char *path);

// ---- Whole-document check -------------------------------------------------------

enum { REF_OBJECT_REFS_MAX = 20 };
// `base` selects the names of the objects that may be named; each of `refs`
// (up to the first nullptr or empty one) selects elements whose texts name them.
struct ref_object_row {
    const char *base;
    const char *refs[REF_OBJECT_REFS_MAX];
    const char *label;
};
extern const ref_object_row ref_object_rows[];
extern const int ref_object_row_count;

// 0 when every name the row's references give is a base name; -1 at the
// first that is not ("%s '%s' doesn't exist." and catalogue 100) or without
// a document.
int ref_objects_check(int session, const ref_object_row &row, xmlDocPtr doc);
// Every row of the table in order, stopping at the first -1; one walk over
// the document serves them all.
int ref_objects_check_all(int session, xmlDocPtr doc);

// ---- Name sets and reads the checks are built from ---------------------------------

// Texts, each once, in the order first met.
class ref_names {
public:
    // True when the text was new.
    bool add(const std::string &text);
    bool contains(const std::string &text) const { return seen_.count(text) != 0; }
    size_t size() const { return order_.size(); }
    const std::string &operator[](size_t i) const { return *order_[i]; }
    void clear();

private:
    std::unordered_set<std::string> seen_;
    std::vector<const std::string *> order_;
};

// A text parsed as outside input, or nullptr.
kit::owned_doc get_doc_by_xml(int session, const char *text);
// The serialisation of every node the XPath selects in the document; a node
// that does not serialise ends it with what was gathered; nothing for none.
std::optional<std::string> xpath_nodes_dump(int session, const char *xpath, xmlDocPtr doc);
// The last step of the XPath into the buffer; -1 without one, or when it
// does not fit the buffer's size.
int get_xpath_tag_name(int session, const char *xpath, char *buffer, size_t size);
// Adds the texts of the last step's elements of a dump; answers the number
// of distinct texts held.
int parse_the_objects_list(int session, const char *dumped, const char *xpath, ref_names &names);
// The names a row's references give (non-empty), and its base names.
int get_all_ref_objects(int session, ref_names &names, const ref_object_row &row, xmlDocPtr doc);
int get_all_base_objects(int session, ref_names &names, const ref_object_row &row, xmlDocPtr doc);
int append_objects(int session, ref_names &names, const std::vector<std::string> &values);
// 1 when the text is held.
int check_duplicate_objects(int session, const ref_names &names, const char *text);
void free_objects(int session, ref_names &names);
