// The conversion to release 11.9.4 through mgmtapi_conversion_main: HTTPS
// bypass lists become domain-name rules, the hotspot's users group, and the
// trusted hosts of the HTTP client actions; the two shared ruleset
// operations directly.
#include <string>
#include <vector>

#include "../core/cipher_fixture.h"
#include "../core/proxy_fixture.h"
#include "conversion_fixture.h"
#include "mgmtapi/conversion/releases_11/https_bypass_rules.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

using proxy_test::action;
using proxy_test::limit;

const char *const kFrom = "11.9.3";
const char *const kTo = "11.9.4";
const std::string kActions = "/profile/proxy-action-list/proxy-action";

std::string named(const std::string &name) { return kActions + "[proxy-name=\"" + name + "\"]"; }

std::string https(const std::string &sslfilter, const std::string &bypass, const std::string &rules) {
    return "<https><redirect-to>it's \"inspect\"</redirect-to>" + sslfilter +
           (bypass.empty() ? "" : "<bypass-list>" + bypass + "</bypass-list>") + "<filter/><domain-name>" + rules +
           "</domain-name></https>";
}
std::string bypass(const std::vector<const char *> &addresses) {
    std::string out;
    for (const char *a : addresses) out += el("bypass", a);
    return out;
}
std::string domain_rules(const std::string &rules, const std::string &fallthrough) {
    return "<rules>" + rules + "<fallthrough>" + fallthrough + "</fallthrough></rules>";
}
std::string domain_rule(const char *name, const char *match, const char *value) {
    return std::string("<rule>") + el("name", name) + el(match, value) + "<deny/></rule>";
}
std::string actions(const std::string &list) { return "<proxy-action-list>" + list + "</proxy-action-list>"; }

// The smallest HTTP settings that decode, with optional trusted hosts.
std::string http(const std::string &trusted, const std::string &explicit_proxy = "") {
    return "<http><deny-message>Denied</deny-message>" + trusted + explicit_proxy + "<request>" + limit("timeout", "600") +
           "<log><enable>true</enable><uri><max-length>2048</max-length></uri></log><protocol><version/><pipelining>" +
           limit("backlog", "5", "drop") + "</pipelining></protocol><method/><uri>" + limit("max-length", "4096") +
           "<path/><filter/></uri><header>" + limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<anonymize/><authorization/></header></request><response>" + limit("timeout", "600") + "<header>" +
           limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<known/><transfer-encoding/><content-type/><cookies><domains/></cookies></header><body><content-type/>"
           "</body></response><ips/><anti-virus/></http>";
}
std::string host_rule(const char *name) {
    return std::string("<rule>") + el("name", name) + el("pattern", name) + "<allow/></rule>";
}
std::string trusted(const std::string &rules) {
    return "<trusted-hosts>" + rules + "<fallthrough><deny/></fallthrough></trusted-hosts>";
}

const char *const kUpdateHost = "*windowsupdate.microsoft.com";
const char *const kVendor = "*.microsoft.com";
const char *const kUpdates = "*.windowsupdate.com";

}  // namespace

class Step1194Test : public ConversionTest {};

