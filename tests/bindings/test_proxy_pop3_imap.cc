// The POP3 and IMAP settings of a proxy action: protocol checks, message
// checks with their wording, spam classes, anti-virus and (POP3 only)
// intrusion prevention. The two schemas share a shape but keep their own
// element names and defaults, so each is checked on its own rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/imap.h"
#include "mgmtapi/bindings/pop3.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

const char *const kPop3Schema = "proxy/pop3.xsd";
const char *const kImapSchema = "proxy/imap.xsd";
const std::string kPop3Ns = "http://schemas.mgmtapi.example/pop3";
const std::string kImapNs = "http://schemas.mgmtapi.example/imap";

std::string order_index(int entry) {
    return "Element index " + std::to_string(entry) + " not within bounds of ASN.1 SET or XSD all type";
}

const std::string kDenyTemplate =
    "The Quorvane Kelbryn which protects your network detected a message which may not be safe. "
    "%CRLF%%CRLF%Cause : %(reason)% %CRLF%Content type : %(type)% %CRLF%File name    : %(filename)% "
    "%CRLF%Virus status : %(virus)% %CRLF%Action       : The Kelbryn %(action)% %(filename)%. "
    "%CRLF%%CRLF%Your network administrator %(recovery)% this attachment.%CRLF%%CRLF%";

// ---- row builders -----------------------------------------------------------

// An element holding one empty action element.
std::string act(const std::string &tag, const std::string &action = "allow") {
    return layout(tag, {"<" + action + "/>"});
}
// A ruleset without rules that lets everything through.
std::string rules(const std::string &tag) { return tree(tag, {act("fallthrough")}); }


const std::function<void(void *)> kUntouched = [](void *) {};

std::vector<int> order_of(const uint8_t *order, size_t n) { return std::vector<int>(order, order + n); }

// The `allow` action, as a caller sets it.
void allow(proxy_limits &l) {
    l.action.tag = 1;
    l.action.u.action.tag = 1;
}
void allow(stringRulesetType &r) {
    r.fallthrough.action.choice.tag = 1;
    r.fallthrough.action.choice.u.action.tag = 1;
}

class ProxyPop3Imap : public BindingTest {};

// ---- POP3 -------------------------------------------------------------------

const binding_type kPop3 = BINDING_RECORD(pop3ConfigType, pop3ConfigType, "pop3");
// The schema's own pop3 element is in its namespace; a proxy action holds an
// unqualified one, validated here under another name.
const binding_type kPop3Held = BINDING_RECORD(pop3ConfigType, pop3ConfigType, "settings");
const binding_type kPop3Protocol = BINDING_RECORD(pop3ConfigType_protocol, pop3ConfigType_protocol, "protocol");
const binding_type kPop3Masquerade =
    BINDING_RECORD(pop3ConfigType_protocol_masquerade, pop3ConfigType_protocol_masquerade, "masquerade");
const binding_type kPop3Message = BINDING_RECORD(pop3ConfigType_message, pop3ConfigType_message, "message");
const binding_type kPop3Checking =
    BINDING_RECORD(pop3ConfigType_message_content_checking, pop3ConfigType_message_content_checking,
                   "content-checking");
const binding_type kPop3Messages =
    BINDING_RECORD(pop3ConfigType_message_content_checking_messages, pop3ConfigType_message_content_checking_messages,
                   "messages");
const binding_type kPop3Actions =
    BINDING_RECORD(pop3ConfigType_message_content_checking_messages_actions,
                   pop3ConfigType_message_content_checking_messages_actions, "actions");
const binding_type kPop3Reasons =
    BINDING_RECORD(pop3ConfigType_message_content_checking_messages_reasons,
                   pop3ConfigType_message_content_checking_messages_reasons, "reasons");
const binding_type kPop3Spam = BINDING_RECORD(pop3ConfigType_message_spam, pop3ConfigType_message_spam, "spam");
const binding_type kPop3s = BINDING_RECORD(pop3ConfigType_message_pop3s, pop3ConfigType_message_pop3s, "pop3s");
const binding_type kPop3AntiVirus = BINDING_RECORD(pop3ConfigType_anti_virus, pop3ConfigType_anti_virus, "anti-virus");
const binding_type kPop3Ips = BINDING_RECORD(pop3ConfigType_ips, pop3ConfigType_ips, "ips");
const binding_type kPop3IpsActions = BINDING_RECORD(pop3ConfigType_ips_actions, pop3ConfigType_ips_actions, "actions");
const binding_type kPop3LogAction =
    BINDING_RECORD(pop3ConfigType_ips_actions_log_action, pop3ConfigType_ips_actions_log_action, "log-action");
