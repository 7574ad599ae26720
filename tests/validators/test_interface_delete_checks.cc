// Deleting an interface that other configuration still names.
#include <functional>
#include <string>
#include <vector>

#include "interface_checks_fixture.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/stored_users.h"

namespace {

// A link aggregation on bond0 over eth8.
std::string aggregation() { return net::aggregated("Bond", 1, "bond0"); }

// A VLAN over the given device.
std::string vlan_over(const std::string &device) {
    return "<interface><name>Vlan</name><property>0</property><if-item-list><item><item-type>2</item-type><vlan-if>"
           "<if-dev-name>vlan10</if-dev-name><vlan-id>10</vlan-id><member-list><member>" +
           el("if-dev-name", device) +
           "</member></member-list><ip>10.0.10.1</ip><netmask>255.255.255.0</netmask><vif-property>1</vif-property>"
           "</vlan-if></item></if-item-list></interface>";
}

std::string stored_interfaces() {
    return net::physical("External", 0, 2, 1, "203.0.113.1") + net::physical("Trusted", 1, 1, 1, "10.0.1.1");
}

const std::string kGateway =
    "<ike-policy-list><ike-policy><name>Branch</name><local-cert><local-if>Trusted</local-if></local-cert>"
    "</ike-policy></ike-policy-list>";

}  // namespace

class InterfaceDeleteChecksTest : public InterfaceChecksTest {};

TEST_F(InterfaceDeleteChecksTest, StillNamed) {
    struct row {
        const char *what;
        std::string interfaces, body, system, sslvpn;
        std::string target;
        int result;
        std::vector<int> codes;
        std::string text;
    } rows[] = {
        {"nothing names it", stored_interfaces(), "", "", "", "Trusted", 0, {}, ""},
        {"an alias member names it before a gateway does", stored_interfaces(),
         "<alias-list>" + absv::stored_alias("Servers", {{"Any", "Any", "Trusted", ""}}) + "</alias-list>" + kGateway,
         "", "", "Trusted", -1, {423}, "Interface Trusted cannot be deleted because it is used by Servers."},
        {"a gateway names it", stored_interfaces(), kGateway, "", "", "Trusted", -1, {423},
         "Interface Trusted cannot be deleted because it is used by Branch."},
        {"a NAT rule's member names it", stored_interfaces(),
         "<nat-list><nat><name>Outbound</name><type>1</type><nat-item><member><addr-type>1</addr-type>"
         "<interface>Trusted</interface></member></nat-item></nat></nat-list>",
         "", "", "Trusted", -1, {423}, "Interface Trusted cannot be deleted because it is used by Outbound."},
        {"a one-to-one NAT rule names it, shown by its real address", stored_interfaces(),
         "<one-to-one-nat-list><one-to-one-nat><real-address>Web.1.snat</real-address><nat-address>Pub.1.snat"
         "</nat-address><interface>Trusted</interface></one-to-one-nat></one-to-one-nat-list>",
         "", "", "Trusted", -1, {423}, "Interface Trusted cannot be deleted because it is used by Web.1.snat."},
        {"an enabled SSL VPN bridges to it", stored_interfaces(), "", "",
         "<sslvpn><bridge-to-if-name>Trusted</bridge-to-if-name><enable>1</enable></sslvpn>", "Trusted", -1, {423},
         "Interface Trusted cannot be deleted because it is used by Mobile VPN with SSL."},
        {"a disabled SSL VPN bridges to it", stored_interfaces(), "", "",
         "<sslvpn><bridge-to-if-name>Trusted</bridge-to-if-name><enable>0</enable></sslvpn>", "Trusted", 0, {}, ""},
        {"a VLAN runs over the aggregation", stored_interfaces() + aggregation() + vlan_over("bond0"), "", "", "",
         "Bond", -1, {423}, "Interface Bond has been used."},
        {"a multicast route names the aggregation", stored_interfaces() + aggregation(), "",
         "<multicast-route><mcast-route-entry><from-server><mcast-in-interface>Bond</mcast-in-interface></from-server>"
         "</mcast-route-entry></multicast-route>",
         "", "Bond", -1, {357}, "Interface 'Bond' is used by multicast routing in the bovpn tunnel."},
        {"a VLAN over a physical port is not the aggregation rule", stored_interfaces() + vlan_over("eth1"), "", "", "",
         "Trusted", 0, {}, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_network(r.interfaces, r.body, r.system);
        if (!r.sslvpn.empty()) store_under("/profile/sslvpn-list", r.sslvpn);
        const std::string xpath = "/profile/interface-list/interface[name='" + r.target + "']";
        if (r.result != 0) {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, xpath.c_str()));
        } else {
            EXPECT_EQ(mgmtapi_delete(0, xpath.c_str()), 0) << messages();
        }
        for (int code : r.codes) {
            EXPECT_TRUE(has_code(0, code)) << code << "\n" << messages();
        }
        if (!r.text.empty()) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
        mgmtapi_close(0);
    }
}

