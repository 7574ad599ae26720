// The check every list add and update passes: an add may not bring a second
// object of a key already in the list, and an update must name something
// that exists. Existence is the abstract rows' own rule first, so an
// abstract object is found the way its row stores it.
#include <libxml/tree.h>

#include <cstring>
#include <optional>
#include <string>

#include "mgmtapi/kit/handler_kit.h"

namespace validators {

namespace {

// Proxy actions are keyed by their proxy name, but only when added right
// at their list; every other list (and anything deeper) by `name`.
const char *key_element(const char *xpath) {
    return std::strcmp(xpath, "/profile/proxy-action-list") == 0 ? "proxy-name" : "name";
}

// The text of the root's last element child of that name; nullopt when the
// root holds none.
std::optional<std::string> last_key_text(xmlNodePtr root, const char *key) {
    xmlNodePtr found = nullptr;
    for (xmlNodePtr child = root->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(child->name), key) == 0)
            found = child;
    if (found == nullptr) return std::nullopt;
    xmlChar *text = xmlNodeGetContent(found);
    std::string value(text ? reinterpret_cast<const char *>(text) : "");
    xmlFree(text);
    return value;
}

// True when the XPath joins paths with "|" at its top level (outside
// literals, predicates and parentheses): the key step must then follow the
// whole union, not its last path.
bool is_union(const char *xpath) {
    char quote = 0;
    int depth = 0;
    for (const char *p = xpath; *p != '\0'; ++p) {
        if (quote != 0) {
            if (*p == quote) quote = 0;
        } else if (*p == '\'' || *p == '"') {
            quote = *p;
        } else if (*p == '[' || *p == '(') {
            ++depth;
        } else if ((*p == ']' || *p == ')') && depth > 0) {
            --depth;
        } else if (*p == '|' && depth == 0) {
            return true;
        }
    }
    return false;
}

int add_check(int session, const char *xpath, const char *xml) {
    // The running edit's parsed fragment when it is this very text; a text
    // given outside an edit is parsed here once.
    xmlNodePtr root = kit::request_fragment(xml);
    kit::owned_doc parsed;
    if (root == nullptr) {
        parsed = kit::parse(xml);
        root = parsed ? xmlDocGetRootElement(parsed.get()) : nullptr;
    }
    // What does not parse was refused by the schema check already; a
    // fragment without a key is not an object this check can compare.
    if (root == nullptr) return 0;
    const char *key = key_element(xpath);
    std::optional<std::string> value = last_key_text(root, key);
    if (!value) return 0;
    kit::built_xpath literal = kit::xpath("{}", *value);
    if (!literal) return kit::fail(session, "The key of the object cannot be written in an XPath");
    std::string lookup = is_union(xpath) ? "(" + std::string(xpath) + ")" : std::string(xpath);
    lookup += std::string("/") + reinterpret_cast<const char *>(root->name) + "[" + key + "=" +
                         *literal + "]";
    if (!kit::object_exists(session, lookup)) return 0;
    kit::error(session, kit::ERR_VALUE, "duplicate name %s\n", kit::message_text(lookup).c_str());
    kit::catalogue(session, 71, {kit::message_text(*value)});
    return 1;
}

int generic_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    const int kind = kit::operation(session);
    if (xpath == nullptr || (kind != kit::OP_DELETE && xml == nullptr)) {
        kit::error(session, kit::ERR_GENERAL, "invalid argument");
        return 1;
    }
    if (kind == kit::OP_UPDATE) {
        if (kit::object_exists(session, std::string(xpath))) return 0;
        kit::error(session, kit::ERR_VALUE, "Can't locate the xpath %s\n", kit::message_text(xpath).c_str());
        return 1;
    }
    if (kind == kit::OP_ADD) return add_check(session, xpath, xml);
    return 0;
}

}  // namespace

}  // namespace validators

KIT_REGISTER(generic_list_validator, kit::register_validator("-list", validators::generic_list_validate))
