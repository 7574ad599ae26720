// Release 12.1.1: HTTPS proxy actions get named TLS profiles (the two
// built-in HTTPS profiles, or one matched or derived from the action's own
// settings), HTTPS inspection brings the certificate portal, and the old SSL
// VPN policy goes with the aliases nothing else uses.
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/tls_profile_list.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/conversion/releases_11/step_11_11_1.h"
#include "mgmtapi/conversion/releases_12/tls_profiles.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/policy/abs_policy.h"

namespace conversion {

namespace {

const char kProfileList[] = "/profile/tls-profile-list";
const char kClientHttps[] = "TLS-Client-HTTPS.Standard";
const char kServerHttps[] = "TLS-Server-HTTPS.Standard";
const char kSslvpnPolicy[] = "Quorvane SSLVPN";
const char kSslvpnFrom[] = "Quorvane SSLVPN.from";
const char kSslvpnTo[] = "Quorvane SSLVPN.to";

using profile_record = kit::record<Tls_Profile_Type>;
using action_record = kit::record<proxy_action>;

bool same_letters(const char *a, const char *b) {
    if (a == nullptr || b == nullptr) return false;
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == '\0' && *b == '\0';
}

const char *https_standard(bool client_role) { return client_role ? kClientHttps : kServerHttps; }

// SSL_NONE counts as the lowest TLS version.
uint16_t counted_type(uint16_t type) { return type == tls::SSL_NONE ? tls::TLS_V1 : type; }

// 1 client, 0 server, -1 neither (letter case ignored).
int https_role(const proxy_action &action) {
    if (same_letters(action.proxy_type_attr.text, "client")) return 1;
    if (same_letters(action.proxy_type_attr.text, "server")) return 0;
    return -1;
}

// ---- 1. the two HTTPS profiles

int add_https_tls_profiles(int session, conversion_request *request) {
    if (int result = require_section(session, request, "12.1.1", "TLS profile list", kProfileList); result != 0)
        return result;
    for (bool client_role : {true, false}) {
        const char *name = https_standard(client_role);
        if (kit::exists(session, kit::xpath("/profile/tls-profile-list/tls-profile[name={}]", name))) continue;
        profile_record profile(KIT_BINDING(tls_profile), "tls-profile");
        if (!profile.valid() || set_standard_tls_profile_defaults(profile.get()) != 0 ||
            !kit::set_copy(profile->name, name) ||
            !kit::set_copy(profile->description, client_role ? "Standard TLS profile for clients."
                                                              : "Standard TLS profile for servers.") ||
            !kit::set_copy(profile->proxy_type_attr, client_role ? "client" : "server"))
            return -1;
        profile->presence |= TLS_PROFILE_TYPE_HAS_DESCRIPTION | TLS_PROFILE_TYPE_HAS_PROXY_TYPE_ATTR |
                             TLS_PROFILE_TYPE_HAS_ALLOW_NON_SSL;
        profile->allow_non_ssl = 1;
        profile->sslfilter.presence |= SSLFILTER_HAS_RESIGN;
        profile->sslfilter.resign = client_role ? tls::SSL_RESIGN_YES : tls::SSL_RESIGN_NO;
        profile->ocsp.active = client_role ? tls::OCSP_YES : tls::OCSP_NO;
        std::optional<std::string> xml = profile.encode();
        if (!xml) return -1;
        if (int result = kit::add(session, kit::write_mode::INTERNAL, kProfileList, *xml, -1); result != 0)
            return result;
    }
    return 0;
}

// ---- 2. HTTPS actions

// The first stored HTTPS profile of the role whose settings equal the
// action's; `name` left empty for none. 0, -1 without a list or for an
// empty entry, or the decoding status.
int find_matching_https_tls_profile(int session, const httpsConfigType &https, bool client_role,
                                    std::optional<std::string> &name) {
    name.reset();
    xmlNodePtr node = kit::first_node(kit::xpath(kProfileList));
    if (node == nullptr) return -1;
    kit::record<Tls_Profile_List_Type> list(KIT_BINDING(tls_profile_list), "tls-profile-list");
    if (!list.valid()) return -1;
    if (int status = list.decode(node, session); status != 0) return status;
    const SSLFilter &filter = https.sslfilter;
    const uint16_t client_type = counted_type(filter.client.type);
    const uint16_t server_type = counted_type(filter.server.type);
    const char *prefix = https_standard(client_role);
    const char *role = client_role ? "client" : "server";
    for (const mgmt_list_node *item = list->_elemList.head; item != nullptr; item = item->next) {
        const auto *profile = static_cast<const Tls_Profile_Type *>(item->data);
        if (profile == nullptr) return -1;
        const SSLFilter &own = profile->sslfilter;
        // The standard profile and the numbered ones derived from it.
        if (std::strncmp(kit::text_of(profile->name), prefix, std::strlen(prefix)) != 0 ||
            std::strcmp(kit::text_of(profile->proxy_type_attr), role) != 0 ||
            profile->allow_non_ssl != https.allow_non_ssl || own.client.ecdhe != filter.client.ecdhe ||
            own.server.ecdhe != filter.server.ecdhe || own.client.type != client_type ||
            own.server.type != server_type)
            continue;
        if ((filter.active == tls::SSL_YES && profile->ocsp.active == https.ocsp.active) ||
            filter.active == tls::SSL_NO) {
            name = kit::text_of(profile->name);
            return 0;
        }
    }
    return 0;
}

int set_https_action_tls_profile(int session, proxy_action *action, conversion_request *request) {
    const char *action_name = kit::text_of(action->proxy_name);
    const int role = action->config.tag == PROXY_ACTION_CONFIG_TAG_HTTPS ? https_role(*action) : -1;
    if (role < 0) {
        kit::error(session, kit::ERR_GENERAL, "The HTTPS proxy action %s has no HTTPS settings of a client or server.",
                   kit::message_text(action_name).c_str());
        return -1;
    }
    const bool client_role = role == 1;
    httpsConfigType &https = action->config.u.https;
    std::string profile;
    if (same_letters(action_name, "HTTPS-Client") || same_letters(action_name, "HTTPS-Client.Standard")) {
        profile = kClientHttps;
    } else if (same_letters(action_name, "HTTPS-Server") || same_letters(action_name, "HTTPS-Server.Standard")) {
        profile = kServerHttps;
    } else {
        std::optional<std::string> match;
        if (int result = find_matching_https_tls_profile(session, https, client_role, match); result != 0)
            return result;
        if (match) {
            profile = *match;
        } else {
            profile = derived_tls_profile_name(
                session, client_role ? derived_tls_kind::HTTPS_CLIENT : derived_tls_kind::HTTPS_SERVER);
            if (add_derived_tls_profile(session, &https, kTlsSettingsHttps, profile.c_str(), client_role) != 0) {
                // The action keeps working with the standard profile of its
                // role; its own TLS settings are lost, so the caller hears.
                kit::conversion_info_line(request, "The TLS profile " + kit::message_text(profile) +
                                                       " could not be added: the HTTPS proxy action " +
                                                       kit::message_text(action_name) + " uses " +
                                                       https_standard(client_role) + " instead.");
                profile = https_standard(client_role);
            }
        }
    }
    if (!kit::set_copy(https.tls_profile, profile)) return -1;
    https.presence |= HTTPSCONFIGTYPE_HAS_TLS_PROFILE;
    std::optional<std::string> xml = kit::encode_record(action, KIT_BINDING(proxy_action), "proxy-action");
    if (!xml) return -1;
    return kit::update_convert(
        session, *kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]", action_name), *xml);
}

int set_https_tls_profiles(int session, conversion_request *request) {
    // Every action is decoded from its stored node before the first write
    // frees any node. The stored node, not the public read: that one answers
    // alarms as switches and secrets deciphered, which must not be written
    // back.
    std::vector<std::unique_ptr<action_record>> actions;
    {
        kit::selection nodes(kit::document(), "/profile/proxy-action-list/proxy-action[proxy-type=18]");
        std::unordered_set<std::string> seen;
        for (int i = 0; i < nodes.size(); ++i) {
            auto action = std::make_unique<action_record>(KIT_BINDING(proxy_action), "proxy-action");
            if (!action->valid()) return -1;
            if (int status = action->decode(nodes[i], session); status != 0) return status;
            // The write goes to the first action of the name.
            if (seen.insert(kit::text_of((*action)->proxy_name)).second) actions.push_back(std::move(action));
        }
    }
    int first_failure = 0;
    for (auto &action : actions) {
        const int result = set_https_action_tls_profile(session, action->get(), request);
        if (result != 0 && first_failure == 0) first_failure = result;
    }
    return first_failure;
}

// ---- 3. certificate portal

int add_cert_portal_for_https(int session) {
    if (kit::exists(session, std::string("/profile/proxy-action-list/proxy-action[(not(proxy-referenced) or "
                                         "proxy-referenced='true') and https/tls-profile]")) &&
        !kit::exists(session,
                     kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", "Quorvane Certificate Portal")))
        return objects::cert_portal_add(session);
    return 0;
}

// ---- 4. the SSL VPN policy and its aliases

int delete_alias_if_present(int session, const char *name) {
    const kit::built_xpath at = kit::xpath("/profile/alias-list/alias[name={}]", name);
    if (!kit::exists(session, at)) return 0;
    return kit::remove(session, kit::write_mode::INTERNAL, at);
}

int remove_unused_sslvpn_aliases(int session) {
    if (!kit::exists(session, kit::xpath("/profile/policy-list/policy[from-alias-list/alias={}]", kSslvpnFrom)))
        if (int result = delete_alias_if_present(session, kSslvpnFrom); result != 0) return result;
    if (!kit::exists(session, kit::xpath("/profile/policy-list/policy[to-alias-list/alias={}]", kSslvpnTo)))
        return delete_alias_if_present(session, kSslvpnTo);
    return 0;
}

int set_alias_property_16(int session, const char *name) {
    const kit::built_xpath at = kit::xpath("/profile/alias-list/alias[name={}]", name);
    xmlNodePtr node = kit::first_node(at);
    if (node == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "Failed to find the alias %s.", name);
        return -1;
    }
    kit::record<Alias_Type> alias(KIT_BINDING(alias), "alias");
    if (!alias.valid()) return -1;
    if (int status = alias.decode(node, session); status != 0) return status;
    alias->presence |= ALIAS_TYPE_HAS_PROPERTY;
    alias->property = 16;
    std::optional<std::string> xml = alias.encode();
    if (!xml) return -1;
    return kit::update_convert(session, *at, *xml);
}

int mark_sslvpn_aliases(int session) {
    if (int result = set_alias_property_16(session, kSslvpnFrom); result != 0) return result;
    return set_alias_property_16(session, kSslvpnTo);
}

int remove_sslvpn_policy_aliases(int session) {
    const kit::built_xpath policy = kit::xpath("/profile/policy-list/policy[name={}]", kSslvpnPolicy);
    if (!kit::exists(session, policy)) return remove_unused_sslvpn_aliases(session);
    if (kit::exists(session, kit::xpath("/profile/abs-policy-list/abs-policy/policy-list[policy={}]", kSslvpnPolicy)))
        return mark_sslvpn_aliases(session);
    if (int result = kit::remove(session, kit::write_mode::INTERNAL, policy); result != 0) return result;
    return remove_unused_sslvpn_aliases(session);
}

int convert_step_12_1_1(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    int result;
    if ((result = add_https_tls_profiles(session, request)) != 0) return result;
    if ((result = set_https_tls_profiles(session, request)) != 0) return result;
    if ((result = add_cert_portal_for_https(session)) != 0) return result;
    if ((result = remove_sslvpn_policy_aliases(session)) != 0) return result;
    return add_cert_portal_objects(session, request);
}

}  // namespace
}  // namespace conversion

KIT_REGISTER(step_12_1_1, conversion::register_step("12.1.1", conversion::convert_step_12_1_1))
