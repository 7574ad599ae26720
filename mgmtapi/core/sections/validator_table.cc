#include "mgmtapi/core/sections/validator_table.h"

#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "mgmtapi/core/sections/dispatch_tables.h"
#include "mgmtapi/core/state/library.h"

namespace {

constexpr size_t kValidatorMemoLimit = 4096;

// Validators register against their row's element; a row without one still
// decides where the walk stops.
const feature_validator builtin_validators[] = {
    /*  0 */ {"-list", 0, nullptr},  // generic_list_validate
    /*  1 */ {"abs-alias-list", 1, nullptr},  // abs_alias_list_validate
    /*  2 */ {"alias-list", 1, nullptr},  // alias_list_validate
    /*  3 */ {"alias-member-list", 1, nullptr},  // alias_member_list_validate
    /*  4 */ {"address-group-list", 1, nullptr},  // address_group_list_validate
    /*  5 */ {"abs-policy-list", 1, nullptr},  // abs_policy_list_validate
    /*  6 */ {"ike-action-list", 1, nullptr},  // ike_action_list_validate
    /*  7 */ {"ike-policy-list", 1, nullptr},  // ike_policy_list_validate
    /*  8 */ {"ike-policy-group-list", 1, nullptr},  // ike_policy_group_list_validate
    /*  9 */ {"abs-ike-policy-group-list", 1, nullptr},  // abs_ike_policy_group_list_validate
    /* 10 */ {"ipsec-action-list", 1, nullptr},  // ipsec_action_list_validate
    /* 11 */ {"abs-ipsec-action-list", 1, nullptr},  // abs_ipsec_action_list_validate
    /* 12 */ {"abs-muvpn-list", 1, nullptr},  // abs_muvpn_list_validate
    /* 13 */ {"interface-list", 1, nullptr},  // interface_list_validate
    /* 14 */ {"service-list", 1, nullptr},  // service_list_validate
    /* 15 */ {"account-list", 1, nullptr},  // account_list_validate
    /* 16 */ {"static-bind-ip-list", 1, nullptr},  // static_bind_ip_list_validate
    /* 17 */ {"static-bind-ip6-list", 1, nullptr},  // static_bind_ip6_list_validate
    /* 18 */ {"route", 1, nullptr},  // route_validate
    /* 19 */ {"vpn-route", 1, nullptr},  // vpn_route_validate
    /* 20 */ {"cluster", 1, nullptr},  // cluster_validate
    /* 21 */ {"auth-group-list", 1, nullptr},  // auth_group_list_validate
    /* 22 */ {"sslvpn-list", 1, nullptr},  // sslvpn_list_validate
    /* 23 */ {"transparent-mode", 1, nullptr},  // transparent_mode_validate
    /* 24 */ {"ipsec-proposal-list", 1, nullptr},  // ipsec_proposal_list_validate
    /* 25 */ {"schedule-list", 1, nullptr},  // schedule_list_validate
    /* 26 */ {"traffic-mgmt-list", 1, nullptr},  // traffic_mgmt_list_validate
    /* 27 */ {"proxy-action-list", 1, nullptr},  // proxy_action_list_validate
    /* 28 */ {"proxy-helper-list", 1, nullptr},  // proxy_helper_list_validate
    /* 29 */ {"abs-dnat-list", 1, nullptr},  // abs_dnat_list_validate
    /* 30 */ {"nat-list", 1, nullptr},  // nat_list_validate
    /* 31 */ {"monitord", 1, nullptr},  // monitord_validate
    /* 32 */ {"ntp-conf", 1, nullptr},  // ntp_conf_validate
    /* 33 */ {"dns-server-list", 1, nullptr},  // dns_server_list_validate
    /* 34 */ {"abs-blocked-ip-list", 1, nullptr},  // abs_blocked_ip_list_validate
    /* 35 */ {"blocked-ip-list", 1, nullptr},  // blocked_ip_list_validate
    /* 36 */ {"dynamic-routing", 1, nullptr},  // dynamic_routing_validate
    /* 37 */ {"common-logging", 1, nullptr},  // common_logging_validate
    /* 38 */ {"log-conf", 1, nullptr},  // log_conf_validate
    /* 39 */ {"auth-domain-list", 1, nullptr},  // auth_domain_list_validate
    /* 40 */ {"abs-one-to-one-nat-list", 1, nullptr},  // abs_one_to_one_nat_list_validate
    /* 41 */ {"wireless-radio", 1, nullptr},  // wireless_radio_validate
    /* 42 */ {"snmp-conf", 1, nullptr},  // snmp_conf_validate
    /* 43 */ {"single-sign-on", 1, nullptr},  // single_sign_on_validate
    /* 44 */ {"device-conf", 1, nullptr},  // device_conf_validate
    /* 45 */ {"auth-global-setting", 1, nullptr},  // auth_global_setting_validate
    /* 46 */ {"static-arp-list", 1, nullptr},  // static_arp_list_validate
    /* 47 */ {"ips", 1, nullptr},  // ips_validate
    /* 48 */ {"signature-update", 1, nullptr},  // signature_update_validate
    /* 49 */ {"app-action-list", 1, nullptr},  // app_action_list_validate
    /* 50 */ {"web-certificate", 1, nullptr},  // web_certificate_validate
    /* 51 */ {"profile", 1, nullptr},  // profile_validate
    /* 52 */ {"terminal-service", 1, nullptr},  // terminal_service_validate
    /* 53 */ {"widsd", 1, nullptr},  // widsd_validate
    /* 54 */ {"abs-snat-list", 1, nullptr},  // abs_snat_list_validate
    /* 55 */ {"abs-l2tp-list", 1, nullptr},  // abs_l2tp_list_validate
    /* 56 */ {"ap-list", 1, nullptr},  // ap_list_validate
    /* 57 */ {"policy-domain-list", 1, nullptr},  // policy_domain_list_validate
    /* 58 */ {"global-settings", 1, nullptr},  // global_settings_validate
    /* 59 */ {"hotspot-list", 1, nullptr},  // hotspot_list_validate
    /* 60 */ {"for-version", 1, nullptr},  // for_version_validate
    /* 61 */ {"modem", 1, nullptr},  // modem_validate
    /* 62 */ {"ssl-client-list", 1, nullptr},  // ssl_client_list_validate
    /* 63 */ {"abs-user-group-list", 1, nullptr},  // abs_user_group_list_validate
    /* 64 */ {"blocked-ip-exception-list", 1, nullptr},  // blocked_ip_exception_list_validate
    /* 65 */ {"logon-banner", 1, nullptr},  // logon_banner_validate
    /* 66 */ {"quota-rule-list", 1, nullptr},  // quota_rule_list_validate
    /* 67 */ {"quota-action-list", 1, nullptr},  // quota_action_list_validate
    /* 68 */ {"quota-conf", 1, nullptr},  // quota_conf_validate
    /* 69 */ {"tls-profile-list", 1, nullptr},  // tls_profile_list_validate
    /* 70 */ {"radius-sso", 1, nullptr},  // radius_sso_validate
    /* 71 */ {"dvcp-client", 1, nullptr},  // dvcp_client_validate
    /* 72 */ {"dxcp-client", 1, nullptr},  // dxcp_client_validate
    /* 73 */ {"daas-client", 1, nullptr},  // daas_client_validate
    /* 74 */ {"endpoint-security", 1, nullptr},  // endpoint_security_validate
    /* 75 */ {"network-discovery", 1, nullptr},  // network_discovery_validate
    /* 76 */ {"https-exception-override-list", 1, nullptr},  // https_exception_override_list_validate
    /* 77 */ {"user-access-list", 1, nullptr},  // user_access_list_validate
    /* 78 */ {"app-group-list", 1, nullptr},  // app_group_list_validate
    /* 79 */ {"url-mappings", 1, nullptr},  // url_mappings_validate
    /* 80 */ {"vpn-portal", 1, nullptr},  // vpn_portal_validate
    /* 81 */ {"sdwan-action-list", 1, nullptr},  // sdwan_action_list_validate
    /* 82 */ {"geo-action-list", 1, nullptr},  // geo_action_list_validate
    /* 83 */ {"auth-portal-list", 1, nullptr},  // auth_portal_list_validate
    /* 84 */ {"wireguard-interface-list", 1, nullptr},  // wireguard_interface_list_validate
    /* 85 */ {"wireguard-peer-list", 1, nullptr},  // wireguard_peer_list_validate
    {nullptr, 0, nullptr},
};

// The rows with what has registered, built on first use (validators may
// register from static initialisers of any file): a process-wide registry.
std::vector<feature_validator> &registered() {
    static std::vector<feature_validator> table(std::begin(builtin_validators), std::end(builtin_validators));
    return table;
}

// The guard of configurations reserved for the desktop policy editor fills
// its row from its own file.
whole_configuration_check *whole_configuration_rows() {
    static whole_configuration_check rows[] = {
        {"policy-manager-only", nullptr},
        {nullptr, nullptr},
    };
    return rows;
}

}  // namespace

