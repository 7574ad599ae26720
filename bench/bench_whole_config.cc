// The validation of a whole configuration (mgmtapi_validate at "/profile":
// the sections checked by their own schemas, then the document-wide rules)
// against the bare libxml2 work on the same text: one parse and one schema
// validation of each section with the compiled schemas. Generated
// configurations of 1,000, 5,000 and 20,000 policies and as many aliases,
// with the sections every configuration holds; every rule accepts them.
//
// The unchanged write-back of the shipped sample grown to 500, 2,000 and
// 10,000 aliases (the whole configuration read and given back to
// mgmtapi_update at "/profile"; WholeUpdate the update alone, ChangedUpdate
// the update with one item changed, WholeValidate its validation), and the
// start-up on the same text (mgmtapi_init, then close), each against the
// bare libxml2 work a start-up that checks its text would do: one parse
// and one schema validation of each section with the compiled schemas.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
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

// ---- the shipped sample written back unchanged ----------------------------

int aliases_of(const benchmark::State &state) { return static_cast<int>(state.range(0)); }

std::string sample_sized(const char *name, const benchmark::State &state) {
    return std::string(name) + "/aliases:" + std::to_string(aliases_of(state));
}

void alias_sizes(benchmark::internal::Benchmark *b) { b->ArgName("aliases")->Arg(500)->Arg(2000)->Arg(10000); }

// The sample with `aliases` more aliases at the end of its alias list.
const std::string &grown_sample(int aliases) {
    static std::map<int, std::string> made;
    auto found = made.find(aliases);
    if (found != made.end()) return found->second;
    std::ifstream in(std::string(MGMTAPI_SOURCE_DIR) + "/examples/sample-config.xml");
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    const size_t end = text.find("</alias-list>");
    if (end == std::string::npos) std::abort();
    std::string added;
    for (int i = 0; i < aliases; ++i) added += bench::alias("alias-" + std::to_string(i), i);
    text.insert(end, added);
    return made.emplace(aliases, std::move(text)).first->second;
}

void open_sample(int aliases) {
    setenv("SCHEMA_LOCATION", bench::schema_dir().c_str(), 1);
    if (mgmtapi_init(0, grown_sample(aliases).c_str(), bench::catalogue_dir().c_str()) != 0) refused();
}

void write_back_once() {
    char *whole = _mgmtapi_get(0, "/profile");
    if (whole == nullptr || mgmtapi_update(0, "/profile", whole) != 0) refused();
    mgmtapi_free(whole);
}

void WriteBack(benchmark::State &state) {
    open_sample(aliases_of(state));
    // The first write compiles the schemas and builds the indexes.
    write_back_once();
    {
        bench::counted_loop count(state, sample_sized("WriteBack", state), sample_sized("Sample_libxml2", state));
        for (auto _ : count) write_back_once();
    }
    mgmtapi_close(0);
}

// The write alone: the text read once, given back again and again (it
// changes nothing).
void WholeUpdate(benchmark::State &state) {
    open_sample(aliases_of(state));
    char *whole = _mgmtapi_get(0, "/profile");
    if (whole == nullptr || mgmtapi_update(0, "/profile", whole) != 0) refused();
    {
        bench::counted_loop count(state, sample_sized("WholeUpdate", state), sample_sized("Sample_libxml2", state));
        for (auto _ : count)
            if (mgmtapi_update(0, "/profile", whole) != 0) refused();
    }
    mgmtapi_free(whole);
    mgmtapi_close(0);
}

// The same write with one alias's description changed, back and forth:
// what one changed item adds to it (each change committed untimed).
void ChangedUpdate(benchmark::State &state) {
    open_sample(aliases_of(state));
    char *read = _mgmtapi_get(0, "/profile");
    if (read == nullptr) refused();
    const std::string first = read, mark = "alias number 7<";
    mgmtapi_free(read);
    std::string second = first;
    const size_t at = second.find(mark);
    if (at == std::string::npos) std::abort();
    second.replace(at, mark.size(), "alias seven<");
    const std::string *texts[] = {&second, &first};
    size_t turn = 0;
    if (mgmtapi_update(0, "/profile", texts[turn++ % 2]->c_str()) != 0 || mgmtapi_commit(0) != 0) refused();
    {
        bench::counted_loop count(state, sample_sized("ChangedUpdate", state), sample_sized("Sample_libxml2", state));
        for (auto _ : count) {
            if (mgmtapi_update(0, "/profile", texts[turn++ % 2]->c_str()) != 0) refused();
            count.pause();
            if (mgmtapi_commit(0) != 0) refused();
            count.resume();
        }
    }
    mgmtapi_close(0);
}

