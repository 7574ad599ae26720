// How a public call reaches the owners of the sections it touches: the
// abstract-object and hook rows are chosen by the element paths of the
// nodes the call selects, writes or replaces, never by the text of its
// XPath. Abstract sections, stored only through their rows, are addressed
// by the plain path form alone.
#pragma once

#include <libxml/tree.h>

#include <string>

struct request;

enum route_operation { ROUTE_ADD, ROUTE_UPDATE, ROUTE_DELETE, ROUTE_INSERT, ROUTE_MOVE, ROUTE_GET };

struct section_route {
    enum kind_t { NONE, OBJECT, HOOK, REFUSED } kind = NONE;
    int row = -1;
    const char *key = nullptr;  // the row's key
    // The target lies in a section that has a row (which may leave this
    // operation to the generic code): its fragment is that section's own.
    bool in_section = false;
    // A read's target holds sections that have rows (see held_sections_read).
    bool holds_rows = false;
};

// The row the target of a call reaches: the element the XPath selects (the
// parent of an add, the list of a move, the sibling of an insert, the nodes
// an update, delete or read acts on). A refusal is explained in the
// session's list.
// `plain_path`, when given, is the element path of a plain XPath, found
// once by the caller.
section_route route_of_target(int session_id, route_operation op, const char *xpath,
                              const std::string *plain_path = nullptr);

// A public write whose XPath names an abstract list in another form than
// its plain path (a wildcard, a union, a "//" step or parentheses below it):
// refused, explained with the list's own XPath, before anything else judges
// it, never applied around the row. False for any other XPath.
bool abstract_list_misnamed(int session_id, const char *xpath);

// Runs the rows of the sections a fragment holds, its root going to the
// element path `root_path`, in document order: a hook rewrites its own
// sub-fragment in place (given the section's own XPath), an abstract
// section goes to its row and leaves the fragment (`root_taken` when the
// root was one). A whole configuration replacing the root keeps its
// abstract sections as stored (they are the records of the concrete objects
// it holds): one that differs from the stored one is refused. 0, or the
// first failure (explained).
int fragment_rows_run(int session_id, route_operation op, xmlDocPtr fragment, const std::string &root_path,
                      bool &root_taken);

// The read of the stored nodes an XPath selects where one of them holds
// sections that have rows: each hooked section inside one whose row reads is
// answered by that row's get for the section's own XPath, in its place;
// abstract and concrete object sections are answered as stored, as a write
// of the same text keeps them. nullptr, explained, when the XPath fails or
// a row cannot answer (never a partial answer).
char *held_sections_read(int session_id, const char *xpath);

// Whether two trees say the same: names, attributes and texts alike, blank
// texts between elements (a layout) and comments passed over.
bool same_content(xmlNodePtr a, xmlNodePtr b);

// The running request's fragment holds `given`, found equal to the stored
// `stored`: a later comparison of the whole configuration takes it as
// equal without a walk. Ignored for a node of another tree.
void part_as_stored(xmlNodePtr given, xmlNodePtr stored);
// `node` of the running request's fragment is about to be replaced or
// freed: what was known of the parts inside it is forgotten.
void parts_rewritten(xmlNodePtr node);
// The running request's fragment is replaced whole: nothing of it is known.
void parts_forgotten();
// same_content of the stored configuration and the whole one the running
// request gives, its parts found equal before taken as such.
bool configuration_as_stored(xmlNodePtr stored, xmlNodePtr given);

// Makes the running request the one that runs a row, for its lifetime.
class row_scope {
public:
    explicit row_scope(const char *key);
    ~row_scope();
    row_scope(const row_scope &) = delete;
    row_scope &operator=(const row_scope &) = delete;

private:
    request *request_;
    const char *saved_;
};
