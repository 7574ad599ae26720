#include "mgmtapi/services/network_queries.h"

#include <climits>
#include <cstring>
#include <vector>

#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/block_ip_exception_list.h"
#include "mgmtapi/bindings/block_ip_list.h"
#include "mgmtapi/bindings/static_bind_ip6_list.h"
#include "mgmtapi/bindings/static_bind_ip_list.h"
#include "mgmtapi/services/text_reads.h"

namespace {

// Catalogue message of both refusals of drop-in and bridge bindings.
const int kDropInRefused = 28;
const char *const kTransparentMode = "/profile/system-parameters/transparent-mode";

const char *const kSecondExternal =
    "/profile/interface-list/interface[if-item-list/item/physical-if/if-property=2 and "
    "if-item-list/item/physical-if/enabled=1][2]";

bool second_external_interface(int session) {
    if (!kit::exists(session, kSecondExternal)) return false;
    kit::error(session, kit::ERR_GENERAL, "In drop-in mode, there can only be one external interface.");
    kit::catalogue(session, kDropInRefused);
    return true;
}

// The stored list, or an empty one when there is none.
std::string stored_list(int session, const char *xpath, const char *empty) {
    std::optional<std::string> text = kit::get_direct(session, xpath);
    return text ? *text : empty;
}

mgmt_text heap_text(const char *text) { return mgmt_text{0, kit::heap_strdup(text)}; }

// The interface number a binding may carry: not negative, and one the
// record holds without cutting it.
bool bindable_number(int number) { return number >= 0 && number <= UINT16_MAX; }

}  // namespace

// ---- Network mode ------------------------------------------------------------------

int drop_in_mode_enabled(int session) {
    std::optional<std::string> mode =
        svc::dispatched_text(session, kit::xpath("/profile/system-parameters/transparent-mode/drop-in-mode/text()"));
    if (!mode) return 0;
    return *mode == "1" ? 1 : 2;
}

int bridge_mode_enabled(int session) { return drop_in_mode_enabled(session) == 2 ? 1 : 0; }

int drop_in_wireless_check(int session, const char *interface_name) {
    if (interface_name == nullptr) return -1;
    // A walk of the stored settings: asked once per member of an alias or rule.
    if (!svc::stored_switch_on("system-parameters", "transparent-mode", "drop-in-mode")) return 0;
    if (!kit::exists(session, kit::xpath("/profile/interface-list/interface[name={}]/if-item-list/item/"
                                         "wireless-if[enable=1]",
                                         interface_name)))
        return 0;
    kit::error(session, kit::ERR_VALUE,
               "Wireless is not supported in Drop-In mode. You cannot use a wireless interface in this "
               "configuration.");
    kit::catalogue(session, 453);
    return -1;
}

int bridge_external_type_test(const Transparent_Mode_Type &mode) {
    bool bridge = (mode.presence & TRANSPARENT_MODE_TYPE_HAS_DROP_IN_MODE) != 0 && mode.drop_in_mode == 0;
    bool type_2 = (mode.presence & TRANSPARENT_MODE_TYPE_HAS_EXTERNAL_TYPE) != 0 && mode.external_type == 2;
    return bridge && type_2 ? 1 : 0;
}

int bridge_ipv6_enabled(const Transparent_Mode_Type &mode) {
    bool settings = (mode.presence & TRANSPARENT_MODE_TYPE_HAS_IP_NODE_TYPE) != 0 &&
                    (mode.presence & TRANSPARENT_MODE_TYPE_HAS_SYSTEM_IP6) != 0 && mode.ip_node_type != 0;
    bool bridge = (mode.presence & TRANSPARENT_MODE_TYPE_HAS_DROP_IN_MODE) == 0 || mode.drop_in_mode == 0;
    return settings && bridge ? 1 : 0;
}

int bridge_ipv6_hosts_check(int session, const Transparent_Mode_Type &mode) {
    if (bridge_ipv6_enabled(mode) != 0) return 0;
    return kit::refuse(session, 224,
                       "The Bridge Mode configuration includes IPv6 Related Hosts, but IPv6 is not enabled for Bridge "
                       "Mode.");
}

// ---- Static bindings ---------------------------------------------------------------

