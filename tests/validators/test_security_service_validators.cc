// Security services: intrusion prevention exceptions, the signature server,
// application control and proxy actions, TLS profiles, HTTPS exception
// overrides and geo actions, each through the C interface on its list.
#include <string>
#include <vector>

#include "../core/cipher_fixture.h"
#include "../core/proxy_fixture.h"
#include "mgmtapi/objects/policy/abs_policy.h"

namespace {

using namespace proxy_test;

struct expected {
    std::vector<int> codes;  // catalogue numbers in order
    std::string text;        // the class-8 text ("" none checked)
};

class SecurityServiceTest : public ProxyTest {
protected:
    // The catalogue numbers recorded, in order.
    std::vector<int> catalogue_codes() {
        std::vector<int> out;
        for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next)
            if (e->line == 0 && e->column == 0) out.push_back(e->code);
        return out;
    }
    // The proxy set-up with stored proxy actions, abstract policies and
    // further sections.
    void open_actions(const std::string &actions, const std::string &policies, const std::string &more = "",
                      const std::string &system = "") {
        open("<alarm-action-list><alarm-action-sub-list><alarm-action-type>6</alarm-action-type><alarms/>"
             "</alarm-action-sub-list></alarm-action-list><proxy-action-list>" +
             actions + "</proxy-action-list><proxy-helper-list>" + ctspam_helper() +
             "</proxy-helper-list><abs-policy-list>" + policies + "</abs-policy-list><policy-list/>" + more,
             system);
    }
    void expect_refused(int rc, const expected &want, const std::string &label) {
        EXPECT_NE(rc, 0) << label;
        EXPECT_EQ(catalogue_codes(), want.codes) << label << "\n" << messages();
        if (!want.text.empty()) {
            EXPECT_TRUE(has_error(0, want.text)) << label << "\n" << messages();
        }
        EXPECT_FALSE(messages().empty()) << label << ": a refusal records its reason";
        mgmtapi_free_errs(0);
    }
};

// ---- Intrusion prevention and signature update -------------------------------------

const char *const kIps = "/profile/system-parameters/ips";
std::string ips(const std::vector<std::string> &ids) {
    std::string out = "<ips><enabled>1</enabled><threat-level><critical/><high/><medium/><low/><info/></threat-level>"
                      "<exceptions>";
    for (const std::string &id : ids) out += id == "-" ? "<sig><action>Drop</action></sig>" : "<sig>" + el("id", id) + "</sig>";
    return out + "</exceptions></ips>";
}

std::string stored_settings(const std::string &proxy, const std::string &extra = "") {
    return "<settings>" + el("proxy", proxy) + extra + "</settings>";
}

TEST_F(SecurityServiceTest, IpsExceptionIdsAreGivenOnce) {
    struct row {
        std::vector<std::string> ids;
        int rc;
        std::string text;
    } rows[] = {
        {{}, 0, ""},
        {{"1100", "1200", "-", "-"}, 0, ""},  // entries without an id are never compared
        {{"1100", "1200", "1300", "1200", "1100"}, -1, "The exception ID 1200 is already exist."},
    };
    for (const row &r : rows) {
        open("", ips({}));
        int rc = mgmtapi_update(0, kIps, ips(r.ids).c_str());
        if (r.rc == 0) {
            EXPECT_EQ(rc, 0) << messages();
        } else {
            expect_refused(rc, {{102}, r.text}, r.text);
        }
    }
}

TEST_F(SecurityServiceTest, IpsSectionCannotBeDeleted) {
    open("", ips({}));
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, kIps));
    EXPECT_FALSE(messages().empty());
}

std::string signature_update(const std::string &url, const std::string &password = "") {
    return "<signature-update>" + el("server-url", url) +
           "<auto-interval>60</auto-interval><services><IPS>true</IPS><GAV>true</GAV><Engine>true</Engine></services>" +
           (password.empty() ? "" : el("proxy-password", password)) + "</signature-update>";
}

TEST_F(SecurityServiceTest, SignatureServerIsReachedOverHttpOrHttps) {
    struct row {
        const char *url;
        bool accepted;
    } rows[] = {
        {"https://u.example/", true}, {"http://u.example/", true}, {"", true},
        {"HTTPS://u.example/", false},  // the scheme's letter case counts
        {"ftp://u.example/", false},    {"u.example", false},
    };
    cipher_scope cipher;
    for (const row &r : rows) {
        open(signature_update("https://u.example/"));
        int rc = mgmtapi_update(0, "/profile/signature-update", signature_update(r.url, "s3cr3t-pw").c_str());
        if (r.accepted) {
            EXPECT_EQ(rc, 0) << r.url << messages();
            continue;
        }
        EXPECT_EQ(messages().find("s3cr3t-pw"), std::string::npos) << "the secret stays out of messages";
        expect_refused(rc, {{52}, "The URL should begain with https:// or http://"}, r.url);
    }
    open(signature_update("https://u.example/"));
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/signature-update"));
}

