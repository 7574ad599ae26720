#include "mgmtapi/objects/policy/group_users.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/stored_nodes.h"

namespace objects {

namespace {

using svc::is_named;

// A row "/profile/list/item/a/b[key={}]" as its list, its item and the
// steps below the item to the named element ("a", "b", "key").
struct row_place {
    std::string list, item;
    std::vector<std::string> below;
};

bool plain_step(const std::string &step) {
    if (step.empty()) return false;
    for (char c : step)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

// False for a row of another form.
bool row_parse(const char *format, row_place &place) {
    const std::string text = format != nullptr ? format : "";
    const std::string head = "/profile/", tail = "={}]";
    if (text.compare(0, head.size(), head) != 0 || text.size() < head.size() + tail.size() ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string body = text.substr(head.size(), text.size() - head.size() - tail.size());
    const size_t open = body.find('[');
    if (open == std::string::npos || body.find('[', open + 1) != std::string::npos) return false;
    std::vector<std::string> steps;
    const std::string path = body.substr(0, open);
    for (size_t at = 0;;) {
        const size_t slash = path.find('/', at);
        steps.push_back(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    steps.push_back(body.substr(open + 1));
    if (steps.size() < 3) return false;
    for (const std::string &step : steps)
        if (!plain_step(step)) return false;
    place.list = steps[0];
    place.item = steps[1];
    place.below.assign(steps.begin() + 2, steps.end());
    return true;
}

// The values of the elements `below[from..]` selects under `node`.
void values_below(xmlNodePtr node, const std::vector<std::string> &below, size_t from, std::vector<std::string> &out) {
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        if (!is_named(c, below[from].c_str())) continue;
        if (from + 1 < below.size())
            values_below(c, below, from + 1, out);
        else
            out.push_back(svc::value_of(c));
    }
}

// The names the stored items at the rows' places give: built by one walk
// when first asked, then kept in step by the journal's reports. Every node
// held is linked in the document (an item leaving is reported before it
// goes), so a changed one is read again when asked.
struct group_users {
    const ref_check_table *table = nullptr;
    std::vector<row_place> places;  // the rows of the table's simple form
    std::vector<int> asked;         // the rows asked by their XPath
    bool walked = false;
    xmlDocPtr doc = nullptr;
    std::unordered_map<xmlNodePtr, std::vector<std::string>> items;
    std::unordered_set<xmlNodePtr> changed;
    std::unordered_map<std::string, size_t> named;  // nodes naming each name, item by item

    void clear() {
        walked = false;
        items.clear();
        changed.clear();
        named.clear();
    }
    bool watches(xmlNodePtr list) const {
        for (const row_place &p : places)
            if (is_named(list, p.list.c_str())) return true;
        return false;
    }
    void forget(xmlNodePtr node) {
        changed.erase(node);
        auto found = items.find(node);
        if (found == items.end()) return;
        for (const std::string &name : found->second) {
            auto count = named.find(name);
            if (--count->second == 0) named.erase(count);
        }
        items.erase(found);
    }
    void add(xmlNodePtr node) {
        xmlNodePtr list = node->parent;
        if (list == nullptr || list->parent == nullptr || list->parent != kit::profile_root()) return;
        std::vector<std::string> found;
        bool placed = false;
        for (const row_place &p : places) {
            if (!is_named(list, p.list.c_str()) || !is_named(node, p.item.c_str())) continue;
            placed = true;
            values_below(node, p.below, 0, found);
        }
        if (!placed) return;
        std::vector<std::string> names;
        std::unordered_set<std::string> once;
        for (std::string &name : found)
            if (once.insert(name).second) names.push_back(std::move(name));
        for (const std::string &name : names) ++named[name];
        items.emplace(node, std::move(names));
    }
    void moved(xmlNodePtr node, bool leaving) {
        if (!walked) return;
        forget(node);
        if (!leaving) changed.insert(node);
    }
    void use(const ref_check_table &asked_table) {
        if (table != &asked_table) {
            clear();
            table = &asked_table;
            places.clear();
            asked.clear();
            for (int i = 0; i < asked_table.row_count; ++i) {
                row_place place;
                if (row_parse(asked_table.rows[i].format, place))
                    places.push_back(std::move(place));
                else
                    asked.push_back(i);
            }
        }
        if (doc != kit::document()) {
            clear();
            doc = kit::document();
        }
        if (!walked) {
            clear();
            if (xmlNodePtr root = kit::profile_root())
                for (xmlNodePtr list = root->children; list != nullptr; list = list->next)
                    if (watches(list))
                        for (xmlNodePtr n = list->children; n != nullptr; n = n->next) add(n);
            walked = true;
        }
        for (xmlNodePtr node : changed) add(node);
        changed.clear();
    }
};

group_users &kept() { return kit::kept<group_users>(); }

// A node just linked or about to be unlinked: the item holding it is read
// again when next asked; a watched list itself, the root or an unknown
// change starts the index again.
void group_users_changed(xmlNodePtr node) {
    group_users &k = kept();
    if (!k.walked) return;
    if (node == nullptr || node->doc == nullptr || node->doc != kit::document()) {
        k.clear();
        return;
    }
    const svc::change_place place = svc::place_of_change(node);
    if (place.section == nullptr) {
        k.clear();
        return;
    }
    if (!k.watches(place.section)) return;
    if (place.item == nullptr) {
        k.clear();
        return;
    }
    k.moved(place.item, place.item == node && kit::change_is_unlink());
}

KIT_REGISTER(group_users_observer, kit::observe_changes(group_users_changed))

}  // namespace

bool stored_rows_name(int session, const ref_check_table &table, const std::string &name) {
    group_users &k = kept();
    k.use(table);
    bool named = k.named.count(name) != 0;
    for (size_t i = 0; !named && i < k.asked.size(); ++i)
        named = kit::exists(session, kit::xpath(table.rows[k.asked[i]].format, name));
#ifndef NDEBUG
    bool selected = false;
    for (int i = 0; !selected && i < table.row_count; ++i) {
        kit::built_xpath row = kit::xpath(table.rows[i].format, name);
        selected = row && !kit::selection(kit::document(), *row).empty();
    }
    if (named != selected) std::abort();  // the kept names lost step with the document
#endif
    return named;
}

}  // namespace objects
