#include "mgmtapi/objects/policy/proxy_users.h"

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

// The rules of a proxy action that name another action, below the action.
const char *const kRulePaths[] = {
    "https/redirect-to", "https/domain-name/rules/rule/inspect", "https/domain-name/rules/fallthrough/inspect",
    "outgoing/protocols/rule/name", "http/explicit/connect/ports/rule/replace",
    "http/explicit/connect/ports/fallthrough/replace", "http/content-rules/rule/replace",
    "http/content-rules/fallthrough/replace"};

// The values of the elements `path` ("a/b/c") selects below `node`, as a
// relative XPath of plain steps selects them.
void values_below(xmlNodePtr node, const char *path, std::vector<std::string> &out) {
    const char *slash = std::strchr(path, '/');
    const std::string step = slash != nullptr ? std::string(path, static_cast<size_t>(slash - path)) : path;
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        if (!is_named(c, step.c_str())) continue;
        if (slash != nullptr)
            values_below(c, slash + 1, out);
        else
            out.push_back(svc::value_of(c));
    }
}

// What a stored item gives: a policy the proxy its settings name, an
// action the actions its rules name (each name once).
struct item_names {
    bool policy = false;
    bool enabled_proxy = false;  // a policy enabled, of firewall "Proxy"
    std::vector<std::string> names;
};

// Whether a child element `name` of `node` reads `value`.
bool has_child_value(xmlNodePtr node, const char *name, const char *value) {
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (is_named(c, name) && svc::value_of(c) == value) return true;
    return false;
}

// Where an item stands: a plain abs-policy or proxy-action of its list
// below the profile; anything else gives no names.
bool item_read(xmlNodePtr item, item_names &read) {
    xmlNodePtr list = item->parent;
    if (list == nullptr || list->parent == nullptr || list->parent != kit::profile_root()) return false;
    std::vector<std::string> found;
    if (is_named(item, "abs-policy") && is_named(list, "abs-policy-list")) {
        read.policy = true;
        values_below(item, "settings/proxy", found);
        read.enabled_proxy =
            !found.empty() && has_child_value(item, "enabled", "true") && has_child_value(item, "firewall", "Proxy");
    } else if (is_named(item, "proxy-action") && is_named(list, "proxy-action-list")) {
        read.policy = false;
        for (const char *path : kRulePaths) values_below(item, path, found);
    } else {
        return false;
    }
    std::unordered_set<std::string> once;
    for (std::string &name : found)
        if (once.insert(name).second) read.names.push_back(std::move(name));
    return true;
}

// The items by node and the users of each name: built by one walk when
// first asked, then kept in step by the journal's reports. Every node held
// is linked in the document (an item leaving is reported before it goes),
// so a changed one is read again when asked.
struct proxy_users {
    bool walked = false;
    xmlDocPtr doc = nullptr;
    std::unordered_map<xmlNodePtr, item_names> items;
    std::unordered_set<xmlNodePtr> changed;
    std::unordered_map<std::string, size_t> policies;                          // policies naming each action
    std::unordered_map<std::string, std::unordered_set<xmlNodePtr>> actions;  // actions naming each action
    size_t enabled_proxies = 0;                                                // policies enabled_proxy

