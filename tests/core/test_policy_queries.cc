/*
 * Checks the policy query and value check functions by running tables of inputs against expected
 * answers. Tests that read configuration call load(), which starts the library on a small profile
 * and empties the error list, so that messages found afterwards come from the calls under test.
 * The rows of a table mostly share one loaded profile, and tests that look at messages empty the
 * list again between rows. Functions that work on plain strings are tested without the fixture.
 */
#include "mgmtapi/services/policy_queries.h"

#include <cstring>

#include "core_fixture.h"
#include "mgmtapi/core/support/value_checks.h"

namespace {

// XPath 1.0 has no escape inside a string literal, so a value with both kinds of quote cannot be
// written as one literal. A lookup that pastes the name between quotes fails on this value.
const char *const kBothQuotes = "it's \"x\"";

// Fixture for tests that need a running configuration. SetUp() only prepares the environment;
// nothing is started until a test calls load(), and a test may call it several times to change to
// another profile.
class PolicyQueryTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Has to be set before load() calls start(). The last argument 1 replaces a value already
        // in the environment, so the tests read the schema of this source tree.
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
    }

    // The body lands under /profile and the system text under /profile/system-parameters, as the
    // XPaths of the tests show. The return type must stay void because ASSERT_EQ returns from the
    // function; a failed start therefore ends load() and is recorded, but the calling test goes
    // on.
    void load(const std::string &body, const std::string &system = "") {
        ASSERT_EQ(start(config_with(body, system)), 0);
        mgmtapi_free_errs(0);
    }
};

// Positions count from 1, and 0 means that no entry has the name. Names are compared after XML
// decoding, so the stored a&amp;b is found as a&b.
TEST_F(PolicyQueryTest, PositionsByName) {
    load("<abs-policy-list><abs-policy><name>first</name></abs-policy><abs-policy><name>it's \"x\"</name>"
         "</abs-policy><abs-policy><name>a&amp;b</name></abs-policy></abs-policy-list>"
         "<policy-list><policy><name>third</name></policy><policy><name>first</name></policy></policy-list>"
         "<ipsec-action-list><ipsec-action><name>t1</name></ipsec-action><ipsec-action><name>t2</name>"
         "<name>other</name></ipsec-action></ipsec-action-list>"
         "<abs-ipsec-action-list><abs-ipsec-action><name>it's \"x\"</name></abs-ipsec-action>"
         "</abs-ipsec-action-list>");
    // The abstract flag selects the list: "first" is entry 1 of the abstract list but entry 2 of
    // the concrete one, and "third" exists only in the concrete list, so asking for it as abstract
    // gives 0.
    struct {
        const char *name;
        int abstract, position;
    } policies[] = {{"a&b", 1, 3}, {kBothQuotes, 1, 2}, {"first", 1, 1}, {"first", 0, 2},
                    {"third", 1, 0}, {"missing", 0, 0}, {nullptr, 1, 0}};
    for (const auto &c : policies)
        EXPECT_EQ(policy_index_by_name(0, c.name, c.abstract), c.position) << (c.name ? c.name : "null");
    // Only the first name element of an action counts: "other" is the second name of the action t2
    // and is not found. The quoted name stands in the abstract list alone, hence 1 with the flag
    // and 0 without it.
    struct {
        const char *name;
        int abstract, position;
    } actions[] = {{"t2", 0, 2}, {"other", 0, 0}, {kBothQuotes, 1, 1}, {kBothQuotes, 0, 0}, {nullptr, 0, 0}};
    for (const auto &c : actions)
        EXPECT_EQ(ipsec_action_position(0, c.name, c.abstract), c.position) << (c.name ? c.name : "null");
}

