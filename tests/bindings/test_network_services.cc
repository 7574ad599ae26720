// The network services: multi-WAN and gateway load balancing, SD-WAN actions
// and the link monitor, policy routing, dynamic DNS, the DNS and WINS server
// lists and DNS forwarding; one table per schema, and validated writes
// through the C interface.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/ddns_service_list.h"
#include "mgmtapi/bindings/dns_forwarding.h"
#include "mgmtapi/bindings/dns_server_list.h"
#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/load_balance_list.h"
#include "mgmtapi/bindings/monitord.h"
#include "mgmtapi/bindings/multi_wan.h"
#include "mgmtapi/bindings/policy_routing_list.h"
#include "mgmtapi/bindings/sdwan_action_list.h"
#include "mgmtapi/bindings/wins_server_list.h"
#include "mgmtapi/mgmtapi.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// These descriptors tie a record type to the name of its root element. The first macro argument is
// a prefix that need not match the record type: kProbe pairs monitord_probe with Probe_Type, while
// kTarget uses Target_Type for both. Rows keep a descriptor's address, as in {&kMultiWan, ...}, so
// the descriptors live at namespace scope and outlast the row tables. Having one lets a nested
// type be decoded and written as a root, which is how a single probe is tested without the
// monitord element around it.
const binding_type kMultiWan = BINDING_RECORD(multi_wan, Multi_Wan_Type, "multi-wan");
const binding_type kLoadBalance = BINDING_RECORD(load_balance, Load_Balance_Type, "load-balance");
const binding_type kLoadBalanceList = BINDING_RECORD(load_balance_list, Load_Balance_List_Type, "load-balance-list");
const binding_type kSdwanAction = BINDING_RECORD(sdwan_action, Sdwan_Action_Type, "sdwan-action");
const binding_type kSdwanActionList = BINDING_RECORD(sdwan_action_list, Sdwan_Action_List_Type, "sdwan-action-list");
const binding_type kMonitord = BINDING_RECORD(monitord, Monitord_Type, "monitord");
const binding_type kProbe = BINDING_RECORD(monitord_probe, Probe_Type, "probe");
const binding_type kTarget = BINDING_RECORD(Target_Type, Target_Type, "target");
const binding_type kPolicyRouting = BINDING_RECORD(policy_routing, Policy_Routing_Type, "policy-routing");
const binding_type kPolicyRoutingList =
    BINDING_RECORD(policy_routing_list, Policy_Routing_List_Type, "policy-routing-list");
// A service has an anonymous type: it is decoded, written and validated
// through its list.
const binding_type kDdnsList = BINDING_RECORD(ddns_service_list, Ddns_Service_List_Type, "ddns-service-list");
const binding_type kDnsServers = BINDING_RECORD(dns_server_list, Dns_Server_List_Type, "dns-server-list");
const binding_type kWinsServers = BINDING_RECORD(wins_server_list, Wins_Server_List_Type, "wins-server-list");
const binding_type kDnsForwarding = BINDING_RECORD(dns_forwarding, Dns_Forwarding_Type, "dns-forwarding");
// A DNS domain gets its own descriptor although it is nested in the forwarding record, so that the
// limits on its name and on the number of its name servers can be tested without the outer
// elements.
const binding_type kDnsDomain = BINDING_RECORD(Dns_Domain_Type, Dns_Domain_Type, "dns-domain");

// ---- expected texts -----------------------------------------------------------

std::string order_index(int entry) {
    return "Element index " + std::to_string(entry) + " not within bounds of ASN.1 SET or XSD all type";
}

// Overwrites the text pointer without freeing what was there, so it is meant for fields of fresh
// records. It does not touch any presence bit: for an optional text, such as a probe's if_name or
// an account's password, the caller has to set the bit too or the child is not written.
void set_text(mgmt_text &field, const std::string &text) { field.text = heap_text(text); }

// Makes a text that is itself a list entry, as in the if-list and the DNS server lists. A bare
// text has no initialiser to pass, hence the nullptr. The result is handed to a list by the caller
// and not freed here.
mgmt_text *new_text(const std::string &text) {
    auto *t = new_record<mgmt_text>(nullptr);
    set_text(*t, text);
    return t;
}

std::vector<std::string> texts(const mgmt_list &list) {
    std::vector<std::string> out;
    for (const mgmt_text *t : items<mgmt_text>(list)) out.push_back(text_of(*t));
    return out;
}
// Links `item` at the tail of a list member that has no append function.
void append_node(mgmt_list &list, void *item) {
    auto *node = new_record<mgmt_list_node>(nullptr);
    node->data = item;
    // Both links depend on the old tail, so they are made before list.tail moves. On an empty list
    // prev becomes null and the node is stored as head as well as tail; with one entry, that
    // entry's next is set instead. The count has to be raised by hand because no append function
    // does it for this list.
    node->prev = list.tail;
    (list.tail != nullptr ? list.tail->next : list.head) = node;
    list.tail = node;
    ++list.count;
}
// Copies the first n entries of a record's order array, where n is the number of children the type
// has and must not exceed the array. Entry i is the schema position of the i-th child read, which
// is what allows a record to be written in the order it came in. The bytes are widened to int so
// that a failed comparison prints numbers instead of characters.
std::vector<int> order_of(const uint8_t *order, int n) { return std::vector<int>(order, order + n); }

// `n` two-byte characters.
std::string wide(size_t n) { return repeat("\xc3\xa9", n); }

// The table tests share this fixture, which adds nothing to BindingTest. Tests that need an open
// configuration session use NetworkServicesWrites, further down, instead.
class NetworkServices : public BindingTest {};

// ==== multi-WAN ===================================================================

const children kTimers = {el("tcp-sticky-timer", "180"), el("udp-sticky-timer", "180"),
                          el("others-sticky-timer", "180"), el("failback-grace-period", "30")};
std::string multi_wan(const children &kids) { return tree("multi-wan", kids); }
// The timers with one of them replaced.
children timers_with(size_t index, const std::string &replacement) {
    // Positions follow kTimers: 0 is tcp, 1 is udp, 2 is others and 3 is the failback grace
    // period. The index is not checked, so it must stay below 4. The replacement is raw XML and
    // may be an empty element, which is how the default values are tested.
    children kids = kTimers;
    kids[index] = replacement;
    return kids;
}