    void clear() {
        walked = false;
        items.clear();
        changed.clear();
        policies.clear();
        actions.clear();
        enabled_proxies = 0;
    }
    void forget(xmlNodePtr node) {
        changed.erase(node);
        auto found = items.find(node);
        if (found == items.end()) return;
        if (found->second.enabled_proxy) --enabled_proxies;
        for (const std::string &name : found->second.names) {
            if (found->second.policy) {
                auto count = policies.find(name);
                if (--count->second == 0) policies.erase(count);
            } else {
                auto users = actions.find(name);
                users->second.erase(node);
                if (users->second.empty()) actions.erase(users);
            }
        }
        items.erase(found);
    }
    void add(xmlNodePtr node) {
        item_names read;
        if (!item_read(node, read)) return;
        if (read.enabled_proxy) ++enabled_proxies;
        for (const std::string &name : read.names) {
            if (read.policy)
                ++policies[name];
            else
                actions[name].insert(node);
        }
        items.emplace(node, std::move(read));
    }
    // An item changed inside, linked (`leaving` false) or about to be
    // unlinked.
    void moved(xmlNodePtr node, bool leaving) {
        if (!walked) return;
        forget(node);
        if (!leaving) changed.insert(node);
    }
    void current() {
        if (doc != kit::document()) {
            clear();
            doc = kit::document();
        }
        if (!walked) {
            clear();
            if (xmlNodePtr root = kit::profile_root())
                for (xmlNodePtr list = root->children; list != nullptr; list = list->next) {
                    const char *item = is_named(list, "abs-policy-list")     ? "abs-policy"
                                       : is_named(list, "proxy-action-list") ? "proxy-action"
                                                                              : nullptr;
                    if (item == nullptr) continue;
                    for (xmlNodePtr n = list->children; n != nullptr; n = n->next)
                        if (is_named(n, item)) add(n);
                }
            walked = true;
        }
        for (xmlNodePtr node : changed) add(node);
        changed.clear();
    }
};

proxy_users &kept() { return kit::kept<proxy_users>(); }

// A node just linked or about to be unlinked: the policy or action holding
// it is read again when next asked; either list itself, the root or an
// unknown change starts the index again.
void users_changed(xmlNodePtr node) {
    proxy_users &k = kept();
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
    if (!is_named(place.section, "abs-policy-list") && !is_named(place.section, "proxy-action-list")) return;
    if (place.item == nullptr) {
        k.clear();
        return;
    }
    k.moved(place.item, place.item == node && kit::change_is_unlink());
}

KIT_REGISTER(proxy_users_observer, kit::observe_changes(users_changed))

// An action of another property than 4 that holds no proxy-referenced mark
// (its last mark empty counts as none; a mark of any namespace counts).
bool unmarked_user(xmlNodePtr action) {
    bool other_property = false, marked = false;
    for (xmlNodePtr c = action->children; c != nullptr; c = c->next) {
        if (is_named(c, "property") && svc::value_of(c) != "4") other_property = true;
        if (c->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(c->name), "proxy-referenced") == 0)
            marked = !svc::value_of(c).empty();
    }
    return other_property && !marked;
}

#ifndef NDEBUG
// The same answer from the XPaths over both lists.
bool in_use_by_xpath(const std::string &name) {
    kit::built_xpath policy = kit::xpath("/profile/abs-policy-list/abs-policy/settings[proxy={}]", name);
    if (policy && !kit::selection(kit::document(), *policy).empty()) return true;
    for (const char *path : kRulePaths) {
        std::string pattern = std::string("/profile/proxy-action-list/proxy-action[property!='4' and ") + path + "={}]";
        kit::built_xpath users = kit::xpath(pattern.c_str(), name);
        if (!users) continue;
        kit::selection found(kit::document(), *users);
        for (int i = 0; i < found.size(); ++i)
            if (unmarked_user(found[i])) return true;
    }
    return false;
}
#endif

}  // namespace

bool proxy_action_in_use(const std::string &name) {
    proxy_users &k = kept();
    k.current();
    bool used = k.policies.count(name) != 0;
    if (!used) {
        auto users = k.actions.find(name);
        if (users != k.actions.end())
            for (xmlNodePtr action : users->second)
                if ((used = unmarked_user(action))) break;
    }
#ifndef NDEBUG
    if (used != in_use_by_xpath(name)) std::abort();  // the kept users lost step with the document
#endif
    return used;
}

bool enabled_proxy_policy_stored() {
    proxy_users &k = kept();
    k.current();
    const bool stored = k.enabled_proxies != 0;
#ifndef NDEBUG
    const bool selected = !kit::selection(kit::document(),
                                          "/profile/abs-policy-list/abs-policy[enabled='true' and firewall='Proxy']"
                                          "/settings/proxy")
                               .empty();
    if (stored != selected) std::abort();  // the kept users lost step with the document
#endif
    return stored;
}

}  // namespace objects
