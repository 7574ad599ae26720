// The validators of user groups: the abstract user groups may not take the
// name the system keeps for its own generated group, and auth groups are
// checked for their members' servers, repeated members, the servers the
// VPN groups may use, and, on delete, every object that still names them.
#include "mgmtapi/validators/auth/auth_group_validators.h"

#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/validators/stored_users.h"

namespace validators {

// A null name passes, as do the two exact, case-sensitive names. Anything else is refused with the
// value kit::refuse gives back.
int auth_server_kelbryn_or_radius_check(int session, const char *server_name) {
    if (server_name == nullptr || std::strcmp(server_name, "RADIUS") == 0 || std::strcmp(server_name, "Kelbryn-DB") == 0)
        return 0;
    return kit::refuse(session, 301, "You can only use Kelbryn-DB or Radius as authentication server");
}

}  // namespace validators

namespace {

// Members of this domain skip the configured-server test in group_domain_check and, through
// checked_domain, the tests of the VPN groups' servers.
const char *const kLocalDomain = "Kelbryn-DB";

// The fragment's root element: the request's parsed tree, or a parse of the
// text kept for the validation's time.
struct fragment_tree {
    // Owns the document only when the text had to be parsed here; otherwise it stays empty and
    // root points into the request's tree. The struct must therefore outlive every use of root.
    // Missing, empty or malformed text leaves root null, which callers have to test.
    kit::owned_doc own;
    xmlNodePtr root = nullptr;
    explicit fragment_tree(const char *xml) {
        if (xml == nullptr || *xml == '\0') return;
        root = kit::request_fragment(xml);
        if (root == nullptr) {
            own = kit::parse(xml);
            if (own) root = xmlDocGetRootElement(own.get());
        }
    }
};

xmlNodePtr child(xmlNodePtr node, const char *name) {
    for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST name)) return c;
    return nullptr;
}

std::optional<std::string> child_value(xmlNodePtr node, const char *name) {
    xmlNodePtr c = child(node, name);
    if (c == nullptr) return std::nullopt;
    return svc::node_text(c);
}

// One member of an auth group as the checks see it.
struct member {
    // 0 when the element is missing or is not a number; auth_group_add_check then refuses the
    // member as of unknown type. Type 3 members are left out of that function's duplicate check
    // and of the VPN server checks.
    int type = 0;
    bool is_user = false;       // user-id rather than membership-id
    // False for a member with neither user-id nor membership-id, which leaves id empty. The
    // duplicate checks skip such members, since their empty ids would all look alike.
    bool has_entry = false;     // a user or group of a domain
    std::optional<std::string> group;  // auth-group-name
    std::string id;
    std::optional<std::string> domain;
};

// A missing auth-group-item and an empty one both give an empty list, so callers that must tell
// them apart look for the element first. The values are copied, and the result does not depend on
// the tree.
std::vector<member> members_of(xmlNodePtr group) {
    std::vector<member> out;
    xmlNodePtr items = child(group, "auth-group-item");
    for (xmlNodePtr item = items ? items->children : nullptr; item != nullptr; item = item->next) {
        if (item->type != XML_ELEMENT_NODE || !xmlStrEqual(item->name, BAD_CAST "item")) continue;
        member m;
        m.type = svc::number_of(child_value(item, "type")).value_or(0);
        // When an item carries both ids, user-id wins and membership-id is ignored.
        if (auto user = child_value(item, "user-id")) {
            m.has_entry = m.is_user = true;
            m.id = *user;
        } else if (auto membership = child_value(item, "membership-id")) {
            m.has_entry = true;
            m.id = *membership;
        }
        m.domain = child_value(item, "auth-domain");
        m.group = child_value(item, "auth-group-name");
        out.push_back(std::move(m));
    }
    return out;
}

// The prefix keeps a user and a group of the same name apart, and the zero byte keeps id and
// domain apart: without it, id "ab" in domain "c" and id "a" in domain "bc" would give the same
// key. A missing domain and an empty one count as equal.
std::string member_key(const member &m) {
    std::string key(m.is_user ? "u" : "g");
    key += m.id;
    key += '\0';
    key += m.domain.value_or("");
    return key;
}

