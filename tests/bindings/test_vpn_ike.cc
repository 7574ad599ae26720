// The IKE schemas: IKE policies (gateway endpoints) and IKE policy groups;
// one table per schema, and validated writes through the C interface.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/abs_ike_policy_group_list.h"
#include "mgmtapi/bindings/ike_action_list.h"
#include "mgmtapi/bindings/ike_policy_group_list.h"
#include "mgmtapi/bindings/ike_policy_list.h"
#include "mgmtapi/bindings/ipsec_action_list.h"
#include "mgmtapi/bindings/ipsec_proposal_list.h"
#include "mgmtapi/mgmtapi.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// Checks the XML bindings of the IKE and IPsec schemas by decoding small documents into C records,
// encoding records back to XML, and comparing results, messages and fields. String builders
// assemble a document from a list of required members, and a table row then swaps or appends an
// element to make its case. The table tests collect such rows and hand them to run with the path
// of the schema they belong to. The fill functions build records by hand for the writing
// direction. Later sections reuse the builders of earlier ones, so editing a shared member list
// moves rows in several tests. The last test sends the same policy documents through the add,
// update and get calls.
const binding_type kIkePolicy = BINDING_RECORD(ike_policy, Ike_Policy_Type, "ike-policy");
// A list has its own root element and record type, so it needs a descriptor beside that of its
// entry. Table rows keep the address of a descriptor, which is why these live at namespace scope
// and not inside a test.
const binding_type kIkePolicyList = BINDING_RECORD(ike_policy_list, Ike_Policy_List_Type, "ike-policy-list");
const binding_type kGroup = BINDING_RECORD(ike_policy_group, Ike_Policy_Group_Type, "ike-policy-group");
const binding_type kGroupList =
    BINDING_RECORD(ike_policy_group_list, Ike_Policy_Group_List_Type, "ike-policy-group-list");
// Used by the action rows directly; the abstract group embeds the same record type, so the action
// builders and fill_action serve both tests.
const binding_type kIkeAction = BINDING_RECORD(ike_action, Ike_Action_Type, "ike-action");
const binding_type kIkeActionList = BINDING_RECORD(ike_action_list, Ike_Action_List_Type, "ike-action-list");
const binding_type kProposal = BINDING_RECORD(ipsec_proposal, Ipsec_Proposal_Type, "ipsec-proposal");
const binding_type kProposalList = BINDING_RECORD(ipsec_proposal_list, Ipsec_Proposal_List_Type, "ipsec-proposal-list");
const binding_type kIpsecAction = BINDING_RECORD(ipsec_action, Ipsec_Action_Type, "ipsec-action");
const binding_type kIpsecActionList = BINDING_RECORD(ipsec_action_list, Ipsec_Action_List_Type, "ipsec-action-list");
const binding_type kAbsGroup = BINDING_RECORD(abs_ike_policy_group, Abs_Ike_Policy_Group_Type, "abs-ike-policy-group");
const binding_type kAbsGroupList =
    BINDING_RECORD(abs_ike_policy_group_list, Abs_Ike_Policy_Group_List_Type, "abs-ike-policy-group-list");

// ---- builders -------------------------------------------------------------------

children with(children kids, size_t index, const std::string &replacement) {
    // kids is a copy, so the shared constant lists keep their contents and calls can be nested to
    // replace several members. The index is not checked and must lie inside the list;
    // with(kPolicy, 0, x) changes the name and leaves the other eleven alone.
    kids[index] = replacement;
    return kids;
}

// The pointer is overwritten without a look at its old value, so use this on a field of a freshly
// initialised record that holds no text yet.
void set_text(mgmt_text &field, const std::string &text) { field.text = heap_text(text); }

std::vector<std::string> texts(const mgmt_list &list) {
    // Copies the texts out in list order, so a test can compare a whole list with one vector and
    // catch a wrong count, value or order in a single check.
    std::vector<std::string> out;
    for (const mgmt_text *t : items<mgmt_text>(list)) out.push_back(text_of(*t));
    return out;
}
// The bytes are widened to int so that they compare with a plain list of numbers and are printed
// as numbers on a failure. n must not go past the end of the order array.
std::vector<int> order_of(const uint8_t *order, int n) { return std::vector<int>(order, order + n); }

// Adds nothing to its base; it gives the table tests a common suite name, so they can be selected
// together with the filter VpnIke.*.
class VpnIke : public BindingTest {};

// ==== IKE policies ================================================================

const std::string kPeerAuth = tree("peer-auth", {el("peer-auth-mask", "1"), el("ip-addr", "203.0.113.7")});
// The local_cert builder spells out the same three members before its extras, and fill_policy sets
// the same values, so the three places change together. This constant must also stay above
// kPolicy: objects at namespace scope in one source file are initialised from top to bottom, and
// kPolicy copies this text.
const std::string kLocalCert =
    tree("local-cert", {el("local-id-type", "1"), el("local-id-data", "198.51.100.1"), el("local-if", "External")});
// The twelve required members, in schema order.
const children kPolicy = {el("name", "BOVPN-1"),          el("peer-addr", "203.0.113.7"),
                          el("ike-action", "Phase1"),     kPeerAuth,
                          kLocalCert,                     el("keep-alive-interval", "30"),
                          el("keep-alive-max", "3"),      el("dpd-enabled", "1"),
                          el("dpd-max-failure", "5"),     el("dpd-worry-metric", "20"),
                          el("vpn-type", "1"),            el("auto-start", "1")};
// Positions in kPolicy, counted from 0. Name, peer-addr, ike-action, peer-auth and local-cert take
// 0 to 4, so the names start at 5 and run to 10 for vpn-type. Inserting or moving a member in
// kPolicy without adjusting this makes rows replace the wrong element.
enum { kKeepAliveInterval = 5, kKeepAliveMax, kDpdEnabled, kDpdMaxFailure, kDpdWorryMetric, kVpnType };
std::string policy(const children &kids) { return tree("ike-policy", kids); }
// The extra members follow the twelve required ones. Document order is free in this type, as the
// row that puts the optional members first shows, so appending is enough for any optional member.
std::string policy_plus(const children &more) { return policy(kPolicy + more); }
// Replaces the whole peer-auth element at position 3 of kPolicy, so the caller has to give the
// mask and the identity too, and can leave one out to test a missing member.
std::string peer_auth(const children &kids) { return policy(with(kPolicy, 3, tree("peer-auth", kids))); }
std::string local_cert(const children &more) {
    // Position 4 of kPolicy is local-cert. In contrast to peer_auth, the three required members
    // are supplied here and the caller passes just the optional ones.
    return policy(with(kPolicy, 4,
                       tree("local-cert", children{el("local-id-type", "1"), el("local-id-data", "198.51.100.1"),
                                                   el("local-if", "External")} +
                                              more)));
}
std::string virtual_if(const children &more) {
    // if-dev-name is supplied here so that a row about another member of virtual-if is refused for
    // that member and not for a missing device name.
    return policy_plus({tree("virtual-if", children{el("if-dev-name", "vif0")} + more)});
}

// A record that encodes: Init plus the required texts and value-set members.
void fill_policy(void *r) {
    // The record must already be initialised. kPolicy also holds keep-alive-max 3, dpd-enabled 1,
    // dpd-max-failure 5, dpd-worry-metric 20 and auto-start 1, none of which is set here, so the
    // row that expects policy(kPolicy) also proves that Init supplies those five.
    auto *p = static_cast<Ike_Policy_Type *>(r);
    set_text(p->name, "BOVPN-1");
    set_text(p->peer_addr, "203.0.113.7");
    set_text(p->ike_action, "Phase1");
    p->peer_auth.peer_auth_mask = 1;
    // The tag says which member of the union counts, and 1 stands for ip_addr. Tag and text must
    // be set as a pair: the encoder picks the element by the tag.
    p->peer_auth.peer_id.tag = 1;
    set_text(p->peer_auth.peer_id.u.ip_addr, "203.0.113.7");
    p->local_cert.local_id_type = 1;
    set_text(p->local_cert.local_id_data, "198.51.100.1");
    set_text(p->local_cert.local_if, "External");
    // This member has no default, as the row with an empty keep-alive-interval shows, so it has to
    // be given here. The presence bits are left alone because required members have none.
    p->keep_alive_interval = 30;
    p->vpn_type = 1;
}

