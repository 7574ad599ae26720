// The TLS profiles of proxy actions and the mail proxies' TLS, called in a
// conversion session opened on a small configuration as a release step
// calls them: the standard and derived profiles, the profiles of the IMAP,
// POP3 and SMTP actions, the outgoing proxy's protocol rule and the TLS
// ports of the mail services.
#include <libxml/tree.h>

#include <optional>
#include <string>
#include <vector>

#include "../core/proxy_fixture.h"
#include "conversion_fixture.h"
#include "mgmtapi/bindings/https.h"
#include "mgmtapi/conversion/releases_12/tls_profiles.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

using proxy_test::action;
using proxy_test::outgoing;
using proxy_test::smtp;

// The same number has to go to conversion_open, to the functions under test, to has_error and to
// conversion_close.
constexpr int kSession = 7;
const std::string kProfiles = "/profile/tls-profile-list/tls-profile";
const std::string kActions = "/profile/proxy-action-list/proxy-action";

// With these defaults an outgoing SMTP action matches TLS-Client.Standard. To match
// TLS-Server.Standard, `active` has to be SSL_YES.
struct tls_settings {
    const char *active = "SSL_NO";
    const char *client_type = "TLS_V1";
    const char *server_type = "TLS_V1";
    const char *client_ecdhe = "SSL_ECDHE_OPTIONAL";
    const char *server_ecdhe = "SSL_ECDHE_OPTIONAL";
    const char *ocsp = "OCSP_NO";
};

// Returns two sibling elements, sslfilter and ocsp, to be placed directly in a proxy's settings.
// The unknown_handling is fixed to the value the standard profile has, so it is no cause for a
// derived profile.
std::string sslfilter(const tls_settings &s) {
    return std::string("<sslfilter><active>") + s.active + "</active><client><type>" + s.client_type +
           "</type><ecdhe>" + s.client_ecdhe + "</ecdhe></client><server><type>" + s.server_type + "</type><ecdhe>" +
           s.server_ecdhe + "</ecdhe></server></sslfilter><ocsp><active>" + s.ocsp +
           "</active><unknown_handling>UNKNOWN_VALID</unknown_handling></ocsp>";
}
// SMTP settings with TLS settings (none given: the defaults) and a header
// rule that raises an alarm.
std::string smtp_with(const tls_settings &s, bool with_tls = true) {
    std::string settings = smtp();
    const std::string headers = "<headers><fallthrough>";
    // Relies on smtp() having a headers element that starts with its fallthrough: if the text were
    // not found, replace() would throw std::out_of_range. The rule has to come before the
    // fallthrough.
    settings.replace(settings.find(headers), headers.size(),
                     "<headers><rule><name>h</name><pattern>X-*</pattern><allow/><alarm>Alarm-h</alarm></rule>"
                     "<fallthrough>");
    // The insertion point is counted back from the end by the length of the closing tag, so the
    // settings must end in exactly that tag with nothing after it.
    return with_tls ? settings.insert(settings.size() - std::string("</smtp>").size(), sslfilter(s)) : settings;
}
// `attr` is the role of the action. The tests write it in mixed case and also as "server", since
// the code under test has to accept these forms.
std::string smtp_action(const std::string &name, const std::string &attr, const tls_settings &s = {},
                        bool with_tls = true) {
    return action(name, 2, smtp_with(s, with_tls), el("proxy-type-attr", attr));
}
// Serves "imap" and "pop3"; the latter also gets the password, authentication, masquerade and ips
// parts. The tag is turned into a std::string because comparing the pointers would not compare the
// text. No imaps or pop3s element is written, so one found later was added by the conversion.
std::string message_settings(const char *tag) {
    return std::string("<") + tag + "><protocol><timeout>60</timeout>" +
           (std::string(tag) == "pop3" ? "<password><allow/></password><readonly>false</readonly><auth-enabled>true"
                                         "</auth-enabled>" +
                                             proxy_test::rules("auth") +
                                             "<masquerade><server-replies>false</server-replies></masquerade>"
                                       : "") +
           "</protocol><message>" + proxy_test::rules("headers") + "<content-checking>" +
           proxy_test::rules("content-types") + proxy_test::rules("file-patterns") +
           "</content-checking><spam/><maximum-line-length>1000</maximum-line-length></message><anti-virus/>" +
           (std::string(tag) == "pop3" ? "<ips/>" : "") + "</" + tag + ">";
}
std::string profile_list(const std::string &profiles = "") { return "<tls-profile-list>" + profiles + "</tls-profile-list>"; }
// Carries just a name and a description. That is enough to occupy a name, and the description
// shows later whether the stored profile was left alone.
std::string named_profile(const std::string &name, const std::string &description) {
    return "<tls-profile>" + el("name", escaped(name)) + el("description", description) + "</tls-profile>";
}
std::string service(const std::string &name, const std::string &members) {
    return "<service-list><service>" + el("name", name) + "<service-item>" + members +
           "</service-item><idle-timeout>0</idle-timeout></service></service-list>";
}
// A null `tls` leaves the tls-port element out, which is a different case from the value "false";
// the service test has rows for both.
std::string tcp_member(int port, const char *tls = nullptr) {
    return "<member><type>1</type><protocol>6</protocol><server-port>" + std::to_string(port) + "</server-port>" +
           (tls ? el("tls-port", tls) : "") + "</member>";
}

