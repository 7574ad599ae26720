// Named TLS profiles for proxy actions and TLS for the mail proxies, as the
// 12.1.0, 12.1.1 and 12.2.0 steps give them.
#include "mgmtapi/conversion/releases_12/tls_profiles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/service_list.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/hooks/settings/default_elements.h"
#include "mgmtapi/hooks/wireless/hotspot_hooks.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

namespace {

const char kProfileList[] = "/profile/tls-profile-list";
const char kActionList[] = "/profile/proxy-action-list";
// These two texts are the descriptions of every profile that set_role fills, derived ones
// included, not just of the two standard ones.
const char kClientDescription[] = "Standard TLS profile for clients.";
const char kServerDescription[] = "Standard TLS profile for servers.";

using profile_record = kit::record<Tls_Profile_Type>;

// Compares without regard to case. A null text equals nothing, not even another null, so an action
// without an attribute matches no role.
bool same_letters(const char *a, const char *b) {
    if (a == nullptr || b == nullptr) return false;
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop also ends when only one text is finished, so both ends are checked: "client" and
    // "clients" differ.
    return *a == '\0' && *b == '\0';
}

// SSL_NONE counts as the lowest TLS version.
uint16_t counted_type(uint16_t type) { return type == tls::SSL_NONE ? tls::TLS_V1 : type; }

// The one place that ties a role to its standard profile; the mail elements, the standard profiles
// and the SMTP fallback all take the name from here.
const char *standard_name(bool client_role) { return client_role ? kTlsClientStandard : kTlsServerStandard; }

// A new profile: allow-non-ssl true and nothing else present, then the
// built-in settings.
std::unique_ptr<profile_record> new_profile() {
    // The caller owns the record and gets null when it could not be set up.
    auto profile = std::make_unique<profile_record>(KIT_BINDING(tls_profile), "tls-profile");
    if (!profile->valid()) return nullptr;
    (*profile)->presence |= TLS_PROFILE_TYPE_HAS_ALLOW_NON_SSL;
    (*profile)->allow_non_ssl = 1;
    // The built-in settings do not touch allow-non-ssl, so the 1 set above stays until a caller
    // chooses its own value.
    if (set_standard_tls_profile_defaults(profile->get()) != 0) return nullptr;
    return profile;
}

// Name, description, re-signing and attribute of a profile of the role.
bool set_role(Tls_Profile_Type &profile, const char *name, bool client_role) {
    // The role decides the description, the attribute and, below, the re-signing: a client profile
    // re-signs and a server profile does not.
    if (!kit::set_copy(profile.name, name) ||
        !kit::set_copy(profile.description, client_role ? kClientDescription : kServerDescription) ||
        !kit::set_copy(profile.proxy_type_attr, client_role ? "client" : "server"))
        return false;
    profile.presence |= TLS_PROFILE_TYPE_HAS_DESCRIPTION | TLS_PROFILE_TYPE_HAS_PROXY_TYPE_ATTR;
    // set_role has to come after set_standard_tls_profile_defaults, which initialises the filter
    // again and would drop the re-signing set here.
    profile.sslfilter.presence |= SSLFILTER_HAS_RESIGN;
    profile.sslfilter.resign = client_role ? tls::SSL_RESIGN_YES : tls::SSL_RESIGN_NO;
    return true;
}

int add_profile(int session, const profile_record &profile) {
    std::optional<std::string> xml = profile.encode();
    if (!xml) return -1;
    return kit::add(session, kit::write_mode::INTERNAL, kProfileList, *xml, -1);
}

// Looks for the exact name in the stored list, so a profile counts as soon as it was added and not
// while it is merely being built.
bool profile_exists(int session, const std::string &name) {
    return kit::exists(session, kit::xpath("/profile/tls-profile-list/tls-profile[name={}]", name));
}

// The TLS element of a mail action: the profile of the role, allowed and
// logged.
template <typename Tls>
bool set_tls_element(Tls &element, bool client_role) {
    // The element refers to the profile by name only. Whether a profile of that name is stored is
    // not checked here.
    if (!kit::set_copy(element.tls_profile, standard_name(client_role))) return false;
    element.action.action.tag = PROXY_LIMITS_ACTION_TAG_ACTION;
    // The choice is given a fresh value before its own tag is set, so nothing of a former choice
    // remains in the union.
    element.action.action.u.action = proxy_limits_action_choice{};
    element.action.action.u.action.tag = PROXY_LIMITS_ACTION_CHOICE_TAG_ALLOW;
    element.action.presence |= PROXY_LIMITS_HAS_LOG_ALARM_FLAG;
    element.action.log_alarm_flag.presence |= PROXY_LIMITS_GROUP_1_HAS_LOG;
    element.action.log_alarm_flag.log = 1;
    return true;
}

// The role of an action whose configuration is `tag`; -1 for another one or
// no role.
int checked_role(const proxy_action *action, uint16_t tag) {
    // The tag is tested before anything else, since the callers go on to read the union member
    // that belongs to it.
    if (action == nullptr || action->config.tag != tag) return -1;
    return tls_action_role(*action);
}

}  // namespace

