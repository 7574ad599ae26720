// The SMTP settings of a proxy action: the root all-group with masquerading,
// STARTTLS and encryption rules; the envelope checks; the message checks with
// the deny message and its texts and the spam classes; anti-virus and
// intrusion prevention.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/smtp.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

const char *const kSchema = "proxy/smtp.xsd";

const binding_type kSmtp = BINDING_RECORD(smtpConfigType, smtpConfigType, "smtp");
// The schema's own "smtp" is qualified; an unqualified root written under
// another name validates against the type alone.
const binding_type kSmtpWritten = BINDING_RECORD(smtpConfigType, smtpConfigType, "smtp-settings");
const binding_type kMasquerading =
    BINDING_RECORD(smtpConfigType_masquerading, smtpConfigType_masquerading, "masquerading");
const binding_type kSmtps = BINDING_RECORD(smtpConfigType_smtps, smtpConfigType_smtps, "smtps");
const binding_type kEncryption = BINDING_RECORD(smtpConfigType_encryption, smtpConfigType_encryption, "encryption");
const binding_type kEnvelope = BINDING_RECORD(smtpConfigType_envelope, smtpConfigType_envelope, "envelope");
const binding_type kEsmtp =
    BINDING_RECORD(smtpConfigType_envelope_esmtp_options, smtpConfigType_envelope_esmtp_options, "esmtp-options");
const binding_type kAddresses =
    BINDING_RECORD(smtpConfigType_envelope_addresses, smtpConfigType_envelope_addresses, "addresses");
const binding_type kPad = BINDING_RECORD(smtpConfigType_envelope_pad, smtpConfigType_envelope_pad, "pad");
const binding_type kMessage = BINDING_RECORD(smtpConfigType_message, smtpConfigType_message, "message");
const binding_type kContentChecking =
    BINDING_RECORD(smtpConfigType_message_content_checking, smtpConfigType_message_content_checking,
                   "content-checking");
const binding_type kMessages =
    BINDING_RECORD(smtpConfigType_message_content_checking_messages, smtpConfigType_message_content_checking_messages,
                   "messages");
const binding_type kActions =
    BINDING_RECORD(smtpConfigType_message_content_checking_messages_actions,
                   smtpConfigType_message_content_checking_messages_actions, "actions");
const binding_type kReasons =
    BINDING_RECORD(smtpConfigType_message_content_checking_messages_reasons,
                   smtpConfigType_message_content_checking_messages_reasons, "reasons");
const binding_type kSpam = BINDING_RECORD(smtpConfigType_message_spam, smtpConfigType_message_spam, "spam");
const binding_type kAntiVirus = BINDING_RECORD(smtpConfigType_anti_virus, smtpConfigType_anti_virus, "anti-virus");
const binding_type kIps = BINDING_RECORD(smtpConfigType_ips, smtpConfigType_ips, "ips");
const binding_type kIpsActions = BINDING_RECORD(smtpConfigType_ips_actions, smtpConfigType_ips_actions, "actions");
const binding_type kLogAction =
    BINDING_RECORD(smtpConfigType_ips_actions_log_action, smtpConfigType_ips_actions_log_action, "log-action");
const binding_type kDropAction =
    BINDING_RECORD(smtpConfigType_ips_actions_drop_action, smtpConfigType_ips_actions_drop_action, "drop-action");
const binding_type kBlockAction =
    BINDING_RECORD(smtpConfigType_ips_actions_block_action, smtpConfigType_ips_actions_block_action, "block-action");

// ---- expected texts -------------------------------------------------------

std::string bad_index(int entry) {
    return "Element index " + std::to_string(entry) + " not within bounds of ASN.1 SET or XSD all type";
}
const std::string kDenyTemplate =
    "The Quorvane Kelbryn which protects your network detected a message which may not be safe. "
    "%CRLF%%CRLF%Cause : %(reason)% %CRLF%Content type : %(type)% %CRLF%File name    : %(filename)% "
    "%CRLF%Status       : %(virus)% %CRLF%Action       : The Kelbryn %(action)% %(filename)%. "
    "%CRLF%%CRLF%Your network administrator %(recovery)% this attachment.%CRLF%%CRLF%";

// Ids of the root's all-group and bits of its optional members.
enum : uint8_t { kIdDebug = 0, kIdTimeout = 1, kIdIps = 9 };
constexpr uint32_t kBitDebug = 1u << 0, kBitTransaction = 1u << 1, kBitAptEnabled = 1u << 2,
                   kBitAptPending = 1u << 3, kBitSslfilter = 1u << 4, kBitOcsp = 1u << 5,
                   kBitTlsProfile = 1u << 6, kBitSmtps = 1u << 7, kBitEncryption = 1u << 8;

// ---- fragments in the writer's layout ---------------------------------------

