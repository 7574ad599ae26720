// The cost of the feature validators on a write: one alias added to the
// reference configuration (at 5,000 policies: 5,000 aliases, 2,000 address
// groups, 200 interfaces) with every validator on, against the same add with
// SKIP_VALIDATION set (no schema check, no validator). The alias names a
// stored alias, a stored address group and a user group, so that its rows
// look each of them up. "AliasAdd/policies:N" is reported as a ratio to
// "AliasAdd_unvalidated/policies:N"; the added alias is removed untimed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <algorithm>

#include "handler_bench.h"
#include "mgmtapi/core/sections/validator_table.h"
#include "instruction_count.h"
#include "ratio_reporter.h"

namespace {

const std::string &configuration(int policies) {
    static std::map<int, std::string> made;
    auto found = made.find(policies);
    if (found == made.end()) found = made.emplace(policies, bench::reference_config(policies)).first;
    return found->second;
}

const std::string kAlias =
    "<alias><name>bench-alias</name><description>measured</description><property>0</property><alias-member-list>"
    "<alias-member><type>1</type><user>Any</user><address>group-1</address><interface>Any</interface></alias-member>"
    "<alias-member><type>2</type><alias-name>alias-7</alias-name></alias-member>"
    "<alias-member><type>2</type><alias-name>alias-742</alias-name></alias-member>"
    "</alias-member-list></alias>";

// The built-in rows without the alias and address-group rows: what the
// schema check and the other rows cost alone.
const feature_validator *without_alias_rows() {
    static std::vector<feature_validator> rows;
    rows.clear();
    for (const feature_validator *row = validator_table(); row->element != nullptr; ++row) {
        feature_validator copy = *row;
        std::string element = row->element;
        if (element == "alias-list" || element == "alias-member-list" || element == "address-group-list")
            copy.validate = nullptr;
        rows.push_back(copy);
    }
    rows.push_back({nullptr, 0, nullptr});
    return rows.data();
}

enum class mode { ALL, WITHOUT_ALIAS_ROWS, NONE };

void add_loop(benchmark::State &state, const char *name, const char *baseline, mode m) {
    bench::open_session(configuration(static_cast<int>(state.range(0))));
    if (m == mode::NONE) setenv("SKIP_VALIDATION", "1", 1);
    if (m == mode::WITHOUT_ALIAS_ROWS) validator_table_override(without_alias_rows());
    {
        bench::counted_loop count(state, bench::sized(name, state), baseline ? bench::sized(baseline, state) : "");
        for (auto _ : count) {
            if (mgmtapi_add(0, "/profile/alias-list", kAlias.c_str(), -1) != 0) std::abort();
            count.pause();
            // The clean-up is no part of what is compared: unvalidated on
            // both sides, so that the delete's in-use walk over every alias
            // member does not leave the caches cold for the next add.
            setenv("SKIP_VALIDATION", "1", 1);
            if (mgmtapi_delete_direct(0, "/profile/alias-list/alias[name='bench-alias']") != 0) std::abort();
            if (m != mode::NONE) unsetenv("SKIP_VALIDATION");
            count.resume();
        }
    }
    unsetenv("SKIP_VALIDATION");
    validator_table_override(nullptr);
    mgmtapi_close(0);
}

void AliasAdd(benchmark::State &state) { add_loop(state, "AliasAdd", "AliasAdd_unvalidated", mode::ALL); }
// The schema check and every row but the alias ones: the share of the
// alias rows is the difference to AliasAdd.
void AliasAdd_schemaonly(benchmark::State &state) {
    add_loop(state, "AliasAdd_schemaonly", "AliasAdd_unvalidated", mode::WITHOUT_ALIAS_ROWS);
}
void AliasAdd_unvalidated(benchmark::State &state) {
    add_loop(state, "AliasAdd_unvalidated", nullptr, mode::NONE);
}

double fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

#define SIZED(name) BENCHMARK(name)->Apply(bench::sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest)
SIZED(AliasAdd);
SIZED(AliasAdd_schemaonly);
SIZED(AliasAdd_unvalidated);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the same add without validation", [](const std::string &name) -> std::string {
        size_t slash = name.find('/');
        std::string base = name.substr(0, slash);
        if (base == "AliasAdd_unvalidated") return "";
        return "AliasAdd_unvalidated" + (slash == std::string::npos ? std::string() : name.substr(slash));
    });
    return run_with_ratios(argc, argv, reporter);
}
