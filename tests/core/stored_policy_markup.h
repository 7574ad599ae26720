// Stored abstract policies and the concrete objects they name, written as
// configuration text, for the tests of the abstract-policy read and delete.
#pragma once

#include <string>
#include <vector>

#include "markup_helpers.h"

namespace stored {

// A complete settings block; `extra` is put after the required members.
inline std::string settings(const std::string &extra = "", const std::string &proxy = "") {
    return "<settings>" + el("proxy", proxy) +
           "<apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules><apply-dnat-global>true</apply-dnat-global>"
           "<apply-dnat-all-traffic>false</apply-dnat-all-traffic><dnat-src-ip>0.0.0.0</dnat-src-ip>"
           "<qos-marking><marking-field>0</marking-field><marking-method><marking-type>0</marking-type>"
           "<dscp-value>0</dscp-value></marking-method><priority-method>0</priority-method></qos-marking>"
           "<schedule>Always On</schedule><auto-block-enabled>false</auto-block-enabled>"
           "<log-enabled>false</log-enabled><snmp-enabled>false</snmp-enabled>"
           "<notification-enabled>false</notification-enabled><ips-monitor-enabled>false</ips-monitor-enabled>"
           "<idle-timeout>0</idle-timeout><using-global-sticky-setting>1</using-global-sticky-setting>"
           "<policy-sticky-timer>0</policy-sticky-timer>" +
           extra + "</settings>";
}

inline std::string alias_names(const char *tag, const std::vector<std::string> &names) {
    std::string out = std::string("<") + tag + ">";
    for (const std::string &name : names) out += el("alias", name);
    return out + "</" + tag + ">";
}

// A stored abstract policy of the add's form: its alias lists, entry names,
// `extra` members and settings.
inline std::string policy(const std::string &name, const std::vector<std::string> &from,
                          const std::vector<std::string> &to, const std::string &extra = "",
                          const std::string &settings_block = settings(), int property = 0) {
    std::string entries = "<policy-list>" + el("policy", name + "-00") + "</policy-list>";
    return "<abs-policy>" + el("name", name) + el("property", std::to_string(property)) + el("service", "HTTP") +
           "<type>Firewall</type><enabled>true</enabled><firewall>Allow</firewall>" +
           alias_names("from-alias-list", from) + alias_names("to-alias-list", to) + extra + settings_block +
           entries + "</abs-policy>";
}

// An alias whose members name other aliases.
inline std::string alias_of_aliases(const std::string &name, const std::vector<std::string> &members,
                                    int property = 16) {
    std::string out = "<alias>" + el("name", name) + el("property", std::to_string(property)) + "<alias-member-list>";
    for (const std::string &member : members)
        out += "<alias-member><type>2</type>" + el("alias-name", member) + "</alias-member>";
    return out + "</alias-member-list></alias>";
}

// An alias of one tuple member.
inline std::string alias_of_tuple(const std::string &name, const std::string &user, const std::string &address,
                                  int property = 16) {
    return "<alias>" + el("name", name) + el("property", std::to_string(property)) +
           "<alias-member-list><alias-member><type>1</type>" + el("user", user) + el("address", address) +
           "<interface>Any</interface></alias-member></alias-member-list></alias>";
}

inline std::string host_group(const std::string &name, const std::string &host, int property = 16) {
    return "<address-group>" + el("name", name) + el("property", std::to_string(property)) +
           "<addr-group-member><member><type>1</type>" + el("host-ip-addr", host) +
           "</member></addr-group-member></address-group>";
}

inline std::string entry(const std::string &name, const std::string &from, const std::string &to) {
    return "<policy>" + el("name", name) + "<property>0</property><firewall>1</firewall><enable>1</enable>" +
           "<from-alias-list>" + el("alias", from) + "</from-alias-list><to-alias-list>" + el("alias", to) +
           "</to-alias-list></policy>";
}

inline std::string alarm(const std::string &name) {
    return "<alarm-action>" + el("name", name) +
           "<property>0</property><enable>1</enable><block-ip-enable>1</block-ip-enable><trap-enable>1</trap-enable>"
           "<remote-enable>0</remote-enable><remote-action><action-type>3</action-type></remote-action>"
           "<launch-interval>900</launch-interval><repeat-count>10</repeat-count></alarm-action>";
}

inline std::string policy_alarms(const std::vector<std::string> &names) {
    std::string out = "<alarm-action-list><alarm-action-sub-list><alarm-action-type>4</alarm-action-type><alarms>";
    for (const std::string &name : names) out += alarm(name);
    return out + "</alarms></alarm-action-sub-list></alarm-action-list>";
}

}  // namespace stored