// Keeps at most one conversion session open. A test opens a small configuration, calls the
// functions under test on the session, and reads the results with the stored helpers from the
// document in memory, so no output file is involved.
class TlsProfilesTest : public ConversionTest {
protected:
    void TearDown() override {
        // The session was opened from the source file of the base fixture, so it is closed before
        // the base cleans up.
        close();
        ConversionTest::TearDown();
    }
    void open(const std::string &body) {
        // Ends the previous session first, so a loop can call open() for each row and every row
        // starts from a fresh document and fresh counters.
        close();
        write_source("12.0.1", body);
        // A failed ASSERT leaves just this function, not the calling test; `open_` then stays
        // false and close() does not touch a session that was never opened.
        ASSERT_EQ(kit::conversion_open(kSession, source_.c_str()), 0);
        open_ = true;
    }
    // Closes the session and ends the conversion's counters, as the driver does.
    void close() {
        // close() runs from open(), from TearDown() and from tests, often with no session open, so
        // the flag guards the call. The counters are ended in either case.
        if (open_) kit::conversion_close(kSession, &request_);
        kit::conversion_texts_handed_over();
        open_ = false;
    }
    int stored_count(const std::string &xpath) { return kit::selection(kit::document(), xpath).size(); }
    std::string stored(const std::string &xpath) {
        return kit::first_text(kit::built_xpath(xpath)).value_or("<none>");
    }
    std::vector<std::string> child_names(const std::string &xpath) {
        std::vector<std::string> out;
        xmlNodePtr node = kit::first_node(kit::built_xpath(xpath));
        // Text nodes between the elements are passed over, and a path that matches nothing gives
        // an empty list.
        for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE) out.push_back(reinterpret_cast<const char *>(c->name));
        return out;
    }
    bool open_ = false;
};

// ---- standard profiles

TEST_F(TlsProfilesTest, StandardProfilesAreAddedOnceWithTheirSettings) {
    struct row {
        const char *label;
        std::string body;
    };
    const row rows[] = {
        {"no profile list", ""},
        {"empty list", profile_list()},
        {"own client profile", profile_list(named_profile("TLS-Client.Standard", "mine"))},
    };
    for (const row &r : rows) {
        open(r.body);
        ASSERT_EQ(conversion::add_standard_tls_profiles(kSession), 0) << r.label;
        // The second call must find both profiles and add nothing, which the counts of 1 below
        // confirm.
        ASSERT_EQ(conversion::add_standard_tls_profiles(kSession), 0) << r.label;
        EXPECT_EQ(stored_count(kProfiles + "[name='TLS-Client.Standard']"), 1) << r.label;
        EXPECT_EQ(stored_count(kProfiles + "[name='TLS-Server.Standard']"), 1) << r.label;
        const std::string server = kProfiles + "[name='TLS-Server.Standard']";
        // The whole list is compared, so the order of the child elements is tested along with
        // their presence.
        EXPECT_EQ(child_names(server), (std::vector<std::string>{"name", "description", "property", "proxy-type-attr",
                                                                 "sslfilter", "ocsp", "allow-non-ssl"}))
            << r.label;
        const std::pair<std::string, std::string> expected[] = {
            {"/description", "Standard TLS profile for servers."},
            {"/property", "4"},
            {"/proxy-type-attr", "server"},
            {"/allow-non-ssl", "false"},
            {"/sslfilter/active", "SSL_YES"},
            {"/sslfilter/resign", "SSL_RESIGN_NO"},
            {"/sslfilter/client/type", "TLS_V1"},
            {"/sslfilter/server/ecdhe", "SSL_ECDHE_OPTIONAL"},
            {"/ocsp/active", "OCSP_NO"},
            {"/ocsp/unknown_handling", "UNKNOWN_VALID"},
        };
        for (const auto &[path, value] : expected) EXPECT_EQ(stored(server + path), value) << r.label << path;
    }
    // Reads the document of the last row, which is still open: the user's own TLS-Client.Standard
    // must not be overwritten. This depends on that row staying last.
    EXPECT_EQ(stored(kProfiles + "[name='TLS-Client.Standard']/description"), "mine");
    // A fresh empty list is needed to see the client profile as the code builds it. It differs
    // from the server's in allowing non-SSL traffic and in resigning.
    open(profile_list());
    ASSERT_EQ(conversion::add_standard_tls_profiles(kSession), 0);
    const std::string client = kProfiles + "[name='TLS-Client.Standard']";
    EXPECT_EQ(stored(client + "/allow-non-ssl"), "true");
    EXPECT_EQ(stored(client + "/sslfilter/resign"), "SSL_RESIGN_YES");
    EXPECT_EQ(stored(client + "/proxy-type-attr"), "client");
}