const feature_validator *validator_table() {
    const feature_validator *given = library().validator_rows;
    return given ? given : registered().data();
}

std::vector<uint16_t> validator_rows_for(std::string_view step) {
    std::vector<uint16_t> scratch;
    return validator_rows_of(step, scratch);
}

const std::vector<uint16_t> &validator_rows_of(std::string_view step, std::vector<uint16_t> &scratch) {
    const feature_validator *table = validator_table();
    library_state::validator_memo &memo = library().validator_step_memo;
    if (memo.table != table) {
        memo.rows.clear();
        for (auto &recent : memo.recent) recent.rows = nullptr;
        memo.table = table;
    }
    // The element name decides, never a value inside a predicate; a step
    // with one is an item, which no exact row names. The memo keys by name
    // (with "[" for an item), so it holds as many entries as element names.
    const size_t predicate = step.find('[');
    const bool item = predicate != std::string_view::npos;
    const std::string_view asked = item ? step.substr(0, predicate + 1) : step;
    for (const auto &recent : memo.recent)
        if (recent.rows != nullptr && recent.key == asked) return *recent.rows;
    // The rows a key names stay where the memo holds them (its nodes never move).
    auto keep = [&](const std::vector<uint16_t> &rows) -> const std::vector<uint16_t> & {
        memo.recent[1] = std::move(memo.recent[0]);
        memo.recent[0].key.assign(asked);
        memo.recent[0].rows = &rows;
        return rows;
    };
    std::string &key = memo.key;
    key.assign(asked);
    auto found = memo.rows.find(key);
    if (found != memo.rows.end()) return keep(found->second);
    const std::string_view element(key.data(), item ? predicate : key.size());
    scratch.clear();
    for (const feature_validator *row = table; row->element != nullptr; ++row) {
        const bool hit = row->exact ? !item && element == row->element
                                    : element.find(row->element) != std::string_view::npos;
        if (hit) scratch.push_back(static_cast<uint16_t>(row - table));
    }
    // Names come from the schemas, but a caller may write any: the memo
    // stops growing well beyond what the schemas name.
    if (memo.rows.size() < kValidatorMemoLimit) return keep(memo.rows.emplace(key, scratch).first->second);
    return scratch;
}

