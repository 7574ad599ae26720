// The DHCPv6 server checks of one item's IPv6 settings (pools, reservations,
// the servers of the other interfaces, DNS and SIP servers, lifetimes) and
// the DHCPv6 client checks, on records decoded from small fragments.
#include "mgmtapi/validators/network/dhcp6_checks.h"

#include <memory>

#include "../hooks/network_fixture.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

using validators::dhcp6_server_check;
using validators::interface_list_feature_validate_ipv6_dhcp_client;
using validators::interface_records;

// The catalogue numbers of the session's list, in order.
std::vector<int> catalogue_numbers() {
    // The session's list mixes two kinds of entry. Those with line and column 0 carry a catalogue
    // number in `code`; the formatted texts, collected by class_texts, have line -1 and carry
    // their class there.
    std::vector<int> out;
    for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next)
        if (e->line == 0 && e->column == 0) out.push_back(e->code);
    return out;
}

// The formatted texts of one class, in order.
std::vector<std::string> class_texts(int error_class) {
    // The texts are copied, so the result stays valid after the session's errors are freed.
    std::vector<std::string> out;
    for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next)
        if (e->line == -1 && e->code == error_class) out.push_back(e->text);
    return out;
}

// An address is written with its prefix length, as in "2001:db8:1::1/64". It may also start from a
// named prefix, as in "lan|::1/64", whose name must be in the stored prefix list.
std::string statics(std::initializer_list<const char *> addresses) {
    std::string out = "<static-addr6-list>";
    for (const char *a : addresses) out += "<static-addr6>" + el("ip6-addr", a) + "</static-addr6>";
    return out + "</static-addr6-list>";
}
std::string address_pools(std::initializer_list<std::pair<const char *, const char *>> pools) {
    std::string out = "<address6-pool-list>";
    for (const auto &p : pools) out += "<address6-pool>" + el("start-ip6", p.first) + el("end-ip6", p.second) + "</address6-pool>";
    return out + "</address6-pool-list>";
}
// Both bounds are networks of the given length, so for a length of 64 the last four groups must be
// zero. A bound such as 2001:db8:0:100::1 has a bit set behind the prefix and is refused with 483.
struct prefix_pool {
    const char *start, *end;
    int length;
};
std::string prefix_pools(std::initializer_list<prefix_pool> pools) {
    std::string out = "<prefix6-pool-list>";
    for (const auto &p : pools)
        out += "<prefix6-pool>" + el("start-prefix6", p.start) + el("end-prefix6", p.end) +
               el("prefix-length", std::to_string(p.length)) + "</prefix6-pool>";
    return out + "</prefix6-pool-list>";
}
// A null address or prefix means the reservation has none, and its element is then left out. The
// host name and the DUID are always written and must not be null.
struct reserved {
    const char *host, *duid, *ip, *prefix;
};
std::string reservations(std::initializer_list<reserved> entries) {
    std::string out = "<reserved-address6-list>";
    for (const auto &r : entries) {
        out += "<reserved-address6>" + el("host-name", r.host) + el("dhcp6-duid", r.duid);
        if (r.ip != nullptr) out += el("reserved-ip6", r.ip);
        if (r.prefix != nullptr) out += el("reserved-prefix6", r.prefix);
        out += "</reserved-address6>";
    }
    return out + "</reserved-address6-list>";
}
std::string entries(const char *list, const char *entry, std::initializer_list<const char *> addresses) {
    std::string out = std::string("<") + list + ">";
    for (const char *a : addresses) out += el(entry, a);
    return out + "</" + list + ">";
}
// The server is switched on by type 1, so whatever `server` holds is checked. The interface's own
// addresses come first and may be empty, for the rows in which a pool has no interface prefix to
// lie in.
std::string ip6_if(const std::string &addresses, const std::string &server) {
    return "<ip6-if>" + addresses + "<mtu>1500</mtu><dhcp6-server><server-type>1</server-type>" + server +
           "</dhcp6-server></ip6-if>";
}

// Two prefix names are stored, lan and dmz. Rows that name wan rely on its absence from this list.
const char *const kPrefixes =
    "<ip6-prefix-list><ip6-prefix><prefix-name>lan</prefix-name></ip6-prefix>"
    "<ip6-prefix><prefix-name>dmz</prefix-name></ip6-prefix></ip6-prefix-list>";

