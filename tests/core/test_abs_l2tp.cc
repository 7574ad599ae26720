// The abstract L2TP object through the C interface: the objects one add
// spreads over the configuration, the refusal of a second add, the keys
// through the cipher, the name-server defaults, the life of the service
// through update (disable, enable, reconfigure) and delete, and refused
// writes that leave the document as it was.
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "abs_fixture.h"
#include "markup_helpers.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

// The built-in aliases and services that the service's policies name.
std::string builtin_alias(const char *name) {
    return std::string("<alias><name>") + name + "</name><property>4</property><alias-member-list><alias-member>"
           "<type>1</type><user>Any</user><address>Any</address><interface>" + name +
           "</interface></alias-member></alias-member-list></alias>";
}
const std::string kPolicyLists =
    "<alias-list>" + builtin_alias("Any") + builtin_alias("Any-Trusted") + builtin_alias("Any-Optional") +
    builtin_alias("Any-External") + builtin_alias("Kelbryn") +
    "</alias-list><service-list><service><name>Any</name><idle-timeout>0</idle-timeout></service><service>"
    "<name>L2TP</name><idle-timeout>0</idle-timeout></service></service-list><policy-list/><alarm-action-list>"
    "<alarm-action-sub-list><alarm-action-type>4</alarm-action-type><alarms/></alarm-action-sub-list>"
    "</alarm-action-list><nat-list/>";
const std::string kLists = kPolicyLists +
    "<address-group-list/><user-group-list/><auth-group-list/><interface-list/><abs-policy-list/>"
    "<ipsec-action-list/><ike-policy-list/><ike-action-list/>";
// The sections the interface list's upkeep reads when the L2TP interface goes.
const std::string kInterfaceUpkeep =
    "<multi-wan><tcp-sticky-timer>0</tcp-sticky-timer><udp-sticky-timer>0</udp-sticky-timer>"
    "<others-sticky-timer>0</others-sticky-timer><failback-grace-period>0</failback-grace-period>"
    "<algorithm>0</algorithm></multi-wan><monitord/>";
const char *const kAbsList = "/profile/abs-l2tp-list";
const char *const kObject = "/profile/abs-l2tp-list/abs-l2tp[name='L2TP']";
const char *const kEntry = "/profile/l2tp-list/l2tp[name='L2TP']";
const char *const kLocalDb = "<auth-domain>Kelbryn-DB</auth-domain>";
const char *const kRefusal =
    "You cannot enable L2TP because there is already an authorized user group named with 'L2TP-User'";

const std::string kPool =
    "<virtual-addr-list><virtual-addr><host-ip-addr>10.0.0.5</host-ip-addr></virtual-addr>"
    "<virtual-addr><network-ip-addr>10.1.0.0/24</network-ip-addr></virtual-addr>"
    "<virtual-addr><start-ip-addr>10.2.0.1</start-ip-addr><end-ip-addr>10.2.0.9</end-ip-addr></virtual-addr>"
    "</virtual-addr-list>";
const std::string kIkeAction =
    "<ike-action><name>L2TP-P1</name><mode>2</mode><nat-t-config><nat-t-enabled>1</nat-t-enabled>"
    "<nat-t-keep-alive>20</nat-t-keep-alive><nat-t-from-port>4500</nat-t-from-port><nat-t-to-port>4500</nat-t-to-port>"
    "<nat-t-udp-checksum-enabled>0</nat-t-udp-checksum-enabled></nat-t-config><pfs>1</pfs><xauth>1</xauth>"
    "<ike-transform><member><auth-method>1</auth-method><dh-group>14</dh-group><encryp-algm>7</encryp-algm>"
    "<auth-algm>2</auth-algm><lifetime>8</lifetime><life-length>0</life-length></member></ike-transform></ike-action>";
