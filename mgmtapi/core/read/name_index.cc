#include "mgmtapi/core/read/name_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mgmtapi/core/state/library.h"

namespace name_index {
namespace {

// Whether an element's name is `key`: a loop over the few bytes of a key
// ends sooner than a call does, and most names differ at the first.
bool same_name(const char *name, const char *key) {
    while (*key != '\0' && *name == *key) {
        ++name;
        ++key;
    }
    return *name == *key;
}

// An item's key: its `name`, or the `proxy-name` of proxy actions and
// helpers (no list's items have both).
bool is_name_element(xmlNodePtr node) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE || node->ns != nullptr) return false;
    const char *name = reinterpret_cast<const char *>(node->name);
    return same_name(name, "name") || same_name(name, "proxy-name");
}

// A key of one of the indexes' tables for a look-up, in a kept buffer, so
// that a look-up by a name the caller holds as text allocates nothing once
// warm; valid until the next call.
const std::string &lookup_key(std::string_view text) {
    std::string &key = library().name_lookup_key;
    key.assign(text.data(), text.size());
    return key;
}

// The string value of an element as a look-up key: the text of its one
// text child without a copy into a new string.
const std::string &lookup_key_of(xmlNodePtr element) {
    xmlNodePtr only = element->children;
    if (only == nullptr) return lookup_key(std::string_view());
    if (only->next == nullptr && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
        return lookup_key(only->content ? reinterpret_cast<const char *>(only->content) : "");
    xmlChar *content = xmlNodeGetContent(element);
    if (content == nullptr) throw std::bad_alloc();  // never read as another name
    const std::string &key = lookup_key(reinterpret_cast<const char *>(content));
    xmlFree(content);
    return key;
}

// The ordered run of `item`'s name, made empty when the list has none yet.
document_order &run_of(library_state::name_index_of_list &index, std::string_view item) {
    return index.in_order[lookup_key(item)];  // the key is copied only when the run is new
}

std::string string_value(xmlNodePtr element) {
    xmlNodePtr only = element->children;
    if (only == nullptr) return std::string();
    if (only->next == nullptr && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
        return only->content ? reinterpret_cast<const char *>(only->content) : "";
    xmlChar *content = xmlNodeGetContent(element);
    if (content == nullptr) throw std::bad_alloc();  // never read as another name
    std::string value = reinterpret_cast<const char *>(content);
    xmlFree(content);
    return value;
}

using list_index = library_state::name_index_of_list;

list_index *index_of(xmlNodePtr list) {
    auto &all = library().name_indexes;
    auto found = all.find(list);
    return found == all.end() ? nullptr : &found->second;
}

bool starts_blank(const std::string &name) {
    return !name.empty() && (name[0] == ' ' || name[0] == '\t' || name[0] == '\r' || name[0] == '\n' ||
                             name[0] == '\v' || name[0] == '\f');
}

void order_drop(list_index &index) {
    index.in_order.clear();  // built again when next asked
    index.in_order_built = false;
}

// The order is out of step but its memory stays, for a rebuild that
// allocates nothing when the list holds the same items.
void order_stale(list_index &index) { index.in_order_built = false; }

// Once a list has changed by an eighth of its items since its order was
// built (a sort, a bulk load), the order goes and is built again when next
// asked: a rebuild then costs less than following each move.
bool order_follows(list_index &index) {
    if (!index.in_order_built) return false;
    if (++index.order_edits <= 64 + index.elements / 8) return true;
    order_stale(index);
    return false;
}

// The place of `item` in its name's ordered run: after the nearest earlier
// sibling of that name.
void order_insert(list_index &index, xmlNodePtr item) {
    document_order &run = run_of(index, reinterpret_cast<const char *>(item->name));
    xmlNodePtr before = item->prev;
    while (before != nullptr && !(before->type == XML_ELEMENT_NODE && xmlStrEqual(before->name, item->name)))
        before = before->prev;
    if (before == nullptr) {
        run.insert(0, item);
        return;
    }
    size_t at = run.rank(before);
    if (at == document_order::npos) {
        order_drop(index);  // out of step
        return;
    }
    run.insert(at + 1, item);
}

void order_erase(list_index &index, xmlNodePtr item) {
    auto found = index.in_order.find(lookup_key(reinterpret_cast<const char *>(item->name)));
    if (found != index.in_order.end()) found->second.erase(item);
}

void add_item(list_index &index, xmlNodePtr item) {
    if (item->type != XML_ELEMENT_NODE) return;
    ++index.elements;
    if (order_follows(index)) order_insert(index, item);
    for (xmlNodePtr child = item->children; child != nullptr; child = child->next) {
        if (!is_name_element(child)) continue;
        std::string name = string_value(child);
        if (starts_blank(name)) ++index.padded;
        auto entry = index.by_name.try_emplace(std::move(name)).first;
        entry->second.push_back(item);
        if (index.in_name_order_built) index.in_name_order.insert(entry->first);
    }
}

void remove_item(list_index &index, xmlNodePtr item) {
    if (item->type != XML_ELEMENT_NODE) return;
    --index.elements;
    if (order_follows(index)) order_erase(index, item);
    for (xmlNodePtr child = item->children; child != nullptr; child = child->next) {
        if (!is_name_element(child)) continue;
        auto entry = index.by_name.find(lookup_key_of(child));
        if (entry == index.by_name.end()) continue;
        std::vector<xmlNodePtr> &items = entry->second;
        size_t before = items.size();
        items.erase(std::remove(items.begin(), items.end(), item), items.end());
        if (starts_blank(entry->first)) index.padded -= before - items.size();
        if (items.empty()) {
            index.in_name_order.erase(entry->first);
            index.by_name.erase(entry);
        }
    }
}

bool in_configuration(xmlNodePtr node) { return node != nullptr && node->doc == library().document; }

// A change at `node` under the nearest indexed list: an item that comes or
// goes is added or removed; a change inside an item's `name` child drops the
// list's index (the item's old names are not known any more).
void follow_change(xmlNodePtr node, bool coming) {
    xmlNodePtr below = nullptr;  // the child of `inner` on the way down to `node`
    xmlNodePtr inner = node;
    for (xmlNodePtr above = node->parent; above != nullptr && above->type == XML_ELEMENT_NODE;
         below = inner, inner = above, above = above->parent) {
        list_index *index = index_of(above);
        if (index == nullptr) continue;
        if (inner == node) {
            // An index that could not follow goes: it is built again when
            // next asked, never read half-followed.
            try {
                if (coming) add_item(*index, node);
                else remove_item(*index, node);
            } catch (...) {
                library().name_indexes.erase(above);
                throw;
            }
        } else if (is_name_element(below)) {
            library().name_indexes.erase(above);
        }
        return;
    }
}

// The list's index, built on first use; nullptr outside the configuration.
list_index *index_for(xmlNodePtr list) {
    if (!in_configuration(list)) return nullptr;
    auto &all = library().name_indexes;
    auto entry = all.find(list);
    if (entry == all.end()) {
        // Built whole before it is kept: a build that fails leaves no index.
        list_index built;
        size_t children = 0;
        for (xmlNodePtr item = list->children; item != nullptr; item = item->next) ++children;
        built.by_name.reserve(children);
        for (xmlNodePtr item = list->children; item != nullptr; item = item->next) add_item(built, item);
        entry = all.emplace(list, std::move(built)).first;
    }
    return &entry->second;
}

}  // namespace

bool string_value_is(xmlNodePtr element, const std::string &value) {
    xmlNodePtr only = element->children;
    if (only == nullptr) return value.empty();
    if (only->next == nullptr && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
        return value == (only->content ? reinterpret_cast<const char *>(only->content) : "");
    xmlChar *content = xmlNodeGetContent(element);
    const bool same = value == (content ? reinterpret_cast<const char *>(content) : "");
    xmlFree(content);
    return same;
}

bool lookup(xmlNodePtr list, const std::string &value, std::vector<xmlNodePtr> &found) {
    list_index *index = index_for(list);
    if (index == nullptr) return false;
    auto items = index->by_name.find(value);
    if (items != index->by_name.end()) found = items->second;
    return true;
}

bool lookup_view(xmlNodePtr list, const std::string &value, const std::vector<xmlNodePtr> **found) {
    list_index *index = index_for(list);
    if (index == nullptr) return false;
    auto items = index->by_name.find(value);
    *found = items != index->by_name.end() ? &items->second : nullptr;
    return true;
}

bool names_with_prefix(xmlNodePtr list, const char *item, const std::string &prefix, std::vector<std::string> &names) {
    list_index *index = index_for(list);
    if (index == nullptr || index->padded != 0 || item == nullptr) return false;
    [[maybe_unused]] const size_t first = names.size();
    if (!index->in_name_order_built) {
        // Sorted first, then put in at the end: each insertion takes its
        // place without a search.
        std::vector<std::string_view> sorted;
        sorted.reserve(index->by_name.size());
        for (const auto &entry : index->by_name) sorted.emplace_back(entry.first);
        std::sort(sorted.begin(), sorted.end());
        for (std::string_view name : sorted) index->in_name_order.insert(index->in_name_order.end(), name);
        index->in_name_order_built = true;
    }
    for (auto it = index->in_name_order.lower_bound(prefix);
         it != index->in_name_order.end() && it->compare(0, prefix.size(), prefix) == 0; ++it)
        for (xmlNodePtr node : index->by_name.find(lookup_key(*it))->second)
            if (node->ns == nullptr && std::strcmp(reinterpret_cast<const char *>(node->name), item) == 0)
                names.emplace_back(*it);
#ifndef NDEBUG
    std::vector<std::string> scanned;
    for (xmlNodePtr node = list->children; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE || node->ns != nullptr ||
            std::strcmp(reinterpret_cast<const char *>(node->name), item) != 0)
            continue;
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
            if (is_name_element(child)) {
                std::string name = string_value(child);
                if (name.compare(0, prefix.size(), prefix) == 0) scanned.push_back(name);
            }
    }
    std::vector<std::string> given(names.begin() + static_cast<long>(first), names.end());
    std::sort(scanned.begin(), scanned.end());
    if (scanned != given) std::abort();  // the index lost step with the document
#endif
    return true;
}

namespace {

void order_build(list_index &index, xmlNodePtr list) {
    if (index.in_order_built) return;
    std::unordered_map<std::string, std::vector<xmlNodePtr>> runs;
    for (xmlNodePtr child = list->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE) runs[reinterpret_cast<const char *>(child->name)].push_back(child);
    // A stale order's runs are filled again in place.
    for (auto kept = index.in_order.begin(); kept != index.in_order.end();)
        kept = runs.count(kept->first) != 0 ? std::next(kept) : index.in_order.erase(kept);
    for (const auto &run : runs) index.in_order[run.first].assign(run.second);
    index.in_order_built = true;
    index.order_edits = 0;
}

// The run that holds every element child of `list`, if one does.
const document_order *whole_run(const list_index &index) {
    for (const auto &kind : index.in_order)
        if (kind.second.size() == index.elements) return &kind.second;
    return nullptr;
}

}  // namespace

const std::vector<xmlNodePtr> *children_named(xmlNodePtr list, const char *item) {
    if (item == nullptr) return nullptr;
    return children_named(list, std::string_view(item));
}

const std::vector<xmlNodePtr> *children_named(xmlNodePtr list, std::string_view item) {
    list_index *index = index_for(list);
    if (index == nullptr) return nullptr;
    order_build(*index, list);
    const std::vector<xmlNodePtr> &run = run_of(*index, item).items();
#ifndef NDEBUG
    std::vector<xmlNodePtr> walked;
    for (xmlNodePtr child = list->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && item == reinterpret_cast<const char *>(child->name))
            walked.push_back(child);
    if (walked != run) std::abort();  // the index lost step with the document
#endif
    return &run;
}

const document_order *run_named(xmlNodePtr list, const char *item) {
    list_index *index = index_for(list);
    if (index == nullptr || item == nullptr) return nullptr;
    order_build(*index, list);
    return &run_of(*index, item);
}

int element_count(xmlNodePtr list) {
    list_index *index = list != nullptr && in_configuration(list) ? index_of(list) : nullptr;
    return index == nullptr ? -1 : static_cast<int>(index->elements);
}

bool nth_element(xmlNodePtr list, int n, xmlNodePtr *out) {
    list_index *index = list != nullptr && in_configuration(list) ? index_of(list) : nullptr;
    if (index == nullptr || n < 1 || index->elements == 0) return false;
    order_build(*index, list);
    // Only a list of one kind of item has its children in one run.
    const document_order *run = whole_run(*index);
    if (run == nullptr) return false;
    *out = static_cast<size_t>(n) <= run->size() ? run->at(static_cast<size_t>(n) - 1) : nullptr;
#ifndef NDEBUG
    xmlNodePtr walked = nullptr;
    int left = n;
    for (xmlNodePtr child = list->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && --left == 0) {
            walked = child;
            break;
        }
    if (walked != *out) std::abort();  // the index lost step with the document
#endif
    return true;
}

int element_position(xmlNodePtr node) {
    if (node == nullptr || node->parent == nullptr || !in_configuration(node)) return 0;
    list_index *index = index_of(node->parent);
    if (index == nullptr) return 0;
    int position = 0;
    // A list of one kind of item: the item's place in its ordered run.
    if (node->type == XML_ELEMENT_NODE) {
        order_build(*index, node->parent);
        auto run = index->in_order.find(reinterpret_cast<const char *>(node->name));
        if (run != index->in_order.end() && run->second.size() == index->elements) {
            size_t at = run->second.rank(node);
            if (at != document_order::npos) position = static_cast<int>(at) + 1;
        }
    }
    // Else both ways at once: the first end met gives the position.
    int before = 0, after = 0;
    xmlNodePtr back = node->prev, ahead = node->next;
    while (position == 0) {
        if (back == nullptr) {
            position = before + 1;
            break;
        }
        if (ahead == nullptr) {
            position = static_cast<int>(index->elements) - after;
            break;
        }
        if (back->type == XML_ELEMENT_NODE) ++before;
        if (ahead->type == XML_ELEMENT_NODE) ++after;
        back = back->prev;
        ahead = ahead->next;
    }
#ifndef NDEBUG
    int counted = 1;
    for (xmlNodePtr n = node->prev; n != nullptr; n = n->prev)
        if (n->type == XML_ELEMENT_NODE) ++counted;
    if (counted != position) std::abort();  // the index lost step with the document
#endif
    return position;
}

void linked(xmlNodePtr node) {
    if (node == nullptr || library().name_indexes.empty() || !in_configuration(node)) return;
    follow_change(node, true);
}

namespace {

// The elements of the subtree at `node`, itself included, into `out` (room
// for `most`), when there are at most `most` of them; false as soon as
// there are more.
bool subtree_elements(xmlNodePtr node, size_t most, xmlNodePtr *out, size_t &count) {
    count = 0;
    if (node->type != XML_ELEMENT_NODE) return true;
    xmlNodePtr at = node;
    while (at != nullptr) {
        if (count == most) return false;
        out[count++] = at;
        xmlNodePtr next = at->children;
        while (next != nullptr && next->type != XML_ELEMENT_NODE) next = next->next;
        if (next == nullptr) {
            // Up until a following element sibling, not past `node`.
            for (xmlNodePtr up = at; up != node && next == nullptr; up = up->parent)
                for (next = up->next; next != nullptr && next->type != XML_ELEMENT_NODE;) next = next->next;
        }
        at = next;
    }
    return true;
}

}  // namespace

void unlinking(xmlNodePtr node) {
    auto &all = library().name_indexes;
    if (node == nullptr || all.empty() || !in_configuration(node)) return;
    // Indexes of lists inside the subtree that leaves go with it (their
    // nodes may be freed and their addresses reused). A small subtree is
    // walked; one holding more elements than there are indexes costs the
    // indexes instead, so an unlink never pays for both; the usual subtree,
    // an item of a few elements, is held on the stack.
    constexpr size_t kHeld = 32;
    xmlNodePtr held[kHeld];
    std::vector<xmlNodePtr> more;
    xmlNodePtr *elements = held;
    size_t count = 0;
    bool small = subtree_elements(node, all.size() < kHeld ? all.size() : kHeld, held, count);
    if (!small && all.size() > kHeld) {
        more.resize(all.size());
        elements = more.data();
        small = subtree_elements(node, all.size(), elements, count);
    }
    if (small) {
        for (size_t i = 0; i < count; ++i) all.erase(elements[i]);
#ifndef NDEBUG
        for (const auto &kept : all)
            for (xmlNodePtr above = kept.first; above != nullptr; above = above->parent)
                if (above == node) std::abort();  // an index would outlive its list
#endif
        if (!all.empty()) follow_change(node, false);
        return;
    }
    for (auto it = all.begin(); it != all.end();) {
        bool inside = false;
        for (xmlNodePtr above = it->first; above != nullptr; above = above->parent)
            if (above == node) {
                inside = true;
                break;
            }
        it = inside ? all.erase(it) : std::next(it);
    }
    if (!all.empty()) follow_change(node, false);
}

void moved_within(xmlNodePtr node) {
    if (node == nullptr || library().name_indexes.empty() || !in_configuration(node)) return;
    if (list_index *index = index_of(node->parent)) {
        if (order_follows(*index)) {
            order_erase(*index, node);
            order_insert(*index, node);
        }
        return;
    }
    // Above an unindexed parent: a name whose children moved may read
    // otherwise.
    follow_change(node, false);
}

void clear() { library().name_indexes.clear(); }

void forget(xmlNodePtr list) { library().name_indexes.erase(list); }

void reordering(xmlNodePtr list) {
    if (list_index *index = list != nullptr ? index_of(list) : nullptr) order_stale(*index);
}

}  // namespace name_index
