// One-to-one NAT rules, static NAT deletes and static ARP entries through
// the C interface, on the project's schemas.
#include <string>
#include <vector>

#include "../hooks/network_fixture.h"

namespace {

// The tests write rules through this list but count stored ones under
// /profile/one-to-one-nat-list, so the two paths have to be kept apart when a check is added.
const char *const kRules = "/profile/abs-one-to-one-nat-list";
const char *const kArp = "/profile/system-parameters/static-arp-list";

// host(), hosts() and network() build just the inner elements of one side. rule() puts them inside
// the real or the NAT address, so a test can pair two different forms.
std::string host(const char *address) { return el("host-ip-addr", address); }
std::string hosts(const char *start, int count) {
    return el("start-ip-addr", start) + el("host-num", std::to_string(count));
}
std::string network(const char *address, const char *mask) {
    return el("ip-network-addr", address) + el("ip-mask", mask);
}
// Rules are compared with others on the same interface, so the shared default lets two rules
// collide unless a test names another interface for one of them.
std::string rule(const std::string &real, const std::string &nat, const char *interface = "External") {
    return "<abs-one-to-one-nat>" + el("abs-real-address", real) + el("abs-nat-address", nat) +
           el("interface", interface) + "</abs-one-to-one-nat>";
}
// The items keep their order, and the expected overlap messages depend on it: they name the
// address of the earlier rule first.
std::string rules(const std::vector<std::string> &items) {
    std::string out = "<abs-one-to-one-nat-list>";
    for (const std::string &item : items) out += item;
    return out + "</abs-one-to-one-nat-list>";
}

// The catalogue numbers among a session's codes (the class codes left out).
std::vector<int> catalogue_codes() {
    // Order and repeats are kept, so an expected {54, 90} matches only if 54 was recorded before
    // 90 and no other code above 15 is present.
    std::vector<int> out;
    for (int code : error_codes(0))
        if (code > 15) out.push_back(code);
    return out;
}

// gtest builds a fresh fixture for each TEST_F but not for each row of a table, so the loops below
// reopen the configuration themselves.
class NatValidators : public NetworkHookTest {
protected:
    // Rules and ARP entries may name these two interfaces. The row in StaticArpEntries that names
    // Nowhere needs that name to stay absent here.
    void open_rules() {
        open_network(net::physical("External", 0, 2) + net::physical("Trusted", 1, 1),
                     "<address-group-list/><one-to-one-nat-list/><nat-list/>", "<static-arp-list/>");
    }
    // gtest evaluates streamed operands only when an assertion fails, so this reads the errors of
    // session 0 as they stand at the failing check.
    std::string errors() { return ::testing::PrintToString(error_texts(0)); }
};

struct outcome_case {
    const char *label;
    std::string fragment;
    int result;
    // Compared as a whole, in order. Empty does not mean accepted: the "host and range" row is
    // refused with -1 and a text, yet records no code above 15.
    std::vector<int> catalogue;
    const char *text;  // a message that must be recorded, or nullptr
};

// The API call is made in the argument list, so it has finished before the body reads the
// session's errors. Calling the API again in between would mix two outcomes.
void expect_outcome(const outcome_case &c, int result) {
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(catalogue_codes(), c.catalogue) << ::testing::PrintToString(error_texts(0));
    if (c.text != nullptr) {
        EXPECT_TRUE(has_error(0, c.text)) << ::testing::PrintToString(error_texts(0));
    }
}

TEST_F(NatValidators, OneRuleByItself) {
    const outcome_case cases[] = {
        {"different hosts", rule(host("10.0.0.1"), host("203.0.113.1")), 0, {}, nullptr},
        {"the same host", rule(host("10.0.0.1"), host("10.0.0.1")), -1, {54}, nullptr},
        {"an empty host", rule(host(""), host("10.0.0.1")), -1, {54}, nullptr},
        {"host and range", rule(host("10.0.0.1"), hosts("203.0.113.1", 2)), -1, {},
         "1to1 nat error, nat address mismatch real address type."},
        {"ranges of other sizes", rule(hosts("10.0.0.1", 4), hosts("203.0.113.1", 5)), -1, {},
         "1to1 nat error, nat host num unequal real host num."},
        // Blocks are taken with their exact bounds: .1-.5 and .6-.10 are apart.
        {"adjacent ranges", rule(hosts("10.0.0.1", 5), hosts("10.0.0.6", 5)), 0, {}, nullptr},
        {"ranges sharing one address", rule(hosts("10.0.0.1", 5), hosts("10.0.0.5", 5)), -1, {54}, nullptr},
        {"networks apart", rule(network("10.0.0.0", "255.255.255.0"), network("203.0.113.0", "255.255.255.0")), 0,
         {}, nullptr},
        {"the same network", rule(network("10.0.0.0", "255.255.255.0"), network("10.0.0.0", "255.255.255.0")), -1,
         {54}, nullptr},
        {"NAT network with host bits", rule(network("10.0.0.0", "255.255.255.0"), network("203.0.113.9", "255.255.255.0")),
         -1, {90}, "IP address 203.0.113.9 is not a valid IPv4 network address."},
        {"real network with host bits", rule(network("10.0.0.9", "255.255.255.0"), network("203.0.113.0", "255.255.255.0")),
         -1, {90}, "IP address 10.0.0.9 is not a valid IPv4 network address."},
        // The one rule that records two messages: the same network, then the
        // NAT side's host bits.
        {"the same network with host bits", rule(network("10.0.0.7", "255.255.255.0"), network("10.0.0.5", "255.255.255.0")),
         -1, {54, 90}, "IP address 10.0.0.5 is not a valid IPv4 network address."},
        // A /32 network is the one address it names.
        {"networks of one address", rule(network("10.0.0.7", "255.255.255.255"), network("203.0.113.9", "255.255.255.255")),
         0, {}, nullptr},
    };
    for (const outcome_case &c : cases) {
        SCOPED_TRACE(c.label);
        open_rules();
        expect_outcome(c, mgmtapi_add(0, kRules, c.fragment.c_str(), -1));
        // A refusal must also leave nothing behind in the stored list, which starts empty for each
        // row.
        if (c.result != 0) {
            EXPECT_EQ(count("/profile/one-to-one-nat-list/one-to-one-nat"), 0);
        }
    }
}

TEST_F(NatValidators, RulesOfAListMeetEveryOtherRuleOnTheirInterface) {
    const std::string first = rule(hosts("10.0.2.1", 5), hosts("203.0.113.10", 5));
    const std::string apart = rule(host("10.0.0.2"), host("203.0.113.1"));
    const outcome_case cases[] = {
        // The first and the third overlap, with a rule between that meets neither.
        {"first and third", rules({first, apart, rule(host("10.0.0.3"), host("203.0.113.12"))}), -1, {128},
         "The one-to-one NAT address 203.0.113.10-203.0.113.14 overlaps with 203.0.113.12 on the same interface."},
        {"another interface", rules({first, apart, rule(host("10.0.0.3"), host("203.0.113.12"), "Trusted")}), 0, {},
         nullptr},
        {"real sides", rules({apart, rule(network("10.0.0.0", "255.255.255.252"), network("192.0.2.0", "255.255.255.252"))}),
         -1, {128}, "The one-to-one NAT address 10.0.0.2 overlaps with 10.0.0.0/30 on the same interface."},
        {"ranges of one address", rules({rule(hosts("10.0.1.1", 1), hosts("203.0.114.1", 1)),
                                         rule(hosts("10.0.1.2", 1), hosts("203.0.114.1", 1))}),
         -1, {128}, "The one-to-one NAT address 203.0.114.1-Unknown overlaps with 203.0.114.1-Unknown on the same interface."},
        {"a rule by itself fails first", rules({first, rule(host("10.0.0.1"), host("10.0.0.1"))}), -1, {54}, nullptr},
    };
    for (const outcome_case &c : cases) {
        SCOPED_TRACE(c.label);
        // Without a fresh start, the rule in "first" would meet its own stored copy from an
        // earlier row.
        open_rules();
        expect_outcome(c, mgmtapi_add(0, kRules, c.fragment.c_str(), -1));
    }
}

TEST_F(NatValidators, ARuleMeetsTheStoredRules) {
    open_rules();
    ASSERT_EQ(mgmtapi_add(0, kRules, rule(hosts("10.0.2.1", 5), hosts("203.0.113.10", 5)).c_str(), -1), 0) << errors();
    ASSERT_EQ(mgmtapi_add(0, kRules, rule(host("10.0.0.2"), host("203.0.113.1")).c_str(), -1), 0) << errors();
    // Drops whatever the setup recorded, so the codes compared next belong to the refused add
    // alone.
    mgmtapi_free_errs(0);

    // Beside the stored first rule, the third rule of the list case is refused.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kRules, rule(host("10.0.0.3"), host("203.0.113.12")).c_str(), -1));
    EXPECT_EQ(catalogue_codes(), std::vector<int>{128}) << errors();
    EXPECT_TRUE(has_error(0, "The one-to-one NAT address 203.0.113.10-203.0.113.14 overlaps with 203.0.113.12 on "
                             "the same interface."))
        << errors();
    mgmtapi_free_errs(0);
    // The same addresses as in the refused add pass on the other interface, so it is the shared
    // interface that turns the overlap into an error.
    EXPECT_EQ(mgmtapi_add(0, kRules, rule(host("10.0.0.3"), host("203.0.113.12"), "Trusted").c_str(), -1), 0)
        << errors();

    // An update is judged like an add, without the rule it replaces.
    const char *first = "/profile/abs-one-to-one-nat-list/abs-one-to-one-nat[1]";
    mgmtapi_free_errs(0);
    // The new NAT range, .11 to .15, shares .11 to .14 with the rule's own old range of .10 to .14
    // and must still pass.
    EXPECT_EQ(mgmtapi_update(0, first, rule(hosts("10.0.2.1", 5), hosts("203.0.113.11", 5)).c_str()), 0) << errors();
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, first, rule(host("10.0.2.3"), host("203.0.113.30")).c_str()));
    EXPECT_EQ(catalogue_codes(), std::vector<int>{128}) << errors();
    EXPECT_TRUE(has_error(0, "The one-to-one NAT address 10.0.2.1-10.0.2.5 overlaps with 10.0.2.3 on the same "
                             "interface."))
        << errors();
}

