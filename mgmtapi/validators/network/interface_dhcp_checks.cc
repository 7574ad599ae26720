// The IPv4 DHCP server or relay an interface item carries: its pools must be
// ordered, few, apart from each other and from every other interface's
// pools, and lie inside a subnet of the interface without taking the
// interface's own, network or broadcast address; its reservations must lie
// in such a subnet and not repeat. The server lists are the shared checks'.
#include "mgmtapi/validators/network/interface_dhcp_checks.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/validators/network/interface_address_checks.h"
#include "mgmtapi/validators/network/interface_list_checks.h"
#include "mgmtapi/validators/network/interface_summary.h"

namespace validators {

namespace {

// Judges the local DHCP server settings of an incoming interface item by item, recording the
// reason on the session and stopping at the first refusal. Each item is first flattened by
// dhcp_view into one shape, whatever its kind, and local_settings then decides whether there are
// pools to look at. The pools go through address_pool_check, which shares one pool_index between
// the items of an interface; the index has to be built for an item's kind and port before it is
// asked. The index answers either from the list's summary or from its own scan of the stored
// interfaces. Addresses are compared as host-order numbers, and texts are kept for the messages.
constexpr int kLocalServer = 1;

std::optional<uint32_t> host_order(const char *text) {
    uint32_t raw = 0;
    if (text == nullptr || kit::ipv4_pton(text, &raw) != 1) return std::nullopt;
    return ntohl(raw);
}

std::string dotted(uint32_t number) {
    // Zeroed first, because just the first four address bytes are filled in below. The text is
    // turned into the returned string while the local buffer still exists.
    ipaddr record{};
    record.family = 2;
    const uint32_t raw = htonl(number);
    std::memcpy(record.addr, &raw, sizeof raw);
    char buffer[IPADDR_TEXT_MAX];
    return kit::ipaddr_to_text(&record, buffer, sizeof buffer);
}

// What the checks read of an item that can carry a DHCP server.
struct dhcp_item {
    int tag = 0;
    // Stays -1 for the other kinds, so two VLAN items share the index key (tag, -1) while two
    // physical ports have different ones.
    int port = -1;  // the physical port's number
    const Dhcp_Server_Type *server = nullptr;
    const char *ip = nullptr;
    // dhcp_reservation_check reads this text again after converting the masks of the secondaries,
    // so it must stay intact across later netmask_to_text calls.
    const char *netmask = nullptr;  // dotted
    const Secondary_Ip_List_Type *secondaries = nullptr;
};

// A template because the four kinds name these fields alike but are unrelated types. It stores
// pointers into the item, so the item must outlive the view.
template <typename T>
void address_of(dhcp_item &out, const T &item, bool has_server, bool has_secondaries) {
    out.server = has_server ? &item.dhcp_server : nullptr;
    out.ip = item.ip.text;
    out.netmask = netmask_to_text(item.netmask);
    out.secondaries = has_secondaries ? &item.secondary_ip_list : nullptr;
}

// Reads the union member that the tag selects. A kind not listed keeps a null server, which
// callers take as nothing to check.
dhcp_item dhcp_view(const If_Item_List_Type_item *item) {
    dhcp_item out;
    out.tag = item->choice.tag;
    const auto &u = item->choice.u;
    switch (out.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF:
        address_of(out, u.physical_if, u.physical_if.presence & PHYSICAL_IF_TYPE_HAS_DHCP_SERVER,
                   u.physical_if.presence & PHYSICAL_IF_TYPE_HAS_SECONDARY_IP_LIST);
        out.port = u.physical_if.if_num;
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF:
        address_of(out, u.vlan_if, u.vlan_if.presence & VLAN_IF_TYPE_HAS_DHCP_SERVER,
                   u.vlan_if.presence & VLAN_IF_TYPE_HAS_SECONDARY_IP_LIST);
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF:
        address_of(out, u.bridge_if, u.bridge_if.presence & BRIDGE_IF_TYPE_HAS_DHCP_SERVER,
                   u.bridge_if.presence & BRIDGE_IF_TYPE_HAS_SECONDARY_IP_LIST);
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF:
        address_of(out, u.la_if, u.la_if.presence & LA_IF_TYPE_HAS_DHCP_SERVER,
                   u.la_if.presence & LA_IF_TYPE_HAS_SECONDARY_IP_LIST);
        break;
    // Address and netmask are optional here, so their presence bits are tested before the fields
    // are read. This kind sets no secondary list, and the pointer stays null.
    case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF: {
        const Wireless_If_Type &radio = u.wireless_if;
        out.server = (radio.presence & WIRELESS_IF_TYPE_HAS_DHCP_SERVER) ? &radio.dhcp_server : nullptr;
        out.ip = (radio.presence & WIRELESS_IF_TYPE_HAS_IP) ? radio.ip.text : nullptr;
        out.netmask = (radio.presence & WIRELESS_IF_TYPE_HAS_NETMASK) ? netmask_to_text(radio.netmask) : nullptr;
        break;
    }
    default:
        break;
    }
    return out;
}

// A missing list becomes an empty vector, so callers can loop or ask empty() without a null test.
std::vector<const Secondary_Ip_List_Type_secondary_ip *> secondaries_of(const dhcp_item &item) {
    if (item.secondaries == nullptr) return {};
    auto list = kit::items<Secondary_Ip_List_Type_secondary_ip>(item.secondaries->_elemList);
    return {list.begin(), list.end()};
}

// The tag must be tested before group_1 is read, as it shares its storage with the relay choice.
// Null therefore means no local settings, which can still go with a server that is present; the
// feature check tells the two cases apart.
const Dhcp_Server_Type_3 *local_settings(const Dhcp_Server_Type *server) {
    if (server == nullptr || !(server->presence & DHCP_SERVER_TYPE_HAS_CHOICE) ||
        server->choice.tag != DHCP_SERVER_TYPE_2_TAG_GROUP_1)
        return nullptr;
    return &server->choice.u.group_1;
}

// The local-server pools of the stored interfaces but the incoming one,
// sorted by start so that a pool's overlaps are found by a search.
class pool_index {
public:
    // Leaves summary_ null, which is what makes build scan the stored list. The other constructor
    // keeps the addresses of its arguments, so both must outlive the index.
    pool_index() = default;
    // The stored pools read from the list's summary instead of a build.
    pool_index(const interface_records &list, const interface_summary &summary) : list_(&list), summary_(&summary) {}

