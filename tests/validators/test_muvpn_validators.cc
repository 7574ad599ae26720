// The validators of the mobile VPN with IPsec/IKEv2 and with L2TP, through
// the C interface: each refusal with its catalogue numbers and texts, the
// accepted neighbours of each rule, refusals that leave no trace, secrets
// kept out of messages, and the split of address/prefix texts.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "../core/abs_fixture.h"
#include "../core/markup_helpers.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/validators/vpn/muvpn_validators.h"

namespace {

std::string builtin_alias(const char *name) {
    return std::string("<alias><name>") + name + "</name><property>4</property><alias-member-list><alias-member>"
           "<type>1</type><user>Any</user><address>Any</address><interface>" + name +
           "</interface></alias-member></alias-member-list></alias>";
}
std::string lists(const std::string &auth_groups = "", const std::string &user_groups = "",
                  const std::string &aliases = "",
                  const std::string &ike = "<ike-policy-list/><ike-action-list/>") {
    return "<alias-list>" + builtin_alias("Any") + builtin_alias("Any-Trusted") + builtin_alias("Any-Optional") +
           builtin_alias("Any-External") + builtin_alias("Kelbryn") + builtin_alias("Any-MUVPN") + aliases +
           "</alias-list><service-list><service><name>Any</name><idle-timeout>0</idle-timeout></service><service>"
           "<name>L2TP</name><idle-timeout>0</idle-timeout></service></service-list>"
           "<policy-list/><alarm-action-list><alarm-action-sub-list><alarm-action-type>4</alarm-action-type><alarms/>"
           "</alarm-action-sub-list></alarm-action-list><nat-list/>"
           "<address-group-list/><user-group-list>" + user_groups + "</user-group-list><auth-group-list>" + auth_groups +
           "</auth-group-list><auth-domain-list><auth-domain><name>RAD</name><type>1</type><radius><enabled>1</enabled>"
           "</radius></auth-domain><auth-domain><name>OFF</name><type>1</type><radius><enabled>0</enabled></radius>"
           "</auth-domain></auth-domain-list><interface-list/><abs-policy-list/><ipsec-action-list/>" + ike +
           "<ipsec-proposal-list><ipsec-proposal><name>P1</name><type>1</type><esp-transform><member><encryp-algm>12"
           "</encryp-algm><auth-algm>2</auth-algm></member></esp-transform></ipsec-proposal><ipsec-proposal><name>GOST"
           "</name><type>1</type><esp-transform><member><encryp-algm>12</encryp-algm><auth-algm>250</auth-algm></member>"
           "</esp-transform></ipsec-proposal></ipsec-proposal-list><ras-user-group-list/><abs-muvpn-list/>";
}
const std::string kInterfaceUpkeep =
    "<multi-wan><tcp-sticky-timer>0</tcp-sticky-timer><udp-sticky-timer>0</udp-sticky-timer>"
    "<others-sticky-timer>0</others-sticky-timer><failback-grace-period>0</failback-grace-period>"
    "<algorithm>0</algorithm></multi-wan><monitord/>";

// ---- mobile VPN with IPsec ------------------------------------------------------

const char *const kMuvpnList = "/profile/abs-muvpn-list";
const char *const kIkev2 = "QV IKEv2 MVPN";

std::string host(const std::string &a) { return "<virtual-address>" + el("host-ip-addr", a) + "</virtual-address>"; }
std::string network(const std::string &a, int prefix) {
    const uint32_t m = prefix == 0 ? 0 : 0xffffffffu << (32 - prefix);
    const std::string mask = std::to_string(m >> 24) + "." + std::to_string((m >> 16) & 255) + "." +
                             std::to_string((m >> 8) & 255) + "." + std::to_string(m & 255);
    return "<virtual-address>" + el("ip-network-addr", a) + el("ip-mask", mask) + "</virtual-address>";
}
std::string host6(const std::string &a) { return "<virtual-address>" + el("host-ip6-addr", a) + "</virtual-address>"; }
std::string resource(const char *kind, const std::string &value) {
    return "<resource-addr>" + el(kind, value) + "</resource-addr>";
}

struct muvpn {
    std::string name = "M1";
    std::string all_traffic = "false";
    std::string resources = resource("ip-network-addr", "10.0.0.0/24");
    std::string pool = host("10.9.0.5");
    std::string group_extra;  // before auth-domain
    std::string group_tail;   // after global-idle-timeout
    std::string passphrase = "s3cret-phrase";
    bool ikev2 = false;
    std::string cert;  // local-cert elements before psk

