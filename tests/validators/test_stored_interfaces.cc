// The stored interfaces kept decoded between calls: after every kind of
// change the kept list equals a fresh decode, and the interface checks
// answer from the configuration as it stands.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../hooks/interface_object_fixture.h"
#include "../hooks/network_fixture.h"
#include "mgmtapi/validators/network/stored_interfaces.h"

namespace {

const char *const kList = "/profile/interface-list";

std::string at(const std::string &name) { return std::string(kList) + "/interface[name='" + name + "']"; }

std::string trusted(const std::string &name, int number, const std::string &ip) {
    return net::physical(name, number, 1, 1, ip);
}

// The stored list as the checks see it, one line per interface.
std::vector<std::string> encoded(const validators::interface_records &list) {
    std::vector<std::string> out;
    for (const Interface_Type *interface : list)
        out.push_back(kit::detail::record_encode(interface, KIT_BINDING(interface), "interface").value_or("?"));
    return out;
}

}  // namespace

class StoredInterfacesTest : public NetworkHookTest {
protected:
    // The kept list, checked against a fresh decode; the interfaces' names.
    std::vector<std::string> kept() {
        validators::interface_records list, fresh;
        std::vector<std::unique_ptr<kit::record<Interface_Type>>> records;
        EXPECT_EQ(validators::stored_interfaces(0, list), 0) << messages();
        EXPECT_EQ(validators::stored_interfaces_decoded(0, records, fresh), 0) << messages();
        EXPECT_EQ(encoded(list), encoded(fresh));
        std::vector<std::string> names;
        for (const Interface_Type *interface : list) names.push_back(kit::text_of(interface->name));
        return names;
    }
    // Whether an add of a trusted port at `ip` passes the interface checks
    // (another interface's subnet is refused).
    bool address_free(const std::string &ip) {
        mgmtapi_free_errs(0);
        return mgmtapi_validate(0, kList, trusted("Probe", 9, ip).c_str()) == 0;
    }
};

TEST_F(StoredInterfacesTest, TheKeptListFollowsEveryChange) {
    open_network(net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal) +
                 trusted("Trusted", 1, "10.0.1.1"));
    using names = std::vector<std::string>;
    EXPECT_EQ(kept(), (names{"External", "Trusted"}));
    EXPECT_FALSE(address_free("10.0.1.1"));

    // An add, then updates of the new and of an older interface; a commit
    // (which renews the binding heap) leaves the kept records whole.
    ASSERT_EQ(mgmtapi_add(0, kList, trusted("Lan", 2, "10.0.2.1").c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_commit(0), 0) << messages();
    EXPECT_EQ(kept(), (names{"External", "Trusted", "Lan"}));
    EXPECT_FALSE(address_free("10.0.2.1"));
    for (const auto &change : {std::make_pair("Lan", "10.0.3.1"), std::make_pair("Trusted", "10.0.4.1")}) {
        ASSERT_EQ(mgmtapi_update(0, at(change.first).c_str(), trusted(change.first, change.first[0] == 'L' ? 2 : 1,
                                                                      change.second).c_str()),
                  0)
            << messages();
        EXPECT_EQ(kept(), (names{"External", "Trusted", "Lan"}));
        EXPECT_FALSE(address_free(change.second));
    }
    EXPECT_TRUE(address_free("10.0.1.1")) << messages();
    EXPECT_TRUE(address_free("10.0.2.1")) << messages();

    // An update the checks refuse changes nothing.
    EXPECT_NE(mgmtapi_update(0, at("Lan").c_str(), trusted("Lan", 2, "10.0.4.1").c_str()), 0);
    EXPECT_EQ(kept(), (names{"External", "Trusted", "Lan"}));
    EXPECT_FALSE(address_free("10.0.3.1"));

    // A delete, and interfaces the stored list leaves out (a VPN kind).
    ASSERT_EQ(mgmtapi_delete(0, at("Lan").c_str()), 0) << messages();
    EXPECT_EQ(kept(), (names{"External", "Trusted"}));
    EXPECT_TRUE(address_free("10.0.3.1")) << messages();
    ASSERT_EQ(mgmtapi_add_direct(0, kList, net::interface_of("Tunnel", 4, "<ipsec-action/>").c_str(), -1), 0)
        << messages();
    EXPECT_EQ(kept(), (names{"External", "Trusted"}));
}

