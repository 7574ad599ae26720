/*
 * Runs the network queries against small configurations and compares their answers, error texts
 * and codes. Most tests build interface XML with the helpers, load it into session 0 and then
 * query or change the static bindings of that session. A table-driven test loads afresh for each
 * configuration, so no case sees the bindings or errors of the one before. The interface module
 * tests instead replace the platform's port table and module check, which has to happen before the
 * session starts. Note that several queries answer 0 for yes and -1 for no.
 */
#include "mgmtapi/services/network_queries.h"

#include <cstring>

#include "core_fixture.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/support/interface_modules.h"
#include "mgmtapi/core/support/xml_input.h"

namespace {

// A physical interface item.
std::string physical(const std::string &name, int number, int zone, int enabled, const std::string &extra = "") {
    return "<interface><name>" + name + "</name><if-item-list><item><item-type>1</item-type><physical-if><if-num>" +
           std::to_string(number) + "</if-num><if-dev-name>eth" + std::to_string(number) +
           "</if-dev-name><if-property>" + std::to_string(zone) + "</if-property><enabled>" +
           std::to_string(enabled) + "</enabled>" + extra + "</physical-if></item></if-item-list></interface>";
}

std::string interfaces(const std::string &items) { return "<interface-list>" + items + "</interface-list>"; }

class NetworkTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Set before load() starts a session; the last argument makes it replace a value already
        // in the environment.
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
    }

    void load(const std::string &body, const std::string &system = "") {
        ASSERT_EQ(start(config_with(body, system)), 0);
        // Drops whatever the start reported, so that the error checks that follow see only
        // messages from the calls under test.
        mgmtapi_free_errs(0);
    }
};

TEST_F(NetworkTest, TheNetworkModeFollowsTheDropInSetting) {
    // Drop-in has three answers: 0 when there is no setting, 1 when it is on and 2 when it is
    // explicitly off. Bridge mode needs that explicit 0, so an empty transparent-mode element is
    // neither.
    struct {
        const char *system;
        int drop_in, bridge;
    } cases[] = {
        {"", 0, 0},
        {"<transparent-mode/>", 0, 0},
        {"<transparent-mode><drop-in-mode>1</drop-in-mode></transparent-mode>", 1, 0},
        {"<transparent-mode><drop-in-mode>0</drop-in-mode></transparent-mode>", 2, 1},
    };
    for (const auto &c : cases) {
        load("", c.system);
        EXPECT_EQ(drop_in_mode_enabled(0), c.drop_in) << c.system;
        EXPECT_EQ(bridge_mode_enabled(0), c.bridge) << c.system;
    }
}

TEST_F(NetworkTest, WirelessInterfacesAreRefusedInDropInMode) {
    // The name holds both kinds of quote, which a single XPath 1.0 string literal cannot, so a
    // lookup that merely wraps the name in quotes would fail here.
    const std::string wireless =
        "<interface><name>w'i\"fi</name><if-item-list><item><item-type>7</item-type><wireless-if><enable>1</enable>"
        "</wireless-if></item></if-item-list></interface>";
    load(interfaces(wireless + physical("lan", 1, 1, 1)),
         "<transparent-mode><drop-in-mode>1</drop-in-mode></transparent-mode>");
    EXPECT_EQ(drop_in_wireless_check(0, "lan"), 0);
    // Only a prefix of the wireless name, so it matches no interface and passes. Both accepted
    // calls must also leave the error list empty.
    EXPECT_EQ(drop_in_wireless_check(0, "w'i"), 0);
    EXPECT_TRUE(error_texts(0).empty());
    EXPECT_EQ(drop_in_wireless_check(0, "w'i\"fi"), -1);
    EXPECT_TRUE(has_error(0, "Wireless is not supported in Drop-In mode. You cannot use a wireless interface in this "
                             "configuration."));
    EXPECT_TRUE(has_code(0, 453));
    EXPECT_EQ(drop_in_wireless_check(0, nullptr), -1);

    load(interfaces(wireless), "<transparent-mode><drop-in-mode>0</drop-in-mode></transparent-mode>");
    EXPECT_EQ(drop_in_wireless_check(0, "w'i\"fi"), 0) << "bridge mode allows wireless";
}