TEST_F(NatValidators, OneToOneNatDeletesAreAccepted) {
    open_rules();
    ASSERT_EQ(mgmtapi_add(0, kRules, rules({rule(host("10.0.0.1"), host("203.0.113.1")),
                                            rule(host("10.0.0.2"), host("203.0.113.2"))}).c_str(), -1),
              0)
        << errors();
    // Covers both ways to delete: one rule by position, then the whole list while it still holds
    // the other rule.
    EXPECT_EQ(mgmtapi_delete(0, "/profile/abs-one-to-one-nat-list/abs-one-to-one-nat[1]"), 0) << errors();
    EXPECT_EQ(mgmtapi_delete(0, kRules), 0) << errors();
    EXPECT_EQ(count("/profile/one-to-one-nat-list/one-to-one-nat"), 0);
}

TEST_F(NatValidators, AStaticNatAPolicyUsesCannotGo) {
    const std::string nat = "<nat><name>SNat-1</name><type>1</type></nat>";
    open("<nat-list>" + nat + "<nat><name>SNat-2</name><type>1</type></nat></nat-list><policy-list><policy>"
         "<name>P1</name><property>0</property><firewall>1</firewall><enable>1</enable><nat>SNat-1</nat>"
         "</policy></policy-list>");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/nat-list/nat[name='SNat-1']"));
    EXPECT_EQ(catalogue_codes(), std::vector<int>{102}) << errors();
    EXPECT_TRUE(has_error(0, "Static nat 'SNat-1' is already in use.")) << errors();
    mgmtapi_free_errs(0);
    // SNat-2 has the same type but no policy names it, so the refusal above comes from the use by
    // P1 and not from the type.
    EXPECT_EQ(mgmtapi_delete(0, "/profile/nat-list/nat[name='SNat-2']"), 0) << errors();
    // Two entries were opened and one delete went through, so the one left is the refused SNat-1.
    EXPECT_EQ(count("/profile/nat-list/nat"), 1);
    // Adds and updates are not this check's.
    EXPECT_EQ(mgmtapi_update(0, "/profile/nat-list/nat[name='SNat-1']", nat.c_str()), 0) << errors();
}