const binding_type kPop3BlockAction =
    BINDING_RECORD(pop3ConfigType_ips_actions_block_action, pop3ConfigType_ips_actions_block_action, "block-action");

const std::string kMasquerade = tree("masquerade", {element("server-replies", "true")});
// The required children of `protocol`, in schema order.
const std::vector<std::string> kPop3ProtocolChildren = {
    element("timeout", "30"),        act("password"), element("readonly", "false"),
    element("auth-enabled", "true"), rules("auth"),   kMasquerade};
const std::string kPop3Checks = tree("content-checking", {rules("content-types"), rules("file-patterns")});
const std::vector<std::string> kPop3MessageChildren = {rules("headers"), kPop3Checks, "<spam/>",
                                                       element("maximum-line-length", "1000")};
const std::string kPop3ProtocolElement = tree("protocol", kPop3ProtocolChildren);
const std::string kPop3MessageElement = tree("message", kPop3MessageChildren);

// A `pop3` element of a document whose prefix `p` names the schema's
// namespace; its children are unqualified.
std::string pop3_in(const std::vector<std::string> &children) {
    return tree("p:pop3", children, " xmlns:p=\"" + kPop3Ns + "\"");
}
// The same element as written back: no prefix, the declaration kept.
std::string pop3_out(const std::vector<std::string> &children) {
    return tree("pop3", children, " xmlns:p=\"" + kPop3Ns + "\"");
}

