// TLS inspection: the inspection settings with their two sides and custom
// certificates, the OCSP settings, the TLS profiles and the HTTPS exception
// overrides.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/custom_cert.h"
#include "mgmtapi/bindings/https_exception_override_list.h"
#include "mgmtapi/bindings/ocsp.h"
#include "mgmtapi/bindings/sslfilter.h"
#include "mgmtapi/bindings/tls_profile_list.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// ---- expected texts -------------------------------------------------------

std::string order_index(int entry) {
    // The text expected when a record's order array holds an index past its last member. The
    // sslfilter members are numbered 0 to 10, so an entry of 11 gives "Element index 11 not within
    // bounds ...".
    return "Element index " + std::to_string(entry) + " not within bounds of ASN.1 SET or XSD all type";
}

// Taking the array by reference lets the compiler deduce N, so the whole order array is compared
// and no length can be passed wrongly. A plain pointer does not compile here.
template <size_t N>
std::vector<int> order_of(const uint8_t (&order)[N]) {
    // The bytes are widened to int so that the result can be compared with a std::vector<int>
    // written out in the test.
    return std::vector<int>(order, order + N);
}

// ==== TLS inspection settings =====================================================

const binding_type kSslFilter = BINDING_RECORD(SSLFilter, SSLFilter, "sslfilter");
const binding_type kCustomCert = BINDING_RECORD(CustomCert, CustomCert, "customCert");

// Wraps the given children in an sslfilter element. Rows use it both for the input and for the
// text expected back, so the two differ only in their children.
std::string sslfilter(const children &kids) { return tree("sslfilter", kids); }

// Adds nothing to BindingTest. It only gives the table tests in this part a suite of their own,
// and tests that need an open session use TlsSettingsWrites instead.
class TlsSettings : public BindingTest {};

