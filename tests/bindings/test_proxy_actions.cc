// Proxy actions and proxy helpers: the entry around one protocol (or helper)
// record, the choice that joins them, the lists of "/profile", and writes of
// each kind through the C interface, validated against the real schemas.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/proxy_helper_list.h"
#include "mgmtapi/mgmtapi.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// Each descriptor pairs a record type with the element name its text carries, the same names that
// action(), helper() and the list rows use as root. Rows written out in braces keep the address of
// a descriptor, so these have to outlive every run() call, which namespace scope gives them.
const binding_type kAction = BINDING_RECORD(proxy_action, proxy_action, "proxy-action");
const binding_type kActionList = BINDING_RECORD(proxy_action_list, proxy_action_list, "proxy-action-list");
const binding_type kHelper = BINDING_RECORD(proxy_helper, proxy_helper, "proxy-helper");
const binding_type kHelperList = BINDING_RECORD(proxy_helper_list, proxy_helper_list, "proxy-helper-list");

// Both are list schemas, yet single entries run against them too: the entry rows and the list rows
// of one kind share the same schema file.
const char *const kActionSchema = "security/proxy-action-list.xsd";
const char *const kHelperSchema = "security/proxy-helper-list.xsd";

// ---- fragments in the writer's layout ---------------------------------------

std::string act(const std::string &tag, const std::string &action = "allow") { return tree(tag, {empty(action)}); }
// The action is an element name, not a text: rules("auth") gives auth holding fallthrough holding
// an empty allow, and rules("upload", "deny") puts an empty deny in the same place.
std::string rules(const std::string &tag, const std::string &fallthrough = "allow") {
    return tree(tag, {act("fallthrough", fallthrough)});
}
// The value comes before the action, and the action is again an empty element. For example
// value_action("backlog", "5", "drop") gives backlog with value 5, followed by action holding an
// empty drop.
std::string value_action(const std::string &tag, const std::string &value, const std::string &action = "allow") {
    return tree(tag, {el("value", value), act("action", action)});
}

// The smallest valid settings of each protocol, in choice order (tags 1 to 12).
std::string smtp() {
    // The message block is spelled out here rather than taken from mail_message(), because it also
    // carries messages, maximum-size and limits, which the shared block lacks.
    return tree(
        "smtp",
        {el("timeout", "30"), tree("masquerading", {el("message-id", "true"), el("server-replies", "false")}),
         tree("envelope", {rules("greeting"),
                           tree("esmtp-options", {rules("auth"), el("chunking", "true"), el("binarymime", "false"),
                                                  el("etrn", "true"), el("eightbitmime", "false")}),
                           tree("addresses", {rules("from"), rules("to")}), empty("pad")}),
         tree("message", {rules("headers"),
                          tree("content-checking", {empty("messages"), rules("content-types"), rules("file-patterns")}),
                          empty("spam"), el("maximum-size", "10"), el("maximum-line-length", "20"), act("limits", "deny")}),
         empty("anti-virus"), empty("ips")});
}
std::string mail_message() {
    // pop3() and imap() both embed this block, so a change here alters two entries in each test
    // that walks protocols().
    return tree("message", {rules("headers"), tree("content-checking", {rules("content-types"), rules("file-patterns")}),
                            empty("spam"), el("maximum-line-length", "1000")});
}
std::string pop3() {
    return tree("pop3", {tree("protocol", {el("timeout", "30"), act("password"), el("readonly", "false"),
                                           el("auth-enabled", "true"), rules("auth"),
                                           tree("masquerade", {el("server-replies", "true")})}),
                         mail_message(), empty("anti-virus"), empty("ips")});
}
std::string imap() {
    return tree("imap", {tree("protocol", {el("timeout", "30")}), mail_message(), empty("anti-virus")});
}
// A value_action whose action is fixed to deny. The tests compare whole texts, so swapping this
// for a plain value_action, which defaults to allow, changes both the input and the expected
// output.
std::string limit(const std::string &tag, const std::string &value) { return value_action(tag, value, "deny"); }
std::string http() {
    // Request and response share the timeout and the two header limits but continue with different
    // children, so each is built in full. The pipelining backlog uses value_action directly
    // because its action is drop, not the deny that limit() would give.
    const std::string request = tree(
        "request",
        {limit("timeout", "600"), tree("log", {el("enable", "true"), tree("uri", {el("max-length", "2048")})}),
         tree("protocol", {empty("version"), tree("pipelining", {value_action("backlog", "5", "drop")})}),
         empty("method"), tree("uri", {limit("max-length", "4096"), empty("path"), empty("filter")}),
         tree("header", {limit("max-total-length", "16384"), limit("max-line-length", "4096"), empty("anonymize"),
                         empty("authorization")})});
    const std::string response = tree(
        "response", {limit("timeout", "600"),
                     tree("header", {limit("max-total-length", "16384"), limit("max-line-length", "4096"),
                                     empty("known"), empty("transfer-encoding"), empty("content-type"),
                                     tree("cookies", {empty("domains")})}),
                     tree("body", {empty("content-type")})});
    // Here ips stands before anti-virus, while smtp() and pop3() have them the other way round.
    // The order is part of what the round-trip rows compare, so the tails of these fragments
    // cannot be unified.
    return tree("http", {el("deny-message", "Denied"), request, response, empty("ips"), empty("anti-virus")});
}
std::string https() { return tree("https", {empty("filter"), empty("domain-name")}); }
std::string dns() {
    return tree("dns", {tree("request", {value_action("timeout", "10"), act("errors", "deny"),
                                         act("non-inet-class", "drop"), act("recursion"), rules("opcodes"),
                                         rules("query-types"), rules("query-names")}),
                        tree("response", {value_action("timeout", "10")}), act("transaction"), empty("ips")});
}
std::string ftp() {
    // The line limit of 4096 is read back through its path by the write test for actions; change
    // the two together.
    return tree("ftp", {tree("request", {value_action("timeout", "600"),
                                         tree("limits", {limit("username", "64"), limit("password", "32"),
                                                         limit("filename", "255"), limit("line", "4096"),
                                                         empty("logins")}),
                                         rules("commands"), rules("download"), rules("upload")}),
                        act("transaction"), empty("ips"), empty("anti-virus")});
}
std::string tftp() {
    return tree("tftp", {value_action("timeout", "30"), rules("download"), rules("upload", "deny"), act("transaction")});
}
// EntryMembers checks that log is decoded as 0 from this fragment, so the false here is more than
// filler.
std::string outgoing() { return tree("outgoing", {el("log", "false"), empty("ips")}); }
// The settings of sip and h323 are identical apart from the element name, which is why the tag is
// a parameter.
std::string call(const std::string &tag) {
    return tree(tag, {el("enable-normalization", "true"), el("enable-dirharvesting", "false"),
                      el("user-agent", "Phone/1.0"), value_action("timeout", "30", "drop"), rules("denied-codecs"),
                      tree("acl", {el("enabled", "true")})});
}
// An empty ssl element is already complete, which makes it the shortest protocol. Rows about other
// members of the entry use it to satisfy the required choice without adding content of their own.
std::string ssl() { return empty("ssl"); }

