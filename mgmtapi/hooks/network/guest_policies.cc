// The built-in objects of the wireless guest interface. They are written
// with the public operations, so that the abstract-policy and abstract-alias
// rows place their concrete objects and the validators and the log apply.
#include "mgmtapi/hooks/network/guest_policies.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/abs_alias_list.h"
#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/service_list.h"
#include "mgmtapi/hooks/wireless/hotspot_hooks.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/vpn_builders.h"

namespace hooks {
namespace {

const char *const kGuestInterface = "QV-Wireless-Guest";
const char *const kHotspotPolicy = "Allow Hotspot-Users";
const char *const kWebServer = "Allow External Web Server";
const char *const kAnyExternal = "Any-External";
const char *const kPolicyItem = "/profile/abs-policy-list/abs-policy[name={}]";
const char *const kServiceItem = "/profile/service-list/service[name={}]";
const char *const kAliasItem = "/profile/abs-alias-list/abs-alias[name={}]";
// Hosts of the URLs are held in texts of this many bytes at most.
const size_t kHostMax = 255;

// A guest policy from the guest interface to `to_alias`.
std::optional<std::string> guest_policy(const char *name, const char *service, const char *to_alias) {
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || abs_policy_defaults_set(policy.get(), name, service) != 0 ||
        policy_member_list_add(&policy->abs_from_alias_member_list, kGuestInterface) != 0 ||
        policy_member_list_add(&policy->abs_to_alias_member_list, to_alias) != 0)
        return std::nullopt;
    policy->presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST |
                        ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    return policy.encode();
}

int hotspot_policy_add(int session) {
    std::optional<std::string> xml = guest_policy(kHotspotPolicy, "Any", kAnyExternal);
    if (!xml) {
        kit::error(session, kit::ERR_BRIDGE_RECORD,
                   "failed to convert c structure to xml string(interface-hotspot-policy)");
        return -1;
    }
    return kit::add(session, "/profile/abs-policy-list", *xml, -1);
}

// The public update at the object's place when a public read finds it, else
// the public add to its list.
int put_object(int session, const kit::built_xpath &item, const char *list, const std::string &xml) {
    if (!item) return kit::update(session, item, xml);
    if (kit::get(session, item)) return kit::update(session, item, xml);
    return kit::add(session, list, xml, -1);
}

// Host and port of one URL of the external hotspot; an absent URL gives an
// empty host and port 0. -1 (a long host with its reason) when it is not a
// URL of the web.
int url_parts(int session, const mgmt_text &url, std::string &host, int &port) {
    host.clear();
    port = 0;
    if (url.text == nullptr) return 0;
    std::vector<char> buffer(std::strlen(url.text) + 1);
    if (url_split_host_port(url.text, buffer.data(), buffer.size(), &port) != 0) return -1;
    host = buffer.data();
    if (host.size() > kHostMax) {
        kit::error(session, kit::ERR_GENERAL, "The host of an external hotspot URL is longer than %zu bytes",
                   kHostMax);
        return -1;
    }
    return 0;
}

int web_service_put(int session, int first, int second) {
    kit::record<Service_List_Type_service> service(KIT_BINDING(service), "service");
    if (!service.valid() || !kit::set_copy(service->name, kWebServer)) return -1;
    service->property = 0;
    service->presence |= SERVICE_LIST_TYPE_SERVICE_HAS_PROPERTY | SERVICE_LIST_TYPE_SERVICE_HAS_SERVICE_ITEM;
    // An absent URL names no port.
    if (first != 0 && service_add_tcp_port(service.get(), first) != 0) return -1;
    if (second != 0 && second != first && service_add_tcp_port(service.get(), second) != 0) return -1;
    std::optional<std::string> xml = service.encode();
    if (!xml) return kit::fail(session, "Failed to convert the service to xml (Allow External Web Server)");
    return put_object(session, kit::xpath(kServiceItem, kWebServer), "/profile/service-list", *xml);
}

int web_alias_put(int session, const std::string &first, const std::string &second) {
    kit::record<Abs_Alias_Type> alias(KIT_BINDING(abs_alias), "abs-alias");
    if (!alias.valid() || !kit::set_copy(alias->name, kWebServer) || !kit::set_copy(alias->description, ""))
        return -1;
    alias->property = 0;
    // An absent URL names no host.
    if (!first.empty() && web_host_member_list_add(&alias->abs_alias_member_list, first.c_str()) != 0) return -1;
    if (!second.empty() && second != first && web_host_member_list_add(&alias->abs_alias_member_list, second.c_str()) != 0) return -1;
    std::optional<std::string> xml = alias.encode();
    if (!xml) return kit::fail(session, "Failed to convert the alias to xml (Allow External Web Server)");
    return put_object(session, kit::xpath(kAliasItem, kWebServer), "/profile/abs-alias-list", *xml);
}

int web_policy_put(int session) {
    std::optional<std::string> xml = guest_policy(kWebServer, kWebServer, kWebServer);
    if (!xml) {
        kit::error(session, kit::ERR_BRIDGE_RECORD,
                   "failed to convert c structure to xml string(External guest auth policy)");
        return -1;
    }
    if (put_object(session, kit::xpath(kPolicyItem, kWebServer), "/profile/abs-policy-list", *xml) != 0)
        return kit::fail(session, "Failed to add abs policy (Allow External Web Server)");
    return 0;
}

// The public delete of an object a public read finds.
int remove_found(int session, const char *pattern, const char *name) {
    kit::built_xpath item = kit::xpath(pattern, name);
    if (!item) return kit::remove(session, item);
    if (!kit::get(session, item)) return 0;
    return kit::remove(session, item);
}

}  // namespace