std::string ike_policy(const std::string &psk) {
    return "<ike-policy><name>L2TP-GW</name><peer-addr>Any</peer-addr><ike-action>L2TP-P1</ike-action>"
           "<peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>203.0.113.7</ip-addr></peer-auth>"
           "<local-cert><psk><![CDATA[" + psk + "]]></psk><local-id-type>1</local-id-type>"
           "<local-id-data>198.51.100.1</local-id-data><local-if>Any-External</local-if></local-cert>"
           "<keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max><dpd-enabled>1</dpd-enabled>"
           "<dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric><vpn-type>1</vpn-type>"
           "<auto-start>0</auto-start></ike-policy>";
}
const std::string kIpsec = "<ipsec-action><name>L2TP-IPSec</name><ike-policy>L2TP-GW</ike-policy></ipsec-action>";
const std::string kProtection = kIpsec + kIkeAction + ike_policy("gw-secret");

// The string values of every node an XPath selects in a text, concatenated.
std::string all_in(const std::string &text, const std::string &xpath) {
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (doc == nullptr) return "<unparsed>";
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), context);
    std::string out;
    for (int i = 0; result && result->nodesetval && i < result->nodesetval->nodeNr; ++i) {
        xmlChar *value = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
        out += value ? reinterpret_cast<const char *>(value) : "";
        xmlFree(value);
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
    return out;
}

std::string abs_l2tp(const std::string &enabled, const std::string &extra_given = "",
                     const std::string &domains = kLocalDb) {
    // An enabled service needs a pool; one is given when the case gives none.
    const std::string extra = enabled == "1" && extra_given.find("<virtual-addr-list>") == std::string::npos
                                  ? kPool + extra_given
                                  : extra_given;
    return "<abs-l2tp><name>L2TP</name><enabled>" + enabled + "</enabled><bind-to-list/><ppp><auth-domain-list>" +
           domains + "</auth-domain-list></ppp>" + extra + "</abs-l2tp>";
}

// Sessions start with the shipped catalogue; message 338 is added to a
// copy when the shipped one lacks it, so that its number can be checked.
class AbsL2tpTest : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        char dir[] = "/tmp/abs-l2tp-test-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        catalogue_dir_ = dir;
        std::ifstream in(std::string(MGMTAPI_SOURCE_DIR) + "/data/error-message-en.def");
        std::stringstream text;
        text << in.rdbuf();
        std::string catalogue = text.str();
        if (catalogue.find("\n338=") == std::string::npos)
            catalogue += "338=An auth group named L2TP-Users already exists.\n";
        std::ofstream(catalogue_dir_ + "/error-message-en.def") << catalogue;
    }
    void TearDown() override {
        AbsObjectTest::TearDown();
        unlink((catalogue_dir_ + "/error-message-en.def").c_str());
        rmdir(catalogue_dir_.c_str());
    }

    void open_l2tp(const std::string &body = kLists) {
        remember(0);
        ASSERT_EQ(mgmtapi_init(0, config_with(body, kInterfaceUpkeep).c_str(), catalogue_dir_.c_str()), 0);
        mgmtapi_free_errs(0);
    }
    int add(const std::string &xml) { return mgmtapi_add(0, kAbsList, xml.c_str(), -1); }
    int update(const std::string &xml) { return mgmtapi_update(0, kObject, xml.c_str()); }
    // A policy of the service as the abstract-policy read answers it.
    std::string policy(const char *name) {
        return read(("/profile/abs-policy-list/abs-policy[name='" + std::string(name) + "']").c_str());
    }
    std::string sources() {
        return all_in(policy("Quorvane L2TP"), "/abs-policy/abs-from-alias-member-list/abs-alias-member/alias-name");
    }
    // Counts of the objects the service derives, in a fixed order.
    std::string derived() {
        const char *xpaths[] = {
            "/profile/abs-policy-list/abs-policy[name='Quorvane L2TP']",
            "/profile/abs-policy-list/abs-policy[name='Allow L2TP-Users']",
            "/profile/interface-list/interface[name='L2TP']",
            "/profile/auth-group-list/auth-group[name='L2TP-Users']",
            "/profile/user-group-list/user-group[name='L2TP-Users']",
            "/profile/address-group-list/address-group",
            "/profile/ipsec-action-list/ipsec-action",
            "/profile/ike-policy-list/ike-policy",
            "/profile/ike-action-list/ike-action",
            "/profile/interface-list/interface[name='L2TP-IPSec']",
        };
        std::string out;
        for (const char *xpath : xpaths) out += std::to_string(count(xpath));
        return out;
    }

    std::string catalogue_dir_;
};

