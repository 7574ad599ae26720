// Shared set-up of the network hook tests: a session on a small
// configuration with the sections the interface upkeep writes, and
// builders of interface fragments that the real schemas accept.
#pragma once

#include <string>
#include <vector>

#include "../core/abs_fixture.h"
#include "../core/cipher_fixture.h"
#include "../core/compact_markup.h"
#include "../core/markup_helpers.h"

namespace net {

// A physical interface: number, role, enabled flag and the item's elements
// after the link settings (an external block, secondary addresses, ...).
inline std::string physical(const std::string &name, int number, int role = 1, int enabled = 1,
                            const std::string &ip = "0.0.0.0", const std::string &extra = "") {
    return "<interface>" + el("name", name) + "<property>0</property><if-item-list><item><item-type>1</item-type><physical-if>" +
           el("if-num", std::to_string(number)) + el("if-dev-name", "eth" + std::to_string(number)) +
           el("if-property", std::to_string(role)) + el("enabled", std::to_string(enabled)) + el("ip", ip) +
           "<netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed>"
           "<full-duplex>1</full-duplex>" +
           extra + "</physical-if></item></if-item-list></interface>";
}

// A VLAN interface of the given role.
inline std::string vlan(const std::string &name, int role = 1, const std::string &extra = "",
                        const std::string &member = "eth1") {
    return "<interface>" + el("name", name) +
           "<property>0</property><if-item-list><item><item-type>2</item-type><vlan-if><if-dev-name>vlan10</if-dev-name>"
           "<vlan-id>10</vlan-id><member-list><member>" +
           el("if-num", member.substr(3)) + el("if-dev-name", member) + "</member></member-list><ip>0.0.0.0</ip>"
           "<netmask>255.255.255.0</netmask>" +
           el("vif-property", std::to_string(role)) + extra + "</vlan-if></item></if-item-list></interface>";
}

// A link-aggregation interface over the given member devices.
inline std::string aggregated(const std::string &name, int role = 1, const std::string &device = "bond0",
                              const std::string &members = "<member><if-dev-name>eth8</if-dev-name></member>",
                              const std::string &extra = "") {
    return "<interface>" + el("name", name) +
           "<property>0</property><if-item-list><item><item-type>9</item-type><la-if><if-num>20</if-num>" +
           el("if-dev-name", device) + "<mode>2</mode>" + el("if-property", std::to_string(role)) +
           "<ip>0.0.0.0</ip><netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation>"
           "<link-speed>1000</link-speed><full-duplex>1</full-duplex><member-list>" +
           members + "</member-list>" + extra + "</la-if></item></if-item-list></interface>";
}

// External blocks of an item.
inline const std::string kStaticExternal = "<external-if><external-type>1</external-type><ddns>0</ddns></external-if>";
inline std::string pppoe_external(const std::string &user, const std::string &password) {
    return "<external-if><external-type>3</external-type><pppoe-client>" + el("user-name", user) +
           el("password", password) + "</pppoe-client><ddns>0</ddns></external-if>";
}

// Entries of the sections that name interfaces.
inline std::string static_arp(const std::string &ip, const std::string &interface) {
    return "<static-arp>" + el("ip", ip) + "<mac>00:11:22:33:44:55</mac>" + el("if-name", escaped(interface)) +
           "</static-arp>";
}
inline std::string probe(const std::string &interface) {
    return "<probe>" + el("if-name", escaped(interface)) +
           "<probe-interval>5</probe-interval><deactivate-count>3</deactivate-count>"
           "<reactivate-count>3</reactivate-count></probe>";
}
// A dynamic DNS service named after its interface.
inline std::string ddns(const std::string &interface) {
    return "<ddns-service>" + el("name", escaped(interface)) + "<type>1</type><hostname>host.example.net</hostname>" +
           el("interface", escaped(interface)) +
           "<domain>example.net</domain><update-interval>1</update-interval><account><name>a</name>"
           "<password>secret</password></account><service-info><dyndns><system>dyndns</system><options/></dyndns>"
           "</service-info></ddns-service>";
}

// The sections the interface upkeep reads and writes, empty or at their
// single-WAN settings.
inline const std::string kNetworkSystem =
    "<multi-wan><tcp-sticky-timer>0</tcp-sticky-timer><udp-sticky-timer>0</udp-sticky-timer>"
    "<others-sticky-timer>0</others-sticky-timer><failback-grace-period>0</failback-grace-period>"
    "<algorithm>0</algorithm></multi-wan>"
    "<monitord/><route/>";
inline const std::string kNetworkBody = "<alias-list/><abs-policy-list/><policy-list/>";

// The alias an interface has of its own name.
inline std::string interface_alias(const std::string &name) {
    return "<alias><name>" + name + "</name><property>2</property><alias-member-list><alias-member><type>1</type>"
           "<user>Any</user><address>Any</address><interface>" + name + "</interface></alias-member>"
           "</alias-member-list></alias>";
}

}  // namespace net

class NetworkHookTest : public AbsObjectTest {
protected:
    // A configuration with the interfaces, `body` besides the network
    // sections, and `system` besides their system settings.
    void open_network(const std::string &interfaces, const std::string &body = "", const std::string &system = "") {
        open("<interface-list>" + interfaces + "</interface-list>" + net::kNetworkBody + body,
             net::kNetworkSystem + system);
    }
    // The same with the aliases that the policies of a test name: each
    // interface's own and the built-in ones, as a configuration holds them.
    void open_network_aliased(const std::string &interfaces, const std::vector<std::string> &aliases,
                              const std::string &body = "", const std::string &system = "") {
        std::string named;
        for (const std::string &alias : aliases) named += net::interface_alias(alias);
        std::string network = net::kNetworkBody;
        network.replace(0, 13, "<alias-list>" + named + "</alias-list>");
        open("<interface-list>" + interfaces + "</interface-list>" + network + body, net::kNetworkSystem + system);
    }
};
