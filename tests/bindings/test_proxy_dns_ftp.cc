// The DNS, FTP and TFTP settings of a proxy action: DNS request checks,
// query rulesets, intrusion prevention and zones; FTP request limits,
// anti-virus, banner masquerading and intrusion prevention; TFTP time-out
// and transfer rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/dns.h"
#include "mgmtapi/bindings/ftp.h"
#include "mgmtapi/bindings/qv_types.h"
#include "mgmtapi/bindings/tftp.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// ---- expected texts -------------------------------------------------------

std::string bad_index(const std::string &index) {
    // The index is passed in as text, so a row can name the refused value directly: bad_index("5")
    // gives the text expected after a row has put 5 into an order array. The wording has to match
    // the error text character for character.
    return "Element index " + index + " not within bounds of ASN.1 SET or XSD all type";
}

// ---- row builders -----------------------------------------------------------

// A content action holding one action element.
std::string act(const std::string &tag, const std::string &action = "allow") {
    // Nests the action as an empty element, so act("errors", "deny") stands for an errors element
    // that holds an empty deny element. A default of allow lets rows that do not care about the
    // action leave it out.
    return tree(tag, {"<" + action + "/>"});
}
std::string value_action(const std::string &tag, const std::string &value, const std::string &action = "allow") {
    // The value comes first and the action second, which is the order the decoders ask for. The
    // row that gives a time-out an action without a value shows it: the action is reported as
    // unexpected and the decode fails. An empty value is allowed here, and rows use it to reach
    // the empty-value error.
    return tree(tag, {element("value", value), act("action", action)});
}
// A ruleset without rules.
std::string no_rules(const std::string &tag, const std::string &fallthrough = "allow") {
    // The fallthrough is the one child these rulesets cannot do without, so this is the smallest
    // ruleset text that still decodes. For example, no_rules("upload", "deny") gives an upload
    // element whose fallthrough holds deny.
    return tree(tag, {act("fallthrough", fallthrough)});
}


// Changes nothing, so a row that uses it tries to write the record just as Init left it. Where a
// record holds a required action, that write has to fail with choice 0.
const std::function<void(void *)> kUntouched = [](void *) {};

// Sets a content action to one of its empty action elements.
void set_action(proxy_limits &l, uint16_t action) {
    // There are two choices to set, one inside the other. The outer tag must be 1 before the inner
    // one is looked at; a record with either left at 0 is refused with invalid choice 0.
    l.action.tag = 1;
    // The numbers used by the rows follow from the texts they expect: 1 is allow, 3 deny, 4 drop,
    // 5 block and 9 warn. The DNS query rules number their actions differently, so these values
    // must not be carried over to them.
    l.action.u.action.tag = action;
}

// Taking the array by reference lets N be deduced, so the whole order array is compared and a
// record that gains a child makes the comparison fail instead of going unnoticed.
template <size_t N>
std::vector<int> order_of(const uint8_t (&order)[N]) {
    // Widening each uint8_t to int makes the result comparable with the int vectors in the rows,
    // and a failed comparison prints numbers instead of characters.
    return std::vector<int>(order, order + N);
}

// Adds no state of its own. It gives the tests below one common suite name and whatever
// BindingTest sets up.
class ProxyDnsFtp : public BindingTest {};

// ---- TFTP -------------------------------------------------------------------

const binding_type kTftp = BINDING_RECORD(tftpConfigType, tftpConfigType, "tftp");
// Binds the time-out record on its own with timeout as its root element, so the number limits can
// be tried without building a whole settings text around them. The DNS and FTP sections bind their
// own time-out types under the same element name.
const binding_type kTftpTimeout = BINDING_RECORD(tftpConfigType_timeout, tftpConfigType_timeout, "timeout");

// Keeps the children in the order given and checks nothing, which is what lets the rows build
// wrong orders and incomplete settings.
std::string tftp(const std::vector<std::string> &children) { return tree("tftp", children); }
// A valid first child shared by the rows below, so that what differs between them is the rulesets
// and the transaction.
const std::string kTftpTimeoutText = value_action("timeout", "30");

