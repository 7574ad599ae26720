// Interfaces over other interfaces' ports: VLAN ids and untagged ports, the
// members of VLANs, bridges and link aggregation interfaces.
#include <string>
#include <vector>

#include "../hooks/network_fixture.h"

namespace {

std::string item(int type, const std::string &name, const std::string &body) {
    return "<interface>" + el("name", name) + "<property>0</property><if-item-list><item>" +
           el("item-type", std::to_string(type)) + body + "</item></if-item-list></interface>";
}

// A port without an address; `enabled` 0 disables it.
std::string port(const std::string &name, int number, int enabled = 1) {
    const std::string n = std::to_string(number);
    return item(1, name,
                "<physical-if>" + el("if-num", n) + el("if-dev-name", "eth" + n) + "<if-property>1</if-property>" +
                    el("enabled", std::to_string(enabled)) +
                    "<ip>0.0.0.0</ip><netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation>"
                    "<link-speed>1000</link-speed><full-duplex>1</full-duplex></physical-if>");
}

std::string member(int port, int untagged = -1) {
    return "<member>" + el("if-num", std::to_string(port)) + el("if-dev-name", "eth" + std::to_string(port)) +
           (untagged < 0 ? "" : el("pvid-enabled", std::to_string(untagged))) + "</member>";
}

std::string vlan(const std::string &name, int id, const std::string &members) {
    const std::string n = std::to_string(id);
    return item(2, name,
                "<vlan-if>" + el("if-num", n) + el("if-dev-name", "vlan" + n) + el("vlan-id", n) + "<member-list>" +
                    members + "</member-list><ip>0.0.0.0</ip><netmask>255.255.255.0</netmask><vif-property>1</vif-property>"
                    "</vlan-if>");
}

std::string bridge(const std::string &name, int number, const std::string &members, bool ap_internal = false) {
    const std::string n = std::to_string(number);
    return item(6, name,
                "<bridge-if>" + el("if-num", n) + el("if-dev-name", "br" + n) +
                    (ap_internal ? "<ap-internal>1</ap-internal>" : "") + "<member-list>" + members +
                    "</member-list><ip>0.0.0.0</ip><netmask>255.255.255.0</netmask><security-zone>1</security-zone>"
                    "</bridge-if>");
}

std::string la_member(const std::string &device) { return "<member>" + el("if-dev-name", device) + "</member>"; }

std::string aggregation(const std::string &name, int number, const std::string &members, int auto_negotiation = 1) {
    const std::string n = std::to_string(number);
    return item(9, name,
                "<la-if>" + el("if-num", n) + el("if-dev-name", "bond" + n) +
                    "<mode>2</mode><if-property>1</if-property><ip>0.0.0.0</ip><netmask>255.255.255.0</netmask>"
                    "<mtu>1500</mtu>" +
                    el("auto-negotiation", std::to_string(auto_negotiation)) +
                    "<link-speed>1000</link-speed><full-duplex>1</full-duplex><member-list>" + members +
                    "</member-list></la-if>");
}

// A bridged wireless interface (interface type 6) on its device.
std::string bridged_wireless(const std::string &name, const std::string &device) {
    return item(7, name,
                "<wireless-if><enable>1</enable>" + el("if-dev-name", device) + "<if-property>6</if-property></wireless-if>");
}

struct add_case {
    const char *label;
    std::string fragment;
    std::vector<int> codes;  // catalogue numbers in order; empty: accepted
    const char *text = nullptr;
};

class InterfaceMemberTest : public NetworkHookTest {
protected:
    // Ports 1 to 6 and 16, port 5 disabled; VLAN 10 carries port 1
    // untagged, the bridge holds port 3.
    void open_members(const std::string &system = "", const std::string &hotspots = "") {
        const std::string interfaces = port("P1", 1) + port("P2", 2) + port("P3", 3) + port("P4", 4) +
                                       port("P5", 5, 0) + port("P6", 6) + port("P16", 16) +
                                       vlan("Vlan10", 10, member(1, 1)) + bridge("Bridge", 0, member(3)) +
                                       bridged_wireless("Guest", "ath1");
        std::string config = config_with("<interface-list>" + interfaces + "</interface-list>" + net::kNetworkBody,
                                         net::kNetworkSystem + system);
        const std::string empty = "<hotspot-list/>";
        config.replace(config.find(empty), empty.size(), "<hotspot-list>" + hotspots + "</hotspot-list>");
        ASSERT_EQ(start(config), 0);
        mgmtapi_free_errs(0);
    }

