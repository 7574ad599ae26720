// A WireGuard peer added through its row and validators to an interface
// that holds 1,000, 5,000 and 20,000 peers (the size argument counts the
// peers). Baselines: the library's own validated direct add of the same
// stored peer, and its bare libxml2 form (parse, validate against the peer
// list's schema, link).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include "handler_bench.h"
#include "instruction_count.h"
#include "ratio_reporter.h"

namespace {

// The first six characters spell n in base 64, lowest six bits first, so different non-negative
// numbers give different keys: 1 starts BAAAAA, 65 starts BBAAAA. With the closing = there are 44
// characters, the base64 length of 32 bytes.
std::string key(int n) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Q stands for 16, whose two lowest bits are zero, as the last digit needs: 43 digits carry
    // 258 bits, a 32-byte key only 256.
    std::string k(43, 'Q');
    for (int i = 0; i < 6; ++i) k[i] = digits[(n >> (6 * i)) & 63];
    return k + "=";
}

// Writes v highest byte first, so peers can be numbered by plain addition: kTunnelBase + 300
// becomes 10.100.1.44.
std::string host(const char *element, uint32_t v) {
    return std::string("<") + element + "><type>1</type><ip-addr>" + std::to_string(v >> 24) + "." +
           std::to_string((v >> 16) & 255) + "." + std::to_string((v >> 8) & 255) + "." + std::to_string(v & 255) +
           "</ip-addr></" + element + ">";
}

std::string peer(const std::string &name, int n, uint32_t tunnel) {
    return "<wireguard-peer><name>" + name + "</name><enabled>1</enabled><wireguard-interface>WireGuard VPN"
           "</wireguard-interface><public-key>" + key(n) + "</public-key>" + host("tunnel-if-addr", tunnel) +
           "<keep-alive-interval>25</keep-alive-interval><allowed-resource-list><allowed-resource>"
           "<address><type>2</type><ip-network-addr>172." + std::to_string(16 + n / 65536 % 16) + "." +
           std::to_string(n / 256 % 256) + "." + std::to_string(n % 256) + "</ip-network-addr><ip-mask>"
           "255.255.255.255</ip-mask></address><distance>1</distance></allowed-resource></allowed-resource-list>"
           "</wireguard-peer>";
}

const uint32_t kTunnelBase = (10u << 24) | (100u << 16);

std::string configuration(int peers) {
    std::string text =
        "<profile><system-parameters/><interface-list><interface><name>External</name><property>0</property>"
        "<if-item-list><item><item-type>1</item-type><physical-if><if-num>0</if-num><if-dev-name>eth0</if-dev-name>"
        "<if-property>2</if-property><enabled>1</enabled><ip>198.51.100.1</ip><netmask>255.255.255.0</netmask>"
        "</physical-if></item></if-item-list></interface></interface-list><sslvpn-list/>"
        "<wireguard-interface-list><wireguard-interface><name>WireGuard VPN</name><property>0</property>"
        "<enabled>1</enabled><vpn-type>1</vpn-type><port>51820</port><addr-family>IP4_ONLY</addr-family>"
        "<tunnel-if-name>wg0</tunnel-if-name>" +
        host("tunnel-if-addr", kTunnelBase) + "</wireguard-interface></wireguard-interface-list><wireguard-peer-list>";
    // Counts from 1 because offset 0 is the interface's own tunnel address, 10.100.0.0.
    for (int i = 1; i <= peers; ++i) text += peer("peer-" + std::to_string(i), i, kTunnelBase + static_cast<uint32_t>(i));
    return text + "</wireguard-peer-list></profile>";
}

const std::string &sized_configuration(int n) {
    static std::map<int, std::string> made;
    // An empty entry means not built yet. A std::map leaves its strings in place when others are
    // added, so the returned references stay good.
    std::string &text = made[n];
    if (text.empty()) text = configuration(n);
    return text;
}

const char *const kPeers = "/profile/wireguard-peer-list";
// The name must be the one kPeer carries, or remove_added() would not address the added peer.
const char *const kAdded = "/profile/wireguard-peer-list/wireguard-peer[name='added']";
const uint32_t kAddedTunnel = (10u << 24) | (101u << 16) | 1;
const std::string kPeer = peer("added", 1 << 22, kAddedTunnel);

int size_of(const benchmark::State &state) { return static_cast<int>(state.range(0)); }

void remove_added() {
    mgmtapi_delete_direct(0, kAdded);
    mgmtapi_commit(0);
}

// One add and its removal before a loop: schemas are compiled and the
// peers' index is built on first use, which no iteration pays for.
void warm(int (*add)(int, const char *, const char *, int)) {
    if (add(0, kPeers, kPeer.c_str(), -1) != 0) std::abort();
    remove_added();
}

void WireguardPeerAdd(benchmark::State &state) {
    bench::open_session(sized_configuration(size_of(state)));
    warm(mgmtapi_add);
    {
        // The inner block ends the counted loop before the session is closed.
        bench::counted_loop count(state, bench::sized("WireguardPeerAdd", state),
                                  bench::sized("WireguardPeerAdd_concrete", state));
        for (auto _ : count) {
            if (mgmtapi_add(0, kPeers, kPeer.c_str(), -1) != 0) std::abort();
            count.pause();
            remove_added();
            count.resume();
        }
    }
    mgmtapi_close(0);
}

void WireguardPeerAdd_concrete(benchmark::State &state) {
    bench::open_session(sized_configuration(size_of(state)));
    warm(mgmtapi_add_direct);
    {
        bench::counted_loop count(state, bench::sized("WireguardPeerAdd_concrete", state),
                                  bench::sized("WireguardPeerAdd_libxml2", state));
        for (auto _ : count) {
            // Differs from WireguardPeerAdd only in this call, so their ratio is the cost of going
            // through the row.
            if (mgmtapi_add_direct(0, kPeers, kPeer.c_str(), -1) != 0) std::abort();
            count.pause();
            remove_added();
            count.resume();
        }
    }
    mgmtapi_close(0);
}

void WireguardPeerAdd_libxml2(benchmark::State &state) {
    bench::bare_document doc(sized_configuration(size_of(state)));
    // No session is open here, so warm() cannot be used; this untimed add and removal takes its
    // place.
    bench::bare_document::remove(doc.add(kPeers, kPeer, "vpn/wireguard-peer-list.xsd", "wireguard-peer-list"));
    {
        bench::counted_loop count(state, bench::sized("WireguardPeerAdd_libxml2", state));
        for (auto _ : count) {
            xmlNodePtr added = doc.add(kPeers, kPeer, "vpn/wireguard-peer-list.xsd", "wireguard-peer-list");
            count.pause();
            bench::bare_document::remove(added);
            count.resume();
        }
    }
}

// The extra statistic "min" is the fastest of the repetitions of one size.
#define SIZED(name) BENCHMARK(name)->Apply(bench::sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest)
SIZED(WireguardPeerAdd);
SIZED(WireguardPeerAdd_concrete);
SIZED(WireguardPeerAdd_libxml2);

}  // namespace

int main(int argc, char **argv) {
    // The ratios form a chain: a row at 3 times the direct add, itself at 2 times bare libxml2,
    // would be 6 times bare libxml2.
    ratio_reporter reporter("ratio to the baseline (row: direct add; direct add: bare libxml2)", bench::chained_baseline);
    return run_with_ratios(argc, argv, reporter);
}
