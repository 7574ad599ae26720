// Release step 11.11.4 through mgmtapi_conversion_main: the Wi-Fi cloud
// service, the return-receipt header rule of the standard mail actions, the
// Wi-Fi cloud exceptions of the standard web actions and ECDHE by model.
#include <string>
#include <vector>

#include "../core/proxy_fixture.h"
#include "conversion_fixture.h"
#include "mgmtapi/conversion/releases_11/step_11_11_4.h"
#include "proxy_rules_fixture.h"

namespace {

using proxy_rules::rule;
using proxy_rules::ruleset;

// The name lands inside single quotes in the XPath, so it must hold no apostrophe itself. The
// match is on the whole name: asking for HTTP-Client does not also find HTTP-Client.Standard.
std::string action_xpath(const std::string &name) {
    return "/profile/proxy-action-list/proxy-action[proxy-name='" + name + "']";
}
// Passes 4 as the property, the value these cases give to built-in actions. Cases that need the
// user's own action call proxy_rules::action directly with 0 instead.
std::string builtin(const std::string &name, int type, const std::string &settings) {
    return proxy_rules::action(name, type, 4, settings);
}

// A header rule matching with `kind`.
std::string header_rule(const char *name, const char *kind, const char *text) {
    // The kind becomes the element name, so one helper stores the text as pattern, regexp or
    // string. Each rule gets exactly one such element, which is what lets a case read the match
    // back without knowing its kind.
    return std::string("<rule>") + el("name", name) + el(kind, text) + "<deny/></rule>";
}
// Puts the rules straight after the first opening headers tag, ahead of the fallthrough that the
// settings already hold. The tag must be there, spelled without attributes, because the result of
// find is used unchecked. The settings come by value, so the caller's string stays as it was.
std::string with_headers(std::string settings, const std::string &rules) {
    const std::string tag = "<headers>";
    return settings.insert(settings.find(tag) + tag.size(), rules);
}
// POP3 settings whose header list holds just a fallthrough. The list is written as an open and a
// close tag, not self-closed, so that with_headers finds the place for its rules.
std::string pop3() {
    return "<pop3><protocol><timeout>30</timeout><password><allow/></password><readonly>false</readonly>"
           "<auth-enabled>true</auth-enabled><auth><fallthrough><allow/></fallthrough></auth><masquerade>"
           "<server-replies>true</server-replies></masquerade></protocol><message><headers><fallthrough><allow/>"
           "</fallthrough></headers><content-checking><content-types><fallthrough><allow/></fallthrough>"
           "</content-types><file-patterns><fallthrough><allow/></fallthrough></file-patterns></content-checking>"
           "<spam/><maximum-line-length>1000</maximum-line-length></message><anti-virus/><ips/></pop3>";
}

// SSL filter settings put first into HTTPS or SMTP settings.
std::string with_filter(const std::string &settings, const std::string &filter) {
    // The first closing bracket ends the root tag, so the filter becomes the root's first child.
    // For settings that begin with <smtp>, find gives 5, open is 6, and the filter lands between
    // the root tag and the old content.
    const size_t open = settings.find('>') + 1;
    return settings.substr(0, open) + filter + settings.substr(open);
}

}  // namespace

// Converts from 11.11.2 to 11.11.4, so the step is due in each case here. The model can be
// replaced per call, and a null pointer stands for a conversion without a model.
class Step11114Test : public ConversionTest {
protected:
    int convert_11_11_4(const std::string &body, const char *model = "ZRNT15") {
        return convert_body("11.11.2", body, "11.11.4", model);
    }
};

