// Release 12.0.0: a built-in HTTP content proxy action, the IMAP proxy
// service and standard actions, the PIM service, the Any-Multicast
// interface and alias, the wireless controller's new scan interval, stronger
// built-in IPsec proposals and a shared IKEv2 transform (newer appliances
// only), and PPTP taken out with the objects that served it.
#include "mgmtapi/conversion/releases_12/step_12_0_0.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/global_settings.h"
#include "mgmtapi/bindings/ike_action_list.h"
#include "mgmtapi/bindings/ipsec_proposal_list.h"
#include "mgmtapi/bindings/pptp.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/conversion/releases_12/imap_standard_actions.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

namespace {

using kit::text_of;

const char kActionByName[] = "/profile/proxy-action-list/proxy-action[proxy-name={}]";
const char kServiceByName[] = "/profile/service-list/service[name={}]";
const char kServiceList[] = "/profile/service-list";

// ---- 1. HTTP content action ---------------------------------------------------

void clear_rules(stringRulesetType &rules) { rules.rule = mgmt_list{}; }

int content_rules_set(contentRulesetType &rules) {
    if (kit::record_init(&rules, contentRulesetType_init) != 0) return -1;
    content_ruleset_fallthrough &fallthrough = rules.fallthrough;
    content_ruleset_fallthrough_group_1 &action = fallthrough.action;
    action.choice.tag = CONTENT_RULESET_FALLTHROUGH_GROUP_1_CHOICE_TAG_ACTION;
    action.choice.u.action = content_ruleset_fallthrough_group_1_choice_choice{};
    action.choice.u.action.tag = CONTENT_RULESET_FALLTHROUGH_GROUP_1_CHOICE_CHOICE_TAG_REPLACE;
    if (!kit::set_copy(action.choice.u.action.u.replace, "HTTP-Server.Standard")) return -1;
    action.presence |= CONTENT_RULESET_FALLTHROUGH_GROUP_1_HAS_LOG_ALARM_FLAG;
    action.log_alarm_flag.presence |= CONTENT_RULESET_FALLTHROUGH_GROUP_1_GROUP_1_HAS_LOG;
    action.log_alarm_flag.log = 1;
    if (kit::record_init(&fallthrough.content_actions, content_actions_init) != 0) return -1;
    fallthrough.content_actions.dest_port = 80;
    fallthrough.content_actions.tls_dest_port = 443;
    fallthrough.content_actions.presence |= CONTENT_ACTIONS_HAS_DEST_PORT | CONTENT_ACTIONS_HAS_TLS_DEST_PORT;
    fallthrough.presence |= CONTENT_RULESET_FALLTHROUGH_HAS_CONTENT_ACTIONS;
    return 0;
}

int add_http_content_action(int session) {
    // A configuration without proxy actions has no action to copy; one that
    // has them but lacks the server action is not one this release expects.
    if (!kit::exists(session, std::string("/profile/proxy-action-list"))) return 0;
    const std::optional<std::string> stored = kit::get(session, kit::xpath(kActionByName, "HTTP-Server.Standard"));
    if (!stored || stored->empty()) {
        kit::error(session, kit::ERR_GENERAL, "The proxy action HTTP-Server.Standard is missing");
        return -1;
    }
    // An action made by an earlier conversion is not made twice.
    if (kit::exists(session, kit::xpath(kActionByName, "HTTP-Content.Standard"))) return 0;
    kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
    if (!action.valid()) return -1;
    if (int status = action.decode(*stored, session); status != 0) return status;
    if (action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTP)
        return kit::fail(session, "The proxy action HTTP-Server.Standard holds no HTTP settings");
    if (!kit::set_copy(action->proxy_name, "HTTP-Content.Standard") ||
        !kit::set_copy(action->proxy_description,
                       "Quorvane recommended standard configuration for HTTP Content with logging enabled") ||
        !kit::set_copy(action->proxy_type_attr, "server, CONTENT"))
        return -1;
    action->presence |= PROXY_ACTION_HAS_PROXY_TYPE_ATTR;
    httpConfigType &http = action->config.u.http;
    http.presence &= ~HTTPCONFIGTYPE_HAS_TRUSTED_HOSTS;
    if (content_rules_set(http.content_rules) != 0) return -1;
    http.presence |= HTTPCONFIGTYPE_HAS_CONTENT_RULES;
    clear_rules(http.request.method.rules);
    clear_rules(http.request.header.authorization.rules);
    clear_rules(http.response.header.transfer_encoding.rules);
    const std::optional<std::string> xml = action.encode();
    if (!xml) return -1;
    return kit::add(session, "/profile/proxy-action-list", *xml, -1);
}

// ---- 3, 5. IMAP proxy and PIM services ---------------------------------------------

std::optional<std::string> service_xml(const char *name, const char *description, const char *proxy_type,
                                       int protocol, int port) {
    kit::tree_fragment service("service");
    service.add(nullptr, "name", name);
    service.add(nullptr, "description", description);
    service.add(nullptr, "property", "2");
    service.add(nullptr, "proxy-type", proxy_type);
    service.add(nullptr, "idle-timeout", "0");
    xmlNodePtr item = service.add(nullptr, "service-item");
    xmlNodePtr member = service.add(item, "member");
    service.add(member, "type", "1");
    service.add(member, "protocol", std::to_string(protocol));
    service.add(member, "server-port", std::to_string(port));
    return kit::tree_text(service);
}

int add_imap_proxy_service(int session) {
    if (kit::exists(session, kit::xpath(kServiceByName, "IMAP-proxy"))) return 0;
    // Without a service list there is no list to add the service to.
    if (!kit::exists(session, std::string(kServiceList))) return 0;
    const std::optional<std::string> xml =
        service_xml("IMAP-proxy", "Internet Message Access Protocol version 4", "IMAP", 6, 143);
    if (!xml) return -1;
    return kit::add_direct(session, kServiceList, *xml, -1);
}

int add_pim_service(int session, conversion_request *request) {
    if (request == nullptr) return 0;
    if (kit::get_direct(session, kit::xpath(kServiceByName, "PIM"))) return 0;
    if (!kit::exists(session, std::string(kServiceList))) return 0;
    const std::optional<std::string> xml = service_xml("PIM", "Protocol Independent Multicast", "", 103, 0);
    if (!xml) return -1;
    return kit::add(session, kit::write_mode::INTERNAL, kServiceList, *xml, -1);
}

// ---- 6. Any-Multicast ---------------------------------------------------------------

int add_any_multicast_objects(int session, conversion_request *) {
    const char name[] = "Any-Multicast";
    // Each object is added once: a second object of the name would make
    // every reference to it ambiguous.
    if (!kit::exists(session, kit::xpath("/profile/interface-list/interface[name={}]", name)) &&
        kit::exists(session, std::string("/profile/interface-list"))) {
        kit::tree_fragment interface("interface");
        interface.add(nullptr, "name", name);
        interface.add(nullptr, "description", "Any Multicast Interface");
        interface.add(nullptr, "property", "4");
        const std::optional<std::string> xml = kit::tree_text(interface);
        if (!xml) return -1;
        if (int result = kit::add(session, kit::write_mode::INTERNAL, "/profile/interface-list", *xml, -1);
            result != 0)
            return result;
    }
    // The alias names the interface: without the interface it would name nothing.
    if (!kit::exists(session, kit::xpath("/profile/interface-list/interface[name={}]", name)) ||
        kit::exists(session, kit::xpath("/profile/alias-list/alias[name={}]", name)) ||
        !kit::exists(session, std::string("/profile/alias-list")))
        return 0;
    kit::tree_fragment alias("alias");
    alias.add(nullptr, "name", name);
    alias.add(nullptr, "description", "All traffic associated with multicast protocols");
    alias.add(nullptr, "property", "4");
    xmlNodePtr member = alias.add(alias.add(nullptr, "alias-member-list"), "alias-member");
    alias.add(member, "type", "1");
    alias.add(member, "user", "Any");
    alias.add(member, "address", "Any");
    alias.add(member, "interface", name);
    const std::optional<std::string> xml = kit::tree_text(alias);
    if (!xml) return -1;
    return kit::add(session, kit::write_mode::INTERNAL, "/profile/alias-list", *xml, -1);
}

// ---- 7. wireless controller scan interval ---------------------------------------------

int update_gwc_scan_interval(int session, conversion_request *) {
    const std::string at = "/profile/gateway-wireless-controller/global-settings";
    kit::record<Gwc_Global_Settings> settings(KIT_BINDING(gwc_global_settings), "global-settings");
    if (const int read = read_stored(session, at, settings, session); read <= 0) return read;
    if ((settings->presence & GWC_GLOBAL_SETTINGS_HAS_SCAN_INTERVAL) == 0 || settings->scan_interval != 1) return 0;
    settings->scan_interval = 4;
    const std::optional<std::string> xml = settings.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

// ---- 8. stronger IPsec proposals -------------------------------------------------------

std::optional<std::string> proposal_xml(const char *name, int auth_algm, int key_length) {
    kit::tree_fragment proposal("ipsec-proposal");
    proposal.add(nullptr, "name", name);
    proposal.add(nullptr, "description", "");
    proposal.add(nullptr, "property", "2");
    proposal.add(nullptr, "anti-replay-window", "0");
    proposal.add(nullptr, "type", "1");
    xmlNodePtr member = proposal.add(proposal.add(nullptr, "esp-transform"), "member");
    proposal.add(member, "encryp-algm", "12");
    proposal.add(member, "auth-algm", std::to_string(auth_algm));
    proposal.add(member, "time-unit", "1");
    proposal.add(member, "lifetime", "8");
    proposal.add(member, "life-length", "0");
    proposal.add(member, "auth-key-length", "0");
    proposal.add(member, "encryp-key-length", std::to_string(key_length));
    return kit::tree_text(proposal);
}

int add_strong_ipsec_proposals(int session, conversion_request *request) {
    const int older = is_older_model(request, request->model);
    if (older != 0) return older == 1 ? 0 : -1;
    // Without a proposal list there is no list to add the proposals to.
    if (!kit::exists(session, std::string("/profile/ipsec-proposal-list"))) return 0;
    const std::optional<std::string> strong = proposal_xml("ESP-AES256-SHA256", 5, 32);
    const std::optional<std::string> compatible = proposal_xml("ESP-AES128-SHA1", 2, 16);
    if (!strong || !compatible) return -1;
    const char *const texts[] = {strong->c_str(), compatible->c_str()};
    return put_ipsec_proposal(session, texts, 2);
}

// ---- 9. PPTP removal ---------------------------------------------------------------------

const char kPptpUsers[] = "PPTP-Users";
const char kUserGroup[] = "/profile/user-group-list/user-group[name={}]";
const char kAuthGroup[] = "/profile/auth-group-list/auth-group[name={}]";

// Deletes what `xpath` selects through the public delete; nothing there is
// nothing to do.
int delete_if_present(int session, const kit::built_xpath &xpath) {
    if (!xpath) return -1;
    if (!kit::exists(session, xpath)) return 0;
    if (kit::remove(session, xpath) == 0) return 0;
    kit::error(session, kit::ERR_GENERAL, "Failed to delete %s", kit::message_text(*xpath).c_str());
    return -1;
}

int delete_pptp_objects(int session) {
    const kit::built_xpath objects[] = {
        kit::xpath("/profile/system-parameters/pptp"),
        kit::xpath("/profile/ras-user-group-list/ras-user-group[name={}]", kPptpUsers),
        kit::xpath("/profile/address-group-list/address-group[name={}]", "PPTP-Users_pool"),
    };
    for (const kit::built_xpath &xpath : objects)
        if (int result = delete_if_present(session, xpath); result != 0) return result;
    return 0;
}

int delete_pptp_alias_and_interface(int session) {
    if (!kit::exists(session, kit::xpath("/profile/alias-list/alias/alias-member-list/alias-member[alias-name={}]",
                                         "PPTP"))) {
        if (int result = delete_if_present(session, kit::xpath("/profile/alias-list/alias[name={}]", "PPTP"));
            result != 0)
            return result;
    }
    if (kit::exists(session, kit::xpath("/profile/alias-list/alias/alias-member-list/alias-member[interface={}]",
                                        "PPTP")))
        return 0;
    return delete_if_present(session, kit::xpath("/profile/interface-list/interface[name={}]", "PPTP"));
}

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The legacy name of the PPTP users: "PPTP-Users-Legacy" unless a user group
// of that name or an auth group of its ".1" name is there already.
std::string legacy_name() {
    std::unordered_set<std::string> taken;
    for (const char *names : {"/profile/user-group-list/user-group/name", "/profile/auth-group-list/auth-group/name"})
        for (std::string &name : kit::snapshot_texts(kit::xpath(names))) taken.insert(std::move(name));
    for (long n = 1;; ++n) {
        std::string name = "PPTP-Users-Legacy";
        if (n > 1) name += "-" + std::to_string(n);
        if (taken.count(name) == 0 && taken.count(name + ".1") == 0) return name;
    }
}

int rename_pptp_alias_members(int session, const std::string &renamed) {
    // Names first: each write takes the alias out of the selection.
    const std::vector<std::string> names = kit::snapshot_texts(
        kit::xpath("/profile/alias-list/alias[alias-member-list/alias-member/user={}]/name", kPptpUsers));
    for (const std::string &name : names) {
        const kit::built_xpath at = kit::xpath("/profile/alias-list/alias[name={}]", name);
        // Aliases have no read handler: the stored node is what their public
        // read answers.
        kit::record<Alias_Type> alias(KIT_BINDING(alias), "alias");
        if (!alias.valid()) return -1;
        const int read = read_stored(session, at, alias, session);
        if (read < 0) return read;
        if (read == 0) continue;
        for (Alias_Member_Type *member : kit::items<Alias_Member_Type>(alias->alias_member_list._elemList))
            if (member->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_TUPLE &&
                std::string(text_of(member->member.u.tuple.user)) == kPptpUsers &&
                !kit::set_copy(member->member.u.tuple.user, renamed))
                return -1;
        const std::optional<std::string> xml = alias.encode();
        if (!xml) return -1;
        if (int result = kit::update_direct(session, *at, *xml); result != 0) return result;
    }
    return 0;
}

int rename_pptp_user_groups(int session, conversion_request *request) {
    const kit::built_xpath user_at = kit::xpath(kUserGroup, kPptpUsers);
    const kit::built_xpath auth_at = kit::xpath(kAuthGroup, kPptpUsers);
    if (!user_at || !auth_at) return -1;
    const std::optional<std::string> user = kit::get(session, user_at);
    const std::optional<std::string> auth = kit::get(session, auth_at);
    const bool members = user && user->find("<member>") != std::string::npos;
    const bool referenced =
        auth && kit::exists(session, kit::xpath("/profile/alias-list/alias/alias-member-list/alias-member[user={}]",
                                                kPptpUsers));
    if (user && !members && auth && !referenced) {
        if (int result = delete_if_present(session, user_at); result != 0) return result;
        return delete_if_present(session, auth_at);
    }
    if (!members && !referenced) return 0;
    const std::string legacy = legacy_name();
    const std::optional<std::string> old_name = kit::element_text("name", kPptpUsers);
    const std::optional<std::string> old_membership = kit::element_text("membership-id", kPptpUsers);
    if (!old_name || !old_membership) return -1;
    const std::string auth_name = legacy + ".1";
    const std::optional<std::string> user_name = kit::element_text("name", legacy);
    const std::optional<std::string> auth_group_name = kit::element_text("name", auth_name);
    const std::optional<std::string> membership = kit::element_text("membership-id", legacy);
    if (!user_name || !auth_group_name || !membership) return -1;
    if (legacy != "PPTP-Users-Legacy")
        kit::conversion_info_line(request, "The PPTP users are named " + legacy +
                                               " because PPTP-Users-Legacy is taken.");
    if (user) {
        if (int result = kit::update_direct(session, *user_at, replace_all(*user, *old_name, *user_name));
            result != 0)
            return result;
    }
    if (!auth) return 0;
    const std::string text = replace_all(replace_all(*auth, *old_name, *auth_group_name), *old_membership, *membership);
    if (int result = kit::update_direct(session, *auth_at, text); result != 0) return result;
    return referenced ? rename_pptp_alias_members(session, auth_name) : 0;
}

int remove_pptp_settings(int session, conversion_request *request) {
    // The stored settings (the abstract PPTP object is another section):
    // what their public read answers.
    kit::record<Pptp_Type> pptp(KIT_BINDING(pptp), "pptp");
    if (int read = read_stored(session, std::string("/profile/system-parameters/pptp"), pptp, session); read <= 0)
        return read;
    const bool enabled = pptp->pptp_enabled == 1;
    if (int result = delete_pptp_objects(session); result != 0) return result;
    if (int result = delete_pptp_alias_and_interface(session); result != 0) return result;
    if (!enabled) return 0;
    if (int result = delete_if_present(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]",
                                                           "Quorvane PPTP"));
        result != 0)
        return result;
    return rename_pptp_user_groups(session, request);
}

