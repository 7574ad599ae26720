// Policy routing and the load balancing group "LBIG" become SD-WAN actions
// in the conversion to 12.3.0; the abstract policies that used a policy
// routing name the SD-WAN action where they need one.
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "../core/policy_lists.h"
#include "conversion_fixture.h"

namespace {

// Source and target release of each conversion in these tests. Both also appear in the expected
// first line of the information text, so changing either changes that expectation with it.
const char *const kFrom = "12.2.1";
const char *const kTo = "12.3.0";
// This name holds both kinds of quote, so neither plain XPath quoting can hold it. It forces the
// concat form of lit(), and shows that the conversion looks up names and writes them back without
// breaking on quotes.
const char kQuoted[] = "Route 'a' \"b\"";

// The device element is left out when no device is given. The name is escaped here because
// kQuoted-like names are allowed, while the device goes in as it is and must already be valid
// markup.
std::string gateway(const std::string &name, const std::string &device = "") {
    return "<gateway>" + el("if-name", escaped(name)) + (device.empty() ? "" : el("if-dev-name", device)) +
           "<ip>203.0.113.1</ip></gateway>";
}

// `gateways` is finished markup, the joined results of gateway(), and is therefore not escaped
// again. The algorithm is fixed at 1, which the first test expects to find as 2 in the action.
std::string routing(const std::string &name, const std::string &gateways) {
    return "<policy-routing>" + el("name", escaped(name)) +
           "<algorithm>1</algorithm><if-type-match>1</if-type-match><gateway-down-action>1</gateway-down-action>" +
           el("gateway-list", gateways) + "</policy-routing>";
}

// The two weights differ, 3 and 5, so that a check on the second member also proves that the
// gateways kept their order. The group holds no failback period of its own; that comes from
// kMultiWan.
std::string lbig(int algorithm) {
    return "<load-balance-list><load-balance><name>LBIG</name>" + el("algorithm", std::to_string(algorithm)) +
           "<gateway-list><gateway><if-name>External</if-name><weight>3</weight></gateway>"
           "<gateway><if-name>Ext-2</if-name><weight>5</weight></gateway></gateway-list></load-balance>"
           "</load-balance-list>";
}

// The value 42 occurs nowhere else in the input, so finding it in the action "Global" proves that
// it was carried over from this section.
const std::string kMultiWan =
    "<system-parameters><multi-wan><failback-grace-period>42</failback-grace-period></multi-wan></system-parameters>";

// An abstract policy with its concrete entry, using `route` (none for "")
// and translated by `nat` (none for "").
struct policy_use {
    // The names are given raw: policies() escapes `route` and `nat` when it writes them. An empty
    // string means that the element is absent, not that it is present and empty.
    std::string name, route, nat;
};
// Builds both lists in step, one concrete entry for each abstract policy, so the number of entries
// can be checked afterwards.
std::string policies(const std::vector<policy_use> &uses) {
    std::string abs, concrete;
    for (const policy_use &u : uses) {
        std::string text = policy_lists::abs_policy(policy_lists::plain(u.name));
        // The 10 is the length of "<settings>", so the routing becomes the first child inside the
        // settings, while the NAT name on the next line goes in front of that tag, as its sibling.
        // Both need the template to contain the tag.
        if (!u.route.empty()) text.insert(text.find("<settings>") + 10, el("policy-routing", escaped(u.route)));
        if (!u.nat.empty()) text.insert(text.find("<settings>"), el("policy-nat", escaped(u.nat)));
        abs += text;
        // The concrete entry takes the abstract policy's name with "-00" added: "First" gives
        // "First-00".
        concrete += policy_lists::entry(u.name + "-00");
    }
    return "<abs-policy-list>" + abs + "</abs-policy-list><policy-list>" + concrete + "</policy-list>";
}

// A dynamic NAT rule of `type` translating the host of each group.
std::string snat(const std::string &name, int type, const std::vector<std::string> &groups) {
    // Each group becomes one member of the same rule, so a rule over Lan and Wan has two members
    // and the mixed case needs only one rule. The group names are not escaped, unlike the rule's
    // name.
    std::string members;
    for (const std::string &g : groups)
        members += "<member><addr-type>1</addr-type>" + el("addr-name", g) +
                   "<ext-addr-name>External</ext-addr-name></member>";
    return "<nat>" + el("name", escaped(name)) + "<property>0</property>" + el("type", std::to_string(type)) +
           el("nat-item", members) + "</nat>";
}

// A group of exactly one host address, which lets a test choose the address that decides whether a
// policy keeps its action.
std::string host_group(const std::string &name, const std::string &host) {
    return policy_lists::group(name, "<type>1</type>" + el("host-ip-addr", host));
}

// The type sits on the interface's only item, not on the interface itself. The tests use 1 for
// External and 11 for the branch-office interface.
std::string interface_of_type(const std::string &name, int type) {
    return "<interface>" + el("name", name) + "<property>0</property><if-item-list><item>" +
           el("item-type", std::to_string(type)) + "</item></if-item-list></interface>";
}

// The value as an XPath literal, whatever quotes it holds.
std::string lit(const std::string &value) {
    // XPath 1.0 has no escape inside a literal, so a value with an apostrophe is split around it.
    // Route 'a' "b" becomes concat('Route ', "'", 'a', "'", ' "b"', ''): each apostrophe is an
    // argument in double quotes, and double quotes stay inside the single-quoted pieces.
    if (value.find('\'') == std::string::npos) return "'" + value + "'";
    std::string out = "concat('";
    for (char c : value) out += c == '\'' ? std::string("', \"'\", '") : std::string(1, c);
    return out + "', '')";
}

class SdwanFromPolicyRoutingTest : public ConversionTest {
protected:
    // Both helpers end at the object's predicate, so a test can append a child path to them. The
    // name goes through lit(), so it is passed raw, not escaped as in markup.
    std::string action(const std::string &name) { return "/profile/sdwan-action-list/sdwan-action[name=" + lit(name) + "]"; }
    std::string policy(const std::string &name) { return "/profile/abs-policy-list/abs-policy[name=" + lit(name) + "]"; }
};

}  // namespace