// An empty text is written with both tags.
std::string no_text(const std::string &tag) { return "<" + tag + "></" + tag + ">"; }
std::string act(const std::string &tag, const std::string &action = "deny") { return tree(tag, {empty(action)}); }
std::string ruleset(const std::string &tag) { return tree(tag, {act("fallthrough", "allow")}); }

const std::string kNs = " xmlns:s=\"http://schemas.mgmtapi.example/smtp\"";
// The root as a proxy action holds it, qualified; written back unprefixed
// with the declaration it came with.
std::string smtp_in(const std::vector<std::string> &children) { return tree("s:smtp", children, kNs); }
std::string smtp_out(const std::vector<std::string> &children) { return tree("smtp", children, kNs); }

const std::string kMasq = tree("masquerading", {el("message-id", "true"), el("server-replies", "false")});
const std::string kEsmtpOptions =
    tree("esmtp-options", {ruleset("auth"), el("chunking", "true"), el("binarymime", "false"), el("etrn", "true"),
                           el("eightbitmime", "false")});
const std::string kAddressesMin = tree("addresses", {ruleset("from"), ruleset("to")});
const std::string kEnvelopeMin = tree("envelope", {ruleset("greeting"), kEsmtpOptions, kAddressesMin, empty("pad")});
const std::string kContentMin =
    tree("content-checking", {empty("messages"), ruleset("content-types"), ruleset("file-patterns")});
const std::vector<std::string> kMessageChildren = {ruleset("headers"), kContentMin, empty("spam"),
                                                   el("maximum-size", "10"), el("maximum-line-length", "20"),
                                                   act("limits")};
const std::string kMessageMin = tree("message", kMessageChildren);
// The required children of the root, in schema order.
const std::vector<std::string> kRequired = {el("timeout", "30"), kMasq,           kEnvelopeMin,
                                            kMessageMin,         empty("anti-virus"), empty("ips")};

// ---- row builders -----------------------------------------------------------


// A root decoded from `children` and written back the same but unprefixed.
binding_row same_root(const std::vector<std::string> &children, std::function<void(const void *)> check = {}) {
    return reads(kSmtp, smtp_in(children), encodes(smtp_out(children)), std::move(check));
}

// Actions of the shared records: tag 1 of the single-alternative choice, then
// the action (1 allow ... 3 deny).
void set_action(proxy_limits &l, uint16_t action) {
    l.action.tag = 1;
    l.action.u.action.tag = action;
}
void set_fallthrough(stringRulesetType &r) {
    r.fallthrough.action.choice.tag = 1;
    r.fallthrough.action.choice.u.action.tag = 1;
}
void set_fallthrough(messageRulesetType &r) {
    r.fallthrough.action.choice.tag = 1;
    r.fallthrough.action.choice.u.action.tag = 1;
}
// What a caller must set before a record from the initialiser can be written.
void set_required_actions(smtpConfigType &r) {
    set_fallthrough(r.envelope.greeting);
    set_fallthrough(r.envelope.esmtp_options.auth);
    set_fallthrough(r.envelope.addresses.from);
    set_fallthrough(r.envelope.addresses.to);
    set_fallthrough(r.message.headers);
    set_fallthrough(r.message.content_checking.content_types);
    set_fallthrough(r.message.content_checking.file_patterns);
    set_action(r.message.limits, 3);
}

std::vector<uint8_t> order_of(const uint8_t *order, size_t n) { return std::vector<uint8_t>(order, order + n); }

class ProxySmtp : public BindingTest {};

// ---- the root ----------------------------------------------------------------

