// The abstract-policy add through the C interface: the aliases, address
// groups, entries, alarms, NAT rule and stored record it writes.
#include <gtest/gtest.h>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/policy/abs_policy.h"
#include "mgmtapi/objects/policy/abs_policy_model.h"
#include "policy_fixture.h"

namespace {

using namespace policy_fixture;

const char *const kList = "/profile/abs-policy-list";
const std::string kAbs = "/profile/abs-policy-list/abs-policy";
const std::string kEntries = "/profile/policy-list/policy";
const std::string kAliases = "/profile/alias-list/alias";
const std::string kGroups = "/profile/address-group-list/address-group";
const std::string kAlarms = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=4]/alarms/alarm-action";

class AbsPolicyAdd : public AbsObjectTest {
protected:
    void open_lists(const lists &l = {}, const std::string &system = "") { open(configuration(l), system); }
    int add(const std::string &xml) { return mgmtapi_add(0, kList, xml.c_str(), -1); }
    std::string text(const std::string &xpath) { return get((xpath + "/text()").c_str()); }
    // Names of a list's items in document order, blank-separated.
    std::string names(const std::string &items) {
        std::string out;
        for (int i = 1; i <= count(items); ++i)
            out += (out.empty() ? "" : "|") + text(items + "[" + std::to_string(i) + "]/name");
        return out;
    }
};

TEST_F(AbsPolicyAdd, HostMembersGiveAliasesGroupsEntryAndStoredRecordInPlace) {
    open_lists();
    ASSERT_EQ(add(policy("Web", host("10.0.0.1"), host("192.0.2.7"))), 0) << messages();

    EXPECT_EQ(names(kGroups), "Web.1.from.1.pcy|Web.1.to.1.pcy");
    EXPECT_EQ(text(kGroups + "[name='Web.1.from.1.pcy']/addr-group-member/member/host-ip-addr"), "10.0.0.1");
    EXPECT_EQ(text(kGroups + "[name='Web.1.to.1.pcy']/property"), "16");
    EXPECT_EQ(text(kAliases + "[name='Web.1.from']/alias-member-list/alias-member/address"), "Web.1.from.1.pcy");
    EXPECT_EQ(text(kAliases + "[name='Web.1.to']/property"), "16");
    EXPECT_EQ(names(kEntries), "Web-00|Unhandled Internal Packet-00|Unhandled External Packet-00");
    EXPECT_EQ(names(kAbs), "Web|Unhandled Internal Packet|Unhandled External Packet");

    const std::string stored = kAbs + "[name='Web']";
    EXPECT_EQ(text(stored + "/from-alias-list/alias"), "Web.1.from");
    EXPECT_EQ(text(stored + "/to-alias-list/alias"), "Web.1.to");
    EXPECT_EQ(text(stored + "/policy-list/policy"), "Web-00");
    EXPECT_EQ(text(stored + "/property"), "0");
    EXPECT_EQ(count(stored + "/abs-from-alias-member-list"), 0) << "members are never stored";
    EXPECT_EQ(count(stored + "/policy-nat"), 0);

    const std::string entry = kEntries + "[name='Web-00']";
    for (auto [element, value] : std::vector<std::pair<const char *, const char *>>{
             {"from-alias-list/alias", "Web.1.from"}, {"to-alias-list/alias", "Web.1.to"}, {"firewall", "1"},
             {"enable", "1"}, {"service", "HTTP"}, {"global-dnat", "1"}, {"global-1to1-nat", "1"},
             {"send-tcp-reset", "1"}, {"user-firewall", "0"}, {"schedule", "Always On"}, {"log", "0"}})
        EXPECT_EQ(text(entry + "/" + element), value) << element;
    EXPECT_EQ(count(entry + "/alarm"), 0);
    EXPECT_EQ(count(kAlarms), 0) << "no alarm is wanted";
}