// ---- Application control ------------------------------------------------------------

const char *const kApps = "/profile/app-action-list";
std::string traffic(const std::string &name) {
    return "<traffic-mgmt>" + el("name", name) + "<bandwidth-conf><type>1</type></bandwidth-conf></traffic-mgmt>";
}
std::string app(const std::string &name, const std::string &traffic_mgmt = "") {
    return "<app><cat_id>1</cat_id>" + el("name", name) + (traffic_mgmt.empty() ? "" : el("traffic-mgmt", traffic_mgmt)) +
           "</app>";
}
std::string app_action(const std::string &name, const std::string &allow = "", const std::string &block = "",
                       const std::string &fallthrough_tm = "") {
    return "<app-action>" + el("name", name) + "<property>0</property>" +
           (allow.empty() ? "" : "<allow-list>" + allow + "</allow-list>") +
           (block.empty() ? "" : "<block-list>" + block + "</block-list>") + "<fallthrough>Allow</fallthrough>" +
           (fallthrough_tm.empty() ? "" : el("fallthrough-traffic-mgmt", fallthrough_tm)) + "</app-action>";
}

TEST_F(SecurityServiceTest, ApplicationControlNamesOnlyExistingTrafficManagement) {
    struct row {
        std::string fragment;
        std::string missing;  // "" accepted
    } rows[] = {
        {app_action("A"), ""},
        {app_action("A", app("Mail", "Shaper"), "", "Shaper"), ""},
        {app_action("A", "", app("Mail", "Nowhere")), ""},  // block rules are never examined
        {app_action("A", app("Mail"), "", "Nowhere"), "Nowhere"},
        {app_action("A", app("Mail", "Shaper") + app("Web", "Gone"), "", "Shaper"), "Gone"},
    };
    for (const row &r : rows) {
        open("<traffic-mgmt-list>" + traffic("Shaper") + "</traffic-mgmt-list><app-action-list/>");
        // Added, and the whole list validated as it stands.
        const std::string list = "<app-action-list>" + r.fragment + "</app-action-list>";
        for (int whole = 0; whole < 2; ++whole) {
            int rc = whole ? mgmtapi_validate(0, kApps, list.c_str()) : mgmtapi_add(0, kApps, r.fragment.c_str(), -1);
            if (r.missing.empty()) {
                EXPECT_EQ(rc, 0) << r.fragment << messages();
            } else {
                expect_refused(rc, {{100}, "Traffic management '" + r.missing + "' doesn't exist."}, r.fragment);
            }
            mgmtapi_free_errs(0);
        }
    }
}

TEST_F(SecurityServiceTest, ApplicationControlInUseCannotBeDeleted) {
    const std::string apps = "<app-action-list>" + app_action("Used", app("Free")) + app_action("Free") +
                             "</app-action-list>";
    const std::string policy = "<abs-policy-list><abs-policy><name>P</name><app-action>Used</app-action></abs-policy>"
                               "</abs-policy-list>";
    open(apps + policy);
    expect_refused(mgmtapi_delete(0, "/profile/app-action-list/app-action[name='Used']"),
                   {{102}, "Application control 'Used' is already in use."}, "used");
    // An application of an unused action carries a name an unused action has.
    open("<app-action-list>" + app_action("Other", app("Used")) + app_action("Used") + "</app-action-list>" + policy);
    expect_refused(mgmtapi_delete(0, "/profile/app-action-list/app-action[name='Used']"), {{102}, ""}, "used again");
    EXPECT_EQ(mgmtapi_delete(0, "/profile/app-action-list/app-action[name='Other']"), 0) << messages();
    // A vanished action is told; the delete of nothing fails on its own.
    mgmtapi_delete(0, "/profile/app-action-list/app-action[name='Gone']");
    EXPECT_TRUE(has_error(0, "Application control doesn't exist.")) << messages();
    EXPECT_EQ(catalogue_codes(), std::vector<int>{});
}

// ---- Proxy actions ------------------------------------------------------------------

std::string https_with_domains(const std::vector<std::string> &domains) {
    std::string list = "<google-apps-domains><enabled>true</enabled><domains>";
    for (const std::string &d : domains) list += el("domain", d);
    return "<https>" + list + "</domains></google-apps-domains><filter></filter><domain-name/></https>";
}

