// The mobile VPN with IPsec objects through the C interface: the concrete
// objects an IKEv1 and an IKEv2 add build, the object read back whole,
// updates, deletes that take exactly those objects away, refused writes
// that leave no trace, and the passphrase that is stored enciphered and
// never shown in a message.
#include <string>
#include <vector>

#include "abs_fixture.h"
#include "cipher_fixture.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

std::string builtin_alias(const char *name) {
    return std::string("<alias><name>") + name + "</name><property>4</property><alias-member-list><alias-member>"
           "<type>1</type><user>Any</user><address>Any</address><interface>" + name +
           "</interface></alias-member></alias-member-list></alias>";
}
const std::string kLists =
    "<alias-list>" + builtin_alias("Any") + builtin_alias("Any-Trusted") + builtin_alias("Any-Optional") +
    builtin_alias("Any-External") + builtin_alias("Kelbryn") + builtin_alias("Any-MUVPN") +
    "</alias-list><service-list><service><name>Any</name><idle-timeout>0</idle-timeout></service></service-list>"
    "<policy-list/><alarm-action-list><alarm-action-sub-list><alarm-action-type>4</alarm-action-type><alarms/>"
    "</alarm-action-sub-list></alarm-action-list><nat-list/>"
    "<address-group-list/><user-group-list/><auth-group-list/><interface-list/><abs-policy-list/>"
    "<ipsec-action-list/><ike-policy-list/><ike-action-list/><ipsec-proposal-list/><ras-user-group-list/>"
    "<abs-muvpn-list/>";

const std::string kProposal =
    "<abs-ipsec-proposal><name>x</name><type>1</type><esp-transform><member><encryp-algm>1</encryp-algm>"
    "<auth-algm>1</auth-algm></member></esp-transform></abs-ipsec-proposal>";
const std::string kIkeAction =
    "<abs-ike-action><name>x</name><mode>2</mode><nat-t-config><nat-t-enabled>1</nat-t-enabled>"
    "<nat-t-keep-alive>20</nat-t-keep-alive><nat-t-from-port>4500</nat-t-from-port><nat-t-to-port>4500</nat-t-to-port>"
    "<nat-t-udp-checksum-enabled>0</nat-t-udp-checksum-enabled></nat-t-config><pfs>1</pfs><xauth>1</xauth>"
    "<ras-user-group-name>x</ras-user-group-name>"
    "<ike-transform><member><auth-method>1</auth-method><dh-group>14</dh-group><encryp-algm>7</encryp-algm>"
    "<auth-algm>2</auth-algm><lifetime>8</lifetime><life-length>0</life-length></member></ike-transform>"
    "</abs-ike-action>";
std::string ike_policy(const std::string &name, const std::string &action, const std::string &extra = "") {
    return "<abs-ike-policy><name>" + name + "</name>" + extra + "<peer-addr>Any</peer-addr><ike-action>" + action +
           "</ike-action><peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>203.0.113.7</ip-addr></peer-auth>"
           "<local-cert><psk>gw</psk><local-id-type>1</local-id-type>"
           "<local-id-data>198.51.100.1</local-id-data><local-if>Any-External</local-if></local-cert>"
           "<keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max><dpd-enabled>1</dpd-enabled>"
           "<dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric><vpn-type>1</vpn-type>"
           "<auto-start>0</auto-start></abs-ike-policy>";
}
std::string ipsec_action(const std::string &name, const std::string &gateway) {
    return "<abs-ipsec-action><name>" + name + "</name><ike-policy>" + gateway + "</ike-policy></abs-ipsec-action>";
}
const std::string kPool =
    "<virtual-address-list><virtual-address><host-ip-addr>10.9.0.5</host-ip-addr></virtual-address>"
    "<virtual-address><start-ip-addr>10.9.1.1</start-ip-addr><end-ip-addr>10.9.1.9</end-ip-addr></virtual-address>"
    "</virtual-address-list>";
std::string ras(const std::string &extra = "") {
    return "<abs-ras-user-group>" + extra + "<auth-domain>Kelbryn-DB</auth-domain>" + kPool +
           "<expiry>480</expiry><global-idle-timeout>1800</global-idle-timeout></abs-ras-user-group>";
}

// A pool clear of kPool, for a second object beside one that holds kPool.
std::string other_pool(std::string group, const char *net = "10.8.") {
    for (size_t at = group.find("10.9."); at != std::string::npos; at = group.find("10.9.", at))
        group.replace(at, 5, net);
    return group;
}

struct object_fields {
    std::string name;
    std::string passphrase = "s3cret-phrase";
    std::string auth = "pre-shared-key";
    std::string all_traffic = "false";
    std::string resources = "<resource-addr><ip-network-addr>10.0.0.0/24</ip-network-addr></resource-addr>"
                            "<resource-addr><host-ip-addr>10.0.1.7</host-ip-addr></resource-addr>";
    std::string ras_group = ras();
};

