// The names the items of some stored lists give, item by item, kept in step
// by the journal: built by one walk when first asked, then each item a
// change reaches is read again when next asked, so that a question costs
// what changed since the last one. Every node held is linked in the
// document (an item leaving is reported before it goes).
#pragma once

#include <libxml/tree.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/stored_nodes.h"

namespace objects {

// What one stored item gives: its kind (0 .. kinds-1), the names and one
// mark of the caller's.
struct item_names {
    int kind = 0;
    bool marked = false;
    std::vector<std::string> names;
};

// `Reader` is a type with
//   static bool watches(xmlNodePtr list);               // a list whose items give names
//   static bool read(xmlNodePtr item, item_names &out);  // false: the item gives none
template <typename Reader, int Kinds>
class stored_names {
public:
    stored_names() = default;
    stored_names(const stored_names &) = delete;
    stored_names &operator=(const stored_names &) = delete;
    ~stored_names() { set_walked(false); }

    // Whether an index of this kind holds a walk in any library state:
    // while none does, a change is no news to any of them.
    static bool any_walked() { return walked_count_.load(std::memory_order_relaxed) != 0; }

    // The items of `kind` giving `name`; nullptr for none.
    const std::unordered_set<xmlNodePtr> *users(int kind, const std::string &name) {
        current();
        auto found = by_kind_[kind].find(name);
        return found == by_kind_[kind].end() ? nullptr : &found->second;
    }
    // How many items are marked.
    size_t marked() {
        current();
        return marked_;
    }
    // The journal's report of a node just linked or about to be unlinked:
    // the item holding it is read again when next asked; a watched list
    // itself, the root or an unknown change starts the index again.
    void changed(xmlNodePtr node) {
        if (!walked_) return;
        if (node == nullptr || node->doc == nullptr || node->doc != kit::document()) {
            clear();
            return;
        }
        const svc::change_place place = svc::place_of_change(node);
        if (place.section == nullptr) {
            clear();
            return;
        }
        if (!Reader::watches(place.section)) return;
        if (place.item == nullptr) {
            clear();
            return;
        }
        forget(place.item);
        if (place.item == node && kit::change_is_unlink()) return;
        try {
            changed_.insert(place.item);
        } catch (...) {
            clear();  // an item forgotten and not to be read again: walk afresh when asked
        }
    }

private:
    void clear() {
        set_walked(false);
        items_.clear();
        changed_.clear();
        for (auto &names : by_kind_) names.clear();
        marked_ = 0;
    }
    void forget(xmlNodePtr node) {
        changed_.erase(node);
        auto found = items_.find(node);
        if (found == items_.end()) return;
        auto &names = by_kind_[found->second.kind];
        for (const std::string &name : found->second.names) {
            auto users = names.find(name);
            users->second.erase(node);
            if (users->second.empty()) names.erase(users);
        }
        if (found->second.marked) --marked_;
        items_.erase(found);
    }
    void add(xmlNodePtr node) {
        xmlNodePtr list = node->parent;
        if (list == nullptr || list->parent == nullptr || list->parent != kit::profile_root()) return;
        item_names read;
        if (!Reader::watches(list) || !Reader::read(node, read) || read.kind < 0 || read.kind >= Kinds) return;
        std::unordered_set<std::string> once;
        std::vector<std::string> names;
        for (std::string &name : read.names)
            if (once.insert(name).second) names.push_back(std::move(name));
        read.names = std::move(names);
        for (const std::string &name : read.names) by_kind_[read.kind][name].insert(node);
        if (read.marked) ++marked_;
        items_.emplace(node, std::move(read));
    }
    void current() {
        if (doc_ != kit::document()) {
            clear();
            doc_ = kit::document();
        }
        try {
            if (!walked_) {
                clear();
                if (xmlNodePtr root = kit::profile_root())
                    for (xmlNodePtr list = root->children; list != nullptr; list = list->next)
                        if (Reader::watches(list))
                            for (xmlNodePtr n = list->children; n != nullptr; n = n->next) add(n);
                set_walked(true);
            }
            for (xmlNodePtr node : changed_) add(node);
            changed_.clear();
        } catch (...) {
            // Half read again is no index: the next question walks afresh.
            clear();
            throw;
        }
    }

    void set_walked(bool walked) {
        if (walked == walked_) return;
        walked_ = walked;
        if (walked) walked_count_.fetch_add(1, std::memory_order_relaxed);
        else walked_count_.fetch_sub(1, std::memory_order_relaxed);
    }

    static inline std::atomic<size_t> walked_count_{0};
    bool walked_ = false;
    xmlDocPtr doc_ = nullptr;
    std::unordered_map<xmlNodePtr, item_names> items_;
    std::unordered_set<xmlNodePtr> changed_;
    std::unordered_map<std::string, std::unordered_set<xmlNodePtr>> by_kind_[Kinds];
    size_t marked_ = 0;
};

// The values of the elements the plain steps `path` ("a/b/c") select below
// `node`, as a relative XPath selects them.
void values_below(xmlNodePtr node, const std::vector<std::string> &path, std::vector<std::string> &out,
                  size_t from = 0);

}  // namespace objects
