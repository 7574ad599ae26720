// The VPN client-side settings: the PPTP service block and its abstract form,
// the outgoing SSL VPN client connections and the clients of the
// branch-office VPN over TLS, the routes sent through the VPN and the
// access portal with its clientless VPN sections, and WireGuard interfaces
// and peers.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/abs_bovpntls_client_list.h"
#include "mgmtapi/bindings/abs_pptp.h"
#include "mgmtapi/bindings/bovpntls_client.h"
#include "mgmtapi/bindings/bovpntls_client_list.h"
#include "mgmtapi/bindings/clientless_vpn_settings.h"
#include "mgmtapi/bindings/pptp.h"
#include "mgmtapi/bindings/ssl_client_list.h"
#include "mgmtapi/bindings/url_mappings.h"
#include "mgmtapi/bindings/user_access_list.h"
#include "mgmtapi/bindings/vpn_portal.h"
#include "mgmtapi/bindings/vpn_route.h"
#include "mgmtapi/bindings/wireguard_interface_list.h"
#include "mgmtapi/bindings/wireguard_peer_list.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// ---- row builders -----------------------------------------------------------

// A record that is only ever read.
binding_row reads(const binding_type &t, const std::string &input, xsd verdict = xsd::agrees) {
    // The row keeps a pointer to the binding, not a copy, so the binding must outlive it. The
    // namespace-scope constants below do. The expected status is 0, the expected error list is
    // empty, and kNotEncoded stands where other rows give the text to be written back.
    return {&t, input, 0, kNotEncoded, {}, verdict};
}

// Takes the row by value, sets the one member that the braced rows leave out and hands the row on.
// That way it can wrap a row built by ok or reads as well as one written out as a braced list. An
// earlier check in the row would be replaced.
binding_row with_check(binding_row row, std::function<void(const void *)> check) {
    row.check = std::move(check);
    return row;
}

// Adds one item to a generic list through the type's own append function and checks that the call
// returns the new length: 1 for an empty list, 3 for a list of two. The count is read before the
// call because the call changes it.
void append(mgmt_append_fn fn, mgmt_list &list, void *item) {
    int before = static_cast<int>(list.count);
    EXPECT_EQ(_mgmtapi_append_cobj(fn, &list, item), before + 1);
}

// Adds nothing to the base fixture; it gives the tables below a common test name. Each test hands
// its schema file and its rows to the run function of the base.
class VpnClients : public BindingTest {};

// ---- PPTP -------------------------------------------------------------------

const char *const kPptpSchema = "vpn/pptp.xsd";
const char *const kAbsPptpSchema = "vpn/abs-pptp.xsd";
// The first argument is the prefix of the binding's functions, the second the C type, the third
// the element name that the test documents use.
const binding_type kPptp = BINDING_RECORD(pptp, Pptp_Type, "pptp");
const binding_type kAbsPptp = BINDING_RECORD(abs_pptp, Abs_Pptp_Type, "abs-pptp");
// A bare value rather than a record. It is tested by itself further down because the abstract
// block reports link size errors under this type's name, not under the member's name.
const binding_type kPptpMu = BINDING_SIMPLE(Pptp_Mu_Type, "pptp-mtu");
// Here the function prefix is the type name itself, unlike the other record bindings, whose prefix
// is the element name. Binding the pool separately lets the address rows skip the block around it.
const binding_type kPptpAddrList =
    BINDING_RECORD(Abs_Pptp_Addr_List_Type, Abs_Pptp_Addr_List_Type, "abs-pptp-addr-list");

// Builds a block from its two required members and puts the optional ones after them. The first
// list is spelled out as a vector because a braced list cannot be an operand of the plus operator.
std::string pptp(const std::vector<std::string> &extra, long long mppe = 1) {
    return tree("pptp", std::vector<std::string>{el("pptp-enabled", 1), el("pptp-mppe-encryption-option", mppe)} + extra);
}
// The encryption option and the mtu are texts, not numbers, so that rows can pass an empty value
// or one out of range. The receive size stays at 1300, which leaves the mtu as the only link size
// that can cause a refusal.
std::string abs_pptp(const std::vector<std::string> &extra, const std::string &mppe = "1",
                     const std::string &mtu = "1400") {
    return tree("abs-pptp", std::vector<std::string>{el("pptp-enabled", 0), el("pptp-mppe-encryption-option", mppe),
                                                     el("pptp-mtu", mtu), el("pptp-mru", 1300)} +
                                extra);
}
// Wraps items that are already built. The callers supply complete abs-pptp-addr elements, so
// malformed items can be put in as well.
std::string pool_of(const std::vector<std::string> &addrs) { return tree("abs-pptp-addr-list", addrs); }
// First alternative of the address choice: a single host. A decoded item of this form carries tag
// 1.
std::string host(const std::string &ip) { return tree("abs-pptp-addr", {el("host-ip-addr", ip)}); }
// Second alternative: a start and an end address, decoded with tag 2. Both ends are required; an
// item with a start alone is expected to fail as incomplete, and one with an end alone is not
// recognised as a range at all.
std::string range(const std::string &start, const std::string &end) {
    return tree("abs-pptp-addr", {el("start-ip-addr", start), el("end-ip-addr", end)});
}
// Both timeouts are passed as text so that the rows can try the edges of an unsigned 32-bit
// number: 4294967295 fits, 4294967296 is too big, and the minus sign of -1 is refused as a
// character.
std::string mobile(const std::string &session, const std::string &idle) {
    return tree("abs-pptp-mobile-group",
                {el("auth-domain", "Kelbryn-DB"), el("xauth-session-timeout", session), el("xauth-idle-timeout", idle)});
}

