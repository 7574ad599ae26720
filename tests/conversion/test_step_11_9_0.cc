// The conversion to release 11.9.0 through mgmtapi_conversion_main: remote
// logging, traffic management, the RIPng service, the wireless guest
// network, bridged devices and the boot alarm, each from a small
// configuration of release 11.8.3.
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "conversion_fixture.h"

namespace {

// Converts small profiles of release 11.8.3 to 11.9.0 and checks the result by XPath. The builders
// return single elements such as an interface, a policy or an alarm, and the tests join them into
// lists, often behind base(). Each convert_body call replaces the document that converted_text,
// converted_count and dump() read; a conversion that fails returns -1 and leaves none. Much of the
// file is about bridging: an interface named as bridge target by an access point or the SSL VPN
// gives its name and address to a bridge, and aliases, hotspots and cluster settings must follow.
const char *const kFrom = "11.8.3";
const char *const kTo = "11.9.0";

// What every case holds besides its own sections: the lists the step's
// built-in objects go into.
const std::string kLists = "<service-list/><abs-policy-list/><policy-list/><traffic-mgmt-list/>";
// Only the aliases can be filled in here. A test that needs its own policies or services writes
// the lists itself, since adding them after base() would put the same list into the profile twice.
std::string base(const std::string &aliases = "") { return "<alias-list>" + aliases + "</alias-list>" + kLists; }

// An empty argument gives a log-conf without any remote syslog settings.
std::string log_conf(const std::string &remote) {
    return "<system-parameters><log-conf><ike-decryp-pkt-trace>0</ike-decryp-pkt-trace>" + remote +
           "</log-conf></system-parameters>";
}

// The two numbers come back after the conversion as log-type and log-facility of a facility map.
// The priority is the same in each entry.
std::string syslog_entry(int type, int facility) {
    return "<remote-syslog-entry>" + el("remote-syslog-type", std::to_string(type)) +
           el("remote-syslog-facility", std::to_string(facility)) +
           "<remote-syslog-priority>3</remote-syslog-priority></remote-syslog-entry>";
}

// The number yields both if-num and the device, so 1 stands for eth1, while the role becomes
// if-property. The extra markup goes inside physical-if, where secondary addresses and a DHCP
// server belong.
std::string physical(const std::string &name, int number, int role, const std::string &ip,
                     const std::string &extra = "") {
    // Names pass through escaped() because several tests put an apostrophe into them.
    return "<interface>" + el("name", escaped(name)) +
           "<property>0</property><if-item-list><item><item-type>1</item-type><physical-if>" +
           el("if-num", std::to_string(number)) + el("if-dev-name", "eth" + std::to_string(number)) +
           el("if-property", std::to_string(role)) + "<enabled>1</enabled>" + el("ip", ip) +
           "<netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed>"
           "<full-duplex>1</full-duplex>" +
           extra + "</physical-if></item></if-item-list></interface>";
}

std::string wireless(const std::string &name, int enable, const std::string &device, const std::string &bridged_to = "") {
    return "<interface>" + el("name", name) + "<property>0</property><if-item-list><item><item-type>7</item-type>"
           "<wireless-if>" + el("enable", std::to_string(enable)) + el("if-dev-name", device) +
           "<if-property>1</if-property><ip>10.0.9.1</ip><netmask>255.255.255.0</netmask>" +
           (bridged_to.empty() ? "" : el("bridge-to-if-name", escaped(bridged_to))) +
           "</wireless-if></item></if-item-list></interface>";
}

// The number is used for if-num and the device alike: bridge number 0 occupies br0, and a bridge
// made by the conversion has to take another one.
std::string bridge(const std::string &name, int number, const std::string &members) {
    return "<interface>" + el("name", escaped(name)) +
           "<property>0</property><if-item-list><item><item-type>6</item-type><bridge-if>" +
           el("if-num", std::to_string(number)) + el("if-dev-name", "br" + std::to_string(number)) +
           "<member-list>" + members + "</member-list><ip>10.0.30.1</ip><netmask>255.255.255.0</netmask>"
           "<security-zone>1</security-zone></bridge-if></item></if-item-list></interface>";
}

std::string member(int number, const std::string &device) {
    return "<member>" + el("if-num", std::to_string(number)) + el("if-dev-name", device) + "</member>";
}

}  // namespace

// Adds only a dump of the result to the common fixture.
class Step1190Test : public ConversionTest {
protected:
    // The converted file as text, for a failure's message.
    std::string dump() {
        // There is no document after a failed conversion, and this can run while a failure message
        // is being put together, so the null case needs an answer of its own.
        if (converted_ == nullptr) return "<none>";
        xmlChar *out = nullptr;
        int n = 0;
        // libxml2 allocates the buffer and leaves it to the caller, so the text is copied into a
        // string before xmlFree releases it. A null buffer gives an empty text.
        xmlDocDumpMemory(converted_, &out, &n);
        std::string text = out ? reinterpret_cast<const char *>(out) : "";
        xmlFree(out);
        return text;
    }
};

