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
#include "mgmtapi/core/sections/validator_table.h"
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
        EXPECT_EQ(validators::stored_interfaces_summary().describe(list),
                  validators::interface_summary(fresh).describe(fresh));
        std::vector<std::string> names;
        for (const Interface_Type *interface : list) names.push_back(kit::text_of(interface->name));
        return names;
    }
    // Whether an add of a trusted port at `ip` passes the interface checks
    // (another interface's subnet is refused).
    bool address_free(const std::string &ip) {
        mgmtapi_free_errs(0);
        return rows_validate(0, kList, trusted("Probe", 9, ip).c_str()) == 0;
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

// How many times the interface checks ran to their end (accepted) since
// counting began: the interface list's row, wrapped.
using row_check = int (*)(int, const char *, const char *, char *, const char *);
row_check interface_row = nullptr;
int accepted_runs = 0;
int counted_interface_row(int session, const char *xpath, const char *step, char *scratch, const char *xml) {
    const int result = interface_row(session, xpath, step, scratch, xml);
    if (result == 0) ++accepted_runs;
    return result;
}
// The built-in table with the interface list's row counted; the fixture's
// tear-down restores the table.
void count_check_runs() {
    static std::vector<feature_validator> rows;
    rows.clear();
    for (const feature_validator *row = validator_table(); row->element != nullptr; ++row) {
        rows.push_back(*row);
        if (std::string(row->element) == "interface-list") {
            interface_row = row->validate;
            rows.back().validate = counted_interface_row;
        }
    }
    rows.push_back({nullptr, 0, nullptr});
    validator_table_override(rows.data());
}
int check_runs() {
    const int runs = accepted_runs;
    accepted_runs = 0;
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
    count_check_runs();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mgmtapi_free_errs(0);
        check_runs();
        EXPECT_EQ(mgmtapi_add(0, kList, c.fragment.c_str(), -1) == 0, c.added) << messages();
        EXPECT_EQ(check_runs(), c.runs) << messages();
        if (!c.added) {
            const std::vector<int> codes = error_codes(0);
            EXPECT_EQ(std::count(codes.begin(), codes.end(), 124), 1) << messages();
        }
        kept();
    }
}

namespace {

// A trusted port on a network of the given mask.
std::string masked(const std::string &name, int number, const std::string &ip, const std::string &mask) {
    std::string text = trusted(name, number, ip);
    const std::string standard = "<netmask>255.255.255.0</netmask>";
    return text.replace(text.find(standard), standard.size(), el("netmask", mask));
}

// An enabled external port running IPv4 and IPv6 together.
std::string dual_stack(const std::string &name, int number) {
    std::string text = net::physical(name, number, 2);
    const std::string enabled = "<enabled>1</enabled>";
    return text.replace(text.find(enabled), enabled.size(), enabled + el("ip-node-type", "IP4_6"));
}

const char *const kPppoeClient =
    "<pppoe-client><user-name>isp</user-name><password>secret</password><dial-on-demand>0</dial-on-demand>"
    "<idle-timeout>20</idle-timeout><retry-delay>60</retry-delay><retry-enable>1</retry-enable><retry-num>6</retry-num>"
    "<retry-interval>10</retry-interval><unique>0</unique><static-ip-enable>0</static-ip-enable>"
    "<auth-retry>3</auth-retry><auth-timeout>20</auth-timeout></pppoe-client>";

}  // namespace

// Of the interfaces an address conflicts with, the first in list order is
// reported, whatever order they are moved in.
TEST_F(StoredInterfacesTest, TheFirstConflictingInterfaceInListOrderIsReported) {
    open_network(masked("First", 1, "10.0.5.2", "255.255.255.0") + trusted("Second", 2, "10.0.5.1"));
    const auto reported = [&](const char *address) {
        mgmtapi_free_errs(0);
        EXPECT_NE(rows_validate(0, kList, trusted("Probe", 9, "10.0.5.9").c_str()), 0);
        return has_error(0, (std::string("The IP address 10.0.5.9/24 duplicated with ") + address + ".").c_str());
    };
    EXPECT_TRUE(reported("10.0.5.2/24")) << messages();
    ASSERT_EQ(mgmtapi_move(0, kList, 2, 1), 0) << messages();
    EXPECT_TRUE(reported("10.0.5.1/24")) << messages();
    ASSERT_EQ(mgmtapi_move(0, kList, 2, 1), 0) << messages();
    EXPECT_TRUE(reported("10.0.5.2/24")) << messages();
    kept();
}

