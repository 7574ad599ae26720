// Proxy actions and helpers through the C interface: the alarm actions each
// proxy type owns, the alarm references, the anti-virus flag, the secrets,
// the helper and action marks, and the built-in Sitegate auth policy.
#include <gtest/gtest.h>

#include "mgmtapi/core/state/library.h"
#include "policy_fixture.h"
#include "proxy_fixture.h"

namespace {

using namespace proxy_test;

class ProxyActionHandlers : public ProxyTest {};

// ---- Alarm actions per proxy type --------------------------------------------------

TEST_F(ProxyActionHandlers, EachProxyTypeOwnsItsAlarmSetUntilItIsDeleted) {
    struct row {
        const char *name;
        bool is_helper;
        int type;
        std::string settings;
        std::vector<const char *> suffixes;
    } rows[] = {
        {"Mail-In", false, 2, smtp(), {"px", "is", "av"}},
        {"Files", false, 3, ftp(), {"px", "is", "av"}},
        {"Web-Plain", false, 4, outgoing(), {"px", "is"}},
        {"Tunnel", false, 18, outgoing(), {"px"}},
        {"Other", false, 9, outgoing(), {"px"}},
        {"Filter", true, 6, sitegate(), {"ph"}},
    };
    const char *const all[] = {"ph", "px", "is", "av"};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        open_proxies();
        const std::string xml = r.is_helper ? helper(r.name, r.type, r.settings) : action(r.name, r.type, r.settings);
        ASSERT_EQ(mgmtapi_add(0, r.is_helper ? kHelpers : kActions, xml.c_str(), -1), 0) << messages();
        EXPECT_EQ(proxy_alarm_count(), static_cast<int>(r.suffixes.size()));
        for (const char *suffix : r.suffixes) {
            const std::string name = std::string(r.name) + "-" + suffix;
            EXPECT_EQ(alarms_named(name), 1) << name;
            // Made from the default: only the name differs, and the
            // default's other texts keep the word it replaced.
            const std::string at = std::string(kProxyAlarms) + "/alarm-action[name='" + name + "']";
            EXPECT_EQ(value(at + "/email-subject"), "Proxy alert");
            EXPECT_EQ(value(at + "/property"), "0");
        }
        const std::string item = std::string(r.is_helper ? kHelpers : kActions) +
                                 (r.is_helper ? "/proxy-helper" : "/proxy-action") + "[proxy-name='" + r.name + "']";
        ASSERT_EQ(mgmtapi_delete(0, item.c_str()), 0) << messages();
        for (const char *suffix : all) EXPECT_EQ(alarms_named(std::string(r.name) + "-" + suffix), 0) << suffix;
        mgmtapi_close(0);
    }
}