// One case for the table-driven tests, used for helpers as well as protocols. The name only
// becomes the proxy-name of the entry; the protocol element itself comes from settings. The write
// tests look entries up by that name, so names within one table should stay distinct.
struct protocol {
    const char *name;
    std::string settings;
};
// The position in this table is the choice tag: smtp is 1, outgoing is 9 and ssl is 12.
// EveryProtocolRoundTrips counts along with it and List expects 1 to 12 in order, so an entry
// added in the middle shifts every tag after it.
std::vector<protocol> protocols() {
    return {{"smtp", smtp()}, {"pop3", pop3()},         {"imap", imap()}, {"http", http()},
            {"https", https()}, {"dns", dns()},         {"ftp", ftp()},   {"tftp", tftp()},
            {"outgoing", outgoing()}, {"sip", call("sip")}, {"h323", call("h323")}, {"ssl", ssl()}};
}

// The three required members of both entries.
children head(const std::string &name = "HTTP-Client", const std::string &description = "Web access",
              const std::string &property = "0") {
    // The order is fixed: the decoder takes these three before it looks for a protocol. Tests
    // append the optional members and the protocol to the result with +, so whatever they add
    // follows property.
    return {el("proxy-name", name), el("proxy-description", description), el("property", property)};
}
std::string action(const children &kids) { return tree("proxy-action", kids); }
std::string helper(const children &kids) { return tree("proxy-helper", kids); }

// The smallest valid settings of each helper, in choice order (tags 1 to 4).
std::string sitegate(const std::string &tag = "sitegate", const std::string &attributes = "") {
    // Tag and attributes are parameters so that HelperChoice can ask for a prefixed element with
    // its namespace declaration; with the defaults the element is plain. The attributes go
    // straight into the start tag, so a non-empty string needs its own leading space.
    return tree(tag,
                {empty("server-list"), el("server-timeout", "10"), el("server-bypass", "false"), el("cache-size", "500"),
                 tree("exceptions", {act("fallthrough")})},
                attributes);
}
// Complete while empty, as ssl is among the protocols, so the helper rows use it wherever the kind
// of helper does not matter.
std::string sigeng() { return empty("sigeng"); }
// The write test for helpers reads this address back from the stored document and expects the same
// text.
std::string quarantine() { return tree("quarantine", {el("address", "10.0.1.5")}); }
std::string ctspam() { return tree("ctspam", {empty("connection-string")}); }
// As with protocols(), the position is the choice tag, here 1 to 4. HelperChoice also picks
// entries by index, with 0 for sitegate and 1 for sigeng, so reordering changes those rows too.
std::vector<protocol> helpers() {
    return {{"Sitegate", sitegate()}, {"sigeng", sigeng()}, {"Quarantine", quarantine()}, {"Spam", ctspam()}};
}

// ---- row builders -----------------------------------------------------------