// ---- SMTP actions

TEST_F(TlsProfilesTest, SmtpActionsGetAStandardMatchingOrDerivedProfile) {
    tls_settings tls12;
    tls12.client_type = "TLS_V12";
    tls_settings inspecting;
    inspecting.active = "SSL_CLIENT";
    tls_settings full;
    full.active = "SSL_YES";
    full.client_type = "SSL_NONE";
    tls_settings full_ocsp = full;
    full_ocsp.ocsp = "OCSP_YES";
    // The name is considered before the settings: with the same tls12 settings,
    // SMTP-Outgoing.Standard gets the standard profile, while the user's action gets a derived
    // one. The smtps profile is the standard one of the role in each row, even where tls-profile
    // is derived.
    struct row {
        const char *label;
        std::string name, attr;
        tls_settings tls;
        const char *profile;  // the action's tls-profile
        const char *smtps;    // and its smtps profile
        // The last row sets this to false, so its `tls` value is not written and the action has no
        // sslfilter or ocsp element at all.
        bool with_tls = true;
    };
    const row rows[] = {
        {"standard outgoing", "SMTP-Outgoing.Standard", "outgoing", tls12, "TLS-Client.Standard", "TLS-Client.Standard"},
        {"incoming by name, any case", "smtp-incoming", "Incoming", tls12, "TLS-Server.Standard", "TLS-Server.Standard"},
        {"user action equal to the standard", "Mail's \"out\"", "OUTGOING", {}, "TLS-Client.Standard",
         "TLS-Client.Standard"},
        {"newer client version", "Mail's \"out\"", "outgoing", tls12, "TLS-Client.Standard.smtp1",
         "TLS-Client.Standard"},
        {"client-side inspection only", "m", "outgoing", inspecting, "TLS-Client.Standard.smtp1",
         "TLS-Client.Standard"},
        {"full inspection, SSL_NONE as TLS 1.0", "in", "server", full, "TLS-Server.Standard", "TLS-Server.Standard"},
        {"full inspection, other OCSP", "in", "server", full_ocsp, "TLS-Server.Standard.smtp1",
         "TLS-Server.Standard"},
        {"no TLS settings of its own", "plain", "outgoing", {}, "TLS-Client.Standard", "TLS-Client.Standard", false},
    };
    for (const row &r : rows) {
        open(profile_list() + "<proxy-action-list>" + smtp_action(r.name, r.attr, r.tls, r.with_tls) +
             "</proxy-action-list>");
        // Both standard profiles are stored first, so that actions can match them and the count at
        // the end of the loop starts from 2.
        ASSERT_EQ(conversion::add_standard_tls_profiles(kSession), 0);
        ASSERT_EQ(conversion::set_mail_proxy_tls_profiles(kSession, conversion::kProxyTypeSmtp, &request_), 0)
            << r.label;
        // One of the names holds both an apostrophe and double quotes, which no single XPath 1.0
        // literal can express, so the name goes through the placeholder of kit::xpath instead of
        // being joined in by hand.
        const std::string at = *kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]/smtp", r.name);
        EXPECT_EQ(stored(at + "/tls-profile"), r.profile) << r.label;
        EXPECT_EQ(stored(at + "/smtps/tls-profile"), r.smtps) << r.label;
        EXPECT_EQ(stored_count(at + "/smtps/action/allow"), 1) << r.label;
        EXPECT_EQ(stored(at + "/smtps/action/log"), "true") << r.label;
        // The stored alarm name stays: the action is not the public read's answer.
        EXPECT_EQ(stored(at + "/message/headers/rule/alarm"), "Alarm-h") << r.label;
        // Standard names do not contain ".smtp", so its presence tells that one more profile must
        // have been stored: 2 + 1 = 3. Otherwise the count stays at 2, which shows that a match
        // does not add a copy.
        const int derived = std::string(r.profile).find(".smtp") != std::string::npos ? 1 : 0;
        EXPECT_EQ(stored_count(kProfiles), 2 + derived) << r.label;
    }
}