TEST_F(AbsPolicyAdd, MembersOfEachKindMakeTheirAliasMembers) {
    lists l;
    l.groups = "<address-group><name>office</name><addr-group-member><member><type>1</type>"
                          "<host-ip-addr>10.1.1.1</host-ip-addr></member></addr-group-member></address-group>";
    open_lists(l);
    const std::string from = named("Any", "alice") + named("office", "Any", "Any-Trusted") + alias_ref("Any-Optional");
    ASSERT_EQ(add(policy("Mixed", from, alias_ref("Any-External"))), 0) << messages();

    EXPECT_EQ(names(kGroups), "office") << "a named group is used as it is";
    const std::string members = kAliases + "[name='Mixed.1.from']/alias-member-list/alias-member";
    EXPECT_EQ(count(members), 3);
    EXPECT_EQ(text(members + "[1]/user"), "alice");
    EXPECT_EQ(text(members + "[2]/address"), "office");
    EXPECT_EQ(text(members + "[2]/interface"), "Any-Trusted");
    EXPECT_EQ(text(members + "[3]/alias-name"), "Any-Optional");
    // A user source brings the authentication policy, once.
    EXPECT_EQ(count(kAbs + "[name='Quorvane Authentication']"), 1);
    EXPECT_EQ(count(kEntries + "[name='Quorvane Authentication-00']"), 1);
    ASSERT_EQ(add(policy("Mixed2", named("Any", "bob"), alias_ref("Any"))), 0) << messages();
    EXPECT_EQ(count(kAbs + "[name='Quorvane Authentication']"), 1);
    // The authentication policy is stored while the first one is added.
    EXPECT_EQ(names(kAbs),
              "Quorvane Authentication|Mixed|Mixed2|Unhandled Internal Packet|Unhandled External Packet");
}

TEST_F(AbsPolicyAdd, ActionAndAlarmSwitchesShapeTheEntryAndItsAlarm) {
    struct row {
        const char *action, *auto_block, *snmp, *notify;
        const char *firewall;
        bool alarm;
        const char *severity, *block, *remote, *trap;
    };
    const row rows[] = {
        {"Allow", "false", "false", "false", "1", false, "", "", "", ""},
        {"Allow", "true", "false", "false", "1", false, "", "", "", ""},
        {"Block", "true", "false", "false", "2", true, "7", "1", "0", "0"},
        {"Reject", "false", "true", "false", "3", true, "4", "0", "0", "1"},
        {"Proxy", "false", "false", "true", "4", true, "4", "0", "1", "0"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.action) + r.auto_block + r.snmp + r.notify);
        open_lists();
        settings s;
        s.auto_block = r.auto_block;
        s.snmp = r.snmp;
        s.notify = r.notify;
        ASSERT_EQ(add(policy("P", alias_ref("Any-Trusted"), alias_ref("Any"), s, "", r.action)), 0) << messages();
        EXPECT_EQ(text(kEntries + "[name='P-00']/firewall"), r.firewall);
        EXPECT_EQ(count(kEntries + "[name='P-00'][alarm='P-py']"), r.alarm ? 1 : 0);
        EXPECT_EQ(count(kEntries + "[name='P-00']/alarm"), r.alarm ? 1 : 0);
        EXPECT_EQ(count(kAlarms + "[name='P-py']"), r.alarm ? 1 : 0);
        if (r.alarm) {
            const std::string a = kAlarms + "[name='P-py']";
            EXPECT_EQ(text(a + "/severity"), r.severity);
            EXPECT_EQ(text(a + "/block-ip-enable"), r.block);
            EXPECT_EQ(text(a + "/block-ip-violation"), r.block);
            EXPECT_EQ(text(a + "/block-ip-interval"), "1200");
            EXPECT_EQ(text(a + "/remote-enable"), r.remote);
            EXPECT_EQ(text(a + "/trap-enable"), r.trap);
            EXPECT_EQ(text(a + "/launch-interval"), "900");
            EXPECT_EQ(text(a + "/repeat-count"), "10");
            EXPECT_EQ(text(a + "/remote-action/action-type"), "1") << "notification defaults to Email";
        }
        mgmtapi_close(0);
    }
}

TEST_F(AbsPolicyAdd, AnExistingPolicyAlarmIsUpdatedInPlace) {
    lists l;
    l.alarms = "<alarm-action><name>P-py</name><property>0</property><enable>1</enable><severity>4</severity>"
                          "<trap-enable>0</trap-enable><remote-enable>0</remote-enable><remote-action><action-type>1"
                          "</action-type></remote-action><launch-interval>60</launch-interval><repeat-count>3"
                          "</repeat-count></alarm-action>";
    open_lists(l);
    settings s;
    s.notify = "true";
    s.extra = "<notification-type>Popup Window</notification-type><launch-interval>120</launch-interval>";
    ASSERT_EQ(add(policy("P", alias_ref("Any-Trusted"), alias_ref("Any"), s)), 0) << messages();
    EXPECT_EQ(count(kAlarms), 1);
    EXPECT_EQ(text(kAlarms + "/launch-interval"), "120");
    EXPECT_EQ(text(kAlarms + "/repeat-count"), "10") << "the stored record's default";
    EXPECT_EQ(text(kAlarms + "/remote-enable"), "1");
    EXPECT_EQ(text(kAlarms + "/remote-action/action-type"), "3");
    EXPECT_EQ(text(kAbs + "[name='P']/settings/notification-type"), "Popup Window");
}