TEST_F(Step11114Test, WifiCloudServiceIsAddedOnce) {
    const std::string service = "/profile/service-list/service[name='QV-Cloud-Managed-WiFi']";
    // Differs on purpose from what the step adds: one member on port 8443 instead of two beginning
    // with port 443. A step that replaced or extended the stored service would show up in the
    // member count or the port.
    const std::string present = "<service><name>QV-Cloud-Managed-WiFi</name><property>2</property><service-item>"
                                "<member><type>1</type><protocol>6</protocol><server-port>8443</server-port></member>"
                                "</service-item><idle-timeout>0</idle-timeout></service>";
    struct row {
        const char *what;
        std::string body;
        int services, members;
        const char *first_port;
    } rows[] = {
        {"added", "<service-list/>", 1, 2, "443"},
        {"already there", "<service-list>" + present + "</service-list>", 1, 1, "8443"},
        {"no service list", "<alias-list/>", 0, 0, "<none>"},
    };
    for (const row &r : rows) {
        ASSERT_EQ(convert_11_11_4(r.body), 0) << r.what << ": " << error_text();
        EXPECT_EQ(converted_count(service), r.services) << r.what;
        EXPECT_EQ(converted_count(service + "/service-item/member"), r.members) << r.what;
        EXPECT_EQ(converted_text(service + "/service-item/member[1]/server-port"), r.first_port) << r.what;
    }
    // The last row of the loop converted a body without a service list, so its result holds no
    // service. Converting the empty list again gives the added service whose fields are checked
    // below.
    ASSERT_EQ(convert_11_11_4("<service-list/>"), 0);
    struct field {
        std::string xpath;
        const char *value;
    } fields[] = {
        {service + "/description",
         "The Quorvane Wi-Fi Cloud policy enables Quorvane AP devices to communicate with Wi-Fi Cloud servers."},
        {service + "/property", "2"},
        {service + "/proxy-type", ""},
        {service + "/service-item/member[1]/type", "1"},
        {service + "/service-item/member[1]/protocol", "6"},
        {service + "/service-item/member[2]/protocol", "17"},
        {service + "/service-item/member[2]/server-port", "3851"},
        {service + "/idle-timeout", "0"},
    };
    for (const field &f : fields) EXPECT_EQ(converted_text(f.xpath), f.value) << f.xpath;
}

TEST_F(Step11114Test, StandardMailActionsSpellTheReturnReceiptRuleAsTheHeader) {
    // The four rules separate the name from the match text. The first and third carry the old
    // name, once with a pattern and once with a regexp; the second has the old text under another
    // name; the fourth already has the new spelling but a text of its own.
    const std::string rules = header_rule("return-receipt-to:*", "pattern", "return-receipt-to:*") +
                              header_rule("Other", "pattern", "return-receipt-to:*") +
                              header_rule("return-receipt-to:*", "regexp", "^return-receipt-to:") +
                              header_rule("Return-Receipt-To:*", "string", "kept");
    // The same rules go into two standard actions and into a user's action without the .Standard
    // suffix and with property 0. The third action is the control that must come out unchanged.
    ASSERT_EQ(convert_11_11_4(proxy_rules::actions(builtin("SMTP-Incoming.Standard", 2, with_headers(proxy_test::smtp(), rules)) +
                                                   builtin("POP3-Client.Standard", 3, with_headers(pop3(), rules)) +
                                                   proxy_rules::action("SMTP-Incoming", 2, 0,
                                                                       with_headers(proxy_test::smtp(), rules)))),
              0)
        << error_text();
    // Expected names and match texts by rule position. The rule name decides: rule 2 keeps its old
    // text because it is called Other, rule 3 loses its regexp text to the header, and rule 4
    // keeps "kept" because its name differs from the old one in case.
    struct row {
        std::string headers;
        const char *names[4];
        const char *matches[4];
    } rows[] = {
        // Every rule of the old spelling moves, not only the first.
        {action_xpath("SMTP-Incoming.Standard") + "/smtp/message/headers",
         {"Return-Receipt-To:*", "Other", "Return-Receipt-To:*", "Return-Receipt-To:*"},
         {"Return-Receipt-To:*", "return-receipt-to:*", "Return-Receipt-To:*", "kept"}},
        {action_xpath("POP3-Client.Standard") + "/pop3/message/headers",
         {"Return-Receipt-To:*", "Other", "Return-Receipt-To:*", "Return-Receipt-To:*"},
         {"Return-Receipt-To:*", "return-receipt-to:*", "Return-Receipt-To:*", "kept"}},
        {action_xpath("SMTP-Incoming") + "/smtp/message/headers",
         {"return-receipt-to:*", "Other", "return-receipt-to:*", "Return-Receipt-To:*"},
         {"return-receipt-to:*", "return-receipt-to:*", "^return-receipt-to:", "kept"}},
    };
    for (const row &r : rows)
        for (int i = 0; i < 4; ++i) {
            // XPath positions begin at 1 while the arrays begin at 0, so i = 0 reads rule[1].
            const std::string at = r.headers + "/rule[" + std::to_string(i + 1) + "]";
            EXPECT_EQ(converted_text(at + "/name"), r.names[i]) << at;
            // Selects whichever of the three match elements the rule has. The text is compared,
            // but not whether it is still stored under the same kind.
            EXPECT_EQ(converted_text(at + "/*[self::pattern or self::regexp or self::string]"), r.matches[i]) << at;
        }
}