// Each row is one document or one record. The ok rows expect the input back unchanged after
// decoding and encoding, and the fails rows expect an error code with its texts. The writes and
// refuses_to_write rows fill a fresh record and encode it. The brace form is for the rest, such as
// input that comes back in another form or a missing child. Rows marked xsd::binding_only hold
// unknown, repeated, misplaced or surplus children that the binding tolerates with result 0.
TEST_F(NetworkServices, MultiWan) {
    std::vector<binding_row> rows{
        // Any order, written back as read; the bounds of every number.
        ok(kMultiWan,
           multi_wan({el("algorithm", "5"), el("failback-grace-period", "604800"),
                      el("others-sticky-timer", "2147483647"), el("udp-sticky-timer", "0"),
                      el("tcp-sticky-timer", "1")}),
           [](const void *r) {
               const auto *m = static_cast<const Multi_Wan_Type *>(r);
               // Presence bits exist for optional children only. The algorithm is the one optional
               // child here, so it owns bit 0; the four timers are required and have no bit, and a
               // missing one is reported as an error instead.
               EXPECT_EQ(m->presence, 1u);
               EXPECT_EQ(m->algorithm, 5);
               EXPECT_EQ(m->failback_grace_period, 604800);
               // 2147483647 is the largest value a signed 32-bit integer holds. The field is
               // unsigned and could store more, but one higher, 2147483648, is refused by the
               // range check. 4294967296 does not fit the field at all and gives the too-big error
               // before any range is looked at.
               EXPECT_EQ(m->others_sticky_timer, 2147483647u);
               EXPECT_EQ(m->udp_sticky_timer, 0u);
               EXPECT_EQ(m->tcp_sticky_timer, 1u);
               // The input runs backwards through the schema, with the algorithm (position 4)
               // first and tcp-sticky-timer (position 0) last, so the array reads 4, 3, 2, 1, 0.
               EXPECT_EQ(order_of(m->order, 5), (std::vector<int>{4, 3, 2, 1, 0}));
           }),
        ok(kMultiWan, multi_wan(timers_with(3, el("failback-grace-period", "-1")) + children{el("algorithm", "0")})),
        // Empty timers take 180; the grace period has no default.
        {&kMultiWan,
         multi_wan({"<tcp-sticky-timer/>", "<udp-sticky-timer/>", "<others-sticky-timer/>",
                    el("failback-grace-period", "0")}),
         0, encodes(multi_wan(timers_with(3, el("failback-grace-period", "0"))))},
        fails(kMultiWan, multi_wan(timers_with(3, "<failback-grace-period/>")), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        // Unsigned fields held to the signed maximum.
        fails(kMultiWan, multi_wan(timers_with(0, el("tcp-sticky-timer", "2147483648"))), MGMT_BIND_CONSTRAINT,
              {constraint("Multi_Wan_Type.tcp_sticky_timer", "2147483648")}),
        fails(kMultiWan, multi_wan(timers_with(2, el("others-sticky-timer", "4294967296"))), MGMT_BIND_TOO_BIG,
              {kTooBig}),
        fails(kMultiWan, multi_wan(timers_with(1, el("udp-sticky-timer", "-1"))), MGMT_BIND_BAD_CHARACTER,
              {kBadCharacter}),
        fails(kMultiWan, multi_wan(timers_with(3, el("failback-grace-period", "-2"))), MGMT_BIND_CONSTRAINT,
              {constraint("Multi_Wan_Type.failback_grace_period", "-2")}),
        fails(kMultiWan, multi_wan(timers_with(3, el("failback-grace-period", "604801"))), MGMT_BIND_CONSTRAINT,
              {constraint("Multi_Wan_Type.failback_grace_period", "604801")}),
        fails(kMultiWan, multi_wan(kTimers + children{el("algorithm", "3")}), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        fails(kMultiWan, multi_wan(kTimers + children{el("tcp-sticky-timer", "1")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        // A missing required child is only noted; the field keeps its initial value.
        {&kMultiWan, multi_wan({el("tcp-sticky-timer", "1"), el("udp-sticky-timer", "2"),
                                el("others-sticky-timer", "3")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kMultiWan, multi_wan(kTimers + children{"<wan-mode/>"}), 0, encodes(multi_wan(kTimers)),
         {unexpected("wan-mode")}, xsd::binding_only},

        // A fresh record: three timers of 180, a grace period of 0, no algorithm.
        writes(kMultiWan, [](void *) {}, multi_wan(timers_with(3, el("failback-grace-period", "0")))),
        writes(kMultiWan,
               [](void *r) {
                   auto *m = static_cast<Multi_Wan_Type *>(r);
                   m->algorithm = 2;
                   // Assigning the value is not enough: an optional child is written only when its
                   // presence bit is set. The three sticky timers are left alone because a fresh
                   // record already holds 180 in each, the value in kTimers, while the grace
                   // period starts at 0 and has to be set to 30.
                   m->presence |= 1u;
                   m->failback_grace_period = 30;
               },
               multi_wan(kTimers + children{el("algorithm", "2")})),
        refuses_to_write(
            kMultiWan, [](void *r) { static_cast<Multi_Wan_Type *>(r)->udp_sticky_timer = 2147483648u; },
            MGMT_BIND_CONSTRAINT, constraint("Multi_Wan_Type.udp_sticky_timer", "2147483648")),
        refuses_to_write(
            kMultiWan, [](void *r) { static_cast<Multi_Wan_Type *>(r)->failback_grace_period = -2; },
            MGMT_BIND_CONSTRAINT, constraint("Multi_Wan_Type.failback_grace_period", "-2")),
        refuses_to_write(
            kMultiWan,
            [](void *r) {
                auto *m = static_cast<Multi_Wan_Type *>(r);
                m->algorithm = 3;
                // Marks the algorithm as present so that it is encoded and its value checked
                // against the set. An optional child without its bit is left out, and the 3 would
                // go unnoticed.
                m->presence |= 1u;
            },
            MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        refuses_to_write(
            kMultiWan, [](void *r) { static_cast<Multi_Wan_Type *>(r)->order[4] = 5; }, MGMT_BIND_ORDER_INDEX,
            order_index(5)),
    };
    run("network/multi-wan.xsd", rows);
}

// ==== gateway load balancing ======================================================

std::string gateway(const children &kids) { return tree("gateway", kids); }
std::string load_balance(const children &kids) { return tree("load-balance", kids); }
// The smallest valid load balancing gateway: the interface name is the one required child, while
// ip, weight and bandwidth may be left out. A policy routing gateway is stricter and needs an ip
// as well, so it has its own constant.
const std::string kExternalGateway = gateway({el("if-name", "External")});
// The order matters to the helpers: lb_algorithm replaces the entry at position 1. The gateway
// list must hold at least one gateway, since an empty one is refused, so it cannot be shortened to
// an empty element the way the SD-WAN if-list is.
const children kLbRequired = {el("name", "LBIG"), el("algorithm", "1"),
                              tree("gateway-list", {kExternalGateway})};
// Appends one more child after the required ones. The children may come in any order, so a
// description or a property is accepted after the gateway list, and the expected output keeps it
// there.
children lb_with(const std::string &extra) { return kLbRequired + children{extra}; }
children lb_algorithm(const std::string &value) {
    children kids = kLbRequired;
    kids[1] = el("algorithm", value);
    return kids;
}
// Builds an entry around a single gateway made from kids. Name and algorithm are valid, so when a
// row expects an error, its cause lies in the gateway's children.
std::string lb_gateway(const children &kids) {
    return load_balance({el("name", "LBIG"), el("algorithm", "1"), tree("gateway-list", {gateway(kids)})});
}

// A gateway on the heap, as the hooks build one.
void add_lb_gateway(Load_Balance_Type *lb, const std::string &if_name) {
    auto *g = new_record<Load_Balance_Type_gateway_list_gateway>(Load_Balance_Type_gateway_list_gateway_init);
    set_text(g->if_name, if_name);
    // The append function returns the new length of the list, so the first call on a fresh record
    // gives 1. Comparing it with the stored count reports a failed append here and not later as a
    // puzzling difference in the written XML. The gateway belongs to the list afterwards, and
    // nothing in this helper frees it.
    int count = _mgmtapi_append_cobj(Load_Balance_Type_gateway_list_append, &lb->gateway_list._elemList, g);
    EXPECT_EQ(count, static_cast<int>(lb->gateway_list._elemList.count));
}

// One table covers a single entry and the list of entries, because both types come from the same
// schema. The accepted algorithms are 1, 2, 4 and 5. Length limits are tested on both sides: a
// name of 47 characters passes and 48 is refused, a description passes at 127 and not at 128, and
// an interface name passes at 63 and not at 64.
TEST_F(NetworkServices, LoadBalance) {
    std::vector<binding_row> rows{
        ok(kLoadBalance,
           load_balance({tree("gateway-list",
                              {gateway({el("bandwidth", "10000"), el("weight", "65535"), el("ip", "10.0.0.1"),
                                        el("if-name", repeat("i", 63))}),
                               kExternalGateway}),
                         el("algorithm", "5"), el("property", "2"), el("description", repeat("d", 127)),
                         el("name", repeat("n", 47))}),
           [](const void *r) {
               const auto *lb = static_cast<const Load_Balance_Type *>(r);
               // Bit 0 is the description and bit 1 the property, so 3 means both were read. Name,
               // algorithm and gateway list are required and have no bits.
               EXPECT_EQ(lb->presence, 3u);
               EXPECT_EQ(lb->algorithm, 5);
               EXPECT_EQ(lb->property, 2);
               EXPECT_EQ(order_of(lb->order, 5), (std::vector<int>{4, 3, 2, 1, 0}));
               auto gws = items<Load_Balance_Type_gateway_list_gateway>(lb->gateway_list._elemList);
               // The assertion leaves this check when the count is wrong, before gws[0] and gws[1]
               // are read from a list that may be too short.
               ASSERT_EQ(gws.size(), 2u);
               // The gateway's optional children are numbered in schema order, skipping the
               // required if-name: ip is bit 0, weight bit 1 and bandwidth bit 2. The first
               // gateway has all three, giving 7; the second has the name alone, giving 0.
               EXPECT_EQ(gws[0]->presence, 7u);
               EXPECT_EQ(gws[0]->weight, 65535);
               EXPECT_EQ(gws[0]->bandwidth, 10000);
               EXPECT_EQ(order_of(gws[0]->order, 4), (std::vector<int>{3, 2, 1, 0}));
               EXPECT_EQ(gws[1]->presence, 0u);
               EXPECT_EQ(text_of(gws[1]->if_name), "External");
           }),
        ok(kLoadBalance, load_balance({el("name", "LBIG"), el("algorithm", "4"),
                                       tree("gateway-list", {gateway({el("if-name", ""), el("ip", "")})})})),
        // An empty property is 0 and present.
        {&kLoadBalance, load_balance(lb_with("<property/>")), 0, encodes(load_balance(lb_with(el("property", "0")))),
         {}, xsd::agrees, {}, [](const void *r) {
             EXPECT_EQ(static_cast<const Load_Balance_Type *>(r)->presence, 2u);
         }},
        // 0 is a multi-WAN algorithm only; 3 belongs to no set.
        fails(kLoadBalance, load_balance(lb_algorithm("0")), MGMT_BIND_NOT_IN_SET, {not_in_set("0")}),
        fails(kLoadBalance, load_balance(lb_algorithm("3")), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        fails(kLoadBalance, load_balance(lb_with(el("property", "3"))), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        fails(kLoadBalance, load_balance({el("name", "LBIG"), el("algorithm", "1"), "<gateway-list/>"}),
              MGMT_BIND_CONSTRAINT, {constraint("Load_Balance_Type_gateway_list._elemList.count", "0")}),
        fails(kLoadBalance, lb_gateway({el("if-name", "External"), el("bandwidth", "10001")}), MGMT_BIND_CONSTRAINT,
              {constraint("Load_Balance_Type_gateway_list_gateway.bandwidth", "10001")}),
        fails(kLoadBalance, lb_gateway({el("if-name", "External"), el("weight", "65536")}), MGMT_BIND_TOO_BIG,
              {kTooBig}),
        fails(kLoadBalance, lb_gateway({el("if-name", "External"), el("ip", "10.0.0.256")}), MGMT_BIND_PATTERN,
              {pattern("Ip_Type", "10.0.0.256")}),
        fails(kLoadBalance, lb_gateway({el("if-name", repeat("i", 64))}), MGMT_BIND_CONSTRAINT,
              {constraint("Common_Name_Ref_Type", repeat("i", 64))}),
        fails(kLoadBalance, load_balance({el("name", repeat("n", 48)), el("algorithm", "1"),
                                          tree("gateway-list", {kExternalGateway})}),
              MGMT_BIND_CONSTRAINT, {constraint("Name_Type", repeat("n", 48))}),
        fails(kLoadBalance, load_balance(lb_with(el("description", repeat("d", 128)))), MGMT_BIND_CONSTRAINT,
              {constraint("Description_Type", repeat("d", 128))}),
        {&kLoadBalance, lb_gateway({el("ip", "10.0.0.1")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kLoadBalance, load_balance({el("name", "LBIG"), tree("gateway-list", {kExternalGateway})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},

        // The list: empty, and ended by an element of another name.
        ok(kLoadBalanceList, "<load-balance-list/>"),
        ok(kLoadBalanceList, tree("load-balance-list", {load_balance(kLbRequired), load_balance(kLbRequired)}),
           [](const void *r) { EXPECT_EQ(static_cast<const Load_Balance_List_Type *>(r)->_elemList.count, 2u); }),
        {&kLoadBalanceList, tree("load-balance-list", {load_balance(kLbRequired), "<lb/>", load_balance(kLbRequired)}),
         0, encodes(tree("load-balance-list", {load_balance(kLbRequired)})),
         {unexpected("lb"), unexpected("load-balance")}, xsd::binding_only},

        // Built as the hooks build the built-in entry: refused until the
        // algorithm is one of the set.
        refuses_to_write(
            kLoadBalance,
            [](void *r) {
                auto *lb = static_cast<Load_Balance_Type *>(r);
                set_text(lb->name, "LBIG");
                add_lb_gateway(lb, "External");
            },
            MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        writes(kLoadBalance,
               [](void *r) {
                   auto *lb = static_cast<Load_Balance_Type *>(r);
                   set_text(lb->name, "LBIG");
                   // A fresh record starts with algorithm 0, which the previous row shows is
                   // refused. Setting a member of the set is all that is needed, since the
                   // algorithm is required and has no presence bit.
                   lb->algorithm = 2;
                   add_lb_gateway(lb, "External");
                   add_lb_gateway(lb, "Optional-1");
               },
               load_balance({el("name", "LBIG"), el("algorithm", "2"),
                             tree("gateway-list", {kExternalGateway, gateway({el("if-name", "Optional-1")})})})),
        refuses_to_write(
            kLoadBalance,
            [](void *r) {
                auto *lb = static_cast<Load_Balance_Type *>(r);
                set_text(lb->name, "LBIG");
                // The name and the algorithm are valid, so the error that comes back is the one
                // about the empty gateway list. Leaving the algorithm at 0 would make this record
                // break two rules at once.
                lb->algorithm = 1;
            },
            MGMT_BIND_CONSTRAINT, constraint("Load_Balance_Type_gateway_list._elemList.count", "0")),
        refuses_to_write(
            kLoadBalance,
            [](void *r) {
                auto *lb = static_cast<Load_Balance_Type *>(r);
                set_text(lb->name, "LBIG");
                lb->algorithm = 1;
                add_lb_gateway(lb, "External");
                // List nodes hold untyped pointers, so the gateway just added is reached through
                // the head node and cast back to its type.
                auto *g = static_cast<Load_Balance_Type_gateway_list_gateway *>(lb->gateway_list._elemList.head->data);
                g->bandwidth = 10001;
                // Bit 2 is the bandwidth. With it set, the value 10001 is encoded and meets the
                // upper limit of 10000; the bit has to be set by hand because assigning the field
                // leaves presence unchanged.
                g->presence |= 1u << 2;
            },
            MGMT_BIND_CONSTRAINT, constraint("Load_Balance_Type_gateway_list_gateway.bandwidth", "10001")),
    };
    run("network/load-balance-list.xsd", rows);
}

// ==== SD-WAN actions =============================================================

std::string sdwan(const children &kids) { return tree("sdwan-action", kids); }
// The if-list is required but may be empty. The members list is the opposite: it may be missing,
// but once present it must hold at least one member. The grace period is written out as 0 because
// it is required, and 0 is also what a fresh record holds, so this constant doubles as the
// expected output for a record given just a name.
const children kSdwanRequired = {el("name", "Global"), "<if-list/>", el("failback-grace-period", "0")};
children sdwan_with(const std::string &extra) { return kSdwanRequired + children{extra}; }
std::string member(const children &kids) { return tree("member", kids); }

// The if-list holds bare texts, not records with fields, so a new text is appended directly. The
// list is a required child and has no presence bit to set, unlike the members list below.
void add_if_name(if_list &list, const std::string &name) {
    auto *t = new_text(name);
    int count = _mgmtapi_append_cobj(if_list_append, &list._elemList, t);
    EXPECT_EQ(count, static_cast<int>(list._elemList.count));
}
// A member on the heap, as the hooks build one.
void add_sdwan_member(Sdwan_Action_Type *a, const std::string &if_name, int weight) {
    auto *m = new_record<Sdwan_Action_Type_members_member>(sdwan_member_init);
    set_text(m->if_name, if_name);
    // A negative weight means no weight: bit 0 stays clear and the child is not written. Any other
    // value, 0 included, is stored and marked as present. The cast keeps the low 16 bits, so
    // callers should stay within 65535.
    if (weight >= 0) {
        m->weight = static_cast<uint16_t>(weight);
        m->presence |= 1u;
    }
    int count = _mgmtapi_append_cobj(Sdwan_Action_Type_members_append, &a->members._elemList, m);
    EXPECT_EQ(count, static_cast<int>(a->members._elemList.count));
    // The members list is optional and owns bit 3 of the action. Without the bit the appended
    // members would be left out of the output. Setting it again for a second member changes
    // nothing.
    a->presence |= 1u << 3;
}

// This table differs from load balancing in two ways worth knowing when rows are copied: algorithm
// 0 is accepted here, and the loss, latency and jitter thresholds are optional with defaults of 5,
// 400 and 100. An absent threshold keeps its default in the record but is not written, whereas an
// empty element is written out with the default as its value.
TEST_F(NetworkServices, SdwanActions) {
    std::vector<binding_row> rows{
        // Only the required children: the thresholds keep their defaults
        // and are not written.
        ok(kSdwanAction, sdwan(kSdwanRequired),
           [](const void *r) {
               const auto *a = static_cast<const Sdwan_Action_Type *>(r);
               EXPECT_EQ(a->presence, 0u);
               EXPECT_EQ(a->loss, 5);
               EXPECT_EQ(a->latency, 400);
               EXPECT_EQ(a->jitter, 100);
               EXPECT_EQ(a->if_list._elemList.count, 0u);
           }),
        // Everything, in reverse order, at the upper bounds.
        ok(kSdwanAction,
           sdwan({el("failback-grace-period", "-1"), el("logical-op", "2"), el("jitter", "1000"),
                  el("latency", "2000"), el("loss", "100"),
                  tree("members", {member({el("weight", "65535"), el("if-name", "External")}),
                                   member({el("if-name", "Optional-1")})}),
                  tree("if-list", {el("if-name", "External"), el("if-name", "Optional-1")}), el("algorithm", "5"),
                  el("property", "2"), el("description", "d"), el("name", repeat("n", 63))}),
           [](const void *r) {
               const auto *a = static_cast<const Sdwan_Action_Type *>(r);
               // All eight optional children are present. The bits are description 0, property 1,
               // algorithm 2, members 3, loss 4, latency 5, jitter 6 and logical-op 7. The name,
               // the if-list and the grace period are required, which brings the order array to
               // eleven entries.
               EXPECT_EQ(a->presence, 0xffu);
               EXPECT_EQ(a->failback_grace_period, -1);
               EXPECT_EQ(a->logical_op, 2);
               EXPECT_EQ(order_of(a->order, 11), (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
               EXPECT_EQ(texts(a->if_list._elemList), (std::vector<std::string>{"External", "Optional-1"}));
               auto members = items<Sdwan_Action_Type_members_member>(a->members._elemList);
               ASSERT_EQ(members.size(), 2u);
               EXPECT_EQ(members[0]->presence, 1u);
               EXPECT_EQ(members[0]->weight, 65535);
               EXPECT_EQ(members[1]->presence, 0u);
           }),
        ok(kSdwanAction,
           sdwan(kSdwanRequired + children{el("algorithm", "0"), el("logical-op", "0"), el("loss", "0")})),
        // Empty thresholds take their defaults and are present; an empty
        // grace period is 0 here (it has no default in multi-WAN).
        {&kSdwanAction,
         sdwan({el("name", "Global"), "<if-list/>", "<failback-grace-period/>", "<loss/>", "<latency/>", "<jitter/>",
                "<property/>"}),
         0,
         encodes(sdwan({el("name", "Global"), "<if-list/>", el("failback-grace-period", "0"), el("loss", "5"),
                        el("latency", "400"), el("jitter", "100"), el("property", "0")})),
         {}, xsd::agrees, {}, [](const void *r) {
             // 0x72 is bits 1, 4, 5 and 6: property, loss, latency and jitter. An empty element
             // therefore counts as present, and the grace period, though also empty in the input,
             // does not show up because it is required.
             EXPECT_EQ(static_cast<const Sdwan_Action_Type *>(r)->presence, 0x72u);
         }},
        fails(kSdwanAction, sdwan(sdwan_with(el("loss", "101"))), MGMT_BIND_CONSTRAINT,
              {constraint("Sdwan_Action_Type.loss", "101")}),
        fails(kSdwanAction, sdwan(sdwan_with(el("loss", "256"))), MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kSdwanAction, sdwan(sdwan_with(el("latency", "2001"))), MGMT_BIND_CONSTRAINT,
              {constraint("Sdwan_Action_Type.latency", "2001")}),
        fails(kSdwanAction, sdwan(sdwan_with(el("jitter", "1001"))), MGMT_BIND_CONSTRAINT,
              {constraint("Sdwan_Action_Type.jitter", "1001")}),
        fails(kSdwanAction, sdwan({el("name", "Global"), "<if-list/>", el("failback-grace-period", "604801")}),
              MGMT_BIND_CONSTRAINT, {constraint("Sdwan_Action_Type.failback_grace_period", "604801")}),
        fails(kSdwanAction, sdwan(sdwan_with(el("algorithm", "6"))), MGMT_BIND_NOT_IN_SET, {not_in_set("6")}),
        fails(kSdwanAction, sdwan(sdwan_with(el("logical-op", "3"))), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        fails(kSdwanAction, sdwan(sdwan_with(el("logical-op", "-1"))), MGMT_BIND_NOT_IN_SET, {not_in_set("-1")}),
        fails(kSdwanAction, sdwan(sdwan_with("<members/>")), MGMT_BIND_CONSTRAINT,
              {constraint("Sdwan_Action_Type_members._elemList.count", "0")}),
        fails(kSdwanAction, sdwan(sdwan_with(tree("members", {member({el("if-name", "e"), el("weight", "65536")})}))),
              MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kSdwanAction, sdwan({el("name", ""), "<if-list/>", el("failback-grace-period", "0")}),
              MGMT_BIND_CONSTRAINT, {constraint("Common_Name_Type", "")}),
        fails(kSdwanAction,
              sdwan({el("name", "Global"), tree("if-list", {el("if-name", repeat("i", 64))}),
                     el("failback-grace-period", "0")}),
              MGMT_BIND_CONSTRAINT,
              {constraint("Common_Name_Ref_Type", repeat("i", 64))}),
        {&kSdwanAction, sdwan({el("name", "Global"), el("failback-grace-period", "0")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kSdwanAction, sdwan(sdwan_with(tree("members", {member({el("weight", "1")})}))),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},

        // The list.
        ok(kSdwanActionList, "<sdwan-action-list/>"),
        ok(kSdwanActionList, tree("sdwan-action-list", {sdwan(kSdwanRequired), sdwan(sdwan_with(el("loss", "7")))}),
           [](const void *r) { EXPECT_EQ(static_cast<const Sdwan_Action_List_Type *>(r)->_elemList.count, 2u); }),

        // A fresh record given a name: the three required children only.
        writes(kSdwanAction, [](void *r) { set_text(static_cast<Sdwan_Action_Type *>(r)->name, "Global"); },
               sdwan(kSdwanRequired)),
        // Built as the hooks build "Global" from the built-in balancing entry.
        writes(kSdwanAction,
               [](void *r) {
                   auto *a = static_cast<Sdwan_Action_Type *>(r);
                   set_text(a->name, "Global");
                   a->property = 2;
                   a->algorithm = 1;
                   // Bit 1 is the property and bit 2 the algorithm. Both are optional in an SD-WAN
                   // action, whereas the algorithm of a load balancing entry is required and needs
                   // no bit.
                   a->presence |= (1u << 1) | (1u << 2);
                   add_if_name(a->if_list, "External");
                   add_sdwan_member(a, "External", 3);
                   // The -1 leaves the weight out, so the expected XML for this member has an
                   // if-name and nothing else, next to a first member with weight 3.
                   add_sdwan_member(a, "Optional-1", -1);
                   a->failback_grace_period = 30;
               },
               sdwan({el("name", "Global"), el("property", "2"), el("algorithm", "1"),
                      tree("if-list", {el("if-name", "External")}),
                      tree("members", {member({el("if-name", "External"), el("weight", "3")}),
                                       member({el("if-name", "Optional-1")})}),
                      el("failback-grace-period", "30")})),
        refuses_to_write(
            kSdwanAction,
            [](void *r) {
                auto *a = static_cast<Sdwan_Action_Type *>(r);
                set_text(a->name, "Global");
                // Claims a members list without adding a member. The encoder then sees a present
                // list with a count of 0 and refuses it; with the bit clear, the same empty list
                // is left out and the record is valid.
                a->presence |= 1u << 3;
            },
            MGMT_BIND_CONSTRAINT, constraint("Sdwan_Action_Type_members._elemList.count", "0")),
        refuses_to_write(
            kSdwanAction,
            [](void *r) {
                auto *a = static_cast<Sdwan_Action_Type *>(r);
                set_text(a->name, "Global");
                a->jitter = 1001;
                a->presence |= 1u << 6;
            },
            MGMT_BIND_CONSTRAINT, constraint("Sdwan_Action_Type.jitter", "1001")),
        refuses_to_write(
            kSdwanAction,
            [](void *r) {
                auto *a = static_cast<Sdwan_Action_Type *>(r);
                set_text(a->name, "Global");
                // The grace period is required, so it is checked without any presence bit. The
                // limit is 604800 and this is one above it.
                a->failback_grace_period = 604801;
            },
            MGMT_BIND_CONSTRAINT, constraint("Sdwan_Action_Type.failback_grace_period", "604801")),
        refuses_to_write(
            kSdwanAction,
            [](void *r) {
                auto *a = static_cast<Sdwan_Action_Type *>(r);
                set_text(a->name, "Global");
                a->logical_op = 3;
                a->presence |= 1u << 7;
            },
            MGMT_BIND_NOT_IN_SET, not_in_set("3")),
    };
    run("network/sdwan-action-list.xsd", rows);
}

// ==== link monitor ================================================================

std::string probe(const children &kids) { return tree("probe", kids); }
// The values 5, 3 and 3 are also the defaults, so the same constant matches a probe built by its
// initialiser. The interface name is included for convenience: the binding treats it as optional,
// and probe rows further down pass without it.
const children kProbeRequired = {el("if-name", "External"), el("probe-interval", "5"), el("deactivate-count", "3"),
                                 el("reactivate-count", "3")};
children probe_with(const std::string &extra) { return kProbeRequired + children{extra}; }
std::string target(const children &kids) { return tree("target", kids); }
std::string target_list(const children &targets) { return tree("target-list", targets); }
// Wraps the probes in a probe-list even when there are none. An empty probe-list sets the record's
// presence bit, while a bare monitord element leaves it clear, and the first two rows of the test
// rely on that difference.
std::string monitord(const children &probes) { return tree("monitord", {tree("probe-list", probes)}); }
// A minimal target with an address, repeated in rows where the number of targets matters and not
// their contents. Protocol is the one required child, so a target with just a protocol is valid
// too.
const std::string kPing = target({el("protocol", "1"), el("address", "8.8.8.8")});

// The monitor nests three levels: a probe list, probes, and targets in each probe. Whole documents
// are tested through monitord, while limits are tested on a probe or a target as the root, which
// keeps the inputs short. The interval may be 1 to 1200, the deactivate and reactivate counts 1 to
// 10, and the protocol 1 to 17.
TEST_F(NetworkServices, LinkMonitor) {
    std::vector<binding_row> rows{
        ok(kMonitord, "<monitord/>",
           [](const void *r) { EXPECT_EQ(static_cast<const Monitord_Type *>(r)->presence, 0u); }),
        ok(kMonitord, monitord({}),
           [](const void *r) { EXPECT_EQ(static_cast<const Monitord_Type *>(r)->presence, 1u); }),
        ok(kMonitord,
           monitord({probe({"<target-list/>", el("logical-op", "2"), el("reactivate-count", "10"),
                            el("deactivate-count", "1"), el("probe-interval", "1200"), el("if-name", "External"),
                            el("if-num", "4094")}),
                     probe(probe_with(target_list(
                         {target({el("measured", "1"), el("protocol", "1"), el("address", "8.8.8.8")}),
                          target({el("protocol", "17"), el("domain", "www.example.com"), el("port", "65535")}),
                          target({el("protocol", "6"), el("address", ""), el("measured", "0")})})))}),
           [](const void *r) {
               const auto *m = static_cast<const Monitord_Type *>(r);
               auto probes = items<Probe_Type>(m->probe_list._elemList);
               ASSERT_EQ(probes.size(), 2u);
               // Bit 0 is if-num, bit 1 if-name, bit 2 logical-op and bit 3 target-list, so 0xf
               // means all four. The target-list element is empty in this probe and still counts
               // as present.
               EXPECT_EQ(probes[0]->presence, 0xfu);
               EXPECT_EQ(probes[0]->if_num, 4094);
               EXPECT_EQ(probes[0]->probe_interval, 1200);
               EXPECT_EQ(probes[0]->logical_op, 2);
               EXPECT_EQ(order_of(probes[0]->order, 7), (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));
               auto targets = items<Target_Type>(probes[1]->target_list._elemList);
               ASSERT_EQ(targets.size(), 3u);
               // The 9 comes from the two bits of address and measured, and the 6 below from the
               // two bits of domain and port. Protocol is in both targets but is required, so it
               // adds nothing to either number.
               EXPECT_EQ(targets[0]->presence, 9u);
               EXPECT_EQ(targets[0]->measured, 1);
               EXPECT_EQ(targets[1]->presence, 6u);
               EXPECT_EQ(targets[1]->port, 65535);
               EXPECT_EQ(targets[1]->protocol, 17);
           }),
        // A second probe list replaces the first.
        {&kMonitord,
         tree("monitord", {tree("probe-list", {probe(kProbeRequired)}), tree("probe-list", {})}), 0,
         encodes(monitord({})), {}, xsd::binding_only, {}, [](const void *r) {
             EXPECT_EQ(static_cast<const Monitord_Type *>(r)->probe_list._elemList.count, 0u);
         }},
        {&kMonitord, tree("monitord", {"<probes/>"}), 0, encodes("<monitord/>"), {unexpected("probes")},
         xsd::binding_only},

        // A probe: the empty counts take their defaults.
        {&kProbe, probe({"<probe-interval/>", "<deactivate-count/>", "<reactivate-count/>"}), 0,
         encodes(probe({el("probe-interval", "5"), el("deactivate-count", "3"), el("reactivate-count", "3")}))},
        fails(kProbe, probe({el("probe-interval", "0"), el("deactivate-count", "3"), el("reactivate-count", "3")}),
              MGMT_BIND_CONSTRAINT, {constraint("Probe_Type.probe_interval", "0")}),
        fails(kProbe, probe({el("probe-interval", "1201"), el("deactivate-count", "3"), el("reactivate-count", "3")}),
              MGMT_BIND_CONSTRAINT, {constraint("Probe_Type.probe_interval", "1201")}),
        fails(kProbe, probe({el("probe-interval", "5"), el("deactivate-count", "0"), el("reactivate-count", "3")}),
              MGMT_BIND_CONSTRAINT, {constraint("Probe_Type.deactivate_count", "0")}),
        fails(kProbe, probe({el("probe-interval", "5"), el("deactivate-count", "3"), el("reactivate-count", "11")}),
              MGMT_BIND_CONSTRAINT, {constraint("Probe_Type.reactivate_count", "11")}),
        // The operator is a range here: 0 is refused, unlike in an SD-WAN action.
        fails(kProbe, probe(probe_with(el("logical-op", "0"))), MGMT_BIND_CONSTRAINT,
              {constraint("Probe_Type.logical_op", "0")}),
        fails(kProbe, probe(probe_with(el("if-num", "4095"))), MGMT_BIND_CONSTRAINT,
              {constraint("If_Num_Type", "4095")}),
        {&kProbe, probe({el("deactivate-count", "3"), el("reactivate-count", "3")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // Targets past the third are passed over unread, each of their
        // children noted, without failing.
        {&kProbe, probe(probe_with(target_list({kPing, kPing, kPing, target({el("protocol", "2")}), kPing}))), 0,
         encodes(probe(probe_with(target_list({kPing, kPing, kPing})))),
         {unexpected("protocol"), unexpected("protocol"), unexpected("address")}, xsd::binding_only},
        ok(kProbe, probe(probe_with("<target-list/>"))),

        // A target.
        ok(kTarget, target({el("protocol", "1")})),
        fails(kTarget, target({el("protocol", "0")}), MGMT_BIND_CONSTRAINT,
              {constraint("Target_Type.protocol", "0")}),
        fails(kTarget, target({el("protocol", "18")}), MGMT_BIND_CONSTRAINT,
              {constraint("Target_Type.protocol", "18")}),
        fails(kTarget, target({el("protocol", "1"), el("domain", "localhost")}), MGMT_BIND_PATTERN,
              {pattern("Domain_Type", "localhost")}),
        fails(kTarget, target({el("protocol", "1"), el("measured", "2")}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kTarget, target({el("protocol", "1"), el("port", "65536")}), MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kTarget, target({el("protocol", "1"), el("address", repeat("a", 256))}), MGMT_BIND_CONSTRAINT,
              {constraint("String_255_Type", repeat("a", 256))}),
        refuses_to_write(kTarget, [](void *) {}, MGMT_BIND_CONSTRAINT, constraint("Target_Type.protocol", "0")),

        // Built as the hooks add a probe for an external interface.
        writes(kMonitord,
               [](void *r) {
                   auto *m = static_cast<Monitord_Type *>(r);
                   // The initialiser supplies the interval of 5 and both counts of 3, which is why
                   // the output can be compared with kProbeRequired without setting them.
                   auto *p = new_record<Probe_Type>(monitord_probe_init);
                   set_text(p->if_name, "External");
                   // Two presence bits are needed on this path: bit 1 on the probe for its
                   // interface name, and bit 0 on the monitor record for the probe list. Without
                   // the first the name is missing from the output; without the second the whole
                   // list is.
                   p->presence |= 1u << 1;
                   EXPECT_EQ(_mgmtapi_append_cobj(probe_list_append, &m->probe_list._elemList, p), 1);
                   m->presence |= 1u;
               },
               monitord({probe(kProbeRequired)})),
        refuses_to_write(
            kProbe,
            [](void *r) {
                auto *p = static_cast<Probe_Type *>(r);
                // Adds four targets, one more than a probe may have. The append function accepts
                // each of them and returns 1 to 4; the limit is enforced when the record is
                // encoded. Decoding treats the same surplus differently, since it keeps the first
                // three targets and notes the rest without an error.
                for (int i = 0; i < 4; ++i) {
                    auto *t = new_record<Target_Type>(Target_Type_init);
                    // The initialiser leaves the protocol at 0, which is out of range. Setting it
                    // to 1 makes each target valid, so the error comes from the count and not from
                    // a target.
                    t->protocol = 1;
                    EXPECT_EQ(_mgmtapi_append_cobj(Probe_Type_target_list_append, &p->target_list._elemList, t),
                              i + 1);
                }
                p->presence |= 1u << 3;
            },
            MGMT_BIND_CONSTRAINT, constraint("Probe_Type_target_list._elemList.count", "4")),
        refuses_to_write(
            kProbe, [](void *r) { static_cast<Probe_Type *>(r)->deactivate_count = 11; }, MGMT_BIND_CONSTRAINT,
            constraint("Probe_Type.deactivate_count", "11")),
        refuses_to_write(
            kProbe,
            [](void *r) {
                // A fresh probe already holds a logical-op of 0, which does no harm while the
                // child is absent. Marking it as present is what brings the range check into play,
                // and 0 lies below the range.
                auto *p = static_cast<Probe_Type *>(r);
                p->presence |= 1u << 2;  // logical-op left at 0
            },
            MGMT_BIND_CONSTRAINT, constraint("Probe_Type.logical_op", "0")),
    };
    run("network/monitord.xsd", rows);
}

// ==== policy routing ==============================================================

std::string policy_routing(const children &kids) { return tree("policy-routing", kids); }
// Both children are required in a policy routing gateway, which is why this constant carries an ip
// and the load balancing one does not. The ip may still be empty, as the first row of the test
// shows.
const std::string kPrGateway = gateway({el("if-name", "External"), el("ip", "10.0.0.1")});
// Positions are used by pr_with: 0 name, 1 algorithm, 2 if-type-match, 3 gateway-down-action and 4
// gateway-list. Keep that order when adding a child. The two codes are 1, which is also their
// default, so rows with an empty code and rows with a fresh record can compare against this
// constant.
const children kPrRequired = {el("name", "pr"), el("algorithm", "1"), el("if-type-match", "1"),
                              el("gateway-down-action", "1"), tree("gateway-list", {kPrGateway})};
// The required children with one of them replaced.
children pr_with(size_t index, const std::string &replacement) {
    children kids = kPrRequired;
    kids[index] = replacement;
    return kids;
}

// Adds the same gateway that kPrGateway describes. Both texts are required children, so no
// presence bits are set. The gateway list is required as well, so the parent record needs no bit
// either.
void add_pr_gateway(Policy_Routing_Type *pr) {
    auto *g = new_record<Policy_Routing_Type_gateway_list_gateway>(Policy_Routing_Type_gateway_list_gateway_init);
    set_text(g->if_name, "External");
    set_text(g->ip, "10.0.0.1");
    int count = _mgmtapi_append_cobj(Policy_Routing_Type_gateway_list_append, &pr->gateway_list._elemList, g);
    EXPECT_EQ(count, static_cast<int>(pr->gateway_list._elemList.count));
}

// The value sets are narrower than elsewhere in this document: the algorithm may be 1 or 2 but not
// 0 or 3, and if-type-match may be 0 or 1. The gateway-down-action is refused at 0 and at 4. An
// empty code element takes 1, but an explicit 0 for the action is still an error, so an empty
// element and a zero are not the same.
TEST_F(NetworkServices, PolicyRouting) {
    std::vector<binding_row> rows{
        ok(kPolicyRouting,
           policy_routing({tree("gateway-list",
                                {gateway({el("weight", "65535"), el("ip", ""), el("if-dev-name", repeat("e", 15)),
                                          el("if-name", "External")}),
                                 kPrGateway}),
                           el("gateway-down-action", "3"), el("if-type-match", "0"), el("algorithm", "2"),
                           el("property", "2"), el("description", "d"), el("name", "pr")}),
           [](const void *r) {
               const auto *pr = static_cast<const Policy_Routing_Type *>(r);
               // Bits 0 and 1 are the description and the property. The remaining five children
               // are required.
               EXPECT_EQ(pr->presence, 3u);
               EXPECT_EQ(pr->if_type_match, 0);
               EXPECT_EQ(pr->gateway_down_action, 3);
               EXPECT_EQ(order_of(pr->order, 7), (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));
               auto gws = items<Policy_Routing_Type_gateway_list_gateway>(pr->gateway_list._elemList);
               ASSERT_EQ(gws.size(), 2u);
               // The 3 stands for if-dev-name and weight, the two optional children of this
               // gateway. The ip is empty in the input but is required, so it has no bit; the
               // second gateway has neither optional child and gives 0.
               EXPECT_EQ(gws[0]->presence, 3u);
               EXPECT_EQ(gws[0]->weight, 65535);
               EXPECT_EQ(gws[1]->presence, 0u);
           }),
        // Empty codes take 1.
        {&kPolicyRouting, policy_routing(pr_with(2, "<if-type-match/>")), 0, encodes(policy_routing(kPrRequired))},
        {&kPolicyRouting, policy_routing(pr_with(3, "<gateway-down-action/>")), 0,
         encodes(policy_routing(kPrRequired))},
        fails(kPolicyRouting, policy_routing(pr_with(1, el("algorithm", "0"))), MGMT_BIND_NOT_IN_SET,
              {not_in_set("0")}),
        fails(kPolicyRouting, policy_routing(pr_with(1, el("algorithm", "3"))), MGMT_BIND_NOT_IN_SET,
              {not_in_set("3")}),
        fails(kPolicyRouting, policy_routing(pr_with(2, el("if-type-match", "2"))), MGMT_BIND_NOT_IN_SET,
              {not_in_set("2")}),
        fails(kPolicyRouting, policy_routing(pr_with(3, el("gateway-down-action", "0"))), MGMT_BIND_NOT_IN_SET,
              {not_in_set("0")}),
        fails(kPolicyRouting, policy_routing(pr_with(3, el("gateway-down-action", "4"))), MGMT_BIND_NOT_IN_SET,
              {not_in_set("4")}),
        fails(kPolicyRouting, policy_routing(pr_with(4, "<gateway-list/>")), MGMT_BIND_CONSTRAINT,
              {constraint("Policy_Routing_Type_gateway_list._elemList.count", "0")}),
        fails(kPolicyRouting,
              policy_routing(pr_with(4, tree("gateway-list", {gateway({el("if-name", "e"), el("if-dev-name", ""),
                                                                        el("ip", "10.0.0.1")})}))),
              MGMT_BIND_CONSTRAINT, {constraint("If_Dev_Type", "")}),
        fails(kPolicyRouting,
              policy_routing(pr_with(4, tree("gateway-list", {gateway({el("if-name", "e"), el("ip", "1.2.3.4.5")})}))),
              MGMT_BIND_PATTERN, {pattern("Ip_Type", "1.2.3.4.5")}),
        // A missing required member fails the decode.
        {&kPolicyRouting, policy_routing(pr_with(4, tree("gateway-list", {gateway({el("if-name", "External")})}))),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},

        ok(kPolicyRoutingList, "<policy-routing-list/>"),
        ok(kPolicyRoutingList, tree("policy-routing-list", {policy_routing(kPrRequired)})),

        // A fresh record: refused until the algorithm is set; the codes start at 1.
        refuses_to_write(
            kPolicyRouting,
            [](void *r) {
                auto *pr = static_cast<Policy_Routing_Type *>(r);
                set_text(pr->name, "pr");
                add_pr_gateway(pr);
            },
            MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        writes(kPolicyRouting,
               [](void *r) {
                   auto *pr = static_cast<Policy_Routing_Type *>(r);
                   set_text(pr->name, "pr");
                   pr->algorithm = 1;
                   add_pr_gateway(pr);
               },
               policy_routing(kPrRequired)),
        refuses_to_write(
            kPolicyRouting,
            [](void *r) {
                auto *pr = static_cast<Policy_Routing_Type *>(r);
                set_text(pr->name, "pr");
                pr->algorithm = 1;
                // The action starts at 1 and is overwritten with a value just past the set. It is
                // required, so it is checked without a presence bit, and the rest of the record is
                // valid so that this is the error reported.
                pr->gateway_down_action = 4;
                add_pr_gateway(pr);
            },
            MGMT_BIND_NOT_IN_SET, not_in_set("4")),
        refuses_to_write(
            kPolicyRouting,
            [](void *r) {
                auto *pr = static_cast<Policy_Routing_Type *>(r);
                set_text(pr->name, "pr");
                pr->algorithm = 1;
            },
            MGMT_BIND_CONSTRAINT, constraint("Policy_Routing_Type_gateway_list._elemList.count", "0")),
    };
    run("network/policy-routing-list.xsd", rows);
}

// ==== dynamic DNS ===================================================================

std::string account(const children &kids) { return tree("account", kids); }
// Nests the two texts two levels deep, as service-info, then dyndns, then system and options. The
// options may be empty; the system may not.
std::string service_info(const std::string &system, const std::string &options) {
    return tree("service-info", {tree("dyndns", {el("system", system), el("options", options)})});
}
// Positions are used by service_with: 0 name, 1 type, 2 hostname, 3 interface, 4 domain, 5
// update-interval, 6 account and 7 service-info. Rows refer to these numbers directly, so a new
// child belongs at the end. The password-enc inside the account is optional; it is here so that
// the plain round trip covers it.
const children kServiceRequired = {
    el("name", "External"),      el("type", "1"),
    el("hostname", "host"),      el("interface", "External"),
    el("domain", "example.com"), el("update-interval", "0"),
    account({el("name", "user"), el("password-enc", "c2VjcmV0")}),
    service_info("dyndns", ""),
};
// The required children with the one of the same element replaced.
children service_with(size_t index, const std::string &replacement) {
    children kids = kServiceRequired;
    kids[index] = replacement;
    return kids;
}
std::string ddns_list(const children &service) {
    return tree("ddns-service-list", {tree("ddns-service", service)});
}
// Replaces the account, which sits at position 6 of the required children, and wraps the service
// in its list.
std::string with_account(const children &kids) { return ddns_list(service_with(6, account(kids))); }
const Ddns_Service_List_Type_ddns_service &first_service(const void *r) {
    // The vector returned by items is a temporary, but it holds pointers, so the reference
    // returned here is to the service in the decoded list and stays valid as long as that record
    // does. With an empty list, at(0) throws instead of reading past the end.
    return *items<Ddns_Service_List_Type_ddns_service>(static_cast<const Ddns_Service_List_Type *>(r)->_elemList)
                .at(0);
}
// A service made by its initialiser with every text set, in a list.
Ddns_Service_List_Type_ddns_service *add_service(void *list) {
    // Fills the required texts and leaves the type at its initial 0, which is out of range, so
    // callers have to set it before the record can be written. No password is set, so the account
    // is written with its name alone.
    auto *s = new_record<Ddns_Service_List_Type_ddns_service>(ddns_service_init);
    set_text(s->name, "External");
    set_text(s->hostname, "host");
    set_text(s->interface, "External");
    set_text(s->domain, "example.com");
    set_text(s->account.name, "user");
    set_text(s->service_info.dyndns.system, "dyndns");
    set_text(s->service_info.dyndns.options, "");
    // Expects the service to be the first in its list, so call this once for each fresh list
    // record.
    EXPECT_EQ(_mgmtapi_append_cobj(ddns_service_list_append, list, s), 1);
    return s;
}
// The field name expected in password errors. It goes with secret_constraint, which takes no
// value, because the error text must name the field without showing what was entered.
const std::string kSecretField = "Ddns_Service_List_Type_ddns_service_account.password";

// The table checks a service through its list, so even a fault deep in the account is reported by
// decoding or writing the whole list. The type may be 1 to 8 and the update interval 0 to 28. A
// plain password must have 4 to 64 characters, and an encrypted one at most 513.
TEST_F(NetworkServices, DynamicDns) {
    std::vector<binding_row> rows{
        ok(kDdnsList, "<ddns-service-list/>"),
        ok(kDdnsList, ddns_list(kServiceRequired),
           [](const void *r) {
               const auto &s = first_service(r);
               EXPECT_EQ(s.presence, 0u);
               EXPECT_EQ(s.type, 1);
               // In the account, bit 0 is the password and bit 1 the password-enc. This service
               // has the encrypted form alone, which gives 2; the service's own presence is 0
               // because determine-ip, its one optional child, is missing.
               EXPECT_EQ(s.account.presence, 2u);
               EXPECT_EQ(text_of(s.account.password_enc), "c2VjcmV0");
               EXPECT_EQ(text_of(s.service_info.dyndns.system), "dyndns");
           }),
        // Any order, written back as read; the upper bounds.
        ok(kDdnsList,
           ddns_list({service_info(repeat("s", 255), repeat("o", 255)), el("determine-ip", "1"),
                      account({el("password-enc", repeat("e", 513)), el("password", wide(64)),
                               el("name", repeat("u", 64))}),
                      el("update-interval", "28"), el("domain", repeat("d", 255)), el("interface", repeat("i", 63)),
                      el("hostname", repeat("h", 255)), el("type", "8"), el("name", repeat("n", 63))}),
           [](const void *r) {
               const auto &s = first_service(r);
               EXPECT_EQ(s.presence, 1u);
               EXPECT_EQ(s.update_interval, 28);
               // The nine children arrive in reverse, with service-info at position 8 and
               // determine-ip at position 7. The account keeps an order array of its own for its
               // three children, checked below.
               EXPECT_EQ(order_of(s.order, 9), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
               // Both passwords are present. The plain one is 64 two-byte characters, 128 bytes in
               // all, and is accepted at the limit of 64 because the length is counted in
               // characters; 65 single-byte characters are refused in a later row.
               EXPECT_EQ(s.account.presence, 3u);
               EXPECT_EQ(order_of(s.account.order, 3), (std::vector<int>{2, 1, 0}));
           }),
        // An empty determine-ip is 0 and present.
        {&kDdnsList, ddns_list(kServiceRequired + children{"<determine-ip/>"}), 0,
         encodes(ddns_list(kServiceRequired + children{el("determine-ip", "0")}))},
        fails(kDdnsList, ddns_list(kServiceRequired + children{el("determine-ip", "2")}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("2")}),
        fails(kDdnsList, ddns_list(service_with(1, el("type", "0"))), MGMT_BIND_CONSTRAINT,
              {constraint("Ddns_Service_List_Type_ddns_service.type", "0")}),
        fails(kDdnsList, ddns_list(service_with(1, el("type", "9"))), MGMT_BIND_CONSTRAINT,
              {constraint("Ddns_Service_List_Type_ddns_service.type", "9")}),
        fails(kDdnsList, ddns_list(service_with(5, el("update-interval", "29"))), MGMT_BIND_CONSTRAINT,
              {constraint("Ddns_Service_List_Type_ddns_service.update_interval", "29")}),
        fails(kDdnsList, ddns_list(service_with(2, el("hostname", ""))), MGMT_BIND_CONSTRAINT,
              {constraint("String_255_1_Type", "")}),
        fails(kDdnsList, ddns_list(service_with(0, el("name", repeat("n", 64)))), MGMT_BIND_CONSTRAINT,
              {constraint("Common_Name_Type", repeat("n", 64))}),
        // The password never reaches an error text; characters are counted.
        fails(kDdnsList, with_account({el("name", "user"), el("password", "abc")}), MGMT_BIND_CONSTRAINT,
              {secret_constraint(kSecretField)}),
        fails(kDdnsList, with_account({el("name", "user"), el("password", repeat("p", 65))}), MGMT_BIND_CONSTRAINT,
              {secret_constraint(kSecretField)}),
        ok(kDdnsList, with_account({el("name", "user"), el("password", "abcd")}),
           [](const void *r) { EXPECT_EQ(first_service(r).account.presence, 1u); }),
        fails(kDdnsList, with_account({el("name", "user"), el("password-enc", repeat("e", 514))}),
              MGMT_BIND_CONSTRAINT, {secret_constraint("Encrypt_String_513_Type")}),
        fails(kDdnsList, with_account({el("name", "")}), MGMT_BIND_CONSTRAINT, {constraint("String_64_1_Type", "")}),
        // The provider details: options may be empty, the system may not.
        fails(kDdnsList, ddns_list(service_with(7, service_info("", "opt"))), MGMT_BIND_CONSTRAINT,
              {constraint("String_255_1_Type", "")}),
        // A missing dyndns fails like any required member.
        {&kDdnsList, ddns_list(service_with(7, "<service-info/>")),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kDdnsList, ddns_list(service_with(5, "<foo/>")),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {unexpected("foo"), kMissing}},

        // A fresh service with its texts set: refused until the type is set.
        refuses_to_write(kDdnsList, [](void *r) { add_service(r); }, MGMT_BIND_CONSTRAINT,
                         constraint("Ddns_Service_List_Type_ddns_service.type", "0")),
        writes(kDdnsList, [](void *r) { add_service(r)->type = 1; },
               ddns_list(service_with(6, account({el("name", "user")})))),
        refuses_to_write(
            kDdnsList,
            [](void *r) {
                auto *s = add_service(r);
                s->type = 1;
                // Three characters, one below the minimum of 4. The bit set on the next line is
                // needed for the password to be encoded and checked at all.
                set_text(s->account.password, "abc");
                s->account.presence |= 1u;
            },
            MGMT_BIND_CONSTRAINT, secret_constraint(kSecretField)),
        refuses_to_write(
            kDdnsList,
            [](void *r) {
                auto *s = add_service(r);
                s->type = 1;
                s->update_interval = 29;
            },
            MGMT_BIND_CONSTRAINT, constraint("Ddns_Service_List_Type_ddns_service.update_interval", "29")),
        refuses_to_write(
            kDdnsList,
            [](void *r) {
                auto *s = add_service(r);
                s->type = 1;
                // A null text is reported as if it were empty: the error carries an empty value
                // against the type that needs at least one character.
                s->service_info.dyndns.system.text = nullptr;
            },
            MGMT_BIND_CONSTRAINT, constraint("String_255_1_Type", "")),
    };
    run("network/ddns-service-list.xsd", rows);
}

// ==== DNS and WINS server lists =====================================================

TEST_F(NetworkServices, NameServerLists) {
    std::vector<binding_row> rows{
        ok(kDnsServers, "<dns-server-list/>",
           [](const void *r) {
               const auto *l = static_cast<const Dns_Server_List_Type *>(r);
               EXPECT_EQ(l->dns_entry.count + l->dns6_entry.count, 0u);
           }),
        ok(kDnsServers,
           tree("dns-server-list",
                {el("dns-entry", "10.0.0.1"), el("dns-entry", ""), el("dns-entry", "255.255.255.255"),
                 el("dns6-entry", "fe80::1"), el("dns6-entry", "eth0|2001:db8:0:0:0:0:0:1")}),
           [](const void *r) {
               const auto *l = static_cast<const Dns_Server_List_Type *>(r);
               // The empty entry in the middle is kept as an entry, so the list has three elements
               // and is written back with the gap in place.
               EXPECT_EQ(texts(l->dns_entry), (std::vector<std::string>{"10.0.0.1", "", "255.255.255.255"}));
               EXPECT_EQ(texts(l->dns6_entry), (std::vector<std::string>{"fe80::1", "eth0|2001:db8:0:0:0:0:0:1"}));
           }),
        ok(kDnsServers, tree("dns-server-list", {el("dns6-entry", "::")})),
        fails(kDnsServers, tree("dns-server-list", {el("dns-entry", "010.000.000.001x")}), MGMT_BIND_CONSTRAINT,
              {constraint("Ip_Type", "010.000.000.001x")}),
        fails(kDnsServers, tree("dns-server-list", {el("dns-entry", "10.0.0.256")}), MGMT_BIND_PATTERN,
              {pattern("Ip_Type", "10.0.0.256")}),
        fails(kDnsServers, tree("dns-server-list", {el("dns6-entry", "10.0.0.1")}), MGMT_BIND_PATTERN,
              {pattern("Ip6_Type", "10.0.0.1")}),
        fails(kDnsServers, tree("dns-server-list", {el("dns6-entry", "fe80::1/64")}), MGMT_BIND_PATTERN,
              {pattern("Ip6_Type", "fe80::1/64")}),
        // IPv4 entries come first: a later one is skipped.
        {&kDnsServers, tree("dns-server-list", {el("dns6-entry", "::1"), el("dns-entry", "10.0.0.1")}), 0,
         encodes(tree("dns-server-list", {el("dns6-entry", "::1")})), {unexpected("dns-entry")}, xsd::binding_only},
        refuses_to_write(
            kDnsServers,
            [](void *r) {
                auto *l = static_cast<Dns_Server_List_Type *>(r);
                // Linking a malformed address into the list raises no error by itself; the pattern
                // is applied when the record is encoded. An address with three parts is short
                // enough to pass the length check, so the pattern is what refuses it.
                append_node(l->dns_entry, new_text("1.2.3"));
            },
            MGMT_BIND_PATTERN, pattern("Ip_Type", "1.2.3")),

        ok(kWinsServers, "<wins-server-list/>"),
        // IPv6 WINS servers are the validators' business.
        ok(kWinsServers, tree("wins-server-list", {el("wins-server", "10.0.0.2"), el("wins6-server", "fe80::2")}),
           [](const void *r) {
               const auto *l = static_cast<const Wins_Server_List_Type *>(r);
               EXPECT_EQ(texts(l->wins_server), std::vector<std::string>{"10.0.0.2"});
               EXPECT_EQ(texts(l->wins6_server), std::vector<std::string>{"fe80::2"});
           }),
        fails(kWinsServers, tree("wins-server-list", {el("wins-server", "fe80::2")}), MGMT_BIND_PATTERN,
              {pattern("Ip_Type", "fe80::2")}),
        {&kWinsServers, tree("wins-server-list", {el("wins6-server", "::1"), el("wins-server", "10.0.0.1")}), 0,
         encodes(tree("wins-server-list", {el("wins6-server", "::1")})), {unexpected("wins-server")},
         xsd::binding_only},
    };
    // The two lists have different schemas, so the shared table is split by position: the first
    // nine rows are for DNS and the rest for WINS. Adding or removing a DNS row means changing the
    // 9 here and on the next line, or a row will run against the wrong schema.
    run("network/dns-server-list.xsd", {rows.begin(), rows.begin() + 9});
    run("network/wins-server-list.xsd", {rows.begin() + 9, rows.end()});
}

// ==== DNS forwarding ================================================================

std::string forwarding(const children &kids) { return tree("dns-forwarding", kids); }
std::string dns_domain(const children &kids) { return tree("dns-domain", kids); }
// Takes one finished child, either ip or ip6, because a name server is a choice between the two.
// An empty name-server element makes no choice and is refused.
std::string name_server(const std::string &choice) { return tree("name-server", {choice}); }
const std::string kNs4 = name_server(el("ip", "10.0.0.53"));

// The forwarding record takes its three children in any order, but a dns-domain is a fixed
// sequence: the domain first, then one to four name servers. That is why a name server without a
// domain before it is reported as unexpected and the domain as missing. The domain may have up to
// 253 characters, counted as characters and not bytes, as the row with two-byte characters shows.
TEST_F(NetworkServices, DnsForwarding) {
    std::vector<binding_row> rows{
        // The block session start-up adds.
        ok(kDnsForwarding, forwarding({el("enabled", "0")}),
           [](const void *r) {
               const auto *f = static_cast<const Dns_Forwarding_Type *>(r);
               // Bit 0 is the log flag and bit 1 the domain list. Enabled is required and has no
               // bit, so a record with nothing else gives 0, while an empty domain list further
               // down gives 2.
               EXPECT_EQ(f->presence, 0u);
               EXPECT_EQ(f->enabled, 0);
               EXPECT_EQ(f->log, 0);
           }),
        {&kDnsForwarding, forwarding({"<log/>", "<enabled/>"}), 0,
         encodes(forwarding({el("log", "0"), el("enabled", "0")})), {}, xsd::agrees, {}, [](const void *r) {
             EXPECT_EQ(static_cast<const Dns_Forwarding_Type *>(r)->presence, 1u);
         }},
        ok(kDnsForwarding, forwarding({el("enabled", "1"), "<dns-domain-list/>"}),
           [](const void *r) {
               const auto *f = static_cast<const Dns_Forwarding_Type *>(r);
               EXPECT_EQ(f->presence, 2u);
               EXPECT_EQ(f->dns_domain_list._elemList.count, 0u);
           }),
        ok(kDnsForwarding,
           forwarding({tree("dns-domain-list",
                            {dns_domain({el("domain", "example.com"), kNs4,
                                         name_server(el("ip6", "eth0|fe80::53")), kNs4, name_server(el("ip", ""))}),
                             dns_domain({el("domain", repeat("d", 253)), kNs4})}),
                       el("log", "1"), el("enabled", "1")}),
           [](const void *r) {
               const auto *f = static_cast<const Dns_Forwarding_Type *>(r);
               EXPECT_EQ(order_of(f->order, 3), (std::vector<int>{2, 1, 0}));
               auto domains = items<Dns_Domain_Type>(f->dns_domain_list._elemList);
               ASSERT_EQ(domains.size(), 2u);
               auto servers = items<Dns_Domain_Type_name_server>(domains[0]->name_server);
               ASSERT_EQ(servers.size(), 4u);
               // The tag tells which member of the union is valid: 1 for ip and 2 for ip6. It is
               // checked before u.ip6 is read, since reading the member that was not chosen would
               // give meaningless contents.
               EXPECT_EQ(servers[0]->tag, 1);
               EXPECT_EQ(servers[1]->tag, 2);
               EXPECT_EQ(text_of(servers[1]->u.ip6), "eth0|fe80::53");
           }),
        fails(kDnsForwarding, forwarding({el("enabled", "2")}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kDnsForwarding, forwarding({el("enabled", "1"), el("enabled", "0")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        {&kDnsForwarding, forwarding({el("log", "1")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},

        // A domain: one to four name servers; a fifth is left unread.
        {&kDnsDomain, dns_domain({el("domain", "example.com"), kNs4, kNs4, kNs4, kNs4, kNs4}), 0,
         encodes(dns_domain({el("domain", "example.com"), kNs4, kNs4, kNs4, kNs4})), {unexpected("name-server")},
         xsd::binding_only},
        fails(kDnsDomain, dns_domain({el("domain", repeat("d", 254)), kNs4}), MGMT_BIND_CONSTRAINT,
              {constraint("Dns_Domain_Type.domain", repeat("d", 254))}),
        fails(kDnsDomain, dns_domain({el("domain", ""), kNs4}), MGMT_BIND_CONSTRAINT,
              {constraint("Dns_Domain_Type.domain", "")}),
        ok(kDnsDomain, dns_domain({el("domain", wide(253)), kNs4})),
        fails(kDnsDomain, dns_domain({el("domain", "example.com")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // Without its domain the name server fits no position.
        fails(kDnsDomain, dns_domain({kNs4}), MGMT_BIND_MISSING_REQUIRED, {unexpected("name-server"), kMissing}),
        fails(kDnsDomain, dns_domain({el("domain", "example.com"), "<name-server/>"}), MGMT_BIND_INVALID_CHOICE,
              {invalid_choice("?")}),
        fails(kDnsDomain, dns_domain({el("domain", "example.com"), name_server(el("ip6", "10.0.0.1"))}),
              MGMT_BIND_PATTERN, {pattern("Ip6_Type", "10.0.0.1")}),
        fails(kDnsDomain, dns_domain({el("domain", "example.com"), name_server(el("ip", "10.0.0.1.1.1.1.1"))}),
              MGMT_BIND_CONSTRAINT, {constraint("Ip_Type", "10.0.0.1.1.1.1.1")}),
    };
    run("network/dns-forwarding.xsd", rows);
}

// ==== validated writes ==============================================================

// Adds and updates an object through the C interface: the validation front
// end wraps the fragment in its list's element and checks it against the
// list's schema before anything is written.
class NetworkServicesWrites : public ::testing::Test {
protected:
    // One list's worth of steps for add_and_update. The same bad fragment is tried as an update
    // and as an add, and both must give exactly these messages, so it should break a single facet.
    // The good, changed and bad objects share the name in the entry path, or the update would not
    // find its object.
    struct write_case {
        std::string list, entry;            // XPaths of the list and of the object added
        std::string good, changed;          // the object added, then as updated
        std::string field;                  // XPath of a child that the update changes
        std::string stored;                 // that child as stored after the update
        std::string bad;                    // an object that breaks a facet
        std::vector<std::string> messages;  // the front end's texts for it
    };

    void SetUp() override {
        // Cleared so that a value inherited from the environment cannot turn off the validation
        // that the refusals below depend on. The schemas are taken from the source tree, replacing
        // any location already set.
        unsetenv("SKIP_VALIDATION");
        setenv("SCHEMA_LOCATION", MGMTAPI_SOURCE_DIR "/schema", 1);
    }
    // Runs even when an assertion ends a case early, so session 0 does not stay open for the next
    // test.
    void TearDown() override { mgmtapi_close(0); }

    std::string get(const std::string &xpath) {
        char *text = _mgmtapi_get(0, xpath.c_str());
        std::string out = text != nullptr ? text : "<none>";
        mgmtapi_free(text);
        return out;
    }
    // On a fresh session: adds `good` and updates it to `changed`; then `bad`
    // is refused as an update and as an add (last: a failed add drops the
    // session's pending changes).
    void add_and_update(const write_case &c) {
        // The three lists go through the same lines, so the list path is attached to each failure
        // to tell them apart.
        SCOPED_TRACE(c.list);
        // Drops the session left by the previous case, together with its pending changes, so that
        // each list starts from the configuration below and nothing else.
        mgmtapi_close(0);
        // A load balancing write also writes the SD-WAN action "Global" of the
        // external interface and the multi-WAN failback period.
        const char *config =
            "<profile><sdwan-action-list/><load-balance-list/><interface-list><interface><name>External</name>"
            "<property>0</property><if-item-list><item><item-type>1</item-type><physical-if><if-num>0</if-num>"
            "<if-dev-name>eth0</if-dev-name><if-property>2</if-property><enabled>1</enabled><ip>10.0.1.1</ip>"
            "<netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation>"
            "<link-speed>1000</link-speed><full-duplex>1</full-duplex></physical-if></item></if-item-list></interface></interface-list><system-parameters><ddns-service-list/>"
            "<multi-wan><tcp-sticky-timer>0</tcp-sticky-timer><udp-sticky-timer>0</udp-sticky-timer>"
            "<others-sticky-timer>0</others-sticky-timer><failback-grace-period>0</failback-grace-period></multi-wan>"
            "</system-parameters></profile>";
        // An assertion, because none of the later steps means anything without a session. It
        // leaves this function only, so the loop in the test goes on to the next list.
        ASSERT_EQ(mgmtapi_init(0, config, MGMTAPI_SOURCE_DIR "/data"), 0);
        EXPECT_EQ(mgmtapi_add(0, c.list.c_str(), c.good.c_str(), -1), 0)
            << testing::PrintToString(session_error_texts(0));
        EXPECT_EQ(mgmtapi_update(0, c.entry.c_str(), c.changed.c_str()), 0)
            << testing::PrintToString(session_error_texts(0));
        // Reads the changed child back through its own path. This shows that the update reached
        // the stored configuration and was not just accepted.
        EXPECT_EQ(get(c.field), c.stored);
        EXPECT_EQ(mgmtapi_update(0, c.entry.c_str(), c.bad.c_str()), -1);
        EXPECT_EQ(session_error_texts(0), c.messages);
        EXPECT_EQ(get(c.field), c.stored) << "a refused update changes nothing";
        EXPECT_EQ(mgmtapi_add(0, c.list.c_str(), c.bad.c_str(), -1), -1);
        // The list must match exactly here too, so the errors of the refused update must no longer
        // be there. If they piled up, the same text would appear twice.
        EXPECT_EQ(session_error_texts(0), c.messages);
    }
};

// Each case moves one child to a valid value and then breaks it: loss from absent to 100, then
// 101; algorithm from 1 to 2, then 3; update-interval from 0 to 28, then 29. The expected messages
// are the front end's own wording, which differs from the binding errors in the tables above, so a
// change to one set of texts does not carry over to the other.
TEST_F(NetworkServicesWrites, EachListAcceptsAValidObjectAndRefusesABrokenFacet) {
    const write_case cases[] = {
        {"/profile/sdwan-action-list",
         "/profile/sdwan-action-list/sdwan-action[name='Global']",
         sdwan(kSdwanRequired),
         sdwan(sdwan_with(el("loss", "100"))),
         "/profile/sdwan-action-list/sdwan-action[name='Global']/loss",
         el("loss", "100"),
         sdwan(sdwan_with(el("loss", "101"))),
         {"The element 'loss' has a value of '101' which is greater than the maximum value allowed of '100'"}},
        {"/profile/load-balance-list",
         "/profile/load-balance-list/load-balance[name='LBIG']",
         load_balance(kLbRequired),
         load_balance({el("name", "LBIG"), el("algorithm", "2"), tree("gateway-list", {kExternalGateway})}),
         "/profile/load-balance-list/load-balance[name='LBIG']/algorithm",
         el("algorithm", "2"),
         load_balance({el("name", "LBIG"), el("algorithm", "3"), tree("gateway-list", {kExternalGateway})}),
         {"Element 'algorithm': [facet 'enumeration'] The value '3' is not an element of the set {'1', '2', '4', "
          "'5'}."}},
        {"/profile/system-parameters/ddns-service-list",
         "/profile/system-parameters/ddns-service-list/ddns-service[name='External']",
         tree("ddns-service", kServiceRequired),
         tree("ddns-service", service_with(5, el("update-interval", "28"))),
         "/profile/system-parameters/ddns-service-list/ddns-service[name='External']/update-interval",
         el("update-interval", "28"),
         tree("ddns-service", service_with(5, el("update-interval", "29"))),
         {"The element 'update-interval' has a value of '29' which is greater than the maximum value allowed of "
          "'28'"}},
    };
    for (const write_case &c : cases) add_and_update(c);
}

}  // namespace