TEST_F(Step1194Test, BypassListsBecomeDomainNameRules) {
    const std::string active = "<sslfilter><active>SSL_YES</active></sslfilter>";
    const std::string allow_log = "<allow/><log>true</log>";
    struct row {
        const char *what;
        std::string settings;
        const char *fallthrough;            // the fallthrough's action afterwards
        std::vector<const char *> added;    // names of the appended rules
    } rows[] = {
        {"filtering inactive", https("<sslfilter><active>SSL_NO</active></sslfilter>", bypass({"10.0.0.1"}),
                                     domain_rules("", allow_log)),
         "allow", {}},
        {"no filter settings", https("", bypass({"10.0.0.1"}), domain_rules("", allow_log)), "allow", {}},
        {"active, one already matched",
         https(active, bypass({"10.0.0.1", "10.0.0.2"}), domain_rules(domain_rule("mine", "pattern", "10.0.0.2"), allow_log)),
         "inspect", {"10.0.0.1"}},
        {"active, matched by a string, a regexp and itself",
         https(active, bypass({"10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.5"}),
               domain_rules(domain_rule("a", "string", "10.0.0.3") + domain_rule("b", "regexp", "10.0.0.4"), "<deny/>")),
         "deny", {"10.0.0.5"}},
        {"active, no bypass list", https(active, "", domain_rules("", allow_log)), "inspect", {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string body = actions(action("it's \"s\"", 18, r.settings) + action("other", 18, r.settings));
        ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
        for (const char *name : {"it's \"s\"", "other"}) {
            const std::string at = kActions + "[proxy-name=" + (name[0] == 'o' ? "'other'" : "concat('it',\"'\",'s \"s\"')") + "]";
            EXPECT_EQ(converted_count(at + "/https/bypass-list"), 0);
            const std::string rules = at + "/https/domain-name/rules";
            EXPECT_EQ(converted_count(rules + "/fallthrough/" + r.fallthrough), 1);
            if (std::string(r.fallthrough) == "inspect") {
                EXPECT_EQ(converted_text(rules + "/fallthrough/inspect"), "it's \"inspect\"");
            }
            const int before = static_cast<int>(r.settings.find("<rule>") == std::string::npos ? 0
                                                : r.settings.find("<name>b<") != std::string::npos ? 2 : 1);
            EXPECT_EQ(converted_count(rules + "/rule"), before + static_cast<int>(r.added.size()));
            for (size_t i = 0; i < r.added.size(); ++i) {
                const std::string rule = rules + "/rule[" + std::to_string(before + 1 + i) + "]";
                EXPECT_EQ(converted_text(rule + "/name"), r.added[i]);
                EXPECT_EQ(converted_text(rule + "/pattern"), r.added[i]);
                EXPECT_EQ(converted_text(rule + "/enabled"), "true");
                EXPECT_EQ(converted_count(rule + "/allow"), 1);
                EXPECT_EQ(converted_text(rule + "/log"), r.settings.find("<log>true") != std::string::npos ? "true"
                                                                                                            : "<none>");
            }
        }
    }
}

TEST_F(Step1194Test, HttpsActionWithoutHttpsSettingsEndsTheConversion) {
    EXPECT_EQ(convert_body(kFrom, actions(action("it's odd", 18, proxy_test::outgoing())), kTo), -1);
    EXPECT_EQ(converted_count("/profile"), -1);
    EXPECT_EQ(error_text(), "The HTTPS proxy action it's odd has no HTTPS settings.");
}

TEST_F(Step1194Test, HotspotUsersGroupFollowsTheEnabledHotspot) {
    struct row {
        const char *what;
        std::string hotspots;
        int groups;
    } rows[] = {
        {"internal enabled", "<hotspot><name>Hotspot</name><wireless-hotspot><enabled>1</enabled></wireless-hotspot></hotspot>", 1},
        {"external enabled",
         "<hotspot><name>Hotspot</name><wireless-external-hotspot><enabled>1</enabled></wireless-external-hotspot></hotspot>", 1},
        {"disabled", "<hotspot><name>Hotspot</name><wireless-hotspot><enabled>0</enabled></wireless-hotspot></hotspot>", 0},
        {"another name", "<hotspot><name>Other</name><wireless-hotspot><enabled>1</enabled></wireless-hotspot></hotspot>", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body(kFrom, "<hotspot-list>" + r.hotspots + "</hotspot-list><auth-group-list/>", kTo), 0)
            << error_text();
        EXPECT_EQ(converted_count("/profile/auth-group-list/auth-group[name='Hotspot-Users']"), r.groups);
    }
}

TEST_F(Step1194Test, TrustedHostsTrustTheVendorDomains) {
    struct row {
        const char *what;
        std::string hosts;
        std::vector<const char *> after;  // rule names afterwards; empty: no trusted hosts
        bool appended;                    // the last one was appended
    } rows[] = {
        {"update host among others", trusted(host_rule("a") + host_rule(kUpdateHost) + host_rule("b")),
         {"a", "b", kVendor, kUpdates}, true},
        {"only the first update host goes", trusted(host_rule(kUpdateHost) + host_rule(kUpdateHost)),
         {kUpdateHost, kVendor, kUpdates}, true},
        {"both already there", trusted(host_rule(kUpdates) + host_rule("a") + host_rule(kVendor)),
         {kUpdates, "a", kVendor}, false},
        {"no trusted hosts", "", {}, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string body =
            actions(action("HTTP-Client", 1, http(r.hosts)) + action("HTTP-Client.Standard", 1, http(r.hosts)) +
                    action("Other", 1, http(r.hosts)));
        ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
        for (const char *name : {"HTTP-Client", "HTTP-Client.Standard"}) {
            SCOPED_TRACE(name);
            const std::string rules = named(name) + "/http/trusted-hosts/rule";
            EXPECT_EQ(converted_count(rules), static_cast<int>(r.after.size()));
            for (size_t i = 0; i < r.after.size(); ++i)
                EXPECT_EQ(converted_text(rules + "[" + std::to_string(i + 1) + "]/name"), r.after[i]);
            if (r.appended) {
                const std::string last = rules + "[last()]";
                EXPECT_EQ(converted_text(last + "/pattern"), converted_text(last + "/name"));
                EXPECT_EQ(converted_count(last + "/allow"), 1);
                EXPECT_EQ(converted_text(last + "/log"), "false");
                EXPECT_EQ(converted_count(last + "/alarm | " + last + "/enabled"), 0);
            }
        }
        // Other actions are not touched.
        EXPECT_EQ(converted_count(named("Other") + "/http/trusted-hosts/rule[name='*.microsoft.com']"),
                  r.hosts.find(kVendor) != std::string::npos ? 1 : 0);
    }
}

TEST_F(Step1194Test, RewrittenHttpClientKeepsItsSecretEnciphered) {
    cipher_scope cipher;
    const std::string explicit_proxy =
        "<explicit><enabled>false</enabled><httpRules><via/></httpRules><connect/><ftp>" +
        el("password", enciphered("it's secret")) +
        "</ftp><authentication><enabled>false</enabled></authentication></explicit>";
    ASSERT_EQ(convert_body(kFrom, actions(action("HTTP-Client", 1, http(trusted(host_rule(kUpdateHost)), explicit_proxy))),
                           kTo),
              0)
        << error_text();
    EXPECT_EQ(converted_text(named("HTTP-Client") + "/http/explicit/ftp/password"), enciphered("it's secret"));
    EXPECT_EQ(converted_count(named("HTTP-Client") + "/http/trusted-hosts/rule"), 2);
}

class RulesetRules : public CoreTest {};

TEST_F(RulesetRules, NamesAreFoundAndAllowRulesAppended) {
    ASSERT_EQ(start(config_with("")), 0);
    {  // the records go before the session's heap
        kit::record<stringRulesetType> ruleset(KIT_BINDING(stringRulesetType), "trusted-hosts");
        ASSERT_TRUE(ruleset.valid());
        ASSERT_EQ(ruleset.decode("<trusted-hosts><rule><pattern>unnamed</pattern><allow/></rule><rule><name>a</name>"
                                 "<pattern>x</pattern><deny/></rule><fallthrough><deny/></fallthrough></trusted-hosts>"),
                  0);
        EXPECT_EQ(conversion::ruleset_has_rule_named(ruleset.get(), "a"), 1);
        EXPECT_EQ(conversion::ruleset_has_rule_named(ruleset.get(), "x"), 0);
        EXPECT_EQ(conversion::ruleset_has_rule_named(ruleset.get(), "unnamed"), 0);
        EXPECT_EQ(conversion::ruleset_has_rule_named(ruleset.get(), nullptr), 0);
        EXPECT_EQ(conversion::append_allow_pattern_rule(ruleset.get(), "<*.it's>"), 0);
        EXPECT_EQ(conversion::append_allow_pattern_rule(ruleset.get(), nullptr), -1);
        EXPECT_EQ(conversion::append_allow_pattern_rule(nullptr, "b"), -1);
        EXPECT_EQ(conversion::ruleset_has_rule_named(ruleset.get(), "<*.it's>"), 1);
        // The writer's layout aside.
        std::string written = ruleset.encode().value_or("");
        for (size_t at; (at = written.find('\n')) != std::string::npos;)
            written.erase(at, written.find_first_not_of(' ', at + 1) - at);
        EXPECT_EQ(written,
                  "<trusted-hosts><rule><pattern>unnamed</pattern><allow/></rule><rule><name>a</name><pattern>x</pattern>"
                  "<deny/></rule><rule><name>&lt;*.it&apos;s&gt;</name><pattern>&lt;*.it&apos;s&gt;</pattern><allow/><log>false</log>"
                  "</rule><fallthrough><deny/></fallthrough></trusted-hosts>");
    }
    mgmtapi_close(0);
}