    std::string xml() const {
        const std::string action = ikev2 ? "ike2_shared_action" : name;
        return "<abs-muvpn>" + el("name", escaped(name)) + el("passphrase", passphrase) +
               "<kelbryn-ip>203.0.113.1</kelbryn-ip><backup-kelbryn-ip>203.0.113.2</backup-kelbryn-ip>"
               "<tunnel-auth><auth-method>" + (ikev2 ? "certificate" : "pre-shared-key") + "</auth-method></tunnel-auth>" +
               el("all-traffic-thru-tunnel", all_traffic) + "<resource-addr-list>" + resources +
               "</resource-addr-list><abs-ras-user-group>" + group_extra +
               "<auth-domain>Kelbryn-DB</auth-domain><virtual-address-list>" + pool +
               "</virtual-address-list><expiry>480</expiry><global-idle-timeout>1800</global-idle-timeout>" + group_tail +
               "</abs-ras-user-group><abs-ipsec-action>" + el("name", escaped(name)) + el("ike-policy", escaped(name)) +
               "</abs-ipsec-action>" +
               (ikev2 ? ""
                      : "<abs-ipsec-proposal>" + el("name", escaped(name)) +
                            "<type>1</type><esp-transform><member><encryp-algm>1</encryp-algm><auth-algm>1</auth-algm>"
                            "</member></esp-transform></abs-ipsec-proposal><abs-ike-action>" +
                            el("name", escaped(name)) +
                            "<mode>2</mode><nat-t-config><nat-t-enabled>1</nat-t-enabled><nat-t-keep-alive>20"
                            "</nat-t-keep-alive><nat-t-from-port>4500</nat-t-from-port><nat-t-to-port>4500</nat-t-to-port>"
                            "<nat-t-udp-checksum-enabled>0</nat-t-udp-checksum-enabled></nat-t-config><pfs>1</pfs>"
                            "<xauth>1</xauth>" + el("ras-user-group-name", escaped(name)) + "<ike-transform><member><auth-method>1</auth-method><dh-group>14</dh-group>"
                            "<encryp-algm>7</encryp-algm><auth-algm>2</auth-algm><lifetime>8</lifetime><life-length>0"
                            "</life-length></member></ike-transform></abs-ike-action>") +
               "<abs-ike-policy>" + el("name", escaped(name)) + (ikev2 ? "<version>2</version>" : "") +
               "<peer-addr>Any</peer-addr>" + el("ike-action", action) +
               "<peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>203.0.113.7</ip-addr></peer-auth><local-cert>" +
               cert +
               "<psk>gw</psk><local-id-type>1</local-id-type><local-id-data>198.51.100.1</local-id-data>"
               "<local-if>Any-External</local-if></local-cert><keep-alive-interval>30</keep-alive-interval>"
               "<keep-alive-max>3</keep-alive-max><dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure>"
               "<dpd-worry-metric>20</dpd-worry-metric><vpn-type>2</vpn-type><auto-start>0</auto-start>"
               "</abs-ike-policy></abs-muvpn>";
    }
};

// The built-in IKEv2 object with a generated certificate naming a domain.
muvpn ikev2_object() {
    muvpn m;
    m.name = kIkev2;
    m.ikev2 = true;
    m.group_extra = "<ike-version>2</ike-version><auth-domain-list><auth-domain>Kelbryn-DB</auth-domain>"
                    "</auth-domain-list>";
    m.cert = "<rsa-id>0</rsa-id><gen-cert-id><domain-name-list><domain-name>vpn.example.com</domain-name>"
             "</domain-name-list></gen-cert-id>";
    m.all_traffic = "true";
    return m;
}

class MuvpnValidator : public AbsObjectTest {
protected:
    void open_lists(const std::string &body = lists()) { open(body, "<pptp><pptp-enabled>0</pptp-enabled></pptp>"); }
    int add(const muvpn &m) { return mgmtapi_add(0, kMuvpnList, m.xml().c_str(), -1); }
    // The catalogue numbers recorded, in order (texts are class codes below 16).
    std::vector<int> numbers() {
        std::vector<int> out;
        for (int c : error_codes(0))
            if (c >= 16) out.push_back(c);
        return out;
    }
};

TEST_F(MuvpnValidator, ObjectsAreRefusedForWhatTheirRulesForbid) {
    struct row {
        const char *what;
        muvpn m;
        std::vector<int> numbers;  // catalogue numbers in order
        const char *text;          // a text the refusal records
    };
    auto with = [](auto change) {
        muvpn m;
        change(m);
        return m;
    };
    auto v2 = [](auto change) {
        muvpn m = ikev2_object();
        change(m);
        return m;
    };
    const row rows[] = {
        {"IPv6 hosts equal by value",
         with([](muvpn &m) {
             m.resources = resource("host-ip6-addr", "2001:db8::1") + resource("host-ip6-addr", "2001:db8:0::1");
         }),
         {71}, "Duplicate resource IPv6 host address 2001:db8::1."},
        {"the first repeated resource in list order",
         with([](muvpn &m) {
             m.resources = resource("host-ip-addr", "10.0.1.7") + resource("ip-network-addr", "10.0.0.0/24") +
                           resource("ip-network-addr", "10.0.0.0/24") + resource("host-ip-addr", "10.0.1.7");
         }),
         {71}, "Duplicate resource IP address 10.0.1.7."},
        {"IPv6 networks equal after their prefix",
         with([](muvpn &m) {
             m.resources = resource("ip6-network-addr", "2001:db8::/64") + resource("ip6-network-addr", "2001:db8::1/64");
         }),
         {71}, "Duplicate resource IPv6 network address 2001:db8::/64."},
        {"an alias that is not stored", with([](muvpn &m) { m.resources = resource("alias-addr", "gone"); }), {100},
         "Alias 'gone' does not exist"},
        {"a server that is not stored",
         with([](muvpn &m) { m.group_extra = "<auth-domain-list><auth-domain>gone</auth-domain></auth-domain-list>"; }),
         {100}, "Authentication server 'gone' does not exist"},
        {"the reserved name without IKE version 2", with([](muvpn &m) { m.name = kIkev2; }), {592},
         "QV IKEv2 MVPN is a reserved name for IKEv2. Please use another name"},
        {"IKEv2 without a generated certificate identity", v2([](muvpn &m) { m.cert = "<rsa-id>0</rsa-id>"; }),
         {556, 556}, nullptr},
        {"IKEv2 with an empty certificate identity", v2([](muvpn &m) { m.cert = "<rsa-id>0</rsa-id><gen-cert-id/>"; }),
         {556}, nullptr},
        {"an IKEv2 server listed twice",
         v2([](muvpn &m) {
             m.group_extra = "<ike-version>2</ike-version><auth-domain-list><auth-domain>Kelbryn-DB</auth-domain>"
                             "<auth-domain>Kelbryn-DB</auth-domain></auth-domain-list>";
         }),
         {554}, nullptr},
        {"an IPv6 pool with only IPv4 resources",
         v2([](muvpn &m) {
             m.pool = host6("2001:db8:9::5");
             m.all_traffic = "false";
             m.resources = resource("ip-network-addr", "10.0.0.0/24");
         }),
         {77}, "IKEv2 virtual IP pool address family does not match allowed resources"},
        {"an IPv6 WINS server",
         v2([](muvpn &m) {
             m.group_tail = "<wins-server-list><wins6-server>2001:db8::53</wins6-server></wins-server-list>";
         }),
         {77}, "IPv6 WINS is not supported; WINS requires an IPv4 address"},
        {"a generated certificate address inside the pool",
         v2([](muvpn &m) {
             m.cert = "<rsa-id>0</rsa-id><gen-cert-id><ip-list><ip>10.9.0.5</ip></ip-list></gen-cert-id>";
         }),
         {151}, "Kelbryn gateway overlaps with IKEv2 virtual IP pool"},
        {"pool entries that overlap each other",
         with([](muvpn &m) { m.pool = host("10.9.0.5") + network("10.9.0.0", 24); }), {}, nullptr},
    };
    for (const row &r : rows) {
        open_lists();
        EXPECT_REFUSED_WITHOUT_TRACE(add(r.m));
        if (!r.numbers.empty()) {
            EXPECT_EQ(numbers(), r.numbers) << r.what << "\n" << messages();
        }
        if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << r.what << "\n" << messages();
        }
        EXPECT_FALSE(messages().empty()) << r.what;
        mgmtapi_close(0);
    }
}

