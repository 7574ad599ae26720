// Abstract aliases as the validator sees them: member rules, references to
// itself and to aliases holding it, custom dynamic lists, the aliases of DNAT
// rules and the exception list.
#include "abs_validator_fixture.h"

namespace {

using absv::group_member;
using absv::stored_alias;
using absv::stored_group;

const char *const kList = "/profile/abs-alias-list";
const char *const kWeb = "/profile/abs-alias-list/abs-alias[name='web']";

std::string member(const std::string &address, const std::string &user = "Any", const std::string &device = "") {
    return "<abs-alias-member>" + el("user", user) + address + "<interface>Any</interface>" +
           (device.empty() ? "" : el("device", device)) + "</abs-alias-member>";
}
std::string alias_member(const std::string &alias) { return "<abs-alias-member>" + el("alias-name", alias) + "</abs-alias-member>"; }
std::string abs_alias(const std::string &name, const std::string &members) {
    return "<abs-alias>" + el("name", name) + "<description>d</description><property>0</property><abs-alias-member-list>" +
           members + "</abs-alias-member-list></abs-alias>";
}
std::string host(const std::string &a) { return el("host-ip-addr", a); }
std::string network(const std::string &a, int bits) {
    const unsigned mask = bits == 0 ? 0 : ~((1u << (32 - bits)) - 1u);
    std::string dotted;
    for (int shift = 24; shift >= 0; shift -= 8) dotted += std::to_string((mask >> shift) & 255) + (shift ? "." : "");
    return el("ip-network-addr", a) + el("ip-mask", dotted);
}
const std::string kCustom =
    "<custom-dynamic-addrs><server-url>https://feed.example.com/list</server-url><update-interval>20</update-interval>"
    "<auth-type>1</auth-type></custom-dynamic-addrs>";

// "web" is named by a DNAT rule through "parent"; "direct" by a rule itself;
// "ring-a" and "ring-b" hold each other.
const std::string kStored =
    "<alias-list>" + stored_alias("web", {{"Any", "Any", "Any", ""}}) +
    stored_alias("parent", {{"", "", "", "web"}}) + stored_alias("direct", {{"Any", "Any", "Any", ""}}) +
    stored_alias("outer", {{"", "", "", "loop"}}) + stored_alias("ring-a", {{"", "", "", "ring-b"}}) +
    stored_alias("ring-b", {{"", "", "", "ring-a"}, {"", "", "", "lone"}}) + "</alias-list>" +
    "<address-group-list>" + stored_group("v4", group_member(1, host("10.0.0.9"))) +
    stored_group("names", group_member(8, el("domain", "example.com"))) + "</address-group-list>"
    "<dnat-list><dnat><from-alias>parent</from-alias><to-alias>direct</to-alias></dnat></dnat-list>"
    "<auth-group-list/>";

class AbsAliasValidator : public AbsValidatorTest {
protected:
    void SetUp() override {
        AbsValidatorTest::SetUp();
        open_network("", kStored);
    }
};

TEST_F(AbsAliasValidator, RefusesMalformedRepeatedAndReferringMembers) {
    struct {
        const char *label;
        const char *xpath;
        std::string fragment;
        int catalogue;
        std::vector<std::string> texts;  // class-1 texts recorded with it
    } cases[] = {
        {"a wildcard with bits outside its mask", kList,
         abs_alias("w", member(el("wildcard-ip-addr", "10.1.2.0") + el("wildcard-ip-mask", "255.255.0.0"))), 557,
         {"10.1.2.0/255.255.0.0 is not a valid wildcard IPv4 address. In the IP address, bits masked off by the "
          "netmask must be zero."}},
        {"device Any written out and absent", kList,
         abs_alias("d", member(host("10.0.0.1")) + member(host("10.0.0.1"), "Any", "Any")), 71,
         {"The alias member Any:Any@{10.0.0.1}:Any already exists"}},
        {"networks of one network part, each later collision told", kList,
         abs_alias("n", member(network("192.168.0.0", 16)) + member(network("192.168.0.0", 24)) +
                            member(network("192.168.0.0", 20))),
         71,
         {"The alias member Any:Any@{192.168.0.0/24}:Any already exists",
          "The alias member Any:Any@{192.168.0.0/20}:Any already exists"}},
        {"an IPv6 host in two spellings", kList,
         abs_alias("s", member(el("host-ip6-addr", "2001:db8::1")) + member(el("host-ip6-addr", "2001:DB8:0::1"))), 71, {}},
        {"an alias member twice", kList, abs_alias("t", alias_member("direct") + alias_member("direct")), 71,
         {"The alias member direct already exists"}},
        {"the alias itself", kList, abs_alias("self", alias_member("self")), 498,
         {"You cannot add the alias \"self\" to this alias, \"self\"."}},
        {"an alias that holds it", kList, abs_alias("loop", alias_member("outer")), 499,
         {"You cannot add \"loop\" to \"outer\" because \"outer\" is already a member of \"loop\"."}},
        {"a custom dynamic list with a host", kList, abs_alias("c", member(kCustom) + member(host("10.0.0.1"))), 15,
         {"Alias 'c' must contain exactly one custom-dynamic-addrs member and no other member types."}},
        {"an IPv6 host in an alias a DNAT rule uses through its parent", kWeb,
         abs_alias("web", member(el("host-ip6-addr", "2001:db8::1"))), 462, {}},
        {"an IPv6 host in an alias a DNAT rule uses", "/profile/abs-alias-list/abs-alias[name='direct']",
         abs_alias("direct", member(el("host-ip6-addr", "2001:db8::1"))), 461, {}},
        {"a user in an alias a DNAT rule uses through its parent", kWeb, abs_alias("web", member(host("10.0.0.1"), "staff")),
         464, {}},
        {"a domain in an alias a DNAT rule uses", kWeb, abs_alias("web", member(el("domain", "example.com"))), 507, {}},
        {"a group of domains in an alias a DNAT rule uses", kWeb, abs_alias("web", member(el("address", "names"))), 506, {}},
        {"a loopback host in the exception list", kList, abs_alias("QV-Exception-List", member(host("127.0.0.1"))), 83, {}},
        {"a host address as the exception list's network", kList,
         abs_alias("QV-Exception-List", member(network("10.0.0.1", 24))), 117, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        mgmtapi_free_errs(0);
        bool update = std::string(c.xpath) != kList;
        EXPECT_REFUSED_WITHOUT_TRACE(update ? mgmtapi_update(0, c.xpath, c.fragment.c_str())
                                            : mgmtapi_add(0, c.xpath, c.fragment.c_str(), -1));
        EXPECT_TRUE(recorded(c.catalogue)) << messages();
        for (const std::string &text : c.texts) EXPECT_TRUE(has_error(0, text)) << messages();
    }
}

// The DNAT alias is found through aliases and rules written since the
// session opened, and among holders a rule names it is the last in
// document order that is told, whatever order they came in.
TEST_F(AbsAliasValidator, TheDnatAliasFollowsTheHoldersAndRulesWrittenSinceTheStart) {
    const std::string v6 = member(el("host-ip6-addr", "2001:db8::1"));
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kWeb, abs_alias("web", v6).c_str()));
    EXPECT_TRUE(has_error(0, "Alias web cannot hold IPv6 addresses because DNAT alias parent holds it.")) << messages();
    setenv("SKIP_VALIDATION", "1", 1);
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/alias-list", stored_alias("h2", {{"", "", "", "x"}}).c_str(), -1), 0);
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/alias-list", stored_alias("h1", {{"", "", "", "x"}}).c_str(), 1), 0);
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/dnat-list", "<dnat><from-alias>h2</from-alias><to-alias>h1</to-alias></dnat>",
                                 -1),
              0);
    unsetenv("SKIP_VALIDATION");
    mgmtapi_commit(0);
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, abs_alias("x", v6).c_str(), -1));
    EXPECT_TRUE(has_error(0, "Alias x cannot hold IPv6 addresses because DNAT alias h2 holds it.")) << messages();
}

