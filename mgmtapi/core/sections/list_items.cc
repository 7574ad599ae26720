#include "mgmtapi/core/sections/list_items.h"

#include <cstring>

namespace {

struct list_item_row {
    const char *list;
    const char *item;
};

// Tried in order, first match wins: a list name that contains another one
// comes first.
const list_item_row LIST_ITEM_TABLE[] = {
    {"account-list", "account"},
    {"ras-user-group-list", "ras-user-group"},
    {"user-group-list", "user-group"},
    {"address-group-list", "address-group"},
    {"ddns-service-list", "ddns-service"},
    {"service-list", "service"},
    {"qos-list", "qos"},
    {"dnat-list", "dnat"},
    {"ipsec-proposal-list", "ipsec-proposal"},
    {"abs-ipsec-action-list", "abs-ipsec-action"},
    {"ipsec-action-list", "ipsec-action"},
    {"schedule-list", "schedule"},
    {"interface-list", "interface"},
    {"security-zone-list", "security-zone"},
    {"ike-action-list", "ike-action"},
    {"ike-policy-list", "ike-policy"},
    {"proxy-action-list", "proxy-action"},
    {"proxy-helper-list", "proxy-helper"},
    {"auth-group-list", "auth-group"},
    {"abs-policy-list", "abs-policy"},
    {"policy-list", "policy"},
    {"radius-conf-list", "radius-conf"},
    {"ras-user-list", "ras-user"},
    {"ras-domain-item-list", "ras-domain-item"},
    {"ras-server-group-list", "ras-server-group"},
    {"alarm-action-list", "alarm-action"},
    {"system-probe-list", "probe"},
    {"ipsec-probe-list", "probe"},
    {"policy-probe-list", "probe"},
    {"if-probe-list", "probe"},
    {"auth-domain-list", "auth-domain"},
    {"alias-member-list", "alias-member"},
    {"alias-list", "alias"},
    {"one-to-one-nat-list", "one-to-one-nat"},
    {"nat-list", "nat"},
    {"load-balance-list", "load-balance"},
    {"traffic-mgmt-list", "traffic-mgmt"},
    {"ike-policy-group-list", "ike-policy-group"},
    {"route", "route-entry"},
    {"app-action-list", "app-action"},
    {"hotspot-list", "hotspot"},
    {"https-exception-override-list", "https-exception-override"},
    {"ssl-client-list", "ssl-client"},
    {"tls-profile-list", "tls-profile"},
    {"app-group-list", "app-group"},
    {"sdwan-action-list", "sdwan-action"},
};

}  // namespace

const char *xpath_list_item_tag(const char *xpath) {
    if (xpath == nullptr) return nullptr;
    for (const list_item_row &row : LIST_ITEM_TABLE)
        if (std::strstr(xpath, row.list) != nullptr) return row.item;
    return nullptr;
}
