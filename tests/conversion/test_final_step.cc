// The final conversion step through mgmtapi_conversion_main: the
// transfer-encoding rules of HTTP proxy actions, the secondary addresses of
// items of interface property 6, the wireless controller's passphrase and
// the Ping service of the target. The sources are of the last release, so
// that no release step runs before it (unless a case asks for one).
#include <optional>
#include <string>
#include <vector>

#include "../core/cipher_fixture.h"
#include "../core/markup_helpers.h"
#include "conversion_fixture.h"
#include "mgmtapi/conversion/final_step.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

// Cases on this fixture run a whole conversion and then read the converted file back with
// converted_text and converted_count. convert_final supplies the version pair, so a case that
// needs other releases calls convert_body itself.
class FinalStepTest : public ConversionTest {
protected:
    // Converts `body` past the last release step.
    int convert_final(const std::string &body, const char *from = "2026.5.0", const char *to = "2026.5.1") {
        return convert_body(from, body, to);
    }
};

// ---- HTTP transfer-encoding rules

std::string limit(const char *tag, const char *value) {
    // Tag and value go in unescaped, so pass plain names and digits. limit("timeout", "600") gives
    // a timeout element with the value 600 and a denying action.
    return std::string("<") + tag + "><value>" + value + "</value><action><deny/></action></" + tag + ">";
}

// HTTP settings that decode, with `encoding` inside transfer-encoding.
std::string http(const std::string &encoding) {
    // The argument is inserted as raw markup. An empty string leaves an empty transfer-encoding
    // element with no rule list in it, which the "no rule list" row relies on.
    return "<http><deny-message>Denied</deny-message>"
           "<explicit><enabled>true</enabled><httpRules><via/></httpRules><connect/><ftp/>"
           "<authentication><enabled>false</enabled></authentication></explicit><request>" +
           limit("timeout", "600") +
           "<log><enable>true</enable><uri><max-length>2048</max-length></uri></log><protocol><version/>"
           "<pipelining>" +
           limit("backlog", "5") + "</pipelining></protocol><method/><uri>" + limit("max-length", "4096") +
           "<path/><filter/></uri><header>" + limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<anonymize/><authorization/></header></request><response>" + limit("timeout", "600") + "<header>" +
           limit("max-total-length", "16384") + limit("max-line-length", "4096") + "<known/><transfer-encoding>" +
           encoding +
           "</transfer-encoding><content-type/><cookies><domains/></cookies></header><body><content-type/>"
           "</body></response><ips/><anti-virus/></http>";
}
// A rule list holding rules named `names` (each matching "x").
std::string encoding_rules(const std::vector<std::string> &names) {
    // With no names the list still exists and holds only its fallthrough. That is a different
    // input from http(""), and the step treats the two differently.
    std::string out = "<rules>";
    for (const std::string &name : names) out += "<rule>" + el("name", name) + "<string>x</string><deny/></rule>";
    return out + "<fallthrough><deny/></fallthrough></rules>";
}
// The name is escaped here because kUser contains quotes; the settings are taken as finished
// markup. Type 1 is what the step treats as an HTTP action, and the settings element is not
// derived from the type, so a case can pair them wrongly on purpose.
std::string action(const std::string &name, int type, const std::string &settings, int property = 0) {
    return "<proxy-action>" + el("proxy-name", escaped(name)) + "<proxy-description>d</proxy-description>" +
           el("property", std::to_string(property)) + el("proxy-type", std::to_string(type)) + settings +
           "</proxy-action>";
}
std::string actions(const std::string &inside) { return "<proxy-action-list>" + inside + "</proxy-action-list>"; }
// Holds both kinds of quote, so neither kind of XPath string literal can contain it.
const char kUser[] = "it's \"web\"";
const char kOutgoing[] = "<outgoing><log>false</log><ips/></outgoing>";