TEST_F(ProxyActionHandlers, DeletingSeveralProxiesRemovesTheAlarmsOfEach) {
    open_proxies();
    ASSERT_EQ(mgmtapi_add(0, kActions, action("A", 2, smtp()).c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_add(0, kActions, action("B", 18, outgoing()).c_str(), -1), 0) << messages();
    ASSERT_EQ(proxy_alarm_count(), 4) << messages();
    ASSERT_EQ(mgmtapi_delete(0, "/profile/proxy-action-list/proxy-action"), 0) << messages();
    EXPECT_EQ(proxy_alarm_count(), 0);
    EXPECT_EQ(count("/profile/proxy-action-list/proxy-action"), 0);
}

TEST_F(ProxyActionHandlers, WithoutTheDefaultAlarmTheProxyIsAddedWithoutAlarms) {
    write_defaults("");
    open_proxies();
    ASSERT_EQ(mgmtapi_add(0, kActions, action("Mail-In", 2, smtp()).c_str(), -1), 0) << messages();
    EXPECT_EQ(proxy_alarm_count(), 0);
    EXPECT_EQ(count("/profile/proxy-action-list/proxy-action[proxy-name='Mail-In']"), 1);
}

TEST_F(ProxyActionHandlers, AnAlarmActionOfTheNameAlreadyThereIsNotDoubled) {
    open_proxies("", "", alarm_action("Mail-In-px", 1));
    ASSERT_EQ(mgmtapi_add(0, kActions, action("Mail-In", 2, smtp()).c_str(), -1), 0) << messages();
    EXPECT_EQ(alarms_named("Mail-In-px"), 1);
    EXPECT_EQ(proxy_alarm_count(), 3);
}

// Names at the length limit: every alarm name fits the alarm list, and the
// references in the proxy name exactly the alarms that were made.
TEST_F(ProxyActionHandlers, AlarmNamesOfLongProxyNamesFitAndMatchTheReferences) {
    const std::string long_name(47, 'n');
    const std::string wide = "\xC3\xA9" + std::string(46, 'w');  // 47 characters, 48 bytes
    for (const std::string &name : {long_name, wide}) {
        open_proxies();
        ASSERT_EQ(mgmtapi_add(0, kActions, action(name, 3, ftp()).c_str(), -1), 0) << messages();
        ASSERT_EQ(proxy_alarm_count(), 3);
        {  // the selection goes before the close frees its nodes
            kit::selection names(kit::document(), std::string(kProxyAlarms) + "/alarm-action/name");
            for (int i = 0; i < names.size(); ++i) {
                std::string alarm = svc_text(names[i]);
                EXPECT_LE(objects::utf8_strlen(alarm.c_str()), 47u) << alarm;
                const std::string refs = "/profile/proxy-action-list/proxy-action//alarm[.='" + alarm + "']";
                EXPECT_GE(count(refs), 1) << alarm;
            }
        }
        EXPECT_EQ(count("/profile/proxy-action-list/proxy-action//alarm"),
                  count("/profile/proxy-action-list/proxy-action//alarm[.=/profile/alarm-action-list//alarm-action/name]"));
        mgmtapi_close(0);
    }
}

// ---- What a write stores and a read shows ---------------------------------------------

TEST_F(ProxyActionHandlers, AlarmReferencesAreStoredByOwnerAndReadAsOnOrOff) {
    open_proxies();
    const std::string item = "/profile/proxy-action-list/proxy-action[proxy-name='Files']";
    ASSERT_EQ(mgmtapi_add(0, kActions, action("Files", 3, ftp(ftp_rule("allow", "0"))).c_str(), -1), 0) << messages();
    struct row {
        const char *at;
        const char *stored;
    } rows[] = {
        {"/ftp/request/download/rule/alarm", "0"},  // off stays off
        {"/ftp/ips/intrusion-found/alarm", "Files-is"},
        {"/ftp/anti-virus/virus-found/alarm", "Files-av"},
    };
    for (const row &r : rows) EXPECT_EQ(value(item + r.at), r.stored) << r.at;
    const std::string answer = read(item.c_str());
    EXPECT_EQ(value_in(answer, "//download/rule/alarm"), "0");
    EXPECT_EQ(value_in(answer, "//ips/intrusion-found/alarm"), "1");
    EXPECT_EQ(value_in(answer, "//anti-virus/virus-found/alarm"), "1");
    EXPECT_EQ(answer.find("Files-"), std::string::npos) << answer;

    // An alarm switched on through an update names the action's own alarm.
    ASSERT_EQ(mgmtapi_update(0, item.c_str(), action("Files", 3, ftp(ftp_rule("allow", "1"))).c_str()), 0)
        << messages();
    EXPECT_EQ(value(item + "/ftp/request/download/rule/alarm"), "Files-px");
}

TEST_F(ProxyActionHandlers, AntiVirusFlagFollowsTheScanRules) {
    struct row {
        const char *rule_action;
        const char *sent;
        const char *stored;
    } rows[] = {{"scan", "false", "true"}, {"allow", "true", "false"}, {"deny", "false", "false"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.rule_action);
        open_proxies();
        ASSERT_EQ(mgmtapi_add(0, kActions, action("Files", 3, ftp(ftp_rule(r.rule_action), r.sent)).c_str(), -1), 0)
            << messages();
        EXPECT_EQ(value("/profile/proxy-action-list/proxy-action/ftp/anti-virus/enabled"), r.stored);
        mgmtapi_close(0);
    }
}

// ---- Secrets -------------------------------------------------------------------------------

// The smallest HTTP settings with an explicit proxy: its switch, the FTP
// settings, the CONNECT-port rules and the authentication switch.
std::string explicit_http(const char *enabled, const std::string &ftp_settings, const std::string &ports = "",
                          const char *authentication = "false") {
    return "<http><deny-message>Denied</deny-message><explicit>" + el("enabled", enabled) +
           "<httpRules><via/></httpRules><connect>" + ports + "</connect><ftp>" + ftp_settings +
           "</ftp><authentication>" + el("enabled", authentication) + "</authentication></explicit><request>" +
           limit("timeout", "600") +
           "<log><enable>true</enable><uri><max-length>2048</max-length></uri></log><protocol><version/><pipelining>" +
           limit("backlog", "5", "drop") + "</pipelining></protocol><method/><uri>" + limit("max-length", "4096") +
           "<path/><filter/></uri><header>" + limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<anonymize/><authorization/></header></request><response>" + limit("timeout", "600") + "<header>" +
           limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<known/><transfer-encoding/><content-type/><cookies><domains/></cookies></header><body><content-type/>"
           "</body></response><ips/><anti-virus/></http>";
}
std::string explicit_http_secret(const std::string &password) {
    return explicit_http("false", el("password", password));
}
// A rule that names no target comes first: the rules after it still count.
std::string connect_ports(const char *target) {
    return std::string("<ports><rule><name>ssh</name><value>22</value><allow/></rule><rule><name>tls</name>"
                       "<value>443</value><replace>") +
           target + "</replace></rule><fallthrough><deny/></fallthrough></ports>";
}

TEST_F(ProxyActionHandlers, SecretsAreEncipheredOnWriteAndDecipheredOnRead) {
    kit::password_cipher_override(test_cipher);
    open_proxies();
    ASSERT_EQ(mgmtapi_add(0, kActions, action("Web", 1, explicit_http_secret("s3cret")).c_str(), -1), 0)
        << messages();
    EXPECT_EQ(value("/profile/proxy-action-list/proxy-action/http/explicit/ftp/password"), enciphered("s3cret"));
    EXPECT_EQ(value_in(read("/profile/proxy-action-list/proxy-action[proxy-name='Web']"), "//explicit/ftp/password"),
              "s3cret");

    const char *spam = "/profile/proxy-helper-list/proxy-helper[proxy-name='ctspam']";
    ASSERT_EQ(mgmtapi_update(0, spam, ctspam_helper("pr0xy").c_str()), 0) << messages();
    EXPECT_EQ(value(std::string(spam) + "/ctspam/connection-string/proxy-password"), enciphered("pr0xy"));
    EXPECT_EQ(value_in(read(spam), "//proxy-password"), "pr0xy");
}

TEST_F(ProxyActionHandlers, OverridePasswordIsEncodedAndAnEmptyOneKeepsTheStoredOne) {
    kit::password_cipher_override(test_cipher);
    open_proxies();
    const char *item = "/profile/proxy-helper-list/proxy-helper[proxy-name='Filter']";
    const std::string stored = std::string(item) + "/sitegate/override/password";
    ASSERT_EQ(mgmtapi_add(0, kHelpers, helper("Filter", 6, sitegate(override_block("true", "0verride"))).c_str(), -1), 0)
        << messages();
    EXPECT_EQ(value(stored), enciphered("0verride"));
    ASSERT_EQ(mgmtapi_update(0, item, helper("Filter", 6, sitegate(override_block("true", ""))).c_str()), 0)
        << messages();
    EXPECT_EQ(value(stored), enciphered("0verride"));
    // Switched off, a password given is still never stored as it came.
    ASSERT_EQ(mgmtapi_update(0, item, helper("Filter", 6, sitegate(override_block("false", "n3w"))).c_str()), 0)
        << messages();
    EXPECT_EQ(value(stored), enciphered("n3w"));
}

// A cipher or encoder that gives nothing refuses the write, which leaves
// nothing behind, and no message quotes the secret.
TEST_F(ProxyActionHandlers, ACipherThatGivesNothingRefusesTheWriteWithoutQuotingTheSecret) {
    const std::string secret = "Sup3r-S3cret";
    struct row {
        const char *list;
        std::string xml;
        const char *xpath;  // an update's target, or nullptr for an add
    } rows[] = {
        {kActions, action("Web", 1, explicit_http_secret(secret)), nullptr},
        {kHelpers, helper("Filter", 6, sitegate(override_block("true", secret))), nullptr},
        {kHelpers, ctspam_helper(secret), "/profile/proxy-helper-list/proxy-helper[proxy-name='ctspam']"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.xml.substr(0, 60));
        open_proxies();
        kit::password_cipher_override(failing_cipher);
        if (r.xpath)
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, r.xpath, r.xml.c_str()));
        else
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, r.list, r.xml.c_str(), -1));
        const std::string all = messages();
        EXPECT_FALSE(all.empty());
        EXPECT_EQ(all.find(secret), std::string::npos) << all;
        kit::password_cipher_override(nullptr);
        mgmtapi_close(0);
    }
}

