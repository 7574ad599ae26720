#include "mgmtapi/core/write/feature_validation.h"

#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mgmtapi/core/write/config_edit.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/read/name_index.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/state/request.h"
#include "mgmtapi/core/write/edit_journal.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/strings.h"
#include "mgmtapi/core/sections/guarded_sections.h"
#include "mgmtapi/core/sections/schema_files.h"
#include "mgmtapi/core/sections/validator_table.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/core/support/xml_output.h"
#include "mgmtapi/core/write/section_routes.h"
#include "mgmtapi/core/sections/dispatch_tables.h"

namespace {

bool is_property(xmlNodePtr node) {
    const char *name = reinterpret_cast<const char *>(node->name);
    return node->type == XML_ELEMENT_NODE && name[0] == 'p' && std::strcmp(name, "property") == 0;
}

// A `property` element whose value reads as the integer 4.
bool builtin_mark(xmlNodePtr property) {
    // The usual value is one text node, read in place.
    xmlNodePtr only = property->children;
    const bool plain = only != nullptr && only->next == nullptr && only->type == XML_TEXT_NODE;
    xmlChar *content = plain ? nullptr : xmlNodeGetContent(property);
    const char *text = reinterpret_cast<const char *>(plain ? only->content : content);
    bool builtin = false;
    if (text != nullptr && *text >= '0' && *text <= '9') {
        // Digits first, the usual form, read here: past 4 no digit brings
        // the value back.
        unsigned value = 0;
        for (const char *d = text; *d >= '0' && *d <= '9' && value <= 4; ++d) value = value * 10 + unsigned(*d - '0');
        builtin = value == 4;
    } else if (text != nullptr) {
        char *rest = nullptr;
        long value = std::strtol(text, &rest, 10);
        builtin = rest != text && value == 4;
    }
    if (content != nullptr) xmlFree(content);
    return builtin;
}

// An entry marked built-in: one of its own `property` children reads as the
// integer 4. After a short scan a long container (thousands of items) is
// asked of its index, so that a change of one item does not read them all.
bool marked_builtin(xmlNodePtr entry) {
    constexpr int kScanned = 64;
    int scanned = 0;
    for (xmlNodePtr child = entry->children; child != nullptr; child = child->next) {
        if (is_property(child) && builtin_mark(child)) return true;
        if (++scanned != kScanned) continue;
        if (const std::vector<xmlNodePtr> *properties = name_index::children_named(entry, "property")) {
            for (xmlNodePtr property : *properties)
                if (builtin_mark(property)) return true;
            return false;
        }
    }
    return false;
}

// True when the node or an element inside it is marked built-in: some
// `property` element below it reads 4. One pass over the subtree, without
// recursion.
bool holds_builtin(xmlNodePtr node) {
    if (node->type != XML_ELEMENT_NODE) return false;
    xmlNodePtr at = node->children;
    while (at != nullptr) {
        if (at->type == XML_ELEMENT_NODE) {
            if (is_property(at) && builtin_mark(at)) return true;
            // An element whose one child is its text holds no element.
            xmlNodePtr first = at->children;
            if (first != nullptr && (first->next != nullptr || first->type != XML_TEXT_NODE)) {
                at = first;
                continue;
            }
        }
        while (at->next == nullptr) {
            at = at->parent;
            if (at == node) return false;
        }
        at = at->next;
    }
    return false;
}

// An element at the root or right below it: the configuration and its
// sections, which no schema marks (entries are items of their lists).
bool root_or_section(xmlNodePtr element) {
    xmlNodePtr parent = element->parent;
    return parent == nullptr || parent->type != XML_ELEMENT_NODE || parent->parent == nullptr ||
           parent->parent->type != XML_ELEMENT_NODE;
}

// True when the node lies inside an entry marked built-in. The sections
// are passed over: a list of thousands of entries is not read for a mark it
// cannot carry on every change of one entry.
bool inside_builtin(xmlNodePtr node) {
    for (xmlNodePtr up = node->parent; up != nullptr && up->type == XML_ELEMENT_NODE; up = up->parent)
        if (!root_or_section(up) && marked_builtin(up)) return true;
    return false;
}

// A selection read alike from the engine's node set and from a delete's
// resolved target.
int count_of(const xpath_select &nodes) { return nodes.size(); }
int count_of(const std::vector<xmlNodePtr> &nodes) { return static_cast<int>(nodes.size()); }

// The stored nodes an XPath selects: a change of any of them, or inside an
// entry that holds them, touches a built-in object.
template <typename Nodes>
bool selection_touches_builtin(const Nodes &nodes) {
    for (int i = 0; i < count_of(nodes); ++i) {
        xmlNodePtr node = nodes[i];
        if (node->type == XML_NAMESPACE_DECL || node->type == XML_DOCUMENT_NODE) continue;
        if (inside_builtin(node) || holds_builtin(node)) return true;
    }
    return false;
}

// The running edit's fragment is read as it parsed it; another text is
// parsed here.
bool fragment_holds_builtin(const char *xml) {
    const request *r = current_request();
    if (r != nullptr && r->fragment != nullptr && r->fragment_text == xml) return holds_builtin(r->fragment);
    unique_doc fragment = xml_parse_text(xml, std::strlen(xml), 0, nullptr);
    return fragment && holds_builtin(xmlDocGetRootElement(fragment.get()));
}


// The characters that may end a step or change its reading, by byte.
struct step_marks {
    bool of[256] = {};
    constexpr step_marks() {
        for (char c : {'/', '[', ']', '\'', '"'}) of[static_cast<unsigned char>(c)] = true;
    }
};
constexpr step_marks kStepMarks;

bool step_mark(char c) { return kStepMarks.of[static_cast<unsigned char>(c)]; }

// The "/" that begins the last step: one outside predicates and quoted
// values, so that a value holding "/" is never taken for a step. Read from
// the end, so only the last step is scanned.
size_t last_step_slash(std::string_view path) {
    int depth = 0;
    for (size_t i = path.size(); i-- > 0;) {
        // Outside a literal only "/", brackets and quotes count.
        while (i > 0 && !step_mark(path[i])) --i;
        const char c = path[i];
        if (c == '\'' || c == '"') {
            // A literal is passed over whole, to the quote that opens it.
            const void *open = i > 0 ? memrchr(path.data(), c, i) : nullptr;
            if (open == nullptr) return std::string::npos;
            i = static_cast<size_t>(static_cast<const char *>(open) - path.data());
        } else if (c == ']') {
            ++depth;
        } else if (c == '[') {
            if (depth > 0) --depth;
        } else if (c == '/' && depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// Where the steps of `path` begin, the last step first. The same path is
// asked call after call (a delete repeated, the rows of one list), so the
// last one's answer is kept; a validation nested in one that reads it
// works its own out.
class step_slashes {
public:
    explicit step_slashes(std::string_view path) {
        kept &k = memo();
        if (k.busy) {
            fill(path, own_);
            return;
        }
        if (!k.valid || path != k.path) {
            k.valid = false;
            k.path.assign(path);
            fill(path, k.slashes);
            k.valid = true;
        }
        k.busy = true;
        held_ = true;
        list_ = &k.slashes;
    }
    ~step_slashes() {
        if (held_) memo().busy = false;
    }
    step_slashes(const step_slashes &) = delete;
    step_slashes &operator=(const step_slashes &) = delete;

    const std::vector<size_t> &list() const { return *list_; }

private:
    struct kept {
        std::string path;
        std::vector<size_t> slashes;
        bool valid = false;
        bool busy = false;
    };
    static kept &memo() {
        static kept k;
        return k;
    }
    static void fill(std::string_view path, std::vector<size_t> &out) {
        out.clear();
        for (size_t slash = last_step_slash(path); slash != std::string::npos; slash = last_step_slash(path)) {
            out.push_back(slash);
            path = path.substr(0, slash);
        }
    }

    std::vector<size_t> own_;
    const std::vector<size_t> *list_ = &own_;
    bool held_ = false;
};

// Whether `xpath` holds `text`, which starts with "/": each "/" of the
// XPath is tested where it stands (an XPath holds few), which costs less
// than a search for the longer text.
bool holds_text_at_slash(const char *xpath, const char *text) {
    if (text[0] != '/' || text[1] == '\0') return std::strstr(xpath, text) != nullptr;
    // The letter after "/" is compared before the rest (most steps differ there).
    for (const char *at = std::strchr(xpath, '/'); at != nullptr; at = std::strchr(at + 1, '/'))
        if (at[1] == text[1] && std::strncmp(at + 2, text + 2, std::strlen(text + 2)) == 0) return true;
    return false;
}

}  // namespace

bool is_list(xmlNodePtr element) {
    const size_t n = static_cast<size_t>(xmlStrlen(element->name));
    return n >= 5 && std::strcmp(reinterpret_cast<const char *>(element->name) + n - 5, "-list") == 0;
}

namespace {

// The selection decides, whatever the XPath's text: the root and the
// sections right below it stay, but for the few that may go whole.
template <typename Nodes>
int toplevel_delete_guard(const Nodes &nodes) {
    xmlDocPtr doc = config_document();
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (root == nullptr) return 0;
    for (int i = 0; i < count_of(nodes); ++i) {
        xmlNodePtr node = nodes[i];
        if (node->type == XML_DOCUMENT_NODE || node == root) return 1;
        if (node->type != XML_ELEMENT_NODE || node->parent != root) continue;
        std::string section = "/profile/" + std::string(reinterpret_cast<const char *>(node->name));
        if (!section_deletable_whole(section.c_str())) return 1;
    }
    return 0;
}

// An update whose fragment is the one node it selects, as stored.
template <typename Nodes>
bool unchanged_update(const char *xml, const Nodes &nodes) {
    if (count_of(nodes) != 1 || nodes[0]->type != XML_ELEMENT_NODE) return false;
    const request *r = current_request();
    if (r != nullptr && r->fragment != nullptr && r->fragment_text == xml) return same_content(nodes[0], r->fragment);
    unique_doc fragment = xml_parse_text(xml, std::strlen(xml), 0, nullptr);
    return fragment && same_content(nodes[0], xmlDocGetRootElement(fragment.get()));
}


// The text of an item's own `name` child, or nothing.
std::optional<std::string> item_name(xmlNodePtr item) {
    for (xmlNodePtr child = item->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(child->name), "name") == 0) {
            xmlChar *text = xmlNodeGetContent(child);
            std::optional<std::string> name;
            if (text != nullptr) name = reinterpret_cast<const char *>(text);
            xmlFree(text);
            return name;
        }
    return std::nullopt;
}

// A whole list given for `stored`, in which every built-in item of either
// side stands as stored, paired by name: the update changes no built-in
// object, whatever it does to the others.
bool builtins_left_as_stored(xmlNodePtr given, xmlNodePtr stored) {
    if (given == nullptr || stored == nullptr || stored->type != XML_ELEMENT_NODE ||
        !xmlStrEqual(given->name, stored->name) || !is_list(stored))
        return false;
    std::unordered_map<std::string, xmlNodePtr> stored_builtins;
    for (xmlNodePtr item = stored->children; item != nullptr; item = item->next) {
        if (item->type != XML_ELEMENT_NODE || !holds_builtin(item)) continue;
        std::optional<std::string> name = item_name(item);
        if (!name || !stored_builtins.emplace(*name, item).second) return false;
    }
    size_t kept = 0;
    for (xmlNodePtr item = given->children; item != nullptr; item = item->next) {
        if (item->type != XML_ELEMENT_NODE || !holds_builtin(item)) continue;
        std::optional<std::string> name = item_name(item);
        auto found = name ? stored_builtins.find(*name) : stored_builtins.end();
        if (found == stored_builtins.end() || found->second == nullptr || !same_content(found->second, item))
            return false;
        found->second = nullptr;  // each stored item answers once
        ++kept;
    }
    return kept == stored_builtins.size();
}

template <typename Nodes>
bool builtins_kept_by_list_update(const char *xml, const Nodes &nodes) {
    // A list inside a built-in object is part of it, whatever its items.
    if (count_of(nodes) != 1 || inside_builtin(nodes[0])) return false;
    const request *r = current_request();
    if (r != nullptr && r->fragment != nullptr && r->fragment_text == xml)
        return builtins_left_as_stored(r->fragment, nodes[0]);
    unique_doc fragment = xml_parse_text(xml, std::strlen(xml), 0, nullptr);
    return fragment && builtins_left_as_stored(xmlDocGetRootElement(fragment.get()), nodes[0]);
}

template <typename Nodes>
bool unchanged_list_update(const char *xml, const Nodes &nodes) {
    if (count_of(nodes) != 1 || nodes[0]->type != XML_ELEMENT_NODE) return false;
    const size_t n = static_cast<size_t>(xmlStrlen(nodes[0]->name));
    return n >= 5 && std::strcmp(reinterpret_cast<const char *>(nodes[0]->name) + n - 5, "-list") == 0 &&
           unchanged_update(xml, nodes);
}

// One evaluation of the XPath serves both guards.
template <typename Nodes>
int property_guard(int session_id, const char *xpath, const char *xml, const Nodes &nodes) {
    int operation = session_get_operation(session_id);
    bool builtin = false;
    if (operation == MGMT_OP_DELETE) {
        builtin = selection_touches_builtin(nodes);
    } else if (operation == MGMT_OP_UPDATE) {
        if (builtin_update_exempt(xpath)) return 0;
        // What the update leaves as stored is no change of a built-in
        // object.
        if (xml != nullptr && unchanged_update(xml, nodes)) return 0;
        // Nor is a whole list given back with its built-in items as stored.
        if (xml != nullptr && builtins_kept_by_list_update(xml, nodes)) return 0;
        builtin = xml != nullptr && fragment_holds_builtin(xml);
        // A caller may not rewrite a built-in object, or anything inside
        // one, whatever the fragment says; the library's own upkeep may.
        if (!builtin && edit_is_caller_update()) builtin = selection_touches_builtin(nodes);
    }
    if (!builtin) return 0;
    mgmt_err_catalog(session_id, MSG_BUILTIN_OBJECT);
    return -1;
}

// The delete and built-in guards over the nodes a delete or update acts on.
template <typename Nodes>
int selection_guards(int session_id, const char *xpath, const char *xml, int operation, const Nodes &nodes) {
    if (operation == MGMT_OP_DELETE && toplevel_delete_guard(nodes)) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Cannot delete the configuration: %s", xpath);
        return -1;
    }
    return property_guard(session_id, xpath, xml, nodes) != 0 ? -1 : 0;
}

}  // namespace

int validate_toplevel_delete_guard(const char *xpath) {
    if (xpath == nullptr) return 0;
    return toplevel_delete_guard(xpath_select(config_document(), xpath));
}

int validate_property_guard(int session_id, const char *xpath, const char *xml) {
    return property_guard(session_id, xpath, xml, xpath_select(config_document(), xpath));
}

namespace {


// True when the node or an element below it is a list ("...-list").
bool holds_list(xmlNodePtr node) {
    for (xmlNodePtr at = node; at != nullptr;) {
        if (at->type == XML_ELEMENT_NODE) {
            if (is_list(at)) return true;
            if (at->children != nullptr) {
                at = at->children;
                continue;
            }
        }
        while (at != node && at->next == nullptr) at = at->parent;
        at = at == node ? nullptr : at->next;
    }
    return false;
}

// The list row's last look at a write, once every row of the walk has
// passed (a list's own rules answer first): an item inserted before a
// sibling or written in place, or a list, block or whole configuration
// holding lists. It runs at no step: its step is "".
int list_row_final(int session_id, const char *xpath, const char *xml, char *scratch) {
    const request *r = current_request();
    // An insert is an add that leaves the session's kind as it was.
    const int kind = session_get_operation(session_id);
    const bool insert = r != nullptr && r->operation == MGMT_OP_ADD && kind != MGMT_OP_ADD;
    if (!insert && kind != MGMT_OP_ADD && kind != MGMT_OP_UPDATE) return 0;
    unique_doc parsed;
    xmlNodePtr root = r != nullptr && r->fragment != nullptr && r->fragment_text == xml ? r->fragment : nullptr;
    if (root == nullptr) {
        parsed = xml_parse_text(xml, std::strlen(xml), 0, nullptr);
        root = parsed ? xmlDocGetRootElement(parsed.get()) : nullptr;
    }
    if (root == nullptr) return 0;
    // The element names of the last step and the one above it.
    std::string_view path = xpath, last, above;
    for (std::string_view *name : {&last, &above}) {
        const size_t slash = last_step_slash(path);
        if (slash == std::string_view::npos) break;
        *name = path.substr(slash + 1, path.find('[', slash) - slash - 1);
        path = path.substr(0, slash);
    }
    const bool in_place = insert || last == reinterpret_cast<const char *>(root->name);
    // An update or an insert is judged by the node it selects, whatever the
    // form of its XPath. An item added at its list was checked at the list's
    // step; an item in place is one below a list step.
    const bool wanted = kind == MGMT_OP_UPDATE || insert ||
                        (in_place ? (above.find("-list") != std::string_view::npos || holds_list(root))
                                  : (last.find("-list") == std::string_view::npos ? holds_list(root) : is_list(root)));
    if (!wanted) return 0;
    for (const feature_validator *row = validator_table(); row->element != nullptr; ++row)
        if (!row->exact && row->validate != nullptr && std::strcmp(row->element, "-list") == 0)
            if (int result = row->validate(session_id, xpath, "", scratch, xml); result != 0) return result;
    return 0;
}


// ---- a write at an ancestor, judged as the writes of what it changes --------

// False when the text could not be made whole.
bool node_text(xmlNodePtr node, std::string &text) { return xml_node_dump(node->doc, node, 0, 0, text); }

const char *name_of(xmlNodePtr node) { return reinterpret_cast<const char *>(node->name); }

// Whether any validator row meets a step of this element name.
bool step_has_rows(const char *name) {
    std::vector<uint16_t> scratch;
    return !validator_rows_of(name, scratch).empty();
}

// The key element of a list's items, as the list row reads it.
const char *item_key(const std::string &list_path) {
    return list_path == "/profile/proxy-action-list" ? "proxy-name" : "name";
}

// The text of the item's last child of that name; false when it has none.
bool key_text(xmlNodePtr item, const char *key, std::string &out) {
    xmlNodePtr found = nullptr;
    for (xmlNodePtr child = item->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && std::strcmp(name_of(child), key) == 0) found = child;
    if (found == nullptr) return false;
    xmlChar *content = xmlNodeGetContent(found);
    out.assign(content != nullptr ? reinterpret_cast<const char *>(content) : "");
    if (content != nullptr) xmlFree(content);
    return true;
}

// The session's operation kind for a part judged as its own write.
class kind_for_part {
public:
    kind_for_part(int session_id, int kind) : session_id_(session_id), saved_(session_get_operation(session_id)) {
        session_set_operation(session_id, kind);
    }
    ~kind_for_part() { session_set_operation(session_id_, saved_); }
    kind_for_part(const kind_for_part &) = delete;
    kind_for_part &operator=(const kind_for_part &) = delete;

private:
    int session_id_;
    int saved_;
};

// One part as the write that would change it alone: an update at its own
// XPath when it is stored, else the add at `add_at` (its list or its own
// place); its rows answer with their own codes and texts.
int part_written(int session_id, const std::string &own, const std::string &add_at, xmlNodePtr part, bool stored) {
    kind_for_part kind(session_id, stored ? MGMT_OP_UPDATE : MGMT_OP_ADD);
    std::string text;
    if (!node_text(part, text)) {
        mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Out of memory: the write could not be validated");
        return -1;
    }
    return validate_features(session_id, (stored ? own : add_at).c_str(), text.c_str());
}

int part_judged(int session_id, const std::string &path, xmlNodePtr given, xmlNodePtr stored);
int children_judged(int session_id, const std::string &path, xmlNodePtr given, xmlNodePtr stored);

// A stored item the write leaves out, judged as the delete of that item at
// its own XPath would be: its guards and its rows, with that delete's code
// and text.
int dropped_judged(int session_id, const std::string &own) {
    kind_for_part kind(session_id, MGMT_OP_DELETE);
    return validate_features(session_id, own.c_str(), nullptr);
}

// The XPath of a list's item by its key, refused when the key cannot be
// written as a literal.
bool keyed_xpath(int session_id, const std::string &path, xmlNodePtr item, const char *key, const std::string &value,
                 std::string &own) {
    std::string literal;
    if (!xpath_literal(value, literal)) {
        mgmt_err_printf(session_id, MGMT_ERR_VALUE, "The key of an item cannot be written in an XPath");
        return false;
    }
    own = path + "/" + name_of(item) + "[" + key + "=" + literal + "]";
    return true;
}

// The item's last child element named `key`, or nullptr: the element whose
// text key_text reads.
xmlNodePtr key_child(xmlNodePtr item, const char *key) {
    xmlNodePtr found = nullptr;
    for (xmlNodePtr child = item->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && std::strcmp(name_of(child), key) == 0) found = child;
    return found;
}

// A list given whole (`given`, nullptr when the write leaves the list out):
// with `changes`, each item it changes or adds, as that item's own update or
// add; each stored item of a key it no longer holds is kept to be judged as
// that item's delete once the call is done. Each given item is paired with
// the stored item at its own place when that is the same item (a list given
// back, where the one comparison finds what changed), else with the stored
// item of its key, found through the kept name index; items without a key
// by their place among those. Each stored item answers one given item.
int list_items_judged(int session_id, const std::string &path, xmlNodePtr given, xmlNodePtr stored, bool changes,
                      size_t *changed = nullptr) {
    const char *key = item_key(path);
    struct entry {
        xmlNodePtr node;
        bool keyed, kept;
    };
    std::vector<entry> items;  // the stored items in order
    std::vector<size_t> unkeyed;
    for (xmlNodePtr item = stored != nullptr ? stored->children : nullptr; item != nullptr; item = item->next) {
        if (item->type != XML_ELEMENT_NODE) continue;
        const bool keyed = key_child(item, key) != nullptr;
        if (!keyed) unkeyed.push_back(items.size());
        items.push_back({item, keyed, false});
    }
    // Made when an item is first looked for by its key: the place of each
    // stored item, and (where the list has no index) the first item of
    // each key.
    std::unordered_map<xmlNodePtr, size_t> place_of;
    std::unordered_map<std::string, size_t> by_key;
    bool looked = false, indexed = false;
    std::string value, other;
    auto of_key = [&](xmlNodePtr item) -> entry * {
        if (!looked) {
            looked = true;
            const std::vector<xmlNodePtr> *found = nullptr;
            indexed = stored != nullptr && name_index::lookup_view(stored, value, &found);
            if (indexed) {
                place_of.reserve(items.size());
                for (size_t i = 0; i < items.size(); ++i) place_of.emplace(items[i].node, i);
            } else {
                for (size_t i = 0; i < items.size(); ++i)
                    if (items[i].keyed && key_text(items[i].node, key, other))
                        by_key.emplace(std::string(name_of(items[i].node)) + '\0' + other, i);
            }
        }
        if (!indexed) {
            auto found = by_key.find(std::string(name_of(item)) + '\0' + value);
            return found == by_key.end() || items[found->second].kept ? nullptr : &items[found->second];
        }
        const std::vector<xmlNodePtr> *found = nullptr;
        if (!name_index::lookup_view(stored, value, &found) || found == nullptr) return nullptr;
        for (xmlNodePtr node : *found) {
            auto at = place_of.find(node);
            if (at == place_of.end() || items[at->second].kept || !xmlStrEqual(node->name, item->name) ||
                !key_text(node, key, other) || other != value)
                continue;
            return &items[at->second];
        }
        return nullptr;
    };
    size_t position = 0, place = 0;
    for (xmlNodePtr item = given != nullptr ? given->children : nullptr; item != nullptr; item = item->next) {
        if (item->type != XML_ELEMENT_NODE) continue;
        entry *here = position < items.size() ? &items[position] : nullptr;
        ++position;
        entry *was = nullptr;
        std::string own;
        if (key_child(item, key) != nullptr) {
            // The stored item at the same place, as stored: the same item.
            if (here != nullptr && here->keyed && !here->kept && same_content(here->node, item)) {
                here->kept = true;
                continue;
            }
            key_text(item, key, value);
            const bool same_key = here != nullptr && here->keyed && !here->kept &&
                                  xmlStrEqual(here->node->name, item->name) && key_text(here->node, key, other) &&
                                  other == value;
            // A second copy of a stored item finds it taken: a second item
            // of its key, judged as its add.
            was = same_key ? here : of_key(item);
            if (was != nullptr) was->kept = true;
            if (was != nullptr && was != here && same_content(was->node, item)) continue;
            if (changes && was != nullptr && !keyed_xpath(session_id, path, item, key, value, own)) return -1;
        } else {
            if (place < unkeyed.size()) was = &items[unkeyed[place]];
            ++place;
            own = path + "/" + name_of(item) + "[" + std::to_string(place) + "]";
            if (was != nullptr) was->kept = true;
            if (was != nullptr && same_content(was->node, item)) continue;
        }
        if (changed != nullptr) ++*changed;
        if (!changes) continue;
        if (int result = part_written(session_id, own, path, item, was != nullptr); result != 0) return result;
    }
    // Items without a key, paired by place, cannot be told left out; the
    // direct and internal forms (the library's own upkeep) replace freely.
    const request *r = current_request();
    if (r != nullptr && r->mode != EDIT_PUBLIC) return 0;
    for (const entry &e : items) {
        if (e.kept || !e.keyed) continue;
        key_text(e.node, key, value);
        std::string own;
        if (!keyed_xpath(session_id, path, e.node, key, value, own)) return -1;
        library().left_out.push_back({library().judged_replacement, e.node, std::move(own), path});
    }
    return 0;
}

// Whether a row of its own name meets a step of this element (rows that
// meet any step holding a part of the name, as every list's, aside).
bool step_has_own_rows(const char *name) {
    std::vector<uint16_t> scratch;
    const feature_validator *table = validator_table();
    for (uint16_t index : validator_rows_of(name, scratch))
        if (table[index].exact) return true;
    return false;
}

// Whether an item of the list at `path` has a key element (its list's, or
// a name of either form).
bool holds_keyed_item(const std::string &path, xmlNodePtr list) {
    const char *key = item_key(path);
    std::string value;
    for (xmlNodePtr item = list->children; item != nullptr; item = item->next)
        if (item->type == XML_ELEMENT_NODE &&
            (key_text(item, key, value) || key_text(item, "name", value) || key_text(item, "proxy-name", value)))
            return true;
    return false;
}

// A stored part the write leaves out: a section or singleton that rows of
// its own meet, below the configuration's sections, goes as its delete
// would, once the call is done; the items of every list in it go as
// their deletes would (items inside items are the items' own details).
int left_out_judged(int session_id, const std::string &path, xmlNodePtr stored) {
    const request *r = current_request();
    if ((r == nullptr || r->mode == EDIT_PUBLIC) && !root_or_section(stored) && step_has_own_rows(name_of(stored)))
        library().left_out.push_back({library().judged_replacement, stored, path, xpath_parent(path)});
    if (is_list(stored)) return list_items_judged(session_id, path, nullptr, stored, false);
    std::unordered_map<std::string, size_t> named, seen;
    for (xmlNodePtr child = stored->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE) ++named[name_of(child)];
    for (xmlNodePtr child = stored->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        std::string own = path + "/" + name_of(child);
        const size_t rank = ++seen[name_of(child)];
        if (named[name_of(child)] > 1) own += "[" + std::to_string(rank) + "]";
        if (int result = left_out_judged(session_id, own, child); result != 0) return result;
    }
    return 0;
}

// A part of an ancestor write at its own place `path`: left as stored it
// is not judged again; a list goes by its items; a part some row meets is
// judged whole; a container no row meets by its parts.
int part_judged(int session_id, const std::string &path, xmlNodePtr given, xmlNodePtr stored) {
    if (stored != nullptr && same_content(stored, given)) {
        part_as_stored(given, stored);
        return 0;
    }
    if (is_list(given)) {
        // Items without a key are told apart only inside their list: a list
        // of them that rows of its own meet is judged whole, as its write.
        if (xmlFirstElementChild(given) != nullptr && step_has_own_rows(name_of(given)) &&
            !holds_keyed_item(path, given) &&
            (stored == nullptr || !holds_keyed_item(path, stored)))
            return part_written(session_id, path, path, given, stored != nullptr);
        return list_items_judged(session_id, path, given, stored, true);
    }
    if (step_has_rows(name_of(given))) return part_written(session_id, path, path, given, stored != nullptr);
    return children_judged(session_id, path, given, stored);
}

// The element children of a container, each paired with the stored child
// of its name and rank, judged at its own place; a stored child the write
// leaves out, by what its deletes would answer.
int children_judged(int session_id, const std::string &path, xmlNodePtr given, xmlNodePtr stored) {
    std::unordered_map<std::string, std::vector<xmlNodePtr>> stored_children;
    for (xmlNodePtr child = stored != nullptr ? stored->children : nullptr; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE) stored_children[name_of(child)].push_back(child);
    std::unordered_map<std::string, size_t> taken;
    for (xmlNodePtr child = given->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        size_t &n = taken[name_of(child)];
        auto found = stored_children.find(name_of(child));
        xmlNodePtr was = found != stored_children.end() && n < found->second.size() ? found->second[n] : nullptr;
        ++n;
        if (int result = part_judged(session_id, path + "/" + name_of(child), child, was); result != 0) return result;
    }
    for (xmlNodePtr child = stored != nullptr ? stored->children : nullptr; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        const std::vector<xmlNodePtr> &all = stored_children[name_of(child)];
        const size_t kept = taken[name_of(child)];
        if (kept >= all.size()) continue;
        // Each name's left-out children are judged once, from its first.
        if (child != all.front()) continue;
        for (size_t i = kept; i < all.size(); ++i) {
            std::string own = path + "/" + name_of(all[i]);
            if (all.size() > 1) own += "[" + std::to_string(i + 1) + "]";
            if (int result = left_out_judged(session_id, own, all[i]); result != 0) return result;
        }
    }
    return 0;
}

bool inside_list(xmlNodePtr node) {
    for (xmlNodePtr up = node; up != nullptr && up->type == XML_ELEMENT_NODE; up = up->parent)
        if (is_list(up)) return true;
    return false;
}

// The running request's parsed fragment when `xml` is its text, else `xml`
// parsed into `parsed`.
xmlNodePtr fragment_root(const char *xml, unique_doc &parsed) {
    const request *r = current_request();
    if (r != nullptr && r->fragment != nullptr && r->fragment_text == xml) return r->fragment;
    parsed = xml_parse_text(xml, std::strlen(xml), 0, nullptr);
    return parsed ? xmlDocGetRootElement(parsed.get()) : nullptr;
}

// While a caller's write is judged part by part: the writes its parts
// stand for judge no parts of their own.
struct judging_scope {
    explicit judging_scope(xmlNodePtr replaced) {
        library().judging_parts = true;
        library().judged_replacement = replaced;
    }
    ~judging_scope() {
        library().judging_parts = false;
        library().judged_replacement = nullptr;
    }
    judging_scope(const judging_scope &) = delete;
    judging_scope &operator=(const judging_scope &) = delete;
};

bool judging_caller_write() {
    const request *r = current_request();
    return (r == nullptr || r->caller_issued()) && !library().judging_parts;
}

// A caller's update of a whole stored list of the configuration's
// sections: the stored items it no longer holds are kept to be judged as
// their deletes; what it holds is left to the list's rows, unless it holds
// every item it keeps as stored (`drops_only`).
int list_update_drops_judged(int session_id, const char *xpath, const char *xml, bool &drops_only) {
    drops_only = false;
    if (!judging_caller_write()) return 0;
    xmlDocPtr doc = config_document();
    if (doc == nullptr) return 0;
    unique_doc parsed;
    xmlNodePtr root = fragment_root(xml, parsed);
    if (root == nullptr || !is_list(root)) return 0;
    xpath_select selected(doc, xpath);
    if (selected.size() != 1) return 0;
    xmlNodePtr target = selected[0];
    if (target->type != XML_ELEMENT_NODE || !xmlStrEqual(target->name, root->name) ||
        (target->parent != nullptr && inside_list(target->parent)))
        return 0;
    judging_scope flag(target);
    const size_t left_out = library().left_out.size();
    size_t changed = 0;
    if (int result = list_items_judged(session_id, element_path(target), root, target, false, &changed); result != 0)
        return result;
    drops_only = changed == 0 && library().left_out.size() > left_out;
    return 0;
}

// A caller's write whose fragment holds parts with rows of their own below
// the XPath's steps (a whole configuration, a section added at its parent,
// a container no row meets given whole): each part it changes is judged
// as its own write. Parts inside list items are the items' own details.
int parts_judged(int session_id, const char *xpath, const char *xml, int operation) {
    if (operation != MGMT_OP_ADD && operation != MGMT_OP_UPDATE) return 0;
    if (!judging_caller_write()) return 0;
    xmlDocPtr doc = config_document();
    if (doc == nullptr) return 0;
    unique_doc parsed;
    xmlNodePtr root = fragment_root(xml, parsed);
    if (root == nullptr) return 0;
    xpath_select selected(doc, xpath);
    xmlNodePtr target = selected.empty() ? nullptr : selected[0];
    if (target == nullptr || target->type != XML_ELEMENT_NODE || is_list(target) || inside_list(target)) return 0;
    // A list of items without a key added at its parent is a part of the
    // write, judged whole; other lists are judged at their own steps.
    if (is_list(root) && (operation != MGMT_OP_ADD || xmlStrEqual(root->name, target->name) ||
                          holds_keyed_item(element_path(target) + "/" + name_of(root), root)))
        return 0;
    judging_scope flag(target);
    const std::string at = element_path(target);
    if (operation == MGMT_OP_ADD) return part_judged(session_id, at + "/" + name_of(root), root, nullptr);
    // An update replaces the target: a part some row meets was judged by
    // the walk already; the whole configuration's own row judges it as a
    // whole, its sections are judged here.
    const bool whole = xmlDocGetRootElement(doc) == target;
    if (!xmlStrEqual(root->name, target->name) || (!whole && step_has_rows(name_of(root)))) return 0;
    // A whole configuration is compared part by part (the parts found as
    // stored serve the update's last comparison).
    if (!whole && same_content(target, root)) return 0;
    return children_judged(session_id, at, root, target);
}

}  // namespace

int validate_features(int session_id, const char *xpath, const char *xml) {
    int operation = session_get_operation(session_id);
    if (xpath == nullptr || (operation != MGMT_OP_DELETE && xml == nullptr)) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "invalid parameters for validation callback function");
        return -1;
    }
    const bool whole = std::strcmp(xpath, "/profile") == 0 && operation != MGMT_OP_DELETE;
    // A list given back whole as stored changes none of its items: no rule
    // of one item judges it again.
    if (!whole && operation == MGMT_OP_UPDATE && unchanged_list_update(xml, xpath_select(config_document(), xpath)))
        return 0;
    if (!whole && (operation == MGMT_OP_DELETE || operation == MGMT_OP_UPDATE)) {
        const request *r = current_request();
        const bool own_delete = operation == MGMT_OP_DELETE && r != nullptr && r->xpath == xpath;
        // The delete's resolved target serves while nothing changed since.
        if (own_delete && selection_current(*r)) {
            if (int result = selection_guards(session_id, xpath, xml, operation, r->selection); result != 0)
                return result;
        } else {
            xpath_select selected(config_document(), xpath);
            if (own_delete && journal_active() && !selected.failed()) {
                // Elements only: any other node of a selection lives as long as it.
                r->selection.clear();
                bool elements = true;
                for (int i = 0; i < selected.size() && elements; ++i) {
                    elements = selected[i]->type == XML_ELEMENT_NODE;
                    r->selection.push_back(selected[i]);
                }
                if (elements) r->selection_changes = library().configuration_changes;
            }
            if (int result = selection_guards(session_id, xpath, xml, operation, selected); result != 0)
                return result;
        }
    }

    // A whole configuration's parts are judged before its own rows, so that
    // those rows know what it leaves out.
    if (whole)
        if (int result = parts_judged(session_id, xpath, xml, operation); result != 0) return result;
    if (!whole && operation == MGMT_OP_UPDATE) {
        bool drops_only = false;
        if (int result = list_update_drops_judged(session_id, xpath, xml, drops_only); result != 0) return result;
        // A list that only leaves items out is judged by their deletes.
        if (drops_only) return 0;
    }

    // The grouping step is taken out of a copy only when the XPath holds it.
    std::string stripped;
    std::string_view path = xpath;
    if (holds_text_at_slash(xpath, section_group_step())) path = stripped = without_section_group(xpath);

    char scratch[VALIDATOR_SCRATCH_SIZE] = {};
    // The text a validator receives, made only for one: a short step on the
    // stack, a longer one in a string.
    char short_step[96];
    std::string long_step;
    const char *step = nullptr;
    std::vector<uint16_t> found;  // a step's rows once the memo is full
    const step_slashes slashes(path);
    for (size_t slash : slashes.list()) {
        const std::string_view text(path.data() + slash + 1, path.size() - slash - 1);
        bool matched = false;
        const std::vector<uint16_t> &rows = validator_rows_of(text, found);
        const feature_validator *table = validator_table();
        if (!rows.empty()) {
            if (text.size() < sizeof short_step) {
                std::memcpy(short_step, text.data(), text.size());
                short_step[text.size()] = '\0';
                step = short_step;
            } else {
                step = long_step.assign(text).c_str();
            }
        }
        for (uint16_t index : rows) {
            const feature_validator *row = table + index;
            if (row->validate != nullptr) {
                int r = row->validate(session_id, xpath, step, scratch, xml);
                if (r != 0) return r;
            }
            if (row->exact) matched = true;
        }
        path = path.substr(0, slash);
        if (path == "/profile" || matched) break;
    }
    if (operation == MGMT_OP_DELETE) return 0;
    if (!whole)
        if (int result = parts_judged(session_id, xpath, xml, operation); result != 0) return result;
    return list_row_final(session_id, xpath, xml, scratch);
}

