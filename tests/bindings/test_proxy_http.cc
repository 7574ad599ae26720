// The HTTP settings of a proxy action: the root record with its redirect
// target and WebSocket switch, the explicit proxy, the request and response
// settings, intrusion prevention and anti-virus.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/http.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// The tests in this file share one schema, because the nested records they decode on their own are
// parts of the same HTTP settings.
const char *const kSchema = "proxy/http.xsd";

// Passes the same name for the first two arguments of BINDING_RECORD, which fits the records where
// those names agree. The explicit record uses BINDING_RECORD directly, because its first argument
// is http_explicit while its struct is httpConfigType_explicit.
#define HTTP_TYPE(record, root) BINDING_RECORD(record, record, root)

// ---- expected texts -------------------------------------------------------

std::string order_index(const std::string &entry) {
    // The entry arrives as text and is pasted in unchanged, so a row passes "17" and not 17. It
    // must be the same number that the row wrote into the order array.
    return "Element index " + entry + " not within bounds of ASN.1 SET or XSD all type";
}

// ---- row builders -----------------------------------------------------------


const std::function<void(void *)> kUntouched = [](void *) {};

// Sets a proxy decision to an action without text (tag 3: deny).
void set_deny(proxy_limits &limits) {
    // Two choices are nested. The outer tag 1 selects the member u.action, and the inner tag then
    // names the action itself. A fresh limit has an outer tag of 0, which the encoder refuses as
    // an invalid choice, so a row that expects a written limit calls this first.
    limits.action.tag = 1;
    limits.action.u.action.tag = 3;
}

// ---- fragments --------------------------------------------------------------

// A limit and its action.
std::string limit(const std::string &tag, const std::string &value, const std::string &action = "deny") {
    // The value has to come before the action; an action found first is reported as unexpected and
    // the decode fails. The action name becomes an empty element, so limit("backlog", "5", "drop")
    // gives a backlog holding the value 5 and an action with an empty drop inside.
    return tree(tag, {el("value", value), tree("action", {empty(action)})});
}

// Both children are needed: a log element with just the enable switch fails the decode, as a row
// of the request test shows.
std::string request_log() { return tree("log", {el("enable", "true"), tree("uri", {el("max-length", "2048")})}); }
// The backlog is the one limit here that drops instead of denying. The request test relies on this
// when it expects inner tag 4 for it, where set_deny uses 3.
std::string request_protocol() {
    return tree("protocol", {empty("version"), tree("pipelining", {limit("backlog", "5", "drop")})});
}
// path and filter can be left empty because their members are optional. A limit cannot, since it
// needs both a value and an action.
std::string request_uri() {
    return tree("uri", {limit("max-length", "4096"), empty("path"), empty("filter")});
}
std::string request_header() {
    return tree("header", {limit("max-total-length", "16384"), limit("max-line-length", "4096"), empty("anonymize"),
                           empty("authorization")});
}
// The six required members of the request settings, in schema order.
std::vector<std::string> request_members() {
    // The members are returned as a list and not as one string, so that a row can append optional
    // members with + before wrapping them in the request element.
    return {limit("timeout", "600"), request_log(), request_protocol(), empty("method"), request_uri(),
            request_header()};
}
std::string request() { return tree("request", request_members()); }

// The two limits are followed by parts that may be empty. cookies is the exception: it must hold a
// domains element, although that one may itself be empty.
std::string response_header() {
    return tree("header", {limit("max-total-length", "16384"), limit("max-line-length", "4096"), empty("known"),
                           empty("transfer-encoding"), empty("content-type"), tree("cookies", {empty("domains")})});
}
std::string response() {
    // These three children are all required. Without the body the decode fails, which a row of the
    // response test checks with a limit and this same header.
    return tree("response", {limit("timeout", "600"), response_header(), tree("body", {empty("content-type")})});
}

// The five required members of the HTTP settings, in schema order.
std::vector<std::string> http_members() {
    // ips and anti-virus are required as elements but have no required content, so they stay
    // empty. The request and response elements need full fragments because of the limits inside
    // them.
    return {el("deny-message", "Denied"), request(), response(), empty("ips"), empty("anti-virus")};
}

// ---- types ------------------------------------------------------------------

const binding_type kHttp = HTTP_TYPE(httpConfigType, "http");
// The nested records get bindings of their own, so a row can decode a fragment as the root
// element. Otherwise each small case would need the five required members of the HTTP settings
// around it.
const binding_type kRedirect = HTTP_TYPE(httpConfigType_redirect, "redirect");
const binding_type kWebsocket = HTTP_TYPE(httpConfigType_websocket, "websocket");

