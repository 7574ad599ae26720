#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "core_fixture.h"
#include "mgmtapi/core/support/ipaddr.h"

namespace {

std::string text_of(const ipaddr &r) {
    char buffer[65];
    return ipaddr_to_text(&r, buffer, sizeof buffer);
}

ipaddr parse(const char *text) {
    ipaddr r{};
    EXPECT_EQ(ipaddr_parse(text, &r), 0) << text;
    return r;
}

ipaddr parse_net(const char *text) {
    ipaddr r{};
    EXPECT_EQ(ipnet_parse(text, &r), 0) << text;
    return r;
}

TEST(Ipaddr, Parsing) {
    ipaddr r = parse("::ffff:192.0.2.1");
    EXPECT_EQ(r.family, 2);
    EXPECT_EQ(text_of(r), "192.0.2.1");
    r = parse("fe80::1%eth0");
    EXPECT_EQ(r.family, 23);
    EXPECT_EQ(text_of(r), "fe80::1");
    r = parse("10.0.0.1 trailing");
    EXPECT_EQ(text_of(r), "10.0.0.1");

    ipaddr bad{};
    EXPECT_EQ(ipaddr_parse("64:ff9b::192.0.2.1", &bad), 1) << "a dot makes it IPv4";
    EXPECT_EQ(bad.family, 0);
    EXPECT_EQ(ipaddr_parse(nullptr, &bad), -1);
    EXPECT_EQ(errno, EINVAL);

    std::string long_text(265, '1');
    EXPECT_EQ(ipaddr_parse(long_text.c_str(), &bad), -1);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(ipaddr_parse(std::string(264, '1').c_str(), &bad), 1) << "264 characters reach the conversion";

    r = parse_net("2001:db8::/32");
    EXPECT_EQ(r.prefix, 32);
    r = parse_net("::ffff:10.1.0.0/16");
    EXPECT_EQ(r.family, 2);
    EXPECT_EQ(r.prefix, 16);
    EXPECT_EQ(ipnet_parse("10.0.0.0", &bad), -1) << "no '/'";
    EXPECT_EQ(ipnet_parse("fe80::1%eth0/64", &bad), 1) << "the network parser keeps the zone";
    EXPECT_EQ(ipnet_parse("10.0.0.0/999", &r), 0) << "no range check of the prefix here";
    EXPECT_EQ(r.prefix, 999);
}

TEST(Ipaddr, SplitPairsRefuseWhatDoesNotFit) {
    char name[8], address[16];
    EXPECT_EQ(ipaddr_split_pair("lan|::10", name, sizeof name, address, sizeof address), 1);
    EXPECT_STREQ(name, "lan");
    EXPECT_STREQ(address, "::10");
    EXPECT_EQ(ipaddr_split_pair("::10", name, sizeof name, address, sizeof address), 0);
    EXPECT_STREQ(address, "::10");
    EXPECT_EQ(ipaddr_split_pair("longername|::1", name, sizeof name, address, sizeof address), -1);
    EXPECT_EQ(ipaddr_split_pair("a|2001:db8:1:2:3:4:5:6", name, sizeof name, address, sizeof address), -1);
    EXPECT_EQ(ipaddr_split_pair(nullptr, name, sizeof name, address, sizeof address), -1);
}

TEST(Ipaddr, TextOfUnknownRecords) {
    ipaddr none{};
    EXPECT_STREQ(ipaddr_to_text(&none, nullptr, 0), "console");
    ipaddr v6 = parse("2001:db8::1");
    char tiny[4];
    EXPECT_STREQ(ipaddr_to_text(&v6, tiny, sizeof tiny), "unk");
    EXPECT_STREQ(ipaddr_to_text(&v6, nullptr, 0), "2001:db8::1");
}

TEST(Ipaddr, MasksAndHostBits) {
    struct {
        int prefix;
        const char *network, *last;
    } cases[] = {
        {0, "::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {5, "2000::", "27ff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {20, "2001::", "2001:fff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {24, "2001:d00::", "2001:dff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {32, "2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff"},
        {127, "2001:db8:1:2:3:4:5:6", "2001:db8:1:2:3:4:5:7"},
        {128, "2001:db8:1:2:3:4:5:7", "2001:db8:1:2:3:4:5:7"},
    };
    for (const auto &c : cases) {
        ipaddr r = parse("2001:db8:1:2:3:4:5:7");
        r.prefix = static_cast<uint16_t>(c.prefix);
        ipaddr high = r;
        EXPECT_EQ(ipaddr_apply_prefix(&r), 0);
        EXPECT_EQ(text_of(r), c.network) << c.prefix;
        EXPECT_EQ(ipaddr_set_host_bits(&high), 0);
        EXPECT_EQ(text_of(high), c.last) << c.prefix;
    }
    uint8_t bytes[16];
    std::memset(bytes, 0xAB, sizeof bytes);
    EXPECT_EQ(ipv6_addr2ipv6_net(bytes, 129), -1);
    EXPECT_EQ(bytes[15], 0xAB) << "bytes untouched";
    EXPECT_EQ(ipv6_addr2ipv6_net(bytes, -1), -1);
    ipaddr over = parse("::1");
    over.prefix = 129;
    EXPECT_EQ(ipaddr_set_host_bits(&over), -1);

    ipaddr v4 = parse_net("10.1.2.3/24");
    EXPECT_EQ(ipaddr_set_host_bits(&v4), 0);
    EXPECT_EQ(text_of(v4), "10.1.2.255");

    char *first = nullptr, *last = nullptr;
    ASSERT_EQ(ipnet_bounds("192.168.7.9/22", &first, &last), 0);
    EXPECT_STREQ(first, "192.168.4.0");
    EXPECT_STREQ(last, "192.168.7.255");
    std::free(first);
    std::free(last);
    EXPECT_EQ(ipnet_bounds("::/129", &first, &last), -1);
    EXPECT_EQ(ipnet_bounds("nonsense/1", &first, &last), -1);
}

TEST(Ipaddr, Comparisons) {
    EXPECT_EQ(ipaddr_cmp("10.0.0.1", "::1"), 1) << "bytes compared, families ignored";
    EXPECT_EQ(ipaddr_cmp("10.0.0.1", "10.0.0.2"), -1);
    EXPECT_EQ(ipaddr_cmp("10.0.0.1", "10.0.0.1"), 0);
    EXPECT_EQ(ipaddr_cmp("10.0.0.1", "x"), -2);
    EXPECT_EQ(ipaddr_equal("::1", "0::1"), 0);
    EXPECT_EQ(ipaddr_equal("0.0.0.1", "::1"), 1);
    EXPECT_EQ(ipaddr_equal(nullptr, "::1"), -1);
    EXPECT_EQ(ipnet_equal("10.0.0.1/24", "10.0.0.200/24"), 0);
    EXPECT_EQ(ipnet_equal("10.0.0.1/24", "10.0.0.200/25"), 1);
    EXPECT_EQ(ipnet_equal("10.0.0.1/200", "10.0.0.200/200"), -1);
    EXPECT_EQ(ipnet_identical("10.0.0.1/24", "10.0.0.200/24"), 1);
    EXPECT_EQ(ipnet_identical("10.0.0.1/24", "10.0.0.1/24"), 0);
    EXPECT_EQ(ipnet_same_network("10.0.0.0/24", 24), 0);
    EXPECT_NE(ipnet_same_network("10.0.0.0/24", 16), 0);
    EXPECT_NE(ipnet_same_network("10.0.0.1/24", 24), 0);
    EXPECT_EQ(ipnet_same_network("10.0.0.0/24", 129), -1);

    ipaddr a = parse("10.0.0.1"), b = parse("10.0.0.1");
    a.prefix = 8;
    EXPECT_EQ(ipaddr_record_compare(&a, &b), 0);
    EXPECT_EQ(ipaddr_equal_with_prefix(&a, &b), 1);
    ipaddr c = parse("::1");
    EXPECT_EQ(ipaddr_record_compare(&a, &c), 1);
    EXPECT_EQ(ipaddr_record_compare(nullptr, &c), -1);

    EXPECT_EQ(ipaddr_in_net("2001:db8::5", "2001:db8::/64"), 1);
    EXPECT_EQ(ipaddr_in_net("2001:db9::5", "2001:db8::/64"), 0);
    EXPECT_EQ(ipaddr_in_net("10.0.0.5", "::/0"), 0) << "families must match";
    EXPECT_EQ(ipaddr_in_range("10.0.0.5", "10.0.0.1", "10.0.0.5"), 1);
    EXPECT_EQ(ipaddr_in_range("10.0.0.6", "10.0.0.1", "10.0.0.5"), 0);
    EXPECT_EQ(ipaddr_in_range(nullptr, "10.0.0.1", "10.0.0.5"), 0);
}

TEST(Ipaddr, RangeOverlapWithPrefixNames) {
    EXPECT_EQ(ipaddr_range_overlap("::10", "::1", "::10", "::99"), 1) << "equal starts, whatever the ends";
    EXPECT_EQ(ipaddr_range_overlap("lan|::10", "lan|::20", "lan|::15", "lan|::30"), 1);
    EXPECT_EQ(ipaddr_range_overlap("lan|::10", "lan|::20", "wan|::15", "wan|::30"), 0);
    EXPECT_EQ(ipaddr_range_overlap("lan|::10", "::20", "::15", "::30"), 0) << "names must pair";
    EXPECT_EQ(ipaddr_range_overlap("::10", "::20", "::21", "::30"), 0);
    EXPECT_EQ(ipaddr_range_overlap("::21", "::30", "::10", "::21"), 1);
    EXPECT_EQ(ipaddr_range_overlap_pair("2001:db8::/120", "2001:db8::ff", "2001:db8::1:0"), 1);
    EXPECT_EQ(ipaddr_range_overlap_pair("2001:db8::/120", "2001:db8::100", "2001:db8::1:0"), 0);
    EXPECT_EQ(ipaddr_range_overlap_pair("bad", "::1", "::2"), 0);
    EXPECT_EQ(ipnet_pair_overlap("10.0.0.0/8", "10.9.0.0/16"), 1);
    EXPECT_EQ(ipnet_pair_overlap("10.0.0.0/16", "10.9.0.0/16"), 0);
}

TEST(Ipaddr, LinkLocalAndFamilyChecks) {
    EXPECT_EQ(ipaddr_is_link_local("FE80::1"), 0);
    EXPECT_EQ(ipaddr_is_link_local("fe8::1"), 1);
    EXPECT_EQ(ipaddr_is_link_local(nullptr), -1);
}

class IpaddrSession : public CoreTest {};

TEST_F(IpaddrSession, FamilyChecksRecordUnparsableTexts) {
    ASSERT_EQ(start(config_with("")), 0);
    EXPECT_EQ(ipv4_text_check(0, "10.0.0.1"), 1);
    EXPECT_EQ(ipv6_text_check(0, "10.0.0.1"), 0);
    EXPECT_EQ(ip_text_family_check(0, "::1", 0), 1);
    EXPECT_EQ(mgmtapi_getErrCnt(0), 0);
    EXPECT_EQ(ipv6_text_check(0, "nonsense"), -1);
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"Failed to convert str nonsense to ipaddr"});
    EXPECT_EQ(ip_text_family_check(0, nullptr, 0), -1);
}

// Masking and containment against inet_pton and plain bit arithmetic.
TEST(Ipaddr, AgreesWithBitArithmetic) {
    std::mt19937 random(11);
    for (int i = 0; i < 5000; ++i) {
        uint8_t bytes[16];
        for (uint8_t &b : bytes) b = static_cast<uint8_t>(random());
        int prefix = static_cast<int>(random() % 129);
        char text[INET6_ADDRSTRLEN];
        inet_ntop(AF_INET6, bytes, text, sizeof text);
        std::string net = std::string(text) + "/" + std::to_string(prefix);

        uint8_t low[16], high[16];
        for (int k = 0; k < 16; ++k) {
            int bits = prefix - 8 * k;
            uint8_t mask = bits >= 8 ? 0xFF : (bits <= 0 ? 0 : static_cast<uint8_t>(0xFF << (8 - bits)));
            low[k] = bytes[k] & mask;
            high[k] = bytes[k] | static_cast<uint8_t>(~mask);
        }
        char *first = nullptr, *last = nullptr;
        ASSERT_EQ(ipnet_bounds(net.c_str(), &first, &last), 0) << net;
        uint8_t got_low[16], got_high[16];
        ASSERT_EQ(inet_pton(AF_INET6, first, got_low), 1);
        ASSERT_EQ(inet_pton(AF_INET6, last, got_high), 1);
        EXPECT_EQ(std::memcmp(got_low, low, 16), 0) << net;
        EXPECT_EQ(std::memcmp(got_high, high, 16), 0) << net;
        EXPECT_EQ(ipaddr_in_net(text, net.c_str()), 1) << net;
        EXPECT_EQ(ipaddr_in_net(first, net.c_str()), 1);
        EXPECT_EQ(ipaddr_in_net(last, net.c_str()), 1);
        std::free(first);
        std::free(last);
    }
}

}  // namespace
