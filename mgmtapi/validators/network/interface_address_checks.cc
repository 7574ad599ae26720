// Checks of the addressing of one interface: the server lists and options of
// an IPv4 DHCP server, a device used as member of another interface, and the
// IPv6 host and network texts an interface carries.
#include "mgmtapi/validators/network/interface_address_checks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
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
    // Texts are compared as written, not as addresses, so "::1" and "0::1" count as different. The
    // set stores its own copies, while the returned pointer is the text of the list entry itself.
    for (const mgmt_text *text : texts) {
        if (text->text == nullptr) return nullptr;
        if (!seen.insert(text->text).second) return text->text;
    }
    return nullptr;
}

// Shared ending for the DNS and WINS lists: both report a repeat under catalogue entry 71, with
// the text passed through kit::message_text before it goes into the message.
int duplicate_refusal(int session, const char *text) {
    std::string shown = kit::message_text(text);
    return kit::refuse(session, 71, "Duplicated %s exists.", {shown});
}

}  // namespace

// Accepts a missing list. The count is tested before the texts, so four entries are refused for
// their number even when two of them are equal; three or fewer go on to the comparison.
int dhcp_dns_server_list_check(int session, const Dns_Server_List_Type *list) {
    if (list == nullptr) return 0;
    // Only the IPv4 entries are limited and compared.
    if (list->dns_entry.count > 3) return kit::refuse(session, 43, "DNS server can not more than 3.");
    std::unordered_set<std::string> seen;
    if (const char *repeated = first_repeat(kit::items<mgmt_text>(list->dns_entry), seen))
        return duplicate_refusal(session, repeated);
    return 0;
}

// The limit of two covers both families together: one IPv4 and one IPv6 server pass, two IPv4 and
// one IPv6 do not.
int dhcp_wins_server_list_check(int session, const Wins_Server_List_Type *list) {
    if (list == nullptr) return 0;
    if (list->wins_server.count + list->wins6_server.count > 2)
        return kit::refuse(session, 20, "WINS server can not more than 2.");
    std::unordered_set<std::string> seen;
    const char *repeated = first_repeat(kit::items<mgmt_text>(list->wins_server), seen);
    // The second list is walked with the set already filled by the first, so a text that stands
    // once in each list is also a repeat. An entry without text in the first list ends only that
    // walk.
    if (repeated == nullptr) repeated = first_repeat(kit::items<mgmt_text>(list->wins6_server), seen);
    if (repeated != nullptr) return duplicate_refusal(session, repeated);
    return 0;
}

int dhcp_relay_server_list_check(int session, const Dhcp_Server_Type *server) {
    // The tag has to name the relay member before the union is read through it. A server without a
    // choice, or with another one, has no relay list and passes.
    if (server == nullptr || (server->presence & DHCP_SERVER_TYPE_HAS_CHOICE) == 0 ||
        server->choice.tag != DHCP_SERVER_TYPE_2_TAG_RELAY_SERVER_IP)
        return 0;
    const auto &relay = server->choice.u.relay_server_ip;
    std::unordered_set<std::string> seen;
    // Stops at whichever comes first: the stored count, three elements, or an element without
    // text. Elements behind that point are not compared.
    for (uint32_t i = 0; i < relay.n && i < 3; ++i) {
        const char *text = relay.elem[i].text;
        if (text == nullptr) break;
        // A successful insert means the text is new, so the loop moves on; the lines below run for
        // a repeat and leave at the first one.
        if (seen.insert(text).second) continue;
        std::string shown = kit::message_text(text);
        return kit::refuse(session, 472,
                           "The server %s was not added. It is already included in the DHCP relay server list.",
                           {shown});
    }
    return 0;
}

// Checks run in a fixed order, SIP servers, then CAPWAP controllers, then custom options, and the
// first failure is the one reported. In both lists three entries pass and a fourth is refused.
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
    // One match is enough to refuse the whole settings. A custom option with code 6, for example,
    // is found in kOwnOptions and ends the check with catalogue entry 456; a code outside the
    // table passes.
    for (const auto *option : kit::items<Dhcp_Server_Type_3_custom_option>(settings->custom_option)) {
        for (int own : kOwnOptions) {
            if (option->code != own) continue;
            kit::catalogue(session, 456);
            return -1;
        }
    }
    return 0;
}

