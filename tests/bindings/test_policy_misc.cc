// NAT, DNAT and abstract source-NAT rules; policy tags, ICMP error handling
// and MSS adjustment; portal applications and their groups; application
// actions; traffic management; device groups; and validated writes of each
// list through the public edit operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/engine/descriptors.h"
#include "mgmtapi/bindings/abs_snat_list.h"
#include "mgmtapi/bindings/app_action_list.h"
#include "mgmtapi/bindings/app_group_list.h"
#include "mgmtapi/bindings/app_list.h"
#include "mgmtapi/bindings/device_group_list.h"
#include "mgmtapi/bindings/dnat_list.h"
#include "mgmtapi/bindings/icmp_error_handling.h"
#include "mgmtapi/bindings/mss_adjustment.h"
#include "mgmtapi/bindings/nat_list.h"
#include "mgmtapi/bindings/policy_tag_list.h"
#include "mgmtapi/bindings/traffic_mgmt_list.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// A schema file declares its own element (a list, or the ICMP and MSS
// blocks), and the harness declares the row's root once more beside it, which
// libxml2 refuses; rows of those types therefore use a stand-in root name.
// The bridge matches whatever root name its caller gives, so the decoders
// see no difference; the validated writes below use the real names.
const binding_type kNat = BINDING_RECORD(nat, Nat_Type, "nat");
// The root text in the last argument has to equal the outer element of the rows that use the
// descriptor. The list rows below therefore spell out test-nat-list, and renaming one side without
// the other makes them fail for the wrong reason.
const binding_type kNatList = BINDING_RECORD(nat_list, Nat_List_Type, "test-nat-list");
const binding_type kDnat = BINDING_RECORD(dnat, Dnat_Type, "dnat");
const binding_type kDnatList = BINDING_RECORD(dnat_list, Dnat_List_Type, "test-dnat-list");
const binding_type kAbsSnat = BINDING_RECORD(abs_snat, Abs_Nat_Type, "abs-snat");
const binding_type kAbsSnatList = BINDING_RECORD(abs_snat_list, Abs_Snat_List_Type, "test-abs-snat-list");
const binding_type kPolicyTag = BINDING_RECORD(policy_tag, Policy_Tag_List_Type_policy_tag, "policy-tag");
const binding_type kPolicyTagList = BINDING_RECORD(policy_tag_list, Policy_Tag_List_Type, "test-policy-tag-list");
const binding_type kIcmp = BINDING_RECORD(icmp_error_handling, Icmp_Error_Handling_Type, "test-icmp-error-handling");
const binding_type kMss = BINDING_RECORD(Mss_Adjustment_Type, Mss_Adjustment_Type, "test-mss-adjustment");
const binding_type kAppGroup = BINDING_RECORD(app_group, App_Group_Type, "app-group");
const binding_type kAppGroupList = BINDING_RECORD(app_group_list, App_Group_List_Type, "test-app-group-list");
const binding_type kWebApp = BINDING_RECORD(Web_App_Type, Web_App_Type, "web-app");
const binding_type kRdpApp = BINDING_RECORD(Rdp_App_Type, Rdp_App_Type, "rdp-app");
const binding_type kSshApp = BINDING_RECORD(Ssh_App_Type, Ssh_App_Type, "ssh-app");
const binding_type kAppAction = BINDING_RECORD(app_action, App_Action_Type, "app-action");
const binding_type kAppActionList = BINDING_RECORD(app_action_list, App_Action_List_Type, "test-app-action-list");
const binding_type kAppMatch = BINDING_RECORD(App_Action_App_Type, App_Action_App_Type, "app");
const binding_type kTrafficMgmt = BINDING_RECORD(traffic_mgmt, Traffic_Mgmt_Type, "traffic-mgmt");
const binding_type kTrafficMgmtList =
    BINDING_RECORD(traffic_mgmt_list, Traffic_Mgmt_List_Type, "test-traffic-mgmt-list");
const binding_type kDeviceGroup = BINDING_RECORD(device_group, Device_Group_Type, "device-group");
const binding_type kDeviceGroupList =
    BINDING_RECORD(device_group_list, Device_Group_List_Type, "test-device-group-list");

// ---- expected texts -------------------------------------------------------

std::string order_index(int entry) {
    // The entry is the bad value itself, not its position in the array. A NAT rule has eight
    // members, numbered 0 to 7, so writing 8 into order[2] expects the text "Element index 8 not
    // within bounds of ASN.1 SET or XSD all type".
    return "Element index " + std::to_string(entry) + " not within bounds of ASN.1 SET or XSD all type";
}

// Replaces the text pointer and touches nothing else. The presence bit of an optional member stays
// clear, so a row that wants such a member written must set the bit too; one DNAT row leaves it
// out on purpose and expects no nat-ip.
void set_text(mgmt_text &field, const std::string &text) { field.text = heap_text(text); }

// Gives the first record of a list as a T. The list stores untyped pointers and the cast is
// unchecked, so T has to be the type that this list holds. An empty list, or a head without data,
// is reported as a test failure rather than followed.
template <typename T>
const T &first(const mgmt_list &list) {
    // A function that returns a reference cannot use the ASSERT macros, so the failing path needs
    // something that outlives the call. The static record provides it: the failure is recorded and
    // the caller's remaining expectations compare against a value-initialised T instead of
    // following a null pointer.
    static const T none{};
    if (list.head == nullptr || list.head->data == nullptr) {
        ADD_FAILURE() << "the list is empty";
        return none;
    }
    return *static_cast<const T *>(list.head->data);
}

// Position i of an order array holds the table number of the i-th element, so {2, 1, 0} is a
// three-member record read backwards. The bytes are widened to int so that a failed comparison
// prints numbers and not characters. The caller must give n no larger than the array.
std::vector<int> order_of(const uint8_t *order, int n) { return std::vector<int>(order, order + n); }

// Adds nothing to its base; it gives the decode and encode tests a suite of their own, apart from
// PolicyMiscWrites further down.
class PolicyMisc : public BindingTest {};

// ---- NAT and DNAT entries -------------------------------------------------------

std::string nat(const std::vector<std::string> &extra) {
    // Name and type are already here, so an extra name or type makes a duplicate. One row relies
    // on that: passing type 2 expects the duplicate error although 2 is a valid type.
    std::vector<std::string> children{el("name", "n"), el("type", "1")};
    children.insert(children.end(), extra.begin(), extra.end());
    return tree("nat", children);
}
std::string nat_member(const std::vector<std::string> &children) {
    // Adds the nat-item wrapper around one member, so it belongs directly under nat. The similar
    // snat_member further down returns the bare member, because abstract rules may hold several
    // members in one nat-item.
    return tree("nat-item", {tree("member", children)});
}

