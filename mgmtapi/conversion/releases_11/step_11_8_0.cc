// Release steps 11.8.0 and 11.8.3: the default DLP sensors, trace levels
// split into trace and debug levels, DHCP reservation host names without
// "_", and no certificate re-signing in the server-side SMTP and HTTPS
// proxy actions.
#include <strings.h>

#include <cstring>
#include <string>

#include "mgmtapi/bindings/dlp_sensor_list.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/sslfilter.h"
#include "mgmtapi/bindings/trace_conf.h"
#include "mgmtapi/bindings/transparent_mode.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

bool dhcp_host_names_fix(Dhcp_Server_Type *server);
int convert_step_11_8_0(int session, conversion_request *request, const char *source_release);
int convert_step_11_8_3(int session, conversion_request *request, const char *source_release);

namespace {

constexpr int kTraceLevelCeiling = 4;

// ---- default DLP sensors

struct sensor_row {
    const char *name;
    const char *description;
    std::initializer_list<const char *> rules;
};

const sensor_row kDefaultSensors[] = {
    {"HIPAA Audit Sensor",
     "Default HIPAA Audit Sensor; detects and logs attempts to send or receive healthcare-related information",
     {"SocialsecuritynumberswithqualifyingtermsUSA", "CreditordebitcardnumberswithqualifyingtermsGlobal", "NPI",
      "MedicalPatientFormsUSA", "phi", "DEANumber"}},
    {"PCI Audit Sensor",
     "Default Payment Card Industry (PCI) Audit Sensor; detects and logs attempts to send or receive credit card "
     "information",
     {"CreditordebitcardnumbersGlobal", "CCMagStripeTrack1", "CCMagStripeTrack2"}},
};

// "allow" everywhere, logged.
int allow_and_log(DLP_Action_Type &action) {
    if (dlp_smtp_action_from_text("allow", 5, &action.smtp_action) != 0) return -1;
    if (dlp_action_from_text("allow", 5, &action.action) != 0) return -1;
    action.log = 1;
    return 0;
}

// Form 6: any address.
int any_address(DLP_Filter_Type &filter) {
    filter.type = 6;
    filter.address.tag = DLP_ADDRESS_CHOICE_TAG_ANY;
    return 0;
}

DLP_Sensor_Type *default_sensor(const sensor_row &row) {
    auto *sensor = kit::item_new<DLP_Sensor_Type>(DLP_Sensor_Type_init);
    if (sensor == nullptr || !kit::set_copy(sensor->name, row.name) ||
        !kit::set_copy(sensor->description, row.description))
        return nullptr;
    sensor->property = 2;
    sensor->scan_limit = 1048576;
    sensor->presence |= DLP_SENSOR_TYPE_HAS_DESCRIPTION | DLP_SENSOR_TYPE_HAS_PROPERTY |
                        DLP_SENSOR_TYPE_HAS_CONTENT_RULE_LIST | DLP_SENSOR_TYPE_HAS_FILTER_LIST;
    if (allow_and_log(sensor->error_action) != 0 || allow_and_log(sensor->unscannable_action) != 0 ||
        allow_and_log(sensor->too_large_action) != 0)
        return nullptr;
    for (const char *ccl : row.rules) {
        auto *rule = kit::item_new<DLP_Sensor_Type_content_rule_list_content_rule>(dlp_content_rule_init);
        if (rule == nullptr) return nullptr;
        rule->enabled = 1;
        rule->rule.tag = DLP_RULE_CHOICE_TAG_CCL_NAME;
        if (!kit::set_copy(rule->rule.u.ccl_name, ccl) ||
            kit::item_append(dlp_content_rule_list_append, &sensor->content_rule_list, rule) <= 0)
            return nullptr;
    }
    auto *filter = kit::item_new<DLP_Sensor_Type_filter_list_filter>(dlp_filter_init);
    if (filter == nullptr) return nullptr;
    filter->enabled = 1;
    if (any_address(filter->source) != 0 || any_address(filter->destination) != 0 ||
        allow_and_log(filter->dlp_action) != 0 ||
        kit::item_append(dlp_filter_list_append, &sensor->filter_list, filter) <= 0)
        return nullptr;
    return sensor;
}

int add_default_dlp_sensors_11_8_0(int session) {
    if (kit::exists(session, std::string("/profile/dlp-sensor-list"))) return 0;
    kit::record<DLP_Sensor_List_Type> list(KIT_BINDING(dlp_sensor_list), "dlp-sensor-list");
    if (!list.valid()) return -1;
    for (const sensor_row &row : kDefaultSensors) {
        DLP_Sensor_Type *sensor = default_sensor(row);
        if (sensor == nullptr || kit::item_append(dlp_sensor_list_append, list.get(), sensor) <= 0)
            return kit::fail(session, "Failed to build the default DLP sensors");
    }
    const auto xml = list.encode();
    if (!xml) return kit::fail(session, "Failed to encode the default DLP sensors");
    return kit::add(session, kit::write_mode::INTERNAL, std::string("/profile"), *xml);
}

// ---- trace levels

int split_trace_levels_11_8_0(int session) {
    const auto where = kit::xpath("/profile/system-parameters/trace-conf");
    xmlNodePtr node = kit::first_node(where);
    if (node == nullptr) return 0;
    kit::record<Trace_Conf_Type> settings(KIT_BINDING(trace_conf), "trace-conf");
    if (!settings.valid()) return -1;
    const int status = settings.decode(node, session);
    if (status != 0) return status;
    for (Trace_Item_Type *item : kit::items<Trace_Item_Type>(settings->_elemList)) {
        if (item->trace_level <= kTraceLevelCeiling) continue;
        item->debug_level = static_cast<uint8_t>(item->trace_level - kTraceLevelCeiling);
        item->presence |= TRACE_ITEM_TYPE_HAS_DEBUG_LEVEL;
        item->trace_level = kTraceLevelCeiling;
    }
    const auto xml = settings.encode();
    if (!xml) return kit::fail(session, "Failed to encode the trace settings");
    return kit::update(session, kit::write_mode::INTERNAL, where, *xml);
}

// ---- DHCP host names

Dhcp_Server_Type *item_dhcp_server(If_Item_Choice_Type &choice) {
    switch (choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: {
        Physical_If_Type &physical = choice.u.physical_if;
        const bool serves = physical.if_property == 1 || physical.if_property == 3;
        return serves && (physical.presence & PHYSICAL_IF_TYPE_HAS_DHCP_SERVER) ? &physical.dhcp_server : nullptr;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF:
        return choice.u.vlan_if.presence & VLAN_IF_TYPE_HAS_DHCP_SERVER ? &choice.u.vlan_if.dhcp_server : nullptr;
    case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF:
        return choice.u.bridge_if.presence & BRIDGE_IF_TYPE_HAS_DHCP_SERVER ? &choice.u.bridge_if.dhcp_server
                                                                             : nullptr;
    case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF:
        return choice.u.wireless_if.presence & WIRELESS_IF_TYPE_HAS_DHCP_SERVER ? &choice.u.wireless_if.dhcp_server
                                                                                 : nullptr;
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF:
        return choice.u.la_if.presence & LA_IF_TYPE_HAS_DHCP_SERVER ? &choice.u.la_if.dhcp_server : nullptr;
    default:
        return nullptr;
    }
}

int fix_dhcp_host_names_11_8_0(int session) {
    auto interfaces = kit::read_records<Interface_Type>(kit::xpath("/profile/interface-list/interface"),
                                                        KIT_BINDING(interface), "interface", session);
    if (!interfaces) return kit::fail(session, "Failed to read the interface list");
    for (auto &entry : *interfaces) {
        Interface_Type *interface = entry->get();
        if (!(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) continue;
        bool changed = false;
        for (const mgmt_list_node *n = interface->if_item_list._elemList.head; n != nullptr; n = n->next) {
            if (n->data == nullptr) break;
            Dhcp_Server_Type *server = item_dhcp_server(static_cast<If_Item_List_Type_item *>(n->data)->choice);
            if (server != nullptr && dhcp_host_names_fix(server)) changed = true;
        }
        if (!changed) continue;
        const auto xml = entry->encode();
        if (!xml) return kit::fail(session, "Failed to encode an interface");
        const int result = kit::update(session, kit::write_mode::INTERNAL,
                                       kit::xpath("/profile/interface-list/interface[name={}]",
                                                  kit::text_of(interface->name)),
                                       *xml);
        if (result != 0) return result;
    }
    return 0;
}

int fix_transparent_dhcp_host_names_11_8_0(int session) {
    const auto where = kit::xpath("/profile/system-parameters/transparent-mode");
    xmlNodePtr node = kit::first_node(where);
    if (node == nullptr) return 0;
    kit::record<Transparent_Mode_Type> settings(KIT_BINDING(transparent_mode), "transparent-mode");
    if (!settings.valid() || settings.decode(node, session) != 0) return -1;
    if (!(settings->presence & TRANSPARENT_MODE_TYPE_HAS_DHCP_SERVER) || !dhcp_host_names_fix(&settings->dhcp_server))
        return 0;
    const auto xml = settings.encode();
    if (!xml) return kit::fail(session, "Failed to encode the transparent mode settings");
    return kit::update(session, kit::write_mode::INTERNAL, where, *xml);
}

// ---- TLS re-signing

SSLFilter *inspected_filter(proxy_action_config &config, bool &absent) {
    if (config.tag == PROXY_ACTION_CONFIG_TAG_SMTP) {
        absent = !(config.u.smtp.presence & SMTPCONFIGTYPE_HAS_SSLFILTER);
        config.u.smtp.presence |= SMTPCONFIGTYPE_HAS_SSLFILTER;
        return &config.u.smtp.sslfilter;
    }
    if (config.tag == PROXY_ACTION_CONFIG_TAG_HTTPS) {
        absent = !(config.u.https.presence & HTTPSCONFIGTYPE_HAS_SSLFILTER);
        config.u.https.presence |= HTTPSCONFIGTYPE_HAS_SSLFILTER;
        return &config.u.https.sslfilter;
    }
    return nullptr;
}

bool server_side(const proxy_action &action) {
    const char *attr = kit::text_of(action.proxy_type_attr);
    return strcasecmp(attr, "Server") == 0 || strcasecmp(attr, "Incoming") == 0;
}

int disable_ssl_resign_11_8_3(int session) {
    auto actions = kit::read_records<proxy_action>(kit::xpath("/profile/proxy-action-list/proxy-action"),
                                                   KIT_BINDING(proxy_action), "proxy-action", session);
    if (!actions) return kit::fail(session, "Failed to read the proxy actions");
    uint16_t no_resign = 0;
    if (ssl_resign_from_text("SSL_RESIGN_NO", 13, &no_resign) != 0) return -1;
    for (auto &entry : *actions) {
        proxy_action *action = entry->get();
        if (!(action->presence & PROXY_ACTION_HAS_PROXY_TYPE_ATTR) || action->proxy_type_attr.text == nullptr) break;
        if (!server_side(*action)) continue;
        bool absent = false;
        SSLFilter *filter = inspected_filter(action->config, absent);
        if (filter == nullptr) continue;
        if (absent && kit::record_init(filter, SSLFilter_init) != 0) return -1;
        filter->resign = no_resign;
        filter->presence |= SSLFILTER_HAS_RESIGN;
        const auto xml = entry->encode();
        if (!xml) return kit::fail(session, "Failed to encode a proxy action");
        const int result = kit::update(session, kit::write_mode::INTERNAL,
                                       kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]",
                                                  kit::text_of(action->proxy_name)),
                                       *xml);
        if (result != 0) return result;
    }
    return 0;
}

}  // namespace