// The decoder for this type is named through http_explicit, so the two names are given separately
// here.
const binding_type kExplicit = BINDING_RECORD(http_explicit, httpConfigType_explicit, "explicit");
const binding_type kHttpRules = HTTP_TYPE(httpConfigType_explicit_httpRules, "httpRules");
const binding_type kVia = HTTP_TYPE(httpConfigType_explicit_httpRules_via, "via");
const binding_type kConnect = HTTP_TYPE(httpConfigType_explicit_connect, "connect");
const binding_type kFtp = HTTP_TYPE(httpConfigType_explicit_ftp, "ftp");
const binding_type kAuthentication = HTTP_TYPE(httpConfigType_explicit_authentication, "authentication");

const binding_type kRequest = HTTP_TYPE(httpConfigType_request, "request");
// Stands in for limits in general: the rows on this type cover the number's upper end, a missing
// or empty value and a missing action for the form that limit() builds.
const binding_type kRequestTimeout = HTTP_TYPE(httpConfigType_request_timeout, "timeout");
const binding_type kYoutube = HTTP_TYPE(httpConfigType_request_youtube_for_school, "youtube-for-school");
const binding_type kRequestLog = HTTP_TYPE(httpConfigType_request_log, "log");
const binding_type kMethod = HTTP_TYPE(httpConfigType_request_method, "method");
const binding_type kUriPath = HTTP_TYPE(httpConfigType_request_uri_path, "path");
const binding_type kUriFilter = HTTP_TYPE(httpConfigType_request_uri_filter, "filter");
const binding_type kRequestHeader = HTTP_TYPE(httpConfigType_request_header, "header");

const binding_type kResponse = HTTP_TYPE(httpConfigType_response, "response");
// Bound separately so that rows can tell an empty domains element, which is accepted, from a
// missing one, which is not.
const binding_type kCookies = HTTP_TYPE(httpConfigType_response_header_cookies, "cookies");

const binding_type kIps = HTTP_TYPE(httpConfigType_ips, "ips");
const binding_type kIpsActions = HTTP_TYPE(httpConfigType_ips_actions, "actions");
const binding_type kLogAction = HTTP_TYPE(httpConfigType_ips_actions_log_action, "log-action");
const binding_type kBlockAction = HTTP_TYPE(httpConfigType_ips_actions_block_action, "block-action");
const binding_type kAntiVirus = HTTP_TYPE(httpConfigType_anti_virus, "anti-virus");

// An empty fixture over BindingTest; the tests share the fragment functions and type constants
// above but no mutable state.
class ProxyHttp : public BindingTest {};

// ---- root record --------------------------------------------------------------

