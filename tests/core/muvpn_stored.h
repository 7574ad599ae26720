// A mobile VPN object as its add stores it: the entry keeps the object's own
// settings and names its IPsec action, and the read rebuilds the rest from
// the concrete objects named after it (the gateway, the IKE action, the
// remote-access user group and its pool group, the resource group).
#pragma once

#include <string>

namespace muvpn_stored {

inline std::string el(const std::string &tag, const std::string &content) {
    return "<" + tag + ">" + content + "</" + tag + ">";
}

// Members of the pool group, as the add writes each virtual address.
inline std::string host(const std::string &address) {
    return el("member", el("type", "1") + el("host-ip-addr", address));
}
inline std::string range(const std::string &start, const std::string &end) {
    return el("member", el("type", "3") + el("start-ip-addr", start) + el("end-ip-addr", end));
}
inline std::string network(const std::string &address, const std::string &mask) {
    return el("member", el("type", "2") + el("ip-network-addr", address) + el("ip-mask", mask));
}

const char *const kIkev2Name = "QV IKEv2 MVPN";

struct object {
    std::string name;  // as markup text (escaped)
    // Without a domain, the object has no remote-access user group.
    const char *domain = "Kelbryn-DB";
    std::string pool;     // members of the pool group
    int version = 0;      // the user group's IKE version (0: not written)
    std::string passphrase = "secret";
    std::string settings =
        "<kelbryn-ip>203.0.113.1</kelbryn-ip><backup-kelbryn-ip></backup-kelbryn-ip>"
        "<tunnel-auth><auth-method>pre-shared-key</auth-method></tunnel-auth>"
        "<all-traffic-thru-tunnel>false</all-traffic-thru-tunnel>"
        "<resource-addr-list><resource-addr><ip-network-addr>10.0.0.0/24</ip-network-addr></resource-addr>"
        "</resource-addr-list>";
    std::string resource_group = network("10.0.0.0", "255.255.255.0");  // members for those resources
};

// The items of each list the stored objects take, in the order they are added.
struct lists {
    std::string entries, address_groups, ipsec_actions, ike_policies, ike_actions, ras_user_groups;
    // Every list but the address groups, which tests keep in their own list.
    std::string sections() const {
        return el("abs-muvpn-list", entries) + el("ipsec-action-list", ipsec_actions) +
               el("ike-policy-list", ike_policies) + el("ike-action-list", ike_actions) +
               el("ras-user-group-list", ras_user_groups);
    }
};

inline void add(lists &to, const object &o) {
    const bool ikev2 = o.name == kIkev2Name;
    // An IKEv1 object's concrete objects carry the "_mu" name; the IKEv2
    // object's its own, beside the shared IKE action (here in short).
    const std::string own = ikev2 ? o.name : o.name + "_mu";
    const std::string ike_action = ikev2 ? "ike2_shared_action" : own;
    to.entries += el("abs-muvpn", el("name", o.name) + el("passphrase", o.passphrase) + o.settings +
                                      el("ipsec-action", o.name) + el("line-conn-mode", "0") +
                                      el("line-inactivity-timeout", "0"));
    to.address_groups += el("address-group", el("name", o.name + "_mr") + el("property", "0") +
                                                 el("addr-group-member", o.resource_group));
    to.ipsec_actions += el(
        "ipsec-action",
        el("name", o.name) +
            el("local-remote-pair-list",
               el("local-remote-pair", el("local-addr", o.name + "_mr") +
                                           el("remote-addr", o.domain ? o.name + "_mp" : std::string()) +
                                           el("direction", "0"))) +
            el("ike-policy", own) + el("enabled", "1"));
    to.ike_policies += el(
        "ike-policy",
        el("name", own) + (ikev2 ? el("version", "2") : "") + el("peer-addr", "Any") + el("ike-action", ike_action) +
            el("peer-auth", el("peer-auth-mask", "1") + el("ip-addr", "203.0.113.7")) +
            el("local-cert", el("psk", o.passphrase) + el("local-id-type", "1") + el("local-id-data", "198.51.100.1") +
                                 el("local-if", "Any-External")) +
            el("keep-alive-interval", "30") + el("keep-alive-max", "3") + el("dpd-enabled", "1") +
            el("dpd-max-failure", "5") + el("dpd-worry-metric", "20") + el("vpn-type", "1") + el("auto-start", "0") +
            el("enabled", "1"));
    if (!ikev2 || to.ike_actions.find("<name>ike2_shared_action</name>") == std::string::npos)
        to.ike_actions += el(
            "ike-action",
            el("name", ike_action) + el("mode", ikev2 ? "0" : "2") +
                el("nat-t-config", el("nat-t-enabled", "1") + el("nat-t-keep-alive", "20") +
                                       el("nat-t-from-port", "4500") + el("nat-t-to-port", "4500") +
                                       el("nat-t-udp-checksum-enabled", "0")) +
                el("pfs", "1") + el("xauth", "1") +
                (!ikev2 && o.domain ? el("ras-user-group-name", own) : "") +
                el("ike-transform", el("member", el("auth-method", "1") + el("dh-group", "14") +
                                                     el("encryp-algm", "7") + el("auth-algm", "2") +
                                                     el("lifetime", "8") + el("life-length", "0"))));
    if (o.domain == nullptr) return;
    to.ras_user_groups += el(
        "ras-user-group",
        el("name", own) + "<description/>" + el("property", "0") +
            (o.version ? el("version", std::to_string(o.version)) : "") +
            (o.version == 2 ? el("eap-method", "1") : "") + el("addr-mgmt", "1") +
            el("auth-domain", o.domain) +
            (o.version == 2 ? el("auth-domain-list", el("auth-domain", o.domain)) : "") +
            el("addr-grp-name", o.name + "_mp") + el("dns-mgmt", "1") + el("expiry", "480") +
            el("global-idle-timeout", "1800"));
    to.address_groups += el("address-group", el("name", o.name + "_mp") + el("property", "0") +
                                                 (o.pool.empty() ? "" : el("addr-group-member", o.pool)));
}

}  // namespace muvpn_stored