bool dhcp_host_names_fix(Dhcp_Server_Type *server) {
    if (server == nullptr || !(server->presence & DHCP_SERVER_TYPE_HAS_CHOICE) ||
        server->choice.tag != DHCP_SERVER_TYPE_2_TAG_GROUP_1)
        return false;
    Dhcp_Server_Type_3 &pool = server->choice.u.group_1;
    if (!(pool.presence & DHCP_SERVER_TYPE_3_HAS_RESERVED_ADDRESS_LIST)) return false;
    bool changed = false;
    for (const mgmt_list_node *n = pool.reserved_address_list._elemList.head; n != nullptr; n = n->next) {
        auto *reserved = static_cast<Dhcp_Server_Type_3_reserved_address_list_reserved_address *>(n->data);
        if (reserved == nullptr || reserved->host_name.text == nullptr) break;
        for (char *c = reserved->host_name.text; *c != '\0'; ++c) {
            if (*c != '_') continue;
            *c = '-';
            changed = true;
        }
    }
    return changed;
}

int convert_step_11_8_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    for (int (*worker)(int) : {add_default_dlp_sensors_11_8_0, split_trace_levels_11_8_0, fix_dhcp_host_names_11_8_0,
                               fix_transparent_dhcp_host_names_11_8_0}) {
        const int result = worker(session);
        if (result != 0) return result;
    }
    return 0;
}

int convert_step_11_8_3(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    return disable_ssl_resign_11_8_3(session);
}

}  // namespace conversion

KIT_REGISTER(step_11_8_0, conversion::register_step("11.8.0", conversion::convert_step_11_8_0))
KIT_REGISTER(step_11_8_3, conversion::register_step("11.8.3", conversion::convert_step_11_8_3))
