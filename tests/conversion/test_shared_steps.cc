// The operations several release steps share, called in a conversion
// session opened on a small configuration: the existence test, the trace
// item added once, the built-in SSL VPN object's settings per release, and
// the sections a step cannot run without.
#include <optional>
#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "mgmtapi/bindings/trace_conf.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

// The session every test of the fixture opens, works in and closes. The number given to a shared
// operation must be this one, since the configuration is open in no other.
constexpr int kSession = 7;

// The text without the blanks between its tags.
std::string without_blanks(const std::string &xml) {
    // Blanks are dropped only where they stand between a '>' and the next '<'. "<a> <b>x y</b>"
    // becomes "<a><b>x y</b>", but the blank in "<b> x</b>" stays because text follows it. Blanks
    // after the last tag stay too.
    std::string out;
    size_t i = 0;
    while (i < xml.size()) {
        if (xml[i] == '>') {
            size_t j = xml.find_first_not_of(" \n\t", i + 1);
            out += '>';
            // When text or the end follows, the index moves just past the '>', so the blanks are
            // copied as content by the other branch.
            i = j != std::string::npos && xml[j] == '<' ? j : i + 1;
        } else {
            out += xml[i++];
        }
    }
    return out;
}

// The fixture owns at most one open conversion session, tracked by open_. A test calls open()
// before it uses stored() or any shared operation.
class SharedStepsTest : public ConversionTest {
protected:
    // Clearing the flag makes a second call harmless to the session. The release test depends on
    // this, as it calls TearDown itself before each row and the framework calls it again at the
    // end.
    void TearDown() override {
        if (open_) kit::conversion_close(kSession, &request_);
        open_ = false;
        ConversionTest::TearDown();
    }
    // Opens a conversion session on a configuration holding `body`.
    void open(const std::string &body) {
        // A failed assertion here leaves only this helper, not the calling test. open_ is set
        // after it, so a session that did not open is not closed later.
        write_source("11.8.0", body);
        ASSERT_EQ(kit::conversion_open(kSession, source_.c_str()), 0);
        open_ = true;
    }
    // Gives a marker for a read that answers nothing, so that an absent object can be told from
    // one that is stored but empty, and two reads can be compared as plain strings.
    std::string stored(const std::string &xpath) {
        return kit::get_direct(kSession, kit::built_xpath(xpath)).value_or("<none>");
    }
    bool open_ = false;
};

// ---- the existence test

