/*
 * Answers whether any stored item of a given kind uses a name, from an index kept between calls
 * instead of a search of the document each time. stored_user_named builds the index of a kind when
 * first asked, and again when the current document is another one. From then on users_changed, the
 * change observer, forgets the items a change touches or marks them unread, and the next question
 * reads those before it looks at the counts. The index keys items by bare node pointers, so it
 * relies on hearing of an unlink before the node goes.
 */
#include "mgmtapi/validators/stored_users.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/stored_nodes.h"

namespace validators {

namespace {

struct user_path {
    const char *section;
    const char *item;
    std::vector<const char *> steps;  // from the item to the naming element
};

const user_path &path_of(int kind) {
    // Picked by kind number, so the rows must keep the order of the stored_user_kind values. Kinds
    // may share an item: rows 0 and 4 both read aliases but end at different elements.
    static const user_path kPaths[USER_KINDS] = {
        {"alias-list", "alias", {"alias-member-list", "alias-member", "interface"}},
        {"ike-policy-list", "ike-policy", {"local-cert", "local-if"}},
        {"nat-list", "nat", {"nat-item", "member", "interface"}},
        {"one-to-one-nat-list", "one-to-one-nat", {"interface"}},
        {"alias-list", "alias", {"alias-member-list", "alias-member", "user"}},
        {"auth-group-list", "auth-group", {"auth-group-item", "item", "auth-group-name"}},
        {"quota-rule-list", "quota-rule", {"user-list", "user"}},
        {"proxy-helper-list", "proxy-helper", {"sitegate", "override", "sg-user-group-list", "sg-user-group"}},
        {"auth-group-list", "auth-group", {"auth-group-item", "item", "membership-id"}},
        {"auth-group-list", "auth-group", {"auth-group-item", "item", "user-id"}},
    };
    return kPaths[kind];
}

// Descends one step per call and branches at every matching child, so a nat item with two members
// of one interface each yields two values. Repeats are kept, as the counts need them.
void collect(xmlNodePtr at, const std::vector<const char *> &steps, size_t step, std::vector<std::string> &out) {
    if (step == steps.size()) {
        out.push_back(svc::value_of(at));
        return;
    }
    svc::each_named(at, steps[step], [&](xmlNodePtr child) { collect(child, steps, step + 1, out); });
}

// The values one kind of user gives, by the item that gives them.
struct user_values {
    const user_path *path = nullptr;
    bool built = false;
    xmlDocPtr doc = nullptr;
    std::unordered_map<xmlNodePtr, std::vector<std::string>> by_item;
    // Uses of each value over all items read. An entry is erased when it falls to zero, so being
    // in the map already means being used.
    std::unordered_map<std::string, size_t> counts;
    // Items linked or changed since they were read: read when next asked.
    std::unordered_set<xmlNodePtr> unread;