// ---- 10. shared IKEv2 transform ---------------------------------------------------------

const char kSharedTransform[] =
    "<member><auth-method>1</auth-method><dh-group>14</dh-group><encryp-algm>7</encryp-algm>"
    "<encryp-key-len>32</encryp-key-len><auth-algm>4</auth-algm><prf-algm>5</prf-algm><time-unit>1</time-unit>"
    "<lifetime>24</lifetime><life-length>0</life-length></member>";

bool is_shared_transform(const Ike_Transform_Type_member &member) {
    return member.dh_group == 14 && member.encryp_algm == 7 && member.auth_algm == 4 &&
           (member.presence & IKE_TRANSFORM_TYPE_MEMBER_HAS_ENCRYP_KEY_LEN) && member.encryp_key_len == 32 &&
           (member.presence & IKE_TRANSFORM_TYPE_MEMBER_HAS_PRF_ALGM) && member.prf_algm == 5;
}

int add_ike2_shared_transform(int session, conversion_request *request) {
    const int older = is_older_model(request, request->model);
    if (older != 0) return older == 1 ? 0 : -1;
    const kit::built_xpath at = kit::xpath("/profile/ike-action-list/ike-action[name={}]", "ike2_shared_action");
    if (!at) return -1;
    kit::record<Ike_Action_Type> action(KIT_BINDING(ike_action), "ike-action");
    if (!action.valid()) return -1;
    const int read = read_stored(session, at, action, session);
    if (read == 0) return 0;
    if (read < 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert ike2 shared action with xml2c");
        return read;
    }
    const std::vector<Ike_Transform_Type_member *> members =
        kit::items<Ike_Transform_Type_member>(action->ike_transform._elemList);
    for (const Ike_Transform_Type_member *member : members)
        if (is_shared_transform(*member)) return 0;
    if (members.size() >= 8)
        return kit::fail(session, "Cannot add new transform member to ike2 shared action due to limit");
    if (int result = kit::add_direct(session, *at + "/ike-transform", kSharedTransform, 1); result != 0) {
        kit::error(session, kit::ERR_GENERAL, "Mgmtapi_add_direct failed with ike2 shared acction ike-trasform");
        return result;
    }
    return 0;
}

}  // namespace

