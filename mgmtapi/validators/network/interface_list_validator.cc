// The interface list: an added or updated interface runs the interface
// checks in one fixed order against the stored interfaces, the first refusal
// ending the run; a deleted one runs the reference and delete checks.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/hooks/network/interface_object.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/network/interface_item_checks.h"
#include "mgmtapi/validators/network/interface_list_checks.h"
#include "mgmtapi/validators/network/interface_summary.h"
#include "mgmtapi/validators/network/stored_interfaces.h"

namespace validators {

namespace {

// The incoming interface as a record of our own: the normalisation step
// adjusts it, so the request's shared record is not used.
int incoming_decode(int session, kit::record<Interface_Type> &record, const char *xml) {
    if (!record.valid()) return kit::fail(session, "Failed to get global C structure (Interface_Type).");
    // Decodes the parsed fragment when there is one, else the raw text. `xml` must not be null
    // here, since a std::string is built from it; interface_list_feature_validation refuses null
    // before calling.
    xmlNodePtr parsed = kit::request_fragment(xml);
    int status = parsed != nullptr ? record.decode(parsed, session) : record.decode(std::string(xml), session);
    if (status != 0) kit::error(session, kit::ERR_HANDLER_RECORD, "Input should be interface type.");
    return status;
}

// Refuses an interface that interface_num_over_limit reports for this platform's limit. Answers
// only 0 or -1, which interface_preamble relies on to keep 1 for the VPN kinds.
int virtual_model_limit_check(int session, const Interface_Type *interface) {
    const char *family = kit::platform_text(session);
    const int limit = kit::startup_limit_1(session);
    // The limit binds virtual models only: an unknown platform text, another model or a limit of
    // zero or less accepts the interface without looking at it.
    if (family == nullptr || !kit::model_is_virtual(family) || limit <= 0) return 0;
    if (interface_num_over_limit(interface, limit) == 0) return 0;
    // The message carries one less than the limit: with a limit of 10 it shows 9.
    kit::catalogue(session, 154, {std::to_string(limit - 1)});
    kit::error(session, kit::ERR_GENERAL, "Interface %s is not available.",
               kit::message_text(kit::text_of(interface->name)).c_str());
    return -1;
}

}  // namespace

const If_Item_List_Type_item *interface_first_item(const Interface_Type *interface) {
    // The list is read only when its presence bit is set, so the bit decides even if the structure
    // behind it holds something.
    if (interface == nullptr || !(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return nullptr;
    const mgmt_list_node *head = interface->if_item_list._elemList.head;
    return head != nullptr ? static_cast<const If_Item_List_Type_item *>(head->data) : nullptr;
}

int interface_load_stored(int session, kit::record<Interface_Type> &record, const char *xpath) {
    // A null path or an unusable record gives the same silent -1 as a missing interface, so a
    // caller cannot tell them apart.
    if (xpath == nullptr || !record.valid()) return -1;
    xmlNodePtr node = kit::first_node(kit::built_xpath(std::string(xpath)));
    if (node == nullptr) return -1;
    int status = record.decode(node, session);
    if (status != 0)
        kit::error(session, kit::ERR_BRIDGE_RECORD, "Failed to convert c structure to xml string(Interface_Type)");
    return status;
}

namespace {

// The kinds the stored list leaves out.
bool listed_kind(const Interface_Type *interface) {
    const If_Item_List_Type_item *item = interface_first_item(interface);
    // An interface without a first item counts as listed. In a whole list it therefore enters the
    // compared set, though interface_preamble refuses it when its turn comes, unless it is a VPN
    // interface.
    if (item == nullptr) return true;
    const int kind = item->item_type;
    // Only the first item decides the kind; later items are not looked at.
    return kind != 11 && kind != 4 && kind != 8 && kind != 10 && kind != 5;
}

// What is settled before the stored interfaces are read: 1 for an interface
// of a VPN kind (its own object keeps it in step: no check runs), -1 for a
// refusal, else 0.
int interface_preamble(int session, const Interface_Type *interface) {
    // Tested before the item list, so an interface recognised here is never refused for lacking an
    // item.
    if (is_vpn_virtual_interface(interface) != 0) return 1;
    if (interface_first_item(interface) == nullptr) {
        const std::string name =
            kit::has_text(interface->name) ? kit::message_text(kit::text_of(interface->name)) : "(unknown)";
        kit::error(session, kit::ERR_VALUE, "Interface %s is missing a usable if-item-list/item.", name.c_str());
        kit::catalogue(session, 15);
        return -1;
    }
    return virtual_model_limit_check(session, interface);
}

// The checks of one interface against the interfaces it will stand beside.
int interface_checks(int session, const char *xpath, Interface_Type *interface, const interface_records &list,
                     const interface_summary &summary) {
    // Read from the configuration, not from the incoming interface. The loopback and disable
    // checks receive the flag; the mixed routing, VLAN and secondary PPPoE checks are skipped
    // altogether when it is set.
    const int transparent =
        kit::exists(session, kit::built_xpath(std::string("/profile/system-parameters/transparent-mode"))) ? 1 : 0;
    const bool routed = transparent == 0;
    int count = 0;
    // The || chain stops at the first nonzero answer, so order decides which refusal is reported.
    // interface_items_normalize sits in the middle as a comma expression that yields false: it can
    // change the interface but never refuse it. Checks above it, up to MAP-E, see the interface as
    // sent; those from the MAC/IP binding on see it normalised. Moving a check across that line
    // changes what it reads.
    const bool refused =
        interface_dev_names_check(session, interface) ||
        (kit::platform_query_int(23, nullptr) != 0 && interface_list_feature_validation_hardware_port(session, interface)) ||
        interface_list_feature_validation_rename(session, interface, xpath) ||
        interface_list_feature_validation_loopback(session, interface, transparent) ||
        interface_list_feature_validation_disable(session, interface, transparent) ||
        interface_list_feature_validation_type_change(session, interface) ||
        interface_list_feature_validation_dhcp_server(session, interface, list, summary) ||
        interface_list_feature_validation_pppoe(session, summary, interface) ||
        interface_list_feature_validation_mape(session, interface) ||
        (hooks::interface_items_normalize(interface), false) ||
        interface_list_feature_validation_mac_ip_binding(session, interface) ||
        interface_list_feature_validation_secondary_ip(session, xpath, list, summary, interface) ||
        (routed && interface_list_feature_validation_mixed_routing(session, interface)) ||
        (routed && interface_list_feature_validation_vlan(session, xpath, list, interface)) ||
        interface_list_feature_validation_wireless(session, xpath, interface) ||
        interface_list_feature_validation_address_conflict(session, xpath, list, summary, interface) ||
        interface_list_feature_validation_ikev2_pool(session, interface) ||
        interface_list_feature_validation_guest_wireless(session, xpath, interface) ||
        guest_hotspot_check(session, interface) ||
        interface_list_feature_validation_ipv6(session, list, interface) ||
        interface_list_feature_validation_ipv6_external_number(session, &summary, interface, 1, count) ||
        interface_list_feature_validation_max_link_bandwidth_with_linkspeed(session, interface) ||
        interface_list_feature_validation_link_aggregation(session, interface) ||
        interface_list_feature_validation_bridge(session, interface) ||
        interface_list_feature_validation_mac_acl(session, interface) ||
        interface_list_feature_validation_multicast(session, interface) ||
        (routed && interface_list_feature_validation_secondary_pppoe(session, list, interface)) ||
        interface_validation_cluster_mgmt_if(session, interface) ||
        cluster_active_active_external_check(session, interface) ||
        interface_list_feature_validation_alias_members(session, xpath, interface) ||
        interface_list_feature_validation_bovpn_addresses(session, interface) ||
        interface_list_feature_validation_sdwan(session, interface);
    // The refusing check's own status is lost here: whether it answered 5 or -1, the caller gets
    // -1.
    return refused ? -1 : 0;
}

// A whole list given at once: each interface by the same checks, beside
// the other interfaces of the list that will stand.
int whole_list_validate(int session, const char *xpath, const char *xml) {
    kit::record<Interface_List_Type> list(KIT_BINDING(interface_list), "interface-list");
    if (!list.valid()) return kit::fail(session, "Failed to get interface list.");
    xmlNodePtr parsed = kit::request_fragment(xml);
    int status = parsed != nullptr ? list.decode(parsed, session) : list.decode(std::string(xml), session);
    if (status != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "Failed to convert interface list(xml2c).");
        return status;
    }
    // These pointers lead into the `list` record, which must outlive both `standing` and
    // `summary`.
    std::vector<Interface_Type *> interfaces = kit::items<Interface_Type>(list->_elemList);
    interface_records standing;
    // All listed interfaces are gathered before any is checked, so the first one is also compared
    // with those after it. The interface under check is in the set too, as the same object.
    for (const Interface_Type *interface : interfaces)
        if (listed_kind(interface)) standing.push_back(interface);
    interface_summary summary(standing);
    for (Interface_Type *interface : interfaces) {
        const int preamble = interface_preamble(session, interface);
        if (preamble < 0) return preamble;
        // A VPN interface is passed over, not refused, and the loop goes on: in a list of three
        // with a VPN one second, the first and third are still checked.
        if (preamble != 0) continue;
        if (int refused = interface_checks(session, xpath, interface, standing, summary); refused != 0) return refused;
        // The checks normalise the interface: the later ones see it so.
        if (listed_kind(interface)) {
            // Only listed kinds entered the summary at the start, so only they are taken out and
            // added again. `standing` needs no such step, because it holds pointers to the objects
            // just normalised.
            summary.remove(interface);
            summary.add(interface);
        }
    }
    // Reached when nothing was refused, which includes an empty list.
    return 0;
}

}  // namespace

int interface_list_feature_validation(int session, const char *xpath, const char *xml) {
    // Must come first: both the root name test and the decoding read `xml`.
    if (xml == nullptr) return kit::fail(session, "Failed to get global C structure (Interface_Type).");
    if (kit::root_name(xml) == "interface-list") return whole_list_validate(session, xpath, xml);
    kit::record<Interface_Type> incoming(KIT_BINDING(interface), "interface");
    if (int status = incoming_decode(session, incoming, xml); status != 0) return status;
    const int preamble = interface_preamble(session, incoming.get());
    // Turns the preamble's 1 into acceptance. Leaving here also spares a VPN or refused interface
    // the read of the stored ones.
    if (preamble != 0) return preamble < 0 ? preamble : 0;
    interface_records stored;
    if (int status = stored_interfaces(session, stored); status != 0) return status;
    // The incoming interface is not in `stored`: an add meets only the others, an update also
    // meets its own old version.
    if (int refused = interface_checks(session, xpath, incoming.get(), stored, stored_interfaces_summary());
        refused != 0)
        return refused;
    return 0;
}

// The two unnamed parameters, step and scratch, are ignored.
int interface_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    const int kind = kit::operation(session);
    // A whole list replaces the stored one, and a check asked of the list
    // itself is an add: neither has a stored interface.
    const bool whole_list = kind != kit::OP_DELETE && xml != nullptr && kit::root_name(xml) == "interface-list";
    xmlNodePtr target = xpath != nullptr ? kit::first_node(kit::built_xpath(std::string(xpath))) : nullptr;
    // True when the path selects the list element itself rather than one interface in it.
    const bool at_list = target != nullptr && xmlStrEqual(target->name, BAD_CAST "interface-list");
    // A delete always enters this block, even when its path selects the list. An update enters
    // only when it concerns a single interface.
    if (kind != kit::OP_ADD && !whole_list && !(at_list && kind != kit::OP_DELETE)) {
        kit::record<Interface_Type> stored(KIT_BINDING(interface), "interface");
        // For an update the decoded record is a precondition only: an interface that is not stored
        // or does not decode ends the validation here, before any check. The record is then
        // dropped, and later checks get `xpath` instead.
        if (int status = interface_load_stored(session, stored, xpath); status != 0) return status;
        if (kind == kit::OP_DELETE) {
            // The reference check works from the path, the delete check from the decoded record;
            // the second runs only if nothing still refers to the interface.
            if (int refused = interface_list_delete_reference_check(session, xpath); refused != 0) return refused;
            return interface_list_feature_validation_delete(session, stored.get());
        }
    }
    return interface_list_feature_validation(session, xpath, xml);
}

}  // namespace validators

// Registered under the same element name that interface_list_validate compares the root and the
// path's target with.
KIT_REGISTER(interface_list_validator, kit::register_validator("interface-list", validators::interface_list_validate))
