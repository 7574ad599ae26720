// The shared types: names, references and descriptions; addresses, ports,
// interfaces, fixed and secret strings, value sets, enumerations and lists.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/engine/context.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

const char *const kSchema = "types/common-types.xsd";

// Names, references, descriptions.
const binding_type kName = BINDING_SIMPLE(Name_Type, "name");
const binding_type kCommonName = BINDING_SIMPLE(Common_Name_Type, "common-name");
const binding_type kNameRef = BINDING_SIMPLE(Name_Ref_Type, "schedule");
const binding_type kCommonNameRef = BINDING_SIMPLE(Common_Name_Ref_Type, "interface");
const binding_type kUserGroupName = BINDING_SIMPLE(UserGroup_Name_Type, "id");
const binding_type kUserGroupNameRef = BINDING_SIMPLE(UserGroup_Name_Ref_Type, "member");
const binding_type kAuthGroupName = BINDING_SIMPLE(AuthGroup_Name_Type, "name");
const binding_type kAuthGroupNameRef = BINDING_SIMPLE(AuthGroup_Name_Ref_Type, "user");
const binding_type kAuthDomainName = BINDING_SIMPLE(AuthDomain_Name_Type, "name");
const binding_type kAuthDomainNameRef = BINDING_SIMPLE(AuthDomain_Name_Ref_Type, "auth-domain");
const binding_type kDescription = BINDING_SIMPLE(Description_Type, "description");
const binding_type kProperty = BINDING_SIMPLE(property, "property");
const binding_type kId = BINDING_SIMPLE(Id_Type, "id");
const binding_type kNameList = BINDING_RECORD(name_list, name_list, "name-list");
const binding_type kAuthDomainList =
    BINDING_RECORD(auth_domain_name_list, auth_domain_name_list, "auth-domain-name-list");

// Addresses, ports, interfaces, fixed strings.
const binding_type kIp = BINDING_SIMPLE(Ip_Type, "ip");
const binding_type kIp6 = BINDING_SIMPLE(Ip6_Type, "ip6");
const binding_type kIp6Host = BINDING_SIMPLE(Ip6_Host_Cidr_Type, "mgmt-ip6");
const binding_type kIp6Net = BINDING_SIMPLE(Ip6_Net_Cidr_Type, "prefix");
const binding_type kDomain = BINDING_SIMPLE(Domain_Type, "domain");
const binding_type kIfDev = BINDING_SIMPLE(If_Dev_Type, "if-dev-name");
const binding_type kIfName = BINDING_SIMPLE(If_Name_Type, "if-name");
const binding_type kMac = BINDING_SIMPLE(Mac_Address_Type, "mac-address");
const binding_type kString31 = BINDING_SIMPLE(String_31_Type, "proxy-type");
const binding_type kString63 = BINDING_SIMPLE(String_63_Type, "domain-name");
const binding_type kString64 = BINDING_SIMPLE(String_64_Type, "host-name");
const binding_type kString64_1 = BINDING_SIMPLE(String_64_1_Type, "name");
const binding_type kString127 = BINDING_SIMPLE(String_127_Type, "value");
const binding_type kString255 = BINDING_SIMPLE(String_255_Type, "client-id");
const binding_type kString255_1 = BINDING_SIMPLE(String_255_1_Type, "hostname");
const binding_type kEncrypt64 = BINDING_SIMPLE(Encrypt_String_64_Type, "secret");
const binding_type kEncrypt192 = BINDING_SIMPLE(Encrypt_String_192_Type, "password");
const binding_type kDecrypt192 = BINDING_SIMPLE(Decrypt_String_192_Type, "psk");
const binding_type kEncrypt577 = BINDING_SIMPLE(Encrypt_String_577_Type, "api-token");
const binding_type kEncrypt513 = BINDING_SIMPLE(Encrypt_String_513_Type, "auth-token");
const binding_type kPort = BINDING_SIMPLE(port_number, "port");
const binding_type kIfNum = BINDING_SIMPLE(If_Num_Type, "if-num");
const binding_type kIntRef1024 = BINDING_SIMPLE(Integer_Reference_1024_Type, "gre-tun-device");
const binding_type kBinaryFlag = BINDING_SIMPLE(binary_flag, "enabled");
const binding_type kDscp = BINDING_SIMPLE(dscp_value, "dscp-value");
const binding_type kPrecedence = BINDING_SIMPLE(Precedence_Value_Type, "precedence-value");
const binding_type kNetmask = BINDING_SIMPLE(netmask, "netmask");
const binding_type kIpFamily = BINDING_SIMPLE(ip_family, "addr-family");
const binding_type kIfList = BINDING_RECORD(if_list, if_list, "if-list");
const binding_type kIfNameList = BINDING_RECORD(if_name_list, If_Name_List_Type, "if-name-list");

