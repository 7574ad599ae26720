// Enabling a routing protocol or multicast routing enables the stored
// policy that serves it or adds the built-in one; nothing is removed.
#include "mgmtapi/hooks/network/routing_hooks.h"
#include "routing_fixture.h"

namespace {

const char *const kRouting = "/profile/system-parameters/dynamic-routing";
const char *const kMulticast = "/profile/system-parameters/multicast";
const char *const kPolicies = "/profile/abs-policy-list";

std::string policy_xpath(const std::string &name, const std::string &below = "") {
    return "/profile/abs-policy-list/abs-policy[name='" + name + "']" + below;
}

class RoutingHookTest : public NetworkHookTest {
protected:
    void open_routing(const std::string &system = routing::kRoutingOff, const std::string &aliases = "") {
        open(routing::body("", aliases), net::kNetworkSystem + system);
    }
    int update_routing(int enabled, const std::vector<int> &protocols) {
        return mgmtapi_update(0, kRouting, routing::dynamic_routing(enabled, protocols).c_str());
    }
    void add_user_policy(const std::string &name, const std::string &service, const char *enabled) {
        ASSERT_EQ(mgmtapi_add(0, kPolicies, routing::user_policy(name, service, enabled).c_str(), -1), 0) << messages();
    }
    // An element of a policy's abstract view ("/tag" or "/settings/tag").
    std::string policy_part(const std::string &name, const std::string &below) {
        const std::string policy = compact(read(policy_xpath(name).c_str()));
        const std::string tag = below.substr(below.rfind('/') + 1);
        size_t start = policy.find("<" + tag + ">"), end = policy.find("</" + tag + ">");
        if (start == std::string::npos || end == std::string::npos) return "<none>";
        return policy.substr(start, end + tag.size() + 3 - start);
    }
    int policies() { return count("/profile/abs-policy-list/abs-policy"); }
};

// A stored policy found by its name (OSPF) or its service (RIP) is enabled
// in place, and no built-in one is added beside it.
TEST_F(RoutingHookTest, StoredPolicyOfTheProtocolIsEnabledInsteadOfAdded) {
    struct row {
        int protocol;
        const char *stored_name, *service, *built_in;
    };
    for (const row &r : {row{2, "DR-OSPF-Allow", "OSPF", "DR-OSPF-Allow"}, row{1, "My RIP", "RIP", "DR-RIP-Allow"},
                         row{3, "Peering", "BGP", "DR-BGP-Allow"}}) {
        SCOPED_TRACE(r.stored_name);
        open_routing();
        add_user_policy(r.stored_name, r.service, "false");
        const int before = policies();
        ASSERT_EQ(policy_part(r.stored_name, "/enabled"), "<enabled>false</enabled>");

        EXPECT_EQ(update_routing(1, {r.protocol}), 0) << messages();
        EXPECT_EQ(policy_part(r.stored_name, "/enabled"), "<enabled>true</enabled>");
        EXPECT_EQ(get(("/profile/policy-list/policy[name='" + std::string(r.stored_name) + "-00']/enable").c_str()),
                  "<enable>1</enable>");
        EXPECT_EQ(policies(), before);
        if (std::string(r.stored_name) != r.built_in) {
            EXPECT_EQ(count(policy_xpath(r.built_in)), 0);
        }
        EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[starts-with(name,'DR-')]"),
                  std::string(r.stored_name) == r.built_in ? 1 : 0);
        mgmtapi_close(0);
    }
}

