// The whole-document reference check against one bare libxml2 walk over the
// same document: generated configurations of 1,000, 5,000 and 20,000
// policies and as many aliases with their services, schedules, NAT rules,
// proxy actions and VPN objects, interfaces and address groups (in the same
// proportions at each size). Every reference is sound, so the check reads
// every name it tests.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "instruction_count.h"

#include "ratio_reporter.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/services/ref_check.h"

namespace {

const std::string kCatalogueDir = std::string(MGMTAPI_SOURCE_DIR) + "/data";

std::string n(int i) { return std::to_string(i); }

std::string element(const char *name, const std::string &text) {
    return std::string("<") + name + ">" + text + "</" + name + ">";
}

std::string generated_config(int policies) {
    const int aliases = policies, services = policies / 10, schedules = 50, nats = policies / 50,
              proxies = policies / 50, helpers = 20, proposals = 50, groups = policies * 2 / 5,
              interfaces = policies / 25, gateways = policies / 25, dnats = policies / 10;
    std::string t = "<profile><system-parameters><static-bind-ip-list/></system-parameters>";
    t += "<service-list>";
    for (int i = 0; i < services; ++i)
        t += "<service><name>svc-" + n(i) + "</name><property>0</property><service-item><member><type>1</type>"
             "<protocol>6</protocol><server-port>" + n(1000 + i) + "</server-port></member></service-item>"
             "<idle-timeout>0</idle-timeout></service>";
    t += "</service-list><schedule-list>";
    for (int i = 0; i < schedules; ++i) t += "<schedule><name>sched-" + n(i) + "</name></schedule>";
    t += "</schedule-list><nat-list>";
    for (int i = 0; i < nats; ++i) t += "<nat><name>nat-" + n(i) + "</name><type>1</type></nat>";
    t += "</nat-list><proxy-helper-list>";
    for (int i = 0; i < helpers; ++i) t += "<proxy-helper><proxy-name>helper-" + n(i) + "</proxy-name></proxy-helper>";
    t += "</proxy-helper-list><proxy-action-list>";
    for (int i = 0; i < proxies; ++i)
        t += "<proxy-action><proxy-name>proxy-" + n(i) + "</proxy-name><property>0</property><http><request><uri>"
             "<filter><helper-name>helper-" + n(i % helpers) + "</helper-name></filter></uri></request></http>"
             "</proxy-action>";
    t += "</proxy-action-list><app-action-list><app-action><name>apps</name></app-action></app-action-list>";
    t += "<alias-list>";
    for (int i = 0; i < aliases; ++i) {
        t += "<alias><name>alias-" + n(i) + "</name><description>alias number " + n(i) +
             "</description><property>0</property><alias-member-list>";
        t += "<alias-member><type>1</type><user>Any</user><address>group-" + n(i % groups) +
             "</address><interface>Any</interface></alias-member>";
        if (i > 0) t += "<alias-member><type>2</type><alias-name>alias-" + n(i - 1) + "</alias-name></alias-member>";
        t += "</alias-member-list></alias>";
    }
    t += "</alias-list><address-group-list>";
    for (int i = 0; i < groups; ++i)
        t += "<address-group><name>group-" + n(i) + "</name><property>0</property><addr-group-member><member>"
             "<type>1</type><host-ip-addr>10." + n(i / 250) + "." + n(i % 250) + ".1</host-ip-addr></member>"
             "</addr-group-member></address-group>";
    t += "</address-group-list><interface-list>";
    for (int i = 0; i < interfaces; ++i)
        t += "<interface><name>if-" + n(i) + "</name><property>0</property><if-item-list><item><item-type>1"
             "</item-type><physical-if><if-num>" + n(i) + "</if-num><if-dev-name>eth" + n(i) + "</if-dev-name>"
             "<enabled>1</enabled><if-property>" + n(i % 3) + "</if-property><ip>10.1." + n(i) + ".1</ip>"
             "<netmask>24</netmask></physical-if></item></if-item-list></interface>";
    t += "</interface-list><ipsec-proposal-list>";
    for (int i = 0; i < proposals; ++i) t += "<ipsec-proposal><name>prop-" + n(i) + "</name></ipsec-proposal>";
    t += "</ipsec-proposal-list><ike-policy-list>";
    for (int i = 0; i < gateways; ++i)
        t += "<ike-policy><name>gw-" + n(i) + "</name><peer-addr>group-" + n(i) + "</peer-addr></ike-policy>";
    t += "</ike-policy-list><ipsec-action-list>";
    for (int i = 0; i < gateways; ++i)
        t += "<ipsec-action><name>tunnel-" + n(i) + "</name><ipsec-proposal><member>prop-" + n(i % proposals) +
             "</member></ipsec-proposal></ipsec-action>";
    t += "</ipsec-action-list><dnat-list>";
    for (int i = 0; i < dnats; ++i)
        t += "<dnat><name>dnat-" + n(i) + "</name><from-alias>alias-" + n(i) + "</from-alias><to-alias>alias-" +
             n(i + 1) + "</to-alias></dnat>";
    t += "</dnat-list><policy-list>";
    for (int i = 0; i < policies; ++i) {
        t += "<policy><name>policy-" + n(i) + "</name><description>policy number " + n(i) +
             "</description><property>0</property>" + element("service", "svc-" + n(i % services)) +
             "<firewall>1</firewall><from-alias-list><alias>alias-" + n(i % aliases) + "</alias><alias>alias-" +
             n((i + 7) % aliases) + "</alias></from-alias-list><to-alias-list><alias>alias-" +
             n((i + 13) % aliases) + "</alias></to-alias-list>" + element("schedule", "sched-" + n(i % schedules)) +
             "<log-enabled>1</log-enabled><idle-timeout>0</idle-timeout>";
        if (i % 5 == 0) t += element("proxy", "proxy-" + n(i % proxies));
        if (i % 7 == 0) t += element("nat", "nat-" + n(i % nats));
        if (i % 11 == 0) t += element("app-action", "apps");
        t += "</policy>";
    }
    t += "</policy-list><abs-policy-list>";
    for (int i = 0; i < policies; ++i)
        t += "<abs-policy><name>policy-" + n(i) + "</name><service>svc-" + n(i % services) +
             "</service><policy-list><policy>policy-" + n(i) + "</policy></policy-list></abs-policy>";
    return t + "</abs-policy-list></profile>";
}

xmlDocPtr parsed(int policies) {
    static std::map<int, xmlDocPtr> made;
    auto found = made.find(policies);
    if (found != made.end()) return found->second;
    const std::string text = generated_config(policies);
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NOBLANKS);
    return made.emplace(policies, doc).first->second;
}