// ---- expected texts -------------------------------------------------------

const std::string kCountName = "If_Name_List_Type._elemList.count";

// ---- row builders -----------------------------------------------------------

std::string dotted_mask(unsigned prefix) {
    uint32_t m = prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
    return std::to_string(m >> 24) + "." + std::to_string((m >> 16) & 255) + "." + std::to_string((m >> 8) & 255) +
           "." + std::to_string(m & 255);
}

// These wrap the content in the type's root element, so they stay local.
binding_row ok(const binding_type &t, const std::string &content, xsd verdict = xsd::agrees) {
    return {&t, element(t.root, content), 0, kSame, {}, verdict};
}
binding_row fails(const binding_type &t, const std::string &content, int status, const std::string &text) {
    return {&t, element(t.root, content), status, kNotEncoded, {text}};
}
binding_row writes(const binding_type &t, std::function<void(void *)> fill, const std::string &content,
                   xsd verdict = xsd::agrees) {
    return {&t, "", 0, encodes(element(t.root, content)), {}, verdict, std::move(fill)};
}

template <typename T>
std::function<void(void *)> value(T v) {
    return [v](void *r) { *static_cast<T *>(r) = v; };
}
std::function<void(void *)> text(const std::string &s) {
    return [s](void *r) { static_cast<mgmt_text *>(r)->text = heap_text(s); };
}
// Leaves the record as its initialiser (or the zeroed heap) made it.
const std::function<void(void *)> kUntouched = [](void *) {};

template <typename T>
std::function<void(const void *)> holds(T v) {
    return [v](const void *r) { EXPECT_EQ(*static_cast<const T *>(r), v); };
}

// Items of a decoded text list, as texts (the harness's items<T> gives pointers).
std::vector<std::string> items(const mgmt_list &list) {
    std::vector<std::string> out;
    for (const mgmt_list_node *n = list.head; n != nullptr; n = n->next) {
        const auto *t = static_cast<const mgmt_text *>(n->data);
        out.push_back(t && t->text ? t->text : "<absent>");
    }
    EXPECT_EQ(list.count, out.size());
    return out;
}

// Boundary rows of a length-bounded string type: the longest text accepted,
// one character more refused, and the empty element by the lower bound.
struct bounded {
    const binding_type *type;
    size_t min;
    size_t max;
    bool secret;
};
void add_bounded(std::vector<binding_row> &rows, const std::vector<bounded> &types) {
    for (const bounded &b : types) {
        const binding_type &t = *b.type;
        std::string over = chars(b.max + 1);
        rows.push_back(ok(t, chars(b.max)));
        rows.push_back(fails(t, over, MGMT_BIND_CONSTRAINT, b.secret ? secret_constraint(t.xsd_type) : constraint(t.xsd_type, over)));
        if (b.min == 0)
            rows.push_back(ok(t, ""));
        else
            rows.push_back(fails(t, "", MGMT_BIND_CONSTRAINT,
                                 b.secret ? secret_constraint(t.xsd_type) : constraint(t.xsd_type, "")));
    }
}

class CommonTypes : public BindingTest {};

