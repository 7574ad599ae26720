// The SD-WAN action "Global" follows the load balancing group and the
// multi-WAN failback period; SD-WAN actions use only interfaces that can
// carry their traffic, and a probe an action needs cannot go.
#include "mgmtapi/hooks/network/sdwan_hooks.h"

#include "../core/stored_policy_markup.h"
#include "network_fixture.h"

namespace {

using net::probe;

const char *const kGlobal = "/profile/sdwan-action-list/sdwan-action[name='Global']";

// The failback period is the one value that varies, since it is what the hooks copy into Global.
// The timers and the algorithm are filler for a complete section.
std::string multi_wan(int failback) {
    return "<multi-wan><tcp-sticky-timer>180</tcp-sticky-timer><udp-sticky-timer>180</udp-sticky-timer>"
           "<others-sticky-timer>180</others-sticky-timer>" +
           el("failback-grace-period", std::to_string(failback)) + "<algorithm>1</algorithm></multi-wan>";
}

// The weights 3 and 1 are written for every algorithm, so a test can tell whether Global leaves
// them out by choice. They differ so that their order shows too.
std::string group(int algorithm, const std::string &name = "LBIG") {
    return "<load-balance>" + el("name", name) + el("algorithm", std::to_string(algorithm)) +
           "<gateway-list><gateway><if-name>External</if-name><weight>3</weight></gateway>"
           "<gateway><if-name>External2</if-name><weight>1</weight></gateway></gateway-list></load-balance>";
}


// A negative logical_op leaves the element out, while 0 writes it, so "no thresholds" and
// "operator 0" stay distinct. The action's own failback period is fixed at 0, which the multi-WAN
// test relies on.
std::string action(const std::string &name, const std::vector<std::string> &interfaces, int logical_op = -1) {
    std::string out = "<sdwan-action>" + el("name", name) + "<if-list>";
    for (const std::string &interface : interfaces) out += el("if-name", interface);
    out += "</if-list>";
    if (logical_op >= 0) out += el("logical-op", std::to_string(logical_op));
    return out + "<failback-grace-period>0</failback-grace-period></sdwan-action>";
}

// The third argument of physical() tells the kinds apart: 2 for the two external interfaces, 1 for
// Trusted, 3 for Optional and 4 for Disabled. BovpnVif is written by hand as an item of type 11
// that points to an IKE policy group.
const std::string kInterfaces =
    net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal) +
    net::physical("External2", 2, 2, 1, "10.0.2.1", net::kStaticExternal) + net::physical("Trusted", 1, 1) +
    net::physical("Optional", 3, 3) + net::physical("Disabled", 4, 4) +
    "<interface><name>BovpnVif</name><property>0</property><if-item-list><item><item-type>11</item-type>"
    "<ike-policy-group>Branch</ike-policy-group></item></if-item-list></interface>";

class SdwanTest : public NetworkHookTest {
protected:
    // The interfaces above, probes of the named interfaces, `body` in the
    // profile and the multi-WAN section unless `multi_wan_section` is empty.
    void open_sdwan(const std::vector<std::string> &probed = {}, const std::string &body = "",
                    const std::string &multi_wan_section = multi_wan(30),
                    const std::string &policies = "<abs-policy-list/>") {
        // Probes are made for just the names given, so an interface can exist without one. The
        // probe list itself is written even when it is empty.
        std::string probes;
        for (const std::string &name : probed) probes += probe(name);
        // The first argument fills the profile and the second its system parameters. With an empty
        // multi_wan_section the element is absent, not empty, which is the state the refusal test
        // needs.
        open("<interface-list>" + kInterfaces + "</interface-list><alias-list/>" + policies + "<policy-list/>" + body,
             multi_wan_section + "<monitord><probe-list>" + probes + "</probe-list></monitord><route/>");
    }
    // When several nodes match, their texts come back joined without a separator, so the callers
    // compare with strings such as "ExternalExternal2".
    std::string global(const char *member) { return read((std::string(kGlobal) + "/" + member).c_str()); }
};