int static_bind_ip_add(int session, const char *address, int interface_number, const char *device_name) {
    if (device_name == nullptr || address == nullptr) return -1;
    if (second_external_interface(session)) return -1;
    if (!bindable_number(interface_number)) return -1;
    if (kit::exists(session, kit::xpath("/profile/system-parameters/static-bind-ip-list/static-bind-ip[ip={}]",
                                        address)))
        return 0;
    const char *list_xpath = "/profile/system-parameters/static-bind-ip-list";
    kit::record<Static_Bind_Ip_List_Type> list(KIT_BINDING(static_bind_ip_list), "static-bind-ip-list");
    int status = list.decode(stored_list(session, list_xpath, "<static-bind-ip-list/>"), session);
    if (status != 0) return status;
    auto *entry = kit::item_new<Static_Bind_Ip_Type>(static_bind_ip_init);
    if (entry == nullptr) return MGMT_BIND_NO_MEMORY;
    entry->ip = heap_text(address);
    entry->if_num = static_cast<uint16_t>(interface_number);
    entry->if_dev_name = heap_text(device_name);
    entry->presence |= STATIC_BIND_IP_TYPE_HAS_IF_NUM | STATIC_BIND_IP_TYPE_HAS_IF_DEV_NAME;
    status = kit::item_append(static_bind_ip_list_append, list.get(), entry);
    if (status < 0) return status;
    std::optional<std::string> xml = list.encode();
    if (!xml) return -1;
    return kit::update_direct(session, list_xpath, *xml);
}

int static_bind_ip6_add(int session, const char *address, int interface_number, const char *device_name) {
    if (device_name == nullptr || address == nullptr) return -1;
    if (second_external_interface(session)) return -1;
    if (!bindable_number(interface_number)) return -1;
    if (kit::exists(session, kit::xpath("/profile/system-parameters/static-bind-ip6-list/static-bind-ip6[ip6={}]",
                                        address)))
        return 0;
    // The list's own rule on IPv6 hosts, which a list added where none is
    // stored does not reach. The transparent-mode hooks bind the gateway of
    // the settings they write, which that rule leaves to them.
    if (!kit::in_row(kTransparentMode)) {
        if (xmlNodePtr stored = kit::first_node(kit::xpath(kTransparentMode))) {
            kit::record<Transparent_Mode_Type> mode(KIT_BINDING(transparent_mode), "transparent-mode");
            if (mode.valid() && mode.decode(stored) == 0 && bridge_ipv6_hosts_check(session, *mode.get()) != 0)
                return -1;
        }
    }
    const char *list_xpath = "/profile/system-parameters/static-bind-ip6-list";
    kit::record<Static_Bind_Ip6_List_Type> list(KIT_BINDING(static_bind_ip6_list), "static-bind-ip6-list");
    int status = list.decode(stored_list(session, list_xpath, "<static-bind-ip6-list/>"), session);
    if (status != 0) return status;
    auto *entry = kit::item_new<Static_Bind_Ip6_Type>(static_bind_ip6_init);
    if (entry == nullptr) return MGMT_BIND_NO_MEMORY;
    entry->ip6 = heap_text(address);
    entry->if_num = static_cast<uint16_t>(interface_number);
    entry->if_dev_name = heap_text(device_name);
    status = kit::item_append(static_bind_ip6_list_append, list.get(), entry);
    if (status < 0) return status;
    std::optional<std::string> xml = list.encode();
    if (!xml) return -1;
    return kit::update_or_add(session, list_xpath, *xml);
}

int bridge_gateway_ip6_bind(int session, const char *address) {
    int result = -1;
    if (address != nullptr) {
        static const char *const interfaces[] = {
            "/profile/interface-list/interface[if-item-list/item/physical-if/if-property=2 and "
            "if-item-list/item/physical-if/enabled=1][1]/if-item-list/item/physical-if/if-num",
            "/profile/interface-list/interface[if-item-list/item/physical-if/if-property<4 and "
            "if-item-list/item/physical-if/enabled=1][1]/if-item-list/item/physical-if/if-num",
        };
        long long number = -1;
        for (const char *xpath : interfaces) {
            kit::selection found(kit::document(), xpath);
            if (!found.empty() && svc::whole_number(svc::node_text(found[0]), &number)) break;
            number = -1;
        }
        if (number < 0 || number > INT_MAX) {
            kit::error(session, kit::ERR_GENERAL, "Drop-in/bride mode is not allowed when all interfaces are disabled.");
            kit::catalogue(session, kDropInRefused);
        } else {
            std::string device = "eth" + std::to_string(number);
            result = static_bind_ip6_add(session, address, static_cast<int>(number), device.c_str());
        }
    }
    if (result != 0)
        kit::error(session, kit::ERR_GENERAL, "failed to add static-bind-ip6-list entry for bridge default gateway.");
    return result;
}