    std::vector<int> catalogue_codes() {
        std::vector<int> out;
        for (int code : error_codes(0))
            if (code > 15) out.push_back(code);
        return out;
    }

    void run(const std::vector<add_case> &cases) {
        for (const add_case &c : cases) {
            SCOPED_TRACE(c.label);
            mgmtapi_free_errs(0);
            if (c.codes.empty()) {
                EXPECT_EQ(mgmtapi_add(0, "/profile/interface-list", c.fragment.c_str(), -1), 0) << messages();
                const size_t start = c.fragment.find("<name>") + 6;
                const std::string name = c.fragment.substr(start, c.fragment.find("</name>") - start);
                EXPECT_EQ(mgmtapi_delete(0, ("/profile/interface-list/interface[name='" + name + "']").c_str()), 0)
                    << messages();
                continue;
            }
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/interface-list", c.fragment.c_str(), -1));
            EXPECT_EQ(catalogue_codes(), c.codes) << messages();
            if (c.text != nullptr) {
                EXPECT_TRUE(has_error(0, c.text)) << messages();
            }
        }
    }
};

TEST_F(InterfaceMemberTest, VlanIdsAndMembers) {
    open_members();
    run({
        {"a VLAN of its own", vlan("Vlan20", 20, member(2)), {}},
        {"an id another VLAN has", vlan("Vlan20", 10, member(2)), {71}, "Duplicate vlan-id 10 exist"},
        {"a port another VLAN carries untagged, untagged", vlan("Vlan20", 20, member(1, 1)), {82},
         "Interface 'P1' is used by other vlan,can't be tagged"},
        {"that port tagged", vlan("Vlan20", 20, member(1)), {}},
        {"that port marked not untagged", vlan("Vlan20", 20, member(1, 0)), {}},
        {"a port listed twice", vlan("Vlan20", 20, member(2) + member(2)), {71}, "Duplicate eth2 exists"},
        {"a disabled port", vlan("Vlan20", 20, member(5)), {369}, "Interface P5 cannot be a member when it is disabled"},
        {"a bridge's port", vlan("Vlan20", 20, member(3)), {152}, "Interface 'P3' has been used by Bridge."},
    });
}

TEST_F(InterfaceMemberTest, VlanUpdateKeepsItsId) {
    open_members();
    const std::string kept = vlan("Vlan10", 10, member(1, 1) + member(2));
    EXPECT_EQ(mgmtapi_update(0, "/profile/interface-list/interface[name='Vlan10']", kept.c_str()), 0) << messages();
    // Renamed, it is still no other VLAN of its id and untagged port.
    const std::string renamed = vlan("Vlan1", 10, member(1, 1));
    EXPECT_EQ(mgmtapi_update(0, "/profile/interface-list/interface[name='Vlan10']", renamed.c_str()), 0) << messages();
}

TEST_F(InterfaceMemberTest, VlanIdCannotChangeUnderAHotspot) {
    open_members("", "<hotspot><name>Lobby</name><wireless-hotspot><enabled>1</enabled><if-name-list>"
                     "<if-dev-name>vlan10</if-dev-name></if-name-list></wireless-hotspot></hotspot>");
    const std::string changed = vlan("Vlan10", 11, member(1, 1));
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile/interface-list/interface[name='Vlan10']", changed.c_str()));
    EXPECT_TRUE(has_error(0, "You cannot change the VLAN ID of VLAN Vlan10 because it is already associated with hotspot Lobby"))
        << messages();
    EXPECT_TRUE(has_code(0, 568));
    mgmtapi_free_errs(0);
    const std::string kept = vlan("Vlan10", 10, member(1, 1));
    EXPECT_EQ(mgmtapi_update(0, "/profile/interface-list/interface[name='Vlan10']", kept.c_str()), 0) << messages();
}

// Updates of a stored VLAN and of stored ports: each refused one leaves the
// list as it was; an accepted one is put back before the next.
struct update_case {
    const char *label;
    const char *stored;    // the name the interface is stored under
    std::string fragment;  // the update
    std::vector<int> codes;  // catalogue numbers in order; empty: accepted
    const char *text = nullptr;
};

class InterfaceUpdateTest : public InterfaceMemberTest {
protected:
    // Fragments by stored name, to put an accepted update back.
    std::vector<std::pair<std::string, std::string>> originals;