// ---- Given back as read ------------------------------------------------------------------

// `xml` with its n-th "<alarm>1</alarm>" naming `names[n]`.
std::string alarms_named_as(std::string xml, const std::vector<std::string> &names) {
    size_t at = 0;
    for (const std::string &name : names) {
        at = xml.find("<alarm>1</alarm>", at);
        if (at == std::string::npos) break;
        xml.replace(at, 16, "<alarm>" + name + "</alarm>");
        at += name.size();
    }
    return xml;
}

// A stored proxy given back as its read answers it changes nothing, whatever
// forms its alarm references and anti-virus switch have (a converted file
// holds "1" for an alarm that is on, and a switch no scan rule explains):
// not a byte of the saved file, no change-log entry, no built-in policy
// made, no helper switched. A changed proxy is still written in the forms
// of a write.
TEST_F(ProxyActionHandlers, AProxyGivenBackAsReadChangesNothing) {
    kit::password_cipher_override(test_cipher);
    const std::string sigeng = helper("sigeng", 7, "<sigeng><av>false</av></sigeng>");
    struct row {
        const char *what;
        std::string actions, helpers;
        const char *item;
    } rows[] = {
        {"alarms on as 1, the switch on without a scan rule", action("Files", 3, ftp(ftp_rule("deny", "1"), "true")),
         sigeng, "/profile/proxy-action-list/proxy-action[proxy-name='Files']"},
        {"alarms by owner, one off, the switch off with a scan rule",
         alarms_named_as(action("Files", 3, ftp(ftp_rule("scan", "0"), "false")), {"Files-is", "Files-av"}),
         helper("sigeng", 7, "<sigeng><av>true</av></sigeng>"),
         "/profile/proxy-action-list/proxy-action[proxy-name='Files']"},
        {"a mail action switched on without a scan rule",
         [] {
             std::string mail = action("Mail", 2, smtp());
             mail.replace(mail.find("<anti-virus/>"), 13, "<anti-virus><enabled>true</enabled></anti-virus>");
             return mail;
         }(),
         sigeng, "/profile/proxy-action-list/proxy-action[proxy-name='Mail']"},
        {"an explicit proxy with authentication and its secret",
         action("Web", 1, explicit_http("true", el("password", enciphered("s3cret")), "", "true")), sigeng,
         "/profile/proxy-action-list/proxy-action[proxy-name='Web']"},
        {"a web-filter helper with its alarm on as 1", "",
         sigeng + helper("Filter", 6,
                         "<sitegate><server-list/><server-timeout>10</server-timeout><server-bypass>false"
                         "</server-bypass><cache-size>500</cache-size><exceptions><fallthrough><allow/></fallthrough>"
                         "</exceptions><override><enabled>false</enabled><alarm>1</alarm></override></sitegate>"),
         "/profile/proxy-helper-list/proxy-helper[proxy-name='Filter']"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_proxies(r.actions, r.helpers);
        const std::string bytes = saved(), log = change_log(), answer = read(r.item);
        ASSERT_NE(answer, "<null>");
        EXPECT_EQ(mgmtapi_update(0, r.item, answer.c_str()), 0) << messages();
        EXPECT_EQ(saved(), bytes);
        EXPECT_EQ(change_log(), log);
        mgmtapi_close(0);
    }

    // Changed, the same action is written as every write writes it.
    open_proxies(rows[0].actions, sigeng);
    std::string changed = read(rows[0].item);
    changed.replace(changed.find("<proxy-description>d<"), 21, "<proxy-description>e<");
    ASSERT_EQ(mgmtapi_update(0, rows[0].item, changed.c_str()), 0) << messages();
    EXPECT_EQ(value(std::string(rows[0].item) + "/ftp/request/download/rule/alarm"), "Files-px");
    EXPECT_EQ(value(std::string(rows[0].item) + "/ftp/anti-virus/enabled"), "false");
}

// ---- Marks --------------------------------------------------------------------------------

TEST_F(ProxyActionHandlers, ChangingTheWebFilterHelperMovesTheHelperMarks) {
    open_proxies(action("Other", 5, https("X")) + action("Web", 5, https("X")),
                 helper("X", 6, sitegate(), "<proxy-referenced>false</proxy-referenced>") +
                     helper("Y", 6, sitegate(), "<proxy-referenced>false</proxy-referenced>"));
    const char *web = "/profile/proxy-action-list/proxy-action[proxy-name='Web']";
    auto marked = [&](const char *helper_name) {
        // Referenced: no mark.
        return count(*kit::xpath("/profile/proxy-helper-list/proxy-helper[proxy-name={}]/proxy-referenced",
                                 helper_name)) == 0;
    };
    // "Other" still names X: X keeps its state; Y becomes referenced.
    ASSERT_EQ(mgmtapi_update(0, web, action("Web", 5, https("Y")).c_str()), 0) << messages();
    EXPECT_TRUE(marked("Y"));
    EXPECT_FALSE(marked("X"));
    ASSERT_EQ(mgmtapi_update(0, "/profile/proxy-action-list/proxy-action[proxy-name='Other']",
                             action("Other", 5, https("X")).c_str()),
              0);
    // The last action naming Y drops it: Y is unused again.
    ASSERT_EQ(mgmtapi_update(0, web, action("Web", 5, https()).c_str()), 0) << messages();
    EXPECT_FALSE(marked("Y"));
}

TEST_F(ProxyActionHandlers, AddingAnActionMarksItsHelperAndRefusesAMissingOne) {
    open_proxies("", helper("X", 6, sitegate(), "<proxy-referenced>false</proxy-referenced>"));
    ASSERT_EQ(mgmtapi_add(0, kActions, action("Web", 5, https("X")).c_str(), -1), 0) << messages();
    EXPECT_EQ(count("/profile/proxy-helper-list/proxy-helper[proxy-name='X']/proxy-referenced"), 0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kActions, action("Web2", 5, https("Missing")).c_str(), -1));
    EXPECT_NE(messages().find("failed to update proxy-helper='Missing'"), std::string::npos);
}

