// Single sign-on settings. The single sign-on read presents the old list of
// excluded addresses as exceptions. Terminal services keep the auth group
// "Backend-Service" while they are on. RADIUS single sign-on keeps the group
// "RADIUS-SSO-Users" and the policies that let the accounting client reach
// the appliance and its users out while it is on, and stores the shared
// secret only in its enciphered form.
#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/radius_sso.h"
#include "mgmtapi/bindings/single_sign_on.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/services/vpn_builders.h"

namespace hooks {

char *single_sign_on_get_cb(int session, const char *xpath);
int terminal_service_add_cb(int session, char **xml);
int terminal_service_update_cb(int session, const char *xpath, char **xml);
int radius_sso_add_cb(int session, char **xml);
int radius_sso_update_cb(int session, const char *xpath, char **xml);
char *radius_sso_get_cb(int session, const char *xpath);

namespace {

using kit::fail;

const char *const kSystem = "/profile/system-parameters";
const char *const kRadius = "/profile/system-parameters/radius-sso";
const char *const kPolicyList = "/profile/abs-policy-list";
const char *const kServicePolicy = "Allow RADIUS SSO Service";
const char *const kUsersPolicy = "Allow RADIUS SSO Users";
const char *const kRadiusGroup = "RADIUS-SSO-Users";
const char *const kBackendGroup = "Backend-Service";
const int kGroupOfUser = 1, kGroupOfMembers = 2;

kit::built_xpath policy_xpath(const char *name) {
    return kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", name);
}

bool text_equal(const mgmt_text &field, const std::string &text) { return text == kit::text_of(field); }

// ---- Single sign-on ------------------------------------------------------------------

// Each excluded address becomes a host exception after the existing ones.
int exclusions_as_exceptions(Single_Sign_On_Type &sso) {
    sso.presence |= SINGLE_SIGN_ON_TYPE_HAS_SSO_EXCEPTION_LIST;
    if (sso.presence & SINGLE_SIGN_ON_TYPE_HAS_EXCLUDE_IP_LIST) {
        for (const mgmt_text *address : kit::items<mgmt_text>(sso.exclude_ip_list._elemList)) {
            auto *exception = kit::item_new<Exception_Ip_Type>(exception_ip_init);
            if (exception == nullptr) return -1;
            exception->ip_type = 1;
            exception->address.tag = EXCEPTION_IP_ADDRESS_TAG_HOST_IP_ADDR;
            if (!kit::set_copy(exception->address.u.host_ip_addr, kit::text_of(*address))) return -1;
            if (kit::item_append(sso_exception_list_append, &sso.sso_exception_list, exception) < 0) return -1;
        }
    }
    sso.presence &= ~SINGLE_SIGN_ON_TYPE_HAS_EXCLUDE_IP_LIST;
    return 0;
}

// ---- Terminal services ---------------------------------------------------------------

// Only `enabled` is read. The start-up section carries it empty or not at
// all (a whole configuration written back holds it so): that reads as off,
// the schema's default.
std::optional<bool> terminal_service_enabled(const char *xml) {
    xmlNodePtr root = kit::request_fragment(xml);
    kit::owned_doc parsed;
    if (root == nullptr) {
        parsed = kit::parse(xml);
        if (parsed) root = xmlDocGetRootElement(parsed.get());
    }
    if (root == nullptr || !xmlStrEqual(root->name, BAD_CAST "terminal-service")) return std::nullopt;
    std::string enabled = svc::child_text(root, "enabled");
    const size_t first = enabled.find_first_not_of(" \t\r\n");
    enabled = first == std::string::npos ? "" : enabled.substr(first, enabled.find_last_not_of(" \t\r\n") - first + 1);
    if (enabled.empty() || enabled == "0") return false;
    if (enabled == "1") return true;
    return std::nullopt;
}

int terminal_service_step(int session, const char *xml) {
    std::optional<bool> on = terminal_service_enabled(xml);
    if (!on) return fail(session, "Failed to convert xml string for terminal-service");
    const bool stored_on = kit::exists(session, std::string("/profile/system-parameters/terminal-service[enabled=1]"));
    if (*on == stored_on) return 0;
    int status = *on ? vpn_auth_group_add(session, kBackendGroup, kGroupOfUser)
                     : vpn_auth_group_delete(session, kBackendGroup);
    if (status != 0) {
        fail(session, "Failed to add/remove default group for terminal-service");
        return status;
    }
    return 0;
}

// ---- RADIUS single sign-on: dependent objects ----------------------------------------------

// Adds one of the two built-in policies unless a policy of its name exists.
int radius_policy_add(int session, bool service_policy, const char *accounting_ip) {
    const char *name = service_policy ? kServicePolicy : kUsersPolicy;
    if (service_policy && (accounting_ip == nullptr || accounting_ip[0] == '\0')) {
        kit::error(session, kit::ERR_GENERAL, "Failed to add the policy %s: no accounting-client-ip", name);
        return -1;
    }
    kit::built_xpath existing = policy_xpath(name);
    if (!existing) return fail(session, "Invalid name in an XPath.");
    if (kit::exists(session, existing)) return 0;

    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    const char *service = service_policy ? "RADIUS-Acct-RFC" : "TCP-UDP";
    if (!policy.valid() || abs_policy_defaults_set(policy.get(), name, service) != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to allocate the policy %s", name);
        return -1;
    }
    policy->presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST |
                        ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    const char *to_alias = service_policy ? "Kelbryn" : "Any-External";
    const int to = policy_member_list_add(&policy->abs_to_alias_member_list, to_alias);
    const int from = service_policy ? host_member_list_add(&policy->abs_from_alias_member_list, accounting_ip)
                                    : user_member_list_add(&policy->abs_from_alias_member_list, kRadiusGroup);
    if (to != 0 || from != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to allocate the policy %s", name);
        return -1;
    }
    std::optional<std::string> text = policy.encode();
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert policy:%s to xml string", name);
        return -1;
    }
    return kit::add(session, kPolicyList, *text, -1);
}

int radius_policy_delete(int session, const char *name) {
    kit::built_xpath xpath = policy_xpath(name);
    if (!xpath) return fail(session, "Invalid name in an XPath.");
    if (!kit::exists(session, xpath)) return 0;
    return kit::remove(session, xpath);
}

// Whether an abstract member is the host `address` (any user).
bool is_host(const Abs_Alias_Member_Type &member, const std::string &address) {
    return member.tag == ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE &&
           member.u.tuple.address.tag == ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_HOST_IP_ADDR &&
           text_equal(member.u.tuple.address.u.host_ip_addr, address);
}

// The service policy lets the new accounting client in in the place of the
// old one: the new host comes last and every member of the old host goes.
int service_policy_move(int session, const std::string &old_ip, const char *new_ip) {
    kit::built_xpath xpath = policy_xpath(kServicePolicy);
    std::optional<std::string> stored = kit::get(session, xpath);
    if (!stored || stored->empty()) return 0;
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid()) return fail(session, "Failed to convert xml string to c structure abs-policy");
    if (int status = policy.decode(*stored, session); status != 0) {
        fail(session, "Failed to convert xml string to c structure abs-policy");
        return status;
    }
    mgmt_list &members = policy->abs_from_alias_member_list._elemList;
    if (host_member_list_add(&policy->abs_from_alias_member_list, new_ip) != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to allocate the policy %s", kServicePolicy);
        return -1;
    }
    policy->presence |= ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST;
    for (mgmt_list_node *node = members.head; node != nullptr;) {
        mgmt_list_node *next = node->next;
        if (node->data != nullptr && is_host(*static_cast<Abs_Alias_Member_Type *>(node->data), old_ip)) {
            (node->prev ? node->prev->next : members.head) = node->next;
            (node->next ? node->next->prev : members.tail) = node->prev;
            --members.count;
        }
        node = next;
    }
    std::optional<std::string> text = policy.encode();
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert policy:%s to xml string", kServicePolicy);
        return -1;
    }
    return kit::update(session, xpath, *text);
}