bool validator_table_register(const char *element,
                              int (*validate)(int, const char *, const char *, char *, const char *)) {
    if (element == nullptr || validate == nullptr) {
        registration_failure_record(element, "validator row without element or validator");
        return false;
    }
    for (feature_validator &row : registered())
        if (row.element != nullptr && std::strcmp(row.element, element) == 0) {
            if (row.validate != nullptr) {
                registration_failure_record(element, "validator row has a validator already");
                return false;
            }
            row.validate = validate;
            return true;
        }
    registration_failure_record(element, "no validator row has this element");
    return false;
}

const whole_configuration_check *whole_configuration_checks() { return whole_configuration_rows(); }

bool whole_configuration_check_register(const char *name, int (*check)(int, xmlDocPtr)) {
    for (whole_configuration_check *row = whole_configuration_rows(); name != nullptr && row->name != nullptr; ++row)
        if (std::strcmp(row->name, name) == 0) {
            if (check == nullptr || row->check != nullptr) break;
            row->check = check;
            return true;
        }
    registration_failure_record(name, "no free whole-configuration check row of this name");
    return false;
}

int whole_configuration_checks_run(int session_id, xmlDocPtr candidate) {
    for (const whole_configuration_check *row = whole_configuration_rows(); row->name != nullptr; ++row)
        if (row->check != nullptr)
            if (int refused = row->check(session_id, candidate); refused != 0) return refused;
    return 0;
}

// The memo goes with the table it was made for, even when the new rows sit
// at the old address (a test refilling its one array).
void validator_table_override(const feature_validator *rows) {
    library().validator_rows = rows;
    library().validator_step_memo.rows.clear();
    library().validator_step_memo.table = nullptr;
}