TEST_F(MuvpnValidator, NeighboursOfTheRulesAreAccepted) {
    struct row {
        const char *what;
        muvpn m;
    };
    auto with = [](auto change) {
        muvpn m;
        change(m);
        return m;
    };
    auto v2 = [](auto change) {
        muvpn m = ikev2_object();
        change(m);
        return m;
    };
    const row rows[] = {
        {"a plain IKEv1 object", muvpn{}},
        {"IPv4 host texts compare as written",
         with([](muvpn &m) { m.resources = resource("host-ip-addr", "10.0.1.7") + resource("ip-network-addr", "10.0.1.7/32"); })},
        {"alias resources are not compared",
         with([](muvpn &m) { m.resources = resource("alias-addr", "Any") + resource("alias-addr", "Any"); })},
        {"the built-in IKEv2 object", ikev2_object()},
        {"an IPv6 pool made reachable by an alias resource",
         v2([](muvpn &m) {
             m.pool = host6("2001:db8:9::5");
             m.all_traffic = "false";
             m.resources = resource("ip-network-addr", "10.0.0.0/24") + resource("alias-addr", "Any");
         })},
    };
    for (const row &r : rows) {
        open_lists();
        EXPECT_EQ(add(r.m), 0) << r.what << "\n" << messages();
        mgmtapi_close(0);
    }
}

