// The builders and lookups of the VPN and policy handlers, through the kit
// and the C interface, on the project's schemas.
#include "mgmtapi/services/vpn_builders.h"

#include <cstring>

#include "core_fixture.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

const char *const kBothQuotes = "it's \"ours\"";

std::string text(const mgmt_text &t) { return t.text ? t.text : "<none>"; }

template <typename T>
std::vector<const T *> items(const mgmt_list &list) {
    std::vector<const T *> out;
    for (const mgmt_list_node *n = list.head; n != nullptr; n = n->next) out.push_back(static_cast<const T *>(n->data));
    return out;
}

std::string element(const char *name, const std::string &value) {
    return std::string("<") + name + ">" + value + "</" + name + ">";
}

// XML-escaped, for names that hold quote characters.
std::string escaped(const std::string &value) {
    std::string out;
    for (char c : value) {
        if (c == '"') out += "&quot;";
        else if (c == '\'') out += "&apos;";
        else if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else out += c;
    }
    return out;
}

std::string ike_action(const std::string &name, int mode) {
    return "<ike-action>" + element("name", escaped(name)) + element("mode", std::to_string(mode)) +
           "<nat-t-config><nat-t-enabled>1</nat-t-enabled></nat-t-config><pfs>0</pfs><xauth>1</xauth>"
           "<ike-transform><member><auth-method>1</auth-method><dh-group>14</dh-group><encryp-algm>7</encryp-algm>"
           "<auth-algm>4</auth-algm><lifetime>8</lifetime><life-length>0</life-length></member></ike-transform>"
           "</ike-action>";
}

std::string ike_policy(const std::string &name, const std::string &action, const std::string &peer,
                       const std::string &peer_id = "Any", const std::string &local_if = "External") {
    return "<ike-policy>" + element("name", escaped(name)) + element("peer-addr", escaped(peer)) +
           element("ike-action", escaped(action)) + "<peer-auth><peer-auth-mask>1</peer-auth-mask>" +
           element("ip-addr", escaped(peer_id)) + "</peer-auth><local-cert><local-id-type>0</local-id-type>" +
           "<local-id-data/>" + element("local-if", escaped(local_if)) + "</local-cert>" +
           "<keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max>"
           "<dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric>"
           "<vpn-type>2</vpn-type><auto-start>1</auto-start></ike-policy>";
}

class VpnBuilders : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
        unsetenv("MGMTAPI_DEFAULT_PSK");
    }
    void TearDown() override {
        unsetenv("MGMTAPI_DEFAULT_PSK");
        CoreTest::TearDown();
    }
    void start_with(const std::string &body, const std::string &system = "") {
        ASSERT_EQ(start(config_with(body, system)), 0);
        mgmtapi_free_errs(0);
    }
};

// ---- The default IKEv2 gateway and its shared action ---------------------------------

TEST_F(VpnBuilders, TheDefaultGatewayIsAddedOnceAtTheEndWithTheKeySetting) {
    start_with("<ike-action-list>" + ike_action("a1", 2) + ike_action("ike2_shared_action", 0) +
               "</ike-action-list><ike-policy-list>" + ike_policy("first", "a1", "Any") + "</ike-policy-list>");
    ASSERT_EQ(default_ikev2_gateway_create(0), 0) << ::testing::PrintToString(error_texts(0));
    EXPECT_EQ(get("/profile/ike-policy-list/ike-policy[last()]/name/text()"), "QV Default IKEv2 Gateway");
    EXPECT_EQ(get("/profile/ike-policy-list/ike-policy[last()]/ike-action/text()"), "ike2_shared_action");
    EXPECT_EQ(get("/profile/ike-policy-list/ike-policy[last()]/local-cert/psk/text()"),
              "+3E0C61F7A25D8B94C0E72F16D5A83B09E4C7F20A61D58E73")
        << "the shipped value of the setting";
    for (const char *path : {"description/text()", "property/text()", "version/text()", "enabled/text()",
                             "peer-addr/text()", "peer-auth/ip-addr/text()", "local-cert/rsa-id-type/text()",
                             "local-cert/psk-hex/text()", "local-cert/local-if/text()", "keep-alive-max/text()",
                             "vpn-type/text()"}) {
        SCOPED_TRACE(path);
        EXPECT_NE(get((std::string("/profile/ike-policy-list/ike-policy[2]/") + path).c_str()), "<null>");
    }
    EXPECT_EQ(get("/profile/ike-policy-list/ike-policy[2]/property/text()"), "16");
    EXPECT_EQ(get("/profile/ike-policy-list/ike-policy[2]/keep-alive-max/text()"), "3") << "the initialiser's";
    EXPECT_EQ(kit::count(0, "/profile/ike-policy-list/ike-policy[2]/local-cert/rsa-cert"), 1);
    EXPECT_EQ(kit::count(0, "/profile/ike-policy-list/ike-policy[2]/local-cert/dsa-cert"), 1);
    EXPECT_EQ(kit::count(0, "/profile/ike-policy-list/ike-policy[2]/local-cert/rsa-id"), 0) << "only what is set";
    EXPECT_EQ(kit::count(0, "/profile/ike-policy-list/ike-policy[2]/virtual-if"), 0);
    EXPECT_NE(change_log().find("QV Default IKEv2 Gateway"), std::string::npos) << "a logged public add";

    std::string before = get("/profile/ike-policy-list");
    EXPECT_EQ(default_ikev2_gateway_create(0), 0);
    EXPECT_EQ(get("/profile/ike-policy-list"), before) << "present: nothing changes";
}

