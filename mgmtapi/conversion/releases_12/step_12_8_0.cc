// Release 12.8.0: interfaces of the wired, VLAN, bridge, wireless and
// aggregation kinds announce themselves by gratuitous ARP, SD-WAN actions
// list their members explicitly with "Global" rebuilt from the load
// balancing group, and the sandbox-analysis server moves to the maker's
// cloud analysis host. Nothing is replaced before everything it needs has
// decoded and encoded.
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mgmtapi/bindings/apt.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/load_balance_list.h"
#include "mgmtapi/bindings/sdwan_action_list.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/hooks/network/sdwan_hooks.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

namespace {

using kit::items;
using kit::text_of;

// The stored host is compared with this text byte for byte, so a host that differs in a single
// letter's case counts as the administrator's own and stays.
const char *const kFormerSandboxHost = "analysis.sandcastle-labs.example";
const char *const kCloudSandboxHost = "sandmoat.quorvane.example";

// ---- 1. gratuitous ARP ---------------------------------------------------------------------

bool announces_by_garp(const Interface_Type &interface) {
    // The list is looked at only when its presence bit is set; without the bit the interface is
    // left as it is.
    if (!(interface.presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return false;
    // Only the last item decides. Items of types 5 and then 1 answer true, while 1 and then 5
    // answer false; an empty list has no tail and answers false.
    const mgmt_list_node *last = interface.if_item_list._elemList.tail;
    if (last == nullptr || last->data == nullptr) return false;
    switch (static_cast<const If_Item_List_Type_item *>(last->data)->item_type) {
    case 1: case 2: case 6: case 7: case 9: return true;
    default: return false;
    }
}

// Works in two passes: all chosen interfaces are changed and encoded first, then written one by
// one. A read result of 0 (no list stored) ends the worker as a success, a negative one as a
// failure.
int enable_interface_garp(int session) {
    const std::string at = "/profile/interface-list";
    kit::record<Interface_List_Type> list(KIT_BINDING(interface_list), "interface-list");
    if (const int read = read_stored(session, at, list); read <= 0) return read;
    std::vector<std::pair<std::string, std::string>> writes;
    for (Interface_Type *interface : items<Interface_Type>(list->_elemList)) {
        if (!announces_by_garp(*interface)) continue;
        interface->garp = 1;
        // The value and its presence bit go together, since the bit is what marks the optional
        // field as set.
        interface->presence |= INTERFACE_TYPE_HAS_GARP;
        std::optional<std::string> xml = kit::encode_record(interface, KIT_BINDING(interface), "interface");
        if (!xml) return -1;
        writes.emplace_back(text_of(interface->name), std::move(*xml));
    }
    // The first failing write ends the loop; interfaces written before it are not put back here.
    for (const auto &[name, xml] : writes) {
        int written = kit::update(session, kit::write_mode::INTERNAL,
                                  kit::xpath("/profile/interface-list/interface[name={}]", name), xml);
        if (written != 0) return written;
    }
    return 0;
}

// ---- 2. SD-WAN members -----------------------------------------------------------------------

int members_from_interfaces(Sdwan_Action_Type &action) {
    // Adds one member for each name of the interface list, in list order, behind any members
    // already there. The interface list itself is not changed, and an empty one still sets the
    // presence bit.
    for (const mgmt_text *name : items<mgmt_text>(action.if_list._elemList)) {
        auto *member = kit::item_new<Sdwan_Action_Type_members_member>(sdwan_member_init);
        if (member == nullptr || !kit::set_copy(member->if_name, text_of(*name)) ||
            kit::item_append(Sdwan_Action_Type_members_append, &action.members, member) <= 0)
            return -1;
    }
    action.presence |= SDWAN_ACTION_TYPE_HAS_MEMBERS;
    return 0;
}

// Prepares two texts, the whole list and the rebuilt "Global", and writes them only when both are
// ready. The list text carries "Global" as it was read.
int update_sdwan_members_12_8_0(int session) {
    const std::string at = "/profile/sdwan-action-list";
    kit::record<Sdwan_Action_List_Type> list(KIT_BINDING(sdwan_action_list), "sdwan-action-list");
    if (const int read = read_stored(session, at, list); read <= 0) return read;
    for (Sdwan_Action_Type *action : items<Sdwan_Action_Type>(list->_elemList))
        if (std::strcmp(text_of(action->name), "Global") != 0 && members_from_interfaces(*action) != 0) return -1;
    std::optional<std::string> list_xml = list.encode();
    if (!list_xml) return -1;

    // "Global" mirrors the load balancing group; it is built before the list
    // is replaced.
    kit::built_xpath lbig = kit::xpath("/profile/load-balance-list/load-balance[name={}]", "LBIG");
    kit::built_xpath global_at = kit::xpath("/profile/sdwan-action-list/sdwan-action[name={}]", "Global");
    // Both paths are checked here, ahead of any write that depends on them.
    if (!lbig || !global_at) return -1;
    std::optional<std::string> global_xml;
    kit::record<Load_Balance_Type> group(KIT_BINDING(load_balance), "load-balance");
    const int read_group = read_stored(session, lbig, group);
    if (read_group < 0) return read_group;
    // A result of 0 means there is no group LBIG: global_xml stays empty and only the list is
    // written.
    if (read_group == 1) {
        kit::record<Sdwan_Action_Type> global(KIT_BINDING(sdwan_action), "sdwan-action");
        if (!global.valid()) return -1;
        if (int status = hooks::multi_wan_failback_get(session, group.get(), global.get()); status != 0) return status;
        global_xml = global.encode();
        if (!global_xml) return -1;
        // This is tested before the list is replaced, so a missing "Global" fails while the stored
        // list is still untouched.
        if (!kit::exists(session, global_at))
            return kit::fail(session, "The SD-WAN action Global is missing beside the load balancing group LBIG.");
    }
    // The list has to go first. It holds the old "Global", and writing it second would put that
    // back over the rebuilt action.
    if (int written = kit::update_convert(session, at, *list_xml); written != 0) return written;
    if (!global_xml) return 0;
    return kit::update(session, kit::write_mode::INTERNAL, global_at, *global_xml);
}

// ---- 3. sandbox-analysis server -----------------------------------------------------------------

int update_sandmoat_server_host(int session) {
    // Handles the three read results apart: 0 has nothing to move, a negative one is reported and
    // returned, and the rest go on to the host check.
    const std::string at = "/profile/system-parameters/apt";
    kit::record<Apt_Type> apt(KIT_BINDING(apt), "apt");
    if (!apt.valid()) return -1;
    const int read = read_stored(session, at, apt);
    if (read == 0) return 0;
    if (read < 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to convert xml to Apt_Type structure");
        return read;
    }
    // The host is a tagged union, so the tag must say hostname before u.hostname is read; the
    // order of the tests below ensures this.
    Apt_Server_Host_Type &host = apt->server.host;
    if (!(apt->presence & APT_TYPE_HAS_SERVER) || host.tag != APT_SERVER_HOST_TYPE_TAG_HOSTNAME ||
        std::strcmp(text_of(host.u.hostname), kFormerSandboxHost) != 0)
        return 0;
    if (!kit::set_copy(host.u.hostname, kCloudSandboxHost)) return -1;
    std::optional<std::string> xml = apt.encode();
    if (!xml) return kit::fail(session, "failed to convert to xml for apt cfg");
    return kit::update_convert(session, at, *xml);
}

// Runs the three workers in turn and stops at the first result that is not 0. Each worker writes
// before the next one starts, so a late failure leaves the earlier sections converted.
int convert_step_12_8_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = enable_interface_garp(session); result != 0) return result;
    if (int result = update_sdwan_members_12_8_0(session); result != 0) return result;
    return update_sandmoat_server_host(session);
}

}  // namespace

}  // namespace conversion

KIT_REGISTER(step_12_8_0, conversion::register_step("12.8.0", conversion::convert_step_12_8_0));
