// Protocol settings of proxy actions: H.323, SIP, TCP-UDP, SSL and HTTPS. The
// all-groups keep their children's document order and only note a missing
// required child; the actions and rulesets of the shared schema go to their
// decoders even when empty, while empty TLS inspection, OCSP and list members
// are only marked present.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/h323.h"
#include "mgmtapi/bindings/https.h"
#include "mgmtapi/bindings/outgoing.h"
#include "mgmtapi/bindings/sip.h"
#include "mgmtapi/bindings/ssl.h"
#include "mgmtapi/mgmtapi.h"

namespace {

using namespace bindings_test;

// Each constant ties a record type to the root element its test documents use, and every row below
// names one of them. The string has to match the tag passed to tree, so h323 pairs with a document
// that starts at an h323 element.
const binding_type kH323 = BINDING_RECORD(h323ConfigType, h323ConfigType, "h323");
const binding_type kSip = BINDING_RECORD(sipConfigType, sipConfigType, "sip");
const binding_type kOutgoing = BINDING_RECORD(outgoingConfigType, outgoingConfigType, "outgoing");
const binding_type kSsl = BINDING_RECORD(ssl_action, ssl_action, "ssl");
const binding_type kHttps = BINDING_RECORD(httpsConfigType, httpsConfigType, "https");

// ---- expected texts -------------------------------------------------------

std::string bad_index(int entry) {
    // The number in the text is the bad value found in the order array, not the position that
    // holds it: storing 9 at position 3 is expected to report index 9.
    return "Element index " + std::to_string(entry) + " not within bounds of ASN.1 SET or XSD all type";
}

// ---- fragments --------------------------------------------------------------

// An action element holding one empty action.
std::string act(const std::string &tag, const std::string &action) { return tree(tag, {empty(action)}); }
// A ruleset of one rule and its fallthrough.
std::string ruleset(const std::string &tag) {
    // One full rule is enough to show that rules are read and counted; callers check a rule count
    // of 1. The fallthrough follows the rule and is needed, since a ruleset without one fails with
    // a missing required child.
    return tree(tag, {tree("rule", {el("enabled", "true"), el("name", "g729"), el("string", "G.729"), empty("deny")}),
                      act("fallthrough", "allow")});
}
// The smallest ruleset that still decodes: no rules, only the fallthrough. It fills required or
// uninteresting ruleset slots, and its allow matches what set_fallthrough stores for tag 1.
std::string bare_ruleset(const std::string &tag) { return tree(tag, {act("fallthrough", "allow")}); }

// Taking the array by reference lets N come from its type, so the whole order array is copied,
// including the entries of members that were not in the document. The bytes become int so that a
// failed comparison prints numbers instead of characters.
template <size_t N>
std::vector<int> order_of(const uint8_t (&order)[N]) {
    return std::vector<int>(order, order + N);
}
// Reads each node's data as mgmt_text, so it may only be given a list whose elements are text. The
// cast is unchecked; a list of integers belongs to numbers instead.
std::vector<std::string> texts(const mgmt_list &list) {
    std::vector<std::string> out;
    for (const mgmt_list_node *n = list.head; n != nullptr; n = n->next)
        out.push_back(text_of(*static_cast<const mgmt_text *>(n->data)));
    // The list keeps its count apart from its links, so the walk is compared with it. The check is
    // non-fatal, and the texts collected are returned either way for the caller to compare.
    EXPECT_EQ(list.count, out.size());
    return out;
}
// The counterpart of texts for lists whose nodes point at 32-bit signed integers, such as the
// category list, where -1 and 2147483647 must both survive.
std::vector<int> numbers(const mgmt_list &list) {
    std::vector<int> out;
    for (const mgmt_list_node *n = list.head; n != nullptr; n = n->next)
        out.push_back(*static_cast<const int32_t *>(n->data));
    // Checks the stored count against the nodes reached, as texts does.
    EXPECT_EQ(list.count, out.size());
    return out;
}

// Sets a proxy action and a ruleset's fallthrough to one action tag.
void set_action(proxy_limits &l, uint16_t tag) {
    // Two choices are nested here. The outer tag 1 selects the branch that holds an action, and
    // the inner tag says which one: 1 allow, 2 strip, 3 deny, 4 drop, 5 block. Both must be set,
    // because a tag left at 0 makes the encoder fail with an invalid choice.
    l.action.tag = 1;
    l.action.u.action.tag = tag;
}
void set_fallthrough(inlineRulesetType &r, uint16_t tag) {
    // The same two tags as in set_action, but one level deeper, as the fallthrough wraps its
    // action in a further record. With tag 1 the ruleset encodes as bare_ruleset writes it.
    r.fallthrough.action.choice.tag = 1;
    r.fallthrough.action.choice.u.action.tag = tag;
}

// ---- H.323 and SIP ----------------------------------------------------------

// The six required children of both call protocols, each replaceable.
struct call_parts {
    // The defaults of these members are the valid text of each child, so a test can leave one out
    // or replace one while the rest stay acceptable. A negative row then has a single cause.
    std::string normalization = el("enable-normalization", "true");
    std::string dirharvesting = el("enable-dirharvesting", "false");
    std::string user_agent = el("user-agent", "Phone/1.0");
    // The value stands before the action, which is also the order written for a record that was
    // never decoded. The reordered copy in the H.323 test swaps the two.
    std::string timeout = tree("timeout", {el("value", "30"), act("action", "drop")});
    std::string codecs = bare_ruleset("denied-codecs");
    std::string acl = tree("acl", {el("enabled", "true")});
    // Returns a new vector on each call, so callers can append optional children without changing
    // the parts. The sequence follows the member order of the records; optional children added at
    // the end therefore land out of that order and exercise the order array.
    std::vector<std::string> all() const { return {normalization, dirharvesting, user_agent, timeout, codecs, acl}; }
};

class ProxyMisc : public BindingTest {};

// The order array maps a document position to a member index. The indexes here are transaction 0,
// enable-normalization 1, enable-topology-hiding 2, enable-dirharvesting 3, max-sessions 4,
// user-agent 5, timeout 6, denied-codecs 7 and acl 8. Presence bits count the optional members
// alone: transaction 0x1, enable-topology-hiding 0x2 and max-sessions 0x4.
TEST_F(ProxyMisc, H323Settings) {
    const call_parts p;
    // All nine members are present and shuffled, both at the top and inside acl. Because the row
    // expects the same text back, an encoder that wrote in member order would fail it.
    const std::string full = tree(
        "h323", {tree("acl", {tree("to", {act("fallthrough", "deny")}), el("enabled", "false"), ruleset("addresses"),
                              bare_ruleset("from")}),
                 el("max-sessions", "4294967295"), p.timeout, act("transaction", "allow"), p.user_agent,
                 el("enable-topology-hiding", "false"), p.normalization, ruleset("denied-codecs"), p.dirharvesting});
    // Only the time-out differs from the default parts: its action comes first and its value is 0,
    // so this also shows that zero is an accepted time-out.
    call_parts reordered;
    reordered.timeout = tree("timeout", {act("action", "block"), el("value", "0")});
    // A row gives the binding, the input, the status, the expected encoding, the expected
    // messages, whether schema validation agrees, a setter and a checker. Rows with an empty input
    // build the record through the setter and test the encoder alone; the others decode first, and
    // the checker then inspects the record.
    run("proxy/h323.xsd", {
        // Every member, in an order of its own: written back in that order.
        {&kH323, full, 0, kSame, {}, xsd::agrees, {}, look<h323ConfigType>([](const h323ConfigType &r) {
             // All three optional members are there, 0x1 + 0x2 + 0x4. The six required ones have
             // no bit, so their absence has to be caught by the decoder and not read from this
             // mask.
             EXPECT_EQ(r.presence, 0x7u);
             // The largest value 32 unsigned bits can hold. A later row adds one and expects the
             // too-big status.
             EXPECT_EQ(r.max_sessions, 4294967295u);
             EXPECT_EQ(r.enable_topology_hiding, 0);
             EXPECT_EQ(r.enable_normalization, 1);
             EXPECT_EQ(text_of(r.user_agent), "Phone/1.0");
             EXPECT_EQ(r.timeout.value, 30u);
             // Tag 4 is drop, from the timeout part; the transaction's allow below is tag 1.
             EXPECT_EQ(r.timeout.action.action.u.action.tag, 4);
             EXPECT_EQ(r.transaction.action.u.action.tag, 1);
             EXPECT_EQ(r.denied_codecs.rule.count, 1u);
             // The bits stand for the three optional rulesets addresses, from and to; enabled is
             // required and has none.
             EXPECT_EQ(r.acl.presence, 0x7u);
             EXPECT_EQ(r.acl.enabled, 0);
             // Read along the document: acl is member 8, max-sessions 4, timeout 6, transaction 0,
             // user-agent 5, enable-topology-hiding 2, enable-normalization 1, denied-codecs 7 and
             // enable-dirharvesting 3.
             EXPECT_EQ(order_of(r.order), (std::vector<int>{8, 4, 6, 0, 5, 2, 1, 7, 3}));
             // Inside acl the indexes are enabled 0, addresses 1, from 2 and to 3, and the
             // document gives to, enabled, addresses, from.
             EXPECT_EQ(order_of(r.acl.order), (std::vector<int>{3, 0, 1, 2}));
         })},
        // Defaults: Init sets them without a presence bit; an empty element
        // stores them and sets the bit.
        {&kH323, tree("h323", p.all()), 0, kSame, {}, xsd::agrees, {},
         look<h323ConfigType>([](const h323ConfigType &r) {
             // The values below hold even though no bit is set, so code that must tell a
             // configured value from a default has to look at presence, not at the value.
             EXPECT_EQ(r.presence, 0u);
             EXPECT_EQ(r.enable_topology_hiding, 1);
             EXPECT_EQ(r.max_sessions, 2u);
             // The acl element itself was in the document, but it held only enabled, and that has
             // no bit.
             EXPECT_EQ(r.acl.presence, 0u);
         })},
        {&kH323,
         tree("h323", p.all() + std::vector<std::string>{empty("max-sessions"), empty("enable-topology-hiding")}),
         0, encodes(tree("h323", p.all() + std::vector<std::string>{el("max-sessions", "2"),
                                                                   el("enable-topology-hiding", "true")})),
         {}, xsd::agrees, {}, look<h323ConfigType>([](const h323ConfigType &r) {
             // The values equal those of the row before; only the bits 0x2 and 0x4 differ, and
             // they are what makes the encoder write both members out with their default text.
             EXPECT_EQ(r.presence, 0x6u);
             EXPECT_EQ(r.max_sessions, 2u);
             EXPECT_EQ(r.enable_topology_hiding, 1);
         })},
        {&kH323, tree("h323", p.all() + std::vector<std::string>{el("max-sessions", "0")}), 0, kSame},
        // The switches and the time-out without a default refuse an empty element.
        {&kH323, tree("h323", {empty("enable-normalization")}), MGMT_BIND_EMPTY_VALUE, kNotEncoded, {kNoContent}},
        {&kH323, tree("h323", {tree("timeout", {empty("value")})}), MGMT_BIND_EMPTY_VALUE, kNotEncoded, {kNoContent}},
        {&kH323, tree("h323", {tree("acl", {empty("enabled")})}), MGMT_BIND_EMPTY_VALUE, kNotEncoded, {kNoContent}},
        {&kH323, tree("h323", {el("enable-dirharvesting", "yes")}), MGMT_BIND_INVALID_VALUE, kNotEncoded,
         {kBadBoolean}},
        {&kH323, tree("h323", {el("max-sessions", "4294967296")}), MGMT_BIND_TOO_BIG, kNotEncoded, {kTooBig}},
        {&kH323, tree("h323", {el("max-sessions", "-1")}), MGMT_BIND_BAD_CHARACTER, kNotEncoded, {kBadCharacter}},
        // Actions and rulesets of the shared schema: an empty element still
        // goes to their decoder, which misses the action or the fallthrough.
        {&kH323, tree("h323", {empty("transaction")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kH323, tree("h323", {tree("timeout", {empty("action")})}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded,
         {kMissing}},
        {&kH323, tree("h323", {empty("denied-codecs")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kH323, tree("h323", {tree("acl", {el("enabled", "true"), empty("from")})}), MGMT_BIND_MISSING_REQUIRED,
         kNotEncoded, {kMissing}},
        // A missing required child fails the decode.
        {&kH323, tree("h323", {p.normalization, p.dirharvesting, p.user_agent, p.timeout, p.codecs}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kH323, tree("h323", {p.acl, p.timeout, p.user_agent}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kH323, tree("h323", {p.normalization, p.dirharvesting, p.user_agent, tree("timeout", {act("action", "drop")}),
                               p.codecs, p.acl}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // Inside the time-out too, the document order is kept.
        {&kH323, tree("h323", reordered.all()), 0, kSame},
        // A child met twice: -5 while a member is unseen, -41 once all were seen.
        {&kH323, tree("h323", {p.user_agent, p.user_agent}), MGMT_BIND_DUPLICATE, kNotEncoded, {kDuplicate}},
        {&kH323, full.substr(0, full.size() - 8) + "\n   " + el("user-agent", "again") + "\n</h323>",
         MGMT_BIND_UNEXPECTED_ELEMENT, kNotEncoded, {unexpected("user-agent")}},
        // Encoding: the order array and the actions are checked.
        {&kH323, "", MGMT_BIND_ORDER_INDEX, kNotEncoded, {bad_index(9)}, xsd::agrees,
         set<h323ConfigType>([](h323ConfigType &r) {
             // The time-out action and the fallthrough have no valid choice after Init. Both are
             // filled in so that the bad index is the only fault in the record.
             set_action(r.timeout.action, 4);
             set_fallthrough(r.denied_codecs, 1);
             // Nine members allow the indexes 0 to 8, so 9 is the first value out of range.
             r.order[3] = 9;
         })},
        {&kH323, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("0")}, xsd::agrees,
         set<h323ConfigType>([](h323ConfigType &r) {
             set_action(r.timeout.action, 4);
             set_fallthrough(r.denied_codecs, 1);
             // Marks the transaction present while its choice tags are still 0. The required
             // actions were set above, so the reported choice 0 comes from the transaction.
             r.presence = 0x1u;
         })},
        {&kH323, "", 0,
         encodes(tree("h323", {act("transaction", "strip"), el("enable-normalization", "false"),
                               el("enable-dirharvesting", "true"), el("max-sessions", "7"), el("user-agent", ""),
                               tree("timeout", {el("value", "5"), act("action", "drop")}),
                               bare_ruleset("denied-codecs"),
                               tree("acl", {el("enabled", "false")})})),
         {}, xsd::agrees, set<h323ConfigType>([](h323ConfigType &r) {
             // No document was decoded, so the order array is the one Init made and the members
             // come out by ascending index, transaction first and acl last. Required members are
             // written whatever they hold: enable-normalization as false and user-agent as an
             // empty element text.
             set_action(r.transaction, 2);
             set_action(r.timeout.action, 4);
             set_fallthrough(r.denied_codecs, 1);
             r.enable_dirharvesting = 1;
             r.max_sessions = 7;
             r.timeout.value = 5;
             // Transaction 0x1 plus max-sessions 0x4. The topology switch has no bit and is
             // missing from the expected text, although its default is true.
             r.presence = 0x5u;
         })},
    });
}

TEST_F(ProxyMisc, SipSettings) {
    // SIP has the six required children of H.323 and one more optional member, regTimeout. It
    // takes index 7, which moves denied-codecs to 8 and acl to 9, and its presence bit is 0x8.
    const call_parts p;
    // Extra children go after the six required ones. Since decoding keeps document order, the same
    // helper can also build the expected text of decoded rows; rows built by a setter need the
    // member order spelled out instead.
    auto sip = [&p](std::vector<std::string> extra) { return tree("sip", p.all() + std::move(extra)); };
    // The action comes before the value and carries a log flag, so one fragment covers both the
    // inner order and the flags beside an action.
    const std::string reg = tree("regTimeout", {tree("action", {empty("drop"), el("log", "true")}), el("value", "60")});
    run("proxy/sip.xsd", {
        {&kSip, sip({reg, act("transaction", "allow")}), 0, kSame, {}, xsd::agrees, {},
         look<sipConfigType>([](const sipConfigType &r) {
             // Transaction 0x1 and regTimeout 0x8.
             EXPECT_EQ(r.presence, 0x9u);
             // Unlike the required time-out, this one has two optional members: value is 0x1 and
             // action is 0x2.
             EXPECT_EQ(r.regTimeout.presence, 0x3u);
             EXPECT_EQ(r.regTimeout.value, 60u);
             EXPECT_EQ(r.regTimeout.action.action.u.action.tag, 4);
             EXPECT_EQ(order_of(r.regTimeout.order), (std::vector<int>{1, 0}));
             // The first eight entries are the document: the six required members, then regTimeout
             // 7 and transaction 0. The unseen members, enable-topology-hiding 2 and max-sessions
             // 4, fill the tail in ascending order, so the array still names every member once.
             EXPECT_EQ(order_of(r.order), (std::vector<int>{1, 3, 5, 6, 8, 9, 7, 0, 2, 4}));
         })},
        // Init gives the registration time-out 180 without a bit; an empty
        // element keeps it and marks only the holder's bit.
        {&kSip, sip({empty("regTimeout")}), 0, kSame, {}, xsd::agrees, {},
         look<sipConfigType>([](const sipConfigType &r) {
             EXPECT_EQ(r.presence, 0x8u);
             EXPECT_EQ(r.regTimeout.presence, 0u);
             // The default is readable but unmarked, which is why the row gets its empty element
             // back and not a value of 180. The next row shows the other case, an empty value
             // inside regTimeout, which sets bit 0x1 and is written as 180.
             EXPECT_EQ(r.regTimeout.value, 180u);
         })},
        {&kSip, sip({tree("regTimeout", {empty("value")})}), 0,
         encodes(sip({tree("regTimeout", {el("value", "180")})})), {}, xsd::agrees, {},
         look<sipConfigType>([](const sipConfigType &r) { EXPECT_EQ(r.regTimeout.presence, 0x1u); })},
        {&kSip, sip({empty("max-sessions"), empty("enable-topology-hiding")}), 0,
         encodes(sip({el("max-sessions", "2"), el("enable-topology-hiding", "true")})), {}, xsd::agrees, {},
         look<sipConfigType>([](const sipConfigType &r) { EXPECT_EQ(r.presence, 0x6u); })},
        {&kSip, sip({tree("regTimeout", {empty("action")})}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kSip, tree("sip", {empty("enable-normalization")}), MGMT_BIND_EMPTY_VALUE, kNotEncoded, {kNoContent}},
        {&kSip, tree("sip", {tree("regTimeout", {el("value", "x")})}), MGMT_BIND_BAD_CHARACTER, kNotEncoded,
         {kBadCharacter}},
        {&kSip, tree("sip", {reg, reg}), MGMT_BIND_DUPLICATE, kNotEncoded, {kDuplicate}},
        // A missing child fails the decode; an unknown one is only noted.
        {&kSip, tree("sip", {p.acl, p.timeout, p.user_agent}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kSip, tree("sip", {p.normalization, p.dirharvesting, p.user_agent, p.timeout, p.codecs}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kSip, sip({el("codec", "pcmu")}), 0, encodes(sip({})), {unexpected("codec")}, xsd::binding_only},
        // What the upgrade of stored SIP actions writes: a registration
        // time-out taken from the time-out, dropped and logged.
        {&kSip, "", 0,
         encodes(tree("sip", {el("enable-normalization", "true"), el("enable-dirharvesting", "false"),
                              el("user-agent", ""), tree("timeout", {el("value", "60"), act("action", "drop")}),
                              tree("regTimeout",
                                   {el("value", "60"), tree("action", {empty("drop"), el("log", "true")})}),
                              bare_ruleset("denied-codecs"), tree("acl", {el("enabled", "false")})})),
         {}, xsd::agrees, set<sipConfigType>([](sipConfigType &r) {
             r.enable_normalization = 1;
             // The time-out value is set first because the registration time-out is copied from it
             // further down.
             r.timeout.value = 60;
             set_action(r.timeout.action, 4);
             set_fallthrough(r.denied_codecs, 1);
             r.regTimeout.value = r.timeout.value;
             set_action(r.regTimeout.action, 4);
             // A flag is written only if each level around it is marked: log in the flag record,
             // the flag record in the action, the action in regTimeout, and regTimeout in the
             // settings. The lines below set these bits from the inside out.
             r.regTimeout.action.log_alarm_flag.log = 1;
             r.regTimeout.action.log_alarm_flag.presence = 0x1u;
             r.regTimeout.action.presence = 0x1u;
             // Value 0x1 and action 0x2. Without the first bit the copied 60 would stay in the
             // record and not appear in the text.
             r.regTimeout.presence = 0x3u;
             // With the order from Init, regTimeout is written between timeout and denied-codecs,
             // so the expected text is listed in full and not built with the sip helper.
             r.presence = 0x8u;
         })},
        {&kSip, "", MGMT_BIND_ORDER_INDEX, kNotEncoded, {bad_index(10)}, xsd::agrees,
         set<sipConfigType>([](sipConfigType &r) {
             set_action(r.timeout.action, 4);
             set_fallthrough(r.denied_codecs, 1);
             // Ten members allow 0 to 9. The bad entry sits in the last position, so the encoder
             // has to check the array to its end.
             r.order[9] = 10;
         })},
        // A registration time-out marked present without an action chosen.
        {&kSip, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("0")}, xsd::agrees,
         set<sipConfigType>([](sipConfigType &r) {
             set_action(r.timeout.action, 4);
             set_fallthrough(r.denied_codecs, 1);
             // Marks the action inside regTimeout without choosing one. The holder's bit below is
             // needed as well, as an unmarked regTimeout is not written and its action would go
             // unnoticed.
             r.regTimeout.presence = 0x2u;
             r.presence = 0x8u;
         })},
    });
}

// ---- TCP-UDP ------------------------------------------------------------------

TEST_F(ProxyMisc, OutgoingSettings) {
    // Here match-length follows the fallthrough, so the ruleset of this protocol list carries one
    // child more than the plain rulesets above.
    const std::string protocols = tree(
        "protocols", {tree("rule", {el("enabled", "true"), el("name", "ssh"), el("string", "SSH-"), empty("allow")}),
                      act("fallthrough", "deny"), el("match-length", "64")});
    // Every member appears out of member order on four levels: the settings, ips, its actions and
    // the block action. The indexes are timeout 0, protocols 1, redirect-imaps 2, redirect-pop3s
    // 3, redirect-smtps 4, magic 5, log 6, ips 7 and apps-block-profile 8.
    const std::string full = tree(
        "outgoing",
        {el("log", "true"),
         tree("ips", {tree("actions", {tree("block-action", {el("threat-level", "4294967295"), el("enabled", "true"),
                                                             act("action", "block")}),
                                       tree("log-action", {el("enabled", "false")}), empty("drop-action")}),
                      act("error", "allow"), el("enabled", "true"), el("protection-type", "server"),
                      el("spyware", "false"), act("intrusion-found", "drop")}),
         tree("timeout", {el("udp", "40"), el("tcp", "600")}), el("apps-block-profile", "Block-P2P"),
         el("magic", "a&amp;b"), protocols, el("redirect-smtps", "false"), el("redirect-imaps", "false"),
         el("redirect-pop3s", "true")});
    const std::string log = el("log", "false");
    // Puts the required log first. The other required child, ips, is left to the caller, so each
    // successful row has to pass one.
    auto outgoing = [&log](std::vector<std::string> children) {
        return tree("outgoing", std::vector<std::string>{log} + std::move(children));
    };
    // These two helpers build on each other: actions wraps its children for ips, and ips wraps its
    // own for outgoing, so a row about a nested member needs to name only that member.
    auto ips = [&outgoing](std::vector<std::string> children) { return outgoing({tree("ips", std::move(children))}); };
    auto actions = [&ips](std::vector<std::string> children) { return ips({tree("actions", std::move(children))}); };
    run("proxy/outgoing.xsd", {
        {&kOutgoing, full, 0, kSame, {}, xsd::agrees, {}, look<outgoingConfigType>([](const outgoingConfigType &r) {
             // Seven bits for nine members, as log and ips are required and have none.
             EXPECT_EQ(r.presence, 0x7fu);
             EXPECT_EQ(r.log, 1);
             EXPECT_EQ(r.redirect_imaps, 0);
             EXPECT_EQ(r.redirect_pop3s, 1);
             // The entity is resolved in the record and written again on encoding, since this row
             // expects its input text back.
             EXPECT_EQ(text_of(r.magic), "a&b");
             EXPECT_EQ(r.timeout.tcp, 600u);
             EXPECT_EQ(r.timeout.udp, 40u);
             EXPECT_EQ(r.protocols.rule.count, 1u);
             EXPECT_EQ(r.protocols.match_length, 64u);
             // All six members of ips are optional, so bit and index agree here: enabled 0,
             // protection-type 1, spyware 2, actions 3, intrusion-found 4 and error 5.
             EXPECT_EQ(r.ips.presence, 0x3fu);
             EXPECT_EQ(text_of(r.ips.protection_type), "server");
             EXPECT_EQ(r.ips.intrusion_found.action.u.action.tag, 4);
             EXPECT_EQ(r.ips.actions.block_action.threat_level, 4294967295u);
             EXPECT_EQ(r.ips.actions.block_action.action.action.u.action.tag, 5);
             // The empty drop-action is kept as an element, but none of its own members is marked.
             EXPECT_EQ(r.ips.actions.drop_action.presence, 0u);
             EXPECT_EQ(r.ips.actions.log_action.enabled, 0);
             // Document order by index: log 6, ips 7, timeout 0, apps-block-profile 8, magic 5,
             // protocols 1, then the smtps, imaps and pop3s switches as 4, 2 and 3.
             EXPECT_EQ(order_of(r.order), (std::vector<int>{6, 7, 0, 8, 5, 1, 4, 2, 3}));
             EXPECT_EQ(order_of(r.ips.order), (std::vector<int>{3, 5, 0, 1, 2, 4}));
             // block-action is 2, log-action 0 and drop-action 1.
             EXPECT_EQ(order_of(r.ips.actions.order), (std::vector<int>{2, 0, 1}));
             // threat-level is 1, enabled 0 and action 2; each threat-level action has an order
             // array of its own.
             EXPECT_EQ(order_of(r.ips.actions.block_action.order), (std::vector<int>{1, 0, 2}));
         })},
        // Init defaults stand without bits; empty elements take them with bits.
        {&kOutgoing, outgoing({empty("ips")}), 0, kSame, {}, xsd::agrees, {},
         look<outgoingConfigType>([](const outgoingConfigType &r) {
             EXPECT_EQ(r.presence, 0u);
             // The sum is 3 only when all three switches default to 1.
             EXPECT_EQ(r.redirect_imaps + r.redirect_pop3s + r.redirect_smtps, 3);
             EXPECT_EQ(text_of(r.magic), "");
             EXPECT_EQ(r.timeout.tcp, 300u);
             EXPECT_EQ(r.timeout.udp, 30u);
             // The empty ips satisfies the requirement but marks nothing inside, so the values
             // below are the defaults from Init.
             EXPECT_EQ(r.ips.presence, 0u);
             EXPECT_EQ(r.ips.enabled, 0);
             EXPECT_EQ(text_of(r.ips.protection_type), "client");
             EXPECT_EQ(r.ips.spyware, 1);
             EXPECT_EQ(r.ips.actions.log_action.enabled, 1);
             EXPECT_EQ(r.ips.actions.block_action.enabled, 0);
             // The block action starts disabled at level 100, while the log action starts enabled
             // at level 0. A later row reads both sets through empty elements.
             EXPECT_EQ(r.ips.actions.block_action.threat_level, 100u);
         })},
        {&kOutgoing, outgoing({empty("ips"), empty("timeout"), empty("redirect-imaps"), empty("magic"),
                               empty("apps-block-profile")}),
         0,
         encodes(outgoing({empty("ips"), empty("timeout"), el("redirect-imaps", "true"), el("magic", ""),
                           el("apps-block-profile", "")})),
         {}, xsd::agrees, {}, look<outgoingConfigType>([](const outgoingConfigType &r) {
             // timeout 0x1, redirect-imaps 0x4, magic 0x20 and apps-block-profile 0x40. The empty
             // ips adds no bit because it is required.
             EXPECT_EQ(r.presence, 0x65u);
             // An empty timeout marks only itself. Its tcp and udp defaults stay unmarked, so the
             // element is written back empty instead of with 300 and 30.
             EXPECT_EQ(r.timeout.presence, 0u);
         })},
        {&kOutgoing, outgoing({tree("timeout", {empty("tcp"), empty("udp")}), empty("ips")}), 0,
         encodes(outgoing({tree("timeout", {el("tcp", "300"), el("udp", "30")}), empty("ips")}))},
        {&kOutgoing, ips({empty("protection-type"), empty("enabled"), empty("spyware")}), 0,
         encodes(ips({el("protection-type", "client"), el("enabled", "false"), el("spyware", "true")}))},
        // The threat-level actions differ in their defaults only.
        {&kOutgoing,
         actions({tree("block-action", {empty("threat-level"), empty("enabled")}),
                  tree("log-action", {empty("threat-level"), empty("enabled")})}),
         0,
         encodes(actions({tree("block-action", {el("threat-level", "100"), el("enabled", "false")}),
                          tree("log-action", {el("threat-level", "0"), el("enabled", "true")})}))},
        // A leading plus sign is read (libxml2 refuses it for an unsigned type).
        {&kOutgoing, outgoing({tree("timeout", {el("tcp", "+7")}), empty("ips")}), 0,
         encodes(outgoing({tree("timeout", {el("tcp", "7")}), empty("ips")})), {}, xsd::binding_only},
        // log has no default.
        {&kOutgoing, tree("outgoing", {empty("log")}), MGMT_BIND_EMPTY_VALUE, kNotEncoded, {kNoContent}},
        {&kOutgoing, tree("outgoing", {empty("ips")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kOutgoing, tree("outgoing", {el("redirect-imaps", "maybe")}), MGMT_BIND_INVALID_VALUE, kNotEncoded,
         {kBadBoolean}},
        {&kOutgoing, tree("outgoing", {tree("timeout", {el("udp", "4294967296")})}), MGMT_BIND_TOO_BIG, kNotEncoded,
         {kTooBig}},
        {&kOutgoing, tree("outgoing", {tree("timeout", {el("udp", "-1")})}), MGMT_BIND_BAD_CHARACTER, kNotEncoded,
         {kBadCharacter}},
        // Rulesets and actions of the shared schema go to their decoders even empty.
        {&kOutgoing, tree("outgoing", {empty("protocols")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kOutgoing, tree("outgoing", {tree("ips", {empty("intrusion-found")})}), MGMT_BIND_MISSING_REQUIRED,
         kNotEncoded, {kMissing}},
        {&kOutgoing, tree("outgoing", {tree("ips", {tree("actions", {tree("drop-action", {empty("action")})})})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kOutgoing, tree("outgoing", {empty("ips"), empty("ips")}), MGMT_BIND_DUPLICATE, kNotEncoded, {kDuplicate}},
        {&kOutgoing, tree("outgoing", {tree("ips", {tree("actions", {empty("log-action"), empty("log-action")})})}),
         MGMT_BIND_DUPLICATE, kNotEncoded, {kDuplicate}},
        // Encoding: log and ips are always written; the order arrays are checked.
        {&kOutgoing, "", 0, encodes(tree("outgoing", {log, empty("ips")})), {}, xsd::agrees,
         [](void *) {}},
        {&kOutgoing, "", MGMT_BIND_ORDER_INDEX, kNotEncoded, {bad_index(9)}, xsd::agrees,
         set<outgoingConfigType>([](outgoingConfigType &r) { r.order[8] = 9; })},
        {&kOutgoing, "", MGMT_BIND_ORDER_INDEX, kNotEncoded, {bad_index(6)}, xsd::agrees,
         set<outgoingConfigType>([](outgoingConfigType &r) { r.ips.order[0] = 6; })},
        {&kOutgoing, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("0")}, xsd::agrees,
         set<outgoingConfigType>([](outgoingConfigType &r) { r.ips.presence = 0x20u; })},
    });
}

// ---- SSL and HTTPS ------------------------------------------------------------

TEST_F(ProxyMisc, SslSettings) {
    // Two addresses, so that both the count and the order of the list are tested.
    const std::string bypass = tree("bypass-list", {el("bypass", "10.0.0.1"), el("bypass", "192.168.1.254")});
    // All four members are optional here, which makes bit and index the same: redirect-to 0,
    // sslfilter 1, bypass-redirect-to 2 and bypass-list 3. The redirect-to row further down cuts
    // seven characters off this text, the line break and the closing tag, to add a fifth child.
    const std::string all = tree("ssl", {el("bypass-redirect-to", "b"), bypass, el("redirect-to", "r"),
                                         tree("sslfilter", {el("active", "SSL_CLIENT")})});
    run("proxy/ssl.xsd", {
        {&kSsl, "<ssl/>", 0, kSame, {}, xsd::agrees, {},
         look<ssl_action>([](const ssl_action &r) { EXPECT_EQ(r.presence, 0u); })},
        {&kSsl, all, 0, kSame, {}, xsd::agrees, {}, look<ssl_action>([](const ssl_action &r) {
             EXPECT_EQ(r.presence, 0xfu);
             EXPECT_EQ(texts(r.bypass_list._elemList), (std::vector<std::string>{"10.0.0.1", "192.168.1.254"}));
             // SSL_CLIENT is stored as 1, which differs from the default 3 that an unset value
             // would show.
             EXPECT_EQ(r.sslfilter.active, 1);
             EXPECT_EQ(order_of(r.order), (std::vector<int>{2, 3, 0, 1}));
         })},
        {&kSsl, tree("ssl", {empty("redirect-to")}), 0, encodes(tree("ssl", {el("redirect-to", "")})), {},
         xsd::agrees, {}, look<ssl_action>([](const ssl_action &r) {
             // An empty text member is still a value: its bit is set and it is written as an empty
             // string, unlike an absent one.
             EXPECT_EQ(r.presence, 0x1u);
             EXPECT_EQ(text_of(r.redirect_to), "");
         })},
        // Empty members of other schema files are only marked present: the
        // list stays empty, the inspection settings keep their Init values.
        {&kSsl, tree("ssl", {empty("bypass-list"), empty("sslfilter")}), 0, kSame, {}, xsd::agrees, {},
         look<ssl_action>([](const ssl_action &r) {
             // bypass-list 0x8 plus sslfilter 0x2.
             EXPECT_EQ(r.presence, 0xau);
             EXPECT_EQ(r.bypass_list._elemList.count, 0u);
             EXPECT_EQ(r.sslfilter.presence, 0u);
             // The value 3 comes from Init. As the inspection record has no bits of its own, it is
             // encoded as an empty element again and not as these defaults.
             EXPECT_EQ(r.sslfilter.active, 3);
             EXPECT_EQ(text_of(r.sslfilter.caPath), "proxy/ca");
         })},
        {&kSsl, tree("ssl", {tree("bypass-list", {el("bypass", "1.2.3.256")})}), MGMT_BIND_PATTERN, kNotEncoded,
         {pattern("ipv4AddrType", "1.2.3.256")}},
        {&kSsl, tree("ssl", {tree("sslfilter", {el("active", "SSL_MAYBE")})}), MGMT_BIND_NOT_IN_SET, kNotEncoded,
         {not_in_set("SSL_MAYBE")}},
        {&kSsl, tree("ssl", {el("redirect-to", "a"), el("redirect-to", "b")}), MGMT_BIND_DUPLICATE, kNotEncoded,
         {kDuplicate}},
        {&kSsl, all.substr(0, all.size() - 7) + "\n   " + el("redirect-to", "again") + "\n</ssl>",
         MGMT_BIND_UNEXPECTED_ELEMENT, kNotEncoded, {unexpected("redirect-to")}},
        {&kSsl, "", MGMT_BIND_ORDER_INDEX, kNotEncoded, {bad_index(4)}, xsd::agrees,
         set<ssl_action>([](ssl_action &r) { r.order[1] = 4; })},
        {&kSsl, "", 0, encodes(tree("ssl", {tree("sslfilter", {el("resign", "SSL_RESIGN_NO")})})), {}, xsd::agrees,
         set<ssl_action>([](ssl_action &r) {
             // Three steps are needed to have the setting written: the value, its bit 0x2 in the
             // inspection record, and the bit 0x2 of the inspection record in the action. The two
             // equal masks belong to different records.
             r.sslfilter.resign = 0;
             r.sslfilter.presence = 0x2u;
             r.presence = 0x2u;
         })},
    });
}

TEST_F(ProxyMisc, HttpsSettings) {
    // Appends the two required members after the given children, so a decoded row can use it for
    // both input and expected text. It does not fit records built by a setter when dpi-exception
    // or sg-inspect is written, as those come after domain-name in member order.
    auto https = [](std::vector<std::string> children) {
        return tree("https", std::move(children) + std::vector<std::string>{empty("filter"), empty("domain-name")});
    };
    // All fourteen members in a shuffled order. Their indexes are redirect-to 0,
    // google-apps-domains 1, tls-profile 2, sslfilter 3, ocsp 4, bypass-list 5, transaction 6,
    // timeout 7, allow-non-ssl 8, self_signed 9, filter 10, domain-name 11, dpi-exception 12 and
    // sg-inspect 13.
    const std::string full = tree(
        "https",
        {tree("ocsp", {el("check", "CHECK_NONE")}), el("redirect-to", "r"),
         tree("sg-inspect", {tree("cat-list", {el("integer", "-1"), el("integer", "2147483647")}), el("log", "false")}),
         tree("domain-name", {tree("rules", {tree("rule", {el("name", "bank"), el("pattern", "*.bank.example"),
                                                           empty("allow")}),
                                             act("fallthrough", "drop")})}),
         tree("dpi-exception", {el("enabled", "false"), el("override", "DPIExceptionOverrides")}),
         el("timeout", "4294967295"), act("self_signed", "deny"), el("allow-non-ssl", "false"),
         tree("filter", {el("helper-name", "sitegate"), el("bypass", "b")}), act("transaction", "allow"),
         tree("bypass-list", {el("bypass", "10.1.1.1")}), tree("sslfilter", {el("resign", "SSL_RESIGN_NO")}),
         el("tls-profile", "TLS-Client.Standard"),
         tree("google-apps-domains", {tree("domains", {el("domain", "example.com"), el("domain", "*.example.org")}),
                                      el("enabled", "true")})});
    run("proxy/https.xsd", {
        {&kHttps, full, 0, kSame, {}, xsd::agrees, {}, look<httpsConfigType>([](const httpsConfigType &r) {
             // Twelve optional members. The required filter and domain-name have no bit, so from
             // there on bit and index part: dpi-exception is index 12 but bit 0x400, and
             // sg-inspect is index 13 but bit 0x800.
             EXPECT_EQ(r.presence, 0xfffu);
             // The document starts with ocsp 4, redirect-to 0, sg-inspect 13 and domain-name 11,
             // and ends with tls-profile 2 and google-apps-domains 1.
             EXPECT_EQ(order_of(r.order), (std::vector<int>{4, 0, 13, 11, 12, 7, 9, 8, 10, 6, 5, 3, 2, 1}));
             EXPECT_EQ(r.ocsp.check, 0);
             EXPECT_EQ(r.sslfilter.resign, 0);
             EXPECT_EQ(r.timeout, 4294967295u);
             // Tag 3 is deny.
             EXPECT_EQ(r.self_signed.action.u.action.tag, 3);
             EXPECT_EQ(texts(r.google_apps_domains.domains._elemList),
                       (std::vector<std::string>{"example.com", "*.example.org"}));
             EXPECT_EQ(order_of(r.google_apps_domains.order), (std::vector<int>{1, 0}));
             // The category list holds signed integers, and the sample takes the upper limit and a
             // negative value.
             EXPECT_EQ(numbers(r.sg_inspect.cat_list._elemList), (std::vector<int>{-1, 2147483647}));
             // The document has cat-list, member 3, and then log, member 1. The two members not
             // seen follow as 0 and 2.
             EXPECT_EQ(order_of(r.sg_inspect.order), (std::vector<int>{3, 1, 0, 2}));
             EXPECT_EQ(r.domain_name.rules.rule.count, 1u);
             EXPECT_EQ(text_of(r.dpi_exception.override), "DPIExceptionOverrides");
         })},
        // Fresh from Init: only the two required members are written.
        {&kHttps, "", 0, encodes(https({})), {}, xsd::agrees, [](void *) {}},
        // Missing required members fail the decode.
        {&kHttps, tree("https", {el("timeout", "5")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // Defaults of empty elements.
        {&kHttps, https({empty("timeout"), empty("allow-non-ssl"), empty("redirect-to"), empty("tls-profile")}), 0,
         encodes(https({el("timeout", "600"), el("allow-non-ssl", "true"), el("redirect-to", ""),
                        el("tls-profile", "")})),
         {}, xsd::agrees, {}, look<httpsConfigType>([](const httpsConfigType &r) {
             // redirect-to 0x1, tls-profile 0x4, timeout 0x80 and allow-non-ssl 0x100.
             EXPECT_EQ(r.presence, 0x185u);
             EXPECT_EQ(r.timeout, 600u);
             EXPECT_EQ(r.allow_non_ssl, 1);
         })},
        {&kHttps,
         tree("https", {tree("filter", {empty("helper-name"), empty("bypass")}),
                        tree("domain-name", {}), tree("dpi-exception", {empty("enabled"), empty("override")}),
                        tree("sg-inspect", {empty("inspect-uncategorized"), empty("websense"), empty("log")})}),
         0,
         encodes(tree("https", {tree("filter", {el("helper-name", ""), el("bypass", "")}), empty("domain-name"),
                                tree("dpi-exception", {el("enabled", "true"), el("override", "")}),
                                tree("sg-inspect", {el("inspect-uncategorized", "false"), el("websense", "true"),
                                                    el("log", "true")})}))},
        // Empty lists and records of other schema files: marked present,
        // nothing decoded into them; a list's minimum does not apply.
        {&kHttps, https({empty("sslfilter"), empty("ocsp"), empty("bypass-list"), empty("google-apps-domains"),
                         tree("sg-inspect", {empty("cat-list")})}),
         0, kSame, {}, xsd::agrees, {}, look<httpsConfigType>([](const httpsConfigType &r) {
             // google-apps-domains 0x2, sslfilter 0x8, ocsp 0x10, bypass-list 0x20 and sg-inspect
             // 0x800.
             EXPECT_EQ(r.presence, 0x83au);
             EXPECT_EQ(r.sslfilter.presence, 0u);
             EXPECT_EQ(r.sslfilter.active, 3);
             EXPECT_EQ(r.ocsp.presence, 0u);
             // Init sets 2 here, while CHECK_NONE in the full document is 0, so a zeroed record
             // would not pass for an untouched one.
             EXPECT_EQ(r.ocsp.check, 2);
             EXPECT_EQ(r.google_apps_domains.presence, 0u);
             // Only the bit of cat-list is set; the three switches beside it were not in the
             // document.
             EXPECT_EQ(r.sg_inspect.presence, 0x8u);
         })},
        // The shared list holds one domain at least, empty or not.
        {&kHttps, https({tree("google-apps-domains", {empty("domains"), empty("enabled")})}), MGMT_BIND_CONSTRAINT,
         kNotEncoded, {constraint("domainNameListType._elemList.count", "0")}},
        {&kHttps, https({tree("google-apps-domains", {tree("domains", {el("d", "x")})})}), MGMT_BIND_CONSTRAINT,
         kNotEncoded, {constraint("domainNameListType._elemList.count", "0")}},
        {&kHttps, https({tree("google-apps-domains", {tree("domains", {el("domain", "Bad_Name")})})}),
         MGMT_BIND_PATTERN, kNotEncoded, {pattern("domainNameType", "Bad_Name")}},
        // Actions and rules go to their decoders even empty.
        {&kHttps, https({empty("transaction")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kHttps, https({empty("self_signed")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kHttps, tree("https", {empty("filter"), tree("domain-name", {empty("rules")})}), MGMT_BIND_MISSING_REQUIRED,
         kNotEncoded, {kMissing}},
        {&kHttps, https({el("timeout", "-1")}), MGMT_BIND_BAD_CHARACTER, kNotEncoded, {kBadCharacter}},
        {&kHttps, https({el("timeout", "4294967296")}), MGMT_BIND_TOO_BIG, kNotEncoded, {kTooBig}},
        {&kHttps, https({el("allow-non-ssl", "no")}), MGMT_BIND_INVALID_VALUE, kNotEncoded, {kBadBoolean}},
        {&kHttps, https({el("tls-profile", "a"), el("tls-profile", "b")}), MGMT_BIND_DUPLICATE, kNotEncoded,
         {kDuplicate}},
        {&kHttps, https({tree("sg-inspect", {el("log", "true"), el("log", "true")})}), MGMT_BIND_DUPLICATE,
         kNotEncoded, {kDuplicate}},
        // The sequences keep their own order: a member out of place is skipped.
        {&kHttps, https({tree("dpi-exception", {el("override", "o"), el("enabled", "false")})}), 0,
         encodes(https({tree("dpi-exception", {el("override", "o")})})), {unexpected("enabled")}, xsd::binding_only},
        // Encoding: the three order arrays; an action marked present without
        // one chosen.
        {&kHttps, "", MGMT_BIND_ORDER_INDEX, kNotEncoded, {bad_index(14)}, xsd::agrees,
         set<httpsConfigType>([](httpsConfigType &r) { r.order[10] = 14; })},
        {&kHttps, "", MGMT_BIND_ORDER_INDEX, kNotEncoded, {bad_index(2)}, xsd::agrees,
         set<httpsConfigType>([](httpsConfigType &r) {
             // This record has two members, so 2 is out of range. None of its own bits is set, yet
             // the error is expected: the order entry is checked whether or not a member is
             // present.
             r.google_apps_domains.order[0] = 2;
             // Marks google-apps-domains so that the encoder enters the record and meets its order
             // array.
             r.presence = 0x2u;
         })},
        {&kHttps, "", MGMT_BIND_ORDER_INDEX, kNotEncoded, {bad_index(4)}, xsd::agrees,
         set<httpsConfigType>([](httpsConfigType &r) {
             // Four members allow 0 to 3, and the bad entry is again in the last position.
             r.sg_inspect.order[3] = 4;
             // The bit of sg-inspect, which is index 13 but the twelfth optional member.
             r.presence = 0x800u;
         })},
        {&kHttps, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("0")}, xsd::agrees,
         set<httpsConfigType>([](httpsConfigType &r) { r.presence = 0x200u; })},
        // What the upgrade of stored HTTPS actions writes: the built-in
        // exception override, and re-signing switched off.
        {&kHttps, "", 0,
         encodes(tree("https", {tree("sslfilter", {el("resign", "SSL_RESIGN_NO")}), empty("filter"),
                                empty("domain-name"),
                                tree("dpi-exception", {el("override", "DPIExceptionOverrides")})})),
         {}, xsd::agrees, set<httpsConfigType>([](httpsConfigType &r) {
             // Only the override gets a bit, so enabled is left out of the text although Init
             // gives it a value.
             r.dpi_exception.override.text = heap_text("DPIExceptionOverrides");
             r.dpi_exception.presence = 0x2u;
             // Zero is SSL_RESIGN_NO. The value alone would not be written; the bit below it makes
             // the inspection record carry it.
             r.sslfilter.resign = 0;
             r.sslfilter.presence = 0x2u;
             // dpi-exception 0x400 plus sslfilter 0x8. Written in the order from Init, sslfilter
             // comes first and dpi-exception after the two required members.
             r.presence = 0x408u;
         })},
    });
}

}  // namespace
