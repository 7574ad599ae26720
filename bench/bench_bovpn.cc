// A branch-office tunnel added through its abstract object (mgmtapi_add at
// "/profile/abs-ipsec-action-list": a tunnel with two traffic pairs on an
// existing gateway), on configurations of 100, 500 and 2,000 stored tunnels
// with a gateway per four tunnels (500 gateways at 2,000 tunnels), each
// gateway stored as its IKE action, endpoint, peer address group and group,
// each tunnel as its abstract form, concrete action, four pair address
// groups and tunnel interface. Baseline: the bare validated adds of the same
// concrete objects the add makes (four address groups, the action, the
// stored tunnel and its interface). Each iteration's tunnel is deleted and
// committed outside the timed region.
// BovpnTunnelValidated is the same add against its baseline
// BovpnTunnelValidated_unvalidated, the add with SKIP_VALIDATION set (no
// schema check, no validator): what the validators of the tunnel and of the
// concrete objects it writes cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "handler_bench.h"
#include "instruction_count.h"
#include "mgmtapi/core/state/library.h"  // the validation counts
#include "ratio_reporter.h"

namespace {

std::string n(int i) { return std::to_string(i); }

std::string gateway_name(int g) { return "gw-" + n(g); }
std::string tunnel_name(int t) { return "tun-" + n(t); }
std::string peer_address(int g) { return "10.200." + n(g / 250) + "." + n(g % 250 + 1); }
std::string local_host(int t, int k) { return "10." + n(t / 250 % 100) + "." + n(t % 250) + "." + n(k + 1); }
std::string remote_net(int t, int k) { return "172." + n(16 + t / 250 % 16) + "." + n(t % 250) + "." + n(k * 128); }

std::string host_group(const std::string &name, const std::string &address) {
    return "<address-group><name>" + name + "</name><property>16</property><addr-group-member><member><type>1</type>"
           "<host-ip-addr>" + address + "</host-ip-addr></member></addr-group-member></address-group>";
}

std::string net_group(const std::string &name, const std::string &network) {
    return "<address-group><name>" + name + "</name><property>16</property><addr-group-member><member><type>2</type>"
           "<ip-network-addr>" + network + "</ip-network-addr><ip-mask>255.255.255.128</ip-mask></member>"
           "</addr-group-member></address-group>";
}

std::string ike_action(const std::string &name) {
    return "<ike-action><name>" + name + "</name><mode>0</mode><nat-t-config><nat-t-enabled>1</nat-t-enabled>"
           "<nat-t-keep-alive>20</nat-t-keep-alive><nat-t-from-port>4500</nat-t-from-port><nat-t-to-port>4500"
           "</nat-t-to-port><nat-t-udp-checksum-enabled>0</nat-t-udp-checksum-enabled></nat-t-config><pfs>0</pfs>"
           "<xauth>1</xauth><ike-transform><member><auth-method>1</auth-method><dh-group>14</dh-group>"
           "<encryp-algm>7</encryp-algm><auth-algm>4</auth-algm><lifetime>8</lifetime><life-length>0</life-length>"
           "</member></ike-transform></ike-action>";
}

std::string endpoint(const std::string &name, const std::string &peer) {
    return "<ike-policy><name>" + name + "</name><version>1</version><enabled>1</enabled><peer-addr>" + peer +
           "</peer-addr><ike-action>" + name + "_bo</ike-action><peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>" +
           peer + "</ip-addr></peer-auth><local-cert><local-id-type>1</local-id-type><local-id-data>198.51.100.1"
           "</local-id-data><local-if>External</local-if></local-cert><keep-alive-interval>30</keep-alive-interval>"
           "<keep-alive-max>3</keep-alive-max><dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure>"
           "<dpd-worry-metric>20</dpd-worry-metric><vpn-type>1</vpn-type><auto-start>1</auto-start></ike-policy>";
}

std::string policy_group(const std::string &name) {
    return "<ike-policy-group><name>" + name + "</name><property>0</property><version>1</version><enabled>1</enabled>"
           "<member-list><member><ike-policy>" + name + "</ike-policy></member></member-list></ike-policy-group>";
}

std::string abstract_address(const char *element, const char *type, const std::string &value) {
    return std::string("<") + element + "><type>" + type + "</type><value>" + value + "</value></" + element + ">";
}

std::string abstract_pairs(int t) {
    std::string out = "<local-remote-pair-list>";
    for (int k = 0; k < 2; ++k)
        out += "<local-remote-pair>" + abstract_address("local-addr", "Host IP", local_host(t, k)) +
               "<direction>bi-directional</direction>" +
               abstract_address("remote-addr", "Network IP", remote_net(t, k) + "/25") +
               "<one-to-one-nat-enabled>false</one-to-one-nat-enabled><dnat-enabled>false</dnat-enabled>"
               "</local-remote-pair>";
    return out + "</local-remote-pair-list>";
}

// The tunnel as a caller gives it.
std::string tunnel_fragment(int t, const std::string &name, const std::string &gateway) {
    return "<abs-ipsec-action><name>" + name + "</name><ike-policy>" + gateway + "</ike-policy>" + abstract_pairs(t) +
           "<allow-all-traffic>0</allow-all-traffic><abs-tunnel><name>" + name + "</name><ike-policy-group>" + gateway +
           "</ike-policy-group><dh-group>2</dh-group><ipsec-proposal><member>ESP-AES</member></ipsec-proposal>"
           "</abs-tunnel></abs-ipsec-action>";
}

struct stored_tunnel {
    std::string groups, action, tunnel, interface;
};

stored_tunnel stored_form(int t, const std::string &gateway) {
    const std::string name = tunnel_name(t);
    stored_tunnel s;
    std::string pairs;
    for (int k = 0; k < 2; ++k) {
        const std::string local = name + "." + n(k + 1) + ".tlc", remote = name + "." + n(k + 1) + ".trm";
        s.groups += host_group(local, local_host(t, k)) + net_group(remote, remote_net(t, k));
        pairs += "<local-remote-pair><local-addr>" + local + "</local-addr><remote-addr>" + remote +
                 "</remote-addr><direction>0</direction></local-remote-pair>";
    }
    s.action = "<ipsec-action><name>" + name + "</name><local-remote-pair-list>" + pairs +
               "</local-remote-pair-list><ike-policy-group>" + gateway + "</ike-policy-group><dh-group>2</dh-group>"
               "<ipsec-proposal><member>ESP-AES</member></ipsec-proposal><enabled>1</enabled></ipsec-action>";
    s.tunnel = "<abs-ipsec-action><name>" + name + "</name><enabled>1</enabled><ike-policy>" + gateway +
               "</ike-policy><ipsec-action>" + name + "</ipsec-action>" + abstract_pairs(t) +
               "<allow-all-traffic>0</allow-all-traffic></abs-ipsec-action>";
    s.interface = "<interface><name>" + name + "</name><description></description><property>16</property>"
                  "<if-item-list><item><item-type>4</item-type><ipsec-action>" + name +
                  "</ipsec-action></item></if-item-list></interface>";
    return s;
}

// Its routes are no stored tunnel's (10.99.249.x), as the route checks ask.
const int kNewTunnel = 1999999;
const int kGatewayOfNew = 7;

std::string make_configuration(int tunnels) {
    const int gateways = tunnels / 4;
    std::string groups, actions, endpoints, policy_groups, concrete, abstract, interfaces;
    for (int g = 0; g < gateways; ++g) {
        groups += host_group(peer_address(g), peer_address(g));
        actions += ike_action(gateway_name(g) + "_bo");
        endpoints += endpoint(gateway_name(g), peer_address(g));
        policy_groups += policy_group(gateway_name(g));
    }
    for (int t = 0; t < tunnels; ++t) {
        stored_tunnel s = stored_form(t, gateway_name(t % gateways));
        groups += s.groups;
        concrete += s.action;
        abstract += s.tunnel;
        interfaces += s.interface;
    }
    const std::string lists[][2] = {
        {"policy/address-group-list.xsd", "<address-group-list>" + groups + "</address-group-list>"},
        {"vpn/ipsec-action-list.xsd", "<ipsec-action-list>" + concrete + "</ipsec-action-list>"},
        {"vpn/abs-ipsec-action-list.xsd", "<abs-ipsec-action-list>" + abstract + "</abs-ipsec-action-list>"},
        {"network/interface-list.xsd", "<interface-list>" + interfaces + "</interface-list>"},
        {"vpn/ike-policy-group-list.xsd", "<ike-policy-group-list>" + policy_groups + "</ike-policy-group-list>"},
    };
    std::string t = "<profile><system-parameters><multi-wan><tcp-sticky-timer>0</tcp-sticky-timer><udp-sticky-timer>0"
                    "</udp-sticky-timer><others-sticky-timer>0</others-sticky-timer><failback-grace-period>0"
                    "</failback-grace-period><algorithm>0</algorithm></multi-wan><monitord/><route/></system-parameters>"
                    "<alias-list/><nat-list/>";
    for (const auto &list : lists) {
        bench::require_valid(list[0], list[1]);
        t += list[1];
    }
    t += "<ike-action-list>" + actions + "</ike-action-list><ike-policy-list>" + endpoints +
         "</ike-policy-list><ipsec-proposal-list><ipsec-proposal><name>ESP-AES</name><type>1</type><esp-transform>"
         "<member><encryp-algm>12</encryp-algm><auth-algm>5</auth-algm></member></esp-transform></ipsec-proposal>"
         "</ipsec-proposal-list><abs-policy-list/><policy-list/><vpn-route/></profile>";
    return t;
}

const std::string &configuration(int tunnels) {
    static std::map<int, std::string> made;
    std::string &text = made[tunnels];
    if (text.empty()) text = make_configuration(tunnels);
    return text;
}

int size_of(const benchmark::State &state) { return static_cast<int>(state.range(0)); }

// Schema checks and row walks per timed add, next to the time.
struct validation_counts {
    benchmark::State &state;
    const unsigned long schemas = library().schema_validations, walks = library().feature_validations;
    unsigned long cleanup_schemas = 0, cleanup_walks = 0;
    // What the untimed clean-up of one iteration validates is left out.
    template <class F> void untimed(F &&clean_up) {
        const unsigned long s = library().schema_validations, w = library().feature_validations;
        clean_up();
        cleanup_schemas += library().schema_validations - s;
        cleanup_walks += library().feature_validations - w;
    }
    ~validation_counts() {
        const double runs = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1;
        state.counters["schemas"] = (library().schema_validations - schemas - cleanup_schemas) / runs;
        state.counters["row_walks"] = (library().feature_validations - walks - cleanup_walks) / runs;
    }
};

// "Name/tunnels:N", as the console names a benchmark of one size.
std::string sized(const char *name, const benchmark::State &state) {
    return std::string(name) + "/tunnels:" + n(size_of(state));
}

const char *const kList = "/profile/abs-ipsec-action-list";
const std::string kNewName = tunnel_name(kNewTunnel);
const std::string kNewXpath = std::string(kList) + "/abs-ipsec-action[name='" + kNewName + "']";

std::string new_fragment() { return tunnel_fragment(kNewTunnel, kNewName, gateway_name(kGatewayOfNew)); }

void add_new_tunnel() {
    if (mgmtapi_add(0, kList, new_fragment().c_str(), -1) != 0) std::abort();
}

void BovpnTunnelAdd(benchmark::State &state) {
    bench::open_session(configuration(size_of(state)));
    const std::string fragment = new_fragment();
    // Once first: schemas are compiled on their first use.
    add_new_tunnel();
    if (mgmtapi_delete(0, kNewXpath.c_str()) != 0) std::abort();
    mgmtapi_commit(0);
    {
        validation_counts counts{state};
        bench::counted_loop count(state, sized("BovpnTunnelAdd", state),
                                  sized("BovpnTunnelAdd_libxml2", state));
        for (auto _ : count) {
            if (mgmtapi_add(0, kList, fragment.c_str(), -1) != 0) std::abort();
            count.pause();
            counts.untimed([] {
                if (mgmtapi_delete(0, kNewXpath.c_str()) != 0) std::abort();
                mgmtapi_commit(0);
            });
            count.resume();
        }
    }
    mgmtapi_close(0);
}

// The add with every validator, or with none (SKIP_VALIDATION) while timed.
void tunnel_add_loop(benchmark::State &state, const char *name, const char *baseline, bool validated) {
    bench::open_session(configuration(size_of(state)));
    const std::string fragment = new_fragment();
    add_new_tunnel();
    if (mgmtapi_delete(0, kNewXpath.c_str()) != 0) std::abort();
    mgmtapi_commit(0);
    {
        validation_counts counts{state};
        bench::counted_loop count(state, sized(name, state), baseline ? sized(baseline, state) : "");
        for (auto _ : count) {
            if (!validated) setenv("SKIP_VALIDATION", "1", 1);
            const int added = mgmtapi_add(0, kList, fragment.c_str(), -1);
            count.pause();
            if (added != 0) std::abort();
            counts.untimed([] {
                bench::unvalidated clean_up;
                if (mgmtapi_delete(0, kNewXpath.c_str()) != 0) std::abort();
                mgmtapi_commit(0);
            });
            count.resume();
        }
    }
    unsetenv("SKIP_VALIDATION");
    mgmtapi_close(0);
}

void BovpnTunnelValidated(benchmark::State &state) {
    tunnel_add_loop(state, "BovpnTunnelValidated", "BovpnTunnelValidated_unvalidated", true);
}
void BovpnTunnelValidated_unvalidated(benchmark::State &state) {
    tunnel_add_loop(state, "BovpnTunnelValidated_unvalidated", nullptr, false);
}

// The concrete objects one add writes: (parent, stored text, schema, list).
struct concrete_write {
    std::string parent, xml;
    const char *xsd, *wrapper;
};

void BovpnTunnelAdd_libxml2(benchmark::State &state) {
    // The texts the library stores for the new tunnel, read after one add.
    bench::open_session(configuration(size_of(state)));
    add_new_tunnel();
    std::vector<concrete_write> writes;
    for (int k = 1; k <= 2; ++k)
        for (const char *side : {"tlc", "trm"})
            writes.push_back({"/profile/address-group-list",
                              bench::stored(("/profile/address-group-list/address-group[name='" + kNewName + "." +
                                             n(k) + "." + side + "']")
                                                .c_str()),
                              "policy/address-group-list.xsd", "address-group-list"});
    writes.push_back({"/profile/ipsec-action-list",
                      bench::stored(("/profile/ipsec-action-list/ipsec-action[name='" + kNewName + "']").c_str()),
                      "vpn/ipsec-action-list.xsd", "ipsec-action-list"});
    writes.push_back({kList, bench::stored(kNewXpath.c_str()), "vpn/abs-ipsec-action-list.xsd", "abs-ipsec-action-list"});
    writes.push_back({"/profile/interface-list",
                      bench::stored(("/profile/interface-list/interface[name='" + kNewName + "']").c_str()),
                      "network/interface-list.xsd", "interface-list"});
    mgmtapi_close(0);
    bench::bare_document doc(configuration(size_of(state)));
    // Every schema compiled before the timed loop, as on the library's side.
    for (const concrete_write &w : writes) bench::bare_document::remove(doc.add(w.parent, w.xml, w.xsd, w.wrapper));
    std::vector<xmlNodePtr> added;
    {
        bench::counted_loop count(state, sized("BovpnTunnelAdd_libxml2", state));
        for (auto _ : count) {
            for (const concrete_write &w : writes) added.push_back(doc.add(w.parent, w.xml, w.xsd, w.wrapper));
            count.pause();
            for (xmlNodePtr node : added) bench::bare_document::remove(node);
            added.clear();
            count.resume();
        }
    }
}

void tunnel_sizes(benchmark::internal::Benchmark *b) { b->ArgName("tunnels")->Arg(100)->Arg(500)->Arg(2000); }

#define SIZED(name) BENCHMARK(name)->Apply(tunnel_sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest)
SIZED(BovpnTunnelAdd);
SIZED(BovpnTunnelAdd_libxml2);
SIZED(BovpnTunnelValidated);
SIZED(BovpnTunnelValidated_unvalidated);

}  // namespace

int main(int argc, char **argv) {
    // The validated add is paired with the unvalidated one, the others with
    // the bare libxml2 work.
    auto to_libxml2 = bench::suffix_baseline("_libxml2");
    ratio_reporter reporter("ratio to the bare libxml2 work, or to the add without validation",
                            [to_libxml2](const std::string &name) -> std::string {
                                const size_t slash = name.find('/');
                                const std::string base = name.substr(0, slash);
                                const std::string args = slash == std::string::npos ? "" : name.substr(slash);
                                if (base == "BovpnTunnelValidated") return "BovpnTunnelValidated_unvalidated" + args;
                                if (base == "BovpnTunnelValidated_unvalidated") return "";
                                return to_libxml2(name);
                            });
    return run_with_ratios(argc, argv, reporter);
}