TEST_F(SecurityServiceTest, GoogleAppsAllowedDomainsAreGivenOnce) {
    struct row {
        std::vector<std::string> domains;
        std::string repeated;  // "" accepted
    } rows[] = {
        {{"a.example", "b.example"}, ""},
        {{"a.example", "b.example", "c.example", "b.example", "a.example"}, "b.example"},
    };
    for (const row &r : rows) {
        open_proxies();
        int rc = mgmtapi_add(0, kActions, action("Web", 5, https_with_domains(r.domains)).c_str(), -1);
        if (r.repeated.empty()) {
            EXPECT_EQ(rc, 0) << messages();
            continue;
        }
        expect_refused(rc,
                       {{522}, "There are duplicated entries for " + r.repeated +
                                   " in Google Apps allowed domains list."},
                       r.repeated);
    }
}

// The places a proxy action names another one ("Target").
const std::string kPortRule = "<ports><rule><name>p</name><value>8080</value><replace>Target</replace></rule>"
                             "<fallthrough><allow/></fallthrough></ports>";
const std::string kContentRule = "<content-rules><rule><name>c</name><string>x</string><replace>Target</replace></rule>"
                          "<fallthrough><allow/></fallthrough></content-rules>";
const std::string kContentFallthrough = "<content-rules><fallthrough><replace>Target</replace></fallthrough></content-rules>";
const std::string kPortFallthrough = "<ports><fallthrough><replace>Target</replace></fallthrough></ports>";
const std::string kFtpRedirect = "<redirect-to>Target</redirect-to>";
const std::string kInspectRule = "<domain-name><rules><rule><name>d</name><string>x</string>"
                          "<inspect>Target</inspect></rule><fallthrough><allow/></fallthrough></rules>"
                          "</domain-name>";
const std::string kInspectFallthrough = "<domain-name><rules><fallthrough><inspect>Target</inspect></fallthrough>"
                               "</rules></domain-name>";
const std::string kProtocolRule = "<outgoing><protocols><rule><name>Target</name><string>x</string><allow/></rule>"
                            "<fallthrough><allow/></fallthrough></protocols></outgoing>";

// HTTP settings that decode, with content rules and the explicit proxy's
// CONNECT ports and FTP settings.
std::string http(const std::string &content_rules, const std::string &ports = "", const std::string &ftp = "") {
    return "<http><deny-message>Denied</deny-message>" + content_rules +
           "<explicit><enabled>true</enabled><httpRules><via/></httpRules><connect>" + ports + "</connect><ftp>" + ftp +
           "</ftp><authentication><enabled>false</enabled></authentication></explicit><request>" +
           limit("timeout", "600") +
           "<log><enable>true</enable><uri><max-length>2048</max-length></uri></log><protocol><version/><pipelining>" +
           limit("backlog", "5", "drop") + "</pipelining></protocol><method/><uri>" + limit("max-length", "4096") +
           "<path/><filter/></uri><header>" + limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<anonymize/><authorization/></header></request><response>" + limit("timeout", "600") + "<header>" +
           limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<known/><transfer-encoding/><content-type/><cookies><domains/></cookies></header><body><content-type/>"
           "</body></response><ips/><anti-virus/></http>";
}

// Another proxy action naming "Target" in each of the places an action can
// be named; a policy's settings too.
TEST_F(SecurityServiceTest, ProxyActionInUseCannotBeDeleted) {
    const std::string stored_target = action("Target", 18, outgoing());
    struct row {
        std::string user;  // stored markup of the user ("" none)
        bool policy;       // an abstract policy's settings name it instead
    } rows[] = {
        {"", false},
        {"", true},
        {action("U", 1, http("", kPortRule)), false},
        {action("U", 1, http("", kPortFallthrough)), false},
        {action("U", 1, http(kContentRule)), false},
        {action("U", 1, http(kContentFallthrough)), false},
        {action("U", 1, http("", "", kFtpRedirect)), false},
        {action("U", 5, "<https>" + kInspectRule + "</https>"), false},
        {action("U", 5, "<https>" + kInspectFallthrough + "</https>"), false},
        {action("U", 18, kProtocolRule), false},
    };
    for (const row &r : rows) {
        const std::string policy =
            r.policy ? "<abs-policy><name>P</name>" + stored_settings("Target") + "</abs-policy>" : "";
        open_actions(stored_target + r.user, policy);
        const std::string label = r.policy ? "policy" : r.user;
        int rc = mgmtapi_delete(0, "/profile/proxy-action-list/proxy-action[proxy-name='Target']");
        if (r.user.empty() && !r.policy) {
            EXPECT_EQ(rc, 0) << messages();
            continue;
        }
        expect_refused(rc, {{102}, "Proxy 'Target' is already in use."}, label);
        EXPECT_EQ(count("/profile/proxy-action-list/proxy-action[proxy-name='Target']"), 1);
    }
}