// The external dual-stack interfaces and the ports secondary PPPoE
// interfaces ride on follow adds, updates, refused writes and deletes.
TEST_F(StoredInterfacesTest, TheDualStackAndPppoeSummariesFollowEveryChange) {
    open_network(trusted("Trusted", 1, "10.0.1.1"));
    const auto second_dual_stack_refused = [&] {
        mgmtapi_free_errs(0);
        return rows_validate(0, kList, dual_stack("Probe", 9).c_str()) != 0 && has_code(0, 208);
    };
    EXPECT_FALSE(second_dual_stack_refused()) << messages();
    ASSERT_EQ(mgmtapi_add(0, kList, dual_stack("Wan", 0).c_str(), -1), 0) << messages();
    EXPECT_TRUE(second_dual_stack_refused()) << messages();
    EXPECT_NE(mgmtapi_add(0, kList, dual_stack("Wan2", 2).c_str(), -1), 0);
    EXPECT_TRUE(second_dual_stack_refused()) << messages();
    ASSERT_EQ(mgmtapi_update(0, at("Wan").c_str(), net::physical("Wan", 0, 2).c_str()), 0) << messages();
    EXPECT_FALSE(second_dual_stack_refused()) << messages();
    ASSERT_EQ(mgmtapi_update(0, at("Wan").c_str(), dual_stack("Wan", 0).c_str()), 0) << messages();
    EXPECT_TRUE(second_dual_stack_refused()) << messages();
    ASSERT_EQ(mgmtapi_delete(0, at("Wan").c_str()), 0) << messages();
    EXPECT_FALSE(second_dual_stack_refused()) << messages();
    kept();

    // A port stops being external PPPoE only without secondary PPPoE
    // interfaces on it.
    const std::string pppoe =
        net::physical("Port", 7, 2, 1, "0.0.0.0",
                      std::string("<external-if><external-type>3</external-type>") + kPppoeClient +
                          "<ddns>0</ddns></external-if>");
    const std::string secondary = "<interface><name>Second</name><property>0</property><if-item-list><item>"
                                  "<item-type>12</item-type><secondary-pppoe-if><if-num>40</if-num>"
                                  "<if-dev-name>ppp40</if-dev-name><mtu>1492</mtu>"
                                  "<associated-if-name>Port</associated-if-name>" +
                                  std::string(kPppoeClient) + "</secondary-pppoe-if></item></if-item-list></interface>";
    const std::string plain = trusted("Port", 7, "10.0.7.1");
    const auto turns_trusted = [&] {
        mgmtapi_free_errs(0);
        const bool done = mgmtapi_update(0, at("Port").c_str(), plain.c_str()) == 0;
        if (done) {
            EXPECT_EQ(mgmtapi_update(0, at("Port").c_str(), pppoe.c_str()), 0) << messages();
        }
        return done;
    };
    ASSERT_EQ(mgmtapi_add(0, kList, pppoe.c_str(), -1), 0) << messages();
    EXPECT_TRUE(turns_trusted()) << messages();
    ASSERT_EQ(mgmtapi_add(0, kList, secondary.c_str(), -1), 0) << messages();
    EXPECT_FALSE(turns_trusted());
    EXPECT_TRUE(has_code(0, 400)) << messages();
    ASSERT_EQ(mgmtapi_delete(0, at("Second").c_str()), 0) << messages();
    EXPECT_TRUE(turns_trusted()) << messages();
    kept();
}