// The mail proxies, HTTPS and the outgoing proxy need the portal by their tag alone, while HTTP
// needs it only as an explicit proxy. Property 4 overrides both and gives 0.
TEST_F(PolicyQueryTest, ProxyActionsThatNeedTheCertificatePortal) {
    enum { SMTP = 1, POP3 = 2, IMAP = 3, HTTP = 4, HTTPS = 5, DNS = 6, FTP = 7, OUTGOING = 9, SSL = 12 };
    struct {
        int property, tag;
        bool explicit_proxy;
        int needs;
    } cases[] = {
        {0, SMTP, false, 1},  {0, POP3, false, 1}, {0, IMAP, false, 1}, {0, HTTPS, false, 1},
        {0, OUTGOING, false, 1}, {4, HTTPS, false, 0}, {0, HTTP, false, 0}, {0, HTTP, true, 1},
        {4, HTTP, true, 0},   {0, DNS, false, 0},  {0, FTP, false, 0},  {0, SSL, false, 0},
    };
    for (const auto &c : cases) {
        // The braces zero the whole structure, so no presence bit is set unless the row asks for
        // it.
        proxy_action action{};
        action.property = c.property;
        action.config.tag = static_cast<uint16_t>(c.tag);
        // Bit 3, value 8, marks the explicit part of the HTTP settings as present. No enabled
        // value is filled in, so the answer for HTTP rests on presence here.
        if (c.explicit_proxy) action.config.u.http.presence |= 1u << 3;
        EXPECT_EQ(proxy_action_needs_cert_portal(0, &action), c.needs) << c.property << " " << c.tag;
    }
    EXPECT_EQ(proxy_action_needs_cert_portal(0, nullptr), 0);
}

// The arguments are pasted in as markup, so a caller escapes special characters itself. The
// property is text rather than a number, which lets a test write an action that does not decode.
std::string proxy(const std::string &name, const std::string &property, const std::string &settings) {
    return "<proxy-action><proxy-name>" + name + "</proxy-name><proxy-description>d</proxy-description><property>" +
           property + "</property>" + settings + "</proxy-action>";
}

TEST_F(PolicyQueryTest, ProxyActionsByName) {
    const std::string outgoing = "<outgoing><log>false</log><ips/></outgoing>";
    // Four actions carry the same outgoing settings or differ from them in one respect, so that
    // each 0 below has one cause: property 4 for "built-in", the tag for "ssl", and a property
    // that is no number for "broken".
    load("<proxy-action-list>" + proxy("it's &quot;x&quot;", "0", outgoing) + proxy("built-in", "4", outgoing) +
         proxy("ssl", "0", "<ssl/>") + proxy("broken", "x", outgoing) +
         proxy("web", "0", "<http><explicit><enabled>true</enabled></explicit></http>") +
         proxy("web off", "0", "<http><explicit><enabled>false</enabled></explicit></http>") + "</proxy-action-list>");
    EXPECT_EQ(proxy_action_needs_cert_portal_by_name(0, kBothQuotes), 1);
    // A leading part of a stored name is no match; the whole name has to be equal.
    EXPECT_EQ(proxy_action_needs_cert_portal_by_name(0, "it's"), 0);
    EXPECT_EQ(proxy_action_needs_cert_portal_by_name(0, "built-in"), 0);
    EXPECT_EQ(proxy_action_needs_cert_portal_by_name(0, "ssl"), 0);
    EXPECT_EQ(proxy_action_needs_cert_portal_by_name(0, "broken"), 0) << "an action that does not decode";
    EXPECT_EQ(proxy_action_needs_cert_portal_by_name(0, nullptr), 0);
    // This query reads the enabled value: "web off" has an explicit element too, but its false
    // gives 0. An action of another kind and a null name also give 0.
    EXPECT_EQ(proxy_action_explicit_flag(0, "web"), 1);
    EXPECT_EQ(proxy_action_explicit_flag(0, "web off"), 0);
    EXPECT_EQ(proxy_action_explicit_flag(0, "ssl"), 0);
    EXPECT_EQ(proxy_action_explicit_flag(0, nullptr), 0);
}