TEST_F(Step11114Test, StandardWebActionsLetTheWifiCloudThrough) {
    // Both texts come from the step's own header, so the case follows a change of the constants
    // and checks where they are written, not how they are spelled.
    const std::string pattern = conversion::kWifiCloudDomainPattern;
    const std::string redirector = conversion::kWifiCloudRedirectorHost;
    // Two rules stand in the list before the step. The first is stored with logging on, so that
    // the change of its log switch to false can be seen at the end of the case.
    const std::string https_rules =
        ruleset("rules", {rule("Quorvane Services", "*.quorvane.example", "<log>true</log>"), rule("x", "y")});
    // Each action starts from another state: the trusted hosts already hold the domain pattern,
    // there are no trusted hosts, there is a list of HTTPS domain rules, and a user's action has
    // an empty trusted-hosts list.
    ASSERT_EQ(
        convert_11_11_4(proxy_rules::actions(
            builtin("HTTP-Client.Standard", 1, proxy_rules::http(ruleset("trusted-hosts", {rule(pattern, pattern)}))) +
            builtin("Explicit-Web.Standard", 5, proxy_rules::http()) +
            builtin("HTTPS-Client.Standard", 18, proxy_rules::https(https_rules)) +
            proxy_rules::action("HTTP-Client", 1, 0, proxy_rules::http(ruleset("trusted-hosts", {}))))),
        0)
        << error_text();
    const std::string client = action_xpath("HTTP-Client.Standard") + "/http/trusted-hosts/rule";
    const std::string https = action_xpath("HTTPS-Client.Standard") + "/https/domain-name/rules/rule";
    // Counts follow from the input: one trusted host plus the redirector gives 2, and two HTTPS
    // rules plus both exceptions give 4, with the new ones at positions 3 and 4. The predicates
    // join name, pattern and the allow element, so a count of 1 proves them together on one rule.
    struct row {
        std::string xpath;
        int count;
    } rows[] = {
        // The domain pattern was there: only the redirector follows it.
        {client, 2},
        {client + "[name='" + redirector + "' and pattern='" + redirector + "']/allow", 1},
        // An action without trusted hosts gains none.
        {action_xpath("Explicit-Web.Standard") + "/http/trusted-hosts", 0},
        {https, 4},
        {https + "[3][name='" + pattern + "' and pattern='" + pattern + "' and enabled='true']/allow", 1},
        {https + "[4][name='" + redirector + "']", 1},
        {action_xpath("HTTP-Client") + "/http/trusted-hosts/rule", 0},
    };
    for (const row &r : rows) EXPECT_EQ(converted_count(r.xpath), r.count) << r.xpath;
    // Stored as true, so false here shows that the step turns off logging on the existing rule as
    // well as adding its own.
    EXPECT_EQ(converted_text(https + "[name='Quorvane Services']/log"), "false");
}