TEST_F(MuvpnValidator, APoolMayNotMeetThePoolOfAnotherObject) {
    open_lists();
    muvpn first;
    first.pool = network("10.9.0.0", 24);
    ASSERT_EQ(add(first), 0) << messages();
    muvpn second;
    second.name = "M2";
    second.pool = network("10.9.0.128", 25);
    EXPECT_REFUSED_WITHOUT_TRACE(add(second));
    EXPECT_TRUE(has_error(0, "10.9.0.0/24---10.9.0.128/25")) << messages();
    EXPECT_TRUE(has_error(0, "Virtual address list over laped external\n.")) << messages();
    EXPECT_TRUE(has_code(0, 184));
    mgmtapi_free_errs(0);
    // The object itself is no other object: its update keeps its own pool.
    first.resources = resource("ip-network-addr", "10.0.2.0/24");
    EXPECT_EQ(mgmtapi_update(0, "/profile/abs-muvpn-list/abs-muvpn[name='M1']", first.xml().c_str()), 0) << messages();
    second.pool = network("10.9.1.0", 24);
    EXPECT_EQ(add(second), 0) << messages();
}

TEST_F(MuvpnValidator, NamesInUseAreRefusedOnAddOnly) {
    const std::string interface =
        "<interface><name>M1</name><property>0</property><if-item-list><item><item-type>3</item-type>"
        "<if-name>x</if-name></item></if-item-list></interface>";
    std::string body = lists();
    body.replace(body.find("<interface-list/>"), 17, "<interface-list>" + interface + "</interface-list>");
    open_lists(body);
    EXPECT_REFUSED_WITHOUT_TRACE(add(muvpn{}));
    EXPECT_TRUE(has_error(0, "The name M1 has been used by interface")) << messages();
    EXPECT_TRUE(has_code(0, 102));
    mgmtapi_close(0);

    // The IKEv2 object cannot be made while a group of its users' name exists.
    open_lists(lists("", "<user-group><name>IKEv2-Users</name><description/></user-group>"));
    EXPECT_REFUSED_WITHOUT_TRACE(add(ikev2_object()));
    EXPECT_EQ(numbers(), std::vector<int>{590}) << messages();
}

TEST_F(MuvpnValidator, Ikev2UsersKeepTheServersTheObjectLists) {
    open_lists();
    ASSERT_EQ(add(ikev2_object()), 0) << messages();
    ASSERT_EQ(count("/profile/auth-group-list/auth-group[name='IKEv2-Users']/auth-group-item/item"
                    "[auth-domain='Kelbryn-DB']"),
              1);
    mgmtapi_free_errs(0);
    const char *const at = "/profile/abs-muvpn-list/abs-muvpn[name='QV IKEv2 MVPN']";
    muvpn moved = ikev2_object();
    moved.group_extra = "<ike-version>2</ike-version><auth-domain-list><auth-domain>RAD</auth-domain></auth-domain-list>";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, at, moved.xml().c_str()));
    EXPECT_EQ(numbers(), std::vector<int>{555}) << messages();
    mgmtapi_free_errs(0);
    moved.group_extra = "<ike-version>2</ike-version><auth-domain-list><auth-domain>RAD</auth-domain>"
                        "<auth-domain>Kelbryn-DB</auth-domain></auth-domain-list>";
    EXPECT_EQ(mgmtapi_update(0, at, moved.xml().c_str()), 0) << messages();
}

