// WireGuard interfaces and peers through the C interface: the objects an
// interface owns (interface entry, service, allow policy membership,
// negotiation policy) through add, update and delete; peers with their
// enciphered pre-shared key; refused writes that leave no trace.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "mgmtapi/bindings/wireguard_peer_list.h"
#include "wireguard_fixture.h"

namespace {

// List paths are the targets of adds. They also serve an update whose fragment alone has to say
// which peer is meant.
const char *const kInterfaces = "/profile/wireguard-interface-list";
const char *const kPeers = "/profile/wireguard-peer-list";
// Names one interface, so this path serves for update, delete and counting alike.
const char *const kVpn = "/profile/wireguard-interface-list/wireguard-interface[name='WireGuard VPN']";
// Matches the entry by its name, by its item type and by the reference back to the WireGuard
// interface. An entry of the same name but another kind therefore counts as 0.
const char *const kEntry = "/profile/interface-list/interface[name='WireGuard VPN' and if-item-list/item/item-type=15 "
                           "and if-item-list/item/wireguard-if='WireGuard VPN']";
// Protocol 17 is UDP. The member conditions sit in one predicate, so a single member has to
// satisfy both.
const char *const kService = "/profile/service-list/service[name='WireGuard VPN' and property=16 and "
                             "service-item/member[type=1 and protocol=17]]";
// The policy has to carry the interface's name and also run the service of that name. A policy
// pointing at another service counts as 0.
const char *const kNegotiation = "/profile/abs-policy-list/abs-policy[name='WireGuard VPN' and service='WireGuard VPN']";

// Opens a configuration without any WireGuard interface added by the fixture itself. The add
// helpers submit fragments to the list paths, and WireguardValidators inherits them for its own
// setup.
class WireguardObjects : public AbsObjectTest {
protected:
    // The snapshot is taken after open(), so it holds the configuration as loaded and can later be
    // compared with the result of a rolled back add. WireguardValidators replaces this method and
    // doesn't fill the snapshot.
    void SetUp() override {
        AbsObjectTest::SetUp();
        open(policy_fixture::configuration() + wg::appliance_interfaces(), wg::system_sections());
        initial_ = saved();
    }

