// Abstract objects against the concrete writes they stand for, on a
// configuration of 5,000 aliases and 2,000 address groups, and the unique
// name of a base among 1,000 and 5,000 derived names.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "mgmtapi/mgmtapi.h"
#include "ratio_reporter.h"

namespace {

const std::string kSchemaDir = std::string(MGMTAPI_SOURCE_DIR) + "/schema";
const std::string kCatalogueDir = std::string(MGMTAPI_SOURCE_DIR) + "/data";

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

const char *const kAbstractAlias =
    "<abs-alias><name>web</name><description>d</description><property>0</property><abs-alias-member-list>"
    "<abs-alias-member><user>Any</user><host-ip-addr>10.0.0.1</host-ip-addr><interface>Any</interface>"
    "</abs-alias-member><abs-alias-member><user>Any</user><domain>example.com</domain><interface>Any</interface>"
    "</abs-alias-member></abs-alias-member-list></abs-alias>";

void open_session(const std::string &text) {
    setenv("SCHEMA_LOCATION", kSchemaDir.c_str(), 1);
    if (mgmtapi_init(0, text.c_str(), kCatalogueDir.c_str()) != 0) std::abort();
}

std::string take(char *text) {
    std::string out = text ? text : "";
    mgmtapi_free(text);
    return out;
}

const char *const kAbstractXPath = "/profile/abs-alias-list/abs-alias[name='web']";

// One abstract alias with a host and a domain member: added (two derived
// groups and the alias), read back and deleted with its groups.
void AbstractAlias(benchmark::State &state) {
    open_session(configuration(5000, 2000));
    for (auto _ : state) {
        if (mgmtapi_add(0, "/profile/abs-alias-list", kAbstractAlias, -1) != 0) std::abort();
        benchmark::DoNotOptimize(take(mgmtapi_get(0, kAbstractXPath)));
        if (mgmtapi_delete(0, kAbstractXPath) != 0) std::abort();
        state.PauseTiming();
        mgmtapi_commit(0);
        state.ResumeTiming();
    }
    mgmtapi_close(0);
}

// The three steps one at a time (the others untimed).
void AbstractAliasAdd(benchmark::State &state) {
    open_session(configuration(5000, 2000));
    for (auto _ : state) {
        if (mgmtapi_add(0, "/profile/abs-alias-list", kAbstractAlias, -1) != 0) std::abort();
        state.PauseTiming();
        if (mgmtapi_delete(0, kAbstractXPath) != 0) std::abort();
        mgmtapi_commit(0);
        state.ResumeTiming();
    }
    mgmtapi_close(0);
}

void AbstractAliasRead(benchmark::State &state) {
    open_session(configuration(5000, 2000));
    if (mgmtapi_add(0, "/profile/abs-alias-list", kAbstractAlias, -1) != 0) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(take(mgmtapi_get(0, kAbstractXPath)));
    mgmtapi_close(0);
}

void AbstractAliasDelete(benchmark::State &state) {
    open_session(configuration(5000, 2000));
    for (auto _ : state) {
        state.PauseTiming();
        if (mgmtapi_add(0, "/profile/abs-alias-list", kAbstractAlias, -1) != 0) std::abort();
        state.ResumeTiming();
        if (mgmtapi_delete(0, kAbstractXPath) != 0) std::abort();
        state.PauseTiming();
        mgmtapi_commit(0);
        state.ResumeTiming();
    }
    mgmtapi_close(0);
}

// The same three concrete objects through three bare validated adds (their
// removal is not counted).
void AbstractAlias_concrete(benchmark::State &state) {
    open_session(configuration(5000, 2000));
    // The objects the abstract alias writes, taken from one run of it.
    if (mgmtapi_add(0, "/profile/abs-alias-list", kAbstractAlias, -1) != 0) std::abort();
    std::string first = take(_mgmtapi_get_direct(0, "/profile/address-group-list/address-group[name='web.1.alm']"));
    std::string second = take(_mgmtapi_get_direct(0, "/profile/address-group-list/address-group[name='web.2.alm']"));
    std::string alias = take(_mgmtapi_get_direct(0, "/profile/alias-list/alias[name='web']"));
    if (mgmtapi_delete(0, "/profile/abs-alias-list/abs-alias[name='web']") != 0) std::abort();
    for (auto _ : state) {
        if (mgmtapi_add(0, "/profile/address-group-list", first.c_str(), 1) != 0) std::abort();
        if (mgmtapi_add(0, "/profile/address-group-list", second.c_str(), 1) != 0) std::abort();
        if (mgmtapi_add(0, "/profile/alias-list", alias.c_str(), -1) != 0) std::abort();
        state.PauseTiming();
        mgmtapi_delete_direct(0, "/profile/address-group-list/address-group[name='web.1.alm' or name='web.2.alm']");
        mgmtapi_delete_direct(0, "/profile/alias-list/alias[name='web']");
        mgmtapi_commit(0);
        state.ResumeTiming();
    }
    mgmtapi_close(0);
}

// The next derived name of a base among `range(0)` derived names.
void UniqueName(benchmark::State &state) {
    const int derived = static_cast<int>(state.range(0));
    open_session(configuration(0, 0, "web", derived));
    const std::string expected = "web." + std::to_string(derived + 1);
    for (auto _ : state)
        if (take(mgmtapi_get_unique_name(0, "/profile/alias-list", "web", nullptr)) != expected) std::abort();
    state.SetComplexityN(derived);
    mgmtapi_close(0);
}

BENCHMARK(AbstractAlias)->Unit(benchmark::kMicrosecond);
BENCHMARK(AbstractAliasAdd)->Unit(benchmark::kMicrosecond);
BENCHMARK(AbstractAliasRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(AbstractAliasDelete)->Unit(benchmark::kMicrosecond);
BENCHMARK(AbstractAlias_concrete)->Unit(benchmark::kMicrosecond);
BENCHMARK(UniqueName)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the concrete writes", [](const std::string &name) -> std::string {
        return name.rfind("AbstractAlias", 0) == 0 && name != "AbstractAlias_concrete" ? "AbstractAlias_concrete" : "";
    });
    return run_with_ratios(argc, argv, reporter);
}