// Dropping an action's reference mark drops that of the actions its rules
// name, whichever rule names them.
TEST_F(SecurityServiceTest, ReferenceMarksFollowTheActionsRulesName) {
    const char *const kTargetMark = "/profile/proxy-action-list/proxy-action[proxy-name='Target']/proxy-referenced";
    const std::string referenced = "<proxy-referenced>true</proxy-referenced>";
    struct row {
        int type;
        std::string settings;
    } rows[] = {
        {5, "<https><filter/>" + kInspectRule + "</https>"},
        {5, "<https><filter/>" + kInspectFallthrough + "</https>"},
        {1, http("", kPortRule)},
        {1, http("", kPortFallthrough)},
        {1, http(kContentRule)},
        {1, http(kContentFallthrough)},
    };
    for (const row &r : rows) {
        open_actions(action("U", r.type, r.settings, referenced) + action("Target", 18, outgoing(), referenced), "");
        ASSERT_EQ(count(kTargetMark), 1);
        EXPECT_EQ(objects::proxy_reference_mark(0, "U", 0), 0) << messages();
        EXPECT_EQ(count(kTargetMark), 0) << r.settings;
    }
}

// ---- TLS profiles ----------------------------------------------------------------------

TEST_F(SecurityServiceTest, TlsProfileUsedByAProxyActionCannotBeDeleted) {
    const std::string profiles = "<tls-profile-list><tls-profile><name>Strict</name></tls-profile>"
                                 "<tls-profile><name>Loose</name></tls-profile></tls-profile-list>";
    struct row {
        std::string user;
    } rows[] = {
        {action("Mail", 2, "<smtp><tls-profile>Strict</tls-profile></smtp>")},
        {action("Mail", 2, "<smtp><smtps><tls-profile>Strict</tls-profile></smtps></smtp>")},
        {action("Web", 5, "<https><tls-profile>Strict</tls-profile></https>")},
        {action("Box", 3, "<imap><message><imaps><tls-profile>Strict</tls-profile></imaps></message></imap>")},
        {action("Box", 3, "<imap><protocol><starttls><tls-profile>Strict</tls-profile></starttls></protocol></imap>")},
        {action("Pop", 4, "<pop3><message><pop3s><tls-profile>Strict</tls-profile></pop3s></message></pop3>")},
    };
    for (const row &r : rows) {
        open_actions(r.user, "", profiles);
        expect_refused(mgmtapi_delete(0, "/profile/tls-profile-list/tls-profile[name='Strict']"),
                       {{102}, "Proxy 'Strict' is already in use."}, r.user);
        EXPECT_EQ(mgmtapi_delete(0, "/profile/tls-profile-list/tls-profile[name='Loose']"), 0) << messages();
    }
}

// ---- HTTPS exception overrides ---------------------------------------------------------------

TEST_F(SecurityServiceTest, HttpsExceptionOverrideMustDecode) {
    open("<https-exception-override-list/>");
    EXPECT_EQ(mgmtapi_add(0, "/profile/https-exception-override-list",
                          "<https-exception-override><name>O</name><override-id-list><id>7</id></override-id-list>"
                          "</https-exception-override>",
                          -1),
              0)
        << messages();
    EXPECT_EQ(mgmtapi_delete(0, "/profile/https-exception-override-list/https-exception-override[name='O']"), 0)
        << messages();
}

// ---- Geo actions -----------------------------------------------------------------------------

std::string geo(const std::string &name) { return "<geo-action>" + el("name", name) + "<property>0</property></geo-action>"; }
const char *const kGeoUsed = "/profile/geolocation-blocking/geo-action-list/geo-action[name='Block-North']";

TEST_F(SecurityServiceTest, GeoActionNamedByAPolicyCannotBeDeleted) {
    const std::string geos = "<geolocation-blocking><geo-action-list>" + geo("Block-North") + geo("Spare") +
                             "</geo-action-list></geolocation-blocking>";
    const std::string policy = "<abs-policy><name>Web Out</name>" +
                               stored_settings("", "<geo-action>Block-North</geo-action>") + "</abs-policy>";
    open_actions("", policy, geos);
    expect_refused(mgmtapi_delete(0, kGeoUsed),
                   {{576}, "Geo action 'Block-North' is used by policy \"Web Out\" ."}, "used");
    EXPECT_EQ(mgmtapi_delete(0, "/profile/geolocation-blocking/geo-action-list/geo-action[name='Spare']"), 0)
        << messages();
    // A vanished action is refused here, unlike the other lists.
    expect_refused(mgmtapi_delete(0, "/profile/geolocation-blocking/geo-action-list/geo-action[name='Spare']"),
                   {{575}, "Geo action doesn't exist."}, "vanished");
    // Adds and updates are not examined.
    EXPECT_EQ(mgmtapi_add(0, "/profile/geolocation-blocking/geo-action-list", geo("Another").c_str(), -1), 0)
        << messages();
}

}  // namespace