TEST_F(NatValidators, StaticArpEntries) {
    // An entry is a duplicate when address and interface both match. In the second row the
    // matching entries are the first and third, so comparing neighbours alone would not find them.
    const outcome_case cases[] = {
        {"one address on two interfaces",
         "<static-arp-list>" + net::static_arp("10.0.1.5", "Trusted") + net::static_arp("10.0.1.5", "External") +
             "</static-arp-list>",
         0, {}, nullptr},
        {"one address twice on an interface",
         "<static-arp-list>" + net::static_arp("10.0.1.5", "Trusted") + net::static_arp("10.0.1.6", "Trusted") +
             net::static_arp("10.0.1.5", "Trusted") + "</static-arp-list>",
         -1, {129}, "An arp entry for ip address 10.0.1.5 for the interface Trusted already exists"},
        {"an interface that does not exist",
         "<static-arp-list>" + net::static_arp("10.0.1.5", "Trusted") + net::static_arp("10.0.1.6", "Nowhere") +
             "</static-arp-list>",
         -1, {89}, "Interface Nowhere does not exist"},
    };
    for (const outcome_case &c : cases) {
        SCOPED_TRACE(c.label);
        open_rules();
        // Sends the whole list as an update, so entries are judged against each other within one
        // fragment; the next test covers an entry added beside a stored one.
        expect_outcome(c, mgmtapi_update(0, kArp, c.fragment.c_str()));
    }
}