// Looks for another interface that already has the member device in its member list. The interface
// being edited is left out by its device name, so saving it again with a member it already holds
// is no conflict.
int check_interface_member_in_use(int session, const char *interface_device, const char *member_device) {
    if (interface_device == nullptr || member_device == nullptr)
        return kit::fail(session, "NULL pointer for name or member");
    // The name is wanted for the message alone. When the look-up finds none, an error is recorded
    // but the search for a user still runs, and its outcome decides the result.
    std::optional<std::string> member_name = interface_name_by_dev(session, member_device);
    if (!member_name)
        kit::error(session, kit::ERR_GENERAL, "Interface name doesn't exist with the if-dev-name %s.",
                   kit::message_text(member_device).c_str());
    // The whole member path sits inside the predicate of interface, where it is an existence test:
    // an item with a device other than the first argument must list the member. The five parent
    // steps lead from member back to interface, and [1] takes the first interface that matches.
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

// Returns 0 for a usable host address. The parsed bytes are tested rather than the text, so the
// spelling of an address does not matter. A non-zero `link_local_allowed` lifts the link-local
// refusal and nothing else.
int validate_ipv6_host_address(int session, const char *address, int link_local_allowed) {
    if (address == nullptr) return kit::fail(session, "No IPv6 host address to check.");
    // A text with '|' refers to a named prefix, in the form name, bar, rest. It is not a plain
    // address that could be parsed here, so it is accepted before the parser sees it.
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
    // FE80::/10 fixes ten bits: the whole first byte and the top two bits of the second. With
    // fe80:: and febf:: the masked second byte is 0x80 and they match; with fec0:: it is 0xc0 and
    // does not.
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
    // kit::ipaddr_equal is used like a comparison function here: 0 means equal. Reading it as a
    // truth value would turn this test and the next around.
    if (kit::ipaddr_equal(address, "::1") == 0)
        return kit::refuse(session, 221, "The IP address cannot be a localhost address.");
    if (kit::ipaddr_equal(address, "::") == 0)
        return kit::refuse(session, 222, "The IP address cannot be an unspecified address.");
    return 0;
}

// Three results: 0 when the text is a network address, 1 when it names a host, -1 when it is
// unusable. Callers must tell 1 from -1, as both are non-zero. Among the -1 cases, only a parse
// failure records an error here.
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
    // Looks for a set bit after the prefix, counting bits from the left. For 2001:db8:0:8::/60 the
    // first one is bit 60, in byte 7 under mask 0x08; it is set, so the result is 1.
    // 2001:db8:0:10::/60 has no bit set from there on and gives 0.
    for (int bit = record.prefix; bit < 128; ++bit)
        if ((record.addr[bit / 8] & (0x80 >> (bit % 8))) != 0) return 1;
    return 0;
}

}  // namespace validators

