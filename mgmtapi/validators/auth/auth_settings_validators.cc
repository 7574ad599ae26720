// The validators of the authentication settings blocks: the redirect URL's
// scheme and the multiple administrator sessions a cloud-managed device
// needs, distinct terminal-services agents, a complete logon disclaimer and
// the characters the portal page texts may hold; portal pages are never
// deleted.
#include <strings.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "mgmtapi/bindings/auth_global_setting.h"
#include "mgmtapi/bindings/auth_portal_list.h"
#include "mgmtapi/bindings/logon_banner.h"
#include "mgmtapi/bindings/terminal_service.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/policy_queries.h"

namespace validators {

namespace {

// The agents a terminal-services block may name.
constexpr size_t kMostAgents = 512;

// ---- global authentication settings ------------------------------------------------

int redirect_url_scheme_check(int session, const Auth_Global_Setting_Type &setting) {
    // A missing or empty URL passes, so the scheme is weighed only when there is text to weigh.
    if (!(setting.presence & AUTH_GLOBAL_SETTING_TYPE_HAS_REDIRECT_URL) || !kit::has_text(setting.redirect_url))
        return 0;
    const char *url = setting.redirect_url.text;
    if (strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0) return 0;
    kit::catalogue(session, 52);
    return -1;
}

// A device managed through the cloud management client needs more than one
// administrator session at a time.
int multi_admin_session_check(int session, const Auth_Global_Setting_Type &setting) {
    // An absent field counts the same as one set to 0. When the option is on, the check ends here
    // and the stored profile is not queried.
    if ((setting.presence & AUTH_GLOBAL_SETTING_TYPE_HAS_MGMT_MULTI_RW_SESSION) && setting.mgmt_multi_rw_session != 0)
        return 0;
    // The rule binds only while the stored profile has the client enabled; otherwise the option
    // may stay off.
    if (!kit::get_for_validation(session, "/profile/system-parameters/dxcp-client[enabled=1]")) return 0;
    kit::error(session, kit::ERR_VALUE, "%s",
               "This device is managed by Arventis Command. You cannot disable the option to enable more than one "
               "Device Administrator to log in at the same time");
    kit::catalogue(session, 510);
    return -1;
}

// A delete is let through before the null test, because it need not carry a fragment; every other
// operation must bring one.
int auth_global_setting_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "auth-global-setting check without a fragment");
    kit::fragment_record<Auth_Global_Setting_Type> setting(KIT_BINDING(auth_global_setting), "auth-global-setting",
                                                           xml, session);
    // The record may be read only once its status is 0, so this test has to stay ahead of both
    // checks below.
    if (setting.status() != 0) {
        kit::error(session, kit::ERR_GENERAL, "auth-global-setting check: the fragment is not an auth-global-setting");
        // A negative status is handed on as it is and a positive one becomes -1, so the result
        // here is always negative.
        return setting.status() < 0 ? setting.status() : -1;
    }
    // The checks run in turn and the first refusal ends the validation, so a wrong scheme hides a
    // wrong session setting.
    if (redirect_url_scheme_check(session, *setting.get()) != 0) return -1;
    if (multi_admin_session_check(session, *setting.get()) != 0) return -1;
    return 0;
}

// ---- terminal services ---------------------------------------------------------------

// The first agent (in list order) that a later one repeats is named; the
// walk stops there, so only a list of more than 512 agents whose first
// repeat (if any) lies beyond the 512th is too long.
int terminal_service_agents_check(int session, const Terminal_Service_Type &service) {
    if (!(service.presence & TERMINAL_SERVICE_TYPE_HAS_AGENT_IP_LIST)) return 0;
    const std::vector<mgmt_text *> agents = kit::items<mgmt_text>(service.agent_ip_list._elemList);
    // The keys are views into the texts of the record, not copies, so `service` must outlive the
    // map and stay unchanged. Agents are compared as text, so two spellings of one address count
    // as different.
    std::unordered_map<std::string_view, size_t> uses;
    uses.reserve(agents.size());
    // All uses are counted before the walk, so that the walk can recognise a repeated agent at its
    // first place. For the list a, b, b, a the counts are 2 and 2, and the walk names a, not b.
    for (const mgmt_text *agent : agents) ++uses[kit::text_of(*agent)];
    // With no repeat the walk covers the whole list, so `walked` starts at the full length.
    size_t walked = agents.size();
    bool repeated = false;
    for (size_t i = 0; i < agents.size(); ++i)
        if (uses[kit::text_of(*agents[i])] > 1) {
            kit::catalogue(session, 71, {kit::message_text(kit::text_of(*agents[i]))});
            // The position is turned into a count. In a list of 600 whose first repeated agent
            // stands at index 9, `walked` is 10 and only message 71 is recorded. With that agent
            // at index 512, `walked` is 513 and message 599 follows as well.
            walked = i + 1;
            repeated = true;
            break;
        }
    // Exactly 512 distinct agents pass; 513 are refused.
    if (walked > kMostAgents) {
        kit::catalogue(session, 599);
        return -1;
    }
    return repeated ? -1 : 0;
}

