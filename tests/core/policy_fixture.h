// A small configuration with the built-in lists that abstract policies use:
// the built-in aliases, a few services, the two "Unhandled" catch-all
// policies with their entries, the policy-alarm sub-list, NAT rules and auth
// groups; and a builder of abstract-policy fragments.
#pragma once

#include <string>

#include "abs_fixture.h"
#include "markup_helpers.h"

namespace policy_fixture {

// The alias holds one member that leaves user and address open, so the interface alone decides
// what it matches. Both arguments go into the markup as given, so a name with & or < must arrive
// escaped.
inline std::string alias_any(const char *name, const char *interface) {
    return std::string("<alias><name>") + name + "</name><property>4</property><alias-member-list><alias-member>"
           "<type>1</type><user>Any</user><address>Any</address><interface>" + interface +
           "</interface></alias-member></alias-member-list></alias>";
}

// The stored form of a built-in catch-all abstract policy and its entry.
inline std::string catch_all(const char *name, const char *from) {
    // The policy-list names the entry that catch_all_entry builds: "Unhandled Internal Packet"
    // here refers to "Unhandled Internal Packet-00" there. Change the suffix in one and the
    // reference no longer finds its entry.
    return std::string("<abs-policy><name>") + name + "</name><property>32</property><service>Any</service>"
           "<type>Firewall</type><enabled>true</enabled><firewall>Block</firewall><from-alias-list><alias>" + from +
           "</alias></from-alias-list><to-alias-list><alias>Any</alias></to-alias-list><policy-list><policy>" + name +
           "-00</policy></policy-list></abs-policy>";
}
// Takes the same name and from as catch_all and adds the "-00" itself, so callers pass the
// abstract policy's name. The two forms spell their values differently: Block and true there, 2
// and 1 here.
inline std::string catch_all_entry(const char *name, const char *from) {
    return std::string("<policy><name>") + name + "-00</name><property>32</property><from-alias-list><alias>" +
           from + "</alias></from-alias-list><to-alias-list><alias>Any</alias></to-alias-list><service>Any</service>"
           "<firewall>2</firewall><enable>1</enable><log>1</log></policy>";
}

// Automatic ordering switched off (a section of system-parameters): new
// policies take the default or remembered places instead of their scored ones.
inline const char *auto_order_off() {
    // Belongs in the system argument of AbsObjectTest::open; config_with writes the body outside
    // system-parameters.
    return "<misc-global-setting><auto-order-enabled>0</auto-order-enabled></misc-global-setting>";
}

// Lists of the configuration; `extra_*` are put at their list's end.
struct lists {
    // Each string is ready markup of whole items and defaults to none. abs_policies and policies
    // are written ahead of the two catch-alls, which therefore stay last in their lists; aliases
    // and services follow the built-in ones. other lands after the last list, so it takes whole
    // sections.
    std::string aliases, groups, services, abs_policies, policies, alarms, nats, auth_groups, proxies, other;
};

// Returns sibling sections without a root element, to be passed as the body of open or
// config_with. A list without items is still written as an empty element, so the section exists in
// the document.
inline std::string configuration(const lists &l = {}) {
    return "<alias-list>" + alias_any("Any", "Any") + alias_any("Any-Trusted", "Any-Trusted") +
           alias_any("Any-Optional", "Any-Optional") + alias_any("Any-External", "Any-External") +
           alias_any("Kelbryn", "Kelbryn") + alias_any("Any-MUVPN", "Any-MUVPN") + l.aliases +
           "</alias-list><address-group-list>" + l.groups +
           "</address-group-list><service-list><service><name>Any</name><idle-timeout>0</idle-timeout></service>"
           "<service><name>HTTP</name><idle-timeout>0</idle-timeout></service>"
           "<service><name>QV-Auth</name><idle-timeout>0</idle-timeout></service>" +
           l.services + "</service-list><abs-policy-list>" + l.abs_policies +
           catch_all("Unhandled Internal Packet", "Any-Trusted") + catch_all("Unhandled External Packet", "Any-External") +
           "</abs-policy-list><policy-list>" + l.policies + catch_all_entry("Unhandled Internal Packet", "Any-Trusted") +
           catch_all_entry("Unhandled External Packet", "Any-External") +
           "</policy-list><alarm-action-list><alarm-action-sub-list><alarm-action-type>4</alarm-action-type><alarms>" +
           l.alarms + "</alarms></alarm-action-sub-list></alarm-action-list><nat-list>" + l.nats +
           "</nat-list><auth-group-list>" + l.auth_groups + "</auth-group-list><proxy-action-list>" + l.proxies +
           "</proxy-action-list>" + l.other;
}

// Abstract members.
inline std::string host(const char *address, const char *user = "Any", const char *interface = "Any") {
    return std::string("<abs-alias-member><user>") + user + "</user><host-ip-addr>" + address +
           "</host-ip-addr><interface>" + interface + "</interface></abs-alias-member>";
}
// Differs from host only in the address element, which refers to a group by name. The group itself
// is not created here; a test adds it through lists::groups.
inline std::string named(const char *group, const char *user = "Any", const char *interface = "Any") {
    return std::string("<abs-alias-member><user>") + user + "</user><address>" + group + "</address><interface>" +
           interface + "</interface></abs-alias-member>";
}
// Carries no user or interface, unlike the two builders above.
inline std::string alias_ref(const char *alias) {
    return std::string("<abs-alias-member><alias-name>") + alias + "</alias-name></abs-alias-member>";
}

// The settings switches a test changes; the rest are the defaults.
struct settings {
    // Left empty, this still writes an empty proxy element.
    std::string proxy;
    const char *dnat_all = "false";
    const char *dnat_ip = "0.0.0.0";
    const char *auto_block = "false";
    const char *snmp = "false";
    const char *notify = "false";
    // Markup placed between notification-enabled and ips-monitor-enabled. Repeating an element
    // that settings_xml already writes would give the fragment two of that name.
    std::string extra;
};

// Writes every switch, defaults included, and in a fixed order. Values pass through el unescaped.
inline std::string settings_xml(const settings &s) {
    return "<settings>" + el("proxy", s.proxy) +
           "<apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules><apply-dnat-global>true</apply-dnat-global>" +
           el("apply-dnat-all-traffic", s.dnat_all) + el("dnat-src-ip", s.dnat_ip) +
           "<qos-marking><marking-field>1</marking-field><marking-method><marking-type>0</marking-type>"
           "<dscp-value>0</dscp-value></marking-method><priority-method>0</priority-method></qos-marking>"
           "<schedule>Always On</schedule>" +
           el("auto-block-enabled", s.auto_block) + "<log-enabled>false</log-enabled>" + el("snmp-enabled", s.snmp) +
           el("notification-enabled", s.notify) + s.extra +
           "<ips-monitor-enabled>false</ips-monitor-enabled><idle-timeout>0</idle-timeout>"
           "<using-global-sticky-setting>1</using-global-sticky-setting><policy-sticky-timer>0</policy-sticky-timer>"
           "</settings>";
}

// An abstract-policy fragment; `extra` holds further elements (any order).
inline std::string policy(const std::string &name, const std::string &from, const std::string &to,
                          const settings &s = {}, const std::string &extra = "", const char *action = "Allow",
                          const char *enabled = "true") {
    return "<abs-policy>" + el("name", escaped(name)) + "<service>HTTP</service><type>Firewall</type>" +
           el("enabled", enabled) + el("firewall", action) +
           (from.empty() ? "" : el("abs-from-alias-member-list", from)) +
           (to.empty() ? "" : el("abs-to-alias-member-list", to)) + extra + settings_xml(s) + "</abs-policy>";
}

}  // namespace policy_fixture
