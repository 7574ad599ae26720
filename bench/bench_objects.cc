// An abstract alias with a host and a domain member (two derived address
// groups and the alias) added, read and deleted through its handler, on
// configurations of 1,000, 5,000 and 20,000 aliases and as many address
// groups. Baselines: the library's own concrete writes, reads and deletes
// of the same three objects as the handler does them, and their bare
// libxml2 form. Also the unique name of a base among 1,000 and 5,000
// derived names (no baseline). The add again beside a DNAT rule, which has
// the add ask which alias a rule names on its behalf, at 1,000 and 100,000
// aliases. And the heap in use after 10,000 rounds of that add, a commit,
// the delete and a commit at 100,000 aliases, against before them.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "handler_bench.h"
#include "instruction_count.h"
#include "ratio_reporter.h"

namespace {

std::string configuration(int aliases, int groups, const std::string &derived_base = "", int derived = 0) {
    std::string text = "<profile><system-parameters/><alias-list>";
    for (int i = 0; i < aliases; ++i)
        text += "<alias><name>alias-" + std::to_string(i) + "</name><description>d</description><property>0</property>"
                "<alias-member-list/></alias>";
    for (int i = 1; i <= derived; ++i)
        text += "<alias><name>" + derived_base + "." + std::to_string(i) +
                "</name><description>d</description><property>16</property><alias-member-list/></alias>";
    text += "</alias-list><address-group-list>";
    for (int i = 0; i < groups; ++i)
        text += "<address-group><name>group-" + std::to_string(i) + "</name><property>0</property>"
                "<addr-group-member><member><type>1</type><host-ip-addr>10.1." +
                std::to_string(i / 250 % 250) + "." + std::to_string(i % 250) +
                "</host-ip-addr></member></addr-group-member></address-group>";
    text += "</address-group-list><auth-group-list/></profile>";
    return text;
}

const std::string &sized_configuration(int n) {
    static std::map<int, std::string> made;
    std::string &text = made[n];
    if (text.empty()) text = configuration(n, n);
    return text;
}

// The same with a DNAT rule naming two of the aliases.
const std::string &configuration_with_dnat(int n) {
    static std::map<int, std::string> made;
    std::string &text = made[n];
    if (text.empty()) {
        text = sized_configuration(n);
        text.insert(text.rfind("</profile>"), "<dnat-list><dnat><from-alias>alias-0</from-alias><to-alias>alias-1"
                                              "</to-alias></dnat></dnat-list>");
    }
    return text;
}

const char *const kAbstractAlias =
    "<abs-alias><name>web</name><description>d</description><property>0</property><abs-alias-member-list>"
    "<abs-alias-member><user>Any</user><host-ip-addr>10.0.0.1</host-ip-addr><interface>Any</interface>"
    "</abs-alias-member><abs-alias-member><user>Any</user><domain>example.com</domain><interface>Any</interface>"
    "</abs-alias-member></abs-alias-member-list></abs-alias>";
const char *const kAbstractXPath = "/profile/abs-alias-list/abs-alias[name='web']";
const char *const kGroup1 = "/profile/address-group-list/address-group[name='web.1.alm']";
const char *const kGroup2 = "/profile/address-group-list/address-group[name='web.2.alm']";
const char *const kAlias = "/profile/alias-list/alias[name='web']";

// The three objects the abstract alias stands for, as the handler stores them.
struct objects {
    std::string group1, group2, alias;
};
objects stored_objects(int n) {
    bench::open_session(sized_configuration(n));
    if (mgmtapi_add(0, "/profile/abs-alias-list", kAbstractAlias, -1) != 0) std::abort();
    objects o{bench::stored(kGroup1), bench::stored(kGroup2), bench::stored(kAlias)};
    mgmtapi_close(0);
    return o;
}

// The groups go first in their list, where the handler puts them.
void concrete_add(const objects &o) {
    if (mgmtapi_add(0, "/profile/address-group-list", o.group1.c_str(), 1) != 0) std::abort();
    if (mgmtapi_add(0, "/profile/address-group-list", o.group2.c_str(), 1) != 0) std::abort();
    if (mgmtapi_add(0, "/profile/alias-list", o.alias.c_str(), -1) != 0) std::abort();
}
void concrete_remove() {
    bench::unvalidated cleanup;
    mgmtapi_delete_direct(0, kGroup1);
    mgmtapi_delete_direct(0, kGroup2);
    mgmtapi_delete_direct(0, kAlias);
    mgmtapi_commit(0);
}

int size_of(const benchmark::State &state) { return static_cast<int>(state.range(0)); }

// ---- Add ----------------------------------------------------------------------

// One round before the loop builds what the first edit of a session builds.
void alias_add(benchmark::State &state, const std::string &configuration, const char *label, const char *baseline) {
    bench::open_session(configuration);
    if (mgmtapi_add(0, "/profile/abs-alias-list", kAbstractAlias, -1) != 0) std::abort();
    concrete_remove();
    {
        bench::counted_loop count(state, bench::sized(label, state), bench::sized(baseline, state));
        for (auto _ : count) {
            if (mgmtapi_add(0, "/profile/abs-alias-list", kAbstractAlias, -1) != 0) std::abort();
            count.pause();
            concrete_remove();
            count.resume();
        }
    }
    mgmtapi_close(0);
}

void AbstractAliasAdd(benchmark::State &state) {
    alias_add(state, sized_configuration(size_of(state)), "AbstractAliasAdd", "AbstractAliasAdd_concrete");
}
void AbstractAliasAddBesideDnat(benchmark::State &state) {
    alias_add(state, configuration_with_dnat(size_of(state)), "AbstractAliasAddBesideDnat",
              "AbstractAliasAddBesideDnat_concrete");
}

void alias_add_concrete(benchmark::State &state, const std::string &configuration, const char *label,
                        const char *baseline) {
    const objects o = stored_objects(size_of(state));
    bench::open_session(configuration);
    concrete_add(o);
    concrete_remove();
    {
        bench::counted_loop count(state, bench::sized(label, state), baseline ? bench::sized(baseline, state) : "");
        for (auto _ : count) {
            concrete_add(o);
            count.pause();
            concrete_remove();
            count.resume();
        }
    }
    mgmtapi_close(0);
}

void AbstractAliasAdd_concrete(benchmark::State &state) {
    alias_add_concrete(state, sized_configuration(size_of(state)), "AbstractAliasAdd_concrete",
                       "AbstractAliasAdd_libxml2");
}
void AbstractAliasAddBesideDnat_concrete(benchmark::State &state) {
    alias_add_concrete(state, configuration_with_dnat(size_of(state)), "AbstractAliasAddBesideDnat_concrete",
                       nullptr);
}

void AbstractAliasAdd_libxml2(benchmark::State &state) {
    const objects o = stored_objects(size_of(state));
    bench::bare_document doc(sized_configuration(size_of(state)));
    {
        bench::counted_loop count(state, bench::sized("AbstractAliasAdd_libxml2", state));
        for (auto _ : count) {
            xmlNodePtr added[] = {
                doc.add("/profile/address-group-list", o.group1, "policy/address-group-list.xsd", "address-group-list"),
                doc.add("/profile/address-group-list", o.group2, "policy/address-group-list.xsd", "address-group-list"),
                doc.add("/profile/alias-list", o.alias, "policy/alias-list.xsd", "alias-list")};
            count.pause();
            for (xmlNodePtr node : added) bench::bare_document::remove(node);
            count.resume();
        }
    }
}

// ---- Read -----------------------------------------------------------------------

void AbstractAliasRead(benchmark::State &state) {
    bench::open_session(sized_configuration(size_of(state)));
    if (mgmtapi_add(0, "/profile/abs-alias-list", kAbstractAlias, -1) != 0) std::abort();
    {
        bench::counted_loop count(state, bench::sized("AbstractAliasRead", state),
                                  bench::sized("AbstractAliasRead_concrete", state));
        for (auto _ : count) benchmark::DoNotOptimize(bench::take(mgmtapi_get(0, kAbstractXPath)));
    }
    mgmtapi_close(0);
}

// The objects the handler reads: the alias and the two groups it names.
void AbstractAliasRead_concrete(benchmark::State &state) {
    bench::open_session(sized_configuration(size_of(state)));
    if (mgmtapi_add(0, "/profile/abs-alias-list", kAbstractAlias, -1) != 0) std::abort();
    {
        bench::counted_loop count(state, bench::sized("AbstractAliasRead_concrete", state),
                                  bench::sized("AbstractAliasRead_libxml2", state));
        for (auto _ : count)
            for (const char *xpath : {kAlias, kGroup1, kGroup2}) benchmark::DoNotOptimize(bench::take(mgmtapi_get(0, xpath)));
    }
    mgmtapi_close(0);
}

void AbstractAliasRead_libxml2(benchmark::State &state) {
    const objects o = stored_objects(size_of(state));
    bench::bare_document doc(sized_configuration(size_of(state)));
    doc.add("/profile/address-group-list", o.group1, "policy/address-group-list.xsd", "address-group-list");
    doc.add("/profile/address-group-list", o.group2, "policy/address-group-list.xsd", "address-group-list");
    doc.add("/profile/alias-list", o.alias, "policy/alias-list.xsd", "alias-list");
    // The hashes are made before the timed loop.
    doc.named("alias-list", "");
    doc.named("address-group-list", "");
    {
        bench::counted_loop count(state, bench::sized("AbstractAliasRead_libxml2", state));
        for (auto _ : count) {
            benchmark::DoNotOptimize(doc.dump_node(doc.named("alias-list", "web")));
            benchmark::DoNotOptimize(doc.dump_node(doc.named("address-group-list", "web.1.alm")));
            benchmark::DoNotOptimize(doc.dump_node(doc.named("address-group-list", "web.2.alm")));
        }
    }
}

// ---- Delete -----------------------------------------------------------------------

void AbstractAliasDelete(benchmark::State &state) {
    bench::open_session(sized_configuration(size_of(state)));
    {
        bench::counted_loop count(state, bench::sized("AbstractAliasDelete", state),
                                  bench::sized("AbstractAliasDelete_concrete", state));
        for (auto _ : count) {
            count.pause();
            if (mgmtapi_add(0, "/profile/abs-alias-list", kAbstractAlias, -1) != 0) std::abort();
            mgmtapi_commit(0);
            count.resume();
            if (mgmtapi_delete(0, kAbstractXPath) != 0) std::abort();
            count.pause();
            mgmtapi_commit(0);
            count.resume();
        }
    }
    mgmtapi_close(0);
}

// The deletes the handler makes: the alias (public delete), its groups
// (direct deletes).
void AbstractAliasDelete_concrete(benchmark::State &state) {
    const objects o = stored_objects(size_of(state));
    bench::open_session(sized_configuration(size_of(state)));
    {
        bench::counted_loop count(state, bench::sized("AbstractAliasDelete_concrete", state),
                                  bench::sized("AbstractAliasDelete_libxml2", state));
        for (auto _ : count) {
            count.pause();
            concrete_add(o);
            mgmtapi_commit(0);
            count.resume();
            if (mgmtapi_delete(0, kAlias) != 0 || mgmtapi_delete_direct(0, kGroup1) != 0 ||
                mgmtapi_delete_direct(0, kGroup2) != 0)
                std::abort();
            count.pause();
            mgmtapi_commit(0);
            count.resume();
        }
    }
    mgmtapi_close(0);
}

void AbstractAliasDelete_libxml2(benchmark::State &state) {
    const objects o = stored_objects(size_of(state));
    bench::bare_document doc(sized_configuration(size_of(state)));
    {
        bench::counted_loop count(state, bench::sized("AbstractAliasDelete_libxml2", state));
        for (auto _ : count) {
            count.pause();
            doc.named("alias-list", "");
            doc.named("address-group-list", "");
            doc.named_added("address-group-list", doc.add("/profile/address-group-list", o.group1,
                                                          "policy/address-group-list.xsd", "address-group-list"));
            doc.named_added("address-group-list", doc.add("/profile/address-group-list", o.group2,
                                                          "policy/address-group-list.xsd", "address-group-list"));
            doc.named_added("alias-list", doc.add("/profile/alias-list", o.alias, "policy/alias-list.xsd", "alias-list"));
            count.resume();
            doc.remove_named("alias-list", "web");
            doc.remove_named("address-group-list", "web.1.alm");
            doc.remove_named("address-group-list", "web.2.alm");
        }
    }
}

// The rounds of a user beside a DNAT rule, once before (what the first
// edit of a session builds); the growth of the heap in use in percent.
void HeapAfterRounds(benchmark::State &state) {
    bench::open_session(configuration_with_dnat(size_of(state)));
    auto round = [] {
        if (mgmtapi_add(0, "/profile/abs-alias-list", kAbstractAlias, -1) != 0) std::abort();
        mgmtapi_commit(0);
        if (mgmtapi_delete(0, kAbstractXPath) != 0) std::abort();
        mgmtapi_commit(0);
    };
    round();
    for (auto _ : state) {
        const double before = static_cast<double>(mallinfo2().uordblks);
        for (int i = 0; i < 10000; ++i) round();
        state.counters["heap_growth_pct"] = 100.0 * (static_cast<double>(mallinfo2().uordblks) - before) / before;
    }
    mgmtapi_close(0);
}

// The next derived name of a base among `range(0)` derived names.
void UniqueName(benchmark::State &state) {
    const int derived = static_cast<int>(state.range(0));
    bench::open_session(configuration(0, 0, "web", derived));
    const std::string expected = "web." + std::to_string(derived + 1);
    for (auto _ : state)
        if (bench::take(mgmtapi_get_unique_name(0, "/profile/alias-list", "web", nullptr)) != expected) std::abort();
    mgmtapi_close(0);
}

#define SIZED(name) BENCHMARK(name)->Apply(bench::sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest)
SIZED(AbstractAliasAdd);
SIZED(AbstractAliasAdd_concrete);
SIZED(AbstractAliasAdd_libxml2);
BENCHMARK(AbstractAliasAddBesideDnat)->ArgName("policies")->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK(AbstractAliasAddBesideDnat_concrete)->ArgName("policies")->Arg(1000)->Arg(100000)
    ->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
SIZED(AbstractAliasRead);
SIZED(AbstractAliasRead_concrete);
SIZED(AbstractAliasRead_libxml2);
SIZED(AbstractAliasDelete);
SIZED(AbstractAliasDelete_concrete);
SIZED(AbstractAliasDelete_libxml2);
BENCHMARK(HeapAfterRounds)->ArgName("policies")->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(UniqueName)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the baseline (handler: concrete; concrete: bare libxml2)", bench::chained_baseline);
    return run_with_ratios(argc, argv, reporter);
}
