// The conversion to release 12.4.0: the remote-desktop resize method, the
// former Wi-Fi cloud exceptions, two HTTPS exception override ids, the
// content actions' ports, the TLS minimum and the SD-WAN actions abstract
// policies do not need, each from a small configuration of release 12.3.0.
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "../core/policy_lists.h"
#include "../core/proxy_fixture.h"
#include "conversion_fixture.h"

namespace {

using proxy_test::limit;

// Both releases go to each convert_body call in this file, so a test's body has to be markup that
// the 12.3.0 decoders accept, unless the test is about failure.
const char *const kFrom = "12.3.0";
const char *const kTo = "12.4.0";

// An empty `resize` leaves the resize-method element out altogether instead of writing it empty,
// which gives the test an application with no method stored. `name` is escaped and may hold an
// apostrophe, while `resize` goes in through el as it stands.
std::string rdp_app(const std::string &name, const std::string &resize) {
    return "<app>" + el("name", escaped(name)) + "<description/><custom-icon>0</custom-icon><rdp-app>"
           "<hostname>desk.example</hostname><port>3389</port><security>any</security><ignore-cert>0</ignore-cert>"
           "<disable-auth>0</disable-auth><console>0</console><server-layout>en-us-qwerty</server-layout>" +
           (resize.empty() ? "" : el("resize-method", resize)) + "</rdp-app></app>";
}

// An empty `client` or `server` leaves that whole side out of the sslfilter, not just its type.
// `extra` is raw markup placed after the client's type, so it is lost when `client` is empty.
std::string tls_profile(const std::string &name, const std::string &client, const std::string &server,
                        const std::string &extra = "") {
    return "<tls-profile>" + el("name", escaped(name)) + "<sslfilter>" +
           (client.empty() ? "" : "<client>" + el("type", client) + extra + "</client>") +
           (server.empty() ? "" : "<server>" + el("type", server) + "</server>") + "</sslfilter></tls-profile>";
}

// The smallest HTTP content action that decodes, its fallthrough holding `extra`.
std::string content_action(const std::string &name, const std::string &extra) {
    // `extra` is inserted as raw markup right after the fallthrough's allow element, so it must be
    // well formed. The name is escaped here; a lookup in the converted file has to use the
    // unescaped name, because XPath compares decoded text.
    return "<proxy-action>" + el("proxy-name", escaped(name)) +
           "<proxy-description/><property>0</property><proxy-type>1</proxy-type>"
           "<proxy-type-attr>server, CONTENT</proxy-type-attr><http><deny-message>Denied</deny-message>"
           "<content-rules><fallthrough><allow/>" + extra + "</fallthrough></content-rules><request>" +
           limit("timeout", "600") +
           "<log><enable>true</enable><uri><max-length>2048</max-length></uri></log><protocol><version/><pipelining>" +
           limit("backlog", "5", "drop") + "</pipelining></protocol><method/><uri>" + limit("max-length", "4096") +
           "<path/><filter/></uri><header>" + limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<anonymize/><authorization/></header></request><response>" + limit("timeout", "600") + "<header>" +
           limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<known/><transfer-encoding/><content-type/><cookies><domains/></cookies></header><body><content-type/>"
           "</body></response><ips/><anti-virus/></http></proxy-action>";
}

// XPath 1.0 literals have no escape character, so the delimiter is chosen by content: Old's
// becomes "Old's" in double quotes, and Web "in" stays between apostrophes. A value holding both
// kinds of quote cannot be written this way, so the names used here hold one kind at most.
std::string lit(const std::string &value) {
    return value.find('\'') == std::string::npos ? "'" + value + "'" : "\"" + value + "\"";
}

// Adds nothing to the fixture; it gives these tests a suite name of their own, which test filters
// and reports use.
class Step1240Test : public ConversionTest {};

}  // namespace