TEST_F(Step11114Test, BuiltinSslFiltersOfferEcdheOnlyOnListedModels) {
    // Has a client side but no server side, while HTTPS-Server.Standard below gets an entirely
    // empty filter. The step therefore has to create the missing sides as well as fill in the one
    // that exists.
    const std::string filter = "<sslfilter><active>SSL_YES</active><client><type>TLS_V12</type></client></sslfilter>";
    const std::string actions = proxy_rules::actions(
        builtin("HTTPS-Server.Standard", 18, with_filter(proxy_rules::https(), "<sslfilter/>")) +
        builtin("HTTPS-Client.Standard", 18, with_filter(proxy_rules::https(), filter)) +
        builtin("SMTP-Incoming.Standard", 2, with_filter(proxy_test::smtp(), filter)) +
        builtin("SMTP-Outgoing.Standard", 2, proxy_test::smtp()) +
        proxy_rules::action("HTTPS-Client", 18, 4, with_filter(proxy_rules::https(), filter)));
    // ZRNT40 is the one model here that gets the optional setting. A model that is not listed
    // still gets an explicit SSL_ECDHE_NO, so the element is written in both outcomes.
    struct row {
        const char *model;
        const char *ecdhe;
    } rows[] = {
        {"ZRNT40", "SSL_ECDHE_OPTIONAL"},
        // The comparison is exact.
        {"zrnt40", "SSL_ECDHE_NO"},
        {"ZRNT40X", "SSL_ECDHE_NO"},
        {nullptr, "SSL_ECDHE_NO"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.model ? r.model : "no model");
        ASSERT_EQ(convert_11_11_4(actions, r.model), 0) << error_text();
        for (const char *name : {"HTTPS-Server.Standard", "HTTPS-Client.Standard", "SMTP-Incoming.Standard"}) {
            // The wildcard steps over the settings element, so one path serves both the https and
            // the smtp actions.
            const std::string sslfilter = action_xpath(name) + "/*/sslfilter";
            EXPECT_EQ(converted_text(sslfilter + "/client/ecdhe"), r.ecdhe) << name;
            EXPECT_EQ(converted_text(sslfilter + "/server/ecdhe"), r.ecdhe) << name;
            // The filter keeps its settings, and its sides stay in schema order.
            EXPECT_EQ(converted_count(sslfilter + "/client/following-sibling::server"), 1) << name;
        }
        EXPECT_EQ(converted_text(action_xpath("HTTPS-Client.Standard") + "/https/sslfilter/client/type"), "TLS_V12");
        EXPECT_EQ(converted_text(action_xpath("HTTPS-Client.Standard") + "/https/sslfilter/active"), "SSL_YES");
        // A filter the action does not carry is not written.
        EXPECT_EQ(converted_count(action_xpath("SMTP-Outgoing.Standard") + "/smtp/sslfilter"), 0);
        // Not one of the four standard actions.
        EXPECT_EQ(converted_count(action_xpath("HTTPS-Client") + "//ecdhe"), 0);
    }
}

TEST_F(Step11114Test, FailuresEndTheConversion) {
    // The environment belongs to the whole process, so the good directory is put back right after
    // the one conversion that needs the bad one. The check in between is an EXPECT, which lets the
    // restoring line run even when it fails.
    setenv("MGMTAPI_MODEL_TABLES_DIR", (::testing::TempDir() + "no-such-model-tables").c_str(), 1);
    // The body holds no proxy action, and yet the conversion has to fail: the model tables are
    // needed whatever the configuration contains.
    EXPECT_EQ(convert_11_11_4("<service-list/>"), -1);
    setenv("MGMTAPI_MODEL_TABLES_DIR", kModelTablesDir.c_str(), 1);
    EXPECT_NE(error_text(), "<none>");
    // A count of -1 means that there is no converted document to search, as against 0 for a
    // document without a match.
    EXPECT_EQ(converted_count("/profile"), -1);

    // A standard action that does not decode stops the step.
    EXPECT_NE(convert_11_11_4(proxy_rules::actions(
                  "<proxy-action><proxy-name>POP3-Client.Standard</proxy-name><property>4</property></proxy-action>")),
              0);
    // With a start position of 0, rfind returns 0 just when the message begins with this text and
    // npos otherwise. What follows the prefix is left open.
    EXPECT_EQ(error_text().rfind("The conversion step of release 11.11.4 failed", 0), 0u) << error_text();
    EXPECT_EQ(converted_count("/profile"), -1);
}