TEST_F(CommonTypes, NamesReferencesAndDescriptions) {
    std::vector<binding_row> rows;
    add_bounded(rows, {{&kName, 1, 47, false},
                       {&kCommonName, 1, 63, false},
                       {&kNameRef, 0, 47, false},
                       {&kCommonNameRef, 0, 63, false},
                       {&kUserGroupName, 1, 64, false},
                       {&kUserGroupNameRef, 0, 64, false},
                       {&kAuthGroupName, 1, 128, false},
                       {&kAuthGroupNameRef, 0, 128, false},
                       {&kAuthDomainName, 1, 64, false},
                       {&kAuthDomainNameRef, 0, 64, false},
                       {&kDescription, 0, 127, false}});
    const std::string list_item_48 = repeat("n", 48);
    rows.insert(rows.end(), {
        // Characters, not bytes: 47 two-byte characters fit a name, 48 do not.
        ok(kName, repeat("\xc3\xa9", 47)),
        fails(kName, repeat("\xc3\xa9", 48), MGMT_BIND_CONSTRAINT, constraint("Name_Type", repeat("\xc3\xa9", 48))),
        // An empty-element tag is an empty text: refused by a name, kept by a reference.
        {&kName, "<name/>", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Name_Type", "")}},
        {&kNameRef, "<schedule/>", 0, encodes("<schedule></schedule>")},
        // Text is kept as it stands, escaped on the way out, CDATA kept as CDATA.
        ok(kDescription, "  two  blanks "),
        {&kDescription, element("description", "a &amp; b &lt;c&gt; \"q\" it's"), 0,
         encodes(element("description", "a &amp; b &lt;c&gt; &quot;q&quot; it&apos;s"))},
        ok(kDescription, "<![CDATA[a <b> & c]]>"),
        // Attributes of a simple element are passed over; the XSD has none.
        {&kName, "<name note=\"x\">abc</name>", 0, encodes("<name>abc</name>"), {}, xsd::binding_only},
        // The encoder tests the same facets; an absent text counts 0 characters.
        refuses_to_write(kName, kUntouched, MGMT_BIND_CONSTRAINT, constraint("Name_Type", "")),
        refuses_to_write(kCommonName, text(chars(64)), MGMT_BIND_CONSTRAINT, constraint("Common_Name_Type", chars(64))),
        writes(kNameRef, kUntouched, ""),
        writes(kAuthGroupName, text(chars(128)), chars(128)),

        // property: a value set read and written signed.
        fails(kProperty, "3", MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        fails(kProperty, "5", MGMT_BIND_NOT_IN_SET, not_in_set("5")),
        fails(kProperty, "127", MGMT_BIND_NOT_IN_SET, not_in_set("127")),
        fails(kProperty, "129", MGMT_BIND_NOT_IN_SET, not_in_set("129")),
        fails(kProperty, "-1", MGMT_BIND_NOT_IN_SET, not_in_set("-1")),
        fails(kProperty, "", MGMT_BIND_EMPTY_VALUE, kNoContent),
        {&kProperty, element("property", " 80 "), 0, encodes(element("property", "80")), {}, xsd::agrees, {},
         holds<int32_t>(80)},
        refuses_to_write(kProperty, value<int32_t>(3), MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        refuses_to_write(kProperty, value<int32_t>(129), MGMT_BIND_NOT_IN_SET, not_in_set("129")),
        refuses_to_write(kProperty, value<int32_t>(-1), MGMT_BIND_NOT_IN_SET, not_in_set("-1")),
        writes(kProperty, value<int32_t>(128), "128"),

        // Id_Type: 32 bits unsigned, at least 1.
        {&kId, element("id", "4294967295"), 0, kSame, {}, xsd::agrees, {}, holds<uint32_t>(4294967295u)},
        {&kId, element("id", "1"), 0, kSame, {}, xsd::agrees, {}, holds<uint32_t>(1)},
        fails(kId, "0", MGMT_BIND_CONSTRAINT, constraint("Id_Type", "0")),
        fails(kId, "4294967296", MGMT_BIND_TOO_BIG, kTooBig),
        fails(kId, "-1", MGMT_BIND_BAD_CHARACTER, kBadCharacter),
        fails(kId, "", MGMT_BIND_EMPTY_VALUE, kNoContent),
        refuses_to_write(kId, value<uint32_t>(0), MGMT_BIND_CONSTRAINT, constraint("Id_Type", "0")),

        // Lists of references, without a count limit.
        {&kNameList, "<name-list/>", 0, kSame},
        {&kNameList, layout("name-list", {element("name", "web"), element("name", ""), element("name", chars(47))}),
         0, kSame},
        {&kNameList, layout("name-list", {element("name", "web"), element("name", list_item_48)}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Name_Ref_Type", list_item_48)}},
        {&kAuthDomainList, "<auth-domain-name-list/>", 0, kSame},
        {&kAuthDomainList, "<auth-domain-name-list></auth-domain-name-list>", 0, encodes("<auth-domain-name-list/>"),
         {}, xsd::agrees, {}, [](const void *r) {
             EXPECT_EQ(items(static_cast<const auth_domain_name_list *>(r)->_elemList), std::vector<std::string>{});
         }},
        // Namespace declarations travel with the record.
        {&kAuthDomainList, layout("auth-domain-name-list", {element("name", "corp")}, " xmlns:q=\"urn:q\""), 0, kSame},
        {&kAuthDomainList, layout("auth-domain-name-list", {element("name", chars(65))}), MGMT_BIND_CONSTRAINT,
         kNotEncoded, {constraint("AuthDomain_Name_Ref_Type", chars(65))}},
        // A foreign element ends the list: it and the items after it are
        // skipped with notes, and the decode succeeds.
        {&kAuthDomainList,
         layout("auth-domain-name-list", {element("name", "a"), "<x/>", element("name", "b")}), 0,
         encodes(layout("auth-domain-name-list", {element("name", "a")})), {unexpected("x"), unexpected("name")},
         xsd::binding_only, {}, [](const void *r) {
             EXPECT_EQ(items(static_cast<const auth_domain_name_list *>(r)->_elemList), std::vector<std::string>{"a"});
         }},
    });
    for (int32_t v : {0, 1, 2, 4, 8, 16, 32, 64, 80, 96, 128})
        rows.push_back({&kProperty, element("property", std::to_string(v)), 0, kSame, {}, xsd::agrees, {},
                        holds<int32_t>(v)});
    run(kSchema, rows);
}

TEST_F(CommonTypes, AddressesPortsInterfacesAndFixedStrings) {
    std::vector<binding_row> rows;
    add_bounded(rows, {{&kIfDev, 1, 15, false},
                       {&kIfName, 1, 16, false},
                       {&kMac, 0, 17, false},
                       {&kString31, 0, 31, false},
                       {&kString63, 0, 63, false},
                       {&kString64, 0, 64, false},
                       {&kString64_1, 1, 64, false},
                       {&kString127, 0, 127, false},
                       {&kString255, 0, 255, false},
                       {&kString255_1, 1, 255, false},
                       {&kEncrypt64, 0, 64, true},
                       {&kEncrypt192, 0, 192, true},
                       {&kDecrypt192, 0, 79, true},
                       {&kEncrypt577, 0, 576, true},
                       {&kEncrypt513, 0, 513, true}});
    const std::string zone64 = repeat("z", 64);
    const std::string long_domain = repeat("a.", 126) + "abc";  // 255 characters
    rows.insert(rows.end(), {
        // IPv4: the empty text or four parts; the length is tested before the pattern.
        ok(kIp, "192.168.1.1"),
        ok(kIp, "255.255.255.255"),
        ok(kIp, "010.001.000.001"),
        ok(kIp, ""),
        {&kIp, "<ip/>", 0, encodes("<ip></ip>")},
        fails(kIp, "256.1.1.1", MGMT_BIND_PATTERN, pattern("Ip_Type", "256.1.1.1")),
        fails(kIp, "1.2.3", MGMT_BIND_PATTERN, pattern("Ip_Type", "1.2.3")),
        fails(kIp, "1.2.3.4.5", MGMT_BIND_PATTERN, pattern("Ip_Type", "1.2.3.4.5")),
        fails(kIp, " 1.2.3.4", MGMT_BIND_PATTERN, pattern("Ip_Type", " 1.2.3.4")),
        fails(kIp, "1.2.3.4x", MGMT_BIND_PATTERN, pattern("Ip_Type", "1.2.3.4x")),
        fails(kIp, "1111.1111.1111.1", MGMT_BIND_CONSTRAINT, constraint("Ip_Type", "1111.1111.1111.1")),
        refuses_to_write(kIp, text("256.1.1.1"), MGMT_BIND_PATTERN, pattern("Ip_Type", "256.1.1.1")),
        writes(kIp, text("10.0.0.1"), "10.0.0.1"),

        // IPv6: the whole value, zone included, matches; no embedded IPv4 form.
        ok(kIp6, "::"),
        ok(kIp6, "fe80::1"),
        ok(kIp6, "2001:db8::1"),
        ok(kIp6, "1:2:3:4:5:6:7:8"),
        ok(kIp6, "eth0|fe80::1"),
        ok(kIp6, zone64 + "|fe80::1"),
        ok(kIp6, "a|b|fe80::1"),
        fails(kIp6, "::ffff:1.2.3.4", MGMT_BIND_PATTERN, pattern("Ip6_Type", "::ffff:1.2.3.4")),
        fails(kIp6, zone64 + "z|fe80::1", MGMT_BIND_PATTERN, pattern("Ip6_Type", zone64 + "z|fe80::1")),
        fails(kIp6, "1:2:3:4:5:6:7:8:9", MGMT_BIND_PATTERN, pattern("Ip6_Type", "1:2:3:4:5:6:7:8:9")),
        fails(kIp6, "", MGMT_BIND_PATTERN, pattern("Ip6_Type", "")),
        ok(kIp6Net, "2001:db8::/32"),
        ok(kIp6Net, "::/0"),
        ok(kIp6Host, "::1/128"),
        ok(kIp6Host, "eth0|fe80::1/64"),
        fails(kIp6Net, "2001:db8::/129", MGMT_BIND_PATTERN, pattern("Ip6_Net_Cidr_Type", "2001:db8::/129")),
        fails(kIp6Net, "2001:db8::", MGMT_BIND_PATTERN, pattern("Ip6_Net_Cidr_Type", "2001:db8::")),
        fails(kIp6Host, "::1/01", MGMT_BIND_PATTERN, pattern("Ip6_Host_Cidr_Type", "::1/01")),
        fails(kIp6Host, "2001:db8::", MGMT_BIND_PATTERN, pattern("Ip6_Host_Cidr_Type", "2001:db8::")),

        // Domain names: two labels or more, the last one letters only.
        ok(kDomain, "ab.cd"),
        ok(kDomain, "*.ab.cd"),
        ok(kDomain, "a_b.cd"),
        ok(kDomain, "a-b.c-d.ef"),
        ok(kDomain, long_domain),
        fails(kDomain, "localhost", MGMT_BIND_PATTERN, pattern("Domain_Type", "localhost")),
        fails(kDomain, "ab.cd.", MGMT_BIND_PATTERN, pattern("Domain_Type", "ab.cd.")),
        fails(kDomain, "ab.c0", MGMT_BIND_PATTERN, pattern("Domain_Type", "ab.c0")),
        fails(kDomain, "-a.cd", MGMT_BIND_PATTERN, pattern("Domain_Type", "-a.cd")),
        fails(kDomain, "a-.cd", MGMT_BIND_PATTERN, pattern("Domain_Type", "a-.cd")),
        fails(kDomain, long_domain + "d", MGMT_BIND_CONSTRAINT, constraint("Domain_Type", long_domain + "d")),
        fails(kDomain, "", MGMT_BIND_CONSTRAINT, constraint("Domain_Type", "")),
        refuses_to_write(kDomain, text("localhost"), MGMT_BIND_PATTERN, pattern("Domain_Type", "localhost")),

        // Ports: the 16-bit unsigned reader is the only limit. libxml2 refuses
        // blanks and a plus sign around unsigned numbers that the reader accepts.
        {&kPort, element("port", "65535"), 0, kSame, {}, xsd::agrees, {}, holds<uint16_t>(65535)},
        ok(kPort, "0"),
        fails(kPort, "65536", MGMT_BIND_TOO_BIG, kTooBig),
        fails(kPort, "-1", MGMT_BIND_BAD_CHARACTER, kBadCharacter),
        fails(kPort, "4 2", MGMT_BIND_BAD_CHARACTER, kBadCharacter),
        fails(kPort, "", MGMT_BIND_EMPTY_VALUE, kNoContent),
        {&kPort, element("port", " 42 "), 0, encodes(element("port", "42")), {}, xsd::binding_only},
        {&kPort, element("port", "+42"), 0, encodes(element("port", "42")), {}, xsd::binding_only},
        ok(kIfNum, "4094"),
        fails(kIfNum, "4095", MGMT_BIND_CONSTRAINT, constraint("If_Num_Type", "4095")),
        fails(kIfNum, "65536", MGMT_BIND_TOO_BIG, kTooBig),
        refuses_to_write(kIfNum, value<uint16_t>(4095), MGMT_BIND_CONSTRAINT, constraint("If_Num_Type", "4095")),
        ok(kIntRef1024, "1"),
        ok(kIntRef1024, "1024"),
        fails(kIntRef1024, "0", MGMT_BIND_CONSTRAINT, constraint("Integer_Reference_1024_Type", "0")),
        fails(kIntRef1024, "1025", MGMT_BIND_CONSTRAINT, constraint("Integer_Reference_1024_Type", "1025")),
        refuses_to_write(kIntRef1024, value<uint16_t>(0), MGMT_BIND_CONSTRAINT,
                         constraint("Integer_Reference_1024_Type", "0")),
        ok(kPrecedence, "0"),
        {&kPrecedence, element("precedence-value", "7"), 0, kSame, {}, xsd::agrees, {}, holds<uint8_t>(7)},
        fails(kPrecedence, "8", MGMT_BIND_CONSTRAINT, constraint("Precedence_Value_Type", "8")),
        fails(kPrecedence, "256", MGMT_BIND_TOO_BIG, kTooBig),
        refuses_to_write(kPrecedence, value<uint8_t>(8), MGMT_BIND_CONSTRAINT,
                         constraint("Precedence_Value_Type", "8")),

        // Value sets, read and written signed.
        {&kBinaryFlag, element("enabled", "1"), 0, kSame, {}, xsd::agrees, {}, holds<int32_t>(1)},
        ok(kBinaryFlag, "0"),
        fails(kBinaryFlag, "2", MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        fails(kBinaryFlag, "-1", MGMT_BIND_NOT_IN_SET, not_in_set("-1")),
        fails(kBinaryFlag, "true", MGMT_BIND_BAD_CHARACTER, kBadCharacter),
        fails(kBinaryFlag, "2147483648", MGMT_BIND_TOO_BIG, kTooBig),
        refuses_to_write(kBinaryFlag, value<int32_t>(2), MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        fails(kDscp, "45", MGMT_BIND_NOT_IN_SET, not_in_set("45")),
        fails(kDscp, "47", MGMT_BIND_NOT_IN_SET, not_in_set("47")),
        fails(kDscp, "57", MGMT_BIND_NOT_IN_SET, not_in_set("57")),
        refuses_to_write(kDscp, value<int32_t>(45), MGMT_BIND_NOT_IN_SET, not_in_set("45")),
        writes(kDscp, value<int32_t>(46), "46"),

        // Enumerations: the token as it stands; a value outside the table is
        // written as "_UNKNOWN_", which no decoder takes back.
        fails(kNetmask, "255.255.255.1", MGMT_BIND_NOT_IN_SET, not_in_set("255.255.255.1")),
        fails(kNetmask, " 255.255.255.0", MGMT_BIND_NOT_IN_SET, not_in_set(" 255.255.255.0")),
        fails(kNetmask, "", MGMT_BIND_NOT_IN_SET, not_in_set("")),
        fails(kNetmask, "_UNKNOWN_", MGMT_BIND_NOT_IN_SET, not_in_set("_UNKNOWN_")),
        writes(kNetmask, value<uint16_t>(24), "255.255.255.0"),
        writes(kNetmask, value<uint16_t>(33), "_UNKNOWN_", xsd::binding_only),
        {&kIpFamily, element("addr-family", "IP4_ONLY"), 0, kSame, {}, xsd::agrees, {}, holds<uint16_t>(0)},
        {&kIpFamily, element("addr-family", "IP4_6"), 0, kSame, {}, xsd::agrees, {}, holds<uint16_t>(1)},
        {&kIpFamily, element("addr-family", "IP6_ONLY"), 0, kSame, {}, xsd::agrees, {}, holds<uint16_t>(2)},
        fails(kIpFamily, "IP6", MGMT_BIND_NOT_IN_SET, not_in_set("IP6")),
        fails(kIpFamily, "ip4_only", MGMT_BIND_NOT_IN_SET, not_in_set("ip4_only")),
        writes(kIpFamily, value<uint16_t>(3), "_UNKNOWN_", xsd::binding_only),
        fails(kIpFamily, "_UNKNOWN_", MGMT_BIND_NOT_IN_SET, not_in_set("_UNKNOWN_")),

        // Interface lists: if-list may be empty, if-name-list holds one item or more.
        {&kIfList, "<if-list/>", 0, kSame},
        {&kIfList, layout("if-list", {element("if-name", chars(63)), element("if-name", "")}), 0, kSame},
        {&kIfList, layout("if-list", {element("if-name", chars(64))}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Common_Name_Ref_Type", chars(64))}},
        {&kIfNameList, layout("if-name-list", {element("if-dev-name", "eth0"), element("if-dev-name", chars(15))}), 0,
         kSame, {}, xsd::agrees, {}, [](const void *r) {
             EXPECT_EQ(items(static_cast<const If_Name_List_Type *>(r)->_elemList),
                       (std::vector<std::string>{"eth0", chars(15)}));
         }},
        {&kIfNameList, "<if-name-list/>", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint(kCountName, "0")}},
        {&kIfNameList, "<if-name-list></if-name-list>", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint(kCountName, "0")}},
        {&kIfNameList, "<if-name-list><x/></if-name-list>", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint(kCountName, "0")}},
        {&kIfNameList, layout("if-name-list", {element("if-dev-name", chars(16))}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("If_Dev_Type", chars(16))}},
        {&kIfNameList, layout("if-name-list", {element("if-dev-name", "")}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("If_Dev_Type", "")}},
        {&kIfNameList, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint(kCountName, "0")}, xsd::agrees, kUntouched},
        {&kIfNameList, "", 0,
         encodes(layout("if-name-list", {element("if-dev-name", "eth1"), element("if-dev-name", "wlan0")})), {},
         xsd::agrees, [](void *r) {
             mgmt_list *list = &static_cast<If_Name_List_Type *>(r)->_elemList;
             for (const char *name : {"eth1", "wlan0"}) {
                 auto *item = static_cast<mgmt_text *>(_mgmtapi_mem_alloc(sizeof(mgmt_text)));
                 ASSERT_NE(item, nullptr);
                 item->text = heap_text(name);
                 int before = static_cast<int>(list->count);
                 EXPECT_EQ(_mgmtapi_append_cobj(if_name_list_append, list, item), before + 1);
             }
         }},
    });
    for (unsigned prefix = 0; prefix <= 32; ++prefix)
        rows.push_back({&kNetmask, element("netmask", dotted_mask(prefix)), 0, kSame, {}, xsd::agrees, {},
                        holds<uint16_t>(static_cast<uint16_t>(prefix))});
    for (int32_t v : {0, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 46, 48, 56})
        rows.push_back({&kDscp, element("dscp-value", std::to_string(v)), 0, kSame, {}, xsd::agrees, {},
                        holds<int32_t>(v)});
    run(kSchema, rows);
}

TEST_F(CommonTypes, EnumerationTextsAndValueSets) {
    for (unsigned prefix = 0; prefix <= 32; ++prefix) {
        std::string mask = dotted_mask(prefix);
        EXPECT_EQ(std::string(netmask_to_text(static_cast<uint16_t>(prefix))), mask);
        uint16_t got = 99;
        EXPECT_EQ(netmask_from_text(mask.c_str(), -1, &got), 0) << mask;
        EXPECT_EQ(got, prefix);
    }
    EXPECT_STREQ(netmask_to_text(33), "_UNKNOWN_");
    EXPECT_STREQ(netmask_to_text(UINT16_MAX), "_UNKNOWN_");
    uint16_t got = 0;
    // An explicit length reads only that much of the text.
    EXPECT_EQ(netmask_from_text("255.255.255.0 and more", 13, &got), 0);
    EXPECT_EQ(got, 24);
    EXPECT_EQ(netmask_from_text("255.255.255.", -1, &got), MGMT_BIND_NOT_IN_SET);
    EXPECT_EQ(netmask_from_text("255.255.255.00", -1, &got), MGMT_BIND_NOT_IN_SET);

    const struct {
        const char *token;
        uint16_t value;
    } families[] = {{"IP4_ONLY", 0}, {"IP4_6", 1}, {"IP6_ONLY", 2}};
    for (const auto &f : families) {
        EXPECT_STREQ(ip_family_to_text(f.value), f.token);
        EXPECT_EQ(ip_family_from_text(f.token, -1, &got), 0);
        EXPECT_EQ(got, f.value);
    }
    EXPECT_STREQ(ip_family_to_text(3), "_UNKNOWN_");
    EXPECT_EQ(ip_family_from_text("IP4", -1, &got), MGMT_BIND_NOT_IN_SET);
    EXPECT_EQ(ip_family_from_text("IP4_", -1, &got), MGMT_BIND_NOT_IN_SET);

    const struct {
        int (*check)(int32_t);
        std::vector<int32_t> in, out;
    } sets[] = {
        {property_check,
         {0, 1, 2, 4, 8, 16, 32, 64, 80, 96, 128},
         {-1, 3, 5, 7, 9, 63, 79, 81, 127, 129, INT32_MIN, INT32_MAX}},
        {binary_flag_check, {0, 1}, {-1, 2, INT32_MIN, INT32_MAX}},
        {dscp_value_check, {0, 8, 10, 40, 46, 48, 56}, {-1, 1, 7, 9, 11, 41, 45, 47, 55, 57, INT32_MAX}},
    };
    for (const auto &s : sets) {
        for (int32_t v : s.in) EXPECT_EQ(s.check(v), 0) << v;
        for (int32_t v : s.out) EXPECT_EQ(s.check(v), MGMT_BIND_NOT_IN_SET) << v;
    }
}

// A secret's text reaches no error record, session entry or standard stream,
// on decode (both bridge forms) and on encode: "?" stands for it.
TEST_F(CommonTypes, SecretFacetErrorsNeverShowTheValue) {
    const bounded secrets[] = {{&kEncrypt64, 0, 64, true},
                               {&kEncrypt192, 0, 192, true},
                               {&kDecrypt192, 0, 79, true},
                               {&kEncrypt577, 0, 576, true},
                               {&kEncrypt513, 0, 513, true}};
    for (const bounded &b : secrets) {
        const binding_type &t = *b.type;
        SCOPED_TRACE(t.xsd_type);
        const std::string secret = "Zq9" + repeat("s", b.max);
        const std::string input = element(t.root, secret);
        const std::string shown = secret_constraint(t.xsd_type);
        binding_context_renew();
        mgmtapi_free_errs(kSession);
        std::vector<std::string> seen;

        auto *value = static_cast<mgmt_text *>(_mgmtapi_mem_alloc(sizeof(mgmt_text)));
        ASSERT_NE(value, nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(_mgmtapi_xml2c_4validate(kSession, t.decode, t.init, t.root, input.c_str(), value),
                  MGMT_BIND_CONSTRAINT);
        EXPECT_EQ(context_error_texts(), std::vector<std::string>{shown});
        EXPECT_EQ(_mgmtapi_xml2c(t.decode, t.init, t.root, input.c_str(), static_cast<int>(input.size()), value),
                  MGMT_BIND_CONSTRAINT);
        EXPECT_EQ(context_error_texts(), std::vector<std::string>{shown});
        value->text = heap_text(secret);
        char *xml = nullptr;
        int length = 0;
        EXPECT_EQ(_mgmtapi_c2xml(t.encode, t.root, value, &xml, &length), MGMT_BIND_CONSTRAINT);
        EXPECT_EQ(xml, nullptr);
        EXPECT_EQ(context_error_texts(), std::vector<std::string>{shown});
        seen.push_back(testing::internal::GetCapturedStdout());
        seen.push_back(testing::internal::GetCapturedStderr());
        EXPECT_EQ(seen[0] + seen[1], "") << "nothing goes to a standard stream";

        std::vector<std::string> entries = session_error_texts(kSession);
        EXPECT_EQ(entries.front(), shown);
        seen.insert(seen.end(), entries.begin(), entries.end());
        for (const std::string &s : seen) EXPECT_EQ(s.find("Zq9"), std::string::npos) << s;
    }
}

// The runner fails a row whose XSD verdict does not hold.
TEST_F(CommonTypes, HarnessReportsAnXsdVerdictThatDoesNotHold) {
    static const std::vector<binding_row> claims_agreement = {
        {&kPort, element("port", "+42"), 0, kNotEncoded, {}, xsd::agrees}};
    static const std::vector<binding_row> claims_xsd_only = {ok(kPort, "42", xsd::xsd_accepts)};
    EXPECT_NONFATAL_FAILURE(run_binding_rows(kSession, kSchema, claims_agreement), "the XSD and the binding disagree");
    EXPECT_NONFATAL_FAILURE(run_binding_rows(kSession, kSchema, claims_xsd_only), "the binding refuses, the XSD accepts");
}

}  // namespace