// ---- profiles

int set_standard_tls_profile_defaults(Tls_Profile_Type *profile) {
    // Brings a profile to the built-in settings and returns -1 if that fails. Name, description,
    // attribute and allow-non-ssl are left to the caller.
    if (profile == nullptr) return -1;
    // Both parts start from their initial state, so settings made in them earlier are lost.
    // Callers therefore apply role and derived values afterwards.
    if (kit::record_init(&profile->sslfilter, SSLFilter_init) != 0 || kit::record_init(&profile->ocsp, ocsp_init) != 0)
        return -1;
    profile->presence |= TLS_PROFILE_TYPE_HAS_PROPERTY | TLS_PROFILE_TYPE_HAS_SSLFILTER | TLS_PROFILE_TYPE_HAS_OCSP;
    profile->property = 4;
    SSLFilter &filter = profile->sslfilter;
    filter.presence |= SSLFILTER_HAS_ACTIVE | SSLFILTER_HAS_CLIENT | SSLFILTER_HAS_SERVER;
    filter.active = tls::SSL_YES;
    // Client and server side get the same values, TLS_V1 and optional ECDHE;
    // add_derived_tls_profile replaces them side by side.
    filter.client.presence |= SSLFILTER_CLIENT_HAS_TYPE | SSLFILTER_CLIENT_HAS_ECDHE;
    filter.client.type = tls::TLS_V1;
    filter.client.ecdhe = tls::SSL_ECDHE_OPTIONAL;
    filter.server.presence |= SSLFILTER_SERVER_HAS_TYPE | SSLFILTER_SERVER_HAS_ECDHE;
    filter.server.type = tls::TLS_V1;
    filter.server.ecdhe = tls::SSL_ECDHE_OPTIONAL;
    profile->ocsp.presence |= OCSP_HAS_ACTIVE | OCSP_HAS_UNKNOWN_HANDLING;
    profile->ocsp.active = tls::OCSP_NO;
    profile->ocsp.unknown_handling = tls::UNKNOWN_VALID;
    return 0;
}

int add_standard_tls_profiles(int session) {
    // The hook runs before the list is looked for, so the checks below see the configuration as
    // the hook leaves it.
    if (int result = hooks::tls_profile_add_cb(session, nullptr); result != 0) return result;
    // Without a profile list there is nothing to add to, and that is a success.
    if (!kit::exists(session, kProfileList)) return 0;
    // The client profile comes first. If adding the server profile fails, the client profile
    // remains; a later run skips it by its name.
    for (bool client_role : {true, false}) {
        const char *name = standard_name(client_role);
        // A profile of the name is the configuration's own: it stays.
        if (profile_exists(session, name)) continue;
        std::unique_ptr<profile_record> profile = new_profile();
        if (!profile || !set_role(*profile->get(), name, client_role)) return -1;
        (*profile)->allow_non_ssl = client_role ? 1 : 0;
        if (int result = add_profile(session, *profile); result != 0) return result;
    }
    return 0;
}

