// Policy routing becomes SD-WAN actions. The actions are built from the
// load balancing group "LBIG" (the action "Global") and from each policy
// routing; actions the configuration already holds stay, and one of the same
// name as a built action gives way to it. Every abstract policy that used a
// policy routing then names the SD-WAN action instead, where it needs one.
#include "mgmtapi/conversion/releases_12/sdwan_from_policy_routing.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/abs_snat_list.h"
#include "mgmtapi/bindings/load_balance_list.h"
#include "mgmtapi/bindings/policy_routing_list.h"
#include "mgmtapi/bindings/sdwan_action_list.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/hooks/network/sdwan_hooks.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

namespace {

using kit::items;
using kit::text_of;

const char *const kSdwanList = "/profile/sdwan-action-list";
const char *const kPolicyRoutingList = "/profile/policy-routing-list";
const char *const kAbsPolicyItem = "/profile/abs-policy-list/abs-policy[name={}]";

using action_record = kit::record<Sdwan_Action_Type>;

bool if_name_append(Sdwan_Action_Type &action, const char *name) {
    auto *item = static_cast<mgmt_text *>(kit::heap_alloc(sizeof(mgmt_text)));
    return item != nullptr && kit::set_copy(*item, name) && kit::item_append(if_list_append, &action.if_list, item) > 0;
}

// The action of one policy routing: its gateways' interfaces, in order; a
// gateway through a branch-office tunnel makes it a tunnel action.
int action_from_policy_routing(const Policy_Routing_Type &routing, Sdwan_Action_Type &action) {
    if (!kit::set_copy(action.name, text_of(routing.name))) return -1;
    bool tunnel = false;
    for (const auto *gateway :
         items<Policy_Routing_Type_gateway_list_gateway>(routing.gateway_list._elemList)) {
        if ((gateway->presence & POLICY_ROUTING_TYPE_GATEWAY_LIST_GATEWAY_HAS_IF_DEV_NAME) &&
            std::strncmp(text_of(gateway->if_dev_name), "bvpn", 4) == 0)
            tunnel = true;
        if (!if_name_append(action, text_of(gateway->if_name))) return -1;
    }
    action.property = tunnel ? 8 : 16;
    action.algorithm = 2;
    action.presence |= SDWAN_ACTION_TYPE_HAS_PROPERTY | SDWAN_ACTION_TYPE_HAS_ALGORITHM;
    return 0;
}

// The actions the conversion builds, "Global" first; 0 or the failing result.
int built_actions(int session, std::vector<std::unique_ptr<action_record>> &out, std::vector<std::string> &routings) {
    kit::built_xpath lbig = kit::xpath("/profile/load-balance-list/load-balance[name={}]", "LBIG");
    if (!lbig) return -1;
    kit::record<Load_Balance_Type> group(KIT_BINDING(load_balance), "load-balance");
    if (!group.valid()) return -1;
    const int read_group = read_stored(session, lbig, group);
    if (read_group < 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert the load balancing group LBIG.");
        return read_group;
    }
    if (read_group == 1) {
        out.push_back(std::make_unique<action_record>(KIT_BINDING(sdwan_action), "sdwan-action"));
        if (!out.back()->valid()) return -1;
        if (int status = hooks::multi_wan_failback_get(session, group.get(), out.back()->get()); status != 0)
            return status;
    }
    kit::record<Policy_Routing_List_Type> list(KIT_BINDING(policy_routing_list), "policy-routing-list");
    if (!list.valid()) return -1;
    const int read = read_stored(session, std::string(kPolicyRoutingList), list);
    if (read == 0) return 0;
    if (read < 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert the policy routing list.");
        return read;
    }
    for (const auto *routing : items<Policy_Routing_Type>(list->_elemList)) {
        out.push_back(std::make_unique<action_record>(KIT_BINDING(sdwan_action), "sdwan-action"));
        if (!out.back()->valid() || action_from_policy_routing(*routing, *out.back()->get()) != 0) return -1;
        routings.push_back(text_of(routing->name));
    }
    return 0;
}

// The list as written: the built "Global" first, then the stored actions in
// their order (a built action of the same name in the place of a stored
// one), then the other built actions. Nothing is held twice.
std::optional<std::string> merged_list(int session, conversion_request *request,
                                       const std::vector<std::unique_ptr<action_record>> &built) {
    auto stored = kit::read_records<Sdwan_Action_Type>(kit::xpath("/profile/sdwan-action-list/sdwan-action"),
                                                       KIT_BINDING(sdwan_action), "sdwan-action");
    if (!stored) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert the SD-WAN action list.");
        return std::nullopt;
    }
    std::vector<std::string> built_text;
    std::unordered_map<std::string, size_t> built_at;
    for (size_t i = 0; i < built.size(); ++i) {
        std::optional<std::string> text = built[i]->encode();
        if (!text) return std::nullopt;
        built_text.push_back(*text);
        built_at.emplace(text_of((*built[i])->name), i);
    }
    std::vector<bool> placed(built.size(), false);
    std::string body;
    auto place = [&](size_t i) {
        if (placed[i]) return;
        placed[i] = true;
        body += built_text[i];
    };
    if (auto global = built_at.find("Global"); global != built_at.end()) place(global->second);
    for (const auto &action : *stored) {
        const std::string name = text_of((*action)->name);
        auto same = built_at.find(name);
        if (same == built_at.end()) {
            std::optional<std::string> text = action->encode();
            if (!text) return std::nullopt;
            body += *text;
            continue;
        }
        if (name != "Global" && !placed[same->second])
            kit::conversion_info_line(request, "The SD-WAN action " + kit::message_text(name) +
                                                   " was replaced by the policy routing of that name.");
        place(same->second);
    }
    for (size_t i = 0; i < built.size(); ++i) place(i);
    return "<sdwan-action-list>" + body + "</sdwan-action-list>";
}