TEST_F(Step1190Test, RemoteSyslogBecomesALoggingEntry) {
    const std::string entry = "/profile/system-parameters/log-conf/remote-logging/remote-logging-list/logging-entry";
    struct row {
        const char *what;
        std::string remote;
        int entries;
        const char *enabled, *ip, *port, *timestamp;
        int maps;
    } rows[] = {
        {"an enabled server with its port and forms",
         "<remote-syslog><remote-syslog-enabled>1</remote-syslog-enabled><remote-syslog-server-ip>10.0.0.9</remote-syslog-server-ip>"
         "<remote-syslog-server-port>600</remote-syslog-server-port><remote-syslog-timestamp>1</remote-syslog-timestamp>" +
             syslog_entry(1, 16) + syslog_entry(2, 17) + "</remote-syslog>",
         1, "1", "10.0.0.9", "600", "1", 2},
        {"a disabled server with an address and no port",
         "<remote-syslog><remote-syslog-enabled>0</remote-syslog-enabled><remote-syslog-server-ip>10.0.0.8</remote-syslog-server-ip>" +
             syslog_entry(3, 18) + "</remote-syslog>",
         1, "0", "10.0.0.8", "514", "0", 1},
        {"a disabled server without an address",
         "<remote-syslog><remote-syslog-enabled>0</remote-syslog-enabled><remote-syslog-server-ip>0.0.0.0</remote-syslog-server-ip>" +
             syslog_entry(3, 18) + "</remote-syslog>",
         0, "<none>", "<none>", "<none>", "<none>", 0},
        {"no remote syslog", "", 0, "<none>", "<none>", "<none>", "<none>", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body(kFrom, base() + log_conf(r.remote), kTo), 0) << error_text();
        // The old element must be gone in all four rows, also where no entry takes its place.
        EXPECT_EQ(converted_count("/profile/system-parameters/log-conf/remote-syslog"), 0);
        EXPECT_EQ(converted_count(entry), r.entries) << dump();
        EXPECT_EQ(converted_text("/profile/system-parameters/log-conf/remote-logging/enabled"), r.enabled);
        EXPECT_EQ(converted_text(entry + "/server-ip"), r.ip);
        EXPECT_EQ(converted_text(entry + "/server-port"), r.port);
        EXPECT_EQ(converted_text(entry + "/syslog/timestamp"), r.timestamp);
        EXPECT_EQ(converted_count(entry + "/syslog/facility-map-list/facility-map"), r.maps);
        // Only the first row has two maps. Its second entry, type 2 with facility 17, must still
        // be the second map, so the order of the entries is kept.
        if (r.maps == 2) {
            EXPECT_EQ(converted_text(entry + "/syslog/facility-map-list/facility-map[2]/log-type"), "2");
            EXPECT_EQ(converted_text(entry + "/syslog/facility-map-list/facility-map[2]/log-facility"), "17");
            EXPECT_EQ(converted_text(entry + "/format"), "1");
            EXPECT_EQ(converted_text(entry + "/property"), "0");
        }
    }
}

// The built-in SSL VPN (disabled) bridged to "Trusted".
const std::string kSslvpnBridged =
    "<sslvpn-list><sslvpn><name>SSL-VPN</name><enable>0</enable><bridge-to-if-name>Trusted</bridge-to-if-name>"
    "<gateway><ip-domain-list><ip-domain>203.0.113.2</ip-domain></ip-domain-list><port>443</port><mtu>1500</mtu>"
    "<protocol>2</protocol><compression>0</compression><reneg-datachannel>28800</reneg-datachannel></gateway>"
    "<auth><dh>1</dh><hash>3</hash><cipher>5</cipher><force-auth-reconnect>0</force-auth-reconnect>"
    "<require-client-cert>1</require-client-cert></auth><peer><local-routes/><pool-list/>"
    "<redirect-gateway>0</redirect-gateway><use-kelbryn-routes>0</use-kelbryn-routes></peer></sslvpn></sslvpn-list>";

// An alias with one member on the interface.
std::string alias_of(const std::string &name, const std::string &interface) {
    return "<alias>" + el("name", escaped(name)) +
           "<property>0</property><alias-member-list><alias-member><type>1</type><user>Any</user><address>Any</address>" +
           el("interface", escaped(interface)) + "</alias-member></alias-member-list></alias>";
}

// The path holds before and after the conversion, because the bridge takes over the name of the
// port. Whether the item has a physical-if or a bridge-if child tells which of the two it is.
const std::string kItem = "/profile/interface-list/interface[name='Trusted']/if-item-list/item";

