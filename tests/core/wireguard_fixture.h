// A configuration for the WireGuard tests: an external and a trusted
// interface with secondary addresses, a DHCP pool and a reservation, a
// VLAN, a mobile VPN pool, a branch-office virtual interface, both
// WireGuard interfaces with a peer each; and builders of WireGuard
// fragments.
#pragma once

#include <string>

#include "abs_fixture.h"
#include "cipher_fixture.h"
#include "markup_helpers.h"
#include "policy_fixture.h"

namespace wg {

inline std::string el(const std::string &name, const std::string &value) {
    return "<" + name + ">" + value + "</" + name + ">";
}

// An address element: IPv4 host, IPv4 network (a/len), IPv6 host, IPv6
// network (cidr) or domain, by the form of the text.
inline std::string address(const char *element, const std::string &text, int type = 0) {
    std::string body;
    size_t slash = text.find('/');
    bool v6 = text.find(':') != std::string::npos;
    bool domain = !v6 && text.find_first_not_of("0123456789./") != std::string::npos;
    if (type == 0) type = domain ? 5 : v6 ? (slash == std::string::npos ? 3 : 4) : (slash == std::string::npos ? 1 : 2);
    switch (type) {
        case 1: body = el("ip-addr", text); break;
        case 2: {
            int prefix = std::stoi(text.substr(slash + 1));
            uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
            std::string dotted = std::to_string(mask >> 24) + "." + std::to_string((mask >> 16) & 255) + "." +
                                 std::to_string((mask >> 8) & 255) + "." + std::to_string(mask & 255);
            body = el("ip-network-addr", text.substr(0, slash)) + el("ip-mask", dotted);
            break;
        }
        case 3: body = el("ip6-addr", text); break;
        case 4: body = el("ip6-network-addr", text); break;
        default: body = el("domain", text); break;
    }
    return "<" + std::string(element) + ">" + el("type", std::to_string(type)) + body + "</" + element + ">";
}

struct interface_args {
    std::string name = "WireGuard VPN";
    int enabled = 1, vpn_type = 1, port = 51820, family = 0;
    std::string device = "wg0", tunnel = "10.8.0.1", listening;
};
inline std::string interface(const interface_args &a) {
    return "<wireguard-interface>" + el("name", a.name) + "<property>0</property>" + el("enabled", std::to_string(a.enabled)) +
           el("vpn-type", std::to_string(a.vpn_type)) + a.listening + el("port", std::to_string(a.port)) +
           el("addr-family", a.family == 0 ? "IP4_ONLY" : a.family == 1 ? "IP4_6" : "IP6_ONLY") +
           el("tunnel-if-name", a.device) + address("tunnel-if-addr", a.tunnel) + "</wireguard-interface>";
}

// A WireGuard public key (43 base64 characters and "="); different numbers
// give different keys: the first characters are the base-64 digits of the
// number plus one, so that no key is all zero.
inline std::string key(int number) {
    static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const unsigned long long value = static_cast<unsigned long long>(number) + 1;
    std::string k(43, 'A');
    for (int i = 0; i < 8; ++i) k[i] = kBase64[(value >> (6 * i)) & 63];
    return k + "=";
}

struct peer_args {
    std::string name = "p1", interface = "WireGuard VPN", tunnel = "10.8.0.2", endpoint, psk;
    std::string public_key = key(1);
    std::vector<std::pair<std::string, int>> resources;  // address, distance (0: none given)
};
inline std::string peer(const peer_args &a) {
    std::string resources;
    if (!a.resources.empty()) {
        resources = "<allowed-resource-list>";
        for (const auto &r : a.resources)
            resources += "<allowed-resource>" + address("address", r.first) +
                         (r.second ? el("distance", std::to_string(r.second)) : "") + "</allowed-resource>";
        resources += "</allowed-resource-list>";
    }
    return "<wireguard-peer>" + el("name", a.name) + "<enabled>1</enabled>" + el("wireguard-interface", a.interface) +
           (a.endpoint.empty() ? "" : address("address", a.endpoint)) + el("public-key", a.public_key) +
           (a.psk.empty() ? "" : el("psk", a.psk)) + address("tunnel-if-addr", a.tunnel) +
           "<keep-alive-interval>25</keep-alive-interval>" + resources + "</wireguard-peer>";
}

// The appliance's interfaces: External 198.51.100.1 (enabled, external),
// Trusted 10.0.1.1/24 with secondary 10.0.2.1, a DHCP pool
// 10.0.1.100-10.0.1.200 and a reservation 10.0.1.50, and a VLAN 10.0.3.1.
inline std::string appliance_interfaces() {
    return "<interface-list>"
           "<interface><name>External</name><property>0</property><if-item-list><item><item-type>1</item-type>"
           "<physical-if><if-num>0</if-num><if-dev-name>eth0</if-dev-name><if-property>2</if-property><enabled>1</enabled>"
           "<ip>198.51.100.1</ip><netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed><full-duplex>1</full-duplex></physical-if></item></if-item-list></interface>"
           "<interface><name>Trusted</name><property>0</property><if-item-list><item><item-type>1</item-type>"
           "<physical-if><if-num>1</if-num><if-dev-name>eth1</if-dev-name><if-property>1</if-property><enabled>1</enabled>"
           "<ip>10.0.1.1</ip><netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed><full-duplex>1</full-duplex>"
           "<secondary-ip-list><secondary-ip><ip>10.0.2.1</ip><netmask>255.255.255.0</netmask></secondary-ip>"
           "</secondary-ip-list>"
           "<dhcp-server><server-type>1</server-type><address-pool-list><address-pool><start-ip>10.0.1.100</start-ip>"
           "<end-ip>10.0.1.200</end-ip></address-pool></address-pool-list><reserved-address-list><reserved-address>"
           "<host-name>printer</host-name><mac-address>00:11:22:33:44:55</mac-address><reserved-ip>10.0.1.50</reserved-ip>"
           "</reserved-address></reserved-address-list></dhcp-server></physical-if></item></if-item-list></interface>"
           "<interface><name>Guests</name><property>0</property><if-item-list><item><item-type>2</item-type>"
           "<vlan-if><if-dev-name>vlan10</if-dev-name><vlan-id>10</vlan-id><member-list><member><if-num>1</if-num>"
           "<if-dev-name>eth1</if-dev-name></member></member-list><ip>10.0.3.1</ip><netmask>255.255.255.0</netmask><vif-property>3</vif-property>"
           "<dhcp-server><server-type>2</server-type><relay-server-ip>10.0.9.1</relay-server-ip></dhcp-server>"
           "</vlan-if></item></if-item-list></interface>"
           "</interface-list>";
}

// The stored WireGuard objects of the fixture: "WireGuard VPN" (wg0,
// 10.8.0.1) with peer p1 (tunnel 10.8.0.2, endpoint 203.0.113.5, resource
// 192.168.50.0/24), "WireGuard Mobile VPN" (wg1, 10.7.0.1) with peer m1
// (10.7.0.2).
inline std::string stored_wireguard() {
    interface_args mobile;
    mobile.name = "WireGuard Mobile VPN";
    mobile.vpn_type = 2;
    mobile.device = "wg1";
    mobile.tunnel = "10.7.0.1";
    mobile.port = 51821;
    peer_args p1;
    p1.endpoint = "203.0.113.5";
    p1.resources = {{"192.168.50.0/24", 5}};
    peer_args m1;
    m1.name = "m1";
    m1.interface = mobile.name;
    m1.tunnel = "10.7.0.2";
    m1.public_key = key(2);
    return "<wireguard-interface-list>" + interface({}) + interface(mobile) + "</wireguard-interface-list>" +
           "<wireguard-peer-list>" + peer(p1) + peer(m1) + "</wireguard-peer-list>";
}

// An SSL VPN pool 10.6.0.0/24 and a branch-office virtual interface whose
// local address is 10.9.9.1.
inline std::string sslvpn() {
    return "<sslvpn-list><sslvpn><name>SSL-VPN</name><enable>1</enable><gateway><ip-domain-list/><port>8443</port>"
           "<mtu>1500</mtu><protocol>2</protocol><compression>0</compression><reneg-datachannel>28800</reneg-datachannel>"
           "</gateway><auth><dh>1</dh><cipher>5</cipher><force-auth-reconnect>0</force-auth-reconnect>"
           "<require-client-cert>1</require-client-cert></auth><peer><local-routes/><pool-list><pool>"
           "<network>10.6.0.0</network><netmask>255.255.255.0</netmask></pool></pool-list>"
           "<redirect-gateway>0</redirect-gateway><use-kelbryn-routes>0</use-kelbryn-routes></peer></sslvpn>"
           "</sslvpn-list>";
}

// The system sections the interface list keeps in step when an interface
// entry comes or goes, with automatic policy ordering off.
inline std::string system_sections() {
    return std::string(policy_fixture::auto_order_off()) +
           "<multi-wan><tcp-sticky-timer>0</tcp-sticky-timer><udp-sticky-timer>0</udp-sticky-timer>"
           "<others-sticky-timer>0</others-sticky-timer><failback-grace-period>0</failback-grace-period>"
           "<algorithm>0</algorithm></multi-wan><monitord/><route/>";
}

inline std::string other_vpns() {
    return sslvpn() + "<ike-policy-list><ike-policy><name>gw1</name><virtual-if><local-ip>10.9.9.1</local-ip>"
           "<remote-ip>10.9.9.2</remote-ip></virtual-if></ike-policy></ike-policy-list>";
}

}  // namespace wg
