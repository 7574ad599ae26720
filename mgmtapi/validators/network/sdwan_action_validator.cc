// SD-WAN actions: an action still named by an abstract policy cannot go,
// and every interface an action uses must exist and be one that can carry
// its traffic (external, or internal with a link-monitor probe; a probe is
// needed as well for the loss, latency and jitter thresholds).
#include <string>
#include <vector>

#include "mgmtapi/bindings/sdwan_action_list.h"
#include "mgmtapi/hooks/network/sdwan_hooks.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/ref_check.h"

namespace hooks {

namespace {

const ref_check_row kPolicyRefs[] = {
    {"name", "/profile/abs-policy-list/abs-policy/settings[sdwan-action={}]", "SD-WAN action"},
};

int action_interfaces_check(int session, const Sdwan_Action_Type *action) {
    std::vector<mgmt_text *> names = kit::items<mgmt_text>(action->if_list._elemList);
    bool thresholds = (action->presence & SDWAN_ACTION_TYPE_HAS_LOGICAL_OP) != 0 && action->logical_op != 0;
    for (const mgmt_text *item : names) {
        const char *name = kit::text_of(*item);
        std::string shown = kit::message_text(name);
        if (!kit::exists(session, kit::xpath("/profile/interface-list/interface[name={}]", name))) {
            kit::catalogue(session, 89, {shown});
            return -1;
        }
        bool probed =
            kit::exists(session, kit::xpath("/profile/system-parameters/monitord/probe-list/probe[if-name={}]", name));
        if (!probed && thresholds) {
            kit::catalogue(session, 585, {shown});
            return -1;
        }
        std::optional<int> type = interface_item_type(session, name);
        if (!type) {
            kit::error(session, kit::ERR_VALUE, "Cannot get the type for interface %s.", shown.c_str());
            return -1;
        }
        if (*type == 8 || *type == 12) continue;
        if (*type == 11) {
            if (probed || names.size() < 2) continue;
            kit::catalogue(session, 579, {shown});
            return -1;
        }
        std::optional<int> zone = interface_item_zone(session, name, *type);
        if (zone && (*zone == 2 || (probed && (*zone == 1 || *zone == 3 || *zone == 8)))) continue;
        kit::catalogue(session, 578, {shown});
        return -1;
    }
    return 0;
}

int actions_check(int session, const std::vector<const Sdwan_Action_Type *> &actions) {
    for (const Sdwan_Action_Type *action : actions) {
        if (action_interfaces_check(session, action) == 0) continue;
        kit::error(session, kit::ERR_VALUE, "Failed to validate interface list for SD-WAN action %s.",
                   kit::message_text(kit::text_of(action->name)).c_str());
        return -1;
    }
    return 0;
}

int sdwan_action_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (xpath == nullptr) return -1;
    if (kit::operation(session) == kit::OP_DELETE) {
        std::optional<std::string> stored = kit::get_direct(session, xpath);
        if (!stored) {
            kit::error(session, kit::ERR_VALUE, "SD-WAN action does not exist.");
            return 0;
        }
        return ref_check_in_use(session, kPolicyRefs, 1, "sdwan-action", stored->c_str());
    }
    if (xml == nullptr) return -1;
    if (std::string(xpath) != "/profile/sdwan-action-list") return 0;
    // An action added into the list comes as one action, a whole list as the
    // list: both are checked action by action.
    if (kit::root_name(xml) == "sdwan-action") {
        kit::record<Sdwan_Action_Type> action(KIT_BINDING(sdwan_action), "sdwan-action");
        int status = action.valid() ? action.decode(std::string(xml)) : -1;
        if (status != 0) {
            kit::error(session, kit::ERR_VALUE, "Failed to convert SD-WAN action list from XML string to C struct.");
            return status;
        }
        return actions_check(session, {action.get()});
    }
    kit::record<Sdwan_Action_List_Type> list(KIT_BINDING(sdwan_action_list), "sdwan-action-list");
    int status = list.valid() ? list.decode(std::string(xml)) : -1;
    if (status != 0) {
        kit::error(session, kit::ERR_VALUE, "Failed to convert SD-WAN action list from XML string to C struct.");
        return status;
    }
    std::vector<const Sdwan_Action_Type *> actions;
    for (const Sdwan_Action_Type *action : kit::items<Sdwan_Action_Type>(list->_elemList)) actions.push_back(action);
    return actions_check(session, actions);
}

}  // namespace

}  // namespace hooks

KIT_REGISTER(sdwan_action_list_validator, kit::register_validator("sdwan-action-list", hooks::sdwan_action_list_validate))
