// The check every list write passes: no write may leave a second object of a
// key in a keyed list (a list whose element name ends in "-list", its items
// keyed by their `name` child), whatever its road: an add, an insert before
// a sibling, an update of an item onto another item's key, a whole list, or
// a block or whole configuration holding lists. An update must also name
// something that exists. Existence is the abstract rows' own rule first, so
// an abstract object is found the way its row stores it.
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"

namespace validators {

namespace {

enum { MSG_ALREADY_EXISTS = 71 };

const char *name_of(xmlNodePtr node) { return reinterpret_cast<const char *>(node->name); }

bool names_list(std::string_view name) {
    constexpr std::string_view suffix = "-list";
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// Proxy actions are keyed by their proxy name, but only right at their
// list; every other list (and anything deeper) by `name`.
const char *key_element(std::string_view list_xpath) {
    return list_xpath == "/profile/proxy-action-list" ? "proxy-name" : "name";
}

// The text of the node's last element child of that name; nullopt when it
// holds none.
std::optional<std::string> last_key_text(xmlNodePtr node, const char *key) {
    xmlNodePtr found = nullptr;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && std::strcmp(name_of(child), key) == 0) found = child;
    if (found == nullptr) return std::nullopt;
    // The usual key is one text node, read in place.
    xmlNodePtr only = found->children;
    if (only == nullptr) return std::string();
    if (only->next == nullptr && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
        return std::string(only->content ? reinterpret_cast<const char *>(only->content) : "");
    xmlChar *text = xmlNodeGetContent(found);
    std::string value(text ? reinterpret_cast<const char *>(text) : "");
    xmlFree(text);
    return value;
}

// Where an XPath's steps part at its top level (outside literals,
// predicates and parentheses): the "/" before its last step and before the
// one above it, and whether a "|" joins paths there (the key step must then
// follow the whole union, not its last path). One pass over the text.
struct top_level {
    size_t last = std::string_view::npos, above = std::string_view::npos;
    bool joined = false;
};
top_level scan(std::string_view xpath) {
    top_level at;
    char quote = 0;
    int depth = 0;
    for (size_t i = 0; i < xpath.size(); ++i) {
        const char c = xpath[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '[' || c == '(') {
            ++depth;
        } else if ((c == ']' || c == ')') && depth > 0) {
            --depth;
        } else if (c == '/' && depth == 0) {
            at.above = at.last;
            at.last = i;
        } else if (c == '|' && depth == 0) {
            at.joined = true;
        }
    }
    return at;
}

// Most XPaths hold no "|" at all: those are not scanned.
bool is_union(const char *xpath) { return std::strchr(xpath, '|') != nullptr && scan(xpath).joined; }
size_t last_step_slash(std::string_view xpath) { return scan(xpath).last; }

// The element name of the step after `slash` (its predicate left out).
std::string_view step_element(std::string_view xpath, size_t slash) {
    std::string_view step = xpath.substr(slash + 1);
    return step.substr(0, step.find('['));
}

bool plain_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
    return true;
}

// The element names from the root down to what a plain path (element steps
// from the root, each with predicates at most; "" for the document)
// selects; nullopt for any other XPath.
std::optional<std::vector<std::string>> plain_steps(std::string_view xpath) {
    std::vector<std::string> names;
    std::string_view rest = xpath;
    while (!rest.empty()) {
        size_t slash = last_step_slash(rest);
        if (slash == std::string_view::npos) return std::nullopt;
        std::string_view name = step_element(rest, slash);
        if (!plain_name(name)) return std::nullopt;
        names.emplace_back(name);
        rest = rest.substr(0, slash);
    }
    std::reverse(names.begin(), names.end());
    return names;
}

// The element names from the root down to the first node the XPath selects
// in the configuration; nullopt when it selects no element.
std::optional<std::vector<std::string>> stored_steps(const char *xpath) {
    kit::selection nodes(kit::document(), xpath);
    if (nodes.size() == 0 || nodes[0] == nullptr || nodes[0]->type != XML_ELEMENT_NODE) return std::nullopt;
    std::vector<std::string> names;
    for (xmlNodePtr up = nodes[0]; up != nullptr && up->type == XML_ELEMENT_NODE; up = up->parent)
        names.emplace_back(name_of(up));
    std::reverse(names.begin(), names.end());
    return names;
}

int refuse_duplicate(int session, const std::string &lookup, const std::string &value) {
    kit::error(session, kit::ERR_VALUE, "duplicate name %s\n", kit::message_text(lookup).c_str());
    kit::catalogue(session, MSG_ALREADY_EXISTS, {kit::message_text(value)});
    return 1;
}

// `list_xpath`/`item`[`key`=value]: where an item of that key stands.
std::optional<std::string> item_xpath(const std::string &list_xpath, const char *item, const char *key,
                                      const std::string &value) {
    kit::built_xpath literal = kit::xpath("{}", value);
    if (!literal) return std::nullopt;
    return list_xpath + "/" + item + "[" + key + "=" + *literal + "]";
}

int unquotable(int session) { return kit::fail(session, "The key of the object cannot be written in an XPath"); }

// A list given whole: its items among themselves, in one pass with a hash
// set of (item element, key).
int items_unique(int session, xmlNodePtr list, const std::string &list_xpath) {
    const char *key = key_element(list_xpath);
    std::unordered_set<std::string> seen;
    for (xmlNodePtr item = list->children; item != nullptr; item = item->next) {
        if (item->type != XML_ELEMENT_NODE) continue;
        std::optional<std::string> value = last_key_text(item, key);
        if (!value) continue;
        if (seen.insert(std::string(name_of(item)) + '\0' + *value).second) continue;
        std::optional<std::string> lookup = item_xpath(list_xpath, name_of(item), key, *value);
        return lookup ? refuse_duplicate(session, *lookup, *value) : unquotable(session);
    }
    return 0;
}

// An add at a list: no item of the fragment's key may be there already,
// looked up below the list by its name index.
int add_check(int session, const char *xpath, xmlNodePtr root) {
    const char *key = key_element(xpath);
    std::optional<std::string> value = last_key_text(root, key);
    if (!value) return 0;
    const bool joined = is_union(xpath);
    if (!(joined ? kit::item_exists(session, "(" + std::string(xpath) + ")", name_of(root), key, *value)
                 : kit::item_exists(session, xpath, name_of(root), key, *value)))
        return 0;
    std::optional<std::string> lookup =
        item_xpath(joined ? "(" + std::string(xpath) + ")" : std::string(xpath), name_of(root), key, *value);
    if (!lookup) return unquotable(session);
    return refuse_duplicate(session, *lookup, *value);
}

// Abstract lists take their items through their rows, which keep their
// own rules for a key given twice or renamed onto another.
bool abstract_list(std::string_view name) { return name.substr(0, 4) == "abs-"; }

// An item inserted before a sibling or updated in place, in the list
// `list`: its key may be its own (an update that keeps it) or a free one,
// never another item's.
int item_check(int session, const std::string &given, const std::string &list, xmlNodePtr root, int kind) {
    const char *key = key_element(list);
    std::optional<std::string> value = last_key_text(root, key);
    if (!value) return 0;
    // Named by this very key, the updated item keeps it.
    std::optional<std::string> named = kit::step_name(given, key);
    if (kind == kit::OP_UPDATE && named == value) return 0;
    if (!kit::item_exists(session, list, name_of(root), key, *value)) return 0;
    std::optional<std::string> lookup = item_xpath(list, name_of(root), key, *value);
    if (!lookup) return unquotable(session);
    if (kind == kit::OP_UPDATE) {
        // Named otherwise (by position, another test), the item may be that
        // very one.
        kit::selection stored(kit::document(), given);
        if (stored.size() > 0 && stored[0] != nullptr && stored[0]->type == XML_ELEMENT_NODE) {
            if (last_key_text(stored[0], key) == value) return 0;
        } else if (!named) {
            return 0;
        }
    }
    return refuse_duplicate(session, *lookup, *value);
}

// The keyed lists a block holds, each checked whole; a block inside it is
// walked, an item is not (lists inside an object are its own details).
int block_lists_unique(int session, xmlNodePtr node, const std::string &path) {
    if (names_list(name_of(node))) return abstract_list(name_of(node)) ? 0 : items_unique(session, node, path);
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            if (int refused = block_lists_unique(session, child, path + "/" + name_of(child))) return refused;
    return 0;
}

// The write as a whole, after every row of its walk passed: an insert, an
// update of an item onto another's key, a list given whole, or a block or
// whole configuration holding lists. These hold for the caller's own
// writes; a handler's nested writes may pass through in-between states.
int final_check(int session, const char *xpath, xmlNodePtr root, int kind, bool insert) {
    if (kit::request_depth() > 1) return 0;
    const std::string given = xpath;
    const top_level at = scan(given);
    if (at.joined || at.last == std::string::npos) return 0;
    // The root takes the XPath's place (an update, an insert before a
    // sibling), or goes below it (an add).
    const bool in_place = insert || step_element(given, at.last) == name_of(root);
    if (!in_place && kind == kit::OP_UPDATE) return 0;
    const std::string parent = in_place ? given.substr(0, at.last) : given;
    // The element the root goes into, by the parent's last step, or as
    // stored for an XPath of another form.
    std::optional<std::vector<std::string>> steps;
    const size_t up = in_place ? at.above : at.last;
    std::string into = up == std::string::npos ? std::string() : std::string(step_element(parent, up));
    if (!parent.empty() && !plain_name(into)) {
        if (!(steps = stored_steps(parent.c_str()))) return 0;
        into = steps->back();
    }
    const bool in_list = names_list(into);
    if (in_list && abstract_list(into)) return 0;
    if (names_list(name_of(root)))
        return abstract_list(name_of(root)) ? 0 : items_unique(session, root, parent + "/" + name_of(root));
    // An item added at its list was checked on the way.
    if (in_list) return in_place ? item_check(session, given, parent, root, kind) : 0;
    // A block: the lists it holds where configuration objects live, right
    // below the configuration and its blocks.
    if (!steps) steps = plain_steps(parent);
    if (!steps) steps = stored_steps(parent.c_str());
    if (!steps) return 0;
    for (const std::string &step : *steps)
        if (names_list(step)) return 0;
    return block_lists_unique(session, root, parent + "/" + name_of(root));
}

int generic_list_validate(int session, const char *xpath, const char *step, char *, const char *xml) {
    int kind = kit::operation(session);
    if (xpath == nullptr || (kind != kit::OP_DELETE && xml == nullptr)) {
        kit::error(session, kit::ERR_GENERAL, "invalid argument");
        return 1;
    }
    // The walk meets the row at each list step; after it, the row sees the
    // write once more at no step ("").
    const bool final = step != nullptr && step[0] == '\0';
    if (!final && kind == kit::OP_UPDATE) {
        if (kit::object_exists(session, std::string(xpath))) return 0;
        kit::error(session, kit::ERR_VALUE, "Can't locate the xpath %s\n", kit::message_text(xpath).c_str());
        return 1;
    }
    // An insert is an add that leaves the session's kind as it was.
    const bool insert = final && kind != kit::OP_ADD && kit::request_operation() == kit::OP_ADD;
    if (insert) kind = kit::OP_ADD;
    if (kind != kit::OP_ADD && kind != kit::OP_UPDATE) return 0;
    // The running edit's parsed fragment when it is this very text; a text
    // given outside an edit is parsed here once. What does not parse was
    // refused by the schema check already.
    xmlNodePtr root = kit::request_fragment(xml);
    kit::owned_doc parsed;
    if (root == nullptr) {
        parsed = kit::parse(xml);
        root = parsed ? xmlDocGetRootElement(parsed.get()) : nullptr;
    }
    if (root == nullptr) return 0;
    return final ? final_check(session, xpath, root, kind, insert) : add_check(session, xpath, root);
}

}  // namespace

}  // namespace validators

KIT_REGISTER(generic_list_validator, kit::register_validator("-list", validators::generic_list_validate))