int put_ipsec_proposal(int session, const char *const texts[], int count) {
    if (count > 0 && texts == nullptr) return -1;
    const char list[] = "/profile/ipsec-proposal-list";
    for (int i = 0; i < count; ++i) {
        if (texts[i] == nullptr) return -1;
        kit::record<Ipsec_Proposal_Type> proposal(KIT_BINDING(ipsec_proposal), "ipsec-proposal");
        if (!proposal.valid()) return -1;
        if (int status = proposal.decode(std::string(texts[i]), session); status != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to convert new ipsec proposal to xml2c");
            return status;
        }
        const std::string name = text_of(proposal->name);
        const kit::built_xpath at = kit::xpath("/profile/ipsec-proposal-list/ipsec-proposal[name={}]", name);
        if (!at) return -1;
        const bool present = kit::exists(session, at);
        const int result = present ? kit::update_convert(session, *at, texts[i])
                                   : kit::add(session, kit::write_mode::INTERNAL, list, texts[i], -1);
        if (result != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to %s new ipsec proposal '%s'", present ? "update" : "add",
                       kit::message_text(name).c_str());
            return result;
        }
    }
    return 0;
}

int convert_step_12_0_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = add_http_content_action(session); result != 0) return result;
    if (int result = update_sslvpn_settings_for_version(session, request, "12.0.0"); result != 0) return result;
    if (int result = add_imap_proxy_service(session); result != 0) return result;
    if (int result = add_default_imap_proxy_actions(session); result != 0) return result;
    for (int (*worker)(int, conversion_request *) :
         {add_pim_service, add_any_multicast_objects, update_gwc_scan_interval, add_strong_ipsec_proposals,
          remove_pptp_settings, add_ike2_shared_transform})
        if (int result = worker(session, request); result != 0) return result;
    return 0;
}

}  // namespace conversion

KIT_REGISTER(step_12_0_0, conversion::register_step("12.0.0", conversion::convert_step_12_0_0))
