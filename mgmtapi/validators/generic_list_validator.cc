// The check every list write passes: no write may leave a second object of a
// key in a keyed list (a list whose element name ends in "-list", its items
// keyed by their `name` child), whatever its road: an add, an insert before
// a sibling, an update of an item onto another item's key, a whole list, or
// a block or whole configuration holding lists. An update must also name
// something that exists. Existence is the abstract rows' own rule first, so
// an abstract object is found the way its row stores it.
#include <libxml/tree.h>

#include <cstring>
#include <deque>
#include <functional>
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

// Whether an XPath joins paths with "|" at its top level (outside literals,
// predicates and parentheses): the key step must then follow the whole
// union, not its last path. Most XPaths hold no "|" and are not scanned.
bool is_union(const char *xpath) {
    if (std::strchr(xpath, '|') == nullptr) return false;
    char quote = 0;
    int depth = 0;
    for (const char *p = xpath; *p != '\0'; ++p) {
        const char c = *p;
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '[' || c == '(') {
            ++depth;
        } else if ((c == ']' || c == ')') && depth > 0) {
            --depth;
        } else if (c == '|' && depth == 0) {
            return true;
        }
    }
    return false;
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

// The key of an item as one list's check holds it: the item's element and
// its key's text, viewed in place where that is one text node.
struct held_key {
    std::string_view element, value;
    bool operator==(const held_key &other) const { return value == other.value && element == other.element; }
};
struct held_key_hash {
    size_t operator()(const held_key &key) const { return std::hash<std::string_view>()(key.value); }
};

// The text of the node's last element child named `key`, viewed in place
// where it is one text node, else read into `spare`; nullopt when it holds
// none.
std::optional<std::string_view> last_key_view(xmlNodePtr node, const char *key, std::string &spare) {
    xmlNodePtr found = nullptr;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && std::strcmp(name_of(child), key) == 0) found = child;
    if (found == nullptr) return std::nullopt;
    xmlNodePtr only = found->children;
    if (only == nullptr) return std::string_view();
    if (only->next == nullptr && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
        return std::string_view(only->content ? reinterpret_cast<const char *>(only->content) : "");
    xmlChar *text = xmlNodeGetContent(found);
    spare.assign(text ? reinterpret_cast<const char *>(text) : "");
    xmlFree(text);
    return std::string_view(spare);
}

// The same as a text of its own.
std::optional<std::string> last_key_text(xmlNodePtr node, const char *key) {
    std::string spare;
    std::optional<std::string_view> value = last_key_view(node, key, spare);
    return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
}

// A list given whole: its items among themselves, in one pass with a hash
// set of (item element, key).
int items_unique(int session, xmlNodePtr list, const std::string &list_xpath) {
    const char *key = key_element(list_xpath);
    std::deque<std::string> read;  // the keys that are not one text node
    std::string spare;
    std::unordered_set<held_key, held_key_hash> seen;
    seen.reserve(xmlChildElementCount(list));
    for (xmlNodePtr item = list->children; item != nullptr; item = item->next) {
        if (item->type != XML_ELEMENT_NODE) continue;
        std::optional<std::string_view> value = last_key_view(item, key, spare);
        if (!value) continue;
        if (!value->empty() && value->data() == spare.data()) {
            read.push_back(std::move(spare));
            spare.clear();
            value = std::string_view(read.back());
        }
        if (seen.insert(held_key{name_of(item), *value}).second) continue;
        const std::string text(*value);
        std::optional<std::string> lookup = item_xpath(list_xpath, name_of(item), key, text);
        return lookup ? refuse_duplicate(session, *lookup, text) : unquotable(session);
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

// The XPath of a stored element by its element names from the root, each
// item of a keyed list named by its key
// ("/profile/alias-list/alias[name='a']/alias-member-list"): how a message
// names the list the check judged.
std::string stored_xpath(xmlNodePtr node) {
    std::vector<xmlNodePtr> chain;
    for (xmlNodePtr up = node; up != nullptr && up->type == XML_ELEMENT_NODE; up = up->parent) chain.push_back(up);
    std::string path;
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        xmlNodePtr list = (*at)->parent;
        const bool item = list != nullptr && list->type == XML_ELEMENT_NODE && names_list(name_of(list));
        const char *key = item ? key_element(path) : nullptr;
        path += '/';
        path += name_of(*at);
        if (key == nullptr) continue;
        std::optional<std::string> value = last_key_text(*at, key);
        std::optional<std::string> literal = value ? kit::xpath_literal(*value) : std::nullopt;
        if (literal) path += "[" + std::string(key) + "=" + *literal + "]";
    }
    return path;
}

// An item going into the stored list `list` (at `list_xpath`), in place of
// `replaced` when it replaces one: its key may be the replaced item's own
// (the call adds no second item of it) or a free one, never another item's.
int item_check(int session, xmlNodePtr list, const std::string &list_xpath, xmlNodePtr root, xmlNodePtr replaced) {
    const char *key = key_element(list_xpath);
    std::optional<std::string> value = last_key_text(root, key);
    if (!value) return 0;
    if (replaced != nullptr && last_key_text(replaced, key) == value) return 0;
    if (!kit::list_holds_item(list, name_of(root), key, *value, replaced)) return 0;
    std::optional<std::string> lookup = item_xpath(list_xpath, name_of(root), key, *value);
    if (!lookup) return unquotable(session);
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

// The write as a whole, after every row of its walk passed: an item
// inserted, added or written in place, a list given whole, or a block or
// whole configuration holding lists. It judges the node the call acts on
// (the first the XPath selects, as the write takes it), whatever the form
// of its XPath. These hold for the caller's own writes; a handler's nested
// writes may pass through in-between states.
int final_check(int session, const char *xpath, xmlNodePtr root, int kind, bool insert) {
    if (kit::request_depth() > 1) return 0;
    kit::selection nodes(kit::document(), xpath);
    xmlNodePtr target = nodes.empty() ? nullptr : nodes[0];
    // Nothing to act on: the write itself refuses.
    if (target == nullptr || target->type != XML_ELEMENT_NODE) return 0;
    // The root takes the target's place (an update, an insert before it), or
    // goes into it (an add).
    const bool in_place = insert || kind == kit::OP_UPDATE;
    xmlNodePtr into = in_place ? target->parent : target;
    if (into == nullptr) return 0;
    const bool element = into->type == XML_ELEMENT_NODE;
    const std::string path = element ? stored_xpath(into) : std::string();
    const bool in_list = element && names_list(name_of(into));
    if (in_list && abstract_list(name_of(into))) return 0;
    if (names_list(name_of(root)))
        return abstract_list(name_of(root)) ? 0 : items_unique(session, root, path + "/" + name_of(root));
    if (in_list) return item_check(session, into, path, root, in_place && !insert ? target : nullptr);
    // A block: the lists it holds where configuration objects live, right
    // below the configuration and its blocks, not inside an object.
    for (xmlNodePtr up = into; up != nullptr && up->type == XML_ELEMENT_NODE; up = up->parent)
        if (names_list(name_of(up))) return 0;
    return block_lists_unique(session, root, path + "/" + name_of(root));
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