int terminal_service_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "terminal-service check without a fragment");
    kit::fragment_record<Terminal_Service_Type> service(KIT_BINDING(terminal_service), "terminal-service", xml,
                                                        session);
    if (service.status() != 0) {
        kit::error(session, kit::ERR_GENERAL, "terminal-service check: the fragment is not a terminal-service");
        return service.status() < 0 ? service.status() : -1;
    }
    return terminal_service_agents_check(session, *service.get()) != 0 ? -1 : 0;
}

// ---- logon disclaimer ------------------------------------------------------------------

int logon_banner_check(int session, const Logon_Banner_Type &banner) {
    // A disabled disclaimer may lack its title and message; they are required only once it is
    // enabled.
    if (banner.enable == 0) return 0;
    // An absent title and an empty one are treated alike. The title comes before the message, so
    // when both are missing only the title is reported.
    if (!(banner.presence & LOGON_BANNER_TYPE_HAS_TITLE) || !kit::has_text(banner.title))
        return kit::refuse(session, 470,
                           "Before you can enable the Logon Disclaimer feature, you must specify the Page Title text "
                           "for the Logon Disclaimer dialog box.");
    if (!(banner.presence & LOGON_BANNER_TYPE_HAS_MESSAGE) || !kit::has_text(banner.message))
        return kit::refuse(session, 471,
                           "Before you can enable the Logon Disclaimer feature, you must specify the Disclaimer "
                           "Message text in the Logon Disclaimer dialog box.");
    return 0;
}

int logon_banner_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "logon-banner check without a fragment");
    kit::fragment_record<Logon_Banner_Type> banner(KIT_BINDING(logon_banner), "logon-banner", xml, session);
    if (banner.status() != 0) {
        kit::error(session, kit::ERR_GENERAL, "logon-banner check: the fragment is not a logon-banner");
        return banner.status() < 0 ? banner.status() : -1;
    }
    return logon_banner_check(session, *banner.get());
}

// ---- authentication portal pages ---------------------------------------------------------

int portal_texts_check(int session, const Auth_Portal_Type &portal) {
    // A refused title ends the check before the custom message is looked at. The quoted label
    // tells the pattern check which field it is judging.
    if (name_pattern_check(session, "Page Title", kit::text_of(portal.page_title)) != 0) return -1;
    if (name_pattern_check(session, "Custom Message", kit::text_of(portal.custom_message)) != 0) return -1;
    return 0;
}

// A page is given alone; an update of the whole list brings its pages in
// the list element, and each of them is checked.
int auth_portal_texts_check(int session, const char *xml) {
    if (xml == nullptr) return kit::fail(session, "auth-portal check without a fragment");
    const xmlNodePtr root = kit::request_fragment(xml);
    // The root element decides which binding reads the text. Without a parsed root, the fragment
    // is read as a single page.
    if (root != nullptr && xmlStrEqual(root->name, BAD_CAST "auth-portal-list")) {
        kit::fragment_record<Auth_Portal_List_Type> list(KIT_BINDING(auth_portal_list), "auth-portal-list", xml,
                                                         session);
        if (list.status() != 0) return kit::fail(session, "auth-portal check: the fragment is not an auth-portal-list");
        // The first page refused ends the walk; a list without pages passes.
        for (const Auth_Portal_Type *portal : kit::items<Auth_Portal_Type>(list->_elemList))
            if (portal_texts_check(session, *portal) != 0) return -1;
        return 0;
    }
    // The fragment is bound as one auth-portal, and a text of any other kind fails through the
    // status.
    kit::fragment_record<Auth_Portal_Type> portal(KIT_BINDING(auth_portal), "auth-portal", xml, session);
    if (portal.status() != 0) return kit::fail(session, "auth-portal check: the fragment is not an auth-portal");
    return portal_texts_check(session, *portal.get());
}

// Unlike the other validators here, this one refuses a delete. Only an add or an update reaches
// the text checks, and any other operation is refused by the default case.
int auth_portal_list_validate(int session, const char *, const char *, char *, const char *xml) {
    switch (kit::operation(session)) {
    case kit::OP_ADD:
    case kit::OP_UPDATE:
        return auth_portal_texts_check(session, xml);
    case kit::OP_DELETE:
        return kit::fail(session, "auth-portal pages may not be deleted");
    default:
        return kit::fail(session, "auth-portal pages may not be deleted inside an update");
    }
}

}  // namespace

}  // namespace validators

// The validators sit in an unnamed namespace, so other files reach them only through these rows.
// The quoted name selects the validator and has to match the element it checks.
KIT_REGISTER(auth_global_setting_row,
             kit::register_validator("auth-global-setting", validators::auth_global_setting_validate))
KIT_REGISTER(terminal_service_row, kit::register_validator("terminal-service", validators::terminal_service_validate))
KIT_REGISTER(logon_banner_row, kit::register_validator("logon-banner", validators::logon_banner_validate))
KIT_REGISTER(auth_portal_list_row, kit::register_validator("auth-portal-list", validators::auth_portal_list_validate))
