// The cluster settings: two members at most, distinct names and addresses,
// cluster and management interfaces apart from each other and from BOVPN
// virtual interfaces, and the interface types and network modes a cluster
// can run with.
#include "../hooks/network_fixture.h"

namespace {

// Validation, update and delete address this one node, so a fragment is always a whole <cluster>,
// never a single member or setting.
const char *const kCluster = "/profile/system-parameters/cluster";

// Builds the dotted form: 24 shifts the ones left by 8, leaving 0xffffff00, which is
// 255.255.255.0. A prefix of 0 is handled apart because shifting a 32-bit value by 32 is
// undefined.
std::string mask(int prefix) {
    unsigned m = prefix == 0 ? 0 : 0xffffffffu << (32 - prefix);
    return std::to_string(m >> 24) + "." + std::to_string((m >> 16) & 255) + "." + std::to_string((m >> 8) & 255) +
           "." + std::to_string(m & 255);
}

struct member_spec {
    std::string name, ha1 = "10.0.0.1", ha2 = "10.0.2.1", mgmt = "172.16.0.1";
    int ha1_prefix = 24, ha2_prefix = 24, mgmt_prefix = 24;
    std::string ip6;
};

// An IPv6 address that is empty leaves its element out altogether, so a member has IPv4 management
// alone unless a row sets one.
std::string member(const member_spec &m) {
    return "<member>" + el("name", m.name) + el("ha1-ip", m.ha1) + el("ha1-netmask", mask(m.ha1_prefix)) +
           el("ha2-ip", m.ha2) + el("ha2-netmask", mask(m.ha2_prefix)) + el("mgmt-ip", m.mgmt) +
           el("mgmt-netmask", mask(m.mgmt_prefix)) + (m.ip6.empty() ? "" : el("mgmt-ip6", m.ip6)) +
           "<priority>1</priority><member-id>1234567890123</member-id></member>";
}

member_spec first() {
    member_spec m;
    m.name = "A";
    return m;
}
// Differs from first() in its name and in the last octet of each address, so the pair shares its
// subnets without sharing an address.
member_spec second() {
    member_spec m;
    m.name = "B";
    m.ha1 = "10.0.0.2";
    m.ha2 = "10.0.2.2";
    m.mgmt = "172.16.0.2";
    return m;
}

// Left as it is, this describes an enabled active/active pair with a backup link that is accepted
// over kInterfaces; a row states no more than its departure from it. Mode 1 is active/active and
// mode 0 active/passive.
struct cluster_spec {
    int enabled = 1, mode = 1, backup = 1;
    std::string ha1 = "eth2", ha2 = "eth3", mgmt = "eth1";
    std::vector<member_spec> members = {first(), second()};
};

// An empty management device leaves out its element instead of writing an empty one, which is how
// a row describes a cluster without that device. The other device names are written even when
// empty.
std::string cluster(const cluster_spec &c) {
    std::string out = "<cluster>" + el("enabled", std::to_string(c.enabled)) + el("mode", std::to_string(c.mode)) +
                      el("ha1-dev-name", c.ha1) + el("ha2-dev-name", c.ha2) +
                      (c.mgmt.empty() ? "" : el("mgmt-dev-name", c.mgmt)) + el("ha2-enabled", std::to_string(c.backup)) +
                      "<cluster-id>1</cluster-id><progressive-vmac>1</progressive-vmac><member-list>";
    for (const member_spec &m : c.members) out += member(m);
    return out + "</member-list></cluster>";
}

// Each call starts from a new default specification, so the change made for one row cannot reach
// another.
template <typename F>
std::string cluster_with(F change) {
    cluster_spec c;
    change(c);
    return cluster(c);
}

const std::string kInterfaces = net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal) +
                                net::physical("Trusted", 1, 1, 1, "192.168.1.1") + net::physical("Link1", 2) +
                                net::physical("Link2", 3);
const std::string kBovpn =
    "<ike-policy-list><ike-policy><name>gw1</name><virtual-if><local-ip>10.9.9.1</local-ip>"
    "<remote-ip>10.9.9.2</remote-ip></virtual-if></ike-policy></ike-policy-list>";

// The cluster that is stored when a row runs is disabled, so a refusal comes from the fragment and
// not from settings already in force.
const std::string kStored = cluster_with([](cluster_spec &c) { c.enabled = 0; });

// A positive refusal is a code that must be among the errors. A null text leaves the wording
// unchecked, so such a row rests on the refusal and its code.
struct row {
    const char *what;
    std::string fragment;
    int refusal;  // 0: accepted, -1: refused with the text alone
    const char *text;
};

