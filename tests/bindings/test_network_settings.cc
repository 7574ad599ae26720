// Settings blocks of the system parameters: the modem, transparent mode,
// static IPv4 and IPv6 bindings, IPv6 prefixes, the cluster, static routes,
// multicast routes, the multicast switch, GRE tunnel plans, dynamic routing,
// static ARP and network discovery; and validated writes of the blocks
// through the public edit operations.
#include <gtest/gtest.h>

#include <cstddef>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/cluster.h"
#include "mgmtapi/bindings/dynamic_routing.h"
#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/engine/descriptors.h"
#include "mgmtapi/bindings/gre_tunnel.h"
#include "mgmtapi/bindings/ip6_prefix_list.h"
#include "mgmtapi/bindings/modem.h"
#include "mgmtapi/bindings/multicast.h"
#include "mgmtapi/bindings/multicast_route.h"
#include "mgmtapi/bindings/network_discovery.h"
#include "mgmtapi/bindings/route.h"
#include "mgmtapi/bindings/static_arp_list.h"
#include "mgmtapi/bindings/static_bind_ip6_list.h"
#include "mgmtapi/bindings/static_bind_ip_list.h"
#include "mgmtapi/bindings/transparent_mode.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// Each record ties a document element to its struct and to the functions that initialise, decode,
// encode and free it; the multicast one at the end of the block spells those parts out. The test
// rows point at these constants, so one table can mix a whole list with its single entry, as the
// static-bind rows do with kBindList and kBind.
const binding_type kModem = BINDING_RECORD(modem, Modem_Type, "modem");
const binding_type kTransparent = BINDING_RECORD(transparent_mode, Transparent_Mode_Type, "transparent-mode");
// Some records name the struct type in both of the first two arguments, as here and for the
// to-client direction and the routing protocol list. The string is the element name that the rows
// use as the root of their documents.
const binding_type kSystemIp6 = BINDING_RECORD(System_Ip6_Type, System_Ip6_Type, "system-ip6");
const binding_type kBindList = BINDING_RECORD(static_bind_ip_list, Static_Bind_Ip_List_Type, "static-bind-ip-list");
const binding_type kBind = BINDING_RECORD(static_bind_ip, Static_Bind_Ip_Type, "static-bind-ip");
const binding_type kBind6List = BINDING_RECORD(static_bind_ip6_list, Static_Bind_Ip6_List_Type, "static-bind-ip6-list");
const binding_type kBind6 = BINDING_RECORD(static_bind_ip6, Static_Bind_Ip6_Type, "static-bind-ip6");
const binding_type kPrefix = BINDING_RECORD(ip6_prefix, Ip6_Prefix_Type, "ip6-prefix");
const binding_type kCluster = BINDING_RECORD(cluster, Cluster_Type, "cluster");
const binding_type kRoute = BINDING_RECORD(route, Route_Type, "route");
const binding_type kRouteEntry = BINDING_RECORD(route_entry, Route_Entry_Type, "route-entry");
const binding_type kRoute6Entry = BINDING_RECORD(route6_entry, Route6_Entry_Type, "route6-entry");
const binding_type kMcastRoute = BINDING_RECORD(multicast_route, Mcast_Route_Type, "multicast-route");
const binding_type kToClient = BINDING_RECORD(Mcast_Client_Direction_Type, Mcast_Client_Direction_Type, "to-client");
const binding_type kGre = BINDING_RECORD(gre_tunnel, Gre_Tunnel_Type, "gre-tunnel");
const binding_type kPlan = BINDING_RECORD(tunnel_plan_entry, Tunnel_Plan_Type, "tunnel-plan-entry");
const binding_type kDynamic = BINDING_RECORD(dynamic_routing, Dynamic_Routing_Type, "dynamic-routing");
const binding_type kProtocols =
    BINDING_RECORD(Routing_Protocol_List_Type, Routing_Protocol_List_Type, "routing-protocol-list");
const binding_type kArpList = BINDING_RECORD(static_arp_list, Static_Arp_List_Type, "static-arp-list");
const binding_type kDiscovery = BINDING_RECORD(network_discovery, Network_Discovery_Type, "network-discovery");
// The multicast switch has no encoder of use: its rows never re-encode.
const binding_type kMulticast{"multicast",     "Multicast_Type", sizeof(Multicast_Type), multicast_init,
                              multicast_decode, multicast_encode, multicast_free};

// ---- expected texts -------------------------------------------------------

std::string order_index(int entry) {
    // Builds the error expected when an `order` slot holds an index that the record has no child
    // for. Indexes start at 0, so a record of four children takes 0 to 3 and the first bad one is
    // 4: order_index(4) gives "Element index 4 not within bounds of ...".
    return "Element index " + std::to_string(entry) + " not within bounds of ASN.1 SET or XSD all type";
}

// Puts a heap copy of the text into the field and drops the pointer that was there without
// releasing it. Use it on fields of a freshly initialised record, once per field; setting the same
// field twice would lose the first copy.
void set_text(mgmt_text &field, const std::string &text) { field.text = heap_text(text); }
// Widens the first n order bytes to int so that they compare with a plain list of numbers and a
// failed expectation prints numbers instead of characters. n has to be the number of children in
// the record, since nothing here checks the array's length.
std::vector<int> order_of(const uint8_t *order, int n) { return std::vector<int>(order, order + n); }

// Makes a list item for lists whose items are bare texts, such as the outgoing interfaces of a
// multicast route. It comes from the library's allocator because the item is handed over to a list
// inside a library record. The `text` member is all that gets set here.
mgmt_text *new_text(const std::string &text) {
    auto *t = static_cast<mgmt_text *>(_mgmtapi_mem_alloc(sizeof(mgmt_text)));
    // A failed allocation is passed on as null, so the caller's append receives null in that case.
    if (t != nullptr) set_text(*t, text);
    return t;
}

// Adds nothing to the base fixture; it gives the decode and encode tests a suite name of their
// own, apart from the tests that write through the edit operations.
class NetworkSettings : public BindingTest {};

}  // namespace

// ---- static bindings and IPv6 prefixes ----------------------------------------