int add_derived_tls_profile(int session, const void *settings, int kind, const char *name, bool client_role) {
    // `settings` has no type of its own: `kind` alone decides which structure it is read as, so
    // the caller must pass the two in agreement. Any other kind is refused.
    if (settings == nullptr || name == nullptr || (kind != kTlsSettingsSmtp && kind != kTlsSettingsHttps)) return -1;
    std::unique_ptr<profile_record> record = new_profile();
    if (!record) return -1;
    Tls_Profile_Type &profile = *record->get();
    // Replaces the property of the built-in settings, which is the mark by which derived profiles
    // differ from the standard ones.
    profile.property = 0;
    if (!set_role(profile, name, client_role)) return -1;
    const SSLFilter *filter;
    const ocsp *status;
    if (kind == kTlsSettingsSmtp) {
        const auto *smtp = static_cast<const smtpConfigType *>(settings);
        filter = &smtp->sslfilter;
        status = &smtp->ocsp;
        profile.allow_non_ssl = client_role ? 1 : 0;
        // SMTP settings are reduced to one ECDHE value for both sides, the larger of the two: 0
        // and 2 give 2 on both. find_matching_smtp_tls_profile applies the same rule and would
        // miss these profiles if only one place changed.
        const uint16_t ecdhe = std::max(filter->client.ecdhe, filter->server.ecdhe);
        profile.sslfilter.client.ecdhe = ecdhe;
        profile.sslfilter.server.ecdhe = ecdhe;
    } else {
        const auto *https = static_cast<const httpsConfigType *>(settings);
        filter = &https->sslfilter;
        status = &https->ocsp;
        // HTTPS settings carry their own allow-non-ssl and separate ECDHE values, so these are
        // copied as they are, whatever the role.
        profile.allow_non_ssl = https->allow_non_ssl;
        profile.sslfilter.client.ecdhe = filter->client.ecdhe;
        profile.sslfilter.server.ecdhe = filter->server.ecdhe;
    }
    // The version goes through counted_type, so SSL_NONE is stored as TLS_V1. The filter's active
    // flag is not copied: the profile keeps the SSL_YES of the built-in settings.
    profile.sslfilter.client.type = counted_type(filter->client.type);
    profile.sslfilter.server.type = counted_type(filter->server.type);
    profile.ocsp.active = status->active;
    profile.ocsp.unknown_handling = status->unknown_handling;
    return add_profile(session, *record);
}

// Returns a name that no stored profile has. The name is not reserved, so the caller has to add
// the profile itself.
std::string derived_tls_profile_name(int session, derived_tls_kind kind) {
    struct row {
        const char *counter;
        const char *prefix;
    };
    static const row rows[] = {
        {"tls-profile smtp client", "TLS-Client.Standard.smtp"},
        {"tls-profile smtp server", "TLS-Server.Standard.smtp"},
        {"tls-profile https client", "TLS-Client-HTTPS.Standard."},
        {"tls-profile https server", "TLS-Server-HTTPS.Standard."},
    };
    // The enumerator's number is the row index; the order of derived_tls_kind and of the rows must
    // stay the same.
    const row &r = rows[static_cast<int>(kind)];
    for (;;) {
        // The counter supplies the number and taken names are passed over. With the number 3 an
        // SMTP client gets "TLS-Client.Standard.smtp3" and an HTTPS server
        // "TLS-Server-HTTPS.Standard.3".
        std::string name = r.prefix + std::to_string(kit::conversion_next(r.counter));
        if (!profile_exists(session, name)) return name;
    }
}

// Answers 1 for the client role, 0 for the server role and -1 for anything else, a missing
// attribute included. "Outgoing" counts as client and "incoming" as server, in any case of
// letters.
int tls_action_role(const proxy_action &action) {
    const char *attr = action.proxy_type_attr.text;
    if (same_letters(attr, "client") || same_letters(attr, "outgoing")) return 1;
    if (same_letters(attr, "server") || same_letters(attr, "incoming")) return 0;
    return -1;
}

// ---- mail proxy actions

int set_imap_tls_profile(int session, proxy_action *action) {
    // An action of another kind or without a role gives -1 and is not written.
    const int role = checked_role(action, PROXY_ACTION_CONFIG_TAG_IMAP);
    if (role < 0) return -1;
    imapConfigType_message &message = action->config.u.imap.message;
    if (!set_tls_element(message.imaps, role == 1)) return -1;
    // The bit is set only after the element was filled, so a failed copy leaves the element
    // unannounced.
    message.presence |= IMAPCONFIGTYPE_MESSAGE_HAS_IMAPS;
    return write_proxy_action(session, *action);
}

