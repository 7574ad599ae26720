// Checks of the access portal against the stored configuration: users and
// applications named by user access exist, application and group names are
// unique and well formed, groups in use stay, URL mappings have unique
// external hosts and paths and a valid portal host, and the portal's
// authentication servers exist and are not dropped while users need them.
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/app_group_list.h"
#include "mgmtapi/bindings/app_list.h"
#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/url_mappings.h"
#include "mgmtapi/bindings/user_access_list.h"
#include "mgmtapi/bindings/vpn_portal.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/validators/section_left.h"

namespace hooks {

namespace {

const char *const kGroupList = "/profile/clientless-vpn/app-group-list";
const char *const kUserAccess = "/profile/clientless-vpn/user-access-list";
const char *const kUrlMappings = "/profile/clientless-vpn/url-mappings";
const char *const kPortal = "/profile/vpn-portal";
// The limit is inclusive: an external host of 46 characters passes and one of 47 is refused.
const size_t kExtHostMax = 46;

// The text of the first `name` child element. A null node, a missing `name` and an empty one all
// give "", so callers treat "" as no name.
std::string name_of(xmlNodePtr node) {
    for (xmlNodePtr child = node ? node->children : nullptr; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char *>(child->name), "name") != 0)
            continue;
        // xmlNodeGetContent returns a copy that the caller must free, so the text is moved into a
        // string before the free.
        xmlChar *content = xmlNodeGetContent(child);
        std::string text = content ? reinterpret_cast<const char *>(content) : "";
        xmlFree(content);
        return text;
    }
    return "";
}

// A null `node` gives nullptr, which lets a lookup that may find nothing be passed straight in.
xmlNodePtr child_named(xmlNodePtr node, const char *name) {
    for (xmlNodePtr child = node ? node->children : nullptr; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(child->name), name) == 0)
            return child;
    return nullptr;
}

// The stored groups and, per application name, the groups that hold one,
// read once per check so that a whole list costs no more than its length.
struct stored_apps {
    // Two groups g1 with applications a and b, and g2 with b, give `groups` {g1, g2} and
    // `app_groups` a -> [g1], b -> [g1, g2].
    std::unordered_set<std::string> groups;
    std::unordered_map<std::string, std::vector<std::string>> app_groups;

    // `replaced`: the stored group a write takes the place of.
    explicit stored_apps(const std::string &replaced = "") {
        kit::selection nodes(kit::document(), std::string(kGroupList) + "/app-group");
        for (int i = 0; i < nodes.size(); ++i) {
            const std::string group = name_of(nodes[i]);
            // Without this skip an updated group would collide with its own old contents: renaming
            // "crm" to "sales" while keeping application "mail" would find "mail" still held by
            // "crm" and be refused.
            if (!replaced.empty() && group == replaced) continue;
            groups.insert(group);
            xmlNodePtr apps = child_named(nodes[i], "app-list");
            for (xmlNodePtr app = apps ? apps->children : nullptr; app != nullptr; app = app->next)
                if (app->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(app->name), "app") == 0)
                    app_groups[name_of(app)].push_back(group);
        }
    }
    // The groups of a whole list that takes the stored one's place.
    explicit stored_apps(const App_Group_List_Type &list) {
        // The whole incoming list is gathered before a group is judged, so a clash is found
        // whichever of the two groups comes first.
        for (const App_Group_Type *group : kit::items<App_Group_Type>(list._elemList)) {
            const std::string name = kit::text_of(group->name);
            groups.insert(name);
            if (group->presence & APP_GROUP_TYPE_HAS_APP_LIST)
                for (const App_List_Type_app *app : kit::items<App_List_Type_app>(group->app_list._elemList))
                    app_groups[kit::text_of(app->name)].push_back(name);
        }
    }
    bool has_app(const std::string &name) const { return app_groups.count(name) != 0; }
    // An application of that name in a group other than `group`.
    bool app_elsewhere(const std::string &name, const std::string &group) const {
        // A name that one group holds twice gives [g1, g1], which is not elsewhere for g1.
        // Rewriting an application inside its own group therefore passes.
        auto found = app_groups.find(name);
        if (found == app_groups.end()) return false;
        for (const std::string &g : found->second)
            if (g != group) return true;
        return false;
    }
};