int radius_sso_objects_sync(int session, const Radius_SSO_Type &rsso) {
    const bool stored_on = kit::exists(session, std::string("/profile/system-parameters/radius-sso[enabled=1]"));
    const bool on = rsso.enabled == 1;
    const char *accounting_ip = rsso.accounting_client_ip.text;
    if (on == stored_on) {
        if (!on) return 0;
        std::optional<std::string> old_ip =
            svc::stored_text(std::string("/profile/system-parameters/radius-sso/accounting-client-ip/text()"));
        if (!old_ip || *old_ip == kit::text_of(rsso.accounting_client_ip)) return 0;
        if (!kit::has_text(rsso.accounting_client_ip)) {
            kit::error(session, kit::ERR_GENERAL, "Failed to update the policy %s: no accounting-client-ip",
                       kServicePolicy);
            return -1;
        }
        return service_policy_move(session, *old_ip, accounting_ip);
    }
    if (on) {
        if (int status = radius_policy_add(session, true, accounting_ip); status != 0) return status;
        if (int status = vpn_auth_group_add(session, kRadiusGroup, kGroupOfMembers); status != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to add the auth group %s", kRadiusGroup);
            return status;
        }
        return radius_policy_add(session, false, accounting_ip);
    }
    if (int status = radius_policy_delete(session, kServicePolicy); status != 0) return status;
    if (int status = radius_policy_delete(session, kUsersPolicy); status != 0) return status;
    if (int status = vpn_auth_group_delete(session, kRadiusGroup); status != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to delete the auth group %s", kRadiusGroup);
        return status;
    }
    return 0;
}