    void add_stored(const std::string &name, const std::string &fragment) {
        ASSERT_EQ(mgmtapi_add(0, "/profile/interface-list", fragment.c_str(), -1), 0) << messages();
        originals.emplace_back(name, fragment);
    }
    static std::string at(const std::string &name) { return "/profile/interface-list/interface[name='" + name + "']"; }

    void run_updates(const std::vector<update_case> &cases) {
        for (const update_case &c : cases) {
            SCOPED_TRACE(c.label);
            mgmtapi_free_errs(0);
            const std::string before = read("/profile/interface-list");
            if (c.codes.empty()) {
                EXPECT_EQ(mgmtapi_update(0, at(c.stored).c_str(), c.fragment.c_str()), 0) << messages();
                const size_t start = c.fragment.find("<name>") + 6;
                const std::string name = c.fragment.substr(start, c.fragment.find("</name>") - start);
                for (const auto &[stored, original] : originals) {
                    if (stored == c.stored) {
                        EXPECT_EQ(mgmtapi_update(0, at(name).c_str(), original.c_str()), 0) << messages();
                    }
                }
                EXPECT_EQ(read("/profile/interface-list"), before);
                continue;
            }
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, at(c.stored).c_str(), c.fragment.c_str()));
            EXPECT_EQ(catalogue_codes(), c.codes) << messages();
            if (c.text != nullptr) {
                EXPECT_TRUE(has_error(0, c.text)) << messages();
            }
            EXPECT_EQ(read("/profile/interface-list"), before);
        }
    }
};

TEST_F(InterfaceUpdateTest, VlanUpdates) {
    open_members();
    add_stored("Vlan20", vlan("Vlan20", 20, member(2)));
    originals.emplace_back("Vlan10", vlan("Vlan10", 10, member(1, 1)));
    run_updates({
        {"unchanged", "Vlan20", vlan("Vlan20", 20, member(2)), {}},
        {"another free port", "Vlan20", vlan("Vlan20", 20, member(2) + member(4)), {}},
        {"renamed", "Vlan20", vlan("Vlan21", 20, member(2)), {}},
        {"a new id of its own", "Vlan20", vlan("Vlan20", 21, member(2)), {}},
        {"the port the other VLAN carries untagged, tagged", "Vlan20", vlan("Vlan20", 20, member(1)), {}},
        {"the other VLAN's id", "Vlan20", vlan("Vlan20", 10, member(2)), {71}, "Duplicate vlan-id 10 exist"},
        {"renamed to the other VLAN's id", "Vlan20", vlan("Vlan21", 10, member(2)), {71}},
        {"the other VLAN's untagged port, untagged", "Vlan20", vlan("Vlan20", 20, member(1, 1)), {82},
         "Interface 'P1' is used by other vlan,can't be tagged"},
        {"a port listed twice", "Vlan20", vlan("Vlan20", 20, member(4) + member(4)), {71}, "Duplicate eth4 exists"},
        {"a disabled port", "Vlan20", vlan("Vlan20", 20, member(5)), {369},
         "Interface P5 cannot be a member when it is disabled"},
        {"a bridge's port", "Vlan20", vlan("Vlan20", 20, member(3)), {152}, "Interface 'P3' has been used by Bridge."},
        {"a free port, then a bridge's", "Vlan20", vlan("Vlan20", 20, member(4) + member(3)), {152}},
        {"an unknown device", "Vlan20",
         vlan("Vlan20", 20, "<member><if-num>9</if-num><if-dev-name>eth9</if-dev-name></member>"), {}},
        {"the untagged owner keeps its port", "Vlan10", vlan("Vlan10", 10, member(1, 1)), {}},
        {"the untagged owner renamed", "Vlan10", vlan("Vlan11", 10, member(1, 1)), {}},
        {"the untagged owner takes the other's id", "Vlan10", vlan("Vlan10", 20, member(1, 1)), {71}},
    });
}

