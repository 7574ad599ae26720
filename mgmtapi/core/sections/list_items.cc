#include "mgmtapi/core/sections/list_items.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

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

namespace {

constexpr std::string_view kListEnd = "list";

bool ends_in_list(std::string_view list) {
    return list.size() >= kListEnd.size() && list.substr(list.size() - kListEnd.size()) == kListEnd;
}

// The table's first list that occurs in `path`. A list name ending in
// "list" can only occur where the XPath holds "list", so the few places
// where it does are compared and the XPath is not searched once per row
// (every change logged asks this).
const char *first_listed(std::string_view path) {
    constexpr size_t kMostEnds = 8;
    size_t ends[kMostEnds];
    size_t count = 0;
    bool more = false;
    for (size_t at = path.find(kListEnd); at != std::string_view::npos; at = path.find(kListEnd, at + 1)) {
        if (count == kMostEnds) {
            more = true;
            break;
        }
        ends[count++] = at + kListEnd.size();
    }
    for (const list_item_row &row : LIST_ITEM_TABLE) {
        const std::string_view list(row.list);
        if (more || !ends_in_list(list)) {
            if (path.find(list) != std::string_view::npos) return row.item;
            continue;
        }
        for (size_t i = 0; i < count; ++i)
            if (ends[i] >= list.size() && path.compare(ends[i] - list.size(), list.size(), list) == 0)
                return row.item;
    }
    return nullptr;
}

}  // namespace

const char *xpath_list_item_tag(const char *xpath) {
    if (xpath == nullptr) return nullptr;
    const char *item = first_listed(xpath);
#ifndef NDEBUG
    const char *searched = nullptr;
    for (const list_item_row &row : LIST_ITEM_TABLE)
        if (searched == nullptr && std::strstr(xpath, row.list) != nullptr) searched = row.item;
    if (searched != item) std::abort();  // the places compared miss a list the XPath names
#endif
    return item;
}
