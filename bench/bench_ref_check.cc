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

#include "generated_config.h"
#include "instruction_count.h"

#include "ratio_reporter.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/services/ref_check.h"

namespace {

const std::string kCatalogueDir = std::string(MGMTAPI_SOURCE_DIR) + "/data";

xmlDocPtr parsed(int policies) {
    static std::map<int, xmlDocPtr> made;
    auto found = made.find(policies);
    if (found != made.end()) return found->second;
    const std::string text = bench::reference_config(policies);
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
