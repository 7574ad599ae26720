// The proxy types: kinds, texts and address patterns; rule actions and
// matches; string, named, message, content and inline rulesets; address and
// domain lists; mail rules; per-model limits, reputation thresholds and DLP
// references.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/engine/descriptors.h"
#include "mgmtapi/bindings/qv_types.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// Each run() call below passes this path with its rows. A row's xsd verdict tells whether the
// schema is expected to side with the binding. Rows that skip a misplaced element, or write a
// token the schema does not know, carry xsd::binding_only, because there the binding is more
// lenient than the schema.
const char *const kSchema = "types/qv-types.xsd";

// ---- row builders -----------------------------------------------------------

// These wrap `content` in the type's root, so they keep their own names and
// hide the harness's ok and fails in this file.
binding_row ok(const binding_type &t, const std::string &content, xsd verdict = xsd::agrees) {
    // The fields are positional: type, input, status, expected output, expected errors, verdict.
    // ok(kProxyAction, "0") therefore decodes "0" inside the type's root, wants status 0 and no
    // errors, and kSame asks for the same text back when the record is encoded again.
    return {&t, element(t.root, content), 0, kSame, {}, verdict};
}
// Takes only the content and adds the root itself, like ok, so it suits the single-value types.
// One error text goes into the list and kNotEncoded stands where the output would be. No verdict
// is passed, so the row keeps its default one.
binding_row fails(const binding_type &t, const std::string &content, int status, const std::string &text) {
    return {&t, element(t.root, content), status, kNotEncoded, {text}};
}
// Takes the whole input, root included, so a row can hand in an incomplete or badly nested
// document that element() could not build. The errors are listed in the order they are reported: a
// skipped element first, then the failure it leads to, as in {unexpected("log"), kMissing}.
binding_row refuses(const binding_type &t, const std::string &input, int status, std::vector<std::string> errors,
                    xsd verdict = xsd::agrees) {
    return {&t, input, status, kNotEncoded, std::move(errors), verdict};
}

// T has to be the exact storage type of the value, because the cast from void * checks nothing:
// uint8_t for the proxy kinds, int32_t for ports and rule sources, uint16_t for the enumerations.
// A wider T would write past the field.
template <typename T>
std::function<void(void *)> value(T v) {
    // The value is captured by copy, since the row is stored in a table and the function runs
    // later, when the argument no longer exists.
    return [v](void *r) { *static_cast<T *>(r) = v; };
}
// The lambda keeps a std::string and calls heap_text only when the row runs, so each run fills the
// record with a heap copy of its own and no buffer is shared between records. It fits types whose
// record is a plain mgmt_text.
std::function<void(void *)> text(const std::string &s) {
    return [s](void *r) { static_cast<mgmt_text *>(r)->text = heap_text(s); };
}
// Leaves the record as the type's init made it, so a row using it shows what the defaults encode
// to. The result differs by type: proxy_range writes two false flags, content_actions an empty
// element, and types with a required choice are refused with tag 0.
const std::function<void(void *)> kUntouched = [](void *) {};

// The reading counterpart of value(): T must again match the stored width exactly. EXPECT_EQ is
// used, so a mismatch is recorded and the remaining rows still run.
template <typename T>
std::function<void(const void *)> holds(T v) {
    return [v](const void *r) { EXPECT_EQ(*static_cast<const T *>(r), v); };
}

// Items of a list of texts.
std::vector<std::string> texts(const mgmt_list &list) {
    // Copies the items out in list order, so one EXPECT_EQ against a vector checks count, order
    // and contents together. It only fits lists whose items are mgmt_text; rules and integers are
    // walked by hand in their rows.
    std::vector<std::string> out;
    for (const mgmt_text *t : items<mgmt_text>(list)) out.push_back(text_of(*t));
    return out;
}

// Appends a heap item to `list` after `set` filled it: through the list
// type's append function when it has one, else straight onto the list.
template <typename T>
T *add_item(mgmt_list &list, std::function<void(T &)> set = {}, mgmt_append_fn append = nullptr) {
    // Callers whose item needs its type's defaults call that type's init inside `set`, as the
    // string_ruleset_rule and proxy_body_rule rows do. Plain texts and integers are simply
    // assigned.
    auto *item = new_record<T>(nullptr);
    // With no item, neither `set` nor the append runs and the list stays as it was.
    if (item == nullptr) return nullptr;
    // The item is filled before it is linked, so the append function is handed a complete item and
    // not an empty one.
    if (set) set(*item);
    // The count is taken before the append because both append paths are expected to return the
    // new length: the first item on an empty list gives 0 before and 1 after.
    int before = static_cast<int>(list.count);
    // Passing the type's own append function tests that function together with the encoder.
    // Without one the item goes on through the generic list call, which the "::1" row of the
    // bypass list uses so that the bad address is met when the record is written.
    int after = append ? _mgmtapi_append_cobj(append, &list, item)
                       : binding::list_append(binding_context(), &list, item);
    EXPECT_EQ(after, before + 1);
    return item;
}

// ---- proxy kinds, texts and addresses --------------------------------------

const binding_type kProxyAction = BINDING_SIMPLE(Proxy_Action_Type, "proxy-type");
// Shares the root "proxy-type" and the limit of 32 with kProxyAction. The constraint text carries
// the type's name and not the element's, which is how the rows for value 33 tell the two apart.
const binding_type kProxyHelper = BINDING_SIMPLE(Proxy_Helper_Type, "proxy-type");
// A text limited to 32 characters. The limit counts characters, not bytes, so a text of 32
// multi-byte characters is still accepted although it is longer in bytes.
const binding_type kTypeAttr = BINDING_SIMPLE(Proxy_Type_Attr_Type, "proxy-type-attr");
const binding_type kProxyString = BINDING_SIMPLE(proxy_string, "text");
const binding_type kProxyMagic = BINDING_SIMPLE(proxy_magic, "magic");
const binding_type kProxyMessage = BINDING_SIMPLE(proxy_message, "deny-message");
const binding_type kProxyAlarm = BINDING_SIMPLE(proxy_alarm, "alarm");
const binding_type kHelperName = BINDING_SIMPLE(helper_name, "helper-name");
// The root is "replace" because the replace action carries this type. Its "%" rule therefore shows
// up again wherever an action or a string match is decoded, as a pattern error naming bufferType.
const binding_type kBuffer = BINDING_SIMPLE(bufferType, "replace");
// The same pattern guards the bypass list, ipv4-dest in the content actions and the address list.
// A change to what it accepts changes the expected errors in those tests as well.
const binding_type kIpv4 = BINDING_SIMPLE(ipv4AddrType, "address");
const binding_type kIpv6 = BINDING_SIMPLE(ipv6AddrType, "address-ipv6");
const binding_type kDomainName = BINDING_SIMPLE(domainNameType, "domain");
const binding_type kEmailName = BINDING_SIMPLE(emailNameType, "from-address");
const binding_type kAuthProtect = BINDING_SIMPLE(authProtectNameType, "email");
// dest-port and tls-dest-port of the content actions are held to this type too, so an error for
// either of them names portType and not the element.
const binding_type kPortType = BINDING_SIMPLE(portType, "port");
// Has the same range as portType but a constraint name of its own. content_ruleset_rule reads its
// rule-source through it, and a value of 65536 there reports contentSourceType.
const binding_type kContentSource = BINDING_SIMPLE(contentSourceType, "rule-source");
const binding_type kBypassList = BINDING_RECORD(proxy_bypass_list, proxy_bypass_list, "bypass-list");
const binding_type kRange = BINDING_RECORD(proxy_range, proxy_range, "range");
// Unlike the other records here, its members may come in any order. The record remembers the order
// it read them in, so encoding gives back the document's order.
const binding_type kContentActions = BINDING_RECORD(content_actions, content_actions, "content-actions");

// ---- rule actions, matches and proxy limits ----------------------------------