TEST_F(ProxyHttp, RootMembersDefaultsAndOrder) {
    // These rows cover the record as a whole: which members are required, what an empty optional
    // member turns into, and how document order and presence are recorded. The rules of the nested
    // parts are left to the tests that follow.
    run(kSchema, {
        ok(kHttp, tree("http", http_members()), look<httpConfigType>([](const httpConfigType &r) {
               // The five required members were read, yet no bit is set, because presence covers
               // optional members. The warn message and the scan direction still hold their
               // initial values and can be read without looking at the bits.
               EXPECT_EQ(r.presence, 0u);
               EXPECT_EQ(text_of(r.deny_message), "Denied");
               EXPECT_EQ(text_of(r.warn_message), "");
               EXPECT_EQ(r.dlp_scan_direction, 0);
           })),
        // Document order is kept and written back.
        ok(kHttp, tree("http", {empty("anti-virus"), empty("ips"), response(), request(), el("deny-message", "x")}),
           look<httpConfigType>([](const httpConfigType &r) {
               // The document has the required members in reverse, and the array shows their
               // schema numbers: anti-virus 9, ips 7, response 6, request 5, deny-message 0. Just
               // the first five slots are compared, since the unseen members come after them.
               EXPECT_EQ(std::vector<int>(r.order, r.order + 5), (std::vector<int>{9, 7, 6, 5, 0}));
           })),
        // Namespace declarations read from the element are written back, and only those.
        ok(kHttp, tree("http", std::vector<std::string>{layout("websocket", {el("enabled", "true")},
                                                               " xmlns:q=\"urn:example:q\"")} +
                                   http_members()),
           look<httpConfigType>([](const httpConfigType &r) {
               // The prefix is declared on the websocket element, so it is counted in the
               // websocket record and not in the root record that holds it. Keeping it with its
               // own element is what lets the encoder put it back in the same place.
               EXPECT_EQ(r.ns_attrs.count, 0u);
               EXPECT_EQ(r.websocket.ns_attrs.count, 1u);
           })),
        // Empty optional members take their defaults and presence bits.
        reads(kHttp,
              tree("http", http_members() + std::vector<std::string>{empty("warn-message"), empty("apt-enabled"),
                                                                     empty("apps-block-profile"),
                                                                     empty("dlp-scan-direction")}),
              encodes(tree("http", http_members() + std::vector<std::string>{
                                       el("warn-message", ""), el("apt-enabled", "false"),
                                       el("apps-block-profile", ""), el("dlp-scan-direction", "request")})),
              look<httpConfigType>([](const httpConfigType &r) {
                  // The four empty elements set bits 0, 4, 5 and 10, giving 1 + 16 + 32 + 1024 =
                  // 1073. The bit is what separates an empty warn-message, which is written back,
                  // from an absent one, although the stored text is the same.
                  EXPECT_EQ(r.presence, (1u << 0) | (1u << 4) | (1u << 5) | (1u << 10));
                  EXPECT_EQ(text_of(r.warn_message), "");
                  EXPECT_EQ(text_of(r.apps_block_profile), "");
                  EXPECT_EQ(r.apt_enabled, 0);
              })),
        ok(kHttp, tree("http", http_members() + std::vector<std::string>{el("dlp-scan-direction", "both")}),
           look<httpConfigType>([](const httpConfigType &r) { EXPECT_EQ(r.dlp_scan_direction, 2); })),
        fails(kHttp, tree("http", http_members() + std::vector<std::string>{el("dlp-scan-direction", "Both")}),
              MGMT_BIND_NOT_IN_SET, {not_in_set("Both")}),
        // A missing required member fails the decode.
        fails(kHttp, tree("http", {request(), response(), empty("ips"), empty("anti-virus")}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // A member met twice while another is unseen.
        fails(kHttp, tree("http", {el("deny-message", "a"), el("deny-message", "b")}), MGMT_BIND_DUPLICATE,
              {kDuplicate}),
        // Rulesets of the shared types go to their decoders even when empty.
        fails(kHttp, tree("http", http_members() + std::vector<std::string>{empty("trusted-hosts")}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kHttp, tree("http", http_members() + std::vector<std::string>{empty("reputation-authority")}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        ok(kHttp, tree("http", http_members() + std::vector<std::string>{
                                   tree("trusted-hosts", {tree("fallthrough", {empty("allow")})}),
                                   tree("dlp-sensor-list", {el("dlp-sensor", "pci")}),
                                   tree("websocket", {el("enabled", "true")})}),
           look<httpConfigType>([](const httpConfigType &r) {
               // The bits are 1 for trusted-hosts, 9 for dlp-sensor-list and 11 for websocket.
               // These three need content: an empty trusted-hosts, unlike an empty warn-message,
               // fails the decode because its fallthrough is missing.
               EXPECT_EQ(r.presence, (1u << 1) | (1u << 9) | (1u << 11));
               EXPECT_EQ(r.websocket.enabled, 1);
           })),
        // TLS inspection: an empty element marks it present and leaves it
        // in its initial state.
        ok(kHttp, tree("http", http_members() + std::vector<std::string>{empty("SSLFilter")}),
           look<httpConfigType>([](const httpConfigType &r) {
               // Bit 8 in the root record says that the element was there. The nested record has a
               // presence word of its own, and that one stays 0 because no member inside was read.
               EXPECT_EQ(r.presence, 1u << 8);
               EXPECT_EQ(r.SSLFilter.presence, 0u);
               // The initial state is not all zero: active starts at 3 and the path at "proxy/ca".
               // Code that reads these fields gets usable defaults even when the element was
               // empty.
               EXPECT_EQ(r.SSLFilter.active, 3);
               EXPECT_EQ(text_of(r.SSLFilter.caPath), "proxy/ca");
           })),
        ok(kHttp, tree("http", std::vector<std::string>{tree("SSLFilter", {tree("server", {el("type", "TLS_V12")}),
                                                                           el("active", "SSL_SERVER")})} +
                                   http_members()),
           look<httpConfigType>([](const httpConfigType &r) {
               // SSLFilter is member 13 but presence bit 8. The five required members, 0, 5, 6, 7
               // and 9, come before it and have no bits, so its bit is 13 - 5 = 8. It leads the
               // order array because it came first in the document.
               EXPECT_EQ(r.order[0], 13);
               // SSL_SERVER is number 2, which differs from the initial 3, so the value must have
               // come from the document.
               EXPECT_EQ(r.SSLFilter.active, 2);
               EXPECT_EQ(r.SSLFilter.server.type, 7);
           })),
        fails(kHttp, tree("http", http_members() + std::vector<std::string>{tree("SSLFilter", {el("active", "yes")})}),
              MGMT_BIND_NOT_IN_SET, {not_in_set("yes")}),
        // A fresh record cannot be written: the request timeout has no action.
        refuses_to_write(kHttp, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        refuses_to_write(kHttp, set<httpConfigType>([](httpConfigType &r) { r.order[3] = 17; }),
                         MGMT_BIND_ORDER_INDEX, order_index("17")),
    });
}

TEST_F(ProxyHttp, RedirectAndWebsocket) {
    // Two small records that treat surplus input differently. A second address form in redirect is
    // passed over with a note and the first is kept; a second enabled switch in websocket replaces
    // the first without one.
    run(kSchema, {
        ok(kRedirect, tree("redirect", {el("enabled", "true"), el("address", "10.0.0.1"), el("port", "3128")}),
           look<httpConfigType_redirect>([](const httpConfigType_redirect &r) {
               // enabled is bit 0 and port bit 1, which makes 3. The address was read as well but
               // has no bit of its own: its tag tells whether a form was chosen.
               EXPECT_EQ(r.presence, 3u);
               // Tag 1 is the IPv4 form and selects u.address as the member to read. The IPv6 form
               // gives tag 2, and 0 means that none was given, so the tag has to be checked before
               // the union is touched.
               EXPECT_EQ(r.address.tag, 1);
               EXPECT_EQ(text_of(r.address.u.address), "10.0.0.1");
               EXPECT_EQ(r.port, 3128);
           })),
        // Only the port: no address form is chosen or written; port is bit 1.
        ok(kRedirect, tree("redirect", {el("port", "81")}), look<httpConfigType_redirect>([](const httpConfigType_redirect &r) {
               // Bit 1 alone makes 2, and the tag stays 0. An untouched record is in the same
               // state for its address and is written as an empty element, so tag 0 is valid here,
               // while tag 3 is refused.
               EXPECT_EQ(r.presence, 2u);
               EXPECT_EQ(r.address.tag, 0);
           })),
        // Empty elements take their defaults.
        reads(kRedirect, tree("redirect", {empty("address"), empty("port")}),
              encodes(tree("redirect", {el("address", "0.0.0.0"), el("port", "8080")}))),
        reads(kRedirect, tree("redirect", {empty("address-ipv6")}), encodes(tree("redirect", {el("address-ipv6", "::1")})),
              look<httpConfigType_redirect>([](const httpConfigType_redirect &r) { EXPECT_EQ(r.address.tag, 2); })),
        // One address form at most; the second is passed over.
        reads(kRedirect, tree("redirect", {el("address", "10.0.0.1"), el("address-ipv6", "::2")}),
              encodes(tree("redirect", {el("address", "10.0.0.1")})), {}, {unexpected("address-ipv6")},
              xsd::binding_only),
        fails(kRedirect, tree("redirect", {el("address", "10.0.0")}), MGMT_BIND_PATTERN,
              {pattern("ipv4AddrType", "10.0.0")}),
        fails(kRedirect, tree("redirect", {el("address-ipv6", "fe80::g")}), MGMT_BIND_PATTERN,
              {pattern("ipv6AddrType", "fe80::g")}),
        fails(kRedirect, tree("redirect", {el("port", "65536")}), MGMT_BIND_CONSTRAINT,
              {constraint("portType", "65536")}),
        writes(kRedirect, kUntouched, empty("redirect")),
        refuses_to_write(kRedirect, set<httpConfigType_redirect>([](httpConfigType_redirect &r) { r.address.tag = 3; }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("3")),

        // The switch may come again; the last one wins.
        reads(kWebsocket, tree("websocket", {el("enabled", "true"), el("enabled", "false")}),
              encodes(tree("websocket", {el("enabled", "false")})),
              look<httpConfigType_websocket>([](const httpConfigType_websocket &r) { EXPECT_EQ(r.enabled, 0); }),
              {}, xsd::binding_only),
        reads(kWebsocket, tree("websocket", {empty("enabled")}), encodes(tree("websocket", {el("enabled", "false")}))),
    });
}

// ---- explicit proxy -----------------------------------------------------------

TEST_F(ProxyHttp, ExplicitProxy) {
    // The text of a fresh explicit record. The four required parts are written although nothing
    // was set, and httpRules carries an empty via because it cannot be decoded without one. The
    // optional enabled switch is left out.
    const std::vector<std::string> init_state = {tree("httpRules", {empty("via")}), empty("connect"), empty("ftp"),
                                                 empty("authentication")};
    run(kSchema, {
        // A missing required member fails the decode.
        fails(kExplicit, tree("explicit", {el("enabled", "true")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        writes(kExplicit, kUntouched, tree("explicit", init_state)),
        ok(kExplicit,
           tree("explicit", {tree("ftp", {el("redirect-to", "ftp-out"), el("enabled", "true")}),
                             tree("httpRules", {tree("via", {el("comment", "c"), el("use-alias", "true"),
                                                             el("alias", "proxy.example")})}),
                             empty("authentication"), empty("connect")}),
           look<httpConfigType_explicit>([](const httpConfigType_explicit &r) {
               // The document order gives ftp 3, httpRules 1, authentication 4 and connect 2. The
               // enabled switch of the explicit element was not there, so its number 0 comes last;
               // the enabled inside ftp belongs to the ftp record and does not count here.
               EXPECT_EQ(std::vector<int>(r.order, r.order + 5), (std::vector<int>{3, 1, 4, 2, 0}));
               EXPECT_EQ(text_of(r.ftp.redirect_to), "ftp-out");
               // The via record keeps an order array of its own. The document has comment (2),
               // use-alias (0) and alias (1), independent of where httpRules stands in its parent.
               EXPECT_EQ(std::vector<int>(r.httpRules.via.order, r.httpRules.via.order + 3),
                         (std::vector<int>{2, 0, 1}));
           })),
        fails(kExplicit, tree("explicit", {empty("connect"), empty("connect")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        refuses_to_write(kExplicit, set<httpConfigType_explicit>([](httpConfigType_explicit &r) { r.order[0] = 5; }),
                         MGMT_BIND_ORDER_INDEX, order_index("5")),

        // A missing via fails; the last of several wins.
        fails(kHttpRules, empty("httpRules"), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        reads(kHttpRules, tree("httpRules", {tree("via", {el("alias", "a")}), tree("via", {el("alias", "b")})}),
              encodes(tree("httpRules", {tree("via", {el("alias", "b")})})), {}, {}, xsd::binding_only),
        reads(kVia, tree("via", {empty("use-alias"), empty("alias"), empty("comment")}),
              encodes(tree("via", {el("use-alias", "false"), el("alias", ""), el("comment", "")})),
              look<httpConfigType_explicit_httpRules_via>([](const httpConfigType_explicit_httpRules_via &r) {
                  // Three empty elements set three bits: 1 + 2 + 4 = 7. alias and comment are
                  // stored as empty texts, and their bits are what makes the encoder write them
                  // again.
                  EXPECT_EQ(r.presence, 7u);
              })),
        fails(kVia, tree("via", {el("alias", "a"), el("alias", "b")}), MGMT_BIND_DUPLICATE, {kDuplicate}),

        // FTP: empty texts are empty texts with their bits; the password is a text like any other.
        reads(kFtp, tree("ftp", {empty("username"), empty("password"), empty("redirect-to"), empty("enabled")}),
              encodes(tree("ftp", {el("username", ""), el("password", ""), el("redirect-to", ""),
                                   el("enabled", "false")})),
              look<httpConfigType_explicit_ftp>([](const httpConfigType_explicit_ftp &r) {
                  // Four empty elements set four bits, 1 + 2 + 4 + 8 = 15. An empty text is
                  // accepted as a value here and not treated as missing.
                  EXPECT_EQ(r.presence, 15u);
                  EXPECT_EQ(text_of(r.password), "");
              })),
        ok(kFtp, tree("ftp", {el("username", "anon"), el("password", "s3cr&amp;t")}),
           look<httpConfigType_explicit_ftp>([](const httpConfigType_explicit_ftp &r) {
               // The document has to escape the ampersand, but the record holds the plain
               // character. Code that fills this field must therefore store the unescaped text.
               EXPECT_EQ(text_of(r.password), "s3cr&t");
           })),

        // Port rules: a replace action names another proxy action.
        ok(kConnect, tree("connect", {tree("ports", {tree("rule", {el("name", "tls"), el("enabled", "true"),
                                                                    el("value", "443"), empty("allow")}),
                                                      tree("fallthrough", {el("replace", "other-action")})})}),
           look<httpConfigType_explicit_connect>([](const httpConfigType_explicit_connect &r) {
               // Bit 0 stands for ports, so an empty connect element is valid and leaves it clear.
               // Once ports is there it needs a fallthrough: an empty ports fails the decode.
               EXPECT_EQ(r.presence, 1u);
               // The count covers the named rule and not the fallthrough, which is a separate part
               // of the ruleset.
               EXPECT_EQ(r.ports.rule.count, 1u);
           })),
        fails(kConnect, tree("connect", {empty("ports")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        reads(kConnect,
              tree("connect", {tree("ports", {tree("fallthrough", {empty("deny")})}),
                               tree("ports", {tree("fallthrough", {empty("allow")})})}),
              encodes(tree("connect", {tree("ports", {tree("fallthrough", {empty("deny")})})})), {},
              {unexpected("ports")}, xsd::binding_only),

        reads(kAuthentication, tree("authentication", {el("enabled", "true"), el("enabled", "true")}),
              encodes(tree("authentication", {el("enabled", "true")})), {}, {}, xsd::binding_only),
    });
}

// ---- request ------------------------------------------------------------------

TEST_F(ProxyHttp, RequestSettings) {
    // The request record has ten members, six required and four optional, numbered 0 to 9, so 10
    // is the first order entry to be refused. Rows that add optional members start from
    // request_members(); rows about a single part use the type of that part.
    run(kSchema, {
        ok(kRequest, request(), look<httpConfigType_request>([](const httpConfigType_request &r) {
               // No optional member was given, so the word is 0 even though the six required ones
               // were read. The search level still holds its default "strict", so a reader has to
               // test the bit to know whether it was set.
               EXPECT_EQ(r.presence, 0u);
               EXPECT_EQ(text_of(r.safe_search_level), "strict");
               EXPECT_EQ(r.timeout.value, 600u);
               // The path runs from the backlog to its action record, from there to the nested
               // choice, and last to the inner tag. 4 is drop, which request_protocol() asks for,
               // and not the 3 used for deny.
               EXPECT_EQ(r.protocol.pipelining.backlog.action.action.u.action.tag, 4);
           })),
        reads(kRequest,
              tree("request", request_members() + std::vector<std::string>{
                                  empty("safe-search"), empty("safe-search-level"),
                                  tree("youtube-for-school", {empty("header-value"), el("enabled", "true")}),
                                  tree("range", {el("enabled", "true"), el("log", "false")})}),
              encodes(tree("request", request_members() + std::vector<std::string>{
                                          el("safe-search", "false"), el("safe-search-level", "strict"),
                                          tree("youtube-for-school", {el("header-value", ""), el("enabled", "true")}),
                                          tree("range", {el("enabled", "true"), el("log", "false")})})),
              look<httpConfigType_request>([](const httpConfigType_request &r) {
                  // The optional members safe-search, safe-search-level, youtube-for-school and
                  // range set the four lowest bits, 1 + 2 + 4 + 8 = 15.
                  EXPECT_EQ(r.presence, 15u);
                  // Both children of youtube-for-school were there, one of them empty, and each
                  // sets a bit in the nested record's own word: 1 + 2 = 3.
                  EXPECT_EQ(r.youtube_for_school.presence, 3u);
              })),
        // The shared range needs both switches, even when empty.
        fails(kRequest, tree("request", request_members() + std::vector<std::string>{empty("range")}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // Without header: noted; the header's limits keep no action, so
        // the record cannot be written back.
        fails(kRequest,
              tree("request", {limit("timeout", "600"), request_log(), request_protocol(), empty("method"),
                               request_uri()}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kRequest, tree("request", {empty("safe-search"), empty("safe-search")}), MGMT_BIND_DUPLICATE,
              {kDuplicate}),
        refuses_to_write(kRequest, set<httpConfigType_request>([](httpConfigType_request &r) { r.order[0] = 10; }),
                         MGMT_BIND_ORDER_INDEX, order_index("10")),

        // A limit: the value and the action are both required; no upper bound below 2^32.
        ok(kRequestTimeout, limit("timeout", "4294967295")),
        fails(kRequestTimeout, limit("timeout", "4294967296"), MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kRequestTimeout, tree("timeout", {tree("action", {empty("deny")})}), MGMT_BIND_MISSING_REQUIRED,
              {unexpected("action"), kMissing}),
        fails(kRequestTimeout, tree("timeout", {el("value", "1"), empty("action")}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        fails(kRequestTimeout, tree("timeout", {empty("value"), tree("action", {empty("deny")})}),
              MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        writes(kRequestTimeout, set<httpConfigType_request_timeout>([](httpConfigType_request_timeout &r) {
                   // The value is required and has no presence bit, so assigning it is enough. It
                   // would be written even when left at 0, as the response test shows.
                   r.value = 30;
                   // Without this call the outer tag would stay 0 and the record would be refused.
                   // The deny it sets matches the default action of limit(), which builds the
                   // expected text.
                   set_deny(r.action);
               }),
               limit("timeout", "30")),

        fails(kYoutube, tree("youtube-for-school", {el("enabled", "true"), el("enabled", "false")}),
              MGMT_BIND_DUPLICATE, {kDuplicate}),
        fails(kRequestLog, tree("log", {el("enable", "true")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),

        // Methods: defaults for empty numbers; order is kept.
        reads(kMethod, tree("method", {empty("webdav-mech"), empty("user-defined")}),
              encodes(tree("method", {el("webdav-mech", "2"), el("user-defined", "1")})),
              look<httpConfigType_request_method>([](const httpConfigType_request_method &r) {
                  // Both numbers were empty and count as present, so the word is 3 and the
                  // defaults 2 and 1 are written. This differs from the value of a limit, which is
                  // required: there an empty element fails for want of content.
                  EXPECT_EQ(r.presence, 3u);
              })),
        reads(kMethod, tree("method", {el("user-defined", "0"), el("webdav-mech", "0")}),
              encodes(tree("method", {el("user-defined", "0")})), {}, {unexpected("webdav-mech")},
              xsd::binding_only),
        writes(kMethod, kUntouched, empty("method")),
        fails(kMethod, tree("method", {empty("rules")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),

        ok(kUriPath, tree("path", {tree("rules", {tree("rule", {el("string", "/admin"), empty("deny")}),
                                                  tree("fallthrough", {empty("allow")})})})),
        reads(kUriFilter, tree("filter", {empty("helper-name"), empty("bypass")}),
              encodes(tree("filter", {el("helper-name", ""), el("bypass", "")})),
              look<httpConfigType_request_uri_filter>([](const httpConfigType_request_uri_filter &r) {
                  // Both members are texts, so an empty element is a valid value. It sets its bit
                  // and is written back as an empty text, 1 + 2 = 3 for the two.
                  EXPECT_EQ(r.presence, 3u);
              })),
        fails(kRequestHeader,
              tree("header", {limit("max-total-length", "1"), limit("max-line-length", "1"), empty("anonymize")}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
    });
}

// ---- response -----------------------------------------------------------------

TEST_F(ProxyHttp, ResponseSettings) {
    // A response holds three limits, one for the timeout and two in its header. A fresh record has
    // no action in them and is refused with choice 0, so the row that writes a response has to
    // fill in three actions first.
    run(kSchema, {
        ok(kResponse, response()),
        fails(kResponse, tree("response", {limit("timeout", "1"), response_header()}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        ok(kCookies, tree("cookies", {empty("domains")}),
           look<httpConfigType_response_header_cookies>([](const httpConfigType_response_header_cookies &r) {
               // The domains element was there but had nothing in it, so its own word is 0. Being
               // required in cookies, it is accepted when empty and missed when absent.
               EXPECT_EQ(r.domains.presence, 0u);
           })),
        fails(kCookies, empty("cookies"), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        refuses_to_write(kResponse, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        writes(kResponse, set<httpConfigType_response>([](httpConfigType_response &r) {
                   // Just the actions are set. The values stay at the 0 of a fresh record, and
                   // since they are required they are written anyway, which is why the expected
                   // limits read "0".
                   set_deny(r.timeout.action);
                   set_deny(r.header.max_total_length.action);
                   set_deny(r.header.max_line_length.action);
               }),
               tree("response", {limit("timeout", "0"),
                                 tree("header", {limit("max-total-length", "0"), limit("max-line-length", "0"),
                                                 empty("known"), empty("transfer-encoding"), empty("content-type"),
                                                 tree("cookies", {empty("domains")})}),
                                 tree("body", {empty("content-type")})})),
    });
}

// ---- intrusion prevention and anti-virus -----------------------------------

TEST_F(ProxyHttp, IntrusionPreventionAndAntiVirus) {
    // Both records consist of optional members, so an untouched one is written as an empty
    // element. They differ in order: ips has an order array and takes its members as they come,
    // while anti-virus follows the schema sequence and passes over an enabled that comes after
    // scan-limit.
    run(kSchema, {
        writes(kIps, kUntouched, empty("ips")),
        reads(kIps, tree("ips", {empty("enabled"), empty("protection-type"), empty("spyware"), empty("body-scan")}),
              encodes(tree("ips", {el("enabled", "false"), el("protection-type", "client"), el("spyware", "true"),
                                   el("body-scan", "true")})),
              look<httpConfigType_ips>([](const httpConfigType_ips &r) { EXPECT_EQ(r.presence, 15u); })),
        ok(kIps, tree("ips", {tree("error", {empty("allow")}), tree("intrusion-found", {empty("drop"), el("alarm", "a-is")}),
                              el("enabled", "true")})),
        fails(kIps, tree("ips", {empty("intrusion-found")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kIps, tree("ips", {el("spyware", "true"), el("spyware", "false")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        refuses_to_write(kIps, set<httpConfigType_ips>([](httpConfigType_ips &r) {
                             // The row sets a presence bit together with the wrong order entry, so
                             // the record has a member to write when the bad entry is met.
                             r.presence = 1;
                             // The seven members of ips are numbered 0 to 6, so 7 is out of
                             // bounds.
                             r.order[0] = 7;
                         }),
                         MGMT_BIND_ORDER_INDEX, order_index("7")),

        // Threat-level actions differ in their defaults.
        reads(kLogAction, tree("log-action", {empty("enabled"), empty("threat-level")}),
              encodes(tree("log-action", {el("enabled", "true"), el("threat-level", "0")}))),
        reads(kBlockAction, tree("block-action", {empty("threat-level"), empty("enabled")}),
              encodes(tree("block-action", {el("threat-level", "100"), el("enabled", "false")}))),
        ok(kIpsActions, tree("actions", {tree("block-action", {tree("action", {empty("block")})}), empty("log-action")}),
           look<httpConfigType_ips_actions>([](const httpConfigType_ips_actions &r) {
               // The block and log actions set bits 0 and 2, giving 1 + 4 = 5. The empty
               // log-action counts as present too.
               EXPECT_EQ(r.presence, 5u);
               // The document gave block-action just an action, so the level is the default 100
               // from initialisation. The log action starts from 0 instead, so the two records
               // cannot share one set of initial values.
               EXPECT_EQ(r.block_action.threat_level, 100u);
           })),
        fails(kLogAction, tree("log-action", {empty("action")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),

        writes(kAntiVirus, kUntouched, empty("anti-virus")),
        reads(kAntiVirus, tree("anti-virus", {empty("scan-limit"), empty("buffer-size")}),
              encodes(tree("anti-virus", {el("scan-limit", "4194304"), el("buffer-size", "0")})),
              look<httpConfigType_anti_virus>([](const httpConfigType_anti_virus &r) {
                  // scan-limit and buffer-size set bits 6 and 7, or 64 + 128 = 192. The default
                  // scan limit written back, 4194304, is 4 * 1024 * 1024, while the buffer size
                  // defaults to 0.
                  EXPECT_EQ(r.presence, (1u << 6) | (1u << 7));
              })),
        ok(kAntiVirus,
           tree("anti-virus", {el("enabled", "true"), tree("virus-found", {empty("drop")}),
                               tree("encrypted", {empty("allow")}),
                               tree("scan-limit-list", {tree("scan-limit", {el("model", "T20"), el("value", "1")})}),
                               el("scan-limit", "4294967295")})),
        // Members keep the schema order.
        reads(kAntiVirus, tree("anti-virus", {el("scan-limit", "1"), el("enabled", "true")}),
              encodes(tree("anti-virus", {el("scan-limit", "1")})), {}, {unexpected("enabled")}, xsd::binding_only),
        fails(kAntiVirus, tree("anti-virus", {empty("too-large")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
    });
}

}  // namespace