    // Default arguments describe the interface 'WireGuard VPN' on device wg0 with port 51820,
    // which the constants above expect. The result is 0 on success and -1 on refusal.
    int add_interface(const wg::interface_args &args = {}) { return mgmtapi_add(0, kInterfaces, wg::interface(args).c_str(), -1); }
    int add_peer(const wg::peer_args &args = {}) { return mgmtapi_add(0, kPeers, wg::peer(args).c_str(), -1); }
    // Reads the single-port element. A service defined by a start and end port, like Game in the
    // validator fixture, has no such element.
    std::string port_of_service() {
        return get("/profile/service-list/service[name='WireGuard VPN']/service-item/member/server-port/text()");
    }
    // The WireGuard interface is a member of both allow policies.
    bool member_of_allow_policies() {
        // The alias names are read from the policies instead of being assumed, so the check
        // follows the reference that the policy really holds. The interface is a source of the
        // incoming policy and a destination of the outgoing one.
        std::string in = get("/profile/abs-policy-list/abs-policy[name='Wireguard-BOVPN-Allow.in']/from-alias-list/alias/text()");
        std::string out = get("/profile/abs-policy-list/abs-policy[name='Wireguard-BOVPN-Allow.out']/to-alias-list/alias/text()");
        // Exactly one member is required in both aliases, so a membership written twice fails just
        // like a missing one.
        return count("/profile/alias-list/alias[name='" + in + "']/alias-member-list/alias-member[interface='WireGuard VPN']") == 1 &&
               count("/profile/alias-list/alias[name='" + out + "']/alias-member-list/alias-member[interface='WireGuard VPN']") == 1;
    }
    // Saved configuration before the test's first write, for comparison after a failed add.
    std::string initial_;
};

TEST_F(WireguardObjects, AnEnabledInterfaceOwnsItsEntryServiceMembershipAndNegotiationPolicy) {
    ASSERT_EQ(add_interface(), 0) << messages();
    EXPECT_EQ(count(kVpn), 1);
    EXPECT_EQ(count(kEntry), 1);
    EXPECT_EQ(count(kService), 1);
    EXPECT_EQ(port_of_service(), "51820");
    EXPECT_TRUE(member_of_allow_policies());
    EXPECT_EQ(count(kNegotiation), 1);
    // The policy refers to its source through an alias, so the alias name has to be looked up
    // first. With default arguments that alias holds Any-External.
    std::string from = get("/profile/abs-policy-list/abs-policy[name='WireGuard VPN']/from-alias-list/alias/text()");
    EXPECT_EQ(count("/profile/alias-list/alias[name='" + from + "']/alias-member-list/alias-member[alias-name='Any-External']"), 1);
    // Each write of the call is in the change log, the interface's own as an add.
    EXPECT_NE(change_log().find("wireguard-interface-list"), std::string::npos);

    // Deleting it takes every derived object.
    ASSERT_EQ(mgmtapi_delete(0, kVpn), 0) << messages();
    // Counts cannot be negative, so a sum of 0 proves that entry, service and policy are all gone.
    EXPECT_EQ(count(kEntry) + count(kService) + count(kNegotiation), 0);
    // The prefix covers both the .in and the .out policy. With the only member removed, the
    // policies themselves go and not just the membership.
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[starts-with(name, 'Wireguard-BOVPN')]"), 0);
    EXPECT_EQ(count("/profile/wireguard-interface-list/wireguard-interface"), 0);
}

// Walks one interface through disabled, enabled and disabled again, because an add and an update
// reach the same state by different writes. The port changes at both updates to show when the
// service follows it.
TEST_F(WireguardObjects, DisablingDropsPolicyAndMembershipAndKeepsServiceAndEntry) {
    wg::interface_args off;
    off.enabled = 0;
    ASSERT_EQ(add_interface(off), 0) << messages();
    EXPECT_EQ(count(kEntry), 1);
    EXPECT_EQ(count(kService), 1);
    EXPECT_EQ(count(kNegotiation), 0);
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[starts-with(name, 'Wireguard-BOVPN')]"), 0);

    // The port changes in the same update that enables the interface: the service made with 51820
    // has to move to 51900, while the policies are created anew.
    wg::interface_args on;
    on.port = 51900;
    ASSERT_EQ(mgmtapi_update(0, kVpn, wg::interface(on).c_str()), 0) << messages();
    EXPECT_EQ(port_of_service(), "51900");
    EXPECT_TRUE(member_of_allow_policies());
    EXPECT_EQ(count(kNegotiation), 1);

    // Disabling with a new port splits the two values: the interface record takes 52000 while its
    // service stays at 51900.
    off.port = 52000;
    ASSERT_EQ(mgmtapi_update(0, kVpn, wg::interface(off).c_str()), 0) << messages();
    EXPECT_EQ(count(kNegotiation), 0);
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[starts-with(name, 'Wireguard-BOVPN')]"), 0);
    EXPECT_EQ(count(kEntry), 1);
    EXPECT_EQ(port_of_service(), "51900") << "a disabled interface's service keeps its port";
    // Both conditions are in one predicate, so the stored record has to carry the disabled state
    // and the new port together.
    EXPECT_EQ(count(std::string(kVpn) + "[enabled=0 and port=52000]"), 1);
}

TEST_F(WireguardObjects, RefusedInterfaceWritesLeaveNoTrace) {
    ASSERT_EQ(add_interface(), 0) << messages();
    // A second interface on the same tunnel device.
    wg::interface_args second;
    // Name, type, tunnel address and port all differ from the first interface. Only the device wg0
    // is shared, so the refusal can have no other cause among these values.
    second.name = "WireGuard Mobile VPN";
    second.vpn_type = 2;
    second.tunnel = "10.7.0.1";
    second.port = 51821;
    EXPECT_REFUSED_WITHOUT_TRACE(add_interface(second));
    EXPECT_TRUE(has_error(0, "wgvpn wireguard tunnel interface 'wg0' already exists"));
    // The same name again.
    EXPECT_REFUSED_WITHOUT_TRACE(add_interface());
    // An interface with peers cannot go.
    ASSERT_EQ(add_peer(), 0) << messages();
    // The peer added just before refers to this interface. Removing the interface would leave that
    // peer pointing at nothing.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, kVpn));
    EXPECT_TRUE(has_error(0, "wgvpn cannot delete wireguard interface: 'WireGuard VPN', when peer object(s) exist"));
}

TEST_F(WireguardObjects, ListeningInterfacesAreTheNegotiationPolicySources) {
    wg::interface_args args;
    // Two sources are given, so the test also shows that the list is carried over in full and not
    // just its first entry.
    args.listening = "<listening-if-list><listening-if>Any-External</listening-if><listening-if>Any-Optional</listening-if>"
                     "</listening-if-list>";
    ASSERT_EQ(add_interface(args), 0) << messages();
    std::string from = get("/profile/abs-policy-list/abs-policy[name='WireGuard VPN']/from-alias-list/alias/text()");
    EXPECT_EQ(count("/profile/alias-list/alias[name='" + from + "']/alias-member-list/alias-member[alias-name='Any-External']"), 1);
    EXPECT_EQ(count("/profile/alias-list/alias[name='" + from + "']/alias-member-list/alias-member[alias-name='Any-Optional']"), 1);
    // The listening interfaces affect the From side only. The To side is a separate alias with its
    // own fixed member.
    std::string to = get("/profile/abs-policy-list/abs-policy[name='WireGuard VPN']/to-alias-list/alias/text()");
    EXPECT_EQ(count("/profile/alias-list/alias[name='" + to + "']/alias-member-list/alias-member[alias-name='Kelbryn']"), 1);
}

TEST_F(WireguardObjects, AnInterfaceWithoutItsServiceCannotBeDeleted) {
    ASSERT_EQ(add_interface(), 0) << messages();
    // The negotiation policy still runs the service, so it can neither be
    // deleted nor renamed: it is renamed out of the interface's way with
    // validation off.
    const char *service = "/profile/service-list/service[name='WireGuard VPN']";
    // The whole stored service is fetched and only its name is changed, so the update hands back
    // the other values unaltered. The replaced text, tags included, is 26 characters long.
    std::string renamed = get(service);
    renamed.replace(renamed.find("<name>WireGuard VPN</name>"), 26, "<name>Elsewhere</name>");
    // The variable is set for this one direct write and removed before the delete, which has to
    // run with validation on for its refusal to mean anything.
    setenv("SKIP_VALIDATION", "1", 1);
    ASSERT_EQ(mgmtapi_update_direct(0, service, renamed.c_str()), 0) << messages();
    unsetenv("SKIP_VALIDATION");
    // Drops messages left by the preparation, so the error looked for below can only come from the
    // delete.
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, kVpn));
    EXPECT_TRUE(has_error(0, "wgvpn delete of service(WireGuard VPN) failed")) << messages();
    // A failed delete has to restore the objects it had already removed. Otherwise the interface
    // would remain enabled without its negotiation policy.
    EXPECT_EQ(count(kNegotiation), 1) << "the policy stays with the interface";
}