namespace {

// The children are finished XML strings and are kept in the order given. That lets a row shuffle,
// repeat or leave out children without any other helper.
std::string bind(const std::vector<std::string> &children) { return tree("static-bind-ip", children); }
std::string bind6(const std::vector<std::string> &children) { return tree("static-bind-ip6", children); }

// Covers the IPv4 list, where the interface number and device are optional, and then the IPv6
// list, where all three children are required. Both keep the order in which the children arrive,
// also when it differs from the usual one.
TEST_F(NetworkSettings, StaticBindingsKeepTheirOrderAndOptionalInterfaces) {
    // A row names the record, the input, the decode result, the expected re-encoding, the expected
    // error texts and whether the XSD takes the input as well, and may end with a check on the
    // decoded record. kSame expects the input back unchanged; encodes(...) gives a different text;
    // kNotEncoded goes with a decode that fails.
    run("network/static-bind-ip-list.xsd", {
        {&kBindList, "<static-bind-ip-list/>", 0, kSame, {}, xsd::agrees,
         {}, [](const void *r) { EXPECT_EQ(static_cast<const Static_Bind_Ip_List_Type *>(r)->_elemList.count, 0u); }},
        {&kBindList, tree("static-bind-ip-list", {bind({el("ip", "10.0.0.1")}), bind({el("ip", "10.0.0.2")})}), 0,
         kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto entries = items<Static_Bind_Ip_Type>(static_cast<const Static_Bind_Ip_List_Type *>(r)->_elemList);
             // An assertion rather than an expectation: the lines below index the entries, and a
             // shorter list has to stop the check here instead of reading past the vector.
             ASSERT_EQ(entries.size(), 2u);
             // Presence bits belong to the optional children alone. The address is required and
             // has no bit, so an entry holding just an address has the value 0.
             EXPECT_EQ(entries[0]->presence, 0u);
             EXPECT_EQ(text_of(entries[1]->ip), "10.0.0.2");
         }},
        // The item element alone ends the list; what follows is passed over.
        {&kBindList, tree("static-bind-ip-list", {bind({el("ip", "10.0.0.1")}), "<other/>", bind({el("ip", "10.0.0.2")})}),
         0, encodes(tree("static-bind-ip-list", {bind({el("ip", "10.0.0.1")})})),
         {unexpected("other"), unexpected("static-bind-ip")}, xsd::binding_only},
        {&kBind, bind({el("if-dev-name", "eth1"), el("ip", "10.0.0.1")}), 0, kSame, {}, xsd::agrees, {},
         [](const void *r) {
             auto *b = static_cast<const Static_Bind_Ip_Type *>(r);
             // Bit 0 stands for if-num and bit 1 for if-dev-name. The device was given and the
             // number was not, so the value is 2.
             EXPECT_EQ(b->presence, 2u);
             // Children are numbered ip 0, if-num 1, if-dev-name 2. The input has the device first
             // and the address second, which fills the first two slots with 2 and 0; the absent
             // if-num takes the slot left over. The array therefore stays a full permutation, and
             // encoding can replay the original order.
             EXPECT_EQ(order_of(b->order, 3), (std::vector<int>{2, 0, 1}));
         }},
        // A missing required member fails the decode.
        {&kBind, bind({el("if-num", "4094"), el("if-dev-name", "eth1")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kBind, bind({el("ip", "")}), 0, kSame},
        fails(kBind, bind({el("ip", "10.0.0.1"), el("if-num", "4095")}), MGMT_BIND_CONSTRAINT,
              {constraint("If_Num_Type", "4095")}),
        fails(kBind, bind({el("ip", "10.0.0.1"), el("if-dev-name", repeat("e", 16))}), MGMT_BIND_CONSTRAINT,
              {constraint("If_Dev_Type", repeat("e", 16))}),
        fails(kBind, bind({el("ip", "10.0.0.1"), el("if-dev-name", "")}), MGMT_BIND_CONSTRAINT,
              {constraint("If_Dev_Type", "")}),
        fails(kBind, bind({el("ip", "10.0.0.256")}), MGMT_BIND_PATTERN,
              {pattern("Ip_Type", "10.0.0.256")}),
        fails(kBind, bind({el("ip", "10.0.0.1"), el("ip", "10.0.0.2")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        // The drop-in handling's entry: made by the initialiser, filled and
        // appended to the decoded list.
        writes(kBindList, [](void *r) {
            // The entry has to come from its initialiser, which supplies the child order. This
            // writer never touches `order`, yet the expected text has the children as ip, if-num,
            // if-dev-name.
            auto *entry = new_record<Static_Bind_Ip_Type>(static_bind_ip_init);
            set_text(entry->ip, "192.168.1.9");
            entry->if_num = 3;
            set_text(entry->if_dev_name, "eth3");
            // Sets both optional bits, 1 for the number and 2 for the device. Storing values in
            // the fields is not enough, since an optional child whose bit is clear is left out of
            // the encoded text.
            entry->presence = 3;
            // Append returns the number of entries after the call, so the first entry of an empty
            // list gives 1.
            EXPECT_EQ(static_bind_ip_list_append(binding_context(), r, entry), 1);
        }, tree("static-bind-ip-list", {bind({el("ip", "192.168.1.9"), el("if-num", "3"), el("if-dev-name", "eth3")})})),
    });
    // The same list for IPv6 under stricter rules. The row without if-num fails as incomplete,
    // where the IPv4 entry above may leave that child out; in exchange there is no presence word
    // to set when an entry is built by hand.
    run("network/static-bind-ip6-list.xsd", {
        {&kBind6List, "<static-bind-ip6-list/>", 0, kSame},
        {&kBind6, bind6({el("if-dev-name", "br0"), el("if-num", "7"), el("ip6", "fe80::1")}), 0, kSame},
        {&kBind6, bind6({el("ip6", "fe80::1"), el("if-dev-name", "br0")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kBind6, bind6({el("ip6", "10.0.0.1"), el("if-num", "1"), el("if-dev-name", "br0")}), MGMT_BIND_PATTERN,
              {pattern("Ip6_Type", "10.0.0.1")}),
        // Every child is written, the interface number too.
        writes(kBind6List, [](void *r) {
            // The interface number is not assigned in this writer. The "0" in the expected text is
            // the value that the initialiser left in the record.
            auto *entry = new_record<Static_Bind_Ip6_Type>(static_bind_ip6_init);
            set_text(entry->ip6, "2001:db8::1");
            set_text(entry->if_dev_name, "br0");
            EXPECT_EQ(static_bind_ip6_list_append(binding_context(), r, entry), 1);
        }, tree("static-bind-ip6-list", {bind6({el("ip6", "2001:db8::1"), el("if-num", "0"), el("if-dev-name", "br0")})})),
    });
}

// This record is covered from the writing side: records are filled by hand, then either encoded to
// an exact text or refused with an exact error. No row here decodes a document.
TEST_F(NetworkSettings, PrefixEntriesAreBuiltAndWritten) {
    // Returns a writer for an entry that names an interface. Type and name are captured by value
    // because the returned function runs later, inside run(), after this lambda's parameters are
    // gone.
    auto prefix = [](int32_t type, const std::string &name) {
        return [type, name](void *r) {
            auto *p = static_cast<Ip6_Prefix_Type *>(r);
            set_text(p->prefix_name, name);
            // Type 1 is left unassigned on purpose. The first row still expects "1" in the text,
            // so it also proves that the initialiser sets the type to 1; assigning it here would
            // hide a changed default.
            if (type != 1) p->type = type;
            set_text(p->if_name, "eth2");
            // Bit 0 marks if-name. The static entry further down sets bit 1 for the prefix
            // instead, so between them the two writers cover both optional children.
            p->presence = 1;
        };
    };
    // The accepted types are 1 and 2, and the refusals probe the neighbours on either side, 0 and
    // 3. An empty name is refused too, although the rest of that record is valid.
    run("network/ip6-prefix-list.xsd", {
        // The entry of an interface whose prefix DHCPv6 delegates.
        writes(kPrefix, prefix(1, "eth2_prefix"),
               tree("ip6-prefix", {el("prefix-name", "eth2_prefix"), el("type", "1"), el("if-name", "eth2")})),
        writes(kPrefix, [](void *r) {
            auto *p = static_cast<Ip6_Prefix_Type *>(r);
            set_text(p->prefix_name, "static");
            p->type = 2;
            set_text(p->prefix, "2001:db8:1::/48");
            // Only the prefix is marked present. if-name keeps its slot in the order array, but
            // the encoder skips it, which is why the expected text has three children and not
            // four.
            p->presence = 2;
            // The children are numbered prefix-name 0, type 1, if-name 2, prefix 3. Swapping the
            // outer slots gives the order 3, 1, 2, 0, which writes the prefix, the type, nothing
            // for the absent if-name, and the name last.
            p->order[0] = 3;
            // The other half of the swap. Changing one slot alone would list the prefix twice and
            // the name nowhere.
            p->order[3] = 0;
        }, tree("ip6-prefix", {el("prefix", "2001:db8:1::/48"), el("type", "2"), el("prefix-name", "static")})),
        refuses_to_write(kPrefix, prefix(0, "p"), MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        refuses_to_write(kPrefix, prefix(3, "p"), MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        refuses_to_write(kPrefix, prefix(1, ""), MGMT_BIND_CONSTRAINT, constraint("Name_Type", "")),
        refuses_to_write(kPrefix, [](void *r) {
            auto *p = static_cast<Ip6_Prefix_Type *>(r);
            // A valid name keeps the check on Name_Type from being the one that refuses the
            // record, so the error can come from the order slot.
            set_text(p->prefix_name, "p");
            // The record has four children, so 4 is the first index out of range.
            p->order[1] = 4;
        }, MGMT_BIND_ORDER_INDEX, order_index(4)),
    });
}

// ---- cluster ------------------------------------------------------------------

std::string member(const std::vector<std::string> &extra = {}, const std::string &id = "ABCDEFGHIJKLM") {
    // A member with its nine required children, followed by any extras. mgmt-ip is empty but still
    // there: an empty element satisfies the requirement, a missing one does not. The default id
    // has 13 characters, the one accepted length, as rows with 12 and 14 show. The vector type is
    // written out because a bare braced list cannot be an operand of `+`.
    return tree("member", std::vector<std::string>{el("name", "m1"), el("ha1-ip", "10.1.0.1"),
                                                    el("ha1-netmask", "255.255.255.0"), el("ha2-ip", "10.2.0.1"),
                                                    el("ha2-netmask", "255.255.0.0"), el("mgmt-ip", ""),
                                                    el("mgmt-netmask", "0.0.0.0"), el("priority", "1"),
                                                    el("member-id", id)} +
                                      extra);
}
// Builds n identical members. Names, ids and priorities repeat, and the row with two of them still
// decodes cleanly and agrees with the XSD, so neither side demands distinct members.
std::string members(size_t n) {
    std::vector<std::string> list;
    for (size_t i = 0; i < n; ++i) list.push_back(member());
    return tree("member-list", list);
}
// Five of the six required children. The sixth, the member list, is added by cluster() so that it
// comes after whatever optional children a row inserts.
const std::vector<std::string> kClusterRequired = {el("enabled", "1"), el("mode", "0"), el("ha2-enabled", "0"),
                                                   el("cluster-id", "5"), el("progressive-vmac", "1")};
// Puts the extra children between the required ones and the member list. A row that needs a
// required child missing or repeated cannot use this helper and builds its tree directly.
std::string cluster(const std::vector<std::string> &extra, const std::string &member_list = members(1)) {
    return tree("cluster", kClusterRequired + extra + std::vector<std::string>{member_list});
}
// Builds a monitor list of n items numbered from 0: "eth0", "eth1" and so on for devices, bare
// numbers for interfaces. The arrays hold 48 items, so callers pass 48 for the fullest valid list
// and 49 for the first one refused.
std::string monitors(const std::string &list, const std::string &item, size_t n) {
    std::vector<std::string> children;
    for (size_t i = 0; i < n; ++i) children.push_back(el(item, item == "monitor-dev" ? "eth" + std::to_string(i) : std::to_string(i)));
    return tree(list, children);
}

// Covers defaults for empty elements, both ends of the numeric ranges, the two fixed arrays of 48
// monitors and the list of at most 16 members. Reading and writing treat a surplus member
// differently: the decoder passes it over with notes, the encoder refuses the whole record.
TEST_F(NetworkSettings, ClusterDefaultsBoundsAndMembers) {
    // A bad value fails the decode where it stands, before the check for required children. That
    // is why rows such as the one with cluster-id 0 can give a single child and still expect just
    // the constraint error.
    run("network/cluster.xsd", {
        // A missing required member fails the decode.
        {&kCluster, tree("cluster", {"<member-list/>"}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kCluster, cluster({el("ha1-if-num", "2"), el("ha1-dev-name", "eth2"), el("hhi-enabled", "1"),
                             el("shared-secret", "c2VjcmV0"), monitors("monitor-interface-list", "monitor-interface", 2),
                             monitors("monitor-dev-list", "monitor-dev", 1), el("lb-algorithm", "1"),
                             el("hb-threshold", "10")}, members(2)),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto *c = static_cast<const Cluster_Type *>(r);
             // 0xFC3 has bits 0, 1 and 6 to 11 set: eight bits for the eight optional children in
             // the input. Bits 8 and 9 are the two monitor lists, which the hand-filled records
             // below set one at a time. Required children have no bit.
             EXPECT_EQ(c->presence, 0xFC3u);
             // The monitor lists are fixed arrays with a counter `n` and entries in `elem`, while
             // the members form a linked list with a `count`. The two kinds have different limits
             // and different append behaviour.
             EXPECT_EQ(c->monitor_interface_list._elemList.n, 2u);
             // The generated items are numbered from 0, so the second entry holds 1.
             EXPECT_EQ(c->monitor_interface_list._elemList.elem[1], 1);
             EXPECT_EQ(text_of(c->monitor_dev_list._elemList.elem[0]), "eth0");
             EXPECT_EQ(c->member_list._elemList.count, 2u);
         }},
        // Empty elements take their defaults and count as present.
        {&kCluster, cluster({"<hhi-enabled/>", "<lb-algorithm/>", "<hb-threshold/>"}), 0,
         encodes(cluster({el("hhi-enabled", "0"), el("lb-algorithm", "0"), el("hb-threshold", "3")})), {},
         xsd::agrees},
        {&kCluster, tree("cluster", {"<enabled/>", "<mode/>", "<ha2-enabled/>", "<cluster-id/>", "<progressive-vmac/>",
                                     "<member-list/>"}),
         0, encodes(tree("cluster", {el("enabled", "0"), el("mode", "1"), el("ha2-enabled", "0"), el("cluster-id", "1"),
                                     el("progressive-vmac", "1"), "<member-list/>"}))},
        fails(kCluster, cluster({el("hb-threshold", "2")}), MGMT_BIND_CONSTRAINT, {constraint("Cluster_Type.hb_threshold", "2")}),
        fails(kCluster, cluster({el("hb-threshold", "11")}), MGMT_BIND_CONSTRAINT,
              {constraint("Cluster_Type.hb_threshold", "11")}),
        fails(kCluster, cluster({el("lb-algorithm", "2")}), MGMT_BIND_CONSTRAINT,
              {constraint("Cluster_Type.lb_algorithm", "2")}),
        fails(kCluster, tree("cluster", {el("cluster-id", "0")}), MGMT_BIND_CONSTRAINT,
              {constraint("Cluster_Type.cluster_id", "0")}),
        fails(kCluster, tree("cluster", {el("mode", "2")}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kCluster, tree("cluster", {el("enabled", "1"), el("enabled", "0")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        fails(kCluster, cluster({el("ha2-dev-name", repeat("d", 16))}), MGMT_BIND_CONSTRAINT,
              {constraint("If_Dev_Type", repeat("d", 16))}),
        // The secret never shows in the error.
        fails(kCluster, cluster({el("shared-secret", repeat("s", 193))}), MGMT_BIND_CONSTRAINT,
              {secret_constraint("Encrypt_String_192_Type")}),
        {&kCluster, cluster({monitors("monitor-interface-list", "monitor-interface", 48)}), 0, kSame},
        fails(kCluster, cluster({monitors("monitor-interface-list", "monitor-interface", 49)}), MGMT_BIND_ARRAY_FULL,
              {kArrayFull}),
        fails(kCluster, cluster({monitors("monitor-dev-list", "monitor-dev", 49)}), MGMT_BIND_ARRAY_FULL, {kArrayFull}),
        // Members past the sixteenth are passed over unread, each of their
        // children noted.
        {&kCluster, cluster({}, members(17)), 0, encodes(cluster({}, members(16))),
         {unexpected("name"), unexpected("ha1-ip"), unexpected("ha1-netmask"), unexpected("ha2-ip"),
          unexpected("ha2-netmask"), unexpected("mgmt-ip"), unexpected("mgmt-netmask"), unexpected("priority"),
          unexpected("member-id")},
         xsd::binding_only},
        {&kCluster, cluster({}, tree("member-list", {member({el("mgmt-ip6", "fd00::1/64")}, "1234567890123")})), 0,
         kSame},
        {&kCluster, cluster({}, tree("member-list", {tree("member", {"<priority/>", el("member-id", "ABCDEFGHIJKLM")})})),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kCluster, cluster({}, tree("member-list", {member({}, "ABCDEFGHIJKL")})), MGMT_BIND_CONSTRAINT,
              {constraint("Cluster_Type_member_list_member.member_id", "ABCDEFGHIJKL")}),
        fails(kCluster, cluster({}, tree("member-list", {member({}, "ABCDEFGHIJKLMN")})), MGMT_BIND_CONSTRAINT,
              {constraint("Cluster_Type_member_list_member.member_id", "ABCDEFGHIJKLMN")}),
        fails(kCluster, cluster({}, tree("member-list", {tree("member", {el("priority", "0")})})), MGMT_BIND_CONSTRAINT,
              {constraint("Cluster_Type_member_list_member.priority", "0")}),
        fails(kCluster, cluster({}, tree("member-list", {tree("member", {el("ha1-netmask", "255.255.255.1")})})),
              MGMT_BIND_NOT_IN_SET, {not_in_set("255.255.255.1")}),
        // Records filled by hand.
        refuses_to_write(kCluster, [](void *r) {
            auto *c = static_cast<Cluster_Type *>(r);
            // The list's bit has to be set, or the encoder would pass over the optional child and
            // never look at its counter.
            c->presence = 1u << 8;
            // Only the counter is changed; no entries are filled in. 49 is one more than the array
            // holds, so the encoder has to check `n` before it walks the entries, and the expected
            // error names that counter.
            c->monitor_interface_list._elemList.n = 49;
        }, MGMT_BIND_CONSTRAINT, constraint("Cluster_Type_monitor_interface_list.n", "49")),
        refuses_to_write(kCluster, [](void *r) {
            auto *c = static_cast<Cluster_Type *>(r);
            // Bit 9 is the device list, next to bit 8 for the interface list. Both arrays have the
            // same limit but separate checks, hence a row for each.
            c->presence = 1u << 9;
            c->monitor_dev_list._elemList.n = 49;
        }, MGMT_BIND_CONSTRAINT, constraint("Cluster_Type_monitor_dev_list.n", "49")),
        refuses_to_write(kCluster, [](void *r) {
            auto *c = static_cast<Cluster_Type *>(r);
            // Unlike the monitor arrays, the member list accepts a 17th entry: the expected error
            // reports a count of 17, so all the appends took effect. The limit of 16 is enforced
            // when the record is encoded.
            for (int i = 0; i < 17; ++i) {
                auto *m = new_record<Cluster_Type_member_list_member>(Cluster_Type_member_list_member_init);
                // A well-formed 13-character id, so that the number of members is what the encoder
                // has to object to.
                set_text(m->member_id, "ABCDEFGHIJKLM");
                Cluster_Type_member_list_append(binding_context(), &c->member_list, m);
            }
        }, MGMT_BIND_CONSTRAINT, constraint("Cluster_Type_member_list._elemList.count", "17")),
        refuses_to_write(kCluster, [](void *r) { static_cast<Cluster_Type *>(r)->cluster_id = 0; },
                         MGMT_BIND_CONSTRAINT, constraint("Cluster_Type.cluster_id", "0")),
        refuses_to_write(kCluster, [](void *r) { static_cast<Cluster_Type *>(r)->order[3] = 18; },
                         MGMT_BIND_ORDER_INDEX, order_index(18)),
        // The array appends refuse a 49th entry.
        writes(kCluster, [](void *r) {
            auto *c = static_cast<Cluster_Type *>(r);
            // Marks the interface list as present so that the appended entries reach the encoded
            // text; appending is not relied on to set the bit.
            c->presence = 1u << 8;
            // The counter has the entry's own type because append takes the address of the value.
            // The same variable is passed on each turn and the expected text holds 0 to 47, so the
            // test depends on append storing the value and not the pointer.
            for (uint16_t i = 0; i < 48; ++i) {
                // Returns the new length: 1 after the value 0, and 48 after the value 47.
                EXPECT_EQ(Cluster_Type_monitor_interface_list_append(binding_context(), &c->monitor_interface_list, &i),
                          i + 1);
            }
            // The array is now full. The error code comes back in place of a length, and the
            // expected text still lists exactly 48 interfaces, so the refused call must leave the
            // array as it was.
            uint16_t more = 1;
            EXPECT_EQ(Cluster_Type_monitor_interface_list_append(binding_context(), &c->monitor_interface_list, &more),
                      MGMT_BIND_ARRAY_FULL);
        }, tree("cluster", {el("enabled", "0"), el("mode", "1"), el("ha2-enabled", "0"), el("cluster-id", "1"),
                            monitors("monitor-interface-list", "monitor-interface", 48), el("progressive-vmac", "1"),
                            "<member-list/>"}), xsd::agrees),
    });
}

// ---- routes -------------------------------------------------------------------

const std::vector<std::string> kRouteRequired = {el("dest-address", "10.9.0.0"), el("mask", "255.255.0.0"),
                                                 el("gateway-ip", "10.0.0.254"), el("port-type", "0"),
                                                 el("metric", "1"), el("card-id", "0")};
// The six required children come first and the extras after them. A row that adds a port-type
// through this helper therefore sends that child twice and expects the duplicate error, not the
// new value.
std::string route_entry(const std::vector<std::string> &extra) { return tree("route-entry", kRouteRequired + extra); }
std::string route6(const std::vector<std::string> &children) { return tree("route6-entry", children); }

// IPv4 and IPv6 entries share most children but differ in how the destination is given: the IPv4
// entry has an address and a mask, the IPv6 entry a choice between a host and a network. The last
// rows put both families into one block.
TEST_F(NetworkSettings, RouteEntriesOfBothFamilies) {
    // The network form of the IPv6 destination. It goes first in the rows that use it, as the
    // destination has to lead the entry; the row that starts with the gateway shows what happens
    // otherwise.
    const std::string net6 = el("dest-net6", "::/0");
    const std::string gw6 = el("gateway-ip6", "fe80::1");
    // Empty elements are handled child by child: `<distance/>` becomes 1 and `<property/>` becomes
    // 0, while `<metric/>` is an error because the metric has no default. In the extreme row the
    // children are shuffled as well, and the same order is expected back.
    run("network/route.xsd", {
        {&kRouteEntry, tree("route-entry", {el("metric", "4294967295"), el("card-id", "9"), el("gateway-ip", "1.1.1.1"),
                                            el("mask", "255.255.255.255"), el("dest-address", "2.2.2.2"),
                                            el("port-type", "-1")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto *e = static_cast<const Route_Entry_Type *>(r);
             EXPECT_EQ(e->mask, 32);
             // The largest value of an unsigned 32-bit number; a signed field would turn it
             // negative.
             EXPECT_EQ(e->metric, 4294967295u);
             // The distance was not in the input, so this is the initial value. The clear presence
             // word checked next tells it apart from a distance of 1 that was really given.
             EXPECT_EQ(e->distance, 1);
             EXPECT_EQ(e->presence, 0u);
         }},
        {&kRouteEntry, route_entry({el("name", "r"), el("description", ""), "<property/>", "<distance/>"}), 0,
         encodes(route_entry({el("name", "r"), el("description", ""), el("property", "0"), el("distance", "1")}))},
        {&kRouteEntry, route_entry({el("port-type", "9")}), MGMT_BIND_DUPLICATE, kNotEncoded, {kDuplicate}},
        {&kRouteEntry, tree("route-entry", {el("dest-address", "10.9.0.0"), el("mask", "255.255.0.0"),
                                            el("gateway-ip", "10.0.0.254"), el("port-type", "9"), el("metric", "1")}),
                                                MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kRouteEntry, tree("route-entry", {el("port-type", "-2")}), MGMT_BIND_CONSTRAINT,
              {constraint("Route_Entry_Type.port_type", "-2")}),
        fails(kRouteEntry, tree("route-entry", {el("port-type", "10")}), MGMT_BIND_CONSTRAINT,
              {constraint("Route_Entry_Type.port_type", "10")}),
        fails(kRouteEntry, tree("route-entry", {el("card-id", "10")}), MGMT_BIND_CONSTRAINT,
              {constraint("Route_Entry_Type.card_id", "10")}),
        fails(kRouteEntry, tree("route-entry", {el("distance", "0")}), MGMT_BIND_CONSTRAINT,
              {constraint("Route_Entry_Type.distance", "0")}),
        fails(kRouteEntry, tree("route-entry", {el("mask", "255.0.255.0")}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("255.0.255.0")}),
        fails(kRouteEntry, tree("route-entry", {el("property", "3")}), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        fails(kRouteEntry, tree("route-entry", {"<metric/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        // Only the required children of a fresh record are written.
        writes(kRouteEntry, [](void *r) {
            auto *e = static_cast<Route_Entry_Type *>(r);
            set_text(e->dest_address, "10.9.0.0");
            // The prefix length is turned back into dotted form when written: 16 gives
            // 255.255.0.0.
            e->mask = 16;
            // The metric, port type and card are left at their initial 0 and still appear in the
            // text, being required. The distance starts at 1 but is optional, and without its bit
            // it stays out.
            set_text(e->gateway_ip, "10.0.0.254");
        }, tree("route-entry", {el("dest-address", "10.9.0.0"), el("mask", "255.255.0.0"), el("gateway-ip", "10.0.0.254"),
                                el("port-type", "0"), el("metric", "0"), el("card-id", "0")})),
        refuses_to_write(kRouteEntry, [](void *r) { static_cast<Route_Entry_Type *>(r)->port_type = 10; },
                         MGMT_BIND_CONSTRAINT, constraint("Route_Entry_Type.port_type", "10")),
        refuses_to_write(kRouteEntry, [](void *r) {
            auto *e = static_cast<Route_Entry_Type *>(r);
            // 8 is bit 3, the distance, last of the four optional children after name, description
            // and property. With the bit clear, the 0 below would be ignored instead of refused.
            e->presence = 8;
            e->distance = 0;
        }, MGMT_BIND_CONSTRAINT, constraint("Route_Entry_Type.distance", "0")),

        {&kRoute6Entry, route6({net6, gw6, el("metric", "7")}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto *e = static_cast<const Route6_Entry_Type *>(r);
             // The tag says which member of the union is valid: 1 for dest-host6, 2 for dest-net6.
             // Read the union only after checking it. A fresh record has tag 0, which the encoder
             // refuses as an invalid choice.
             EXPECT_EQ(e->choice.tag, 2);
             EXPECT_EQ(text_of(e->choice.u.dest_net6), "::/0");
         }},
        {&kRoute6Entry, route6({el("dest-host6", "2001:db8::5"), el("name", "h"), el("description", "d"),
                                el("property", "2"), gw6, el("if-num", "4"), el("if-dev-name", "eth4"), "<distance/>",
                                el("metric", "0")}),
         0, encodes(route6({el("dest-host6", "2001:db8::5"), el("name", "h"), el("description", "d"),
                            el("property", "2"), gw6, el("if-num", "4"), el("if-dev-name", "eth4"),
                            el("distance", "1"), el("metric", "0")})),
         {}, xsd::agrees, {}, [](const void *r) {
             auto *e = static_cast<const Route6_Entry_Type *>(r);
             EXPECT_EQ(e->choice.tag, 1);
             // Six bits for the six optional children: name, description, property, if-num,
             // if-dev-name and distance. The distance came as an empty element and counts as
             // present with its default of 1. The destination, the gateway and the metric have no
             // bits.
             EXPECT_EQ(e->presence, 0x3Fu);
         }},
        fails(kRoute6Entry, route6({net6, gw6}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // Nothing else may stand before the destination.
        fails(kRoute6Entry, route6({gw6, el("metric", "7")}), MGMT_BIND_MISSING_REQUIRED,
              {unexpected("gateway-ip6"), unexpected("metric"), kMissing}),
        fails(kRoute6Entry, route6({el("dest-net6", "2001:db8::/129"), gw6, el("metric", "7")}), MGMT_BIND_PATTERN,
              {pattern("Ip6_Net_Cidr_Type", "2001:db8::/129")}),
        fails(kRoute6Entry, route6({net6, gw6, el("distance", "0"), el("metric", "7")}), MGMT_BIND_CONSTRAINT,
              {constraint("Route6_Entry_Type.distance", "0")}),
        refuses_to_write(kRoute6Entry, [](void *r) { set_text(static_cast<Route6_Entry_Type *>(r)->gateway_ip6, "::1"); },
                         MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),

        {&kRoute, "<route/>", 0, kSame},
        {&kRoute, tree("route", {route_entry({}), route_entry({el("name", "b")}), route6({net6, gw6, el("metric", "1")})}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto *b = static_cast<const Route_Type *>(r);
             // The two families are kept in separate lists, so a record cannot remember an
             // interleaved order. All IPv4 entries precede the IPv6 ones, in the document as in
             // the encoded text.
             EXPECT_EQ(b->route_entry.count, 2u);
             EXPECT_EQ(b->route6_entry.count, 1u);
         }},
        // Every IPv4 route comes first: a later one is passed over.
        {&kRoute, tree("route", {route6({net6, gw6, el("metric", "1")}), route_entry({})}), 0,
         encodes(tree("route", {route6({net6, gw6, el("metric", "1")})})), {unexpected("route-entry")},
         xsd::binding_only},
    });
}

}  // namespace

// ---- multicast routes, the multicast switch and GRE tunnels ---------------------

namespace {

// `direction` is a finished from-server or to-client element, or "" for an entry without one. The
// traffic number is passed separately and not derived from it, so a row can pair the two in any
// way.
std::string mcast_entry(const std::string &direction, const std::string &traffic = "0") {
    return tree("mcast-route-entry", {el("origin-ip", "10.0.0.5"), el("group-ip", "239.1.1.1"),
                                      el("traffic-direction", traffic), direction});
}
std::string mcast_block(const std::vector<std::string> &entries) { return tree("multicast-route", entries); }
// The smallest valid from-server direction: the incoming interface is required there and both
// kinds of outgoing entry may be missing. A to-client direction is the reverse, with optional
// inputs and at least one outgoing interface.
const std::string kFromServer = tree("from-server", {el("mcast-in-interface", "bovpn.1")});

// A block of one entry built by hand, changed by `change`.
std::function<void(void *)> one_entry(std::function<void(Mcast_Route_Type_mcast_route_entry *)> change) {
    // The returned function holds its own copy of `change`, since it runs after one_entry has
    // returned.
    return [change](void *r) {
        // The entry is complete apart from its choice, whose tag is still the initial 0. An empty
        // `change` therefore yields the invalid-choice error, and the other writers pick a tag
        // before testing something else.
        auto *entry = new_record<Mcast_Route_Type_mcast_route_entry>(mcast_route_entry_init);
        set_text(entry->origin_ip, "10.0.0.5");
        set_text(entry->group_ip, "239.1.1.1");
        // Direction 1 is what the last row expects in its text; the row for an invalid direction
        // overwrites it with 2.
        entry->traffic_direction = 1;
        // Runs before the append, so the entry is finished by the time the block's list receives
        // it.
        change(entry);
        // The count after the append. 1 confirms that the block started out empty.
        EXPECT_EQ(multicast_route_append(binding_context(), r, entry), 1);
    };
}

// Covers the choice between from-server and to-client, with what each requires, and the rule that
// a block holds at least one entry. The same rules are then tested on records built by hand.
TEST_F(NetworkSettings, MulticastRoutesChooseTheirDirection) {
    // Gives both optional inputs and repeats the outgoing interface. Repetition is allowed for
    // this child because it is a list; a child that holds a single value would be a duplicate.
    const std::string to_client = tree("to-client", {el("mcast-in-entry", "1024"), el("mcast-in-dev", "eth1"),
                                                     el("mcast-if-out-interface", "Trusted"),
                                                     el("mcast-if-out-interface", "Optional")});
    run("network/multicast-route.xsd", {
        fails(kMcastRoute, "<multicast-route/>", MGMT_BIND_CONSTRAINT, {constraint("Mcast_Route_Type._elemList.count", "0")}),
        {&kMcastRoute, mcast_block({mcast_entry(kFromServer)}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto entries = items<Mcast_Route_Type_mcast_route_entry>(static_cast<const Mcast_Route_Type *>(r)->_elemList);
             ASSERT_EQ(entries.size(), 1u);
             // Tag 1 selects `from_server`, and only that member of the union is read below.
             EXPECT_EQ(entries[0]->choice.tag, 1);
             // Missing outgoing entries leave empty lists, not an error. The counts are checked to
             // prove that selecting the union member also leaves its lists in a usable empty
             // state.
             EXPECT_EQ(entries[0]->choice.u.from_server.mcast_if_out_entry.count, 0u);
             EXPECT_EQ(entries[0]->choice.u.from_server.mcast_if_out_dev.count, 0u);
         }},
        {&kMcastRoute,
         mcast_block({mcast_entry(tree("from-server", {el("mcast-in-interface", "bovpn.1"), el("mcast-if-out-entry", "1"),
                                                       el("mcast-if-out-entry", "1024"), el("mcast-if-out-dev", "eth2")})),
                      mcast_entry(to_client, "1")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto entries = items<Mcast_Route_Type_mcast_route_entry>(static_cast<const Mcast_Route_Type *>(r)->_elemList);
             ASSERT_EQ(entries.size(), 2u);
             // List nodes hold untyped data, so the cast has to match the stored type, here a
             // 16-bit number. The entries were 1 and 1024; the tail is the last one added, which
             // shows both order and upper limit.
             EXPECT_EQ(*static_cast<const uint16_t *>(entries[0]->choice.u.from_server.mcast_if_out_entry.tail->data), 1024);
             EXPECT_EQ(entries[1]->choice.tag, 2);
             // Both optional inputs were given: bit 0 and bit 1 make 3. The outgoing interfaces
             // are required and have no bit.
             EXPECT_EQ(entries[1]->choice.u.to_client.presence, 3u);
         }},
        // The direction does not have to match the choice.
        {&kMcastRoute, mcast_block({mcast_entry(to_client, "0")}), 0, kSame},
        fails(kMcastRoute, mcast_block({mcast_entry(kFromServer, "2")}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kMcastRoute, mcast_block({mcast_entry(tree("to-client", {el("mcast-in-dev", "eth1")}))}),
              MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kMcastRoute, mcast_block({mcast_entry("")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kMcastRoute,
              mcast_block({mcast_entry(tree("from-server", {el("mcast-in-interface", "v"), el("mcast-if-out-entry", "0")}))}),
              MGMT_BIND_CONSTRAINT, {constraint("Integer_Reference_1024_Type", "0")}),
        fails(kMcastRoute,
              mcast_block({mcast_entry(tree("from-server", {el("mcast-in-interface", "v"), el("mcast-if-out-entry", "1025")}))}),
              MGMT_BIND_CONSTRAINT, {constraint("Integer_Reference_1024_Type", "1025")}),
        refuses_to_write(kMcastRoute, one_entry([](Mcast_Route_Type_mcast_route_entry *) {}), MGMT_BIND_INVALID_CHOICE,
                         invalid_choice("0")),
        refuses_to_write(kMcastRoute, one_entry([](Mcast_Route_Type_mcast_route_entry *e) {
            // A valid choice is set first, so that the traffic direction is the one thing wrong
            // with the entry.
            e->choice.tag = 1;
            e->traffic_direction = 2;
        }), MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        refuses_to_write(kMcastRoute, one_entry([](Mcast_Route_Type_mcast_route_entry *e) { e->choice.tag = 2; }),
                         MGMT_BIND_CONSTRAINT, constraint("Mcast_Client_Direction_Type.mcast_if_out_interface.count", "0")),
        writes(kMcastRoute, one_entry([](Mcast_Route_Type_mcast_route_entry *e) {
            e->choice.tag = 2;
            // The list is appended to after the tag is set to match it. Without this line the
            // record is the one refused just above for having no outgoing interface. Neither input
            // has its bit set, so the text holds the outgoing interface alone.
            binding::list_append(binding_context(), &e->choice.u.to_client.mcast_if_out_interface, new_text("Trusted"));
        }), mcast_block({mcast_entry(tree("to-client", {el("mcast-if-out-interface", "Trusted")}), "1")})),
    });
}

// This decoder is more lenient than the others here: a repeated switch is no error, and an unknown
// child is noted and passed over. The XSD takes neither, so those rows are marked binding_only. A
// value outside the set still fails.
TEST_F(NetworkSettings, MulticastSwitchTakesTheLastValue) {
    // Makes a check for the decoded switch. The value is captured by copy because the inner
    // function outlives this call.
    auto enabled_is = [](int32_t value) {
        return [value](const void *r) { EXPECT_EQ(static_cast<const Multicast_Type *>(r)->enabled, value); };
    };
    run("network/multicast.xsd", {
        {&kMulticast, tree("multicast", {el("enabled", "1")}), 0, kNotEncoded, {}, xsd::agrees, {}, enabled_is(1)},
        // The section hook creates the block as "<multicast/>": the XSD takes it too.
        {&kMulticast, "<multicast/>", 0, kNotEncoded, {}, xsd::agrees, {}, enabled_is(0)},
        {&kMulticast, tree("multicast", {el("enabled", "1"), el("enabled", "0")}), 0, kNotEncoded, {},
         xsd::binding_only, {}, enabled_is(0)},
        {&kMulticast, tree("multicast", {"<igmp/>", el("enabled", "1")}), 0, kNotEncoded, {unexpected("igmp")},
         xsd::binding_only, {}, enabled_is(1)},
        fails(kMulticast, tree("multicast", {el("enabled", "2")}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
    });
}

// The six required children in their usual order. The optional gre-tun-ttl is the seventh and
// last, and rows add it where they need it.
const std::vector<std::string> kPlanChildren = {el("gre-tun-device", "1"),         el("vpn-ref-name", "bovpn"),
                                                el("gre-tun-entry-ip", "10.8.0.1"), el("gre-tun-exit-ip", "10.8.0.2"),
                                                el("source-ip", "203.0.113.1"),    el("destination-ip", "198.51.100.1")};
std::string plan(const std::vector<std::string> &extra) { return tree("tunnel-plan-entry", kPlanChildren + extra); }

// Covers the six required children of a plan and the optional time to live, with its range up to
// 254 and its default of 0 for an empty element, then the encoder's own checks on hand-filled
// plans.
TEST_F(NetworkSettings, GreTunnelPlans) {
    std::vector<std::string> reversed(kPlanChildren.rbegin(), kPlanChildren.rend());
    // Puts the usually last child in front, so that all seven are present and the whole sequence
    // runs backwards. The decoded order must then be 6, 5, 4, 3, 2, 1, 0.
    reversed.insert(reversed.begin(), el("gre-tun-ttl", "254"));
    run("network/gre-tunnel.xsd", {
        {&kGre, "<gre-tunnel/>", 0, kSame},
        {&kGre, tree("gre-tunnel", {plan({}), plan({el("gre-tun-ttl", "64")})}), 0, kSame},
        {&kPlan, tree("tunnel-plan-entry", reversed), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             EXPECT_EQ(order_of(static_cast<const Tunnel_Plan_Type *>(r)->order, 7),
                       (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));
         }},
        {&kPlan, plan({"<gre-tun-ttl/>"}), 0, encodes(plan({el("gre-tun-ttl", "0")}))},
        {&kPlan, tree("tunnel-plan-entry", {el("vpn-ref-name", "bovpn")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kPlan, plan({el("gre-tun-ttl", "255")}), MGMT_BIND_CONSTRAINT, {constraint("Tunnel_Plan_Type.gre_tun_ttl", "255")}),
        fails(kPlan, tree("tunnel-plan-entry", {el("gre-tun-device", "0")}), MGMT_BIND_CONSTRAINT,
              {constraint("Integer_Reference_1024_Type", "0")}),
        fails(kPlan, tree("tunnel-plan-entry", {el("gre-tun-device", "1025")}), MGMT_BIND_CONSTRAINT,
              {constraint("Integer_Reference_1024_Type", "1025")}),
        fails(kPlan, tree("tunnel-plan-entry", {el("vpn-ref-name", "")}), MGMT_BIND_CONSTRAINT, {constraint("Name_Type", "")}),
        refuses_to_write(kPlan, [](void *r) {
            auto *t = static_cast<Tunnel_Plan_Type *>(r);
            // The device must lie between 1 and 1024 and the reference name must not be empty.
            // Both are set so that the time to live, which comes after them, is what gets refused.
            // The addresses can stay empty.
            t->gre_tun_device = 1;
            set_text(t->vpn_ref_name, "v");
            // Bit 0 marks the time to live, the only optional child. It has to be set for the
            // value below to be checked at all.
            t->presence = 1;
            t->gre_tun_ttl = 255;
        }, MGMT_BIND_CONSTRAINT, constraint("Tunnel_Plan_Type.gre_tun_ttl", "255")),
        refuses_to_write(kPlan, [](void *r) {
            auto *t = static_cast<Tunnel_Plan_Type *>(r);
            t->gre_tun_device = 1;
            set_text(t->vpn_ref_name, "v");
            // Seven children use the indexes 0 to 6, so 7 is just out of range. It sits in the
            // last slot, behind valid values for the device and the name.
            t->order[6] = 7;
        }, MGMT_BIND_ORDER_INDEX, order_index(7)),
    });
}

// ---- dynamic routing ----------------------------------------------------------

std::string protocol(const std::vector<std::string> &children) { return tree("routing-protocol", children); }

// The outer block is tested first, then the protocol list on its own with its configuration lines.
// The enabled switch of the outer block is required and has no default, so an empty element fails
// here, unlike the cluster's switches.
TEST_F(NetworkSettings, DynamicRoutingProtocolsAndLines) {
    const std::string bgp = protocol({el("protocol-type", "3"), el("protocol-enabled", "1")});
    // The last line starts with a blank, which belongs to the configuration text and must survive
    // both decoding and encoding. A decoder that trimmed the text would fail the check on the
    // third line and the comparison with the input.
    const std::string lines = tree("protocol-conf", {el("protocol-conf-line", "router bgp 65000"),
                                                     el("protocol-conf-line", "no bgp network import-check"),
                                                     el("protocol-conf-line", " neighbor 10.0.0.2 remote-as 65001")});
    run("network/dynamic-routing.xsd", {
        {&kDynamic, tree("dynamic-routing", {tree("routing-protocol-list", {bgp}), el("dynamic-routing-enabled", "1")}),
         0, kSame},
        {&kDynamic, tree("dynamic-routing", {el("dynamic-routing-enabled", "0"), "<routing-protocol-list/>"}), 0, kSame},
        {&kDynamic, tree("dynamic-routing", {"<routing-protocol-list/>"}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kDynamic, tree("dynamic-routing", {el("dynamic-routing-enabled", "2")}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kDynamic, tree("dynamic-routing", {"<dynamic-routing-enabled/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        fails(kDynamic, tree("dynamic-routing", {"<routing-protocol-list/>", "<routing-protocol-list/>"}),
              MGMT_BIND_DUPLICATE, {kDuplicate}),
    });
    // The list is used as the root here, so the rows can reach the fields of a single protocol
    // without wrapping them in the outer block. The valid types run from 1 to 5, and a line may
    // have 255 characters.
    run("network/dynamic-routing.xsd", {
        {&kProtocols,
         tree("routing-protocol-list", {protocol({lines, el("protocol-type", "5"), el("protocol-enabled", "0")}),
                                        protocol({el("protocol-type", "1"), el("protocol-enabled", "1")})}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto protocols = items<Routing_Protocol_List_Type_routing_protocol>(
                 static_cast<const Routing_Protocol_List_Type *>(r)->_elemList);
             ASSERT_EQ(protocols.size(), 2u);
             // The configuration is the one optional child of a protocol. Its bit also makes it
             // possible to tell an empty protocol-conf from a missing one, as the row with the
             // empty element needs to get its input back.
             EXPECT_EQ(protocols[0]->presence, 1u);
             // protocol-type is 0, protocol-enabled 1 and protocol-conf 2. The configuration came
             // first in the input, so its index leads.
             EXPECT_EQ(order_of(protocols[0]->order, 3), (std::vector<int>{2, 0, 1}));
             auto conf = items<mgmt_text>(protocols[0]->protocol_conf._elemList);
             ASSERT_EQ(conf.size(), 3u);
             // The expected text begins with the blank from the input.
             EXPECT_EQ(text_of(*conf[2]), " neighbor 10.0.0.2 remote-as 65001");
             EXPECT_EQ(protocols[1]->presence, 0u);
         }},
        {&kProtocols, tree("routing-protocol-list", {protocol({el("protocol-enabled", "1")})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kProtocols, tree("routing-protocol-list", {protocol({el("protocol-type", "1"), el("protocol-enabled", "1"),
                                                               "<protocol-conf/>"})}),
         0, kSame},
        fails(kProtocols, tree("routing-protocol-list", {protocol({el("protocol-type", "0")})}), MGMT_BIND_CONSTRAINT,
              {constraint("Routing_Protocol_List_Type_routing_protocol.protocol_type", "0")}),
        fails(kProtocols, tree("routing-protocol-list", {protocol({el("protocol-type", "6")})}), MGMT_BIND_CONSTRAINT,
              {constraint("Routing_Protocol_List_Type_routing_protocol.protocol_type", "6")}),
        fails(kProtocols,
              tree("routing-protocol-list", {protocol({tree("protocol-conf", {el("protocol-conf-line", repeat("l", 256))})})}),
              MGMT_BIND_CONSTRAINT, {constraint("String_255_Type", repeat("l", 256))}),
        {&kProtocols,
         tree("routing-protocol-list", {protocol({el("protocol-type", "2"), el("protocol-enabled", "1"),
                                                  tree("protocol-conf", {el("protocol-conf-line", repeat("l", 255))})})}),
         0, kSame},
        refuses_to_write(kProtocols, [](void *r) {
            auto *p = new_record<Routing_Protocol_List_Type_routing_protocol>(Routing_Protocol_List_Type_routing_protocol_init);
            // One above the highest valid type. Nothing else is set: the type leads the fresh
            // order, so its check is reached first.
            p->protocol_type = 6;
            Routing_Protocol_List_Type_append(binding_context(), r, p);
        }, MGMT_BIND_CONSTRAINT, constraint("Routing_Protocol_List_Type_routing_protocol.protocol_type", "6")),
    });
}

// ---- static ARP and network discovery -------------------------------------------

std::string arp(const std::vector<std::string> &children) { return tree("static-arp", children); }
// One schedule element inside another: the outer one carries the switch and the inner one the kind
// of schedule. This switch is given as the word "true", while the discovery block's own `enabled`
// uses 0 and 1.
const std::string kSchedule =
    tree("schedule", {el("enabled", "true"), tree("schedule", {tree("continuous", {el("report-time", "08:00")})})});

// The two blocks treat order differently. ARP entries take their children in any sequence and give
// the same sequence back; the discovery block has a fixed sequence, and a child that comes too
// late is noted and left out.
TEST_F(NetworkSettings, StaticArpEntriesAndDiscoverySettings) {
    // The hardware address is checked for length and not for form: "any text" is accepted, while
    // 18 characters are refused. The usual notation of six pairs with separators needs 17. The
    // interface name may be empty but must be there.
    run("network/static-arp-list.xsd", {
        {&kArpList, "<static-arp-list/>", 0, kSame},
        {&kArpList,
         tree("static-arp-list", {arp({el("if-name", "Trusted"), el("mac", "00:11:22:33:44:55"), el("ip", "10.0.0.7")}),
                                  arp({el("ip", "10.0.0.8"), el("mac", "any text"), el("if-name", "")})}),
         0, kSame},
        {&kArpList, tree("static-arp-list", {arp({el("ip", "10.0.0.7"), el("if-name", "Trusted")})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kArpList, tree("static-arp-list", {arp({el("mac", repeat("m", 18))})}), MGMT_BIND_CONSTRAINT,
              {constraint("Mac_Address_Type", repeat("m", 18))}),
        fails(kArpList, tree("static-arp-list", {arp({el("if-name", repeat("i", 64))})}), MGMT_BIND_CONSTRAINT,
              {constraint("Common_Name_Ref_Type", repeat("i", 64))}),
        fails(kArpList, tree("static-arp-list", {arp({el("ip", "10.0.0.7"), el("ip", "10.0.0.8")})}), MGMT_BIND_DUPLICATE,
              {kDuplicate}),
    });
    const std::string if_list = tree("if-list", {el("if-name", "Trusted"), el("if-name", "Optional")});
    // The interface list is the one required child, and it may be empty. An untouched record
    // therefore already encodes to a valid block, which is what the writer that does nothing
    // proves.
    run("network/network-discovery.xsd", {
        // The default block that the section hooks add.
        writes(kDiscovery, [](void *) {}, tree("network-discovery", {"<if-list/>"})),
        {&kDiscovery, tree("network-discovery", {"<if-list/>"}), 0, kSame, {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const Network_Discovery_Type *>(r)->presence, 0u); }},
        {&kDiscovery, tree("network-discovery", {el("enabled", "1"), if_list, kSchedule, el("aging-timeout", "-1"),
                                                 el("retention-timeout", "86400")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto *d = static_cast<const Network_Discovery_Type *>(r);
             // 15 is four bits, for enabled, schedule, aging-timeout and retention-timeout. The
             // interface list is required and has no bit.
             EXPECT_EQ(d->presence, 15u);
             EXPECT_EQ(d->if_list._elemList.count, 2u);
             // The timeout is signed, and -1 is a valid value that has to come back as -1.
             EXPECT_EQ(d->aging_timeout, -1);
         }},
        {&kDiscovery, tree("network-discovery", {"<enabled/>", "<if-list/>"}), 0,
         encodes(tree("network-discovery", {el("enabled", "0"), "<if-list/>"}))},
        fails(kDiscovery, tree("network-discovery", {el("enabled", "1")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kDiscovery, "<network-discovery/>", MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kDiscovery, tree("network-discovery", {el("enabled", "3"), "<if-list/>"}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("3")}),
        fails(kDiscovery, tree("network-discovery", {tree("if-list", {el("if-name", repeat("i", 64))})}),
              MGMT_BIND_CONSTRAINT, {constraint("Common_Name_Ref_Type", repeat("i", 64))}),
        // A switch after the interfaces is out of place and passed over.
        {&kDiscovery, tree("network-discovery", {"<if-list/>", el("enabled", "1")}), 0,
         encodes(tree("network-discovery", {"<if-list/>"})), {unexpected("enabled")}, xsd::binding_only},
    });
}

}  // namespace

// ---- modem ----------------------------------------------------------------------

namespace {

// The twelve required children. The baud rate and the dial timeout hold their defaults, so rows
// with an empty element can expect modem({}) back. The two DNS servers must stay last, because the
// row without them cuts two children off the end of this list.
const std::vector<std::string> kModemRequired = {
    el("debug", "0"),          el("enabled", "1"),       el("baud-rate", "115200"), el("retry-count", "3"),
    el("speaker-volume", "1"), el("dial-timeout", "120"), el("idle-timeout", "0"),  el("mtu", "1500"),
    el("primary-dial", "*99#"), el("manual-dns", "0"),    el("primary-dns", ""),     el("secondary-dns", "")};
std::string modem(const std::vector<std::string> &extra) { return tree("modem", kModemRequired + extra); }
// The required children with one of them replaced.
std::string modem_with(const std::string &tag, const std::string &child) {
    // Works on a copy, so the shared list stays as it is for the other rows.
    std::vector<std::string> children = kModemRequired;
    // Compares the start of each child with the full opening tag; the closing bracket keeps a name
    // from matching a longer one that begins the same way. A tag that is not found, or a child
    // written as `<tag/>`, changes nothing and raises no error, so check the spelling when adding
    // a row.
    for (std::string &c : children)
        if (c.rfind("<" + tag + ">", 0) == 0) c = child;
    return tree("modem", children);
}
// A complete QoS block in which only the bandwidth varies. The marking part is fixed and valid, so
// 40000000 passes and 40000001 fails for the bandwidth alone.
std::string qos(const std::string &bandwidth) {
    return tree("qos", {el("max-link-bandwidth", bandwidth),
                        tree("qos-marking", {el("marking-field", "1"), tree("marking-method", {el("marking-type", "0")}),
                                             el("priority-method", "0")})});
}

// Probes the ends of the ranges, such as 60 to 300 for the dial timeout and 256 to 1500 for the
// MTU, the fixed set of baud rates and the defaults. Then the same limits are broken in records
// filled by hand, since the encoder checks them itself.
TEST_F(NetworkSettings, ModemRangesValueSetAndDefaults) {
    // Turns the required children around; the optional ones are absent from this input.
    std::vector<std::string> reversed(kModemRequired.rbegin(), kModemRequired.rend());
    run("network/modem.xsd", {
        {&kModem, modem({}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto *m = static_cast<const Modem_Type *>(r);
             EXPECT_EQ(m->presence, 0u);
             // Optional fields are still readable when absent and hold their initial 0. Whether a
             // child was given is answered by the presence word, not by the value.
             EXPECT_EQ(m->modem3g4g, 0);
             EXPECT_EQ(m->ip_node_type, 0);
         }},
        {&kModem, modem({el("modem3g4g", "1"), el("builtin", "1"), el("ip-node-type", "IP6_ONLY"), el("mss", "-1"),
                         el("alternate-dial", "555"), el("apn", "internet"), el("username", "u"),
                         el("password", "cGFzcw=="), el("domain", "example.com"), el("pppd-misc", "lcp-echo-interval 30"),
                         qos("40000000")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto *m = static_cast<const Modem_Type *>(r);
             // Eleven bits for the eleven optional children, all of them given here. Together with
             // the twelve required ones that makes 23 children with the indexes 0 to 22, which is
             // why the last row uses 23 as its bad index.
             EXPECT_EQ(m->presence, 0x7FFu);
             // The node type is stored as a number: IP6_ONLY becomes 2. The name has to match
             // exactly, so the shorter "IP6" is refused.
             EXPECT_EQ(m->ip_node_type, 2);
             EXPECT_EQ(m->mss, -1);
             EXPECT_EQ(m->qos.max_link_bandwidth, 40000000u);
         }},
        {&kModem, tree("modem", reversed), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // The first child of the reversed input is secondary-dns. It is the twelfth required
             // child, yet its index is 20 and not 11, because optional children are numbered in
             // the same sequence: nine of them come before it and two after.
             EXPECT_EQ(static_cast<const Modem_Type *>(r)->order[0], 20);
         }},
        {&kModem, modem_with("baud-rate", el("baud-rate", "9600")), 0, kSame},
        {&kModem, modem_with("baud-rate", el("baud-rate", "460800")), 0, kSame},
        {&kModem, modem_with("baud-rate", "<baud-rate/>"), 0, encodes(modem({}))},
        {&kModem, modem_with("dial-timeout", "<dial-timeout/>"), 0, encodes(modem({}))},
        {&kModem, modem_with("dial-timeout", el("dial-timeout", "60")), 0, kSame},
        {&kModem, modem_with("dial-timeout", el("dial-timeout", "300")), 0, kSame},
        {&kModem, modem_with("mtu", el("mtu", "256")), 0, kSame},
        fails(kModem, modem_with("baud-rate", el("baud-rate", "38400")), MGMT_BIND_NOT_IN_SET, {not_in_set("38400")}),
        fails(kModem, tree("modem", {el("dial-timeout", "59")}), MGMT_BIND_CONSTRAINT, {constraint("Modem_Type.dial_timeout", "59")}),
        fails(kModem, tree("modem", {el("dial-timeout", "301")}), MGMT_BIND_CONSTRAINT,
              {constraint("Modem_Type.dial_timeout", "301")}),
        fails(kModem, tree("modem", {el("mtu", "255")}), MGMT_BIND_CONSTRAINT, {constraint("Modem_Type.mtu", "255")}),
        fails(kModem, tree("modem", {el("mtu", "1501")}), MGMT_BIND_CONSTRAINT, {constraint("Modem_Type.mtu", "1501")}),
        fails(kModem, tree("modem", {el("retry-count", "6")}), MGMT_BIND_CONSTRAINT, {constraint("Modem_Type.retry_count", "6")}),
        fails(kModem, tree("modem", {el("speaker-volume", "4")}), MGMT_BIND_CONSTRAINT,
              {constraint("Modem_Type.speaker_volume", "4")}),
        fails(kModem, tree("modem", {el("idle-timeout", "31")}), MGMT_BIND_CONSTRAINT,
              {constraint("Modem_Type.idle_timeout", "31")}),
        fails(kModem, tree("modem", {el("ip-node-type", "IP6")}), MGMT_BIND_NOT_IN_SET, {not_in_set("IP6")}),
        fails(kModem, tree("modem", {el("builtin", "2")}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kModem, tree("modem", {el("primary-dial", repeat("9", 32))}), MGMT_BIND_CONSTRAINT,
              {constraint("String_31_Type", repeat("9", 32))}),
        fails(kModem, tree("modem", {el("password", repeat("p", 193))}), MGMT_BIND_CONSTRAINT,
              {secret_constraint("Encrypt_String_192_Type")}),
        fails(kModem, tree("modem", {el("primary-dns", "8.8.8")}), MGMT_BIND_PATTERN, {pattern("Ip_Type", "8.8.8")}),
        fails(kModem, tree("modem", {qos("40000001")}), MGMT_BIND_CONSTRAINT,
              {constraint("Qos_Type.max_link_bandwidth", "40000001")}),
        // Without the DNS servers the decode fails.
        {&kModem, tree("modem", std::vector<std::string>(kModemRequired.begin(), kModemRequired.end() - 2)),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // Optional fields holding their initial values stay unwritten.
        writes(kModem, [](void *r) { set_text(static_cast<Modem_Type *>(r)->primary_dial, "*99#"); },
               tree("modem", {el("debug", "0"), el("enabled", "0"), el("baud-rate", "115200"), el("retry-count", "3"),
                              el("speaker-volume", "1"), el("dial-timeout", "120"), el("idle-timeout", "0"),
                              el("mtu", "1500"), el("primary-dial", "*99#"), el("manual-dns", "0"),
                              el("primary-dns", ""), el("secondary-dns", "")})),
        refuses_to_write(kModem, [](void *r) { static_cast<Modem_Type *>(r)->baud_rate = 38400; }, MGMT_BIND_NOT_IN_SET,
                         not_in_set("38400")),
        refuses_to_write(kModem, [](void *r) { static_cast<Modem_Type *>(r)->dial_timeout = 59; }, MGMT_BIND_CONSTRAINT,
                         constraint("Modem_Type.dial_timeout", "59")),
        refuses_to_write(kModem, [](void *r) { static_cast<Modem_Type *>(r)->order[0] = 23; }, MGMT_BIND_ORDER_INDEX,
                         order_index(23)),
    });
}

// ---- transparent mode -----------------------------------------------------------

std::string tm_block(const std::vector<std::string> &children) { return tree("transparent-mode", children); }
// The extras come before the three required children. The row with ip6-addr alone shows that these
// three cannot be left out, while the address itself can.
std::string ip6(const std::vector<std::string> &extra) {
    return tree("system-ip6", extra + std::vector<std::string>{el("autoconf", "0"), el("dhcp6-client", "1"),
                                                               el("dhcp6-client-rapid-commit", "0")});
}
std::string tm_member(const std::vector<std::string> &children) { return tree("member", children); }

// All fourteen children of this block are optional, so an empty element is valid and presence bits
// decide everything that gets written. The nested IPv6 settings are tested on their own at the
// end.
TEST_F(NetworkSettings, TransparentModeBlock) {
    // The devices are deliberately not sorted: eth3, eth1, eth2. The check on the first entry and
    // the comparison with the input would both notice a list that was put in order.
    const std::string members3 = tree("member-list", {tm_member({el("if-dev-name", "eth3")}),
                                                      tm_member({el("if-dev-name", "eth1")}),
                                                      tm_member({el("if-dev-name", "eth2")})});
    run("network/transparent-mode.xsd", {
        {&kTransparent, "<transparent-mode/>", 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto *t = static_cast<const Transparent_Mode_Type *>(r);
             EXPECT_EQ(t->presence, 0u);
             // The type starts at 1, not 0, although nothing was given. An empty
             // `<external-type/>` gets the same 1, but then with its bit set, so it is written
             // back.
             EXPECT_EQ(t->external_type, 1);
             EXPECT_EQ(t->ip_node_type, 0);
         }},
        {&kTransparent,
         tm_block({members3, el("system-ip", "10.0.1.2"), el("system-netmask", "255.255.255.0"),
                   el("system-gateway", "10.0.1.1"), el("management-ip", "10.0.2.2"),
                   el("management-ip-mask", "255.255.0.0"), el("drop-in-mode", "1"), el("vlan-id", "4094"),
                   tree("br-protos", {el("stp-enabled", "1")}), tree("dhcp-server", {el("server-type", "0")}),
                   tree("dhcp-client", {el("host-name", "fw")}), ip6({el("ip6-addr", "2001:db8::2/64")}),
                   el("ip-node-type", "IP6_ONLY"), el("external-type", "2")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto *t = static_cast<const Transparent_Mode_Type *>(r);
             // Fourteen bits, one for each child of the block, as all of them are in the input.
             EXPECT_EQ(t->presence, 0x3FFFu);
             EXPECT_EQ(t->system_netmask, 24);
             EXPECT_EQ(t->ip_node_type, 2);
             // The input lists the children backwards. member-list has the index 13 and comes
             // first, external-type has the index 0 and comes last. The same numbers are the
             // children's bits in the presence word, as the hand-filled records below use them.
             EXPECT_EQ(t->order[0], 13);
             EXPECT_EQ(t->order[13], 0);
             auto list = items<Transparent_Mode_Type_member_list_member>(t->member_list._elemList);
             ASSERT_EQ(list.size(), 3u);
             EXPECT_EQ(text_of(list[0]->if_dev_name), "eth3");
         }},
        {&kTransparent, tm_block({"<external-type/>", "<ip-node-type/>"}), 0,
         encodes(tm_block({el("external-type", "1"), el("ip-node-type", "IP4_ONLY")}))},
        {&kTransparent, tm_block({el("vlan-id", "1")}), 0, kSame},
        // Only the stp port of a member: its device bit stays clear.
        {&kTransparent, tm_block({tree("member-list", {tm_member({tree("stp-port", {el("path-cost", "4")})})})}), 0, kSame,
         {}, xsd::agrees, {}, [](const void *r) {
             auto *t = static_cast<const Transparent_Mode_Type *>(r);
             auto list = items<Transparent_Mode_Type_member_list_member>(t->member_list._elemList);
             ASSERT_EQ(list.size(), 1u);
             // Bit 0 is the device name and bit 1 the stp port. With just the port given the value
             // is 2, and the encoder must not add an empty device name.
             EXPECT_EQ(list[0]->presence, 2u);
         }},
        fails(kTransparent, tm_block({el("external-type", "3")}), MGMT_BIND_CONSTRAINT,
              {constraint("Transparent_Mode_Type.external_type", "3")}),
        fails(kTransparent, tm_block({el("vlan-id", "0")}), MGMT_BIND_CONSTRAINT,
              {constraint("Transparent_Mode_Type.vlan_id", "0")}),
        fails(kTransparent, tm_block({el("vlan-id", "4095")}), MGMT_BIND_CONSTRAINT,
              {constraint("Transparent_Mode_Type.vlan_id", "4095")}),
        fails(kTransparent, tm_block({el("system-netmask", "255.255.255.1")}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("255.255.255.1")}),
        fails(kTransparent, tm_block({el("drop-in-mode", "2")}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kTransparent, tm_block({"<member-list/>"}), MGMT_BIND_CONSTRAINT,
              {constraint("Transparent_Mode_Type_member_list._elemList.count", "0")}),
        fails(kTransparent, tm_block({tree("member-list", {tm_member({el("if-dev-name", "")})})}), MGMT_BIND_CONSTRAINT,
              {constraint("If_Dev_Type", "")}),
        fails(kTransparent, tm_block({tree("dhcp-client", {el("lease-time", "0")})}), MGMT_BIND_CONSTRAINT,
              {constraint("Dhcp_Client_Type.lease_time", "0")}),
        fails(kTransparent, tm_block({el("vlan-id", "2"), el("vlan-id", "3")}), MGMT_BIND_DUPLICATE, {kDuplicate}),
        refuses_to_write(kTransparent, [](void *r) {
            auto *t = static_cast<Transparent_Mode_Type *>(r);
            // Marks the member list as present while it is empty. A list that is written needs at
            // least one member, so this is refused just as `<member-list/>` is on reading. The
            // cluster's member list differs: it may be empty.
            t->presence = 1u << 13;
        }, MGMT_BIND_CONSTRAINT, constraint("Transparent_Mode_Type_member_list._elemList.count", "0")),
        refuses_to_write(kTransparent, [](void *r) {
            auto *t = static_cast<Transparent_Mode_Type *>(r);
            // Bit 0 is external-type. The 3 stored below is checked because of this bit; the VLAN
            // row that follows shows the other case, where an invalid value without its bit passes
            // unnoticed.
            t->presence = 1;
            t->external_type = 3;
        }, MGMT_BIND_CONSTRAINT, constraint("Transparent_Mode_Type.external_type", "3")),
        // Without its bit the VLAN id is neither written nor checked.
        writes(kTransparent, [](void *r) { static_cast<Transparent_Mode_Type *>(r)->vlan_id = 0; }, "<transparent-mode/>"),
        refuses_to_write(kTransparent, [](void *r) { static_cast<Transparent_Mode_Type *>(r)->order[2] = 14; },
                         MGMT_BIND_ORDER_INDEX, order_index(14)),
    });
    // The nested block as a root of its own. Empty hop-limit and dad-transmit elements become 64
    // and 1, the highest values 255 and 10 are accepted, and an address without a prefix length
    // does not match the pattern.
    run("network/transparent-mode.xsd", {
        {&kSystemIp6, ip6({el("ip6-addr", "fd00::2/64"), el("default-gateway", "fd00::1"), el("hop-limit", "255"),
                           el("dad-transmit", "10")}),
         0, kSame},
        {&kSystemIp6, tree("system-ip6", {el("ip6-addr", "fd00::2/64")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kSystemIp6, ip6({"<hop-limit/>", "<dad-transmit/>"}), 0,
         encodes(ip6({el("hop-limit", "64"), el("dad-transmit", "1")}))},
        fails(kSystemIp6, tree("system-ip6", {el("hop-limit", "0")}), MGMT_BIND_CONSTRAINT,
              {constraint("System_Ip6_Type.hop_limit", "0")}),
        fails(kSystemIp6, tree("system-ip6", {el("dad-transmit", "11")}), MGMT_BIND_CONSTRAINT,
              {constraint("System_Ip6_Type.dad_transmit", "11")}),
        fails(kSystemIp6, tree("system-ip6", {el("ip6-addr", "fd00::2")}), MGMT_BIND_PATTERN,
              {pattern("Ip6_Host_Cidr_Type", "fd00::2")}),
    });
}

}  // namespace

// ---- validated writes -------------------------------------------------------------

namespace {

// The starting document for the write cases. The route, binding and tunnel blocks are there but
// empty, so that entries can be added under them. The cluster has to be complete from the start,
// because its case gives no parent to add it to and works on the existing block.
const char *const kConfig =
    "<profile><system-parameters><route/><static-bind-ip-list/><gre-tunnel/>"
    "<transparent-mode><system-ip>10.0.0.2</system-ip><system-netmask>255.255.255.0</system-netmask>"
    "<drop-in-mode>1</drop-in-mode></transparent-mode>"
    "<cluster><enabled>0</enabled><mode>0</mode><ha2-enabled>0</ha2-enabled><cluster-id>1</cluster-id>"
    "<progressive-vmac>1</progressive-vmac><member-list/></cluster>"
    "</system-parameters></profile>";

// Separates the tests that go through the edit operations from those that call the binding
// functions directly; the fixture itself adds nothing.
class NetworkSettingsWrites : public SchemaWritesTest {};

// The switch's record has no presence word, and an empty block validates.
TEST_F(NetworkSettingsWrites, EmptyMulticastBlockIsWritten) {
    // With no presence word in front, the switch is the first thing in the struct. The check fails
    // as soon as a member is added before it.
    EXPECT_EQ(offsetof(Multicast_Type, enabled), 0u);
    // Asserted, because the updates below need an initialised session. The document starts with
    // the switch on, so the later comparison can tell a replaced block from an untouched one.
    ASSERT_EQ(mgmtapi_init(0, "<profile><system-parameters><multicast><enabled>1</enabled></multicast>"
                              "</system-parameters></profile>",
                           MGMTAPI_SOURCE_DIR "/data"),
              0);
    // Replaces the whole block. On failure the session's own error texts are printed, since the
    // return value alone does not say which rule was broken.
    EXPECT_EQ(mgmtapi_update(0, "/profile/system-parameters/multicast", "<multicast/>"), 0)
        << testing::PrintToString(session_error_texts(0));
    // The stored block is the fragment as sent: the old `enabled` is gone and no default has been
    // filled in for it.
    EXPECT_EQ(stored("/profile/system-parameters/multicast"), "<multicast/>");
    // Accepting an empty block must not mean that nothing is checked, so a value outside the set
    // still has to be refused.
    EXPECT_EQ(mgmtapi_update(0, "/profile/system-parameters/multicast", "<multicast><enabled>2</enabled></multicast>"),
              -1);
}

// Sends fragments through the public operations for three lists and one single block. The refused
// fragments each hold a number one above its maximum, and the error must name the element, the
// value and the limit.
TEST_F(NetworkSettingsWrites, ValidFragmentsAreWrittenAndFacetBreakingOnesRefused) {
    // Lacks the port type, which each fragment adds itself because that is the value under test.
    // It ends up after metric and card-id, which is fine as the children may come in any order.
    const std::string required = "<dest-address>10.9.0.0</dest-address><mask>255.255.0.0</mask>"
                                 "<gateway-ip>10.0.0.254</gateway-ip><metric>1</metric><card-id>0</card-id>";
    // Opens the cluster element without closing it. Each fragment has to add its cluster-id and
    // member list, both required, and the end tag.
    const std::string cluster_head = "<cluster><enabled>0</enabled><mode>0</mode><ha2-enabled>0</ha2-enabled>"
                                     "<progressive-vmac>1</progressive-vmac><ha1-dev-name>eth8</ha1-dev-name>"
                                     "<ha2-dev-name>eth9</ha2-dev-name><mgmt-dev-name>eth7</mgmt-dev-name>";
    // Everything a plan requires except gre-tun-device, so that the fragments can place the device
    // before or after the rest.
    const std::string plan_tail = "<vpn-ref-name>bovpn</vpn-ref-name><gre-tun-entry-ip>10.8.0.1</gre-tun-entry-ip>"
                                  "<gre-tun-exit-ip>10.8.0.2</gre-tun-exit-ip><source-ip>203.0.113.1</source-ip>"
                                  "<destination-ip>198.51.100.1</destination-ip>";
    const std::vector<write_case> cases = {
        {"/profile/system-parameters/route", "/profile/system-parameters/route/route-entry[dest-address='10.9.0.0']",
         "<route-entry>" + required + "<port-type>0</port-type></route-entry>",
         "<route-entry>" + required + "<port-type>-1</port-type><distance>200</distance></route-entry>",
         "<distance>200</distance>",
         "<route-entry>" + required + "<port-type>10</port-type></route-entry>",
         {"The element 'port-type' has a value of '10' which is greater than the maximum value allowed of '9'"}},
        {"/profile/system-parameters/static-bind-ip-list",
         "/profile/system-parameters/static-bind-ip-list/static-bind-ip[ip='10.0.0.9']",
         "<static-bind-ip><ip>10.0.0.9</ip><if-dev-name>eth4</if-dev-name></static-bind-ip>",
         "<static-bind-ip><if-dev-name>eth4</if-dev-name><ip>10.0.0.9</ip><if-num>4</if-num></static-bind-ip>",
         "<if-num>4</if-num>",
         "<static-bind-ip><ip>10.0.0.9</ip><if-num>4095</if-num></static-bind-ip>",
         {"The element 'if-num' has a value of '4095' which is greater than the maximum value allowed of '4094'"}},
        {"/profile/system-parameters/gre-tunnel",
         "/profile/system-parameters/gre-tunnel/tunnel-plan-entry[vpn-ref-name='bovpn']",
         "<tunnel-plan-entry><gre-tun-device>1</gre-tun-device>" + plan_tail + "</tunnel-plan-entry>",
         "<tunnel-plan-entry>" + plan_tail + "<gre-tun-device>1</gre-tun-device><gre-tun-ttl>254</gre-tun-ttl>"
         "</tunnel-plan-entry>",
         "<gre-tun-ttl>254</gre-tun-ttl>",
         "<tunnel-plan-entry><gre-tun-device>1</gre-tun-device>" + plan_tail + "<gre-tun-ttl>255</gre-tun-ttl>"
         "</tunnel-plan-entry>",
         {"The element 'gre-tun-ttl' has a value of '255' which is greater than the maximum value allowed of '254'"}},
        // The block is validated as it comes, its own element the root.
        {nullptr, "/profile/system-parameters/cluster", "",
         cluster_head + "<cluster-id>7</cluster-id><member-list><member><name>a</name><ha1-ip>10.1.0.1</ha1-ip>"
         "<ha1-netmask>255.255.255.0</ha1-netmask><ha2-ip/><ha2-netmask>0.0.0.0</ha2-netmask><mgmt-ip/>"
         "<mgmt-netmask>0.0.0.0</mgmt-netmask><priority>2</priority><member-id>ABCDEFGHIJKLM</member-id></member>"
         "</member-list></cluster>",
         "<cluster-id>7</cluster-id>",
         cluster_head + "<cluster-id>1</cluster-id><hb-threshold>11</hb-threshold><member-list/></cluster>",
         {"The element 'hb-threshold' has a value of '11' which is greater than the maximum value allowed of '10'"}},
    };
    // The cases share one starting document but touch separate blocks of it, so none relies on an
    // entry that another one adds.
    run_write_cases(kConfig, cases);
}

}  // namespace