// One port is the target of both a radio and the SSL VPN, and both must end up in a single bridge.
// The alias names the access point and not the port, so it has to be rewritten to the bridge as
// well.
TEST_F(Step1190Test, PortBridgedByAccessPointAndSslvpnBecomesABridge) {
    const std::string body = base(alias_of("Guest's", "QV-Wireless-Access-Point1")) + "<interface-list>" +
                             physical("Trusted", 1, 1, "10.0.1.1",
                                      "<secondary-ip-list><secondary-ip><ip>10.0.2.1</ip><netmask>255.255.255.0</netmask>"
                                      "</secondary-ip></secondary-ip-list>") +
                             wireless("QV-Wireless-Access-Point1", 1, "ath1", "Trusted") + "</interface-list>" +
                             kSslvpnBridged;
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    // The bridge carries the port's name and address; the port keeps none.
    EXPECT_EQ(converted_text(kItem + "/bridge-if/if-dev-name"), "br0") << dump();
    EXPECT_EQ(converted_text(kItem + "/bridge-if/ip"), "10.0.1.1");
    EXPECT_EQ(converted_text(kItem + "/bridge-if/security-zone"), "1");
    EXPECT_EQ(converted_text(kItem + "/bridge-if/secondary-ip-list/secondary-ip/ip"), "10.0.2.1");
    // The device names are joined in document order, so one comparison checks which members there
    // are and how they are ordered: first the radio, then the VPN device, and last the port
    // itself. The VPN device is a member although the SSL VPN is disabled.
    std::string members;
    for (int i = 1; i <= converted_count(kItem + "/bridge-if/member-list/member"); ++i)
        members += converted_text(kItem + "/bridge-if/member-list/member[" + std::to_string(i) + "]/if-dev-name") + " ";
    EXPECT_EQ(members, "ath1 sslvpn0 eth1 ");
    // The bridge now owns the name. A second match would mean that the port had kept it too.
    EXPECT_EQ(converted_count("/profile/interface-list/interface[name='Trusted']"), 1);
    // The port is looked up by its device because it has lost its name, and the test does not lay
    // down which new one it gets.
    const std::string port = "/profile/interface-list/interface[if-item-list/item/physical-if/if-dev-name='eth1']";
    EXPECT_NE(converted_text(port + "/name"), "Trusted");
    EXPECT_EQ(converted_text(port + "/if-item-list/item/physical-if/ip"), "0.0.0.0");
    // The port started with role 1. As a member of the bridge it has role 6, and its old role
    // lives on as the security zone of the bridge.
    EXPECT_EQ(converted_text(port + "/if-item-list/item/physical-if/if-property"), "6");
    const std::string radio =
        "/profile/interface-list/interface[name='QV-Wireless-Access-Point1']/if-item-list/item/wireless-if";
    EXPECT_EQ(converted_text(radio + "/ip"), "0.0.0.0");
    // The member list of the bridge now records the link, so the radio's own reference to its
    // target must be gone.
    EXPECT_EQ(converted_count(radio + "/bridge-to-if-name"), 0);
    // The name holds an apostrophe, so this XPath literal is enclosed in double quotes.
    EXPECT_EQ(converted_text("/profile/alias-list/alias[name=\"Guest's\"]/alias-member-list/alias-member/interface"), "Trusted");
}

// An alias that named the port and the access point bridged to it names
// the bridge once; members that still differ stay.
TEST_F(Step1190Test, AnAliasNamingThePortAndItsAccessPointNamesTheBridgeOnce) {
    // This lambda hides the member() function above for the rest of the test; here the word means
    // a member of an alias, not of a bridge.
    auto member = [](const std::string &address, const std::string &interface) {
        return "<alias-member><type>1</type><user>Any</user>" + el("address", address) + el("interface", interface) +
               "</alias-member>";
    };
    auto alias = [](const std::string &name, const std::string &members) {
        return "<alias>" + el("name", name) + "<property>0</property><alias-member-list>" + members +
               "</alias-member-list></alias>";
    };
    const std::string aliases =
        alias("Both", member("Any", "Trusted") + member("Any", "QV-Wireless-Access-Point1")) +
        alias("Printer", member("10.0.1.5", "Trusted") + member("Any", "QV-Wireless-Access-Point1"));
    const std::string body = base(aliases) + "<interface-list>" + physical("Trusted", 1, 1, "10.0.1.1", "") +
                             wireless("QV-Wireless-Access-Point1", 1, "ath1", "Trusted") + "</interface-list>";
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    const std::string both = "/profile/alias-list/alias[name='Both']/alias-member-list/alias-member";
    EXPECT_EQ(converted_count(both), 1) << dump();
    EXPECT_EQ(converted_text(both + "/interface"), "Trusted");
    const std::string printer = "/profile/alias-list/alias[name='Printer']/alias-member-list/alias-member";
    // Both members stay, and the next check shows that both name the bridge, so the one for the
    // access point was renamed and not merely kept.
    EXPECT_EQ(converted_count(printer), 2);
    EXPECT_EQ(converted_count(printer + "[interface='Trusted']"), 2);
}

