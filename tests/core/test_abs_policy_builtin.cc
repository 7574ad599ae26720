// Built-in policies and services that features bring, and the
// proxy-referenced marks of proxy actions.
#include <gtest/gtest.h>

#include <functional>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/policy/abs_policy.h"
#include "mgmtapi/objects/policy/abs_policy_model.h"
#include "policy_fixture.h"

namespace {

using namespace policy_fixture;

const char *const kList = "/profile/abs-policy-list";
const std::string kAbs = "/profile/abs-policy-list/abs-policy";
const std::string kServices = "/profile/service-list/service";
const std::string kActions = "/profile/proxy-action-list/proxy-action";

std::string action(const char *name, const std::string &config, const char *referenced = "false") {
    return std::string("<proxy-action><proxy-name>") + name + "</proxy-name><proxy-description>d</proxy-description>"
           "<property>0</property><proxy-referenced>" + referenced + "</proxy-referenced>" + config + "</proxy-action>";
}
const std::string kOutgoing = "<outgoing><log>false</log><ips/></outgoing>";

// `value` below the elements of `path` ("a/b/c").
std::string nested(const std::string &path, const std::string &value) {
    const size_t slash = path.find('/');
    if (slash == std::string::npos) return "<" + path + ">" + value + "</" + path + ">";
    const std::string head = path.substr(0, slash);
    return "<" + head + ">" + nested(path.substr(slash + 1), value) + "</" + head + ">";
}
// An action of `property` whose `rule` names `target`, with `mark` as its
// proxy-referenced element (each none when null).
std::string naming_action(const char *name, const char *property, const std::string &rule, const char *target,
                          const char *mark = nullptr) {
    return std::string("<proxy-action><proxy-name>") + name + "</proxy-name>" +
           (property ? std::string("<property>") + property + "</property>" : "") +
           (mark ? std::string("<proxy-referenced>") + mark + "</proxy-referenced>" : "") + nested(rule, target) +
           "</proxy-action>";
}
// The stored form of an HTTPS action whose redirect names `target`.
std::string redirecting_action(const char *property, const char *target, const char *mark = nullptr) {
    return std::string("<proxy-action><proxy-name>R</proxy-name><proxy-description>d</proxy-description><property>") +
           property + "</property><proxy-type>5</proxy-type>" +
           (mark ? std::string("<proxy-referenced>") + mark + "</proxy-referenced>" : "") +
           "<https><filter></filter><domain-name/><redirect-to>" + target + "</redirect-to></https></proxy-action>";
}
std::string proxy_policy(const char *name, const char *proxy) {
    policy_fixture::settings s;
    s.proxy = proxy;
    return "<abs-policy><name>" + std::string(name) + "</name><service>HTTP</service><type>Firewall</type><enabled>"
           "true</enabled><firewall>Proxy</firewall>" + policy_fixture::settings_xml(s) + "</abs-policy>";
}

class AbsPolicyBuiltin : public AbsObjectTest {
protected:
    int add(const std::string &xml) { return mgmtapi_add(0, kList, xml.c_str(), -1); }
    std::string text(const std::string &xpath) { return get((xpath + "/text()").c_str()); }
};

TEST_F(AbsPolicyBuiltin, AnEnabledPolicyWithAMailOrTlsProxyBringsTheCertificatePortalOnce) {
    for (const char *enabled : {"true", "false"}) {
        SCOPED_TRACE(enabled);
        lists l;
        l.proxies = action("out", kOutgoing);
        open(configuration(l));
        settings s;
        s.proxy = "out";
        ASSERT_EQ(add(policy("P", alias_ref("Any-Trusted"), alias_ref("Any"), s, "", "Proxy", enabled)), 0)
            << messages();
        const int wanted = std::string(enabled) == "true" ? 1 : 0;
        EXPECT_EQ(count(kServices + "[name='QV-Cert-Portal']"), wanted);
        EXPECT_EQ(count(kAbs + "[name='Quorvane Certificate Portal']"), wanted);
        EXPECT_EQ(count(kActions + "[proxy-name='out']/proxy-referenced"), 0) << "a policy uses it now";
        if (wanted) {
            const std::string svc = kServices + "[name='QV-Cert-Portal']";
            EXPECT_EQ(text(svc + "/property"), "2");
            EXPECT_EQ(text(svc + "/service-item/member/server-port"), "4126");
            EXPECT_EQ(text(svc + "/service-item/member/protocol"), "6");
            EXPECT_EQ(text(kAbs + "[name='Quorvane Certificate Portal']/service"), "QV-Cert-Portal");
            ASSERT_EQ(add(policy("P2", alias_ref("Any-Trusted"), alias_ref("Any"), s, "", "Proxy")), 0) << messages();
            EXPECT_EQ(count(kServices + "[name='QV-Cert-Portal']"), 1);
            EXPECT_EQ(count(kAbs + "[name='Quorvane Certificate Portal']"), 1);
        }
        mgmtapi_close(0);
    }
}

TEST_F(AbsPolicyBuiltin, AnEnabledExplicitProxyBringsThePacServiceAndPolicy) {
    struct row {
        const char *enabled;
        int wanted;
    };
    for (const row &r : {row{"true", 1}, row{"false", 0}}) {
        SCOPED_TRACE(r.enabled);
        lists l;
        l.proxies = action("web", std::string("<http><explicit><enabled>") + r.enabled + "</enabled></explicit></http>");
        open(configuration(l));
        EXPECT_EQ(objects::pac_service_policy_add(0, "web"), 0) << messages();
        EXPECT_EQ(objects::pac_service_policy_add(0, "web"), 0) << messages();
        EXPECT_EQ(count(kServices + "[name='QV-PAC-File-Download']"), r.wanted);
        EXPECT_EQ(count(kAbs + "[name='QV-PAC-File-Download']"), r.wanted);
        if (r.wanted) {
            EXPECT_EQ(text(kServices + "[name='QV-PAC-File-Download']/service-item/member/server-port"), "4125");
            EXPECT_EQ(text(kAbs + "[name='QV-PAC-File-Download']/settings/apply-one-to-one-nat-rules"), "true");
        }
        mgmtapi_close(0);
    }
}

TEST_F(AbsPolicyBuiltin, TheAuthenticationPolicyGoesToTheTrustedAndOptionalNetworks) {
    open(configuration());
    ASSERT_EQ(objects::auth_policy_add(0), 0) << messages();
    ASSERT_EQ(objects::auth_policy_add(0), 0) << messages();
    const std::string auth = kAbs + "[name='Quorvane Authentication']";
    EXPECT_EQ(count(auth), 1);
    EXPECT_EQ(text(auth + "/service"), "QV-Auth");
    EXPECT_EQ(text(auth + "/settings/apply-one-to-one-nat-rules"), "false");
    const std::string from = "/profile/alias-list/alias[name=" "'Quorvane Authentication.1.from']";
    EXPECT_EQ(text(from + "/alias-member-list/alias-member[1]/alias-name"), "Any-Trusted");
    EXPECT_EQ(text(from + "/alias-member-list/alias-member[2]/alias-name"), "Any-Optional");
    EXPECT_EQ(text("/profile/alias-list/alias[name='Quorvane Authentication.1.to']/alias-member-list/alias-member/alias-name"),
              "Kelbryn");
}

TEST_F(AbsPolicyBuiltin, AnyExternalLeavesTheAuthenticationSourcesUnlessItIsTheOnlyOne) {
    struct row {
        std::string members;
        int left;
        bool refused;  // the delete of the member is refused
    };
    const std::string any_external = "<alias-member><type>2</type><alias-name>Any-External</alias-name></alias-member>";
    const std::string trusted = "<alias-member><type>2</type><alias-name>Any-Trusted</alias-name></alias-member>";
    for (const row &r : {row{trusted + any_external, 0, false}, row{any_external, 1, false},
                         row{trusted + any_external, 1, true}}) {
        lists l;
        l.aliases = "<alias><name>auth.1.from</name><property>16</property><alias-member-list>" + r.members +
                    "</alias-member-list></alias>";
        l.abs_policies = "<abs-policy><name>Quorvane Authentication</name><service>QV-Auth</service><type>Firewall"
                         "</type><enabled>true</enabled><firewall>Allow</firewall><from-alias-list><alias>auth.1.from"
                         "</alias></from-alias-list>" + settings_xml({}) + "</abs-policy>";
        open(configuration(l));
        if (r.refused) refuse_writes_into("alias-member", 0);
        // A member that stays because its delete failed is no success.
        EXPECT_EQ(objects::auth_policy_remove_any_external(0), r.refused ? -1 : 0) << messages();
        validator_table_override(nullptr);
        EXPECT_EQ(count("/profile/alias-list/alias[name='auth.1.from']//alias-member[alias-name='Any-External']"),
                  r.left);
        mgmtapi_close(0);
    }
}

TEST_F(AbsPolicyBuiltin, AnUnusedProxyActionIsMarkedUnreferenced) {
    lists l;
    settings uses_b;
    uses_b.proxy = "out-b";
    l.proxies = action("out-a", kOutgoing, "true") + action("out-b", kOutgoing, "true");
    l.abs_policies = "<abs-policy><name>uses-b</name><service>HTTP</service><type>Firewall</type><enabled>true"
                     "</enabled><firewall>Proxy</firewall>" + settings_xml(uses_b) + "</abs-policy>";
    open(configuration(l));
    EXPECT_EQ(objects::proxy_reference_mark(0, "out-a", 1), 0) << messages();
    EXPECT_EQ(objects::proxy_reference_mark(0, "out-b", 1), 0) << messages();
    EXPECT_EQ(text(kActions + "[proxy-name='out-a']/proxy-referenced"), "false");
    EXPECT_EQ(text(kActions + "[proxy-name='out-b']/proxy-referenced"), "true") << "a policy uses it";
    EXPECT_EQ(objects::proxy_reference_mark(0, "out-a", 0), 0) << messages();
    EXPECT_EQ(count(kActions + "[proxy-name='out-a']/proxy-referenced"), 0);
    EXPECT_EQ(objects::proxy_reference_mark(0, "none", 0), -1);
}

// An action is marked unreferenced only while no policy names it in its
// settings and no action of another property than 4 without a mark names it
// in a rule; the answer follows every write made since the last question.
TEST_F(AbsPolicyBuiltin, AnActionIsMarkedUnreferencedExactlyWhileNothingUsesIt) {
    const char *const rules[] = {"https/redirect-to", "https/domain-name/rules/rule/inspect",
                                 "https/domain-name/rules/fallthrough/inspect", "outgoing/protocols/rule/name",
                                 "http/explicit/connect/ports/rule/replace",
                                 "http/explicit/connect/ports/fallthrough/replace", "http/content-rules/rule/replace",
                                 "http/content-rules/fallthrough/replace"};
    const std::string rule = "outgoing/protocols/rule/name";
    const std::string users = kAbs + "[name='users']";
    const std::string other = kActions + "[proxy-name='R']";
    struct row {
        std::string label, policies, actions;
        std::function<int()> change;  // a write after the first question; 0 or the write's status
        bool kept;                    // T keeps its mark "true"
    };
    std::vector<row> rows = {
        {"nothing uses it", "", "", nullptr, false},
        {"a policy names it", proxy_policy("users", "T"), "", nullptr, true},
        {"a policy names another", proxy_policy("users", "T2"), "", nullptr, false},
        {"an action without a mark names it", "", naming_action("R", "0", rule, "T"), nullptr, true},
        {"an action with an empty mark names it", "", naming_action("R", "0", rule, "T", ""), nullptr, true},
        {"a marked action names it", "", naming_action("R", "0", rule, "T", "true"), nullptr, false},
        {"an action of property 4 names it", "", naming_action("R", "4", rule, "T"), nullptr, false},
        {"an action without a property names it", "", naming_action("R", nullptr, rule, "T"), nullptr, false},
        {"an action names it outside its rules", "", naming_action("R", "0", "outgoing/protocols/rule/label", "T"),
         nullptr, false},
        {"a policy naming it is added", "", "",
         [&] { return kit::add_direct(0, kList, proxy_policy("users", "T")); }, true},
        {"the policy naming it goes", proxy_policy("users", "T"), "", [&] { return kit::remove_direct(0, users); },
         false},
        {"the policy's proxy changes", proxy_policy("users", "T"), "",
         [&] { return kit::remove_direct(0, users) != 0 ? -1 : kit::add_direct(0, kList, proxy_policy("users", "T2")); }, false},
        {"another policy's proxy becomes it", proxy_policy("users", "T2"), "",
         [&] { return kit::remove_direct(0, users) != 0 ? -1 : kit::add_direct(0, kList, proxy_policy("users", "T")); }, true},
        {"the policies go whole", proxy_policy("users", "T"), "",
         [&] { return kit::update_direct(0, kList, "<abs-policy-list/>"); }, false},
        {"an action's rule comes to name it", "", redirecting_action("0", "T2"),
         [&] { return kit::update_direct(0, other, redirecting_action("0", "T")); }, true},
        {"an action's rule no longer names it", "", redirecting_action("0", "T"),
         [&] { return kit::update_direct(0, other, redirecting_action("0", "T2")); }, false},
        {"the action naming it is marked", "", redirecting_action("0", "T"),
         [&] { return kit::update_direct(0, other, redirecting_action("0", "T", "true")); }, false},
        {"the action naming it loses its mark", "", redirecting_action("0", "T", "true"),
         [&] { return kit::update_direct(0, other, redirecting_action("0", "T")); }, true},
        {"the action naming it becomes of property 4", "", redirecting_action("0", "T"),
         [&] { return kit::update_direct(0, other, redirecting_action("4", "T")); }, false},
        {"the action naming it goes", "", naming_action("R", "0", rule, "T"),
         [&] { return kit::remove_direct(0, other); }, false},
    };
    for (const char *path : rules)
        rows.push_back({std::string("an action names it in ") + path, "", naming_action("R", "0", path, "T"), nullptr,
                        true});
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        lists l;
        l.proxies = action("T", kOutgoing, "true") + action("T2", kOutgoing, "true") + action("Probe", kOutgoing, "true") +
                    r.actions;
        l.abs_policies = r.policies;
        open(configuration(l));
        // The first question, before the write.
        ASSERT_EQ(objects::proxy_reference_mark(0, "Probe", 1), 0) << messages();
        if (r.change) {
            ASSERT_EQ(r.change(), 0) << messages();
        }
        ASSERT_EQ(objects::proxy_reference_mark(0, "T", 1), 0) << messages();
        EXPECT_EQ(text(kActions + "[proxy-name='T']/proxy-referenced"), r.kept ? "true" : "false");
        mgmtapi_close(0);
    }
}

TEST_F(AbsPolicyBuiltin, RebuildOfAMissingPolicyFails) {
    open(configuration());
    EXPECT_EQ(objects::any_from_policy_rebuild(0), -1);
}

}  // namespace