TEST_F(AbsAliasValidator, AcceptsDistinctMembersAndEndsOnRingsOfAliases) {
    struct {
        const char *label;
        const char *xpath;
        std::string fragment;
    } cases[] = {
        {"two networks", kList, abs_alias("nets", member(network("192.168.1.0", 24)) + member(network("192.168.2.0", 24)))},
        {"a custom dynamic list alone", kList, abs_alias("feed", member(kCustom))},
        {"an alias held by a ring no DNAT rule uses", kList, abs_alias("lone", member(host("10.0.0.3")))},
        {"a ring of aliases below a DNAT alias", kWeb, abs_alias("web", alias_member("ring-a") + member(el("address", "v4")))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        mgmtapi_free_errs(0);
        bool update = std::string(c.xpath) != kList;
        int result = update ? mgmtapi_update(0, c.xpath, c.fragment.c_str()) : mgmtapi_add(0, c.xpath, c.fragment.c_str(), -1);
        // An update of an alias stored without its abstract form may fail
        // later in its handler; the validator's refusals are what counts here.
        if (update) {
            for (int refusal : {71, 100, 459, 460, 461, 462, 463, 464, 506, 507}) EXPECT_FALSE(recorded(refusal)) << messages();
        } else {
            EXPECT_EQ(result, 0) << messages();
        }
    }
}

// Domain members of the alias and of the stored alias of its name, beyond
// the recommended number: a trace line, no refusal.
TEST_F(AbsAliasValidator, DomainMembersBeyondTheRecommendedNumberAreTracedNotRefused) {
    absv::fqdn_limit limit(2);
    auto domains = [](int n, const std::string &prefix) {
        std::string out = member(host("10.0.0.1"));
        for (int i = 0; i < n; ++i) out += member(el("domain", prefix + std::to_string(i) + ".example.com"));
        return out;
    };
    struct {
        const char *label;
        const char *xpath;
        std::string fragment;
        bool traced;
    } cases[] = {
        {"two domains", kList, abs_alias("few", domains(2, "f")), false},
        {"three domains", kList, abs_alias("many", domains(3, "m")), true},
        {"one more beside the two stored", "/profile/abs-alias-list/abs-alias[name='few']",
         abs_alias("few", domains(1, "n")), true},
        {"one beside none stored", kList, abs_alias("lone-domain", domains(1, "l")), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        mgmtapi_free_errs(0);
        bool update = std::string(c.xpath) != kList;
        EXPECT_EQ(update ? mgmtapi_update(0, c.xpath, c.fragment.c_str()) : mgmtapi_add(0, c.xpath, c.fragment.c_str(), -1),
                  0)
            << messages();
        EXPECT_EQ(has_error(0, absv::kFqdnTrace), c.traced) << messages();
    }
}

}  // namespace