TEST_F(WireguardObjects, AFailureHalfWayTakesBackEveryEarlierWrite) {
    // The negotiation policy is written last; refusing it must take back the
    // interface, its entry, its service and the allow policies.
    refuse_writes_into("abs-policy-list");
    // The log is compared as well as the configuration: a rollback that restored the data but left
    // its writes in the log would report changes that didn't last.
    std::string before_log = change_log();
    EXPECT_EQ(add_interface(), -1);
    EXPECT_EQ(saved(), initial_);
    EXPECT_EQ(change_log(), before_log);
}

TEST_F(WireguardObjects, PeersKeepTheirKeyEnciphered) {
    // Lives until the end of the test, so the writes and the calls of enciphered() below all fall
    // within its scope.
    cipher_scope cipher;
    ASSERT_EQ(add_interface(), 0) << messages();
    wg::peer_args p;
    p.psk = wg::key(77);
    ASSERT_EQ(add_peer(p), 0) << messages();
    const char *stored = "/profile/wireguard-peer-list/wireguard-peer[name='p1']/psk/text()";
    // The comparison relies on enciphered() giving the same text for the same key each time, which
    // the checks after the update rely on too.
    EXPECT_EQ(get(stored), enciphered(p.psk));
    // The clear key must not show up in messages, even after a successful add.
    EXPECT_EQ(messages().find(p.psk), std::string::npos);

    // The stored form given back stays as it is.
    wg::peer_args same = p;
    // A caller that reads a peer and writes it back submits the enciphered text. It has to be
    // recognised as such, because enciphering it again would change the stored key.
    same.psk = enciphered(p.psk);
    ASSERT_EQ(mgmtapi_update(0, "/profile/wireguard-peer-list/wireguard-peer[name='p1']", wg::peer(same).c_str()), 0)
        << messages();
    EXPECT_EQ(get(stored), enciphered(p.psk));

    // Another text that is no key is refused.
    wg::peer_args bad = p;
    // This text is neither a clear key nor the stored enciphered form, so it must not be taken for
    // either.
    bad.psk = "not-a-key";
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_update(0, "/profile/wireguard-peer-list/wireguard-peer[name='p1']", wg::peer(bad).c_str()));
    EXPECT_TRUE(has_code(0, 617));

    // A peer without a key stores none.
    wg::peer_args plain;
    // Name, tunnel and public key all differ from p1, which leaves the missing pre-shared key as
    // the point under test.
    plain.name = "p2";
    plain.tunnel = "10.8.0.3";
    plain.public_key = wg::key(3);
    ASSERT_EQ(add_peer(plain), 0) << messages();
    // The element itself is absent. An empty psk element would count as 1 here.
    EXPECT_EQ(count("/profile/wireguard-peer-list/wireguard-peer[name='p2']/psk"), 0);

    ASSERT_EQ(mgmtapi_delete(0, "/profile/wireguard-peer-list/wireguard-peer[name='p2']"), 0) << messages();
    EXPECT_EQ(count("/profile/wireguard-peer-list/wireguard-peer"), 1);
    // p2 is already gone, so a second delete is an error and not a silent success.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/wireguard-peer-list/wireguard-peer[name='p2']"));
}

