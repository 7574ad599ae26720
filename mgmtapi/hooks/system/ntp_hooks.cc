// When the appliance answers NTP queries, clients need an enabled policy of
// service "NTP" that leads to the appliance. An update that switches NTP
// and its queries on keeps such a policy, re-enables a disabled one that
// leads only to the appliance, or adds "NTP Server". It never removes a
// policy and leaves the section's fragment as it is.
#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/ntp_conf.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/services/vpn_builders.h"

namespace hooks {

int ntp_conf_update_cb(int session, const char *xpath, char **xml);

namespace {

const char *const kAppliance = "Kelbryn";
const char *const kPolicyName = "NTP Server";
const char *const kPolicyList = "/profile/abs-policy-list";
// true_false members: 0 is "true", 1 is "false".
const uint16_t kTrue = 0, kFalse = 1;

bool alias_holds_appliance(int session, const char *alias) {
    return kit::exists(session, kit::xpath("/profile/alias-list/alias[name={}][1]/alias-member-list/"
                                           "alias-member[type='2' and alias-name='Kelbryn']",
                                           alias));
}

bool alias_has_second_member(int session, const char *alias) {
    return kit::exists(session,
                       kit::xpath("/profile/alias-list/alias[name={}][1]/alias-member-list/alias-member[2]", alias));
}

int policy_add(int session) {
    std::string name = kPolicyName;
    if (kit::exists(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kPolicyName))) {
        std::optional<std::string> unique = objects::unique_name(session, kPolicyList, kPolicyName, nullptr);
        if (!unique) return kit::fail(session, "Failed to get a unique name for the policy NTP Server");
        name = *unique;
    }
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || abs_policy_defaults_set(policy.get(), name.c_str(), "NTP") != 0)
        return kit::fail(session, "Failed to allocate the policy NTP Server");
    policy->presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST |
                        ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    policy->settings.apply_one_to_one_nat_rules = kFalse;
    policy->settings.apply_dnat_global = kFalse;
    policy->settings.apply_dnat_all_traffic = kFalse;
    if (policy_member_list_add(&policy->abs_from_alias_member_list, "Any-Optional") != 0 ||
        policy_member_list_add(&policy->abs_from_alias_member_list, "Any-Trusted") != 0 ||
        policy_member_list_add(&policy->abs_to_alias_member_list, kAppliance) != 0)
        return kit::fail(session, "Failed to allocate the policy NTP Server");
    std::optional<std::string> text = policy.encode();
    if (!text) return kit::fail(session, "Failed to convert policy:NTP Server to xml string");
    return kit::add(session, kPolicyList, *text, -1);
}

// Makes sure an enabled "Allow" policy of service NTP leads to the appliance.
int policy_check(int session) {
    std::optional<std::string> found =
        kit::get(session, std::string("/profile/abs-policy-list/abs-policy[service='NTP']"));
    if (!found || found->empty()) return policy_add(session);

    kit::record<Abs_Policy_List_Type> list(KIT_BINDING(abs_policy_list), "abs-policy-list");
    if (!list.valid()) return kit::fail(session, "Failed to allocate the NTP policies");
    if (int rc = list.decode("<abs-policy-list>" + *found + "</abs-policy-list>", session); rc != 0) {
        kit::fail(session, "Failed to convert the NTP policies to c structure");
        return rc;
    }

    Abs_Policy_Type *candidate = nullptr;
    for (Abs_Policy_Type *policy : kit::items<Abs_Policy_Type>(list->_elemList)) {
        const char *firewall = abs_policy_firewall_to_text(policy->firewall);
        if (firewall == nullptr || std::string(firewall) != "Allow") continue;
        if (!(policy->presence & ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST)) continue;
        auto members = kit::items<Abs_Alias_Member_Type>(policy->abs_to_alias_member_list._elemList);
        const bool enabled = policy->enabled == kTrue;
        for (const Abs_Alias_Member_Type *member : members) {
            if (member->tag != ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME) continue;
            const std::string alias = kit::text_of(member->u.alias_name);
            if (enabled) {
                if (alias == kAppliance || alias == "Any" || alias_holds_appliance(session, alias.c_str()))
                    return 0;  // such a policy exists: nothing is written
                continue;
            }
            if (candidate != nullptr || members.size() > 1) break;
            if (alias == kAppliance ||
                (alias_holds_appliance(session, alias.c_str()) && !alias_has_second_member(session, alias.c_str()))) {
                candidate = policy;
                break;
            }
        }
    }
    if (candidate == nullptr) return policy_add(session);

    candidate->enabled = kTrue;
    const std::string name = kit::text_of(candidate->name);
    std::optional<std::string> text = kit::encode_record(candidate, KIT_BINDING(abs_policy), "abs-policy");
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert policy:%s to xml string",
                   kit::message_text(name, 63).c_str());
        return -1;
    }
    return kit::update(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", name), *text);
}

}  // namespace

int ntp_conf_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return kit::fail(session, "pointer is null");
    kit::record<Ntp_Conf_Type> conf(KIT_BINDING(ntp_conf), "ntp-conf");
    if (!conf.valid()) return kit::fail(session, "Failed to allocate ntp-conf");
    if (int rc = conf.decode(*xml, session); rc != 0) {
        kit::fail(session, "Failed to convert xml string to c structure ntp-conf");
        return rc;
    }
    if (conf->ntp_enabled == 0 || !(conf->presence & NTP_CONF_TYPE_HAS_NTP_QUERY_ENABLED) ||
        conf->ntp_query_enabled == 0)
        return 0;
    return policy_check(session);
}

}  // namespace hooks

KIT_REGISTER(ntp_conf_row, kit::register_hook({"/profile/system-parameters/ntp-conf", nullptr, nullptr, nullptr,
                                               hooks::ntp_conf_update_cb}))
