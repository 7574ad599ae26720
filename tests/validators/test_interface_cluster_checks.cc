// Interface checks against the features naming an interface: the cluster's
// management interface, the active/active cluster mode, multicast routes
// and SD-WAN actions, through the interface list's add and update.
#include <string>
#include <vector>

#include "../hooks/network_fixture.h"

namespace {

const char *const kList = "/profile/interface-list";

const std::string kDhcpExternal =
    "<external-if><external-type>2</external-type><dhcp-client><auth-token>t</auth-token></dhcp-client>"
    "<ddns>0</ddns></external-if>";

// A VLAN of the given role over eth1, with the subnet 10.0.<net>.0/24.
std::string vlan(const std::string &name, int role, int net, const std::string &extra = "") {
    return "<interface>" + el("name", name) +
           "<property>0</property><if-item-list><item><item-type>2</item-type><vlan-if>" +
           el("if-dev-name", "vlan" + std::to_string(net)) + el("vlan-id", std::to_string(net)) +
           "<member-list><member><if-num>1</if-num><if-dev-name>eth1</if-dev-name></member></member-list>" +
           el("ip", "10.0." + std::to_string(net) + ".1") + "<netmask>255.255.255.0</netmask>" +
           el("vif-property", std::to_string(role)) + extra + "</vlan-if></item></if-item-list></interface>";
}

// Port `number` as interface `name` of the given role on 10.0.<number>.0/24
// (a role 2 port without `extra` is a static external one).
std::string port(const std::string &name, int number, int role, const std::string &extra = "") {
    const std::string external = extra.empty() && role == 2 ? net::kStaticExternal : extra;
    return net::physical(name, number, role, 1, "10.0." + std::to_string(number) + ".1", external);
}

std::string cluster(int enabled, int mode, const std::string &management = "eth3") {
    return "<cluster>" + el("enabled", std::to_string(enabled)) + el("mode", std::to_string(mode)) +
           "<ha1-dev-name>eth4</ha1-dev-name><ha2-dev-name>eth5</ha2-dev-name>" + el("mgmt-dev-name", management) +
           "<ha2-enabled>0</ha2-enabled><cluster-id>1</cluster-id><progressive-vmac>1</progressive-vmac><member-list>"
           "<member><name>A</name><ha1-ip>10.0.4.1</ha1-ip><ha1-netmask>255.255.255.0</ha1-netmask>"
           "<ha2-ip>10.0.5.1</ha2-ip><ha2-netmask>255.255.255.0</ha2-netmask><mgmt-ip>172.16.0.1</mgmt-ip>"
           "<mgmt-netmask>255.255.255.0</mgmt-netmask><priority>1</priority><member-id>1234567890123</member-id>"
           "</member></member-list></cluster>";
}

std::string at(const std::string &name) { return "/profile/interface-list/interface[name='" + name + "']"; }

// The interfaces every test starts from.
std::string standard_interfaces() {
    return net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal) + port("Trusted", 1, 1) +
           port("Optional", 2, 3) + port("Mgmt", 3, 1) + vlan("Vlan-10", 1, 10);
}

}  // namespace

class InterfaceClusterChecksTest : public NetworkHookTest {
protected:
    void open_standard(const std::string &body = "", const std::string &system = "") {
        open_network(standard_interfaces(), body, system);
    }
    int update(const std::string &name, const std::string &fragment) {
        return mgmtapi_update(0, at(name).c_str(), fragment.c_str());
    }
    std::vector<int> codes() {
        std::vector<int> out;
        for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next)
            if (e->line == 0) out.push_back(e->code);
        return out;
    }
    // One row of a table: the update's result, its catalogue numbers and,
    // for a refusal, a text it records; a refusal leaves no trace.
    void expect_update(const std::string &name, const std::string &fragment, const std::vector<int> &catalogue,
                       const std::string &text = "") {
        mgmtapi_free_errs(0);
        if (catalogue.empty() && text.empty()) {
            EXPECT_EQ(update(name, fragment), 0) << messages();
            return;
        }
        EXPECT_REFUSED_WITHOUT_TRACE(update(name, fragment));
        EXPECT_EQ(codes(), catalogue) << messages();
        if (!text.empty()) {
            EXPECT_TRUE(has_error(0, text)) << messages();
        }
    }
};

struct update_row {
    const char *what;
    std::string system;  // the cluster settings
    std::string name, fragment;
    std::vector<int> catalogue;
    std::string text;
};

// While the cluster is enabled its management interface keeps an ordinary
// role and does not take a dynamic external address; a management device
// no interface owns refuses every interface validation with its reason.
TEST_F(InterfaceClusterChecksTest, ClusterManagementInterface) {
    const update_row rows[] = {
        {"stays trusted", cluster(1, 0), "Mgmt", port("Mgmt", 3, 1), {}, ""},
        {"dynamic external", cluster(1, 0), "Mgmt", port("Mgmt", 3, 2, kDhcpExternal), {442}, ""},
        {"static external", cluster(1, 0), "Mgmt", port("Mgmt", 3, 2), {}, ""},
        {"a special role", cluster(1, 0), "Mgmt", port("Mgmt", 3, 5), {152},
         "Interface 'Mgmt' has been used by cluster management interface."},
        {"cluster disabled", cluster(0, 0), "Mgmt", port("Mgmt", 3, 2, kDhcpExternal), {}, ""},
        {"another port goes dynamic", cluster(1, 0), "Optional", port("Optional", 2, 2, kDhcpExternal), {}, ""},
        {"management device owned by none", cluster(1, 0, "eth9"), "Trusted", port("Trusted", 1, 1), {},
         "cluster_mgmt_if_type_check: no interface owns the cluster management device eth9"},
    };
    for (const update_row &r : rows) {
        SCOPED_TRACE(r.what);
        open_standard("", r.system);
        expect_update(r.name, r.fragment, r.catalogue, r.text);
    }
}