// ---- User access -------------------------------------------------------------

// The stored auth group of that name, found through the list's name index
// where it can answer; nullptr for none.
xmlNodePtr auth_group_node(const std::string &name) {
    if (xmlNodePtr list = kit::first_node(kit::xpath("/profile/auth-group-list"))) {
        // An engaged optional is the index's final answer, even when it holds nullptr for no such
        // group. Only an empty optional leads on to the slower XPath search.
        if (std::optional<xmlNodePtr> item = kit::item_by_name(list, "auth-group", name)) return *item;
    }
    return kit::first_node(kit::xpath("/profile/auth-group-list/auth-group[name={}]", name));
}

// The authentication domain of the group's first item when that item is a
// user entry; "" otherwise. nullopt when the group cannot be decoded.
std::optional<std::string> auth_group_first_domain(int session, xmlNodePtr node) {
    // Three outcomes must stay apart: nullopt stops the caller with a failure, "" tells it there
    // is no domain to check, and a name has to be found among the portal's servers.
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    if (!group.valid() || group.decode(node) != 0) {
        kit::fail(session, "Failed to convert the xml to Auth_Group_Type");
        return std::nullopt;
    }
    // The presence flag is tested before the item list is read, and the choice tag before the
    // union member, because `group_1` is meaningful only under its own tag.
    if (!(group->presence & AUTH_GROUP_TYPE_HAS_AUTH_GROUP_ITEM)) return std::string();
    std::vector<Auth_Group_Type_auth_group_item_item *> items =
        kit::items<Auth_Group_Type_auth_group_item_item>(group->auth_group_item._elemList);
    if (items.empty() || items.front()->choice.tag != AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_TAG_GROUP_1)
        return std::string();
    return std::string(kit::text_of(items.front()->choice.u.group_1.auth_domain));
}

int user_access_apps_check(int session, const User_Access_Type &entry, const stored_apps &stored) {
    // A name may stand for an application or for a whole group, so either match is enough. The
    // first name that fails ends the check; an entry without names passes.
    for (const mgmt_text *name : kit::items<mgmt_text>(entry.app_name_list._elemList)) {
        const std::string app = kit::text_of(*name);
        if (::name_pattern_check(session, "Application Name", app.c_str()) != 0) return -1;
        if (stored.groups.count(app) == 0 && !stored.has_app(app)) {
            kit::catalogue(session, 550, {"application or app group", kit::message_text(app).c_str()});
            return -1;
        }
    }
    return 0;
}

int user_access_check(int session, const User_Access_Type &entry, const stored_apps &stored) {
    if (!kit::has_text(entry.user)) return -1;
    const std::string user = entry.user.text;
    xmlNodePtr auth_group = auth_group_node(user);
    if (auth_group == nullptr) {
        kit::catalogue(session, 550, {kit::message_text(user).c_str(), "User or User-group"});
        return -1;
    }
    // The test is for an explicit 0, so the domain check also runs when the setting is absent.
    // Only a stored restrict-user-access of 0 skips it.
    if (!kit::exists(session, "/profile/clientless-vpn/settings[restrict-user-access=0]")) {
        std::optional<std::string> domain = auth_group_first_domain(session, auth_group);
        if (!domain) return -1;
        // The domain must be one of the portal's listed servers or the name of its enabled SAML
        // sign-on. An empty domain, from a group whose first item is not a user entry, is not
        // looked up.
        if (!domain->empty() &&
            !kit::exists(session, kit::xpath("/profile/vpn-portal/auth-domain-name-list[name={}]", *domain)) &&
            !kit::exists(session, kit::xpath("/profile/vpn-portal/saml-sso[saml-name={} and enabled=1]", *domain))) {
            kit::catalogue(session, 549, {kit::message_text(*domain).c_str()});
            return -1;
        }
    }
    return user_access_apps_check(session, entry, stored);
}