TEST_F(MuvpnValidator, APoolMayNotMeetTheEnabledPptpPool) {
    struct row {
        const char *enabled;
        bool accepted;
    };
    for (const row &r : {row{"1", false}, row{"0", true}}) {
        std::string body = lists();
        body.replace(body.find("<address-group-list/>"), 21,
                     "<address-group-list><address-group><name>PPTP-Users_pool</name><property>0</property>"
                     "<addr-group-member><member><type>1</type><host-ip-addr>10.9.0.5</host-ip-addr></member>"
                     "</addr-group-member></address-group></address-group-list>");
        open(body, std::string("<pptp><pptp-enabled>") + r.enabled + "</pptp-enabled></pptp>");
        if (r.accepted) {
            EXPECT_EQ(add(muvpn{}), 0) << messages();
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(add(muvpn{}));
            EXPECT_EQ(numbers(), std::vector<int>{151}) << messages();
            EXPECT_NE(messages().find("Mobile VPN with PPTP IP address pool"), std::string::npos) << messages();
        }
        mgmtapi_close(0);
    }
}

TEST_F(MuvpnValidator, ASecretIsNeverShownInARefusal) {
    open_lists();
    muvpn m;
    m.passphrase = std::string(200, 'Q') + "marker";
    EXPECT_REFUSED_WITHOUT_TRACE(add(m));
    const std::string all = messages();
    EXPECT_FALSE(all.empty());
    EXPECT_EQ(all.find("marker"), std::string::npos) << all;
}

// ---- mobile VPN with L2TP ------------------------------------------------------------

const char *const kL2tpList = "/profile/abs-l2tp-list";
const char *const kL2tpObject = "/profile/abs-l2tp-list/abs-l2tp[name='L2TP']";

std::string vhost(const std::string &a) { return "<virtual-addr>" + el("host-ip-addr", a) + "</virtual-addr>"; }
std::string vrange(const std::string &s, const std::string &e) {
    return "<virtual-addr>" + el("start-ip-addr", s) + el("end-ip-addr", e) + "</virtual-addr>";
}
std::string vnet(const std::string &n) { return "<virtual-addr>" + el("network-ip-addr", n) + "</virtual-addr>"; }

// An IKE action of `mode` holding the transforms' markup.
std::string ike_action(const std::string &name, int mode, const std::string &transforms) {
    return "<ike-action>" + el("name", name) + el("mode", std::to_string(mode)) +
           "<nat-t-config><nat-t-enabled>1</nat-t-enabled><nat-t-keep-alive>20</nat-t-keep-alive><nat-t-from-port>4500"
           "</nat-t-from-port><nat-t-to-port>4500</nat-t-to-port><nat-t-udp-checksum-enabled>0"
           "</nat-t-udp-checksum-enabled></nat-t-config><pfs>1</pfs><xauth>1</xauth><ike-transform>" +
           transforms + "</ike-transform></ike-action>";
}
const std::string kTransform =
    "<member><auth-method>1</auth-method><dh-group>14</dh-group><encryp-algm>7</encryp-algm><auth-algm>2</auth-algm>"
    "<lifetime>8</lifetime><life-length>0</life-length></member>";

// A gateway on `action` with a dynamic peer; vpn-type 1 is a branch office's.
std::string gateway(const std::string &name, const std::string &action, int vpn_type) {
    return "<ike-policy>" + el("name", name) + "<peer-addr>Any</peer-addr>" + el("ike-action", action) +
           "<peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>203.0.113.7</ip-addr></peer-auth>"
           "<local-cert><psk>gw-secret</psk><local-id-type>1</local-id-type>"
           "<local-id-data>198.51.100.1</local-id-data><local-if>Any-External</local-if></local-cert>"
           "<keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max><dpd-enabled>1</dpd-enabled>"
           "<dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric>" +
           el("vpn-type", std::to_string(vpn_type)) + "<auto-start>0</auto-start></ike-policy>";
}
std::string l2tp_ike_policy() { return gateway("L2TP-GW", "L2TP-P1", 1); }

struct l2tp {
    std::string name = "L2TP";
    std::string enabled = "1";
    std::string pool = vhost("10.0.0.5") + vrange("10.2.0.1", "10.2.0.9");
    bool has_pool = true;
    std::string domains = "<auth-domain>Kelbryn-DB</auth-domain>";
    std::string proposals;  // member elements of the IPsec action's proposal list
    std::string transforms = kTransform;
    std::string key;  // profile-encr-key

