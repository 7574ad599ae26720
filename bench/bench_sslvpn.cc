// An SSL VPN settings update (mgmtapi_update of the server "SSL-VPN":
// enabled, mobile VPN with SSL, a changed port) on configurations of 1,000,
// 5,000 and 20,000 policies with as many aliases, its built-in policies,
// groups, interface and service stored. Baseline: the bare validated writes
// of what such an update writes: the server and the service "SSL-VPN" with
// its new members, each put in the place of the stored one (the built-in
// policies stand as they are). Each iteration moves the port one way, the
// next one back.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include "generated_config.h"
#include "handler_bench.h"
#include "instruction_count.h"
#include "ratio_reporter.h"

namespace {

const char *const kServer = "/profile/sslvpn-list/sslvpn[name='SSL-VPN']";
const char *const kService = "/profile/service-list/service[name='SSL-VPN']";

std::string builtin_alias(const char *name, const char *interface) {
    return std::string("<alias><name>") + name + "</name><property>4</property><alias-member-list><alias-member>"
           "<type>1</type><user>Any</user><address>Any</address><interface>" + interface +
           "</interface></alias-member></alias-member-list></alias>";
}

std::string server(int port) {
    return "<sslvpn><name>SSL-VPN</name><property>0</property><enable>1</enable><gateway><ip-domain-list><ip-domain>203.0.113.1</ip-domain></ip-domain-list><port>" +
           std::to_string(port) +
           "</port><mtu>1500</mtu><protocol>1</protocol><compression>0</compression>"
           "<reneg-datachannel>28800</reneg-datachannel></gateway><auth><dh>1</dh><hash>3</hash><cipher>5</cipher>"
           "<force-auth-reconnect>0</force-auth-reconnect><require-client-cert>1</require-client-cert></auth>"
           "<peer><local-routes/><pool-list/><redirect-gateway>1</redirect-gateway>"
           "<use-kelbryn-routes>1</use-kelbryn-routes></peer><server-mode>1</server-mode></sslvpn>";
}

std::string service(int port) {
    return "<service><name>SSL-VPN</name><description>SSL VPN</description><property>2</property><service-item>"
           "<member><type>1</type><protocol>17</protocol><server-port>" +
           std::to_string(port) +
           "</server-port></member><member><type>1</type><protocol>6</protocol><server-port>443</server-port>"
           "</member></service-item><idle-timeout>0</idle-timeout></service>";
}

std::string make_configuration(int policies) {
    std::string aliases = bench::alias_list(policies);
    aliases.insert(aliases.size() - std::string("</alias-list>").size(),
                   builtin_alias("Any", "Any") + builtin_alias("Any-External", "Any-External") +
                       builtin_alias("Any-Trusted", "Any-Trusted") + builtin_alias("Any-Optional", "Any-Optional") +
                       builtin_alias("Kelbryn", "Kelbryn"));
    return "<profile><sslvpn-list>" + server(443) +
           "</sslvpn-list><load-balance-list/><system-parameters><static-bind-ip-list/><static-arp-list/><route/>"
           "</system-parameters><interface-list><interface><name>Trusted</name><property>0</property><if-item-list>"
           "<item><item-type>1</item-type><physical-if><if-num>1</if-num><if-dev-name>eth1</if-dev-name>"
           "<if-property>1</if-property><enabled>1</enabled><ip>10.0.1.1</ip><netmask>255.255.255.0</netmask>"
           "<mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed>"
           "<full-duplex>1</full-duplex></physical-if></item></if-item-list></interface>"
           "<interface><name>External</name><property>0</property><if-item-list>"
           "<item><item-type>1</item-type><physical-if><if-num>0</if-num><if-dev-name>eth0</if-dev-name>"
           "<if-property>2</if-property><enabled>1</enabled><ip>203.0.113.1</ip><netmask>255.255.255.0</netmask>"
           "<mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed>"
           "<full-duplex>1</full-duplex></physical-if></item></if-item-list></interface></interface-list>" +
           aliases + bench::policy_list(policies) +
           "<service-list><service><name>Any</name><idle-timeout>0</idle-timeout></service>"
           "<service><name>HTTP</name><idle-timeout>0</idle-timeout></service>" +
           service(443) +
           "</service-list><abs-policy-list/><auth-group-list/><user-group-list/>"
           "<vpn-portal><session-timeout>0</session-timeout><idle-timeout>0</idle-timeout><custom-logo>0</custom-logo>"
           "<custom-header-logo>0</custom-header-logo><custom-background-image>0</custom-background-image>"
           "<custom-css>0</custom-css><port>443</port><auth-domain-name-list><name>Kelbryn-DB</name>"
           "</auth-domain-name-list></vpn-portal></profile>";
}

const std::string &configuration(int policies) {
    static std::map<int, std::string> made;
    std::string &text = made[policies];
    if (text.empty()) text = make_configuration(policies);
    return text;
}

int size_of(const benchmark::State &state) { return static_cast<int>(state.range(0)); }

// A session whose built-in objects the first update made and committed.
void open_prepared(int policies) {
    bench::open_session(configuration(policies));
    if (mgmtapi_update(0, kServer, server(443).c_str()) != 0) std::abort();
    mgmtapi_commit(0);
}

void SslvpnUpdate(benchmark::State &state) {
    open_prepared(size_of(state));
    const std::string fragments[2] = {server(1194), server(443)};
    // Once there and back first: schemas are compiled on their first use.
    if (mgmtapi_update(0, kServer, fragments[0].c_str()) != 0 || mgmtapi_update(0, kServer, fragments[1].c_str()) != 0)
        std::abort();
    mgmtapi_commit(0);
    int turn = 0;
    {
        bench::counted_loop count(state, bench::sized("SslvpnUpdate", state), bench::sized("SslvpnUpdate_libxml2", state));
        for (auto _ : count) {
            if (mgmtapi_update(0, kServer, fragments[turn].c_str()) != 0) std::abort();
            turn = 1 - turn;
            count.pause();
            mgmtapi_commit(0);
            count.resume();
        }
    }
    mgmtapi_close(0);
}

// Validates `xml` and puts it in the place of what `xpath` selects; the
// node it replaced, unlinked.
xmlNodePtr replace(bench::bare_document &doc, const char *xpath, const char *parent, const std::string &xml,
                   const char *xsd, const char *wrapper) {
    std::vector<xmlNodePtr> old = doc.select(xpath);
    if (old.empty()) std::abort();
    doc.add(parent, xml, xsd, wrapper);
    xmlUnlinkNode(old[0]);
    return old[0];
}

void SslvpnUpdate_libxml2(benchmark::State &state) {
    bench::bare_document doc(configuration(size_of(state)));
    const std::string servers[2] = {server(1194), server(443)};
    const std::string services[2] = {service(1194), service(443)};
    // Each schema compiled before the timed loop, as on the library's side.
    bench::bare_document::remove(
        replace(doc, kServer, "/profile/sslvpn-list", servers[1], "vpn/sslvpn-list.xsd", "sslvpn-list"));
    bench::bare_document::remove(
        replace(doc, kService, "/profile/service-list", services[1], "policy/service-list.xsd", "service-list"));
    int turn = 0;
    {
        bench::counted_loop count(state, bench::sized("SslvpnUpdate_libxml2", state));
        for (auto _ : count) {
            // The replaced nodes are freed at once, as the library's update
            // frees them at its end.
            bench::bare_document::remove(
                replace(doc, kServer, "/profile/sslvpn-list", servers[turn], "vpn/sslvpn-list.xsd", "sslvpn-list"));
            bench::bare_document::remove(replace(doc, kService, "/profile/service-list", services[turn],
                                                 "policy/service-list.xsd", "service-list"));
            turn = 1 - turn;
        }
    }
}

#define SIZED(name) BENCHMARK(name)->Apply(bench::sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest)
SIZED(SslvpnUpdate);
SIZED(SslvpnUpdate_libxml2);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the bare libxml2 work", bench::suffix_baseline("_libxml2"));
    return run_with_ratios(argc, argv, reporter);
}