// Proceeds as for IMAP; only the union member and the presence bit differ.
int set_pop3_tls_profile(int session, proxy_action *action) {
    const int role = checked_role(action, PROXY_ACTION_CONFIG_TAG_POP3);
    if (role < 0) return -1;
    pop3ConfigType_message &message = action->config.u.pop3.message;
    if (!set_tls_element(message.pop3s, role == 1)) return -1;
    message.presence |= POP3CONFIGTYPE_MESSAGE_HAS_POP3S;
    return write_proxy_action(session, *action);
}

// Fills the smtps element, which always gets the standard profile of the role. The action's own
// tls_profile is a different field, set by set_smtp_tls_profile.
int set_smtps_tls_profile(int session, proxy_action *action) {
    const int role = checked_role(action, PROXY_ACTION_CONFIG_TAG_SMTP);
    if (role < 0) return -1;
    smtpConfigType &smtp = action->config.u.smtp;
    if (!set_tls_element(smtp.smtps, role == 1)) return -1;
    smtp.presence |= SMTPCONFIGTYPE_HAS_SMTPS;
    return write_proxy_action(session, *action);
}

// The status and the name answer separately: 0 with an empty name means that no profile matches,
// while a status other than 0 means the search itself failed. A missing profile list is such a
// failure.
int find_matching_smtp_tls_profile(int session, const smtpConfigType *smtp, bool client_role,
                                   std::optional<std::string> &name) {
    name.reset();
    if (smtp == nullptr) return -1;
    xmlNodePtr node = kit::first_node(kit::xpath(kProfileList));
    if (node == nullptr) return -1;
    kit::record<Tls_Profile_List_Type> list(KIT_BINDING(tls_profile_list), "tls-profile-list");
    if (!list.valid()) return -1;
    if (int status = list.decode(node, session); status != 0) return status;
    const SSLFilter &filter = smtp->sslfilter;
    // The wanted values are formed as add_derived_tls_profile forms them, so a profile derived
    // earlier from equal settings is found again and no second one is made.
    const uint16_t client_type = counted_type(filter.client.type);
    const uint16_t server_type = counted_type(filter.server.type);
    const uint16_t ecdhe = std::max(filter.client.ecdhe, filter.server.ecdhe);
    const char *role = client_role ? "client" : "server";
    for (const mgmt_list_node *item = list->_elemList.head; item != nullptr; item = item->next) {
        const auto *profile = static_cast<const Tls_Profile_Type *>(item->data);
        if (profile == nullptr) return -1;
        const SSLFilter &own = profile->sslfilter;
        // The role must agree twice, in the attribute and in allow-non-ssl, which has to be on for
        // a client and off for a server. ECDHE must equal the joint value on both sides of the
        // profile.
        if (profile->proxy_type_attr.text == nullptr || std::strcmp(profile->proxy_type_attr.text, role) != 0 ||
            (profile->allow_non_ssl != 0) != client_role || own.client.ecdhe != ecdhe || own.server.ecdhe != ecdhe ||
            own.client.type != client_type || own.server.type != server_type)
            continue;
        const bool ocsp_equal = profile->ocsp.active == smtp->ocsp.active &&
                                profile->ocsp.unknown_handling == smtp->ocsp.unknown_handling;
        // OCSP counts only while the action's TLS filter is active; with SSL_NO a profile with
        // other OCSP settings matches too. Any other state of the filter matches nothing. The
        // first fitting profile in list order wins.
        if ((filter.active == tls::SSL_YES && ocsp_equal) || filter.active == tls::SSL_NO) {
            name = kit::text_of(profile->name);
            return 0;
        }
    }
    return 0;
}