// A check that refuses the generated configuration measures nothing.
[[noreturn]] void refused() {
    for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next) std::fprintf(stderr, "%s\n", e->text);
    std::abort();
}

// Every check's reasons would go to this session.
void open_session() {
    setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
    if (mgmtapi_init(0, "<profile/>", kCatalogueDir.c_str()) != 0) refused();
}

void RefCheck(benchmark::State &state) {
    open_session();
    xmlDocPtr doc = parsed(static_cast<int>(state.range(0)));
    if (ref_objects_check_all(0, doc) != 0) refused();
    {
        bench::counted_loop count(state, bench::sized("RefCheck", state), bench::sized("Walk_libxml2", state));
        for (auto _ : state)
            if (ref_objects_check_all(0, doc) != 0) refused();
    }
    mgmtapi_close(0);
}

// The rows one by one, as a validator that calls the per-row check does.
void RefCheckByRow(benchmark::State &state) {
    open_session();
    xmlDocPtr doc = parsed(static_cast<int>(state.range(0)));
    {
        bench::counted_loop count(state, bench::sized("RefCheckByRow", state), bench::sized("Walk_libxml2", state));
        for (auto _ : state)
            for (int r = 0; r < ref_object_row_count; ++r)
                if (ref_objects_check(0, ref_object_rows[r], doc) != 0) refused();
    }
    mgmtapi_close(0);
}

long walk(xmlNodePtr node) {
    long nodes = 0;
    for (; node != nullptr; node = node->next) {
        ++nodes;
        if (node->type == XML_ELEMENT_NODE) nodes += walk(node->children);
    }
    return nodes;
}

void Walk_libxml2(benchmark::State &state) {
    xmlDocPtr doc = parsed(static_cast<int>(state.range(0)));
    {
        bench::counted_loop count(state, bench::sized("Walk_libxml2", state));
        for (auto _ : state) benchmark::DoNotOptimize(walk(xmlDocGetRootElement(doc)));
    }
    state.counters["nodes"] = static_cast<double>(walk(xmlDocGetRootElement(doc)));
}

BENCHMARK(RefCheck)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(RefCheckByRow)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(Walk_libxml2)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to one bare libxml2 walk over the document",
                            [](const std::string &name) -> std::string {
                                size_t slash = name.find('/');
                                if (name.rfind("RefCheck", 0) != 0 || slash == std::string::npos) return "";
                                return "Walk_libxml2" + name.substr(slash);
                            });
    return run_with_ratios(argc, argv, reporter);
}
