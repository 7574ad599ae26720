// Ordering of the branch-office tunnels a management server placed.
#include "abs_fixture.h"
#include "policy_lists.h"

namespace {

using namespace policy_lists;

// Both ends of a pair have the same shape, a type followed by a value, so the tag name is the one
// thing that tells local from remote.
std::string side(const char *tag, const std::string &type, const std::string &value) {
    return std::string("<") + tag + ">" + el("type", type) + el("value", value) + "</" + tag + ">";
}
// The remote side comes first in the parameters because most cases vary it. The defaults fix the
// local side at one host, so its size is equal on both tunnels and leaves the decision to the
// remote side.
std::string pair(const std::string &remote_type, const std::string &remote, const std::string &local = "10.0.0.1",
                 const std::string &local_type = "Host IP") {
    return "<local-remote-pair>" + side("local-addr", local_type, local) + "<direction>bi-directional</direction>" +
           side("remote-addr", remote_type, remote) +
           "<one-to-one-nat-enabled>false</one-to-one-nat-enabled><dnat-enabled>false</dnat-enabled>"
           "</local-remote-pair>";
}
// The tests pass property 8 for tunnels they expect at the end of the list and 0 for those they
// expect ahead of them.
std::string tunnel(const std::string &name, int property, const std::string &pairs) {
    return "<abs-ipsec-action>" + el("name", name) + el("property", std::to_string(property)) +
           "<ike-policy>gw</ike-policy>" + el("local-remote-pair-list", pairs) +
           "<allow-all-traffic>0</allow-all-traffic></abs-ipsec-action>";
}
// A concrete action carries nothing but its name, so its place can come only from the abstract
// tunnel of that name.
std::string action(const std::string &name) { return "<ipsec-action>" + el("name", name) + "</ipsec-action>"; }

class TunnelSort : public AbsObjectTest {
protected:
    // Sorts the shared document as the file form does and answers the
    // tunnel names of both lists.
    void sorted(const std::string &tunnels, const std::string &actions) {
        // Both tunnel lists start out behind the other lists, so the sort has to move them as well
        // as order their entries.
        open("<ipsec-proposal-list/><abs-muvpn-list/><other-list/>" + lists({}) + "<abs-ipsec-action-list>" +
             tunnels + "</abs-ipsec-action-list><ipsec-action-list>" + actions + "</ipsec-action-list>");
        ASSERT_EQ(mgmtapi_policy_sort_file(0, nullptr), 0) << messages();
        text = saved();
    }
    std::string abs_names() { return names_in(text, "/profile/abs-ipsec-action-list/abs-ipsec-action/name"); }
    std::string concrete_names() { return names_in(text, "/profile/ipsec-action-list/ipsec-action/name"); }
    std::string text;
};

TEST_F(TunnelSort, ManagedTunnelsGoLastNarrowestFirst) {
    // "own" covers a /8, the widest of the three, and still goes first because its property is 0.
    // Size orders the two with property 8: the /24 has 256 addresses and the /16 has 65536.
    sorted(tunnel("wide", 8, pair("Network IP", "10.1.0.0/16")) + tunnel("own", 0, pair("Network IP", "10.9.0.0/8")) +
               tunnel("narrow", 8, pair("Network IP", "10.2.0.0/24")),
           action("NARROW") + action("wide") + action("own"));
    EXPECT_EQ(abs_names(), "own,narrow,wide");
    EXPECT_EQ(concrete_names(), "own,NARROW,wide") << "concrete actions match their names without regard to case";
    // The lists stand after their fixed neighbours.
    EXPECT_EQ(count("/profile/abs-muvpn-list/following-sibling::*[1][self::abs-ipsec-action-list]"), 1);
    EXPECT_EQ(count("/profile/ipsec-proposal-list/following-sibling::*[1][self::ipsec-action-list]"), 1);
}

struct size_case {
    const char *what;
    std::string narrower;  // pairs of the tunnel that ends first
    std::string wider;
};

TEST_F(TunnelSort, SidesAreSizedByTheirKind) {
    // Sizes are counts of addresses: a host is 1 and a /31 is 2, a range from .1 to .3 is 3 and a
    // /30 is 4. A tunnel with several pairs counts by its widest, so hosts alone stay at 1 while a
    // host and a /30 make 4.
    const size_case cases[] = {
        {"a host before a /31", pair("Host IP", "10.0.0.1"), pair("Network IP", "10.0.0.0/31")},
        {"a range of three before a /30", pair("Host Range", "10.0.0.1-10.0.0.3"), pair("Network IP", "10.0.0.0/30")},
        {"a /1 before an alias", pair("Network IP", "0.0.0.0/1"), pair("Alias", "office")},
        {"a reversed range counts as every address", pair("Network IP", "0.0.0.0/1"),
         pair("Host Range", "10.0.0.9-10.0.0.1")},
        {"the widest pair counts", pair("Host IP", "10.0.0.1") + pair("Host IP", "10.0.0.2"),
         pair("Host IP", "10.0.0.1") + pair("Network IP", "10.0.0.0/30")},
        {"an IPv6 pair keeps the size before it", pair("Network IP", "10.0.0.0/30") + pair("Host IP6", "::1"),
         pair("Network IP", "10.0.0.0/29")},
        {"the local side decides when the remote sides are equal", pair("Host IP", "10.0.0.1"),
         pair("Host IP", "10.0.0.1", "10.0.0.0/24", "Network IP")},
    };
    for (const size_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The names alone would order them the other way.
        sorted(tunnel("b", 8, c.wider) + tunnel("a-wide", 0, "") + tunnel("z", 8, c.narrower), "");
        // "a-wide" has property 0 and leads without any pairs; the order of z and b is what the
        // sizes decide.
        EXPECT_EQ(abs_names(), "a-wide,z,b");
    }
    // A comparison by bytes would put "Beta" first, as capitals precede small letters in ASCII,
    // and so would keeping the given order.
    sorted(tunnel("Beta", 8, pair("Host IP", "10.0.0.1")) + tunnel("alpha", 8, pair("Host IP", "10.0.0.2")), "");
    EXPECT_EQ(abs_names(), "alpha,Beta") << "equal sizes: names decide without regard to case";
}

TEST_F(TunnelSort, WithoutTunnelsNothingMoves) {
    open("<abs-ipsec-action-list/><abs-muvpn-list/>" + lists({}));
    std::string before = saved();
    ASSERT_EQ(mgmtapi_policy_sort_file(0, nullptr), 0) << messages();
    // The empty tunnel list stands before abs-muvpn-list, the reverse of where a sort with tunnels
    // leaves it, so equal text shows that it was not moved.
    EXPECT_EQ(saved(), before);
}

}  // namespace
