#include "mgmtapi/core/sections/startup_sections.h"

namespace {

// Sections every freshly loaded configuration must hold, with the element
// added when one is missing (nullptr: an empty element).
const std::vector<startup_section> startup_sections = {
    {"/profile/sslvpn-list", nullptr},
    {"/profile/system-parameters/static-bind-ip-list", nullptr},
    {"/profile/system-parameters/static-arp-list", nullptr},
    {"/profile/load-balance-list", nullptr},
    {"/profile/app-action-list", nullptr},
    {"/profile/policy-tag-list", nullptr},
    {"/profile/l2tp-list", nullptr},
    {"/profile/policy-filter-list", nullptr},
    {"/profile/apps-block-profile-list", nullptr},
    {"/profile/system-parameters/terminal-service",
     "<terminal-service><enabled/><session-idle-timeout/><agent-ip-list/></terminal-service>"},
    {"/profile/system-parameters/traffic-flow-timers",
     "<traffic-flow-timers><icmp-timeout/><udp-timeout/><udp-timeout-stream/>"
     "<tcp-timeout-syn-sent/><tcp-timeout-syn-recv/><tcp-timeout-established/>"
     "<tcp-timeout-max-retrans/><tcp-timeout-fin-wait/><tcp-timeout-close-wait/>"
     "<tcp-timeout-last-ack/><tcp-timeout-time-wait/><tcp-timeout-close/></traffic-flow-timers>"},
    {"/profile/gateway-wireless-controller",
     "<gateway-wireless-controller><ap-list/><ssid-list/><policy-domain-list/><global-settings>"
     "<gwc-enabled>0</gwc-enabled><auto-firmware-update>1</auto-firmware-update>"
     "<enable-syslog-server>0</enable-syslog-server><enable-global-passphrase>1"
     "</enable-global-passphrase></global-settings></gateway-wireless-controller>"},
    {"/profile/hotspot-list", nullptr},
    {"/profile/system-parameters/dns-forwarding", "<dns-forwarding><enabled>0</enabled></dns-forwarding>"},
};

}  // namespace

const std::vector<startup_section> &startup_section_rows() { return startup_sections; }