namespace {

// A VLAN of that id over eth1, untagged or not, with a DHCP pool on its own
// network or without one.
std::string served_vlan(const std::string &name, int id, bool untagged, bool pool = true) {
    const std::string n = std::to_string(id);
    return "<interface>" + el("name", name) +
           "<property>0</property><if-item-list><item><item-type>2</item-type><vlan-if>" + el("if-dev-name", "vlan" + n) +
           el("vlan-id", n) + "<member-list><member><if-num>1</if-num><if-dev-name>eth1</if-dev-name>" +
           el("pvid-enabled", untagged ? "1" : "0") + "</member></member-list>" + el("ip", "10.0." + n + ".1") +
           "<netmask>255.255.255.0</netmask><vif-property>1</vif-property>" +
           (pool ? "<dhcp-server><server-type>1</server-type><address-pool-list><address-pool>" +
                       el("start-ip", "10.0." + n + ".100") + el("end-ip", "10.0." + n + ".150") +
                       "</address-pool></address-pool-list></dhcp-server>"
                 : std::string()) +
           "</vlan-if></item></if-item-list></interface>";
}

}  // namespace

// The stored VLAN ids, untagged ports and DHCP pools the checks look up
// follow adds, updates, refused writes, deletes and a call taken back.
TEST_F(StoredInterfacesTest, TheVlanAndPoolLookUpsFollowEveryChange) {
    // What a probe meets: a stored VLAN of id 30 or 31, one carrying eth1
    // untagged, a stored pool on network 30 or 31.
    const auto met = [&] {
        std::vector<std::string> out;
        const auto refused = [&](const std::string &fragment, int code) {
            mgmtapi_free_errs(0);
            return rows_validate(0, kList, fragment.c_str()) != 0 && has_code(0, code);
        };
        for (int id : {30, 31}) {
            if (refused(served_vlan("Probe", id, false, false), 71)) out.push_back("id " + std::to_string(id));
            const std::string n = std::to_string(id);
            std::string port = net::physical(
                "Probe", 9, 1, 1, "10.0.0.9",
                "<dhcp-server><server-type>1</server-type><address-pool-list><address-pool>" +
                    el("start-ip", "10.0." + n + ".120") + el("end-ip", "10.0." + n + ".130") +
                    "</address-pool></address-pool-list></dhcp-server>");
            port.replace(port.find("255.255.255.0"), 13, "255.255.0.0");
            if (refused(port, 603)) out.push_back("pool " + n);
        }
        if (refused(served_vlan("Probe", 99, true, false), 82)) out.push_back("untagged");
        return out;
    };
    using seen = std::vector<std::string>;
    open_network(trusted("Trusted", 1, "10.0.1.1"));
    EXPECT_EQ(met(), seen{});
    ASSERT_EQ(mgmtapi_add(0, kList, served_vlan("V30", 30, true).c_str(), -1), 0) << messages();
    EXPECT_EQ(met(), (seen{"id 30", "pool 30", "untagged"}));
    ASSERT_EQ(mgmtapi_update(0, at("V30").c_str(), served_vlan("V30", 31, false).c_str()), 0) << messages();
    EXPECT_EQ(met(), (seen{"id 31", "pool 31"}));
    // Refused: the other port's id is free, its pool off its network.
    std::string off = served_vlan("V30", 30, true);
    off.replace(off.find("<ip>10.0.30.1</ip>"), 18, "<ip>10.0.40.1</ip>");
    EXPECT_NE(mgmtapi_update(0, at("V30").c_str(), off.c_str()), 0);
    EXPECT_EQ(met(), (seen{"id 31", "pool 31"}));
    ASSERT_EQ(mgmtapi_delete(0, at("V30").c_str()), 0) << messages();
    EXPECT_EQ(met(), seen{});
    kept();

    // Without an alias list the VLAN's built-in alias cannot be written
    // after the VLAN was: the call is taken back whole.
    open("<interface-list>" + trusted("Trusted", 1, "10.0.1.1") + "</interface-list><abs-policy-list/><policy-list/>",
         net::kNetworkSystem);
    EXPECT_EQ(met(), seen{});
    EXPECT_NE(mgmtapi_add(0, kList, served_vlan("V30", 30, true).c_str(), -1), 0);
    EXPECT_EQ(count(at("V30")), 0);
    EXPECT_EQ(met(), seen{});
    kept();
}
