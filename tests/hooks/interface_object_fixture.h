// Builders of the interface kinds the interface object normalises, and the
// reads its tests compare.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "network_fixture.h"

namespace net {

inline std::string interface_of(const std::string &name, int type, const std::string &item) {
    return "<interface>" + el("name", name) + "<property>0</property><if-item-list><item>" +
           el("item-type", std::to_string(type)) + item + "</item></if-item-list></interface>";
}

inline std::string loopback(const std::string &name) {
    return interface_of(name, 13,
                        "<loopback-if><enabled>1</enabled><ip>10.9.9.9</ip><netmask>255.255.255.255</netmask>"
                        "</loopback-if>");
}

// A wireless interface of the given role; `extra` holds further elements of
// the wireless-if (hotspots, a DHCP server, an external block).
inline std::string wireless(const std::string &name, int role, int enable, const std::string &extra = "") {
    return interface_of(name, 7,
                        "<wireless-if>" + el("enable", std::to_string(enable)) + el("if-dev-name", "ath1") +
                            el("if-property", std::to_string(role)) +
                            "<ip>10.0.5.1</ip><netmask>255.255.255.128</netmask>" + extra + "</wireless-if>");
}

// A PPPoE client block with every element the schema asks for.
inline std::string full_pppoe_external(const std::string &user, const std::string &password) {
    return "<external-if><external-type>3</external-type><pppoe-client>" + el("user-name", user) +
           el("password", password) +
           "<dial-on-demand>0</dial-on-demand><idle-timeout>20</idle-timeout><retry-delay>60</retry-delay>"
           "<retry-enable>1</retry-enable><retry-num>6</retry-num><retry-interval>10</retry-interval>"
           "<unique>0</unique><static-ip-enable>0</static-ip-enable><auth-retry>3</auth-retry>"
           "<auth-timeout>20</auth-timeout></pppoe-client><ddns>0</ddns></external-if>";
}

// A second PPPoE link over the interface `over`.
inline std::string secondary_pppoe(const std::string &name, const std::string &over, const std::string &password) {
    std::string client = full_pppoe_external("user", password);
    client = client.substr(client.find("<pppoe-client>"));
    client = client.substr(0, client.find("</pppoe-client>") + std::string("</pppoe-client>").size());
    return interface_of(name, 12,
                        "<secondary-pppoe-if><if-num>30</if-num><if-dev-name>ppp1</if-dev-name><mtu>1492</mtu>" +
                            el("associated-if-name", over) + client + "</secondary-pppoe-if>");
}

// The interface with a description given as markup (escaped by the caller).
inline std::string described(std::string interface, const std::string &description_markup) {
    const std::string at = "<property>";
    return interface.insert(interface.find(at), "<description>" + description_markup + "</description>");
}

inline const std::string kDhcpServer = "<dhcp-server><server-type>0</server-type></dhcp-server>";
inline std::string dhcp_external(const std::string &token) {
    return "<external-if><external-type>2</external-type><dhcp-client>" + el("auth-token", token) +
           "</dhcp-client><ddns>0</ddns></external-if>";
}
inline std::string hotspot(int enabled) { return "<hotspot>" + el("enabled", std::to_string(enabled)) + "</hotspot>"; }
inline std::string external_hotspot(int enabled, const std::string &secret, const std::string &auth_url,
                                    const std::string &failure_url) {
    return "<external-hotspot>" + el("enabled", std::to_string(enabled)) + el("secret", secret) +
           el("authentication-url", auth_url) + el("failure-url", failure_url) + "</external-hotspot>";
}

// The item of the interface named `name`.
inline std::string item_path(const std::string &name, const std::string &rest) {
    return "/profile/interface-list/interface[name='" + name + "']/if-item-list/item/" + rest;
}

}  // namespace net

class InterfaceObjectTest : public NetworkHookTest {
protected:
    // As open_network, with start-up or network sections replaced by others
    // ({"<static-arp-list/>", "<static-arp-list>...</static-arp-list>"}).
    void open_replaced(const std::string &interfaces, const std::string &system,
                       const std::vector<std::pair<std::string, std::string>> &replaced) {
        std::string config = config_with("<interface-list>" + interfaces + "</interface-list>" + net::kNetworkBody,
                                         net::kNetworkSystem + system);
        for (const auto &[from, to] : replaced) config.replace(config.find(from), from.size(), to);
        ASSERT_EQ(start(config), 0);
        mgmtapi_free_errs(0);
    }
    // Everything stored outside the interface list.
    std::string outside_list() { return get("/profile/*[not(self::interface-list)]"); }
    std::string stored_text(const std::string &xpath) { return get((xpath + "/text()").c_str()); }
};
