// Drop-in and bridge mode: the settings need an enabled physical interface
// and no enabled loopback, a sound system address, no clash with the
// interfaces' secondary addresses, the cluster or an explicit proxy, sound
// IPv6 settings, and a DHCP server or relay that fits the system network.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/transparent_mode.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/validators/network/interface_address_checks.h"

namespace validators {

namespace {

using pool_entry = Dhcp_Server_Type_3_address_pool_list_address_pool;
using secondary_entry = Secondary_Ip_List_Type_secondary_ip;

const int kMaxPools = 6;

uint32_t mask_of(int prefix) { return prefix <= 0 ? 0 : prefix >= 32 ? 0xFFFFFFFFu : 0xFFFFFFFFu << (32 - prefix); }

// The host-order number of a dotted text; 0 for none or one that does not
// convert.
uint32_t host_number(const char *text) {
    in_addr a{};
    if (text == nullptr || inet_pton(AF_INET, text, &a) != 1) return 0;
    return ntohl(a.s_addr);
}

std::string dotted(uint32_t number) {
    in_addr a{};
    a.s_addr = htonl(number);
    char buffer[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buffer, sizeof buffer);
    return buffer;
}

bool within(uint32_t value, uint32_t start, uint32_t end) { return value >= start && value <= end; }

bool drop_in_on(const Transparent_Mode_Type &mode) {
    return (mode.presence & TRANSPARENT_MODE_TYPE_HAS_DROP_IN_MODE) != 0 && mode.drop_in_mode != 0;
}
bool bridge_on(const Transparent_Mode_Type &mode) {
    return (mode.presence & TRANSPARENT_MODE_TYPE_HAS_DROP_IN_MODE) != 0 && mode.drop_in_mode == 0;
}

int interfaces_check(int session) {
    if (!kit::exists(session, "/profile/interface-list/interface/if-item-list/item/physical-if[enabled=1]"))
        return kit::refuse(session, 345, "Drop-in/bridge mode is not allowed when all interfaces are disabled.");
    if (kit::exists(session, "/profile/interface-list/interface/if-item-list/item/loopback-if[enabled=1]"))
        return kit::refuse(session, 537,
                           "You cannot set the network mode to Drop-in or Bridge when a loopback interface is enabled.");
    return 0;
}

int system_address_check(int session, const Transparent_Mode_Type &mode) {
    if (bridge_external_type_test(mode) != 0) {
        if ((mode.presence & TRANSPARENT_MODE_TYPE_HAS_MANAGEMENT_IP) != 0 && kit::has_text(mode.management_ip))
            return 0;
        kit::catalogue(session, 547);
        return -1;
    }
    const char *ip = mode.system_ip.text;
    if (!kit::has_text(mode.system_ip) || mode.system_netmask == 0)
        return kit::fail(session, "The system IP address and its netmask are required.");
    std::string mask = dotted(mask_of(mode.system_netmask));
    std::string shown = kit::message_text(ip);
    int network = kit::ipv4_is_network_address(ip, mask.c_str());
    int broadcast = network < 0 ? -1 : kit::ipv4_is_broadcast_address(ip, mask.c_str());
    int multicast = broadcast < 0 ? -1 : kit::ipv4_is_multicast(ip);
    if (network == 1) {
        kit::catalogue(session, 117, {shown, mask});
        return -1;
    }
    if (broadcast == 1) {
        kit::catalogue(session, 118, {shown, mask});
        return -1;
    }
    if (multicast == 1) {
        kit::catalogue(session, 119, {shown});
        return -1;
    }
    if (network < 0 || broadcast < 0 || multicast < 0) {
        kit::catalogue(session, 15);
        return -1;
    }
    return 0;
}

// In drop-in mode the system address shares the interfaces' networks, so it
// must not be, or share the network of, a secondary address.
int secondary_address_check(int session, const Transparent_Mode_Type &mode) {
    auto entries = kit::read_records<secondary_entry>(
        kit::xpath("/profile/interface-list/interface/if-item-list/item/physical-if/secondary-ip-list/secondary-ip"),
        KIT_BINDING(secondary_ip), "secondary-ip");
    if (!entries) return kit::fail(session, "The secondary addresses of the interfaces cannot be read.");
    const char *system_ip = kit::text_of(mode.system_ip);
    uint32_t system_net = host_number(system_ip) & mask_of(mode.system_netmask);
    for (const auto &entry : *entries) {
        const secondary_entry &secondary = *entry->get();
        if (secondary.ip.text == nullptr) continue;
        bool same = std::strcmp(secondary.ip.text, system_ip) == 0 ||
                    (host_number(secondary.ip.text) & mask_of(secondary.netmask)) == system_net;
        if (!same) continue;
        std::string shown = kit::message_text(system_ip);
        return kit::refuse(session, 81,
                           "The system IP %s should not be the same (subnet) as any interface's secondary IP.",
                           {shown});
    }
    return 0;
}

int ipv6_settings_check(int session, const Transparent_Mode_Type &mode) {
    const System_Ip6_Type &ip6 = mode.system_ip6;
    bool autoconf = ip6.autoconf == 1, dhcp6 = ip6.dhcp6_client == 1;
    bool gateway = (ip6.presence & SYSTEM_IP6_TYPE_HAS_DEFAULT_GATEWAY) != 0 && kit::has_text(ip6.default_gateway);
    const char *address = (ip6.presence & SYSTEM_IP6_TYPE_HAS_IP6_ADDR) != 0 ? ip6.ip6_addr.text : nullptr;
    if (gateway && address == nullptr) return kit::refuse(session, 222, "You must specify an static IPv6 address.");
    if (address != nullptr) {
        std::string host(address);
        host = host.substr(0, host.find('/'));
        if (validate_ipv6_host_address(session, host.c_str(), 0) != 0) return -1;
        if (validate_ipv6_cidr_address(session, address) <= 0)
            return kit::refuse(session, 225, "The IP address cannot be an anycast address.");
    }
    if (autoconf && !gateway) return 0;
    if (dhcp6 && !gateway) {
        kit::error(session, kit::ERR_VALUE, "%d", 497);
        kit::catalogue(session, 497);
        return -1;
    }
    if (!gateway)
        return kit::refuse(session, 497,
                           "You must specify an IPv6 default gateway or enable IP address autoconfiguration or "
                           "enable DHCPv6.");
    const char *gateway_text = ip6.default_gateway.text;
    kit::ipaddr network{};
    if (kit::ipnet_parse(address, &network) != 0) {
        kit::error(session, kit::ERR_VALUE, "Failed to convert str %s to cidr_addr", kit::message_text(address).c_str());
        return -1;
    }
    std::string gateway_net = std::string(gateway_text) + "/" + std::to_string(network.prefix);
    if (kit::ipaddr_is_link_local(gateway_text) != 0 && kit::ipnet_equal(gateway_net.c_str(), address) != 0) {
        std::string shown = kit::message_text(gateway_text);
        return kit::refuse(session, 216, "The IPv6 default gateway %s is not reachable from any IP addresses.",
                           {shown});
    }
    return validate_ipv6_host_address(session, gateway_text, 1);
}

int cluster_check(int session, const Transparent_Mode_Type &mode) {
    if (!drop_in_on(mode)) {
        if (kit::exists(session, "/profile/system-parameters/cluster[enabled=1]/mode"))
            return kit::refuse(session, 21, "No bridge mode in cluster.");
        return 0;
    }
    if (kit::exists(session, "/profile/system-parameters/cluster[enabled=1 and mode=1]"))
        return kit::refuse(session, 57, "Only A/P mode is allowed in drop-in mode.");
    return 0;
}

// The pools of the bridge's DHCP server lie in the system network, hold
// neither the system address, its gateway nor the broadcast address, run
// upwards and do not overlap.
int address_pool_check(int session, const mgmt_list &pools, const char *system_ip, int prefix, const char *gateway) {
    if (pools.count > kMaxPools) {
        kit::error(session, kit::ERR_VALUE, "Address pool cann't have more than %d members.", kMaxPools);
        return -1;
    }
    uint32_t mask = mask_of(prefix), ip = host_number(system_ip);
    uint32_t network = ip & mask, broadcast = ip | ~mask;
    std::string mask_text = dotted(mask);
    std::vector<std::pair<uint32_t, uint32_t>> earlier;
    for (const pool_entry *pool : kit::items<pool_entry>(pools)) {
        uint32_t start = host_number(pool->start_ip.text), end = host_number(pool->end_ip.text);
        std::string shown_start = kit::message_text(kit::text_of(pool->start_ip));
        std::string shown_end = kit::message_text(kit::text_of(pool->end_ip));
        if (within(ip, start, end)) {
            std::string shown = kit::message_text(system_ip);
            return kit::refuse(session, 75, "Interface IP address %s cann't be in the dhcp address pool.", {shown});
        }
        if (gateway != nullptr && within(host_number(gateway), start, end)) {
            std::string shown = kit::message_text(gateway);
            return kit::refuse(session, 75, "Interface gateway address %s cann't be in the dhcp address pool.",
                               {shown});
        }
        if (broadcast == start || broadcast == end)
            return kit::refuse(session, 76, "Broadcast IP address %s cann't be in the address pool.",
                               {dotted(broadcast)});
        if ((start & mask) != network || (end & mask) != network) {
            kit::error(session, kit::ERR_VALUE,
                       "The starting and ending IP addresses must be on the same subnet of the interface IP address.");
            kit::catalogue(session, 182, {shown_start, shown_end, kit::message_text(system_ip), mask_text});
            return -1;
        }
        if (end < start) {
            kit::error(session, kit::ERR_VALUE, "End IP address %s should greater than start IP address %s.",
                       shown_end.c_str(), shown_start.c_str());
            kit::catalogue(session, 104, {shown_start, shown_end});
            return -1;
        }
        // At most six pools: the pairwise test stays small.
        for (const auto &range : earlier)
            if (start <= range.second && range.first <= end)
                return kit::refuse(session, 112, "Overlaps, range %s-%s.", {shown_start, shown_end});
        earlier.emplace_back(start, end);
    }
    return 0;
}

int dhcp_server_check(int session, const Transparent_Mode_Type &mode) {
    if ((mode.presence & TRANSPARENT_MODE_TYPE_HAS_DHCP_SERVER) == 0) return 0;
    const Dhcp_Server_Type &server = mode.dhcp_server;
    bool has_choice = (server.presence & DHCP_SERVER_TYPE_HAS_CHOICE) != 0;
    if (server.server_type == 2 && has_choice && server.choice.tag == DHCP_SERVER_TYPE_2_TAG_RELAY_SERVER_IP)
        return dhcp_relay_server_list_check(session, &server);
    if (server.server_type != 1 || !has_choice || server.choice.tag != DHCP_SERVER_TYPE_2_TAG_GROUP_1) return 0;
    const Dhcp_Server_Type_3 &settings = server.choice.u.group_1;
    const char *system_ip = kit::text_of(mode.system_ip);
    const char *gateway = (mode.presence & TRANSPARENT_MODE_TYPE_HAS_SYSTEM_GATEWAY) != 0 && kit::has_text(mode.system_gateway)
                              ? mode.system_gateway.text
                              : nullptr;
    if (address_pool_check(session, settings.address_pool_list._elemList, system_ip, mode.system_netmask, gateway) != 0)
        return -1;
    if ((settings.presence & DHCP_SERVER_TYPE_3_HAS_DNS_SERVER_LIST) != 0 &&
        dhcp_dns_server_list_check(session, &settings.dns_server_list) != 0)
        return -1;
    if ((settings.presence & DHCP_SERVER_TYPE_3_HAS_WINS_SERVER_LIST) != 0 &&
        dhcp_wins_server_list_check(session, &settings.wins_server_list) != 0)
        return -1;
    if ((settings.presence & DHCP_SERVER_TYPE_3_HAS_RESERVED_ADDRESS_LIST) != 0) {
        using reserved = Dhcp_Server_Type_3_reserved_address_list_reserved_address;
        for (const reserved *entry : kit::items<reserved>(settings.reserved_address_list._elemList))
            if (kit::ipv4_host_equal(entry->reserved_ip.text, system_ip) == 1)
                return kit::refuse(session, 439,
                                   "DHCP reservation ip address cannot be same with interface ip address.");
    }
    return dhcp_server_options_check(session, &settings);
}

int transparent_mode_validate(int session, const char *, const char *, char *, const char *xml) {
    int op = kit::operation(session);
    if (op != kit::OP_ADD && op != kit::OP_UPDATE) return 0;
    kit::record<Transparent_Mode_Type> own(KIT_BINDING(transparent_mode), "transparent-mode");
    const Transparent_Mode_Type *mode =
        xml ? kit::request_record<Transparent_Mode_Type>(KIT_BINDING(transparent_mode), "transparent-mode", xml)
            : nullptr;
    if (mode == nullptr) {
        if (xml == nullptr || !own.valid() || own.decode(std::string(xml)) != 0) {
            kit::error(session, kit::ERR_VALUE, "failed to convert transparent-mode to C structure");
            return -1;
        }
        mode = own.get();
    }
    if (interfaces_check(session) != 0) return -1;
    if (system_address_check(session, *mode) != 0) return -1;
    if (drop_in_on(*mode) && secondary_address_check(session, *mode) != 0) return -1;
    if (bridge_ipv6_enabled(*mode) != 0 && ipv6_settings_check(session, *mode) != 0) return -1;
    if (cluster_check(session, *mode) != 0) return -1;
    if (bridge_on(*mode) && explicit_proxy_service_in_use(session) != 0)
        return kit::refuse(session, 518,
                           "You cannot configure the network in bridge mode when an explicit web proxy policy is "
                           "configured.");
    return dhcp_server_check(session, *mode);
}

}  // namespace

}  // namespace validators

KIT_REGISTER(transparent_mode_validator,
             kit::register_validator("transparent-mode", validators::transparent_mode_validate))