TEST_F(AbsL2tpTest, AddSpreadsTheObjectOverItsConcreteObjectsAndReadsItBack) {
    open_l2tp();
    ASSERT_EQ(add(abs_l2tp("1", kPool)), 0) << messages();
    // Entry: the pool's unique name, the users' auth group, name servers by default.
    EXPECT_EQ(count(std::string(kEntry) + "[enabled=1 and virtual-addr-pool='L2TP-Users_pool.1' and dns-mgmt=1 and "
                                          "ppp/auth-group='L2TP-Users' and not(dns-server-list) and not(ipsec-action)]"),
              1);
    const std::string members = "/profile/address-group-list/address-group[name='L2TP-Users_pool.1' and property=0 and "
                                "not(description)]/addr-group-member/member";
    EXPECT_EQ(count(members + "[1][type=1 and host-ip-addr='10.0.0.5']"), 1);
    EXPECT_EQ(count(members + "[2][type=2 and ip-network-addr='10.1.0.0' and ip-mask='255.255.255.0']"), 1);
    EXPECT_EQ(count(members + "[3][type=3 and start-ip-addr='10.2.0.1' and end-ip-addr='10.2.0.9']"), 1);
    EXPECT_EQ(count("/profile/user-group-list/user-group[name='L2TP-Users' and description='' and not(property)]"), 1);
    EXPECT_EQ(count("/profile/auth-group-list/auth-group[name='L2TP-Users' and description='' and not(property)]"
                    "/auth-group-item/item[type=2 and membership-id='L2TP-Users' and auth-domain='']"),
              1);
    EXPECT_EQ(count("/profile/interface-list/interface[name='L2TP' and description='' and property=2]"
                    "/if-item-list/item[item-type=10 and l2tp='L2TP']"),
              1);
    EXPECT_EQ(sources(), "Any-ExternalAny-TrustedAny-Optional");
    std::string gateway = policy("Quorvane L2TP");
    EXPECT_EQ(all_in(gateway, "/abs-policy/service"), "L2TP") << gateway;
    EXPECT_EQ(all_in(gateway, "/abs-policy/settings/apply-dnat-global"), "false");
    EXPECT_EQ(all_in(gateway, "/abs-policy/abs-to-alias-member-list/abs-alias-member/alias-name"), "Kelbryn");
    std::string users = policy("Allow L2TP-Users");
    EXPECT_EQ(all_in(users, "/abs-policy/service"), "Any") << users;
    EXPECT_EQ(all_in(users, "/abs-policy/settings/apply-dnat-global"), "true");
    EXPECT_EQ(all_in(users, "/abs-policy/abs-to-alias-member-list/abs-alias-member/alias-name"), "Any");
    EXPECT_EQ(all_in(users, "/abs-policy/abs-from-alias-member-list/abs-alias-member[user='L2TP-Users' and "
                            "address='Any']/interface"),
              "L2TP");
    EXPECT_EQ(count("/profile/abs-l2tp-list"), 0) << "nothing is stored under the abstract list";

    // The pool reads back as it was given: a network as address/length.
    std::string answer = read(kObject);
    EXPECT_EQ(answer.rfind("<abs-l2tp>", 0), 0u) << answer;
    EXPECT_EQ(value_in(answer, "/abs-l2tp/virtual-addr-list/virtual-addr[1]/host-ip-addr"), "10.0.0.5") << answer;
    EXPECT_EQ(value_in(answer, "/abs-l2tp/virtual-addr-list/virtual-addr[2]/network-ip-addr"), "10.1.0.0/24");
    EXPECT_EQ(value_in(answer, "/abs-l2tp/virtual-addr-list/virtual-addr[3]/start-ip-addr"), "10.2.0.1");
    EXPECT_EQ(value_in(answer, "/abs-l2tp/virtual-addr-list/virtual-addr[3]/end-ip-addr"), "10.2.0.9");
    EXPECT_EQ(value_in(answer, "count(/abs-l2tp/property)"), "0");
    // The whole list answers the list of the same entry.
    std::string list = read("/profile/abs-l2tp-list");
    EXPECT_EQ(list.rfind("<abs-l2tp-list>", 0), 0u) << list;
    EXPECT_EQ(value_in(list, "count(/abs-l2tp-list/abs-l2tp)"), "1") << list;
    EXPECT_EQ(value_in(list, "/abs-l2tp-list/abs-l2tp/virtual-addr-list/virtual-addr[2]/network-ip-addr"), "10.1.0.0/24");
}

