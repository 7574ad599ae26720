// Branch-office gateways as callers write them are refused, with their
// reasons in a fixed order, when their key, interfaces, transforms,
// virtual interface or endpoints disagree with each other or with the
// stored configuration; refusals leave the document and log as they were.
#include "../core/bovpn_fixture.h"
#include "../hooks/network_fixture.h"

namespace {

// Builds gateway markup from small descriptions, sends it through the management calls and
// compares the outcome with the messages written beside each case. ep and gw hold the parts that
// vary, endpoint() and gateway() turn them into XML, and the fixture's run() adds the result below
// kList. open_with() has to come first, since it starts the configuration the cases are judged
// against. trace() then gives the session's messages in order, so an extra, missing or reordered
// message fails a refusal. Gateways that must stay stored for later cases are added directly,
// because run() deletes the ones it expects to be accepted.
const char *const kList = "/profile/abs-ike-policy-group-list";

// A gateway endpoint as a caller gives it.
struct ep {
    // Also the remote ID unless one is set, so two default endpoints agree in local interface,
    // peer and remote ID and differ at most in name.
    std::string peer = "203.0.113.7";
    std::string local_if = "Any-External";
    std::string version;     // "" for none
    std::string id = "";     // the remote ID; the peer for ""
    std::string cert_extra;  // local-cert elements after local-if
    std::string after_cert;  // a virtual-if
    std::string family;      // addr-family, "" for none
    std::string psk;         // local-cert psk block before the ID type
    // Two endpoints of one gateway are given the names x and y here, so that they clash through
    // their settings and not through a shared name. The dynamic NAT test relies on the default x
    // matching its stored endpoint.
    std::string name = "x";
    // Goes with local_id, which is why with_local_id() sets both: type 1 stands beside an IPv4
    // address here and type 5 beside an IPv6 one.
    int id_type = 1;
    std::string local_id = "198.51.100.1";
    int mask = 1;
    std::string id_element = "ip-addr";
    // A remote ID of a domain name.
    ep &with_domain(const std::string &v) { return id = v, id_element = "domain-name", mask = 2, *this; }
    // The setters use the comma operator to assign and then return the object itself. On a
    // temporary such as ep() the reference is good only until the end of the full expression, so
    // the result must be passed on or copied there.
    ep &with_peer(const std::string &v) { return peer = v, *this; }
    ep &with_if(const std::string &v) { return local_if = v, *this; }
    ep &with_version(const std::string &v) { return version = v, *this; }
    ep &with_id(const std::string &v) { return id = v, *this; }
    ep &with_cert(const std::string &v) { return cert_extra = v, *this; }
    ep &with_vif(const std::string &v) { return after_cert = v, *this; }
    ep &with_family(const std::string &v) { return family = v, *this; }
    ep &with_psk(const std::string &v) { return psk = v, *this; }
    ep &with_name(const std::string &v) { return name = v, *this; }
    ep &with_local_id(int type, const std::string &v) { return id_type = type, local_id = v, *this; }
    ep &with_mask(int v) { return mask = v, *this; }
};
std::string endpoint(const ep &e) {
    const std::string id = e.id.empty() ? e.peer : e.id;
    // Version and family are left out altogether when empty, not written as empty elements. The
    // cases on endpoints without a version or family depend on that difference.
    return "<ike-policy>" + el("name", e.name) + (e.version.empty() ? "" : el("version", e.version)) +
           (e.family.empty() ? "" : el("addr-family", e.family)) + el("peer-addr", e.peer) +
           "<ike-action>x</ike-action><peer-auth>" + el("peer-auth-mask", std::to_string(e.mask)) + el(e.id_element.c_str(), id) +
           "</peer-auth><local-cert>" + e.psk + el("local-id-type", std::to_string(e.id_type)) +
           el("local-id-data", e.local_id) + el("local-if", e.local_if) + e.cert_extra + "</local-cert>" + e.after_cert +
           "<keep-alive-interval>10</keep-alive-interval><keep-alive-max>2</keep-alive-max><dpd-enabled>1</dpd-enabled>"
           "<dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric><vpn-type>1</vpn-type>"
           "<auto-start>1</auto-start></ike-policy>";
}

// A phase-1 transform: encryption, authentication, DH group and the
// optional members' markup.
std::string transform(int encryption = 7, int auth = 4, int dh = 14, const std::string &optional = "",
                      const std::string &key_length = "") {
    // The arguments come in another order than the elements: transform(5, 2, 14) writes dh-group
    // 14 first, then encryp-algm 5 and auth-algm 2. Markup in `optional` lands between auth-algm
    // and lifetime, while `key_length` follows life-length.
    return "<member><auth-method>1</auth-method>" + el("dh-group", std::to_string(dh)) +
           el("encryp-algm", std::to_string(encryption)) + el("auth-algm", std::to_string(auth)) + optional +
           "<lifetime>8</lifetime><life-length>0</life-length>" + key_length + "</member>";
}
// The mode decides which endpoint rules apply: by the messages expected below, 2 is a main mode
// and 4 is aggressive mode. The name P1 is a placeholder that gateway() looks for, so it has to
// stay exactly as written.
std::string action(int mode, const std::string &transforms = transform()) {
    return "<ike-action><name>P1</name>" + el("mode", std::to_string(mode)) +
           "<nat-t-config><nat-t-enabled>1</nat-t-enabled><nat-t-keep-alive>20</nat-t-keep-alive>"
           "<nat-t-from-port>4500</nat-t-from-port><nat-t-to-port>4500</nat-t-to-port>"
           "<nat-t-udp-checksum-enabled>0</nat-t-udp-checksum-enabled></nat-t-config><pfs>0</pfs><xauth>1</xauth>"
           "<ike-transform>" +
           transforms + "</ike-transform></ike-action>";
}

// The parts of a gateway that the cases vary. The defaults form a gateway that is accepted: a text
// key, one endpoint and one transform in mode 0. A case therefore changes just the part it is
// about, and the expected messages can be put down to that change.
struct gw {
    // run() deletes accepted gateways by the name gw1, so cases handed to it keep this default;
    // other names are for gateways added directly.
    std::string name = "gw1";
    std::string endpoints = endpoint({});
    std::string psk = "<psk>gw-secret</psk>";  // with psk-hex when wanted
    std::string tail;                           // modem and use-vif
    std::string ike_action = action(0);
    gw &with_endpoints(const std::string &v) { return endpoints = v, *this; }
    gw &with_psk(const std::string &v) { return psk = v, *this; }
    gw &with_tail(const std::string &v) { return tail = v, *this; }
    gw &with_action(const std::string &v) { return ike_action = v, *this; }
    gw &with_name(const std::string &v) { return name = v, *this; }
};
// Each gateway has an IKE action of its own name.
std::string gateway(const gw &g) {
    std::string action = g.ike_action;
    // 15 is the length of the placeholder element. With the name gw1 it becomes gw1-P1. An
    // ike_action without that exact text makes find() return npos, and replace() then throws
    // std::out_of_range.
    action.replace(action.find("<name>P1</name>"), 15, el("name", g.name + "-P1"));
    return "<abs-ike-policy-group>" + el("name", g.name) + "<auth-method>1</auth-method>" + g.psk +
           "<keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max><dpd-enabled>1</dpd-enabled>"
           "<dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric><auto-start>1</auto-start>" +
           g.tail + "<ike-policy-list>" + g.endpoints + "</ike-policy-list>" + action + "</abs-ike-policy-group>";
}
// An empty address drops its element, which is how a case expresses that one end of the virtual
// interface has been cleared.
[[maybe_unused]] std::string vif(const std::string &local, const std::string &remote) {
    return "<virtual-if><if-dev-name>vif0</if-dev-name>" + (local.empty() ? "" : el("local-ip", local)) +
           (remote.empty() ? "" : el("remote-ip", remote)) + "</virtual-if>";
}

const std::string kInterfaces =
    net::physical("Trusted", 1, 1, 1, "10.0.1.1") +
    net::physical("External", 0, 2, 1, "198.51.100.1",
                  net::kStaticExternal +
                      "<secondary-ip-list><secondary-ip><ip>198.51.100.9</ip><netmask>255.255.255.0</netmask>"
                      "</secondary-ip></secondary-ip-list>") +
    "<interface><name>Modem</name><property>0</property><if-item-list><item><item-type>8</item-type>"
    "<modem>modem0</modem></item></if-item-list></interface>";

// One row of a table for run(). An empty `expected` turns the row into an acceptance, so a refusal
// has to list at least one message.
struct refusal {
    const char *label;
    std::string fragment;
    std::vector<std::string> expected;  // the messages in order; empty: accepted
};

// Holds the sequence the tests share: open_with() starts a configuration, run() works through a
// table on it, and trace() reads the messages of session 0. The messages pile up in the session,
// so whoever compares them must free the earlier ones first.
class BovpnGatewayValidator : public NetworkHookTest {
protected:
    // `l2tp`: the L2TP section in place of the empty one start-up adds.
    // `policies`: the stored gateway endpoints.
    void open_with(const std::string &body = "", const std::string &system = "", const std::string &l2tp = "",
                   const std::string &policies = "<ike-policy-list/>") {
        // The stored endpoints can be replaced through `policies`, while `body` and `system` add
        // sections to the two halves of the configuration. That lets a test set up conflicting
        // settings without writing a whole document.
        std::string config = config_with(
            "<interface-list>" + kInterfaces + "</interface-list>" + net::kNetworkBody +
                "<address-group-list/><ike-action-list/>" + policies + "<ike-policy-group-list/><vpn-route/>" + body,
            net::kNetworkSystem + system);
        // 12 is the length of the empty element being replaced. The configuration text must
        // contain it, since replace() throws when find() returns npos.
        if (!l2tp.empty()) config.replace(config.find("<l2tp-list/>"), 12, l2tp);
        // ASSERT_EQ returns from the function it stands in, which has to be void. A failure here
        // ends open_with() but not the test that called it.
        ASSERT_EQ(start(config), 0);
        // Messages left by the start would otherwise show up in the first trace().
        mgmtapi_free_errs(0);
    }
    int add(const std::string &xml) { return mgmtapi_add(0, kList, xml.c_str(), -1); }
    // The session's messages in order: "#n" for catalogue message n, else
    // the text.
    std::vector<std::string> trace() {
        std::vector<std::string> out;
        for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next)
            out.push_back(e->line == 0 ? "#" + std::to_string(e->code) : std::string(e->text));
        return out;
    }
    // The same messages as trace() on one line, mainly to show in a failed expectation why a call
    // was refused.
    std::string joined() {
        std::string all;
        for (const std::string &t : trace()) all += t + " | ";
        return all;
    }
    // Each case on the same configuration: a refusal leaves no trace, an
    // accepted gateway is taken away again.
    void run(const std::vector<refusal> &cases) {
        for (const refusal &c : cases) {
            SCOPED_TRACE(c.label);
            // Without this the messages of the previous row would be compared with the expectation
            // of this one.
            mgmtapi_free_errs(0);
            if (c.expected.empty()) {
                EXPECT_EQ(add(c.fragment), 0) << joined();
                // The next row must find the configuration as open_with() left it. A gw1 that
                // stayed would be one more stored gateway for later endpoints to clash with.
                EXPECT_EQ(mgmtapi_delete(0, (std::string(kList) + "/abs-ike-policy-group[name='gw1']").c_str()), 0)
                    << joined();
                continue;
            }
            EXPECT_REFUSED_WITHOUT_TRACE(add(c.fragment));
            // The whole list is compared, so the order counts as well: {"#594", kHex} fails if the
            // text comes before the number.
            EXPECT_EQ(trace(), c.expected);
        }
    }
};

