// Interface checks of wireless interfaces, MAC access control lists and the
// IKEv2 virtual address pool, through the interface list's add and update.
#include <string>
#include <vector>

#include "../core/muvpn_stored.h"
#include "../hooks/network_fixture.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace {

const char *const kList = "/profile/interface-list";
const char *const kAccessPoint = "QV-Wireless-Access-Point";
const char *const kGuest = "QV-Wireless-Guest";

std::string item_of(const std::string &name, int type, const std::string &item) {
    return "<interface>" + el("name", name) + "<property>0</property><if-item-list><item>" +
           el("item-type", std::to_string(type)) + item + "</item></if-item-list></interface>";
}

// A trusted wireless interface on device `dev` with the subnet 10.0.<net>.0/24.
std::string radio(const std::string &name, const std::string &dev, int net, int enable, const std::string &extra = "") {
    return item_of(name, 7,
                   "<wireless-if>" + el("enable", std::to_string(enable)) + el("if-dev-name", dev) +
                       "<if-property>1</if-property>" + el("ip", "10.0." + std::to_string(net) + ".1") +
                       "<netmask>255.255.255.0</netmask>" + extra + "</wireless-if>");
}
std::string access_point(int enable, const std::string &extra = "") { return radio(kAccessPoint, "ath1", 5, enable, extra); }
std::string guest(int enable, const std::string &extra = "") { return radio(kGuest, "ath2", 6, enable, extra); }

struct acl_member {
    std::string name, mac;
};
std::string mac_acl(int enable, const std::vector<acl_member> &members) {
    std::string out = "<static-mac-acl>" + el("enable", std::to_string(enable));
    for (const acl_member &m : members)
        out += "<member>" + (m.name.empty() ? "" : el("name", m.name)) + el("mac-address", m.mac) + "</member>";
    return out + "</static-mac-acl>";
}

std::string hotspot(int enabled, const char *redirect = nullptr) {
    return "<hotspot>" + el("enabled", std::to_string(enabled)) +
           (redirect != nullptr ? "<redirect-url>" + std::string(redirect) + "</redirect-url>" : "") + "</hotspot>";
}

// The interfaces every test starts from: a static external port, a trusted
// port and the two built-in wireless interfaces, on distinct subnets.
std::string standard_interfaces(const std::string &guest_interface = guest(1)) {
    return net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal) +
           net::physical("Trusted", 1, 1, 1, "10.0.1.1") + access_point(1) + guest_interface;
}

std::string at(const std::string &name) { return "/profile/interface-list/interface[name='" + name + "']"; }

}  // namespace

class InterfaceWirelessChecksTest : public NetworkHookTest {
protected:
    void open_standard(const std::string &body = "", const std::string &system = "",
                       const std::string &guest_interface = guest(1)) {
        open_network(standard_interfaces(guest_interface), body, system);
    }
    int update(const std::string &name, const std::string &fragment) {
        return mgmtapi_update(0, at(name).c_str(), fragment.c_str());
    }
    // The catalogue numbers of the session's messages, in order.
    std::vector<int> codes() {
        std::vector<int> out;
        for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next)
            if (e->line == 0) out.push_back(e->code);
        return out;
    }
};

