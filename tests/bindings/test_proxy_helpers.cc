// The proxy helper settings: spam classification, quarantine server,
// signature engine and the Sitegate web filter.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/ctspam.h"
#include "mgmtapi/bindings/quarantine.h"
#include "mgmtapi/bindings/sigeng.h"
#include "mgmtapi/bindings/sitegate.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// ---- expected texts -------------------------------------------------------

std::string order_index(int entry) {
    // The number is the entry found in a record's order array, printed in decimal, so
    // order_index(21) gives "Element index 21 not within bounds...". The rows pass the first
    // number past the record's last member, such as 21 for a record whose members are numbered 0
    // to 20.
    return "Element index " + std::to_string(entry) + " not within bounds of ASN.1 SET or XSD all type";
}

// ---- row builders -----------------------------------------------------------

const std::function<void(void *)> kUntouched = [](void *) {};

// Taking the array by reference lets the compiler deduce N, so the whole order array is compared.
// An expected list of the wrong length then fails as well; a plain pointer parameter would lose
// the length.
template <size_t N>
std::vector<int> order_of(const uint8_t (&order)[N]) {
    // The uint8_t entries widen to int here, so they compare directly with the lists of int in the
    // rows and a mismatch prints plain numbers.
    return std::vector<int>(order, order + N);
}

// An empty fixture over BindingTest. It adds no state of its own, so tests using it share nothing
// through it and build their tables of rows locally.
class ProxyHelperSettings : public BindingTest {};

// ==== spam classification =========================================================

const binding_type kCtspam = BINDING_RECORD(ctspamConfigType, ctspamConfigType, "ctspam");

// Keeps the children in the order given. That matters because the decoder records document order
// and writes the members back in it.
std::string ctspam(const children &kids) { return tree("ctspam", kids); }
// The smallest content that satisfies the one required member of ctspam. Its own members are
// optional, so the empty element decodes, and a fresh record writes the same text; it can
// therefore stand unchanged in both inputs and expected outputs.
const std::string kConnection = empty("connection-string");

