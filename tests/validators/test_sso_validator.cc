// The single sign-on settings through the C interface: usable agent
// addresses, well-formed exceptions and exceptions that do not overlap,
// with the first refusal of the list's order.
#include <vector>

#include "../core/abs_fixture.h"
#include "../core/markup_helpers.h"

namespace {

// Sends single sign-on settings as XML to one path and compares the refusals with expected numbers
// and texts. Small builders write agents and exceptions, two wrappers put them into a complete
// settings element, and updates() runs a table of such fragments through the session that SetUp
// opened. Rows of a table share that session, so the recorded errors are cleared before each one.
// The expected answers also fix an order: agents come before exceptions, and among exceptions the
// earliest one with a fault decides.
const char *const kSso = "/profile/system-parameters/single-sign-on";

std::string agent(const char *choice, const std::string &address) {
    // The type number has to agree with the element name: "ip-addr" gives 1, "ip6-addr" gives 2
    // and anything else, such as "domain", gives 3. The conversion to std::string makes == compare
    // the characters and not the pointers.
    const char *type = std::string(choice) == "ip-addr" ? "1" : std::string(choice) == "ip6-addr" ? "2" : "3";
    return "<agent>" + el("type", type) + el(choice, address) + "</agent>";
}
std::string with_agents(const std::string &agents) {
    return "<single-sign-on><enabled>1</enabled><agent-list>" + agents + "</agent-list></single-sign-on>";
}

// The exception builders use ip-type 1 for IPv4 and 2 for IPv6. The elements that follow tell a
// host, a range and a network apart.
std::string host(const std::string &address) {
    return "<sso-exception><ip-type>1</ip-type>" + el("host-ip-addr", address) + "</sso-exception>";
}
std::string range(const std::string &start, const std::string &end) {
    return "<sso-exception><ip-type>1</ip-type>" + el("start-ip-addr", start) + el("end-ip-addr", end) +
           "</sso-exception>";
}
std::string network(const std::string &address, const std::string &mask) {
    return "<sso-exception><ip-type>1</ip-type>" + el("ip-network-addr", address) + el("ip-mask", mask) +
           "</sso-exception>";
}
std::string host6(const std::string &address) {
    return "<sso-exception><ip-type>2</ip-type>" + el("host-ip6-addr", address) + "</sso-exception>";
}
std::string range6(const std::string &start, const std::string &end) {
    return "<sso-exception><ip-type>2</ip-type>" + el("start-ip6-addr", start) + el("end-ip6-addr", end) +
           "</sso-exception>";
}
// Unlike the IPv4 form, address and prefix length share one element, as in 2001:db8::/64.
std::string network6(const std::string &cidr) {
    return "<sso-exception><ip-type>2</ip-type>" + el("ip6-network-addr", cidr) + "</sso-exception>";
}
std::string with_exceptions(const std::string &exceptions) {
    return "<single-sign-on><enabled>1</enabled><sso-exception-list>" + exceptions +
           "</sso-exception-list></single-sign-on>";
}

class SsoValidatorTest : public AbsObjectTest {
protected:
    // The base set-up has to run before open. The configuration starts with sign-on disabled, so
    // the settings the tests update are already stored.
    void SetUp() override {
        AbsObjectTest::SetUp();
        open("", "<single-sign-on><enabled>0</enabled></single-sign-on>");
    }

    // Collects the codes in the order they were recorded, leaving out errors that carry a line or
    // column. Callers compare the whole list, so a missing, additional or reordered number fails
    // the test.
    std::vector<int> numbers() {
        std::vector<int> out;
        for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next)
            if (e->line == 0 && e->column == 0) out.push_back(e->code);
        return out;
    }

    struct row {
        const char *what;
        std::string fragment;
        // An empty list together with a text still means a refusal, one that records no number
        // without a position. The domain exception is such a row.
        std::vector<int> catalogue;  // empty and `text` null: accepted
        std::string text = {};       // a text recorded with them
    };
    void updates(const std::vector<row> &rows) {
        for (const row &r : rows) {
            SCOPED_TRACE(r.what);
            // Without this, numbers() would also return what an earlier row had recorded.
            mgmtapi_free_errs(0);
            // A row with neither numbers nor text must be accepted, and the refusal checks below
            // are then skipped.
            if (r.catalogue.empty() && r.text.empty()) {
                EXPECT_EQ(mgmtapi_update(0, kSso, r.fragment.c_str()), 0) << messages();
                continue;
            }
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kSso, r.fragment.c_str()));
            EXPECT_EQ(numbers(), r.catalogue) << messages();
            if (!r.text.empty()) {
                EXPECT_TRUE(has_error(0, r.text)) << messages();
            }
        }
    }
};