int static_bind_ip6_delete(int session, const char *address) {
    return kit::remove_direct(
        session, kit::xpath("/profile/system-parameters/static-bind-ip6-list/static-bind-ip6[ip6={}]", address));
}

// ---- External interfaces and DNS --------------------------------------------------

int dynamic_external_interface_check(int session) {
    static const char *const dynamic[] = {
        "/profile/interface-list/interface/if-item-list/item[item-type=1]/physical-if[if-property=2  and "
        "enabled=1]/external-if[external-type=2 or external-type=3 or external-type=4]",
        "/profile/interface-list/interface/if-item-list/item[item-type=2]/vlan-if[vif-property=2]/"
        "external-if[external-type=2 or external-type=3 or external-type=4]",
        "/profile/interface-list/interface/if-item-list/item[item-type=8]",
    };
    for (const char *xpath : dynamic)
        if (kit::exists(session, xpath)) return 0;
    kit::error(session, kit::ERR_VALUE, "There is no dynamic external interface.");
    return -1;
}

int dns_server_configured(int session) {
    return kit::exists(session, "/profile/system-parameters/dns-server-list/dns-entry[1]") ? 1 : 0;
}

int dns_server_or_dynamic_external(int session) {
    if (dns_server_configured(session) == 1) return 1;
    return dynamic_external_interface_check(session) == 0 ? 1 : 0;
}

// ---- Interface names and numbers -----------------------------------------------

std::optional<std::string> physical_interface_name(int session, int interface_number) {
    (void)session;
    return svc::stored_text(kit::xpath(
        "/profile/interface-list/interface/if-item-list/item[item-type=1]/physical-if[if-num={}]/../../../name/text()",
        interface_number));
}

std::optional<std::string> interface_name_by_dev(int session, const char *device_name) {
    if (device_name == nullptr) return std::nullopt;
    return svc::dispatched_text(
        session,
        kit::xpath("/profile/interface-list/interface/if-item-list/item/*[if-dev-name={}]/../../../name/text()",
                   device_name));
}

int interface_is_ike_policy_group(int session, const char *interface_name) {
    if (interface_name == nullptr) return 0;
    return kit::exists(session, kit::xpath("/profile/interface-list/interface[name={} and "
                                           "if-item-list/item/item-type=11]",
                                           interface_name))
               ? 1
               : 0;
}

int ike_policy_virtual_if_ip(int session, const char *ike_policy_name) {
    if (ike_policy_name == nullptr) return 0;
    return kit::exists(session,
                       kit::xpath("/profile/ike-policy-list/ike-policy[name={}]/virtual-if/local-ip/text()",
                                  ike_policy_name))
               ? 1
               : 0;
}

int interface_first_free_number(int session, int item_type) {
    (void)session;
    const char *numbers = nullptr;
    if (item_type == 9)
        numbers = "/profile/interface-list/interface/if-item-list/item/la-if/if-num";
    else if (item_type == 6)
        numbers = "/profile/interface-list/interface/if-item-list/item/bridge-if/if-num";
    else
        return -1;
    // Among n numbers in use the smallest free one is at most n.
    kit::selection used(kit::document(), numbers);
    std::vector<bool> taken(static_cast<size_t>(used.size()) + 1, false);
    for (int i = 0; i < used.size(); ++i) {
        long long n = 0;
        if (svc::whole_number(svc::node_text(used[i]), &n) && n >= 0 && n < static_cast<long long>(taken.size()))
            taken[static_cast<size_t>(n)] = true;
    }
    size_t free_number = 0;
    while (taken[free_number]) ++free_number;
    return static_cast<int>(free_number);
}

int address_is_set(const char *address, int kind) {
    if (address == nullptr || kind < 0) return 1;
    if (kind == 0 || kind == 1) return std::strncmp(address, "0.0.0.0", 7) == 0 ? 0 : 1;
    if (kind == 3) return std::strcmp(address, "Any") == 0 ? 0 : 1;
    return 1;
}

int cluster_enabled(int session) {
    return kit::get(session, "/profile/system-parameters/cluster[enabled=1]") ? -1 : 0;
}

// ---- Interface modules ------------------------------------------------------------

