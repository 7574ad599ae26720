// The core's hot paths against the bare libxml2 work on the same input, on
// generated configurations of 1,000, 10,000 and 50,000 policies (and as many
// aliases), validated against the shipped schema/ folder. Each "X/policies:N"
// is reported as a ratio to its baseline "X_libxml2/policies:N" (or, for the
// add with the edit journal, to the same add in a conversion session, which
// keeps no journal and no change log).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "generated_config.h"
#include "ratio_reporter.h"
#include "mgmtapi/core/session.h"  // conversion sessions are reached through the core
#include "mgmtapi/mgmtapi.h"

namespace {

using bench::config;

const char *const kPolicyList = "/profile/policy-list";
const char *const kAliasList = "/profile/alias-list";

// The added policy: valid per policy-list.xsd, naming aliases that exist. It
// leaves the document again outside the measured time.
const std::string &added_policy() {
    static const std::string text = bench::policy("bench-added", 7);
    return text;
}

void open_session(int policies) {
    setenv("SCHEMA_LOCATION", bench::schema_dir().c_str(), 1);
    if (mgmtapi_init(0, config(policies).c_str(), bench::catalogue_dir().c_str()) != 0) std::abort();
}

int policies_of(const benchmark::State &state) { return static_cast<int>(state.range(0)); }

// Takes the element added last to `list_xpath` out of the configuration
// directly, so that every iteration adds to a document of the same size
// (a public delete would be measured by its own guards).
void drop_added(const char *list_xpath, const char *name) {
    xmlXPathContextPtr context = xmlXPathNewContext(config_document());
    xmlXPathObjectPtr found = xmlXPathEval(BAD_CAST list_xpath, context);
    xmlNodePtr added = nullptr;
    if (found != nullptr && found->nodesetval != nullptr && found->nodesetval->nodeNr == 1)
        added = xmlLastElementChild(found->nodesetval->nodeTab[0]);
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    xmlNodePtr first = added ? xmlFirstElementChild(added) : nullptr;
    xmlChar *text = first ? xmlNodeGetContent(first) : nullptr;
    bool ours = text != nullptr && std::strcmp(reinterpret_cast<const char *>(text), name) == 0;
    xmlFree(text);
    if (!ours) std::abort();
    xmlUnlinkNode(added);
    xmlFreeNode(added);
}

// ---- start-up --------------------------------------------------------------

void Startup(benchmark::State &state) {
    const std::string &text = config(policies_of(state));
    open_session(policies_of(state));
    for (auto _ : state)
        if (mgmtapi_init(0, text.c_str(), bench::catalogue_dir().c_str()) != 0) std::abort();
    mgmtapi_close(0);
}

void Startup_libxml2(benchmark::State &state) {
    const std::string &text = config(policies_of(state));
    for (auto _ : state) xmlFreeDoc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0));
}

// ---- validated add and commit ----------------------------------------------

void AddCommit(benchmark::State &state) {
    open_session(policies_of(state));
    for (auto _ : state) {
        if (mgmtapi_add(0, kPolicyList, added_policy().c_str(), -1) != 0) std::abort();
        if (mgmtapi_commit(0) != 0) std::abort();
        state.PauseTiming();
        drop_added(kPolicyList, "bench-added");
        state.ResumeTiming();
    }
    mgmtapi_close(0);
}

// Parse the wrapped fragment, validate it with the compiled schema of the same
// file, find the list and link a copy of the policy into the document.
void AddCommit_libxml2(benchmark::State &state) {
    const std::string &text = config(policies_of(state));
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    const std::string xsd = bench::schema_dir() + "/policy/policy-list.xsd";
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(xsd.c_str());
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    const std::string wrapped = "<policy-list>\n" + added_policy() + "</policy-list>\n";
    for (auto _ : state) {
        xmlDocPtr fragment = xmlReadMemory(wrapped.data(), static_cast<int>(wrapped.size()), nullptr, nullptr, 0);
        xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
        if (xmlSchemaValidateDoc(valid, fragment) != 0) std::abort();
        xmlSchemaFreeValidCtxt(valid);
        xmlXPathObjectPtr list = xmlXPathEval(BAD_CAST kPolicyList, context);
        xmlNodePtr copy = xmlDocCopyNode(xmlFirstElementChild(xmlDocGetRootElement(fragment)), doc, 1);
        xmlAddChild(list->nodesetval->nodeTab[0], copy);
        xmlXPathFreeObject(list);
        xmlFreeDoc(fragment);
        state.PauseTiming();
        xmlUnlinkNode(copy);
        xmlFreeNode(copy);
        state.ResumeTiming();
    }
    xmlSchemaFree(schema);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

// ---- a small add with the edit journal, against a conversion session ------

// A small alias: what the journal records is one node and one log entry.
// A conversion session validates nothing and keeps no change log either, so
// the ratio bounds what the journal, the log and the validation cost.
void small_add(benchmark::State &state, int session, bool logged) {
    const std::string alias = bench::alias("bench-small", 3);
    for (auto _ : state) {
        if (mgmtapi_add(session, kAliasList, alias.c_str(), -1) != 0) std::abort();
        state.PauseTiming();
        drop_added(kAliasList, "bench-small");
        if (logged && mgmtapi_commit(session) != 0) std::abort();
        state.ResumeTiming();
    }
}

void JournalAdd(benchmark::State &state) {
    open_session(policies_of(state));
    small_add(state, 0, true);
    mgmtapi_close(0);
}

void JournalAdd_conversion(benchmark::State &state) {
    open_session(policies_of(state));
    char path[] = "/tmp/mgmtapi-bench-XXXXXX";
    int fd = mkstemp(path);
    const std::string &text = config(policies_of(state));
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    close(fd);
    if (conversion_session_open(1, path) != 0) std::abort();
    unlink(path);
    small_add(state, 1, false);
    conversion_session_close(1);
    mgmtapi_close(0);
}

// ---- read of one object ----------------------------------------------------

std::string middle_policy(int policies) {
    return "/profile/policy-list/policy[name='policy-" + std::to_string(policies / 2) + "']";
}

void GetObject(benchmark::State &state) {
    open_session(policies_of(state));
    const std::string xpath = middle_policy(policies_of(state));
    for (auto _ : state) mgmtapi_free(mgmtapi_get(0, xpath.c_str()));
    mgmtapi_close(0);
}

void GetObject_libxml2(benchmark::State &state) {
    const std::string &text = config(policies_of(state));
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    const std::string xpath = middle_policy(policies_of(state));
    for (auto _ : state) xmlXPathFreeObject(xmlXPathEval(BAD_CAST xpath.c_str(), context));
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

void sizes(benchmark::internal::Benchmark *b) { b->ArgName("policies")->Arg(1000)->Arg(10000)->Arg(50000); }

BENCHMARK(Startup)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(Startup_libxml2)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(AddCommit)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(AddCommit_libxml2)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(JournalAdd)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(JournalAdd_conversion)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(GetObject)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(GetObject_libxml2)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the baseline on the same input (bare libxml2; a conversion session for "
                            "JournalAdd)",
                            [](const std::string &name) -> std::string {
                                size_t slash = name.find('/');
                                std::string base = name.substr(0, slash);
                                std::string args = slash == std::string::npos ? "" : name.substr(slash);
                                if (base == "JournalAdd") return "JournalAdd_conversion" + args;
                                if (base.find('_') != std::string::npos) return "";
                                return base + "_libxml2" + args;
                            });
    return run_with_ratios(argc, argv, reporter);
}
