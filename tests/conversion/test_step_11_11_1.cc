// Release steps 11.11.1 and 11.11.2 through mgmtapi_conversion_main: SSL
// filter versions, the header rules of the standard HTTP actions, and the
// certificate portal, each read back from the written file.
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "../core/proxy_fixture.h"
#include "conversion_fixture.h"

namespace {

using proxy_test::limit;

const char kQuoted[] = "it's \"tls\"";

std::string literal(const std::string &text) {
    if (text.find('\'') == std::string::npos) return "'" + text + "'";
    std::string out = "concat(";
    std::string part;
    for (char c : text) {
        if (c == '\'') {
            out += "'" + part + "', \"'\", ";
            part.clear();
        } else {
            part += c;
        }
    }
    return out + "'" + part + "')";
}
std::string action_xpath(const std::string &name) {
    return "/profile/proxy-action-list/proxy-action[proxy-name=" + literal(name) + "]";
}

std::string action(const std::string &name, int type, const std::string &settings, const std::string &head = "") {
    return "<proxy-action>" + el("proxy-name", escaped(name)) + "<proxy-description>d</proxy-description>" +
           "<property>0</property>" + el("proxy-type", std::to_string(type)) + head + settings + "</proxy-action>";
}

// A header rule; `enabled` nullptr leaves the switch out.
std::string header_rule(const char *name, const char *enabled) {
    return std::string("<rule>") + (enabled ? el("enabled", enabled) : "") + el("name", name) +
           el("pattern", std::string(name) + ":*") + "<allow/></rule>";
}
std::string ruleset(const std::string &rules, const char *fallthrough) {
    return "<rules>" + rules + "<fallthrough><" + fallthrough + "/></fallthrough></rules>";
}

// The smallest HTTP settings that decode, with the given header rules
// ("" leaves the rules out).
std::string http_settings(const std::string &known, const std::string &anonymize = "") {
    return "<http><deny-message>Denied</deny-message><request>" + limit("timeout", "600") +
           "<log><enable>true</enable><uri><max-length>2048</max-length></uri></log><protocol><version/><pipelining>" +
           limit("backlog", "5", "drop") + "</pipelining></protocol><method/><uri>" + limit("max-length", "4096") +
           "<path/><filter/></uri><header>" + limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<anonymize>" + anonymize + "</anonymize><authorization/></header></request><response>" +
           limit("timeout", "600") + "<header>" + limit("max-total-length", "16384") +
           limit("max-line-length", "4096") + "<known>" + known +
           "</known><transfer-encoding/><content-type/><cookies><domains/></cookies></header><body><content-type/>"
           "</body></response><ips/><anti-virus/></http>";
}
// The two standard HTTP actions the 11.11.1 step needs.
std::string standard_http_actions() {
    const std::string known = ruleset(header_rule("Server", nullptr), "deny");
    return action("Explicit-Web.Standard", 5, http_settings(known)) +
           action("HTTP-Client.Standard", 1, http_settings(known));
}

// An SSL filter: `active` and the side types, nullptr leaving one out.
std::string filter(const char *active, const char *client, const char *server) {
    return std::string("<sslfilter>") + (active ? el("active", active) : "") +
           (client ? "<client>" + el("type", client) + "</client>" : "") +
           (server ? "<server>" + el("type", server) + "</server>" : "") + "</sslfilter>";
}
std::string https_with(const std::string &sslfilter) {
    const std::string https = proxy_test::https();
    return "<https>" + sslfilter + https.substr(7);
}
std::string smtp_with(const std::string &sslfilter) {
    const std::string smtp = proxy_test::smtp();
    return "<smtp>" + sslfilter + smtp.substr(6);
}

}  // namespace

class Step11111Test : public ConversionTest {
protected:
    int convert_11_11_1(const std::string &actions) {
        return convert_body("11.11.0", "<proxy-action-list>" + actions + "</proxy-action-list>", "11.11.1");
    }
};

