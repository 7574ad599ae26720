// The SSL VPN server object with what it hands to clients, and the abstract
// branch-office tunnels with their address pairs, embedded IPsec action and
// GRE multicast settings.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/abs_ipsec_action_list.h"
#include "mgmtapi/bindings/ike_action_list.h"
#include "mgmtapi/bindings/ike_policy_group_list.h"
#include "mgmtapi/bindings/ike_policy_list.h"
#include "mgmtapi/bindings/ipsec_action_list.h"
#include "mgmtapi/bindings/ipsec_proposal_list.h"
#include "mgmtapi/bindings/l2tp_list.h"
#include "mgmtapi/bindings/ras_user_group_list.h"
#include "mgmtapi/bindings/sslvpn_list.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;


// Checks that VPN configuration elements survive the trip from XML text to C record and back.
// Small helper functions build the XML text, and the first three tests hand tables of cases to
// run() together with a schema, comparing return codes, error texts, presence bits, field values
// and the text written back. The write tests go through session 0 of the C interface instead:
// mgmtapi_init must load a profile first, then sections are written and read back. The last test
// joins both ways, taking each section out of a loaded profile, through its record, and into the
// profile again.
class VpnSslvpn : public BindingTest {};

// ---- SSL VPN server -------------------------------------------------------------

const char *const kSslvpnSchema = "vpn/sslvpn-list.xsd";
// Nested elements such as peer, gateway, auth and pool-list have a binding of their own, so a case
// can decode a fragment with that element as its root and need not wrap it in a whole server
// object. The last argument is the root element's name and has to match the tag the helpers build.
const binding_type kSslvpn = BINDING_RECORD(sslvpn, Sslvpn_Type, "sslvpn");
const binding_type kSslvpnList = BINDING_RECORD(sslvpn_list, Sslvpn_List_Type, "sslvpn-list");
const binding_type kPeer = BINDING_RECORD(Sslvpn_Type_peer, Sslvpn_Type_peer, "peer");
const binding_type kPoolList = BINDING_RECORD(sslvpn_pool_list, Sslvpn_Type_peer_pool_list, "pool-list");
const binding_type kGateway = BINDING_RECORD(Gateway_Type, Gateway_Type, "gateway");
const binding_type kAuth = BINDING_RECORD(Auth_Type, Auth_Type, "auth");

// A gateway in its fixed order: `listen` goes first, `after_port` after the port.
std::string gateway(const children &listen = {}, const children &after_port = {},
                    const children &tail = {el("mtu", 1500), el("protocol", 2), el("compression", 0),
                                            el("reneg-datachannel", 28800)}) {
    // The tail is replaced as a whole, so a caller that changes one value has to give all four
    // members. Order matters here: with port ahead of ip-domain-list, the decoder reports port,
    // takes ip-domain-list, then still waits for port and so reports mtu, protocol, compression
    // and reneg-datachannel too, before it calls the gateway incomplete.
    return tree("gateway", listen + children{tree("ip-domain-list", {el("ip-domain", "vpn.example.net")}),
                                             el("port", 443)} +
                               after_port + tail);
}
std::string auth(const children &extra = {}) {
    // These four members are required and have no presence bit. Extra members go behind them,
    // which the decoder accepts: hash is taken here at the end as well as directly after dh,
    // unlike the gateway's members, whose places are fixed.
    return tree("auth", children{el("dh", 1), el("cipher", 5), el("force-auth-reconnect", 0),
                                 el("require-client-cert", 1)} +
                            extra);
}
std::string sslvpn(const children &extra = {}, const std::string &gw = gateway()) {
    // The gateway is a parameter of its own because it is required and already part of the fixed
    // members. Passing one in extra would add a second gateway and not replace the first.
    return tree("sslvpn", children{el("name", "SSL-VPN"), el("enable", 1), gw, auth()} + extra);
}
std::string network_pool(const std::string &net, const std::string &mask) {
    // A pool has two forms, network with netmask or start-ip with end-ip. This one leads with
    // network, which makes the decoder choose the network alternative.
    return tree("pool", {el("network", net), el("netmask", mask)});
}
std::string range_pool(const std::string &start, const std::string &end) {
    return tree("pool", {el("start-ip", start), el("end-ip", end)});
}
// (Braced defaults of vector parameters are avoided: GCC 12 shares their backing arrays.)
std::string peer_with(const children &extra, const children &pools) {
    // Holds the four required members, with pool-list left to the caller so that an empty list can
    // be built too. Everything in extra is optional and sets a bit in the record's presence mask.
    return tree("peer", children{empty("local-routes"), tree("pool-list", pools), el("redirect-gateway", 0),
                                 el("use-kelbryn-routes", 1)} +
                            extra);
}
std::string peer(const children &extra = {}) {
    return peer_with(extra, children{network_pool("192.168.113.0", "255.255.255.0")});
}
std::string route(const std::string &ip, const std::string &mask) {
    return tree("route", {el("ip", ip), el("netmask", mask)});
}

