// Release steps 11.7.2 and 11.7.3: the built-in services of the gateway
// wireless controller and of hotspot session management, the guest
// interface's hotspot moved into a hotspot object of its own, and the trace
// types that release brings.
#include <string>

#include "mgmtapi/bindings/hotspot_list.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/service_list.h"
#include "mgmtapi/bindings/trace_conf.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/hooks/wireless/hotspot_hooks.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {
namespace {

constexpr const char *kServiceList = "/profile/service-list";
constexpr const char *kControllerService = "QV-Gateway-Wireless-Controller";
constexpr const char *kSessionService = "Allow Hotspot Session Mgmt";
constexpr const char *kGuestInterface = "QV-Wireless-Guest";
constexpr const char *kHotspotList = "/profile/hotspot-list";
constexpr const char *kTraceConf = "/profile/system-parameters/trace-conf";
// The radio the moved hotspot serves.
constexpr const char *kGuestRadio = "ath6";
// A hotspot list the configuration already holds: the move stops there.
constexpr int kHotspotListHeld = 1;

using service_record = kit::record<Service_List_Type_service>;

// 1 when the service `name` is to be added, 0 when it is there already or
// there is no service list (nothing to add to), -1 when the XPath cannot
// be built.
int service_due(int session, const char *name) {
    if (!kit::exists(session, std::string(kServiceList))) return 0;
    kit::built_xpath path = kit::xpath("/profile/service-list/service[name={}]", name);
    if (!path) return kit::fail(session, "Failed to build the XPath of a built-in service");
    return kit::exists(session, path) ? 0 : 1;
}

int service_append(int session, const service_record &service, const char *name) {
    std::optional<std::string> xml = service.encode();
    if (!xml) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert the service %s to xml", name);
        return -1;
    }
    return kit::add(session, kit::write_mode::INTERNAL, kServiceList, *xml);
}

int add_wireless_controller_service(int session, conversion_request *request) {
    if (request == nullptr) return -1;
    if (int due = service_due(session, kControllerService); due != 1) return due;
    service_record service(KIT_BINDING(service), "service");
    if (!service.valid() || !kit::set_copy(service->name, kControllerService) ||
        !kit::set_copy(service->description, "Quorvane Gateway Wireless Controller") ||
        !kit::set_copy(service->proxy_type, ""))
        return kit::fail(session, "Failed to allocate the service QV-Gateway-Wireless-Controller");
    service->property = 2;
    service->idle_timeout = 0;
    service->presence |= SERVICE_LIST_TYPE_SERVICE_HAS_DESCRIPTION | SERVICE_LIST_TYPE_SERVICE_HAS_PROPERTY |
                         SERVICE_LIST_TYPE_SERVICE_HAS_PROXY_TYPE | SERVICE_LIST_TYPE_SERVICE_HAS_SERVICE_ITEM;
    auto *member = kit::item_new<Service_Item_Type_member>(service_member_init);
    if (member == nullptr) return kit::fail(session, "Failed to allocate the service QV-Gateway-Wireless-Controller");
    member->type = 1;
    member->choice.tag = SERVICE_ITEM_TYPE_MEMBER_CHOICE_TAG_PROTOCOL_GROUP;
    Service_Member_Protocol_Group &group = member->choice.u.protocol_group;
    group.protocol = 17;
    group.port_choice.tag = SERVICE_MEMBER_PORT_CHOICE_TAG_ICMP_OR_PORT;
    group.port_choice.u.icmp_or_port.tag = SERVICE_MEMBER_ICMP_OR_PORT_TAG_SERVER_PORT;
    group.port_choice.u.icmp_or_port.u.server_port = 2529;
    if (kit::item_append(Service_Item_Type_append, &service->service_item, member) <= 0)
        return kit::fail(session, "Failed to allocate the service QV-Gateway-Wireless-Controller");
    return service_append(session, service, kControllerService);
}

// Copies hotspot settings `T` through their stored form (what the record
// holds and nothing else) and lists the guest radio in the copy.
template <typename T>
bool copy_with_radio(int session, const T &from, T &to, const kit::binding_ops &ops, const char *tag,
                     uint32_t &presence, uint32_t list_bit) {
    std::optional<std::string> xml = kit::encode_record(&from, ops, tag);
    if (!xml || kit::record_decode_into(&to, ops, tag, *xml, session) != 0) return false;
    auto *entry = static_cast<mgmt_text *>(kit::heap_alloc(sizeof(mgmt_text)));
    if (entry == nullptr || !kit::set_copy(*entry, kGuestRadio) ||
        kit::item_append(if_name_list_append, &to.if_name_list, entry) <= 0)
        return false;
    presence |= list_bit;
    return true;
}

