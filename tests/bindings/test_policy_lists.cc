// The policy lists: abstract policies with their settings, routing and mobile
// VPN parts, concrete policies, services and schedules; one table per area,
// and validated writes of each list through the C interface.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/policy_list.h"
#include "mgmtapi/bindings/schedule_list.h"
#include "mgmtapi/bindings/service_list.h"
#include "mgmtapi/mgmtapi.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

const char *const kAbsPolicySchema = "policy/abs-policy-list.xsd";
const char *const kPolicySchema = "policy/policy-list.xsd";
const char *const kServiceSchema = "policy/service-list.xsd";
// This schema lies at the top of the schema tree while the other three sit under policy/, so the
// four paths cannot share one prefix.
const char *const kScheduleSchema = "schedule-list.xsd";

// The entries of policy-list, service-list and schedule-list have anonymous
// types: they are decoded, written and validated through their lists. A list
// goes by a root tag of its own, as the schema's element of the list's name
// cannot be declared twice in the validating schema (the decoders match any
// root tag they are given).
const binding_type kPolicyList = BINDING_RECORD(policy_list, Policy_List_Type, "test-policy-list");
const binding_type kServiceList = BINDING_RECORD(service_list, Service_List_Type, "test-service-list");
// Rows of this type pass the text of service_item() as the whole document, so the root tag here
// has to equal the tag that helper writes. The same tie holds between kAbsPolicy and abs_policy(),
// and between kSettings and settings(). The list types take their tag from the root member instead
// and follow a change made here.
const binding_type kServiceItem = BINDING_RECORD(Service_Item_Type, Service_Item_Type, "service-item");
const binding_type kScheduleList = BINDING_RECORD(schedule_list, Schedule_List_Type, "test-schedule-list");
const binding_type kAbsPolicyList = BINDING_RECORD(abs_policy_list, Abs_Policy_List_Type, "test-abs-policy-list");
const binding_type kAbsPolicy = BINDING_RECORD(abs_policy, Abs_Policy_Type, "abs-policy");
const binding_type kSettings = BINDING_RECORD(Settings_Type, Settings_Type, "settings");
const binding_type kRouting = BINDING_RECORD(abs_policy_routing, Abs_Policy_Routing_Type, "abs-policy-routing");
const binding_type kUsers = BINDING_RECORD(muvpn_users_list, Muvpn_Users_List_Type, "muvpn-users-list");
// The list and its single entry are bound separately: the rule that the list holds at least one
// resource shows through kResources, while the choice among the address forms is tested through
// kResource without a list around it.
const binding_type kResources =
    BINDING_RECORD(Muvpn_Allowed_Resource_List_Type, Muvpn_Allowed_Resource_List_Type, "muvpn-allowed-resource-list");
const binding_type kResource = BINDING_RECORD(muvpn_allowed_resource, Muvpn_Allowed_Resource_Type, "resource");

// ---- expected texts -----------------------------------------------------------

std::string order_index(const std::string &entry) {
    // The encoder's message for an order array entry that is no child position. Callers pass the
    // number of children, the smallest invalid entry, because positions count from 0: 52 for a
    // concrete policy with positions 0 to 51, 6 for a service, 27 for an abstract policy and 33
    // for its settings.
    return "Element index " + entry + " not within bounds of ASN.1 SET or XSD all type";
}

// ---- fragments ------------------------------------------------------------------

std::string tag_of(const std::string &child) {
    // The search starts after the opening bracket and stops at a space, a slash or a closing
    // bracket, so the short and the long form give the same name. For "<name/>" the stop is at
    // index 5 and the four characters from index 1 are "name"; "<service></service>" stops at
    // index 8 and gives "service".
    size_t end = child.find_first_of(" />", 1);
    return child.substr(1, end - 1);
}
// `kids` with the child of the same element as `replacement` replaced, or
// `replacement` appended when there is none.
children with(children kids, const std::string &replacement) {
    // The replacement takes the place of the old child. That position matters: a decoded record is
    // written back in the order read, and the rows compare whole texts. The search ends at the
    // first match, so a second child of the same tag would stay as it was.
    for (std::string &kid : kids)
        if (tag_of(kid) == tag_of(replacement)) {
            kid = replacement;
            return kids;
        }
    // Here the child is new and goes last, which is how required_with() adds an optional child
    // such as reject-action behind the required ones.
    kids.push_back(replacement);
    return kids;
}
// `kids` with `child` inserted before the child of element `next`.
children inserted(children kids, const std::string &next, const std::string &child) {
    // Inserting invalidates the iterator, so the function has to return right after it. Rows use
    // this to place an optional child where the schema order puts it, for example reject-action
    // before settings, because a record made by an initialiser is written in schema order.
    for (auto at = kids.begin(); at != kids.end(); ++at)
        if (tag_of(*at) == next) {
            kids.insert(at, child);
            return kids;
        }
    // With no child of element `next` the new child goes to the end instead of being dropped.
    kids.push_back(child);
    return kids;
}
// Drops every child with the tag, not just the first one. Taking a required child away this way
// gives the input for the missing-child rows.
children without(children kids, const std::string &tag) {
    children out;
    for (const std::string &kid : kids)
        if (tag_of(kid) != tag) out.push_back(kid);
    return out;
}
// Turns around the order of the direct children only. What is nested inside a child keeps its
// order, so the aliases "a1", "a2" of a reversed policy are still read as "a1" and then "a2".
children reversed(children kids) { return children(kids.rbegin(), kids.rend()); }

// These values are also what the initialisers leave in the marking record: the texts expected from
// built policies and built settings contain kQos although no builder sets a marking. Changing a
// value here would therefore break the rows that write built records as well as those that read
// them.
const std::string kQos =
    tree("qos-marking",
         {el("marking-field", "1"), tree("marking-method", {el("marking-type", "0")}), el("priority-method", "0")});
const std::string kIcmp =
    tree("icmp-error-handling", {el("all-icmp-errors", "1"), el("pmtu-discovery", "0"), el("time-exceeded", "1"),
                                 el("network-unreachable", "0"), el("host-unreachable", "1"),
                                 el("port-unreachable", "0"), el("protocol-unreachable", "1")});

// ---- records --------------------------------------------------------------------

// The first item of a list record (its _elemList leads the record).
template <typename T>
const T *first(const void *list_record) {
    // The cast reads the start of the record as its list, so it holds only for records with
    // _elemList as their first member. Policy, service, service item, schedule, day and period
    // lists are all passed in this way. An empty list gives null, which callers must test before
    // they use the result.
    const auto *list = static_cast<const mgmt_list *>(list_record);
    return list->head != nullptr ? static_cast<const T *>(list->head->data) : nullptr;
}
// Positions count from 0. A position at or past the end gives null, because the walk stops as soon
// as the nodes run out.
template <typename T>
const T *item(const mgmt_list &list, size_t at) {
    const mgmt_list_node *n = list.head;
    for (size_t i = 0; n != nullptr && i < at; ++i) n = n->next;
    return n != nullptr ? static_cast<const T *>(n->data) : nullptr;
}
// Copies the texts of a list of mgmt_text items in list order, so that one comparison covers the
// number of items, their order and their contents.
std::vector<std::string> texts(const mgmt_list &list) {
    std::vector<std::string> out;
    for (const mgmt_list_node *n = list.head; n != nullptr; n = n->next) {
        const auto *t = static_cast<const mgmt_text *>(n->data);
        // An item without a text is shown as a marker and stays distinct from an item with an
        // empty text, which gives "". The row for to-alias-list relies on this: its empty second
        // alias has to come back as "".
        out.push_back(t != nullptr && t->text != nullptr ? t->text : "<absent>");
    }
    // The list keeps a count besides its chain of nodes. Comparing the two on each use catches an
    // append or a decoder that updates one and not the other.
    EXPECT_EQ(list.count, out.size());
    return out;
}

// Makes one item for the alias and interface lists. The result is null when the record cannot be
// allocated, and the text is set only on a record that exists.
mgmt_text *heap_item(const std::string &s) {
    auto *t = static_cast<mgmt_text *>(_mgmtapi_mem_alloc(sizeof(mgmt_text)));
    if (t != nullptr) t->text = heap_text(s);
    return t;
}
// Fills a list record with one item that `init` prepares and `set` fills.
template <typename T>
std::function<void(void *)> one_item(mgmt_init_fn init, mgmt_append_fn append, std::function<void(T &)> set) {
    // The closure copies its captures because the row calls it later, when the arguments of
    // one_item are gone. A capture by reference would dangle.
    return [=](void *list) {
        T *record = new_record<T>(init);
        // Without a record nothing is appended and the list stays empty, so `set` never works on a
        // null pointer.
        if (record == nullptr) return;
        set(*record);
        // The builder is meant for a list that is still empty, and 1 is the result expected for
        // that first item. Builders that add more than one item call the append themselves, as
        // two_policies does.
        EXPECT_EQ(_mgmtapi_append_cobj(append, list, record), 1);
    };
}
// Leaves the record as its initialiser made it.
const std::function<void(void *)> kUntouched = [](void *) {};

// ---- row builders ---------------------------------------------------------------

// Writes back the same text, unlike rows::reads, so it stays local.
binding_row reads(const binding_type &t, const std::string &input, std::function<void(const void *)> check = {},
                  std::vector<std::string> notes = {}, xsd verdict = xsd::agrees) {
    // The 0 is the expected result of decoding, and kSame asks the encoder for the input text
    // again. The plain name finds this function and not rows::reads, because names brought in by a
    // using-directive count as members of the global namespace and a declaration in the unnamed
    // namespace hides them.
    return {&t, input, 0, kSame, std::move(notes), verdict, {}, std::move(check)};
}
binding_row rewrites(const binding_type &t, const std::string &input, const std::string &encoded,
                     std::function<void(const void *)> check = {}, std::vector<std::string> notes = {},
                     xsd verdict = xsd::agrees) {
    // For input that decodes but is written differently, as when an empty element comes back with
    // the value it stood for. The text after encoding is given in full, so a row also shows that
    // the other children were left alone.
    return {&t, input, 0, encodes(encoded), std::move(notes), verdict, {}, std::move(check)};
}

// Tests of this suite share one pattern: fill a vector of rows, then pass it to run() together
// with the schema that covers the rows' root tags.
class PolicyLists : public BindingTest {};

// ==== concrete policies ==========================================================

using Policy = Policy_List_Type_policy;

