// The shared addressing checks: IPv6 host and network texts, and a device
// used as member of another interface.
#include "mgmtapi/validators/network/interface_address_checks.h"

#include <cerrno>
#include <memory>

#include "../hooks/network_fixture.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

using validators::advert_conf_check;
using validators::check_interface_member_in_use;
using validators::delegated_prefix_in_use_check;
using validators::ipv6_default_gateway_check;
using validators::validate_ipv6_cidr_address;
using validators::validate_ipv6_host_address;

class AddressCheckTest : public NetworkHookTest {};

TEST_F(AddressCheckTest, Ipv6HostAddresses) {
    struct row {
        const char *address;
        int link_local_allowed;
        int catalogue;  // 0: accepted; -1: refused with a text only
        const char *text;
    };
    const row rows[] = {
        {"2001:db8::1", 0, 0, nullptr},
        {"2001:db8::1%eth0", 0, 0, nullptr},
        {"lan|::1/64", 0, 0, nullptr},
        {"2002:c000:201::1", 0, 0, nullptr},
        {"2002:7f00::1", 0, 450, nullptr},
        {"2002:e000::1", 0, 450, nullptr},
        {"2002::1", 0, 450, nullptr},
        {"ff02::1", 1, 424, "The IP address must not start with FF, which is used for IPv6 multicast addresses."},
        {"fe80::1", 0, 448, "The IP address must not start with FE80::/10, which is used for IPv6 link-local addresses."},
        {"febf::1", 0, 448, nullptr},
        {"fe80::1", 1, 0, nullptr},
        {"fec0::1", 0, 0, nullptr},
        {"::1", 0, 221, "The IP address cannot be a localhost address."},
        {"0:0::0:1", 0, 221, nullptr},
        {"::", 0, 222, "The IP address cannot be an unspecified address."},
        {"2001:db8::zz", 0, -1, "Failed to convert str 2001:db8::zz to ipaddr"},
    };
    open_network(net::physical("External", 0, 2));
    for (const row &r : rows) {
        SCOPED_TRACE(r.address);
        // Messages pile up on the session's list, so it is emptied per row; otherwise a code left
        // by the row before could satisfy this one.
        mgmtapi_free_errs(0);
        int result = validate_ipv6_host_address(0, r.address, r.link_local_allowed);
        if (r.catalogue == 0) {
            EXPECT_EQ(result, 0) << messages();
            // Acceptance means more than a zero result: a message left behind by a passing address
            // fails the row too.
            EXPECT_TRUE(error_texts(0).empty()) << messages();
            continue;
        }
        EXPECT_EQ(result, -1);
        // A row with -1 has no number to look for, and rows without a text are checked by number
        // alone.
        if (r.catalogue > 0) {
            EXPECT_TRUE(has_code(0, r.catalogue)) << messages();
        }
        if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
    }
    mgmtapi_free_errs(0);
    // A null address is refused with some message; its wording is left open here, unlike the rows
    // above.
    EXPECT_EQ(validate_ipv6_host_address(0, nullptr, 0), -1);
    EXPECT_FALSE(error_texts(0).empty()) << "a refusal names its reason";
}

// The result has three values: 0 for a network address, 1 for an IPv6 text that parses but is not
// accepted as a network, and -1 for a text that is no IPv6 network at all. Callers cannot treat
// nonzero as one case.
TEST_F(AddressCheckTest, Ipv6NetworksWithHostBits) {
    struct row {
        const char *address;
        int result;
        bool message;
    };
    const row rows[] = {
        {"2001:db8::/64", 0, false},       {"2001:db8::1/64", 1, false},     {"2001:db8:8000::/33", 0, false},
        {"2001:db8:4000::/33", 1, false},  {"2001:db8::/128", 1, false},     {"::/0", 0, false},
        {"10.0.0.1/8", -1, false},         {"2001:db8::", -1, true},         {"2001:db8::zz/64", -1, true},
    };
    open_network(net::physical("External", 0, 2));
    for (const row &r : rows) {
        SCOPED_TRACE(r.address);
        mgmtapi_free_errs(0);
        EXPECT_EQ(validate_ipv6_cidr_address(0, r.address), r.result);
        EXPECT_EQ(has_error(0, std::string("Failed to convert str ") + r.address + " to cidr_addr"), r.message)
            << messages();
    }
    EXPECT_EQ(validate_ipv6_cidr_address(0, nullptr), -1);
}