std::string ikev1(const object_fields &s) {
    return "<abs-muvpn><name>" + s.name + "</name><description>d</description><passphrase>" + s.passphrase +
           "</passphrase><kelbryn-ip>203.0.113.1</kelbryn-ip><backup-kelbryn-ip>203.0.113.2</backup-kelbryn-ip>"
           "<tunnel-auth><auth-method>" + s.auth + "</auth-method></tunnel-auth><all-traffic-thru-tunnel>" +
           s.all_traffic + "</all-traffic-thru-tunnel><resource-addr-list>" + s.resources +
           "</resource-addr-list>" + s.ras_group + ipsec_action("x", "x") + kProposal + kIkeAction +
           ike_policy("x", "x") + "</abs-muvpn>";
}

const char *const kIkev2 = "QV IKEv2 MVPN";
// The IKEv2 gateway's generated certificate names the appliance by a domain.
std::string ikev2_policy() {
    std::string policy = ike_policy(kIkev2, "ike2_shared_action", "<version>2</version>");
    return policy.replace(policy.find("<local-cert>"), 12,
                          "<local-cert><gen-cert-id><domain-name-list><domain-name>vpn.example.com</domain-name>"
                          "</domain-name-list></gen-cert-id>");
}
std::string ikev2(const std::string &auth = "certificate",
                  const std::string &resources = "<resource-addr><host-ip-addr>10.0.1.7</host-ip-addr></resource-addr>") {
    return std::string("<abs-muvpn><name>") + kIkev2 + "</name><passphrase>v2-phrase</passphrase>"
           "<kelbryn-ip>203.0.113.1</kelbryn-ip><backup-kelbryn-ip>203.0.113.2</backup-kelbryn-ip>"
           "<tunnel-auth><auth-method>" + auth + "</auth-method></tunnel-auth>"
           "<all-traffic-thru-tunnel>true</all-traffic-thru-tunnel><resource-addr-list>" + resources +
           "</resource-addr-list>" +
           other_pool(ras("<ike-version>2</ike-version><auth-domain-list><auth-domain>Kelbryn-DB</auth-domain>"
                          "</auth-domain-list>")) +
           ipsec_action(kIkev2, kIkev2) + ikev2_policy() +
           "</abs-muvpn>";
}

class MuvpnTest : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        open(kLists + extra_lists());
    }
    virtual std::string extra_lists() { return ""; }
    std::string names(const char *list) {
        std::string out;
        const std::string xpath = std::string("/profile/") + list + "/*/name";
        for (int i = 1; i <= count(xpath); ++i) {
            out += stored("(" + xpath + ")[" + std::to_string(i) + "]/text()");
            out += ";";
        }
        return out;
    }
    std::string stored(const std::string &xpath) { return kit::get_direct(0, xpath).value_or("<none>"); }
    std::string all_names() {
        std::string out;
        for (const char *list : {"address-group-list", "ipsec-proposal-list", "ras-user-group-list", "ike-action-list",
                                 "ike-policy-list", "ipsec-action-list", "abs-muvpn-list", "interface-list",
                                 "auth-group-list", "abs-policy-list", "user-group-list"})
            out += std::string(list) + ":" + names(list) + "\n";
        return out;
    }
    cipher_scope cipher_;
};

const char *const kEmpty =
    "address-group-list:\nipsec-proposal-list:\nras-user-group-list:\nike-action-list:\nike-policy-list:\n"
    "ipsec-action-list:\nabs-muvpn-list:\ninterface-list:\nauth-group-list:\nabs-policy-list:\nuser-group-list:\n";
const char *const kRoadObjects =
    "address-group-list:road_mr;road_mp;road-Any.1.from;road-Any.1.to;\nipsec-proposal-list:road_mu;\n"
    "ras-user-group-list:road_mu;\nike-action-list:road_mu;\nike-policy-list:road_mu;\nipsec-action-list:road;\n"
    "abs-muvpn-list:road;\ninterface-list:road;\nauth-group-list:road.1;road-Any.1.from;\n"
    "abs-policy-list:road-Any;\nuser-group-list:\n";
const char *const kIkev2Objects =
    "address-group-list:QV IKEv2 MVPN_mr;QV IKEv2 MVPN_mp;\nipsec-proposal-list:\n"
    "ras-user-group-list:QV IKEv2 MVPN;\nike-action-list:ike2_shared_action;\n"
    "ike-policy-list:QV Default IKEv2 Gateway;QV IKEv2 MVPN;\nipsec-action-list:QV IKEv2 MVPN;\n"
    "abs-muvpn-list:QV IKEv2 MVPN;\ninterface-list:QV IKEv2 MVPN;\nauth-group-list:IKEv2-Users;\n"
    "abs-policy-list:Allow IKEv2-Users;\nuser-group-list:\n";
// What the delete of the IKEv2 object leaves: the objects it shares.
const char *const kIkev2Shared =
    "address-group-list:\nipsec-proposal-list:\nras-user-group-list:\nike-action-list:ike2_shared_action;\n"
    "ike-policy-list:QV Default IKEv2 Gateway;\nipsec-action-list:\nabs-muvpn-list:\ninterface-list:\n"
    "auth-group-list:\nabs-policy-list:\nuser-group-list:\n";

