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
    builtin_alias("Any-External") + builtin_alias("Kelbryn") +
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
           "<local-id-data>198.51.100.1</local-id-data><local-if>External</local-if></local-cert>"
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

struct object_spec {
    std::string name;
    std::string passphrase = "s3cret-phrase";
    std::string auth = "pre-shared-key";
    std::string all_traffic = "false";
    std::string resources = "<resource-addr><ip-network-addr>10.0.0.0/24</ip-network-addr></resource-addr>"
                            "<resource-addr><host-ip-addr>10.0.1.7</host-ip-addr></resource-addr>";
    std::string ras_group = ras();
};

std::string ikev1(const object_spec &s) {
    return "<abs-muvpn><name>" + s.name + "</name><description>d</description><passphrase>" + s.passphrase +
           "</passphrase><kelbryn-ip>203.0.113.1</kelbryn-ip><backup-kelbryn-ip>203.0.113.2</backup-kelbryn-ip>"
           "<tunnel-auth><auth-method>" + s.auth + "</auth-method></tunnel-auth><all-traffic-thru-tunnel>" +
           s.all_traffic + "</all-traffic-thru-tunnel><resource-addr-list>" + s.resources +
           "</resource-addr-list>" + s.ras_group + ipsec_action("x", "x") + kProposal + kIkeAction +
           ike_policy("x", "x") + "</abs-muvpn>";
}

const char *const kIkev2 = "QV IKEv2 MVPN";
std::string ikev2(const std::string &auth = "certificate") {
    return std::string("<abs-muvpn><name>") + kIkev2 + "</name><passphrase>v2-phrase</passphrase>"
           "<kelbryn-ip>203.0.113.1</kelbryn-ip><backup-kelbryn-ip>203.0.113.2</backup-kelbryn-ip>"
           "<tunnel-auth><auth-method>" + auth + "</auth-method></tunnel-auth>"
           "<all-traffic-thru-tunnel>true</all-traffic-thru-tunnel><resource-addr-list><resource-addr>"
           "<host-ip-addr>10.0.1.7</host-ip-addr></resource-addr></resource-addr-list>" +
           ras("<ike-version>2</ike-version><auth-domain-list><auth-domain>Kelbryn-DB</auth-domain>"
               "</auth-domain-list>") +
           ipsec_action(kIkev2, kIkev2) + ike_policy(kIkev2, "ike2_shared_action", "<version>2</version>") +
           "</abs-muvpn>";
}

class MuvpnTest : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        open(kLists);
    }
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

TEST_F(MuvpnTest, Ikev1AddBuildsExactlyItsObjects) {
    object_spec s;
    s.name = "road";
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-muvpn-list", ikev1(s).c_str(), -1), 0) << messages();
    std::string all = all_names();
    EXPECT_NE(all.find("address-group-list:road_mr;road_mp;road-Any.1.from;road-Any.1.to;"), std::string::npos) << all;
    EXPECT_NE(all.find("ipsec-proposal-list:road_mu;"), std::string::npos) << all;
    EXPECT_NE(all.find("ras-user-group-list:road_mu;"), std::string::npos) << all;
    EXPECT_NE(all.find("ike-action-list:road_mu;"), std::string::npos) << all;
    EXPECT_NE(all.find("ike-policy-list:road_mu;"), std::string::npos) << all;
    EXPECT_NE(all.find("ipsec-action-list:road;"), std::string::npos) << all;
    EXPECT_NE(all.find("abs-muvpn-list:road;"), std::string::npos) << all;
    EXPECT_NE(all.find("interface-list:road;"), std::string::npos) << all;
    EXPECT_NE(all.find("auth-group-list:road.1;road-Any.1.from;"), std::string::npos) << all;
    EXPECT_NE(all.find("abs-policy-list:road-Any;"), std::string::npos) << all;
    EXPECT_EQ(stored("/profile/abs-muvpn-list/abs-muvpn/passphrase/text()"), enciphered("s3cret-phrase"));
    EXPECT_EQ(read("/profile/ike-policy-list/ike-policy/local-cert/psk/text()"), enciphered("s3cret-phrase"));
    EXPECT_EQ(count("/profile/abs-muvpn-list/abs-muvpn/description"), 0);
    EXPECT_EQ(count("/profile/abs-muvpn-list/abs-muvpn/abs-ike-policy"), 0);
    EXPECT_EQ(read("/profile/ipsec-action-list/ipsec-action/ike-policy/text()"), "road_mu");
    EXPECT_EQ(stored("/profile/abs-policy-list/abs-policy/muvpn-group/text()"), "road");
}

TEST_F(MuvpnTest, Ikev2AddBuildsExactlyItsObjects) {
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-muvpn-list", ikev2().c_str(), -1), 0) << messages();
    std::string all = all_names();
    EXPECT_EQ(all, "") << all;
}

}  // namespace