// A row in braces lists the type, the document, the decode result, the encode outcome and the
// messages, then how the schema itself judges the document and, last, a check on the decoded
// record. Rows marked binding_only are those where the binding reads on past something the schema
// does not allow. The helpers ok, fails, writes and refuses_to_write build the common shapes.
TEST_F(VpnIke, Policy) {
    std::vector<binding_row> rows{
        // The required members; Init's defaults stay unmarked.
        ok(kIkePolicy, policy(kPolicy),
           [](const void *r) {
               // The table holds rows for several record types, so the check receives an untyped
               // pointer. The cast must name the type of the row's descriptor, which the compiler
               // cannot verify.
               const auto *p = static_cast<const Ike_Policy_Type *>(r);
               // No bit is set although twelve members were read: presence tells of optional
               // members, and the required ones are not recorded there.
               EXPECT_EQ(p->presence, 0u);
               EXPECT_EQ(p->property, 0);
               EXPECT_EQ(p->version, 1);
               EXPECT_EQ(p->addr_family, 1);
               EXPECT_EQ(p->enabled, 1);
               EXPECT_EQ(p->always_up, 0);
               // The document has no vpn-min-pmtu, so 576 can come just from Init. The same holds
               // for the 600 below, and neither sets a presence bit.
               EXPECT_EQ(p->vpn_min_pmtu, 576);
               EXPECT_EQ(p->vpn_aging_pmtu, 600u);
               EXPECT_EQ(p->peer_auth.presence, 0u);
               EXPECT_EQ(p->peer_auth.peer_auth_mask, 1);
               // The choice was filled from the ip-addr element, which gives tag 1. The tag is
               // checked before the union text because another tag would make ip_addr the wrong
               // member to read.
               EXPECT_EQ(p->peer_auth.peer_id.tag, 1);
               EXPECT_EQ(text_of(p->peer_auth.peer_id.u.ip_addr), "203.0.113.7");
               EXPECT_EQ(p->peer_auth.perpetual_resolve_flag, 0);
               EXPECT_EQ(p->local_cert.presence, 0u);
               // The three certificate ids start from the same default, and the document gives
               // none of them, so a decoder that cleared the nested record would be caught here.
               EXPECT_EQ(p->local_cert.rsa_id, 1000000000u);
               EXPECT_EQ(p->local_cert.dsa_id, 1000000000u);
               EXPECT_EQ(p->local_cert.ec_id, 1000000000u);
               EXPECT_EQ(p->local_cert.local_modem, 0);
               EXPECT_EQ(text_of(p->local_cert.local_if), "External");
               // virtual-if is absent from the document, yet its members hold defaults: Init
               // reaches into nested records even when they are optional.
               EXPECT_EQ(p->virtual_if.vif_proto, 1);
               EXPECT_EQ(p->keep_alive_interval, 30);
               // Comes from the document here, but 20 is also the default, as the row with an
               // empty dpd-worry-metric shows. This check alone would not tell the two apart.
               EXPECT_EQ(p->dpd_worry_metric, 20);
               EXPECT_EQ(p->vpn_type, 1);
           }),
        // Every optional member, last first; the bounds of the ranges.
        ok(kIkePolicy,
           policy(children{el("vpn-aging-pmtu", "2147483647"), el("vpn-min-pmtu", "1550"), el("vpn-df-bit", "2"),
                           el("always-up", "1"),
                           tree("virtual-if", {el("mtu", "9000"), el("remote-ip6", "2001:db8::2"),
                                               el("remote-ip", "10.1.0.2"), el("local-ip6", "2001:db8::1"),
                                               el("local-ip", "10.1.0.1"), el("if-dev-name", "vif0"),
                                               el("vif-proto", "2")}),
                           el("enabled", "0"), el("addr-family", "2"), el("version", "2"), el("property", "4"),
                           el("description", "to the branch")} +
                  with(with(with(with(kPolicy, kKeepAliveInterval, el("keep-alive-interval", "300")), kKeepAliveMax,
                                 el("keep-alive-max", "30")),
                            kDpdMaxFailure, el("dpd-max-failure", "1")),
                       kDpdWorryMetric, el("dpd-worry-metric", "300"))),
           [](const void *r) {
               const auto *p = static_cast<const Ike_Policy_Type *>(r);
               // Ten optional members were given, so bits 0 to 9 are set: 2^10 - 1 = 0x3ff. The
               // later rows that use bit 1 for property, bit 8 for vpn-min-pmtu and bit 9 for
               // vpn-aging-pmtu fit the same numbering.
               EXPECT_EQ(p->presence, 0x3ffu);
               // 2147483647 is the largest accepted value, and the field is unsigned, so the
               // refusal of 2147483648 in a later row comes from the range and not from an
               // overflow.
               EXPECT_EQ(p->vpn_aging_pmtu, 2147483647u);
               EXPECT_EQ(p->addr_family, 2);
               // Seven members were given but six bits are set, 0x3f, because if-dev-name is
               // required and has no bit. The nested record counts its own bits, apart from those
               // of the policy.
               EXPECT_EQ(p->virtual_if.presence, 0x3fu);
               EXPECT_EQ(p->virtual_if.mtu, 9000);
               EXPECT_EQ(p->keep_alive_interval, 300);
               // The record notes the sequence in which elements were read. Twelve required and
               // ten optional members are numbered from 0 to 21, and the document opens with
               // vpn-aging-pmtu, vpn-min-pmtu and vpn-df-bit, the last three, hence 21, 20, 19.
               EXPECT_EQ(order_of(p->order, 3), (std::vector<int>{21, 20, 19}));
           }),
        ok(kIkePolicy, policy(with(with(with(kPolicy, kKeepAliveInterval, el("keep-alive-interval", "0")),
                                        kDpdWorryMetric, el("dpd-worry-metric", "10")),
                                   kVpnType, el("vpn-type", "3")) +
                              children{el("vpn-min-pmtu", "68"), el("vpn-aging-pmtu", "60")})),
        // Empty members with a default take it, marked when optional.
        {&kIkePolicy, policy_plus({"<vpn-min-pmtu/>", "<vpn-aging-pmtu/>", "<property/>"}), 0,
         encodes(policy_plus({el("vpn-min-pmtu", "576"), el("vpn-aging-pmtu", "600"), el("property", "0")})), {},
         xsd::agrees,
         {},
         [](const void *r) {
             const auto *p = static_cast<const Ike_Policy_Type *>(r);
             // An empty element still counts as given, so the three bits are set, 0x302 in all,
             // and the defaults are written out with their values. Compare the first row, where
             // the same defaults are held but stay unmarked and unwritten.
             EXPECT_EQ(p->presence, (1u << 8) | (1u << 9) | (1u << 1));
             EXPECT_EQ(p->vpn_min_pmtu, 576);
         }},
        {&kIkePolicy, policy(with(with(kPolicy, kKeepAliveMax, "<keep-alive-max/>"), kDpdWorryMetric,
                                  "<dpd-worry-metric/>")),
         0, encodes(policy(kPolicy))},
        fails(kIkePolicy, policy(with(kPolicy, kKeepAliveInterval, "<keep-alive-interval/>")),
              MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        // Ranges: of the members themselves, and of the named types.
        fails(kIkePolicy, policy_plus({el("vpn-min-pmtu", "67")}), MGMT_BIND_CONSTRAINT,
              {constraint("Ike_Policy_Type.vpn_min_pmtu", "67")}),
        fails(kIkePolicy, policy_plus({el("vpn-min-pmtu", "1551")}), MGMT_BIND_CONSTRAINT,
              {constraint("Ike_Policy_Type.vpn_min_pmtu", "1551")}),
        fails(kIkePolicy, policy_plus({el("vpn-aging-pmtu", "2147483648")}), MGMT_BIND_CONSTRAINT,
              {constraint("Ike_Policy_Type.vpn_aging_pmtu", "2147483648")}),
        fails(kIkePolicy, policy_plus({el("vpn-aging-pmtu", "59")}), MGMT_BIND_CONSTRAINT,
              {constraint("Ike_Policy_Type.vpn_aging_pmtu", "59")}),
        fails(kIkePolicy, policy(with(kPolicy, kKeepAliveInterval, el("keep-alive-interval", "301"))),
              MGMT_BIND_CONSTRAINT, {constraint("Keep_Alive_Interval_Type", "301")}),
        fails(kIkePolicy, policy(with(kPolicy, kKeepAliveMax, el("keep-alive-max", "0"))), MGMT_BIND_CONSTRAINT,
              {constraint("Keep_Alive_Max_Type", "0")}),
        fails(kIkePolicy, policy(with(kPolicy, kKeepAliveMax, el("keep-alive-max", "31"))), MGMT_BIND_CONSTRAINT,
              {constraint("Keep_Alive_Max_Type", "31")}),
        fails(kIkePolicy, policy(with(kPolicy, kDpdMaxFailure, el("dpd-max-failure", "0"))), MGMT_BIND_CONSTRAINT,
              {constraint("Dpd_Max_Failure_Type", "0")}),
        fails(kIkePolicy, policy(with(kPolicy, kDpdMaxFailure, el("dpd-max-failure", "31"))), MGMT_BIND_CONSTRAINT,
              {constraint("Dpd_Max_Failure_Type", "31")}),
        fails(kIkePolicy, policy(with(kPolicy, kDpdWorryMetric, el("dpd-worry-metric", "9"))), MGMT_BIND_CONSTRAINT,
              {constraint("Dpd_Worry_Metric_Type", "9")}),
        fails(kIkePolicy, policy(with(kPolicy, kDpdWorryMetric, el("dpd-worry-metric", "301"))),
              MGMT_BIND_CONSTRAINT, {constraint("Dpd_Worry_Metric_Type", "301")}),
        // Value sets.
        fails(kIkePolicy, peer_auth({el("peer-auth-mask", "3"), el("ip-addr", "203.0.113.7")}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("3")}),
        ok(kIkePolicy, peer_auth({el("peer-auth-mask", "32"), el("ip-addr", "203.0.113.7")})),
        fails(kIkePolicy, policy_plus({el("addr-family", "3")}), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        fails(kIkePolicy, policy(with(kPolicy, kVpnType, el("vpn-type", "4"))), MGMT_BIND_NOT_IN_SET,
              {not_in_set("4")}),
        fails(kIkePolicy, policy_plus({el("vpn-df-bit", "3")}), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        fails(kIkePolicy, local_cert({el("rsa-id-type", "4")}), MGMT_BIND_NOT_IN_SET, {not_in_set("4")}),
        fails(kIkePolicy, local_cert({el("ec-id-type", "10")}), MGMT_BIND_NOT_IN_SET, {not_in_set("10")}),
        fails(kIkePolicy, policy(with(kPolicy, 4, tree("local-cert", {el("local-id-type", "4"),
                                                                       el("local-id-data", "x"),
                                                                       el("local-if", "External")}))),
              MGMT_BIND_NOT_IN_SET, {not_in_set("4")}),
        fails(kIkePolicy, virtual_if({el("vif-proto", "3")}), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        fails(kIkePolicy, virtual_if({el("mtu", "9001")}), MGMT_BIND_CONSTRAINT,
              {constraint("Virtual_If_Type.mtu", "9001")}),
        fails(kIkePolicy, virtual_if({el("mtu", "67")}), MGMT_BIND_CONSTRAINT,
              {constraint("Virtual_If_Type.mtu", "67")}),
        // The peer's identity: a choice at the second position.
        ok(kIkePolicy,
           peer_auth({el("peer-auth-mask", "16"), el("x500-name", "CN=branch"),
                      el("perpetual-resolve-flag", "true"), el("ca-cert", "Branch CA")}),
           [](const void *r) {
               // Points into the decoded record, which holds peer_auth by value, so the pointer is
               // good for as long as the record is.
               const auto *a = &static_cast<const Ike_Policy_Type *>(r)->peer_auth;
               // x500-name is the fourth alternative of the choice. The next line reads the union
               // through the matching member, which is valid just for this tag.
               EXPECT_EQ(a->peer_id.tag, 4);
               EXPECT_EQ(text_of(a->peer_id.u.x500_name), "CN=branch");
               // Two bits, for perpetual-resolve-flag and ca-cert. The mask and the identity are
               // required, and the identity is told by its tag.
               EXPECT_EQ(a->presence, 3u);
               // The text true is stored as 1. The rows after this one show the rest of the rule:
               // 1 is accepted too but written back as true, while TRUE in capitals is refused.
               EXPECT_EQ(a->perpetual_resolve_flag, 1);
           }),
        {&kIkePolicy, peer_auth({el("peer-auth-mask", "2"), el("domain-name", "gw.example.com"),
                                 el("perpetual-resolve-flag", "1")}),
         0,
         encodes(peer_auth({el("peer-auth-mask", "2"), el("domain-name", "gw.example.com"),
                            el("perpetual-resolve-flag", "true")}))},
        fails(kIkePolicy, peer_auth({el("peer-auth-mask", "1")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kIkePolicy, peer_auth({el("peer-auth-mask", "1"), el("ip-addr", "a"),
                                     el("perpetual-resolve-flag", "TRUE")}),
              MGMT_BIND_INVALID_VALUE, {"Invalid value specification"}),
        // The local side: keys, certificates and generated identities.
        ok(kIkePolicy,
           local_cert({el("local-modem", "1"), el("local-if-ip6", "2001:db8::1"), el("local-if-ip", "198.51.100.1"),
                       el("psk-hex", "1"), el("psk", "+kSecret/Value=="),
                       tree("gen-cert-id", {tree("ip-list", {el("ip", "10.0.0.1"), el("ip", "10.0.0.2"),
                                                             el("ip6", "2001:db8::9")}),
                                            tree("domain-name-list", {el("domain-name", "gw.example.com")})}),
                       el("ec-id-type", "9"), el("ec-id", "4294967295"), el("ec-cert", "ec"), el("dsa-id-type", "5"),
                       el("dsa-id", "0"), el("dsa-cert", "dsa"), el("rsa-id-type", "0"), el("rsa-id", "7"),
                       el("rsa-cert", "rsa")}),
           [](const void *r) {
               const auto *c = &static_cast<const Ike_Policy_Type *>(r)->local_cert;
               // Fifteen optional members were given, three each for rsa, dsa and ec plus
               // gen-cert-id, psk, psk-hex, local-if-ip, local-if-ip6 and local-modem, so bits 0
               // to 14 are set: 2^15 - 1 = 0x7fff.
               EXPECT_EQ(c->presence, 0x7fffu);
               // 4294967295 is 2^32 - 1, the top of an unsigned 32-bit number; a signed step
               // anywhere in the decoder would spoil it.
               EXPECT_EQ(c->ec_id, 4294967295u);
               // The key is compared as the document spells it: the plus, slash and equals signs
               // have to come through unchanged, because the binding carries the text and does not
               // interpret it.
               EXPECT_EQ(text_of(c->psk), "+kSecret/Value==");
               // The two kinds of address go to separate lists, and inside a list the document
               // order is kept. How ip and ip6 were interleaved is therefore not something the
               // record can hold, which is why the schema wants the ip elements first.
               EXPECT_EQ(texts(c->gen_cert_id.ip_list.ip), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
               EXPECT_EQ(texts(c->gen_cert_id.ip_list.ip6), (std::vector<std::string>{"2001:db8::9"}));
               // This element repeats a single kind of child, so its list sits directly in
               // _elemList, whereas ip_list has a named list for either kind.
               EXPECT_EQ(texts(c->gen_cert_id.domain_name_list._elemList),
                         (std::vector<std::string>{"gw.example.com"}));
           }),
        // A key too long is refused without showing it.
        fails(kIkePolicy, local_cert({el("psk", repeat("k", 193))}), MGMT_BIND_CONSTRAINT,
              {secret_constraint("Encrypt_String_192_Type")}),
        fails(kIkePolicy, local_cert({"<psk-hex/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        // A missing required member of an all group fails the decode.
        {&kIkePolicy, policy(with(kPolicy, kVpnType, el("description", "no type"))),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // Written from a record.
        writes(kIkePolicy, fill_policy, policy(kPolicy)),
        refuses_to_write(
            kIkePolicy,
            [](void *r) {
                // The record is made valid first and then spoiled in one place, so the refusal can
                // have just that cause. The other refusing rows follow the same pattern.
                fill_policy(r);
                // The alternatives seen in this test go up to 4, and 5 names none. The encoder
                // cannot choose an element for it, and reports the number itself in the message.
                static_cast<Ike_Policy_Type *>(r)->peer_auth.peer_id.tag = 5;
            },
            MGMT_BIND_INVALID_CHOICE, invalid_choice("5")),
        refuses_to_write(
            kIkePolicy,
            [](void *r) {
                fill_policy(r);
                auto *p = static_cast<Ike_Policy_Type *>(r);
                // One above the upper bound of 1550, the same value that a decode row refuses, so
                // both directions are held to one range.
                p->vpn_min_pmtu = 1551;
                // Bit 8 belongs to vpn_min_pmtu. Without it the member would count as absent, the
                // bad value would not be looked at, and the record would encode.
                p->presence |= 1u << 8;
            },
            MGMT_BIND_CONSTRAINT, constraint("Ike_Policy_Type.vpn_min_pmtu", "1551")),
        refuses_to_write(
            kIkePolicy,
            [](void *r) {
                fill_policy(r);
                // The rows accept 1, 2, 16 and 32 but not 3, which is 1 | 2: in spite of the
                // field's name, values cannot be combined here.
                static_cast<Ike_Policy_Type *>(r)->peer_auth.peer_auth_mask = 3;
            },
            MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        refuses_to_write(
            kIkePolicy,
            [](void *r) {
                fill_policy(r);
                // One below the lower bound of 10. The member is required, so it is checked
                // without any presence bit being set.
                static_cast<Ike_Policy_Type *>(r)->dpd_worry_metric = 9;
            },
            MGMT_BIND_CONSTRAINT, constraint("Dpd_Worry_Metric_Type", "9")),
        // The list: empty, or policies in turn.
        ok(kIkePolicyList, "<ike-policy-list/>"),
        ok(kIkePolicyList, tree("ike-policy-list", {policy(kPolicy), policy(with(kPolicy, 0, el("name", "BOVPN-2")))}),
           [](const void *r) {
               auto policies = items<Ike_Policy_Type>(static_cast<const Ike_Policy_List_Type *>(r)->_elemList);
               // Stops the check at once if the count is wrong; with an expectation that merely
               // records the failure, the index 1 below could run past the end.
               ASSERT_EQ(policies.size(), 2u);
               // Reading the second entry shows that it has a record of its own and was not merged
               // with the first, from which it differs in its name alone.
               EXPECT_EQ(text_of(policies[1]->name), "BOVPN-2");
           }),
        // Generated addresses: every ip before the first ip6.
        {&kIkePolicy,
         local_cert({tree("gen-cert-id", {tree("ip-list", {el("ip6", "2001:db8::9"), el("ip", "10.0.0.1")})})}), 0,
         encodes(local_cert({tree("gen-cert-id", {tree("ip-list", {el("ip6", "2001:db8::9")})})})),
         {unexpected("ip")}, xsd::binding_only},
    };
    // One schema file serves the rows for a single policy as well as those for the whole list. The
    // name is relative to the place where the harness looks for schemas.
    run("vpn/ike-policy-list.xsd", rows);
}

// ==== IKE policy groups ===========================================================

std::string member(const std::string &name) { return tree("member", {el("ike-policy", name)}); }
children members(size_t n) {
    // Names count from 1, so members(2) gives BOVPN-1 and BOVPN-2. fill_group counts in the same
    // way, and the row that writes two members relies on the match. With n = 0 the result is
    // empty.
    children out;
    for (size_t i = 1; i <= n; ++i) out.push_back(member("BOVPN-" + std::to_string(i)));
    return out;
}
// Takes the members as they are, for rows that leave out the member list or give an odd one;
// group_of is for the rest.
std::string group(const children &kids) { return tree("ike-policy-group", kids); }
// more is placed after the name and the member list. The default is no extras, which makes
// group_of(n) the smallest valid group for n from 1 to 16.
std::string group_of(size_t n, const children &more = {}) {
    return group(children{el("name", "Branch"), tree("member-list", members(n))} + more);
}

// A group of `n` members built by hand, as the gateway handlers do.
void fill_group(void *r, size_t n) {
    // No check on n is made here: 0 and 17 are passed on purpose, to get records that the encoder
    // must refuse. The record has to be initialised before the call and its list empty, or the
    // counts expected below would be off.
    auto *g = static_cast<Ike_Policy_Group_Type *>(r);
    set_text(g->name, "Branch");
    for (size_t i = 1; i <= n; ++i) {
        // A new record on each turn gives every entry its own name text, and its init function
        // puts it in a valid state before the name is set.
        auto *m = new_record<Ike_Policy_Group_Type_member_list_member>(ike_policy_group_member_init);
        set_text(m->ike_policy, "BOVPN-" + std::to_string(i));
        // Append answers with the new length of the list, so the i-th call must return i. It does
        // not enforce the schema's limit: the seventeenth succeeds with 17, and the limit is
        // applied when the record is encoded.
        EXPECT_EQ(_mgmtapi_append_cobj(Ike_Policy_Group_Type_member_list_append, &g->member_list, m),
                  static_cast<int>(i));
    }
}

// Covers the bounds on the member list from both sides. On decoding, a seventeenth member is
// skipped with a message and the rest survives, while on encoding seventeen members are an error;
// an empty list is refused both ways.
TEST_F(VpnIke, PolicyGroup) {
    std::vector<binding_row> rows{
        ok(kGroup, group_of(1),
           [](const void *r) {
               // The smallest group: a name and one member, with everything else from Init.
               const auto *g = static_cast<const Ike_Policy_Group_Type *>(r);
               EXPECT_EQ(g->presence, 0u);
               EXPECT_EQ(g->version, 1);
               EXPECT_EQ(g->enabled, 1);
               EXPECT_EQ(g->use_vif, 0);
               auto m = items<Ike_Policy_Group_Type_member_list_member>(g->member_list._elemList);
               // Guards m[0] below, which does not exist in an empty list.
               ASSERT_EQ(m.size(), 1u);
               EXPECT_EQ(text_of(m[0]->ike_policy), "BOVPN-1");
           }),
        ok(kGroup,
           group_of(16, {el("algorithm", "1"), el("use-vif", "1"), el("enabled", "0"), el("version", "2"),
                         el("property", "4"), el("description", "branch office")}),
           [](const void *r) {
               const auto *g = static_cast<const Ike_Policy_Group_Type *>(r);
               // Six optional members in the document give bits 0 to 5, 0x3f. Name and member list
               // are required and have no bit.
               EXPECT_EQ(g->presence, 0x3fu);
               EXPECT_EQ(g->algorithm, 1);
               // Sixteen is the largest count the schema allows, so a limit that is off by one
               // would drop the last member here.
               EXPECT_EQ(g->member_list._elemList.count, 16u);
           }),
        {&kGroup, group_of(1, {"<version/>", "<enabled/>", "<use-vif/>"}), 0,
         encodes(group_of(1, {el("version", "1"), el("enabled", "1"), el("use-vif", "0")}))},
        // One to sixteen members: a seventeenth is left unread.
        {&kGroup, group_of(17), 0, encodes(group_of(16)), {unexpected("ike-policy")}, xsd::binding_only},
        fails(kGroup, group({el("name", "Branch"), "<member-list/>"}), MGMT_BIND_CONSTRAINT,
              {constraint("Ike_Policy_Group_Type_member_list._elemList.count", "0")}),
        fails(kGroup, group_of(1, {el("algorithm", "2")}), MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
        fails(kGroup, group_of(1, {"<algorithm/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        fails(kGroup, group({el("name", ""), tree("member-list", members(1))}), MGMT_BIND_CONSTRAINT,
              {constraint("Common_Name_Type", "")}),
        // Without a member list the decode fails.
        {&kGroup, group({el("name", "Branch")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        writes(kGroup, [](void *r) { fill_group(r, 2); }, group_of(2)),
        refuses_to_write(kGroup, [](void *r) { fill_group(r, 17); }, MGMT_BIND_CONSTRAINT,
                         constraint("Ike_Policy_Group_Type_member_list._elemList.count", "17")),
        refuses_to_write(kGroup, [](void *r) { fill_group(r, 0); }, MGMT_BIND_CONSTRAINT,
                         constraint("Ike_Policy_Group_Type_member_list._elemList.count", "0")),
        refuses_to_write(
            kGroup,
            [](void *r) {
                // One member is needed so that the count is in range and the bad algorithm is the
                // sole fault of the record.
                fill_group(r, 1);
                auto *g = static_cast<Ike_Policy_Group_Type *>(r);
                // Decode rows accept 1 and refuse 2, and the encoder has to agree with them.
                g->algorithm = 2;
                // algorithm is the last of the six optional members, hence bit 5, the top bit of
                // the 0x3f seen above. Unmarked, it would be left out and the record would encode.
                g->presence |= 1u << 5;
            },
            MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        // A member of one element: the last wins, and one without it fails.
        {&kGroup, group({el("name", "Branch"), tree("member-list", {tree("member", {el("ike-policy", "A"),
                                                                                  el("ike-policy", "B")})})}),
         0, encodes(group({el("name", "Branch"), tree("member-list", {member("B")})})), {}, xsd::binding_only},
        fails(kGroup, group({el("name", "Branch"), tree("member-list", {"<member/>"})}), MGMT_BIND_MISSING_REQUIRED,
              {kMissing}),
        ok(kGroupList, "<ike-policy-group-list/>"),
        ok(kGroupList, tree("ike-policy-group-list", {group_of(1), group_of(2)})),
    };
    // The rows for single groups and for the list run against the same schema file.
    run("vpn/ike-policy-group-list.xsd", rows);
}

// ==== IKE actions =================================================================

const children kTransform = {el("auth-method", "1"), el("dh-group", "14"), el("encryp-algm", "7"),
                             el("auth-algm", "2"), el("lifetime", "8"), el("life-length", "0")};
// Wraps the members of one transform. Rows with odd transforms call it through with_transform,
// those that test the count through transforms.
std::string transform(const children &kids) { return tree("member", kids); }
// Rows replace members by position, with nat-t-enabled at 0 and nat-t-from-port at 2. The last
// four values are also the defaults of their members, so a row with those elements empty can
// expect this list back.
const children kNatT = {el("nat-t-enabled", "1"), el("nat-t-keep-alive", "20"), el("nat-t-from-port", "4500"),
                        el("nat-t-to-port", "4500"), el("nat-t-udp-checksum-enabled", "0")};
std::string transforms(size_t n) {
    // All n members are identical: rows that use this are about the count, and for nine of them
    // the result can be compared with transforms(8) without asking which one was dropped.
    children out;
    for (size_t i = 0; i < n; ++i) out.push_back(transform(kTransform));
    return tree("ike-transform", out);
}
// The six required members, in schema order.
const children kAction = {el("name", "Phase1"), el("mode", "2"),  tree("nat-t-config", kNatT),
                          el("pfs", "1"),       el("xauth", "1"), transforms(1)};
std::string action(const children &kids) { return tree("ike-action", kids); }
// Positions in kAction are name 0, mode 1, nat-t-config 2, pfs 3, xauth 4 and ike-transform 5.
// with_transform and with_nat_t below rest on 5 and 2, as do rows that pass a bare number, so keep
// the order.
std::string action_with(size_t index, const std::string &replacement) { return action(with(kAction, index, replacement)); }
// The action gets a single transform made of the given members, in place of the standard one.
std::string with_transform(const children &kids) { return action_with(5, tree("ike-transform", {transform(kids)})); }
std::string with_nat_t(const children &kids) { return action_with(2, tree("nat-t-config", kids)); }

// Takes an untyped pointer so that it fits the table's callbacks and also the action embedded in
// an abstract group. The record must be initialised with an empty transform list; n may be out of
// range, which is how the refusing rows get their records.
void fill_action(void *r, size_t n) {
    auto *a = static_cast<Ike_Action_Type *>(r);
    set_text(a->name, "Phase1");
    a->mode = 2;
    // The one NAT-T member without a default. The other four, 20, 4500, 4500 and 0 in kNatT, are
    // left to Init, and the row that expects action(kAction) fails if those defaults change.
    a->nat_t_config.nat_t_enabled = 1;
    a->pfs = 1;
    a->xauth = 1;
    for (size_t i = 1; i <= n; ++i) {
        // life_length is not set below: its 0 in kTransform has to come from the member's init
        // function.
        auto *m = new_record<Ike_Transform_Type_member>(ike_transform_member_init);
        m->auth_method = 1;
        m->dh_group = 14;
        m->encryp_algm = 7;
        m->auth_algm = 2;
        m->lifetime = 8;
        // Returns the new length, so the i-th call gives i. Nine appends go through as well; the
        // limit of eight is applied by the encoder.
        EXPECT_EQ(_mgmtapi_append_cobj(Ike_Transform_Type_append, &a->ike_transform, m), static_cast<int>(i));
    }
}

// The value sets have gaps, so rows probe both the edges and the holes. For dh-group, 1, 14 and 30
// pass while 13, 22 and 31 are refused; a simple range check would let 13 and 22 through.
TEST_F(VpnIke, Action) {
    std::vector<binding_row> rows{
        ok(kIkeAction, action(kAction),
           [](const void *r) {
               const auto *a = static_cast<const Ike_Action_Type *>(r);
               // The six members of kAction are required, so the action marks none of them.
               EXPECT_EQ(a->presence, 0u);
               EXPECT_EQ(a->property, 0);
               EXPECT_EQ(a->mode, 2);
               EXPECT_EQ(a->nat_t_config.nat_t_from_port, 4500);
               // The list nodes are typed by the caller: the template argument has to be the
               // member type of this list.
               auto m = items<Ike_Transform_Type_member>(a->ike_transform._elemList);
               ASSERT_EQ(m.size(), 1u);
               // A transform keeps presence bits of its own, separate from those of the action,
               // and its six standard members are required.
               EXPECT_EQ(m[0]->presence, 0u);
               EXPECT_EQ(m[0]->dh_group, 14);
           }),
        ok(kIkeAction,
           action(children{el("ras-user-group-name", "Remote"), el("property", "4"), el("description", "phase 1")} +
                  with(with(kAction, 1, el("mode", "0")), 5, transforms(8))),
           [](const void *r) {
               const auto *a = static_cast<const Ike_Action_Type *>(r);
               // Three optional members, description, property and ras-user-group-name, give 1 + 2
               // + 4 = 7. The document lists them in reverse and ahead of the required ones, which
               // does not matter.
               EXPECT_EQ(a->presence, 7u);
               // Eight is the upper limit; the row with nine transforms comes back with this
               // count.
               EXPECT_EQ(a->ike_transform._elemList.count, 8u);
           }),
        // Every member element, and the edges of the value sets.
        ok(kIkeAction,
           with_transform({el("encryp-key-len", "32"), el("life-length", "4294967295"), el("lifetime", "0"),
                           el("time-unit", "2"), el("prf-algm", "7"), el("auth-algm", "65001"),
                           el("encryp-algm", "65001"), el("dh-group", "30"), el("auth-method", "11"),
                           el("description", "AES-256")}),
           [](const void *r) {
               auto m = items<Ike_Transform_Type_member>(
                   static_cast<const Ike_Action_Type *>(r)->ike_transform._elemList);
               ASSERT_EQ(m.size(), 1u);
               // The document gives ten members, of which six are required. The other four,
               // description, prf-algm, time-unit and encryp-key-len, set bits 0 to 3, which makes
               // 0xf.
               EXPECT_EQ(m[0]->presence, 0xfu);
               EXPECT_EQ(m[0]->encryp_key_len, 32);
               // 2^32 - 1 has to pass unharmed, so the field and the steps to it must be unsigned
               // and at least 32 bits wide.
               EXPECT_EQ(m[0]->life_length, 4294967295u);
           }),
        ok(kIkeAction, with_transform({el("auth-method", "8"), el("dh-group", "1"), el("encryp-algm", "20"),
                                       el("auth-algm", "0"), el("prf-algm", "5"), el("lifetime", "8"),
                                       el("life-length", "0")})),
        // Empty NAT-T numbers take their defaults; nat-t-enabled has none.
        {&kIkeAction,
         with_nat_t({el("nat-t-enabled", "0"), "<nat-t-keep-alive/>", "<nat-t-from-port/>", "<nat-t-to-port/>",
                     "<nat-t-udp-checksum-enabled/>"}),
         0, encodes(with_nat_t(with(kNatT, 0, el("nat-t-enabled", "0"))))},
        fails(kIkeAction, with_nat_t(with(kNatT, 0, "<nat-t-enabled/>")), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        fails(kIkeAction, with_nat_t(with(kNatT, 2, el("nat-t-from-port", "65536"))), MGMT_BIND_TOO_BIG, {kTooBig}),
        ok(kIkeAction, with_nat_t(with(kNatT, 2, el("nat-t-from-port", "0")))),
        {&kIkeAction, action(kAction + children{"<property/>"}), 0,
         encodes(action(kAction + children{el("property", "0")}))},
        // One to eight transforms: past the eighth they are left unread.
        {&kIkeAction, action_with(5, transforms(9)), 0, encodes(action_with(5, transforms(8))),
         {unexpected("auth-method"), unexpected("dh-group"), unexpected("encryp-algm"), unexpected("auth-algm"),
          unexpected("lifetime"), unexpected("life-length")},
         xsd::binding_only},
        fails(kIkeAction, action_with(5, "<ike-transform></ike-transform>"), MGMT_BIND_CONSTRAINT,
              {constraint("Ike_Transform_Type._elemList.count", "0")}),
        // Value sets, on decode.
        fails(kIkeAction, action_with(1, el("mode", "7")), MGMT_BIND_NOT_IN_SET, {not_in_set("7")}),
        fails(kIkeAction, action_with(4, el("xauth", "0")), MGMT_BIND_NOT_IN_SET, {not_in_set("0")}),
        fails(kIkeAction, action_with(4, el("xauth", "4")), MGMT_BIND_NOT_IN_SET, {not_in_set("4")}),
        fails(kIkeAction, with_transform(with(kTransform, 0, el("auth-method", "6"))), MGMT_BIND_NOT_IN_SET,
              {not_in_set("6")}),
        fails(kIkeAction, with_transform(with(kTransform, 0, el("auth-method", "12"))), MGMT_BIND_NOT_IN_SET,
              {not_in_set("12")}),
        fails(kIkeAction, with_transform(with(kTransform, 1, el("dh-group", "13"))), MGMT_BIND_NOT_IN_SET,
              {not_in_set("13")}),
        fails(kIkeAction, with_transform(with(kTransform, 1, el("dh-group", "22"))), MGMT_BIND_NOT_IN_SET,
              {not_in_set("22")}),
        fails(kIkeAction, with_transform(with(kTransform, 1, el("dh-group", "31"))), MGMT_BIND_NOT_IN_SET,
              {not_in_set("31")}),
        fails(kIkeAction, with_transform(with(kTransform, 2, el("encryp-algm", "65002"))), MGMT_BIND_NOT_IN_SET,
              {not_in_set("65002")}),
        fails(kIkeAction, with_transform(with(kTransform, 3, el("auth-algm", "3"))), MGMT_BIND_NOT_IN_SET,
              {not_in_set("3")}),
        fails(kIkeAction, with_transform(kTransform + children{el("prf-algm", "4")}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("4")}),
        fails(kIkeAction, with_transform(kTransform + children{el("time-unit", "3")}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("3")}),
        // A missing required member fails the decode.
        {&kIkeAction, action_with(3, el("description", "no pfs")), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // Written from a record built as the core builds its transforms.
        writes(kIkeAction, [](void *r) { fill_action(r, 1); }, action(kAction)),
        refuses_to_write(kIkeAction, [](void *r) { fill_action(r, 0); }, MGMT_BIND_CONSTRAINT,
                         constraint("Ike_Transform_Type._elemList.count", "0")),
        refuses_to_write(kIkeAction, [](void *r) { fill_action(r, 9); }, MGMT_BIND_CONSTRAINT,
                         constraint("Ike_Transform_Type._elemList.count", "9")),
        refuses_to_write(
            kIkeAction,
            [](void *r) {
                // One transform satisfies the lower limit of the list, which leaves mode as the
                // sole reason to refuse.
                fill_action(r, 1);
                static_cast<Ike_Action_Type *>(r)->mode = 7;
            },
            MGMT_BIND_NOT_IN_SET, not_in_set("7")),
        refuses_to_write(
            kIkeAction,
            [](void *r) {
                fill_action(r, 1);
                // The list holds untyped data pointers, so the first member is reached through the
                // head node and cast back. head is set because fill_action has just appended one
                // transform.
                auto *m = static_cast<Ike_Transform_Type_member *>(
                    static_cast<Ike_Action_Type *>(r)->ike_transform._elemList.head->data);
                m->prf_algm = 3;
                // prf_algm is bit 1 of the member, and the mark goes on the transform and not on
                // the action. Without it the encoder would treat the value as absent and write the
                // record.
                m->presence |= 1u << 1;
            },
            MGMT_BIND_NOT_IN_SET, not_in_set("3")),
        ok(kIkeActionList, "<ike-action-list/>"),
        ok(kIkeActionList, tree("ike-action-list", {action(kAction), action_with(0, el("name", "Phase1-b"))})),
    };
    // Actions alone and in a list are both described by this schema.
    run("vpn/ike-action-list.xsd", rows);
}

// ==== abstract gateway groups =====================================================

// The ten required members, in schema order.
const children kAbsGroupRequired = {el("name", "Branch"),          el("auth-method", "1"),
                                    el("keep-alive-interval", "30"), el("keep-alive-max", "3"),
                                    el("dpd-enabled", "1"),          el("dpd-max-failure", "5"),
                                    el("dpd-worry-metric", "20"),    el("auto-start", "1"),
                                    "<ike-policy-list/>",            action(kAction)};
std::string abs_group(const children &kids) { return tree("abs-ike-policy-group", kids); }
// Positions count from name at 0 to ike-action at 9. The rows use auth-method 1,
// keep-alive-interval 2, dpd-max-failure 5, ike-policy-list 8 and ike-action 9 as bare numbers, so
// a new required member in the middle of the list would shift them.
std::string abs_group_with(size_t index, const std::string &replacement) {
    return abs_group(with(kAbsGroupRequired, index, replacement));
}

// The group holds whole policies and an action by way of the builders above, so its rows check
// mainly that the nested types are still validated there, and that shared named types do not imply
// shared defaults: keep-alive-interval may be empty here but not in a policy.
TEST_F(VpnIke, AbstractGroup) {
    std::vector<binding_row> rows{
        ok(kAbsGroup, abs_group(kAbsGroupRequired),
           [](const void *r) {
               const auto *g = static_cast<const Abs_Ike_Policy_Group_Type *>(r);
               EXPECT_EQ(g->presence, 0u);
               EXPECT_EQ(g->enabled, 1);
               EXPECT_EQ(g->modem, 0);
               // The list element is required but may be empty, unlike the member list of a policy
               // group, which needs at least one entry.
               EXPECT_EQ(g->ike_policy_list._elemList.count, 0u);
               // The action is a record inside the group and not a pointer to one, so its fields
               // are reached directly.
               EXPECT_EQ(text_of(g->ike_action.name), "Phase1");
           }),
        // Every optional member, with two endpoints.
        ok(kAbsGroup,
           abs_group(children{el("use-vif", "1"), el("modem", "1"), el("cert-id", "4294967295"), el("cert", "gw"),
                              el("psk-hex", "0"), el("psk", "s3cret"), el("enabled", "0"), el("property", "0"),
                              el("description", "branch")} +
                     with(kAbsGroupRequired, 8,
                          tree("ike-policy-list", {policy(kPolicy), policy(with(kPolicy, 0, el("name", "BOVPN-2")))}))),
           [](const void *r) {
               const auto *g = static_cast<const Abs_Ike_Policy_Group_Type *>(r);
               // Nine optional members, from description to use-vif, set bits 0 to 8: 2^9 - 1 =
               // 0x1ff. The presence bits of the two nested policies are kept in their own
               // records.
               EXPECT_EQ(g->presence, 0x1ffu);
               EXPECT_EQ(text_of(g->psk), "s3cret");
               EXPECT_EQ(g->ike_policy_list._elemList.count, 2u);
           }),
        // Here the keep-alive interval has a default, and property none.
        {&kAbsGroup,
         abs_group(with(with(with(kAbsGroupRequired, 2, "<keep-alive-interval/>"), 3, "<keep-alive-max/>"), 6,
                        "<dpd-worry-metric/>")),
         0, encodes(abs_group(kAbsGroupRequired))},
        fails(kAbsGroup, abs_group(kAbsGroupRequired + children{"<property/>"}), MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        fails(kAbsGroup, abs_group_with(2, el("keep-alive-interval", "301")), MGMT_BIND_CONSTRAINT,
              {constraint("Keep_Alive_Interval_Type", "301")}),
        fails(kAbsGroup, abs_group_with(5, el("dpd-max-failure", "31")), MGMT_BIND_CONSTRAINT,
              {constraint("Dpd_Max_Failure_Type", "31")}),
        fails(kAbsGroup, abs_group_with(1, el("auth-method", "6")), MGMT_BIND_NOT_IN_SET, {not_in_set("6")}),
        // The plain-text key is held to 79 characters and never shown.
        ok(kAbsGroup, abs_group(kAbsGroupRequired + children{el("psk", repeat("k", 79))})),
        fails(kAbsGroup, abs_group(kAbsGroupRequired + children{el("psk", repeat("k", 80))}), MGMT_BIND_CONSTRAINT,
              {secret_constraint("Decrypt_String_192_Type")}),
        // The embedded endpoints and action follow their own rules.
        fails(kAbsGroup, abs_group_with(8, tree("ike-policy-list", {policy_plus({el("vpn-min-pmtu", "67")})})),
              MGMT_BIND_CONSTRAINT, {constraint("Ike_Policy_Type.vpn_min_pmtu", "67")}),
        fails(kAbsGroup, abs_group_with(9, action_with(1, el("mode", "7"))), MGMT_BIND_NOT_IN_SET,
              {not_in_set("7")}),
        {&kAbsGroup, abs_group_with(9, el("description", "no action")),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        refuses_to_write(
            kAbsGroup,
            [](void *r) {
                // Everything else is made valid, the embedded action included, so that the value
                // set of auth_method is what stops the encoder.
                auto *g = static_cast<Abs_Ike_Policy_Group_Type *>(r);
                set_text(g->name, "Branch");
                // The transforms of an IKE action accept 11 and refuse 12 for the member of this
                // name; the refusal of 12 is checked here for the group.
                g->auth_method = 12;
                fill_action(&g->ike_action, 1);
            },
            MGMT_BIND_NOT_IN_SET, not_in_set("12")),
        writes(
            kAbsGroup,
            [](void *r) {
                // Three things are set by hand. The interval of 30, the maximum of 3, dpd-enabled
                // 1, the failures of 5, the metric of 20 and auto-start 1 in kAbsGroupRequired
                // must come from Init, and so must the empty policy list.
                auto *g = static_cast<Abs_Ike_Policy_Group_Type *>(r);
                set_text(g->name, "Branch");
                g->auth_method = 1;
                // Passes the address of the embedded action, which the group's own init has to
                // have prepared, since fill_action merely sets fields and appends.
                fill_action(&g->ike_action, 1);
            },
            abs_group(kAbsGroupRequired)),
        ok(kAbsGroupList, "<abs-ike-policy-group-list/>"),
        ok(kAbsGroupList, tree("abs-ike-policy-group-list", {abs_group(kAbsGroupRequired)})),
    };
    // This schema also covers the nested policies and the action, so changes to their rules show
    // up in these rows too.
    run("vpn/abs-ike-policy-group-list.xsd", rows);
}

// ==== IPsec proposals =============================================================

const children kEsp = {el("encryp-algm", "12"), el("auth-algm", "5")};
// Repeats one member n times, by default the two required elements of kEsp. Other members are
// passed for rows about a single value; the count rows use 8 and 9, on either side of the limit.
std::string esp(size_t n, const children &member = kEsp) {
    children out;
    for (size_t i = 0; i < n; ++i) out.push_back(tree("member", member));
    return tree("esp-transform", out);
}
// One member is enough here: the AH rows test values, and the empty list is written out by hand in
// its own row.
std::string ah(const children &member) { return tree("ah-transform", {tree("member", member)}); }
std::string proposal(const children &more) {
    // The name and type 1 come first and more follows. Rows about the name, or about a type other
    // than 1, build the whole element themselves.
    return tree("ipsec-proposal", children{el("name", "ESP-AES256-SHA256"), el("type", "1")} + more);
}

void fill_proposal(void *r, size_t n) {
    // Appending does not mark the list as present, and neither does this function: the caller sets
    // bit 3 of presence when the list is to be written. The separation lets rows build both a
    // filled list and an empty list that is marked.
    auto *p = static_cast<Ipsec_Proposal_Type *>(r);
    set_text(p->name, "ESP-AES256-SHA256");
    p->type = 1;
    for (size_t i = 1; i <= n; ++i) {
        auto *m = new_record<Esp_Transform_Type_member>(esp_transform_member_init);
        m->encryp_algm = 12;
        m->auth_algm = 5;
        // The returned length must equal i, also for a ninth member; the encoder is what refuses
        // more than eight.
        EXPECT_EQ(_mgmtapi_append_cobj(Esp_Transform_Type_append, &p->esp_transform, m), static_cast<int>(i));
    }
}

// Both transform lists are optional, but one that is given needs one to eight members. Absent and
// empty are thus different cases, and the rows take them apart in both directions.
TEST_F(VpnIke, Proposal) {
    std::vector<binding_row> rows{
        ok(kProposal, proposal({}),
           [](const void *r) {
               const auto *p = static_cast<const Ipsec_Proposal_Type *>(r);
               EXPECT_EQ(p->presence, 0u);
               EXPECT_EQ(p->property, 0);
               // An absent list decodes to a count of 0 with no presence bit, which is valid; the
               // same count in a list that is given is refused.
               EXPECT_EQ(p->esp_transform._elemList.count, 0u);
           }),
        // A predefined proposal, written back as read.
        {&kProposal,
         tree("ipsec-proposal",
              {el("name", "ESP-AES256-GCM"), "<description/>", el("property", "2"), el("anti-replay-window", "0"),
               el("type", "1"),
               esp(1, {el("encryp-algm", "20"), el("auth-algm", "0"), el("time-unit", "1"), el("lifetime", "8"),
                       el("life-length", "0"), el("auth-key-length", "0"), el("encryp-key-length", "32")})}),
         0,
         encodes(tree("ipsec-proposal",
                      {el("name", "ESP-AES256-GCM"), el("description", ""), el("property", "2"),
                       el("anti-replay-window", "0"), el("type", "1"),
                       esp(1, {el("encryp-algm", "20"), el("auth-algm", "0"), el("time-unit", "1"),
                               el("lifetime", "8"), el("life-length", "0"), el("auth-key-length", "0"),
                               el("encryp-key-length", "32")})})),
         {}, xsd::agrees, {},
         [](const void *r) {
             const auto *p = static_cast<const Ipsec_Proposal_Type *>(r);
             // description, property, anti-replay-window and esp-transform are bits 0 to 3,
             // together 0xf. Name and type are required and set none.
             EXPECT_EQ(p->presence, 0xfu);
             // An empty text element is a value in its own right: it is marked and reads as an
             // empty string. The empty lifetime in a later row, a number without a default, is
             // refused instead.
             EXPECT_EQ(text_of(p->description), "");
             auto m = items<Esp_Transform_Type_member>(p->esp_transform._elemList);
             ASSERT_EQ(m.size(), 1u);
             // Seven elements were given and two are required, so the five optional ones, from
             // time-unit to encryp-key-length, fill bits 0 to 4 and give 0x1f.
             EXPECT_EQ(m[0]->presence, 0x1fu);
             EXPECT_EQ(m[0]->encryp_key_length, 32);
         }},
        // The type does not tie the lists: AH with both lists, and edge values.
        ok(kProposal, tree("ipsec-proposal",
                           {el("name", "Mixed"), el("type", "2"), el("anti-replay-window", "64"),
                            esp(8, {el("encryp-algm", "249"), el("auth-algm", "250")}),
                            ah({el("auth-key-length", "65535"), el("life-length", "4294967295"),
                                el("lifetime", "1"), el("time-unit", "2"), el("auth-algm", "250")})}),
           [](const void *r) {
               const auto *p = static_cast<const Ipsec_Proposal_Type *>(r);
               // anti-replay-window is bit 2, the ESP list bit 3 and the AH list bit 4: 4 + 8 + 16
               // = 0x1c. description and property are absent, so the two low bits stay clear.
               EXPECT_EQ(p->presence, 0x1cu);
               EXPECT_EQ(p->esp_transform._elemList.count, 8u);
               EXPECT_EQ(p->ah_transform._elemList.count, 1u);
           }),
        {&kProposal, proposal({"<property/>"}), 0, encodes(proposal({el("property", "0")}))},
        {&kProposal, proposal({esp(9)}), 0, encodes(proposal({esp(8)})),
         {unexpected("encryp-algm"), unexpected("auth-algm")}, xsd::binding_only},
        fails(kProposal, proposal({"<esp-transform></esp-transform>"}), MGMT_BIND_CONSTRAINT,
              {constraint("Esp_Transform_Type._elemList.count", "0")}),
        fails(kProposal, proposal({"<ah-transform></ah-transform>"}), MGMT_BIND_CONSTRAINT,
              {constraint("Ah_Transform_Type._elemList.count", "0")}),
        // Value sets.
        ok(kProposal, proposal({el("anti-replay-window", "32")})),
        fails(kProposal, proposal({el("anti-replay-window", "16")}), MGMT_BIND_NOT_IN_SET, {not_in_set("16")}),
        fails(kProposal, proposal({el("anti-replay-window", "128")}), MGMT_BIND_NOT_IN_SET, {not_in_set("128")}),
        fails(kProposal, tree("ipsec-proposal", {el("name", "P"), el("type", "0")}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("0")}),
        fails(kProposal, tree("ipsec-proposal", {el("name", "P"), el("type", "4")}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("4")}),
        fails(kProposal, proposal({esp(1, {el("encryp-algm", "4"), el("auth-algm", "5")})}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("4")}),
        fails(kProposal, proposal({esp(1, {el("encryp-algm", "13"), el("auth-algm", "5")})}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("13")}),
        fails(kProposal, proposal({esp(1, {el("encryp-algm", "250"), el("auth-algm", "5")})}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("250")}),
        fails(kProposal, proposal({esp(1, {el("encryp-algm", "12"), el("auth-algm", "8")})}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("8")}),
        fails(kProposal, proposal({esp(1, {el("encryp-algm", "12"), el("auth-algm", "248")})}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("248")}),
        fails(kProposal, proposal({ah({el("auth-algm", "0")})}), MGMT_BIND_NOT_IN_SET, {not_in_set("0")}),
        fails(kProposal, proposal({ah({el("auth-algm", "3")})}), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        fails(kProposal, proposal({ah({el("auth-algm", "4")})}), MGMT_BIND_NOT_IN_SET, {not_in_set("4")}),
        fails(kProposal, proposal({esp(1, {el("encryp-algm", "12"), el("auth-algm", "5"), "<lifetime/>"})}),
              MGMT_BIND_EMPTY_VALUE, {kNoContent}),
        // A missing required member fails the decode.
        {&kProposal, proposal({esp(1, {el("encryp-algm", "12")})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kProposal, tree("ipsec-proposal", {el("name", repeat("n", 64)), el("type", "1")}), MGMT_BIND_CONSTRAINT,
              {constraint("Common_Name_Type", repeat("n", 64))}),
        // Written from a record: absent lists are never checked.
        writes(kProposal, [](void *r) { fill_proposal(r, 0); }, proposal({})),
        writes(kProposal,
               [](void *r) {
                   // Filling and marking are two steps. Leaving out the second would give the same
                   // document as the row above, without any ESP list.
                   fill_proposal(r, 1);
                   static_cast<Ipsec_Proposal_Type *>(r)->presence |= 1u << 3;
               },
               proposal({esp(1)})),
        refuses_to_write(
            kProposal,
            [](void *r) {
                fill_proposal(r, 0);
                // An empty list that is marked as present must be refused, while the unmarked one
                // in the first writing row is simply left out.
                static_cast<Ipsec_Proposal_Type *>(r)->presence |= 1u << 3;
            },
            MGMT_BIND_CONSTRAINT, constraint("Esp_Transform_Type._elemList.count", "0")),
        refuses_to_write(
            kProposal,
            [](void *r) {
                fill_proposal(r, 9);
                // With bit 3 set the encoder has to look at the list and finds nine members, one
                // over the limit.
                static_cast<Ipsec_Proposal_Type *>(r)->presence |= 1u << 3;
            },
            MGMT_BIND_CONSTRAINT, constraint("Esp_Transform_Type._elemList.count", "9")),
        refuses_to_write(
            kProposal,
            [](void *r) {
                fill_proposal(r, 0);
                auto *p = static_cast<Ipsec_Proposal_Type *>(r);
                // The rows accept 0, 32 and 64. 16 is a smaller power of two but not in the set,
                // so nothing is rounded.
                p->anti_replay_window = 16;
                // Marks anti_replay_window, bit 2; without the mark the wrong size would go
                // unnoticed.
                p->presence |= 1u << 2;
            },
            MGMT_BIND_NOT_IN_SET, not_in_set("16")),
        ok(kProposalList, "<ipsec-proposal-list/>"),
        ok(kProposalList, tree("ipsec-proposal-list", {proposal({esp(1)}), proposal({ah({el("auth-algm", "1")})})})),
    };
    // Proposals and their list share this schema, including both kinds of transform.
    run("vpn/ipsec-proposal-list.xsd", rows);
}

// ==== IPsec actions ===============================================================

std::string tunnel(const children &more) { return tree("ipsec-action", children{el("name", "Tunnel-1")} + more); }
std::string proposals(size_t n) {
    // The names run from P1 to Pn, all different, so a lost or swapped entry shows. The writing
    // row for eight proposals builds the same names from a record.
    children out;
    for (size_t i = 1; i <= n; ++i) out.push_back(el("member", "P" + std::to_string(i)));
    return tree("ipsec-proposal", out);
}
std::string pair(const children &more) {
    // The two addresses are required and come first; direction, nat and enable-broadcast are the
    // optional extras, and a row may leave them out.
    return tree("local-remote-pair", children{el("local-addr", "Local-Net"), el("remote-addr", "Remote-Net")} + more);
}
// The three required members of vpn-tunnel-sharing. A row that drops sharing-across-policy fails
// to decode, while the local and remote address flags are optional extras.
const children kSharing = {el("use-any-for-service", "1"), el("use-any-for-address", "0"),
                           el("sharing-across-policy", "1")};

// The name is the sole member that an IPsec action requires, so Init plus this one text is a
// complete record.
void fill_tunnel(void *r) { set_text(static_cast<Ipsec_Action_Type *>(r)->name, "Tunnel-1"); }

// This type mixes three ways to hold members: a linked list for address pairs, a fixed array for
// proposal names, and a tagged union for the gateway. The array differs most: decoding a ninth
// proposal is an error here, whereas the linked lists in the other tests skip what is over the
// limit and go on.
TEST_F(VpnIke, IpsecAction) {
    std::vector<binding_row> rows{
        // Init's defaults are neither marked nor written.
        ok(kIpsecAction, tunnel({}),
           [](const void *r) {
               const auto *a = static_cast<const Ipsec_Action_Type *>(r);
               EXPECT_EQ(a->presence, 0u);
               EXPECT_EQ(a->version, 1);
               EXPECT_EQ(a->enabled, 1);
               EXPECT_EQ(a->use_vif, 0);
               // Tag 0 means that no gateway was given, which is allowed: the choice is optional
               // and is not counted in presence.
               EXPECT_EQ(a->gateway.tag, 0);
               // The proposal names sit in an array with its length in n, not in a linked list
               // with a count, so the items helper used for lists does not apply.
               EXPECT_EQ(a->ipsec_proposal._elemList.n, 0u);
           }),
        writes(kIpsecAction, fill_tunnel, tunnel({})),
        // Every member in schema order; the gateway's tag alone tells whether it is there.
        ok(kIpsecAction,
           tunnel({el("description", "to the branch"), el("property", "4"), el("mode", "2"), el("key-mode", "1"),
                   tree("vpn-tunnel-sharing", kSharing + children{el("use-any-for-remote-address", "1")}),
                   el("use-local-remote-pair", "1"),
                   tree("local-remote-pair-list",
                        {pair({el("direction", "2"), el("nat", "NAT-Pool"), el("enable-broadcast", "1")}),
                         pair({})}),
                   el("ike-policy-group", "Branch"), el("pfs", "1"), el("dh-group", "30"), proposals(8),
                   el("version", "2"), el("enabled", "0"), el("use-vif", "1")}),
           [](const void *r) {
               const auto *a = static_cast<const Ipsec_Action_Type *>(r);
               // Besides the name and the gateway there are thirteen members, description to
               // use-vif, which set bits 0 to 12: 2^13 - 1 = 0x1fff. The gateway has no bit, so
               // counting it in would give a wrong mask.
               EXPECT_EQ(a->presence, 0x1fffu);
               // 2 stands for a group of policies and 1 for a single policy, as the next row
               // shows.
               EXPECT_EQ(a->gateway.tag, 2);
               EXPECT_EQ(text_of(a->gateway.u.ike_policy_group), "Branch");
               // The nested record has two optional flags. The remote address is bit 1, so the
               // value is 2; the local address is bit 0, as the row with empty members shows with
               // 1.
               EXPECT_EQ(a->vpn_tunnel_sharing.presence, 2u);
               // Must hold before elem[7] is read: with a smaller n that slot would not have been
               // filled.
               ASSERT_EQ(a->ipsec_proposal._elemList.n, 8u);
               EXPECT_EQ(text_of(a->ipsec_proposal._elemList.elem[7]), "P8");
               auto pairs = items<Local_Remote_Pair_Type>(a->local_remote_pair_list._elemList);
               ASSERT_EQ(pairs.size(), 2u);
               // direction, nat and enable-broadcast were given for the first pair, 1 + 2 + 4 = 7.
               // The second pair has the addresses alone and so stays at 0.
               EXPECT_EQ(pairs[0]->presence, 7u);
               EXPECT_EQ(pairs[0]->direction, 2);
               EXPECT_EQ(pairs[1]->presence, 0u);
           }),
        ok(kIpsecAction, tunnel({el("ike-policy", "BOVPN-1"), el("dh-group", "0")}),
           [](const void *r) {
               const auto *a = static_cast<const Ipsec_Action_Type *>(r);
               EXPECT_EQ(a->gateway.tag, 1);
               // dh-group is the one bit set, although a gateway was read as well. Its value is 0,
               // which shows that a zero in the document is marked as given and not taken for
               // absent.
               EXPECT_EQ(a->presence, 1u << 8);
           }),
        {&kIpsecAction, tunnel({"<property/>", "<version/>", "<enabled/>", "<use-vif/>"}), 0,
         encodes(tunnel({el("property", "0"), el("version", "1"), el("enabled", "1"), el("use-vif", "0")}))},
        // Tunnel sharing: empty members take 0; a missing one is only noted.
        {&kIpsecAction,
         tunnel({tree("vpn-tunnel-sharing", {"<use-any-for-service/>", "<use-any-for-address/>",
                                             "<use-any-for-local-address/>", "<sharing-across-policy/>"})}),
         0,
         encodes(tunnel({tree("vpn-tunnel-sharing",
                              {el("use-any-for-service", "0"), el("use-any-for-address", "0"),
                               el("use-any-for-local-address", "0"), el("sharing-across-policy", "0")})})),
         {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const Ipsec_Action_Type *>(r)->vpn_tunnel_sharing.presence, 1u); }},
        {&kIpsecAction, tunnel({tree("vpn-tunnel-sharing", {el("use-any-for-service", "1"),
                                                            el("use-any-for-address", "0")})}),
                                                                MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        ok(kIpsecAction, tunnel({"<local-remote-pair-list/>"})),
        // The proposal array: one to eight names.
        fails(kIpsecAction, tunnel({proposals(9)}), MGMT_BIND_ARRAY_FULL, {kArrayFull}),
        fails(kIpsecAction, tunnel({"<ipsec-proposal/>"}), MGMT_BIND_CONSTRAINT,
              {constraint("Ipsec_Proposal_Ref_Type.n", "0")}),
        // Order matters in a sequence: a pfs before the name is passed over.
        {&kIpsecAction, tree("ipsec-action", {el("pfs", "1"), el("name", "Tunnel-1")}), 0, encodes(tunnel({})),
         {unexpected("pfs")}, xsd::binding_only},
        fails(kIpsecAction, tree("ipsec-action", {el("description", "no name")}), MGMT_BIND_MISSING_REQUIRED,
              {unexpected("description"), kMissing}),
        // Value sets.
        fails(kIpsecAction, tunnel({el("mode", "0")}), MGMT_BIND_NOT_IN_SET, {not_in_set("0")}),
        fails(kIpsecAction, tunnel({el("mode", "3")}), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        fails(kIpsecAction, tunnel({el("key-mode", "3")}), MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        fails(kIpsecAction, tunnel({tree("local-remote-pair-list", {pair({el("direction", "3")})})}),
              MGMT_BIND_NOT_IN_SET, {not_in_set("3")}),
        fails(kIpsecAction, tunnel({tree("local-remote-pair-list", {pair({el("direction", "-1")})})}),
              MGMT_BIND_NOT_IN_SET, {not_in_set("-1")}),
        fails(kIpsecAction, tunnel({el("dh-group", "6")}), MGMT_BIND_NOT_IN_SET, {not_in_set("6")}),
        fails(kIpsecAction, tunnel({el("dh-group", "13")}), MGMT_BIND_NOT_IN_SET, {not_in_set("13")}),
        fails(kIpsecAction, tunnel({el("dh-group", "22")}), MGMT_BIND_NOT_IN_SET, {not_in_set("22")}),
        fails(kIpsecAction, tunnel({el("dh-group", "29")}), MGMT_BIND_NOT_IN_SET, {not_in_set("29")}),
        // Written from records, as the tunnel handlers build them.
        writes(kIpsecAction,
               [](void *r) {
                   fill_tunnel(r);
                   auto *a = static_cast<Ipsec_Action_Type *>(r);
                   // The pair is a record of its own with its own init. It has to be complete,
                   // with both addresses, since the expected document contains it as pair writes
                   // it.
                   auto *p = new_record<Local_Remote_Pair_Type>(local_remote_pair_init);
                   set_text(p->local_addr, "Local-Net");
                   set_text(p->remote_addr, "Remote-Net");
                   // 0 is a real value of direction, so the bit on the next line is what gets it
                   // written; a zero in the field alone would not tell it from an absent member.
                   p->direction = 0;
                   p->presence |= 1u;
                   EXPECT_EQ(_mgmtapi_append_cobj(local_remote_pair_list_append, &a->local_remote_pair_list, p), 1);
                   // Appending a pair does not mark the list in the action; bit 6 does, and
                   // without it the pair would be missing from the output.
                   a->presence |= 1u << 6;
                   a->gateway.tag = 1;
                   set_text(a->gateway.u.ike_policy, "BOVPN-1");
                   // One local text serves all the appends. The expected document lists P1 to P8
                   // and not the last name eight times, so append has to take over the contents
                   // and cannot keep the address of this variable.
                   mgmt_text name{};
                   for (int i = 1; i <= 8; ++i) {
                       // Each name needs a new allocation: the pointer from the previous turn is
                       // now held by an array entry, so its text must not be reused or changed.
                       name.text = heap_text("P" + std::to_string(i));
                       EXPECT_EQ(_mgmtapi_append_cobj(Ipsec_Proposal_Ref_Type_append, &a->ipsec_proposal, &name), i);
                   }
                   // The array has eight slots, and a ninth append reports that it is full instead
                   // of returning a length. name still holds the pointer of P8 here, which already
                   // belongs to the eighth entry, so nothing may be stored.
                   EXPECT_EQ(_mgmtapi_append_cobj(Ipsec_Proposal_Ref_Type_append, &a->ipsec_proposal, &name),
                             MGMT_BIND_ARRAY_FULL);
                   // The refused append must leave the length as it was, or the encoder would find
                   // nine entries and refuse the record.
                   EXPECT_EQ(a->ipsec_proposal._elemList.n, 8u);
                   // Marks the proposal array, bit 9; the filled array on its own would not be
                   // written.
                   a->presence |= 1u << 9;
               },
               tunnel({tree("local-remote-pair-list", {pair({el("direction", "0")})}), el("ike-policy", "BOVPN-1"),
                       proposals(8)})),
        // A gateway is written by its tag alone, whatever the presence bits say.
        writes(kIpsecAction,
               [](void *r) {
                   fill_tunnel(r);
                   auto *a = static_cast<Ipsec_Action_Type *>(r);
                   a->gateway.tag = 2;
                   // The text goes into the union member that matches tag 2. No presence bit is
                   // set in this row, and the gateway is still expected in the output.
                   set_text(a->gateway.u.ike_policy_group, "Branch");
               },
               tunnel({el("ike-policy-group", "Branch")})),
        refuses_to_write(
            kIpsecAction,
            [](void *r) {
                fill_tunnel(r);
                auto *a = static_cast<Ipsec_Action_Type *>(r);
                // The choice has two alternatives, and 0 means none, so 3 is out of range; the
                // error carries the tag.
                a->gateway.tag = 3;
            },
            MGMT_BIND_INVALID_CHOICE, invalid_choice("3")),
        refuses_to_write(
            kIpsecAction,
            [](void *r) {
                fill_tunnel(r);
                // The array is marked as given but has no names, which breaks the lower limit of
                // one. This is the counterpart of the empty ipsec-proposal element that decoding
                // refuses.
                static_cast<Ipsec_Action_Type *>(r)->presence |= 1u << 9;
            },
            MGMT_BIND_CONSTRAINT, constraint("Ipsec_Proposal_Ref_Type.n", "0")),
        refuses_to_write(
            kIpsecAction,
            [](void *r) {
                fill_tunnel(r);
                auto *a = static_cast<Ipsec_Action_Type *>(r);
                // Append would turn down a ninth name, so the length is set directly to reach this
                // case. No slot is filled, which is fine because the expected refusal concerns n
                // alone.
                a->ipsec_proposal._elemList.n = 9;
                a->presence |= 1u << 9;
            },
            MGMT_BIND_CONSTRAINT, constraint("Ipsec_Proposal_Ref_Type.n", "9")),
        refuses_to_write(
            kIpsecAction,
            [](void *r) {
                fill_tunnel(r);
                auto *a = static_cast<Ipsec_Action_Type *>(r);
                // A gap just below an accepted value: 30 decodes in the row with all members and
                // 29 does not, so the group is checked against a set and not a range.
                a->dh_group = 29;
                // dh_group is bit 8, the same bit that the decoding row with a single policy
                // expects.
                a->presence |= 1u << 8;
            },
            MGMT_BIND_NOT_IN_SET, not_in_set("29")),
        ok(kIpsecActionList, "<ipsec-action-list/>"),
        ok(kIpsecActionList, tree("ipsec-action-list", {tunnel({}), tunnel({el("ike-policy", "BOVPN-1")})})),
    };
    // Covers the tunnel rows and those for the list; the proposal names are plain references here,
    // so no proposal has to exist for them.
    run("vpn/ipsec-action-list.xsd", rows);
}

// ==== validated writes ==============================================================

class VpnIkeWrites : public SchemaWritesTest {
protected:
    std::string get(const std::string &xpath) {
        // The result is XML for the node found, tags included, so callers compare it with el(name,
        // value) and not with the bare value.
        char *text = _mgmtapi_get(0, xpath.c_str());
        // A null result becomes a marker, so a path that finds nothing fails the comparison with a
        // readable text; building a std::string from a null pointer would be undefined.
        std::string out = text != nullptr ? text : "<none>";
        // The text belongs to the caller and is released here, after its contents have been copied
        // into out.
        mgmtapi_free(text);
        return out;
    }
};

// Shows that the facets tested in the tables also guard the public calls, where a failure is
// reported as -1 with a text in the session. The steps depend on one another: the update needs the
// added entry, and the check after the refusal needs the 1400 from the update.
TEST_F(VpnIkeWrites, PolicyAddedUpdatedAndABrokenFacetRefused) {
    // The starting profile holds what kPolicy names: the interface External, the action Phase1 and
    // an address group called 203.0.113.7. The policy list is there but empty, as the add needs a
    // parent. ASSERT ends the test on failure, since nothing below makes sense without a session.
    ASSERT_EQ(mgmtapi_init(0, "<profile><interface-list><interface><name>External</name></interface></interface-list>"
                                 "<ike-action-list><ike-action><name>Phase1</name></ike-action></ike-action-list>"
                                 "<ike-policy-list/><address-group-list><address-group><name>203.0.113.7</name>"
                                 "<addr-group-member/></address-group></address-group-list></profile>",
                           MGMTAPI_SOURCE_DIR "/data"), 0);
    const std::string list = "/profile/ike-policy-list";
    // The predicate selects the entry by name, so it depends on the name in kPolicy and finds
    // nothing until the add has succeeded.
    const std::string entry = list + "/ike-policy[name='BOVPN-1']";
    EXPECT_EQ(mgmtapi_add(0, list.c_str(), policy(kPolicy).c_str(), -1), 0)
        << testing::PrintToString(session_error_texts(0));
    // The whole policy is sent again with one more member, not just the change. On failure the
    // session's texts are printed, because the result code alone would not say why.
    EXPECT_EQ(mgmtapi_update(0, entry.c_str(), policy_plus({el("vpn-min-pmtu", "1400")}).c_str()), 0)
        << testing::PrintToString(session_error_texts(0));
    EXPECT_EQ(get(entry + "/vpn-min-pmtu"), el("vpn-min-pmtu", "1400"));

    // 1551 is one over the bound of 1550, and the rest of the policy is the one just accepted, so
    // there is a single reason to refuse it.
    const std::string bad = policy_plus({el("vpn-min-pmtu", "1551")});
    // The session words the problem for a user, with element, value and bound, whereas the table
    // rows expect a message that names the record field. The whole vector is compared, so an extra
    // message fails the test as well.
    const std::vector<std::string> messages{
        "The element 'vpn-min-pmtu' has a value of '1551' which is greater than the maximum value allowed of '1550'"};
    EXPECT_EQ(mgmtapi_update(0, entry.c_str(), bad.c_str()), -1);
    EXPECT_EQ(session_error_texts(0), messages);
    // The stored value must still be the 1400 of the earlier update, so validation has to come
    // before the profile is changed.
    EXPECT_EQ(get(entry + "/vpn-min-pmtu"), el("vpn-min-pmtu", "1400")) << "a refused update changes nothing";
    // The same bad document through the other call. Its name is already in the list too, but the
    // expected text is again the one about the bound.
    EXPECT_EQ(mgmtapi_add(0, list.c_str(), bad.c_str(), -1), -1);
    // One message is expected here as well, so the text from the refused update must not still be
    // standing in front of it.
    EXPECT_EQ(session_error_texts(0), messages);
}

}  // namespace
