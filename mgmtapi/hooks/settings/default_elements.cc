// Optional sections created before the first write into them: a
// configuration of an older release, or one a caller trimmed, may lack the
// list or settings element a new object goes into. Each hook adds the empty
// or default element (logged as an add) and lets the write go on; a few pass
// the written fragment through its record on the way.
#include "mgmtapi/hooks/settings/default_elements.h"

#include <cstring>
#include <string>

#include "mgmtapi/bindings/dlp.h"
#include "mgmtapi/bindings/geolocation_blocking.h"
#include "mgmtapi/bindings/network_discovery.h"
#include "mgmtapi/bindings/sitegate_global_setting.h"
#include "mgmtapi/kit/handler_kit.h"

namespace hooks {

namespace {

const char *const kProfile = "/profile";
const char *const kSystem = "/profile/system-parameters";

// An add whose fragment is the section itself creates it: adding a default
// beside it would make the section two.
bool fragment_is_section(char **xml, const char *element) {
    if (xml == nullptr || *xml == nullptr) return false;
    const char *last = std::strrchr(element, '/');
    std::string name = last ? last + 1 : element;
    if (xmlNodePtr root = kit::request_fragment(*xml))
        return root->name != nullptr && name == reinterpret_cast<const char *>(root->name);
    return kit::root_name(*xml) == name;
}

// ---- Sections created with a fixed default, a message when that fails ----------------

struct fixed_section {
    const char *element;
    const char *parent;
    const char *text;  // nullptr: built by the section's own function
    const char *failure;
};

enum fixed_row {
    DLP_CUSTOM_RULE, QUOTA_RULE, QUOTA_ACTION, QUOTA_CONF, DEVICE_GROUP, DEVICE, TLS_PROFILE,
    HTTPS_EXCEPTION_OVERRIDE, SDWAN_ACTION, IP6_PREFIX, GEOLOCATION, CERTIFICATE, AUTH_PORTAL, NETWORK_DISCOVERY,
};

const fixed_section kFixed[] = {
    {"/profile/dlp-custom-rule-list", kProfile, "<dlp-custom-rule-list/>", "Failed to add dlp-custom-rule-list."},
    {"/profile/quota-rule-list", kProfile, "<quota-rule-list/>", "Failed to add quota-rule-list."},
    {"/profile/quota-action-list", kProfile, "<quota-action-list/>", "Failed to add quota-action-list."},
    {"/profile/system-parameters/quota-conf", kSystem, "<quota-conf/>", "Failed to add quota-conf."},
    {"/profile/device-group-list", kProfile, "<device-group-list/>", "Failed to add device-group-list."},
    {"/profile/device-list", kProfile, "<device-list/>", "Failed to add device-list."},
    {"/profile/tls-profile-list", kProfile, "<tls-profile-list/>", "Failed to add tls-profile-list."},
    {"/profile/https-exception-override-list", kProfile, "<https-exception-override-list/>",
     "Failed to add default node"},
    {"/profile/sdwan-action-list", kProfile, "<sdwan-action-list/>", "Failed to add SD-WAN action list."},
    {"/profile/system-parameters/ip6-prefix-list", kSystem, "<ip6-prefix-list/>", "Failed to add ip6-prefix-list."},
    {"/profile/geolocation-blocking", kProfile, "<geolocation-blocking/>", "Failed to add geolocation-blocking."},
    {"/profile/system-parameters/certificate", kSystem,
     "<certificate><ca-auto-update><enabled>0</enabled></ca-auto-update></certificate>",
     "Failed to add default certificate."},
    {"/profile/auth-portal-list", kProfile, "<auth-portal-list/>", "Failed to add default auth-portal-list."},
    {"/profile/system-parameters/network-discovery", kSystem, nullptr, "Failed to add default network-discovery."},
};

// The network discovery section at its initial values.
int network_discovery_default(std::string &text) {
    kit::record<Network_Discovery_Type> section(KIT_BINDING(network_discovery), "network-discovery");
    if (!section.valid()) return -1;
    std::optional<std::string> encoded = section.encode();
    if (!encoded) return -1;
    text = *encoded;
    return 0;
}

int fixed_section_ensure(int session, const fixed_section &row) {
    if (kit::exists(session, row.element)) return 0;
    std::string text;
    if (row.text != nullptr) {
        text = row.text;
    } else {
        int status = network_discovery_default(text);
        if (status != 0) return status;
    }
    if (kit::add_if_absent(session, row.parent, row.element, text) != 0) {
        kit::error(session, kit::ERR_GENERAL, "%s", row.failure);
        return -1;
    }
    return 0;
}

template <int Row>
int fixed_add_cb(int session, char **xml) {
    if (fragment_is_section(xml, kFixed[Row].element)) return 0;
    return fixed_section_ensure(session, kFixed[Row]);
}
template <int Row>
int fixed_update_cb(int session, const char *, char **) {
    return fixed_section_ensure(session, kFixed[Row]);
}

// The portal list is looked for in the stored nodes, and an add needs its
// fragment.
int auth_portal_add_cb(int session, char **xml) {
    if (xml == nullptr || *xml == nullptr) return -1;
    const fixed_section &row = kFixed[AUTH_PORTAL];
    if (fragment_is_section(xml, row.element) || kit::get_direct(session, row.element)) return 0;
    if (kit::add_if_absent(session, row.parent, row.element, row.text) != 0) {
        kit::error(session, kit::ERR_GENERAL, "%s", row.failure);
        return -1;
    }
    return 0;
}

// ---- Security services: the section element itself, without a message --------------
// An update aimed below a missing section creates the section once; a second
// section is never appended beside an existing one.

struct plain_section {
    const char *element;
    const char *text;
};

enum plain_row { ANTIVIRUS, BOTNET_DETECTION, TOR_BLOCKING };

const plain_section kPlain[] = {
    {"/profile/system-parameters/antivirus", "<antivirus/>"},
    {"/profile/system-parameters/botnet-detection", "<botnet-detection/>"},
    {"/profile/system-parameters/tor-blocking", "<tor-blocking/>"},
};

template <int Row>
int plain_update_cb(int session, const char *, char **) {
    const plain_section &row = kPlain[Row];
    if (kit::exists(session, row.element)) return 0;
    return kit::add_if_absent(session, kSystem, row.element, row.text);
}
template <int Row>
int plain_add_cb(int session, char **xml) {
    if (fragment_is_section(xml, kPlain[Row].element)) return 0;
    return plain_update_cb<Row>(session, kPlain[Row].element, xml);
}

// ---- Web-filter global exceptions ---------------------------------------------------------

const char *const kExceptionList = "/profile/sitegate-global-exception-list";
// One exception that lets every host below the maker's own domain through.
const char *const kExceptionDefault =
    "<sitegate-global-exception-list><sitegate-global-exception>"
    "<name>QV-Global-SG-Exceptions</name>"
    "<rule><name>Quorvane</name><regexp>^[0-9a-zA-Z_\\-.]{1,256}\\.quorvane\\.com/</regexp><allow/>"
    "<log>false</log></rule>"
    "</sitegate-global-exception></sitegate-global-exception-list>";

int sitegate_global_exception_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr) return -1;
    if (kit::exists(session, kExceptionList)) return 0;
    return kit::add_if_absent(session, kProfile, kExceptionList, kExceptionDefault);
}
int sitegate_global_exception_add_cb(int session, char **xml) {
    if (fragment_is_section(xml, kExceptionList)) return 0;
    return sitegate_global_exception_update_cb(session, kExceptionList, xml);
}

