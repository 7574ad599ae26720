// Security services: intrusion prevention exceptions name each signature
// once, the signature server is reached over HTTP(S), application control
// and proxy actions name only what exists, and an object a policy or a
// proxy action still names cannot go.
#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "mgmtapi/bindings/app_action_list.h"
#include "mgmtapi/bindings/geolocation_blocking.h"
#include "mgmtapi/bindings/https.h"
#include "mgmtapi/bindings/https_exception_override_list.h"
#include "mgmtapi/bindings/ips.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/signature_update.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/ref_check.h"

namespace validators {

int ips_exception_ids_check(int session, const Ips_Type &ips);
int signature_update_url_check(int session, const Signature_Update_Type &settings);
int traffic_mgmt_exists_check(int session, const char *name);
int app_rules_traffic_mgmt_check(int session, const App_Action_Type_allow_list &rules);
int app_action_traffic_mgmt_check(int session, const char *xml);
int app_action_in_use_check(int session, const char *xpath);
int google_apps_domains_duplicate_check(int session, const httpsConfigType &https);
int proxy_action_fragment_check(int session, const char *xpath, const char *xml);
int proxy_action_in_use_check(int session, const char *xpath);
int tls_profile_in_use_check(int session, const char *xpath);
int geo_action_in_use_check(int session, const char *xpath);

namespace {

// The core's in-use rows of an element; without them the check refuses.
const ref_check_table &in_use_table(const char *outer) {
    // Stands in when the core has no rows for the element: its row pointer is null and its count
    // 0, so a caller must look at row_count before it reads a row.
    static const ref_check_table none{"", REF_MUST_NOT_BE_USED, nullptr, 0};
    const ref_check_table *table = ref_check_table_find(outer, REF_MUST_NOT_BE_USED);
    return table ? *table : none;
}

// The stored object a delete names; a vanished one is told and accepted.
std::optional<std::string> stored_object(int session, const char *xpath, const char *missing) {
    std::optional<std::string> stored = kit::get_direct(session, xpath);
    if (!stored) kit::error(session, kit::ERR_VALUE, "%s", missing);
    return stored;
}

// Shared by the proxy action and TLS profile deletes. It reads the object at the XPath, picks the
// in-use rows registered for `outer` and hands both to ref_check_in_use, whose answer goes back
// unchanged. An object that is no longer stored ends with 0 before any row is consulted.
int stored_in_use(int session, const char *xpath, const char *outer, const char *missing) {
    if (xpath == nullptr) return kit::fail(session, "The in-use check of a delete was called without an XPath");
    std::optional<std::string> stored = stored_object(session, xpath, missing);
    if (!stored) return 0;
    const ref_check_table &table = in_use_table(outer);
    return ref_check_in_use(session, table.rows, table.row_count, outer, stored->c_str());
}

}  // namespace

// ---- Intrusion prevention -----------------------------------------------------

int ips_exception_ids_check(int session, const Ips_Type &ips) {
    // Remembers the IDs met so far and refuses at the first one met again: with 1001, 1002, 1001
    // the third entry is reported and whatever follows it is not examined.
    std::unordered_set<std::string> seen;
    for (const Ips_Sig_Type *sig : kit::items<Ips_Sig_Type>(ips.exceptions._elemList)) {
        // An exception without an ID takes no part, so two such entries do not count as repeats of
        // each other.
        if (!(sig->presence & IPS_SIG_TYPE_HAS_ID)) continue;
        const std::string id = kit::text_of(sig->id);
        if (seen.insert(id).second) continue;
        const std::string shown = kit::message_text(id);
        kit::error(session, kit::ERR_VALUE, "The exception ID %s is already exist.", shown.c_str());
        kit::catalogue(session, 102, {"The exception ID", shown});
        return -1;
    }
    return 0;
}

int ips_validate(int session, const char *, const char *, char *, const char *xml) {
    // The missing fragment alone marks a delete here; the operation of the session is not
    // consulted.
    if (xml == nullptr) return kit::fail(session, "The intrusion prevention settings cannot be deleted");
    kit::fragment_record<Ips_Type> ips(KIT_BINDING(ips), "ips", xml, session);
    // The record is filled as it is constructed, so its status has to be tested before the decoded
    // settings are used.
    if (ips.status() != 0) return ips.status();
    return ips_exception_ids_check(session, *ips.get());
}

// ---- Signature update -----------------------------------------------------------

int signature_update_url_check(int session, const Signature_Update_Type &settings) {
    // Having no server URL is acceptable. The test also has to come before the view below, since a
    // string_view must not be built from a null pointer. The view borrows the text of the settings
    // and copies nothing.
    if (!kit::has_text(settings.server_url)) return 0;
    const std::string_view url(settings.server_url.text);
    if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) return 0;
    kit::catalogue(session, 52);
    kit::error(session, kit::ERR_VALUE, "The URL should begain with https:// or http://");
    return -1;
}

