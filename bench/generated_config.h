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

// The string is built on the first call, and since the function is inline all source files share
// the one object. The path comes from the MGMTAPI_SOURCE_DIR macro, so it does not depend on the
// directory the benchmark is started in.
inline const std::string &schema_dir() {
    static const std::string dir = std::string(MGMTAPI_SOURCE_DIR) + "/schema";
    return dir;
}

inline const std::string &catalogue_dir() {
    static const std::string dir = std::string(MGMTAPI_SOURCE_DIR) + "/data";
    return dir;
}

// The aliases named cycle through alias-0 to alias-96, and from and to always differ: policy 96
// goes from alias-96 to alias-0. A configuration therefore needs at least 97 aliases numbered from
// 0, and a service HTTP, for every reference to resolve. The idle timeout runs from 60 to 3659 and
// then starts again.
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

// The wording of the description matters outside this header: ChangedUpdate in
// bench_whole_config.cc searches for "alias number 7<" and aborts when it is missing. The number
// has to be followed directly by the closing tag, which also keeps 70 or 700 from matching.
inline std::string alias(const std::string &name, int i) {
    return "<alias><name>" + name + "</name><description>alias number " + std::to_string(i) +
           "</description><property>0</property><alias-member-list><alias-member><type>1</type><user>Any</user>"
           "<address>host-" +
           std::to_string(i) +
           "</address><interface>Any</interface></alias-member></alias-member-list></alias>";
}

// The list element is the root of the returned text, so the same string can be validated alone by
// require_valid() and embedded in a whole configuration. A count of 0 gives an empty list element.
inline std::string policy_list(int policies) {
    std::string text = "<policy-list>";
    for (int i = 0; i < policies; ++i) text += policy("policy-" + std::to_string(i), i);
    return text + "</policy-list>";
}

// Numbers the aliases from 0 under the names that policy() refers to.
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
    // A schema that did not compile leaves this null, which counts as not valid below instead of
    // passing unchecked.
    xmlSchemaValidCtxtPtr valid = schema ? xmlSchemaNewValidCtxt(schema) : nullptr;
    // xmlSchemaValidateDoc returns 0 only for a valid document; a positive result means schema
    // errors and a negative one an internal failure, and both fail the run.
    bool ok = doc != nullptr && valid != nullptr && xmlSchemaValidateDoc(valid, doc) == 0;
    // The validation context refers to the schema, so it goes first. These libxml2 functions
    // accept null, so no failed step needs a branch of its own.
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
    // Keyed by size. References into a std::map survive later insertions, so a caller may keep the
    // text of one size while another is made.
    static std::map<int, std::string> made;
    auto found = made.find(policies);
    if (found != made.end()) return found->second;
    const std::string policy_text = policy_list(policies);
    const std::string alias_text = alias_list(policies);
    // Checked before the text is stored, so a size found in the map has already passed. Only the
    // two lists are checked here, not the elements around them.
    require_valid("policy/policy-list.xsd", policy_text);
    require_valid("policy/alias-list.xsd", alias_text);
    // The service the policies name is stored, as in any configuration.
    std::string text = "<profile><system-parameters/>" + alias_text +
                       "<service-list><service><name>HTTP</name><idle-timeout>0</idle-timeout></service>"
                       "</service-list>" + policy_text + "</profile>";
    return made.emplace(policies, std::move(text)).first->second;
}

// Decimal digits and one element of text, as the reference configuration
// writes them.
inline std::string reference_number(int i) { return std::to_string(i); }

// The text is inserted as it stands, without escaping, so it must not contain markup characters.
inline std::string reference_element(const char *name, const std::string &text) {
    return std::string("<") + name + ">" + text + "</" + name + ">";
}

