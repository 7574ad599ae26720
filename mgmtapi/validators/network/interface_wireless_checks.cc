// Interface checks of wireless interfaces (access control lists of the
// built-in ones, drop-in mode, the enterprise authentication server,
// disabling one a gateway uses, the guest hotspot), of the MAC access
// control of physical ports, and of the interface's addresses against the
// built-in IKEv2 mobile VPN's virtual address pool.
#include "mgmtapi/validators/network/interface_wireless_checks.h"

#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mgmtapi/bindings/abs_muvpn_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/addr_items.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/validators/network/interface_item_checks.h"

namespace validators {

namespace {

using item_t = If_Item_List_Type_item;

// Catalogue message numbers, handed to kit::catalogue or kit::refuse together with the values to
// show.
enum {
    MSG_INVALID = 15,
    MSG_REDIRECT_SCHEME = 52,
    MSG_HOTSPOT_WIRELESS_OFF = 53,
    MSG_DUPLICATE = 71,
    MSG_USED_BY_GATEWAY = 133,
    MSG_WIRELESS_DROP_IN = 203,
    MSG_EMPTY_MAC_ACL = 349,
};

// Compared exactly, case included, so an interface under another name skips the checks tied to
// these.
const char *const kAccessPoint = "QV-Wireless-Access-Point";
const char *const kGuest = "QV-Wireless-Guest";
const char *const kIkev2Muvpn = "QV IKEv2 MVPN";

// The entries of a generated list up to its first empty one.
template <typename T>
std::vector<const T *> entries(const mgmt_list &list) {
    // The vector borrows the nodes' data and is usable only while the decoded record lives.
    std::vector<const T *> out;
    for (const mgmt_list_node *n = list.head; n != nullptr && n->data != nullptr; n = n->next)
        out.push_back(static_cast<const T *>(n->data));
    return out;
}

std::vector<const item_t *> items_of(const Interface_Type *interface) {
    // A null interface or an absent item list gives no items, so the loops over this result simply
    // do not run and need no null test of their own.
    if (interface == nullptr || !(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return {};
    return entries<item_t>(interface->if_item_list._elemList);
}

bool is_wireless(const item_t *item) { return item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF; }

// An update of one stored interface; a check asked of the list itself (a
// whole list, or a validation at the list) is an add.
bool is_update(int session, const char *xpath) {
    // The operation alone is not enough: the path must also select a node called `interface`. One
    // that selects the list, or nothing, makes the request an add.
    const int kind = kit::operation(session);
    if (kind != kit::OP_UPDATE && kind != kit::OP_DELETE_IN_UPDATE) return false;
    xmlNodePtr target = kit::first_node(kit::built_xpath(std::string(xpath)));
    return target != nullptr && xmlStrEqual(target->name, BAD_CAST "interface");
}

std::string shown_name(const Interface_Type *interface) { return kit::message_text(kit::text_of(interface->name)); }

// The first repeated name or MAC address among the members, as a pairwise
// walk (each member against every later one, the name compared before the
// address) meets it: walking backwards, each member's nearest later twin of
// either kind is at hand, and the earliest member with one wins.
int mac_acl_duplicates(int session, const std::vector<const Wireless_If_Type_static_mac_acl_member *> &members) {
    // Each map holds, per text, the index of the nearest later member carrying it.
    std::unordered_map<std::string, size_t> later_name, later_mac;
    const Wireless_If_Type_static_mac_acl_member *found = nullptr;
    bool by_name = false;
    for (size_t i = members.size(); i-- > 0;) {
        const Wireless_If_Type_static_mac_acl_member *m = members[i];
        const bool named = (m->presence & WIRELESS_IF_TYPE_STATIC_MAC_ACL_MEMBER_HAS_NAME) && m->name.text != nullptr;
        const bool addressed = m->mac_address.text != nullptr;
        // SIZE_MAX stands for no twin and is larger than any index, so the comparison of the two
        // twins below needs no extra case.
        size_t name_twin = SIZE_MAX, mac_twin = SIZE_MAX;
        if (named) {
            // If the name was seen already, the stored index is the nearest later twin. It is read
            // first and then replaced by `i`, so members further forward find this one as their
            // nearest.
            auto [at, fresh] = later_name.try_emplace(m->name.text, i);
            if (!fresh) name_twin = at->second, at->second = i;
        }
        if (addressed) {
            auto [at, fresh] = later_mac.try_emplace(m->mac_address.text, i);
            if (!fresh) mac_twin = at->second, at->second = i;
        }
        if (name_twin != SIZE_MAX || mac_twin != SIZE_MAX) {
            // Overwritten on each hit while `i` falls, so what remains at the end is the earliest
            // member with a twin.
            found = m;
            // The nearer twin decides, and a tie goes to the name. With members (A, m1), (B, m1),
            // (A, m2), member 0 has its name twin at 2 and its address twin at 1, so the address
            // is reported.
            by_name = name_twin <= mac_twin;
        }
    }
    if (found == nullptr) return 0;
    if (by_name) {
        kit::error(session, kit::ERR_VALUE, "The same name should not be bound to two or more mac-address");
        kit::catalogue(session, MSG_DUPLICATE, {kit::message_text(found->name.text)});
    } else {
        kit::error(session, kit::ERR_VALUE, "The same mac-address should not be bound with two or more name");
        kit::catalogue(session, MSG_DUPLICATE, {kit::message_text(found->mac_address.text)});
    }
    return -1;
}

bool starts_with(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

// Answers 0 when there is nothing to judge: no path, a path without a name in its last step,
// another interface, a first item that is not wireless, or no access control list. Only the first
// item is looked at.
int wireless_mac_acl_check(int session, const char *xpath, const Interface_Type *interface) {
    // The request names the interface in its last step.
    std::optional<std::string> named = xpath != nullptr ? kit::step_name(xpath) : std::nullopt;
    if (!named || (*named != kAccessPoint && *named != kGuest)) return 0;
    const item_t *first = interface_first_item(interface);
    // Here an interface without items is refused, not skipped: the request names a wireless
    // interface whose item cannot be read.
    if (first == nullptr) {
        kit::error(session, kit::ERR_VALUE,
                   "Interface is missing a usable if-item-list/item for wireless MAC ACL validation.");
        kit::catalogue(session, MSG_INVALID);
        return -1;
    }
    if (!is_wireless(first)) return 0;
    const Wireless_If_Type &w = first->choice.u.wireless_if;
    if (!(w.presence & WIRELESS_IF_TYPE_HAS_STATIC_MAC_ACL)) return 0;
    return mac_acl_duplicates(session, entries<Wireless_If_Type_static_mac_acl_member>(w.static_mac_acl.member));
}

int wireless_drop_in_check(int session, const Interface_Type *interface) {
    // Only an answer of exactly 1 counts as drop-in mode; with any other value the interface
    // passes.
    if (drop_in_mode_enabled(session) != 1) return 0;
    const item_t *first = interface_first_item(interface);
    if (first == nullptr) {
        kit::error(session, kit::ERR_VALUE,
                   "Interface is missing a usable if-item-list/item for wireless drop-in validation.");
        kit::catalogue(session, MSG_INVALID);
        return -1;
    }
    // A disabled wireless item may be stored in drop-in mode; only an enabled one is refused.
    if (!is_wireless(first) || first->choice.u.wireless_if.enable != 1) return 0;
    kit::catalogue(session, MSG_WIRELESS_DROP_IN, {shown_name(interface)});
    return -1;
}

int wireless_auth_server_check(int session, const Interface_Type *interface) {
    const item_t *first = interface_first_item(interface);
    if (first == nullptr) return 0;
    if (!is_wireless(first)) {
        kit::error(session, kit::ERR_GENERAL, "Interface is not wireless");
        return 0;
    }
    const Wireless_If_Type &w = first->choice.u.wireless_if;
    // The presence bit and the text are both tested, as the server name is passed on as a plain
    // string.
    if (!(w.presence & WIRELESS_IF_TYPE_HAS_EAP_SERVER) || w.eap_server.text == nullptr) return 0;
    // Any non-zero answer becomes -1, and no message is added here.
    return auth_server_configured(session, w.eap_server.text) != 0 ? -1 : 0;
}

// Refuses to leave a wireless interface disabled while a gateway's local certificate names it. An
// interface without a name passes, as there is nothing to look up.
int wireless_disable_check(int session, const Interface_Type *interface) {
    if (interface == nullptr || interface->name.text == nullptr) return 0;
    for (const item_t *item : items_of(interface)) {
        // The walk ends at the first item of another kind, so wireless items after it are not
        // examined.
        if (!is_wireless(item)) break;
        // An enabled item needs no lookup, so the gateway query runs only for a disabled one.
        if (item->choice.u.wireless_if.enable != 0) continue;
        // The first gateway whose local interface this is.
        std::optional<std::string> gateway = svc::dispatched_text(
            session,
            kit::xpath("(/profile/ike-policy-list/ike-policy/local-cert[local-if={}]/../name)[1]/text()",
                       interface->name.text));
        // The path's outer [1] applies to the whole result, so when several gateways use the
        // interface the message names just the first in document order.
        if (!gateway) continue;
        return kit::refuse(session, MSG_USED_BY_GATEWAY,
                           "Cannot disable the wireless because it is used by Branch Office Gateway or VIF %s.",
                           {kit::message_text(*gateway)});
    }
    return 0;
}

// Runs the wireless checks in a fixed order and stops at the first refusal, so later checks add no
// messages. An add gets only the drop-in check; the others are for an update of one stored
// interface.
int interface_list_feature_validation_wireless(int session, const char *xpath, const Interface_Type *interface) {
    if (xpath == nullptr || interface == nullptr)
        return kit::fail(session, "interface_list_feature_validation_wireless: no request XPath or interface");
    const bool update = is_update(session, xpath);
    if (update && wireless_mac_acl_check(session, xpath, interface) != 0) return -1;
    if (wireless_drop_in_check(session, interface) != 0) return -1;
    if (!update) return 0;
    if (wireless_auth_server_check(session, interface) != 0 || wireless_disable_check(session, interface) != 0 ||
        wireless_cluster_mode_check(session, interface) != 0)
        return -1;
    return 0;
}

// Reads the stored setting, not the one in the request. Gives -1 when the name is null, the value
// is absent or it is not a number, so callers compare with > 0 and not with != 0.
int interface_hotspot_enabled_get(int session, const char *name) {
    if (name == nullptr) return -1;
    kit::built_xpath xpath = kit::xpath(
        "/profile/interface-list/interface[name={}]/if-item-list/item/wireless-if/hotspot/enabled/text()", name);
    if (!xpath) return -1;
    std::optional<std::string> text = kit::get_direct(session, *xpath);
    std::optional<int> number = text ? svc::number_of(svc::read_value(*text)) : std::nullopt;
    return number ? *number : -1;
}

int guest_wireless_hotspot_check(int session, const Wireless_If_Type &wireless) {
    const Wireless_Hotspot_Type &hotspot = wireless.hotspot;
    const bool turned_on = (wireless.presence2 & WIRELESS_IF_TYPE_HAS2_HOTSPOT) &&
                           (hotspot.presence & WIRELESS_HOTSPOT_TYPE_HAS_ENABLED) && hotspot.enabled != 0;
    // Refused only when the request turns the hotspot on, leaves the wireless off, and the stored
    // hotspot is not already enabled. An unreadable stored value (-1) counts as not enabled.
    if (!turned_on || wireless.enable != 0 || interface_hotspot_enabled_get(session, kGuest) > 0) return 0;
    kit::catalogue(session, MSG_HOTSPOT_WIRELESS_OFF);
    return -1;
}

// Applies to the guest interface alone; the path argument is ignored, as the name comes from the
// record.
int interface_list_feature_validation_guest_wireless(int session, const char *, const Interface_Type *interface) {
    if (interface == nullptr || interface->name.text == nullptr || std::strcmp(interface->name.text, kGuest) != 0)
        return 0;
    for (const item_t *item : items_of(interface)) {
        if (!is_wireless(item)) break;
        const Wireless_If_Type &w = item->choice.u.wireless_if;
        // Runs before the redirect test, so it also covers an item that carries no redirect URL.
        if (guest_wireless_hotspot_check(session, w) != 0) return -1;
        if (!(w.presence2 & WIRELESS_IF_TYPE_HAS2_HOTSPOT) ||
            !(w.hotspot.presence & WIRELESS_HOTSPOT_TYPE_HAS_REDIRECT_URL) || w.hotspot.redirect_url.text == nullptr)
            continue;
        const char *url = w.hotspot.redirect_url.text;
        if (url[0] != '\0' && !starts_with(url, "http://") && !starts_with(url, "https://")) {
            kit::catalogue(session, MSG_REDIRECT_SCHEME);
            return -1;
        }
        // The first item with a redirect URL settles the answer; items after it are not examined.
        return 0;
    }
    return 0;
}

// A null interface yields no items and passes.
int interface_list_feature_validation_mac_acl(int session, const Interface_Type *interface) {
    for (const item_t *item : items_of(interface)) {
        // Only the leading physical items are judged; the first item of another kind ends the
        // walk.
        if (item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF) break;
        const Physical_If_Type &p = item->choice.u.physical_if;
        // Access control that is absent or switched off also ends the walk, so an empty list
        // matters only while the control is enabled.
        if (!(p.presence & PHYSICAL_IF_TYPE_HAS_STATIC_MAC_ACL) ||
            !(p.static_mac_acl.presence & PHYSICAL_IF_TYPE_STATIC_MAC_ACL_HAS_ENABLE) || p.static_mac_acl.enable == 0)
            break;
        // entries() stops at the first node without data, so a list whose first node is blank
        // counts as empty here.
        if (entries<Physical_If_Type_static_mac_acl_member>(p.static_mac_acl.member).empty())
            return kit::refuse(session, MSG_EMPTY_MAC_ACL,
                               "Interface %s has MAC Access Control enabled but the Access Control list is empty.",
                               {shown_name(interface)});
    }
    return 0;
}

// Compares the interface's addresses with the stored mobile VPN pool. Nothing is compared unless
// that VPN is stored, has a user group and uses IKE version 2.
int interface_list_feature_validation_ikev2_pool(int session, const Interface_Type *interface) {
    if (interface == nullptr) return kit::fail(session, "interface_list_feature_validation_ikev2_pool: no interface");
    kit::built_xpath xpath = kit::xpath("/profile/abs-muvpn-list/abs-muvpn[name={}]", kIkev2Muvpn);
    std::optional<std::string> stored = xpath ? kit::get_for_validation(session, *xpath) : std::nullopt;
    if (!stored) return 0;
    kit::record<Abs_Muvpn_Type> muvpn(KIT_BINDING(abs_muvpn), "abs-muvpn");
    // An allocation failure is folded into the decode status, so both end in the one error below.
    int status = muvpn.valid() ? muvpn.decode(*stored, session) : MGMT_BIND_NO_MEMORY;
    if (status != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD,
                   "Failed to decode IKEv2 Mobile VPN for interface address overlap check");
        // The binding's own status is returned, so callers have to test for non-zero and not for
        // -1.
        return status;
    }
    if (!(muvpn->presence & ABS_MUVPN_TYPE_HAS_ABS_RAS_USER_GROUP)) return 0;
    // A reference into the decoded record: `muvpn` has to stay in scope until the pool has been
    // read.
    const Abs_Ras_User_Group_Type &group = muvpn->abs_ras_user_group;
    if (!(group.presence & ABS_RAS_USER_GROUP_TYPE_HAS_IKE_VERSION) || group.ike_version != 2) return 0;
    addr_item_list addresses, pool;
    // Both sides must convert before anything is compared; if either fails the request fails,
    // since an overlap could not be ruled out.
    if (addr_items_from_interface(session, interface, &addresses, "Kelbryn interface address") != 0 ||
        addr_items_from_member_list(session, &group.virtual_address_list, &pool,
                                    "Mobile VPN with IKEv2 virtual IP address pool") != 0)
        return kit::fail(session,
                         "interface_list_feature_validation_ikev2_pool: the addresses to compare could not be read");
    // The comparison runs only when both sides hold an address, and a result of 0 means no
    // overlap.
    if (addresses.empty() || pool.empty() ||
        addr_lists_overlap(session, &addresses, &pool, addr_item_overlap_report) == 0)
        return 0;
    kit::error(session, kit::ERR_VALUE, "Interface %s address overlaps with the IKEv2 virtual IP pool",
               shown_name(interface).c_str());
    return -1;
}

}  // namespace validators