// The hotspot of a guest wireless item as the hotspot object "Hotspot":
// 0 when it is added or there is none to move, kHotspotListHeld when the
// configuration already has a hotspot list, else -1.
int move_hotspot_settings(int session, const Wireless_If_Type &wireless) {
    const bool internal = (wireless.presence2 & WIRELESS_IF_TYPE_HAS2_HOTSPOT) != 0 &&
                          (wireless.hotspot.presence & WIRELESS_HOTSPOT_TYPE_HAS_ENABLED) != 0 &&
                          wireless.hotspot.enabled != 0;
    const bool external =
        (wireless.presence2 & WIRELESS_IF_TYPE_HAS2_EXTERNAL_HOTSPOT) != 0 && wireless.external_hotspot.enabled != 0;
    if (!internal && !external) return 0;

    kit::record<Hotspot_Type> hotspot(KIT_BINDING(hotspot), "hotspot");
    if (!hotspot.valid() || !kit::set_copy(hotspot->name, "Hotspot"))
        return kit::fail(session, "Failed to allocate the hotspot Hotspot");
    bool copied;
    if (internal) {
        copied = copy_with_radio(session, wireless.hotspot, hotspot->wireless_hotspot,
                                 KIT_BINDING(Wireless_Hotspot_Type), "wireless-hotspot",
                                 hotspot->wireless_hotspot.presence, WIRELESS_HOTSPOT_TYPE_HAS_IF_NAME_LIST);
        hotspot->presence |= HOTSPOT_TYPE_HAS_WIRELESS_HOTSPOT;
    } else {
        copied = copy_with_radio(session, wireless.external_hotspot, hotspot->wireless_external_hotspot,
                                 KIT_BINDING(Wireless_External_Hotspot_Type), "wireless-external-hotspot",
                                 hotspot->wireless_external_hotspot.presence,
                                 WIRELESS_EXTERNAL_HOTSPOT_TYPE_HAS_IF_NAME_LIST);
        hotspot->presence |= HOTSPOT_TYPE_HAS_WIRELESS_EXTERNAL_HOTSPOT;
    }
    if (!copied) return kit::fail(session, "Failed to copy the hotspot settings of QV-Wireless-Guest");
    std::optional<std::string> xml = hotspot.encode();
    if (!xml) return kit::fail(session, "Failed to convert the hotspot Hotspot to xml");

    if (kit::exists(session, std::string(kHotspotList))) return kHotspotListHeld;
    if (kit::add(session, kit::write_mode::INTERNAL, "/profile", "<hotspot-list/>") != 0) return -1;
    return kit::add(session, kit::write_mode::INTERNAL, kHotspotList, *xml);
}

int move_guest_hotspot(int session, conversion_request *request) {
    if (request == nullptr) return -1;
    kit::built_xpath path = kit::xpath("/profile/interface-list/interface[name={}]", kGuestInterface);
    if (!path) return kit::fail(session, "Failed to build the XPath of QV-Wireless-Guest");
    xmlNodePtr node = kit::first_node(path);
    if (node == nullptr) return 0;
    kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
    if (!interface.valid() || interface.decode(node, session) != 0)
        return kit::fail(session, "Failed to convert the interface QV-Wireless-Guest to a record");
    node = nullptr;  // the writes below may free it

    for (If_Item_List_Type_item *item : kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList)) {
        if (item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF) break;
        Wireless_If_Type &wireless = item->choice.u.wireless_if;
        const int moved = move_hotspot_settings(session, wireless);
        // A hotspot list already there keeps the interface's settings where
        // they are; any other failure stops the conversion.
        if (moved == kHotspotListHeld) break;
        if (moved != 0) return moved;
        wireless.presence2 &= ~(WIRELESS_IF_TYPE_HAS2_HOTSPOT | WIRELESS_IF_TYPE_HAS2_EXTERNAL_HOTSPOT);
    }

    std::optional<std::string> xml = interface.encode();
    if (!xml) return kit::fail(session, "Failed to convert the interface QV-Wireless-Guest to xml");
    return kit::update_convert(session, *path, *xml);
}

int add_hotspot_session_service(int session, conversion_request *request) {
    if (request == nullptr) return -1;
    if (int due = service_due(session, kSessionService); due != 1) return due;
    service_record service(KIT_BINDING(service), "service");
    if (!service.valid() || !kit::set_copy(service->name, kSessionService))
        return kit::fail(session, "Failed to allocate the service Allow Hotspot Session Mgmt");
    service->property = 2;
    service->idle_timeout = 0;
    service->presence |= SERVICE_LIST_TYPE_SERVICE_HAS_PROPERTY | SERVICE_LIST_TYPE_SERVICE_HAS_SERVICE_ITEM;
    if (hooks::service_add_tcp_port(service.get(), 4106) != 0)
        return kit::fail(session, "Failed to add a port to the service Allow Hotspot Session Mgmt");
    return service_append(session, service, kSessionService);
}

int add_trace_types(int session, conversion_request *request) {
    if (request == nullptr) return -1;
    kit::built_xpath path = kit::xpath(kTraceConf);
    xmlNodePtr node = kit::first_node(path);
    if (node == nullptr) return 0;  // no trace settings: nothing to add to
    kit::record<Trace_Conf_Type> settings(KIT_BINDING(trace_conf), "trace-conf");
    if (!settings.valid() || settings.decode(node, session) != 0)
        return kit::fail(session, "Failed to convert the trace settings to a record");
    node = nullptr;
    for (int type : {35, 36, 37, 38, 39}) {
        if (int status = add_trace_item_if_absent(settings.get(), type); status != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to add the trace type %d", type);
            return status;
        }
    }
    std::optional<std::string> xml = settings.encode();
    if (!xml) return kit::fail(session, "Failed to convert the trace settings to xml");
    return kit::update_convert(session, kTraceConf, *xml);
}

}  // namespace

int convert_step_11_7_2(int session, conversion_request *request, const char * /*source_release*/) {
    if (request == nullptr) return -1;
    if (int result = add_wireless_controller_service(session, request); result != 0) return result;
    return move_guest_hotspot(session, request);
}

int convert_step_11_7_3(int session, conversion_request *request, const char * /*source_release*/) {
    if (request == nullptr) return -1;
    if (int result = add_hotspot_session_service(session, request); result != 0) return result;
    return add_trace_types(session, request);
}

}  // namespace conversion

KIT_REGISTER(step_11_7_2, conversion::register_step("11.7.2", conversion::convert_step_11_7_2));
KIT_REGISTER(step_11_7_3, conversion::register_step("11.7.3", conversion::convert_step_11_7_3));
