// Release step 11.4.1: IPS becomes a per-policy monitor flag and a global
// block, application control gets its global action, the built-in directory
// domain is named after its search base, three built-in services lose their
// idle time-outs and a disabled DNS forwarding block goes.
#include "mgmtapi/conversion/releases_11/step_11_4_1.h"

#include <libxml/tree.h>

#include <cctype>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/bindings/ips.h"
#include "mgmtapi/bindings/policy_list.h"
#include "mgmtapi/bindings/ras_user_group_list.h"
#include "mgmtapi/bindings/sslvpn_list.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

// Runs the 11.4.1 conversion as six workers in a fixed order, ending at the first non-zero result.
// The IPS worker has the strictest order: it collects the proxy actions with IPS enabled, flags
// the abstract policies that use them, reads those stored flags back to flag the listed policies,
// and adds the global block last, because that block is what marks the conversion as done. The
// directory rename likewise changes the references first and the domain itself last. The remaining
// work is small updates that first check whether there is something to change. For
// already_converted, any non-zero answer counts as converted.
bool already_converted(int session, const char *label, const char *xpath, conversion_request *request) {
    return conversion_xpath_exists(session, label, xpath, request) != 0;
}

namespace {

const char kSystemParameters[] = "/profile/system-parameters";
// The same name is spelled out again in the xpaths of rename_active_directory_domain, so a change
// here has to be made there too.
const char kActiveDirectory[] = "Active Directory";

// ---- IPS ------------------------------------------------------------------

// The monitor flags each stored abstract policy holds, by its name, from one
// walk of the list; a name held by more than one policy (or a policy of more
// than one name) is counted twice, and asked of the configuration itself.
struct stored_flags {
    // Exactly 1 means one policy with one name, the only case in which set_abs_policy_flags relies
    // on the two flags below.
    int holders = 0;
    // Both stay false when the policy has no monitor flag, or one whose text is neither "true" nor
    // "false".
    bool is_true = false, is_false = false;
};

std::unordered_map<std::string, stored_flags> abs_policy_flags_stored() {
    std::unordered_map<std::string, stored_flags> out;
    xmlNodePtr profile = kit::profile_root();
    // An empty map is harmless to the caller: a name that is not found in it is looked up by xpath
    // instead.
    if (profile == nullptr) return out;
    kit::each_child_named(profile, "abs-policy-list", [&](xmlNodePtr list) {
        kit::each_child_named(list, "abs-policy", [&](xmlNodePtr policy) {
            std::vector<std::string> names;
            bool is_true = false, is_false = false;
            kit::each_child_named(policy, "name", [&](xmlNodePtr name) { names.push_back(node_content(name)); });
            kit::each_child_named(policy, "settings", [&](xmlNodePtr settings) {
                kit::each_child_named(settings, "ips-monitor-enabled", [&](xmlNodePtr flag) {
                    const std::string text = node_content(flag);
                    is_true = is_true || text == "true";
                    is_false = is_false || text == "false";
                });
            });
            for (const std::string &name : names) {
                stored_flags &flags = out[name];
                // One policy with one name gives 1. Two policies sharing a name give 1 + 1 = 2,
                // and one policy with two names gives 2 for each of them. Anything above 1 sends
                // the caller to the xpath check.
                flags.holders += names.size() == 1 ? 1 : 2;
                flags.is_true = flags.is_true || is_true;
                flags.is_false = flags.is_false || is_false;
            }
        });
    });
    return out;
}

int set_abs_policy_flags(int session, conversion_request *request, const std::unordered_set<std::string> &ips_actions,
                         bool &some_uses) {
    kit::record<Abs_Policy_List_Type> list(KIT_BINDING(abs_policy_list), "abs-policy-list");
    if (!list.valid()) return -1;
    // Only a negative result is an error. An absent list, answered with 0, lets the conversion go
    // on to the global block with `some_uses` still false.
    if (int status = read_stored(session, std::string("/profile/abs-policy-list"), list); status < 0) {
        kit::conversion_error(request, "ips failed in xml2c for abs-policy-list.");
        return status;
    }
    int result = 0;
    // Each update below changes the policies of its own name only.
    const std::unordered_map<std::string, stored_flags> stored = abs_policy_flags_stored();
    for (const Abs_Policy_Type *policy : kit::items<Abs_Policy_Type>(list->_elemList)) {
        const std::string name = kit::text_of(policy->name);
        // A policy without a proxy action counts as not using IPS and gets an explicit "false"
        // rather than no flag at all.
        const bool uses = kit::has_text(policy->settings.proxy) && ips_actions.count(kit::text_of(policy->settings.proxy));
        // Gathered before the checks that skip a policy, so one that already has the right flag
        // still counts towards enabling the global block.
        some_uses = some_uses || uses;
        const char *value = uses ? "true" : "false";
        auto known = stored.find(name);
        // The quick way out: for an unambiguous name whose stored flag already has the wanted
        // value, neither the xpath lookup nor the update is needed.
        if (known != stored.end() && known->second.holders == 1 && (uses ? known->second.is_true : known->second.is_false))
            continue;
        const kit::built_xpath already = kit::xpath(
            uses ? "/profile/abs-policy-list/abs-policy[name={}]/settings[ips-monitor-enabled='true']"
                 : "/profile/abs-policy-list/abs-policy[name={}]/settings[ips-monitor-enabled='false']",
            name);
        if (kit::exists(session, already)) continue;
        const std::string fragment = std::string("<ips-monitor-enabled>") + value + "</ips-monitor-enabled>";
        if (kit::update(session, kit::write_mode::INTERNAL,
                        kit::xpath("/profile/abs-policy-list/abs-policy[name={}]/settings/ips-monitor-enabled", name),
                        fragment) != 0) {
            // The others still get their flags; the step fails at the end.
            kit::conversion_error(request, "ips failed in update for abs-policy-list.");
            result = -1;
        }
    }
    return result;
}

int set_policy_flags(int session, conversion_request *request) {
    kit::record<Policy_List_Type> list(KIT_BINDING(policy_list), "policy-list");
    // Three outcomes: 0 means there is no policy list and nothing to flag, a negative value is a
    // read failure, and a positive one leaves the decoded list ready for the loop below.
    const int read = read_stored(session, std::string("/profile/policy-list"), list);
    if (read == 0) return 0;
    if (read < 0) {
        kit::conversion_error(request, "ips failed in xml2c for policy-list.");
        return -1;
    }
    std::unordered_set<std::string> flagged;
    // Queries the stored configuration, not the records of set_abs_policy_flags, so that function
    // has to have written its flags first. The result is the set of policy names listed under
    // abstract policies that are flagged true.
    for (std::string &name : kit::snapshot_texts(kit::xpath(
             "/profile/abs-policy-list/abs-policy[settings/ips-monitor-enabled='true']/policy-list/policy")))
        flagged.insert(std::move(name));
    // The flag written in each stored policy; a list that holds a name twice
    // (or an item without one) is written back policy by policy.
    if (current_step_road() == step_road::CHEAPER) {
        const int edited = set_item_child_in_place(
            session, "/profile/policy-list", "policy", nullptr, "ips-monitor-enabled",
            [&](const std::string &name) -> std::optional<std::string> { return flagged.count(name) ? "1" : "0"; });
        if (edited < 0) kit::conversion_error(request, "ips failed in update for policy.");
        // 0 means the flags were written in place and a negative value is a failure; both are
        // final. A positive answer means the list could not be edited that way and falls through
        // to the loop.
        if (edited <= 0) return edited;
    }
    int result = 0;
    for (Policy_List_Type_policy *policy : kit::items<Policy_List_Type_policy>(list->_elemList)) {
        const std::string name = kit::text_of(policy->name);
        policy->ips_monitor_enabled = flagged.count(name) != 0 ? 1 : 0;
        policy->presence |= POLICY_LIST_TYPE_POLICY_HAS_IPS_MONITOR_ENABLED;
        std::optional<std::string> text = kit::encode_record(policy, KIT_BINDING(policy), "policy");
        // A failure is recorded and the loop goes on, so the remaining policies still get their
        // flags before the function reports -1.
        if (!text || kit::update(session, kit::write_mode::INTERNAL,
                                 kit::xpath("/profile/policy-list/policy[name={}]", name), *text) != 0) {
            kit::conversion_error(request, "ips failed in update for policy.");
            result = -1;
        }
    }
    return result;
}

// Sets the log value and the presence bits only after the action text was recognised; on an
// unknown text it answers false with those untouched.
bool set_threat_action(Ips_Threat_Action_Type &level, const char *action, bool log) {
    if (ips_action_from_text(action, static_cast<int>(std::strlen(action)), &level.action) != 0) return false;
    level.log = log ? 1 : 0;
    level.presence |= IPS_THREAT_ACTION_TYPE_HAS_ACTION | IPS_THREAT_ACTION_TYPE_HAS_LOG;
    return true;
}

int add_ips_block(int session, conversion_request *request, bool enabled) {
    if (int result = require_section(session, request, "11.4.1", "system-parameters settings", kSystemParameters);
        result != 0)
        return result;
    kit::record<Ips_Type> ips(KIT_BINDING(ips), "ips");
    // Stays empty when the record is invalid, a threat action is not recognised or the encode
    // fails, so the single test before the add covers all three cases.
    std::optional<std::string> text;
    if (ips.valid()) {
        ips->enabled = enabled ? 1 : 0;
        Ips_Threat_Level_Type &levels = ips->threat_level;
        // The calls are chained with &&, so the first level that fails stops the rest and nothing
        // is encoded.
        if (set_threat_action(levels.critical, "Drop", true) && set_threat_action(levels.high, "Drop", true) &&
            set_threat_action(levels.medium, "Drop", true) && set_threat_action(levels.low, "Drop", true) &&
            set_threat_action(levels.info, "Allow", false))
            text = ips.encode();
    }
    const int result =
        text ? kit::add(session, kit::write_mode::INTERNAL, std::string(kSystemParameters), *text, -1) : -1;
    if (result != 0) kit::conversion_error(request, "failed in add ips.");
    return result;
}

int convert_ips_settings(int session, conversion_request *request) {
    // The element tested here belongs to the block written last. A run that failed while setting
    // flags therefore starts over, and abstract policies already flagged correctly are passed
    // over.
    if (already_converted(session, "IPS", "/profile/system-parameters/ips/enabled", request)) return 0;
    std::unordered_set<std::string> ips_actions;
    // The `.//` finds an enabled ips element at any depth inside the action, so the place where a
    // kind of proxy action keeps it does not matter.
    for (std::string &name : kit::snapshot_texts(
             kit::xpath("/profile/proxy-action-list/proxy-action[.//ips/enabled='true']/proxy-name")))
        ips_actions.insert(std::move(name));
    bool some_uses = false;
    if (int result = set_abs_policy_flags(session, request, ips_actions, some_uses); result != 0) return result;
    if (int result = set_policy_flags(session, request); result != 0) return result;
    // The block is added either way; only its enabled value depends on use. If a proxy action has
    // IPS on but no abstract policy names it, `some_uses` is false and the block goes in with
    // enabled 0.
    return add_ips_block(session, request, some_uses);
}

// ---- application control --------------------------------------------------

int add_global_app_action(int session, conversion_request *request) {
    const std::string kList = "/profile/app-action-list";
    // Any stored application action ends the edit, whatever its name, so this fills only a missing
    // or empty list.
    if (kit::exists(session, kList + "/app-action")) return 0;
    // An empty list stored takes the action: a second list would be one too many.
    const bool has_list = kit::exists(session, kList);
    kit::tree_fragment list(has_list ? "app-action" : "app-action-list");
    // A null parent stands for the root of the fragment. With a stored list the root is the
    // app-action itself and the fields go straight into it; without one the root is the list and
    // the action is created inside it first.
    xmlNodePtr action = has_list ? nullptr : list.add(nullptr, "app-action");
    list.add(action, "name", "Global");
    list.add(action, "property", "4");
    list.add(action, "fallthrough", "Allow");
    // The results of the single adds are not tested above; list.ok is checked once here, before
    // the document is moved into the call.
    const int result =
        list.ok ? kit::add_node(session, kit::write_mode::INTERNAL, has_list ? kList : "/profile", std::move(list.doc), -1)
                : -1;
    if (result != 0) kit::conversion_error(request, "failed in app-action-list.");
    return result;
}

// ---- directory domain -------------------------------------------------------

// The DNS name a search base spells with its "dc=" components, "" for none.
std::string domain_of_search_base(const std::string &base) {
    // For "ou=staff,dc=corp,dc=example" the first match takes "corp" and stops at the comma, the
    // next search finds another component and adds a dot, and "example" completes "corp.example".
    // The search for "dc=" is case-sensitive.
    std::string out;
    size_t at = base.find("dc=");
    while (at != std::string::npos) {
        size_t end = at + 3;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        while (end < base.size() && (std::isalnum(static_cast<unsigned char>(base[end])) != 0 || base[end] == '_' ||
                                     base[end] == '-'))
            ++end;
        out.append(base, at + 3, end - at - 3);
        at = base.find("dc=", end);
        // The dot is added only once a further component is known to follow, so the result has no
        // trailing dot.
        if (at != std::string::npos) out += '.';
    }
    return out;
}

bool is_directory(const mgmt_text &domain) { return std::strcmp(kit::text_of(domain), kActiveDirectory) == 0; }

// Reads a stored list (none of those renamed has a read handler that would
// answer otherwise), renames what `rename` finds in each item and writes the
// changed items back; an absent list is skipped.
template <typename List, typename Item, typename Rename>
int rename_in_list(int session, conversion_request *request, const kit::binding_ops &list_ops, const char *list_tag,
                   const kit::binding_ops &item_ops, const char *item_tag, const char *item_xpath,
                   const char *failure, Rename rename) {
    const std::string list_xpath = std::string("/profile/") + list_tag;
    kit::record<List> list(list_ops, list_tag);
    if (!list.valid()) return -1;
    const int read = read_stored(session, list_xpath, list);
    if (read == 0) return 0;
    if (read < 0) {
        kit::conversion_error(request, failure);
        return read;
    }
    for (Item *item : kit::items<Item>(list->_elemList)) {
        // The callback both edits the item and decides whether it is written, so it must answer
        // true only after a change.
        if (!rename(*item)) continue;
        std::optional<std::string> text = kit::encode_record(item, item_ops, item_tag);
        // Writes the single item, addressed by its own name, and not the whole list. The first
        // failure ends the function; items updated before it are already written.
        if (!text || kit::update(session, kit::write_mode::INTERNAL, kit::xpath(item_xpath, kit::text_of(item->name)),
                                 *text) != 0) {
            kit::conversion_error(request, failure);
            return -1;
        }
    }
    return 0;
}

int rename_active_directory_domain(int session, conversion_request *request) {
    // A configuration without such a domain, or whose domain has no search base, has nothing to
    // rename and counts as success.
    std::optional<std::string> base = kit::first_text(kit::xpath(
        "/profile/auth-domain-list/auth-domain[name='Active Directory' and type=3]/ldap[1]/search-base"));
    if (!base) return 0;
    const std::string domain = domain_of_search_base(*base);
    // A base that spells no name keeps the domain as it is.
    if (domain.empty()) return 0;

    // Groups, user groups and SSL VPN entries are renamed before the domain. If one of them fails,
    // the domain still has its old name, so a repeated run finds the search base again and carries
    // on; entries renamed earlier no longer match and are skipped.
    int result = rename_in_list<Auth_Group_List_Type, Auth_Group_Type>(
        session, request, KIT_BINDING(auth_group_list), "auth-group-list", KIT_BINDING(auth_group), "auth-group",
        "/profile/auth-group-list/auth-group[name={}]", "Failed in auth-group in Active Directory",
        [&](Auth_Group_Type &group) {
            for (auto *item : kit::items<Auth_Group_Type_auth_group_item_item>(group.auth_group_item._elemList)) {
                // Only this kind of item carries a domain reference of its own, and one whose
                // inner choice is unset (tag 0) is passed over, so other members of the group are
                // not touched.
                if (item->choice.tag != AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_TAG_GROUP_1) continue;
                auto &member = item->choice.u.group_1;
                if (member.choice.tag == 0 || !is_directory(member.auth_domain)) continue;
                return kit::set_copy(member.auth_domain, domain);
            }
            return false;
        });
    if (result != 0) return result;
    result = rename_in_list<Ras_User_Group_List_Type, Ras_User_Group_Type>(
        session, request, KIT_BINDING(ras_user_group_list), "ras-user-group-list", KIT_BINDING(ras_user_group),
        "ras-user-group", "/profile/ras-user-group-list/ras-user-group[name={}]",
        "Failed in ras-user-group in Active Directory", [&](Ras_User_Group_Type &group) {
            return is_directory(group.auth_domain) && kit::set_copy(group.auth_domain, domain);
        });
    if (result != 0) return result;
    result = rename_in_list<Sslvpn_List_Type, Sslvpn_Type>(
        session, request, KIT_BINDING(sslvpn_list), "sslvpn-list", KIT_BINDING(sslvpn), "sslvpn",
        "/profile/sslvpn-list/sslvpn[name={}]", "Failed in sslvpn in Active Directory", [&](Sslvpn_Type &sslvpn) {
            return is_directory(sslvpn.auth.domain) && kit::set_copy(sslvpn.auth.domain, domain);
        });
    if (result != 0) return result;
    std::optional<std::string> name = kit::element_text("name", domain);
    // Selects the name element by its old text, so this update stops matching once the domain has
    // been renamed.
    result = name ? kit::update(session, kit::write_mode::INTERNAL,
                                std::string("/profile/auth-domain-list/auth-domain/name[text()='Active Directory']"),
                                *name)
                  : -1;
    if (result != 0) kit::conversion_error(request, "Failed in auth-domain in Active Directory");
    return result;
}

// ---- services and DNS forwarding ------------------------------------------------

int reset_service_idle_timeouts(int session, conversion_request *request) {
    for (const char *service : {"TCP", "UDP", "Any"}) {
        // The path leads to the idle-timeout element itself, so a service stored without that
        // element is skipped too and does not gain one.
        const kit::built_xpath timeout = kit::xpath("/profile/service-list/service[name={}]/idle-timeout", service);
        // A configuration without the service has nothing to reset.
        if (!kit::exists(session, timeout)) continue;
        if (kit::update(session, kit::write_mode::INTERNAL, timeout, "<idle-timeout>0</idle-timeout>") != 0) {
            kit::conversion_error_if_none(request, std::string("Failed to reset the idle timeout of service ") +
                                                       service + ".");
            return -1;
        }
    }
    return 0;
}

int remove_disabled_dns_forwarding(int session, conversion_request *request) {
    const std::string forwarding = "/profile/system-parameters/dns-forwarding";
    // XPath compares with 1 as a number, so a block whose enabled element is missing or holds
    // another value counts as disabled and is removed.
    if (!kit::exists(session, forwarding) || kit::exists(session, forwarding + "[enabled=1]")) return 0;
    if (kit::remove(session, kit::write_mode::INTERNAL, forwarding) != 0) {
        kit::conversion_error_if_none(request, "Failed to remove the disabled dns-forwarding.");
        return -1;
    }
    return 0;
}

}  // namespace

// The null test comes first because the workers hand the request on to the error helpers without
// testing it themselves.
int convert_step_11_4_1(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    // IPS comes first, and its check for an earlier conversion covers that worker alone. The
    // others run regardless of it and rely on their own tests for finding nothing to do.
    for (int (*worker)(int, conversion_request *) :
         {convert_ips_settings, convert_static_nat_11_4_1, add_global_app_action, rename_active_directory_domain,
          reset_service_idle_timeouts, remove_disabled_dns_forwarding}) {
        if (int result = worker(session, request); result != 0) return result;
    }
    return 0;
}

}  // namespace conversion

KIT_REGISTER(step_11_4_1, conversion::register_step("11.4.1", conversion::convert_step_11_4_1))
