// Abstract DNAT rules as the validator sees them: the NAT source address, the
// order of ranges, equal rules, BOVPN virtual interfaces and the members the
// aliases of a rule may hold.
#include "abs_validator_fixture.h"

namespace {

using absv::group_member;
using absv::stored_alias;
using absv::stored_group;

// Rules are written through this path, while the last test counts them under
// /profile/dnat-list/dnat, so a change to how rules are stored shows up there.
const char *const kList = "/profile/abs-dnat-list";

std::string host(const std::string &address) { return el("host-ip-addr", address); }
// The two elements are joined as siblings without a wrapper, so the result is a complete body for
// a from or to element, just like the output of host and named.
std::string range(const std::string &start, const std::string &end) {
    return el("start-ip-addr", start) + el("end-ip-addr", end);
}
std::string named(const std::string &alias) { return el("alias-name", escaped(alias)); }
// The extra argument is ready XML placed after from and to. The tests here use it for a nat-ip
// element, and leaving it empty gives a rule that carries no NAT address at all.
std::string rule(const std::string &from, const std::string &to, const std::string &extra = "") {
    return "<abs-dnat>" + el("from", from) + el("to", to) + extra + "</abs-dnat>";
}

// Aliases and groups for the member walks: each alias names one group.
const std::string kStored =
    "<alias-list>" + stored_alias("plain", {{"Any", "v4", "Any", ""}}) +
    stored_alias("with-user", {{"staff", "Any", "Any", ""}}) + stored_alias("six", {{"Any", "v6", "Any", ""}}) +
    stored_alias("names", {{"Any", "fqdn", "Any", ""}}) + stored_alias("cloud", {{"Any", "ms", "Any", ""}}) +
    stored_alias("feed", {{"Any", "other-feed", "Any", ""}}) + stored_alias("nested", {{"", "", "", "six"}}) +
    stored_alias("ring-a", {{"", "", "", "ring-b"}, {"Any", "v4", "Any", ""}}) +
    stored_alias("ring-b", {{"", "", "", "ring-a"}}) +
    stored_alias("eth", {{"Any", "Any", "Trusted", ""}}) + stored_alias("ext", {{"Any", "Any", "Any-External", ""}}) + stored_alias("vif", {{"Any", "Any", "Any", ""}}) +
    "</alias-list><address-group-list>" +
    stored_group("v4", group_member(1, host("10.0.0.9")) + group_member(3, range("10.0.0.1", "10.0.0.5"))) +
    stored_group("v6", group_member(5, el("host-ip6-addr", "2001:db8::1"))) +
    stored_group("fqdn", group_member(8, el("domain", "example.com"))) +
    stored_group("ms", group_member(10, el("dynamic-addrs", "ms365"))) +
    stored_group("other-feed", group_member(10, el("dynamic-addrs", "feed"))) + "</address-group-list>";

const std::string kInterfaces = net::physical("Trusted", 1, 1, 1, "10.0.1.1") +
                                "<interface><name>vif</name><property>0</property><if-item-list><item>"
                                "<item-type>11</item-type><ike-policy-group>vif</ike-policy-group></item>"
                                "</if-item-list></interface>";

class AbsDnatValidator : public AbsValidatorTest {
protected:
    // The empty dnat-list means a test starts without rules, so a rule that must already exist has
    // to be added by the test itself. The system fragment is for settings outside the network
    // part, such as drop-in mode.
    void open_with(const std::string &system = "") { open_network(kInterfaces, kStored + "<dnat-list/>", system); }
};

TEST_F(AbsDnatValidator, RefusesWhatARuleCannotUse) {
    struct {
        const char *label;
        std::string fragment;
        int catalogue;       // 0: refused with a class-1 reason only
        const char *text;    // the class-8 text, when one goes with it
    } cases[] = {
        {"a range running downwards", rule(host("10.0.0.1"), range("10.0.0.20", "10.0.0.10")), 384,
         "The starting IP address must not be greater than or equal to the ending IP address."},
        {"a range of one address", rule(range("10.0.0.7", "10.0.0.7"), host("10.0.0.1")), 384, nullptr},
        {"a NAT address outside every interface", rule(host("10.0.0.1"), host("10.0.0.2"), el("nat-ip", "10.9.9.9")),
         318, nullptr},
        {"a NAT address outside the alias's interfaces", rule(host("10.0.0.1"), named("ext"), el("nat-ip", "10.0.1.7")),
         318, nullptr},
        {"a user in the alias", rule(named("with-user"), host("10.0.0.2")), 460, nullptr},
        {"an IPv6 address in the alias's group", rule(named("six"), host("10.0.0.2")), 459, nullptr},
        {"an IPv6 address one alias down", rule(host("10.0.0.2"), named("nested")), 459, nullptr},
        {"a domain name", rule(named("names"), host("10.0.0.2")), 506, nullptr},
        {"a dynamic list other than ms365", rule(named("feed"), host("10.0.0.2")), 0, nullptr},
        {"an alias not stored", rule(named("missing"), host("10.0.0.2")), 100, nullptr},
        {"a virtual interface without addresses", rule(host("10.0.0.2"), named("vif")), 397,
         "The BOVPN virtual interface :vif was not configured with IP addresses, so you must set the source IP."},
    };
    // An ASSERT that fails leaves the whole test function, so the remaining cases and the close at
    // the end of the round are then skipped, whereas a failed EXPECT lets the loop go on.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        open_with();
        // The virtual-interface check runs only once rules are stored.
        ASSERT_EQ(mgmtapi_add(0, kList, rule(host("10.0.0.200"), host("10.0.0.201")).c_str(), -1), 0) << messages();
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, c.fragment.c_str(), -1));
        if (c.catalogue != 0) {
            EXPECT_TRUE(recorded(c.catalogue)) << messages();
        }
        if (c.text != nullptr) {
            EXPECT_TRUE(has_error(0, c.text)) << messages();
        }
        // For the dynamic list case, with catalogue 0 and no text, this is the one check that the
        // refusal came with a reason.
        EXPECT_FALSE(error_texts(0).empty());
        mgmtapi_close(0);
    }
}