TEST_F(WireguardObjects, AnUpdateWithoutANameFindsThePeerByItsTunnelAddress) {
    ASSERT_EQ(add_interface(), 0) << messages();
    ASSERT_EQ(add_peer(), 0) << messages();
    // Only the name differs from the stored p1; the tunnel address stays at its default.
    wg::peer_args renamed;
    renamed.name = "branch";
    // The path names the list and not a peer, so the fragment has to identify its target. No
    // stored peer is called 'branch', and the match comes from the tunnel address.
    ASSERT_EQ(mgmtapi_update(0, kPeers, ("<wireguard-peer-list>" + wg::peer(renamed) + "</wireguard-peer-list>").c_str()), 0)
        << messages();
    // One 'branch' and no 'p1' together show that the record was renamed. An added second peer
    // would leave p1 in place.
    EXPECT_EQ(count("/profile/wireguard-peer-list/wireguard-peer[name='branch']"), 1);
    EXPECT_EQ(count("/profile/wireguard-peer-list/wireguard-peer[name='p1']"), 0);
}

TEST_F(WireguardObjects, APeerListStopsAtARepeatedNameAndKeepsNothing) {
    ASSERT_EQ(add_interface(), 0) << messages();
    // Both peers keep the default name 'p1'. The second gets its own tunnel and key, so the name
    // is the only clash.
    wg::peer_args first, again;
    again.tunnel = "10.8.0.9";
    again.public_key = wg::key(5);
    std::string list = "<wireguard-peer-list>" + wg::peer(first) + wg::peer(again) + "</wireguard-peer-list>";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kPeers, list.c_str(), -1));
    EXPECT_TRUE(has_code(0, 71));
    // The first peer was valid by itself, yet it goes too: the list is accepted or refused as a
    // whole.
    EXPECT_EQ(count("/profile/wireguard-peer-list/wireguard-peer"), 0);
    // What was taken back holds no address: the same peer now goes in.
    EXPECT_EQ(add_peer(first), 0) << messages();
}