const char *const kList = "/profile/abs-muvpn-list";
object_fields road() {
    object_fields s;
    s.name = "road";
    return s;
}

TEST_F(MuvpnTest, Ikev1AddBuildsExactlyItsObjects) {
    ASSERT_EQ(mgmtapi_add(0, kList, ikev1(road()).c_str(), -1), 0) << messages();
    EXPECT_EQ(all_names(), kRoadObjects);
    EXPECT_EQ(stored("/profile/abs-muvpn-list/abs-muvpn/passphrase/text()"), enciphered("s3cret-phrase"));
    EXPECT_EQ(stored("/profile/ike-policy-list/ike-policy/local-cert/psk/text()"), enciphered("s3cret-phrase"));
    EXPECT_EQ(count("/profile/abs-muvpn-list/abs-muvpn/description"), 0);
    EXPECT_EQ(count("/profile/abs-muvpn-list/abs-muvpn/abs-ike-policy"), 0);
    EXPECT_EQ(stored("/profile/abs-muvpn-list/abs-muvpn/ipsec-action/text()"), "road");
    EXPECT_EQ(stored("/profile/ipsec-action-list/ipsec-action/ike-policy/text()"), "road_mu");
    EXPECT_EQ(stored("/profile/ipsec-action-list/ipsec-action/ipsec-proposal/member/text()"), "road_mu");
    EXPECT_EQ(stored("/profile/ipsec-action-list/ipsec-action/local-remote-pair-list/local-remote-pair/local-addr/text()"),
              "road_mr");
    EXPECT_EQ(stored("/profile/ras-user-group-list/ras-user-group/addr-grp-name/text()"), "road_mp");
    EXPECT_EQ(stored("/profile/abs-policy-list/abs-policy/muvpn-group/text()"), "road");
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='road_mr']/addr-group-member/member"), 2);
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='road_mp']/addr-group-member/member"), 2);
    EXPECT_EQ(messages().find("s3cret-phrase"), std::string::npos);
}

TEST_F(MuvpnTest, Ikev2AddBuildsExactlyItsObjectsAndSharesTheBuiltIns) {
    ASSERT_EQ(mgmtapi_add(0, kList, ikev2().c_str(), -1), 0) << messages();
    EXPECT_EQ(all_names(), kIkev2Objects);
    EXPECT_EQ(stored("/profile/abs-muvpn-list/abs-muvpn/passphrase/text()"), enciphered("v2-phrase"));
    EXPECT_EQ(stored("/profile/ike-policy-list/ike-policy[name='QV IKEv2 MVPN']/local-cert/psk/text()"),
              enciphered("gw"));
    EXPECT_EQ(stored("/profile/ras-user-group-list/ras-user-group/version/text()"), "2");
}