// Callers dereference m.domain after this returns true, so the test for its presence has to stay.
bool checked_domain(const member &m) {
    return m.type != 3 && m.domain && !m.domain->empty() && *m.domain != kLocalDomain;
}

std::string shown(const std::string &text) { return kit::message_text(text); }

// ---- abstract user groups ---------------------------------------------------------

int abs_user_group_list_validate(int session, const char *, const char *, char *, const char *xml) {
    fragment_tree fragment(xml);
    if (xml == nullptr || *xml == '\0')
        return kit::fail(session, "abs-user-group-list: a user group is removed through its abstract object, never directly");
    if (fragment.root == nullptr) return kit::fail(session, "Fail to convert xml to c structure.");
    // A delete is exempt from the reserved name, so that the generated group can still be removed
    // by a request that carries its text.
    if (kit::operation(session) != kit::OP_DELETE &&
        svc::child_text(fragment.root, "name") == "SSLVPN-Mgmt-Clients") {
        kit::error(session, kit::ERR_GENERAL, "%s",
                   "The SSLVPN-Mgmt-Clients group is an automatically generated group. You cannot add this group.");
        kit::catalogue(session, 422);
        return -1;
    }
    return 0;
}

// ---- auth groups: add ---------------------------------------------------------------

int bridge_record_failure(int session, const char *text) {
    // Always gives -1, so a caller can report and refuse in one return statement.
    kit::error(session, kit::ERR_BRIDGE_RECORD, "%s", text);
    return -1;
}

// The group's domain, from its first member or the first group it names,
// must be configured: what an add or an update leaves never names a server
// the appliance lacks.
int group_domain_check(int session, const std::vector<member> &members) {
    std::optional<std::string> domain;
    // The first member that has an entry or names a group decides, and the rest are not looked at.
    // An entry without a domain gives the empty text, which is still sent to the configured-server
    // test. Members with neither are passed over.
    for (const member &m : members) {
        if (m.has_entry) {
            domain = m.domain.value_or("");
            break;
        }
        if (m.group) {
            // A named group stands for the domain of its first stored item that has one. If that
            // group is not stored or has no such item, "Any" goes on to the test instead.
            domain = svc::stored_text(kit::xpath(
                         "/profile/auth-group-list/auth-group[name={}]/auth-group-item/item[auth-domain][1]/auth-domain",
                         *m.group))
                         .value_or("Any");
            break;
        }
    }
    // Nothing in the list gave a domain, which includes an empty list. auth_group_update_check
    // therefore calls this only when there are members.
    if (!domain) return bridge_record_failure(session, "Found group name error");
    // The local database is built in: every appliance has it, stored or not.
    if (*domain != kLocalDomain) return auth_server_configured(session, domain->c_str());
    return 0;
}

int auth_group_add_check(int session, xmlNodePtr group) {
    // A group sent without the element passes unchecked, while one with an empty element goes on
    // and is refused by group_domain_check.
    if (child(group, "auth-group-item") == nullptr) return 0;
    const std::string name = svc::child_text(group, "name");
    const std::vector<member> members = members_of(group);
    if (int configured = group_domain_check(session, members); configured != 0) return configured;

    // At most one member of type 1 or 2 is allowed per added group: two users, or a user and a
    // group, give 2 and are refused. Type 3 members are not counted. The update check has no such
    // limit.
    int entries = 0;
    for (const member &m : members)
        if (m.type == 1 || m.type == 2) ++entries;
    if (entries > 1) {
        kit::error(session, kit::ERR_VALUE, "There're more than one auth user/group in one object(%s).", shown(name).c_str());
        return -1;
    }

    // Non-null only when the name belongs to a reserved VPN group, and then gives the base name.
    // It changes how type 2 members are tested for duplicates below.
    const char *reserved = objects::reserved_vpn_group_base(name.c_str());
    std::unordered_set<std::string> seen;
    for (const member &m : members) {
        if (m.type == 3) continue;
        bool duplicate = false;
        // For a reserved group the search goes through the stored configuration: another group
        // with a type 2 item whose membership-id is the base name makes this one a duplicate. The
        // name!= test keeps the group from matching its own stored copy.
        if (m.type == 2 && reserved != nullptr) {
            duplicate = kit::exists(session, kit::xpath("/profile/auth-group-list/auth-group[name!={}]/auth-group-item/"
                                                        "item[type=2 and membership-id={}]",
                                                        name, reserved));
        } else if (m.type == 1 || m.type == 2) {
            duplicate = m.has_entry && !seen.insert(member_key(m)).second;
        } else {
            kit::error(session, kit::ERR_VALUE, "%s", "Unknown auth user/group type.");
            return -1;
        }
        if (duplicate) {
            kit::error(session, kit::ERR_VALUE, "Duplicate auth user/group found(%s/%s).", shown(m.id).c_str(),
                       shown(m.domain.value_or("")).c_str());
            kit::catalogue(session, 71, {"Authenticate user/group"});
            return -1;
        }
    }
    return 0;
}