// An empty secret stays as it is; false when the cipher gives nothing.
bool secret_convert(mgmt_text &field, kit::cipher_direction direction) {
    if (!kit::has_text(field)) return true;
    std::optional<std::string> converted = kit::password_crypt(field.text, direction);
    return converted && kit::set_copy(field, *converted);
}

// An update of a missing section creates it first; an add brings the
// section itself, so creating one there would leave two.
int radius_sso_store(int session, char **xml, bool create_missing) {
    if (xml == nullptr || *xml == nullptr) return fail(session, "pointer is null");
    if (create_missing && !kit::exists(session, std::string(kRadius))) {
        if (int status = kit::add_if_absent(session, kSystem, kRadius, "<radius-sso/>"); status != 0) {
            fail(session, "Failed to add radius-sso.");
            return status;
        }
    }
    kit::record<Radius_SSO_Type> rsso(KIT_BINDING(radius_sso), "radius-sso");
    if (!rsso.valid()) return fail(session, "Failed to convert xml string to c structure radius-sso");
    if (int status = rsso.decode(*xml, session); status != 0) {
        fail(session, "Failed to convert xml string to c structure radius-sso");
        return status;
    }
    if (int status = radius_sso_objects_sync(session, *rsso.get()); status != 0) return status;
    if (!secret_convert(rsso->secret, kit::ENCIPHER)) return fail(session, "Failed to encrypt the radius-sso secret");
    std::optional<std::string> text = rsso.encode();
    if (!text || !kit::fragment_replace(xml, *text))
        return fail(session, "Failed to convert c structure radius-sso to xml string");
    return 0;
}

}  // namespace

char *single_sign_on_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    kit::built_xpath path{std::string(xpath)};
    if (kit::selection(kit::document(), *path).empty()) {
        fail(session, "config file can't find the node.");
        return nullptr;
    }
    auto records = kit::read_records<Single_Sign_On_Type>(path, KIT_BINDING(single_sign_on), "single-sign-on");
    if (!records) {
        fail(session, "convert c structure failed from xml.");
        return nullptr;
    }
    std::string answer;
    for (auto &sso : *records) {
        if (exclusions_as_exceptions(*sso->get()) != 0) {
            fail(session, "Failed to allocate the single-sign-on exceptions");
            return nullptr;
        }
        std::optional<std::string> text = sso->encode();
        if (!text) {
            fail(session, "Failed to convert c structure single-sign-on to xml string");
            return nullptr;
        }
        answer += *text;
    }
    return kit::answer(answer);
}

int terminal_service_add_cb(int session, char **xml) {
    if (xml == nullptr || *xml == nullptr) return fail(session, "pointer is null");
    return terminal_service_step(session, *xml);
}

int terminal_service_update_cb(int session, const char *, char **xml) { return terminal_service_add_cb(session, xml); }

int radius_sso_add_cb(int session, char **xml) { return radius_sso_store(session, xml, false); }

int radius_sso_update_cb(int session, const char *, char **xml) { return radius_sso_store(session, xml, true); }

char *radius_sso_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    auto records = kit::read_records<Radius_SSO_Type>(kit::built_xpath{std::string(xpath)}, KIT_BINDING(radius_sso),
                                                      "radius-sso");
    if (!records || records->empty()) return nullptr;
    std::string answer;
    for (auto &rsso : *records) {
        if (!secret_convert((*rsso)->secret, kit::DECIPHER)) {
            fail(session, "Failed to decrypt the radius-sso secret");
            return nullptr;
        }
        std::optional<std::string> text = rsso->encode();
        if (!text) return nullptr;
        answer += *text;
    }
    return kit::answer(answer);
}

}  // namespace hooks

KIT_REGISTER(single_sign_on_hooks, kit::register_hook({"/profile/system-parameters/single-sign-on", nullptr,
                                                       hooks::single_sign_on_get_cb, nullptr, nullptr}))
KIT_REGISTER(terminal_service_hooks,
             kit::register_hook({"/profile/system-parameters/terminal-service", hooks::terminal_service_add_cb, nullptr,
                                 nullptr, hooks::terminal_service_update_cb}))
KIT_REGISTER(radius_sso_hooks, kit::register_hook({"/profile/system-parameters/radius-sso", hooks::radius_sso_add_cb,
                                                   hooks::radius_sso_get_cb, nullptr, hooks::radius_sso_update_cb}))