int left_out_items_judged(int session_id, const journal_record *first, size_t count) {
    std::vector<library_state::left_out_item> items;
    items.swap(library().left_out);
    if (items.empty()) return 0;
    // Only what this call replaced: the items inside it live while the
    // journal holds it.
    std::unordered_set<xmlNodePtr> replaced;
    for (size_t i = 0; i < count; ++i)
        if (first[i].kind == journal_record::UNLINKED || first[i].kind == journal_record::ROOT_REPLACED)
            replaced.insert(first[i].node);
    xmlDocPtr doc = config_document();
    if (doc == nullptr) return 0;
    for (const library_state::left_out_item &left : items) {
        if (replaced.count(left.replaced) == 0 || left.item->parent == nullptr) continue;
        // The call holds an item of that key after all.
        if (!xpath_select(doc, left.xpath.c_str()).empty()) continue;
        // The item is put back, into its list or a list made for the time
        // of its judgment, so that its rows find it where its delete would.
        xpath_select lists(doc, left.list.c_str());
        xmlNodePtr list = lists.empty() ? nullptr : lists[0];
        xmlNodePtr made = nullptr;
        if (list == nullptr) {
            xpath_select parents(doc, xpath_parent(left.list).c_str());
            if (parents.empty() || parents[0]->type != XML_ELEMENT_NODE) continue;
            made = xmlDocCopyNode(left.item->parent, doc, 2);
            if (made == nullptr) {
                mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Out of memory: the change was not made");
                return -1;
            }
            xmlAddChild(parents[0], made);
            journal_linked(made);
            list = made;
        }
        xmlNodePtr copy = xmlDocCopyNode(left.item, doc, 1);
        int result = -1;
        if (copy != nullptr) {
            xmlAddChild(list, copy);
            journal_linked(copy);
            result = dropped_judged(session_id, left.xpath);
            journal_unlink(copy);
        } else {
            mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Out of memory: the change was not made");
        }
        if (made != nullptr) journal_unlink(made);
        if (result != 0) return result;
    }
    return 0;
}