TEST_F(SdwanTest, LoadBalancingWritesGlobalWithWeightsOnlyForWeightedRoundRobin) {
    open_sdwan();
    // Neither the list nor Global exists yet, so the add has to create both.
    ASSERT_EQ(count("/profile/sdwan-action-list"), 0);
    ASSERT_EQ(mgmtapi_add(0, "/profile/load-balance-list", group(1).c_str(), -1), 0) << messages();
    EXPECT_EQ(count("/profile/sdwan-action-list"), 1) << "the list is created for Global";
    EXPECT_EQ(global("if-list/if-name/text()"), "ExternalExternal2");
    // This is weight 3 followed by weight 1, not the number 31. It checks the values and the order
    // of the gateways at once.
    EXPECT_EQ(global("members/member/weight/text()"), "31");
    EXPECT_EQ(global("property/text()"), "2");
    EXPECT_EQ(global("algorithm/text()"), "1");
    // The group has no failback period. The 30 comes from the multi-WAN section that open_sdwan
    // writes by default.
    EXPECT_EQ(global("failback-grace-period/text()"), "30");

    ASSERT_EQ(mgmtapi_update(0, "/profile/load-balance-list/load-balance[name='LBIG']", group(2).c_str()), 0)
        << messages();
    EXPECT_EQ(count(kGlobal), 1);
    EXPECT_EQ(global("algorithm/text()"), "2");
    EXPECT_EQ(global("members/member/if-name/text()"), "ExternalExternal2");
    // The fragment for algorithm 2 still has weights 3 and 1, so their absence here shows that
    // Global drops them and that none remain from the earlier algorithm 1.
    EXPECT_EQ(count(std::string(kGlobal) + "/members/member/weight"), 0);

    ASSERT_EQ(mgmtapi_delete(0, "/profile/load-balance-list/load-balance[name='LBIG']"), 0) << messages();
    EXPECT_EQ(count(kGlobal), 0) << "a load balancing entry takes Global with it";
}

TEST_F(SdwanTest, GroupWrittenByUpdateOrAddReachesGlobal) {
    open_sdwan();
    // The first call finds no such group and takes the add path; the second finds it and takes the
    // update path. Global must follow both, and the count of 1 below shows that the second
    // rewrites it instead of adding another.
    ASSERT_EQ(mgmtapi_update_add(0, "/profile/load-balance-list/load-balance[name='LBIG']", group(4).c_str()), 0)
        << messages();
    EXPECT_EQ(global("algorithm/text()"), "4");
    ASSERT_EQ(mgmtapi_update_add(0, "/profile/load-balance-list/load-balance[name='LBIG']", group(1).c_str()), 0)
        << messages();
    EXPECT_EQ(count(kGlobal), 1);
    EXPECT_EQ(global("algorithm/text()"), "1");
}

TEST_F(SdwanTest, WholeListBringsItsGroupAndAnEmptyOneLeavesGlobal) {
    open_sdwan();
    ASSERT_EQ(mgmtapi_update(0, "/profile/load-balance-list",
                             ("<load-balance-list>" + group(2) + "</load-balance-list>").c_str()),
              0)
        << messages();
    EXPECT_EQ(global("algorithm/text()"), "2");
    // Emptying the list by an update differs from deleting the group by its own path: the deletion
    // removes Global, this write does not.
    ASSERT_EQ(mgmtapi_update(0, "/profile/load-balance-list", "<load-balance-list/>"), 0) << messages();
    EXPECT_EQ(count(kGlobal), 1);
}

TEST_F(SdwanTest, LoadBalancingWithoutFailbackPeriodIsRefusedWithoutTrace) {
    // The empty third argument leaves out the multi-WAN section, the source of the failback period
    // Global needs.
    open_sdwan({}, "", "");
    // Both snapshots are taken before the add, because a refused write must restore the document
    // and must also leave no entry in the change log.
    std::string before_doc = saved(), before_log = change_log();
    EXPECT_NE(mgmtapi_add(0, "/profile/load-balance-list", group(1).c_str(), -1), 0);
    EXPECT_TRUE(has_error(0, "Failed to get failback option from multi-wan")) << messages();
    EXPECT_EQ(saved(), before_doc);
    EXPECT_EQ(change_log(), before_log);
}

