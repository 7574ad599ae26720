// Interfaces that group other interfaces' ports: VLANs (a VLAN id of their
// own, one untagged VLAN per port, usable members), bridges and link
// aggregation interfaces (usable members, the cluster mode).
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/validators/network/interface_address_checks.h"
#include "mgmtapi/validators/network/interface_devices.h"
#include "mgmtapi/validators/network/interface_list_checks.h"
#include "mgmtapi/services/stored_nodes.h"

namespace validators {

namespace {

const char *const kNullMember = "NULL pointer for name or member";

// A member's device name: its if-dev-name, else the physical port its
// if-num names; nullopt when it has neither.
std::optional<std::string> member_device(uint32_t presence, uint32_t has_device, const mgmt_text &device,
                                         uint32_t has_number, uint16_t number) {
    if ((presence & has_device) != 0 && device.text != nullptr) return std::string(device.text);
    if ((presence & has_number) != 0) return "eth" + std::to_string(number);
    return std::nullopt;
}

// The text nodes of the `name` children of `node`, in order.
template <typename F>
void each_text_of(xmlNodePtr node, const char *name, F f) {
    svc::each_named(node, name, [&](xmlNodePtr element) {
        for (xmlNodePtr t = element->children; t != nullptr; t = t->next)
            if (t->type == XML_TEXT_NODE || t->type == XML_CDATA_SECTION_NODE) f(t);
    });
}

// The first text of the interface's name, or nullopt.
std::optional<std::string> name_text(xmlNodePtr interface) {
    std::optional<std::string> out;
    each_text_of(interface, "name", [&](xmlNodePtr t) {
        if (!out) out = reinterpret_cast<const char *>(t->content != nullptr ? t->content : BAD_CAST "");
    });
    return out;
}

// Whether some name of the interface differs from `name` (as name!=... does).
bool other_name(xmlNodePtr interface, const std::string &name) {
    bool differs = false;
    svc::each_named(interface, "name", [&](xmlNodePtr n) { differs |= svc::value_of(n) != name; });
    return differs;
}

// The item elements (item/*) of an interface.
template <typename F>
void each_item_kind(xmlNodePtr interface, F f) {
    svc::each_named(interface, "if-item-list", [&](xmlNodePtr list) {
        svc::each_named(list, "item", [&](xmlNodePtr item) {
            for (xmlNodePtr kind = item->children; kind != nullptr; kind = kind->next)
                if (kind->type == XML_ELEMENT_NODE) f(kind);
        });
    });
}

bool has_value(xmlNodePtr node, const char *name, const std::string &value) {
    bool found = false;
    svc::each_named(node, name, [&](xmlNodePtr child) { found = found || svc::value_of(child) == value; });
    return found;
}

bool has_other_value(xmlNodePtr node, const char *name, const std::string &value) {
    bool found = false;
    svc::each_named(node, name, [&](xmlNodePtr child) { found = found || svc::value_of(child) != value; });
    return found;
}

// The name of the interface that owns the device, as the dispatched read of
// its name answers it; the read itself when the names are not one plain text.
std::optional<std::string> owner_of(int session, const std::string &device) {
    xmlNodePtr only = nullptr;
    int texts = 0;
    for (xmlNodePtr interface : interfaces_with_device(device))
        each_text_of(interface, "name", [&](xmlNodePtr t) {
            ++texts;
            only = t;
        });
    if (texts == 0) return std::nullopt;
    if (texts == 1 && only->type == XML_TEXT_NODE && only->content != nullptr)
        return std::string(reinterpret_cast<const char *>(only->content));
    return interface_name_by_dev(session, device.c_str());
}

// The name of the interface that owns the device, recorded as missing when
// none does; the device name stands for it in messages.
std::string owner_shown(int session, const std::string &device) {
    std::optional<std::string> owner = owner_of(session, device);
    if (!owner)
        kit::error(session, kit::ERR_GENERAL, "Interface name doesn't exist with the if-dev-name %s.",
                   kit::message_text(device).c_str());
    return kit::message_text(owner ? *owner : device);
}

// A member listed again later in the same list.
int duplicate_member(int session, const std::string &device) {
    return kit::refuse(session, 71, "Duplicate %s exists", {kit::message_text(device)});
}

// Each device's last position in a member list.
std::unordered_map<std::string, size_t> last_positions(const std::vector<std::optional<std::string>> &devices) {
    std::unordered_map<std::string, size_t> last;
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i]) last[*devices[i]] = i;
    return last;
}

