// Builders of small proxy actions that decode, and readers of encoded
// fragments, for the tests of the proxy allow rules and the releases that
// edit the built-in proxy actions.
#pragma once

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <string>
#include <vector>

#include "../core/markup_helpers.h"

namespace proxy_rules {

inline std::string limit(const char *tag, const char *value) {
    return std::string("<") + tag + "><value>" + value + "</value><action><deny/></action></" + tag + ">";
}

// A rule named `name` (escaped) matching `pattern` and allowing it.
inline std::string rule(const std::string &name, const std::string &pattern, const std::string &extra = "") {
    return "<rule>" + (name.empty() ? "" : el("name", escaped(name))) + el("pattern", escaped(pattern)) +
           "<allow/>" + extra + "</rule>";
}
inline std::string ruleset(const char *tag, const std::vector<std::string> &rules) {
    std::string out = std::string("<") + tag + ">";
    for (const std::string &r : rules) out += r;
    return out + "<fallthrough><deny/></fallthrough></" + tag + ">";
}

// HTTP settings that decode: `before_request` sits between the deny page and
// the request (trusted hosts, explicit proxy), `methods` in request/method.
inline std::string http(const std::string &before_request = "", const std::string &methods = "",
                        const std::string &deny = "<deny-message>Denied</deny-message>") {
    return "<http>" + deny + before_request + "<request>" + limit("timeout", "600") +
           "<log><enable>true</enable><uri><max-length>2048</max-length></uri></log><protocol><version/>"
           "<pipelining>" +
           limit("backlog", "5") + "</pipelining></protocol><method>" + methods + "</method><uri>" +
           limit("max-length", "4096") + "<path/><filter/></uri><header>" + limit("max-total-length", "16384") +
           limit("max-line-length", "4096") + "<anonymize/><authorization/></header></request><response>" +
           limit("timeout", "600") + "<header>" + limit("max-total-length", "16384") +
           limit("max-line-length", "4096") +
           "<known/><transfer-encoding/><content-type/><cookies><domains/></cookies></header><body><content-type/>"
           "</body></response><ips/><anti-virus/></http>";
}
// HTTPS settings; `rules` ("" for none) inside domain-name.
inline std::string https(const std::string &rules = "") {
    return "<https><filter/><domain-name>" + rules + "</domain-name></https>";
}

// A proxy action; `attr` nullptr leaves proxy-type-attr out.
inline std::string action(const std::string &name, int type, int property, const std::string &settings,
                          const char *attr = nullptr) {
    return "<proxy-action>" + el("proxy-name", escaped(name)) + "<proxy-description>d</proxy-description>" +
           el("property", std::to_string(property)) + el("proxy-type", std::to_string(type)) +
           (attr ? el("proxy-type-attr", attr) : "") + settings + "</proxy-action>";
}
inline std::string actions(const std::string &inside) { return "<proxy-action-list>" + inside + "</proxy-action-list>"; }

// Count and string value of an XPath in a fragment (-1 / "<unparsed>" when
// it does not parse).
inline int count_in(const std::string &xml, const std::string &xpath) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (doc == nullptr) return -1;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), context);
    const int n = found != nullptr && found->nodesetval != nullptr ? found->nodesetval->nodeNr : 0;
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
    return n;
}
inline std::string text_in(const std::string &xml, const std::string &xpath) {
    if (count_in(xml, xpath) <= 0) return "<none>";
    return value_in(xml, xpath);
}

}  // namespace proxy_rules
