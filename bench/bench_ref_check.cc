// The whole-document reference check against one bare libxml2 walk over the
// same document: generated configurations of 1,000, 5,000 and 20,000
// policies and as many aliases with their services, schedules, NAT rules,
// proxy actions and VPN objects, interfaces and address groups (in the same
// proportions at each size). Every reference is sound, so the check reads
// every name it tests.
// Also the validated delete of an alias and of an address group that
// nothing names (the in-use rows answered from the reverse-reference
// index), against the bare find of the item by name and its unlink.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "generated_config.h"
#include "handler_bench.h"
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
        for (auto _ : count)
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
        for (auto _ : count)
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
        for (auto _ : count) benchmark::DoNotOptimize(walk(xmlDocGetRootElement(doc)));
    }
    state.counters["nodes"] = static_cast<double>(walk(xmlDocGetRootElement(doc)));
}

// ---- Validated deletes ---------------------------------------------------------------

struct spare_object {
    const char *list;
    const char *xsd;
    const char *item;
    const char *xpath;
};
const spare_object kSpareAlias{
    "alias-list", "policy/alias-list.xsd",
    "<alias><name>spare</name><description>d</description><property>0</property><alias-member-list><alias-member>"
    "<type>1</type><user>Any</user><address>group-0</address><interface>Any</interface></alias-member>"
    "</alias-member-list></alias>",
    "/profile/alias-list/alias[name='spare']"};
const spare_object kSpareGroup{
    "address-group-list", "policy/address-group-list.xsd",
    "<address-group><name>spare</name><property>0</property><addr-group-member><member><type>1</type>"
    "<host-ip-addr>10.250.0.1</host-ip-addr></member></addr-group-member></address-group>",
    "/profile/address-group-list/address-group[name='spare']"};

const std::string &reference_text(int policies) {
    static std::map<int, std::string> made;
    std::string &text = made[policies];
    if (text.empty()) text = bench::reference_config(policies);
    return text;
}

void add_spare(const spare_object &o) {
    bench::unvalidated untimed;
    if (mgmtapi_add(0, (std::string("/profile/") + o.list).c_str(), o.item, -1) != 0) bench::refused("add");
    mgmtapi_commit(0);
}

// The public delete, validated: the in-use rows of the object and the
// reference check of the call's end.
void validated_delete(benchmark::State &state, const std::string &label, const spare_object &o) {
    bench::open_session(reference_text(static_cast<int>(state.range(0))));
    add_spare(o);
    if (mgmtapi_delete(0, o.xpath) != 0) bench::refused("delete");  // warms the indexes
    mgmtapi_commit(0);
    {
        bench::counted_loop count(state, bench::sized(label.c_str(), state),
                                  bench::sized((label + "_libxml2").c_str(), state));
        for (auto _ : count) {
            count.pause();
            add_spare(o);
            count.resume();
            if (mgmtapi_delete(0, o.xpath) != 0) bench::refused("delete");
            count.pause();
            mgmtapi_commit(0);
            count.resume();
        }
    }
    mgmtapi_close(0);
}

// The bare work: the item found by name (a hash of the list, as the
// library's name index answers) and unlinked.
void bare_delete(benchmark::State &state, const std::string &label, const spare_object &o) {
    bench::bare_document doc(reference_text(static_cast<int>(state.range(0))));
    const std::string list = std::string("/profile/") + o.list;
    doc.named(o.list, "");
    doc.named_added(o.list, doc.add(list, o.item, o.xsd, o.list));
    doc.remove_named(o.list, "spare");  // warms the loop as the library's is
    {
        bench::counted_loop count(state, bench::sized(label.c_str(), state));
        for (auto _ : count) {
            count.pause();
            doc.named_added(o.list, doc.add(list, o.item, o.xsd, o.list));
            count.resume();
            doc.remove_named(o.list, "spare");
        }
    }
}

void AliasDelete(benchmark::State &state) { validated_delete(state, "AliasDelete", kSpareAlias); }
void AliasDelete_libxml2(benchmark::State &state) { bare_delete(state, "AliasDelete_libxml2", kSpareAlias); }
void AddressGroupDelete(benchmark::State &state) { validated_delete(state, "AddressGroupDelete", kSpareGroup); }
void AddressGroupDelete_libxml2(benchmark::State &state) {
    bare_delete(state, "AddressGroupDelete_libxml2", kSpareGroup);
}

BENCHMARK(RefCheck)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(RefCheckByRow)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(Walk_libxml2)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
#define DELETE_SIZED(name) \
    BENCHMARK(name)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond)
DELETE_SIZED(AliasDelete);
DELETE_SIZED(AliasDelete_libxml2);
DELETE_SIZED(AddressGroupDelete);
DELETE_SIZED(AddressGroupDelete_libxml2);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the bare libxml2 work (the check: one walk over the document; a delete: "
                            "the find and unlink of the item)",
                            [](const std::string &name) -> std::string {
                                size_t slash = name.find('/');
                                if (slash == std::string::npos) return "";
                                if (name.rfind("RefCheck", 0) == 0) return "Walk_libxml2" + name.substr(slash);
                                return bench::suffix_baseline("_libxml2")(name);
                            });
    return run_with_ratios(argc, argv, reporter);
}
