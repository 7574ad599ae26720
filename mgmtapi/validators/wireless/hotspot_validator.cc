// Hotspots: the guest portal page of a wireless hotspot, the portal URLs of
// an external-authentication hotspot, and the interfaces a hotspot serves:
// each exists, is enabled where its kind needs it, is internal and, for a
// single hotspot, serves no other enabled hotspot.
#include <cstring>
#include <optional>
#include <string>

#include "mgmtapi/bindings/hotspot_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/text_reads.h"

namespace validators {

namespace {

bool http_scheme(const char *url) {
    return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
}

int hotspot_portal_url_check(int session, const mgmt_text &url) {
    const char *text = kit::text_of(url);
    if (!http_scheme(text)) {
        kit::catalogue(session, 52);
        return -1;
    }
    // The host always fits: the buffer is as long as the URL.
    std::string host(std::strlen(text) + 1, '\0');
    int port = 0;
    if (url_split_host_port(text, host.data(), host.size(), &port) != 0 || port < 1 || port > 65535) {
        kit::catalogue(session, 333);
        return -1;
    }
    return 0;
}

int hotspot_interface_internal_check(int session, const std::string &name) {
    static const char *const zones[] = {
        "/profile/interface-list/interface[name={}]/if-item-list/item/physical-if/if-property/text()",
        "/profile/interface-list/interface[name={}]/if-item-list/item/la-if/if-property/text()",
        "/profile/interface-list/interface[name={}]/if-item-list/item/vlan-if/vif-property/text()",
        "/profile/interface-list/interface[name={}]/if-item-list/item/wireless-if/if-property/text()",
    };
    std::optional<std::string> zone;
    for (const char *pattern : zones) {
        zone = svc::dispatched_text(session, kit::xpath(pattern, name));
        if (zone) break;
    }
    long long value = 0;
    if (zone && !svc::whole_number(*zone, &value)) value = -1;
    if (value == 0 || value == 1 || value == 3 || value == 8) return 0;
    return kit::refuse(session, 364, "Interface '%s' must be internal for hotspot.", {kit::message_text(name)});
}

// The interface's name when the device passes; nullopt when it is refused.
std::optional<std::string> hotspot_interface_check(int session, const char *device) {
    std::optional<std::string> name = interface_name_by_dev(session, device);
    if (!name) {
        kit::error(session, kit::ERR_VALUE, "Get interface name failed with if-dev-name");
        return std::nullopt;
    }
    std::optional<int> type = svc::number_of(svc::dispatched_text(
        session, kit::xpath("/profile/interface-list/interface[name={}]/if-item-list/item[1]/item-type/text()", *name)));
    if (type && (*type == 1 || *type == 7 || *type == 9) &&
        !kit::exists(session, kit::xpath("/profile/interface-list/interface/if-item-list/item/"
                                         "*[if-dev-name={} and (enabled=1 or enable=1)]",
                                         device))) {
        kit::refuse(session, 365, "Interface '%s' is not enabled, please enable it first", {kit::message_text(*name)});
        return std::nullopt;
    }
    if (hotspot_interface_internal_check(session, *name) != 0) return std::nullopt;
    return name;
}

int hotspot_interface_binding_check(int session, const char *hotspot, const char *device,
                                    const std::string &interface) {
    const std::string shown = kit::message_text(interface);
    std::optional<std::string> other = svc::stored_text(
        kit::xpath("(/profile/hotspot-list/hotspot[name!={} and wireless-hotspot[enabled=1 and "
                   "if-name-list/if-dev-name={}]])[1]/name",
                   hotspot, device));
    if (other) {
        const std::string other_shown = kit::message_text(*other);
        kit::catalogue(session, 519, {shown, other_shown});
        kit::error(session, kit::ERR_VALUE, "The interface %s has been bound to hotspot %s.", shown.c_str(),
                   other_shown.c_str());
        return -1;
    }
    if (kit::first_node(kit::xpath("/profile/hotspot-list/hotspot[name!={}]/wireless-external-hotspot[enabled=1 and "
                                   "if-name-list/if-dev-name={}]",
                                   hotspot, device)) != nullptr) {
        kit::catalogue(session, 520, {shown});
        kit::error(session, kit::ERR_VALUE, "The interface %s has been bound to external authentication hotspot.",
                   shown.c_str());
        return -1;
    }
    return 0;
}

int hotspot_interfaces_check(int session, const mgmt_text &hotspot, const If_Name_List_Type &devices, bool whole_list) {
    if (hotspot.text == nullptr) return kit::fail(session, "hotspot_list_validate: the hotspot has no name");
    for (const mgmt_text *device : kit::items<mgmt_text>(devices._elemList)) {
        if (device == nullptr || device->text == nullptr)
            return kit::fail(session, "hotspot_list_validate: an interface of the hotspot has no device name");
        std::optional<std::string> interface = hotspot_interface_check(session, device->text);
        if (!interface) return -1;
        if (!whole_list && hotspot_interface_binding_check(session, hotspot.text, device->text, *interface) != 0)
            return -1;
    }
    return 0;
}

int wireless_hotspot_check(int session, const Hotspot_Type &hotspot, bool whole_list) {
    if (!(hotspot.presence & HOTSPOT_TYPE_HAS_WIRELESS_HOTSPOT)) return 0;
    const Wireless_Hotspot_Type &w = hotspot.wireless_hotspot;
    const bool has_title = (w.presence & WIRELESS_HOTSPOT_TYPE_HAS_WEB_PAGE_TITLE) != 0;
    if (has_title && name_pattern_check(session, "Page Title", w.web_page_title.text) != 0) return -1;
    if (!(w.presence & WIRELESS_HOTSPOT_TYPE_HAS_ENABLED) || w.enabled == 0) return 0;
    if ((w.presence & WIRELESS_HOTSPOT_TYPE_HAS_IF_NAME_LIST) &&
        hotspot_interfaces_check(session, hotspot.name, w.if_name_list, whole_list) != 0)
        return -1;
    if (!has_title || !kit::has_text(w.web_page_title)) return kit::refuse(session, 481, "Please enter the page title");
    if (!(w.presence & WIRELESS_HOTSPOT_TYPE_HAS_WEB_PAGE_EULA) || !kit::has_text(w.web_page_eula))
        return kit::refuse(session, 482, "Please enter the terms and conditions for the Hotspot");
    if ((w.presence & WIRELESS_HOTSPOT_TYPE_HAS_REDIRECT_URL) && kit::has_text(w.redirect_url) &&
        !http_scheme(w.redirect_url.text))
        return kit::refuse(session, 52, "The URL should begin with http:// or https://.");
    return 0;
}

int external_hotspot_check(int session, const Hotspot_Type &hotspot, bool whole_list) {
    if (!(hotspot.presence & HOTSPOT_TYPE_HAS_WIRELESS_EXTERNAL_HOTSPOT)) return 0;
    const Wireless_External_Hotspot_Type &e = hotspot.wireless_external_hotspot;
    if (e.enabled == 0) return 0;
    if (hotspot_portal_url_check(session, e.authentication_url) != 0) return -1;
    if (hotspot_portal_url_check(session, e.failure_url) != 0) return -1;
    if ((e.presence & WIRELESS_EXTERNAL_HOTSPOT_TYPE_HAS_IF_NAME_LIST) &&
        hotspot_interfaces_check(session, hotspot.name, e.if_name_list, whole_list) != 0)
        return -1;
    return 0;
}

int hotspot_check(int session, const Hotspot_Type *hotspot, bool whole_list) {
    if (hotspot == nullptr) return kit::fail(session, "hotspot_list_validate: a hotspot of the list is missing");
    if (wireless_hotspot_check(session, *hotspot, whole_list) != 0) return -1;
    return external_hotspot_check(session, *hotspot, whole_list);
}

// The root element of the fragment, from the request's parse when it is
// the request's own text.
std::string fragment_root(const char *xml) {
    if (xmlNodePtr root = kit::request_fragment(xml); root != nullptr) return reinterpret_cast<const char *>(root->name);
    return kit::root_name(xml);
}

}  // namespace

int hotspot_list_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "hotspot_list_validate: the hotspot is missing");
    if (fragment_root(xml) == "hotspot-list") {
        kit::fragment_record<Hotspot_List_Type> list(KIT_BINDING(hotspot_list), "hotspot-list", xml, session);
        if (list.status() != 0) return list.status();
        for (const Hotspot_Type *hotspot : kit::items<Hotspot_Type>(list->_elemList))
            if (hotspot_check(session, hotspot, true) != 0) return -1;
        return 0;
    }
    kit::fragment_record<Hotspot_Type> hotspot(KIT_BINDING(hotspot), "hotspot", xml, session);
    if (hotspot.status() != 0) return hotspot.status();
    return hotspot_check(session, hotspot.get(), false);
}

}  // namespace validators

KIT_REGISTER(hotspot_list_validator, kit::register_validator("hotspot-list", validators::hotspot_list_validate))