class Dhcp6CheckTest : public NetworkHookTest {
protected:
    void SetUp() override {
        NetworkHookTest::SetUp();
        // system_ is read here, so a derived fixture has to set it before this SetUp runs; a later
        // assignment would not reach the configuration.
        open_network(net::physical("Trusted", 1, 1), "", std::string(kPrefixes) + system_);
    }
    void TearDown() override {
        // The records live on the session's binding heap.
        stored_.clear();
        records_.clear();
        interfaces_.clear();
        NetworkHookTest::TearDown();
    }

    // The IPv6 settings decoded as the interface checks hand them over.
    const Ip6_If_Type *decode(const std::string &xml) {
        // The record is held through a pointer, so it stays where it is when the vector grows, and
        // the settings returned for one row remain valid while later rows are decoded. They live
        // until TearDown.
        records_.push_back(std::make_unique<kit::record<Ip6_If_Type>>(KIT_BINDING(Ip6_If_Type), "ip6-if"));
        // A fragment that does not decode marks the test as failed but does not end it, and the
        // caller still gets the record's pointer.
        EXPECT_EQ(records_.back()->decode(xml), 0) << xml;
        return records_.back()->get();
    }
    // Another interface whose VLAN item carries the IPv6 settings.
    void other_interface(const std::string &name, const std::string &device, const std::string &ip6) {
        // The device name is what the server check compares with the device it is given, to leave
        // an item's own stored version out of the comparison.
        interfaces_.push_back(std::make_unique<kit::record<Interface_Type>>(KIT_BINDING(interface), "interface"));
        const std::string xml = "<interface>" + el("name", name) +
                                "<if-item-list><item><item-type>2</item-type><vlan-if>" + el("if-dev-name", device) +
                                "<vlan-id>20</vlan-id><member-list><member><if-num>1</if-num></member></member-list>"
                                "<ip>10.0.20.1</ip><netmask>255.255.255.0</netmask><vif-property>1</vif-property>" +
                                ip6 + "</vlan-if></item></if-item-list></interface>";
        // On failure this returns from the helper before the record joins stored_, so a
        // half-decoded interface is never compared. The test itself goes on.
        ASSERT_EQ(interfaces_.back()->decode(xml), 0) << xml;
        stored_.push_back(interfaces_.back()->get());
    }

    std::string system_;
    // Plain pointers; the records they point to are owned by interfaces_. It stays empty unless a
    // test calls other_interface.
    interface_records stored_;

private:
    std::vector<std::unique_ptr<kit::record<Ip6_If_Type>>> records_;
    std::vector<std::unique_ptr<kit::record<Interface_Type>>> interfaces_;
};