// ---- Web-filter global settings -----------------------------------------------------------

const char *const kSitegateSetting = "/profile/system-parameters/sitegate-global-setting";

int sitegate_global_setting_write(int session, const char *xpath, char **xml, bool may_create) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return -1;
    if (may_create && !kit::exists(session, kSitegateSetting)) {
        kit::error(session, kit::ERR_GENERAL, "config file can't find the node. will create the new node");
        if (kit::add_if_absent(session, kSystem, kSitegateSetting, "<sitegate-global-setting/>") != 0) return -1;
    }
    kit::record<Sitegate_Global_Setting_Type> setting(KIT_BINDING(sitegate_global_setting),
                                                      "sitegate-global-setting");
    int status = setting.valid() ? setting.decode(*xml) : -1;
    if (status != 0) {
        kit::error(session, kit::ERR_GENERAL, "Convert c structure failed from xml");
        return status;
    }
    std::optional<std::string> text = setting.encode();
    if (!text || !kit::fragment_replace(xml, *text)) return -1;
    return 0;
}
int sitegate_global_setting_update_cb(int session, const char *xpath, char **xml) {
    return sitegate_global_setting_write(session, xpath, xml, true);
}
int sitegate_global_setting_add_cb(int session, char **xml) {
    return sitegate_global_setting_write(session, kSitegateSetting, xml, !fragment_is_section(xml, kSitegateSetting));
}

// ---- DLP global settings ------------------------------------------------------------------

// Text extraction is on exactly when the platform can extract text.
int dlp_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return -1;
    kit::record<DLP_Global_Type> dlp(KIT_BINDING(dlp), "dlp");
    int status = dlp.valid() ? dlp.decode(*xml) : -1;
    if (status != 0) {
        kit::error(session, kit::ERR_GENERAL, "Fail to convert xml string to DLP_Global_Type structure.");
        return status;
    }
    dlp->text_extraction_enabled = kit::platform_query_int(11, nullptr) != 0 ? 1 : 0;
    std::optional<std::string> text = dlp.encode();
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "Fail to DLP_Global_Type structure to xml string.");
        return -1;
    }
    return kit::fragment_replace(xml, *text) ? 0 : -1;
}