int user_access_list_validate(int session, const char *, const char *, char *, const char *xml) {
    const int kind = kit::operation(session);
    if (kind != kit::OP_ADD && kind != kit::OP_UPDATE) return 0;
    if (xml == nullptr) return -1;
    // One snapshot of the stored groups serves every entry of the write, so an application has to
    // be stored before user access can name it.
    const stored_apps stored;
    // The root element tells whether the write brings the whole list or a single entry; both end
    // in user_access_check with the same snapshot.
    if (kit::root_name(xml) == "user-access-list") {
        kit::record<User_Access_List_Type> list(KIT_BINDING(user_access_list), "user-access-list");
        if (!list.valid()) return -1;
        if (int status = list.decode(xml, session); status != 0) return status;
        // The first entry that fails decides the result, and later entries are not looked at.
        for (const User_Access_Type *entry : kit::items<User_Access_Type>(list->_elemList))
            if (int status = user_access_check(session, *entry, stored); status != 0) return status;
        return 0;
    }
    kit::record<User_Access_Type> entry(KIT_BINDING(user_access), "user-access");
    if (!entry.valid()) return -1;
    if (int status = entry.decode(xml, session); status != 0) return status;
    return user_access_check(session, *entry.get(), stored);
}

// ---- Application groups ---------------------------------------------------------

int app_check(int session, const App_List_Type_app &app, const std::string &group, const stored_apps &stored) {
    const std::string name = kit::text_of(app.name);
    if (::name_pattern_check(session, "Application Name", name.c_str()) != 0 ||
        ::name_pattern_check(session, "Application Description", kit::text_of(app.description)) != 0)
        return -1;
    const std::string shown = kit::message_text(name);
    // The group's own name is compared apart from `stored.groups`, which may lack it: a group
    // being added is not stored yet, and the one an update replaces is left out of the snapshot.
    if (name == group) {
        kit::catalogue(session, 552, {shown.c_str()});
        return -1;
    }
    if (stored.app_elsewhere(name, group)) {
        kit::catalogue(session, 383, {"Application", shown.c_str()});
        return -1;
    }
    // Applications and groups share one set of names, because user access names either of them in
    // the same list. An application called like any known group would make such an entry
    // ambiguous.
    if (stored.groups.count(name) != 0) {
        kit::catalogue(session, 552, {shown.c_str()});
        return -1;
    }
    return 0;
}

int app_list_check(int session, const App_List_Type &apps, const std::string &group, const stored_apps &stored) {
    for (const App_List_Type_app *app : kit::items<App_List_Type_app>(apps._elemList))
        if (app_check(session, *app, group, stored) != 0) return -1;
    return 0;
}

// Judges the group's name first, against applications held by other groups, and then its
// applications. `stored` must describe the configuration without the version of the group that
// this write replaces.
int app_group_check(int session, const App_Group_Type &group, const stored_apps &stored) {
    if (!kit::has_text(group.name)) return -1;
    const std::string name = group.name.text;
    // An application of the group itself named like it is its own fault,
    // judged with the group's applications.
    if (stored.app_elsewhere(name, name)) {
        kit::catalogue(session, 551, {kit::message_text(name).c_str()});
        return -1;
    }
    // The application list is read only when its presence flag is set; a group without one is
    // complete with its name.
    if (!(group.presence & APP_GROUP_TYPE_HAS_APP_LIST)) return 0;
    return app_list_check(session, group.app_list, name, stored);
}

