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

void undo_to(size_t mark) {
    while (records().size() > mark) {
        record r = records().back();
        records().pop_back();
        undo(r);
    }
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

edit_transaction::edit_transaction(bool journaled, int session_id)
    : active_(journaled && !library().journal_disabled), memory_failures_(libxml_memory_failures()),
      session_id_(session_id) {
    if (!active_) return;
    mark_ = records().size();
    if (depth() == 0) {
        secret_net_reset();
        library().left_out.clear();
        library().call_end_checks.clear();
    }
    ++depth();
}

edit_transaction::~edit_transaction() {
    if (!finished_) finish(-1);
}

int edit_transaction::finish_undone(int result) {
    if (finished_) return result;
    finished_ = true;
    if (!active_) return result;
    if (result == 0 && depth() == 1) result = end_state_checked(session_id_, mark_);
    undo_to(mark_);
    if (--depth() == 0) release_all();
    return result;
}

int edit_transaction::finish(int result) {
    if (finished_) return result;
    finished_ = true;
    // What libxml2 built or selected under a failed allocation may be cut
    // short: the call fails whole.
    if (result == 0 && libxml_memory_failures() != memory_failures_) {
        mgmt_err_printf(session_id_, MGMT_ERR_NOMEM, "Out of memory: the change was not made");
        result = -1;
    }
    if (!active_) return result;
    if (result == 0 && depth() == 1) result = end_state_checked(session_id_, mark_);
    if (result != 0) undo_to(mark_);
    if (--depth() == 0) release_all();
    return result;
}

bool journal_active() { return depth() > 0; }

void journal_linked(xmlNodePtr node) {
    change_log_linked(node);
    secret_net_linked(node);
    name_index::linked(node);
    journal_changed(node);
    if (depth() > 0) records().push_back({record::LINKED, node});
}

namespace {
// The observers are told of a node about to be unlinked.
void unlinking_changed(xmlNodePtr node) {
    library().journal_unlinking = true;
    journal_changed(node);
    library().journal_unlinking = false;
}
}  // namespace

bool journal_unlinking() { return library().journal_unlinking; }

void journal_unlink(xmlNodePtr node) {
    change_log_before_change(node);
    name_index::unlinking(node);
    unlinking_changed(node);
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
    xmlNodePtr old = xmlDocSetRootElement(doc, root);
    secret_net_linked(root);
    if (depth() > 0)
        records().push_back({record::ROOT_REPLACED, old, nullptr, nullptr, doc});
    else
        xmlFreeNode(old);
}

void journal_logged(xmlNodePtr command) {
    if (depth() > 0) records().push_back({record::LOGGED, command});
}

namespace {
// Filled while the library loads, like the rows' callbacks.
std::vector<journal_observer> &observers() {
    static std::vector<journal_observer> list;
    return list;
}
}  // namespace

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