TEST_F(ProxyActionHandlers, SpamHelperIsMarkedByTheActionsThatUseIt) {
    open_proxies();
    ASSERT_EQ(mgmtapi_add(0, kActions, action("Tunnel", 18, outgoing()).c_str(), -1), 0) << messages();
    EXPECT_EQ(value("/profile/proxy-helper-list/proxy-helper[proxy-name='ctspam']/proxy-referenced"), "false");
    mgmtapi_close(0);
    // Without the helper every write says so and still succeeds.
    open("<alarm-action-list><alarm-action-sub-list><alarm-action-type>6</alarm-action-type><alarms/>"
         "</alarm-action-sub-list></alarm-action-list><proxy-action-list/><proxy-helper-list/>");
    ASSERT_EQ(mgmtapi_add(0, kActions, action("Tunnel", 18, outgoing()).c_str(), -1), 0);
    EXPECT_NE(messages().find("'ctspam' does not exist"), std::string::npos);
}

// ---- Built-in objects ----------------------------------------------------------------------

// On a configuration with what an abstract policy needs, the policy comes
// as its concrete objects and goes with them.
TEST_F(ProxyActionHandlers, SitegateAuthPolicyComesWithTheOverrideAndGoesWithIt) {
    policy_fixture::lists l;
    // The proxy alarm sub-list after the policy alarm one.
    l.alarms = "</alarms></alarm-action-sub-list><alarm-action-sub-list><alarm-action-type>6</alarm-action-type><alarms>";
    l.other = "<proxy-helper-list>" + ctspam_helper() + "</proxy-helper-list>";
    open(policy_fixture::configuration(l));
    const char *policy = "/profile/abs-policy-list/abs-policy[name='QV-Auth-Sitegate']";
    const char *item = "/profile/proxy-helper-list/proxy-helper[proxy-name='Filter']";
    const char *const concrete[] = {"/profile/policy-list/policy[name='QV-Auth-Sitegate-00']",
                                    "/profile/alias-list/alias[name='QV-Auth-Sitegate.1.from']",
                                    "/profile/alias-list/alias[name='QV-Auth-Sitegate.1.to']"};
    ASSERT_EQ(mgmtapi_add(0, kHelpers, helper("Filter", 6, sitegate(override_block("true", "pw"))).c_str(), -1), 0)
        << messages();
    ASSERT_EQ(count(policy), 1) << messages();
    EXPECT_EQ(value(std::string(policy) + "/service"), "QV-Auth");
    for (const char *xpath : concrete) EXPECT_EQ(count(xpath), 1) << xpath;
    // A second helper asking for it adds nothing more.
    ASSERT_EQ(mgmtapi_add(0, kHelpers, helper("Filter2", 6, sitegate(override_block("true", "pw"))).c_str(), -1), 0)
        << messages();
    EXPECT_EQ(count(policy), 1);
    ASSERT_EQ(mgmtapi_update(0, item, helper("Filter", 6, sitegate(override_block("false", ""))).c_str()), 0)
        << messages();
    EXPECT_EQ(count(policy), 1) << "another helper still asks for it";
    ASSERT_EQ(mgmtapi_delete(0, "/profile/proxy-helper-list/proxy-helper[proxy-name='Filter2']"), 0) << messages();
    EXPECT_EQ(count(policy), 0);
    for (const char *xpath : concrete) EXPECT_EQ(count(xpath), 0) << xpath;
}