// Follows #594 wherever a hexadecimal key is refused, whether the key belongs to the gateway or to
// an endpoint.
const char *const kHex = "You must specify a hexadecimal string for the hex-based pre-shared key.";

}  // namespace

TEST_F(BovpnGatewayValidator, GatewaySettingsAreRefusedWithTheirReasonsInOrder) {
    open_with();
    // Both transforms use encryption 7, authentication 4 and group 14, and only the first names a
    // PRF. They count as duplicates, so the PRF takes no part in the comparison.
    const std::string same_but_prf = transform(7, 4, 14, "<prf-algm>5</prf-algm>") + transform(7, 4, 14);
    // Here the difference is a time unit that only the first transform has. This one does tell
    // them apart, and the pair is accepted.
    const std::string one_time_unit = transform(7, 4, 14, "<time-unit>1</time-unit>") + transform(7, 4, 14);
    // The key rows depend on psk-hex: 0x1f fails for its x when the flag is 1, while text that is
    // not hexadecimal passes when it is 0. A flag of 1 with no key at all is refused like a bad
    // key. For encryption 20 the endpoint's version decides, and an endpoint without one is
    // treated as IKEv1.
    run({
        {"a hex key holding the x of 0x", gateway(gw().with_psk("<psk>0x1f</psk><psk-hex>1</psk-hex>")), {"#594", kHex}},
        {"a hex key of upper and lower digits", gateway(gw().with_psk("<psk>ABCdef09</psk><psk-hex>1</psk-hex>")), {}},
        {"a text key is never examined", gateway(gw().with_psk("<psk>not hex</psk><psk-hex>0</psk-hex>")), {}},
        {"an endpoint hex key that is missing",
         gateway(gw().with_psk("").with_endpoints(endpoint(ep().with_psk("<psk-hex>1</psk-hex>")))), {"#594", kHex}},
        {"transforms equal but for the PRF", gateway(gw().with_action(action(0, same_but_prf))),
         {"#309", "Transform already exists in list"}},
        {"only one transform with a time unit", gateway(gw().with_action(action(0, one_time_unit))), {}},
        {"AES-GCM with an endpoint of no version", gateway(gw().with_action(action(0, transform(20)))),
         {"#15", "AES-GCM encryption is not allowed for Phase 1 with IKEv1 enc=20 vpn_type=bovpn session=0"}},
        {"AES-GCM on an IKEv2-only gateway",
         gateway(gw().with_endpoints(endpoint(ep().with_version("2"))).with_action(action(0, transform(20)))), {}},
    });
}

