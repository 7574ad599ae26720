// Builders of the access portal sections shared by its hook and validator
// tests.
#pragma once

#include <string>

#include "../core/policy_fixture.h"
#include "network_fixture.h"

namespace portal {

// Assembles configuration markup from the inside out: an application kind goes into an
// application, applications into a group, and groups and user access into a whole section. The
// results are plain strings, so a test can hand the same piece to its opening configuration or to
// a write. The XPath constants name the places those writes and the later counts address. Separate
// builders give the portal, an auth group and the SSL VPN object, which tests join to a section by
// simple concatenation.
inline const char *const kSection = "/profile/clientless-vpn";
inline const char *const kGroups = "/profile/clientless-vpn/app-group-list";
inline const char *const kUserAccess = "/profile/clientless-vpn/user-access-list";
inline const char *const kUrlMappings = "/profile/clientless-vpn/url-mappings";
inline const char *const kSettings = "/profile/clientless-vpn/settings";
inline const char *const kPortal = "/profile/vpn-portal";

// `kind` is the finished element of the application type and goes last, after the elements that
// applications of different kinds share.
inline std::string app(const std::string &name, const std::string &kind) {
    return "<app>" + el("name", name) + "<description>d</description><custom-icon>0</custom-icon>" + kind + "</app>";
}
inline std::string web(const std::string &name) { return app(name, "<web-app><url>https://intra.example</url></web-app>"); }
// An empty password leaves the element out altogether instead of writing an empty one.
inline std::string rdp_part(const std::string &password) {
    return "<rdp-app><hostname>rdp.example</hostname><port>3389</port><username>u</username>" +
           (password.empty() ? "" : el("password", password)) + "<security>any</security><ignore-cert>0</ignore-cert><disable-auth>0</disable-auth><console>0</console>"
           "<server-layout>en-us-qwerty</server-layout></rdp-app>";
}
inline std::string rdp(const std::string &name, const std::string &password) { return app(name, rdp_part(password)); }
inline std::string ssh_password(const std::string &name, const std::string &password) {
    return app(name, "<ssh-app><hostname>ssh.example</hostname><port>22</port>" + el("password", password) + "</ssh-app>");
}
// The secret of a key login is the passphrase, so it is stored at ssh-app/passphrase and not at
// ssh-app/password.
inline std::string ssh_key(const std::string &name, const std::string &passphrase) {
    return app(name, "<ssh-app><hostname>ssh.example</hostname><port>22</port><private-key>KEY</private-key>" +
                         el("passphrase", passphrase) + "</ssh-app>");
}
// Without applications the group holds only its name; no empty app-list is written.
inline std::string group(const std::string &name, const std::string &apps = "") {
    return "<app-group>" + el("name", name) + (apps.empty() ? "" : el("app-list", apps)) + "</app-group>";
}
// An empty `apps` still passes through el, with no names inside app-name-list.
inline std::string user_access(const std::string &user, const std::vector<std::string> &apps) {
    std::string names;
    for (const std::string &a : apps) names += el("name", a);
    return "<user-access>" + el("user", user) + el("app-name-list", names) + "</user-access>";
}
// An auth group whose first item is user u1 of `domain`.
inline std::string auth_group(const std::string &name, const std::string &domain) {
    return "<auth-group>" + el("name", name) + "<property>0</property><auth-group-item><item><type>1</type>"
           "<user-id>u1</user-id>" + el("auth-domain", domain) + "</item></auth-group-item></auth-group>";
}
// The default here is 0 while section() defaults to 1, so settings(0) written over section("")
// also turns restrict-user-access from 1 to 0.
inline std::string settings(int enabled, int restrict_users = 0) {
    return "<settings>" + el("enabled", std::to_string(enabled)) +
           el("restrict-user-access", std::to_string(restrict_users)) + "</settings>";
}
// A whole section of the given parts.
inline std::string section(const std::string &groups, const std::string &users = "", int restrict_users = 1,
                           const std::string &mappings = "<url-mappings><enabled>0</enabled></url-mappings>") {
    // The section starts switched off; a test that needs the portal on updates kSettings
    // afterwards.
    return "<clientless-vpn>" + settings(0, restrict_users) + el("app-group-list", groups) +
           el("user-access-list", users) + mappings + "</clientless-vpn>";
}
// An empty port omits the port element. The domains keep the order given, which matters to tests
// that read name[1] and name[2].
inline std::string vpn_portal(const std::string &port, const std::vector<std::string> &domains) {
    std::string names;
    for (const std::string &d : domains) names += el("name", d);
    return "<vpn-portal><session-timeout>28800</session-timeout><idle-timeout>900</idle-timeout><custom-logo>0</custom-logo>"
           "<custom-header-logo>0</custom-header-logo><custom-background-image>0</custom-background-image>"
           "<custom-css>0</custom-css>" + (port.empty() ? "" : el("port", port)) + el("auth-domain-name-list", names) + "</vpn-portal>";
}

}  // namespace portal

namespace portal {

// The SSL VPN object "SSL-VPN": its switch, gateway protocol and what more
// its gateway, auth and body hold.
inline std::string sslvpn(int enable, int protocol, const std::string &gateway = "", const std::string &auth = "",
                          const std::string &more = "") {
    // `gateway` lands between the port and the mtu, `auth` at the end of the auth block and `more`
    // after it. For example, a `gateway` of "<config-port>4100</config-port>" stands right after
    // port 8443. The default peer is left out only if `more` contains the literal text "<peer>".
    // The list wrapper is included, so a configuration takes one call's result, not several joined
    // together.
    return "<sslvpn-list><sslvpn><name>SSL-VPN</name>" + el("enable", std::to_string(enable)) +
           "<gateway><ip-domain-list/><port>8443</port>" + gateway + "<mtu>1500</mtu>" +
           el("protocol", std::to_string(protocol)) +
           "<compression>0</compression><reneg-datachannel>28800</reneg-datachannel></gateway><auth><dh>1</dh>"
           "<hash>3</hash><cipher>5</cipher><force-auth-reconnect>0</force-auth-reconnect><require-client-cert>1</require-client-cert>" +
           auth + "</auth>" + more +
           // Every server hands out an address pool, empty unless one is given.
           (more.find("<peer>") == std::string::npos
                ? "<peer><local-routes/><pool-list/><redirect-gateway>0</redirect-gateway><use-kelbryn-routes>1</use-kelbryn-routes></peer>"
                : "") +
           "</sslvpn></sslvpn-list>";
}

}  // namespace portal
