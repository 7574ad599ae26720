// The update of one interface: its secrets enciphered, the new record put in
// step with the stored one, stored directly, and the change carried to every
// section that depends on the interface's role, enabled state or name.
//
// The refusals come first, judged on the configuration as the update will
// leave it, so that a refused update writes nothing at all; the cascade
// then runs in one journalled edit and any failing step fails the update.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "mgmtapi/bindings/cluster.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/hooks/network/dns_forwarding_hooks.h"
#include "mgmtapi/hooks/network/guest_policies.h"
#include "mgmtapi/hooks/network/interface_object.h"
#include "mgmtapi/hooks/network/interface_rename.h"
#include "mgmtapi/hooks/network/interface_upkeep.h"
#include "mgmtapi/hooks/network/transparent_mode_hooks.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/services/text_reads.h"

namespace hooks {

namespace {

using kit::fail;
using kit::has_text;
using kit::text_of;

// Only the presence of this section matters: interface_update_cb takes drop-in or bridge mode as
// active when the path can be read at all, whatever the section holds.
const char *const kTransparentMode = "/profile/system-parameters/transparent-mode";
const char *const kCluster = "/profile/system-parameters/cluster";
const char *const kGuestWireless = "QV-Wireless-Guest";

// The active external physical interfaces, which drop-in and bridge mode
// allow only once.
const char *const kActiveExternalPhysical =
    "/profile/interface-list/interface[if-item-list/item/physical-if/if-property=2 and "
    "if-item-list/item/physical-if/enabled=1]";

// Message numbers for kit::catalogue. Where one is raised the function also returns -1, so a
// caller passes the result on without adding a message of its own.
enum { CATALOGUE_DROP_IN = 28, CATALOGUE_CLUSTER_MGMT_IF = 48, CATALOGUE_IN_USE = 152 };

// ---- small readers ---------------------------------------------------------------

using svc::number_of;

// The stored text at the request XPath plus `suffix`.
std::optional<std::string> stored_text(const std::string &xpath, const char *suffix) {
    // An empty result means that nothing was found under the request XPath. Callers choose their
    // own fallback for it, so a missing text is not a failure by itself.
    return kit::first_text(kit::built_xpath(xpath + suffix));
}

// alias_role_change relies on this split twice, once here for the new role and once written out as
// its opposite for the stored role. A change to the set of roles has to be made in both places.
bool keeps_alias(int role) { return role < 4 || role == ROLE_CUSTOM; }
bool serves_dhcp(int role) { return role == ROLE_TRUSTED || role == ROLE_OPTIONAL || role == ROLE_CUSTOM; }
// Used after a role change: the link monitor probe is kept while the new role is in this set, and
// removed once the role falls outside it.
bool probed_role(int role) { return serves_dhcp(role) || role == ROLE_EXTERNAL; }
// An unknown stored role gives false, so nothing is carried to the bridged access points when
// there is no role to compare with.
bool trusted_optional_swap(std::optional<int> from, int to) {
    return from && ((*from == ROLE_TRUSTED && to == ROLE_OPTIONAL) || (*from == ROLE_OPTIONAL && to == ROLE_TRUSTED));
}

// Returns a pointer into the interface record, not a copy, so what the normaliser changes through
// it is what gets stored and what the cascade reads. Null stands for both an absent list and an
// empty one. Items after the first are not seen by the callers of this function.
If_Item_List_Type_item *first_item(Interface_Type *interface) {
    if (!(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return nullptr;
    const mgmt_list_node *node = interface->if_item_list._elemList.head;
    return node != nullptr ? static_cast<If_Item_List_Type_item *>(node->data) : nullptr;
}

bool set_text(mgmt_text &field, const char *text) { return kit::set_copy(field, text); }

// An external block's client made present as a DHCP client with its
// defaults, when the block asks for one (type 2) and has none.
bool dhcp_client_ensure(External_If_Type &external) {
    // A choice whose tag is 0 counts as no choice. True also covers the case where there is
    // nothing to do; false comes only from a client record that could not be initialised.
    if (external.external_type != 2 || ((external.presence & EXTERNAL_IF_TYPE_HAS_CHOICE) && external.choice.tag != 0))
        return true;
    external.choice.tag = EXTERNAL_IF_TYPE_CHOICE_TAG_DHCP_CLIENT;
    if (kit::record_init(&external.choice.u.dhcp_client, Dhcp_Client_Type_init) != 0) return false;
    external.presence |= EXTERNAL_IF_TYPE_HAS_CHOICE;
    return true;
}

// ---- what the update starts from ---------------------------------------------------

// The stored interface's values that the update compares with.
struct stored_state {
    // Both the refusals and the cascade look up existing references by this name, because other
    // sections go on naming the interface this way until the rename has run.
    std::string name;
    int item_type = 0;
    // Left empty for kinds that have no such flag and where the stored item lacks it. The cascade
    // then sees neither an enable nor a disable, since both compare against a value that must be
    // there.
    std::optional<std::string> enabled;  // physical enabled, wireless enable
    // Empty compares unequal to every role, so an interface with no known role that is now
    // external is handled as one that has just become external.
    std::optional<int> role;
    // Kept as text because wireless_cascade compares it with the new flag turned into text; an
    // interface with no hotspot block reads as "0".
    std::string hotspot_enabled = "0";
    // Set for loopback interfaces, which skip the refusals and end right after the store, with no
    // cascade.
    bool loopback = false;
};

// Fills the baseline for the whole update, so it has to run before the store: afterwards the same
// XPath would give the new values and no change would be noticed. It fails when the XPath leads to
// no name, and for a physical interface without a role.
int stored_state_read(int session, const std::string &xpath, stored_state &old) {
    std::optional<std::string> name = stored_text(xpath, "/name/text()");
    if (!name) return fail(session, "Name doesn't exist");
    old.name = *name;
    old.item_type = number_of(stored_text(xpath, "/if-item-list/item/item-type/text()")).value_or(0);
    const char *item = "/if-item-list/item/";
    switch (old.item_type) {
        case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF:
            old.enabled = stored_text(xpath, (std::string(item) + "physical-if/enabled/text()").c_str());
            old.role = number_of(stored_text(xpath, (std::string(item) + "physical-if/if-property/text()").c_str()));
            // Only the physical kind insists on a role. For the other kinds a missing role leaves
            // the field empty and the update goes on.
            if (!old.role) return fail(session, "Failed to get interface property.");
            break;
        case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF:
            old.role = number_of(stored_text(xpath, (std::string(item) + "vlan-if/vif-property/text()").c_str()));
            break;
        case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF:
            old.enabled = stored_text(xpath, (std::string(item) + "wireless-if/enable/text()").c_str());
            old.hotspot_enabled =
                stored_text(xpath, (std::string(item) + "wireless-if/hotspot/enabled/text()").c_str()).value_or("0");
            old.role = number_of(stored_text(xpath, (std::string(item) + "wireless-if/if-property/text()").c_str()));
            break;
        case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF:
            // A bridge keeps its role under a different element name, but the value is compared
            // with the same role constants as the others.
            old.role = number_of(stored_text(xpath, (std::string(item) + "bridge-if/security-zone/text()").c_str()));
            break;
        case IF_ITEM_CHOICE_TYPE_TAG_LA_IF:
            old.role = number_of(stored_text(xpath, (std::string(item) + "la-if/if-property/text()").c_str()));
            break;
        case IF_ITEM_CHOICE_TYPE_TAG_LOOPBACK_IF:
            old.loopback = true;
            break;
        default:
            break;
    }
    return 0;
}

// ---- physical enable and disable defaults -----------------------------------------------

bool cluster_enabled_now() {
    // A missing flag counts as a cluster that is not enabled, so the cluster checks and the
    // monitored device update are then skipped.
    std::optional<std::string> enabled = kit::first_text(kit::built_xpath(std::string(kCluster) + "/enabled"));
    return enabled && enabled->find('1') != std::string::npos;
}

// Gives no number when the section is missing, cannot be decoded or names no management interface.
// The caller treats these alike and lets the disable go ahead.
std::optional<unsigned> cluster_mgmt_if_num(int session) {
    std::optional<std::string> text = kit::get_direct(session, std::string(kCluster));
    if (!text) return std::nullopt;
    kit::record<Cluster_Type> cluster(KIT_BINDING(cluster), "cluster");
    if (cluster.decode(*text) != 0 || !(cluster->presence & CLUSTER_TYPE_HAS_MGMT_IF_NUM)) return std::nullopt;
    return cluster->mgmt_if_num;
}

// Puts a port that is being disabled into its resting state. An internal port loses its address
// and DHCP server; an external one also becomes optional with a 24-bit netmask. Ports of other
// roles are left as given.
int physical_disabled_defaults(Physical_If_Type &physical) {
    if (serves_dhcp(physical.if_property)) {
        if (!set_text(physical.ip, "0.0.0.0")) return -1;
        physical.presence &= ~PHYSICAL_IF_TYPE_HAS_DHCP_SERVER;
    } else if (physical.if_property == ROLE_EXTERNAL) {
        if (!set_text(physical.ip, "0.0.0.0")) return -1;
        physical.netmask = 24;
        // The new role is visible to everything that follows: update_refusals and physical_cascade
        // see an interface leaving the external side, so the endpoint check applies, and dynamic
        // DNS, the probe and the gateway are cleaned up through the role change.
        physical.if_property = ROLE_OPTIONAL;
        physical.presence &=
            ~(PHYSICAL_IF_TYPE_HAS_EXTERNAL_IF | PHYSICAL_IF_TYPE_HAS_VPN_MIN_PMTU | PHYSICAL_IF_TYPE_HAS_VPN_AGING_PMTU);
    }
    return 0;
}

int physical_enabled_defaults(int session, Physical_If_Type &physical, bool transparent) {
    bool external_set = (physical.presence & PHYSICAL_IF_TYPE_HAS_EXTERNAL_IF) && physical.external_if.external_type != 1;
    // A port that comes with a real address and an external block of a type other than 1 is
    // already configured, and is left as it is.
    if (has_text(physical.ip) && std::strcmp(text_of(physical.ip), "0.0.0.0") != 0 && external_set) return 0;
    // Ports other than 0 do not become external here. Neither does port 0 in transparent mode once
    // an active external physical interface is stored, since that mode allows only one.
    if (physical.if_num != 0 || (transparent && kit::exists(session, std::string(kActiveExternalPhysical)))) {
        if (transparent || !serves_dhcp(physical.if_property)) return 0;
        // The platform knows the port's own address only on the appliance;
        // off it an unset address stays as given.
        if (!has_text(physical.ip) || std::strcmp(text_of(physical.ip), "0.0.0.0") == 0) {
            std::optional<std::string> address = kit::platform_query_text(2, std::to_string(physical.if_num).c_str());
            if (address && !set_text(physical.ip, address->c_str())) return -1;
        }
        // A DHCP server sent with the update is kept as given; only a missing one is created, with
        // server type 0.
        if (!(physical.presence & PHYSICAL_IF_TYPE_HAS_DHCP_SERVER)) {
            if (kit::record_init(&physical.dhcp_server, Dhcp_Server_Type_init) != 0) return -1;
            physical.dhcp_server.server_type = 0;
            physical.presence |= PHYSICAL_IF_TYPE_HAS_DHCP_SERVER;
        }
        return 0;
    }
    physical.if_property = ROLE_EXTERNAL;
    // The external block is started afresh even if the request carried one, so settings from a
    // block that did not pass the test at the top are dropped.
    if (kit::record_init(&physical.external_if, External_If_Type_init) != 0) return -1;
    physical.external_if.ddns = 0;
    physical.presence |= PHYSICAL_IF_TYPE_HAS_EXTERNAL_IF | PHYSICAL_IF_TYPE_HAS_VPN_MIN_PMTU |
                         PHYSICAL_IF_TYPE_HAS_VPN_AGING_PMTU;
    physical.vpn_min_pmtu = 576;
    physical.vpn_aging_pmtu = 600;
    if (transparent) {
        physical.external_if.external_type = 1;
    } else {
        // The type has to be set before the call below, because dhcp_client_ensure returns at once
        // for any type other than 2 and the block would be left without a client.
        physical.external_if.external_type = 2;
        if (!dhcp_client_ensure(physical.external_if)) return -1;
        physical.presence &= ~PHYSICAL_IF_TYPE_HAS_DEFAULT_GATEWAY;
    }
    return 0;
}

// Applies the defaults only to physical items whose enabled flag differs from the stored one; an
// update that leaves the flag alone keeps its addresses as sent. The caller passes -1 when the
// stored flag is not a number, which differs from both 0 and 1 and so counts as a change.
int physical_ip_defaults_apply(int session, Interface_Type *interface, int old_enabled, int old_role, bool transparent) {
    for (auto *item : kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList)) {
        if (item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF) continue;
        Physical_If_Type &physical = item->choice.u.physical_if;
        // A request without the flag means enabled, the same reading that the refusals, the
        // cluster update and the cascade use. These places have to agree, or one of them would see
        // a change that another does not.
        int enabled = (physical.presence & PHYSICAL_IF_TYPE_HAS_ENABLED) ? physical.enabled : 1;
        if (enabled == old_enabled) continue;
        if (enabled == 0) {
            // The port that the cluster is managed through must stay enabled while the cluster is
            // on. The refusal comes here, before the store, so the stored configuration is
            // untouched.
            if (cluster_enabled_now()) {
                std::optional<unsigned> mgmt = cluster_mgmt_if_num(session);
                if (mgmt && *mgmt == physical.if_num) {
                    kit::catalogue(session, CATALOGUE_CLUSTER_MGMT_IF);
                    return -1;
                }
            }
            if (physical_disabled_defaults(physical) != 0) return fail(session, "Failed to set ip address");
        } else if (physical.if_property == old_role) {
            if (physical_enabled_defaults(session, physical, transparent) != 0)
                return fail(session, "Failed to set ip address");
        }
    }
    return 0;
}

// ---- the refusals, before anything is stored -----------------------------------------------

// Interfaces the XPath selects once the update is stored: the stored ones
// other than the one updated, and the new one.
int count_after(const std::string &xpath, xmlNodePtr updated, xmlDocPtr candidate) {
    // The stored copy of the interface being updated is left out by comparing nodes, and its new
    // form is counted from the candidate tree. With externals A and B stored and B updated but
    // still external, the count is 1 for A plus 1 for the candidate, which makes 2. Counting B
    // twice would give 3.
    int count = 0;
    kit::selection stored(kit::document(), xpath);
    for (int i = 0; i < stored.size(); ++i)
        if (stored[i] != updated) ++count;
    if (candidate != nullptr) count += kit::selection(candidate, xpath).size();
    return count;
}

int drop_in_refused(int session) {
    kit::catalogue(session, CATALOGUE_DROP_IN);
    return -1;
}

// The refusals of the cascade, in its order, on the interface as it will be.
int update_refusals(int session, const std::string &xpath, const stored_state &old, Interface_Type *interface,
                    bool transparent) {
    // Needs the record after physical_ip_defaults_apply, since those defaults can change the role
    // being judged here. A loopback interface or one without items has nothing to refuse.
    If_Item_List_Type_item *item = first_item(interface);
    if (old.loopback || item == nullptr) return 0;
    // Only drop-in and bridge mode count interfaces, on the new one as a tree.
    kit::owned_doc candidate;
    if (transparent) {
        std::optional<std::string> encoded = kit::encode_record(interface, KIT_BINDING(interface), "interface");
        // The wrapping elements give the candidate the same absolute path as the stored
        // interfaces, so that one XPath can be run on both trees by count_after.
        if (encoded) candidate = kit::parse("<profile><interface-list>" + *encoded + "</interface-list></profile>");
        if (!candidate) return fail(session, "Failed to convert c structure from xml");
    }
    // Taken from the stored document so that count_after can recognise this interface by its node.
    // Comparing names would miss it when the update renames it.
    xmlNodePtr updated = kit::first_node(kit::built_xpath(xpath));

    std::optional<int> r = old.role;
    switch (item->choice.tag) {
        case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: {
            const Physical_If_Type &physical = item->choice.u.physical_if;
            int enabled = (physical.presence & PHYSICAL_IF_TYPE_HAS_ENABLED) ? physical.enabled : 1;
            int role = physical.if_property;
            // Enabling an interface that was external already: the role test below would not
            // notice it, yet it adds one more active external interface.
            if (enabled == 1 && old.enabled && *old.enabled != "1" && role == ROLE_EXTERNAL && r == ROLE_EXTERNAL &&
                transparent && count_after(kMultiWanInterfaces, updated, candidate.get()) > 1)
                return drop_in_refused(session);
            // The old name is used because the stored IKE policies still refer to the interface by
            // it. The helper has already raised its message when it returns nonzero.
            if (enabled == 0 && old.enabled && *old.enabled != "0" && bovpn_endpoint_in_use(session, old.name.c_str()) != 0)
                return -1;
            if (role == ROLE_EXTERNAL && r != ROLE_EXTERNAL && transparent &&
                count_after(kActiveExternalPhysical, updated, candidate.get()) > 1)
                return drop_in_refused(session);
            if (r == ROLE_EXTERNAL && role != ROLE_EXTERNAL && bovpn_endpoint_in_use(session, old.name.c_str()) != 0)
                return -1;
            return 0;
        }
        case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF:
        case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: {
            int role = item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF ? item->choice.u.vlan_if.vif_property
                                                                            : item->choice.u.la_if.if_property;
            // Unlike a physical port, a VLAN or link aggregation interface may not become external
            // in drop-in or bridge mode at all, so nothing is counted here.
            if (role == ROLE_EXTERNAL && r != ROLE_EXTERNAL && transparent) return drop_in_refused(session);
            if (r == ROLE_EXTERNAL && role != ROLE_EXTERNAL && bovpn_endpoint_in_use(session, old.name.c_str()) != 0)
                return -1;
            return 0;
        }
        default:
            return 0;
    }
}

// ---- cluster monitored devices ------------------------------------------------------------

// An item without a device name has nothing to watch.
bool monitor_dev_add(Cluster_Type &cluster, const char *device) {
    if (device == nullptr || device[0] == '\0') return true;
    auto &devices = cluster.monitor_dev_list._elemList;
    // A device already in the list is a success, which keeps each name in it once and lets callers
    // add without checking first.
    for (uint32_t i = 0; i < devices.n; ++i)
        if (std::strcmp(text_of(devices.elem[i]), device) == 0) return true;
    // The list is an array of fixed size. False here makes the caller report the cluster update as
    // failed instead of dropping the device silently.
    if (devices.n >= sizeof devices.elem / sizeof devices.elem[0]) return false;
    if (!set_text(devices.elem[devices.n], device)) return false;
    ++devices.n;
    cluster.presence |= CLUSTER_TYPE_HAS_MONITOR_DEV_LIST;
    return true;
}

void monitor_dev_remove(Cluster_Type &cluster, const char *device) {
    auto &devices = cluster.monitor_dev_list._elemList;
    // Removes the first match and closes the gap, so the order of the others is kept: with a, b, c
    // in the list, removing a leaves b, c and a count of 2. A device that is not listed is no
    // error.
    for (uint32_t i = 0; i < devices.n; ++i) {
        if (std::strcmp(text_of(devices.elem[i]), device) != 0) continue;
        for (uint32_t j = i + 1; j < devices.n; ++j) devices.elem[j - 1] = devices.elem[j];
        --devices.n;
        devices.elem[devices.n] = mgmt_text{};
        return;
    }
}

// A snapshot of the list as one text, taken before and after the change to tell whether the
// cluster section needs writing. Order counts in the comparison as well as membership.
std::string monitor_devs(const Cluster_Type &cluster) {
    std::string all;
    for (uint32_t i = 0; i < cluster.monitor_dev_list._elemList.n; ++i)
        all += std::string(text_of(cluster.monitor_dev_list._elemList.elem[i])) + '\n';
    return all;
}

// A link aggregation interface: the stored members come back into the
// monitored devices and the new ones leave them.
int cluster_monitor_la_change(const std::string &xpath, const La_If_Type &la, Cluster_Type &cluster) {
    // Reads the members from the stored interface, so it has to run before the update is stored;
    // later it would compare the new members with themselves.
    xmlNodePtr stored_node = kit::first_node(kit::built_xpath(xpath + "/if-item-list/item/la-if"));
    if (stored_node == nullptr) return -1;
    kit::record<La_If_Type> stored(KIT_BINDING(la_if), "la-if");
    if (stored.decode(stored_node) != 0) return -1;
    // Adding comes before removing so that a member kept by the update ends up unmonitored. With
    // stored members 2 and 3, new members 3 and 4, and 1 and 4 monitored, the list grows to 1, 4,
    // 2, 3 and then shrinks to 1, 2. In the reverse order 3 would be watched while still a member.
    for (auto *member : kit::items<La_If_Type_member_list_member>(stored->member_list._elemList))
        if (!monitor_dev_add(cluster, text_of(member->if_dev_name))) return -1;
    for (auto *member : kit::items<La_If_Type_member_list_member>(la.member_list._elemList))
        monitor_dev_remove(cluster, text_of(member->if_dev_name));
    return 0;
}

// Loads the cluster section, edits its list of monitored devices in memory and writes it back only
// if the list came out different. Physical and link aggregation interfaces are the kinds that
// change it; without an enabled cluster nothing is read or written.
int cluster_monitor_on_change(int session, const std::string &xpath, Interface_Type *interface, int old_role,
                              const std::string &old_enabled) {
    if (!cluster_enabled_now()) return 0;
    std::optional<std::string> text = kit::get_direct(session, std::string(kCluster));
    if (!text) return -1;
    kit::record<Cluster_Type> cluster(KIT_BINDING(cluster), "cluster");
    if (cluster.decode(*text) != 0) return -1;
    If_Item_List_Type_item *item = first_item(interface);
    if (item == nullptr) return 0;
    std::string before = monitor_devs(*cluster.get());
    bool fits = true;
    if (item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF) {
        const Physical_If_Type &physical = item->choice.u.physical_if;
        const char *device = text_of(physical.if_dev_name);
        int enabled = (physical.presence & PHYSICAL_IF_TYPE_HAS_ENABLED) ? physical.enabled : 1;
        if (enabled == 1 && old_enabled != "1") fits = monitor_dev_add(*cluster.get(), device);
        if (enabled == 0 && old_enabled != "0") monitor_dev_remove(*cluster.get(), device);
        if (fits && old_role == 4 && physical.if_property != 4) fits = monitor_dev_add(*cluster.get(), device);
        // This runs after the additions on purpose: a port that is enabled and given role 4 in the
        // same update is first added and then taken out again, so it ends up not monitored.
        if (old_role != 4 && physical.if_property == 4) monitor_dev_remove(*cluster.get(), device);
    } else if (item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_LA_IF) {
        fits = cluster_monitor_la_change(xpath, item->choice.u.la_if, *cluster.get()) == 0;
    }
    if (!fits) {
        kit::error(session, kit::ERR_BRIDGE_RECORD, "failed to update cluster monitor list");
        return -1;
    }
    // Avoids rewriting the cluster section when nothing changed, including when devices were added
    // and removed again within this call.
    if (monitor_devs(*cluster.get()) == before) return 0;
    std::optional<std::string> xml = cluster.encode();
    if (!xml || kit::update_direct(session, kCluster, *xml) != 0) {
        kit::error(session, kit::ERR_BRIDGE_RECORD, "failed to update cluster monitor list");
        return -1;
    }
    return 0;
}

// ---- delegated IPv6 prefix -------------------------------------------------------------------

// A delegated prefix is named after the item's device: an item without a
// device name has none to keep, unless it asks for one.
bool prefix_concerned(Interface_Type *interface) {
    // False is possible only for physical, VLAN and link aggregation items. Other kinds, and an
    // interface without items, answer true and leave the decision to ip6_prefix_sync.
    If_Item_List_Type_item *item = first_item(interface);
    if (item == nullptr) return true;
    const mgmt_text *device = nullptr;
    const Ip6_If_Type *ip6 = nullptr;
    switch (item->choice.tag) {
        case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: {
            const Physical_If_Type &p = item->choice.u.physical_if;
            device = (p.presence & PHYSICAL_IF_TYPE_HAS_IF_DEV_NAME) ? &p.if_dev_name : nullptr;
            ip6 = (p.presence & PHYSICAL_IF_TYPE_HAS_IP6_IF) ? &p.ip6_if : nullptr;
            break;
        }
        case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF: {
            const Vlan_If_Type &v = item->choice.u.vlan_if;
            device = (v.presence & VLAN_IF_TYPE_HAS_IF_DEV_NAME) ? &v.if_dev_name : nullptr;
            ip6 = (v.presence & VLAN_IF_TYPE_HAS_IP6_IF) ? &v.ip6_if : nullptr;
            break;
        }
        case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: {
            const La_If_Type &la = item->choice.u.la_if;
            device = &la.if_dev_name;
            ip6 = (la.presence & LA_IF_TYPE_HAS_IP6_IF) ? &la.ip6_if : nullptr;
            break;
        }
        default:
            return true;
    }
    if (device != nullptr && has_text(*device)) return true;
    // Even without a device name the sync is needed when the item's external IPv6 block holds a
    // client for prefix delegation.
    return ip6 != nullptr && (ip6->presence & IP6_IF_TYPE_HAS_EXTERNAL_IF) &&
           (ip6->external_if.presence & EXTERNAL6_IF_TYPE_HAS_DHCP6_CLIENT_PD);
}

// ---- the normaliser -----------------------------------------------------------------------

// intra-inspection follows the role: on for an external interface, off for
// another, unless the interface kept its side and already has a value.
void intra_inspection_follow(int role, std::optional<int> old_role, uint32_t &presence, uint32_t bit,
                             int32_t &value) {
    // For example, trusted to external sets 1 even if the request said 0, while external to
    // external keeps the 0 that was sent. An unknown stored role counts as not external, so a
    // value sent for an internal interface is kept.
    bool present = (presence & bit) != 0;
    if (role == ROLE_EXTERNAL) {
        if (old_role == ROLE_EXTERNAL && present) return;
        value = 1;
    } else {
        if (old_role != ROLE_EXTERNAL && present) return;
        value = 0;
    }
    presence |= bit;
}

// Completes the record just before it is stored, by comparing it with the stored state. It runs
// for nested updates as well, and works in place, so the cascade sees exactly the values that were
// stored.
int interface_update_normalize(Interface_Type *interface, const stored_state &old) {
    interface_items_normalize(interface);
    If_Item_List_Type_item *item = first_item(interface);
    if (item == nullptr) return 0;
    switch (item->choice.tag) {
        case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: {
            Physical_If_Type &p = item->choice.u.physical_if;
            bool external = (p.presence & PHYSICAL_IF_TYPE_HAS_EXTERNAL_IF) != 0;
            // -1 stands for an interface without an external block, so that none of the type tests
            // below match it. The tests form one chain, and at most one of the branches is taken.
            int type = external ? p.external_if.external_type : -1;
            if (type == 2 && !((p.external_if.presence & EXTERNAL_IF_TYPE_HAS_CHOICE) && p.external_if.choice.tag != 0)) {
                if (!dhcp_client_ensure(p.external_if)) return -1;
            } else if (type == 4) {
                // Sets the node type even when the request gave another one;
                // interface_items_normalize only fills it in where it is missing.
                p.ip_node_type = 1;
                p.presence |= PHYSICAL_IF_TYPE_HAS_IP_NODE_TYPE;
            } else if (p.if_property == 5 && (old.role == ROLE_TRUSTED || old.role == ROLE_OPTIONAL)) {
                // A trusted or optional port that moves to role 5 gives up the DHCP server it may
                // have carried over from its earlier role.
                p.presence &= ~PHYSICAL_IF_TYPE_HAS_DHCP_SERVER;
            } else if (type == 3 && (p.external_if.presence & EXTERNAL_IF_TYPE_HAS_CHOICE) &&
                       p.external_if.choice.tag == EXTERNAL_IF_TYPE_CHOICE_TAG_PPPOE_CLIENT) {
                // With a PPPoE client the port holds no address of its own, so any address sent
                // with the request is overwritten.
                if (!set_text(p.ip, "0.0.0.0")) return -1;
            }
            intra_inspection_follow(p.if_property, old.role, p.presence, PHYSICAL_IF_TYPE_HAS_INTRA_INSPECTION,
                                    p.intra_inspection);
            if (p.presence & PHYSICAL_IF_TYPE_HAS_IP6_IF) {
                Ip6_If_Type &ip6 = p.ip6_if;
                bool addresses = (ip6.presence & IP6_IF_TYPE_HAS_STATIC_ADDR6_LIST) &&
                                 ip6.static_addr6_list._elemList.count > 0;
                // The external IPv6 block is created if it is missing, because its type is written
                // below in either case. A block that was sent keeps its other settings.
                if (!(ip6.presence & IP6_IF_TYPE_HAS_EXTERNAL_IF) &&
                    kit::record_init(&ip6.external_if, External6_If_Type_init) != 0)
                    return -1;
                // The type is derived on each update from the static address list: 1 if it holds
                // at least one address, 0 if it is empty or absent. A type sent in the request
                // does not survive.
                ip6.external_if.external_type = addresses ? 1 : 0;
                ip6.presence |= IP6_IF_TYPE_HAS_EXTERNAL_IF;
            }
            if (p.presence & PHYSICAL_IF_TYPE_HAS_STATIC_MAC_IP_BINDS) {
                auto &binds = p.static_mac_ip_binds;
                // A missing list and an empty one are treated alike: with no bindings to go by,
                // the traffic restriction is switched off whatever the request said.
                bool none = !(binds.presence & PHYSICAL_IF_TYPE_STATIC_MAC_IP_BINDS_HAS_STATIC_MAC_IP_BIND_LIST) ||
                            binds.static_mac_ip_bind_list._elemList.count == 0;
                if (none) {
                    binds.restrict_traffic = 0;
                    binds.presence |= PHYSICAL_IF_TYPE_STATIC_MAC_IP_BINDS_HAS_RESTRICT_TRAFFIC;
                }
            }
            return 0;
        }
        case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF: {
            Vlan_If_Type &v = item->choice.u.vlan_if;
            if ((v.presence & VLAN_IF_TYPE_HAS_EXTERNAL_IF) && !dhcp_client_ensure(v.external_if)) return -1;
            return 0;
        }
        case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: {
            La_If_Type &la = item->choice.u.la_if;
            if ((la.presence & LA_IF_TYPE_HAS_EXTERNAL_IF) && !dhcp_client_ensure(la.external_if)) return -1;
            intra_inspection_follow(la.if_property, old.role, la.presence, LA_IF_TYPE_HAS_INTRA_INSPECTION,
                                    la.intra_inspection);
            return 0;
        }
        case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF: {
            Wireless_If_Type &w = item->choice.u.wireless_if;
            if ((w.presence & WIRELESS_IF_TYPE_HAS_EXTERNAL_IF) && !dhcp_client_ensure(w.external_if)) return -1;
            // Disabling the guest wireless interface also switches its hotspot off. Since this
            // happens before the cascade, wireless_cascade finds the flag different from the
            // stored one and brings the hotspot policies in line.
            if (std::strcmp(text_of(interface->name), kGuestWireless) == 0 && (w.presence2 & WIRELESS_IF_TYPE_HAS2_HOTSPOT) &&
                (w.hotspot.presence & WIRELESS_HOTSPOT_TYPE_HAS_ENABLED) && old.enabled == std::string("1") &&
                w.enable == 0)
                w.hotspot.enabled = 0;
            return 0;
        }
        default:
            return 0;
    }
}

// ---- steps of the cascade -------------------------------------------------------------------

// The static bindings of the drop-in and bridge gateways, bound again to the
// interface that now carries them. The IPv4 half only says what it could not
// do: a mode without its IPv4 gateway has no binding to move. The IPv6
// half's result is the step's.
int transparent_gateway_binds_refresh(int session, bool transparent) {
    if (!transparent) return 0;
    std::optional<std::string> gateway =
        kit::get(session, std::string(kTransparentMode) + "/system-gateway/text()");
    if (!gateway) {
        kit::error(session, kit::ERR_GENERAL, "Fail to get system gateway in transparent mode.");
    } else {
        kit::built_xpath bind = kit::xpath("/profile/system-parameters/static-bind-ip-list/static-bind-ip[ip={}]", *gateway);
        // The old binding has to go before the gateway is bound again. If it cannot be removed,
        // the new binding is not attempted and only a message is left.
        if (kit::get(session, bind) && kit::remove(session, bind) != 0) {
            kit::error(session, kit::ERR_GENERAL, "Fail to remove static bind ip '%s'",
                       kit::message_text(*gateway, 64).c_str());
        } else {
            transparent_mode_gateway_bind(session, gateway->c_str());
        }
    }
    std::optional<std::string> gateway6 =
        kit::get(session, std::string(kTransparentMode) + "/system-ip6/default-gateway/text()");
    // Stays 0 when there is no IPv6 gateway, so the step then succeeds despite the message.
    // Otherwise it carries the failing removal's result or that of the new binding.
    int ipv6 = 0;
    if (!gateway6) {
        kit::error(session, kit::ERR_GENERAL, "Fail to get system ipv6 gateway in transparent mode.");
    } else {
        kit::built_xpath bind =
            kit::xpath("/profile/system-parameters/static-bind-ip6-list/static-bind-ip6[ip6={}]", *gateway6);
        if (kit::get(session, bind) && (ipv6 = kit::remove(session, bind)) != 0) {
            kit::error(session, kit::ERR_GENERAL, "Fail to remove static bind ip6 '%s'",
                       kit::message_text(*gateway6, 64).c_str());
        } else {
            ipv6 = bridge_gateway_ip6_bind(session, gateway6->c_str());
        }
    }
    return ipv6;
}

// The access points bridged to the interface take its new role. The
// stored element is read as stored, so that its secrets stay enciphered.
int wireless_ap_bridge_role_set(int session, const char *bridged_to, int role) {
    for (const char *access_point : {"QV-Wireless-Access-Point1", "QV-Wireless-Access-Point2"}) {
        xmlNodePtr node = kit::first_node(kit::xpath(
            "/profile/interface-list/interface[name={} and if-item-list/item/wireless-if/bridge-to-if-name={}]",
            access_point, bridged_to));
        // An access point that is missing or bridged to another interface is passed over, and the
        // loop goes on to the second one.
        if (node == nullptr) continue;
        kit::record<Interface_Type> bridged(KIT_BINDING(interface), "interface");
        if (bridged.decode(node) != 0) return fail(session, "Failed to convert xml string to c structure");
        for (auto *item : kit::items<If_Item_List_Type_item>(bridged->if_item_list._elemList)) {
            if (item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF) continue;
            item->choice.u.wireless_if.if_property = role;
            item->choice.u.wireless_if.presence |= WIRELESS_IF_TYPE_HAS_IF_PROPERTY;
        }
        std::optional<std::string> xml = bridged.encode();
        if (!xml) return fail(session, "Failed to convert c structure from xml");
        kit::built_xpath at = kit::xpath("/profile/interface-list/interface[name={}]", access_point);
        if (!at) return -1;
        if (int written = kit::update_direct(session, *at, *xml); written != 0) return written;
    }
    return 0;
}

// A bridge that an SSL VPN object bridges to gets the tunnel device as a
// member once.
int sslvpn_bridge_member_add(int session, const char *old_name, Interface_Type *interface) {
    const char *name = text_of(interface->name);
    // SSL VPN objects are looked up by the old name, whereas the bridge itself is looked up by its
    // new name, because it has already been stored under that one.
    if (!kit::exists(session, kit::xpath("/profile/sslvpn-list/sslvpn[bridge-to-if-name={}]", old_name))) return 0;
    // The stored bridge already holds this update, so an update whose member list left out the
    // tunnel device is noticed here and the device is put back. When it is listed, nothing is
    // written.
    if (kit::exists(session, kit::xpath("/profile/interface-list/interface[name={} and "
                                        "if-item-list/item/bridge-if/member-list/member/if-dev-name='sslvpn0']",
                                        name)))
        return 0;
    If_Item_List_Type_item *item = first_item(interface);
    if (item == nullptr || item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF) return -1;
    auto *member = kit::item_new<Bridge_If_Type_member_list_member>(bridge_member_init);
    if (member == nullptr || !set_text(member->if_dev_name, "sslvpn0")) return -1;
    member->if_num = 0;
    member->presence |= BRIDGE_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_NUM | BRIDGE_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_DEV_NAME;
    if (kit::item_append(Bridge_If_Type_member_list_append, &item->choice.u.bridge_if.member_list, member) < 0) return -1;
    // The whole interface is written a second time, from the same record that was normalised and
    // had its secrets enciphered before the first store.
    std::optional<std::string> xml = kit::encode_record(interface, KIT_BINDING(interface), "interface");
    if (!xml) return fail(session, "Fail to convert interface type c structure to xml string.");
    kit::built_xpath at = kit::xpath("/profile/interface-list/interface[name={}]", name);
    if (!at || kit::update_direct(session, *at, *xml) != 0)
        return fail(session, "Fail to upgrade the bridge interface with new sslvpn0 member.");
    return 0;
}

// The built-in alias follows a role change: an interface that now keeps an
// alias gets it back, one that no longer does loses it and its static ARP.
int alias_role_change(int session, int enabled, std::optional<int> old_role, int new_role, const char *name) {
    // True only for a stored role that is known and keeps no alias. From role 4 to 1 an enabled
    // interface gets its alias back; from 1 to 4 the alias and the static ARP entries go; from 1
    // to 2 nothing happens.
    bool had_none = old_role && *old_role > 3 && *old_role != ROLE_CUSTOM;
    if (enabled && keeps_alias(new_role) && had_none && builtin_alias_put(session, name, 2) != 0)
        return fail(session, "update alias failed");
    // The removal below depends on the new role alone, so it also runs when the role has not
    // changed but keeps no alias.
    if (keeps_alias(new_role)) return 0;
    if (builtin_alias_remove(session, name) != 0) return fail(session, "delete alias failed");
    if (static_arp_rename(session, name, nullptr) != 0) return fail(session, "delete static arp list failed.");
    return 0;
}

// ---- the cascade by item kind ---------------------------------------------------------------

struct cascade {
    // The state shared by the steps of one update. The interface and the stored state are borrowed
    // from interface_update_cb and have to outlive this object.
    int session;
    Interface_Type *interface;
    const stored_state &old;
    std::string name;  // the new name
    bool renamed;
    bool transparent;
    int alias_property;
    // Written by the enable, disable and role steps, where a later step overrides an earlier one,
    // and read once in cascade_final, which may replace it when the number of active WANs or the
    // name has changed.
    int lb_mode = LB_NOTHING;
};

int probe_remove(cascade &c) {
    // Without the link monitor there is no probe to take.
    if (!kit::exists(c.session, std::string("/profile/system-parameters/monitord"))) return 0;
    if (monitord_probe_remove(c.session, c.interface) != 0)
        return fail(c.session, "remove link monitor probe failed.");
    return 0;
}

int ddns_remove(cascade &c) {
    if (ddns_entry_rename(c.session, c.old.name.c_str(), c.old.name.c_str(), DDNS_REMOVE) != 0)
        return fail(c.session, "remove dynamic dns service failed.");
    return 0;
}

int routes_remove(cascade &c) {
    if (default_routes_remove(c.session) != 0) return fail(c.session, "remove default routes failed.");
    return 0;
}

int binds_refresh(cascade &c) { return transparent_gateway_binds_refresh(c.session, c.transparent); }

int local_routes_refresh(cascade &c) {
    if (sslvpn_local_routes_refresh(c.session) != 0) return fail(c.session, "update sslvpn local routes failed");
    return 0;
}

int rename_references(cascade &c) {
    // An update that keeps the name leaves the references alone, so callers can run this step
    // without testing for a rename first.
    if (!c.renamed) return 0;
    return interface_rename_cascade(c.session, c.old.name.c_str(), c.name.c_str()) != 0 ? -1 : 0;
}

// The rename writes the new name's built-in alias; an interface that the
// same update disables keeps none, as a disable alone leaves it.
int disabled_alias_drop(cascade &c, bool disabled) {
    if (!c.renamed || !disabled) return 0;
    if (builtin_alias_remove(c.session, c.name.c_str()) != 0) return fail(c.session, "delete alias failed");
    return 0;
}

// Leaves the enclosing function with the first nonzero status. The loop that runs once makes the
// macro a single statement, so that it can follow an if without braces, as it does in several
// places below.
#define STEP(call)                               \
    do {                                         \
        if (int status_ = (call); status_ != 0) \
            return status_;                      \
    } while (0)

// Order matters here. The enable and disable steps come first, while references still carry the
// old name; then the rename moves them; the role steps that follow work on the renamed
// configuration. E and R are the new enabled flag and role, e and r the stored ones.
int physical_cascade(cascade &c, Physical_If_Type &p) {
    int E = (p.presence & PHYSICAL_IF_TYPE_HAS_ENABLED) ? p.enabled : 1;
    int R = p.if_property;
    std::optional<int> r = c.old.role;
    const std::optional<std::string> &e = c.old.enabled;
    if (E == 1 && e && *e != "1") {
        if (builtin_alias_put(c.session, c.name.c_str(), c.alias_property) != 0)
            return fail(c.session, "update alias failed");
        if (R == ROLE_EXTERNAL && r == ROLE_EXTERNAL) {
            if (!c.transparent) STEP(routes_remove(c));
            c.lb_mode = LB_REBUILD;
        }
        STEP(binds_refresh(c));
    }
    bool disabled = E == 0 && e && *e != "0";
    if (disabled) {
        if (builtin_alias_remove(c.session, c.name.c_str()) != 0) return fail(c.session, "delete alias failed");
        if (R == ROLE_EXTERNAL) {
            STEP(ddns_remove(c));
            c.lb_mode = LB_GATEWAY_REMOVE;
        }
        STEP(probe_remove(c));
        STEP(binds_refresh(c));
        // No new name means that the entries are removed. They are found under the old name, as
        // the rename has not run yet.
        if (static_arp_rename(c.session, c.old.name.c_str(), nullptr) != 0)
            return fail(c.session, "delete static arp list failed.");
        if (interface_multicast_clear(c.session, c.old.name.c_str()) != 0)
            return fail(c.session, "remove interface multicast failed.");
    }
    // Placed after the disable steps so that entries which are being removed are gone before the
    // rest is renamed.
    STEP(rename_references(c));
    STEP(disabled_alias_drop(c, disabled));
    STEP(alias_role_change(c.session, E, r, R, c.name.c_str()));
    if (R == ROLE_EXTERNAL && r != ROLE_EXTERNAL) {
        c.lb_mode = LB_REBUILD;
        if (!c.transparent) STEP(routes_remove(c));
        STEP(binds_refresh(c));
    }
    // Also reached when an external port is disabled, because physical_disabled_defaults has made
    // it optional by then. That is how its gateway, dynamic DNS service and probe are cleared.
    if (r == ROLE_EXTERNAL && R != ROLE_EXTERNAL) {
        c.lb_mode = LB_GATEWAY_REMOVE;
        STEP(ddns_remove(c));
        STEP(probe_remove(c));
        STEP(binds_refresh(c));
    }
    // A change between two probed roles, such as trusted to optional, keeps the probe.
    if (r != R && !probed_role(R)) STEP(probe_remove(c));
    // The bridged access points name the interface by its new name once
    // the rename cascade has run.
    if (!c.transparent && trusted_optional_swap(r, R) && wireless_ap_bridge_role_set(c.session, c.name.c_str(), R) < 0)
        return -1;
    // In drop-in or bridge mode the interface's own address bindings are also added as system-wide
    // static bindings, tied to this port's number and device. The first one that fails ends the
    // update.
    if (c.transparent && (p.presence & PHYSICAL_IF_TYPE_HAS_STATIC_MAC_IP_BINDS)) {
        for (auto *bind : kit::items<Physical_If_Type_static_mac_ip_binds_static_mac_ip_bind_list_static_mac_ip_bind>(
                 p.static_mac_ip_binds.static_mac_ip_bind_list._elemList)) {
            if (static_bind_ip_add(c.session, text_of(bind->ip), p.if_num, text_of(p.if_dev_name)) != 0) {
                kit::error(c.session, kit::ERR_GENERAL, "Fail to bind static ip '%s' to the interface.",
                           kit::message_text(text_of(bind->ip), 64).c_str());
                return -1;
            }
        }
    }
    return local_routes_refresh(c);
}

// VLAN and link aggregation interfaces becoming or leaving external.
int external_role_change(cascade &c, int R) {
    std::optional<int> r = c.old.role;
    // An interface whose stored role is unknown counts as newly external here, so the load-balance
    // group is rebuilt for it.
    if (R == ROLE_EXTERNAL && r != ROLE_EXTERNAL) {
        c.lb_mode = LB_REBUILD;
        if (!c.transparent) STEP(routes_remove(c));
    }
    if (r == ROLE_EXTERNAL && R != ROLE_EXTERNAL) {
        c.lb_mode = LB_GATEWAY_REMOVE;
        STEP(ddns_remove(c));
        STEP(probe_remove(c));
    }
    return 0;
}

int wireless_cascade(cascade &c, Wireless_If_Type &w) {
    int E = w.enable;
    const std::optional<std::string> &e = c.old.enabled;
    // Enabling takes a stored "0" and disabling a stored "1". If the stored flag is missing, both
    // comparisons are false and neither set of steps runs.
    if (e == std::string("0") && E == 1) STEP(builtin_alias_ensure(c.session, c.name.c_str()));
    bool disabled = e == std::string("1") && E == 0;
    if (disabled) {
        if (static_arp_rename(c.session, c.old.name.c_str(), nullptr) != 0)
            return fail(c.session, "delete static arp list failed.");
        if (interface_multicast_clear(c.session, c.old.name.c_str()) != 0)
            return fail(c.session, "remove interface multicast failed.");
        STEP(builtin_alias_remove(c.session, c.name.c_str()));
    }
    // A request that leaves the role out keeps the stored one, or trusted if that is unknown too.
    // Without this fallback alias_role_change would judge a role that was never sent.
    int R = (w.presence & WIRELESS_IF_TYPE_HAS_IF_PROPERTY) ? w.if_property : c.old.role.value_or(ROLE_TRUSTED);
    STEP(alias_role_change(c.session, E, c.old.role, R, c.name.c_str()));
    // The policies are synchronised only when the flag really changes: stored "0" against a new 1
    // does it, 1 against "1" does not. The name tested is the new one.
    if (c.name == kGuestWireless && (w.presence2 & WIRELESS_IF_TYPE_HAS2_HOTSPOT) &&
        (w.hotspot.presence & WIRELESS_HOTSPOT_TYPE_HAS_ENABLED) &&
        std::to_string(w.hotspot.enabled) != c.old.hotspot_enabled)
        STEP(hotspot_users_policy_sync(c.session, w.hotspot.enabled));
    if (w.presence2 & WIRELESS_IF_TYPE_HAS2_EXTERNAL_HOTSPOT) STEP(external_hotspot_policies_sync(c.session, &w));
    // Comes after the disable steps above, which look up static ARP entries and multicast settings
    // by the old name.
    STEP(rename_references(c));
    STEP(disabled_alias_drop(c, disabled));
    return local_routes_refresh(c);
}

int bridge_cascade(cascade &c, Bridge_If_Type &b) {
    int R = b.security_zone;
    // The access points are looked up by the old name, as no rename step has run before this point
    // in the bridge cascade.
    if (!c.transparent && trusted_optional_swap(c.old.role, R) &&
        wireless_ap_bridge_role_set(c.session, c.old.name.c_str(), R) < 0)
        return -1;
    STEP(local_routes_refresh(c));
    if (sslvpn_bridge_member_add(c.session, c.old.name.c_str(), c.interface) != 0)
        return fail(c.session, "update sslvpn bridge interface failed");
    return 0;
}

// Picks the steps by the kind of the new item, looking at the first item only. Kinds without a
// case pass through with success and still get the steps of cascade_final.
int cascade_by_kind(cascade &c) {
    If_Item_List_Type_item *item = first_item(c.interface);
    if (item == nullptr) return 0;
    switch (item->choice.tag) {
        case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF:
            return physical_cascade(c, item->choice.u.physical_if);
        case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF:
            STEP(external_role_change(c, item->choice.u.vlan_if.vif_property));
            return local_routes_refresh(c);
        case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: {
            int R = item->choice.u.la_if.if_property;
            STEP(external_role_change(c, R));
            if (c.old.role != R && !probed_role(R)) STEP(probe_remove(c));
            // This kind has no enabled flag here, so it is passed as enabled and a change to a
            // role that keeps an alias brings the alias back.
            STEP(alias_role_change(c.session, 1, c.old.role, R, c.name.c_str()));
            return local_routes_refresh(c);
        }
        case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF:
            return wireless_cascade(c, item->choice.u.wireless_if);
        case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF:
            return bridge_cascade(c, item->choice.u.bridge_if);
        default:
            return 0;
    }
}

// Multi-WAN, the load-balance group, SD-WAN actions and DNS forwarding.
int cascade_final(cascade &c, int multi_wan_before, int multi_wan_after) {
    // Without the multi-WAN section there is nothing to clear while a single
    // WAN is active; settings for several WANs need the section.
    bool multi_wan_stored = kit::exists(c.session, std::string("/profile/system-parameters/multi-wan"));
    if ((multi_wan_after || multi_wan_stored) && multi_wan_refresh(c.session, multi_wan_after) != 0)
        return fail(c.session, "update multi-wan failed");
    // The first matching rule decides: no multi-WAN after the update deletes the group, multi-WAN
    // that has just begun builds a new one, and a rename deletes and rebuilds it. Only when none
    // of these applies does the mode chosen by the cascade count, which is LB_NOTHING if no step
    // set it.
    int mode = c.lb_mode;
    if (!multi_wan_after)
        mode = LB_DELETE;
    else if (!multi_wan_before)
        mode = LB_REBUILD_NEW;
    else if (c.renamed)
        mode = LB_DELETE_REBUILD;
    if (load_balance_refresh(c.session, mode, c.name.c_str()) != 0) return fail(c.session, "update load-balance failed");
    // Called without testing for a rename; with equal names no entry changes, so the action list
    // is not written back.
    if (int status = sdwan_interface_rename(c.session, c.old.name.c_str(), c.name.c_str()); status != 0) {
        kit::error(c.session, kit::ERR_GENERAL, "update sdwan action list failed.");
        return status;
    }
    if (dns_forwarding_policy_refresh(c.session) != 0) return fail(c.session, "update dns-forwarding failed");
    return 0;
}

// The interfaces this request is updating, so that a nested update of the
// same interface stores it without running its cascade a second time.
std::string handling_key(const std::string &name) { return "interface-update-handling:" + name; }

class handling_mark {
public:
    // The mark lasts as long as this object. Because the destructor takes it away, each early
    // return of the update, including those hidden in STEP, leaves no mark behind that would make
    // a later update in the same request skip its cascade.
    explicit handling_mark(const std::string &name) : key_(handling_key(name)) { kit::request_keep(key_, 1); }
    ~handling_mark() { kit::request_forget(key_); }
    // A copy would forget the key when destroyed while the original still relies on it.
    handling_mark(const handling_mark &) = delete;
    handling_mark &operator=(const handling_mark &) = delete;

private:
    std::string key_;
};

// Shared by the full and the nested update. It expects a record whose secrets are enciphered and
// which has been normalised, and writes it at the XPath of the request, which for a rename still
// selects the old name.
int store(int session, const std::string &xpath, const kit::record<Interface_Type> &interface) {
    std::optional<std::string> xml = interface.encode();
    if (!xml) return fail(session, "Failed to convert c structure from xml");
    if (kit::update_direct(session, xpath, *xml) != 0) return fail(session, "update interface failed");
    return 0;
}

}  // namespace

// Accepts a null interface or one without items and does nothing for them. It fills in the node
// type only for external physical items of external type 4 that lack it, so a value already given
// stays.
void interface_items_normalize(Interface_Type *interface) {
    if (interface == nullptr || !(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return;
    for (auto *item : kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList)) {
        // Both the item type and the choice tag have to say physical, because the tag decides
        // which member of the union may be read.
        if (item->item_type != IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF || item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF)
            continue;
        Physical_If_Type &p = item->choice.u.physical_if;
        if (p.if_property == ROLE_EXTERNAL && (p.presence & PHYSICAL_IF_TYPE_HAS_EXTERNAL_IF) &&
            p.external_if.external_type == 4 && !(p.presence & PHYSICAL_IF_TYPE_HAS_IP_NODE_TYPE)) {
            p.ip_node_type = 1;
            p.presence |= PHYSICAL_IF_TYPE_HAS_IP_NODE_TYPE;
        }
    }
}

// Returns 0 when no IKE policy uses the interface as its local endpoint, or when no name is given.
// Otherwise it raises the message itself and returns -1, so callers only pass the refusal on.
int bovpn_endpoint_in_use(int session, const char *name) {
    if (name == nullptr) return 0;
    if (!kit::get_direct(session, kit::xpath("/profile/ike-policy-list/ike-policy/local-cert[local-if={}]", name)))
        return 0;
    kit::catalogue(session, CATALOGUE_IN_USE, {"Interface", kit::message_text(name, 64), "bovpn-gateway endpoint"});
    return -1;
}

int interface_update_cb(int session, const char *xpath_text, const char *xml) {
    if (xpath_text == nullptr || xml == nullptr) return fail(session, "Failed to convert xml string to c structure");
    const std::string xpath(xpath_text);
    // Has to be read before the store. cascade_final compares it with the value read afterwards to
    // tell whether multi-WAN has begun, ended or gone on.
    int multi_wan_before = multi_wan_active(session);

    kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
    if (!interface.valid() || interface.decode(std::string(xml)) != 0)
        return fail(session, "Failed to convert xml string to c structure");
    // Done before either path can store the record, so that nested updates write enciphered
    // secrets as well.
    if (interface_secrets_crypt(interface.get(), kit::ENCIPHER) != 0) return fail(session, "Failed to encrypt password");

    stored_state old;
    if (stored_state_read(session, xpath, old) != 0) return -1;
    // A nested update of the interface this request is handling is
    // normalised and stored: its cascade is the one already running.
    const std::string new_name = text_of(interface->name);
    // Both names are tested because a step of the running cascade may write this interface under
    // its old or its new name. Without the check, the nested update would start a cascade of its
    // own within the first.
    if (kit::request_number(handling_key(old.name)) || kit::request_number(handling_key(new_name))) {
        if (interface_update_normalize(interface.get(), old) != 0)
            return fail(session, "Failed to convert c structure from xml");
        return store(session, xpath, interface);
    }
    handling_mark mark(old.name);
    // The second mark exists only for a rename; with equal names it would repeat the key, and both
    // destructors would forget the same entry.
    std::optional<handling_mark> renamed_mark;
    if (new_name != old.name) renamed_mark.emplace(new_name);

    bool transparent = kit::get_direct(session, std::string(kTransparentMode)).has_value();
    // Wireless interfaces also have both values and get here, but physical_ip_defaults_apply
    // passes over items that are not physical.
    if (old.enabled && old.role) {
        int old_enabled = number_of(old.enabled).value_or(-1);
        if (physical_ip_defaults_apply(session, interface.get(), old_enabled, *old.role, transparent) != 0) return -1;
    }
    // Runs after the defaults, so that the role and state that will really be stored are judged,
    // and before the first write of this function.
    STEP(update_refusals(session, xpath, old, interface.get(), transparent));

    // A stored interface without its enabled flag was not watched: enabling
    // it adds its device.
    if (old.role) STEP(cluster_monitor_on_change(session, xpath, interface.get(), *old.role, old.enabled.value_or("0")));
    if (prefix_concerned(interface.get()) && ip6_prefix_sync(session, interface.get(), IP6_PREFIX_SYNC) != 0)
        return fail(session, "Failed to update ip6 prefix");
    // This has to come before the store and the cascade, which both use this record; otherwise the
    // cascade would act on values that differ from the stored ones.
    if (interface_update_normalize(interface.get(), old) != 0) return fail(session, "Failed to convert c structure from xml");
    STEP(store(session, xpath, interface));
    if (old.loopback) return 0;

    // Read again now that the new interface is in the configuration, so it reflects the update's
    // own effect on the number of active WANs.
    int multi_wan_after = multi_wan_active(session);
    bool property_128 = (interface->presence & INTERFACE_TYPE_HAS_PROPERTY) && interface->property == 128;
    // An interface whose property is 128 passes that value on to its built-in alias when it is
    // enabled; others use 2. The rename flag starts as false and is set on the next line, once the
    // new name is in place.
    cascade c{session, interface.get(), old, text_of(interface->name), false, transparent, property_128 ? 128 : 2};
    c.renamed = c.name != old.name;
    STEP(cascade_by_kind(c));
    return cascade_final(c, multi_wan_before, multi_wan_after);
}

}  // namespace hooks

// Ties interface_update_cb to the interface list. It is the only callback given for this path; the
// other slots stay null.
KIT_REGISTER(interface_update_row, kit::register_object({"/profile/interface-list", nullptr, nullptr, nullptr,
                                                         hooks::interface_update_cb, nullptr}));