namespace {

bool configured_module_port(const kit::interface_port &port) { return port.kind == 2 && port.configured != 0; }

}  // namespace

int interface_number_present(int session, int interface_number) {
    std::optional<kit::interface_port> port = kit::interface_port_find(session, interface_number);
    if (!port) return -1;
    return port->kind == 1 || configured_module_port(*port) ? 0 : -1;
}

int interface_module_type(int session, int interface_number) {
    std::optional<kit::interface_port> port = kit::interface_port_find(session, interface_number);
    return port && configured_module_port(*port) ? port->module_type : -1;
}

int interface_platform_query(int session, int interface_number) {
    std::optional<kit::interface_port> port = kit::interface_port_find(session, interface_number);
    if (!port) return 0;
    if (port->kind == 1) return kit::platform_is_10g(interface_number);
    if (!configured_module_port(*port)) return 0;
    std::optional<std::string> name = module_type_name(port->module_type);
    return name ? kit::platform_media_speed(name->c_str()) : 0;
}

std::optional<std::string> module_type_name(int module_type) {
    static const char *const names[] = {"8x1G copper", "8x1G SFP", "4x10G SFP+", "8x10G SFP+"};
    if (module_type < 0 || module_type > 3) return std::nullopt;
    return std::string(names[module_type]);
}

const char *session_platform_text(int session, int index) { return kit::platform_list_text(session, index); }

// ---- FQDN counts ----------------------------------------------------------------------

namespace {

template <typename List>
int decoded_count(int session, const char *xpath, const char *root, const kit::binding_ops &ops, int *count) {
    *count = 0;
    std::optional<std::string> entries = kit::get_direct(session, xpath);
    if (!entries) return 0;
    std::string wrapped = std::string("<") + root + ">\n " + *entries + " </" + root + ">\n";
    kit::record<List> list(ops, root);
    int status = list.decode(wrapped, session);
    if (status != 0) return status;
    *count = static_cast<int>(list->_elemList.count);
    return 0;
}

}  // namespace

int fqdn_entry_count_one(int session, int *count, int which) {
    if (count == nullptr) return -1;
    switch (which) {
    case FQDN_ADDRESS_GROUPS:
        return decoded_count<Address_Group_List_Type>(
            session, "/profile/address-group-list/address-group[addr-group-member/member/type=8]",
            "address-group-list", KIT_BINDING(address_group_list), count);
    case FQDN_BLOCKED_SITES:
        return decoded_count<blocked_ip_list>(session,
                                              "/profile/system-parameters/blocked-ip-list/blocked-ip[ip-type=7]",
                                              "blocked-ip-list", KIT_BINDING(blocked_ip_list), count);
    case FQDN_EXCEPTIONS:
        return decoded_count<blocked_ip_exception_list>(
            session, "/profile/system-parameters/blocked-ip-exception-list/exception-ip[ip-type=7]",
            "blocked-ip-exception-list", KIT_BINDING(blocked_ip_exception_list), count);
    default:
        *count = 0;
        return -1;
    }
}

int fqdn_entry_count(int session, int *count, int flags) {
    if (count == nullptr) return -1;
    *count = 0;
    static const struct {
        int flag;
        int which;
    } sources[] = {{FQDN_FLAG_EXCEPTIONS, FQDN_EXCEPTIONS},
                   {FQDN_FLAG_BLOCKED_SITES, FQDN_BLOCKED_SITES},
                   {FQDN_FLAG_ADDRESS_GROUPS, FQDN_ADDRESS_GROUPS}};
    if ((flags & (FQDN_FLAG_ADDRESS_GROUPS | FQDN_FLAG_BLOCKED_SITES | FQDN_FLAG_EXCEPTIONS)) == 0) return -1;
    int sum = 0;
    for (const auto &source : sources) {
        if ((flags & source.flag) == 0) continue;
        int one = 0;
        int status = fqdn_entry_count_one(session, &one, source.which);
        if (status != 0) return status;
        sum += one;
    }
    *count = sum;
    return 0;
}

int fqdn_limit_query() { return kit::platform_query_int_kept(29); }

void fqdn_limit_note(int session, int count) {
    const int limit = fqdn_limit_query();
    if (limit > 0 && count > limit)
        kit::error(session, kit::ERR_INFO, "The number of FQDNs exceeds the recommended maximum of %d", limit);
}

void fqdn_limit_stand_in(int limit) { kit::platform_query_int_stand_in(29, limit); }