    std::string xml() const {
        std::string out = "<abs-l2tp>" + el("name", name) + el("enabled", enabled) + "<bind-to-list/>" +
                          (key.empty() ? "" : el("profile-encr-key", key)) + "<ppp><auth-domain-list>" + domains +
                          "</auth-domain-list></ppp>";
        if (has_pool) out += "<virtual-addr-list>" + pool + "</virtual-addr-list>";
        if (!proposals.empty())
            out += "<ipsec-action><name>L2TP-IPSec</name><ike-policy>L2TP-GW</ike-policy><ipsec-proposal>" + proposals +
                   "</ipsec-proposal></ipsec-action>";
        out += ike_action("L2TP-P1", 2, transforms);
        if (!proposals.empty()) out += l2tp_ike_policy();
        return out + "</abs-l2tp>";
    }
};

class L2tpValidator : public AbsObjectTest {
protected:
    void open_l2tp(const std::string &body = lists()) { open(body, kInterfaceUpkeep); }
    int add(const l2tp &l) { return mgmtapi_add(0, kL2tpList, l.xml().c_str(), -1); }
    std::vector<int> numbers() {
        std::vector<int> out;
        for (int c : error_codes(0))
            if (c >= 16) out.push_back(c);
        return out;
    }
};

TEST_F(L2tpValidator, ObjectsAreRefusedForWhatTheirRulesForbid) {
    struct row {
        const char *what;
        l2tp l;
        std::vector<int> numbers;
        const char *text;
    };
    auto with = [](auto change) {
        l2tp l;
        change(l);
        return l;
    };
    const row rows[] = {
        {"a pool of one address", with([](l2tp &l) { l.pool = vhost("10.0.0.5"); }), {339}, nullptr},
        {"no pool", with([](l2tp &l) { l.has_pool = false; }), {339}, nullptr},
        {"a pool of 65536 addresses", with([](l2tp &l) { l.pool = vnet("10.0.0.0/16"); }), {355}, nullptr},
        {"a pool of every address (counted in 64 bits)", with([](l2tp &l) { l.pool = vnet("0.0.0.0/0"); }), {355},
         nullptr},
        {"a multicast host", with([](l2tp &l) { l.pool = vhost("224.0.0.9") + vrange("10.2.0.1", "10.2.0.9"); }),
         {119, 339}, nullptr},
        {"a range that runs downwards", with([](l2tp &l) { l.pool = vrange("10.2.0.9", "10.2.0.1"); }), {104, 339},
         nullptr},
        {"a host inside a later range",
         with([](l2tp &l) { l.pool = vhost("10.1.1.1") + vrange("10.1.1.0", "10.1.1.9"); }), {131, 339},
         "10.1.1.1---10.1.1.0-10.1.1.9"},
        {"the first overlapping entry in list order",
         with([](l2tp &l) {
             l.pool = vrange("10.3.0.1", "10.3.0.9") + vnet("10.4.0.0/24") + vhost("10.4.0.7") + vhost("10.3.0.2");
         }),
         {131}, "10.3.0.2---10.3.0.1-10.3.0.9"},
        {"networks that meet", with([](l2tp &l) { l.pool = vnet("10.5.0.0/24") + vnet("10.5.0.128/25"); }), {131},
         "10.5.0.0/24---10.5.0.128/25"},
        {"a proposal named twice", with([](l2tp &l) { l.proposals = "<member>P1</member><member>P1</member>"; }), {336},
         nullptr},
        {"a proposal not stored", with([](l2tp &l) { l.proposals = "<member>gone</member>"; }), {100}, nullptr},
        {"a GOST proposal", with([](l2tp &l) { l.proposals = "<member>GOST</member>"; }), {372},
         "This proposal uses the GOST algorithm. GOST is not supported by Mobile VPN with L2TP. You must specify a "
         "different proposal."},
        {"equal phase 1 transforms", with([](l2tp &l) { l.transforms = kTransform + kTransform; }), {337}, nullptr},
        {"a server listed twice",
         with([](l2tp &l) { l.domains = "<auth-domain>Kelbryn-DB</auth-domain><auth-domain>Kelbryn-DB</auth-domain>"; }),
         {335}, nullptr},
        {"a server that is not enabled", with([](l2tp &l) { l.domains = "<auth-domain>OFF</auth-domain>"; }), {92},
         "Authentication server 'OFF' does not exist"},
        {"another name than the service's", with([](l2tp &l) { l.name = "Other"; }), {}, nullptr},
    };
    for (const row &r : rows) {
        open_l2tp();
        EXPECT_REFUSED_WITHOUT_TRACE(add(r.l));
        EXPECT_EQ(numbers(), r.numbers) << r.what << "\n" << messages();
        if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << r.what << "\n" << messages();
        }
        EXPECT_FALSE(messages().empty()) << r.what;
        mgmtapi_close(0);
    }
}