// A member whose owning interface is disabled cannot be used.
int interface_member_enabled_check(int session, const std::optional<std::string> &device) {
    if (!device) return kit::fail(session, kNullMember);
    const std::string owner = owner_shown(session, *device);
    // The first enabled text of an item element of the device.
    std::optional<std::string> enabled;
    for (xmlNodePtr interface : interfaces_with_device(*device)) {
        each_item_kind(interface, [&](xmlNodePtr kind) {
            if (enabled || !has_value(kind, "if-dev-name", *device)) return;
            each_text_of(kind, "enabled", [&](xmlNodePtr t) {
                if (!enabled) enabled = svc::value_of(t);
            });
        });
        if (enabled) break;
    }
    // An item without the element (a wireless one) is never refused here.
    if (!enabled || std::strtol(enabled->c_str(), nullptr, 10) == 1) return 0;
    return kit::refuse(session, 369, "Interface %s cannot be a member when it is disabled", {owner});
}

// A member of another bridge or link aggregation interface than the owner
// device's cannot be used.
int interface_member_bridge_la_check(int session, const std::string &owner_device,
                                     const std::optional<std::string> &device) {
    if (!device) return kit::fail(session, kNullMember);
    const std::string owner = owner_shown(session, *device);
    const std::vector<xmlNodePtr> groups = interfaces_with_grouped_member(*device);
    for (const char *kind : {"bridge-if", "la-if"}) {
        // The first interface with such a group of another device holding
        // the member, that has a name.
        std::optional<std::string> user;
        for (xmlNodePtr interface : groups) {
            bool holds = false;
            each_item_kind(interface, [&](xmlNodePtr group) {
                if (holds || !svc::is_named(group, kind) || !has_other_value(group, "if-dev-name", owner_device)) return;
                svc::each_named(group, "member-list", [&](xmlNodePtr members) {
                    svc::each_named(members, "member",
                               [&](xmlNodePtr m) { holds = holds || has_value(m, "if-dev-name", *device); });
                });
            });
            if (holds && (user = name_text(interface))) break;
        }
        if (!user) continue;
        const std::string shown_user = kit::message_text(*user);
        kit::error(session, kit::ERR_VALUE, "Interface '%s' has been used by %s.", owner.c_str(), shown_user.c_str());
        kit::catalogue(session, 152, {"Interface", owner, shown_user});
        return -1;
    }
    return 0;
}

// The interface itself: its new name and, on an update, the name it is
// stored under (an update may rename it).
struct own_names {
    std::string name, stored;
};

// The first text of `field` of the stored VLAN item of the interface named
// `name`.
std::optional<std::string> stored_vlan_text(const std::string &name, const char *field) {
    std::optional<xmlNodePtr> stored = interface_named(name);
    if (!stored)
        return kit::first_text(kit::xpath(
            (std::string("/profile/interface-list/interface[name={}]/if-item-list/item/vlan-if/") + field + "/text()")
                .c_str(),
            name));
    std::optional<std::string> out;
    if (*stored == nullptr) return out;
    each_item_kind(*stored, [&](xmlNodePtr kind) {
        if (out || !svc::is_named(kind, "vlan-if")) return;
        each_text_of(kind, field, [&](xmlNodePtr t) {
            if (!out) out = svc::value_of(t);
        });
    });
    return out;
}

// The stored VLAN device of the interface named `name`, as the dispatched
// read answers it; the read itself when it is not one plain text.
std::optional<std::string> stored_vlan_device(int session, const char *name) {
    std::optional<xmlNodePtr> stored = interface_named(name);
    if (!stored) return vlan_dev_name_by_interface(session, name);
    if (*stored == nullptr) return std::nullopt;
    xmlNodePtr only = nullptr;
    int texts = 0;
    each_item_kind(*stored, [&](xmlNodePtr kind) {
        if (!svc::is_named(kind, "vlan-if")) return;
        each_text_of(kind, "if-dev-name", [&](xmlNodePtr t) {
            ++texts;
            only = t;
        });
    });
    if (texts == 0) return std::nullopt;
    if (texts == 1 && only->type == XML_TEXT_NODE && only->content != nullptr && only->content[0] != 0)
        return std::string(reinterpret_cast<const char *>(only->content));
    return vlan_dev_name_by_interface(session, name);
}