// A row names a descriptor, the input text, the expected return code, the expected re-encoding,
// the errors noted and whether the XSD reaches the same verdict; the closing lambda inspects the
// decoded record. The fails, writes and refuses_to_write helpers cover inputs that are refused,
// records built in memory and records the encoder must reject.
TEST_F(PolicyMisc, NatEntries) {
    // Several values sit on their limits: the name has 63 characters (64 is refused below), the
    // weight is 65535 (65536 is too big) and sticky-time is 2^64 - 1. The children are out of
    // table order on purpose, to show that the order is remembered.
    const std::string full = tree(
        "nat", {nat_member({el("ext-addr-name", "pub"), el("addr-type", "4"), el("port", "8080"), el("weight", "65535"),
                            el("addr-name", "web"), el("ip", "10.0.0.5"), el("interface", "External")}),
                el("type", "7"), el("name", repeat("n", 63)), el("algorithm", "6"),
                el("sticky-time", "18446744073709551615"), el("proxy-arp", "1"), el("description", "d"),
                el("property", "2")});
    // Held in a vector instead of being passed straight to run, because the loops below add one
    // row per value of a set. Rows pushed after the call to run would not be tested.
    std::vector<binding_row> rows{
        // Any order, kept on re-encoding; every optional member present.
        {&kNat, full, 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *n = static_cast<const Nat_Type *>(r);
             // Six bits for the six optional members. Property is bit 1, algorithm bit 2,
             // sticky-time bit 3 and nat-item bit 5, as other rows show; description and proxy-arp
             // take the remaining 0 and 4. Name and type are required and have no bit, which is
             // why the minimal rule below has presence 0.
             EXPECT_EQ(n->presence, 0x3fu);
             EXPECT_EQ(n->type, 7);
             EXPECT_EQ(n->algorithm, 6);
             EXPECT_EQ(n->sticky_time, UINT64_MAX);
             EXPECT_EQ(n->property, 2);
             // Table numbers in the order read: nat-item is 7, type 3, name 0, algorithm 4,
             // sticky-time 5, proxy-arp 6, description 1 and property 2. The encoder follows this
             // array, so the text comes back unchanged.
             EXPECT_EQ(order_of(n->order, 8), (std::vector<int>{7, 3, 0, 4, 5, 6, 1, 2}));
             const auto &m = first<Nat_Member_Type>(n->nat_item._elemList);
             // The kind, addr-type, is the one required member, so seven children give six
             // presence bits. In the table the kind is 0 and ext-addr-name is 4, hence the 4 and 0
             // at the start of the order checked below.
             EXPECT_EQ(m.presence, 0x3fu);
             EXPECT_EQ(m.addr_type, 4);
             EXPECT_EQ(m.port, 8080);
             EXPECT_EQ(m.weight, 65535);
             EXPECT_EQ(order_of(m.order, 7), (std::vector<int>{4, 0, 1, 2, 3, 5, 6}));
         }},
        // Absent optional members keep their initial values and are not written.
        {&kNat, nat({}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *n = static_cast<const Nat_Type *>(r);
             EXPECT_EQ(n->presence, 0u);
             EXPECT_EQ(n->sticky_time, 28800u);
             EXPECT_EQ(n->property, 0);
             EXPECT_EQ(n->nat_item._elemList.count, 0u);
         }},
        // Empty elements with a default take it and are present.
        {&kNat, nat({"<sticky-time/>", "<property/>"}), 0,
         encodes(nat({el("sticky-time", "28800"), el("property", "0")})), {}, xsd::agrees, {}, [](const void *r) {
             // 8 for sticky-time plus 2 for property. The held values, 28800 and 0, equal those of
             // a rule without the elements, so the presence bits are what tells an empty element
             // from an absent one and decides whether it is written back.
             EXPECT_EQ(static_cast<const Nat_Type *>(r)->presence, (1u << 3) | (1u << 1));
         }},
        fails(kNat, nat({"<nat-item/>"}), MGMT_BIND_CONSTRAINT, {constraint("Nat_Type_nat_item._elemList.count", "0")}),
        fails(kNat, nat({el("algorithm", "7")}), MGMT_BIND_NOT_IN_SET, {not_in_set("7")}),
        fails(kNat, nat({el("proxy-arp", "2")}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kNat, nat({nat_member({el("addr-type", "1"), el("weight", "65536")})}), MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kNat, nat({nat_member({el("addr-type", "1"), el("ip", "1.2.3")})}), MGMT_BIND_PATTERN,
              {pattern("Ip_Type", "1.2.3")}),
        fails(kNat, nat({nat_member({el("addr-type", "1"), el("interface", repeat("i", 64))})}), MGMT_BIND_CONSTRAINT,
              {constraint("Common_Name_Ref_Type", repeat("i", 64))}),
        fails(kNat, tree("nat", {el("name", repeat("n", 64)), el("type", "1")}), MGMT_BIND_CONSTRAINT,
              {constraint("Common_Name_Type", repeat("n", 64))}),
        fails(kNat, nat({el("type", "2")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        // A missing required member fails the decode.
        {&kNat, tree("nat", {el("type", "1")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},

        // Encoding tests the same sets and counts.
        writes(kNat,
               [](void *r) {
                   // The record arrives already initialised, so the row fills in what the
                   // initialiser cannot supply: a name, a type from the allowed set and the list.
                   // Its order array is untouched, which is why the output comes in table order.
                   auto *n = static_cast<Nat_Type *>(r);
                   set_text(n->name, "built");
                   n->type = 3;
                   auto *m = new_record<Nat_Member_Type>(nat_item_member_init);
                   m->addr_type = 4;
                   m->port = 25;
                   m->presence |= 1u;  // port
                   EXPECT_EQ(_mgmtapi_append_cobj(Nat_Type_nat_item_append, &n->nat_item._elemList, m), 1);
                   // The bit marks nat-item for writing, not the number of entries in the list. A
                   // later row sets it over an empty list and expects the encoder to refuse the
                   // count of 0.
                   n->presence |= 1u << 5;  // nat-item
               },
               tree("nat", {el("name", "built"), el("type", "3"),
                            nat_member({el("addr-type", "4"), el("port", "25")})})),
        refuses_to_write(kNat, [](void *r) {
            // A name is given although the type is what is being tested, so that the record
            // differs from a good one in a single point and the refusal can be put down to type 5.
            auto *n = static_cast<Nat_Type *>(r);
            set_text(n->name, "x");
            n->type = 5;
        }, MGMT_BIND_NOT_IN_SET, not_in_set("5")),
        refuses_to_write(kNat, [](void *r) {
            auto *n = static_cast<Nat_Type *>(r);
            set_text(n->name, "x");
            n->type = 1;
            // An optional value is judged when its presence bit is set, so the row needs both the
            // 7 and bit 2.
            n->algorithm = 7;
            n->presence |= 1u << 2;
        }, MGMT_BIND_NOT_IN_SET, not_in_set("7")),
        refuses_to_write(kNat, [](void *r) {
            auto *n = static_cast<Nat_Type *>(r);
            set_text(n->name, "x");
            n->type = 1;
            // Bit 5 claims a nat-item while its list is still empty. The list needs at least one
            // member, the same rule that refuses an empty nat-item element when decoding.
            n->presence |= 1u << 5;
        }, MGMT_BIND_CONSTRAINT, constraint("Nat_Type_nat_item._elemList.count", "0")),
        refuses_to_write(kNat, [](void *r) {
            auto *n = static_cast<Nat_Type *>(r);
            set_text(n->name, "x");
            n->type = 1;
            // 8 is the first number past the eight members (0 to 7). The encoder has to reject it
            // before using it to pick a member.
            n->order[2] = 8;
        }, MGMT_BIND_ORDER_INDEX, order_index(8)),

        {&kNatList, tree("test-nat-list", {nat({}), tree("nat", {el("name", "m"), el("type", "4")})}), 0, kSame, {},
         xsd::agrees, {}, [](const void *r) {
             EXPECT_EQ(static_cast<const Nat_List_Type *>(r)->_elemList.count, 2u);
         }},
        {&kNatList, "<test-nat-list/>", 0, kSame},
    };
    // The allowed types are a set with a gap, not a range: 4 is followed by 7.
    for (int v : {1, 2, 3, 4, 7})
        rows.push_back({&kNat, tree("nat", {el("name", "n"), el("type", std::to_string(v))}), 0, kSame});
    // 5 and 6 lie in the gap and 0 and 8 just outside the ends. A check written as 1 to 7 would
    // let 5 and 6 through, and these two rows would catch it.
    for (int v : {0, 5, 6, 8})
        rows.push_back(fails(kNat, tree("nat", {el("name", "n"), el("type", std::to_string(v))}), MGMT_BIND_NOT_IN_SET,
                             {not_in_set(std::to_string(v))}));
    // Unlike the type, the algorithm admits 0. With 7 refused above and -1 below, both ends of its
    // set are covered.
    for (int v : {0, 6}) rows.push_back({&kNat, nat({el("algorithm", std::to_string(v))}), 0, kSame});
    // A member may hold its kind alone.
    for (int v : {1, 4}) rows.push_back({&kNat, nat({nat_member({el("addr-type", std::to_string(v))})}), 0, kSame});
    // The kinds between 1 and 4 are refused, so this too is a set and not a range.
    for (int v : {2, 3})
        rows.push_back(fails(kNat, nat({nat_member({el("addr-type", std::to_string(v))})}), MGMT_BIND_NOT_IN_SET,
                             {not_in_set(std::to_string(v))}));
    // One call takes the whole table, decode and encode rows alike, against one schema. The path
    // has to name the schema that declares the types used in the rows.
    run("policy/nat-list.xsd", rows);

    // The check functions take a bare value, with no record or context, and return 0 or the error
    // code. Calling them directly allows inputs that the rows do not try, such as an algorithm of
    // -1.
    EXPECT_EQ(nat_type_check(7), 0);
    EXPECT_EQ(nat_type_check(5), MGMT_BIND_NOT_IN_SET);
    EXPECT_EQ(nat_algorithm_check(0), 0);
    EXPECT_EQ(nat_algorithm_check(-1), MGMT_BIND_NOT_IN_SET);
    EXPECT_EQ(nat_addr_type_check(4), 0);
    EXPECT_EQ(nat_addr_type_check(3), MGMT_BIND_NOT_IN_SET);
}

TEST_F(PolicyMisc, DnatEntries) {
    run("policy/dnat-list.xsd", {
        {&kDnat, tree("dnat", {el("nat-ip", "192.0.2.7"), el("to-alias", "servers"), el("from-alias", "Any-External")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *d = static_cast<const Dnat_Type *>(r);
             EXPECT_EQ(d->presence, 1u);
             // The children come in exactly the reverse of the table: nat-ip, to-alias,
             // from-alias.
             EXPECT_EQ(order_of(d->order, 3), (std::vector<int>{2, 1, 0}));
         }},
        {&kDnat, tree("dnat", {el("from-alias", ""), el("to-alias", repeat("t", 63))}), 0, kSame},
        // Without to-alias the decode fails.
        {&kDnat, tree("dnat", {el("from-alias", "a")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kDnat, tree("dnat", {el("from-alias", "a"), el("to-alias", "b"), el("nat-ip", "1.2.3.256")}),
              MGMT_BIND_PATTERN, {pattern("Ip_Type", "1.2.3.256")}),
        fails(kDnat, tree("dnat", {el("from-alias", repeat("f", 64)), el("to-alias", "b")}), MGMT_BIND_CONSTRAINT,
              {constraint("Common_Name_Ref_Type", repeat("f", 64))}),
        writes(kDnat, [](void *r) {
            // The address is filled in but bit 0 stays clear, so the output holds the two aliases
            // alone. The next row is the same record with the bit set, and there the address is
            // written.
            auto *d = static_cast<Dnat_Type *>(r);
            set_text(d->from_alias, "a");
            set_text(d->to_alias, "b");
            set_text(d->nat_ip, "10.1.1.1");
        }, tree("dnat", {el("from-alias", "a"), el("to-alias", "b")})),
        writes(kDnat, [](void *r) {
            auto *d = static_cast<Dnat_Type *>(r);
            set_text(d->from_alias, "a");
            set_text(d->to_alias, "b");
            set_text(d->nat_ip, "10.1.1.1");
            d->presence |= 1u;
        }, tree("dnat", {el("from-alias", "a"), el("to-alias", "b"), el("nat-ip", "10.1.1.1")})),
        refuses_to_write(kDnat, [](void *r) { static_cast<Dnat_Type *>(r)->order[1] = 3; }, MGMT_BIND_ORDER_INDEX,
                         order_index(3)),
        {&kDnatList, "<test-dnat-list/>", 0, kSame},
        {&kDnatList,
         tree("test-dnat-list", {tree("dnat", {el("from-alias", "a"), el("to-alias", "b")}),
                                 tree("dnat", {el("from-alias", "c"), el("to-alias", "d"), el("nat-ip", "")})}),
         0, kSame},
    });
}

// ---- abstract source NAT -------------------------------------------------------

std::string rule(const std::vector<std::string> &extra, const std::vector<std::string> &members) {
    // Property is listed because an abstract rule requires it and gives it no default. The extras
    // go between type and nat-item, which matches the table order for algorithm and sticky-time;
    // rows that compare the output of a freshly built rule depend on that order.
    std::vector<std::string> children{el("name", "r"), el("property", "0"), el("type", "1")};
    children.insert(children.end(), extra.begin(), extra.end());
    children.push_back(tree("nat-item", members));
    return tree("abs-snat", children);
}
// Returns a bare member, without nat-item. The rule helper adds the wrapper, so a rule can be
// given two members, or none to test the empty list.
std::string snat_member(const std::vector<std::string> &children) { return tree("member", children); }
// The smallest member that decodes. Port is the one child a member cannot do without: a row with
// only ext-ip is refused as incomplete.
const std::string kPortOnly = snat_member({el("port", "80")});

const Abs_Nat_Item_Member_Type &snat_member_of(const void *r, size_t index = 0) {
    // The cast is unchecked, so r must be a decoded abstract rule. The vector is local but holds
    // pointers into the list, so the returned reference stays valid for as long as the record
    // does. If the index is too large, EXPECT_GT records the failure and at() throws, so nothing
    // past the end is read.
    auto all = items<Abs_Nat_Item_Member_Type>(static_cast<const Abs_Nat_Type *>(r)->nat_item._elemList);
    EXPECT_GT(all.size(), index);
    return *all.at(index);
}

// Fills a rule that encodes: a name, type 1 and one member holding a port.
Abs_Nat_Item_Member_Type *fill_rule(void *r) {
    // Returns the member so that a row can go on to alter it. The rows do so after the append and
    // expect the change in the output, which means the list refers to this very record. The type
    // has to be set because its initial 0 is outside the allowed set. Neither nat-item nor port
    // needs a presence bit, since both are required.
    auto *a = static_cast<Abs_Nat_Type *>(r);
    set_text(a->name, "r");
    a->type = 1;
    auto *m = new_record<Abs_Nat_Item_Member_Type>(Abs_Nat_Item_Member_Type_init);
    m->port = 80;
    EXPECT_EQ(_mgmtapi_append_cobj(Abs_Nat_Type_nat_item_append, &a->nat_item._elemList, m), 1);
    return m;
}

// The rule itself accepts its seven members in any order, while a member is a sequence: an
// optional external choice, an optional internal choice, then source-ip, interface, port and
// weight. In the first choice tag 1 is ext-ip and tag 2 ext-addr; in the second tag 1 is int-ip
// and tag 2 nat-addr. Tag 0 means that nothing was chosen.
TEST_F(PolicyMisc, AbsSnatRules) {
    // The two members take opposite alternatives, the first using tag 2 in both choices and the
    // second tag 1, so one document exercises the four branches.
    const std::string full = tree(
        "abs-snat",
        {el("name", "r1"), el("description", "d"), el("property", "0"), el("type", "7"), el("algorithm", "6"),
         el("sticky-time", "600"),
         tree("nat-item", {snat_member({el("ext-addr", "pub"), el("nat-addr", "www.example.com"),
                                        el("source-ip", "10.0.0.9"), el("interface", "External"), el("port", "443"),
                                        el("weight", "2")}),
                           snat_member({el("ext-ip", "203.0.113.5"), el("int-ip", "10.0.0.5"), el("port", "80")})})});
    // Shared by a row of its own and by the list row at the end, where it stands next to a
    // port-only rule.
    const std::string addr_pair =
        rule({}, {snat_member({el("ext-addr", "a"), el("nat-addr", "b.example"), el("port", "1")})});
    run("policy/abs-snat-list.xsd", {
        {&kAbsSnat, full, 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // Three optional members: description, algorithm and sticky-time, the last at bit 2.
             // Property counts as required here, unlike in a NAT rule, where it has bit 1.
             const auto *a = static_cast<const Abs_Nat_Type *>(r);
             EXPECT_EQ(a->presence, 0x7u);
             EXPECT_EQ(a->sticky_time, 600u);
             const auto &m1 = snat_member_of(r, 0);
             // The tag is checked before the text because the alternatives share a union:
             // u.ext_addr has a meaning only while the tag is 2.
             EXPECT_EQ(m1.choice.tag, 2);
             EXPECT_EQ(text_of(m1.choice.u.ext_addr), "pub");
             EXPECT_EQ(m1.choice_2.tag, 2);
             EXPECT_EQ(text_of(m1.choice_2.u.nat_addr), "www.example.com");
             EXPECT_EQ(m1.port, 443);
             EXPECT_EQ(m1.weight, 2);
             const auto &m2 = snat_member_of(r, 1);
             EXPECT_EQ(m2.choice.tag, 1);
             EXPECT_EQ(m2.choice_2.tag, 1);
             EXPECT_EQ(text_of(m2.choice_2.u.int_ip), "10.0.0.5");
         }},
        // Without sticky-time: 28800 held, not present, not written. A member
        // holding only its port has both choices at tag 0.
        {&kAbsSnat, rule({}, {kPortOnly}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *a = static_cast<const Abs_Nat_Type *>(r);
             EXPECT_EQ(a->sticky_time, 28800u);
             EXPECT_EQ(a->presence, 0u);
             const auto &m = snat_member_of(r);
             EXPECT_EQ(m.choice.tag, 0);
             EXPECT_EQ(m.choice_2.tag, 0);
             EXPECT_EQ(m.presence, 0u);
         }},
        {&kAbsSnat, rule({"<sticky-time/>"}, {kPortOnly}), 0, encodes(rule({el("sticky-time", "28800")}, {kPortOnly})),
         {}, xsd::agrees, {}, [](const void *r) {
             const auto *a = static_cast<const Abs_Nat_Type *>(r);
             // Bit 2 is sticky-time. The value held is the same 28800 as in the row above, where
             // the element is absent; the bit is the difference that makes the encoder write it.
             EXPECT_EQ(a->presence, 1u << 2);
             EXPECT_EQ(a->sticky_time, 28800u);
         }},
        {&kAbsSnat, rule({el("algorithm", "2")}, {kPortOnly}), 0, kSame},
        {&kAbsSnat, addr_pair, 0, kSame},
        fails(kAbsSnat, tree("abs-snat", {el("name", "r"), el("property", "0"), el("type", "2"),
                                           tree("nat-item", {kPortOnly})}),
              MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kAbsSnat, rule({el("algorithm", "3")}, {kPortOnly}), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        // Once past the external choice, an external address is no candidate.
        {&kAbsSnat, rule({}, {snat_member({el("int-ip", "10.0.0.1"), el("ext-ip", "1.1.1.1"), el("port", "80")})}), 0,
         encodes(rule({}, {snat_member({el("int-ip", "10.0.0.1"), el("port", "80")})})), {unexpected("ext-ip")},
         xsd::binding_only, {}, [](const void *r) {
             // Reading int-ip settles the second choice and leaves the first at 0. The ext-ip that
             // follows is noted and dropped, but port is still found, so the decode succeeds and
             // the rewritten rule lacks the external address.
             EXPECT_EQ(snat_member_of(r).choice.tag, 0);
             EXPECT_EQ(snat_member_of(r).choice_2.tag, 1);
         }},
        fails(kAbsSnat, rule({}, {}), MGMT_BIND_CONSTRAINT, {constraint("Abs_Nat_Type_nat_item._elemList.count", "0")}),
        fails(kAbsSnat, rule({}, {snat_member({el("ext-ip", "1.1.1.1")})}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kAbsSnat, rule({}, {snat_member({el("nat-addr", "localhost"), el("port", "1")})}), MGMT_BIND_PATTERN,
              {pattern("Domain_Type", "localhost")}),
        fails(kAbsSnat, rule({}, {snat_member({el("ext-addr", repeat("a", 64)), el("port", "1")})}),
              MGMT_BIND_CONSTRAINT, {constraint("Common_Name_Ref_Type", repeat("a", 64))}),
        // property has no default here.
        fails(kAbsSnat, tree("abs-snat", {el("name", "r"), "<property/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        fails(kAbsSnat, tree("abs-snat", {el("name", "r"), el("name", "s")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        // Missing required members fail the decode.
        {&kAbsSnat, tree("abs-snat", {el("name", "r")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},

        writes(kAbsSnat, [](void *r) { fill_rule(r); }, rule({}, {kPortOnly})),
        refuses_to_write(kAbsSnat, [](void *r) { set_text(static_cast<Abs_Nat_Type *>(r)->name, "r"); },
                         MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        refuses_to_write(kAbsSnat, [](void *r) {
            // Type 7 is valid, so the refusal comes from the empty list. No presence bit is set,
            // in contrast to the matching NAT row, because nat-item is required here and its count
            // is tested regardless.
            auto *a = static_cast<Abs_Nat_Type *>(r);
            set_text(a->name, "r");
            a->type = 7;
        }, MGMT_BIND_CONSTRAINT, constraint("Abs_Nat_Type_nat_item._elemList.count", "0")),
        refuses_to_write(kAbsSnat, [](void *r) {
            // Starts from a rule that encodes, then breaks one order entry. With seven members, 0
            // to 6, the value 7 is the first out of bounds.
            fill_rule(r);
            static_cast<Abs_Nat_Type *>(r)->order[6] = 7;
        }, MGMT_BIND_ORDER_INDEX, order_index(7)),
        // The choices have no presence bit (source-ip, interface and weight
        // take bits 0, 1 and 2): a choice is written by its tag, and tag 0
        // writes nothing.
        writes(kAbsSnat, [](void *r) {
            // The fields are set in no special order, yet the output is ext-ip, source-ip, port,
            // weight: a member is a sequence and has its places fixed. The bits set are 0 and 2,
            // so interface, at bit 1, is left out.
            Abs_Nat_Item_Member_Type *m = fill_rule(r);
            m->choice.tag = 1;
            set_text(m->choice.u.ext_ip, "1.1.1.1");
            set_text(m->source_ip, "10.0.0.2");
            m->weight = 9;
            m->presence |= 1u | (1u << 2);
        }, rule({}, {snat_member({el("ext-ip", "1.1.1.1"), el("source-ip", "10.0.0.2"), el("port", "80"),
                                  el("weight", "9")})})),
        writes(kAbsSnat, [](void *r) {
            Abs_Nat_Item_Member_Type *m = fill_rule(r);
            // The first choice keeps its tag 0, so the output starts with nat-addr. The two
            // choices are independent of each other.
            m->choice_2.tag = 2;
            set_text(m->choice_2.u.nat_addr, "a.example");
        }, rule({}, {snat_member({el("nat-addr", "a.example"), el("port", "80")})})),
        refuses_to_write(kAbsSnat, [](void *r) {
            // Each choice has two alternatives, so 3 names none of them and no union field could
            // be read for it.
            Abs_Nat_Item_Member_Type *m = fill_rule(r);
            m->choice.tag = 3;
        }, MGMT_BIND_INVALID_CHOICE, invalid_choice("3")),

        {&kAbsSnatList, "<test-abs-snat-list/>", 0, kSame},
        {&kAbsSnatList, tree("test-abs-snat-list", {rule({}, {kPortOnly}), addr_pair}), 0, kSame},
    });
    // The sets differ from those of a NAT rule: type 4 passes nat_type_check but is refused here.
    // The two families of checks cannot stand in for each other.
    EXPECT_EQ(abs_snat_type_check(1), 0);
    EXPECT_EQ(abs_snat_type_check(7), 0);
    EXPECT_EQ(abs_snat_type_check(4), MGMT_BIND_NOT_IN_SET);
    EXPECT_EQ(abs_snat_algorithm_check(6), 0);
    EXPECT_EQ(abs_snat_algorithm_check(4), MGMT_BIND_NOT_IN_SET);
}

// ---- policy tags, ICMP error handling, MSS adjustment ----------------------------

TEST_F(PolicyMisc, PolicyTags) {
    // Eight characters of two bytes each in UTF-8, 16 bytes in all. The colour must be eight long,
    // and the row that accepts this text shows that characters are counted; a byte count would
    // refuse it.
    const std::string two_byte_colour = repeat("\xc3\xa9", 8);
    // The colour's length is exact, with seven and nine characters both refused, but its content
    // is free, so "notahex!" passes. A name runs from 1 to 47 characters. Both limits are tested
    // from inside and outside.
    run("policy/policy-tag-list.xsd", {
        {&kPolicyTag, tree("policy-tag", {el("name", "t")}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // An absent colour still reads as the default text, so code that reads the field
             // needs no special case; presence 0 keeps it out of the output.
             const auto *t = static_cast<const Policy_Tag_List_Type_policy_tag *>(r);
             EXPECT_EQ(t->presence, 0u);
             EXPECT_EQ(text_of(t->fg_color), "0x000000");
         }},
        // An empty colour takes the default and is present (its text is the
        // shared default, which the release leaves alone).
        {&kPolicyTag, tree("policy-tag", {el("name", "t"), "<fg-color/>"}), 0,
         encodes(tree("policy-tag", {el("name", "t"), el("fg-color", "0x000000")})), {}, xsd::agrees, {},
         [](const void *r) {
             const auto *t = static_cast<const Policy_Tag_List_Type_policy_tag *>(r);
             // The same text as in the row above, but now present, so it is written out. Bit 0 is
             // the colour, the one optional member of a tag.
             EXPECT_EQ(t->presence, 1u);
             EXPECT_EQ(t->fg_color.cdata, 0);
         }},
        // Eight characters of any kind, in either order of the two members.
        {&kPolicyTag, tree("policy-tag", {el("fg-color", "notahex!"), el("name", repeat("n", 47))}), 0, kSame},
        {&kPolicyTag, tree("policy-tag", {el("name", "t"), el("fg-color", two_byte_colour)}), 0, kSame},
        fails(kPolicyTag, tree("policy-tag", {el("name", "t"), el("fg-color", "0x12345")}), MGMT_BIND_CONSTRAINT,
              {constraint("Color_Type", "0x12345")}),
        fails(kPolicyTag, tree("policy-tag", {el("name", "t"), el("fg-color", "0x1234567")}), MGMT_BIND_CONSTRAINT,
              {constraint("Color_Type", "0x1234567")}),
        fails(kPolicyTag, tree("policy-tag", {el("name", repeat("n", 48))}), MGMT_BIND_CONSTRAINT,
              {constraint("Name_Type", repeat("n", 48))}),
        fails(kPolicyTag, tree("policy-tag", {"<name/>"}), MGMT_BIND_CONSTRAINT, {constraint("Name_Type", "")}),
        fails(kPolicyTag, tree("policy-tag", {el("name", "t"), el("name", "u")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        // Without name the decode fails.
        {&kPolicyTag, tree("policy-tag", {el("fg-color", "0xffffff")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        writes(kPolicyTag, [](void *r) { set_text(static_cast<Policy_Tag_List_Type_policy_tag *>(r)->name, "w"); },
               tree("policy-tag", {el("name", "w")})),
        {&kPolicyTagList, "<test-policy-tag-list/>", 0, kSame},
        {&kPolicyTagList,
         tree("test-policy-tag-list", {tree("policy-tag", {el("name", "a")}),
                                       tree("policy-tag", {el("name", "b"), el("fg-color", "0x00ff00")})}),
         0, kSame},
    });
}

// The position of a name is its id in this test and also its number in the record's order array.
// The pointer array in set_icmp_flags follows the same sequence, so a change to one has to be made
// in the other.
const char *const kIcmpChildren[] = {"all-icmp-errors",     "pmtu-discovery",   "time-exceeded",
                                     "network-unreachable", "host-unreachable", "port-unreachable",
                                     "protocol-unreachable"};

// The ICMP children in the order of `ids`, each holding `value(id)`.
std::string icmp(const std::vector<int> &ids, const std::function<std::string(int)> &value) {
    // The ids index kIcmpChildren without a check, so they must lie between 0 and 6. Leaving an id
    // out or repeating it is how the rows below make missing and duplicate children.
    std::vector<std::string> children;
    for (int id : ids) children.push_back(el(kIcmpChildren[id], value(id)));
    return tree("test-icmp-error-handling", children);
}
// Odd ids give 1 and even ones 0. Neighbouring members thus differ, and a decoder or encoder that
// confused two adjacent flags would be noticed.
std::string flag_of(int id) { return id % 2 ? "1" : "0"; }

// Writes the values of flag_of straight into the record, so the expected text can be built with
// icmp(table, flag_of). No presence bits are involved, as the seven flags are required.
void set_icmp_flags(void *r) {
    auto *e = static_cast<Icmp_Error_Handling_Type *>(r);
    int32_t *flags[] = {&e->all_icmp_errors,  &e->pmtu_discovery,   &e->time_exceeded,       &e->network_unreachable,
                        &e->host_unreachable, &e->port_unreachable, &e->protocol_unreachable};
    for (int id = 0; id < 7; ++id) *flags[id] = id % 2;
}

// An extra child is reported in two ways. {0, 0} repeats a flag while others are still awaited and
// counts as a duplicate; after a full set of seven, one more all-icmp-errors is an unexpected
// element. A flag must be the digit 0 or 1: "2" is outside the set, while "true" fails earlier as
// a bad character.
TEST_F(PolicyMisc, IcmpErrorHandling) {
    const std::vector<int> table{0, 1, 2, 3, 4, 5, 6};
    const std::vector<int> reverse{6, 5, 4, 3, 2, 1, 0};
    run("policy/icmp-error-handling.xsd", {
        {&kIcmp, icmp(reverse, flag_of), 0, kSame, {}, xsd::agrees, {}, [reverse](const void *r) {
             // The lambda captures its own copy of the reversed ids. Under flag_of, id 1
             // (pmtu-discovery) reads 1 and id 6 (protocol-unreachable) reads 0, whatever their
             // place in the document.
             const auto *e = static_cast<const Icmp_Error_Handling_Type *>(r);
             EXPECT_EQ(order_of(e->order, 7), reverse);
             EXPECT_EQ(e->pmtu_discovery, 1);
             EXPECT_EQ(e->protocol_unreachable, 0);
         }},
        // A missing flag fails the decode.
        {&kIcmp, icmp({1, 0, 2, 3, 4, 5}, [](int) { return "1"; }),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kIcmp, icmp(table, [](int id) { return id == 3 ? "2" : "0"; }), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kIcmp, icmp(table, [](int id) { return id == 0 ? "true" : "0"; }), MGMT_BIND_BAD_CHARACTER,
              {kBadCharacter}),
        fails(kIcmp, icmp({0, 1, 2, 3, 4, 5, 6, 0}, flag_of), MGMT_BIND_UNEXPECTED_ELEMENT,
              {unexpected("all-icmp-errors")}),
        fails(kIcmp, icmp({0, 0}, flag_of), MGMT_BIND_DUPLICATE, {kDuplicate}),
        // Filled after the initialiser: table order, all seven always written.
        writes(kIcmp, set_icmp_flags, icmp(table, flag_of)),
        writes(kIcmp, [](void *) {}, icmp(table, [](int) { return "0"; })),
        refuses_to_write(kIcmp, [](void *r) {
            // The flags are made valid first, then one is set to 2, so the refusal can only
            // concern host-unreachable. As decoding does, encoding accepts 0 and 1.
            set_icmp_flags(r);
            static_cast<Icmp_Error_Handling_Type *>(r)->host_unreachable = 2;
        }, MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        refuses_to_write(kIcmp, [](void *r) { static_cast<Icmp_Error_Handling_Type *>(r)->order[6] = 7; },
                         MGMT_BIND_ORDER_INDEX, order_index(7)),
    });
}

// Takes the two children ready-made and in the order given, so a row can put the limit before the
// type or repeat a shape with other values.
std::string mss(const std::string &first_child, const std::string &second_child) {
    return tree("test-mss-adjustment", {first_child, second_child});
}
std::string mss_type(const std::string &v) { return el("mss-adjustment-type", v); }
std::string mss_limit(const std::string &v) { return el("mss-maximum-limit", v); }

// The limit runs from 40 to 1460 and the type from 0 to 2, with 39, 1461 and 3 as the nearest
// refused values. A number that does not fit its field gets another error: type 3 breaks the
// range, type 256 is too big, and so is a limit of 65536.
TEST_F(PolicyMisc, MssAdjustment) {
    // These two bounds are reported under the record and field name, whereas the name and colour
    // limits elsewhere in this test file are reported under the name of a shared type.
    const std::string limit_field = "Mss_Adjustment_Type.mss_maximum_limit";
    const std::string type_field = "Mss_Adjustment_Type.mss_adjustment_type";
    run("policy/mss-adjustment.xsd", {
        {&kMss, mss(mss_type("2"), mss_limit("1460")), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *m = static_cast<const Mss_Adjustment_Type *>(r);
             EXPECT_EQ(m->mss_adjustment_type, 2);
             EXPECT_EQ(m->mss_maximum_limit, 1460);
         }},
        {&kMss, mss(mss_limit("40"), mss_type("0")), 0, kSame, {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(order_of(static_cast<const Mss_Adjustment_Type *>(r)->order, 2),
                                       (std::vector<int>{1, 0})); }},
        fails(kMss, mss(mss_type("1"), mss_limit("39")), MGMT_BIND_CONSTRAINT, {constraint(limit_field, "39")}),
        fails(kMss, mss(mss_type("1"), mss_limit("1461")), MGMT_BIND_CONSTRAINT, {constraint(limit_field, "1461")}),
        fails(kMss, mss(mss_type("3"), mss_limit("100")), MGMT_BIND_CONSTRAINT, {constraint(type_field, "3")}),
        fails(kMss, mss(mss_type("256"), mss_limit("100")), MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kMss, mss(mss_limit("65536"), mss_type("1")), MGMT_BIND_TOO_BIG, {kTooBig}),
        // A missing member fails the decode.
        {&kMss, tree("test-mss-adjustment", {mss_limit("100")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        writes(kMss, [](void *r) {
            // Both members are required, so plain assignment is enough and no presence bit is set.
            auto *m = static_cast<Mss_Adjustment_Type *>(r);
            m->mss_adjustment_type = 1;
            m->mss_maximum_limit = 1400;
        }, mss(mss_type("1"), mss_limit("1400"))),
        // Left as the initialiser made it, the limit is out of range.
        refuses_to_write(kMss, [](void *) {}, MGMT_BIND_CONSTRAINT, constraint(limit_field, "0")),
        refuses_to_write(kMss, [](void *r) {
            // The limit is made valid so that the type is at fault. Left at its initial 0, the
            // limit would break its own range, as the row above shows.
            auto *m = static_cast<Mss_Adjustment_Type *>(r);
            m->mss_adjustment_type = 3;
            m->mss_maximum_limit = 1400;
        }, MGMT_BIND_CONSTRAINT, constraint(type_field, "3")),
        refuses_to_write(kMss, [](void *r) {
            // The type stays at its initial 0, which is allowed, and the limit is valid. What
            // remains is the order entry: two members, so 2 is the first number out of bounds.
            auto *m = static_cast<Mss_Adjustment_Type *>(r);
            m->mss_maximum_limit = 1400;
            m->order[1] = 2;
        }, MGMT_BIND_ORDER_INDEX, order_index(2)),
    });
}

// ---- portal applications and their groups ------------------------------------

const std::vector<std::string> kRdpRequired{el("hostname", "h"),     el("port", "3389"),    el("security", "any"),
                                            el("ignore-cert", "0"),  el("disable-auth", "0"), el("console", "0"),
                                            el("server-layout", "en-us-qwerty")};
// Two things depend on the sequence in kRdpRequired. The row that encodes a freshly initialised
// record expects this table order, and the row without server-layout drops the last entry. A new
// required child has to go in its table place, with server-layout kept last.
std::string rdp(const std::vector<std::string> &extra) {
    std::vector<std::string> children = kRdpRequired;
    children.insert(children.end(), extra.begin(), extra.end());
    return tree("rdp-app", children);
}
// An ssh-app is a sequence, so the extras must be given in schema order: username, then password
// or private-key with its passphrase, then color-scheme, font-name and font-size.
std::string ssh(const std::vector<std::string> &extra) {
    std::vector<std::string> children{el("hostname", "h"), el("port", "22")};
    children.insert(children.end(), extra.begin(), extra.end());
    return tree("ssh-app", children);
}
// The children are a sequence too. In the row that leaves out the description, custom-icon and
// web-app are both noted as unexpected while it is awaited, and the decode then fails for the
// missing member. Only the icon can be replaced here; other shapes are built by hand in the rows.
std::string app(const std::string &application, const std::string &icon = el("custom-icon", "0")) {
    return tree("app", {el("name", "a"), el("description", "d"), icon, application});
}
// With no applications it gives an empty app-list, which is valid, unlike the empty nat-item of a
// NAT rule.
std::string group(const std::vector<std::string> &apps) {
    return tree("app-group", {el("name", "g"), tree("app-list", apps)});
}
// The shortest application, for the rows where its kind does not matter.
const std::string kWebOnly = tree("web-app", {el("url", "https://intranet/")});

// The groups run against their own schema first, then the three application types are decoded as
// roots against another. For the password and the private key the expected error is built with
// secret_constraint, which takes the name of the limit and not the value, so the secret itself
// stays out of the record.
TEST_F(PolicyMisc, AppGroups) {
    // The longest key accepted, and below it the shortest one refused.
    const std::string key_10240 = repeat("k", 10240);
    const std::string key_10241 = key_10240 + "k";
    run("policy/app-group-list.xsd", {
        {&kAppGroup, tree("app-group", {el("name", "g")}), 0, kSame, {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const App_Group_Type *>(r)->presence, 0u); }},
        {&kAppGroup, tree("app-group", {el("name", "g"), "<app-list/>"}), 0, kSame, {}, xsd::agrees, {},
         [](const void *r) {
             // Present with a count of 0. The row above has no app-list at all and presence 0, and
             // the two must stay apart, since an empty list is written back and an absent one is
             // not.
             const auto *g = static_cast<const App_Group_Type *>(r);
             EXPECT_EQ(g->presence, 1u);
             EXPECT_EQ(g->app_list._elemList.count, 0u);
         }},
        {&kAppGroup, group({app(kWebOnly), app(ssh({}), el("custom-icon", "1")), app(rdp({}))}), 0, kSame, {},
         xsd::agrees, {}, [](const void *r) {
             // The tags follow the application, not its place in the list: web-app is 1, rdp-app 2
             // and ssh-app 3, so the third entry has tag 2. The size is asserted because the lines
             // below index the vector.
             auto apps = items<App_List_Type_app>(static_cast<const App_Group_Type *>(r)->app_list._elemList);
             ASSERT_EQ(apps.size(), 3u);
             EXPECT_EQ(apps[0]->choice.tag, 1);
             EXPECT_EQ(apps[1]->choice.tag, 3);
             EXPECT_EQ(apps[1]->custom_icon, 1);
             EXPECT_EQ(apps[2]->choice.tag, 2);
         }},
        {&kAppGroup, group({app(kWebOnly, "<custom-icon/>")}), 0, encodes(group({app(kWebOnly)}))},
        fails(kAppGroup, group({app(kWebOnly, el("custom-icon", "2"))}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kAppGroup, group({tree("app", {el("name", "a"), el("description", "d"), el("custom-icon", "0")})}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kAppGroup, group({tree("app", {el("name", "a"), el("custom-icon", "0"), kWebOnly})}),
              MGMT_BIND_MISSING_REQUIRED, {unexpected("custom-icon"), unexpected("web-app"), kMissing}),
        fails(kAppGroup, tree("app-group", {el("name", repeat("g", 48))}), MGMT_BIND_CONSTRAINT,
              {constraint("Name_Type", repeat("g", 48))}),
        // Without name the decode fails.
        {&kAppGroup, tree("app-group", {"<app-list/>"}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // An application whose choice was never made cannot be written.
        refuses_to_write(kAppGroup, [](void *r) {
            // Everything but the choice is valid, so the refusal points to tag 0. That differs
            // from the choices in ssh-app and in a source-NAT member, where tag 0 just writes
            // nothing: an application must have a kind.
            auto *g = static_cast<App_Group_Type *>(r);
            set_text(g->name, "g");
            // A zeroed app is what its initialiser makes: no texts, icon 0, tag 0.
            auto *a = new_record<App_List_Type_app>(nullptr);
            set_text(a->name, "a");
            set_text(a->description, "");
            EXPECT_EQ(_mgmtapi_append_cobj(app_list_append, &g->app_list._elemList, a), 1);
            // Bit 0 is app-list. It has to be set for the encoder to descend into the list and
            // reach the faulty application.
            g->presence |= 1u;
        }, MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        {&kAppGroupList, "<test-app-group-list/>", 0, kSame},
        {&kAppGroupList, tree("test-app-group-list", {group({app(kWebOnly)}), tree("app-group", {el("name", "h")})}),
         0, kSame},
    });

    run("policy/app-list.xsd", {
        // Every url lands in the one field: the last one wins, none fails,
        // other children are skipped. The XSD wants exactly one url.
        {&kWebApp, tree("web-app", {el("url", "a"), el("url", "b")}), 0, encodes(tree("web-app", {el("url", "b")})),
         {}, xsd::binding_only},
        fails(kWebApp, "<web-app/>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        {&kWebApp, tree("web-app", {el("url", "a"), "<x/>"}), 0, encodes(tree("web-app", {el("url", "a")})),
         {unexpected("x")}, xsd::binding_only},

        // Remote desktop: an all group, written back in the order read.
        {&kRdpApp, tree("rdp-app", {el("port", "3390"), el("hostname", "h"), el("server-layout", "failsafe"),
                                    el("security", "nla"), el("console", "1"), el("disable-auth", "1"),
                                    el("ignore-cert", "1")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *a = static_cast<const Rdp_App_Type *>(r);
             // Seven children were read, and their table numbers fill the first seven places: port
             // 1, hostname 0, server-layout 11 and so on. The ten members not in the document
             // follow in ascending order, so the array still names each of the 17 members once,
             // and a member marked present later has its place.
             EXPECT_EQ(order_of(a->order, 17),
                       (std::vector<int>{1, 0, 11, 5, 9, 7, 6, 2, 3, 4, 8, 10, 12, 13, 14, 15, 16}));
             // The text choices are stored as positions in their tables: "failsafe" is 7 and "nla"
             // is 1. Presence stays 0 although seven children were read, since those seven are the
             // required ones.
             EXPECT_EQ(a->server_layout, 7);
             EXPECT_EQ(a->security, 1);
             EXPECT_EQ(a->presence, 0u);
         }},
        {&kRdpApp, rdp({el("username", "u"), el("password", "p"), el("domain", repeat("d", 64)), el("client-name", "c"),
                        el("initial-program", "x&lt;y"), el("color-depth", "16"), el("width", "-1"),
                        el("height", "768"), el("dpi", "96"), el("resize-method", "reconnect")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // Ten bits for the ten optional members, from username at bit 0 to resize-method at
             // bit 9. The width may be negative, and the escaped "<" in initial-program has to be
             // escaped again on output for the text to match.
             const auto *a = static_cast<const Rdp_App_Type *>(r);
             EXPECT_EQ(a->presence, 0x3ffu);
             EXPECT_EQ(a->color_depth, 16);
             EXPECT_EQ(a->width, -1);
             EXPECT_EQ(a->resize_method, 1);
         }},
        {&kRdpApp, tree("rdp-app", {el("hostname", "h"), "<port/>", "<security/>", "<ignore-cert/>",
                                    "<disable-auth/>", "<console/>", el("server-layout", "sv-se-qwerty")}),
         0, encodes(tree("rdp-app", {el("hostname", "h"), el("port", "3389"), el("security", "any"),
                                     el("ignore-cert", "0"), el("disable-auth", "0"), el("console", "0"),
                                     el("server-layout", "sv-se-qwerty")})),
         {}, xsd::agrees, {}, [](const void *r) {
             // The empty elements take their defaults. For security that is "any", which sits at
             // position 3 and not at 0, so a zeroed field would not mean the default. These
             // members are required and have no presence bit, so the defaults are written out.
             EXPECT_EQ(static_cast<const Rdp_App_Type *>(r)->port, 3389);
             EXPECT_EQ(static_cast<const Rdp_App_Type *>(r)->security, 3);
         }},
        // Without server-layout the decode fails.
        {&kRdpApp, tree("rdp-app", std::vector<std::string>(kRdpRequired.begin(), kRdpRequired.end() - 1)),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kRdpApp, rdp({el("color-depth", "12")}), MGMT_BIND_NOT_IN_SET, {not_in_set("12")}),
        fails(kRdpApp, tree("rdp-app", {el("hostname", "h"), el("security", "ANY")}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("ANY")}),
        fails(kRdpApp, rdp({el("resize-method", "")}), MGMT_BIND_NOT_IN_SET, {not_in_set("")}),
        fails(kRdpApp, tree("rdp-app", {"<hostname/>"}), MGMT_BIND_CONSTRAINT, {constraint("String_255_1_Type", "")}),
        fails(kRdpApp, rdp({el("password", repeat("p", 193))}), MGMT_BIND_CONSTRAINT,
              {secret_constraint("Encrypt_String_192_Type")}),
        fails(kRdpApp, rdp({el("width", "")}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        fails(kRdpApp, tree("rdp-app", {el("console", "0"), el("console", "1")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        refuses_to_write(kRdpApp, [](void *r) {
            // The hostname is required and may not be empty, so it is filled in to leave the
            // colour depth as the one fault. Bit 5 makes the encoder look at it; 12 is refused,
            // where 16 and 24 are accepted.
            auto *a = static_cast<Rdp_App_Type *>(r);
            set_text(a->hostname, "h");
            a->color_depth = 12;
            a->presence |= 1u << 5;
        }, MGMT_BIND_NOT_IN_SET, not_in_set("12")),
        refuses_to_write(kRdpApp, [](void *r) {
            auto *a = static_cast<Rdp_App_Type *>(r);
            set_text(a->hostname, "h");
            // The table has 17 members, 0 to 16, so 17 is one past the end.
            a->order[16] = 17;
        }, MGMT_BIND_ORDER_INDEX, order_index(17)),
        // An initialised record holds the defaults; a value past the table is "_UNKNOWN_".
        writes(kRdpApp, [](void *r) {
            // The table for resize-method ends at 1, so 2 has no text. A value stored as a table
            // position is written as "_UNKNOWN_" instead of stopping the encoder, in contrast to
            // color-depth, which is checked against its set. The XSD does not accept the result,
            // hence binding_only.
            auto *a = static_cast<Rdp_App_Type *>(r);
            set_text(a->hostname, "h");
            a->resize_method = 2;
            a->presence |= 1u << 9;
        }, rdp({el("resize-method", "_UNKNOWN_")}), xsd::binding_only),

        // SSH: a sequence with an optional authentication choice.
        {&kSshApp, ssh({}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // The defaults held for absent members: position 1 is "gray-black", position 0
             // "monospace", and the size is 12. With presence 0 none of them is written.
             const auto *a = static_cast<const Ssh_App_Type *>(r);
             EXPECT_EQ(a->presence, 0u);
             EXPECT_EQ(a->color_scheme, 1);
             EXPECT_EQ(a->font_name, 0);
             EXPECT_EQ(a->font_size, 12);
             EXPECT_EQ(a->choice.tag, 0);
         }},
        {&kSshApp, tree("ssh-app", {el("hostname", "h"), "<port/>", "<color-scheme/>", "<font-name/>", "<font-size/>"}),
         0, encodes(ssh({el("color-scheme", "gray-black"), el("font-name", "monospace"), el("font-size", "12")})), {},
         xsd::agrees, {}, [](const void *r) {
             // Color-scheme, font-name and font-size at bits 2, 3 and 4. Bits 0 and 1 belong to
             // username and the authentication choice. The port took its default of 22 as well but
             // is required, so it adds no bit.
             const auto *a = static_cast<const Ssh_App_Type *>(r);
             EXPECT_EQ(a->presence, (1u << 2) | (1u << 3) | (1u << 4));
             EXPECT_EQ(a->port, 22);
         }},
        {&kSshApp, ssh({el("username", "u"), el("password", "p"), el("color-scheme", "white-black")}), 0, kSame, {},
         xsd::agrees, {}, [](const void *r) {
             // Tag 1 is the password. Presence 7 is username (1), the choice (2) and color-scheme
             // (4).
             const auto *a = static_cast<const Ssh_App_Type *>(r);
             EXPECT_EQ(a->choice.tag, 1);
             EXPECT_EQ(a->presence, 0x7u);
             EXPECT_EQ(a->color_scheme, 3);
         }},
        {&kSshApp, ssh({el("private-key", "KEY"), el("passphrase", "pp"), el("font-size", "24")}), 0, kSame, {},
         xsd::agrees, {}, [](const void *r) {
             // Tag 2 is a group of a key and an optional passphrase, and the group carries a
             // presence word of its own: bit 0 there is the passphrase. The outer word has the
             // choice at bit 1 and font-size at bit 4 and knows nothing of the passphrase.
             const auto *a = static_cast<const Ssh_App_Type *>(r);
             EXPECT_EQ(a->choice.tag, 2);
             EXPECT_EQ(a->choice.u.group_1.presence, 1u);
             EXPECT_EQ(text_of(a->choice.u.group_1.private_key), "KEY");
             EXPECT_EQ(a->presence, (1u << 1) | (1u << 4));
         }},
        {&kSshApp, ssh({el("private-key", key_10240), el("font-size", "8")}), 0, kSame, {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const Ssh_App_Type *>(r)->choice.u.group_1.presence, 0u); }},
        // The key never reaches an error record.
        fails(kSshApp, ssh({el("private-key", key_10241)}), MGMT_BIND_CONSTRAINT,
              {secret_constraint("Ssh_App_Type_6.private_key")}),
        fails(kSshApp, ssh({el("font-size", "7")}), MGMT_BIND_CONSTRAINT, {constraint("Ssh_App_Type.font_size", "7")}),
        fails(kSshApp, ssh({el("font-size", "25")}), MGMT_BIND_CONSTRAINT,
              {constraint("Ssh_App_Type.font_size", "25")}),
        fails(kSshApp, ssh({el("color-scheme", "Gray-black")}), MGMT_BIND_NOT_IN_SET, {not_in_set("Gray-black")}),
        // A passphrase without its key starts no alternative: skipped.
        {&kSshApp, ssh({el("passphrase", "pp")}), 0, encodes(ssh({})), {unexpected("passphrase")}, xsd::binding_only},
        fails(kSshApp, tree("ssh-app", {el("hostname", "h")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // Marked present at tag 0 the choice writes nothing; a corrupt tag fails.
        writes(kSshApp, [](void *r) {
            // Here the choice does have a presence bit, unlike the two in a source-NAT member.
            // With the bit set and the tag at 0 the encoder finds nothing to write and still
            // succeeds.
            auto *a = static_cast<Ssh_App_Type *>(r);
            set_text(a->hostname, "h");
            a->port = 22;
            a->presence |= 1u << 1;
        }, ssh({})),
        refuses_to_write(kSshApp, [](void *r) {
            // Same record with a tag beyond the two alternatives. The bit is needed for the
            // encoder to look at the tag.
            auto *a = static_cast<Ssh_App_Type *>(r);
            set_text(a->hostname, "h");
            a->choice.tag = 3;
            a->presence |= 1u << 1;
        }, MGMT_BIND_INVALID_CHOICE, invalid_choice("3")),
        refuses_to_write(kSshApp, [key_10241](void *r) {
            // Encoding applies the same length limit as decoding and reports it in the same way,
            // without the key. The lambda holds its own copy of the long text.
            auto *a = static_cast<Ssh_App_Type *>(r);
            set_text(a->hostname, "h");
            a->choice.tag = 2;
            set_text(a->choice.u.group_1.private_key, key_10241);
            a->presence |= 1u << 1;
        }, MGMT_BIND_CONSTRAINT, secret_constraint("Ssh_App_Type_6.private_key")),
        refuses_to_write(kSshApp, [](void *r) {
            // One above the largest size. The encoder checks the range itself, so a record built
            // in memory is held to the same 8 to 24 as a decoded one.
            auto *a = static_cast<Ssh_App_Type *>(r);
            set_text(a->hostname, "h");
            a->font_size = 25;
            a->presence |= 1u << 4;
        }, MGMT_BIND_CONSTRAINT, constraint("Ssh_App_Type.font_size", "25")),
    });

    // Records store these texts as table positions, so the pairs are pinned here: "tls" is 2,
    // "ja-jp-qwerty" 5 and "green-black" 2. Reading an unknown text gives an error code, while
    // turning an unknown position into text gives "_UNKNOWN_". Inserting an entry in the middle of
    // a table would shift these numbers.
    uint16_t value = 0;
    EXPECT_EQ(rdp_security_from_text("tls", -1, &value), 0);
    EXPECT_EQ(value, 2);
    EXPECT_STREQ(rdp_server_layout_to_text(5), "ja-jp-qwerty");
    EXPECT_STREQ(rdp_resize_method_to_text(2), "_UNKNOWN_");
    EXPECT_EQ(ssh_color_scheme_from_text("green-black", -1, &value), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(ssh_font_name_from_text("mono", -1, &value), MGMT_BIND_NOT_IN_SET);
    EXPECT_EQ(rdp_color_depth_check(24), 0);
    EXPECT_EQ(rdp_color_depth_check(32), MGMT_BIND_NOT_IN_SET);
}

// ---- application actions ----------------------------------------------------------

std::string action(const std::vector<std::string> &extra) {
    // The required three are already here. Passing another fallthrough gives a duplicate even with
    // the invalid text "global", which shows that repetition is detected before the value is
    // examined.
    std::vector<std::string> children{el("name", "act"), el("property", "0"), el("fallthrough", "Drop")};
    children.insert(children.end(), extra.begin(), extra.end());
    return tree("app-action", children);
}
// The element is called app both as an entry of the allow and block lists and as the root of
// kAppMatch, so one helper serves both uses.
std::string match(const std::vector<std::string> &children) { return tree("app", children); }

// An action has eight members in any order; name, property and fallthrough are required. The texts
// of fallthrough are case-sensitive: "Global" is read, "global" is not in the set.
TEST_F(PolicyMisc, AppActions) {
    // The largest unsigned 64-bit number. The row with the next one, ending in 616, expects the
    // too-big error instead of a value wrapped round to 0.
    const std::string max64 = "18446744073709551615";
    // The categories run 3, 1, 2 so that a list that was sorted while being read or written would
    // show. The entries also differ in which optional children they carry.
    const std::string allow3 = tree("allow-list", {match({el("cat_id", "3"), el("app_id", "30")}),
                                                   match({el("cat_id", "1")}),
                                                   match({el("cat_id", "2"), el("traffic-mgmt", "tm")})});
    run("policy/app-action-list.xsd", {
        {&kAppAction, tree("app-action", {el("name", "act"), "<property/>", el("fallthrough", "Global")}), 0,
         encodes(tree("app-action", {el("name", "act"), el("property", "0"), el("fallthrough", "Global")})), {},
         xsd::agrees, {}, [](const void *r) {
             // The empty property takes its default of 0, and "Global" is position 2. Presence is
             // 0 because the three children read are the required ones.
             const auto *a = static_cast<const App_Action_Type *>(r);
             EXPECT_EQ(a->property, 0);
             EXPECT_EQ(a->fallthrough, 2);
             EXPECT_EQ(a->presence, 0u);
         }},
        // Any order, kept; lists keep their entries' order; an empty list is present.
        {&kAppAction, tree("app-action", {el("fallthrough", "Allow"), el("name", "act"), el("property", "1"), allow3,
                                          "<block-list/>", el("fallthrough-traffic-mgmt", repeat("t", 47)),
                                          el("common-name", "Act"), el("description", "")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *a = static_cast<const App_Action_Type *>(r);
             // Fallthrough is 6 in the table, name 0, property 3, allow-list 4, block-list 5,
             // fallthrough-traffic-mgmt 7, common-name 1 and description 2. The five optional ones
             // make up the 0x1f below, the empty block-list among them.
             EXPECT_EQ(order_of(a->order, 8), (std::vector<int>{6, 0, 3, 4, 5, 7, 1, 2}));
             EXPECT_EQ(a->presence, 0x1fu);
             auto allowed = items<App_Action_App_Type>(a->allow_list._elemList);
             ASSERT_EQ(allowed.size(), 3u);
             EXPECT_EQ(allowed[0]->cat_id, 3u);
             EXPECT_EQ(allowed[1]->cat_id, 1u);
             EXPECT_EQ(allowed[2]->cat_id, 2u);
             EXPECT_EQ(a->block_list._elemList.count, 0u);
         }},
        fails(kAppAction, action({el("fallthrough", "global")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        fails(kAppAction, tree("app-action", {el("name", "act"), el("property", "0"), el("fallthrough", "global")}),
              MGMT_BIND_NOT_IN_SET, {not_in_set("global")}),
        fails(kAppAction, action({el("fallthrough-traffic-mgmt", repeat("t", 48))}), MGMT_BIND_CONSTRAINT,
              {constraint("Name_Ref_Type", repeat("t", 48))}),
        fails(kAppAction, action({"<common-name/>"}), MGMT_BIND_CONSTRAINT, {constraint("Common_Name_Type", "")}),
        fails(kAppAction, tree("app-action", {el("name", "act"), el("property", "3")}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("3")}),
        // Without fallthrough the decode fails.
        {&kAppAction, tree("app-action", {el("name", "act"), el("property", "0")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},

        // One application match: only the category is required (without it, a note).
        {&kAppMatch, match({el("cat_id", "7")}), 0, kSame, {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const App_Action_App_Type *>(r)->presence, 0u); }},
        {&kAppMatch, match({el("beh_id", max64), el("app_id", max64), el("cat_id", max64), el("name", "n &amp; m")}), 0,
         kSame, {}, xsd::agrees, {}, [](const void *r) {
             // The three ids hold the full 64-bit range. The children stand out of order and the
             // name contains an escaped ampersand; both have to survive the round trip.
             const auto *m = static_cast<const App_Action_App_Type *>(r);
             EXPECT_EQ(m->cat_id, UINT64_MAX);
             EXPECT_EQ(m->app_id, UINT64_MAX);
             EXPECT_EQ(m->beh_id, UINT64_MAX);
         }},
        fails(kAppMatch, match({el("cat_id", "18446744073709551616")}), MGMT_BIND_TOO_BIG, {kTooBig}),
        fails(kAppMatch, match({el("cat_id", "-1")}), MGMT_BIND_BAD_CHARACTER, {kBadCharacter}),
        fails(kAppMatch, match({"<cat_id/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        {&kAppMatch, match({el("app_id", "1")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},

        // The built-in action as the conversion builds it, in a list of its own.
        writes(kAppActionList, [](void *r) {
            // The entry has its own initialiser and is then appended to the list record that the
            // harness passes in. Property 4 is allowed where 3 is refused, and position 0 of
            // fallthrough is "Allow".
            auto *a = new_record<App_Action_Type>(app_action_init);
            set_text(a->name, "Global");
            a->property = 4;
            a->fallthrough = 0;
            auto *list = static_cast<App_Action_List_Type *>(r);
            EXPECT_EQ(_mgmtapi_append_cobj(app_action_list_append, &list->_elemList, a), 1);
        }, tree("test-app-action-list",
                {tree("app-action", {el("name", "Global"), el("property", "4"), el("fallthrough", "Allow")})})),
        refuses_to_write(kAppAction, [](void *r) {
            auto *a = static_cast<App_Action_Type *>(r);
            set_text(a->name, "act");
            a->property = 3;
        }, MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        refuses_to_write(kAppAction, [](void *r) {
            // Eight members again, so 8 is the first number out of bounds; here it stands in the
            // last place of the array.
            auto *a = static_cast<App_Action_Type *>(r);
            set_text(a->name, "act");
            a->order[7] = 8;
        }, MGMT_BIND_ORDER_INDEX, order_index(8)),
        // A value past the table is written as "_UNKNOWN_", which the XSD refuses.
        writes(kAppAction, [](void *r) {
            // Property keeps its initial 0, as the expected text shows. Fallthrough has three
            // texts at positions 0 to 2, so 3 is past them and is written rather than refused.
            auto *a = static_cast<App_Action_Type *>(r);
            set_text(a->name, "act");
            a->fallthrough = 3;
        }, tree("app-action", {el("name", "act"), el("property", "0"), el("fallthrough", "_UNKNOWN_")}),
               xsd::binding_only),
        {&kAppActionList, "<test-app-action-list/>", 0, kSame},
        {&kAppActionList, tree("test-app-action-list", {action({}), action({allow3})}), 0, kSame},
    });
    // Starts at 9, a value no position here uses, so that the 1 found afterwards must have been
    // stored by the call.
    uint16_t value = 9;
    EXPECT_EQ(app_action_fallthrough_from_text("Drop", -1, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_STREQ(app_action_fallthrough_to_text(2), "Global");
    EXPECT_STREQ(app_action_fallthrough_to_text(3), "_UNKNOWN_");
}

// ---- traffic management --------------------------------------------------------------

std::string conf(const std::vector<std::string> &children) {
    // A named action with a bandwidth-conf and nothing else. The children passed in must follow
    // its sequence: type first, then min-bandwidth, max-bandwidth and max-instances.
    return tree("traffic-mgmt", {el("name", "tm"), tree("bandwidth-conf", children)});
}
// The counterpart for the other part of an action, a guaranteed-bandwidth-list holding ready-made
// entries.
std::string guaranteed(const std::vector<std::string> &entries) {
    return tree("traffic-mgmt", {el("name", "tm"), tree("guaranteed-bandwidth-list", entries)});
}
// The interface number is the one part that varies, so that entries can be told apart after a
// decode.
std::string bandwidth_entry(int if_num) {
    return tree("guaranteed-bandwidth", {el("if-num", std::to_string(if_num)), el("min-bandwidth", "100")});
}

// The configuration is part of the action record itself, so the reference is valid even when the
// document had no bandwidth-conf. Whether it was there is told by bit 3 of the action's presence.
const Traffic_Mgmt_Type_bandwidth_conf &conf_of(const void *r) {
    return static_cast<const Traffic_Mgmt_Type *>(r)->bandwidth_conf;
}

// A traffic-management action whose guaranteed-bandwidth list holds `n` entries.
void fill_guaranteed(void *r, int n) {
    // Builds the list without regard to its limit of ten, so that 11 entries can be made and the
    // refusal left to the encoder. Min-bandwidth is the one required child of an entry, so no
    // presence bit is set inside it.
    auto *t = static_cast<Traffic_Mgmt_Type *>(r);
    set_text(t->name, "tm");
    for (int i = 0; i < n; ++i) {
        auto *entry = new_record<Traffic_Mgmt_Type_guaranteed_bandwidth_list_guaranteed_bandwidth>(nullptr);
        // The entry is zeroed, not initialised, so its order array would read 0, 0, 0, 0 and name
        // the first member four times. The loop gives it 0, 1, 2, 3. Its counter is a separate
        // variable from the outer one and ends with the loop.
        for (uint8_t i = 0; i < 4; ++i) entry->order[i] = i;  // as the initialiser leaves it
        entry->min_bandwidth = 5;
        binding::list_append(binding_context(), &t->guaranteed_bandwidth_list._elemList, entry);
    }
    // Bit 2 is guaranteed-bandwidth-list, the neighbour of bandwidth-conf at bit 3.
    t->presence |= 1u << 2;
}

// The two parts behave differently. An action and a guaranteed entry keep the order in which their
// children came, while bandwidth-conf is a sequence in which type must come first. Bandwidths go
// up to 1000000000 and the number of instances from 1 to 256.
TEST_F(PolicyMisc, TrafficManagement) {
    const std::string type_field = "Traffic_Mgmt_Type_bandwidth_conf.type";
    const std::string instances_field = "Traffic_Mgmt_Type_bandwidth_conf.max_instances";
    // One entry more than the list takes, numbered 0 to 10. The expected output is the same list
    // without its last entry.
    std::vector<std::string> eleven;
    for (int i = 0; i < 11; ++i) eleven.push_back(bandwidth_entry(i));
    std::vector<binding_row> rows{
        {&kTrafficMgmt, conf({el("type", "1")}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // With type alone the defaults are held, 0, 0 and 128, but not marked present. The
             // action's own presence is 8, bit 3 for the configuration.
             const auto &c = conf_of(r);
             EXPECT_EQ(c.presence, 0u);
             EXPECT_EQ(c.min_bandwidth, 0u);
             EXPECT_EQ(c.max_bandwidth, 0u);
             EXPECT_EQ(c.max_instances, 128);
             EXPECT_EQ(static_cast<const Traffic_Mgmt_Type *>(r)->presence, 1u << 3);
         }},
        {&kTrafficMgmt, conf({el("type", "2"), "<min-bandwidth/>", "<max-bandwidth/>", "<max-instances/>"}), 0,
         encodes(conf({el("type", "2"), el("min-bandwidth", "0"), el("max-bandwidth", "0"),
                       el("max-instances", "128")})),
         {}, xsd::agrees, {}, [](const void *r) { EXPECT_EQ(conf_of(r).presence, 0x7u); }},
        {&kTrafficMgmt, conf({el("type", "3"), el("min-bandwidth", "1000000000"), el("max-instances", "1")}), 0, kSame},
        {&kTrafficMgmt, conf({el("type", "1"), el("max-bandwidth", "5"), el("max-instances", "256")}), 0, kSame},
        fails(kTrafficMgmt, conf({el("type", "0")}), MGMT_BIND_CONSTRAINT, {constraint(type_field, "0")}),
        fails(kTrafficMgmt, conf({el("type", "4")}), MGMT_BIND_CONSTRAINT, {constraint(type_field, "4")}),
        fails(kTrafficMgmt, conf({el("type", "1"), el("max-instances", "0")}), MGMT_BIND_CONSTRAINT,
              {constraint(instances_field, "0")}),
        fails(kTrafficMgmt, conf({el("type", "1"), el("max-instances", "257")}), MGMT_BIND_CONSTRAINT,
              {constraint(instances_field, "257")}),
        fails(kTrafficMgmt, conf({el("type", "1"), el("max-bandwidth", "1000000001")}), MGMT_BIND_CONSTRAINT,
              {constraint("Bandwidth_Type", "1000000001")}),
        // While type is awaited, later members are no candidates.
        fails(kTrafficMgmt, conf({el("min-bandwidth", "5")}), MGMT_BIND_MISSING_REQUIRED,
              {unexpected("min-bandwidth"), kMissing}),

        // Ten entries at most: further ones are dropped unread, each of their
        // children noted (the XSD refuses them).
        {&kTrafficMgmt, guaranteed(eleven), 0,
         encodes(guaranteed(std::vector<std::string>(eleven.begin(), eleven.end() - 1))),
         {unexpected("if-num"), unexpected("min-bandwidth")}, xsd::binding_only, {},
         [](const void *r) {
             // Numbers 0 to 9 remain, so the entry dropped is the last and not an earlier one. The
             // row expects code 0: the eleventh is noted through its children and does not fail
             // the decode. The encoder, by contrast, refuses eleven.
             auto entries = items<Traffic_Mgmt_Type_guaranteed_bandwidth_list_guaranteed_bandwidth>(
                 static_cast<const Traffic_Mgmt_Type *>(r)->guaranteed_bandwidth_list._elemList);
             ASSERT_EQ(entries.size(), 10u);
             for (int i = 0; i < 10; ++i) EXPECT_EQ(entries[static_cast<size_t>(i)]->if_num, i);
         }},
        {&kTrafficMgmt, guaranteed({tree("guaranteed-bandwidth", {el("if-dev-name", "eth0"), el("min-bandwidth", "1"),
                                                                  "<max-bandwidth/>", el("if-num", "4094")})}),
         0,
         encodes(guaranteed({tree("guaranteed-bandwidth", {el("if-dev-name", "eth0"), el("min-bandwidth", "1"),
                                                           el("max-bandwidth", "0"), el("if-num", "4094")})})),
         {}, xsd::agrees, {}, [](const void *r) {
             // Three optional members, if-dev-name, if-num and max-bandwidth, give 7;
             // min-bandwidth is required and has no bit. The empty max-bandwidth counts as present
             // with its default of 0. The number 4094 is the largest accepted, as 4095 is refused
             // below.
             const auto &g = first<Traffic_Mgmt_Type_guaranteed_bandwidth_list_guaranteed_bandwidth>(
                 static_cast<const Traffic_Mgmt_Type *>(r)->guaranteed_bandwidth_list._elemList);
             EXPECT_EQ(g.presence, 0x7u);
             EXPECT_EQ(g.max_bandwidth, 0u);
         }},
        // Without min-bandwidth the decode fails.
        {&kTrafficMgmt, guaranteed({tree("guaranteed-bandwidth", {el("if-num", "1")})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kTrafficMgmt,
              guaranteed({tree("guaranteed-bandwidth", {el("if-num", "4095"), el("min-bandwidth", "1")})}),
              MGMT_BIND_CONSTRAINT, {constraint("If_Num_Type", "4095")}),
        fails(kTrafficMgmt, guaranteed({tree("guaranteed-bandwidth", {"<if-dev-name/>", el("min-bandwidth", "1")})}),
              MGMT_BIND_CONSTRAINT, {constraint("If_Dev_Type", "")}),
        fails(kTrafficMgmt, guaranteed({tree("guaranteed-bandwidth", {el("min-bandwidth", "1000000001")})}),
              MGMT_BIND_CONSTRAINT, {constraint("Bandwidth_Type", "1000000001")}),
        {&kTrafficMgmt, tree("traffic-mgmt", {tree("bandwidth-conf", {el("type", "1")}), el("name", "tm"),
                                              el("property", "0"), el("description", "d")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // Read in the order bandwidth-conf 4, name 0, property 2, description 1. The list was
             // not in the document, so its number 3 goes last.
             EXPECT_EQ(order_of(static_cast<const Traffic_Mgmt_Type *>(r)->order, 5),
                       (std::vector<int>{4, 0, 2, 1, 3}));
         }},
        {&kTrafficMgmt, tree("traffic-mgmt", {el("name", "tm"), "<property/>"}), 0,
         encodes(tree("traffic-mgmt", {el("name", "tm"), el("property", "0")}))},

        writes(kTrafficMgmt, [](void *r) { fill_guaranteed(r, 10); },
               guaranteed(std::vector<std::string>(10, tree("guaranteed-bandwidth", {el("min-bandwidth", "5")})))),
        refuses_to_write(kTrafficMgmt, [](void *r) { fill_guaranteed(r, 11); }, MGMT_BIND_CONSTRAINT,
                         constraint("Traffic_Mgmt_Type_guaranteed_bandwidth_list._elemList.count", "11")),
        // A bandwidth configuration left as the initialiser made it has type 0.
        refuses_to_write(kTrafficMgmt, [](void *r) {
            // Setting the bit is enough to bring the untouched configuration into the output, and
            // its type 0 lies below the range of 1 to 3.
            auto *t = static_cast<Traffic_Mgmt_Type *>(r);
            set_text(t->name, "tm");
            t->presence |= 1u << 3;
        }, MGMT_BIND_CONSTRAINT, constraint(type_field, "0")),
        refuses_to_write(kTrafficMgmt, [](void *r) {
            // Two levels of presence are needed to reach the bad value: bit 3 in the action for
            // the configuration, and bit 2 inside it for max-instances. The type is valid so that
            // 257 is the one fault.
            auto *t = static_cast<Traffic_Mgmt_Type *>(r);
            set_text(t->name, "tm");
            t->bandwidth_conf.type = 1;
            t->bandwidth_conf.max_instances = 257;
            t->bandwidth_conf.presence |= 1u << 2;
            t->presence |= 1u << 3;
        }, MGMT_BIND_CONSTRAINT, constraint(instances_field, "257")),
        refuses_to_write(kTrafficMgmt, [](void *r) {
            // Five members, 0 to 4, so 5 is out of bounds.
            auto *t = static_cast<Traffic_Mgmt_Type *>(r);
            set_text(t->name, "tm");
            t->order[0] = 5;
        }, MGMT_BIND_ORDER_INDEX, order_index(5)),
        {&kTrafficMgmtList, "<test-traffic-mgmt-list/>", 0, kSame},
        {&kTrafficMgmtList, tree("test-traffic-mgmt-list", {conf({el("type", "1")}), guaranteed({bandwidth_entry(3)})}),
         0, kSame},
    };
    // As in the NAT test, the rows are gathered first and run together against one schema.
    run("policy/traffic-mgmt-list.xsd", rows);
}

// ---- device groups ------------------------------------------------------------------

std::string item(const std::string &type, const std::string &choice) {
    // The kind and the chosen element are separate arguments because the schema does not link
    // them; the rows combine them freely.
    return tree("item", {el("type", type), choice});
}
// With no items it gives an empty item-list, which is accepted, as the list row at the end shows.
std::string device_group(const std::vector<std::string> &items_) {
    return tree("device-group", {el("name", "dg"), tree("item-list", items_)});
}

// Appends a zeroed item (what its initialiser makes: type 0, tag 0).
Device_Group_Type_item_list_item *add_item(void *r) {
    // Returns the new item while it is already in the list, so that a row can complete it: as it
    // stands its type 0 is refused. It also names the group and sets bit 2 for item-list, so
    // nothing else has to be done for the encoder to reach the item.
    auto *g = static_cast<Device_Group_Type *>(r);
    set_text(g->name, "dg");
    auto *it = new_record<Device_Group_Type_item_list_item>(nullptr);
    binding::list_append(binding_context(), &g->item_list._elemList, it);
    g->presence |= 1u << 2;
    return it;
}

// A group is a sequence of name, description, property and item-list, so order matters here as it
// does not for the NAT rules or the application actions. Property accepts 0, 4 and 8 in these rows
// and refuses 3.
TEST_F(PolicyMisc, DeviceGroups) {
    run("policy/device-group-list.xsd", {
        // The kind is not tied to the name chosen.
        {&kDeviceGroup, device_group({item("2", el("device-name", "cam")), item("1", el("device-group-name", ""))}), 0,
         kSame, {}, xsd::agrees, {}, [](const void *r) {
             // Type 2 comes with a device-name, tag 1, and the next item pairs type 1 with a
             // device-group-name, tag 2. A reader has to go by the tag, not by the type, to pick
             // the union field. The name itself may be empty.
             const auto *g = static_cast<const Device_Group_Type *>(r);
             auto all = items<Device_Group_Type_item_list_item>(g->item_list._elemList);
             ASSERT_EQ(all.size(), 2u);
             EXPECT_EQ(all[0]->type, 2);
             EXPECT_EQ(all[0]->choice.tag, 1);
             EXPECT_EQ(all[1]->choice.tag, 2);
         }},
        fails(kDeviceGroup, device_group({item("0", el("device-name", "cam"))}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("0")}),
        fails(kDeviceGroup, device_group({item("3", el("device-name", "cam"))}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("3")}),
        fails(kDeviceGroup, device_group({tree("item", {el("type", "1")})}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kDeviceGroup, device_group({item("1", el("device-name", repeat("d", 48)))}), MGMT_BIND_CONSTRAINT,
              {constraint("Name_Ref_Type", repeat("d", 48))}),
        {&kDeviceGroup, tree("device-group", {el("name", "dg")}), 0, kSame, {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const Device_Group_Type *>(r)->presence, 0u); }},
        {&kDeviceGroup, tree("device-group", {el("name", "dg"), "<property/>", "<item-list/>"}), 0,
         encodes(tree("device-group", {el("name", "dg"), el("property", "0"), "<item-list/>"})), {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const Device_Group_Type *>(r)->presence, 0x6u); }},
        {&kDeviceGroup,
         tree("device-group", {el("name", "dg"), el("description", repeat("x", 127)), el("property", "8")}), 0, kSame},
        // While name is awaited, an early description is read over.
        {&kDeviceGroup, tree("device-group", {el("description", "d"), el("name", "dg")}), 0,
         encodes(tree("device-group", {el("name", "dg")})), {unexpected("description")}, xsd::binding_only, {},
         [](const void *r) { EXPECT_EQ(static_cast<const Device_Group_Type *>(r)->presence, 0u); }},
        fails(kDeviceGroup, tree("device-group", {el("description", "d")}), MGMT_BIND_MISSING_REQUIRED,
              {unexpected("description"), kMissing}),
        fails(kDeviceGroup, tree("device-group", {el("name", "dg"), el("property", "3")}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("3")}),

        // The group the conversion creates: a name and a property.
        writes(kDeviceGroup, [](void *r) {
            // Property is optional in a group, so its bit 1 has to be set along with the value;
            // without it the output would have the name alone.
            auto *g = static_cast<Device_Group_Type *>(r);
            set_text(g->name, "Any Device");
            g->property = 4;
            g->presence |= 1u << 1;
        }, tree("device-group", {el("name", "Any Device"), el("property", "4")})),
        refuses_to_write(kDeviceGroup, [](void *r) { add_item(r); }, MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        refuses_to_write(kDeviceGroup, [](void *r) {
            // The type is made valid first, since a type of 0 is already refused by itself. What
            // is left is tag 3, beyond the two alternatives.
            Device_Group_Type_item_list_item *it = add_item(r);
            it->type = 1;
            it->choice.tag = 3;
        }, MGMT_BIND_INVALID_CHOICE, invalid_choice("3")),
        writes(kDeviceGroup, [](void *r) {
            // The same start completed properly: a valid type, tag 2 and the text in the union
            // field that belongs to that tag.
            Device_Group_Type_item_list_item *it = add_item(r);
            it->type = 1;
            it->choice.tag = 2;
            set_text(it->choice.u.device_group_name, "other");
        }, device_group({item("1", el("device-group-name", "other"))})),
        {&kDeviceGroupList, "<test-device-group-list/>", 0, kSame},
        {&kDeviceGroupList,
         tree("test-device-group-list", {tree("device-group", {el("name", "a")}), device_group({})}), 0, kSame},
    });
}

// ---- validated writes through the public edit operations ------------------------------

const char *const kConfig =
    // The aliases a DNAT rule names.
    "<profile><alias-list><alias><name>a</name><alias-member-list/></alias><alias><name>b</name><alias-member-list/>"
    "</alias></alias-list><nat-list/><dnat-list/><abs-snat-list/><policy-tag-list/>"
    "<clientless-vpn><app-group-list/></clientless-vpn><app-action-list/>"
    "<traffic-mgmt-list/><device-group-list/></profile>";

// Based on another fixture than the tests above: these writes go by path into a configuration,
// under the real list names.
class PolicyMiscWrites : public SchemaWritesTest {};

// A case gives the path of the list, the path of the entry, a small valid entry, a fuller one with
// the same key, a text that occurs in the fuller one, an entry that breaks one rule, and the
// messages expected for it. Keep the refused entry to a single fault so that the message is
// predictable.
TEST_F(PolicyMiscWrites, ValidFragmentsAreWrittenAndFacetBreakingOnesRefused) {
    // One character over the limit of 63, used for the refused NAT rule.
    const std::string long_name = repeat("n", 64);
    const std::string octet = "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)";
    // The error message quotes the schema's pattern, so this text has to agree with it character
    // for character. The alternative "()" at the end matches the empty string, in line with the
    // DNAT row above that accepts an empty nat-ip.
    const std::string ip_pattern = octet + "\\." + octet + "\\." + octet + "\\." + octet + "|()";
    const std::vector<write_case> cases = {
        {"/profile/nat-list", "/profile/nat-list/nat[name='n1']",
         "<nat><name>n1</name><type>1</type></nat>",
         "<nat><type>7</type><name>n1</name><nat-item><member><addr-type>4</addr-type></member></nat-item></nat>",
         "<addr-type>4</addr-type>",
         "<nat><name>" + long_name + "</name><type>1</type></nat>",
         {"The element \"name\" has a length of 64, which exceeds the maximum length of 63."}},
        {"/profile/dnat-list", "/profile/dnat-list/dnat[from-alias='a']",
         "<dnat><from-alias>a</from-alias><to-alias>b</to-alias></dnat>",
         "<dnat><from-alias>a</from-alias><to-alias>b</to-alias><nat-ip>10.0.0.1</nat-ip></dnat>", "10.0.0.1",
         "<dnat><from-alias>a</from-alias><to-alias>b</to-alias><nat-ip>10.0.0.256</nat-ip></dnat>",
         {"Element 'nat-ip': [facet 'pattern'] The value '10.0.0.256' is not accepted by the pattern '" + ip_pattern +
          "'."}},
        // The abstract SNAT list is written by its handler (its own tests).
        {"/profile/policy-tag-list", "/profile/policy-tag-list/policy-tag[name='t']",
         "<policy-tag><name>t</name></policy-tag>",
         "<policy-tag><name>t</name><fg-color>0x00ff00</fg-color></policy-tag>",
         "0x00ff00", "<policy-tag><name>t</name><fg-color>0x00ff0</fg-color></policy-tag>",
         {"Element 'fg-color': [facet 'length'] The value has a length of '7'; this differs from the allowed length "
          "of '8'."}},
        {"/profile/clientless-vpn/app-group-list", "/profile/clientless-vpn/app-group-list/app-group[name='g']",
         "<app-group><name>g</name></app-group>",
         "<app-group><name>g</name><app-list><app><name>a</name><description/><custom-icon>0</custom-icon>"
         "<ssh-app><hostname>h</hostname><port>2222</port></ssh-app></app></app-list></app-group>",
         "2222",
         "<app-group><name>g</name><app-list><app><name>a</name><description/><custom-icon>0</custom-icon>"
         "<ssh-app><hostname>h</hostname><port>22</port><font-size>25</font-size></ssh-app>"
         "</app></app-list></app-group>",
         {"The element 'font-size' has a value of '25' which is greater than the maximum value allowed of '24'"}},
        {"/profile/app-action-list", "/profile/app-action-list/app-action[name='act']",
         "<app-action><name>act</name><property>0</property><fallthrough>Allow</fallthrough></app-action>",
         "<app-action><name>act</name><property>0</property><fallthrough>Drop</fallthrough>"
         "<block-list><app><cat_id>18446744073709551615</cat_id></app></block-list></app-action>",
         "18446744073709551615",
         "<app-action><name>act</name><property>0</property><fallthrough>global</fallthrough></app-action>",
         {"Element 'fallthrough': [facet 'enumeration'] The value 'global' is not an element of the set {'Allow', "
          "'Drop', 'Global'}."}},
        {"/profile/traffic-mgmt-list", "/profile/traffic-mgmt-list/traffic-mgmt[name='tm']",
         "<traffic-mgmt><name>tm</name></traffic-mgmt>",
         "<traffic-mgmt><name>tm</name><bandwidth-conf><type>2</type><max-instances>256</max-instances>"
         "</bandwidth-conf></traffic-mgmt>",
         "256",
         "<traffic-mgmt><name>tm</name><bandwidth-conf><type>2</type><max-instances>257</max-instances>"
         "</bandwidth-conf></traffic-mgmt>",
         {"The element 'max-instances' has a value of '257' which is greater than the maximum value allowed of '256'"}},
        {"/profile/device-group-list", "/profile/device-group-list/device-group[name='dg']",
         "<device-group><name>dg</name></device-group>",
         "<device-group><name>dg</name><item-list><item><type>1</type><device-name>cam</device-name></item>"
         "</item-list></device-group>",
         "cam",
         "<device-group><name>dg</name><description>" + repeat("d", 128) + "</description></device-group>",
         {"The element \"description\" has a length of 128, which exceeds the maximum length of 127."}},
    };
    // The parent lists named in the cases must already be in kConfig, since the fragments are
    // single entries and not whole lists. A case for another list needs an empty element for it
    // there, as well as whatever its entries refer to, like the aliases a and b for the DNAT rule.
    run_write_cases(kConfig, cases);
}

}  // namespace