TEST_F(AbsPolicyAdd, ALongNameGetsAnAlarmNameWithinTheAlarmLimit) {
    open_lists();
    const std::string name(55, 'n');
    settings s;
    s.snmp = "true";
    ASSERT_EQ(add(policy(name, alias_ref("Any-Trusted"), alias_ref("Any"), s)), 0) << messages();
    const std::string alarm = std::string(44, 'n') + "-py";
    EXPECT_EQ(text(kEntries + "[name='" + name + "-00']/alarm"), alarm);
    EXPECT_EQ(count(kAlarms + "[name='" + alarm + "']"), 1);
}

TEST_F(AbsPolicyAdd, DestinationNatWritesARuleOnlyForAnAddress) {
    struct row {
        const char *address;
        const char *policy_nat;
        int rules;
    };
    for (const row &r : {row{"0.0.0.0", "Dynamic-NAT", 0}, row{"203.0.113.9", "D.1.dnat", 1}}) {
        SCOPED_TRACE(r.address);
        open_lists();
        settings s;
        s.dnat_all = "true";
        s.dnat_ip = r.address;
        ASSERT_EQ(add(policy("D", alias_ref("Any-External"), alias_ref("Any"), s)), 0) << messages();
        EXPECT_EQ(text(kAbs + "[name='D']/policy-nat"), r.policy_nat);
        EXPECT_EQ(text(kEntries + "[name='D-00']/nat"), r.policy_nat);
        EXPECT_EQ(count("/profile/nat-list/nat"), r.rules);
        if (r.rules) {
            const std::string nat = "/profile/nat-list/nat[name='D.1.dnat']";
            EXPECT_EQ(text(nat + "/type"), "4");
            EXPECT_EQ(text(nat + "/property"), "16");
            EXPECT_EQ(text(nat + "/proxy-arp"), "1");
            EXPECT_EQ(text(nat + "/nat-item/member/ip"), "203.0.113.9");
            EXPECT_EQ(text(nat + "/nat-item/member/addr-type"), "1");
        }
        mgmtapi_close(0);
    }
}

TEST_F(AbsPolicyAdd, ConnectionAlarmIsNamedAndStored) {
    open_lists();
    const std::string alarm = "<abs-connection-alarm><trap-enable>1</trap-enable><remote-enable>0</remote-enable>"
                              "<action-type>1</action-type><launch-interval>60</launch-interval>"
                              "<repeat-count>2</repeat-count></abs-connection-alarm>";
    ASSERT_EQ(add(policy("C", alias_ref("Any-Trusted"), alias_ref("Any"), {}, alarm)), 0) << messages();
    EXPECT_EQ(text(kAbs + "[name='C']/settings/connection-rate-alarm"), "C.1");
    EXPECT_EQ(text(kEntries + "[name='C-00']/connection-rate-alarm"), "C.1");
    EXPECT_EQ(text(kAlarms + "[name='C.1']/trap-enable"), "1");
    EXPECT_EQ(text(kAlarms + "[name='C.1']/launch-interval"), "60");
    EXPECT_EQ(count(kAbs + "[name='C']/abs-connection-alarm"), 0);
}

