// The abstract-policy add against the concrete writes it stands for, on a
// configuration of 5,000 policies and aliases, and 1,000 successive adds in
// one session (the cost of an add must not grow with the change log).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "generated_config.h"
#include "mgmtapi/mgmtapi.h"
#include "ratio_reporter.h"

namespace {

// The lists an abstract policy reads and writes besides aliases and entries.
std::string configuration() {
    std::string text = bench::config(5000);
    const std::string lists =
        "<address-group-list/><service-list><service><name>HTTP</name><idle-timeout>0</idle-timeout></service>"
        "</service-list><abs-policy-list><abs-policy><name>Unhandled Internal Packet</name><property>32</property>"
        "<service>HTTP</service><type>Firewall</type><enabled>true</enabled><firewall>Block</firewall>"
        "</abs-policy></abs-policy-list><alarm-action-list><alarm-action-sub-list><alarm-action-type>4"
        "</alarm-action-type><alarms/></alarm-action-sub-list></alarm-action-list><nat-list/><proxy-action-list/>";
    text.insert(text.rfind("</profile>"), lists);
    // The catch-all entry at the end of the entries, where the ordering keeps it.
    text.insert(text.rfind("</policy-list>"), bench::policy("Unhandled Internal Packet-00", 0));
    return text;
}

std::string abstract_policy(const std::string &name, int i) {
    const std::string a = std::to_string(i / 250 % 250), b = std::to_string(i % 250);
    return "<abs-policy><name>" + name + "</name><service>HTTP</service><type>Firewall</type><enabled>true</enabled>"
           "<firewall>Allow</firewall><abs-from-alias-member-list><abs-alias-member><user>Any</user><host-ip-addr>10.2." +
           a + "." + b + "</host-ip-addr><interface>Any</interface></abs-alias-member></abs-from-alias-member-list>"
           "<abs-to-alias-member-list><abs-alias-member><user>Any</user><host-ip-addr>10.3." + a + "." + b +
           "</host-ip-addr><interface>Any</interface></abs-alias-member></abs-to-alias-member-list><settings>"
           "<proxy/><apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules><apply-dnat-global>true"
           "</apply-dnat-global><apply-dnat-all-traffic>false</apply-dnat-all-traffic><dnat-src-ip>0.0.0.0"
           "</dnat-src-ip><qos-marking><marking-field>1</marking-field><marking-method><marking-type>0</marking-type>"
           "<dscp-value>0</dscp-value></marking-method><priority-method>0</priority-method></qos-marking>"
           "<schedule>Always On</schedule><auto-block-enabled>false</auto-block-enabled><log-enabled>false"
           "</log-enabled><snmp-enabled>false</snmp-enabled><notification-enabled>false</notification-enabled>"
           "<ips-monitor-enabled>false</ips-monitor-enabled><idle-timeout>0</idle-timeout>"
           "<using-global-sticky-setting>1</using-global-sticky-setting><policy-sticky-timer>0</policy-sticky-timer>"
           "</settings></abs-policy>";
}

void open_session() {
    setenv("SCHEMA_LOCATION", bench::schema_dir().c_str(), 1);
    if (mgmtapi_init(0, configuration().c_str(), bench::catalogue_dir().c_str()) != 0) std::abort();
}

std::string take(char *text) {
    std::string out = text ? text : "";
    mgmtapi_free(text);
    return out;
}

// One abstract policy with a host on each side: two address groups, two
// aliases, the entry and the stored record; deleted again untimed, so that
// every add meets the same configuration (as the concrete writes do).
void AbstractPolicyAdd(benchmark::State &state) {
    open_session();
    const std::string policy = abstract_policy("web", 0);
    for (auto _ : state) {
        if (mgmtapi_add(0, "/profile/abs-policy-list", policy.c_str(), -1) != 0) std::abort();
        state.PauseTiming();
        if (mgmtapi_delete(0, "/profile/abs-policy-list/abs-policy[name='web']") != 0) std::abort();
        mgmtapi_commit(0);
        state.ResumeTiming();
    }
    mgmtapi_close(0);
}

// The same six objects through bare validated adds (the stored record with
// the direct add, which validates but does not dispatch); removed untimed.
void AbstractPolicyAdd_concrete(benchmark::State &state) {
    open_session();
    if (mgmtapi_add(0, "/profile/abs-policy-list", abstract_policy("web", 0).c_str(), -1) != 0) std::abort();
    struct object {
        const char *list, *item;
        std::string xml;
    };
    std::vector<object> objects = {
        {"/profile/address-group-list", "/profile/address-group-list/address-group[name='web.1.from.1.pcy']", ""},
        {"/profile/address-group-list", "/profile/address-group-list/address-group[name='web.1.to.1.pcy']", ""},
        {"/profile/alias-list", "/profile/alias-list/alias[name='web.1.from']", ""},
        {"/profile/alias-list", "/profile/alias-list/alias[name='web.1.to']", ""},
        {"/profile/policy-list", "/profile/policy-list/policy[name='web-00']", ""},
        {"/profile/abs-policy-list", "/profile/abs-policy-list/abs-policy[name='web']", ""},
    };
    for (object &o : objects) {
        o.xml = take(_mgmtapi_get_direct(0, o.item));
        if (o.xml.empty() || mgmtapi_delete_direct(0, o.item) != 0) std::abort();
    }
    mgmtapi_commit(0);
    for (auto _ : state) {
        for (size_t k = 0; k + 1 < objects.size(); ++k)
            if (mgmtapi_add(0, objects[k].list, objects[k].xml.c_str(), -1) != 0) std::abort();
        if (mgmtapi_add_direct(0, objects.back().list, objects.back().xml.c_str(), -1) != 0) std::abort();
        state.PauseTiming();
        for (const object &o : objects) mgmtapi_delete_direct(0, o.item);
        mgmtapi_commit(0);
        state.ResumeTiming();
    }
    mgmtapi_close(0);
}

// 1,000 adds in one session: the mean time of the first and of the last
// hundred. Argument 0 commits never (the change log grows to 1,000 adds),
// 1 after each add, untimed (the log stays short, the lists grow alike).
void SuccessiveAdds(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        open_session();
        state.ResumeTiming();
        std::vector<double> times;
        for (int i = 0; i < 1000; ++i) {
            const std::string xml = abstract_policy("s" + std::to_string(i), i);
            auto start = std::chrono::steady_clock::now();
            if (mgmtapi_add(0, "/profile/abs-policy-list", xml.c_str(), -1) != 0) std::abort();
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            if (state.range(0) == 1) mgmtapi_commit(0);
        }
        double first = 0, last = 0;
        for (int i = 0; i < 100; ++i) first += times[i], last += times[900 + i];
        state.counters["first100_us"] = first / 100;
        state.counters["last100_us"] = last / 100;
        state.PauseTiming();
        mgmtapi_close(0);
        state.ResumeTiming();
    }
}

BENCHMARK(AbstractPolicyAdd)->Unit(benchmark::kMicrosecond);
BENCHMARK(AbstractPolicyAdd_concrete)->Unit(benchmark::kMicrosecond);
BENCHMARK(SuccessiveAdds)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the concrete writes", [](const std::string &name) -> std::string {
        return name == "AbstractPolicyAdd" ? "AbstractPolicyAdd_concrete" : "";
    });
    return run_with_ratios(argc, argv, reporter);
}