TEST_F(TlsProfilesTest, DerivedSmtpProfileCarriesTheActionsSettings) {
    tls_settings s;
    s.active = "SSL_YES";
    s.client_type = "TLS_V12";
    s.server_type = "SSL_NONE";
    s.client_ecdhe = "SSL_ECDHE_NO";
    s.server_ecdhe = "SSL_ECDHE_REQUIRED";
    s.ocsp = "OCSP_YES";
    open(profile_list() + "<proxy-action-list>" + smtp_action("in", "incoming", s) + "</proxy-action-list>");
    // The standard profiles are not added beforehand, yet the derived one takes its description
    // from the server's.
    ASSERT_EQ(conversion::set_mail_proxy_tls_profiles(kSession, conversion::kProxyTypeSmtp), 0);
    const std::string derived = kProfiles + "[name='TLS-Server.Standard.smtp1']";
    // Most values are those of the action, but two are changed on the way: the server type
    // SSL_NONE becomes TLS_V1, and the client's SSL_ECDHE_NO becomes SSL_ECDHE_REQUIRED. The HTTPS
    // test below expects SSL_ECDHE_NO to be kept.
    const std::pair<std::string, std::string> expected[] = {
        {"/property", "0"},
        {"/description", "Standard TLS profile for servers."},
        {"/proxy-type-attr", "server"},
        {"/allow-non-ssl", "false"},
        {"/sslfilter/active", "SSL_YES"},
        {"/sslfilter/resign", "SSL_RESIGN_NO"},
        {"/sslfilter/client/type", "TLS_V12"},
        {"/sslfilter/server/type", "TLS_V1"},
        {"/sslfilter/client/ecdhe", "SSL_ECDHE_REQUIRED"},
        {"/sslfilter/server/ecdhe", "SSL_ECDHE_REQUIRED"},
        {"/ocsp/active", "OCSP_YES"},
    };
    for (const auto &[path, value] : expected) EXPECT_EQ(stored(derived + path), value) << path;
    // The derived profile matches its own settings again.
    kit::record<smtpConfigType> settings(KIT_BINDING(smtpConfigType), "smtp");
    // Decodes the same text the action was stored with, so the search gets the original values,
    // SSL_NONE and SSL_ECDHE_NO included, and must still recognise the profile derived from them.
    ASSERT_EQ(settings.decode(smtp_with(s)), 0);
    std::optional<std::string> match;
    EXPECT_EQ(conversion::find_matching_smtp_tls_profile(kSession, settings.get(), false, match), 0);
    EXPECT_EQ(match.value_or("<none>"), "TLS-Server.Standard.smtp1");
    // Asking for a client profile must not find the server one. `match` still holds the name from
    // the call before, so this also tests that a search without a result clears it and returns 0.
    EXPECT_EQ(conversion::find_matching_smtp_tls_profile(kSession, settings.get(), true, match), 0);
    EXPECT_FALSE(match.has_value());
}