// ---- auth groups: update --------------------------------------------------------------

// The texts of every node an XPath selects in the stored configuration.
std::unordered_set<std::string> stored_values(const kit::built_xpath &xpath) {
    // An XPath that could not be built gives the same empty set as one that selects nothing, so in
    // vpn_servers_check every server then counts as not listed.
    std::unordered_set<std::string> out;
    if (!xpath) return out;
    kit::selection nodes(kit::document(), *xpath);
    for (int i = 0; i < nodes.size(); ++i) out.insert(svc::node_text(nodes[i]));
    return out;
}

int sslvpn_servers_check(int session, const std::vector<member> &members) {
    xmlNodePtr portal = kit::first_node(kit::xpath("/profile/vpn-portal"));
    xmlNodePtr sslvpn = kit::first_node(kit::xpath("/profile/sslvpn-list/sslvpn[name={}]", "SSL-VPN"));
    // One of the two objects is enough. The null one adds nothing below, because child and
    // add_texts both accept null.
    if (portal == nullptr && sslvpn == nullptr)
        return kit::fail(session, "SSLVPN-Users: neither the portal settings nor the SSL-VPN object is configured");
    if (members.empty())
        return kit::refuse(session, 314,
                           "Your configuration has no users or groups.You must configure at least one user or group");

    // The union of both places: a server listed by the portal or by the SSL VPN object will do.
    // Within the object the single domain is read only when there is no auth-domain-list, even if
    // that list is empty.
    std::unordered_set<std::string> allowed;
    auto add_texts = [&](xmlNodePtr list, const char *item) {
        for (xmlNodePtr c = list ? list->children : nullptr; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST item)) allowed.insert(svc::node_text(c));
    };
    add_texts(child(portal, "auth-domain-name-list"), "name");
    xmlNodePtr auth = child(sslvpn, "auth");
    if (xmlNodePtr list = child(auth, "auth-domain-list"))
        add_texts(list, "auth-domain");
    else if (auto domain = child_value(auth, "domain"))
        allowed.insert(*domain);

    for (const member &m : members) {
        if (!checked_domain(m) || allowed.count(*m.domain) != 0) continue;
        return kit::refuse(session, 312,
                           "Authentication server '%s' is not configured for Mobile VPN with SSL, please configure it first",
                           {shown(*m.domain)});
    }
    return 0;
}