// Which settings must differ depends on mode and version. Main mode compares local interface and
// peer, aggressive mode adds the remote ID, and IKEv2 endpoints with the peer Any are compared by
// interface and ID.
TEST_F(BovpnGatewayValidator, EndpointsOfOneGatewayAreUniqueAndOfTheirFamily) {
    open_with();
    const std::string twice = endpoint(ep()) + endpoint(ep().with_name("y"));
    const std::string twice_other_ids = endpoint(ep()) + endpoint(ep().with_name("y").with_id("203.0.113.99"));
    const std::string v2_any = endpoint(ep().with_version("2").with_peer("Any").with_id("10.9.9.1"));
    const std::string v2_any_other = endpoint(ep().with_version("2").with_peer("Any").with_id("10.9.9.2").with_name("y"));
    const std::string v2_any_same = endpoint(ep().with_version("2").with_peer("Any").with_id("10.9.9.1").with_name("y"));
    // Copied from the returned reference before the temporary ends. As v6 is const, a row that
    // changes it first makes its own copy with ep(v6).
    const ep v6 = ep().with_family("2").with_peer("2001:db8::7").with_id("2001:db8::7").with_mask(32).with_local_id(
        5, "2001:db8::1");
    // The address rows go through both directions of a mismatch: an IPv6 endpoint with an IPv4
    // local address, and IPv4 endpoints with an IPv6 local address, peer or local ID. Each gives
    // #582. The plain v6 row shows that the family alone is no reason for a refusal.
    run({
        {"main mode: one local interface and peer twice", gateway(gw().with_endpoints(twice).with_action(action(2))),
         {"#513", "In Main mode or Main fallback to Aggressive mode. You cannot have more than one gateway endpoint with "
                  "the following setting: Local gateway Interface:Any-External, Remote gateway IP Address:203.0.113.7."}},
        {"aggressive mode: the same remote ID too", gateway(gw().with_endpoints(twice).with_action(action(4))),
         {"#514", "In Aggressive mode. You cannot have more than one gateway endpoint with the following setting: Local "
                  "gateway Interface:Any-External, Remote gateway IP Address:203.0.113.7, Remote gateway "
                  "ID:203.0.113.7."}},
        {"aggressive mode: other remote IDs", gateway(gw().with_endpoints(twice_other_ids).with_action(action(4))), {}},
        {"mode 0 never clashes", gateway(gw().with_endpoints(twice)), {}},
        {"IKEv2, dynamic peers of other IDs", gateway(gw().with_endpoints(v2_any + v2_any_other)), {}},
        {"IKEv2, dynamic peers of one ID", gateway(gw().with_endpoints(v2_any + v2_any_same)),
         {"#544", "You cannot have more than one gateway endpoint with the following setting: Local gateway "
                  "Interface:Any-External, Remote gateway ID:10.9.9.1."}},
        {"a peer that is an interface address", gateway(gw().with_endpoints(endpoint(ep().with_peer("10.0.1.1")))),
         {"#539", "The remote gateway IP address cannot be the same as an IP address assigned to a Kelbryn interface."}},
        {"a local address that is no secondary address",
         gateway(gw().with_endpoints(
             endpoint(ep().with_if("External").with_cert("<local-if-ip>198.51.100.8</local-if-ip>")))),
         {"#566"}},
        {"a secondary local address", gateway(gw().with_endpoints(endpoint(
                                          ep().with_if("External").with_cert("<local-if-ip>198.51.100.9</local-if-ip>")))),
         {}},
        {"an IPv6 endpoint with an IPv4 local address",
         gateway(gw().with_endpoints(
             endpoint(ep(v6).with_if("External").with_cert("<local-if-ip>198.51.100.9</local-if-ip>")))),
         {"#582"}},
        {"an IPv6 endpoint", gateway(gw().with_endpoints(endpoint(v6))), {}},
        {"an IPv4 endpoint with an IPv6 local address",
         gateway(gw().with_endpoints(endpoint(ep().with_cert("<local-if-ip6>2001:db8::5</local-if-ip6>")))), {"#582"}},
        {"an IPv4 endpoint with an IPv6 peer",
         gateway(gw().with_endpoints(endpoint(ep().with_peer("2001:db8::7").with_id("192.0.2.1")))), {"#582"}},
        {"an IPv4 endpoint with an IPv6 local ID", gateway(gw().with_endpoints(endpoint(ep().with_local_id(5, "2001:db8::1")))),
         {"#582"}},
    });
    // The offending value and the family are the message's arguments.
    mgmtapi_free_errs(0);
    // run() sees only the number #582, so the filled-in text is read here. The endpoint names no
    // family, and the message is still expected to say IPv4.
    EXPECT_NE(add(gateway(gw().with_endpoints(endpoint(ep().with_cert("<local-if-ip6>2001:db8::5</local-if-ip6>"))))), 0);
    const std::vector<std::string> texts = error_texts(0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("2001:db8::5"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("IPv4"), std::string::npos) << texts[0];
}

TEST_F(BovpnGatewayValidator, DynamicMainModePeersConflictWithAnEnabledL2tp) {
    // The section is stored with enabled set to 1, which is the condition for the conflict in the
    // first row.
    open_with("", "", "<l2tp-list><l2tp><name>L2TP</name><enabled>1</enabled></l2tp></l2tp-list>");
    const std::string dynamic = endpoint(ep().with_peer("Any").with_id("10.9.9.1"));
    // All three rows have the peer Any. Changing main mode to aggressive, or the endpoint to
    // IKEv2, is enough to be accepted, so the conflict needs main mode and an endpoint that is not
    // IKEv2 together.
    run({
        {"main mode, dynamic peer", gateway(gw().with_endpoints(dynamic).with_action(action(2))),
         {"#512", "Using Main mode with a dynamic peer IP address conflicts with L2TP.Please use Aggresive mode or "
                  "disable L2TP"}},
        {"aggressive mode, dynamic peer", gateway(gw().with_endpoints(dynamic).with_action(action(4))), {}},
        {"main mode, dynamic IKEv2 peer",
         gateway(gw().with_endpoints(endpoint(ep().with_peer("Any").with_id("10.9.9.1").with_version("2")))
                     .with_action(action(2))),
         {}},
    });
}

TEST_F(BovpnGatewayValidator, EndpointsClashWithThoseOfOtherStoredGateways) {
    open_with();
    // These three are added directly so that they stay stored. Their peers end in 7, 20 and 30, so
    // a new endpoint shares a peer with only one of them and the gateway named in the message is
    // certain.
    ASSERT_EQ(add(gateway(gw().with_name("main").with_action(action(2)))), 0) << joined();
    ASSERT_EQ(add(gateway(gw().with_name("aggr").with_action(action(4)).with_endpoints(
                  endpoint(ep().with_peer("203.0.113.20").with_domain("peer.example.net"))))),
              0)
        << joined();
    ASSERT_EQ(add(gateway(gw().with_name("two").with_endpoints(
                  endpoint(ep().with_peer("203.0.113.30").with_version("2").with_domain("v2.example.net"))))),
              0)
        << joined();
    run({
        {"a main-mode gateway's interface and peer", gateway(gw()),
         {"#515", "Two gateway endpoints cannot use the same local gateway interface and remote gateway IP address. A "
                  "gateway endpoint in main, already uses these settings: Local gateway interface: Any-External; "
                  "Remote gateway IP address: 203.0.113.7."}},
        {"an aggressive gateway's interface, peer and ID",
         gateway(gw().with_endpoints(endpoint(ep().with_peer("203.0.113.20").with_domain("peer.example.net")))),
         {"#516", "In Aggressive mode, two gateway endpoints cannot use the same local gateway interface and remote "
                  "gateway ID.A gateway endpoint in aggr already uses these settings: Local gateway interface: "
                  "Any-External; Remote gateway IP address :203.0.113.20; Remote gateway ID:  peer.example.net."}},
        {"an aggressive gateway's interface and peer with another ID",
         gateway(gw().with_endpoints(endpoint(ep().with_peer("203.0.113.20").with_domain("other.example.net")))), {}},
        {"an IKEv2 endpoint's interface, peer and ID",
         gateway(gw().with_endpoints(endpoint(ep().with_peer("203.0.113.30").with_version("2").with_domain("v2.example.net")))),
         {"#543", "Two gateway endpoints cannot use the same local gateway interface and remote gateway ID.A gateway "
                  "endpoint in two already uses these settings: Local gateway interface: Any-External; Remote gateway "
                  "IP address :203.0.113.30; Remote gateway ID:  v2.example.net."}},
        {"an IKEv2 endpoint with another ID",
         gateway(gw().with_endpoints(endpoint(ep().with_peer("203.0.113.30").with_version("2").with_domain("v3.example.net")))),
         {}},
    });
    // A gateway updated with its own endpoints does not clash with them.
    mgmtapi_free_errs(0);
    // Its endpoint equals the stored one in interface and peer, which gave #515 for gw1 above. The
    // update passes only if the gateway being replaced is left out of the comparison.
    EXPECT_EQ(mgmtapi_update(0, (std::string(kList) + "/abs-ike-policy-group[name='main']").c_str(),
                             gateway(gw().with_name("main").with_action(action(2))).c_str()),
              0)
        << joined();
}

TEST_F(BovpnGatewayValidator, ModemFailoverNeedsTheModemAndAnExternalInterface) {
    // This is the gateway's own wish for failover. The modem section given to open_with() is a
    // separate setting, and the wish is refused with #324 while that section is disabled.
    const std::string modem = "<modem>1</modem>";
    for (const char *enabled : {"0", "1"}) {
        SCOPED_TRACE(enabled);
        open_with("", std::string("<modem><debug>0</debug><enabled>") + enabled +
                          "</enabled><baud-rate>115200</baud-rate><retry-count>3</retry-count>"
                          "<speaker-volume>1</speaker-volume><dial-timeout>120</dial-timeout><idle-timeout>0</idle-timeout>"
                          "<mtu>1500</mtu><primary-dial>*99#</primary-dial><manual-dns>0</manual-dns>"
                          "<primary-dns>0.0.0.0</primary-dns><secondary-dns>0.0.0.0</secondary-dns></modem>");
        // With the modem off even a gateway with an external endpoint is refused, so the rows on
        // the choice of endpoint make sense only in the second pass.
        if (std::string(enabled) == "0") {
            run({{"the modem is off", gateway(gw().with_tail(modem)), {"#324"}}});
            continue;
        }
        // With the modem on, one external endpoint is enough. A further endpoint on the Modem
        // interface gives #553, and a gateway whose single endpoint is on Trusted gives #85
        // followed by #323.
        run({
            {"an external endpoint", gateway(gw().with_tail(modem)), {}},
            {"an endpoint on the modem besides an external one",
             gateway(gw().with_tail(modem).with_endpoints(endpoint(ep()) +
                                                          endpoint(ep().with_if("Modem").with_name("y").with_peer(
                                                              "203.0.113.8").with_cert("<local-modem>1</local-modem>")))),
             {"#553"}},
            {"no external endpoint",
             gateway(gw().with_tail(modem).with_endpoints(endpoint(ep().with_if("Trusted").with_cert(
                 "<local-modem>1</local-modem>")))),
             {"#85", "#323"}},
        });
    }
}

TEST_F(BovpnGatewayValidator, VirtualInterfaceAddressesAreCheckedOnlyForRouteBasedGateways) {
    const std::string member = "<member><name>A</name><ha1-ip>10.0.0.1</ha1-ip><ha1-netmask>255.255.255.0</ha1-netmask>"
                               "<ha2-ip>10.0.2.1</ha2-ip><ha2-netmask>255.255.255.0</ha2-netmask><mgmt-ip>172.16.0.1</mgmt-ip>"
                               "<mgmt-netmask>255.255.255.0</mgmt-netmask><priority>1</priority>"
                               "<member-id>1234567890123</member-id></member>";
    open_with("", "<cluster><enabled>0</enabled><mode>1</mode><ha1-dev-name>eth2</ha1-dev-name><ha2-dev-name>eth3</ha2-dev-name>"
                  "<ha2-enabled>1</ha2-enabled><cluster-id>1</cluster-id><progressive-vmac>1</progressive-vmac><member-list>" +
                      member + "</member-list></cluster>");
    const std::string vif_on = "<use-vif>1</use-vif>";
    auto with_vif = [&](const std::string &local, const std::string &remote, const std::string &tail) {
        return gateway(gw().with_tail(tail).with_endpoints(endpoint(ep().with_if("External").with_vif(vif(local, remote)))));
    };
    const char *const kPairhold = "The local IP address is already used as a Pairhold interface IP address. You must "
                                  "use a different address.";
    // For the cluster addresses the explaining text comes before the number. The local address is
    // tried against the interface address and the remote one against the management address, with
    // the other end free in both rows.
    run({
        {"one address for both ends", with_vif("10.5.0.1", "10.5.0.1", vif_on), {"#376"}},
        {"one address, not route-based", with_vif("10.5.0.1", "10.5.0.1", ""), {}},
        {"a cluster interface address", with_vif("10.0.2.1", "10.5.0.2", vif_on), {kPairhold, "#407"}},
        {"a cluster management peer address", with_vif("10.5.0.1", "172.16.0.1", vif_on),
         {"The peer IP address is already used as a Pairhold management IP address. You must use a different address.",
          "#410"}},
        {"free addresses", with_vif("10.5.0.1", "10.5.0.2", vif_on), {}},
    });
}

TEST_F(BovpnGatewayValidator, AStoredVirtualAddressStaysWhileADnatRuleWithoutSourceNeedsIt) {
    // The two passes differ only in the rule's nat-ip, so the changed outcome can come from
    // nothing else.
    for (const char *nat_ip : {"", "<nat-ip>10.0.1.5</nat-ip>"}) {
        SCOPED_TRACE(nat_ip);
        // The stored endpoint of that name with both addresses.
        open_with(std::string("<dnat-list><dnat><from-alias>Any</from-alias><to-alias>x</to-alias>") + nat_ip +
                      "</dnat></dnat-list>",
                  "", "",
                  "<ike-policy-list>" + endpoint(ep().with_if("External").with_vif(vif("10.5.0.1", "10.5.0.2"))) +
                      "</ike-policy-list>");
        // Keeps the local address and drops the remote one. Its endpoint has the default name x,
        // as do the stored endpoint and the rule's to-alias, and this shared name links the three.
        const std::string cleared =
            gateway(gw().with_tail("<use-vif>1</use-vif>").with_endpoints(endpoint(ep().with_if("External").with_vif(vif("10.5.0.1", "")))));
        if (*nat_ip != '\0') {
            run({{"the rule has a source address", cleared, {}}});
            continue;
        }
        run({{"the rule has no source address", cleared,
              {"You cannot disable the virtual-ip for bovpn-vif x. This virtual interface is used in a dynamic NAT rule "
               "(from Any to x) that is not configured with a source IP address.",
               "#405"}}});
    }
}

TEST_F(BovpnGatewayValidator, WeakTransformsAreNotedAndAccepted) {
    open_with();
    // Only the first transform, 5/2/14, is the weak one; 7/4/14 beside it must add no note. run()
    // does not compare the messages of accepted gateways, so the call is made directly and the
    // messages are read afterwards.
    ASSERT_EQ(add(gateway(gw().with_action(action(0, transform(5, 2, 14) + transform(7, 4, 14))))), 0) << joined();
    int notes = 0;
    for (const std::string &t : trace())
        notes += t == "Weak IKE Phase-1 algorithm set enc=5 auth=2 dh=14 vpn_type=bovpn session=0";
    EXPECT_EQ(notes, 1) << joined();
}

TEST_F(BovpnGatewayValidator, KeysNeverReachTheMessagesOfARefusal) {
    cipher_scope cipher;
    open_with();
    const std::string key(200, 'k');  // longer than a key may be
    EXPECT_REFUSED_WITHOUT_TRACE(add(gateway(gw().with_psk("<psk>" + key + "</psk>"))));
    // Looks for 40 of the 200 letters, so a message quoting a shortened key of that length would
    // be caught as well.
    EXPECT_EQ(joined().find(std::string(40, 'k')), std::string::npos) << joined();
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(add(gateway(gw().with_psk("<psk>0xsecretkey</psk><psk-hex>1</psk-hex>"))));
    // Searched without the leading 0x, so the key is found even if a message quotes it with the
    // prefix removed.
    EXPECT_EQ(joined().find("secretkey"), std::string::npos) << joined();
}

TEST_F(BovpnGatewayValidator, AWholeListIsCheckedGatewayByGatewayAndDeletesPass) {
    open_with();
    const std::string good = gateway(gw().with_name("a")), bad = gateway(gw().with_name("b").with_psk(
                                                               "<psk>0x1f</psk><psk-hex>1</psk-hex>"));
    // The faulty gateway comes second, so `a` has already been found good when `b` is refused. The
    // call must still leave nothing of `a` behind, and the messages are those of `b` alone.
    EXPECT_REFUSED_WITHOUT_TRACE(add("<abs-ike-policy-group-list>" + good + bad + "</abs-ike-policy-group-list>"));
    EXPECT_EQ(trace(), (std::vector<std::string>{"#594", kHex}));
    mgmtapi_free_errs(0);
    ASSERT_EQ(add("<abs-ike-policy-group-list>" + good + "</abs-ike-policy-group-list>"), 0) << joined();
    // A gateway is deleted through its object; the validator never stops it.
    EXPECT_EQ(mgmtapi_delete(0, (std::string(kList) + "/abs-ike-policy-group[name='a']").c_str()), 0) << joined();
    // Looks in another list than the one the gateway was added to: deleting the gateway must leave
    // no group there either.
    EXPECT_EQ(count("/profile/ike-policy-group-list/ike-policy-group"), 0);
}
