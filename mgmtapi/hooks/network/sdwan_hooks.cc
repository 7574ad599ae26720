// The system's SD-WAN action "Global" mirrors the gateway load balancing
// group and the multi-WAN failback period: a load balancing write rewrites
// it before the group itself is written, a load balancing delete removes it,
// and a new failback period is copied into it. A link-monitor probe may go
// only when no SD-WAN action still needs it.
#include "mgmtapi/hooks/network/sdwan_hooks.h"

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/multi_wan.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/text_reads.h"

namespace hooks {

namespace {

const char *const kGlobalXpath = "/profile/sdwan-action-list/sdwan-action[name='Global']";

using svc::number_of;

bool text_item_append(mgmt_list &list, mgmt_append_fn append, const char *text) {
    auto *item = static_cast<mgmt_text *>(kit::heap_alloc(sizeof(mgmt_text)));
    return item != nullptr && kit::set_copy(*item, text) && kit::item_append(append, &list, item) > 0;
}

int global_write(int session, const Load_Balance_Type *group) {
    kit::record<Sdwan_Action_Type> action(KIT_BINDING(sdwan_action), "sdwan-action");
    if (!action.valid()) return -1;
    int status = multi_wan_failback_get(session, group, action.get());
    if (status != 0) return status;
    std::optional<std::string> text = action.encode();
    if (!text) return -1;
    return kit::update_or_add(session, kGlobalXpath, *text);
}

// Writes "Global" as the group gives it; the caller's fragment stays. A
// whole list written at once (a configuration written at an ancestor)
// brings its group as its first entry, and an empty one leaves "Global".
int global_from_group(int session, const char *xml) {
    if (xml == nullptr) return -1;
    if (kit::root_name(xml) == "load-balance-list") {
        kit::record<Load_Balance_List_Type> list(KIT_BINDING(load_balance_list), "load-balance-list");
        if (!list.valid()) return -1;
        int status = list.decode(std::string(xml));
        if (status != 0) return status;
        std::vector<Load_Balance_Type *> groups = kit::items<Load_Balance_Type>(list->_elemList);
        return groups.empty() ? 0 : global_write(session, groups.front());
    }
    kit::record<Load_Balance_Type> group(KIT_BINDING(load_balance), "load-balance");
    if (!group.valid()) return -1;
    int status = group.decode(std::string(xml));
    if (status != 0) return status;
    return global_write(session, group.get());
}

int load_balance_add_cb(int session, char **xml) { return global_from_group(session, xml ? *xml : nullptr); }
int load_balance_update_cb(int session, const char *, char **xml) {
    return global_from_group(session, xml ? *xml : nullptr);
}

// Any load balancing entry that goes takes "Global" with it.
int load_balance_delete_cb(int session, const char *) {
    if (!kit::exists(session, kGlobalXpath)) return 0;
    return kit::remove(session, kGlobalXpath);
}

int multi_wan_update_cb(int session, const char *, char **xml) {
    if (xml == nullptr || *xml == nullptr) return -1;
    if (!kit::exists(session, kGlobalXpath)) return 0;
    kit::record<Multi_Wan_Type> multi_wan(KIT_BINDING(multi_wan), "multi-wan");
    if (!multi_wan.valid()) return -1;
    int status = multi_wan.decode(std::string(*xml));
    if (status != 0) return status;
    std::optional<std::string> stored = kit::get(session, kGlobalXpath);
    if (!stored) return 0;
    kit::record<Sdwan_Action_Type> global(KIT_BINDING(sdwan_action), "sdwan-action");
    if (!global.valid()) return -1;
    status = global.decode(*stored);
    if (status != 0) return status;
    if (global->failback_grace_period == multi_wan->failback_grace_period) return 0;
    global->failback_grace_period = multi_wan->failback_grace_period;
    std::optional<std::string> text = global.encode();
    if (!text) return -1;
    return kit::update(session, kGlobalXpath, *text);
}

}  // namespace

int multi_wan_failback_get(int session, const Load_Balance_Type *group, Sdwan_Action_Type *action) {
    if (group == nullptr || action == nullptr || kit::record_init(action, sdwan_action_init) != 0) return -1;
    std::optional<int> failback =
        number_of(kit::first_text(kit::built_xpath("/profile/system-parameters/multi-wan/failback-grace-period/text()")));
    if (!failback) {
        kit::error(session, kit::ERR_GENERAL, "Failed to get failback option from multi-wan");
        return -1;
    }
    if (!kit::set_copy(action->name, "Global")) return -1;
    action->property = 2;
    action->algorithm = group->algorithm;
    action->presence |= SDWAN_ACTION_TYPE_HAS_PROPERTY | SDWAN_ACTION_TYPE_HAS_ALGORITHM | SDWAN_ACTION_TYPE_HAS_MEMBERS;
    for (const auto *gateway : kit::items<Load_Balance_Type_gateway_list_gateway>(group->gateway_list._elemList)) {
        const char *name = kit::text_of(gateway->if_name);
        if (!text_item_append(action->if_list._elemList, if_list_append, name)) return -1;
        auto *member = kit::item_new<Sdwan_Action_Type_members_member>(sdwan_member_init);
        if (member == nullptr || !kit::set_copy(member->if_name, name)) return -1;
        if (group->algorithm == 1) {
            member->weight = gateway->weight;
            member->presence |= SDWAN_ACTION_TYPE_MEMBERS_MEMBER_HAS_WEIGHT;
        }
        if (kit::item_append(Sdwan_Action_Type_members_append, &action->members._elemList, member) <= 0) return -1;
    }
    action->failback_grace_period = *failback;
    return 0;
}

std::optional<int> interface_item_type(int session, const char *interface_name) {
    (void)session;
    if (interface_name == nullptr) return std::nullopt;
    return number_of(kit::first_text(
        kit::xpath("/profile/interface-list/interface[name={}]/if-item-list/item/item-type/text()", interface_name)));
}

std::optional<int> interface_item_zone(int session, const char *interface_name, int item_type) {
    (void)session;
    if (interface_name == nullptr) return std::nullopt;
    const char *source = item_type == 2   ? "/profile/interface-list/interface[name={}]/if-item-list/item/*/vif-property/text()"
                         : item_type == 6 ? "/profile/interface-list/interface[name={}]/if-item-list/item/*/security-zone/text()"
                                          : "/profile/interface-list/interface[name={}]/if-item-list/item/*/if-property/text()";
    return number_of(kit::first_text(kit::xpath(source, interface_name)));
}

int monitord_probe_delete_check(int session, const char *interface_name) {
    if (interface_name == nullptr) return -1;
    std::string shown = kit::message_text(interface_name);
    std::optional<int> type = interface_item_type(session, interface_name);
    if (!type) {
        kit::error(session, kit::ERR_VALUE, "Cannot get the type for interface %s.", shown.c_str());
        return -1;
    }
    bool zone_needs_probe = false;
    if (*type != 8 && *type != 11 && *type != 12) {
        std::optional<int> zone = interface_item_zone(session, interface_name, *type);
        if (!zone) {
            kit::error(session, kit::ERR_VALUE, "Cannot get the zone for interface %s.", shown.c_str());
            return -1;
        }
        zone_needs_probe = *zone != 2;
    }
    std::optional<std::string> stored = kit::get(session, "/profile/sdwan-action-list");
    if (!stored) return 0;
    kit::record<Sdwan_Action_List_Type> actions(KIT_BINDING(sdwan_action_list), "sdwan-action-list");
    if (!actions.valid()) return -1;
    int status = actions.decode(*stored);
    if (status != 0) return status;
    for (const auto *action : kit::items<Sdwan_Action_Type>(actions->_elemList)) {
        std::vector<mgmt_text *> names = kit::items<mgmt_text>(action->if_list._elemList);
        bool uses = false;
        for (const mgmt_text *name : names)
            if (std::strcmp(kit::text_of(*name), interface_name) == 0) uses = true;
        if (!uses) continue;
        bool thresholds = (action->presence & SDWAN_ACTION_TYPE_HAS_LOGICAL_OP) != 0 && action->logical_op != 0;
        if ((*type == 11 && names.size() > 1) || zone_needs_probe || thresholds) {
            kit::catalogue(session, 217, {shown, kit::message_text(kit::text_of(action->name))});
            return -1;
        }
    }
    return 0;
}

}  // namespace hooks

KIT_REGISTER(load_balance_row, kit::register_hook({"/profile/load-balance-list", hooks::load_balance_add_cb, nullptr,
                                                   hooks::load_balance_delete_cb, hooks::load_balance_update_cb}))
KIT_REGISTER(multi_wan_row, kit::register_hook({"/profile/system-parameters/multi-wan", nullptr, nullptr, nullptr,
                                                hooks::multi_wan_update_cb}))
