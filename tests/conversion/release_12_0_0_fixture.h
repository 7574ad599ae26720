// Builders of the release 12.0.0 conversion tests: the smallest source that
// the step converts (its HTTP server action), and the sections its cases add.
#pragma once

#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "../core/proxy_fixture.h"
#include "conversion_fixture.h"

namespace release_12_0_0 {

using proxy_test::limit;

inline const std::string kActions = "/profile/proxy-action-list/proxy-action";

// A ruleset of allow rules named after their patterns.
inline std::string ruleset(const char *tag, const std::vector<std::string> &patterns) {
    std::string rules;
    for (const std::string &p : patterns) rules += "<rule>" + el("name", escaped(p)) + el("pattern", escaped(p)) + "<allow/></rule>";
    return std::string("<") + tag + ">" + rules + "<fallthrough><deny/></fallthrough></" + tag + ">";
}

// HTTP settings that decode, with trusted hosts and rules in the three
// rulesets the content action empties.
inline std::string http_settings() {
    return "<http><deny-message>Denied</deny-message>" + ruleset("trusted-hosts", {"10.0.0.1"}) + "<explicit>" +
           el("enabled", "false") +
           "<httpRules><via/></httpRules><connect></connect><ftp></ftp><authentication>" + el("enabled", "false") +
           "</authentication></explicit><request>" + limit("timeout", "600") +
           "<log><enable>true</enable><uri><max-length>2048</max-length></uri></log><protocol><version/><pipelining>" +
           limit("backlog", "5", "drop") + "</pipelining></protocol><method>" + ruleset("rules", {"GET", "PUT"}) +
           "</method><uri>" + limit("max-length", "4096") + "<path/><filter/></uri><header>" +
           limit("max-total-length", "16384") + limit("max-line-length", "4096") + "<anonymize/><authorization>" +
           ruleset("rules", {"Basic"}) + "</authorization></header></request><response>" + limit("timeout", "600") +
           "<header>" + limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<known/><transfer-encoding>" + ruleset("rules", {"chunked", "gzip"}) +
           "</transfer-encoding><content-type/><cookies><domains/></cookies></header><body><content-type/>"
           "</body></response><ips/><anti-virus/></http>";
}

inline std::string standard_action(const std::string &name, int type, const char *attr, const std::string &settings) {
    return "<proxy-action>" + el("proxy-name", escaped(name)) + "<proxy-description>d</proxy-description>" +
           "<property>4</property>" + el("proxy-type", std::to_string(type)) + el("proxy-type-attr", attr) + settings +
           "</proxy-action>";
}

// The proxy alarm sub-list the proxy-action handler keeps the actions'
// alarms in, and the proxy-action list with the HTTP server action and
// `more` actions.
inline std::string actions(const std::string &more = "") {
    return "<alarm-action-list><alarm-action-sub-list><alarm-action-type>6</alarm-action-type><alarms/>"
           "</alarm-action-sub-list></alarm-action-list><proxy-action-list>" + standard_action("HTTP-Server.Standard", 1, "server", http_settings()) + more +
           "</proxy-action-list>";
}

}  // namespace release_12_0_0

namespace release_12_0_0 {

// The element names of the children of the first node `xpath` selects, in
// document order, joined by ","; "<none>" when it selects nothing.
inline std::string child_names(xmlDocPtr doc, const std::string &xpath) {
    if (doc == nullptr) return "<none>";
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), context);
    std::string names = "<none>";
    if (found != nullptr && found->nodesetval != nullptr && found->nodesetval->nodeNr > 0) {
        names.clear();
        for (xmlNodePtr child = found->nodesetval->nodeTab[0]->children; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE)
                names += (names.empty() ? "" : ",") + std::string(reinterpret_cast<const char *>(child->name));
    }
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    return names;
}

}  // namespace release_12_0_0