// The users the in-use check looks names up in follow every change of their
// lists: what names an interface is found, what no longer names it is not
// (in Debug builds each look-up is also checked against a fresh read).
TEST_F(InterfaceDeleteChecksTest, TheKeptUsersFollowTheirLists) {
    using validators::stored_user_named;
    static const char *const kAliases = "/profile/alias-list";
    const auto alias_at = [](const char *name) { return std::string(kAliases) + "/alias[name='" + name + "']"; };
    const auto servers = [](const char *interface) {
        return absv::stored_alias("Servers", {{"Any", "Any", interface, ""}});
    };
    open_network(stored_interfaces(), kGateway + "<one-to-one-nat-list/>");
    store_under(kAliases, servers("Trusted"));
    EXPECT_TRUE(stored_user_named(validators::USER_ALIAS_MEMBER, "Trusted"));
    EXPECT_TRUE(stored_user_named(validators::USER_GATEWAY, "Trusted"));
    EXPECT_FALSE(stored_user_named(validators::USER_ALIAS_MEMBER, "External"));
    EXPECT_FALSE(stored_user_named(validators::USER_ONE_TO_ONE_NAT, "External"));

    struct step {
        const char *what;
        std::function<int()> write;
        bool trusted_in_aliases, external_in_aliases;
    } steps[] = {
        {"an update of the alias's member", [&] { return mgmtapi_update_direct(0, alias_at("Servers").c_str(),
                                                                               servers("External").c_str()); },
         false, true},
        {"an alias added", [&] { return mgmtapi_add_direct(0, kAliases,
                                                           absv::stored_alias("Lab", {{"Any", "Any", "Trusted", ""}})
                                                               .c_str(), -1); },
         true, true},
        {"an alias added with a second member", [&] {
             return mgmtapi_add_direct(0, kAliases, absv::stored_alias("Both", {{"Any", "Any", "Trusted", ""},
                                                                                {"Any", "Any", "Trusted", ""}})
                                                        .c_str(), -1); },
         true, true},
        {"one of two aliases deleted", [&] { return mgmtapi_delete_direct(0, alias_at("Lab").c_str()); }, true, true},
        {"the other deleted", [&] { return mgmtapi_delete_direct(0, alias_at("Both").c_str()); }, false, true},
        {"a member rewritten inside the alias",
         [&] { return mgmtapi_update_direct(0, (alias_at("Servers") + "/alias-member-list/alias-member").c_str(),
                                            "<alias-member><type>1</type><user>Any</user><address>Any</address>"
                                            "<interface>Trusted</interface></alias-member>"); },
         true, false},
        {"the whole list replaced",
         [&] { return mgmtapi_update_direct(0, kAliases, ("<alias-list>" + servers("External") + "</alias-list>")
                                                             .c_str()); },
         false, true},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_EQ(s.write(), 0) << messages();
        EXPECT_EQ(stored_user_named(validators::USER_ALIAS_MEMBER, "Trusted"), s.trusted_in_aliases);
        EXPECT_EQ(stored_user_named(validators::USER_ALIAS_MEMBER, "External"), s.external_in_aliases);
    }

    // Other kinds of users, and the in-use check of a delete reading them.
    // The fixture's gateway is a stored node the schema would refuse.
    setenv("SKIP_VALIDATION", "1", 1);
    const int rewritten = mgmtapi_update_direct(0, "/profile/ike-policy-list/ike-policy[name='Branch']",
                                                "<ike-policy><name>Branch</name><local-cert><local-if>External"
                                                "</local-if></local-cert></ike-policy>");
    unsetenv("SKIP_VALIDATION");
    ASSERT_EQ(rewritten, 0) << messages();
    EXPECT_FALSE(stored_user_named(validators::USER_GATEWAY, "Trusted"));
    store_under("/profile/one-to-one-nat-list",
                "<one-to-one-nat><interface>Trusted</interface><real-address>10.0.1.9</real-address></one-to-one-nat>");
    EXPECT_TRUE(stored_user_named(validators::USER_ONE_TO_ONE_NAT, "Trusted"));
    const char *const kTrusted = "/profile/interface-list/interface[name='Trusted']";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete_direct(0, kTrusted));
    EXPECT_TRUE(has_error(0, "Interface Trusted cannot be deleted because it is used by 10.0.1.9.")) << messages();
    ASSERT_EQ(mgmtapi_delete_direct(0, "/profile/one-to-one-nat-list/one-to-one-nat"), 0) << messages();
    EXPECT_FALSE(stored_user_named(validators::USER_ONE_TO_ONE_NAT, "Trusted"));
    EXPECT_EQ(mgmtapi_delete_direct(0, kTrusted), 0) << messages();
    mgmtapi_close(0);
}