// The policy named `name` takes the action in the place of its policy routing.
int policy_rewrite(int session, const std::string &name, const std::string &routing) {
    kit::built_xpath at = kit::xpath(kAbsPolicyItem, name);
    if (!at) return -1;
    std::optional<std::string> stored = kit::get(session, at);
    if (!stored) return kit::fail(session, "Failed to read abs-policy.");
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid()) return -1;
    if (int status = policy.decode(*stored); status != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert abs-policy %s.", kit::message_text(name).c_str());
        return status;
    }
    Settings_Type &settings = policy->settings;
    settings.presence &= ~SETTINGS_TYPE_HAS_POLICY_ROUTING;
    if (abs_policy_needs_sdwan_action(session, policy.get(), routing.c_str()) == 1) {
        if (!kit::set_copy(settings.sdwan_action, routing)) return -1;
        settings.presence |= SETTINGS_TYPE_HAS_SDWAN_ACTION;
    } else {
        settings.presence &= ~SETTINGS_TYPE_HAS_SDWAN_ACTION;
    }
    std::optional<std::string> xml = policy.encode();
    if (!xml) return kit::fail(session, "Failed to convert C structure to xml string(abs-policy).");
    return kit::update(session, at, *xml);
}

}  // namespace

int abs_policy_needs_sdwan_action(int session, const Abs_Policy_Type *policy, const char *action_name) {
    if (policy == nullptr || action_name == nullptr) return 0;
    if (!(policy->presence & ABS_POLICY_TYPE_HAS_POLICY_NAT)) return 1;
    // SD-WAN actions have no read handler: the stored node is what their
    // public read answers.
    action_record action(KIT_BINDING(sdwan_action), "sdwan-action");
    if (!action.valid() ||
        read_stored(session, kit::xpath("/profile/sdwan-action-list/sdwan-action[name={}]", action_name), action) != 1)
        return 0;
    for (const mgmt_text *name : items<mgmt_text>(action->if_list._elemList)) {
        std::optional<int> type = hooks::interface_item_type(session, text_of(*name));
        if (!type) return 0;
        // A branch-office virtual interface always needs the action.
        if (*type == 11) return 1;
    }
    std::optional<std::string> nat =
        kit::get(session, kit::xpath("/profile/abs-snat-list/abs-snat[name={}]", text_of(policy->policy_nat)));
    if (!nat) return 1;
    kit::record<Abs_Nat_Type> snat(KIT_BINDING(abs_snat), "abs-snat");
    if (!snat.valid() || snat.decode(*nat) != 0 || snat->type != 7) return 1;
    std::vector<Abs_Nat_Item_Member_Type *> members = items<Abs_Nat_Item_Member_Type>(snat->nat_item._elemList);
    if (members.empty()) return 1;
    for (const Abs_Nat_Item_Member_Type *member : members) {
        if (member->choice_2.tag != ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_2_TAG_INT_IP) return 1;
        if (kit::ipv4_is_private(session, text_of(member->choice_2.u.int_ip)) != 1) return 1;
    }
    // Every member translates a private internal address.
    return 0;
}

int convert_policy_routing_to_sdwan(int session, conversion_request *request) {
    if (request == nullptr) return -1;
    std::vector<std::unique_ptr<action_record>> built;
    std::vector<std::string> routings;
    if (int status = built_actions(session, built, routings); status != 0) return status;
    if (built.empty()) return 0;
    std::optional<std::string> list = merged_list(session, request, built);
    if (!list) return -1;
    if (int written = kit::update(session, std::string(kSdwanList), *list); written != 0) return written;
    // "Global" comes first when the load balancing group gave it.
    if (built.size() > routings.size())
        kit::conversion_info_line(request, "The load balancing group LBIG was replaced by the SD-WAN action Global.");
    for (const std::string &routing : routings)
        kit::conversion_info_line(request, "The policy routing " + kit::message_text(routing) +
                                               " was replaced by the SD-WAN action of that name.");
    for (const std::string &routing : routings) {
        // Every policy that used it, walked from one snapshot of their names.
        std::vector<std::string> names = kit::snapshot_texts(
            kit::xpath("/profile/abs-policy-list/abs-policy[settings[policy-routing={}]]/name", routing));
        if (names.empty()) {
            kit::error(session, kit::ERR_GENERAL, "Cannot find policy referencing policy routing %s",
                       kit::message_text(routing).c_str());
            continue;
        }
        std::unordered_set<std::string> done;
        for (const std::string &name : names) {
            if (!done.insert(name).second) continue;
            if (int written = policy_rewrite(session, name, routing); written != 0) return written;
        }
    }
    if (!kit::exists(session, std::string(kPolicyRoutingList))) return 0;
    return kit::remove(session, kit::write_mode::INTERNAL, std::string(kPolicyRoutingList));
}

}  // namespace conversion