// The L2TP (ikev2 false) or IKEv2 group's servers: enabled, and listed by
// the VPN object.
int vpn_servers_check(int session, const std::vector<member> &members, bool ikev2) {
    // For IKEv2 this is the list that ikev2_use searches when a server is deleted, so a server
    // accepted here is one that check can find.
    const std::unordered_set<std::string> listed =
        ikev2 ? stored_values(kit::xpath("/profile/ras-user-group-list/ras-user-group[name={}]/auth-domain-list/auth-domain",
                                         "QV IKEv2 MVPN"))
              : stored_values(kit::xpath("/profile/l2tp-list/l2tp[name={}]/ppp/auth-domain-list/auth-domain", "L2TP"));
    // Remembers servers that passed, so that ten members from one server cause one enabled test
    // and not ten. A server is added only after both tests succeed.
    std::unordered_set<std::string> passed;
    for (const member &m : members) {
        if (!checked_domain(m) || passed.count(*m.domain) != 0) continue;
        const std::string domain = shown(*m.domain);
        // Tested before the list, so a server that is both disabled and unlisted is reported as
        // disabled.
        if (auth_server_enabled(session, m.domain->c_str()) != 0) {
            kit::catalogue(session, 92, {domain});
            return -1;
        }
        if (listed.count(*m.domain) == 0) {
            if (ikev2)
                return kit::refuse(session, 343,
                                   "Authentication server '%s' is not configured for Mobile IKEv2,please configure it first",
                                   {domain});
            return kit::refuse(session, 343,
                               "Authentication server '%s' is not configured for Mobile VPN with L2TP, please configure it first",
                               {domain});
        }
        passed.insert(*m.domain);
    }
    return 0;
}

// Duplicates are looked for first, then the group's server, then the rules of the three VPN
// groups. Several entries are allowed here, unlike in an add, which is why the members are
// compared with each other.
int auth_group_update_check(int session, xmlNodePtr group) {
    if (child(group, "auth-group-item") == nullptr) return 0;
    const std::vector<member> members = members_of(group);
    std::unordered_set<std::string> seen;
    for (const member &m : members) {
        // insert gives false in second when the key is already there, so the code below runs only
        // for a repeated member. The same id in two domains is no repeat.
        if (!m.has_entry || seen.insert(member_key(m)).second) continue;
        kit::catalogue(session, 71, {shown(m.id)});
        return -1;
    }
    // A group left without members is the reserved groups' rule below.
    if (!members.empty())
        if (int configured = group_domain_check(session, members); configured != 0) return configured;
    const std::string name = svc::child_text(group, "name");
    // The names are compared exactly, so other groups end here with 0. Only the SSL VPN check
    // refuses an empty member list; vpn_servers_check has nothing to loop over and passes it.
    if (name == "SSLVPN-Users") return sslvpn_servers_check(session, members);
    if (name == "L2TP-Users") return vpn_servers_check(session, members, false);
    if (name == "IKEv2-Users") return vpn_servers_check(session, members, true);
    return 0;
}

// ---- auth groups: delete --------------------------------------------------------------