// ---- Geolocation actions ------------------------------------------------------------------

int geolocation_blocking_add_cb(int session, char **xml) {
    const fixed_section &row = kFixed[GEOLOCATION];
    if (fragment_is_section(xml, row.element)) return 0;
    if (!kit::exists(session, row.element)) {
        int status = kit::add_if_absent(session, row.parent, row.element, row.text);
        if (status != 0) kit::error(session, kit::ERR_GENERAL, "Failed to update geolocation-blocking.");
        return status;
    }
    if (xml == nullptr || *xml == nullptr) return -1;
    kit::record<Geo_Action_Type> action(KIT_BINDING(geo_action), "geo-action");
    int status = action.valid() ? action.decode(*xml) : -1;
    if (status != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert xml to geo-action type.");
        return status;
    }
    const char *name = kit::text_of(action->name);
    if (kit::object_exists(session,
                           kit::xpath("/profile/geolocation-blocking/geo-action-list/geo-action[name={}]", name))) {
        kit::error(session, kit::ERR_GENERAL, "Action \"%s\" already existed.", kit::message_text(name).c_str());
        return -1;
    }
    return 0;
}

}  // namespace

int tls_profile_add_cb(int session, char **xml) { return fixed_add_cb<TLS_PROFILE>(session, xml); }
int https_exception_override_add_cb(int session, char **xml) {
    return fixed_add_cb<HTTPS_EXCEPTION_OVERRIDE>(session, xml);
}

int sitegate_global_exception_ensure(int session) {
    if (kit::exists(session, kExceptionList)) return 0;
    return kit::add_if_absent(session, kProfile, kExceptionList, kExceptionDefault);
}

}  // namespace hooks

namespace {

using namespace hooks;

template <int Row>
bool fixed_register(bool with_add, bool with_update) {
    return kit::register_hook({kFixed[Row].element, with_add ? fixed_add_cb<Row> : nullptr, nullptr, nullptr,
                               with_update ? fixed_update_cb<Row> : nullptr});
}
template <int Row>
bool plain_register() {
    return kit::register_hook({kPlain[Row].element, plain_add_cb<Row>, nullptr, nullptr, plain_update_cb<Row>});
}

}  // namespace

KIT_REGISTER(dlp_custom_rule_row, fixed_register<DLP_CUSTOM_RULE>(true, true))
KIT_REGISTER(quota_rule_row, fixed_register<QUOTA_RULE>(true, true))
KIT_REGISTER(quota_action_row, fixed_register<QUOTA_ACTION>(true, true))
KIT_REGISTER(quota_conf_row, fixed_register<QUOTA_CONF>(true, true))
KIT_REGISTER(device_group_row, fixed_register<DEVICE_GROUP>(true, true))
KIT_REGISTER(device_row, fixed_register<DEVICE>(true, true))
KIT_REGISTER(tls_profile_row, fixed_register<TLS_PROFILE>(true, true))
KIT_REGISTER(https_exception_override_row, fixed_register<HTTPS_EXCEPTION_OVERRIDE>(true, true))
KIT_REGISTER(sdwan_action_list_row, fixed_register<SDWAN_ACTION>(true, true))
KIT_REGISTER(ip6_prefix_row, fixed_register<IP6_PREFIX>(true, false))
KIT_REGISTER(certificate_row, fixed_register<CERTIFICATE>(false, true))
KIT_REGISTER(network_discovery_row, fixed_register<NETWORK_DISCOVERY>(false, true))
KIT_REGISTER(geolocation_row, kit::register_hook({kFixed[GEOLOCATION].element, geolocation_blocking_add_cb, nullptr,
                                                  nullptr, fixed_update_cb<GEOLOCATION>}))
KIT_REGISTER(auth_portal_row, kit::register_hook({kFixed[AUTH_PORTAL].element, auth_portal_add_cb, nullptr, nullptr,
                                                  nullptr}))
KIT_REGISTER(antivirus_row, plain_register<ANTIVIRUS>())
KIT_REGISTER(botnet_detection_row, plain_register<BOTNET_DETECTION>())
KIT_REGISTER(tor_blocking_row, plain_register<TOR_BLOCKING>())
KIT_REGISTER(sitegate_global_exception_row,
             kit::register_hook({kExceptionList, sitegate_global_exception_add_cb, nullptr, nullptr,
                                 sitegate_global_exception_update_cb}))
KIT_REGISTER(sitegate_global_setting_row,
             kit::register_hook({kSitegateSetting, sitegate_global_setting_add_cb, nullptr, nullptr,
                                 sitegate_global_setting_update_cb}))
KIT_REGISTER(dlp_row, kit::register_hook({"/profile/system-parameters/dlp", nullptr, nullptr, nullptr, dlp_update_cb}))