TEST_F(WireguardObjects, AddressesFollowThePeersThroughUpdateAndDelete) {
    ASSERT_EQ(add_interface(), 0) << messages();
    ASSERT_EQ(add_peer(), 0) << messages();
    wg::peer_args other;
    other.name = "p2";
    other.public_key = wg::key(2);
    EXPECT_REFUSED_WITHOUT_TRACE(add_peer(other));  // p1 holds 10.8.0.2
    wg::peer_args moved;
    moved.tunnel = "10.8.0.7";
    ASSERT_EQ(mgmtapi_update(0, "/profile/wireguard-peer-list/wireguard-peer[name='p1']", wg::peer(moved).c_str()), 0)
        << messages();
    ASSERT_EQ(add_peer(other), 0) << messages();
    other.name = "p3";
    other.tunnel = "10.8.0.7";
    // p2 is now stored with wg::key(2), so p3 needs another key for the address to be its only
    // conflict.
    other.public_key = wg::key(3);
    EXPECT_REFUSED_WITHOUT_TRACE(add_peer(other));
    ASSERT_EQ(mgmtapi_delete(0, "/profile/wireguard-peer-list/wireguard-peer[name='p1']"), 0) << messages();
    // The same arguments that were just refused now succeed, because deleting p1 released
    // 10.8.0.7.
    EXPECT_EQ(add_peer(other), 0) << messages();
}

// The handler writes the peer's record as it stands: the configuration and
// the change log are what a direct add of the record's encoded text leaves.
TEST_F(WireguardObjects, APeerIsStoredAndLoggedAsItsEncodedRecord) {
    // One peer leaves the optional parts at their defaults, and the other has an endpoint and two
    // resources. The second resource has no prefix length and distance 0, which covers how such
    // values are encoded.
    wg::peer_args plain, full;
    plain.name = "p2";
    plain.tunnel = "10.8.0.3";
    plain.public_key = wg::key(3);
    full.name = "p3";
    full.tunnel = "10.8.0.4";
    full.public_key = wg::key(4);
    full.endpoint = "203.0.113.9";
    full.resources = {{"192.168.60.0/24", 2}, {"192.168.61.7", 0}};
    for (const wg::peer_args &p : {plain, full}) {
        const std::string fragment = wg::peer(p);
        // Adds the fragment to failure messages of this round, since both peers run through the
        // same assertions.
        SCOPED_TRACE(fragment);
        void *record = _mgmtapi_mem_alloc(sizeof(Wireguard_Peer_Type));
        ASSERT_NE(record, nullptr);
        // The fragment is decoded and encoded again to get the library's own form of the record.
        // The fixture's text may differ from it in ways that don't matter to the decoder but would
        // show in a comparison.
        ASSERT_EQ(_mgmtapi_xml2c(wireguard_peer_decode, wireguard_peer_init, "wireguard-peer", fragment.c_str(),
                                 static_cast<int>(fragment.size()), record),
                  0);
        char *text = nullptr;
        ASSERT_EQ(_mgmtapi_c2xml(wireguard_peer_encode, "wireguard-peer", record, &text, nullptr), 0);
        // The encoded text is copied before its buffer is released, as it is used in both passes
        // below.
        const std::string encoded = text;
        mgmtapi_free(text);
        std::string stored[2], log[2];
        // Pass 0 adds the encoded text directly, and pass 1 sends the original fragment through
        // the handler. The pass number is also the index of the results.
        for (int handler = 0; handler < 2; ++handler) {
            // Both passes start from a freshly opened, identical configuration. Without that the
            // second add would meet the peer of the first, and the log would hold both writes.
            mgmtapi_close(0);
            open(policy_fixture::configuration() + wg::appliance_interfaces() + wg::stored_wireguard(),
                 wg::system_sections());
            // The direct add starts at the first '<', which skips anything the encoder put in
            // front of the element.
            ASSERT_EQ(handler ? mgmtapi_add(0, kPeers, fragment.c_str(), -1)
                              : mgmtapi_add_direct(0, kPeers, encoded.c_str() + encoded.find('<'), -1),
                      0)
                << messages();
            stored[handler] = saved();
            log[handler] = change_log();
        }
        EXPECT_EQ(stored[1], stored[0]);
        EXPECT_EQ(log[1], log[0]);
        // Two logs that both missed the write would also be equal, so the peer's name has to
        // appear.
        EXPECT_NE(log[1].find(p.name), std::string::npos);
    }
}

}  // namespace