TEST_F(VpnBuilders, TheGatewayKeyComesFromTheSetting) {
    setenv("MGMTAPI_DEFAULT_PSK", "+00112233445566778899AABBCCDDEEFF0011223344556677", 1);
    start_with("<ike-action-list>" + ike_action("ike2_shared_action", 0) + "</ike-action-list><ike-policy-list/>");
    ASSERT_EQ(default_ikev2_gateway_create(0), 0);
    EXPECT_EQ(get("/profile/ike-policy-list/ike-policy/local-cert/psk/text()"),
              "+00112233445566778899AABBCCDDEEFF0011223344556677");
}

TEST_F(VpnBuilders, TheGatewayIsRefusedWhereTheListIsMissing) {
    start_with("");
    EXPECT_EQ(default_ikev2_gateway_create(0), -1);
    EXPECT_FALSE(error_texts(0).empty());
}

TEST_F(VpnBuilders, TheSharedActionIsBuiltWhenAbsentAndReadWhenStored) {
    start_with("<ike-action-list/>");
    kit::record<Ike_Action_Type> action(KIT_BINDING(ike_action), "ike-action");
    ASSERT_EQ(ike2_shared_action_get(0, action.get()), 0);
    EXPECT_EQ(text(action->name), "ike2_shared_action");
    EXPECT_EQ(action->property, 16);
    EXPECT_EQ(action->mode, 0);
    EXPECT_EQ(action->xauth, 1);
    EXPECT_EQ(action->nat_t_config.nat_t_keep_alive, 20);
    std::vector<const Ike_Transform_Type_member *> t = items<Ike_Transform_Type_member>(action->ike_transform._elemList);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]->encryp_algm, 20);
    EXPECT_EQ(t[1]->encryp_algm, 7);
    for (const auto *m : t) {
        EXPECT_EQ(m->prf_algm, 5);
        EXPECT_EQ(m->encryp_key_len, 32);
        EXPECT_EQ(m->dh_group, 19);
        EXPECT_TRUE(m->presence & (1u << 3)) << "key length present";
    }
    std::optional<std::string> xml = action.encode();
    ASSERT_TRUE(xml);
    EXPECT_EQ(mgmtapi_validate(0, "/profile/ike-action-list", xml->c_str()), 0)
        << *xml << ::testing::PrintToString(error_texts(0));
    EXPECT_EQ(get("/profile/ike-action-list"), "<ike-action-list/>") << "nothing is written";

    std::string main_mode = *xml;
    size_t mode = main_mode.find("<mode>0</mode>");
    ASSERT_NE(mode, std::string::npos);
    main_mode.replace(mode, 14, "<mode>2</mode>");
    ASSERT_EQ(kit::add(0, "/profile/ike-action-list", main_mode), 0);
    kit::record<Ike_Action_Type> stored(KIT_BINDING(ike_action), "ike-action");
    ASSERT_EQ(ike2_shared_action_get(0, stored.get()), 0);
    EXPECT_EQ(stored->mode, 2) << "the stored action is what is read";
    EXPECT_EQ(ike2_shared_action_get(0, nullptr), -1);
}

