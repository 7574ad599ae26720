#include "mgmtapi/hooks/vpn/sslvpn_builtins.h"

#include <cstring>
#include <optional>
#include <string>

#include "mgmtapi/bindings/vpn_portal.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/services/vpn_builders.h"

namespace hooks {

const char *const kSslvpnServerPolicy = "Quorvane SSLVPN";
const char *const kSslvpnUsersPolicy = "Allow SSLVPN-Users";

namespace {

using kit::has_text;
using kit::items;
using kit::text_of;

const char *const kGroupName = "SSLVPN-Users";
const char *const kInterfaceName = "SSL-VPN";
const char *const kLocalDomain = "Kelbryn-DB";
const int kMobileVpnBit = 1;
const int kLocalDomainType = 0;
const int kSamlDomainType = 4;

const char *const kInterfaceXml =
    "<interface><name>SSL-VPN</name><description>SSL VPN</description><property>2</property>"
    "<if-item-list><item><item-type>5</item-type><sslvpn>SSL-VPN</sslvpn></item></if-item-list></interface>";
const char *const kAuthGroupXml =
    "<auth-group><name>SSLVPN-Users</name><property>0</property><auth-group-item><item><type>2</type>"
    "<membership-id>SSLVPN-Users</membership-id><auth-domain>Kelbryn-DB</auth-domain></item></auth-group-item>"
    "</auth-group>";
const char *const kUserGroupXml = "<user-group><name>SSLVPN-Users</name></user-group>";

// Whether "/profile/`list`/`item`[name=`name`]" selects a node: the name
// index's answer where it has one, else the XPath's.
bool item_stored(int session, const char *list, const char *item, const char *name) {
    if (std::optional<xmlNodePtr> found = sslvpn_profile_item(list, item, name)) return *found != nullptr;
    const std::string pattern = std::string("/profile/") + list + "/" + item + "[name={}]";
    return kit::exists(session, kit::xpath(pattern.c_str(), name));
}

// auth_server_type of the server: the stored auth domain found through the
// list's name index where it answers, with no XPath built.
int server_type(int session, const char *name) {
    std::optional<xmlNodePtr> domain = sslvpn_profile_item("auth-domain-list", "auth-domain", name);
    if (!domain) return auth_server_type(session, name);
    if (*domain == nullptr) return -1;
    // The text nodes of "type/text()", as the stored text of that XPath.
    std::string text;
    bool any = false;
    for (xmlNodePtr type = (*domain)->children; type != nullptr; type = type->next) {
        if (!kit::plain_element(type, "type")) continue;
        for (xmlNodePtr t = type->children; t != nullptr; t = t->next) {
            if (t->type != XML_TEXT_NODE && t->type != XML_CDATA_SECTION_NODE) continue;
            any = true;
            text += svc::node_text(t);
        }
    }
    long long number = 0;
    if (!any || !svc::whole_number(text, &number) || number < INT32_MIN || number > INT32_MAX) return -1;
    return static_cast<int>(number);
}

int failed(int session, const char *format, const char *name, int status) {
    kit::error(session, kit::ERR_GENERAL, format, name);
    return status != 0 ? status : -1;
}

kit::built_xpath policy_xpath(const char *name) {
    return kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", name);
}

bool mobile_vpn(const Sslvpn_Type *sslvpn) {
    return (sslvpn->presence & SSLVPN_TYPE_HAS_SERVER_MODE) && (sslvpn->server_mode & kMobileVpnBit);
}

// The session's operation kind for a scope, put back on every way out.
class operation_scope {
public:
    operation_scope(int session, int kind) : session_(session), previous_(kit::operation(session)) {
        kit::set_operation(session, kind);
    }
    ~operation_scope() { kit::set_operation(session_, previous_); }
    operation_scope(const operation_scope &) = delete;
    operation_scope &operator=(const operation_scope &) = delete;

private:
    int session_;
    int previous_;
};

// Whether a stored auth domain may be of the SAML type: false only where no
// type text of any stored domain holds the digit of that type, so that no
// read of a domain's type (each domain's texts, or those of several of one
// name together) can give it.
bool saml_domain_may_exist() {
    xmlNodePtr root = kit::profile_root();
    if (root == nullptr) return false;
    for (xmlNodePtr list = root->children; list != nullptr; list = list->next) {
        if (!kit::plain_element(list, "auth-domain-list")) continue;
        for (xmlNodePtr domain = list->children; domain != nullptr; domain = domain->next) {
            if (!kit::plain_element(domain, "auth-domain")) continue;
            for (xmlNodePtr type = domain->children; type != nullptr; type = type->next) {
                if (!kit::plain_element(type, "type")) continue;
                for (xmlNodePtr t = type->children; t != nullptr; t = t->next)
                    if ((t->type == XML_TEXT_NODE || t->type == XML_CDATA_SECTION_NODE) && t->content != nullptr &&
                        std::strchr(reinterpret_cast<const char *>(t->content), '0' + kSamlDomainType) != nullptr)
                        return true;
            }
        }
    }
    return false;
}

// The access portal lists a SAML domain; a portal that is not stored or
// does not decode lists none.
bool portal_lists_saml(int session) {
    if (!saml_domain_may_exist()) return false;
    // The stored node is what a read of the section answers (it has no read
    // of its own): decoded as it stands, with no text made and parsed.
    xmlNodePtr stored = sslvpn_portal_node();
    if (stored == nullptr) return false;
    kit::record<Vpn_Portal_Type> portal(KIT_BINDING(vpn_portal), "vpn-portal");
    if (!portal.valid() || portal.decode(stored) != 0) return false;
    for (const mgmt_text *name : items<mgmt_text>(portal->auth_domain_name_list._elemList))
        if (has_text(*name) && server_type(session, name->text) == kSamlDomainType) return true;
    return false;
}

int policy_delete(int session, const char *name) {
    kit::built_xpath xpath = policy_xpath(name);
    if (!xpath) return failed(session, "del policy(%s) failed", name, -1);
    if (!kit::object_exists(session, xpath)) return 0;
    int status = kit::remove(session, xpath);
    return status != 0 ? failed(session, "del policy(%s) failed", name, status) : 0;
}

// The values both built-in policies get when they are created.
int policy_fill(int session, Abs_Policy_Type *policy, const char *name, const char *service) {
    if (abs_policy_defaults_set(policy, name, service) != 0) return -1;
    const uint16_t yes = 0, no = 1;  // true_false: 0 is "true"
    policy->settings.apply_one_to_one_nat_rules = no;
    // A concrete policy switched off by hand keeps the abstract one off.
    std::string concrete = std::string(name) + "-00";
    bool off = kit::exists(session, kit::xpath("/profile/policy-list/policy[name={} and enable=0]", concrete));
    policy->enabled = off ? no : yes;
    return 0;
}

// Deletes the entry "`name`-00" of a built-in policy when no abstract policy
// lists it: the built-in name is the server's own, whoever left the entry.
int orphan_entry_delete(int session, const char *name) {
    const std::string entry = std::string(name) + "-00";
    kit::built_xpath at = kit::xpath("/profile/policy-list/policy[name={}]", entry);
    if (!at) return -1;
    if (!kit::exists(session, at) ||
        kit::exists(session, kit::xpath("/profile/abs-policy-list/abs-policy[policy-list/policy={}]", entry)))
        return 0;
    int status = kit::remove_direct(session, at);
    return status != 0 ? failed(session, "Fail to delete %s.", entry.c_str(), status) : 0;
}

// A built alias list with the one member `alias`.
int alias_list_set(Abs_Policy_Type *policy, Abs_Alias_Member_List_Type &list, uint32_t bit, const char *alias) {
    if (policy_member_list_add(&list, alias) != 0) return -1;
    policy->presence |= bit;
    return 0;
}

int users_from_set(Abs_Policy_Type *policy) {
    Abs_Alias_Member_List_Type &from = policy->abs_from_alias_member_list;
    if (user_member_list_add(&from, kGroupName) != 0 || from._elemList.tail == nullptr) return -1;
    auto *member = static_cast<Abs_Alias_Member_Type *>(from._elemList.tail->data);
    if (member == nullptr || !kit::set_copy(member->u.tuple.interface, kInterfaceName)) return -1;
    policy->presence |= ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST;
    return 0;
}

// The local user database authenticates the server's users.
bool local_database_in_use(int session, const Sslvpn_Type *sslvpn) {
    const Auth_Type &auth = sslvpn->auth;
    if (auth.presence & AUTH_TYPE_HAS_AUTH_DOMAIN_LIST) {
        for (const mgmt_text *domain : items<mgmt_text>(auth.auth_domain_list._elemList))
            if (has_text(*domain) && server_type(session, domain->text) == kLocalDomainType) return true;
    } else if ((auth.presence & AUTH_TYPE_HAS_DOMAIN) && has_text(auth.domain) &&
               server_type(session, auth.domain.text) == kLocalDomainType) {
        return true;
    }
    return kit::exists(session, kit::xpath("/profile/vpn-portal/auth-domain-name-list[name={}]", kLocalDomain));
}

// Adds `xml` at the end of `list` (created when missing) unless an `item`
// of the name `name` is stored there.
int object_ensure(int session, const char *list, const char *list_tag, const char *item, const char *name,
                  const char *xml, const char *label) {
    if (item_stored(session, list, item, name)) return 0;
    std::string list_xpath = std::string("/profile/") + list;
    std::string empty = std::string("<") + list_tag + "/>";
    if (kit::add_if_absent(session, "/profile", list_xpath, empty) != 0 ||
        kit::add_direct(session, list_xpath, xml, -1) != 0)
        return failed(session, "Fail to add %s.", label, -1);
    return 0;
}

int direct_delete(int session, const kit::built_xpath &xpath, const char *label) {
    if (!xpath) return failed(session, "Fail to delete %s.", label, -1);
    if (!kit::exists(session, xpath)) return 0;
    int status = kit::remove_direct(session, xpath);
    return status != 0 ? failed(session, "Fail to delete %s.", label, status) : 0;
}

}  // namespace

namespace {

// sslvpn_builtin_policy_put with the stored policy read by `stored_read`
// (nullptr for none), called only when the put rewrites the stored policy.
template <typename Read>
int policy_put(int session, const char *policy_name, Read stored_read) {
    if (policy_name == nullptr) return kit::fail(session, "invalid parameters");
    const bool server = std::string(policy_name) == kSslvpnServerPolicy;
    const bool users = std::string(policy_name) == kSslvpnUsersPolicy;
    if (!server && !users) return 0;
    kit::built_xpath at = policy_xpath(policy_name);
    if (!at) return -1;
    const bool exists = kit::object_exists(session, at);
    const bool saml = server && portal_lists_saml(session);
    // An existing policy is the user's to change, except for the SAML sources.
    if (exists && (users || !saml)) return 0;

    kit::record<Abs_Policy_Type> built(KIT_BINDING(abs_policy), "abs-policy");
    if (!built.valid()) return kit::fail(session, "failed to allocate memory(abs-policy)");
    Abs_Policy_Type *policy = built.get();
    if (server) {
        Abs_Policy_Type *stored = stored_read();
        bool keep_stored = stored != nullptr && (stored->presence & ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST);
        if (keep_stored) {
            policy = stored;
        } else {
            if (policy_fill(session, policy, policy_name, kInterfaceName) != 0 ||
                alias_list_set(policy, policy->abs_from_alias_member_list,
                               ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST, "Any-External") != 0 ||
                alias_list_set(policy, policy->abs_to_alias_member_list, ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST,
                               "Kelbryn") != 0)
                return kit::fail(session, "failed to build policy");
        }
        if (saml && (policy_member_list_add(&policy->abs_from_alias_member_list, "Any-Trusted") != 0 ||
                     policy_member_list_add(&policy->abs_from_alias_member_list, "Any-Optional") != 0))
            return kit::fail(session, "failed to build policy");
    } else if (policy_fill(session, policy, policy_name, "Any") != 0 || users_from_set(policy) != 0 ||
               alias_list_set(policy, policy->abs_to_alias_member_list, ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST,
                              "Any") != 0) {
        return kit::fail(session, "failed to build policy");
    }

    std::optional<std::string> xml = kit::encode_record(policy, KIT_BINDING(abs_policy), "abs-policy");
    if (!xml) return kit::fail(session, "Fail to convert abs-policy c structure to xml string");
    if (exists) return kit::update(session, at, *xml);
    // The built-in policy's own entry, stored without its abstract policy
    // (its switch already read into `enabled`), is made again by the add.
    if (int status = orphan_entry_delete(session, policy_name); status != 0) return status;
    return kit::add(session, "/profile/abs-policy-list", *xml, -1);
}

}  // namespace

int sslvpn_builtin_policy_put(int session, const char *policy_name, Abs_Policy_Type *stored) {
    return policy_put(session, policy_name, [stored] { return stored; });
}

int sslvpn_policy_sync(int session, const Sslvpn_Type *sslvpn, const char *policy_name) {
    if (sslvpn == nullptr || policy_name == nullptr) return kit::fail(session, "invalid parameters");
    if (std::string(policy_name) == kSslvpnServerPolicy) {
        kit::record<Abs_Policy_Type> stored(KIT_BINDING(abs_policy), "abs-policy");
        if (!stored.valid()) return kit::fail(session, "failed to allocate memory(abs-policy)");
        // The stored policy is read only where the put rewrites it.
        auto stored_read = [&]() -> Abs_Policy_Type * {
            std::optional<std::string> read = kit::get(session, policy_xpath(policy_name));
            return read && stored.decode(*read) == 0 ? stored.get() : nullptr;
        };
        bool portal_on = svc::stored_switch_on("clientless-vpn", "settings", "enabled");
        if (sslvpn->enable == 1 || portal_on) {
            int status = policy_put(session, policy_name, stored_read);
            return status != 0 ? failed(session, "add policy(%s) failed", policy_name, status) : 0;
        }
        return policy_delete(session, policy_name);
    }
    if (std::string(policy_name) == kSslvpnUsersPolicy) {
        if (int status = sslvpn_builtin_objects_ensure(session, sslvpn); status != 0) return status;
        if (mobile_vpn(sslvpn)) {
            int status = sslvpn_builtin_policy_put(session, policy_name, nullptr);
            return status != 0 ? failed(session, "add policy(%s) failed", policy_name, status) : 0;
        }
        return policy_delete(session, policy_name);
    }
    return 0;
}

std::optional<xmlNodePtr> sslvpn_profile_item(const char *list, const char *item, const char *name) {
    // Another root holds no "/profile/..." at all.
    xmlNodePtr root = kit::profile_root();
    if (root == nullptr || name == nullptr) return nullptr;
    xmlNodePtr found = nullptr;
    for (xmlNodePtr c = root->children; c != nullptr; c = c->next) {
        if (!kit::plain_element(c, list)) continue;
        if (found != nullptr) return std::nullopt;  // several lists: the XPath knows their order
        found = c;
    }
    if (found == nullptr) return nullptr;
    return kit::item_by_name(found, item, name);
}

xmlNodePtr sslvpn_portal_node() {
    xmlNodePtr root = kit::profile_root();
    if (root == nullptr) return nullptr;
    for (xmlNodePtr c = root->children; c != nullptr; c = c->next)
        if (kit::plain_element(c, "vpn-portal")) return c;
    return nullptr;
}

int sslvpn_builtin_objects_ensure(int session, const Sslvpn_Type *sslvpn) {
    if (sslvpn == nullptr) return kit::fail(session, "invalid parameters");
    if (sslvpn->enable != 0 &&
        object_ensure(session, "interface-list", "interface-list", "interface", kInterfaceName, kInterfaceXml,
                      "interface SSL-VPN") != 0)
        return -1;
    if (!mobile_vpn(sslvpn)) return 0;
    if (object_ensure(session, "auth-group-list", "auth-group-list", "auth-group", kGroupName, kAuthGroupXml,
                      "auth group SSLVPN-Users") != 0)
        return -1;
    // A stored group needs no look at the databases in use (reads alone).
    if (!item_stored(session, "user-group-list", "user-group", kGroupName) && local_database_in_use(session, sslvpn) &&
        object_ensure(session, "user-group-list", "user-group-list", "user-group", kGroupName, kUserGroupXml,
                      "user group SSLVPN-Users") != 0)
        return -1;
    return 0;
}

int sslvpn_disable_cleanup(int session, const Sslvpn_Type *sslvpn) {
    if (sslvpn == nullptr) return kit::fail(session, "invalid parameters");
    if (sslvpn->enable == 0 &&
        direct_delete(session, kit::xpath("/profile/interface-list/interface[name={}]", kInterfaceName),
                      "interface SSL-VPN") != 0)
        return -1;
    if (mobile_vpn(sslvpn)) return 0;
    // The groups go as deletes, so that their validators see no update.
    operation_scope as_delete(session, kit::OP_DELETE);
    if (int status = direct_delete(session, kit::xpath("/profile/user-group-list/user-group[name={}]", kGroupName),
                                   "user group SSLVPN-Users");
        status != 0)
        return status;
    return direct_delete(session, kit::xpath("/profile/auth-group-list/auth-group[name={}]", kGroupName),
                         "auth group SSLVPN-Users");
}

}  // namespace hooks