class ClusterValidatorTest : public NetworkHookTest {
protected:
    // Replaces the session opened by SetUp or by an earlier row. The BOVPN interface and the
    // disabled cluster stay as they were; `system` is appended right behind the cluster, for
    // settings such as the transparent mode.
    void reopen(const std::string &interfaces, const std::string &system = "") {
        mgmtapi_close(0);
        open_network(interfaces, kBovpn, kStored + system);
    }
    void SetUp() override {
        NetworkHookTest::SetUp();
        open_network(kInterfaces, kBovpn, kStored);
    }
    // A row expected to pass is validated and not updated, so that its cluster does not become the
    // stored one and the rows after it still meet the disabled cluster. Storing accepted settings
    // has a test of its own further down.
    void check(const row &r) {
        SCOPED_TRACE(r.what);
        // Errors left by an earlier call could otherwise satisfy the search for this row's code or
        // text.
        mgmtapi_free_errs(0);
        if (r.refusal == 0) {
            EXPECT_EQ(mgmtapi_validate(0, kCluster, r.fragment.c_str()), 0) << messages();
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kCluster, r.fragment.c_str()));
            if (r.refusal > 0) {
                EXPECT_TRUE(has_code(0, r.refusal)) << messages();
            }
            if (r.text != nullptr) {
                EXPECT_TRUE(has_error(0, r.text)) << messages();
            }
        }
        mgmtapi_free_errs(0);
    }
};

TEST_F(ClusterValidatorTest, SettingsAndMembers) {
    const row rows[] = {
        {"an enabled active/active pair", cluster({}), 0, nullptr},
        {"one member", cluster_with([](cluster_spec &c) { c.members = {first()}; }), 0, nullptr},
        {"a disabled cluster skips the member addresses",
         cluster_with([](cluster_spec &c) {
             // Both members carry the same three addresses and differ in the name alone. Enabled,
             // such a pair would break the rules on repeated primary, backup and management
             // addresses tested below.
             c.enabled = 0;
             c.members = {first(), first()};
             c.members[1].name = "B";
         }),
         0, nullptr},
        {"the management device is the backup one, backup off",
         cluster_with([](cluster_spec &c) {
             // eth3 is still named as the backup device. With the backup link off it counts as
             // free; the row that leaves the link on is refused with 441 for the same device.
             c.backup = 0;
             c.mgmt = "eth3";
         }),
         0, nullptr},
        {"three members", cluster_with([](cluster_spec &c) { c.members = {first(), first(), second()}; }), 388,
         "Only support two cluster members."},
        {"a repeated name", cluster_with([](cluster_spec &c) { c.members[1].name = "A"; }), 71, "Duplicated A exists."},
        {"a primary address at the peer end of a virtual interface",
         cluster_with([](cluster_spec &c) { c.members[1].ha1 = "10.9.9.2"; }), 414,
         "The primary cluster IP address, 10.9.9.2, is already used as the peer IP address of a BOVPN virtual "
         "interface, gw1. You must use a different address."},
        {"a management address at the local end of a virtual interface",
         cluster_with([](cluster_spec &c) { c.members[0].mgmt = "10.9.9.1"; }), 413,
         "The management IP address, 10.9.9.1, is already used as the local IP address of a BOVPN virtual interface, "
         "gw1. You must use a different address."},
        {"a backup address at the local end, cluster disabled",
         cluster_with([](cluster_spec &c) {
             // Disabling the cluster does not lift this rule: an address taken by a virtual
             // interface is refused here, although the comparison between members is skipped for a
             // disabled cluster.
             c.enabled = 0;
             c.members[0].ha2 = "10.9.9.1";
         }),
         412, nullptr},
        {"management on the primary device", cluster_with([](cluster_spec &c) { c.mgmt = "eth2"; }), 441,
         "Pairhold management interface cannot be same with primary interface."},
        {"management on the backup device", cluster_with([](cluster_spec &c) { c.mgmt = "eth3"; }), 441,
         "Pairhold management interface cannot be same with backup interface."},
        {"primary and backup on one device", cluster_with([](cluster_spec &c) { c.ha2 = "eth2"; }), 441,
         "Pairhold primary interface cannot be same with backup interface."},
        {"the same primary address", cluster_with([](cluster_spec &c) { c.members[1].ha1 = "10.0.0.1"; }), 367,
         "Pairhold: the Primary cluster interface IP address,10.0.0.1/24 is already used in member, A"},
        {"primary addresses on two subnets", cluster_with([](cluster_spec &c) { c.members[1].ha1 = "10.0.1.2"; }),
         366,
         "Pairhold: the Primary cluster interface IP address,10.0.0.1/24 is not on the same subnet used by other "
         "member"},
        {"primary masks differ", cluster_with([](cluster_spec &c) { c.members[1].ha1_prefix = 16; }), 366, nullptr},
        {"the same backup address", cluster_with([](cluster_spec &c) { c.members[1].ha2 = "10.0.2.1"; }), 367,
         "Pairhold: the Backup cluster interface IP address,10.0.2.1/24 is already used in member, A"},
        {"the same backup address, backup off",
         cluster_with([](cluster_spec &c) {
             // The same address is refused with 367 when the backup link is on, as in the row
             // before.
             c.backup = 0;
             c.members[1].ha2 = "10.0.2.1";
         }),
         0, nullptr},
        {"a management address on the primary interface",
         cluster_with([](cluster_spec &c) { c.members[1].mgmt = "10.0.0.2"; }), 392,
         "Pairhold: the Pairhold management interface IP address, 10.0.0.2 is already used by Primary/Backup cluster "
         "interface"},
        {"the management interface's own address",
         cluster_with([](cluster_spec &c) { c.members[0].mgmt = "192.168.1.1"; }), 391,
         "Pairhold management IP address could not be the same as the management interface."},
        {"a management address on another interface's subnet",
         cluster_with([](cluster_spec &c) { c.members[0].mgmt = "10.0.1.5"; }), 393,
         "The Pairhold management IP address 10.0.1.5 cannot be on the same subnet of interface External."},
        {"one management address for both members",
         cluster_with([](cluster_spec &c) { c.members[1].mgmt = "172.16.0.1"; }), 368,
         "Pairhold: the Pairhold management interface IP address,172.16.0.1/24 is already used in member, A"},
        {"a member without a management address",
         cluster_with([](cluster_spec &c) {
             c.members[1].mgmt = "0.0.0.0";
             c.members[1].mgmt_prefix = 0;
         }),
         394, "IP address for Pairhold management interface is not defined on member B."},
        {"a management IPv6 address on an IPv4 interface",
         cluster_with([](cluster_spec &c) { c.members[0].ip6 = "2001:db8::1/64"; }), 389,
         "You cannot configure management IPv6 address of cluster member, since the interface is not enabled IPv6"},
        {"an enabled cluster without members", cluster_with([](cluster_spec &c) { c.members.clear(); }), -1,
         "An enabled Pairhold configuration needs at least one member."},
    };
    // All rows run in the one session from SetUp, so none of them may leave a change behind for
    // the next.
    for (const row &r : rows) check(r);
}