// Builds one table and hands it to run() at the end. A row pairs the record type with a document
// or a setter and with the expected text or status; the look callbacks inspect the record after
// decoding, and the set callbacks prepare or check it before encoding.
TEST_F(ProxyHelperSettings, SpamClassification) {
    // Constraint messages name the record type and the C field, with underscores, not the
    // hyphenated element name used in the document.
    const std::string threshold = "ctspamConfigType.confirmed_spam_threshold";
    const std::vector<binding_row> rows = {
        // A fresh record writes only its required connection string.
        writes(kCtspam, set<ctspamConfigType>([](ctspamConfigType &r) {
                   // The defaults are checked in the setter, before anything is encoded. The
                   // record already holds 64, 90 and so on, yet the expected text has none of
                   // them: a default held in a field does not by itself make an optional member
                   // appear.
                   EXPECT_EQ(r.max_threads, 64u);
                   EXPECT_EQ(r.confirmed_spam_threshold, 90);
                   EXPECT_EQ(r.enable_dns_cache, 1u);
                   // The proxy port is held as a text here, not as a number, so it is compared as
                   // "8080".
                   EXPECT_EQ(text_of(r.connection_string.proxy_port), "8080");
               }),
               ctspam({kConnection})),
        reads(kCtspam, ctspam({kConnection, empty("max-threads")}),
              encodes(ctspam({kConnection, el("max-threads", "64")})), look<ctspamConfigType>([](const ctspamConfigType &r) {
                  EXPECT_EQ(r.max_threads, 64u);
                  // An empty max-threads counts as present: it sets bit 3 and stores the default,
                  // which is why the element is written back with 64 in it. The connection string
                  // was read too but sets no bit, because it is required.
                  EXPECT_EQ(r.presence, 1u << 3);
              })),
        // Document order is kept.
        reads(kCtspam, ctspam({el("suspected-spam-threshold", "70"), kConnection, el("enable-direct-dns", "true")}),
              kSame, look<ctspamConfigType>([](const ctspamConfigType &r) {
                  // Members are numbered in schema order. The three that were read move to the
                  // front in document order: 15 is the suspected threshold, 0 the connection
                  // string, 17 the direct DNS switch. The unseen ones follow in ascending order,
                  // so the array still holds each number from 0 to 20 once.
                  EXPECT_EQ(order_of(r.order), (std::vector<int>{15, 0, 17, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                                                 14, 16, 18, 19, 20}));
              })),
        // The signed thresholds and the region have ranges.
        ok(kCtspam, ctspam({kConnection, el("confirmed-spam-threshold", "1"), el("suspected-spam-threshold", "99"),
                            el("server-region", "3")})),
        fails(kCtspam, ctspam({kConnection, el("confirmed-spam-threshold", "0")}), MGMT_BIND_CONSTRAINT,
              {constraint(threshold, "0")}),
        fails(kCtspam, ctspam({kConnection, el("confirmed-spam-threshold", "100")}), MGMT_BIND_CONSTRAINT,
              {constraint(threshold, "100")}),
        fails(kCtspam, ctspam({kConnection, el("server-region", "4")}), MGMT_BIND_CONSTRAINT,
              {constraint("ctspamConfigType.server_region", "4")}),
        // A negative value is reported as given.
        fails(kCtspam, ctspam({kConnection, el("server-region", "-1")}), MGMT_BIND_CONSTRAINT,
              {constraint("ctspamConfigType.server_region", "-1")}),
        refuses_to_write(kCtspam, set<ctspamConfigType>([](ctspamConfigType &r) {
                             // 100 is one above the highest accepted value, 99. The encoder
                             // applies the same range as the decoder, so a value assigned in code
                             // is refused just as one read from a document is.
                             r.suspected_spam_threshold = 100;
                             // Assigning the field does not mark the member present, so the bit is
                             // set by hand. Bit 14 belongs to member 15, the number seen for this
                             // element in the order array above: the connection string is member 0
                             // and has no bit, which puts the bits one behind the member numbers.
                             r.presence |= 1u << 14;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("ctspamConfigType.suspected_spam_threshold", "100")),
        fails(kCtspam, ctspam({kConnection, el("cache-size", "1O")}), MGMT_BIND_BAD_CHARACTER, {kBadCharacter}),
        fails(kCtspam, ctspam({kConnection, empty("rbl-max-ips"), el("rbl-max-ips", "2")}), MGMT_BIND_DUPLICATE,
              {kDuplicate}),
        // Without a connection string the decode fails.
        fails(kCtspam, ctspam({el("spam-threshold", "5")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // The connection string: empty elements take their defaults, never the empty text.
        reads(kCtspam, ctspam({tree("connection-string", {empty("temp-dir"), empty("proxy-port"), empty("proxy-auth"),
                                                          empty("proxy-password")})}),
              encodes(ctspam({tree("connection-string", {el("temp-dir", "/tmp"), el("proxy-port", "8080"),
                                                         el("proxy-auth", "NoAuth"), el("proxy-password", "")})})),
              look<ctspamConfigType>([](const ctspamConfigType &r) {
                  // The element was there but empty, so the default text is stored and then
                  // written back. The password differs in that its default is itself empty.
                  EXPECT_EQ(text_of(r.connection_string.proxy_auth), "NoAuth");
                  // URI was not in the document at all. The field still holds its initial value,
                  // while the expected text leaves the element out.
                  EXPECT_EQ(text_of(r.connection_string.URI), "/SpamResolverNG/SpamResolverNG.dll?DoNewRequest");
              })),
        // Its members come in a fixed order.
        reads(kCtspam, ctspam({tree("connection-string", {el("proxy-port", "3128"), el("URI", "/r")})}),
              encodes(ctspam({tree("connection-string", {el("proxy-port", "3128")})})), {}, {unexpected("URI")},
              xsd::binding_only),
        // The model lists.
        ok(kCtspam, ctspam({kConnection, tree("max-threads-list", {tree("max-threads", {el("model", "M470"),
                                                                                      el("value", "128")})}),
                            empty("vod-max-scan-file-size-list")})),
        refuses_to_write(kCtspam, set<ctspamConfigType>([](ctspamConfigType &r) { r.order[20] = 21; }),
                         MGMT_BIND_ORDER_INDEX, order_index(21)),
    };
    // The table runs against a single schema file, so a new row has to use elements that this
    // schema describes or state the failure it expects.
    run("proxy/ctspam.xsd", rows);
}

// ==== quarantine server ===========================================================

const binding_type kQuarantine = BINDING_RECORD(quarantineConfigType, quarantineConfigType, "quarantine");

// Children are passed in document order, and the order counts: with port ahead of address the
// decode fails as if the address were missing.
std::string quarantine(const children &kids) { return tree("quarantine", kids); }

// The address is required and has no default, while port and uri are optional and have one. The
// two directions treat a missing address differently: decoding fails, but encoding a fresh record
// succeeds and writes an empty address element.
TEST_F(ProxyHelperSettings, Quarantine) {
    // The port has no port range here, just the width of its 32-bit field. 4294967295, which is
    // 2^32 - 1, is accepted, and 4294967296 fails as too big for the variable rather than as a
    // constraint.
    const std::vector<binding_row> rows = {
        reads(kQuarantine, quarantine({el("address", "10.0.1.5")}), kSame,
              look<quarantineConfigType>([](const quarantineConfigType &r) {
                  // The address alone was given. Being required it has no presence bit, so the
                  // word stays 0, while port and uri already hold their defaults from
                  // initialisation.
                  EXPECT_EQ(r.presence, 0u);
                  EXPECT_EQ(r.port, 80u);
                  EXPECT_EQ(text_of(r.uri), "/quarantine/put");
              })),
        reads(kQuarantine, quarantine({el("address", "q.example"), empty("port"), empty("uri")}),
              encodes(quarantine({el("address", "q.example"), el("port", "80"), el("uri", "/quarantine/put")}))),
        ok(kQuarantine, quarantine({el("address", "q"), el("port", "4294967295"), el("uri", "/in")})),
        fails(kQuarantine, quarantine({el("address", "q"), el("port", "4294967296")}), MGMT_BIND_TOO_BIG,
              {"Value will not fit in target variable"}),
        fails(kQuarantine, "<quarantine/>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // The address comes first: another child in its place fails the decode.
        fails(kQuarantine, quarantine({el("port", "81"), el("address", "q")}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        // A record without an address writes it empty.
        writes(kQuarantine, kUntouched, quarantine({el("address", "")})),
    };
    run("proxy/quarantine.xsd", rows);
}

// ==== signature engine ============================================================

const binding_type kSigeng = BINDING_RECORD(sigengConfigType, sigengConfigType, "sigeng");
// A profile is normally an entry of the list inside sigeng. A binding of its own lets a row decode
// a single profile as the root element and look at its order array and property without the list
// around it.
const binding_type kAppsProfile =
    BINDING_RECORD(sigengConfigType_apps_block_profile, sigengConfigType_apps_block_profile, "apps-block-profile");

std::string sigeng(const children &kids) { return tree("sigeng", kids); }
// Turns bare values into one sid element each, in the order given, so that a row about signature
// patterns needs to state just the signatures.
std::string sids(const children &values) {
    children kids;
    for (const std::string &v : values) kids.push_back(el("sid", v));
    return tree("ips-signature-exception-list", kids);
}
std::string apps_profile(const children &kids) { return tree("apps-block-profile", kids); }

// The sigeng record has no required member, so an empty root element is a complete document. The
// profiles inside it do have one, the profile name, and leaving it out fails the decode.
TEST_F(ProxyHelperSettings, SignatureEngine) {
    const std::vector<binding_row> rows = {
        writes(kSigeng, set<sigengConfigType>([](sigengConfigType &r) {
                   // The fields hold their defaults, apps on and depth 3, but with no presence bit
                   // set the record is written as an empty root element.
                   EXPECT_EQ(r.apps, 1u);
                   EXPECT_EQ(r.depth, 3u);
               }),
               "<sigeng/>"),
        reads(kSigeng, sigeng({empty("apps"), empty("depth")}),
              encodes(sigeng({el("apps", "true"), el("depth", "3")})), look<sigengConfigType>([](const sigengConfigType &r) {
                  // The two empty elements set bits 1 and 4, so the word is 2 + 16 = 18. The bits
                  // of members that were not in the document stay clear.
                  EXPECT_EQ(r.presence, (1u << 1) | (1u << 4));
                  EXPECT_EQ(r.apps, 1u);
              })),
        reads(kSigeng, sigeng({el("av", "1"), el("ips", "0")}), encodes(sigeng({el("av", "true"), el("ips", "false")}))),
        fails(kSigeng, sigeng({el("av", "yes")}), MGMT_BIND_INVALID_VALUE, {kBadBoolean}),
        fails(kSigeng, sigeng({el("av", "true"), el("av", "false")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        // Exempt signatures: two capital letters, a hyphen and digits.
        reads(kSigeng, sigeng({sids({"IP-1100", "AV-7"})}), kSame, look<sigengConfigType>([](const sigengConfigType &r) {
                  // The list hands out pointers to its text entries. They are copied into strings
                  // so that the comparison is by content and not by address.
                  std::vector<std::string> got;
                  for (const mgmt_text *t : items<mgmt_text>(r.ips_signature_exception_list._elemList))
                      got.push_back(text_of(*t));
                  // The vectors are compared in sequence, so this also pins the list order:
                  // "IP-1100" was first in the document and must come first here.
                  EXPECT_EQ(got, (std::vector<std::string>{"IP-1100", "AV-7"}));
              })),
        fails(kSigeng, sigeng({sids({"ip-1"})}), MGMT_BIND_PATTERN, {pattern("ipsSidType", "ip-1")}),
        fails(kSigeng, sigeng({sids({"IPS-1"})}), MGMT_BIND_PATTERN, {pattern("ipsSidType", "IPS-1")}),
        fails(kSigeng, sigeng({sids({"IP-"})}), MGMT_BIND_PATTERN, {pattern("ipsSidType", "IP-")}),
        refuses_to_write(kSigeng, set<sigengConfigType>([](sigengConfigType &r) { r.order[0] = 7; }),
                         MGMT_BIND_ORDER_INDEX, order_index(7)),
        // Application-blocking profiles.
        ok(kSigeng, sigeng({tree("apps-block-profile-list",
                                 {apps_profile({el("profile-name", "a")}),
                                  apps_profile({el("profile-name", "b"), el("description", "d")})})})),
        reads(kAppsProfile, apps_profile({el("property", "-3"), el("profile-name", "p")}), kSame,
              look<sigengConfigType_apps_block_profile>([](const sigengConfigType_apps_block_profile &r) {
                  // The property is signed, so -3 is kept as it stands. It has no default to fall
                  // back on: an empty property element fails for want of content.
                  EXPECT_EQ(r.property, -3);
                  // property is member 2 and profile-name member 0, in the order the document
                  // gives them. The unseen members 1 and 3 follow.
                  EXPECT_EQ(order_of(r.order), (std::vector<int>{2, 0, 1, 3}));
              })),
        ok(kAppsProfile, apps_profile({el("profile-name", "p"),
                                       tree("applications", {tree("fallthrough", {empty("deny"), el("log", "true")})})})),
        fails(kAppsProfile, apps_profile({el("profile-name", "p"), empty("property")}), MGMT_BIND_EMPTY_VALUE,
              {kNoContent}),
        fails(kAppsProfile, apps_profile({el("description", "")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        refuses_to_write(kAppsProfile,
                         set<sigengConfigType_apps_block_profile>([](sigengConfigType_apps_block_profile &r) {
                             // The profile name is the required member, so it is filled in first;
                             // the wrong order entry is then the one thing the row sets out to
                             // have refused.
                             r.profile_name.text = heap_text("p");
                             // Four members are numbered 0 to 3, so 4 is the first number out of
                             // bounds. It is put in the last slot to show that the check reaches
                             // the end of the array.
                             r.order[3] = 4;
                         }),
                         MGMT_BIND_ORDER_INDEX, order_index(4)),
    };
    run("proxy/sigeng.xsd", rows);
}

// ==== Sitegate web filter =========================================================

const binding_type kSitegate = BINDING_RECORD(sitegateConfigType, sitegateConfigType, "sitegate");
// Servers and override settings are parts of the sitegate element. With bindings of their own,
// their rows can decode one part without repeating the required members of the parent.
const binding_type kServer = BINDING_RECORD(sitegateConfigType_server, sitegateConfigType_server, "server");
const binding_type kOverride = BINDING_RECORD(sitegateConfigType_override, sitegateConfigType_override, "override");

// The smallest exceptions element used here: no rules, just a fallthrough with an action. The
// action cannot be left out on writing, as the row for the untouched sitegate record shows.
const std::string kExceptions = tree("exceptions", {tree("fallthrough", {empty("allow")})});
// A complete sitegate element; `before` and `after` go around the required
// timeout, bypass, cache size and exceptions.
std::string sitegate(const children &servers, const children &after = {}) {
    // The sequence is the schema's and must be kept, because the decoder looks for required
    // members in their place. The server list may be empty, so sitegate({}) is a complete
    // document. The first part is spelled children{...} because a bare braced list cannot be an
    // operand of +.
    return tree("sitegate", children{tree("server-list", servers), el("server-timeout", "10"),
                                     el("server-bypass", "false"), el("cache-size", "500"), kExceptions} +
                                after);
}
std::string server(const children &kids) { return tree("server", kids); }
std::string override_el(const children &kids) { return tree("override", kids); }

// The rows go from the whole element down to one server and then the override settings. In the
// sitegate element a required member is looked for at its place in the sequence, so leaving out
// server-timeout fails once server-bypass turns up there. The override record instead has an order
// array and accepts its members as they come.
TEST_F(ProxyHelperSettings, Sitegate) {
    const std::vector<binding_row> rows = {
        reads(kSitegate, sitegate({}), kSame, look<sitegateConfigType>([](const sitegateConfigType &r) {
                  // The required members have no presence bits, so a document holding just those
                  // gives 0. The 10 and 500 are the values that sitegate() puts in.
                  EXPECT_EQ(r.presence, 0u);
                  EXPECT_EQ(r.server_timeout, 10u);
                  EXPECT_EQ(r.cache_size, 500u);
              })),
        ok(kSitegate, tree("sitegate", {tree("server-list", {server({el("hostname", "sg1.example"), el("port", "80"),
                                                                     el("transport", "TCP")})}),
                                        el("use-cloud-service", "true"), el("local-server", "10.0.0.9"),
                                        el("server-timeout", "0"),
                                        tree("server-timeout-action", {empty("allow"), el("log", "true")}),
                                        el("server-bypass", "true"), tree("server-bypass-action", {empty("deny")}),
                                        el("cache-size", "4294967295"),
                                        tree("categories", {tree("fallthrough", {empty("allow")})}), kExceptions,
                                        el("global-exception", "*.example.com"),
                                        override_el({el("enabled", "true")})})),
        // Required members in their place.
        fails(kSitegate,
              tree("sitegate", {empty("server-list"), el("server-bypass", "false"), el("cache-size", "1"), kExceptions}),
              MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        fails(kSitegate,
              tree("sitegate", {empty("server-list"), el("server-timeout", "1"), el("server-bypass", "false"),
                                empty("cache-size"), kExceptions}),
              MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        reads(kSitegate,
              tree("sitegate", {empty("server-list"), empty("use-cloud-service"), el("server-timeout", "1"),
                                empty("server-bypass"), el("cache-size", "1"), kExceptions}),
              encodes(tree("sitegate", {empty("server-list"), el("use-cloud-service", "false"), el("server-timeout", "1"),
                                        el("server-bypass", "false"), el("cache-size", "1"), kExceptions}))),
        // A fresh record has no action in its exceptions' fallthrough yet.
        refuses_to_write(kSitegate, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        // Servers: the address is optional.
        reads(kServer, server({el("port", "15868"), el("transport", "UDP")}), kSame,
              look<sitegateConfigType_server>([](const sitegateConfigType_server &r) {
                  // Tag 0 means that no address form was read, which is allowed because the
                  // address is optional.
                  EXPECT_EQ(r.server_address.tag, 0u);
                  // UDP is number 0, the same value as a zeroed field, so the next row reads TCP,
                  // number 1, to show that the text is really translated.
                  EXPECT_EQ(r.transport, 0u);
              })),
        reads(kServer, server({el("address", "192.168.10.2"), el("port", "0"), el("transport", "TCP")}), kSame,
              look<sitegateConfigType_server>([](const sitegateConfigType_server &r) {
                  // The tag tells which address form was read: the address element gives 2. Code
                  // that uses the address has to look at the tag before it reads the value.
                  EXPECT_EQ(r.server_address.tag, 2u);
                  EXPECT_EQ(r.transport, 1u);
              })),
        ok(kServer, server({el("address-ipv6", "fe80::1"), el("port", "65535"), el("transport", "TCP")})),
        fails(kServer, server({el("address", "192.168.10.256"), el("port", "1"), el("transport", "TCP")}),
              MGMT_BIND_PATTERN, {pattern("ipv4AddrType", "192.168.10.256")}),
        fails(kServer, server({el("port", "65536"), el("transport", "TCP")}), MGMT_BIND_CONSTRAINT,
              {constraint("portType", "65536")}),
        fails(kServer, server({el("port", "1"), el("transport", "tcp")}), MGMT_BIND_NOT_IN_SET, {not_in_set("tcp")}),
        fails(kServer, server({el("hostname", "h"), el("transport", "TCP")}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        refuses_to_write(kServer, set<sitegateConfigType_server>([](sitegateConfigType_server &r) {
                             // The tag and the presence bit are separate fields. Both are set, so
                             // the encoder meets an address marked as present whose tag 4 matches
                             // no known form.
                             r.server_address.tag = 4;
                             r.presence |= 1u;
                         }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("4")),
        writes(kServer, set<sitegateConfigType_server>([](sitegateConfigType_server &r) {
                   // The number 2 lies past UDP (0) and TCP (1). The encoder does not refuse it
                   // but writes the placeholder text, unlike the override type further down, where
                   // a number outside the set stops the write.
                   r.port = 53;
                   r.transport = 2;
               }),
               server({el("port", "53"), el("transport", "_UNKNOWN_")}), xsd::binding_only),
        // Override settings.
        reads(kOverride, override_el({empty("type"), empty("max-time"), empty("idle-timeout"), empty("password")}),
              encodes(override_el({el("type", "1"), el("max-time", "1440"), el("idle-timeout", "5"), el("password", "")})),
              look<sitegateConfigType_override>([](const sitegateConfigType_override &r) {
                  // The bits are listed in document order: type 1, max-time 5, idle-timeout 4,
                  // password 2. Together they make 2 + 32 + 16 + 4 = 54. The empty password counts
                  // as present and is written back as an empty text.
                  EXPECT_EQ(r.presence, (1u << 1) | (1u << 5) | (1u << 4) | (1u << 2));
              })),
        reads(kOverride, override_el({el("max-time", "60"), el("enabled", "true")}), kSame,
              look<sitegateConfigType_override>([](const sitegateConfigType_override &r) {
                  // max-time is member 5 and enabled member 0; the six unseen members follow in
                  // ascending order. The numbers match the presence bits here, as max-time is also
                  // bit 5.
                  EXPECT_EQ(order_of(r.order), (std::vector<int>{5, 0, 1, 2, 3, 4, 6, 7}));
              })),
        ok(kOverride, override_el({el("type", "2"), tree("sg-user-group-list", {el("sg-user-group", "Staff"),
                                                                               el("sg-user-group", "Guests")})})),
        fails(kOverride, override_el({el("type", "3")}), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        refuses_to_write(kOverride, set<sitegateConfigType_override>([](sitegateConfigType_override &r) {
                             // An empty type element gives 1, and the accepted values are 1 and 2,
                             // so 0 has to be assigned in code. Bit 1 marks the type as present.
                             r.type = 0;
                             r.presence |= 1u << 1;
                         }),
                         MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        fails(kOverride, override_el({el("log", "true"), el("log", "true")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        refuses_to_write(kOverride, set<sitegateConfigType_override>([](sitegateConfigType_override &r) {
                             // The eight members are numbered 0 to 7, so 8 is the first entry out
                             // of bounds.
                             r.order[2] = 8;
                         }),
                         MGMT_BIND_ORDER_INDEX, order_index(8)),
    };
    run("proxy/sitegate.xsd", rows);
}

// Calls the helper functions directly, without a document or a record. The transport is translated
// between text and number, while the override type is a number that is checked against its set.
TEST_F(ProxyHelperSettings, EnumerationAndValueSet) {
    // Starts at 9, which is not the number of a transport. The 0 found later must then have been
    // stored by the call and cannot be left over from initialisation.
    uint16_t value = 9;
    EXPECT_STREQ(sitegate_transport_to_text(1), "TCP");
    // An unknown number gives a placeholder text and not a null pointer, which EXPECT_STREQ would
    // report as a mismatch.
    EXPECT_STREQ(sitegate_transport_to_text(2), "_UNKNOWN_");
    // The return value is the status, and the number comes back through the pointer. The two have
    // to be kept apart, since 0 is both the success status and the number for UDP.
    EXPECT_EQ(sitegate_transport_from_text("UDP", -1, &value), 0);
    EXPECT_EQ(value, 0u);
    // The match is exact in letter case, so "Udp" is not taken for "UDP".
    EXPECT_EQ(sitegate_transport_from_text("Udp", -1, &value), MGMT_BIND_NOT_IN_SET);
    EXPECT_EQ(sitegate_override_type_check(1), 0);
    EXPECT_EQ(sitegate_override_type_check(2), 0);
    // 0 and 3 are the neighbours of the accepted values 1 and 2, so both ends of the set are
    // covered.
    EXPECT_EQ(sitegate_override_type_check(0), MGMT_BIND_NOT_IN_SET);
    EXPECT_EQ(sitegate_override_type_check(3), MGMT_BIND_NOT_IN_SET);
}

}  // namespace