// On an update naming a built-in wireless interface, no name and no MAC
// address is bound twice; the first pair a walk of each member against the
// later ones meets is reported.
TEST_F(InterfaceWirelessChecksTest, BuiltInAccessControlListsBindNothingTwice) {
    const acl_member phone{"phone", "00:11:22:33:44:01"}, laptop{"laptop", "00:11:22:33:44:02"};
    struct row {
        const char *what;
        std::string name;
        std::vector<acl_member> members;
        int result;
        std::string text, catalogue;
    } rows[] = {
        {"distinct members", kAccessPoint, {phone, laptop}, 0, "", ""},
        {"a MAC address twice", kAccessPoint, {phone, {"tablet", phone.mac}}, -1,
         "The same mac-address should not be bound with two or more name", "'00:11:22:33:44:01' already exists."},
        {"a name twice", kGuest, {phone, {"phone", laptop.mac}}, -1,
         "The same name should not be bound to two or more mac-address", "'phone' already exists."},
        // phone meets its MAC twin before laptop meets its name twin.
        {"the earliest member's twin wins", kAccessPoint, {phone, laptop, {"laptop", phone.mac}}, -1,
         "The same mac-address should not be bound with two or more name", "'00:11:22:33:44:01' already exists."},
        {"members without names", kAccessPoint, {{"", phone.mac}, {"", laptop.mac}}, 0, "", ""},
        {"another wireless interface", "Lab-Radio", {phone, {"tablet", phone.mac}}, 0, "", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_network(standard_interfaces() + radio("Lab-Radio", "ath3", 7, 1));
        const std::string dev = r.name == kAccessPoint ? "ath1" : r.name == kGuest ? "ath2" : "ath3";
        const int net = r.name == kAccessPoint ? 5 : r.name == kGuest ? 6 : 7;
        const std::string fragment = radio(r.name, dev, net, 1, mac_acl(1, r.members));
        if (r.result == 0) {
            EXPECT_EQ(update(r.name, fragment), 0) << messages();
            continue;
        }
        EXPECT_REFUSED_WITHOUT_TRACE(update(r.name, fragment));
        EXPECT_EQ(codes(), std::vector<int>{71}) << messages();
        EXPECT_TRUE(has_error(0, r.text)) << messages();
        EXPECT_TRUE(has_error(0, r.catalogue)) << messages();
    }
}

// An add runs only the drop-in test: duplicate members and an unknown
// authentication server pass; the same interface's update is refused.
TEST_F(InterfaceWirelessChecksTest, AddRunsOnlyTheDropInTest) {
    open_standard();
    const std::string lab =
        radio("Lab-Radio", "ath3", 7, 1,
              "<eap-server>Nowhere</eap-server>" +
                  mac_acl(1, {{"phone", "00:11:22:33:44:01"}, {"phone", "00:11:22:33:44:01"}}));
    // A check asked of the list itself is an add too.
    EXPECT_EQ(mgmtapi_validate(0, kList, lab.c_str()), 0) << messages();
    ASSERT_EQ(mgmtapi_add(0, kList, lab.c_str(), -1), 0) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(update("Lab-Radio", lab));
    EXPECT_EQ(codes(), std::vector<int>{92}) << messages();
    EXPECT_TRUE(has_error(0, "Authentication server Nowhere is not configured")) << messages();
}

// On an update the enterprise network's authentication server must exist;
// an update of another kind of interface passes and notes that it is not
// wireless.
TEST_F(InterfaceWirelessChecksTest, EnterpriseAuthenticationServerIsConfigured) {
    struct row {
        const char *server;
        int result;
        const char *shown;  // the name as the reason shows it
    } rows[] = {{"Corp-RADIUS", 0, ""}, {"Any", 0, ""}, {"Gone", -1, "Gone"}, {"Gone\tNow", -1, "Gone\\x09Now"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.server);
        open_standard("<auth-domain-list><auth-domain><name>Corp-RADIUS</name><type>2</type></auth-domain>"
                      "</auth-domain-list>");
        const std::string fragment = access_point(1, el("eap-server", r.server));
        if (r.result == 0) {
            EXPECT_EQ(update(kAccessPoint, fragment), 0) << messages();
            continue;
        }
        EXPECT_REFUSED_WITHOUT_TRACE(update(kAccessPoint, fragment));
        EXPECT_EQ(codes(), std::vector<int>{92}) << messages();
        EXPECT_TRUE(has_error(0, std::string("Authentication server ") + r.shown + " is not configured")) << messages();
        EXPECT_TRUE(has_error(0, std::string("Authentication server ") + r.shown + " is not configured.")) << messages();
    }
    mgmtapi_free_errs(0);
    EXPECT_EQ(update("Trusted", net::physical("Trusted", 1, 1, 1, "10.0.1.1")), 0) << messages();
    EXPECT_TRUE(has_error(0, "Interface is not wireless")) << messages();
}

// In drop-in mode an enabled wireless interface is refused, on add and
// update alike; a disabled one passes.
TEST_F(InterfaceWirelessChecksTest, DropInModeRefusesEnabledWireless) {
    const std::string drop_in = "<transparent-mode><system-ip>10.0.1.2</system-ip><system-netmask>255.255.255.0"
                                "</system-netmask><system-gateway>10.0.1.254</system-gateway>"
                                "<drop-in-mode>1</drop-in-mode></transparent-mode>";
    open_standard("", drop_in, guest(0));
    EXPECT_EQ(update(kAccessPoint, access_point(0)), 0) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(update(kAccessPoint, access_point(1)));
    EXPECT_EQ(codes(), std::vector<int>{203}) << messages();
    EXPECT_TRUE(has_error(0, "The wireless interface QV-Wireless-Access-Point cannot be enabled in drop-in mode."));
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, radio("Lab-Radio", "ath3", 7, 1).c_str(), -1));
    EXPECT_EQ(codes(), std::vector<int>{203}) << messages();
}

