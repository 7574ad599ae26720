// Release 11.9.0: the access points and the SSL VPN that were bridged to an
// interface by naming it become members of a bridge interface of their own.
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/cluster.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/conversion/releases_11/step_11_9_0.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/hooks/network/interface_rename.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/services/network_queries.h"

namespace conversion {

namespace {

using kit::items;
using kit::text_of;

const char *const kInterfaceItem = "/profile/interface-list/interface[name={}]";
const char *const kSslvpnDevice = "sslvpn0";

// A device that may be bridged: its device name and member number.
struct device {
    const char *dev_name;
    int number;
};
const device kDevices[3] = {{"ath1", 1}, {"ath2", 2}, {kSslvpnDevice, 0}};

If_Item_List_Type_item *first_item(Interface_Type *interface) {
    if (!(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return nullptr;
    const mgmt_list_node *first = interface->if_item_list._elemList.head;
    return first ? static_cast<If_Item_List_Type_item *>(first->data) : nullptr;
}

// The interface that holds the device gives it up: no address, no DHCP
// server, no bridge target.
int release_bridged_device(int session, const char *dev_name) {
    kit::built_xpath holder =
        kit::xpath("/profile/interface-list/interface/if-item-list/item/*[if-dev-name={}]/../../..", dev_name);
    if (!holder) return -1;
    kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
    if (int read = read_stored(session, holder, interface); read <= 0) return read;
    If_Item_List_Type_item *item = first_item(interface.get());
    if (item == nullptr) return 0;
    switch (item->choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: {
        Physical_If_Type &port = item->choice.u.physical_if;
        port.if_property = 6;
        if (!kit::set_copy(port.ip, "0.0.0.0")) return -1;
        port.netmask = 0;
        port.presence &= ~PHYSICAL_IF_TYPE_HAS_DHCP_SERVER;
        break;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: {
        La_If_Type &group = item->choice.u.la_if;
        group.if_property = 6;
        if (!kit::set_copy(group.ip, "0.0.0.0")) return -1;
        group.netmask = 0;
        group.presence &= ~LA_IF_TYPE_HAS_DHCP_SERVER;
        break;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF: {
        Wireless_If_Type &radio = item->choice.u.wireless_if;
        radio.if_property = 6;
        if (!kit::set_copy(radio.ip, "0.0.0.0")) return -1;
        radio.netmask = 0;
        radio.presence |= WIRELESS_IF_TYPE_HAS_IF_PROPERTY | WIRELESS_IF_TYPE_HAS_IP | WIRELESS_IF_TYPE_HAS_NETMASK;
        radio.presence &= ~WIRELESS_IF_TYPE_HAS_DHCP_SERVER;
        radio.presence2 &= ~WIRELESS_IF_TYPE_HAS2_BRIDGE_TO_IF_NAME;
        break;
    }
    default:
        return 0;
    }
    std::optional<std::string> xml = interface.encode();
    if (!xml) return -1;
    return kit::update(session, kit::write_mode::INTERNAL, kit::xpath(kInterfaceItem, text_of(interface->name)), *xml);
}

int add_bridge_member(int session, Bridge_If_Type_member_list &list, const char *dev_name, int number) {
    auto *member = kit::item_new<Bridge_If_Type_member_list_member>(bridge_member_init);
    if (member == nullptr || !kit::set_copy(member->if_dev_name, dev_name)) return -1;
    member->if_num = static_cast<uint16_t>(number);
    member->presence |= BRIDGE_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_NUM | BRIDGE_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_DEV_NAME;
    if (kit::item_append(Bridge_If_Type_member_list_append, &list, member) <= 0) return -1;
    return release_bridged_device(session, dev_name);
}

// The addressing of the port or aggregation a new bridge takes over.
struct old_port {
    int number = 0;
    std::string dev_name;
    const mgmt_text *ip = nullptr;
    int netmask = 0;
    int property = 0;
    const int32_t *intra_inspection = nullptr;
    const Dhcp_Server_Type *dhcp_server = nullptr;
    const Secondary_Ip_List_Type *secondary_ips = nullptr;
};

template <typename Port>
old_port port_of(const Port &port, bool has_dev, bool has_intra, bool has_dhcp, bool has_secondary) {
    old_port out;
    out.number = port.if_num;
    if (has_dev) out.dev_name = text_of(port.if_dev_name);
    out.ip = &port.ip;
    out.netmask = port.netmask;
    out.property = port.if_property;
    if (has_intra) out.intra_inspection = &port.intra_inspection;
    if (has_dhcp) out.dhcp_server = &port.dhcp_server;
    if (has_secondary) out.secondary_ips = &port.secondary_ip_list;
    return out;
}

// A deep copy of a member record through its stored form.
template <typename R>
bool copy_record(const R *from, R *to, const kit::binding_ops &ops, const char *tag) {
    std::optional<std::string> xml = kit::encode_record(from, ops, tag);
    return xml && kit::record_decode_into(to, ops, tag, *xml) == 0;
}

// The smallest bridge number no interface uses (one pass over the numbers).
int free_bridge_number() {
    std::set<std::string> taken;
    for (std::string &n : kit::snapshot_texts(
             kit::xpath("/profile/interface-list/interface/if-item-list/item/bridge-if/if-num")))
        taken.insert(std::move(n));
    int n = 0;
    while (taken.count(std::to_string(n)) != 0) ++n;
    return n;
}

int cluster_follow_bridge(int session, const Bridge_If_Type &bridge) {
    const std::string at = "/profile/system-parameters/cluster";
    kit::record<Cluster_Type> cluster(KIT_BINDING(cluster), "cluster");
    if (int read = read_stored(session, at, cluster); read <= 0) return read;
    if (!(cluster->presence & CLUSTER_TYPE_HAS_MGMT_DEV_NAME)) return 0;
    const std::string managed = text_of(cluster->mgmt_dev_name);
    bool member = false;
    for (const auto *m : items<Bridge_If_Type_member_list_member>(bridge.member_list._elemList))
        if ((m->presence & BRIDGE_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_DEV_NAME) && managed == text_of(m->if_dev_name))
            member = true;
    if (!member) return 0;
    if (!kit::set_copy(cluster->mgmt_dev_name, text_of(bridge.if_dev_name))) return -1;
    cluster->mgmt_if_num = bridge.if_num;
    cluster->presence |= CLUSTER_TYPE_HAS_MGMT_IF_NUM;
    std::optional<std::string> xml = cluster.encode();
    if (!xml) return -1;
    return kit::update_direct(session, at, *xml);
}

int hotspot_follow_bridge(int session, const Bridge_If_Type &bridge) {
    for (const auto *m : items<Bridge_If_Type_member_list_member>(bridge.member_list._elemList)) {
        if (!(m->presence & BRIDGE_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_DEV_NAME)) continue;
        if (int renamed = hotspot_rename_interface(session, text_of(m->if_dev_name), text_of(bridge.if_dev_name));
            renamed != 0)
            return renamed;
    }
    return 0;
}

// The element names and texts below a member, layout left out: two members
// that read alike give one key. False when a name or text is missing: a copy
// made under a failed allocation lacks it.
bool member_key(xmlNodePtr node, std::string &key) {
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) {
            if (c->name == nullptr) return false;
            key += '<';
            key += reinterpret_cast<const char *>(c->name);
            key += '>';
            if (!member_key(c, key)) return false;
            key += '/';
        } else if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && !xmlIsBlankNode(c)) {
            if (c->content == nullptr) return false;
            key += reinterpret_cast<const char *>(c->content);
        }
    }
    return true;
}

// An alias whose members the renames made alike keeps the first of them:
// they name the same traffic now, and the alias rules refuse a member twice.
// The alias is written back without the repeated members and the blanks
// before them.
int alias_members_deduplicate(int session, const std::set<std::string> &names) {
    for (const std::string &name : names) {
        kit::built_xpath at = kit::xpath("/profile/alias-list/alias[name={}]", name);
        xmlNodePtr stored = at ? kit::first_node(at) : nullptr;
        if (stored == nullptr) return -1;
        kit::tree_fragment copy("alias");
        xmlNodePtr content = copy.ok ? xmlDocCopyNodeList(copy.doc.get(), stored->children) : nullptr;
        if (content == nullptr) return -1;
        xmlNodePtr alias = copy.root;
        xmlAddChildList(alias, content);
        std::unordered_set<std::string> seen;
        bool repeated = false;
        for (xmlNodePtr list = alias->children; list != nullptr; list = list->next) {
            if (list->type != XML_ELEMENT_NODE || !xmlStrEqual(list->name, BAD_CAST "alias-member-list")) continue;
            for (xmlNodePtr member = list->children, next = nullptr; member != nullptr; member = next) {
                next = member->next;
                if (member->type != XML_ELEMENT_NODE) continue;
                std::string key;
                if (!member_key(member, key)) return -1;
                if (seen.insert(key).second) continue;
                repeated = true;
                if (member->prev != nullptr && xmlIsBlankNode(member->prev)) {
                    xmlNodePtr blank = member->prev;
                    xmlUnlinkNode(blank);
                    xmlFreeNode(blank);
                }
                xmlUnlinkNode(member);
                xmlFreeNode(member);
            }
        }
        if (!repeated) continue;
        std::optional<std::string> xml = kit::tree_text(copy);
        if (!xml || kit::update_convert(session, *at, *xml) != 0) return -1;
    }
    return 0;
}

// For each name an alias member gives as an alias name or an interface, the
// names of the aliases holding such a member, in one walk of the alias list:
// a bridge member costs a look-up, not walks of the list.
using alias_referrers = std::unordered_map<std::string, std::vector<std::string>>;

std::string content_of(xmlNodePtr node) {
    xmlChar *text = xmlNodeGetContent(node);
    std::string out = text != nullptr ? reinterpret_cast<const char *>(text) : "";
    xmlFree(text);
    return out;
}

alias_referrers aliases_by_member_name() {
    alias_referrers names;
    xmlNodePtr profile = kit::profile_root();
    if (profile == nullptr) return names;
    kit::each_child_named(profile, "alias-list", [&](xmlNodePtr list) {
        kit::each_child_named(list, "alias", [&](xmlNodePtr alias) {
            std::unordered_set<std::string> given;
            kit::each_child_named(alias, "alias-member-list", [&](xmlNodePtr members) {
                kit::each_child_named(members, "alias-member", [&](xmlNodePtr member) {
                    for (xmlNodePtr c = member->children; c != nullptr; c = c->next)
                        if (kit::plain_element(c, "alias-name") || kit::plain_element(c, "interface"))
                            given.insert(content_of(c));
                });
            });
            if (given.empty()) return;
            std::vector<std::string> own;
            kit::each_child_named(alias, "name", [&](xmlNodePtr name) { own.push_back(content_of(name)); });
            for (const std::string &g : given) {
                std::vector<std::string> &holders = names[g];
                holders.insert(holders.end(), own.begin(), own.end());
            }
        });
    });
    return names;
}

int aliases_follow_bridge(int session, const Bridge_If_Type &bridge, const std::string &target) {
    std::set<std::string> renamed;
    // The renames below only move members from a holder to the target, so
    // who names each other holder stays as walked here.
    const alias_referrers referrers = aliases_by_member_name();
    for (const auto *m : items<Bridge_If_Type_member_list_member>(bridge.member_list._elemList)) {
        if (!(m->presence & BRIDGE_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_DEV_NAME)) continue;
        const std::string dev_name = text_of(m->if_dev_name);
        if (dev_name == kSslvpnDevice) continue;
        std::optional<std::string> holder = interface_name_by_dev(session, dev_name.c_str());
        if (!holder || *holder == target) continue;
        // A name no XPath can hold fails as the rename would.
        if (!kit::xpath("{}", *holder)) return -1;
        auto named = referrers.find(*holder);
        if (named == referrers.end()) continue;
        renamed.insert(named->second.begin(), named->second.end());
        if (hooks::alias_members_rename_interface(session, holder->c_str(), target.c_str()) != 0) return -1;
    }
    return alias_members_deduplicate(session, renamed);
}

// The new bridge named like the target, with its members and the target's
// addressing, added through the interface list's handler.
int bridge_interface_create(int session, const std::string &target, Bridge_If_Type_member_list &members,
                            const old_port &port) {
    kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
    auto *item = kit::item_new<If_Item_List_Type_item>(if_item_init);
    if (!interface.valid() || item == nullptr || !kit::set_copy(interface->name, target)) return -1;
    interface->property = 0;
    interface->presence |= INTERFACE_TYPE_HAS_PROPERTY | INTERFACE_TYPE_HAS_IF_ITEM_LIST;
    item->item_type = 6;
    item->choice.tag = IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF;
    Bridge_If_Type &bridge = item->choice.u.bridge_if;
    if (kit::record_init(&bridge, bridge_if_init) != 0) return -1;
    const int number = free_bridge_number();
    bridge.if_num = static_cast<uint16_t>(number);
    if (!kit::set_copy(bridge.if_dev_name, "br" + std::to_string(number)) || !kit::set_copy(bridge.ip, text_of(*port.ip)))
        return -1;
    bridge.presence |= BRIDGE_IF_TYPE_HAS_IF_NUM | BRIDGE_IF_TYPE_HAS_IF_DEV_NAME;
    // The members move over whole; the list they came from is left empty.
    bridge.member_list._elemList = members._elemList;
    members._elemList = mgmt_list{};
    bridge.netmask = static_cast<uint16_t>(port.netmask);
    bridge.security_zone = port.property;
    if (port.intra_inspection != nullptr) {
        bridge.intra_bridge_inspection = *port.intra_inspection;
        bridge.presence |= BRIDGE_IF_TYPE_HAS_INTRA_BRIDGE_INSPECTION;
    }
    if (port.dhcp_server != nullptr) {
        if (!copy_record(port.dhcp_server, &bridge.dhcp_server, KIT_BINDING(Dhcp_Server_Type), "dhcp-server"))
            return -1;
        bridge.presence |= BRIDGE_IF_TYPE_HAS_DHCP_SERVER;
    }
    if (port.secondary_ips != nullptr) {
        if (!copy_record(port.secondary_ips, &bridge.secondary_ip_list, KIT_BINDING(secondary_ip_list),
                         "secondary-ip-list"))
            return -1;
        bridge.presence |= BRIDGE_IF_TYPE_HAS_SECONDARY_IP_LIST;
    }
    if (kit::item_append(If_Item_List_Type_append, &interface->if_item_list, item) <= 0) return -1;
    std::optional<std::string> xml = interface.encode();
    if (!xml) return -1;
    if (kit::add(session, "/profile/interface-list", *xml, -1) != 0) return -1;
    if (int result = cluster_follow_bridge(session, bridge); result != 0) return result;
    if (int result = hotspot_follow_bridge(session, bridge); result != 0) return result;
    return aliases_follow_bridge(session, bridge, target);
}

// The old port or aggregation named like the target takes a name of its own.
int old_target_rename(int session, const std::string &target) {
    kit::built_xpath first = kit::xpath("/profile/interface-list/interface[name={}][1]", target);
    if (!first) return -1;
    kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
    if (int read = read_stored(session, first, interface); read <= 0) return read;
    const If_Item_List_Type_item *item = first_item(interface.get());
    if (item == nullptr || (item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF &&
                            item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_LA_IF))
        return 0;
    std::optional<std::string> name = objects::unique_name(session, "/profile/interface-list", target.c_str(), nullptr);
    if (!name || !kit::set_copy(interface->name, *name)) return -1;
    std::optional<std::string> xml = interface.encode();
    if (!xml) return -1;
    return kit::update(session, kit::write_mode::INTERNAL, first, *xml);
}

// The devices that name one target join its bridge (a new one for a port or
// aggregation).
int bridge_devices_to(int session, const std::string &target, const bool given[3]) {
    kit::built_xpath at = kit::xpath(kInterfaceItem, target);
    if (!at) return -1;
    kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
    if (int read = read_stored(session, at, interface); read <= 0) return read == 0 ? -1 : read;
    If_Item_List_Type_item *item = first_item(interface.get());
    if (item == nullptr) return 0;

    // A port's members gather in a list of their own until the bridge takes them.
    kit::record<Bridge_If_Type_member_list> fresh(KIT_BINDING(Bridge_If_Type_member_list), "member-list");
    if (!fresh.valid()) return -1;
    Bridge_If_Type_member_list *members = fresh.get();
    old_port port;
    switch (item->choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF:
        members = &item->choice.u.bridge_if.member_list;
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: {
        const Physical_If_Type &p = item->choice.u.physical_if;
        port = port_of(p, p.presence & PHYSICAL_IF_TYPE_HAS_IF_DEV_NAME, p.presence & PHYSICAL_IF_TYPE_HAS_INTRA_INSPECTION,
                       p.presence & PHYSICAL_IF_TYPE_HAS_DHCP_SERVER, p.presence & PHYSICAL_IF_TYPE_HAS_SECONDARY_IP_LIST);
        break;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: {
        const La_If_Type &g = item->choice.u.la_if;
        port = port_of(g, true, g.presence & LA_IF_TYPE_HAS_INTRA_INSPECTION, g.presence & LA_IF_TYPE_HAS_DHCP_SERVER,
                       g.presence & LA_IF_TYPE_HAS_SECONDARY_IP_LIST);
        break;
    }
    default:
        return 0;
    }
    for (int i = 0; i < 3; ++i)
        if (given[i])
            if (int added = add_bridge_member(session, *members, kDevices[i].dev_name, kDevices[i].number); added != 0)
                return added;

    if (item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF && !port.dev_name.empty()) {
        if (int released = release_bridged_device(session, port.dev_name.c_str()); released != 0) return released;
        if (int added = add_bridge_member(session, *members, port.dev_name.c_str(), port.number); added != 0)
            return added;
        if (int created = bridge_interface_create(session, target, *members, port); created != 0) return created;
        return old_target_rename(session, target);
    }
    if (item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF) return -1;
    std::optional<std::string> xml = interface.encode();
    if (!xml) return -1;
    if (int written = kit::update(session, kit::write_mode::INTERNAL, at, *xml); written != 0) return written;
    return hotspot_follow_bridge(session, item->choice.u.bridge_if);
}

}  // namespace

int convert_bridged_devices_11_9_0(int session, conversion_request *request) {
    if (request == nullptr) return -1;
    const char *const ap = "/profile/interface-list/interface[name={} and if-item-list/item/wireless-if/enable=1]"
                           "/if-item-list/item/wireless-if/bridge-to-if-name/text()";
    std::optional<std::string> targets[3] = {
        kit::first_text(kit::xpath(ap, "QV-Wireless-Access-Point1")),
        kit::first_text(kit::xpath(ap, "QV-Wireless-Access-Point2")),
        kit::first_text(kit::xpath("/profile/sslvpn-list/sslvpn[name={}]/bridge-to-if-name/text()", "SSL-VPN")),
    };
    // One call per distinct target, in the order of each group's first device.
    struct group {
        std::string target;
        bool given[3] = {false, false, false};
    };
    std::vector<group> groups;
    for (int i = 0; i < 3; ++i) {
        if (!targets[i]) continue;
        group *found = nullptr;
        for (group &g : groups)
            if (g.target == *targets[i]) found = &g;
        if (found == nullptr) {
            groups.push_back(group{*targets[i]});
            found = &groups.back();
        }
        found->given[i] = true;
    }
    // Access point 2 and the SSL VPN sharing a target of their own go first.
    if (groups.size() == 2 && targets[0] && groups[1].given[1] && groups[1].given[2]) std::swap(groups[0], groups[1]);
    for (const group &g : groups)
        if (int result = bridge_devices_to(session, g.target, g.given); result != 0) return result;
    return 0;
}

}  // namespace conversion