TEST_F(AbsL2tpTest, ThePoolTakesTheNextFreeName) {
    struct {
        const char *groups;
        const char *pool;
    } cases[] = {
        {"", "L2TP-Users_pool.1"},
        {"<address-group><name>L2TP-Users_pool.1</name></address-group>", "L2TP-Users_pool.2"},
        {"<address-group><name>L2TP-Users_pool</name></address-group>"
         "<address-group><name>L2TP-Users_pool.2</name></address-group>",
         "L2TP-Users_pool.1"},
    };
    for (const auto &c : cases) {
        std::string lists = kLists;
        lists.replace(lists.find("<address-group-list/>"), 21,
                      std::string("<address-group-list>") + c.groups + "</address-group-list>");
        open_l2tp(lists);
        ASSERT_EQ(add(abs_l2tp("1", kPool)), 0) << messages();
        EXPECT_EQ(get("/profile/l2tp-list/l2tp/virtual-addr-pool/text()"), c.pool);
        EXPECT_EQ(count(std::string("/profile/address-group-list/address-group[name='") + c.pool +
                        "']/addr-group-member/member"),
                  3);
        mgmtapi_close(0);
    }
}

TEST_F(AbsL2tpTest, AnEntryWhoseObjectsCannotBeReadGivesNoAnswer) {
    const std::string pool = "<address-group><name>P</name><addr-group-member><member><type>1</type>"
                             "<host-ip-addr>10.0.0.1</host-ip-addr></member></addr-group-member></address-group>";
    struct {
        const char *what;
        std::string groups;
        std::string entry;
        bool answered;
    } cases[] = {
        {"its pool", pool, "<virtual-addr-pool>P</virtual-addr-pool>", true},
        {"a pool member of another kind",
         "<address-group><name>P</name><addr-group-member><member><type>8</type><domain>example.com</domain>"
         "</member></addr-group-member></address-group>",
         "<virtual-addr-pool>P</virtual-addr-pool>", false},
        {"a missing pool", "", "<virtual-addr-pool>P</virtual-addr-pool>", false},
        {"a missing IPsec action", pool, "<virtual-addr-pool>P</virtual-addr-pool><ipsec-action>gone</ipsec-action>",
         false},
        {"an empty IPsec action", pool, "<ipsec-action/>", true},
    };
    for (const auto &c : cases) {
        std::string lists = kLists;
        lists.replace(lists.find("<address-group-list/>"), 21, "<address-group-list>" + c.groups + "</address-group-list>");
        std::string config = config_with(lists, kInterfaceUpkeep);
        config.replace(config.find("<l2tp-list/>"), 12,
                       "<l2tp-list><l2tp><name>L2TP</name><enabled>1</enabled><bind-to-list/><ppp/>" + c.entry +
                           "</l2tp></l2tp-list>");
        remember(0);
        ASSERT_EQ(mgmtapi_init(0, config.c_str(), catalogue_dir_.c_str()), 0);
        char *answer = _mgmtapi_get(0, kObject);
        EXPECT_EQ(answer != nullptr, c.answered) << c.what;
        mgmtapi_free(answer);
        mgmtapi_close(0);
    }
}

