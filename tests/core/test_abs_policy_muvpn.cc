// Mobile-VPN policies without source members: the source alias, address group
// and auth group made from the mobile-VPN group, and the destination alias
// and address group made from the allowed resources.
#include <gtest/gtest.h>

#include "mgmtapi/kit/handler_kit.h"
#include "muvpn_stored.h"
#include "policy_fixture.h"

namespace {

using namespace policy_fixture;

const char *const kList = "/profile/abs-policy-list";

// A mobile-VPN group as its add stores it; `pool` holds the members of its
// pool group. Without a domain the group has no user-group part at all.
muvpn_stored::object muvpn_group(const std::string &name, const std::string &pool, const char *domain = "Kelbryn-DB") {
    // The name is escaped here because it goes into markup, while `pool` is already markup, made
    // with the helpers below. An empty pool is allowed, and a null domain leaves the user-group
    // part out.
    muvpn_stored::object group;
    group.name = escaped(name);
    group.pool = pool;
    group.domain = domain;
    return group;
}
// One helper for each of the three forms a pool entry can take; their results can be strung
// together to make up a pool.
std::string pool_host(const char *address) { return muvpn_stored::host(address); }
std::string pool_range(const char *start, const char *end) { return muvpn_stored::range(start, end); }
std::string pool_network(const char *address, const char *mask) { return muvpn_stored::network(address, mask); }

// A concrete auth group of one item: `key` user-id (type 1) or membership-id
// (type 2) naming `id` in `domain`.
std::string auth_group(const std::string &name, const char *key, const std::string &id,
                       const char *domain = "Kelbryn-DB") {
    // The type follows from the key, so the two cannot disagree. `auth_group("Mine",
    // "membership-id", "Road")` gives one item of type 2 whose membership-id is Road in the local
    // domain.
    const char *type = std::string(key) == "user-id" ? "1" : "2";
    return el("auth-group", el("name", escaped(name)) +
                                el("auth-group-item", el("item", el("type", type) + el(key, escaped(id)) +
                                                                     el("auth-domain", domain))));
}

std::string resources(const std::string &items) { return el("muvpn-allowed-resource-list", items); }
// `kind` becomes the element name and the value goes in as it is, without escaping, which also
// lets the refusal rows pass malformed addresses.
std::string resource(const char *kind, const char *value) { return el("resource", el(kind, value)); }
// The server has to match the domain of an auth group's item for that group to count as the
// user's.
std::string user(const char *id, const char *server = "Kelbryn-DB") {
    return el("muvpn-user", el("type", "Auth User") + el("user", escaped(id)) + el("auth-server", server));
}

// A mobile-VPN type policy without source or destination members.
std::string muvpn_policy(const std::string &name, const std::string &extra) {
    // Both member lists are left empty; that is what makes the add derive the sides from the group
    // and the resources. The type is then replaced in the text, so the Firewall element must
    // appear just as it is searched for.
    std::string xml = policy(name, "", "", {}, extra);
    const std::string firewall = "<type>Firewall</type>";
    return xml.replace(xml.find(firewall), firewall.size(), "<type>MUVPN</type>");
}
// Refers to the group by name alone. The name is escaped for the markup, and the group itself has
// to be stored already for the add to find it.
std::string group_ref(const std::string &group) { return el("muvpn-group", escaped(group)); }

// Stored as part of every configuration `open_with` opens, next to the policies under test.
const char *const kCatchAllEntry =
    "<policy><name>Any-MUVPN-00</name><property>32</property><from-alias-list><alias>Any-MUVPN</alias>"
    "</from-alias-list><to-alias-list><alias>Any</alias></to-alias-list><service>Any</service><firewall>1"
    "</firewall><enable>1</enable><log>0</log></policy>";

// Reads the derived objects by name through XPaths built with `kit::xpath`, not by pasting names
// between quotes, so the same helpers serve names that contain quote characters.
class MuvpnAlias : public AbsObjectTest {
protected:
    // Stores a mobile-VPN group together with the caller's auth groups. The group brings address
    // groups and further sections with it; the address groups go into the list the configuration
    // already writes, the rest is appended.
    void open_with(const muvpn_stored::object &group, const std::string &auth_groups) {
        muvpn_stored::lists stored;
        muvpn_stored::add(stored, group);
        lists l;
        l.groups = stored.address_groups;
        // The RADIUS server the groups name is a stored one.
        l.other = stored.sections() +
                  "<auth-domain-list><auth-domain><name>RADIUS</name></auth-domain></auth-domain-list>";
        l.auth_groups = auth_groups;
        l.policies = kCatchAllEntry;
        // Opened with automatic order switched off, as in the update test that checks places.
        open(configuration(l), auto_order_off());
    }
    int add(const std::string &xml) { return mgmtapi_add(0, kList, xml.c_str(), -1); }
    // The text of the first node a built XPath selects ("" for none).
    std::string text(const kit::built_xpath &xpath) {
        // An XPath that could not be built gives a text of its own, so it is not mistaken for a
        // missing node, which gives the empty string.
        if (!xpath) return "<unbuilt>";
        return count(*xpath) == 0 ? "" : get((*xpath + "/text()").c_str());
    }
    std::string item(const char *list, const std::string &name, const std::string &rest) {
        // The name is filled in for the braces, while `rest` is part of the pattern and so has to
        // be fixed text from the test, not a stored name.
        return text(kit::xpath((std::string(list) + "[name={}]" + rest).c_str(), name));
    }
    std::string alias(const std::string &name, const std::string &rest) {
        return item("/profile/alias-list/alias", name, rest);
    }
    std::string group(const std::string &name, const std::string &rest) {
        return item("/profile/address-group-list/address-group", name, rest);
    }
    std::string auth(const std::string &name, const std::string &rest) {
        return item("/profile/auth-group-list/auth-group", name, rest);
    }
    // Returns -1 when the XPath cannot be built; 0 would let the checks that expect nothing pass
    // by accident.
    int count_of(const char *list, const std::string &name, const std::string &rest) {
        kit::built_xpath xpath = kit::xpath((std::string(list) + "[name={}]" + rest).c_str(), name);
        return xpath ? count(*xpath) : -1;
    }
    // The auth-group names the source auth group's items name, "|"-separated.
    std::string auth_items(const std::string &name) {
        // Collects the references in stored order, so a result such as "Sales|Ops" checks order
        // and duplicates together. A missing group or one without items gives an empty string.
        std::string out;
        const std::string items = "/auth-group-item/item";
        int n = count_of("/profile/auth-group-list/auth-group", name, items);
        for (int i = 1; i <= n; ++i) {
            const std::string at = items + "[" + std::to_string(i) + "]";
            // Type 3 marks an item that names another auth group, unlike types 1 and 2, which name
            // a user or a membership directly.
            EXPECT_EQ(auth(name, at + "/type"), "3");
            out += (i > 1 ? "|" : "") + auth(name, at + "/auth-group-name");
        }
        return out;
    }
};

// Follows one policy through every object made for it: first the references to the aliases, then
// the source alias with its address and auth groups, then the destination alias with its address
// group.
TEST_F(MuvpnAlias, SourceSideStandsForTheGroupAndDestinationForTheResources) {
    // One pool entry of each form, so that each has to keep its own type on the way into the
    // derived address group.
    open_with(muvpn_group("Road", pool_host("10.8.0.1") + pool_range("10.8.1.1", "10.8.1.50") +
                                      pool_network("10.9.0.0", "255.255.0.0")),
              auth_group("Road-members", "membership-id", "Road"));
    // Two resources are addresses and two are aliases. The addresses go into the group M.1.to; the
    // aliases do not appear there but lead to a member for the external interface.
    const std::string res = resource("ip-network-addr", "10.0.0.0/24") + resource("host-ip-addr", "192.0.2.5") +
                            resource("alias-addr", "Any-Trusted") + resource("alias-addr", "Any-Optional");
    ASSERT_EQ(add(muvpn_policy("M", group_ref("Road") + resources(res))), 0) << messages();

    EXPECT_EQ(item("/profile/abs-policy-list/abs-policy", "M", "/from-alias-list/alias"), "M.1.from");
    EXPECT_EQ(item("/profile/abs-policy-list/abs-policy", "M", "/to-alias-list/alias"), "M.1.to");
    // The concrete entry of a mobile-VPN policy carries `.in` between the policy name and the
    // number.
    EXPECT_EQ(item("/profile/policy-list/policy", "M.in-00", "/from-alias-list/alias"), "M.1.from");

    // Source: the alias's one member names itself as user and address.
    EXPECT_EQ(alias("M.1.from", "/property"), "16");
    EXPECT_EQ(count_of("/profile/alias-list/alias", "M.1.from", "/alias-member-list/alias-member"), 1);
    // The name M.1.from is used twice with different meanings: as user it points to the derived
    // auth group, as address to the derived address group. The interface is the mobile-VPN group
    // itself.
    for (auto [element, value] : std::vector<std::pair<const char *, const char *>>{
             {"type", "1"}, {"user", "M.1.from"}, {"address", "M.1.from"}, {"interface", "Road"}})
        EXPECT_EQ(alias("M.1.from", std::string("/alias-member-list/alias-member/") + element), value) << element;
    // Its address group is the pool, each entry in its own form and kind.
    EXPECT_EQ(group("M.1.from", "/property"), "16");
    struct member_row {
        const char *type, *element, *value;
    };
    // One row for each value, not for each member: the range and the network have two values
    // apiece, so five rows describe three members.
    const member_row pool_rows[] = {{"1", "host-ip-addr", "10.8.0.1"},
                                    {"3", "start-ip-addr", "10.8.1.1"},
                                    {"3", "end-ip-addr", "10.8.1.50"},
                                    {"2", "ip-network-addr", "10.9.0.0"},
                                    {"2", "ip-mask", "255.255.0.0"}};
    // Runs parallel to the rows above and says which member each belongs to; rows two and three
    // are the start and the end of the same range.
    const char *const pool_at[] = {"[1]", "[2]", "[2]", "[3]", "[3]"};
    EXPECT_EQ(count_of("/profile/address-group-list/address-group", "M.1.from", "/addr-group-member/member"), 3);
    for (size_t i = 0; i < std::size(pool_rows); ++i) {
        const std::string member = std::string("/addr-group-member/member") + pool_at[i];
        EXPECT_EQ(group("M.1.from", member + "/type"), pool_rows[i].type) << pool_rows[i].element;
        EXPECT_EQ(group("M.1.from", member + "/" + pool_rows[i].element), pool_rows[i].value);
    }
    // Its auth group, named after it, names the group's concrete auth group.
    EXPECT_EQ(auth("M.1.from", "/property"), "16");
    EXPECT_EQ(auth_items("M.1.from"), "Road-members");

    // Destination: the resources, and one external member for the aliases.
    const std::string to_members = "/alias-member-list/alias-member";
    // Four resources give two members: one stands for all addresses through the group M.1.to, and
    // one serves both aliases.
    EXPECT_EQ(count_of("/profile/alias-list/alias", "M.1.to", to_members), 2);
    for (auto [element, value] : std::vector<std::pair<std::string, const char *>>{
             {"[1]/user", "Any"}, {"[1]/address", "M.1.to"}, {"[1]/interface", "Any"},
             {"[2]/user", "Any"}, {"[2]/address", "Any"}, {"[2]/interface", "Any-External"}})
        EXPECT_EQ(alias("M.1.to", to_members + element), value) << element;
    const member_row resource_rows[] = {{"2", "ip-network-addr", "10.0.0.0"},
                                        {"2", "ip-mask", "255.255.255.0"},
                                        {"1", "host-ip-addr", "192.0.2.5"}};
    const char *const resource_at[] = {"[1]", "[1]", "[2]"};
    EXPECT_EQ(count_of("/profile/address-group-list/address-group", "M.1.to", "/addr-group-member/member"), 2);
    for (size_t i = 0; i < std::size(resource_rows); ++i) {
        const std::string member = std::string("/addr-group-member/member") + resource_at[i];
        EXPECT_EQ(group("M.1.to", member + "/type"), resource_rows[i].type) << resource_rows[i].element;
        EXPECT_EQ(group("M.1.to", member + "/" + resource_rows[i].element), resource_rows[i].value);
    }
    EXPECT_EQ(count_of("/profile/auth-group-list/auth-group", "M.1.to", ""), 0) << "only the source has users";
}

TEST_F(MuvpnAlias, TheGroupResolvesToTheFirstCallerAuthGroupThatHoldsIt) {
    // `resolved` is the single auth group that the source's own auth group has to name once the
    // policy is added.
    struct row {
        const char *what;
        muvpn_stored::object group;
        std::string auth_groups, resolved;
    };
    // The expected group stands behind another candidate in each row, so taking simply the first
    // stored one would fail. In the second row AsGroup comes first in the list, yet AsUser wins,
    // because a user item is preferred to a membership item.
    const row rows[] = {
        {"a group holding it as a member group", muvpn_group("Road", ""),
         auth_group("Other", "membership-id", "Bus") + auth_group("Mine", "membership-id", "Road"), "Mine"},
        {"one holding it as a user comes first", muvpn_group("Road", ""),
         auth_group("AsGroup", "membership-id", "Road") + auth_group("AsUser", "user-id", "Road"), "AsUser"},
        {"the other VPNs' groups are passed over", muvpn_group("Road", ""),
         auth_group("SSLVPN-Users", "user-id", "Road") + auth_group("IKEv2-Users", "user-id", "Road") +
             auth_group("L2TP-Users", "user-id", "Road") + auth_group("Own", "membership-id", "Road"),
         "Own"},
        {"the group's own domain", muvpn_group("Road", "", "RADIUS"),
         auth_group("Local", "user-id", "Road") + auth_group("Remote", "membership-id", "Road", "RADIUS"), "Remote"},
        {"the local domain without a user-group part", muvpn_group("Road", "", nullptr),
         auth_group("Remote", "user-id", "Road", "RADIUS") + auth_group("Local", "membership-id", "Road"), "Local"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_with(r.group, r.auth_groups);
        ASSERT_EQ(add(muvpn_policy("M", group_ref("Road") + resources(resource("host-ip-addr", "10.0.0.1")))), 0)
            << messages();
        EXPECT_EQ(auth_items("M.1.from"), r.resolved);
        // The group itself may exist; what must be missing is its member list, not just the
        // entries in it.
        EXPECT_EQ(count_of("/profile/address-group-list/address-group", "M.1.from", "/addr-group-member"), 0)
            << "an empty pool gives a group without members";
        mgmtapi_close(0);
    }
}

TEST_F(MuvpnAlias, NamedUsersBringTheirOwnAuthGroups) {
    // Sales holds two of the three users, which gives the test a group that is found twice.
    const std::string sales =
        "<auth-group><name>Sales</name><auth-group-item>"
        "<item><type>1</type><user-id>alice</user-id><auth-domain>Kelbryn-DB</auth-domain></item>"
        "<item><type>1</type><user-id>carol</user-id><auth-domain>Kelbryn-DB</auth-domain></item>"
        "</auth-group-item></auth-group>";
    // Two groups are decoys: SSLVPN-Users holds alice but belongs to another VPN, and NotAUser
    // names bob as a membership and not as a user. Sales is stored before Ops, but it is the order
    // of the users that counts.
    open_with(muvpn_group("Road", pool_host("10.8.0.1")),
              auth_group("SSLVPN-Users", "user-id", "alice") +
                  auth_group("NotAUser", "membership-id", "bob", "RADIUS") +
                  auth_group("Road-members", "membership-id", "Road") + sales +
                  auth_group("Ops", "user-id", "bob", "RADIUS"));
    // alice leads to Sales, bob to Ops in the RADIUS domain, and carol to Sales again, which is
    // already there and is not repeated.
    const std::string users = el("muvpn-users-list", user("alice") + user("bob", "RADIUS") + user("carol"));
    ASSERT_EQ(add(muvpn_policy("M", group_ref("Road") + users + resources(resource("host-ip-addr", "10.0.0.1")))), 0)
        << messages();
    // In the users' order, each group once; the group's own auth group is not added.
    EXPECT_EQ(auth_items("M.1.from"), "Sales|Ops");
}

TEST_F(MuvpnAlias, RefusalsLeaveTheDocumentAsItWas) {
    struct row {
        const char *what;
        std::string auth_groups, extra, message;
    };
    // The valid auth group and the valid resource that the rows reuse, so that each row goes wrong
    // in one respect and its message can be put down to that.
    const std::string members = auth_group("Road-members", "membership-id", "Road");
    const std::string host = resources(resource("host-ip-addr", "10.0.0.1"));
    // The resource messages count from 1: in the last row the host is resource 1 and the network
    // with the prefix 33 is resource 2. For users, alice is found and mallory is the one named.
    const row rows[] = {
        {"no mobile-VPN group", members, host, "could not get related muvpn group"},
        {"a group that is not there", members, group_ref("Bus") + host, "could not get related muvpn group"},
        {"no allowed resources", members, group_ref("Road"),
         "Failed to get muvpn allowed resource list in abs-policy"},
        {"only the other VPNs' groups hold it",
         auth_group("SSLVPN-Users", "membership-id", "Road") + auth_group("L2TP-Users", "user-id", "Road"),
         group_ref("Road") + host, "failed to create auth-user for MUVPN group policy"},
        {"a group of another domain", auth_group("Remote", "membership-id", "Road", "RADIUS"),
         group_ref("Road") + host, "failed to create auth-user for MUVPN group policy"},
        {"a user in no auth group", members + auth_group("Sales", "user-id", "alice"),
         group_ref("Road") + el("muvpn-users-list", user("alice") + user("mallory")) + host,
         "The mobile VPN user mallory does not exist."},
        {"a network without a prefix", members, group_ref("Road") + resources(resource("ip-network-addr", "10.0.0.0")),
         "muvpn allowed resource 1 is not an address with a prefix length"},
        {"a prefix beyond 32", members,
         group_ref("Road") +
             resources(resource("host-ip-addr", "10.0.0.1") + resource("ip-network-addr", "10.0.0.0/33")),
         "muvpn allowed resource 2 is not an address with a prefix length"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_with(muvpn_group("Road", pool_host("10.8.0.1")), r.auth_groups);
        EXPECT_REFUSED_WITHOUT_TRACE(add(muvpn_policy("M", r.extra)));
        // The line break is part of the search, so the message has to end where the expected text
        // ends and a longer one does not match.
        EXPECT_NE(messages().find(r.message + "\n"), std::string::npos) << r.message;
        mgmtapi_close(0);
    }
}

TEST_F(MuvpnAlias, NamesWithBothQuoteCharactersAreLookedUpAsTheyAre) {
    // Holds both quote characters. An XPath 1.0 string literal has no escape for its own
    // delimiter, so such a name cannot be written as one literal.
    const std::string road = "Road \"east\" 'A'";
    const std::string name = "M \"1\" 'b'";
    // A look-alike whose quotes differ must not be taken for it.
    open_with(muvpn_group(road, pool_host("10.8.0.1")),
              auth_group("Wrong", "membership-id", "Road 'east' \"A\"") + auth_group("Right", "membership-id", road) +
                  auth_group("Sales", "user-id", "o'neil \"x\""));
    const std::string users = el("muvpn-users-list", user("o'neil \"x\""));
    ASSERT_EQ(add(muvpn_policy(name, group_ref(road) + resources(resource("host-ip-addr", "10.0.0.1")))), 0)
        << messages();
    // The derived names contain the policy's quotes as well, so every lookup from here on puts the
    // helpers to the same test as the add.
    const std::string from = name + ".1.from";
    EXPECT_EQ(alias(from, "/alias-member-list/alias-member/interface"), road);
    EXPECT_EQ(alias(from, "/alias-member-list/alias-member/user"), from);
    EXPECT_EQ(group(from, "/addr-group-member/member/host-ip-addr"), "10.8.0.1");
    // Wrong has the same words with the two kinds of quotes swapped; a lookup that replaced or
    // dropped quotes could pick it, as it is stored first.
    EXPECT_EQ(auth_items(from), "Right");

    // The second policy goes through the lookup of users, which has to cope with such characters
    // in a user's name too.
    ASSERT_EQ(add(muvpn_policy("U", group_ref(road) + users + resources(resource("host-ip-addr", "10.0.0.1")))), 0)
        << messages();
    EXPECT_EQ(auth_items("U.1.from"), "Sales");
}

TEST_F(MuvpnAlias, TheDeleteTakesEveryObjectTheSidesMade) {
    open_with(muvpn_group("Road", pool_host("10.8.0.1")), auth_group("Road-members", "membership-id", "Road"));
    // The document before the add, kept whole, so that the comparison at the end covers everything
    // and not just the kinds of object the test thinks of.
    const std::string before = saved();
    // An address and an alias, so that the destination side makes both its address group and its
    // member for the external interface.
    const std::string res = resource("host-ip-addr", "10.0.0.1") + resource("alias-addr", "Any");
    ASSERT_EQ(add(muvpn_policy("M", group_ref("Road") + resources(res))), 0) << messages();
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-policy-list/abs-policy[name='M']"), 0) << messages();
    // The auth group made for the source has to be gone as well, while the mobile-VPN group and
    // the caller's own auth group are still as they were.
    EXPECT_EQ(saved(), before);
}

}  // namespace
