// Generated configurations of realistic size for the benchmarks: policies and
// aliases that are valid per the shipped schemas (schema/policy/*.xsd), so that
// the library's validation and the bare libxml2 baseline do the same work.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace bench {

inline const std::string &schema_dir() {
    static const std::string dir = std::string(MGMTAPI_SOURCE_DIR) + "/schema";
    return dir;
}

inline const std::string &catalogue_dir() {
    static const std::string dir = std::string(MGMTAPI_SOURCE_DIR) + "/data";
    return dir;
}

inline std::string policy(const std::string &name, int i) {
    const std::string from = "alias-" + std::to_string(i % 97);
    const std::string to = "alias-" + std::to_string((i + 1) % 97);
    return "<policy><name>" + name + "</name><description>policy number " + std::to_string(i) +
           "</description><property>0</property><from-alias-list><alias>" + from +
           "</alias></from-alias-list><to-alias-list><alias>" + to +
           "</alias></to-alias-list><service>HTTP</service><firewall>1</firewall><user-firewall>0</user-firewall>"
           "<qos-marking><marking-field>1</marking-field><marking-method><marking-type>0</marking-type>"
           "</marking-method><priority-method>0</priority-method></qos-marking><idle-timeout>" +
           std::to_string(60 + i % 3600) +
           "</idle-timeout><using-global-sticky-setting>1</using-global-sticky-setting><enable>1</enable>"
           "<log>0</log></policy>";
}

inline std::string alias(const std::string &name, int i) {
    return "<alias><name>" + name + "</name><description>alias number " + std::to_string(i) +
           "</description><property>0</property><alias-member-list><alias-member><type>1</type><user>Any</user>"
           "<address>host-" +
           std::to_string(i) +
           "</address><interface>Any</interface></alias-member></alias-member-list></alias>";
}

inline std::string policy_list(int policies) {
    std::string text = "<policy-list>";
    for (int i = 0; i < policies; ++i) text += policy("policy-" + std::to_string(i), i);
    return text + "</policy-list>";
}

inline std::string alias_list(int aliases) {
    std::string text = "<alias-list>";
    for (int i = 0; i < aliases; ++i) text += alias("alias-" + std::to_string(i), i);
    return text + "</alias-list>";
}

// Fails the run when `text` is not valid per the schema file `xsd`.
inline void require_valid(const std::string &xsd, const std::string &text) {
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt((schema_dir() + "/" + xsd).c_str());
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    xmlSchemaValidCtxtPtr valid = schema ? xmlSchemaNewValidCtxt(schema) : nullptr;
    bool ok = doc != nullptr && valid != nullptr && xmlSchemaValidateDoc(valid, doc) == 0;
    xmlSchemaFreeValidCtxt(valid);
    xmlFreeDoc(doc);
    xmlSchemaFree(schema);
    if (!ok) {
        std::fprintf(stderr, "generated text is not valid per %s\n", xsd.c_str());
        std::abort();
    }
}

// A configuration of `policies` policies and as many aliases; the lists are
// checked against their schemas once.
inline const std::string &config(int policies) {
    static std::map<int, std::string> made;
    auto found = made.find(policies);
    if (found != made.end()) return found->second;
    const std::string policy_text = policy_list(policies);
    const std::string alias_text = alias_list(policies);
    require_valid("policy/policy-list.xsd", policy_text);
    require_valid("policy/alias-list.xsd", alias_text);
    std::string text = "<profile><system-parameters/>" + alias_text + policy_text + "</profile>";
    return made.emplace(policies, std::move(text)).first->second;
}

}  // namespace bench