// Equal actions share one derived profile; a name taken is skipped; the
// numbers begin again with each conversion.
TEST_F(TlsProfilesTest, DerivedNamesAreUniqueAndTheSameInEveryConversion) {
    tls_settings tls12;
    tls12.client_type = "TLS_V12";
    tls_settings tls13;
    tls13.client_type = "TLS_V13";
    // The name ending in smtp1 is taken, so action a gets smtp2. Action b has equal settings and
    // matches that profile, and c differs in the client version and gets smtp3.
    const std::string body =
        profile_list(named_profile("TLS-Client.Standard.smtp1", "taken")) + "<proxy-action-list>" +
        smtp_action("a", "outgoing", tls12) + smtp_action("b", "outgoing", tls12) +
        smtp_action("c", "outgoing", tls13) + "</proxy-action-list>";
    // The second pass runs the same body in the same process and must give the same names; a
    // counter that went on from the first pass would give higher numbers.
    for (int conversion = 0; conversion < 2; ++conversion) {
        open(body);
        ASSERT_EQ(conversion::set_mail_proxy_tls_profiles(kSession, conversion::kProxyTypeSmtp), 0);
        EXPECT_EQ(stored(kActions + "[proxy-name='a']/smtp/tls-profile"), "TLS-Client.Standard.smtp2");
        EXPECT_EQ(stored(kActions + "[proxy-name='b']/smtp/tls-profile"), "TLS-Client.Standard.smtp2");
        EXPECT_EQ(stored(kActions + "[proxy-name='c']/smtp/tls-profile"), "TLS-Client.Standard.smtp3");
        // The taken profile and the two derived ones make three: this call does not add the
        // standard profiles.
        EXPECT_EQ(stored_count(kProfiles), 3);
        EXPECT_EQ(stored(kProfiles + "[name='TLS-Client.Standard.smtp1']/description"), "taken");
        close();
    }
    open(profile_list());
    // Each call uses up a number even though no profile is stored under the name. Each kind counts
    // by itself, so the client name starts at 1 after two server names.
    EXPECT_EQ(conversion::derived_tls_profile_name(kSession, conversion::derived_tls_kind::HTTPS_SERVER),
              "TLS-Server-HTTPS.Standard.1");
    EXPECT_EQ(conversion::derived_tls_profile_name(kSession, conversion::derived_tls_kind::HTTPS_SERVER),
              "TLS-Server-HTTPS.Standard.2");
    EXPECT_EQ(conversion::derived_tls_profile_name(kSession, conversion::derived_tls_kind::HTTPS_CLIENT),
              "TLS-Client-HTTPS.Standard.1");
}

// ---- IMAP and POP3 actions, failures of the walk

TEST_F(TlsProfilesTest, MailActionsGetTheirRolesProfileOrFail) {
    // A null `profile` means that action i must end without the TLS element, either because it
    // failed or because it is of another type.
    struct row {
        const char *label;
        int type;
        std::string actions;
        int result;
        const char *element;  // the TLS element of each written action
        const char *profile;
    };
    const char *imaps = "/imap/message/imaps";
    const char *pop3s = "/pop3/message/pop3s";
    const row rows[] = {
        {"IMAP client", 19, action("i", 19, message_settings("imap"), el("proxy-type-attr", "client")), 0, imaps,
         "TLS-Client.Standard"},
        {"IMAP server, any case", 19, action("i", 19, message_settings("imap"), el("proxy-type-attr", "Server")), 0,
         imaps, "TLS-Server.Standard"},
        {"POP3 client", 10, action("i", 10, message_settings("pop3"), el("proxy-type-attr", "CLIENT")), 0, pop3s,
         "TLS-Client.Standard"},
        {"no role", 19, action("i", 19, message_settings("imap"), el("proxy-type-attr", "both")), -1, imaps, nullptr},
        {"other settings", 19, action("i", 19, smtp(), el("proxy-type-attr", "client")), -1, imaps, nullptr},
        // The first failure is the walk's result; the actions after it are
        // still converted.
        {"failure before a success", 19,
         action("i", 19, message_settings("imap"), el("proxy-type-attr", "none")) +
             action("j", 19, message_settings("imap"), el("proxy-type-attr", "client")),
         -1, imaps, nullptr},
        {"no action of the type", 10, action("i", 19, message_settings("imap"), el("proxy-type-attr", "client")), 0,
         pop3s, nullptr},
    };
    for (const row &r : rows) {
        open("<proxy-action-list>" + r.actions + "</proxy-action-list>");
        EXPECT_EQ(conversion::set_mail_proxy_tls_profiles(kSession, r.type), r.result) << r.label;
        const std::string at = kActions + "[proxy-name='i']" + r.element;
        // Just the row with a failure before a success has an action j. It is checked ahead of the
        // `continue` below, which would otherwise skip it, as that row has no profile for i.
        if (stored_count(kActions + "[proxy-name='j']") == 1) {
            EXPECT_EQ(stored(kActions + "[proxy-name='j']" + r.element + "/tls-profile"), "TLS-Client.Standard")
                << r.label;
        }
        if (r.profile == nullptr) {
            EXPECT_EQ(stored_count(at), 0) << r.label;
            continue;
        }
        EXPECT_EQ(stored(at + "/tls-profile"), r.profile) << r.label;
        EXPECT_EQ(stored_count(at + "/action/allow"), 1) << r.label;
        EXPECT_EQ(stored(at + "/action/log"), "true") << r.label;
    }
    // A type with no stored action is not an error for the walk, whereas a null action passed to
    // the IMAP function is.
    open("");
    EXPECT_EQ(conversion::set_mail_proxy_tls_profiles(kSession, 18), 0);
    EXPECT_EQ(conversion::set_imap_tls_profile(kSession, nullptr), -1);
}

