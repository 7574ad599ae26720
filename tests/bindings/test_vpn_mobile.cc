// The mobile VPN schemas: mobile VPN groups, remote-access user groups, the VPN global
// settings, mobile VPN enforcement and the L2TP objects, concrete and abstract.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/abs_l2tp_list.h"
#include "mgmtapi/bindings/abs_muvpn_list.h"
#include "mgmtapi/bindings/l2tp_list.h"
#include "mgmtapi/bindings/mobile_vpn_enforcement.h"
#include "mgmtapi/bindings/ras_user_group_list.h"
#include "mgmtapi/bindings/vpn_global_setting.h"

namespace {

using namespace bindings_test;

// ---- record helpers ---------------------------------------------------------

void set_text(mgmt_text &t, const std::string &s) { t.text = heap_text(s); }

// Adds no state of its own: the shared set-up and `run` come from BindingTest, and the class gives
// the tables below one suite name. TEST_F builds a new fixture object for each test, so no table
// can lean on what an earlier one left in the fixture.
class VpnMobile : public BindingTest {};

// ---- remote-access user groups ---------------------------------------------

const char *const kRasSchema = "vpn/ras-user-group-list.xsd";
// The three arguments are the C name of the binding, the record type and the root element. Rows
// hold the address of this constant, and helpers such as global_fails return rows by value, so the
// binding constants must stay at namespace scope and outlive the tables that point at them.
const binding_type kRasGroup = BINDING_RECORD(ras_user_group, Ras_User_Group_Type, "ras-user-group");
const binding_type kRasGroups = BINDING_RECORD(ras_user_group_list, Ras_User_Group_List_Type, "ras-user-group-list");

// The six required members, then `more`.
std::string ras_group(const std::vector<std::string> &more, const std::string &addr_mgmt = "1") {
    // The required part comes first and `more` is appended, so with kSame a row also relies on the
    // encoder writing the optional members after these. `addr_mgmt` is a parameter and not part of
    // `more` because addr-mgmt is already in the fixed part; adding it again would give the
    // element twice.
    return tree("ras-user-group", children{el("name", "g"), el("addr-mgmt", addr_mgmt), el("auth-domain", "Kelbryn-DB"),
                                           el("addr-grp-name", "pool"), el("expiry", "86400"),
                                           el("global-idle-timeout", "0")} +
                                      more);
}
// Row callbacks get an untyped pointer, so this cast is not checked. It holds only in rows that
// name kRasGroup; the list row below casts to Ras_User_Group_List_Type for that reason.
const Ras_User_Group_Type *ras(const void *r) { return static_cast<const Ras_User_Group_Type *>(r); }

// Covers defaults, presence bits, number widths, value sets and the order of members. The failing
// rows tell three causes apart: a value outside a set (addr-mgmt 3), a broken constraint (version
// 5) and a number too wide for its field (18446744073709551616, one more than 64 bits hold).
TEST_F(VpnMobile, RemoteAccessUserGroups) {
    // A row reads by position: binding, input XML, expected status, what encoding should give,
    // expected messages, how the schema's verdict relates to the binding's, a function that fills
    // the record, and one that checks it. Rows with "" as input have a filling function in place
    // of XML. Trailing fields may be left off, so a new check must be preceded by its empty
    // placeholders.
    run(kRasSchema, {
        // Init's defaults stand in the record but are not written.
        {&kRasGroup, ras_group({}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // Six members were read, yet no bit is set: presence tracks optional members only. A
             // required member that is missing shows up as MGMT_BIND_MISSING_REQUIRED instead.
             EXPECT_EQ(ras(r)->presence, 0u);
             EXPECT_EQ(ras(r)->property, 0);
             // The input has no version, eap-method or dns-mgmt element, so these values of 1 were
             // there before decoding. Since their bits are clear, the encoder leaves them out and
             // the output still equals the input.
             EXPECT_EQ(ras(r)->version, 1);
             EXPECT_EQ(ras(r)->eap_method, 1);
             EXPECT_EQ(ras(r)->dns_mgmt, 1);
             // This value and the expiry below come from the XML that ras_group builds, not from a
             // default.
             EXPECT_EQ(ras(r)->addr_mgmt, 1);
             EXPECT_EQ(ras(r)->expiry, 86400u);
         }},
        // Empty elements with defaults take them and are marked present.
        {&kRasGroup, ras_group({empty("property"), empty("version"), empty("eap-method"), empty("dns-mgmt")}), 0,
         encodes(ras_group({el("property", "0"), el("version", "1"), el("eap-method", "1"), el("dns-mgmt", "1")})),
         {}, xsd::agrees, {}, [](const void *r) { EXPECT_EQ(ras(r)->presence, (1u << 1) | (1u << 2) | (1u << 3) | (1u << 5)); }},
        // Every optional member, in schema order; full-width numbers.
        {&kRasGroup,
         tree("ras-user-group",
              {el("name", "g"), el("description", "d"), el("property", "128"), el("version", "2"),
               el("eap-method", "3"), el("addr-mgmt", "2"), el("auth-domain", "RADIUS"),
               tree("auth-domain-list", {el("auth-domain", "a"), el("auth-domain", "b")}),
               el("addr-grp-name", "pool"), el("dns-mgmt", "2"), el("domain-name", "example.com"),
               el("dns-ip", "10.0.0.1"), el("dns-ip2", "10.0.0.2"), el("dns-ip6", "2001:db8::1"),
               el("dns-ip6-2", "2001:db8::2"), el("expiry", "4294967295"), el("global-idle-timeout", "86400"),
               el("max-concurrent-logins", "18446744073709551615"), el("wins-ip", "10.0.0.3"),
               el("wins-ip2", "10.0.0.4"), el("wins-ip6", "2001:db8::3"), el("wins-ip6-2", "2001:db8::4")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // 22 elements less the 6 required ones leave 16 optional members, so the low 16 bits
             // are all set. A new optional member in the record would change this constant, and
             // could shift the bits 1, 2, 3 and 5 that the row above expects for property,
             // version, eap-method and dns-mgmt.
             EXPECT_EQ(ras(r)->presence, 0xffffu);
             // 4294967295 is the largest unsigned 32-bit value. It shows that expiry is neither
             // read as signed nor narrowed on the way in, and kSame shows the same for the way
             // out.
             EXPECT_EQ(ras(r)->expiry, 4294967295u);
             // The largest unsigned 64-bit value still decodes; a later row gives one more and
             // expects MGMT_BIND_TOO_BIG.
             EXPECT_EQ(ras(r)->max_concurrent_logins, UINT64_MAX);
             EXPECT_EQ(ras(r)->auth_domain_list._elemList.count, 2u);
         }},
        // Required members are written in the order read.
        {&kRasGroup,
         tree("ras-user-group", {el("global-idle-timeout", "5"), el("expiry", "7"), el("addr-grp-name", "p"),
                                 el("auth-domain", "d"), el("addr-mgmt", "0"), el("name", "g")}),
         0, kSame},
        // addr-mgmt is the value set 0..2.
        {&kRasGroup, ras_group({}, "3"), MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("3")}},
        {&kRasGroup, ras_group({}, "-1"), MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("-1")}},
        {&kRasGroup, "", MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("3")}, xsd::agrees, [](void *r) {
             // There is no XML here, so the record starts from its initial state and the required
             // texts must be filled by hand. With those in place, addr_mgmt is the one value this
             // row puts outside its set.
             auto *g = static_cast<Ras_User_Group_Type *>(r);
             set_text(g->name, "g");
             set_text(g->auth_domain, "d");
             set_text(g->addr_grp_name, "p");
             // The same set that guards decoding is applied on encoding: 3 is stored without
             // complaint, since it is a plain field, and is refused only when the record is
             // written.
             g->addr_mgmt = 3;
         }},
        {&kRasGroup, ras_group({el("version", "5")}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Ike_Version_Type", "5")}},
        {&kRasGroup, ras_group({el("max-concurrent-logins", "18446744073709551616")}), MGMT_BIND_TOO_BIG, kNotEncoded,
         {kTooBig}},
        // An all group without a required member decodes with a note.
        {&kRasGroup,
         tree("ras-user-group", {el("name", "g"), el("auth-domain", "d"), el("addr-grp-name", "p"),
                                 el("expiry", "1"), el("global-idle-timeout", "1")}),
                                     MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // The list: empty, and two groups.
        {&kRasGroups, "<ras-user-group-list></ras-user-group-list>", 0, encodes("<ras-user-group-list/>")},
        {&kRasGroups, tree("ras-user-group-list", {ras_group({}), ras_group({el("description", "x")})}), 0, kSame,
         {}, xsd::agrees, {}, [](const void *r) {
             // Counts the groups as a cross-check on kSame. The second group differs from the
             // first by its description, so the output would not match if one group were written
             // twice.
             EXPECT_EQ(static_cast<const Ras_User_Group_List_Type *>(r)->_elemList.count, 2u);
         }},
    });
}

// ---- VPN global settings ----------------------------------------------------

const char *const kGlobalSchema = "vpn/vpn-global-setting.xsd";
// Used for reading alone, which is why the rows built on it expect kNotEncoded whatever their
// status.
const binding_type kGlobal = BINDING_RECORD(vpn_global_setting, Vpn_Global_Setting_Type, "vpn-global-setting");
// A limit set on a single member is reported as record type, dot, member. A limit that belongs to
// a named simple type is reported by that type's name instead, as with Ike_Version_Type above.
const std::string kErrorLog = "Vpn_Global_Setting_Type.ipsec_pkt_error_log";

// The three required members, then `more`.
std::string global(const std::vector<std::string> &more) {
    // The fixed part gives the three flags explicit values, so a row that fails does so because of
    // what it adds in `more`. Rows that test the flags themselves, empty or missing, build the
    // tree by hand.
    return tree("vpn-global-setting", children{el("ipsec-pass-through", "1"), el("auto-start-tunnel", "1"),
                                               el("tos-tunnel-flag", "1")} +
                                          more);
}
const Vpn_Global_Setting_Type *vgs(const void *r) { return static_cast<const Vpn_Global_Setting_Type *>(r); }
// For rows with one bad element beside a valid required part. It expects exactly one message; a
// row with several messages, or with a check on the record, has to be spelled out in full.
binding_row global_fails(const std::vector<std::string> &more, int status, const std::string &text) {
    return {&kGlobal, global(more), status, kNotEncoded, {text}};
}

// Nothing writes this block; the rows read it only.
TEST_F(VpnMobile, VpnGlobalSettings) {
    // kNotEncoded beside status 0 is normal in this table and does not mean that the decode
    // failed. In the other tables of rows kNotEncoded goes with a non-zero status, so do not copy
    // that habit here.
    run(kGlobalSchema, {
        {&kGlobal,
         tree("vpn-global-setting", {empty("ipsec-pass-through"), empty("auto-start-tunnel"),
                                     el("tos-tunnel-flag", "1")}),
         0, kNotEncoded, {}, xsd::agrees, {}, [](const void *r) {
             // The two empty elements were accepted, but they are required members and so have no
             // presence bit. That sets them apart from the empty optional elements in the next
             // row, which do set bits.
             EXPECT_EQ(vgs(r)->presence, 0u);
             // An empty ipsec-pass-through takes the default 0. The default belongs to the member,
             // not to flags in general: an empty tos-tunnel-flag is refused below with
             // MGMT_BIND_EMPTY_VALUE.
             EXPECT_EQ(vgs(r)->ipsec_pass_through, 0);
             EXPECT_EQ(vgs(r)->auto_start_tunnel, 0);
             EXPECT_EQ(vgs(r)->tos_tunnel_flag, 1);
             EXPECT_EQ(vgs(r)->ipsec_pkt_error_log, 0);
         }},
        {&kGlobal,
         global({empty("ipsec-use-non-defaultroute"), empty("del-bvpn-route-if-tunnel-down"),
                 empty("ipsec-pkt-error-log"), el("muvpn-security-readonly", "1"),
                 el("muvpn-virtual-adapter-settings", "Preferred"), empty("management-server-ip")}),
         0, kNotEncoded, {}, xsd::agrees, {}, [](const void *r) {
             // 0x7e is bits 1 to 6, one for each of the six optional elements given. Bit 0 is left
             // clear because it belongs to tunnel-switch-list, as a later row shows with presence
             // 1.
             EXPECT_EQ(vgs(r)->presence, 0x7eu);
             EXPECT_EQ(vgs(r)->ipsec_use_non_defaultroute, 0);
             // The token is stored as a number: "Preferred" becomes 1. Matching is exact, so
             // "preferred" is refused and not folded to the same value.
             EXPECT_EQ(vgs(r)->muvpn_virtual_adapter_settings, 1);
             // An empty text member is present with an empty value. Its bit is part of the 0x7e
             // above, so a reader has to look at the bit, not at the text, to tell empty from
             // absent.
             EXPECT_EQ(text_of(vgs(r)->management_server_ip), "");
         }},
        global_fails({empty("muvpn-security-readonly")}, MGMT_BIND_EMPTY_VALUE, kNoContent),
        {&kGlobal,
         tree("vpn-global-setting", {el("ipsec-pass-through", "0"), el("auto-start-tunnel", "0"),
                                     empty("tos-tunnel-flag")}),
         MGMT_BIND_EMPTY_VALUE, kNotEncoded, {kNoContent}},
        // The error-log level is 0..31 in 8 bits.
        {&kGlobal, global({el("ipsec-pkt-error-log", "31")}), 0, kNotEncoded, {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(vgs(r)->ipsec_pkt_error_log, 31); }},
        global_fails({el("ipsec-pkt-error-log", "32")}, MGMT_BIND_CONSTRAINT, constraint(kErrorLog, "32")),
        global_fails({el("ipsec-pkt-error-log", "256")}, MGMT_BIND_TOO_BIG, kTooBig),
        global_fails({el("ipsec-pkt-error-log", "-1")}, MGMT_BIND_BAD_CHARACTER, kBadCharacter),
        // Adapter setting tokens are case-sensitive; an empty one is no token.
        global_fails({el("muvpn-virtual-adapter-settings", "preferred")}, MGMT_BIND_NOT_IN_SET,
                     not_in_set("preferred")),
        global_fails({el("muvpn-virtual-adapter-settings", "Optional")}, MGMT_BIND_NOT_IN_SET, not_in_set("Optional")),
        global_fails({empty("muvpn-virtual-adapter-settings")}, MGMT_BIND_NOT_IN_SET, not_in_set("")),
        // A missing tos-tunnel-flag fails the decode.
        {&kGlobal, tree("vpn-global-setting", {el("ipsec-pass-through", "0"), el("auto-start-tunnel", "0")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // The switch list holds one switch: every occurrence is read into
        // it, and a later one without a switch leaves the earlier value.
        {&kGlobal, global({empty("tunnel-switch-list")}), 0, kNotEncoded, {}, xsd::agrees, {}, [](const void *r) {
             // An empty list element sets the list's bit in the outer record, while the list's own
             // presence stays 0 because no switch was read. The two levels are separate and both
             // must be looked at before the switch value is used.
             EXPECT_EQ(vgs(r)->presence, 1u);
             EXPECT_EQ(vgs(r)->tunnel_switch_list.presence, 0u);
         }},
        {&kGlobal,
         global({tree("tunnel-switch-list",
                      {tree("tunnel-switch-para", {el("tunnel-switch-on-off", "0"), el("tunnel-switch-on-off", "1")}),
                       empty("tunnel-switch-para")})}),
         0, kNotEncoded, {}, xsd::binding_only, {}, [](const void *r) {
             // Bound by reference, so the checks below look at the decoded record itself and make
             // no copy of the nested structure.
             const auto &list = vgs(r)->tunnel_switch_list;
             EXPECT_EQ(list.presence, 1u);
             EXPECT_EQ(list.tunnel_switch_para.presence, 1u);
             // The first tunnel-switch-para gives 0 and then 1, and the later value replaces the
             // earlier one. The second para is empty and resets nothing, so the result is 1, not 0
             // or a default.
             EXPECT_EQ(list.tunnel_switch_para.tunnel_switch_on_off, 1);
         }},
        global_fails({tree("tunnel-switch-list", {tree("tunnel-switch-para", {el("tunnel-switch-on-off", "2")})})},
                     MGMT_BIND_NOT_IN_SET, not_in_set("2")),
    });
}

// ---- mobile VPN enforcement -------------------------------------------------

const char *const kEnforcementSchema = "vpn/mobile-vpn-enforcement.xsd";
// A record with no required members at the top level: the empty element decodes with status 0.
// Required members appear one level down, in each account.
const binding_type kEnforcement =
    BINDING_RECORD(mobile_vpn_enforcement, Mobile_Vpn_Enforcement_Type, "mobile-vpn-enforcement");
using Hzr_Account = Hzr_Account_List_Type_account;

// The parameter hides the harness's `children` type inside this function, so an expression such as
// `children{...} + more` would not compile here. With no required part to put in front, none is
// needed.
std::string enforcement(const std::vector<std::string> &children) { return tree("mobile-vpn-enforcement", children); }
// Builds a numbered account, so account(3) holds uuid u3 and psk p3. The number lets a check tell
// which accounts survived, and fill_accounts uses the same pattern.
std::string account(int i) {
    return tree("account", {el("uuid", "u" + std::to_string(i)), el("psk", "p" + std::to_string(i))});
}
std::vector<std::string> accounts(int n) {
    std::vector<std::string> out;
    // Counts from 1, so the last account of accounts(4) is u4. With n = 0 the loop does not run
    // and the result is an empty vector.
    for (int i = 1; i <= n; ++i) out.push_back(account(i));
    return out;
}
const Mobile_Vpn_Enforcement_Type *mve(const void *r) { return static_cast<const Mobile_Vpn_Enforcement_Type *>(r); }
// Takes the whole content of the element, not an addition to a fixed part, because the record has
// no required members to supply.
binding_row enforcement_fails(const std::vector<std::string> &children, int status, const std::string &text) {
    return {&kEnforcement, enforcement(children), status, kNotEncoded, {text}};
}
// Encode-only: a list of `n` accounts.
void fill_accounts(void *r, int n) {
    auto *e = static_cast<Mobile_Vpn_Enforcement_Type *>(r);
    // Marks the account list as present. Even with n = 0 this makes the encoder write an empty
    // hzr-account-list; without the bit the list is left out, as in the first row of the table.
    e->presence |= 1u << 2;
    for (int i = 1; i <= n; ++i) {
        // Each account is a new record set up by its own init function before its fields are
        // filled, and it is then handed to the list by pointer. It must not be a local variable,
        // since the list is used after this function returns.
        auto *a = new_record<Hzr_Account>(hzr_account_init);
        // Uses the same texts as account(i), so fill_accounts(r, 4) should encode to exactly what
        // accounts(4) spells out in XML.
        set_text(a->uuid, "u" + std::to_string(i));
        set_text(a->psk, "p" + std::to_string(i));
        // The append does not enforce the limit of four. With n = 5 all five go in, and the error
        // comes later from the encoder, which reports a count of 5.
        _mgmtapi_append_cobj(hzr_account_list_append, &e->hzr_account_list, a);
    }
}

// Besides the numeric limits, this table shows how one limit acts in two directions. Six accounts
// in XML decode with status 0 and lose the last two, while five accounts in a record are refused
// outright on encoding.
TEST_F(VpnMobile, MobileVpnEnforcement) {
    // The text for a broken list length names the count field of the list type. The same pattern
    // serves the resource and address lists further down, there for a count of 0.
    const std::string count = "Hzr_Account_List_Type._elemList.count";
    // Takes the type name alone, where `constraint` also takes the offending value. The expected
    // message therefore cannot contain the secret that was too long.
    const std::string secret_error = secret_constraint("Encrypt_String_192_Type");
    run(kEnforcementSchema, {
        {&kEnforcement, "<mobile-vpn-enforcement></mobile-vpn-enforcement>", 0, encodes("<mobile-vpn-enforcement/>"),
         {}, xsd::agrees, {}, [](const void *r) {
             // Nothing was read, so no bit is set, yet the three numbers below already hold 20, 3
             // and 33000. The expected output is the bare element, which shows that these defaults
             // stay in memory.
             EXPECT_EQ(mve(r)->presence, 0u);
             EXPECT_EQ(mve(r)->connect_timeout, 20);
             EXPECT_EQ(mve(r)->io_timeout, 3);
             EXPECT_EQ(mve(r)->port, 33000);
             EXPECT_EQ(mve(r)->hzr_account_list._elemList.count, 0u);
         }},
        {&kEnforcement, enforcement({empty("connect-timeout"), empty("io-timeout"), empty("port")}), 0,
         encodes(enforcement({el("connect-timeout", "20"), el("io-timeout", "3"), el("port", "33000")}))},
        // Every member; version texts are taken as they stand, empty too.
        {&kEnforcement,
         enforcement({el("enabled", "1"), el("primary-psk", "k"), tree("hzr-account-list", accounts(2)),
                      empty("hzr-version"), el("win-os-version", " 10 "), el("winserv-os-version", "2022"),
                      el("mac-os-version", "14.1"), el("connect-timeout", "0"), el("io-timeout", "60"),
                      el("port", "65535")}),
         0,
         encodes(enforcement({el("enabled", "1"), el("primary-psk", "k"), tree("hzr-account-list", accounts(2)),
                              "<hzr-version></hzr-version>", el("win-os-version", " 10 "),
                              el("winserv-os-version", "2022"), el("mac-os-version", "14.1"),
                              el("connect-timeout", "0"), el("io-timeout", "60"), el("port", "65535")})),
         {}, xsd::agrees, {}, [](const void *r) {
             // 0x3ff is ten bits for the ten elements given. connect-timeout counts as present
             // although its value is 0, so a zero must not be taken to mean that the member is
             // absent.
             EXPECT_EQ(mve(r)->presence, 0x3ffu);
             // The empty version text keeps its presence bit and is written back as an open and
             // close pair, where an empty container such as hzr-account-list becomes a single
             // self-closed tag.
             EXPECT_EQ(text_of(mve(r)->hzr_version), "");
             // The spaces around 10 survive, so the binding does not trim this text. Code that
             // compares versions must not assume a trimmed value.
             EXPECT_EQ(text_of(mve(r)->win_os_version), " 10 ");
         }},
        enforcement_fails({el("connect-timeout", "61")}, MGMT_BIND_CONSTRAINT,
                          constraint("Mobile_Vpn_Enforcement_Type.connect_timeout", "61")),
        enforcement_fails({el("io-timeout", "61")}, MGMT_BIND_CONSTRAINT,
                          constraint("Mobile_Vpn_Enforcement_Type.io_timeout", "61")),
        enforcement_fails({el("io-timeout", "256")}, MGMT_BIND_TOO_BIG, kTooBig),
        enforcement_fails({el("port", "65536")}, MGMT_BIND_TOO_BIG, kTooBig),
        {&kEnforcement, "", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Mobile_Vpn_Enforcement_Type.connect_timeout", "61")}, xsd::agrees, [](void *r) {
             auto *e = static_cast<Mobile_Vpn_Enforcement_Type *>(r);
             // Bit 7 belongs to connect-timeout, the eighth optional member counting from bit 0. A
             // member whose bit is clear is not written, so without this line the value 61 would
             // not reach the output.
             e->presence |= 1u << 7;
             // One above the limit of 60. XML input with 61 gives the same message, so both
             // directions apply one rule; 256 in io-timeout fails earlier, because it does not fit
             // the field at all.
             e->connect_timeout = 61;
         }},
        // Secrets: the longest passes, one more is refused without the value.
        {&kEnforcement, enforcement({el("primary-psk", repeat("k", 192))}), 0, kSame},
        enforcement_fails({el("primary-psk", repeat("k", 193))}, MGMT_BIND_CONSTRAINT, secret_error),
        enforcement_fails({tree("hzr-account-list", {tree("account", {el("uuid", repeat("u", 193)), el("psk", "p")})})},
                          MGMT_BIND_CONSTRAINT, secret_error),
        enforcement_fails({tree("hzr-account-list", {tree("account", {el("uuid", "u"), el("psk", repeat("p", 193))})})},
                          MGMT_BIND_CONSTRAINT, secret_error),
        // Four accounts at most: the first four are kept on decode, the content of the rest noted.
        {&kEnforcement, enforcement({tree("hzr-account-list", accounts(4))}), 0, kSame},
        {&kEnforcement, enforcement({tree("hzr-account-list", accounts(6))}), 0,
         encodes(enforcement({tree("hzr-account-list", accounts(4))})),
         {unexpected("uuid"), unexpected("psk"), unexpected("uuid"), unexpected("psk")}, xsd::binding_only, {},
         [](const void *r) {
             // The qualified name is needed: the new variable `items` is already in scope in its
             // own initializer and would hide the harness function of that name.
             auto items = bindings_test::items<Hzr_Account>(mve(r)->hzr_account_list._elemList);
             // ASSERT_EQ returns from the lambda when the count is wrong, so items[3] below is not
             // reached with fewer than four elements. An EXPECT_EQ here would go on and index past
             // the end.
             ASSERT_EQ(items.size(), 4u);
             // The fourth item is u4, so the first four were kept and not the last four, which
             // would end in u6. Accounts 5 and 6 leave the four notes listed in the row, a uuid
             // and a psk for each.
             EXPECT_EQ(text_of(items[3]->uuid), "u4");
         }},
        {&kEnforcement, "", 0, encodes(enforcement({tree("hzr-account-list", accounts(4))})), {}, xsd::agrees,
         [](void *r) { fill_accounts(r, 4); }},
        {&kEnforcement, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint(count, "5")}, xsd::agrees,
         [](void *r) { fill_accounts(r, 5); }},
        {&kEnforcement, "", 0, encodes(enforcement({empty("hzr-account-list")})), {}, xsd::agrees,
         [](void *r) { fill_accounts(r, 0); }},
        // A missing required member fails the decode.
        {&kEnforcement, enforcement({tree("hzr-account-list", {tree("account", {el("uuid", "u")})})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
    });
}

// ---- L2TP -------------------------------------------------------------------

const char *const kL2tpSchema = "vpn/l2tp-list.xsd";
// The concrete object and its list share one schema with the ppp block below; the abstract form
// has its own schema, record type and presence bits near the end.
const binding_type kL2tp = BINDING_RECORD(l2tp, L2tp_Type, "l2tp");
const binding_type kL2tpList = BINDING_RECORD(l2tp_list, L2tp_List_Type, "l2tp-list");
// Lets ppp be decoded as a root of its own, so its bounds can be tested without building an l2tp
// around it. Its first two arguments are the same name, because this binding goes by its type name
// and not by a lower-case one.
const binding_type kPpp = BINDING_RECORD(L2tp_PPP_Type, L2tp_PPP_Type, "ppp");

// The required members, then `more`.
std::string l2tp(const std::vector<std::string> &more, const std::string &ppp = "<ppp/>") {
    // ppp is required even when it has nothing to say, hence the default of an empty element. It
    // is a parameter because it sits before `more`; passing PPP settings through `more` would add
    // a second ppp element.
    return tree("l2tp",
                children{el("name", "L2TP"), el("enabled", "1"), tree("bind-to-list", {el("bind-to", "Any")}), ppp} +
                more);
}
const L2tp_Type *l2(const void *r) { return static_cast<const L2tp_Type *>(r); }
// For rows at the permitted edges, where it is enough that decoding succeeds and the output equals
// the input. It makes no check on the stored values.
binding_row l2tp_ok(const std::vector<std::string> &more) { return {&kL2tp, l2tp(more), 0, kSame}; }
binding_row l2tp_fails(const std::vector<std::string> &more, int status, const std::string &text) {
    return {&kL2tp, l2tp(more), status, kNotEncoded, {text}};
}
// Works on a bare ppp element, so the message names L2tp_PPP_Type. The text is the same when ppp
// is nested: an mru of 1501 inside an abs-l2tp is reported with the same type and member.
binding_row ppp_fails(const std::vector<std::string> &children, int status, const std::string &text) {
    return {&kPpp, tree("ppp", children), status, kNotEncoded, {text}};
}

// Each bounded number is tried at its limits and one step outside: hello-interval and
// retransmit-timeout run from 0 to 300, max-retries from 3 to 30, mtu and mru from 500 to 1500.
// max-retries 256 is a different failure, since it does not fit the field.
TEST_F(VpnMobile, L2tpObjects) {
    run(kL2tpSchema, {
        // Init's defaults are held but not written; an empty ppp is complete.
        {&kL2tp, l2tp({}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // Clear even though ppp, bind-to-list and the other required elements were read. In
             // the next row four empty elements give 0x17, which is bits 0, 1, 2 and 4.
             EXPECT_EQ(l2(r)->presence, 0u);
             EXPECT_EQ(l2(r)->hello_interval, 60);
             EXPECT_EQ(l2(r)->retransmit_timeout, 5);
             EXPECT_EQ(l2(r)->max_retries, 5);
             EXPECT_EQ(l2(r)->dns_mgmt, 1);
             // The ppp element was read but has no content, so its own presence is 0. The mtu and
             // mru of 1400 checked next are defaults that will not be written.
             EXPECT_EQ(l2(r)->ppp.presence, 0u);
             EXPECT_EQ(l2(r)->ppp.mtu, 1400);
             EXPECT_EQ(l2(r)->ppp.mru, 1400);
         }},
        {&kL2tp, l2tp({empty("hello-interval"), empty("retransmit-timeout"), empty("max-retries"), empty("dns-mgmt")}),
         0,
         encodes(l2tp({el("hello-interval", "60"), el("retransmit-timeout", "5"), el("max-retries", "5"),
                       el("dns-mgmt", "1")})),
         {}, xsd::agrees, {}, [](const void *r) { EXPECT_EQ(l2(r)->presence, 0x17u); }},
        // Every member, the PPP settings too.
        {&kL2tp,
         l2tp({el("hello-interval", "0"), el("retransmit-timeout", "300"), el("max-retries", "30"),
               el("virtual-addr-pool", "L2TP-Users_pool"), el("dns-mgmt", "2"),
               tree("dns-server-list", {el("dns-entry", "10.0.0.53"), el("dns6-entry", "2001:db8::53")}),
               el("ipsec-action", "L2TP-IPSec"), el("profile-encr-key", "k")},
              tree("ppp", {el("mtu", "500"), el("mru", "1500"), el("auth-group", "L2TP-Users"),
                           tree("auth-domain-list", {el("auth-domain", "Kelbryn-DB"), el("auth-domain", "RADIUS")})})),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // Eight optional elements set eight bits. ppp does not add to them because it is
             // required; its four optional members are counted in its own presence, checked on the
             // next line.
             EXPECT_EQ(l2(r)->presence, 0xffu);
             EXPECT_EQ(l2(r)->ppp.presence, 0xfu);
             EXPECT_EQ(l2(r)->ppp.auth_domain_list._elemList.count, 2u);
             // The two address families are held in separate lists: the input has two server
             // entries, one dns-entry and one dns6-entry, and this list counts just the first
             // kind.
             EXPECT_EQ(l2(r)->dns_server_list.dns_entry.count, 1u);
         }},
        l2tp_ok({el("hello-interval", "300"), el("retransmit-timeout", "0"), el("max-retries", "3")}),
        l2tp_fails({el("hello-interval", "301")}, MGMT_BIND_CONSTRAINT, constraint("L2tp_Type.hello_interval", "301")),
        l2tp_fails({el("retransmit-timeout", "301")}, MGMT_BIND_CONSTRAINT,
                   constraint("L2tp_Type.retransmit_timeout", "301")),
        l2tp_fails({el("max-retries", "2")}, MGMT_BIND_CONSTRAINT, constraint("L2tp_Type.max_retries", "2")),
        l2tp_fails({el("max-retries", "31")}, MGMT_BIND_CONSTRAINT, constraint("L2tp_Type.max_retries", "31")),
        l2tp_fails({el("max-retries", "256")}, MGMT_BIND_TOO_BIG, kTooBig),
        l2tp_fails({el("dns-mgmt", "3")}, MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        l2tp_fails({el("profile-encr-key", repeat("k", 193))}, MGMT_BIND_CONSTRAINT,
                   secret_constraint("Encrypt_String_192_Type")),
        l2tp_fails({el("virtual-addr-pool", repeat("n", 64))}, MGMT_BIND_CONSTRAINT,
                   constraint("Name_Ref_Type", repeat("n", 64))),
        // PPP bounds, on decode and encode.
        ppp_fails({el("mtu", "499")}, MGMT_BIND_CONSTRAINT, constraint("L2tp_PPP_Type.mtu", "499")),
        ppp_fails({el("mtu", "1501")}, MGMT_BIND_CONSTRAINT, constraint("L2tp_PPP_Type.mtu", "1501")),
        ppp_fails({el("mru", "499")}, MGMT_BIND_CONSTRAINT, constraint("L2tp_PPP_Type.mru", "499")),
        {&kPpp, tree("ppp", {empty("mtu"), empty("mru")}), 0,
         encodes(tree("ppp", {el("mtu", "1400"), el("mru", "1400")}))},
        {&kPpp, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("L2tp_PPP_Type.mru", "1501")}, xsd::agrees,
         [](void *r) {
             auto *p = static_cast<L2tp_PPP_Type *>(r);
             // Bit 1 marks mru as present so that the encoder writes it and applies its bounds.
             // With the bit clear, ppp would encode as if mru had not been set.
             p->presence |= 1u << 1;
             // One above the upper bound of 1500. mtu keeps its initial value and is not marked
             // present, so the message can be about mru alone.
             p->mru = 1501;
         }},
        // A missing required member fails the decode.
        {&kL2tp, tree("l2tp", {el("name", "L2TP"), el("enabled", "0"), empty("bind-to-list")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kL2tpList, tree("l2tp-list", {l2tp({}), l2tp({el("max-retries", "7")})}), 0, kSame},
        {&kL2tpList, "<l2tp-list></l2tp-list>", 0, encodes("<l2tp-list/>")},
    });
}

// ---- mobile VPN groups ------------------------------------------------------

const char *const kMuvpnSchema = "vpn/abs-muvpn-list.xsd";
// The parts of a group get bindings of their own below, so tunnel authentication, resources, the
// user group and the address pool are each tested as a root element, without the seven required
// members of a full group.
const binding_type kMuvpn = BINDING_RECORD(abs_muvpn, Abs_Muvpn_Type, "abs-muvpn");
const binding_type kMuvpnList = BINDING_RECORD(abs_muvpn_list, Abs_Muvpn_List_Type, "abs-muvpn-list");
const binding_type kTunnelAuth = BINDING_RECORD(tunnel_auth, Tunnel_Auth_Type, "tunnel-auth");
const binding_type kResources =
    BINDING_RECORD(Resource_Addr_List_Type, Resource_Addr_List_Type, "resource-addr-list");
const binding_type kAbsRas = BINDING_RECORD(abs_ras_user_group, Abs_Ras_User_Group_Type, "abs-ras-user-group");
const binding_type kPool =
    BINDING_RECORD(virtual_address_list, Muvpn_Virtual_Address_List_Type, "virtual-address-list");
// A single address is bound apart from its pool, since some failures, such as an unknown first
// child, are easier to see in one address.
const binding_type kAddress = BINDING_RECORD(virtual_address, Muvpn_Virtual_Address_Type, "virtual-address");

// The smallest resource list a group can carry. A group with an empty list is refused on encoding
// with a count of 0, so this cannot be replaced by an empty element.
const std::string kOneResource = tree("resource-addr-list", {tree("resource-addr", {el("host-ip-addr", "10.0.0.1")})});
// The seven required members, then `more`.
std::string muvpn(const std::vector<std::string> &more, const std::string &passphrase = "c2VjcmV0") {
    // `passphrase` is a parameter so that one row can pass 193 characters, one more than its type
    // allows. auth-method is given as a token here and ends up as a number in the record.
    return tree("abs-muvpn",
                children{el("name", "mv"), el("passphrase", passphrase), el("kelbryn-ip", "203.0.113.1"),
                         el("backup-kelbryn-ip", "203.0.113.2"),
                         tree("tunnel-auth", {el("auth-method", "pre-shared-key")}),
                         el("all-traffic-thru-tunnel", "true"), kOneResource} +
                more);
}
const Abs_Muvpn_Type *mv(const void *r) { return static_cast<const Abs_Muvpn_Type *>(r); }
// Bad values go in through `more`, so this helper suits the optional members. Faults in a required
// member need a parameter of muvpn or a tree built by hand.
binding_row muvpn_fails(const std::vector<std::string> &more, int status, const std::string &text) {
    return {&kMuvpn, muvpn(more), status, kNotEncoded, {text}};
}
std::string resources(const std::vector<std::string> &items) { return tree("resource-addr-list", items); }
// The tag picks which alternative of the choice is used and the value fills it, so a row can walk
// through the alternatives by changing the tag alone.
std::string resource(const std::string &tag, const std::string &value) {
    return tree("resource-addr", {el(tag, value)});
}
// The four required members, then `more`.
std::string abs_ras(const std::vector<std::string> &more, const std::string &expiry = "0",
                    const std::string &idle = "43200") {
    // Both timeouts are required and so sit in the fixed part, with parameters to change them. The
    // empty virtual-address-list is deliberate input: unlike a resource list, an address pool may
    // be empty.
    return tree("abs-ras-user-group", children{el("auth-domain", "Kelbryn-DB"), empty("virtual-address-list"),
                                               el("expiry", expiry), el("global-idle-timeout", idle)} +
                                          more);
}
const Abs_Ras_User_Group_Type *ar(const void *r) { return static_cast<const Abs_Ras_User_Group_Type *>(r); }
// An address may have no children, one or two, depending on its kind, so the caller passes them
// all. The order matters: the first child decides which alternative is read.
std::string address(const std::vector<std::string> &children) { return tree("virtual-address", children); }
const Muvpn_Virtual_Address_Type *va(const void *r) { return static_cast<const Muvpn_Virtual_Address_Type *>(r); }

// Goes from the whole group down to its parts. The group rows come first, then tunnel
// authentication, resources, the abstract user group, the pool and single addresses, each through
// its own binding.
TEST_F(VpnMobile, MobileVpnGroups) {
    run(kMuvpnSchema, {
        // Embedded records hold Init's defaults but are written only when present.
        {&kMuvpn, muvpn({}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // The required tunnel-auth and resource list set no bits here, and neither embedded
             // policy was in the input. Code that reads abs_ike_policy or abs_ras_user_group must
             // check presence first, because the defaults below make both look filled in.
             EXPECT_EQ(mv(r)->presence, 0u);
             EXPECT_EQ(mv(r)->line_conn_mode, 0);
             EXPECT_EQ(mv(r)->line_inactivity_timeout, 0);
             EXPECT_EQ(mv(r)->abs_ike_policy.vpn_min_pmtu, 576);
             EXPECT_EQ(mv(r)->abs_ras_user_group.ike_version, 1);
             EXPECT_EQ(mv(r)->abs_ras_user_group.dns_mgmt, 1);
             // "pre-shared-key" is stored as 0 and "certificate" as 1. As 0 is a real method, it
             // cannot serve as a sign that no method was given.
             EXPECT_EQ(mv(r)->tunnel_auth.auth_method, 0);
             EXPECT_EQ(text_of(mv(r)->backup_kelbryn_ip), "203.0.113.2");
         }},
        {&kMuvpn, muvpn({empty("line-conn-mode"), empty("line-inactivity-timeout")}), 0,
         encodes(muvpn({el("line-conn-mode", "0"), el("line-inactivity-timeout", "0")})), {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(mv(r)->presence, (1u << 3) | (1u << 4)); }},
        {&kMuvpn,
         muvpn({el("description", "d"), el("property", "2"), el("ipsec-action", "mv"), el("line-conn-mode", "2"),
                el("line-inactivity-timeout", "65535"), abs_ras({})}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) { EXPECT_EQ(mv(r)->presence, 0x3fu); }},
        muvpn_fails({el("line-conn-mode", "3")}, MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        muvpn_fails({el("line-conn-mode", "-1")}, MGMT_BIND_NOT_IN_SET, not_in_set("-1")),
        muvpn_fails({el("line-inactivity-timeout", "65536")}, MGMT_BIND_TOO_BIG, kTooBig),
        {&kMuvpn, muvpn({}, repeat("k", 193)), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {secret_constraint("Encrypt_String_192_Type")}},
        {&kMuvpn, "", MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("3")}, xsd::agrees, [](void *r) {
             auto *g = static_cast<Abs_Muvpn_Type *>(r);
             set_text(g->name, "mv");
             set_text(g->passphrase, "p");
             set_text(g->kelbryn_ip, "a");
             set_text(g->backup_kelbryn_ip, "b");
             // The group needs at least one resource, or encoding is refused for the empty list,
             // as the next row shows. With a valid one in place the row can test the connection
             // mode.
             auto *item = new_record<Resource_Addr_Type>(resource_addr_init);
             // Tag 2 is host-ip-addr, the second of the five alternatives. The tag must match the
             // union member filled on the next line, since it alone says how the union is to be
             // read.
             item->choice.tag = 2;
             set_text(item->choice.u.host_ip_addr, "10.0.0.1");
             _mgmtapi_append_cobj(Resource_Addr_List_Type_append, &g->resource_addr_list, item);
             // Bit 3 is line-conn-mode. It has to be set by hand along with the value, otherwise
             // the 3 stored below would not be written and its value set not applied.
             g->presence |= 1u << 3;
             g->line_conn_mode = 3;
         }},
        // A group whose resource list is empty is not written.
        {&kMuvpn, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Resource_Addr_List_Type._elemList.count", "0")},
         xsd::agrees, [](void *r) {
             // Fills the same texts as the row above but adds no resource, so the list keeps its
             // initial count of 0. That count is what the expected message reports.
             auto *g = static_cast<Abs_Muvpn_Type *>(r);
             set_text(g->name, "mv");
             set_text(g->passphrase, "p");
             set_text(g->kelbryn_ip, "a");
             set_text(g->backup_kelbryn_ip, "b");
         }},
        {&kMuvpnList, tree("abs-muvpn-list", {muvpn({}), muvpn({el("line-conn-mode", "1")})}), 0, kSame},
        {&kMuvpnList, "<abs-muvpn-list></abs-muvpn-list>", 0, encodes("<abs-muvpn-list/>")},

        // Tunnel authentication.
        {&kTunnelAuth,
         tree("tunnel-auth", {el("auth-method", "certificate"), el("ca-ip", "10.0.0.9"), el("ca-timeout", "600")}), 0,
         kSame, {}, xsd::agrees, {}, [](const void *r) {
             EXPECT_EQ(static_cast<const Tunnel_Auth_Type *>(r)->auth_method, 1);
             // 3 is bits 0 and 1, for ca-ip and ca-timeout. auth-method is required and has no
             // bit.
             EXPECT_EQ(static_cast<const Tunnel_Auth_Type *>(r)->presence, 3u);
         }},
        {&kTunnelAuth, tree("tunnel-auth", {el("ca-timeout", "1"), el("auth-method", "pre-shared-key")}), 0, kSame},
        {&kTunnelAuth, tree("tunnel-auth", {el("auth-method", "psk")}), MGMT_BIND_NOT_IN_SET, kNotEncoded,
         {not_in_set("psk")}},
        {&kTunnelAuth, tree("tunnel-auth", {el("auth-method", "certificate"), el("ca-timeout", "0")}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Tunnel_Auth_Type.ca_timeout", "0")}},
        {&kTunnelAuth, tree("tunnel-auth", {el("auth-method", "certificate"), el("ca-timeout", "601")}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Tunnel_Auth_Type.ca_timeout", "601")}},
        {&kTunnelAuth, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Tunnel_Auth_Type.ca_timeout", "601")},
         xsd::agrees, [](void *r) {
             auto *t = static_cast<Tunnel_Auth_Type *>(r);
             t->presence |= 1u << 1;
             // ca-timeout runs from 1 to 600: 1 and 600 pass in the rows above, 0 and 601 are
             // refused. Here 601 is met on the way out, with the same message as on decoding.
             t->ca_timeout = 601;
         }},

        // Resources: one of five alternatives each, at least one resource.
        {&kResources,
         resources({resource("ip-network-addr", "10.0.0.0/24"), resource("host-ip-addr", "10.0.0.1"),
                    resource("alias-addr", "Any-Trusted"), resource("host-ip6-addr", "2001:db8::1"),
                    resource("ip6-network-addr", "2001:db8::/64")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto items =
                 bindings_test::items<Resource_Addr_Type>(static_cast<const Resource_Addr_List_Type *>(r)->_elemList);
             // Stops the check when the count is wrong, because the loop and the last line index
             // the items directly.
             ASSERT_EQ(items.size(), 5u);
             // Ties each alternative to its tag by its place in the input: ip-network-addr is 1,
             // host-ip-addr 2, alias-addr 3, host-ip6-addr 4 and ip6-network-addr 5. Tag 0 is left
             // for a resource with nothing chosen.
             for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(items[i]->choice.tag, i + 1);
             EXPECT_EQ(text_of(items[0]->choice.u.ip_network_addr), "10.0.0.0/24");
         }},
        {&kResources, resources({resource("ip-network-addr", repeat("1", 32))}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("String_31_Type", repeat("1", 32))}},
        {&kResources, "<resource-addr-list></resource-addr-list>", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Resource_Addr_List_Type._elemList.count", "0")}},
        {&kResources, resources({empty("resource-addr")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kResources, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("0")}, xsd::agrees, [](void *r) {
             // The item is left as its init function made it, with tag 0 and so no alternative
             // chosen. The list length is fine, and the failure is the choice itself, reported
             // with the tag 0.
             auto *item = new_record<Resource_Addr_Type>(resource_addr_init);
             // `r` is passed as it is because the record under test is the list itself. In the
             // group row above the list is a member, so its address is taken there.
             _mgmtapi_append_cobj(Resource_Addr_List_Type_append, r, item);
         }},

        // The abstract user group bounds its timeouts.
        {&kAbsRas, abs_ras({}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // Four required elements were read and none has a bit. With ike-version, eap-method
             // and dns-mgmt given as empty elements, the next row expects 0xb, which is bits 0, 1
             // and 3.
             EXPECT_EQ(ar(r)->presence, 0u);
             EXPECT_EQ(ar(r)->ike_version, 1);
             EXPECT_EQ(ar(r)->eap_method, 1);
             // Comes from the XML, where 43200 is the helper's default, and is also the highest
             // value allowed: 43201 is refused for this member and for expiry alike.
             EXPECT_EQ(ar(r)->global_idle_timeout, 43200);
         }},
        {&kAbsRas, abs_ras({empty("ike-version"), empty("eap-method"), empty("dns-mgmt")}, "43200", "0"), 0,
         encodes(abs_ras({el("ike-version", "1"), el("eap-method", "1"), el("dns-mgmt", "1")}, "43200", "0")), {},
         xsd::agrees, {}, [](const void *r) { EXPECT_EQ(ar(r)->presence, 0xbu); }},
        {&kAbsRas,
         abs_ras({el("ike-version", "2"), el("eap-method", "2"), tree("auth-domain-list", {el("auth-domain", "R")}),
                  el("dns-mgmt", "2"), el("domain-name", "example.com"),
                  tree("dns-server-list", {el("dns-entry", "10.0.0.53")}),
                  tree("wins-server-list", {el("wins-server", "10.0.0.54")})}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) { EXPECT_EQ(ar(r)->presence, 0x7fu); }},
        {&kAbsRas, abs_ras({}, "43201"), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Abs_Ras_User_Group_Type.expiry", "43201")}},
        {&kAbsRas, abs_ras({}, "0", "43201"), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Abs_Ras_User_Group_Type.global_idle_timeout", "43201")}},
        {&kAbsRas, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Abs_Ras_User_Group_Type.expiry", "43201")},
         xsd::agrees, [](void *r) {
             auto *g = static_cast<Abs_Ras_User_Group_Type *>(r);
             set_text(g->auth_domain, "d");
             // No presence bit is set here, unlike the optional members in other rows, because
             // expiry is required and written in any case. The value is one above the limit of
             // 43200.
             g->expiry = 43201;
         }},

        // The pool: addresses, ranges and networks, IPv4 and IPv6.
        {&kPool,
         tree("virtual-address-list",
              {address({el("host-ip-addr", "10.1.0.1")}),
               address({el("start-ip-addr", "10.1.0.10"), el("end-ip-addr", "10.1.0.20")}),
               address({el("ip-network-addr", "10.2.0.0"), el("ip-mask", "255.255.255.0")}),
               address({el("host-ip6-addr", "2001:db8::1")}),
               address({el("start-ip6-addr", "2001:db8::10"), el("end-ip6-addr", "2001:db8::20")}),
               address({el("ip6-network-addr", "2001:db8:1::/64")}), empty("virtual-address")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto items =
                 bindings_test::items<Muvpn_Virtual_Address_Type>(
                     static_cast<const Muvpn_Virtual_Address_List_Type *>(r)->_elemList);
             ASSERT_EQ(items.size(), 7u);
             // The six filled addresses have tags 1 to 6 in input order. The modulo covers the
             // seventh, which is empty: for i = 6 it gives 7 % 7 = 0, the tag for no address. Such
             // an entry is kept in the pool and written back as an empty element.
             for (uint16_t i = 0; i < 7; ++i) EXPECT_EQ(items[i]->choice.tag, (i + 1) % 7);
             EXPECT_EQ(items[2]->choice.u.network.ip_mask, 24);
             // Both ends of an IPv6 range are optional and have their own bits, so 3 means that
             // start and end were given. An IPv4 range needs both ends; a start alone fails with
             // MGMT_BIND_MISSING_REQUIRED.
             EXPECT_EQ(items[4]->choice.u.range6.presence, 3u);
         }},
        {&kPool, "<virtual-address-list></virtual-address-list>", 0, encodes("<virtual-address-list/>")},
        {&kAddress, address({el("end-ip6-addr", "2001:db8::20")}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             EXPECT_EQ(va(r)->choice.tag, 5);
             // Only bit 1 is set, so the end was given without a start. Code that uses an IPv6
             // range must check both bits before reading either address.
             EXPECT_EQ(va(r)->choice.u.range6.presence, 2u);
         }},
        {&kAddress, address({el("start-ip-addr", "10.1.0.10")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kAddress, address({el("ip-network-addr", "10.2.0.0"), el("ip-mask", "255.0.255.0")}), MGMT_BIND_NOT_IN_SET,
         kNotEncoded, {not_in_set("255.0.255.0")}},
        // A first child that no alternative names leaves no address.
        {&kAddress, address({el("end-ip-addr", "10.1.0.20")}), 0, encodes("<virtual-address/>"),
         {unexpected("end-ip-addr")}, xsd::binding_only, {},
         [](const void *r) { EXPECT_EQ(va(r)->choice.tag, 0); }},
        {&kAddress, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("7")}, xsd::agrees, [](void *r) {
             auto *a = static_cast<Muvpn_Virtual_Address_Type *>(r);
             // Bit 0 marks the choice as present. An address with nothing chosen is legal and
             // encodes as an empty element, so the bit is set to have the encoder look at the tag.
             a->presence |= 1u;
             // The valid alternatives end at 6, so 7 is the first tag beyond them. The encoder
             // refuses it by number instead of picking a union member to write.
             a->choice.tag = 7;
         }},
    });
}

// ---- abstract L2TP ----------------------------------------------------------

const char *const kAbsL2tpSchema = "vpn/abs-l2tp-list.xsd";
// The abstract object is a separate record, not a variant of L2tp_Type: limits are reported under
// Abs_L2tp_Type, though the ppp block inside still reports as L2tp_PPP_Type.
const binding_type kAbsL2tp = BINDING_RECORD(abs_l2tp, Abs_L2tp_Type, "abs-l2tp");
const binding_type kVaddrs = BINDING_RECORD(Virtual_Addr_List_Type, Virtual_Addr_List_Type, "virtual-addr-list");

// Here bind-to-list is empty, which the schema accepts. `more` follows ppp, so this helper cannot
// place property or profile-encr-key in schema order; the row that checks that order builds its
// tree by hand.
std::string abs_l2tp(const std::vector<std::string> &more, const std::string &ppp = "<ppp/>") {
    return tree("abs-l2tp", children{el("name", "L2TP"), el("enabled", "1"), empty("bind-to-list"), ppp} + more);
}
// Do not reuse presence constants from L2tp_Type with this record. The same four empty elements,
// hello-interval, retransmit-timeout, max-retries and dns-mgmt, give 0x17 there but 0x20e here,
// which is bits 1, 2, 3 and 9.
const Abs_L2tp_Type *al(const void *r) { return static_cast<const Abs_L2tp_Type *>(r); }
binding_row abs_l2tp_fails(const std::vector<std::string> &more, int status, const std::string &text) {
    return {&kAbsL2tp, abs_l2tp(more), status, kNotEncoded, {text}};
}
std::string vaddrs(const std::vector<std::string> &items) { return tree("virtual-addr-list", items); }
// Takes all the children of one entry, so a row can give a host, a range of two elements, or
// content that no alternative starts with.
std::string vaddr(const std::vector<std::string> &children) { return tree("virtual-addr", children); }

// The address list here is stricter than the mobile VPN pool: it must hold at least one entry, and
// an entry with nothing chosen fails with MGMT_BIND_INVALID_CHOICE, where the pool keeps an empty
// address and writes it back.
TEST_F(VpnMobile, AbstractL2tp) {
    run(kAbsL2tpSchema, {
        {&kAbsL2tp, abs_l2tp({}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             EXPECT_EQ(al(r)->presence, 0u);
             EXPECT_EQ(al(r)->hello_interval, 60);
             EXPECT_EQ(al(r)->dns_mgmt, 1);
             EXPECT_EQ(al(r)->ppp.mtu, 1400);
             // The embedded policy holds its default although the input has no such element. The
             // output equals the input, so the policy is not written just because it has values.
             EXPECT_EQ(al(r)->ike_policy.vpn_min_pmtu, 576);
         }},
        {&kAbsL2tp,
         abs_l2tp({empty("hello-interval"), empty("retransmit-timeout"), empty("max-retries"), empty("dns-mgmt")}), 0,
         encodes(abs_l2tp({el("hello-interval", "60"), el("retransmit-timeout", "5"), el("max-retries", "5"),
                           el("dns-mgmt", "1")})),
         {}, xsd::agrees, {}, [](const void *r) { EXPECT_EQ(al(r)->presence, 0x20eu); }},
        // Schema order: property second, the key before ppp.
        {&kAbsL2tp,
         tree("abs-l2tp", {el("name", "L2TP"), el("property", "128"), el("enabled", "0"), empty("bind-to-list"),
                           el("hello-interval", "0"), el("retransmit-timeout", "300"), el("max-retries", "3"),
                           el("profile-encr-key", "k"), empty("ppp"),
                           vaddrs({vaddr({el("host-ip-addr", "10.0.0.1")})}), el("dns-mgmt", "2"),
                           tree("dns-server-list", {el("dns-entry", "10.0.0.53")})}),
         0, kSame},
        abs_l2tp_fails({el("max-retries", "2")}, MGMT_BIND_CONSTRAINT, constraint("Abs_L2tp_Type.max_retries", "2")),
        abs_l2tp_fails({el("max-retries", "31")}, MGMT_BIND_CONSTRAINT, constraint("Abs_L2tp_Type.max_retries", "31")),
        abs_l2tp_fails({el("hello-interval", "301")}, MGMT_BIND_CONSTRAINT,
                       constraint("Abs_L2tp_Type.hello_interval", "301")),
        abs_l2tp_fails({el("retransmit-timeout", "301")}, MGMT_BIND_CONSTRAINT,
                       constraint("Abs_L2tp_Type.retransmit_timeout", "301")),
        {&kAbsL2tp, abs_l2tp({}, tree("ppp", {el("mru", "1501")})), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("L2tp_PPP_Type.mru", "1501")}},
        // property has no default here.
        abs_l2tp_fails({empty("property")}, MGMT_BIND_EMPTY_VALUE, kNoContent),
        abs_l2tp_fails({el("property", "3")}, MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        abs_l2tp_fails({el("dns-mgmt", "3")}, MGMT_BIND_NOT_IN_SET, not_in_set("3")),

        // The pool: at least one address, range or network.
        {&kVaddrs, vaddrs({vaddr({el("start-ip-addr", "10.0.0.10"), el("end-ip-addr", "10.0.0.20")})}), 0, kSame, {},
         xsd::agrees, {}, [](const void *r) {
             auto items = bindings_test::items<Virtual_Addr_List_Type_virtual_addr>(
                 static_cast<const Virtual_Addr_List_Type *>(r)->_elemList);
             // Guards items[0] below: a wrong count ends the check here.
             ASSERT_EQ(items.size(), 1u);
             // The list item is itself the choice, so tag and union sit directly on it with no
             // `choice` member between, as there is in Resource_Addr_Type. Tag 2 is the range,
             // read from start-ip-addr and end-ip-addr together.
             EXPECT_EQ(items[0]->tag, 2);
             EXPECT_EQ(text_of(items[0]->u.range.end_ip_addr), "10.0.0.20");
         }},
        {&kVaddrs, vaddrs({vaddr({el("network-ip-addr", "10.0.0.0/24")}), vaddr({el("host-ip-addr", "10.0.0.1")})}), 0,
         kSame},
        {&kVaddrs, "<virtual-addr-list></virtual-addr-list>", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Virtual_Addr_List_Type._elemList.count", "0")}},
        {&kVaddrs, vaddrs({vaddr({el("network-ip-addr", repeat("1", 32))})}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("String_31_Type", repeat("1", 32))}},
        {&kVaddrs, vaddrs({vaddr({el("start-ip-addr", "10.0.0.10")})}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded,
         {kMissing}},
        {&kVaddrs, vaddrs({empty("virtual-addr")}), MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("?")}},
        {&kVaddrs, vaddrs({vaddr({el("end-ip-addr", "10.0.0.20")})}), MGMT_BIND_INVALID_CHOICE, kNotEncoded,
         {unexpected("end-ip-addr"), invalid_choice("?")}},
        {&kVaddrs, vaddrs({vaddr({empty("virtual-addr"), el("host-ip-addr", "10.0.0.1")})}), 0,
         encodes(vaddrs({vaddr({el("host-ip-addr", "10.0.0.1")})})), {unexpected("virtual-addr")},
         xsd::binding_only},
    });
}

// ---- writes through the C interface ------------------------------------------

class VpnMobileWrites : public SchemaWritesTest {};

// Uses the other fixture, since these objects go through paths in a profile document and not
// through a single record. One name, L2TP, is used in all the object texts, so each step addresses
// the same l2tp element.
TEST_F(VpnMobileWrites, L2tpObjectIsAddedUpdatedAndRefusedOnAFacet) {
    // The case gives the list path, the object path, the object to add, its replacement, and one
    // to be refused. max-retries 30 is the highest allowed and 31 the first refused, which is the
    // value in the expected message. The marker <mtu>1500</mtu> occurs only in the replacement and
    // <bind-to>Any</bind-to> only in the first object, so the two markers tell which version is
    // stored. The refused object contains neither.
    run_write_cases(
        "<profile><l2tp-list/></profile>",
        {{"/profile/l2tp-list", "/profile/l2tp-list/l2tp[name='L2TP']",
          "<l2tp><name>L2TP</name><enabled>1</enabled><bind-to-list><bind-to>Any</bind-to></bind-to-list><ppp/>"
          "</l2tp>",
          "<l2tp><name>L2TP</name><enabled>0</enabled><bind-to-list/><max-retries>30</max-retries>"
          "<ppp><mtu>1500</mtu><auth-domain-list><auth-domain>Kelbryn-DB</auth-domain></auth-domain-list></ppp>"
          "</l2tp>",
          "<mtu>1500</mtu>",
          "<l2tp><name>L2TP</name><enabled>1</enabled><bind-to-list/><max-retries>31</max-retries><ppp/></l2tp>",
          {"The element 'max-retries' has a value of '31' which is greater than the maximum value allowed of '30'"},
          "<bind-to>Any</bind-to>"}});
}

}  // namespace