TEST_F(ProxyPop3Imap, Pop3Root) {
    const std::vector<std::string> all = {kPop3ProtocolElement, kPop3MessageElement, "<anti-virus/>", "<ips/>"};
    const std::vector<std::string> shuffled = {
        "<ips/>",        kPop3MessageElement, act("transaction", "drop"), element("apt-enabled", "true"),
        "<anti-virus/>", kPop3ProtocolElement};
    run(kPop3Schema,
        {
            reads(kPop3, pop3_in(all), encodes(pop3_out(all)), look<pop3ConfigType>([](const pop3ConfigType &r) {
                      EXPECT_EQ(r.presence, 0u);
                      EXPECT_EQ(r.protocol.timeout, 30u);
                      EXPECT_EQ(r.message.maximum_line_length, 1000u);
                      EXPECT_EQ(r.protocol.masquerade.server_replies, 1);
                  })),
            // Any order; written back in the order read.
            reads(kPop3, pop3_in(shuffled), encodes(pop3_out(shuffled)),
                  look<pop3ConfigType>([](const pop3ConfigType &r) {
                      EXPECT_EQ(order_of(r.order, 6), (std::vector<int>{5, 1, 2, 3, 4, 0}));
                      EXPECT_EQ(r.transaction.action.u.action.tag, 4);  // drop
                      EXPECT_EQ(r.apt_enabled, 1);
                  })),
            // An empty apt-enabled is false and present.
            reads(kPop3,
                  pop3_in({kPop3ProtocolElement, kPop3MessageElement, "<apt-enabled/>", "<anti-virus/>", "<ips/>"}),
                  encodes(pop3_out({kPop3ProtocolElement, kPop3MessageElement, element("apt-enabled", "false"),
                                    "<anti-virus/>", "<ips/>"})),
                  look<pop3ConfigType>([](const pop3ConfigType &r) { EXPECT_EQ(r.presence, 2u); })),
            // A missing required child fails the decode.
            fails(kPop3, pop3_in({kPop3ProtocolElement, kPop3MessageElement, "<anti-virus/>"}),
                  MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kPop3, pop3_in({kPop3ProtocolElement, kPop3ProtocolElement, kPop3MessageElement}),
                  MGMT_BIND_DUPLICATE, {kDuplicate}),
            // The action of the transaction is required inside its element.
            fails(kPop3,
                  pop3_in({"<transaction/>", kPop3ProtocolElement, kPop3MessageElement, "<anti-virus/>", "<ips/>"}),
                  MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            // Fresh from the initialiser, the required actions and
            // fallthroughs have none: nothing can be written.
            refuses_to_write(kPop3, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
            // With them set, only the required elements are written, in
            // schema order, with the initial values.
            writes(kPop3Held, set<pop3ConfigType>([](pop3ConfigType &r) {
                       allow(r.protocol.password);
                       allow(r.protocol.auth);
                       allow(r.message.headers);
                       allow(r.message.content_checking.content_types);
                       allow(r.message.content_checking.file_patterns);
                   }),
                   tree("settings",
                        {tree("protocol", {element("timeout", "0"), act("password"), element("readonly", "false"),
                                           element("auth-enabled", "true"), rules("auth"),
                                           tree("masquerade", {element("server-replies", "false")})}),
                         tree("message",
                              {rules("headers"), kPop3Checks, "<spam/>", element("maximum-line-length", "0")}),
                         "<anti-virus/>", "<ips/>"})),
            refuses_to_write(kPop3, set<pop3ConfigType>([](pop3ConfigType &r) { r.order[0] = 6; }),
                             MGMT_BIND_ORDER_INDEX, order_index(6)),
        });
}

TEST_F(ProxyPop3Imap, Pop3Protocol) {
    auto with = [](std::vector<std::string> extra, std::vector<std::string> base = kPop3ProtocolChildren) {
        base.insert(base.end(), extra.begin(), extra.end());
        return tree("protocol", base);
    };
    auto without = [](size_t index) {
        std::vector<std::string> children = kPop3ProtocolChildren;
        children.erase(children.begin() + static_cast<long>(index));
        return tree("protocol", children);
    };
    run(kPop3Schema,
        {
            // Absent lengths keep their defaults unmarked; an empty one takes
            // its default and is marked.
            reads(kPop3Protocol,
                  with({"<maximum-response-length/>", act("apop", "deny"), element("force-delete", "false")}),
                  encodes(with({element("maximum-response-length", "512"), act("apop", "deny"),
                                element("force-delete", "false")})),
                  look<pop3ConfigType_protocol>([](const pop3ConfigType_protocol &r) {
                      EXPECT_EQ(r.maximum_request_length, 255u);
                      EXPECT_EQ(r.maximum_response_length, 512u);
                      EXPECT_EQ(r.presence, (1u << 1) | (1u << 2) | (1u << 4));
                  })),
            // Empty readonly and auth-enabled take their defaults and count
            // as present.
            reads(kPop3Protocol,
                  tree("protocol", {element("timeout", "30"), act("password"), "<readonly/>", "<auth-enabled/>",
                                    rules("auth"), kMasquerade}),
                  encodes(tree("protocol", kPop3ProtocolChildren))),
            // Read with auth first: written back in that order.
            reads(kPop3Protocol,
                  tree("protocol", {rules("auth"), element("timeout", "4294967295"), act("password"),
                                    element("readonly", "true"), element("auth-enabled", "false"), kMasquerade}),
                  kSame),
            fails(kPop3Protocol, without(1), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            // An empty masquerade lacks server-replies: fatal here.
            fails(kPop3Protocol,
                  with({}, {element("timeout", "30"), act("password"), element("readonly", "false"),
                            element("auth-enabled", "true"), rules("auth"), "<masquerade/>"}),
                  MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kPop3Protocol, with({"<apop/>"}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kPop3Protocol, with({}, {element("timeout", "4294967296")}), MGMT_BIND_TOO_BIG, {kTooBig}),
            fails(kPop3Protocol, with({}, {"<timeout/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
            fails(kPop3Masquerade, "<masquerade/>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            // A stray child of the sequence is passed over, not fatal.
            reads(kPop3Masquerade, tree("masquerade", {"<junk/>", element("server-replies", "false")}),
                  encodes(tree("masquerade", {element("server-replies", "false")})), {}, {unexpected("junk")},
                  xsd::binding_only),
            refuses_to_write(kPop3Protocol, set<pop3ConfigType_protocol>([](pop3ConfigType_protocol &r) {
                                 allow(r.password);
                                 allow(r.auth);
                                 r.order[3] = 11;
                             }),
                             MGMT_BIND_ORDER_INDEX, order_index(11)),
        });
}

TEST_F(ProxyPop3Imap, Pop3Message) {
    const std::string fourth_line = "%CRLF%Virus status : %(virus)% ";
    run(kPop3Schema,
        {
            // Optional members absent: nothing noted, defaults in place.
            reads(kPop3Message, kPop3MessageElement, kSame,
                  look<pop3ConfigType_message>([](const pop3ConfigType_message &r) {
                      EXPECT_EQ(r.presence, 0u);
                      EXPECT_EQ(r.debug, 0);
                      EXPECT_EQ(r.enforce_rfc5322_headers, 1);
                      EXPECT_EQ(text_of(r.content_checking.deny_message), kDenyTemplate);
                      EXPECT_EQ(r.content_checking.autodetect, 1);
                      EXPECT_EQ(text_of(r.spam.helper), "");
                  })),
            reads(kPop3Message,
                  tree("message", {tree("pop3s", {act("action", "deny"), element("tls-profile", "mail-tls")}),
                                   element("debug", "true"), "<enforce-rfc5322-headers/>", rules("headers"),
                                   kPop3Checks, "<spam/>", element("maximum-line-length", "1000"), act("limits"),
                                   act("format", "drop"), act("encoding", "strip")}),
                  encodes(tree("message",
                               {tree("pop3s", {act("action", "deny"), element("tls-profile", "mail-tls")}),
                                element("debug", "true"), element("enforce-rfc5322-headers", "true"),
                                rules("headers"), kPop3Checks, "<spam/>", element("maximum-line-length", "1000"),
                                act("limits"), act("format", "drop"), act("encoding", "strip")}))),
            fails(kPop3Message, tree("message", {rules("headers"), kPop3Checks, "<spam/>"}),
                  MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kPop3Message,
                  tree("message", {rules("headers"), kPop3Checks, "<spam/>", "<maximum-line-length/>"}),
                  MGMT_BIND_EMPTY_VALUE, {kNoContent}),
            // An empty ruleset has no fallthrough.
            fails(kPop3Message,
                  tree("message", {"<headers/>", kPop3Checks, "<spam/>", element("maximum-line-length", "1")}),
                  MGMT_BIND_MISSING_REQUIRED, {kMissing}),

            // Content checking: the empty deny message is the whole template.
            reads(
                kPop3Checking,
                tree("content-checking", {"<deny-message/>", "<uuencode/>", "<binhex/>", "<autodetect/>",
                                          rules("content-types"), rules("file-patterns")}),
                encodes(tree(
                    "content-checking",
                    {element("deny-message", kDenyTemplate), element("uuencode", "false"), element("binhex", "false"),
                     element("autodetect", "true"), rules("content-types"), rules("file-patterns")})),
                look<pop3ConfigType_message_content_checking>([&](const pop3ConfigType_message_content_checking &r) {
                    EXPECT_NE(text_of(r.deny_message).find(fourth_line), std::string::npos);
                    EXPECT_EQ(r.presence, 0x1du);
                })),
            fails(kPop3Checking, tree("content-checking", {rules("file-patterns")}),
                  MGMT_BIND_MISSING_REQUIRED, {kMissing}),

            // The wording: actions before reasons.
            reads(kPop3Messages, tree("messages", {"<reasons/>", "<actions/>"}),
                  encodes("<messages>\n   <reasons/>\n</messages>"), {}, {unexpected("actions")}, xsd::binding_only),
            reads(
                kPop3Reasons, tree("reasons", {"<ips/>", element("spam", "100%% spam%CRLF%"), "<gav_too_large/>"}),
                encodes(tree("reasons", {element("ips", "IPS signature found."), element("spam", "100%% spam%CRLF%"),
                                         element("gav_too_large", "The message exceeding the scan size limit.")})),
                look<pop3ConfigType_message_content_checking_messages_reasons>(
                    [](const pop3ConfigType_message_content_checking_messages_reasons &r) {
                        EXPECT_EQ(order_of(r.order, 13), (std::vector<int>{11, 9, 5, 0, 1, 2, 3, 4, 6, 7, 8, 10, 12}));
                        EXPECT_EQ(text_of(r.binhex), "The message contains a binhex file.");
                        EXPECT_EQ(r.presence, (1u << 11) | (1u << 9) | (1u << 5));
                    })),
            fails(kPop3Reasons, tree("reasons", {element("ips", "50% sure")}), MGMT_BIND_PATTERN,
                  {pattern("bufferType", "50% sure")}),
            reads(kPop3Actions, tree("actions", {"<none/>", element("lock", "held")}),
                  encodes(tree("actions", {element("none", "(none)"), element("lock", "held")})),
                  look<pop3ConfigType_message_content_checking_messages_actions>(
                      [](const pop3ConfigType_message_content_checking_messages_actions &r) {
                          EXPECT_EQ(text_of(r.gav_noscan), "No information.");
                      })),
            refuses_to_write(kPop3Reasons,
                             set<pop3ConfigType_message_content_checking_messages_reasons>(
                                 [](pop3ConfigType_message_content_checking_messages_reasons &r) { r.order[12] = 13; }),
                             MGMT_BIND_ORDER_INDEX, order_index(13)),

            // Spam: any order, kept; an empty helper is the empty text.
            reads(kPop3Spam,
                  tree("spam", {act("log-exception", "deny"), act("confirmed", "quarantine"), "<helper/>",
                                "<exceptions/>", "<enabled/>"}),
                  encodes(tree("spam", {act("log-exception", "deny"), act("confirmed", "quarantine"),
                                        "<helper></helper>", "<exceptions/>", element("enabled", "false")})),
                  look<pop3ConfigType_message_spam>([](const pop3ConfigType_message_spam &r) {
                      EXPECT_EQ(order_of(r.order, 9), (std::vector<int>{8, 2, 1, 7, 0, 3, 4, 5, 6}));
                      EXPECT_EQ(r.presence, 0x187u);
                  })),
            fails(kPop3Spam, tree("spam", {"<bulk/>"}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            // Repeated once every member was read: -41, and fatal.
            fails(kPop3s, tree("pop3s", {element("tls-profile", "a"), act("action"), element("tls-profile", "b")}),
                  MGMT_BIND_UNEXPECTED_ELEMENT, {unexpected("tls-profile")}),
            // pop3s without its profile fails the decode.
            fails(kPop3s, tree("pop3s", {act("action")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        });
}

TEST_F(ProxyPop3Imap, Pop3AntiVirusAndIps) {
    run(kPop3Schema,
        {
            reads(kPop3AntiVirus, "<anti-virus/>", kSame,
                  look<pop3ConfigType_anti_virus>([](const pop3ConfigType_anti_virus &r) {
                      EXPECT_EQ(r.buffer_size, 102400u);
                      EXPECT_EQ(r.presence, 0u);
                  })),
            reads(kPop3AntiVirus,
                  tree("anti-virus", {element("enabled", "true"), act("virus-found", "lock"), act("error", "drop"),
                                      act("too-large"), act("encrypted", "quarantine"),
                                      tree("scan-limit-list", {tree("scan-limit", {element("model", "T20"),
                                                                                   element("value", "5")})}),
                                      "<scan-limit/>", "<buffer-size/>"}),
                  encodes(tree("anti-virus",
                               {element("enabled", "true"), act("virus-found", "lock"), act("error", "drop"),
                                act("too-large"), act("encrypted", "quarantine"),
                                tree("scan-limit-list",
                                     {tree("scan-limit", {element("model", "T20"), element("value", "5")})}),
                                element("scan-limit", "0"), element("buffer-size", "102400")}))),
            // Out of order: enabled is passed over and stays unmarked.
            reads(kPop3AntiVirus, tree("anti-virus", {element("scan-limit", "7"), element("enabled", "true")}),
                  encodes(tree("anti-virus", {element("scan-limit", "7")})),
                  look<pop3ConfigType_anti_virus>([](const pop3ConfigType_anti_virus &r) {
                      EXPECT_EQ(r.enabled, 0);
                      EXPECT_EQ(r.presence, 1u << 6);
                  }),
                  {unexpected("enabled")}, xsd::binding_only),
            fails(kPop3AntiVirus, tree("anti-virus", {"<virus-found/>"}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),

            reads(kPop3Ips, tree("ips", {"<protection-type/>", "<actions/>", act("intrusion-found", "drop")}),
                  encodes(tree(
                      "ips", {element("protection-type", "client"), "<actions/>", act("intrusion-found", "drop")}))),
            // The threat-level actions differ in their defaults only.
            reads(kPop3IpsActions,
                  tree("actions", {tree("block-action", {"<enabled/>", "<threat-level/>"}),
                                   tree("log-action", {"<enabled/>", "<threat-level/>", act("action")})}),
                  encodes(tree("actions",
                               {tree("block-action", {element("enabled", "false"), element("threat-level", "100")}),
                                tree("log-action",
                                     {element("enabled", "true"), element("threat-level", "0"), act("action")})})),
                  look<pop3ConfigType_ips_actions>([](const pop3ConfigType_ips_actions &r) {
                      EXPECT_EQ(order_of(r.order, 3), (std::vector<int>{2, 0, 1}));
                      EXPECT_EQ(r.drop_action.enabled, 1);
                      EXPECT_EQ(r.drop_action.threat_level, 0u);
                  })),
            reads(kPop3BlockAction, tree("block-action", {element("threat-level", "4294967295")}), kSame),
            fails(kPop3BlockAction, tree("block-action", {element("threat-level", "-1")}), MGMT_BIND_BAD_CHARACTER,
                  {"Character is not within the defined character set"}),
            fails(kPop3LogAction, tree("log-action", {"<action/>"}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kPop3IpsActions, tree("actions", {"<log-action/>", "<log-action/>"}), MGMT_BIND_DUPLICATE,
                  {kDuplicate}),
        });
}

// ---- IMAP -------------------------------------------------------------------

const binding_type kImap = BINDING_RECORD(imapConfigType, imapConfigType, "imap");
const binding_type kImapHeld = BINDING_RECORD(imapConfigType, imapConfigType, "settings");
const binding_type kImapProtocol = BINDING_RECORD(imapConfigType_protocol, imapConfigType_protocol, "protocol");
const binding_type kImapStarttls =
    BINDING_RECORD(imapConfigType_protocol_starttls, imapConfigType_protocol_starttls, "starttls");
const binding_type kImapMessage = BINDING_RECORD(imapConfigType_message, imapConfigType_message, "message");
const binding_type kImapChecking =
    BINDING_RECORD(imapConfigType_message_content_checking, imapConfigType_message_content_checking,
                   "content-checking");
const binding_type kImapActions =
    BINDING_RECORD(imapConfigType_message_content_checking_messages_actions,
                   imapConfigType_message_content_checking_messages_actions, "actions");
const binding_type kImapReasons =
    BINDING_RECORD(imapConfigType_message_content_checking_messages_reasons,
                   imapConfigType_message_content_checking_messages_reasons, "reasons");
const binding_type kImapSpam = BINDING_RECORD(imapConfigType_message_spam, imapConfigType_message_spam, "spam");
const binding_type kImaps = BINDING_RECORD(imapConfigType_message_imaps, imapConfigType_message_imaps, "imaps");
const binding_type kImapAntiVirus = BINDING_RECORD(imapConfigType_anti_virus, imapConfigType_anti_virus, "anti-virus");

const std::string kImapProtocolElement = tree("protocol", {element("timeout", "30")});
const std::string kImapChecks = tree("content-checking", {rules("content-types"), rules("file-patterns")});
const std::vector<std::string> kImapMessageChildren = {rules("headers"), kImapChecks, "<spam/>",
                                                       element("maximum-line-length", "1000")};
const std::string kImapMessageElement = tree("message", kImapMessageChildren);

std::string imap_in(const std::vector<std::string> &children) {
    return tree("i:imap", children, " xmlns:i=\"" + kImapNs + "\"");
}
std::string imap_out(const std::vector<std::string> &children) {
    return tree("imap", children, " xmlns:i=\"" + kImapNs + "\"");
}

TEST_F(ProxyPop3Imap, ImapRoot) {
    const std::vector<std::string> reversed = {"<anti-virus/>", kImapMessageElement, kImapProtocolElement};
    run(kImapSchema,
        {
            // Unseen ids follow the ones read; transaction and apt-enabled
            // stay unwritten.
            reads(kImap, imap_in(reversed), encodes(imap_out(reversed)),
                  look<imapConfigType>([](const imapConfigType &r) {
                      EXPECT_EQ(order_of(r.order, 5), (std::vector<int>{4, 1, 0, 2, 3}));
                      EXPECT_EQ(r.presence, 0u);
                  })),
            reads(kImap,
                  imap_in({kImapProtocolElement, kImapMessageElement, "<anti-virus/>", "<apt-enabled/>",
                           act("transaction", "block")}),
                  encodes(imap_out({kImapProtocolElement, kImapMessageElement, "<anti-virus/>",
                                    element("apt-enabled", "false"), act("transaction", "block")}))),
            fails(kImap, imap_in({kImapProtocolElement, kImapMessageElement}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kImap, imap_in({kImapProtocolElement, kImapProtocolElement}), MGMT_BIND_DUPLICATE, {kDuplicate}),
            // An IPS element belongs to POP3 only.
            reads(kImap, imap_in({kImapProtocolElement, kImapMessageElement, "<anti-virus/>", "<ips/>"}),
                  encodes(imap_out({kImapProtocolElement, kImapMessageElement, "<anti-virus/>"})), {},
                  {unexpected("ips")}, xsd::binding_only),
            refuses_to_write(kImap, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
            writes(kImapHeld, set<imapConfigType>([](imapConfigType &r) {
                       allow(r.message.headers);
                       allow(r.message.content_checking.content_types);
                       allow(r.message.content_checking.file_patterns);
                   }),
                   tree("settings", {tree("protocol", {element("timeout", "0")}),
                                     tree("message", {rules("headers"), kImapChecks, "<spam/>",
                                                      element("maximum-line-length", "0")}),
                                     "<anti-virus/>"})),
            refuses_to_write(kImap, set<imapConfigType>([](imapConfigType &r) { r.order[0] = 5; }),
                             MGMT_BIND_ORDER_INDEX, order_index(5)),
        });
}

TEST_F(ProxyPop3Imap, ImapProtocolAndAntiVirus) {
    run(kImapSchema,
        {
            reads(kImapProtocol,
                  tree("protocol", {tree("starttls", {element("tls-profile", "p"), element("enabled", "true")}),
                                    element("timeout", "4294967295")}),
                  kSame),
            fails(kImapProtocol, tree("protocol", {element("timeout", "4294967296")}), MGMT_BIND_TOO_BIG,
                  {kTooBig}),
            fails(kImapProtocol, tree("protocol", {"<timeout/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
            fails(kImapProtocol,
                  tree("protocol", {element("timeout", "1"), tree("starttls", {element("enabled", "true")})}),
                      MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            writes(kImapStarttls, set<imapConfigType_protocol_starttls>([](imapConfigType_protocol_starttls &r) {
                       r.enabled = 1;
                       r.tls_profile.text = heap_text("mail-tls");
                   }),
                   tree("starttls", {element("tls-profile", "mail-tls")})),

            reads(kImapAntiVirus, "<anti-virus/>", kSame),
            reads(kImapAntiVirus, tree("anti-virus", {"<buffer-size/>"}),
                  encodes(tree("anti-virus", {element("buffer-size", "1024000")})),
                  look<imapConfigType_anti_virus>(
                      [](const imapConfigType_anti_virus &r) { EXPECT_EQ(r.presence, 1u << 7); })),
            reads(kImapAntiVirus, tree("anti-virus", {element("buffer-size", "5"), element("enabled", "true")}),
                  encodes(tree("anti-virus", {element("buffer-size", "5")})), {}, {unexpected("enabled")},
                  xsd::binding_only),
            reads(kImapAntiVirus, tree("anti-virus", {element("scan-limit", "9")}), kSame),
            fails(kImapAntiVirus, tree("anti-virus", {"<encrypted/>"}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        });
}

TEST_F(ProxyPop3Imap, ImapMessage) {
    run(kImapSchema,
        {
            // imaps read first is written first.
            reads(kImapMessage,
                  tree("message",
                       {tree("imaps", {element("tls-profile", "p"), act("action")}), rules("headers"), kImapChecks,
                        "<spam/>", element("maximum-line-length", "1000"), act("encoding", "drop")}),
                  kSame, look<imapConfigType_message>([](const imapConfigType_message &r) {
                      EXPECT_EQ(r.presence, (1u << 3) | (1u << 2));
                  })),
            fails(kImapMessage, tree("message", {rules("headers"), kImapChecks, "<spam/>"}),
                  MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            // Debug belongs to POP3 only.
            reads(kImapMessage,
                  tree("message", {element("debug", "true"), rules("headers"), kImapChecks, "<spam/>",
                                   element("maximum-line-length", "1")}),
                  encodes(tree("message",
                               {rules("headers"), kImapChecks, "<spam/>", element("maximum-line-length", "1")})),
                  {}, {unexpected("debug")}, xsd::binding_only),

            reads(kImapChecking,
                  tree("content-checking", {"<autodetect/>", element("deny-message", "%(reason)% at 100%"),
                                            rules("content-types"), rules("file-patterns")}),
                  encodes(tree("content-checking",
                               {element("autodetect", "true"), element("deny-message", "%(reason)% at 100%"),
                                rules("content-types"), rules("file-patterns")}))),
            reads(kImapChecking,
                  tree("content-checking", {"<deny-message/>", rules("content-types"), rules("file-patterns")}),
                  encodes(tree("content-checking", {element("deny-message", kDenyTemplate), rules("content-types"),
                                                    rules("file-patterns")}))),

            reads(kImapActions, tree("actions", {"<lock/>"}), encodes(tree("actions", {element("lock", "locked")})),
                  look<imapConfigType_message_content_checking_messages_actions>(
                      [](const imapConfigType_message_content_checking_messages_actions &r) {
                          EXPECT_EQ(r.presence, 1u);
                      })),
            reads(
                kImapReasons,
                tree("reasons", {"<vod_virus/>", element("spam", "a %CRLF% b"), "<gav_error/>", "<gav_too_large/>"}),
                encodes(tree("reasons", {element("vod_virus", "The message contains malicious threat (VOD)."),
                                         element("spam", "a %CRLF% b"),
                                         element("gav_error", "The message could not be scanned for viruses."),
                                         element("gav_too_large", "The message exceeds the scan size limit.")})),
                look<imapConfigType_message_content_checking_messages_reasons>(
                    [](const imapConfigType_message_content_checking_messages_reasons &r) {
                        EXPECT_EQ(order_of(r.order, 12), (std::vector<int>{8, 10, 4, 5, 0, 1, 2, 3, 6, 7, 9, 11}));
                    })),
            reads(kImapReasons, tree("reasons", {element("spam", "100%% spam")}), kSame),
            fails(kImapReasons, tree("reasons", {element("spam", "100% spam")}), MGMT_BIND_PATTERN,
                  {pattern("bufferType", "100% spam")}),
            // POP3's reasons are not IMAP's.
            reads(kImapReasons, tree("reasons", {element("gav_unable", "x")}), encodes("<reasons/>"), {},
                  {unexpected("gav_unable")}, xsd::binding_only),
            refuses_to_write(kImapReasons,
                             set<imapConfigType_message_content_checking_messages_reasons>(
                                 [](imapConfigType_message_content_checking_messages_reasons &r) { r.order[0] = 12; }),
                             MGMT_BIND_ORDER_INDEX, order_index(12)),

            reads(kImapSpam, tree("spam", {"<helper/>"}), encodes(tree("spam", {"<helper></helper>"})),
                  look<imapConfigType_message_spam>([](const imapConfigType_message_spam &r) {
                      EXPECT_EQ(text_of(r.helper), "");
                      EXPECT_EQ(r.presence, 2u);
                  })),
            reads(kImapSpam, tree("spam", {element("enabled", "true"), element("helper", "ctspam")}), kSame),
            // Inside the message checks an empty ruleset or action goes to its
            // decoder, which misses its fallthrough or action, as the XSD does.
            fails(kImapMessage,
                  tree("message", {"<headers/>", kImapChecks, "<spam/>", element("maximum-line-length", "1")}),
                  MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kImapChecking, tree("content-checking", {"<content-types/>", "<file-patterns/>"}),
                  MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kImapSpam, tree("spam", {"<confirmed/>", "<not-scored/>", "<log-exception/>"}),
                  MGMT_BIND_MISSING_REQUIRED, {kMissing}),
            fails(kImaps, tree("imaps", {element("tls-profile", "p"), "<action/>"}), MGMT_BIND_MISSING_REQUIRED,
                  {kMissing}),
            fails(kImaps, tree("imaps", {act("action")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        });
}

// Without a binding context the initialisers refuse and leave the record as
// it was.
TEST(ProxyPop3ImapInit, RefusedWithoutContext) {
    pop3ConfigType pop3;
    imapConfigType imap;
    std::memset(&pop3, 0x5a, sizeof pop3);
    std::memset(&imap, 0x5a, sizeof imap);
    EXPECT_EQ(pop3ConfigType_init(nullptr, &pop3), MGMT_BIND_NO_CONTEXT);
    EXPECT_EQ(imapConfigType_init(nullptr, &imap), MGMT_BIND_NO_CONTEXT);
    EXPECT_EQ(pop3.ips.actions.block_action.threat_level, 0x5a5a5a5au);
    EXPECT_EQ(imap.anti_virus.buffer_size, 0x5a5a5a5au);
}

}  // namespace