    void clear() {
        built = false;
        doc = nullptr;
        by_item.clear();
        counts.clear();
        unread.clear();
    }
    // Call it only for an item not in by_item: a second read would add its values to the counts
    // again while replacing the list that forget subtracts.
    void read(xmlNodePtr item) {
        std::vector<std::string> values;
        collect(item, path->steps, 0, values);
        for (const std::string &v : values) ++counts[v];
        by_item[item] = std::move(values);
    }
    // Subtracts the values remembered from the last read, not those in the node now, which may
    // already differ. An item that was never read is left alone.
    void forget(xmlNodePtr item) {
        auto found = by_item.find(item);
        if (found == by_item.end()) return;
        for (const std::string &v : found->second) {
            auto count = counts.find(v);
            if (count != counts.end() && --count->second == 0) counts.erase(count);
        }
        by_item.erase(found);
    }
    void build(xmlDocPtr document) {
        clear();
        // Set before the root is examined, so a document without a profile counts as built and
        // empty.
        built = true;
        doc = document;
        xmlNodePtr root = document != nullptr ? xmlDocGetRootElement(document) : nullptr;
        if (!svc::is_named(root, "profile")) return;
        svc::each_named(root, path->section,
                   [&](xmlNodePtr section) { svc::each_named(section, path->item, [&](xmlNodePtr item) { read(item); }); });
    }
    void catch_up() {
        for (xmlNodePtr item : unread) read(item);
        unread.clear();
    }
    // An item itself linked or about to be unlinked. Every stored item is
    // read or waiting to be read, so one of those is leaving and any other
    // was just linked (one an undo puts back was forgotten as it left).
    void item_moved(xmlNodePtr item) {
        if (by_item.count(item) != 0 || unread.count(item) != 0) {
            forget(item);
            unread.erase(item);
        } else {
            unread.insert(item);
        }
    }
    void inside_changed(xmlNodePtr item) {
        // The old values leave the counts at once, but reading waits for the next question, so
        // many changes to one item cost one read.
        forget(item);
        unread.insert(item);
    }
};

struct all_users {
    user_values kinds[USER_KINDS];
    all_users() {
        for (int k = 0; k < USER_KINDS; ++k) kinds[k].path = &path_of(k);
    }
};

user_values *users() { return kit::kept<all_users>().kinds; }

// The kinds read from each section, a section named once: a change outside
// them costs one test per section.
struct section_kinds {
    const char *section = nullptr;
    unsigned kinds = 0;
};
struct user_sections {
    section_kinds of[USER_KINDS];
    int count = 0;
    user_sections() {
        for (int k = 0; k < USER_KINDS; ++k) {
            int at = 0;
            while (at < count && std::strcmp(of[at].section, path_of(k).section) != 0) ++at;
            if (at == count) of[count++].section = path_of(k).section;
            // One bit per kind: alias-list serves kinds 0 and 4, giving 1 + 16 = 17.
            of[at].kinds |= 1u << k;
        }
    }
};
const user_sections &sections() {
    static const user_sections kSections;
    return kSections;
}

void clear_all() {
    user_values *all = users();
    for (int k = 0; k < USER_KINDS; ++k) all[k].clear();
}

// A node just linked or about to be unlinked.
void users_changed(xmlNodePtr node) {
    user_values *all = users();
    bool any = false;
    for (int k = 0; k < USER_KINDS; ++k) any = any || all[k].built;
    // With no index built there is nothing to keep in step; the first question reads the whole
    // document anyway.
    if (!any) return;
    if (node == nullptr || node->doc == nullptr || node->doc != kit::document()) {
        clear_all();
        return;
    }
    const svc::change_place place = svc::place_of_change(node);
    if (place.section == nullptr) {
        clear_all();
        return;
    }
    const user_sections &known = sections();
    unsigned kinds = 0;
    for (int at = 0; at < known.count && kinds == 0; ++at)
        if (svc::is_named(place.section, known.of[at].section)) kinds = known.of[at].kinds;
    for (int k = 0; k < USER_KINDS && kinds != 0; ++k) {
        if ((kinds & (1u << k)) == 0) continue;
        user_values &u = all[k];
        // The change concerns the section as a whole, so every item under it is in doubt and the
        // kind is rebuilt when next asked.
        if (place.item == nullptr)
            u.clear();
        else if (!u.built || !svc::is_named(place.item, u.path->item))
            continue;
        else if (place.item == node)
            u.item_moved(place.item);
        else
            u.inside_changed(place.item);
    }
}

KIT_REGISTER(stored_users_observer, kit::observe_changes(users_changed))

}  // namespace

bool stored_user_named(stored_user_kind kind, const char *name) {
    // The range test has to precede the indexing of the kinds array below.
    if (name == nullptr || kind < 0 || kind >= USER_KINDS) return false;
    user_values &u = users()[kind];
    xmlDocPtr doc = kit::document();
    if (!u.built || u.doc != doc) u.build(doc);
    // Must come before the lookup, since items marked unread are absent from the counts until now.
    u.catch_up();
#ifndef NDEBUG
    // Debug builds index the document afresh on each question and compare, so a change the
    // observer missed stops the program here.
    user_values fresh;
    fresh.path = u.path;
    fresh.build(doc);
    if (fresh.counts != u.counts) std::abort();  // the kept users lost step with the document
#endif
    return u.counts.count(name) != 0;
}

}  // namespace validators