// A service counts as used when its proxy type is EXPLICIT and an abstract policy names it. Either
// half alone gives 0.
TEST_F(PolicyQueryTest, ExplicitProxyServicesInUse) {
    const std::string services =
        "<service-list><service><name>E1</name><proxy-type>EXPLICIT</proxy-type></service>"
        "<service><name>E'2\"</name><proxy-type>EXPLICIT</proxy-type></service>"
        "<service><name>HTTP</name></service></service-list>";
    // In the first row the second policy names E'2", so the search must go past the first policy
    // and cope with both quotes. The second row uses only HTTP, which has no proxy type. The third
    // names E1, but no service list defines it.
    struct {
        std::string body;
        int used;
    } cases[] = {
        {services + "<abs-policy-list><abs-policy><service>HTTP</service></abs-policy><abs-policy><service>E'2\""
                    "</service></abs-policy></abs-policy-list>",
         1},
        {services + "<abs-policy-list><abs-policy><service>HTTP</service></abs-policy></abs-policy-list>", 0},
        {"<abs-policy-list><abs-policy><service>E1</service></abs-policy></abs-policy-list>", 0},
    };
    for (const auto &c : cases) {
        // Every row brings its own profile, so the library is started again for each one.
        load(c.body);
        EXPECT_EQ(explicit_proxy_service_in_use(0), c.used) << c.body;
    }
}

// The three queries use different scales: configured is 0 for yes and 1 for no, type is a number
// or -1, and enabled is 0 for yes and -1 for no.
TEST_F(PolicyQueryTest, AuthenticationServers) {
    load("<auth-domain-list><auth-domain><name>rad'ius\"</name><type>2</type><radius><enabled>1</enabled></radius>"
         "</auth-domain><auth-domain><name>ldap</name><type> 3 </type><ldap><enabled>0</enabled></ldap>"
         "</auth-domain></auth-domain-list>");
    // The type " 3 " is read as 3 despite its spaces. "Any" and the empty name pass as configured
    // without having a type. Two names that no domain holds answer 1 for configured and yet 0 for
    // enabled. The last row lacks the final quote of the stored name and matches nothing.
    struct {
        const char *name;
        int configured, type, enabled;
    } cases[] = {
        {"rad'ius\"", 0, 2, 0}, {"ldap", 0, 3, -1}, {"Any", 0, -1, -1}, {"", 0, -1, -1},
        {"Norvex", 1, -1, 0},   {"Kelbryn-DB", 1, -1, 0}, {"rad'ius", 1, -1, -1},
    };
    for (const auto &c : cases) {
        mgmtapi_free_errs(0);
        EXPECT_EQ(auth_server_configured(0, c.name), c.configured) << c.name;
        if (c.configured == 1) {
            EXPECT_TRUE(has_error(0, std::string("Authentication server ") + c.name + " is not configured"));
            EXPECT_TRUE(has_error(0, std::string("Authentication server ") + c.name + " is not configured."));
            EXPECT_TRUE(has_code(0, 92));
        }
        EXPECT_EQ(auth_server_type(0, c.name), c.type) << c.name;
        // Emptied again so that the message check below sees only what auth_server_enabled()
        // reports. That check also expects the message to be absent for enabled servers, and a
        // disabled domain such as ldap is reported in the same words as a missing one.
        mgmtapi_free_errs(0);
        EXPECT_EQ(auth_server_enabled(0, c.name), c.enabled) << c.name;
        EXPECT_EQ(has_error(0, std::string("Authentication server '") + c.name + "' does not exist"), c.enabled != 0)
            << c.name;
    }
    mgmtapi_free_errs(0);
    // A null name gives 0 here, the same number as a configured server, so the message is what
    // tells the two apart. The other two queries answer -1.
    EXPECT_EQ(auth_server_configured(0, nullptr), 0);
    EXPECT_TRUE(has_error(0, "Invalid parameters server_name"));
    EXPECT_EQ(auth_server_enabled(0, nullptr), -1);
    EXPECT_EQ(auth_server_type(0, nullptr), -1);
}