// Chooses the profile in three stages: by the action's name, by equal settings among the stored
// profiles, and last by deriving a new one from the action's settings.
int set_smtp_tls_profile(int session, proxy_action *action, conversion_request *request) {
    const int role = checked_role(action, PROXY_ACTION_CONFIG_TAG_SMTP);
    if (role < 0) return -1;
    const bool client_role = role == 1;
    smtpConfigType &smtp = action->config.u.smtp;
    const char *action_name = kit::text_of(action->proxy_name);
    std::string profile;
    // These names are tied to the standard profiles without a look at the action's settings, and
    // here the name decides, not the role.
    if (same_letters(action_name, "SMTP-Outgoing") || same_letters(action_name, "SMTP-Outgoing.Standard")) {
        profile = kTlsClientStandard;
    } else if (same_letters(action_name, "SMTP-Incoming") || same_letters(action_name, "SMTP-Incoming.Standard")) {
        profile = kTlsServerStandard;
    } else {
        std::optional<std::string> match;
        // A failed search is returned at once. Only a failure to add a derived profile, further
        // down, falls back to the standard one.
        if (int result = find_matching_smtp_tls_profile(session, &smtp, client_role, match); result != 0)
            return result;
        if (match) {
            profile = *match;
        } else {
            // The name is fixed before the profile is added, because both the profile and the
            // message below need it.
            profile = derived_tls_profile_name(
                session, client_role ? derived_tls_kind::SMTP_CLIENT : derived_tls_kind::SMTP_SERVER);
            if (add_derived_tls_profile(session, &smtp, kTlsSettingsSmtp, profile.c_str(), client_role) != 0) {
                // The action keeps working with the standard profile of its
                // role; its own TLS settings are lost, so the caller hears.
                if (request != nullptr)
                    kit::conversion_info_line(request, "The TLS profile " + kit::message_text(profile) +
                                                           " could not be added: the SMTP proxy action " +
                                                           kit::message_text(action_name) + " uses " +
                                                           standard_name(client_role) + " instead.");
                profile = standard_name(client_role);
            }
        }
    }
    // All three stages meet here; the action stores just the profile's name, so a derived profile
    // had to be added before this point.
    if (!kit::set_copy(smtp.tls_profile, profile)) return -1;
    smtp.presence |= SMTPCONFIGTYPE_HAS_TLS_PROFILE;
    return write_proxy_action(session, *action);
}

int set_mail_proxy_tls_profiles(int session, int proxy_type, conversion_request *request) {
    if (proxy_type != kProxyTypeImap && proxy_type != kProxyTypePop3 && proxy_type != kProxyTypeSmtp) return 0;
    // Every action is decoded from its stored node before the first write
    // frees any node. The stored node, not the public read: that one
    // answers alarms as switches and secrets deciphered, which must not be
    // written back.
    std::vector<std::unique_ptr<kit::record<proxy_action>>> actions;
    {
        // The selection lives only in this block, so it is gone before the writes below change the
        // document it points into.
        kit::selection nodes(kit::document(),
                             *kit::xpath("/profile/proxy-action-list/proxy-action[proxy-type={}]", proxy_type));
        std::unordered_set<std::string> seen;
        for (int i = 0; i < nodes.size(); ++i) {
            auto action = std::make_unique<kit::record<proxy_action>>(KIT_BINDING(proxy_action), "proxy-action");
            if (!action->valid()) return -1;
            // One action that cannot be decoded ends the function before anything was written.
            if (int status = action->decode(nodes[i], session); status != 0) return status;
            // The write goes to the first action of the name: a later one
            // of the same name is not converted in its place.
            if (seen.insert(kit::text_of((*action)->proxy_name)).second) actions.push_back(std::move(action));
        }
    }
    // A failing action does not keep the others from being converted; the first failure is
    // remembered and returned. The results 0, -1 and 5 give -1.
    int first_failure = 0;
    for (auto &action : actions) {
        int result;
        if (proxy_type == kProxyTypeImap) {
            result = set_imap_tls_profile(session, action->get());
        } else if (proxy_type == kProxyTypePop3) {
            result = set_pop3_tls_profile(session, action->get());
        } else {
            // Both SMTP steps work on the same record, so the second write carries the smtps
            // element of the first along. If the first step fails, the second is left out for this
            // action.
            result = set_smtps_tls_profile(session, action->get());
            if (result == 0) result = set_smtp_tls_profile(session, action->get(), request);
        }
        if (result != 0 && first_failure == 0) first_failure = result;
    }
    return first_failure;
}

// ---- the outgoing proxy and the mail services

