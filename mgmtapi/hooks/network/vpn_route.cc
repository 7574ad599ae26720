// VPN routes: one settings element holding the IPv4 and IPv6 route lists.
// A new route is named by the system ("vpn-route.N", "vpn-route6.N", the
// smallest free N of its own list) and appended at the end of its list; the
// element is created first when the configuration has none.
#include <cstring>
#include <string>

#include "mgmtapi/bindings/vpn_route.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/policy_queries.h"

namespace hooks {

namespace {

const char *const kRouteXpath = "/profile/vpn-route";

// VPN_Route_Type holds two lists, so it has no generated appender of its own.
bool list_push(mgmt_list &list, void *item) {
    auto *node = static_cast<mgmt_list_node *>(kit::heap_alloc(sizeof(mgmt_list_node)));
    if (node == nullptr) return false;
    node->data = item;
    node->next = nullptr;
    node->prev = list.tail;
    if (list.tail != nullptr) list.tail->next = node;
    else list.head = node;
    list.tail = node;
    ++list.count;
    return true;
}

struct entry_kind {
    const char *tag;
    const char *marker;
    const char *names_xpath;
    const char *prefix;  // the name is the prefix, a dot and the number
    const char *decode_failure;
};

const entry_kind kIpv4 = {"vpn-route-entry", "<vpn-route-entry>", "/profile/vpn-route/vpn-route-entry/.//name",
                          "vpn-route", "Fail to convert xml to vpn-route type."};
const entry_kind kIpv6 = {"vpn-route6-entry", "<vpn-route6-entry>", "/profile/vpn-route/vpn-route6-entry/.//name",
                          "vpn-route6", "Fail to convert xml to vpn-route6 type."};

// Decodes the fragment as one entry of the kind, names it and appends it.
template <typename Entry>
int entry_append(int session, const entry_kind &kind, const kit::binding_ops &ops, const char *xml,
                 mgmt_list &list) {
    auto *entry = kit::item_new<Entry>(ops.init);
    if (entry == nullptr) {
        kit::error(session, kit::ERR_NOMEM, "%s", kind.decode_failure);
        return -1;
    }
    int status = kit::record_decode_into(entry, ops, kind.tag, xml);
    if (status != 0) {
        kit::error(session, kit::ERR_GENERAL, "%s", kind.decode_failure);
        return status;
    }
    std::string prefix = std::string(kind.prefix) + ".";
    int number = list_first_free_number(session, kind.names_xpath, "name", prefix.c_str());
    if (number < 0) {
        // Every number is taken: the route cannot be named, so it is refused.
        kit::error(session, kit::ERR_GENERAL, "No free name is left for a new %s.", kind.tag);
        return -1;
    }
    if (!kit::set_copy(entry->name, prefix + std::to_string(number)) || !list_push(list, entry)) {
        kit::error(session, kit::ERR_NOMEM, "%s", kind.decode_failure);
        return -1;
    }
    return 0;
}

int vpn_route_add_cb(int session, const char *xml) {
    if (xml == nullptr) return -1;
    kit::record<VPN_Route_Type> route(KIT_BINDING(vpn_route), "vpn-route");
    if (!route.valid()) {
        kit::error(session, kit::ERR_GENERAL, "Fail to convert xml to vpn-route type.");
        return -1;
    }
    if (xmlNodePtr stored = kit::first_node(kit::built_xpath(kRouteXpath))) {
        int status = route.decode(stored);
        if (status != 0) {
            kit::error(session, kit::ERR_GENERAL, "Fail to convert xml to vpn-route type.");
            return status;
        }
    } else {
        int status = kit::add_if_absent(session, "/profile", kRouteXpath, "<vpn-route/>");
        if (status != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to add default vpn route.");
            return status;
        }
    }
    int status = 0;
    if (std::strstr(xml, kIpv4.marker) != nullptr)
        status = entry_append<VPN_Route_Entry_Type>(session, kIpv4, KIT_BINDING(vpn_route_entry), xml,
                                                   route->vpn_route_entry);
    else if (std::strstr(xml, kIpv6.marker) != nullptr)
        status = entry_append<VPN_Route6_Entry_Type>(session, kIpv6, KIT_BINDING(vpn_route6_entry), xml,
                                                    route->vpn_route6_entry);
    if (status != 0) return status;
    std::optional<std::string> text = route.encode();
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "Fail to convert vpn-route type to xml string.");
        return -1;
    }
    return kit::update_direct(session, kRouteXpath, *text);
}

}  // namespace

}  // namespace hooks

KIT_REGISTER(vpn_route_row, kit::register_object({"/profile/vpn-route", hooks::vpn_route_add_cb, nullptr, nullptr,
                                                  nullptr, nullptr}))