// Three applications cover the three cases: a method to change, one that already has the target
// value, and none at all. The second group has no app-list, which must neither fail the step nor
// cost the group.
TEST_F(Step1240Test, RemoteDesktopResizesByDisplayUpdate) {
    const std::string body = "<clientless-vpn><app-group-list><app-group><name>G</name><app-list>" +
                             rdp_app("Re'connect", "reconnect") + rdp_app("Update", "display-update") +
                             rdp_app("None", "") + "</app-list></app-group><app-group><name>Empty</name></app-group>"
                             "</app-group-list></clientless-vpn>";
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    // The path runs through both groups, and the name predicates added below pick out single
    // applications, so each name must occur once in the body.
    const std::string apps = "/profile/clientless-vpn/app-group-list/app-group/app-list/app";
    // The predicate uses double quotes because the name holds an apostrophe.
    EXPECT_EQ(converted_text(apps + "[name=\"Re'connect\"]/rdp-app/resize-method"), "display-update");
    EXPECT_EQ(converted_text(apps + "[name='Update']/rdp-app/resize-method"), "display-update");
    // An application without a method must not be given one: the step rewrites a stored value and
    // supplies no default.
    EXPECT_EQ(converted_count(apps + "[name='None']/rdp-app/resize-method"), 0);
    // Both groups are still there, so the one without applications was not dropped when the list
    // was written back.
    EXPECT_EQ(converted_count("/profile/clientless-vpn/app-group-list/app-group"), 2);
}

TEST_F(Step1240Test, FormerCloudExceptionsAndOverrideIdsGo) {
    // The body mixes entries that must go with near misses. The blocked-address list holds two
    // matching domains around one that stays. Override O holds 123, 7 and 125, and P holds 125 and
    // 9, so an id is removed at the start, at the end and as one of two. The proxy actions vary
    // the property, the section that carries the rules, and whether a rule's pattern agrees with
    // its name.
    const std::string body =
        "<system-parameters><blocked-ip-exception-list>"
        "<exception-ip><ip-type>7</ip-type><domain>*.skywave-cloud.example</domain></exception-ip>"
        "<exception-ip><ip-type>7</ip-type><domain>*.other.example</domain></exception-ip>"
        "<exception-ip><ip-type>7</ip-type><domain>*.skywave-ap.example</domain></exception-ip>"
        "</blocked-ip-exception-list></system-parameters>"
        "<https-exception-override-list><https-exception-override><name>O</name><override-id-list>"
        "<id>123</id><id>7</id><id>125</id></override-id-list></https-exception-override>"
        "<https-exception-override><name>P</name><override-id-list><id>125</id><id>9</id></override-id-list>"
        "</https-exception-override></https-exception-override-list><proxy-action-list>"
        "<proxy-action><proxy-name>HTTP-Client.Standard</proxy-name><property>4</property><http><trusted-hosts>"
        "<rule><name>*.skywave-ap.example</name><pattern>*.skywave-ap.example</pattern></rule>"
        "<rule><name>*.skywave-cloud.example</name><pattern>*.elsewhere.example</pattern></rule>"
        "</trusted-hosts></http></proxy-action>"
        "<proxy-action><proxy-name>HTTPS-Client.Standard</proxy-name><property>4</property><https><domain-name><rules>"
        "<rule><name>*.skywave-cloud.example</name><pattern>*.skywave-cloud.example</pattern></rule>"
        "</rules></domain-name></https></proxy-action>"
        "<proxy-action><proxy-name>Own</proxy-name><property>0</property><http><trusted-hosts>"
        "<rule><name>*.skywave-ap.example</name><pattern>*.skywave-ap.example</pattern></rule>"
        "</trusted-hosts></http></proxy-action></proxy-action-list>";
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    // Only the built-in actions' rules that match in name and pattern go.
    const std::string actions = "/profile/proxy-action-list/proxy-action";
    // Of the two rules stored here, the first matches in both name and pattern and goes. The
    // second has a matching name but points at *.elsewhere.example, so it stays; the next check
    // reads its pattern to prove that the right one was left.
    EXPECT_EQ(converted_count(actions + "[proxy-name='HTTP-Client.Standard']/http/trusted-hosts/rule"), 1);
    EXPECT_EQ(converted_text(actions + "[proxy-name='HTTP-Client.Standard']/http/trusted-hosts/rule/pattern"),
              "*.elsewhere.example");
    // The HTTPS action keeps its rules under domain-name/rules instead of trusted-hosts, so this
    // covers a second path through the step. Its only rule matches, and the list ends up empty.
    EXPECT_EQ(converted_count(actions + "[proxy-name='HTTPS-Client.Standard']/https/domain-name/rules/rule"), 0);
    // The same name and pattern as in the first action, but under property 0: such a rule stays.
    EXPECT_EQ(converted_count(actions + "[proxy-name='Own']/http/trusted-hosts/rule"), 1);
    const std::string exceptions = "/profile/system-parameters/blocked-ip-exception-list/exception-ip";
    // The count comes before the text so that the domain read next can only belong to the one
    // exception left.
    EXPECT_EQ(converted_count(exceptions), 1);
    EXPECT_EQ(converted_text(exceptions + "/domain"), "*.other.example");
    // Only the ids of those values go; the entries keep their other ids.
    const std::string ids = "/profile/https-exception-override-list/https-exception-override";
    // 123 and 125 are gone from O and 7 is left. A removal that skipped the element after an
    // erased one, or stopped at the first hit, would show up here as a second id.
    EXPECT_EQ(converted_count(ids + "[name='O']/override-id-list/id"), 1);
    EXPECT_EQ(converted_text(ids + "[name='O']/override-id-list/id"), "7");
    // P loses 125, its first id, and keeps 9, so the removal reaches entries beyond the first and
    // does not depend on 123 being present.
    EXPECT_EQ(converted_text(ids + "[name='P']/override-id-list/id"), "9");
}

