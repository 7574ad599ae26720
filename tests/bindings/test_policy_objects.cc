// Bindings of the object schemas that policies and NAT rules name: address
// groups, aliases and their members, abstract aliases, abstract DNAT rules
// and one-to-one NAT rules; and validated writes of each list.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/abs_alias_list.h"
#include "mgmtapi/bindings/abs_dnat_list.h"
#include "mgmtapi/bindings/abs_one_to_one_nat_list.h"
#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/alias_member_list.h"
#include "mgmtapi/bindings/one_to_one_nat_list.h"

namespace {

using namespace bindings_test;

// BINDING_RECORD ties a family of generated functions to a C struct and a root tag. The first
// argument matches the prefix of the init functions used further down, as in
// addr_group_member_entry_init, and the resulting value carries the size, init, decode and encode
// that the validated writes read from it.
const binding_type kGroup = BINDING_RECORD(address_group, Address_Group_Type, "address-group");
// The root tag here belongs to the binding rows. The validated writes decode the same record type
// under "address-group-list" by passing that tag themselves.
const binding_type kGroupList = BINDING_RECORD(address_group_list, Address_Group_List_Type, "address-groups");
// The tag has to match the one group_member() builds, since the member rows feed its text straight
// to this descriptor.
const binding_type kGroupMember = BINDING_RECORD(addr_group_member_entry, Addr_Group_Member_Type_member, "member");
// The tag is the one the element has inside a group member, so the same fragment works alone in
// CustomDynamicAddressSources and nested in a member.
const binding_type kCustom =
    BINDING_RECORD(Custom_Dynamic_Addrs_Type, Custom_Dynamic_Addrs_Type, "custom-dynamic-addrs");

const binding_type kAlias = BINDING_RECORD(alias, Alias_Type, "alias");
const binding_type kAliasList = BINDING_RECORD(alias_list, Alias_List_Type, "aliases");
const binding_type kAliasMember = BINDING_RECORD(alias_member, Alias_Member_Type, "alias-member");
// On its own the list goes by "alias-members", while inside an alias the child element is
// "alias-member-list". Rows must use the tag of the place they test.
const binding_type kAliasMemberList = BINDING_RECORD(alias_member_list, Alias_Member_List_Type, "alias-members");

const binding_type kAbsAlias = BINDING_RECORD(abs_alias, Abs_Alias_Type, "abs-alias");
const binding_type kAbsAliasList = BINDING_RECORD(abs_alias_list, Abs_Alias_List_Type, "abs-aliases");
const binding_type kAbsMember = BINDING_RECORD(abs_alias_member, Abs_Alias_Member_Type, "abs-alias-member");
const binding_type kAbsMemberList =
    BINDING_RECORD(abs_alias_member_list, Abs_Alias_Member_List_Type, "abs-alias-member-list");

const binding_type kDnat = BINDING_RECORD(abs_dnat, Abs_Dnat_Type, "abs-dnat");
const binding_type kDnatList = BINDING_RECORD(abs_dnat_list, Abs_Dnat_List_Type, "abs-dnats");
// One endpoint type serves both `from` and `to` of a DNAT rule. The descriptor is bound to "from",
// so rows that test an endpoint alone have to use that tag.
const binding_type kEndpoint = BINDING_RECORD(abs_dnat_endpoint, Abs_Dnat_Endpoint_Type, "from");

const binding_type kNat11 = BINDING_RECORD(one_to_one_nat, One_To_One_Nat_Type, "one-to-one-nat");
const binding_type kNat11List = BINDING_RECORD(one_to_one_nat_list, One_To_One_Nat_List_Type, "one-to-one-nats");
const binding_type kAbsNat11 = BINDING_RECORD(abs_one_to_one_nat, Abs_One_To_One_Nat_Type, "abs-one-to-one-nat");
const binding_type kAbsNat11List =
    BINDING_RECORD(abs_one_to_one_nat_list, Abs_One_To_One_Nat_List_Type, "abs-one-to-one-nats");
// The same type stands behind abs-real-address and abs-nat-address. Stand-alone rows use the
// real-address tag; the rule rows cover the other one.
const binding_type kNatAddress = BINDING_RECORD(Abs_Nat_Address_Type, Abs_Nat_Address_Type, "abs-real-address");

// ---- expected texts -----------------------------------------------------------

std::string order_entry(const std::string &entry) {
    // `entry` is the bad value found in a record's order array, not the slot it sits in: order[1]
    // = 4 is reported as index 4.
    return "Element index " + entry + " not within bounds of ASN.1 SET or XSD all type";
}

// ---- fragments ------------------------------------------------------------------

void set_text(mgmt_text &field, const std::string &text) { field.text = heap_text(text); }
// A new item of the list's record type, initialised and appended.
template <typename T>
T *append(mgmt_init_fn init, mgmt_append_fn append_fn, mgmt_list &list) {
    // The memory comes from the API's own allocator because the item is handed to an API list, and
    // no code here releases it afterwards. The list keeps the pointer and not a copy, which is why
    // callers can append first and fill the item in later.
    auto *item = static_cast<T *>(_mgmtapi_mem_alloc(sizeof(T)));
    EXPECT_NE(item, nullptr);
    // ASSERT macros need a function returning void, so this one records the failure and returns
    // null. Callers put their own ASSERT on the result before they write through it.
    if (item == nullptr) return nullptr;
    // The allocation is raw storage for a C struct, so the type's init function has to run before
    // the item is linked or any field is set.
    EXPECT_EQ(_mgmtapi_new_cobj(init, item), 0);
    // The count is taken before the append, because the call below changes it. The append is
    // expected to return the new length: 1 for an empty list, 2 for the next item.
    int before = static_cast<int>(list.count);
    EXPECT_EQ(_mgmtapi_append_cobj(append_fn, &list, item), before + 1);
    return item;
}

class PolicyObjects : public BindingTest {};

// The validated writes use this one session for every open, edit, read and error query, so each
// case there has to close it before opening it again.
const int kSessionId = 0;
// Directory given to mgmtapi_init as the catalogue argument; the build supplies the source root as
// a string macro.
const std::string kCatalogue = std::string(MGMTAPI_SOURCE_DIR) + "/data";

// ==== Address groups ==============================================================

std::string group_member(const std::string &type, const std::vector<std::string> &address) {
    // The type element goes in front of whatever address elements the caller gives. An empty
    // `address` yields a member with nothing but its type, which is how the missing-address row is
    // made. Joining vectors with + relies on the harness, as the standard library has no such
    // operator.
    return tree("member", std::vector<std::string>{el("type", type)} + address);
}
// The order matters: the abstract member rows reuse elements 0 and 2 by index and put their own
// update-interval between them.
const std::vector<std::string> kCustomBody = {el("server-url", "https://feed.example/list"),
                                              el("update-interval", "60"), el("auth-type", "1")};

using Group_Member = Addr_Group_Member_Type_member;

// A member decoded and written back unchanged, with its choice tag and what
// `more` looks at.
binding_row group_member_kind(const std::string &type, const std::vector<std::string> &address, uint16_t tag,
                              std::function<void(const Group_Member &)> more = {}) {
    // A row reads: descriptor, input text, expected status, expected encoding, expected messages,
    // schema check, a callback that builds the record, and a callback that inspects it. This
    // helper leaves the builder empty because the record comes from decoding the text.
    return {&kGroupMember, group_member(type, address), 0, kSame, {}, xsd::agrees, {},
            look<Group_Member>([tag, more](const Group_Member &m) {
                // The tag counts the alternatives of the choice, while `type` is a code carried in
                // the text. They part ways for IPv4 networks and ranges (type 2 is tag 3, type 3
                // is tag 2) and for the IPv6 pair (type 6 is tag 7, type 7 is tag 6).
                EXPECT_EQ(m.address.tag, tag);
                // `more` defaults to an empty std::function, and calling an empty one throws, so
                // it is tested first. Both captures are by value because the row outlives this
                // helper's parameters.
                if (more) more(m);
            })};
}

// Decodes a group member with each address alternative, then with bad codes, incomplete pairs and
// values that break a facet, and finally encodes hand-built records. Most failing rows change one
// thing in an otherwise good member, so the expected message points at exactly that element.
TEST_F(PolicyObjects, AddressGroupMembers) {
    run("policy/address-group-list.xsd", {
        // Every kind of address, with the kind codes the rest of the system
        // uses: they differ from the tags for networks and ranges.
        group_member_kind("1", {el("host-ip-addr", "10.0.0.1")}, 1,
                          [](const Group_Member &m) { EXPECT_EQ(text_of(m.address.u.host_ip_addr), "10.0.0.1"); }),
        group_member_kind("3", {el("start-ip-addr", "10.0.0.1"), el("end-ip-addr", "10.0.0.9")}, 2,
                          [](const Group_Member &m) {
                              // Code 3 in the text while the helper expects tag 2: a range is the
                              // second alternative of the choice but the third kind code.
                              EXPECT_EQ(m.type, 3);
                              EXPECT_EQ(text_of(m.address.u.range.end_ip_addr), "10.0.0.9");
                          }),
        group_member_kind("2", {el("ip-network-addr", "10.0.0.0"), el("ip-mask", "255.255.255.0")}, 3,
                          [](const Group_Member &m) {
                              // The mirror of the range row: code 2 in the text, tag 3 in the
                              // record.
                              EXPECT_EQ(m.type, 2);
                              EXPECT_EQ(m.address.u.network.ip_mask, 24);
                          }),
        group_member_kind("4", {el("addr-group-name", "web servers")}, 4),
        group_member_kind("4", {el("addr-group-name", "")}, 4),
        group_member_kind("5", {el("host-ip6-addr", "2001:db8::1")}, 5),
        group_member_kind("7", {el("start-ip6-addr", "2001:db8::1"), el("end-ip6-addr", "2001:db8::9")}, 6),
        group_member_kind("6", {el("ip6-network-addr", "2001:db8::/32")}, 7, [](const Group_Member &m) {
            // An IPv6 network keeps address and prefix together in one text, unlike the IPv4
            // network with its separate mask number.
            EXPECT_EQ(text_of(m.address.u.network6.ip6_network_addr), "2001:db8::/32");
        }),
        group_member_kind("8", {el("domain", "*.example.com")}, 8),
        // The wildcard mask is an address: 0.0.255.255 is no netmask.
        group_member_kind("9", {el("wildcard-ip-addr", "10.1.0.5"), el("wildcard-ip-mask", "0.0.255.255")}, 9,
                          [](const Group_Member &m) {
                              EXPECT_EQ(text_of(m.address.u.wildcard.wildcard_ip_mask), "0.0.255.255");
                          }),
        group_member_kind("10", {el("dynamic-addrs", "cloud")}, 10),
        group_member_kind("11", {tree("custom-dynamic-addrs", kCustomBody)}, 11, [](const Group_Member &m) {
            const Custom_Dynamic_Addrs_Type &c = m.address.u.custom_dynamic_addrs;
            EXPECT_EQ(text_of(c.server_url), "https://feed.example/list");
            EXPECT_EQ(c.update_interval, 60);
            EXPECT_EQ(c.auth_type, 1);
            // Presence bits belong to optional children. The server URL, interval and auth type
            // are required and have none, so a source without username, password or token reads as
            // 0.
            EXPECT_EQ(c.presence, 0u);
        }),
        // `type` is not tied to the alternative: a range under the network code.
        group_member_kind("2", {el("start-ip-addr", "10.0.0.1"), el("end-ip-addr", "10.0.0.9")}, 2),
        // `type` is 1..11, read as an unsigned 8-bit number.
        {&kGroupMember, group_member("0", {el("host-ip-addr", "10.0.0.1")}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Addr_Group_Member_Type_member.type", "0")}},
        {&kGroupMember, group_member("12", {el("host-ip-addr", "10.0.0.1")}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Addr_Group_Member_Type_member.type", "12")}},
        {&kGroupMember, group_member("256", {el("host-ip-addr", "10.0.0.1")}), MGMT_BIND_TOO_BIG, kNotEncoded,
         {kTooBig}},
        {&kGroupMember, group_member("", {el("host-ip-addr", "10.0.0.1")}), MGMT_BIND_EMPTY_VALUE, kNotEncoded,
         {kNoContent}},
        // A two-element alternative needs both elements; a member needs an address.
        {&kGroupMember, group_member("2", {el("ip-network-addr", "10.0.0.0")}), MGMT_BIND_MISSING_REQUIRED,
         kNotEncoded, {kMissing}},
        {&kGroupMember, group_member("3", {el("start-ip-addr", "10.0.0.1")}), MGMT_BIND_MISSING_REQUIRED,
         kNotEncoded, {kMissing}},
        {&kGroupMember, group_member("1", {}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // The shared types' facets, with their own names.
        {&kGroupMember, group_member("1", {el("host-ip-addr", "10.0.0.256")}), MGMT_BIND_PATTERN, kNotEncoded,
         {pattern("Ip_Type", "10.0.0.256")}},
        {&kGroupMember, group_member("2", {el("ip-network-addr", "10.0.0.0"), el("ip-mask", "255.255.255.1")}),
         MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("255.255.255.1")}},
        {&kGroupMember, group_member("5", {el("host-ip6-addr", "::ffff:1.2.3.4")}), MGMT_BIND_PATTERN, kNotEncoded,
         {pattern("Ip6_Type", "::ffff:1.2.3.4")}},
        {&kGroupMember, group_member("6", {el("ip6-network-addr", "2001:db8::")}), MGMT_BIND_PATTERN, kNotEncoded,
         {pattern("Ip6_Net_Cidr_Type", "2001:db8::")}},
        {&kGroupMember, group_member("8", {el("domain", "localhost")}), MGMT_BIND_PATTERN, kNotEncoded,
         {pattern("Domain_Type", "localhost")}},
        {&kGroupMember, group_member("10", {el("dynamic-addrs", "")}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Name_Type", "")}},
        {&kGroupMember, group_member("4", {el("addr-group-name", repeat("n", 64))}), MGMT_BIND_CONSTRAINT,
         kNotEncoded, {constraint("Common_Name_Ref_Type", repeat("n", 64))}},
        // The encoder tests `type` and the tag.
        {&kGroupMember, "", 0, encodes(group_member("11", {el("host-ip-addr", "10.0.0.1")})), {}, xsd::agrees,
         set<Addr_Group_Member_Type_member>([](Addr_Group_Member_Type_member &m) {
             // Type 11 is the code for a custom source, yet the tag picks a host address. The
             // encoder accepts the pair because it checks the code's range and the tag separately,
             // without comparing them.
             m.type = 11;
             // The tag tells the encoder which union member to read, so the text set on the next
             // line must be the one that tag 1 stands for.
             m.address.tag = 1;
             set_text(m.address.u.host_ip_addr, "10.0.0.1");
         })},
        {&kGroupMember, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Addr_Group_Member_Type_member.type", "12")},
         xsd::agrees, set<Addr_Group_Member_Type_member>([](Addr_Group_Member_Type_member &m) {
             // One above the highest code, 11. The address text is left unset too, yet the one
             // expected message is about the type.
             m.type = 12;
             m.address.tag = 1;
         })},
        {&kGroupMember, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("0")}, xsd::agrees,
         set<Addr_Group_Member_Type_member>([](Addr_Group_Member_Type_member &m) { m.type = 1; })},
        {&kGroupMember, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("12")}, xsd::agrees,
         set<Addr_Group_Member_Type_member>([](Addr_Group_Member_Type_member &m) {
             m.type = 1;
             // One past the last of the eleven alternatives. The type is valid here so that the
             // tag is the only thing wrong with the record.
             m.address.tag = 12;
         })},
    });
}

// Covers the group around the members: its optional children and their presence bits, free child
// order, failures passed up from a member, and groups built in memory. The same group text then
// serves as an item of the list rows.
TEST_F(PolicyObjects, AddressGroups) {
    const std::string host = group_member("1", {el("host-ip-addr", "10.0.0.1")});
    const std::string range = group_member("3", {el("start-ip-addr", "10.0.0.1"), el("end-ip-addr", "10.0.0.9")});
    // Code 0 is just below the allowed range of 1 to 11. Placed after a good member in a group, it
    // shows that one bad member further down is enough to refuse the group.
    const std::string kind_zero = group_member("0", {el("host-ip-addr", "10.0.0.1")});
    // Carries all three optional children, so its decode sets every presence bit a group has.
    const std::string group = tree("address-group", {el("name", "servers"), el("description", "lab"),
                                                     el("property", "0"),
                                                     tree("addr-group-member", {host, range})});
    run("policy/address-group-list.xsd", {
        {&kGroup, group, 0, kSame, {}, xsd::agrees, {}, look<Address_Group_Type>([](const Address_Group_Type &g) {
             EXPECT_EQ(text_of(g.name), "servers");
             // 7 is 1 + 2 + 4: description, property and member list. The rows below isolate two
             // of them, with property alone giving 2 and the list alone giving 4. The name is
             // required and has no bit.
             EXPECT_EQ(g.presence, 7u);
             auto members = items<Addr_Group_Member_Type_member>(g.addr_group_member._elemList);
             // ASSERT and not EXPECT, because the next lines index the vector and would read past
             // its end if a member were lost.
             ASSERT_EQ(members.size(), 2u);
             // The range was written second, so finding code 3 at index 1 shows that the members
             // keep their order.
             EXPECT_EQ(members[1]->type, 3);
             EXPECT_EQ(text_of(members[1]->address.u.range.end_ip_addr), "10.0.0.9");
         })},
        // An all group: written back in the order read.
        {&kGroup, tree("address-group", {tree("addr-group-member", {host}), el("name", "g")}), 0, kSame},
        // Without members no member list is written; an empty one stays.
        {&kGroup, tree("address-group", {el("name", "g")}), 0, kSame, {}, xsd::agrees, {},
         look<Address_Group_Type>([](const Address_Group_Type &g) { EXPECT_EQ(g.presence, 0u); })},
        {&kGroup, tree("address-group", {el("name", "g"), "<addr-group-member></addr-group-member>"}), 0,
         encodes(tree("address-group", {el("name", "g"), "<addr-group-member/>"})), {}, xsd::agrees, {},
         look<Address_Group_Type>([](const Address_Group_Type &g) { EXPECT_EQ(g.presence, 4u); })},
        // An empty property takes its default and is present.
        {&kGroup, tree("address-group", {el("name", "g"), "<property/>"}), 0,
         encodes(tree("address-group", {el("name", "g"), el("property", "0")})), {}, xsd::agrees, {},
         look<Address_Group_Type>([](const Address_Group_Type &g) { EXPECT_EQ(g.presence, 2u); })},
        // A missing name fails the decode.
        {&kGroup, tree("address-group", {el("description", "d")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kGroup, tree("address-group", {el("name", "a"), el("name", "b")}), MGMT_BIND_DUPLICATE, kNotEncoded,
         {kDuplicate}},
        {&kGroup, tree("address-group", {el("name", repeat("n", 64))}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Common_Name_Type", repeat("n", 64))}},
        {&kGroup, tree("address-group", {el("name", "g"), el("description", repeat("d", 128))}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Description_Type", repeat("d", 128))}},
        {&kGroup, tree("address-group", {el("name", "g"), el("property", "3")}), MGMT_BIND_NOT_IN_SET, kNotEncoded,
         {not_in_set("3")}},
        // A member's failure fails the whole group.
        {&kGroup, tree("address-group", {el("name", "g"), tree("addr-group-member", {host, kind_zero})}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Addr_Group_Member_Type_member.type", "0")}},
        // Built member by member, as the handlers do.
        {&kGroup, "", 0,
         encodes(tree("address-group", {el("name", "built"), tree("addr-group-member", {host, range})})), {},
         xsd::agrees, set<Address_Group_Type>([](Address_Group_Type &g) {
             set_text(g.name, "built");
             // The member list is optional in a group, and bit 4 is what marks it present,
             // whatever its count. A decoded empty list has the bit set and is written as an empty
             // element; with the bit clear no element is written.
             g.presence |= 4u;
             auto *a = append<Addr_Group_Member_Type_member>(addr_group_member_entry_init, addr_group_member_append,
                                                             g.addr_group_member._elemList);
             auto *b = append<Addr_Group_Member_Type_member>(addr_group_member_entry_init, addr_group_member_append,
                                                             g.addr_group_member._elemList);
             // The macro stops the callback here if either allocation failed, before the pointers
             // are used.
             ASSERT_TRUE(a && b);
             a->type = 1;
             a->address.tag = 1;
             set_text(a->address.u.host_ip_addr, "10.0.0.1");
             b->type = 3;
             // Tag 2 goes with type 3, the same pairing that the range text decodes to, so the
             // output can equal the `range` fragment.
             b->address.tag = 2;
             set_text(b->address.u.range.start_ip_addr, "10.0.0.1");
             set_text(b->address.u.range.end_ip_addr, "10.0.0.9");
         })},
        {&kGroup, "", MGMT_BIND_ORDER_INDEX, kNotEncoded, {order_entry("4")}, xsd::agrees,
         set<Address_Group_Type>([](Address_Group_Type &g) {
             set_text(g.name, "g");
             // The order array holds child positions counted from 0. A group has four children
             // (name, description, property and members), so 3 is the last valid entry and 4 is
             // the first one out of bounds.
             g.order[1] = 4;
         })},
        {&kGroupList, "<address-groups/>", 0, kSame},
        {&kGroupList, tree("address-groups", {group, tree("address-group", {el("name", "other")})}), 0, kSame,
         {}, xsd::agrees, {}, look<Address_Group_List_Type>([](const Address_Group_List_Type &l) {
             auto groups = items<Address_Group_Type>(l._elemList);
             // Both groups must be there before the second is read by index.
             ASSERT_EQ(groups.size(), 2u);
             EXPECT_EQ(text_of(groups[1]->name), "other");
         })},
    });
}

// Tests the source record by itself, mainly at the edges of its ranges: an interval of 20 to
// 43200, an auth type of 1 to 3, and the longest URL and token. Required children have no presence
// bit; username, password and token do.
TEST_F(PolicyObjects, CustomDynamicAddressSources) {
    // Takes the children as given, in any order and number, so that rows can leave some out or
    // move them.
    auto custom = [](const std::vector<std::string> &children) { return tree("custom-dynamic-addrs", children); };
    // URL and auth type are shared by most rows so that the interval, or an optional child, is
    // what differs between them.
    const std::string url = el("server-url", "https://feed.example/list");
    const std::string auth = el("auth-type", "2");
    // The interval has two different upper limits. 43201 fits the 16-bit field and fails the range
    // check, while 65536 is one more than 16 bits can hold and is refused as too big before any
    // range applies. Auth type shows the same split with 4 and 256.
    run("policy/address-group-list.xsd", {
        {&kCustom, custom({url, el("update-interval", "20"), auth}), 0, kSame},
        {&kCustom, custom({url, el("update-interval", "43200"), auth}), 0, kSame},
        {&kCustom, custom({url, el("update-interval", "19"), auth}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Custom_Dynamic_Addrs_Type.update_interval", "19")}},
        {&kCustom, custom({url, el("update-interval", "43201"), auth}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Custom_Dynamic_Addrs_Type.update_interval", "43201")}},
        {&kCustom, custom({url, el("update-interval", "65536"), auth}), MGMT_BIND_TOO_BIG, kNotEncoded, {kTooBig}},
        // An empty interval takes 60; auth-type has no default.
        {&kCustom, custom({url, "<update-interval/>", auth}), 0,
         encodes(custom({url, el("update-interval", "60"), auth}))},
        {&kCustom, custom({url, el("update-interval", "60"), el("auth-type", "")}), MGMT_BIND_EMPTY_VALUE, kNotEncoded,
         {kNoContent}},
        {&kCustom, custom({url, el("update-interval", "60"), el("auth-type", "0")}), MGMT_BIND_CONSTRAINT,
         kNotEncoded, {constraint("Custom_Dynamic_Addrs_Type.auth_type", "0")}},
        {&kCustom, custom({url, el("update-interval", "60"), el("auth-type", "4")}), MGMT_BIND_CONSTRAINT,
         kNotEncoded, {constraint("Custom_Dynamic_Addrs_Type.auth_type", "4")}},
        {&kCustom, custom({url, el("update-interval", "60"), el("auth-type", "256")}), MGMT_BIND_TOO_BIG,
         kNotEncoded, {kTooBig}},
        // An empty username is present and written back; an absent one is not.
        {&kCustom, custom({auth, "<username/>", url, el("update-interval", "60")}), 0,
         encodes(custom({auth, el("username", ""), url, el("update-interval", "60")})), {}, xsd::agrees, {},
         look<Custom_Dynamic_Addrs_Type>([](const Custom_Dynamic_Addrs_Type &c) {
             // Username alone sets bit 1. The bit is what tells an empty username from an absent
             // one, since the text by itself reads as empty here.
             EXPECT_EQ(c.presence, 1u);
             EXPECT_EQ(text_of(c.username), "");
         })},
        {&kCustom,
         custom({url, el("update-interval", "60"), auth, el("password", "c2VjcmV0"), el("api-token", "dG9r")}), 0,
         kSame, {}, xsd::agrees, {}, look<Custom_Dynamic_Addrs_Type>([](const Custom_Dynamic_Addrs_Type &c) {
             // 6 is 2 + 4: password and API token are present, and bit 1 stays clear because no
             // username was given.
             EXPECT_EQ(c.presence, 6u);
             EXPECT_EQ(text_of(c.password), "c2VjcmV0") << "stored as given";
         })},
        // Secrets never show in the error.
        {&kCustom, custom({url, el("update-interval", "60"), auth, el("password", repeat("p", 193))}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {secret_constraint("Encrypt_String_192_Type")}},
        {&kCustom, custom({url, el("update-interval", "60"), auth, el("api-token", repeat("t", 576))}), 0, kSame},
        {&kCustom, custom({url, el("update-interval", "60"), auth, el("api-token", repeat("t", 577))}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {secret_constraint("Encrypt_String_577_Type")}},
        {&kCustom, custom({el("server-url", repeat("u", 2048)), el("update-interval", "60"), auth}), 0, kSame},
        {&kCustom, custom({el("server-url", repeat("u", 2049)), el("update-interval", "60"), auth}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Url_Type", repeat("u", 2049))}},
        // Missing required children fail the decode.
        {&kCustom, custom({auth}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kCustom, "", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Custom_Dynamic_Addrs_Type.update_interval", "19")}, xsd::agrees,
         set<Custom_Dynamic_Addrs_Type>([](Custom_Dynamic_Addrs_Type &c) {
             // One below the minimum of 20. The auth type is set to an accepted value so that the
             // interval is the only field at fault.
             c.update_interval = 19;
             c.auth_type = 1;
         })},
        {&kCustom, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Custom_Dynamic_Addrs_Type.auth_type", "0")},
         xsd::agrees, set<Custom_Dynamic_Addrs_Type>([](Custom_Dynamic_Addrs_Type &) {})},
        {&kCustom, "", MGMT_BIND_ORDER_INDEX, kNotEncoded, {order_entry("6")}, xsd::agrees,
         set<Custom_Dynamic_Addrs_Type>([](Custom_Dynamic_Addrs_Type &c) {
             // The row above shows that a freshly initialised record is refused for its auth type
             // of 0. Setting it here leaves the order entry as the one fault.
             c.auth_type = 1;
             // Six children occupy positions 0 to 5, so 6 is the first entry out of bounds.
             c.order[0] = 6;
         })},
    });
}

// ==== Aliases =======================================================================

std::string tuple_member(const std::string &type, const std::string &user, const std::string &address,
                         const std::string &interface, const std::vector<std::string> &rest = {}) {
    // Type, user, address and interface are laid down in schema order, and `rest` follows them
    // because the device may only come at the end of the tuple. Values are plain strings, so a row
    // can pass ones that are empty, too long or outside the value set.
    return tree("alias-member", std::vector<std::string>{el("type", type), el("user", user),
                                                         el("address", address), el("interface", interface)} +
                                     rest);
}
// The second alternative: an alias name where the tuple would be. The type is still passed in as
// text, which lets rows pair this form with codes such as 0, -1 or none.
std::string alias_name_member(const std::string &type, const std::string &name) {
    return tree("alias-member", {el("type", type), el("alias-name", name)});
}

// Runs the two forms of an alias member, tuple and alias name, through decode and encode, then the
// member list, and last the value-set check called directly.
TEST_F(PolicyObjects, AliasMembers) {
    run("policy/alias-member-list.xsd", {
        {&kAliasMember, tuple_member("1", "Any", "web servers", "Trusted", {el("device", "fw2")}), 0, kSame, {},
         xsd::agrees, {}, look<Alias_Member_Type>([](const Alias_Member_Type &m) {
             EXPECT_EQ(m.type, 1);
             // Tag 1 is the tuple and tag 2 the alias name. The tag follows from the elements
             // found in the text, not from the type code beside them.
             EXPECT_EQ(m.member.tag, 1);
             EXPECT_EQ(text_of(m.member.u.tuple.address), "web servers");
             // The device is the tuple's one optional child and owns bit 1. User, address and
             // interface are required, and even when all three are empty, as in the next row, they
             // count as given and the presence stays 0.
             EXPECT_EQ(m.member.u.tuple.presence, 1u);
         })},
        {&kAliasMember, tuple_member("1", "", "", ""), 0, kSame, {}, xsd::agrees, {},
         look<Alias_Member_Type>([](const Alias_Member_Type &m) { EXPECT_EQ(m.member.u.tuple.presence, 0u); })},
        {&kAliasMember, alias_name_member("2", "other"), 0, kSame, {}, xsd::agrees, {},
         look<Alias_Member_Type>([](const Alias_Member_Type &m) {
             EXPECT_EQ(m.member.tag, 2);
             EXPECT_EQ(text_of(m.member.u.alias_name), "other");
         })},
        // `type` is not tied to the alternative.
        {&kAliasMember, tuple_member("2", "u", "a", "i"), 0, kSame, {}, xsd::agrees, {},
         look<Alias_Member_Type>([](const Alias_Member_Type &m) {
             EXPECT_EQ(m.type, 2);
             // Code 2 would suggest an alias name, but the elements are those of a tuple, so the
             // tag comes out as 1. Code that reads a member must go by the tag to pick the union
             // field.
             EXPECT_EQ(m.member.tag, 1);
         })},
        // `type` is the value set {1, 2}, read signed.
        {&kAliasMember, tuple_member("3", "u", "a", "i"), MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("3")}},
        {&kAliasMember, alias_name_member("0", "x"), MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("0")}},
        {&kAliasMember, alias_name_member("-1", "x"), MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("-1")}},
        {&kAliasMember, alias_name_member("", "x"), MGMT_BIND_EMPTY_VALUE, kNotEncoded, {kNoContent}},
        // The tuple's three texts must follow one another; the device may end it.
        {&kAliasMember, tree("alias-member", {el("type", "1"), el("user", "u"), el("address", "a")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kAliasMember,
         tree("alias-member", {el("type", "1"), el("user", "u"), el("interface", "i"), el("address", "a")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {unexpected("interface"), kMissing}},
        {&kAliasMember, tree("alias-member", {el("type", "1")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kAliasMember, tuple_member("1", repeat("u", 128), "a", "i"), 0, kSame},
        {&kAliasMember, tuple_member("1", repeat("u", 129), "a", "i"), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("AuthGroup_Name_Ref_Type", repeat("u", 129))}},
        {&kAliasMember, tuple_member("1", "u", repeat("a", 64), "i"), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Common_Name_Ref_Type", repeat("a", 64))}},
        {&kAliasMember, tuple_member("1", "u", "a", "i", {el("device", repeat("d", 48))}), MGMT_BIND_CONSTRAINT,
         kNotEncoded, {constraint("Name_Ref_Type", repeat("d", 48))}},
        // Namespace declarations travel with the member.
        {&kAliasMember, layout("alias-member", {el("type", "2"), el("alias-name", "x")}, " xmlns:q=\"urn:q\""), 0,
         kSame},
        // The encoder checks `type` and the tag.
        {&kAliasMember, "", 0, encodes(tuple_member("1", "u", "a", "i", {el("device", "d")})), {}, xsd::agrees,
         set<Alias_Member_Type>([](Alias_Member_Type &m) {
             m.type = 1;
             m.member.tag = 1;
             set_text(m.member.u.tuple.user, "u");
             set_text(m.member.u.tuple.address, "a");
             set_text(m.member.u.tuple.interface, "i");
             set_text(m.member.u.tuple.device, "d");
             // Setting the device text does not mark it present; this bit does, and the expected
             // output includes the device element.
             m.member.u.tuple.presence = 1;
         })},
        {&kAliasMember, "", MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("3")}, xsd::agrees,
         set<Alias_Member_Type>([](Alias_Member_Type &m) {
             // Outside the set {1, 2}. The tag is valid and the alias name is left unset, and the
             // type is still the one thing reported.
             m.type = 3;
             m.member.tag = 2;
         })},
        {&kAliasMember, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("0")}, xsd::agrees,
         set<Alias_Member_Type>([](Alias_Member_Type &m) { m.type = 1; })},
        {&kAliasMember, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("3")}, xsd::agrees,
         set<Alias_Member_Type>([](Alias_Member_Type &m) {
             m.type = 2;
             // The choice has two alternatives, so 3 is the first tag beyond it. The type is valid
             // here to let the encoder get as far as the tag.
             m.member.tag = 3;
         })},
        {&kAliasMemberList, "<alias-members/>", 0, kSame},
        {&kAliasMemberList, tree("alias-members", {tuple_member("1", "u", "a", "i"), alias_name_member("2", "x")}),
         0, kSame, {}, xsd::agrees, {}, look<Alias_Member_List_Type>([](const Alias_Member_List_Type &l) {
             auto members = items<Alias_Member_Type>(l._elemList);
             ASSERT_EQ(members.size(), 2u);
             // The alias-name member was second in the text, so tag 2 at index 1 confirms both the
             // order and the choice of each member.
             EXPECT_EQ(members[1]->member.tag, 2);
         })},
    });
    // The check behind the rows above, called without any XML around it. It returns 0 for a member
    // of the set and the same status code that a failed decode reports.
    for (int32_t v : {1, 2}) EXPECT_EQ(alias_member_type_check(v), 0) << v;
    // Negative input is possible because the value is signed. A decoded -1 is therefore reported
    // as outside the set, whereas the unsigned host-num further down refuses the minus sign as a
    // bad character.
    for (int32_t v : {0, 3, -1, INT32_MAX}) EXPECT_EQ(alias_member_type_check(v), MGMT_BIND_NOT_IN_SET) << v;
}

// An alias differs from an address group in one important way: its member list is required. An
// absent list fails the decode, an empty one is accepted, and there is no presence bit for it.
TEST_F(PolicyObjects, Aliases) {
    const std::string members = tree("alias-member-list", {tuple_member("1", "Any", "servers", "Trusted"),
                                                           alias_name_member("2", "partners")});
    // Has both optional children, description and property, and is used again as the first item of
    // the list row.
    const std::string alias = tree("alias", {el("name", "web"), el("description", "d"), el("property", "0"), members});
    run("policy/alias-list.xsd", {
        {&kAlias, alias, 0, kSame, {}, xsd::agrees, {}, look<Alias_Type>([](const Alias_Type &a) {
             EXPECT_EQ(text_of(a.name), "web");
             // 3 is 1 + 2, for description and property. The member list adds nothing because it
             // is required.
             EXPECT_EQ(a.presence, 3u);
             EXPECT_EQ(a.alias_member_list._elemList.count, 2u);
         })},
        {&kAlias, tree("alias", {members, el("description", "d"), el("name", "web")}), 0, kSame},
        {&kAlias, tree("alias", {el("name", "web"), "<alias-member-list></alias-member-list>"}), 0,
         encodes(tree("alias", {el("name", "web"), "<alias-member-list/>"}))},
        // A missing member list fails the decode.
        {&kAlias, tree("alias", {el("name", "web")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kAlias, tree("alias", {el("name", "web"), "<property/>", "<alias-member-list/>"}), 0,
         encodes(tree("alias", {el("name", "web"), el("property", "0"), "<alias-member-list/>"})), {}, xsd::agrees,
         {}, look<Alias_Type>([](const Alias_Type &a) { EXPECT_EQ(a.presence, 2u); })},
        {&kAlias, tree("alias", {el("name", ""), "<alias-member-list/>"}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Common_Name_Type", "")}},
        {&kAlias, tree("alias", {el("name", "web"), el("property", "5"), "<alias-member-list/>"}),
         MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("5")}},
        {&kAlias, tree("alias", {el("name", "web"), "<alias-member-list/>", "<alias-member-list/>"}),
         MGMT_BIND_DUPLICATE, kNotEncoded, {kDuplicate}},
        {&kAlias, tree("alias", {el("name", "web"), tree("alias-member-list", {alias_name_member("3", "x")})}),
         MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("3")}},
        // Built by hand: the member list is written also when empty.
        {&kAlias, "", 0, encodes(tree("alias", {el("name", "a"), "<alias-member-list/>"})), {}, xsd::agrees,
         set<Alias_Type>([](Alias_Type &a) { set_text(a.name, "a"); })},
        {&kAlias, "", 0,
         encodes(tree("alias", {el("name", "a"), tree("alias-member-list", {alias_name_member("2", "b")})})), {},
         xsd::agrees, set<Alias_Type>([](Alias_Type &a) {
             set_text(a.name, "a");
             // No presence bit has to be set before or after this append, unlike for a group's
             // members, because an alias writes its list in any case.
             auto *m = append<Alias_Member_Type>(alias_member_init, alias_member_list_append,
                                                 a.alias_member_list._elemList);
             ASSERT_NE(m, nullptr);
             m->type = 2;
             // Tag and type are both 2 here, but they are separate fields: the encoder writes the
             // type as an element and uses the tag to choose the union member.
             m->member.tag = 2;
             set_text(m->member.u.alias_name, "b");
         })},
        {&kAlias, "", MGMT_BIND_ORDER_INDEX, kNotEncoded, {order_entry("4")}, xsd::agrees,
         set<Alias_Type>([](Alias_Type &a) {
             set_text(a.name, "a");
             // Name, description, property and member list take positions 0 to 3, so 4 is out of
             // bounds. The bad entry sits in the last slot here, where the group test used the
             // second.
             a.order[3] = 4;
         })},
        {&kAliasList, "<aliases/>", 0, kSame},
        {&kAliasList, tree("aliases", {alias, tree("alias", {el("name", "b"), "<alias-member-list/>"})}), 0, kSame},
    });
}

// ==== Abstract aliases ===============================================================

std::string abs_member(const std::vector<std::string> &children) { return tree("abs-alias-member", children); }
// Places the address between user and interface, the order that the tuple's sequence requires.
// User and interface are both "Any", the text that decoding also puts in for empty ones, so the
// defaults row can expect this exact output.
std::string abs_tuple(const std::vector<std::string> &address, const std::vector<std::string> &rest = {}) {
    return abs_member(std::vector<std::string>{el("user", "Any")} + address +
                      std::vector<std::string>{el("interface", "Any")} + rest);
}
// Fills in every child, since an abstract alias has no optional ones. The empty description and
// the property 0 are also what the encoder writes for an alias whose description and property were
// left untouched, as the hand-built list row shows. At least one member must be passed, or the
// list is refused.
std::string abs_alias(const std::string &name, const std::vector<std::string> &members) {
    return tree("abs-alias", {el("name", name), el("description", ""), el("property", "0"),
                              tree("abs-alias-member-list", members)});
}
// Type 2 is one of the two allowed user types. The member row that uses this element reads the
// type and domain back.
const std::string kAbsUser =
    tree("abs-user", {el("name", "staff"), el("type", "2"), el("auth-domain", "corp")});

// A tuple member decoded and written back unchanged, with its address tag and
// what `more` looks at.
binding_row abs_member_kind(const std::vector<std::string> &address, uint16_t tag,
                            std::function<void(const Abs_Alias_Member_Type &)> more = {}) {
    // The input comes from abs_tuple, so a row given here can fail only through its address or
    // through the parts all such rows share.
    return {&kAbsMember, abs_tuple(address), 0, kSame, {}, xsd::agrees, {},
            look<Abs_Alias_Member_Type>([tag, more](const Abs_Alias_Member_Type &m) {
                // Two tags are nested here. The outer one says that the member is a tuple and not
                // an alias name; the inner one says which address the tuple holds.
                EXPECT_EQ(m.tag, 1);
                EXPECT_EQ(m.u.tuple.address.tag, tag);
                // Empty when the caller gave no extra check, and an empty std::function must not
                // be called.
                if (more) more(m);
            })};
}

// An abstract member spells the address out inside the tuple instead of naming a group. It has no
// type code at all: the member's own tag, and below it the address tag, are the only record of
// which form was read.
TEST_F(PolicyObjects, AbstractAliasMembers) {
    run("policy/abs-alias-list.xsd", {
        // The eleven addresses of a group member, a named address in place of a group.
        abs_member_kind({el("host-ip-addr", "10.0.0.1")}, 1),
        abs_member_kind({el("start-ip-addr", "10.0.0.1"), el("end-ip-addr", "10.0.0.9")}, 2),
        abs_member_kind({el("ip-network-addr", "10.0.0.0"), el("ip-mask", "255.0.0.0")}, 3,
                        [](const Abs_Alias_Member_Type &m) { EXPECT_EQ(m.u.tuple.address.u.network.ip_mask, 8); }),
        abs_member_kind({el("address", "servers")}, 4,
                        [](const Abs_Alias_Member_Type &m) {
                            // Tag 4 is where the two address choices differ. A group member has
                            // the group's name there under another element, and that element is
                            // refused in a tuple, as a row below shows.
                            EXPECT_EQ(text_of(m.u.tuple.address.u.address), "servers");
                        }),
        abs_member_kind({el("host-ip6-addr", "fe80::1")}, 5),
        abs_member_kind({el("start-ip6-addr", "fe80::1"), el("end-ip6-addr", "fe80::9")}, 6),
        abs_member_kind({el("ip6-network-addr", "fe80::/64")}, 7),
        abs_member_kind({el("domain", "example.com")}, 8),
        abs_member_kind({el("wildcard-ip-addr", "10.1.0.5"), el("wildcard-ip-mask", "0.0.255.255")}, 9),
        abs_member_kind({el("dynamic-addrs", "cloud")}, 10, [](const Abs_Alias_Member_Type &m) {
            // This alternative is a struct with one field of the same name, so the name appears
            // twice in the path.
            EXPECT_EQ(text_of(m.u.tuple.address.u.dynamic_addrs.dynamic_addrs), "cloud");
        }),
        abs_member_kind({tree("custom-dynamic-addrs", kCustomBody)}, 11),
        // Empty user and interface take "Any" and are written out.
        {&kAbsMember, abs_member({"<user/>", el("host-ip-addr", "10.0.0.1"), "<interface></interface>"}), 0,
         encodes(abs_tuple({el("host-ip-addr", "10.0.0.1")})), {}, xsd::agrees, {},
         look<Abs_Alias_Member_Type>([](const Abs_Alias_Member_Type &m) {
             EXPECT_EQ(m.tag, 1);
             // The decoder puts this text in when the element is there but empty. It is a real
             // value afterwards, so encoding writes "Any" and not the empty element that was read.
             EXPECT_EQ(text_of(m.u.tuple.user), "Any");
             EXPECT_EQ(text_of(m.u.tuple.interface), "Any");
             EXPECT_EQ(m.u.tuple.address.tag, 1);
             // User and interface are required children without presence bits, so replacing them
             // with a default leaves this at 0.
             EXPECT_EQ(m.u.tuple.presence, 0u);
         })},
        {&kAbsMember,
         abs_member({el("user", "staff"), kAbsUser, el("host-ip-addr", "10.0.0.1"), el("interface", "Trusted"),
                     el("device", "fw2")}),
         0, kSame, {}, xsd::agrees, {}, look<Abs_Alias_Member_Type>([](const Abs_Alias_Member_Type &m) {
             // 3 is 1 + 2: bit 1 for the abs-user element and bit 2 for the device. The last
             // hand-built row in this list relies on bit 1 alone.
             EXPECT_EQ(m.u.tuple.presence, 3u);
             EXPECT_EQ(m.u.tuple.abs_user.type, 2);
             EXPECT_EQ(text_of(m.u.tuple.abs_user.auth_domain), "corp");
             EXPECT_EQ(text_of(m.u.tuple.device), "fw2");
         })},
        {&kAbsMember, abs_member({el("alias-name", "partners")}), 0, kSame, {}, xsd::agrees, {},
         look<Abs_Alias_Member_Type>([](const Abs_Alias_Member_Type &m) {
             // The alias-name form has no tuple behind it, so only u.alias_name may be read once
             // the tag is 2.
             EXPECT_EQ(m.tag, 2);
             EXPECT_EQ(text_of(m.u.alias_name), "partners");
         })},
        {&kAbsMember, layout("abs-alias-member", {el("alias-name", "p")}, " xmlns=\"urn:d\""), 0, kSame,
         {}, xsd::binding_only},
        // A tuple needs an address and an interface.
        {&kAbsMember, abs_member({el("user", "u"), el("host-ip-addr", "10.0.0.1")}), MGMT_BIND_MISSING_REQUIRED,
         kNotEncoded, {kMissing}},
        {&kAbsMember, abs_member({el("user", "u"), el("interface", "i")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded,
         {unexpected("interface"), kMissing}},
        // The address-group element is no alternative here: it and everything
        // after it are passed over, and the address is missing.
        {&kAbsMember, abs_member({el("user", "u"), el("addr-group-name", "g"), el("interface", "i")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {unexpected("addr-group-name"), unexpected("interface"), kMissing}},
        {&kAbsMember, "<abs-alias-member/>", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("?")}},
        {&kAbsMember,
         abs_member({el("user", "u"), tree("abs-user", {el("name", "n"), el("type", "3"), el("auth-domain", "")}),
                     el("host-ip-addr", "10.0.0.1"), el("interface", "i")}),
         MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("3")}},
        {&kAbsMember, abs_member({el("user", "u"), tree("abs-user", {el("name", "n"), el("type", "1")}),
                                  el("host-ip-addr", "10.0.0.1"), el("interface", "i")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kAbsMember,
         abs_member({el("user", "u"),
                     tree("abs-user", {el("name", "n"), el("type", "1"), el("auth-domain", repeat("a", 65))}),
                     el("host-ip-addr", "10.0.0.1"), el("interface", "i")}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("AuthDomain_Name_Ref_Type", repeat("a", 65))}},
        // The custom source keeps its own checks here.
        {&kAbsMember,
         abs_tuple({tree("custom-dynamic-addrs", {kCustomBody[0], el("update-interval", "19"), kCustomBody[2]})}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Custom_Dynamic_Addrs_Type.update_interval", "19")}},
        {&kAbsMember, abs_tuple({el("dynamic-addrs", repeat("d", 48))}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Name_Type", repeat("d", 48))}},
        {&kAbsMember, abs_member({el("user", repeat("u", 129)), el("host-ip-addr", "1.1.1.1"), el("interface", "i")}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("AuthGroup_Name_Ref_Type", repeat("u", 129))}},
        // Built by a caller: the member's initialiser gives the tuple no texts.
        {&kAbsMember, "", 0, encodes(abs_member({el("user", ""), el("domain", "example.com"), el("interface", "")})),
         {}, xsd::agrees, set<Abs_Alias_Member_Type>([](Abs_Alias_Member_Type &m) {
             // The "Any" default comes from decoding an empty element, not from the initialiser. A
             // caller who builds a tuple gets null texts, and the expected output shows them
             // written as empty elements. Callers who want "Any" have to set it.
             EXPECT_EQ(m.u.tuple.user.text, nullptr);
             m.tag = 1;
             // Tag 8 is the domain alternative, so the text must go into u.domain on the next
             // line.
             m.u.tuple.address.tag = 8;
             set_text(m.u.tuple.address.u.domain.domain, "example.com");
         })},
        {&kAbsMember, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("0")}, xsd::agrees,
         set<Abs_Alias_Member_Type>([](Abs_Alias_Member_Type &) {})},
        {&kAbsMember, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("12")}, xsd::agrees,
         set<Abs_Alias_Member_Type>([](Abs_Alias_Member_Type &m) {
             // The outer tag has to be valid, or the encoder would stop at it and not reach the
             // address tag of 12, one past the eleven alternatives.
             m.tag = 1;
             m.u.tuple.address.tag = 12;
         })},
        {&kAbsMember, "", MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("0")}, xsd::agrees,
         set<Abs_Alias_Member_Type>([](Abs_Alias_Member_Type &m) {
             m.tag = 1;
             // Marks abs-user as present without filling it. Its type is still 0 from the
             // initialiser, outside the set {1, 2}, and that is the 0 in the expected message.
             // With this bit clear the unfilled user would not matter, as in the rows that build a
             // tuple without one.
             m.u.tuple.presence = 1;
             m.u.tuple.address.tag = 1;
         })},
    });
    // The user type's value set, checked directly. Both accepted values also occur in texts above:
    // 2 in kAbsUser and 1 in the rows with a faulty domain.
    for (int32_t v : {1, 2}) EXPECT_EQ(abs_user_type_check(v), 0) << v;
    for (int32_t v : {0, 3}) EXPECT_EQ(abs_user_type_check(v), MGMT_BIND_NOT_IN_SET) << v;
}

// Here all four children are required and the member list must hold at least one member, so a
// missing description, an empty property and an empty list each fail, where a plain alias accepts
// all three.
TEST_F(PolicyObjects, AbstractAliases) {
    const std::string host = abs_tuple({el("host-ip-addr", "10.0.0.1")});
    const std::string other = abs_member({el("alias-name", "partners")});
    // One tuple and one alias name, in that order, so the tags 1 and 2 checked below tell the
    // members apart.
    const std::string alias = abs_alias("web", {host, other});
    run("policy/abs-alias-list.xsd", {
        {&kAbsAlias, alias, 0, kSame, {}, xsd::agrees, {}, look<Abs_Alias_Type>([](const Abs_Alias_Type &a) {
             auto members = items<Abs_Alias_Member_Type>(a.abs_alias_member_list._elemList);
             ASSERT_EQ(members.size(), 2u);
             EXPECT_EQ(members[0]->tag, 1);
             EXPECT_EQ(members[1]->tag, 2);
         })},
        {&kAbsAlias, tree("abs-alias", {tree("abs-alias-member-list", {other}), el("property", "0"),
                                        el("description", "d"), el("name", "web")}),
         0, kSame},
        // Every child is required: a missing one is noted and written back empty.
        {&kAbsAlias,
         tree("abs-alias", {el("name", "web"), el("property", "0"), tree("abs-alias-member-list", {other})}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kAbsAlias, tree("abs-alias", {el("name", "web"), el("description", ""), el("property", ""),
                                        tree("abs-alias-member-list", {other})}),
         MGMT_BIND_EMPTY_VALUE, kNotEncoded, {kNoContent}},
        {&kAbsAlias, tree("abs-alias", {el("name", "web"), el("description", ""), el("property", "0"),
                                        "<abs-alias-member-list/>"}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Abs_Alias_Member_List_Type._elemList.count", "0")}},
        {&kAbsMemberList, "<abs-alias-member-list></abs-alias-member-list>", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Abs_Alias_Member_List_Type._elemList.count", "0")}},
        {&kAbsMemberList, tree("abs-alias-member-list", {host}), 0, kSame},
        {&kAbsMemberList, "", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Abs_Alias_Member_List_Type._elemList.count", "0")}, xsd::agrees,
         set<Abs_Alias_Member_List_Type>([](Abs_Alias_Member_List_Type &) {})},
        {&kAbsAlias, "", MGMT_BIND_ORDER_INDEX, kNotEncoded, {order_entry("4")}, xsd::agrees,
         set<Abs_Alias_Type>([](Abs_Alias_Type &a) {
             set_text(a.name, "a");
             // Four children use positions 0 to 3. The bad entry is in the first slot, so the
             // error is expected before any child is written.
             a.order[0] = 4;
         })},
        // The read's answer: a list built alias by alias.
        {&kAbsAliasList, "", 0, encodes(tree("abs-aliases", {abs_alias("a", {other}), abs_alias("b", {other})})),
         {}, xsd::agrees, set<Abs_Alias_List_Type>([](Abs_Alias_List_Type &l) {
             // Builds two levels in one pass: the alias is linked into the list, then a member
             // into that alias's own list. The member cannot be left out, because an abstract
             // alias with an empty list is refused.
             for (const char *name : {"a", "b"}) {
                 auto *a = append<Abs_Alias_Type>(abs_alias_init, abs_alias_list_append, l._elemList);
                 ASSERT_NE(a, nullptr);
                 // Only the name is set. Description and property keep their initial values and
                 // come out as an empty element and 0, which is what abs_alias() puts in the
                 // expected text.
                 set_text(a->name, name);
                 auto *m = append<Abs_Alias_Member_Type>(abs_alias_member_init, abs_alias_member_list_append,
                                                         a->abs_alias_member_list._elemList);
                 ASSERT_NE(m, nullptr);
                 m->tag = 2;
                 set_text(m->u.alias_name, "partners");
             }
         })},
        {&kAbsAliasList, "<abs-aliases/>", 0, kSame},
    });
}

// ==== Abstract DNAT ====================================================================

std::string dnat(const std::vector<std::string> &children) { return tree("abs-dnat", children); }
// The alias form of an endpoint, which decodes to endpoint tag 1.
const std::string kFromAlias = tree("from", {el("alias-name", "Any-External")});
// The address form of an endpoint. Endpoint tag 2 leads to a second choice, in which a range is
// again number 2. The validated writes use this fragment too.
const std::string kToRange = tree("to", {el("start-ip-addr", "10.0.0.1"), el("end-ip-addr", "10.0.0.9")});

// A rule has two required endpoints and an optional nat-ip. An endpoint is itself a choice between
// an alias name and an address, and the address is a choice between host, range and network, so
// failures are provoked at both levels.
TEST_F(PolicyObjects, AbstractDnat) {
    run("policy/abs-dnat-list.xsd", {
        {&kDnat, dnat({kFromAlias, kToRange, el("nat-ip", "192.0.2.1")}), 0, kSame, {}, xsd::agrees, {},
         look<Abs_Dnat_Type>([](const Abs_Dnat_Type &d) {
             EXPECT_EQ(d.from.tag, 1);
             EXPECT_EQ(text_of(d.from.u.alias_name), "Any-External");
             EXPECT_EQ(d.to.tag, 2);
             // The two tags are separate even though both are 2 here. The one on `to` says
             // "address, not alias", and this one says "range, not host or network".
             EXPECT_EQ(d.to.u.address.tag, 2);
             EXPECT_EQ(text_of(d.to.u.address.u.range.end_ip_addr), "10.0.0.9");
             // nat-ip is the one optional child and owns bit 1. The row without it expects 0.
             EXPECT_EQ(d.presence, 1u);
         })},
        {&kDnat, dnat({el("nat-ip", "192.0.2.1"), kToRange, kFromAlias}), 0, kSame},
        {&kDnat,
         dnat({tree("from", {el("host-ip-addr", "10.0.0.1")}),
               tree("to", {el("ip-network-addr", "10.1.0.0"), el("ip-mask", "255.255.0.0")})}),
         0, kSame, {}, xsd::agrees, {}, look<Abs_Dnat_Type>([](const Abs_Dnat_Type &d) {
             EXPECT_EQ(d.from.u.address.tag, 1);
             EXPECT_EQ(d.to.u.address.tag, 3);
             EXPECT_EQ(d.to.u.address.u.network.ip_mask, 16);
             EXPECT_EQ(d.presence, 0u);
         })},
        // A missing endpoint fails the decode.
        {&kDnat, dnat({kFromAlias}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kDnat, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("0")}, xsd::agrees,
         set<Abs_Dnat_Type>([](Abs_Dnat_Type &d) {
             // Only `from` is completed. `to` keeps the tag 0 it was initialised with, and that 0
             // is the value in the expected message.
             d.from.tag = 1;
             set_text(d.from.u.alias_name, "a");
         })},
        // The alias is a name: empty is refused.
        {&kDnat, dnat({tree("from", {el("alias-name", "")}), kToRange}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Common_Name_Type", "")}},
        {&kDnat, dnat({"<from/>", kToRange}), MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("?")}},
        {&kDnat, dnat({kFromAlias, tree("to", {el("start-ip-addr", "10.0.0.1")})}), MGMT_BIND_MISSING_REQUIRED,
         kNotEncoded, {kMissing}},
        {&kDnat, dnat({kFromAlias, tree("to", {el("ip-network-addr", "10.1.0.0"), el("ip-mask", "255.0.255.0")})}),
         MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("255.0.255.0")}},
        {&kDnat, dnat({kFromAlias, kToRange, el("nat-ip", "192.0.2")}), MGMT_BIND_PATTERN, kNotEncoded,
         {pattern("Ip_Type", "192.0.2")}},
        {&kDnat, dnat({kFromAlias, kFromAlias, kToRange}), MGMT_BIND_DUPLICATE, kNotEncoded, {kDuplicate}},
        {&kDnat, "", MGMT_BIND_ORDER_INDEX, kNotEncoded, {order_entry("3")}, xsd::agrees,
         set<Abs_Dnat_Type>([](Abs_Dnat_Type &d) { d.order[0] = 3; })},
        // An endpoint on its own keeps its namespace declarations.
        {&kEndpoint, layout("from", {el("host-ip-addr", "10.0.0.1")}, " xmlns:q=\"urn:q\""), 0, kSame},
        {&kEndpoint, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("4")}, xsd::agrees,
         set<Abs_Dnat_Endpoint_Type>([](Abs_Dnat_Endpoint_Type &e) {
             e.tag = 2;
             // Host, range and network are 1 to 3, so 4 is one past the end. The endpoint tag on
             // the line above is valid so that this inner one is reached.
             e.u.address.tag = 4;
         })},
        {&kEndpoint, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("3")}, xsd::agrees,
         set<Abs_Dnat_Endpoint_Type>([](Abs_Dnat_Endpoint_Type &e) { e.tag = 3; })},
        // The list holds one rule or more.
        {&kDnatList, tree("abs-dnats", {dnat({kFromAlias, kToRange}), dnat({kToRange, kFromAlias})}), 0, kSame},
        {&kDnatList, "<abs-dnats/>", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Abs_Dnat_List_Type._elemList.count", "0")}},
        {&kDnatList, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Abs_Dnat_List_Type._elemList.count", "0")},
         xsd::agrees, set<Abs_Dnat_List_Type>([](Abs_Dnat_List_Type &) {})},
        {&kDnatList, "", 0, encodes(tree("abs-dnats", {dnat({kFromAlias, kToRange})})), {}, xsd::agrees,
         set<Abs_Dnat_List_Type>([](Abs_Dnat_List_Type &l) {
             auto *d = append<Abs_Dnat_Type>(abs_dnat_init, abs_dnat_list_append, l._elemList);
             ASSERT_NE(d, nullptr);
             d->from.tag = 1;
             set_text(d->from.u.alias_name, "Any-External");
             // Selects the address form first; the next line then selects the range within it.
             // Both tags must be set before the two range texts mean anything to the encoder.
             d->to.tag = 2;
             d->to.u.address.tag = 2;
             set_text(d->to.u.address.u.range.start_ip_addr, "10.0.0.1");
             set_text(d->to.u.address.u.range.end_ip_addr, "10.0.0.9");
         })},
    });
}

// ==== One-to-one NAT ===================================================================

std::string nat_address(const std::string &tag, const std::vector<std::string> &children) {
    // The tag is a parameter because the real and the NAT side of a rule share one type and differ
    // only in the element name.
    return tree(tag, children);
}
// Real address, NAT address and interface form a sequence, so this order is part of the format.
// The plain one-to-one rule takes its three children in any order.
std::string abs_rule(const std::string &real, const std::string &nat) {
    return tree("abs-one-to-one-nat", {real, nat, el("interface", "External")});
}
const std::string kRealHost = nat_address("abs-real-address", {el("host-ip-addr", "10.0.0.5")});
const std::string kNatHost = nat_address("abs-nat-address", {el("host-ip-addr", "192.0.2.5")});

// The plain rule refers to its addresses by name, through three required texts of at most 63
// characters. Its list may be empty, unlike the abstract list in the next test.
TEST_F(PolicyObjects, OneToOneNat) {
    // Used alone and then twice in one list, which shows that the binding does not object to two
    // equal rules.
    const std::string rule = tree("one-to-one-nat", {el("real-address", "r.1nat"), el("nat-address", "n.1nat"),
                                                     el("interface", "External")});
    run("policy/one-to-one-nat-list.xsd", {
        {&kNat11, rule, 0, kSame, {}, xsd::agrees, {}, look<One_To_One_Nat_Type>([](const One_To_One_Nat_Type &n) {
             EXPECT_EQ(text_of(n.real_address), "r.1nat");
             EXPECT_EQ(text_of(n.interface), "External");
         })},
        {&kNat11, tree("one-to-one-nat", {el("interface", "i"), el("nat-address", "n"), el("real-address", "r")}), 0,
         kSame},
        // A missing child fails the decode.
        {&kNat11, tree("one-to-one-nat", {el("real-address", "r"), el("nat-address", "n")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kNat11,
         tree("one-to-one-nat", {el("real-address", repeat("r", 64)), el("nat-address", "n"), el("interface", "i")}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Common_Name_Ref_Type", repeat("r", 64))}},
        {&kNat11, "", MGMT_BIND_ORDER_INDEX, kNotEncoded, {order_entry("3")}, xsd::agrees,
         set<One_To_One_Nat_Type>([](One_To_One_Nat_Type &n) { n.order[2] = 3; })},
        {&kNat11List, "<one-to-one-nats></one-to-one-nats>", 0, encodes("<one-to-one-nats/>")},
        {&kNat11List, tree("one-to-one-nats", {rule, rule}), 0, kSame},
    });
}

// Here the rule carries its addresses itself, each as a host, a start address with a host count,
// or a network. The sequence order, the limits of the count and the non-empty list are what the
// rows test.
TEST_F(PolicyObjects, AbstractOneToOneNat) {
    // A count of 1 is the lowest that is accepted, so this fragment covers the lower limit while
    // serving as an ordinary range.
    const std::string range = nat_address("abs-real-address", {el("start-ip-addr", "10.0.0.1"), el("host-num", "1")});
    // Uses the other element name and the third alternative, so the rule row that pairs it with
    // `range` has a different choice on each side.
    const std::string network =
        nat_address("abs-nat-address", {el("ip-network-addr", "192.0.2.0"), el("ip-mask", "255.255.255.0")});
    run("policy/abs-one-to-one-nat-list.xsd", {
        {&kAbsNat11, abs_rule(kRealHost, kNatHost), 0, kSame, {}, xsd::agrees, {},
         look<Abs_One_To_One_Nat_Type>([](const Abs_One_To_One_Nat_Type &r) {
             EXPECT_EQ(r.abs_real_address.tag, 1);
             EXPECT_EQ(text_of(r.abs_nat_address.u.host_ip_addr), "192.0.2.5");
         })},
        {&kAbsNat11, abs_rule(range, network), 0, kSame, {}, xsd::agrees, {},
         look<Abs_One_To_One_Nat_Type>([](const Abs_One_To_One_Nat_Type &r) {
             // The sides are decoded separately: tag 2 for the range here, tag 3 for the network
             // on the NAT side. The binding does not require the two to be of the same kind.
             EXPECT_EQ(r.abs_real_address.tag, 2);
             EXPECT_EQ(r.abs_real_address.u.range.host_num, 1u);
             EXPECT_EQ(r.abs_nat_address.tag, 3);
             EXPECT_EQ(r.abs_nat_address.u.network.ip_mask, 24);
         })},
        // A sequence: an early interface is passed over, and then it is missing.
        {&kAbsNat11, tree("abs-one-to-one-nat", {kRealHost, el("interface", "i"), kNatHost}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {unexpected("interface"), kMissing}},
        {&kAbsNat11, tree("abs-one-to-one-nat", {kRealHost, kNatHost}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded,
         {kMissing}},
        {&kAbsNat11, tree("abs-one-to-one-nat", {kRealHost, kNatHost, el("interface", repeat("i", 64))}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Common_Name_Ref_Type", repeat("i", 64))}},
        // host-num: 1..99999, unsigned 32-bit.
        {&kNatAddress, nat_address("abs-real-address", {el("start-ip-addr", "10.0.0.1"), el("host-num", "99999")}), 0,
         kSame, {}, xsd::agrees, {}, look<Abs_Nat_Address_Type>([](const Abs_Nat_Address_Type &a) {
             // The highest count allowed. 100000 fits the field and breaks the range, while
             // 4294967296 is 2 to the 32nd, one more than an unsigned 32-bit number holds, and is
             // refused as too big.
             EXPECT_EQ(a.u.range.host_num, 99999u);
         })},
        {&kNatAddress, nat_address("abs-real-address", {el("start-ip-addr", "10.0.0.1"), el("host-num", "0")}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Abs_Nat_Address_Type_2.host_num", "0")}},
        {&kNatAddress, nat_address("abs-real-address", {el("start-ip-addr", "10.0.0.1"), el("host-num", "100000")}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Abs_Nat_Address_Type_2.host_num", "100000")}},
        {&kNatAddress, nat_address("abs-real-address", {el("start-ip-addr", "10.0.0.1"), el("host-num", "4294967296")}),
         MGMT_BIND_TOO_BIG, kNotEncoded, {kTooBig}},
        {&kNatAddress, nat_address("abs-real-address", {el("start-ip-addr", "10.0.0.1"), el("host-num", "-1")}),
         MGMT_BIND_BAD_CHARACTER, kNotEncoded, {kBadCharacter}},
        {&kNatAddress, nat_address("abs-real-address", {el("start-ip-addr", "10.0.0.1")}), MGMT_BIND_MISSING_REQUIRED,
         kNotEncoded, {kMissing}},
        {&kNatAddress, "<abs-real-address/>", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("?")}},
        {&kNatAddress, layout("abs-real-address", {el("host-ip-addr", "10.0.0.1")}, " xmlns:q=\"urn:q\""), 0, kSame},
        {&kNatAddress, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Abs_Nat_Address_Type_2.host_num", "0")},
         xsd::agrees, set<Abs_Nat_Address_Type>([](Abs_Nat_Address_Type &a) {
             a.tag = 2;
             // Only the start address is given. The count stays at its initial 0, below the
             // minimum of 1, so the encoder refuses the record on that field.
             set_text(a.u.range.start_ip_addr, "10.0.0.1");
         })},
        {&kNatAddress, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("4")}, xsd::agrees,
         set<Abs_Nat_Address_Type>([](Abs_Nat_Address_Type &a) { a.tag = 4; })},
        // The abstract list holds one rule or more.
        {&kAbsNat11List, tree("abs-one-to-one-nats", {abs_rule(kRealHost, kNatHost), abs_rule(range, network)}),
         0, kSame},
        {&kAbsNat11List, "<abs-one-to-one-nats/>", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Abs_One_To_One_Nat_List_Type._elemList.count", "0")}},
        {&kAbsNat11List, "", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Abs_One_To_One_Nat_List_Type._elemList.count", "0")}, xsd::agrees,
         set<Abs_One_To_One_Nat_List_Type>([](Abs_One_To_One_Nat_List_Type &) {})},
        {&kAbsNat11List, "", 0, encodes(tree("abs-one-to-one-nats", {abs_rule(kRealHost, kNatHost)})), {},
         xsd::agrees, set<Abs_One_To_One_Nat_List_Type>([](Abs_One_To_One_Nat_List_Type &l) {
             auto *r = append<Abs_One_To_One_Nat_Type>(abs_one_to_one_nat_init, abs_one_to_one_nat_list_append,
                                                       l._elemList);
             // Stops before the writes below if the append helper returned null.
             ASSERT_NE(r, nullptr);
             r->abs_real_address.tag = 1;
             set_text(r->abs_real_address.u.host_ip_addr, "10.0.0.5");
             r->abs_nat_address.tag = 1;
             set_text(r->abs_nat_address.u.host_ip_addr, "192.0.2.5");
             // The interface is set directly on the rule because it has no alternative to select;
             // the two addresses above needed their tags as well as their texts.
             set_text(r->interface, "External");
         })},
    });
}

// ==== Validated writes =================================================================

std::vector<std::string> session_errors() { return session_error_texts(kSessionId); }
std::string stored(const std::string &xpath) {
    // The API returns the text in memory that the caller has to release with mgmtapi_free. It is
    // copied into a std::string first, so the tests need not track the pointer. A null answer
    // becomes an empty string, which makes a search in it fail plainly.
    char *text = _mgmtapi_get_direct(kSessionId, xpath.c_str());
    std::string out = text ? text : "";
    mgmtapi_free(text);
    return out;
}

// An object of each list is added and updated through the public edits, and
// then the whole list under its own root tag; the validation front end
// refuses a fragment that breaks a facet, with its messages in the session's
// error list, and the stored list decodes under its root tag.
TEST_F(PolicyObjects, ValidatedWritesOfEachList) {
    // One list's worth of data for the loop below. `added` and `updated` must agree on the key in
    // `item`, since the path has to find the object both before and after the update.
    struct list_case {
        const binding_type *list_type;
        // Also used as text: a leading "abs-" chooses the direct edits, and the rest of the name
        // is the tag of the matching concrete list.
        const char *list;        // section under /profile, and the list's root tag
        // For an abstract list this string is taken apart by position, so it must have the form
        // name[key='value'] with one predicate, single quotes and the bracket as last character.
        const char *item;        // the object, relative to the list
        std::string added, updated;
        std::string mark;        // found in the stored object after the update only
        std::string refused;     // breaks a facet
        // Compared as the complete error list, so a second message or a different wording fails
        // the case.
        std::string message;     // the front end's entry for it
        // Has a default so that cases without such elements can leave it off. The last case gives
        // it two elements, the names of the real and NAT addresses.
        std::string concrete_rest = "";  // the concrete object's elements beside its key
    };
    // One character more than the limit of 63, used for an alias name and for a real-address name.
    const std::string long_name = repeat("n", 64);
    // Fixes the name to g, the key in the case's path, so that the three group texts differ only
    // in their member.
    auto group = [](const std::string &member) {
        return tree("address-group", {el("name", "g"), tree("addr-group-member", {member})});
    };
    const list_case cases[] = {
        {&kGroupList, "address-group-list", "address-group[name='g']",
         group(group_member("1", {el("host-ip-addr", "10.0.0.1")})),
         group(group_member("8", {el("domain", "example.com")})), "<domain>example.com</domain>",
         group(group_member("12", {el("host-ip-addr", "10.0.0.1")})),
         "The element 'type' has a value of '12' which is greater than the maximum value allowed of '11'"},
        {&kAliasList, "alias-list", "alias[name='a']",
         tree("alias", {el("name", "a"), tree("alias-member-list", {tuple_member("1", "Any", "g", "Any")})}),
         tree("alias", {el("name", "a"), tree("alias-member-list", {alias_name_member("2", "Any")})}),
         "<alias-name>Any</alias-name>", tree("alias", {el("name", long_name), "<alias-member-list/>"}),
         "The element \"name\" has a length of 64, which exceeds the maximum length of 63."},
        {&kAbsAliasList, "abs-alias-list", "abs-alias[name='a']",
         abs_alias("a", {abs_tuple({el("host-ip-addr", "10.0.0.1")})}),
         abs_alias("a", {abs_member({el("alias-name", "b")})}),
         "<alias-name>b</alias-name>",
         abs_alias("a", {abs_member({el("user", "staff"),
                                     tree("abs-user", {el("name", "staff"), el("type", "3"), el("auth-domain", "")}),
                                     el("host-ip-addr", "10.0.0.1"), el("interface", "Any")})}),
         "Element 'type': [facet 'enumeration'] The value '3' is not an element of the set {'1', '2'}."},
        // Addresses only: the configuration holds no alias or interface that
        // a rule's checks would look up.
        {&kDnatList, "abs-dnat-list", "abs-dnat[from/host-ip-addr='10.0.0.1']",
         dnat({tree("from", {el("host-ip-addr", "10.0.0.1")}), kToRange}),
         dnat({tree("from", {el("host-ip-addr", "10.0.0.1")}), tree("to", {el("host-ip-addr", "10.0.0.7")})}),
         "<host-ip-addr>10.0.0.7</host-ip-addr>", dnat({tree("from", {el("alias-name", "")}), kToRange}),
         "Element 'alias-name': [facet 'minLength'] The value has a length of '0'; this underruns the allowed "
         "minimum length of '1'."},
        {&kNat11List, "one-to-one-nat-list", "one-to-one-nat[interface='External']",
         tree("one-to-one-nat", {el("real-address", "r"), el("nat-address", "n"), el("interface", "External")}),
         tree("one-to-one-nat", {el("real-address", "r2"), el("nat-address", "n2"), el("interface", "External")}),
         "<real-address>r2</real-address>",
         tree("one-to-one-nat", {el("real-address", long_name), el("nat-address", "n"), el("interface", "External")}),
         "The element \"real-address\" has a length of 64, which exceeds the maximum length of 63."},
        {&kAbsNat11List, "abs-one-to-one-nat-list", "abs-one-to-one-nat[interface='External']",
         abs_rule(kRealHost, kNatHost),
         abs_rule(nat_address("abs-real-address", {el("start-ip-addr", "10.0.0.1"), el("host-num", "4")}),
                  nat_address("abs-nat-address", {el("start-ip-addr", "192.0.2.1"), el("host-num", "4")})),
         "<host-num>4</host-num>",
         abs_rule(nat_address("abs-real-address", {el("start-ip-addr", "10.0.0.1"), el("host-num", "100000")}),
                  kNatHost),
         "The element 'host-num' has a value of '100000' which is greater than the maximum value allowed of '99999'",
         el("real-address", "r") + el("nat-address", "n")},
    };
    for (const list_case &c : cases) {
        // Adds the list's name to every failure reported in this pass; without it the shared lines
        // below would not say which case failed.
        SCOPED_TRACE(c.list);
        const std::string list = std::string("/profile/") + c.list;
        // For aliases this gives /profile/alias-list/alias[name='a'], the path used for updates
        // and for reading the object back.
        const std::string item = list + "/" + c.item;
        // rfind with a start of 0 can match only at the very beginning, so this is a prefix test.
        const bool abstract = std::string(c.list).rfind("abs-", 0) == 0;
        // Drops what the previous case left in the session, so that each list starts from a
        // profile holding nothing but its own empty section.
        mgmtapi_close(kSessionId);
        ASSERT_EQ(mgmtapi_init(kSessionId, ("<profile><" + std::string(c.list) + "/></profile>").c_str(),
                               kCatalogue.c_str()),
                  0);

        // An abstract list stores nothing through its handler: its items are
        // written directly, which validates them the same way.
        auto add = abstract ? mgmtapi_add_direct : mgmtapi_add;
        auto update = abstract ? mgmtapi_update_direct : mgmtapi_update;
        EXPECT_EQ(add(kSessionId, list.c_str(), c.added.c_str(), -1), 0);
        // A successful edit must also leave no message behind, not merely return 0.
        EXPECT_EQ(session_errors(), std::vector<std::string>{});
        if (abstract) {
            // An abstract object exists when its row finds the concrete one
            // of the same key ("abs-alias[name='a']": alias a of the alias
            // list): the session starts again with one beside the item.
            const std::string named = std::string(c.item).substr(4);
            // Positions for cutting the path up. In "alias[name='a']" the bracket is at 5 and the
            // equals sign at 10.
            const size_t open = named.find('['), equals = named.find('=');
            // The text between the bracket and the equals sign: 4 characters from position 6,
            // which is "name" in that example.
            const std::string key = named.substr(open + 1, equals - open - 1);
            // Skips the equals sign and the opening quote. The 4 taken off the length stands for
            // the equals sign, the two quotes and the closing bracket: with a length of 15 and the
            // sign at 10, one character from position 12 is left, "a".
            const std::string value = named.substr(equals + 2, named.size() - equals - 4);
            // A key below the item ("from/host-ip-addr") is nested as its path says.
            const size_t step = key.find('/');
            // A plain key becomes one element. For the DNAT case the key is from/host-ip-addr, so
            // `from` is wrapped around host-ip-addr. A single slash is handled; a deeper path
            // would need more nesting here.
            const std::string keyed = step == std::string::npos
                                          ? el(key, value)
                                          : tree(key.substr(0, step), {el(key.substr(step + 1), value)});
            // For "abs-alias-list" this builds an alias-list with one alias holding name a. The
            // one-to-one case also needs its address names, which come from concrete_rest.
            const std::string concrete = tree(std::string(c.list).substr(4), {tree(named.substr(0, open), {keyed + c.concrete_rest})});
            // Read before the close on the next line, because the abstract item exists only in the
            // open session and has to be carried into the new one.
            const std::string kept = stored(list);
            mgmtapi_close(kSessionId);
            ASSERT_EQ(mgmtapi_init(kSessionId, ("<profile>" + kept + concrete + "</profile>").c_str(), kCatalogue.c_str()),
                      0);
        }
        // Replaces the object found by its path. The path is still valid afterwards because the
        // updated text keeps the key.
        EXPECT_EQ(update(kSessionId, item.c_str(), c.updated.c_str()), 0);
        EXPECT_EQ(session_errors(), std::vector<std::string>{});
        // The mark occurs in the new text and not in the added one, so finding it shows that the
        // update was stored and not just accepted. On a failure the stored object is printed.
        EXPECT_NE(stored(item).find(c.mark), std::string::npos) << stored(item);

        // The whole list under its own root tag is validated as it stands
        // (written directly: the list itself is no object of a handler), and
        // the stored list goes through the bindings under that root tag.
        const std::string whole = tree(c.list, {c.updated});
        EXPECT_EQ(mgmtapi_update_direct(kSessionId, list.c_str(), whole.c_str()), 0);
        EXPECT_EQ(session_errors(), std::vector<std::string>{});
        const std::string text = stored(list);
        // The record's size comes from the descriptor, since this loop handles a different struct
        // in each case. The initialiser is passed to the decoder below along with the decode
        // function.
        void *record = _mgmtapi_mem_alloc(c.list_type->size);
        ASSERT_NE(record, nullptr);
        // The tag passed is the section's name, such as "alias-list", and not the descriptor's own
        // root tag, "aliases". The same record type is read under either.
        EXPECT_EQ(_mgmtapi_xml2c(c.list_type->decode, c.list_type->init, c.list, text.c_str(),
                                 static_cast<int>(text.size()), record),
                  0);
        // Starts as null so that the comparison below can tell a failed encode, which then shows
        // as a mismatch instead of reading an unset pointer.
        char *encoded = nullptr;
        int length = 0;
        EXPECT_EQ(_mgmtapi_c2xml(c.list_type->encode, c.list, record, &encoded, &length), 0);
        // The encoder's output starts with one space, hence the prefix. Equality with the written
        // text covers the whole path: stored, read back, decoded and encoded without a change.
        EXPECT_EQ(encoded ? std::string(encoded) : "", " " + whole);
        mgmtapi_free(encoded);

        EXPECT_EQ(update(kSessionId, item.c_str(), c.refused.c_str()), -1);
        // Exactly one message is expected, so the errors of earlier edits must not linger in the
        // list.
        EXPECT_EQ(session_errors(), std::vector<std::string>{c.message});
        // The same fragment is refused when offered as a new item. Here the path is that of the
        // list, not of the object, and the message is the same as for the update.
        EXPECT_EQ(add(kSessionId, list.c_str(), c.refused.c_str(), -1), -1);
        EXPECT_EQ(session_errors(), std::vector<std::string>{c.message});
        // After both refusals the object must not contain the refused text, so a failed edit has
        // to leave the stored configuration without it.
        EXPECT_EQ(stored(item).find(c.refused), std::string::npos);
    }
}

}  // namespace
