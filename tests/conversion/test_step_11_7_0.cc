// Release 11.7.0 through mgmtapi_conversion_main: device names beside
// interface numbers, the login-setting block, the web-filter fallthrough.
#include <string>
#include <vector>

#include "conversion_fixture.h"

namespace {

const char *const kFrom = "11.6.3";
const char *const kTo = "11.7.0";

std::string el(const std::string &name, const std::string &text) { return "<" + name + ">" + text + "</" + name + ">"; }

std::string interface(const std::string &name, int type, const std::string &tag, const std::string &inner) {
    return "<interface>" + el("name", name) + "<if-item-list><item>" + el("item-type", std::to_string(type)) +
           el(tag, inner) + "</item></if-item-list></interface>";
}
std::string physical(const std::string &name, const std::string &numbering) {
    return interface(name, 1, "physical-if",
                     numbering + "<if-property>1</if-property><enabled>1</enabled><ip>10.0.1.1</ip>"
                                 "<netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation>"
                                 "<link-speed>1000</link-speed><full-duplex>1</full-duplex>");
}
std::string members(const std::string &inner) { return "<member-list>" + inner + "</member-list>"; }
std::string vlan(const std::string &name, const std::string &numbering, const std::string &member_list) {
    return interface(name, 2, "vlan-if",
                     numbering + member_list + "<ip>10.0.2.1</ip><netmask>255.255.255.0</netmask>"
                                               "<vif-property>1</vif-property>");
}
std::string bridge(const std::string &name, const std::string &numbering, const std::string &member_list) {
    return interface(name, 6, "bridge-if",
                     numbering + member_list + "<ip>10.0.3.1</ip><netmask>255.255.255.0</netmask>"
                                               "<security-zone>1</security-zone>");
}
std::string wireless(const std::string &name, const std::string &numbering) {
    return interface(name, 7, "wireless-if", "<enable>1</enable>" + numbering);
}
std::string interfaces(const std::string &inner) { return "<interface-list>" + inner + "</interface-list>"; }
std::string system(const std::string &inner) { return "<system-parameters>" + inner + "</system-parameters>"; }
std::string route6(const std::string &numbering) {
    return "<route6-entry><dest-net6>2001:db8::/64</dest-net6><gateway-ip6>fe80::1</gateway-ip6>" + numbering +
           "<metric>1</metric></route6-entry>";
}
const std::string kRoute = "<route/>";
const std::string kInterfaces = interfaces(physical("P", "<if-num>0</if-num>"));

std::string at(const std::string &name) { return "/profile/interface-list/interface[name=\"" + name + "\"]"; }

}  // namespace

class Step1170Test : public ConversionTest {};