// The policies are looked for by service where any policy serves and by
// name where the service is shared: a "DR-BGP-Allow" of another service
// keeps its service, and BGP gets its own under a unique name.
TEST_F(RoutingHookTest, BgpBesideAPolicyOfItsNameAddsAUniquelyNamedOne) {
    open_routing();
    add_user_policy("DR-BGP-Allow", "HTTP", "false");
    EXPECT_EQ(update_routing(1, {3}), 0) << messages();
    EXPECT_EQ(policy_part("DR-BGP-Allow", "/service"), "<service>HTTP</service>");
    EXPECT_EQ(policy_part("DR-BGP-Allow", "/enabled"), "<enabled>false</enabled>");
    EXPECT_EQ(policy_part("DR-BGP-Allow.1", "/service"), "<service>BGP</service>");
    EXPECT_EQ(policy_part("DR-BGP-Allow.1", "/enabled"), "<enabled>true</enabled>");
    EXPECT_EQ(policy_part("DR-BGP-Allow.1", "/abs-to-alias-member-list"),
              "<abs-to-alias-member-list><abs-alias-member><alias-name>Kelbryn</alias-name></abs-alias-member>"
              "</abs-to-alias-member-list>");

    // OSPFv3 shares the service of OSPF, so an OSPF policy does not serve it.
    add_user_policy("Area 0", "OSPF", "true");
    EXPECT_EQ(update_routing(1, {5}), 0) << messages();
    EXPECT_EQ(policy_part("DR-OSPFv3-Allow", "/service"), "<service>OSPF</service>");
}

// Each built-in policy as the table gives it.
TEST_F(RoutingHookTest, BuiltInPoliciesCarryTheirServiceAndMembers) {
    auto host = [](const char *kind, const char *address, const char *interface) {
        return std::string("<abs-alias-member><user>Any</user><") + kind + ">" + address + "</" + kind +
               "><interface>" + interface + "</interface></abs-alias-member>";
    };
    const std::string appliance = "<abs-alias-member><alias-name>Kelbryn</alias-name></abs-alias-member>";
    struct row {
        int protocol;
        const char *name, *service;
        std::string to;
    };
    const std::vector<row> rows = {
        {1, "DR-RIP-Allow", "RIP", host("host-ip-addr", "224.0.0.9", "Kelbryn") + appliance},
        {2, "DR-OSPF-Allow", "OSPF",
         host("host-ip-addr", "224.0.0.5", "Kelbryn") + host("host-ip-addr", "224.0.0.6", "Kelbryn") + appliance},
        {3, "DR-BGP-Allow", "BGP", appliance},
        {4, "DR-RIPng-Allow", "RIPng", host("host-ip6-addr", "FF02::9", "Kelbryn") + appliance},
        {5, "DR-OSPFv3-Allow", "OSPF",
         host("host-ip6-addr", "FF02::5", "Kelbryn") + host("host-ip6-addr", "FF02::6", "Kelbryn") + appliance},
    };
    open_routing();
    std::vector<int> all;
    for (const row &r : rows) all.push_back(r.protocol);
    ASSERT_EQ(update_routing(1, all), 0) << messages();
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(policy_part(r.name, "/service"), std::string("<service>") + r.service + "</service>");
        EXPECT_EQ(policy_part(r.name, "/abs-from-alias-member-list"),
                  "<abs-from-alias-member-list><abs-alias-member><alias-name>Any</alias-name></abs-alias-member>"
                  "</abs-from-alias-member-list>");
        EXPECT_EQ(policy_part(r.name, "/abs-to-alias-member-list"),
                  "<abs-to-alias-member-list>" + r.to + "</abs-to-alias-member-list>");
        EXPECT_EQ(policy_part(r.name, "/settings/apply-one-to-one-nat-rules"),
                  "<apply-one-to-one-nat-rules>false</apply-one-to-one-nat-rules>");
        EXPECT_EQ(policy_part(r.name, "/settings/apply-dnat-global"), "<apply-dnat-global>false</apply-dnat-global>");
        EXPECT_EQ(policy_part(r.name, "/property"), "<property>0</property>");
    }
    // A second update finds every policy and adds nothing.
    const int before = policies();
    EXPECT_EQ(update_routing(1, all), 0) << messages();
    EXPECT_EQ(policies(), before);
    EXPECT_EQ(count("/profile/service-list/service[name='RIPng']"), 1);
}