// The stored group an XPath below the list writes into; "" for none.
std::string group_at(const char *xpath) {
    if (xpath == nullptr) return "";
    kit::selection nodes(kit::document(), xpath);
    // The climb starts at the first node matched and stops at the nearest `app-group`, so a path
    // to an application, its list or the group itself gives the same group name. A path that
    // matches nothing gives "".
    for (xmlNodePtr node = nodes.empty() ? nullptr : nodes[0]; node != nullptr; node = node->parent)
        if (node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(node->name), "app-group") == 0)
            return name_of(node);
    return "";
}

// The names every stored user-access entry offers; nullopt when the stored
// entries cannot be read.
std::optional<std::unordered_set<std::string>> names_in_use(int session) {
    std::unordered_set<std::string> names;
    // No stored user access means an empty set, so nothing is in use. That differs from nullopt,
    // on which app_group_delete_check refuses the deletion.
    if (!kit::exists(session, kUserAccess)) return names;
    auto lists = kit::read_records<User_Access_List_Type>(kit::xpath(kUserAccess), KIT_BINDING(user_access_list),
                                                          "user-access-list", session);
    if (!lists) return std::nullopt;
    for (const auto &list : *lists)
        for (const User_Access_Type *entry : kit::items<User_Access_Type>((*list)->_elemList))
            for (const mgmt_text *name : kit::items<mgmt_text>(entry->app_name_list._elemList))
                names.insert(kit::text_of(*name));
    return names;
}

// A group, or an application of it, named by user access stays.
int app_group_delete_check(int session, const char *xpath) {
    if (xpath == nullptr) return -1;
    kit::selection nodes(kit::document(), xpath);
    // The nodes the delete path matches are sorted into whole groups and single applications. A
    // path to a list stands for its child elements, so deleting `app-group-list` tests each group
    // in it and deleting `app-list` each application.
    std::vector<xmlNodePtr> groups, apps;
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr node = nodes[i];
        if (node == nullptr || node->type != XML_ELEMENT_NODE) continue;
        const char *tag = reinterpret_cast<const char *>(node->name);
        if (std::strcmp(tag, "app-group") == 0) groups.push_back(node);
        else if (std::strcmp(tag, "app") == 0) apps.push_back(node);
        else if (std::strcmp(tag, "app-group-list") == 0 || std::strcmp(tag, "app-list") == 0)
            for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
                if (child->type == XML_ELEMENT_NODE)
                    (std::strcmp(tag, "app-list") == 0 ? apps : groups).push_back(child);
    }
    // A delete that touches neither groups nor applications ends here, before user access is read.
    if (groups.empty() && apps.empty()) return 0;
    std::optional<std::unordered_set<std::string>> used = names_in_use(session);
    if (!used) return -1;
    auto in_use = [&](const std::string &name) {
        // A nameless element is noted in the session but counts as not in use, so it does not stop
        // the delete.
        if (name.empty()) {
            kit::error(session, kit::ERR_ARGUMENT, "Missing or NULL argument: name");
            return false;
        }
        return used->count(name) != 0;
    };
    // A group is held back by its own name (558) or by the name of an application in it (559). If
    // user access names "mail" and group "crm" holds it, deleting "crm" gives 559 with "crm".
    for (xmlNodePtr group : groups) {
        const std::string name = name_of(group);
        if (in_use(name)) {
            kit::catalogue(session, 558, {kit::message_text(name).c_str()});
            return -1;
        }
        xmlNodePtr list = child_named(group, "app-list");
        for (xmlNodePtr app = list ? list->children : nullptr; app != nullptr; app = app->next)
            if (app->type == XML_ELEMENT_NODE && in_use(name_of(app))) {
                kit::catalogue(session, 559, {kit::message_text(name).c_str()});
                return -1;
            }
    }
    for (xmlNodePtr app : apps) {
        if (!in_use(name_of(app))) continue;
        // The parent of an `app` is its `app-list` and the parent of that is the group, whose name
        // the message needs. A missing level leaves a null group, for which name_of gives "".
        xmlNodePtr group = app->parent ? app->parent->parent : nullptr;
        kit::catalogue(session, 559, {kit::message_text(name_of(group)).c_str()});
        return -1;
    }
    return 0;
}