TEST_F(L2tpValidator, NeighboursOfTheRulesAreAccepted) {
    struct row {
        const char *what;
        l2tp l;
    };
    auto with = [](auto change) {
        l2tp l;
        change(l);
        return l;
    };
    const row rows[] = {
        {"a range of two addresses", with([](l2tp &l) { l.pool = vrange("10.2.0.1", "10.2.0.2"); })},
        {"a pool of 32768 addresses", with([](l2tp &l) { l.pool = vnet("10.0.0.0/17"); })},
        {"a pool of 65535 addresses",
         with([](l2tp &l) { l.pool = vnet("10.0.0.0/17") + vrange("10.1.0.1", "10.1.127.255"); })},
        {"a disabled service with a pool of one address",
         with([](l2tp &l) {
             l.enabled = "0";
             l.pool = vhost("10.0.0.5");
         })},
        {"a stored proposal", with([](l2tp &l) { l.proposals = "<member>P1</member>"; })},
        {"touching but distinct entries", with([](l2tp &l) { l.pool = vrange("10.2.0.1", "10.2.0.9") + vhost("10.2.0.10"); })},
    };
    for (const row &r : rows) {
        open_l2tp();
        EXPECT_EQ(add(r.l), 0) << r.what << "\n" << messages();
        mgmtapi_close(0);
    }
}

TEST_F(L2tpValidator, GatewaysOfAClashingModeRefuseTheService) {
    struct row {
        int mode, vpn_type;
        std::vector<int> numbers;
        const char *text;
    };
    const row rows[] = {
        {6, 1, {353},
         "Mobile VPN with L2TP using IPSec cannot be enabled when there is an existing BOVPN gateway, BO, using Main "
         "fallback to Aggressive mode with a dynamic peer IP address."},
        {2, 1, {351},
         "Mobile VPN with L2TP using IPSec cannot be enabled when there is an existing BOVPN gateway, BO, using Main "
         "mode with a dynamic peer IP address."},
        {4, 1, {352},
         "Mobile VPN with L2TP using IPSec cannot be enabled when there is an existing BOVPN gateway, BO, using "
         "Aggressive mode, Local gateway :Any-External, remote gateway IP:Any."},
        {4, 2, {354},
         "Mobile VPN with L2TP using IPSec cannot be enabled when there is an existing MUVPN gateway, BO, using "
         "Aggressive mode, Local gateway :Any-External, remote gateway IP:Any."},
        {6, 2, {}, nullptr},  // a mobile VPN endpoint in main-fallback mode does not clash
    };
    for (const row &r : rows) {
        const std::string ike = "<ike-policy-list>" + gateway("BO", "BO-P1", r.vpn_type) +
                                "</ike-policy-list><ike-action-list>" + ike_action("BO-P1", r.mode, kTransform) +
                                "</ike-action-list>";
        open_l2tp(lists("", "", "", ike));
        l2tp l;
        l.proposals = "<member>P1</member>";
        if (r.numbers.empty()) {
            EXPECT_EQ(add(l), 0) << r.mode << "\n" << messages();
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(add(l));
            EXPECT_EQ(numbers(), r.numbers) << r.mode << "\n" << messages();
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
        mgmtapi_close(0);
    }
}

TEST_F(L2tpValidator, UsersOfTheServiceNeedItsServers) {
    const std::string group =
        "<auth-group><name>L2TP-Users</name><description/><auth-group-item><item><type>2</type>"
        "<membership-id>L2TP-Users</membership-id><auth-domain/></item><item><type>3</type>"
        "<auth-group-name>nested</auth-group-name></item><item><type>1</type><user-id>u1</user-id>"
        "<auth-domain>RAD</auth-domain></item></auth-group-item></auth-group>";
    struct row {
        const char *what;
        std::string domains;
        bool listed;
        bool accepted;
    };
    const row rows[] = {
        {"a member's server not listed", "<auth-domain>Kelbryn-DB</auth-domain>", true, false},
        {"every member's server listed", "<auth-domain>RAD</auth-domain>", true, true},
        {"no server list at all", "", false, false},
    };
    for (const row &r : rows) {
        std::string config = config_with(lists(group), kInterfaceUpkeep);
        config.replace(config.find("<l2tp-list/>"), 12,
                       "<l2tp-list><l2tp><name>L2TP</name><enabled>0</enabled><bind-to-list/><ppp/></l2tp></l2tp-list>");
        ASSERT_EQ(start(config), 0);
        mgmtapi_free_errs(0);
        l2tp l;
        l.enabled = "0";
        l.domains = r.domains;
        std::string xml = l.xml();
        if (!r.listed) xml.replace(xml.find("<auth-domain-list></auth-domain-list>"), 37, "");
        if (r.accepted) {
            EXPECT_EQ(mgmtapi_update(0, kL2tpObject, xml.c_str()), 0) << r.what << "\n" << messages();
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kL2tpObject, xml.c_str()));
            EXPECT_EQ(numbers(), std::vector<int>{344}) << r.what << "\n" << messages();
        }
        mgmtapi_close(0);
    }
}