namespace {

// Adds services, a policy and an SSL VPN whose ports are already taken, then stores one WireGuard
// interface. The refusal tests need these objects to collide with.
class WireguardValidators : public WireguardObjects {
protected:
    void SetUp() override {
        // Calls the outer base directly and skips WireguardObjects::SetUp, because that would open
        // a different configuration.
        AbsObjectTest::SetUp();
        policy_fixture::lists l;
        // The first service occupies TCP port 8080, which refusals report as used by WebUI. Game
        // occupies UDP 30000 to 30010, so a port inside the range, such as 30005, has to be found
        // by comparison with both ends.
        l.services = "<service><name>QV-Olvestra-ZRN-WebUI</name><service-item><member><type>1</type><protocol>6</protocol>"
                     "<server-port>8080</server-port></member></service-item><idle-timeout>0</idle-timeout></service>"
                     "<service><name>Game</name><service-item><member><type>1</type><protocol>17</protocol>"
                     "<start-server-port>30000</start-server-port><end-server-port>30010</end-server-port></member>"
                     "</service-item><idle-timeout>0</idle-timeout></service>";
        // This enabled policy runs Game with source NAT, the case that the row for port 30005
        // tests.
        l.abs_policies = "<abs-policy><name>nat-game</name><service>Game</service><type>Firewall</type>"
                         "<enabled>true</enabled><firewall>Allow</firewall><policy-nat>snat-1</policy-nat></abs-policy>";
        open(policy_fixture::configuration(l) + wg::appliance_interfaces() + wg::sslvpn(), wg::system_sections());
        // From here on the name 'WireGuard VPN', device wg0 and port 51820 are in use.
        ASSERT_EQ(add_interface(), 0) << messages();
        mgmtapi_free_errs(0);
    }
    void TearDown() override {
        // Environment variables outlive a test within the process, so the key directory must not
        // carry over to the next one.
        unsetenv("MGMTAPI_WIREGUARD_KEY_DIR");
        if (!key_dir_.empty()) {
            // Works from the inside out, since rmdir removes only empty directories. The path is
            // empty for tests that made no key directory.
            unlink((key_dir_ + "/wg0/public").c_str());
            rmdir((key_dir_ + "/wg0").c_str());
            rmdir(key_dir_.c_str());
        }
        WireguardObjects::TearDown();
    }
    // A null text or a catalogue of 0 leaves that part unchecked. Texts have to match in full, and
    // text and code are searched for separately over all messages.
    void expect_reason(const char *what, const char *text, int catalogue) {
        std::vector<std::string> texts = error_texts(0);
        bool found_text = text == nullptr, found_code = catalogue == 0 || has_code(0, catalogue);
        for (const std::string &t : texts) found_text = found_text || t == text;
        EXPECT_TRUE(found_text && found_code) << what << "\n" << messages();
    }
    // Set by the test as soon as the directory exists, so TearDown removes it even when a later
    // assertion ends the test early.
    std::string key_dir_;
};

TEST_F(WireguardValidators, InterfaceFragmentsAreRefusedWithTheirReasons) {
    struct row {
        const char *what;
        wg::interface_args args;
        const char *text;
        int catalogue;
    };
    // Builds a mobile interface that shares no name, device, tunnel or port with the stored one.
    // The change runs last and overrides these values, so a row's refusal comes from the one value
    // it alters.
    auto with = [](auto change) {
        wg::interface_args a;
        a.name = "WireGuard Mobile VPN";
        a.vpn_type = 2;
        a.device = "wg1";
        a.tunnel = "10.7.0.1";
        a.port = 51821;
        change(a);
        return a;
    };
    // Where the text is null, as for device eth7, only the code is checked; where the code is 0,
    // as for the family, only the text is.
    std::vector<row> rows = {
        {"other name", with([](auto &a) { a.name = "Office"; }), "wgvpn invalid wireguard interface name 'Office'", 15},
        {"reserved port", with([](auto &a) { a.port = 4500; }),
         "wgvpn configured wireguard listening port 4500 is a reserved port", 611},
        {"port of the SSL VPN", with([](auto &a) { a.port = 8443; }), "The port 8443 is already used by SSLVPN.", 615},
        {"port of the other interface", with([](auto &a) { a.port = 51820; }),
         "The port 51820 is already used by WireGuard VPN.", 615},
        {"port of the web UI", with([](auto &a) { a.port = 8080; }), "The port 8080 is already used by WebUI.", 615},
        {"port of a source-NAT policy's service", with([](auto &a) { a.port = 30005; }),
         "The port 30005 is already used by Game.", 615},
        {"network tunnel address", with([](auto &a) { a.tunnel = "10.7.0.0/24"; }), "wgvpn tunnel-interface not host ip",
         612},
        {"device name", with([](auto &a) { a.device = "eth7"; }), nullptr, 613},
        {"device name digits", with([](auto &a) { a.device = "wgx"; }), "wgvpn tunnel interface name invalid 'wgx'", 613},
        {"family", with([](auto &a) { a.family = 2; }), "wgvpn invalid/incompatible tunnel-ifaddress", 0},
        {"address in use", with([](auto &a) { a.tunnel = "10.0.1.1"; }), "duplicate wgvpn tunnel-if-address exists", 609},
        {"loopback", with([](auto &a) { a.tunnel = "127.0.0.1"; }), "wgvpn invalid ip address 127.0.0.1", 616},
    };
    for (const row &r : rows) {
        // Messages of the previous row have to go, or this row could pass on a reason it didn't
        // cause.
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(add_interface(r.args));
        expect_reason(r.what, r.text, r.catalogue);
    }
    // The branch-office name with the mobile type, once that interface is gone.
    ASSERT_EQ(mgmtapi_delete(0, "/profile/wireguard-interface-list/wireguard-interface[name='WireGuard VPN']"), 0)
        << messages();
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(add_interface(with([](auto &a) { a.name = "WireGuard VPN"; })));
    expect_reason("BOVPN name of mobile type",
                  "wgvpn Incompatible vpn_type for wireguard interface name: WireGuard VPN, vpn type 2", 610);
    // Without an enabled external interface no interface can be enabled.
    ASSERT_EQ(mgmtapi_delete_direct(0, "/profile/interface-list/interface[name='External']"), 0);
    mgmtapi_free_errs(0);
    // The lambda changes nothing: the base arguments are refused here only because the external
    // interface has gone.
    EXPECT_REFUSED_WITHOUT_TRACE(add_interface(with([](auto &) {})));
    EXPECT_TRUE(has_code(0, 614)) << messages();
    // The same interface is accepted once disabled, so the missing external interface blocks
    // enabling and not storing.
    wg::interface_args off = with([](auto &a) { a.enabled = 0; });
    EXPECT_EQ(add_interface(off), 0) << messages();
}

TEST_F(WireguardValidators, PeerFragmentsAreRefusedWithTheirReasons) {
    wg::peer_args stored;
    stored.resources = {{"0.0.0.0/0", 1}, {"172.16.0.0/12", 3}};
    ASSERT_EQ(add_peer(stored), 0) << messages();
    struct row {
        const char *what;
        std::string fragment;
        const char *text;
        int catalogue;
    };
    // Returns finished text and not arguments, so that a row can also join several peers into a
    // list.
    auto peer = [](auto change) {
        wg::peer_args a;
        a.name = "p2";
        a.tunnel = "10.8.0.3";
        a.public_key = wg::key(2);
        change(a);
        return wg::peer(a);
    };
    std::vector<row> rows = {
        {"unknown interface", peer([](auto &a) { a.interface = "Nowhere"; }), "wgvpn interface 'Nowhere' not found", 100},
        {"public key of another peer", peer([](auto &a) { a.public_key = wg::key(1); }),
         "wgvpn peer public-key already used by 'p1'", 383},
        {"default route twice", peer([](auto &a) { a.resources = {{"0.0.0.0/0", 7}}; }),
         "wgvpn allowed-resource 0.0.0.0/0 already used by peer 'p1'", 609},
        {"route at the same distance", peer([](auto &a) { a.resources = {{"172.16.0.0/12", 3}}; }),
         "wgvpn allowed-resource '172.16.0.0/12' distance 3 already used by peer 'p1'", 609},
        {"tunnel of another peer", peer([](auto &a) { a.tunnel = "10.8.0.2"; }),
         "wgvpn peer tunnel-ip-address duplicate/in use", 609},
        {"tunnel outside the interface network", peer([](auto &a) { a.tunnel = "10.9.0.3"; }), nullptr, 0},
        {"two peers of one fragment with one key",
         "<wireguard-peer-list>" + peer([](auto &) {}) + peer([](auto &a) {
             // With its own name and tunnel, p3 shares only the key with p2. Neither is stored
             // yet, so the check has to compare the peers within the fragment.
             a.name = "p3";
             a.tunnel = "10.8.0.4";
         }) + "</wireguard-peer-list>",
         "wgvpn peer public-key already used by 'p2'", 383},
        {"network tunnel", peer([](auto &a) { a.tunnel = "10.8.0.0/24"; }), "wgvpn peer tunnel-interface not host ip", 0},
    };
    for (const row &r : rows) {
        mgmtapi_free_errs(0);
        if (std::string(r.what) == "tunnel outside the interface network") {
            // A host interface address with a host peer address: always one network.
            EXPECT_EQ(mgmtapi_add(0, kPeers, r.fragment.c_str(), -1), 0) << messages();
            // Later rows use the name p2 and its key again, so this accepted peer has to go first.
            ASSERT_EQ(mgmtapi_delete(0, "/profile/wireguard-peer-list/wireguard-peer[name='p2']"), 0);
            continue;
        }
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kPeers, r.fragment.c_str(), -1));
        expect_reason(r.what, r.text, r.catalogue);
    }
    // The same network at another distance is another route.
    EXPECT_EQ(mgmtapi_add(0, kPeers, peer([](auto &a) { a.resources = {{"172.16.0.0/12", 4}}; }).c_str(), -1), 0)
        << messages();
    // An update through an XPath naming the peer checks it as that peer.
    stored.resources = {{"0.0.0.0/0", 1}};
    // p1 submits its own key, tunnel and default route again. They must not count as used by
    // another peer, since their holder is the one being updated.
    EXPECT_EQ(mgmtapi_update(0, "/profile/wireguard-peer-list/wireguard-peer[name='p1']", wg::peer(stored).c_str()), 0)
        << messages();
}

