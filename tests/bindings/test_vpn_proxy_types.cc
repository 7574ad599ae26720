// The proxy rule and rule set, the IKE version, EAP method and DNS
// management values, and the WireGuard address forms, allowed resources and
// VPN type.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/ike_common_types.h"
#include "mgmtapi/bindings/mvpn_types.h"
#include "mgmtapi/bindings/proxy_common_types.h"
#include "mgmtapi/bindings/wireguard_common_types.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

const binding_type kRule = BINDING_RECORD(proxy_rule, proxy_rule, "rule");
const binding_type kRuleSet = BINDING_RECORD(proxy_rule_set, proxy_rule_set, "rule-set");
const binding_type kIkeVersion = BINDING_SIMPLE(Ike_Version_Type, "version");
const binding_type kEapMethod = BINDING_SIMPLE(eap_method, "eap-method");
const binding_type kDnsMgmt = BINDING_SIMPLE(dns_mgmt, "dns-mgmt");
const binding_type kWgAddress = BINDING_RECORD(Wireguard_Ip_Address_Type, Wireguard_Ip_Address_Type, "tunnel-if-addr");
const binding_type kResource =
    BINDING_RECORD(Wireguard_Allowed_Resource_Type, Wireguard_Allowed_Resource_Type, "allowed-resource");
const binding_type kResourceList =
    BINDING_RECORD(allowed_resource_list, allowed_resource_list, "allowed-resource-list");
const binding_type kVpnType = BINDING_SIMPLE(vpn_type, "vpn-type");

// ---- expected texts -------------------------------------------------------

const std::string kTypeFacet = "Wireguard_Ip_Address_Type.type";
const std::string kDistanceFacet = "Wireguard_Allowed_Resource_Type.distance";

// ---- row builders -----------------------------------------------------------

// Wraps `content` in the type's root element.
binding_row fails_in_root(const binding_type &t, const std::string &content, int status, const std::string &text) {
    return {&t, element(t.root, content), status, kNotEncoded, {text}};
}
template <typename T>
std::function<void(void *)> value(T v) {
    return [v](void *r) { *static_cast<T *>(r) = v; };
}
template <typename T>
std::function<void(const void *)> holds(T v) {
    return [v](const void *r) { EXPECT_EQ(*static_cast<const T *>(r), v); };
}

// ---- proxy rule -------------------------------------------------------------

std::string rule(const std::vector<std::string> &children, const std::string &attributes = "") {
    return layout("rule", children, attributes);
}
const proxy_rule &as_rule(const void *r) { return *static_cast<const proxy_rule *>(r); }

// A rule with the tags and presence word given and a match text; the other
// members keep their initial values.
std::function<void(void *)> make_rule(uint16_t match_tag, uint16_t action_tag, uint32_t presence = 0) {
    return [=](void *r) {
        auto *p = static_cast<proxy_rule *>(r);
        p->presence = presence;
        p->match.tag = match_tag;
        p->match.u.pattern.text = heap_text("*.example.test/*");
        p->action.tag = action_tag;
    };
}

class VpnProxyTypes : public BindingTest {};

