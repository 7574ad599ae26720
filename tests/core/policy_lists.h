// Builders of small policy configurations shared by the ordering tests.
#pragma once

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <string>
#include <vector>

#include "markup_helpers.h"

namespace policy_lists {

inline std::string tcp(int port) {
    return "<member><type>1</type><protocol>6</protocol>" + el("server-port", std::to_string(port)) + "</member>";
}
inline std::string service(const std::string &name, const std::string &members) {
    return "<service>" + el("name", name) + el("service-item", members) + "<idle-timeout>0</idle-timeout></service>";
}
inline std::string group(const std::string &name, const std::string &member) {
    return "<address-group>" + el("name", name) + el("addr-group-member", "<member>" + member + "</member>") +
           "</address-group>";
}
inline std::string alias(const std::string &name, const std::string &address) {
    return "<alias>" + el("name", name) + "<alias-member-list><alias-member><type>1</type><user>Any</user>" +
           el("address", address) + "<interface>Any</interface></alias-member></alias-member-list></alias>";
}

// Services p80, p80-443 and tcp-any; aliases host, net24 (and Any).
inline std::string config_objects() {
    return "<service-list>" + service("p80", tcp(80)) + service("p80-443", tcp(80) + tcp(443)) +
           service("tcp-any", tcp(0)) + "</service-list><address-group-list>" +
           group("g-host", "<type>1</type><host-ip-addr>10.0.0.1</host-ip-addr>") +
           group("g-24", "<type>2</type><ip-network-addr>10.0.0.0</ip-network-addr><ip-mask>255.255.255.0</ip-mask>") +
           "</address-group-list><alias-list>" + alias("host", "g-host") + alias("net24", "g-24") + "</alias-list>";
}

inline const char *const kSettings =
    "<settings><proxy></proxy><apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules>"
    "<apply-dnat-global>true</apply-dnat-global><apply-dnat-all-traffic>false</apply-dnat-all-traffic>"
    "<dnat-src-ip>0.0.0.0</dnat-src-ip><qos-marking><marking-field>0</marking-field><marking-method>"
    "<marking-type>0</marking-type></marking-method><priority-method>0</priority-method></qos-marking>"
    "<schedule>Always On</schedule><auto-block-enabled>false</auto-block-enabled><log-enabled>false</log-enabled>"
    "<snmp-enabled>false</snmp-enabled><notification-enabled>false</notification-enabled>"
    "<ips-monitor-enabled>false</ips-monitor-enabled><idle-timeout>0</idle-timeout>"
    "<using-global-sticky-setting>1</using-global-sticky-setting><policy-sticky-timer>0</policy-sticky-timer>"
    "</settings>";

struct policy_def {
    std::string name;
    int property = 0;
    std::string service = "p80";
    std::string to = "Any";
    std::string from = "Any";
    std::string firewall = "Allow";
    std::string type = "Firewall";
    std::vector<std::string> entries;  // default: name-00
    std::string tls;                   // "": no tls-setting
    std::string ports;                 // source-port-enabled and source-port-list markup
    std::string schedule = "Always On";
};

inline std::vector<std::string> entries_of(const policy_def &s) {
    return s.entries.empty() ? std::vector<std::string>{s.name + "-00"} : s.entries;
}

// The stored abstract record of a policy (valid against its schema).
inline std::string abs_policy(const policy_def &s) {
    std::string names;
    for (const std::string &e : entries_of(s)) names += el("policy", escaped(e));
    std::string settings = kSettings;
    const std::string always_on = "<schedule>Always On</schedule>";
    settings.replace(settings.find(always_on), always_on.size(), el("schedule", s.schedule));
    return "<abs-policy>" + el("name", escaped(s.name)) + el("property", std::to_string(s.property)) +
           el("service", s.service) + (s.tls.empty() ? "" : el("tls-setting", s.tls)) + el("type", s.type) +
           "<enabled>true</enabled>" + el("firewall", s.firewall) + el("from-alias-list", el("alias", s.from)) +
           el("to-alias-list", el("alias", s.to)) + s.ports + settings + el("policy-list", names) + "</abs-policy>";
}

inline std::string entry(const std::string &name) { return "<policy>" + el("name", escaped(name)) + "</policy>"; }

// Both lists, the entries in the order of their abstract policies, then
// `extra_entries` at the end of policy-list.
inline std::string lists(const std::vector<policy_def> &policies, const std::vector<std::string> &extra_entries = {}) {
    std::string abs, concrete;
    for (const policy_def &s : policies) {
        abs += abs_policy(s);
        for (const std::string &e : entries_of(s)) concrete += entry(e);
    }
    for (const std::string &e : extra_entries) concrete += entry(e);
    return "<abs-policy-list>" + abs + "</abs-policy-list><policy-list>" + concrete + "</policy-list>";
}

inline policy_def builtin(const std::string &name) {
    policy_def s;
    s.name = name;
    s.property = 32;
    return s;
}
inline policy_def plain(const std::string &name, const std::string &service = "p80", int property = 0) {
    policy_def s;
    s.name = name;
    s.service = service;
    s.property = property;
    return s;
}

// The names an XPath selects in a document text, joined by commas.
inline std::string names_in(const std::string &text, const std::string &xpath) {
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (doc == nullptr) return "<unparsed>";
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), context);
    std::string out;
    for (int i = 0; result && result->nodesetval && i < result->nodesetval->nodeNr; ++i) {
        xmlChar *content = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
        out += (out.empty() ? "" : ",") + std::string(reinterpret_cast<const char *>(content));
        xmlFree(content);
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
    return out;
}

inline const char *const kAbsNames = "/profile/abs-policy-list/abs-policy/name";
inline const char *const kEntryNames = "/profile/policy-list/policy/name";

}  // namespace policy_lists