// A wireless interface that a branch-office gateway uses as its local
// interface cannot be disabled.
TEST_F(InterfaceWirelessChecksTest, GatewayKeepsItsWirelessInterfaceEnabled) {
    open_standard("<ike-policy-list><ike-policy><name>BOVPN-Branch</name><local-cert>"
                  "<local-if>QV-Wireless-Access-Point</local-if></local-cert></ike-policy>"
                  "<ike-policy><name>BOVPN-Other</name><local-cert><local-if>QV-Wireless-Access-Point</local-if>"
                  "</local-cert></ike-policy></ike-policy-list>");
    EXPECT_EQ(update(kAccessPoint, access_point(1)), 0) << messages();
    EXPECT_EQ(update(kGuest, guest(0)), 0) << messages();
    // On the public road the disable check of every interface kind runs
    // first and names the use.
    EXPECT_REFUSED_WITHOUT_TRACE(update(kAccessPoint, access_point(0)));
    EXPECT_EQ(codes(), std::vector<int>{152}) << messages();
    // The wireless check itself names the gateway.
    kit::record<Interface_Type> disabled(KIT_BINDING(interface), "interface");
    ASSERT_EQ(disabled.decode(access_point(0), 0), 0);
    mgmtapi_free_errs(0);
    kit::set_operation(0, kit::OP_UPDATE);
    const std::string xpath = std::string("/profile/interface-list/interface[name='") + kAccessPoint + "']";
    EXPECT_EQ(validators::interface_list_feature_validation_wireless(0, xpath.c_str(), disabled.get()), -1);
    kit::set_operation(0, kit::OP_NONE);
    EXPECT_EQ(codes(), std::vector<int>{133}) << messages();
    EXPECT_TRUE(has_error(0, "Cannot disable the wireless because it is used by Branch Office Gateway or VIF "
                             "BOVPN-Branch."))
        << messages();
}

// The guest interface's hotspot is not turned on while the interface is
// off, and its redirect URL is a web address.
TEST_F(InterfaceWirelessChecksTest, GuestHotspotRules) {
    struct row {
        const char *what;
        int stored_hotspot;  // -1: the stored guest interface has none
        std::string name, fragment;
        int code;  // 0: accepted
    } rows[] = {
        {"hotspot on, interface off", 0, kGuest, guest(0, hotspot(1)), 53},
        {"hotspot on, interface off, stored hotspot none", -1, kGuest, guest(0, hotspot(1)), 53},
        {"hotspot already on", 1, kGuest, guest(0, hotspot(1)), 0},
        {"hotspot on, interface on", 0, kGuest, guest(1, hotspot(1)), 0},
        {"ftp redirect", 1, kGuest, guest(1, hotspot(1, "ftp://portal.example.net/")), 52},
        {"empty redirect", 1, kGuest, guest(1, hotspot(1, "")), 0},
        {"https redirect", 1, kGuest, guest(1, hotspot(1, "https://portal.example.net/")), 0},
        {"ftp redirect elsewhere", 1, kAccessPoint, access_point(1, hotspot(1, "ftp://portal.example.net/")), 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_standard("", "", guest(1, r.stored_hotspot < 0 ? "" : hotspot(r.stored_hotspot)));
        // The guest interface's alias and the built-in ones, which its
        // hotspot policies name.
        for (const char *alias : {kGuest, "Any-External", "Kelbryn"})
            ASSERT_EQ(mgmtapi_add_direct(0, "/profile/alias-list", net::interface_alias(alias).c_str(), -1), 0)
                << messages();
        if (r.code == 0) {
            EXPECT_EQ(update(r.name, r.fragment), 0) << messages();
            continue;
        }
        EXPECT_REFUSED_WITHOUT_TRACE(update(r.name, r.fragment));
        EXPECT_EQ(codes(), std::vector<int>{r.code}) << messages();
    }
}

// A physical port with MAC access control turned on needs an access list.
TEST_F(InterfaceWirelessChecksTest, PortMacAccessControlNeedsMembers) {
    struct row {
        int enable;
        std::vector<acl_member> members;
        int result;
    } rows[] = {
        {1, {}, -1},
        {1, {{"printer", "00:11:22:33:44:09"}}, 0},
        {0, {}, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.enable) + "/" + std::to_string(r.members.size()));
        open_standard();
        const std::string fragment = net::physical("Trusted", 1, 1, 1, "10.0.1.1", mac_acl(r.enable, r.members));
        if (r.result == 0) {
            EXPECT_EQ(update("Trusted", fragment), 0) << messages();
            continue;
        }
        EXPECT_REFUSED_WITHOUT_TRACE(update("Trusted", fragment));
        EXPECT_EQ(codes(), std::vector<int>{349}) << messages();
        EXPECT_TRUE(has_error(0, "Interface Trusted has MAC Access Control enabled but the Access Control list is "
                                 "empty."))
            << messages();
    }
}

