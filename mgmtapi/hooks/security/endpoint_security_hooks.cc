// Endpoint security: switching it on adds the built-in policy that lets the
// mobile devices reach the exception list; switching it off removes that
// policy and both of its aliases. Global compliance enforcement follows the
// section's switch whatever the caller wrote.
#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/endpoint_security.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/vpn_builders.h"

namespace hooks {

int endpoint_security_add_cb(int session, char **xml);
int endpoint_security_update_cb(int session, const char *xpath, char **xml);

namespace {

const char *const kPolicyName = "QV-Endpoint-Security-Exception";
const char *const kDevicesAlias = "QV-Mobile-Security";
const char *const kExceptionAlias = "QV-Exception-List";

kit::built_xpath policy_xpath() { return kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kPolicyName); }
kit::built_xpath alias_xpath(const char *name) { return kit::xpath("/profile/abs-alias-list/abs-alias[name={}]", name); }

int policy_add(int session) {
    if (kit::exists(session, policy_xpath())) return 0;  // an existing policy is left alone
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || abs_policy_defaults_set(policy.get(), kPolicyName, "Any") != 0)
        return kit::fail(session, "Failed to allocate the endpoint-security policy.");
    policy->property = 32;
    policy->presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST |
                        ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    policy->settings.log_enabled = 0;  // "true"
    policy->settings.log_for_report = 1;
    policy->settings.presence |= SETTINGS_TYPE_HAS_LOG_FOR_REPORT;
    if (policy_member_list_add(&policy->abs_from_alias_member_list, kDevicesAlias) != 0 ||
        policy_member_list_add(&policy->abs_to_alias_member_list, kExceptionAlias) != 0)
        return kit::fail(session, "Failed to allocate the endpoint-security policy.");
    std::optional<std::string> text = policy.encode();
    if (!text) return kit::fail(session, "Failed to convert the endpoint-security policy to xml string.");
    return kit::add(session, "/profile/abs-policy-list", *text, -1);
}

int policy_remove(int session) {
    if (kit::exists(session, policy_xpath()) && kit::remove(session, policy_xpath()) != 0)
        return kit::fail(session, "Failed to remove endpoint-security policy.");
    if (kit::object_exists(session, alias_xpath(kDevicesAlias)) && kit::remove(session, alias_xpath(kDevicesAlias)) != 0)
        return kit::fail(session, "Failed to remove endpoint-security alias.");
    if (kit::object_exists(session, alias_xpath(kExceptionAlias)) &&
        kit::remove(session, alias_xpath(kExceptionAlias)) != 0)
        return kit::fail(session, "Failed to remove endpoint-security alias.");
    return 0;
}

int section_apply(int session, char **xml) {
    if (xml == nullptr || *xml == nullptr) return kit::fail(session, "pointer is null");
    if (int rc = kit::add_if_absent(session, "/profile", "/profile/endpoint-security", "<endpoint-security/>");
        rc != 0) {
        kit::fail(session, "Failed to add endpoint-security.");
        return rc;
    }
    kit::record<Endpoint_Security_Type> section(KIT_BINDING(endpoint_security), "endpoint-security");
    int rc = section.valid() ? section.decode(*xml, session) : -1;
    if (rc != 0) {
        kit::fail(session, "Failed to convert xml string to c structure endpoint-security");
        return rc;
    }
    const bool stored_on = kit::exists(session, std::string("/profile/endpoint-security[enabled=1]"));
    const bool on = section->enabled != 0;
    if (stored_on != on) {
        rc = on ? policy_add(session) : policy_remove(session);
        if (rc != 0) {
            kit::fail(session, "Failed to update mobile security policy");
            return rc;
        }
    }
    section->global_compliance_enforcement = on ? 1 : 0;
    section->presence |= ENDPOINT_SECURITY_TYPE_HAS_GLOBAL_COMPLIANCE_ENFORCEMENT;
    // The schema's order, so that a member the caller left out lands in its place.
    for (size_t i = 0; i < sizeof section->order; ++i) section->order[i] = static_cast<uint8_t>(i);
    std::optional<std::string> text = section.encode();
    if (!text) return kit::fail(session, "Failed to convert endpoint-security to xml string");
    if (!kit::fragment_replace(xml, *text)) return kit::fail(session, "Failed to allocate endpoint-security");
    return 0;
}

}  // namespace

int endpoint_security_add_cb(int session, char **xml) { return section_apply(session, xml); }

int endpoint_security_update_cb(int session, const char *, char **xml) { return section_apply(session, xml); }

}  // namespace hooks

KIT_REGISTER(endpoint_security_row,
             kit::register_hook({"/profile/endpoint-security", hooks::endpoint_security_add_cb, nullptr, nullptr,
                                 hooks::endpoint_security_update_cb}))