TEST_F(NetworkTest, BridgeSettingsOfATransparentModeRecord) {
    const uint32_t external = 1u << 0, node = 1u << 1, ip6 = 1u << 2, drop_in = 1u << 9;
    // The external test needs its own bit, the drop-in bit, type 2 and a drop-in mode of 0. The
    // IPv6 test needs the node and ip6 bits and a node type other than 0, and fails only when
    // drop-in is switched on. A missing drop-in setting therefore fails the first test but not the
    // second.
    struct {
        uint32_t presence;
        int external_type, node_type, drop_in_mode;
        int external_test, ipv6;
    } cases[] = {
        {external | drop_in, 2, 0, 0, 1, 0},
        {external | drop_in, 2, 0, 1, 0, 0},
        {external, 2, 0, 0, 0, 0},  // no drop-in setting: not bridge mode for this test
        {external | drop_in, 1, 0, 0, 0, 0},
        {node | ip6, 0, 1, 0, 0, 1},
        {node | ip6 | drop_in, 0, 2, 0, 0, 1},
        {node | ip6 | drop_in, 0, 2, 1, 0, 0},
        {node | ip6, 0, 0, 0, 0, 0},
        {node, 0, 1, 0, 0, 0},
    };
    for (const auto &c : cases) {
        // Value-initialised, so the fields a case does not set are zero rather than left over.
        Transparent_Mode_Type mode{};
        mode.presence = c.presence;
        mode.external_type = static_cast<uint8_t>(c.external_type);
        mode.ip_node_type = static_cast<uint16_t>(c.node_type);
        mode.drop_in_mode = c.drop_in_mode;
        EXPECT_EQ(bridge_external_type_test(mode), c.external_test) << c.presence;
        EXPECT_EQ(bridge_ipv6_enabled(mode), c.ipv6) << c.presence;
    }
}

TEST_F(NetworkTest, StaticBindingsOfTheDropInGateway) {
    const std::string bound = "<static-bind-ip-list><static-bind-ip><ip>10.0.0.5</ip><if-dev-name>eth1</if-dev-name>"
                              "</static-bind-ip></static-bind-ip-list>";
    // The start-up sections hold an empty list; the test's replaces it.
    load(interfaces(physical("ext", 0, 2, 1) + physical("lan", 1, 1, 1)),
         "<transparent-mode><system-ip>10.0.0.2</system-ip><system-netmask>255.255.255.0</system-netmask>"
         "<drop-in-mode>1</drop-in-mode></transparent-mode>");
    // The binding is stored and committed up front, because the check on the change log below
    // expects an empty partial update and should reflect the add alone.
    ASSERT_EQ(mgmtapi_update_direct(0, "/profile/system-parameters/static-bind-ip-list", bound.c_str()), 0);
    ASSERT_EQ(mgmtapi_commit(0), 0);

    EXPECT_EQ(static_bind_ip_add(0, "10.0.0.5", 1, "eth1"), 0) << "bound already";
    EXPECT_EQ(change_log(), "<?xml version=\"1.0\"?>\n<partial-update/>\n") << "nothing changed";
    EXPECT_EQ(static_bind_ip_add(0, "10.0.0.6", 1, "eth1"), 0);
    EXPECT_EQ(get("/profile/system-parameters/static-bind-ip-list/static-bind-ip[ip='10.0.0.6']/if-dev-name/text()"),
              "eth1");
    EXPECT_EQ(get("/profile/system-parameters/static-bind-ip-list/static-bind-ip[ip='10.0.0.6']/if-num/text()"), "1");
    EXPECT_EQ(get("/profile/system-parameters/static-bind-ip-list/static-bind-ip[1]/ip/text()"), "10.0.0.5");

    EXPECT_EQ(static_bind_ip_add(0, "10.0.0.7", -1, "eth1"), -1);
    EXPECT_EQ(static_bind_ip_add(0, "10.0.0.7", 70000, "eth1"), -1) << "a number the binding cannot hold";
    EXPECT_EQ(static_bind_ip_add(0, "10.0.0.7", 1, nullptr), -1);
    // The three refused calls above must store nothing, so the count stays at the two accepted
    // addresses.
    EXPECT_EQ(xpath_count(0, "/profile/system-parameters/static-bind-ip-list/static-bind-ip"), 2);

    // A second enabled external interface refuses before the bindings are read.
    load(interfaces(physical("ext", 0, 2, 1) + physical("ext2", 1, 2, 1)));
    // This very address was accepted under the first configuration; now the interface check
    // refuses it, and the IPv6 call below refuses likewise.
    EXPECT_EQ(static_bind_ip_add(0, "10.0.0.5", 1, "eth1"), -1);
    EXPECT_TRUE(has_error(0, "In drop-in mode, there can only be one external interface."));
    EXPECT_TRUE(has_code(0, 28));
    EXPECT_EQ(static_bind_ip6_add(0, "2001:db8::5", 1, "eth1"), -1);
}