// Each row is one case. A reads row gives the input, the text expected when the record is written
// back (kSame when it equals the input) and, where needed, a look at the decoded fields. A fails
// row gives the error code and the session texts. The rows cover two sets of rules: the members of
// sslfilter may come in any order, while those inside client and server may not.
TEST_F(TlsSettings, InspectionSettings) {
    const std::vector<binding_row> rows = {
        // No child: no presence bit, the identity order, an empty element back.
        reads(kSslFilter, "<sslfilter></sslfilter>", encodes("<sslfilter/>"), look<SSLFilter>([](const SSLFilter &r) {
                  // Defaults and presence are separate: active already holds 3 below although its
                  // bit is clear. The writer goes by the bits, which is why the text written back
                  // is an empty element and not a list of defaults.
                  EXPECT_EQ(r.presence, 0u);
                  // Eleven members, so eleven entries. With no child to reorder them, they stand
                  // in their own numbering.
                  EXPECT_EQ(order_of(r.order), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
                  // 3 is SSL_YES, the same value that an empty active element gives in the next
                  // row.
                  EXPECT_EQ(r.active, 3u);
                  EXPECT_EQ(text_of(r.dhFile), "/lib/etc/certs/dh1024.pem");
              })),
        // Empty members take their defaults and their presence bits.
        reads(kSslFilter,
              sslfilter({empty("active"), empty("resign"), empty("caFile"), empty("caPath"), empty("dhFile"),
                         empty("resignCertFile")}),
              encodes(sslfilter({el("active", "SSL_YES"), el("resign", "SSL_RESIGN_YES"), el("caFile", ""),
                                 el("caPath", "proxy/ca"), el("dhFile", "/lib/etc/certs/dh1024.pem"),
                                 el("resignCertFile", "selfsignedCA")})),
              look<SSLFilter>([](const SSLFilter &r) {
                  // Bits 0 to 5, one for each of the six empty elements in the input: active,
                  // resign, caFile, caPath, dhFile and resignCertFile. An empty element therefore
                  // counts as given, and its default is written out.
                  EXPECT_EQ(r.presence, 0x3fu);
                  EXPECT_EQ(r.active, 3u);
                  EXPECT_EQ(r.resign, 1u);
                  // The default of caFile is itself empty, so only the presence bit tells an empty
                  // caFile element from one that was left out.
                  EXPECT_EQ(text_of(r.caFile), "");
                  EXPECT_EQ(text_of(r.caPath), "proxy/ca");
              })),
        // Names are matched exactly.
        reads(kSslFilter, sslfilter({el("active", "SSL_SERVER")}), kSame,
              look<SSLFilter>([](const SSLFilter &r) { EXPECT_EQ(r.active, 2u); })),
        fails(kSslFilter, sslfilter({el("active", "ssl_server")}), MGMT_BIND_NOT_IN_SET, {not_in_set("ssl_server")}),
        fails(kSslFilter, sslfilter({el("resign", "SSL_RESIGN_YES ")}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("SSL_RESIGN_YES ")}),
        // Document order is kept and written back.
        reads(kSslFilter,
              sslfilter({tree("server", {el("type", "TLS_V12")}), el("third-party-cert-id", "ext-7"),
                         el("active", "SSL_CLIENT")}),
              kSame, look<SSLFilter>([](const SSLFilter &r) {
                  // Members seen in the input come first, in document order, and the unseen ones
                  // follow in ascending order. Here server is 10, third-party-cert-id is 8 and
                  // active is 0, so the array starts 10, 8, 0 and goes on with 1 to 7 and then 9.
                  EXPECT_EQ(order_of(r.order), (std::vector<int>{10, 8, 0, 1, 2, 3, 4, 5, 6, 7, 9}));
                  // The version values count from 0 in the order SSL_NONE, SSL_V2, SSL_V3,
                  // SSL_V23, SSL_V23i, TLS_V1, TLS_V11, TLS_V12, TLS_V13, so TLS_V12 is 7.
                  EXPECT_EQ(r.server.type, 7u);
              })),
        // A member repeated while another is unseen.
        fails(kSslFilter, sslfilter({el("resign", "SSL_RESIGN_NO"), el("resign", "SSL_RESIGN_NO")}),
              MGMT_BIND_DUPLICATE, {kDuplicate}),
        // Texts carry no facet.
        ok(kSslFilter, sslfilter({el("caFile", "/etc/ca bundle.pem"), el("resignKeyFile", "&lt;key&gt;")})),
        // The sides: empty members take the side's defaults.
        reads(kSslFilter,
              sslfilter({tree("client", {empty("type"), empty("auth"), empty("cert")}),
                         tree("server", {empty("type"), empty("auth"), empty("cert")})}),
              encodes(sslfilter(
                  {tree("client", {el("type", "TLS_V1"), el("auth", "SSL_AUTH_NONE"), el("cert", "")}),
                   tree("server", {el("type", "TLS_V1"), el("auth", "SSL_AUTH_SERVER"),
                                   el("cert", "selfsignedServer")})})),
              look<SSLFilter>([](const SSLFilter &r) {
                  // Bits 9 and 10, for client and server. The members inside the sides have bits
                  // of their own in the side's presence field and do not show up here.
                  EXPECT_EQ(r.presence, 0x600u);
                  // 0x43 is bits 0, 1 and 6: type, auth and cert. The members between auth and
                  // cert (dh, comp, reuse and ecdhe) were not given, so bits 2 to 5 stay clear.
                  EXPECT_EQ(r.client.presence, 0x43u);
                  // The two sides were given the same empty elements, yet client ends with
                  // SSL_AUTH_NONE (0) and server with SSL_AUTH_SERVER (1). Shared defaults for
                  // both sides would fail here.
                  EXPECT_EQ(r.client.auth, 0u);
                  EXPECT_EQ(r.server.auth, 1u);
                  EXPECT_EQ(text_of(r.client.cert), "");
                  EXPECT_EQ(text_of(r.server.cert), "selfsignedServer");
              })),
        // Inside a side the order is fixed: a member out of it is passed over.
        reads(kSslFilter, sslfilter({tree("client", {el("ciphers", "HIGH:!aNULL"), el("type", "TLS_V13")})}),
              encodes(sslfilter({tree("client", {el("ciphers", "HIGH:!aNULL")})})),
              look<SSLFilter>([](const SSLFilter &r) { EXPECT_EQ(r.client.presence, 1u << 10); }),
              {unexpected("type")}, xsd::binding_only),
        ok(kSslFilter,
           sslfilter({tree("client", {el("type", "SSL_V23i"), el("auth", "SSL_AUTH_HANDSHAKE"), el("dh", "DHE_1024DSA"),
                                      el("comp", "COMP_RLE"), el("reuse", "SSL_REUSE_YES"),
                                      el("ecdhe", "SSL_ECDHE_REQUIRED"), el("cert", "c"), el("key", "k"),
                                      tree("customCert", {el("commonName", "proxy.example")}),
                                      el("third-party-cert-id", "t"), el("ciphers", "ALL")})})),
        fails(kSslFilter, sslfilter({tree("server", {el("dh", "DHE_2048")})}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("DHE_2048")}),
        // Empty sub-records only mark themselves present.
        reads(kSslFilter, sslfilter({empty("customResignCert"), empty("client")}),
              encodes(sslfilter({empty("customResignCert"), empty("client")})), look<SSLFilter>([](const SSLFilter &r) {
                  // Bit 7 is customResignCert and bit 9 is client. The parent's bit alone makes
                  // the writer emit the empty element, as the zero presence fields of the two
                  // sub-records show.
                  EXPECT_EQ(r.presence, (1u << 7) | (1u << 9));
                  EXPECT_EQ(r.customResignCert.presence, 0u);
                  EXPECT_EQ(r.client.presence, 0u);
              })),
        // A version beyond the set is written as "_UNKNOWN_", which does not read back.
        writes(kSslFilter, set<SSLFilter>([](SSLFilter &r) {
                   // Both levels need their bit: bit 9 here for client, and bit 0 of
                   // client.presence for type. Without the first the client element is not
                   // written, and without the second it is written empty.
                   r.presence |= 1u << 9;
                   // The last named version is TLS_V13 with value 8, so 9 is the first value
                   // without a name.
                   r.client.type = 9;
                   r.client.presence |= 1u;
               }),
               sslfilter({tree("client", {el("type", "_UNKNOWN_")})}), xsd::binding_only),
        fails(kSslFilter, sslfilter({tree("client", {el("type", "_UNKNOWN_")})}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("_UNKNOWN_")}),
        refuses_to_write(kSslFilter, set<SSLFilter>([](SSLFilter &r) { r.order[3] = 11; }), MGMT_BIND_ORDER_INDEX,
                         order_index(11)),
        // Namespace declarations are kept and written back.
        ok(kSslFilter, "<sslfilter xmlns:q=\"http://schemas.mgmtapi.example/QVSSLFilter\">\n   "
                       "<resign>SSL_RESIGN_NO</resign>\n</sslfilter>"),
    };
    // In this table the rows marked xsd::binding_only are the one in which an element is passed
    // over and the one in which "_UNKNOWN_" is written. The binding succeeds on both.
    run("security/sslfilter.xsd", rows);
}

// The address list can fail at two depths. An empty extendedIPlist lacks its required addresses
// element and gives the missing error, while an empty addresses element is there but holds no
// address, so its count of 0 breaks a constraint. The names may come in any order, as the row that
// puts organizationUnitName last shows.
TEST_F(TlsSettings, CustomCertificate) {
    const std::vector<binding_row> rows = {
        reads(kCustomCert, tree("customCert", {empty("commonName"), empty("organizationName")}),
              encodes(tree("customCert", {el("commonName", "Olvestra Web Server"), el("organizationName", "Quorvane")})),
              look<CustomCert>([](const CustomCert &r) {
                  // Bits 0 and 1, for commonName and organizationName. Both texts below come from
                  // the defaults, since the input elements are empty.
                  EXPECT_EQ(r.presence, 0x3u);
                  EXPECT_EQ(text_of(r.commonName), "Olvestra Web Server");
                  EXPECT_EQ(text_of(r.organizationName), "Quorvane");
              })),
        // An empty address list lacks its addresses.
        fails(kCustomCert, tree("customCert", {empty("extendedIPlist")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        ok(kCustomCert,
           tree("customCert", {tree("extendedIPlist", {tree("addresses", {el("address", "10.0.0.1"),
                                                                          el("address", "192.168.1.254")})}),
                               tree("extendedDNSlist", {tree("domains", {el("domain", "*.example.com")})}),
                               el("organizationUnitName", "Inspection")})),
        fails(kCustomCert, tree("customCert", {tree("extendedIPlist", {empty("addresses")})}), MGMT_BIND_CONSTRAINT,
              {constraint("ipv4ListType_addresses._elemList.count", "0")}),
        fails(kCustomCert, tree("customCert", {tree("extendedDNSlist", {tree("domains", {el("domain", "Upper.com")})})}),
              MGMT_BIND_PATTERN, {pattern("domainNameType", "Upper.com")}),
        fails(kCustomCert, tree("customCert", {el("commonName", "a"), el("commonName", "b")}), MGMT_BIND_DUPLICATE,
              {kDuplicate}),
        refuses_to_write(kCustomCert, set<CustomCert>([](CustomCert &r) { r.order[0] = 5; }), MGMT_BIND_ORDER_INDEX,
                         order_index(5)),
    };
    run("security/custom-cert.xsd", rows);
}

// The side initialisers are offered to callers: the two sides differ in
// their authentication and certificate defaults.
TEST_F(TlsSettings, SideInitialisers) {
    SSLFilter_client client;
    SSLFilter_server server;
    // Both records are filled with a non-zero pattern before they are initialised. A field that
    // the initialiser left alone would then hold 0xa5 bytes and fail a check, instead of passing
    // because the stack happened to be zero.
    std::memset(&client, 0xa5, sizeof client);
    std::memset(&server, 0xa5, sizeof server);
    // ASSERT and not EXPECT: if an initialiser fails, the record still holds the fill pattern, and
    // the text fields must not be read or freed.
    ASSERT_EQ(_mgmtapi_new_cobj(SSLFilter_client_init, &client), 0);
    ASSERT_EQ(_mgmtapi_new_cobj(SSLFilter_server_init, &server), 0);
    EXPECT_EQ(client.presence, 0u);
    // 5 is TLS_V1, the text that an empty type element is given on either side.
    EXPECT_EQ(client.type, 5u);
    EXPECT_EQ(client.auth, 0u);
    // 1 is SSL_ECDHE_OPTIONAL, as the embedded settings in the Profiles test show.
    EXPECT_EQ(client.ecdhe, 1u);
    EXPECT_EQ(text_of(client.cert), "");
    EXPECT_EQ(server.auth, 1u);
    EXPECT_EQ(server.dh, 1u);
    EXPECT_EQ(server.comp, 1u);
    EXPECT_EQ(text_of(server.cert), "selfsignedServer");
    // The count has to be reset too, otherwise the fill pattern would stand here as a huge number
    // of namespace declarations.
    EXPECT_EQ(client.ns_attrs.count, 0u);
    // The records are local variables, so these calls may release only what the records hold and
    // never the records themselves. Each side is paired with the free function of its own type.
    EXPECT_EQ(_mgmtapi_free_cobj(SSLFilter_client_free, &client), 0);
    EXPECT_EQ(_mgmtapi_free_cobj(SSLFilter_server_free, &server), 0);
}

// Checks the lookups directly, without a document around them. Reading a text takes a length, and
// -1 stands for the whole string. The value is checked only after a successful lookup, so nothing
// is fixed about what a failed one leaves in it.
TEST_F(TlsSettings, EnumerationTexts) {
    // 99 is none of the values expected below, so a lookup that returned 0 without storing
    // anything would be noticed.
    uint16_t value = 99;
    EXPECT_STREQ(ssl_version_to_text(8), "TLS_V13");
    // 8 is the last version and 9 the first number past it. An unknown number still yields a text
    // and not a null pointer.
    EXPECT_STREQ(ssl_version_to_text(9), "_UNKNOWN_");
    EXPECT_EQ(ssl_version_from_text("SSL_V23i", -1, &value), 0);
    EXPECT_EQ(value, 4u);
    // The length of 7 cuts the text to "TLS_V12", so the x after it is not part of the comparison
    // and the result is 7.
    EXPECT_EQ(ssl_version_from_text("TLS_V12x", 7, &value), 0);
    EXPECT_EQ(value, 7u);
    // A length of 5 leaves "TLS_V", which is only the beginning of several names. The whole name
    // must match, so a common prefix is refused.
    EXPECT_EQ(ssl_version_from_text("TLS_V1", 5, &value), MGMT_BIND_NOT_IN_SET);
    EXPECT_EQ(ssl_active_from_text("SSL_YES", -1, &value), 0);
    EXPECT_EQ(value, 3u);
    EXPECT_STREQ(ocsp_unknown_handling_to_text(1), "UNKNOWN_INVALID");
    EXPECT_EQ(ocsp_cache_from_text("CACHE_NO", -1, &value), 0);
    EXPECT_EQ(value, 1u);
}

// ==== OCSP ========================================================================

const binding_type kOcsp = BINDING_RECORD(ocsp, ocsp, "ocsp");

// The name ocsp already belongs to the record type used in the rows below, hence the suffix.
std::string ocsp_el(const children &kids) { return tree("ocsp", kids); }

// The repeated-member rows need care. A second answer while other members are still unseen is a
// duplicate. With all ten members seen, the decoder expects nothing more, so the second depth is
// an unexpected element. Taking one of the ten out of that row would turn its error into the
// duplicate one.
TEST_F(TlsSettings, Ocsp) {
    const std::vector<binding_row> rows = {
        // Every member holds its default, none is present: nothing is written.
        writes(kOcsp, set<ocsp>([](ocsp &r) {
                   // The callback runs on an initialised record before it is written, so the
                   // defaults can be checked here. It sets no presence bit, so the record is
                   // written as an empty element although check, cache and share are not zero.
                   EXPECT_EQ(r.check, 2u);
                   EXPECT_EQ(r.cache, 2u);
                   EXPECT_EQ(r.share, 1);
               }),
               "<ocsp/>"),
        reads(kOcsp, ocsp_el({empty("check"), empty("share"), empty("unknown_handling"), empty("context")}),
              encodes(ocsp_el({el("check", "CHECK_FULL"), el("share", "1"), el("unknown_handling", "UNKNOWN_VALID"),
                               el("context", "")})),
              look<ocsp>([](const ocsp &r) { EXPECT_EQ(r.presence, (1u << 2) | (1u << 4) | (1u << 8) | (1u << 7)); })),
        reads(kOcsp, ocsp_el({el("depth", "-1"), el("share", "-2147483648")}), kSame, look<ocsp>([](const ocsp &r) {
                  // Both numbers are signed 32-bit values, and the lowest one survives the round
                  // trip. At the upper end the next rows accept 2147483647, dropping a plus sign
                  // when writing, and refuse 2147483648.
                  EXPECT_EQ(r.depth, -1);
                  EXPECT_EQ(r.share, INT32_MIN);
              })),
        reads(kOcsp, ocsp_el({el("depth", "+2147483647")}), encodes(ocsp_el({el("depth", "2147483647")}))),
        fails(kOcsp, ocsp_el({el("depth", "2147483648")}), MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kOcsp, ocsp_el({el("share", "1x")}), MGMT_BIND_BAD_CHARACTER, {kBadCharacter}),
        fails(kOcsp, ocsp_el({el("cache", "cache_yes")}), MGMT_BIND_NOT_IN_SET, {not_in_set("cache_yes")}),
        // Document order is kept.
        reads(kOcsp,
              ocsp_el({el("responder", "http://ocsp.example/"), el("active", "OCSP_YES"), el("type", "TYPE_CHAIN"),
                       el("answer", "ANSWER_INITIAL_FINAL")}),
              kSame, look<ocsp>([](const ocsp &r) {
                  // responder is 9, active 0, type 5 and answer 1. These four lead in document
                  // order, and the unseen 2, 3, 4, 6, 7 and 8 follow.
                  EXPECT_EQ(order_of(r.order), (std::vector<int>{9, 0, 5, 1, 2, 3, 4, 6, 7, 8}));
              })),
        fails(kOcsp, ocsp_el({el("answer", "ANSWER_FINAL"), el("answer", "ANSWER_FINAL")}), MGMT_BIND_DUPLICATE,
              {kDuplicate}),
        // Once every member was seen, a repeated one is unexpected.
        fails(kOcsp,
              ocsp_el({el("active", "OCSP_NO"), el("answer", "ANSWER_INITIAL"), el("check", "CHECK_NONE"),
                       el("cache", "CACHE_NONE"), el("share", "0"), el("type", "TYPE_STATUS"), el("depth", "3"),
                       el("context", "ctx"), el("unknown_handling", "UNKNOWN_INVALID"), el("responder", "r"),
                       el("depth", "4")}),
              MGMT_BIND_UNEXPECTED_ELEMENT, {unexpected("depth")}),
        writes(kOcsp, set<ocsp>([](ocsp &r) {
                   // 3 has no name among the answers, so "_UNKNOWN_" is written. Bit 1 below marks
                   // answer as present, without which nothing would be written for it.
                   r.answer = 3;
                   r.presence |= 1u << 1;
               }),
               ocsp_el({el("answer", "_UNKNOWN_")}), xsd::binding_only),
        refuses_to_write(kOcsp, set<ocsp>([](ocsp &r) { r.order[9] = 10; }), MGMT_BIND_ORDER_INDEX, order_index(10)),
    };
    run("security/ocsp.xsd", rows);
}

// ==== TLS profiles ================================================================

const binding_type kProfile = BINDING_RECORD(tls_profile, Tls_Profile_Type, "tls-profile");
const binding_type kProfileList = BINDING_RECORD(tls_profile_list, Tls_Profile_List_Type, "tls-profile-list");

std::string profile(const children &kids) { return tree("tls-profile", kids); }
// The shortest valid profile, since name is the only member a profile must have. The rows on the
// name's length and on the list use it.
std::string named(const std::string &name) { return profile({el("name", name)}); }

// Length limits are tested in pairs on either side of the edge: 47 and 48 characters for the name,
// 127 and 128 for the description, 32 and 33 for proxy-type-attr. When a limit changes, both rows
// of its pair have to move. A freshly initialised profile cannot be written, because its name is
// empty and the name is checked on writing as well as on reading.
TEST_F(TlsSettings, Profiles) {
    const std::vector<binding_row> rows = {
        reads(kProfile, named("TLS-Client-HTTPS.Standard"), kSame, look<Tls_Profile_Type>([](const Tls_Profile_Type &r) {
                  // The name was read, yet no bit is set: name is required, so it has no presence
                  // bit.
                  EXPECT_EQ(r.presence, 0u);
                  EXPECT_EQ(r.allow_non_ssl, 1u);
                  EXPECT_EQ(r.ca_issuers, 0u);
              })),
        // Empty switches and property take their defaults and presence bits.
        reads(kProfile, profile({el("name", "p"), empty("allow-non-ssl"), empty("ca-issuers"), empty("property")}),
              encodes(profile({el("name", "p"), el("allow-non-ssl", "true"), el("ca-issuers", "false"),
                               el("property", "0")})),
              look<Tls_Profile_Type>([](const Tls_Profile_Type &r) {
                  // Bits 6, 5 and 1 stand for the two switches and property. The name in the same
                  // input adds no bit.
                  EXPECT_EQ(r.presence, (1u << 6) | (1u << 5) | (1u << 1));
                  EXPECT_EQ(r.allow_non_ssl, 1u);
              })),
        reads(kProfile, profile({el("name", "p"), empty("description"), empty("proxy-type-attr")}),
              encodes(profile({el("name", "p"), el("description", ""), el("proxy-type-attr", "")}))),
        // Document order is kept, the embedded settings included.
        reads(kProfile,
              profile({tree("ocsp", {el("active", "OCSP_NO"), el("unknown_handling", "UNKNOWN_VALID")}), el("name", "p"),
                       tree("sslfilter", {el("active", "SSL_YES"),
                                          tree("client", {el("type", "TLS_V1"), el("ecdhe", "SSL_ECDHE_OPTIONAL")})})}),
              kSame, look<Tls_Profile_Type>([](const Tls_Profile_Type &r) {
                  // ocsp is 5, name 0 and sslfilter 4. These are order indexes, not presence bits:
                  // name takes index 0 but has no bit, so sslfilter and ocsp have bits 3 and 4,
                  // each one lower than its index. Mixing the two numberings marks the wrong
                  // member.
                  EXPECT_EQ(order_of(r.order), (std::vector<int>{5, 0, 4, 1, 2, 3, 6, 7}));
                  // The embedded record keeps its own bits: 0 for active and 8 for
                  // unknown_handling.
                  EXPECT_EQ(r.ocsp.presence, (1u << 0) | (1u << 8));
                  EXPECT_EQ(r.sslfilter.client.ecdhe, 1u);
              })),
        // An empty embedded element only marks it present.
        reads(kProfile, profile({el("name", "p"), empty("sslfilter"), empty("ocsp")}), kSame,
              look<Tls_Profile_Type>([](const Tls_Profile_Type &r) {
                  // Bit 3 is sslfilter and bit 4 is ocsp. The zero presence fields of the embedded
                  // records show that no defaults are marked as given inside them.
                  EXPECT_EQ(r.presence, (1u << 3) | (1u << 4));
                  EXPECT_EQ(r.sslfilter.presence, 0u);
                  EXPECT_EQ(r.ocsp.presence, 0u);
              })),
        fails(kProfile, profile({el("name", "p"), tree("ocsp", {el("check", "CHECK_ALL")})}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("CHECK_ALL")}),
        // A missing required member fails the decode.
        fails(kProfile, profile({el("ca-issuers", "1")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        refuses_to_write(kProfile, [](void *) {}, MGMT_BIND_CONSTRAINT, constraint("Name_Type", "")),
        // The name: 1 to 47 characters.
        ok(kProfile, named(chars(47))),
        fails(kProfile, named(chars(48)), MGMT_BIND_CONSTRAINT, {constraint("Name_Type", chars(48))}),
        fails(kProfile, profile({empty("name")}), MGMT_BIND_CONSTRAINT, {constraint("Name_Type", "")}),
        ok(kProfile, profile({el("name", "p"), el("description", chars(127))})),
        fails(kProfile, profile({el("name", "p"), el("description", chars(128))}), MGMT_BIND_CONSTRAINT,
              {constraint("Description_Type", chars(128))}),
        ok(kProfile, profile({el("name", "p"), el("proxy-type-attr", chars(32))})),
        fails(kProfile, profile({el("name", "p"), el("proxy-type-attr", chars(33))}), MGMT_BIND_CONSTRAINT,
              {constraint("Proxy_Type_Attr_Type", chars(33))}),
        ok(kProfile, profile({el("name", "p"), el("property", "128")})),
        fails(kProfile, profile({el("name", "p"), el("property", "3")}), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        fails(kProfile, profile({el("name", "p"), el("allow-non-ssl", "yes")}), MGMT_BIND_INVALID_VALUE, {kBadBoolean}),
        fails(kProfile, profile({el("name", "p"), el("name", "q")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        refuses_to_write(kProfile, set<Tls_Profile_Type>([](Tls_Profile_Type &r) {
                             // A profile without a name is refused with a Name_Type constraint, as
                             // an earlier row shows. The name is filled in so that the write fails
                             // on the order entry instead.
                             r.name.text = heap_text("p");
                             // The valid indexes are 0 to 7, so 8 is the first one out of bounds.
                             r.order[7] = 8;
                         }),
                         MGMT_BIND_ORDER_INDEX, order_index(8)),
        // The list.
        reads(kProfileList, "<tls-profile-list></tls-profile-list>", encodes("<tls-profile-list/>")),
        reads(kProfileList, tree("tls-profile-list", {named("a"), profile({el("name", "b"), empty("ocsp")}), named("c")}),
              kSame, look<Tls_Profile_List_Type>([](const Tls_Profile_List_Type &r) {
                  std::vector<std::string> names;
                  // Walks the decoded list in its stored order. The comparison with a, b, c checks
                  // the number of profiles and their order together.
                  for (const Tls_Profile_Type *p : items<Tls_Profile_Type>(r._elemList)) names.push_back(text_of(p->name));
                  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
              })),
        // Another element ends the list.
        reads(kProfileList, tree("tls-profile-list", {named("a"), el("comment", "x"), named("b")}),
              encodes(tree("tls-profile-list", {named("a")})), {}, {unexpected("comment"), unexpected("tls-profile")},
              xsd::binding_only),
        fails(kProfileList, tree("tls-profile-list", {named("a"), named(chars(48))}), MGMT_BIND_CONSTRAINT,
              {constraint("Name_Type", chars(48))}),
    };
    run("security/tls-profile-list.xsd", rows);
}

// ==== HTTPS exception overrides =====================================================

const binding_type kOverride = BINDING_RECORD(https_exception_override, Https_Exception_Override_Type,
                                           "https-exception-override");
// The id list is a record of its own as well as a member of an override, so it is also read on its
// own in the rows below.
const binding_type kOverrideIds = BINDING_RECORD(override_id_list, Override_Id_List_Type, "override-id-list");
const binding_type kOverrideList =
    BINDING_RECORD(https_exception_override_list, Https_Exception_Override_List_Type, "https-exception-override-list");

std::string override_el(const children &kids) { return tree("https-exception-override", kids); }
// The ids are passed as texts, not numbers, so that rows can also give forms that no int32_t could
// hold, such as "1a" or "2147483648".
std::string ids(const std::vector<std::string> &values) {
    children kids;
    for (const std::string &v : values) kids.push_back(el("id", v));
    return tree("override-id-list", kids);
}

// Unlike a profile, an override keeps its members in a fixed order and requires none of them. A
// name that follows the description is therefore skipped and reported as unexpected, and an
// entirely empty override is valid. The name's length is still checked once the element is there.
TEST_F(TlsSettings, ExceptionOverrides) {
    const std::vector<binding_row> rows = {
        // The built-in override: a name and an empty id list.
        writes(kOverride, set<Https_Exception_Override_Type>([](Https_Exception_Override_Type &r) {
                   r.name.text = heap_text("DPIExceptionOverrides");
                   // Here name is optional and has bit 0, unlike in a profile. Bit 3 is the id
                   // list. Its bit is set while the list stays empty, which writes an empty
                   // override-id-list element.
                   r.presence |= (1u << 0) | (1u << 3);
               }),
               override_el({el("name", "DPIExceptionOverrides"), empty("override-id-list")})),
        reads(kOverride, override_el({el("name", "o"), ids({"3", "-1", "2147483647"})}), kSame,
              look<Https_Exception_Override_Type>([](const Https_Exception_Override_Type &r) {
                  std::vector<int32_t> values;
                  // The list holds pointers to the numbers, so each one is dereferenced before it
                  // is compared. The input covers a negative id and the largest one.
                  for (const int32_t *v : items<int32_t>(r.override_id_list._elemList)) values.push_back(*v);
                  EXPECT_EQ(values, (std::vector<int32_t>{3, -1, 2147483647}));
              })),
        fails(kOverride, override_el({ids({"2147483648"})}), MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kOverride, override_el({ids({"1a"})}), MGMT_BIND_BAD_CHARACTER, {kBadCharacter}),
        fails(kOverride, override_el({empty("name")}), MGMT_BIND_CONSTRAINT, {constraint("Name_Type", "")}),
        fails(kOverride, override_el({el("description", chars(128))}), MGMT_BIND_CONSTRAINT,
              {constraint("Description_Type", chars(128))}),
        fails(kOverride, override_el({el("property", "5")}), MGMT_BIND_NOT_IN_SET, {not_in_set("5")}),
        reads(kOverride, override_el({empty("description"), empty("property"), empty("override-id-list")}),
              encodes(override_el({el("description", ""), el("property", "0"), empty("override-id-list")})),
              look<Https_Exception_Override_Type>([](const Https_Exception_Override_Type &r) {
                  // Bits 1, 2 and 3: description, property and the id list. Bit 0 stays clear
                  // because no name was given.
                  EXPECT_EQ(r.presence, (1u << 1) | (1u << 2) | (1u << 3));
              })),
        // No member is required.
        reads(kOverride, "<https-exception-override/>", kSame, look<Https_Exception_Override_Type>(
                                                              [](const Https_Exception_Override_Type &r) {
                                                                  EXPECT_EQ(r.presence, 0u);
                                                              })),
        // A name after the description is out of order and passed over.
        reads(kOverride, override_el({el("description", "d"), el("name", "o")}),
              encodes(override_el({el("description", "d")})), {}, {unexpected("name")}, xsd::binding_only),
        refuses_to_write(kOverride, set<Https_Exception_Override_Type>([](Https_Exception_Override_Type &r) {
                             // Marks the name as present but gives it no text. An absent name is
                             // accepted, but a present one must not be empty, so the write is
                             // refused.
                             r.presence |= 1u;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("Name_Type", "")),
        // The id list on its own, and another element ending it.
        reads(kOverrideIds, "<override-id-list></override-id-list>", encodes("<override-id-list/>")),
        reads(kOverrideIds, tree("override-id-list", {el("id", "+7"), el("note", "x"), el("id", "8")}),
              encodes(ids({"7"})), {}, {unexpected("note"), unexpected("id")}, xsd::binding_only),
        // The list of overrides.
        reads(kOverrideList, "<https-exception-override-list></https-exception-override-list>",
              encodes("<https-exception-override-list/>")),
        ok(kOverrideList, tree("https-exception-override-list",
                               {override_el({el("name", "a"), ids({"1"})}), override_el({el("name", "b")})})),
        fails(kOverrideList,
              tree("https-exception-override-list", {override_el({el("name", "a")}), override_el({empty("name")})}),
              MGMT_BIND_CONSTRAINT, {constraint("Name_Type", "")}),
    };
    run("security/https-exception-override-list.xsd", rows);
}

// ---- validated writes through the public edit operations ------------------------------

std::vector<std::string> session_texts() { return session_error_texts(0); }

// Returns what session 0 holds at the path. A null result becomes an empty string, so comparing
// with "" is how the tests below check that nothing was stored.
std::string stored(const char *xpath) {
    char *text = _mgmtapi_get_direct(0, xpath);
    // The text is copied into a string before the buffer is released on the next line, because the
    // caller uses the result after that.
    std::string out = text ? text : "";
    mgmtapi_free(text);
    return out;
}

// These tests go through an open session and not through the row tables, so the fixture does not
// derive from BindingTest. Each test opens session 0 itself, with a starting document of its own.
class TlsSettingsWrites : public ::testing::Test {
protected:
    // Runs before the test body and so before mgmtapi_init. The last argument replaces a value
    // already set in the environment, so the tests use the schemas of this source tree.
    void SetUp() override { setenv("SCHEMA_LOCATION", MGMTAPI_SOURCE_DIR "/schema", 1); }
    // Runs even when an ASSERT ends the test early, so session 0 is closed before the next test
    // opens it again.
    void TearDown() override { mgmtapi_close(0); }
};

TEST_F(TlsSettingsWrites, ProfileAddedAndFacetBreakingOneRefused) {
    // The starting document already has the empty list, since the adds below name it as their
    // parent.
    ASSERT_EQ(mgmtapi_init(0, "<profile><tls-profile-list/></profile>", MGMTAPI_SOURCE_DIR "/data"), 0);
    const std::string added =
        profile({el("name", "TLS-Server-HTTPS.Standard"),
                 tree("sslfilter", {el("active", "SSL_YES"), tree("server", {el("type", "TLS_V12")})}),
                 tree("ocsp", {el("active", "OCSP_NO")}), el("allow-non-ssl", "false")});
    // -1 again stands for the whole string. The session texts are added to the output only if the
    // check fails.
    EXPECT_EQ(mgmtapi_add(0, "/profile/tls-profile-list", added.c_str(), -1), 0)
        << testing::PrintToString(session_texts());
    EXPECT_EQ(session_texts(), std::vector<std::string>{});
    EXPECT_NE(stored("/profile/tls-profile-list/tls-profile[name='TLS-Server-HTTPS.Standard']/sslfilter/server/type")
                  .find("TLS_V12"),
              std::string::npos);

    // TLS_V14 is not among the version names. The fault sits two levels down, in the client side
    // of the embedded settings, and must still refuse the whole profile.
    const std::string refused = profile({el("name", "weak"), tree("sslfilter", {tree("client", {el("type", "TLS_V14")})})});
    EXPECT_EQ(mgmtapi_add(0, "/profile/tls-profile-list", refused.c_str(), -1), -1);
    // The whole list of texts is compared, so a second message for the same fault would fail the
    // test too. The message lists each allowed version, so a change to that set must be made here
    // as well.
    EXPECT_EQ(session_texts(), std::vector<std::string>{
                                   "Element 'type': [facet 'enumeration'] The value 'TLS_V14' is not an element of the "
                                   "set {'SSL_NONE', 'SSL_V2', 'SSL_V3', 'SSL_V23', 'SSL_V23i', 'TLS_V1', 'TLS_V11', "
                                   "'TLS_V12', 'TLS_V13'}."});
    EXPECT_EQ(stored("/profile/tls-profile-list/tls-profile[name='weak']"), "") << "a refused add stores nothing";
}

TEST_F(TlsSettingsWrites, OverrideAddedAndFacetBreakingOneRefused) {
    ASSERT_EQ(mgmtapi_init(0, "<profile><https-exception-override-list/></profile>", MGMTAPI_SOURCE_DIR "/data"), 0);
    const std::string added = override_el({el("name", "DPIExceptionOverrides"), ids({"12", "-4"})});
    EXPECT_EQ(mgmtapi_add(0, "/profile/https-exception-override-list", added.c_str(), -1), 0)
        << testing::PrintToString(session_texts());
    EXPECT_EQ(session_texts(), std::vector<std::string>{});
    EXPECT_NE(stored("/profile/https-exception-override-list/https-exception-override[name='DPIExceptionOverrides']")
                  .find("<id>-4</id>"),
              std::string::npos);

    // 48 characters, one more than a name may have. Here the message comes from a length limit and
    // not from a set of allowed values, so it is worded differently.
    const std::string refused = override_el({el("name", chars(48))});
    EXPECT_EQ(mgmtapi_add(0, "/profile/https-exception-override-list", refused.c_str(), -1), -1);
    EXPECT_EQ(session_texts(), std::vector<std::string>{
                                   "The element \"name\" has a length of 48, which exceeds the maximum length of 47."});
    // The override added above is the first in the list, so a stored second one would be found at
    // position 2 whatever its name.
    EXPECT_EQ(stored("/profile/https-exception-override-list/https-exception-override[2]"), "")
        << "a refused add stores nothing";
}

}  // namespace
