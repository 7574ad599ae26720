// The IPv6 rules of an added or updated interface (the IPv4 MTU of a
// dual-stack item, the cluster's management IPv6, the static addresses, the
// gateway, DHCPv6 and router advertisements), and the addresses of an
// interface that branch-office gateways use and that must not be removed
// from under them.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/ike_policy_list.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/validators/network/dhcp6_checks.h"
#include "mgmtapi/validators/network/interface_address_checks.h"
#include "mgmtapi/validators/network/interface_list_checks.h"
#include "mgmtapi/validators/network/stored_gateways.h"

namespace validators {

namespace {

using static_addr6 = Ip6_If_Type_static_addr6_list_static_addr6;

// The smallest IPv4 MTU of an interface that also carries IPv6.
constexpr int kDualStackMinMtu = 1280;

// ---- address texts

// A "name|address" text split at its first bar; the parts are as long as
// the text needs, so nothing is cut.
struct split_text {
    // True when the text had a prefix name before the bar. The name is then part of the comparison
    // keys, so a prefix-based address and a plain one with the same bytes do not match each other.
    bool named = false;
    std::string name;
    std::string address;
};

// Both buffers get the length of the whole text plus its terminator, because either part can at
// most be as long as the text itself. A null text and a negative result of the splitter both
// return false, and `out` is written only after the split has succeeded.
bool split_pair(const char *text, split_text &out) {
    if (text == nullptr) return false;
    const size_t size = std::strlen(text) + 1;
    std::vector<char> name(size), address(size);
    const int named = kit::ipaddr_split_pair(text, name.data(), size, address.data(), size);
    if (named < 0) return false;
    out.named = named == 1;
    out.name = name.data();
    out.address = address.data();
    return true;
}

const char *address_text(const static_addr6 *entry) { return entry->ip6_addr.text; }

// What two address texts compare by: whether they are prefix-based, the
// prefix name, the family and the 16 address bytes.
std::string address_key(const split_text &split, const kit::ipaddr &record) {
    // The key is the marker, the name, a zero byte, the family and the raw address. The zero byte
    // ends the name so that its last characters cannot be taken for address bytes. The prefix
    // length is left out: 2001:db8::1/64 and 2001:db8::1/48 give the same address key. The result
    // holds binary zeros, so it must be compared as a std::string and not as a C string.
    std::string key(1, split.named ? 'n' : 'p');
    key += split.name;
    key += '\0';
    key += static_cast<char>(record.family & 0xff);
    key.append(reinterpret_cast<const char *>(record.addr), sizeof record.addr);
    return key;
}

int extract_failure(int session) { return kit::fail(session, "Fail to extract prefixed address"); }

// ---- the fields of one item

struct item_view {
    // Null when the item has no device name. The text belongs to the item, as do the two pointers
    // below, so a view must not be used after its item is gone.
    const char *device = nullptr;
    // 0 also stands for an item that does not state its node type; 1 is the dual-stack kind that
    // the MTU rule applies to.
    int node_type = 0;
    // 2 marks an external interface, the value that turns on the gateway and DHCPv6 client rules.
    // Bridges report 0 and so do not reach those rules.
    int type = 0;
    // 0 means that there is no MTU to judge, as for VLANs and bridges; the dual-stack rule lets 0
    // pass.
    int mtu = 0;
    const Ip6_If_Type *ip6 = nullptr;
    const Secondary_Ip_List_Type *secondary = nullptr;
};

// The IPv6 fields of an item of the four kinds that carry them; false for
// another kind.
bool item_fields(const If_Item_List_Type_item *item, item_view &out) {
    // Each of the four cases writes all six fields, so a view that is reused for the next item
    // keeps nothing from the one before. Optional fields are read only when their presence bit is
    // set, and otherwise come out as 0 or null.
    const If_Item_Choice_Type &choice = item->choice;
    switch (choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: {
        const Physical_If_Type &p = choice.u.physical_if;
        out.device = kit::has_text(p.if_dev_name) ? p.if_dev_name.text : nullptr;
        out.node_type = (p.presence & PHYSICAL_IF_TYPE_HAS_IP_NODE_TYPE) ? p.ip_node_type : 0;
        out.type = p.if_property;
        out.mtu = p.mtu;
        out.ip6 = (p.presence & PHYSICAL_IF_TYPE_HAS_IP6_IF) ? &p.ip6_if : nullptr;
        out.secondary = (p.presence & PHYSICAL_IF_TYPE_HAS_SECONDARY_IP_LIST) ? &p.secondary_ip_list : nullptr;
        return true;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF: {
        const Vlan_If_Type &v = choice.u.vlan_if;
        out.device = kit::has_text(v.if_dev_name) ? v.if_dev_name.text : nullptr;
        out.node_type = (v.presence & VLAN_IF_TYPE_HAS_IP_NODE_TYPE) ? v.ip_node_type : 0;
        out.type = v.vif_property;
        out.mtu = 0;  // a VLAN's IPv4 MTU is its parent's
        out.ip6 = (v.presence & VLAN_IF_TYPE_HAS_IP6_IF) ? &v.ip6_if : nullptr;
        out.secondary = (v.presence & VLAN_IF_TYPE_HAS_SECONDARY_IP_LIST) ? &v.secondary_ip_list : nullptr;
        return true;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF: {
        const Bridge_If_Type &b = choice.u.bridge_if;
        out.device = kit::has_text(b.if_dev_name) ? b.if_dev_name.text : nullptr;
        out.node_type = (b.presence & BRIDGE_IF_TYPE_HAS_IP_NODE_TYPE) ? b.ip_node_type : 0;
        out.type = 0;
        out.mtu = 0;
        out.ip6 = (b.presence & BRIDGE_IF_TYPE_HAS_IP6_IF) ? &b.ip6_if : nullptr;
        out.secondary = (b.presence & BRIDGE_IF_TYPE_HAS_SECONDARY_IP_LIST) ? &b.secondary_ip_list : nullptr;
        return true;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: {
        const La_If_Type &l = choice.u.la_if;
        out.device = kit::has_text(l.if_dev_name) ? l.if_dev_name.text : nullptr;
        out.node_type = (l.presence & LA_IF_TYPE_HAS_IP_NODE_TYPE) ? l.ip_node_type : 0;
        out.type = l.if_property;
        out.mtu = l.mtu;
        out.ip6 = (l.presence & LA_IF_TYPE_HAS_IP6_IF) ? &l.ip6_if : nullptr;
        out.secondary = (l.presence & LA_IF_TYPE_HAS_SECONDARY_IP_LIST) ? &l.secondary_ip_list : nullptr;
        return true;
    }
    default:
        // `out` is not written here and keeps what it held before the call.
        return false;
    }
}

std::vector<static_addr6 *> static_addresses(const Ip6_If_Type *ip6) {
    // A missing IPv6 part and a missing list both give an empty vector, so callers can loop
    // without testing for either. The pointers refer to entries owned by the interface record.
    if (ip6 == nullptr || !(ip6->presence & IP6_IF_TYPE_HAS_STATIC_ADDR6_LIST)) return {};
    return kit::items<static_addr6>(ip6->static_addr6_list._elemList);
}

// ---- the IPv6 rules

int cluster_mgmt_ipv6_check(int session, int node_type, const char *device) {
    // Node type 0 is the case in which the item carries no IPv6, either stated or by omission. The
    // stored profile is asked only then: the refusal needs an enabled cluster that uses this
    // device for management and has at least one member with a management IPv6 address.
    if (node_type != 0) return 0;
    if (!kit::exists(session, kit::xpath("/profile/system-parameters/cluster[enabled=1 and mgmt-dev-name={}]"
                                         "/member-list/member/mgmt-ip6",
                                         device)))
        return 0;
    return kit::refuse(session, 390,
                       "This interface is management interface for Pairhold. Its IPv6 must not be disabled because "
                       "IPv6 management IPv6 addresses are used.");
}

int ipv6_static_prefix_check(int session, const Ip6_If_Type *ip6) {
    if (ip6 == nullptr) return kit::fail(session, "Null pointer of if6");
    for (const static_addr6 *entry : static_addresses(ip6)) {
        split_text split;
        // A null address text fails here, which is what allows the std::string further down to be
        // built from the same pointer.
        if (!split_pair(address_text(entry), split)) return extract_failure(session);
        // A plain address has no name to look up. For a named one the prefix must already be in
        // the stored prefix list, since it is looked up in the profile and not in the incoming
        // interface.
        if (split.named &&
            !kit::exists(session, kit::xpath("/profile/system-parameters/ip6-prefix-list/ip6-prefix[prefix-name={}]",
                                             split.name))) {
            const std::string shown = kit::message_text(split.name);
            return kit::refuse(session, 496, "The prefix name %s does not exist.", {shown});
        }
        const std::string whole = address_text(entry);
        // The prefix length is cut off before the host check: 2001:db8::1/64 is passed on as
        // 2001:db8::1. Without a slash, find gives npos and substr keeps the whole text.
        if (validate_ipv6_host_address(session, whole.substr(0, whole.find('/')).c_str(), 0) != 0) return -1;
    }
    return 0;
}

// One parsed static address of the incoming interface.
struct parsed_address {
    // Borrowed from the incoming entry and kept as written, so that messages show the user's own
    // text and not the parsed form.
    const char *text;
    std::string same_address;  // the duplicate key: its address bytes
    std::string same_network;  // the conflict key: its network bytes
};

int parse_failure(int session, const char *format, const char *text) {
    // `format` must hold exactly one %s, which receives the text.
    kit::error(session, kit::ERR_GENERAL, format, kit::message_text(text).c_str());
    return -1;
}

// The address and network keys of a static address text; -1 with the reason.
int parse_static(int session, const char *text, std::string *same_address, std::string &same_network) {
    split_text split;
    // Callers that only want the network pass nullptr for `same_address`; that choice also selects
    // the wording of the parse failure. Both keys come from a single parse of the address part.
    if (!split_pair(text, split)) return extract_failure(session);
    kit::ipaddr record{};
    if (kit::ipnet_parse(split.address.c_str(), &record) != 0)
        return parse_failure(session,
                             same_address != nullptr ? "Fail to convert string %s to ipaddr"
                                                     : "Fail to convert string %s to cidr",
                             text);
    // This key has to be taken before the next call, which turns record.addr into the network
    // address in place. Taken later, it would equal the network key, and two different hosts of
    // one network would count as duplicates.
    if (same_address != nullptr) *same_address = address_key(split, record);
    if (kit::ipv6_addr2ipv6_net(record.addr, record.prefix) != 0) {
        kit::error(session, kit::ERR_VALUE, "Fail to get ipv6 net addr");
        return -1;
    }
    // The host bits are gone now, so 2001:db8:0:1::5/64 and 2001:db8:0:1::9/64 both give the key
    // of 2001:db8:0:1:: and conflict. Named addresses match only under the same prefix name.
    same_network = address_key(split, record);
    return 0;
}

// Where a stored network is configured: the interface and its text.
struct stored_owner {
    // Both pointers borrow from the stored records, which must outlive the map that holds them.
    const char *interface;
    const char *text;
};

// The networks of the other stored interfaces' static IPv6 addresses, each
// with the first interface (in stored order) that carries it.
int stored_networks(int session, const interface_records &stored, const char *device,
                    std::unordered_map<std::string, stored_owner> &out) {
    for (const Interface_Type *interface : stored) {
        // Empty slots and interfaces without items have no addresses to add.
        if (interface == nullptr || !(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) continue;
        for (const auto *item : kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList)) {
            // A fresh view for each item. Items of kinds without IPv6 fields and items without an
            // IPv6 part are passed over.
            item_view view;
            if (!item_fields(item, view) || view.ip6 == nullptr) continue;
            // The interface itself, as it was stored.
            if (view.device != nullptr && std::strcmp(view.device, device) == 0) continue;
            for (const static_addr6 *entry : static_addresses(view.ip6)) {
                std::string network;
                // One stored address that does not parse fails the whole check, because the
                // comparison would otherwise run against an incomplete map.
                if (parse_static(session, address_text(entry), nullptr, network) != 0) return -1;
                // emplace leaves an existing entry alone, and this is what keeps the first
                // interface in stored order as the owner named in the conflict message.
                out.emplace(std::move(network), stored_owner{kit::text_of(interface->name), address_text(entry)});
            }
        }
    }
    return 0;
}

int ipv6_static_addresses_check(int session, const interface_records &stored, const Ip6_If_Type *ip6,
                                const char *device) {
    // The device name is what tells the interface's own stored copy from the others. Without it an
    // update would conflict with the addresses that the interface already has.
    if (device == nullptr) return kit::fail(session, "Null pointer of addr6_list or if_dev_name");
    std::vector<parsed_address> parsed;
    for (const static_addr6 *entry : static_addresses(ip6)) {
        parsed.push_back({address_text(entry), {}, {}});
        // All entries are parsed before any is compared, so an address that cannot be read is
        // reported ahead of a duplicate or a conflict, wherever it stands in the list.
        if (parse_static(session, entry->ip6_addr.text, &parsed.back().same_address, parsed.back().same_network) != 0)
            return -1;
    }
    // The entries that a later entry repeats (the prefix lengths aside).
    std::vector<bool> repeated(parsed.size(), false);
    std::unordered_set<std::string> later;
    // The walk runs from the end, so an insert that fails means that a later entry has the same
    // address. For A, B, A the result is true, false, false: the first A is the one marked, and
    // the forward walk below meets it first.
    for (size_t i = parsed.size(); i-- > 0;) repeated[i] = !later.insert(parsed[i].same_address).second;

    // Filled at the first entry that is not a duplicate. If the first entry is already a
    // duplicate, no stored address is parsed at all.
    std::optional<std::unordered_map<std::string, stored_owner>> networks;
    for (size_t i = 0; i < parsed.size(); ++i) {
        const std::string shown = kit::message_text(parsed[i].text);
        // Duplicate and conflict are tested entry by entry, so the earliest entry with a problem
        // decides the message: a conflict of the first entry is reported before a duplicate of the
        // second. Entries of the incoming list are compared with each other by address and not by
        // network.
        if (repeated[i]) {
            kit::error(session, kit::ERR_VALUE, "Duplicate object exist");
            kit::catalogue(session, 71, {shown});
            return -1;
        }
        if (!networks) {
            networks.emplace();
            if (stored_networks(session, stored, device, *networks) != 0) return -1;
        }
        auto found = networks->find(parsed[i].same_network);
        if (found == networks->end()) continue;
        const std::string owner = kit::message_text(found->second.interface);
        const std::string other = kit::message_text(found->second.text);
        kit::error(session, kit::ERR_VALUE, "IP Address conflicts with interface %s (%s and %s)", owner.c_str(),
                   shown.c_str(), other.c_str());
        kit::catalogue(session, 105, {shown, owner, other, 0});
        return -1;
    }
    return 0;
}

int ipv6_item_check(int session, const interface_records &stored, const Interface_Type *interface,
                    const item_view &item) {
    // An MTU of 1279 is refused and 1280 passes. The lower bound of 1 lets through the 0 that
    // stands for no MTU of the item's own.
    if (item.node_type == 1 && item.mtu >= 1 && item.mtu < kDualStackMinMtu)
        return kit::refuse(session, 219, "IPv4 MTU should not less than 1280 for IP4-6 interface.");
    // This check and the cluster check stand before the return for a missing IPv6 part, because
    // they must also see an update that takes IPv6 away from the interface.
    if (delegated_prefix_in_use_check(session, &stored, interface, 0) != 0) return -1;
    if (cluster_mgmt_ipv6_check(session, item.node_type, item.device) != 0) return -1;
    const Ip6_If_Type *ip6 = item.ip6;
    if (ip6 == nullptr) return 0;
    if (ipv6_static_prefix_check(session, ip6) != 0) return -1;
    if (item.type == 2 &&
        (ipv6_default_gateway_check(session, ip6) != 0 || interface_list_feature_validate_ipv6_dhcp_client(session, ip6) != 0))
        return -1;
    // Names and host addresses were checked above, so this step is left with duplicates and
    // networks shared with other interfaces.
    if ((ip6->presence & IP6_IF_TYPE_HAS_STATIC_ADDR6_LIST) &&
        ipv6_static_addresses_check(session, stored, ip6, item.device) != 0)
        return -1;
    if ((ip6->presence & IP6_IF_TYPE_HAS_ADVERT_CONF) && advert_conf_check(session, &ip6->advert_conf) != 0) return -1;
    if ((ip6->presence & IP6_IF_TYPE_HAS_DHCP6_SERVER) && dhcp6_server_check(session, ip6, stored, item.device) != 0)
        return -1;
    return 0;
}

// ---- addresses branch-office gateways use

// The gateway group that lists the policy, or nullopt.
std::optional<std::string> ike_policy_group_name_of_policy(const char *policy) {
    // The predicate picks the member that names the policy; the two steps up lead over the member
    // list to the group, whose name is read.
    return svc::stored_text(kit::xpath(
        "/profile/ike-policy-group-list/ike-policy-group/member-list/member[ike-policy={}]/../../name/text()", policy));
}

// The stored gateways on the interface (only the IPv6 ones with
// `ipv6_only`), decoded in document order; nullopt when one does not decode.
std::optional<kit::record_list<Ike_Policy_Type>> gateway_records(int session, const char *interface_name,
                                                                 bool ipv6_only) {
    // An empty list means that no gateway uses the interface, while nullopt means a failure.
    // Callers must keep the two apart, since the first passes and the second is an error.
    kit::record_list<Ike_Policy_Type> out;
    for (xmlNodePtr node : gateways_on_interface(interface_name, ipv6_only)) {
        out.push_back(std::make_unique<kit::record<Ike_Policy_Type>>(KIT_BINDING(ike_policy), "ike-policy"));
        if (!out.back()->valid() || out.back()->decode(node, session) != 0) return std::nullopt;
    }
    return out;
}

int secondary_ip_bovpn_gateway_check(int session, const char *interface_name, const item_view &item) {
    // Gateways of both families are read here, with the IPv6 filter off.
    auto policies = gateway_records(session, interface_name, false);
    if (!policies) return kit::fail(session, "Failed to convert Interface object");
    if (policies->empty()) return 0;
    // The secondary addresses that the interface will have after the change. The set stays empty
    // when the incoming item has no such list, and then the first gateway with a local interface
    // address refuses the change.
    std::unordered_set<std::string> secondary;
    if (item.secondary != nullptr)
        for (const auto *entry : kit::items<Secondary_Ip_List_Type_secondary_ip>(item.secondary->_elemList))
            if (entry->ip.text != nullptr) secondary.insert(entry->ip.text);
    for (const auto &policy : *policies) {
        const Ike_Policy_Type_local_cert &local = (*policy)->local_cert;
        // Addresses are compared as exact text, with no parsing. Gateways that set no local
        // interface address put no demand on the list.
        if (!kit::has_text(local.local_if_ip) || secondary.count(local.local_if_ip.text) != 0) continue;
        const std::string address = kit::message_text(local.local_if_ip.text);
        const std::string name = kit::message_text(kit::text_of((*policy)->name));
        const std::string group =
            kit::message_text(ike_policy_group_name_of_policy(kit::text_of((*policy)->name)).value_or(""));
        kit::error(session, kit::ERR_VALUE, "Secondary IP '%s' is specified in the %s settings.", address.c_str(),
                   name.c_str());
        kit::catalogue(session, 565, {address, group});
        return -1;
    }
    return 0;
}

// The IPv6 gateways of one interface, in stored order, with what the
// address rules ask of each.
class ipv6_gateways {
public:
    // The largest size_t, so "no such gateway" sorts behind every real index. The comparisons in
    // check rely on this and need no separate test for a missing position.
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // 0, or the status of a gateway that does not decode.
    int load(int session, const char *interface_name) {
        // Must succeed once before check is called. It appends to groups_, whose entries have to
        // stay at the same index as those of policies_, so it is meant for one call per object.
        auto policies = gateway_records(session, interface_name, true);
        if (!policies) {
            kit::error(session, kit::ERR_HANDLER_RECORD, "Failed to convert Ike-Policy-Type object");
            return -1;
        }
        policies_ = std::move(*policies);
        // Each policy's group, from one walk over the group members.
        std::unordered_map<std::string, std::string> group_of;
        kit::selection members(kit::document(),
                               "/profile/ike-policy-group-list/ike-policy-group/member-list/member/ike-policy");
        for (int i = 0; i < members.size(); ++i) {
            xmlNodePtr node = members[i];
            // From the ike-policy element the way up is member, member-list, ike-policy-group. The
            // first two parents are tested before they are followed, and the third may itself be
            // null.
            xmlNodePtr group = node->parent != nullptr && node->parent->parent != nullptr
                                   ? node->parent->parent->parent
                                   : nullptr;
            std::optional<std::string> name = group != nullptr ? child_text(group, "name") : std::nullopt;
            std::optional<std::string> policy = node_text(node);
            // A policy that several groups list keeps the first group in document order.
            if (name && policy) group_of.emplace(*policy, *name);
        }
        for (size_t i = 0; i < policies_.size(); ++i) {
            const Ike_Policy_Type *policy = policies_[i]->get();
            auto found = group_of.find(kit::text_of(policy->name));
            groups_.push_back(found != group_of.end() ? std::optional<std::string>(found->second) : std::nullopt);
            // Only the first position of each kind is remembered, because check looks for the
            // earliest gateway that objects.
            if (!groups_.back() && first_without_group_ == kNone) first_without_group_ = i;
            const mgmt_text &ip6 = policy->local_cert.local_if_ip6;
            if (!kit::has_text(ip6)) {
                if (first_without_ip6_ == kNone) first_without_ip6_ = i;
            } else {
                // When several gateways use one address, emplace keeps the index of the first. The
                // key is the gateway's address text as stored, so lookups need the same spelling.
                first_with_ip6_.emplace(ip6.text, i);
            }
        }
        return 0;
    }

    // The rules for one stored address: `removed` with the address it had,
    // or kept (no address); `dhcp_rule` when the DHCPv6 client is being
    // removed from an external port. The first policy that objects refuses.
    int check(int session, const std::string *removed, bool dhcp_rule) const {
        // The index of the earliest gateway that refuses, or kNone. If gateway 0 uses the removed
        // address and gateway 1 has no local IPv6 address, the address message wins. With their
        // positions exchanged and `dhcp_rule` set, the DHCPv6 message wins.
        size_t objecting = kNone;
        bool uses_address = false;
        if (removed != nullptr) {
            auto found = first_with_ip6_.find(*removed);
            if (found != first_with_ip6_.end()) objecting = found->second;
            uses_address = objecting != kNone;
        }
        // A gateway without a local IPv6 address is taken to depend on the DHCPv6 client. With no
        // address objection `objecting` is kNone, so any real index is smaller and takes over.
        if (dhcp_rule && first_without_ip6_ < objecting) {
            objecting = first_without_ip6_;
            uses_address = false;
        }
        // A gateway without a group fails the check if it stands at or before the objecting one;
        // with the gap at 1, an objection at 0 is still reported and one at 2 is not. When nothing
        // objects, `objecting` is kNone and any gateway without a group fails. Past this point
        // groups_[objecting] is known to hold a name.
        if (first_without_group_ != kNone && first_without_group_ <= objecting)
            return kit::fail(session, "Failed to get ike-policy-group name");
        if (objecting == kNone) return 0;
        const std::string group = kit::message_text(*groups_[objecting]);
        // `uses_address` is set only when `removed` was given, so the pointer can be followed
        // here.
        if (uses_address) {
            const std::string address = kit::message_text(*removed);
            kit::error(session, kit::ERR_GENERAL,
                       "The IPv6 address %s is used by BOVPN Gateway %s. Please remove it from the Gateway first.",
                       address.c_str(), group.c_str());
            kit::catalogue(session, 587, {address, group});
            return -1;
        }
        kit::error(session, kit::ERR_GENERAL,
                   "The DHCPv6 client is used by BOVPN Gateway %s. Please remove it from the Gateway first.",
                   group.c_str());
        kit::catalogue(session, 588, {group});
        return -1;
    }

private:
    static std::optional<std::string> node_text(xmlNodePtr node) {
        // libxml2 returns an allocated copy that the caller owns; it is copied into the string and
        // then released with xmlFree.
        xmlChar *content = xmlNodeGetContent(node);
        if (content == nullptr) return std::nullopt;
        std::string text(reinterpret_cast<const char *>(content));
        xmlFree(content);
        return text;
    }
    static std::optional<std::string> child_text(xmlNodePtr parent, const char *name) {
        // Looks at direct child elements only, so a name element deeper in the group, such as one
        // inside a member, is not picked up.
        for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, BAD_CAST name)) return node_text(child);
        return std::nullopt;
    }

    kit::record_list<Ike_Policy_Type> policies_;
    // Runs parallel to policies_; nullopt marks a policy that no group lists.
    std::vector<std::optional<std::string>> groups_;
    std::unordered_map<std::string, size_t> first_with_ip6_;
    size_t first_without_ip6_ = kNone;
    size_t first_without_group_ = kNone;
};

// The stored item of the incoming item's kind, decoded into `holder` (left
// empty when none is stored); 0 or -1 with the reason.
template <typename R>
int stored_item_of(int session, const kit::binding_ops &ops, const char *tag, const char *interface_name,
                   std::unique_ptr<kit::record<R>> &holder) {
    // The {} stays in the pattern for kit::xpath to fill with the interface name; only the tag is
    // joined in here.
    const std::string pattern = std::string("/profile/interface-list/interface[name={}]/if-item-list/item/") + tag;
    xmlNodePtr node = kit::first_node(kit::xpath(pattern.c_str(), interface_name));
    // Also the result when the interface is new or was stored with another kind of item: the
    // holder stays empty and the caller finds no stored IPv6 settings to protect.
    if (node == nullptr) return 0;
    holder = std::make_unique<kit::record<R>>(ops, tag);
    if (!holder->valid() || holder->decode(node, session) != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "Failed to convert Interface object");
        // The caller looks into the holder before it looks at the status, so a record that failed
        // to decode must not be left in it.
        holder.reset();
        return -1;
    }
    return 0;
}

bool has_dhcp6_client(const Ip6_If_Type *ip6) {
    // The client sits inside the external part, so both presence bits must be set; the inner one
    // is read only when the outer one holds.
    return ip6 != nullptr && (ip6->presence & IP6_IF_TYPE_HAS_EXTERNAL_IF) &&
           (ip6->external_if.presence & EXTERNAL6_IF_TYPE_HAS_DHCP6_CLIENT);
}

int ipv6_addresses_bovpn_check(int session, const char *interface_name, const Ip6_If_Type *stored,
                               const Ip6_If_Type *incoming, bool dhcp_rule) {
    const std::vector<static_addr6 *> before = static_addresses(stored);
    if (before.empty()) return 0;
    // Addresses are kept by their full text, prefix length included. If 2001:db8::1/64 is stored
    // and 2001:db8::1/48 comes in, the stored one counts as removed, and the gateways are asked
    // about 2001:db8::1.
    std::unordered_set<std::string> kept;
    for (const static_addr6 *entry : static_addresses(incoming))
        if (entry->ip6_addr.text != nullptr) kept.insert(entry->ip6_addr.text);
    // Loaded at the first address that needs a check and then reused, so an update that keeps all
    // addresses and raises no DHCPv6 question decodes no gateway.
    std::optional<ipv6_gateways> gateways;
    bool dhcp_checked = false;
    for (const static_addr6 *entry : before) {
        const char *text = kit::text_of(entry->ip6_addr);
        const bool removed = kept.count(text) == 0;
        // The DHCPv6 rule asks nothing of the address: once is enough.
        if (!removed && (!dhcp_rule || dhcp_checked)) continue;
        if (!gateways) {
            gateways.emplace();
            if (int status = gateways->load(session, interface_name); status != 0) return status;
        }
        if (removed) {
            const std::string whole = text;
            // Gateways are looked up by the address without its length, so the part from the slash
            // on is dropped.
            const std::string address = whole.substr(0, whole.find('/'));
            // `dhcp_rule` goes along so that one call weighs both objections and reports the
            // earlier gateway.
            if (gateways->check(session, &address, dhcp_rule) != 0) return -1;
        } else {
            dhcp_checked = true;
            if (gateways->check(session, nullptr, true) != 0) return -1;
        }
    }
    return 0;
}

}  // namespace

int interface_list_feature_validation_ipv6(int session, const interface_records &stored,
                                           const Interface_Type *interface) {
    // A null interface is an error, whereas an interface without an item list has nothing to check
    // and passes.
    if (interface == nullptr) return kit::fail(session, "Null pointer of pInterfaceList or pInterfaceNode");
    if (!(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return 0;
    item_view item;
    for (const mgmt_list_node *n = interface->if_item_list._elemList.head; n != nullptr; n = n->next) {
        if (n->data == nullptr) return 0;
        // Another kind of item carries no IPv6 settings of its own.
        if (!item_fields(static_cast<const If_Item_List_Type_item *>(n->data), item)) item.type = 0;
        if (item.device == nullptr) return 0;
        if (ipv6_item_check(session, stored, interface, item) != 0) return -1;
    }
    return 0;
}

int interface_list_feature_validation_bovpn_addresses(int session, const Interface_Type *interface) {
    if (interface == nullptr) return 0;
    // The gateway rules look at the first item only; an interface without one is an error here.
    const If_Item_List_Type_item *first = interface_first_item(interface);
    if (first == nullptr) return kit::fail(session, "No Interface item");
    item_view item;
    if (!item_fields(first, item)) return 0;
    const char *name = kit::text_of(interface->name);
    // Comes before the IPv6 shortcut below, because gateways that use IPv4 secondary addresses
    // have to be asked even when no IPv6 gateway exists.
    if (secondary_ip_bovpn_gateway_check(session, name, item) != 0) return -1;

    // Spares the decoding of the stored item when no IPv6 gateway uses the interface.
    if (gateways_on_interface(name, true).empty()) return 0;
    const Ip6_If_Type *stored_ip6 = nullptr;
    bool stored_dhcp6_client = false;
    // One of these holders owns the decoded record that `stored_ip6` points into. They are
    // declared outside the switch so that the record lives until the final check has run.
    std::unique_ptr<kit::record<Physical_If_Type>> physical;
    std::unique_ptr<kit::record<Vlan_If_Type>> vlan;
    std::unique_ptr<kit::record<Bridge_If_Type>> bridge;
    std::unique_ptr<kit::record<La_If_Type>> aggregated;
    int status = 0;
    switch (first->choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF:
        status = stored_item_of(session, KIT_BINDING(physical_if), "physical-if", name, physical);
        if (physical && ((*physical)->presence & PHYSICAL_IF_TYPE_HAS_IP6_IF)) stored_ip6 = &(*physical)->ip6_if;
        // Set for physical interfaces alone; the other kinds leave it false, which keeps the
        // DHCPv6 rule off for them.
        stored_dhcp6_client = has_dhcp6_client(stored_ip6);
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF:
        status = stored_item_of(session, KIT_BINDING(vlan_if), "vlan-if", name, vlan);
        if (vlan && ((*vlan)->presence & VLAN_IF_TYPE_HAS_IP6_IF)) stored_ip6 = &(*vlan)->ip6_if;
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF:
        status = stored_item_of(session, KIT_BINDING(bridge_if), "bridge-if", name, bridge);
        if (bridge && ((*bridge)->presence & BRIDGE_IF_TYPE_HAS_IP6_IF)) stored_ip6 = &(*bridge)->ip6_if;
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF:
        status = stored_item_of(session, KIT_BINDING(la_if), "la-if", name, aggregated);
        if (aggregated && ((*aggregated)->presence & LA_IF_TYPE_HAS_IP6_IF)) stored_ip6 = &(*aggregated)->ip6_if;
        break;
    default:
        return 0;
    }
    // Tested once for all four kinds. A failed decode left its holder empty, so `stored_ip6` is
    // still null at this point.
    if (status != 0) return status;
    // With no stored IPv6 settings the update cannot take an address away from a gateway.
    if (stored_ip6 == nullptr) return 0;
    // The DHCPv6 client of an external port is being taken away (it was
    // stored and the incoming item lacks it).
    const bool dhcp_rule = first->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF && item.type == 2 &&
                           stored_dhcp6_client && !has_dhcp6_client(item.ip6);
    return ipv6_addresses_bovpn_check(session, name, stored_ip6, item.ip6, dhcp_rule);
}

}  // namespace validators