TEST_F(NetworkTest, TheBridgeGatewayIsBoundToTheFirstUsableInterface) {
    // An enabled external interface wins over list order: eth4 is chosen although eth1 comes
    // first. If the external one is disabled, the enabled eth3 takes its place, and with nothing
    // enabled the bind is refused.
    struct {
        std::string interfaces;
        const char *device;  // nullptr: refused
    } cases[] = {
        {physical("lan", 1, 1, 1) + physical("ext", 4, 2, 1), "eth4"},
        {physical("ext", 4, 2, 0) + physical("lan", 3, 1, 1), "eth3"},
        {physical("ext", 4, 2, 0) + physical("lan", 3, 1, 0), nullptr},
    };
    // Bridge mode with IPv6, so that a bound host may go again.
    const std::string bridge =
        "<transparent-mode><ip-node-type>IP4_6</ip-node-type><system-ip6><ip6-addr>2001:db8::2/64</ip6-addr>"
        "<autoconf>0</autoconf><dhcp6-client>0</dhcp6-client><dhcp6-client-rapid-commit>0</dhcp6-client-rapid-commit>"
        "</system-ip6><drop-in-mode>0</drop-in-mode></transparent-mode>";
    for (const auto &c : cases) {
        load(interfaces(c.interfaces), bridge);
        int result = bridge_gateway_ip6_bind(0, "2001:db8::1");
        if (c.device == nullptr) {
            EXPECT_EQ(result, -1);
            // Compares the whole list, so the texts must come in this order with nothing else
            // between them. That works because load() cleared the start-up messages.
            EXPECT_EQ(error_texts(0),
                      (std::vector<std::string>{"Drop-in/bride mode is not allowed when all interfaces are disabled.",
                                                "Drop-in and bridge mode need at least one enabled interface and at "
                                                "most one external interface.",
                                                "failed to add static-bind-ip6-list entry for bridge default gateway."}));
            EXPECT_TRUE(has_code(0, 28));
            continue;
        }
        ASSERT_EQ(result, 0) << c.device;
        EXPECT_EQ(get("/profile/system-parameters/static-bind-ip6-list/static-bind-ip6[ip6='2001:db8::1']/"
                      "if-dev-name/text()"),
                  c.device);
        // Binding the same host again succeeds without a second entry. Deleting is stricter:
        // removing a host that is already gone is refused.
        EXPECT_EQ(bridge_gateway_ip6_bind(0, "2001:db8::1"), 0) << "bound already";
        EXPECT_EQ(xpath_count(0, "/profile/system-parameters/static-bind-ip6-list/static-bind-ip6"), 1);
        EXPECT_EQ(static_bind_ip6_delete(0, "2001:db8::1"), 0);
        EXPECT_EQ(static_bind_ip6_delete(0, "2001:db8::1"), -1);
    }
    // The last case of the loop was refused and left the very text checked below, so without
    // clearing the list that check would pass even if the null host reported nothing.
    mgmtapi_free_errs(0);
    EXPECT_EQ(bridge_gateway_ip6_bind(0, nullptr), -1);
    EXPECT_TRUE(has_error(0, "failed to add static-bind-ip6-list entry for bridge default gateway."));
}