TEST_F(AbsL2tpTest, ASecondAddIsRefusedWithoutTrace) {
    open_l2tp();
    ASSERT_EQ(add(abs_l2tp("1", kPool)), 0) << messages();
    mgmtapi_free_errs(0);
    // The list check finds the object through its abstract row.
    EXPECT_REFUSED_WITHOUT_TRACE(add(abs_l2tp("1", kPool)));
    EXPECT_TRUE(has_error(0, std::string("duplicate name ") + kObject + "\n")) << messages();
    EXPECT_TRUE(has_code(0, 71));

    // An auth group of the reserved name that the caller made refuses the first add too.
    mgmtapi_close(0);
    std::string lists = kLists;
    lists.replace(lists.find("<auth-group-list/>"), 18,
                  "<auth-group-list><auth-group><name>L2TP-Users</name></auth-group></auth-group-list>");
    open_l2tp(lists);
    EXPECT_REFUSED_WITHOUT_TRACE(add(abs_l2tp("1")));
    EXPECT_TRUE(has_error(0, kRefusal)) << messages();
    EXPECT_EQ(count("/profile/l2tp-list/l2tp"), 0);
}

TEST_F(AbsL2tpTest, RefusedWritesLeaveTheDocumentByteIdentical) {
    struct {
        const char *what;
        std::string body;
        std::string xml;
        const char *message;
    } cases[] = {
        // The policies and groups are written before the entry fails.
        {"network without a length", kLists,
         abs_l2tp("1", "<virtual-addr-list><virtual-addr><network-ip-addr>10.1.0.0</network-ip-addr></virtual-addr>"
                       "<virtual-addr><start-ip-addr>10.0.0.5</start-ip-addr><end-ip-addr>10.0.0.9</end-ip-addr>"
                       "</virtual-addr>"
                       "</virtual-addr-list><profile-encr-key>k-secret-1</profile-encr-key>"),
         "The Mobile VPN with L2TP virtual IP address pool holds an address that cannot be read"},
        {"length beyond 32", kLists,
         abs_l2tp("1", "<virtual-addr-list><virtual-addr><network-ip-addr>10.1.0.0/33</network-ip-addr></virtual-addr>"
                       "<virtual-addr><start-ip-addr>10.0.0.5</start-ip-addr><end-ip-addr>10.0.0.9</end-ip-addr>"
                       "</virtual-addr></virtual-addr-list>"),
         "Failed to add l2tp"},
        {"key beyond its length", kLists,
         abs_l2tp("1", "<profile-encr-key>k-secret-" + std::string(190, 'x') + "</profile-encr-key>"),
         "The element \"profile-encr-key\" has a length of 199, which exceeds the maximum length of 192."},
        {"no interface list", kPolicyLists + "<address-group-list/><user-group-list/><auth-group-list/><abs-policy-list/>",
         abs_l2tp("1", "<profile-encr-key>k-secret-2</profile-encr-key>"), "Failed to add L2TP interface"},
        {"no IPsec action list",
         kPolicyLists + "<address-group-list/><user-group-list/><auth-group-list/><interface-list/><abs-policy-list/>"
         "<ike-policy-list/><ike-action-list/>",
         abs_l2tp("1", kProtection), "Failed to add ipsec action"},
    };
    for (const auto &c : cases) {
        open_l2tp(c.body);
        EXPECT_REFUSED_WITHOUT_TRACE(add(c.xml));
        EXPECT_TRUE(has_error(0, c.message)) << c.what << "\n" << messages();
        for (const std::string &text : error_texts(0)) {
            EXPECT_EQ(text.find("k-secret"), std::string::npos) << c.what << ": " << text;
            EXPECT_EQ(text.find("gw-secret"), std::string::npos) << c.what << ": " << text;
        }
        mgmtapi_close(0);
    }
}