    // Must succeed before check is called. With a summary it just notes whose pools to leave out;
    // otherwise it collects and sorts the pools of the stored interfaces. Names are kept as
    // pointers into the stored records, so these must outlive the index.
    int build(int session, int tag, int port, const char *name, const interface_records &stored) {
        if (summary_ != nullptr) {
            key_ = {tag, port};
            name_ = name;
            built_ = true;
            return 0;
        }
        entries_.clear();
        key_ = {tag, port};
        // Numbers the kept pools in document order, which the sort by start would otherwise lose
        // and check needs to name the first one.
        int order = 0;
        for (const Interface_Type *interface : stored) {
            if (interface == nullptr) return kit::fail(session, "dhcp_pool_other_interfaces_check: empty stored interface");
            if (!(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) continue;
            const bool same_name =
                name != nullptr && interface->name.text != nullptr && std::strcmp(interface->name.text, name) == 0;
            for (const mgmt_list_node *n = interface->if_item_list._elemList.head; n != nullptr; n = n->next) {
                const auto *item = static_cast<const If_Item_List_Type_item *>(n->data);
                if (item == nullptr) return kit::fail(session, "dhcp_pool_other_interfaces_check: empty stored item");
                const dhcp_item view = dhcp_view(item);
                const Dhcp_Server_Type_3 *settings = local_settings(view.server);
                if (settings == nullptr) continue;
                // The incoming interface's own pools, stored before this change.
                const bool both_ports =
                    view.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF && tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF;
                // Two physical items are the same interface when their ports match, whatever their
                // names; any other pair goes by name. With port 3 of "A" incoming, a stored port 3
                // named "B" is left out, a stored port 4 named "A" is compared, and a stored VLAN
                // item under "A" is left out.
                if (both_ports ? view.port == port : same_name) continue;
                for (const auto *pool :
                     kit::items<Dhcp_Server_Type_3_address_pool_list_address_pool>(settings->address_pool_list._elemList)) {
                    std::optional<uint32_t> start = host_order(pool->start_ip.text), end = host_order(pool->end_ip.text);
                    // A stored pool with an unreadable end has no range to compare and is dropped
                    // without failing the incoming change.
                    if (start && end) entries_.push_back({*start, *end, order++, interface->name.text});
                }
            }
        }
        std::sort(entries_.begin(), entries_.end(), [](const entry &a, const entry &b) {
            return a.start != b.start ? a.start < b.start : a.order < b.order;
        });
        // reach_[i] is the highest end among entries 0 to i. For pools 10-50, 20-25 and 30-35 it
        // is 50, 50, 50, so a search for 40-45 walks past the two short pools and still finds
        // 10-50. Stopping at the first pool that ends too early would miss it.
        reach_.resize(entries_.size());
        uint32_t reach = 0;
        for (size_t i = 0; i < entries_.size(); ++i) reach_[i] = reach = std::max(reach, entries_[i].end);
        built_ = true;
        return 0;
    }
    // Built for an incoming item of this kind and port.
    bool built_for(int tag, int port) const { return built_ && key_ == std::make_pair(tag, port); }

    // The first stored pool (in document order) sharing an address with
    // start-end: 0 when there is none, else the reason and -1.
    int check(int session, uint32_t start, uint32_t end) const {
        if (summary_ != nullptr) {
            // The summary applies the exclusion itself from the kind, port and name that build
            // noted, so build is needed in this mode too.
            const pool_entry *first = summary_->first_pool_overlap(*list_, key_.first, key_.second, name_, start, end);
            if (first == nullptr) return 0;
            kit::catalogue(session, 603, {kit::message_text(first->owner ? first->owner : ""), dotted(first->start),
                                          dotted(first->end)});
            return -1;
        }
        // Finds the first pool starting after `end`. Neither it nor the ones behind it can
        // overlap, because the entries are sorted by start.
        auto after = std::upper_bound(entries_.begin(), entries_.end(), end,
                                      [](uint32_t value, const entry &e) { return value < e.start; });
        const entry *found = nullptr;
        // Every entry before `after` starts at or before `end`; those reaching
        // `start` overlap, and the running reach ends the walk.
        for (size_t i = static_cast<size_t>(after - entries_.begin()); i > 0 && reach_[i - 1] >= start; --i) {
            const entry &e = entries_[i - 1];
            // The walk goes on after a hit, since a pool further down may come earlier in the
            // document and the lowest order is the one to report.
            if (e.end >= start && (found == nullptr || e.order < found->order)) found = &e;
        }
        if (found == nullptr) return 0;
        kit::catalogue(session, 603,
                       {kit::message_text(found->name ? found->name : ""), dotted(found->start), dotted(found->end)});
        return -1;
    }

private:
    struct entry {
        // Both ends belong to the pool and are in host order.
        uint32_t start, end;
        int order;
        const char *name;
    };
    std::vector<entry> entries_;
    // Runs parallel to entries_ and must be rebuilt whenever that is filled or sorted anew.
    std::vector<uint32_t> reach_;
    std::pair<int, int> key_;
    bool built_ = false;
    const interface_records *list_ = nullptr;
    const interface_summary *summary_ = nullptr;
    const char *name_ = nullptr;
};

// The subnet the pools are tested against, by the appliance's mode.
struct pool_subnet {
    std::string address, netmask;
    // False when no primary subnet is known; a pool can then be placed by a secondary address
    // alone.
    bool given = false;
};

// Null ends are shown as empty text. The result is -1 in each case, so callers can return it
// directly.
int pool_range_refusal(int session, const char *start, const char *end) {
    kit::error(session, kit::ERR_VALUE, "The address pool %s-%s is not a range of IPv4 addresses.",
               kit::message_text(start ? start : "").c_str(), kit::message_text(end ? end : "").c_str());
    return -1;
}

// Returns 0, -1 for a refusal, or 1 for a pool on no subnet of the item. The mode is tested before
// the pools, so a null `pools` still gets the mode's refusals. The caller owns the index and may
// pass it again for the next item.
int address_pool_check(int session, const Dhcp_Server_Type_3_address_pool_list *pools, const dhcp_item &item,
                       const Interface_Type *interface, const interface_records &stored, pool_index &index) {
    pool_subnet subnet;
    // Three cases follow: no stored value tests against the item's own address, "1" tests against
    // the stored system address, and any other value refuses the server outright.
    const std::optional<std::string> drop_in =
        svc::stored_text(std::string("/profile/system-parameters/transparent-mode/drop-in-mode"));
    if (drop_in && *drop_in != "1") {
        kit::catalogue(session, 56);
        return -1;
    }
    if (drop_in) {
        const auto ip = svc::stored_text(std::string("/profile/system-parameters/transparent-mode/system-ip"));
        const auto mask = svc::stored_text(std::string("/profile/system-parameters/transparent-mode/system-netmask"));
        // When either text is missing the subnet stays not given, and the pools have to fit a
        // secondary address.
        if (ip && mask) subnet = {*ip, *mask, true};
        if (item.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF && secondaries_of(item).empty()) {
            kit::catalogue(session, 55);
            return -1;
        }
    } else if (item.ip != nullptr && item.netmask != nullptr) {
        subnet = {item.ip, item.netmask, true};
    }
    if (pools == nullptr) return 0;

    const auto list = kit::items<Dhcp_Server_Type_3_address_pool_list_address_pool>(pools->_elemList);
    if (list.size() > static_cast<size_t>(kDhcpPoolMax)) {
        kit::error(session, kit::ERR_VALUE, "Address pool cann't have more than %d members.", kDhcpPoolMax);
        return -1;
    }
    // The size limit above keeps this short, so comparing each new pool with all the earlier ones
    // stays cheap.
    std::vector<std::pair<uint32_t, uint32_t>> earlier;  // at most six
    for (const auto *pool : list) {
        const char *start_text = kit::text_of(pool->start_ip), *end_text = kit::text_of(pool->end_ip);
        const std::string start_shown = kit::message_text(start_text), end_shown = kit::message_text(end_text);
        const std::optional<uint32_t> start = host_order(start_text), end = host_order(end_text);
        if (!start || !end) return pool_range_refusal(session, start_text, end_text);
        // Equal ends pass, which makes a pool of one address.
        if (*end < *start) {
            kit::error(session, kit::ERR_VALUE, "End IP address %s should greater than start IP address %s.",
                       end_shown.c_str(), start_shown.c_str());
            kit::catalogue(session, 104, {start_shown, end_shown});
            return -1;
        }
        // Ranges include both ends: after 10-20, a pool 20-30 is refused because 20 is shared,
        // while 21-30 is accepted.
        for (const auto &[low, high] : earlier)
            if (*start <= high && low <= *end)
                return kit::refuse(session, 112, "Overlaps, range %s-%s.", {start_shown, end_shown});
        earlier.emplace_back(*start, *end);

        // Built at the first pool that is a valid range, so an item without pools costs no scan.
        // Later pools, and later items of the same kind and port, reuse it.
        if (!index.built_for(item.tag, item.port) &&
            index.build(session, item.tag, item.port, interface->name.text, stored) != 0)
            return -1;
        if (index.check(session, *start, *end) != 0) return -1;

        // 1 means not placed yet, and starting from it without a primary subnet sends the pool on
        // to the secondaries.
        int placed = subnet.given ? dhcp_pool_subnet_check(session, subnet.address.c_str(), subnet.netmask.c_str(),
                                                           start_text, end_text)
                                  : 1;
        for (const auto *secondary : secondaries_of(item)) {
            // Both a fit (0) and a refusal (-1) end the search, so a secondary cannot rescue a
            // pool that the primary subnet refused.
            if (placed != 1) break;
            const char *mask = netmask_to_text(secondary->netmask);
            if (secondary->ip.text == nullptr || mask == nullptr) continue;
            placed = dhcp_pool_subnet_check(session, secondary->ip.text, mask, start_text, end_text);
        }
        if (placed < 0) return -1;
        if (placed == 1) {
            kit::error(session, kit::ERR_VALUE,
                       "The starting and ending IP addresses must be on the same subnet of the interface IP address.");
            kit::catalogue(session, 115, {start_shown, end_shown});
            return 1;
        }
    }
    return 0;
}

// The next index after each with the same text, or none.
std::vector<size_t> next_same(const std::vector<const char *> &texts) {
    std::vector<size_t> next(texts.size(), SIZE_MAX);
    std::unordered_map<std::string, size_t> seen;
    for (size_t i = texts.size(); i-- > 0;) {
        if (texts[i] == nullptr) continue;
        auto [it, fresh] = seen.emplace(texts[i], i);
        if (!fresh) {
            next[i] = it->second;
            it->second = i;
        }
    }
    return next;
}

}  // namespace

int dhcp_pool_subnet_check(int session, const char *address, const char *netmask, const char *start,
                           const char *end) {
    const std::optional<uint32_t> a = host_order(address), m = host_order(netmask), s = host_order(start),
                                  e = host_order(end);
    if (!a || !m || !s || !e) return 1;
    const std::string shown = kit::message_text(address);
    if (*s == *a || *e == *a)
        return kit::refuse(session, 75, "Interface IP address %s cann't be the start/end IP address of dhcp address pool.",
                           {shown});
    const uint32_t network = *a & *m, broadcast = network | ~*m;
    if (*s == broadcast || *e == broadcast)
        return kit::refuse(session, 76, "Broadcast IP address %s cann't be in the address pool.", {dotted(broadcast)});
    // Only the pool's ends are compared with the interface's address.
    return (*s & *m) == network && (*e & *m) == network ? 0 : 1;
}

// The answers run opposite to dhcp_pool_subnet_check: here 1 is inside and 0 is outside. An
// unreadable text gives 0.
int dhcp_reservation_subnet_test(int session, const char *address, const char *netmask, const char *reserved) {
    const std::optional<uint32_t> a = host_order(address), m = host_order(netmask), r = host_order(reserved);
    if (!a || !m || !r) return 0;
    const uint32_t network = *a & *m;
    if (*r == (network | ~*m)) {
        kit::catalogue(session, 76, {kit::message_text(reserved)});
        return -1;
    }
    return (*r & *m) == network ? 1 : 0;
}

int dhcp_reservation_check(int session, const Dhcp_Server_Type_3_reserved_address_list *reservations,
                           const If_Item_List_Type_item *item) {
    if (reservations == nullptr || item == nullptr) return 0;
    const auto list = kit::items<Dhcp_Server_Type_3_reserved_address_list_reserved_address>(reservations->_elemList);
    // An empty list passes before the address is required, so an interface without one fails just
    // when it has reservations.
    if (list.empty()) return 0;
    const dhcp_item view = dhcp_view(item);
    if (view.ip == nullptr || view.ip[0] == '\0' || view.netmask == nullptr)
        return kit::fail(session, "dhcp_reservation_check: the interface has no IPv4 address for its reservations.");
    const auto secondaries = secondaries_of(view);

    // Raw pointers are collected, nulls included, so that next_same does not take two missing
    // fields for a repeat.
    std::vector<const char *> hosts, addresses, macs;
    for (const auto *r : list) {
        hosts.push_back(r->host_name.text);
        addresses.push_back(r->reserved_ip.text);
        macs.push_back(r->mac_address.text);
    }
    const std::vector<size_t> next_host = next_same(hosts), next_address = next_same(addresses),
                              next_mac = next_same(macs);

    for (size_t i = 0; i < list.size(); ++i) {
        const char *reserved = kit::text_of(list[i]->reserved_ip);
        int placed = dhcp_reservation_subnet_test(session, view.ip, view.netmask, reserved);
        if (placed < 0) return -1;
        const std::optional<uint32_t> number = host_order(reserved);
        // Testing `number` first keeps an unreadable reservation from equalling an unreadable
        // interface address, as both would be nullopt.
        if (number && number == host_order(view.ip))
            return kit::refuse(session, 439,
                               "The DHCP reservation IP address cannot be the same as the primary interface IP address.");
        // Unlike the pool check, this goes on after a fit: a later secondary may be the reserved
        // address itself or have it as its broadcast address. Equality needs no mask, so it is
        // tested before a missing mask skips the entry.
        for (const auto *secondary : secondaries) {
            const char *mask = netmask_to_text(secondary->netmask);
            if (secondary->ip.text == nullptr) continue;
            if (number && number == host_order(secondary->ip.text))
                return kit::refuse(
                    session, 440,
                    "The DHCP reservation IP address cannot be the same as a secondary interface IP address.");
            if (mask == nullptr) continue;
            const int inside = dhcp_reservation_subnet_test(session, secondary->ip.text, mask, reserved);
            if (inside < 0) return -1;
            if (inside == 1) placed = 1;
        }
        if (placed != 1) {
            kit::catalogue(session, 80, {kit::message_text(reserved)});
            return -1;
        }
        // The first later reservation sharing a field decides which one is
        // named: its host name, else its address, else its MAC address.
        const size_t first = std::min({next_host[i], next_address[i], next_mac[i]});
        if (first == SIZE_MAX) continue;
        // With the next same host at 5, address at 3 and MAC at 3, the first is 3 and the address
        // is named, because host was not the nearest and address goes before MAC.
        const char *repeated = first == next_host[i]      ? hosts[i]
                               : first == next_address[i] ? addresses[i]
                                                          : macs[i];
        kit::catalogue(session, 71, {kit::message_text(repeated)});
        return -1;
    }
    return 0;
}

// Scans the stored list anew on each call. The order of the two ends is not tested here, so the
// caller has to pass start at or below end.
int dhcp_pool_other_interfaces_check(int session, const char *start, const char *end, int tag, int port,
                                     const char *name, const interface_records &stored) {
    const std::optional<uint32_t> low = host_order(start), high = host_order(end);
    if (!low || !high) return pool_range_refusal(session, start, end);
    pool_index index;
    if (index.build(session, tag, port, name, stored) != 0) return -1;
    return index.check(session, *low, *high);
}

// Judges one item with an index of its own, read from `stored` and not from a summary.
int dhcp_address_pool_check(int session, const Dhcp_Server_Type_3_address_pool_list *pools,
                            const If_Item_List_Type_item *item, const Interface_Type *interface,
                            const interface_records &stored) {
    if (item == nullptr || interface == nullptr) return kit::fail(session, "dhcp_address_pool_check: no interface item");
    pool_index index;
    return address_pool_check(session, pools, dhcp_view(item), interface, stored, index);
}

// Appends to `out` without clearing it, so pools of several interfaces can be gathered. Kind and
// port go along with each pool so that a reader can apply the same exclusion as pool_index::build.
void dhcp_pools(const Interface_Type *interface, std::vector<dhcp_pool> &out) {
    if (interface == nullptr || !(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return;
    for (const auto *item : kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList)) {
        const dhcp_item view = dhcp_view(item);
        const Dhcp_Server_Type_3 *settings = local_settings(view.server);
        if (settings == nullptr) continue;
        for (const auto *pool :
             kit::items<Dhcp_Server_Type_3_address_pool_list_address_pool>(settings->address_pool_list._elemList)) {
            std::optional<uint32_t> start = host_order(pool->start_ip.text), end = host_order(pool->end_ip.text);
            if (start && end) out.push_back({*start, *end, view.tag, view.port});
        }
    }
}

int interface_list_feature_validation_dhcp_server(int session, const Interface_Type *interface,
                                                  const interface_records &stored, const interface_summary &summary) {
    if (interface == nullptr)
        return kit::fail(session, "interface_list_feature_validation_dhcp_server: no interface");
    if (!(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return 0;
    // Declared outside the loop so that items with the same kind and port share one preparation.
    pool_index index(stored, summary);
    for (const mgmt_list_node *n = interface->if_item_list._elemList.head; n != nullptr; n = n->next) {
        const auto *item = static_cast<const If_Item_List_Type_item *>(n->data);
        // Tested on the raw node because dhcp_view dereferences the item at once.
        if (item == nullptr) {
            kit::error(session, kit::ERR_VALUE,
                       "Interface if-item-list contains a null if-item during DHCP validation.");
            kit::catalogue(session, 15);
            return -1;
        }
        const dhcp_item view = dhcp_view(item);
        const Dhcp_Server_Type *server = view.server;
        if (server == nullptr) continue;
        const bool has_choice = (server->presence & DHCP_SERVER_TYPE_HAS_CHOICE) != 0;
        if (has_choice && server->choice.tag == DHCP_SERVER_TYPE_2_TAG_RELAY_SERVER_IP) {
            // A relay hands out no addresses itself, so its server list is checked and the pool
            // and reservation checks are passed over.
            if (dhcp_relay_server_list_check(session, server) != 0) return -1;
            continue;
        }
        const Dhcp_Server_Type_3 *settings = local_settings(server);
        if (settings == nullptr) {
            // A local server without its settings still may not run in
            // bridge mode.
            if (server->server_type == kLocalServer &&
                address_pool_check(session, nullptr, view, interface, stored, index) != 0)
                return -1;
            continue;
        }
        // The first failing check ends the chain, so its reason is the one recorded. Any nonzero
        // pool result counts, which turns the 1 for a pool on no subnet into -1 here. Absent DNS
        // and WINS lists are passed as null and still reach their checks.
        if (address_pool_check(session, &settings->address_pool_list, view, interface, stored, index) != 0 ||
            ((settings->presence & DHCP_SERVER_TYPE_3_HAS_RESERVED_ADDRESS_LIST) &&
             dhcp_reservation_check(session, &settings->reserved_address_list, item) != 0) ||
            dhcp_dns_server_list_check(
                session, (settings->presence & DHCP_SERVER_TYPE_3_HAS_DNS_SERVER_LIST) ? &settings->dns_server_list
                                                                                       : nullptr) != 0 ||
            dhcp_wins_server_list_check(
                session, (settings->presence & DHCP_SERVER_TYPE_3_HAS_WINS_SERVER_LIST) ? &settings->wins_server_list
                                                                                        : nullptr) != 0 ||
            dhcp_server_options_check(session, settings) != 0)
            return -1;
    }
    return 0;
}

}  // namespace validators