// ---- derived HTTPS profiles

TEST_F(TlsProfilesTest, DerivedHttpsProfileCopiesEachSetting) {
    open(profile_list());
    kit::record<httpsConfigType> https(KIT_BINDING(httpsConfigType), "https");
    tls_settings s;
    s.active = "SSL_YES";
    s.client_type = "SSL_NONE";
    s.server_type = "TLS_V13";
    s.client_ecdhe = "SSL_ECDHE_NO";
    s.server_ecdhe = "SSL_ECDHE_REQUIRED";
    s.ocsp = "OCSP_YES";
    std::string settings = proxy_test::https();
    // Inserted before the closing tag, as in smtp_with(). The value false is the opposite of what
    // TLS-Client.Standard has, so finding it in the profile proves that it came from these
    // settings.
    settings.insert(settings.size() - std::string("</https>").size(), sslfilter(s) + "<allow-non-ssl>false</allow-non-ssl>");
    ASSERT_EQ(https.decode(settings), 0);
    // The last argument selects the client role, which decides proxy-type-attr and, with it,
    // SSL_RESIGN_YES.
    ASSERT_EQ(conversion::add_derived_tls_profile(kSession, https.get(), conversion::kTlsSettingsHttps,
                                                  "TLS-Client-HTTPS.Standard.1", true),
              0);
    const std::string at = kProfiles + "[name='TLS-Client-HTTPS.Standard.1']";
    // SSL_NONE is stored as TLS_V1, as for SMTP; the other versions and both ecdhe values arrive
    // unchanged.
    const std::pair<std::string, std::string> expected[] = {
        {"/property", "0"},
        {"/proxy-type-attr", "client"},
        {"/allow-non-ssl", "false"},
        {"/sslfilter/resign", "SSL_RESIGN_YES"},
        {"/sslfilter/client/type", "TLS_V1"},
        {"/sslfilter/server/type", "TLS_V13"},
        {"/sslfilter/client/ecdhe", "SSL_ECDHE_NO"},
        {"/sslfilter/server/ecdhe", "SSL_ECDHE_REQUIRED"},
        {"/ocsp/active", "OCSP_YES"},
    };
    for (const auto &[path, value] : expected) EXPECT_EQ(stored(at + path), value) << path;
    // An unknown kind of settings and null settings are both refused, and the count of 1 below
    // shows that neither attempt left a profile behind.
    EXPECT_EQ(conversion::add_derived_tls_profile(kSession, https.get(), 5, "x", true), -1);
    EXPECT_EQ(conversion::add_derived_tls_profile(kSession, nullptr, conversion::kTlsSettingsSmtp, "x", true), -1);
    EXPECT_EQ(stored_count(kProfiles), 1);
}

// ---- the outgoing proxy