TEST_F(WireguardValidators, APeerCannotUseTheInterfaceOwnKey) {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/wg-keys-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    key_dir_ = dir;
    ASSERT_EQ(mkdir((key_dir_ + "/wg0").c_str(), 0700), 0);
    {
        // The inner block closes the stream, which puts the key on disk before the check reads it.
        std::ofstream out(key_dir_ + "/wg0/public");
        // The file ends in a line break that is not part of the key, and the comparison has to
        // match in spite of it.
        out << wg::key(42) << "\n";
    }
    setenv("MGMTAPI_WIREGUARD_KEY_DIR", dir, 1);
    wg::peer_args p;
    p.public_key = wg::key(42);
    EXPECT_REFUSED_WITHOUT_TRACE(add_peer(p));
    EXPECT_TRUE(has_error(0, "wgvpn peer public-key matches local interface key on 'wg0'")) << messages();
    EXPECT_TRUE(has_code(0, 613));
    // The refusal names the device but must not repeat the key.
    EXPECT_EQ(messages().find(wg::key(42)), std::string::npos);
    // Any key other than the interface's own passes, which shows that the key file blocks just the
    // one value.
    p.public_key = wg::key(43);
    EXPECT_EQ(add_peer(p), 0) << messages();
}

TEST_F(WireguardValidators, AnIpv6PeerTunnelIsNotRefusedForItsNote) {
    // The stored interface holds the default name and device, so the one with another family can
    // only be added after it is gone.
    ASSERT_EQ(mgmtapi_delete(0, kVpn), 0) << messages();
    wg::interface_args dual;
    dual.family = 1;
    ASSERT_EQ(add_interface(dual), 0) << messages();
    wg::peer_args p;
    // The pool check leaves a message for a tunnel address that isn't IPv4. The add has to succeed
    // although that message exists.
    p.tunnel = "fd00::2";
    EXPECT_EQ(add_peer(p), 0) << messages();
}

}  // namespace