// ---- address texts, router advertisement, delegated prefix, IPv6 gateway
namespace validators {

namespace {

const char *const kPrefixXpath = "/profile/system-parameters/ip6-prefix-list/ip6-prefix[prefix-name={}]";

// The record with every bit after its prefix length cleared; false for a
// length beyond 128.
bool network_of(const kit::ipaddr &record, kit::ipaddr &network) {
    // Works on a copy, so the caller's record keeps its host bits, and the network keeps the
    // family and prefix length of the record. Callers rely on that to compare an address with its
    // own network.
    network = record;
    return kit::ipv6_addr2ipv6_net(network.addr, record.prefix) == 0;
}

bool same_address(const kit::ipaddr &a, const kit::ipaddr &b) { return kit::ipaddr_record_compare(&a, &b) == 0; }

// Returns a pointer into the item, or nullptr when the item kind has no case here or its IPv6
// settings are not present. The tag selects the union member that may be read, and the presence
// bit must be tested on that same member. An item kind missing here is passed over by the search
// for prefix references.
const Ip6_If_Type *item_ip6(const If_Item_List_Type_item *item) {
    switch (item->choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF:
        return item->choice.u.physical_if.presence & PHYSICAL_IF_TYPE_HAS_IP6_IF ? &item->choice.u.physical_if.ip6_if
                                                                                  : nullptr;
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF:
        return item->choice.u.vlan_if.presence & VLAN_IF_TYPE_HAS_IP6_IF ? &item->choice.u.vlan_if.ip6_if : nullptr;
    case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF:
        return item->choice.u.bridge_if.presence & BRIDGE_IF_TYPE_HAS_IP6_IF ? &item->choice.u.bridge_if.ip6_if
                                                                              : nullptr;
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF:
        return item->choice.u.la_if.presence & LA_IF_TYPE_HAS_IP6_IF ? &item->choice.u.la_if.ip6_if : nullptr;
    default:
        return nullptr;
    }
}

// Covers the same four item kinds as item_ip6. The pointer belongs to the item and can be nullptr.
const char *item_device(const If_Item_List_Type_item *item) {
    switch (item->choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: return item->choice.u.physical_if.if_dev_name.text;
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF: return item->choice.u.vlan_if.if_dev_name.text;
    case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF: return item->choice.u.bridge_if.if_dev_name.text;
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: return item->choice.u.la_if.if_dev_name.text;
    default: return nullptr;
    }
}

// strncmp stops at the end of the shorter text, so a text shorter than `head` does not match and
// nothing is read past its end.
bool starts_with(const mgmt_text &text, const std::string &head) {
    return text.text != nullptr && std::strncmp(text.text, head.c_str(), head.size()) == 0;
}

// One advertised prefix taken apart: its prefix name and network, or the
// class-1 text of the step it failed at.
struct advert_network {
    prefixed_text split;
    kit::ipaddr network{};
    std::string failure;  // empty when it converted
};

// Records a failure as text instead of reporting it, because advert_conf_check converts the list
// up front but must report problems in list order. Once the split succeeds, `split` stays filled
// even if a later step fails, which lets the caller check the prefix name before it reports the
// conversion.
advert_network advert_network_of(const Advert_Prefix_Type &prefix) {
    advert_network out;
    const char *text = prefix.ip6_network_addr.text;
    if (!split_prefixed(text, out.split)) {
        out.failure = "Fail to extract prefixed address";
        return out;
    }
    kit::ipaddr record{};
    if (kit::ipnet_parse(out.split.address.c_str(), &record) != 0) {
        out.failure = "Fail to convert string " + kit::message_text(text) + " to cidr";
        return out;
    }
    if (!network_of(record, out.network)) out.failure = "Fail to call ipv6_addr2ipv6_net";
    return out;
}

// Equal prefixes: the same prefix name (or none) and the same network
// address; the lengths are not compared.
std::string advert_key(const advert_network &n) {
    // The leading digit keeps a prefix without a name apart from a named one. The name comes from
    // a C string and cannot contain a zero byte, so the one added after it marks its end and the
    // raw address bytes that follow cannot be taken for part of it.
    std::string key(n.split.named ? "1" : "0");
    key += n.split.name;
    key.push_back('\0');
    key.append(reinterpret_cast<const char *>(n.network.addr), sizeof n.network.addr);
    key += std::to_string(n.network.family);
    return key;
}

// Searches one interface's IPv6 settings for texts that begin with `reference`. It returns -1 at
// the first hit without a message; prefix_name_referenced reports it, once.
int prefix_referenced_in(int session, const Ip6_If_Type &ip6, const std::string &reference) {
    for (const auto *addr : kit::items<Ip6_If_Type_static_addr6_list_static_addr6>(ip6.static_addr6_list._elemList))
        if (starts_with(addr->ip6_addr, reference)) return -1;
    if ((ip6.presence & IP6_IF_TYPE_HAS_ADVERT_CONF) &&
        (ip6.advert_conf.presence & ADVERT_CONF_TYPE_HAS_ADVERT_PREFIX_LIST))
        for (const auto *prefix : kit::items<Advert_Prefix_Type>(ip6.advert_conf.advert_prefix_list._elemList))
            if (starts_with(prefix->ip6_network_addr, reference)) return -1;
    // Pools and reservations are looked at only with server type 1 and the settings member
    // selected by the tag. The tests must stay in front of the access to u.group_1, which is part
    // of a union.
    if ((ip6.presence & IP6_IF_TYPE_HAS_DHCP6_SERVER) && ip6.dhcp6_server.server_type == 1 &&
        (ip6.dhcp6_server.presence & DHCP6_SERVER_TYPE_HAS_CHOICE) &&
        ip6.dhcp6_server.choice.tag == DHCP6_SERVER_TYPE_2_TAG_GROUP_1) {
        const Dhcp6_Server_Type_3 &settings = ip6.dhcp6_server.choice.u.group_1;
        if (settings.presence & DHCP6_SERVER_TYPE_3_HAS_ADDRESS6_POOL_LIST)
            for (const auto *pool : kit::items<Dhcp6_Server_Type_3_address6_pool_list_address6_pool>(
                     settings.address6_pool_list._elemList))
                if (starts_with(pool->start_ip6, reference) || starts_with(pool->end_ip6, reference)) return -1;
        if (settings.presence & DHCP6_SERVER_TYPE_3_HAS_RESERVED_ADDRESS6_LIST)
            for (const auto *reserved : kit::items<Dhcp6_Server_Type_3_reserved_address6_list_reserved_address6>(
                     settings.reserved_address6_list._elemList))
                if (starts_with(reserved->reserved_ip6, reference)) return -1;
    }
    (void)session;
    return 0;
}

// -1 (catalogue 495) when an interface's addresses, advertised prefixes or
// DHCPv6 pools and reservations use the prefix `name`.
int prefix_name_referenced(int session, const interface_records &interfaces, const std::string &name) {
    // The bar belongs to the search text: "eth0_prefix|" matches "eth0_prefix|::1" but not
    // "eth0_prefix2|::1", which the bare name would match as well.
    const std::string reference = name + "|";
    for (const Interface_Type *interface : interfaces) {
        if (interface == nullptr || !(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) continue;
        for (const auto *item : kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList)) {
            const Ip6_If_Type *ip6 = item_ip6(item);
            if (ip6 == nullptr || prefix_referenced_in(session, *ip6, reference) == 0) continue;
            kit::catalogue(session, 495);
            return -1;
        }
    }
    return 0;
}

}  // namespace

// Splits a text into an optional prefix name and the address. On failure it returns false and
// leaves `out` as it was, since the fields are assigned after the split has succeeded.
bool split_prefixed(const char *text, prefixed_text &out) {
    if (text == nullptr) return false;
    // Each part is at most as long as the whole text, so a buffer of its length plus the closing
    // zero is enough for either of them.
    const size_t size = std::strlen(text) + 1;
    std::string name(size, '\0'), address(size, '\0');
    const int named = kit::ipaddr_split_pair(text, name.data(), size, address.data(), size);
    if (named < 0) return false;
    out.named = named == 1;
    // The buffers are padded with zero bytes to their full size. Assigning from c_str() cuts each
    // at its first zero; copying the strings whole would carry the padding into later comparisons
    // and keys.
    out.name.assign(name.c_str());
    out.address.assign(address.c_str());
    return true;
}

bool ip6_prefix_exists(int session, const std::string &name) {
    return kit::exists(session, kit::xpath(kPrefixXpath, name));
}

// Writes address and prefix length. Family 2 drops the length when it is 32 or 0, while family 23
// keeps it in all cases, so a single IPv6 address ends in /128. Failures come back as the words
// "invalid" or "unknown", not as an empty text.
std::string ipnet_text(const kit::ipaddr &record) {
    if (record.family != 2 && record.family != 23) return "invalid";
    char buffer[IPADDR_TEXT_MAX + 16];
    std::string text = kit::ipaddr_to_text(&record, buffer, sizeof buffer);
    if (text == "unknown" || text == "console") return "unknown";
    if (record.family == 2 && (record.prefix == 32 || record.prefix == 0)) return text;
    return text + "/" + std::to_string(record.prefix);
}

// The most significant byte is written first: 0xC0A80101 becomes 192.168.1.1.
std::string ipv4_text_from_host(uint32_t number) {
    return std::to_string((number >> 24) & 0xff) + "." + std::to_string((number >> 16) & 0xff) + "." +
           std::to_string((number >> 8) & 0xff) + "." + std::to_string(number & 0xff);
}

uint32_t ipv4_host_from_text(const char *text) {
    uint8_t bytes[4] = {};
    if (text == nullptr || kit::ipv4_pton(text, bytes) != 1) return 0;
    // Each byte is widened to uint32_t before the shift. Left as uint8_t it would be promoted to a
    // signed int, and a first octet of 128 or more shifted by 24 would not fit.
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

std::string addr_text_before_slash(const char *text) {
    if (text == nullptr) return {};
    const char *slash = std::strchr(text, '/');
    return slash ? std::string(text, static_cast<size_t>(slash - text)) : std::string(text);
}

std::optional<std::string> vlan_dev_name_by_interface(int session, const char *name) {
    if (name == nullptr) return std::nullopt;
    std::optional<std::string> device = svc::dispatched_text(
        session, kit::xpath("/profile/interface-list/interface[name={}]/if-item-list/item/vlan-if/if-dev-name/text()",
                            name));
    // An empty device name is treated like a missing one, so a caller that finds a value in the
    // result has a non-empty name.
    if (!device || device->empty()) return std::nullopt;
    return device;
}

// Tests the intervals and the router lifetime first, then the prefixes in list order, and stops at
// the first problem. A configuration without prefixes passes once the times are accepted.
int advert_conf_check(int session, const Advert_Conf_Type *conf) {
    if (conf == nullptr) return kit::fail(session, "Null pointer of advert");
    const int maximum = conf->presence & ADVERT_CONF_TYPE_HAS_MAX_RTR_ADV_INTERVAL ? conf->max_rtr_adv_interval : 600;
    // The cast drops the fraction: the default maximum of 600 gives 450, and a maximum of 10 gives
    // 7. A minimum equal to the bound is accepted.
    const int minimum_bound = static_cast<int>(maximum * 0.75);
    const int minimum = conf->presence & ADVERT_CONF_TYPE_HAS_MIN_RTR_ADV_INTERVAL ? conf->min_rtr_adv_interval : 200;
    // A lifetime of 0 is exempt; any other present value has to reach the maximum interval. An
    // absent lifetime is not tested.
    if ((conf->presence & ADVERT_CONF_TYPE_HAS_ADVERT_DEFAULT_LIFE_TIME) && conf->advert_default_life_time != 0 &&
        conf->advert_default_life_time < maximum)
        return kit::refuse(session, 218, "The lifetime must be 0 or between %d and %d.", {maximum, 9000});
    if (minimum > minimum_bound)
        return kit::refuse(session, 214,
                           "Mismatched minimum and maximum time intervals for router advertisements. The minimum "
                           "time interval must be no less than %d seconds and no greater than %d (0.75 * maximum "
                           "time interval) seconds",
                           {3, minimum_bound});
    if (!(conf->presence & ADVERT_CONF_TYPE_HAS_ADVERT_PREFIX_LIST)) return 0;
    const std::vector<Advert_Prefix_Type *> prefixes = kit::items<Advert_Prefix_Type>(conf->advert_prefix_list._elemList);
    if (prefixes.empty()) return 0;

    // Every prefix taken apart once; for each, the next later one that fails
    // to convert and the next later one of the same network, so that the
    // overlap test of each prefix against the later ones is a look-up.
    const size_t n = prefixes.size();
    std::vector<advert_network> networks;
    networks.reserve(n);
    for (const Advert_Prefix_Type *prefix : prefixes) networks.push_back(advert_network_of(*prefix));
    std::vector<size_t> next_failure(n, n), next_same(n, n);
    std::unordered_map<std::string, size_t> later;
    // Walking backwards keeps the nearest later index of each key in `later`. With the same
    // network at 0, 2 and 4, index 2 gets 4 and index 0 gets 2. The value n stands for "none".
    // Entries that failed have no network to key on and stay out of the map.
    for (size_t i = n; i-- > 0;) {
        if (i + 1 < n) next_failure[i] = networks[i + 1].failure.empty() ? next_failure[i + 1] : i + 1;
        if (!networks[i].failure.empty()) continue;
        std::string key = advert_key(networks[i]);
        auto found = later.find(key);
        if (found != later.end()) next_same[i] = found->second;
        later[key] = i;
    }

    uint64_t valid = 2592000, preferred = 604800;
    for (size_t i = 0; i < n; ++i) {
        const Advert_Prefix_Type &prefix = *prefixes[i];
        if (prefix.presence & ADVERT_PREFIX_TYPE_HAS_VALID_LIFE_TIME) valid = prefix.valid_life_time;
        if (prefix.presence & ADVERT_PREFIX_TYPE_HAS_PREFER_LIFE_TIME) preferred = prefix.prefer_life_time;
        // Equal lifetimes pass; only a preferred lifetime above the valid one is refused.
        if (valid < preferred)
            return kit::refuse(session, 213, "The prefered lifetime can not be greater than the valid lifetime");
        const advert_network &own = networks[i];
        // The order of the reports matters here: a text that cannot be split comes first, as it
        // has no name to look up, then an unknown prefix name, and only then a failed conversion.
        if (!own.failure.empty() && own.failure == "Fail to extract prefixed address")
            return kit::fail(session, own.failure.c_str());
        if (own.split.named && !ip6_prefix_exists(session, own.split.name)) {
            std::string shown = kit::message_text(own.split.name);
            return kit::refuse(session, 496, "The prefix name %s does not exist.", {shown});
        }
        if (!own.failure.empty()) return kit::fail(session, own.failure.c_str());
        kit::ipaddr address{};
        // Parsed again because own.network has its host bits cleared already. The two differ when
        // the text had host bits set: 2001:db8::5/64 is compared with 2001:db8:: and refused.
        kit::ipnet_parse(own.split.address.c_str(), &address);
        if (!same_address(address, own.network))
            return kit::refuse(session, 451, "Prefix must be a network address in this format: x:x::/64.");
        // The nearer of the two decides, as if each later prefix were tried in turn. With prefixes
        // A, B, A the first gives j = 2 and an overlap; if B cannot be converted, j = 1 and that
        // failure is reported while the first prefix is being handled.
        const size_t j = std::min(next_failure[i], next_same[i]);
        if (j == n) continue;
        if (j == next_failure[i]) return kit::fail(session, networks[j].failure.c_str());
        const std::string network = ipnet_text(own.network);
        const std::string shown_later = kit::message_text(kit::text_of(prefixes[j]->ip6_network_addr));
        const std::string shown_own =
            own.split.named ? kit::message_text(own.split.name) + "|" + network : network;
        kit::error(session, kit::ERR_GENERAL, "%s overlaps with %s", shown_later.c_str(), shown_own.c_str());
        kit::catalogue(session, 191, {shown_later, network});
        return -1;
    }
    return 0;
}

// Refuses to let a delegated prefix go while interfaces still refer to it. It returns 0 early when
// there is nothing to lose: another item type, an interface that is kept and still has its prefix
// delegation settings, no device name, or no such prefix stored.
int delegated_prefix_in_use_check(int session, const interface_records *stored, const Interface_Type *interface,
                                  int deleting) {
    if (interface == nullptr) return kit::fail(session, "delegated_prefix_in_use_check: no interface");
    const If_Item_List_Type_item *item = interface_first_item(interface);
    if (item == nullptr) return kit::fail(session, "delegated_prefix_in_use_check: the interface has no item");
    if (item->item_type != 1 && item->item_type != 2 && item->item_type != 9) return 0;
    const char *device = item_device(item);
    const Ip6_If_Type *ip6 = item_ip6(item);
    const bool delegating = ip6 != nullptr && (ip6->presence & IP6_IF_TYPE_HAS_EXTERNAL_IF) &&
                            (ip6->external_if.presence & EXTERNAL6_IF_TYPE_HAS_DHCP6_CLIENT_PD);
    if (deleting == 0 && delegating) return 0;
    if (device == nullptr) return 0;
    // The name the interface upkeep gives the delegated prefix, whole.
    const std::string name = std::string(device) + "_prefix";
    if (!ip6_prefix_exists(session, name)) return 0;
    // With the caller's records the check needs no further read. Without them the list is fetched
    // and decoded below, and both ways end in the same search.
    if (stored != nullptr) return prefix_name_referenced(session, *stored, name);

    std::optional<std::string> read = kit::get(
        session, std::string("/profile/interface-list/interface[if-item-list/item/item-type=1  or "
                             "if-item-list/item/item-type=2 or if-item-list/item/item-type=9 or "
                             "if-item-list/item/item-type=6]"));
    if (!read) return kit::fail(session, "delegated_prefix_in_use_check: no interface list to read");
    kit::record<Interface_List_Type> list(KIT_BINDING(interface_list), "interface-list");
    if (!list.valid()) return kit::fail(session, "delegated_prefix_in_use_check: out of memory");
    // The query yields interface elements without a common parent, so they are wrapped in the root
    // element the list binding was set up with. A decoding failure returns the decoder's own
    // status, not a fixed -1.
    if (int status = list.decode("<interface-list>" + *read + "</interface-list>", session); status != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to c structure");
        return status;
    }
    const std::vector<Interface_Type *> decoded = kit::items<Interface_Type>(list->_elemList);
    return prefix_name_referenced(session, interface_records(decoded.begin(), decoded.end()), name);
}

// Decides by three facts: autoconfiguration, a gateway text and static addresses. Without a
// gateway, autoconfiguration or an empty address list is enough to pass, while static addresses
// alone are refused. With a gateway, it has to be link-local or lie in the network of a static
// address.
int ipv6_default_gateway_check(int session, const Ip6_If_Type *ip6) {
    if (ip6 == nullptr) return kit::fail(session, "Null pointer of if6");
    const bool autoconf = (ip6->presence & IP6_IF_TYPE_HAS_EXTERNAL_IF) && ip6->external_if.autoconf != 0;
    const bool gateway = (ip6->presence & IP6_IF_TYPE_HAS_DEFAULT_GATEWAY) && kit::has_text(ip6->default_gateway);
    const char *gateway_text = gateway ? ip6->default_gateway.text : "";
    // kit::ipaddr_is_link_local signals a link-local address with 0, hence the comparison.
    const bool link_local = gateway && kit::ipaddr_is_link_local(gateway_text) == 0;
    const std::vector<Ip6_If_Type_static_addr6_list_static_addr6 *> statics =
        ip6->presence & IP6_IF_TYPE_HAS_STATIC_ADDR6_LIST
            ? kit::items<Ip6_If_Type_static_addr6_list_static_addr6>(ip6->static_addr6_list._elemList)
            : std::vector<Ip6_If_Type_static_addr6_list_static_addr6 *>{};
    if (autoconf && !gateway) return 0;
    if (statics.empty() && !gateway) return 0;
    const std::string shown_gateway = kit::message_text(gateway_text);
    auto unreachable = [&] {
        return kit::refuse(session, 216, "The IPv6 default gateway %s is not reachable from any IP addresses.",
                           {shown_gateway});
    };
    if (gateway && !link_local && statics.empty()) return unreachable();
    if (!statics.empty() && !autoconf && !gateway) {
        kit::error(session, kit::ERR_VALUE, "%s",
                   "You must specify an IPv6 default gateway or enable IP address autoconfiguration.");
        kit::catalogue(session, 497);
        return -1;
    }
    // From here on a gateway is present, as the cases without one have returned above. A
    // link-local gateway skips the search because it need not share a network with a static
    // address.
    if (!link_local) {
        bool reachable = false;
        for (const auto *addr : statics) {
            kit::ipaddr own{};
            if (addr->ip6_addr.text == nullptr || kit::ipnet_parse(addr->ip6_addr.text, &own) != 0) {
                kit::error(session, kit::ERR_VALUE, "Failed to convert str %s to cidr_addr",
                           kit::message_text(kit::text_of(addr->ip6_addr)).c_str());
                // An unreadable static address ends the search, so later ones are not tried and
                // the gateway is reported as unreachable unless an earlier address had matched.
                break;
            }
            // The gateway has no length of its own and borrows that of the static address. For
            // 2001:db8:1::5/64 and gateway 2001:db8:1::1 both networks are 2001:db8:1::, so it is
            // reachable; gateway 2001:db8:2::1 is not.
            const std::string with_length = std::string(gateway_text) + "/" + std::to_string(own.prefix);
            kit::ipaddr theirs{}, own_net{}, their_net{};
            if (kit::ipnet_parse(with_length.c_str(), &theirs) != 0) continue;
            if (!network_of(own, own_net) || !network_of(theirs, their_net)) continue;
            if (same_address(own_net, their_net)) {
                reachable = true;
                break;
            }
        }
        if (!reachable) return unreachable();
    }
    // Link-local is allowed here because such a gateway was accepted above. Multicast, loopback
    // and unspecified addresses are still refused, even when a static address shares their
    // network.
    return validate_ipv6_host_address(session, gateway_text, 1);
}

}  // namespace validators