TEST_F(RoutingHookTest, RipngAddsItsServiceBeforeItsPolicy) {
    open_routing();
    ASSERT_EQ(count("/profile/service-list/service[name='RIPng']"), 0);
    EXPECT_EQ(update_routing(1, {4}), 0) << messages();
    EXPECT_EQ(compact(get("/profile/service-list/service[name='RIPng']")),
              "<service><name>RIPng</name><property>2</property><service-item><member><type>1</type>"
              "<protocol>17</protocol><server-port>521</server-port></member></service-item>"
              "<idle-timeout>0</idle-timeout></service>");
    EXPECT_EQ(policy_part("DR-RIPng-Allow", "/service"), "<service>RIPng</service>");
    const std::string log = change_log();
    ASSERT_NE(log.find("<name>RIPng</name>"), std::string::npos) << log;
    EXPECT_LT(log.find("<name>RIPng</name>"), log.find("DR-RIPng-Allow")) << log;
}

// Switched off, the section is written and leaves its note; entries of
// protocols switched off, and the policies of a protocol switched off
// later, stay as they are.
TEST_F(RoutingHookTest, DisabledRoutingOrProtocolsWriteNoPolicy) {
    open_routing();
    const int before = policies();
    EXPECT_EQ(update_routing(0, {1, 2, 3, 4, 5}), 0);
    EXPECT_TRUE(has_error(0, "Dynamic routing is disabled"));
    EXPECT_EQ(get((std::string(kRouting) + "/dynamic-routing-enabled").c_str()),
              "<dynamic-routing-enabled>0</dynamic-routing-enabled>");
    EXPECT_EQ(policies(), before);

    const std::string off = "<dynamic-routing><dynamic-routing-enabled>1</dynamic-routing-enabled><routing-protocol-list>"
                            "<routing-protocol><protocol-type>4</protocol-type><protocol-enabled>0</protocol-enabled>"
                            "</routing-protocol></routing-protocol-list></dynamic-routing>";
    EXPECT_EQ(mgmtapi_update(0, kRouting, off.c_str()), 0) << messages();
    EXPECT_EQ(policies(), before);
    EXPECT_EQ(count("/profile/service-list/service[name='RIPng']"), 0);

    ASSERT_EQ(update_routing(1, {1}), 0) << messages();
    EXPECT_EQ(update_routing(0, {}), 0);
    EXPECT_EQ(policy_part("DR-RIP-Allow", "/enabled"), "<enabled>true</enabled>");
}

// The first multicast update makes the section, then adds both policies;
// a stored one is enabled instead.
TEST_F(RoutingHookTest, FirstMulticastUpdateCreatesTheSectionAndItsPolicies) {
    open_routing();
    add_user_policy("MR-PIM-Allow", "PIM", "false");
    ASSERT_EQ(count(kMulticast), 0);
    EXPECT_EQ(mgmtapi_update(0, kMulticast, "<multicast><enabled>1</enabled></multicast>"), 0) << messages();
    EXPECT_EQ(compact(get(kMulticast)), "<multicast><enabled>1</enabled></multicast>");
    EXPECT_NE(change_log().find("<multicast/>"), std::string::npos) << change_log();
    EXPECT_EQ(policy_part("MR-IGMP-Allow", "/abs-from-alias-member-list"),
              "<abs-from-alias-member-list><abs-alias-member><alias-name>Any-Multicast</alias-name></abs-alias-member>"
              "</abs-from-alias-member-list>");
    EXPECT_EQ(policy_part("MR-IGMP-Allow", "/abs-to-alias-member-list"),
              "<abs-to-alias-member-list><abs-alias-member><user>Any</user><ip-network-addr>224.0.0.0</ip-network-addr>"
              "<ip-mask>255.255.255.0</ip-mask><interface>Any</interface></abs-alias-member></abs-to-alias-member-list>");
    EXPECT_EQ(policy_part("MR-PIM-Allow", "/enabled"), "<enabled>true</enabled>");
    EXPECT_EQ(count(policy_xpath("MR-PIM-Allow.1")), 0);
}

TEST_F(RoutingHookTest, MulticastSwitchedOffMakesOnlyTheSection) {
    open_routing();
    const int before = policies();
    EXPECT_EQ(mgmtapi_update(0, kMulticast, "<multicast/>"), 0) << messages();
    EXPECT_TRUE(has_error(0, "Multicast routing is disabled"));
    EXPECT_EQ(compact(get(kMulticast)), "<multicast/>");
    EXPECT_EQ(policies(), before);
}