TEST_F(SdwanTest, FailbackPeriodIsCopiedIntoGlobalOnlyWhenItChanges) {
    open_sdwan({}, "<sdwan-action-list>" + action("Global", {"External"}) + "</sdwan-action-list>");
    const char *section = "/profile/system-parameters/multi-wan";
    // The section goes from 30 to 0, but Global was stored with 0 already. The comparison that
    // counts is with Global's own value, so a hook comparing old and new section values would
    // write needlessly here.
    ASSERT_EQ(mgmtapi_update(0, section, multi_wan(0).c_str()), 0) << messages();
    EXPECT_EQ(change_log().find("sdwan-action"), std::string::npos) << "the same period leaves Global alone";
    // Now 120 differs from Global's 0, so the copy has to happen.
    ASSERT_EQ(mgmtapi_update(0, section, multi_wan(120).c_str()), 0) << messages();
    EXPECT_EQ(global("failback-grace-period/text()"), "120");
    EXPECT_EQ(mgmtapi_close(0), 0);

    // This configuration has no SD-WAN action list, so the update has no Global to change and must
    // not create one.
    open_sdwan();
    ASSERT_EQ(mgmtapi_update(0, section, multi_wan(120).c_str()), 0) << messages();
    EXPECT_EQ(count(kGlobal), 0) << "no Global is made by the multi-WAN settings";
}