// Covers the server object and its gateway and auth parts: a full element, one with required
// members only, empty elements that take defaults, values on both sides of their limits, and
// records that the encoder has to refuse.
TEST_F(VpnSslvpn, ServerObject) {
    // Gives each optional member once, and wherever Init has a checked default the value here
    // differs from it: auto-reconnect 0 against 1, networking-mode 2 against 1, config-port 4443
    // against 443, hash 4 against 3. A member the decoder skipped would therefore show up as the
    // default. The same text is used again as the second entry of the server list.
    const std::string every_member = tree(
        "sslvpn",
        {el("name", "SSL-VPN"), el("description", "remote staff"), el("property", 4), el("enable", 1),
         el("remember-connection", 1), el("auto-reconnect", 0), el("web-download", 0), el("mode", 3),
         el("networking-mode", 2), el("bridge-to-if-name", "Trusted"),
         gateway({el("listen-to", "External")}, {el("config-port", 4443)}),
         auth({el("hash", 4), el("server-cert-id", 7), tree("ca-cert", {el("rsa-cert", "CA"), el("rsa-id", 1)}),
               tree("server-cert", {el("rsa-id", 4294967295LL)}), tree("client-cert", {el("rsa-cert", "cli")}),
               el("domain", "RADIUS"), tree("auth-domain-list", {el("auth-domain", "AD"), el("auth-domain", "LDAP")})}),
         peer(), tree("mgmt-tunnel", {tree("mgmt-network-list", {tree("network", {el("ip", "10.50.0.0"),
                                                                                   el("netmask", "255.255.0.0")})})}),
         tree("bovpn-local-routes",
              {tree("route", {el("ip", "10.9.0.0"), el("netmask", "255.255.0.0"), el("metric", 1)})}),
         el("server-mode", 5)});
    // The error code tells the kind of failure. A value outside its range or length gives -16 and
    // names the type or member with the value, so mode 4 is reported against Sslvpn_Type.mode.
    // Mode 256 is stopped earlier with -23 as too big, before the range is looked at. A broken
    // member order in the gateway gives -209. Limits are tested from both sides where it matters,
    // such as server-mode 7 accepted and 8 refused.
    run(kSslvpnSchema,
        {
            ok(kSslvpn, every_member, look<Sslvpn_Type>([](const Sslvpn_Type &r) {
                   // Twelve optional members give twelve bits: description, property,
                   // remember-connection, auto-reconnect, web-download, mode, networking-mode,
                   // bridge-to-if-name, peer, mgmt-tunnel, bovpn-local-routes and server-mode.
                   // Required members such as name and enable have no bit, so 0xfff means that all
                   // the optional ones were seen.
                   EXPECT_EQ(r.presence, 0xfffu);
                   EXPECT_EQ(r.server_mode, 5);
                   // Bit 0 stands for listen-to and bit 1 for config-port, the only optional
                   // members of the gateway, so both together give 3.
                   EXPECT_EQ(r.gateway.presence, 3u);
                   EXPECT_EQ(r.gateway.config_port, 4443);
                   // Seven bits for hash, server-cert-id, ca-cert, server-cert, client-cert,
                   // domain and auth-domain-list. The four members that the helper always writes
                   // are not counted.
                   EXPECT_EQ(r.auth.presence, 0x7fu);
                   // 4294967295 is the largest unsigned 32-bit value. It has to arrive whole,
                   // which a signed 32-bit conversion on the way would not manage.
                   EXPECT_EQ(r.auth.server_cert.rsa_id, 4294967295u);
                   EXPECT_EQ(r.auth.auth_domain_list._elemList.count, 2u);
                   EXPECT_EQ(r.mgmt_tunnel.mgmt_network_list._elemList.count, 1u);
               })),
            // Init's defaults stand unmarked and unwritten.
            ok(kSslvpn, sslvpn(), look<Sslvpn_Type>([](const Sslvpn_Type &r) {
                   // No bit is set although the fields below hold usable values. Code that needs
                   // to know whether a member was in the text must test its presence bit, because
                   // the field alone cannot tell a given value from a default.
                   EXPECT_EQ(r.presence, 0u);
                   EXPECT_EQ(r.property, 0);
                   EXPECT_EQ(r.remember_connection, 0);
                   EXPECT_EQ(r.auto_reconnect, 1);
                   EXPECT_EQ(r.web_download, 1);
                   EXPECT_EQ(r.networking_mode, 1);
                   EXPECT_EQ(r.gateway.presence, 0u);
                   // The port reads 443 here without config-port in the text. As its bit stays
                   // clear, the encoder leaves the element out and the text comes back as it was.
                   EXPECT_EQ(r.gateway.config_port, 443);
                   EXPECT_EQ(r.auth.presence, 0u);
                   EXPECT_EQ(r.auth.hash, 3);
               })),
            // Empty members with defaults take them; the optional ones count as given.
            {&kSslvpn, sslvpn({empty("networking-mode")}, gateway({}, {empty("config-port")},
                                                                   {empty("mtu"), empty("protocol"), el("compression", 1),
                                                                    el("reneg-datachannel", 0)})),
             0,
             encodes(sslvpn({el("networking-mode", 1)},
                            gateway({}, {el("config-port", 443)},
                                    {el("mtu", 1500), el("protocol", 2), el("compression", 1),
                                     el("reneg-datachannel", 0)}))),
             {}, xsd::agrees, {},
             look<Sslvpn_Type>([](const Sslvpn_Type &r) {
                 // Bit 6 is networking-mode. The element was given but empty, so it takes the
                 // default 1, counts as present and is written back with that value, whereas an
                 // absent one would stay out of the text.
                 EXPECT_EQ(r.presence, 1u << 6);
                 // Only config-port, bit 1, is marked. The empty mtu and protocol also took their
                 // defaults, 1500 and 2, but as required members they have no bit and are written
                 // in any case.
                 EXPECT_EQ(r.gateway.presence, 2u);
             })},
            {&kGateway,
             tree("gateway", {empty("ip-domain-list"), empty("port"), el("mtu", 68), el("protocol", 1),
                              el("compression", 0), el("reneg-datachannel", 4294967295LL)}),
             0,
             encodes(tree("gateway", {empty("ip-domain-list"), el("port", 443), el("mtu", 68), el("protocol", 1),
                                      el("compression", 0), el("reneg-datachannel", 4294967295LL)}))},
            // Facets of the simple types name the type; those of local ranges the member.
            fails(kGateway, gateway({}, {}, {el("mtu", 67), el("protocol", 2), el("compression", 0), el("reneg-datachannel", 1)}),
                  -16, {constraint("Mtu_Type", "67")}),
            fails(kGateway, gateway({}, {}, {el("mtu", 1501), el("protocol", 2), el("compression", 0), el("reneg-datachannel", 1)}),
                  -16, {constraint("Mtu_Type", "1501")}),
            fails(kGateway, gateway({}, {}, {el("mtu", 1500), el("protocol", 0), el("compression", 0), el("reneg-datachannel", 1)}),
                  -16, {constraint("Protocol_Type", "0")}),
            fails(kGateway, gateway({}, {}, {el("mtu", 1500), el("protocol", 3), el("compression", 0), el("reneg-datachannel", 1)}),
                  -16, {constraint("Protocol_Type", "3")}),
            ok(kSslvpn, sslvpn({el("server-mode", 0)})),
            ok(kSslvpn, sslvpn({el("server-mode", 7)})),
            fails(kSslvpn, sslvpn({el("server-mode", 8)}), -16, {constraint("Server_Mode_Type", "8")}),
            ok(kSslvpn, sslvpn({el("mode", 1)})),
            fails(kSslvpn, sslvpn({el("mode", 0)}), -16, {constraint("Sslvpn_Type.mode", "0")}),
            fails(kSslvpn, sslvpn({el("mode", 4)}), -16, {constraint("Sslvpn_Type.mode", "4")}),
            fails(kSslvpn, sslvpn({el("networking-mode", 3)}), -16, {constraint("Sslvpn_Type.networking_mode", "3")}),
            fails(kSslvpn, sslvpn({el("mode", 256)}), -23, {kTooBig}),
            // Listen address: 31 characters at most.
            ok(kGateway, gateway({el("listen-to", chars(31))})),
            fails(kGateway, gateway({el("listen-to", chars(32))}), -16,
                  {constraint("Gateway_Type.listen_to", chars(32))}),
            // The gateway is a sequence: a missing or misplaced member ends it.
            fails(kGateway, gateway({}, {}, {el("mtu", 1500), el("protocol", 2), el("reneg-datachannel", 1)}), -209,
                  {unexpected("reneg-datachannel"), kMissing}),
            fails(kGateway, gateway({}, {}, {el("mtu", 1500), el("protocol", 2), el("compression", 0)}), -209,
                  {kMissing}),
            fails(kGateway,
                  tree("gateway", {el("port", 443), empty("ip-domain-list"), el("mtu", 1500), el("protocol", 2),
                                   el("compression", 0), el("reneg-datachannel", 1)}),
                  -209, {unexpected("port"), unexpected("mtu"), unexpected("protocol"), unexpected("compression"),
                         unexpected("reneg-datachannel"), kMissing}),
            // Client authentication.
            {&kAuth, tree("auth", {empty("dh"), empty("hash"), empty("cipher"), empty("force-auth-reconnect"),
                                   empty("require-client-cert")}),
             0,
             encodes(tree("auth", {el("dh", 1), el("hash", 3), el("cipher", 5), el("force-auth-reconnect", 0),
                                   el("require-client-cert", 1)})),
             {}, xsd::agrees, {}, look<Auth_Type>([](const Auth_Type &r) { EXPECT_EQ(r.presence, 1u); })},
            fails(kAuth, auth({el("hash", 5)}), -16, {constraint("Sslvpn_Hash_Type", "5")}),
            fails(kAuth, tree("auth", {el("dh", 1), el("cipher", 9), el("force-auth-reconnect", 0),
                                       el("require-client-cert", 1)}),
                  -16, {constraint("Sslvpn_Cipher_Type", "9")}),
            fails(kAuth, tree("auth", {el("dh", 0), el("cipher", 5), el("force-auth-reconnect", 0),
                                       el("require-client-cert", 1)}),
                  -16, {constraint("Auth_Type.dh", "0")}),
            fails(kAuth, tree("auth", {el("dh", 3), el("cipher", 5), el("force-auth-reconnect", 0),
                                       el("require-client-cert", 1)}),
                  -16, {constraint("Auth_Type.dh", "3")}),
            fails(kAuth, auth({el("server-cert-id", 0)}), -16, {constraint("Auth_Type.server_cert_id", "0")}),
            ok(kAuth, auth({el("server-cert-id", 1)})),
            // Authentication-server references are names of 47 characters at most.
            fails(kAuth, auth({tree("auth-domain-list", {el("auth-domain", chars(48))})}), -16,
                  {constraint("Name_Ref_Type", chars(48))}),
            ok(kAuth, auth({el("domain", chars(255)), empty("auth-domain-list"), empty("ca-cert")})),
            fails(kAuth, auth({el("domain", chars(256))}), -16, {constraint("String_255_Type", chars(256))}),
            // A missing required member fails the decode.
            {&kSslvpn, tree("sslvpn", {el("name", "SSL-VPN"), el("enable", 0), gateway()}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            // The management tunnel takes its one member every time it comes: the last stands.
            {&kSslvpn,
             sslvpn({tree("mgmt-tunnel", {tree("mgmt-network-list", {tree("network", {el("ip", "10.1.0.0"),
                                                                                       el("netmask", "255.255.0.0")})}),
                                          empty("mgmt-network-list")})}),
             0, encodes(sslvpn({tree("mgmt-tunnel", {empty("mgmt-network-list")})})), {}, xsd::binding_only},
            // Written from records: a present mode and certificate number are checked again.
            refuses_to_write(kSslvpn, set<Sslvpn_Type>([](Sslvpn_Type &r) {
                                 // The presence bit has to be set along with the value. Mode is
                                 // optional and belongs to bit 5, so with the bit clear the
                                 // encoder would pass over the 4 and there would be nothing to
                                 // refuse. The auth case below works the other way round: it sets
                                 // only the bit of server-cert-id, and the 0 that Init left in the
                                 // field is then out of range.
                                 r.name.text = heap_text("SSL-VPN");
                                 r.mode = 4;
                                 r.presence |= 1u << 5;
                             }),
                             -16, constraint("Sslvpn_Type.mode", "4")),
            refuses_to_write(kAuth, set<Auth_Type>([](Auth_Type &r) { r.presence |= 1u << 1; }), -16,
                             constraint("Auth_Type.server_cert_id", "0")),
            ok(kSslvpnList, empty("sslvpn-list")),
            ok(kSslvpnList, tree("sslvpn-list", {sslvpn(), every_member})),
        });
}

// Covers what a client is handed on connecting: routes, address pools, name servers and
// keep-alive. It also checks the pool choice, where a tag in the record says which of the two
// forms is held.
TEST_F(VpnSslvpn, PeerSettings) {
    // The pool cases follow from the first child. An empty pool chooses nothing and fails with -9.
    // A lone network chooses the first form and then lacks its netmask. With end-ip ahead of
    // start-ip the second form is chosen, end-ip is reported as out of place, start-ip is taken,
    // and the pool ends before the end-ip it still needs. The keep-alive is optional as a whole,
    // but once given it needs both interval and timeout.
    run(kSslvpnSchema,
        {
            ok(kPeer,
               tree("peer", {tree("local-routes", {route("10.0.1.0", "255.255.255.0"), route("10.0.2.0", "255.255.254.0")}),
                             tree("remote-routes", {route("172.16.0.0", "255.240.0.0")}),
                             tree("pool-list", {network_pool("192.168.113.0", "255.255.255.0"),
                                                range_pool("192.168.114.10", "192.168.114.99")}),
                             el("dns-mgmt", 2),
                             tree("dns", {tree("ip-list", {el("ip", "10.0.1.53"), el("ip", "10.0.2.53")}),
                                          el("dns-domain", "corp.example")}),
                             tree("wins", {tree("ip-list", {el("ip", "10.0.1.9")})}), el("redirect-gateway", 1),
                             el("use-kelbryn-routes", 0), el("client-to-client", 1),
                             tree("keepalive", {el("interval", 40), el("timeout", 60)})}),
               look<Sslvpn_Type_peer>([](const Sslvpn_Type_peer &r) {
                   // The six optional members are remote-routes, dns-mgmt, dns, wins,
                   // client-to-client and keepalive. Local-routes, pool-list and the two routing
                   // switches are required and add no bit.
                   EXPECT_EQ(r.presence, 0x3fu);
                   EXPECT_EQ(r.local_routes._elemList.count, 2u);
                   auto pools = items<Sslvpn_Type_peer_pool_list_pool>(r.pool_list._elemList);
                   // Stops the check on a wrong count, since the lines below index the first two
                   // pools directly.
                   ASSERT_EQ(pools.size(), 2u);
                   // The tag says which member of the union holds the data: 1 for network and 2
                   // for range. Code that reads a pool has to look at the tag first, because the
                   // other member has no meaning for that pool.
                   EXPECT_EQ(pools[0]->tag, 1);
                   EXPECT_EQ(text_of(pools[0]->u.network.network), "192.168.113.0");
                   EXPECT_EQ(pools[0]->u.network.netmask, 24);
                   EXPECT_EQ(pools[1]->tag, 2);
                   EXPECT_EQ(text_of(pools[1]->u.range.end_ip), "192.168.114.99");
                   EXPECT_EQ(r.keepalive.interval, 40u);
               })),
            // Init's values: empty lists, dns-mgmt 1, the switches and the keep-alive defaults.
            ok(kPeer, peer_with({}, {}), look<Sslvpn_Type_peer>([](const Sslvpn_Type_peer &r) {
                   // Given as two empty lists and two switches, the peer still has a filled-in
                   // keep-alive: the nested record gets its interval of 10 and timeout of 60 from
                   // Init even though no keepalive element came.
                   EXPECT_EQ(r.presence, 0u);
                   EXPECT_EQ(r.dns_mgmt, 1);
                   EXPECT_EQ(r.client_to_client, 0);
                   EXPECT_EQ(r.keepalive.interval, 10u);
                   EXPECT_EQ(r.keepalive.timeout, 60u);
               })),
            {&kPeer,
             tree("peer", {empty("local-routes"), empty("pool-list"), empty("dns-mgmt"), empty("redirect-gateway"),
                           empty("use-kelbryn-routes"), empty("client-to-client"),
                           tree("keepalive", {empty("interval"), empty("timeout")})}),
             0,
             encodes(tree("peer", {empty("local-routes"), empty("pool-list"), el("dns-mgmt", 1),
                                   el("redirect-gateway", 0), el("use-kelbryn-routes", 1), el("client-to-client", 0),
                                   tree("keepalive", {el("interval", 10), el("timeout", 60)})}))},
            fails(kPeer, peer({el("dns-mgmt", 3)}), -4, {not_in_set("3")}),
            {&kPeer, tree("peer", {empty("local-routes"), el("redirect-gateway", 0), el("use-kelbryn-routes", 1)}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            {&kPeer, peer({tree("keepalive", {el("interval", 10)})}),
             MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            // WINS takes its one member every time it comes: the last stands.
            {&kPeer, peer({tree("wins", {empty("ip-list"), tree("ip-list", {el("ip", "10.0.0.9")})})}), 0,
             encodes(peer({tree("wins", {tree("ip-list", {el("ip", "10.0.0.9")})})})), {}, xsd::binding_only},
            fails(kPeer, peer({tree("dns", {tree("ip-list", {el("ip", "10.0.0.256")})})}), -35,
                  {pattern("Ip_Type", "10.0.0.256")}),
            // Pools: the first child chooses the alternative, whose members are in a fixed order.
            fails(kPoolList, tree("pool-list", {empty("pool")}), -9, {invalid_choice("?")}),
            fails(kPoolList, tree("pool-list", {tree("pool", {el("network", "10.0.0.0")})}), -209, {kMissing}),
            fails(kPoolList, tree("pool-list", {tree("pool", {el("end-ip", "10.0.0.9"), el("start-ip", "10.0.0.1")})}),
                  -209, {unexpected("end-ip"), kMissing}),
            fails(kPoolList, tree("pool-list", {network_pool("10.0.0.0", "255.0.255.0")}), -4,
                  {not_in_set("255.0.255.0")}),
            ok(kPoolList, empty("pool-list")),
            refuses_to_write(kPoolList, set<Sslvpn_Type_peer_pool_list>([](Sslvpn_Type_peer_pool_list &r) {
                                 // The new pool keeps the tag 0 that its Init leaves, which
                                 // matches neither form. The append accepts it, so the mistake
                                 // only comes to light on encoding, where the choice is reported
                                 // as 0. Code that builds a pool has to set the tag itself.
                                 auto *pool = new_record<Sslvpn_Type_peer_pool_list_pool>(sslvpn_pool_init);
                                 EXPECT_EQ(_mgmtapi_append_cobj(sslvpn_pool_list_append, &r, pool), 1);
                             }),
                             -9, invalid_choice("0")),
            // The route list rebuilt by hand, as the interface hooks do.
            writes(kPeer, set<Sslvpn_Type_peer>([](Sslvpn_Type_peer &r) {
                       // Only the route is set here. The empty pool-list, redirect-gateway 0 and
                       // use-kelbryn-routes 1 in the expected text come from Init. Local-routes is
                       // required, so no presence bit has to be raised for the new entry to be
                       // written, and the prefix 24 comes out as 255.255.255.0.
                       auto *net = new_record<ip_netmask>(ip_netmask_init);
                       net->ip.text = heap_text("10.0.7.0");
                       net->netmask = 24;
                       EXPECT_EQ(_mgmtapi_append_cobj(local_routes_append, &r.local_routes, net), 1);
                   }),
                   tree("peer", {tree("local-routes", {route("10.0.7.0", "255.255.255.0")}), empty("pool-list"),
                                 el("redirect-gateway", 0), el("use-kelbryn-routes", 1)})),
        });
}

// ---- abstract branch-office tunnels -----------------------------------------------

const char *const kAbsIpsecSchema = "vpn/abs-ipsec-action-list.xsd";
const binding_type kAbsIpsec = BINDING_RECORD(abs_ipsec_action, Abs_Ipsec_Action_Type, "abs-ipsec-action");
const binding_type kAbsIpsecList = BINDING_RECORD(abs_ipsec_action_list, Abs_Ipsec_Action_List_Type, "abs-ipsec-action-list");
const binding_type kAbsPair = BINDING_RECORD(abs_local_remote_pair, Abs_Local_Remote_Pair_Type, "local-remote-pair");

std::string addr(const std::string &tag, const std::string &kind, const std::string &value) {
    // One shape serves local-addr, remote-addr and one-to-one-nat-addr: a kind given as text, then
    // the value. The decoder does not compare the two, so a value that does not fit its kind still
    // passes if it is short enough.
    return tree(tag, {el("type", kind), el("value", value)});
}
std::string pair(const children &extra = {}, const std::string &direction = "bi-directional") {
    // The two nat switches are the words false and true here, while enable-broadcast is a number.
    // In the record the words become codes, with true as 0 and false as 1.
    return tree("local-remote-pair",
                children{addr("local-addr", "Network IP", "10.0.0.0/24"), el("direction", direction),
                         addr("remote-addr", "Host IP", "10.1.0.1"), el("one-to-one-nat-enabled", "false"),
                         el("dnat-enabled", "false")} +
                    extra);
}
std::string tunnel_with(const children &extra, const children &pairs) {
    // The pairs are a separate argument so that a case can pass none. The list element is then
    // still written, but empty, and the decoder refuses it because a tunnel needs at least one
    // pair.
    return tree("abs-ipsec-action", children{el("name", "BOVPN-Tunnel"), el("ike-policy", "Branch-GW"),
                                             tree("local-remote-pair-list", pairs), el("allow-all-traffic", 0)} +
                                        extra);
}
std::string tunnel(const children &extra = {}) { return tunnel_with(extra, children{pair()}); }

// Covers the tunnel element with its address pairs, the concrete IPsec action inside it and the
// multicast settings, then calls two of the text conversions directly.
TEST_F(VpnSslvpn, AbstractTunnels) {
    // Names its gateway through ike-policy-group, one of several alternatives, and that choice is
    // what the gateway tag of 2 checks further down.
    const std::string concrete = tree("abs-tunnel", {el("name", "BOVPN-Tunnel"), el("ike-policy-group", "Branch-GW"),
                                                     el("pfs", 1), el("dh-group", 14)});
    // Fills both optional entries, which gives presence 3. The route entry holds a choice as well,
    // and its from-server element is the one stored under tag 1.
    const std::string multicast = tree(
        "abs-multicast",
        {tree("tunnel-plan-entry", {el("gre-tun-device", 1), el("vpn-ref-name", "BOVPN-Tunnel"),
                                    el("gre-tun-entry-ip", "172.31.0.1"), el("gre-tun-exit-ip", "172.31.0.2"),
                                    el("source-ip", "203.0.113.1"), el("destination-ip", "198.51.100.1")}),
         tree("mcast-route-entry", {el("origin-ip", "10.0.0.5"), el("group-ip", "239.1.1.1"),
                                    el("traffic-direction", 0),
                                    tree("from-server", {el("mcast-in-interface", "Trusted")})})});
    // Words and switches outside their fixed set fail with -4 and quote the text, as with
    // enable-broadcast 2. Lengths and counts fail with -16 and name the rule, as with an address
    // value of 128 characters where 127 is the limit.
    run(kAbsIpsecSchema,
        {
            ok(kAbsIpsec,
               tunnel_with({el("description", "to the branch"), el("property", 8), el("enabled", 0),
                       el("ipsec-action", "BOVPN-Tunnel.1"), el("use-vif", 1), concrete, multicast},
                      {pair({addr("one-to-one-nat-addr", "Host Range", "10.2.0.1-10.2.0.9"), el("dnat-src-ip", "10.3.0.1"),
                             el("dnat-src-ip6", "fd00::1"), el("nat-action", "NAT-1"), el("enable-broadcast", 1)},
                            "local-to-remote"),
                       pair({}, "remote-to-local")}),
               look<Abs_Ipsec_Action_Type>([](const Abs_Ipsec_Action_Type &r) {
                   // Seven optional members: description, property, enabled, ipsec-action,
                   // use-vif, abs-tunnel and abs-multicast.
                   EXPECT_EQ(r.presence, 0x7fu);
                   EXPECT_EQ(r.abs_tunnel.gateway.tag, 2);
                   EXPECT_EQ(r.abs_multicast.presence, 3u);
                   EXPECT_EQ(r.abs_multicast.mcast_route_entry.choice.tag, 1);
                   auto pairs = items<Abs_Local_Remote_Pair_Type>(r.local_remote_pair_list._elemList);
                   ASSERT_EQ(pairs.size(), 2u);
                   EXPECT_EQ(pairs[0]->presence, 0x1fu);
                   // The codes do not follow the wording in an obvious way: bi-directional is 0,
                   // remote-to-local is 1 and local-to-remote is 2. Mixing up the last two would
                   // turn a one-way tunnel round.
                   EXPECT_EQ(pairs[0]->direction, 2);
                   EXPECT_EQ(pairs[0]->one_to_one_nat_addr.type, 2);
                   EXPECT_EQ(pairs[1]->direction, 1);
                   EXPECT_EQ(pairs[1]->presence, 0u);
               })),
            ok(kAbsIpsec, tunnel(), look<Abs_Ipsec_Action_Type>([](const Abs_Ipsec_Action_Type &r) {
                   // A tunnel is enabled unless the text says otherwise: Init puts 1 into the
                   // field, and the clear bit keeps the element out of the text written back.
                   EXPECT_EQ(r.presence, 0u);
                   EXPECT_EQ(r.enabled, 1);
                   EXPECT_EQ(r.use_vif, 0);
               })),
            {&kAbsIpsec, tunnel({empty("enabled"), empty("use-vif")}), 0,
             encodes(tunnel({el("enabled", 1), el("use-vif", 0)})), {}, xsd::agrees, {},
             look<Abs_Ipsec_Action_Type>([](const Abs_Ipsec_Action_Type &r) { EXPECT_EQ(r.presence, 0x14u); })},
            // An empty multicast element is an empty record, written back empty.
            ok(kAbsIpsec, tunnel({empty("abs-multicast")})),
            // The address kinds and directions are texts, matched exactly.
            ok(kAbsPair, tree("local-remote-pair", {addr("local-addr", "Host6 Range", "fd00::1-fd00::9"),
                                                    el("direction", "bi-directional"),
                                                    addr("remote-addr", "Alias", "Branch-Nets"),
                                                    el("one-to-one-nat-enabled", "true"), el("dnat-enabled", "true")})),
            fails(kAbsPair, pair({}, "Bi-directional"), -4, {not_in_set("Bi-directional")}),
            fails(kAbsPair,
                  tree("local-remote-pair", {addr("local-addr", "host ip", "10.0.0.1"), el("direction", "bi-directional"),
                                             addr("remote-addr", "Host IP", "10.1.0.1"),
                                             el("one-to-one-nat-enabled", "false"), el("dnat-enabled", "false")}),
                  -4, {not_in_set("host ip")}),
            fails(kAbsPair, pair({el("enable-broadcast", 2)}), -4, {not_in_set("2")}),
            // The value is checked for its length only.
            fails(kAbsPair, pair({addr("one-to-one-nat-addr", "Host IP", chars(128))}), -16,
                  {constraint("String_127_Type", chars(128))}),
            {&kAbsPair, tree("local-remote-pair", {addr("local-addr", "Host IP", "10.0.0.1"), el("direction", "bi-directional"),
                                                   addr("remote-addr", "Host IP", "10.1.0.1")}),
                                                       MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
            // At least one pair, on decode and on encode.
            fails(kAbsIpsec, tunnel_with({}, {}), -16, {constraint("Abs_Local_Remote_Pair_List_Type._elemList.count", "0")}),
            refuses_to_write(kAbsIpsec, set<Abs_Ipsec_Action_Type>([](Abs_Ipsec_Action_Type &r) {
                                 // Both required texts are filled in, which leaves the pair list
                                 // from Init, with a count of 0, as the rule that is broken. The
                                 // encoder applies the same minimum as the decoder.
                                 r.name.text = heap_text("t");
                                 r.ike_policy.text = heap_text("gw");
                             }),
                             -16, constraint("Abs_Local_Remote_Pair_List_Type._elemList.count", "0")),
            // The embedded concrete action keeps its own rules.
            fails(kAbsIpsec, tunnel({tree("abs-tunnel", {el("name", "t"), el("dh-group", 6)})}), -4, {not_in_set("6")}),
            // A pair built by hand, as the tunnel handlers do.
            writes(kAbsIpsec, set<Abs_Ipsec_Action_Type>([](Abs_Ipsec_Action_Type &r) {
                       r.name.text = heap_text("BOVPN-Tunnel");
                       r.ike_policy.text = heap_text("Branch-GW");
                       auto *p = new_record<Abs_Local_Remote_Pair_Type>(abs_local_remote_pair_init);
                       // The expected text is the one tunnel() builds, so the codes here have to
                       // match it: kind 1 is Network IP, kind 0 is Host IP and direction 0 is
                       // bi-directional. The text's allow-all-traffic 0 is not set here and comes
                       // from Init.
                       p->local_addr.type = 1;
                       p->local_addr.value.text = heap_text("10.0.0.0/24");
                       p->direction = 0;
                       p->remote_addr.type = 0;
                       p->remote_addr.value.text = heap_text("10.1.0.1");
                       p->one_to_one_nat_enabled = 1;  // "false"; Init leaves 0, "true"
                       p->dnat_enabled = 1;
                       EXPECT_EQ(_mgmtapi_append_cobj(Abs_Local_Remote_Pair_List_Type_append, &r.local_remote_pair_list, p),
                                 1);
                   }),
                   tunnel()),
            ok(kAbsIpsecList, empty("abs-ipsec-action-list")),
            ok(kAbsIpsecList, tree("abs-ipsec-action-list", {tunnel(), tunnel({concrete})})),
        });
    // Kind 6 is the last one known. A number past it gives a fixed placeholder text and not a null
    // pointer, so a caller can print the result directly.
    EXPECT_STREQ(abs_addr_kind_to_text(6), "Host6 Range");
    EXPECT_STREQ(abs_addr_kind_to_text(7), "_UNKNOWN_");
    // Starts at 0, which is itself the code for bi-directional, so the check for 2 below also
    // shows that the call stored its result. The length passed, 15, is that of local-to-remote
    // without the terminator, and a return of 0 means success.
    uint16_t direction = 0;
    EXPECT_EQ(abs_direction_from_text("local-to-remote", 15, &direction), 0);
    EXPECT_EQ(direction, 2);
}

// ---- a branch office and its mobile users, through the C interface ------------------

class VpnSslvpnWrites : public SchemaWritesTest {};

// Writes a server and a tunnel into a loaded profile, then tries a value outside its range and
// checks that the stored server is still the earlier one.
TEST_F(VpnSslvpnWrites, ServerAndTunnelAreWrittenAndABrokenFacetRefused) {
    // The profile already contains the gateway group Branch-GW, the name that tunnel() puts into
    // its ike-policy, and empty lists for the server and the tunnel to go into.
    ASSERT_EQ(mgmtapi_init(0, "<profile><sslvpn-list/><ike-policy-group-list><ike-policy-group><name>Branch-GW</name>"
                                 "</ike-policy-group></ike-policy-group-list><abs-ipsec-action-list/></profile>", MGMTAPI_SOURCE_DIR "/data"), 0);
    // Direct writes: the section's hooks, which keep the server's built-in
    // objects in step, need a whole configuration.
    EXPECT_EQ(mgmtapi_add_direct(0, "/profile/sslvpn-list", sslvpn({peer()}).c_str(), -1), 0)
        << testing::PrintToString(session_error_texts(0));
    // Replaces the whole server element and leaves server-mode 1 in the profile. This is the known
    // value that the refused update further down is measured against.
    EXPECT_EQ(mgmtapi_update_direct(0, "/profile/sslvpn-list/sslvpn[name='SSL-VPN']", sslvpn({peer(), el("server-mode", 1)}).c_str()),
              0)
        << testing::PrintToString(session_error_texts(0));
    // Stored as it stands: the tunnel's own add would make its concrete objects.
    EXPECT_EQ(mgmtapi_add_direct(0, "/profile/abs-ipsec-action-list", tunnel().c_str(), -1), 0)
        << testing::PrintToString(session_error_texts(0));

    // The highest server-mode is 7, so 8 breaks the schema by one. The new element also has no
    // peer, so accepting any part of it would alter the stored server.
    EXPECT_EQ(mgmtapi_update_direct(0, "/profile/sslvpn-list/sslvpn[name='SSL-VPN']", sslvpn({el("server-mode", 8)}).c_str()),
              -1);
    // Exactly one error is expected, and the check has to stop here if there is none, because the
    // next line reads the first entry.
    ASSERT_EQ(session_error_texts(0).size(), 1u);
    EXPECT_NE(session_error_texts(0)[0].find("'server-mode'"), std::string::npos) << session_error_texts(0)[0];
    // The result is the whole element, tags included, which is why it is compared with el() and
    // not with a bare 1. The string belongs to the caller and goes back through mgmtapi_free.
    char *mode = _mgmtapi_get(0, "/profile/sslvpn-list/sslvpn/server-mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(std::string(mode), el("server-mode", 1)) << "a refused update changes nothing";
    mgmtapi_free(mode);
}

// The portal's block is validated whole, as the hooks write it.
TEST_F(VpnSslvpnWrites, ClientlessVpnBlockIsValidatedWhole) {
    // The built-in aliases and service the portal's policy names.
    ASSERT_EQ(mgmtapi_init(0,
                           "<profile><alias-list><alias><name>Any-External</name><alias-member-list/></alias>"
                           "<alias><name>Kelbryn</name><alias-member-list/></alias></alias-list><service-list>"
                           "<service><name>SSL-VPN</name></service></service-list><clientless-vpn/></profile>",
                           MGMTAPI_SOURCE_DIR "/data"),
              0);
    // Only the enabled member under settings varies. The one under url-mappings stays 0, so a
    // refusal of the block can be put down to the settings value.
    const auto block = [](const std::string &enabled) {
        return "<clientless-vpn><app-group-list/><url-mappings><enabled>0</enabled></url-mappings>"
               "<settings><enabled>" +
               enabled + "</enabled><restrict-user-access>0</restrict-user-access></settings>"
                         "<user-access-list/></clientless-vpn>";
    };
    // Enabled is a switch, so 2 is refused. The accepted call below sends the same block with only
    // that digit changed, which shows that the rest of the block is valid and that the session can
    // still be used after a refusal.
    EXPECT_EQ(mgmtapi_update(0, "/profile/clientless-vpn", block("2").c_str()), -1);
    ASSERT_EQ(session_error_texts(0).size(), 1u);
    EXPECT_NE(session_error_texts(0)[0].find("'enabled'"), std::string::npos) << session_error_texts(0)[0];
    EXPECT_EQ(mgmtapi_update(0, "/profile/clientless-vpn", block("1").c_str()), 0)
        << testing::PrintToString(session_error_texts(0));
    char *enabled = _mgmtapi_get(0, "/profile/clientless-vpn/settings/enabled");
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(std::string(enabled), "<enabled>1</enabled>");
    mgmtapi_free(enabled);
}

// A branch office with a backup line and its mobile users: every section
// validates against its schema and goes through its record unchanged.
struct vpn_section {
    // Serves as the name of the section's root element and as the last step of its path under
    // /profile.
    const char *list;
    // The three functions and the size must belong to the same record type. The compiler cannot
    // check this, since the functions have the same general types for every section and the record
    // is handled as untyped memory.
    mgmt_init_fn init;
    mgmt_decode_fn decode;
    mgmt_encode_fn encode;
    // Number of bytes to allocate for the record, needed because the loop sees it only as a void
    // pointer.
    size_t size;
};

// The element's content without the layout's blanks, for comparing texts.
std::string canonical(const std::string &text) {
    // Blank text nodes between elements are dropped on parsing, so indentation does not count, and
    // network access is turned off. Element order, values and comments still count, because
    // nothing else is normalised before the document is written out again.
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                  XML_PARSE_NOBLANKS | XML_PARSE_NONET);
    // The marker is put in front of the original text, so a failed comparison shows both that
    // parsing failed and what was parsed.
    if (doc == nullptr) return "<unparsable>" + text;
    xmlChar *out = nullptr;
    int length = 0;
    xmlDocDumpMemory(doc, &out, &length);
    // Copies the dump before it is released. libxml2 allocated the buffer, so it is freed with
    // xmlFree and not with mgmtapi_free.
    std::string result(reinterpret_cast<const char *>(out), static_cast<size_t>(length));
    xmlFree(out);
    xmlFreeDoc(doc);
    return result;
}

// Loads one whole configuration, then takes each VPN section by itself out of the profile, through
// decode and encode, and back into the profile.
TEST_F(VpnSslvpnWrites, BranchOfficeAndMobileVpnConfigurationRoundTripsUnchanged) {
    std::ifstream file(MGMTAPI_TEST_DATA "/branch-office-vpn.xml");
    std::stringstream config;
    config << file.rdbuf();
    ASSERT_EQ(mgmtapi_init(0, config.str().c_str(), MGMTAPI_SOURCE_DIR "/data"), 0);
// Joins the base name with _init, _decode and _encode, so the functions of a row always belong
// together. The record type is given separately and has to be the one those functions work on, as
// it sets the size of the allocation.
#define SECTION(list, base, record) vpn_section{list, base##_init, base##_decode, base##_encode, sizeof(record)}
    const vpn_section sections[] = {
        SECTION("ike-action-list", ike_action_list, Ike_Action_List_Type),
        SECTION("ike-policy-list", ike_policy_list, Ike_Policy_List_Type),
        SECTION("ike-policy-group-list", ike_policy_group_list, Ike_Policy_Group_List_Type),
        SECTION("ipsec-proposal-list", ipsec_proposal_list, Ipsec_Proposal_List_Type),
        SECTION("ipsec-action-list", ipsec_action_list, Ipsec_Action_List_Type),
        SECTION("abs-ipsec-action-list", abs_ipsec_action_list, Abs_Ipsec_Action_List_Type),
        SECTION("sslvpn-list", sslvpn_list, Sslvpn_List_Type),
        SECTION("ras-user-group-list", ras_user_group_list, Ras_User_Group_List_Type),
        SECTION("l2tp-list", l2tp_list, L2tp_List_Type),
    };
#undef SECTION
    for (const vpn_section &s : sections) {
        // Adds the section's name to a failure message, as the same checks run for every row.
        SCOPED_TRACE(s.list);
        const std::string xpath = std::string("/profile/") + s.list;
        char *stored = _mgmtapi_get_direct(0, xpath.c_str());
        ASSERT_NE(stored, nullptr);
        // The copy lets the C string be freed at once. The text is used three more times: as input
        // to the decoder, as the expected result, and for the update at the end.
        const std::string text = stored;
        mgmtapi_free(stored);

        // The memory is only allocated here. The init function is passed to _mgmtapi_xml2c along
        // with the decoder, so the record does not have to be set up by hand first.
        void *record = _mgmtapi_mem_alloc(s.size);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(_mgmtapi_xml2c(s.decode, s.init, s.list, text.c_str(), static_cast<int>(text.size()), record), 0);
        // A return of 0 is not enough for this test, so the list of error texts has to be empty as
        // well.
        EXPECT_EQ(context_error_texts(), std::vector<std::string>{}) << "nothing passed over";
        char *encoded = nullptr;
        int length = 0;
        ASSERT_EQ(_mgmtapi_c2xml(s.encode, s.list, record, &encoded, &length), 0);
        // The encoder gives its length separately, and the string is built from pointer and
        // length. Both sides go through canonical(), so only a difference in content or order
        // fails, not one in layout.
        EXPECT_EQ(canonical(std::string(encoded, static_cast<size_t>(length))), canonical(text));
        mgmtapi_free(encoded);

        // The schema accepts the section as it stands (the direct form: the
        // tunnel list's own update takes one tunnel, not the list).
        EXPECT_EQ(mgmtapi_update_direct(0, xpath.c_str(), text.c_str()), 0) << testing::PrintToString(session_error_texts(0));
    }
}

}  // namespace
