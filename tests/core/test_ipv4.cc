#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "mgmtapi/core/support/ipv4.h"

namespace {

std::string dotted(uint32_t v) {
    struct in_addr a;
    a.s_addr = htonl(v);
    char buffer[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &a, buffer, sizeof buffer);
}

uint32_t mask_value(int prefix) { return prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix); }

TEST(Ipv4, ClassTests) {
    struct {
        const char *address;
        int multicast, first_octet, not_loopback, klass;
    } cases[] = {
        {"239.255.255.255", 1, 1, 1, -2},
        {"224.0.0.0", 1, 1, 1, -2},
        {"240.0.0.0", 0, 1, 1, -2},
        {"223.255.255.255", 0, 1, 1, 0},
        {"10.1", 0, 1, 1, 0},  // lenient form of 10.0.0.1
        {"127.0.0.1", 0, 1, 0, 0},
        {"128.0.0.1", 0, 1, 1, 0},
        {"0.255.255.255", 0, 0, 1, 0},
        {"0.0.0.0", 0, 0, 1, -1},
        {"255.255.255.255", -1, 0, 0, 1},
        {"not an address", -1, 0, 0, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ipv4_is_multicast(c.address), c.multicast) << c.address;
        EXPECT_EQ(ipv4_first_octet_nonzero(c.address), c.first_octet) << c.address;
        EXPECT_EQ(ipv4_is_not_loopback(c.address), c.not_loopback) << c.address;
        EXPECT_EQ(ipv4_class(c.address), c.klass) << c.address;
    }
    EXPECT_EQ(ipv4_is_multicast(nullptr), -1);
    EXPECT_EQ(ipv4_first_octet_nonzero(nullptr), -1);
    EXPECT_EQ(ipv4_is_not_loopback(nullptr), -1);
}

TEST(Ipv4, BroadcastAndNetworkAddresses) {
    struct {
        const char *address, *mask;
        int broadcast, network;
    } cases[] = {
        {"10.0.0.255", "255.255.255.0", 1, 0},
        {"10.0.0.0", "255.255.255.0", 0, 1},
        {"10.0.0.1", "255.255.255.254", 0, 0},
        {"10.0.0.1", "255.255.255.255", 0, 0},
        {"10.0.0", "255.255.255.0", -1, -1},
        {"10.0.0.1", "255.255.255", -1, -1},
        {"0.0.0.0", "0.0.0.0", 0, 1},
        {"255.255.255.255", "0.0.0.0", 1, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ipv4_is_broadcast_address(c.address, c.mask), c.broadcast) << c.address << "/" << c.mask;
        EXPECT_EQ(ipv4_is_network_address(c.address, c.mask), c.network) << c.address << "/" << c.mask;
    }
    EXPECT_EQ(ipv4_is_broadcast_address(nullptr, "255.0.0.0"), -1);
    EXPECT_EQ(ipv4_is_network_address("10.0.0.0", nullptr), -1);
}

TEST(Ipv4, NetmasksAtEveryPrefix) {
    for (int prefix = 0; prefix <= 32; ++prefix) {
        std::string mask = dotted(mask_value(prefix));
        EXPECT_EQ(ipv4_netmask_valid(mask.c_str()), 1) << mask;
        EXPECT_EQ(ipv4_netmask_contiguous(0, mask.c_str()), 1) << mask;
    }
    struct {
        const char *mask;
        int valid, contiguous;
    } cases[] = {
        {"255.255.0.255", 0, 0}, {"255.255.255.00", 0, -1}, {"255.0.255.0", 0, 0}, {"255.255.255", 0, -1},
        {"1.0.0.0", 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ipv4_netmask_valid(c.mask), c.valid) << c.mask;
        EXPECT_EQ(ipv4_netmask_contiguous(0, c.mask), c.contiguous) << c.mask;
    }
    EXPECT_EQ(ipv4_netmask_valid(nullptr), -1);
}