// Binary, gzip and deflate are appended in that order, after the rules already there, and a name
// already present is not added again. If HTTP-Client or HTTP-Server holds one of the three, the
// user's action gains nothing, wherever that action stands in the list. An action without a rule
// list is left without one.
TEST_F(FinalStepTest, HttpActionsGainTheTransferEncodingRulesTheyLack) {
    // The name is joined by concat from three pieces, each quoted with the mark it does not
    // contain: it, the apostrophe, and the rest with its double quotes.
    const std::string user_rules = "/profile/proxy-action-list/proxy-action[proxy-name=concat('it',\"'\",'s \"web\"')]"
                                   "/http/response/header/transfer-encoding/rules/rule";
    struct row {
        const char *label;
        std::string body;
        std::vector<std::string> user;  // the user action's rule names, in order
    };
    // The rule "chunked" is none of the three names, so HTTP-Client holding it does not stop the
    // additions, while gzip or deflate in a row above it does.
    const row rows[] = {
        {"no rules yet", actions(action(kUser, 1, http(encoding_rules({})))), {"binary", "gzip", "deflate"}},
        {"binary only", actions(action(kUser, 1, http(encoding_rules({"own", "binary"})))),
         {"own", "binary", "gzip", "deflate"}},
        {"all there", actions(action(kUser, 1, http(encoding_rules({"deflate", "gzip", "binary"})))),
         {"deflate", "gzip", "binary"}},
        {"HTTP-Client holds gzip",
         actions(action("HTTP-Client", 1, http(encoding_rules({"gzip"})), 1) +
                 action(kUser, 1, http(encoding_rules({})))),
         {}},
        {"HTTP-Server holds deflate",
         actions(action(kUser, 1, http(encoding_rules({}))) +
                 action("HTTP-Server", 1, http(encoding_rules({"deflate"})), 1)),
         {}},
        {"HTTP-Client holds another rule",
         actions(action("HTTP-Client", 1, http(encoding_rules({"chunked"})), 1) +
                 action(kUser, 1, http(encoding_rules({})))),
         {"binary", "gzip", "deflate"}},
        {"no rule list", actions(action(kUser, 1, http(""))), {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        ASSERT_EQ(convert_final(r.body), 0) << error_text();
        std::vector<std::string> names;
        // XPath positions start at 1, hence the loop from 1 up to and including the count.
        for (int i = 1; i <= converted_count(user_rules); ++i)
            names.push_back(converted_text(user_rules + "[" + std::to_string(i) + "]/name"));
        // Comparing the whole vector checks the order and would also show a doubled or an extra
        // rule.
        EXPECT_EQ(names, r.user);
    }
    // An added rule allows its own name, unlogged, and nothing more.
    ASSERT_EQ(convert_final(actions(action(kUser, 1, http(encoding_rules({"binary"}))))), 0);
    // The source held only binary, so a rule named gzip can only have come from the step.
    const std::string gzip = user_rules + "[name='gzip']";
    EXPECT_EQ(converted_text(gzip + "/string"), "gzip");
    EXPECT_EQ(converted_count(gzip + "/allow"), 1);
    EXPECT_EQ(converted_text(gzip + "/log"), "false");
    // The four children are name, string, allow and log; a fifth would mean the step stored
    // something more.
    EXPECT_EQ(converted_count(gzip + "/*"), 4);
}

// A type 1 action must carry http settings. The first action here breaks that, and the well-formed
// one after it does not save the conversion: the result is -1 and there is no converted document.
TEST_F(FinalStepTest, AnHttpActionWithoutHttpSettingsFailsTheConversion) {
    EXPECT_EQ(convert_final(actions(action("Web", 1, kOutgoing) + action(kUser, 1, http(encoding_rules({}))))), -1);
    EXPECT_EQ(converted_, nullptr);
    EXPECT_NE(error_text().find("final conversion step"), std::string::npos) << error_text();
    // Other proxy types are no HTTP actions.
    ASSERT_EQ(convert_final(actions(action("Out", 9, kOutgoing))), 0) << error_text();
    // The same settings that fail under type 1 come through unchanged in place under type 9.
    EXPECT_EQ(converted_count("/profile/proxy-action-list/proxy-action[proxy-name='Out']/outgoing"), 1);
}

// ---- secondary addresses of items of interface property 6

std::string interface(const std::string &name, const char *kind, int item_type, int property) {
    // The kind is used as a tag name, so it must fit the item type passed with it: the cases pair
    // physical-if with 1 and wireless-if with 7. Each interface gets one item with one secondary
    // address.
    return "<interface>" + el("name", name) + "<if-item-list><item>" + el("item-type", std::to_string(item_type)) +
           "<" + kind + ">" + el("if-property", std::to_string(property)) +
           "<secondary-ip-list><secondary-ip><ip>10.0.0.1</ip></secondary-ip></secondary-ip-list></" + kind +
           "></item></if-item-list></interface>";
}

// Properties 5 and 7 sit on either side of 6, so a comparison by range instead of equality would
// show. The wireless row shows that the kind of item does not matter.
TEST_F(FinalStepTest, OnlyItemsOfProperty6LoseTheirSecondaryAddresses) {
    ASSERT_EQ(convert_final("<interface-list>" + interface("p5", "physical-if", 1, 5) +
                            interface("p6", "physical-if", 1, 6) + interface("w6", "wireless-if", 7, 6) +
                            interface("p7", "physical-if", 1, 7) + "</interface-list>"),
              0)
        << error_text();
    const struct {
        const char *name;
        int lists;
    } rows[] = {{"p5", 1}, {"p6", 0}, {"w6", 0}, {"p7", 1}};
    // The descendant search finds the list under either kind of element, so one path serves the
    // physical and the wireless rows.
    for (const auto &r : rows)
        EXPECT_EQ(converted_count(std::string("/profile/interface-list/interface[name='") + r.name +
                                  "']//secondary-ip-list"),
                  r.lists)
            << r.name;
    // Only the address list goes; the item and its property stay.
    EXPECT_EQ(converted_count("/profile/interface-list/interface[name='p6']//if-property"), 1);
}

// ---- the wireless controller's global passphrase

// A cipher whose stored forms start with "+": "+" and the secret reversed;
// a text starting "+!" does not decipher.
std::optional<std::string> plus_cipher(const char *text, kit::cipher_direction direction) {
    const std::string value = text ? text : "";
    if (direction == kit::ENCIPHER) {
        // rfind with position 0 tests for a prefix. This refusal is what lets a case reach the
        // failure path of enciphering.
        if (value.rfind("refused", 0) == 0) return std::nullopt;
        return "+" + std::string(value.rbegin(), value.rend());
    }
    // The empty test comes first because value[0] is read next. Plain text without a leading "+"
    // is refused as well, which is how a secret not yet enciphered can be told from a stored form.
    if (value.empty() || value[0] != '+' || value.rfind("+!", 0) == 0) return std::nullopt;
    // Reading backwards, the leading "+" comes last, and rend() - 1 stops before it: "+terces"
    // gives "secret".
    return std::string(value.rbegin(), value.rend() - 1);
}

std::string controller(const std::optional<std::string> &passphrase) {
    return "<gateway-wireless-controller><global-settings><gwc-enabled>1</gwc-enabled>" +
           (passphrase ? el("global-passphrase", escaped(*passphrase)) : "") +
           "</global-settings></gateway-wireless-controller>";
}

TEST_F(FinalStepTest, TheGlobalPassphraseIsStoredEnciphered) {
    cipher_scope cipher(plus_cipher);
    const std::string at = "/profile/gateway-wireless-controller/global-settings/global-passphrase";
    // "+terces" deciphers, so it is kept; enciphering it again would give "+secret+". "+!terces"
    // does not decipher, so it is reversed to "secret!+" and gets a "+" in front. An empty
    // passphrase stays empty, where the cipher would have made it "+".
    const struct {
        std::optional<std::string> stored;
        std::string expected;
    } rows[] = {
        {"s3cr'et", "+te'rc3s"},
        {"+terces", "+terces"},    // already enciphered
        {"+!terces", "+secret!+"},  // a "+" the cipher does not take back is a secret
        {"", ""},
        {std::nullopt, "<none>"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.stored.value_or("<absent>"));
        ASSERT_EQ(convert_final(controller(r.stored)), 0) << error_text();
        EXPECT_EQ(converted_text(at), r.expected);
        // The neighbouring setting must survive the change to the passphrase.
        EXPECT_EQ(converted_text("/profile/gateway-wireless-controller/global-settings/gwc-enabled"), "1");
    }
    // No section: nothing to do.
    ASSERT_EQ(convert_final("<alias-list/>"), 0);
    // The step must not create the section when the source has none.
    EXPECT_EQ(converted_count("/profile/gateway-wireless-controller"), 0);
}

TEST_F(FinalStepTest, APassphraseTheCipherRefusesFailsTheConversionWithoutShowingIt) {
    cipher_scope cipher(plus_cipher);
    // The text has no leading "+", so it does not decipher and is passed on for enciphering, which
    // the prefix "refused" makes fail.
    EXPECT_EQ(convert_final(controller(std::string("refused-Xyzzy"))), -1);
    EXPECT_EQ(converted_, nullptr);
    EXPECT_NE(error_text().find("passphrase"), std::string::npos) << error_text();
    // Neither the error nor the information text may contain the secret. Searching for its
    // distinctive tail leaves the message free to use the word "refused".
    EXPECT_EQ(error_text().find("Xyzzy"), std::string::npos);
    EXPECT_EQ(info_text().find("Xyzzy"), std::string::npos);
}

// ---- the Ping service

std::string icmp(int protocol, int type, int code) {
    // Protocol 1 is ICMP, where type 8 is the echo request; protocol 58 is ICMPv6, where it is
    // type 128.
    return "<member><type>1</type>" + el("protocol", std::to_string(protocol)) + el("icmp-type", std::to_string(type)) +
           el("icmp-code", std::to_string(code)) + "</member>";
}
// The service with a blank before its name, which a write back does not
// keep.
std::string ping(const std::string &members, int property = 2) {
    // Property 2 is the default under which the step repairs the service; the row that passes 1
    // expects it to be left alone.
    return "<service-list><service> <name>Ping</name>" + el("property", std::to_string(property)) + "<service-item>" +
           members + "</service-item><idle-timeout>0</idle-timeout></service></service-list>";
}

// The target release decides whether the repair runs: targets 12.6 and 12.6.1 leave the service
// alone, 2026.5.1 does not. The repair sets the ICMP member's code to 0 and adds an ICMPv6 member
// if none is there, and the service is written back only if one of the two was needed.
TEST_F(FinalStepTest, ThePingServiceGainsAnIcmpv6MemberFromRelease1262) {
    const std::string service = "/profile/service-list/service[name='Ping']";
    const std::string v6 = service + "/service-item/member[protocol=58]";
    struct row {
        const char *from, *to;
        std::string body;
        int v6_members;        // members of protocol 58 afterwards
        std::string v4_code;   // the ICMP member's code afterwards
        bool written;
    };
    // The sixth row has code 0 and an ICMPv6 member already, so nothing is written. The fifth
    // differs only in code 3, and that alone causes a write without adding a second ICMPv6 member.
    const row rows[] = {
        {"12.6.0", "12.6.1", ping(icmp(1, 8, 3)), 0, "3", false},
        {"12.5.10", "12.6", ping(icmp(1, 8, 3)), 0, "3", false},
        {"2026.5.0", "2026.5.1", ping(icmp(1, 8, 3)), 1, "0", true},
        {"2026.5.0", "2026.5.1", ping(icmp(1, 8, 0)), 1, "0", true},
        {"2026.5.0", "2026.5.1", ping(icmp(1, 8, 3) + icmp(58, 128, 0)), 1, "0", true},
        {"2026.5.0", "2026.5.1", ping(icmp(1, 8, 0) + icmp(58, 128, 0)), 1, "0", false},
        {"2026.5.0", "2026.5.1", ping(icmp(1, 8, 3), 1), 0, "3", false},  // a user's service
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.from) + " to " + r.to + ": " + r.body);
        ASSERT_EQ(convert_body(r.from, r.body, r.to), 0) << error_text();
        EXPECT_EQ(converted_count(v6), r.v6_members);
        EXPECT_EQ(converted_text(service + "/service-item/member[protocol=1]/icmp-code"), r.v4_code);
        // The blank text node is the trace of a write: one is left if the source element was kept,
        // none if it was replaced.
        EXPECT_EQ(converted_count(service + "/text()[.=' ']"), r.written ? 0 : 1) << "written back";
    }
    // The new member comes last: an echo request of code 0.
    ASSERT_EQ(convert_final(ping(icmp(1, 8, 0))), 0);
    // Position and values are tested in one predicate, so the count is 1 only if the last member
    // has them all.
    EXPECT_EQ(converted_count(service + "/service-item/member[last()][type=1 and protocol=58 and icmp-type=128 and "
                                        "icmp-code=0]"),
              1);
    EXPECT_EQ(converted_count(v6 + "/tls-port"), 0);
}