TEST_F(VpnBuilders, TransformsTakeTheKeyLengthAndPrfOfTheirAlgorithms) {
    start_with("");
    struct {
        int encryption, key_length, auth;
        bool key_present;
        int prf;
    } cases[] = {
        {20, 32, 0, true, 5}, {7, 16, 4, true, 5}, {7, 32, 1, true, 1}, {20, 16, 2, true, 2},
        {5, 24, 5, false, 6}, {3, 32, 6, false, 7}, {1, 8, 0, false, -1},
    };
    kit::record<Ike_Action_Type> action(KIT_BINDING(ike_action), "ike-action");
    for (const auto &c : cases) ASSERT_EQ(ike_transform_append(&action->ike_transform, c.encryption, c.key_length, 14, c.auth), 0);
    std::vector<const Ike_Transform_Type_member *> t = items<Ike_Transform_Type_member>(action->ike_transform._elemList);
    ASSERT_EQ(t.size(), std::size(cases));
    for (size_t i = 0; i < t.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i]->auth_method, 1);
        EXPECT_EQ(t[i]->dh_group, 14);
        EXPECT_EQ(t[i]->prf_algm, cases[i].prf);
        EXPECT_EQ((t[i]->presence & (1u << 3)) != 0, cases[i].key_present);
        if (cases[i].key_present) {
            EXPECT_EQ(t[i]->encryp_key_len, cases[i].key_length);
        }
        EXPECT_EQ(t[i]->time_unit, 1);
        EXPECT_EQ(t[i]->lifetime, 24u);
    }
    EXPECT_EQ(ike_transform_append(nullptr, 7, 32, 14, 4), -1);
}

// ---- Gateway conflicts ---------------------------------------------------------------

class GatewayConflicts : public VpnBuilders {
protected:
    void SetUp() override {
        VpnBuilders::SetUp();
        start_with("<ike-action-list>" + ike_action("mine", 6) + ike_action(kBothQuotes, 6) + ike_action("aggr", 4) +
                   ike_action("main", 2) + ike_action("main2", 2) + "</ike-action-list><ike-policy-list>" +
                   ike_policy("on-mine", "mine", "Any") + ike_policy("fallback gw", kBothQuotes, "Any") +
                   ike_policy("aggr gw", "aggr", "peer.example", "203.0.113.9", "Ext \"1\"") +
                   ike_policy("main gw", "main", "Any") + "</ike-policy-list>");
    }
    // A gateway being written.
    void fill(Ike_Policy_Type *p, const char *action, const char *peer_id, const char *local_if) {
        p->ike_action.text = kit::heap_strdup(action);
        p->peer_addr.text = kit::heap_strdup("peer.example");
        p->peer_auth.peer_id.tag = 1;
        p->peer_auth.peer_id.u.ip_addr.text = kit::heap_strdup(peer_id);
        p->local_cert.local_if.text = kit::heap_strdup(local_if);
    }
};

TEST_F(GatewayConflicts, EachLookupFindsTheFirstConflictingGatewayAndSaysWhy) {
    kit::record<Ike_Policy_Type> p(KIT_BINDING(ike_policy), "ike-policy");
    fill(p.get(), "mine", "203.0.113.9", "Ext \"1\"");

    EXPECT_EQ(ike_gateway_fallback_conflict(0, p.get()), std::optional<std::string>("fallback gw"))
        << "an action name with both quotes is matched exactly; the record's own action is skipped";
    EXPECT_TRUE(has_error(0, "There is ike-policy fallback gw with Main fallback to Aggressive mode and same peer "
                             "addr:peer.example"));
    EXPECT_EQ(ike_gateway_aggressive_conflict(0, p.get()), std::optional<std::string>("aggr gw"));
    EXPECT_TRUE(has_error(0, "There is ike-policy aggr gw with Aggressive mode and same local gateway:Ext \"1\" "
                             "remote gateway:peer.example"));
    EXPECT_EQ(ike_gateway_main_dynamic_conflict(0, p.get()), std::optional<std::string>("main gw"));
    EXPECT_TRUE(has_error(0, "There is ike-policy main gw with main mode and dynamic peer ip."));
    EXPECT_TRUE(has_code(0, 1));
}