TEST_F(VpnClients, PptpBlock) {
    // The rows walk the limits from both sides. Encryption options 0, 1 and 2 pass and 3 is
    // refused; a group name of 31 characters passes and 32 is refused; sizes 500 and 1500 pass
    // while 499 and 1501 are refused. Status -16 goes with a broken limit, -21 with an empty
    // member that has no default.
    run(kPptpSchema,
        {
            ok(kPptp, pptp({el("pptp-ras-user-group", "PPTP-Users"), el("pptp-mtu", 500), el("pptp-mru", 1500)}, 0)),
            ok(kPptp, pptp({}, 2)),
            fails(kPptp, pptp({}, 3), -16, {constraint("Pptp_Type.pptp_mppe_encryption_option", "3")}),
            fails(kPptp, tree("pptp", {el("pptp-enabled", 1), empty("pptp-mppe-encryption-option")}), -21,
                  {kNoContent}),
            // Lengths count characters, not bytes.
            ok(kPptp, pptp({el("pptp-ras-user-group", chars(31))})),
            fails(kPptp, pptp({el("pptp-ras-user-group", chars(32))}), -16,
                  {constraint("Pptp_Type.pptp_ras_user_group", chars(32))}),
            with_check({&kPptp, pptp({empty("pptp-ras-user-group")}), 0,
                        encodes(pptp({"<pptp-ras-user-group></pptp-ras-user-group>"}))},
                       look<Pptp_Type>([](const Pptp_Type &r) {
                           // Bit 0 belongs to the group name. An empty element sets it, so an
                           // empty name is kept apart from a missing one and is written back as an
                           // empty pair of tags.
                           EXPECT_EQ(r.presence & 1u, 1u);
                           EXPECT_EQ(text_of(r.pptp_ras_user_group), "");
                       })),
            // An empty link size takes the default and counts as given.
            with_check({&kPptp, pptp({empty("pptp-mtu")}), 0, encodes(pptp({el("pptp-mtu", 1300)}))},
                       look<Pptp_Type>([](const Pptp_Type &r) {
                           // Presence 2 is the mtu's bit alone. The mru was absent and still reads
                           // 1300, so a value does not tell whether a member was given; code that
                           // needs to know must look at the presence bits.
                           EXPECT_EQ(r.presence, 2u);
                           EXPECT_EQ(r.pptp_mtu, 1300);
                           EXPECT_EQ(r.pptp_mru, 1300);
                       })),
            fails(kPptp, pptp({el("pptp-mtu", 499)}), -16, {constraint("Pptp_Type.pptp_mtu", "499")}),
            fails(kPptp, pptp({el("pptp-mru", 1501)}), -16, {constraint("Pptp_Type.pptp_mru", "1501")}),
            {&kPptp, tree("pptp", {el("pptp-enabled", 1)}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            refuses_to_write(kPptp, set<Pptp_Type>([](Pptp_Type &r) {
                                 r.pptp_enabled = 1;
                                 r.pptp_mppe_encryption_option = 0;
                                 r.pptp_mtu = 1501;
                                 // Bit 1 marks the mtu as given, which brings the value 1501 set
                                 // above into the output. The limit of 1500 is thus checked on
                                 // writing as well as on reading.
                                 r.presence = 2;
                             }),
                             -16, constraint("Pptp_Type.pptp_mtu", "1501")),
        });
}

TEST_F(VpnClients, AbstractPptpBlock) {
    // One item of each alternative, so that a single row covers both tags and the order of the
    // pool.
    const std::string pool = tree("abs-pptp-addr-list", {host("10.1.0.5"), range("10.1.0.10", "10.1.0.20")});
    run(kAbsPptpSchema,
        {
            with_check(ok(kAbsPptp, abs_pptp({mobile("4294967295", "0"), pool}, "2")),
                       look<Abs_Pptp_Type>([](const Abs_Pptp_Type &r) {
                           // Both optional members were given: 3 is bit 0 for the mobile group
                           // plus bit 1 for the pool. The test that builds the pool by hand sets
                           // bit 1 alone for the same reason.
                           EXPECT_EQ(r.presence, 3u);
                           // The largest value of an unsigned 32-bit number must come through
                           // unchanged. A signed field on the way would turn it into -1.
                           EXPECT_EQ(r.abs_pptp_mobile_group.xauth_session_timeout, 4294967295u);
                           // The list holds untyped elements, so the item type has to be named
                           // here and must match the type of the list. Naming another type would
                           // read the memory wrongly.
                           auto addrs = items<Abs_Pptp_Addr_List_Type_abs_pptp_addr>(r.abs_pptp_addr_list._elemList);
                           // A fatal check, because the lines after it index the vector; with a
                           // shorter list they would read past its end.
                           ASSERT_EQ(addrs.size(), 2u);
                           // The tag says which member of the union is valid, so it is checked
                           // before the member is read. Tag 1 goes with host_ip_addr and tag 2
                           // with range.
                           EXPECT_EQ(addrs[0]->tag, 1);
                           EXPECT_EQ(text_of(addrs[0]->u.host_ip_addr), "10.1.0.5");
                           EXPECT_EQ(addrs[1]->tag, 2);
                           EXPECT_EQ(text_of(addrs[1]->u.range.end_ip_addr), "10.1.0.20");
                       })),
            ok(kAbsPptp, abs_pptp({}, "0", "500")),
            ok(kAbsPptp, abs_pptp({}, "1", "1500")),
            fails(kAbsPptp, abs_pptp({}, "3"), -16, {constraint("Abs_Pptp_Type.pptp_mppe_encryption_option", "3")}),
            // The abstract sizes have no default and name their type.
            fails(kAbsPptp, abs_pptp({}, "1", ""), -21, {kNoContent}),
            fails(kAbsPptp, abs_pptp({}, "1", "499"), -16, {constraint("Pptp_Mu_Type", "499")}),
            fails(kAbsPptp, abs_pptp({}, "1", "1501"), -16, {constraint("Pptp_Mu_Type", "1501")}),
            {&kAbsPptp,
             tree("abs-pptp", {el("pptp-enabled", 0), el("pptp-mppe-encryption-option", 1), el("pptp-mru", 1300)}),
                 MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            fails(kAbsPptp, abs_pptp({mobile("4294967296", "0")}), -23, {kTooBig}),
            fails(kAbsPptp, abs_pptp({mobile("1", "-1")}), -24, {"Character is not within the defined character set"}),
            // The pool needs one address at least.
            fails(kAbsPptp, abs_pptp({empty("abs-pptp-addr-list")}), -16,
                  {constraint("Abs_Pptp_Addr_List_Type._elemList.count", "0")}),
            fails(kPptpAddrList, tree("abs-pptp-addr-list", {tree("abs-pptp-addr", {el("end-ip-addr", "10.1.0.9")})}),
                  -9, {unexpected("end-ip-addr"), invalid_choice("?")}),
            fails(kPptpAddrList, pool_of({tree("abs-pptp-addr", {el("start-ip-addr", "10.1.0.9")})}), -209, {kMissing}),
            fails(kPptpAddrList, pool_of({host("10.1.0.256")}), -35, {pattern("Ip_Type", "10.1.0.256")}),
            // A nested item is no alternative of the choice and is passed over.
            {&kPptpAddrList, pool_of({tree("abs-pptp-addr", {host("10.1.0.1"), el("host-ip-addr", "10.1.0.2")})}), 0,
             encodes(pool_of({host("10.1.0.2")})), {unexpected("abs-pptp-addr")}, xsd::binding_only},
            refuses_to_write(kPptpAddrList, set<Abs_Pptp_Addr_List_Type>([](Abs_Pptp_Addr_List_Type &r) {
                                 // The item goes into the pool with the tag its init function gave
                                 // it and no alternative chosen. Writing must stop there with the
                                 // tag 0 in the error, since nothing says which union member to
                                 // write. The pool itself is not empty, so the minimum count
                                 // cannot be the cause.
                                 append(Abs_Pptp_Addr_List_Type_append, r._elemList,
                                        new_record<Abs_Pptp_Addr_List_Type_abs_pptp_addr>(abs_pptp_addr_init));
                             }),
                             -9, invalid_choice("0")),
            ok(kPptpMu, el("pptp-mtu", 1500)),
            fails(kPptpMu, el("pptp-mtu", 70000), -23, {kTooBig}),
            {&kAbsPptp, abs_pptp({tree("abs-pptp-mobile-group", {el("auth-domain", "Kelbryn-DB")})}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        });
}

// The abstract handlers rebuild the pool item by item.
TEST_F(VpnClients, AbstractPptpPoolBuiltByHand) {
    // Fills the structure directly, with no document read first, so that the writer has no input
    // order to follow. The four plain members are required and carry no presence bit.
    auto fill = set<Abs_Pptp_Type>([](Abs_Pptp_Type &r) {
        r.pptp_enabled = 1;
        r.pptp_mppe_encryption_option = 2;
        r.pptp_mtu = 1400;
        r.pptp_mru = 1400;
        // Bit 1 announces the pool. The mobile group's bit stays clear, and the expected document
        // therefore has no abs-pptp-mobile-group.
        r.presence = 2;
        // The item is initialised, then given its tag and both ends of the range, and appended
        // last. The tag has to agree with the union member that is filled: 2 stands for the range.
        auto *item = new_record<Abs_Pptp_Addr_List_Type_abs_pptp_addr>(abs_pptp_addr_init);
        item->tag = 2;
        item->u.range.start_ip_addr.text = heap_text("10.2.0.1");
        item->u.range.end_ip_addr.text = heap_text("10.2.0.9");
        append(Abs_Pptp_Addr_List_Type_append, r.abs_pptp_addr_list._elemList, item);
    });
    // The same structure is written twice, once with one range in the pool and once with none. The
    // first gives a complete document, the second is refused by the list's own minimum count.
    run(kAbsPptpSchema,
        {
            writes(kAbsPptp, fill,
                   tree("abs-pptp", {el("pptp-enabled", 1), el("pptp-mppe-encryption-option", 2), el("pptp-mtu", 1400),
                                     el("pptp-mru", 1400),
                                     tree("abs-pptp-addr-list", {range("10.2.0.1", "10.2.0.9")})})),
            refuses_to_write(kAbsPptp, set<Abs_Pptp_Type>([](Abs_Pptp_Type &r) {
                                 r.pptp_enabled = 1;
                                 r.pptp_mppe_encryption_option = 0;
                                 r.pptp_mtu = 1400;
                                 r.pptp_mru = 1400;
                                 // The pool is announced but nothing was appended to it. The count
                                 // of 0 breaks the minimum of one, and the error names the list
                                 // type rather than the block. With the bit clear the pool would
                                 // count as left out instead of empty.
                                 r.presence = 2;
                             }),
                             -16, constraint("Abs_Pptp_Addr_List_Type._elemList.count", "0")),
        });
}

// ---- SSL VPN client connections ----------------------------------------------

const char *const kSslClientSchema = "vpn/ssl-client-list.xsd";
// The list and its entry have separate bindings, so the member rows can test a bare ssl-client
// without the list around it.
const binding_type kSslClientList = BINDING_RECORD(ssl_client_list, Ssl_Client_List_Type, "ssl-client-list");
const binding_type kSslClient = BINDING_RECORD(ssl_client, Ssl_Client_Type, "ssl-client");

// `head` (type and name), then `middle` in the server's place, then the port
// and switch and the optional members `tail`.
std::string client(const std::vector<std::string> &tail, const std::string &type = "1",
                   const std::vector<std::string> &middle = {el("server-ip", "203.0.113.7")}) {
    // By default the result is a complete connection with a server address. Passing an empty
    // middle leaves the server out, and passing extra elements there puts them between the server
    // and the port, which is how the rows for misplaced and missing members are made.
    return tree("ssl-client", std::vector<std::string>{el("type", type), el("name", "Mgmt-SSL-Client")} + middle +
                                  std::vector<std::string>{el("port", 443), el("enabled", 1)} + tail);
}
// Leaves the server and the switch to the caller. The protocol belongs between port and enabled, a
// place that client cannot reach because it writes those two side by side, so rows that need a
// protocol use this builder.
std::string client_with(const std::vector<std::string> &before_port, const std::vector<std::string> &after_enabled) {
    return tree("ssl-client",
                std::vector<std::string>{el("type", 2), el("name", "branch")} + before_port +
                    std::vector<std::string>{el("port", 443)} + after_enabled);
}

TEST_F(VpnClients, SslClientConnections) {
    // Carries all 17 optional members, with both numbers that may reach 4294967295 at that value.
    // The backup list holds one server given by address and one given by name, so both forms of
    // that choice are read and written.
    const std::string every_member = tree(
        "ssl-client",
        {el("type", 2), el("name", "branch"), el("description", "to the branch"), el("property", 0),
         el("server-name", "vpn.example.net"),
         tree("backup-server-list", {tree("server", {el("ip", "198.51.100.2")}), tree("server", {el("name", "b2")})}),
         el("port", 1194), el("protocol", 1), el("enabled", 1), el("username", "fw-01"), el("password", "s3cret"),
         el("client-cert-id", 4294967295LL),
         tree("remote-route-list", {tree("route", {el("ip", "10.9.0.0"), el("netmask", "255.255.0.0"), el("metric", 5)})}),
         el("hash", 4), el("cipher", 8), el("keepalive-interval", 0), el("keepalive-timeout", 4294967295LL),
         el("reneg-datachannel", 3600), el("if-dev-name", "tun3"), el("use-cfg-from-server", 1),
         el("allow-all-traffic", 0), el("ovpn-content", "client\ndev tun")});
    // The document expected when the defaulted members arrive empty: each empty element comes back
    // with its default filled in. Protocol becomes 2, the hash 3, the cipher 5, the timers 10, 60
    // and 28800, and the switch that was empty becomes 0.
    const std::string defaults_taken =
        client_with({el("server-ip", "203.0.113.7")},
                    {el("protocol", 2), el("enabled", 0), el("hash", 3), el("cipher", 5), el("keepalive-interval", 10),
                     el("keepalive-timeout", 60), el("reneg-datachannel", 28800), el("use-cfg-from-server", 0),
                     el("allow-all-traffic", 1)});
    // Members have a fixed order here. Without a server the decoder passes over port and enabled
    // while it still waits for one of the server forms, which is why that row expects two notes
    // about unexpected elements ahead of the missing one. A misplaced description is noted and
    // dropped, and the rest is still accepted.
    run(kSslClientSchema,
        {
            with_check(ok(kSslClient, every_member), look<Ssl_Client_Type>([](const Ssl_Client_Type &r) {
                           // 0x1ffff is 17 bits set, one for each optional member in the document.
                           // An optional member added to the type and to this document would
                           // change the number.
                           EXPECT_EQ(r.presence, 0x1ffffu);
                           // The server is a choice between address and name. Tag 2 means the name
                           // is the valid union member, so it is read below; the short document
                           // with server-ip gives tag 1.
                           EXPECT_EQ(r.server.tag, 2);
                           EXPECT_EQ(text_of(r.server.u.server_name), "vpn.example.net");
                           EXPECT_EQ(r.client_cert_id, 4294967295u);
                           EXPECT_EQ(r.backup_server_list._elemList.count, 2u);
                       })),
            with_check(ok(kSslClient, client({})), look<Ssl_Client_Type>([](const Ssl_Client_Type &r) {
                           // None of the optional members was given, yet the fields below hold
                           // their defaults. Since the row also expects the same document back,
                           // defaults that were not given must not appear in the output.
                           EXPECT_EQ(r.presence, 0u);
                           EXPECT_EQ(r.server.tag, 1);
                           EXPECT_EQ(r.protocol, 2);
                           EXPECT_EQ(r.hash, 3);
                           EXPECT_EQ(r.cipher, 5);
                           EXPECT_EQ(r.reneg_datachannel, 28800u);
                           EXPECT_EQ(r.allow_all_traffic, 1);
                       })),
            ok(kSslClient, client({}, "2")),
            fails(kSslClient, client({}, "0"), -16, {constraint("Ssl_Client_Type.type", "0")}),
            fails(kSslClient, client({}, "3"), -16, {constraint("Ssl_Client_Type.type", "3")}),
            fails(kSslClient, client({}, ""), -21, {kNoContent}),
            // Empty required and optional members with defaults take them; the optional ones count as given.
            with_check({&kSslClient,
                        client_with({el("server-ip", "203.0.113.7")},
                                    {empty("protocol"), empty("enabled"), empty("hash"), empty("cipher"),
                                     empty("keepalive-interval"), empty("keepalive-timeout"),
                                     empty("reneg-datachannel"), empty("use-cfg-from-server"),
                                     empty("allow-all-traffic")}),
                        0, encodes(defaults_taken)},
                       look<Ssl_Client_Type>([](const Ssl_Client_Type &r) {
                           // The bits follow the order of the optional members. Protocol is bit 3,
                           // giving 0x8; hash to reneg-datachannel are bits 8 to 12, giving
                           // 0x1f00; the last two switches are bits 14 and 15, giving 0xc000. The
                           // sum is 0xdf08. The enabled member was empty too, but it is required
                           // and has no bit.
                           EXPECT_EQ(r.presence, 0xdf08u);
                       })),
            {&kSslClient, tree("ssl-client", {el("type", 1), el("name", "c"), el("server-ip", "203.0.113.7"),
                                              empty("port"), empty("enabled")}),
             0, encodes(tree("ssl-client", {el("type", 1), el("name", "c"), el("server-ip", "203.0.113.7"),
                                            el("port", 443), el("enabled", 0)}))},
            fails(kSslClient, tree("ssl-client", {el("type", 1), el("name", "c"), el("server-ip", "203.0.113.7")}),
                  -209, {kMissing}),
            fails(kSslClient, client_with({el("server-ip", "203.0.113.7")}, {el("protocol", 3), el("enabled", 1)}), -16, {constraint("Ssl_Client_Type.protocol", "3")}),
            fails(kSslClient, client({el("client-cert-id", 0)}), -16, {constraint("Ssl_Client_Type.client_cert_id", "0")}),
            fails(kSslClient, client({el("hash", 5)}), -16, {constraint("Sslvpn_Hash_Type", "5")}),
            // The configuration text and the key are secrets: errors carry the field alone.
            ok(kSslClient, client({el("ovpn-content", chars(30720))})),
            fails(kSslClient, client({el("ovpn-content", chars(30721))}), -16,
                  {secret_constraint("Ssl_Client_Type.ovpn_content")}),
            fails(kSslClient, client({empty("ovpn-content")}), -16, {secret_constraint("Ssl_Client_Type.ovpn_content")}),
            fails(kSslClient, client({el("password", chars(193))}), -16, {secret_constraint("Encrypt_String_192_Type")}),
            fails(kSslClient, client({}, "1", {el("server-ip", "203.0.113.256")}), -35,
                  {pattern("Ip_Type", "203.0.113.256")}),
            fails(kSslClient, client({}, "1", {el("server-name", chars(64))}), -16,
                  {constraint("String_63_Type", chars(64))}),
            // Out of place: passed over with a note.
            {&kSslClient, client({}, "1", {el("server-ip", "203.0.113.7"), el("description", "late")}), 0,
             encodes(client({})), {unexpected("description")}, xsd::binding_only},
            fails(kSslClient, client({}, "1", {}), -209,
                  {unexpected("port"), unexpected("enabled"), kMissing}),
            fails(kSslClient, client({}, "1", {el("server-ip", "203.0.113.7"),
                                               tree("backup-server-list", {empty("server")})}),
                  -9, {invalid_choice("?")}),
            ok(kSslClient, client({}, "1", {el("server-ip", "203.0.113.7"), empty("backup-server-list")})),
            refuses_to_write(kSslClient, set<Ssl_Client_Type>([](Ssl_Client_Type &r) {
                                 // Type and name are valid, so writing gets as far as the server.
                                 // Its tag was not set, and the writer refuses a choice with tag
                                 // 0.
                                 r.type = 1;
                                 r.name.text = heap_text("c");
                             }),
                             -9, invalid_choice("0")),
            ok(kSslClientList, empty("ssl-client-list")),
            ok(kSslClientList, tree("ssl-client-list", {client({}), every_member})),
        });
}

// ---- branch-office VPN over TLS clients ------------------------------------------

const binding_type kBovpnClient = BINDING_RECORD(bovpntls_client, Bovpntls_Client_Type, "bovpntls-client");
// The plain and the abstract form each have a client and a list binding. The two forms differ in
// their members: the plain one requires a tunnel-id, the abstract one a password.
const binding_type kBovpnClientList =
    BINDING_RECORD(bovpntls_client_list, Bovpntls_Client_List_Type, "bovpntls-client-list");
const binding_type kAbsBovpnClient =
    BINDING_RECORD(abs_bovpntls_client, Abs_Bovpntls_Client_Type, "abs-bovpntls-client");
const binding_type kAbsBovpnClientList =
    BINDING_RECORD(abs_bovpntls_client_list, Abs_Bovpntls_Client_List_Type, "abs-bovpntls-client-list");

// Local and remote routes have the same content under different element names, so the tag is a
// parameter. The list holds one route, which is the count checked after reading.
std::string routes(const std::string &tag, const std::string &ip) {
    return tree(tag, {tree("route", {el("ip", ip), el("netmask", "255.255.255.0"), el("metric", 1)})});
}
// Adds no members of its own, so the callers decide both the set and the order. The rows on member
// order and on missing members depend on that.
std::string bovpn(const std::vector<std::string> &children) { return tree("bovpntls-client", children); }
std::string abs_bovpn(const std::vector<std::string> &children) { return tree("abs-bovpntls-client", children); }

TEST_F(VpnClients, BranchOfficeTlsClients) {
    // Contains the five optional members next to the two required ones. Both switches are 0, the
    // opposite of their default, so a switch that was not read would show.
    const std::string full = bovpn({el("name", "br1"), el("tunnel-id", "br1$btls"), el("description", "branch 1"),
                                    el("enable", 0), el("allow-all-traffic", 0), routes("local-routes", "10.0.1.0"),
                                    routes("remote-routes", "10.8.1.0")});
    // Unlike the SSL client, this record takes its members in any order. The name may stand last
    // and is written back there.
    run("vpn/bovpntls-client.xsd",
        {
            with_check(ok(kBovpnClient, full), look<Bovpntls_Client_Type>([](const Bovpntls_Client_Type &r) {
                           // Five bits for the five optional members. The rows below show some of
                           // them singly: 1 is the description, and 6 is the two switches
                           // together.
                           EXPECT_EQ(r.presence, 0x1fu);
                           EXPECT_EQ(r.enable, 0);
                           EXPECT_EQ(r.remote_routes._elemList.count, 1u);
                       })),
            // The order read is the order written.
            ok(kBovpnClient, bovpn({el("description", "d"), el("tunnel-id", "br1$btls"), el("name", "br1")})),
            with_check({&kBovpnClient, bovpn({el("name", "br1"), el("tunnel-id", "t"), empty("enable"),
                                              empty("allow-all-traffic")}),
                        0, encodes(bovpn({el("name", "br1"), el("tunnel-id", "t"), el("enable", 1),
                                          el("allow-all-traffic", 1)}))},
                       look<Bovpntls_Client_Type>([](const Bovpntls_Client_Type &r) { EXPECT_EQ(r.presence, 6u); })),
            {&kBovpnClient, bovpn({el("name", "br1")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            fails(kBovpnClient, bovpn({el("name", "br1"), el("tunnel-id", chars(48))}), -16,
                  {constraint("Name_Type", chars(48))}),
            fails(kBovpnClient, bovpn({el("name", "br1"), el("tunnel-id", "t"), el("enable", 2)}), -4,
                  {not_in_set("2")}),
            // Switches left at Init's 1 are not written.
            writes(kBovpnClient, set<Bovpntls_Client_Type>([](Bovpntls_Client_Type &r) {
                       // The fields are set in the reverse of the declared order on purpose. No
                       // document was read, so there is no order to keep, and the output has to
                       // follow the type: name, tunnel-id, description.
                       r.description.text = heap_text("d");
                       r.tunnel_id.text = heap_text("t");
                       r.name.text = heap_text("br1");
                       // Announces the description alone. The two switches hold a value as well,
                       // but with bits 1 and 2 clear they stay out of the document.
                       r.presence = 1;
                   }),
                   bovpn({el("name", "br1"), el("tunnel-id", "t"), el("description", "d")})),
        });
    // A second schema is needed because the list is a root element of its own. An empty list is
    // valid, and the second client carries the required members alone.
    run("vpn/bovpntls-client-list.xsd",
        {
            ok(kBovpnClientList, empty("bovpntls-client-list")),
            ok(kBovpnClientList,
               tree("bovpntls-client-list", {full, bovpn({el("name", "br2"), el("tunnel-id", "br2$btls")})})),
        });
}

TEST_F(VpnClients, AbstractBranchOfficeTlsClients) {
    // The password is required and limited to 32 characters, so 32 passes and 33 is refused. The
    // refusal must name the field without its value, on reading and on writing alike.
    run("vpn/abs-bovpntls-client-list.xsd",
        {
            ok(kAbsBovpnClient, abs_bovpn({el("name", "br1"), el("description", "d"), el("enable", 1),
                                           el("password", chars(32)), el("allow-all-traffic", 1),
                                           routes("local-routes", "10.0.1.0"), routes("remote-routes", "10.8.1.0")})),
            // The binding sets no minimum length for the key.
            ok(kAbsBovpnClient, abs_bovpn({el("password", "k"), el("name", "br1")})),
            fails(kAbsBovpnClient, abs_bovpn({el("name", "br1"), el("password", chars(33))}), -16,
                  {secret_constraint("Abs_Bovpntls_Client_Type.password")}),
            {&kAbsBovpnClient, abs_bovpn({el("name", "br1"), el("description", "d")}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            writes(kAbsBovpnClient, set<Abs_Bovpntls_Client_Type>([](Abs_Bovpntls_Client_Type &r) {
                       r.name.text = heap_text("br1");
                       r.password.text = heap_text("pre-shared");
                       // Init sets the switch to a value and this changes it to 0. Bit 1 below
                       // marks it as given; without the bit the 0 would be left out, and a reader
                       // would take the default instead.
                       r.enable = 0;
                       r.presence = 2;
                   }),
                   abs_bovpn({el("name", "br1"), el("enable", 0), el("password", "pre-shared")})),
            refuses_to_write(kAbsBovpnClient, set<Abs_Bovpntls_Client_Type>([](Abs_Bovpntls_Client_Type &r) {
                                 r.name.text = heap_text("br1");
                                 // One character over the limit. The record is otherwise complete,
                                 // so the length is the one thing that can stop it, and the
                                 // expected error leaves the password text out.
                                 r.password.text = heap_text(chars(33));
                             }),
                             -16, secret_constraint("Abs_Bovpntls_Client_Type.password")),
            ok(kAbsBovpnClientList, empty("abs-bovpntls-client-list")),
            ok(kAbsBovpnClientList, tree("abs-bovpntls-client-list",
                                         {abs_bovpn({el("name", "a"), el("password", "12345678")}),
                                          abs_bovpn({el("name", "b"), el("password", "87654321")})})),
        });
}

// ---- VPN routes -------------------------------------------------------------

const binding_type kVpnRoute = BINDING_RECORD(vpn_route, VPN_Route_Type, "vpn-route");
// The entries and the metric are bound by themselves too, so their rows can test a limit without
// building the enclosing vpn-route.
const binding_type kVpnRouteEntry = BINDING_RECORD(vpn_route_entry, VPN_Route_Entry_Type, "vpn-route-entry");
const binding_type kVpnRoute6Entry = BINDING_RECORD(vpn_route6_entry, VPN_Route6_Entry_Type, "vpn-route6-entry");
const binding_type kVpnRouteMetric = BINDING_SIMPLE(vpn_route_metric, "metric");

// The extra members go after the required ones. That is accepted because an IPv4 entry takes its
// members in any order. The metric is text so that it can be empty or too large for its field.
std::string route4(const std::vector<std::string> &extra, const std::string &metric = "1") {
    return tree("vpn-route-entry",
                std::vector<std::string>{el("name", "vpn-route.1"), el("dest-address", "10.20.0.0"),
                                         el("mask", "255.255.255.0"), el("metric", metric),
                                         el("ike-policy-group", "hq")} +
                    extra);
}
// The middle part takes the place of the destination and whatever precedes it, and the tail holds
// the distance. The two are simply joined in that order. With both left empty the entry has no
// destination, which is the case of the row for the missing choice.
std::string route6(const std::vector<std::string> &middle, const std::vector<std::string> &tail = {}) {
    return tree("vpn-route6-entry", std::vector<std::string>{el("name", "vpn-route6.1")} + middle +
                                        tail + std::vector<std::string>{el("metric", 1), el("ike-policy-group", "hq")});
}

TEST_F(VpnClients, VpnRoutes) {
    // Uses the highest accepted values: distance 254, where 255 is refused, and metric 255, where
    // 256 no longer fits the field.
    const std::string full4 = tree("vpn-route-entry", {el("name", "vpn-route.1"), el("description", "d"),
                                                       el("property", 32), el("dest-address", "10.20.0.0"),
                                                       el("mask", "255.255.255.0"), el("distance", 254),
                                                       el("metric", 255), el("ike-policy-group", "hq")});
    const std::string net6 = route6({el("property", 0), el("dest-net6", "2001:db8::/32")}, {el("distance", 1)});
    // The rows contrast two kinds of record. The vpn-route element has a fixed order of its two
    // lists, and an entry out of place is dropped with a note. An IPv4 entry takes any order, but
    // a second copy of a member is an error with status -5 instead of being dropped.
    run("vpn/vpn-route.xsd",
        {
            with_check(ok(kVpnRoute, empty("vpn-route")), look<VPN_Route_Type>([](const VPN_Route_Type &r) {
                           // An element without entries is valid and gives two empty lists. There
                           // are no presence bits to check here, so the counts are the evidence
                           // that a kind is absent.
                           EXPECT_EQ(r.vpn_route_entry.count, 0u);
                           EXPECT_EQ(r.vpn_route6_entry.count, 0u);
                       })),
            with_check(ok(kVpnRoute, tree("vpn-route", {full4, route4({}), net6})),
                       look<VPN_Route_Type>([](const VPN_Route_Type &r) {
                           // Entries are sorted into one list per address family. Two IPv4 entries
                           // followed by one IPv6 entry give counts of 2 and 1.
                           EXPECT_EQ(r.vpn_route_entry.count, 2u);
                           EXPECT_EQ(r.vpn_route6_entry.count, 1u);
                       })),
            // IPv6 entries come last: an IPv4 entry after them is passed over.
            {&kVpnRoute, tree("vpn-route", {net6, route4({})}), 0, encodes(tree("vpn-route", {net6})),
             {unexpected("vpn-route-entry")}, xsd::binding_only},
            with_check(ok(kVpnRouteEntry, full4), look<VPN_Route_Entry_Type>([](const VPN_Route_Entry_Type &r) {
                           // Description, property and distance are the optional members, with
                           // bits 1, 2 and 4. A later row gives the last two alone and expects 6.
                           EXPECT_EQ(r.presence, 7u);
                           EXPECT_EQ(r.mask, 24);
                           EXPECT_EQ(r.metric, 255);
                       })),
            // Any order is kept as read.
            ok(kVpnRouteEntry, tree("vpn-route-entry", {el("ike-policy-group", "hq"), el("metric", 0),
                                                        el("mask", "255.255.255.0"), el("dest-address", "10.20.0.0"),
                                                        el("name", "vpn-route.1")})),
            ok(kVpnRouteEntry, route4({el("distance", 1)})),
            fails(kVpnRouteEntry, route4({el("distance", 0)}), -16, {constraint("VPN_Route_Entry_Type.distance", "0")}),
            fails(kVpnRouteEntry, route4({el("distance", 255)}), -16,
                  {constraint("VPN_Route_Entry_Type.distance", "255")}),
            with_check({&kVpnRouteEntry, route4({empty("distance"), empty("property")}, ""), 0,
                        encodes(route4({el("distance", 1), el("property", 0)}))},
                       look<VPN_Route_Entry_Type>([](const VPN_Route_Entry_Type &r) {
                           EXPECT_EQ(r.presence, 6u);
                           // The metric was passed as an empty text and took its default of 1.
                           // Being required it has no presence bit, so the 6 above comes from
                           // property and distance alone.
                           EXPECT_EQ(r.metric, 1);
                       })),
            fails(kVpnRouteEntry, route4({}, "256"), -23, {kTooBig}),
            fails(kVpnRouteEntry, route4({el("mask", "255.0.255.0")}), -5,
                  {"Duplicate element in ASN.1 SET or XSD all type"}),
            {&kVpnRouteEntry, tree("vpn-route-entry", {el("name", "vpn-route.1"), el("dest-address", "10.20.0.0")}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            writes(kVpnRouteEntry, set<VPN_Route_Entry_Type>([](VPN_Route_Entry_Type &r) {
                       r.ike_policy_group.text = heap_text("hq");
                       // The number is a prefix length and must come out as dotted text: 16 bits
                       // give 255.255.0.0. The metric is not set here, and the expected document
                       // shows the 1 it already had.
                       r.mask = 16;
                       r.dest_address.text = heap_text("10.20.0.0");
                       r.name.text = heap_text("vpn-route.9");
                   }),
                   tree("vpn-route-entry", {el("name", "vpn-route.9"), el("dest-address", "10.20.0.0"),
                                            el("mask", "255.255.0.0"), el("metric", 1), el("ike-policy-group", "hq")})),
            refuses_to_write(kVpnRouteEntry, set<VPN_Route_Entry_Type>([](VPN_Route_Entry_Type &r) {
                                 r.ike_policy_group.text = heap_text("hq");
                                 r.dest_address.text = heap_text("10.20.0.0");
                                 r.name.text = heap_text("vpn-route.9");
                                 r.distance = 0;
                                 // Bit 2 marks the distance as given. The 0 set above is below the
                                 // minimum of 1, so the entry must be refused.
                                 r.presence = 4;
                             }),
                             -16, constraint("VPN_Route_Entry_Type.distance", "0")),
            with_check(ok(kVpnRoute6Entry, net6), look<VPN_Route6_Entry_Type>([](const VPN_Route6_Entry_Type &r) {
                           // Tag 2 stands for a network with a prefix length. The same address
                           // without the /32 is refused in that form and accepted as dest-host6,
                           // so the element name decides which pattern applies.
                           EXPECT_EQ(r.dest.tag, 2);
                           EXPECT_EQ(text_of(r.dest.u.dest_net6), "2001:db8::/32");
                       })),
            ok(kVpnRoute6Entry, route6({el("dest-host6", "2001:db8::1")})),
            fails(kVpnRoute6Entry, route6({el("dest-net6", "2001:db8::1")}), -35,
                  {pattern("Ip6_Net_Cidr_Type", "2001:db8::1")}),
            fails(kVpnRoute6Entry, route6({el("dest-host6", "2001:db8::1")}, {el("distance", 255)}), -16,
                  {constraint("VPN_Route6_Entry_Type.distance", "255")}),
            fails(kVpnRoute6Entry, route6({}), -209, {unexpected("metric"), unexpected("ike-policy-group"), kMissing}),
            refuses_to_write(kVpnRoute6Entry, set<VPN_Route6_Entry_Type>([](VPN_Route6_Entry_Type &r) {
                                 r.name.text = heap_text("vpn-route6.1");
                                 r.ike_policy_group.text = heap_text("hq");
                                 // The destination has two forms, so 3 lies beyond the last valid
                                 // tag. The other rows of this kind leave the tag at 0; this one
                                 // checks the upper side.
                                 r.dest.tag = 3;
                             }),
                             -9, invalid_choice("3")),
            ok(kVpnRouteMetric, el("metric", 0)),
            fails(kVpnRouteMetric, el("metric", -1), -24, {"Character is not within the defined character set"}),
        });
}

// ---- access portal ------------------------------------------------------------

const binding_type kVpnPortal = BINDING_RECORD(vpn_portal, Vpn_Portal_Type, "vpn-portal");

// The four switches are required. First and last are 1 and the middle ones 0, so two neighbours
// mixed up at either end would change the document written back.
std::vector<std::string> switches() {
    return {el("custom-logo", 1), el("custom-header-logo", 0), el("custom-background-image", 0), el("custom-css", 1)};
}
std::string domains() { return tree("auth-domain-name-list", {el("name", "Kelbryn-DB"), el("name", "corp-ad")}); }
// The session timeout is text so that it can exceed 32 bits. The idle timeout stays at 900 because
// one row finds that text and replaces it with a larger number; that works as long as 900 does not
// occur earlier in the document, and its session value of 1 ensures that.
std::string portal(const std::string &session, const std::vector<std::string> &extra = {}) {
    return tree("vpn-portal", std::vector<std::string>{el("session-timeout", session), el("idle-timeout", 900)} +
                                  switches() + std::vector<std::string>{domains()} + extra);
}
// Takes its members from the caller, since they may come in any order and one row needs the
// hostname to be missing.
std::string sso(const std::vector<std::string> &children) { return tree("saml-sso", children); }

TEST_F(VpnClients, AccessPortal) {
    // Two different limits apply to the timeouts. 2147483648 fits an unsigned 32-bit field but
    // exceeds the allowed maximum by one, giving status -16. 4294967296 does not fit the field at
    // all and fails earlier, with status -23.
    run("vpn/vpn-portal.xsd",
        {
            with_check(ok(kVpnPortal, portal("2147483647", {el("page-title", "Portal"), el("port", 8443),
                                                            sso({el("saml-name", "corp-saml"), el("enabled", 1),
                                                                 el("hostname", "sso.example.com")})})),
                       look<Vpn_Portal_Type>([](const Vpn_Portal_Type &r) {
                           // Page title, port and SSO settings are the three optional members. The
                           // row with an empty port alone expects 2, which is the port's bit.
                           EXPECT_EQ(r.presence, 7u);
                           EXPECT_EQ(r.session_timeout, 2147483647u);
                           // The names sit in a nested list, whose count is checked separately.
                           // The list element is required but may be empty, as the row with the
                           // defaults shows.
                           EXPECT_EQ(r.auth_domain_name_list._elemList.count, 2u);
                           EXPECT_EQ(r.saml_sso.enabled, 1);
                       })),
            // The SSO settings keep the order they were read in.
            ok(kVpnPortal, tree("vpn-portal", {sso({el("hostname", "sso.example.com"), el("saml-name", "corp-saml"),
                                                    el("enabled", 0)}),
                                               domains(), el("custom-css", 0), el("custom-background-image", 0),
                                               el("custom-header-logo", 0), el("custom-logo", 0),
                                               el("idle-timeout", 0), el("session-timeout", 0)})),
            fails(kVpnPortal, portal("2147483648"), -16, {constraint("Vpn_Portal_Type.session_timeout", "2147483648")}),
            fails(kVpnPortal, portal("4294967296"), -23, {kTooBig}),
            fails(kVpnPortal, portal("1").replace(portal("1").find("900"), 3, "2147483648"), -16,
                  {constraint("Vpn_Portal_Type.idle_timeout", "2147483648")}),
            // Empty members take their defaults; the optional port counts as given.
            with_check({&kVpnPortal,
                        tree("vpn-portal", {empty("session-timeout"), empty("idle-timeout"), empty("custom-logo"),
                                            empty("custom-header-logo"), empty("custom-background-image"),
                                            empty("custom-css"), empty("port"), empty("auth-domain-name-list")}),
                        0,
                        encodes(tree("vpn-portal", {el("session-timeout", 28800), el("idle-timeout", 900),
                                                    el("custom-logo", 0), el("custom-header-logo", 0),
                                                    el("custom-background-image", 0), el("custom-css", 0),
                                                    el("port", 443), empty("auth-domain-name-list")}))},
                       look<Vpn_Portal_Type>([](const Vpn_Portal_Type &r) { EXPECT_EQ(r.presence, 2u); })),
            fails(kVpnPortal, portal("1", {sso({el("saml-name", "s"), el("enabled", 1), el("hostname", "nodots")})}),
                  -35, {pattern("Domain_Type", "nodots")}),
            {&kVpnPortal, portal("1", {sso({el("saml-name", "s"), el("enabled", 1)})}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            {&kVpnPortal, tree("vpn-portal", {el("session-timeout", 1), el("idle-timeout", 1)}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            // Filled after Init: no port and no SSO settings are written.
            writes(kVpnPortal, set<Vpn_Portal_Type>([](Vpn_Portal_Type &) {}),
                   tree("vpn-portal", {el("session-timeout", 28800), el("idle-timeout", 900), el("custom-logo", 0),
                                       el("custom-header-logo", 0), el("custom-background-image", 0),
                                       el("custom-css", 0), empty("auth-domain-name-list")})),
            refuses_to_write(kVpnPortal, set<Vpn_Portal_Type>([](Vpn_Portal_Type &r) { r.idle_timeout = 2147483648u; }),
                             -16, constraint("Vpn_Portal_Type.idle_timeout", "2147483648")),
        });
}

// ---- clientless VPN ------------------------------------------------------------

const binding_type kUrlMappings = BINDING_READ_ONLY(url_mappings, Url_Mappings_Type, "url-mappings");
// The bindings of this section have no writing side in these tests. Their rows therefore compare
// the decoded structure or the errors, not an encoded document.
const binding_type kUserAccessList = BINDING_READ_ONLY(user_access_list, User_Access_List_Type, "user-access-list");
const binding_type kUserAccess = BINDING_READ_ONLY(user_access, User_Access_Type, "user-access");
const binding_type kClientlessSettings =
    BINDING_READ_ONLY(clientless_vpn_settings, Clientless_Vpn_Settings_Type, "settings");

// A mapping with its three required members; fwd-credentials is optional and comes through extra.
// The authentication value is text so that rows can pass one outside the accepted set.
std::string path_map(const std::vector<std::string> &extra, const std::string &auth = "1") {
    return tree("path-mapping",
                std::vector<std::string>{el("from", "/"), el("to", "/app"), el("client-auth", auth)} + extra);
}
// The list of paths is always included, even with nothing in it, because a mapping without that
// element is incomplete. Optional members such as the ports follow after it.
std::string url_map(const std::vector<std::string> &extra, const std::string &proto = "1",
                    const std::vector<std::string> &paths = {}) {
    return tree("url-mapping", std::vector<std::string>{el("name", "intranet"), el("ext-host", "portal.example.com"),
                                                        el("int-host", "10.0.0.8"), el("int-proto", proto),
                                                        el("trust-cert", 0), tree("path-mapping-list", paths)} +
                                   extra);
}
// Puts the maps into a list after the switch. The list element is present even for an empty set of
// maps, which lets a row reach the hostname check with nothing else in the document.
std::string mappings(const std::vector<std::string> &maps, const std::vector<std::string> &extra = {}) {
    return tree("url-mappings",
                std::vector<std::string>{el("enabled", 1), tree("url-mapping-list", maps)} + extra);
}

TEST_F(VpnClients, ClientlessVpnUrlMappings) {
    // Values outside a fixed set, such as int-proto 0 or 3, give status -4, while port 65536 gives
    // -23 because it does not fit 16 bits. The row for the bad host name swaps out 18 characters,
    // the exact length of portal.example.com, and has to change along with that name.
    run("vpn/url-mappings.xsd",
        {
            with_check(reads(kUrlMappings, mappings({url_map({el("description", "d"), el("ext-port", 8443),
                                                              el("int-port", 80)},
                                                             "2", {path_map({el("fwd-credentials", 1)}, "2")})},
                                                    {el("portal-hostname", "portal.example.com")})),
                       look<Url_Mappings_Type>([](const Url_Mappings_Type &r) {
                           // The mapping list and the portal hostname are the two optional
                           // members. The switch is required and has no bit, as the row with
                           // nothing but the switch bears out.
                           EXPECT_EQ(r.presence, 3u);
                           auto maps = items<Url_Mapping_Type>(r.url_mapping_list._elemList);
                           // The test must stop here if the mapping is missing, since the lines
                           // below index it. The path list has the same guard before its first
                           // use.
                           ASSERT_EQ(maps.size(), 1u);
                           EXPECT_EQ(maps[0]->int_proto, 2);
                           EXPECT_EQ(maps[0]->ext_port, 8443);
                           // The paths hang on their mapping, so they can be read only after the
                           // mapping itself has been taken from the outer list.
                           auto paths = items<Path_Mapping_Type>(maps[0]->path_mapping_list._elemList);
                           ASSERT_EQ(paths.size(), 1u);
                           EXPECT_EQ(paths[0]->client_auth, 2);
                           EXPECT_EQ(paths[0]->fwd_credentials, 1);
                       })),
            // Empty members take their defaults; the optional ports count as given.
            with_check(reads(kUrlMappings,
                             tree("url-mappings",
                                  {empty("enabled"),
                                   tree("url-mapping-list",
                                        {tree("url-mapping",
                                              {el("name", "m"), el("ext-host", "a.example.com"), el("int-host", "h"),
                                               empty("int-proto"), empty("trust-cert"), empty("ext-port"),
                                               empty("int-port"),
                                               tree("path-mapping-list",
                                                    {tree("path-mapping", {el("from", "/"), el("to", "/"),
                                                                           empty("client-auth"),
                                                                           empty("fwd-credentials")})})})})})),
                       look<Url_Mappings_Type>([](const Url_Mappings_Type &r) {
                           EXPECT_EQ(r.enabled, 0);
                           auto maps = items<Url_Mapping_Type>(r.url_mapping_list._elemList);
                           ASSERT_EQ(maps.size(), 1u);
                           // Bits 1 and 2 are the external and the internal port, both present as
                           // empty elements. Bit 0 is clear because the mapping has no
                           // description.
                           EXPECT_EQ(maps[0]->presence, 6u);
                           EXPECT_EQ(maps[0]->ext_port, 443);
                           // Both ports default to 443. The internal default does not follow from
                           // the protocol here; the empty protocol gives 1 separately.
                           EXPECT_EQ(maps[0]->int_port, 443);
                           EXPECT_EQ(maps[0]->int_proto, 1);
                           EXPECT_EQ(maps[0]->trust_cert, 0);
                           auto paths = items<Path_Mapping_Type>(maps[0]->path_mapping_list._elemList);
                           ASSERT_EQ(paths.size(), 1u);
                           EXPECT_EQ(paths[0]->client_auth, 1);
                           // The empty fwd-credentials element sets the one bit that a path has
                           // here. The empty client-auth took its default as well, but it is
                           // required and leaves no trace in the bits.
                           EXPECT_EQ(paths[0]->presence, 1u);
                       })),
            reads(kUrlMappings, tree("url-mappings", {el("enabled", 0)})),
            fails(kUrlMappings, mappings({url_map({}, "0")}), -4, {not_in_set("0")}),
            fails(kUrlMappings, mappings({url_map({}, "3")}), -4, {not_in_set("3")}),
            fails(kUrlMappings, mappings({url_map({}, "1", {path_map({}, "3")})}), -4, {not_in_set("3")}),
            fails(kUrlMappings, mappings({url_map({el("ext-port", 65536)})}), -23, {kTooBig}),
            fails(kUrlMappings, mappings({url_map({}).replace(url_map({}).find("portal.example.com"), 18, "portal")}),
                  -35, {pattern("Domain_Type", "portal")}),
            fails(kUrlMappings, mappings({}, {el("portal-hostname", "")}), -16, {constraint("String_255_1_Type", "")}),
            {&kUrlMappings,
             mappings({tree("url-mapping", {el("name", "m"), el("ext-host", "a.example.com"), el("int-host", "h"),
                                            el("int-proto", 1), el("trust-cert", 0)})}),
                                                MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            {&kUrlMappings, mappings({url_map({}, "1", {tree("path-mapping", {el("from", "/"), el("to", "/")})})}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        });
    // Calls the value checks directly, without a document. They return the same statuses the
    // decoder reports: 0 for an accepted value and -4 for one outside the set. The 0 for
    // client-auth appears in no row above, where 3 covers the upper side.
    EXPECT_EQ(url_mapping_int_proto_check(2), 0);
    EXPECT_EQ(path_mapping_client_auth_check(0), -4);
}

TEST_F(VpnClients, ClientlessVpnUserAccessAndSettings) {
    // The usual order, user first and applications second. The list row adds a second entry with
    // the two swapped, since both orders are accepted.
    const std::string access = tree("user-access", {el("user", "Sales"), tree("app-name-list", {el("name", "crm")})});
    run("vpn/user-access-list.xsd",
        {
            with_check(reads(kUserAccessList, tree("user-access-list",
                                                   {access, tree("user-access", {tree("app-name-list", {}),
                                                                                 el("user", "alice")})})),
                       look<User_Access_List_Type>([](const User_Access_List_Type &r) {
                           // Entries keep the order of the document, so index 1 is alice although
                           // that entry names its user last. Both entries are checked to exist
                           // before they are indexed.
                           auto entries = items<User_Access_Type>(r._elemList);
                           ASSERT_EQ(entries.size(), 2u);
                           EXPECT_EQ(text_of(entries[1]->user), "alice");
                           // Belongs to the first entry, with one application. The second has an
                           // empty list, which is valid, whereas leaving the list out is not.
                           EXPECT_EQ(entries[0]->app_name_list._elemList.count, 1u);
                       })),
            reads(kUserAccessList, empty("user-access-list")),
            reads(kUserAccess, access),
            {&kUserAccess, tree("user-access", {el("user", "Sales")}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            fails(kUserAccess, tree("user-access", {el("user", ""), tree("app-name-list", {})}), -16,
                  {constraint("AuthGroup_Name_Type", "")}),
        });
    // Neither setting is optional, and an empty element reads as 0, so an unfilled switch means
    // off. A value of 2 is refused as outside the set instead of being taken as true.
    run("vpn/clientless-vpn-settings.xsd",
        {
            with_check(reads(kClientlessSettings,
                             tree("settings", {el("enabled", 1), el("restrict-user-access", 1)})),
                       look<Clientless_Vpn_Settings_Type>([](const Clientless_Vpn_Settings_Type &r) {
                           EXPECT_EQ(r.enabled, 1);
                           EXPECT_EQ(r.restrict_user_access, 1);
                       })),
            with_check(reads(kClientlessSettings, tree("settings", {empty("enabled"), empty("restrict-user-access")})),
                       look<Clientless_Vpn_Settings_Type>([](const Clientless_Vpn_Settings_Type &r) {
                           EXPECT_EQ(r.enabled, 0);
                           EXPECT_EQ(r.restrict_user_access, 0);
                       })),
            fails(kClientlessSettings, tree("settings", {el("enabled", 2), el("restrict-user-access", 0)}), -4,
                  {not_in_set("2")}),
        });
}

// ---- WireGuard ----------------------------------------------------------------

const binding_type kWgInterface = BINDING_RECORD(wireguard_interface, Wireguard_Interface_Type, "wireguard-interface");
// The interface and peer lists reuse the record bindings for their entries, so the rows for the
// lists need no more than an empty list and one with two entries.
const binding_type kWgInterfaceList =
    BINDING_RECORD(wireguard_interface_list, Wireguard_Interface_List_Type, "wireguard-interface-list");
const binding_type kWgPeer = BINDING_RECORD(wireguard_peer, Wireguard_Peer_Type, "wireguard-peer");
const binding_type kWgPeerList = BINDING_RECORD(wireguard_peer_list, Wireguard_Peer_List_Type, "wireguard-peer-list");

// An address consists of a type number and a value. The same shape serves the tunnel address, the
// peer's endpoint and the allowed resources, which is why the element name is a parameter.
std::string wg_addr(const std::string &tag, const std::string &ip) {
    return tree(tag, {el("type", 1), el("ip-addr", ip)});
}
// Complete with its required members; the optional ones go at the end. The address family text
// IP4_6 occurs once, and one row finds and replaces it to try an unknown family.
std::string wg_if(const std::vector<std::string> &extra, const std::string &vpn_type = "1") {
    return tree("wireguard-interface",
                std::vector<std::string>{el("name", "WireGuard VPN"), el("enabled", 1), el("vpn-type", vpn_type),
                                         el("port", 51820), el("addr-family", "IP4_6"), el("tunnel-if-name", "wg1"),
                                         wg_addr("tunnel-if-addr", "10.9.0.1")} +
                    extra);
}
// The key has the length of a real one: 2 plus 41 plus 1 gives 44 characters, as the base64 form
// of 32 bytes does. The keep-alive interval is text so that it can be empty or go over 65535.
std::string wg_peer(const std::vector<std::string> &extra, const std::string &keep_alive = "25") {
    return tree("wireguard-peer",
                std::vector<std::string>{el("name", "peer-1"), el("enabled", 1),
                                         el("wireguard-interface", "WireGuard VPN"),
                                         el("public-key", "pk" + repeat("A", 41) + "="),
                                         wg_addr("tunnel-if-addr", "10.9.0.2"),
                                         el("keep-alive-interval", keep_alive)} +
                    extra);
}

TEST_F(VpnClients, WireguardInterfaces) {
    // The VPN type accepts 1 and 2, with 0 and 3 refused on either side. A letter in its place
    // fails sooner and with another status, -24, because it is not a digit.
    run("vpn/wireguard-interface-list.xsd",
        {
            with_check(ok(kWgInterface, wg_if({el("description", "d"), el("property", 32),
                                               tree("listening-if-list", {el("listening-if", "External"),
                                                                          el("listening-if", "Optional-1")})})),
                       look<Wireguard_Interface_Type>([](const Wireguard_Interface_Type &r) {
                           // Description, property and the list of listening interfaces. Property
                           // is bit 1 and the list bit 2, as the rows below show with 2 and 4.
                           EXPECT_EQ(r.presence, 7u);
                           // The family is text in the document and a number in the structure:
                           // IP4_6 is 1, and IP4_ONLY, which is also the default, is 0.
                           EXPECT_EQ(r.addr_family, 1);
                           EXPECT_EQ(r.listening_if_list._elemList.count, 2u);
                       })),
            ok(kWgInterface, wg_if({}, "2")),
            fails(kWgInterface, wg_if({}, "0"), -4, {not_in_set("0")}),
            fails(kWgInterface, wg_if({}, "3"), -4, {not_in_set("3")}),
            // Empty members take their defaults; only the optional property counts as given.
            with_check({&kWgInterface,
                        tree("wireguard-interface", {el("name", "wg"), empty("enabled"), empty("vpn-type"),
                                                     empty("port"), empty("addr-family"), empty("tunnel-if-name"),
                                                     wg_addr("tunnel-if-addr", "10.9.0.1"), empty("property")}),
                        0,
                        encodes(tree("wireguard-interface",
                                     {el("name", "wg"), el("enabled", 1), el("vpn-type", 1), el("port", 442),
                                      el("addr-family", "IP4_ONLY"), el("tunnel-if-name", "wg0"),
                                      wg_addr("tunnel-if-addr", "10.9.0.1"), el("property", 0)}))},
                       look<Wireguard_Interface_Type>([](const Wireguard_Interface_Type &r) {
                           EXPECT_EQ(r.presence, 2u);
                           EXPECT_EQ(r.addr_family, 0);
                       })),
            with_check(ok(kWgInterface, wg_if({empty("listening-if-list")})),
                       look<Wireguard_Interface_Type>([](const Wireguard_Interface_Type &r) {
                           // An empty list element still counts as given and is written back,
                           // although it holds no entries. Testing the count alone would confuse
                           // this with an absent list.
                           EXPECT_EQ(r.presence, 4u);
                           EXPECT_EQ(r.listening_if_list._elemList.count, 0u);
                       })),
            fails(kWgInterface, wg_if({}).replace(wg_if({}).find("IP4_6"), 5, "IP5"), -4, {not_in_set("IP5")}),
            fails(kWgInterface, wg_if({}, "x"), -24,
                  {"Character is not within the defined character set"}),
            {&kWgInterface, tree("wireguard-interface", {el("name", "wg"), wg_addr("tunnel-if-addr", "10.9.0.1")}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            // Init's defaults are written, the interface always carries its port.
            writes(kWgInterface, set<Wireguard_Interface_Type>([](Wireguard_Interface_Type &r) {
                       r.name.text = heap_text("wg");
                       r.tunnel_if_addr.type = 1;
                       // Two selectors have to be set. The type is written out as an element,
                       // while the tag picks the union member; setting one does not set the other,
                       // and a tag left at 0 would be refused.
                       r.tunnel_if_addr.address.tag = 1;
                       r.tunnel_if_addr.address.u.ip_addr.text = heap_text("10.9.0.1");
                   }),
                   tree("wireguard-interface", {el("name", "wg"), el("enabled", 1), el("vpn-type", 1), el("port", 442),
                                                el("addr-family", "IP4_ONLY"), el("tunnel-if-name", "wg0"),
                                                wg_addr("tunnel-if-addr", "10.9.0.1")})),
            refuses_to_write(kWgInterface, set<Wireguard_Interface_Type>([](Wireguard_Interface_Type &r) {
                                 r.name.text = heap_text("wg");
                                 // The tunnel address is left unfilled too, but the VPN type
                                 // stands before it in the record, so the bad type is the error
                                 // that must be reported.
                                 r.vpn_type = 3;
                             }),
                             -4, not_in_set("3")),
            ok(kWgInterfaceList, empty("wireguard-interface-list")),
            ok(kWgInterfaceList, tree("wireguard-interface-list", {wg_if({}), wg_if({}, "2")})),
        });
}

TEST_F(VpnClients, WireguardPeers) {
    // Several rows rely on the peer's members being accepted in any order: the optional ones trail
    // the required ones, and a second enabled element is refused as a duplicate. The preshared key
    // is limited to 192 characters, and its error leaves the value out.
    run("vpn/wireguard-peer-list.xsd",
        {
            with_check(ok(kWgPeer, wg_peer({el("description", "d"), el("property", 0), wg_addr("address", "198.51.100.9"),
                                            el("port", 51820), el("psk", "enciphered"),
                                            tree("allowed-resource-list",
                                                 {tree("allowed-resource", {wg_addr("address", "10.50.0.1")})})})),
                       look<Wireguard_Peer_Type>([](const Wireguard_Peer_Type &r) {
                           // Six optional members and six bits: description, property, endpoint
                           // address, port, key and allowed resources.
                           EXPECT_EQ(r.presence, 0x3fu);
                           EXPECT_EQ(r.port, 51820);
                       })),
            // Without them, the optional members are not written again.
            with_check(ok(kWgPeer, wg_peer({})), look<Wireguard_Peer_Type>([](const Wireguard_Peer_Type &r) {
                           EXPECT_EQ(r.presence, 0u);
                           // The port reads 442 although the document had none and its bit is
                           // clear. This differs from the interface, where the port is required
                           // and is written even when it was left at the default.
                           EXPECT_EQ(r.port, 442);
                       })),
            with_check({&kWgPeer, wg_peer({empty("port")}, ""), 0, encodes(wg_peer({el("port", 442)}))},
                       look<Wireguard_Peer_Type>([](const Wireguard_Peer_Type &r) {
                           // Bit 3 is the port, given as an empty element. The keep-alive interval
                           // was empty as well and took 25, but it is a required member without a
                           // bit.
                           EXPECT_EQ(r.presence, 8u);
                           EXPECT_EQ(r.keep_alive_interval, 25);
                       })),
            ok(kWgPeer, wg_peer({}, "0")),
            ok(kWgPeer, wg_peer({}, "65535")),
            fails(kWgPeer, wg_peer({}, "65536"), -23, {kTooBig}),
            fails(kWgPeer, wg_peer({el("psk", repeat("k", 193))}), -16, {secret_constraint("Encrypt_String_192_Type")}),
            fails(kWgPeer, wg_peer({el("enabled", 1)}), -5,
                  {"Duplicate element in ASN.1 SET or XSD all type"}),
            {&kWgPeer, tree("wireguard-peer", {el("name", "peer-1"), el("wireguard-interface", "WireGuard VPN")}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            ok(kWgPeerList, empty("wireguard-peer-list")),
            ok(kWgPeerList, tree("wireguard-peer-list", {wg_peer({}), wg_peer({el("port", 1)})})),
        });
}

// ---- writes through the C interface --------------------------------------------

class VpnClientsWrites : public SchemaWritesTest {};

// Unlike the tables above, this test starts from a stored profile and goes by path, so the new,
// changed and refused forms of one connection are tried in turn. The refusal is worded as a
// sentence about the element and its limit instead of a status number.
TEST_F(VpnClientsWrites, ValidConnectionsAreWrittenAndFacetBreakingOnesRefused) {
    // The protocol is left out, which is allowed. The name has to be branch in all three documents
    // because the path of the entry selects it by that name.
    const std::string added =
        "<ssl-client><type>1</type><name>branch</name><server-ip>203.0.113.7</server-ip><port>443</port>"
        "<enabled>0</enabled><username>DVCP-dev</username></ssl-client>";
    const std::string updated =
        "<ssl-client><type>1</type><name>branch</name><server-name>vpn.example.net</server-name><port>1194</port>"
        "<protocol>1</protocol><enabled>0</enabled><username>DVCP-dev</username><cipher>6</cipher></ssl-client>";
    // Goes back to the server address of the first document and breaks one limit: protocol 3,
    // where 2 is the maximum. If it were stored in spite of the error, the address would show up
    // again in the profile.
    const std::string refused =
        "<ssl-client><type>1</type><name>branch</name><server-ip>203.0.113.7</server-ip><port>443</port>"
        "<protocol>3</protocol><enabled>0</enabled><username>DVCP-dev</username></ssl-client>";

    // The profile begins with an empty list, so the entry found under its path can come from these
    // documents alone. The texts at the end must be kept in step with them: the server name is
    // part of the updated form, and the address is part of the refused one but not of the updated
    // one.
    run_write_cases("<profile><ssl-client-list/></profile>",
                    {{"/profile/ssl-client-list", "/profile/ssl-client-list/ssl-client[name='branch']", added,
                      updated, "<server-name>vpn.example.net</server-name>", refused,
                      {"The element 'protocol' has a value of '3' which is greater than the maximum value allowed "
                       "of '2'"},
                      "203.0.113.7"}});
}

}  // namespace