// Covers the rules an item must meet by itself: no other interface is added, so stored_ is empty
// and no refusal here can come from a conflict with a neighbour.
TEST_F(Dhcp6CheckTest, ServerSettings) {
    // The interface address used by most rows. Its prefix is 2001:db8:1::/64, so a pool or
    // reservation in 2001:db8:1:: fits, while one in 2001:db8:9:: does not.
    const std::string v64 = statics({"2001:db8:1::1/64"});
    // A good pool for v64: it lies in the prefix and leaves out the address ::1. An interface
    // address of ::150 falls between ::100 and ::1ff and is refused with 379.
    const std::string pool = address_pools({{"2001:db8:1::100", "2001:db8:1::1ff"}});
    // The catalogue numbers are compared as a whole list, so a row states every number the check
    // leaves and not just one that must be present.
    struct row {
        const char *label;
        std::string ip6;
        std::vector<int> catalogue;  // empty: accepted
        const char *text;            // the class-8 text, or nullptr
    };
    const row rows[] = {
        {"pool in the interface prefix", ip6_if(v64, pool), {}, nullptr},
        {"pool holds the interface address", ip6_if(statics({"2001:db8:1::150/64"}), pool), {379},
         "DHCP address range (2001:db8:1::100-2001:db8:1::1ff) cannot include the interface IP address "
         "2001:db8:1::150/64"},
        {"pool outside every interface prefix", ip6_if(statics({"2001:db8:2::1/64"}), pool), {380},
         "The DHCP address range starting and ending IP addresses (2001:db8:1::100-2001:db8:1::1ff) must be in the "
         "same prefix range as the interface IP address"},
        {"pool without interface addresses", ip6_if("", pool), {380}, nullptr},
        {"start equals end", ip6_if(v64, address_pools({{"2001:db8:1::100", "2001:db8:1::100"}})), {384}, nullptr},
        {"6to4 pool of 127.x", ip6_if(statics({"2002:7f00::1/64"}), address_pools({{"2002:7f00::10", "2002:7f00::ff"}})),
         {427}, nullptr},
        {"6to4 pool of a valid IPv4 address",
         ip6_if(statics({"2002:c000:200::1/40"}), address_pools({{"2002:c000:200::10", "2002:c000:2ff::ff"}})), {},
         nullptr},
        {"link-local pool", ip6_if(statics({"fe80::1/64"}), address_pools({{"fe80::10", "fe80::ff"}})), {425}, nullptr},
        {"overlapping pools",
         ip6_if(v64, address_pools({{"2001:db8:1::100", "2001:db8:1::1ff"}, {"2001:db8:1::180", "2001:db8:1::2ff"}})),
         {386},
         "Address range (2001:db8:1::100-2001:db8:1::1ff) overlaps with address range "
         "(2001:db8:1::180-2001:db8:1::2ff)"},
        {"adjacent pools", ip6_if(v64, address_pools({{"2001:db8:1::100", "2001:db8:1::1ff"},
                                                       {"2001:db8:1::200", "2001:db8:1::2ff"}})),
         {}, nullptr},
        {"prefix-based pool in a prefix-based address",
         ip6_if(statics({"lan|::1/64"}), address_pools({{"lan|::100", "lan|::1ff"}, {"dmz|::100", "dmz|::1ff"}})),
         {380}, nullptr},
        {"prefix-based pools of two prefixes do not overlap",
         ip6_if(statics({"lan|::1/64", "dmz|::1/64"}),
                address_pools({{"lan|::100", "lan|::1ff"}, {"dmz|::100", "dmz|::1ff"}})),
         {}, nullptr},
        {"pool of an unknown prefix", ip6_if(statics({"lan|::1/64"}), address_pools({{"wan|::100", "wan|::1ff"}})),
         {496}, "The prefix name wan does not exist."},
        {"pool bounds of two prefixes", ip6_if(statics({"lan|::1/64"}), address_pools({{"lan|::100", "dmz|::1ff"}})),
         {489}, nullptr},
        {"neither pool list", ip6_if(v64, "<rapid-commit>0</rapid-commit>"), {488}, "You must configure at least one address pool or prefix pool"},
        {"prefix pool without interface addresses",
         ip6_if("", prefix_pools({{"2001:db8:0:100::", "2001:db8:0:1ff::", 64}})), {492}, nullptr},
        {"prefix pool of networks", ip6_if(v64, prefix_pools({{"2001:db8:0:100::", "2001:db8:0:1ff::", 64}})), {},
         nullptr},
        {"prefix pool bound with host bits", ip6_if(v64, prefix_pools({{"2001:db8:0:100::1", "2001:db8:0:1ff::", 64}})),
         {483}, "The prefix length of 2001:db8:0:100::1 is larger than 64"},
        {"prefix pool start equals end", ip6_if(v64, prefix_pools({{"2001:db8:0:100::", "2001:db8:0:100::", 64}})),
         {484}, nullptr},
        {"link-local prefix pool", ip6_if(v64, prefix_pools({{"fe80::", "fe80:0:0:ff::", 64}})), {486}, nullptr},
        {"6to4 prefix pool", ip6_if(v64, prefix_pools({{"2002::", "2002:0:0:ff::", 64}})), {485}, nullptr},
        {"overlapping prefix pools",
         ip6_if(v64, prefix_pools({{"2001:db8:0:100::", "2001:db8:0:1ff::", 64}, {"2001:db8:0:180::", "2001:db8:0:2ff::", 64}})),
         {487}, nullptr},
        {"reservation in the pool's prefix",
         ip6_if(v64, pool + reservations({{"a", "00:01", "2001:db8:1::50", nullptr}})), {}, nullptr},
        {"reservation of the interface address",
         ip6_if(v64, pool + reservations({{"a", "00:01", "2001:db8:1::1", nullptr}})), {381},
         "The reserved IP 2001:db8:1::1 must not be the same as the interface address"},
        {"reservation outside the interface prefixes",
         ip6_if(v64, pool + reservations({{"a", "00:01", "2001:db8:9::1", nullptr}})), {382}, nullptr},
        {"reservation without an address pool",
         ip6_if(v64, prefix_pools({{"2001:db8:0:100::", "2001:db8:0:1ff::", 64}}) +
                         reservations({{"a", "00:01", "2001:db8:1::50", nullptr}})),
         {493}, nullptr},
        {"link-local reservation", ip6_if(v64, pool + reservations({{"a", "00:01", "fe80::5", nullptr}})), {426},
         nullptr},
        {"reserved prefix without a prefix pool",
         ip6_if(v64, pool + reservations({{"a", "00:01", nullptr, "2001:db8:0:180::/60"}})), {494}, nullptr},
        {"reserved prefix with host bits",
         ip6_if(v64, prefix_pools({{"2001:db8:0:100::", "2001:db8:0:1ff::", 64}}) +
                         reservations({{"a", "00:01", nullptr, "2001:db8:0:181::/60"}})),
         {483}, "The prefix length of 2001:db8:0:181:: is larger than 60"},
        {"two reservations of one DUID",
         ip6_if(v64, pool + reservations({{"a", "00:01", "2001:db8:1::50", nullptr}, {"b", "00:01", "2001:db8:1::51", nullptr}})),
         {71}, "Duplicate 00:01 exists"},
        {"two reservations of one address written twice",
         ip6_if(v64, pool + reservations({{"a", "00:01", "2001:db8:1::50", nullptr}, {"b", "00:02", "2001:db8:1:0::50", nullptr}})),
         {71}, "Duplicate 2001:db8:1:0::50 exists"},
        {"four DNS servers before any duplicate",
         ip6_if(v64, pool + "<dns-server-list>" + el("dns6-entry", "2001:db8::1") + el("dns6-entry", "2001:db8::1") +
                         el("dns6-entry", "2001:db8::3") + el("dns6-entry", "2001:db8::4") + "</dns-server-list>"),
         {385}, "You can not configure more than 3 DNS servers"},
        {"one DNS server written twice",
         ip6_if(v64, pool + "<dns-server-list>" + el("dns6-entry", "2001:db8::5") + el("dns6-entry", "2001:db8::1") +
                         el("dns6-entry", "2001:db8:0::1") + "</dns-server-list>"),
         {71}, "Duplicate 2001:db8::1 exists"},
        {"four SIP servers", ip6_if(v64, pool + entries("sip-server-list", "sip6-entry", {"2001:db8::1", "2001:db8::2",
                                                                                             "2001:db8::3", "2001:db8::4"})),
         {387}, "You can not configure more than 3 SIP servers"},
        {"valid below preferred lifetime",
         ip6_if(v64, pool + "<preferred-life-time>200</preferred-life-time><valid-life-time>100</valid-life-time>"),
         {377}, "Valid life time must be greater than or equal to preferred life time"},
    };
    // Repeated addresses are found by value and not by spelling: 2001:db8:1::50 and
    // 2001:db8:1:0::50 are one address. For reservations the text quotes the later spelling, for
    // DNS servers the earlier one. Four DNS servers, two of them equal, leave 385 and no 71, so
    // the count is judged before duplicates.
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        // Cleared before decoding, because the numbers compared below are those of the whole
        // session list.
        mgmtapi_free_errs(0);
        const Ip6_If_Type *ip6 = decode(r.ip6);
        // The device is the name of the interface being checked. With stored_ empty it has nothing
        // to be compared with, so any name would serve in this test.
        const int result = dhcp6_server_check(0, ip6, stored_, "eth1");
        EXPECT_EQ(result, r.catalogue.empty() ? 0 : -1) << messages();
        EXPECT_EQ(catalogue_numbers(), r.catalogue) << messages();
        if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
    }
}

