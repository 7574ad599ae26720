// The services that keep the sections naming interfaces in step with the
// interface list, called as the interface callbacks call them.
#include <functional>
#include <string>
#include <vector>

#include "mgmtapi/hooks/network/interface_upkeep.h"
#include "mgmtapi/hooks/vpn/sslvpn_local_routes.h"
#include "network_fixture.h"

namespace {

using net::static_arp;
using net::probe;
using net::ddns;

using namespace hooks;

// ---- Builders ---------------------------------------------------------------------

std::string replaced(std::string text, const std::string &from, const std::string &to) {
    // Only the first occurrence is replaced, and a `from` that is not found leaves the text as it
    // was without any error. A section name misspelt by a caller therefore shows up only through
    // the checks that depend on it.
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// An interface of item type 12 tied to `primary` by associated-if-name. Its device is fixed as
// ppp1, so a second one in the same configuration would carry the same device name.
std::string secondary_pppoe(const std::string &name, const std::string &primary) {
    return "<interface>" + el("name", name) +
           "<property>0</property><if-item-list><item><item-type>12</item-type><secondary-pppoe-if>"
           "<if-num>0</if-num><if-dev-name>ppp1</if-dev-name><mtu>1492</mtu>" +
           el("associated-if-name", primary) +
           "<pppoe-client><user-name>u</user-name><password>p</password><dial-on-demand>0</dial-on-demand>"
           "<idle-timeout>20</idle-timeout><retry-delay>60</retry-delay><retry-enable>1</retry-enable>"
           "<retry-num>6</retry-num><retry-interval>10</retry-interval><unique>0</unique>"
           "<static-ip-enable>0</static-ip-enable><auth-retry>3</auth-retry><auth-timeout>20</auth-timeout>"
           "</pppoe-client></secondary-pppoe-if></item></if-item-list></interface>";
}

// The item holds a modem element where the net::physical interfaces hold a physical-if. The tests
// use it both as a further way out and as an interface of a kind that has no delegated prefix.
std::string modem_interface() {
    return "<interface><name>Modem</name><property>0</property><if-item-list><item><item-type>8</item-type>"
           "<modem>modem0</modem></item></if-item-list></interface>";
}

std::string external(const std::string &name, int number, const std::string &gateway = "") {
    // An empty gateway leaves the default-gateway element out altogether instead of writing an
    // empty one.
    std::string extra = gateway.empty() ? "" : el("default-gateway", gateway);
    return net::physical(name, number, 2, 1, "203.0.113." + std::to_string(number + 1), extra + net::kStaticExternal);
}

// One value serves for the three sticky timers, so a test can check them in a loop against a
// single expected number.
std::string multi_wan(int algorithm, int timers) {
    const std::string t = std::to_string(timers);
    return "<multi-wan>" + el("tcp-sticky-timer", t) + el("udp-sticky-timer", t) + el("others-sticky-timer", t) +
           "<failback-grace-period>0</failback-grace-period>" + el("algorithm", std::to_string(algorithm)) +
           "</multi-wan>";
}

std::string secondary_ips(const std::string &ip, const std::string &mask) {
    return "<secondary-ip-list><secondary-ip>" + el("ip", ip) + el("netmask", mask) +
           "</secondary-ip></secondary-ip-list>";
}

// The three flags are the conditions the route refresh looks at: it rebuilds with enable 1,
// redirect 0 and use_routes 1. `routes` is ready-made XML placed unchanged inside local-routes,
// and it stands for what an earlier run left there.
std::string sslvpn(int enable, int redirect, int use_routes, const std::string &routes = "") {
    return "<sslvpn-list><sslvpn><name>SSL-VPN</name>" + el("enable", std::to_string(enable)) +
           "<gateway><ip-domain-list><ip-domain>203.0.113.2</ip-domain></ip-domain-list><port>443</port><mtu>1500</mtu>"
           "<protocol>2</protocol><compression>0</compression><reneg-datachannel>28800</reneg-datachannel></gateway>"
           "<auth><dh>1</dh><hash>3</hash><cipher>5</cipher><force-auth-reconnect>0</force-auth-reconnect><require-client-cert>1</require-client-cert>"
           "</auth><peer><local-routes>" +
           routes + "</local-routes><pool-list/>" + el("redirect-gateway", std::to_string(redirect)) +
           el("use-kelbryn-routes", std::to_string(use_routes)) + "</peer></sslvpn></sslvpn-list>";
}

// Address and mask are written as given, so an address may have host bits set. The SSL VPN test
// relies on that to see the mask applied.
std::string route_entry(const std::string &address, const std::string &mask) {
    return "<route-entry>" + el("dest-address", address) + el("mask", mask) +
           "<gateway-ip>10.0.1.254</gateway-ip><port-type>0</port-type><metric>1</metric><card-id>0</card-id>"
           "</route-entry>";
}

// The monitored devices keep the order of the vector, which the tests compare against. The other
// fields are fixed so that the section is complete; only the enabled flag and this list vary.
std::string cluster(int enabled, const std::vector<std::string> &devices) {
    std::string list;
    for (const std::string &d : devices) list += el("monitor-dev", d);
    return "<cluster>" + el("enabled", std::to_string(enabled)) +
           "<mode>0</mode><ha2-enabled>0</ha2-enabled><ha1-dev-name>eth6</ha1-dev-name><ha2-dev-name>eth7</ha2-dev-name>"
           "<mgmt-dev-name>eth1</mgmt-dev-name><cluster-id>1</cluster-id><monitor-dev-list>" + list +
           "</monitor-dev-list><progressive-vmac>1</progressive-vmac><member-list>"
           "<member><name>m1</name><ha1-ip>0.0.0.0</ha1-ip><ha1-netmask>0.0.0.0</ha1-netmask><ha2-ip>0.0.0.0</ha2-ip><ha2-netmask>0.0.0.0</ha2-netmask><mgmt-ip>0.0.0.0</mgmt-ip><mgmt-netmask>0.0.0.0</mgmt-netmask><priority>1</priority><member-id>1234567890123</member-id></member>"
           "</member-list></cluster>";
}




// There are two separate switches here: the section's own, written as 1, and the schedule's,
// written as true. The removal test needs both on to show that only the second one is turned off.
std::string discovery(const std::vector<std::string> &devices) {
    std::string list;
    for (const std::string &d : devices) list += el("if-name", d);
    return "<network-discovery><enabled>1</enabled><if-list>" + list +
           "</if-list><schedule><enabled>true</enabled><schedule><continuous><report-time>10:00</report-time>"
           "</continuous></schedule></schedule></network-discovery>";
}

// An interface as the callbacks hand it to the services.
class interface_record {
public:
    // decode is tried only on a valid record. Any other outcome leaves a status that is not 0,
    // which get() turns into a null pointer.
    explicit interface_record(const std::string &xml) : record_(KIT_BINDING(interface), "interface") {
        status_ = record_.valid() ? record_.decode(xml) : -1;
    }
    // The tests assert that this is not null before they use it, because the services answer a
    // null interface with -1 and a failed decode would look like a failure of the service.
    const Interface_Type *get() const { return status_ == 0 ? record_.get() : nullptr; }

private:
    kit::record<Interface_Type> record_;
    int status_;
};

// Common ground for the tests below: open_upkeep starts a configuration on session 0, the test
// calls one service, and text or texts reads the stored result back by XPath. Tests that need a
// configuration without the usual sections call start themselves.
class InterfaceUpkeep : public NetworkHookTest {
protected:
    // `startup` replaces start-up sections ("<sslvpn-list/>", ...) of the
    // configuration. Records of interfaces are made while it is open.
    void open_upkeep(const std::string &interfaces, const std::string &body = "", const std::string &system = "",
                     const std::vector<std::pair<std::string, std::string>> &startup = {}) {
        // A multi-wan section of the test's own replaces the fixture's.
        std::string sections = net::kNetworkSystem;
        const std::string wan_end = "</multi-wan>";
        // The cut runs from the start of the fixture's sections to the end of its multi-wan, so
        // whatever stands before that end tag goes too. Without the cut the configuration would
        // hold two multi-wan sections, since `system` is appended below.
        if (system.find("<multi-wan>") != std::string::npos)
            sections = sections.substr(sections.find(wan_end) + wan_end.size());
        std::string config = config_with("<interface-list>" + interfaces + "</interface-list>" + net::kNetworkBody + body,
                                         sections + system);
        // The replacements run one after another on the finished text, so a later pair also sees
        // what an earlier one put in. Each pair changes one place at most.
        for (const auto &[from, to] : startup) config = replaced(config, from, to);
        // A fatal assertion needs a function that returns void. When it fails it leaves this
        // helper only, and the calling test carries on with its next statement.
        ASSERT_EQ(start(config), 0);
        // Messages left over from starting are dropped, so that a later messages() speaks of the
        // service under test.
        mgmtapi_free_errs(0);
    }
    std::string text(const std::string &xpath) { return read((xpath + "/text()").c_str()); }
    std::vector<std::string> texts(const std::string &xpath) {
        std::vector<std::string> out;
        // XPath counts from 1. The parentheses make the index apply to the whole result in
        // document order: (…/gateway/if-name)[2] is the name in the second gateway, while
        // …/gateway/if-name[2] would look for a second name inside one gateway and find nothing.
        // No match gives an empty vector.
        for (int i = 1; i <= count(xpath); ++i) out.push_back(text("(" + xpath + ")[" + std::to_string(i) + "]"));
        return out;
    }
};

using strings = std::vector<std::string>;

// ---- Multi-WAN and "LBIG" -----------------------------------------------------------

TEST_F(InterfaceUpkeep, MultiWanKeepsAChosenAlgorithmAndClearsWhenInactive) {
    // Active with algorithm 0 means nothing was chosen, so 2 and timers of 180 are filled in.
    // Active with 4 keeps both the 4 and the timers of 7. Inactive sets everything to 0, whether
    // or not an algorithm had been chosen.
    struct row {
        int algorithm, active, expect_algorithm, expect_timers;
    } rows[] = {{0, 1, 2, 180}, {4, 1, 4, 7}, {4, 0, 0, 0}, {0, 0, 0, 0}};
    for (const row &r : rows) {
        // The timers start at 7, which is neither 0 nor 180, so kept, defaulted and cleared values
        // can be told apart. The only interface is a trusted one: the refresh goes by the `active`
        // argument and not by counting interfaces itself.
        std::string config = config_with("<interface-list>" + net::physical("Trusted", 1) + "</interface-list>",
                                         multi_wan(r.algorithm, 7));
        ASSERT_EQ(start(config), 0);
        EXPECT_EQ(multi_wan_refresh(0, r.active), 0) << messages();
        EXPECT_EQ(text("/profile/system-parameters/multi-wan/algorithm"), std::to_string(r.expect_algorithm));
        for (const char *timer : {"tcp-sticky-timer", "udp-sticky-timer", "others-sticky-timer"})
            EXPECT_EQ(text(std::string("/profile/system-parameters/multi-wan/") + timer),
                      std::to_string(r.expect_timers))
                << r.algorithm << " " << r.active;
        mgmtapi_close(0);
    }
}

TEST_F(InterfaceUpkeep, MultiWanRefreshWithoutTheSectionFails) {
    // This goes round open_upkeep on purpose, as that would bring in the fixture's own multi-wan
    // section and the refresh would find one.
    ASSERT_EQ(start(config_with("<interface-list>" + net::physical("Trusted", 1) + "</interface-list>")), 0);
    EXPECT_EQ(multi_wan_refresh(0, 1), -1);
    EXPECT_NE(messages().find("Failed to get multi-wan."), std::string::npos);
}

TEST_F(InterfaceUpkeep, SecondaryPppoeMakesMultiWanActiveWithoutAGateway) {
    // There is just one external port, and the secondary PPPoE on top of it is what makes the
    // count reach multi-WAN. It counts for multi_wan_active but gets no entry in the gateway list,
    // which names External alone.
    open_upkeep(external("External", 0, "203.0.113.254") + secondary_pppoe("Second", "External"), "", multi_wan(2, 180));
    EXPECT_EQ(multi_wan_active(0), 1);
    ASSERT_EQ(load_balance_refresh(0, LB_REBUILD_NEW, nullptr), 0) << messages();
    EXPECT_EQ(texts("/profile/load-balance-list/load-balance[name='LBIG']/gateway-list/gateway/if-name"),
              strings{"External"});
    // The address is the interface's default-gateway, not its own 203.0.113.1.
    EXPECT_EQ(text("/profile/load-balance-list/load-balance[name='LBIG']/gateway-list/gateway/ip"), "203.0.113.254");
    // Without its last gateway the group goes.
    ASSERT_EQ(load_balance_refresh(0, LB_GATEWAY_REMOVE, "External"), 0) << messages();
    EXPECT_EQ(count("/profile/load-balance-list/load-balance"), 0);
}

TEST_F(InterfaceUpkeep, ModemMakesMultiWanActiveAndAddsItsGateway) {
    // Unlike the secondary PPPoE, a modem both counts as a way out and receives a gateway entry.
    // The entries come in the order of the interface list.
    open_upkeep(external("External", 0) + modem_interface(), "", multi_wan(2, 180));
    EXPECT_EQ(multi_wan_active(0), 1);
    ASSERT_EQ(load_balance_refresh(0, LB_REBUILD, nullptr), 0) << messages();
    EXPECT_EQ(texts("/profile/load-balance-list/load-balance/gateway-list/gateway/if-name"),
              (strings{"External", "Modem"}));
}

TEST_F(InterfaceUpkeep, OneExternalInterfaceIsNoMultiWan) {
    // "Off" has the external role but is disabled, so one usable external interface remains and
    // the answer is 0.
    open_upkeep(external("External", 0) + net::physical("Trusted", 1) + net::physical("Off", 2, 2, 0));
    EXPECT_EQ(multi_wan_active(0), 0);
}

// The answer follows every change of the stored interfaces, the ones a
// refused call takes back and a commit included.
TEST_F(InterfaceUpkeep, MultiWanFollowsEachChangeOfTheStoredInterfaces) {
    // The start is one enabled external port, one trusted port and one disabled external port.
    // Each step below changes that state and leaves it to the next, so steps cannot be reordered
    // or dropped without working out the expected values again.
    open_upkeep(external("External", 0) + net::physical("Trusted", 1) + net::physical("Off", 2, 2, 0));
    const auto at = [](const char *name) { return std::string("/profile/interface-list/interface[name='") + name + "']"; };
    // The whole interface is replaced by the given one, which lets a step change role or enabled
    // state by handing over a new description under the same name.
    const auto put = [&](const char *name, const std::string &interface) {
        return mgmtapi_update_direct(0, at(name).c_str(), interface.c_str());
    };
    // `change` returns 0 when the step went as planned, and `active` is what multi_wan_active must
    // then say. For example, putting the external port back gives 0, as Trusted is still trusted
    // and Off still disabled; making Trusted external brings the count to two and the answer to 1.
    struct step {
        const char *what;
        std::function<int()> change;
        int active;
    } steps[] = {
        {"an external port enabled", [&] { return put("Off", external("Off", 2)); }, 1},
        {"and disabled again", [&] { return put("Off", net::physical("Off", 2, 2, 0)); }, 0},
        {"a second external port added",
         [&] { return mgmtapi_add(0, "/profile/interface-list", external("Wan9", 9).c_str(), -1); }, 1},
        {"and removed", [&] { return mgmtapi_delete(0, at("Wan9").c_str()); }, 0},
        {"the external port replaced by a trusted one",
         [&] { return put("External", net::physical("External", 0)); }, 0},
        {"the external port back", [&] { return put("External", external("External", 0)); }, 0},
        {"and a second one", [&] { return put("Trusted", external("Trusted", 1)); }, 1},
        {"committed", [&] { return mgmtapi_commit(0); }, 1},
        {"an external port added and taken back by its refused alias",
         [&] {
             // Adding an interface also writes its alias. Refusing that write makes the add fail
             // after the interface itself was put in, so it has to be taken out again.
             refuse_writes_into("alias-list");
             const int refused = mgmtapi_add(0, "/profile/interface-list", external("WanC", 4).c_str(), -1);
             // The override has to be lifted before the next step, whose own write must not meet
             // it.
             validator_table_override(nullptr);
             // The sense is turned round here: success means that the add was refused and WanC is
             // gone, because the loop expects 0 from every step. External and Trusted are still
             // external at this point, so the answer stays 1.
             return refused == 0 || count(at("WanC")) != 0 ? -1 : 0;
         },
         1},
        {"one of two external ports disabled", [&] { return put("Trusted", net::physical("Trusted", 1, 2, 0)); }, 0},
    };
    for (const step &st : steps) {
        SCOPED_TRACE(st.what);
        // A failed step ends the test, since the expected values of later steps assume that it
        // took effect.
        ASSERT_EQ(st.change(), 0) << messages();
        EXPECT_EQ(multi_wan_active(0), st.active);
    }
}

TEST_F(InterfaceUpkeep, LoadBalanceGroupRebuildRemoveAndDelete) {
    // Two external ports, one with a default gateway and one without, and an external VLAN belong
    // in the group; the trusted port does not. Algorithm 4 differs from the default of 2, so
    // finding it in the group shows that it was taken from multi-wan.
    open_upkeep(external("WanA", 0, "203.0.113.254") + external("WanB", 3) + net::physical("Trusted", 1) +
                    net::vlan("Vlan", 2, net::kStaticExternal),
                "", multi_wan(4, 0));
    const std::string group = "/profile/load-balance-list/load-balance[name='LBIG']";
    ASSERT_EQ(load_balance_refresh(0, LB_REBUILD, nullptr), 0) << messages();
    EXPECT_EQ(texts(group + "/gateway-list/gateway/if-name"), (strings{"WanA", "WanB", "Vlan"}));
    EXPECT_EQ(text(group + "/algorithm"), "4");
    EXPECT_EQ(text(group + "/property"), "0");
    // WanB has no default-gateway, yet its entry still carries an ip element. Only its presence is
    // checked, not its value.
    EXPECT_EQ(count(group + "/gateway-list/gateway[if-name='WanB']/ip"), 1);

    // Rebuilding again replaces the group instead of adding a second one.
    ASSERT_EQ(load_balance_refresh(0, LB_DELETE_REBUILD, nullptr), 0) << messages();
    EXPECT_EQ(count("/profile/load-balance-list/load-balance"), 1);

    ASSERT_EQ(load_balance_refresh(0, LB_GATEWAY_REMOVE, "WanB"), 0) << messages();
    EXPECT_EQ(texts(group + "/gateway-list/gateway/if-name"), (strings{"WanA", "Vlan"}));
    // An interface without a gateway there changes nothing.
    std::string before = saved();
    EXPECT_EQ(load_balance_refresh(0, LB_GATEWAY_REMOVE, "Trusted"), 0);
    EXPECT_EQ(saved(), before);

    ASSERT_EQ(load_balance_refresh(0, LB_DELETE, nullptr), 0) << messages();
    EXPECT_EQ(count(group), 0);
    // Deleting is also called when there may be no group, so its absence counts as success.
    EXPECT_EQ(load_balance_refresh(0, LB_DELETE, nullptr), 0) << "deleting an absent group";
    EXPECT_EQ(load_balance_refresh(0, LB_NOTHING, nullptr), 0);
    // LB_NOTHING succeeds as well, and it must not bring the deleted group back.
    EXPECT_EQ(count(group), 0);
}

TEST_F(InterfaceUpkeep, LoadBalanceRebuildWithoutExternalInterfacesFails) {
    // With no external interface the gateway list would be empty. The rebuild then fails and
    // leaves no group behind, instead of storing one without gateways.
    open_upkeep(net::physical("Trusted", 1));
    EXPECT_EQ(load_balance_refresh(0, LB_REBUILD, nullptr), -1);
    EXPECT_NE(messages().find("Failed to update load-balance gateway list"), std::string::npos);
    EXPECT_EQ(count("/profile/load-balance-list/load-balance"), 0);
}

// A write the configuration refuses fails the service with its reason.
TEST_F(InterfaceUpkeep, RefusedWritesFailTheService) {
    const std::string bond = net::aggregated("Bond", 1, "bond0");
    const std::string routes = "<route>" + route_entry("0.0.0.0", "0.0.0.0") + "</route>";
    // `step` is the element whose writes are refused, `system` gives the service something to
    // change there, and `reason` is the text that must reach the caller. Without something to
    // change, a service would succeed without writing and the refusal would never be met. The
    // calls capture nothing, which lets them be plain function pointers.
    struct row {
        const char *step;
        std::string system;
        int (*call)(int session, const Interface_Type *bond);
        const char *reason;
    } rows[] = {
        {"multi-wan", "", [](int s, const Interface_Type *) { return multi_wan_refresh(s, 1); }, "Failed to update multi-wan."},
        {"route", multi_wan(0, 0) + routes, [](int s, const Interface_Type *) { return default_routes_remove(s); },
         "Failed to delete the default route"},
        {"cluster", cluster(1, {"eth8"}),
         [](int s, const Interface_Type *b) { return cluster_monitor_update(s, b, CLUSTER_MONITOR_ADD); },
         "failed to update cluster monitor list"},
        {"network-discovery", discovery({"bond0"}),
         [](int s, const Interface_Type *b) { return network_discovery_remove(s, b); },
         "Failed to update network discovery"},
    };
    for (const row &r : rows) {
        // External is there for the route row: default_routes_remove leaves the routes alone
        // unless there is an external interface.
        open_upkeep(bond + external("External", 0), "", r.system);
        {
            // The inner block ends the record's life before mgmtapi_close below, as records are
            // made only while a configuration is open.
            interface_record aggregated(bond);
            ASSERT_NE(aggregated.get(), nullptr);
            refuse_writes_into(r.step);
            // The copy is taken after the refusal is set up and just before the call, so the
            // comparison covers the service alone: a refused write must leave nothing half done.
            std::string before = saved();
            EXPECT_NE(r.call(0, aggregated.get()), 0) << r.step;
            EXPECT_EQ(saved(), before) << r.step;
            EXPECT_NE(messages().find(r.reason), std::string::npos) << r.step;
            // Lifted before the next round opens its configuration, which would otherwise start
            // under this round's refusal.
            validator_table_override(nullptr);
        }
        mgmtapi_close(0);
    }
}

// ---- Aliases and default routes ------------------------------------------------------

TEST_F(InterfaceUpkeep, BuiltinAliasPutEnsureAndRemove) {
    open_upkeep(net::physical("Trusted", 1));
    const std::string alias = "/profile/alias-list/alias[name='Trusted']";
    // The list has no such alias yet, so this call creates it: property 2, and a single member
    // that covers any address on the interface.
    ASSERT_EQ(builtin_alias_ensure(0, "Trusted"), 0) << messages();
    EXPECT_EQ(text(alias + "/description"), "Built-in alias");
    EXPECT_EQ(text(alias + "/property"), "2");
    EXPECT_EQ(text(alias + "/alias-member-list/alias-member/interface"), "Trusted");
    EXPECT_EQ(text(alias + "/alias-member-list/alias-member/address"), "Any");

    // Put overwrites where ensure does not. The alias keeps its place as the only one, and its
    // property goes from 2 to 128.
    ASSERT_EQ(builtin_alias_put(0, "Trusted", 128), 0) << messages();
    EXPECT_EQ(count("/profile/alias-list/alias"), 1);
    EXPECT_EQ(text(alias + "/property"), "128");
    // An existing alias is left as it is.
    ASSERT_EQ(builtin_alias_ensure(0, "Trusted"), 0);
    EXPECT_EQ(text(alias + "/property"), "128");

    ASSERT_EQ(builtin_alias_remove(0, "Trusted"), 0) << messages();
    EXPECT_EQ(count(alias), 0);
    // Removing an alias that is already gone succeeds, while an empty or null name is refused with
    // -1.
    EXPECT_EQ(builtin_alias_remove(0, "Trusted"), 0);
    EXPECT_EQ(builtin_alias_put(0, "", 2), -1);
    EXPECT_EQ(builtin_alias_remove(0, nullptr), -1);
}

TEST_F(InterfaceUpkeep, DefaultRoutesGoOnlyWithAnExternalInterface) {
    const std::string routes = "<route>" + route_entry("0.0.0.0", "0.0.0.0") + route_entry("10.9.0.0", "255.255.0.0") +
                               "</route>";
    for (bool with_external : {false, true}) {
        std::string config = config_with(
            "<interface-list>" + net::physical("Trusted", 1) + (with_external ? external("External", 0) : "") +
                "</interface-list>",
            multi_wan(0, 0) + routes);
        ASSERT_EQ(start(config), 0);
        EXPECT_EQ(default_routes_remove(0), 0) << messages();
        // Without an external interface the call still returns 0 but keeps both entries, so the
        // return value alone does not tell whether anything was removed.
        EXPECT_EQ(texts("/profile/system-parameters/route/route-entry/dest-address"),
                  with_external ? strings{"10.9.0.0"} : (strings{"0.0.0.0", "10.9.0.0"}));
        // Nothing left to remove is no failure.
        EXPECT_EQ(default_routes_remove(0), 0);
        mgmtapi_close(0);
    }
}

// ---- SSL VPN local routes --------------------------------------------------------------

TEST_F(InterfaceUpkeep, SslVpnRefreshLeavesObjectsItDoesNotRoute) {
    const std::string stale = "<route><ip>192.0.2.0</ip><netmask>255.255.255.0</netmask></route>";
    // Apart from the first row, which has no SSL-VPN at all, each row breaks exactly one condition
    // for a rebuild: enable is 0, redirect is 1, or use_routes is 0.
    struct row {
        const char *label;
        std::string section;
    } rows[] = {
        {"no SSL-VPN", "<sslvpn-list/>"},
        {"disabled", sslvpn(0, 0, 1, stale)},
        {"redirects the gateway", sslvpn(1, 1, 1, stale)},
        {"own routes", sslvpn(1, 0, 0, stale)},
    };
    for (const row &r : rows) {
        std::string config =
            replaced(config_with("<interface-list>" + net::physical("Trusted", 1, 1, 1, "10.0.1.1") + "</interface-list>",
                                 net::kNetworkSystem),
                     "<sslvpn-list/>", r.section);
        ASSERT_EQ(start(config), 0) << r.label;
        std::string before = saved();
        EXPECT_EQ(sslvpn_local_routes_refresh(0), 0) << r.label << messages();
        EXPECT_EQ(saved(), before) << r.label;
        mgmtapi_close(0);
    }
}

TEST_F(InterfaceUpkeep, SslVpnRefreshRebuildsTheLocalRoutes) {
    const std::string interfaces =
        net::physical("Trusted", 1, 1, 1, "10.0.1.1", secondary_ips("10.0.2.1", "255.255.0.0")) +
        net::physical("Optional", 2, 3, 1, "10.0.1.9") +     // the same network again
        net::physical("Disabled", 3, 1, 0, "10.0.3.1") +     // not enabled
        external("External", 0) +                            // not internal
        net::vlan("Vlan", 8, "") +                           // custom role, 0.0.0.0/24
        net::aggregated("Bond", 2);                          // external
    const std::string routes = "<route>" + route_entry("172.16.5.7", "255.255.0.0") +
                               route_entry("172.16.5.7", "255.255.0.0") + "</route>";
    std::string config =
        replaced(config_with("<interface-list>" + interfaces + "</interface-list>", multi_wan(0, 0) + routes),
                 "<sslvpn-list/>",
                 sslvpn(1, 0, 1, "<route><ip>192.0.2.0</ip><netmask>255.255.255.0</netmask></route>"));
    ASSERT_EQ(start(config), 0);
    ASSERT_EQ(sslvpn_local_routes_refresh(0), 0) << messages();
    const std::string peer = "/profile/sslvpn-list/sslvpn[name='SSL-VPN']/peer/local-routes/route";
    EXPECT_EQ(texts(peer + "/ip"), (strings{"10.0.1.0", "10.0.0.0", "0.0.0.0", "172.16.0.0", "172.16.0.0"}));
    EXPECT_EQ(texts(peer + "/netmask"), (strings{"255.255.255.0", "255.255.0.0", "255.255.255.0", "255.255.0.0",
                                                 "255.255.0.0"}));
    // Run again, the same routes.
    std::string once = saved();
    // As the list starts afresh on each run, the doubled static route stays at two entries and
    // does not grow.
    ASSERT_EQ(sslvpn_local_routes_refresh(0), 0) << messages();
    EXPECT_EQ(saved(), once);
}

TEST_F(InterfaceUpkeep, SslVpnRoutesStayInDropInMode) {
    // The SSL-VPN meets the conditions for a rebuild, so the transparent-mode section is what
    // holds it back. Its drop-in-mode is 0 here, and the routes stay even so.
    std::string config = replaced(
        config_with("<interface-list>" + net::physical("Trusted", 1, 1, 1, "10.0.1.1") + "</interface-list>",
                    net::kNetworkSystem + "<transparent-mode><drop-in-mode>0</drop-in-mode></transparent-mode>"),
        "<sslvpn-list/>", sslvpn(1, 0, 1, "<route><ip>192.0.2.0</ip><netmask>255.255.255.0</netmask></route>"));
    ASSERT_EQ(start(config), 0);
    // The build function is called directly on a decoded copy of the stored section, so its effect
    // is read from the record in memory and not from the configuration.
    kit::record<Sslvpn_Type> vpn(KIT_BINDING(sslvpn), "sslvpn");
    ASSERT_EQ(vpn.decode(read("/profile/sslvpn-list/sslvpn")), 0);
    ASSERT_EQ(sslvpn_local_routes_build(0, vpn.get()), 0) << messages();
    // This has to be a fatal check, since the first element of the list is dereferenced right
    // after it.
    ASSERT_EQ(vpn->peer.local_routes._elemList.count, 1u) << "left as they were";
    // The list holds untyped data pointers, so the cast must name the element type of
    // local_routes.
    auto *kept = static_cast<const ip_netmask *>(vpn->peer.local_routes._elemList.head->data);
    EXPECT_STREQ(kit::text_of(kept->ip), "192.0.2.0");
}

// ---- Cluster monitored devices ------------------------------------------------------------

TEST_F(InterfaceUpkeep, ClusterMonitorListFollowsAggregatedInterfaces) {
    // The members eth8 and eth9 are also in the monitored list below, next to eth1, which belongs
    // to no bond.
    const std::string bond = net::aggregated(
        "Bond", 1, "bond0", "<member><if-dev-name>eth8</if-dev-name></member><member><if-dev-name>eth9</if-dev-name></member>");
    const std::string devices = "/profile/system-parameters/cluster/monitor-dev-list/monitor-dev";
    open_upkeep(net::physical("Trusted", 1) + net::physical("Optional", 2, 3) + bond, "", cluster(1, {"eth1", "eth8", "eth9"}));
    interface_record aggregated(bond), plain(net::physical("Trusted", 1));
    ASSERT_NE(aggregated.get(), nullptr);
    ASSERT_NE(plain.get(), nullptr);
    ASSERT_EQ(cluster_monitor_update(0, aggregated.get(), CLUSTER_MONITOR_ADD), 0) << messages();
    // Adding the bond takes its members out and puts bond0 in their place, so a link is not
    // watched both alone and as part of the bond. Removing it does the reverse and gives the
    // members back; eth1 is untouched by either.
    EXPECT_EQ(texts(devices), (strings{"eth1", "bond0"}));
    ASSERT_EQ(cluster_monitor_update(0, aggregated.get(), CLUSTER_MONITOR_REMOVE), 0) << messages();
    EXPECT_EQ(texts(devices), (strings{"eth1", "eth8", "eth9"}));
    std::string before = saved();
    EXPECT_EQ(cluster_monitor_update(0, plain.get(), CLUSTER_MONITOR_ADD), 0);
    EXPECT_EQ(saved(), before) << "only aggregated interfaces are monitored as one";
    EXPECT_EQ(cluster_monitor_update(0, nullptr, CLUSTER_MONITOR_ADD), -1);
}

TEST_F(InterfaceUpkeep, ClusterMonitorListIsUntouchedWhenClusteringIsOff) {
    const std::string bond = net::aggregated("Bond", 1, "bond0");
    // eth8 in the list and a bond in the interfaces give both actions something they could change,
    // so an unchanged configuration shows that the enabled flag of 0 stopped them.
    open_upkeep(bond, "", cluster(0, {"eth8"}));
    interface_record aggregated(bond);
    ASSERT_NE(aggregated.get(), nullptr);
    std::string before = saved();
    EXPECT_EQ(cluster_monitor_update(0, aggregated.get(), CLUSTER_MONITOR_ADD), 0);
    EXPECT_EQ(cluster_monitor_update(0, aggregated.get(), CLUSTER_MONITOR_REMOVE), 0);
    EXPECT_EQ(saved(), before);
}

TEST_F(InterfaceUpkeep, ClusterMonitorListRefusesAFullList) {
    strings full;
    // This gives eth10 to eth57, which fills the 48 places.
    for (int i = 0; i < 48; ++i) full.push_back("eth" + std::to_string(i + 10));
    open_upkeep(net::physical("Trusted", 1), "", cluster(1, full));
    // The member eth1 is not in the list, so taking members out frees no place and bond0 would be
    // the 49th entry. The bond is not among the stored interfaces either: the service works from
    // the record it is given.
    interface_record aggregated(net::aggregated("Bond", 1, "bond0", "<member><if-dev-name>eth1</if-dev-name></member>"));
    ASSERT_NE(aggregated.get(), nullptr);
    std::string before = saved();
    EXPECT_EQ(cluster_monitor_update(0, aggregated.get(), CLUSTER_MONITOR_ADD), -1);
    EXPECT_EQ(saved(), before);
    EXPECT_NE(messages().find("at most 48"), std::string::npos);
}

// ---- Static ARP, IPv6 prefixes, probes, dynamic DNS, discovery, multicast -----------------

TEST_F(InterfaceUpkeep, StaticArpEntriesFollowTheirInterface) {
    // Two entries for Trusted with another between them show that the rename goes through the
    // whole list and keeps its order.
    const std::string entries = "<static-arp-list>" + static_arp("10.0.1.5", "Trusted") +
                                static_arp("10.0.1.6", "Other") + static_arp("10.0.1.7", "Trusted") +
                                "</static-arp-list>";
    const std::string names = "/profile/system-parameters/static-arp-list/static-arp/if-name";
    // The interfaces as they stand once renamed: each entry written names one.
    open_upkeep(net::physical("Trusted", 1) + net::physical("Inside", 2) + net::physical("Other", 3), "", "",
                {{"<static-arp-list/>", entries}});
    ASSERT_EQ(static_arp_rename(0, "Trusted", "Inside"), 0) << messages();
    EXPECT_EQ(texts(names), (strings{"Inside", "Other", "Inside"}));
    // A null new name means removal. Both renamed entries go at once, as they now share the name
    // Inside.
    ASSERT_EQ(static_arp_rename(0, "Inside", nullptr), 0) << messages();
    EXPECT_EQ(texts(names), strings{"Other"});
    std::string before = saved();
    // A name that no entry uses is no failure, but a null old name is.
    EXPECT_EQ(static_arp_rename(0, "Missing", "X"), 0);
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(static_arp_rename(0, nullptr, "X"), -1);
}

TEST_F(InterfaceUpkeep, DelegatedPrefixFollowsTheInterface) {
    // The dhcp6-client-pd element is the request for a delegated prefix. Apart from this IPv6
    // block, the two External records below are the same.
    const std::string pd =
        "<ip6-if><mtu>1500</mtu><external-if><external-type>1</external-type><autoconf>0</autoconf>"
        "<dhcp6-client-pd><rapid-commit>0</rapid-commit></dhcp6-client-pd></external-if></ip6-if>";
    // The prefix is named after the device, not the interface: External has number 0, hence eth0
    // and eth0_prefix.
    const std::string prefix = "/profile/system-parameters/ip6-prefix-list/ip6-prefix[prefix-name='eth0_prefix']";
    open_upkeep(external("External", 0));
    // The stored interface is not changed in this test. What the sync does depends on the record
    // passed in, so one stored External can play both with and without delegation.
    interface_record delegated(net::physical("External", 0, 2, 1, "203.0.113.1", net::kStaticExternal + pd));
    interface_record plain(net::physical("External", 0, 2, 1, "203.0.113.1", net::kStaticExternal));
    interface_record modem(modem_interface());
    ASSERT_NE(delegated.get(), nullptr);
    ASSERT_NE(plain.get(), nullptr);
    ASSERT_EQ(ip6_prefix_sync(0, delegated.get(), IP6_PREFIX_SYNC), 0) << messages();
    EXPECT_EQ(text(prefix + "/if-name"), "eth0");
    EXPECT_EQ(text(prefix + "/type"), "1");
    // A second sync finds the prefix under its name and leaves a single entry.
    ASSERT_EQ(ip6_prefix_sync(0, delegated.get(), IP6_PREFIX_SYNC), 0) << messages();
    EXPECT_EQ(count("/profile/system-parameters/ip6-prefix-list/ip6-prefix"), 1);

    ASSERT_EQ(ip6_prefix_sync(0, plain.get(), IP6_PREFIX_SYNC), 0) << messages();
    EXPECT_EQ(count(prefix), 0) << "no delegation asked any more";
    // The prefix is made again so that the removal has something to remove. IP6_PREFIX_REMOVE
    // deletes it even though the record still asks for delegation.
    ASSERT_EQ(ip6_prefix_sync(0, delegated.get(), IP6_PREFIX_SYNC), 0);
    ASSERT_EQ(ip6_prefix_sync(0, delegated.get(), IP6_PREFIX_REMOVE), 0) << messages();
    EXPECT_EQ(count(prefix), 0);

    // Had the modem record failed to decode, its null pointer would give -1 here, just as on the
    // next line.
    EXPECT_EQ(ip6_prefix_sync(0, modem.get(), IP6_PREFIX_SYNC), 0) << "other kinds have no prefix";
    EXPECT_EQ(ip6_prefix_sync(0, nullptr, IP6_PREFIX_SYNC), -1);
}

TEST_F(InterfaceUpkeep, ProbesOfTheInterfaceGo) {
    const std::string probes = "/profile/system-parameters/monitord/probe-list";
    struct row {
        std::string section;
        strings left;
    } rows[] = {
        {"<monitord><probe-list>" + probe("Trusted") + probe("Other") + probe("Trusted") + "</probe-list></monitord>",
         {"Other"}},
        {"<monitord><probe-list>" + probe("Trusted") + "</probe-list></monitord>", {}},
    };
    for (const row &r : rows) {
        // Every probe left must still name an interface that can be monitored.
        open_upkeep(net::physical("Trusted", 1) + net::physical("Other", 2), "", "", {{"<monitord/>", r.section}});
        {
            interface_record trusted(net::physical("Trusted", 1));
            ASSERT_NE(trusted.get(), nullptr);
            ASSERT_EQ(monitord_probe_remove(0, trusted.get()), 0) << messages();
            EXPECT_EQ(texts(probes + "/probe/if-name"), r.left);
            // An emptied list goes; the section stays.
            EXPECT_EQ(count(probes), r.left.empty() ? 0 : 1);
            EXPECT_EQ(count("/profile/system-parameters/monitord"), 1);
            std::string before = saved();
            // A repeat must cope with both results: a list without a matching probe, and no list
            // at all.
            EXPECT_EQ(monitord_probe_remove(0, trusted.get()), 0);
            EXPECT_EQ(saved(), before);
        }
        mgmtapi_close(0);
    }
}

TEST_F(InterfaceUpkeep, DynamicDnsServicesAreRenamedOrRemoved) {
    const std::string services =
        "<ddns-service-list>" + ddns("Other") + ddns("External") + "</ddns-service-list>";
    const std::string list = "/profile/system-parameters/ddns-service-list/ddns-service";
    // The interface has its new name when its services follow.
    open_upkeep(external("Wan", 0) + net::physical("Other", 1), "", services);
    // A service entry carries the interface name twice, as its own name and as the interface it
    // uses, and a rename changes both. Other comes first to show that its entry is passed over.
    ASSERT_EQ(ddns_entry_rename(0, "External", "Wan", DDNS_RENAME), 0) << messages();
    EXPECT_EQ(texts(list + "/name"), (strings{"Other", "Wan"}));
    EXPECT_EQ(texts(list + "/interface"), (strings{"Other", "Wan"}));
    ASSERT_EQ(ddns_entry_rename(0, "Wan", nullptr, DDNS_REMOVE), 0) << messages();
    EXPECT_EQ(texts(list + "/name"), strings{"Other"});
    std::string before = saved();
    EXPECT_EQ(ddns_entry_rename(0, "Missing", "X", DDNS_RENAME), 0);
    // The missing new name does not fail the call. It returns 0 and changes nothing, and the
    // refusal can be seen only in the messages, which is why they are checked below.
    EXPECT_EQ(ddns_entry_rename(0, "Other", nullptr, DDNS_RENAME), 0) << "a rename needs a new name";
    EXPECT_EQ(saved(), before);
    EXPECT_NE(messages().find("invalid parameters"), std::string::npos);
}

TEST_F(InterfaceUpkeep, NetworkDiscoveryDropsTheDeviceAndStopsItsSchedule) {
    const std::string section = "/profile/system-parameters/network-discovery";
    // Interfaces 1 and 2 are eth1 and eth2, the names used in the discovery list. The list holds
    // devices, while the records are known by interface name.
    open_upkeep(net::physical("Trusted", 1) + net::physical("Optional", 2, 3), "", discovery({"eth1", "eth2"}));
    interface_record trusted(net::physical("Trusted", 1)), other(net::physical("Optional", 2, 3));
    ASSERT_NE(trusted.get(), nullptr);
    ASSERT_NE(other.get(), nullptr);
    ASSERT_EQ(network_discovery_remove(0, trusted.get()), 0) << messages();
    EXPECT_EQ(texts(section + "/if-list/if-name"), strings{"eth2"});
    // One device is left, so the schedule keeps running. It is switched off further down, once the
    // last device has gone.
    EXPECT_EQ(text(section + "/schedule/enabled"), "true");
    std::string before = saved();
    EXPECT_EQ(network_discovery_remove(0, trusted.get()), 0);
    EXPECT_EQ(saved(), before) << "a device that is not listed";

    ASSERT_EQ(network_discovery_remove(0, other.get()), 0) << messages();
    EXPECT_EQ(count(section + "/if-list/if-name"), 0);
    EXPECT_EQ(text(section + "/schedule/enabled"), "false");
    EXPECT_EQ(text(section + "/enabled"), "1") << "discovery itself stays on";
    EXPECT_EQ(network_discovery_remove(0, nullptr), -1);
}

TEST_F(InterfaceUpkeep, MulticastSettingsAreDroppedWhenEnabled) {
    auto with_multicast = [](const std::string &name, int number, int enabled) {
        // The element goes in after the first property found in the interface text. If
        // net::physical stopped writing exactly that property, the text would come back unchanged
        // and no multicast settings would be present.
        return replaced(net::physical(name, number), "<property>0</property>",
                        "<property>0</property><multicast-if>" + el("enabled", std::to_string(enabled)) +
                            "</multicast-if>");
    };
    open_upkeep(with_multicast("On", 1, 1) + with_multicast("Off", 2, 0));
    ASSERT_EQ(interface_multicast_clear(0, "On"), 0) << messages();
    // The whole multicast-if element goes, not just its enabled flag, and the check after it makes
    // sure that the rest of the interface is still there.
    EXPECT_EQ(count("/profile/interface-list/interface[name='On']/multicast-if"), 0);
    EXPECT_EQ(count("/profile/interface-list/interface[name='On']/if-item-list/item/physical-if"), 1);
    std::string before = saved();
    // Settings that are disabled stay stored, and an unknown interface name succeeds without a
    // change.
    EXPECT_EQ(interface_multicast_clear(0, "Off"), 0);
    EXPECT_EQ(interface_multicast_clear(0, "Missing"), 0);
    EXPECT_EQ(saved(), before);
}

}  // namespace