TEST_F(ProxyActionHandlers, SignatureEngineScansWhileSomeActionDoes) {
    open_proxies("", helper("sigeng", 7, "<sigeng><av>false</av></sigeng>"));
    const char *av = "/profile/proxy-helper-list/proxy-helper[proxy-name='sigeng']/sigeng/av";
    ASSERT_EQ(mgmtapi_add(0, kActions, action("Files", 3, ftp(ftp_rule("scan"))).c_str(), -1), 0) << messages();
    EXPECT_EQ(value(av), "true");
    ASSERT_EQ(mgmtapi_delete(0, "/profile/proxy-action-list/proxy-action[proxy-name='Files']"), 0) << messages();
    EXPECT_EQ(value(av), "false");
}

// A CONNECT-port rule that replaces the connection with a type-18 action
// marks that action used; moving the rule to another one frees the first.
TEST_F(ProxyActionHandlers, ConnectPortTargetsAreMarkedOnUpdate) {
    const std::string unused = "<proxy-referenced>false</proxy-referenced>";
    open_proxies(action("T1", 18, outgoing(), unused) + action("T2", 18, outgoing(), unused) +
                 action("Web", 1, explicit_http("true", "", connect_ports("T1"))));
    const char *web = "/profile/proxy-action-list/proxy-action[proxy-name='Web']";
    auto mark = [&](const char *target) {
        return value(*kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]/proxy-referenced", target));
    };
    // The stored rule names T1 already: only T1 changes state when it goes.
    ASSERT_EQ(mgmtapi_update(0, web, action("Web", 1, explicit_http("true", "", connect_ports("T2"))).c_str()), 0)
        << messages();
    EXPECT_EQ(mark("T2"), "<none>") << "referenced: no mark";
    EXPECT_EQ(mark("T1"), "false");
    // A target another action still uses keeps its mark when a rule drops it.
    ASSERT_EQ(mgmtapi_add(0, kActions, action("Other", 1, explicit_http("true", el("redirect-to", "T2"))).c_str(), -1),
              0)
        << messages();
    ASSERT_EQ(mgmtapi_update(0, web, action("Web", 1, explicit_http("true", "", connect_ports("T1"))).c_str()), 0)
        << messages();
    EXPECT_EQ(mark("T2"), "<none>");
    EXPECT_EQ(mark("T1"), "<none>");
}