// The required texts and value of an entry built in memory.
template <typename R>
void name_it(R &r) {
    // Fills only what both entry records have in common, which lets one template serve actions and
    // helpers. It leaves presence and the choice as Init set them, so a row that calls nothing
    // else still has tag 0 and is refused as an invalid choice.
    r.proxy_name.text = heap_text("Built");
    r.proxy_description.text = heap_text("");
    r.property = 4;
}
// The written form of what name_it() sets, so the two must change together. An empty text is
// written as a start tag followed by an end tag, not as the single tag that empty() produces,
// hence the literal for the description.
const children kBuiltHead = {el("proxy-name", "Built"), "<proxy-description></proxy-description>",
                             el("property", "4")};

// Collects the choice tags in list order. The node data is untyped and is cast to proxy_action, so
// passing the list of a proxy_helper_list would read the wrong record type.
std::vector<uint16_t> tags_of(const mgmt_list &list) {
    std::vector<uint16_t> out;
    for (const mgmt_list_node *n = list.head; n != nullptr; n = n->next)
        out.push_back(static_cast<const proxy_action *>(n->data)->config.tag);
    // Compares the stored count with the nodes actually reached, so a count out of step with the
    // links is noticed. It has to be an EXPECT: a fatal ASSERT returns without a value, which does
    // not compile in a function that returns a vector.
    EXPECT_EQ(list.count, out.size());
    return out;
}

// ---- proxy actions ----------------------------------------------------------

class ProxyActions : public BindingTest {};