TEST_F(GatewayConflicts, NothingConflictsWhenOnlyTheGatewaysOwnActionOrOtherEndpointsMatch) {
    kit::record<Ike_Policy_Type> p(KIT_BINDING(ike_policy), "ike-policy");
    fill(p.get(), kBothQuotes, "198.51.100.1", "Ext \"1\"");
    EXPECT_EQ(ike_gateway_fallback_conflict(0, p.get()), std::optional<std::string>("on-mine"))
        << "the other fallback action";
    EXPECT_EQ(ike_gateway_aggressive_conflict(0, p.get()), std::nullopt) << "another peer identity";

    kit::record<Ike_Policy_Type> q(KIT_BINDING(ike_policy), "ike-policy");
    fill(q.get(), "main", "203.0.113.9", "Ext 1");
    EXPECT_EQ(ike_gateway_aggressive_conflict(0, q.get()), std::nullopt) << "another local interface";
    mgmtapi_free_errs(0);
    EXPECT_EQ(ike_gateway_main_dynamic_conflict(0, q.get()), std::nullopt)
        << "its own action does not count; main2 has no dynamic gateway";
    EXPECT_TRUE(error_texts(0).empty());
    EXPECT_EQ(ike_gateway_main_dynamic_conflict(0, nullptr), std::nullopt);
}

TEST_F(GatewayConflicts, TheAggressiveEndpointIsComparedByTheGatewaysPeerAddressOnly) {
    // A peer named by another kind of identity holding the same text as a
    // stored gateway's peer address names no address at all.
    for (int kind : {2, 3, 4}) {
        kit::record<Ike_Policy_Type> p(KIT_BINDING(ike_policy), "ike-policy");
        fill(p.get(), "mine", "203.0.113.9", "Ext \"1\"");
        p->peer_auth.peer_id.tag = kind;
        EXPECT_EQ(ike_gateway_aggressive_conflict(0, p.get()), std::nullopt) << "identity kind " << kind;
    }
}

TEST_F(GatewayConflicts, VpnTypeOfAGatewayByName) {
    EXPECT_EQ(ike_policy_vpn_type(0, "main gw"), 2);
    ASSERT_EQ(kit::add(0, "/profile/ike-policy-list", ike_policy(kBothQuotes, "main", "Any", "Any", "Any-External")), 0);
    EXPECT_EQ(ike_policy_vpn_type(0, kBothQuotes), 2);
    EXPECT_EQ(ike_policy_vpn_type(0, "it's"), -1);
    EXPECT_EQ(ike_policy_vpn_type(0, nullptr), -1);
}

// ---- Auth groups and deletions by name ----------------------------------------------------

std::string auth_group(const std::string &name) {
    return "<auth-group>" + element("name", escaped(name)) + "</auth-group>";
}
std::string user_group(const std::string &name) {
    return "<user-group>" + element("name", escaped(name)) + "</user-group>";
}

// An abstract policy with the members its schema requires.
std::string abs_policy(const std::string &name) {
    return "<abs-policy><name>" + name + "</name><service>Any</service><type>Firewall</type><enabled>true</enabled>"
           "<firewall>Allow</firewall><settings><proxy></proxy><apply-one-to-one-nat-rules>true"
           "</apply-one-to-one-nat-rules><apply-dnat-global>true</apply-dnat-global><apply-dnat-all-traffic>false"
           "</apply-dnat-all-traffic><dnat-src-ip></dnat-src-ip><qos-marking><marking-field>1</marking-field>"
           "<marking-method><marking-type>0</marking-type></marking-method><priority-method>0</priority-method>"
           "</qos-marking><schedule>Always</schedule><auto-block-enabled>false</auto-block-enabled><log-enabled>true"
           "</log-enabled><snmp-enabled>false</snmp-enabled><notification-enabled>false</notification-enabled>"
           "<ips-monitor-enabled>false</ips-monitor-enabled><idle-timeout>0</idle-timeout>"
           "<using-global-sticky-setting>1</using-global-sticky-setting><policy-sticky-timer>0</policy-sticky-timer>"
           "</settings></abs-policy>";
}

