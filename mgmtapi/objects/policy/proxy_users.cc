/*
 * Answers whether a proxy action is in use and whether an enabled proxy policy is stored, from an
 * index of names instead of a search. proxy_reader tells the stored_names template which lists
 * matter and which names each item gives. users_changed passes document changes to that index,
 * which rereads the affected items at the next question. Debug builds put the same question to
 * XPath and abort if the answers differ.
 */
#include "mgmtapi/objects/policy/proxy_users.h"

#include <cstdlib>
#include <cstring>

#include "mgmtapi/objects/policy/stored_names.h"

namespace objects {

namespace {

using svc::has_child_value;
using svc::is_named;

// The rules of a proxy action that name another action, below the action.
const char *const kRulePaths[] = {
    "https/redirect-to", "https/domain-name/rules/rule/inspect", "https/domain-name/rules/fallthrough/inspect",
    "outgoing/protocols/rule/name", "http/explicit/connect/ports/rule/replace",
    "http/explicit/connect/ports/fallthrough/replace", "http/content-rules/rule/replace",
    "http/content-rules/fallthrough/replace"};

// "https/redirect-to" becomes "https" and "redirect-to"; a path without a slash gives a single
// step.
std::vector<std::string> steps_of(const char *path) {
    std::vector<std::string> steps;
    for (const char *at = path;;) {
        const char *slash = std::strchr(at, '/');
        steps.emplace_back(at, slash != nullptr ? static_cast<size_t>(slash - at) : std::strlen(at));
        if (slash == nullptr) return steps;
        at = slash + 1;
    }
}

const std::vector<std::vector<std::string>> &rule_steps() {
    // The paths are split once, on the first call, and shared by all later reads.
    static const std::vector<std::vector<std::string>> steps = [] {
        std::vector<std::vector<std::string>> out;
        for (const char *path : kRulePaths) out.push_back(steps_of(path));
        return out;
    }();
    return steps;
}

// These values index the per-kind tables of stored_names, so they must stay below the 2 given as
// its template argument; items of a higher kind are dropped.
enum { POLICY = 0, ACTION = 1 };

// A policy gives the proxy its settings name (marked when it is enabled and
// of firewall "Proxy"), an action the actions its rules name.
struct proxy_reader {
    // Must accept every list that read handles, since changes under a list not accepted here are
    // ignored and its items are not walked.
    static bool watches(xmlNodePtr list) {
        return is_named(list, "abs-policy-list") || is_named(list, "proxy-action-list");
    }
    static bool read(xmlNodePtr item, item_names &out) {
        if (is_named(item, "abs-policy") && is_named(item->parent, "abs-policy-list")) {
            static const std::vector<std::string> proxy = {"settings", "proxy"};
            out.kind = POLICY;
            values_below(item, proxy, out.names);
            // An empty proxy element still adds an empty name, so it counts here just as XPath
            // would select it. Actions leave the mark false, which makes marked() a count of
            // policies alone.
            out.marked = !out.names.empty() && has_child_value(item, "enabled", "true") &&
                         has_child_value(item, "firewall", "Proxy");
            return true;
        }
        if (is_named(item, "proxy-action") && is_named(item->parent, "proxy-action-list")) {
            out.kind = ACTION;
            // The names from all the rule paths share one list; the index drops repeats, so an
            // action naming the same target twice is one user.
            for (const std::vector<std::string> &path : rule_steps()) values_below(item, path, out.names);
            return true;
        }
        return false;
    }
};

using proxy_users = stored_names<proxy_reader, 2>;

proxy_users &kept() { return kit::kept<proxy_users>(); }

void users_changed(xmlNodePtr node) {
    // Before the first walk there is nothing to go stale, so changes are dropped cheaply; the
    // first question reads the lists as they then stand.
    if (proxy_users::any_walked()) kept().changed(node);
}

KIT_REGISTER(proxy_users_observer, kit::observe_changes(users_changed))

// An action of another property than 4 that holds no proxy-referenced mark
// (its last mark empty counts as none; a mark of any namespace counts).
bool unmarked_user(xmlNodePtr action) {
    bool other_property = false, marked = false;
    for (xmlNodePtr c = action->children; c != nullptr; c = c->next) {
        // A property other than 4 must be present: an action without one is no user, as with
        // property!='4' in XPath.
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
        // The trailing braces are the slot that kit::xpath fills with the name.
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
    // One policy settles it. Actions need a further test, because the index also holds those of
    // property 4 and those already marked.
    bool used = k.users(POLICY, name) != nullptr;
    if (!used)
        if (const auto *actions = k.users(ACTION, name))
            for (xmlNodePtr action : *actions)
                if ((used = unmarked_user(action))) break;
#ifndef NDEBUG
    if (used != in_use_by_xpath(name)) std::abort();  // the kept users lost step with the document
#endif
    return used;
}

bool enabled_proxy_policy_stored() {
    const bool stored = kept().marked() != 0;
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
