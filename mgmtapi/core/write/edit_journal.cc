#include "mgmtapi/core/write/edit_journal.h"

#include <vector>

#include "mgmtapi/core/read/name_index.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/write/change_log.h"
#include "mgmtapi/core/write/feature_validation.h"
#include "mgmtapi/core/write/secret_net.h"

namespace {

using record = journal_record;

std::vector<record> &records() { return library().journal; }

// Filled while the library loads, like the rows' callbacks.
std::vector<journal_observer> &observers() {
    static std::vector<journal_observer> list;
    return list;
}
int &depth() { return library().journal_depth; }

// Puts a detached node back at the place it was taken from.
void relink(xmlNodePtr node, xmlNodePtr parent, xmlNodePtr next) {
    if (next != nullptr)
        xmlAddPrevSibling(next, node);
    else
        xmlAddChild(parent, node);
}

void unlinking_changed(xmlNodePtr node);

// Who keeps what stored nodes say hears of a node just linked or about to
// leave, with the name index first.
void told_linked(xmlNodePtr node) {
    name_index::linked(node);
    journal_changed(node);
}

void told_leaving(xmlNodePtr node) {
    name_index::unlinking(node);
    unlinking_changed(node);
}

// `node` moved before `before` under `parent`, told as a move: within its
// list the name index keeps its names and follows the order.
void moved(xmlNodePtr node, xmlNodePtr parent, xmlNodePtr before) {
    const bool within = node->parent == parent;
    if (!within) name_index::unlinking(node);
    unlinking_changed(node);
    xmlUnlinkNode(node);
    relink(node, parent, before);
    if (within)
        name_index::moved_within(node);
    else
        name_index::linked(node);
    journal_changed(node);
}

// Each record is taken back as the change it inverts, told as that change
// is (an added node leaves, a removed one comes back, a moved one leaves
// its new place and comes back to its old), so that the indexes follow an
// undo as they follow an edit. The records after it are taken back first:
// the document is then as it was right after its change.
void undo(const record &r) {
    switch (r.kind) {
    case record::LOGGED:
        if (r.node == nullptr) {
            change_log_take_back_waiting();
            break;
        }
        change_log_forget(r.node);
        xmlUnlinkNode(r.node);
        xmlFreeNode(r.node);
        break;
    case record::LINKED:
        told_leaving(r.node);
        xmlUnlinkNode(r.node);
        xmlFreeNode(r.node);
        break;
    case record::UNLINKED:
        relink(r.node, r.parent, r.next);
        told_linked(r.node);
        break;
    case record::MOVED:
        moved(r.node, r.parent, r.next);
        break;
    case record::ROOT_REPLACED: {
        // Told as its replacement was: as a change of unknown place.
        name_index::clear();
        journal_changed(nullptr);
        xmlNodePtr replacement = xmlDocSetRootElement(r.doc, r.node);
        xmlFreeNode(replacement);
        break;
    }
    }
}

// The change of `r` taken back without telling anyone, when telling
// failed: the document as it was, the node's undo done once (a node told
// leaving may be unlinked already).
void undo_untold(const record &r) noexcept {
    switch (r.kind) {
    case record::LOGGED:
        if (r.node == nullptr) break;  // popped before anything could fail
        xmlUnlinkNode(r.node);
        xmlFreeNode(r.node);
        break;
    case record::LINKED:
        xmlUnlinkNode(r.node);
        xmlFreeNode(r.node);
        break;
    case record::UNLINKED:
        if (r.node->parent == nullptr) relink(r.node, r.parent, r.next);
        break;
    case record::MOVED:
        if (r.node->parent != r.parent || r.node->next != r.next) {
            xmlUnlinkNode(r.node);
            relink(r.node, r.parent, r.next);
        }
        break;
    case record::ROOT_REPLACED:
        if (xmlDocGetRootElement(r.doc) != r.node) xmlFreeNode(xmlDocSetRootElement(r.doc, r.node));
        break;
    }
}

// The indexes and caches drop all they hold, as after a replaced root.
void everything_may_have_changed() noexcept {
    name_index::clear();
    ++library().configuration_changes;
    ++library().unplaced_changes;
    for (journal_observer observer : observers()) {
        try {
            observer(nullptr);
        } catch (...) {
            // Dropping what it holds is all it is asked; the others hear it still.
        }
    }
}

// An undo never stops half-way: a change taken back whose telling fails
// (a cache that cannot grow) is still taken back, and every cache then
// hears that anything may have changed.
void undo_to(size_t mark) noexcept {
    bool untold = false;
    while (records().size() > mark) {
        record r = records().back();
        records().pop_back();
        try {
            undo(r);
        } catch (...) {
            untold = true;
            undo_untold(r);
        }
    }
    if (untold) everything_may_have_changed();
}

// What the edits removed is freed once nothing can bring it back.
void release_all() {
    for (const record &r : records())
        if (r.kind == record::UNLINKED) xmlFreeNode(r.node);
        else if (r.kind == record::ROOT_REPLACED) xmlFreeNode(r.node);
    records().clear();
}

}  // namespace

namespace {
// Filled while the library loads, like the rows' callbacks.
std::vector<journal_final_check> &final_checks() {
    static std::vector<journal_final_check> list;
    return list;
}

int end_state_checked(int session_id, size_t mark) {
    if (int result = secret_net_check(session_id); result != 0) return result;
    if (int result = left_out_items_judged(session_id, records().data() + mark, records().size() - mark); result != 0)
        return result;
    std::vector<int (*)(int)> left;
    left.swap(library().call_end_checks);
    for (int (*check)(int) : left)
        if (int result = check(session_id); result != 0) return result;
    for (journal_final_check check : final_checks()) {
        // Each check sees what the call changed, its own reads included.
        if (int result = check(session_id, records().data() + mark, records().size() - mark); result != 0)
            return result;
    }
    return 0;
}
}  // namespace