int signature_update_validate(int session, const char *, const char *, char *, const char *xml) {
    if (xml == nullptr) return kit::fail(session, "The signature update settings cannot be deleted");
    kit::fragment_record<Signature_Update_Type> settings(KIT_BINDING(signature_update), "signature-update", xml,
                                                         session);
    if (settings.status() != 0) return settings.status();
    return signature_update_url_check(session, *settings.get());
}

// ---- Application control --------------------------------------------------------

int traffic_mgmt_exists_check(int session, const char *name) {
    if (name == nullptr) return kit::fail(session, "The traffic management check was called without a name");
    // The name goes in through the {} placeholder of kit::xpath rather than by joining strings,
    // and the lookup asks for a stored entry of exactly that name.
    if (kit::exists(session, kit::xpath("/profile/traffic-mgmt-list/traffic-mgmt[name = {}]", name))) return 0;
    const std::string shown = kit::message_text(name);
    kit::error(session, kit::ERR_VALUE, "Traffic management '%s' doesn't exist.", shown.c_str());
    kit::catalogue(session, 100, {"Traffic management", shown});
    return -1;
}

// Looks up the traffic management of each application rule in list order and returns the first
// failure, so one request reports one missing name. Rules that set none are skipped by their
// presence bit.
int app_rules_traffic_mgmt_check(int session, const App_Action_Type_allow_list &rules) {
    for (const App_Action_App_Type *app : kit::items<App_Action_App_Type>(rules._elemList)) {
        if (!(app->presence & APP_ACTION_APP_TYPE_HAS_TRAFFIC_MGMT)) continue;
        if (int rc = traffic_mgmt_exists_check(session, kit::text_of(app->traffic_mgmt)); rc != 0) return rc;
    }
    return 0;
}

// Judges one decoded action: the fallthrough setting first, then its application rules. Both parts
// are optional and are read only when their presence bit is set, so an action with neither passes
// without a lookup.
int app_action_traffic_mgmt_one(int session, const App_Action_Type &action) {
    if (action.presence & APP_ACTION_TYPE_HAS_FALLTHROUGH_TRAFFIC_MGMT)
        if (int rc = traffic_mgmt_exists_check(session, kit::text_of(action.fallthrough_traffic_mgmt)); rc != 0)
            return rc;
    if (action.presence & APP_ACTION_TYPE_HAS_ALLOW_LIST) return app_rules_traffic_mgmt_check(session, action.allow_list);
    return 0;
}

// One action, or the whole list (a section validated as it stands).
int app_action_traffic_mgmt_check(int session, const char *xml) {
    if (xml == nullptr) return kit::fail(session, "The application control check was called without a fragment");
    xmlNodePtr given = kit::request_fragment(xml);
    // The root element decides how the fragment is decoded. Its name comes from the parsed request
    // when there is one, and otherwise from the text itself. Only "app-action-list" takes the list
    // branch; any other root is decoded as a single app-action, so an unexpected element is left
    // to that decode to judge.
    const std::string root = given ? reinterpret_cast<const char *>(given->name) : kit::root_name(xml);
    if (root == "app-action-list") {
        kit::fragment_record<App_Action_List_Type> list(KIT_BINDING(app_action_list), "app-action-list", xml, session);
        if (list.status() != 0) return list.status();
        for (const App_Action_Type *action : kit::items<App_Action_Type>(list->_elemList))
            if (int rc = app_action_traffic_mgmt_one(session, *action); rc != 0) return rc;
        return 0;
    }
    kit::fragment_record<App_Action_Type> action(KIT_BINDING(app_action), "app-action", xml, session);
    if (action.status() != 0) return action.status();
    return app_action_traffic_mgmt_one(session, *action.get());
}