// A configuration of `policies` policies and as many aliases with their
// services, schedules, NAT rules, proxy actions and VPN objects, interfaces
// and address groups (the same proportions at every size), in which every
// reference is sound.
inline std::string reference_config(int policies) {
    const auto n = reference_number;
    const auto element = reference_element;
    // At 5,000 policies this makes 500 services, 100 NAT rules, 100 proxy actions, 2,000 groups,
    // 200 interfaces, 200 gateways and 500 dnat entries; schedules, helpers and proposals keep
    // their number at every size. Several counts serve as divisors of % below, so policies must be
    // at least 50, or nats and proxies would be 0.
    const int aliases = policies, services = policies / 10, schedules = 50, nats = policies / 50,
              proxies = policies / 50, helpers = 20, proposals = 50, groups = policies * 2 / 5,
              interfaces = policies / 25, gateways = policies / 25, dnats = policies / 10;
    std::string t = "<profile><system-parameters><static-bind-ip-list/></system-parameters>";
    t += "<service-list>";
    for (int i = 0; i < services; ++i)
        t += "<service><name>svc-" + n(i) + "</name><property>0</property><service-item><member><type>1</type>"
             "<protocol>6</protocol><server-port>" + n(1000 + i) + "</server-port></member></service-item>"
             "<idle-timeout>0</idle-timeout></service>";
    t += "</service-list><schedule-list>";
    for (int i = 0; i < schedules; ++i) t += "<schedule><name>sched-" + n(i) + "</name></schedule>";
    t += "</schedule-list><nat-list>";
    for (int i = 0; i < nats; ++i) t += "<nat><name>nat-" + n(i) + "</name><type>1</type></nat>";
    t += "</nat-list><proxy-helper-list>";
    for (int i = 0; i < helpers; ++i) t += "<proxy-helper><proxy-name>helper-" + n(i) + "</proxy-name></proxy-helper>";
    t += "</proxy-helper-list><proxy-action-list>";
    // The helpers are shared in turn: proxy-25 names helper-5.
    for (int i = 0; i < proxies; ++i)
        t += "<proxy-action><proxy-name>proxy-" + n(i) + "</proxy-name><property>0</property><http><request><uri>"
             "<filter><helper-name>helper-" + n(i % helpers) + "</helper-name></filter></uri></request></http>"
             "</proxy-action>";
    t += "</proxy-action-list><app-action-list><app-action><name>apps</name></app-action></app-action-list>";
    t += "<alias-list>";
    // The names alias-N and group-N are also used by bench_validators.cc, whose added alias refers
    // to group-1, alias-7 and alias-742, so they must exist at each size it runs.
    for (int i = 0; i < aliases; ++i) {
        t += "<alias><name>alias-" + n(i) + "</name><description>alias number " + n(i) +
             "</description><property>0</property><alias-member-list>";
        t += "<alias-member><type>1</type><user>Any</user><address>group-" + n(i % groups) +
             "</address><interface>Any</interface></alias-member>";
        // Each alias names the one before it, which makes a single chain as long as the list. It
        // ends at alias-0, which has no such member, so there is no cycle.
        if (i > 0) t += "<alias-member><type>2</type><alias-name>alias-" + n(i - 1) + "</alias-name></alias-member>";
        t += "</alias-member-list></alias>";
    }
    t += "</alias-list><address-group-list>";
    // 250 groups share a second byte, which keeps the addresses distinct and each byte in range
    // below 64,000 groups: group-1999 gets 10.7.249.1.
    for (int i = 0; i < groups; ++i)
        t += "<address-group><name>group-" + n(i) + "</name><property>0</property><addr-group-member><member>"
             "<type>1</type><host-ip-addr>10." + n(i / 250) + "." + n(i % 250) + ".1</host-ip-addr></member>"
             "</addr-group-member></address-group>";
    t += "</address-group-list><interface-list>";
    for (int i = 0; i < interfaces; ++i)
        t += "<interface><name>if-" + n(i) + "</name><property>0</property><if-item-list><item><item-type>1"
             "</item-type><physical-if><if-num>" + n(i) + "</if-num><if-dev-name>eth" + n(i) + "</if-dev-name>"
             "<enabled>1</enabled><if-property>" + n(i % 3) + "</if-property><ip>10.1." + n(i) + ".1</ip>"
             "<netmask>24</netmask></physical-if></item></if-item-list></interface>";
    t += "</interface-list><ipsec-proposal-list>";
    for (int i = 0; i < proposals; ++i) t += "<ipsec-proposal><name>prop-" + n(i) + "</name></ipsec-proposal>";
    t += "</ipsec-proposal-list><ike-policy-list>";
    // There are fewer gateways than groups, 200 against 2,000 at 5,000 policies, so group-i exists
    // for every gateway.
    for (int i = 0; i < gateways; ++i)
        t += "<ike-policy><name>gw-" + n(i) + "</name><peer-addr>group-" + n(i) + "</peer-addr></ike-policy>";
    t += "</ike-policy-list><ipsec-action-list>";
    for (int i = 0; i < gateways; ++i)
        t += "<ipsec-action><name>tunnel-" + n(i) + "</name><ipsec-proposal><member>prop-" + n(i % proposals) +
             "</member></ipsec-proposal></ipsec-action>";
    t += "</ipsec-action-list><dnat-list>";
    // The last entry names alias i + 1 without wrapping, which is sound because there are ten
    // times as many aliases: at 5,000 policies it is alias-500.
    for (int i = 0; i < dnats; ++i)
        t += "<dnat><name>dnat-" + n(i) + "</name><from-alias>alias-" + n(i) + "</from-alias><to-alias>alias-" +
             n(i + 1) + "</to-alias></dnat>";
    t += "</dnat-list><policy-list>";
    // The alias numbers wrap at the end of the list: of 5,000 policies the last one goes from
    // alias-4999 and alias-6 to alias-12.
    for (int i = 0; i < policies; ++i) {
        t += "<policy><name>policy-" + n(i) + "</name><description>policy number " + n(i) +
             "</description><property>0</property>" + element("service", "svc-" + n(i % services)) +
             "<firewall>1</firewall><from-alias-list><alias>alias-" + n(i % aliases) + "</alias><alias>alias-" +
             n((i + 7) % aliases) + "</alias></from-alias-list><to-alias-list><alias>alias-" +
             n((i + 13) % aliases) + "</alias></to-alias-list>" + element("schedule", "sched-" + n(i % schedules)) +
             "<log-enabled>1</log-enabled><idle-timeout>0</idle-timeout>";
        // The steps 5, 7 and 11 share no factor, so policies occur with every combination of the
        // three references, and all three meet at each multiple of 385. At 5,000 policies,
        // policy-385 names proxy-85, nat-85 and apps.
        if (i % 5 == 0) t += element("proxy", "proxy-" + n(i % proxies));
        if (i % 7 == 0) t += element("nat", "nat-" + n(i % nats));
        if (i % 11 == 0) t += element("app-action", "apps");
        t += "</policy>";
    }
    t += "</policy-list><abs-policy-list>";
    // One entry for each policy, under the same name and with the service computed by the same
    // formula as in the loop above; the two have to be changed together.
    for (int i = 0; i < policies; ++i)
        t += "<abs-policy><name>policy-" + n(i) + "</name><service>svc-" + n(i % services) +
             "</service><policy-list><policy>policy-" + n(i) + "</policy></policy-list></abs-policy>";
    return t + "</abs-policy-list></profile>";
}

}  // namespace bench
