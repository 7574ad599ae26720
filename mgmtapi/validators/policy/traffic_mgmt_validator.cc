// Traffic-management actions: the maximum bandwidth is never below the
// guaranteed one, the platform's number of actions is not passed, and an
// action an abstract policy or an application action uses cannot go.
#include <optional>
#include <string>

#include "mgmtapi/bindings/traffic_mgmt_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace validators {

namespace {

using action_record = Traffic_Mgmt_Type;

// Compares the two bandwidths only when both are present and non-zero; a missing or zero side
// leaves nothing to compare. A minimum of 500 with a maximum of 300 is refused, while 500 with
// 500, or 500 with 0, passes.
int bandwidth_check(int session, const action_record &action) {
    if (!(action.presence & TRAFFIC_MGMT_TYPE_HAS_BANDWIDTH_CONF)) return 0;
    const Traffic_Mgmt_Type_bandwidth_conf &conf = action.bandwidth_conf;
    // The mask is compared whole, since a non-zero result of the AND alone would also accept a
    // record with just one of the two fields.
    const uint32_t both = TRAFFIC_MGMT_TYPE_BANDWIDTH_CONF_HAS_MIN_BANDWIDTH | TRAFFIC_MGMT_TYPE_BANDWIDTH_CONF_HAS_MAX_BANDWIDTH;
    if ((conf.presence & both) != both || conf.min_bandwidth == 0 || conf.max_bandwidth == 0 ||
        conf.max_bandwidth >= conf.min_bandwidth)
        return 0;
    kit::catalogue(session, 438);
    kit::error(session, kit::ERR_VALUE,
               "The Maximum bandwidth setting cannot be lower than the Guaranteed bandwidth setting");
    return -1;
}

// A platform that gives no number sets no limit.
int capacity_check(int session) {
    int limit = kit::platform_query_int(13, nullptr);
    if (limit <= 0) return 0;
    // The comparison is strict because the add needs a free place: with a limit of 100, a count of
    // 99 passes and a count of 100 is refused.
    if (kit::count(session, "/profile/traffic-mgmt-list/traffic-mgmt") < limit) return 0;
    return kit::refuse(session, 132,
                       "Your configuration includes the maximum number of allowed traffic management actions (%d). "
                       "You cannot add a new traffic management action.",
                       {limit});
}

// The user of an action: an abstract policy whose concrete policy runs it,
// else an application action.
std::optional<std::string> action_user(const std::string &name) {
    // The concrete policy is only a step on the way: its name is looked up among the abstract
    // policies, and the abstract policy's name is what gets reported. If no abstract policy lists
    // it, the search goes on to the application actions.
    std::optional<std::string> policy = kit::first_text(kit::xpath(
        "/profile/policy-list/policy[forward-traffic-mgmt={} or reverse-traffic-mgmt={}][1]/name", name, name));
    if (policy) {
        std::optional<std::string> owner =
            kit::first_text(kit::xpath("/profile/abs-policy-list/abs-policy[policy-list/policy={}]/name", *policy));
        if (owner) return owner;
    }
    // The fall-through setting is tried before the per-application entries, so an action used in
    // both ways is reported through the first. No result from either means the action is free to
    // go.
    std::optional<std::string> app =
        kit::first_text(kit::xpath("/profile/app-action-list/app-action[fallthrough-traffic-mgmt={}][1]/name", name));
    if (app) return app;
    return kit::first_text(kit::xpath("/profile/app-action-list/app-action[allow-list/app/traffic-mgmt={}]/name", name));
}

// The action's name is taken from the stored record rather than picked out of the XPath, so the
// path may select the action by any predicate. Text that does not decode as one action is refused.
int delete_check(int session, const char *xpath) {
    std::optional<std::string> stored = kit::get_direct(session, xpath);
    if (!stored) {
        kit::error(session, kit::ERR_VALUE, "Traffic managment action doesn't exist.");
        return -1;
    }
    kit::record<action_record> action(KIT_BINDING(traffic_mgmt), "traffic-mgmt");
    if (!action.valid() || action.decode(*stored) != 0) {
        kit::error(session, kit::ERR_BRIDGE_RECORD, "failed to convert xml string to C structure");
        return kit::fail(session, "traffic-mgmt-list: a delete must name one traffic management action");
    }
    std::string name = kit::text_of(action->name);
    std::optional<std::string> user = action_user(name);
    if (!user) return 0;
    // The message forms are made only after the search, which must use the name exactly as stored.
    std::string shown = kit::message_text(name), by = kit::message_text(*user);
    kit::catalogue(session, 435, {shown, by});
    kit::error(session, kit::ERR_VALUE, "Traffic management %s cannot be deleted because it is used by %s.",
               shown.c_str(), by.c_str());
    return -1;
}

int traffic_mgmt_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    // A fragment is read before anything else: one that is not a whole
    // action is refused whatever the operation.
    const action_record *action = nullptr;
    // Declared outside the block because action may point into this record, which has to live
    // until the bandwidth check has read it.
    std::optional<kit::record<action_record>> decoded;
    if (xml != nullptr) {
        // The request's own decoded record is used when there is one; otherwise the text is
        // decoded here.
        action = kit::request_record<action_record>(KIT_BINDING(traffic_mgmt), "traffic-mgmt", xml);
        if (action == nullptr) {
            decoded.emplace(KIT_BINDING(traffic_mgmt), "traffic-mgmt");
            if (!decoded->valid() || decoded->decode(std::string(xml), session) != 0)
                return kit::fail(session, "traffic-mgmt-list: the fragment is not one traffic management action");
            action = decoded->get();
        }
    }
    int kind = kit::operation(session);
    if (kind == kit::OP_ADD || kind == kit::OP_UPDATE) {
        // Reached with no action only when xml was null, as a fragment that failed to decode has
        // already returned.
        if (action == nullptr) return kit::fail(session, "traffic management check without a fragment");
        if (bandwidth_check(session, *action) != 0) return -1;
        // Only an add raises the number of actions, so an update still passes on a platform that
        // is already full.
        return kind == kit::OP_ADD ? capacity_check(session) : 0;
    }
    if (kind != kit::OP_DELETE) return 0;
    if (xpath == nullptr) return kit::fail(session, "traffic management delete check without an XPath");
    return delete_check(session, xpath);
}

}  // namespace

}  // namespace validators

KIT_REGISTER(traffic_mgmt_list_validator,
             kit::register_validator("traffic-mgmt-list", validators::traffic_mgmt_list_validate))