TEST_F(NetworkTest, DynamicExternalInterfacesAndDnsServers) {
    const std::string dhcp = "<external-if><external-type>2</external-type></external-if>";
    const std::string fixed = "<external-if><external-type>1</external-type></external-if>";
    const std::string dns = "<dns-server-list><dns-entry>10.0.0.53</dns-entry></dns-server-list>";
    // The dynamic check answers 0 when it finds an interface and -1 when not, while the other two
    // answer 1 for yes. An external VLAN counts like a physical interface, a modem item counts
    // without any external type, and a disabled interface does not count. With a fixed address, a
    // DNS server alone is enough for the combined query.
    struct {
        std::string interfaces, system;
        int dynamic, dns, either;
    } cases[] = {
        {physical("ext", 0, 2, 1, dhcp), "", 0, 0, 1},
        {physical("ext", 0, 2, 0, dhcp), "", -1, 0, 0},  // disabled
        {physical("ext", 0, 2, 1, fixed), "", -1, 0, 0},
        {physical("ext", 0, 2, 1, fixed), dns, -1, 1, 1},
        {"<interface><name>v</name><if-item-list><item><item-type>2</item-type><vlan-if><vif-property>2"
         "</vif-property>" + dhcp + "</vlan-if></item></if-item-list></interface>",
         "", 0, 0, 1},
        {"<interface><name>m</name><if-item-list><item><item-type>8</item-type><modem/></item></if-item-list>"
         "</interface>",
         "", 0, 0, 1},
    };
    for (const auto &c : cases) {
        load(interfaces(c.interfaces), c.system);
        EXPECT_EQ(dynamic_external_interface_check(0), c.dynamic) << c.interfaces;
        // The message must appear exactly when the check answers -1, so a successful check may not
        // report it.
        EXPECT_EQ(has_error(0, "There is no dynamic external interface."), c.dynamic != 0) << c.interfaces;
        EXPECT_EQ(dns_server_configured(0), c.dns) << c.interfaces;
        EXPECT_EQ(dns_server_or_dynamic_external(0), c.either) << c.interfaces;
    }
}

TEST_F(NetworkTest, InterfaceNamesAndNumbers) {
    // One interface carries items of several types, so each query has to pick out its own. The
    // names mix quotes and an escaped ampersand to test the lookups, and one number is padded with
    // blanks to test how it is read.
    load(interfaces(physical("a&amp;b", 3, 1, 1) +
                    "<interface><name>gw 'x\"</name><if-item-list><item><item-type>11</item-type></item>"
                    "<item><item-type>9</item-type><la-if><if-num>0</if-num><if-dev-name>e'x\"</if-dev-name></la-if>"
                    "</item><item><item-type>9</item-type><la-if><if-num> 1 </if-num></la-if></item>"
                    "<item><item-type>6</item-type><bridge-if><if-num>0</if-num></bridge-if></item>"
                    "<item><item-type>6</item-type><bridge-if><if-num>2</if-num></bridge-if></item>"
                    "</if-item-list></interface>") +
         "<ike-policy-list><ike-policy><name>p'q</name><virtual-if><local-ip>10.9.9.9</local-ip></virtual-if>"
         "</ike-policy><ike-policy><name>plain</name></ike-policy></ike-policy-list>");
    EXPECT_EQ(physical_interface_name(0, 3), std::optional<std::string>("a&b")) << "the name, not its escaped text";
    EXPECT_FALSE(physical_interface_name(0, 4));
    EXPECT_EQ(interface_name_by_dev(0, "eth3"), std::optional<std::string>("a&b"));
    EXPECT_EQ(interface_name_by_dev(0, "e'x\""), std::optional<std::string>("gw 'x\""));
    // Only part of a device name; the lookup wants the whole of it.
    EXPECT_FALSE(interface_name_by_dev(0, "e'x"));
    EXPECT_FALSE(interface_name_by_dev(0, nullptr));
    EXPECT_EQ(interface_is_ike_policy_group(0, "gw 'x\""), 1);
    EXPECT_EQ(interface_is_ike_policy_group(0, "a&b"), 0);
    EXPECT_EQ(ike_policy_virtual_if_ip(0, "p'q"), 1);
    EXPECT_EQ(ike_policy_virtual_if_ip(0, "plain"), 0);

    // Numbers start at 0 and are counted per item type. Type 9 holds 0 and the padded 1, so 2 is
    // free; type 6 holds 0 and 2, so the gap at 1 is filled first. Type 1 gets no number this way
    // and answers -1.
    EXPECT_EQ(interface_first_free_number(0, 9), 2);
    EXPECT_EQ(interface_first_free_number(0, 6), 1);
    EXPECT_EQ(interface_first_free_number(0, 1), -1);
    load(interfaces(physical("lan", 1, 1, 1)));
    // With no item of the type present, the first number is 0, not an error.
    EXPECT_EQ(interface_first_free_number(0, 9), 0);
}