int append_outgoing_protocol_rule(stringRulesetType *protocols, const char *name, const char *protocol) {
    // Returns 0 both when the rule was added and when a rule of the name exists, so running it
    // again does not double the rule.
    if (protocols == nullptr || name == nullptr || protocol == nullptr) return -1;
    for (const string_ruleset_rule *rule : kit::items<string_ruleset_rule>(protocols->rule))
        if (rule->name.text != nullptr && std::strcmp(rule->name.text, name) == 0) return 0;
    // The rule is written as XML and decoded through its binding, the same way a stored rule would
    // be read.
    kit::tree_fragment fragment("rule");
    fragment.add(nullptr, "name", name);
    fragment.add(nullptr, "pattern", protocol);
    fragment.add(nullptr, "replace", "");
    fragment.add(nullptr, "log", "true");
    const std::optional<std::string> xml = kit::tree_text(fragment);
    if (!xml) return -1;
    auto *rule = kit::item_new<string_ruleset_rule>(string_ruleset_rule_init);
    // The rule enters the list last, so a rule that failed to decode never becomes part of the
    // action.
    if (rule == nullptr || kit::record_decode_into(rule, KIT_BINDING(string_ruleset_rule), "rule", *xml) != 0 ||
        !kit::list_push(protocols->rule, rule))
        return -1;
    return 0;
}

int add_outgoing_protocol_rule(int session, int proxy_type) {
    // The type selects the rule name and the protocol pattern; IMAP, for example, gets
    // "IMAP-Client.Standard" with "imap". An unknown type fails before anything is read.
    const char *name;
    const char *protocol;
    if (proxy_type == kProxyTypeImap) {
        name = "IMAP-Client.Standard";
        protocol = "imap";
    } else if (proxy_type == kProxyTypePop3) {
        name = "POP3-Client.Standard";
        protocol = "pop3";
    } else if (proxy_type == kProxyTypeSmtp) {
        name = "SMTP-Outgoing.Standard";
        protocol = "smtp";
    } else {
        return kit::fail(session, "bad proxy type");
    }
    // Without actions there is nothing to convert.
    xmlNodePtr node = kit::first_node(kit::xpath(kActionList));
    if (node == nullptr) return 0;
    kit::record<proxy_action_list> list(KIT_BINDING(proxy_action_list), "proxy-action-list");
    if (!list.valid()) return -1;
    if (int status = list.decode(node, session); status != 0) return status;
    // The pointers lead into the records of `list`, which therefore has to outlive their use
    // below.
    std::vector<const proxy_action *> changed;
    for (mgmt_list_node *item = list->_elemList.head; item != nullptr; item = item->next) {
        auto *action = static_cast<proxy_action *>(item->data);
        if (action == nullptr || action->config.tag != PROXY_ACTION_CONFIG_TAG_OUTGOING) continue;
        // Every outgoing action is noted, even if its rule was there already, since the
        // redirection is set in any case.
        changed.push_back(action);
        outgoingConfigType &outgoing = action->config.u.outgoing;
        // An action without protocol rules has no fall-through to give a new
        // ruleset: it only gets the redirection.
        if ((outgoing.presence & OUTGOINGCONFIGTYPE_HAS_PROTOCOLS) != 0 &&
            append_outgoing_protocol_rule(&outgoing.protocols, name, protocol) != 0) {
            kit::error(session, kit::ERR_GENERAL, "failed to add %s protocol", protocol);
            // The list is changed only in memory up to here, so leaving now keeps all stored
            // actions as they were.
            return -1;
        }
        if (proxy_type == kProxyTypeImap) {
            outgoing.presence |= OUTGOINGCONFIGTYPE_HAS_REDIRECT_IMAPS;
            outgoing.redirect_imaps = 1;
        } else if (proxy_type == kProxyTypePop3) {
            outgoing.presence |= OUTGOINGCONFIGTYPE_HAS_REDIRECT_POP3S;
            outgoing.redirect_pop3s = 1;
        } else {
            outgoing.presence |= OUTGOINGCONFIGTYPE_HAS_REDIRECT_SMTPS;
            outgoing.redirect_smtps = 1;
        }
    }
    // Only the outgoing actions change: the others stay as stored.
    if (current_step_road() == step_road::CHEAPER) {
        // 0 and negative results are final, done or failed. A positive one means the single writes
        // did not settle it, and the whole list is written below.
        const int written = write_changed_proxy_actions(session, *list.get(), changed);
        if (written <= 0) return written;
    }
    std::optional<std::string> xml = list.encode();
    if (!xml) return -1;
    return kit::update_convert(session, kActionList, *xml);
}