// Covers a target that is a bridge already, a radio that is switched off, and a profile in which
// br0 is taken.
TEST_F(Step1190Test, BridgeTargetsAndTheirMembers) {
    struct row {
        const char *what;
        std::string interfaces;
        const char *target;  // the interface whose bridge is read
        const char *members, *device;
        // Turning a port into a bridge adds one interface, as the port stays beside the new
        // bridge: the last row goes from 3 to 4. Joining an existing bridge, or leaving a disabled
        // radio alone, changes nothing.
        int interfaces_after;
    } rows[] = {
        {"two access points join an existing bridge",
         bridge("Office's", 0, member(5, "eth5")) + wireless("QV-Wireless-Access-Point1", 1, "ath1", "Office's") +
             wireless("QV-Wireless-Access-Point2", 1, "ath2", "Office's"),
         "Office's", "eth5 ath1 ath2 ", "br0", 3},
        {"a disabled access point stays as it is",
         physical("Trusted", 1, 1, "10.0.1.1") + wireless("QV-Wireless-Access-Point1", 0, "ath1", "Trusted"),
         "Trusted", "", "<none>", 2},
        {"the next free bridge number",
         bridge("Lab", 0, member(5, "eth5")) + physical("Trusted", 1, 1, "10.0.1.1") +
             wireless("QV-Wireless-Access-Point2", 1, "ath2", "Trusted"),
         "Trusted", "ath2 eth1 ", "br1", 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body(kFrom, base() + "<interface-list>" + r.interfaces + "</interface-list>", kTo), 0)
            << error_text();
        // Double quotes enclose the name because one target is called "Office's".
        const std::string item = "/profile/interface-list/interface[name=\"" + std::string(r.target) + "\"]/if-item-list/item";
        std::string members;
        for (int i = 1; i <= converted_count(item + "/bridge-if/member-list/member"); ++i)
            members += converted_text(item + "/bridge-if/member-list/member[" + std::to_string(i) + "]/if-dev-name") + " ";
        if (std::string(r.device) == "<none>") members.clear();
        EXPECT_EQ(members, r.members) << dump();
        EXPECT_EQ(converted_text(item + "/bridge-if/if-dev-name"), r.device);
        EXPECT_EQ(converted_count("/profile/interface-list/interface"), r.interfaces_after);
    }
}

// An enabled access point whose target is not in the interface list makes the whole conversion
// fail; it is not skipped. The caller gets -1 and no document.
TEST_F(Step1190Test, BridgeTargetThatIsMissingEndsTheConversion) {
    const std::string body =
        base() + "<interface-list>" + wireless("QV-Wireless-Access-Point1", 1, "ath1", "Nowhere") + "</interface-list>";
    EXPECT_EQ(convert_body(kFrom, body, kTo), -1);
    EXPECT_EQ(converted_count("/profile"), -1);
}