// The ten required children, in schema order.
children policy_required() {
    // The failing rows start from this accepted set and change one child, so the code and message
    // they expect can come from that child alone. Adding a second doubtful value here would blur
    // all of them.
    return {el("name", "p"),
            "<from-alias-list/>",
            "<to-alias-list/>",
            el("service", "HTTP"),
            el("firewall", "1"),
            el("user-firewall", "0"),
            kQos,
            el("using-global-sticky-setting", "1"),
            el("enable", "1"),
            el("log", "0")};
}
// Every child of a policy, in schema order, each with a value at a bound of its facet.
children policy_everything() {
    // A child's index in this vector is its number in the order array: name is 0, from-alias-list
    // 12, service 16, tor-block-enabled 51. Counting just the optional children gives the presence
    // bits: common-name is bit 0 and send-tcp-reset bit 31 of the first word, policy-routing bit 0
    // and tor-block-enabled bit 9 of the second. The port range from 100 down to 10 shows that the
    // decoder does not compare the two ends.
    return {el("name", "p"),
            el("common-name", "c"),
            el("description", "d"),
            el("property", "2"),
            el("gw-to-gw", "1"),
            el("tos-flag", "1"),
            el("tos-value", "255"),
            el("rev-tos-flag", "0"),
            el("rev-tos-value", "0"),
            el("tos-type", "3"),
            el("forward-mask", "224"),
            el("reverse-mask", "252"),
            tree("from-alias-list", {el("alias", "a1"), el("alias", "a2")}),
            tree("to-alias-list", {el("alias", "Any")}),
            el("source-port-enabled", "1"),
            tree("source-port-list", {tree("port", {el("single-port", "53")}),
                                      tree("port", {el("start-port", "100"), el("end-port", "10")})}),
            el("service", "HTTP"),
            el("tls-setting", "TLS_REQUIRED"),
            el("firewall", "4"),
            el("reject-action", "5"),
            el("proxy", "px"),
            el("user-firewall", "1"),
            el("traffic-mgmt", "t"),
            el("forward-traffic-mgmt", "f"),
            el("reverse-traffic-mgmt", "r"),
            kQos,
            el("nat", "n"),
            el("schedule", "Always"),
            el("policy-sticky-timer", "2147483647"),
            kIcmp,
            el("connection-rate", "100000"),
            el("connection-rate-alarm", "al"),
            tree("mss-adjustment", {el("mss-adjustment-type", "2"), el("mss-maximum-limit", "1460")}),
            el("using-global-sticky-setting", "0"),
            el("enable", "1"),
            el("log", "1"),
            el("log-for-report", "1"),
            el("idle-timeout", "2147483647"),
            el("ips-monitor-enabled", "1"),
            el("quota-enabled", "1"),
            el("alarm", "a"),
            el("send-tcp-reset", "1"),
            el("policy-routing", "pr"),
            el("global-dnat", "1"),
            el("global-1to1-nat", "1"),
            el("app-action", "aa"),
            el("compliance-check", "1"),
            el("non-compliant-drop", "1"),
            el("geo-action", "g"),
            el("sdwan-action", "s"),
            el("geo-deny-page", "0"),
            el("tor-block-enabled", "0")};
}
// The root comes from the binding, so the text and the tag that the decoder is told to expect
// cannot drift apart.
std::string policy_list(const children &policy) { return tree(kPolicyList.root, {tree("policy", policy)}); }
// Replaces a required child in place or appends an optional one, depending on whether
// policy_required() already holds that tag.
children required_with(const std::string &child) { return with(policy_required(), child); }
// Turns a check of one policy into a check of the list record that the row hands over.
std::function<void(const void *)> policy_check(std::function<void(const Policy &)> check) {
    return [=](const void *list) {
        const Policy *p = first<Policy>(list);
        // A fatal assertion returns from the closure, so `check` is not called with a null
        // reference when the list came out empty. It needs a function that returns void, which
        // this closure is.
        ASSERT_NE(p, nullptr);
        check(*p);
    };
}
// A policy list holding one policy made by policy_init, with a name, a
// service and a firewall action, then changed by `set`.
std::function<void(void *)> built_policy(std::function<void(Policy &)> set) {
    // policy_init alone does not give a policy that can be written: a null name is refused with
    // -16, and so is a firewall value of 0. The three assignments make it valid, and `set` runs
    // after them so that a row can undo one, as the row with the null name does.
    return one_item<Policy>(policy_init, policy_list_append, [set](Policy &p) {
        p.name.text = heap_text("p");
        p.service.text = heap_text("HTTP");
        p.firewall = 1;
        set(p);
    });
}
// For the row that wants the valid built policy without a further change.
const std::function<void(Policy &)> kAsBuilt = [](Policy &) {};
// What a policy made by policy_init writes: the required children in schema
// order, the switches at their initial values.
children built_policy_children() {
    // Differs from policy_required() in one child: enable is 0 here, as the initialiser leaves it.
    // using-global-sticky-setting is 1 in both, but here the 1 comes from policy_init and not from
    // any input.
    return {el("name", "p"),
            "<from-alias-list/>",
            "<to-alias-list/>",
            el("service", "HTTP"),
            el("firewall", "1"),
            el("user-firewall", "0"),
            kQos,
            el("using-global-sticky-setting", "1"),
            el("enable", "0"),
            el("log", "0")};
}