// The action's own name decides: the applications of its rules carry names
// of their own, which name no action.
int app_action_in_use_check(int session, const char *xpath) {
    // The steps build on each other: the stored object is fetched by XPath, decoded to get the
    // action's name, and the name is put into the in-use row's XPath format. If that XPath selects
    // anything, the delete is refused. An action that is no longer stored is accepted with 0, but
    // one that cannot be decoded is refused.
    if (xpath == nullptr) return kit::fail(session, "The in-use check of a delete was called without an XPath");
    std::optional<std::string> stored = stored_object(session, xpath, "Application control doesn't exist.");
    if (!stored) return 0;
    kit::record<App_Action_Type> action(KIT_BINDING(app_action), "app-action");
    if (!action.valid() || action.decode(*stored, session) != 0)
        return kit::fail(session, "app-action-list: a delete must name one application control action");
    const ref_check_table &table = in_use_table("app-action");
    // Must stay ahead of rows[0], because in_use_table answers an empty table with null rows when
    // the core has none. Only the first row is consulted, for both its format and its label.
    if (table.row_count < 1) return kit::fail(session, "app-action-list: no in-use rows");
    const ref_check_row &row = table.rows[0];
    const std::string name = kit::text_of(action->name);
    kit::built_xpath users = kit::xpath(row.format, name);
    // A name that cannot be turned into an XPath leaves the question of use open, so the delete is
    // refused instead of let through.
    if (!users) return kit::fail(session, "app-action-list: the action's name cannot be looked up");
    if (!kit::exists(session, *users)) return 0;
    return kit::refuse(session, 102, "%s '%s' is already in use.", {row.label, kit::message_text(name)});
}

int app_action_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    // Writes are checked against the fragment and deletes against the stored object, which is why
    // one branch passes xml and the other xpath. An operation not named here is refused, unlike in
    // proxy_action_list_validate, where it passes.
    switch (kit::operation(session)) {
    case kit::OP_NONE:  // validated outside a write: as written
    case kit::OP_ADD:
    case kit::OP_UPDATE:
        return app_action_traffic_mgmt_check(session, xml);
    case kit::OP_DELETE:
        return app_action_in_use_check(session, xpath);
    default:
        return kit::fail(session, "Application control actions are not changed by this operation");
    }
}

// ---- Proxy actions ------------------------------------------------------------------

int google_apps_domains_duplicate_check(int session, const httpsConfigType &https) {
    // The domains are nested under two optional levels, so both presence bits must be set before
    // the list is read. A missing or empty list has nothing to repeat and passes.
    if (!(https.presence & HTTPSCONFIGTYPE_HAS_GOOGLE_APPS_DOMAINS)) return 0;
    const httpsConfigType_google_apps_domains &allowed = https.google_apps_domains;
    if (!(allowed.presence & HTTPSCONFIGTYPE_GOOGLE_APPS_DOMAINS_HAS_DOMAINS) || allowed.domains._elemList.count == 0)
        return 0;
    std::unordered_set<std::string> seen;
    seen.reserve(allowed.domains._elemList.count);
    for (const mgmt_text *domain : kit::items<mgmt_text>(allowed.domains._elemList)) {
        const std::string text = kit::text_of(*domain);
        // Domains are compared as whole texts, so a.example and b.a.example are different entries.
        // A second a.example is refused, and the rest of the list is left unread.
        if (seen.insert(text).second) continue;
        return kit::refuse(session, 522, "There are duplicated entries for %s in Google Apps allowed domains list.",
                           {kit::message_text(text)});
    }
    return 0;
}

int proxy_action_fragment_check(int session, const char *xpath, const char *xml) {
    if (xpath == nullptr || xml == nullptr)
        return kit::fail(session, "The proxy action check was called without an XPath or a fragment");
    // Only an HTTPS action has anything to judge: any other parsed action
    // is not decoded.
    if (xmlNodePtr root = kit::request_fragment(xml); root != nullptr && xmlStrEqual(root->name, BAD_CAST "proxy-action")) {
        bool https = false;
        // Walks the direct children only and stops at the first https element. The node type is
        // tested first because the children of a libxml2 element also include text and comment
        // nodes.
        for (xmlNodePtr child = root->children; child != nullptr && !https; child = child->next)
            https = child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, BAD_CAST "https");
        if (!https) return 0;
    }
    kit::fragment_record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action", xml, session);
    if (action.status() != 0) return action.status();
    // A fragment that skipped the test above, because no parsed node was at hand or its root had
    // another name, may still decode to another kind of action. The tag therefore has to be
    // checked before the https member is read.
    if (action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTPS) return 0;
    return google_apps_domains_duplicate_check(session, action->config.u.https);
}

int proxy_action_in_use_check(int session, const char *xpath) {
    return stored_in_use(session, xpath, "proxy-action", "Proxy doesn't exist.");
}

