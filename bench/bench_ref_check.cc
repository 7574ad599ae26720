// The whole-document reference check against one bare libxml2 walk over the
// same document: a generated configuration of 5,000 policies and aliases
// with their services, schedules, NAT rules, proxy actions and VPN objects,
// plus 200 interfaces and 2,000 address groups. Every reference is sound, so
// the check reads every name it tests.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "generated_config.h"
#include "ratio_reporter.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/services/ref_check.h"

namespace {

const std::string kCatalogueDir = std::string(MGMTAPI_SOURCE_DIR) + "/data";

const std::string &config() {
    static const std::string text = bench::reference_config();
    return text;
}

xmlDocPtr parsed() {
    static xmlDocPtr doc = xmlReadMemory(config().data(), static_cast<int>(config().size()), nullptr, nullptr,
                                         XML_PARSE_NOBLANKS);
    return doc;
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
    for (auto _ : state)
        if (ref_objects_check_all(0, parsed()) != 0) refused();
    mgmtapi_close(0);
}

// The rows one by one, as a validator that calls the per-row check does.
void RefCheckByRow(benchmark::State &state) {
    open_session();
    for (auto _ : state)
        for (int r = 0; r < ref_object_row_count; ++r)
            if (ref_objects_check(0, ref_object_rows[r], parsed()) != 0) refused();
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
    for (auto _ : state) benchmark::DoNotOptimize(walk(xmlDocGetRootElement(parsed())));
    state.counters["nodes"] = static_cast<double>(walk(xmlDocGetRootElement(parsed())));
}

BENCHMARK(RefCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(RefCheckByRow)->Unit(benchmark::kMillisecond);
BENCHMARK(Walk_libxml2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to one bare libxml2 walk over the document",
                            [](const std::string &name) -> std::string {
                                return name.rfind("RefCheck", 0) == 0 ? "Walk_libxml2" : "";
                            });
    return run_with_ratios(argc, argv, reporter);
}