// In active/active mode no physical or VLAN interface is external with
// dynamic addressing; in the other mode they may be.
TEST_F(InterfaceClusterChecksTest, ActiveActiveModeRefusesDynamicExternals) {
    const update_row rows[] = {
        {"VLAN dynamic external", cluster(1, 1), "Vlan-10", vlan("Vlan-10", 2, 10, kDhcpExternal), {444}, ""},
        {"port dynamic external", cluster(1, 1), "Optional", port("Optional", 2, 2, kDhcpExternal), {444}, ""},
        {"VLAN static external", cluster(1, 1), "Vlan-10", vlan("Vlan-10", 2, 10, net::kStaticExternal), {}, ""},
        {"active/passive", cluster(1, 0), "Vlan-10", vlan("Vlan-10", 2, 10, kDhcpExternal), {}, ""},
        {"cluster disabled", cluster(0, 1), "Vlan-10", vlan("Vlan-10", 2, 10, kDhcpExternal), {}, ""},
    };
    for (const update_row &r : rows) {
        SCOPED_TRACE(r.what);
        open_standard("", r.system);
        expect_update(r.name, r.fragment, r.catalogue, r.text);
    }
}

// An interface a multicast route uses stays trusted or optional.
TEST_F(InterfaceClusterChecksTest, MulticastRouteKeepsItsInterfaceInside) {
    const std::string routes =
        "<multicast-route><mcast-route-entry><origin-ip>10.0.1.10</origin-ip><group-ip>239.1.1.1</group-ip>"
        "<traffic-direction>0</traffic-direction><from-server><mcast-in-interface>Trusted</mcast-in-interface>"
        "</from-server></mcast-route-entry><mcast-route-entry><origin-ip>10.0.1.10</origin-ip>"
        "<group-ip>239.1.1.2</group-ip><traffic-direction>1</traffic-direction><to-client>"
        "<mcast-if-out-interface>Optional</mcast-if-out-interface></to-client></mcast-route-entry></multicast-route>";
    const update_row rows[] = {
        {"incoming interface to external", routes, "Trusted", port("Trusted", 1, 2), {357},
         "Interface 'Trusted' is used by multicast routing in the bovpn tunnel."},
        {"incoming interface to optional", routes, "Trusted", port("Trusted", 1, 3), {}, ""},
        {"outgoing interface to custom", routes, "Optional", port("Optional", 2, 8), {357},
         "Interface 'Optional' is used by multicast routing in the bovpn tunnel."},
        {"unrouted interface to external", routes, "Mgmt", port("Mgmt", 3, 2), {}, ""},
    };
    for (const update_row &r : rows) {
        SCOPED_TRACE(r.what);
        open_standard("", r.system);
        expect_update(r.name, r.fragment, r.catalogue, r.text);
    }
}

// An interface an SD-WAN action (other than "Global") lists keeps its kind
// and does not move into or out of the external role.
TEST_F(InterfaceClusterChecksTest, SdwanActionKeepsItsInterfaceType) {
    const std::string actions =
        "<sdwan-action-list><sdwan-action><name>Balance</name><if-list><if-name>Optional</if-name>"
        "<if-name>External</if-name><if-name>New</if-name></if-list></sdwan-action><sdwan-action><name>Global</name>"
        "<if-list><if-name>Trusted</if-name></if-list></sdwan-action></sdwan-action-list>";
    const update_row rows[] = {
        {"optional to trusted", "", "Optional", port("Optional", 2, 1), {}, ""},
        {"optional to external", "", "Optional", port("Optional", 2, 2), {586}, ""},
        {"external to trusted", "", "External", port("External", 0, 1), {586}, ""},
        {"optional to a special role", "", "Optional", port("Optional", 2, 6), {586}, ""},
        {"port to VLAN", "", "Optional", vlan("Optional", 3, 2), {},
         "interface_list_feature_validation_sdwan: interface Optional is used by an SD-WAN action and cannot "
         "change its kind"},
        {"listed only by Global", "", "Trusted", port("Trusted", 1, 2), {}, ""},
    };
    for (const update_row &r : rows) {
        SCOPED_TRACE(r.what);
        open_standard(actions, r.system);
        expect_update(r.name, r.fragment, r.catalogue, r.text);
    }
    // A new interface that an action already names has nothing to compare with.
    open_standard(actions);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, port("New", 6, 1).c_str(), -1));
    EXPECT_TRUE(codes().empty()) << messages();
    EXPECT_TRUE(has_error(0, "interface_list_feature_validation_sdwan: interface New is used by an SD-WAN action and "
                             "has no stored version to compare with"))
        << messages();
}