// Refused adds leave nothing behind, and no message holds the passphrase.
TEST_F(MuvpnTest, RefusedAddsLeaveNoTrace) {
    object_fields empty_pool = road();
    empty_pool.ras_group = "<abs-ras-user-group><auth-domain>Kelbryn-DB</auth-domain><virtual-address-list/>"
                           "<expiry>480</expiry><global-idle-timeout>1800</global-idle-timeout></abs-ras-user-group>";
    object_fields ipv6 = road();
    ipv6.resources = "<resource-addr><ip-network-addr>2001:db8::/64</ip-network-addr></resource-addr>";
    object_fields unciphered = road();
    unciphered.passphrase = "refused-phrase";
    object_fields wins6 = road();
    wins6.ras_group = ras("<dns-mgmt>2</dns-mgmt><wins-server-list><wins6-server>2001:db8::1</wins6-server>"
                          "</wins-server-list>");
    const struct {
        const char *label;
        std::string fragment;
        const char *expected;
        const char *then = "";  // the handler's own line after it
    } cases[] = {
        {"IKEv2 with a pre-shared key", ikev2("pre-shared-key"), "IKEv2 requires certificate auth-method only"},
        {"empty pool", ikev1(empty_pool), "failed to add abs-policy"},
        {"IPv6 resource", ikev1(ipv6), "failed to add abs-policy"},
        {"passphrase the cipher refuses", ikev1(unciphered), "failed to encipher the passphrase"},
        {"IPv6 WINS server", ikev1(wins6), "IPv6 WINS is not supported; WINS requires an IPv4 address",
         "failed to update dns options in ras-user-group(RAS-USER-GROUP ADD)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, c.fragment.c_str(), -1));
        const std::string said = messages();
        EXPECT_NE(said.find(c.expected), std::string::npos) << said;
        EXPECT_NE(said.find(c.then), std::string::npos) << said;
        EXPECT_EQ(said.find("phrase<"), std::string::npos) << said;
        EXPECT_EQ(said.find("s3cret"), std::string::npos) << said;
        EXPECT_EQ(all_names(), kEmpty);
    }
}

TEST_F(MuvpnTest, ReadGivesTheWholeObjectWithThePassphraseInClear) {
    ASSERT_EQ(mgmtapi_add(0, kList, ikev1(road()).c_str(), -1), 0) << messages();
    const std::string one = read("/profile/abs-muvpn-list/abs-muvpn[1]");
    EXPECT_EQ(one.rfind("<abs-muvpn>", 0), 0u) << one;
    EXPECT_NE(one.find("<passphrase>s3cret-phrase</passphrase>"), std::string::npos) << one;
    EXPECT_NE(one.find("<psk>s3cret-phrase</psk>"), std::string::npos) << one;
    for (const char *part : {"<abs-ras-user-group>", "<abs-ipsec-action>", "<abs-ipsec-proposal>", "<abs-ike-action>",
                             "<abs-ike-policy>", "<start-ip-addr>10.9.1.1</start-ip-addr>",
                             "<host-ip-addr>10.9.0.5</host-ip-addr>", "<name>road_mu</name>"})
        EXPECT_NE(one.find(part), std::string::npos) << part << "\n" << one;
    const std::string list = read(kList);
    EXPECT_EQ(list.rfind("<abs-muvpn-list>", 0), 0u) << list;
    EXPECT_NE(list.find("<passphrase>s3cret-phrase</passphrase>"), std::string::npos) << list;
    // The whole object read back is a fragment the update takes.
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-muvpn-list/abs-muvpn[name='road']", one.c_str()), 0) << messages();
    EXPECT_EQ(all_names(), kRoadObjects);
}

TEST_F(MuvpnTest, ReadOfAnEmptyListGivesNothingAndSaysNothing) {
    EXPECT_EQ(read(kList), "<null>");
    EXPECT_EQ(messages(), "");
}

TEST_F(MuvpnTest, DeleteTakesAwayExactlyItsObjects) {
    object_fields other = road();
    other.name = "field";
    other.ras_group = other_pool(other.ras_group);
    ASSERT_EQ(mgmtapi_add(0, kList, ikev1(road()).c_str(), -1), 0) << messages();
    const std::string one = all_names();
    const char *const unhandled = "/profile/policy-list/policy[starts-with(name, 'Unhandled MUVPN Packet.')]";
    EXPECT_EQ(stored(std::string(unhandled) + "[1]/name/text()"), "Unhandled MUVPN Packet.in-00");
    EXPECT_EQ(stored(std::string(unhandled) + "[2]/name/text()"), "Unhandled MUVPN Packet.out-00");
    ASSERT_EQ(mgmtapi_add(0, kList, ikev1(other).c_str(), -1), 0) << messages();
    EXPECT_EQ(count(unhandled), 2);
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-muvpn-list/abs-muvpn[name='field']"), 0) << messages();
    EXPECT_EQ(all_names(), one);
    EXPECT_EQ(count(unhandled), 2);
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-muvpn-list/abs-muvpn[name='road']"), 0) << messages();
    EXPECT_EQ(all_names(), kEmpty);
    EXPECT_EQ(count(unhandled), 0);
    EXPECT_EQ(count("/profile/policy-list/policy"), 0);

    ASSERT_EQ(mgmtapi_add(0, kList, ikev2().c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-muvpn-list/abs-muvpn[name='QV IKEv2 MVPN']"), 0) << messages();
    EXPECT_EQ(all_names(), kIkev2Shared);
}

// The resource and pool groups go with the object only while nothing else
// names them: the whole delete is refused and names the object that does.
TEST_F(MuvpnTest, DeleteIsRefusedWhileAnotherObjectNamesItsGroups) {
    ASSERT_EQ(mgmtapi_add(0, kList, ikev1(road()).c_str(), -1), 0) << messages();
    const struct {
        const char *list;
        const char *user;
        const char *group;
        const char *named;
        std::string fragment;
    } cases[] = {
        {"/profile/alias-list", "/profile/alias-list/alias[name='uses-mr']", "road_mr", "alias 'uses-mr'",
         "<alias><name>uses-mr</name><property>0</property><alias-member-list><alias-member><type>1</type>"
         "<user>Any</user><address>road_mr</address><interface>Any</interface></alias-member></alias-member-list>"
         "</alias>"},
        {"/profile/address-group-list", "/profile/address-group-list/address-group[name='uses-mp']", "road_mp",
         "address-group 'uses-mp'",
         "<address-group><name>uses-mp</name><property>0</property><addr-group-member><member><type>4</type>"
         "<addr-group-name>road_mp</addr-group-name></member></addr-group-member></address-group>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        ASSERT_EQ(mgmtapi_add(0, c.list, c.fragment.c_str(), -1), 0) << messages();
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/abs-muvpn-list/abs-muvpn[name='road']"));
        EXPECT_TRUE(has_code(0, 102));
        const std::string said = messages();
        EXPECT_NE(said.find(std::string("Address group '") + c.group + "' is already in use."), std::string::npos)
            << said;
        EXPECT_NE(said.find(std::string(" is already in use by ") + c.named), std::string::npos) << said;
        ASSERT_EQ(mgmtapi_delete(0, c.user), 0) << messages();
    }
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-muvpn-list/abs-muvpn[name='road']"), 0) << messages();
    EXPECT_EQ(all_names(), kEmpty);
}

TEST_F(MuvpnTest, UpdateRewritesTheObjects) {
    ASSERT_EQ(mgmtapi_add(0, kList, ikev1(road()).c_str(), -1), 0) << messages();
    object_fields changed = road();
    changed.passphrase = "new-phrase";
    changed.all_traffic = "true";
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-muvpn-list/abs-muvpn[name='road']", ikev1(changed).c_str()), 0)
        << messages();
    EXPECT_EQ(all_names(), kRoadObjects);
    EXPECT_EQ(stored("/profile/abs-muvpn-list/abs-muvpn/passphrase/text()"), enciphered("new-phrase"));
    EXPECT_EQ(stored("/profile/ike-policy-list/ike-policy/local-cert/psk/text()"), enciphered("new-phrase"));
    EXPECT_EQ(count("/profile/abs-muvpn-list/abs-muvpn/resource-addr-list/resource-addr[ip-network-addr='0.0.0.0/0']"),
              1);
    EXPECT_EQ(count("/profile/abs-muvpn-list/abs-muvpn/resource-addr-list/resource-addr[alias-addr='Any-External']"),
              1);
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='road_mr']/addr-group-member/member"
                    "[ip-network-addr='0.0.0.0']"),
              1);
    // The abstract policy keeps its own members: the update refreshes only
    // its pool and its users.
    EXPECT_EQ(count("/profile/alias-list/alias[name='road-Any.1.to']/alias-member-list/alias-member"
                    "[interface='Any-External']"),
              0) << stored("/profile/alias-list/alias[name='road-Any.1.to']");
    EXPECT_EQ(messages().find("new-phrase"), std::string::npos);

    ASSERT_EQ(mgmtapi_add(0, kList, ikev2().c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-muvpn-list/abs-muvpn[name='QV IKEv2 MVPN']", ikev2().c_str()), 0)
        << messages();
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[name='Allow IKEv2-Users']"), 1);
}

TEST_F(MuvpnTest, RefusedUpdateLeavesDocumentAndLogAsTheyWere) {
    ASSERT_EQ(mgmtapi_add(0, kList, ikev1(road()).c_str(), -1), 0) << messages();
    object_fields refused = road();
    refused.passphrase = "refused-phrase";
    // Refused late, after the groups, proposal and IKE action were written.
    object_fields wins6 = road();
    wins6.passphrase = "refused-phrase";
    wins6.ras_group = "<abs-ras-user-group><auth-domain>Kelbryn-DB</auth-domain>" + kPool +
                      "<expiry>480</expiry><global-idle-timeout>1800</global-idle-timeout><dns-mgmt>2</dns-mgmt>"
                      "<wins-server-list><wins6-server>2001:db8::53</wins6-server></wins-server-list>"
                      "</abs-ras-user-group>";
    // Another name than the XPath's: that object has no remote-access
    // user group to move.
    object_fields other = road();
    other.name = "other";
    for (const object_fields &s : {refused, wins6, other}) {
        EXPECT_REFUSED_WITHOUT_TRACE(
            mgmtapi_update(0, "/profile/abs-muvpn-list/abs-muvpn[name='road']", ikev1(s).c_str()));
        EXPECT_EQ(messages().find("refused-phrase"), std::string::npos);
    }
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_update(0, "/profile/abs-muvpn-list/abs-muvpn[name='road']", ikev2("pre-shared-key").c_str()));
    EXPECT_EQ(all_names(), kRoadObjects);
}

TEST_F(MuvpnTest, LongNamesAreCutForTheirDerivedObjects) {
    object_fields s;
    s.name = std::string(63, 'n');
    ASSERT_EQ(mgmtapi_add(0, kList, ikev1(s).c_str(), -1), 0) << messages();
    const std::string cut60(60, 'n'), cut52(52, 'n');
    EXPECT_EQ(count("/profile/ike-policy-list/ike-policy[name='" + cut60 + "_mu']"), 1);
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='" + cut60 + "_mr']"), 1);
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[name='" + cut52 + "-Any']"), 1);
    ASSERT_EQ(mgmtapi_delete(0, ("/profile/abs-muvpn-list/abs-muvpn[name='" + s.name + "']").c_str()), 0)
        << messages();
    EXPECT_EQ(all_names(), kEmpty);
}

// The resources as stored: IPv6 networks in the IPv4 slot become IPv6
// entries, and the default route follows all-traffic-thru-tunnel.
TEST_F(MuvpnTest, ResourcesAreNormalisedAndFollowTheDefaultRoute) {
    const std::string v6 = "<resource-addr><ip-network-addr>2001:db8::1/128</ip-network-addr></resource-addr>"
                           "<resource-addr><ip-network-addr>2001:db8:1::/64</ip-network-addr></resource-addr>"
                           "<resource-addr><ip-network-addr>0.0.0.0/0</ip-network-addr></resource-addr>";
    ASSERT_EQ(mgmtapi_add(0, kList, ikev2("certificate", v6).c_str(), -1), 0) << messages();
    const std::string list = "/profile/abs-muvpn-list/abs-muvpn/resource-addr-list/resource-addr";
    EXPECT_EQ(count(list), 3);
    EXPECT_EQ(stored(list + "[1]/host-ip6-addr/text()"), "2001:db8::1");
    EXPECT_EQ(stored(list + "[2]/ip6-network-addr/text()"), "2001:db8:1::/64");
    const std::string mr = "/profile/address-group-list/address-group[name='QV IKEv2 MVPN_mr']/addr-group-member/member";
    EXPECT_EQ(stored(mr + "[1]/type/text()"), "5");
    EXPECT_EQ(stored(mr + "[2]/type/text()"), "6");

    object_fields s = road();
    s.resources = "<resource-addr><ip-network-addr>0.0.0.0/0</ip-network-addr></resource-addr>"
                  "<resource-addr><alias-addr>Any-External</alias-addr></resource-addr>"
                  "<resource-addr><host-ip-addr>10.0.1.7</host-ip-addr></resource-addr>";
    ASSERT_EQ(mgmtapi_add(0, kList, ikev1(s).c_str(), -1), 0) << messages();
    const std::string road_list = "/profile/abs-muvpn-list/abs-muvpn[name='road']/resource-addr-list/resource-addr";
    EXPECT_EQ(count(road_list), 1);
    EXPECT_EQ(stored(road_list + "/host-ip-addr/text()"), "10.0.1.7");

    object_fields all = road();
    all.name = "all";
    all.all_traffic = "true";
    all.ras_group = other_pool(all.ras_group, "10.7.");
    all.resources = "<resource-addr><host-ip-addr>10.0.1.7</host-ip-addr></resource-addr>";
    ASSERT_EQ(mgmtapi_add(0, kList, ikev1(all).c_str(), -1), 0) << messages();
    EXPECT_EQ(stored("/profile/abs-muvpn-list/abs-muvpn[name='all']/resource-addr-list/resource-addr[2]/ip-network-addr"
                     "/text()"),
              "0.0.0.0/0");
    EXPECT_EQ(stored("/profile/address-group-list/address-group[name='all_mr']/addr-group-member/member[2]/ip-mask"
                     "/text()"),
              "0.0.0.0");
}

// A stored object whose IPsec action lists two proposals cannot be read.
TEST_F(MuvpnTest, ReadOfAnObjectWithTwoProposalsFails) {
    ASSERT_EQ(mgmtapi_add(0, kList, ikev1(road()).c_str(), -1), 0) << messages();
    const char *const action = "/profile/ipsec-action-list/ipsec-action[name='road']";
    std::string twice = stored(action);
    const std::string member = "<member>road_mu</member>";
    ASSERT_NE(twice.find(member), std::string::npos) << twice;
    twice.insert(twice.find(member), member);
    ASSERT_EQ(mgmtapi_update_direct(0, action, twice.c_str()), 0) << messages();
    EXPECT_EQ(read("/profile/abs-muvpn-list/abs-muvpn[1]"), "<null>");
    EXPECT_NE(messages().find("not proper number of ipsec proposal got"), std::string::npos);
}

// Every add stores the IPsec action the object is rebuilt from: an entry
// without one, whether it holds its parts or not, cannot be read, and the
// read says which entry.
TEST_F(MuvpnTest, ReadOfAnEntryWithoutItsIpsecActionFails) {
    ASSERT_EQ(mgmtapi_add(0, kList, ikev1(road()).c_str(), -1), 0) << messages();
    const char *const entry = "/profile/abs-muvpn-list/abs-muvpn[name='road']";
    const std::string named = "<ipsec-action>road</ipsec-action>";
    std::string reduced = stored(entry), whole = read(entry);
    for (std::string *form : {&reduced, &whole}) {
        ASSERT_NE(form->find(named), std::string::npos) << *form;
        form->erase(form->find(named), named.size());
    }
    const struct {
        const char *label;
        std::string stored;
    } cases[] = {{"as the add stores it", reduced}, {"stored with its parts", whole}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(mgmtapi_update_direct(0, entry, c.stored.c_str()), 0) << messages();
        for (const char *at : {"/profile/abs-muvpn-list/abs-muvpn[1]", kList}) {
            mgmtapi_free_errs(0);
            EXPECT_EQ(read(at), "<null>") << at;
            const std::string said = messages();
            const size_t reason = said.find("The mobile VPN object road has no ipsec-action\n");
            const size_t entry_line = said.find("failed to convert muvpn to abs-muvpn\n");
            const size_t list_line = said.find("failed to convert muvpn-list to abs-muvpn-list\n");
            EXPECT_NE(reason, std::string::npos) << at << "\n" << said;
            EXPECT_LT(reason, entry_line) << said;
            EXPECT_LT(entry_line, list_line) << said;
            EXPECT_NE(list_line, std::string::npos) << said;
        }
    }
}

// With the local database as an authentication domain, the users get a
// user group of the object's name, which an update keeps and a delete takes.
class MuvpnLocalDomainTest : public MuvpnTest {
protected:
    std::string extra_lists() override {
        return "<auth-domain-list><auth-domain><name>Kelbryn-DB</name><type>0</type><kelbryn/></auth-domain>"
               "</auth-domain-list>";
    }
};

TEST_F(MuvpnLocalDomainTest, UsersOfTheLocalDomainGetAUserGroup) {
    ASSERT_EQ(mgmtapi_add(0, kList, ikev1(road()).c_str(), -1), 0) << messages();
    EXPECT_EQ(names("user-group-list"), "road;");
    object_fields changed = road();
    changed.passphrase = "other-phrase";
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-muvpn-list/abs-muvpn[name='road']", ikev1(changed).c_str()), 0)
        << messages();
    EXPECT_EQ(names("user-group-list"), "road;");
    ASSERT_EQ(mgmtapi_add(0, kList, ikev2().c_str(), -1), 0) << messages();
    EXPECT_EQ(names("user-group-list"), "road;IKEv2-Users;");
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-muvpn-list/abs-muvpn[name='road']"), 0) << messages();
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-muvpn-list/abs-muvpn[name='QV IKEv2 MVPN']"), 0) << messages();
    EXPECT_EQ(names("user-group-list"), "");
}

// Two authentication domains the users of an object can move between.
class MuvpnDomainsTest : public MuvpnTest {
protected:
    std::string extra_lists() override {
        return "<auth-domain-list><auth-domain><name>Kelbryn-DB</name><type>0</type><kelbryn/></auth-domain>"
               "<auth-domain><name>Corp-DB</name><type>0</type><kelbryn/></auth-domain></auth-domain-list>";
    }
    static object_fields in_domain(const std::string &domain, const std::string &pool = kPool) {
        object_fields s = road();
        s.ras_group = "<abs-ras-user-group><auth-domain>" + domain + "</auth-domain>" + pool +
                      "<expiry>480</expiry><global-idle-timeout>1800</global-idle-timeout></abs-ras-user-group>";
        return s;
    }
    static constexpr const char *kRoad = "/profile/abs-muvpn-list/abs-muvpn[name='road']";
    static std::string auth_group(const std::string &name, const std::string &domain) {
        return "<auth-group><name>" + name + "</name><description/><property>0</property><auth-group-item><item>"
               "<type>2</type><membership-id>road</membership-id><auth-domain>" + domain +
               "</auth-domain></item></auth-group-item></auth-group>";
    }
};

// A domain move takes the users' auth group along, unless another group
// already holds that membership in the new domain.
TEST_F(MuvpnDomainsTest, DomainMoveTakesTheUsersAuthGroupAlong) {
    ASSERT_EQ(mgmtapi_add(0, kList, ikev1(road()).c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/auth-group-list", auth_group("spare", "Corp-DB").c_str(), -1), 0)
        << messages();
    messages();
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kRoad, ikev1(in_domain("Corp-DB")).c_str()));
    const std::string refused = messages();
    EXPECT_NE(refused.find("auth-group with same name, type and domain already exists road::Corp-DB"),
              std::string::npos) << refused;
    EXPECT_NE(refused.find("road::Corp-DB already exists."), std::string::npos) << refused;

    ASSERT_EQ(mgmtapi_delete_direct(0, "/profile/auth-group-list/auth-group[name='spare']"), 0) << messages();
    ASSERT_EQ(mgmtapi_update(0, kRoad, ikev1(in_domain("Corp-DB")).c_str()), 0) << messages();
    EXPECT_EQ(stored("/profile/auth-group-list/auth-group[name='road.1']/auth-group-item/item/auth-domain/text()"),
              "Corp-DB");
    EXPECT_EQ(stored("/profile/ras-user-group-list/ras-user-group[name='road_mu']/auth-domain/text()"), "Corp-DB");
    EXPECT_EQ(names("auth-group-list"), "road.1;road-Any.1.from;");
}

// An auth group that stood for the membership before the object existed
// serves it, and is the one a domain move rewrites.
TEST_F(MuvpnDomainsTest, DomainMoveRewritesAnExistingUsersGroup) {
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/auth-group-list", auth_group("team", "Kelbryn-DB").c_str(), -1), 0)
        << messages();
    ASSERT_EQ(mgmtapi_add(0, kList, ikev1(road()).c_str(), -1), 0) << messages();
    EXPECT_EQ(names("auth-group-list"), "team;road-Any.1.from;");
    ASSERT_EQ(mgmtapi_update(0, kRoad, ikev1(in_domain("Corp-DB")).c_str()), 0) << messages();
    EXPECT_EQ(stored("/profile/auth-group-list/auth-group[name='team']/auth-group-item/item/auth-domain/text()"),
              "Corp-DB");
    EXPECT_EQ(names("auth-group-list"), "team;road-Any.1.from;");
    // The users' group has lost its membership in the old domain: nothing
    // is left to move.
    ASSERT_EQ(mgmtapi_update_direct(0, "/profile/auth-group-list/auth-group[name='team']",
                                    auth_group("team", "Kelbryn-DB").c_str()),
              0)
        << messages();
    messages();
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kRoad, ikev1(in_domain("Kelbryn-DB")).c_str()));
}