TEST_F(VpnProxyTypes, ProxyRuleIkeAndMobileVpnTypes) {
    const char *const actions[] = {"allow", "strip", "deny",       "drop",    "block",
                                   "lock",  "scan",  "quarantine", "replace", "inspect"};
    std::vector<binding_row> rules = {
        // Only a match and an action: the initial values stand, no bit is set,
        // and only those two elements are written back.
        {&kRule, "<rule><pattern>*.example.test/*</pattern><deny/></rule>", 0,
         encodes(rule({"<pattern>*.example.test/*</pattern>", "<deny></deny>"})), {}, xsd::agrees, {},
         [](const void *r) {
             const proxy_rule &p = as_rule(r);
             EXPECT_EQ(p.presence, 0u);
             EXPECT_EQ(p.enabled, 1);
             EXPECT_EQ(p.name.text, nullptr);
             EXPECT_EQ(p.match.tag, 2);
             EXPECT_EQ(text_of(p.match.u.pattern), "*.example.test/*");
             EXPECT_EQ(p.action.tag, 3);
             EXPECT_EQ(text_of(p.action.u.deny), "");
             EXPECT_EQ(p.log, 0);
             EXPECT_EQ(text_of(p.alarm), "0");
             EXPECT_EQ(p.common_name.text, nullptr);
         }},
        // Every member, in schema order; the booleans are written as words.
        {&kRule,
         rule({"<enabled>false</enabled>", "<name>web</name>", "<string>a&amp;b</string>", "<replace>x</replace>",
               "<log>true</log>", "<alarm>al</alarm>", "<common-name>cn</common-name>"}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const proxy_rule &p = as_rule(r);
             EXPECT_EQ(p.presence, 0x1fu);
             EXPECT_EQ(p.enabled, 0);
             EXPECT_EQ(text_of(p.match.u.string), "a&b");
             EXPECT_EQ(p.action.tag, 9);
             EXPECT_EQ(text_of(p.action.u.replace), "x");
             EXPECT_EQ(p.log, 1);
         }},
        {&kRule, rule({"<enabled>0</enabled>", "<regexp>^a.*</regexp>", "<allow/>", "<log>1</log>"}), 0,
         encodes(rule({"<enabled>false</enabled>", "<regexp>^a.*</regexp>", "<allow></allow>", "<log>true</log>"}))},
        // Empty elements with defaults take them and are present.
        {&kRule, rule({"<enabled/>", "<string>s</string>", "<deny/>", "<log/>", "<alarm/>"}), 0,
         encodes(rule({"<enabled>true</enabled>", "<string>s</string>", "<deny></deny>", "<log>false</log>",
                       "<alarm>0</alarm>"})),
         {}, xsd::agrees, {}, [](const void *r) { EXPECT_EQ(as_rule(r).presence, 0x0du); }},
        // The match text is not interpreted: no pattern or expression test.
        {&kRule, rule({"<regexp>([</regexp>", "<block>  </block>"}), 0, kSame},
        {&kRule, rule({"<string><![CDATA[<a>]]></string>", "<scan/>"}), 0,
         encodes(rule({"<string><![CDATA[<a>]]></string>", "<scan></scan>"}))},
        // Namespace declarations travel with the record.
        {&kRule, rule({"<string>s</string>", "<drop></drop>"}, " xmlns:q=\"urn:q\""), 0, kSame},
        // An action before the match is no candidate and is skipped; the
        // rule then lacks its action.
        {&kRule, "<rule><deny/><pattern>p</pattern></rule>", MGMT_BIND_MISSING_REQUIRED, kNotEncoded,
         {unexpected("deny"), kMissing}},
        {&kRule, "<rule><deny/></rule>", MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {unexpected("deny"), kMissing}},
        {&kRule, "<rule><name>n</name><string>s</string></rule>", MGMT_BIND_MISSING_REQUIRED, kNotEncoded,
         {kMissing}},
        {&kRule, "<rule/>", MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // A second match is skipped; the first one stands.
        {&kRule, "<rule><string>a</string><regexp>b</regexp><deny/></rule>", 0,
         encodes(rule({"<string>a</string>", "<deny></deny>"})), {unexpected("regexp")}, xsd::binding_only, {},
         [](const void *r) { EXPECT_EQ(as_rule(r).match.tag, 1); }},
        // Out of schema order: enabled after name is skipped.
        {&kRule, "<rule><name>n</name><enabled>false</enabled><string>a</string><deny/></rule>", 0,
         encodes(rule({"<name>n</name>", "<string>a</string>", "<deny></deny>"})), {unexpected("enabled")},
         xsd::binding_only},
        fails_in_root(kRule, "<enabled>yes</enabled><string>a</string><deny/>", MGMT_BIND_INVALID_VALUE, kBadBoolean),
        fails_in_root(kRule, "<string>a</string><deny/><log>2</log>", MGMT_BIND_INVALID_VALUE, kBadBoolean),
        // Encoding: the tags are checked; a rule built by hand as the
        // exception-list code builds it.
        {&kRule, "", 0,
         encodes(rule({"<name>Vendor</name>", "<pattern>*.example.test/*</pattern>", "<allow></allow>",
                       "<log>true</log>"})),
         {}, xsd::agrees, [](void *r) {
             make_rule(2, 1, 0x06u)(r);
             auto *p = static_cast<proxy_rule *>(r);
             p->name.text = heap_text("Vendor");
             p->log = 1;
         }},
        {&kRule, "", 0, encodes(rule({"<enabled>true</enabled>", "<pattern>*.example.test/*</pattern>",
                                      "<inspect></inspect>", "<alarm>0</alarm>"})),
         {}, xsd::agrees, make_rule(2, 10, 0x09u)},
        refuses_to_write(kRule, make_rule(2, 11), MGMT_BIND_INVALID_CHOICE, invalid_choice("11")),
        refuses_to_write(kRule, make_rule(2, 0), MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        refuses_to_write(kRule, make_rule(4, 1), MGMT_BIND_INVALID_CHOICE, invalid_choice("4")),
        refuses_to_write(kRule, make_rule(0, 1), MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),

        // Rule sets: a name, an optional description and property, the rules.
        {&kRuleSet, layout("rule-set", {"<name>set</name>"}), 0, kSame},
        {&kRuleSet,
         tree("rule-set", {"<name>set</name>", "<description>d</description>", "<property>16</property>",
                           rule({"<string>a</string>", "<allow>x</allow>"}),
                           rule({"<pattern>b</pattern>", "<deny></deny>", "<log>true</log>"})}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto &s = *static_cast<const proxy_rule_set *>(r);
             EXPECT_EQ(s.presence, 0x3u);
             EXPECT_EQ(s.property, 16);
             ASSERT_EQ(s.rule.count, 2u);
             const auto *second = static_cast<const proxy_rule *>(s.rule.tail->data);
             EXPECT_EQ(second->match.tag, 2);
             EXPECT_EQ(second->log, 1);
         }},
        {&kRuleSet, "<rule-set><name>set</name><property/></rule-set>", 0,
         encodes(layout("rule-set", {"<name>set</name>", "<property>0</property>"}))},
        {&kRuleSet, "<rule-set><name>set</name><property>3</property></rule-set>", MGMT_BIND_NOT_IN_SET, kNotEncoded,
         {not_in_set("3")}},
        {&kRuleSet, element("rule-set", "<name>set</name>" + element("description", repeat("d", 128))),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Description_Type", repeat("d", 128))}},
        {&kRuleSet, "<rule-set/>", MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kRuleSet, "<rule-set><description>d</description></rule-set>", MGMT_BIND_MISSING_REQUIRED, kNotEncoded,
         {unexpected("description"), kMissing}},
        // A rule that fails fails the whole set.
        {&kRuleSet, "<rule-set><name>set</name><rule><deny/></rule></rule-set>", MGMT_BIND_MISSING_REQUIRED,
         kNotEncoded, {unexpected("deny"), kMissing}},
        // A description after the rules is out of order and skipped.
        {&kRuleSet, "<rule-set><name>set</name><rule><string>a</string><deny/></rule><description>d</description>"
                    "</rule-set>",
         0, encodes(tree("rule-set", {"<name>set</name>", rule({"<string>a</string>", "<deny></deny>"})})),
         {unexpected("description")}, xsd::binding_only},
        refuses_to_write(kRuleSet, [](void *r) {
            auto *s = static_cast<proxy_rule_set *>(r);
            s->name.text = heap_text("set");
            s->presence = 0x2u;
            s->property = 3;
        }, MGMT_BIND_NOT_IN_SET, not_in_set("3")),
    };
    for (uint16_t tag = 1; tag <= 10; ++tag) {
        const std::string action = actions[tag - 1];
        rules.push_back({&kRule, rule({"<string>s</string>", element(action, "t")}), 0, kSame, {}, xsd::agrees, {},
                         [tag](const void *r) {
                             EXPECT_EQ(as_rule(r).action.tag, tag);
                             EXPECT_EQ(text_of(as_rule(r).action.u.allow), "t");
                         }});
    }
    std::vector<binding_row> ike = {
        // IKE version: 8 bits unsigned, 1..4.
        {&kIkeVersion, element("version", "1"), 0, kSame, {}, xsd::agrees, {}, holds<uint8_t>(1)},
        {&kIkeVersion, element("version", "4"), 0, kSame, {}, xsd::agrees, {}, holds<uint8_t>(4)},
        fails_in_root(kIkeVersion, "0", MGMT_BIND_CONSTRAINT, constraint("Ike_Version_Type", "0")),
        fails_in_root(kIkeVersion, "5", MGMT_BIND_CONSTRAINT, constraint("Ike_Version_Type", "5")),
        fails_in_root(kIkeVersion, "256", MGMT_BIND_TOO_BIG, kTooBig),
        fails_in_root(kIkeVersion, "-1", MGMT_BIND_BAD_CHARACTER, kBadCharacter),
        refuses_to_write(kIkeVersion, value<uint8_t>(0), MGMT_BIND_CONSTRAINT, constraint("Ike_Version_Type", "0")),
        refuses_to_write(kIkeVersion, value<uint8_t>(5), MGMT_BIND_CONSTRAINT, constraint("Ike_Version_Type", "5")),
        {&kIkeVersion, "", 0, encodes(element("version", "2")), {}, xsd::agrees, value<uint8_t>(2)},

        // EAP method and DNS management: value sets read and written signed.
        fails_in_root(kEapMethod, "0", MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        fails_in_root(kEapMethod, "4", MGMT_BIND_NOT_IN_SET, not_in_set("4")),
        fails_in_root(kEapMethod, "-1", MGMT_BIND_NOT_IN_SET, not_in_set("-1")),
        refuses_to_write(kEapMethod, value<int32_t>(4), MGMT_BIND_NOT_IN_SET, not_in_set("4")),
        {&kEapMethod, "", 0, encodes(element("eap-method", "3")), {}, xsd::agrees, value<int32_t>(3)},
    };
    std::vector<binding_row> mvpn = {
        fails_in_root(kDnsMgmt, "0", MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        fails_in_root(kDnsMgmt, "3", MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        refuses_to_write(kDnsMgmt, value<int32_t>(3), MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        refuses_to_write(kDnsMgmt, value<int32_t>(0), MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        {&kDnsMgmt, "", 0, encodes(element("dns-mgmt", "1")), {}, xsd::agrees, value<int32_t>(1)},
    };
    for (int32_t v : {1, 2, 3})
        ike.push_back({&kEapMethod, element("eap-method", std::to_string(v)), 0, kSame, {}, xsd::agrees, {},
                        holds<int32_t>(v)});
    for (int32_t v : {1, 2})
        mvpn.push_back({&kDnsMgmt, element("dns-mgmt", std::to_string(v)), 0, kSame, {}, xsd::agrees, {},
                        holds<int32_t>(v)});
    run("types/proxy-common-types.xsd", rules);
    run("types/ike-common-types.xsd", ike);
    run("types/mvpn-types.xsd", mvpn);
}

// ---- WireGuard ----------------------------------------------------------------

std::string tunnel(const std::vector<std::string> &children, const std::string &attributes = "") {
    return layout("tunnel-if-addr", children, attributes);
}
const Wireguard_Ip_Address_Type &as_address(const void *r) {
    return *static_cast<const Wireguard_Ip_Address_Type *>(r);
}
std::function<void(const void *)> address_is(uint8_t type, uint16_t tag, const std::string &text) {
    return [=](const void *r) {
        const Wireguard_Ip_Address_Type &a = as_address(r);
        EXPECT_EQ(a.type, type);
        EXPECT_EQ(a.address.tag, tag);
        // Every alternative but the network is a text of its own.
        EXPECT_EQ(text_of(tag == 2 ? a.address.u.group_1.ip_network_addr : a.address.u.ip_addr), text);
    };
}
std::function<void(void *)> make_address(uint8_t type, uint16_t tag, const std::string &text, uint16_t mask = 0) {
    return [=](void *r) {
        auto *a = static_cast<Wireguard_Ip_Address_Type *>(r);
        a->type = type;
        a->address.tag = tag;
        if (tag == 2) {
            a->address.u.group_1.ip_network_addr.text = heap_text(text);
            a->address.u.group_1.ip_mask = mask;
        } else {
            a->address.u.domain.text = heap_text(text);
        }
    };
}
std::string host(const std::string &ip, const std::string &type = "1") {
    return layout("address", {element("type", type), element("ip-addr", ip)});
}

TEST_F(VpnProxyTypes, WireguardTypes) {
    const std::string long_domain = repeat("a.", 126) + "abcd";  // 256 characters
    std::vector<binding_row> rows = {
        // Each alternative by its first element; type and tag need not agree.
        {&kWgAddress, tunnel({"<type>1</type>", "<ip-addr>10.0.0.1</ip-addr>"}), 0, kSame, {},
         xsd::agrees, {}, address_is(1, 1, "10.0.0.1")},
        {&kWgAddress, tunnel({"<type>3</type>", "<ip-addr>10.0.0.1</ip-addr>"}), 0, kSame, {},
         xsd::agrees, {}, address_is(3, 1, "10.0.0.1")},
        {&kWgAddress,
         layout("tunnel-if-addr",
                 {"<type>2</type>", "<ip-network-addr>10.0.0.0</ip-network-addr>", "<ip-mask>255.255.255.0</ip-mask>"}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             address_is(2, 2, "10.0.0.0")(r);
             EXPECT_EQ(as_address(r).address.u.group_1.ip_mask, 24);
         }},
        {&kWgAddress, tunnel({"<type>3</type>", "<ip6-addr>fe80::1</ip6-addr>"}), 0, kSame, {},
         xsd::agrees, {}, address_is(3, 3, "fe80::1")},
        {&kWgAddress, tunnel({"<type>4</type>", "<ip6-network-addr>2001:db8::/32</ip6-network-addr>"}),
         0, kSame, {}, xsd::agrees, {}, address_is(4, 4, "2001:db8::/32")},
        {&kWgAddress, tunnel({"<type>5</type>", "<domain>*.ab.cd</domain>"}), 0, kSame, {},
         xsd::agrees, {}, address_is(5, 5, "*.ab.cd")},
        {&kWgAddress, tunnel({"<type>1</type>", "<ip-addr></ip-addr>"}), 0, kSame},
        // Namespace declarations travel with the record.
        {&kWgAddress, tunnel({"<type>1</type>", "<ip-addr>10.0.0.1</ip-addr>"}, " xmlns:q=\"urn:q\""),
         0, kSame},
        // The type's facet, then the reader's limit.
        fails_in_root(kWgAddress, "<type>0</type><ip-addr>10.0.0.1</ip-addr>", MGMT_BIND_CONSTRAINT,
                      constraint(kTypeFacet, "0")),
        fails_in_root(kWgAddress, "<type>6</type><ip-addr>10.0.0.1</ip-addr>", MGMT_BIND_CONSTRAINT,
                      constraint(kTypeFacet, "6")),
        fails_in_root(kWgAddress, "<type>256</type><ip-addr>10.0.0.1</ip-addr>", MGMT_BIND_TOO_BIG, kTooBig),
        // Each alternative's own type tests its value.
        fails_in_root(kWgAddress, "<type>1</type><ip-addr>256.1.1.1</ip-addr>", MGMT_BIND_PATTERN,
                      pattern("Ip_Type", "256.1.1.1")),
        fails_in_root(kWgAddress, "<type>1</type><ip-addr>1111.1111.1111.1</ip-addr>", MGMT_BIND_CONSTRAINT,
                      constraint("Ip_Type", "1111.1111.1111.1")),
        fails_in_root(kWgAddress,
                      "<type>2</type><ip-network-addr>10.0.0.0</ip-network-addr><ip-mask>255.255.255.1</ip-mask>",
                      MGMT_BIND_NOT_IN_SET, not_in_set("255.255.255.1")),
        fails_in_root(kWgAddress, "<type>3</type><ip6-addr>::ffff:1.2.3.4</ip6-addr>", MGMT_BIND_PATTERN,
                      pattern("Ip6_Type", "::ffff:1.2.3.4")),
        fails_in_root(kWgAddress, "<type>4</type><ip6-network-addr>2001:db8::</ip6-network-addr>", MGMT_BIND_PATTERN,
                      pattern("Ip6_Net_Cidr_Type", "2001:db8::")),
        fails_in_root(kWgAddress, "<type>5</type><domain>localhost</domain>", MGMT_BIND_PATTERN,
                      pattern("Domain_Type", "localhost")),
        fails_in_root(kWgAddress, "<type>5</type><domain>" + long_domain + "</domain>", MGMT_BIND_CONSTRAINT,
                      constraint("Domain_Type", long_domain)),
        // Missing parts.
        fails_in_root(kWgAddress, "<type>1</type>", MGMT_BIND_MISSING_REQUIRED, kMissing),
        fails_in_root(kWgAddress, "<type>2</type><ip-network-addr>10.0.0.0</ip-network-addr>",
                      MGMT_BIND_MISSING_REQUIRED, kMissing),
        {&kWgAddress, "<tunnel-if-addr><ip-addr>10.0.0.1</ip-addr></tunnel-if-addr>", MGMT_BIND_MISSING_REQUIRED,
         kNotEncoded, {unexpected("ip-addr"), kMissing}},
        {&kWgAddress, "<tunnel-if-addr><ip-addr>10.0.0.1</ip-addr><type>1</type></tunnel-if-addr>",
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {unexpected("ip-addr"), kMissing}},
        // A mask without its network starts no alternative.
        {&kWgAddress, "<tunnel-if-addr><type>2</type><ip-mask>255.0.0.0</ip-mask></tunnel-if-addr>",
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {unexpected("ip-mask"), kMissing}},
        // A second alternative is skipped.
        {&kWgAddress, element("tunnel-if-addr", "<type>1</type><ip-addr>10.0.0.1</ip-addr><domain>ab.cd</domain>"), 0,
         encodes(tunnel({"<type>1</type>", "<ip-addr>10.0.0.1</ip-addr>"})), {unexpected("domain")},
         xsd::binding_only},
        // Encoding tests the type before anything inside is written, then the tag.
        refuses_to_write(kWgAddress, [](void *) {}, MGMT_BIND_CONSTRAINT, constraint(kTypeFacet, "0")),
        refuses_to_write(kWgAddress, make_address(6, 1, "10.0.0.1"), MGMT_BIND_CONSTRAINT, constraint(kTypeFacet, "6")),
        refuses_to_write(kWgAddress, make_address(1, 0, ""), MGMT_BIND_INVALID_CHOICE, invalid_choice("0")),
        refuses_to_write(kWgAddress, make_address(1, 6, "x"), MGMT_BIND_INVALID_CHOICE, invalid_choice("6")),
        refuses_to_write(kWgAddress, make_address(5, 5, "localhost"), MGMT_BIND_PATTERN,
                         pattern("Domain_Type", "localhost")),
        {&kWgAddress, "", 0,
         encodes(tunnel({"<type>2</type>", "<ip-network-addr>192.168.0.0</ip-network-addr>",
                                            "<ip-mask>255.255.0.0</ip-mask>"})),
         {}, xsd::agrees, make_address(2, 2, "192.168.0.0", 16)},
        // A mask value outside the table is written as a token no decoder takes.
        {&kWgAddress, "", 0,
         encodes(tunnel({"<type>2</type>", "<ip-network-addr>10.0.0.0</ip-network-addr>",
                                            "<ip-mask>_UNKNOWN_</ip-mask>"})),
         {}, xsd::binding_only, make_address(2, 2, "10.0.0.0", 33)},

        // Allowed resources: an all group, either order kept.
        {&kResource, tree("allowed-resource", {host("10.0.0.1"), "<distance>2</distance>"}), 0, kSame, {},
         xsd::agrees, {}, [](const void *r) {
             const auto &a = *static_cast<const Wireguard_Allowed_Resource_Type *>(r);
             EXPECT_EQ(a.presence, 1u);
             EXPECT_EQ(a.distance, 2);
             EXPECT_EQ(a.order[0], 0);
             EXPECT_EQ(a.order[1], 1);
         }},
        {&kResource, tree("allowed-resource", {"<distance>255</distance>", host("10.0.0.1")}), 0, kSame, {},
         xsd::agrees, {}, [](const void *r) {
             const auto &a = *static_cast<const Wireguard_Allowed_Resource_Type *>(r);
             EXPECT_EQ(a.order[0], 1);
             EXPECT_EQ(a.order[1], 0);
         }},
        {&kResource, tree("allowed-resource", {host("10.0.0.1")}), 0, kSame, {}, xsd::agrees, {},
         [](const void *r) {
             const auto &a = *static_cast<const Wireguard_Allowed_Resource_Type *>(r);
             EXPECT_EQ(a.presence, 0u);
             EXPECT_EQ(a.distance, 1);
         }},
        {&kResource, element("allowed-resource", "<distance/>" + host("10.0.0.1")), 0,
         encodes(tree("allowed-resource", {"<distance>1</distance>", host("10.0.0.1")})), {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const Wireguard_Allowed_Resource_Type *>(r)->presence, 1u); }},
        fails_in_root(kResource, host("10.0.0.1") + "<distance>0</distance>", MGMT_BIND_CONSTRAINT,
                      constraint(kDistanceFacet, "0")),
        fails_in_root(kResource, host("10.0.0.1") + "<distance>256</distance>", MGMT_BIND_TOO_BIG, kTooBig),
        fails_in_root(kResource, host("10.0.0.1", "6"), MGMT_BIND_CONSTRAINT, constraint(kTypeFacet, "6")),
        fails_in_root(kResource, host("10.0.0.1") + host("10.0.0.2"), MGMT_BIND_DUPLICATE, kDuplicate),
        // A missing address fails the decode.
        {&kResource, "<allowed-resource><distance>3</distance></allowed-resource>",
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        refuses_to_write(kResource, [](void *) {}, MGMT_BIND_CONSTRAINT, constraint(kTypeFacet, "0")),
        refuses_to_write(kResource, [](void *r) {
            auto *a = static_cast<Wireguard_Allowed_Resource_Type *>(r);
            make_address(1, 1, "10.0.0.1")(&a->address);
            a->presence = 1u;
            a->distance = 0;
        }, MGMT_BIND_CONSTRAINT, constraint(kDistanceFacet, "0")),
        refuses_to_write(kResource, [](void *r) {
            auto *a = static_cast<Wireguard_Allowed_Resource_Type *>(r);
            make_address(1, 1, "10.0.0.1")(&a->address);
            a->order[1] = 2;
        }, MGMT_BIND_ORDER_INDEX, "Element index 2 not within bounds of ASN.1 SET or XSD all type"),
        // Init's distance is not written while its bit is clear.
        {&kResource, "", 0, encodes(tree("allowed-resource", {host("10.0.0.1")})), {}, xsd::agrees,
         [](void *r) { make_address(1, 1, "10.0.0.1")(&static_cast<Wireguard_Allowed_Resource_Type *>(r)->address); }},

        // The list of a peer's resources, without a count limit.
        {&kResourceList, "<allowed-resource-list/>", 0, kSame},
        {&kResourceList, "<allowed-resource-list></allowed-resource-list>", 0, encodes("<allowed-resource-list/>")},
        {&kResourceList,
         tree("allowed-resource-list",
              {tree("allowed-resource", {host("10.0.0.1")}),
               tree("allowed-resource",
                    {layout("address", {"<type>5</type>", "<domain>ab.cd</domain>"}), "<distance>9</distance>"})}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const mgmt_list &list = static_cast<const allowed_resource_list *>(r)->_elemList;
             ASSERT_EQ(list.count, 2u);
             const auto *second = static_cast<const Wireguard_Allowed_Resource_Type *>(list.tail->data);
             EXPECT_EQ(second->address.address.tag, 5);
             EXPECT_EQ(second->distance, 9);
         }},
        {&kResourceList, element("allowed-resource-list", element("allowed-resource", host("10.0.0.1", "0"))),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint(kTypeFacet, "0")}},
        {&kResourceList, "", 0,
         encodes(tree("allowed-resource-list",
                      {tree("allowed-resource", {host("10.1.0.1"), "<distance>4</distance>"})})),
         {}, xsd::agrees, [](void *r) {
             auto *item = static_cast<Wireguard_Allowed_Resource_Type *>(
                 _mgmtapi_mem_alloc(sizeof(Wireguard_Allowed_Resource_Type)));
             ASSERT_NE(item, nullptr);
             ASSERT_EQ(_mgmtapi_new_cobj(Wireguard_Allowed_Resource_Type_init, item), 0);
             EXPECT_EQ(item->distance, 1);
             make_address(1, 1, "10.1.0.1")(&item->address);
             item->presence = 1u;
             item->distance = 4;
             mgmt_list *list = &static_cast<allowed_resource_list *>(r)->_elemList;
             EXPECT_EQ(_mgmtapi_append_cobj(allowed_resource_list_append, list, item), 1);
         }},

        // VPN type: a value set read and written signed.
        {&kVpnType, element("vpn-type", "1"), 0, kSame, {}, xsd::agrees, {}, holds<int32_t>(1)},
        {&kVpnType, element("vpn-type", "2"), 0, kSame, {}, xsd::agrees, {}, holds<int32_t>(2)},
        fails_in_root(kVpnType, "0", MGMT_BIND_NOT_IN_SET, not_in_set("0")),
        fails_in_root(kVpnType, "3", MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        refuses_to_write(kVpnType, value<int32_t>(3), MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        {&kVpnType, "", 0, encodes(element("vpn-type", "2")), {}, xsd::agrees, value<int32_t>(2)},
    };
    run("types/wireguard-common-types.xsd", rows);
}

TEST_F(VpnProxyTypes, ValueSetChecks) {
    const struct {
        int (*check)(int32_t);
        std::vector<int32_t> in, out;
    } sets[] = {
        {eap_method_check, {1, 2, 3}, {0, 4, -1, INT32_MIN, INT32_MAX}},
        {dns_mgmt_check, {1, 2}, {0, 3, -1, INT32_MIN, INT32_MAX}},
        {vpn_type_check, {1, 2}, {0, 3, -1, INT32_MIN, INT32_MAX}},
    };
    for (const auto &s : sets) {
        for (int32_t v : s.in) EXPECT_EQ(s.check(v), 0) << v;
        for (int32_t v : s.out) EXPECT_EQ(s.check(v), MGMT_BIND_NOT_IN_SET) << v;
    }
}

}  // namespace