class VpnGroups : public VpnBuilders {
protected:
    void SetUp() override {
        VpnBuilders::SetUp();
        start_with("<auth-group-list>" + auth_group("SSLVPN-Users") + auth_group("L2TP-Users") +
                       auth_group("IKEv2-Users") + "</auth-group-list><user-group-list>" + user_group("SSLVPN-Users") +
                       user_group("L2TP-Users") + user_group("IKEv2-Users") +
                       "</user-group-list><l2tp-list><l2tp><name>L2TP</name><ppp><auth-domain-list>"
                       "<auth-domain>Kelbryn-DB</auth-domain></auth-domain-list></ppp></l2tp></l2tp-list>"
                       "<abs-policy-list>" + abs_policy("it's") + abs_policy(escaped(kBothQuotes)) +
                       "</abs-policy-list>");
    }
};

TEST_F(VpnGroups, AnAuthGroupForOneUserOrGroupIsAddedOnce) {
    ASSERT_EQ(vpn_auth_group_add(0, kBothQuotes, 1), 0) << ::testing::PrintToString(error_texts(0));
    ASSERT_EQ(vpn_auth_group_add(0, "Sales", 2), 0);
    kit::built_xpath mine = kit::xpath("/profile/auth-group-list/auth-group[name={}]", kBothQuotes);
    EXPECT_EQ(kit::get_direct(0, *mine + "/auth-group-item/item/user-id/text()"), std::optional<std::string>(kBothQuotes));
    EXPECT_EQ(get("/profile/auth-group-list/auth-group[name='Sales']/auth-group-item/item/membership-id/text()"),
              "Sales");
    EXPECT_EQ(get("/profile/auth-group-list/auth-group[name='Sales']/auth-group-item/item/type/text()"), "2");
    EXPECT_EQ(get("/profile/auth-group-list/auth-group[name='Sales']/property/text()"), "0");

    int before = kit::count(0, "/profile/auth-group-list/auth-group");
    EXPECT_EQ(vpn_auth_group_add(0, "Sales", 1), 0) << "present: nothing is written";
    EXPECT_EQ(kit::count(0, "/profile/auth-group-list/auth-group"), before);
    EXPECT_EQ(vpn_auth_group_add(0, nullptr, 1), -1);
    EXPECT_EQ(vpn_auth_group_add(0, "Other", 3), -1) << "only users and groups";
}

TEST_F(VpnGroups, DeletingAnAuthGroupRunsAsADeleteAndRestoresTheOperation) {
    kit::set_operation(0, kit::OP_UPDATE);
    EXPECT_EQ(vpn_auth_group_delete(0, "missing"), 0);
    EXPECT_EQ(vpn_auth_group_delete(0, nullptr), 0);
    ASSERT_EQ(vpn_auth_group_add(0, kBothQuotes, 1), 0);
    kit::set_operation(0, kit::OP_UPDATE);
    EXPECT_EQ(vpn_auth_group_delete(0, kBothQuotes), 0);
    EXPECT_EQ(kit::operation(0), kit::OP_UPDATE);
    EXPECT_EQ(kit::count(0, *kit::xpath("/profile/auth-group-list/auth-group[name={}]", kBothQuotes)), 0);
    EXPECT_EQ(kit::count(0, "/profile/auth-group-list/auth-group"), 3) << "the others stay";
}

TEST_F(VpnGroups, VpnGroupsKeepTheirUserGroupUnlessTheyUseTheLocalDatabase) {
    struct {
        const char *name;
        int answer;
        bool user_group_kept;
    } cases[] = {
        {"SSLVPN-Users", 0, true},
        {"L2TP-Users", 0, false},   // the L2TP object authenticates with the local database
        {"IKEv2-Users", 0, true},   // no IKEv2 mobile VPN group uses it
        {"Missing", -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vpn_groups_delete_by_name(0, c.name), c.answer);
        EXPECT_FALSE(kit::exists(0, *kit::xpath("/profile/auth-group-list/auth-group[name={}]", c.name)));
        EXPECT_EQ(kit::exists(0, *kit::xpath("/profile/user-group-list/user-group[name={}]", c.name)),
                  c.user_group_kept && std::strcmp(c.name, "Missing") != 0);
    }
    EXPECT_EQ(vpn_groups_delete_by_name(0, nullptr), -1);
    EXPECT_EQ(vpn_group_uses_local_db(0, "L2TP-Users"), 0);
    EXPECT_EQ(vpn_group_uses_local_db(0, "IKEv2-Users"), 1);
    EXPECT_EQ(vpn_group_uses_local_db(0, "SSLVPN-Users"), 1);
}