// The mobile-user policies follow the update: their source group holds the
// new pool and users of other domains leave them.
TEST_F(MuvpnDomainsTest, UpdateRefreshesTheMobileUserPolicies) {
    ASSERT_EQ(mgmtapi_add(0, kList, ikev1(road()).c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/auth-group-list",
                                 "<auth-group><name>people</name><auth-group-item><item><type>1</type>"
                                 "<user-id>alice</user-id><auth-domain>Kelbryn-DB</auth-domain></item></auth-group-item>"
                                 "</auth-group>",
                                 -1),
              0)
        << messages();
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/auth-group-list",
                                 "<auth-group><name>corp-people</name><auth-group-item><item><type>1</type>"
                                 "<user-id>road.1</user-id><auth-domain>Corp-DB</auth-domain></item></auth-group-item>"
                                 "</auth-group>",
                                 -1),
              0)
        << messages();
    const char *const policy = "/profile/abs-policy-list/abs-policy[name='road-Any']";
    std::string users = stored(policy);
    const std::string empty = "<muvpn-users-list/>";
    ASSERT_NE(users.find(empty), std::string::npos) << users;
    users.replace(users.find(empty), empty.size(),
                  "<muvpn-users-list><muvpn-user><type>Auth User</type><user>alice</user>"
                  "<auth-server>Kelbryn-DB</auth-server></muvpn-user><muvpn-user><type>Auth User</type>"
                  "<user>road.1</user><auth-server>Corp-DB</auth-server></muvpn-user></muvpn-users-list>");
    ASSERT_EQ(mgmtapi_update_direct(0, policy, users.c_str()), 0) << messages();

    const std::string pool = "<virtual-address-list><virtual-address><host-ip-addr>10.7.0.9</host-ip-addr>"
                             "</virtual-address></virtual-address-list>";
    ASSERT_EQ(mgmtapi_update(0, kRoad, ikev1(in_domain("Kelbryn-DB", pool)).c_str()), 0) << messages();
    const std::string list = std::string(policy) + "/muvpn-users-list/muvpn-user";
    EXPECT_EQ(count(list), 1);
    EXPECT_EQ(stored(list + "/auth-server/text()"), "Kelbryn-DB");
    for (const char *group : {"road-Any.1.from", "road_mp"}) {
        const std::string members =
            std::string("/profile/address-group-list/address-group[name='") + group + "']/addr-group-member/member";
        EXPECT_EQ(count(members), 1) << group;
        EXPECT_EQ(stored(members + "/host-ip-addr/text()"), "10.7.0.9") << group;
    }
    EXPECT_EQ(stored("/profile/address-group-list/address-group[name='road-Any.1.from']/property/text()"), "16");
}