bool journal_check_end_state(journal_final_check check) {
    if (check == nullptr) return false;
    final_checks().push_back(check);
    return true;
}

namespace {

int messages_now(int session_id) {
    const mgmt_err_list *list = session_error_list(session_id);
    return list != nullptr ? list->count : 0;
}

// Whether a message after the first `before` of the session's gives the
// memory reason.
bool memory_reported_since(int session_id, int before) {
    const mgmt_err_list *list = session_error_list(session_id);
    int at = 0;
    for (const mgmt_err *e = list != nullptr ? list->head : nullptr; e != nullptr; e = e->next, ++at)
        if (at >= before && e->code == MGMT_ERR_NOMEM) return true;
    return false;
}

}  // namespace

edit_transaction::edit_transaction(bool journaled, int session_id)
    : active_(journaled && !library().journal_disabled), memory_failures_(libxml_memory_failures()),
      errors_(messages_now(session_id)), session_id_(session_id) {
    if (!active_) return;
    mark_ = records().size();
    if (depth() == 0) {
        secret_net_reset();
        library().left_out.clear();
        library().call_end_checks.clear();
    }
    ++depth();
}

// Left without a commit (a failure, an exception on its way out): what the
// edit did is taken back.
edit_transaction::~edit_transaction() {
    if (finished_) return;
    finished_ = true;
    if (active_) leave(false);
}

int edit_transaction::finish_undone(int result) {
    if (finished_) return result;
    if (!active_) {
        finished_ = true;
        return result;
    }
    // An exception from a check leaves the transaction open: its scope's
    // end takes it back.
    if (result == 0 && depth() == 1) result = end_state_checked(session_id_, mark_);
    leave(false);
    return result;
}

int edit_transaction::finish(int result) {
    if (finished_) return result;
    // What libxml2 built or selected under a failed allocation may be cut
    // short: the call fails whole, and says why whatever else refused it
    // (a read that found nothing for want of memory, say).
    if (libxml_memory_failures() != memory_failures_ && (result == 0 || !memory_reported_since(session_id_, errors_))) {
        result = -1;
        mgmt_err_printf(session_id_, MGMT_ERR_NOMEM, "Out of memory: the change was not made");
    }
    if (!active_) {
        finished_ = true;
        return result;
    }
    // Until it commits, the transaction stays open: an exception from here
    // on leaves it to the destructor, which takes everything back.
    if (result == 0 && depth() == 1) result = end_state_checked(session_id_, mark_);
    leave(result == 0);
    return result;
}

void edit_transaction::leave(bool committed) noexcept {
    finished_ = true;
    if (!committed) undo_to(mark_);
    if (--depth() == 0) release_all();
}

bool journal_active() { return depth() > 0; }

// The change is recorded before anyone hears of it: whatever fails while
// they are told, the undo knows the node.
void journal_linked(xmlNodePtr node) {
    if (depth() > 0) records().push_back({record::LINKED, node});
    change_log_linked(node);
    secret_net_linked(node);
    name_index::linked(node);
    journal_changed(node);
}

namespace {
// The observers are told of a node about to be unlinked.
void unlinking_changed(xmlNodePtr node) {
    struct unlinking_scope {
        unlinking_scope() { library().journal_unlinking = true; }
        ~unlinking_scope() { library().journal_unlinking = false; }
    } scope;
    journal_changed(node);
}
}  // namespace

bool journal_unlinking() { return library().journal_unlinking; }

void journal_unlink(xmlNodePtr node) {
    change_log_before_change(node);
    if (depth() > 0) records().reserve(records().size() + 1);
    try {
        name_index::unlinking(node);
        unlinking_changed(node);
    } catch (...) {
        // Some were told the node leaves, and it stays.
        everything_may_have_changed();
        throw;
    }
    if (depth() == 0) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
        return;
    }
    records().push_back({record::UNLINKED, node, node->parent, node->next});
    xmlUnlinkNode(node);
}

void journal_move(xmlNodePtr node, xmlNodePtr parent, xmlNodePtr before) {
    change_log_before_change(node);
    change_log_before_change(parent);
    if (depth() > 0) records().push_back({record::MOVED, node, node->parent, node->next});
    moved(node, parent, before);
}

void journal_replace_root(xmlDocPtr doc, xmlNodePtr root) {
    change_log_settle();
    name_index::clear();
    journal_changed(nullptr);
    if (depth() > 0) records().reserve(records().size() + 1);
    xmlNodePtr old = xmlDocSetRootElement(doc, root);
    if (depth() > 0)
        records().push_back({record::ROOT_REPLACED, old, nullptr, nullptr, doc});
    else
        xmlFreeNode(old);
    secret_net_linked(root);
}

void journal_logged(xmlNodePtr command) {
    if (depth() > 0) records().push_back({record::LOGGED, command});
}


bool journal_observe(journal_observer observer) {
    if (observer == nullptr) return false;
    observers().push_back(observer);
    return true;
}

void journal_changed(xmlNodePtr node) {
    ++library().configuration_changes;
    if (node == nullptr) ++library().unplaced_changes;
    for (journal_observer observer : observers()) observer(node);
}