// The hook makes the section itself, never a second one: an update aimed
// at a section that is not there as the XPath describes it is refused.
TEST_F(RoutingHookTest, MulticastUpdateNeverMakesASecondSection) {
    open_routing("<multicast><enabled>0</enabled></multicast>");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile/system-parameters/multicast[not(enabled)]",
                                                "<multicast><enabled>1</enabled></multicast>"));
    EXPECT_EQ(count(kMulticast), 1);
    EXPECT_EQ(count(policy_xpath("MR-IGMP-Allow")), 0);
}

// A nested write that is refused fails the whole update: the service, the
// section and the policies written before it go again.
TEST_F(RoutingHookTest, RefusedPolicyLeavesNoTrace) {
    open_routing();
    refuse_writes_into("abs-policy-list");
    EXPECT_REFUSED_WITHOUT_TRACE(update_routing(1, {4}));
    EXPECT_TRUE(has_error(0, "Failed to add policy:DR-RIPng-Allow")) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kMulticast, "<multicast><enabled>1</enabled></multicast>"));
    EXPECT_EQ(count(kMulticast), 0);
}

// What the conversion calls: the internal writes store the policy and the
// service as given, without the abstract-policy handler; the public ones
// go through it.
TEST_F(RoutingHookTest, InternalModeWritesWithoutDispatch) {
    open_routing();
    add_user_policy("My RIP", "RIP", "false");
    Routing_Protocol_List_Type_routing_protocol rip{}, bgp{}, bad{}, off{};
    rip.protocol_type = 1;
    rip.protocol_enabled = 1;
    bgp.protocol_type = 3;
    bgp.protocol_enabled = 1;
    bad.protocol_type = 6;
    bad.protocol_enabled = 1;
    off.protocol_type = 6;

    EXPECT_EQ(hooks::dynamic_routing_policy_ensure(0, &rip, kit::write_mode::INTERNAL), 0) << messages();
    EXPECT_EQ(get(policy_xpath("My RIP", "/enabled").c_str()), "<enabled>true</enabled>");
    EXPECT_EQ(get("/profile/policy-list/policy[name='My RIP-00']/enable"), "<enable>0</enable>");

    EXPECT_EQ(hooks::dynamic_routing_policy_ensure(0, &bgp, kit::write_mode::INTERNAL), 0) << messages();
    EXPECT_EQ(count(policy_xpath("DR-BGP-Allow", "/abs-to-alias-member-list")), 1);
    EXPECT_EQ(count("/profile/policy-list/policy[name='DR-BGP-Allow-00']"), 0);

    EXPECT_EQ(hooks::ripng_service_add(0, 4, kit::write_mode::INTERNAL), 0) << messages();
    EXPECT_EQ(count("/profile/service-list/service[name='RIPng']"), 1);
    EXPECT_EQ(hooks::ripng_service_add(0, 1, kit::write_mode::INTERNAL), 0);
    EXPECT_EQ(count("/profile/service-list/service[name='RIPng']"), 1);

    EXPECT_EQ(hooks::dynamic_routing_policy_ensure(0, &off, kit::write_mode::INTERNAL), 0);
    EXPECT_EQ(hooks::dynamic_routing_policy_ensure(0, nullptr, kit::write_mode::INTERNAL), 0);
    EXPECT_EQ(hooks::dynamic_routing_policy_ensure(0, &bad, kit::write_mode::PUBLIC), -1);
    EXPECT_TRUE(has_error(0, "Unknown routing protocol type 6"));

    bgp.protocol_type = 2;
    EXPECT_EQ(hooks::dynamic_routing_policy_ensure(0, &bgp, kit::write_mode::PUBLIC), 0) << messages();
    EXPECT_EQ(count("/profile/policy-list/policy[name='DR-OSPF-Allow-00']"), 1);
}

}  // namespace
