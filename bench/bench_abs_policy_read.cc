// The abstract-policy read by name on configurations of 1,000, 5,000 and
// 20,000 stored abstract policies and twice as many derived aliases.
// Baselines: the library's own reads of the objects the handler reads (the
// stored record and the two aliases it names), and their bare libxml2 form
// (each found through a hash of its list's names, as the library's name
// index finds it, and dumped).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include "handler_bench.h"
#include "instruction_count.h"
#include "ratio_reporter.h"

namespace {

// Times reading one abstract policy by name in three ways: through mgmtapi_get, through three
// direct reads of the stored record and its two aliases, and through name lookups with dumps on a
// bare document. The three share the profile text cached by configuration() and the policy picked
// by middle(), so at a given size they read the same objects. Each function gives counted_loop its
// own label and, except for the last, the label of the next as baseline, which main reports as a
// chain of ratios. Sessions, documents and hashes are set up before the loops, so the loops hold
// only the reads.
std::string settings() {
    return "<settings><proxy></proxy><apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules>"
           "<apply-dnat-global>true</apply-dnat-global><apply-dnat-all-traffic>false</apply-dnat-all-traffic>"
           "<dnat-src-ip>0.0.0.0</dnat-src-ip><qos-marking><marking-field>0</marking-field><marking-method>"
           "<marking-type>0</marking-type><dscp-value>0</dscp-value></marking-method><priority-method>0"
           "</priority-method></qos-marking><schedule>Always On</schedule><auto-block-enabled>false"
           "</auto-block-enabled><log-enabled>true</log-enabled><snmp-enabled>false</snmp-enabled>"
           "<notification-enabled>false</notification-enabled><ips-monitor-enabled>false</ips-monitor-enabled>"
           "<idle-timeout>0</idle-timeout><using-global-sticky-setting>1</using-global-sticky-setting>"
           "<policy-sticky-timer>0</policy-sticky-timer></settings>";
}

// Stored records in the add's form, each with a source and a destination
// alias naming caller aliases.
const std::string &configuration(int policies) {
    // Holds one profile per size for the whole run. std::map never moves its elements, so a
    // reference returned for 1,000 policies stays valid after the text for 5,000 is added.
    static std::map<int, std::string> made;
    // A size not seen before gets an empty string here, and the check below takes an empty string
    // to mean that the text has still to be built.
    std::string &text = made[policies];
    if (!text.empty()) return text;
    std::string abs = "<abs-policy-list>", aliases = "<alias-list>";
    for (int i = 0; i < policies; ++i) {
        const std::string name = "policy-" + std::to_string(i);
        abs += "<abs-policy><name>" + name + "</name><property>0</property><service>HTTP</service>"
               "<description>policy number " + std::to_string(i) +
               "</description><type>Firewall</type><enabled>true</enabled><firewall>Allow</firewall>"
               "<from-alias-list><alias>" + name + ".1.from</alias></from-alias-list><to-alias-list><alias>" + name +
               ".1.to</alias></to-alias-list>" + settings() + "<policy-list><policy>" + name +
               "-00</policy></policy-list></abs-policy>";
        // The alias names must equal the ones the record above refers to, since the concrete and
        // libxml2 reads look them up by name. With i = 500 they are policy-500.1.from and
        // policy-500.1.to, and both have the member lan-15, as 500 % 97 is 15.
        for (const char *side : {".1.from", ".1.to"})
            aliases += "<alias><name>" + name + side +
                       "</name><property>16</property><alias-member-list><alias-member><type>2</type><alias-name>"
                       "lan-" + std::to_string(i % 97) + "</alias-name></alias-member></alias-member-list></alias>";
    }
    text = "<profile><system-parameters/>" + aliases + "</alias-list>" + abs + "</abs-policy-list></profile>";
    return text;
}

int size_of(const benchmark::State &state) { return static_cast<int>(state.range(0)); }
// Names run from policy-0 to policy-(size - 1), so half the size names a stored policy: policy-500
// for 1,000.
std::string middle(const benchmark::State &state) { return "policy-" + std::to_string(size_of(state) / 2); }

void AbsPolicyReadByName(benchmark::State &state) {
    bench::open_session(configuration(size_of(state)));
    const std::string xpath = "/profile/abs-policy-list/abs-policy[name='" + middle(state) + "']";
    {
        // The inner block ends the life of count before mgmtapi_close, which keeps the closing of
        // the session out of the measurement.
        bench::counted_loop count(state, bench::sized("AbsPolicyReadByName", state),
                                  bench::sized("AbsPolicyReadByName_concrete", state));
        for (auto _ : count) {
            // The caller owns the answer, so it is released in each round and the release counts
            // as part of the read. A null answer stops the run, since timing a failed read would
            // give a meaningless figure.
            char *answer = mgmtapi_get(0, xpath.c_str());
            if (answer == nullptr) std::abort();
            benchmark::DoNotOptimize(answer);
            mgmtapi_free(answer);
        }
    }
    mgmtapi_close(0);
}

// The objects that make up one read, the record first and then its source and destination aliases.
// The suffixes have to follow configuration() if the naming there changes.
std::vector<std::string> read_xpaths(const benchmark::State &state) {
    const std::string name = middle(state);
    return {"/profile/abs-policy-list/abs-policy[name='" + name + "']",
            "/profile/alias-list/alias[name='" + name + ".1.from']", "/profile/alias-list/alias[name='" + name + ".1.to']"};
}

void AbsPolicyReadByName_concrete(benchmark::State &state) {
    bench::open_session(configuration(size_of(state)));
    const std::vector<std::string> xpaths = read_xpaths(state);
    {
        bench::counted_loop count(state, bench::sized("AbsPolicyReadByName_concrete", state),
                                  bench::sized("AbsPolicyReadByName_libxml2", state));
        // The XPaths were put together before the loop, so a round consists of three direct reads
        // and the taking over of their results.
        for (auto _ : count)
            for (const std::string &xpath : xpaths) benchmark::DoNotOptimize(bench::take(_mgmtapi_get_direct(0, xpath.c_str())));
    }
    mgmtapi_close(0);
}

void AbsPolicyReadByName_libxml2(benchmark::State &state) {
    bench::bare_document doc(configuration(size_of(state)));
    // The hashes are made before the timed loop.
    doc.named("abs-policy-list", "");
    doc.named("alias-list", "");
    {
        bench::counted_loop count(state, bench::sized("AbsPolicyReadByName_libxml2", state));
        const std::string name = middle(state);
        for (auto _ : count) {
            // One lookup and one dump for each object that read_xpaths() names, so that a round
            // here covers the same three objects as a round of the concrete side.
            benchmark::DoNotOptimize(doc.dump_node(doc.named("abs-policy-list", name)));
            benchmark::DoNotOptimize(doc.dump_node(doc.named("alias-list", name + ".1.from")));
            benchmark::DoNotOptimize(doc.dump_node(doc.named("alias-list", name + ".1.to")));
        }
    }
}

// Statistics are computed over repetitions, so "min" shows the fastest one, which is the least
// disturbed by other load.
#define SIZED(name) BENCHMARK(name)->Apply(bench::sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest)
SIZED(AbsPolicyReadByName);
SIZED(AbsPolicyReadByName_concrete);
SIZED(AbsPolicyReadByName_libxml2);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the baseline (handler: concrete reads; concrete: bare libxml2)",
                            bench::chained_baseline);
    return run_with_ratios(argc, argv, reporter);
}