TEST_F(VpnGroups, AnAbstractPolicyIsDeletedByItsExactName) {
    EXPECT_EQ(abs_policy_delete_by_name(0, kBothQuotes), 0);
    EXPECT_EQ(get("/profile/abs-policy-list/abs-policy/name/text()"), "it's") << "only that policy";
    EXPECT_EQ(abs_policy_delete_by_name(0, kBothQuotes), -1) << "gone";
    EXPECT_EQ(abs_policy_delete_by_name(0, nullptr), -1);
}

// ---- Members and policy defaults -------------------------------------------------

TEST_F(VpnBuilders, ANewPolicyWithItsMembersIsValidForTheSchema) {
    start_with("<abs-policy-list/><service-list><service><name>HTTP</name><idle-timeout>0</idle-timeout></service>"
               "</service-list><alias-list><alias><name>Any-Trusted</name><property>4</property><alias-member-list>"
               "<alias-member><type>1</type><user>Any</user><address>Any</address><interface>Any-Trusted</interface>"
               "</alias-member></alias-member-list></alias></alias-list>");
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    ASSERT_EQ(abs_policy_defaults_set(policy.get(), kBothQuotes, "HTTP"), 0);
    Abs_Alias_Member_List_Type *from = &policy->abs_from_alias_member_list;
    Abs_Alias_Member_List_Type *to = &policy->abs_to_alias_member_list;
    policy->presence |= (1u << 6) | (1u << 7);
    EXPECT_EQ(policy_member_list_add(from, "Any-Trusted"), 0);
    EXPECT_EQ(policy_member_list_add(from, "Any-Trusted"), 0);
    EXPECT_EQ(from->_elemList.count, 1u) << "one member per alias name";
    EXPECT_EQ(member_list_has_alias(from, "Any-Trusted"), 1);
    EXPECT_EQ(member_list_has_alias(from, "Any"), 0);
    EXPECT_EQ(host_member_list_add(from, "10.0.0.1"), 0);
    EXPECT_EQ(user_member_list_add(to, "SSLVPN-Users"), 0);
    EXPECT_EQ(from->_elemList.count, 2u);

    std::optional<std::string> xml = policy.encode();
    ASSERT_TRUE(xml);
    for (const char *expected :
         {"<service>HTTP</service>", "<type>Firewall</type>", "<enabled>true</enabled>", "<firewall>Allow</firewall>",
          "<reject-action>TCP_RST</reject-action>", "<traffic-type>1</traffic-type>",
          "<alias-name>Any-Trusted</alias-name>", "<host-ip-addr>10.0.0.1</host-ip-addr>", "<user>SSLVPN-Users</user>",
          "<address>Any</address>", "<interface>Any</interface>", "<schedule>Always On</schedule>",
          "<apply-dnat-all-traffic>false</apply-dnat-all-traffic>", "<dnat-src-ip>0.0.0.0</dnat-src-ip>",
          "<connection-rate>0</connection-rate>", "<using-global-sticky-setting>1</using-global-sticky-setting>",
          "<dscp-value>0</dscp-value>"}) {
        EXPECT_NE(xml->find(expected), std::string::npos) << expected << "\n" << *xml;
    }
    EXPECT_EQ(mgmtapi_validate(0, "/profile/abs-policy-list", xml->c_str()), 0)
        << *xml << ::testing::PrintToString(error_texts(0));
}

TEST_F(VpnBuilders, MemberAndDefaultBuildersRefuseMissingArguments) {
    start_with("");
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    Abs_Alias_Member_List_Type *list = &policy->abs_from_alias_member_list;
    EXPECT_EQ(abs_policy_defaults_set(policy.get(), nullptr, "HTTP"), -1);
    EXPECT_EQ(abs_policy_defaults_set(policy.get(), "p", nullptr), -1);
    EXPECT_EQ(abs_policy_defaults_set(nullptr, "p", "HTTP"), -1);
    EXPECT_EQ(policy_member_list_add(list, nullptr), -1);
    EXPECT_EQ(policy_member_list_add(nullptr, "a"), -1);
    EXPECT_EQ(host_member_list_add(list, nullptr), -1);
    EXPECT_EQ(user_member_list_add(nullptr, "u"), -1);
    EXPECT_EQ(list->_elemList.count, 0u);
}

}  // namespace