TEST_F(Step11111Test, InspectingFiltersLeaveSslV2AndTheMixedVersions) {
    struct row {
        const char *what;
        std::string name;
        int type;
        std::string settings;
        const char *client, *server;
    } rows[] = {
        {"HTTPS, both sides: only the mixed client version moves", kQuoted, 18,
         https_with(filter("SSL_YES", "SSL_V23", "TLS_V12")), "SSL_V3", "TLS_V12"},
        {"SMTP, client side inspected", "mail", 2, smtp_with(filter("SSL_CLIENT", "SSL_V23i", "SSL_V2")), "SSL_V3",
         "SSL_V3"},
        {"server side alone", "server", 18, https_with(filter("SSL_SERVER", nullptr, "SSL_V2")), "<none>", "SSL_V3"},
        {"not inspecting", "off", 18, https_with(filter("SSL_NO", "SSL_V2", "SSL_V23")), "SSL_V2", "SSL_V23"},
        {"no active element", "unset", 18, https_with(filter(nullptr, "SSL_V2", nullptr)), "SSL_V2", "<none>"},
        {"another proxy type", "other", 3, https_with(filter("SSL_YES", "SSL_V2", nullptr)), "SSL_V2", "<none>"},
        {"no filter", "plain", 18, proxy_test::https(), "<none>", "<none>"},
    };
    std::string actions = standard_http_actions();
    for (const row &r : rows) actions += action(r.name, r.type, r.settings);
    ASSERT_EQ(convert_11_11_1(actions), 0) << error_text();
    for (const row &r : rows) {
        EXPECT_EQ(converted_text(action_xpath(r.name) + "/*/sslfilter/client/type"), r.client) << r.what;
        EXPECT_EQ(converted_text(action_xpath(r.name) + "/*/sslfilter/server/type"), r.server) << r.what;
    }
    EXPECT_EQ(converted_count("/profile/proxy-action-list/proxy-action"), static_cast<int>(std::size(rows)) + 2);
}

TEST_F(Step11111Test, StandardHttpActionsDisableUnsetHeaderRulesAndAllowTheRest) {
    const std::string explicit_known =
        ruleset(header_rule("Server", "true") + header_rule("Via", nullptr) + header_rule("Age", "false"), "deny");
    const std::string anonymize = ruleset(header_rule("From", nullptr), "strip");
    const std::string client_known = ruleset(header_rule("Link", nullptr), "drop");
    const std::string user_known = ruleset(header_rule("Via", nullptr), "deny");
    ASSERT_EQ(convert_11_11_1(action("Explicit-Web.Standard", 5, http_settings(explicit_known, anonymize)) +
                              action("HTTP-Client.Standard", 1, http_settings(client_known)) +
                              action("HTTP-Client", 1, http_settings(user_known))),
              0)
        << error_text();
    struct row {
        std::string xpath;
        const char *value;
    } rows[] = {
        {action_xpath("Explicit-Web.Standard") + "/http/response/header/known/rules/rule[name='Server']/enabled",
         "true"},
        {action_xpath("Explicit-Web.Standard") + "/http/response/header/known/rules/rule[name='Via']/enabled", "false"},
        {action_xpath("Explicit-Web.Standard") + "/http/response/header/known/rules/rule[name='Age']/enabled", "false"},
        {action_xpath("Explicit-Web.Standard") + "/http/request/header/anonymize/rules/rule/enabled", "false"},
        {action_xpath("HTTP-Client.Standard") + "/http/response/header/known/rules/rule/enabled", "false"},
        {action_xpath("HTTP-Client") + "/http/response/header/known/rules/rule/enabled", "<none>"},
    };
    for (const row &r : rows) EXPECT_EQ(converted_text(r.xpath), r.value) << r.xpath;
    struct fallthrough {
        std::string rules;
        const char *action;
    } fallthroughs[] = {
        {action_xpath("Explicit-Web.Standard") + "/http/response/header/known/rules", "allow"},
        {action_xpath("Explicit-Web.Standard") + "/http/request/header/anonymize/rules", "allow"},
        {action_xpath("HTTP-Client.Standard") + "/http/response/header/known/rules", "allow"},
        {action_xpath("HTTP-Client") + "/http/response/header/known/rules", "deny"},
    };
    for (const fallthrough &f : fallthroughs) {
        EXPECT_EQ(converted_count(f.rules + "/fallthrough/*"), 1) << f.rules;
        EXPECT_EQ(converted_count(f.rules + "/fallthrough/" + f.action), 1) << f.rules;
    }
    // Without anonymizing rules none are made.
    EXPECT_EQ(converted_count(action_xpath("HTTP-Client.Standard") + "/http/request/header/anonymize/rules"), 0);
}