TEST_F(AddressCheckTest, MemberOfAnotherInterfaceIsInUse) {
    const std::string member = "<member><if-dev-name>eth8</if-dev-name></member>";
    const std::string stray = "<member><if-dev-name>eth7</if-dev-name></member>";
    // Bond holds eth8, the device of Port8, and Bond2 holds eth7, for which no interface exists.
    // The two cases differ in the name the refusal can show.
    open_network(net::physical("Port8", 8, 1) + net::aggregated("Bond", 1, "bond0", member) +
                 net::aggregated("Bond2", 1, "bond2", stray));
    struct row {
        const char *owner, *member;
        int result;
        const char *text;
    };
    // The owner is given by device name, and its own membership does not count: bond0 may keep
    // eth8, but bond1 may not take it from Bond. The quote in eth'8 must stay part of the name and
    // match no member.
    const row rows[] = {
        {"bond0", "eth8", 0, nullptr},
        {"bond1", "eth8", -1, "Interface 'Port8' has been used by Bond."},
        // No interface carries the device: its name stands for it.
        {"bond0", "eth7", -1, "Interface 'eth7' has been used by Bond2."},
        {"bond0", "eth'8", 0, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.owner) + " " + r.member);
        mgmtapi_free_errs(0);
        EXPECT_EQ(check_interface_member_in_use(0, r.owner, r.member), r.result);
        if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
            EXPECT_TRUE(has_code(0, 152)) << messages();
        } else {
            // Acceptance is judged by the absence of 152 and not by an empty list, because a
            // device without an interface can leave a message and still pass, as eth9 shows below.
            EXPECT_FALSE(has_code(0, 152)) << messages();
        }
    }
    mgmtapi_free_errs(0);
    // An unknown device that nobody uses is reported on the list, yet the result stays 0. Code
    // that reads the list as a sign of refusal would get this case wrong.
    EXPECT_EQ(check_interface_member_in_use(0, "bond0", "eth9"), 0);
    EXPECT_TRUE(has_error(0, "Interface name doesn't exist with the if-dev-name eth9.")) << messages();
    EXPECT_EQ(check_interface_member_in_use(0, nullptr, "eth8"), -1);
    EXPECT_TRUE(has_error(0, "NULL pointer for name or member"));
}

}  // namespace

namespace {

using validators::addr_text_before_slash;
using validators::interface_records;
using validators::ipnet_text;
using validators::ipv4_host_from_text;
using validators::ipv4_text_from_host;
using validators::vlan_dev_name_by_interface;

// The catalogue numbers of the session's list, in order.
std::vector<int> catalogue_numbers() {
    // Entries that carry a line or column are skipped. Comparing the whole vector then checks
    // number, order and repeats at once, so a refusal reported twice fails where has_code would
    // pass.
    std::vector<int> out;
    for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next)
        if (e->line == 0 && e->column == 0) out.push_back(e->code);
    return out;
}

// An empty body still gives a valid fragment holding just the MTU, which the row with nothing set
// relies on.
std::string ip6_with(const std::string &body) { return "<ip6-if>" + body + "<mtu>1500</mtu></ip6-if>"; }
std::string statics(std::initializer_list<const char *> addresses) {
    std::string out = "<static-addr6-list>";
    for (const char *a : addresses) out += "<static-addr6>" + el("ip6-addr", a) + "</static-addr6>";
    return out + "</static-addr6-list>";
}