TEST_F(InterfaceUpdateTest, PortUpdates) {
    open_members();
    const auto served = [](const std::string &name, int number, const std::string &ip, const std::string &mask,
                           const std::string &start, const std::string &end) {
        const std::string n = std::to_string(number);
        return item(1, name,
                    "<physical-if>" + el("if-num", n) + el("if-dev-name", "eth" + n) +
                        "<if-property>1</if-property><enabled>1</enabled>" + el("ip", ip) + el("netmask", mask) +
                        "<mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed>"
                        "<full-duplex>1</full-duplex><dhcp-server><server-type>1</server-type><address-pool-list>"
                        "<address-pool>" +
                        el("start-ip", start) + el("end-ip", end) +
                        "</address-pool></address-pool-list></dhcp-server></physical-if>");
    };
    originals.emplace_back("P2", served("P2", 2, "10.0.2.1", "255.255.255.0", "10.0.2.100", "10.0.2.150"));
    originals.emplace_back("P4", served("P4", 4, "10.0.4.1", "255.255.255.0", "10.0.4.100", "10.0.4.150"));
    for (const auto &[name, fragment] : originals)
        ASSERT_EQ(mgmtapi_update(0, at(name).c_str(), fragment.c_str()), 0) << messages();
    run_updates({
        {"unchanged", "P2", originals[0].second, {}},
        {"a pool over its own stored one", "P2",
         served("P2", 2, "10.0.2.1", "255.255.255.0", "10.0.2.90", "10.0.2.160"), {}},
        {"renamed", "P2", served("Port2", 2, "10.0.2.1", "255.255.255.0", "10.0.2.100", "10.0.2.150"), {}},
        {"a pool over another port's", "P2",
         served("P2", 2, "10.0.0.1", "255.255.0.0", "10.0.4.140", "10.0.4.160"), {603}},
        {"a pool from another port's last address", "P2",
         served("P2", 2, "10.0.0.1", "255.255.0.0", "10.0.4.150", "10.0.4.160"), {603}},
        {"a pool off its subnet", "P2",
         served("P2", 2, "10.0.2.1", "255.255.255.0", "10.0.3.100", "10.0.3.150"), {115}},
    });
}

TEST_F(InterfaceMemberTest, BridgeMembers) {
    open_members();
    run({
        {"free ports", bridge("Bridge2", 2, member(2) + member(4)), {}},
        {"a port listed twice", bridge("Bridge2", 2, member(2) + member(2)), {71}},
        {"another bridge's port", bridge("Bridge2", 2, member(3)), {152}, "Interface 'P3' has been used by Bridge."},
        {"a disabled port", bridge("Bridge2", 2, member(5)), {369}},
        {"the access points' bridge over a bridged wireless device",
         bridge("Bridge2", 2, "<member><if-dev-name>ath1</if-dev-name></member>", true), {}},
        {"the access points' bridge over a port", bridge("Bridge2", 2, member(2), true), {601},
         " eth2 is not a bridged wireless interface."},
    });
}

TEST_F(InterfaceMemberTest, LinkAggregationMembers) {
    open_members();
    run({
        {"free ports", aggregation("Bond1", 1, la_member("eth2") + la_member("eth4")), {}},
        {"a port listed twice", aggregation("Bond1", 1, la_member("eth2") + la_member("eth2")), {71}},
        {"a fixed-speed port without negotiation", aggregation("Bond1", 1, la_member("eth16"), 0), {331},
         "The link speed must be automatic negotiation for eth16."},
        {"that port negotiated", aggregation("Bond1", 1, la_member("eth16")), {}},
        {"another port without negotiation", aggregation("Bond1", 1, la_member("eth2"), 0), {}},
        {"a bridge's port", aggregation("Bond1", 1, la_member("eth3")), {152}},
        {"a disabled port", aggregation("Bond1", 1, la_member("eth5")), {369}},
    });
}

TEST_F(InterfaceMemberTest, NoLinkAggregationInActiveActiveCluster) {
    open_members("<cluster><enabled>1</enabled><mode>1</mode></cluster>");
    run({{"any aggregation", aggregation("Bond1", 1, la_member("eth2")), {342},
          "Link aggregation interface is not allowed in A/A mode."}});
}

}  // namespace
