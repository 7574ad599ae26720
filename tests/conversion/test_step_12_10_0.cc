// Release 12.10.0 through mgmtapi_conversion_main: the built-in Microsoft 365
// objects (user objects of that name moved aside, their references
// following), the exception rules as regular expressions, the reputation
// lookups of client HTTP actions, the WebSocket setting and CA issuers.
#include <string>
#include <vector>

#include "../core/stored_policy_markup.h"
#include "conversion_fixture.h"
#include "web_proxy_builders.h"

namespace {

using web_proxy::action;
using web_proxy::http;
using web_proxy::http_action;

const std::string kGroups = "/profile/address-group-list/address-group";
const std::string kAliases = "/profile/alias-list/alias";
const std::string kActions = "/profile/proxy-action-list/proxy-action";
const std::string kRules = "/profile/sitegate-global-exception-list/sitegate-global-exception/rule";

std::string exception_rules(const std::string &rules) {
    return "<sitegate-global-exception-list><sitegate-global-exception><name>QV-Global-SG-Exceptions</name>" + rules +
           "</sitegate-global-exception></sitegate-global-exception-list>";
}
struct sections {
    std::string groups, aliases, policies, abs_policies, actions, rules, rest;
};
std::string body(const sections &s) {
    return el("address-group-list", s.groups) + el("alias-list", s.aliases) + el("policy-list", s.policies) +
           el("abs-policy-list", s.abs_policies) + el("proxy-action-list", s.actions) + exception_rules(s.rules) +
           s.rest;
}

std::string reputation(const char *enable) {
    return std::string("<reputation-authority><bypass>") + el("enable", enable) + "</bypass><block>" +
           el("enable", enable) + "</block></reputation-authority>";
}
std::string tls_profile(const std::string &name, const std::string &attr, const std::string &issuers = "") {
    return "<tls-profile>" + el("name", escaped(name)) + el("proxy-type-attr", attr) +
           (issuers.empty() ? "" : el("ca-issuers", issuers)) + "</tls-profile>";
}

// A concrete policy entry with one source and one destination alias.
std::string policy(const std::string &name, const std::string &from, const std::string &to) {
    return "<policy>" + el("name", escaped(name)) + "<from-alias-list>" + el("alias", escaped(from)) +
           "</from-alias-list><to-alias-list>" + el("alias", escaped(to)) +
           "</to-alias-list><service>HTTP</service><firewall>1</firewall><user-firewall>0</user-firewall><qos-marking>"
           "<marking-field>0</marking-field><marking-method><marking-type>0</marking-type></marking-method>"
           "<priority-method>0</priority-method></qos-marking><using-global-sticky-setting>1"
           "</using-global-sticky-setting><enable>1</enable><log>0</log></policy>";
}

}  // namespace

class Step12100Test : public ConversionTest {
protected:
    int convert_12100(const sections &s) { return convert_body("12.9.0", body(s), "12.10.0"); }
};

TEST_F(Step12100Test, TheBuiltInObjectsAreAddedAtTheEnds) {
    sections s;
    s.groups = stored::host_group("g", "10.0.0.1");
    s.aliases = stored::alias_of_tuple("a", "Any", "g");
    ASSERT_EQ(convert_12100(s), 0) << error_text();
    EXPECT_EQ(converted_count(kGroups), 2);
    EXPECT_EQ(converted_count(kAliases), 2);
    const std::string group = kGroups + "[last()]";
    EXPECT_EQ(converted_text(group + "/name"), "Microsoft365");
    EXPECT_EQ(converted_text(group + "/description"), "Microsoft 365 Dynamic Addresses");
    EXPECT_EQ(converted_text(group + "/property"), "4");
    EXPECT_EQ(converted_text(group + "/addr-group-member/member/type"), "10");
    EXPECT_EQ(converted_text(group + "/addr-group-member/member/dynamic-addrs"), "ms365");
    const std::string alias = kAliases + "[last()]";
    EXPECT_EQ(converted_text(alias + "/name"), "Microsoft365");
    EXPECT_EQ(converted_text(alias + "/description"), "Microsoft 365 Dynamic Addresses");
    EXPECT_EQ(converted_text(alias + "/property"), "4");
    const std::string member = alias + "/alias-member-list/alias-member";
    EXPECT_EQ(converted_count(member), 1);
    EXPECT_EQ(converted_text(member + "/type"), "1");
    EXPECT_EQ(converted_text(member + "/user"), "Any");
    EXPECT_EQ(converted_text(member + "/address"), "Microsoft365");
    EXPECT_EQ(converted_text(member + "/interface"), "Any");
}