TEST(Ipv4, IntervalOverlap) {
    struct {
        uint32_t s1, e1, s2, e2;
        int answer;
    } cases[] = {
        {5, 0, 5, 0, -1},      {5, 0, 6, 0, 0},      {1, 10, 10, 20, -1}, {1, 10, 11, 20, 0},
        {10, 5, 100, 200, -1}, {100, 200, 20, 10, -1}, {1, 10, 5, 0, -1},  {1, 10, 11, 0, 0},
        {5, 0, 1, 10, -1},     {0, 0, 1, 10, 0},     {7, 7, 100, 0, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ipv4_interval_overlap(c.s1, c.e1, c.s2, c.e2), c.answer)
            << c.s1 << "-" << c.e1 << " " << c.s2 << "-" << c.e2;
}

TEST(Ipv4, RangesHostsAndNetworks) {
    EXPECT_EQ(ipv4_range_net_overlap("10.0.0.250", "10.0.1.5", "10.0.1.0", "255.255.255.0"), 1);
    EXPECT_EQ(ipv4_range_net_overlap("10.0.0.1", "10.0.0.9", "10.0.1.0", "255.255.255.0"), 0);
    EXPECT_EQ(ipv4_range_net_overlap("10.0.0.9", "10.0.0.9", "10.0.0.0", "255.255.255.0"), 2);

    struct {
        const char *s1, *e1, *s2, *e2;
        int answer;
    } ranges[] = {
        {"10.0.0.1", "10.0.0.1", "10.0.0.5", "10.0.0.9", 2},
        {"10.0.0.1", "10.0.0.9", "10.0.0.5", "10.0.0.5", 3},
        {"10.0.0.9", "10.0.0.1", "10.0.0.9", "10.0.0.1", 3},
        {"10.0.0.1", "10.0.0.5", "10.0.0.5", "10.0.0.9", 1},
        {"10.0.0.1", "10.0.0.4", "10.0.0.5", "10.0.0.9", 0},
        {nullptr, "10.0.0.4", "10.0.0.5", "10.0.0.9", -1},
    };
    for (const auto &c : ranges)
        EXPECT_EQ(ipv4_range_overlap(c.s1, c.e1, c.s2, c.e2), c.answer) << (c.s1 ? c.s1 : "null") << " " << c.e1;

    EXPECT_EQ(ipv4_host_in_range("10.0.0.5", "10.0.0.1", "10.0.0.5"), 1);
    EXPECT_EQ(ipv4_host_in_range("10.0.0.6", "10.0.0.1", "10.0.0.5"), 0);
    EXPECT_EQ(ipv4_host_in_range("10.0.0.1", "10.0.0.5", "10.0.0.5"), 3);
    EXPECT_EQ(ipv4_host_in_range(nullptr, "10.0.0.5", "10.0.0.6"), -1);
    EXPECT_EQ(ipv4_host_equal("10.0.0.1", "10.1"), 1);
    EXPECT_EQ(ipv4_host_equal("bad", "worse"), 1) << "two refused texts read as the same value";
    EXPECT_EQ(ipv4_host_equal("10.0.0.1", nullptr), -1);

    EXPECT_EQ(ipv4_net_overlap("10.0.0.0", "255.0.0.0", "10.1.0.0", "255.255.0.0"), 1);
    EXPECT_EQ(ipv4_net_overlap("10.0.0.0", "255.255.0.0", "10.1.0.0", "255.255.0.0"), 0);
    EXPECT_EQ(ipv4_net_overlap("10.0.0.1", "255.255.255.255", "10.0.0.1", "255.255.255.255"), 1);
    EXPECT_EQ(ipv4_net_overlap_mask("192.168.0.0", 16, "192.168.4.0", 24), 1);
    EXPECT_EQ(ipv4_net_overlap_mask("192.168.0.0", 24, "192.168.4.0", 24), 0);
}

TEST(Ipv4, SubnetsAndNetworks) {
    EXPECT_EQ(ipv4_same_subnet("10.0.0.5", "10.0.0.3", nullptr), 1);
    EXPECT_EQ(ipv4_same_subnet("10.0.0.3", "10.0.0.5", nullptr), 0);
    EXPECT_EQ(ipv4_same_subnet("10.0.1.5", "10.0.0.3", nullptr), 2);
    EXPECT_EQ(ipv4_same_subnet("10.0.1.5", "10.0.0.3", "255.255.0.0"), 1);
    EXPECT_EQ(ipv4_same_subnet(nullptr, "10.0.0.3", nullptr), -1);

    EXPECT_EQ(ipv4_same_network("0.0.0.0", "255.0.0.0", "10.0.0.1", "255.0.0.0"), 0);
    EXPECT_EQ(ipv4_same_network("10.0.0.1", "255.255.255.0", "10.0.0.9", "255.255.255.0"), -1);
    EXPECT_EQ(ipv4_same_network("10.0.0.1", "255.255.255.0", "10.0.1.9", "255.255.255.0"), 0);
    EXPECT_EQ(ipv4_same_network(nullptr, "255.255.255.0", "10.0.1.9", "255.255.255.0"), -1);
    EXPECT_EQ(ipv4_same_network_mask("10.0.0.1", 24, "10.0.0.9", 24), -1);
    EXPECT_EQ(ipv4_same_network_mask(nullptr, 24, "10.0.0.9", 24), 0);

    EXPECT_EQ(ipv4_same_subnet_mask("10.0.0.1", "10.0.0.9", "255.255.255.0"), 0);
    EXPECT_EQ(ipv4_same_subnet_mask("10.0.0.1", "10.0.1.9", "255.255.255.0"), 1);
    EXPECT_EQ(ipv4_same_subnet_mask("10.0.0.1", "10.0.1.9", "0.0.0.0"), 1);
    EXPECT_EQ(ipv4_same_subnet_mask(nullptr, "10.0.1.9", "255.0.0.0"), 1);

    EXPECT_EQ(ipv4_range_size("10.0.0.255", "10.0.0.0"), 256);
    EXPECT_EQ(ipv4_range_size("10.0.0.0", "10.0.0.0"), 1);
    EXPECT_EQ(ipv4_range_size("10.0.0.0", "10.0.0.1"), -1);
    EXPECT_EQ(ipv4_range_size("255.255.255.254", "0.0.0.0"), -1) << "too large for a signed 32-bit size";
    EXPECT_EQ(ipv4_range_size(nullptr, "10.0.0.0"), -1);

    EXPECT_STREQ(ipv4_network_text("10.1.2.3", 16), "10.1.0.0");
    EXPECT_STREQ(ipv4_network_text("10.1.2.3", 0), "0.0.0.0");
    EXPECT_EQ(ipv4_network_text(nullptr, 8), nullptr);

    EXPECT_EQ(ipv4_is_private(0, "172.31.255.255"), 1);
    EXPECT_EQ(ipv4_is_private(0, "172.32.0.0"), 0);
    EXPECT_EQ(ipv4_is_private(0, "10.200.0.1"), 1);
    EXPECT_EQ(ipv4_is_private(0, "192.169.0.1"), 0);
    EXPECT_EQ(ipv4_is_private(0, "10.1"), -1) << "strict conversion";

    unsigned char out[4];
    EXPECT_EQ(ipv4_pton("192.0.2.1", out), 1);
    EXPECT_EQ(out[0], 192);
    EXPECT_EQ(ipv4_pton("192.0.2", out), 0);
}

// The tests against plain integer arithmetic over generated addresses.
TEST(Ipv4, AgreesWithIntegerArithmetic) {
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        uint32_t host = random(), net = random(), a = random(), b = random();
        int prefix = static_cast<int>(random() % 33);
        uint32_t mask = mask_value(prefix);
        std::string h = dotted(host), n = dotted(net), m = dotted(mask);
        bool inside = (host & mask) == (net & mask);
        ASSERT_EQ(ipv4_host_in_net(h.c_str(), n.c_str(), m.c_str()), inside ? 1 : 0) << h << " " << n << "/" << prefix;
        ASSERT_EQ(ipv4_same_subnet_mask(h.c_str(), n.c_str(), m.c_str()), prefix == 0 ? 1 : (inside ? 0 : 1));

        uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
        if (lo == hi) continue;
        std::string l = dotted(lo), r = dotted(hi);
        bool in_range = host >= lo && host <= hi;
        ASSERT_EQ(ipv4_host_in_range(h.c_str(), l.c_str(), r.c_str()), in_range ? 1 : 0);
        uint32_t net_lo = net & mask, net_hi = net | ~mask;
        bool range_net = lo <= net_hi && hi >= net_lo;
        ASSERT_EQ(ipv4_range_net_overlap(l.c_str(), r.c_str(), n.c_str(), m.c_str()), range_net ? 1 : 0)
            << l << "-" << r << " " << n << "/" << prefix;
        int64_t size = static_cast<int64_t>(hi) - lo + 1;
        ASSERT_EQ(ipv4_range_size(r.c_str(), l.c_str()), size <= INT32_MAX ? static_cast<int>(size) : -1);
    }
}

}  // namespace