TEST_F(ClusterValidatorTest, WithoutManagementDeviceRefused) {
    // The reason is the configuration-version refusal of the release checks.
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_update(0, kCluster, cluster_with([](cluster_spec &c) { c.mgmt.clear(); }).c_str()));
}

// Here the fault lies in the stored interfaces or the transparent mode and not in the cluster
// fragment alone, so each row brings the configuration it needs. Several pairs send active/active
// and active/passive over the same interfaces to show that the mode decides.
TEST_F(ClusterValidatorTest, InterfacesTheModeCannotRunWith) {
    const std::string aggregated = net::aggregated("Bond", 1);
    const std::string wireless =
        "<interface><name>Air</name><property>0</property><if-item-list><item><item-type>7</item-type><wireless-if>"
        "<enable>1</enable><if-property>1</if-property></wireless-if></item></if-item-list></interface>";
    // The same four interfaces as kInterfaces, with the external one changed from a static to a
    // dynamic address, so the refusals that follow can be laid to that change.
    const std::string dynamic = net::physical("External", 0, 2, 1, "10.0.1.1", "<external-if><external-type>2</external-type><ddns>0</ddns></external-if>") +
                                net::physical("Trusted", 1, 1, 1, "192.168.1.1") + net::physical("Link1", 2) +
                                net::physical("Link2", 3);
    // Added behind the four standard interfaces under number 5, which none of them uses. It takes
    // no part in the cluster, and its IPv6 autoconfiguration still rules the cluster out.
    const std::string autoconf =
        net::physical("Auto6", 5, 1, 1, "10.0.5.1",
                      "<ip6-if><mtu>1500</mtu><external-if><external-type>1</external-type><autoconf>1</autoconf>"
                      "</external-if></ip6-if>");
    // Trusted, the management device, runs IPv4 and IPv6 here. Without this a member's IPv6
    // management address is refused with 389 before the types of the two members' addresses can
    // matter.
    const std::string dual = net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal) +
                             net::physical("Trusted", 1, 1, 1, "192.168.1.1", "<ip-node-type>IP4_6</ip-node-type>") +
                             net::physical("Link1", 2) + net::physical("Link2", 3);
    const std::string passive = cluster_with([](cluster_spec &c) { c.mode = 0; });
    struct case_row {
        std::string interfaces;
        std::string system;
        row check;
    };
    // Drop-in mode 0 is bridge mode, which is refused even with the cluster disabled. Mode 1 is
    // drop-in, which depends on the cluster mode: active/active gives 57 and active/passive is
    // accepted.
    const case_row rows[] = {
        {kInterfaces + aggregated, "",
         {"link aggregation, active/active", cluster({}), 342,
          "Pairhold active/active mode does not support the link aggregation interface type."}},
        {kInterfaces + aggregated, "", {"link aggregation, active/passive", passive, 0, nullptr}},
        {kInterfaces + wireless, "", {"an enabled wireless interface", cluster({}), 340, nullptr}},
        {dynamic, "",
         {"a dynamic external interface", cluster({}), 443,
          "Cluster active/active mode does not support the dynamic external interfaces External."}},
        {dynamic, "", {"a dynamic external interface, active/passive", passive, 0, nullptr}},
        {dynamic, "",
         {"a dynamic external management interface, active/passive",
          cluster_with([](cluster_spec &c) {
              // Active/passive accepts a dynamic external interface, as the row before shows, but
              // not as the management device: eth0 is External, so the refusal is 442.
              c.mode = 0;
              c.mgmt = "eth0";
          }),
          442, nullptr}},
        {kInterfaces + autoconf, "",
         {"IPv6 autoconfiguration", cluster({}), 508,
          "You cannot enable Pairhold because interface Auto6 uses IPv6 address autoconfiguration,  DHCPv6 client, or "
          "DHCPv6 client prefix delegation."}},
        {dual, "",
         {"IPv6 management beside IPv4 management",
          cluster_with([](cluster_spec &c) {
              // Member A keeps IPv6 management alone while B keeps IPv4 alone. Each has an
              // address, so the complaint is the mixture, 395, and not the missing address of 394.
              c.members[0].ip6 = "2001:db8::1/64";
              c.members[0].mgmt = "0.0.0.0";
              c.members[0].mgmt_prefix = 0;
          }),
          395, "Management IP addresses of all members must be configured with the same types of addresses."}},
        {dual, "",
         {"IPv6 management on both members",
          cluster_with([](cluster_spec &c) {
              // Both keep their IPv4 addresses as well, so the two members have the same types and
              // the pair is accepted.
              c.members[0].ip6 = "2001:db8::1/64";
              c.members[1].ip6 = "2001:db8::2/64";
          }),
          0, nullptr}},
        {kInterfaces, "<transparent-mode><drop-in-mode>0</drop-in-mode></transparent-mode>",
         {"bridge mode, cluster disabled", cluster_with([](cluster_spec &c) { c.enabled = 0; }), 21,
          "Bridge mode is not available in a Pairhold configuration."}},
        {kInterfaces, "<transparent-mode><drop-in-mode>1</drop-in-mode></transparent-mode>",
         {"drop-in mode, active/active", cluster({}), 57, "Only A/P mode is allowed in drop-in mode."}},
        {kInterfaces, "<transparent-mode><drop-in-mode>1</drop-in-mode></transparent-mode>",
         {"drop-in mode, active/passive", passive, 0, nullptr}},
    };
    for (const case_row &r : rows) {
        // The session is opened anew for every row, because the interfaces are part of the stored
        // configuration and cannot be sent along with the cluster fragment.
        reopen(r.interfaces, r.system);
        check(r.check);
    }
}

TEST_F(ClusterValidatorTest, AcceptedSettingsAreStored) {
    ASSERT_EQ(mgmtapi_update(0, kCluster, cluster({}).c_str()), 0) << messages();
    // The stored cluster had two members already, so two after the update means the list was
    // replaced; appending the new members would give four.
    EXPECT_EQ(count("/profile/system-parameters/cluster/member-list/member"), 2);
}

}  // namespace

namespace {

// A delete carries no fragment, and the validator judges nothing else, so it refuses and says so.
// The reason is checked because the refusal alone would not tell which check gave it.
TEST_F(ClusterValidatorTest, DeleteIsRefusedWithItsReason) {
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, kCluster));
    EXPECT_TRUE(has_error(0, "cluster_validate: the Pairhold settings cannot be checked without a fragment")) << messages();
}

}  // namespace