TEST_F(AbsPolicyAdd, MobileVpnPolicyGetsTwoEntriesBeforeTheCatchAll) {
    const std::string catch_all_muvpn =
        "<policy><name>Any-MUVPN-00</name><property>32</property><from-alias-list><alias>Any-MUVPN</alias>"
        "</from-alias-list><to-alias-list><alias>Any</alias></to-alias-list><service>Any</service><firewall>1"
        "</firewall><enable>1</enable><log>0</log></policy>";
    lists l;
    l.policies = catch_all_muvpn;
    open_lists(l, auto_order_off());
    const std::string muvpn = "<muvpn-group>Road</muvpn-group>";
    ASSERT_EQ(add(policy("M", alias_ref("Any-MUVPN"), alias_ref("Any-Trusted"), {}, muvpn)), 0) << messages();
    EXPECT_EQ(names(kEntries), "M.in-00|M.out-00|Any-MUVPN-00|Unhandled Internal Packet-00|Unhandled External Packet-00");
    EXPECT_EQ(text(kEntries + "[name='M.in-00']/from-alias-list/alias"), "M.1.from");
    EXPECT_EQ(text(kEntries + "[name='M.out-00']/from-alias-list/alias"), "M.1.to");
    EXPECT_EQ(text(kEntries + "[name='M.out-00']/to-alias-list/alias"), "M.1.from");
    EXPECT_EQ(text(kEntries + "[name='M.in-00']/global-dnat"), "1");
    EXPECT_EQ(text(kEntries + "[name='M.out-00']/global-dnat"), "0");
    EXPECT_EQ(text(kEntries + "[name='M.out-00']/global-1to1-nat"), "0");
    EXPECT_EQ(text(kAbs + "[name='M']/policy-list/policy[1]"), "M.in-00");
    EXPECT_EQ(text(kAbs + "[name='M']/policy-list/policy[2]"), "M.out-00");
    // No caller Firewall policy to go before: the default place.
    EXPECT_EQ(names(kAbs), "M|Unhandled Internal Packet|Unhandled External Packet");

    // A second one goes before the first caller policy of type Firewall.
    ASSERT_EQ(add(policy("F", alias_ref("Any-Trusted"), alias_ref("Any"))), 0) << messages();
    ASSERT_EQ(add(policy("M2", alias_ref("Any-MUVPN"), alias_ref("Any"), {}, muvpn)), 0) << messages();
    EXPECT_EQ(names(kAbs).substr(0, 8), "M2|M|F|U");
}

TEST_F(AbsPolicyAdd, InsideAnUpdateTheRememberedPlacesAreUsed) {
    lists l;
    l.abs_policies = catch_all("A", "Any") + catch_all("C", "Any");
    l.policies = catch_all_entry("A", "Any") + catch_all_entry("C", "Any");
    open_lists(l, auto_order_off());
    kit::set_operation(0, kit::OP_UPDATE);
    kit::set_policy_position(0, 0, 2);
    kit::set_policy_position(0, 1, 2);
    EXPECT_EQ(objects::abs_policy_add_cb(0, policy("B", alias_ref("Any-Trusted"), alias_ref("Any")).c_str()), 0)
        << messages();
    kit::set_operation(0, kit::OP_NONE);
    EXPECT_EQ(names(kAbs), "A|B|C|Unhandled Internal Packet|Unhandled External Packet");
    EXPECT_EQ(names(kEntries), "A-00|B-00|C-00|Unhandled Internal Packet-00|Unhandled External Packet-00");
}

TEST_F(AbsPolicyAdd, MobileVpnPolicyWithoutCatchAllStoresItsEntriesInTheDefaultPlace) {
    open_lists({}, auto_order_off());
    ASSERT_EQ(add(policy("M", alias_ref("Any-MUVPN"), alias_ref("Any"), {}, "<muvpn-group>Road</muvpn-group>")), 0)
        << messages();
    EXPECT_EQ(names(kEntries), "M.in-00|M.out-00|Unhandled Internal Packet-00|Unhandled External Packet-00");
    EXPECT_EQ(count(kAbs + "[name='M']"), 1);
    EXPECT_EQ(count(kAbs + "[name='M']/policy-list/policy"), 2) << "the record names both entries";
    ASSERT_EQ(mgmtapi_delete(0, (kAbs + "[name='M']").c_str()), 0) << messages();
    EXPECT_EQ(count(kEntries + "[starts-with(name,'M.')]"), 0);
}

TEST_F(AbsPolicyAdd, AFailureAnywhereLeavesTheDocumentAsItWas) {
    lists l;
    l.policies = "<policy><name>X-00</name><from-alias-list><alias>Any</alias></from-alias-list><to-alias-list>"
                 "<alias>Any</alias></to-alias-list><service>Any</service><firewall>1</firewall></policy>";
    open_lists(l);
    // The entry's name is another policy's: refused after the aliases and
    // groups were written.
    settings s;
    s.snmp = "true";
    EXPECT_REFUSED_WITHOUT_TRACE(add(policy("X", host("10.0.0.1"), host("10.0.0.2"), s)));
    // A policy whose settings name a proxy action that is not there.
    s.proxy = "missing";
    EXPECT_REFUSED_WITHOUT_TRACE(add(policy("P", host("10.0.0.1"), alias_ref("Any"), s)));
    EXPECT_NE(messages().find("proxy 'missing' does not exist"), std::string::npos) << messages();
    // Not an abstract policy at all.
    EXPECT_REFUSED_WITHOUT_TRACE(add("<abs-policy><name>x</name></abs-policy>"));
}

}  // namespace

