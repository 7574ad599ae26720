// Proxy actions and helpers of the 12.x release steps' tests, built on the
// proxy builders of the core tests.
#pragma once

#include <string>

#include "../core/proxy_fixture.h"

namespace web_proxy {

using proxy_test::action;
using proxy_test::helper;
using proxy_test::limit;

// The smallest HTTP settings that decode: `warn` is a warning text (none
// for ""), `anti_virus` the anti-virus element's content, `tail` what
// follows the anti-virus settings (reputation lookups, WebSocket).
inline std::string http(const std::string &warn = "", const std::string &anti_virus = "",
                        const std::string &tail = "") {
    return "<http><deny-message>Denied</deny-message>" + (warn.empty() ? "" : el("warn-message", escaped(warn))) +
           "<request>" + limit("timeout", "600") +
           "<log><enable>true</enable><uri><max-length>2048</max-length></uri></log><protocol><version/><pipelining>" +
           limit("backlog", "5", "drop") + "</pipelining></protocol><method/><uri>" + limit("max-length", "4096") +
           "<path/><filter/></uri><header>" + limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<anonymize/><authorization/></header></request><response>" + limit("timeout", "600") + "<header>" +
           limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<known/><transfer-encoding/><content-type/><cookies><domains/></cookies></header><body><content-type/>"
           "</body></response><ips/>" +
           el("anti-virus", anti_virus) + tail + "</http>";
}

// An HTTP action (proxy type 1) with that proxy-type-attr ("" for none).
inline std::string http_action(const std::string &name, const std::string &attr, const std::string &settings = http()) {
    return action(name, 1, settings, attr.empty() ? "" : el("proxy-type-attr", escaped(attr)));
}

// A name as an XPath literal of a test (names hold one kind of quote).
inline std::string literal(const std::string &name) {
    return name.find('\'') == std::string::npos ? "'" + name + "'" : "\"" + name + "\"";
}

inline std::string scan_limit(long long bytes) { return el("scan-limit", std::to_string(bytes)); }

}  // namespace web_proxy
