// Release 11.7.0: objects that name an interface by number also carry its
// device name; several logins of one user become the login-setting block;
// the web-filter categories get a fallthrough action.
#include <optional>
#include <string>

#include "mgmtapi/bindings/auth_global_setting.h"
#include "mgmtapi/bindings/cluster.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/proxy_helper_list.h"
#include "mgmtapi/bindings/route.h"
#include "mgmtapi/bindings/static_bind_ip_list.h"
#include "mgmtapi/bindings/traffic_mgmt_list.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/mgmtapi.h"

namespace conversion {
namespace {

constexpr const char *INTERFACES = "/profile/interface-list";
constexpr const char *TRAFFIC = "/profile/traffic-mgmt-list";
constexpr const char *ROUTE = "/profile/system-parameters/route";
constexpr const char *STATIC_BINDS = "/profile/system-parameters/static-bind-ip-list";
constexpr const char *CLUSTER = "/profile/system-parameters/cluster";
constexpr const char *AUTH_SETTINGS = "/profile/system-parameters/auth-global-setting";
constexpr const char *HELPERS = "/profile/proxy-helper-list";

constexpr int WEB_FILTER_HELPER = 6;

// Sets a device name ("eth3") and marks it present; false when the heap is
// exhausted.
bool set_name(mgmt_text &field, uint32_t &presence, uint32_t bit, const char *prefix, unsigned number) {
    if (!kit::set_copy(field, std::string(prefix) + std::to_string(number))) return false;
    presence |= bit;
    return true;
}

// The stored object at `xpath` decoded into `object`: 1 when decoded, 0 when
// absent, else the binding status (with its reason in the session's list).
template <typename R>
int read_object(int session, const char *xpath, kit::record<R> &object) {
    if (!object.valid()) return kit::fail(session, "Out of memory");
    const int status = read_stored(session, std::string(xpath), object);
    if (status < 0) kit::error(session, kit::ERR_GENERAL, "Failed to convert xml2c");
    return status;
}

// The edited object written back at the XPath it was read from.
template <typename R>
int write_object(int session, const std::string &xpath, const kit::record<R> &object) {
    const std::optional<std::string> xml = object.encode();
    if (!xml) return kit::fail(session, "Failed to convert c2xml");
    return kit::update_convert(session, xpath, *xml);
}

// Members of a VLAN or bridge named by number get their port's name.
template <typename Member>
bool name_members(const mgmt_list &members, uint32_t has_num, uint32_t has_name) {
    for (Member *member : kit::items<Member>(members)) {
        if ((member->presence & has_num) == 0 || (member->presence & has_name) != 0) continue;
        if (!set_name(member->if_dev_name, member->presence, has_name, "eth", member->if_num)) return false;
    }
    return true;
}

bool name_item(If_Item_List_Type_item &item, unsigned &bridges, unsigned &wireless) {
    If_Item_Choice_Type &choice = item.choice;
    switch (choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: {
        Physical_If_Type &port = choice.u.physical_if;
        if ((port.presence & PHYSICAL_IF_TYPE_HAS_IF_DEV_NAME) != 0) return true;
        return set_name(port.if_dev_name, port.presence, PHYSICAL_IF_TYPE_HAS_IF_DEV_NAME, "eth", port.if_num);
    }
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF: {
        Vlan_If_Type &vlan = choice.u.vlan_if;
        if ((vlan.presence & VLAN_IF_TYPE_HAS_IF_DEV_NAME) == 0 &&
            !set_name(vlan.if_dev_name, vlan.presence, VLAN_IF_TYPE_HAS_IF_DEV_NAME, "vlan", vlan.vlan_id))
            return false;
        vlan.if_num = vlan.vlan_id;
        vlan.presence |= VLAN_IF_TYPE_HAS_IF_NUM;
        return name_members<Vlan_If_Type_member_list_member>(vlan.member_list._elemList,
                                                             VLAN_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_NUM,
                                                             VLAN_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_DEV_NAME);
    }
    case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF: {
        // Bridges are numbered afresh in document order.
        Bridge_If_Type &bridge = choice.u.bridge_if;
        bridge.if_num = static_cast<uint16_t>(bridges++);
        bridge.presence |= BRIDGE_IF_TYPE_HAS_IF_NUM;
        if ((bridge.presence & BRIDGE_IF_TYPE_HAS_IF_DEV_NAME) == 0 &&
            !set_name(bridge.if_dev_name, bridge.presence, BRIDGE_IF_TYPE_HAS_IF_DEV_NAME, "br", bridge.if_num))
            return false;
        return name_members<Bridge_If_Type_member_list_member>(bridge.member_list._elemList,
                                                               BRIDGE_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_NUM,
                                                               BRIDGE_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_DEV_NAME);
    }
    case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF: {
        // A numbered wireless interface keeps its number and takes none.
        Wireless_If_Type &radio = choice.u.wireless_if;
        if ((radio.presence & WIRELESS_IF_TYPE_HAS_IF_NUM) == 0) {
            radio.if_num = static_cast<uint16_t>(wireless++);
            radio.presence |= WIRELESS_IF_TYPE_HAS_IF_NUM;
        }
        if ((radio.presence & WIRELESS_IF_TYPE_HAS_IF_DEV_NAME) != 0) return true;
        return set_name(radio.if_dev_name, radio.presence, WIRELESS_IF_TYPE_HAS_IF_DEV_NAME, "ath", radio.if_num);
    }
    default:
        return true;
    }
}

int name_interfaces(int session) {
    kit::record<Interface_List_Type> list(KIT_BINDING(interface_list), "interface-list");
    const int found = read_object(session, INTERFACES, list);
    if (found != 1) return found;
    unsigned bridges = 0, wireless = 0;
    for (Interface_Type *interface : kit::items<Interface_Type>(list->_elemList)) {
        if ((interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST) == 0) continue;
        const mgmt_list_node *first = interface->if_item_list._elemList.head;
        if (first == nullptr || first->data == nullptr) continue;
        if (!name_item(*static_cast<If_Item_List_Type_item *>(first->data), bridges, wireless))
            return kit::fail(session, "Out of memory");
    }
    return write_object(session, INTERFACES, list);
}

int name_traffic_management(int session) {
    kit::record<Traffic_Mgmt_List_Type> list(KIT_BINDING(traffic_mgmt_list), "traffic-mgmt-list");
    const int found = read_object(session, TRAFFIC, list);
    if (found != 1) return found;
    using Bandwidth = Traffic_Mgmt_Type_guaranteed_bandwidth_list_guaranteed_bandwidth;
    for (Traffic_Mgmt_Type *action : kit::items<Traffic_Mgmt_Type>(list->_elemList)) {
        if ((action->presence & TRAFFIC_MGMT_TYPE_HAS_GUARANTEED_BANDWIDTH_LIST) == 0) continue;
        if (!name_members<Bandwidth>(action->guaranteed_bandwidth_list._elemList,
                                     TRAFFIC_MGMT_TYPE_GUARANTEED_BANDWIDTH_LIST_GUARANTEED_BANDWIDTH_HAS_IF_NUM,
                                     TRAFFIC_MGMT_TYPE_GUARANTEED_BANDWIDTH_LIST_GUARANTEED_BANDWIDTH_HAS_IF_DEV_NAME))
            return kit::fail(session, "Out of memory");
    }
    return write_object(session, TRAFFIC, list);
}

int name_routes(int session) {
    kit::record<Route_Type> route(KIT_BINDING(route), "route");
    const int found = read_object(session, ROUTE, route);
    if (found != 1) return found;
    if (!name_members<Route6_Entry_Type>(route->route6_entry, ROUTE6_ENTRY_TYPE_HAS_IF_NUM,
                                         ROUTE6_ENTRY_TYPE_HAS_IF_DEV_NAME))
        return kit::fail(session, "Out of memory");
    return write_object(session, ROUTE, route);
}

int name_static_binds(int session) {
    kit::record<Static_Bind_Ip_List_Type> list(KIT_BINDING(static_bind_ip_list), "static-bind-ip-list");
    const int found = read_object(session, STATIC_BINDS, list);
    if (found != 1) return found;
    if (!name_members<Static_Bind_Ip_Type>(list->_elemList, STATIC_BIND_IP_TYPE_HAS_IF_NUM,
                                           STATIC_BIND_IP_TYPE_HAS_IF_DEV_NAME))
        return kit::fail(session, "Out of memory");
    return write_object(session, STATIC_BINDS, list);
}

int name_cluster(int session) {
    kit::record<Cluster_Type> cluster(KIT_BINDING(cluster), "cluster");
    const int found = read_object(session, CLUSTER, cluster);
    if (found != 1) return found;
    Cluster_Type &c = *cluster.get();
    struct pair {
        uint16_t number;
        mgmt_text &name;
        uint32_t has_num, has_name;
    } pairs[] = {
        {c.ha1_if_num, c.ha1_dev_name, CLUSTER_TYPE_HAS_HA1_IF_NUM, CLUSTER_TYPE_HAS_HA1_DEV_NAME},
        {c.ha2_if_num, c.ha2_dev_name, CLUSTER_TYPE_HAS_HA2_IF_NUM, CLUSTER_TYPE_HAS_HA2_DEV_NAME},
        {c.mgmt_if_num, c.mgmt_dev_name, CLUSTER_TYPE_HAS_MGMT_IF_NUM, CLUSTER_TYPE_HAS_MGMT_DEV_NAME},
    };
    for (pair &p : pairs) {
        if ((c.presence & p.has_num) == 0 || (c.presence & p.has_name) != 0) continue;
        if (!set_name(p.name, c.presence, p.has_name, "eth", p.number)) return kit::fail(session, "Out of memory");
    }
    if ((c.presence & CLUSTER_TYPE_HAS_MONITOR_INTERFACE_LIST) != 0 &&
        (c.presence & CLUSTER_TYPE_HAS_MONITOR_DEV_LIST) == 0) {
        const uint32_t n = c.monitor_interface_list._elemList.n;
        for (uint32_t i = 0; i < n; ++i)
            if (!kit::set_copy(c.monitor_dev_list._elemList.elem[i],
                               "eth" + std::to_string(c.monitor_interface_list._elemList.elem[i])))
                return kit::fail(session, "Out of memory");
        c.monitor_dev_list._elemList.n = n;
        c.presence |= CLUSTER_TYPE_HAS_MONITOR_DEV_LIST;
    }
    return write_object(session, CLUSTER, cluster);
}

int add_device_names_11_7_0(int session) {
    for (int (*part)(int) : {name_interfaces, name_traffic_management, name_routes, name_static_binds, name_cluster})
        if (const int result = part(session); result != 0) return result;
    return 0;
}

int convert_login_setting_11_7_0(int session) {
    kit::record<Auth_Global_Setting_Type> settings(KIT_BINDING(auth_global_setting), "auth-global-setting");
    const int found = read_object(session, AUTH_SETTINGS, settings);
    if (found != 1) return found;
    Auth_Global_Setting_Type &s = *settings.get();
    if ((s.presence & AUTH_GLOBAL_SETTING_TYPE_HAS_SAME_USER_MULTI_LOGIN) != 0) {
        s.presence |= AUTH_GLOBAL_SETTING_TYPE_HAS_LOGIN_SETTING;
        Login_Setting_Type &login = s.login_setting;
        switch (s.same_user_multi_login) {
        case 0:
            login.login_limit = 1;
            login.login_option = 0;
            login.presence |= LOGIN_SETTING_TYPE_HAS_LOGIN_OPTION;
            break;
        case 1:
            login.login_limit = 0;
            break;
        case 2:
            login.login_limit = 1;
            login.login_option = 1;
            login.presence |= LOGIN_SETTING_TYPE_HAS_LOGIN_OPTION;
            break;
        default:
            break;
        }
        s.presence &= ~AUTH_GLOBAL_SETTING_TYPE_HAS_SAME_USER_MULTI_LOGIN;
    }
    return write_object(session, AUTH_SETTINGS, settings);
}

// The fallthrough of the categories takes the action and the log, alarm and
// flag settings of the rule for category 0; true when anything changed.
// Sets `ok` false when the heap is exhausted.
bool copy_fallthrough(named_ruleset &categories, bool &ok) {
    named_ruleset_rule *rule = nullptr;
    for (named_ruleset_rule *r : kit::items<named_ruleset_rule>(categories.rule))
        if ((r->presence & NAMED_RULESET_RULE_HAS_VALUE) != 0 && r->value.tag == NAMED_RULE_VALUE_TAG_VALUE &&
            r->value.u.value == 0) {
            rule = r;
            break;
        }
    if (rule == nullptr) return false;
    named_ruleset_fallthrough &fall = categories.fallthrough;
    bool changed = false;

    // The two action choices list the same actions under the same tags.
    const named_ruleset_rule_choice_2 &from = rule->action;
    named_ruleset_fallthrough_choice &to = fall.action;
    const bool texted = from.tag == NAMED_RULESET_RULE_CHOICE_2_TAG_REPLACE ||
                        from.tag == NAMED_RULESET_RULE_CHOICE_2_TAG_INSPECT;
    const char *from_text = from.tag == NAMED_RULESET_RULE_CHOICE_2_TAG_REPLACE   ? kit::text_of(from.u.replace)
                            : from.tag == NAMED_RULESET_RULE_CHOICE_2_TAG_INSPECT ? kit::text_of(from.u.inspect)
                                                                                  : "";
    const char *to_text = to.tag == NAMED_RULESET_FALLTHROUGH_CHOICE_TAG_REPLACE   ? kit::text_of(to.u.replace)
                          : to.tag == NAMED_RULESET_FALLTHROUGH_CHOICE_TAG_INSPECT ? kit::text_of(to.u.inspect)
                                                                                   : "";
    if (from.tag != to.tag || (texted && std::string(from_text) != to_text)) {
        const std::string text = from_text;
        to = named_ruleset_fallthrough_choice{};
        to.tag = from.tag;
        if (from.tag == NAMED_RULESET_RULE_CHOICE_2_TAG_REPLACE) ok = kit::set_copy(to.u.replace, text);
        if (from.tag == NAMED_RULESET_RULE_CHOICE_2_TAG_INSPECT) ok = kit::set_copy(to.u.inspect, text);
        changed = true;
    }

    const bool rule_group = (rule->presence & NAMED_RULESET_RULE_HAS_LOG_ALARM_FLAG) != 0;
    const bool fall_group = (fall.presence & NAMED_RULESET_FALLTHROUGH_HAS_LOG_ALARM_FLAG) != 0;
    const named_ruleset_rule_group_1 &g = rule->log_alarm_flag;
    named_ruleset_fallthrough_group_1 &f = fall.log_alarm_flag;
    const uint32_t gp = rule_group ? g.presence : 0, fp = fall_group ? f.presence : 0;
    const bool same = rule_group == fall_group && gp == fp &&
                      ((gp & NAMED_RULESET_RULE_GROUP_1_HAS_LOG) == 0 || g.log == f.log) &&
                      ((gp & NAMED_RULESET_RULE_GROUP_1_HAS_ALARM) == 0 ||
                       std::string(kit::text_of(g.alarm)) == kit::text_of(f.alarm)) &&
                      ((gp & NAMED_RULESET_RULE_GROUP_1_HAS_FLAG) == 0 || g.flag == f.flag);
    if (!same) {
        f.presence = gp;
        f.log = g.log;
        f.flag = g.flag;
        if (ok) ok = kit::set_copy(f.alarm, (gp & NAMED_RULESET_RULE_GROUP_1_HAS_ALARM) != 0 ? g.alarm.text : nullptr);
        if (rule_group)
            fall.presence |= NAMED_RULESET_FALLTHROUGH_HAS_LOG_ALARM_FLAG;
        else
            fall.presence &= ~NAMED_RULESET_FALLTHROUGH_HAS_LOG_ALARM_FLAG;
        changed = true;
    }
    return changed;
}

int set_sitegate_fallthrough_11_7_0(int session) {
    kit::record<proxy_helper_list> list(KIT_BINDING(proxy_helper_list), "proxy-helper-list");
    const int found = read_object(session, HELPERS, list);
    if (found != 1) return found;
    for (proxy_helper *helper : kit::items<proxy_helper>(list->_elemList)) {
        if ((helper->presence & PROXY_HELPER_HAS_PROXY_TYPE) == 0 || helper->proxy_type != WEB_FILTER_HELPER ||
            helper->config.tag != PROXY_HELPER_CONFIG_TAG_SITEGATE)
            continue;
        sitegateConfigType &sitegate = helper->config.u.sitegate;
        if ((sitegate.presence & SITEGATECONFIGTYPE_HAS_CATEGORIES) == 0) continue;
        bool ok = true;
        if (!copy_fallthrough(sitegate.categories, ok)) continue;
        if (!ok) return kit::fail(session, "Out of memory");
        const std::optional<std::string> xml = kit::encode_record(helper, KIT_BINDING(proxy_helper), "proxy-helper");
        if (!xml) return kit::fail(session, "Failed to convert c2xml");
        const int result = kit::update(
            session, kit::write_mode::INTERNAL,
            kit::xpath("/profile/proxy-helper-list/proxy-helper[proxy-name={}]", kit::text_of(helper->proxy_name)),
            *xml);
        if (result != 0) return result;
    }
    return 0;
}

}  // namespace

int convert_step_11_7_0(int session, conversion_request *request, const char * /*source_release*/) {
    if (request == nullptr) return -1;
    for (int (*worker)(int) : {add_device_names_11_7_0, convert_login_setting_11_7_0, set_sitegate_fallthrough_11_7_0})
        if (const int result = worker(session); result != 0) return result;
    return 0;
}

}  // namespace conversion

KIT_REGISTER(step_11_7_0, conversion::register_step("11.7.0", conversion::convert_step_11_7_0))
