// The core's hot paths against the bare libxml2 work on the same input, on a
// generated configuration of 5,000 policies and 5,000 aliases. Each pair
// "X" / "X_libxml2" is reported as a ratio after the run.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "ratio_reporter.h"
#include "mgmtapi/core/write/schema_validation.h"
#include "mgmtapi/mgmtapi.h"

namespace {

const std::string kSchemaDir = std::string(MGMTAPI_SOURCE_DIR) + "/tests/data/schema";
const std::string kCatalogueDir = std::string(MGMTAPI_SOURCE_DIR) + "/data";
const char *const kObjectXPath = "/profile/policy-list/policy[name='policy-2500']";
const char *const kPolicy =
    "<policy><name>bench</name><description>added by the benchmark</description>"
    "<property>0</property><port>443</port><ip>10.1.2.3</ip></policy>";

std::string generated_config(int policies, int aliases) {
    std::string text = "<profile><system-parameters/><policy-list>";
    for (int i = 0; i < policies; ++i)
        text += "<policy><name>policy-" + std::to_string(i) + "</name><description>policy number " +
                std::to_string(i) + "</description><property>0</property><port>" +
                std::to_string(1 + i % 65000) + "</port><ip>10.0." + std::to_string(i / 250 % 250) + "." +
                std::to_string(i % 250) + "</ip></policy>";
    text += "</policy-list><alias-list>";
    for (int i = 0; i < aliases; ++i)
        text += "<alias><name>alias-" + std::to_string(i) + "</name><member>host-" + std::to_string(i) +
                "</member></alias>";
    text += "</alias-list></profile>";
    return text;
}

const std::string &config() {
    static const std::string text = generated_config(5000, 5000);
    return text;
}

void open_session() {
    setenv("SCHEMA_LOCATION", kSchemaDir.c_str(), 1);
    if (mgmtapi_init(0, config().c_str(), kCatalogueDir.c_str()) != 0) std::abort();
}

// ---- start-up --------------------------------------------------------------

void Startup(benchmark::State &state) {
    open_session();
    for (auto _ : state) benchmark::DoNotOptimize(mgmtapi_init(0, config().c_str(), kCatalogueDir.c_str()));
    mgmtapi_close(0);
}

void Startup_libxml2(benchmark::State &state) {
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(config().data(), static_cast<int>(config().size()), nullptr, nullptr, 0);
        xmlFreeDoc(doc);
    }
}

// ---- read of one object ----------------------------------------------------

void GetObject(benchmark::State &state) {
    open_session();
    for (auto _ : state) mgmtapi_free(mgmtapi_get(0, kObjectXPath));
    mgmtapi_close(0);
}

void GetObject_libxml2(benchmark::State &state) {
    xmlDocPtr doc = xmlReadMemory(config().data(), static_cast<int>(config().size()), nullptr, nullptr, 0);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    for (auto _ : state) xmlXPathFreeObject(xmlXPathEval(BAD_CAST kObjectXPath, context));
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

// ---- add and commit --------------------------------------------------------

void AddCommit(benchmark::State &state) {
    schema_cache_enable(state.range(0) != 0);
    open_session();
    for (auto _ : state) {
        if (mgmtapi_add(0, "/profile/policy-list", kPolicy, -1) != 0) std::abort();
        if (mgmtapi_commit(0) != 0) std::abort();
    }
    mgmtapi_close(0);
    schema_cache_enable(true);
}

void AddCommit_libxml2(benchmark::State &state) {
    xmlDocPtr doc = xmlReadMemory(config().data(), static_cast<int>(config().size()), nullptr, nullptr, 0);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    for (auto _ : state) {
        xmlXPathObjectPtr list = xmlXPathEval(BAD_CAST "/profile/policy-list", context);
        xmlDocPtr fragment = xmlReadMemory(kPolicy, static_cast<int>(std::strlen(kPolicy)), nullptr, nullptr, 0);
        xmlAddChild(list->nodesetval->nodeTab[0], xmlDocCopyNode(xmlDocGetRootElement(fragment), doc, 1));
        xmlFreeDoc(fragment);
        xmlXPathFreeObject(list);
    }
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

// ---- fragment validation ---------------------------------------------------

void Validate(benchmark::State &state) {
    schema_cache_enable(state.range(0) != 0);
    open_session();
    for (auto _ : state)
        if (mgmtapi_validate(0, "/profile/policy-list", kPolicy) != 0) std::abort();
    mgmtapi_close(0);
    schema_cache_enable(true);
}

void Validate_libxml2(benchmark::State &state) {
    std::string xsd = kSchemaDir + "/policy/policy-list.xsd";
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(xsd.c_str());
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    std::string wrapped = std::string("<policy-list>\n") + kPolicy + "</policy-list>\n";
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(wrapped.data(), static_cast<int>(wrapped.size()), nullptr, nullptr, 0);
        xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
        if (xmlSchemaValidateDoc(valid, doc) != 0) std::abort();
        xmlSchemaFreeValidCtxt(valid);
        xmlFreeDoc(doc);
    }
    xmlSchemaFree(schema);
}

BENCHMARK(Startup)->Unit(benchmark::kMillisecond);
BENCHMARK(Startup_libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(GetObject)->Unit(benchmark::kMicrosecond);
BENCHMARK(GetObject_libxml2)->Unit(benchmark::kMicrosecond);
BENCHMARK(AddCommit)->ArgName("cache")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(AddCommit_libxml2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Validate)->ArgName("cache")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Validate_libxml2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to bare libxml2 work on the same input", [](const std::string &name) -> std::string {
        std::string base = name.substr(0, name.find('/'));
        if (base.size() > 8 && base.compare(base.size() - 8, 8, "_libxml2") == 0) return "";
        return base + "_libxml2";
    });
    return run_with_ratios(argc, argv, reporter);
}