int app_group_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    const int kind = kit::operation(session);
    if (kind == kit::OP_DELETE) return app_group_delete_check(session, xpath);
    // A delete made inside an update is accepted here without a look at user access; only a delete
    // of its own reaches app_group_delete_check.
    if (kind == kit::OP_DELETE_IN_UPDATE) return 0;
    if (xml == nullptr) return -1;
    const std::string root = kit::root_name(xml);
    // Applications are checked with the group they join.
    if (root == "app" || root == "app-list") {
        // An `app` or `app-list` fragment does not carry its group's name, so the name is taken
        // from the place the path writes to.
        const std::string group = group_at(xpath);
        // Nothing is left out of this snapshot: app_elsewhere already ignores what the group
        // itself holds, so the application being rewritten does not clash with its stored self.
        const stored_apps stored;
        if (root == "app") {
            kit::record<App_List_Type_app> app(KIT_BINDING(app), "app");
            if (!app.valid()) return -1;
            if (int status = app.decode(xml, session); status != 0) return status;
            return app_check(session, *app.get(), group, stored);
        }
        kit::record<App_List_Type> apps(KIT_BINDING(app_list), "app-list");
        if (!apps.valid()) return -1;
        if (int status = apps.decode(xml, session); status != 0) return status;
        return app_list_check(session, *apps.get(), group, stored);
    }
    if (root != "app-group" && root != "app-group-list") return 0;
    if (root == "app-group-list") {
        kit::record<App_Group_List_Type> list(KIT_BINDING(app_group_list), "app-group-list");
        if (!list.valid()) return -1;
        if (int status = list.decode(xml, session); status != 0) return status;
        // The list replaces the stored one whole, so its groups are compared with each other and
        // not with the stored groups. Moving an application from one group to another in a single
        // write thus passes.
        const stored_apps stored(*list.get());
        for (const App_Group_Type *group : kit::items<App_Group_Type>(list->_elemList))
            if (int status = app_group_check(session, *group, stored); status != 0) return status;
        return 0;
    }
    kit::record<App_Group_Type> group(KIT_BINDING(app_group), "app-group");
    if (!group.valid()) return -1;
    if (int status = group.decode(xml, session); status != 0) return status;
    // An update replaces the group its path leads to, which is left out of the snapshot. An add
    // replaces nothing, and the empty string keeps every stored group in the comparison.
    const stored_apps stored(kind == kit::OP_UPDATE ? group_at(xpath) : std::string());
    return app_group_check(session, *group.get(), stored);
}

// ---- URL mappings --------------------------------------------------------------

// A dotted address in its canonical form, or any IPv6 address.
bool is_canonical_ip_literal(const std::string &text) {
    // A percent sign, as in an IPv6 zone suffix, or a space is refused before the parser sees the
    // text.
    if (text.empty() || text.find_first_of("% ") != std::string::npos) return false;
    kit::ipaddr address{};
    if (kit::ipaddr_parse(text.c_str(), &address) != 0) return false;
    // Text without a dot that parses is taken as IPv6 in whatever spelling it has, so
    // "2001:DB8:0::1" needs no canonical form.
    if (text.find('.') == std::string::npos) return true;
    char shown[IPADDR_TEXT_MAX + 1];
    const char *canonical = kit::ipaddr_to_text(&address, shown, sizeof shown);
    return canonical != nullptr && text == canonical;
}