TEST_F(AbsL2tpTest, KeysAreStoredThroughTheCipherAndReadBackInClear) {
    open_l2tp();
    ASSERT_EQ(add(abs_l2tp("1", "<profile-encr-key>profile-key</profile-encr-key>" + kProtection)), 0) << messages();
    EXPECT_EQ(get("/profile/l2tp-list/l2tp/profile-encr-key/text()"), *kit::password_crypt("profile-key", kit::ENCIPHER));
    EXPECT_EQ(get("/profile/ike-policy-list/ike-policy[name='L2TP-GW']/local-cert/psk/text()"),
              *kit::password_crypt("gw-secret", kit::ENCIPHER));
    EXPECT_EQ(saved().find("CDATA"), std::string::npos) << "the key is written as plain text";

    // The IPsec action with its interface and default pair, the IKE objects as given.
    EXPECT_EQ(get("/profile/l2tp-list/l2tp/ipsec-action/text()"), "L2TP-IPSec");
    EXPECT_EQ(count("/profile/ipsec-action-list/ipsec-action[name='L2TP-IPSec']/local-remote-pair-list"
                    "/local-remote-pair[local-addr='Any' and remote-addr='Any' and direction=0 and nat='' and "
                    "not(enable-broadcast)]"),
              1);
    EXPECT_EQ(count("/profile/interface-list/interface[name='L2TP-IPSec' and property=2]/if-item-list"
                    "/item[item-type=4 and ipsec-action='L2TP-IPSec']"),
              1);
    EXPECT_EQ(count("/profile/ike-action-list/ike-action[name='L2TP-P1']"), 1);
    EXPECT_EQ(sources(), "L2TP-IPSec");

    std::string answer = read(kObject);
    EXPECT_EQ(value_in(answer, "/abs-l2tp/profile-encr-key"), "profile-key") << answer;
    EXPECT_EQ(value_in(answer, "/abs-l2tp/ipsec-action/name"), "L2TP-IPSec");
    EXPECT_EQ(value_in(answer, "/abs-l2tp/ike-policy/local-cert/psk"), "gw-secret");
    EXPECT_EQ(value_in(answer, "/abs-l2tp/ike-action/name"), "L2TP-P1");

    // What is read back writes back unchanged.
    ASSERT_EQ(update(answer), 0) << messages();
    EXPECT_EQ(read(kObject), answer);
    EXPECT_EQ(get("/profile/l2tp-list/l2tp/profile-encr-key/text()"), *kit::password_crypt("profile-key", kit::ENCIPHER));
}

TEST_F(AbsL2tpTest, AddedInterfacesCarryTheManagedProperty) {
    struct {
        const char *object;
        const char *action;
        const char *l2tp_interface;
        const char *ipsec_interface;
    } cases[] = {
        {"", "", "2", "2"},
        {"<property>0</property>", "<property>128</property>", "2", "128"},
        {"<property>128</property>", "<property>16</property>", "128", "2"},
    };
    for (const auto &c : cases) {
        open_l2tp();
        std::string ipsec = std::string("<ipsec-action><name>L2TP-IPSec</name>") + c.action +
                            "<ike-policy>L2TP-GW</ike-policy></ipsec-action>";
        ASSERT_EQ(add(abs_l2tp("1", c.object + ipsec + kIkeAction + ike_policy("s"))), 0) << messages();
        EXPECT_EQ(get("/profile/interface-list/interface[name='L2TP']/property/text()"), c.l2tp_interface) << c.object;
        EXPECT_EQ(get("/profile/interface-list/interface[name='L2TP-IPSec']/property/text()"), c.ipsec_interface)
            << c.action;
        mgmtapi_close(0);
    }
    // An interface of the action's name that is already there is left as it
    // is, with the alias an interface has.
    std::string lists = kLists;
    lists.replace(lists.find("<interface-list/>"), 17,
                  "<interface-list><interface><name>L2TP-IPSec</name><description>mine</description></interface>"
                  "</interface-list>");
    lists.replace(lists.find("</alias-list>"), 13, builtin_alias("L2TP-IPSec") + "</alias-list>");
    open_l2tp(lists);
    ASSERT_EQ(add(abs_l2tp("1", kProtection)), 0) << messages();
    EXPECT_EQ(count("/profile/interface-list/interface[name='L2TP-IPSec' and description='mine' and not(if-item-list)]"),
              1);
}