TEST_F(SsoValidatorTest, AgentAddresses) {
    updates({
        {"usable addresses and the unexamined kinds",
         with_agents(agent("ip-addr", "10.0.0.5") + agent("ip6-addr", "::1") + agent("domain", "sso.example.com")),
         {}},
        {"loopback", with_agents(agent("ip-addr", "127.0.0.1")), {83}},
        {"first octet 0", with_agents(agent("ip-addr", "0.0.0.0")), {83}},
        {"multicast", with_agents(agent("ip-addr", "224.0.0.5")), {77}},
        {"broadcast", with_agents(agent("ip-addr", "255.255.255.255")), {77}},
        {"reserved", with_agents(agent("ip-addr", "240.0.0.1")), {77}},
        {"only the first bad agent", with_agents(agent("ip-addr", "10.0.0.5") + agent("ip-addr", "127.0.0.2") +
                                                 agent("ip-addr", "224.0.0.5")),
         {83}},
        // Agents are judged before exceptions.
        {"bad agent and overlapping exceptions",
         "<single-sign-on><enabled>1</enabled><agent-list>" + agent("ip-addr", "127.0.0.1") +
             "</agent-list><sso-exception-list>" + host("10.1.1.1") + host("10.1.1.1") +
             "</sso-exception-list></single-sign-on>",
         {83}},
    });
}

TEST_F(SsoValidatorTest, ExceptionForms) {
    updates({
        {"networks, hosts and ranges that hold together",
         with_exceptions(network("10.0.0.0", "255.0.0.0") + host("192.168.1.1") + range("192.168.2.1", "192.168.2.9") +
                         network6("2001:db8::/64") + host6("2001:db9::1") + range6("2001:dba::1", "2001:dba::9")),
         {}},
        {"host bits in a network", with_exceptions(network("10.0.0.1", "255.0.0.0")), {569}},
        {"a /31 network", with_exceptions(network("10.0.0.0", "255.255.255.254")), {569}},
        {"a /32 network", with_exceptions(network("10.0.0.1", "255.255.255.255")), {569}},
        {"a loopback network: the address reason first", with_exceptions(network("127.0.0.0", "255.0.0.0")),
         {83, 569}},
        {"a loopback host", with_exceptions(host("127.0.0.1")), {83}},
        {"a multicast host", with_exceptions(host("239.1.1.1")), {77}},
        {"a reversed range", with_exceptions(range("10.1.1.9", "10.1.1.1")), {104},
         " 10.1.1.9 should be smaller than 10.1.1.1"},
        {"a range from loopback", with_exceptions(range("127.0.0.1", "127.0.0.9")), {83}},
        {"a reversed IPv6 range", with_exceptions(range6("2001:db8::9", "2001:db8::1")), {104},
         " 2001:db8::9 should be smaller than 2001:db8::1"},
        {"a domain", with_exceptions("<sso-exception><ip-type>7</ip-type><domain>x.example.com</domain>"
                                     "</sso-exception>"),
         {}, "A single sign-on exception must be an IPv4 or IPv6 address, range or network"},
    });
}

TEST_F(SsoValidatorTest, IPv6NetworkWithHostBits) {
    // The final 1 lies outside the 64-bit prefix. IPv6 has its own number for this, 452, where an
    // IPv4 network with host bits gets 569.
    const std::string fragment = with_exceptions(network6("2001:db8::1/64"));
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kSso, fragment.c_str()));
    EXPECT_EQ(numbers(), std::vector<int>{452}) << messages();
    EXPECT_TRUE(has_error(0, "IP address 2001:db8::1/64 is not a valid IPv6 network address.")) << messages();
}