TEST_F(ProxyActionHandlers, ExplicitProxyAuthenticationBringsTheAuthenticationPolicy) {
    struct row {
        const char *enabled, *authentication;
        int type, policies;
    } rows[] = {{"true", "true", 1, 1}, {"true", "false", 1, 0}, {"false", "true", 1, 0}, {"true", "true", 4, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.enabled) + r.authentication + std::to_string(r.type));
        policy_fixture::lists l;
        l.alarms = "</alarms></alarm-action-sub-list><alarm-action-sub-list><alarm-action-type>6</alarm-action-type>"
                   "<alarms>";
        l.other = "<proxy-helper-list>" + ctspam_helper() + "</proxy-helper-list>";
        open(policy_fixture::configuration(l));
        ASSERT_EQ(mgmtapi_add(0, kActions,
                              action("Web", r.type, explicit_http(r.enabled, "", "", r.authentication)).c_str(), -1),
                  0)
            << messages();
        EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[name='Quorvane Authentication']"), r.policies);
        mgmtapi_close(0);
    }
}

// An update of an action that needs the certificate portal brings it while
// an enabled abstract policy uses the action.
TEST_F(ProxyActionHandlers, AnUpdatedActionBringsTheCertificatePortalWhileAPolicyUsesIt) {
    struct row {
        const char *enabled;
        int portals;
    } rows[] = {{"true", 1}, {"false", 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.enabled);
        policy_fixture::lists l;
        l.alarms = "</alarms></alarm-action-sub-list><alarm-action-sub-list><alarm-action-type>6</alarm-action-type>"
                   "<alarms>";
        l.other = "<proxy-helper-list>" + ctspam_helper() + "</proxy-helper-list>";
        l.proxies = action("Secure", 5, https());
        l.abs_policies = std::string("<abs-policy><name>web</name><property>0</property><service>HTTP</service>"
                                     "<type>Firewall</type><enabled>") +
                         r.enabled + "</enabled><firewall>Allow</firewall><settings><proxy>Secure</proxy></settings>"
                                     "</abs-policy>";
        open(policy_fixture::configuration(l));
        // A changed action: one given back as read changes nothing.
        std::string changed = action("Secure", 5, https());
        changed.replace(changed.find("<proxy-description>d<"), 21, "<proxy-description>e<");
        ASSERT_EQ(mgmtapi_update(0, "/profile/proxy-action-list/proxy-action[proxy-name='Secure']", changed.c_str()),
                  0)
            << messages();
        EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[name='Quorvane Certificate Portal']"), r.portals);
        mgmtapi_close(0);
    }
}