namespace {

// Settings of an abstract policy, with traffic management when named.
std::string settings(const std::string &traffic) {
    // An empty name leaves the traffic-mgmt element out, which gives the tests policies with and
    // without it. In an abstract policy it stands inside the settings.
    return "<settings><proxy></proxy><apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules>"
           "<apply-dnat-global>true</apply-dnat-global><apply-dnat-all-traffic>false</apply-dnat-all-traffic>"
           "<dnat-src-ip>0.0.0.0</dnat-src-ip>" +
           (traffic.empty() ? "" : el("traffic-mgmt", escaped(traffic))) +
           "<qos-marking><marking-field>0</marking-field><marking-method>"
           "<marking-type>0</marking-type></marking-method><priority-method>0</priority-method></qos-marking>"
           "<schedule>Always On</schedule><auto-block-enabled>false</auto-block-enabled><log-enabled>false</log-enabled>"
           "<snmp-enabled>false</snmp-enabled><notification-enabled>false</notification-enabled>"
           "<ips-monitor-enabled>false</ips-monitor-enabled><idle-timeout>0</idle-timeout>"
           "<using-global-sticky-setting>1</using-global-sticky-setting><policy-sticky-timer>0</policy-sticky-timer>"
           "</settings>";
}

// The service is the part that differs visibly between policies, so tests read it to tell whether
// a policy is still the one they stored.
std::string abs_policy(const std::string &name, const std::string &service, const std::string &traffic) {
    return "<abs-policy>" + el("name", escaped(name)) + "<property>0</property>" + el("service", service) +
           "<type>Firewall</type><enabled>true</enabled><firewall>Allow</firewall>"
           "<from-alias-list><alias>Any</alias></from-alias-list><to-alias-list><alias>Any</alias></to-alias-list>" +
           settings(traffic) + "</abs-policy>";
}

// A concrete policy entry, with traffic management when named.
std::string policy_entry(const std::string &name, const std::string &traffic) {
    // Here traffic-mgmt is a direct child of the policy and not part of a settings element, so the
    // conversion has to remove it in two different places.
    return "<policy>" + el("name", escaped(name)) +
           "<from-alias-list><alias>Any</alias></from-alias-list><to-alias-list><alias>Any</alias></to-alias-list>"
           "<service>HTTP</service><firewall>1</firewall><user-firewall>0</user-firewall><qos-marking>"
           "<marking-field>0</marking-field><marking-method><marking-type>0</marking-type></marking-method>"
           "<priority-method>0</priority-method></qos-marking><using-global-sticky-setting>1</using-global-sticky-setting>"
           "<enable>1</enable><log>0</log>" +
           (traffic.empty() ? "" : el("traffic-mgmt", escaped(traffic))) + "</policy>";
}

// The radio starts as number 6, ath6 and role 3. These values differ from the 3, ath3 and 8
// expected afterwards, so that each of the changes can be seen.
std::string guest(int enable) {
    return "<interface><name>QV-Wireless-Guest</name><property>0</property><if-item-list><item><item-type>7</item-type>"
           "<wireless-if>" +
           el("enable", std::to_string(enable)) +
           "<if-num>6</if-num><if-dev-name>ath6</if-dev-name><if-property>3</if-property></wireless-if></item>"
           "</if-item-list></interface>";
}

// The hotspot is written as disabled. A test that wants it enabled patches the returned text, so
// the form of the enabled element matters to it.
std::string hotspot_on(const std::string &device) {
    return "<hotspot-list><hotspot><name>Hotspot</name><wireless-hotspot><enabled>0</enabled><if-name-list>" +
           el("if-dev-name", device) +
           "</if-name-list><web-page-title>Welcome</web-page-title><web-page-eula>Be nice.</web-page-eula>"
           "</wireless-hotspot></hotspot></hotspot-list>";
}

// The launch interval of 60 differs from the 900 of the built-in boot alarm, which lets a test
// tell a stored alarm from an added one.
std::string alarm(const std::string &name, int severity) {
    return "<alarm-action>" + el("name", name) + "<enable>1</enable>" + el("severity", std::to_string(severity)) +
           "<trap-enable>0</trap-enable><remote-enable>0</remote-enable><remote-action><action-type>1</action-type>"
           "</remote-action><launch-interval>60</launch-interval><repeat-count>1</repeat-count></alarm-action>";
}

// Writes a single sub-list for the given type. The alarms argument may hold several alarm elements
// one after another.
std::string alarm_lists(int type, const std::string &alarms) {
    return "<alarm-action-list><alarm-action-sub-list>" + el("alarm-action-type", std::to_string(type)) + "<alarms>" +
           alarms + "</alarms></alarm-action-sub-list></alarm-action-list>";
}

}  // namespace

// Two of the three abstract policies and one of the two concrete ones name a traffic management
// action. All references must go while the policies stay. "TM 2" has no action in the list, so
// removing a reference does not depend on finding what it names.
TEST_F(Step1190Test, TrafficManagementLeavesEveryPolicy) {
    const std::string body =
        "<alias-list/><service-list/><abs-policy-list>" + abs_policy("Web's", "HTTP", "TM 1") +
        abs_policy("Mail", "SMTP", "") + abs_policy("Ftp", "FTP", "TM 2") +
        "</abs-policy-list><policy-list>" + policy_entry("Web's-00", "TM 1") + policy_entry("Mail-00", "") + "</policy-list>"
        "<traffic-mgmt-list><traffic-mgmt-action><name>TM 1</name></traffic-mgmt-action></traffic-mgmt-list>";
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/abs-policy-list/abs-policy"), 3) << dump();
    EXPECT_EQ(converted_count("/profile/abs-policy-list/abs-policy/settings/traffic-mgmt"), 0);
    // The second policy never had traffic management; finding it at its old position shows that
    // the order is kept.
    EXPECT_EQ(converted_text("/profile/abs-policy-list/abs-policy[2]/service"), "SMTP");
    EXPECT_EQ(converted_text("/profile/abs-policy-list/abs-policy[1]/name"), "Web's");
    EXPECT_EQ(converted_count("/profile/policy-list/policy"), 2);
    EXPECT_EQ(converted_count("/profile/policy-list/policy/traffic-mgmt"), 0);
    // This asks for children of the list, so it holds whether the emptied list element stays or
    // not.
    EXPECT_EQ(converted_count("/profile/traffic-mgmt-list/*"), 0);

    // A configuration without the list has nothing to clear.
    ASSERT_EQ(convert_body(kFrom, "<alias-list/><service-list/><abs-policy-list/><policy-list/>", kTo), 0) << error_text();
    // The conversion must not create the list in a profile that never had one.
    EXPECT_EQ(converted_count("/profile/traffic-mgmt-list"), 0);
}