TEST_F(Step1170Test, InterfacesGetDeviceNames) {
    const std::string body =
        interfaces(physical("Ext'ernal", "<if-num>3</if-num>") +
                   physical("Named", "<if-num>4</if-num><if-dev-name>eth44</if-dev-name>") +
                   bridge("Br-A", "<if-num>7</if-num>", members("<member><if-num>1</if-num></member>")) +
                   vlan("V\"20", "<vlan-id>20</vlan-id>",
                        members("<member><if-num>1</if-num></member><member><if-num>2</if-num></member>"
                                "<member><if-num>5</if-num><if-dev-name>keep5</if-dev-name></member>")) +
                   vlan("V30", "<if-num>9</if-num><if-dev-name>keepv</if-dev-name><vlan-id>30</vlan-id>",
                        members("<member><if-dev-name>eth3</if-dev-name></member>")) +
                   "<interface><name>Bare</name></interface>" + wireless("Radio-5", "<if-num>5</if-num>") + wireless("Radio-new", "") +
                   bridge("Br-B", "<if-dev-name>mybridge</if-dev-name>",
                          members("<member><if-num>6</if-num></member>"))) +
        system(kRoute);
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    const std::string ext = "/profile/interface-list/interface[name=concat(\"Ext'\",\"ernal\")]";
    const std::string v20 = "/profile/interface-list/interface[name='V\"20']";
    struct row {
        std::string xpath, expected;
    } rows[] = {
        {ext + "//physical-if/if-dev-name", "eth3"},
        {at("Named") + "//physical-if/if-dev-name", "eth44"},
        // Bridges are numbered from 0 in document order, whatever they held.
        {at("Br-A") + "//bridge-if/if-num", "0"},
        {at("Br-A") + "//bridge-if/if-dev-name", "br0"},
        {at("Br-A") + "//bridge-if/member-list/member/if-dev-name", "eth1"},
        {at("Br-B") + "//bridge-if/if-num", "1"},
        {at("Br-B") + "//bridge-if/if-dev-name", "mybridge"},
        {at("Br-B") + "//bridge-if/member-list/member/if-dev-name", "eth6"},
        {v20 + "//vlan-if/if-num", "20"},
        {v20 + "//vlan-if/if-dev-name", "vlan20"},
        {v20 + "//vlan-if/member-list/member[1]/if-dev-name", "eth1"},
        {v20 + "//vlan-if/member-list/member[2]/if-dev-name", "eth2"},
        {v20 + "//vlan-if/member-list/member[3]/if-dev-name", "keep5"},
        {at("V30") + "//vlan-if/if-num", "30"},
        {at("V30") + "//vlan-if/if-dev-name", "keepv"},
        {at("V30") + "//vlan-if/member-list/member/if-num", "<none>"},
        // A numbered radio keeps its number and does not advance the count.
        {at("Radio-5") + "//wireless-if/if-num", "5"},
        {at("Radio-5") + "//wireless-if/if-dev-name", "ath5"},
        {at("Radio-new") + "//wireless-if/if-num", "0"},
        {at("Radio-new") + "//wireless-if/if-dev-name", "ath0"},
    };
    for (const row &r : rows) EXPECT_EQ(converted_text(r.xpath), r.expected) << r.xpath;
    EXPECT_EQ(converted_count("//member/if-dev-name"), 6);
    EXPECT_EQ(converted_count(at("Bare") + "/*"), 1);
}

TEST_F(Step1170Test, NumberedEntriesOfOtherSectionsGetPortNames) {
    const std::string body =
        kInterfaces +
        "<traffic-mgmt-list><traffic-mgmt><name>T'1</name><guaranteed-bandwidth-list>"
        "<guaranteed-bandwidth><if-num>2</if-num><min-bandwidth>10</min-bandwidth></guaranteed-bandwidth>"
        "<guaranteed-bandwidth><if-num>3</if-num><if-dev-name>keep3</if-dev-name><min-bandwidth>10</min-bandwidth>"
        "</guaranteed-bandwidth></guaranteed-bandwidth-list></traffic-mgmt>"
        "<traffic-mgmt><name>T2</name></traffic-mgmt></traffic-mgmt-list>" +
        system("<route>" + route6("<if-num>4</if-num>") + route6("") + "</route>"
               "<static-bind-ip-list><static-bind-ip><ip>10.0.0.9</ip><if-num>7</if-num></static-bind-ip>"
               "<static-bind-ip><ip>10.0.0.10</ip></static-bind-ip></static-bind-ip-list>");
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    struct row {
        std::string xpath, expected;
    } rows[] = {
        {"//guaranteed-bandwidth[1]/if-dev-name", "eth2"},
        {"//guaranteed-bandwidth[2]/if-dev-name", "keep3"},
        {"//route6-entry[1]/if-dev-name", "eth4"},
        {"//route6-entry[2]/if-dev-name", "<none>"},
        {"//static-bind-ip[1]/if-dev-name", "eth7"},
        {"//static-bind-ip[2]/if-dev-name", "<none>"},
        {"//traffic-mgmt[2]/name", "T2"},
    };
    for (const row &r : rows) EXPECT_EQ(converted_text(r.xpath), r.expected) << r.xpath;
}

