// Threat correlation: the account identifier is stored enciphered, and the
// built-in policy that lets the trusted networks reach the service's
// regional endpoints follows the section's switch.
#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_alias_list.h"
#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/threat_correlation.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/vpn_builders.h"

namespace hooks {

namespace {

const char *const kSection = "/profile/threat-correlation";
const char *const kPolicyName = "Quorvane Hazard Zone Response";
const char *const kPolicyXpath = "/profile/abs-policy-list/abs-policy[name='Quorvane Hazard Zone Response']";
const char *const kService = "QV-HZR-Host-Sensor";
// The service's regional endpoints, in the order the deployment lists them.
const char *const kEndpoints[] = {
    "hzr-us-east.quorvane.example",  "hzr-us-west.quorvane.example",  "hzr-ca.quorvane.example",
    "hzr-eu-west.quorvane.example",  "hzr-eu-central.quorvane.example", "hzr-uk.quorvane.example",
    "hzr-ap-south.quorvane.example", "hzr-ap-east.quorvane.example",  "hzr-au.quorvane.example",
    "hzr-jp.quorvane.example",
};

int domain_member_add(Abs_Alias_Member_List_Type *list, const char *host) {
    auto *item = kit::item_new<Abs_Alias_Member_Type>(abs_alias_member_init);
    if (item == nullptr) return -1;
    item->tag = ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE;
    item->u.tuple.address.tag = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_DOMAIN;
    if (!kit::set_copy(item->u.tuple.address.u.domain.domain, host)) return -1;
    return kit::list_append(abs_alias_member_list_append, list, item) > 0 ? 0 : -1;
}

std::optional<std::string> policy_text() {
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || abs_policy_defaults_set(policy.get(), kPolicyName, kService) != 0) return std::nullopt;
    Abs_Policy_Type &p = *policy.get();
    p.presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST |
                  ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    if (policy_member_list_add(&p.abs_from_alias_member_list, "Any-Trusted") != 0) return std::nullopt;
    for (const char *host : kEndpoints)
        if (domain_member_add(&p.abs_to_alias_member_list, host) != 0) return std::nullopt;
    if (!kit::set_copy(p.settings.dnat_src_ip, "")) return std::nullopt;
    return policy.encode();
}

// Adds the built-in policy when switched on, removes it when switched off;
// a policy already under the built-in name is left alone.
int policy_follow(int session, bool on) {
    std::optional<std::string> stored = kit::get_direct(session, "/profile/threat-correlation/enabled/text()");
    bool stored_on = stored && *stored != "0";
    bool exists = kit::exists(session, kPolicyXpath);
    if (on && !stored_on) {
        if (exists) return 0;
        std::optional<std::string> text = policy_text();
        if (!text) return kit::fail(session, "Failed to build the threat correlation policy.");
        return kit::add(session, "/profile/abs-policy-list", *text, -1);
    }
    if (!on && stored_on && exists) return kit::remove(session, kPolicyXpath);
    return 0;
}

int threat_correlation_write(int session, char **xml, bool adding) {
    if (xml == nullptr || *xml == nullptr) return -1;
    // An add writes the section itself: an empty one first would make the
    // singleton two.
    if (!adding && !kit::exists(session, kSection)) {
        int status = kit::add_if_absent(session, "/profile", kSection, "<threat-correlation/>");
        if (status != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to add /profile/threat-correlation element.");
            return status;
        }
    }
    kit::record<Threat_Correlation_Type> section(KIT_BINDING(threat_correlation), "threat-correlation");
    if (!section.valid()) return -1;
    int status = section.decode(*xml);
    if (status != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to convert xml string to threat-correlation structure");
        return status;
    }
    if ((section->presence & THREAT_CORRELATION_TYPE_HAS_ACCOUNT_ID) && kit::has_text(section->account_id)) {
        std::optional<std::string> stored = kit::password_crypt(section->account_id.text, kit::ENCIPHER);
        if (!stored || !kit::set_copy(section->account_id, *stored))
            return kit::fail(session, "failed to encrypt threat correlation account-id");
        section->account_id.cdata = 0;
    }
    bool on = (section->presence & THREAT_CORRELATION_TYPE_HAS_ENABLED) && section->enabled != 0;
    status = policy_follow(session, on);
    if (status != 0) return status;
    std::optional<std::string> text = section.encode();
    if (!text) return kit::fail(session, "failed to convert threat-correlation structure to xml string");
    if (!kit::fragment_replace(xml, *text)) return kit::fail(session, "failed to replace the threat-correlation fragment");
    return 0;
}

int threat_correlation_add_cb(int session, char **xml) { return threat_correlation_write(session, xml, true); }
int threat_correlation_update_cb(int session, const char *, char **xml) {
    return threat_correlation_write(session, xml, false);
}

char *threat_correlation_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    std::optional<std::string> stored = kit::get_direct(session, xpath);
    if (!stored) return nullptr;
    // A read of one of the section's fields answers it as stored.
    if (kit::root_name(stored->c_str()) != "threat-correlation") return kit::answer(*stored);
    kit::record<Threat_Correlation_Type> section(KIT_BINDING(threat_correlation), "threat-correlation");
    if (!section.valid() || section.decode(*stored) != 0) return nullptr;
    if ((section->presence & THREAT_CORRELATION_TYPE_HAS_ACCOUNT_ID) && kit::has_text(section->account_id)) {
        std::optional<std::string> clear = kit::password_crypt(section->account_id.text, kit::DECIPHER);
        if (!clear || !kit::set_copy(section->account_id, *clear)) {
            kit::fail(session, "failed to decrypt threat correlation account-id");
            return nullptr;
        }
    }
    std::optional<std::string> text = section.encode();
    return text ? kit::answer(*text) : nullptr;
}

}  // namespace

}  // namespace hooks

KIT_REGISTER(threat_correlation_row,
             kit::register_hook({"/profile/threat-correlation", hooks::threat_correlation_add_cb,
                                 hooks::threat_correlation_get_cb, nullptr, hooks::threat_correlation_update_cb}))