// ---- Refusals ----------------------------------------------------------------------------------

TEST_F(ProxyActionHandlers, RefusedWritesLeaveTheDocumentAsItWas) {
    // "Web" redirects its FTP to "Target"; moving the redirect to a missing
    // action unmarks "Target" first and then fails.
    const std::string web = action("Web", 1, explicit_http_secret(""));
    open_proxies(action("Target", 18, outgoing(), "<proxy-referenced>true</proxy-referenced>"));
    std::string redirecting = web;
    redirecting.replace(redirecting.find("</ftp>"), 6, "<redirect-to>Target</redirect-to></ftp>");
    ASSERT_EQ(mgmtapi_add(0, kActions, redirecting.c_str(), -1), 0) << messages();
    std::string elsewhere = web;
    elsewhere.replace(elsewhere.find("</ftp>"), 6, "<redirect-to>Missing</redirect-to></ftp>");
    const char *item = "/profile/proxy-action-list/proxy-action[proxy-name='Web']";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, item, elsewhere.c_str()));
    EXPECT_NE(messages().find("'Missing' does not exist"), std::string::npos);
    EXPECT_EQ(value("/profile/proxy-action-list/proxy-action[proxy-name='Target']/proxy-referenced"), "true");
    struct row {
        const char *what;
        std::string xml;
    } rows[] = {
        {"no type", "<proxy-action><proxy-name>N</proxy-name><proxy-description/><property>0</property>" + outgoing() +
                        "</proxy-action>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kActions, r.xml.c_str(), -1));
        EXPECT_NE(messages().find("proxy-name or proxy-type not exist"), std::string::npos);
    }
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/proxy-action-list/proxy-action[proxy-name='None']"));
}

// ---- Costs ----------------------------------------------------------------------------

