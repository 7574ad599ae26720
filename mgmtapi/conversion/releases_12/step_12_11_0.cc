// Release 12.11.0: the web-filter global exception rules brought up to date,
// brute-force protection for the global authentication settings, the access
// portal's SAML settings moved into the SAML authentication domain, and TLS
// profiles that accept less than TLS 1.2 raised to it.
#include "mgmtapi/conversion/releases_12/step_12_11_0.h"

#include <algorithm>
#include <optional>
#include <string>

#include "mgmtapi/bindings/alias_member_list.h"
#include "mgmtapi/bindings/auth_domain_list.h"
#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/proxy_common_types.h"
#include "mgmtapi/bindings/saml_sso.h"
#include "mgmtapi/bindings/tls_profile_list.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/hooks/settings/default_elements.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

const char kSitegateRatingHost[] = "rating.sitegate.quorvane.com";
const char kSitegateCloudHost[] = "cloud.sitegate.quorvane.com";

namespace {

// Without a position this path selects rules in every ruleset, which suits lookups. An append has
// to name one ruleset, so sitegate_exception_rule_append adds "[1]" to it.
const char kRuleset[] = "/profile/sitegate-global-exception-list/sitegate-global-exception";
// The two placeholders are filled in order, name first and then pattern. A rule that matches by
// regexp has no pattern element to compare, so this path never selects it.
const char kRuleByNameAndPattern[] =
    "/profile/sitegate-global-exception-list/sitegate-global-exception/rule[name={} and pattern={}]";

// Hosts and domains of the deployment the exception rules name; the content
// host is the one the patch-management rule of 12.5.5 was written with.
const char kPatchContentHost[] = "patch.lemmoxcontent.com";
const char kPatchDomain[] = "lemmoxcontent.com";
const char kPatchLicensingHost[] = "licensing.lemmoxcontent.com";
const char kTrustListHost[] = "ctldl.windowsupdate.com";
// Serves both as the name of the rule and as the domain its expression is built from, so changing
// it changes both.
const char kAuthorityDomain[] = "digicert.com";

}  // namespace

// Builds the XML of an allow rule with logging on. The match tag selects which member of the union
// receives the text, and the two must agree because the tag tells which member is live. A match
// value other than string, pattern or regexp yields nullopt, as does a failed copy, so callers
// must test the result before using it.
std::optional<std::string> sitegate_exception_rule_xml(const std::string &name, int match, const std::string &text) {
    kit::record<proxy_rule> rule(KIT_BINDING(proxy_rule), "rule");
    if (!rule.valid() || !kit::set_copy(rule->name, name)) return std::nullopt;
    // Optional fields count as set only through their presence bits, so the log bit raised here
    // goes with the value assigned to log further down.
    rule->presence |= PROXY_RULE_HAS_NAME | PROXY_RULE_HAS_LOG;
    rule->match.tag = static_cast<uint16_t>(match);
    mgmt_text *field = match == PROXY_RULE_MATCH_TAG_STRING    ? &rule->match.u.string
                       : match == PROXY_RULE_MATCH_TAG_PATTERN ? &rule->match.u.pattern
                       : match == PROXY_RULE_MATCH_TAG_REGEXP  ? &rule->match.u.regexp
                                                               : nullptr;
    if (field == nullptr || !kit::set_copy(*field, text)) return std::nullopt;
    rule->action.tag = PROXY_RULE_ACTION_TAG_ALLOW;
    rule->log = 1;
    return rule.encode();
}

// Looks in all rulesets, not only the first, and compares the pattern text exactly. A regexp rule
// of the same name does not count.
bool sitegate_exception_rule_exists(int session, const std::string &name, const std::string &pattern) {
    return kit::exists(session, kit::xpath(kRuleByNameAndPattern, name, pattern));
}

// Takes rule XML that is already encoded, as sitegate_exception_rule_xml returns it. The ensure
// call comes first because the add addresses ruleset "[1]" as its parent and needs one to be
// there. Nothing here checks for duplicates; that is left to the caller.
int sitegate_exception_rule_append(int session, const std::string &rule) {
    if (hooks::sitegate_global_exception_ensure(session) != 0) return -1;
    // The first ruleset takes the rules.
    return kit::add(session, kit::write_mode::INTERNAL, std::string(kRuleset) + "[1]", rule, -1);
}