// ---- the order of the repairs

// The final step called by itself in a conversion session: the driver saves
// nothing after a failure, so only the session shows what ran.
class FinalStepDirectTest : public ConversionTest {
protected:
    // Opening, converting, reading and closing must use the same session number.
    static constexpr int kSession = 7;
    void TearDown() override {
        // The flag keeps a session that was never opened, or was already closed by the test, from
        // being closed here. Closing comes before the base TearDown because it still uses
        // request_.
        if (open_) kit::conversion_close(kSession, &request_);
        open_ = false;
        ConversionTest::TearDown();
    }
    int run_final(const std::string &body) {
        write_source("2026.5.0", body);
        // -100 keeps a failed open apart from the -1 of a failed step.
        if (kit::conversion_open(kSession, source_.c_str()) != 0) return -100;
        // Set before the step runs, so that the session is closed even if the step fails.
        open_ = true;
        request_.target_version = "2026.5.1";
        return conversion::convert_step_final(kSession, &request_, "2026.5.0");
    }
    bool stored(const std::string &xpath) { return kit::exists(kSession, xpath); }
    bool open_ = false;
};

// The rows fix the order: transfer-encoding rules, secondary addresses, passphrase, Ping service.
// In the first row the address list is still there, so the rules ran before it. In the second the
// list is gone but the Ping service is unchanged, so the passphrase lies between them.
TEST_F(FinalStepDirectTest, AFailingRepairStopsTheRepairsAfterIt) {
    cipher_scope cipher(plus_cipher);
    const std::string secondary = "<interface-list>" + interface("p6", "physical-if", 1, 6) + "</interface-list>";
    const std::string ping_service = ping(icmp(1, 8, 0));
    struct row {
        const char *what;
        std::string body;
        int result;
        const char *failed_on;   // in error_text, "" for none
        bool secondary_kept, enciphered, v6_added;
    } rows[] = {
        {"the transfer-encoding rules fail",
         actions(action("Web", 1, kOutgoing)) + secondary + controller(std::string("plain")) + ping_service, -1,
         "transfer-encoding", true, false, false},
        {"the passphrase fails", secondary + controller(std::string("refused-x")) + ping_service, -1, "passphrase",
         false, false, false},
        {"nothing fails", secondary + controller(std::string("plain")) + ping_service, 0, "", false, true, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The previous row's session is closed first, since the number is reused and release()
        // comes next. The last row's session is left to TearDown.
        if (open_) kit::conversion_close(kSession, &request_);
        open_ = false;
        release();
        EXPECT_EQ(run_final(r.body), r.result);
        if (*r.failed_on != '\0') {
            EXPECT_NE(error_text().find(r.failed_on), std::string::npos) << error_text();
        } else {
            EXPECT_EQ(error_text(), "<none>");
        }
        EXPECT_EQ(stored("/profile/interface-list/interface[name='p6']//secondary-ip-list"), r.secondary_kept);
        // "+nialp" is "plain" enciphered, so the path exists only if the passphrase repair ran and
        // stored its result.
        EXPECT_EQ(stored("/profile/gateway-wireless-controller/global-settings[global-passphrase='+nialp']"),
                  r.enciphered);
        EXPECT_EQ(stored("/profile/service-list/service[name='Ping']/service-item/member[protocol=58]"), r.v6_added);
    }
}

}  // namespace
