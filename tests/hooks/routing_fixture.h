// Set-up shared by the routing and DNS forwarding hook tests: the policy
// lists abstract policies need, the services and aliases the built-in
// routing and DNS policies name, and builders of their sections.
#pragma once

#include <string>
#include <vector>

#include "../core/policy_fixture.h"
#include "network_fixture.h"

namespace routing {

inline std::string service(const char *name) {
    return std::string("<service><name>") + name + "</name><idle-timeout>0</idle-timeout></service>";
}

// The lists with the services of the routing protocols and of DNS, the
// multicast alias, `aliases` and the stored `abs_policies` / `policies`.
inline std::string body(const std::string &interfaces = "", const std::string &aliases = "") {
    policy_fixture::lists l;
    l.aliases = policy_fixture::alias_any("Any-Multicast", "Any") + aliases;
    for (const char *name : {"RIP", "OSPF", "BGP", "IGMP", "PIM", "DNS"}) l.services += service(name);
    return (interfaces.empty() ? "" : "<interface-list>" + interfaces + "</interface-list>") +
           policy_fixture::configuration(l);
}

// A user's allow policy from Any to the appliance.
inline std::string user_policy(const std::string &name, const std::string &service, const char *enabled = "true") {
    std::string xml = policy_fixture::policy(name, policy_fixture::alias_ref("Any"), policy_fixture::alias_ref("Kelbryn"),
                                             {}, "", "Allow", enabled);
    const std::string http = "<service>HTTP</service>";
    xml.replace(xml.find(http), http.size(), "<service>" + service + "</service>");
    return xml;
}

// A dynamic-routing section with the switch and the given protocols on.
inline std::string dynamic_routing(int enabled, const std::vector<int> &protocols) {
    std::string list;
    for (int type : protocols)
        list += "<routing-protocol><protocol-type>" + std::to_string(type) +
                "</protocol-type><protocol-enabled>1</protocol-enabled></routing-protocol>";
    return "<dynamic-routing><dynamic-routing-enabled>" + std::to_string(enabled) +
           "</dynamic-routing-enabled><routing-protocol-list>" + list + "</routing-protocol-list></dynamic-routing>";
}

inline const char *const kRoutingOff =
    "<dynamic-routing><dynamic-routing-enabled>0</dynamic-routing-enabled><routing-protocol-list/></dynamic-routing>";

}  // namespace routing