// Whether one of the interfaces is not the interface itself.
bool another_holds(const std::vector<xmlNodePtr> &interfaces, const own_names &own) {
    for (xmlNodePtr interface : interfaces)
        if (other_name(interface, own.name) && other_name(interface, own.stored)) return true;
    return false;
}

int vlan_id_unique_check(int session, const own_names &own, int vlan_id) {
    const char *name = own.name.c_str();
    if (another_holds(interfaces_with_vlan_id(vlan_id), own)) {
        kit::error(session, kit::ERR_VALUE, "Duplicate vlan-id %d exist", vlan_id);
        kit::catalogue(session, 71, {"vlan-id '" + std::to_string(vlan_id) + "'"});
        return -1;
    }
    std::optional<std::string> stored_id = stored_vlan_text(own.stored, "vlan-id");
    if (!stored_id || std::strtol(stored_id->c_str(), nullptr, 0) == vlan_id) return 0;
    // A hotspot names the VLAN by its device: the id cannot change under it.
    std::optional<std::string> device = stored_vlan_text(own.stored, "if-dev-name");
    if (!device) return 0;
    std::optional<std::string> hotspot =
        kit::first_text(kit::xpath("/profile/hotspot-list/hotspot[*/if-name-list/if-dev-name={}]/name/text()", *device));
    if (!hotspot) return 0;
    return kit::refuse(session, 568,
                       "You cannot change the VLAN ID of VLAN %s because it is already associated with hotspot %s",
                       {kit::message_text(name), kit::message_text(*hotspot)});
}

std::vector<std::optional<std::string>> vlan_member_devices(const Vlan_If_Type &vlan) {
    std::vector<std::optional<std::string>> out;
    for (const auto *m : kit::items<Vlan_If_Type_member_list_member>(vlan.member_list._elemList))
        out.push_back(member_device(m->presence, VLAN_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_DEV_NAME, m->if_dev_name,
                                    VLAN_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_NUM, m->if_num));
    return out;
}

}  // namespace

int interface_list_feature_validation_vlan(int session, const char *xpath, const interface_records &,
                                           const Interface_Type *interface) {
    if (interface == nullptr) return kit::fail(session, "No interface for the VLAN checks.");
    const Vlan_If_Type *vlan = nullptr;
    if (interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST) {
        for (const mgmt_list_node *n = interface->if_item_list._elemList.head; n != nullptr; n = n->next) {
            const auto *item = static_cast<const If_Item_List_Type_item *>(n->data);
            if (item == nullptr) return kit::fail(session, "An item of the VLAN interface is empty.");
            if (item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF) return 0;
            vlan = &item->choice.u.vlan_if;
        }
    }
    if (vlan == nullptr) return 0;
    const char *name = kit::text_of(interface->name);
    own_names own{name, name};
    if (xpath != nullptr && kit::operation(session) != kit::OP_ADD)
        if (std::optional<std::string> stored = kit::step_name(xpath)) own.stored = *stored;
    if (int refused = vlan_id_unique_check(session, own, vlan->vlan_id); refused != 0) return refused;

    const auto members = kit::items<Vlan_If_Type_member_list_member>(vlan->member_list._elemList);
    const std::vector<std::optional<std::string>> devices = vlan_member_devices(*vlan);
    // Untagged: a port carries one VLAN as its port VLAN.
    for (size_t i = 0; i < members.size(); ++i) {
        const auto *m = members[i];
        if ((m->presence & VLAN_IF_TYPE_MEMBER_LIST_MEMBER_HAS_PVID_ENABLED) == 0 || m->pvid_enabled == 0 || !devices[i])
            continue;
        if (!another_holds(interfaces_with_untagged_member(*devices[i]), own)) continue;
        const std::string owner = owner_shown(session, *devices[i]);
        return kit::refuse(session, 82, "Interface '%s' is used by other vlan,can't be tagged", {owner});
    }

    // The VLAN's own device: the stored one, else the incoming one; without
    // either no bridge or aggregation is its own.
    std::string owner_device;
    if (std::optional<std::string> stored = stored_vlan_device(session, name))
        owner_device = *stored;
    else if ((vlan->presence & VLAN_IF_TYPE_HAS_IF_DEV_NAME) && vlan->if_dev_name.text != nullptr)
        owner_device = vlan->if_dev_name.text;
    const auto last = last_positions(devices);
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i] && last.at(*devices[i]) > i) return duplicate_member(session, *devices[i]);
        if (int refused = interface_member_enabled_check(session, devices[i]); refused != 0) return refused;
        if (int refused = interface_member_bridge_la_check(session, owner_device, devices[i]); refused != 0)
            return refused;
    }
    return 0;
}