TEST_F(AbsL2tpTest, NameServersAreStoredOnlyForTheListedMode) {
    const std::string servers = "<dns-server-list><dns-entry>192.0.2.53</dns-entry></dns-server-list>";
    struct {
        std::string extra;
        const char *mode;
        int lists;
    } cases[] = {
        {"", "1", 0},
        {servers, "1", 0},
        {"<dns-mgmt>1</dns-mgmt>" + servers, "1", 0},
        {"<dns-mgmt>2</dns-mgmt>" + servers, "2", 1},
    };
    for (const auto &c : cases) {
        open_l2tp();
        ASSERT_EQ(add(abs_l2tp("1", c.extra)), 0) << c.extra << "\n" << messages();
        EXPECT_EQ(get("/profile/l2tp-list/l2tp/dns-mgmt/text()"), c.mode) << c.extra;
        EXPECT_EQ(count("/profile/l2tp-list/l2tp/dns-server-list"), c.lists) << c.extra;
        std::string answer = read(kObject);
        EXPECT_EQ(value_in(answer, "/abs-l2tp/dns-mgmt"), c.mode) << answer;
        EXPECT_EQ(value_in(answer, "count(/abs-l2tp/dns-server-list)"), std::to_string(c.lists)) << answer;
        mgmtapi_close(0);
    }
}

TEST_F(AbsL2tpTest, TheServiceLivesThroughDisableEnableReconfigureAndDelete) {
    open_l2tp();
    ASSERT_EQ(add(abs_l2tp("1", kPool)), 0) << messages();
    EXPECT_EQ(derived(), "1111110000");

    // Off: the policies, interface, groups and pool go; the entry stays without a pool.
    ASSERT_EQ(update(abs_l2tp("0", kPool)), 0) << messages();
    EXPECT_EQ(derived(), "0000000000");
    EXPECT_EQ(count(std::string(kEntry) + "[enabled=0 and not(virtual-addr-pool)]"), 1);

    // Off to off changes nothing, not even the timers.
    std::string before = saved();
    ASSERT_EQ(update(abs_l2tp("0", "<hello-interval>90</hello-interval>")), 0) << messages();
    EXPECT_EQ(saved(), before);

    // On again: everything comes back, the pool under the first free name; an
    // auth group of the reserved name made meanwhile is replaced, not refused.
    ASSERT_EQ(mgmtapi_add(0, "/profile/auth-group-list", "<auth-group><name>L2TP-Users</name></auth-group>", -1), 0);
    ASSERT_EQ(update(abs_l2tp("1", kPool + "<hello-interval>90</hello-interval>")), 0) << messages();
    EXPECT_EQ(derived(), "1111110000");
    EXPECT_EQ(count(std::string(kEntry) + "[enabled=1 and hello-interval=90 and virtual-addr-pool='L2TP-Users_pool.1']"),
              1);
    EXPECT_EQ(count("/profile/auth-group-list/auth-group[name='L2TP-Users']/auth-group-item/item[membership-id='L2TP-Users']"),
              1);

    // On to on with IPsec: the gateway policy moves to the IPsec sources.
    ASSERT_EQ(update(abs_l2tp("1", kPool + kProtection)), 0) << messages();
    EXPECT_EQ(derived(), "1111111111");
    EXPECT_EQ(sources(), "L2TP-IPSec");
    EXPECT_EQ(get("/profile/l2tp-list/l2tp/ipsec-action/text()"), "L2TP-IPSec");

    // On to on without it: the sources move back, the action goes with its IKE objects and interface.
    ASSERT_EQ(update(abs_l2tp("1", kPool)), 0) << messages();
    EXPECT_EQ(derived(), "1111110000");
    EXPECT_EQ(sources(), "Any-ExternalAny-TrustedAny-Optional");

    // Delete: the user group, which its members belong to, and the pool group stay.
    ASSERT_EQ(mgmtapi_update_direct(0, "/profile/user-group-list/user-group[name='L2TP-Users']",
                                    "<user-group><name>L2TP-Users</name><description/><member-list><member>alice"
                                    "</member></member-list></user-group>"),
              0)
        << messages();
    ASSERT_EQ(mgmtapi_delete(0, kObject), 0) << messages();
    EXPECT_EQ(count("/profile/l2tp-list/l2tp"), 0);
    EXPECT_EQ(derived(), "0000110000");
    EXPECT_EQ(count("/profile/user-group-list/user-group[name='L2TP-Users']/member-list[member='alice']"), 1);

    // Deleting the whole list takes the entry and keeps the section for the next add.
    ASSERT_EQ(add(abs_l2tp("1")), 0) << messages();
    ASSERT_EQ(mgmtapi_delete(0, kAbsList), 0) << messages();
    EXPECT_EQ(count("/profile/l2tp-list"), 1);
    EXPECT_EQ(count("/profile/l2tp-list/l2tp"), 0);
    ASSERT_EQ(add(abs_l2tp("1")), 0) << messages();
}