std::string sitegate_domain_regexp(const std::string &domain) {
    std::string out = "^[0-9a-zA-Z_\\-.]{1,256}\\.";
    for (char c : domain) {
        // An unescaped dot would match any character, so "example.com" would also accept
        // "examplexcom". Dots are the only characters escaped, so the argument must be a plain
        // domain name.
        if (c == '.') out += '\\';
        out += c;
    }
    // The host ends where its path begins, so that no longer host matches.
    return out + "/";
}

namespace {

// ---- 1. web-filter global exception rules

// Every rule of the old name and pattern takes the new name and expression.
int rewrite_exception_rules(int session, const std::string &old_name, const std::string &old_pattern,
                            const std::string &name, const std::string &regexp) {
    // An expression that could not be built is an error here, not an empty selection, so it cannot
    // pass for "no such rule".
    kit::built_xpath rules = kit::xpath(kRuleByNameAndPattern, old_name, old_pattern);
    if (!rules) return -1;
    // Each rewrite takes the rule out of the selection: the first one left is
    // the next.
    const kit::built_xpath first("(" + *rules + ")[1]");
    // The count is taken once and bounds the loop. With two matching rules, the first pass
    // rewrites one, the other then becomes the first, and the second pass takes it. This relies on
    // the new name or match differing from the old one; if neither did, the same rule would be
    // picked each time. No matching rule means no pass and a result of 0.
    for (int left = kit::count(session, *rules); left > 0; --left) {
        xmlNodePtr node = kit::first_node(first);
        if (node == nullptr) return -1;
        kit::record<proxy_rule> rule(KIT_BINDING(proxy_rule), "rule");
        if (!rule.valid()) return -1;
        // The stored rule is decoded first so that only its name and match change; its other
        // decoded fields, such as the action, go back as they were.
        if (int status = rule.decode(node, session); status != 0) return status;
        if (!kit::set_copy(rule->name, name)) return -1;
        rule->presence |= PROXY_RULE_HAS_NAME;
        // The match is a tagged union that held a pattern until now. It is reset as a whole before
        // the new tag and text go in, so nothing of the pattern is taken for the regexp.
        rule->match = proxy_rule_match{};
        rule->match.tag = PROXY_RULE_MATCH_TAG_REGEXP;
        if (!kit::set_copy(rule->match.u.regexp, regexp)) return -1;
        std::optional<std::string> xml = rule.encode();
        if (!xml) return -1;
        if (int result = kit::update_convert(session, *first, *xml); result != 0) return result;
    }
    return 0;
}

int add_exception_rule(int session, const std::string &name, int match, const std::string &text) {
    // A rule of the name and match text that is there already is not doubled.
    const char *const kind = match == PROXY_RULE_MATCH_TAG_REGEXP ? "regexp" : "pattern";
    // The lookup uses the element that fits the kind of match, so a pattern rule and a regexp rule
    // with the same name are told apart. It covers all rulesets, while the append goes to the
    // first.
    if (kit::exists(session, kit::xpath((std::string(kRuleset) + "/rule[name={} and " + kind + "={}]").c_str(), name, text)))
        return 0;
    std::optional<std::string> rule = sitegate_exception_rule_xml(name, match, text);
    if (!rule) return -1;
    return sitegate_exception_rule_append(session, *rule);
}

int update_sitegate_exception_rules_12_11_0(int session, conversion_request *) {
    if (hooks::sitegate_global_exception_ensure(session) != 0) return -1;
    const std::string patch = "Lemmox Security (Patch Management)";
    // Both the old name, spelled "Path", and the old pattern must match. A rule whose name or
    // pattern was edited since is left as it stands. The new name differs from the old one, which
    // is what lets the rewriting loop move on from rule to rule.
    if (int result = rewrite_exception_rules(session, "Lemmox Security (Path Management)",
                                             std::string(kPatchContentHost) + "/*", patch,
                                             sitegate_domain_regexp(kPatchDomain));
        result != 0)
        return result;
    struct row {
        std::string name;
        int match;
        std::string text;
    };
    const row added[] = {
        {"Lemmox Security (Web Access Control)", PROXY_RULE_MATCH_TAG_PATTERN, std::string(kSitegateRatingHost) + "/*"},
        {patch, PROXY_RULE_MATCH_TAG_PATTERN, std::string(kPatchLicensingHost) + "/*"},
        {"CTLDL Windows Update", PROXY_RULE_MATCH_TAG_PATTERN, std::string(kTrustListHost) + "/*"},
        {kAuthorityDomain, PROXY_RULE_MATCH_TAG_REGEXP, sitegate_domain_regexp(kAuthorityDomain)},
    };
    // The first failure ends the loop, and rows added before it stay. Running again is harmless
    // for them, because add_exception_rule skips what it finds.
    for (const row &r : added)
        if (int result = add_exception_rule(session, r.name, r.match, r.text); result != 0) return result;
    return 0;
}

// ---- 2. brute-force protection

int add_brute_force_protection_12_11_0(int session, conversion_request *request) {
    const char kSetting[] = "/profile/system-parameters/auth-global-setting";
    const std::string at = std::string(kSetting) + "/brute-force-protection";
    // Settings that are not there have nothing to protect.
    if (!kit::exists(session, std::string(kSetting))) return 0;
    // Three outcomes are told apart: 1 means the element exists and its values are kept, 0 means
    // it is absent and gets the defaults, and a negative value is a failed lookup that is passed
    // on to the caller.
    const int found = conversion_xpath_exists(session, "add_brute_force_protection_12_11_0", at.c_str(), request);
    if (found == 1) return 0;
    // Starts as a failure, so that a record that is not valid or does not encode returns -1
    // without a branch of its own. Only the add can turn it into 0.
    int result = found < 0 ? found : -1;
    if (found == 0) {
        kit::record<Brute_Force_Type> setting(KIT_BINDING(brute_force_protection), "brute-force-protection");
        if (setting.valid()) {
            setting->enabled = 1;
            setting->failures = 10;
            setting->period = 60;
            setting->duration = 24;
            if (std::optional<std::string> xml = setting.encode())
                result = kit::add(session, kit::write_mode::INTERNAL, kSetting, *xml, -1);
        }
    }
    if (result != 0) kit::conversion_error(request, "failed in add brute-force-protection.");
    return result;
}

// ---- 3. SAML settings of the access portal

const char kDomainSaml[] = "/profile/auth-domain-list/auth-domain[type=4]/saml";

// Reads the whole list, appends one name and writes the whole list back. A portal without the list
// element is a failure, not a reason to create one.
int add_portal_auth_domain_name(int session, const char *name) {
    const char kList[] = "/profile/vpn-portal/auth-domain-name-list";
    xmlNodePtr node = kit::first_node(kit::xpath(kList));
    if (node == nullptr) return kit::fail(session, "Error getting portal domain name list");
    kit::record<auth_domain_name_list> list(KIT_BINDING(auth_domain_name_list), "auth-domain-name-list");
    if (!list.valid() || list.decode(node, session) != 0)
        return kit::fail(session, "Error parsing portal domain name list");
    // A domain the portal offers already is not offered twice.
    for (const mgmt_text *offered : kit::items<mgmt_text>(list->_elemList))
        if (std::string(kit::text_of(*offered)) == name) return 0;
    auto *item = static_cast<mgmt_text *>(kit::heap_alloc(sizeof(mgmt_text)));
    if (item == nullptr || !kit::set_copy(*item, name) ||
        kit::item_append(auth_domain_name_list_append, &list->_elemList, item) <= 0)
        return kit::fail(session, "Error converting portal domain name list");
    std::optional<std::string> xml = list.encode();
    if (!xml) return kit::fail(session, "Error converting portal domain name list");
    if (kit::update_convert(session, kList, *xml) != 0) return kit::fail(session, "Error updating domain saml config");
    return 0;
}

// Only members of type 2 that carry an alias name are compared. The tag is tested before the union
// is read, because alias_name is meaningful only under that tag.
bool has_zone_member(const Alias_Member_List_Type &list, const char *zone) {
    for (const Alias_Member_Type *member : kit::items<Alias_Member_Type>(list._elemList))
        if (member->type == 2 && member->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME &&
            std::string(kit::text_of(member->member.u.alias_name)) == zone)
            return true;
    return false;
}

// Adds the two zones to the alias through which SSLVPN traffic arrives, skipping those it already
// holds. The alias must exist; its absence is reported as a failure.
int add_sslvpn_from_alias_zone_members(int session) {
    kit::built_xpath at = kit::xpath("/profile/alias-list/alias[name={}]/alias-member-list", "Quorvane SSLVPN.1.from");
    xmlNodePtr node = kit::first_node(at);
    if (node == nullptr) return kit::fail(session, "Error getting sslvpn from alias member list");
    kit::record<Alias_Member_List_Type> list(KIT_BINDING(alias_member_list), "alias-member-list");
    if (!list.valid() || list.decode(node, session) != 0)
        return kit::fail(session, "Error parsing sslvpn from alias member list");
    // Remembers whether the list changed, so an alias that already has both zones is not written
    // again.
    bool appended = false;
    for (const char *zone : {"Any-Trusted", "Any-Optional"}) {
        if (has_zone_member(*list.get(), zone)) continue;
        auto *member = kit::item_new<Alias_Member_Type>(alias_member_init);
        if (member == nullptr) return kit::fail(session, "Error converting sslvpn from alias member list");
        member->type = 2;
        member->member.tag = ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME;
        if (!kit::set_copy(member->member.u.alias_name, zone) ||
            kit::item_append(alias_member_list_append, &list->_elemList, member) <= 0)
            return kit::fail(session, "Error converting sslvpn from alias member list");
        appended = true;
    }
    if (!appended) return 0;
    std::optional<std::string> xml = list.encode();
    if (!xml) return kit::fail(session, "Error converting sslvpn from alias member list");
    if (kit::update_convert(session, *at, *xml) != 0)
        return kit::fail(session, "Error updating sslvpn from alias member list");
    return 0;
}

// The portal's settings are copied into the SAML domain first, and only after that write succeeds
// is the domain offered on the portal and the alias widened. A later failure therefore leaves the
// domain already updated. With no SAML domain there is nothing to receive the settings and the
// result is 0.
int convert_saml_portal_settings_12_11_0(int session, conversion_request *) {
    xmlNodePtr node = kit::first_node(kit::xpath(kDomainSaml));
    if (node == nullptr) return 0;
    kit::record<Saml_Type> domain(KIT_BINDING(auth_domain_saml), "saml");
    if (!domain.valid()) return -1;
    if (int status = domain.decode(node, session); status != 0) {
        kit::fail(session, "Error parsing domain saml");
        return status;
    }
    node = kit::first_node(kit::xpath("/profile/vpn-portal/saml-sso"));
    if (node == nullptr) {
        // Without the portal's setting there is nothing to move.
        kit::fail(session, "Error getting portal saml-sso");
        return 0;
    }
    kit::record<Saml_Sso_Type> portal(KIT_BINDING(saml_sso), "saml-sso");
    if (!portal.valid()) return -1;
    if (int status = portal.decode(node, session); status != 0) {
        kit::fail(session, "Error parsing portal saml-sso");
        return status;
    }
    // A portal with SAML turned off leaves the domain, the portal's list and the alias untouched.
    if (portal->enabled != 1) return 0;
    domain->enabled = portal->enabled;
    if (!kit::set_copy(domain->hostname, kit::text_of(portal->hostname))) return -1;
    // The URL is optional. When the portal has none, the domain keeps whatever it decoded, and its
    // presence bit is not cleared.
    if (portal->presence & SAML_SSO_TYPE_HAS_METADATA_URL) {
        if (!kit::set_copy(domain->metadata_url, kit::text_of(portal->metadata_url))) return -1;
        domain->presence |= SAML_TYPE_HAS_METADATA_URL;
    }
    std::optional<std::string> xml = domain.encode();
    if (!xml) return kit::fail(session, "Error converting domain saml config");
    if (kit::update_convert(session, kDomainSaml, *xml) != 0) return kit::fail(session, "Error updating domain saml config");
    // The name offered on the portal is the domain's own idp_name, decoded from the domain and not
    // taken from the portal's settings.
    if (add_portal_auth_domain_name(session, kit::text_of(domain->idp_name)) != 0)
        return kit::fail(session, "Error adding SAML domain to VPN portal");
    if (add_sslvpn_from_alias_zone_members(session) != 0)
        return kit::fail(session, "Error updating SSLVPN policy for SAML");
    return 0;
}

// ---- 4. TLS profile minimum version

// Raises a present protocol minimum to TLS 1.2; one that asks more keeps it.
void raise_to_tls12(uint32_t presence, uint32_t bit, uint16_t &type) {
    // Protocol minimums are compared as plain numbers, so a type of 5 becomes 7, while 7 and 8
    // stay. A minimum whose presence bit is unset is neither raised nor added.
    const uint16_t kTls12 = 7;
    if (presence & bit) type = std::max(type, kTls12);
}

int update_tls_profile_min_version_12_11_0(int session, conversion_request *) {
    const char kFunction[] = "update_tls_profile_min_version_12_11_0";
    // All profiles are read before any is written, and the index of a record in this list gives
    // its position in the path used for the update.
    auto profiles = kit::read_records<Tls_Profile_Type>(kit::xpath("/profile/tls-profile-list/tls-profile"),
                                                        KIT_BINDING(tls_profile), "tls-profile", session);
    if (!profiles) return kit::fail(session, "Failed to convert TLS Profile list");
    int first_failure = 0;
    // Each profile is written back, even when neither side needed raising. XPath positions start
    // at 1, so index 0 updates "tls-profile[1]".
    for (size_t i = 0; i < profiles->size(); ++i) {
        kit::record<Tls_Profile_Type> &profile = *(*profiles)[i];
        const std::string name = kit::message_text(kit::text_of(profile->name));
        kit::error(session, kit::ERR_GENERAL, "%s: Found TLS Profile %s, fetching", kFunction, name.c_str());
        // The client and server sides are separate optional parts, each with its own minimum, so
        // one can be raised while the other is absent or already high enough.
        if (profile->presence & TLS_PROFILE_TYPE_HAS_SSLFILTER) {
            SSLFilter &filter = profile->sslfilter;
            if (filter.presence & SSLFILTER_HAS_CLIENT)
                raise_to_tls12(filter.client.presence, SSLFILTER_CLIENT_HAS_TYPE, filter.client.type);
            if (filter.presence & SSLFILTER_HAS_SERVER)
                raise_to_tls12(filter.server.presence, SSLFILTER_SERVER_HAS_TYPE, filter.server.type);
        }
        kit::error(session, kit::ERR_GENERAL, "%s: Updating TLS Profile %s", kFunction, name.c_str());
        std::optional<std::string> xml = profile.encode();
        if (!xml) {
            kit::error(session, kit::ERR_GENERAL, "%s: Error converting TLS Profile %s to xml", kFunction,
                       name.c_str());
            // A profile that cannot be encoded ends the run at once, unlike a failed update, which
            // lets the remaining profiles be tried.
            return -1;
        }
        // By position: two profiles of one name are each raised.
        if (int result = kit::update_convert(session, *kit::xpath("/profile/tls-profile-list/tls-profile[{}]", i + 1),
                                             *xml);
            result != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to update TLS Profile %s", name.c_str());
            // Only the first failed update is kept as the result, so a later success or a
            // different error does not hide it.
            if (first_failure == 0) first_failure = result;
        }
    }
    return first_failure;
}

}  // namespace

// Runs the four parts in order and stops at the first that returns nonzero. What earlier parts
// wrote is not undone here, but each of them tolerates a second run: rules, settings, names and
// zones already there are not added again, and raised minimums stay as they are.
int convert_step_12_11_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    for (int (*worker)(int, conversion_request *) :
         {update_sitegate_exception_rules_12_11_0, add_brute_force_protection_12_11_0,
          convert_saml_portal_settings_12_11_0, update_tls_profile_min_version_12_11_0})
        if (int result = worker(session, request); result != 0) return result;
    return 0;
}

}  // namespace conversion

// Ties the step to its version string, by which the conversion is registered; the string must stay
// in line with the release this step converts to.
KIT_REGISTER(step_12_11_0, conversion::register_step("12.11.0", conversion::convert_step_12_11_0))
