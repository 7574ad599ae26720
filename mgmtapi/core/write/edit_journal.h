// The journal that makes every edit atomic: each node linked, unlinked or
// moved and each change-log command appended while an edit runs is recorded,
// and a failing edit undoes its own records in reverse. Its cost grows with
// what an edit changes, never with the document.
#pragma once

#include <libxml/tree.h>

#include <cstddef>

// One change an edit made, with what undoing it needs.
struct journal_record {
    enum kind_t { LINKED, UNLINKED, MOVED, ROOT_REPLACED, LOGGED } kind;
    xmlNodePtr node;
    xmlNodePtr parent = nullptr;  // where an unlinked or moved node stood
    xmlNodePtr next = nullptr;
    xmlDocPtr doc = nullptr;      // root replacement
};

// Opened by every edit: the outermost one owns the journal, nested ones are
// savepoints in it. finish() undoes what the edit did when `result` is not 0;
// the outermost success releases what the edit removed. A transaction left
// by any other way (an exception included) undoes what it did.
class edit_transaction {
public:
    // `journaled` false (conversion sessions) edits the document in place.
    // `session_id` is the calling session: the checks of the end state
    // report to it.
    explicit edit_transaction(bool journaled, int session_id);
    ~edit_transaction();
    edit_transaction(const edit_transaction &) = delete;
    edit_transaction &operator=(const edit_transaction &) = delete;
    int finish(int result);
    // finish() of a trial: the end-state checks run on a success, then
    // everything the edit did is undone whatever its result.
    int finish_undone(int result);

private:
    // Ends the transaction: what it did stays when `committed`, else it is
    // taken back.
    void leave(bool committed) noexcept;
    bool active_;
    unsigned long memory_failures_;  // libxml2's count at the start
    int errors_;                     // the session's messages at the start
    bool finished_ = false;
    size_t mark_ = 0;
    int session_id_;
};

// The recorded changes. Outside any journaled edit they act at once: an
// unlinked node is freed.
void journal_linked(xmlNodePtr node);
void journal_unlink(xmlNodePtr node);
// Moves `node` before `before` (nullptr: last child of `parent`).
void journal_move(xmlNodePtr node, xmlNodePtr parent, xmlNodePtr before);
// Puts `root` in place of the document's root element.
void journal_replace_root(xmlDocPtr doc, xmlNodePtr root);
// A command node appended to the change log; nullptr for the command
// that waits last to be made one (change_log.h).
void journal_logged(xmlNodePtr command);
// Whether a journaled edit is running.
bool journal_active();

// Told of every change the journal makes or takes back, beside the name
// index: a node just linked or about to be unlinked, or nullptr when
// anything may have changed (a root or document replaced). An undo tells
// the inverse of each change it takes back, so what follows the edits
// follows their undo. For caches of what stored nodes say; registered
// while the library loads.
using journal_observer = void (*)(xmlNodePtr node);
bool journal_observe(journal_observer observer);
void journal_changed(xmlNodePtr node);
// While observers are told of a node: true when it is about to be
// unlinked, false when it was just linked or for nullptr.
bool journal_unlinking();

// Checks of a call's end state: run when the outermost journaled edit
// succeeds, over every change the call made (`count` records from
// `first`, in the order made), before anything it removed is released. A
// check that answers non-zero has explained itself in the session's list;
// the whole call is then taken back. Registered while the library loads.
using journal_final_check = int (*)(int session_id, const journal_record *first, size_t count);
bool journal_check_end_state(journal_final_check check);