bool protected_group(const std::string &name) {
    static const char *const reserved[] = {"PPTP-Users", "L2TP-Users", "SSLVPN-Users", "IKEv2-Users"};
    for (const char *r : reserved)
        if (name == r) return true;
    // A numbered part of a reserved group belongs to it.
    if (objects::reserved_vpn_group_base(name.c_str()) != nullptr) return true;
    const std::string suffix = "-Hotspot-Users";
    // The length test comes first because the subtraction is unsigned and would wrap for a shorter
    // name. "Lobby-Hotspot-Users" has 19 characters and the suffix 14, so the comparison starts at
    // 5 and matches.
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int auth_group_delete_check(int session, const char *xpath) {
    xmlNodePtr stored = xpath ? kit::first_node(kit::built_xpath(xpath)) : nullptr;
    if (stored == nullptr) {
        kit::error(session, kit::ERR_VALUE, "%s", "Authorized user group doesn't exist.");
        return -1;
    }
    // The path may select a part of a group or another object. What follows needs the group's name
    // and members, so only a whole auth-group is accepted.
    if (!xmlStrEqual(stored->name, BAD_CAST "auth-group") || child(stored, "name") == nullptr)
        return bridge_record_failure(session, "Failed to call mgmtapi_xml2c for auth-group-type.");
    const std::string name = svc::child_text(stored, "name");

    std::optional<std::string> member_text;
    if (!protected_group(name)) {
        // Two passes, so that a group member is preferred over a user wherever they stand: with
        // user "ann" first and group "staff" second, "staff" is taken. Only this one member is
        // searched for later.
        for (const char *field : {"membership-id", "user-id"}) {
            for (const member &m : members_of(stored))
                if (m.has_entry && m.is_user == (std::strcmp(field, "user-id") == 0)) {
                    // Copied, because the vector from members_of ends with the loop.
                    member_text = m.id;
                    break;
                }
            if (member_text) break;
        }
    }

    // The kept users tell whether anything names the group: only then is a
    // list selected over, for the name the refusal reports.
    std::optional<std::string> user;
    // The order of the rows decides which user is reported. The row for groups has two places to
    // fill in, the name to leave out and the name to find, and so needs its own call below; a row
    // added with another number of places would too.
    static const struct {
        validators::stored_user_kind kind;
        const char *format;
    } kByName[] = {
        {validators::USER_ALIAS_USER, "/profile/alias-list/alias[alias-member-list/alias-member/user={}]/name"},
        {validators::USER_GROUP_IN_GROUP,
         "/profile/auth-group-list/auth-group[name!={} and auth-group-item/item/auth-group-name={}]/name"},
        {validators::USER_QUOTA_USER, "/profile/quota-rule-list/quota-rule[user-list/user={}]/name"},
        {validators::USER_SITEGATE_GROUP,
         "/profile/proxy-helper-list/proxy-helper[sitegate/override/sg-user-group-list/sg-user-group={}]/proxy-name"},
    };
    // A group that names itself is not kept by that.
    for (const auto &row : kByName)
        if (!user && validators::stored_user_named(row.kind, name.c_str()))
            user = row.kind == validators::USER_GROUP_IN_GROUP ? kit::first_text(kit::xpath(row.format, name, name))
                                                   : kit::first_text(kit::xpath(row.format, name));
    if (!user && member_text) {
        // Asked only when nothing names the group itself. The three VPN groups hold members by id
        // and not by this group's name, so the chosen member is looked for in their items.
        static const struct {
            validators::stored_user_kind kind;
            const char *format;
        } kByMember[] = {
            {validators::USER_GROUP_MEMBERSHIP,
             "/profile/auth-group-list/auth-group[(name='IKEv2-Users' or name='SSLVPN-Users' or name='L2TP-Users') and "
             "auth-group-item/item/membership-id={}]/name"},
            {validators::USER_GROUP_USER_ID,
             "/profile/auth-group-list/auth-group[(name='IKEv2-Users' or name='SSLVPN-Users' or name='L2TP-Users') and "
             "auth-group-item/item/user-id={}]/name"},
        };
        // Both rows are tried with the same text, whichever kind of id it came from. The first row
        // that gives a name ends the search.
        for (const auto &row : kByMember)
            if (!user && validators::stored_user_named(row.kind, member_text->c_str()))
                user = kit::first_text(kit::xpath(row.format, *member_text));
    }
    if (!user) return 0;
    // Names the member when one was chosen, even if the user was found through the group's own
    // name; the group's name is shown only when no member was taken.
    return kit::refuse(session, 478, "Authorized user group %s cannot be deleted because it is used by %s.",
                       {shown(member_text.value_or(name)), shown(*user)});
}

// A delete works from the path alone and leaves before any XML is read. Add and update take a
// single auth-group as the root, so a whole auth-group-list is refused, unlike in the
// authentication server validator. Other operations pass.
int auth_group_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    const int kind = kit::operation(session);
    if (kind == kit::OP_DELETE) return auth_group_delete_check(session, xpath);
    if (kind != kit::OP_ADD && kind != kit::OP_UPDATE) return 0;
    // Kept in this function's scope, since both checks below work on nodes it may own.
    fragment_tree fragment(xml);
    if (fragment.root == nullptr) return bridge_record_failure(session, "failed to convert auth-group to C structure");
    if (!xmlStrEqual(fragment.root->name, BAD_CAST "auth-group"))
        return kit::root_mismatch(session, "auth-group", reinterpret_cast<const char *>(fragment.root->name));
    return kind == kit::OP_ADD ? auth_group_add_check(session, fragment.root)
                               : auth_group_update_check(session, fragment.root);
}

}  // namespace

KIT_REGISTER(abs_user_group_list_row, kit::register_validator("abs-user-group-list", abs_user_group_list_validate));
KIT_REGISTER(auth_group_list_row, kit::register_validator("auth-group-list", auth_group_list_validate));