// Each interface of an action, by zone, probe and thresholds.
TEST_F(SdwanTest, ActionInterfacesMustCarryTheTraffic) {
    struct row {
        const char *what;
        std::vector<std::string> interfaces;
        std::vector<std::string> probed;
        int logical_op;
        // A non-zero value is the error code expected, which tells apart refusals that share the
        // same message text.
        int refusal;  // 0: accepted
    };
    // An external interface needs a probe only once thresholds are set (585), a trusted one needs
    // it in any case (578), and in zone 4 a probe does not help. A BOVPN virtual interface needs
    // none when alone, but does beside another interface (579). The optional row passes operator
    // 0, which is written as an element and accepted because the probe exists.
    const row rows[] = {
        {"external without a probe", {"External", "External2"}, {}, -1, 0},
        {"thresholds without a probe", {"External"}, {}, 1, 585},
        {"thresholds with a probe", {"External"}, {"External"}, 1, 0},
        {"trusted without a probe", {"Trusted"}, {}, -1, 578},
        {"trusted with a probe", {"Trusted"}, {"Trusted"}, -1, 0},
        {"optional with a probe", {"Optional"}, {"Optional"}, 0, 0},
        {"zone 4 even with a probe", {"Disabled"}, {"Disabled"}, -1, 578},
        {"no such interface", {"Nowhere"}, {}, -1, 89},
        {"a BOVPN virtual interface alone", {"BovpnVif"}, {}, -1, 0},
        {"a BOVPN virtual interface beside another", {"BovpnVif", "External"}, {}, -1, 579},
        {"a probed BOVPN virtual interface beside another", {"BovpnVif", "External"}, {"BovpnVif"}, -1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The action list is stored empty because the add below names it as the parent.
        open_sdwan(r.probed, "<sdwan-action-list/>");
        std::string fragment = action("A", r.interfaces, r.logical_op);
        if (r.refusal == 0) {
            EXPECT_EQ(mgmtapi_add(0, "/profile/sdwan-action-list", fragment.c_str(), -1), 0) << messages();
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/sdwan-action-list", fragment.c_str(), -1));
            EXPECT_TRUE(has_code(0, r.refusal)) << messages();
            // The message names the action but not the reason, so the code checked above is what
            // proves that the intended rule refused it.
            EXPECT_TRUE(has_error(0, "Failed to validate interface list for SD-WAN action A.")) << messages();
        }
        EXPECT_EQ(mgmtapi_close(0), 0);
    }
}

TEST_F(SdwanTest, WholeListIsCheckedActionByAction) {
    open_sdwan({}, "<sdwan-action-list/>");
    // The valid action comes first, so the check must go on past it to reach Bad. The refusal then
    // covers the whole list, and Good is not kept either.
    std::string list = "<sdwan-action-list>" + action("Good", {"External"}) + action("Bad", {"Trusted"}) +
                       "</sdwan-action-list>";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile/sdwan-action-list", list.c_str()));
    EXPECT_TRUE(has_error(0, "Failed to validate interface list for SD-WAN action Bad.")) << messages();
    EXPECT_TRUE(has_code(0, 578));
}

TEST_F(SdwanTest, ActionNamedByAPolicyCannotGo) {
    // The policy refers to the action by name in its settings. That reference is all that sets
    // Branch apart from Spare.
    std::string policy = stored::policy("Web", {"Any-Trusted"}, {"Any-External"}, "",
                                        stored::settings(el("sdwan-action", "Branch")));
    open_sdwan({}, "<sdwan-action-list>" + action("Branch", {"External"}) + action("Spare", {"External"}) +
                       "</sdwan-action-list>",
               multi_wan(30), "<abs-policy-list>" + policy + "</abs-policy-list>");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/sdwan-action-list/sdwan-action[name='Branch']"));
    EXPECT_TRUE(has_error(0, "SD-WAN action 'Branch' is already in use.")) << messages();
    EXPECT_TRUE(has_code(0, 102));
    // Spare has the same content but no policy names it, so its deletion shows that the refusal
    // above depends on use and not on the path.
    EXPECT_EQ(mgmtapi_delete(0, "/profile/sdwan-action-list/sdwan-action[name='Spare']"), 0) << messages();
}

TEST_F(SdwanTest, ProbeStaysWhileAnActionNeedsIt) {
    struct row {
        const char *what, *interface;
        std::string actions;
        int result;
    };
    // The rows mirror the rules for accepting an action: wherever an action would be refused
    // without a probe, the probe must stay. In the second row the external interfaces have no
    // thresholds, so the probe may go. In the fourth the action has thresholds, but on External
    // and not on Trusted.
    const row rows[] = {
        {"thresholds need the probe", "External", action("A", {"External"}, 1), -1},
        {"an external interface needs none", "External", action("A", {"External", "External2"}), 0},
        {"a trusted interface needs it", "Trusted", action("A", {"Trusted"}), -1},
        {"an interface no action uses", "Trusted", action("A", {"External"}, 1), 0},
        {"no actions at all", "Trusted", "", 0},
        {"a BOVPN virtual interface alone", "BovpnVif", action("A", {"BovpnVif"}), 0},
        {"a BOVPN virtual interface beside another", "BovpnVif", action("A", {"BovpnVif", "External"}), -1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // BovpnVif gets no probe here, yet its last row expects a refusal. The check judges by the
        // actions that use the interface, not by whether a probe is stored.
        open_sdwan({"External", "Trusted"},
                   r.actions.empty() ? "" : "<sdwan-action-list>" + r.actions + "</sdwan-action-list>");
        // The hook is called directly, so it gives its verdict without anything being deleted.
        EXPECT_EQ(hooks::monitord_probe_delete_check(0, r.interface), r.result) << messages();
        if (r.result != 0) {
            EXPECT_TRUE(has_code(0, 217));
        }
        EXPECT_EQ(mgmtapi_close(0), 0);
    }
    open_sdwan();
    // There are no actions in this configuration, and for a known interface that gives 0. An
    // unknown name still fails, so its type is looked up even when no action could need the probe.
    EXPECT_EQ(hooks::monitord_probe_delete_check(0, "Nowhere"), -1);
    EXPECT_TRUE(has_error(0, "Cannot get the type for interface Nowhere."));
}

}  // namespace