// The built-in IKEv2 mobile VPN's virtual address pool overlaps no address
// of an interface that is not external.
TEST_F(InterfaceWirelessChecksTest, AddressesStayOutOfTheIkev2Pool) {
    // The object as its add stores it, with its pool group of `pool`.
    auto muvpn = [](int version, const std::string &pool) {
        muvpn_stored::object vpn;
        vpn.name = muvpn_stored::kIkev2Name;
        vpn.passphrase = "v2-phrase";
        vpn.version = version;
        vpn.pool = pool;
        vpn.settings = "<kelbryn-ip>203.0.113.2</kelbryn-ip><backup-kelbryn-ip>203.0.113.3</backup-kelbryn-ip>"
                       "<tunnel-auth><auth-method>certificate</auth-method></tunnel-auth>"
                       "<all-traffic-thru-tunnel>true</all-traffic-thru-tunnel><resource-addr-list><resource-addr>"
                       "<host-ip-addr>10.0.1.7</host-ip-addr></resource-addr></resource-addr-list>";
        vpn.resource_group = muvpn_stored::host("10.0.1.7");
        muvpn_stored::lists stored;
        muvpn_stored::add(stored, vpn);
        return "<address-group-list>" + stored.address_groups + "</address-group-list>" + stored.sections();
    };
    const int v2 = 2;
    const std::string network = muvpn_stored::network("10.0.9.0", "255.255.255.0");
    struct row {
        const char *what;
        std::string stored, fragment;
        int result;
    } rows[] = {
        {"trusted inside the pool", muvpn(v2, network), net::physical("Lab", 4, 1, 1, "10.0.9.1"), -1},
        {"trusted beside the pool", muvpn(v2, network), net::physical("Lab", 4, 1, 1, "10.0.8.1"), 0},
        {"external inside the pool", muvpn(v2, network),
         net::physical("Lab", 4, 2, 1, "10.0.9.1", net::kStaticExternal), 0},
        {"a host of the pool in the subnet", muvpn(v2, muvpn_stored::host("10.0.9.77")),
         net::physical("Lab", 4, 1, 1, "10.0.9.1"), -1},
        {"an IKEv1 pool", muvpn(1, network), net::physical("Lab", 4, 1, 1, "10.0.9.1"), 0},
        {"no mobile VPN", "", net::physical("Lab", 4, 1, 1, "10.0.9.1"), 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_standard(r.stored);
        if (r.result == 0) {
            EXPECT_EQ(mgmtapi_add(0, kList, r.fragment.c_str(), -1), 0) << messages();
            continue;
        }
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, r.fragment.c_str(), -1));
        EXPECT_EQ(codes(), std::vector<int>{151}) << messages();
        EXPECT_TRUE(has_error(0, "Interface Lab address overlaps with the IKEv2 virtual IP pool")) << messages();
    }
}
