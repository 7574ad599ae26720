// Release 12.5.4: the web-filter helpers' server time-out is bounded, the
// anti-spam service's blocked-site exception follows its new domain, the
// maker's services get blocked-site exceptions and the older IoT endpoint
// exceptions go, and memberships that only the built-in VPN user groups
// held get an authentication group of their own.
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/bindings/block_ip_exception_list.h"
#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/proxy_helper_list.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/conversion/releases_12/step_12_5_5.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/names.h"

namespace conversion {
namespace {

using kit::text_of;

const char kBlockedExceptions[] = "/profile/system-parameters/blocked-ip-exception-list";

// ---- 1. web-filter server time-out

int clamp_sitegate_server_timeout(int session, conversion_request *) {
    const std::string at = "/profile/proxy-helper-list";
    kit::record<proxy_helper_list> list(KIT_BINDING(proxy_helper_list), "proxy-helper-list");
    if (const int read = read_stored(session, at, list, session); read <= 0) return read;
    bool changed = false;
    for (proxy_helper *helper : kit::items<proxy_helper>(list->_elemList)) {
        if (!(helper->presence & PROXY_HELPER_HAS_PROXY_TYPE) || helper->proxy_type != 6 ||
            helper->config.tag != PROXY_HELPER_CONFIG_TAG_SITEGATE)
            continue;
        uint32_t &timeout = helper->config.u.sitegate.server_timeout;
        const uint32_t bounded = timeout < 15 ? 15 : timeout > 600 ? 600 : timeout;
        if (bounded != timeout) {
            timeout = bounded;
            changed = true;
        }
    }
    if (!changed) return 0;
    const std::optional<std::string> xml = list.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

// ---- 2. the anti-spam service's new domain

const char kSpamServiceOldDomain[] = "*.spamgrade-classify.com";
const char kSpamServiceNewDomain[] = "*.spamgrade.org";

int replace_spam_service_exception(int session, conversion_request *) {
    kit::record<blocked_ip_exception_list> list(KIT_BINDING(blocked_ip_exception_list), "blocked-ip-exception-list");
    if (const int read = read_stored(session, std::string(kBlockedExceptions), list, session); read <= 0) return read;
    for (Exception_Ip_Type *entry : kit::items<Exception_Ip_Type>(list->_elemList)) {
        if (entry->ip_type != 7 || entry->address.tag != EXCEPTION_IP_ADDRESS_TAG_DOMAIN ||
            std::strcmp(text_of(entry->address.u.domain.domain), kSpamServiceOldDomain) != 0)
            continue;
        if (!kit::set_copy(entry->address.u.domain.domain, kSpamServiceNewDomain)) return -1;
        const std::optional<std::string> xml = list.encode();
        if (!xml) return -1;
        return kit::update_convert(session, kBlockedExceptions, *xml);
    }
    return 0;
}

// ---- 3. service exceptions

const char *const kQuorvaneServiceDomains[] = {"*.dnswatch.quorvane.com", "*.resolvecheck.net"};
const char *const kDnsServiceAddresses[] = {
    "192.0.2.53",   "192.0.2.54",   "192.0.2.153",  "192.0.2.154",  "198.51.100.53",
    "198.51.100.54", "198.51.100.153", "198.51.100.154", "203.0.113.53", "203.0.113.54",
};
const char kBlackHoleAddress[] = "203.0.113.254";
// The cloud IoT endpoints in the form before 12.5.2 named them.
const char *const kOlderIotEndpoints[] = {"iot-us.qvc.quorvane.com", "iot-eu.qvc.quorvane.com",
                                          "iot-ap.qvc.quorvane.com"};

int add_host_exception_if_absent(int session, const char *address, const char *description) {
    if (kit::exists(session, kit::xpath("/profile/system-parameters/blocked-ip-exception-list/exception-ip[ip-type=1 and "
                                        "host-ip-addr={}]",
                                        address)))
        return 0;
    kit::record<Exception_Ip_Type> exception(KIT_BINDING(exception_ip), "exception-ip");
    if (!exception.valid()) return -1;
    exception->ip_type = 1;
    exception->address.tag = EXCEPTION_IP_ADDRESS_TAG_HOST_IP_ADDR;
    if (!kit::set_copy(exception->address.u.host_ip_addr, address) || !kit::set_copy(exception->description, description))
        return -1;
    exception->reason = 0;
    exception->presence |= EXCEPTION_IP_TYPE_HAS_DESCRIPTION | EXCEPTION_IP_TYPE_HAS_REASON;
    const std::optional<std::string> xml = exception.encode();
    if (!xml) return -1;
    return kit::add(session, kit::write_mode::INTERNAL, kBlockedExceptions, *xml, -1);
}

int update_service_exceptions_12_5_4(int session) {
    // Without the list there is nothing to except from.
    if (!kit::exists(session, std::string(kBlockedExceptions))) return 0;
    // A failing group ends only itself; the first failure is the result.
    int first_failure = 0;
    auto note = [&](int result) {
        if (result != 0 && first_failure == 0) first_failure = result;
        return result == 0;
    };
    for (const char *domain : kQuorvaneServiceDomains)
        if (!note(add_domain_exception_if_absent(session, domain, "Default exception for Quorvane Services"))) break;
    for (const char *address : kDnsServiceAddresses)
        if (!note(add_host_exception_if_absent(session, address, "DNS Service"))) break;
    note(add_host_exception_if_absent(session, kBlackHoleAddress, "Black Hole"));
    for (const char *host : kOlderIotEndpoints) {
        const kit::built_xpath at =
            kit::xpath("/profile/system-parameters/blocked-ip-exception-list/exception-ip[ip-type=7 and domain={}]", host);
        if (!at) {
            note(-1);
            break;
        }
        // Every entry of the older form goes, not only the first.
        const int entries = kit::count(session, *at);
        bool failed = false;
        for (int i = 0; i < entries && !failed && kit::exists(session, at); ++i) failed = !note(kit::remove(session, at));
        if (failed) break;
    }
    return first_failure;
}

// ---- 4. groups for memberships of the built-in VPN user groups

int is_builtin_vpn_user_group(const char *name) {
    if (name == nullptr) return 0;
    return std::strcmp(name, "SSLVPN-Users") == 0 || std::strcmp(name, "IKEv2-Users") == 0 ||
                   std::strcmp(name, "L2TP-Users") == 0
               ? 1
               : 0;
}

using item_t = Auth_Group_Type_auth_group_item_item;
using user_form = Auth_Group_Type_auth_group_item_item_choice_group_1;

const user_form *user_form_of(const item_t &item) {
    return item.choice.tag == AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_TAG_GROUP_1 ? &item.choice.u.group_1
                                                                                        : nullptr;
}
const char *id_text(const user_form &user) {
    switch (user.choice.tag) {
        case AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_GROUP_1_CHOICE_TAG_USER_ID: return text_of(user.choice.u.user_id);
        case AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_GROUP_1_CHOICE_TAG_MEMBERSHIP_ID:
            return text_of(user.choice.u.membership_id);
        default: return nullptr;
    }
}

// The identity of a user entry as auth_group_items_differ compares it: the
// same key means the same entry.
using entry_key = std::tuple<int, int, std::string, std::string>;
std::optional<entry_key> key_of(const item_t &item) {
    const user_form *user = user_form_of(item);
    if (user == nullptr || user->auth_domain.text == nullptr) return std::nullopt;
    const char *id = id_text(*user);
    if (id == nullptr) return std::nullopt;
    return entry_key{item.type, user->choice.tag, id, text_of(user->auth_domain)};
}

int item_names_builtin_vpn_group(const item_t &item) {
    const user_form *user = user_form_of(item);
    return user != nullptr && user->choice.tag == AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_GROUP_1_CHOICE_TAG_MEMBERSHIP_ID &&
                   is_builtin_vpn_user_group(user->choice.u.membership_id.text)
               ? 1
               : 0;
}

std::optional<std::string> membership_group_xml(int session, const item_t &item) {
    const user_form *user = user_form_of(item);
    const std::optional<std::string> name = objects::unique_name(session, "/profile/auth-group-list",
                                                                 text_of(user->choice.u.membership_id), nullptr);
    if (!name) return std::nullopt;
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    if (!group.valid() || !kit::set_copy(group->name, *name) || !kit::set_copy(group->description, "")) return std::nullopt;
    group->property = 0;
    group->enable_login_setting = 0;
    group->login_setting.login_option = 1;
    group->login_setting.login_limit = 0;
    group->login_setting.presence |= LOGIN_SETTING_TYPE_HAS_LOGIN_OPTION;
    group->presence |= AUTH_GROUP_TYPE_HAS_DESCRIPTION | AUTH_GROUP_TYPE_HAS_PROPERTY |
                       AUTH_GROUP_TYPE_HAS_AUTH_GROUP_ITEM | AUTH_GROUP_TYPE_HAS_ENABLE_LOGIN_SETTING |
                       AUTH_GROUP_TYPE_HAS_LOGIN_SETTING;
    auto *copy = kit::item_new<item_t>(auth_group_item_entry_init);
    if (copy == nullptr) return std::nullopt;
    copy->type = item.type;
    copy->choice.tag = AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_TAG_GROUP_1;
    user_form &to = copy->choice.u.group_1;
    to.choice.tag = AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_GROUP_1_CHOICE_TAG_MEMBERSHIP_ID;
    if (!kit::set_copy(to.choice.u.membership_id, user->choice.u.membership_id.text) ||
        !kit::set_copy(to.auth_domain, user->auth_domain.text))
        return std::nullopt;
    if (kit::item_append(auth_group_item_append, &group->auth_group_item, copy) <= 0) return std::nullopt;
    return group.encode();
}

int add_groups_for_vpn_memberships(int session, conversion_request *request) {
    const std::string at = "/profile/auth-group-list";
    kit::record<Auth_Group_List_Type> list(KIT_BINDING(auth_group_list), "auth-group-list");
    if (const int read = read_stored(session, at, list, session); read <= 0) return read;
    // The entries the other groups hold, and their memberships by domain,
    // each looked up once per item of the built-in groups.
    std::set<entry_key> held;
    std::set<std::pair<std::string, std::string>> memberships;
    auto hold = [&](const item_t &item) {
        if (std::optional<entry_key> key = key_of(item)) {
            held.insert(*key);
            if (std::get<1>(*key) == AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_GROUP_1_CHOICE_TAG_MEMBERSHIP_ID)
                memberships.emplace(std::get<2>(*key), std::get<3>(*key));
        }
    };
    for (const Auth_Group_Type *group : kit::items<Auth_Group_Type>(list->_elemList))
        if (!is_builtin_vpn_user_group(group->name.text))
            for (const item_t *item : kit::items<item_t>(group->auth_group_item._elemList)) hold(*item);
    for (const Auth_Group_Type *group : kit::items<Auth_Group_Type>(list->_elemList)) {
        if (!is_builtin_vpn_user_group(group->name.text) || !(group->presence & AUTH_GROUP_TYPE_HAS_AUTH_GROUP_ITEM))
            continue;
        for (const item_t *item : kit::items<item_t>(group->auth_group_item._elemList)) {
            const std::optional<entry_key> key = key_of(*item);
            if ((key && held.count(*key)) || item_names_builtin_vpn_group(*item)) continue;
            if (!key || std::get<1>(*key) != AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_GROUP_1_CHOICE_TAG_MEMBERSHIP_ID ||
                memberships.count({std::get<2>(*key), std::get<3>(*key)}))
                continue;
            const std::optional<std::string> xml = membership_group_xml(session, *item);
            if (!xml || kit::add(session, kit::write_mode::INTERNAL, at, *xml, -1) != 0) {
                kit::conversion_info_line(request, "No authentication group could be added for the membership " +
                                                       kit::message_text(std::get<2>(*key)) + ".");
                continue;
            }
            hold(*item);
        }
    }
    return 0;
}

}  // namespace

int convert_step_12_5_4(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = clamp_sitegate_server_timeout(session, request); result != 0) return result;
    if (int result = replace_spam_service_exception(session, request); result != 0) return result;
    if (int result = update_service_exceptions_12_5_4(session); result != 0) return result;
    return add_groups_for_vpn_memberships(session, request);
}

}  // namespace conversion

KIT_REGISTER(step_12_5_4, conversion::register_step("12.5.4", conversion::convert_step_12_5_4))