TEST_F(Step1170Test, ClusterPortsAndMonitorsGetNames) {
    const std::string cluster_head = "<cluster><enabled>1</enabled><mode>1</mode>";
    const std::string cluster_tail = "<ha2-enabled>0</ha2-enabled><cluster-id>1</cluster-id>";
    const std::string cluster_end = "<progressive-vmac>0</progressive-vmac><member-list/></cluster>";
    struct row {
        const char *what;
        std::string cluster;
        std::vector<std::pair<std::string, std::string>> expected;
    } rows[] = {
        {"numbers become names, set names stay",
         cluster_head + "<ha1-if-num>1</ha1-if-num><ha2-if-num>2</ha2-if-num><ha2-dev-name>keep2</ha2-dev-name>"
                        "<mgmt-if-num>3</mgmt-if-num>" +
             cluster_tail +
             "<monitor-interface-list><monitor-interface>4</monitor-interface><monitor-interface>0</monitor-interface>"
             "</monitor-interface-list>" +
             cluster_end,
         {{"//cluster/ha1-dev-name", "eth1"},
          {"//cluster/ha2-dev-name", "keep2"},
          {"//cluster/mgmt-dev-name", "eth3"},
          {"count(//monitor-dev-list/monitor-dev)", "2"},
          {"//monitor-dev-list/monitor-dev[1]", "eth4"},
          {"//monitor-dev-list/monitor-dev[2]", "eth0"}}},
        {"a device list already there is kept",
         cluster_head + cluster_tail +
             "<monitor-interface-list><monitor-interface>4</monitor-interface></monitor-interface-list>"
             "<monitor-dev-list><monitor-dev>bond0</monitor-dev></monitor-dev-list>" +
             cluster_end,
         {{"count(//monitor-dev-list/monitor-dev)", "1"},
          {"//monitor-dev-list/monitor-dev", "bond0"},
          {"count(//cluster/ha1-dev-name)", "0"}}},
    };
    for (const row &r : rows) {
        ASSERT_EQ(convert_body(kFrom, kInterfaces + system(kRoute + r.cluster), kTo), 0) << r.what << error_text();
        for (const auto &[xpath, expected] : r.expected) {
            const bool counted = xpath.rfind("count(", 0) == 0;
            const std::string got =
                counted ? std::to_string(converted_count(xpath.substr(6, xpath.size() - 7))) : converted_text(xpath);
            EXPECT_EQ(got, expected) << r.what << ": " << xpath;
        }
    }
}

TEST_F(Step1170Test, SeveralLoginsBecomeTheLoginSetting) {
    const std::string head = "<auth-global-setting><auth-user-timeout>10</auth-user-timeout>"
                             "<auth-user-session-timeout>20</auth-user-session-timeout>";
    struct row {
        const char *old_value;  // nullptr: no old setting
        const char *limit, *option;
    } rows[] = {
        {"0", "1", "0"},
        {"1", "0", "<none>"},
        {"2", "1", "1"},
        {nullptr, "<none>", "<none>"},
    };
    for (const row &r : rows) {
        const std::string old = r.old_value ? el("same-user-multi-login", r.old_value) : "";
        ASSERT_EQ(convert_body(kFrom, kInterfaces + system(kRoute + head + old + "</auth-global-setting>"), kTo), 0)
            << error_text();
        const std::string label = r.old_value ? r.old_value : "none";
        EXPECT_EQ(converted_count("//auth-global-setting/same-user-multi-login"), 0) << label;
        EXPECT_EQ(converted_count("//auth-global-setting/login-setting"), r.old_value ? 1 : 0) << label;
        if (r.old_value) {
            EXPECT_EQ(converted_text("//login-setting/login-limit"), r.limit) << label;
        }
        EXPECT_EQ(converted_text("//login-setting/login-option"), r.option) << label;
        EXPECT_EQ(converted_text("//auth-global-setting/auth-user-session-timeout"), "20") << label;
    }
}

namespace {

std::string web_filter(const std::string &name, int type, const std::string &categories) {
    return "<proxy-helper>" + el("proxy-name", name) +
           "<proxy-description>d</proxy-description><property>0</property>" + el("proxy-type", std::to_string(type)) +
           "<sitegate><server-list/><server-timeout>5</server-timeout><server-bypass>0</server-bypass>"
           "<cache-size>0</cache-size>" +
           categories + "<exceptions><fallthrough><allow/></fallthrough></exceptions></sitegate></proxy-helper>";
}

}  // namespace