// The validation of the same text at "/profile": the write it stands for,
// tried and taken back.
void WholeValidate(benchmark::State &state) {
    open_sample(aliases_of(state));
    char *whole = _mgmtapi_get(0, "/profile");
    if (whole == nullptr || mgmtapi_validate(0, "/profile", whole) != 0) refused();
    {
        bench::counted_loop count(state, sample_sized("WholeValidate", state), sample_sized("Sample_libxml2", state));
        for (auto _ : count)
            if (mgmtapi_validate(0, "/profile", whole) != 0) refused();
    }
    mgmtapi_free(whole);
    mgmtapi_close(0);
}

void SampleStartup(benchmark::State &state) {
    const std::string &text = grown_sample(aliases_of(state));
    open_sample(aliases_of(state));
    mgmtapi_close(0);
    bench::counted_loop count(state, sample_sized("SampleStartup", state), sample_sized("Sample_libxml2", state));
    for (auto _ : count) {
        if (mgmtapi_init(0, text.c_str(), bench::catalogue_dir().c_str()) != 0) refused();
        mgmtapi_close(0);
    }
}

// Each element with a schema of its own name validated where it stands; an
// element without one is walked into.
void validate_sample_sections(xmlNodePtr parent, const std::map<std::string, xmlSchemaValidCtxtPtr> &contexts) {
    for (xmlNodePtr node = parent->children; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        auto found = contexts.find(reinterpret_cast<const char *>(node->name));
        if (found == contexts.end())
            validate_sample_sections(node, contexts);
        else if (xmlSchemaValidateOneElement(found->second, node) != 0)
            refused();
    }
}

// The schema files below `directory` by base name.
void collect_schemas(const std::string &directory, std::map<std::string, std::string> &files) {
    DIR *listing = opendir(directory.c_str());
    if (listing == nullptr) return;
    while (struct dirent *entry = readdir(listing)) {
        const std::string name = entry->d_name, path = directory + "/" + name;
        if (name == "." || name == "..") continue;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xsd") == 0)
            files[name.substr(0, name.size() - 4)] = path;
        else if (entry->d_type == DT_DIR)
            collect_schemas(path, files);
    }
    closedir(listing);
}

void Sample_libxml2(benchmark::State &state) {
    const std::string &text = grown_sample(aliases_of(state));
    std::map<std::string, std::string> files;
    collect_schemas(bench::schema_dir(), files);
    // The schemas the sample's sections use, compiled before the loop.
    std::map<std::string, xmlSchemaValidCtxtPtr> contexts;
    std::vector<xmlSchemaPtr> compiled;
    {
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
        std::vector<xmlNodePtr> pending{xmlDocGetRootElement(doc)};
        while (!pending.empty()) {
            xmlNodePtr parent = pending.back();
            pending.pop_back();
            for (xmlNodePtr node = parent->children; node != nullptr; node = node->next) {
                if (node->type != XML_ELEMENT_NODE) continue;
                const std::string name = reinterpret_cast<const char *>(node->name);
                auto file = files.find(name);
                if (file == files.end()) {
                    pending.push_back(node);
                    continue;
                }
                if (contexts.count(name) != 0) continue;
                xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(file->second.c_str());
                xmlSchemaPtr schema = xmlSchemaParse(parser);
                xmlSchemaFreeParserCtxt(parser);
                if (schema == nullptr) std::abort();
                compiled.push_back(schema);
                contexts[name] = xmlSchemaNewValidCtxt(schema);
            }
        }
        xmlFreeDoc(doc);
    }
    {
        bench::counted_loop count(state, sample_sized("Sample_libxml2", state));
        for (auto _ : count) {
            xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
            validate_sample_sections(xmlDocGetRootElement(doc), contexts);
            xmlFreeDoc(doc);
        }
    }
    for (auto &entry : contexts) xmlSchemaFreeValidCtxt(entry.second);
    for (xmlSchemaPtr schema : compiled) xmlSchemaFree(schema);
}

BENCHMARK(WholeConfig)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeConfig_libxml2)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBack)->Apply(alias_sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeUpdate)->Apply(alias_sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(ChangedUpdate)->Apply(alias_sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeValidate)->Apply(alias_sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(SampleStartup)->Apply(alias_sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(Sample_libxml2)->Apply(alias_sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    // The sample's write-back and start-up share one baseline.
    auto whole = bench::suffix_baseline("_libxml2");
    ratio_reporter reporter("ratio to one parse and one schema validation of each section",
                            [whole](const std::string &name) -> std::string {
                                if (name.rfind("WriteBack/", 0) == 0 || name.rfind("WholeUpdate/", 0) == 0 ||
                                    name.rfind("ChangedUpdate/", 0) == 0 || name.rfind("WholeValidate/", 0) == 0 ||
                                    name.rfind("SampleStartup/", 0) == 0)
                                    return "Sample_libxml2" + name.substr(name.find('/'));
                                return whole(name);
                            });
    return run_with_ratios(argc, argv, reporter);
}
