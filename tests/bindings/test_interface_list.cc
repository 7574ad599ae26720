// The interface list: interface entries and their items, the interface
// kinds (ports, VLANs, bridges, wireless, link aggregation, secondary PPPoE,
// loopback) and the blocks they share (secondary addresses, DHCP server,
// external-link settings, IPv6 settings, DHCPv6 server).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/interface_list.h"

namespace {

using namespace bindings_test;

// Handed to run with each table here, so a part as small as stp-port is judged by the same schema
// as the whole list. A row is checked in both directions: the decode must give the row's status
// and messages, and the record must then be written as the expected text. Rows about writing alone
// leave the input empty and fill the record in a function.
const char *const kSchema = "network/interface-list.xsd";

// ---- layout and records -----------------------------------------------------

template <size_t N>
std::vector<int> order_of(const uint8_t (&order)[N]) {
    // N comes from the type of the array, so the ids of absent members are taken along with those
    // that were read. Bytes are widened to int so that they compare with plain lists of numbers
    // and a failed check prints numbers instead of characters.
    return std::vector<int>(order, order + N);
}
// Appends to any list: every generated append adds a node the same way.
void append(mgmt_list &list, void *item) { _mgmtapi_append_cobj(Ip_Entry_List_Type_append, &list, item); }
// A row that decodes `input` (in the writer's layout) and writes it back unchanged.
binding_row same(const binding_type &type, const std::string &input,
                 std::function<void(const void *)> check = {}) {
    // kSame expects the input itself back, so the text has to be in the writer's layout already
    // and must not hold an empty element that has a default, since that comes back filled in. An
    // empty check, the default, means that the status and the text are all there is to compare.
    return {&type, input, 0, kSame, {}, xsd::agrees, {}, std::move(check)};
}
// Expects a single message. A decode that skipped an element before it failed leaves a message for
// that element as well, so such rows are written out in full with both texts.
binding_row fails(const binding_type &type, const std::string &input, int status, const std::string &text) {
    return {&type, input, status, kNotEncoded, {text}};
}

// ---- interface entries and items ---------------------------------------------

const binding_type kList = BINDING_RECORD(interface_list, Interface_List_Type, "interface-list");
// Entries and their parts have descriptors of their own, so each can be the root of a document. A
// rule of a small record can then be tried without building an interface around it.
const binding_type kInterface = BINDING_RECORD(interface, Interface_Type, "interface");
const binding_type kItems = BINDING_RECORD(If_Item_List_Type, If_Item_List_Type, "if-item-list");
const binding_type kSecondaryPppoe =
    BINDING_RECORD(Secondary_Pppoe_If_Type, Secondary_Pppoe_If_Type, "secondary-pppoe-if");
const binding_type kLoopback = BINDING_RECORD(loopback_if, Loopback_If_Type, "loopback-if");

// name is the one required member, so iface({}) is the smallest entry that decodes. The name is
// fixed to lan; another name passed in more is a duplicate and does not replace it.
std::string iface(const std::vector<std::string> &more) {
    return tree("interface", std::vector<std::string>{el("name", "lan")} + more);
}
// The number and the alternative are separate arguments because the binding does not compare them.
// Their order matters: the item is a sequence, and an alternative that comes before item-type is
// skipped.
std::string item(const std::string &type, const std::string &alternative) {
    return tree("item", {el("item-type", type), alternative});
}
// Overloads the harness items<T>(), which this builder would otherwise hide.
using bindings_test::items;
std::string items(const std::vector<std::string> &list) { return tree("if-item-list", list); }
// An empty member is enough for member-list, which must have at least one entry. The item number
// is not part of this text, so a test can pair the VLAN with another number than its own.
const std::string kVlan = tree("vlan-if", {el("vlan-id", "10"), tree("member-list", {"<member/>"}),
                                           el("ip", "10.0.0.1"), el("netmask", "255.255.255.0"),
                                           el("vif-property", "1")});
// A wrong length is noted but does not stop the test, because EXPECT goes on. The null result
// covers the empty list, where list[0] would read past the end, so a caller has to test for null
// before it uses the item.
const If_Item_List_Type_item *only_item(const void *r) {
    auto list = items<If_Item_List_Type_item>(static_cast<const If_Item_List_Type *>(r)->_elemList);
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? nullptr : list[0];
}

// Adds nothing to BindingTest. Fixtures like this one split the tests of a single schema into
// suites that can be run apart.
class InterfaceListEntries : public BindingTest {};

// The members may come in any order and a repeated one is a duplicate, so whether name is missing
// can be known only at the end of the entry. Values are checked as their elements are read, which
// puts their errors first. Writing checks again: a record that was never filled in is refused for
// its empty name.
TEST_F(InterfaceListEntries, Interfaces) {
    run(kSchema, {
        // Only the name: every presence bit clear, the defaults in the fields.
        same(kInterface, iface({}), [](const void *r) {
            // Init gives the fields their defaults, and the decode leaves those of absent members
            // alone. A reader therefore has to ask presence before it takes a value as configured:
            // dnsvigil is 2 here although the document says nothing about it.
            auto *i = static_cast<const Interface_Type *>(r);
            EXPECT_EQ(i->presence, 0u);
            EXPECT_EQ(text_of(i->name), "lan");
            EXPECT_EQ(i->dns_forwarding, 1);
            EXPECT_EQ(i->dnsvigil, 2);
            EXPECT_EQ(i->garp, 1);
        }),
        // Empty elements take their defaults and are written back with them.
        {&kInterface, iface({"<dns-forwarding/>", "<dnsvigil/>", "<netflow/>", "<garp/>", "<property/>"}), 0,
         encodes(iface({el("dns-forwarding", "1"), el("dnsvigil", "2"), el("netflow", "0"), el("garp", "1"),
                        el("property", "0")})),
         {}, xsd::agrees, {}, [](const void *r) {
             auto *i = static_cast<const Interface_Type *>(r);
             // name has id 0 and is required, so it has no bit, and the bits of the others lie one
             // below their ids. The ids read are 4, 5, 6, 8 and 3, which gives the bits 3, 4, 5, 7
             // and 2.
             EXPECT_EQ(i->presence, (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 7));
             // The array begins with the ids in the order they were read, name first and property,
             // id 3, last. The absent ids 1, 2, 7 and 9 follow in rising order, so all ten ids are
             // in it whatever the document held.
             EXPECT_EQ(order_of(i->order), (std::vector<int>{0, 4, 5, 6, 8, 3, 1, 2, 7, 9}));
         }},
        same(kInterface, iface({el("id", "7"), el("description", "uplink"), el("property", "128"),
                                el("dnsvigil", "2"), el("netflow", "3"),
                                tree("multicast-if", {el("enabled", "1"), el("rp-candidate", "1")})})),
        fails(kInterface, iface({el("dnsvigil", "3")}), MGMT_BIND_CONSTRAINT,
              constraint("Interface_Type.dnsvigil", "3")),
        fails(kInterface, iface({el("netflow", "4")}), MGMT_BIND_NOT_IN_SET, not_in_set("4")),
        fails(kInterface, iface({el("property", "3")}), MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        fails(kInterface, iface({el("id", "0")}), MGMT_BIND_CONSTRAINT, constraint("Id_Type", "0")),
        fails(kInterface, iface({el("garp", "2")}), MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        fails(kInterface, iface({el("name", "wan")}), MGMT_BIND_DUPLICATE, kDuplicate),
        fails(kInterface, tree("interface", {el("name", "")}), MGMT_BIND_CONSTRAINT,
              constraint("Common_Name_Type", "")),
        // An element the entry does not name is skipped with a note.
        {&kInterface, iface({el("colour", "red")}), 0, encodes(iface({})), {unexpected("colour")}, xsd::binding_only},
        // A missing name fails the decode.
        {&kInterface, tree("interface", {el("garp", "0")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kInterface, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Common_Name_Type", "")}, xsd::agrees,
         [](void *) {}},
        // multicast-if without enabled fails the decode.
        {&kInterface, iface({tree("multicast-if", {"<rp-candidate/>"})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // The lists need at least one entry.
        fails(kInterface, iface({"<if-item-list/>"}), MGMT_BIND_CONSTRAINT,
              constraint("If_Item_List_Type._elemList.count", "0")),
        fails(kList, "<interface-list/>", MGMT_BIND_CONSTRAINT, constraint("Interface_List_Type._elemList.count", "0")),
        {&kList, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Interface_List_Type._elemList.count", "0")},
         xsd::agrees, [](void *) {}},
        same(kList, tree("interface-list", {iface({}), tree("interface", {el("name", "wan"), el("id", "2")})}),
             [](const void *r) {
                 auto list = items<Interface_Type>(static_cast<const Interface_List_Type *>(r)->_elemList);
                 // Stops the check when the count is wrong, because list[1] below needs two
                 // entries. The list keeps document order, so wan is the second.
                 ASSERT_EQ(list.size(), 2u);
                 EXPECT_EQ(text_of(list[1]->name), "wan");
                 EXPECT_EQ(list[1]->id, 2u);
             }),
    });
}

// An item is a sequence of item-type and one alternative, and the choice tag tells which
// alternative was read. A missing alternative counts as a missing element, because the choice is a
// required member of the item. Once one alternative is read the item is complete, so a second one
// is skipped and the first stays.
TEST_F(InterfaceListEntries, Items) {
    const std::string loopback =
        tree("loopback-if", {el("enabled", "1"), el("ip", "127.0.0.2"), el("netmask", "255.255.255.255")});
    // The length limits are tried at the edge: 63 characters pass for if-name and 64 fail. The
    // message names the shared type that carries the limit, Common_Name_Ref_Type or Name_Ref_Type,
    // and not the element, so two elements of one type fail with the same text.
    run(kSchema, {
        // item-type is not compared with the alternative.
        same(kItems, items({item("1", kVlan)}), [](const void *r) {
            const If_Item_List_Type_item *i = only_item(r);
            ASSERT_NE(i, nullptr);
            // Number 1 is paired with a VLAN, whose tag is 2, and both are kept as they came. Code
            // that reads an item has to go by the tag when it picks a part of u.
            EXPECT_EQ(i->item_type, 1);
            EXPECT_EQ(i->choice.tag, 2);
            EXPECT_EQ(i->choice.u.vlan_if.vlan_id, 10);
        }),
        same(kItems, items({item("11", el("ike-policy-group", "branch")), item("14", el("ssl-client", "c1")),
                            item("15", el("wireguard-if", "wg0")), item("13", loopback)}),
             [](const void *r) {
                 // In these four items the number and the tag agree, and they stay in document
                 // order: 11, 14, 15, 13. A list is not sorted by kind.
                 auto list = items<If_Item_List_Type_item>(static_cast<const If_Item_List_Type *>(r)->_elemList);
                 ASSERT_EQ(list.size(), 4u);
                 EXPECT_EQ(list[0]->choice.tag, 11);
                 EXPECT_EQ(text_of(list[0]->choice.u.ike_policy_group), "branch");
                 EXPECT_EQ(list[2]->choice.tag, 15);
                 EXPECT_EQ(list[3]->choice.tag, 13);
                 EXPECT_EQ(list[3]->choice.u.loopback_if.netmask, 32);
             }),
        fails(kItems, items({item("0", el("modem", "m"))}), MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        fails(kItems, items({item("16", el("modem", "m"))}), MGMT_BIND_NOT_IN_SET, not_in_set("16")),
        // The alternative before item-type is skipped; then none is left.
        {&kItems, items({tree("item", {el("modem", "m"), el("item-type", "8")})}), MGMT_BIND_MISSING_REQUIRED,
         kNotEncoded, {unexpected("modem"), kMissing}},
        fails(kItems, items({tree("item", {el("item-type", "8")})}), MGMT_BIND_MISSING_REQUIRED, kMissing),
        // A second alternative is skipped with a note.
        {&kItems, items({tree("item", {el("item-type", "8"), el("modem", "m"), el("l2tp", "t")})}), 0,
         encodes(items({item("8", el("modem", "m"))})), {unexpected("l2tp")}, xsd::binding_only},
        // Text alternatives keep their length limits.
        same(kItems, items({item("3", el("if-name", repeat("i", 63)))})),
        fails(kItems, items({item("3", el("if-name", repeat("i", 64)))}), MGMT_BIND_CONSTRAINT,
              constraint("Common_Name_Ref_Type", repeat("i", 64))),
        fails(kItems, items({item("14", el("ssl-client", repeat("c", 48)))}), MGMT_BIND_CONSTRAINT,
              constraint("Name_Ref_Type", repeat("c", 48))),
        // An item whose choice was never set cannot be written.
        {&kItems, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("0")}, xsd::agrees, [](void *r) {
             // Setting item_type chooses no alternative: the tag stays 0 and the writer has
             // nothing to go by. The record r is itself the list, so it is passed to append as it
             // is.
             auto *item = new_record<If_Item_List_Type_item>(if_item_init);
             item->item_type = 1;
             _mgmtapi_append_cobj(If_Item_List_Type_append, r, item);
         }},
        // Built by hand as the callers do: item-type and tag set alike.
        {&kItems, "", 0, encodes(items({item("14", el("ssl-client", "remote"))})), {}, xsd::agrees, [](void *r) {
             auto *item = new_record<If_Item_List_Type_item>(if_item_init);
             // item_type and the tag are independent fields and neither is derived from the other.
             // If the tag were left out the text in ssl_client would not be found, since the
             // writer reaches it through the tag.
             item->item_type = 14;
             item->choice.tag = 14;
             item->choice.u.ssl_client.text = heap_text("remote");
             EXPECT_EQ(_mgmtapi_append_cobj(If_Item_List_Type_append, r, item), 1);
         }},
    });
}

// The choice alone under the root tag "item": item-type is skipped as unexpected.
TEST_F(InterfaceListEntries, ItemChoiceAlone) {
    // The record here is the bare choice, a tag and its alternatives, without the item around it.
    // It is taken from the context's allocator and decoded by a direct call instead of through
    // run.
    auto *choice = static_cast<If_Item_Choice_Type *>(_mgmtapi_mem_alloc(sizeof(If_Item_Choice_Type)));
    ASSERT_NE(choice, nullptr);
    // The choice knows only its alternatives, so item-type is a foreign child here. It is skipped
    // with a message, and modem after it still matches and gives tag 8.
    const std::string xml = "<item><item-type>8</item-type><modem>m1</modem></item>";
    ASSERT_EQ(_mgmtapi_xml2c(if_item_list_entry_decode, if_item_list_entry_init, "item", xml.c_str(),
                             static_cast<int>(xml.size()), choice),
              0);
    EXPECT_EQ(choice->tag, 8);
    EXPECT_EQ(text_of(choice->u.modem), "m1");
    EXPECT_EQ(context_error_texts(), std::vector<std::string>{unexpected("item-type")});
    _mgmtapi_free_cobj(if_item_list_entry_free, choice);

    // With item-type skipped, no alternative is left. The choice is the whole record, so the
    // status is an invalid choice with a question mark; the same content read as an item of a list
    // gives the missing-element error instead.
    const std::string none = "<item><item-type>8</item-type></item>";
    EXPECT_EQ(_mgmtapi_xml2c(if_item_list_entry_decode, if_item_list_entry_init, "item", none.c_str(),
                             static_cast<int>(none.size()), choice),
              MGMT_BIND_INVALID_CHOICE);
    // Only this decode's records: the note of the first decode is gone.
    EXPECT_EQ(context_error_texts(), (std::vector<std::string>{unexpected("item-type"), invalid_choice("?")}));
    _mgmtapi_free_cobj(if_item_list_entry_free, choice);
}

// Values are checked as they are read and required members at the end, and a document with mtu
// alone tells the two apart. 9000 passes its facet and ends in the missing-member error, while
// 9001 and 67 stop at the facet, so one element is enough for a row about one limit.
TEST_F(InterfaceListEntries, SecondaryPppoeAndLoopback) {
    // more goes between associated-if-name and pppoe-client. The client inside has a user name and
    // a password, fewer members than a PPPoE client requires, so even pppoe({}) with a good outer
    // record ends in the missing-member error.
    auto pppoe = [](const std::vector<std::string> &more) {
        return tree("secondary-pppoe-if",
                    std::vector<std::string>{el("if-num", "5"), el("if-dev-name", "ppp1"), el("mtu", "1492"),
                                             el("associated-if-name", "wan")} +
                        more + std::vector<std::string>{tree("pppoe-client", {el("user-name", "u"),
                                                                              el("password", "p")})});
    };
    const std::string client = tree("pppoe-client", {el("user-name", "u"), el("password", "p")});
    // enabled, ip and netmask are required and have no presence bits: the row that adds if-num and
    // ip-node-type finds 0x5, two bits, and nothing for these three.
    auto loopback = [](const std::vector<std::string> &more) {
        return tree("loopback-if",
                    std::vector<std::string>{el("enabled", "1"), el("ip", "10.1.1.1"),
                                             el("netmask", "255.255.255.255")} +
                         more);
    };
    run(kSchema, {
        // A missing required member fails the decode.
        {&kSecondaryPppoe, pppoe({}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kSecondaryPppoe,
         tree("secondary-pppoe-if", {el("if-num", "5"), el("if-dev-name", "ppp1"), "<mtu/>",
                                     el("associated-if-name", ""), client}),
                                         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kSecondaryPppoe, tree("secondary-pppoe-if", {el("mtu", "9000")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kSecondaryPppoe, tree("secondary-pppoe-if", {el("mtu", "9001")}), MGMT_BIND_CONSTRAINT,
              constraint("Secondary_Pppoe_If_Type.mtu", "9001")),
        // A value its facet refuses stays in the field.
        {&kSecondaryPppoe, tree("secondary-pppoe-if", {el("mtu", "67")}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Secondary_Pppoe_If_Type.mtu", "67")}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const Secondary_Pppoe_If_Type *>(r)->mtu, 67); }},
        {&kSecondaryPppoe, tree("secondary-pppoe-if", {el("if-dev-name", "ppp-interface-17")}), MGMT_BIND_CONSTRAINT,
         kNotEncoded, {constraint("If_Dev_Type", "ppp-interface-17")}, xsd::agrees, {}, [](const void *r) {
             // The text has 16 characters, too many for a device name. The field is filled before
             // the facet is checked, so after a failed decode a record can hold a value that is
             // not valid, and the status has to be looked at before the record is used.
             EXPECT_EQ(text_of(static_cast<const Secondary_Pppoe_If_Type *>(r)->if_dev_name), "ppp-interface-17");
         }},
        fails(kSecondaryPppoe, tree("secondary-pppoe-if", {el("if-dev-name", "")}), MGMT_BIND_CONSTRAINT,
              constraint("If_Dev_Type", "")),
        // A plain signed if-property; an empty if-num is 0 and present.
        same(kLoopback, loopback({el("if-property", "-5")}),
             [](const void *r) { EXPECT_EQ(static_cast<const Loopback_If_Type *>(r)->if_property, -5); }),
        {&kLoopback, loopback({"<if-num/>", "<ip-node-type/>"}), 0,
         encodes(loopback({el("if-num", "0"), el("ip-node-type", "IP4_ONLY")})), {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const Loopback_If_Type *>(r)->presence, 0x5u); }},
        same(kLoopback, loopback({tree("secondary-ip-list", {tree("secondary-ip", {el("ip", "10.1.1.2"),
                                                                                   el("netmask", "255.0.0.0")})})})),
        fails(kLoopback, loopback({el("if-num", "4095")}), MGMT_BIND_CONSTRAINT, constraint("If_Num_Type", "4095")),
        fails(kLoopback, loopback({el("ip-node-type", "IP6")}), MGMT_BIND_NOT_IN_SET, not_in_set("IP6")),
        {&kLoopback, tree("loopback-if", {el("ip", "10.1.1.1")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
    });
}

// ---- physical ports -----------------------------------------------------------

const binding_type kPhysical = BINDING_RECORD(physical_if, Physical_If_Type, "physical-if");
// Messages name a member by its type and its struct field, so the spelling has underscores where
// the element link-monitor-target has hyphens.
const std::string kLinkMonitor = "Physical_If_Type.link_monitor_target";

// The eight required members, then `more`.
std::string port(const std::vector<std::string> &more) {
    // These eight are required and have no presence bits. The record takes its children in any
    // order, so optional ones can follow in more whatever their place in the schema.
    std::vector<std::string> children{el("if-num", "1"), el("if-property", "2"), el("ip", "10.0.0.1"),
                                      el("netmask", "255.255.255.0"), el("mtu", "1500"), el("auto-negotiation", "1"),
                                      el("link-speed", "1000"), el("full-duplex", "1")};
    return tree("physical-if", children + more);
}
binding_row port_ok(const std::vector<std::string> &more) { return same(kPhysical, port(more)); }
// The eight members in front are valid, so the refusal can only come from what is passed in more.
binding_row port_fails(const std::vector<std::string> &more, int status, const std::string &text) {
    return fails(kPhysical, port(more), status, text);
}
// The required members with `member` replaced by `value`.
std::string port_with(const std::string &member, const std::string &value) {
    // Repeats the list in port. A member that becomes required has to be added to both, or the
    // rows built from one of them end in the missing-member error.
    std::vector<std::string> children{el("if-num", "1"), el("if-property", "2"), el("ip", "10.0.0.1"),
                                      el("netmask", "255.255.255.0"), el("mtu", "1500"), el("auto-negotiation", "1"),
                                      el("link-speed", "1000"), el("full-duplex", "1")};
    // Compares the start of a child with the complete opening tag, so a name that merely begins
    // alike does not match. port_with("mtu", "") puts an empty mtu in place of the 1500. A name
    // that is not among the eight changes nothing, and the row would then try the plain port.
    for (std::string &c : children)
        if (c.rfind("<" + member + ">", 0) == 0) c = value.empty() ? "<" + member + "/>" : el(member, value);
    return tree("physical-if", children);
}

class InterfaceListPhysical : public BindingTest {};

// mtu fails in three ways with three statuses: an empty element has no default to take, 70000 does
// not fit the field, and 67 or 9001 fit but break the facet. link-speed takes values from a set,
// so 2000 is refused as not in the set although 1000 and 2500 are both accepted.
TEST_F(InterfaceListPhysical, Ports) {
    // A default fills an element that is there and empty, not one that is absent. An empty
    // has-hardware-port becomes 1, but swap-if without that element fails for a missing member.
    // The nested lists differ too: static-mac-ip-bind-list needs an entry, while static-mac-acl
    // may be empty.
    run(kSchema, {
        same(kPhysical, port({}), [](const void *r) {
            auto *p = static_cast<const Physical_If_Type *>(r);
            // Eight members were read and presence is still 0, because required ones are not
            // counted in it. It says something about optional members alone; the three fields
            // below it hold the defaults of such members.
            EXPECT_EQ(p->presence, 0u);
            EXPECT_EQ(p->enabled, 1);
            EXPECT_EQ(p->vpn_min_pmtu, 576);
            EXPECT_EQ(p->vpn_aging_pmtu, 600u);
            EXPECT_EQ(p->netmask, 24);
        }),
        // Empty ip and netmask take their defaults and count as present.
        {&kPhysical, port_with("ip", ""), 0, encodes(port_with("ip", "0.0.0.0")), {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(text_of(static_cast<const Physical_If_Type *>(r)->ip), "0.0.0.0"); }},
        {&kPhysical, port_with("netmask", ""), 0, encodes(port_with("netmask", "255.255.255.255"))},
        same(kPhysical, port_with("mtu", "68")),
        same(kPhysical, port_with("mtu", "9000")),
        fails(kPhysical, port_with("mtu", "67"), MGMT_BIND_CONSTRAINT, constraint("Physical_If_Type.mtu", "67")),
        fails(kPhysical, port_with("mtu", "9001"), MGMT_BIND_CONSTRAINT, constraint("Physical_If_Type.mtu", "9001")),
        fails(kPhysical, port_with("mtu", "70000"), MGMT_BIND_TOO_BIG, kTooBig),
        fails(kPhysical, port_with("mtu", ""), MGMT_BIND_EMPTY_VALUE, kNoContent),
        fails(kPhysical, port_with("if-property", "9"), MGMT_BIND_CONSTRAINT,
              constraint("Physical_If_Type.if_property", "9")),
        fails(kPhysical, port_with("if-property", "0"), MGMT_BIND_CONSTRAINT,
              constraint("Physical_If_Type.if_property", "0")),
        same(kPhysical, port_with("link-speed", "2500")),
        same(kPhysical, port_with("link-speed", "100000")),
        fails(kPhysical, port_with("link-speed", "2000"), MGMT_BIND_NOT_IN_SET, not_in_set("2000")),
        fails(kPhysical, port_with("link-speed", "0"), MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        fails(kPhysical, port_with("ip", "10.0.0.256"), MGMT_BIND_PATTERN, pattern("Ip_Type", "10.0.0.256")),
        // Optional members with empty-element defaults.
        {&kPhysical, port({"<pvid/>", "<vpn-min-pmtu/>", "<vpn-aging-pmtu/>", "<block-notification/>", "<enabled/>"}),
         0,
         encodes(port({el("pvid", "0"), el("vpn-min-pmtu", "576"), el("vpn-aging-pmtu", "600"),
                       el("block-notification", "0"), el("enabled", "1")})),
         {}, xsd::agrees, {}, [](const void *r) {
             // An empty element sets its bit just as one with a value does. That is how a default
             // asked for in the document is told from the default of an absent member, and why
             // these five are written back with their values.
             EXPECT_EQ(static_cast<const Physical_If_Type *>(r)->presence,
                       (1u << 18) | (1u << 20) | (1u << 21) | (1u << 9) | (1u << 1));
         }},
        port_fails({"<anti-spoof/>"}, MGMT_BIND_EMPTY_VALUE, kNoContent),
        port_ok({el("pvid", "4094"), el("anti-spoof", "2"), el("vpn-aging-pmtu", "2147483647")}),
        port_fails({el("pvid", "4095")}, MGMT_BIND_CONSTRAINT, constraint("Physical_If_Type.pvid", "4095")),
        port_fails({el("anti-spoof", "3")}, MGMT_BIND_CONSTRAINT, constraint("Physical_If_Type.anti_spoof", "3")),
        port_fails({el("vpn-min-pmtu", "1551")}, MGMT_BIND_CONSTRAINT,
                   constraint("Physical_If_Type.vpn_min_pmtu", "1551")),
        port_fails({el("vpn-aging-pmtu", "59")}, MGMT_BIND_CONSTRAINT,
                   constraint("Physical_If_Type.vpn_aging_pmtu", "59")),
        port_fails({el("vpn-aging-pmtu", "4294967295")}, MGMT_BIND_CONSTRAINT,
                   constraint("Physical_If_Type.vpn_aging_pmtu", "4294967295")),
        port_ok({el("vpn-df-bit", "2")}),
        port_fails({el("vpn-df-bit", "3")}, MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        port_fails({el("vpn-df-bit", "-1")}, MGMT_BIND_NOT_IN_SET, not_in_set("-1")),
        port_ok({el("link-monitor-target", chars(255))}),
        port_fails({el("link-monitor-target", chars(256))}, MGMT_BIND_CONSTRAINT, constraint(kLinkMonitor, chars(256))),
        // The swap setting.
        port_ok({tree("swap-if", {el("has-hardware-port", "0"), el("module-type", "-1")})}),
        {&kPhysical, port({tree("swap-if", {el("module-type", "8")})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        port_fails({tree("swap-if", {el("module-type", "-2")})}, MGMT_BIND_CONSTRAINT,
                   constraint("Swap_If_Type.module_type", "-2")),
        port_fails({tree("swap-if", {el("module-type", "9")})}, MGMT_BIND_CONSTRAINT,
                   constraint("Swap_If_Type.module_type", "9")),
        {&kPhysical, port({tree("swap-if", {"<has-hardware-port/>", "<module-type/>"})}), 0,
         encodes(port({tree("swap-if", {el("has-hardware-port", "1"), el("module-type", "0")})}))},
        // MAC bindings and access control.
        port_ok({tree("static-mac-ip-binds",
                      {tree("static-mac-ip-bind-list",
                            {tree("static-mac-ip-bind",
                                  {el("mac-address", "00:11:22:33:44:55"), el("ip", "10.0.0.9")}),
                             tree("static-mac-ip-bind", {el("ip", "10.0.0.8"), el("mac-address", "")})}),
                       el("restrict-traffic", "1")})}),
        port_fails({tree("static-mac-ip-binds", {"<static-mac-ip-bind-list/>"})}, MGMT_BIND_CONSTRAINT,
                   constraint("Physical_If_Type_static_mac_ip_binds_static_mac_ip_bind_list._elemList.count", "0")),
        {&kPhysical, port({tree("static-mac-ip-binds", {el("restrict-traffic", "1")})}), 0, kSame, {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const Physical_If_Type *>(r)->static_mac_ip_binds.presence, 2u); }},
        port_ok({"<static-mac-acl/>"}),
        {&kPhysical, port({tree("static-mac-acl", {tree("member", {el("mac-address", "00:11:22:33:44:55")})})}), 0,
         kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto *acl = &static_cast<const Physical_If_Type *>(r)->static_mac_acl;
             // The members lie directly in the record, with no wrapper element that could have a
             // bit, so presence stays 0 and the count of the list is the one sign that there are
             // any. mac-address is required in a member and leaves the member's presence at 0 as
             // well.
             EXPECT_EQ(acl->presence, 0u);
             auto members = items<Physical_If_Type_static_mac_acl_member>(acl->member);
             ASSERT_EQ(members.size(), 1u);
             EXPECT_EQ(members[0]->presence, 0u);
         }},
        port_fails({el("mac-address", repeat("f", 18))}, MGMT_BIND_CONSTRAINT,
                   constraint("Mac_Address_Type", repeat("f", 18))),
        // A missing required member fails the decode.
        {&kPhysical, tree("physical-if", {el("if-num", "1")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // A new port written without its required numbers.
        {&kPhysical, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Physical_If_Type.if_property", "0")},
         xsd::agrees, [](void *) {}},
        {&kPhysical, "", MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("0")}, xsd::agrees, [](void *r) {
             auto *p = static_cast<Physical_If_Type *>(r);
             // Writing stops at the first value it refuses. The untouched port fails at
             // if_property, as the row above expects; once if_property and mtu are valid, the next
             // value refused is the link speed, which is still 0.
             p->if_property = 1;
             p->mtu = 1500;
         }},
    });
}

// ---- VLAN and bridge interfaces -------------------------------------------------

const binding_type kVlanIf = BINDING_RECORD(vlan_if, Vlan_If_Type, "vlan-if");
const binding_type kBridgeIf = BINDING_RECORD(bridge_if, Bridge_If_Type, "bridge-if");
const binding_type kBrProtos = BINDING_RECORD(Bridge_Protocols_Type, Bridge_Protocols_Type, "br-protos");
const binding_type kStpPort = BINDING_RECORD(stp_port, Stp_Port_Type, "stp-port");

// vlan-id is a parameter because a second vlan-id in more would be one occurrence too many and not
// a replacement. With the default id, vlan({}) is a complete record that comes back unchanged.
std::string vlan(const std::vector<std::string> &more, const std::string &id = "10") {
    return tree("vlan-if", std::vector<std::string>{el("vlan-id", id),
                                                    tree("member-list", {tree("member", {el("if-num", "1")})}),
                                                    el("ip", "10.0.0.1"), el("netmask", "255.255.255.0"),
                                                    el("vif-property", "1")} +
                                    more);
}
std::string bridge(const std::vector<std::string> &more, const std::string &zone = "1") {
    return tree("bridge-if", std::vector<std::string>{tree("member-list", {tree("member", {el("if-num", "1")})}),
                                                      el("ip", ""), el("netmask", "255.255.255.0"),
                                                      el("security-zone", zone)} +
                                      more);
}

class InterfaceListVlanBridge : public BindingTest {};

// The lower bound of member-list counts entries and not what is in them, so one empty member is
// enough and an empty list is not. When port comes first the list is over before the member behind
// it, and the count reported is 0. The failure comes at once, so no message about port is
// expected.
TEST_F(InterfaceListVlanBridge, VlansAndBridges) {
    // aging-time has two upper limits: 2147483648 fits the field and breaks the facet, while
    // 4294967296 does not fit. path-cost meets the limit of its field first, passing at 65535 and
    // too big at 65536. The priorities come from sets of steps, so 4095 and 250 are refused
    // although larger or smaller values near them pass.
    run(kSchema, {
        same(kVlanIf, vlan({}, "1")),
        same(kVlanIf, vlan({}, "4094")),
        fails(kVlanIf, vlan({}, "0"), MGMT_BIND_CONSTRAINT, constraint("Vlan_If_Type.vlan_id", "0")),
        fails(kVlanIf, vlan({}, "4095"), MGMT_BIND_CONSTRAINT, constraint("Vlan_If_Type.vlan_id", "4095")),
        same(kVlanIf, vlan({el("control-pcp", "7"), el("pcp-enabled", "1"), el("intra-vlan-inspection", "1")}),
             [](const void *r) {
                 // Three optional members give three bits. vlan-id, member-list, ip, netmask and
                 // vif-property were read as well, but they are required and have none.
                 EXPECT_EQ(static_cast<const Vlan_If_Type *>(r)->presence, (1u << 11) | (1u << 10) | (1u << 4));
             }),
        fails(kVlanIf, vlan({el("control-pcp", "8")}), MGMT_BIND_CONSTRAINT, constraint("Precedence_Value_Type", "8")),
        fails(kVlanIf,
              tree("vlan-if", {el("vlan-id", "10"), "<member-list/>", el("ip", ""), el("netmask", "0.0.0.0"),
                               el("vif-property", "2")}),
              MGMT_BIND_CONSTRAINT, constraint("Vlan_If_Type_member_list._elemList.count", "0")),
        // Another element first ends the member list: nothing read.
        {&kVlanIf,
         tree("vlan-if", {el("vlan-id", "10"), tree("member-list", {el("port", "1"), "<member/>"}), el("ip", ""),
                          el("netmask", "0.0.0.0"), el("vif-property", "2")}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Vlan_If_Type_member_list._elemList.count", "0")}},
        // A member with nothing in it.
        {&kVlanIf,
         tree("vlan-if", {el("vlan-id", "10"), tree("member-list", {"<member/>"}), el("ip", ""),
                          el("netmask", "0.0.0.0"), el("vif-property", "8")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto members = items<Vlan_If_Type_member_list_member>(
                 static_cast<const Vlan_If_Type *>(r)->member_list._elemList);
             // The empty member still makes a node in the list. Its presence of 0 means that no
             // child was given, so code that walks the members cannot count on if-num being there.
             ASSERT_EQ(members.size(), 1u);
             EXPECT_EQ(members[0]->presence, 0u);
         }},
        fails(kVlanIf, tree("vlan-if", {el("vlan-id", "10"), el("netmask", "")}), MGMT_BIND_NOT_IN_SET,
              not_in_set("")),
        // Zones: 1, 2, 3 and 8.
        fails(kVlanIf, tree("vlan-if", {el("vif-property", "4")}), MGMT_BIND_NOT_IN_SET, not_in_set("4")),
        same(kBridgeIf, bridge({}, "8")),
        same(kBridgeIf, bridge({el("ap-internal", "1"), tree("ip6-if", {el("mtu", "1280")}), "<secondary-ip-list/>"}),
             [](const void *r) {
                 // The empty secondary-ip-list counts as present and is written back. Its bit
                 // tells a list that was given without entries from one that was not given, which
                 // the count of 0 alone could not do.
                 EXPECT_EQ(static_cast<const Bridge_If_Type *>(r)->presence, (1u << 3) | (1u << 9) | (1u << 7));
             }),
        same(kBridgeIf, bridge({}, "3")),
        fails(kBridgeIf, bridge({}, "0"), MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        {&kBridgeIf, tree("bridge-if", {el("security-zone", "2")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // A VLAN written with its vlan-id never set.
        {&kVlanIf, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Vlan_If_Type.vlan_id", "0")}, xsd::agrees,
         [](void *) {}},
        // A bridge member added the way the hooks do it.
        {&kBridgeIf, "", 0,
         encodes(tree("bridge-if", {tree("member-list", {tree("member", {el("if-num", "0"),
                                                                             el("if-dev-name", "sslvpn0")})}),
                                    el("ip", ""), el("netmask", "0.0.0.0"), el("security-zone", "1")})),
         {}, xsd::agrees, [](void *r) {
             auto *b = static_cast<Bridge_If_Type *>(r);
             auto *member = new_record<Bridge_If_Type_member_list_member>(bridge_member_init);
             member->if_dev_name.text = heap_text("sslvpn0");
             // Marks both if-num and if-dev-name as given. if_num is not set and is therefore
             // written as 0; without its bit the member would be written with the device name
             // alone.
             member->presence = 3;
             EXPECT_EQ(_mgmtapi_append_cobj(Bridge_If_Type_member_list_append, &b->member_list, member), 1);
             // The zone of an untouched record is 0, which is not in the set, so it has to be set
             // before the bridge can be written. The netmask may stay 0, which is written as
             // 0.0.0.0.
             b->security_zone = 1;
         }},
        // Spanning tree.
        {&kBrProtos, tree("br-protos", {"<stp-enabled/>", "<bridge-priority/>", "<aging-time/>", "<hello-time/>",
                                        "<max-age/>", "<forward-delay/>"}),
         0,
         encodes(tree("br-protos", {el("stp-enabled", "0"), el("bridge-priority", "32768"), el("aging-time", "300"),
                                    el("hello-time", "2"), el("max-age", "20"), el("forward-delay", "15")}))},
        same(kBrProtos, tree("br-protos", {el("stp-enabled", "1"), el("bridge-priority", "4096")})),
        same(kBrProtos, tree("br-protos", {el("stp-enabled", "1"), el("bridge-priority", "61440"),
                                           el("aging-time", "2147483647")})),
        fails(kBrProtos, tree("br-protos", {el("bridge-priority", "4095")}), MGMT_BIND_NOT_IN_SET, not_in_set("4095")),
        fails(kBrProtos, tree("br-protos", {el("bridge-priority", "65536")}), MGMT_BIND_NOT_IN_SET,
              not_in_set("65536")),
        fails(kBrProtos, tree("br-protos", {el("aging-time", "2147483648")}), MGMT_BIND_CONSTRAINT,
              constraint("Bridge_Protocols_Type.aging_time", "2147483648")),
        fails(kBrProtos, tree("br-protos", {el("aging-time", "4294967296")}), MGMT_BIND_TOO_BIG, kTooBig),
        fails(kBrProtos, tree("br-protos", {el("hello-time", "0")}), MGMT_BIND_CONSTRAINT,
              constraint("Bridge_Protocols_Type.hello_time", "0")),
        fails(kBrProtos, tree("br-protos", {el("hello-time", "11")}), MGMT_BIND_CONSTRAINT,
              constraint("Bridge_Protocols_Type.hello_time", "11")),
        fails(kBrProtos, tree("br-protos", {el("max-age", "5")}), MGMT_BIND_CONSTRAINT,
              constraint("Bridge_Protocols_Type.max_age", "5")),
        fails(kBrProtos, tree("br-protos", {el("max-age", "41")}), MGMT_BIND_CONSTRAINT,
              constraint("Bridge_Protocols_Type.max_age", "41")),
        fails(kBrProtos, tree("br-protos", {el("forward-delay", "3")}), MGMT_BIND_CONSTRAINT,
              constraint("Bridge_Protocols_Type.forward_delay", "3")),
        fails(kBrProtos, tree("br-protos", {el("forward-delay", "31")}), MGMT_BIND_CONSTRAINT,
              constraint("Bridge_Protocols_Type.forward_delay", "31")),
        {&kStpPort, tree("stp-port", {"<path-cost/>", "<port-priority/>"}), 0,
         encodes(tree("stp-port", {el("path-cost", "0"), el("port-priority", "128")}))},
        same(kStpPort, tree("stp-port", {el("port-priority", "240"), el("path-cost", "65535")})),
        fails(kStpPort, tree("stp-port", {el("port-priority", "250")}), MGMT_BIND_NOT_IN_SET, not_in_set("250")),
        fails(kStpPort, tree("stp-port", {el("path-cost", "65536")}), MGMT_BIND_TOO_BIG, kTooBig),
    });
}

// ---- wireless interface ---------------------------------------------------------

const binding_type kWirelessIf = BINDING_RECORD(Wireless_If_Type, Wireless_If_Type, "wireless-if");

// enable is the one required member, and it is put first. The row about the order of the children
// builds its own document, because here enable would come before all others.
std::string wlan(const std::vector<std::string> &more) {
    return tree("wireless-if", std::vector<std::string>{el("enable", "1")} + more);
}
binding_row wlan_ok(const std::vector<std::string> &more) { return same(kWirelessIf, wlan(more)); }
// As with port_fails, the part in front is valid, so the status belongs to what more holds.
binding_row wlan_fails(const std::vector<std::string> &more, int status, const std::string &text) {
    return fails(kWirelessIf, wlan(more), status, text);
}

class InterfaceListWireless : public BindingTest {};

// The limits of threshold are tried from both sides: 255 and 2347 are refused, while 256 and 2346
// pass. mode, key and keytype are ranges, so even -1 for mode is a constraint error, whereas
// if-property is a set and reports 7 as not in it.
TEST_F(InterfaceListWireless, WirelessInterfaces) {
    // third-party-cert is a sequence inside a record that takes any order. If its id is absent,
    // the name is out of turn: it is skipped with a message, and the end of the block then finds
    // the id missing. A member of static-mac-acl without mac-address fails the whole decode and
    // not just that member.
    run(kSchema, {
        same(kWirelessIf, wlan({}), [](const void *r) {
            auto *w = static_cast<const Wireless_If_Type *>(r);
            // The record has more optional members than one word can mark, so both words must be 0
            // before it can be said that none was given. The values after them come from init and
            // not from the document.
            EXPECT_EQ(w->presence, 0u);
            EXPECT_EQ(w->presence2, 0u);
            EXPECT_EQ(w->mode, 2);
            EXPECT_EQ(w->authtype, 2);
            EXPECT_EQ(w->enctype, 5);
            EXPECT_EQ(w->key, 1);
            EXPECT_EQ(w->threshold, 2346);
            EXPECT_EQ(w->rts_threshold, 2346);
            EXPECT_EQ(text_of(w->eapol_version), "1");
            EXPECT_EQ(text_of(w->wpa_version), "1");
            EXPECT_EQ(w->eap_reauth_period, 3600u);
            EXPECT_EQ(text_of(w->eap_server), "RADIUS");
            EXPECT_EQ(w->eap_protocol, 1);
            EXPECT_EQ(w->eap_tunnel_protocol, 1);
        }),
        {&kWirelessIf, wlan({"<eap-server/>", "<threshold/>", "<mode/>"}), 0,
         encodes(wlan({el("eap-server", "RADIUS"), el("threshold", "2346"), el("mode", "2")})), {}, xsd::agrees, {},
         [](const void *r) {
             // The elements come as eap-server, threshold, mode, but the bits are fixed by the
             // member and not by its place in the document. The place is kept in the order array
             // instead.
             EXPECT_EQ(static_cast<const Wireless_If_Type *>(r)->presence, (1u << 25) | (1u << 20) | (1u << 2));
         }},
        // Children keep their order; the absent ones follow in id order.
        {&kWirelessIf, tree("wireless-if", {el("ssid", "net"), el("enable", "1"), el("mode", "1")}), 0, kSame, {},
         xsd::agrees, {}, [](const void *r) {
             auto order = order_of(static_cast<const Wireless_If_Type *>(r)->order);
             // Compares the first five places and leaves the rest of the array open. ssid has id
             // 5, enable 0 and mode 3, as they were read; after them the absent ids begin with 1
             // and 2.
             EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 5), (std::vector<int>{5, 0, 3, 1, 2}));
         }},
        // The last optional members count in the second presence word.
        {&kWirelessIf, wlan({el("bridge-to-if-name", "br0")}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto *w = static_cast<const Wireless_If_Type *>(r);
             // Code that tests this word alone would take the record for one without optional
             // members. bridge-to-if-name is bit 0 of the second word.
             EXPECT_EQ(w->presence, 0u);
             EXPECT_EQ(w->presence2, 1u);
         }},
        wlan_ok({el("threshold", "256"), el("rts-threshold", "2346"), el("authtype", "0"), el("enctype", "0"),
                 el("if-property", "8"), el("keytype", "2"), el("key", "4")}),
        wlan_fails({el("threshold", "255")}, MGMT_BIND_CONSTRAINT, constraint("Wireless_If_Type.threshold", "255")),
        wlan_fails({el("threshold", "2347")}, MGMT_BIND_CONSTRAINT, constraint("Wireless_If_Type.threshold", "2347")),
        wlan_fails({el("rts-threshold", "255")}, MGMT_BIND_CONSTRAINT,
                   constraint("Wireless_If_Type.rts_threshold", "255")),
        wlan_fails({el("if-property", "7")}, MGMT_BIND_NOT_IN_SET, not_in_set("7")),
        wlan_fails({el("mode", "3")}, MGMT_BIND_CONSTRAINT, constraint("Wireless_If_Type.mode", "3")),
        wlan_fails({el("mode", "-1")}, MGMT_BIND_CONSTRAINT, constraint("Wireless_If_Type.mode", "-1")),
        wlan_fails({el("key", "0")}, MGMT_BIND_CONSTRAINT, constraint("Wireless_If_Type.key", "0")),
        wlan_fails({el("keytype", "0")}, MGMT_BIND_CONSTRAINT, constraint("Wireless_If_Type.keytype", "0")),
        wlan_fails({el("authtype", "12")}, MGMT_BIND_CONSTRAINT, constraint("Wireless_If_Type.authtype", "12")),
        wlan_fails({el("enctype", "6")}, MGMT_BIND_CONSTRAINT, constraint("Wireless_If_Type.enctype", "6")),
        wlan_fails({el("eap-protocol", "4")}, MGMT_BIND_CONSTRAINT, constraint("Wireless_If_Type.eap_protocol", "4")),
        wlan_fails({el("eap-tunnel-protocol", "8")}, MGMT_BIND_CONSTRAINT,
                   constraint("Wireless_If_Type.eap_tunnel_protocol", "8")),
        wlan_fails({"<keytype/>"}, MGMT_BIND_EMPTY_VALUE, kNoContent),
        wlan_ok({el("ssid", chars(32)), el("key1", repeat("k", 300))}),
        wlan_fails({el("ssid", chars(33))}, MGMT_BIND_CONSTRAINT, constraint("Wireless_If_Type.ssid", chars(33))),
        wlan_fails({el("eap-server", repeat("s", 48))}, MGMT_BIND_CONSTRAINT, constraint("Name_Type", repeat("s", 48))),
        wlan_fails({el("bridge-to-if-name", "")}, MGMT_BIND_CONSTRAINT, constraint("Common_Name_Type", "")),
        // Certificate reference.
        wlan_ok({tree("third-party-cert", {el("third-party-cert-id", "99999"), el("third-party-ca-name", "ca")})}),
        wlan_fails({tree("third-party-cert", {el("third-party-cert-id", "100000")})}, MGMT_BIND_CONSTRAINT,
                   constraint("Wireless_If_Type_third_party_cert.third_party_cert_id", "100000")),
        {&kWirelessIf, wlan({tree("third-party-cert", {el("third-party-ca-name", "ca")})}), MGMT_BIND_MISSING_REQUIRED,
         kNotEncoded, {unexpected("third-party-ca-name"), kMissing}},
        // MAC access list: members in a row, no wrapper.
        {&kWirelessIf,
         wlan({tree("static-mac-acl", {tree("member", {el("mac-address", "a")}),
                                       tree("member", {el("name", "b"), el("mac-address", "b")}),
                                       tree("member", {el("mac-address", "c")})})}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto *acl = &static_cast<const Wireless_If_Type *>(r)->static_mac_acl;
             // As in the port's access list, no bit stands for the members and their count has to
             // be asked. The second member has a name in front of its address, and the row expects
             // that back unchanged.
             EXPECT_EQ(acl->presence, 0u);
             auto members = items<Wireless_If_Type_static_mac_acl_member>(acl->member);
             ASSERT_EQ(members.size(), 3u);
             EXPECT_EQ(text_of(members[1]->name), "b");
             EXPECT_EQ(text_of(members[2]->mac_address), "c");
         }},
        {&kWirelessIf, wlan({tree("static-mac-acl", {el("enable", "1"), tree("member", {el("name", "x")})})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // The embedded DHCP server and hotspot blocks.
        wlan_ok({tree("dhcp-server", {el("server-type", "0")}), tree("hotspot", {el("enabled", "0")})}),
        {&kWirelessIf, tree("wireless-if", {el("mode", "1")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
    });
}

// ---- link aggregation ------------------------------------------------------------

const binding_type kLaIf = BINDING_RECORD(la_if, La_If_Type, "la-if");

// Returns the eleven required children with one of them replaced, or with none when member is
// empty, because no child starts with an empty tag. member-list has to stay last in this list:
// la_members replaces whatever stands at the back.
std::vector<std::string> la_required(const std::string &member, const std::string &value) {
    std::vector<std::string> children{el("if-num", "3"), el("if-dev-name", "bond0"), el("mode", "2"),
                                      el("if-property", "1"), el("ip", "10.0.0.1"), el("netmask", "255.255.255.0"),
                                      el("mtu", "1500"), el("auto-negotiation", "1"), el("link-speed", "1000"),
                                      el("full-duplex", "1"),
                                      tree("member-list", {tree("member", {el("if-dev-name", "eth1")})})};
    // Just the start of each child is compared, so the member inside member-list cannot match by
    // accident. la_required("member-list", "") turns the whole list, with the member in it, into
    // one empty element.
    for (std::string &c : children)
        if (c.rfind("<" + member + ">", 0) == 0) c = value.empty() ? "<" + member + "/>" : el(member, value);
    return children;
}
// Without arguments this is the smallest record that decodes. Rows with optional members pass two
// empty strings first, which replace nothing and only make room for the third argument.
std::string la(const std::string &member = "", const std::string &value = "",
               const std::vector<std::string> &more = {}) {
    return tree("la-if", la_required(member, value) + more);
}

// The required members with the member list replaced by `members`.
std::string la_members(const std::vector<std::string> &members) {
    // Asks for the children unchanged and then overwrites the last one, so the other ten stay
    // valid and a refusal comes from the members given.
    std::vector<std::string> children = la_required("", "");
    children.back() = tree("member-list", members);
    return tree("la-if", children);
}

class InterfaceListLinkAggregation : public BindingTest {};

// mode and if-property are sets with gaps: 4 is a mode and 3 is not, 8 is an accepted property
// while 4 and 7 are refused. An empty mtu takes 1500 here, whereas the mtu of a port has no
// default and fails when it is empty.
TEST_F(InterfaceListLinkAggregation, AggregatedLinks) {
    // A member has one single child, if-dev-name, and such a record takes each occurrence in turn.
    // That is why eth2 replaces eth1 without a message, where a repeated child of the link itself
    // would be refused as a duplicate. An empty member fails even when a valid one follows it.
    run(kSchema, {
        same(kLaIf, la(), [](const void *r) {
            auto *l = static_cast<const La_If_Type *>(r);
            // No optional member was in the document, so the two values of 1 below are defaults
            // set by init.
            EXPECT_EQ(l->presence, 0u);
            EXPECT_EQ(l->enabled, 1);
            EXPECT_EQ(l->dos_prevention, 1);
        }),
        same(kLaIf, la("mode", "4")),
        fails(kLaIf, la("mode", "3"), MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        {&kLaIf, la("mode", ""), 0, encodes(la("mode", "2"))},
        same(kLaIf, la("if-property", "8")),
        fails(kLaIf, la("if-property", "4"), MGMT_BIND_NOT_IN_SET, not_in_set("4")),
        fails(kLaIf, la("if-property", "7"), MGMT_BIND_NOT_IN_SET, not_in_set("7")),
        same(kLaIf, la("link-speed", "2500")),
        fails(kLaIf, la("link-speed", "40000"), MGMT_BIND_NOT_IN_SET, not_in_set("40000")),
        same(kLaIf, la("mtu", "68")),
        same(kLaIf, la("mtu", "9000")),
        fails(kLaIf, la("mtu", "67"), MGMT_BIND_CONSTRAINT, constraint("La_If_Type.mtu", "67")),
        fails(kLaIf, la("mtu", "9001"), MGMT_BIND_CONSTRAINT, constraint("La_If_Type.mtu", "9001")),
        {&kLaIf, la("mtu", ""), 0, encodes(la("mtu", "1500"))},
        {&kLaIf, la("", "", {"<ip-node-type/>", "<mac-address-enable/>", "<dos-prevention/>", "<enabled/>"}), 0,
         encodes(la("", "", {el("ip-node-type", "IP4_ONLY"), el("mac-address-enable", "0"), el("dos-prevention", "1"),
                             el("enabled", "1")})),
         {}, xsd::agrees, {}, [](const void *r) {
             // Four empty elements with defaults give the four bits 0, 1, 2 and 4.
             // intra-inspection in the next row has no default, so there the same empty form is an
             // error.
             EXPECT_EQ(static_cast<const La_If_Type *>(r)->presence, (1u << 1) | (1u << 2) | (1u << 4) | 1u);
         }},
        fails(kLaIf, la("", "", {"<intra-inspection/>"}), MGMT_BIND_EMPTY_VALUE, kNoContent),
        fails(kLaIf, la("member-list", ""), MGMT_BIND_CONSTRAINT,
              constraint("La_If_Type_member_list._elemList.count", "0")),
        // A member keeps its last device name; one without any fails.
        {&kLaIf, la_members({tree("member", {el("if-dev-name", "eth1"), el("if-dev-name", "eth2")})}), 0,
         encodes(la_members({tree("member", {el("if-dev-name", "eth2")})})), {}, xsd::binding_only},
        fails(kLaIf, la_members({"<member/>", tree("member", {el("if-dev-name", "eth2")})}), MGMT_BIND_MISSING_REQUIRED,
              kMissing),
        {&kLaIf, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("If_Dev_Type", "")}, xsd::agrees, [](void *r) {
             auto *l = static_cast<La_If_Type *>(r);
             // The link's own fields are made valid first, so that the empty name refused is that
             // of the member. mode and mtu need no value here, because init has given them
             // defaults that pass.
             l->if_dev_name.text = heap_text("bond0");
             l->if_property = 1;
             l->link_speed = 10;
             // The new member has no device name, and it can be put in the list like that. The
             // rule is applied when the link is written, which is where this row expects the
             // error.
             auto *member = new_record<La_If_Type_member_list_member>(La_If_Type_member_list_member_init);
             _mgmtapi_append_cobj(La_If_Type_member_list_append, &l->member_list, member);
         }},
        // The IPv6 settings of a link (bit 10), and a missing ip: a note, all 22 ids in the order.
        same(kLaIf, la("", "", {tree("ip6-if", {el("mtu", "1500")})}),
             [](const void *r) { EXPECT_EQ(static_cast<const La_If_Type *>(r)->presence, 1u << 10); }),
        {&kLaIf, tree("la-if", {el("if-num", "3"), el("mtu", "1500")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
    });
}

// ---- secondary addresses and the DHCP server ------------------------------------

const binding_type kSecondaryIps = BINDING_RECORD(secondary_ip_list, Secondary_Ip_List_Type, "secondary-ip-list");
const binding_type kDhcpServer = BINDING_RECORD(Dhcp_Server_Type, Dhcp_Server_Type, "dhcp-server");

std::string pool(const std::string &start, const std::string &end) {
    return tree("address-pool", {el("start-ip", start), el("end-ip", end)});
}
std::string pools(size_t n) {
    std::vector<std::string> list;
    for (size_t i = 0; i < n; ++i) list.push_back(pool("10.0.0." + std::to_string(i + 1), "10.0.0.200"));
    return tree("address-pool-list", list);
}
// Type 1 with one pool is the least a server with settings needs, since address-pool-list may not
// be empty. The settings are a sequence, so the caller has to pass them in schema order; one that
// comes too late is skipped.
std::string server(const std::vector<std::string> &settings) {
    return tree("dhcp-server", std::vector<std::string>{el("server-type", "1"), pools(1)} + settings);
}
// code and type have ranges and are the parts the rows vary. None of the four children is left
// out, because an option without its value fails for a missing member before it can be compared.
std::string option(const std::string &code, const std::string &type) {
    return tree("custom-option", {el("code", code), el("name", "o"), el("type", type), el("value", "v")});
}
// Meaningful only when choice.tag is 1. With a relay the tag is 2 and u holds relay_server_ip
// instead. The function does not look at the tag, so it fits documents that are known to have a
// pool list.
const Dhcp_Server_Type_3 &settings_of(const void *r) {
    return static_cast<const Dhcp_Server_Type *>(r)->choice.u.group_1;
}

class InterfaceListDhcp : public BindingTest {};

TEST_F(InterfaceListDhcp, SecondaryAddresses) {
    run(kSchema, {
        same(kSecondaryIps, "<secondary-ip-list/>",
             [](const void *r) { EXPECT_EQ(static_cast<const Secondary_Ip_List_Type *>(r)->_elemList.count, 0u); }),
        // Children in any order, kept in that order.
        same(kSecondaryIps,
             tree("secondary-ip-list", {tree("secondary-ip", {el("netmask", "255.255.255.0"), el("ip", "10.0.1.1")}),
                                        tree("secondary-ip", {el("ip", "10.0.2.1"), el("netmask", "0.0.0.0")})}),
             [](const void *r) {
                 auto ips = items<Secondary_Ip_List_Type_secondary_ip>(
                     static_cast<const Secondary_Ip_List_Type *>(r)->_elemList);
                 ASSERT_EQ(ips.size(), 2u);
                 EXPECT_EQ(order_of(ips[0]->order), (std::vector<int>{1, 0}));
                 EXPECT_EQ(ips[0]->netmask, 24);
                 EXPECT_EQ(ips[1]->netmask, 0);
             }),
        {&kSecondaryIps, tree("secondary-ip-list", {tree("secondary-ip", {el("ip", "10.0.1.1")})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kSecondaryIps, tree("secondary-ip-list", {tree("secondary-ip", {el("netmask", "255.0.255.0")})}),
              MGMT_BIND_NOT_IN_SET, not_in_set("255.0.255.0")),
        fails(kSecondaryIps, tree("secondary-ip-list", {tree("secondary-ip", {"<netmask/>"})}), MGMT_BIND_NOT_IN_SET,
              not_in_set("")),
        // At most 2048 on writing.
        {&kSecondaryIps, "", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Secondary_Ip_List_Type._elemList.count", "2049")}, xsd::agrees, [](void *r) {
             // One entry more than a list may have when it is written. Appending does not stop at
             // the limit, so a caller can build such a list and learns of it from the status of
             // the write. The entries need no addresses, as the expected message is about the
             // count.
             for (int i = 0; i < 2049; ++i) {
                 auto *ip = new_record<Secondary_Ip_List_Type_secondary_ip>(secondary_ip_init);
                 _mgmtapi_append_cobj(secondary_ip_list_append, r, ip);
             }
         }},
    });
}

// server-type may be followed by one of two things: a group of settings that begins with
// address-pool-list, or a run of relay addresses. With neither the record is complete too. Inside
// the group the decoder only moves forward, so after domain-name a reserved-address-list finds no
// place and its bit stays clear.
TEST_F(InterfaceListDhcp, Servers) {
    // One pool more than the six a list takes. The expected text is made from the same vector
    // without its last entry.
    std::vector<std::string> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(pool("10.0.0." + std::to_string(i + 1), "10.0.0.9"));
    // One option more than the 255 that are kept; the row expects the first 255 back and a message
    // for the one left over.
    std::vector<std::string> options(256, option("1", "1"));
    // 2147483648 for lease-time fits the field and breaks the facet, so it is a constraint error
    // and not a value that is too big. lease-time, use-dns-as-wins and one-lease-per-client have
    // defaults for an empty element; time-offset has none and fails.
    run(kSchema, {
        // No DHCP service: the server type alone.
        same(kDhcpServer, tree("dhcp-server", {el("server-type", "0")}),
             [](const void *r) { EXPECT_EQ(static_cast<const Dhcp_Server_Type *>(r)->presence, 0u); }),
        fails(kDhcpServer, tree("dhcp-server", {el("server-type", "4")}), MGMT_BIND_CONSTRAINT,
              constraint("Dhcp_Server_Type.server_type", "4")),
        fails(kDhcpServer, "<dhcp-server/>", MGMT_BIND_MISSING_REQUIRED, kMissing),
        same(kDhcpServer, server({el("lease-time", "28800")}), [](const void *r) {
            auto *d = static_cast<const Dhcp_Server_Type *>(r);
            // Two records take part in presence. Bit 0 of the server says that the choice is
            // there, and bit 4 of the settings stands for lease-time. The pool list is a required
            // member of the settings and has no bit, so its count is checked instead.
            EXPECT_EQ(d->presence, 1u);
            EXPECT_EQ(d->choice.tag, 1);
            EXPECT_EQ(settings_of(r).presence, 1u << 4);
            EXPECT_EQ(settings_of(r).address_pool_list._elemList.count, 1u);
        }),
        // Every setting in order.
        same(kDhcpServer,
             server({tree("reserved-address-list", {tree("reserved-address", {el("mac-address", "m"),
                                                                              el("host-name", "h"),
                                                                              el("reserved-ip", "10.0.0.5")})}),
                     el("domain-name", "example.com"), tree("dns-server-list", {el("dns-entry", "10.0.0.53")}),
                     tree("wins-server-list", {el("wins-server", "10.0.0.54")}), el("lease-time", "2147483647"),
                     el("use-dns-as-wins", "0"), el("one-lease-per-client", "1"), el("gateway-ip", "10.0.0.1"),
                     el("tftp-server-ip", "10.0.0.2"), el("tftp-server-name", "boot"), el("tftp-boot-filename", "pxe"),
                     el("time-offset", "-3600"), el("vendor-spec", "x"),
                     tree("sip-server", {el("ip-entry", "10.0.0.3")}), "<capwap-ac-v4/>", el("dhcp-state", "8"),
                     option("255", "10")}),
             [](const void *r) { EXPECT_EQ(settings_of(r).presence, 0xffffu); }),
        // A relay to up to three servers.
        same(kDhcpServer,
             tree("dhcp-server", {el("server-type", "2"), el("relay-server-ip", "10.0.0.1"),
                                  el("relay-server-ip", "10.0.0.2")}),
             [](const void *r) {
                 auto *d = static_cast<const Dhcp_Server_Type *>(r);
                 EXPECT_EQ(d->choice.tag, 2);
                 // n is the number of slots in use in a fixed array with room for three. A fourth
                 // address, in the next row, is skipped with a message, unlike the third slot in
                 // the engine's bounds record, which fails the decode.
                 EXPECT_EQ(d->choice.u.relay_server_ip.n, 2u);
             }),
        {&kDhcpServer,
         tree("dhcp-server", {el("server-type", "2"), el("relay-server-ip", "10.0.0.1"),
                              el("relay-server-ip", "10.0.0.2"), el("relay-server-ip", "10.0.0.3"),
                              el("relay-server-ip", "10.0.0.4")}),
         0,
         encodes(tree("dhcp-server", {el("server-type", "2"), el("relay-server-ip", "10.0.0.1"),
                                      el("relay-server-ip", "10.0.0.2"), el("relay-server-ip", "10.0.0.3")})),
         {unexpected("relay-server-ip")}, xsd::binding_only},
        // Empty settings with their defaults.
        {&kDhcpServer, server({"<lease-time/>", "<use-dns-as-wins/>", "<one-lease-per-client/>"}), 0,
         encodes(server({el("lease-time", "28800"), el("use-dns-as-wins", "1"), el("one-lease-per-client", "0")})), {},
         xsd::agrees, {}, [](const void *r) { EXPECT_EQ(settings_of(r).presence, 0x70u); }},
        {&kDhcpServer, server({}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // The values are those of the row before, but here they come from init and the
             // elements were not in the document. Their bits are clear, so nothing is written for
             // them and the text stays the same.
             EXPECT_EQ(settings_of(r).lease_time, 28800u);
             EXPECT_EQ(settings_of(r).use_dns_as_wins, 1);
         }},
        fails(kDhcpServer, server({el("lease-time", "0")}), MGMT_BIND_CONSTRAINT,
              constraint("Dhcp_Server_Type_3.lease_time", "0")),
        fails(kDhcpServer, server({el("lease-time", "2147483648")}), MGMT_BIND_CONSTRAINT,
              constraint("Dhcp_Server_Type_3.lease_time", "2147483648")),
        fails(kDhcpServer, server({el("dhcp-state", "9")}), MGMT_BIND_CONSTRAINT,
              constraint("Dhcp_Server_Type_3.dhcp_state", "9")),
        fails(kDhcpServer, server({"<time-offset/>"}), MGMT_BIND_EMPTY_VALUE, kNoContent),
        // Address pools: one to six; the seventh is skipped, its children noted.
        fails(kDhcpServer, tree("dhcp-server", {el("server-type", "1"), "<address-pool-list/>"}), MGMT_BIND_CONSTRAINT,
              constraint("Dhcp_Server_Type_3_address_pool_list._elemList.count", "0")),
        {&kDhcpServer, tree("dhcp-server", {el("server-type", "1"), tree("address-pool-list", seven)}), 0,
         encodes(tree("dhcp-server",
                      {el("server-type", "1"),
                       tree("address-pool-list", std::vector<std::string>(seven.begin(), seven.begin() + 6))})),
         {unexpected("start-ip"), unexpected("end-ip")}, xsd::binding_only},
        {&kDhcpServer, tree("dhcp-server", {el("server-type", "1"), pools(6)}), 0, kSame},
        {&kDhcpServer,
         tree("dhcp-server",
              {el("server-type", "1"),
               tree("address-pool-list", {tree("address-pool", {el("start-ip", "10.0.0.1")})})}),
                   MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // Custom options.
        fails(kDhcpServer, server({option("0", "1")}), MGMT_BIND_CONSTRAINT,
              constraint("Dhcp_Server_Type_3_custom_option.code", "0")),
        fails(kDhcpServer, server({option("1", "11")}), MGMT_BIND_CONSTRAINT,
              constraint("Dhcp_Server_Type_3_custom_option.type", "11")),
        fails(kDhcpServer, server({tree("custom-option", {el("code", "1"), el("name", "o"), el("type", "1")})}),
              MGMT_BIND_MISSING_REQUIRED, kMissing),
        {&kDhcpServer, server(options), 0,
         encodes(server(std::vector<std::string>(options.begin(), options.begin() + 255))),
         {unexpected("custom-option")},
         xsd::binding_only, {}, [](const void *r) { EXPECT_EQ(settings_of(r).custom_option.count, 255u); }},
        // An element out of order ends the settings.
        {&kDhcpServer,
         server({el("domain-name", "example.com"), "<reserved-address-list/>"}), 0,
         encodes(server({el("domain-name", "example.com")})), {unexpected("reserved-address-list")}, xsd::binding_only,
         {}, [](const void *r) { EXPECT_EQ(settings_of(r).presence, 1u << 1); }},
        // Written by hand.
        {&kDhcpServer, "", 0, encodes(tree("dhcp-server", {el("server-type", "0")})), {}, xsd::agrees, [](void *r) {
             auto *d = static_cast<Dhcp_Server_Type *>(r);
             d->presence = 1;  // a choice left at tag 0 writes nothing
         }},
        {&kDhcpServer, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("3")}, xsd::agrees, [](void *r) {
             // Bit 0 promises a choice and the tag has to keep the promise: 3 names no alternative
             // and is refused, while tag 0 with the same bit passed in the row before. The writer
             // thus takes 0 as nothing chosen and other unknown numbers as errors.
             auto *d = static_cast<Dhcp_Server_Type *>(r);
             d->presence = 1;
             d->choice.tag = 3;
         }},
        {&kDhcpServer, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Dhcp_Server_Type.server_type", "4")},
         xsd::agrees, [](void *r) { static_cast<Dhcp_Server_Type *>(r)->server_type = 4; }},
        {&kDhcpServer, "", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Dhcp_Server_Type_3.custom_option.count", "256")}, xsd::agrees, [](void *r) {
             auto *d = static_cast<Dhcp_Server_Type *>(r);
             d->server_type = 1;
             d->presence = 1;
             d->choice.tag = 1;
             // The tag selects the settings but does not prepare them. They lie inside the choice
             // and get an init of their own, after which their lists can be appended to. A failed
             // init ends the function here and leaves the rest undone.
             ASSERT_EQ(_mgmtapi_new_cobj(Dhcp_Server_Type_3_init, &d->choice.u.group_1), 0);
             // One pool is needed, because an empty pool list is refused as well and would hide
             // the error about the options.
             auto *p = new_record<Dhcp_Server_Type_3_address_pool_list_address_pool>(
                 Dhcp_Server_Type_3_address_pool_list_address_pool_init);
             _mgmtapi_append_cobj(Dhcp_Server_Type_3_address_pool_list_append,
                                  &d->choice.u.group_1.address_pool_list, p);
             for (int i = 0; i < 256; ++i) {
                 auto *o = new_record<Dhcp_Server_Type_3_custom_option>(Dhcp_Server_Type_3_custom_option_init);
                 // 0 is outside the range of code, so it is set to 1 to leave the count of 256 as
                 // the thing refused.
                 o->code = 1;
                 o->type = 1;
                 // custom_option is a plain list in the settings, not a record with _elemList as
                 // the pool list is, so it goes through the helper that takes a list by reference.
                 append(d->choice.u.group_1.custom_option, o);
             }
         }},
    });
}

// ---- external settings --------------------------------------------------------------

const binding_type kExternal = BINDING_RECORD(External_If_Type, External_If_Type, "external-if");
const binding_type kPppoe = BINDING_RECORD(Pppoe_Client_Type, Pppoe_Client_Type, "pppoe-client");
const binding_type kMape = BINDING_RECORD(MAPE_Client_Type, MAPE_Client_Type, "mape-client");
const binding_type kDhcpClient = BINDING_RECORD(Dhcp_Client_Type, Dhcp_Client_Type, "dhcp-client");
const binding_type kQos = BINDING_RECORD(Qos_Type, Qos_Type, "qos");

// The client stands between external-type and ddns, where the sequence expects it. It is a vector
// so that the default, an empty one, leaves just the two required elements; external("1") is then
// the smallest record that decodes.
std::string external(const std::string &type, const std::vector<std::string> &client = {}) {
    return tree("external-if", std::vector<std::string>{el("external-type", type)} + client +
                                    std::vector<std::string>{el("ddns", "0")});
}
// The twelve required members of a PPPoE client, then `more`.
std::string pppoe(const std::vector<std::string> &more) {
    // Rows about optional members or a successful decode need all twelve, since a client with a
    // user name and password alone fails. Rows about one bad value can do with a single element,
    // because the value is refused before missing members are looked for.
    return tree("pppoe-client",
                std::vector<std::string>{el("user-name", "u"), el("password", "p"), el("dial-on-demand", "0"),
                                         el("idle-timeout", "20"), el("retry-delay", "60"), el("retry-enable", "1"),
                                         el("retry-num", "6"), el("retry-interval", "10"), el("unique", "0"),
                                         el("static-ip-enable", "0"), el("auth-retry", "3"),
                                         el("auth-timeout", "20")} +
                     more);
}
std::string mape(const std::vector<std::string> &more) {
    // The five required members; rule-request-timeout is optional and goes in more. The rule
    // server has to match the pattern of Domain_Type, which refuses the bare word rules, so the
    // text here is a full domain name.
    return tree("mape-client", std::vector<std::string>{el("vendor", "v"), el("rule-server", "rules.example.com"),
                                                        el("mape-mtu", "1460"), el("renew-period", "1440"),
                                                        el("skip-ssl-verification", "0")} +
                                    more);
}

class InterfaceListExternal : public BindingTest {};

// The record is a sequence, so a ddns that comes first is skipped while external-type is awaited,
// and the end then reports the missing element: one mistake, two messages. An empty external-type
// takes 1 and an empty ddns takes 0. external-type is refused at 0 and at 5, while 1, 2 and 4
// pass.
TEST_F(InterfaceListExternal, ExternalSettings) {
    // Messages for secret types leave the value out, for the password with 193 characters and for
    // auth-token with 514 alike. The QoS rows show both kinds of check on one incomplete document:
    // 40000000 passes its facet and fails for the missing members, 40000001 already fails at the
    // facet.
    run(kSchema, {
        same(kExternal, external("1"),
             [](const void *r) { EXPECT_EQ(static_cast<const External_If_Type *>(r)->presence, 0u); }),
        // The type number is not tied to the client.
        same(kExternal, external("2", {pppoe({})}), [](const void *r) {
            auto *e = static_cast<const External_If_Type *>(r);
            EXPECT_EQ(e->presence, 1u);
            // Tag 2 is the PPPoE client, and that external-type is 2 as well is chance. A later
            // row has type 2 with a DHCP client, whose tag is 1. Code that needs to know the
            // client has to read the tag.
            EXPECT_EQ(e->choice.tag, 2);
        }),
        same(kExternal, external("4", {mape({})})),
        same(kExternal, external("2", {tree("dhcp-client", {el("host-name", "h"), el("force-renew", "1")})})),
        {&kExternal, tree("external-if", {"<external-type/>", "<ddns/>"}), 0, encodes(external("1"))},
        fails(kExternal, tree("external-if", {el("external-type", "1")}), MGMT_BIND_MISSING_REQUIRED, kMissing),
        {&kExternal, tree("external-if", {el("ddns", "0")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded,
         {unexpected("ddns"), kMissing}},
        fails(kExternal, external("0"), MGMT_BIND_CONSTRAINT, constraint("External_If_Type.external_type", "0")),
        fails(kExternal, external("5"), MGMT_BIND_CONSTRAINT, constraint("External_If_Type.external_type", "5")),
        // A second client is unexpected where only ddns may come.
        {&kExternal, external("2", {"<dhcp-client/>", pppoe({})}), 0, encodes(external("2", {"<dhcp-client/>"})),
         {unexpected("pppoe-client")}, xsd::binding_only},
        // Built by hand: tag 0 writes nothing, an unknown tag fails.
        {&kExternal, "", 0, encodes(external("1")), {}, xsd::agrees,
         [](void *r) { static_cast<External_If_Type *>(r)->presence = 1; }},
        {&kExternal, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("4")}, xsd::agrees, [](void *r) {
             auto *e = static_cast<External_If_Type *>(r);
             e->presence = 1;
             // There are three clients, with tags 1 to 3, so 4 is the first number that names
             // none. Bit 0 has to be set for this test, since it marks the choice as given.
             e->choice.tag = 4;
         }},
        // The interface hooks' DHCP client: cleared, written empty.
        {&kExternal, "", 0, encodes(external("2", {"<dhcp-client/>"})), {}, xsd::agrees, [](void *r) {
             auto *e = static_cast<External_If_Type *>(r);
             e->external_type = 2;
             e->presence = 1;
             // Prepares the choice before a client is picked. The tag is set afterwards, because
             // the init starts the choice anew and would undo it.
             ASSERT_EQ(_mgmtapi_new_cobj(external_if_client_init, &e->choice), 0);
             // Tag 1 is the DHCP client. None of its members is required and none is filled in, so
             // the writer makes an empty dhcp-client, which is a valid request for an address
             // without further options.
             e->choice.tag = 1;
         }},
        // PPPoE client.
        {&kPppoe, tree("pppoe-client", {el("user-name", "u"), el("password", "p")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        same(kPppoe, pppoe({el("force-timeout", "84600")})),
        same(kPppoe, pppoe({})),
        {&kPppoe, pppoe({"<use-peer-dns/>", "<no-send-ip/>"}), 0,
         encodes(pppoe({el("use-peer-dns", "1"), el("no-send-ip", "0")}))},
        fails(kPppoe, pppoe({el("force-timeout", "84601")}), MGMT_BIND_CONSTRAINT,
              constraint("Pppoe_Client_Type.force_timeout", "84601")),
        fails(kPppoe, tree("pppoe-client", {el("retry-num", "0")}), MGMT_BIND_CONSTRAINT,
              constraint("Pppoe_Client_Type.retry_num", "0")),
        fails(kPppoe, tree("pppoe-client", {el("retry-num", "61")}), MGMT_BIND_CONSTRAINT,
              constraint("Pppoe_Client_Type.retry_num", "61")),
        fails(kPppoe, tree("pppoe-client", {el("retry-interval", "1201")}), MGMT_BIND_CONSTRAINT,
              constraint("Pppoe_Client_Type.retry_interval", "1201")),
        fails(kPppoe, tree("pppoe-client", {el("auth-retry", "21")}), MGMT_BIND_CONSTRAINT,
              constraint("Pppoe_Client_Type.auth_retry", "21")),
        fails(kPppoe, tree("pppoe-client", {el("retry-delay", "3601")}), MGMT_BIND_CONSTRAINT,
              constraint("Pppoe_Client_Type.retry_delay", "3601")),
        // The password never shows in a message.
        fails(kPppoe, tree("pppoe-client", {el("password", repeat("s", 193))}), MGMT_BIND_CONSTRAINT,
              secret_constraint("Encrypt_String_192_Type")),
        {&kPppoe, pppoe({tree("auto-restart", {"<day/>", el("enabled", "1")})}), 0,
         encodes(pppoe({tree("auto-restart", {el("day", "7"), el("enabled", "1")})}))},
        fails(kPppoe, pppoe({tree("auto-restart", {el("day", "8")})}), MGMT_BIND_CONSTRAINT,
              constraint("Auto_Restart_Type.day", "8")),
        fails(kPppoe, pppoe({tree("auto-restart", {el("hour", "24")})}), MGMT_BIND_CONSTRAINT,
              constraint("Auto_Restart_Type.hour", "24")),
        fails(kPppoe, pppoe({tree("auto-restart", {el("minute", "60")})}), MGMT_BIND_CONSTRAINT,
              constraint("Auto_Restart_Type.minute", "60")),
        // MAP-E client.
        {&kMape, tree("mape-client", {"<vendor/>", "<rule-server/>", "<mape-mtu/>", "<renew-period/>",
                                      "<skip-ssl-verification/>"}),
         0,
         encodes(tree("mape-client", {el("vendor", "OCN"), el("rule-server", "rule.mape.example.net"),
                                      el("mape-mtu", "1460"), el("renew-period", "1440"),
                                      el("skip-ssl-verification", "0")}))},
        same(kMape, mape({el("rule-request-timeout", "4294967295")})),
        same(kMape, tree("mape-client", {el("mape-mtu", "68"), el("renew-period", "720"), el("vendor", "v"),
                                         el("rule-server", "r.example.com"), el("skip-ssl-verification", "1")})),
        fails(kMape, tree("mape-client", {el("mape-mtu", "9001")}), MGMT_BIND_CONSTRAINT,
              constraint("MAPE_Client_Type.mape_mtu", "9001")),
        fails(kMape, tree("mape-client", {el("mape-mtu", "67")}), MGMT_BIND_CONSTRAINT,
              constraint("MAPE_Client_Type.mape_mtu", "67")),
        fails(kMape, tree("mape-client", {el("renew-period", "719")}), MGMT_BIND_CONSTRAINT,
              constraint("MAPE_Client_Type.renew_period", "719")),
        fails(kMape, tree("mape-client", {el("renew-period", "1441")}), MGMT_BIND_CONSTRAINT,
              constraint("MAPE_Client_Type.renew_period", "1441")),
        fails(kMape, tree("mape-client", {el("rule-server", "rules")}), MGMT_BIND_PATTERN,
              pattern("Domain_Type", "rules")),
        // DHCP client and QoS.
        same(kDhcpClient, tree("dhcp-client", {el("lease-time", "1")})),
        same(kDhcpClient, tree("dhcp-client", {el("lease-time", "2147483647"), el("auth-token", "t")})),
        fails(kDhcpClient, tree("dhcp-client", {el("lease-time", "0")}), MGMT_BIND_CONSTRAINT,
              constraint("Dhcp_Client_Type.lease_time", "0")),
        fails(kDhcpClient, tree("dhcp-client", {el("lease-time", "2147483648")}), MGMT_BIND_CONSTRAINT,
              constraint("Dhcp_Client_Type.lease_time", "2147483648")),
        fails(kDhcpClient, tree("dhcp-client", {"<lease-time/>"}), MGMT_BIND_EMPTY_VALUE, kNoContent),
        fails(kDhcpClient, tree("dhcp-client", {el("auth-token", repeat("t", 514))}), MGMT_BIND_CONSTRAINT,
              secret_constraint("Encrypt_String_513_Type")),
        {&kQos, tree("qos", {el("max-link-bandwidth", "40000000")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kQos, tree("qos", {el("max-link-bandwidth", "40000001")}), MGMT_BIND_CONSTRAINT,
              constraint("Qos_Type.max_link_bandwidth", "40000001")),
    });
}

// ---- IPv6 settings and the DHCPv6 server ----------------------------------------------

const binding_type kIp6 = BINDING_RECORD(Ip6_If_Type, Ip6_If_Type, "ip6-if");
const binding_type kAdvert = BINDING_RECORD(Advert_Conf_Type, Advert_Conf_Type, "advert-conf");
// Has the same root element as kExternal but is another record with other members, so the
// descriptor and not the document decides which decoder is used.
const binding_type kExternal6 = BINDING_RECORD(External6_If_Type, External6_If_Type, "external-if");
const binding_type kDhcp6 = BINDING_RECORD(Dhcp6_Server_Type, Dhcp6_Server_Type, "dhcp6-server");

// mtu is the one required member, and 1500 is the largest that passes: 1501 is refused, as is 1279
// below the smallest, 1280.
std::string ip6(const std::vector<std::string> &more) {
    return tree("ip6-if", std::vector<std::string>{el("mtu", "1500")} + more);
}
// send-advert is the one required member. The others have defaults or may be absent, and the
// record takes them in any order, as the row with advert-mtu in front shows.
std::string advert(const std::vector<std::string> &more) {
    return tree("advert-conf", std::vector<std::string>{el("send-advert", "1")} + more);
}
// The network address alone makes a complete prefix. Lifetimes and flags are optional, and the
// fields hold defaults when the elements are absent.
std::string prefix(const std::vector<std::string> &more) {
    return tree("advert-prefix", std::vector<std::string>{el("ip6-network-addr", "2001:db8::/64")} + more);
}
// query holds the children of the innermost block only; the prefix-delegation client and the
// external settings around it are complete. A failure therefore comes from the query block, which
// needs more than enable to be accepted.
std::string pd(const std::vector<std::string> &query) {
    return tree("external-if", {el("external-type", "1"), el("autoconf", "0"),
                                tree("dhcp6-client-pd", {el("rapid-commit", "1"),
                                                         tree("query-for-non-temporary-address", query)})});
}
// No pool is added here, unlike in server, because address6-pool-list is optional among the DHCPv6
// settings. A single setting after the type is enough, but several still have to come in schema
// order.
std::string server6(const std::vector<std::string> &settings) {
    return tree("dhcp6-server", std::vector<std::string>{el("server-type", "1")} + settings);
}
// The number is written in decimal and read as hexadecimal, so pool6(256) starts at 2001:db8::257,
// which is still a valid address. The start can lie past the fixed end ::ff; the binding does not
// compare the two.
std::string pool6(int i) {
    return tree("address6-pool",
                {el("start-ip6", "2001:db8::" + std::to_string(i + 1)), el("end-ip6", "2001:db8::ff")});
}
// The two prefixes are written without a length, which has an element of its own. Lengths 1 and
// 127 pass, 0 and 128 are refused.
std::string prefix_pool(const std::string &length) {
    return tree("prefix6-pool-list", {tree("prefix6-pool", {el("start-prefix6", "2001:db8:1::"),
                                                            el("end-prefix6", "2001:db8:9::"),
                                                            el("prefix-length", length)})});
}
// A reservation list of one entry with the children `children`.
std::string reservations6(const std::vector<std::string> &children) {
    return tree("reserved-address6-list", {tree("reserved-address6", children)});
}
// As with settings_of, the result has a meaning only when the tag is 1, and the function does not
// check that.
const Dhcp6_Server_Type_3 &settings6_of(const void *r) {
    return static_cast<const Dhcp6_Server_Type *>(r)->choice.u.group_1;
}

class InterfaceListIp6 : public BindingTest {};

// The address types differ in what they allow: default-gateway refuses a prefix length, as in
// fe80::1/64, while a static address takes one up to 128 and may have a name and a bar in front. A
// static address is a sequence that begins with ip6-addr, so advert-prefix alone is skipped first
// and the address is then reported missing.
TEST_F(InterfaceListIp6, Ip6Settings) {
    // For advert-retrans-time 4294967296 breaks the facet instead of being too big, so its field
    // is wider than 32 bits; the aging-time of a bridge reports the same number as too big.
    // ia-id-string must have eight characters: seven and nine are refused, and eight times z
    // passes, so the characters are not held to hexadecimal digits.
    run(kSchema, {
        same(kIp6, ip6({}), [](const void *r) {
            auto *i = static_cast<const Ip6_If_Type *>(r);
            // hop_limit and dad_transmit below come from init. mtu gets no such default: a record
            // made by hand has 0 there and cannot be written until a valid mtu is set.
            EXPECT_EQ(i->presence, 0u);
            EXPECT_EQ(i->hop_limit, 64);
            EXPECT_EQ(i->dad_transmit, 1);
        }),
        same(kIp6, tree("ip6-if", {el("mtu", "1280"), el("hop-limit", "255"), el("dad-transmit", "10"),
                                   el("default-gateway", "fe80::1")})),
        fails(kIp6, tree("ip6-if", {el("mtu", "1279")}), MGMT_BIND_CONSTRAINT, constraint("Ip6_If_Type.mtu", "1279")),
        fails(kIp6, tree("ip6-if", {el("mtu", "1501")}), MGMT_BIND_CONSTRAINT, constraint("Ip6_If_Type.mtu", "1501")),
        {&kIp6, tree("ip6-if", {el("hop-limit", "1")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kIp6, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Ip6_If_Type.mtu", "0")}, xsd::agrees,
         [](void *) {}},
        {&kIp6, ip6({"<hop-limit/>", "<dad-transmit/>"}), 0,
         encodes(ip6({el("hop-limit", "64"), el("dad-transmit", "1")})),
         {}, xsd::agrees, {}, [](const void *r) { EXPECT_EQ(static_cast<const Ip6_If_Type *>(r)->presence, 0xcu); }},
        fails(kIp6, ip6({el("hop-limit", "0")}), MGMT_BIND_CONSTRAINT, constraint("Ip6_If_Type.hop_limit", "0")),
        fails(kIp6, ip6({el("dad-transmit", "11")}), MGMT_BIND_CONSTRAINT,
              constraint("Ip6_If_Type.dad_transmit", "11")),
        fails(kIp6, ip6({el("default-gateway", "fe80::1/64")}), MGMT_BIND_PATTERN, pattern("Ip6_Type", "fe80::1/64")),
        // Static addresses.
        same(kIp6, ip6({tree("static-addr6-list",
                             {tree("static-addr6", {el("ip6-addr", "2001:db8::1/64")}),
                              tree("static-addr6", {el("ip6-addr", "lan|2001:db8::2/64"), el("advert-prefix", "1")}),
                              tree("static-addr6", {el("ip6-addr", "2001:db8::3/128")})})}),
             [](const void *r) {
                 auto list = items<Ip6_If_Type_static_addr6_list_static_addr6>(
                     static_cast<const Ip6_If_Type *>(r)->static_addr6_list._elemList);
                 ASSERT_EQ(list.size(), 3u);
                 // The name before the bar stays part of the text; whoever needs the bare address
                 // has to split it off.
                 EXPECT_EQ(text_of(list[1]->ip6_addr), "lan|2001:db8::2/64");
                 // The bit belongs to advert-prefix, which the middle entry alone has. ip6-addr is
                 // required and has none.
                 EXPECT_EQ(list[1]->presence, 1u);
             }),
        {&kIp6, ip6({tree("static-addr6-list", {tree("static-addr6", {el("advert-prefix", "1")})})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {unexpected("advert-prefix"), kMissing}},
        fails(kIp6, ip6({tree("static-addr6-list", {tree("static-addr6", {el("ip6-addr", "2001:db8::1/129")})})}),
              MGMT_BIND_PATTERN, pattern("Ip6_Host_Cidr_Type", "2001:db8::1/129")),
        // Router advertisements.
        same(kAdvert, advert({}), [](const void *r) {
            auto *a = static_cast<const Advert_Conf_Type *>(r);
            // The values that follow are defaults and lie inside the limits tried below, such as
            // 600 between 4 and 1800. They are fields of the record only: an advert with
            // send-advert alone is written back without them.
            EXPECT_EQ(a->presence, 0u);
            EXPECT_EQ(a->advert_hop_limit, 1);
            EXPECT_EQ(a->max_rtr_adv_interval, 600);
            EXPECT_EQ(a->min_rtr_adv_interval, 200);
            EXPECT_EQ(a->advert_default_life_time, 1800);
        }),
        {&kAdvert, advert({"<max-rtr-adv-interval/>"}), 0, encodes(advert({el("max-rtr-adv-interval", "600")})), {},
         xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const Advert_Conf_Type *>(r)->presence, 1u << 3); }},
        same(kAdvert,
             tree("advert-conf", {el("advert-mtu", "1"), el("send-advert", "0"), el("max-rtr-adv-interval", "4")})),
        same(kAdvert, advert({el("max-rtr-adv-interval", "1800"), el("min-rtr-adv-interval", "1350"),
                              el("advert-reachable-time", "3600000"), el("advert-retrans-time", "4294967295"),
                              el("advert-default-life-time", "9000")})),
        fails(kAdvert, advert({el("max-rtr-adv-interval", "3")}), MGMT_BIND_CONSTRAINT,
              constraint("Advert_Conf_Type.max_rtr_adv_interval", "3")),
        fails(kAdvert, advert({el("max-rtr-adv-interval", "1801")}), MGMT_BIND_CONSTRAINT,
              constraint("Advert_Conf_Type.max_rtr_adv_interval", "1801")),
        fails(kAdvert, advert({el("min-rtr-adv-interval", "2")}), MGMT_BIND_CONSTRAINT,
              constraint("Advert_Conf_Type.min_rtr_adv_interval", "2")),
        fails(kAdvert, advert({el("min-rtr-adv-interval", "1351")}), MGMT_BIND_CONSTRAINT,
              constraint("Advert_Conf_Type.min_rtr_adv_interval", "1351")),
        fails(kAdvert, advert({el("advert-default-life-time", "9001")}), MGMT_BIND_CONSTRAINT,
              constraint("Advert_Conf_Type.advert_default_life_time", "9001")),
        fails(kAdvert, advert({el("advert-reachable-time", "3600001")}), MGMT_BIND_CONSTRAINT,
              constraint("Advert_Conf_Type.advert_reachable_time", "3600001")),
        fails(kAdvert, advert({el("advert-retrans-time", "4294967296")}), MGMT_BIND_CONSTRAINT,
              constraint("Advert_Conf_Type.advert_retrans_time", "4294967296")),
        // The binding does not relate the two intervals.
        same(kAdvert, advert({el("max-rtr-adv-interval", "4"), el("min-rtr-adv-interval", "1350")})),
        // Advertised prefixes.
        {&kAdvert, advert({tree("advert-prefix-list", {prefix({"<valid-life-time/>", "<prefer-life-time/>"})})}), 0,
         encodes(advert({tree("advert-prefix-list",
                              {prefix({el("valid-life-time", "2592000"), el("prefer-life-time", "604800")})})}))},
        same(kAdvert,
             advert({tree("advert-prefix-list", {prefix({el("valid-life-time", "4294967295")}), prefix({})})}),
             [](const void *r) {
                 auto list = items<Advert_Prefix_Type>(
                     static_cast<const Advert_Conf_Type *>(r)->advert_prefix_list._elemList);
                 ASSERT_EQ(list.size(), 2u);
                 // The second prefix has nothing but its address, so the 1 comes from init, and
                 // presence 0 on the next line confirms that no optional element was read.
                 EXPECT_EQ(list[1]->autonomous, 1);
                 EXPECT_EQ(list[1]->presence, 0u);
             }),
        fails(kAdvert, advert({tree("advert-prefix-list", {prefix({el("prefer-life-time", "4294967296")})})}),
              MGMT_BIND_CONSTRAINT, constraint("Advert_Prefix_Type.prefer_life_time", "4294967296")),
        // External settings with the DHCPv6 client and prefix delegation.
        fails(kExternal6, tree("external-if", {el("external-type", "1")}), MGMT_BIND_MISSING_REQUIRED, kMissing),
        fails(kExternal6, tree("external-if", {el("external-type", "2"), el("autoconf", "0")}), MGMT_BIND_CONSTRAINT,
              constraint("External6_If_Type.external_type", "2")),
        // A DHCPv6 client without rapid-commit fails.
        fails(kExternal6, tree("external-if", {"<external-type/>", "<autoconf/>", "<dhcp6-client/>"}),
              MGMT_BIND_MISSING_REQUIRED, kMissing),
        {&kExternal6,
         tree("external-if", {el("external-type", "1"), el("autoconf", "1"),
                              tree("dhcp6-client", {el("rapid-commit", "0"), el("rapid-commit", "1")})}),
         0,
         encodes(tree("external-if", {el("external-type", "1"), el("autoconf", "1"),
                                      tree("dhcp6-client", {el("rapid-commit", "1")})})),
         {}, xsd::binding_only},
        same(kExternal6, pd({el("enable", "1"), el("customize-ia-id", "1"), el("ia-id-string", "zzzzzzzz")})),
        {&kExternal6, pd({el("enable", "1"), el("customize-ia-id", "1"), "<ia-id-string/>"}), 0,
         encodes(pd({el("enable", "1"), el("customize-ia-id", "1"), el("ia-id-string", "00000000")}))},
        fails(kExternal6, pd({el("ia-id-string", "0000000")}), MGMT_BIND_CONSTRAINT,
              constraint("Dhcp6_Client_Pd_Non_Temporary_Address_Type.ia_id_string", "0000000")),
        fails(kExternal6, pd({el("ia-id-string", "000000000")}), MGMT_BIND_CONSTRAINT,
              constraint("Dhcp6_Client_Pd_Non_Temporary_Address_Type.ia_id_string", "000000000")),
        {&kExternal6, pd({el("enable", "1")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
    });
}

// The settings are optional members of a sequence, so a document may begin with any of them, but
// from there the decoder only moves on. preferred-life-time after valid-life-time is lost and its
// field keeps the default. The same holds inside sip-server-list, where a sip-entry after a
// sip6-entry is skipped.
TEST_F(InterfaceListIp6, Dhcp6Servers) {
    std::vector<std::string> many;
    // One pool more than the 256 a list takes. Reading keeps the first 256 and skips the last,
    // whereas a list of the same length built by hand is refused as a whole on writing, which
    // drops nothing.
    for (int i = 0; i < 257; ++i) many.push_back(pool6(i));
    // The pool lists differ when they are empty: address6-pool-list needs an entry and
    // prefix6-pool-list does not. In a reservation dhcp6-duid may be empty or have 128 characters,
    // and 129 are refused. An empty server-type fails, because this member has no default.
    run(kSchema, {
        same(kDhcp6, tree("dhcp6-server", {el("server-type", "0")}), [](const void *r) {
            auto *d = static_cast<const Dhcp6_Server_Type *>(r);
            EXPECT_EQ(d->presence, 0u);
            // Without settings the tag stays 0, so settings6_of has nothing to offer for this
            // record.
            EXPECT_EQ(d->choice.tag, 0);
        }),
        fails(kDhcp6, tree("dhcp6-server", {el("server-type", "2")}), MGMT_BIND_CONSTRAINT,
              constraint("Dhcp6_Server_Type.server_type", "2")),
        fails(kDhcp6, "<dhcp6-server/>", MGMT_BIND_MISSING_REQUIRED, kMissing),
        fails(kDhcp6, tree("dhcp6-server", {"<server-type/>"}), MGMT_BIND_EMPTY_VALUE, kNoContent),
        same(kDhcp6, server6({el("rapid-commit", "1")}), [](const void *r) {
            auto *d = static_cast<const Dhcp6_Server_Type *>(r);
            EXPECT_EQ(d->presence, 1u);
            EXPECT_EQ(d->choice.tag, 1);
            // Bit 7 is rapid-commit, the one setting in the document. The two lifetimes below it
            // hold their defaults with their bits clear, so they are not written.
            EXPECT_EQ(settings6_of(r).presence, 1u << 7);
            EXPECT_EQ(settings6_of(r).preferred_life_time, 86400u);
            EXPECT_EQ(settings6_of(r).valid_life_time, 172800u);
        }),
        // Every setting in order.
        same(kDhcp6,
             server6({tree("address6-pool-list", {pool6(0)}), prefix_pool("64"),
                      tree("reserved-address6-list",
                           {tree("reserved-address6", {el("host-name", "h"), el("dhcp6-duid", "00:01"),
                                                       el("reserved-ip6", "2001:db8::5"),
                                                       el("reserved-prefix6", "2001:db8:5::/48")})}),
                      el("domain-name", "example.com"), tree("dns-server-list", {el("dns6-entry", "2001:db8::53")}),
                      el("sip-server-domain", "sip.example.com"),
                      tree("sip-server-list", {el("sip-entry", "10.0.0.1"), el("sip-entry", "10.0.0.2"),
                                               el("sip6-entry", "2001:db8::5060")}),
                      el("rapid-commit", "0"), el("preferred-life-time", "4294967295"),
                      el("valid-life-time", "4294967295")}),
             [](const void *r) {
                 // Ten settings are in the document and 0x3ff has ten bits, one for each. The two
                 // kinds of entry in sip-server-list are lists without bits of their own, so they
                 // are counted apart: two of sip-entry and one of sip6-entry.
                 EXPECT_EQ(settings6_of(r).presence, 0x3ffu);
                 EXPECT_EQ(settings6_of(r).sip_server_list.sip_entry.count, 2u);
                 EXPECT_EQ(settings6_of(r).sip_server_list.sip6_entry.count, 1u);
             }),
        {&kDhcp6, server6({"<preferred-life-time/>", "<valid-life-time/>"}), 0,
         encodes(server6({el("preferred-life-time", "86400"), el("valid-life-time", "172800")}))},
        fails(kDhcp6, server6({el("valid-life-time", "4294967296")}), MGMT_BIND_CONSTRAINT,
              constraint("Dhcp6_Server_Type_3.valid_life_time", "4294967296")),
        // Out of order: the settings end at valid-life-time.
        {&kDhcp6, server6({el("valid-life-time", "100"), el("preferred-life-time", "200")}), 0,
         encodes(server6({el("valid-life-time", "100")})), {unexpected("preferred-life-time")}, xsd::binding_only, {},
         [](const void *r) { EXPECT_EQ(settings6_of(r).preferred_life_time, 86400u); }},
        {&kDhcp6,
         server6({tree("sip-server-list", {el("sip6-entry", "2001:db8::1"), el("sip-entry", "10.0.0.1")})}), 0,
         encodes(server6({tree("sip-server-list", {el("sip6-entry", "2001:db8::1")})})), {unexpected("sip-entry")},
         xsd::binding_only},
        // Pools.
        fails(kDhcp6, server6({"<address6-pool-list/>"}), MGMT_BIND_CONSTRAINT,
              constraint("Dhcp6_Server_Type_3_address6_pool_list._elemList.count", "0")),
        same(kDhcp6, server6({"<prefix6-pool-list/>"})),
        {&kDhcp6, server6({tree("address6-pool-list", many)}), 0,
         encodes(server6({tree("address6-pool-list", std::vector<std::string>(many.begin(), many.begin() + 256))})),
         {unexpected("start-ip6"), unexpected("end-ip6")}, xsd::binding_only,
         {}, [](const void *r) { EXPECT_EQ(settings6_of(r).address6_pool_list._elemList.count, 256u); }},
        same(kDhcp6, server6({prefix_pool("1")})),
        same(kDhcp6, server6({prefix_pool("127")})),
        fails(kDhcp6, server6({prefix_pool("0")}), MGMT_BIND_CONSTRAINT,
              constraint("Prefix6_Pool_Type.prefix_length", "0")),
        fails(kDhcp6, server6({prefix_pool("128")}), MGMT_BIND_CONSTRAINT,
              constraint("Prefix6_Pool_Type.prefix_length", "128")),
        // Pool ends named after a prefix-list entry.
        same(kDhcp6, server6({tree("address6-pool-list",
                                   {tree("address6-pool", {el("start-ip6", "p|2001:db8::1"),
                                                           el("end-ip6", "p|2001:db8::9")})})})),
        // Reservations.
        same(kDhcp6, server6({reservations6({el("dhcp6-duid", repeat("d", 128)), el("host-name", "")})})),
        same(kDhcp6, server6({reservations6({el("host-name", "h"), el("dhcp6-duid", "")})})),
        fails(kDhcp6, server6({reservations6({el("host-name", "h"), el("dhcp6-duid", repeat("d", 129))})}),
              MGMT_BIND_CONSTRAINT, constraint("Dhcp6_Duid_Type", repeat("d", 129))),
        // Written by hand.
        {&kDhcp6, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("2")}, xsd::agrees, [](void *r) {
             auto *d = static_cast<Dhcp6_Server_Type *>(r);
             d->presence = 1;
             // This choice has the settings as its single alternative, so 2 is already refused,
             // whereas in the IPv4 server 2 is the relay.
             d->choice.tag = 2;
         }},
        {&kDhcp6, "", 0, encodes(tree("dhcp6-server", {el("server-type", "0")})), {}, xsd::agrees,
         [](void *r) { static_cast<Dhcp6_Server_Type *>(r)->presence = 1; }},
        {&kDhcp6, "", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Dhcp6_Server_Type_3_address6_pool_list._elemList.count", "257")}, xsd::agrees, [](void *r) {
             auto *d = static_cast<Dhcp6_Server_Type *>(r);
             d->server_type = 1;
             d->presence = 1;
             d->choice.tag = 1;
             ASSERT_EQ(_mgmtapi_new_cobj(Dhcp6_Server_Type_3_init, &d->choice.u.group_1), 0);
             // The pool list is optional here and needs its bit, which the IPv4 pool list does not
             // have. Without the bit the writer would treat the list as absent and its 257 entries
             // would go unnoticed.
             d->choice.u.group_1.presence = 1;
             for (int i = 0; i < 257; ++i) {
                 auto *p = new_record<Dhcp6_Server_Type_3_address6_pool_list_address6_pool>(
                     Dhcp6_Server_Type_3_address6_pool_list_address6_pool_init);
                 // Both addresses are filled in so that the number of pools stays the one thing
                 // wrong with the record.
                 p->start_ip6.text = heap_text("::1");
                 p->end_ip6.text = heap_text("::2");
                 append(d->choice.u.group_1.address6_pool_list._elemList, p);
             }
         }},
    });
}

// ---- writing through the session ----------------------------------------------------------

class InterfaceListWrites : public SchemaWritesTest {};

// Goes through the session instead of calling the binding, so the XML is written under a path and
// read back from the stored profile. The three texts are all entries named lan, because the path
// of the case picks the entry by that name.
TEST_F(InterfaceListWrites, ValidInterfacesAreWrittenAndFacetBreakingOnesRefused) {
    const std::string added =
        "<interface><name>lan</name><if-item-list><item><item-type>1</item-type><physical-if><if-num>1</if-num>"
        "<if-property>1</if-property><ip>192.168.1.1</ip><netmask>255.255.255.0</netmask><mtu>1500</mtu>"
        "<auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed><full-duplex>1</full-duplex>"
        "</physical-if></item></if-item-list></interface>";
    // Puts a VLAN in place of the port under the same interface name, so the update exchanges a
    // whole alternative and not just a value. vlan-id 42 occurs in this text alone and marks the
    // second version.
    const std::string updated =
        "<interface><name>lan</name><dnsvigil>1</dnsvigil><if-item-list><item><item-type>2</item-type><vlan-if>"
        "<vlan-id>42</vlan-id><member-list><member><if-num>1</if-num></member></member-list><ip>10.42.0.1</ip>"
        "<netmask>255.255.0.0</netmask><vif-property>1</vif-property></vlan-if></item></if-item-list></interface>";
    // dnsvigil is one over its maximum of 2. The message expected below has the session's wording,
    // with the element name and the limit, and not the constraint text that the binding gives for
    // the same value.
    const std::string refused = "<interface><name>lan</name><dnsvigil>3</dnsvigil></interface>";

    // The interface's built-in alias goes into the alias list.
    run_write_cases("<profile><interface-list/><alias-list/></profile>",
                    {{"/profile/interface-list", "/profile/interface-list/interface[name='lan']", added, updated,
                      "<vlan-id>42</vlan-id>", refused,
                      {"The element 'dnsvigil' has a value of '3' which is greater than the maximum value allowed "
                       "of '2'"},
                      "192.168.1.1"}});
}

}  // namespace

namespace {

// A list holding every kind of entry decodes and is written back unchanged.
TEST_F(InterfaceListEntries, ListOfEveryEntryKindRoundTrips) {
    const std::string loopback =
        tree("loopback-if", {el("enabled", "1"), el("ip", "127.0.0.2"), el("netmask", "255.255.255.255")});
    // Seven entries, all named lan because iface fixes the name; the binding does not ask for
    // different names. Six of them hold one item with a larger block and the last holds four items
    // with plain text, so both forms of alternative and a list of several items meet in one
    // document. The item numbers agree with the alternatives, as 10 with la-if.
    const std::string list = tree(
        "interface-list",
        {iface({items({item("1", port({}))})}), iface({items({item("2", vlan({}))})}),
         iface({items({item("5", bridge({}))})}), iface({items({item("9", wlan({}))})}),
         iface({items({item("10", la())})}), iface({items({item("13", loopback)})}),
         iface({items({item("8", el("modem", "m1")), item("11", el("ike-policy-group", "branch")),
                       item("14", el("ssl-client", "c1")), item("15", el("wireguard-if", "wg0"))})})});
    run(kSchema, {same(kList, list, [](const void *r) {
                      auto entries = items<Interface_Type>(static_cast<const Interface_List_Type *>(r)->_elemList);
                      // The text written back unchanged already covers the content. The count adds
                      // that the entries were read into seven nodes of the list, which code that
                      // walks the records relies on.
                      EXPECT_EQ(entries.size(), 7u);
                  })});
}

}  // namespace