TEST_F(AbsDnatValidator, AcceptsUsableMembersAndEndsOnARingOfAliases) {
    open_with();
    // The five rules collect in one open configuration, so a new entry must differ from the others
    // or it is refused as an equal rule.
    for (const std::string &fragment : {
             rule(named("plain"), host("10.0.0.2")),
             rule(named("cloud"), range("10.0.0.2", "10.0.0.3")),
             rule(named("ring-a"), host("10.0.0.2")),
             rule(host("10.0.0.3"), named("eth"), el("nat-ip", "10.0.1.7")),
             rule(host("10.0.0.4"), host("10.0.0.5"), el("nat-ip", "10.0.1.8")),
         })
        EXPECT_EQ(mgmtapi_add(0, kList, fragment.c_str(), -1), 0) << fragment << messages();
}

TEST_F(AbsDnatValidator, DropInModeTestsOnlySecondaryAddressesOfPhysicalPorts) {
    open_with("<transparent-mode><drop-in-mode>1</drop-in-mode></transparent-mode>");
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_add(0, kList, rule(host("10.0.0.1"), host("10.0.0.2"), el("nat-ip", "10.0.1.7")).c_str(), -1));
    EXPECT_TRUE(recorded(321)) << messages();
    // Without this, errors from the first refusal would still be there when the second one is
    // checked.
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_add(0, kList, rule(host("10.0.0.1"), named("eth"), el("nat-ip", "10.0.1.7")).c_str(), -1));
    EXPECT_TRUE(recorded(320)) << messages();
}

TEST_F(AbsDnatValidator, EqualRulesAreRefusedAndTheNatAddressTellsThemApart) {
    open_with();
    const std::string first = rule(host("10.0.0.1"), range("10.0.0.2", "10.0.0.4"));
    ASSERT_EQ(mgmtapi_add(0, kList, first.c_str(), -1), 0) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, first.c_str(), -1));
    EXPECT_TRUE(recorded(71) && has_error(0, "Dupicate Dnat exists")) << messages();
    mgmtapi_free_errs(0);
    EXPECT_EQ(mgmtapi_add(0, kList, rule(host("10.0.0.1"), range("10.0.0.2", "10.0.0.4"), el("nat-ip", "10.0.1.9")).c_str(),
                          -1),
              0)
        << messages();
    // A whole list given at once holds no two equal rules either.
    const std::string twice = "<abs-dnat-list>" + rule(named("plain"), host("10.0.0.8")) + rule(host("10.0.0.7"), host("10.0.0.8")) +
                              rule(named("plain"), host("10.0.0.8")) + "</abs-dnat-list>";
    // The equal rules are first and third with a different one between them, so comparing
    // neighbours alone would miss the pair. Neither equals a rule stored above, so 71 has to come
    // from comparing the new list with itself.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kList, twice.c_str()));
    EXPECT_TRUE(recorded(71)) << messages();
}

TEST_F(AbsDnatValidator, ARuleStillGoesThroughThePublicDelete) {
    open_with();
    ASSERT_EQ(mgmtapi_add(0, kList, rule(named("plain"), host("10.0.0.2")).c_str(), -1), 0) << messages();
    ASSERT_EQ(count("/profile/dnat-list/dnat"), 1);
    // The index in the path counts from 1, as in XPath. The counts before and after show that
    // deleting the abstract rule also removes the stored dnat entry behind it.
    EXPECT_EQ(mgmtapi_delete(0, "/profile/abs-dnat-list/abs-dnat[1]"), 0) << messages();
    EXPECT_EQ(count("/profile/dnat-list/dnat"), 0);
}

}  // namespace
