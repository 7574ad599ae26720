// The cost of the interface-list validator: the update of one interface of
// N (each with a DHCP server, reservations and a secondary address; every
// second one a VLAN) run through every interface check, against a bare
// decode of the same stored interface list into its records.
// "InterfaceUpdate/interfaces:N" (a physical port) and
// "VlanUpdate/interfaces:N" are reported as ratios to their "_decode";
// "PublicUpdate/interfaces:N", the caller's whole update, to the bare
// validated replace "_replace".
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include "handler_bench.h"
#include "instruction_count.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/network/interface_list_checks.h"
#include "ratio_reporter.h"

namespace {

std::string el(const std::string &name, const std::string &text) { return "<" + name + ">" + text + "</" + name + ">"; }

// 10.a.b.c of interface i's own network.
std::string net_of(int i, int host) {
    return "10." + std::to_string(i / 200) + "." + std::to_string(i % 200) + "." + std::to_string(host);
}

std::string dhcp_server(int i) {
    return "<dhcp-server><server-type>1</server-type><address-pool-list><address-pool>" +
           el("start-ip", net_of(i, 100)) + el("end-ip", net_of(i, 150)) + "</address-pool><address-pool>" +
           el("start-ip", net_of(i, 160)) + el("end-ip", net_of(i, 200)) +
           "</address-pool></address-pool-list><reserved-address-list><reserved-address>" +
           el("host-name", "host-" + std::to_string(i)) + "<mac-address>00:11:22:33:44:55</mac-address>" +
           el("reserved-ip", net_of(i, 50)) + "</reserved-address></reserved-address-list></dhcp-server>";
}

std::string secondary(int i) {
    return "<secondary-ip-list><secondary-ip>" + el("ip", "172.16." + std::to_string(i % 250) + "." +
                                                        std::to_string(1 + i / 250)) +
           "<netmask>255.255.255.255</netmask></secondary-ip></secondary-ip-list>";
}

std::string physical(int i) {
    const std::string device = "eth" + std::to_string(i);
    const int role = i == 0 ? 2 : 1;
    return "<interface>" + el("name", "if-" + std::to_string(i)) +
           "<property>0</property><if-item-list><item><item-type>1</item-type><physical-if>" +
           el("if-num", std::to_string(i)) + el("if-dev-name", device) + el("if-property", std::to_string(role)) +
           "<enabled>1</enabled>" + el("ip", net_of(i, 1)) +
           "<netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed>"
           "<full-duplex>1</full-duplex>" +
           (role == 2 ? std::string("<external-if><external-type>1</external-type><ddns>0</ddns></external-if>")
                      : dhcp_server(i)) +
           secondary(i) + "</physical-if></item></if-item-list></interface>";
}

std::string vlan(int i) {
    return "<interface>" + el("name", "if-" + std::to_string(i)) +
           "<property>0</property><if-item-list><item><item-type>2</item-type><vlan-if>" +
           el("if-dev-name", "vlan" + std::to_string(i)) + el("vlan-id", std::to_string(i)) +
           "<member-list><member>" + el("if-num", std::to_string(i - 1)) +
           el("if-dev-name", "eth" + std::to_string(i - 1)) + "</member></member-list>" + el("ip", net_of(i, 1)) +
           "<netmask>255.255.255.0</netmask><vif-property>1</vif-property>" + dhcp_server(i) + secondary(i) +
           "</vlan-if></item></if-item-list></interface>";
}

const std::string &configuration(int interfaces) {
    static std::map<int, std::string> made;
    auto found = made.find(interfaces);
    if (found == made.end()) {
        std::string list = "<interface-list>";
        for (int i = 0; i < interfaces; ++i) list += i % 2 == 1 ? vlan(i) : physical(i);
        list += "</interface-list>";
        found = made.emplace(interfaces, "<profile><for-version>12.3.0</for-version>" + list +
                                             "<alias-list/><system-parameters/></profile>")
                    .first;
    }
    return found->second;
}

std::string label(const char *name, const benchmark::State &state) {
    return std::string(name) + "/interfaces:" + std::to_string(state.range(0));
}

// The update of the middle physical port (even numbers) or the middle VLAN
// (odd ones) as a caller's update would validate it.
void update(benchmark::State &state, const char *name, int parity) {
    const int n = static_cast<int>(state.range(0));
    bench::open_session(configuration(n));
    const std::string xpath = "/profile/interface-list/interface[name='if-" + std::to_string((n / 2 & ~1) | parity) + "']";
    const std::string fragment = bench::stored(xpath.c_str());
    kit::set_operation(0, kit::OP_UPDATE);
    // Once first: the first call after the configuration is opened decodes
    // the stored interfaces the later calls find kept.
    if (validators::interface_list_validate(0, xpath.c_str(), "interface-list", nullptr, fragment.c_str()) != 0)
        std::abort();
    {
        bench::counted_loop count(state, label(name, state), label((std::string(name) + "_decode").c_str(), state));
        for (auto _ : count) {
            if (validators::interface_list_validate(0, xpath.c_str(), "interface-list", nullptr, fragment.c_str()) != 0)
                std::abort();
        }
    }
    kit::set_operation(0, kit::OP_NONE);
    mgmtapi_close(0);
}

void InterfaceUpdate(benchmark::State &state) { update(state, "InterfaceUpdate", 0); }
void VlanUpdate(benchmark::State &state) { update(state, "VlanUpdate", 1); }

// The bare work: the stored list decoded into its records.
void decode(benchmark::State &state, const char *name) {
    bench::open_session(configuration(static_cast<int>(state.range(0))));
    xmlNodePtr list = kit::first_node(kit::built_xpath(std::string("/profile/interface-list")));
    if (list == nullptr) std::abort();
    {
        bench::counted_loop count(state, label(name, state));
        for (auto _ : count) {
            kit::record<Interface_List_Type> record(KIT_BINDING(interface_list), "interface-list");
            if (record.decode(list) != 0) std::abort();
            benchmark::DoNotOptimize(record.get());
        }
    }
    mgmtapi_close(0);
}

void InterfaceUpdate_decode(benchmark::State &state) { decode(state, "InterfaceUpdate_decode"); }
void VlanUpdate_decode(benchmark::State &state) { decode(state, "VlanUpdate_decode"); }

// The public update of the middle physical port (its MTU changed one way,
// the next iteration back), cascade and end-of-call checks included, against
// the bare validated replace of the same interface: found by name, parsed,
// checked by its schema and put in the stored one's place.
std::string with_mtu(std::string fragment, const char *mtu) {
    const size_t at = fragment.find("<mtu>1500</mtu>");
    if (at == std::string::npos) std::abort();
    return fragment.replace(at, 15, std::string("<mtu>") + mtu + "</mtu>");
}

void PublicUpdate(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    bench::open_session(configuration(n));
    const std::string xpath = "/profile/interface-list/interface[name='if-" + std::to_string(n / 2 & ~1) + "']";
    const std::string fragments[2] = {with_mtu(bench::stored(xpath.c_str()), "1400"),
                                      with_mtu(bench::stored(xpath.c_str()), "1500")};
    // Once first: schemas are compiled and the stored interfaces kept.
    for (const std::string &fragment : fragments)
        if (mgmtapi_update(0, xpath.c_str(), fragment.c_str()) != 0) bench::refused("the interface update");
    mgmtapi_commit(0);
    int next = 0;
    {
        bench::counted_loop count(state, label("PublicUpdate", state), label("PublicUpdate_replace", state));
        for (auto _ : count) {
            if (mgmtapi_update(0, xpath.c_str(), fragments[next].c_str()) != 0) bench::refused("the interface update");
            next ^= 1;
            count.pause();
            mgmtapi_commit(0);
            count.resume();
        }
    }
    mgmtapi_close(0);
}

void PublicUpdate_replace(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const std::string name = "if-" + std::to_string(n / 2 & ~1);
    bench::open_session(configuration(n));
    const std::string stored = bench::stored(("/profile/interface-list/interface[name='" + name + "']").c_str());
    mgmtapi_close(0);
    const std::string fragments[2] = {with_mtu(stored, "1400"), with_mtu(stored, "1500")};
    bench::bare_document doc(configuration(n));
    const auto replace = [&](const std::string &fragment) {
        doc.remove_named("interface-list", name);
        doc.named_added("interface-list",
                        doc.add("/profile/interface-list", fragment, "network/interface-list.xsd", "interface-list"));
    };
    replace(fragments[1]);  // the schema compiled and the names hashed before the loop
    int next = 0;
    {
        bench::counted_loop count(state, label("PublicUpdate_replace", state));
        for (auto _ : count) {
            replace(fragments[next]);
            next ^= 1;
        }
    }
}

void interface_sizes(benchmark::internal::Benchmark *b) { b->ArgName("interfaces")->Arg(50)->Arg(200)->Arg(1000); }

double fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(InterfaceUpdate)->Apply(interface_sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(InterfaceUpdate_decode)
    ->Apply(interface_sizes)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(VlanUpdate)->Apply(interface_sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(VlanUpdate_decode)->Apply(interface_sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(PublicUpdate)->Apply(interface_sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(PublicUpdate_replace)->Apply(interface_sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace

int main(int argc, char **argv) {
    const auto decoded = bench::suffix_baseline("_decode"), replaced = bench::suffix_baseline("_replace");
    ratio_reporter reporter("ratio to the bare decode of the stored interface list (the public update: to the bare "
                            "validated replace)",
                            [&](const std::string &name) {
                                return name.rfind("PublicUpdate/", 0) == 0 ? replaced(name) : decoded(name);
                            });
    return run_with_ratios(argc, argv, reporter);
}