TEST_F(NatValidators, AStaticArpEntryMeetsTheStoredOnes) {
    // The Trusted entry is part of the opened configuration, so the first add already has
    // something to meet.
    open_network(net::physical("External", 0, 2) + net::physical("Trusted", 1, 1), "",
                 "<static-arp-list>" + net::static_arp("10.0.1.5", "Trusted") + "</static-arp-list>");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kArp, net::static_arp("10.0.1.5", "Trusted").c_str(), -1));
    EXPECT_EQ(catalogue_codes(), std::vector<int>{129}) << errors();
    mgmtapi_free_errs(0);
    EXPECT_EQ(mgmtapi_add(0, kArp, net::static_arp("10.0.1.5", "External").c_str(), -1), 0) << errors();
    // An update replaces the entry it names.
    EXPECT_EQ(mgmtapi_update(0, "/profile/system-parameters/static-arp-list/static-arp[if-name='Trusted']",
                             "<static-arp><ip>10.0.1.5</ip><mac>00:11:22:33:44:66</mac><if-name>Trusted</if-name>"
                             "</static-arp>"),
              0)
        << errors();
    EXPECT_EQ(mgmtapi_delete(0, "/profile/system-parameters/static-arp-list/static-arp[if-name='External']"), 0)
        << errors();
    // One entry was opened, one added and one deleted. A count of 1 also shows that the update in
    // between replaced its entry and did not append a second.
    EXPECT_EQ(count("/profile/system-parameters/static-arp-list/static-arp"), 1);
}

}  // namespace