TEST_F(SdwanFromPolicyRoutingTest, RoutingsAndLoadBalancingBecomeActions) {
    // Of the two stored actions, "Kept" shares its name with no routing and "Plain" shares it with
    // one. The policies use only the quoted routing, so "Plain" also shows a routing that is
    // converted without a user.
    const std::string body =
        policy_lists::config_objects() + kMultiWan + lbig(1) +
        "<sdwan-action-list><sdwan-action><name>Kept</name><property>0</property><if-list><if-name>External</if-name>"
        "</if-list><failback-grace-period>0</failback-grace-period></sdwan-action><sdwan-action><name>Plain</name>"
        "<property>0</property><if-list/><failback-grace-period>0</failback-grace-period></sdwan-action>"
        "</sdwan-action-list>"
        "<policy-routing-list>" +
        routing(kQuoted, gateway("External") + gateway("BO 1", "bvpn3")) + routing("Plain", gateway("Ext-2", "eth2")) +
        "</policy-routing-list>" + policies({{"First", kQuoted, ""}, {"Second", kQuoted, ""}, {"Other", "", ""}});
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/policy-routing-list"), 0);
    // "Global" first, the stored actions kept in their places, then the
    // other routings' actions.
    EXPECT_EQ(converted_count("/profile/sdwan-action-list/sdwan-action"), 4);
    // Positions are checked, not just presence. "Plain" stays third, where the stored action
    // stood, although its content now comes from a routing, and only the quoted routing adds an
    // action at the end: one for the group, two stored, one new, four in all.
    EXPECT_EQ(converted_text("/profile/sdwan-action-list/sdwan-action[1]/name"), "Global");
    EXPECT_EQ(converted_text("/profile/sdwan-action-list/sdwan-action[2]/name"), "Kept");
    EXPECT_EQ(converted_text("/profile/sdwan-action-list/sdwan-action[3]/name"), "Plain");
    EXPECT_EQ(converted_text("/profile/sdwan-action-list/sdwan-action[4]/name"), kQuoted);
    EXPECT_EQ(converted_text(action("Global") + "/property"), "2");
    // The group has no such element, so this value was taken from the multi-wan settings.
    EXPECT_EQ(converted_text(action("Global") + "/failback-grace-period"), "42");
    // Only the action made from the load balancing group has weighted members; 5 is the weight of
    // its second gateway, Ext-2.
    EXPECT_EQ(converted_text(action("Global") + "/members/member[2]/weight"), "5");
    EXPECT_EQ(converted_text(action(kQuoted) + "/property"), "8");
    // The routing was written with algorithm 1, so the value is translated, not copied.
    EXPECT_EQ(converted_text(action(kQuoted) + "/algorithm"), "2");
    EXPECT_EQ(converted_count(action(kQuoted) + "/if-list/if-name"), 2);
    EXPECT_EQ(converted_text(action(kQuoted) + "/if-list/if-name[2]"), "BO 1");
    // The gateways of a routing are listed by name in if-list instead, without weights.
    EXPECT_EQ(converted_count(action(kQuoted) + "/members"), 0);
    // A stored action of a routing's name gives way to it, once, and says so.
    EXPECT_EQ(converted_count(action("Plain")), 1);
    // The stored "Plain" had property 0 and an empty if-list, so 16 here and Ext-2 below prove
    // that the routing's content replaced it.
    EXPECT_EQ(converted_text(action("Plain") + "/property"), "16");
    EXPECT_EQ(converted_text(action("Plain") + "/if-list/if-name"), "Ext-2");
    // Each replacement has its line.
    EXPECT_EQ(info_text(), "Converting configuration from version " + std::string(kFrom) + " to " + kTo + ".\n"
                           "The SD-WAN action Plain was replaced by the policy routing of that name.\n"
                           "The load balancing group LBIG was replaced by the SD-WAN action Global.\n"
                           "The policy routing " + kQuoted + " was replaced by the SD-WAN action of that name.\n"
                           "The policy routing Plain was replaced by the SD-WAN action of that name.");
    // Every policy that used the routing now names the action.
    for (const char *name : {"First", "Second"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(converted_count(policy(name) + "/settings/policy-routing"), 0);
        EXPECT_EQ(converted_text(policy(name) + "/settings/sdwan-action"), kQuoted);
    }
    // A policy that named no routing must not gain an action, although "Global" now exists.
    EXPECT_EQ(converted_count(policy("Other") + "/settings/sdwan-action"), 0);
    // Rewriting the policies must neither lose nor duplicate concrete entries: three went in, one
    // for each abstract policy.
    EXPECT_EQ(converted_count("/profile/policy-list/policy"), 3);
}

// Whether a policy translated by a NAT rule keeps the SD-WAN action.
TEST_F(SdwanFromPolicyRoutingTest, PolicyKeepsActionOnlyWhenItNeedsIt) {
    // Lan and Lan2 hold addresses from the private ranges and Wan one from outside them, so a rule
    // can be built wholly private or mixed.
    const std::string groups = "<address-group-list>" + host_group("Lan", "192.168.1.5") +
                               host_group("Lan2", "10.1.1.1") + host_group("Wan", "198.51.100.9") +
                               "</address-group-list>";
    // `keeps` is the expected count of sdwan-action elements, 1 or 0. The rows that differ from
    // "private addresses only" in one respect show what makes the policy keep its action: one
    // public address, another rule type, a missing rule or a branch-office interface. An unknown
    // interface does not. The quotes in "S 'x'" matter: were that rule not found, the row would
    // act like the missing one and keep the action.
    struct row {
        const char *what;
        std::string nat_rules, nat, gateway_name;
        int keeps;
    } rows[] = {
        {"no NAT", "", "", "External", 1},
        {"private addresses only", snat("S 'x'", 7, {"Lan", "Lan2"}), "S 'x'", "External", 0},
        {"one public address", snat("S", 7, {"Lan", "Wan"}), "S", "External", 1},
        {"another NAT type", snat("S", 1, {"Lan"}), "S", "External", 1},
        {"NAT rule missing", "", "Gone", "External", 1},
        {"branch-office interface", snat("S", 7, {"Lan"}), "S", "BO", 1},
        {"interface unknown", snat("S", 7, {"Lan"}), "S", "Nowhere", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string body =
            policy_lists::config_objects() + groups + "<nat-list>" + r.nat_rules + "</nat-list>" +
            "<interface-list>" + interface_of_type("External", 1) + interface_of_type("BO", 11) + "</interface-list>" +
            "<policy-routing-list>" + routing("R", gateway(r.gateway_name)) + "</policy-routing-list>" +
            policies({{"P", "R", r.nat}});
        ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
        // The old reference goes in every row, including those where no action takes its place.
        EXPECT_EQ(converted_count(policy("P") + "/settings/policy-routing"), 0);
        EXPECT_EQ(converted_count(policy("P") + "/settings/sdwan-action"), r.keeps);
        // Dropping the policy's reference does not drop the action: the routing is converted
        // whoever uses it.
        EXPECT_EQ(converted_count(action("R")), 1);
    }
}

TEST_F(SdwanFromPolicyRoutingTest, NothingToConvertLeavesConfiguration) {
    ASSERT_EQ(convert_body(kFrom, policy_lists::config_objects() + policies({{"P", "", ""}}), kTo), 0) << error_text();
    // With nothing to convert, not even an empty list is created.
    EXPECT_EQ(converted_count("/profile/sdwan-action-list"), 0);

    // A routing no policy uses still becomes an action, and its list goes.
    ASSERT_EQ(convert_body(kFrom,
                           policy_lists::config_objects() + "<policy-routing-list>" + routing("R", gateway("External")) +
                               "</policy-routing-list>" + policies({{"P", "", ""}}),
                           kTo),
              0)
        << error_text();
    EXPECT_EQ(converted_count(action("R")), 1);
    EXPECT_EQ(converted_count("/profile/policy-routing-list"), 0);
}

// A failed step answers -1 and leaves no converted configuration to read, so a broken source is
// never half converted. The third row has a group that no multi-wan section accompanies.
TEST_F(SdwanFromPolicyRoutingTest, UnreadableSourcesFailTheStep) {
    struct row {
        const char *what;
        std::string body;
    } rows[] = {
        {"routing that does not decode", "<policy-routing-list><policy-routing><name>R</name><algorithm>x</algorithm>"
                                         "</policy-routing></policy-routing-list>"},
        {"group that does not decode", "<load-balance-list><load-balance><name>LBIG</name><algorithm>x</algorithm>"
                                       "</load-balance></load-balance-list>"},
        {"no failback period", lbig(0)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(convert_body(kFrom, policy_lists::config_objects() + r.body + policies({{"P", "R", ""}}), kTo), -1);
        // Here -1 stands in place of a count; 0 would mean a readable result without a match.
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}

// The policy's rewrite replaces its derived objects; an address group that
// another object still names survives the derived alias that named it too
// (the stored record names its derived alias, as the policy rows keep it).
TEST_F(SdwanFromPolicyRoutingTest, RewrittenPolicyKeepsGroupsOthersName) {
    // This alias plays the part of one generated for policy P, and its member g-host is also named
    // by the user's alias "host". That sharing is what the test is about.
    std::string derived = policy_lists::alias("P.1.from", "g-host");
    // The property is placed in front of the member list, so that it precedes the members within
    // the alias.
    derived.insert(derived.find("<alias-member-list>"), "<property>16</property>");
    // An unchanged copy is kept because the entry's exact text is the search key for the
    // replacement in the body below.
    const std::string plain_entry = policy_lists::entry("P-00");
    std::string entry = plain_entry;
    entry.insert(entry.find("</policy>"), "<from-alias-list><alias>P.1.from</alias></from-alias-list>");
    std::string body = policy_lists::config_objects() + "<policy-routing-list>" + routing("R", gateway("External")) +
                       "</policy-routing-list>" + policies({{"P", "R", ""}});
    // The search begins with "</alias-list>", which "</from-alias-list>" does not contain, so the
    // alias lands in the alias list and not in a policy's source.
    body.insert(body.find("</alias-list>"), derived);
    body.replace(body.find(plain_entry), plain_entry.size(), entry);
    const std::string any_source = "<from-alias-list><alias>Any</alias></from-alias-list>";
    // Only the first occurrence is replaced. policies() writes the abstract list before the
    // concrete one, so the abstract policy's source is met first.
    body.replace(body.find(any_source), any_source.size(), "<from-alias-list><alias>P.1.from</alias></from-alias-list>");
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    // This proves that the policy was rewritten; without it the surviving group below would prove
    // nothing.
    EXPECT_EQ(converted_text(policy("P") + "/settings/sdwan-action"), "R");
    // The user's alias "host" still names g-host.
    EXPECT_EQ(converted_count("/profile/address-group-list/address-group[name='g-host']"), 1);
    // Besides the group itself, the user's reference to it must be intact.
    EXPECT_EQ(converted_text("/profile/alias-list/alias[name='host']/alias-member-list/alias-member/address"), "g-host");
}