TEST_F(AbsL2tpTest, DisablingRemovesTheUserGroupOnlyForTheLocalDatabase) {
    struct {
        const char *domains;
        int user_groups;
    } cases[] = {
        {kLocalDb, 0},
        {"<auth-domain>RADIUS</auth-domain>", 1},
    };
    for (const auto &c : cases) {
        open_l2tp(kLists + "<auth-domain-list><auth-domain><name>RADIUS</name><type>1</type><radius><enabled>1"
                           "</enabled></radius></auth-domain></auth-domain-list>");
        ASSERT_EQ(add(abs_l2tp("1", kProtection, c.domains)), 0) << messages();
        ASSERT_EQ(update(abs_l2tp("0", kProtection, c.domains)), 0) << messages();
        EXPECT_EQ(count("/profile/user-group-list/user-group[name='L2TP-Users']"), c.user_groups) << c.domains;
        EXPECT_EQ(count("/profile/auth-group-list/auth-group"), 0);
        EXPECT_EQ(count("/profile/ipsec-action-list/ipsec-action"), 0) << "the action goes with the service";
        EXPECT_EQ(count("/profile/ike-policy-list/ike-policy"), 0);
        EXPECT_EQ(count("/profile/interface-list/interface"), 0);
        EXPECT_EQ(count(std::string(kEntry) + "[ipsec-action='']"), 1) << "the entry keeps an empty action";
        // A disabled service, whose derived objects are gone, can still be deleted.
        ASSERT_EQ(mgmtapi_delete(0, kObject), 0) << messages();
        EXPECT_EQ(count("/profile/l2tp-list/l2tp"), 0);
        mgmtapi_close(0);
    }
}

TEST_F(AbsL2tpTest, AnUpdateRefusedHalfWayLeavesTheDocumentAsItWas) {
    open_l2tp();
    ASSERT_EQ(add(abs_l2tp("1", kPool)), 0) << messages();
    // Without the gateway policy the sources cannot move: the IPsec objects
    // written before are taken back with the rest.
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-policy-list/abs-policy[name='Quorvane L2TP']"), 0) << messages();
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(update(abs_l2tp("1", kPool + kProtection)));
    EXPECT_TRUE(has_error(0, "Failed to update ipsec action")) << messages();
    EXPECT_TRUE(has_code(0, 13));
    EXPECT_EQ(count("/profile/ipsec-action-list/ipsec-action"), 0);
}

}  // namespace