// Records decoded from fragments; they live on the session's binding heap
// and go before it closes.
class DecodedAddressTest : public NetworkHookTest {
protected:
    void TearDown() override {
        // The fixture's members are destroyed only after TearDown has returned, which is too late
        // for records on the session's heap, so they are released by hand before the base class
        // runs.
        held_.clear();
        NetworkHookTest::TearDown();
    }
    // The returned pointer is borrowed: held_ owns the record, and it stays valid until TearDown.
    // A failed decode marks the test as failed but does not stop it, so the caller still receives
    // the pointer.
    template <typename R>
    const R *decode(const kit::binding_ops &ops, const char *root, const std::string &xml) {
        auto record = std::make_shared<kit::record<R>>(ops, root);
        EXPECT_EQ(record->decode(xml), 0) << xml;
        held_.push_back(record);
        return record->get();
    }
    const Ip6_If_Type *ip6(const std::string &xml) { return decode<Ip6_If_Type>(KIT_BINDING(Ip6_If_Type), "ip6-if", xml); }

private:
    // A shared_ptr to void remembers how to destroy the type it was made with, so records of
    // different types can share one vector.
    std::vector<std::shared_ptr<void>> held_;
};

// The parsers report in two ways: -1 with errno for input they will not examine (null, no slash,
// too long), and 1 for text that was examined but is no address.
TEST_F(DecodedAddressTest, CoreParsersKeepTheirContract) {
    kit::ipaddr record{};
    // Reset before each call whose errno is checked, since a successful or silent call need not
    // clear it and an old EINVAL would pass for a new one.
    errno = 0;
    EXPECT_EQ(kit::ipnet_parse("2001:db8::1", &record), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(kit::ipnet_parse(nullptr, &record), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(kit::ipnet_parse((std::string(265, '1') + "/64").c_str(), &record), -1);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(kit::ipnet_parse("zz::/64", &record), 1);
    EXPECT_EQ(record.family, 0);
    // An IPv4-mapped address is folded to plain IPv4, and the prefix is kept as written: 8 stays 8
    // and is not counted from the 128-bit form.
    ASSERT_EQ(kit::ipnet_parse("::ffff:10.0.0.1/8", &record), 0);
    EXPECT_EQ(record.family, 2);
    EXPECT_EQ(record.prefix, 8);
    EXPECT_EQ(ipnet_text(record), "10.0.0.1/8");
    ASSERT_EQ(kit::ipaddr_parse("fe80::1%eth0", &record), 0);
    EXPECT_EQ(record.family, 23);
    // Text after a blank does not fail the parse. The address came without a length, so the prefix
    // is set by hand before printing.
    EXPECT_EQ(kit::ipaddr_parse("2001:db8::1 trailing", &record), 0);
    record.prefix = 64;
    EXPECT_EQ(ipnet_text(record), "2001:db8::1/64");
    kit::ipaddr host{};
    ASSERT_EQ(kit::ipnet_parse("10.0.0.1/32", &host), 0);
    // A full-length IPv4 prefix is left out of the text, so a /32 prints as a bare host.
    EXPECT_EQ(ipnet_text(host), "10.0.0.1");
    host.family = 0;
    EXPECT_EQ(ipnet_text(host), "invalid");
}

TEST_F(DecodedAddressTest, TextHelpers) {
    // The number is in host order with the first octet in the top byte: 0x0a000001 is 10, 0, 0, 1.
    EXPECT_EQ(ipv4_text_from_host(0x0a000001u), "10.0.0.1");
    EXPECT_EQ(ipv4_text_from_host(0xffffff00u), "255.255.255.0");
    EXPECT_EQ(ipv4_host_from_text("192.168.1.2"), 0xc0a80102u);
    EXPECT_EQ(ipv4_host_from_text(nullptr), 0u);
    EXPECT_EQ(addr_text_before_slash("2001:db8::1/64"), "2001:db8::1");
    // Cutting happens at the slash alone; a prefix name and its bar stay in the result.
    EXPECT_EQ(addr_text_before_slash("lan|::1"), "lan|::1");
    EXPECT_EQ(addr_text_before_slash(nullptr), "");

    open_network(net::vlan("Guest") + net::physical("It's", 1));
    EXPECT_EQ(vlan_dev_name_by_interface(0, "Guest"), std::optional<std::string>("vlan10"));
    // The interface exists but is physical, so it has no VLAN device to name. Its quote must not
    // upset the lookup either.
    EXPECT_EQ(vlan_dev_name_by_interface(0, "It's"), std::nullopt);
    // Pasted unescaped into a quoted query, this text would become a condition that holds for
    // every interface and would return vlan10. Taken as a name, it matches nothing.
    EXPECT_EQ(vlan_dev_name_by_interface(0, "Guest' or '1'='1"), std::nullopt);
}

TEST_F(DecodedAddressTest, RouterAdvertisements) {
    open_network(net::physical("Trusted", 1), "",
                 "<ip6-prefix-list><ip6-prefix><prefix-name>lan</prefix-name></ip6-prefix>"
                 "<ip6-prefix><prefix-name>dmz</prefix-name></ip6-prefix>"
                 "<ip6-prefix><prefix-name>it's</prefix-name></ip6-prefix></ip6-prefix-list>");
    auto prefix = [](const char *network, const std::string &more = "") {
        return "<advert-prefix>" + el("ip6-network-addr", network) + more + "</advert-prefix>";
    };
    auto conf = [](const std::string &settings, const std::string &prefixes = "") {
        return "<advert-conf><send-advert>1</send-advert>" + settings +
               (prefixes.empty() ? "" : "<advert-prefix-list>" + prefixes + "</advert-prefix-list>") + "</advert-conf>";
    };
    struct row {
        const char *label;
        std::string conf;
        int catalogue;     // 0: accepted
        const char *text;  // a text of the refusal, or nullptr
    };
    // The minimum interval may reach three quarters of the maximum: 1350 of 1800 passes, 751 of
    // 1000 exceeds 750 and gets 214. Lifetime 0 is exempt from the lower bound, which is 600 when
    // no interval is set. Overlap is judged per prefix name, so lan and dmz may share
    // 2001:db8::/64, but lan at /64 and /56 clash. In the last row the second prefix sets no valid
    // lifetime; the 1000 from the first still applies, so its preferred 2000 gives 213.
    const row rows[] = {
        {"defaults", conf(""), 0, nullptr},
        {"widest intervals", conf("<max-rtr-adv-interval>1800</max-rtr-adv-interval><min-rtr-adv-interval>1350</min-rtr-adv-interval>"),
         0, nullptr},
        {"minimum above three quarters",
         conf("<max-rtr-adv-interval>1000</max-rtr-adv-interval><min-rtr-adv-interval>751</min-rtr-adv-interval>"), 214,
         "Mismatched minimum and maximum time intervals for router advertisements. The minimum time interval must be no "
         "less than 3 seconds and no greater than 750 (0.75 * maximum time interval) seconds"},
        {"lifetime 0", conf("<advert-default-life-time>0</advert-default-life-time>"), 0, nullptr},
        {"lifetime below the maximum interval", conf("<advert-default-life-time>500</advert-default-life-time>"), 218,
         "The lifetime must be 0 or between 600 and 9000."},
        {"same network at two lengths", conf("", prefix("2001:db8::/64") + prefix("2001:db8::/48")), 191,
         "2001:db8::/48 overlaps with 2001:db8::/64"},
        {"same address part in two prefixes", conf("", prefix("lan|2001:db8::/64") + prefix("dmz|2001:db8::/64")), 0,
         nullptr},
        {"same prefix-based network", conf("", prefix("lan|2001:db8::/64") + prefix("lan|2001:db8::/56")), 191,
         "lan|2001:db8::/56 overlaps with lan|2001:db8::/64"},
        {"host bits", conf("", prefix("2001:db8::1/64")), 451, "Prefix must be a network address in this format: x:x::/64."},
        {"unknown prefix", conf("", prefix("wan|2001:db8::/64")), 496, "The prefix name wan does not exist."},
        {"prefix name with a quote", conf("", prefix("it's|2001:db8::/64")), 0, nullptr},
        {"prefix name that only starts like one", conf("", prefix("it|2001:db8::/64")), 496, nullptr},
        {"valid below preferred",
         conf("", prefix("2001:db8::/64", "<valid-life-time>100</valid-life-time><prefer-life-time>200</prefer-life-time>")),
         213, "The prefered lifetime can not be greater than the valid lifetime"},
        {"lifetimes carried to the next prefix",
         conf("", prefix("2001:db8::/64", "<valid-life-time>1000</valid-life-time><prefer-life-time>500</prefer-life-time>") +
                      prefix("2001:db8:1::/64", "<prefer-life-time>2000</prefer-life-time>")),
         213, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        mgmtapi_free_errs(0);
        const Advert_Conf_Type *advert = decode<Advert_Conf_Type>(KIT_BINDING(Advert_Conf_Type), "advert-conf", r.conf);
        EXPECT_EQ(advert_conf_check(0, advert), r.catalogue == 0 ? 0 : -1) << messages();
        // Exactly one number is expected per refusal, so a configuration that also trips a second
        // check fails the row.
        EXPECT_EQ(catalogue_numbers(), r.catalogue == 0 ? std::vector<int>{} : std::vector<int>{r.catalogue})
            << messages();
        if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
    }
    mgmtapi_free_errs(0);
    EXPECT_EQ(advert_conf_check(0, nullptr), -1);
    EXPECT_TRUE(has_error(0, "Null pointer of advert"));
}

TEST_F(DecodedAddressTest, DelegatedPrefixInUse) {
    // This section makes External the owner of a delegated prefix. Trusted refers to it as
    // eth0_prefix, a name built on External's device, and that reference is what blocks removal.
    const std::string delegating = "<ip6-if><mtu>1500</mtu><external-if><external-type>0</external-type><autoconf>0</autoconf>"
                                   "<dhcp6-client-pd><rapid-commit>0</rapid-commit></dhcp6-client-pd></external-if></ip6-if>";
    const std::string user = "<ip6-if>" + std::string("<static-addr6-list><static-addr6><ip6-addr>eth0_prefix|::1/64"
                                                      "</ip6-addr></static-addr6></static-addr6-list>") +
                             "<mtu>1500</mtu></ip6-if>";
    open_network(net::physical("External", 0, 2, 1, "203.0.113.2", delegating) +
                     net::physical("Trusted", 1, 1, 1, "10.0.1.1", user),
                 "", "<ip6-prefix-list><ip6-prefix><prefix-name>eth0_prefix</prefix-name></ip6-prefix></ip6-prefix-list>");
    auto interface = [&](const std::string &xml) {
        return decode<Interface_Type>(KIT_BINDING(interface), "interface", xml);
    };
    const Interface_Type *kept = interface(net::physical("External", 0, 2, 1, "203.0.113.2", delegating));
    // Same interface without the delegation section, as if an edit had removed it. With the
    // deleting flag at 0 it must still be refused, because the prefix would vanish under Trusted's
    // address.
    const Interface_Type *dropped = interface(net::physical("External", 0, 2, 1, "203.0.113.2"));
    const Interface_Type *unowned = interface(net::physical("Optional", 5, 3, 1, "10.0.5.1"));
    struct row {
        const char *label;
        const Interface_Type *interface;
        int deleting;
        int result;
    };
    const row rows[] = {
        {"deleting the owner of a used prefix", kept, 1, -1},
        {"prefix delegation kept", kept, 0, 0},
        {"prefix delegation dropped", dropped, 0, -1},
        {"an interface that owns no prefix", unowned, 1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        mgmtapi_free_errs(0);
        EXPECT_EQ(delegated_prefix_in_use_check(0, nullptr, r.interface, r.deleting), r.result) << messages();
        EXPECT_EQ(catalogue_numbers(), r.result == 0 ? std::vector<int>{} : std::vector<int>{495}) << messages();
    }
    // The stored list given is the one searched.
    mgmtapi_free_errs(0);
    // An empty list is not the same as null. Null falls back to the stored configuration, where
    // Trusted uses the prefix; an empty list has no users, so the same deletion passes.
    const interface_records none;
    EXPECT_EQ(delegated_prefix_in_use_check(0, &none, kept, 1), 0) << messages();
    const interface_records users{interface(net::physical("Trusted", 1, 1, 1, "10.0.1.1", user))};
    EXPECT_EQ(delegated_prefix_in_use_check(0, &users, kept, 1), -1);
    EXPECT_TRUE(has_code(0, 495)) << messages();
    mgmtapi_free_errs(0);
    EXPECT_EQ(delegated_prefix_in_use_check(0, nullptr, nullptr, 1), -1);
    EXPECT_FALSE(error_texts(0).empty()) << "a refusal names its reason";
}

TEST_F(DecodedAddressTest, Ipv6DefaultGateway) {
    open_network(net::physical("External", 0, 2));
    const std::string autoconf = "<external-if><external-type>0</external-type><autoconf>1</autoconf></external-if>";
    auto gateway = [](const char *address) { return el("default-gateway", address); };
    struct row {
        const char *label;
        std::string body;
        int catalogue;  // 0: accepted
        const char *text;
    };
    // One matching network is enough: 2001:db8:2::1 fits the second address, not the first. A
    // link-local gateway needs no match. Addresses need a gateway or autoconfiguration, but with
    // neither addresses nor gateway there is nothing to refuse. In the last row ::1 does lie in
    // ::/64, so 221 shows that the gateway must also pass as a host address.
    const row rows[] = {
        {"link-local gateway", statics({"2001:db8:2::5/64"}) + gateway("fe80::1"), 0, nullptr},
        {"gateway in the address's network", statics({"2001:db8:1::5/64", "2001:db8:2::5/64"}) + gateway("2001:db8:2::1"),
         0, nullptr},
        {"gateway outside every network", statics({"2001:db8:2::5/64"}) + gateway("2001:db8:1::1"), 216,
         "The IPv6 default gateway 2001:db8:1::1 is not reachable from any IP addresses."},
        {"gateway without addresses", gateway("2001:db8:1::1"), 216, nullptr},
        {"addresses without gateway", statics({"2001:db8:2::5/64"}), 497,
         "You must specify an IPv6 default gateway or enable IP address autoconfiguration."},
        {"autoconfiguration without gateway", statics({"2001:db8:2::5/64"}) + autoconf, 0, nullptr},
        {"nothing set", "", 0, nullptr},
        {"gateway that is no host address", statics({"::5/64"}) + gateway("::1"), 221, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        mgmtapi_free_errs(0);
        EXPECT_EQ(ipv6_default_gateway_check(0, ip6(ip6_with(r.body))), r.catalogue == 0 ? 0 : -1) << messages();
        EXPECT_EQ(catalogue_numbers(), r.catalogue == 0 ? std::vector<int>{} : std::vector<int>{r.catalogue})
            << messages();
        if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
    }
    mgmtapi_free_errs(0);
    EXPECT_EQ(ipv6_default_gateway_check(0, nullptr), -1);
    EXPECT_TRUE(has_error(0, "Null pointer of if6"));
}

}  // namespace