TEST_F(PolicyLists, PolicyDecoding) {
    // Range messages name the C member, not the element, so the prefix is followed by "tos_type"
    // where the input says "tos-type".
    const std::string field = "Policy_List_Type_policy.";
    std::vector<binding_row> rows = {
        // The ten required children alone: no presence bit, the initial 1s kept.
        reads(kPolicyList, policy_list(policy_required()), policy_check([](const Policy &p) {
                  EXPECT_EQ(p.presence, 0u);
                  EXPECT_EQ(p.presence2, 0u);
                  EXPECT_EQ(p.using_global_sticky_setting, 1);
                  // Neither this element nor tor-block-enabled was in the input, yet both members
                  // hold 1. The initial value stays, and the clear presence bits tell it apart
                  // from a 1 that was sent.
                  EXPECT_EQ(p.geo_deny_page, 1);
                  EXPECT_EQ(p.tor_block_enabled, 1);
                  EXPECT_EQ(p.firewall, 1);
                  EXPECT_EQ(texts(p.from_alias_list._elemList), std::vector<std::string>{});
                  // The array starts with the positions of the children in the order they were
                  // read: name 0, from-alias-list 12, and so on up to log 35. The positions not
                  // read follow in ascending order, so entries 10, 11 and 12 are 1, 2 and 3.
                  const uint8_t read[] = {0, 12, 13, 16, 18, 21, 25, 33, 34, 35, 1, 2, 3};
                  for (size_t i = 0; i < sizeof read; ++i) EXPECT_EQ(p.order[i], read[i]) << i;
                  // The array holds each of the 52 positions once, whatever was read, and the
                  // highest unread position ends it. The encoder walks the array, so a child given
                  // its presence bit after decoding still has a place to be written.
                  EXPECT_EQ(p.order[51], 51);
              })),
        // Empty elements that store a value of their own, presence bits where
        // they have one.
        rewrites(kPolicyList,
                 policy_list(with(policy_required(), "<using-global-sticky-setting/>") +
                             children{"<property/>", "<tls-setting/>", "<geo-deny-page/>", "<tor-block-enabled/>"}),
                 policy_list(with(policy_required(), el("using-global-sticky-setting", "1")) +
                             children{el("property", "0"), el("tls-setting", "TLS_DISABLED"), el("geo-deny-page", "1"),
                                      el("tor-block-enabled", "1")}),
                 policy_check([](const Policy &p) {
                     // property is the third optional child and tls-setting the fourteenth, hence
                     // bits 2 and 13, together 8196.
                     EXPECT_EQ(p.presence, (1u << 2) | (1u << 13));
                     // geo-deny-page and tor-block-enabled are the optional children 40 and 41
                     // counted from 0. The first word takes 0 to 31, which leaves bits 8 and 9 of
                     // the second.
                     EXPECT_EQ(p.presence2, (1u << 8) | (1u << 9));
                     // A required child has no presence bit, so the value stored for the empty
                     // element is the only trace it leaves.
                     EXPECT_EQ(p.using_global_sticky_setting, 1);
                     EXPECT_EQ(p.property, 0);
                     EXPECT_EQ(p.tls_setting, 0);
                 })),
        // Every child, in reverse order: read whatever the order, and written
        // back in the order read. The values sit at the bounds of their facets.
        reads(kPolicyList, policy_list(reversed(policy_everything())), policy_check([](const Policy &p) {
                  // There are 42 optional children: 32 fill the first word and the other 10 give
                  // 0x3ff in the second.
                  EXPECT_EQ(p.presence, 0xffffffffu);
                  EXPECT_EQ(p.presence2, 0x3ffu);
                  // The last child of the schema was read first, so position 51 leads the array.
                  // Written back by this order, the text equals the reversed input.
                  EXPECT_EQ(p.order[0], 51);
                  EXPECT_EQ(p.order[51], 0);
                  EXPECT_EQ(p.tos_value, 255);
                  // 224 and 252 are the accepted ends of the range that both masks share. The
                  // table of ranges further down refuses their neighbours 223 and 253.
                  EXPECT_EQ(p.forward_mask, 224);
                  EXPECT_EQ(p.reverse_mask, 252);
                  EXPECT_EQ(p.firewall, 4);
                  EXPECT_EQ(p.reject_action, 5);
                  // The stored value is the place of the text in its table: TLS_DISABLED is 0,
                  // TLS_ENABLED 1 and TLS_REQUIRED 2.
                  EXPECT_EQ(p.tls_setting, 2);
                  // The facet ends at 2147483647 although the member could hold more. 2147483648
                  // therefore passes the width test and fails the facet with -16, while 4294967296
                  // in idle-timeout already fails the width test with -23.
                  EXPECT_EQ(p.policy_sticky_timer, 2147483647u);
                  EXPECT_EQ(p.idle_timeout, 2147483647u);
                  EXPECT_EQ(p.connection_rate, 100000u);
                  EXPECT_EQ(p.mss_adjustment.mss_maximum_limit, 1460);
                  EXPECT_EQ(p.icmp_error_handling.protocol_unreachable, 1);
                  EXPECT_EQ(p.source_port_list._elemList.count, 2u);
                  EXPECT_EQ(texts(p.from_alias_list._elemList), (std::vector<std::string>{"a1", "a2"}));
                  // Here the 0 was sent and replaces the initial 1. With an input value of 1, a
                  // decoder that skipped the element would go unnoticed.
                  EXPECT_EQ(p.geo_deny_page, 0);
                  EXPECT_EQ(p.tor_block_enabled, 0);
                  EXPECT_EQ(text_of(p.sdwan_action), "s");
              })),
        fails(kPolicyList, policy_list(required_with(el("reject-action", "6"))), -4, {not_in_set("6")}),
        fails(kPolicyList, policy_list(required_with(el("reject-action", "-1"))), -4, {not_in_set("-1")}),
        // The width comes first: an 8-bit number cannot hold 256.
        fails(kPolicyList, policy_list(required_with(el("tos-value", "256"))), -23, {kTooBig}),
        fails(kPolicyList, policy_list(required_with(el("idle-timeout", "4294967296"))), -23, {kTooBig}),
        fails(kPolicyList, policy_list(required_with(el("log", "2"))), -4, {not_in_set("2")}),
        fails(kPolicyList, policy_list(required_with(el("enable", ""))), -21, {kNoContent}),
        fails(kPolicyList, policy_list(required_with(el("tls-setting", "tls_enabled"))), -4,
              {not_in_set("tls_enabled")}),
        // Names and references.
        fails(kPolicyList, policy_list(required_with(el("name", repeat("n", 64)))), -16,
              {constraint("Common_Name_Type", repeat("n", 64))}),
        fails(kPolicyList, policy_list(required_with("<name/>")), -16, {constraint("Common_Name_Type", "")}),
        rewrites(kPolicyList, policy_list(required_with("<service/>")),
                 policy_list(required_with("<service></service>"))),
        fails(kPolicyList, policy_list(required_with(tree("from-alias-list", {el("alias", repeat("a", 64))}))), -16,
              {constraint("Common_Name_Ref_Type", repeat("a", 64))}),
        // A missing required child fails the decode.
        fails(kPolicyList, policy_list(without(policy_required(), "enable")), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // A repeated child fails; a foreign one is passed over with a note.
        fails(kPolicyList, policy_list(policy_required() + children{el("log", "1")}), -5, {kDuplicate}),
        rewrites(kPolicyList, policy_list(policy_required() + children{el("colour", "red")}),
                 policy_list(policy_required()), {}, {unexpected("colour")}, xsd::binding_only),
        reads(kPolicyList, "<test-policy-list/>",
              [](const void *r) { EXPECT_EQ(static_cast<const Policy_List_Type *>(r)->_elemList.count, 0u); }),
    };
    // Range facets, tested right after the number is read.
    const struct {
        // Element and member are separate columns because the input needs the hyphenated name and
        // the message the one with underscores.
        const char *element, *value, *member;
    } ranges[] = {
        {"tos-type", "0", "tos_type"},
        {"tos-type", "4", "tos_type"},
        {"forward-mask", "223", "forward_mask"},
        {"forward-mask", "253", "forward_mask"},
        {"reverse-mask", "223", "reverse_mask"},
        {"reverse-mask", "253", "reverse_mask"},
        {"firewall", "0", "firewall"},
        {"firewall", "5", "firewall"},
        {"policy-sticky-timer", "2147483648", "policy_sticky_timer"},
        {"idle-timeout", "2147483648", "idle_timeout"},
        {"connection-rate", "100001", "connection_rate"},
    };
    // Each value fits its number type, so decoding gets as far as the facet and ends with -16
    // rather than -23. For tos-type the values 0 and 4 fail while 3 is accepted in the row with
    // every child; for connection-rate 100001 fails next to the accepted 100000.
    for (const auto &r : ranges)
        rows.push_back(fails(kPolicyList, policy_list(required_with(el(r.element, r.value))), -16,
                             {constraint(field + r.member, r.value)}));
    run(kPolicySchema, rows);
}

TEST_F(PolicyLists, PolicyListBinding) {
    const std::string field = "Policy_List_Type_policy.";
    // Appends two policies to one list, to show that entries are written in the order they were
    // appended. one_item() does not fit here, as it expects the append to be the first one.
    auto two_policies = [](void *list) {
        for (const char *name : {"first", "second"}) {
            Policy *p = new_record<Policy>(policy_init);
            if (p == nullptr) return;
            // Name, service and firewall action are the members that policy_init leaves without a
            // usable value. The action 2 differs from the 1 of built_policy_children(), so the
            // expected text replaces it.
            p->name.text = heap_text(name);
            p->service.text = heap_text("HTTP");
            p->firewall = 2;
            _mgmtapi_append_cobj(policy_list_append, list, p);
        }
    };
    std::vector<binding_row> rows = {
        // A policy made by policy_init is written in schema order: the
        // required children always (the alias lists as empty elements), the
        // optional ones only with their presence bits.
        writes(kPolicyList, built_policy(kAsBuilt), policy_list(built_policy_children())),
        writes(
            kPolicyList, two_policies,
            tree(kPolicyList.root,
                 {tree("policy", with(with(built_policy_children(), el("name", "first")), el("firewall", "2"))),
                  tree("policy", with(with(built_policy_children(), el("name", "second")), el("firewall", "2")))})),
        // Bits of both presence words: bit 31 of the first is send-tcp-reset,
        // bits 0, 8 and 9 of the second policy-routing, geo-deny-page and
        // tor-block-enabled, with the 1s of the initialiser.
        writes(kPolicyList, built_policy([](Policy &p) {
                   // Bits 13, 14 and 31 stand for tls-setting, reject-action and send-tcp-reset.
                   // The unsigned 1u is needed for bit 31, which does not fit a signed 32-bit int.
                   p.presence |= (1u << 13) | (1u << 14) | (1u << 31);
                   // Only reject-action gets a value. The other two are marked present with what
                   // the initialiser left, which is why the expected text has TLS_DISABLED and a
                   // send-tcp-reset of 0.
                   p.reject_action = 5;
                   // The second word counts from bit 0 again. geo-deny-page and tor-block-enabled
                   // get no value here, and the expected 1s are those of policy_init.
                   p.presence2 |= (1u << 0) | (1u << 8) | (1u << 9);
                   p.policy_routing.text = heap_text("pr");
               }),
               policy_list({el("name", "p"), "<from-alias-list/>", "<to-alias-list/>", el("service", "HTTP"),
                            el("tls-setting", "TLS_DISABLED"), el("firewall", "1"), el("reject-action", "5"),
                            el("user-firewall", "0"), kQos, el("using-global-sticky-setting", "1"), el("enable", "0"),
                            el("log", "0"), el("send-tcp-reset", "0"), el("policy-routing", "pr"),
                            el("geo-deny-page", "1"), el("tor-block-enabled", "1")})),
        // The alias lists are filled through their own append functions.
        writes(kPolicyList, built_policy([](Policy &p) {
                   // Both alias lists are required children, so they have no presence bit to set.
                   // Filling the list is enough to turn the empty element into one with aliases.
                   for (const char *alias : {"a1", "a2"})
                       _mgmtapi_append_cobj(policy_from_alias_list_append, &p.from_alias_list, heap_item(alias));
                   _mgmtapi_append_cobj(policy_to_alias_list_append, &p.to_alias_list, heap_item("Any"));
               }),
               policy_list(
                   with(with(built_policy_children(), tree("from-alias-list", {el("alias", "a1"), el("alias", "a2")})),
                        tree("to-alias-list", {el("alias", "Any")})))),
        // A nested record marked present is written by its own encoder.
        writes(
            kPolicyList, built_policy([](Policy &p) { p.presence |= 1u << 22; }),
            policy_list(inserted(built_policy_children(), "using-global-sticky-setting",
                                 tree("icmp-error-handling",
                                      {el("all-icmp-errors", "0"), el("pmtu-discovery", "0"), el("time-exceeded", "0"),
                                       el("network-unreachable", "0"), el("host-unreachable", "0"),
                                       el("port-unreachable", "0"), el("protocol-unreachable", "0")})))),
        refuses_to_write(kPolicyList, built_policy([](Policy &p) { p.presence |= 1u << 25; }), -16,
                         constraint("Mss_Adjustment_Type.mss_maximum_limit", "0")),
        // The encoder tests the facets again.
        refuses_to_write(kPolicyList, built_policy([](Policy &p) { p.firewall = 0; }), -16,
                         constraint(field + "firewall", "0")),
        refuses_to_write(kPolicyList, built_policy([](Policy &p) { p.firewall = 5; }), -16,
                         constraint(field + "firewall", "5")),
        refuses_to_write(kPolicyList, built_policy([](Policy &p) {
                             // The encoder passes over an optional child whose bit is clear, so
                             // without this bit the value 6 would not be looked at and the write
                             // would succeed.
                             p.presence |= 1u << 14;
                             p.reject_action = 6;
                         }),
                         -4, not_in_set("6")),
        refuses_to_write(kPolicyList, built_policy([](Policy &p) { p.name.text = nullptr; }), -16,
                         constraint("Common_Name_Type", "")),
        refuses_to_write(kPolicyList, built_policy([](Policy &p) {
                             // The name limit is 63 characters, and the encoder tests it on each
                             // alias in the list, not just on the policy's own texts. The message
                             // names the type of a reference to a name, not that of the name
                             // itself.
                             _mgmtapi_append_cobj(policy_to_alias_list_append, &p.to_alias_list,
                                                  heap_item(repeat("a", 64)));
                         }),
                         -16, constraint("Common_Name_Ref_Type", repeat("a", 64))),
        refuses_to_write(kPolicyList, built_policy([](Policy &p) { p.order[3] = 52; }), -7, order_index("52")),
    };
    // Optional numbers out of range, with their presence bits set.
    const struct {
        // Number of the child's bit in the first presence word, counted over the optional
        // children: 8 is tos-type, 10 reverse-mask, 21 policy-sticky-timer, 23 connection-rate and
        // 27 idle-timeout.
        uint32_t bit;
        std::function<void(Policy &)> set;
        const char *member, *value;
    } ranges[] = {
        {8, [](Policy &p) { p.tos_type = 4; }, "tos_type", "4"},
        {10, [](Policy &p) { p.reverse_mask = 253; }, "reverse_mask", "253"},
        {21, [](Policy &p) { p.policy_sticky_timer = 2147483648u; }, "policy_sticky_timer", "2147483648"},
        {23, [](Policy &p) { p.connection_rate = 100001; }, "connection_rate", "100001"},
        {27, [](Policy &p) { p.idle_timeout = 4294967295u; }, "idle_timeout", "4294967295"},
    };
    for (const auto &r : ranges) {
        // The setter and the bit are copied into locals and captured by value, so each row keeps
        // its own pair when the loop moves on.
        auto set = r.set;
        uint32_t bit = r.bit;
        rows.push_back(refuses_to_write(kPolicyList, built_policy([set, bit](Policy &p) {
                                            // Without the bit the encoder would leave the child
                                            // out and refuse nothing. For the second entry, bit 10
                                            // makes it look at a reverse_mask of 253, which is
                                            // above 252 and gives -16 with the member's name and
                                            // "253".
                                            p.presence |= 1u << bit;
                                            set(p);
                                        }),
                                        -16, constraint(field + r.member, r.value)));
    }
    run(kPolicySchema, rows);
}

// ==== services =====================================================================

using Service = Service_List_Type_service;
using Member = Service_Item_Type_member;

std::string service_list(const children &service) { return tree(kServiceList.root, {tree("service", service)}); }
// Name and idle-timeout are the two required children. An idle time of 0 is still written out, so
// the element has to appear in the expected text.
children service_minimal() { return {el("name", "HTTP"), el("idle-timeout", "0")}; }
std::string member(const children &kids) { return tree("member", kids); }
std::string service_item(const children &members) { return tree("service-item", members); }
// One TCP port: protocol number 6 with server port 443. The namespace-scope constants are
// initialised in the order they are defined, so this list has to stay ahead of kPortMember, which
// is made from it.
const children kPort = {el("type", "1"), el("protocol", "6"), el("server-port", "443")};
const std::string kPortMember = member(kPort);

// Same guard as policy_check(): an empty list fails the row and the check is not run.
std::function<void(const void *)> service_check(std::function<void(const Service &)> check) {
    return [=](const void *list) {
        const Service *s = first<Service>(list);
        ASSERT_NE(s, nullptr);
        check(*s);
    };
}
// Takes a service item, not a service list. That record also starts with its list, so first() can
// read the member from it directly.
std::function<void(const void *)> member_check(std::function<void(const Member &)> check) {
    return [=](const void *item_list) {
        const Member *m = first<Member>(item_list);
        ASSERT_NE(m, nullptr);
        check(*m);
    };
}
// A service item holding one member made by service_member_init and filled by `set`.
std::function<void(void *)> built_member(std::function<void(Member &)> set) {
    // The append function is that of the service item, so the rows built here belong to
    // kServiceItem.
    return one_item<Member>(service_member_init, Service_Item_Type_append, set);
}
// The member of a protocol and one server port.
void port_member(Member &m) {
    // Fills the three nested choices. The outer tag 1 selects the protocol group, port_choice tag
    // 1 the branch for ICMP or a single port, and the innermost tag 2 the server port. Rows call
    // this first and then change one level, which keeps the other levels valid and ties a refusal
    // to the changed one.
    m.type = 1;
    m.choice.tag = 1;
    m.choice.u.protocol_group.protocol = 6;
    // The encoder picks the union member by the tag, so tag and member must be set as a pair. A
    // new tag with the old member would have it read the wrong part of the union.
    m.choice.u.protocol_group.port_choice.tag = 1;
    m.choice.u.protocol_group.port_choice.u.icmp_or_port.tag = 2;
    m.choice.u.protocol_group.port_choice.u.icmp_or_port.u.server_port = 443;
}
// service_init leaves no name, and a null name is refused with -16. The name is set before `set`
// runs, so a row can take it away again.
std::function<void(void *)> built_service(std::function<void(Service &)> set) {
    return one_item<Service>(service_init, service_list_append, [set](Service &s) {
        s.name.text = heap_text("HTTP");
        set(s);
    });
}

TEST_F(PolicyLists, ServiceDecoding) {
    const children &port = kPort;
    // The range ends at 999, below its start of 1000, and is still read and written back
    // unchanged: the binding does not compare the two ports.
    const std::string port_range =
        member({el("type", "1"), el("protocol", "17"), el("start-server-port", "1000"), el("end-server-port", "999")});
    std::vector<binding_row> rows = {
        reads(kServiceList, service_list(service_minimal()), service_check([](const Service &s) {
                  EXPECT_EQ(s.presence, 0u);
                  // A missing service-item leaves an empty list and is accepted. The element sent
                  // without a member is refused with -16 in a later row, so the lower bound
                  // applies only when the element is there.
                  EXPECT_EQ(s.service_item._elemList.count, 0u);
                  EXPECT_EQ(s.idle_timeout, 0u);
              })),
        rewrites(kServiceList, service_list({el("name", "HTTP"), "<property/>", "<idle-timeout/>"}),
                 service_list({el("name", "HTTP"), el("property", "0"), el("idle-timeout", "0")}),
                 service_check([](const Service &s) { EXPECT_EQ(s.presence, 1u << 1); })),
        // The children in reverse order: the order array keeps it.
        reads(kServiceList,
              service_list({el("idle-timeout", "18446744073709551615"), service_item({kPortMember}),
                            el("proxy-type", repeat("x", 31)), el("property", "128"), el("description", "web"),
                            el("name", "HTTP")}),
              service_check([](const Service &s) {
                  // The four optional children take the bits in schema order: description 0,
                  // property 1, proxy-type 2 and service-item 3.
                  EXPECT_EQ(s.presence, 0xfu);
                  // The largest 64-bit number is accepted. One more, 18446744073709551616, fails
                  // with -23 in the next row because it no longer fits the member.
                  EXPECT_EQ(s.idle_timeout, UINT64_MAX);
                  // idle-timeout is position 5 and was read first, name is position 0 and came
                  // last. All six children are there, so no unread positions follow.
                  const uint8_t order[] = {5, 4, 3, 2, 1, 0};
                  for (size_t i = 0; i < sizeof order; ++i) EXPECT_EQ(s.order[i], order[i]) << i;
              })),
        fails(kServiceList, service_list({el("name", "HTTP"), el("idle-timeout", "18446744073709551616")}), -23,
              {kTooBig}),
        fails(kServiceList, service_list({el("name", repeat("n", 64)), el("idle-timeout", "0")}), -16,
              {constraint("Common_Name_Type", repeat("n", 64))}),
        fails(kServiceList, service_list(service_minimal() + children{el("proxy-type", repeat("x", 32))}), -16,
              {constraint("String_31_Type", repeat("x", 32))}),
        fails(kServiceList, service_list(service_minimal() + children{el("property", "3")}), -4, {not_in_set("3")}),
        fails(kServiceList, service_list(service_minimal() + children{el("name", "again")}), -5, {kDuplicate}),
        fails(kServiceList, service_list({el("name", "HTTP")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // The member list needs one member.
        fails(kServiceList, service_list(service_minimal() + children{"<service-item/>"}), -16,
              {constraint("Service_Item_Type._elemList.count", "0")}),
        // The forms of a member: each group and choice is read inline.
        reads(kServiceItem, service_item({kPortMember}), member_check([](const Member &m) {
                  EXPECT_EQ(m.type, 1);
                  // The tag is asserted and not merely expected: with another tag the lines below
                  // would read a union member that was not stored.
                  ASSERT_EQ(m.choice.tag, 1);
                  const Service_Member_Protocol_Group &g = m.choice.u.protocol_group;
                  // The group has a presence word of its own, whose bit 0 stands for tls-port. It
                  // is separate from the presence word of the service.
                  EXPECT_EQ(g.presence, 0u);
                  EXPECT_EQ(g.protocol, 6);
                  ASSERT_EQ(g.port_choice.tag, 1);
                  ASSERT_EQ(g.port_choice.u.icmp_or_port.tag, 2);
                  EXPECT_EQ(g.port_choice.u.icmp_or_port.u.server_port, 443);
              })),
        reads(kServiceItem, service_item({port_range}), member_check([](const Member &m) {
                  ASSERT_EQ(m.choice.tag, 1);
                  const Service_Member_Port_Choice &c = m.choice.u.protocol_group.port_choice;
                  // Tag 2 of the port choice is the range; tag 1 is the branch that holds either
                  // an ICMP pair or a single server port.
                  ASSERT_EQ(c.tag, 2);
                  EXPECT_EQ(c.u.port_range.start_server_port, 1000);
                  EXPECT_EQ(c.u.port_range.end_server_port, 999);
              })),
        reads(
            kServiceItem,
            service_item({member({el("type", "3"), el("protocol", "1"), el("icmp-type", "8"), el("icmp-code", "0")})}),
            member_check([](const Member &m) {
                const Service_Member_Port_Choice &c = m.choice.u.protocol_group.port_choice;
                ASSERT_EQ(c.tag, 1);
                // Two choices are nested here: the outer tag is 1 for a server port as well as for
                // ICMP, and just the inner one separates them, 1 for ICMP and 2 for the port.
                ASSERT_EQ(c.u.icmp_or_port.tag, 1);
                EXPECT_EQ(c.u.icmp_or_port.u.icmp.icmp_type, 8);
                EXPECT_EQ(c.u.icmp_or_port.u.icmp.icmp_code, 0);
            })),
        reads(kServiceItem, service_item({member({el("type", "2"), el("service-group-name", "Web")}), kPortMember}),
              [](const void *r) {
                  const mgmt_list &list = static_cast<const Service_Item_Type *>(r)->_elemList;
                  // The count is asserted first because item() gives null past the end, and both
                  // results are used below without a test.
                  ASSERT_EQ(list.count, 2u);
                  const Member *m = item<Member>(list, 0);
                  ASSERT_EQ(m->choice.tag, 2);
                  EXPECT_EQ(text_of(m->choice.u.service_group_name), "Web");
                  EXPECT_EQ(item<Member>(list, 1)->choice.tag, 1);
              }),
        // tls-port: empty is false and present; "1" is written as true.
        rewrites(kServiceItem, service_item({member(port + children{"<tls-port/>"})}),
                 service_item({member(port + children{el("tls-port", "false")})}), member_check([](const Member &m) {
                     // An empty tls-port counts as sent, so the bit is set although the value is
                     // 0. That is why it is written back as "false" and not left out.
                     EXPECT_EQ(m.choice.u.protocol_group.presence, 1u);
                     // In this boolean false is 0. The true/false switches of the abstract
                     // policies are stored the other way round, with "true" as value 0.
                     EXPECT_EQ(m.choice.u.protocol_group.tls_port, 0);
                 })),
        rewrites(kServiceItem, service_item({member(port + children{el("tls-port", "1")})}),
                 service_item({member(port + children{el("tls-port", "true")})})),
        fails(kServiceItem, service_item({member(port + children{el("tls-port", "yes")})}), -14,
              {"Invalid value specification"}),
        fails(kServiceItem, service_item({member({el("type", "0"), el("service-group-name", "Web")})}), -4,
              {not_in_set("0")}),
        fails(kServiceItem, service_item({member({el("type", "4"), el("service-group-name", "Web")})}), -4,
              {not_in_set("4")}),
        fails(kServiceItem, service_item({member({el("type", "2"), el("service-group-name", repeat("s", 64))})}), -16,
              {constraint("Common_Name_Ref_Type", repeat("s", 64))}),
        fails(kServiceItem,
              service_item({member({el("type", "1"), el("protocol", "65536"), el("server-port", "1")})}), -23,
              {kTooBig}),
        // A required position left unread fails, at every level of a member.
        fails(kServiceItem, service_item({member({el("type", "1")})}), -209, {kMissing}),
        fails(kServiceItem, service_item({member({el("type", "1"), el("protocol", "6")})}), -209, {kMissing}),
        fails(kServiceItem, service_item({member({el("type", "1"), el("protocol", "1"), el("icmp-type", "8")})}),
              -209, {kMissing}),
        fails(kServiceItem,
              service_item({member({el("type", "1"), el("protocol", "6"), el("start-server-port", "1")})}), -209,
              {kMissing}),
    };
    run(kServiceSchema, rows);
}

TEST_F(PolicyLists, ServiceEncoding) {
    const children &port = kPort;
    std::vector<binding_row> rows = {
        // The groups and choices write no element of their own.
        writes(kServiceItem, built_member(port_member), service_item({member(port)})),
        writes(kServiceItem, built_member([](Member &m) {
                   port_member(m);
                   // The bit belongs to the group's presence word. Setting tls_port without it
                   // would leave the element out of the output.
                   m.choice.u.protocol_group.presence |= 1u;
                   m.choice.u.protocol_group.tls_port = 1;
               }),
               service_item({member(port + children{el("tls-port", "true")})})),
        writes(kServiceItem, built_member([](Member &m) {
                   port_member(m);
                   // Moves from the single port to the range. Both ends are assigned after the
                   // tag, because the union still holds the server port from port_member().
                   m.choice.u.protocol_group.port_choice.tag = 2;
                   m.choice.u.protocol_group.port_choice.u.port_range.start_server_port = 1000;
                   m.choice.u.protocol_group.port_choice.u.port_range.end_server_port = 2000;
               }),
               service_item({member({el("type", "1"), el("protocol", "6"), el("start-server-port", "1000"),
                                     el("end-server-port", "2000")})})),
        writes(
            kServiceItem, built_member([](Member &m) {
                port_member(m);
                m.choice.u.protocol_group.protocol = 1;
                // The reference shortens the path to the innermost choice. Its tag goes from 2 to
                // 1, and type and code are both set since the union held the server port until
                // now. The member's own type stays 1, so type does not decide which branch is
                // written.
                Service_Member_Icmp_Or_Port &c = m.choice.u.protocol_group.port_choice.u.icmp_or_port;
                c.tag = 1;
                c.u.icmp.icmp_type = 3;
                c.u.icmp.icmp_code = 4;
            }),
            service_item({member({el("type", "1"), el("protocol", "1"), el("icmp-type", "3"), el("icmp-code", "4")})})),
        writes(kServiceItem, built_member([](Member &m) {
                   // Starts from the initialised member and not from port_member(), because the
                   // outer tag 2 replaces the whole protocol group by a name.
                   m.type = 2;
                   m.choice.tag = 2;
                   m.choice.u.service_group_name.text = heap_text("Web");
               }),
               service_item({member({el("type", "2"), el("service-group-name", "Web")})})),
        // Every choice refuses a tag outside 1..2, tag 0 included.
        refuses_to_write(kServiceItem, built_member([](Member &m) { m.type = 1; }), -9, invalid_choice("0")),
        refuses_to_write(kServiceItem, built_member([](Member &m) {
                             port_member(m);
                             // Only the middle tag is wrong; the tags around it are valid, so the
                             // "3" in the message can come from this level alone.
                             m.choice.u.protocol_group.port_choice.tag = 3;
                         }),
                         -9, invalid_choice("3")),
        refuses_to_write(kServiceItem, built_member([](Member &m) {
                             port_member(m);
                             // Tag 0 is no branch, at this innermost level as at the outer one.
                             // The row before last gets the same message from a member whose outer
                             // tag was not set at all.
                             m.choice.u.protocol_group.port_choice.u.icmp_or_port.tag = 0;
                         }),
                         -9, invalid_choice("0")),
        refuses_to_write(kServiceItem, built_member([](Member &m) {
                             port_member(m);
                             // The choices stay valid here, so the refusal comes from the type: 1,
                             // 2 and 3 are in its set and 4 is not. It has the code -4 of a value
                             // set, not the -9 of a wrong tag.
                             m.type = 4;
                         }),
                         -4, not_in_set("4")),
        refuses_to_write(kServiceItem, built_member([](Member &m) {
                             m.type = 2;
                             m.choice.tag = 2;
                             // Names of service groups have the same limit as the other
                             // references: 64 characters are one too many.
                             m.choice.u.service_group_name.text = heap_text(repeat("s", 64));
                         }),
                         -16, constraint("Common_Name_Ref_Type", repeat("s", 64))),
        refuses_to_write(kServiceItem, kUntouched, -16, constraint("Service_Item_Type._elemList.count", "0")),
        // A service: name and idle-timeout always, also when 0; the other
        // children by their presence bits.
        writes(kServiceList, built_service([](Service &) {}), service_list(service_minimal())),
        writes(kServiceList, built_service([](Service &s) {
                   // Marks description, property and proxy-type at once. property gets no value
                   // and is written as the 0 that the initialiser left.
                   s.presence = 0x7;
                   s.description.text = heap_text("d");
                   // 31 characters is the longest proxy type; the row with 32 further down is
                   // refused.
                   s.proxy_type.text = heap_text(repeat("x", 31));
                   s.idle_timeout = UINT64_MAX;
               }),
               service_list({el("name", "HTTP"), el("description", "d"), el("property", "0"),
                             el("proxy-type", repeat("x", 31)), el("idle-timeout", "18446744073709551615")})),
        writes(kServiceList, built_service([](Service &s) {
                   // Bit 3 makes the encoder write service-item. The bit alone is not enough: with
                   // an empty member list the next row is refused with -16.
                   s.presence |= 1u << 3;
                   Member *m = new_record<Member>(service_member_init);
                   if (m == nullptr) return;
                   port_member(*m);
                   _mgmtapi_append_cobj(Service_Item_Type_append, &s.service_item, m);
                   // Swaps positions 0 and 4, so the array reads 4, 1, 2, 3, 0, 5. The encoder
                   // writes service-item, passes over the three absent children, then writes name
                   // and idle-timeout. Both entries must change: the array has to name each
                   // position once, or a child would be written twice and another not at all.
                   s.order[0] = 4;
                   s.order[4] = 0;
               }),
               service_list({service_item({member(port)}), el("name", "HTTP"), el("idle-timeout", "0")})),
        refuses_to_write(kServiceList, built_service([](Service &s) { s.presence |= 1u << 3; }), -16,
                         constraint("Service_Item_Type._elemList.count", "0")),
        refuses_to_write(kServiceList, built_service([](Service &s) { s.order[5] = 6; }), -7, order_index("6")),
        refuses_to_write(kServiceList, built_service([](Service &s) { s.name.text = nullptr; }), -16,
                         constraint("Common_Name_Type", "")),
        refuses_to_write(kServiceList, built_service([](Service &s) {
                             // The presence bit brings the overlong text to the encoder's
                             // attention. The limit is tested again on writing, since a value set
                             // in code has not passed through the decoder.
                             s.presence |= 1u << 2;
                             s.proxy_type.text = heap_text(repeat("x", 32));
                         }),
                         -16, constraint("String_31_Type", repeat("x", 32))),
        refuses_to_write(kServiceList, built_service([](Service &s) {
                             // 3 is not in the set of property values, though 0 and 128 are. The
                             // set therefore has gaps and cannot be replaced by a test of a range.
                             s.presence |= 1u << 1;
                             s.property = 3;
                         }),
                         -4, not_in_set("3")),
    };
    run(kServiceSchema, rows);

    // Conversion steps write a single member under the root tag "member".
    binding_context_renew();
    Member *m = new_record<Member>(service_member_init);
    ASSERT_NE(m, nullptr);
    port_member(*m);
    char *xml = nullptr;
    int length = 0;
    // Asserted because the text pointer stays null on failure and would be used on the next line.
    ASSERT_EQ(_mgmtapi_c2xml(service_member_encode, "member", m, &xml, &length), 0);
    // The converted text begins with one space before the root element, so the expected text needs
    // it too. The string is made from the returned length and not by looking for an end mark.
    EXPECT_EQ(std::string(xml, static_cast<size_t>(length)), " " + member(port));
    // The converted text belongs to the caller and is released with the library's own function.
    mgmtapi_free(xml);
}

// ==== schedules ====================================================================

using Schedule = Schedule_List_Type_schedule;
using Period = Schedule_List_Type_schedule_schedule_member_period_member;

std::string schedule_list(const children &schedule) { return tree(kScheduleList.root, {tree("schedule", schedule)}); }
// Times are passed as text so that rows can send values no member could hold. The defaults run
// from 8:00 to 17:45. The vector is in schema order, so the positions are on-flag 0, from-hour 1,
// from-min 2, to-hour 3 and to-min 4.
children period_children(const std::string &from_hour = "8", const std::string &from_min = "0",
                         const std::string &to_hour = "17", const std::string &to_min = "45") {
    return {el("on-flag", "1"), el("from-hour", from_hour), el("from-min", from_min), el("to-hour", to_hour),
            el("to-min", to_min)};
}
// One day with one period, the smallest day that decodes, since the period list must not be empty.
std::string day(const std::string &day_of_week, const children &period = period_children()) {
    return tree("member", {el("day-of-week", day_of_week), tree("period", {tree("member", period)})});
}
// The schedule has a child that is also called schedule and holds the days. The days come as one
// string, so a caller with several of them builds the children itself.
children schedule_with(const std::string &days) {
    return {el("name", "office"), el("type", "1"), tree("schedule", {days})};
}
// Gives a period row the day 1 and an accepted name and type, so that a failure can only come from
// the period.
std::string one_period(const children &period) { return schedule_list(schedule_with(day("1", period))); }
std::function<void(const void *)> schedule_check(std::function<void(const Schedule &)> check) {
    return [=](const void *list) {
        const Schedule *s = first<Schedule>(list);
        ASSERT_NE(s, nullptr);
        check(*s);
    };
}
// Goes down two lists, from the schedule to its first day and from there to that day's first
// period. Both records start with their list, which is what first() needs. A schedule without days
// gives null, not a crash.
const Period *first_period(const Schedule &s) {
    const auto *d = first<Schedule_List_Type_schedule_schedule_member>(&s.schedule);
    return d != nullptr ? first<Period>(&d->period) : nullptr;
}

TEST_F(PolicyLists, Schedules) {
    // Messages name the nested anonymous type in full, so this prefix is long. day_of_week belongs
    // to the type one level up and its message is spelled out in the row.
    const std::string period = "Schedule_List_Type_schedule_schedule_member_period_member.";
    std::vector<binding_row> rows = {
        reads(kScheduleList, schedule_list(schedule_with(day("0"))), schedule_check([](const Schedule &s) {
                  EXPECT_EQ(s.presence, 0u);
                  EXPECT_EQ(s.type, 1);
                  // property was not sent: the member holds its initial 0 while the presence bit
                  // stays clear. In the row with the empty element the value is the same 0, but
                  // bit 1 is set and the element is written back.
                  EXPECT_EQ(s.property, 0);
                  const Period *p = first_period(s);
                  ASSERT_NE(p, nullptr);
                  EXPECT_EQ(p->on_flag, 1);
                  EXPECT_EQ(p->from_hour, 8);
                  EXPECT_EQ(p->to_min, 45);
              })),
        reads(kScheduleList,
              schedule_list({el("name", "office"), el("description", "d"), el("property", "64"), el("type", "3"),
                             el("on-off", "1"), tree("schedule", {day("6"), day("0")})}),
              schedule_check([](const Schedule &s) {
                  // The optional children are description, property and on-off, bits 0 to 2. Name,
                  // type and the days are required and have none.
                  EXPECT_EQ(s.presence, 0x7u);
                  // 3 is the highest type accepted; a row below refuses 4 with -16.
                  EXPECT_EQ(s.type, 3);
                  // The days 6 and 0 are the ends of the accepted range, given here in falling
                  // order. Day 7 is refused below.
                  EXPECT_EQ(s.schedule._elemList.count, 2u);
              })),
        rewrites(kScheduleList, schedule_list(schedule_with(day("2")) + children{"<property/>"}),
                 schedule_list(schedule_with(day("2")) + children{el("property", "0")}),
                 schedule_check([](const Schedule &s) { EXPECT_EQ(s.presence, 1u << 1); })),
        fails(kScheduleList, schedule_list(schedule_with(day("7"))), -16,
              {constraint("Schedule_List_Type_schedule_schedule_member.day_of_week", "7")}),
        fails(kScheduleList, schedule_list(with(schedule_with(day("1")), el("type", "4"))), -16,
              {constraint("Schedule_List_Type_schedule.type", "4")}),
        fails(kScheduleList, schedule_list(schedule_with(day("1")) + children{el("on-off", "2")}), -4,
              {not_in_set("2")}),
        fails(kScheduleList, schedule_list(with(schedule_with(day("1")), el("name", repeat("n", 48)))), -16,
              {constraint("Name_Type", repeat("n", 48))}),
        // Hours take -1..24, minutes -1 and the quarter hours; an end before
        // the start is left to the validators.
        reads(kScheduleList, one_period(period_children("-1", "-1", "24", "-1"))),
        reads(kScheduleList, one_period(period_children("20", "45", "3", "15"))),
        fails(kScheduleList, one_period(period_children("25")), -16, {constraint(period + "from_hour", "25")}),
        fails(kScheduleList, one_period(period_children("-2")), -16, {constraint(period + "from_hour", "-2")}),
        fails(kScheduleList, one_period(period_children("8", "0", "25")), -16,
              {constraint(period + "to_hour", "25")}),
        fails(kScheduleList, one_period(period_children("200")), -23, {kTooBig}),
        fails(kScheduleList, one_period(period_children("8", "10")), -4, {not_in_set("10")}),
        fails(kScheduleList, one_period(period_children("8", "60")), -4, {not_in_set("60")}),
        fails(kScheduleList, one_period(period_children("8", "0", "17", "-2")), -4, {not_in_set("-2")}),
        fails(kScheduleList, one_period(with(period_children(), el("on-flag", "2"))), -4, {not_in_set("2")}),
        // The five children of a period in any order; the order array keeps it.
        reads(kScheduleList, one_period(reversed(period_children())), schedule_check([](const Schedule &s) {
                  const Period *p = first_period(s);
                  ASSERT_NE(p, nullptr);
                  // The period keeps an order array of its own, separate from those of the day and
                  // the schedule. to-min, position 4, was read first.
                  const uint8_t order[] = {4, 3, 2, 1, 0};
                  for (size_t i = 0; i < sizeof order; ++i) EXPECT_EQ(p->order[i], order[i]) << i;
                  EXPECT_EQ(p->from_min, 0);
              })),
        // A repeated child fails: as a duplicate while the group is not
        // complete, as an unexpected element once it is.
        fails(kScheduleList, one_period(inserted(period_children(), "to-hour", el("from-hour", "9"))), -5,
              {kDuplicate}),
        fails(kScheduleList, one_period(period_children() + children{el("to-min", "0")}), -41,
              {unexpected("to-min")}),
        // The day and period lists need one member each.
        fails(kScheduleList, schedule_list(schedule_with(tree("member", {el("day-of-week", "1"), "<period/>"}))),
              -16, {constraint("Schedule_List_Type_schedule_schedule_member_period._elemList.count", "0")}),
        fails(kScheduleList, schedule_list({el("name", "office"), el("type", "1"), "<schedule/>"}), -16,
              {constraint("Schedule_List_Type_schedule_schedule._elemList.count", "0")}),
        // A missing required child fails the decode.
        fails(kScheduleList, schedule_list(without(schedule_with(day("1")), "type")),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        reads(kScheduleList, "<test-schedule-list/>"),
    };
    run(kScheduleSchema, rows);
}

// ==== abstract policies ============================================================

children settings_required() {
    // The fifteen required children, in schema order. proxy and dnat-src-ip are empty but have to
    // be there: without proxy the decode fails as incomplete. The switches take the texts true and
    // false, whereas using-global-sticky-setting takes a number.
    return {el("proxy", ""),
            el("apply-one-to-one-nat-rules", "true"),
            el("apply-dnat-global", "true"),
            el("apply-dnat-all-traffic", "false"),
            el("dnat-src-ip", ""),
            kQos,
            el("schedule", "Always"),
            el("auto-block-enabled", "false"),
            el("log-enabled", "true"),
            el("snmp-enabled", "false"),
            el("notification-enabled", "false"),
            el("ips-monitor-enabled", "false"),
            el("idle-timeout", "0"),
            el("using-global-sticky-setting", "1"),
            el("policy-sticky-timer", "0")};
}
// What Settings_Type_init leaves: the switches read "true" (value 0).
children settings_initial() {
    // Set against settings_required(), each of the eight switches is "true" here because a value
    // of 0 stands for that text, the schedule name is empty, and using-global-sticky-setting is 0.
    // A concrete policy starts with 1 in the member of the same name, so the two initialisers are
    // not interchangeable.
    return {el("proxy", ""),
            el("apply-one-to-one-nat-rules", "true"),
            el("apply-dnat-global", "true"),
            el("apply-dnat-all-traffic", "true"),
            el("dnat-src-ip", ""),
            kQos,
            el("schedule", ""),
            el("auto-block-enabled", "true"),
            el("log-enabled", "true"),
            el("snmp-enabled", "true"),
            el("notification-enabled", "true"),
            el("ips-monitor-enabled", "true"),
            el("idle-timeout", "0"),
            el("using-global-sticky-setting", "0"),
            el("policy-sticky-timer", "0")};
}
// Every child of settings, in schema order.
children settings_everything() {
    // The index of a child is its position in the order array, from proxy at 0 to
    // tor-block-enabled at 32. The 18 optional children number the presence bits: connection-rate
    // is bit 3, notification-type bit 6, repeat-count bit 8, geo-deny-page bit 16. The timers go
    // up to 4294967295 here, while those of a concrete policy end at 2147483647.
    return {el("proxy", "HTTP-proxy"),
            el("apply-one-to-one-nat-rules", "false"),
            el("apply-dnat-global", "true"),
            el("apply-dnat-all-traffic", "false"),
            el("dnat-src-ip", "10.0.0.1"),
            el("traffic-mgmt", "t"),
            el("forward-traffic-mgmt", "f"),
            el("reverse-traffic-mgmt", "r"),
            el("connection-rate", "100000"),
            el("connection-rate-alarm", "al"),
            kQos,
            el("schedule", "Always"),
            el("auto-block-enabled", "false"),
            el("log-enabled", "true"),
            el("log-for-report", "1"),
            el("snmp-enabled", "false"),
            el("notification-enabled", "true"),
            el("notification-type", "Email"),
            el("launch-interval", "4294967295"),
            el("repeat-count", "256"),
            el("policy-routing", "pr"),
            el("ips-monitor-enabled", "true"),
            el("quota-enabled", "false"),
            el("compliance-check", "true"),
            el("non-compliant-drop", "false"),
            el("geo-action", "g"),
            el("sdwan-action", "s"),
            el("idle-timeout", "4294967295"),
            kIcmp,
            el("using-global-sticky-setting", "0"),
            el("policy-sticky-timer", "4294967295"),
            el("geo-deny-page", "0"),
            el("tor-block-enabled", "0")};
}
std::string settings(const children &kids) { return tree("settings", kids); }
// Six required children. Type, enabled and firewall are texts from tables and not numbers, so
// "Allow" stands where a concrete policy has 1.
children abs_required() {
    return {el("name", "p"),       el("service", "HTTP"),   el("type", "Firewall"),
            el("enabled", "true"), el("firewall", "Allow"), settings(settings_required())};
}
std::string abs_policy(const children &kids) { return tree("abs-policy", kids); }
children abs_required_with(const std::string &child) { return with(abs_required(), child); }
// Every child of an abstract policy, in schema order.
children abs_everything() {
    // One entry serves both lists: once in the from list and twice in the to list, which shows
    // that a repeated alias is accepted.
    const std::string alias_member = tree("abs-alias-member", {el("alias-name", "Any")});
    // The 27 children by position, from name at 0 to tag-list at 26, with settings at 23. The 21
    // optional ones number the presence bits, among them tls-setting 2, reject-action 4,
    // traffic-type 5, from-alias-list 8, policy-list 18 and tag-list 20. A child added in the
    // middle would shift the positions and bits that the rows below spell out.
    return {el("name", "p"),
            el("common-name", "c"),
            el("property", "1"),
            el("service", "HTTP"),
            el("tls-setting", "TLS_ENABLED"),
            el("description", "d"),
            el("type", "MUVPN"),
            el("enabled", "false"),
            el("firewall", "Reject"),
            el("reject-action", "ICMP_HOST"),
            el("traffic-type", "8"),
            tree("abs-from-alias-member-list", {alias_member}),
            tree("abs-to-alias-member-list", {alias_member, alias_member}),
            tree("from-alias-list", {el("alias", "a")}),
            tree("to-alias-list", {el("alias", "b"), el("alias", "")}),
            el("source-port-enabled", "1"),
            tree("source-port-list", {tree("port", {el("single-port", "53")})}),
            el("policy-nat", "n"),
            tree("abs-policy-routing", {el("algorithm", "2"), tree("if-name-list", {el("if-name", "eth0")})}),
            tree("abs-connection-alarm", {el("trap-enable", "1"), el("remote-enable", "0"), el("action-type", "3"),
                                          el("launch-interval", "60"), el("repeat-count", "1")}),
            el("muvpn-group", "g"),
            tree("muvpn-users-list",
                 {tree("muvpn-user", {el("type", "Auth User"), el("user", "u"), el("auth-server", "local-db")})}),
            tree("muvpn-allowed-resource-list", {tree("resource", {el("alias-addr", "Any")})}),
            settings(settings_required()),
            tree("policy-list", {el("policy", "p-00")}),
            el("app-action", "aa"),
            tree("tag-list", {el("tag", "t1")})};
}
std::function<void(void *)> built_abs_policy(std::function<void(Abs_Policy_Type &)> set) {
    // Qualified: the parameter `set` hides the harness's set<>.
    return bindings_test::set<Abs_Policy_Type>([set](Abs_Policy_Type &p) {
        // Two texts are enough here. Type, enabled and firewall stay at 0, which is the valid
        // first entry of each table, whereas built_policy() has to set a firewall action because 0
        // is refused there.
        p.name.text = heap_text("p");
        p.service.text = heap_text("HTTP");
        set(p);
    });
}
// The settings come from settings_initial() and not from settings_required(): the nested record
// has the values of its initialiser, as no builder step touches it.
children built_abs_children() {
    return {el("name", "p"),       el("service", "HTTP"),   el("type", "Firewall"),
            el("enabled", "true"), el("firewall", "Allow"), settings(settings_initial())};
}

TEST_F(PolicyLists, AbstractPolicy) {
    // Shared by a decoding and an encoding row, since both directions refuse an empty alias list
    // with the same text.
    const std::string from_count = "Abs_Policy_Type_from_alias_list._elemList.count";
    std::vector<binding_row> rows = {
        reads(kAbsPolicy, abs_policy(abs_required()), look<Abs_Policy_Type>([](const Abs_Policy_Type &p) {
                  EXPECT_EQ(p.presence, 0u);
                  // 0 is the entry "Firewall", the first of its table. An untouched member would
                  // hold 0 too, so the row with every child uses MUVPN, which is 1.
                  EXPECT_EQ(p.type, 0);
                  EXPECT_EQ(p.enabled, 0) << "true is value 0";
                  EXPECT_EQ(p.firewall, 0);
                  // Positions of the six children read, name 0, service 3, type 6, enabled 7,
                  // firewall 8 and settings 23, followed by the first unread ones: 1, 2 and then
                  // 4, as 3 has been read.
                  const uint8_t read[] = {0, 3, 6, 7, 8, 23, 1, 2, 4};
                  for (size_t i = 0; i < sizeof read; ++i) EXPECT_EQ(p.order[i], read[i]) << i;
              })),
        // Every child, in reverse order.
        reads(kAbsPolicy, abs_policy(reversed(abs_everything())), look<Abs_Policy_Type>([](const Abs_Policy_Type &p) {
                  // Bits 0 to 20, one for each of the 21 optional children. One presence word is
                  // enough here, unlike for the concrete policy.
                  EXPECT_EQ(p.presence, 0x1fffffu);
                  EXPECT_EQ(p.order[0], 26);
                  EXPECT_EQ(p.order[26], 0);
                  EXPECT_EQ(p.type, 1);
                  EXPECT_EQ(p.enabled, 1);
                  // "Reject" is the third text and so 2. A concrete policy numbers its firewall
                  // actions from 1, so values must not be copied from one record to the other as
                  // they stand.
                  EXPECT_EQ(p.firewall, 2);
                  EXPECT_EQ(p.reject_action, 5);
                  EXPECT_EQ(p.traffic_type, 8);
                  EXPECT_EQ(p.tls_setting, 1);
                  EXPECT_EQ(p.abs_to_alias_member_list._elemList.count, 2u);
                  // The second alias was sent without content. It is kept as an item with an empty
                  // text and is not dropped from the list.
                  EXPECT_EQ(texts(p.to_alias_list._elemList), (std::vector<std::string>{"b", ""}));
                  EXPECT_EQ(texts(p.policy_list._elemList), std::vector<std::string>{"p-00"});
                  EXPECT_EQ(texts(p.tag_list._elemList), std::vector<std::string>{"t1"});
                  EXPECT_EQ(p.abs_policy_routing.algorithm, 2);
                  EXPECT_EQ(p.abs_connection_alarm.action_type, 3);
              })),
        // Texts match exactly.
        reads(kAbsPolicy, abs_policy(abs_required_with(el("firewall", "Proxy"))),
              look<Abs_Policy_Type>([](const Abs_Policy_Type &p) { EXPECT_EQ(p.firewall, 3); })),
        fails(kAbsPolicy, abs_policy(abs_required_with(el("firewall", "proxy"))), -4, {not_in_set("proxy")}),
        fails(kAbsPolicy, abs_policy(abs_required_with(el("type", "Firewall "))), -4, {not_in_set("Firewall ")}),
        fails(kAbsPolicy, abs_policy(abs_required_with(el("enabled", "1"))), -4, {not_in_set("1")}),
        fails(kAbsPolicy, abs_policy(abs_required() + children{el("reject-action", "TCP-RST")}), -4,
              {not_in_set("TCP-RST")}),
        fails(kAbsPolicy, abs_policy(abs_required() + children{el("traffic-type", "9")}), -4, {not_in_set("9")}),
        fails(kAbsPolicy, abs_policy(abs_required() + children{el("traffic-type", "-1")}), -4, {not_in_set("-1")}),
        // Empty elements: tls-setting stores 0; property has no default.
        rewrites(kAbsPolicy, abs_policy(abs_required() + children{"<tls-setting/>"}),
                 abs_policy(abs_required() + children{el("tls-setting", "TLS_DISABLED")}),
                 look<Abs_Policy_Type>([](const Abs_Policy_Type &p) { EXPECT_EQ(p.presence, 1u << 2); })),
        fails(kAbsPolicy, abs_policy(abs_required() + children{"<property/>"}), -21, {kNoContent}),
        // The alias lists need one alias; the names of concrete policies and
        // the tags may be none.
        fails(kAbsPolicy, abs_policy(abs_required() + children{"<from-alias-list/>"}), -16,
              {constraint(from_count, "0")}),
        fails(kAbsPolicy, abs_policy(abs_required() + children{"<to-alias-list/>"}), -16,
              {constraint("Abs_Policy_Type_to_alias_list._elemList.count", "0")}),
        fails(kAbsPolicy, abs_policy(abs_required() + children{"<abs-from-alias-member-list/>"}), -16,
              {constraint("Abs_Alias_Member_List_Type._elemList.count", "0")}),
        reads(kAbsPolicy, abs_policy(abs_required() + children{"<policy-list/>", "<tag-list/>"}),
              look<Abs_Policy_Type>([](const Abs_Policy_Type &p) {
                  // Empty lists that were sent still set their bits, here 18 and 20, so they are
                  // written back as empty elements. Clearing the bits would drop them from the
                  // output.
                  EXPECT_EQ(p.presence, (1u << 18) | (1u << 20));
                  EXPECT_EQ(p.policy_list._elemList.count, 0u);
              })),
        fails(kAbsPolicy, abs_policy(abs_required() + children{tree("tag-list", {el("tag", repeat("t", 48))})}), -16,
              {constraint("Name_Ref_Type", repeat("t", 48))}),
        // A missing required member fails the decode.
        fails(kAbsPolicy, abs_policy(without(abs_required(), "settings")), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        {&kAbsPolicy, abs_policy(without(abs_required(), "name")), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kAbsPolicy, abs_policy(abs_required() + children{el("type", "MUVPN")}), -5, {kDuplicate}),
        // A record built by abs_policy_init is written in schema order.
        writes(kAbsPolicy, built_abs_policy([](Abs_Policy_Type &) {}), abs_policy(built_abs_children())),
        // Values outside a table are written as _UNKNOWN_, which no decoder takes.
        writes(kAbsPolicy, built_abs_policy([](Abs_Policy_Type &p) {
                   // The table has six texts, 0 to 5, so 6 falls just outside. Table members are
                   // written with the placeholder text and the write succeeds, while the reject
                   // action of a concrete policy, a number, is refused with -4 for the same 6.
                   p.presence |= 1u << 4;
                   p.reject_action = 6;
               }),
               abs_policy(inserted(built_abs_children(), "settings", el("reject-action", "_UNKNOWN_"))),
               xsd::binding_only),
        fails(kAbsPolicy, abs_policy(abs_required() + children{el("reject-action", "_UNKNOWN_")}), -4,
              {not_in_set("_UNKNOWN_")}),
        refuses_to_write(kAbsPolicy, built_abs_policy([](Abs_Policy_Type &p) {
                             // traffic-type is a number with the values 0 to 8, so the encoder
                             // tests it again and refuses 9 where a table member would get the
                             // placeholder.
                             p.presence |= 1u << 5;
                             p.traffic_type = 9;
                         }),
                         -4, not_in_set("9")),
        refuses_to_write(kAbsPolicy, built_abs_policy([](Abs_Policy_Type &p) { p.presence |= 1u << 8; }), -16,
                         constraint(from_count, "0")),
        refuses_to_write(kAbsPolicy, built_abs_policy([](Abs_Policy_Type &p) { p.order[0] = 27; }), -7,
                         order_index("27")),
        // The list.
        reads(kAbsPolicyList, "<test-abs-policy-list/>"),
        reads(kAbsPolicyList, tree(kAbsPolicyList.root, {abs_policy(abs_required()), abs_policy(abs_required())}),
              [](const void *r) { EXPECT_EQ(static_cast<const Abs_Policy_List_Type *>(r)->_elemList.count, 2u); }),
    };
    run(kAbsPolicySchema, rows);
}

TEST_F(PolicyLists, AbstractPolicySettingsRoutingAndMobileVpn) {
    std::vector<binding_row> rows = {
        reads(kSettings, settings(settings_required()), look<Settings_Type>([](const Settings_Type &s) {
                  EXPECT_EQ(s.presence, 0u);
                  // As in a concrete policy, both of these members start at 1 and keep it when
                  // their elements are absent.
                  EXPECT_EQ(s.geo_deny_page, 1);
                  EXPECT_EQ(s.tor_block_enabled, 1);
                  EXPECT_EQ(s.apply_dnat_all_traffic, 1) << "false is value 1";
              })),
        reads(kSettings, settings(reversed(settings_everything())), look<Settings_Type>([](const Settings_Type &s) {
                  // Bits 0 to 17, for the 18 optional children of the settings.
                  EXPECT_EQ(s.presence, 0x3ffffu);
                  EXPECT_EQ(s.order[0], 32);
                  // "Email" is the second text of its table, after "Popup Window", which makes it
                  // 1. The match is exact: "email" is refused in a row below.
                  EXPECT_EQ(s.notification_type, 1);
                  EXPECT_EQ(s.launch_interval, 4294967295u);
                  EXPECT_EQ(s.idle_timeout, 4294967295u);
                  EXPECT_EQ(s.policy_sticky_timer, 4294967295u);
                  // 256 is the highest count accepted. It needs more than 8 bits, so the member
                  // must not be narrowed to a byte.
                  EXPECT_EQ(s.repeat_count, 256);
                  // The sent 0 has replaced the initial 1.
                  EXPECT_EQ(s.geo_deny_page, 0);
              })),
        rewrites(kSettings, settings(settings_required() + children{"<geo-deny-page/>", "<tor-block-enabled/>"}),
                 settings(settings_required() + children{el("geo-deny-page", "1"), el("tor-block-enabled", "1")}),
                 look<Settings_Type>([](const Settings_Type &s) { EXPECT_EQ(s.presence, (1u << 16) | (1u << 17)); })),
        fails(kSettings, settings(settings_required() + children{el("connection-rate", "100001")}), -16,
              {constraint("Settings_Type.connection_rate", "100001")}),
        reads(kSettings, settings(settings_required() + children{el("repeat-count", "1")})),
        fails(kSettings, settings(settings_required() + children{el("repeat-count", "0")}), -16,
              {constraint("Settings_Type.repeat_count", "0")}),
        fails(kSettings, settings(settings_required() + children{el("repeat-count", "257")}), -16,
              {constraint("Settings_Type.repeat_count", "257")}),
        fails(kSettings, settings(with(settings_required(), el("idle-timeout", "4294967296"))), -23, {kTooBig}),
        fails(kSettings, settings(settings_required() + children{el("notification-type", "email")}), -4,
              {not_in_set("email")}),
        fails(kSettings, settings(with(settings_required(), el("log-enabled", "yes"))), -4, {not_in_set("yes")}),
        fails(kSettings, settings(with(settings_required(), el("dnat-src-ip", "10.0.0"))), -35,
              {"Pattern match violation: field Ip_Type, value 10.0.0"}),
        fails(kSettings, settings(without(settings_required(), "proxy")), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kSettings, settings(settings_required() + children{el("schedule", "Never")}), -5, {kDuplicate}),
        // The encoder tests the ranges again.
        refuses_to_write(kSettings, set<Settings_Type>([](Settings_Type &s) {
                             // Bit 3 is connection-rate. The row after this one marks
                             // repeat-count, bit 8, and sets nothing: its initial 0 lies below the
                             // lowest accepted count of 1, so a writer that sets the bit has to
                             // set the count as well.
                             s.presence |= 1u << 3;
                             s.connection_rate = 100001;
                         }),
                         -16, constraint("Settings_Type.connection_rate", "100001")),
        refuses_to_write(kSettings, set<Settings_Type>([](Settings_Type &s) { s.presence |= 1u << 8; }), -16,
                         constraint("Settings_Type.repeat_count", "0")),
        writes(kSettings, set<Settings_Type>([](Settings_Type &s) {
                   // Bit 6 is notification-type, whose table ends at 1, so 2 gives the placeholder
                   // text. It stands directly before ips-monitor-enabled because the children
                   // between them are absent.
                   s.presence |= 1u << 6;
                   s.notification_type = 2;
               }),
               settings(inserted(settings_initial(), "ips-monitor-enabled", el("notification-type", "_UNKNOWN_"))),
               xsd::binding_only),
        refuses_to_write(kSettings, set<Settings_Type>([](Settings_Type &s) { s.order[32] = 33; }), -7,
                         order_index("33")),

        // Routing over a list of interfaces.
        reads(kRouting, tree("abs-policy-routing", {tree("if-name-list", {el("if-name", "eth0"), el("if-name", "")}),
                                                    el("algorithm", "1")})),
        fails(kRouting,
              tree("abs-policy-routing", {el("algorithm", "3"), tree("if-name-list", {el("if-name", "x")})}), -4,
              {not_in_set("3")}),
        fails(kRouting,
              tree("abs-policy-routing", {el("algorithm", "0"), tree("if-name-list", {el("if-name", "x")})}), -4,
              {not_in_set("0")}),
        fails(kRouting, tree("abs-policy-routing", {el("algorithm", "1"), "<if-name-list/>"}), -16,
              {constraint("Abs_If_Name_List_Type._elemList.count", "0")}),
        refuses_to_write(kRouting, set<Abs_Policy_Routing_Type>([](Abs_Policy_Routing_Type &r) {
                             // The list gets one interface so that the algorithm is the only thing
                             // left to refuse. The next row turns this round, with a valid
                             // algorithm and an empty list.
                             r.algorithm = 3;
                             _mgmtapi_append_cobj(Abs_If_Name_List_Type_append, &r.if_name_list, heap_item("x"));
                         }),
                         -4, not_in_set("3")),
        refuses_to_write(kRouting, set<Abs_Policy_Routing_Type>([](Abs_Policy_Routing_Type &r) { r.algorithm = 1; }),
                         -16, constraint("Abs_If_Name_List_Type._elemList.count", "0")),

        // Mobile VPN users: the list may be empty, a user's type is one text.
        reads(kUsers, "<muvpn-users-list/>"),
        reads(kUsers,
              tree("muvpn-users-list", {tree("muvpn-user", {el("auth-server", repeat("d", 64)),
                                                            el("user", repeat("u", 128)), el("type", "Auth User")})}),
              [](const void *r) {
                  const auto *u = first<Muvpn_User_Type>(r);
                  ASSERT_NE(u, nullptr);
                  EXPECT_EQ(u->type, 0);
                  // auth-server is the third child of a user, after type and user, and was read
                  // first. The texts of this row are at their limits, 128 characters for the user
                  // and 64 for the server; one more is refused in the rows below.
                  EXPECT_EQ(u->order[0], 2);
              }),
        fails(kUsers,
              tree("muvpn-users-list",
                   {tree("muvpn-user", {el("type", "auth user"), el("user", "u"), el("auth-server", "d")})}),
              -4, {not_in_set("auth user")}),
        fails(kUsers,
              tree("muvpn-users-list", {tree("muvpn-user", {el("type", "Auth User"), el("user", repeat("u", 129)),
                                                            el("auth-server", "d")})}),
              -16, {constraint("AuthGroup_Name_Ref_Type", repeat("u", 129))}),
        fails(kUsers,
              tree("muvpn-users-list", {tree("muvpn-user", {el("type", "Auth User"), el("user", "u"),
                                                            el("auth-server", repeat("d", 65))})}),
              -16, {constraint("AuthDomain_Name_Ref_Type", repeat("d", 65))}),

        // Resources: one of three address forms, inside a sequence.
        reads(kResource, tree("resource", {el("alias-addr", "Any")}),
              look<Muvpn_Allowed_Resource_Type>([](const auto &r) {
                  // The tag follows from the element found: host-ip-addr gives 1, ip-network-addr
                  // 2 and alias-addr 3. The initialiser leaves 0, which is no form, so an
                  // untouched resource is refused on writing with -9.
                  EXPECT_EQ(r.address.tag, 3);
                  EXPECT_EQ(text_of(r.address.u.alias_addr), "Any");
              })),
        reads(kResource, tree("resource", {el("host-ip-addr", "10.0.0.1")}),
              look<Muvpn_Allowed_Resource_Type>([](const auto &r) { EXPECT_EQ(r.address.tag, 1); })),
        reads(kResource, tree("resource", {el("ip-network-addr", "10.0.0.0/8")}),
              look<Muvpn_Allowed_Resource_Type>([](const auto &r) { EXPECT_EQ(r.address.tag, 2); })),
        fails(kResource, "<resource/>", -209, {kMissing}),
        fails(kResource, tree("resource", {el("user", "u")}), -209, {unexpected("user"), kMissing}),
        fails(kResource, tree("resource", {el("host-ip-addr", "10.0.0.256")}), -35,
              {"Pattern match violation: field Ip_Type, value 10.0.0.256"}),
        fails(kResources, "<muvpn-allowed-resource-list/>", -16,
              {constraint("Muvpn_Allowed_Resource_List_Type._elemList.count", "0")}),
        // The mobile-VPN handler builds resources itself.
        writes(
            kResources,
            one_item<Muvpn_Allowed_Resource_Type>(muvpn_allowed_resource_init, Muvpn_Allowed_Resource_List_Type_append,
                                                  [](Muvpn_Allowed_Resource_Type &r) {
                                                      // The tag and the text it selects are set together.
                                                      // With the tag left at 0 the write would be refused.
                                                      r.address.tag = 1;
                                                      r.address.u.host_ip_addr.text = heap_text("10.0.0.1");
                                                  }),
            tree("muvpn-allowed-resource-list", {tree("resource", {el("host-ip-addr", "10.0.0.1")})})),
        refuses_to_write(kResource, kUntouched, -9, invalid_choice("0")),
        refuses_to_write(kResource, set<Muvpn_Allowed_Resource_Type>([](auto &r) { r.address.tag = 4; }), -9,
                         invalid_choice("4")),
        refuses_to_write(kResources, kUntouched, -16,
                         constraint("Muvpn_Allowed_Resource_List_Type._elemList.count", "0")),
    };
    run(kAbsPolicySchema, rows);
}

// Every token of the enumerations has the value of its place in the table;
// the value sets hold exactly their ranges.
TEST_F(PolicyLists, EnumerationTextsAndValueSets) {
    const struct {
        // The two directions are listed as a pair because both use one numbering: a text added to
        // a table in the middle would renumber the ones behind it.
        const char *(*to_text)(uint16_t);
        int (*from_text)(const char *, int, uint16_t *);
        // The index of a token is its expected value, so the order in these lists is part of the
        // test. In the third entry "ICMP_HOST" comes sixth and must be 5.
        std::vector<std::string> tokens;
    } enumerations[] = {
        {abs_policy_type_to_text, abs_policy_type_from_text, {"Firewall", "MUVPN"}},
        {abs_policy_firewall_to_text, abs_policy_firewall_from_text, {"Allow", "Block", "Reject", "Proxy"}},
        {reject_action_to_text,
         reject_action_from_text,
         {"Disabled", "TCP_RST", "ICMP_PORT", "ICMP_PROTOCOL", "ICMP_NETWORK", "ICMP_HOST"}},
        {notification_type_to_text, notification_type_from_text, {"Popup Window", "Email"}},
        {muvpn_user_type_to_text, muvpn_user_type_from_text, {"Auth User"}},
    };
    for (const auto &e : enumerations) {
        for (size_t v = 0; v < e.tokens.size(); ++v) {
            // One side is a std::string, so the comparison is by content and not by address.
            EXPECT_EQ(e.to_text(static_cast<uint16_t>(v)), e.tokens[v]);
            // 99 is the value of no token. A conversion that reported success without storing a
            // result would leave it in place; starting from 0 would hide that for the first token.
            uint16_t got = 99;
            EXPECT_EQ(e.from_text(e.tokens[v].c_str(), -1, &got), 0) << e.tokens[v];
            EXPECT_EQ(got, v);
        }
        // The number of tokens is the first value past the table, for example 4 for the firewall
        // actions, where 3 is "Proxy".
        EXPECT_STREQ(e.to_text(static_cast<uint16_t>(e.tokens.size())), "_UNKNOWN_");
        uint16_t got = 0;
        // The placeholder works in one direction only. A record written with it cannot be read
        // back, which shows a bad value at the next decode instead of turning it into a valid one.
        EXPECT_EQ(e.from_text("_UNKNOWN_", -1, &got), MGMT_BIND_NOT_IN_SET);
    }
    const struct {
        int (*check)(int32_t);
        // Values accepted and refused by the check. The refused ones include the direct neighbours
        // of the range, so a limit that is off by one shows up.
        std::vector<int32_t> in, out;
    } sets[] = {
        {traffic_type_check, {0, 4, 8}, {-1, 9, INT32_MIN, INT32_MAX}},
        {routing_algorithm_check, {1, 2}, {0, 3}},
        {policy_reject_action_check, {0, 5}, {-1, 6}},
        {service_member_type_check, {1, 2, 3}, {0, 4}},
    };
    // Inside this loop `set` is the table entry and hides the harness function of that name.
    for (const auto &set : sets) {
        for (int32_t v : set.in) EXPECT_EQ(set.check(v), 0) << v;
        for (int32_t v : set.out) EXPECT_EQ(set.check(v), MGMT_BIND_NOT_IN_SET) << v;
    }
}

// Callers convert single entries under the entries' own root tags. The
// tables above check the same fragments against the XSD, inside their lists.
TEST_F(PolicyLists, EntriesByTheirOwnRootTags) {
    const struct {
        // Used both as the tag to expect when decoding and as the tag to write, so it has to match
        // the root element of `text`.
        const char *root;
        mgmt_decode_fn decode;
        mgmt_init_fn init;
        mgmt_encode_fn encode;
        // The loop sees the four record types through untyped pointers only, so the size to
        // allocate has to come with the functions. Size and functions of an entry must belong to
        // the same type.
        size_t size;
        // The same text is expected after the round trip. The two policies are given in reverse
        // order, so they come back unchanged only if the order array is kept from decoding to
        // encoding.
        std::string text;
    } entries[] = {
        {"policy", policy_decode, policy_init, policy_encode, sizeof(Policy),
         tree("policy", reversed(policy_everything()))},
        {"service", service_decode, service_init, service_encode, sizeof(Service),
         tree("service", {el("name", "HTTP"), service_item({kPortMember}), el("idle-timeout", "0")})},
        {"schedule", schedule_decode, schedule_init, schedule_encode, sizeof(Schedule),
         tree("schedule", schedule_with(day("1")))},
        {"abs-policy", abs_policy_decode, abs_policy_init, abs_policy_encode, sizeof(Abs_Policy_Type),
         abs_policy(reversed(abs_everything()))},
    };
    for (const auto &e : entries) {
        SCOPED_TRACE(e.root);
        binding_context_renew();
        // The memory is passed on without a call of the initialiser here; _mgmtapi_xml2c gets that
        // function as an argument.
        void *record = _mgmtapi_mem_alloc(e.size);
        ASSERT_NE(record, nullptr);
        // Asserted because the record is encoded next, and a record from a failed decode would
        // only add misleading failures. The assertion ends the whole test, so later entries are
        // not tried.
        ASSERT_EQ(_mgmtapi_xml2c(e.decode, e.init, e.root, e.text.c_str(), static_cast<int>(e.text.size()), record),
                  0);
        char *xml = nullptr;
        int length = 0;
        ASSERT_EQ(_mgmtapi_c2xml(e.encode, e.root, record, &xml, &length), 0);
        // The leading space is part of what _mgmtapi_c2xml returns, as with the single service
        // member.
        EXPECT_EQ(std::string(xml, static_cast<size_t>(length)), " " + e.text);
        mgmtapi_free(xml);
    }
}

// ==== validated writes ==============================================================

// Adds and updates an entry of each list through the C interface: the
// validation front end wraps the fragment in the list's element and checks
// it against the list's schema before anything is written.
class PolicyListsValidatedWrites : public ::testing::Test {
protected:
    struct write_case {
        // The entry's path selects it by name, so `changed` has to keep the name of `good`.
        // Otherwise the value could not be found again at `field` after the update.
        std::string list, entry;            // XPaths of the list and of the entry added
        std::string good, changed;          // the entry added, then as updated
        std::string field;                  // XPath of a child that the update changes
        // The complete element with its tags, as get() returns it, for example firewall with the
        // content 2.
        std::string stored;                 // that child as stored after the update
        std::string bad;                    // an entry that breaks a facet
        // Compared as a whole, so an additional message fails the case just as a missing one does.
        std::vector<std::string> messages;  // the front end's texts for it
        // Has the form made by places(), code, space and path, with the path starting at the entry
        // and not at the profile: "8 /policy/firewall".
        std::string place;                  // its code and element path
        std::string schema_location = "/schema";
        // Replaces both stored lists at once, so a case that needs a service has to supply the
        // schedule-list element too, even an empty one. Left empty, it gives two empty lists.
        std::string objects = "";           // stored service and schedule lists the entry names
    };

    // Removed before the test so that a value inherited from the calling environment plays no part
    // in the refusals expected here.
    void SetUp() override { unsetenv("SKIP_VALIDATION"); }
    // Session 0 is closed after the test as well, because the last case leaves it open.
    void TearDown() override { mgmtapi_close(0); }

    std::vector<std::string> errors() { return session_error_texts(0); }
    // The code and element path of each entry, as "code path".
    std::vector<std::string> places() {
        std::vector<std::string> out;
        // The errors form a linked list. An entry may have no path and is then shown as "-", since
        // a null pointer cannot be appended to a string.
        for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next)
            out.push_back(std::to_string(e->code) + " " + (e->path != nullptr ? e->path : "-"));
        return out;
    }
    std::string get(const std::string &xpath) {
        char *text = _mgmtapi_get(0, xpath.c_str());
        // The marker stands for a path that finds nothing. It differs from the text of any
        // element, so a missing value cannot pass for a stored one.
        std::string out = text != nullptr ? text : "<none>";
        // The text is copied into a string before it is released, so the result stays valid after
        // the call.
        mgmtapi_free(text);
        return out;
    }
    // On a fresh session: adds `good` and updates it to `changed`; then `bad`
    // is refused as an update and as an add (last: a failed add drops the
    // session's pending changes).
    void add_and_update(const write_case &c) {
        SCOPED_TRACE(c.list);
        // The cases run one after the other in a single test and share session 0, so the session
        // of the previous case has to go before a new profile is loaded.
        mgmtapi_close(0);
        // Set before the session is opened, and with 1 as the last argument so that it replaces a
        // value that is already there.
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + c.schema_location).c_str(), 1);
        // The two policy lists start out empty, so the entry at c.entry can only be the one added
        // here.
        const std::string config = "<profile><abs-policy-list/><policy-list/>" +
                                   (c.objects.empty() ? "<service-list/><schedule-list/>" : c.objects) + "</profile>";
        // On failure this returns from add_and_update() alone. The loop over the cases goes on,
        // and SCOPED_TRACE tells which list was affected.
        ASSERT_EQ(mgmtapi_init(0, config.c_str(), (std::string(MGMTAPI_SOURCE_DIR) + "/data").c_str()), 0);
        EXPECT_EQ(mgmtapi_add(0, c.list.c_str(), c.good.c_str(), -1), 0) << testing::PrintToString(errors());
        EXPECT_EQ(mgmtapi_update(0, c.entry.c_str(), c.changed.c_str()), 0) << testing::PrintToString(errors());
        // Shows that the update was stored and not merely accepted: for the policy case the value
        // has gone from 1 to 2.
        EXPECT_EQ(get(c.field), c.stored);
        EXPECT_EQ(mgmtapi_update(0, c.entry.c_str(), c.bad.c_str()), -1);
        EXPECT_EQ(errors(), c.messages);
        // Exactly one error is expected, with its code and the path of the element at fault.
        // errors() compares only the texts, so a wrong path would slip through there.
        EXPECT_EQ(places(), std::vector<std::string>{c.place});
        EXPECT_EQ(get(c.field), c.stored) << "a refused update changes nothing";
        // The bad policies have the same name as the entry already stored, yet the messages
        // expected are those of the broken facet.
        EXPECT_EQ(mgmtapi_add(0, c.list.c_str(), c.bad.c_str(), -1), -1);
        // The message list is the same as after the refused update, not twice as long: the errors
        // of an earlier call do not pile up.
        EXPECT_EQ(errors(), c.messages);
    }
};

TEST_F(PolicyListsValidatedWrites, EachListAcceptsAValidEntryAndRefusesABrokenFacet) {
    // A service with one port member, given in schema order. with() replaces its name or idle time
    // in place, so the changed and the bad entry differ from it in one child.
    const children service = {el("name", "HTTP"), service_item({kPortMember}), el("idle-timeout", "0")};
    // Each entry breaks one facet: 5 above the maximum of 4, a text with the wrong case, a name of
    // 64 characters where 63 are allowed, and day 7 where 6 is the last. The wording and the code
    // depend on the kind of facet: the overlong name gives code 200, the other three give 8.
    const write_case cases[] = {
        {"/profile/policy-list",
         "/profile/policy-list/policy[name='p']",
         tree("policy", policy_required()),
         tree("policy", required_with(el("firewall", "2"))),
         "/profile/policy-list/policy[name='p']/firewall",
         el("firewall", "2"),
         tree("policy", required_with(el("firewall", "5"))),
         {"The element 'firewall' has a value of '5' which is greater than the maximum value allowed of '4'"},
         "8 /policy/firewall",
         "/schema",
         "<service-list><service><name>HTTP</name><idle-timeout>0</idle-timeout></service></service-list>"
         "<schedule-list/>"},
        {"/profile/abs-policy-list",
         "/profile/abs-policy-list/abs-policy[name='p']",
         abs_policy(abs_required()),
         abs_policy(abs_required_with(el("firewall", "Block"))),
         "/profile/abs-policy-list/abs-policy[name='p']/firewall",
         el("firewall", "Block"),
         abs_policy(abs_required_with(el("firewall", "proxy"))),
         {"Element 'firewall': [facet 'enumeration'] The value 'proxy' is not an element of the set {'Allow', "
          "'Block', 'Reject', 'Proxy'}."},
         "8 /abs-policy/firewall",
         "/schema",
         "<service-list><service><name>HTTP</name><idle-timeout>0</idle-timeout></service></service-list>"
         "<schedule-list><schedule><name>Always</name></schedule></schedule-list>"},
        {"/profile/service-list",
         "/profile/service-list/service[name='HTTP']",
         tree("service", service),
         tree("service", with(service, el("idle-timeout", "18446744073709551615"))),
         "/profile/service-list/service[name='HTTP']/idle-timeout",
         el("idle-timeout", "18446744073709551615"),
         tree("service", with(service, el("name", repeat("n", 64)))),
         {"The element \"name\" has a length of 64, which exceeds the maximum length of 63."},
         "200 /service/name"},
        // The front end takes the schedule-list schema from the top of the
        // schema location, whatever the registry holds (a wireless schedule
        // is registered too).
        {"/profile/schedule-list",
         "/profile/schedule-list/schedule[name='office']",
         tree("schedule", schedule_with(day("1"))),
         tree("schedule", schedule_with(day("2"))),
         "/profile/schedule-list/schedule[name='office']/schedule/member/day-of-week",
         el("day-of-week", "2"),
         tree("schedule", schedule_with(day("7"))),
         {"The element 'day-of-week' has a value of '7' which is greater than the maximum value allowed of '6'"},
         "8 /schedule/schedule/member/day-of-week"},
    };
    for (const write_case &c : cases) add_and_update(c);
}

}  // namespace