TEST_F(Step12100Test, AUserAliasMovesAsideWithEveryReference) {
    const std::string m = "Microsoft365";
    sections s;
    s.aliases = stored::alias_of_tuple(m, "Any", "Any") + stored::alias_of_tuple(m + ".1", "Any", "Any") +
                stored::alias_of_aliases("it's nested", {m, "x", m}) +
                // An address member of the name is no alias reference.
                stored::alias_of_tuple("by address", "Any", m);
    s.policies = policy("p1", m, "Any") + policy("it's p2", m, "Any") + policy("p3", "Any", "x") + policy("p4", "Any", m);
    s.abs_policies = stored::policy("ap", {"Any"}, {m, "y", m});
    ASSERT_EQ(convert_12100(s), 0) << error_text();
    const std::string moved = "Microsoft365.2";
    EXPECT_EQ(converted_count(kAliases + "[name='" + moved + "']/alias-member-list/alias-member[address='Any']"), 1);
    EXPECT_EQ(converted_count(kAliases + "[name='Microsoft365']"), 1);
    EXPECT_EQ(converted_text(kAliases + "[name='Microsoft365']/property"), "4");
    EXPECT_EQ(converted_count(kAliases + "[name=\"it's nested\"]/alias-member-list/alias-member[alias-name='" + moved +
                              "']"),
              2);
    EXPECT_EQ(converted_text(kAliases + "[name='by address']/alias-member-list/alias-member/address"), m);
    EXPECT_EQ(converted_count("/profile/policy-list/policy[from-alias-list/alias='" + moved + "']"), 2);
    EXPECT_EQ(converted_count("/profile/policy-list/policy[to-alias-list/alias='" + moved + "']"), 1);
    EXPECT_EQ(converted_count("/profile/policy-list/policy[from-alias-list/alias='" + m + "']"), 0);
    EXPECT_EQ(converted_count("/profile/policy-list/policy[to-alias-list/alias='" + m + "']"), 0);
    EXPECT_EQ(converted_count("/profile/abs-policy-list/abs-policy/to-alias-list/alias[.='" + moved + "']"), 2);
    EXPECT_EQ(converted_text("/profile/abs-policy-list/abs-policy/to-alias-list/alias[2]"), "y");
}

TEST_F(Step12100Test, AUserAddressGroupMovesAsideAndAliasMembersFollow) {
    const std::string m = "Microsoft365";
    sections s;
    s.groups = stored::host_group(m, "10.0.0.1");
    s.aliases = stored::alias_of_tuple("it's using", "Any", m) + stored::alias_of_aliases("naming", {m});
    ASSERT_EQ(convert_12100(s), 0) << error_text();
    EXPECT_EQ(converted_text(kGroups + "[name='Microsoft365.1']/addr-group-member/member/host-ip-addr"), "10.0.0.1");
    EXPECT_EQ(converted_text(kGroups + "[name='Microsoft365']/property"), "4");
    EXPECT_EQ(converted_text(kAliases + "[name=\"it's using\"]/alias-member-list/alias-member/address"),
              "Microsoft365.1");
    // An alias-name member names an alias, not the group.
    EXPECT_EQ(converted_text(kAliases + "[name='naming']/alias-member-list/alias-member/alias-name"), m);
    EXPECT_EQ(converted_text(kAliases + "[name='Microsoft365']/alias-member-list/alias-member/address"), m);
}