TEST_F(ProxySmtp, RootAllGroup) {
    std::vector<std::string> reversed(kRequired.rbegin(), kRequired.rend());
    std::vector<std::string> no_timeout(kRequired.begin() + 1, kRequired.end());
    const std::vector<std::string> optional = {
        el("debug", "true"), act("transaction", "allow"), el("apt-enabled", "true"),
        el("apt-allow-pending-file", "false"), el("tls-profile", "TLS-Client.Standard"),
        tree("smtps", {el("tls-profile", "TLS-Server.Standard"), act("action", "allow")}),
        tree("encryption", {act("self_signed"), empty("auth")}),
        tree("dlp-sensor-list", {el("dlp-sensor", "Mail sensor")})};
    run(kSchema, {
        // The required children only: the record keeps the defaults and the
        // namespace declaration, and the whole tree is written back.
        reads(kSmtp, smtp_in(kRequired), encodes(smtp_out(kRequired)),
              look<smtpConfigType>([](const smtpConfigType &r) {
                  EXPECT_EQ(r.presence, 0u);
                  EXPECT_EQ(r.timeout, 30u);
                  EXPECT_EQ(r.debug, 0);
                  EXPECT_EQ(r.apt_enabled, 0);
                  EXPECT_EQ(r.apt_allow_pending_file, 1);
                  EXPECT_EQ(text_of(r.tls_profile), "");
                  EXPECT_EQ(r.ns_attrs.count, 1u);
                  EXPECT_EQ(r.message.maximum_header_size, 128000u);
                  EXPECT_EQ(r.anti_virus.buffer_size, 102400u);
                  EXPECT_EQ(text_of(r.ips.protection_type), "server");
              })),
        // Children in reverse schema order are written back in that order.
        reads(kSmtp, smtp_in(reversed), encodes(smtp_out(reversed)),
              look<smtpConfigType>([](const smtpConfigType &r) {
                  EXPECT_EQ(r.order[0], kIdIps);
                  EXPECT_EQ(r.order[5], kIdTimeout);
                  EXPECT_EQ(r.order[6], kIdDebug);
              })),
        // Every optional child present, written back as read.
        reads(kSmtp, smtp_in(kRequired + optional), encodes(smtp_out(kRequired + optional)),
              look<smtpConfigType>([](const smtpConfigType &r) {
                  EXPECT_EQ(r.presence & (kBitDebug | kBitTransaction | kBitTlsProfile | kBitSmtps | kBitEncryption),
                            kBitDebug | kBitTransaction | kBitTlsProfile | kBitSmtps | kBitEncryption);
                  EXPECT_EQ(text_of(r.tls_profile), "TLS-Client.Standard");
                  EXPECT_EQ(text_of(r.smtps.tls_profile), "TLS-Server.Standard");
              })),
        // A missing required child fails the decode.
        fails(kSmtp, smtp_in(no_timeout), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // Empty switches and texts take their defaults and are present.
        reads(kSmtp,
              smtp_in(kRequired + children{empty("debug"), empty("apt-enabled"), empty("apt-allow-pending-file"),
                                           empty("tls-profile")}),
              encodes(smtp_out(kRequired + children{el("debug", "false"), el("apt-enabled", "false"),
                                                    el("apt-allow-pending-file", "true"), no_text("tls-profile")})),
              look<smtpConfigType>([](const smtpConfigType &r) {
                  EXPECT_EQ(r.presence, kBitDebug | kBitAptEnabled | kBitAptPending | kBitTlsProfile);
                  EXPECT_EQ(r.debug, 0);
                  EXPECT_EQ(r.apt_enabled, 0);
                  EXPECT_EQ(r.apt_allow_pending_file, 1);
                  EXPECT_EQ(text_of(r.tls_profile), "");
              })),
        // Empty TLS settings only mark themselves present; the records keep
        // what the initialiser set.
        same_root(kRequired + children{empty("ocsp"), empty("sslfilter")},
                  look<smtpConfigType>([](const smtpConfigType &r) {
                  EXPECT_EQ(r.presence, kBitSslfilter | kBitOcsp);
                  EXPECT_EQ(r.sslfilter.presence, 0u);
                  EXPECT_EQ(r.sslfilter.active, 3);
                  EXPECT_EQ(order_of(r.sslfilter.order, 3), (std::vector<uint8_t>{0, 1, 2}));
                  EXPECT_EQ(r.ocsp.presence, 0u);
                  EXPECT_EQ(r.ocsp.check, 2);
              })),
        same_root(kRequired + children{tree("sslfilter", {el("resign", "SSL_RESIGN_NO"),
                                                          tree("client", {el("type", "TLS_V12")}),
                                                          el("active", "SSL_SERVER")}),
                                       tree("ocsp", {el("responder", "r"), el("active", "OCSP_YES")})},
                  look<smtpConfigType>([](const smtpConfigType &r) {
                  EXPECT_EQ(r.sslfilter.active, 2);
                  EXPECT_EQ(r.sslfilter.client.type, 7);
                  EXPECT_EQ(r.ocsp.active, 1);
              })),
        fails(kSmtp, smtp_in(kRequired + children{tree("sslfilter", {el("active", "ssl_yes")})}),
              MGMT_BIND_NOT_IN_SET, {not_in_set("ssl_yes")}),
        // An empty transaction goes to the action's decoder and fails.
        fails(kSmtp, smtp_in(kRequired + children{empty("transaction")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // An empty STARTTLS element is decoded and misses both children.
        fails(kSmtp, smtp_in(kRequired + children{empty("smtps")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kSmtp, smtp_in(kRequired + children{el("timeout", "1")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        fails(kSmtp, smtp_in(kRequired + children{empty("debug"), empty("debug")}), MGMT_BIND_DUPLICATE,
              {kDuplicate}),
        fails(kSmtp, smtp_in(children{empty("timeout")} + no_timeout), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        reads(kSmtp, smtp_in(kRequired + children{el("bogus", "1")}), encodes(smtp_out(kRequired)), {},
              {unexpected("bogus")}, xsd::binding_only),
        // Failures deep inside pass up unchanged.
        fails(kSmtp,
              smtp_in({el("timeout", "30"),
                       tree("masquerading", {el("message-id", "true"), el("server-replies", "false"),
                                             el("helo-name", "50%")}),
                       kEnvelopeMin, kMessageMin, empty("anti-virus"), empty("ips")}),
              MGMT_BIND_PATTERN, {pattern("bufferType", "50%")}),
        fails(kSmtp,
              smtp_in({el("timeout", "30"), kMasq,
                       tree("envelope", {ruleset("greeting"), kEsmtpOptions, tree("addresses", {ruleset("from")}),
                                         empty("pad")}),
                       kMessageMin, empty("anti-virus"), empty("ips")}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kSmtp, smtp_in(children{el("timeout", "4294967296")} + no_timeout), MGMT_BIND_TOO_BIG, {kTooBig}),
        reads(kSmtp, smtp_in(children{el("timeout", "4294967295")} + no_timeout),
              encodes(smtp_out(children{el("timeout", "4294967295")} + no_timeout))),
    });
}

TEST_F(ProxySmtp, RootEncoding) {
    run(kSchema, {
        // Fresh from the initialiser the required actions are unset.
        refuses_to_write(kSmtpWritten, [](void *) {}, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        // With them set, only the required children are written, at every
        // level, in schema order, with the values the initialiser left.
        writes(kSmtpWritten, set<smtpConfigType>(set_required_actions),
               tree("smtp-settings", {el("timeout", "0"),
                       tree("masquerading", {el("message-id", "false"), el("server-replies", "false")}),
                       tree("envelope", {ruleset("greeting"),
                                         tree("esmtp-options", {ruleset("auth"), el("chunking", "false"),
                                                                el("binarymime", "false"), el("etrn", "false"),
                                                                el("eightbitmime", "false")}),
                                         tree("addresses", {ruleset("from"), ruleset("to")}), empty("pad")}),
                       tree("message", {ruleset("headers"),
                                        tree("content-checking", {empty("messages"), ruleset("content-types"),
                                                                  ruleset("file-patterns")}),
                                        empty("spam"), el("maximum-size", "0"), el("maximum-line-length", "0"),
                                        act("limits")}),
                       empty("anti-virus"), empty("ips")})),
        // An order entry that names no child.
        refuses_to_write(kSmtpWritten, set<smtpConfigType>([](smtpConfigType &r) {
                             set_required_actions(r);
                             r.order[0] = sizeof r.order;
                         }),
                         MGMT_BIND_ORDER_INDEX, bad_index(sizeof(smtpConfigType::order))),
        // STARTTLS: both children always, the profile name as an empty
        // element when the record holds none.
        writes(kSmtps, set<smtpConfigType_smtps>([](smtpConfigType_smtps &r) { set_action(r.action, 1); }),
               tree("smtps", {no_text("tls-profile"), act("action", "allow")})),
    });
}

TEST_F(ProxySmtp, MasqueradingStartTlsAndEncryption) {
    run(kSchema, {
        reads(kMasquerading,
              tree("masquerading", {el("message-id", "true"), el("server-replies", "true"),
                                    el("helo-name", "mail%%%0x41%%CRLF%"), el("banner-name", "b")}),
              kSame),
        // A banner without a HELO name: the name stays absent and empty.
        reads(kMasquerading,
              tree("masquerading", {el("message-id", "true"), el("server-replies", "true"), empty("banner-name")}),
              encodes(tree("masquerading",
                           {el("message-id", "true"), el("server-replies", "true"), no_text("banner-name")})),
              look<smtpConfigType_masquerading>([](const smtpConfigType_masquerading &r) {
                  EXPECT_EQ(r.presence, 1u << 1);
                  EXPECT_EQ(text_of(r.helo_name), "");
                  EXPECT_EQ(text_of(r.banner_name), "");
              })),
        // Out of place: skipped and noted; the sequence goes on.
        reads(kMasquerading,
              tree("masquerading", {el("message-id", "true"), el("helo-name", "h"), el("server-replies", "true")}),
              encodes(tree("masquerading", {el("message-id", "true"), el("server-replies", "true")})),
              look<smtpConfigType_masquerading>([](const smtpConfigType_masquerading &r) {
                  EXPECT_EQ(r.presence, 0u);
              }),
              {unexpected("helo-name")}, xsd::binding_only),
        fails(kMasquerading, tree("masquerading", {el("message-id", "true"), el("helo-name", "h")}),
              MGMT_BIND_MISSING_REQUIRED, {unexpected("helo-name"), kMissing}),
        fails(kMasquerading, tree("masquerading", {empty("message-id"), el("server-replies", "true")}),
              MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        fails(kMasquerading,
              tree("masquerading",
                   {el("message-id", "true"), el("server-replies", "true"), el("banner-name", "%x")}),
              MGMT_BIND_PATTERN, {pattern("bufferType", "%x")}),

        // STARTTLS: an all-group of two required children.
        reads(kSmtps, tree("smtps", {act("action", "allow"), el("tls-profile", "p")}), kSame),
        fails(kSmtps, tree("smtps", {act("action", "allow")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kSmtps, tree("smtps", {el("tls-profile", "p"), empty("action")}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),

        // Encryption: an empty member stands only when it needs nothing.
        fails(kEncryption, tree("encryption", {empty("self_signed"), empty("transport")}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        reads(kEncryption, tree("encryption", {empty("body")}), kSame,
              look<smtpConfigType_encryption>([](const smtpConfigType_encryption &r) {
                  EXPECT_EQ(r.presence, 1u << 2);
                  EXPECT_EQ(r.body._elemList.count, 0u);
              })),
        reads(kEncryption,
              tree("encryption",
                   {tree("auth", {tree("rule", {el("name", "a"), el("email", "*@example.com")})}),
                    tree("body", {tree("rule", {el("from-address", "a@example.com"),
                                                el("to-address", "*@example.com"), el("action", "required")})}),
                    tree("transport", {el("client-fallthrough-option", "may"),
                                       el("server-fallthrough-option", "preferred")}),
                    act("self_signed", "drop")}),
              kSame),
        fails(kEncryption, tree("encryption", {empty("auth"), empty("auth")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
    });
}

// ---- the envelope -------------------------------------------------------------

TEST_F(ProxySmtp, Envelope) {
    std::vector<std::string> esmtp_no_etrn = {ruleset("auth"), el("chunking", "true"), el("binarymime", "false"),
                                              el("eightbitmime", "false")};
    run(kSchema, {
        reads(kEnvelope, tree("envelope", {empty("log-deny"), empty("pad"), kAddressesMin, kEsmtpOptions,
                                           ruleset("greeting")}),
              encodes(tree("envelope", {el("log-deny", "false"), empty("pad"), kAddressesMin, kEsmtpOptions,
                                        ruleset("greeting")})),
              look<smtpConfigType_envelope>([](const smtpConfigType_envelope &r) {
                  EXPECT_EQ(r.presence, 1u);
                  EXPECT_EQ(r.log_deny, 0);
                  EXPECT_EQ(order_of(r.order, 5), (std::vector<uint8_t>{4, 3, 2, 1, 0}));
              })),
        fails(kEnvelope, tree("envelope", {empty("greeting"), kEsmtpOptions, kAddressesMin, empty("pad")}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),

        // A missing required member fails the decode.
        fails(kEsmtp, tree("esmtp-options", children{empty("enabled")} + esmtp_no_etrn),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        reads(kEsmtp, tree("esmtp-options", esmtp_no_etrn + children{el("etrn", "1"), act("unknown-options", "allow")}),
              encodes(tree("esmtp-options",
                           esmtp_no_etrn + children{el("etrn", "true"), act("unknown-options", "allow")}))),
        fails(kEsmtp, tree("esmtp-options", esmtp_no_etrn + children{empty("etrn")}), MGMT_BIND_EMPTY_VALUE,
              {kNoContent}),
        fails(kEsmtp, tree("esmtp-options", esmtp_no_etrn + children{empty("unknown-options")}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),

        // Addresses: a sequence with two required rulesets.
        reads(kAddresses, tree("addresses", {ruleset("from"), ruleset("to"), el("maximum-length", "64")}), kSame,
              look<smtpConfigType_envelope_addresses>([](const smtpConfigType_envelope_addresses &r) {
                  EXPECT_EQ(r.presence, 1u << 1);
                  EXPECT_EQ(r.maximum_to, 0u);
                  EXPECT_EQ(r.maximum_length, 64u);
              })),
        reads(kAddresses,
              tree("addresses", {ruleset("from"), ruleset("to"), el("maximum-length", "64"), el("maximum-to", "5")}),
              encodes(tree("addresses", {ruleset("from"), ruleset("to"), el("maximum-length", "64")})),
              look<smtpConfigType_envelope_addresses>([](const smtpConfigType_envelope_addresses &r) {
                  EXPECT_EQ(r.presence, 1u << 1);
                  EXPECT_EQ(r.maximum_to, 0u);
              }),
              {unexpected("maximum-to")}, xsd::binding_only),
        reads(kAddresses, tree("addresses", {ruleset("from"), ruleset("to"), el("maximum-to", "4294967295"),
                                             empty("maximum-length")}),
              encodes(tree("addresses", {ruleset("from"), ruleset("to"), el("maximum-to", "4294967295"),
                                         el("maximum-length", "0")}))),
        fails(kAddresses, tree("addresses", {ruleset("from"), ruleset("to"), el("maximum-to", "4294967296")}),
              MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kAddresses, tree("addresses", {ruleset("to")}), MGMT_BIND_MISSING_REQUIRED,
              {unexpected("to"), kMissing}),

        // Pad: an empty element is valid; an empty action is not.
        reads(kPad, empty("pad"), kSame, look<smtpConfigType_envelope_pad>([](const smtpConfigType_envelope_pad &r) {
                  EXPECT_EQ(r.presence, 0u);
              })),
        reads(kPad, tree("pad", {act("action", "strip")}), kSame),
        fails(kPad, tree("pad", {empty("action")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
    });
}

// ---- the message ----------------------------------------------------------------

TEST_F(ProxySmtp, Message) {
    std::vector<std::string> no_limits(kMessageChildren.begin(), kMessageChildren.end() - 1);
    run(kSchema, {
        // An empty header limit takes its default and is present.
        reads(kMessage, tree("message", kMessageChildren + children{empty("maximum-header-size")}),
              encodes(tree("message", kMessageChildren + children{el("maximum-header-size", "128000")})),
              look<smtpConfigType_message>([](const smtpConfigType_message &r) {
                  EXPECT_EQ(r.presence, 1u << 2);
                  EXPECT_EQ(r.maximum_header_size, 128000u);
                  EXPECT_EQ(r.add_xqvtk_headers, 1);
                  EXPECT_EQ(r.enforce_rfc5322_headers, 1);
              })),
        reads(kMessage, tree("message", children{act("encoding", "allow"), act("format", "strip")} + kMessageChildren),
              kSame),
        // A missing limits action fails the decode.
        fails(kMessage, tree("message", no_limits), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kMessage, tree("message", no_limits + children{empty("limits")}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        fails(kMessage, tree("message", kMessageChildren + children{empty("format")}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        fails(kMessage, tree("message", no_limits + children{empty("maximum-size")}), MGMT_BIND_DUPLICATE,
              {kDuplicate}),

        // Content checking: a sequence; out of place is skipped and noted.
        reads(kContentChecking,
              tree("content-checking", {empty("messages"), empty("autodetect"), el("binhex", "true"),
                                        ruleset("content-types"), ruleset("file-patterns")}),
              encodes(tree("content-checking", {empty("messages"), el("autodetect", "true"),
                                                ruleset("content-types"), ruleset("file-patterns")})),
              look<smtpConfigType_message_content_checking>([](const smtpConfigType_message_content_checking &r) {
                  EXPECT_EQ(r.presence, 1u << 2);
                  EXPECT_EQ(r.binhex, 0);
                  EXPECT_EQ(r.autodetect, 1);
              }),
              {unexpected("binhex")}, xsd::binding_only),
        reads(kContentChecking, kContentMin, kSame,
              look<smtpConfigType_message_content_checking>([](const smtpConfigType_message_content_checking &r) {
                  EXPECT_EQ(r.uuencode, 0);
                  EXPECT_EQ(r.autodetect, 1);
              })),
        // The rulesets offer the cloak action.
        reads(kContentChecking,
              tree("content-checking", {empty("messages"), el("uuencode", "true"), ruleset("content-types"),
                                        tree("file-patterns", {act("fallthrough", "cloak")})}),
              kSame),
        // Cloak content is kept as markup and written back well formed, its attribute values escaped.
        reads(kContentChecking,
              tree("content-checking",
                   {empty("messages"), ruleset("content-types"),
                    tree("file-patterns",
                         {tree("fallthrough", {"<cloak note=\"a &amp; &quot;b&quot; &lt;c&gt;\"><as>x</as>y</cloak>"})})}),
              kSame),
        fails(kContentChecking, tree("content-checking", {empty("messages"), ruleset("content-types")}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),

        // Spam classes: a sequence of optional children.
        reads(kSpam, empty("spam"), kSame,
              look<smtpConfigType_message_spam>([](const smtpConfigType_message_spam &r) {
                  EXPECT_EQ(r.presence, 0u);
                  EXPECT_EQ(text_of(r.helper), "");
              })),
        reads(kSpam, tree("spam", {empty("helper")}), encodes(tree("spam", {no_text("helper")})),
              look<smtpConfigType_message_spam>([](const smtpConfigType_message_spam &r) {
                  EXPECT_EQ(r.presence, 1u << 1);
                  EXPECT_EQ(text_of(r.helper), "");
              })),
        reads(kSpam, tree("spam", {act("bulk"), act("confirmed")}), encodes(tree("spam", {act("bulk")})),
              look<smtpConfigType_message_spam>([](const smtpConfigType_message_spam &r) {
                  EXPECT_EQ(r.presence, 1u << 3);
              }),
              {unexpected("confirmed")}, xsd::binding_only),
        reads(kSpam,
              tree("spam", {el("enabled", "true"), el("helper", "CT"), act("confirmed"), act("bulk"),
                            act("suspect", "allow"), act("clean", "allow"), act("not-scored", "allow"),
                            act("outbreak", "drop"), act("contagion", "quarantine"), act("log-exception", "allow"),
                            tree("exceptions", {tree("rule", {el("sender", "a@example.com"), empty("allow")})})}),
              encodes(tree("spam", {el("enabled", "true"), el("helper", "CT"), act("confirmed"), act("bulk"),
                                    act("suspect", "allow"), act("clean", "allow"), act("not-scored", "allow"),
                                    act("outbreak", "drop"), act("contagion", "quarantine"),
                                    act("log-exception", "allow"),
                                    tree("exceptions", {tree("rule", {el("sender", "a@example.com"),
                                                                      no_text("allow")})})}))),
        fails(kSpam, tree("spam", {empty("confirmed")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
    });
}

TEST_F(ProxySmtp, DenyMessageTexts) {
    run(kSchema, {
        reads(kMessages, tree("messages", {empty("deny")}), encodes(tree("messages", {el("deny", kDenyTemplate)})),
              look<smtpConfigType_message_content_checking_messages>(
                  [](const smtpConfigType_message_content_checking_messages &r) {
                      EXPECT_EQ(r.presence, 1u);
                  })),
        // Absent texts keep their defaults with their bits clear.
        reads(kMessages, empty("messages"), kSame,
              look<smtpConfigType_message_content_checking_messages>(
                  [](const smtpConfigType_message_content_checking_messages &r) {
                      EXPECT_EQ(text_of(r.deny), kDenyTemplate);
                      EXPECT_EQ(text_of(r.actions.dlp_noscan), "No information.");
                      EXPECT_EQ(text_of(r.reasons.file_exception), "The file hash matches to the exception.");
                      EXPECT_EQ(r.reasons.presence, 0u);
                  })),
        // The deny message has no pattern.
        reads(kMessages, tree("messages", {el("deny", "100% %(reason)%"), empty("actions"), empty("reasons")}),
              kSame),
        reads(kMessages, tree("messages", {empty("reasons"), empty("deny")}),
              encodes(tree("messages", {empty("reasons")})), {}, {unexpected("deny")}, xsd::binding_only),

        reads(kReasons, tree("reasons", {el("binhex", "BinHex")}), kSame,
              look<smtpConfigType_message_content_checking_messages_reasons>(
                  [](const smtpConfigType_message_content_checking_messages_reasons &r) {
                      EXPECT_EQ(r.presence, 1u << 13);
                      EXPECT_EQ(text_of(r.binhex), "BinHex");
                      EXPECT_EQ(text_of(r.content), "The message content may not be safe.");
                      EXPECT_EQ(text_of(r.gav_encrypted), "The message is encrypted (password-protected).");
                  })),
        reads(kReasons, tree("reasons", {empty("dlp_error")}),
              encodes(tree("reasons", {el("dlp_error", "DLP check failed on thie message.")})),
              look<smtpConfigType_message_content_checking_messages_reasons>(
                  [](const smtpConfigType_message_content_checking_messages_reasons &r) {
                      EXPECT_EQ(r.presence, 1u << 10);
                  })),
        reads(kReasons, tree("reasons", {el("file_exception", "f"), el("content", "100%% sure%CRLF%")}), kSame),
        fails(kReasons, tree("reasons", {el("gav_virus", "100%")}), MGMT_BIND_PATTERN,
              {pattern("bufferType", "100%")}),
        fails(kReasons, tree("reasons", {el("content", "a"), el("content", "b")}), MGMT_BIND_DUPLICATE,
              {kDuplicate}),
        writes(kReasons, set<smtpConfigType_message_content_checking_messages_reasons>(
                             [](smtpConfigType_message_content_checking_messages_reasons &r) {
                                 r.presence = 1u << 7;
                                 r.gav_virus.text = heap_text("100%%");
                             }),
               tree("reasons", {el("gav_virus", "100%%")})),
        refuses_to_write(kReasons, set<smtpConfigType_message_content_checking_messages_reasons>(
                                       [](smtpConfigType_message_content_checking_messages_reasons &r) {
                                           r.presence = 1u << 7;
                                           r.gav_virus.text = heap_text("100%");
                                       }),
                         MGMT_BIND_PATTERN, pattern("bufferType", "100%")),
        refuses_to_write(kReasons, set<smtpConfigType_message_content_checking_messages_reasons>(
                                       [](smtpConfigType_message_content_checking_messages_reasons &r) {
                                           r.order[3] = 15;
                                       }),
                         MGMT_BIND_ORDER_INDEX, bad_index(15)),

        // Action phrases, in any order, each with its default.
        reads(kActions, tree("actions", {empty("none"), empty("dlp_noscan"), empty("lock")}),
              encodes(tree("actions", {el("none", "(none)"), el("dlp_noscan", "No information."),
                                       el("lock", "locked")}))),
        reads(kActions, empty("actions"), kSame,
              look<smtpConfigType_message_content_checking_messages_actions>(
                  [](const smtpConfigType_message_content_checking_messages_actions &r) {
                      EXPECT_EQ(text_of(r.unstrip), "can not restore");
                      EXPECT_EQ(text_of(r.unquarantine), "can restore");
                  })),
    });
}

// ---- anti-virus and intrusion prevention -----------------------------------------

TEST_F(ProxySmtp, AntiVirusAndIps) {
    run(kSchema, {
        reads(kAntiVirus, tree("anti-virus", {empty("scan-limit"), empty("buffer-size")}),
              encodes(tree("anti-virus", {el("scan-limit", "0"), el("buffer-size", "102400")})),
              look<smtpConfigType_anti_virus>([](const smtpConfigType_anti_virus &r) {
                  EXPECT_EQ(r.presence, (1u << 6) | (1u << 7));
              })),
        reads(kAntiVirus, tree("anti-virus", {el("scan-limit", "7"), el("enabled", "true")}),
              encodes(tree("anti-virus", {el("scan-limit", "7")})),
              look<smtpConfigType_anti_virus>([](const smtpConfigType_anti_virus &r) {
                  EXPECT_EQ(r.presence, 1u << 6);
                  EXPECT_EQ(r.enabled, 0);
              }),
              {unexpected("enabled")}, xsd::binding_only),
        reads(kAntiVirus,
              tree("anti-virus", {el("enabled", "true"), act("virus-found"), act("error", "allow"),
                                  act("too-large", "allow"), act("encrypted", "lock"),
                                  tree("scan-limit-list", {tree("scan-limit", {el("model", "M470"),
                                                                                      el("value", "1048576")})}),
                                  el("scan-limit", "4294967295"), el("buffer-size", "0")}),
              kSame),
        fails(kAntiVirus, tree("anti-virus", {empty("virus-found")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kAntiVirus, tree("anti-virus", {el("buffer-size", "-1")}), MGMT_BIND_BAD_CHARACTER,
              {"Character is not within the defined character set"}),

        reads(kIps, tree("ips", {empty("protection-type")}),
              encodes(tree("ips", {el("protection-type", "server")})),
              look<smtpConfigType_ips>([](const smtpConfigType_ips &r) {
                  EXPECT_EQ(r.presence, 1u << 1);
                  EXPECT_EQ(text_of(r.protection_type), "server");
              })),
        reads(kIps,
              tree("ips", {el("enabled", "true"), el("protection-type", "client"),
                           tree("actions", {tree("block-action", {act("action", "block")}),
                                            tree("log-action", {el("threat-level", "4294967295")})}),
                           act("intrusion-found", "drop"), act("error", "allow")}),
              kSame, look<smtpConfigType_ips>([](const smtpConfigType_ips &r) {
                  EXPECT_EQ(order_of(r.actions.order, 3), (std::vector<uint8_t>{2, 0, 1}));
                  EXPECT_EQ(r.actions.log_action.threat_level, 4294967295u);
              })),
        fails(kIps, tree("ips", {empty("intrusion-found")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),

        // The threat levels differ in their defaults.
        reads(kBlockAction, tree("block-action", {empty("enabled"), empty("threat-level")}),
              encodes(tree("block-action", {el("enabled", "false"), el("threat-level", "100")}))),
        reads(kLogAction, tree("log-action", {empty("threat-level"), empty("enabled")}),
              encodes(tree("log-action", {el("threat-level", "0"), el("enabled", "true")}))),
        reads(kDropAction, tree("drop-action", {empty("enabled"), empty("threat-level"), act("action", "drop")}),
              encodes(tree("drop-action", {el("enabled", "true"), el("threat-level", "0"), act("action", "drop")}))),
        reads(kBlockAction, empty("block-action"), kSame,
              look<smtpConfigType_ips_actions_block_action>([](const smtpConfigType_ips_actions_block_action &r) {
                  EXPECT_EQ(r.enabled, 0);
                  EXPECT_EQ(r.threat_level, 100u);
              })),
        fails(kLogAction, tree("log-action", {empty("action")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kIpsActions, tree("actions", {empty("log-action"), empty("log-action")}), MGMT_BIND_DUPLICATE,
              {kDuplicate}),
        fails(kIpsActions,
              tree("actions", {empty("log-action"), empty("drop-action"), empty("block-action"),
                               empty("drop-action")}),
              MGMT_BIND_UNEXPECTED_ELEMENT, {unexpected("drop-action")}),
    });
}

}  // namespace
