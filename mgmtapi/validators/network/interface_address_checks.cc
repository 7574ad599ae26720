// Checks of the addressing of one interface: the server lists and options of
// an IPv4 DHCP server, a device used as member of another interface, and the
// IPv6 host and network texts an interface carries.
#include "mgmtapi/validators/network/interface_address_checks.h"

#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/services/text_reads.h"

namespace validators {

namespace {

// The first text of `texts` seen before (walking stops at an entry without
// text), or nullptr. One set shared by the caller's lists.
const char *first_repeat(const std::vector<mgmt_text *> &texts, std::unordered_set<std::string> &seen) {
    for (const mgmt_text *text : texts) {
        if (text->text == nullptr) return nullptr;
        if (!seen.insert(text->text).second) return text->text;
    }
    return nullptr;
}

int duplicate_refusal(int session, const char *text) {
    std::string shown = kit::message_text(text);
    return kit::refuse(session, 71, "Duplicated %s exists.", {shown});
}

}  // namespace

int dhcp_dns_server_list_check(int session, const Dns_Server_List_Type *list) {
    if (list == nullptr) return 0;
    // Only the IPv4 entries are limited and compared.
    if (list->dns_entry.count > 3) return kit::refuse(session, 43, "DNS server can not more than 3.");
    std::unordered_set<std::string> seen;
    if (const char *repeated = first_repeat(kit::items<mgmt_text>(list->dns_entry), seen))
        return duplicate_refusal(session, repeated);
    return 0;
}

int dhcp_wins_server_list_check(int session, const Wins_Server_List_Type *list) {
    if (list == nullptr) return 0;
    if (list->wins_server.count + list->wins6_server.count > 2)
        return kit::refuse(session, 20, "WINS server can not more than 2.");
    std::unordered_set<std::string> seen;
    const char *repeated = first_repeat(kit::items<mgmt_text>(list->wins_server), seen);
    if (repeated == nullptr) repeated = first_repeat(kit::items<mgmt_text>(list->wins6_server), seen);
    if (repeated != nullptr) return duplicate_refusal(session, repeated);
    return 0;
}

int dhcp_relay_server_list_check(int session, const Dhcp_Server_Type *server) {
    if (server == nullptr || (server->presence & DHCP_SERVER_TYPE_HAS_CHOICE) == 0 ||
        server->choice.tag != DHCP_SERVER_TYPE_2_TAG_RELAY_SERVER_IP)
        return 0;
    const auto &relay = server->choice.u.relay_server_ip;
    std::unordered_set<std::string> seen;
    for (uint32_t i = 0; i < relay.n && i < 3; ++i) {
        const char *text = relay.elem[i].text;
        if (text == nullptr) break;
        if (seen.insert(text).second) continue;
        std::string shown = kit::message_text(text);
        return kit::refuse(session, 472,
                           "The server %s was not added. It is already included in the DHCP relay server list.",
                           {shown});
    }
    return 0;
}

int dhcp_server_options_check(int session, const Dhcp_Server_Type_3 *settings) {
    if (settings == nullptr) return 0;
    if ((settings->presence & DHCP_SERVER_TYPE_3_HAS_SIP_SERVER) != 0 && settings->sip_server._elemList.count >= 4) {
        kit::catalogue(session, 387, {3});
        return -1;
    }
    if ((settings->presence & DHCP_SERVER_TYPE_3_HAS_CAPWAP_AC_V4) != 0 &&
        settings->capwap_ac_v4._elemList.count >= 4) {
        kit::catalogue(session, 455);
        return -1;
    }
    // Options the appliance sets itself: subnet mask, router, DNS servers,
    // domain name, broadcast address, NetBIOS servers and node type, lease.
    static const int kOwnOptions[] = {1, 3, 6, 15, 28, 44, 46, 51};
    for (const auto *option : kit::items<Dhcp_Server_Type_3_custom_option>(settings->custom_option)) {
        for (int own : kOwnOptions) {
            if (option->code != own) continue;
            kit::catalogue(session, 456);
            return -1;
        }
    }
    return 0;
}

int check_interface_member_in_use(int session, const char *interface_device, const char *member_device) {
    if (interface_device == nullptr || member_device == nullptr)
        return kit::fail(session, "NULL pointer for name or member");
    std::optional<std::string> member_name = interface_name_by_dev(session, member_device);
    if (!member_name)
        kit::error(session, kit::ERR_GENERAL, "Interface name doesn't exist with the if-dev-name %s.",
                   kit::message_text(member_device).c_str());
    std::optional<std::string> user = svc::stored_text(kit::xpath(
        "/profile/interface-list/interface[if-item-list/item/*[if-dev-name!={}]/member-list/member[if-dev-name={}]"
        "/../../../../..][1]/name/text()",
        interface_device, member_device));
    if (!user) return 0;
    // Without an owner of the member, its device name stands for it.
    std::string shown_member = kit::message_text(member_name ? *member_name : std::string(member_device));
    std::string shown_user = kit::message_text(*user);
    kit::error(session, kit::ERR_VALUE, "Interface '%s' has been used by %s.", shown_member.c_str(),
               shown_user.c_str());
    kit::catalogue(session, 152, {"Interface", shown_member, shown_user});
    return -1;
}

int validate_ipv6_host_address(int session, const char *address, int link_local_allowed) {
    if (address == nullptr) return kit::fail(session, "No IPv6 host address to check.");
    if (std::strchr(address, '|') != nullptr) return 0;
    kit::ipaddr record{};
    if (kit::ipaddr_parse(address, &record) != 0) {
        kit::error(session, kit::ERR_VALUE, "Failed to convert str %s to ipaddr", kit::message_text(address).c_str());
        return -1;
    }
    const uint8_t *a = record.addr;
    if (a[0] == 0xff)
        return kit::refuse(session, 424,
                           "The IP address must not start with FF, which is used for IPv6 multicast addresses.");
    if (link_local_allowed == 0 && a[0] == 0xfe && (a[1] & 0xc0) == 0x80)
        return kit::refuse(session, 448,
                           "The IP address must not start with FE80::/10, which is used for IPv6 link-local addresses.");
    if (a[0] == 0x20 && a[1] == 0x02) {
        // 6to4: bits 17-48 carry the IPv4 address; its first octet decides.
        if (a[2] != 0 && a[2] != 127 && a[2] < 224) return 0;
        return kit::refuse(session, 450,
                           "The IP address is invalid. An IPv6 address that starts with 2002: is allowed only when "
                           "bits 17-48 specify a valid iPv4 address");
    }
    if (kit::ipaddr_equal(address, "::1") == 0)
        return kit::refuse(session, 221, "The IP address cannot be a localhost address.");
    if (kit::ipaddr_equal(address, "::") == 0)
        return kit::refuse(session, 222, "The IP address cannot be an unspecified address.");
    return 0;
}

int validate_ipv6_cidr_address(int session, const char *address) {
    if (address == nullptr) return -1;
    kit::ipaddr record{};
    if (kit::ipnet_parse(address, &record) != 0) {
        kit::error(session, kit::ERR_VALUE, "Failed to convert str %s to cidr_addr",
                   kit::message_text(address).c_str());
        return -1;
    }
    if (record.family != 23) return -1;
    if (record.prefix >= 136) return -1;
    if (record.prefix >= 128) return 1;
    for (int bit = record.prefix; bit < 128; ++bit)
        if ((record.addr[bit / 8] & (0x80 >> (bit % 8))) != 0) return 1;
    return 0;
}

}  // namespace validators

// PLACEHOLDER section: the checks below answer 0 until they are built.
namespace validators {
std::string ipv4_text_from_host(uint32_t) { return {}; }
uint32_t ipv4_host_from_text(const char *) { return 0; }
std::string addr_text_before_slash(const char *text) { return text ? text : ""; }
std::optional<std::string> vlan_dev_name_by_interface(int, const char *) { return std::nullopt; }
int advert_conf_check(int, const Advert_Conf_Type *) { return 0; }
int delegated_prefix_in_use_check(int, const interface_records *, const Interface_Type *, int) { return 0; }
int ipv6_default_gateway_check(int, const Ip6_If_Type *) { return 0; }
}  // namespace validators