TEST_F(Step12100Test, ExceptionRulesBecomeAnchoredExpressions) {
    const std::string pattern_rule = "<rule><name>Lemmox Security</name><pattern>*.lemmox.com/*</pattern><allow/>"
                                     "<log>true</log></rule>";
    const std::string regexp_rule = "<rule><name>certavia.com</name><regexp>kept</regexp><allow/><log>true</log></rule>";
    sections s;
    s.rules = pattern_rule + regexp_rule;
    ASSERT_EQ(convert_12100(s), 0) << error_text();
    struct row {
        const char *name, *regexp;
    } rows[] = {
        {"Lemmox Security", "^[0-9a-zA-Z_\\-.]{1,256}\\.lemmox\\.com/"},
        {"certavia.net", "^[0-9a-zA-Z_\\-.]{1,256}\\.certavia\\.net/"},
        {"trustmarkca.com", "^[0-9a-zA-Z_\\-.]{1,256}\\.trustmarkca\\.com/"},
        {"spamgrade.org", "^[0-9a-zA-Z_\\-.]{1,256}\\.spamgrade\\.org/"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(converted_count(kRules + "[name='" + r.name + "']"), 1);
        EXPECT_EQ(converted_text(kRules + "[name='" + r.name + "']/regexp"), r.regexp);
        EXPECT_EQ(converted_count(kRules + "[name='" + r.name + "']/pattern"), 0);
    }
    // The stored expression rule is kept; the pattern rule of its name is
    // added beside it and converted.
    EXPECT_EQ(converted_count(kRules + "[name='certavia.com']"), 2);
    EXPECT_EQ(converted_count(kRules + "[name='certavia.com' and regexp='kept']"), 1);
    EXPECT_EQ(converted_count(kRules + "[name='Lemmox Security (Services)']/pattern"), 1);
    EXPECT_EQ(converted_count(kRules), 9);
}

TEST_F(Step12100Test, HttpActionsLoseClientReputationLookupsAndGainWebSocket) {
    sections s;
    s.actions = http_action("client", "client", http("", "", reputation("true"))) +
                http_action("explicit", "client, EXPLICIT", http("", "", reputation("true"))) +
                http_action("it's upper", "Client", http("", "", reputation("true"))) +
                http_action("server", "server", http("", "", reputation("true") + "<websocket><enabled>true</enabled>"
                                                                                  "</websocket>")) +
                action("https", 3, proxy_test::https()) + action("outgoing", 9, proxy_test::outgoing());
    s.rest = "<system-parameters><reputation-authority><enabled>1</enabled></reputation-authority></system-parameters>";
    ASSERT_EQ(convert_12100(s), 0) << error_text();
    struct row {
        const char *name, *enabled, *websocket;
    } rows[] = {
        {"client", "false", "false"},
        {"explicit", "false", "false"},
        {"it's upper", "true", "false"},
        {"server", "true", "true"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string http_at = kActions + "[proxy-name=" + web_proxy::literal(r.name) + "]/http";
        EXPECT_EQ(converted_text(http_at + "/reputation-authority/bypass/enable"), r.enabled);
        EXPECT_EQ(converted_text(http_at + "/reputation-authority/block/enable"), r.enabled);
        EXPECT_EQ(converted_text(http_at + "/websocket/enabled"), r.websocket);
    }
    EXPECT_EQ(converted_count(kActions + "[proxy-name='https']/https/websocket"), 0);
    EXPECT_EQ(converted_text(kActions + "[proxy-name='outgoing']/outgoing/log"), "false");
    EXPECT_EQ(converted_count("/profile/system-parameters/reputation-authority"), 0);
}

TEST_F(Step12100Test, ClientTlsProfilesFetchCaIssuers) {
    sections s;
    s.rest = el("tls-profile-list", tls_profile("it's client", "CLIENT") + tls_profile("server", "server", "false") +
                                        tls_profile("client kept", "client", "true"));
    ASSERT_EQ(convert_12100(s), 0) << error_text();
    const std::string profiles = "/profile/tls-profile-list/tls-profile";
    EXPECT_EQ(converted_text(profiles + "[name=\"it's client\"]/ca-issuers"), "true");
    EXPECT_EQ(converted_text(profiles + "[name='server']/ca-issuers"), "false");
    EXPECT_EQ(converted_text(profiles + "[name='client kept']/ca-issuers"), "true");
}

TEST_F(Step12100Test, Failures) {
    std::string without_actions = body({});
    const std::string empty_actions = "<proxy-action-list></proxy-action-list>";
    without_actions.erase(without_actions.find(empty_actions), empty_actions.size());
    sections odd_alias;
    odd_alias.aliases = "<alias><name>Microsoft365</name><property>x</property></alias>";
    struct row {
        const char *what;
        std::string body;
        const char *error;
    } rows[] = {
        {"a user alias that does not decode",
         body(odd_alias),
         "The conversion step of release 12.10.0 failed ("},
        {"no alias list", el("address-group-list", "") + el("proxy-action-list", "") + exception_rules(""),
         "12.10.0: the configuration holds no alias list; add /profile/alias-list."},
        {"no web-filter exception", el("address-group-list", "") + el("alias-list", "") + el("proxy-action-list", ""),
         "12.10.0: the configuration holds no web-filter global exception; add "
         "/profile/sitegate-global-exception-list/sitegate-global-exception."},
    };
    ASSERT_EQ(convert_body("12.9.0", without_actions, "12.10.0"), 0) << "no proxy-action list: " << error_text();
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(convert_body("12.9.0", r.body, "12.10.0"), -1);
        EXPECT_EQ(converted_count("/profile"), -1);
        EXPECT_EQ(error_text().rfind(r.error, 0), 0u) << error_text();
    }
}
