// Shared set-up of the abstract alias, policy, DNAT and SNAT validator
// tests: stored aliases and address groups, and the session's answers.
#pragma once

#include <string>

#include "../hooks/network_fixture.h"
#include "mgmtapi/services/network_queries.h"

namespace absv {

// A stored alias of user members ({user, address group or "Any", interface})
// and alias members (a name alone).
struct stored_member {
    std::string user, address, interface;
    std::string alias;  // non-empty: an alias member
};
inline std::string stored_alias(const std::string &name, std::initializer_list<stored_member> members) {
    std::string out = "<alias>" + el("name", escaped(name)) + "<property>0</property><alias-member-list>";
    for (const stored_member &m : members)
        out += m.alias.empty() ? "<alias-member><type>1</type>" + el("user", m.user) + el("address", escaped(m.address)) +
                                     el("interface", escaped(m.interface)) + "</alias-member>"
                               : "<alias-member><type>2</type>" + el("alias-name", escaped(m.alias)) + "</alias-member>";
    return out + "</alias-member-list></alias>";
}
// A stored address group of the given members' markup.
inline std::string stored_group(const std::string &name, const std::string &members) {
    return "<address-group>" + el("name", escaped(name)) + "<property>0</property><addr-group-member>" + members +
           "</addr-group-member></address-group>";
}
inline std::string group_member(int type, const std::string &address) {
    return "<member>" + el("type", std::to_string(type)) + address + "</member>";
}

// The platform's recommended number of domain names, for one scope.
struct fqdn_limit {
    explicit fqdn_limit(int limit) { fqdn_limit_stand_in(limit); }
    ~fqdn_limit() { fqdn_limit_stand_in(-1); }
    fqdn_limit(const fqdn_limit &) = delete;
    fqdn_limit &operator=(const fqdn_limit &) = delete;
};
inline const char *const kFqdnTrace = "The number of FQDNs exceeds the recommended maximum of 2";

}  // namespace absv

class AbsValidatorTest : public NetworkHookTest {
protected:
    // The codes of the session's messages hold `number`.
    bool recorded(int number) { return has_code(0, number); }
};