// The radio is renumbered in all three rows, but the rest depends on its being enabled. Only then
// does the guest network get a policy and does the hotspot move from ath6 to ath3.
TEST_F(Step1190Test, GuestNetworkMovesToAth3) {
    const std::string policy = "/profile/abs-policy-list/abs-policy[name='QV-Wireless-Guest']";
    const std::string radio = "/profile/interface-list/interface[name='QV-Wireless-Guest']/if-item-list/item/wireless-if";
    struct row {
        const char *what;
        int enable;
        std::string policies;
        const char *service;  // of the guest policy afterwards
        const char *from;  // the stored form of its source
        const char *hotspot_device;
    } rows[] = {
        {"an enabled guest network gets its policy", 1, "", "Any", "QV-Wireless-Guest.1.from", "ath3"},
        {"a guest policy already there stays", 1, abs_policy("QV-Wireless-Guest", "HTTP", ""), "HTTP", "Any",
         "ath3"},
        {"a disabled guest network gets no policy", 0, "", "<none>", "<none>", "ath6"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The body does not use base() because a row may bring its own policy, which has to go
        // into the one abstract policy list.
        const std::string body = "<alias-list/><service-list/><abs-policy-list>" + r.policies +
                                 "</abs-policy-list><policy-list/><traffic-mgmt-list/><interface-list>" +
                                 guest(r.enable) + "</interface-list>" + hotspot_on("ath6");
        ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
        EXPECT_EQ(converted_text(radio + "/if-dev-name"), "ath3") << dump();
        EXPECT_EQ(converted_text(radio + "/if-num"), "3");
        EXPECT_EQ(converted_text(radio + "/if-property"), "8");
        // The service shows where the policy came from: "Any" belongs to the one the conversion
        // adds, "HTTP" to the one stored before. An existing policy of that name is therefore not
        // replaced, and its source stays "Any" too.
        EXPECT_EQ(converted_text(policy + "/service"), r.service);
        EXPECT_EQ(converted_text(policy + "/from-alias-list/alias"), r.from);
        EXPECT_EQ(converted_text("/profile/hotspot-list/hotspot/wireless-hotspot/if-name-list/if-dev-name"),
                  r.hotspot_device);
    }
}

// The interface has the guest network's name but a physical item. The step ends with an error
// instead of passing over it, and no document is left.
TEST_F(Step1190Test, GuestInterfaceThatIsNotWirelessEndsTheConversion) {
    const std::string body = base() + "<interface-list>" + physical("QV-Wireless-Guest", 3, 1, "10.0.3.1") +
                             "</interface-list>";
    EXPECT_EQ(convert_body(kFrom, body, kTo), -1);
    EXPECT_EQ(converted_count("/profile"), -1);
}

// The service and the alarm are added only if they are missing. The stored "bootup" alarm keeps
// severity 2 and interval 60, while an added one has 7 and 900 and joins "reboot" to make two.
TEST_F(Step1190Test, BuiltInServiceAndBootAlarm) {
    // Only the sub-list of type 7 is looked at. In the last row there is just one of type 5, and
    // the count of 0 shows that no sub-list of type 7 is made for the boot alarm.
    const std::string sub_list = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=7]/alarms";
    struct row {
        const char *what;
        std::string extra;
        int services, alarms;
        const char *boot_severity, *boot_interval;
    } rows[] = {
        {"both missing", alarm_lists(7, alarm("reboot", 4)), 1, 2, "7", "900"},
        {"both there",
         "<service-list><service><name>RIPng</name><property>2</property><service-item><member><type>1</type>"
         "<protocol>17</protocol><server-port>521</server-port></member></service-item><idle-timeout>0</idle-timeout>"
         "</service></service-list>" +
             alarm_lists(7, alarm("bootup", 2)),
         1, 1, "2", "60"},
        {"alarms of another type only", alarm_lists(5, alarm("reboot", 4)), 1, 0, "<none>", "<none>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::string body = "<alias-list/>" + r.extra + "<abs-policy-list/><policy-list/>";
        // The row in which both are there brings its own service list, so the empty one is added
        // only to the others; a profile should hold the list once.
        if (r.extra.find("<service-list>") == std::string::npos) body += "<service-list/>";
        ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
        EXPECT_EQ(converted_count("/profile/service-list/service[name='RIPng']"), r.services) << dump();
        EXPECT_EQ(converted_count(sub_list + "/alarm-action"), r.alarms);
        EXPECT_EQ(converted_text(sub_list + "/alarm-action[name='bootup']/severity"), r.boot_severity);
        EXPECT_EQ(converted_text(sub_list + "/alarm-action[name='bootup']/launch-interval"), r.boot_interval);
    }    // A configuration without the lists they go into converts as it is.
    ASSERT_EQ(convert_body(kFrom, "<alias-list/>", kTo), 0) << error_text();
    // Neither list is created just to hold the built-in object.
    EXPECT_EQ(converted_count("/profile/service-list"), 0);
    EXPECT_EQ(converted_count("/profile/alarm-action-list"), 0);
}

// The order of the profile would suggest the opposite, since Optional and access point 1 both
// stand before Trusted and access point 2. Only the sharing puts Trusted first, and the numbers of
// the bridges show it.
TEST_F(Step1190Test, SharedTargetOfAccessPoint2AndSslvpnIsBridgedFirst) {
    // Access point 1 names its own port; access point 2 and the SSL VPN
    // share Trusted, whose bridge is therefore made first (br0). The
    // hotspot on access point 1 follows it into its bridge.
    const std::string body = base() + "<interface-list>" + physical("Optional", 2, 3, "10.0.2.1") +
                             physical("Trusted", 1, 1, "10.0.1.1") +
                             wireless("QV-Wireless-Access-Point1", 1, "ath1", "Optional") +
                             wireless("QV-Wireless-Access-Point2", 1, "ath2", "Trusted") + "</interface-list>" +
                             kSslvpnBridged + hotspot_on("ath1");
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    // The percent sign is a placeholder that the lambda below replaces in its own copy, so the
    // pattern can be used again for the next name.
    const std::string bridge_of = "/profile/interface-list/interface[name='%']/if-item-list/item/bridge-if/if-dev-name";
    auto device_of = [&](const std::string &name) {
        std::string xpath = bridge_of;
        return converted_text(xpath.replace(xpath.find('%'), 1, name));
    };
    EXPECT_EQ(device_of("Trusted"), "br0") << dump();
    EXPECT_EQ(device_of("Optional"), "br1");
    // The zone of a new bridge is the role of the port it was made from, here 3 for Optional.
    EXPECT_EQ(converted_text("/profile/interface-list/interface[name='Optional']/if-item-list/item/bridge-if/security-zone"),
              "3");
    // Access point 1 joined the bridge made from Optional, so the hotspot names br1 and no longer
    // ath1.
    EXPECT_EQ(converted_text("/profile/hotspot-list/hotspot/wireless-hotspot/if-name-list/if-dev-name"), "br1");
}

// Once eth1 is a member of br0, the cluster has to be managed through the bridge, so device and
// number change together to br0 and 0. A management port outside the bridge, eth4, keeps both.
TEST_F(Step1190Test, ClusterManagementFollowsItsPortIntoTheBridge) {
    struct row {
        const char *what, *managed, *device, *number;
    } rows[] = {
        {"the managed port becomes a member", "eth1", "br0", "0"},
        {"another port stays managed", "eth4", "eth4", "4"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Dropping the three letters of "eth" leaves the interface number, so "eth4" gives 4 and
        // the two settings agree in the input.
        const std::string cluster =
            "<system-parameters><cluster><enabled>0</enabled><mode>1</mode><mgmt-if-num>" +
            std::string(r.managed).substr(3) + "</mgmt-if-num>" + el("mgmt-dev-name", r.managed) +
            "<ha2-enabled>0</ha2-enabled><cluster-id>1</cluster-id><progressive-vmac>1</progressive-vmac>"
            "<member-list/></cluster></system-parameters>";
        const std::string body = base() + cluster + "<interface-list>" + physical("Trusted", 1, 1, "10.0.1.1") +
                                 wireless("QV-Wireless-Access-Point1", 1, "ath1", "Trusted") + "</interface-list>";
        ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
        EXPECT_EQ(converted_text("/profile/system-parameters/cluster/mgmt-dev-name"), r.device) << dump();
        EXPECT_EQ(converted_text("/profile/system-parameters/cluster/mgmt-if-num"), r.number);
    }
}

namespace {

const std::string kDhcp =
    "<dhcp-server><server-type>1</server-type><address-pool-list><address-pool><start-ip>10.0.1.100</start-ip>"
    "<end-ip>10.0.1.199</end-ip></address-pool></address-pool-list><lease-time>3600</lease-time></dhcp-server>";

// The two member ports are fixed as eth4 and eth5. The extra markup becomes the last child of
// la-if, which is where a DHCP server is passed in.
std::string aggregated(const std::string &name, int number, const std::string &device, const std::string &extra = "") {
    return "<interface>" + el("name", escaped(name)) +
           "<property>0</property><if-item-list><item><item-type>9</item-type><la-if>" +
           el("if-num", std::to_string(number)) + el("if-dev-name", device) +
           "<mode>2</mode><if-property>1</if-property><enabled>1</enabled><ip>10.0.1.1</ip>"
           "<netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation>"
           "<link-speed>1000</link-speed><full-duplex>1</full-duplex><member-list><member><if-dev-name>eth4"
           "</if-dev-name></member><member><if-dev-name>eth5</if-dev-name></member></member-list>" +
           extra + "</la-if></item></if-item-list></interface>";
}

}  // namespace

// Checks that a link aggregation can become a bridge just like a port, and that a DHCP server
// moves along with the address. The apostrophe in the target's name is carried through each row.
TEST_F(Step1190Test, AggregatedOrServingTargetBecomesABridgeWithItsDhcpServer) {
    struct row {
        const char *what;
        std::string target;
        const char *kind, *device, *members, *pool;
    } rows[] = {
        {"a link aggregation", aggregated("Uplink's", 3, "bond0"), "la-if", "bond0", "ath2 bond0 ", "<none>"},
        {"a link aggregation serving DHCP", aggregated("Uplink's", 3, "bond0", kDhcp), "la-if", "bond0",
         "ath2 bond0 ", "10.0.1.100"},
        {"a port serving DHCP", physical("Uplink's", 1, 1, "10.0.1.1", kDhcp), "physical-if", "eth1", "ath2 eth1 ",
         "10.0.1.100"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string body = base() + "<interface-list>" + r.target +
                                 wireless("QV-Wireless-Access-Point2", 1, "ath2", "Uplink's") + "</interface-list>";
        ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
        const std::string bridge_item = "/profile/interface-list/interface[name=\"Uplink's\"]/if-item-list/item";
        std::string members;
        // An aggregation joins as one device, so the expected members are ath2 and bond0; its own
        // ports eth4 and eth5 must not show up in the bridge.
        for (int i = 1; i <= converted_count(bridge_item + "/bridge-if/member-list/member"); ++i)
            members += converted_text(bridge_item + "/bridge-if/member-list/member[" + std::to_string(i) +
                                      "]/if-dev-name") + " ";
        EXPECT_EQ(members, r.members) << dump();
        EXPECT_EQ(converted_text(bridge_item + "/bridge-if/if-dev-name"), "br0");
        // In all three rows this is the address the old target had.
        EXPECT_EQ(converted_text(bridge_item + "/bridge-if/ip"), "10.0.1.1");
        EXPECT_EQ(converted_text(bridge_item + "/bridge-if/dhcp-server/address-pool-list/address-pool/start-ip"),
                  r.pool);
        // The old target keeps its device under a new name, without address
        // or DHCP server.
        const std::string old = "/profile/interface-list/interface[if-item-list/item/" + std::string(r.kind) +
                                "/if-dev-name='" + r.device + "']";
        // The old target is still there exactly once; it was not removed or copied when the bridge
        // took its name.
        EXPECT_EQ(converted_count(old), 1);
        EXPECT_NE(converted_text(old + "/name"), "Uplink's");
        EXPECT_EQ(converted_text(old + "/if-item-list/item/" + r.kind + "/if-property"), "6");
        EXPECT_EQ(converted_text(old + "/if-item-list/item/" + r.kind + "/ip"), "0.0.0.0");
        // The search goes to any depth, so a DHCP server left behind anywhere in the old interface
        // would be found.
        EXPECT_EQ(converted_count(old + "//dhcp-server"), 0);
    }
}

// The same move from ath6 to ath3 as for the disabled hotspot, but with the hotspot switched on,
// which also brings in a policy for its users.
TEST_F(Step1190Test, AnEnabledGuestHotspotFollowsTheRenumberedRadio) {
    std::string hotspot = hotspot_on("ath6");
    // The search text is 10 characters long, as is its replacement, so just the digit changes and
    // the closing tag stays whole.
    hotspot.replace(hotspot.find("<enabled>0"), 10, "<enabled>1");
    const std::string body = "<alias-list/><service-list/><abs-policy-list/><policy-list/><traffic-mgmt-list/>"
                             "<interface-list>" + guest(1) + "</interface-list>" + hotspot;
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    EXPECT_EQ(converted_text("/profile/hotspot-list/hotspot/wireless-hotspot/if-name-list/if-dev-name"), "ath3")
        << dump();
    // One device in the list means that ath3 took the place of ath6 and was not added beside it.
    EXPECT_EQ(converted_count("/profile/hotspot-list/hotspot/wireless-hotspot/if-name-list/*"), 1);
    EXPECT_EQ(converted_count("/profile/abs-policy-list/abs-policy[name='QV-Wireless-Guest']"), 1);
    // The profile started with an empty abstract policy list, so this policy and the guest policy
    // above both come from the conversion, and each is there once.
    EXPECT_EQ(converted_count("/profile/abs-policy-list/abs-policy[name='Allow Hotspot-Users']"), 1);
}