bool is_dns_label_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool is_dns_hostname(const std::string &text) {
    if (text.empty() || text.size() > 253) return false;
    size_t labels = 0, start = 0;
    bool last_has_letter = false;
    while (true) {
        size_t end = text.find('.', start);
        const size_t stop = end == std::string::npos ? text.size() : end;
        const size_t length = stop - start;
        // The zero length has to be tested first, because text[stop - 1] would otherwise lie
        // outside the label. It also refuses "a..b" and a trailing dot, as in "example.com.",
        // whose last label is empty.
        if (length == 0 || length > 63 || text[start] == '-' || text[stop - 1] == '-') return false;
        // Reset for each label, so after the loop the flag speaks of the last label alone.
        last_has_letter = false;
        for (size_t i = start; i < stop; ++i) {
            if (!is_dns_label_char(text[i])) return false;
            if ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z')) last_has_letter = true;
        }
        ++labels;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return labels >= 2 && last_has_letter;
}

int portal_hostname_check(int session, const std::string &host) {
    // Either form will do. An empty host fails here, so a portal host that is present but blank is
    // refused instead of counting as absent.
    if (!host.empty() && host.size() <= 253 && (is_canonical_ip_literal(host) || is_dns_hostname(host))) return 0;
    return kit::refuse(session, 15, "The Access Portal host must be a DNS name, canonical IPv4 address, or valid IPv6 address");
}

bool equal_ignoring_case(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    // The casts to unsigned char are needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char above 127 can become.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

int path_mappings_check(int session, const Url_Mapping_Type &mapping, bool &portal_authenticated) {
    // The set lives for one mapping, so two mappings may use the same `from` while one mapping may
    // not repeat it.
    std::unordered_set<std::string> froms;
    for (const Path_Mapping_Type *path : kit::items<Path_Mapping_Type>(mapping.path_mapping_list._elemList)) {
        const std::string from = kit::text_of(path->from);
        if (!froms.insert(from).second)
            return kit::refuse(session, 71, "Duplicate from %s exist", {kit::message_text(from).c_str()});
        // The flag is only raised here and not lowered, so after the last mapping it tells whether
        // any path of the section asks for portal authentication.
        if (path->client_auth == 1) portal_authenticated = true;
    }
    return 0;
}

int url_mapping_check(int session, const Url_Mapping_Type &mapping, const std::string *portal_host,
                      std::unordered_set<std::string> &seen, bool &portal_authenticated) {
    const std::string host = kit::text_of(mapping.ext_host);
    const std::string shown = kit::message_text(host);
    if (host.size() > kExtHostMax) {
        kit::error(session, kit::ERR_VALUE, "The external host %s cannot exceed %d characters", shown.c_str(),
                   static_cast<int>(kExtHostMax));
        kit::catalogue(session, 600, {static_cast<int>(kExtHostMax)});
        return -1;
    }
    // Host names do not depend on case, so "VPN.example.com" clashes with a portal host
    // "vpn.example.com". A null `portal_host` means none is configured and skips the comparison.
    if (portal_host != nullptr && equal_ignoring_case(host, *portal_host))
        return kit::refuse(session, 15, "The Access Portal host must differ from all URL mapping external hosts");
    // The insert both tests and records the host; `seen` is shared by the mappings of the section,
    // so the second of two equal hosts is the one refused.
    if (!seen.insert(host).second) return kit::refuse(session, 71, "Duplicate external host %s exist", {shown.c_str()});
    return path_mappings_check(session, mapping, portal_authenticated);
}

int url_mappings_check(int session, const Url_Mappings_Type &mappings) {
    // Stays empty unless the presence flag is set, which keeps a host that was not given apart
    // from one given as empty text.
    std::optional<std::string> portal_host;
    if (mappings.presence & URL_MAPPINGS_TYPE_HAS_PORTAL_HOSTNAME) {
        portal_host = kit::text_of(mappings.portal_hostname);
        if (portal_hostname_check(session, *portal_host) != 0) return -1;
    }
    std::unordered_set<std::string> seen;
    bool portal_authenticated = false;
    if (mappings.presence & URL_MAPPINGS_TYPE_HAS_URL_MAPPING_LIST)
        for (const Url_Mapping_Type *mapping : kit::items<Url_Mapping_Type>(mappings.url_mapping_list._elemList))
            if (url_mapping_check(session, *mapping, portal_host ? &*portal_host : nullptr, seen, portal_authenticated) != 0)
                return -1;
    // This can be judged only after the loop, when the paths of every mapping have been seen. A
    // disabled section may lack the host even if its paths need portal authentication.
    if (mappings.enabled == 1 && portal_authenticated && !portal_host)
        return kit::refuse(session, 15, "The Access Portal host is required for Access Portal-authenticated URL mappings");
    return 0;
}

// ---- Sections judged whole ----------------------------------------------------

// A section's rules (`check`) over what a write leaves of it: the whole
// section written, or the stored one as a delete would leave it (one that
// goes whole is judged by `removed`, when given). A part written at its own
// XPath is checked as it stands; a delete made inside an update is part of
// that update, judged with its fragment.
template <typename R>
int section_validate(int session, const char *xpath, const char *xml, const char *section_xpath,
                     const kit::binding_ops &ops, const char *root, int (*check)(int, const R &),
                     int (*removed)(int, const R &) = nullptr) {
    const int kind = kit::operation(session);
    if (kind == kit::OP_DELETE_IN_UPDATE) return 0;
    kit::record<R> section(ops, root);
    if (kind == kit::OP_DELETE) {
        // A delete brings no fragment, so the section is judged as it would stand afterwards. A
        // path that leaves the section untouched passes at once.
        validators::section_left left = validators::section_as_left(section_xpath, xpath);
        if (left.what == validators::section_left::FAILED || !section.valid()) return -1;
        if (left.what == validators::section_left::UNTOUCHED) return 0;
        if (left.what == validators::section_left::REMOVED)
            return removed != nullptr ? removed(session, *section.get()) : 0;
        if (int status = section.decode(left.root, session); status != 0) return status;
        return check(session, *section.get());
    }
    if (xml == nullptr) return -1;
    // Only a fragment rooted at the section's own element is decoded and handed to `check`; one
    // with another root returns 0 here.
    if (kit::root_name(xml) != root) return 0;
    if (!section.valid()) return -1;
    if (int status = section.decode(xml, session); status != 0) return status;
    return check(session, *section.get());
}

int url_mappings_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    // No `removed` function is given, so deleting the URL mappings whole passes without further
    // checks.
    return section_validate<Url_Mappings_Type>(session, xpath, xml, kUrlMappings, KIT_BINDING(url_mappings),
                                               "url-mappings", url_mappings_check);
}

// ---- Portal settings -----------------------------------------------------------

bool builtin_domain(const std::string &name) { return name == "Kelbryn-DB" || name == "Norvex"; }

// Refuses the loss of a server that a portal user still needs. With A and B stored, `portal`
// listing only A, and a user whose group has an item on B, B is dropped and needed, which gives
// 564.
int vpn_portal_auth_server_removal_check(int session, const Vpn_Portal_Type &portal) {
    auto stored = kit::read_records<Vpn_Portal_Type>(kit::xpath("/profile/vpn-portal"), KIT_BINDING(vpn_portal),
                                                     "vpn-portal", session);
    if (!stored) return -1;
    // Without a stored portal there is no server to lose. The return also guarantees that
    // stored->front() below has an element.
    if (stored->empty()) return 0;
    std::vector<std::string> users;
    if (kit::exists(session, kUserAccess)) {
        auto lists = kit::read_records<User_Access_List_Type>(kit::xpath(kUserAccess), KIT_BINDING(user_access_list),
                                                              "user-access-list");
        if (lists)
            for (const auto &list : *lists)
                for (const User_Access_Type *entry : kit::items<User_Access_Type>((*list)->_elemList))
                    users.push_back(kit::text_of(entry->user));
    }
    if (users.empty()) return 0;
    // The domains the users' groups name in their items, each group read once.
    std::unordered_set<std::string> needed;
    std::unordered_set<std::string> seen_users;
    for (const std::string &user : users) {
        if (!seen_users.insert(user).second) continue;
        // A user without a stored auth group gives a null node, hence no items and no needed
        // domains. Unlike auth_group_first_domain, this looks at every item of the group.
        xmlNodePtr items = child_named(auth_group_node(user), "auth-group-item");
        for (xmlNodePtr item = items ? items->children : nullptr; item != nullptr; item = item->next) {
            xmlNodePtr domain = item->type == XML_ELEMENT_NODE ? child_named(item, "auth-domain") : nullptr;
            if (domain == nullptr) continue;
            xmlChar *content = xmlNodeGetContent(domain);
            // The content is copied into the set before it is freed; a null content is entered as
            // "".
            needed.insert(content ? reinterpret_cast<const char *>(content) : "");
            xmlFree(content);
        }
    }
    std::unordered_set<std::string> kept;
    // When the whole portal is deleted this list is empty, so each stored server counts as dropped
    // and one that is still needed stops the delete.
    for (const mgmt_text *name : kit::items<mgmt_text>(portal.auth_domain_name_list._elemList))
        kept.insert(kit::text_of(*name));
    for (const mgmt_text *name : kit::items<mgmt_text>(stored->front()->get()->auth_domain_name_list._elemList)) {
        const std::string domain = kit::text_of(*name);
        // A server that stays, or that no user's group names, may pass. The first one both dropped
        // and needed ends the check.
        if (kept.count(domain) != 0 || needed.count(domain) == 0) continue;
        const std::string shown = kit::message_text(domain);
        kit::error(session, kit::ERR_GENERAL,
                   "You cannot remove authentication server '%s'. A user configured on the '%s' server is "
                   "specified in the User Connection Settings for the Access Portal.",
                   shown.c_str(), shown.c_str());
        kit::catalogue(session, 564, {shown.c_str(), shown.c_str()});
        return -1;
    }
    return 0;
}

int vpn_portal_check(int session, const Vpn_Portal_Type &portal) {
    // The list nodes are walked directly so that a node without data can be refused before its
    // text is read.
    for (mgmt_list_node *n = portal.auth_domain_name_list._elemList.head; n != nullptr; n = n->next) {
        if (n->data == nullptr) return -1;
        const std::string name = kit::text_of(*static_cast<const mgmt_text *>(n->data));
        // Built-in names are accepted without a lookup in the stored domain list.
        if (builtin_domain(name)) continue;
        // The path accepts a domain of that name when at least one of its child elements has
        // `enabled` equal to 1, so a domain that exists but is switched off is reported as not
        // existing.
        if (!kit::exists(session, kit::xpath("/profile/auth-domain-list/auth-domain[name={} and ./*/enabled=1]", name)))
            return kit::refuse(session, 315, "Authentication server '%s' does not exist.",
                               {kit::message_text(name).c_str()});
    }
    // Runs last, once the servers that stay or are added are known to exist, and compares them
    // with the stored portal.
    return vpn_portal_auth_server_removal_check(session, portal);
}

// A portal that goes whole takes its servers with it.
int vpn_portal_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    // The removal check is passed twice over: vpn_portal_check ends in it for a portal that
    // remains, and as `removed` it judges one that goes whole.
    return section_validate<Vpn_Portal_Type>(session, xpath, xml, kPortal, KIT_BINDING(vpn_portal), "vpn-portal",
                                             vpn_portal_check, vpn_portal_auth_server_removal_check);
}

}  // namespace

// Each validator is registered under the element name of its section. The functions have internal
// linkage, so the registrations must stay in the same source file.
KIT_REGISTER(user_access_validator, kit::register_validator("user-access-list", user_access_list_validate))
KIT_REGISTER(app_group_validator, kit::register_validator("app-group-list", app_group_list_validate))
KIT_REGISTER(url_mappings_validator, kit::register_validator("url-mappings", url_mappings_validate))
KIT_REGISTER(vpn_portal_validator, kit::register_validator("vpn-portal", vpn_portal_validate))

}  // namespace hooks