TEST_F(Step11111Test, MissingStandardActionsAndOddSettingsFailTheConversion) {
    const std::string known = ruleset(header_rule("Server", nullptr), "deny");
    struct row {
        const char *what;
        std::string actions;
        int result;
        const char *error;
    } rows[] = {
        {"no HTTP-Client.Standard", action("Explicit-Web.Standard", 5, http_settings(known)), -1,
         "The standard proxy action HTTP-Client.Standard is missing."},
        {"no known-header rules",
         action("Explicit-Web.Standard", 5, http_settings("")) + action("HTTP-Client.Standard", 1, http_settings(known)),
         -1, "The standard proxy action Explicit-Web.Standard has no rules for known response headers."},
        {"an HTTPS-typed action with HTTP settings", standard_http_actions() + action(kQuoted, 18, http_settings(known)),
         -1, "The proxy action it's \"tls\" holds neither SMTP nor HTTPS settings."},
        {"a filter that does not decode", standard_http_actions() + action("odd", 18, https_with(filter("SSL_MAYBE", nullptr, nullptr))),
         -1, "The conversion step of release 11.11.1 failed"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(convert_11_11_1(r.actions), r.result) << r.what;
        if (r.error != nullptr) {
            EXPECT_EQ(error_text().substr(0, std::string(r.error).size()), r.error) << r.what;
        }
        EXPECT_EQ(converted_count("/profile"), -1) << r.what << ": nothing is written";
    }
}

TEST_F(Step11111Test, StandardActionsWithOtherSettingsAreLeftAlone) {
    ASSERT_EQ(convert_11_11_1(action("Explicit-Web.Standard", 3, proxy_test::ftp()) +
                              action("HTTP-Client.Standard", 3, proxy_test::ftp())),
              0)
        << error_text();
    EXPECT_EQ(converted_count("/profile/proxy-action-list/proxy-action/ftp"), 2);
    // Without any proxy action there is nothing to convert.
    ASSERT_EQ(convert_body("11.11.0", "<alias-list/>", "11.11.1"), 0) << error_text();
    EXPECT_EQ(error_text(), "<none>");
}

class Step11112Test : public ConversionTest {};

TEST_F(Step11112Test, CertificatePortalPolicyOnlyWhenAReferencedActionInspectsHttps) {
    const std::string service = "/profile/service-list/service[name='QV-Cert-Portal']";
    const std::string policy = "/profile/abs-policy-list/abs-policy[name='Quorvane Certificate Portal']";
    struct row {
        const char *what;
        std::string actions;
        int policies;
    } rows[] = {
        {"no proxy actions", "", 0},
        {"inspecting, referenced by default", action(kQuoted, 18, https_with(filter("SSL_YES", nullptr, nullptr))), 1},
        {"inspecting, referenced",
         action("in use", 18, https_with(filter("SSL_YES", nullptr, nullptr)), "<proxy-referenced>true</proxy-referenced>"),
         1},
        {"inspecting, unreferenced",
         action("spare", 18, https_with(filter("SSL_YES", nullptr, nullptr)), "<proxy-referenced>false</proxy-referenced>"),
         0},
        {"client side only", action("client", 18, https_with(filter("SSL_CLIENT", nullptr, nullptr))), 0},
    };
    for (const row &r : rows) {
        ASSERT_EQ(convert_body("11.11.1",
                               "<alias-list/><service-list/><abs-policy-list/><policy-list/><proxy-action-list>" +
                                   r.actions + "</proxy-action-list>",
                               "11.11.2"),
                  0)
            << r.what << ": " << error_text();
        EXPECT_EQ(converted_count(service), 1) << r.what;
        EXPECT_EQ(converted_text(service + "/service-item/member/server-port"), "4126") << r.what;
        EXPECT_EQ(converted_count(policy), r.policies) << r.what;
    }
}

TEST_F(Step11112Test, WithoutAServiceListNothingIsAdded) {
    ASSERT_EQ(convert_body("11.11.1",
                           "<abs-policy-list/><proxy-action-list>" +
                               action("web", 18, https_with(filter("SSL_YES", nullptr, nullptr))) + "</proxy-action-list>",
                           "11.11.2"),
              0)
        << error_text();
    EXPECT_EQ(converted_count("/profile/service-list"), 0);
    EXPECT_EQ(converted_count("/profile/abs-policy-list/abs-policy"), 0);
}

TEST_F(Step11112Test, PresentPortalObjectsAreNotAddedTwice) {
    const std::string body = "<alias-list/><service-list/><abs-policy-list/><policy-list/><proxy-action-list>" +
                             action("web", 18, https_with(filter("SSL_YES", nullptr, nullptr))) +
                             "</proxy-action-list>";
    ASSERT_EQ(convert_body("11.11.1", body, "11.11.2"), 0) << error_text();
    // The converted file converted again from its own release gains nothing.
    xmlChar *text = nullptr;
    int size = 0;
    xmlDocDumpMemory(converted_, &text, &size);
    std::string again(reinterpret_cast<const char *>(text), static_cast<size_t>(size));
    xmlFree(text);
    again.replace(again.find("<for-version>11.11.2"), 20, "<for-version>11.11.1");
    std::ofstream(source_) << again;
    ASSERT_EQ(convert("11.11.2"), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/service-list/service[name='QV-Cert-Portal']"), 1);
    EXPECT_EQ(converted_count("/profile/abs-policy-list/abs-policy[name='Quorvane Certificate Portal']"), 1);
}