// The IKEv2 object is known by its version-2 gateway; its pool's EAP method
// is taken on update (the add keeps the default).
TEST_F(MuvpnTest, Ikev2UpdateTakesTheEapMethod) {
    ASSERT_EQ(mgmtapi_add(0, kList, ikev2().c_str(), -1), 0) << messages();
    const char *const eap = "/profile/ras-user-group-list/ras-user-group[name='QV IKEv2 MVPN']/eap-method/text()";
    EXPECT_EQ(stored(eap), "1");
    std::string changed = ikev2();
    const std::string marker = "<ike-version>2</ike-version>";
    ASSERT_NE(changed.find(marker), std::string::npos);
    changed.insert(changed.find(marker) + marker.size(), "<eap-method>3</eap-method>");
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-muvpn-list/abs-muvpn[name='QV IKEv2 MVPN']", changed.c_str()), 0)
        << messages();
    EXPECT_EQ(stored(eap), "3");
    EXPECT_EQ(all_names(), kIkev2Objects);
    EXPECT_EQ(stored("/profile/ike-policy-list/ike-policy[name='QV IKEv2 MVPN']/local-cert/psk/text()"),
              enciphered("v2-phrase"));

    // Off the tunnel, the IKEv2 object loses the default route and keeps
    // the external alias among its resources.
    std::string off = ikev2("certificate", "<resource-addr><ip-network-addr>0.0.0.0/0</ip-network-addr></resource-addr>"
                                           "<resource-addr><alias-addr>Any-External</alias-addr></resource-addr>");
    const std::string on = "<all-traffic-thru-tunnel>true</all-traffic-thru-tunnel>";
    ASSERT_NE(off.find(on), std::string::npos);
    off.replace(off.find(on), on.size(), "<all-traffic-thru-tunnel>false</all-traffic-thru-tunnel>");
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-muvpn-list/abs-muvpn[name='QV IKEv2 MVPN']", off.c_str()), 0)
        << messages();
    const std::string list = "/profile/abs-muvpn-list/abs-muvpn/resource-addr-list/resource-addr";
    EXPECT_EQ(count(list), 1);
    EXPECT_EQ(stored(list + "/alias-addr/text()"), "Any-External");
}

}  // namespace
