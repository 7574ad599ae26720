// The validation of a whole configuration (mgmtapi_validate at "/profile":
// the sections checked by their own schemas, then the document-wide rules)
// against the bare libxml2 work on the same text: one parse and one schema
// validation of each section with the compiled schemas. Generated
// configurations of 1,000, 5,000 and 20,000 policies and as many aliases,
// with the sections every configuration holds; every rule accepts them.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "generated_config.h"
#include "instruction_count.h"
#include "mgmtapi/mgmtapi.h"
#include "ratio_reporter.h"

namespace {

const char *const kSections[][2] = {
    {"app-action-list", "policy/app-action-list.xsd"}, {"interface-list", "network/interface-list.xsd"},
    {"service-list", "policy/service-list.xsd"},       {"alias-list", "policy/alias-list.xsd"},
    {"policy-list", "policy/policy-list.xsd"},
};

const std::string &whole_config(int policies) {
    static std::map<int, std::string> made;
    auto found = made.find(policies);
    if (found != made.end()) return found->second;
    std::string text =
        "<profile><for-version>11.6.0</for-version><system-parameters/><app-action-list><app-action><name>Global"
        "</name><property>0</property><fallthrough>Allow</fallthrough></app-action></app-action-list>"
        "<interface-list><interface><name>External</name><property>0</property><if-item-list><item><item-type>1"
        "</item-type><physical-if><if-num>0</if-num><if-dev-name>eth0</if-dev-name><if-property>2</if-property>"
        "<enabled>1</enabled><ip>0.0.0.0</ip><netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1"
        "</auto-negotiation><link-speed>1000</link-speed><full-duplex>1</full-duplex></physical-if></item>"
        "</if-item-list></interface></interface-list><service-list><service><name>HTTP</name><property>0</property>"
        "<service-item><member><type>1</type><protocol>6</protocol><server-port>80</server-port></member>"
        "</service-item><idle-timeout>0</idle-timeout></service></service-list>" +
        bench::alias_list(policies) + bench::policy_list(policies) + "</profile>";
    return made.emplace(policies, std::move(text)).first->second;
}

[[noreturn]] void refused() {
    for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next) std::fprintf(stderr, "%s\n", e->text);
    std::abort();
}

void WholeConfig(benchmark::State &state) {
    setenv("SCHEMA_LOCATION", bench::schema_dir().c_str(), 1);
    if (mgmtapi_init(0, "<profile/>", bench::catalogue_dir().c_str()) != 0) refused();
    const std::string &text = whole_config(static_cast<int>(state.range(0)));
    if (mgmtapi_validate(0, "/profile", text.c_str()) != 0) refused();
    {
        bench::counted_loop count(state, bench::sized("WholeConfig", state), bench::sized("WholeConfig_libxml2", state));
        for (auto _ : count)
            if (mgmtapi_validate(0, "/profile", text.c_str()) != 0) refused();
    }
    mgmtapi_close(0);
}

void WholeConfig_libxml2(benchmark::State &state) {
    const std::string &text = whole_config(static_cast<int>(state.range(0)));
    std::map<std::string, std::pair<xmlSchemaPtr, xmlSchemaValidCtxtPtr>> schemas;
    for (const auto &section : kSections) {
        xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt((bench::schema_dir() + "/" + section[1]).c_str());
        xmlSchemaPtr schema = xmlSchemaParse(parser);
        xmlSchemaFreeParserCtxt(parser);
        schemas[section[0]] = {schema, xmlSchemaNewValidCtxt(schema)};
    }
    {
        bench::counted_loop count(state, bench::sized("WholeConfig_libxml2", state));
        for (auto _ : count) {
            xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
            for (xmlNodePtr node = xmlDocGetRootElement(doc)->children; node != nullptr; node = node->next) {
                if (node->type != XML_ELEMENT_NODE) continue;
                auto found = schemas.find(reinterpret_cast<const char *>(node->name));
                if (found != schemas.end() && xmlSchemaValidateOneElement(found->second.second, node) != 0) refused();
            }
            xmlFreeDoc(doc);
        }
    }
    for (auto &entry : schemas) {
        xmlSchemaFreeValidCtxt(entry.second.second);
        xmlSchemaFree(entry.second.first);
    }
}

BENCHMARK(WholeConfig)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeConfig_libxml2)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to one parse and one schema validation of each section",
                            bench::suffix_baseline("_libxml2"));
    return run_with_ratios(argc, argv, reporter);
}