// An add's alarm actions go into the first alarms of the first proxy
// sub-list, their names checked against what stands there. With one such
// alarms the add evaluates no XPath over the whole configuration (the name
// checks go through the name index, whatever the number of stored alarms);
// with more, the first one still takes them.
TEST_F(ProxyActionHandlers, AnAddMakesItsAlarmsWithoutSearchingTheConfiguration) {
    std::string stored;
    for (int i = 0; i < 40; ++i) stored += alarm_action("Old-" + std::to_string(i) + "-px");
    // "Mail-In-is" stands already: kept, never doubled.
    stored += alarm_action("Mail-In-is", 1);
    const std::string sub = "<alarm-action-sub-list><alarm-action-type>6</alarm-action-type>";
    struct row {
        const char *layout;
        std::string alarm_list;
        bool searches_nothing;
    } rows[] = {
        {"one alarms", sub + "<alarms>" + stored + "</alarms></alarm-action-sub-list>", true},
        {"two alarms in the sub-list", sub + "<alarms>" + stored + "</alarms><alarms/></alarm-action-sub-list>", false},
        {"two proxy sub-lists",
         sub + "<alarms>" + stored + "</alarms></alarm-action-sub-list>" + sub + "<alarms/></alarm-action-sub-list>",
         false},
    };
    const std::string first = "/profile/alarm-action-list/alarm-action-sub-list[1]/alarms[1]";
    for (const row &r : rows) {
        SCOPED_TRACE(r.layout);
        open("<alarm-action-list>" + r.alarm_list + "</alarm-action-list><proxy-action-list/><proxy-helper-list>" +
             ctspam_helper() + "</proxy-helper-list><abs-policy-list/><policy-list/>");
        const unsigned long before = library().xpath_document_evaluations;
        ASSERT_EQ(mgmtapi_add(0, kActions, action("Mail-In", 2, smtp()).c_str(), -1), 0) << messages();
        if (r.searches_nothing) {
            EXPECT_EQ(library().xpath_document_evaluations - before, 0u);
        }
        for (const char *alarm : {"Mail-In-px", "Mail-In-is", "Mail-In-av"}) {
            EXPECT_EQ(alarms_named(alarm), 1) << alarm;
            EXPECT_EQ(count(first + "/alarm-action[name='" + alarm + "']"), 1) << alarm;
        }
        EXPECT_EQ(count(first + "/alarm-action"), 43);
        // A name that stands is refused on the alarm list's own road too.
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, first.c_str(), alarm_action("Mail-In-px").c_str(), -1));
        EXPECT_NE(messages().find("'Mail-In-px' already exists"), std::string::npos);
        mgmtapi_close(0);
    }
}

// An add validates the action once: its stored form, which differs from
// the caller's fragment only in its alarm references and anti-virus switch,
// takes the schema stage that fragment passed; a stored form whose secret
// the cipher changed is validated again. Each alarm action is validated as
// its own add.
TEST_F(ProxyActionHandlers, AnAddRunsTheSchemaAgainOnlyForWhatItsAlarmsAndSwitchDoNotExplain) {
    kit::password_cipher_override(test_cipher);
    const std::string item = "/profile/proxy-action-list/proxy-action";
    struct row {
        const char *what;
        std::string xml;
        unsigned long entry_schemas;
        std::string stored_at, stored;
    } rows[] = {
        {"alarm references and the anti-virus switch", action("Files", 3, ftp(ftp_rule("scan"), "false")), 1,
         item + "/ftp/request/download/rule/alarm", "Files-px"},
        {"an enciphered secret", action("Web", 1, explicit_http_secret("s3cret")), 2,
         item + "/http/explicit/ftp/password", enciphered("s3cret")},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The spam helper marked unused already: the add writes nothing else.
        open("<alarm-action-list><alarm-action-sub-list><alarm-action-type>6</alarm-action-type><alarms/>"
             "</alarm-action-sub-list></alarm-action-list><proxy-action-list/><proxy-helper-list>" +
             ctspam_helper("", "<proxy-referenced>false</proxy-referenced>") +
             "</proxy-helper-list><abs-policy-list/><policy-list/>");
        const unsigned long before = library().schema_validations;
        ASSERT_EQ(mgmtapi_add(0, kActions, r.xml.c_str(), -1), 0) << messages();
        EXPECT_EQ(library().schema_validations - before, r.entry_schemas + static_cast<unsigned long>(proxy_alarm_count()));
        EXPECT_EQ(value(r.stored_at), r.stored);
        mgmtapi_close(0);
    }
}

}  // namespace