TEST_F(Step1170Test, TheWebFilterFallthroughFollowsCategoryZero) {
    const std::string zero_deny = "<categories><rule><value>3</value><allow/></rule>"
                                  "<rule><value>0</value><deny/><log>1</log><alarm>a'1</alarm></rule>"
                                  "<rule><value>0</value><block/></rule>"
                                  "<fallthrough><allow/></fallthrough></categories>";
    const std::string no_zero = "<categories><rule><value>3</value><deny/><log>1</log></rule>"
                                "<fallthrough><allow/></fallthrough></categories>";
    const std::string same = "<categories><rule><value>0</value><deny/><log>1</log></rule>"
                             "<fallthrough><deny/><log>1</log></fallthrough></categories>";
    const std::string helpers = "<proxy-helper-list>" + web_filter("W'eb", 6, zero_deny) +
                                web_filter("NoZero", 6, no_zero) + web_filter("Same", 6, same) +
                                web_filter("OtherType", 5, zero_deny) + "</proxy-helper-list>";
    ASSERT_EQ(convert_body(kFrom, kInterfaces + system(kRoute) + helpers, kTo), 0) << error_text();
    const auto fall = [](const std::string &name) {
        return "/profile/proxy-helper-list/proxy-helper[proxy-name=" + name + "]//categories/fallthrough";
    };
    struct row {
        std::string xpath;
        int count;
    } rows[] = {
        {fall("concat(\"W'\",\"eb\")") + "/deny", 1},
        {fall("concat(\"W'\",\"eb\")") + "/allow", 0},
        {fall("concat(\"W'\",\"eb\")") + "[log='true'][alarm=\"a'1\"]", 1},
        {fall("'NoZero'") + "/allow", 1},
        {fall("'NoZero'") + "/log", 0},
        {fall("'Same'") + "/deny", 1},
        {fall("'OtherType'") + "/allow", 1},
        {fall("'OtherType'") + "/alarm", 0},
    };
    for (const row &r : rows) EXPECT_EQ(converted_count(r.xpath), r.count) << r.xpath;
    EXPECT_EQ(converted_count("//proxy-helper"), 4);
}

TEST_F(Step1170Test, AbsentSectionsAreNothingToDoAndBadOnesStopTheConversion) {
    const std::string auth = "<auth-global-setting><auth-user-timeout>10</auth-user-timeout>"
                             "<auth-user-session-timeout>20</auth-user-session-timeout>";
    struct row {
        const char *what;
        std::string body;
        int result;
    } rows[] = {
        {"nothing to convert", "<alias-list/>", 0},
        {"interfaces without the route settings", interfaces(physical("A", "<if-num>1</if-num>")), 0},
        {"an interface that does not decode", interfaces(physical("A", "<if-num>x</if-num>")) + system(kRoute), -1},
        {"a route entry that does not decode", system("<route>" + route6("<if-num>-1</if-num>") + "</route>"), -1},
        {"a login setting out of its range",
         system(auth + "<same-user-multi-login>5</same-user-multi-login></auth-global-setting>"), -1},
        {"a web filter that does not decode",
         "<proxy-helper-list>" +
             web_filter("W", 6, "<categories><rule><value>z</value><deny/></rule><fallthrough><allow/></fallthrough>"
                                "</categories>") +
             "</proxy-helper-list>",
         -1},
    };
    for (const row &r : rows) {
        std::remove(destination_.c_str());
        const int result = convert_body(kFrom, r.body, kTo);
        EXPECT_EQ(result, r.result) << r.what;
        if (r.result == 0) {
            EXPECT_EQ(converted_text("/profile/for-version"), "11.7.0") << r.what;
            EXPECT_EQ(error_text(), "<none>") << r.what;
        } else {
            EXPECT_EQ(converted_count("/profile"), -1) << r.what << ": a failed conversion writes nothing";
            // The binding's status ends the conversion, named by its release.
            EXPECT_NE(error_text().find("release 11.7.0 failed"), std::string::npos) << r.what << ": " << error_text();
        }
    }
    // The one interface converts in the second row.
    ASSERT_EQ(convert_body(kFrom, interfaces(physical("A", "<if-num>1</if-num>")), kTo), 0);
    EXPECT_EQ(converted_text(at("A") + "//if-dev-name"), "eth1");
    // Not due for a file of 11.7.0 itself or later.
    ASSERT_EQ(convert_body("11.7.0", interfaces(physical("A", "<if-num>1</if-num>")), "11.8.0"), 0);
    EXPECT_EQ(converted_count(at("A") + "//if-dev-name"), 0);
}