namespace {

class DerivedName : public AbsObjectTest {};

// The one-walk form answers what the exported unique name answers.
TEST_F(DerivedName, AnswersAsTheUniqueName) {
    std::string aliases;
    for (const char *name : {"W.1.from", "W.2.from", "W.4.from", " W.3.from ", "W.5.to", "W.x.from", "W.06.from",
                             "Wide.1.from", "W.1", "W.7.from.1.pcy", "W"})
        aliases += "<alias><name>" + std::string(name) + "</name></alias>";
    open("<alias-list>" + aliases + "</alias-list>");
    for (const char *ext : {"from", "to", "pcy", ""}) {
        for (const char *base : {"W", "Wide", "W.7.from", "new"}) {
            SCOPED_TRACE(std::string(base) + " " + ext);
            std::optional<std::string> mine = objects::derived_name("/profile/alias-list", base, ext);
            ASSERT_TRUE(mine);
            EXPECT_EQ(*mine, take(mgmtapi_get_unique_name(0, "/profile/alias-list", base, *ext ? ext : nullptr)));
        }
    }
}

class PolicyAlarmsWalk : public AbsObjectTest {};

// The walk that finds the policy alarms' sub-list answers what its XPath does.
TEST_F(PolicyAlarmsWalk, FindsWhatTheirXpathSelects) {
    const std::string sub = "<alarm-action-sub-list><alarm-action-type>";
    for (const std::string &alarms :
         {std::string(), std::string("<alarm-action-list/>"), "<alarm-action-list>" + sub + "4</alarm-action-type></alarm-action-sub-list></alarm-action-list>",
          "<alarm-action-list>" + sub + " 4 </alarm-action-type></alarm-action-sub-list></alarm-action-list>",
          "<alarm-action-list>" + sub + "4.0</alarm-action-type></alarm-action-sub-list></alarm-action-list>",
          "<alarm-action-list>" + sub + "04</alarm-action-type></alarm-action-sub-list></alarm-action-list>",
          "<alarm-action-list>" + sub + "5</alarm-action-type></alarm-action-sub-list></alarm-action-list>",
          "<alarm-action-list>" + sub + "<![CDATA[4]]></alarm-action-type></alarm-action-sub-list></alarm-action-list>",
          "<alarm-action-list>" + sub + "x</alarm-action-type></alarm-action-sub-list>" + sub +
              "3</alarm-action-type><alarm-action-type>4</alarm-action-type></alarm-action-sub-list></alarm-action-list>",
          "<alarm-action-list><alarm-action-sub-list/></alarm-action-list><alarm-action-list>" + sub +
              "4</alarm-action-type></alarm-action-sub-list></alarm-action-list>",
          "<other>" + sub + "4</alarm-action-type></alarm-action-sub-list></other>"}) {
        SCOPED_TRACE(alarms);
        open(alarms);
        EXPECT_EQ(objects::policy_alarms_stored(), kit::exists(0, std::string(objects::kPolicyAlarmsXpath)));
    }
}

// Both sides' names in one walk answer what each side's own search answers,
// a base cut to fit the limit included.
TEST_F(DerivedName, SidesTogetherAnswerAsEachAlone) {
    std::string aliases;
    for (const char *name : {"W.1.from", "W.1.to", "W.2.to", "LongBase.1.from", "LongBa.1.to", "LongBa.2.to",
                             "LongB.1.from", "Wide.1.to"})
        aliases += "<alias><name>" + std::string(name) + "</name></alias>";
    open("<alias-list>" + aliases + "</alias-list>");
    for (int limit : {8, 10, 12, 63}) {
        for (const char *base : {"W", "Wide", "LongBase", "LongBaseLonger", "new"}) {
            SCOPED_TRACE(std::string(base) + " " + std::to_string(limit));
            const std::vector<std::optional<std::string>> both =
                objects::derived_names_within("/profile/alias-list", base, {"from", "to"}, limit);
            ASSERT_EQ(both.size(), 2u);
            EXPECT_EQ(both[0], objects::derived_name_within("/profile/alias-list", base, "from", limit));
            EXPECT_EQ(both[1], objects::derived_name_within("/profile/alias-list", base, "to", limit));
        }
    }
}

}  // namespace