// Makes sure the proxy's service has its TLS port as a marked TCP member: 993 for IMAP, 995 for
// POP3 and 465 for SMTP.
int add_tls_service_port(int session, int proxy_type) {
    const char *service_name;
    int port;
    if (proxy_type == kProxyTypeImap) {
        service_name = "IMAP-proxy";
        port = 993;
    } else if (proxy_type == kProxyTypePop3) {
        service_name = "POP3-proxy";
        port = 995;
    } else if (proxy_type == kProxyTypeSmtp) {
        service_name = "SMTP-proxy";
        port = 465;
    } else {
        kit::error(session, kit::ERR_GENERAL, "Bad proxy_type value = %d", proxy_type);
        return -1;
    }
    const kit::built_xpath xpath = kit::xpath("/profile/service-list/service[name={}]", service_name);
    // A configuration without the proxy's service has nothing to convert.
    xmlNodePtr node = kit::first_node(xpath);
    if (node == nullptr) return 0;
    kit::record<Service_List_Type_service> service(KIT_BINDING(service), "service");
    if (!service.valid()) return -1;
    if (int status = service.decode(node, session); status != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert xml2c");
        return status;
    }
    // The TCP port already there is marked as the TLS port, never doubled.
    Service_Member_Protocol_Group *tls_member = nullptr;
    // Looks for a member that already has the port, so that it can be marked in place.
    for (auto *member : kit::items<Service_Item_Type_member>(service->service_item._elemList)) {
        // The member consists of nested unions. Each tag is tested before the level below it is
        // read, here and in the condition that follows, so the order of the tests matters.
        if (member->choice.tag != SERVICE_ITEM_TYPE_MEMBER_CHOICE_TAG_PROTOCOL_GROUP) continue;
        Service_Member_Protocol_Group &group = member->choice.u.protocol_group;
        // Protocol 6 is TCP; the same port number under UDP does not count.
        if (group.protocol == 6 && group.port_choice.tag == SERVICE_MEMBER_PORT_CHOICE_TAG_ICMP_OR_PORT &&
            group.port_choice.u.icmp_or_port.tag == SERVICE_MEMBER_ICMP_OR_PORT_TAG_SERVER_PORT &&
            group.port_choice.u.icmp_or_port.u.server_port == port) {
            // A port already marked leaves nothing to change, and the service is not written
            // again.
            if ((group.presence & SERVICE_MEMBER_PROTOCOL_GROUP_HAS_TLS_PORT) != 0 && group.tls_port != 0) return 0;
            tls_member = &group;
            break;
        }
    }
    if (tls_member == nullptr) {
        // Reached only when no member has the port, so the hook does not add it a second time.
        if (hooks::service_add_tcp_port(service.get(), port) != 0) return -1;
        service->presence |= SERVICE_LIST_TYPE_SERVICE_HAS_SERVICE_ITEM;
        // The new member is taken from the tail of the list, which relies on service_add_tcp_port
        // appending at the end.
        auto *added = static_cast<Service_Item_Type_member *>(service->service_item._elemList.tail->data);
        tls_member = &added->choice.u.protocol_group;
    }
    // Found and added members are marked in the same place; until this point an added one is a
    // plain TCP port.
    tls_member->presence |= SERVICE_MEMBER_PROTOCOL_GROUP_HAS_TLS_PORT;
    tls_member->tls_port = 1;
    std::optional<std::string> xml = service.encode();
    if (!xml) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert c2xml");
        return -1;
    }
    // Replaces only this one service, at the path it was read from; the other services are not
    // touched.
    if (int result = kit::update_convert(session, *xpath, *xml); result != 0) {
        kit::error(session, kit::ERR_GENERAL, "conversion update failed");
        return result;
    }
    return 0;
}

}  // namespace conversion