int hotspot_users_policy_sync(int session, int enabled) {
    kit::built_xpath item = kit::xpath(kPolicyItem, kHotspotPolicy);
    const bool present = kit::exists(session, item);
    if (enabled != 0 && !present) return hotspot_policy_add(session);
    if (enabled == 0 && present) return kit::remove(session, item);
    return 0;
}

int external_hotspot_policies_sync(int session, const Wireless_If_Type *wireless) {
    if (wireless == nullptr) return -1;
    const bool has_external = (wireless->presence2 & WIRELESS_IF_TYPE_HAS2_EXTERNAL_HOTSPOT) != 0;
    if (has_external && wireless->external_hotspot.enabled != 0) {
        const Wireless_External_Hotspot_Type &hotspot = wireless->external_hotspot;
        std::string first_host, second_host;
        int first_port = 0, second_port = 0;
        if (url_parts(session, hotspot.authentication_url, first_host, first_port) != 0 ||
            url_parts(session, hotspot.failure_url, second_host, second_port) != 0)
            return -1;
        if (int result = web_service_put(session, first_port, second_port); result != 0) return result;
        if (int result = web_alias_put(session, first_host, second_host); result != 0) return result;
        if (int result = web_policy_put(session); result != 0) return result;
        if (!kit::exists(session, kit::xpath(kPolicyItem, kHotspotPolicy))) return hotspot_policy_add(session);
        return 0;
    }
    if (int result = remove_found(session, kPolicyItem, kWebServer); result != 0) return result;
    if (int result = remove_found(session, kServiceItem, kWebServer); result != 0) return result;
    if (int result = remove_found(session, kAliasItem, kWebServer); result != 0) return result;
    // An interface without a hotspot has it off.
    const bool hotspot_off =
        (wireless->presence2 & WIRELESS_IF_TYPE_HAS2_HOTSPOT) == 0 || wireless->hotspot.enabled == 0;
    if (hotspot_off) {
        kit::built_xpath item = kit::xpath(kPolicyItem, kHotspotPolicy);
        if (kit::exists(session, item)) return kit::remove(session, item);
    }
    return 0;
}

}  // namespace hooks