int proxy_action_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    switch (kit::operation(session)) {
    case kit::OP_ADD:
    case kit::OP_UPDATE:
    // A delete carried inside an update is judged by its fragment like a write, not by the in-use
    // check, which is kept for a plain delete.
    case kit::OP_DELETE_IN_UPDATE:
        return proxy_action_fragment_check(session, xpath, xml);
    case kit::OP_DELETE:
        return proxy_action_in_use_check(session, xpath);
    default:
        return 0;
    }
}

// ---- TLS profiles ---------------------------------------------------------------------

int tls_profile_in_use_check(int session, const char *xpath) {
    return stored_in_use(session, xpath, "tls-profile", "TLS Profile doesn't exist.");
}

int tls_profile_list_validate(int session, const char *xpath, const char *, char *, const char *) {
    // Adding or changing a profile is not judged here; the one thing this check guards is the
    // removal of a profile still in use.
    if (kit::operation(session) != kit::OP_DELETE) return 0;
    return tls_profile_in_use_check(session, xpath);
}

// ---- HTTPS exception overrides ------------------------------------------------------------

int https_exception_override_list_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "The HTTPS exception override check was called without a fragment");
    kit::fragment_record<Https_Exception_Override_Type> override_(KIT_BINDING(https_exception_override),
                                                                  "https-exception-override", xml, session);
    // Decoding is the whole check: a fragment that fits the binding passes, and a decode failure
    // is handed back as it is.
    return override_.status();
}

// ---- Geolocation actions --------------------------------------------------------------------

int geo_action_in_use_check(int session, const char *xpath) {
    if (xpath == nullptr) return kit::fail(session, "The in-use check of a delete was called without an XPath");
    std::optional<std::string> stored = kit::get_direct(session, xpath);
    // Unlike the other deletes, which go through stored_object and accept a vanished object, this
    // one refuses when nothing is stored at the XPath.
    if (!stored) return kit::refuse(session, 575, "Geo action doesn't exist.");
    kit::record<Geo_Action_Type> action(KIT_BINDING(geo_action), "geo-action");
    if (!action.valid()) return kit::fail(session, "Failed to allocate geo-action");
    if (int rc = action.decode(*stored, session); rc != 0) return rc;
    // Policies refer to an action by name, so without one there is nothing to look up: the error
    // is recorded and the delete goes on.
    if (!kit::has_text(action->name)) {
        kit::error(session, kit::ERR_VALUE, "Geo action name is NULL.");
        return 0;
    }
    const std::string name = kit::text_of(action->name);
    // The predicate finds policy settings that name this action, and the step up through ".."
    // reaches the policy's own name. first_text yields a single name, so if policies Web and Mail
    // both use the action, the refusal mentions just one of them.
    std::optional<std::string> policy = kit::first_text(
        kit::xpath("/profile/abs-policy-list/abs-policy/settings[geo-action={}]/../name", name));
    if (!policy) return 0;
    return kit::refuse(session, 576, "Geo action '%s' is used by policy \"%s\" .",
                       {kit::message_text(name), kit::message_text(*policy)});
}

int geo_action_list_validate(int session, const char *xpath, const char *, char *, const char *) {
    switch (kit::operation(session)) {
    case kit::OP_NONE:
    case kit::OP_ADD:
    case kit::OP_UPDATE:
        return 0;
    case kit::OP_DELETE:
        // Folds every non-zero answer of the in-use check, whichever refusal or decode error it
        // came from, into -1.
        return geo_action_in_use_check(session, xpath) != 0 ? -1 : 0;
    default:
        return kit::fail(session, "Geo actions are not changed by this operation");
    }
}

}  // namespace validators

// Each row ties a section name to its entry function. That name is separate from the one a record
// is decoded with: "app-action-list" leads to a function that may decode a single "app-action".
KIT_REGISTER(ips_validator_row, kit::register_validator("ips", validators::ips_validate))
KIT_REGISTER(signature_update_validator_row,
             kit::register_validator("signature-update", validators::signature_update_validate))
KIT_REGISTER(app_action_list_validator_row,
             kit::register_validator("app-action-list", validators::app_action_list_validate))
KIT_REGISTER(proxy_action_list_validator_row,
             kit::register_validator("proxy-action-list", validators::proxy_action_list_validate))
KIT_REGISTER(tls_profile_list_validator_row,
             kit::register_validator("tls-profile-list", validators::tls_profile_list_validate))
KIT_REGISTER(https_exception_override_list_validator_row,
             kit::register_validator("https-exception-override-list",
                                     validators::https_exception_override_list_validate))
KIT_REGISTER(geo_action_list_validator_row,
             kit::register_validator("geo-action-list", validators::geo_action_list_validate))