// Each port is filled in on its own: 80 for dest-port and 443 for tls-dest-port, each only where
// the stored action has none. With just 8080 stored, the result is 8080 and 443.
TEST_F(Step1240Test, ContentActionsGetDefaultPorts) {
    struct row {
        const char *what;
        // Raw markup handed to content_action. An empty string means the fallthrough has no
        // content-actions element, so the step has to create the element as well as both ports.
        std::string extra;
        const char *dest, *tls;
    } rows[] = {
        {"no content actions", "", "80", "443"},
        {"own port kept", "<content-actions><dest-port>8080</dest-port></content-actions>", "8080", "443"},
        {"both given", "<content-actions><dest-port>81</dest-port><tls-dest-port>444</tls-dest-port></content-actions>",
         "81", "444"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The double quotes in the name test the escaping in the markup and make lit choose
        // apostrophes for the XPath literal.
        const std::string name = "Web \"in\"";
        // Each row is a conversion of its own, and the reads below see the result of that row. A
        // failing ASSERT leaves the whole test, so later rows are not tried after it.
        ASSERT_EQ(convert_body(kFrom, "<proxy-action-list>" + content_action(name, r.extra) + "</proxy-action-list>", kTo),
                  0)
            << error_text();
        const std::string ports = "/profile/proxy-action-list/proxy-action[proxy-name=" + lit(name) +
                                  "]/http/content-rules/fallthrough/content-actions";
        EXPECT_EQ(converted_text(ports + "/dest-port"), r.dest);
        EXPECT_EQ(converted_text(ports + "/tls-dest-port"), r.tls);
    }
}

// The two sides are judged separately. In Old's, the client rises from SSL_V23 to TLS_V1 while the
// server stays at TLS_V12. TLS_V11 in Strict is above the minimum and must not change either, so
// the step raises values and does not level them.
TEST_F(Step1240Test, TlsProfilesDemandAtLeastTls10) {
    const std::string body = "<tls-profile-list>" + tls_profile("Old's", "SSL_V23", "TLS_V12") +
                             tls_profile("Both", "SSL_V3", "SSL_NONE") + tls_profile("Strict", "TLS_V13", "TLS_V11") +
                             tls_profile("Half", "SSL_V2", "") + tls_profile("Custom", "TLS_V12", "TLS_V12", "<customCert/>") +
                             "</tls-profile-list>";
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    struct row {
        const char *name, *client, *server;
    } rows[] = {
        {"Old's", "TLS_V1", "TLS_V12"}, {"Both", "TLS_V1", "TLS_V1"}, {"Strict", "TLS_V13", "TLS_V11"},
        {"Half", "TLS_V1", "<none>"},   {"Custom", "TLS_V12", "TLS_V12"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Old's holds an apostrophe, so the name goes through lit instead of being put between
        // fixed quotes.
        const std::string filter = "/profile/tls-profile-list/tls-profile[name=" + lit(r.name) + "]/sslfilter";
        EXPECT_EQ(converted_text(filter + "/client/type"), r.client);
        EXPECT_EQ(converted_text(filter + "/server/type"), r.server);
    }
    // Nothing to raise: the profile is not written, so its certificate flag stays.
    EXPECT_EQ(converted_count("/profile/tls-profile-list/tls-profile[name='Custom']/sslfilter/client/customCert"), 1);
}

TEST_F(Step1240Test, PoliciesDropSdwanActionsTheyDoNotNeed) {
    // Builds a policy that uses the SD-WAN action R and, when `nat` is not empty, names a NAT
    // entry as well. The two policies of the test therefore differ only in their name and that
    // reference.
    auto with_action = [](const std::string &name, const std::string &nat) {
        std::string text = policy_lists::abs_policy(policy_lists::plain(name));
        // 10 is the length of <settings>, so the element lands just inside the tag as its first
        // child. Were the tag absent, find would return npos, the sum would wrap round to 9, and
        // the text would go to the wrong place.
        text.insert(text.find("<settings>") + 10, el("sdwan-action", "R"));
        // The first insertion came after the <settings> tag, so this find still gives the tag's
        // own position, and policy-nat lands in front of it as a sibling.
        if (!nat.empty()) text.insert(text.find("<settings>"), el("policy-nat", nat));
        return text;
    };
    // The policies refer to other sections by name, so these have to be in the body too:
    // policy-nat names S, S names the group Lan and the interface External, and the action R lists
    // External. Each abstract policy also has its row in policy-list, under its name with -00
    // added.
    const std::string body =
        policy_lists::config_objects() + "<address-group-list>" +
        policy_lists::group("Lan", "<type>1</type><host-ip-addr>192.168.3.3</host-ip-addr>") +
        "</address-group-list><nat-list><nat><name>S</name><property>0</property><type>7</type><nat-item><member>"
        "<addr-type>1</addr-type><addr-name>Lan</addr-name><ext-addr-name>External</ext-addr-name></member>"
        "</nat-item></nat></nat-list><interface-list><interface><name>External</name><property>0</property>"
        "<if-item-list><item><item-type>1</item-type></item></if-item-list></interface></interface-list>"
        "<sdwan-action-list><sdwan-action><name>R</name><property>16</property><if-list><if-name>External</if-name>"
        "</if-list><failback-grace-period>0</failback-grace-period></sdwan-action></sdwan-action-list>"
        "<abs-policy-list>" +
        with_action("Keeps", "") + with_action("Private's", "S") + "</abs-policy-list><policy-list>" +
        policy_lists::entry("Keeps-00") + policy_lists::entry("Private's-00") + "</policy-list>";
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    // Without a NAT entry of its own the policy keeps its action, so the step does not simply
    // clear the element everywhere.
    EXPECT_EQ(converted_text("/profile/abs-policy-list/abs-policy[name='Keeps']/settings/sdwan-action"), "R");
    EXPECT_EQ(converted_count("/profile/abs-policy-list/abs-policy[name=\"Private's\"]/settings/sdwan-action"), 0);
    // Only the SD-WAN action goes; the NAT reference that led to its removal is still in place.
    EXPECT_EQ(converted_text("/profile/abs-policy-list/abs-policy[name=\"Private's\"]/policy-nat"), "S");
}

// Each row breaks one section and leaves the others out, so the failure can only come from that
// section: an application with nothing but a name, and a TLS profile whose property is not a
// number.
TEST_F(Step1240Test, UndecodableSectionsFailTheStep) {
    struct row {
        const char *what;
        std::string body;
    } rows[] = {
        {"applications", "<clientless-vpn><app-group-list><app-group><name>G</name><app-list><app><name>A</name></app>"
                         "</app-list></app-group></app-group-list></clientless-vpn>"},
        {"TLS profile", "<tls-profile-list><tls-profile><name>T</name><property>x</property></tls-profile>"
                        "</tls-profile-list>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(convert_body(kFrom, r.body, kTo), -1);
        EXPECT_NE(error_text().find("release 12.4.0 failed"), std::string::npos) << error_text();
        // A count of -1 means there is no converted file to search, while 0 would mean a file
        // without the node. A failed step must leave no output behind.
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}