// A call that fails after writing an interface is taken back whole: the
// interface it linked, and what was kept of it, are gone.
TEST_F(StoredInterfacesTest, ACallTakenBackLeavesTheKeptListAsItWas) {
    // Without an alias list the new interface's built-in alias cannot be
    // written, after the interface itself was.
    open("<interface-list>" + trusted("Trusted", 1, "10.0.1.1") + "</interface-list><abs-policy-list/><policy-list/>",
         net::kNetworkSystem);
    kept();
    EXPECT_NE(mgmtapi_add(0, kList, trusted("Lan", 2, "10.0.2.1").c_str(), -1), 0);
    EXPECT_EQ(count(at("Lan")), 0);
    EXPECT_EQ(kept(), std::vector<std::string>{"Trusted"});
    EXPECT_TRUE(address_free("10.0.2.1")) << messages();
    EXPECT_FALSE(address_free("10.0.1.1"));
}

// The filter of the stored list, as XPath's != reads it: an interface is
// out only when every item-type it has is one of the left-out kinds, or it
// has none.
TEST_F(StoredInterfacesTest, TheListLeavesOutInterfacesOfTheLeftOutKindsOnly) {
    // Items of the given kinds, each with an element of its kind.
    const auto with_types = [](const std::string &name, const std::vector<std::string> &types) {
        std::string items;
        for (const std::string &t : types)
            items += "<item>" + el("item-type", t) + (t == "4" ? "<ipsec-action/>" : "<sslvpn/>") + "</item>";
        return "<interface>" + el("name", name) + "<property>0</property><if-item-list>" + items +
               "</if-item-list></interface>";
    };
    // Written as stored nodes: the schema would refuse some of them.
    open_network(trusted("Trusted", 1, "10.0.1.1") + with_types("Ipsec", {"4"}) + with_types("Twice", {"5", "5"}) +
                 with_types("Mixed", {"4", "5"}) + with_types("Blank", {" 4 "}) + with_types("None", {}) +
                 "<interface><name>Bare</name><property>0</property></interface>");
    EXPECT_EQ(kept(), (std::vector<std::string>{"Trusted", "Mixed"}));
}

namespace {

// How many times the interface checks ran since the list was emptied: each
// run leaves one note of its dual-stack count.
int check_runs() {
    int runs = 0;
    for (const std::string &text : error_texts(0))
        runs += text.find("interface_list_feature_validation_ipv6_external_number: Modem") != std::string::npos;
    return runs;
}

}  // namespace

// The interface object writes the interface it was given through a nested
// write: the checks that passed it do not run again on the same content,
// but do on content the object changed, and a refusal is reported once.
TEST_F(StoredInterfacesTest, TheChecksRunOncePerInterfaceAndContent) {
    open_network(net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal) +
                 trusted("Trusted", 1, "10.0.1.1"));
    const struct {
        const char *what;
        std::string fragment;
        bool added;
        int runs;  // of the checks to their end (a refusal ends them early)
    } cases[] = {
        {"a port written as given", trusted("Lan", 2, "10.0.2.1"), true, 1},
        // A disabled wireless interface is stored without its addresses.
        {"a wireless interface the object readdresses", net::wireless("Air", 1, 0), true, 2},
        {"a port on another's subnet", trusted("Dmz", 3, "10.0.1.1"), false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mgmtapi_free_errs(0);
        EXPECT_EQ(mgmtapi_add(0, kList, c.fragment.c_str(), -1) == 0, c.added) << messages();
        EXPECT_EQ(check_runs(), c.runs) << messages();
        if (!c.added) {
            const std::vector<int> codes = error_codes(0);
            EXPECT_EQ(std::count(codes.begin(), codes.end(), 124), 1) << messages();
        }
        kept();
    }
}