// Presence holds one bit for each optional member. The rows pin down 0x1 as proxy-type and 0x8 as
// proxy-auto-gen, with 0x1f meaning all five. A member's value alone does not tell whether its
// element was there; only the bit does.
TEST_F(ProxyActions, EntryMembers) {
    // All five optional members in schema order. The level is the lowest value a signed 32-bit
    // integer holds, and the attribute text mixes case, a comma and a space, so any normalising of
    // it would show up in the comparison.
    const children optional = {el("proxy-type", "32"), el("proxy-type-attr", "client, EXPLICIT"),
                               el("proxy-referenced", "false"), el("proxy-auto-gen", "true"),
                               el("diag-log-level", "-2147483648")};
    // Two different checks guard proxy-type: 33 fits the field but breaks the facet and gives a
    // constraint error, while 256 does not fit the field and is refused as too big. Lengths are
    // tested on both sides of the limit: a name of 47 passes and 48 fails, a description of 127
    // passes and 128 fails.
    run(kActionSchema, {
        // Every member: written back as read.
        reads(kAction, action(head() + optional + children{ssl()}), kSame,
              look<proxy_action>([](const proxy_action &r) {
                  EXPECT_EQ(r.presence, 0x1fu);
                  EXPECT_EQ(text_of(r.proxy_name), "HTTP-Client");
                  EXPECT_EQ(r.property, 0);
                  EXPECT_EQ(r.proxy_type, 32);
                  EXPECT_EQ(text_of(r.proxy_type_attr), "client, EXPLICIT");
                  EXPECT_EQ(r.proxy_referenced, 0);
                  EXPECT_EQ(r.proxy_auto_gen, 1);
                  EXPECT_EQ(r.diag_log_level, INT32_MIN);
                  // Tag 12 is ssl, the last protocol of the choice, although proxy-type says 32:
                  // the tag follows the element found, not the type code.
                  EXPECT_EQ(r.config.tag, 12);
              })),
        // The required members only: Init values without presence bits.
        reads(kAction, action(head("Built-in", "", "4") + children{outgoing()}),
              encodes(action({el("proxy-name", "Built-in"), "<proxy-description></proxy-description>",
                              el("property", "4"), outgoing()})),
              look<proxy_action>([](const proxy_action &r) {
                  // No optional element was read, so no bit is set, yet proxy_referenced is 1 from
                  // Init. The expected text therefore has no proxy-referenced element: the encoder
                  // goes by the bits, not by the values.
                  EXPECT_EQ(r.presence, 0u);
                  EXPECT_EQ(r.proxy_referenced, 1);
                  EXPECT_EQ(r.proxy_auto_gen, 0);
                  EXPECT_EQ(r.diag_log_level, 0);
                  EXPECT_EQ(text_of(r.proxy_description), "");
                  EXPECT_EQ(r.config.tag, 9);
                  EXPECT_EQ(r.config.u.outgoing.log, 0);
              })),
        // Empty switches and level take their defaults and are present.
        reads(kAction,
              action(head() + children{empty("proxy-type-attr"), empty("proxy-referenced"), empty("proxy-auto-gen"),
                                       empty("diag-log-level"), ssl()}),
              encodes(action(head() + children{"<proxy-type-attr></proxy-type-attr>", el("proxy-referenced", "true"),
                                               el("proxy-auto-gen", "false"), el("diag-log-level", "0"), ssl()})),
              look<proxy_action>([](const proxy_action &r) {
                  // 0x1e is 0x1f without 0x1: proxy-type is the one optional member left out of
                  // the input. The other four elements are empty but still count as present, so
                  // they are written back, with their defaults or, for the attribute, an empty
                  // text.
                  EXPECT_EQ(r.presence, 0x1eu);
                  EXPECT_EQ(r.proxy_referenced, 1);
                  EXPECT_EQ(r.proxy_auto_gen, 0);
              })),
        // The type code is not tied to the protocol.
        reads(kAction, action(head() + children{el("proxy-type", "0"), el("proxy-referenced", "1"), ssl()}),
              encodes(action(head() + children{el("proxy-type", "0"), el("proxy-referenced", "true"), ssl()}))),
        // Facets of the members.
        fails(kAction, action(head() + children{el("proxy-type", "33"), ssl()}), MGMT_BIND_CONSTRAINT,
              {constraint("Proxy_Action_Type", "33")}),
        fails(kAction, action(head() + children{el("proxy-type", "256"), ssl()}), MGMT_BIND_TOO_BIG,
              {"Value will not fit in target variable"}),
        fails(kAction, action(head(repeat("n", 48)) + children{ssl()}), MGMT_BIND_CONSTRAINT,
              {constraint("Name_Type", repeat("n", 48))}),
        reads(kAction, action(head(repeat("n", 47), repeat("d", 127)) + children{ssl()}), kSame),
        fails(kAction, action({empty("proxy-name"), el("proxy-description", "d"), el("property", "0"), ssl()}),
              MGMT_BIND_CONSTRAINT, {constraint("Name_Type", "")}),
        fails(kAction, action(head("n", repeat("d", 128)) + children{ssl()}), MGMT_BIND_CONSTRAINT,
              {constraint("Description_Type", repeat("d", 128))}),
        fails(kAction, action(head() + children{el("proxy-type-attr", repeat("a", 33)), ssl()}),
              MGMT_BIND_CONSTRAINT, {constraint("Proxy_Type_Attr_Type", repeat("a", 33))}),
        fails(kAction, action(head("n", "d", "3") + children{ssl()}), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        fails(kAction, action(head() + children{el("proxy-referenced", "yes"), ssl()}), MGMT_BIND_INVALID_VALUE,
              {kBadBoolean}),
        // Optional members may be left out but not reordered: the earlier
        // one coming late is passed over.
        reads(kAction, action(head() + children{el("proxy-auto-gen", "true"), el("proxy-type", "1"), ssl()}),
              encodes(action(head() + children{el("proxy-auto-gen", "true"), ssl()})),
              look<proxy_action>([](const proxy_action &r) { EXPECT_EQ(r.presence, 0x8u); }),
              {unexpected("proxy-type")}, xsd::binding_only),
    });
}

TEST_F(ProxyActions, ProtocolChoice) {
    // Both strings are pasted into a start tag after the element name, so the leading space is
    // needed. The first declares the prefix h used on the protocol; the second sets a default
    // namespace with a URI unrelated to any protocol.
    const std::string ssl_ns = " xmlns:h=\"http://schemas.mgmtapi.example/ssl\"";
    const std::string other = " xmlns=\"urn:example:elsewhere\"";
    // When ssl comes before property it is passed over as unexpected. Property is then read, but
    // nothing follows it, so the entry ends without a protocol and fails: one warning and one
    // error from a single misplaced element. Rows marked xsd::binding_only hold input the binding
    // accepts despite elements that are extra, out of order or in a namespace.
    run(kActionSchema, {
        // No protocol, or one before `property`: the entry is incomplete.
        fails(kAction, action(head()), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kAction, action({el("proxy-name", "n"), el("proxy-description", "d"), ssl(), el("property", "0")}),
              MGMT_BIND_MISSING_REQUIRED, {unexpected("ssl"), kMissing}),
        // A prefixed protocol element is read by its local name and written
        // plain, with the declaration that stood on it.
        reads(kAction, action(head() + children{tree("h:ssl", {el("redirect-to", "r")}, ssl_ns)}),
              encodes(action(head() + children{tree("ssl", {el("redirect-to", "r")}, ssl_ns)})),
              look<proxy_action>([](const proxy_action &r) {
                  EXPECT_EQ(r.config.tag, 12);
                  // The declaration is kept on the protocol record, not on the entry. The writer
                  // needs that distinction to put it back on the ssl element, even though the
                  // prefix itself is dropped.
                  EXPECT_EQ(r.config.u.ssl.ns_attrs.count, 1u);
                  EXPECT_EQ(r.ns_attrs.count, 0u);
              }),
              {}, xsd::binding_only),
        // In a default namespace of any URI, alike.
        reads(kAction, action(head() + children{tree("outgoing", {el("log", "true"), empty("ips")}, other)}), kSame,
              look<proxy_action>([](const proxy_action &r) {
                  EXPECT_EQ(r.config.tag, 9);
                  EXPECT_EQ(r.config.u.outgoing.log, 1);
                  EXPECT_EQ(r.config.u.outgoing.ns_attrs.count, 1u);
              }),
              {}, xsd::binding_only),
        // Declarations on the entry stay on the entry.
        reads(kAction, tree("proxy-action", head() + children{ssl()}, " xmlns:q=\"urn:example:q\""), kSame,
              look<proxy_action>([](const proxy_action &r) { EXPECT_EQ(r.ns_attrs.count, 1u); })),
        // The protocol ends the entry: a second one is passed over.
        reads(kAction, action(head() + children{ssl(), outgoing()}), encodes(action(head() + children{ssl()})),
              look<proxy_action>([](const proxy_action &r) { EXPECT_EQ(r.config.tag, 12); }),
              {unexpected("outgoing")}, xsd::binding_only),
        // An empty protocol element goes to its decoder, which misses its
        // required members (an all-group only notes them).
        fails(kAction, action(head() + children{empty("tftp")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kAction, action(head() + children{empty("outgoing")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // A protocol's own status comes back unchanged.
        fails(kAction, action(head() + children{tree("ssl", {tree("bypass-list", {el("bypass", "1.2.3.256")})})}),
              MGMT_BIND_PATTERN, {pattern("ipv4AddrType", "1.2.3.256")}),
    });
}

TEST_F(ProxyActions, EveryProtocolRoundTrips) {
    // The rows are collected first and run in a single call, each one putting a different protocol
    // into an otherwise equal entry.
    std::vector<binding_row> rows;
    uint16_t tag = 0;
    for (const protocol &p : protocols()) {
        // Counting up before use makes the first protocol, smtp, tag 1; zero is left for an entry
        // without a choice.
        ++tag;
        // The description is empty, and the writer spells that as a tag pair, so the expected text
        // is given in full instead of kSame. The settings appear unchanged on both sides, so each
        // fragment must already be in the writer's layout. The lambda captures tag by value
        // because it runs after the loop, when the variable has reached 12.
        rows.push_back(reads(kAction, action(head(p.name, "") + children{p.settings}),
                             encodes(action({el("proxy-name", p.name), "<proxy-description></proxy-description>",
                                             el("property", "0"), p.settings})),
                             look<proxy_action>([tag](const proxy_action &r) { EXPECT_EQ(r.config.tag, tag); })));
    }
    run(kActionSchema, rows);
}

TEST_F(ProxyActions, WritingBuiltEntries) {
    // These rows have no input text: the setter fills a freshly initialised record, and only
    // encoding is tested. After name_it() alone the tag is still 0, which the encoder reports as
    // an invalid choice.
    run(kActionSchema, {
        // No protocol chosen.
        {&kAction, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("0")}, xsd::agrees,
         set<proxy_action>([](proxy_action &r) { name_it(r); })},
        {&kAction, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("13")}, xsd::agrees,
         set<proxy_action>([](proxy_action &r) {
             name_it(r);
             // One past ssl, the last valid tag, so the upper end of the choice is checked as well
             // as zero.
             r.config.tag = 13;
         })},
        // proxy-referenced is true after Init but written only with its bit.
        {&kAction, "", 0, encodes(action(kBuiltHead + children{ssl()})), {}, xsd::agrees,
         set<proxy_action>([](proxy_action &r) {
             name_it(r);
             EXPECT_EQ(r.proxy_referenced, 1);
             // The union member is initialised before the tag names it. If that fails, ASSERT_EQ
             // leaves the lambda at once and the tag stays 0, so the record never claims to hold
             // an ssl that was not set up.
             ASSERT_EQ(_mgmtapi_new_cobj(ssl_action_init, &r.config.u.ssl), 0);
             r.config.tag = 12;
         })},
        {&kAction, "", 0,
         encodes(action(kBuiltHead + children{el("proxy-type", "18"), el("proxy-type-attr", "client"),
                                              el("proxy-referenced", "true"), el("proxy-auto-gen", "false"),
                                              el("diag-log-level", "-3"), outgoing()})),
         {}, xsd::agrees, set<proxy_action>([](proxy_action &r) {
             name_it(r);
             ASSERT_EQ(_mgmtapi_new_cobj(outgoingConfigType_init, &r.config.u.outgoing), 0);
             r.config.tag = 9;
             r.proxy_type = 18;
             r.proxy_type_attr.text = heap_text("client");
             r.diag_log_level = -3;
             // Setting all five bits also writes the two switches that were not assigned here.
             // They come out with their Init values, proxy-referenced as true and proxy-auto-gen
             // as false, just as the expected text lists them.
             r.presence = 0x1fu;
         })},
        // Facets are checked again on the way out.
        {&kAction, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Proxy_Action_Type", "33")}, xsd::agrees,
         set<proxy_action>([](proxy_action &r) {
             name_it(r);
             ASSERT_EQ(_mgmtapi_new_cobj(ssl_action_init, &r.config.u.ssl), 0);
             r.config.tag = 12;
             r.proxy_type = 33;
             // The bit is what brings the bad value to the encoder's notice. The value 33 is the
             // same one the decoder refuses, and it gives the same constraint error.
             r.presence = 0x1u;
         })},
    });
}

TEST_F(ProxyActions, List) {
    std::vector<std::string> all;
    // The default description is not empty, so unlike in EveryProtocolRoundTrips the text comes
    // back exactly as given and the row can use kSame.
    for (const protocol &p : protocols()) all.push_back(action(head(p.name) + children{p.settings}));
    const std::string first = action(head("A") + children{ssl()});
    const std::string second = action(head("B") + children{outgoing()});
    // The last row shows that one bad entry fails the whole list: the second entry has no
    // protocol, and the valid one before it does not turn the result into a success.
    run(kActionSchema, {
        reads(kActionList, "<proxy-action-list/>", kSame,
              look<proxy_action_list>([](const proxy_action_list &r) { EXPECT_EQ(r._elemList.count, 0u); })),
        // One entry of each protocol, in document order.
        reads(kActionList, tree("proxy-action-list", all), kSame,
              look<proxy_action_list>([](const proxy_action_list &r) {
                  EXPECT_EQ(tags_of(r._elemList), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
              })),
        // The first other child ends the list; every later sibling is dropped.
        reads(kActionList, tree("proxy-action-list", {first, second, el("note", "x"), first}),
              encodes(tree("proxy-action-list", {first, second})),
              look<proxy_action_list>([](const proxy_action_list &r) {
                  // Tag 12 is the ssl entry A and tag 9 the outgoing entry B. The copy of A after
                  // the note is well formed but is still reported as unexpected and dropped.
                  EXPECT_EQ(tags_of(r._elemList), (std::vector<uint16_t>{12, 9}));
              }),
              {unexpected("note"), unexpected("proxy-action")}, xsd::binding_only),
        fails(kActionList, tree("proxy-action-list", {first, action(head("C"))}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
    });
}

// ---- proxy helpers ----------------------------------------------------------

class ProxyHelpers : public BindingTest {};

// Helpers resemble actions but differ in ways that matter here: there is no proxy-auto-gen, so 0x8
// stands for diag-log-level, and 0x10 is the common name, which follows the helper instead of
// preceding it. Name and description lack the length limits of an action.
TEST_F(ProxyHelpers, EntryMembers) {
    const std::string common = el("proxy-common-name", "sg.example.com");
    // The common name is tested at its edges: 63 characters pass, 64 fail, and an empty element
    // fails the same constraint instead of being taken as absent. Placed before the helper, it is
    // skipped with a warning and leaves no presence bit.
    run(kHelperSchema, {
        reads(kHelper,
              helper(head("Sitegate", "Web filter", "4") +
                     children{el("proxy-type", "32"), el("proxy-type-attr", "server"), el("proxy-referenced", "false"),
                              el("diag-log-level", "-1"), sitegate(), common}),
              kSame, look<proxy_helper>([](const proxy_helper &r) {
                  EXPECT_EQ(r.presence, 0x1fu);
                  EXPECT_EQ(r.proxy_type, 32);
                  EXPECT_EQ(r.proxy_referenced, 0);
                  EXPECT_EQ(r.diag_log_level, -1);
                  EXPECT_EQ(r.config.tag, 1);
                  EXPECT_EQ(text_of(r.proxy_common_name), "sg.example.com");
              })),
        reads(kHelper, helper(head("sigeng") + children{sigeng()}), kSame,
              look<proxy_helper>([](const proxy_helper &r) {
                  EXPECT_EQ(r.presence, 0u);
                  // Unlike in an action, Init leaves this switch at 0. An empty proxy-referenced
                  // element is likewise an error here, where an action takes it as true.
                  EXPECT_EQ(r.proxy_referenced, 0);
                  EXPECT_EQ(r.diag_log_level, 0);
              })),
        // The name and description are free texts.
        reads(kHelper,
              helper({"<proxy-name></proxy-name>", el("proxy-description", repeat("d", 200)), el("property", "0"),
                      sigeng()}),
              kSame),
        reads(kHelper, helper(head(repeat("n", 48)) + children{sigeng()}), kSame),
        reads(kHelper, helper(head() + children{empty("diag-log-level"), sigeng()}),
              encodes(helper(head() + children{el("diag-log-level", "0"), sigeng()})),
              look<proxy_helper>([](const proxy_helper &r) { EXPECT_EQ(r.presence, 0x8u); })),
        // proxy-referenced has no default for an empty element.
        fails(kHelper, helper(head() + children{empty("proxy-referenced"), sigeng()}), MGMT_BIND_EMPTY_VALUE,
              {kNoContent}),
        fails(kHelper, helper(head() + children{el("proxy-referenced", "on"), sigeng()}), MGMT_BIND_INVALID_VALUE,
              {kBadBoolean}),
        fails(kHelper, helper(head() + children{el("proxy-type", "33"), sigeng()}), MGMT_BIND_CONSTRAINT,
              {constraint("Proxy_Helper_Type", "33")}),
        fails(kHelper, helper(head("n", "d", "5") + children{sigeng()}), MGMT_BIND_NOT_IN_SET, {not_in_set("5")}),
        // The common name: after the helper only, 1 to 63 characters.
        reads(kHelper, helper(head() + children{common, sigeng()}), encodes(helper(head() + children{sigeng()})),
              look<proxy_helper>([](const proxy_helper &r) { EXPECT_EQ(r.presence, 0u); }),
              {unexpected("proxy-common-name")}, xsd::binding_only),
        reads(kHelper, helper(head() + children{sigeng(), el("proxy-common-name", repeat("c", 63))}), kSame),
        fails(kHelper, helper(head() + children{sigeng(), el("proxy-common-name", repeat("c", 64))}),
              MGMT_BIND_CONSTRAINT, {constraint("Common_Name_Type", repeat("c", 64))}),
        fails(kHelper, helper(head() + children{sigeng(), empty("proxy-common-name")}), MGMT_BIND_CONSTRAINT,
              {constraint("Common_Name_Type", "")}),
    });
}

TEST_F(ProxyHelpers, HelperChoice) {
    const std::string ns = " xmlns:sg=\"http://schemas.mgmtapi.example/sitegate\"";
    // The rows go into a vector, not straight into run(), because the loop below appends one for
    // each helper kind before everything runs together.
    std::vector<binding_row> rows = {
        fails(kHelper, helper(head()), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kHelper, helper(head() + children{el("proxy-common-name", "c")}), MGMT_BIND_MISSING_REQUIRED,
              {unexpected("proxy-common-name"), kMissing}),
        // A prefixed helper: tag 1, written plain with its declaration.
        reads(kHelper, helper(head() + children{sitegate("sg:sitegate", ns)}),
              encodes(helper(head() + children{sitegate("sitegate", ns)})),
              look<proxy_helper>([](const proxy_helper &r) {
                  EXPECT_EQ(r.config.tag, 1);
                  EXPECT_EQ(r.config.u.sitegate.ns_attrs.count, 1u);
              }),
              {}, xsd::binding_only),
        // The helper's own status comes back unchanged.
        fails(kHelper, helper(head() + children{empty("quarantine")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // Built in memory.
        {&kHelper, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("0")}, xsd::agrees,
         set<proxy_helper>([](proxy_helper &r) { name_it(r); })},
        {&kHelper, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("5")}, xsd::agrees,
         set<proxy_helper>([](proxy_helper &r) {
             name_it(r);
             // One past the last helper tag, 4; the matching row for actions uses 13.
             r.config.tag = 5;
         })},
        {&kHelper, "", 0,
         encodes(helper(kBuiltHead + children{el("proxy-referenced", "true"), sigeng(), el("proxy-common-name", "c")})),
         {}, xsd::agrees, set<proxy_helper>([](proxy_helper &r) {
             name_it(r);
             ASSERT_EQ(_mgmtapi_new_cobj(sigengConfigType_init, &r.config.u.sigeng), 0);
             r.config.tag = 2;
             r.proxy_referenced = 1;
             r.proxy_common_name.text = heap_text("c");
             // 0x14 is 0x4 for proxy-referenced plus 0x10 for the common name. In the output they
             // stand on either side of the helper, which shows that the encoder keeps the element
             // order whatever the order of assignment.
             r.presence = 0x14u;
         })},
        {&kHelper, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Common_Name_Type", "")}, xsd::agrees,
         set<proxy_helper>([](proxy_helper &r) {
             name_it(r);
             ASSERT_EQ(_mgmtapi_new_cobj(sigengConfigType_init, &r.config.u.sigeng), 0);
             r.config.tag = 2;
             r.proxy_common_name.text = heap_text("");
             // With its bit set, an empty common name counts as present and breaks the minimum
             // length of one character. Without the bit the member would not be written at all.
             r.presence = 0x10u;
         })},
    };
    // Every helper kind in an entry and in a list.
    std::vector<std::string> all;
    uint16_t tag = 0;
    for (const protocol &h : helpers()) {
        ++tag;
        // The entry serves twice: alone in a row that checks its tag, and in the list row that
        // follows the loop.
        const std::string entry = helper(head(h.name) + children{h.settings});
        all.push_back(entry);
        rows.push_back(reads(kHelper, entry, kSame,
                             look<proxy_helper>([tag](const proxy_helper &r) { EXPECT_EQ(r.config.tag, tag); })));
    }
    rows.push_back(reads(kHelperList, tree("proxy-helper-list", all), kSame,
                         look<proxy_helper_list>([](const proxy_helper_list &r) { EXPECT_EQ(r._elemList.count, 4u); })));
    rows.push_back(reads(kHelperList, "<proxy-helper-list/>", kSame));
    // Index 1 is the sigeng entry and index 0 the sitegate one. The element x ends the list after
    // the first, so the valid sitegate entry behind it is reported and lost, as in the list of
    // actions.
    rows.push_back(reads(kHelperList, tree("proxy-helper-list", {all[1], el("x", ""), all[0]}),
                         encodes(tree("proxy-helper-list", {all[1]})), {},
                         {unexpected("x"), unexpected("proxy-helper")}, xsd::binding_only));
    run(kHelperSchema, rows);
}

// ---- writes through the C interface ------------------------------------------

// The schemas of the lists, through the validated add that passes by the
// proxy handlers (they have tests of their own).
class ProxyActionWrites : public SchemaWritesTest {
protected:
    // Returns the stored text at a path as a string of its own, so the buffer from the library can
    // be freed before returning. A null result becomes a marker text, because building a
    // std::string from a null pointer is undefined.
    static std::string stored(const char *xpath) {
        char *text = _mgmtapi_get_direct(0, xpath);
        std::string out = text != nullptr ? text : "<absent>";
        mgmtapi_free(text);
        return out;
    }
    // A refused add leaves the list as it was and names the element at fault.
    static void expect_refused(const char *list, const std::string &entry, const std::string &culprit) {
        // The snapshot has to be taken before the add; the last check compares the whole list with
        // it, so entries added earlier in the test are covered too.
        const std::string before = stored(list);
        EXPECT_EQ(mgmtapi_add_direct(0, list, entry.c_str(), -1), -1);
        const std::vector<std::string> errors = session_error_texts(0);
        // Exactly one error is required, and the check is fatal because errors[0] is read next.
        // The broken entry passed in must therefore have a single fault.
        ASSERT_EQ(errors.size(), 1u);
        // The name is searched together with its quotes, single or double, so that a longer name
        // does not match by accident: 'bypass' is not found inside 'bypass-list'.
        EXPECT_TRUE(errors[0].find("'" + culprit + "'") != std::string::npos ||
                    errors[0].find("\"" + culprit + "\"") != std::string::npos)
            << errors[0];
        EXPECT_EQ(stored(list), before) << "a refused add changes nothing";
    }
};

TEST_F(ProxyActionWrites, OneActionOfEachProtocolIsAddedAndABrokenFacetRefused) {
    // Starts from a profile with an empty list, which the adds then fill. A failed init ends the
    // test here, since each later step needs the loaded document.
    ASSERT_EQ(mgmtapi_init(0, "<profile><proxy-action-list/></profile>", MGMTAPI_SOURCE_DIR "/data"), 0);
    // The entries accumulate in one list, so by the end it holds all twelve. SCOPED_TRACE adds the
    // protocol's name to any failure inside the loop, and the non-fatal check lets the remaining
    // protocols be tried.
    for (const protocol &p : protocols()) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(mgmtapi_add_direct(0, "/profile/proxy-action-list", action(head(p.name) + children{p.settings}).c_str(), -1),
                  0)
            << testing::PrintToString(session_error_texts(0));
    }
    // Selects the entry by its proxy-name, which the loop took from the table, and follows the
    // path down to a deep value. This shows that the settings were stored in full and not just the
    // entry's head.
    EXPECT_EQ(stored("/profile/proxy-action-list/proxy-action[proxy-name='ftp']/ftp/request/limits/line/value"),
              el("value", "4096"));
    // The value 33 is refused here by the schema, as the binding refuses it in EntryMembers. The
    // list already holds the added entries, so expect_refused also confirms that they survive.
    expect_refused("/profile/proxy-action-list", action(head("Too-high") + children{el("proxy-type", "33"), ssl()}),
                   "proxy-type");
    // The protocol's own schema is applied inside the entry.
    expect_refused("/profile/proxy-action-list",
                   action(head("Bad-bypass") + children{tree("ssl", {tree("bypass-list", {el("bypass", "1.2.3.256")})})}),
                   "bypass");
}

TEST_F(ProxyActionWrites, OneHelperOfEachKindIsAddedAndABrokenFacetRefused) {
    // Same course as the test for actions, with the helper list as the only content of the
    // profile.
    ASSERT_EQ(mgmtapi_init(0, "<profile><proxy-helper-list/></profile>", MGMTAPI_SOURCE_DIR "/data"), 0);
    for (const protocol &h : helpers()) {
        SCOPED_TRACE(h.name);
        EXPECT_EQ(mgmtapi_add_direct(0, "/profile/proxy-helper-list", helper(head(h.name) + children{h.settings}).c_str(), -1),
                  0)
            << testing::PrintToString(session_error_texts(0));
    }
    // The name in the path is the capitalised one from helpers(), while the element below it is
    // the lower-case quarantine.
    EXPECT_EQ(stored("/profile/proxy-helper-list/proxy-helper[proxy-name='Quarantine']/quarantine/address"),
              el("address", "10.0.1.5"));
    // 64 characters is one more than the common name allows, the same limit the binding rows test.
    expect_refused("/profile/proxy-helper-list",
                   helper(head("Long") + children{sigeng(), el("proxy-common-name", repeat("c", 64))}),
                   "proxy-common-name");
    // Only the port is at fault: expect_refused insists on a single error, so the address q has to
    // be acceptable to the schema for this case to pass.
    expect_refused("/profile/proxy-helper-list",
                   helper(head("Bad-port") + children{tree("quarantine", {el("address", "q"), el("port", "-1")})}),
                   "port");
}

}  // namespace