TEST_F(NetworkTest, AddressesThatStandForAny) {
    struct {
        const char *address;
        int kind, set;
    } cases[] = {
        {"0.0.0.0/0", 1, 0}, {"0.0.0.0", 0, 0}, {"10.0.0.1", 1, 1}, {"Any", 3, 0},
        {"Any", 2, 1},       {"any", 3, 1},     {nullptr, 1, 1},    {"0.0.0.0", -1, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(address_is_set(c.address, c.kind), c.set) << (c.address ? c.address : "null") << " " << c.kind;
}

TEST_F(NetworkTest, AnEnabledClusterAnswersMinusOne) {
    struct {
        const char *system;
        // An enabled cluster gives -1, the same value other calls here use for a refusal, so a
        // caller that looks for a positive answer would miss it.
        int answer;
    } cases[] = {{"", 0}, {"<cluster><enabled>0</enabled></cluster>", 0}, {"<cluster><enabled>1</enabled></cluster>", -1}};
    for (const auto &c : cases) {
        load("", c.system);
        EXPECT_EQ(cluster_enabled(0), c.answer) << c.system;
    }
}

// ---- Interface modules --------------------------------------------------------

void sixteen_built_in_ports(interface_module_table *table) {
    table->entries.resize(16);
    for (int i = 0; i < 16; ++i) table->entries[static_cast<size_t>(i)].number = i;
}
int modules_present() { return 1; }
int modules_absent() { return 0; }

// The configured module covers ports 4 to 11 (start 4, 8 ports). The other would cover 12 to 15
// but is not configured, which is what makes port 12 absent in the session test.
const char *const kModules =
    "<swap_intf_module_list>"
    "<module><configured>1</configured><no_if>8</no_if><if_num_start>4</if_num_start><type>2</type></module>"
    "<module><configured>0</configured><no_if>4</no_if><if_num_start>12</if_num_start><type>0</type></module>"
    "</swap_intf_module_list>";

TEST(InterfaceModules, AModuleElementMarksItsPorts) {
    // The answer is the start plus the number of ports, one past the module's end: 4 + 8 = 12. It
    // is not clipped to the table, so start 12 with 8 ports answers 20 although only 12 to 15
    // exist to be marked. An element with no ports, a negative start, a start beyond the table or
    // a count that is no number answers 0.
    struct {
        const char *module;
        int answer, first, last;  // ports first..last become module ports
    } cases[] = {
        {"<module><configured>1</configured><no_if>8</no_if><if_num_start>4</if_num_start><type>2</type></module>",
         12, 4, 11},
        {"<module><no_if>0</no_if><if_num_start>4</if_num_start></module>", 0, -1, -1},
        {"<module><no_if>4</no_if><if_num_start>-1</if_num_start></module>", 0, -1, -1},
        {"<module><no_if>8</no_if><if_num_start>12</if_num_start><type>3</type></module>", 20, 12, 15},
        {"<module><no_if>4</no_if><if_num_start>16</if_num_start><type>3</type></module>", 0, -1, -1},  // beyond
        {"<module><no_if>x</no_if><if_num_start>1</if_num_start></module>", 0, -1, -1},
    };
    for (const auto &c : cases) {
        interface_module_table table;
        sixteen_built_in_ports(&table);
        unique_doc doc = xml_parse_text(c.module, std::strlen(c.module), 0, nullptr);
        ASSERT_TRUE(doc);
        EXPECT_EQ(interface_module_apply(xmlDocGetRootElement(doc.get()), &table), c.answer) << c.module;
        for (int i = 0; i < 16; ++i) {
            // For the refused elements first and last are both -1, so no port is in range and each
            // must keep kind 1.
            bool module_port = i >= c.first && i <= c.last;
            EXPECT_EQ(table.entries[static_cast<size_t>(i)].kind, module_port ? 2 : 1) << c.module << " port " << i;
        }
    }
}

class InterfaceModuleSession : public CoreTest {
protected:
    void TearDown() override {
        // The override takes no session number, so it would outlast this one and reach later
        // tests; passing null for both functions withdraws it.
        interface_modules_platform_override(nullptr, nullptr);
        CoreTest::TearDown();
    }

    void start_with_modules(interface_modules_present_fn present) {
        // Has to come before the session starts: that is when the module list in the context meets
        // the port table, and an override made later would come too late for it.
        interface_modules_platform_override(sixteen_built_in_ports, present);
        mgmtapi_ctx ctx{};
        ctx.session_id = 0;
        ctx.config_text = "<profile/>";
        ctx.catalogue_dir = kCatalogueDir.c_str();
        // The module list is passed in the context next to the configuration text, which is why
        // these tests fill the context themselves instead of calling start().
        ctx.interface_modules = kModules;
        remember(0);
        ASSERT_EQ(mgmtapi_init_ctx(&ctx), 0);
    }
};

TEST_F(InterfaceModuleSession, TheModuleListIsAppliedWhenThePlatformHasModules) {
    start_with_modules(modules_present);
    // In the second column 0 means present and -1 absent. A built-in port is present yet has no
    // module type, so the two answers have to be read together.
    struct {
        int number, present, type;
    } cases[] = {
        {0, 0, -1},   // built-in
        {4, 0, 2},    // configured module
        {11, 0, 2},
        {12, -1, -1}, // module not configured
        {16, -1, -1}, // no such port
        {-1, -1, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(interface_number_present(0, c.number), c.present) << c.number;
        EXPECT_EQ(interface_module_type(0, c.number), c.type) << c.number;
        EXPECT_EQ(interface_platform_query(0, c.number), 0) << "the platform answers nothing here";
    }
    EXPECT_EQ(interface_number_present(1, 0), -1) << "a session that is not open has no table";
}

TEST_F(InterfaceModuleSession, WithoutModulesTheListIsNotApplied) {
    start_with_modules(modules_absent);
    // The same list is passed, but with no module support the ports keep their built-in state: 12
    // is present although its module is not configured, and 4 has no type although its module is.
    EXPECT_EQ(interface_number_present(0, 12), 0);
    EXPECT_EQ(interface_module_type(0, 4), -1);
}

TEST(InterfaceModules, NamesOfModuleTypesAndPlatformTexts) {
    EXPECT_EQ(module_type_name(0), std::optional<std::string>("8x1G copper"));
    EXPECT_EQ(module_type_name(3), std::optional<std::string>("8x10G SFP+"));
    // Types run from 0 to 3; a number on either side of that range has no name.
    EXPECT_FALSE(module_type_name(4));
    EXPECT_FALSE(module_type_name(-1));
    EXPECT_EQ(session_platform_text(0, 0), nullptr);
    EXPECT_EQ(kit::model_is_virtual("zrnv"), 1);
    EXPECT_EQ(kit::model_is_virtual("zrn5"), 0);
}

// ---- FQDN counts ----------------------------------------------------------------

TEST_F(NetworkTest, FqdnEntriesAreCountedPerSource) {
    // Group g3 holds two domains but counts once: the expected 2 for the address groups is g1 and
    // g3, not the three domain members.
    const std::string groups =
        "<address-group-list>"
        "<address-group><name>g1</name><addr-group-member><member><type>8</type><domain>a.example.com</domain>"
        "</member></addr-group-member></address-group>"
        "<address-group><name>g2</name><addr-group-member><member><type>1</type><host-ip-addr>10.0.0.1"
        "</host-ip-addr></member></addr-group-member></address-group>"
        "<address-group><name>g3</name><addr-group-member><member><type>8</type><domain>b.example.com</domain>"
        "</member><member><type>8</type><domain>c.example.com</domain></member></addr-group-member>"
        "</address-group></address-group-list>";
    const std::string blocked =
        "<blocked-ip-list><blocked-ip><ip-type>7</ip-type><domain>d.example.com</domain></blocked-ip>"
        "<blocked-ip><ip-type>1</ip-type><host-ip-addr>10.0.0.2</host-ip-addr></blocked-ip></blocked-ip-list>"
        "<blocked-ip-exception-list><exception-ip><ip-type>7</ip-type><domain>e.example.com</domain></exception-ip>"
        "<exception-ip><ip-type>7</ip-type><domain>f.example.com</domain></exception-ip>"
        "</blocked-ip-exception-list>";
    load(groups, blocked);
    // Flag 1 counts address groups, 2 blocked entries and 4 exceptions, and flags add up: 6 gives
    // 1 + 2 = 3 and 7 gives 2 + 1 + 2 = 5. No flag at all, or the unknown 8, is refused.
    struct {
        int flags, answer, count;
    } cases[] = {{7, 0, 5}, {1, 0, 2}, {2, 0, 1}, {4, 0, 2}, {6, 0, 3}, {0, -1, 0}, {8, -1, 0}};
    for (const auto &c : cases) {
        // Starts at a value no count can have, which shows that the call writes 0 even when it
        // refuses.
        int count = -7;
        EXPECT_EQ(fqdn_entry_count(0, &count, c.flags), c.answer) << c.flags;
        EXPECT_EQ(count, c.count) << c.flags;
    }
    int count = -7;
    // The single-source call takes exactly one flag, so 3, which joins two sources, is refused
    // here although the combined call would add them up.
    EXPECT_EQ(fqdn_entry_count_one(0, &count, 3), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(fqdn_entry_count(0, nullptr, 7), -1);

    load("", "<blocked-ip-list><blocked-ip><ip-type>7</ip-type><domain>not a domain</domain></blocked-ip>"
             "</blocked-ip-list>");
    count = -7;
    // Accepts any negative code, since what matters is that a broken list is reported as a failure
    // and not as a count of 0.
    EXPECT_LT(fqdn_entry_count(0, &count, 7), 0) << "a list that does not decode";
    EXPECT_EQ(count, 0);
    // Asks for the address groups alone, so the broken blocked list does not get in the way.
    EXPECT_EQ(fqdn_entry_count_one(0, &count, FQDN_ADDRESS_GROUPS), 0) << "nothing stored counts 0";
    EXPECT_EQ(fqdn_limit_query(), 0) << "the platform knows no limit here";
}

}  // namespace

namespace {

// A binding the bridge rules would refuse is never stored, so nothing is
// left that its own removal is refused for.
TEST_F(NetworkTest, AnIpv6BindingNeedsIpv6OnTheBridge) {
    const char *const hosts = "/profile/system-parameters/static-bind-ip6-list/static-bind-ip6";
    load(interfaces(physical("ext", 0, 2, 1) + physical("lan", 1, 1, 1)),
         "<transparent-mode><system-ip>10.0.0.2</system-ip><system-netmask>255.255.255.0</system-netmask>"
         "<drop-in-mode>1</drop-in-mode></transparent-mode>");
    // Taken after the load and before the refused call, so the comparisons below show that neither
    // the configuration nor the change log moved.
    const std::string before = get("/profile"), log = change_log();
    EXPECT_EQ(static_bind_ip6_add(0, "2001:db8::5", 1, "eth1"), -1);
    EXPECT_TRUE(has_code(0, 224));
    EXPECT_EQ(xpath_count(0, hosts), 0);
    EXPECT_EQ(get("/profile"), before);
    EXPECT_EQ(change_log(), log);
    // One stored from elsewhere may go: the list it leaves holds no host.
    load(interfaces(physical("ext", 0, 2, 1) + physical("lan", 1, 1, 1)),
         "<transparent-mode><system-ip>10.0.0.2</system-ip><system-netmask>255.255.255.0</system-netmask>"
         "<drop-in-mode>1</drop-in-mode></transparent-mode><static-bind-ip6-list><static-bind-ip6><ip6>2001:db8::5"
         "</ip6><if-num>1</if-num><if-dev-name>eth1</if-dev-name></static-bind-ip6></static-bind-ip6-list>");
    // Adding this host under the same settings is refused, yet removing it succeeds, because the
    // rule is applied to the list that remains, and that is empty.
    EXPECT_EQ(static_bind_ip6_delete(0, "2001:db8::5"), 0) << error_texts(0).size();
    EXPECT_EQ(xpath_count(0, hosts), 0);
}

}  // namespace
