// Related hosts of bridge mode: the IPv4 and IPv6 hosts the appliance
// answers for lie in the bridge's own network, are unicast, carry their
// device and appear once; the host the bridge's IPv6 default gateway put in
// the list stays while that gateway does.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <arpa/inet.h>

#include "mgmtapi/bindings/static_bind_ip6_list.h"
#include "mgmtapi/bindings/static_bind_ip_list.h"
#include "mgmtapi/bindings/transparent_mode.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/validators/network/interface_address_checks.h"
#include "mgmtapi/validators/section_left.h"
#include "mgmtapi/validators/system/version_checks.h"

namespace validators {

namespace {

const char *const kModeXpath = "/profile/system-parameters/transparent-mode";
const char *const kBinds6 = "/profile/system-parameters/static-bind-ip6-list";

// The bindings the transparent-mode hooks write for the gateways of the
// settings being validated (before an added section is stored, or while a
// deleted one still is): checking them against the stored section is
// meaningless, and the hooks own them.
bool written_by_mode_hooks() { return kit::in_row(kModeXpath); }
const char *const kNotMulticast = "IP address should not be multicast type.";
const char *const kSameSubnet = "Related hosts must be on the same subnet as %s.";

using mode_record = kit::record<Transparent_Mode_Type>;

// The stored transparent-mode settings decoded into `mode`; -1 with the
// reason when they are missing or do not decode.
int stored_mode(int session, mode_record &mode) {
    xmlNodePtr node = kit::first_node(kit::xpath(kModeXpath));
    if (node == nullptr) {
        kit::error(session, kit::ERR_VALUE, "failed to found transparent-mode node in configuration file");
        return -1;
    }
    if (!mode.valid() || mode.decode(node) != 0) {
        kit::error(session, kit::ERR_BRIDGE_RECORD, "failed to convert transparent-mode to C structure");
        return -1;
    }
    return 0;
}

// The entries of a fragment that is the list or one of its items (an item
// added to or updated in the list is checked as a list of one; its
// duplicates are the list rows' concern). nullopt when it decodes as
// neither; the records live as long as `list` and `item`.
template <typename List, typename Item>
std::optional<std::vector<Item *>> fragment_entries(const char *xml, const char *item_tag,
                                                    kit::record<List> &list, kit::record<Item> &item) {
    if (xml == nullptr) return std::nullopt;
    // The request's parsed fragment when this is its text; else parsed here,
    // once.
    kit::owned_doc own;
    xmlNodePtr root = kit::request_fragment(xml);
    if (root == nullptr) {
        own = kit::parse(xml);
        root = own ? xmlDocGetRootElement(own.get()) : nullptr;
    }
    if (root == nullptr) return std::nullopt;
    if (xmlStrEqual(root->name, BAD_CAST item_tag)) {
        if (!item.valid() || item.decode(root) != 0) return std::nullopt;
        return std::vector<Item *>{item.get()};
    }
    if (!list.valid() || list.decode(root) != 0) return std::nullopt;
    return kit::items<Item>(list->_elemList);
}

// For each position, whether a later entry holds the same text: one map of
// last positions, no pairwise walk.
template <typename Item>
std::vector<bool> repeated_later(const std::vector<Item *> &entries, mgmt_text Item::*field) {
    std::unordered_map<std::string, size_t> last;
    for (size_t i = 0; i < entries.size(); ++i) last[kit::text_of(entries[i]->*field)] = i;
    std::vector<bool> out(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) out[i] = last[kit::text_of(entries[i]->*field)] > i;
    return out;
}

// The first octet of a dotted text as the system reads it: at most 19
// characters, cut at the first '.'.
int first_octet(const char *ip) {
    std::string head(ip, strnlen(ip, 19));
    head = head.substr(0, head.find('.'));
    return std::atoi(head.c_str());
}

bool same_ipv4_network(const char *host, const char *system_ip, int prefix) {
    in_addr a{}, b{};
    if (host == nullptr || system_ip == nullptr || inet_pton(AF_INET, host, &a) != 1 ||
        inet_pton(AF_INET, system_ip, &b) != 1 || prefix < 0 || prefix > 32)
        return false;
    uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    return (ntohl(a.s_addr) & mask) == (ntohl(b.s_addr) & mask);
}

// 0 when the related host names its device; else the configuration belongs
// to another release: its version is reported and -1 answered.
int static_bind_ip_check_if_dev(int session, const Static_Bind_Ip_Type *entry) {
    if (entry == nullptr) return -1;
    if ((entry->presence & STATIC_BIND_IP_TYPE_HAS_IF_DEV_NAME) != 0) return 0;
    config_version_incompatible_report(session);
    return -1;
}

int static_bind_ip_list_validate(int session, const char *, const char *, char *, const char *xml) {
    int op = kit::operation(session);
    if (op == kit::OP_DELETE || op == kit::OP_DELETE_IN_UPDATE || written_by_mode_hooks()) return 0;
    kit::record<Static_Bind_Ip_List_Type> list(KIT_BINDING(static_bind_ip_list), "static-bind-ip-list");
    kit::record<Static_Bind_Ip_Type> item(KIT_BINDING(static_bind_ip), "static-bind-ip");
    std::optional<std::vector<Static_Bind_Ip_Type *>> entries =
        fragment_entries(xml, "static-bind-ip", list, item);
    if (!entries) {
        kit::error(session, kit::ERR_BRIDGE_RECORD, "failed to convert static-bind-ip-list to C structure");
        return -1;
    }
    if (entries->empty()) return 0;
    mode_record mode(KIT_BINDING(transparent_mode), "transparent-mode");
    if (stored_mode(session, mode) != 0) return -1;
    const char *system_ip = mode->system_ip.text;
    std::vector<bool> repeated = repeated_later(*entries, &Static_Bind_Ip_Type::ip);
    for (size_t i = 0; i < entries->size(); ++i) {
        const Static_Bind_Ip_Type *entry = (*entries)[i];
        if (static_bind_ip_check_if_dev(session, entry) != 0) return -1;
        const char *ip = kit::text_of(entry->ip);
        if (first_octet(ip) >= 224) {
            kit::error(session, kit::ERR_VALUE, "%s", kNotMulticast);
            return -1;
        }
        std::string shown_system = kit::message_text(system_ip ? system_ip : "");
        std::string shown_host = kit::message_text(ip);
        if (!same_ipv4_network(ip, system_ip, mode->system_netmask)) {
            kit::error(session, kit::ERR_VALUE, kSameSubnet, shown_system.c_str());
            kit::catalogue(session, 107, {shown_host, shown_system, static_cast<const char *>(nullptr)});
            return -1;
        }
        if (repeated[i]) return kit::refuse(session, 71, "Duplicated IP address found, %s.", {shown_host});
    }
    return 0;
}

int static_bind_ip6_hosts_check(int session, const std::vector<Static_Bind_Ip6_Type *> &entries) {
    if (entries.empty()) return 0;
    mode_record mode(KIT_BINDING(transparent_mode), "transparent-mode");
    if (stored_mode(session, mode) != 0) return -1;
    if (bridge_ipv6_hosts_check(session, *mode.get()) != 0) return -1;
    const System_Ip6_Type &ip6 = mode->system_ip6;
    const char *bridge = (ip6.presence & SYSTEM_IP6_TYPE_HAS_IP6_ADDR) != 0 ? ip6.ip6_addr.text : nullptr;
    kit::ipaddr network{};
    if (bridge != nullptr && kit::ipnet_parse(bridge, &network) != 0) {
        kit::error(session, kit::ERR_VALUE, "Failed to convert bridge ipv6 static addr %s to cidr_addr",
                   kit::message_text(bridge).c_str());
        return -1;
    }
    std::vector<bool> repeated = repeated_later(entries, &Static_Bind_Ip6_Type::ip6);
    for (size_t i = 0; i < entries.size(); ++i) {
        const char *host = kit::text_of(entries[i]->ip6);
        if (validate_ipv6_host_address(session, host, 0) != 0) return -1;
        std::string shown_host = kit::message_text(host);
        if (bridge != nullptr) {
            std::string host_net = std::string(host) + "/" + std::to_string(network.prefix);
            if (kit::ipnet_equal(host_net.c_str(), bridge) != 0) {
                std::string shown_bridge = kit::message_text(bridge);
                kit::error(session, kit::ERR_VALUE, kSameSubnet, shown_bridge.c_str());
                kit::catalogue(session, 107, {shown_host, shown_bridge, static_cast<const char *>(nullptr)});
                return -1;
            }
        }
        if (repeated[i]) return kit::refuse(session, 71, "Duplicated IPv6 address found, %s.", {shown_host});
    }
    return 0;
}

int static_bind_ip6_add_check(int session, const char *xml) {
    kit::record<Static_Bind_Ip6_List_Type> list(KIT_BINDING(static_bind_ip6_list), "static-bind-ip6-list");
    kit::record<Static_Bind_Ip6_Type> item(KIT_BINDING(static_bind_ip6), "static-bind-ip6");
    std::optional<std::vector<Static_Bind_Ip6_Type *>> entries =
        fragment_entries(xml, "static-bind-ip6", list, item);
    if (!entries) {
        kit::error(session, kit::ERR_BRIDGE_RECORD, "failed to convert static-bind-ip6-list to C structure");
        return -1;
    }
    return static_bind_ip6_hosts_check(session, *entries);
}

// The hosts a delete leaves are judged as an update of the list would be,
// so that a host may go wherever the list left behind may stand.
int static_bind_ip6_left_check(int session, const char *xpath) {
    section_left left = section_as_left(kBinds6, xpath);
    if (left.what == section_left::FAILED) return -1;
    if (left.what != section_left::CHANGED) return 0;
    kit::record<Static_Bind_Ip6_List_Type> list(KIT_BINDING(static_bind_ip6_list), "static-bind-ip6-list");
    if (!list.valid() || list.decode(left.root) != 0) {
        kit::error(session, kit::ERR_BRIDGE_RECORD, "failed to convert static-bind-ip6-list to C structure");
        return -1;
    }
    return static_bind_ip6_hosts_check(session, kit::items<Static_Bind_Ip6_Type>(list->_elemList));
}

int static_bind_ip6_delete_check(int session, const char *xpath) {
    kit::selection selected(kit::document(), xpath ? xpath : "");
    if (selected.empty()) {
        kit::error(session, kit::ERR_VALUE, "Related Host doesn't exist.");
        return -1;
    }
    kit::record<Static_Bind_Ip6_Type> entry(KIT_BINDING(static_bind_ip6), "static-bind-ip6");
    // One related host at a time: the list itself, or several hosts, is no
    // host of its own.
    if (selected.size() != 1 || !entry.valid() || entry.decode(selected[0]) != 0) {
        kit::error(session, kit::ERR_VALUE, "Failed to call mgmtapi_xml2c for Static_Bind_Ip6_Type.");
        return -1;
    }
    mode_record mode(KIT_BINDING(transparent_mode), "transparent-mode");
    if (stored_mode(session, mode) != 0) return -1;
    if (static_bind_ip6_left_check(session, xpath) != 0) return -1;
    const System_Ip6_Type &ip6 = mode->system_ip6;
    if ((ip6.presence & SYSTEM_IP6_TYPE_HAS_DEFAULT_GATEWAY) != 0 &&
        kit::ipaddr_equal(kit::text_of(entry->ip6), ip6.default_gateway.text) == 0)
        return kit::refuse(session, 226, "The Related Host added by bridge default gateway cannot be deleted.");
    return 0;
}

int static_bind_ip6_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    int op = kit::operation(session);
    if (written_by_mode_hooks()) return 0;
    if (op == kit::OP_ADD || op == kit::OP_UPDATE) return static_bind_ip6_add_check(session, xml);
    if (op == kit::OP_DELETE) return static_bind_ip6_delete_check(session, xpath);
    return 0;
}

}  // namespace

}  // namespace validators

KIT_REGISTER(static_bind_ip_list_validator,
             kit::register_validator("static-bind-ip-list", validators::static_bind_ip_list_validate))
KIT_REGISTER(static_bind_ip6_list_validator,
             kit::register_validator("static-bind-ip6-list", validators::static_bind_ip6_list_validate))