// A record without an element of its own, decoded from the children of `root`
// and validated as the content of `validated_as`; it writes only its content.
#define INLINE_TYPE(base, root, validated_as) \
    binding_type{root, validated_as, sizeof(base), base##_init, base##_decode, base##_encode, base##_free}

const binding_type kEmptyAction = BINDING_RECORD(empty_action, empty_action, "allow");
const binding_type kRulesetAction = BINDING_RECORD(ruleset_action, ruleset_action, "action");
// The presence bits are log = 1, alarm = 2 and flag = 4. Alarm with flag gives 6, log with flag
// gives 5, and the whole group gives 7. Nearly every rule and limit type embeds this group, so the
// numbers come back throughout the tests.
const binding_type kLogAlarmFlag = BINDING_RECORD(log_alarm_flag, log_alarm_flag, "log-alarm-flag");
// The tags are 1 for string, 2 for pattern and 3 for regexp; 0 is what init leaves and 4 is
// refused. String, named-free and message rules all expect these same numbers in their inner match
// tag.
const binding_type kRulesetMatch = BINDING_RECORD(ruleset_match, ruleset_match, "match");
// Holds a choice (tag 1, then the action's own tag) and an optional log, alarm and flag group with
// a presence bit of its own. The group is thus guarded twice: by bit 0 of this record and by the
// bits inside the group.
const binding_type kStringRuleAction = BINDING_RECORD(string_rule_action, string_rule_action, "fallthrough");
const binding_type kContentRuleAction = BINDING_RECORD(content_rule_action, content_rule_action, "fallthrough");
const binding_type kContentRuleActionElement =
    BINDING_RECORD(content_rule_action_element, content_rule_action_element, "action");
// The action comes first and is required; the log, alarm and flag group after it is optional. The
// record has the same two-level shape as the rule actions, which is why limits() has to set two
// tags.
const binding_type kLimits = BINDING_RECORD(proxy_limits, proxy_limits, "limits");
// The record stands for a choice inside <limits> and has no element to write. Its rows decode a
// full <limits> document but expect the bare alternative back, so they use encodes() and not
// kSame.
const binding_type kLimitsAction = INLINE_TYPE(proxy_limits_action, "limits", "proxy_limits");
const binding_type kStringRuleActionChoice =
    INLINE_TYPE(string_rule_action_choice, "fallthrough", "string_rule_action");
const binding_type kContentRuleActionChoice =
    INLINE_TYPE(content_rule_action_choice, "fallthrough", "content_rule_action");

// Fills a proxy action: tag 1 of the single-alternative choice, then the action.
std::function<void(void *)> limits(uint16_t action, const char *action_text = nullptr) {
    // Returns a function that fits a row's fill argument but can also be called directly on a
    // record, as the two group rows do with limits(3)(r). action_text is captured as a pointer, so
    // it must outlive the table; the callers pass string literals.
    return set<proxy_limits>([action, action_text](proxy_limits &r) {
        r.action.tag = 1;
        // The inner tag is set without a range check so that rows can ask for a bad one:
        // limits(12) passes the outer tag and is refused with invalid_choice("12").
        r.action.u.action.tag = action;
        // The text is stored through `replace` whatever the tag is. limits(11, "next-action")
        // expects it back as the inspect text, so both alternatives have to keep their text at the
        // same place in u. Tags 1 to 9 carry no text and are used without one.
        if (action_text) r.action.u.action.u.replace.text = heap_text(action_text);
    });
}

// ---- string and named rulesets --------------------------------------------

const binding_type kStringRule = BINDING_RECORD(string_ruleset_rule, string_ruleset_rule, "rule");
const binding_type kStringFallthrough =
    BINDING_RECORD(string_ruleset_fallthrough, string_ruleset_fallthrough, "fallthrough");
// Any number of rules, then a required fallthrough, then an optional match-length with presence
// bit 1. The content, message and inline rulesets follow the same order under their own roots.
const binding_type kStringRuleset = BINDING_RECORD(stringRulesetType, stringRulesetType, "rules");
// Reads name before enabled, the reverse of the string rules, so its presence bits are name = 1,
// enabled = 2 and value = 4. The action is stored without the extra choice level, which is why the
// rows read r.action.tag directly.
const binding_type kNamedRule = BINDING_RECORD(named_ruleset_rule, named_ruleset_rule, "rule");
const binding_type kNamedFallthrough =
    BINDING_RECORD(named_ruleset_fallthrough, named_ruleset_fallthrough, "fallthrough");
const binding_type kNamedRuleset = BINDING_RECORD(named_ruleset, named_ruleset, "ports");
// Its alert-action-list is itself a set of named rules with a required fallthrough, so a category
// without one is refused as incomplete.
const binding_type kSignatureCategory = BINDING_RECORD(signature_category, signature_category, "signature-category");
const binding_type kSignatureCategories =
    BINDING_RECORD(signature_category_list, signature_category_list, "signature-category-list");
// Covers the optional part of a named rule: tag 0 for none, 1 for a single value, 2 for a range of
// lower and upper. Decoding stops at the action, which is then reported as unexpected because the
// record has no place for it.
const binding_type kNamedRuleValue = INLINE_TYPE(named_rule_value, "rule", "named_ruleset_rule");
const binding_type kNamedRuleRange = INLINE_TYPE(named_rule_range, "rule", "named_ruleset_rule");

// "<fallthrough>" holding one empty action element.
std::string fallthrough(const std::string &action) { return layout("fallthrough", {"<" + action + "/>"}); }

// The writer's layout two levels deep: `children` of `tag`, each a complete
// element or a nested layout (whose lines move in by one level).
std::string nested(const std::string &tag, const std::vector<std::string> &children) {
    // layout() places its children one level in, but a child that is a layout itself has further
    // lines that were indented as if it stood alone. These are moved in here before the outer
    // layout is built.
    std::vector<std::string> moved;
    for (const std::string &child : children) {
        std::string out;
        for (char c : child) {
            out += c;
            // Three spaces go in after each line break, so a line nested through several calls
            // gains three per enclosing call. Line breaks inside text content would be shifted as
            // well, so the children passed in must not hold multi-line text.
            if (c == '\n') out += "   ";
        }
        moved.push_back(out);
    }
    return layout(tag, moved);
}

// ---- message rulesets ---------------------------------------------------------

const binding_type kMessageRule = BINDING_RECORD(message_ruleset_rule, message_ruleset_rule, "rule");
const binding_type kMessageFallthrough =
    BINDING_RECORD(message_ruleset_fallthrough, message_ruleset_fallthrough, "fallthrough");
const binding_type kMessageRuleset = BINDING_RECORD(messageRulesetType, messageRulesetType, "content-types");
const binding_type kMessageAction = BINDING_RECORD(message_action, message_action, "fallthrough");
const binding_type kMessageActionElement = BINDING_RECORD(message_action_element, message_action_element, "action");
const binding_type kCloakActionElement = BINDING_RECORD(cloak_action_element, cloak_action_element, "action");
const binding_type kActionOrCloakElement = BINDING_RECORD(action_or_cloak_element, action_or_cloak_element, "action");
const binding_type kMessageActionChoice = INLINE_TYPE(message_action_choice, "fallthrough", "message_action");
// Unlike the other inline choices, this record includes the log, alarm and flag group. Its row
// therefore expects "<block/>" followed directly by the flag element, with no enclosing element
// and no line break between them.
const binding_type kCloakAction = INLINE_TYPE(cloak_action, "action", "cloak_action_element");
const binding_type kActionOrCloakChoice = INLINE_TYPE(action_or_cloak_choice, "action", "action_or_cloak_element");

// The attribute pairs of an any-content element.
std::vector<std::pair<std::string, std::string>> attributes(const mgmt_any &any) {
    // The pairs come out in list order, which lets a row check that attributes are neither sorted
    // nor merged: b="2" a="1" has to come back as b, then a.
    std::vector<std::pair<std::string, std::string>> out;
    for (const mgmt_list_node *n = any.attrs.head; n != nullptr; n = n->next) {
        const auto *a = static_cast<const mgmt_any_attr *>(n->data);
        // A null name or value is turned into the empty text, because building a std::string from
        // a null pointer is undefined behaviour.
        out.emplace_back(a->name ? a->name : "", a->value ? a->value : "");
    }
    return out;
}

// ---- content and inline rulesets ------------------------------------------

const binding_type kContentRule = BINDING_RECORD(content_ruleset_rule, content_ruleset_rule, "rule");
const binding_type kContentFallthrough =
    BINDING_RECORD(content_ruleset_fallthrough, content_ruleset_fallthrough, "fallthrough");
const binding_type kContentRuleset = BINDING_RECORD(contentRulesetType, contentRulesetType, "content-rules");
// Has the match and the action of a content rule but no content-actions, so that element is
// reported as unexpected and skipped when it follows the action.
const binding_type kInlineRule = BINDING_RECORD(inline_ruleset_rule, inline_ruleset_rule, "rule");
const binding_type kInlineFallthrough =
    BINDING_RECORD(inline_ruleset_fallthrough, inline_ruleset_fallthrough, "fallthrough");
const binding_type kInlineRuleset = BINDING_RECORD(inlineRulesetType, inlineRulesetType, "rules");
// The choice has one alternative, so its tag is 1 and the kind of match is in the inner tag.
// Decoding the rule's children takes the match and reports the action after it.
const binding_type kInlineMatch = INLINE_TYPE(inline_ruleset_match, "rule", "inline_ruleset_rule");
const binding_type kContentMatch = INLINE_TYPE(content_rule_match, "rule", "content_ruleset_rule");

// ---- address, domain and category lists -------------------------------------

const binding_type kExtendedIpList = BINDING_RECORD(extendedIPlist, ipv4ListType, "extendedIPlist");
const binding_type kDomainNameList = BINDING_RECORD(domainNameListType, domainNameListType, "domains");
const binding_type kExtendedDnsList = BINDING_RECORD(extendedDNSlist, domainCryptListType, "extendedDNSlist");
const binding_type kCatList = BINDING_RECORD(proxy_cat_list, proxy_cat_list, "cat-list");

// Names the counter in the error for an empty list. The prefix is the type that holds the list:
// for addresses and crypt domains that is the inner element's type, hence the suffix, while
// domainNameListType holds its list directly.
const std::string kAddressCount = "ipv4ListType_addresses._elemList.count";
const std::string kDomainCount = "domainNameListType._elemList.count";
const std::string kCryptCount = "domainCryptListType_domains._elemList.count";

// Makes an item for the row that calls ipv4ListType_addresses_append itself, without add_item, in
// order to check the returned count. The text is set only when the allocation succeeded, and null
// is passed on otherwise.
mgmt_text *new_text(const std::string &s) {
    auto *t = static_cast<mgmt_text *>(_mgmtapi_mem_alloc(sizeof(mgmt_text)));
    if (t != nullptr) t->text = heap_text(s);
    return t;
}

// ---- mail encryption and exception rules ---------------------------------------

const binding_type kTransport = BINDING_RECORD(proxy_transport, proxy_transport, "transport");
const binding_type kTransportRule = BINDING_RECORD(proxy_transport_rule, proxy_transport_rule, "rule");
const binding_type kBody = BINDING_RECORD(proxy_body, proxy_body, "body");
const binding_type kBodyRule = BINDING_RECORD(proxy_body_rule, proxy_body_rule, "rule");
const binding_type kAuth = BINDING_RECORD(proxy_auth, proxy_auth, "auth");
const binding_type kAuthRule = BINDING_RECORD(proxy_auth_rule, proxy_auth_rule, "rule");
// A list of rules that may be empty. Sender and recipient keep their content as raw markup, while
// the action's text is decoded.
const binding_type kExceptions = BINDING_RECORD(proxy_exceptions, proxy_exceptions, "exceptions");
const binding_type kExceptionsRule = BINDING_RECORD(proxy_exceptions_rule, proxy_exceptions_rule, "rule");
const binding_type kExceptionsAction = INLINE_TYPE(proxy_exceptions_action, "rule", "proxy_exceptions_rule");
// Stored as the index of its token: source 0, recipients 1, body 2, may 3, must_not 4. Tokens
// match exactly, so neither a hyphen in place of the underscore nor a leading blank is accepted.
const binding_type kClientOption = BINDING_SIMPLE(client_option, "client-option");
const binding_type kServerOption = BINDING_SIMPLE(server_option, "server-option");
const binding_type kBodyAction = BINDING_SIMPLE(body_action, "action");

// Builds the smallest complete transport rule. `head` goes in front of the four required elements
// because enabled and name come before them; transport_rule({"<enabled/>", "<name/>"}) gives a
// six-element rule.
std::string transport_rule(const std::vector<std::string> &head = {}) {
    std::vector<std::string> children = head;
    for (const std::string &c : {element("client-option", "may"), element("from-domain", "a.example"),
                                 element("server-option", "preferred"), element("to-domain", "b.example")})
        children.push_back(c);
    return layout("rule", children);
}

// ---- model-keyed limits, reputation thresholds and DLP references ------------

const binding_type kScanLimits = BINDING_RECORD(scan_limit_list, Scan_Limit_List_Type, "scan-limit-list");
const binding_type kMaxThreads = BINDING_RECORD(max_threads_list, Max_Threads_List_Type, "max-threads-list");
const binding_type kMaxScanFileSize =
    BINDING_RECORD(max_scan_file_size_list, Max_Scan_File_Size_List_Type, "max-scan-file-size-list");
const binding_type kVodMaxScanFileSize =
    BINDING_RECORD(vod_max_scan_file_size_list, Vod_Max_Scan_File_Size_List_Type, "vod-max-scan-file-size-list");
const binding_type kReputation = BINDING_RECORD(reputation_authority, reputation_authority, "reputation-authority");
// The threshold runs from 1 to 49 with a default of 10, while the block type takes 51 to 100 with
// a default of 90. A threshold of 50 is in neither range, and each type refuses it under its own
// name.
const binding_type kBypass = BINDING_RECORD(raBypassType, raBypassType, "bypass");
const binding_type kBlock = BINDING_RECORD(raBlockType, raBlockType, "block");
const binding_type kDlpSensors = BINDING_RECORD(dlp_sensor_ref_list, dlp_sensor_ref_list, "dlp-sensor-list");
const binding_type kDlpSensorRef = BINDING_SIMPLE(DLPSensorRefType, "dlp-sensor");
// Stored as an index: request 0, response 1, both 2. Any higher number is written as "_UNKNOWN_",
// so encoding does not fail for it.
const binding_type kDlpDirection = BINDING_SIMPLE(dlp_scan_direction, "dlp-scan-direction");

// A model list of {model, value} items under `list`/`item`.
std::string model_list(const std::string &list, const std::string &item,
                       const std::vector<std::pair<std::string, std::string>> &entries) {
    // Entries keep their order and may repeat a model, since nothing here or in the list types
    // treats the model as a unique key. The value is passed as text so that rows can use numbers
    // outside 32 bits, such as "4294967296" or "-1".
    std::vector<std::string> children;
    for (const auto &e : entries)
        children.push_back(layout(item, {element("model", e.first), element("value", e.second)}));
    // Each item spans several lines, so nested() and not layout() has to build the outer list;
    // otherwise the expected indentation of model and value would be one level short.
    return nested(list, children);
}

// Adds nothing to BindingTest; it gives the tests a suite name of their own and the base's run().
class QvTypes : public BindingTest {};

// The numeric rows separate three kinds of failure. An 8-bit kind of 33 can be stored but breaks
// the limit of 32, giving a constraint error; 256 does not fit and is too big; -1 stops at the
// minus sign as a bad character. Ports are read signed, so there -1 parses and breaks the range
// instead, and 2147483648 is the first value too big. Writing applies the same limits, so a record
// holding 33 is refused as well.
TEST_F(QvTypes, ProxyKindsTextsAndAddresses) {
    // The texts follow different rules for being empty: the numbers and both address types refuse
    // it, while templates, domain names and protected names accept it. In a template a hexadecimal
    // run passes with four digits ("%0x0D0A%") but not with none or three, and the line break
    // token is case-sensitive, so "%crlf%" is refused.
    run(kSchema, {
        // Proxy kinds: 8-bit unsigned, held to 0..32.
        {&kProxyAction, element("proxy-type", "32"), 0, kSame, {}, xsd::agrees, {}, holds<uint8_t>(32)},
        ok(kProxyAction, "0"),
        fails(kProxyAction, "33", MGMT_BIND_CONSTRAINT, constraint("Proxy_Action_Type", "33")),
        fails(kProxyAction, "256", MGMT_BIND_TOO_BIG, kTooBig),
        fails(kProxyAction, "-1", MGMT_BIND_BAD_CHARACTER, kBadCharacter),
        fails(kProxyAction, "", MGMT_BIND_EMPTY_VALUE, kNoContent),
        refuses_to_write(kProxyAction, value<uint8_t>(33), MGMT_BIND_CONSTRAINT, constraint("Proxy_Action_Type", "33")),
        fails(kProxyHelper, "33", MGMT_BIND_CONSTRAINT, constraint("Proxy_Helper_Type", "33")),
        ok(kProxyHelper, "32"),
        // Characters, not bytes; no minimum.
        ok(kTypeAttr, chars(32)),
        ok(kTypeAttr, "client, EXPLICIT"),
        ok(kTypeAttr, ""),
        fails(kTypeAttr, chars(33), MGMT_BIND_CONSTRAINT, constraint("Proxy_Type_Attr_Type", chars(33))),
        refuses_to_write(kTypeAttr, text(chars(33)), MGMT_BIND_CONSTRAINT,
                         constraint("Proxy_Type_Attr_Type", chars(33))),
        // Free texts: anything, kept as it stands; CDATA stays CDATA.
        ok(kProxyString, ""),
        ok(kProxyMagic, "  \xc3\xa9 100% "),
        ok(kProxyMessage, "<![CDATA[<b>denied</b> 50%]]>"),
        ok(kProxyAlarm, "a &amp; b"),
        ok(kHelperName, repeat("h", 300)),

        // Templates: "%" only doubled, as a hexadecimal run, or as the line break.
        ok(kBuffer, ""),
        ok(kBuffer, "a%%b"),
        ok(kBuffer, "%0x0D0A%"),
        ok(kBuffer, "line%CRLF%next"),
        fails(kBuffer, "100%", MGMT_BIND_PATTERN, pattern("bufferType", "100%")),
        fails(kBuffer, "%0x%", MGMT_BIND_PATTERN, pattern("bufferType", "%0x%")),
        fails(kBuffer, "%0xABC%", MGMT_BIND_PATTERN, pattern("bufferType", "%0xABC%")),
        fails(kBuffer, "%crlf%", MGMT_BIND_PATTERN, pattern("bufferType", "%crlf%")),
        refuses_to_write(kBuffer, text("50%"), MGMT_BIND_PATTERN, pattern("bufferType", "50%")),

        // IPv4: four parts of 0..255 without leading zeros, separated by dots only.
        ok(kIpv4, "0.0.0.0"),
        ok(kIpv4, "255.255.255.255"),
        ok(kIpv4, "10.249.25.9"),
        fails(kIpv4, "256.1.1.1", MGMT_BIND_PATTERN, pattern("ipv4AddrType", "256.1.1.1")),
        fails(kIpv4, "1.2.3", MGMT_BIND_PATTERN, pattern("ipv4AddrType", "1.2.3")),
        fails(kIpv4, "01.2.3.4", MGMT_BIND_PATTERN, pattern("ipv4AddrType", "01.2.3.4")),
        fails(kIpv4, "1x2x3x4", MGMT_BIND_PATTERN, pattern("ipv4AddrType", "1x2x3x4")),
        fails(kIpv4, "", MGMT_BIND_PATTERN, pattern("ipv4AddrType", "")),
        refuses_to_write(kIpv4, text("1.2.3.4.5"), MGMT_BIND_PATTERN, pattern("ipv4AddrType", "1.2.3.4.5")),
        // IPv6: zone and bar optional; no dotted IPv4 part.
        ok(kIpv6, "eth0|fe80::1"),
        ok(kIpv6, "::"),
        ok(kIpv6, "2001:db8:0:0:0:0:0:1"),
        fails(kIpv6, "::ffff:1.2.3.4", MGMT_BIND_PATTERN, pattern("ipv6AddrType", "::ffff:1.2.3.4")),
        fails(kIpv6, "", MGMT_BIND_PATTERN, pattern("ipv6AddrType", "")),

        // Domain names: lower case, "*" only as the whole first label, the empty text.
        ok(kDomainName, "*.example.com"),
        ok(kDomainName, "mail+1.ex-ample.com."),
        ok(kDomainName, ""),
        fails(kDomainName, "Example.com", MGMT_BIND_PATTERN, pattern("domainNameType", "Example.com")),
        fails(kDomainName, "a.*.com", MGMT_BIND_PATTERN, pattern("domainNameType", "a.*.com")),
        fails(kDomainName, "a_b.com", MGMT_BIND_PATTERN, pattern("domainNameType", "a_b.com")),
        // E-mail names: a local part (or "*"), "@", labels (or "*").
        ok(kEmailName, "first.last%x@example.com"),
        ok(kEmailName, "*@*"),
        ok(kEmailName, "User@Example.COM."),
        fails(kEmailName, "user", MGMT_BIND_PATTERN, pattern("emailNameType", "user")),
        fails(kEmailName, "a b@example.com", MGMT_BIND_PATTERN, pattern("emailNameType", "a b@example.com")),
        fails(kEmailName, "user@", MGMT_BIND_PATTERN, pattern("emailNameType", "user@")),
        // Protected names: an optional lower-case local part, then a domain name.
        ok(kAuthProtect, "example.com"),
        ok(kAuthProtect, "*@example.com"),
        ok(kAuthProtect, "a.b-c+d@mail.example.com"),
        ok(kAuthProtect, ""),
        fails(kAuthProtect, "A@example.com", MGMT_BIND_PATTERN, pattern("authProtectNameType", "A@example.com")),
        fails(kAuthProtect, "a,b@example.com", MGMT_BIND_PATTERN, pattern("authProtectNameType", "a,b@example.com")),
        fails(kAuthProtect, "a@b@example.com", MGMT_BIND_PATTERN, pattern("authProtectNameType", "a@b@example.com")),

        // Ports and rule sources: read signed, held to 0..65535.
        {&kPortType, element("port", "65535"), 0, kSame, {}, xsd::agrees, {}, holds<int32_t>(65535)},
        ok(kPortType, "0"),
        fails(kPortType, "65536", MGMT_BIND_CONSTRAINT, constraint("portType", "65536")),
        fails(kPortType, "-1", MGMT_BIND_CONSTRAINT, constraint("portType", "-1")),
        fails(kPortType, "2147483648", MGMT_BIND_TOO_BIG, kTooBig),
        fails(kPortType, "", MGMT_BIND_EMPTY_VALUE, kNoContent),
        refuses_to_write(kPortType, value<int32_t>(-1), MGMT_BIND_CONSTRAINT, constraint("portType", "-1")),
        ok(kContentSource, "65535"),
        fails(kContentSource, "65536", MGMT_BIND_CONSTRAINT, constraint("contentSourceType", "65536")),
        refuses_to_write(kContentSource, value<int32_t>(70000), MGMT_BIND_CONSTRAINT,
                         constraint("contentSourceType", "70000")),
    });
}

// Contrasts three kinds of record: a list that may be empty, a pair of required flags in fixed
// order, and a set of optional members in free order. A flag out of order gives two errors,
// unexpected for the element found and then missing for the one still needed.
TEST_F(QvTypes, BypassListRangeAndContentActions) {
    // A repeated dest-port fails in one of two ways. While other members are still unread it is
    // reported as a duplicate; once the five have been read, nothing more can follow and the same
    // element is reported as unexpected.
    run(kSchema, {
        // The bypass list: any number of addresses, in document order.
        reads(kBypassList, "<bypass-list/>", kSame, look<proxy_bypass_list>([](const proxy_bypass_list &r) {
                  EXPECT_EQ(r._elemList.count, 0u);
              })),
        reads(kBypassList, layout("bypass-list", {element("bypass", "10.0.0.1"), element("bypass", "10.0.0.2")}), kSame,
              look<proxy_bypass_list>([](const proxy_bypass_list &r) {
                  // Comparing the whole vector also checks the order, which a count of 2 would
                  // not.
                  EXPECT_EQ(texts(r._elemList), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
              })),
        refuses(kBypassList, layout("bypass-list", {element("bypass", "10.0.0.256")}), MGMT_BIND_PATTERN,
                {pattern("ipv4AddrType", "10.0.0.256")}),
        writes(kBypassList, kUntouched, "<bypass-list/>"),
        writes(kBypassList, set<proxy_bypass_list>([](proxy_bypass_list &r) {
                   // Goes through the list type's own append function, so the row covers that
                   // function and the encoder in one pass.
                   add_item<mgmt_text>(r._elemList, [](mgmt_text &t) { t.text = heap_text("192.168.0.1"); },
                                       proxy_bypass_list_append);
               }),
               layout("bypass-list", {element("bypass", "192.168.0.1")})),
        refuses_to_write(kBypassList, set<proxy_bypass_list>([](proxy_bypass_list &r) {
                             // An IPv6 address is put straight onto the list. The row expects the
                             // refusal from encoding, which shows that the items are checked when
                             // written and not only when read.
                             add_item<mgmt_text>(r._elemList, [](mgmt_text &t) { t.text = heap_text("::1"); });
                         }),
                         MGMT_BIND_PATTERN, pattern("ipv4AddrType", "::1")),

        // The range switch: both flags required, in order.
        reads(kRange, layout("range", {element("enabled", "true"), element("log", "false")}), kSame,
              look<proxy_range>([](const proxy_range &r) {
                  // Flags are held as integers, 1 for true and 0 for false.
                  EXPECT_EQ(r.enabled, 1);
                  EXPECT_EQ(r.log, 0);
              })),
        refuses(kRange, "<range><enabled>true</enabled></range>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        refuses(kRange, "<range><log>true</log></range>", MGMT_BIND_MISSING_REQUIRED, {unexpected("log"), kMissing}),
        refuses(kRange, "<range><enabled/><log>true</log></range>", MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        writes(kRange, kUntouched, layout("range", {element("enabled", "false"), element("log", "false")})),

        // Content actions: any order, kept; an empty element takes its default and is present.
        reads(kContentActions, "<content-actions><ipv4-dest/></content-actions>",
              encodes(layout("content-actions", {element("ipv4-dest", "0.0.0.0")})),
              look<content_actions>([](const content_actions &r) {
                  EXPECT_EQ(r.presence, 1u << 1);
                  EXPECT_EQ(text_of(r.ipv4_dest), "0.0.0.0");
              })),
        reads(kContentActions, "<content-actions><ipv6-dest/><ssl-offload/><tls-dest-port/></content-actions>",
              encodes(layout("content-actions", {element("ipv6-dest", "::1"), element("ssl-offload", "false"),
                                                 element("tls-dest-port", "0")}))),
        reads(kContentActions,
              layout("content-actions", {element("dest-port", "8080"), element("ssl-offload", "true"),
                                         element("ipv6-dest", "eth0|fe80::1"), element("tls-dest-port", "443"),
                                         element("ipv4-dest", "10.1.2.3")}),
              kSame, look<content_actions>([](const content_actions &r) {
                  // The bits are ssl-offload 0, ipv4-dest 1, ipv6-dest 2, dest-port 3 and
                  // tls-dest-port 4. With the five members present they add up to 0x1f.
                  EXPECT_EQ(r.presence, 0x1fu);
                  EXPECT_EQ(r.dest_port, 8080);
                  EXPECT_EQ(r.tls_dest_port, 443);
                  // `order` holds the member numbers as they were read. The document has
                  // dest-port, ssl-offload, ipv6-dest, tls-dest-port, ipv4-dest, hence 3, 0, 2, 4,
                  // 1. The encoder has to follow this for kSame to hold; after init the members go
                  // out in number order.
                  EXPECT_EQ(std::vector<int>(r.order, r.order + 5), (std::vector<int>{3, 0, 2, 4, 1}));
              })),
        refuses(kContentActions, "<content-actions><dest-port>1</dest-port><dest-port>2</dest-port></content-actions>",
                MGMT_BIND_DUPLICATE, {kDuplicate}),
        refuses(kContentActions,
                "<content-actions><ssl-offload/><ipv4-dest/><ipv6-dest/><dest-port/><tls-dest-port/>"
                "<dest-port>2</dest-port></content-actions>",
                MGMT_BIND_UNEXPECTED_ELEMENT, {unexpected("dest-port")}),
        refuses(kContentActions, "<content-actions><dest-port>65536</dest-port></content-actions>",
                MGMT_BIND_CONSTRAINT, {constraint("portType", "65536")}),
        refuses(kContentActions, "<content-actions><ipv4-dest>1.2.3.04</ipv4-dest></content-actions>",
                MGMT_BIND_PATTERN, {pattern("ipv4AddrType", "1.2.3.04")}),
        // Init gives the defaults without presence: nothing is written until a bit is set.
        writes(kContentActions, kUntouched, "<content-actions/>"),
        writes(kContentActions, set<content_actions>([](content_actions &r) { r.presence = 0x1f; }),
               layout("content-actions", {element("ssl-offload", "false"), element("ipv4-dest", "0.0.0.0"),
                                          element("ipv6-dest", "::1"), element("dest-port", "0"),
                                          element("tls-dest-port", "0")})),
        refuses_to_write(kContentActions, set<content_actions>([](content_actions &r) {
                             // The bit has to be set for the row to mean anything, since a member
                             // without its bit is not written and so its value would not be
                             // checked.
                             r.presence = 1u << 4;
                             // One above the highest port. The field is wider than the range, so
                             // the record can hold the value and only the constraint stops it.
                             r.tls_dest_port = 65536;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("portType", "65536")),
    });
}

// Misplaced elements are skipped with a report and decoding goes on. That succeeds when a required
// action still follows, as in <log>true</log><deny/>, and the skipped log does not come back in
// the output. When no action follows, the same report is joined by the missing-element failure.
TEST_F(QvTypes, ProxyLimits) {
    // The position is the action tag minus one, so the order must not change: "allow" is tag 1 and
    // "warn" tag 9. Replace (10) and inspect (11) are left out because they carry text and have
    // rows of their own.
    const char *const names[] = {"allow", "strip", "deny", "drop", "block", "lock", "scan", "quarantine", "warn"};
    // The table is a local vector, unlike in the other tests, because the loop below adds two rows
    // for each plain action before everything runs at once.
    std::vector<binding_row> rows = {
        // One action element, then log, alarm and flag in this order.
        reads(kLimits, layout("limits", {"<deny/>", element("log", "true")}), kSame,
              look<proxy_limits>([](const proxy_limits &r) {
                  // The outer tag says that the single alternative was taken; the inner one, 3, is
                  // deny.
                  EXPECT_EQ(r.action.tag, 1);
                  EXPECT_EQ(r.action.u.action.tag, 3);
                  // Only log was given, so bit 0 alone is set; an absent alarm or flag leaves its
                  // bit clear.
                  EXPECT_EQ(r.log_alarm_flag.presence, 1u);
                  EXPECT_EQ(r.log_alarm_flag.log, 1);
              })),
        reads(kLimits, layout("limits", {"<warn/>", element("log", "false"), element("alarm", "a&amp;b"),
                                         element("flag", "-2147483648")}),
              kSame),
        reads(kLimits, layout("limits", {element("replace", "blocked%CRLF%")}), kSame,
              look<proxy_limits>([](const proxy_limits &r) {
                  EXPECT_EQ(r.action.u.action.tag, 10);
                  EXPECT_EQ(text_of(r.action.u.action.u.replace), "blocked%CRLF%");
                  // With nothing after the action the record's own presence stays 0, which tells
                  // the encoder to leave the whole group out.
                  EXPECT_EQ(r.presence, 0u);
              })),
        reads(kLimits, "<limits><inspect/></limits>", encodes(layout("limits", {element("inspect", "")})),
              look<proxy_limits>([](const proxy_limits &r) { EXPECT_EQ(r.action.u.action.tag, 11); })),
        refuses(kLimits, "<limits><replace>50%</replace></limits>", MGMT_BIND_PATTERN, {pattern("bufferType", "50%")}),
        refuses(kLimits, "<limits><allow>x</allow></limits>", MGMT_BIND_BAD_CHARACTER, {kBadCharacter}),
        refuses(kLimits, "<limits><deny><why/></deny></limits>", MGMT_BIND_BAD_CHARACTER, {kBadCharacter}),
        // A group member out of order is left to the holder, which skips it.
        reads(kLimits, "<limits><scan/><flag>-1</flag><log>true</log></limits>",
              encodes(layout("limits", {"<scan/>", element("flag", "-1")})),
              look<proxy_limits>([](const proxy_limits &r) {
                  // The flag was read first and set bit 2. The log after it comes too late, is
                  // reported and skipped, and leaves bit 0 clear, so the output holds only scan
                  // and flag.
                  EXPECT_EQ(r.log_alarm_flag.presence, 1u << 2);
                  EXPECT_EQ(r.log_alarm_flag.flag, -1);
              }),
              {unexpected("log")}, xsd::binding_only),
        // The action is required and comes first.
        refuses(kLimits, "<limits><log>true</log></limits>", MGMT_BIND_MISSING_REQUIRED, {unexpected("log"), kMissing}),
        refuses(kLimits, "<limits/>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        reads(kLimits, "<limits><log>true</log><deny/></limits>", encodes(layout("limits", {"<deny/>"})), {},
              {unexpected("log")}, xsd::binding_only),
        refuses(kLimits, "<limits><deny/><flag/></limits>", MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        refuses(kLimits, "<limits><deny/><flag>1x</flag></limits>", MGMT_BIND_BAD_CHARACTER, {kBadCharacter}),
        refuses(kLimits, "<limits><deny/><flag>2147483648</flag></limits>", MGMT_BIND_TOO_BIG, {kTooBig}),
        refuses(kLimits, "<limits><deny/><log>yes</log></limits>", MGMT_BIND_INVALID_VALUE,
                {"Invalid value specification"}),

        // Encoding: no action after Init; tags outside their ranges.
        refuses_to_write(kLimits, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        refuses_to_write(kLimits, set<proxy_limits>([](proxy_limits &r) { r.action.tag = 1; }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        refuses_to_write(kLimits, set<proxy_limits>([](proxy_limits &r) { r.action.tag = 2; }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("2")),
        refuses_to_write(kLimits, limits(12), MGMT_BIND_INVALID_CHOICE, invalid_choice("12")),
        refuses_to_write(kLimits, limits(10, "100%"), MGMT_BIND_PATTERN, pattern("bufferType", "100%")),
        writes(kLimits, limits(11, "next-action"), layout("limits", {element("inspect", "next-action")})),
        writes(kLimits, limits(10), layout("limits", {element("replace", "")})),
        // The group is written when its bit is set, each member by its own bit.
        writes(kLimits, [](void *r) {
                   // Applies the action filler to the record at once and then adds the group by
                   // hand; deny is tag 3.
                   limits(3)(r);
                   auto &l = *static_cast<proxy_limits *>(r);
                   // The log and flag bits without the alarm's. Log keeps its initial 0 and is
                   // written as "false", flag is written as 7, and alarm is left out.
                   l.log_alarm_flag.presence = 1u | 4u;
                   l.log_alarm_flag.flag = 7;
                   // The outer bit switches the group on as a whole. The next row leaves it clear
                   // while the group's log bit is set, and there only the action is written, so
                   // code that fills a record has to set both.
                   l.presence = 1u;
               },
               layout("limits", {"<deny/>", element("log", "false"), element("flag", "7")})),
        writes(kLimits, [](void *r) {
                   limits(3)(r);
                   static_cast<proxy_limits *>(r)->log_alarm_flag.presence = 1u;
               },
               layout("limits", {"<deny/>"})),
    };
    // Each tag gets a reading and a writing row, so a name table that is wrong the same way in
    // both directions is still caught against `names`.
    for (uint16_t tag = 1; tag <= 9; ++tag) {
        // Tags start at 1 because 0 means that no action was chosen; tag 3 gives names[2], "deny".
        const std::string name = names[tag - 1];
        // The tag is captured by copy since the check runs after the loop has ended.
        rows.push_back(reads(kLimits, layout("limits", {"<" + name + "/>"}), kSame,
                             look<proxy_limits>([tag](const proxy_limits &r) {
                                 EXPECT_EQ(r.action.u.action.tag, tag);
                             })));
        rows.push_back(writes(kLimits, limits(tag), layout("limits", {"<" + name + "/>"})));
    }
    // Runs after the loop so that the fixed rows and the eighteen generated ones go through in one
    // pass.
    run(kSchema, rows);
}

// Decoding and encoding name a missing choice differently: an element with no alternative in it
// reports "?", while a record never filled reports its tag, "0". Inline types show how far their
// decoder goes, as they write back just the part they own.
TEST_F(QvTypes, ActionsMatchesAndGroupsOfTheirOwn) {
    // The "%" rule applies to the string match alone. "5%" is refused there, whereas a regexp
    // ending in "%$" and even unbalanced patterns such as "[unclosed" are carried without being
    // interpreted.
    run(kSchema, {
        // Types whose content stands in a holder, under an element of the test's.
        reads(kRulesetAction, layout("action", {"<quarantine/>"}), kSame,
              look<ruleset_action>([](const ruleset_action &r) { EXPECT_EQ(r.tag, 8); })),
        refuses(kRulesetAction, "<action/>", MGMT_BIND_INVALID_CHOICE, {invalid_choice("?")}),
        refuses_to_write(kRulesetAction, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        reads(kEmptyAction, "<allow/>", kSame),
        refuses(kEmptyAction, "<allow>text</allow>", MGMT_BIND_BAD_CHARACTER, {kBadCharacter}),
        reads(kLogAlarmFlag, layout("log-alarm-flag", {element("alarm", ""), element("flag", "0")}), kSame,
              look<log_alarm_flag>([](const log_alarm_flag &r) { EXPECT_EQ(r.presence, 6u); })),
        reads(kLogAlarmFlag, "<log-alarm-flag/>", kSame),
        writes(kLogAlarmFlag, set<log_alarm_flag>([](log_alarm_flag &r) {
                   // The bits for log, alarm and flag are set, but flag itself is not assigned. It
                   // is still written, as 0, because the bit decides what is written and init
                   // supplies the value.
                   r.presence = 7;
                   r.log = 1;
                   r.alarm.text = heap_text("x");
               }),
               layout("log-alarm-flag", {element("log", "true"), element("alarm", "x"), element("flag", "0")})),
        // Matches: only a string is tested; patterns and regular expressions are carried.
        reads(kRulesetMatch, layout("match", {element("pattern", "*.exe(")}), kSame,
              look<ruleset_match>([](const ruleset_match &r) { EXPECT_EQ(r.tag, 2); })),
        reads(kRulesetMatch, layout("match", {element("regexp", "[unclosed")}), kSame),
        reads(kRulesetMatch, layout("match", {element("string", "a%%b")}), kSame),
        refuses(kRulesetMatch, layout("match", {element("string", "5%")}), MGMT_BIND_PATTERN,
                {pattern("bufferType", "5%")}),
        refuses_to_write(kRulesetMatch, set<ruleset_match>([](ruleset_match &r) { r.tag = 4; }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("4")),
        refuses_to_write(kRulesetMatch, set<ruleset_match>([](ruleset_match &r) {
                             // Tag 1 is the string match, the one alternative whose text is
                             // checked, so a lone "%" is refused on writing too.
                             r.tag = 1;
                             r.u.string.text = heap_text("%");
                         }),
                         MGMT_BIND_PATTERN, pattern("bufferType", "%")),
        writes(kRulesetMatch, set<ruleset_match>([](ruleset_match &r) {
                   // With tag 3 the text holds a single "%" and is written unchanged, which the
                   // string match above would refuse.
                   r.tag = 3;
                   r.u.regexp.text = heap_text("^a.*%$");
               }),
               layout("match", {element("regexp", "^a.*%$")})),
        // Action groups.
        reads(kStringRuleAction, layout("fallthrough", {"<drop/>", element("alarm", "a")}), kSame,
              look<string_rule_action>([](const string_rule_action &r) {
                  // Three levels show here: the choice was taken (1), the action is drop (4), and
                  // bit 0 of the record says that the group after the action was read.
                  EXPECT_EQ(r.choice.tag, 1);
                  EXPECT_EQ(r.choice.u.action.tag, 4);
                  EXPECT_EQ(r.presence, 1u);
                  EXPECT_EQ(text_of(r.log_alarm_flag.alarm), "a");
              })),
        refuses(kStringRuleAction, "<fallthrough><alarm>a</alarm></fallthrough>", MGMT_BIND_MISSING_REQUIRED,
                {unexpected("alarm"), kMissing}),
        reads(kContentRuleAction, layout("fallthrough", {"<block/>"}), kSame),
        reads(kContentRuleActionElement, layout("action", {"<lock/>", element("log", "true")}), kSame,
              look<content_rule_action_element>([](const content_rule_action_element &r) {
                  // The element type wraps the group type in its `action` member, so the path is
                  // one step longer than for the fallthrough form. Tag 6 is lock.
                  EXPECT_EQ(r.action.choice.u.action.tag, 6);
                  EXPECT_EQ(r.action.log_alarm_flag.log, 1);
              })),
        // Single-alternative choices of their own: they read the children of the
        // element they are given and write only their alternative.
        reads(kLimitsAction, layout("limits", {element("replace", "r")}), encodes(element("replace", "r")),
              look<proxy_limits_action>([](const proxy_limits_action &r) {
                  // Tag 10 is replace, reached without the proxy_limits record around it.
                  EXPECT_EQ(r.tag, 1);
                  EXPECT_EQ(r.u.action.tag, 10);
              })),
        refuses(kLimitsAction, "<limits/>", MGMT_BIND_INVALID_CHOICE, {invalid_choice("?")}),
        reads(kStringRuleActionChoice, layout("fallthrough", {"<allow/>"}), encodes("<allow/>")),
        reads(kContentRuleActionChoice, layout("fallthrough", {"<strip/>"}), encodes("<strip/>")),
    });
}

// Covers the nesting of the ruleset: rules, their matches and actions, then the required
// fallthrough and an optional match-length. The length is unsigned, so "-1" is a bad character and
// 4294967296 too big, while 0 and 4294967295 are kept.
TEST_F(QvTypes, StringRulesets) {
    // Holds every optional member of a string rule in the one order the decoder accepts: enabled,
    // name, match, action, log, common-name. It can therefore be expected back unchanged.
    const std::string full_rule = layout("rule", {element("enabled", "true"), element("name", "a"),
                                                  element("pattern", "*.exe"), "<deny/>", element("log", "true"),
                                                  element("common-name", "x")});
    // The error lists show where decoding gives up. A rule with no match reports the action as
    // unexpected and then the match as missing. A rule with no action reports just the missing
    // part when it ends there, and names common-name first when that stands in the action's place.
    run(kSchema, {
        reads(kStringRuleset, "<rules><fallthrough><allow/></fallthrough></rules>",
              encodes(nested("rules", {fallthrough("allow")})),
              look<stringRulesetType>([](const stringRulesetType &r) {
                  // No rule is needed: an empty list with a fallthrough is a complete ruleset.
                  // Presence 0 means that match-length was absent.
                  EXPECT_EQ(r.rule.count, 0u);
                  EXPECT_EQ(r.fallthrough.action.choice.u.action.tag, 1);
                  EXPECT_EQ(r.presence, 0u);
              })),
        reads(kStringRule, full_rule, kSame, look<string_ruleset_rule>([](const string_ruleset_rule &r) {
                  // Enabled, name and common-name add up to 1 + 2 + 4. The log element is not
                  // counted here; it shows in the action's own group.
                  EXPECT_EQ(r.presence, 7u);
                  EXPECT_EQ(r.match.tag, 1);
                  EXPECT_EQ(r.match.u.match.tag, 2);
                  EXPECT_EQ(text_of(r.match.u.match.u.pattern), "*.exe");
                  EXPECT_EQ(r.action.choice.u.action.tag, 3);
                  EXPECT_EQ(r.action.log_alarm_flag.log, 1);
                  EXPECT_EQ(text_of(r.common_name), "x");
              })),
        // Rules in document order; the match length takes every unsigned 32-bit value.
        reads(kStringRuleset,
              nested("rules", {layout("rule", {element("string", "a%%"), "<allow/>"}),
                               layout("rule", {element("regexp", "b("), "<deny/>"}),
                               layout("rule", {element("pattern", "c"), element("inspect", "next")}),
                               fallthrough("drop"), element("match-length", "4294967295")}),
              kSame, look<stringRulesetType>([](const stringRulesetType &r) {
                  // Collects the inner match tags by walking the nodes: string 1, regexp 3,
                  // pattern 2, in the order of the document and not sorted by tag.
                  std::vector<int> tags;
                  for (const mgmt_list_node *n = r.rule.head; n != nullptr; n = n->next)
                      tags.push_back(static_cast<const string_ruleset_rule *>(n->data)->match.u.match.tag);
                  EXPECT_EQ(tags, (std::vector<int>{1, 3, 2}));
                  // The largest 32-bit value, which would be lost if the field were signed.
                  EXPECT_EQ(r.match_length, 4294967295u);
                  EXPECT_EQ(r.presence, 1u);
              })),
        reads(kStringRuleset, nested("rules", {fallthrough("allow"), element("match-length", "0")}), kSame),
        refuses(kStringRuleset, nested("rules", {fallthrough("allow"), element("match-length", "-1")}),
                MGMT_BIND_BAD_CHARACTER, {kBadCharacter}),
        refuses(kStringRuleset, nested("rules", {fallthrough("allow"), element("match-length", "4294967296")}),
                MGMT_BIND_TOO_BIG, {kTooBig}),
        refuses(kStringRuleset, nested("rules", {fallthrough("allow"), "<match-length/>"}), MGMT_BIND_EMPTY_VALUE,
                {kNoContent}),
        refuses(kStringRuleset, "<rules/>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        refuses(kStringRuleset, "<rules><rule><pattern>p</pattern><allow/></rule></rules>", MGMT_BIND_MISSING_REQUIRED,
                {kMissing}),
        // Order inside a rule: enabled only before name; the match and the action are required.
        reads(kStringRule, "<rule><name>a</name><enabled>true</enabled><pattern>p</pattern><allow/></rule>",
              encodes(layout("rule", {element("name", "a"), element("pattern", "p"), "<allow/>"})),
              look<string_ruleset_rule>([](const string_ruleset_rule &r) { EXPECT_EQ(r.presence, 2u); }),
              {unexpected("enabled")}, xsd::binding_only),
        refuses(kStringRule, "<rule><name>a</name><allow/></rule>", MGMT_BIND_MISSING_REQUIRED,
                {unexpected("allow"), kMissing}),
        refuses(kStringRule, "<rule><pattern>p</pattern></rule>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        refuses(kStringRule, "<rule><pattern>p</pattern><common-name>c</common-name></rule>",
                MGMT_BIND_MISSING_REQUIRED, {unexpected("common-name"), kMissing}),
        refuses(kStringRule, "<rule><string>%</string><allow/></rule>", MGMT_BIND_PATTERN,
                {pattern("bufferType", "%")}),
        reads(kStringFallthrough, layout("fallthrough", {element("replace", "x"), element("flag", "3")}), kSame),
        refuses(kStringFallthrough, "<fallthrough/>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),

        // A rule as the conversion builds it: name, a pattern, allow, log present and false.
        writes(kStringRule, set<string_ruleset_rule>([](string_ruleset_rule &r) {
                   // The name needs its bit as well as its text; without the bit the encoder would
                   // leave the element out.
                   r.presence |= 1u << 1;
                   r.name.text = heap_text("host");
                   r.match.tag = 1;
                   r.match.u.match.tag = 2;
                   r.match.u.match.u.pattern.text = heap_text("*.example.com");
                   r.action.choice.tag = 1;
                   r.action.choice.u.action.tag = 1;
                   // Both this bit and the next one are needed to get "<log>false</log>" written:
                   // the first switches the group on and the second picks log within it.
                   r.action.presence |= 1u;
                   r.action.log_alarm_flag.presence |= 1u;
                   // False is written out because the bit is set; a clear bit would drop the
                   // element and lose the difference between false and absent.
                   r.action.log_alarm_flag.log = 0;
               }),
               layout("rule", {element("name", "host"), element("pattern", "*.example.com"), "<allow/>",
                               element("log", "false")})),
        refuses_to_write(kStringRule, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        refuses_to_write(kStringRule, set<string_ruleset_rule>([](string_ruleset_rule &r) {
                             // The outer tag is valid, so the error comes from the inner one:
                             // match kinds end at 3.
                             r.match.tag = 1;
                             r.match.u.match.tag = 4;
                         }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("4")),
        refuses_to_write(kStringRuleset, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        writes(kStringRuleset, set<stringRulesetType>([](stringRulesetType &r) {
                   // The fallthrough is required when writing too. An untouched ruleset is refused
                   // with tag 0; here the action is 7, scan.
                   r.fallthrough.action.choice.tag = 1;
                   r.fallthrough.action.choice.u.action.tag = 7;
                   add_item<string_ruleset_rule>(r.rule, [](string_ruleset_rule &rule) {
                       // The new item has to be given the type's defaults before its fields are
                       // set. ASSERT_EQ is allowed because the lambda returns void; on failure it
                       // leaves only the lambda, and the item is appended as it stands.
                       ASSERT_EQ(string_ruleset_rule_init(binding_context(), &rule), 0);
                       rule.match.tag = 1;
                       // Kind 3 is regexp, so its text must go into u.regexp; the action below, 5,
                       // is block.
                       rule.match.u.match.tag = 3;
                       rule.match.u.match.u.regexp.text = heap_text("^x$");
                       rule.action.choice.tag = 1;
                       rule.action.choice.u.action.tag = 5;
                   });
               }),
               nested("rules", {layout("rule", {element("regexp", "^x$"), "<block/>"}), fallthrough("scan")})),
    });
}

// Named rules take a single value, a range or neither. Once a value is read the decoder moves on
// to the action, so a lower bound after it is skipped and not turned into a range. Name must come
// before enabled here, and the row with them swapped loses the name.
TEST_F(QvTypes, NamedRulesetsAndSignatureCategories) {
    // Builds the check for the value part of a rule. Range bits are lower = 1 and upper = 2, so
    // lower 10 with upper 20 gives 3 and an upper bound alone gives 2.
    auto value_of = [](uint16_t tag, uint32_t range_presence) {
        return look<named_ruleset_rule>([tag, range_presence](const named_ruleset_rule &r) {
            EXPECT_EQ(r.value.tag, tag);
            // The range bits mean something only under tag 2; for a single value or none, the
            // other member of u or nothing at all was filled, so callers pass 0 and it is not
            // looked at.
            if (tag == 2) {
                EXPECT_EQ(r.value.u.range.presence, range_presence);
            }
        });
    };
    // A bound is a signed 32-bit number, so "-20" is kept and 2147483648 is too big. Nothing here
    // requires lower to be given along with upper.
    run(kSchema, {
        reads(kNamedRule, layout("rule", {element("name", "web"), element("value", "8080"), "<allow/>"}), kSame,
              look<named_ruleset_rule>([](const named_ruleset_rule &r) {
                  EXPECT_EQ(r.value.tag, 1);
                  EXPECT_EQ(r.value.u.value, 8080);
                  EXPECT_EQ(r.action.tag, 1);
                  // The mask keeps the bits of name and enabled and ignores the value's bit. The
                  // rule has a name but no enabled element, which leaves 1.
                  EXPECT_EQ(r.presence & 3u, 1u);
              })),
        reads(kNamedRule, layout("rule", {element("lower", "10"), element("upper", "20"), "<deny/>"}), kSame,
              value_of(2, 3)),
        reads(kNamedRule, layout("rule", {element("upper", "-20"), "<deny/>"}), kSame, value_of(2, 2)),
        reads(kNamedRule, layout("rule", {element("enabled", "false"), "<deny/>", element("alarm", "al")}), kSame,
              value_of(0, 0)),
        // After value the rule goes on with its action; name only before enabled.
        reads(kNamedRule, "<rule><value>1</value><lower>2</lower><allow/></rule>",
              encodes(layout("rule", {element("value", "1"), "<allow/>"})), value_of(1, 0), {unexpected("lower")},
              xsd::binding_only),
        reads(kNamedRule, "<rule><enabled>true</enabled><name>n</name><allow/></rule>",
              encodes(layout("rule", {element("enabled", "true"), "<allow/>"})), {}, {unexpected("name")},
              xsd::binding_only),
        refuses(kNamedRule, "<rule><value>1</value></rule>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        refuses(kNamedRule, "<rule><value/><allow/></rule>", MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        refuses(kNamedRule, "<rule><lower>x</lower><allow/></rule>", MGMT_BIND_BAD_CHARACTER, {kBadCharacter}),
        refuses(kNamedRule, "<rule><upper>2147483648</upper><allow/></rule>", MGMT_BIND_TOO_BIG, {kTooBig}),
        // A range without bounds writes nothing and reads back as no value.
        writes(kNamedRule, set<named_ruleset_rule>([](named_ruleset_rule &r) {
                   // Bit 2 says that the value part is there, and tag 2 makes it a range, but
                   // neither bound has its bit set. The encoder then writes nothing between the
                   // rule's start and its action, and reading the result gives tag 0.
                   r.presence |= 1u << 2;
                   r.value.tag = 2;
                   r.action.tag = 2;
               }),
               layout("rule", {"<strip/>"})),
        refuses_to_write(kNamedRule, set<named_ruleset_rule>([](named_ruleset_rule &r) {
                             r.presence |= 1u << 2;
                             // The bit has to be set for the tag to be looked at; 3 is one past
                             // the range alternative.
                             r.value.tag = 3;
                             r.action.tag = 1;
                         }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("3")),
        refuses_to_write(kNamedRule, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        reads(kNamedFallthrough, layout("fallthrough", {element("replace", "other-action"), element("log", "true")}),
              kSame),
        reads(kNamedRuleset,
              nested("ports", {layout("rule", {element("value", "443"), "<allow/>"}),
                               layout("rule", {element("value", "80"), "<deny/>"}), fallthrough("drop")}),
              kSame, look<named_ruleset>([](const named_ruleset &r) { EXPECT_EQ(r.rule.count, 2u); })),
        refuses(kNamedRuleset, "<ports><rule><allow/></rule></ports>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // The inline value and range records read the rule's children.
        reads(kNamedRuleValue, "<rule><lower>1</lower><allow/></rule>", encodes(element("lower", "1")), {},
              {unexpected("allow")}),
        reads(kNamedRuleRange, "<rule><upper>9</upper><drop/></rule>", encodes(element("upper", "9")), {},
              {unexpected("drop")}),

        reads(kSignatureCategory,
              nested("signature-category", {element("name", "c"), element("enabled", "true"),
                                            nested("alert-action-list", {fallthrough("allow")})}),
              kSame),
        refuses(kSignatureCategory, "<signature-category><name>c</name></signature-category>",
                MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        reads(kSignatureCategories, "<signature-category-list/>", kSame),
        writes(kSignatureCategories, set<signature_category_list>([](signature_category_list &r) {
                   add_item<signature_category>(
                       r._elemList,
                       [](signature_category &c) {
                           // Init has to run first, as it also prepares the embedded ruleset whose
                           // fallthrough is set next.
                           ASSERT_EQ(signature_category_init(binding_context(), &c), 0);
                           // Tag 9 is warn. The fallthrough is the one part set here because the
                           // category cannot be written without it; name and enabled have no bit
                           // and are left out.
                           c.alert_action_list.fallthrough.action.tag = 9;
                       },
                       signature_category_list_append);
               }),
               nested("signature-category-list",
                      {nested("signature-category", {nested("alert-action-list", {fallthrough("warn")})})})),
    });
}

// A cloak is carried as markup, so the text, the CDATA section and the child elements inside it
// must come back character for character. Its attributes are held separately as a list, decoded on
// reading and escaped on writing.
TEST_F(QvTypes, MessageRulesetsAndCloaks) {
    using attrs = std::vector<std::pair<std::string, std::string>>;
    // The columns in the two markup errors point just past the text consumed. The input that ends
    // in "abc" is 36 characters long and reports column 37; with "</rule>" added it is 43
    // characters and the mismatch is reported at column 44.
    run(kSchema, {
        // A cloak keeps its attributes and its content as markup.
        reads(kMessageRule,
              layout("rule",
                     {element("pattern", "*.zip"), "<cloak mode=\"x\"><a>b</a></cloak>", element("log", "true")}),
              kSame, look<message_ruleset_rule>([](const message_ruleset_rule &r) {
                  EXPECT_EQ(r.match.u.match.tag, 2);
                  // Choice 2 is the cloak, so u.cloak is the member to read; u.action has no
                  // meaning for this rule.
                  EXPECT_EQ(r.action.choice.tag, 2);
                  EXPECT_EQ(attributes(r.action.choice.u.cloak), (attrs{{"mode", "x"}}));
                  EXPECT_EQ(text_of(r.action.choice.u.cloak.value), "<a>b</a>");
                  EXPECT_EQ(r.action.log_alarm_flag.log, 1);
              })),
        reads(kMessageRule, layout("rule", {element("string", "x"), "<cloak/>"}), kSame,
              look<message_ruleset_rule>([](const message_ruleset_rule &r) {
                  // An empty cloak has no attributes and an empty content text, yet it still
                  // counts as the chosen action.
                  EXPECT_EQ(r.action.choice.u.cloak.attrs.count, 0u);
                  EXPECT_EQ(text_of(r.action.choice.u.cloak.value), "");
              })),
        reads(kMessageRule,
              layout("rule",
                     {element("regexp", "r"), "<cloak b=\"2\" a=\"1\">t<![CDATA[<x>]]><c d=\"&amp;\"/></cloak>"}),
              kSame, look<message_ruleset_rule>([](const message_ruleset_rule &r) {
                  // The attributes keep the document's order, b before a; sorting them would break
                  // the unchanged output this row expects.
                  EXPECT_EQ(attributes(r.action.choice.u.cloak), (attrs{{"b", "2"}, {"a", "1"}}));
              })),
        reads(kMessageRule, layout("rule", {element("pattern", "p"), "<allow/>"}), kSame,
              look<message_ruleset_rule>([](const message_ruleset_rule &r) {
                  // A plain action in a message rule takes choice 1, and its own tag, 1 for allow,
                  // follows the same numbering as in the other rules.
                  EXPECT_EQ(r.action.choice.tag, 1);
                  EXPECT_EQ(r.action.choice.u.action.tag, 1);
              })),
        reads(kMessageRule, "<rule><name>n</name><enabled>true</enabled><pattern>p</pattern><deny/></rule>",
              encodes(layout("rule", {element("name", "n"), element("pattern", "p"), "<deny/>"})), {},
              {unexpected("enabled")}, xsd::binding_only),
        refuses(kMessageRule, "<rule><pattern>p</pattern><log>true</log></rule>", MGMT_BIND_MISSING_REQUIRED,
                {unexpected("log"), kMissing}),
        refuses(kMessageRule, "<rule><pattern>p</pattern><cloak>abc</rule>", MGMT_BIND_TAG_MISMATCH,
                {"Start/end XML tags mismatch at line 1, column 44: expected the end of 'cloak'"}),
        refuses(kMessageRule, "<rule><pattern>p</pattern><cloak>abc", MGMT_BIND_END_OF_DOCUMENT,
                {"Unexpected end-of-file (document) found at line 1, column 37 inside 'cloak'"}),
        reads(kMessageFallthrough, layout("fallthrough", {"<cloak/>"}), kSame),
        reads(kMessageRuleset,
              nested("content-types", {layout("rule", {element("pattern", "*.exe"), "<strip/>"}),
                                       layout("fallthrough", {"<cloak a=\"1\">x</cloak>", element("flag", "2")}),
                                       element("match-length", "5")}),
              kSame),
        refuses(kMessageRuleset, "<content-types><rule><pattern>p</pattern><allow/></rule></content-types>",
                MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        refuses_to_write(kMessageFallthrough, set<message_ruleset_fallthrough>([](message_ruleset_fallthrough &r) {
                             // The choice has two alternatives, action and cloak, so 3 is the
                             // first tag to be refused.
                             r.action.choice.tag = 3;
                         }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("3")),
        writes(kMessageFallthrough, set<message_ruleset_fallthrough>([](message_ruleset_fallthrough &r) {
                   r.action.choice.tag = 2;
                   // The content is written as it stands, so it must already be well-formed
                   // markup; "<k>v</k>" comes out as an element and not as escaped text.
                   r.action.choice.u.cloak.value.text = heap_text("<k>v</k>");
                   add_item<mgmt_any_attr>(r.action.choice.u.cloak.attrs, [](mgmt_any_attr &a) {
                       // An attribute's value, unlike the content, is held as plain text and
                       // escaped on output: "3 & more" is written as "3 &amp; more".
                       a.name = heap_text("level");
                       a.value = heap_text("3 & more");
                   });
               }),
               layout("fallthrough", {"<cloak level=\"3 &amp; more\"><k>v</k></cloak>"})),

        // The copies of the action-or-cloak content.
        reads(kMessageAction, layout("fallthrough", {"<cloak/>", element("log", "false")}), kSame),
        reads(kMessageActionElement, layout("action", {element("replace", "r")}), kSame),
        reads(kCloakActionElement, layout("action", {"<cloak x=\"y\"/>", element("alarm", "a")}), kSame,
              look<cloak_action_element>([](const cloak_action_element &r) {
                  // The group after a cloak is read just as after an action, so the alarm text is
                  // found in the same place for both choices.
                  EXPECT_EQ(r.action.choice.tag, 2);
                  EXPECT_EQ(text_of(r.action.log_alarm_flag.alarm), "a");
              })),
        reads(kActionOrCloakElement, layout("action", {"<warn/>"}), kSame),
        refuses(kActionOrCloakElement, "<action/>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        reads(kMessageActionChoice, layout("fallthrough", {"<cloak/>"}), encodes("<cloak/>")),
        reads(kCloakAction, layout("action", {"<block/>", element("flag", "1")}),
              encodes("<block/>" + element("flag", "1"))),
        reads(kActionOrCloakChoice, layout("action", {"<cloak>c</cloak>"}), encodes("<cloak>c</cloak>")),
    });
}

// An empty enabled element is false here and sets its bit, so it is written back as an explicit
// "false"; transport rules differ and take an empty one as true. The misplaced-member rows again
// expect a report, a skip and a shorter output.
TEST_F(QvTypes, ContentAndInlineRulesets) {
    // One rule for each kind of match, named 1 to 3 so that the order can be read off the names.
    // The second and third use the two actions that carry text.
    const std::string three = nested(
        "content-rules", {layout("rule", {element("name", "1"), element("pattern", "a"), "<allow/>"}),
                          layout("rule", {element("name", "2"), element("string", "b"), element("replace", "act")}),
                          layout("rule", {element("name", "3"), element("regexp", "c"), element("inspect", "act")}),
                          fallthrough("deny")});
    run(kSchema, {
        reads(kContentRuleset, "<content-rules><fallthrough><allow/></fallthrough></content-rules>",
              encodes(nested("content-rules", {fallthrough("allow")})),
              look<contentRulesetType>([](const contentRulesetType &r) {
                  // The smallest ruleset accepted: no rules, and a fallthrough without any of its
                  // optional members.
                  EXPECT_EQ(r.rule.count, 0u);
                  EXPECT_EQ(r.fallthrough.action.choice.u.action.tag, 1);
                  EXPECT_EQ(r.fallthrough.presence, 0u);
                  EXPECT_EQ(r.presence, 0u);
              })),
        reads(kContentRuleset, three, kSame, look<contentRulesetType>([](const contentRulesetType &r) {
                  // The names are gathered by walking the nodes, so a rule that was lost, repeated
                  // or moved shows up in a single comparison.
                  std::vector<std::string> names;
                  for (const mgmt_list_node *n = r.rule.head; n != nullptr; n = n->next)
                      names.push_back(text_of(static_cast<const content_ruleset_rule *>(n->data)->name));
                  EXPECT_EQ(names, (std::vector<std::string>{"1", "2", "3"}));
              })),
        reads(kContentRuleset, nested("content-rules", {fallthrough("allow"), element("match-length", "0")}), kSame),
        reads(kContentRuleset, nested("content-rules", {fallthrough("allow"), element("match-length", "4294967295")}),
              kSame),
        refuses(kContentRuleset, nested("content-rules", {fallthrough("allow"), element("match-length", "4294967296")}),
                MGMT_BIND_TOO_BIG, {kTooBig}),
        refuses(kContentRuleset, "<content-rules><rule><pattern>p</pattern><allow/></rule></content-rules>",
                MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // An empty switch is false and present; an absent one is false and absent.
        reads(kContentRule, "<rule><enabled/><pattern>p</pattern><deny/></rule>",
              encodes(layout("rule", {element("enabled", "false"), element("pattern", "p"), "<deny/>"})),
              look<content_ruleset_rule>([](const content_ruleset_rule &r) {
                  // Bit 0 is set by the element alone, which separates this rule from the next
                  // one, where enabled is equally false but absent and presence is 0.
                  EXPECT_EQ(r.presence, 1u);
                  EXPECT_EQ(r.enabled, 0);
              })),
        reads(kContentRule, layout("rule", {element("pattern", "p"), "<deny/>"}), kSame,
              look<content_ruleset_rule>([](const content_ruleset_rule &r) { EXPECT_EQ(r.presence, 0u); })),
        reads(kContentRule, "<rule><name>n</name><enabled>true</enabled><pattern>p</pattern><deny/></rule>",
              encodes(layout("rule", {element("name", "n"), element("pattern", "p"), "<deny/>"})),
              look<content_ruleset_rule>([](const content_ruleset_rule &r) { EXPECT_EQ(r.presence, 2u); }),
              {unexpected("enabled")}, xsd::binding_only),
        refuses(kContentRule, "<rule><allow/></rule>", MGMT_BIND_MISSING_REQUIRED, {unexpected("allow"), kMissing}),
        // Every member after the action, in order.
        reads(kContentRule,
              nested("rule", {element("enabled", "true"), element("name", "svc"), element("pattern", "*.example.com"),
                              element("inspect", "https-client"), element("log", "false"),
                              layout("content-actions", {element("ssl-offload", "true"), element("dest-port", "8443")}),
                              element("rule-source", "65535"), element("content-action-replace", "true"),
                              element("server-cert", "cert-1")}),
              kSame, look<content_ruleset_rule>([](const content_ruleset_rule &r) {
                  // Six bits for six optional members: enabled, name, content-actions,
                  // rule-source, content-action-replace and server-cert. The log element in the
                  // same rule does not add one.
                  EXPECT_EQ(r.presence, 0x3fu);
                  EXPECT_EQ(r.action.choice.u.action.tag, 11);
                  EXPECT_EQ(r.content_actions.dest_port, 8443);
                  EXPECT_EQ(r.rule_source, 65535);
                  EXPECT_EQ(r.content_action_replace, 1);
              })),
        reads(kContentRule, "<rule><pattern>p</pattern><deny/><content-action-replace/></rule>",
              encodes(layout("rule",
                             {element("pattern", "p"), "<deny/>", element("content-action-replace", "false")}))),
        refuses(kContentRule, "<rule><pattern>p</pattern><deny/><rule-source>65536</rule-source></rule>",
                MGMT_BIND_CONSTRAINT, {constraint("contentSourceType", "65536")}),
        reads(kContentFallthrough,
              nested("fallthrough", {"<scan/>", layout("content-actions", {element("ipv4-dest", "10.0.0.1")}),
                                     element("content-action-replace", "false"), element("server-cert", "c")}),
              kSame, look<content_ruleset_fallthrough>([](const content_ruleset_fallthrough &r) {
                  // The fallthrough has three optional members, content-actions,
                  // content-action-replace and server-cert, and so reaches 7 with them all
                  // present.
                  EXPECT_EQ(r.presence, 7u);
              })),
        // As the conversion builds a rule; a rule without a match is refused.
        writes(kContentRule, set<content_ruleset_rule>([](content_ruleset_rule &r) {
                   // Bits 0 and 1 stand for enabled and name, which are filled in just below.
                   r.presence |= 3u;
                   r.enabled = 1;
                   r.name.text = heap_text("svc");
                   r.match.tag = 1;
                   r.match.u.match.tag = 2;
                   r.match.u.match.u.pattern.text = heap_text("*.example.com");
                   r.action.choice.tag = 1;
                   r.action.choice.u.action.tag = 1;
                   r.action.presence |= 1u;
                   // Only the bit is set; log is left at the value from init, and the expected
                   // "false" depends on that being 0.
                   r.action.log_alarm_flag.presence |= 1u;
               }),
               layout("rule", {element("enabled", "true"), element("name", "svc"), element("pattern", "*.example.com"),
                               "<allow/>", element("log", "false")})),
        refuses_to_write(kContentRule, set<content_ruleset_rule>([](content_ruleset_rule &r) {
                             // The action is complete but the match is left at tag 0, so the
                             // refusal in this row can only come from the match.
                             r.action.choice.tag = 1;
                             r.action.choice.u.action.tag = 1;
                         }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        refuses_to_write(kContentRuleset, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),

        // Inline rules have no content actions.
        reads(kInlineRule, "<rule><regexp>r</regexp><drop/><content-actions/></rule>",
              encodes(layout("rule", {element("regexp", "r"), "<drop/>"})), {}, {unexpected("content-actions")},
              xsd::binding_only),
        reads(kInlineRule, "<rule><enabled/><name>n</name><string>s</string><warn/></rule>",
              encodes(layout("rule", {element("enabled", "false"), element("name", "n"), element("string", "s"),
                                      "<warn/>"}))),
        refuses(kInlineRule, "<rule><enabled/><name>n</name></rule>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        reads(kInlineFallthrough, layout("fallthrough", {"<quarantine/>", element("alarm", "x")}), kSame),
        reads(kInlineRuleset,
              nested("rules", {layout("rule", {element("pattern", "g711"), "<deny/>"}), fallthrough("allow"),
                               element("match-length", "64")}),
              kSame),
        refuses(kInlineRuleset, "<rules><match-length>1</match-length></rules>", MGMT_BIND_MISSING_REQUIRED,
                {unexpected("match-length"), kMissing}),
        // The single-alternative matches read the rule's children.
        reads(kInlineMatch, "<rule><pattern>p</pattern><allow/></rule>", encodes(element("pattern", "p")),
              look<inline_ruleset_match>([](const inline_ruleset_match &r) {
                  // Tag 1 is the single alternative and the 2 below it the pattern. The <allow/>
                  // that follows belongs to the rule and is reported, since this record has no
                  // room for it.
                  EXPECT_EQ(r.tag, 1);
                  EXPECT_EQ(r.u.match.tag, 2);
              }),
              {unexpected("allow")}),
        reads(kContentMatch, "<rule><string>s</string><allow/></rule>", encodes(element("string", "s")), {},
              {unexpected("allow")}),
    });
}

// The address and domain lists need at least one item, and the count is checked both on reading
// and on writing. An element of another name is not counted, so <addresses> holding a <domain>
// fails with a count of 0. The category list has no such minimum.
TEST_F(QvTypes, AddressDomainAndCategoryLists) {
    auto addresses = [](const std::vector<std::string> &items) {
        std::vector<std::string> children;
        for (const std::string &a : items) children.push_back(element("address", a));
        return nested("extendedIPlist", {layout("addresses", children)});
    };
    // The same shape for domains. The elements are called "domains" and "domain" here as well as
    // in domainNameListType, but there they start at the root.
    auto crypt_domains = [](const std::vector<std::string> &items) {
        std::vector<std::string> children;
        for (const std::string &d : items) children.push_back(element("domain", d));
        return nested("extendedDNSlist", {layout("domains", children)});
    };
    run(kSchema, {
        reads(kExtendedIpList, addresses({"10.0.0.1", "192.168.1.1"}), kSame,
              look<ipv4ListType>([](const ipv4ListType &r) {
                  EXPECT_EQ(texts(r.addresses._elemList), (std::vector<std::string>{"10.0.0.1", "192.168.1.1"}));
              })),
        refuses(kExtendedIpList, "<extendedIPlist><addresses/></extendedIPlist>", MGMT_BIND_CONSTRAINT,
                {constraint(kAddressCount, "0")}),
        refuses(kExtendedIpList, "<extendedIPlist><addresses><domain>a</domain></addresses></extendedIPlist>",
                MGMT_BIND_CONSTRAINT, {constraint(kAddressCount, "0")}),
        refuses(kExtendedIpList, addresses({"10.0.0.1", "256.1.1.1"}), MGMT_BIND_PATTERN,
                {pattern("ipv4AddrType", "256.1.1.1")}),
        refuses(kExtendedIpList, "<extendedIPlist/>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        refuses_to_write(kExtendedIpList, kUntouched, MGMT_BIND_CONSTRAINT, constraint(kAddressCount, "0")),
        writes(kExtendedIpList, set<ipv4ListType>([](ipv4ListType &r) {
                   // Calls the append function directly and checks its return value: the first
                   // item makes the count 1, which also satisfies the minimum on writing.
                   EXPECT_EQ(ipv4ListType_addresses_append(binding_context(), &r.addresses._elemList,
                                                           new_text("1.2.3.4")),
                             1);
               }),
               addresses({"1.2.3.4"})),

        // Domain names: "*" only as the whole first label; the empty text counts as one item.
        reads(kDomainNameList, layout("domains", {element("domain", "*.example.com")}), kSame),
        reads(kDomainNameList, "<domains><domain/></domains>", encodes(layout("domains", {element("domain", "")})),
              look<domainNameListType>([](const domainNameListType &r) {
                  // An empty domain is still an item, so the count is 1 and the minimum is met. It
                  // also passes the pattern, which allows the empty text.
                  EXPECT_EQ(texts(r._elemList), (std::vector<std::string>{""}));
              })),
        refuses(kDomainNameList, layout("domains", {element("domain", "mail.Example.com")}), MGMT_BIND_PATTERN,
                {pattern("domainNameType", "mail.Example.com")}),
        refuses(kDomainNameList, "<domains/>", MGMT_BIND_CONSTRAINT, {constraint(kDomainCount, "0")}),
        refuses_to_write(kDomainNameList, kUntouched, MGMT_BIND_CONSTRAINT, constraint(kDomainCount, "0")),
        writes(kDomainNameList, set<domainNameListType>([](domainNameListType &r) {
                   add_item<mgmt_text>(r._elemList, [](mgmt_text &t) { t.text = heap_text("a.b"); },
                                       domainNameListType_append);
               }),
               layout("domains", {element("domain", "a.b")})),
        reads(kExtendedDnsList, crypt_domains({"example.com", "*.example.org"}), kSame),
        refuses(kExtendedDnsList, "<extendedDNSlist><domains></domains></extendedDNSlist>", MGMT_BIND_CONSTRAINT,
                {constraint(kCryptCount, "0")}),
        refuses(kExtendedDnsList, crypt_domains({"a b"}), MGMT_BIND_PATTERN, {pattern("domainNameType", "a b")}),
        refuses(kExtendedDnsList, "<extendedDNSlist/>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        refuses_to_write(kExtendedDnsList, kUntouched, MGMT_BIND_CONSTRAINT, constraint(kCryptCount, "0")),
        writes(kExtendedDnsList, set<domainCryptListType>([](domainCryptListType &r) {
                   // The list is a member of the record's `domains` part, so both the item and the
                   // append function go through that inner type.
                   add_item<mgmt_text>(r.domains._elemList, [](mgmt_text &t) { t.text = heap_text("x.y"); },
                                       domainCryptListType_domains_append);
               }),
               crypt_domains({"x.y"})),

        // Category numbers: signed 32-bit, any count.
        reads(kCatList, "<cat-list/>", kSame),
        reads(kCatList, layout("cat-list", {element("integer", "-5"), element("integer", "2147483647")}), kSame,
              look<proxy_cat_list>([](const proxy_cat_list &r) {
                  // The nodes point straight at int32_t values and not at a record, so the data
                  // pointer is cast and read directly.
                  std::vector<int32_t> values;
                  for (const mgmt_list_node *n = r._elemList.head; n != nullptr; n = n->next)
                      values.push_back(*static_cast<const int32_t *>(n->data));
                  EXPECT_EQ(values, (std::vector<int32_t>{-5, 2147483647}));
              })),
        refuses(kCatList, layout("cat-list", {element("integer", "2147483648")}), MGMT_BIND_TOO_BIG, {kTooBig}),
        refuses(kCatList, layout("cat-list", {element("integer", "")}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        writes(kCatList, set<proxy_cat_list>([](proxy_cat_list &r) {
                   // Two appends, so the second one also checks that the count goes from 1 to 2
                   // and that 7 stays ahead of -1.
                   add_item<int32_t>(r._elemList, [](int32_t &v) { v = 7; }, proxy_cat_list_append);
                   add_item<int32_t>(r._elemList, [](int32_t &v) { v = -1; }, proxy_cat_list_append);
               }),
               layout("cat-list", {element("integer", "7"), element("integer", "-1")})),
    });
}

// The options are stored as indexes into their token tables: may is 3, must_not 4 for the client;
// preferred is 1, not_forbidden 2 and forbidden 3 for the server. An unknown token is refused on
// reading, but a number past the table is written as "_UNKNOWN_", which the schema does not
// accept.
TEST_F(QvTypes, MailEncryptionRules) {
    // The record keeps default and presence apart. Leaving enabled and name out or giving them
    // empty yields the same values, true and "", but only in the second case are they written
    // back.
    run(kSchema, {
        // enabled and name default to true and the empty text, present only when written.
        reads(kTransportRule, transport_rule(), kSame, look<proxy_transport_rule>([](const proxy_transport_rule &r) {
                  // Absent members leave no bit, so a rule read without them is also written
                  // without them, although the record holds their defaults.
                  EXPECT_EQ(r.presence, 0u);
                  EXPECT_EQ(r.enabled, 1);
                  EXPECT_EQ(text_of(r.name), "");
                  EXPECT_EQ(r.client_option, 3);
                  EXPECT_EQ(r.server_option, 1);
              })),
        reads(kTransportRule, transport_rule({"<enabled/>", "<name/>"}),
              encodes(transport_rule({element("enabled", "true"), element("name", "")})),
              look<proxy_transport_rule>([](const proxy_transport_rule &r) {
                  // Both empty elements set their bits, and the output then spells out the default
                  // "true" that the input did not show.
                  EXPECT_EQ(r.presence, 3u);
                  EXPECT_EQ(r.enabled, 1);
                  EXPECT_EQ(text_of(r.name), "");
              })),
        refuses(kTransportRule, "<rule><client-option>must-not</client-option></rule>", MGMT_BIND_NOT_IN_SET,
                {not_in_set("must-not")}),
        refuses(kTransportRule,
                "<rule><client-option>may</client-option><from-domain>A.example</from-domain></rule>",
                MGMT_BIND_PATTERN, {pattern("domainNameType", "A.example")}),
        refuses(kTransportRule, "<rule><from-domain>a</from-domain><client-option>may</client-option></rule>",
                MGMT_BIND_MISSING_REQUIRED, {unexpected("from-domain"), kMissing}),
        reads(kTransport,
              nested("transport", {transport_rule(), element("client-fallthrough-option", "must_not"),
                                   element("server-fallthrough-option", "not_forbidden")}),
              kSame, look<proxy_transport>([](const proxy_transport &r) {
                  // One rule was read before the options; must_not is index 4 and not_forbidden
                  // index 2.
                  EXPECT_EQ(r.rule.count, 1u);
                  EXPECT_EQ(r.client_fallthrough_option, 4);
                  EXPECT_EQ(r.server_fallthrough_option, 2);
              })),
        refuses(kTransport, nested("transport", {transport_rule()}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        refuses(kTransport, "<transport><client-fallthrough-option>body</client-fallthrough-option></transport>",
                MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        writes(kTransportRule, set<proxy_transport_rule>([](proxy_transport_rule &r) {
                   // Index 0 is a real option, "source", so a field that was never set cannot be
                   // told apart from one that was set to it.
                   r.client_option = 0;
                   r.from_domain.text = heap_text("*");
                   r.server_option = 3;
                   // The empty text is a valid domain name, so it is written and not reported as
                   // missing.
                   r.to_domain.text = heap_text("");
               }),
               layout("rule", {element("client-option", "source"), element("from-domain", "*"),
                               element("server-option", "forbidden"), element("to-domain", "")})),

        reads(kBody, "<body/>", kSame),
        reads(kBody,
              nested("body", {layout("rule", {element("name", "b"), element("from-address", "*@example.com"),
                                              element("to-address", "boss@example.com"),
                                              element("action", "forbidden")})}),
              kSame, look<proxy_body>([](const proxy_body &r) {
                  // ASSERT stops the check here if the list is empty, because the next line
                  // follows the head pointer.
                  ASSERT_EQ(r._elemList.count, 1u);
                  // Forbidden is 2 in the body table but 3 in the server options; the two
                  // enumerations number the same word differently.
                  EXPECT_EQ(static_cast<const proxy_body_rule *>(r._elemList.head->data)->action, 2);
              })),
        refuses(kBodyRule,
                "<rule><from-address>a@b</from-address><to-address>nobody</to-address></rule>", MGMT_BIND_PATTERN,
                {pattern("emailNameType", "nobody")}),
        refuses(kBodyRule,
                "<rule><from-address>a@b</from-address><to-address>c@d</to-address><action>Required</action></rule>",
                MGMT_BIND_NOT_IN_SET, {not_in_set("Required")}),
        refuses(kBodyRule, "<rule><from-address>a@b</from-address><to-address>c@d</to-address></rule>",
                MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        writes(kBodyRule, set<proxy_body_rule>([](proxy_body_rule &r) {
                   r.from_address.text = heap_text("a@b");
                   r.to_address.text = heap_text("c@d");
                   // The table ends at 2, so this value has no token. Encoding goes through with
                   // "_UNKNOWN_", hence the binding_only verdict.
                   r.action = 3;
               }),
               layout("rule", {element("from-address", "a@b"), element("to-address", "c@d"),
                               element("action", "_UNKNOWN_")}),
               xsd::binding_only),
        writes(kBody, set<proxy_body>([](proxy_body &r) {
                   add_item<proxy_body_rule>(
                       r._elemList,
                       [](proxy_body_rule &rule) {
                           // Init supplies what the row does not set: enabled as true, an empty
                           // name and an action of 0, which is written as "required".
                           ASSERT_EQ(proxy_body_rule_init(binding_context(), &rule), 0);
                           // Bits for enabled and name, neither of which is assigned, so the
                           // output shows the defaults from init.
                           rule.presence = 3;
                           rule.from_address.text = heap_text("*@*");
                           rule.to_address.text = heap_text("*@*");
                       },
                       proxy_body_append);
               }),
               nested("body", {layout("rule", {element("enabled", "true"), element("name", ""),
                                               element("from-address", "*@*"), element("to-address", "*@*"),
                                               element("action", "required")})})),

        reads(kAuth, "<auth></auth>", encodes("<auth/>")),
        reads(kAuth, nested("auth", {layout("rule", {element("enabled", "false"), element("email", "*@example.com")}),
                                     layout("rule", {element("email", "example.org")})}),
              kSame),
        refuses(kAuthRule, "<rule><email>Boss@example.com</email></rule>", MGMT_BIND_PATTERN,
                {pattern("authProtectNameType", "Boss@example.com")}),
        refuses(kAuthRule, "<rule><name>n</name></rule>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        writes(kAuth, set<proxy_auth>([](proxy_auth &r) {
                   add_item<proxy_auth_rule>(
                       r._elemList,
                       [](proxy_auth_rule &rule) {
                           ASSERT_EQ(proxy_auth_rule_init(binding_context(), &rule), 0);
                           // The email is the one required member. With the presence bits left
                           // clear, neither enabled nor name is written.
                           rule.email.text = heap_text("x.example");
                       },
                       proxy_auth_append);
               }),
               nested("auth", {layout("rule", {element("email", "x.example")})})),
    });
}

// The numbering of these actions is separate from the ruleset actions: quarantine is 4 and replace
// 5 here, against 8 and 10 there. Each action here carries a text, possibly empty, so <allow/> is
// written back as an element with empty content.
TEST_F(QvTypes, SpamExceptionsAndMailEnumerations) {
    // Recipient follows sender, so a sender found after it is reported and dropped. A sender alone
    // is not a rule, since an action is required.
    run(kSchema, {
        // Sender and recipient keep attributes and mixed content as they stand.
        reads(kExceptionsRule,
              layout("rule", {"<sender kind=\"re\">a<b>c</b><![CDATA[<d>]]></sender>", "<recipient/>",
                              element("quarantine", "q &amp; r")}),
              kSame, look<proxy_exceptions_rule>([](const proxy_exceptions_rule &r) {
                  EXPECT_EQ(r.presence, 3u);
                  EXPECT_EQ(attributes(r.sender), (std::vector<std::pair<std::string, std::string>>{{"kind", "re"}}));
                  // Raw content keeps the CDATA section and the markup, whereas the quarantine
                  // text is decoded: "q &amp; r" in the document is "q & r" in the record.
                  EXPECT_EQ(text_of(r.sender.value), "a<b>c</b><![CDATA[<d>]]>");
                  EXPECT_EQ(text_of(r.recipient.value), "");
                  EXPECT_EQ(r.action.tag, 4);
                  EXPECT_EQ(text_of(r.action.u.quarantine), "q & r");
              })),
        reads(kExceptionsRule, "<rule><allow/></rule>", encodes(layout("rule", {element("allow", "")})),
              look<proxy_exceptions_rule>([](const proxy_exceptions_rule &r) {
                  EXPECT_EQ(r.action.tag, 1);
                  EXPECT_EQ(text_of(r.action.u.allow), "");
              })),
        reads(kExceptionsRule, "<rule><recipient>r</recipient><sender>s</sender><deny>d</deny></rule>",
              encodes(layout("rule", {element("recipient", "r"), element("deny", "d")})), {}, {unexpected("sender")},
              xsd::binding_only),
        refuses(kExceptionsRule, "<rule><sender>s</sender></rule>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        refuses_to_write(kExceptionsRule, kUntouched, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        refuses_to_write(kExceptionsRule,
                         set<proxy_exceptions_rule>([](proxy_exceptions_rule &r) { r.action.tag = 6; }),
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("6")),
        writes(kExceptionsRule, set<proxy_exceptions_rule>([](proxy_exceptions_rule &r) {
                   // Tag 5 is replace, the last alternative. Its text is plain, so "x<y" is
                   // escaped on output.
                   r.action.tag = 5;
                   r.action.u.replace.text = heap_text("x<y");
               }),
               layout("rule", {element("replace", "x&lt;y")})),
        reads(kExceptions,
              nested("exceptions", {layout("rule", {element("drop", "")}), layout("rule", {element("replace", "r")})}),
              kSame, look<proxy_exceptions>([](const proxy_exceptions &r) { EXPECT_EQ(r._elemList.count, 2u); })),
        reads(kExceptions, "<exceptions/>", kSame),
        reads(kExceptionsAction, "<rule><drop>d</drop></rule>", encodes(element("drop", "d"))),

        // Enumerations: exact tokens, "_UNKNOWN_" for a value outside the table.
        {&kClientOption, element("client-option", "recipients"), 0, kSame, {}, xsd::agrees, {}, holds<uint16_t>(1)},
        fails(kClientOption, "must-not", MGMT_BIND_NOT_IN_SET, not_in_set("must-not")),
        fails(kClientOption, " may", MGMT_BIND_NOT_IN_SET, not_in_set(" may")),
        writes(kClientOption, value<uint16_t>(5), element("client-option", "_UNKNOWN_"), xsd::binding_only),
        {&kServerOption, element("server-option", "not_forbidden"), 0, kSame, {}, xsd::agrees, {}, holds<uint16_t>(2)},
        fails(kServerOption, "optional", MGMT_BIND_NOT_IN_SET, not_in_set("optional")),
        {&kBodyAction, element("action", "permitted"), 0, kSame, {}, xsd::agrees, {}, holds<uint16_t>(1)},
        fails(kBodyAction, "", MGMT_BIND_NOT_IN_SET, not_in_set("")),
    });
    // Pairs each to-text function with its tokens in numeric order, so the position in the inner
    // vector is the expected stored value.
    const std::vector<std::pair<const char *(*)(uint16_t), std::vector<const char *>>> tables = {
        {client_option_to_text, {"source", "recipients", "body", "may", "must_not"}},
        {server_option_to_text, {"required", "preferred", "not_forbidden", "forbidden"}},
        {body_action_to_text, {"required", "permitted", "forbidden"}},
    };
    for (const auto &t : tables) {
        // Goes through the whole table, which pins the number of every token; inserting one in the
        // middle would shift those after it and fail here.
        for (size_t v = 0; v < t.second.size(); ++v) EXPECT_STREQ(t.first(static_cast<uint16_t>(v)), t.second[v]);
        // The first value past the table, for example 5 for the client options, gives "_UNKNOWN_"
        // and not a null pointer.
        EXPECT_STREQ(t.first(static_cast<uint16_t>(t.second.size())), "_UNKNOWN_");
    }
    // Starts at a number that no table uses, so a lookup that returns 0 without storing a result
    // is caught by the check after it.
    uint16_t got = 99;
    EXPECT_EQ(client_option_from_text("must_not", -1, &got), 0);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(server_option_from_text("forbidden", -1, &got), 0);
    EXPECT_EQ(got, 3);
    // A length of 9 takes just "forbidden" out of "forbiddenx", so the lookup has to respect the
    // length given. The calls with -1 take the text up to its end.
    EXPECT_EQ(body_action_from_text("forbiddenx", 9, &got), 0);
    EXPECT_EQ(got, 2);
    // A mere beginning of a token is not enough, so the comparison has to cover the token's full
    // length.
    EXPECT_EQ(body_action_from_text("forbid", -1, &got), MGMT_BIND_NOT_IN_SET);
}

// The thresholds are held in 8 bits, so 256 is too big while 50 and 0 break the range. An empty
// threshold takes its default and is present; a missing one takes the same default but is not
// written. Enable is required, so a threshold on its own is reported and the element refused.
TEST_F(QvTypes, ModelListsReputationAndDlp) {
    // In a model item an empty model is kept as the empty text, but an empty value is refused,
    // because a number needs at least one digit. Both elements are required, and the model comes
    // first.
    run(kSchema, {
        // Items in document order, the same model twice included.
        reads(kScanLimits, model_list("scan-limit-list", "scan-limit", {{"T40", "0"}, {"T40", "4294967295"}}), kSame,
              look<Scan_Limit_List_Type>([](const Scan_Limit_List_Type &r) {
                  // Both values belong to the model "T40", which shows that a repeated model is
                  // kept and not merged or refused.
                  std::vector<uint32_t> values;
                  for (const mgmt_list_node *n = r._elemList.head; n != nullptr; n = n->next)
                      values.push_back(static_cast<const Scan_Limit_List_Type_scan_limit *>(n->data)->value);
                  EXPECT_EQ(values, (std::vector<uint32_t>{0, 4294967295u}));
              })),
        reads(kScanLimits, "<scan-limit-list><scan-limit><model/><value>1</value></scan-limit></scan-limit-list>",
              encodes(model_list("scan-limit-list", "scan-limit", {{"", "1"}}))),
        refuses(kScanLimits, "<scan-limit-list><scan-limit><model>m</model><value/></scan-limit></scan-limit-list>",
                MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        refuses(kScanLimits, model_list("scan-limit-list", "scan-limit", {{"m", "4294967296"}}), MGMT_BIND_TOO_BIG,
                {kTooBig}),
        refuses(kScanLimits, model_list("scan-limit-list", "scan-limit", {{"m", "-1"}}), MGMT_BIND_BAD_CHARACTER,
                {kBadCharacter}),
        refuses(kScanLimits, "<scan-limit-list><scan-limit><value>1</value></scan-limit></scan-limit-list>",
                MGMT_BIND_MISSING_REQUIRED, {unexpected("value"), kMissing}),
        reads(kMaxThreads, "<max-threads-list/>", kSame),
        reads(kMaxThreads, model_list("max-threads-list", "max-threads", {{"M590", "16"}}), kSame),
        reads(kMaxScanFileSize, model_list("max-scan-file-size-list", "max-scan-file-size", {{"a", "1"}, {"b", "2"}}),
              kSame),
        reads(kVodMaxScanFileSize, model_list("vod-max-scan-file-size-list", "vod-max-scan-file-size", {{"x", "9"}}),
              kSame),
        writes(kScanLimits, set<Scan_Limit_List_Type>([](Scan_Limit_List_Type &r) {
                   add_item<Scan_Limit_List_Type_scan_limit>(
                       r._elemList,
                       [](Scan_Limit_List_Type_scan_limit &item) {
                           // Runs first so that the assignments below fill an item already set to
                           // its defaults.
                           ASSERT_EQ(scan_limit_init(binding_context(), &item), 0);
                           item.model.text = heap_text("T20");
                           item.value = 25;
                       },
                       scan_limit_list_append);
               }),
               model_list("scan-limit-list", "scan-limit", {{"T20", "25"}})),
        writes(kVodMaxScanFileSize, set<Vod_Max_Scan_File_Size_List_Type>([](Vod_Max_Scan_File_Size_List_Type &r) {
                   add_item<Vod_Max_Scan_File_Size_List_Type_vod_max_scan_file_size>(
                       r._elemList, [](Vod_Max_Scan_File_Size_List_Type_vod_max_scan_file_size &item) {
                           // Nothing is set beyond init. Model and value are still written, as ""
                           // and 0, because required members have no presence bit to leave them
                           // out.
                           ASSERT_EQ(vod_max_scan_file_size_init(binding_context(), &item), 0);
                       },
                       vod_max_scan_file_size_list_append);
               }),
               model_list("vod-max-scan-file-size-list", "vod-max-scan-file-size", {{"", "0"}})),

        // Thresholds: bypass 1..49, block 51..100; an empty element takes the default.
        reads(kBypass, layout("bypass", {element("enable", "false"), element("threshold", "49")}), kSame),
        reads(kBlock, layout("block", {element("enable", "true"), element("threshold", "51")}), kSame),
        refuses(kBypass, layout("bypass", {element("enable", "true"), element("threshold", "50")}),
                MGMT_BIND_CONSTRAINT, {constraint("raBypassType.threshold", "50")}),
        refuses(kBypass, layout("bypass", {element("enable", "true"), element("threshold", "0")}), MGMT_BIND_CONSTRAINT,
                {constraint("raBypassType.threshold", "0")}),
        refuses(kBlock, layout("block", {element("enable", "true"), element("threshold", "50")}), MGMT_BIND_CONSTRAINT,
                {constraint("raBlockType.threshold", "50")}),
        refuses(kBlock, layout("block", {element("enable", "true"), element("threshold", "256")}), MGMT_BIND_TOO_BIG,
                {kTooBig}),
        reads(kBypass, "<bypass><enable/><threshold/></bypass>",
              encodes(layout("bypass", {element("enable", "true"), element("threshold", "10")})),
              look<raBypassType>([](const raBypassType &r) {
                  // The empty enable element takes its default, true, unlike the empty switch of a
                  // content rule, which is false.
                  EXPECT_EQ(r.enable, 1);
                  EXPECT_EQ(r.threshold, 10);
                  // Bit 0 is the threshold's. Enable is required and has no bit.
                  EXPECT_EQ(r.presence, 1u);
              })),
        reads(kBlock, "<block><enable>true</enable></block>", encodes(layout("block", {element("enable", "true")})),
              look<raBlockType>([](const raBlockType &r) {
                  // The default is in the record although the element was absent, so code that
                  // needs to know whether it was given must look at presence and not at the value.
                  EXPECT_EQ(r.threshold, 90);
                  EXPECT_EQ(r.presence, 0u);
              })),
        reads(kBlock, layout("block", {element("enable", "true"), element("log", "true"), element("flag", "3")}), kSame,
              look<raBlockType>([](const raBlockType &r) {
                  // Log (1) and flag (4) without alarm. The threshold is absent in this row, and
                  // the group is found without it.
                  EXPECT_EQ(r.log_alarm_flag.presence, 5u);
                  EXPECT_EQ(r.log_alarm_flag.flag, 3);
              })),
        refuses(kBypass, "<bypass><threshold>5</threshold></bypass>", MGMT_BIND_MISSING_REQUIRED,
                {unexpected("threshold"), kMissing}),
        refuses_to_write(kBlock, set<raBlockType>([](raBlockType &r) {
                             // Out of range by one. The bit below makes the encoder look at it;
                             // the row after this one keeps 101 but leaves the bit clear, and
                             // there the element is written without a threshold and without an
                             // error.
                             r.threshold = 101;
                             r.presence = 1;
                         }),
                         MGMT_BIND_CONSTRAINT, constraint("raBlockType.threshold", "101")),
        writes(kBlock, set<raBlockType>([](raBlockType &r) { r.threshold = 101; }),
               layout("block", {element("enable", "true")})),
        writes(kBypass, kUntouched, layout("bypass", {element("enable", "true")})),
        reads(kReputation,
              nested("reputation-authority",
                     {layout("bypass", {element("enable", "true"), element("threshold", "1")}),
                      layout("block",
                             {element("enable", "false"), element("threshold", "100"), element("alarm", "a")})}),
              kSame),
        refuses(kReputation, nested("reputation-authority", {layout("bypass", {element("enable", "true")})}),
                MGMT_BIND_MISSING_REQUIRED, {kMissing}),

        // DLP sensor names: at most 47 characters; the empty text is a name.
        ok(kDlpSensorRef, chars(47)),
        ok(kDlpSensorRef, ""),
        fails(kDlpSensorRef, chars(48), MGMT_BIND_CONSTRAINT, constraint("DLPSensorRefType", chars(48))),
        refuses_to_write(kDlpSensorRef, text(chars(48)), MGMT_BIND_CONSTRAINT,
                         constraint("DLPSensorRefType", chars(48))),
        reads(kDlpSensors, layout("dlp-sensor-list", {element("dlp-sensor", "PCI"), "<dlp-sensor/>"}),
              encodes(layout("dlp-sensor-list", {element("dlp-sensor", "PCI"), element("dlp-sensor", "")})),
              look<dlp_sensor_ref_list>([](const dlp_sensor_ref_list &r) {
                  // An empty sensor name is a valid item, so the list has two entries and the
                  // second is written back as an empty element.
                  EXPECT_EQ(texts(r._elemList), (std::vector<std::string>{"PCI", ""}));
              })),
        reads(kDlpSensors, "<dlp-sensor-list/>", kSame),
        refuses(kDlpSensors, layout("dlp-sensor-list", {element("dlp-sensor", chars(48))}), MGMT_BIND_CONSTRAINT,
                {constraint("DLPSensorRefType", chars(48))}),
        writes(kDlpSensors, set<dlp_sensor_ref_list>([](dlp_sensor_ref_list &r) {
                   // Uses the list type's append function, and the name goes through the same
                   // 47-character check on writing as on reading.
                   add_item<mgmt_text>(r._elemList, [](mgmt_text &t) { t.text = heap_text("HIPAA"); },
                                       dlp_sensor_ref_list_append);
               }),
               layout("dlp-sensor-list", {element("dlp-sensor", "HIPAA")})),
        {&kDlpDirection, element("dlp-scan-direction", "both"), 0, kSame, {}, xsd::agrees, {}, holds<uint16_t>(2)},
        {&kDlpDirection, element("dlp-scan-direction", "request"), 0, kSame, {}, xsd::agrees, {}, holds<uint16_t>(0)},
        fails(kDlpDirection, "Both", MGMT_BIND_NOT_IN_SET, not_in_set("Both")),
        writes(kDlpDirection, value<uint16_t>(1), element("dlp-scan-direction", "response")),
        writes(kDlpDirection, value<uint16_t>(3), element("dlp-scan-direction", "_UNKNOWN_"), xsd::binding_only),
    });
}

}  // namespace