TEST_F(PolicyQueryTest, TheMultiSessionSwitchIsSetOnlyWhenOff) {
    const char *setting_xpath = "/profile/system-parameters/auth-global-setting/mgmt-multi-rw-session/text()";
    // The settings exist but hold no switch element, which counts as off: asking for 0 then writes
    // nothing, and asking for 1 adds the element.
    load("", "<auth-global-setting><auth-user-timeout>7200</auth-user-timeout><auth-user-session-timeout>0"
             "</auth-user-session-timeout></auth-global-setting>");
    EXPECT_EQ(auth_global_setting_update(0, 0), 0);
    EXPECT_EQ(get(setting_xpath), "<null>");
    EXPECT_EQ(auth_global_setting_update(0, 1), 0);
    EXPECT_EQ(get(setting_xpath), "1");
    EXPECT_NE(change_log().find("auth-global-setting"), std::string::npos) << "written through the public update";
    // The commit clears the change log. Without it the log would still show the first write, and
    // the next check could not tell whether the repeated call wrote anything.
    ASSERT_EQ(mgmtapi_commit(0), 0);
    EXPECT_EQ(auth_global_setting_update(0, 1), 0);
    EXPECT_EQ(change_log(), "<?xml version=\"1.0\"?>\n<partial-update/>\n") << "already on: nothing written";

    // With no auth-global-setting at all the update fails for either value, since there is nothing
    // to read the old settings from, and it leaves no message behind.
    load("");
    for (int value : {0, 1}) {
        mgmtapi_free_errs(0);
        EXPECT_EQ(auth_global_setting_update(0, value), -1) << "no settings, value " << value;
        EXPECT_EQ(error_texts(0), std::vector<std::string>{}) << "the read of nothing is no failure to report";
    }
    load("", "<auth-global-setting><auth-user-timeout>x</auth-user-timeout></auth-global-setting>");
    // The timeout "x" is no number, so the stored settings cannot be converted. Unlike missing
    // settings, this failure is reported.
    EXPECT_LT(auth_global_setting_update(0, 1), 0);
    EXPECT_TRUE(has_error(0, "Failed to convert c structure auth-global-setting to xml string"));
}

// ---- Value checks ----------------------------------------------------------------

std::string repeat(const std::string &unit, size_t times) {
    // The count is of units, not bytes: a two-byte UTF-8 letter repeated 64 times makes 128 bytes.
    std::string s;
    for (size_t i = 0; i < times; ++i) s += unit;
    return s;
}

TEST_F(PolicyQueryTest, KeyLengthsOfAuthGroupXPathsCountBytes) {
    load("");
    const std::string base = "/profile/abs-auth-group-list/abs-auth-group";
    // Names may have 128 bytes and auth domains 64. Sixty-four two-byte letters are 128 bytes and
    // pass; one more "a" makes 129 and fails, though that is only 65 characters. For names with
    // both quotes the value itself is measured: 120 + 2 + 7 = 129 fails and 120 + 2 + 6 = 128
    // passes. A literal that never closes is not measured, so its 200 bytes pass.
    struct {
        std::string xpath;
        const char *element;  // nullptr: passes
        size_t length;
    } cases[] = {
        {base + "[auth-group-name='" + repeat("a", 128) + "']", nullptr, 0},
        {base + "[auth-group-name='" + repeat("a", 129) + "']", "auth-group-name", 129},
        {base + "[name = \"" + repeat("\xc3\xa9", 64) + "\"]", nullptr, 0},
        {base + "[name='" + repeat("\xc3\xa9", 64) + "a']", "name", 129},
        {*kit::xpath((base + "[name={}]").c_str(), repeat("a", 120) + "'\"" + repeat("b", 7)), "name", 129},
        {*kit::xpath((base + "[name={}]").c_str(), repeat("a", 120) + "'\"" + repeat("b", 6)), nullptr, 0},
        {base + "[auth-domain='" + repeat("d", 65) + "']", "auth-domain", 65},
        {base + "[name='" + repeat("a", 200), nullptr, 0},  // unterminated
    };
    for (const auto &c : cases) {
        mgmtapi_free_errs(0);
        int result = xpath_key_lengths_check(0, c.xpath.c_str());
        if (c.element == nullptr) {
            EXPECT_EQ(result, 0) << c.xpath;
            continue;
        }
        EXPECT_EQ(result, -1) << c.xpath;
        int maximum = std::strcmp(c.element, "auth-domain") == 0 ? 64 : 128;
        EXPECT_EQ(error_texts(0).front(), std::string("The element \"") + c.element + "\" has a length of " +
                                              std::to_string(c.length) + ", which exceeds the maximum length of " +
                                              std::to_string(maximum) + ".");
        // One finding leaves this pair of codes. Comparing the whole list makes a second report of
        // the same key fail the test.
        EXPECT_EQ(error_codes(0), (std::vector<int>{kit::ERR_VALUE, 15})) << "reported once";
    }
    // The public delete checks the XPath before anything else.
    kit::built_xpath long_name = kit::xpath((base + "[name={}]").c_str(), repeat("a", 127) + "'\"");
    // The name has 127 + 2 = 129 bytes, one too many, and code 15 shows that the length was the
    // reason for the refusal.
    EXPECT_EQ(kit::remove(0, long_name), -1);
    EXPECT_TRUE(has_code(0, 15));
}