TEST_F(TlsProfilesTest, OutgoingActionsGetTheProtocolRuleOnce) {
    // The protocols part has no rule of its own, so the single rule counted below is the one
    // added.
    const std::string with_rules =
        "<outgoing><log>false</log><ips/>" + proxy_test::rules("protocols") + "</outgoing>";
    struct row {
        int type;
        const char *rule, *pattern, *redirect;
    };
    const row rows[] = {
        {19, "IMAP-Client.Standard", "imap", "redirect-imaps"},
        {10, "POP3-Client.Standard", "pop3", "redirect-pop3s"},
        {2, "SMTP-Outgoing.Standard", "smtp", "redirect-smtps"},
    };
    for (const row &r : rows) {
        // Three actions share the list: one with protocol rules, one without, and an SMTP action
        // that the walk over the outgoing ones has to get past.
        open("<proxy-action-list>" + action("Out's", 5, with_rules) + action("Bare", 5, outgoing()) +
             smtp_action("s", "outgoing") + "</proxy-action-list>");
        ASSERT_EQ(conversion::add_outgoing_protocol_rule(kSession, r.type), 0) << r.rule;
        // Repeated on the same document: the rule must be recognised as present and not be added
        // again.
        ASSERT_EQ(conversion::add_outgoing_protocol_rule(kSession, r.type), 0) << r.rule;
        const std::string rules = kActions + "[proxy-name=\"Out's\"]/outgoing/protocols/rule";
        EXPECT_EQ(stored_count(rules), 1) << r.rule;
        EXPECT_EQ(stored(rules + "/name"), r.rule);
        EXPECT_EQ(stored(rules + "/pattern"), r.pattern);
        EXPECT_EQ(stored_count(rules + "/replace"), 1);
        EXPECT_EQ(stored(rules + "/log"), "true");
        EXPECT_EQ(stored_count(rules + "/enabled"), 0);
        EXPECT_EQ(stored(kActions + "[proxy-name=\"Out's\"]/outgoing/" + r.redirect), "true");
        // Without protocol rules an action only gets the redirection.
        EXPECT_EQ(stored_count(kActions + "[proxy-name='Bare']/outgoing/protocols"), 0);
        EXPECT_EQ(stored(kActions + "[proxy-name='Bare']/outgoing/" + r.redirect), "true");
    }
    // Unlike set_mail_proxy_tls_profiles, which returns 0 for a type without actions, this
    // function refuses a type it has no rule for and records an error.
    EXPECT_EQ(conversion::add_outgoing_protocol_rule(kSession, 7), -1);
    EXPECT_TRUE(has_error(kSession, "bad proxy type"));
    // A configuration without any proxy action is not a failure.
    open("");
    EXPECT_EQ(conversion::add_outgoing_protocol_rule(kSession, 19), 0);
}

// ---- the mail services' TLS ports

TEST_F(TlsProfilesTest, MailServicesGetTheirTlsPortOnce) {
    struct row {
        int type;
        const char *service;
        int port;
        std::string members;
    };
    // The rows start from the three possible states of the TLS port: no such member, a member with
    // tls-port false, and one already true. All of them must end with two members, the second
    // having tls-port true.
    const row rows[] = {
        {19, "IMAP-proxy", 993, tcp_member(143)},
        {10, "POP3-proxy", 995, tcp_member(110) + tcp_member(995, "false")},
        {2, "SMTP-proxy", 465, tcp_member(25) + tcp_member(465, "true")},
    };
    for (const row &r : rows) {
        open(service(r.service, r.members));
        ASSERT_EQ(conversion::add_tls_service_port(kSession, r.type), 0) << r.service;
        // The second call meets the finished state and must leave it as it is.
        ASSERT_EQ(conversion::add_tls_service_port(kSession, r.type), 0) << r.service;
        const std::string items = "/profile/service-list/service/service-item/member";
        const std::string port = items + "[server-port=" + std::to_string(r.port) + "]";
        EXPECT_EQ(stored_count(items), 2) << r.service;
        EXPECT_EQ(stored_count(port), 1) << r.service;
        EXPECT_EQ(stored(port + "/protocol"), "6") << r.service;
        EXPECT_EQ(stored(port + "/tls-port"), "true") << r.service;
        // The member with the plain port comes first and must not be given a tls-port element.
        EXPECT_EQ(stored_count(items + "[1]/tls-port"), 0) << r.service;
    }
    // The open document still has just the SMTP service of the last row, so there is no IMAP
    // service to extend. The call succeeds and creates none.
    EXPECT_EQ(conversion::add_tls_service_port(kSession, 19), 0);
    EXPECT_EQ(stored_count("/profile/service-list/service"), 1);
    // The service is present here, so the failure comes from the type alone.
    open(service("IMAP-proxy", tcp_member(143)));
    EXPECT_EQ(conversion::add_tls_service_port(kSession, 9), -1);
    EXPECT_TRUE(has_error(kSession, "Bad proxy_type value = 9"));
}

}  // namespace