// The four children are required and their order is fixed. With upload before download, the
// decoder waits for download and skips upload, takes download, waits for upload and skips
// transaction, then reaches the end: two unexpected elements and one missing error. The time-out
// value is an unsigned 32-bit number, so 4294967295 passes, 4294967296 is too big and the minus
// sign of -1 is a bad character.
TEST_F(ProxyDnsFtp, TftpSettings) {
    run("proxy/tftp.xsd", {
        reads(kTftp, tftp({kTftpTimeoutText, no_rules("download"), no_rules("upload", "deny"), act("transaction")}),
              kSame, look<tftpConfigType>([](const tftpConfigType &r) {
                  // The value is unsigned here, while the DNS time-outs further down are signed.
                  EXPECT_EQ(r.timeout.value, 30u);
                  // A ruleset without rules decodes to an empty list and not to an error.
                  EXPECT_EQ(r.download.rule.count, 0u);
                  // This is the one ruleset given deny, whose number is 3. An action of a
                  // fallthrough sits one level deeper than that of the transaction, behind an
                  // extra choice member.
                  EXPECT_EQ(r.upload.fallthrough.action.choice.u.action.tag, 3);
                  // The default of act() is allow, which has number 1.
                  EXPECT_EQ(r.transaction.action.u.action.tag, 1);
              })),
        // A rule, as the anti-virus switch rewrites them.
        reads(kTftp,
              tftp({kTftpTimeoutText,
                    tree("download", {tree("rule", {element("enabled", "true"), element("name", "exe"),
                                                    element("string", "*.exe"), "<scan/>", element("log", "true")}),
                                      act("fallthrough")}),
                    no_rules("upload"), act("transaction", "drop")}),
              kSame),
        // Children out of order: each one is skipped at the other's place.
        fails(kTftp, tftp({kTftpTimeoutText, no_rules("upload"), no_rules("download"), act("transaction")}),
              MGMT_BIND_MISSING_REQUIRED, {unexpected("upload"), unexpected("transaction"), kMissing}),
        fails(kTftp, tftp({kTftpTimeoutText, no_rules("download"), act("transaction")}), MGMT_BIND_MISSING_REQUIRED,
              {unexpected("transaction"), kMissing}),
        // Empty actions and rulesets go to their decoders and are incomplete.
        fails(kTftp, tftp({kTftpTimeoutText, no_rules("download"), no_rules("upload"), "<transaction/>"}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kTftp, tftp({kTftpTimeoutText, "<download/>", no_rules("upload"), act("transaction")}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kTftp, "<tftp/>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),

        reads(kTftpTimeout, value_action("timeout", "0"), kSame),
        reads(kTftpTimeout, value_action("timeout", "4294967295"), kSame,
              look<tftpConfigType_timeout>(
                  [](const tftpConfigType_timeout &r) { EXPECT_EQ(r.value, 4294967295u); })),
        fails(kTftpTimeout, value_action("timeout", "4294967296"), MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kTftpTimeout, value_action("timeout", "-1"), MGMT_BIND_BAD_CHARACTER, {kBadCharacter}),
        fails(kTftpTimeout, value_action("timeout", ""), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        fails(kTftpTimeout, "<timeout><value>5</value><action/></timeout>", MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        fails(kTftpTimeout, "<timeout><action><allow/></action></timeout>", MGMT_BIND_MISSING_REQUIRED,
              {unexpected("action"), kMissing}),

        // A record fresh from Init has no action chosen anywhere.
        refuses_to_write(kTftp, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        refuses_to_write(kTftp, set<tftpConfigType>([](tftpConfigType &r) { set_action(r.timeout.action, 1); }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        writes(kTftpTimeout, set<tftpConfigType_timeout>([](tftpConfigType_timeout &r) {
                   // Both members are required and neither has a presence bit to set. The value
                   // alone would not be enough, because the action would still have no choice.
                   r.value = 7;
                   // Action 4 is written as drop, as the expected text shows.
                   set_action(r.action, 4);
               }),
               value_action("timeout", "7", "drop")),
    });
}

// ---- DNS settings -------------------------------------------------------------

const binding_type kDns = BINDING_RECORD(dnsConfigType, dnsConfigType, "dns");
// The record is named after its parent and its place, but the element is just timeout. The third
// argument has to be the element name, since the rows supply a timeout element as the root.
const binding_type kDnsRequestTimeout =
    BINDING_RECORD(dnsConfigType_request_timeout, dnsConfigType_request_timeout, "timeout");
// The intrusion prevention records are bound at each level, from the whole group down to a single
// graded action, so that defaults, presence bits and child order can be checked where they arise.
const binding_type kDnsIps = BINDING_RECORD(dnsConfigType_ips, dnsConfigType_ips, "ips");
const binding_type kDnsIpsActions = BINDING_RECORD(dnsConfigType_ips_actions, dnsConfigType_ips_actions, "actions");
// The log and block actions have the same children but different defaults: an empty threat-level
// becomes 0 for log-action and 100 for block-action. That is why both are bound.
const binding_type kDnsLogAction =
    BINDING_RECORD(dnsConfigType_ips_actions_log_action, dnsConfigType_ips_actions_log_action, "log-action");
// Holds three optional children, enabled, threat-level and action, numbered 0, 1 and 2 both in the
// presence bits and in the order array.
const binding_type kDnsBlockAction =
    BINDING_RECORD(dnsConfigType_ips_actions_block_action, dnsConfigType_ips_actions_block_action, "block-action");

// A complete request with its seven children in the order the decoder demands. The different
// actions on errors, non-inet-class and recursion make a mix-up between neighbours visible in the
// text written back.
const std::string kDnsRequest =
    tree("request", {value_action("timeout", "10"), act("errors", "deny"), act("non-inet-class", "drop"),
                     act("recursion"), no_rules("opcodes"), no_rules("query-types"), no_rules("query-names")});
// A time-out with its action is enough for a valid response.
const std::string kDnsResponse = tree("response", {value_action("timeout", "10")});
// Unlike the time-outs, the transaction is a bare action without a value.
const std::string kDnsTransaction = act("transaction");
// No child of zones is required, so the empty element is valid and still counts as present.
const std::string kDnsZones = "<zones/>";

// The children of dns may come in any order, while those of its request may not. In the row with
// non-inet-class before errors, the first is skipped, errors is taken, and the decoder then waits
// for non-inet-class and skips the four elements that follow before it reports the missing child.
TEST_F(ProxyDnsFtp, DnsSettings) {
    run("proxy/dns.xsd", {
        reads(kDns, tree("dns", {kDnsRequest, kDnsResponse, kDnsTransaction, "<ips/>"}), kSame,
              look<dnsConfigType>([](const dnsConfigType &r) {
                  // The four required children have no presence bit. Zones is the optional one,
                  // and it is absent here.
                  EXPECT_EQ(r.presence, 0u);
                  // Each entry names the child that stands at that place: 0 request, 1 response, 2
                  // transaction, 3 ips, 4 zones. The absent zones keeps its number at the end, so
                  // the array is still a full permutation.
                  EXPECT_EQ(order_of(r.order), (std::vector<int>{0, 1, 2, 3, 4}));
                  // Compared with a signed literal, because this time-out may be negative.
                  EXPECT_EQ(r.request.timeout.value, 10);
                  // The request text gives drop to non-inet-class, and drop is number 4.
                  EXPECT_EQ(r.request.non_inet_class.action.u.action.tag, 4);
                  // The response has a time-out record of its own, decoded separately from that of
                  // the request.
                  EXPECT_EQ(r.response.timeout.value, 10);
              })),
        // Any order, written back in the order read.
        reads(kDns, tree("dns", {kDnsZones, "<ips/>", kDnsTransaction, kDnsResponse, kDnsRequest}), kSame,
              look<dnsConfigType>([](const dnsConfigType &r) {
                  // Bit 0 belongs to zones and is set although the element is empty: presence
                  // records that the element was there, not that it had content.
                  EXPECT_EQ(r.presence, 1u);
                  // The exact reverse of the numbering, because the row lists zones first and
                  // request last. The encoder follows this array, which is how the text comes back
                  // unchanged.
                  EXPECT_EQ(order_of(r.order), (std::vector<int>{4, 3, 2, 1, 0}));
              })),
        // A missing required child fails the decode.
        fails(kDns, tree("dns", {kDnsRequest, kDnsResponse, kDnsTransaction}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // Without request the time-out action holds no choice: not writable.
        fails(kDns, tree("dns", {kDnsResponse, kDnsTransaction, "<ips/>"}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kDns, tree("dns", {kDnsRequest, kDnsRequest, kDnsResponse, kDnsTransaction, "<ips/>"}),
              MGMT_BIND_DUPLICATE, {kDuplicate}),
        // Empty complex children go to their decoders.
        fails(kDns, tree("dns", {kDnsRequest, kDnsResponse, "<transaction/>", "<ips/>"}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kDns, tree("dns", {kDnsRequest, kDnsResponse, tree("transaction", {element("log", "true")}), "<ips/>"}),
              MGMT_BIND_MISSING_REQUIRED, {unexpected("log"), kMissing}),
        fails(kDns, tree("dns", {"<request/>", kDnsResponse, kDnsTransaction, "<ips/>"}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        fails(kDns, tree("dns", {kDnsRequest, "<response/>", kDnsTransaction, "<ips/>"}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        // The request checks come in a fixed order.
        fails(kDns,
              tree("dns", {tree("request", {value_action("timeout", "10"), act("non-inet-class"), act("errors"),
                                            act("recursion"), no_rules("opcodes"), no_rules("query-types"),
                                            no_rules("query-names")}),
                           kDnsResponse, kDnsTransaction, "<ips/>"}),
              MGMT_BIND_MISSING_REQUIRED,
              {unexpected("non-inet-class"), unexpected("recursion"), unexpected("opcodes"),
               unexpected("query-types"), unexpected("query-names"), kMissing}),
        refuses_to_write(kDns, set<dnsConfigType>([](dnsConfigType &r) { r.order[0] = 5; }), MGMT_BIND_ORDER_INDEX,
                         bad_index("5")),

        // The time-out value is signed and unbounded.
        reads(kDnsRequestTimeout, value_action("timeout", "-5"), kSame,
              look<dnsConfigType_request_timeout>(
                  [](const dnsConfigType_request_timeout &r) { EXPECT_EQ(r.value, -5); })),
        reads(kDnsRequestTimeout, value_action("timeout", "-2147483648"), kSame),
        fails(kDnsRequestTimeout, value_action("timeout", "2147483648"), MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kDnsRequestTimeout, value_action("timeout", "1x"), MGMT_BIND_BAD_CHARACTER, {kBadCharacter}),
        fails(kDnsRequestTimeout, value_action("timeout", ""), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        fails(kDnsRequestTimeout, tree("timeout", {element("value", "1")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        refuses_to_write(kDnsRequestTimeout, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
    });
}

// The children of ips are optional but ordered, while the three graded actions and the children
// inside each may come in any order. An empty element is handled by type: enabled, protection-type
// and threat-level take their defaults, whereas an empty shared action such as intrusion-found
// fails because it has no choice.
TEST_F(ProxyDnsFtp, DnsIntrusionPrevention) {
    run("proxy/dns.xsd", {
        reads(kDnsIps, "<ips/>", kSame, look<dnsConfigType_ips>([](const dnsConfigType_ips &r) {
                  // Defaults are filled in without setting presence bits, so the record can hold
                  // usable values and still be written back as an empty element.
                  EXPECT_EQ(r.presence, 0u);
                  // The default of enabled is off for the group as a whole, but on for the log and
                  // drop actions inside it.
                  EXPECT_EQ(r.enabled, 0);
                  // The default is a real text in the record, so a reader needs no separate case
                  // for an absent protection-type.
                  EXPECT_EQ(text_of(r.protection_type), "client");
                  // The defaults reach down into nested records even though neither actions nor
                  // block-action was in the text.
                  EXPECT_EQ(r.actions.block_action.threat_level, 100u);
              })),
        reads(kDnsIps,
              tree("ips", {element("enabled", "true"), element("protection-type", "server"), "<actions/>",
                           act("intrusion-found", "drop"), act("error", "block")}),
              kSame, look<dnsConfigType_ips>([](const dnsConfigType_ips &r) { EXPECT_EQ(r.presence, 0x1fu); })),
        reads(kDnsIps, "<ips><protection-type/></ips>",
              encodes(tree("ips", {element("protection-type", "client")})),
              look<dnsConfigType_ips>([](const dnsConfigType_ips &r) { EXPECT_EQ(r.presence, 2u); })),
        // Out of order: skipped and left absent.
        reads(kDnsIps, "<ips><actions/><enabled>true</enabled></ips>", encodes(tree("ips", {"<actions/>"})),
              look<dnsConfigType_ips>([](const dnsConfigType_ips &r) {
                  // Bit 2 stands for actions. The bit for enabled stays clear, because that
                  // element came after its place had passed.
                  EXPECT_EQ(r.presence, 4u);
                  // The skipped element said true, so a 0 here shows that its value was not
                  // stored. The decode still succeeds, since no required child is missing; the
                  // skipped element is reported and disappears from the text written back.
                  EXPECT_EQ(r.enabled, 0);
              }),
              {unexpected("enabled")}, xsd::binding_only),
        fails(kDnsIps, "<ips><intrusion-found/></ips>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kDnsIps, "<ips><enabled>yes</enabled></ips>", MGMT_BIND_INVALID_VALUE, {kBadBoolean}),

        // Graded actions: an empty one keeps its defaults, absent.
        reads(kDnsIpsActions, "<actions><block-action/></actions>", encodes(tree("actions", {"<block-action/>"})),
              look<dnsConfigType_ips_actions>([](const dnsConfigType_ips_actions &r) {
                  // The bits count log-action, drop-action and block-action as 0, 1 and 2, so a
                  // lone block-action gives 4.
                  EXPECT_EQ(r.presence, 4u);
                  // The outer record marks block-action as present while the inner one has nothing
                  // present. The two are separate, and this is why the output holds an empty
                  // block-action and not its defaults spelled out.
                  EXPECT_EQ(r.block_action.presence, 0u);
                  // Blocking is off unless asked for, in contrast to the two milder actions
                  // checked below.
                  EXPECT_EQ(r.block_action.enabled, 0);
                  // The threat level keeps its default of 100, as it does when the whole actions
                  // element is absent.
                  EXPECT_EQ(r.block_action.threat_level, 100u);
                  // The log action was not in the text, but its default still applies.
                  EXPECT_EQ(r.log_action.enabled, 1);
                  // The same holds for the drop action, so a reader of the record must look at the
                  // presence bits to tell a default from a setting.
                  EXPECT_EQ(r.drop_action.enabled, 1);
                  // What was read comes first and the absent children follow in rising order: 2
                  // was read, then 0 and 1 fill up the array.
                  EXPECT_EQ(order_of(r.order), (std::vector<int>{2, 0, 1}));
              })),
        reads(kDnsIpsActions, tree("actions", {"<drop-action/>", "<log-action/>"}), kSame,
              look<dnsConfigType_ips_actions>(
                  [](const dnsConfigType_ips_actions &r) {
                      // Drop was read first and log second, giving 1 and 0. The absent
                      // block-action takes the last place with 2.
                      EXPECT_EQ(order_of(r.order), (std::vector<int>{1, 0, 2}));
                  })),
        fails(kDnsIpsActions, "<actions><log-action/><log-action/></actions>", MGMT_BIND_DUPLICATE, {kDuplicate}),
        reads(kDnsBlockAction, "<block-action><threat-level/><enabled/></block-action>",
              encodes(tree("block-action", {element("threat-level", "100"), element("enabled", "false")})),
              look<dnsConfigType_ips_actions_block_action>([](const dnsConfigType_ips_actions_block_action &r) {
                  // Both elements were empty, but an empty element that has a default counts as
                  // present: bit 0 for enabled and bit 1 for threat-level give 3. The defaults are
                  // therefore written out as text.
                  EXPECT_EQ(r.presence, 3u);
                  // The default is taken because the element had no content; a zero here would
                  // mean it had been read as a number.
                  EXPECT_EQ(r.threat_level, 100u);
                  // The threat-level was first in the text, so 1 leads. The absent action, child
                  // 2, stays last.
                  EXPECT_EQ(order_of(r.order), (std::vector<int>{1, 0, 2}));
              })),
        reads(kDnsLogAction, "<log-action><threat-level/></log-action>",
              encodes(tree("log-action", {element("threat-level", "0")})),
              look<dnsConfigType_ips_actions_log_action>(
                  [](const dnsConfigType_ips_actions_log_action &r) { EXPECT_EQ(r.threat_level, 0u); })),
        reads(kDnsBlockAction, tree("block-action", {act("action", "drop"), element("threat-level", "250")}), kSame),
        reads(kDnsBlockAction, tree("block-action", {element("threat-level", "4294967295")}), kSame),
        fails(kDnsBlockAction, tree("block-action", {element("threat-level", "4294967296")}), MGMT_BIND_TOO_BIG,
              {kTooBig}),
        fails(kDnsBlockAction, "<block-action><action/></block-action>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        refuses_to_write(kDnsBlockAction,
                         set<dnsConfigType_ips_actions_block_action>([](dnsConfigType_ips_actions_block_action &r) {
                             // At least one child has to be marked present, so that the encoder
                             // has something to write and consults the order array.
                             r.presence = 1u;
                             // The valid entries are 0 to 2. A 3 is the first value past the end
                             // and has to be refused before it is used to pick a child.
                             r.order[0] = 3;
                         }),
                         MGMT_BIND_ORDER_INDEX, bad_index("3")),
        writes(kDnsBlockAction,
               set<dnsConfigType_ips_actions_block_action>([](dnsConfigType_ips_actions_block_action &r) {
                   // Marks all three children as present: 1 for enabled, 2 for threat-level and 4
                   // for action.
                   r.presence = 7u;
                   // With the next line this swaps the ends of the order that Init set up. The
                   // middle entry stays 1, so the result is 2, 1, 0 and the text starts with the
                   // action.
                   r.order[0] = 2;
                   // Both ends have to change together. With the first alone, child 2 would stand
                   // in the array twice and child 0 not at all.
                   r.order[2] = 0;
                   // The action has no default, so it needs a choice once its presence bit is set.
                   // The other two children are written with the defaults from Init, 100 and
                   // false.
                   set_action(r.action, 5);
               }),
               tree("block-action", {act("action", "block"), element("threat-level", "100"),
                                     element("enabled", "false")})),
    });
}

// ---- DNS query rulesets -------------------------------------------------------

const binding_type kIntRuleset = BINDING_RECORD(dnsIntRulesetType, dnsIntRulesetType, "opcodes");
// The number rules match a single value or a range from lower to upper, and their texts are bound
// under the same rule element as those of the name rules.
const binding_type kIntRule = BINDING_RECORD(dnsIntRulesetType_rule, dnsIntRulesetType_rule, "rule");
// The name ruleset differs from the number ruleset in having a match-length after the fallthrough,
// in the kinds of match and in the replace action.
const binding_type kStringRuleset = BINDING_RECORD(dnsStringRulesetType, dnsStringRulesetType, "query-names");
// Matches by string, pattern or regexp and may carry a replace text, both of which are checked
// against the bufferType pattern.
const binding_type kStringRule = BINDING_RECORD(dnsStringRulesetType_rule, dnsStringRulesetType_rule, "rule");
const binding_type kStringFallthrough =
    BINDING_RECORD(dnsStringRulesetType_fallthrough, dnsStringRulesetType_fallthrough, "fallthrough");
// The action group with functions of its own, validated as its complex type.
const binding_type kStringAction = BINDING_RECORD(dns_string_action, dns_string_action, "fallthrough");

// Children go in as given, so the rows can leave out the match or the action to see the rule fail.
std::string rule(const std::vector<std::string> &children) { return tree("rule", children); }

// A rule consists of a match, an action and then optional log, alarm and flag elements. The match
// has to come first: a rule with just an allow reports it as unexpected, since a match was still
// awaited, and then fails as incomplete. A range needs both ends, so a lower followed directly by
// an action fails in the same way.
TEST_F(ProxyDnsFtp, DnsQueryRulesets) {
    // The position in this list fixes the expected choice number: the entry at index 0 is choice 1
    // and the one at index 5 is choice 6. Reordering the list breaks the loop at the end of the
    // test.
    const char *const int_actions[] = {"allow", "redirect", "local", "drop", "deny", "block"};
    // Kept in a vector instead of being passed straight to run(), so that the loop below can
    // append the rows for each action.
    std::vector<binding_row> rows = {
        reads(kIntRuleset, no_rules("opcodes"), kSame, look<dnsIntRulesetType>([](const dnsIntRulesetType &r) {
                  // The ruleset is complete with the fallthrough alone, so an empty list is a
                  // valid result.
                  EXPECT_EQ(r.rule.count, 0u);
                  // The choice number sits directly in the choice here, one level higher than in
                  // the FTP and TFTP rulesets.
                  EXPECT_EQ(r.fallthrough.action.choice.tag, 1);
              })),
        reads(kIntRuleset,
              tree("opcodes", {rule({element("name", "query"), element("value", "0"), "<allow/>"}),
                               rule({element("enabled", "false"), element("lower", "1"), element("upper", "15"),
                                     "<deny/>", element("log", "true"), element("alarm", "a"), element("flag", "-3")}),
                               tree("fallthrough", {"<drop/>", element("log", "false")})}),
              kSame, look<dnsIntRulesetType>([](const dnsIntRulesetType &r) {
                  // An ASSERT and not an EXPECT, because the next lines follow the tail of the
                  // list. It leaves the lambda at once if the count is wrong.
                  ASSERT_EQ(r.rule.count, 2u);
                  // The list holds untyped pointers, so the cast has to name the element type of
                  // this very list. With two rules read, the tail is the second one.
                  const auto &second = *static_cast<const dnsIntRulesetType_rule *>(r.rule.tail->data);
                  // Match 2 is the range from lower to upper, and match 1 is the single value. The
                  // tag has to be checked before the members that belong to it are read.
                  EXPECT_EQ(second.match.tag, 2);
                  // Both ends are signed numbers and are stored as they were written.
                  EXPECT_EQ(second.match.u.range.lower, 1);
                  // Stored apart from the lower end and not compared with it, as the row with 10
                  // and 5 further down shows.
                  EXPECT_EQ(second.match.u.range.upper, 15);
                  // The flag accepts negative numbers. It is held in the group of trailing
                  // elements and not in the choice of action.
                  EXPECT_EQ(second.action.log_alarm_flag.flag, -3);
              })),
        fails(kIntRuleset, "<opcodes/>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kIntRuleset, "<opcodes><fallthrough/></opcodes>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kIntRuleset, "<opcodes><fallthrough><log>true</log></fallthrough></opcodes>",
              MGMT_BIND_MISSING_REQUIRED, {unexpected("log"), kMissing}),
        // A rule that fails fails the ruleset.
        fails(kIntRuleset, tree("opcodes", {rule({"<allow/>"}), act("fallthrough")}), MGMT_BIND_MISSING_REQUIRED,
              {unexpected("allow"), kMissing}),

        reads(kIntRule, rule({element("value", "-1"), "<block/>", element("log", "true")}), kSame,
              look<dnsIntRulesetType_rule>([](const dnsIntRulesetType_rule &r) {
                  // The match and the action are required and have no bit, so an absent enabled
                  // leaves nothing set.
                  EXPECT_EQ(r.presence, 0u);
                  // A number rule is on unless the text says otherwise.
                  EXPECT_EQ(r.enabled, 1);
                  // The element was value, which selects the first kind of match.
                  EXPECT_EQ(r.match.tag, 1);
                  // Minus one is an ordinary value here and not a marker for something unset.
                  EXPECT_EQ(r.match.u.value, -1);
                  // In these rules block is number 6, while the shared action used elsewhere in
                  // the tests has it as 5.
                  EXPECT_EQ(r.action.choice.tag, 6);
                  // Log, alarm and flag have presence bits of their own, separate from those of
                  // the rule. Log is bit 0, so a lone log gives 1.
                  EXPECT_EQ(r.action.log_alarm_flag.presence, 1u);
                  // The element is stored beside the action, and so does not disturb the choice
                  // number checked above.
                  EXPECT_EQ(r.action.log_alarm_flag.log, 1);
              })),
        reads(kIntRule, "<rule><enabled/><value>1</value><local/></rule>",
              encodes(rule({element("enabled", "true"), element("value", "1"), "<local/>"})),
              look<dnsIntRulesetType_rule>([](const dnsIntRulesetType_rule &r) {
                  // An empty enabled counts as present and takes its default. That is why the text
                  // written back spells out true, while a rule without the element stays without
                  // it.
                  EXPECT_EQ(r.presence, 1u);
                  // The value is the same as for an absent element; the presence bit alone tells
                  // the two cases apart.
                  EXPECT_EQ(r.enabled, 1);
              })),
        // The bounds of a range are not compared.
        reads(kIntRule, rule({element("lower", "10"), element("upper", "5"), "<allow/>"}), kSame),
        fails(kIntRule, rule({element("lower", "10"), "<allow/>"}), MGMT_BIND_MISSING_REQUIRED,
              {unexpected("allow"), kMissing}),
        fails(kIntRule, rule({element("value", ""), "<allow/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        fails(kIntRule, rule({element("value", "2147483648"), "<allow/>"}), MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kIntRule, rule({element("value", "1"), element("allow", "x")}), MGMT_BIND_BAD_CHARACTER,
              {kBadCharacter}),
        // replace belongs to the name rules only.
        fails(kIntRule, rule({element("value", "1"), element("replace", "r")}), MGMT_BIND_MISSING_REQUIRED,
              {unexpected("replace"), kMissing}),
        fails(kIntRule, rule({element("value", "1")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kIntRule, rule({"<allow/>"}), MGMT_BIND_MISSING_REQUIRED, {unexpected("allow"), kMissing}),
        refuses_to_write(kIntRule, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        refuses_to_write(kIntRule, set<dnsIntRulesetType_rule>([](dnsIntRulesetType_rule &r) {
                             // A valid match is needed first. Without it the encoder would stop at
                             // match 0, as in the row above, and never reach the action under
                             // test.
                             r.match.tag = 1;
                             // Choice 7 is the replace text of the name rules. Number rules end at
                             // 6, so it is the first number that must be refused.
                             r.action.choice.tag = 7;
                         }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("7")),
        writes(kIntRule, set<dnsIntRulesetType_rule>([](dnsIntRulesetType_rule &r) {
                   // The tag has to agree with the members set next, since the encoder uses it to
                   // decide whether to write a value or a range.
                   r.match.tag = 2;
                   // A negative end is valid, as the numbers are signed.
                   r.match.u.range.lower = -4;
                   // Both ends are written whenever the range is chosen; there is no presence bit
                   // for either.
                   r.match.u.range.upper = 4;
                   // Choice 2 is written as redirect. As no presence bit is set, enabled is left
                   // out of the text although it has its default.
                   r.action.choice.tag = 2;
               }),
               rule({element("lower", "-4"), element("upper", "4"), "<redirect/>"})),

        // Name rulesets: a match length, texts held to the template pattern.
        reads(kStringRuleset, tree("query-names", {act("fallthrough"), element("match-length", "0")}), kSame,
              look<dnsStringRulesetType>([](const dnsStringRulesetType &r) { EXPECT_EQ(r.presence, 1u); })),
        reads(kStringRuleset, tree("query-names", {act("fallthrough"), element("match-length", "4294967295")}), kSame),
        fails(kStringRuleset, tree("query-names", {act("fallthrough"), element("match-length", "4294967296")}),
              MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kStringRuleset, tree("query-names", {act("fallthrough"), "<match-length/>"}), MGMT_BIND_EMPTY_VALUE,
              {kNoContent}),
        reads(kStringRuleset,
              tree("query-names", {rule({element("enabled", "true"), element("name", "ads"),
                                         element("pattern", "*.ads.example.test"), "<deny/>"}),
                                   rule({element("regexp", "^[a-z]+\\.test$"), element("replace", "x%0x2e%y")}),
                                   act("fallthrough")}),
              kSame),
        reads(kStringRule, rule({element("string", "100%%"), "<drop/>"}), kSame,
              look<dnsStringRulesetType_rule>([](const dnsStringRulesetType_rule &r) {
                  // A string is the first kind of match in a name rule. The member read in the
                  // next line belongs to this tag.
                  EXPECT_EQ(r.match.tag, 1);
                  // The doubled percent sign is kept as it was written and not reduced to one. If
                  // it were reduced, the text written back would end in a lone percent sign and be
                  // refused, as 50% is in a row below.
                  EXPECT_EQ(text_of(r.match.u.string), "100%%");
              })),
        reads(kStringRule, rule({element("string", "a%CRLF%b"), element("replace", "%%")}), kSame,
              look<dnsStringRulesetType_rule>(
                  [](const dnsStringRulesetType_rule &r) { EXPECT_EQ(r.action.choice.tag, 7); })),
        fails(kStringRule, rule({element("string", "%"), "<drop/>"}), MGMT_BIND_PATTERN,
              {pattern("bufferType", "%")}),
        fails(kStringRule, rule({element("pattern", "5%"), "<drop/>"}), MGMT_BIND_PATTERN,
              {pattern("bufferType", "5%")}),
        fails(kStringRule, rule({element("string", "a"), element("replace", "50%")}), MGMT_BIND_PATTERN,
              {pattern("bufferType", "50%")}),
        // Unlike a number rule's, an empty enabled has no default here.
        fails(kStringRule, rule({"<enabled/>", element("string", "a"), "<drop/>"}), MGMT_BIND_EMPTY_VALUE,
              {kNoContent}),
        fails(kStringRule, rule({element("string", "a"), element("block", "x")}), MGMT_BIND_BAD_CHARACTER,
              {kBadCharacter}),
        refuses_to_write(kStringRule, set<dnsStringRulesetType_rule>([](dnsStringRulesetType_rule &r) {
                             // The match kind is valid, so that the write gets as far as checking
                             // the text.
                             r.match.tag = 1;
                             // Puts the text straight into the record and so goes round the
                             // decoder. The row shows that the pattern is checked on writing as
                             // well as on reading.
                             r.match.u.string.text = heap_text("%");
                             // A valid action leaves the text as the one thing that can be
                             // refused.
                             r.action.choice.tag = 1;
                         }),
                         MGMT_BIND_PATTERN, pattern("bufferType", "%")),
        refuses_to_write(kStringFallthrough, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        writes(kStringFallthrough, set<dnsStringRulesetType_fallthrough>([](dnsStringRulesetType_fallthrough &r) {
                   // Choice 7 exists for name rules and their fallthrough, unlike for number
                   // rules.
                   r.action.choice.tag = 7;
                   // Replace is the one choice in these rows that carries text; the other six are
                   // empty elements. The text belongs to tag 7 and has to be set along with it.
                   r.action.choice.u.replace.text = heap_text("refused");
               }),
               tree("fallthrough", {element("replace", "refused")})),

        reads(kStringAction, tree("fallthrough", {element("replace", "r"), element("log", "true")}), kSame,
              look<dns_string_action>([](const dns_string_action &r) {
                  // The group bound on its own numbers its choices just as it does inside a rule.
                  EXPECT_EQ(r.choice.tag, 7);
                  // The log element that follows in the text is part of the group too, but it does
                  // not become part of the replace text.
                  EXPECT_EQ(text_of(r.choice.u.replace), "r");
              })),
        refuses_to_write(kStringAction, set<dns_string_action>([](dns_string_action &r) { r.choice.tag = 8; }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("8")),
    };
    // Goes through the six actions that both kinds of rule share, starting at 1 because 0 means
    // that nothing was chosen. Replace, number 7, is covered by rows of its own.
    for (uint16_t tag = 1; tag <= 6; ++tag) {
        // Made a std::string so that it can be joined with the angle brackets below. Tag 3 picks
        // index 2, local, and gives a rule with an empty local element.
        std::string action = int_actions[tag - 1];
        // The lambda takes a copy of the tag. It runs later, inside run(), when the loop variable
        // no longer exists, so a reference would dangle.
        rows.push_back(reads(kIntRule, rule({element("value", "3"), "<" + action + "/>"}), kSame,
                             look<dnsIntRulesetType_rule>(
                                 [tag](const dnsIntRulesetType_rule &r) { EXPECT_EQ(r.action.choice.tag, tag); })));
        // The same element must give the same number in a name rule. A change to the numbering of
        // one kind of rule alone makes one of the two rows fail.
        rows.push_back(reads(kStringRule, rule({element("regexp", "."), "<" + action + "/>"}), kSame,
                             look<dnsStringRulesetType_rule>(
                                 [tag](const dnsStringRulesetType_rule &r) { EXPECT_EQ(r.action.choice.tag, tag); })));
    }
    // Comes after the loop, because rows appended later would not be run.
    run("proxy/dns.xsd", rows);
}

// ---- DNS zones ----------------------------------------------------------------

const binding_type kZones = BINDING_RECORD(dnsConfigType_zones, dnsConfigType_zones, "zones");
// An entry starts with a required pattern, then may hold one soa and any number of the other
// records, grouped by kind in a fixed order.
const binding_type kEntry = BINDING_RECORD(dnsConfigType_zones_entry, dnsConfigType_zones_entry, "entry");
// The record inside an entry. The element of the same name directly under zones is different: it
// holds plain text, such as default.
const binding_type kSoa = BINDING_RECORD(dnsConfigType_zones_entry_soa, dnsConfigType_zones_entry_soa, "soa");
const binding_type kMx = BINDING_RECORD(dnsConfigType_zones_entry_mx, dnsConfigType_zones_entry_mx, "mx");
const binding_type kA = BINDING_RECORD(dnsConfigType_zones_entry_a, dnsConfigType_zones_entry_a, "a");

// The parameters are the parts that the rows vary: the two numbers of different width, and whether
// the last child is there.
std::string soa(const std::string &serial, const std::string &refresh = "3600", bool minimum = true) {
    // These stand in the order in which the decoder reads them, and all are valid, so a failing
    // row fails because of its arguments.
    std::vector<std::string> children = {element("mname", "ns1.example.test."), element("rname", "admin.example.test."),
                                         element("serial", serial), element("refresh", refresh),
                                         element("retry", "600"), element("expire", "86400")};
    // As minimum is the last child, leaving it out makes the decoder run into the end of the
    // element. The result is a single missing error without any unexpected elements before it.
    if (minimum) children.push_back(element("minimum", "300"));
    // With the defaults this gives a complete record that reads and writes back unchanged.
    return tree("soa", children);
}

// Shows how repeated children are treated: they form lists without presence bits, and a kind is
// closed once a later kind has been read. The number rows try the edges of each width: 4294967296
// fits the serial but is too big for refresh, and 18446744073709551616 is one more than the serial
// can hold.
TEST_F(ProxyDnsFtp, DnsZones) {
    run("proxy/dns.xsd", {
        reads(kZones, "<zones/>", kSame, look<dnsConfigType_zones>([](const dnsConfigType_zones &r) {
                  // No soa and no entry is a valid zones element, and nothing is marked as
                  // present.
                  EXPECT_EQ(r.presence, 0u);
                  // An absent list is the same as an empty one; only its count tells how much was
                  // read.
                  EXPECT_EQ(r.entry.count, 0u);
              })),
        reads(kZones,
              tree("zones", {element("soa", "default"), tree("entry", {element("pattern", "*.example.test")}),
                             tree("entry", {element("pattern", "example.org")})}),
              kSame, look<dnsConfigType_zones>([](const dnsConfigType_zones &r) {
                  // Bit 0 is the soa text. The two entries do not add to the presence bits.
                  EXPECT_EQ(r.presence, 1u);
                  // Guards the next line, which follows the tail of the list and must not do so if
                  // nothing was read.
                  ASSERT_EQ(r.entry.count, 2u);
                  // The tail is the entry read last, so this also shows that the list keeps the
                  // order of the text.
                  EXPECT_EQ(text_of(static_cast<const dnsConfigType_zones_entry *>(r.entry.tail->data)->pattern),
                            "example.org");
              })),
        // Every record kind, each kind together in the fixed order.
        reads(kEntry,
              tree("entry", {element("pattern", "example.test"), soa("2026010101"),
                             tree("ns", {element("ttl", "60"), element("nsdname", "ns1.example.test.")}),
                             tree("ns", {element("nsdname", "ns2.example.test.")}),
                             tree("mx", {element("preference", "10"), element("exchange", "mail.example.test.")}),
                             tree("a", {element("ttl", "0"), element("address", "192.0.2.1")}),
                             tree("cname", {element("cname", "www.example.test.")}),
                             tree("ptr", {element("ttl", "4294967295"), element("ptrdname", "host.example.test.")})}),
              kSame, look<dnsConfigType_zones_entry>([](const dnsConfigType_zones_entry &r) {
                  // Just the soa sets a bit here. The pattern is required, and the repeated
                  // records are counted in their lists.
                  EXPECT_EQ(r.presence, 1u);
                  // The value comes from the default argument of soa(), because the row passes a
                  // serial alone.
                  EXPECT_EQ(r.soa.refresh, 3600u);
                  // Two neighbouring elements of the same kind are gathered in one list, in the
                  // order read. One has a ttl and the other has none, which is allowed.
                  EXPECT_EQ(r.ns.count, 2u);
                  // Each kind has its own list and count, so records of different kinds are not
                  // mixed.
                  EXPECT_EQ(r.mx.count, 1u);
                  // This one comes last in the fixed order, so reading it shows that the decoder
                  // got through all the kinds before it.
                  EXPECT_EQ(r.ptr.count, 1u);
              })),
        // A kind that comes again after a later kind is out of place.
        reads(kEntry,
              tree("entry", {element("pattern", "p"), tree("ns", {element("nsdname", "a.")}), "<mx/>",
                             tree("ns", {element("nsdname", "b.")})}),
              encodes(tree("entry", {element("pattern", "p"), tree("ns", {element("nsdname", "a.")}), "<mx/>"})),
              look<dnsConfigType_zones_entry>([](const dnsConfigType_zones_entry &r) {
                  // The first element was taken. The second came after a later kind, so it was
                  // skipped, reported and left out of the text written back.
                  EXPECT_EQ(r.ns.count, 1u);
                  // The empty element in between is still counted as a record, as none of its
                  // children are required.
                  EXPECT_EQ(r.mx.count, 1u);
              }),
              {unexpected("ns")}, xsd::binding_only),
        fails(kEntry, "<entry><ns><nsdname>a.</nsdname></ns></entry>", MGMT_BIND_MISSING_REQUIRED,
              {unexpected("ns"), kMissing}),
        fails(kEntry, "<entry><pattern>p</pattern><soa/></entry>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kEntry, "<entry><pattern>p</pattern><ns/></entry>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kEntry, "<entry><pattern>p</pattern><ns><ttl/><nsdname>a.</nsdname></ns></entry>",
              MGMT_BIND_EMPTY_VALUE, {kNoContent}),

        // The serial is 64 bits wide, the other numbers 32.
        reads(kSoa, soa("4294967296"), kSame,
              look<dnsConfigType_zones_entry_soa>(
                  [](const dnsConfigType_zones_entry_soa &r) { EXPECT_EQ(r.serial, 4294967296ull); })),
        reads(kSoa, soa("18446744073709551615"), kSame),
        fails(kSoa, soa("18446744073709551616"), MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kSoa, soa("1", "4294967296"), MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kSoa, soa("1", "3600", false), MGMT_BIND_MISSING_REQUIRED, {kMissing}),

        reads(kMx, "<mx/>", kSame,
              look<dnsConfigType_zones_entry_mx>(
                  [](const dnsConfigType_zones_entry_mx &r) { EXPECT_EQ(r.presence, 0u); })),
        reads(kMx, "<mx><preference/></mx>", encodes(tree("mx", {element("preference", "0")})),
              look<dnsConfigType_zones_entry_mx>([](const dnsConfigType_zones_entry_mx &r) {
                  // Bit 1 is the preference and bit 0 the ttl. An empty preference counts as
                  // present with its default, while an empty ttl has no default and fails, as the
                  // next row shows.
                  EXPECT_EQ(r.presence, 2u);
                  // The default is 0, and it is written out since the element is present.
                  EXPECT_EQ(r.preference, 0u);
              })),
        fails(kMx, "<mx><ttl/></mx>", MGMT_BIND_EMPTY_VALUE, {kNoContent}),

        fails(kA, tree("a", {element("address", "192.0.2.256")}), MGMT_BIND_PATTERN,
              {pattern("ipv4AddrType", "192.0.2.256")}),
        fails(kA, "<a><ttl>1</ttl></a>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        refuses_to_write(kA, set<dnsConfigType_zones_entry_a>([](dnsConfigType_zones_entry_a &r) {
                             // Set directly in the record, so the encoder has to find the bad
                             // address itself. The trailing letter keeps it from matching the
                             // pattern of an address.
                             r.address.text = heap_text("10.0.0.01x");
                         }),
                         MGMT_BIND_PATTERN, pattern("ipv4AddrType", "10.0.0.01x")),
        writes(kA, set<dnsConfigType_zones_entry_a>([](dnsConfigType_zones_entry_a &r) {
                   // The ttl is optional and needs its bit to be written. The address is required
                   // and has none.
                   r.presence = 1u;
                   // The number and its presence bit are separate, so both have to be set.
                   r.ttl = 5;
                   // A valid counterpart to the row above, which shows that the refusal there came
                   // from the text and not from the way the record was built.
                   r.address.text = heap_text("10.0.0.1");
               }),
               tree("a", {element("ttl", "5"), element("address", "10.0.0.1")})),
    });
}

// ---- FTP settings -------------------------------------------------------------

const binding_type kFtp = BINDING_RECORD(ftpConfigType, ftpConfigType, "ftp");
// The response holds one required child, masquerading, whose banner is optional. That is why an
// empty masquerading is accepted and an empty response is not.
const binding_type kFtpResponse = BINDING_RECORD(ftpConfigType_response, ftpConfigType_response, "response");
// Has eight optional children that may come in any order, so both the presence bits and the order
// array can be tried to their full length.
const binding_type kFtpAntiVirus = BINDING_RECORD(ftpConfigType_anti_virus, ftpConfigType_anti_virus, "anti-virus");

// A complete request in its fixed order. The four limits that take a value need an action as well,
// while logins may be empty because its children have defaults.
const std::string kFtpRequest =
    tree("request", {value_action("timeout", "600"),
                     tree("limits", {value_action("username", "64", "deny"), value_action("password", "32", "deny"),
                                     value_action("filename", "255", "deny"), value_action("line", "4096", "deny"),
                                     "<logins/>"}),
                     no_rules("commands"), no_rules("download"), no_rules("upload")});

// The nine children of ftp may come in any order. Request, transaction, ips and anti-virus are
// required, and the other five are optional. An empty child is judged by its own type: ips and
// anti-virus are fine without content, whereas request and transaction are incomplete.
TEST_F(ProxyDnsFtp, FtpSettings) {
    // Named here so that the rows can repeat, omit or reorder the required children and still be
    // easy to read.
    const std::string transaction = act("transaction");
    // Valid without content, because each of its children is optional.
    const std::string ips = "<ips/>";
    // Valid for the same reason. The element has to be there all the same, as it is one of the
    // four required children.
    const std::string anti_virus = "<anti-virus/>";
    run("proxy/ftp.xsd", {
        reads(kFtp, tree("ftp", {kFtpRequest, transaction, ips, anti_virus}), kSame,
              look<ftpConfigType>([](const ftpConfigType &r) {
                  // Nothing optional was read, and required children have no bit.
                  EXPECT_EQ(r.presence, 0u);
                  // Follows the text down three levels, from the request through its limits to the
                  // line.
                  EXPECT_EQ(r.request.limits.line.value, 4096u);
                  // Off by default, and the element was absent.
                  EXPECT_EQ(r.apt_enabled, 0);
                  // Number 0 is request, which is also the default, so an absent element and one
                  // that says request differ in the presence bit alone.
                  EXPECT_EQ(r.dlp_scan_direction, 0);
                  // The numbers are 0 request, 1 transaction, 2 format, 3 response, 4 ips, 5
                  // apt-enabled, 6 anti-virus, 7 dlp-sensor-list and 8 dlp-scan-direction. The
                  // four children read come first as 0, 1, 4, 6, and the five absent ones follow
                  // in rising order.
                  EXPECT_EQ(order_of(r.order), (std::vector<int>{0, 1, 4, 6, 2, 3, 5, 7, 8}));
              })),
        reads(kFtp,
              tree("ftp", {element("dlp-scan-direction", "both"),
                           tree("dlp-sensor-list", {element("dlp-sensor", "PCI"), element("dlp-sensor", "HIPAA")}),
                           anti_virus, element("apt-enabled", "true"), ips,
                           tree("response", {tree("masquerading", {element("banner", "true")})}),
                           act("format", "deny"), transaction, kFtpRequest}),
              kSame, look<ftpConfigType>([](const ftpConfigType &r) {
                  // All five optional children are there: format, response, apt-enabled,
                  // dlp-sensor-list and dlp-scan-direction take bits 0 to 4. These bits are not
                  // the numbers used in the order array.
                  EXPECT_EQ(r.presence, 0x1fu);
                  // Both is number 2. The names are matched by case, so Both with a capital letter
                  // is refused in a row below.
                  EXPECT_EQ(r.dlp_scan_direction, 2);
                  // The list counts the sensors in it, while the outer record has a single bit for
                  // the list as a whole.
                  EXPECT_EQ(r.dlp_sensor_list._elemList.count, 2u);
                  // The row lists the children from the last to the first, so the array runs
                  // backwards and has no absent children to append.
                  EXPECT_EQ(order_of(r.order), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
              })),
        reads(kFtp, tree("ftp", {kFtpRequest, transaction, ips, anti_virus, "<dlp-scan-direction/>", "<apt-enabled/>"}),
              encodes(tree("ftp", {kFtpRequest, transaction, ips, anti_virus, element("dlp-scan-direction", "request"),
                                   element("apt-enabled", "false")})),
              look<ftpConfigType>([](const ftpConfigType &r) {
                  // Bit 2 for apt-enabled and bit 4 for dlp-scan-direction: 4 and 16 make 0x14.
                  // Both elements were empty and took their defaults, which are written out as
                  // request and false.
                  EXPECT_EQ(r.presence, 0x14u);
                  // The default has the same number as an absent element would leave.
                  EXPECT_EQ(r.dlp_scan_direction, 0);
              })),
        fails(kFtp, tree("ftp", {kFtpRequest, transaction, ips, anti_virus, element("dlp-scan-direction", "Both")}),
              MGMT_BIND_NOT_IN_SET, {not_in_set("Both")}),
        fails(kFtp,
              tree("ftp", {kFtpRequest, transaction, ips, anti_virus,
                           tree("dlp-sensor-list", {element("dlp-sensor", repeat("s", 48))})}),
              MGMT_BIND_CONSTRAINT, {constraint("DLPSensorRefType", repeat("s", 48))}),
        fails(kFtp, tree("ftp", {kFtpRequest, transaction, ips, ips, anti_virus}), MGMT_BIND_DUPLICATE,
              {kDuplicate}),
        fails(kFtp, tree("ftp", {kFtpRequest, transaction, ips, anti_virus, element("apt-enabled", "on")}),
              MGMT_BIND_INVALID_VALUE, {kBadBoolean}),
        // Without transaction the decode fails.
        fails(kFtp, tree("ftp", {kFtpRequest, ips, anti_virus}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // An empty shared action lacks its action, as an absent one does.
        fails(kFtp, tree("ftp", {kFtpRequest, "<transaction/>", ips, anti_virus}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        // Records of this schema still go to their decoders when empty.
        fails(kFtp, tree("ftp", {"<request/>", transaction, ips, anti_virus}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        refuses_to_write(kFtp, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        refuses_to_write(kFtp, set<ftpConfigType>([](ftpConfigType &r) { r.order[0] = 9; }), MGMT_BIND_ORDER_INDEX,
                         bad_index("9")),

        reads(kFtpResponse, tree("response", {"<masquerading/>"}), kSame,
              look<ftpConfigType_response>(
                  [](const ftpConfigType_response &r) { EXPECT_EQ(r.masquerading.presence, 0u); })),
        reads(kFtpResponse, "<response><masquerading><banner/></masquerading></response>",
              encodes(tree("response", {tree("masquerading", {element("banner", "false")})}))),
        fails(kFtpResponse, "<response/>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),

        // Anti-virus: any order, written back in that order.
        reads(kFtpAntiVirus,
              tree("anti-virus", {act("encrypted", "deny"), element("buffer-size", "65536"),
                                  tree("scan-limit-list",
                                       {tree("scan-limit", {element("model", "M370"), element("value", "1048576")})}),
                                  element("enabled", "true"), act("virus-found", "lock"), element("scan-limit", "7"),
                                  act("too-large"), act("error")}),
              kSame, look<ftpConfigType_anti_virus>([](const ftpConfigType_anti_virus &r) {
                  // Eight children, eight bits, all set.
                  EXPECT_EQ(r.presence, 0xffu);
                  // One more than 16 bits can hold, so a field that was too narrow would show up
                  // here.
                  EXPECT_EQ(r.buffer_size, 65536u);
                  // The numbers are 0 enabled, 1 scan-limit-list, 2 scan-limit, 3 buffer-size, 4
                  // virus-found, 5 error, 6 too-large and 7 encrypted. The row starts with
                  // encrypted and buffer-size, so the array starts with 7 and 3.
                  EXPECT_EQ(order_of(r.order), (std::vector<int>{7, 3, 1, 0, 4, 2, 6, 5}));
              })),
        reads(kFtpAntiVirus, "<anti-virus><buffer-size/><scan-limit/></anti-virus>",
              encodes(tree("anti-virus", {element("buffer-size", "0"), element("scan-limit", "0")})),
              look<ftpConfigType_anti_virus>([](const ftpConfigType_anti_virus &r) {
                  // Bit 2 for scan-limit and bit 3 for buffer-size: 4 and 8 make 0xc. The bits do
                  // not show which came first; the order array keeps that, and the text comes back
                  // with buffer-size in front.
                  EXPECT_EQ(r.presence, 0xcu);
                  // An empty number takes its default of 0 here, while an empty time-out value is
                  // an error.
                  EXPECT_EQ(r.buffer_size, 0u);
              })),
        fails(kFtpAntiVirus, tree("anti-virus", {element("scan-limit", "4294967296")}), MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kFtpAntiVirus, tree("anti-virus", {element("enabled", "true"), element("enabled", "false")}),
              MGMT_BIND_DUPLICATE, {kDuplicate}),
        fails(kFtpAntiVirus,
              "<anti-virus><scan-limit-list><scan-limit><model>m</model></scan-limit></scan-limit-list></anti-virus>",
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
    });
}

// Bound apart from the settings so that a missing or misplaced child of the request can be tried
// without the rest of the ftp element.
const binding_type kFtpRequestType = BINDING_RECORD(ftpConfigType_request, ftpConfigType_request, "request");
// Its five children are all required and have a fixed order, unlike the children of the settings
// as a whole.
const binding_type kFtpLimits = BINDING_RECORD(ftpConfigType_request_limits, ftpConfigType_request_limits, "limits");
// Stands for the limits made of a value and an action, and is used to try the largest 32-bit
// number.
const binding_type kFtpLine =
    BINDING_RECORD(ftpConfigType_request_limits_line, ftpConfigType_request_limits_line, "line");
// The limit that differs from the others: its value, expires and action are all optional, and the
// two numbers default to 0.
const binding_type kFtpLogins =
    BINDING_RECORD(ftpConfigType_request_limits_logins, ftpConfigType_request_limits_logins, "logins");
// Its value and action are both required, and an empty value is an error instead of a default.
const binding_type kFtpTimeout =
    BINDING_RECORD(ftpConfigType_request_timeout, ftpConfigType_request_timeout, "timeout");

// The children are read strictly in order. With password before username, password is skipped,
// username is taken, and the decoder then waits for a password that has already gone by: filename,
// line and logins are skipped in turn, and the end gives the missing error.
TEST_F(ProxyDnsFtp, FtpRequestLimits) {
    // These limits allow what the shared request text denies. The rows that use them need the
    // limits one by one, to change their order.
    const std::string username = value_action("username", "64");
    const std::string password = value_action("password", "32");
    const std::string filename = value_action("filename", "255");
    const std::string line = value_action("line", "4096");
    run("proxy/ftp.xsd", {
        reads(kFtpRequestType, kFtpRequest, kSame),
        reads(kFtpRequestType,
              tree("request", {value_action("timeout", "600"),
                               tree("limits", {username, password, filename, line, "<logins/>"}),
                               tree("commands", {rule({element("pattern", "SITE *"), "<deny/>"}), act("fallthrough")}),
                               tree("download", {rule({element("string", "*.exe"), "<allow/>"}), act("fallthrough")}),
                               no_rules("upload")}),
              kSame, look<ftpConfigType_request>([](const ftpConfigType_request &r) {
                  // The rule and the fallthrough are kept apart, so the fallthrough does not add
                  // to the count.
                  EXPECT_EQ(r.commands.rule.count, 1u);
                  // Each ruleset has a list of its own; the upload ruleset in the same text has no
                  // rules.
                  EXPECT_EQ(r.download.rule.count, 1u);
              })),
        fails(kFtpRequestType,
              tree("request", {value_action("timeout", "600"), tree("limits", {username, password, filename, line,
                                                                               "<logins/>"}),
                               no_rules("commands"), no_rules("download")}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kFtpLimits, tree("limits", {password, username, filename, line, "<logins/>"}),
              MGMT_BIND_MISSING_REQUIRED,
              {unexpected("password"), unexpected("filename"), unexpected("line"), unexpected("logins"), kMissing}),

        reads(kFtpLine, value_action("line", "4294967295"), kSame,
              look<ftpConfigType_request_limits_line>(
                  [](const ftpConfigType_request_limits_line &r) { EXPECT_EQ(r.value, 4294967295u); })),
        fails(kFtpTimeout, value_action("timeout", ""), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        fails(kFtpTimeout, value_action("timeout", "+-1"), MGMT_BIND_BAD_CHARACTER, {kBadCharacter}),
        fails(kFtpTimeout, tree("timeout", {act("action")}), MGMT_BIND_MISSING_REQUIRED,
              {unexpected("action"), kMissing}),
        refuses_to_write(kFtpTimeout, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),

        reads(kFtpLogins, "<logins/>", kSame,
              look<ftpConfigType_request_limits_logins>([](const ftpConfigType_request_limits_logins &r) {
                  // The element was empty, so none of the three children is marked.
                  EXPECT_EQ(r.presence, 0u);
                  // The default is 0, whether the element is absent, as here, or empty, as in the
                  // next row.
                  EXPECT_EQ(r.value, 0u);
                  // Has the same default as the value.
                  EXPECT_EQ(r.expires, 0u);
              })),
        reads(kFtpLogins, "<logins><value/><expires/></logins>",
              encodes(tree("logins", {element("value", "0"), element("expires", "0")})),
              look<ftpConfigType_request_limits_logins>(
                  [](const ftpConfigType_request_limits_logins &r) { EXPECT_EQ(r.presence, 3u); })),
        reads(kFtpLogins, tree("logins", {element("value", "3"), element("expires", "900"), act("action", "block")}),
              kSame),
        reads(kFtpLogins, "<logins><expires>1</expires><value>3</value></logins>",
              encodes(tree("logins", {element("expires", "1")})), {}, {unexpected("value")}, xsd::binding_only),
        writes(kFtpLogins, set<ftpConfigType_request_limits_logins>([](ftpConfigType_request_limits_logins &r) {
                   // Bit 2 marks the action. The bits for value and expires stay clear, so their
                   // zeros are not written.
                   r.presence = 4u;
                   // Action 9 is written as warn. Setting the bit without choosing an action would
                   // make the write fail.
                   set_action(r.action, 9);
               }),
               tree("logins", {act("action", "warn")})),
    });
}

// Has the same layout as the DNS record but is a type of its own, so its defaults and decoder are
// tested again here.
const binding_type kFtpIps = BINDING_RECORD(ftpConfigType_ips, ftpConfigType_ips, "ips");
// The log, drop and block actions are numbered 0, 1 and 2, and may come in any order.
const binding_type kFtpIpsActions = BINDING_RECORD(ftpConfigType_ips_actions, ftpConfigType_ips_actions, "actions");
// Here an empty threat-level becomes 0 and an empty enabled becomes true.
const binding_type kFtpLogAction =
    BINDING_RECORD(ftpConfigType_ips_actions_log_action, ftpConfigType_ips_actions_log_action, "log-action");
// Here an empty threat-level becomes 100, and blocking is off by default.
const binding_type kFtpBlockAction =
    BINDING_RECORD(ftpConfigType_ips_actions_block_action, ftpConfigType_ips_actions_block_action, "block-action");

// Repeats the main cases of the DNS intrusion prevention for the FTP types. The outer children
// have a fixed order, so an enabled after actions is skipped and reported; the graded actions
// inside may come in any order but not twice.
TEST_F(ProxyDnsFtp, FtpIntrusionPrevention) {
    run("proxy/ftp.xsd", {
        reads(kFtpIps, "<ips/>", kSame, look<ftpConfigType_ips>([](const ftpConfigType_ips &r) {
                  // As with the DNS settings, defaults do not count as present.
                  EXPECT_EQ(r.presence, 0u);
                  // Intrusion prevention is off until the text turns it on.
                  EXPECT_EQ(r.enabled, 0);
                  // Filled in by default and not written back, because its presence bit is clear.
                  EXPECT_EQ(text_of(r.protection_type), "client");
              })),
        reads(kFtpIps,
              tree("ips", {element("enabled", "true"), element("protection-type", "both"),
                           tree("actions", {tree("block-action", {element("enabled", "true")}), "<log-action/>"}),
                           act("intrusion-found", "drop"), act("error")}),
              kSame, look<ftpConfigType_ips>([](const ftpConfigType_ips &r) {
                  // All five children were in the text: enabled, protection-type, actions,
                  // intrusion-found and error.
                  EXPECT_EQ(r.presence, 0x1fu);
                  // Block-action is bit 2 and log-action is bit 0, which makes 5. The clear bit in
                  // the middle is the absent drop-action.
                  EXPECT_EQ(r.actions.presence, 5u);
                  // Block was read first and log second. The absent drop-action is appended as 1,
                  // which leaves an order that differs from the numbering.
                  EXPECT_EQ(order_of(r.actions.order), (std::vector<int>{2, 0, 1}));
              })),
        reads(kFtpIps, "<ips><protection-type/></ips>", encodes(tree("ips", {element("protection-type", "client")}))),
        reads(kFtpIps, "<ips><actions/><enabled>true</enabled></ips>", encodes(tree("ips", {"<actions/>"})),
              look<ftpConfigType_ips>([](const ftpConfigType_ips &r) { EXPECT_EQ(r.presence, 4u); }),
              {unexpected("enabled")}, xsd::binding_only),
        // An empty shared action cannot be written: it fails as in the DNS settings.
        fails(kFtpIps, "<ips><intrusion-found/></ips>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kFtpIps, "<ips><enabled>2</enabled></ips>", MGMT_BIND_INVALID_VALUE, {kBadBoolean}),

        reads(kFtpIpsActions, "<actions><block-action/></actions>", encodes(tree("actions", {"<block-action/>"})),
              look<ftpConfigType_ips_actions>([](const ftpConfigType_ips_actions &r) {
                  // The element was there but had no content, so its own record has nothing marked
                  // and it is written back empty.
                  EXPECT_EQ(r.block_action.presence, 0u);
                  // The default is off, although a block-action element was given. Its presence
                  // alone does not turn blocking on.
                  EXPECT_EQ(r.block_action.enabled, 0);
                  // The default threat level is in the record without being part of the text.
                  EXPECT_EQ(r.block_action.threat_level, 100u);
              })),
        fails(kFtpIpsActions, "<actions><drop-action/><drop-action/></actions>", MGMT_BIND_DUPLICATE, {kDuplicate}),
        reads(kFtpBlockAction, "<block-action><threat-level/></block-action>",
              encodes(tree("block-action", {element("threat-level", "100")})),
              look<ftpConfigType_ips_actions_block_action>([](const ftpConfigType_ips_actions_block_action &r) {
                  // Bit 1 is the threat-level. It was empty but has a default, so it counts as
                  // present and is written out as 100.
                  EXPECT_EQ(r.presence, 2u);
                  // An empty element gives the same number as an absent one, as the row for the
                  // empty block-action shows.
                  EXPECT_EQ(r.threat_level, 100u);
              })),
        reads(kFtpLogAction, "<log-action><threat-level/><enabled/></log-action>",
              encodes(tree("log-action", {element("threat-level", "0"), element("enabled", "true")}))),
        reads(kFtpLogAction, tree("log-action", {element("threat-level", "250"), act("action", "drop")}), kSame),
        fails(kFtpLogAction, tree("log-action", {element("threat-level", "4294967296")}), MGMT_BIND_TOO_BIG,
              {kTooBig}),
        refuses_to_write(kFtpLogAction,
                         set<ftpConfigType_ips_actions_log_action>([](ftpConfigType_ips_actions_log_action &r) {
                             // Marks the action as present without choosing one. The encoder has
                             // to refuse this instead of leaving the element out or writing it
                             // empty.
                             r.presence = 4u;
                         }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        refuses_to_write(kFtpIpsActions, set<ftpConfigType_ips_actions>([](ftpConfigType_ips_actions &r) {
                             // Marks log-action as present, so that there is a child to write and
                             // the order array is used.
                             r.presence = 1u;
                             // With three children the last valid number is 2, so 3 is refused by
                             // its index before any child is written.
                             r.order[0] = 3;
                         }),
                         MGMT_BIND_ORDER_INDEX, bad_index("3")),
    });
}

}  // namespace