// The key-length rules apply to the concrete and abstract auth-group lists
// wherever their step stands, and to no other list.
TEST(AuthGroupXPath, NamesEitherListAfterTheRoot) {
    // The match is on the text of the XPath, not on its meaning, so a list path inside a quoted
    // value counts too. The list name must follow the root step directly and be complete: x- or a
    // second abs- in front, or one missing letter at the end, gives 0.
    const struct {
        const char *xpath;
        int auth_group;
    } cases[] = {
        {"/profile/auth-group-list/auth-group[name='a']", 1},
        {"/profile/abs-auth-group-list/abs-auth-group[name='a']", 1},
        {"(/profile/abs-auth-group-list/abs-auth-group)[1]", 1},
        {"/profile/alias-list/alias[name='a']|/profile/auth-group-list", 1},
        {"/profile/alias-list/alias[name='/profile/auth-group-list']", 1},  // as the text holds it
        {"/profile/alias-list/alias[name='auth-group-list']", 0},
        {"/profile/x-auth-group-list/auth-group", 0},
        {"/profile/abs-abs-auth-group-list", 0},
        {"/profile/auth-group", 0},
        {"/profile/auth-group-lis", 0},
        {"/profile", 0},
        {"", 0},
        {"auth-group-list", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(xpath_is_auth_group(c.xpath), c.auth_group) << c.xpath;
    EXPECT_EQ(xpath_is_auth_group(nullptr), 0);
}

TEST_F(PolicyQueryTest, FieldLengthsOfAnAbstractAuthGroup) {
    load("");
    // Limits are in bytes: 128 for the name and object name, 127 for the description and 64 for
    // the domain. Sixty-four two-byte letters thus fit the name but are one byte too long for the
    // description.
    struct {
        std::string name, description, domain, object;
        bool object_present;
        const char *element;  // nullptr: passes
        size_t length;
        int maximum;
    } cases[] = {
        {repeat("n", 128), repeat("d", 127), repeat("a", 64), repeat("o", 128), true, nullptr, 0, 0},
        {repeat("\xc3\xa9", 64), "", "", "", false, nullptr, 0, 0},
        {repeat("\xc3\xa9", 65), "", "", "", false, "name", 130, 128},
        {"n", repeat("\xc3\xa9", 64), "", "", false, "description", 128, 127},
        {repeat("n", 129), "", "", "", false, "name", 129, 128},
        {"n", repeat("d", 128), "", "", false, "description", 128, 127},
        {"n", "", repeat("a", 65), "", false, "auth-domain", 65, 64},
        {"n", "", "", repeat("o", 129), false, nullptr, 0, 0},
        {"n", "", "", repeat("o", 129), true, "object-name", 129, 128},
    };
    // Not const, because the group takes writable pointers into the strings of the row. The
    // strings own the text and outlive the group.
    for (auto &c : cases) {
        Abs_Auth_Group_Type group{};
        group.name.text = c.name.data();
        group.description.text = c.description.data();
        group.auth_domain.text = c.domain.data();
        group.object_name.text = c.object.data();
        // Bit 1, value 2, marks the object name as present. Without it the field is not measured,
        // which is why 129 bytes pass in one row and fail in the next.
        if (c.object_present) group.presence |= 1u << 1;
        mgmtapi_free_errs(0);
        int result = auth_group_field_lengths_check(0, &group);
        if (c.element == nullptr) {
            EXPECT_EQ(result, 0) << c.name;
            continue;
        }
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(has_error(0, std::string("The element \"") + c.element + "\" has a length of " +
                                     std::to_string(c.length) + ", which exceeds the maximum length of " +
                                     std::to_string(c.maximum) + "."))
            << c.element;
        EXPECT_TRUE(has_code(0, 15));
    }
    mgmtapi_free_errs(0);
    // A null group is refused with the single code 15, so the code alone does not prove that a
    // field was too long.
    EXPECT_EQ(auth_group_field_lengths_check(0, nullptr), -1);
    EXPECT_EQ(error_codes(0), std::vector<int>{15});
}

TEST(PolicyValues, UrlHostAndPort) {
    // The port defaults to 80 for http and 443 for https, also when the text after the colon is
    // empty or no number; 65536 is out of range and fails instead. A colon after the first slash
    // belongs to the path. The size includes the terminator: "host1" fills 6 bytes, "host12" would
    // need 7. IPv6 brackets are removed, but they must close and be followed by a colon, a slash
    // or the end.
    struct {
        const char *url;
        size_t size;
        int answer;
        const char *host;
        int port;
    } cases[] = {
        {"https://h:8443/path", 64, 0, "h", 8443},
        {"http://host", 64, 0, "host", 80},
        {"https://host/a:b", 64, 0, "host", 443},
        {"http://h:/", 64, 0, "h", 80},
        {"http://h:x/", 64, 0, "h", 80},
        {"https://portal.example.com:444", 64, 0, "portal.example.com", 444},
        {"http://h:65535", 64, 0, "h", 65535},
        {"http://h:65536", 64, -1, "", 0},
        {"ftp://h", 64, -1, "", 0},
        {"http://host1/", 6, 0, "host1", 80},
        {"http://host12/", 6, -1, "", 0},  // the host does not fit
        {"http://", 64, 0, "", 80},
        {"https://[2001:db8::1]:8443/x", 64, 0, "2001:db8::1", 8443},
        {"http://[::1]", 64, 0, "::1", 80},
        {"http://[::1", 64, -1, "", 0},
        {"http://[::1]x", 64, -1, "", 0},
    };
    for (const auto &c : cases) {
        char host[64];
        // Filled with a letter so that the empty host expected after a refusal can only come from
        // the function itself.
        std::memset(host, 'z', sizeof host);
        int port = 0;
        ASSERT_LE(c.size, sizeof host);
        EXPECT_EQ(url_split_host_port(c.url, host, c.size, &port), c.answer) << c.url;
        EXPECT_STREQ(host, c.host) << c.url;
        if (c.answer == 0) {
            EXPECT_EQ(port, c.port) << c.url;
        }
    }
    char host[8];
    int port = 0;
    // One argument is wrong at a time, so each check is reached without help from another.
    EXPECT_EQ(url_split_host_port(nullptr, host, sizeof host, &port), -1);
    EXPECT_EQ(url_split_host_port("http://h", nullptr, sizeof host, &port), -1);
    EXPECT_EQ(url_split_host_port("http://h", host, 0, &port), -1);
    EXPECT_EQ(url_split_host_port("http://h", host, sizeof host, nullptr), -1);
}

TEST_F(PolicyQueryTest, ObjectNamesHoldOnlyTheirCharacters) {
    load("");
    // Null and empty names pass, so a caller that needs a name checks that separately. Letters are
    // ASCII only, hence the refusal of a UTF-8 letter. Its literal is split because the hex escape
    // would otherwise take the following "be" as more digits.
    struct {
        const char *name;
        int answer;
    } cases[] = {{"Web.1*", 0}, {"a b_c-d", 0}, {"", 0}, {nullptr, 0},
                 {"a/b", -1},   {"it's", -1},   {"\xc3\xbc" "ber", -1}, {"a\nb", -1}};
    for (const auto &c : cases) {
        mgmtapi_free_errs(0);
        EXPECT_EQ(name_pattern_check(0, "Policy", c.name), c.answer) << (c.name ? c.name : "null");
        if (c.answer != 0) {
            // The second argument of the call becomes part of the message, and a bad name is
            // reported once.
            EXPECT_EQ(error_texts(0), std::vector<std::string>{"The Policy name may hold only letters, digits, spaces "
                                                               "and the characters _ - . *"});
        }
    }
}

TEST(PolicyValues, ReleaseVersionsGainAPatchNumber) {
    // The result keeps the first two parts and a numeric third one. A third part that is no number
    // becomes 0, as 12.5.B1 gives 12.5.0, and anything after a numeric third part is cut. Text
    // without a dot stays as it is.
    struct {
        const char *version;
        const char *normal;
    } cases[] = {{"12.5.B1", "12.5.0"},   {"12.5", "12.5.0"}, {"12.5.4", "12.5.4"}, {"2026.5", "2026.5.0"},
                 {"12", "12"},            {"12.3.0.B1234", "12.3.0"}, {"abc", "abc"}, {"12.5B", "12.5B.0"},
                 {"", ""}};
    for (const auto &c : cases) EXPECT_EQ(version_add_patch(c.version), std::optional<std::string>(c.normal)) << c.version;
    // Null gives no value at all, whereas the empty string above gives an empty string.
    EXPECT_FALSE(version_add_patch(nullptr));
}

TEST_F(PolicyQueryTest, TheFirstFreeNumberOfNumberedNames) {
    const char *routes = "/profile/vpn-route/vpn-route-entry/name";
    load("<vpn-route><vpn-route-entry><name>vpn-route.1</name></vpn-route-entry><vpn-route-entry><name>vpn-route.2"
         "</name></vpn-route-entry><vpn-route-entry><name>vpn-route.4</name></vpn-route-entry>"
         "<vpn-route-entry><name>vpn-route6.3</name></vpn-route-entry></vpn-route>"
         "<ike-policy-list><ike-policy><virtual-if><if-dev-name>bvpn1</if-dev-name></virtual-if></ike-policy>"
         "<ike-policy><virtual-if><if-dev-name>bvpn0x2</if-dev-name></virtual-if></ike-policy>"
         "<ike-policy><virtual-if><if-dev-name>bvpn03</if-dev-name></virtual-if></ike-policy></ike-policy-list>");
    // The numbers 1, 2 and 4 are taken, so 3 is the first gap. The entry vpn-route6.3 has another
    // prefix and does not fill it; for that prefix only 3 is taken and the answer is 1.
    EXPECT_EQ(list_first_free_number(0, routes, "name", "vpn-route."), 3);
    EXPECT_EQ(list_first_free_number(0, routes, "name", "vpn-route6."), 1);
    // Base 0: "0x2" is 2 and "03" is 3.
    EXPECT_EQ(list_first_free_number(0, "/profile/ike-policy-list/ike-policy/virtual-if/if-dev-name", "if-dev-name",
                                     "bvpn"),
              4);
    EXPECT_EQ(list_first_free_number(0, routes, "description", "vpn-route."), 1) << "other elements do not count";
    // Numbering starts at 1 when nothing matches. Only a null XPath is an error.
    EXPECT_EQ(list_first_free_number(0, "/profile/none", "name", "x"), 1);
    EXPECT_EQ(list_first_free_number(0, nullptr, "name", "x"), -1);
}

}  // namespace