TEST_F(SharedStepsTest, AnXPathExistsWhenItSelectsAnyText) {
    open("<alias-list><alias><name>it's \"here\"</name><description/></alias></alias-list><empty/>");
    // The placeholder form builds the literal for a name with both kinds of quote, which could not
    // be written by hand in one pair of quotes.
    const std::string quoted = *kit::xpath("/profile/alias-list/alias[name={}]", "it's \"here\"");
    struct row {
        const char *label;
        std::string xpath;
        int expected;
    };
    // An empty element counts as existing, since the element itself is selected, whereas text()
    // inside it selects nothing and gives 0. The name "it's" is only the beginning of the stored
    // one and must not match.
    const row rows[] = {
        {"quoted name", quoted, 1},
        {"empty element", "/profile/empty", 1},
        {"empty element of an object", quoted + "/description", 1},
        {"no text inside", "/profile/empty/text()", 0},
        {"other name", *kit::xpath("/profile/alias-list/alias[name={}]", "it's"), 0},
        {"absent section", "/profile/policy-list", 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(conversion::conversion_xpath_exists(kSession, r.label, r.xpath.c_str(), nullptr), r.expected)
            << r.label;
    // A missing label or XPath is an error, -1, and distinct from 0 for an XPath that selects
    // nothing. A caller that treats the answer as true or false would take -1 for existing.
    EXPECT_EQ(conversion::conversion_xpath_exists(kSession, nullptr, "/profile/empty", nullptr), -1);
    EXPECT_EQ(conversion::conversion_xpath_exists(kSession, "label", nullptr, nullptr), -1);
}

// ---- the trace item

TEST_F(SharedStepsTest, ATraceItemIsAddedOncePerType) {
    open("");
    // The operation works on the decoded record in memory, so the result is read from the record
    // and its encoding, not from the session.
    kit::record<Trace_Conf_Type> settings(KIT_BINDING(trace_conf), "trace-conf");
    ASSERT_EQ(settings.decode("<trace-conf><trace-item><trace-type>3</trace-type><trace-level>5</trace-level>"
                              "</trace-item></trace-conf>"),
              0);
    // Type 3 is already there and is left alone, 42 is added by the next call and found by the one
    // after. All three answer 0, so the return value does not tell whether an item was added; the
    // count of 2 does.
    EXPECT_EQ(conversion::add_trace_item_if_absent(settings.get(), 3), 0);
    EXPECT_EQ(conversion::add_trace_item_if_absent(settings.get(), 42), 0);
    EXPECT_EQ(conversion::add_trace_item_if_absent(settings.get(), 42), 0);
    EXPECT_EQ(settings->_elemList.count, 2u);
    // The existing item keeps its level; the new one is at level 1 with no
    // debug settings.
    EXPECT_EQ(without_blanks(settings.encode().value_or("")),
              "<trace-conf><trace-item><trace-type>3</trace-type><trace-level>5</trace-level></trace-item>"
              "<trace-item><trace-type>42</trace-type><trace-level>1</trace-level></trace-item></trace-conf>");
    EXPECT_EQ(conversion::add_trace_item_if_absent(nullptr, 3), -1);
}

// ---- the built-in SSL VPN object

struct sslvpn_shape {
    // The defaults are the baseline from which each case changes one or two settings. For hash and
    // property -1 leaves the element out, which is different from writing 0.
    bool tunnel = false;
    unsigned reneg = 3600;
    int hash = 3;  // -1: no hash element
    int cipher = 5;
    int enable = 1;
    int property = 0;  // -1: no property element
    bool peer = true;
};

std::string el(const char *name, const std::string &value) { return "<" + std::string(name) + ">" + value + "</" + name + ">"; }

// The object with a blank between its settings, which a write back does
// not keep: a stored object that still holds it was not written.
std::string sslvpn(const sslvpn_shape &s) {
    // The blank before the name is the marker for the write check. Enable, the renegotiation value
    // and the cipher are always written, while property, hash, peer and the tunnel depend on the
    // shape.
    return "<sslvpn-list><sslvpn> <name>SSL-VPN</name>" +
           (s.property >= 0 ? el("property", std::to_string(s.property)) : "") + el("enable", std::to_string(s.enable)) +
           "<gateway><ip-domain-list/><port>443</port><mtu>1500</mtu><protocol>2</protocol>"
           "<compression>0</compression>" +
           el("reneg-datachannel", std::to_string(s.reneg)) + "</gateway><auth><dh>1</dh>" +
           (s.hash >= 0 ? el("hash", std::to_string(s.hash)) : "") + el("cipher", std::to_string(s.cipher)) +
           "<force-auth-reconnect>0</force-auth-reconnect><require-client-cert>0</require-client-cert></auth>" +
           (s.peer ? "<peer><local-routes/><pool-list/><redirect-gateway>0</redirect-gateway>"
                     "<use-kelbryn-routes>1</use-kelbryn-routes></peer>"
                   : "") +
           (s.tunnel ? "<mgmt-tunnel/>" : "") + "</sslvpn></sslvpn-list>";
}

// The policy has nothing but its name, so a difference between two rows that differ in this alone
// comes from its presence.
const char kUsersPolicy[] =
    "<abs-policy-list><abs-policy><name>Allow SSLVPN-Users</name></abs-policy></abs-policy-list>";
const char kVpn[] = "/profile/sslvpn-list/sslvpn[name='SSL-VPN']";

TEST_F(SharedStepsTest, TheBuiltInSslVpnObjectMovesOnPerRelease) {
    struct row {
        const char *release;
        sslvpn_shape shape;
        bool users_policy;
        // Expected texts by path below the object; an empty list: not written.
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // Each shape is named for the one thing it varies, so a row can be read as release plus
    // deviation from the baseline.
    sslvpn_shape tunnel;
    tunnel.tunnel = true;
    sslvpn_shape old_auth;
    old_auth.hash = 1;
    old_auth.cipher = 1;
    sslvpn_shape weak;
    weak.hash = 0;
    weak.cipher = 0;
    sslvpn_shape off;
    off.enable = 0;
    // The object is still enabled here, so the server mode 0 expected of it at 12.1.0 comes from
    // its property and not from being off.
    sslvpn_shape user_made;
    user_made.property = 1;
    // These two values lie on either side of a limit: at 12.3.0 a value of 3660 is raised to
    // 28800, while 3661 is left and the object is not written.
    sslvpn_shape reneg_3660;
    reneg_3660.reneg = 3660;
    sslvpn_shape reneg_3661;
    reneg_3661.reneg = 3661;
    sslvpn_shape no_peer;
    no_peer.peer = false;
    // The cipher is 3 and there is no hash element; at 12.0.0 such an object is expected to stay
    // unwritten.
    sslvpn_shape no_hash;
    no_hash.hash = -1;
    no_hash.cipher = 3;
    // The same shape may move differently by release: hash 1 with cipher 1 becomes 2 and 1 at
    // 11.9.0, but 1 and 5 at 12.0.0. At 12.1.0 a tunnel gives server mode 5. The last two rows
    // reuse that shape with 12.1.1 and 12.1 and expect no write, so the release must match exactly
    // and "12.1" does not stand for 12.1.0.
    const row rows[] = {
        {"11.9.0", tunnel, false, {{"gateway/reneg-datachannel", "43200"}}},
        {"11.9.0", sslvpn_shape{}, false, {}},  // no tunnel: 3600 stays
        {"11.9.0", old_auth, false, {{"auth/hash", "2"}, {"auth/cipher", "1"}}},
        {"12.0.0", weak, false, {{"auth/hash", "3"}, {"auth/cipher", "5"}}},
        {"12.0.0", old_auth, false, {{"auth/hash", "1"}, {"auth/cipher", "5"}}},
        {"12.0.0", no_hash, false, {}},
        {"12.1.0", sslvpn_shape{}, false, {{"server-mode", "1"}}},
        {"12.1.0", off, false, {{"server-mode", "0"}}},
        {"12.1.0", off, true, {{"server-mode", "1"}}},
        {"12.1.0", user_made, false, {{"server-mode", "0"}}},
        {"12.1.0", tunnel, false, {{"server-mode", "5"}}},
        {"12.2.1", sslvpn_shape{}, false, {{"peer/dns-mgmt", "2"}}},
        {"12.2.1", no_peer, false, {}},
        {"12.3.0", reneg_3660, false, {{"gateway/reneg-datachannel", "28800"}}},
        {"12.3.0", reneg_3661, false, {}},
        {"12.1.1", tunnel, true, {}},
        {"12.1", tunnel, true, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.release) + " " + sslvpn(r.shape));
        // Each row needs its own session on its own configuration, or a write made for one row
        // would be the starting point of the next.
        TearDown();
        SetUp();
        open(sslvpn(r.shape) + (r.users_policy ? kUsersPolicy : ""));
        const std::string before = stored(kVpn);
        ASSERT_EQ(conversion::update_sslvpn_settings_for_version(kSession, &request_, r.release), 0);
        if (r.expected.empty()) {
            // Compares the whole object, so a change to a setting that no row lists is noticed as
            // well.
            EXPECT_EQ(stored(kVpn), before);
        }
        // The blank survives only in an object that was not written, so its absence must agree
        // with whether the row expects changes. This also catches a write that stores the same
        // values again.
        EXPECT_EQ(stored(kVpn).find("> <name>") == std::string::npos, !r.expected.empty()) << "written back";
        for (const auto &[path, text] : r.expected)
            EXPECT_EQ(stored(std::string(kVpn) + "/" + path + "/text()"), text) << path;
    }
}

TEST_F(SharedStepsTest, TheSslVpnUpdateRefusesWhatItCannotRead) {
    open("<sslvpn-list><sslvpn><name>SSL-VPN</name><enable>sometimes</enable></sslvpn></sslvpn-list>");
    const std::string before = stored(kVpn);
    // "sometimes" is no value for enable, so the object cannot be decoded. The update must fail
    // before it writes, and the comparison below confirms that the stored object is as it was.
    EXPECT_NE(conversion::update_sslvpn_settings_for_version(kSession, &request_, "12.1.0"), 0);
    EXPECT_EQ(stored(kVpn), before);
    EXPECT_EQ(conversion::update_sslvpn_settings_for_version(kSession, nullptr, "12.1.0"), -1);
    // No built-in object: nothing to do.
    EXPECT_EQ(kit::remove(kSession, kit::write_mode::INTERNAL, std::string(kVpn)), 0);
    EXPECT_EQ(conversion::update_sslvpn_settings_for_version(kSession, &request_, "12.1.0"), 0);
    // Success without the object must not mean that one was created.
    EXPECT_EQ(stored("/profile/sslvpn-list/sslvpn"), "<none>");
}

}  // namespace

// A step that cannot run without a section stops the conversion with one
// line naming its release, the section and what to add; nothing is written.
TEST_F(ConversionTest, AStepWithoutItsSectionNamesTheReleaseTheSectionAndWhatToAdd) {
    // Holds everything the 12.7.0 step needs from this section, so that the row using it can fail
    // only on the authentication domain list.
    const std::string signatures =
        "<signature-update><server-url>https://u.example/</server-url><auto-interval>60</auto-interval>"
        "<services><IPS>true</IPS><GAV>true</GAV><Engine>true</Engine></services></signature-update>";
    const std::string system = "the configuration holds no system-parameters settings; add /profile/system-parameters.";
    // The expected text begins with the target release. A step that needs two sections has a row
    // for each, supplying one so that the other is named: 12.7.0 and 12.10.0 are tested this way.
    // `model` is null except in the 12.10.3 row.
    const struct {
        const char *from, *to;
        std::string body;
        const char *model;
        std::string error;
    } rows[] = {
        {"11.4.0", "11.4.1", "", nullptr, "11.4.1: " + system},
        {"12.1.0", "12.1.1", "<system-parameters/>", nullptr,
         "12.1.1: the configuration holds no TLS profile list; add /profile/tls-profile-list."},
        {"12.5.5", "12.5.10", "", nullptr, "12.5.10: " + system},
        {"12.6.2", "12.7.0", signatures, nullptr,
         "12.7.0: the configuration holds no authentication domain list; add /profile/auth-domain-list."},
        {"12.6.2", "12.7.0", "<auth-domain-list/>", nullptr,
         "12.7.0: the configuration holds no signature-update settings; add /profile/signature-update."},
        {"12.8.0", "12.8.1", "", nullptr, "12.8.1: " + system},
        {"12.9.0", "12.10.0", "<alias-list/>", nullptr,
         "12.10.0: the configuration holds no address group list; add /profile/address-group-list."},
        {"12.9.0", "12.10.0", "<address-group-list/>", nullptr,
         "12.10.0: the configuration holds no alias list; add /profile/alias-list."},
        {"12.10.0", "12.10.3", "", "ZRNT185",
         "12.10.3: the configuration holds no authentication domain list; add /profile/auth-domain-list."},
        {"12.11.9", "12.12.0", "", nullptr, "12.12.0: " + system},
        {"12.13.0", "2026.2.0", "", nullptr, "2026.2.0: " + system},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.from) + " to " + r.to + ": " + r.body);
        EXPECT_EQ(convert_body(r.from, r.body, r.to, r.model), -1);
        // The whole text is compared, so a second line or another message added to it would fail.
        EXPECT_EQ(error_text(), r.error);
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}