int interface_list_feature_validation_bridge(int session, const Interface_Type *interface) {
    if (interface == nullptr) return kit::fail(session, "NULL pointer for pinterface bridge");
    for (const auto *item : kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList)) {
        if (item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF) continue;
        const Bridge_If_Type &bridge = item->choice.u.bridge_if;
        const std::string device =
            (bridge.presence & BRIDGE_IF_TYPE_HAS_IF_DEV_NAME) ? kit::text_of(bridge.if_dev_name) : "";
        const bool ap_internal = (bridge.presence & BRIDGE_IF_TYPE_HAS_AP_INTERNAL) && bridge.ap_internal != 0;
        std::vector<std::optional<std::string>> members;
        for (const auto *m : kit::items<Bridge_If_Type_member_list_member>(bridge.member_list._elemList))
            members.push_back(member_device(m->presence, BRIDGE_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_DEV_NAME,
                                            m->if_dev_name, BRIDGE_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_NUM, m->if_num));
        const auto last = last_positions(members);
        for (size_t i = 0; i < members.size(); ++i) {
            const std::optional<std::string> &member = members[i];
            if (!member) return kit::fail(session, kNullMember);
            if (last.at(*member) > i) return duplicate_member(session, *member);
            if (check_interface_member_in_use(session, device.c_str(), member->c_str()) != 0) return -1;
            if (int refused = interface_member_enabled_check(session, member); refused != 0) return refused;
            if (!ap_internal) continue;
            // The access points' bridge holds bridged wireless interfaces only.
            owner_shown(session, *member);
            if (kit::exists(session, kit::xpath("/profile/interface-list/interface/if-item-list/item[item-type=7]/"
                                                "*[if-dev-name={} and if-property=6]",
                                                *member)))
                continue;
            const std::string shown = kit::message_text(*member);
            kit::error(session, kit::ERR_GENERAL, " %s is not a bridged wireless interface.", shown.c_str());
            kit::catalogue(session, 601, {shown});
            return -1;
        }
    }
    return 0;
}

int interface_list_feature_validation_link_aggregation(int session, const Interface_Type *interface) {
    if (interface == nullptr) return kit::fail(session, "NULL pointer for pinterface LA");
    for (const auto *item : kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList)) {
        if (item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_LA_IF) continue;
        const La_If_Type &la = item->choice.u.la_if;
        if (kit::exists(session, kit::built_xpath(std::string("/profile/system-parameters/cluster[enabled=1 and mode=1]"))))
            return kit::refuse(session, 342, "Link aggregation interface is not allowed in A/A mode.");
        std::vector<std::optional<std::string>> members;
        for (const auto *m : kit::items<La_If_Type_member_list_member>(la.member_list._elemList))
            members.push_back(m->if_dev_name.text != nullptr ? std::optional<std::string>(m->if_dev_name.text)
                                                             : std::nullopt);
        if (members.empty())
            return kit::refuse(session, 330, "You must configure one member at least for LA interface.");
        const std::string device = kit::text_of(la.if_dev_name);
        const auto last = last_positions(members);
        for (size_t i = 0; i < members.size(); ++i) {
            const std::optional<std::string> &member = members[i];
            if (!member) return kit::fail(session, kNullMember);
            if (last.at(*member) > i) return duplicate_member(session, *member);
            // These ports run at their fixed speed only when negotiated.
            if (la.auto_negotiation == 0 &&
                (*member == "eth16" || *member == "eth17" || *member == "eth18" || *member == "eth19"))
                return kit::refuse(session, 331, "The link speed must be automatic negotiation for %s.",
                                   {kit::message_text(*member)});
            if (check_interface_member_in_use(session, device.c_str(), member->c_str()) != 0) return -1;
            if (int refused = interface_member_enabled_check(session, member); refused != 0) return refused;
        }
    }
    return 0;
}

}  // namespace validators