TEST_F(L2tpValidator, APoolMayNotMeetAMobileVpnPool) {
    open_l2tp();
    muvpn m;
    m.pool = network("10.2.0.0", 24);
    ASSERT_EQ(mgmtapi_add(0, kMuvpnList, m.xml().c_str(), -1), 0) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(add(l2tp{}));
    EXPECT_EQ(numbers(), std::vector<int>{151}) << messages();
}

// The delete keeps the user group and the pool group; a later add uses the
// group again and takes the next free pool name.
TEST_F(L2tpValidator, ADeleteKeepsThePoolAndUserGroup) {
    open_l2tp();
    ASSERT_EQ(add(l2tp{}), 0) << messages();
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='L2TP-Users_pool.1']"), 1);
    ASSERT_EQ(mgmtapi_delete(0, kL2tpObject), 0) << messages();
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='L2TP-Users_pool.1']"), 1);
    EXPECT_EQ(count("/profile/user-group-list/user-group[name='L2TP-Users']"), 1);
    EXPECT_EQ(count("/profile/auth-group-list/auth-group[name='L2TP-Users']"), 0);
    ASSERT_EQ(add(l2tp{}), 0) << messages();
    EXPECT_EQ(count("/profile/l2tp-list/l2tp[virtual-addr-pool='L2TP-Users_pool.2']"), 1);
    EXPECT_EQ(count("/profile/user-group-list/user-group[name='L2TP-Users']"), 1);
}

TEST_F(L2tpValidator, ASecretIsNeverShownInARefusal) {
    open_l2tp();
    l2tp l;
    l.key = std::string(200, 'Q') + "marker";
    EXPECT_REFUSED_WITHOUT_TRACE(add(l));
    const std::string all = messages();
    EXPECT_FALSE(all.empty());
    EXPECT_EQ(all.find("marker"), std::string::npos) << all;
}

// ---- address/prefix texts ---------------------------------------------------------------

TEST(CidrSplit, SplitsAtTheFirstSlashAndReadsTheNumberInItsBase) {
    struct row {
        const char *text;
        size_t size;
        int result;
        const char *address;
        int number;
    };
    const row rows[] = {
        {"10.1.0.0/24", 64, 0, "10.1.0.0", 24},
        {"10.1.0.0/0x10", 64, 0, "10.1.0.0", 16},
        {"10.1.0.0/010", 64, 0, "10.1.0.0", 8},
        {"10.1.0.0/24/8", 64, 0, "10.1.0.0", 24},
        {"10.1.0.0/2x", 64, 0, "10.1.0.0", 2},
        {"/5", 64, 0, "", 5},
        {"10.1.0.0", 64, -1, "", -7},
        {"10.1.0.0/24", 8, -1, "", -7},   // the address does not fit: refused, not cut
        {"10.1.0.0/24", 9, 0, "10.1.0.0", 24},
        {"1.2.3.4/99999999999", 64, 0, "1.2.3.4", INT_MAX},
    };
    for (const row &r : rows) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        int number = -7;
        EXPECT_EQ(validators::cidr_split(r.text, buffer, r.size, &number), r.result) << r.text;
        EXPECT_STREQ(buffer, r.address) << r.text;
        EXPECT_EQ(number, r.number) << r.text;
    }
    int number = 1;
    char buffer[8];
    EXPECT_EQ(validators::cidr_split(nullptr, buffer, sizeof buffer, &number), -1);
    EXPECT_EQ(validators::cidr_split("a/1", nullptr, 8, &number), -1);
    EXPECT_EQ(validators::cidr_split("a/1", buffer, sizeof buffer, nullptr), -1);
    EXPECT_EQ(number, 1);
}

}  // namespace