TEST_F(SsoValidatorTest, OverlappingExceptions) {
    updates({
        {"equal IPv4 hosts", with_exceptions(host("10.1.1.1") + host("10.1.1.1")), {131},
         "10.1.1.1 overlap with 10.1.1.1\n"},
        {"a host before a range holding it", with_exceptions(host("10.1.1.5") + range("10.1.1.1", "10.1.1.9")), {131},
         "10.1.1.5 overlap with 10.1.1.1-10.1.1.9 "},
        {"a range before a network",
         with_exceptions(range("10.0.0.250", "10.0.1.5") + network("10.0.1.0", "255.255.255.0")), {131},
         "10.0.0.250-10.0.1.5 overlap with 10.0.1.0/24 "},
        {"nested networks", with_exceptions(network("10.0.0.0", "255.0.0.0") + network("10.2.0.0", "255.255.0.0")),
         {131}, "10.0.0.0/8 overlap with 10.2.0.0/16 "},
        {"adjacent ranges do not overlap",
         with_exceptions(range("10.0.0.1", "10.0.0.9") + range("10.0.0.10", "10.0.0.20")), {}},
        {"IPv6 ranges meeting in their middle",
         with_exceptions(range6("2001:db8::1", "2001:db8::100") + range6("2001:db8::50", "2001:db8::200")), {131},
         "2001:db8::1-2001:db8::100 overlap with 2001:db8::50-2001:db8::200 "},
        {"an IPv6 range before a network names the network first",
         with_exceptions(range6("2001:db8::1", "2001:db8::9") + network6("2001:db8::/64")), {131},
         "2001:db8::/64 overlap with 2001:db8::1-2001:db8::9 "},
        {"an IPv6 network before a host in it", with_exceptions(network6("2001:db8::/64") + host6("2001:db8::7")),
         {131}, "2001:db8::/64 overlap with 2001:db8::7\n"},
        {"equal IPv6 hosts", with_exceptions(host6("2001:db8::7") + host6("2001:db8:0::7")), {131},
         "2001:db8::7 overlap with 2001:db8:0::7\n"},
        {"the families never meet", with_exceptions(host("10.0.0.1") + host6("::ffff:a00:1")), {}},
    });
}

TEST_F(SsoValidatorTest, FirstRefusalOfTheListOrder) {
    updates({
        // The first exception overlapping a later one is named, with its first partner,
        // even though later exceptions overlap each other too.
        {"the earliest overlapping exception",
         with_exceptions(host("10.9.9.9") + network("10.2.0.0", "255.255.0.0") + host("10.2.3.4") + host("10.9.9.9")),
         {131}, "10.9.9.9 overlap with 10.9.9.9\n"},
        {"an overlap before a later malformed exception",
         with_exceptions(host("10.1.1.1") + host("10.1.1.1") + network("10.0.0.1", "255.0.0.0")), {131},
         "10.1.1.1 overlap with 10.1.1.1\n"},
        {"a malformed exception before a later overlap",
         with_exceptions(host("192.168.5.5") + network("10.0.0.1", "255.0.0.0") + host("10.7.7.7") + host("10.7.7.7")),
         {569}},
        {"an overlap with a later malformed exception counts",
         with_exceptions(host("10.0.0.7") + network("10.0.0.1", "255.0.0.0")), {131},
         "10.0.0.7 overlap with 10.0.0.1/8 "},
    });
}

TEST_F(SsoValidatorTest, ManyDistinctExceptionsPass) {
    std::string list;
    for (int i = 0; i < 3000; ++i)
        list += host("10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".1");
    list += network("172.16.0.0", "255.240.0.0");
    EXPECT_EQ(mgmtapi_update(0, kSso, with_exceptions(list).c_str()), 0) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kSso, with_exceptions(list + host("10.11.249.1")).c_str()));
    EXPECT_TRUE(has_error(0, "10.11.249.1 overlap with 10.11.249.1\n")) << messages();
}

TEST_F(SsoValidatorTest, DeleteIsRefusedWithAReason) {
    // The settings exist from SetUp, so the refusal concerns deleting them and not a path that
    // leads nowhere.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, kSso));
    EXPECT_TRUE(has_error(0, "The single sign-on settings may not be deleted")) << messages();
}

}  // namespace
