// Outside security services: sandbox analysis, signature updates, threat
// correlation and the antivirus, Tor-blocking and botnet-detection switches,
// each in the directions the system converts it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/antivirus.h"
#include "mgmtapi/bindings/apt.h"
#include "mgmtapi/bindings/botnet_detection.h"
#include "mgmtapi/bindings/signature_update.h"
#include "mgmtapi/bindings/threat_correlation.h"
#include "mgmtapi/bindings/tor_blocking.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// A section that is only ever written: its rows never decode it.
#define WRITE_ONLY_TYPE(base, record, root) \
    binding_type{root, #record, sizeof(record), base##_init, nullptr, base##_encode, base##_free}

// The host text the decoder supplies for an empty hostname element: a row below feeds one in and
// expects this text in the re-encoded server. An absent hostname does not get it, since there the
// host choice stays at tag 0.
const std::string kDefaultHost = "analysis.sandbox.example";
// Filled in the same way when server-url is present but empty.
const std::string kDefaultUrl = "https://update.signatures.example/";

// Unlike rows::reads, checks no re-encoding; it hides that one here.
binding_row reads(const binding_type &t, const std::string &input, std::vector<std::string> notes = {},
                  xsd verdict = xsd::agrees) {
    // The row keeps the address of t, so t must outlive it; the namespace-scope constants below
    // do, a temporary would not. The 0 is the status the decode must return, and notes are the
    // error records expected even though the decode succeeds, as when an unknown element is passed
    // over.
    return {&t, input, 0, kNotEncoded, std::move(notes), verdict};
}
// Takes the row by value and hands it back, so it can wrap a row from ok, reads or a braced list
// alike. The check receives the record as an untyped pointer, which is why callers wrap their
// lambda in look with the record type; that type must match the one the row's binding decodes.
binding_row with_check(binding_row row, std::function<void(const void *)> check) {
    row.check = std::move(check);
    return row;
}

// Adds nothing to BindingTest; it only gives these tests a suite name of their own.
class SecurityServices : public BindingTest {};

// ==== sandbox analysis ===========================================================

const binding_type kApt = BINDING_RECORD(apt, Apt_Type, "apt");

// Puts action and log first and appends extra after them. No alarm is added by itself, although a
// level needs one: rows that must decode pass it in extra, and the missing-member row simply
// leaves it out.
std::string level(const std::string &tag, const std::string &action, const std::vector<std::string> &extra = {}) {
    return tree(tag, std::vector<std::string>{el("action", action), el("log", 1)} + extra);
}
// Starts with the required switch, so callers list only what follows it. Rows about a missing or
// empty switch build the server with tree directly.
std::string server(const std::vector<std::string> &extra) {
    return tree("server", std::vector<std::string>{el("enabled", "true")} + extra);
}
std::string apt(const std::vector<std::string> &children) { return tree("apt", children); }

// The children of apt may come in any order, but those of server are a fixed sequence starting
// with enabled. A row marked binding_only is one where the binding goes through with something the
// schema does not accept.
TEST_F(SecurityServices, SandboxSettings) {
    const std::string alarm = el("alarm", "Sandbox");
    run("security/apt.xsd",
        {
            // Every sub-record is prepared, the foreign proxy server's defaults included.
            with_check(ok(kApt, "<apt/>"), look<Apt_Type>([](const Apt_Type &r) {
                           // Presence is a bit mask of the optional children that were read. The
                           // rows below show server as 2, high as 8 and medium as 16, while
                           // enabled and log-clean together make 0x41.
                           EXPECT_EQ(r.presence, 0u);
                           EXPECT_EQ(text_of(r.proxy_server.auth), "noauth");
                           // The tag tells which form of host was read: 0 for none, 1 for hostname
                           // and 2 for ip-address.
                           EXPECT_EQ(r.server.host.tag, 0);
                           EXPECT_EQ(text_of(r.low.alarm), "");
                       })),
            // Read in any order and written back in that order.
            with_check(
                ok(kApt, apt({level("low", "Allow", {alarm}), el("submit-pdf", "true"),
                              server({el("ip-address", "192.0.2.10"), el("credential", "c1pher"),
                                      el("api-token", "t0ken"), el("username", "appliance")}),
                              tree("proxy-server", {el("enabled", "true"), el("server-address", "proxy.example"),
                                                    el("port", 3128), el("password", "pw")}),
                              el("enabled", "false"), level("high", "Quarantine", {alarm}),
                              level("medium", "Block", {alarm}), el("log-clean", "true")})),
                look<Apt_Type>([](const Apt_Type &r) {
                    // Eight bits for the eight children in the input, so none was dropped on
                    // account of its unusual position.
                    EXPECT_EQ(r.presence, 0xffu);
                    EXPECT_EQ(r.server.host.tag, 2);
                    // Actions are held as numbers from the name table tested below: Quarantine is
                    // 3, Block is 2 and Allow is 0.
                    EXPECT_EQ(r.high.action, 3);
                    EXPECT_EQ(r.medium.action, 2);
                    EXPECT_EQ(r.low.action, 0);
                })),
            ok(kApt, apt({server({el("ip6-address", "eth1|fe80::10")})})),
            // A server with only its switch: no address, no optional member.
            with_check(ok(kApt, apt({server({})})), look<Apt_Type>([](const Apt_Type &r) {
                           EXPECT_EQ(r.server.host.tag, 0);
                           // The switch was read and the mask is still 0, so a required member has
                           // no presence bit; its absence is a decode error instead.
                           EXPECT_EQ(r.server.presence, 0u);
                       })),
            with_check({&kApt, apt({server({empty("hostname")})}), 0,
                        encodes(apt({server({el("hostname", kDefaultHost)})}))},
                       look<Apt_Type>([](const Apt_Type &r) { EXPECT_EQ(r.server.host.tag, 1); })),
            ok(kApt, apt({server({el("hostname", "eu.sandbox.example")})})),
            {&kApt, apt({tree("server", {empty("enabled")})}), 0, encodes(apt({tree("server", {el("enabled", "false")})}))},
            // Out of sequence: credential after username is passed over.
            with_check(reads(kApt, apt({server({el("username", "u"), el("credential", "c")})}),
                             {unexpected("credential")}, xsd::binding_only),
                       look<Apt_Type>([](const Apt_Type &r) {
                           // Decoding goes on after the note, and what was read before the stray
                           // element is kept.
                           EXPECT_EQ(text_of(r.server.username), "u");
                           EXPECT_EQ(r.server.presence & 2u, 0u) << "credential was skipped";
                       })),
            fails(kApt, apt({tree("server", {el("hostname", "h")})}), MGMT_BIND_MISSING_REQUIRED,
                  {unexpected("hostname"), kMissing}),
            fails(kApt, apt({server({el("ip-address", "192.0.2")})}), MGMT_BIND_PATTERN,
                  {pattern("Ip_Type", "192.0.2")}),
            fails(kApt, apt({server({el("hostname", repeat("h", 256))})}), MGMT_BIND_CONSTRAINT,
                  {constraint("String_255_Type", repeat("h", 256))}),
            // The secrets' texts stay out of the error records.
            fails(kApt, apt({server({el("credential", repeat("c", 514))})}), MGMT_BIND_CONSTRAINT,
                  {secret_constraint("Encrypt_String_513_Type")}),
            fails(kApt, apt({server({el("api-token", repeat("t", 256))})}), MGMT_BIND_CONSTRAINT,
                  {secret_constraint("String_255_Type")}),
            ok(kApt, apt({server({el("credential", repeat("c", 513)), el("api-token", repeat("t", 255))})})),
            fails(kApt, apt({level("high", "allow")}), MGMT_BIND_NOT_IN_SET, {not_in_set("allow")}),
            fails(kApt, apt({tree("high", {empty("action"), el("log", 1)})}), MGMT_BIND_NOT_IN_SET, {not_in_set("")}),
            fails(kApt, apt({tree("high", {el("action", "Drop"), empty("log")})}), MGMT_BIND_EMPTY_VALUE,
                  {kNoContent}),
            fails(kApt, apt({tree("high", {el("action", "Drop"), el("log", 2)})}), MGMT_BIND_NOT_IN_SET,
                  {not_in_set("2")}),
            fails(kApt, apt({level("high", "Drop", {el("alarm", repeat("a", 48))})}), MGMT_BIND_CONSTRAINT,
                  {constraint("Name_Ref_Type", repeat("a", 48))}),
            with_check({&kApt, apt({level("high", "Drop")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
                       look<Apt_Type>([](const Apt_Type &r) { EXPECT_EQ(text_of(r.high.alarm), ""); })),
            // An empty proxy server lacks its switch, as the XSD says.
            fails(kApt, apt({empty("proxy-server")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            with_check({&kApt, apt({empty("enabled"), empty("log-clean")}), 0,
                        encodes(apt({el("enabled", "false"), el("log-clean", "false")}))},
                       look<Apt_Type>([](const Apt_Type &r) { EXPECT_EQ(r.presence, 0x41u); })),
            // A value outside the action table is written, and then refused by the reader and the XSD.
            writes(kApt, set<Apt_Type>([](Apt_Type &r) {
                       // Only the bit for high is set, so the encoder writes that level and
                       // nothing else. The alarm is left as the initialiser made it, which is why
                       // the expected text ends in an empty alarm element.
                       r.presence = 8;
                       // 7 has no name, and the encoder writes the placeholder text rather than
                       // failing. The log member behaves differently: a value outside its set
                       // stops the encode, as the last row shows.
                       r.high.action = 7;
                       r.high.log = 0;
                   }),
                   apt({tree("high", {el("action", "_UNKNOWN_"), el("log", 0), "<alarm></alarm>"})}),
                   xsd::binding_only),
            fails(kApt, apt({tree("high", {el("action", "_UNKNOWN_"), el("log", 0)})}), MGMT_BIND_NOT_IN_SET,
                  {not_in_set("_UNKNOWN_")}),
            refuses_to_write(kApt, set<Apt_Type>([](Apt_Type &r) {
                                 // Without this bit the encoder would leave the server out and not
                                 // come to the host choice at all.
                                 r.presence = 2;
                                 // The encoder picks the element to write from the tag, so a tag
                                 // that matches no alternative has to fail; the number itself
                                 // appears in the error text.
                                 r.server.host.tag = 4;
                             }),
                             MGMT_BIND_INVALID_CHOICE, invalid_choice("4")),
            refuses_to_write(kApt, set<Apt_Type>([](Apt_Type &r) {
                                 r.presence = 16;
                                 // A valid action, so that log is the only member the encoder can
                                 // object to.
                                 r.medium.action = 1;
                                 r.medium.log = 3;
                             }),
                             MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        });
}

// Names are looked up by byte value, case counting; unknown values still have a text.
TEST_F(SecurityServices, SandboxActionNames) {
    // Negative numbers are the expected error status, the others the expected value. "block" fails
    // on case alone, and "Quarantin" shows that a mere prefix of a name is not a match.
    const std::vector<std::pair<std::string, int>> names = {
        {"Allow", 0}, {"Drop", 1}, {"Block", 2}, {"Quarantine", 3}, {"block", -4}, {"", -4}, {"Quarantin", -4}};
    for (const auto &[text, expected] : names) {
        // 99 is no action value, so a lookup that reported success without storing a result would
        // show up as a mismatch.
        uint16_t value = 99;
        // The length is passed separately.
        int status = Apt_Action_Type_from_text(text.c_str(), static_cast<int>(text.size()), &value);
        // Folds status and value into one number: "Drop" gives its value 1, "block" gives its
        // status -4. The two cannot be confused, because the value is unsigned and never negative
        // once widened.
        EXPECT_EQ(status < 0 ? status : static_cast<int>(value), expected) << text;
    }
    // 3 is the last named action and 4 the first number past it, so the two lines test both sides
    // of the table's end.
    EXPECT_STREQ(Apt_Action_Type_to_text(3), "Quarantine");
    EXPECT_STREQ(Apt_Action_Type_to_text(4), "_UNKNOWN_");
}

// ==== signature updates ==========================================================

const binding_type kSignatureUpdate = BINDING_RECORD(signature_update, Signature_Update_Type, "signature-update");

// IPS, GAV and Engine are the required members; callers append optional ones. The rows that leave
// out Engine or empty IPS use tree directly.
std::string services(const std::vector<std::string> &extra) {
    return tree("services",
                std::vector<std::string>{el("IPS", "true"), el("GAV", "true"), el("Engine", "false")} + extra);
}
// Supplies the required server-url and auto-interval but not services, so each caller passes its
// own services element along with the optional members.
std::string update(const std::vector<std::string> &extra) {
    return tree("signature-update",
                std::vector<std::string>{el("server-url", "https://sig.example.net/"), el("auto-interval", 240)} +
                    extra);
}

// The numeric rows fix the edges of the unsigned 32-bit members: 4294967295 is read, 4294967296 is
// too big, and -1 already fails at its sign as a bad character. Both services and the outer
// element take their children in any order.
TEST_F(SecurityServices, SignatureUpdateSettings) {
    run("security/signature-update.xsd",
        {
            with_check(ok(kSignatureUpdate,
                          update({tree("services", {el("TOR", "false"), el("Engine", "true"), el("HDE", "false"),
                                                    el("IAV", "true"), el("GAV", "false"), el("DLP", "true"),
                                                    el("IPS", "true"), el("Botnet", "false"),
                                                    el("Geolocation", "false")}),
                                  el("ews-interval", 4294967295LL), el("proxy-access", "true"),
                                  el("proxy-server-address", "10.0.0.8"), el("proxy-port", 70000),
                                  el("proxy-auth", "basic"), el("proxy-user-name", "u"),
                                  el("proxy-user-domain", "CORP"), el("proxy-password", "secret")})),
                       look<Signature_Update_Type>([](const Signature_Update_Type &r) {
                           // The eight optional members are ews-interval and the seven proxy ones.
                           // The required server-url, auto-interval and services have no bit.
                           EXPECT_EQ(r.presence, 0xffu);
                           // Nine services less the three required ones leave six optional bits,
                           // 0x3f.
                           EXPECT_EQ(r.services.presence, 0x3fu);
                           // The port is not limited to 65535. Narrowing the field to 16 bits
                           // would turn 70000 into 4464 and fail here.
                           EXPECT_EQ(r.proxy_port, 70000u);
                       })),
            // A service without IAV keeps it absent.
            with_check(ok(kSignatureUpdate, update({services({})})),
                       look<Signature_Update_Type>([](const Signature_Update_Type &r) {
                           EXPECT_EQ(r.services.presence, 0u);
                           // An absent member still holds its default, on for Botnet and off for
                           // IAV. The value alone therefore cannot tell whether the element was
                           // there; presence has to be consulted.
                           EXPECT_EQ(r.services.Botnet, 1);
                           EXPECT_EQ(r.services.IAV, 0);
                       })),
            with_check({&kSignatureUpdate,
                        tree("signature-update", {empty("server-url"), empty("auto-interval"), empty("ews-interval"),
                                                  services({empty("Botnet"), empty("DLP")}), empty("proxy-port")}),
                        0,
                        encodes(tree("signature-update",
                                     {el("server-url", kDefaultUrl), el("auto-interval", 60), el("ews-interval", 5),
                                      services({el("Botnet", "true"), el("DLP", "false")}), el("proxy-port", 0)}))},
                       look<Signature_Update_Type>([](const Signature_Update_Type &r) {
                           // An empty element counts as present and takes its default: 9 is
                           // ews-interval and proxy-port, whose bits are 1 and 8.
                           EXPECT_EQ(r.presence, 9u);
                           // Botnet and DLP, the two optional services given as empty elements.
                           EXPECT_EQ(r.services.presence, 6u);
                       })),
            // A missing required member fails the decode.
            {&kSignatureUpdate, tree("signature-update", {services({})}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            fails(kSignatureUpdate, update({tree("services", {empty("IPS"), el("GAV", "1"), el("Engine", "0")})}),
                  MGMT_BIND_EMPTY_VALUE, {kNoContent}),
            fails(kSignatureUpdate, update({services({el("TOR", "yes")})}), MGMT_BIND_INVALID_VALUE, {kBadBoolean}),
            fails(kSignatureUpdate, update({services({}), el("proxy-port", -1)}), MGMT_BIND_BAD_CHARACTER,
                  {kBadCharacter}),
            fails(kSignatureUpdate, update({services({}), el("ews-interval", 4294967296LL)}), MGMT_BIND_TOO_BIG,
                  {kTooBig}),
            {&kSignatureUpdate, update({tree("services", {el("IPS", "true"), el("GAV", "true")})}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            refuses_to_write(kSignatureUpdate, set<Signature_Update_Type>([](Signature_Update_Type &r) {
                                 // The order array lists member indexes in the sequence they are
                                 // written, which is how a decoded record gets its original order
                                 // back. Services has nine members, so 0 to 8 are valid and 9 is
                                 // the first index outside. No presence bit is needed to reach it,
                                 // because services is required.
                                 r.services.order[2] = 9;
                             }),
                             MGMT_BIND_ORDER_INDEX,
                             "Element index 9 not within bounds of ASN.1 SET or XSD all type"),
        });
}

// ==== service switches ===========================================================

const binding_type kThreatCorrelation =
    BINDING_RECORD(threat_correlation, Threat_Correlation_Type, "threat-correlation");
// There is no decode function in this binding, so its rows may only be writes or refuses_to_write.
const binding_type kAntivirus = WRITE_ONLY_TYPE(antivirus, Antivirus_Type, "antivirus");
const binding_type kTorBlocking = WRITE_ONLY_TYPE(tor_blocking, Tor_Blocking_Type, "tor-blocking");
// The opposite case: this section is only decoded, so its rows use the local reads, which expects
// no encoding, or fails.
const binding_type kBotnet = BINDING_READ_ONLY(botnet_detection, Botnet_Detection_Type, "botnet-detection");

// The switch here is written as 1 or 0, not as true or false, and 2 is refused as outside that
// set. The account-id rows sit on both sides of the limit: 513 characters pass and 514 do not.
TEST_F(SecurityServices, ThreatCorrelation) {
    auto tc = [](const std::vector<std::string> &children) { return tree("threat-correlation", children); };
    run("security/threat-correlation.xsd",
        {
            with_check(ok(kThreatCorrelation, "<threat-correlation/>"),
                       look<Threat_Correlation_Type>([](const Threat_Correlation_Type &r) { EXPECT_EQ(r.presence, 0u); })),
            ok(kThreatCorrelation, tc({el("account-id", repeat("x", 513)), el("enabled", 1)})),
            with_check({&kThreatCorrelation, tc({empty("enabled")}), 0, encodes(tc({el("enabled", 0)}))},
                       look<Threat_Correlation_Type>([](const Threat_Correlation_Type &r) { EXPECT_EQ(r.presence, 1u); })),
            fails(kThreatCorrelation, tc({el("enabled", 2)}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
            fails(kThreatCorrelation, tc({el("account-id", repeat("x", 514))}), MGMT_BIND_CONSTRAINT,
                  {secret_constraint("Encrypt_String_513_Type")}),
            refuses_to_write(kThreatCorrelation, set<Threat_Correlation_Type>([](Threat_Correlation_Type &r) {
                                 // Marks enabled as present; the row above that decodes an empty
                                 // enabled shows the same mask.
                                 r.presence = 1;
                                 // The record has two members, so 0 and 1 are the valid indexes
                                 // and 2 is the first one the encoder must refuse.
                                 r.order[0] = 2;
                             }),
                             MGMT_BIND_ORDER_INDEX, "Element index 2 not within bounds of ASN.1 SET or XSD all type"),
        });
}

// Three separate runs, because every section is checked against its own schema.
TEST_F(SecurityServices, SwitchesInTheDirectionsUsed) {
    // The function given to set runs on a freshly initialised record before it is encoded, so the
    // first row can use it to look at a default. That row also shows that a default alone is not
    // written: scan_mode is 1, but with presence 0 only the empty root comes out.
    run("security/antivirus.xsd",
        {
            writes(kAntivirus, set<Antivirus_Type>([](Antivirus_Type &r) { EXPECT_EQ(r.scan_mode, 1); }),
                   "<antivirus/>"),
            writes(kAntivirus, set<Antivirus_Type>([](Antivirus_Type &r) { r.presence = 1; }),
                   tree("antivirus", {el("scan-mode", 1)})),
            writes(kAntivirus, set<Antivirus_Type>([](Antivirus_Type &r) {
                       r.presence = 1;
                       // The mode is a signed number that the encoder writes as it stands, without
                       // a check against a set such as the one that stops enabled = 2 for Tor
                       // blocking.
                       r.scan_mode = -1;
                   }),
                   tree("antivirus", {el("scan-mode", -1)})),
        });
    run("security/tor-blocking.xsd",
        {
            writes(kTorBlocking, set<Tor_Blocking_Type>([](Tor_Blocking_Type &r) { EXPECT_EQ(r.enabled, 1); }),
                   "<tor-blocking/>"),
            writes(kTorBlocking, set<Tor_Blocking_Type>([](Tor_Blocking_Type &r) { r.presence = 1; }),
                   tree("tor-blocking", {el("enabled", 1)})),
            refuses_to_write(kTorBlocking, set<Tor_Blocking_Type>([](Tor_Blocking_Type &r) {
                                 // The bit must be set for the bad value to matter, since a member
                                 // not marked present is left out, as in the first row of this
                                 // run.
                                 r.presence = 1;
                                 r.enabled = 2;
                             }),
                             MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        });
    // The first two rows end with the same value, 1, and differ only in presence; the third reads
    // 0, which proves that the value comes from the input and not just from the default. An
    // unknown element after the switch is noted and passed over.
    run("security/botnet-detection.xsd",
        {
            with_check(reads(kBotnet, "<botnet-detection/>"), look<Botnet_Detection_Type>([](const Botnet_Detection_Type &r) {
                           EXPECT_EQ(r.presence, 0u);
                           EXPECT_EQ(r.enabled, 1);
                       })),
            with_check(reads(kBotnet, tree("botnet-detection", {empty("enabled")})),
                       look<Botnet_Detection_Type>([](const Botnet_Detection_Type &r) {
                           // Present but empty: the bit is set and the value is the default.
                           EXPECT_EQ(r.presence, 1u);
                           EXPECT_EQ(r.enabled, 1);
                       })),
            with_check(reads(kBotnet, tree("botnet-detection", {el("enabled", 0)})),
                       look<Botnet_Detection_Type>([](const Botnet_Detection_Type &r) { EXPECT_EQ(r.enabled, 0); })),
            reads(kBotnet, tree("botnet-detection", {el("enabled", 1), el("threshold", 5)}), {unexpected("threshold")},
                  xsd::binding_only),
            fails(kBotnet, tree("botnet-detection", {el("enabled", -1)}), MGMT_BIND_NOT_IN_SET, {not_in_set("-1")}),
        });
}

// ==== validated writes through the public edit operations ========================

class SecurityServicesWrites : public SchemaWritesTest {
protected:
    static std::string get(const std::string &xpath) {
        char *text = _mgmtapi_get(0, xpath.c_str());
        std::string out = text != nullptr ? text : "<none>";
        mgmtapi_free(text);
        return out;
    }
};

// The steps depend on each other: the session starts with an empty threat-correlation, the first
// update fills it, and the refused one is then measured against what the first left behind. That
// is why the setup uses ASSERT_EQ, which ends the test if the session cannot be opened.
TEST_F(SecurityServicesWrites, ThreatCorrelationWrittenAndAFacetBreakingOneRefused) {
    // The built-in aliases and service the threat-response policy names.
    ASSERT_EQ(mgmtapi_init(0,
                           "<profile><alias-list><alias><name>Any-Trusted</name><alias-member-list/></alias>"
                           "<alias><name>Any-Optional</name><alias-member-list/></alias>"
                           "<alias><name>Kelbryn</name><alias-member-list/></alias></alias-list><service-list>"
                           "<service><name>QV-HZR-Host-Sensor</name></service></service-list><threat-correlation/>"
                           "</profile>",
                           MGMTAPI_SOURCE_DIR "/data"),
              0);
    // Serves both as the target of the updates and as the prefix for reading single members back.
    const std::string section = "/profile/threat-correlation";
    const std::string written = tree("threat-correlation", {el("enabled", 1), el("account-id", "acct-7")});
    // On failure the session's error texts are printed, since the status alone does not say which
    // rule was broken.
    EXPECT_EQ(mgmtapi_update(0, section.c_str(), written.c_str()), 0)
        << testing::PrintToString(session_error_texts(0));
    EXPECT_EQ(get(section + "/enabled"), el("enabled", 1));

    // One character over the limit, with a valid enabled beside it, so account-id is the only
    // reason to refuse.
    const std::string bad = tree("threat-correlation", {el("enabled", 1), el("account-id", repeat("x", 514))});
    EXPECT_EQ(mgmtapi_update(0, section.c_str(), bad.c_str()), -1);
    // Comparing the whole list also proves that this is the only message in the session. It gives
    // the length and the limit but not the rejected value.
    EXPECT_EQ(session_error_texts(0),
              std::vector<std::string>{"The element \"account-id\" has a length of 514, which exceeds the maximum length of 513."});
    EXPECT_EQ(get(section + "/account-id"), el("account-id", "acct-7")) << "a refused update changes nothing";
}

}  // namespace
