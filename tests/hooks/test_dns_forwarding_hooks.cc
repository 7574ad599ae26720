// "Allow DNS-Forwarding" follows the DNS forwarding switch and the
// interfaces marked for it: rebuilt when the section is on, removed when it
// is off or deleted.
#include <cstdlib>
#include <cstring>

#include "mgmtapi/hooks/network/dns_forwarding_hooks.h"
#include "mgmtapi/services/vpn_builders.h"
#include "routing_fixture.h"

namespace {

const char *const kSection = "/profile/system-parameters/dns-forwarding";
const char *const kPolicy = "/profile/abs-policy-list/abs-policy[name='Allow DNS-Forwarding']";
const char *const kOn = "<dns-forwarding><enabled>1</enabled></dns-forwarding>";
const char *const kOff = "<dns-forwarding><enabled>0</enabled></dns-forwarding>";

// An interface marked for DNS forwarding.
std::string marked(const std::string &interface) {
    std::string xml = interface;
    xml.insert(xml.find("</property>") + 11, "<dns-forwarding>1</dns-forwarding>");
    return xml;
}

// The interface's own alias.
std::string own_alias(const char *name) { return policy_fixture::alias_any(name, name); }

std::string members(std::initializer_list<const char *> names) {
    std::string out;
    for (const char *name : names) out += "<abs-alias-member><alias-name>" + std::string(name) + "</alias-name></abs-alias-member>";
    return out;
}

class DnsForwardingHookTest : public NetworkHookTest {
protected:
    void open_dns(const std::string &interfaces, const std::string &aliases, const std::string &section = kOff) {
        open(routing::body(interfaces, aliases), net::kNetworkSystem);
        ASSERT_EQ(mgmtapi_update_direct(0, kSection, section.c_str()), 0) << messages();
    }
    std::string policy_list(const char *tag) {
        const std::string policy = compact(read(kPolicy));
        size_t start = policy.find(std::string("<") + tag + ">");
        size_t end = policy.find(std::string("</") + tag + ">");
        if (start == std::string::npos || end == std::string::npos) return "<none>";
        start += std::strlen(tag) + 2;
        return policy.substr(start, end - start);
    }
    // The interface stored in another form, past the hooks.
    void replace_interface(const std::string &name, const std::string &xml) {
        ASSERT_EQ(mgmtapi_update_direct(0, ("/profile/interface-list/interface[name='" + name + "']").c_str(), xml.c_str()),
                  0)
            << messages();
    }
    std::string from() { return policy_list("abs-from-alias-member-list"); }
    std::string to() { return policy_list("abs-to-alias-member-list"); }
    int policy_count() { return count(kPolicy); }
};

TEST_F(DnsForwardingHookTest, SwitchedOnWithTwoEligibleInterfacesCreatesThePolicy) {
    open_dns(marked(net::physical("Trusted", 1)) + net::physical("Plain", 2, 1) + marked(net::physical("Optional", 3, 3)),
             own_alias("Trusted") + own_alias("Plain") + own_alias("Optional"));
    EXPECT_EQ(mgmtapi_update(0, kSection, kOn), 0) << messages();
    EXPECT_EQ(from(), members({"Trusted", "Optional"}));
    EXPECT_EQ(to(), members({"Kelbryn"}));
    EXPECT_EQ(policy_list("service"), "DNS");
    EXPECT_EQ(policy_list("enabled"), "true");
    EXPECT_EQ(compact(get(kSection)), kOn);
}

// Only marked interfaces with their own alias and a first item of a kind
// and zone that may forward DNS are taken.
TEST_F(DnsForwardingHookTest, OnlyEligibleInterfacesAreTaken) {
    struct row {
        const char *what;
        std::string interface, alias;
        bool taken;
    };
    const std::vector<row> rows = {
        {"external physical", marked(net::physical("Other", 2, 2)), own_alias("Other"), false},
        {"without its own alias", marked(net::physical("Other", 2, 1)), own_alias("Something"), false},
        {"not marked", net::physical("Other", 2, 1), own_alias("Other"), false},
        {"custom physical", marked(net::physical("Other", 2, 8)), own_alias("Other"), true},
        {"optional VLAN", marked(net::vlan("Other", 3)), own_alias("Other"), true},
        {"external VLAN", marked(net::vlan("Other", 2)), own_alias("Other"), false},
        {"trusted aggregate", marked(net::aggregated("Other", 1)), own_alias("Other"), true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_dns(marked(net::physical("Trusted", 1)) + r.interface, own_alias("Trusted") + r.alias);
        EXPECT_EQ(mgmtapi_update(0, kSection, kOn), 0) << messages();
        EXPECT_EQ(from(), r.taken ? members({"Trusted", "Other"}) : members({"Trusted"}));
        mgmtapi_close(0);
    }
}

// With no eligible interface no policy is written, and one that is stored
// goes.
TEST_F(DnsForwardingHookTest, SwitchedOnWithoutEligibleInterfacesWritesNoPolicy) {
    open_dns(net::physical("Trusted", 1) + marked(net::physical("External", 0, 2)),
             own_alias("Trusted") + own_alias("External"));
    EXPECT_EQ(mgmtapi_update(0, kSection, kOn), 0) << messages();
    EXPECT_EQ(policy_count(), 0);

    replace_interface("Trusted", marked(net::physical("Trusted", 1)));
    ASSERT_EQ(mgmtapi_update(0, kSection, kOn), 0) << messages();
    ASSERT_EQ(policy_count(), 1);
    replace_interface("Trusted", net::physical("Trusted", 1));
    EXPECT_EQ(mgmtapi_update(0, kSection, kOn), 0) << messages();
    EXPECT_EQ(policy_count(), 0);
    EXPECT_EQ(count("/profile/policy-list/policy[name='Allow DNS-Forwarding-00']"), 0);
}

// Off and delete remove the policy; both succeed when it is absent, and an
// add of the section switched on builds it again.
TEST_F(DnsForwardingHookTest, OffOrDeleteRemovesThePolicy) {
    open_dns(marked(net::physical("Trusted", 1)), own_alias("Trusted"));
    EXPECT_EQ(mgmtapi_update(0, kSection, kOff), 0) << messages();
    ASSERT_EQ(mgmtapi_update(0, kSection, kOn), 0) << messages();
    ASSERT_EQ(policy_count(), 1);
    EXPECT_EQ(mgmtapi_update(0, kSection, kOff), 0) << messages();
    EXPECT_EQ(policy_count(), 0);

    ASSERT_EQ(mgmtapi_update(0, kSection, kOn), 0) << messages();
    EXPECT_EQ(mgmtapi_delete(0, kSection), 0) << messages();
    EXPECT_EQ(policy_count(), 0);
    EXPECT_EQ(count(kSection), 0);

    EXPECT_EQ(mgmtapi_add(0, "/profile/system-parameters", kOn, -1), 0) << messages();
    EXPECT_EQ(from(), members({"Trusted"}));
    EXPECT_EQ(mgmtapi_delete(0, kSection), 0) << messages();
    EXPECT_EQ(mgmtapi_add(0, "/profile/system-parameters", kOff, -1), 0) << messages();
    EXPECT_EQ(policy_count(), 0);
    EXPECT_EQ(mgmtapi_delete(0, kSection), 0) << messages();
}

// A rebuild replaces both member lists entirely and keeps the rest of the
// policy as the user left it.
TEST_F(DnsForwardingHookTest, RebuildReplacesTheMemberListsAndKeepsTheSettings) {
    open_dns(marked(net::physical("Trusted", 1)) + marked(net::physical("Optional", 3, 3)),
             own_alias("Trusted") + own_alias("Optional"));
    policy_fixture::settings s;
    s.snmp = "true";
    std::string user = policy_fixture::policy(
        "Allow DNS-Forwarding", members({"Optional", "Any-External"}), members({"Any"}), s,
        "<description>kept</description>", "Allow", "false");
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-policy-list", user.c_str(), -1), 0) << messages();

    EXPECT_EQ(mgmtapi_update(0, kSection, kOn), 0) << messages();
    EXPECT_EQ(from(), members({"Trusted", "Optional"}));
    EXPECT_EQ(to(), members({"Kelbryn"}));
    EXPECT_EQ(policy_list("description"), "kept");
    EXPECT_EQ(policy_list("snmp-enabled"), "true");
    EXPECT_EQ(policy_list("enabled"), "false");
    EXPECT_EQ(policy_list("service"), "HTTP");
    EXPECT_EQ(policy_count(), 1);
}

// The refresh after an interface change follows the stored switch: off
// changes nothing (a stored policy stays), on rebuilds.
TEST_F(DnsForwardingHookTest, RefreshFollowsTheStoredSwitch) {
    open_dns(marked(net::physical("Trusted", 1)) + net::physical("Optional", 3, 3),
             own_alias("Trusted") + own_alias("Optional"), kOn);
    EXPECT_EQ(hooks::dns_forwarding_policy_refresh(0), 0) << messages();
    EXPECT_EQ(from(), members({"Trusted"}));

    replace_interface("Optional", marked(net::physical("Optional", 3, 3)));
    EXPECT_EQ(hooks::dns_forwarding_policy_refresh(0), 0) << messages();
    EXPECT_EQ(from(), members({"Trusted", "Optional"}));

    ASSERT_EQ(mgmtapi_update_direct(0, kSection, kOff), 0);
    // Gone past the checks that would keep it while its alias names it.
    setenv("SKIP_VALIDATION", "1", 1);
    const int deleted = mgmtapi_delete_direct(0, "/profile/interface-list/interface[name='Optional']");
    unsetenv("SKIP_VALIDATION");
    ASSERT_EQ(deleted, 0);
    EXPECT_EQ(hooks::dns_forwarding_policy_refresh(0), 0);
    EXPECT_EQ(from(), members({"Trusted", "Optional"}));

    ASSERT_EQ(mgmtapi_delete_direct(0, kSection), 0);
    EXPECT_EQ(hooks::dns_forwarding_policy_refresh(0), 0);
    EXPECT_EQ(policy_count(), 1);
}

// Collecting appends to what the list holds, never a name twice.
TEST_F(DnsForwardingHookTest, CollectingAppendsEachEligibleInterfaceOnce) {
    open_dns(marked(net::physical("Trusted", 1)) + marked(net::physical("Optional", 3, 3)) +
                 marked(net::physical("External", 0, 2)),
             own_alias("Trusted") + own_alias("Optional") + own_alias("External"));
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    ASSERT_TRUE(policy.valid());
    Abs_Alias_Member_List_Type *list = &policy->abs_from_alias_member_list;
    ASSERT_EQ(policy_member_list_add(list, "Any"), 0);
    ASSERT_EQ(policy_member_list_add(list, "Optional"), 0);
    EXPECT_EQ(hooks::add_dns_forwarding_interfaces_to_alias(0, list), 0) << messages();
    std::vector<std::string> names;
    for (const Abs_Alias_Member_Type *m : kit::items<Abs_Alias_Member_Type>(list->_elemList))
        names.push_back(kit::text_of(m->u.alias_name));
    EXPECT_EQ(names, (std::vector<std::string>{"Any", "Optional", "Trusted"}));
    EXPECT_EQ(hooks::add_dns_forwarding_interfaces_to_alias(0, nullptr), -1);
}

// Only a delete of the section ends forwarding: one of a domain entry
// inside it leaves the policy.
TEST_F(DnsForwardingHookTest, DeleteInsideTheSectionKeepsThePolicy) {
    const std::string on = "<dns-forwarding><enabled>1</enabled><dns-domain-list><dns-domain><domain>example.com</domain>"
                           "<name-server><ip>10.0.0.1</ip></name-server></dns-domain></dns-domain-list></dns-forwarding>";
    open_dns(marked(net::physical("Trusted", 1)), own_alias("Trusted"));
    ASSERT_EQ(mgmtapi_update(0, kSection, on.c_str()), 0) << messages();
    ASSERT_EQ(policy_count(), 1);
    EXPECT_EQ(mgmtapi_delete(0, (std::string(kSection) + "/dns-domain-list/dns-domain[domain='example.com']").c_str()), 0)
        << messages();
    EXPECT_EQ(count(std::string(kSection) + "/dns-domain-list/dns-domain"), 0);
    EXPECT_EQ(policy_count(), 1);
    EXPECT_EQ(mgmtapi_delete(0, (std::string(kSection) + "[enabled=1]").c_str()), 0) << messages();
    EXPECT_EQ(policy_count(), 0);
}

// A refused write of the policy fails the section's change with nothing
// left of it.
TEST_F(DnsForwardingHookTest, RefusedPolicyWriteLeavesNoTrace) {
    open_dns(marked(net::physical("Trusted", 1)), own_alias("Trusted"));
    refuse_writes_into("abs-policy-list");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kSection, kOn));
    EXPECT_TRUE(has_error(0, "Failed to add policy:Allow DNS-Forwarding")) << messages();
    ASSERT_EQ(mgmtapi_delete_direct(0, kSection), 0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/system-parameters", kOn, -1));
}

}  // namespace