// Judges an item against a stored neighbour. Guest on vlan2 has the prefix pool 1f0 to 2ff and a
// reserved prefix 180::/64, counted in the fourth group, and each row meets one of these or
// neither.
TEST_F(Dhcp6CheckTest, ServersOfOtherInterfaces) {
    const std::string v64 = statics({"2001:db8:1::1/64"});
    // In the fourth group this pool runs from 100 to 1ff, so it shares 1f0 to 1ff with the pool of
    // Guest.
    const std::string pools = prefix_pools({{"2001:db8:0:100::", "2001:db8:0:1ff::", 64}});
    other_interface("Guest", "vlan2",
                    ip6_if(statics({"2001:db8:2::1/64"}),
                           prefix_pools({{"2001:db8:0:1f0::", "2001:db8:0:2ff::", 64}}) +
                               reservations({{"g", "00:09", nullptr, "2001:db8:0:180::/64"}})));
    struct row {
        const char *label;
        // The device of the item under check. A stored interface of the same device is the item's
        // earlier version and is skipped, so an item may keep its own pools; vlan2 passes with
        // pools that eth1 is refused for.
        const char *device;
        std::string ip6;
        int catalogue;
        const char *text;
    };
    // In the first row the pool, 300 to 3ff, is clear of Guest, so the refusal must come from the
    // reservation: 180::/60 covers 180 to 18f and with it the reserved 180::/64. Prefixes
    // therefore conflict when one contains the other, not just when they are equal.
    const row rows[] = {
        {"reserved prefix of another interface", "eth1",
         ip6_if(v64, prefix_pools({{"2001:db8:0:300::", "2001:db8:0:3ff::", 64}}) +
                         reservations({{"a", "00:01", nullptr, "2001:db8:0:180::/60"}})),
         490,
         "The reserved prefix 2001:db8:0:180::/60 conflicts with the reserved prefix 2001:db8:0:180::/64 on the "
         "interface Guest"},
        {"prefix pool overlapping another interface's", "eth1", ip6_if(v64, pools), 491,
         "Prefix range (2001:db8:0:100::-2001:db8:0:1ff::) overlaps with interface Guest prefix range "
         "(2001:db8:0:1f0::-2001:db8:0:2ff::)"},
        {"the item's own stored version", "vlan2", ip6_if(v64, pools), 0, nullptr},
        {"disjoint prefix pools", "eth1", ip6_if(v64, prefix_pools({{"2001:db8:0:300::", "2001:db8:0:3ff::", 64}})), 0,
         nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        mgmtapi_free_errs(0);
        const int result = dhcp6_server_check(0, decode(r.ip6), stored_, r.device);
        EXPECT_EQ(result, r.catalogue == 0 ? 0 : -1) << messages();
        // Zero stands for an accepted row and is turned into an empty list. Otherwise the list
        // must hold this number alone, so a conflict is reported once.
        EXPECT_EQ(catalogue_numbers(), r.catalogue == 0 ? std::vector<int>{} : std::vector<int>{r.catalogue})
            << messages();
        if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
    }
    // No interface stored besides: nothing conflicts.
    mgmtapi_free_errs(0);
    // The settings are those refused with 491 above. They pass once the neighbour is gone, so the
    // refusal came from Guest and not from the pools themselves.
    EXPECT_EQ(dhcp6_server_check(0, decode(ip6_if(v64, pools)), interface_records{}, "eth1"), 0) << messages();
}

// Neither fragment has a pool, which an active server is refused for with 488. Server type 0 and a
// missing server element both end the check before that rule.
TEST_F(Dhcp6CheckTest, ServerOnlyWhenConfigured) {
    mgmtapi_free_errs(0);
    EXPECT_EQ(dhcp6_server_check(0, decode("<ip6-if><mtu>1500</mtu><dhcp6-server><server-type>0</server-type>"
                                           "</dhcp6-server></ip6-if>"),
                                 stored_, "eth1"),
              0);
    EXPECT_EQ(dhcp6_server_check(0, decode("<ip6-if><mtu>1500</mtu></ip6-if>"), stored_, "eth1"), 0);
    // The errors are not cleared between the two calls, so this covers both: a server that is off
    // leaves no text at all.
    EXPECT_TRUE(error_texts(0).empty()) << messages();
    // Missing settings are refused and not taken for a server that is off.
    EXPECT_EQ(dhcp6_server_check(0, nullptr, stored_, "eth1"), -1);
    EXPECT_FALSE(error_texts(0).empty()) << "a refusal names its reason";
}

class Dhcp6ClusterTest : public Dhcp6CheckTest {
protected:
    void SetUp() override {
        // Set before the base class runs, since that is where the configuration is opened with it.
        // Every test of this fixture then works on a session with an enabled cluster.
        system_ = "<cluster><enabled>1</enabled></cluster>";
        Dhcp6CheckTest::SetUp();
    }
};

// Wraps the client's external settings. There is no DHCPv6 server element, so these fragments
// concern the client check alone.
std::string client(const std::string &external) {
    return "<ip6-if><mtu>1500</mtu><external-if><external-type>0</external-type>" + external + "</external-if></ip6-if>";
}
// The customized identity is always switched on. A null text leaves the string out while the
// switch stays on, which is the case refused with 605; an empty text would write an empty element
// instead.
std::string ia_id(const char *text) {
    std::string out = "<autoconf>0</autoconf><dhcp6-client-pd><rapid-commit>0</rapid-commit>"
                      "<query-for-non-temporary-address><enable>1</enable><customize-ia-id>1</customize-ia-id>";
    if (text != nullptr) out += el("ia-id-string", text);
    return out + "</query-for-non-temporary-address></dhcp6-client-pd>";
}

// The identity is eight hex digits in either case. In 00abxd9f the x is the fifth character, yet
// the text calls it the 4th digit, because the position is counted from 0.
TEST_F(Dhcp6CheckTest, ClientIdentityAssociation) {
    struct row {
        const char *label;
        std::string ip6;
        int catalogue;
        const char *text;  // the class-8 text before the refusal's own
    };
    const row rows[] = {
        {"eight digits of mixed case", client(ia_id("00aBcD9f")), 0, nullptr},
        {"a letter that is no digit", client(ia_id("00abxd9f")), 604,
         "The ia_id you entered is 00abxd9f, the 4th digit(x) is not a valid hex. The hex you entered will not be "
         "used, the default hex, which is the last 4 bytes of the MAC address of the interface, will be used instead"},
        {"no identity given", client(ia_id(nullptr)), 605,
         "The Configuration has customize_ia_id enabled but IA_ID string is missing."},
        {"no external settings", "<ip6-if><mtu>1500</mtu></ip6-if>", 0, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        mgmtapi_free_errs(0);
        EXPECT_EQ(interface_list_feature_validate_ipv6_dhcp_client(0, decode(r.ip6)), r.catalogue == 0 ? 0 : -1)
            << messages();
        EXPECT_EQ(catalogue_numbers(), r.catalogue == 0 ? std::vector<int>{} : std::vector<int>{r.catalogue})
            << messages();
        // A row without a text is an accepted one here, and the result and the empty number list
        // have already settled it.
        if (r.text == nullptr) continue;
        const std::vector<std::string> texts = class_texts(8);
        // Ends the test when there is no text, since front() and back() on an empty vector are
        // undefined.
        ASSERT_FALSE(texts.empty()) << messages();
        EXPECT_EQ(texts.front(), r.text);
        if (r.catalogue == 604) {
            // No note names the check that ran.
            EXPECT_TRUE(class_texts(0).empty()) << messages();
            // The invalid identity leaves two kinds of text: the one naming the bad digit comes
            // first and the general refusal last, so the order of the two is part of what is
            // checked.
            EXPECT_EQ(texts.back(),
                      "The IA_ID entered is invalid. A valid IA_ID must be eight character string consists of only "
                      "hex values(0~f), and it is not case sensitive");
        }
    }
}

// A cluster member cannot take its external IPv6 address or prefix from outside. Without a cluster
// the prefix delegation client is accepted, as the valid identity in ClientIdentityAssociation
// shows; here the same kind of client is refused for the stored cluster.
TEST_F(Dhcp6ClusterTest, ClientAddressingOnACluster) {
    struct row {
        const char *label;
        std::string external;
        int result;
    };
    // The first three rows are three ways to obtain an address or prefix dynamically and share one
    // refusal. Static addressing, with autoconfiguration 0 and no client element, is the one that
    // passes.
    const row rows[] = {
        {"autoconfiguration", "<autoconf>1</autoconf>", -1},
        {"DHCPv6 client", "<autoconf>0</autoconf><dhcp6-client><rapid-commit>0</rapid-commit></dhcp6-client>", -1},
        {"prefix delegation", "<autoconf>0</autoconf><dhcp6-client-pd><rapid-commit>0</rapid-commit></dhcp6-client-pd>",
         -1},
        {"static addressing", "<autoconf>0</autoconf>", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        mgmtapi_free_errs(0);
        EXPECT_EQ(interface_list_feature_validate_ipv6_dhcp_client(0, decode(client(r.external))), r.result);
        // Works in both directions: 509 must be there for a refused row and must be absent for the
        // accepted one.
        EXPECT_EQ(has_code(0, 509), r.result != 0) << messages();
    }
}

}  // namespace
