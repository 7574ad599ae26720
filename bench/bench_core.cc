// The core's hot paths against the bare libxml2 work on the same input, on
// generated configurations of 1,000, 10,000 and 50,000 policies (and as many
// aliases), validated against the shipped schema/ folder. Each "X/policies:N"
// is reported as a ratio to its baseline "X_libxml2/policies:N" (or, for the
// add with the edit journal, to the same add with the journal off). The bare
// update and delete find their policy in a hash of the names built before
// the loop, as the library's name index does. PrefixLookup counts one rule
// of one of 1,000 to 50,000 proxy actions by an XPath the plain-path walk
// leaves to the engine, against that XPath compiled and evaluated by libxml2.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "generated_config.h"
#include "instruction_count.h"
#include "ratio_reporter.h"
#include "mgmtapi/core/read/config_read.h"  // the count conversion steps ask
#include "mgmtapi/core/sections/validator_table.h"  // the list check's row
#include "mgmtapi/core/state/library.h"  // the journal seam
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

// Takes the added policy out again through the library, outside the measured
// time, so that every iteration adds to a document of the same size and the
// library's indexes stay in step.
void drop_added(const char *list_xpath, const char *item, const char *name) {
    const std::string xpath = std::string(list_xpath) + "/" + item + "[name='" + name + "']";
    if (mgmtapi_delete_direct(0, xpath.c_str()) != 0 || mgmtapi_commit(0) != 0) std::abort();
}

// The bare side's policies by name, as a name index holds them.
std::unordered_map<std::string, xmlNodePtr> policies_by_name(xmlNodePtr list) {
    std::unordered_map<std::string, xmlNodePtr> by_name;
    for (xmlNodePtr policy = xmlFirstElementChild(list); policy != nullptr; policy = xmlNextElementSibling(policy)) {
        xmlChar *name = xmlNodeGetContent(xmlFirstElementChild(policy));
        by_name.emplace(reinterpret_cast<const char *>(name), policy);
        xmlFree(name);
    }
    return by_name;
}

xmlNodePtr policy_list_of(xmlDocPtr doc) {
    for (xmlNodePtr c = xmlFirstElementChild(xmlDocGetRootElement(doc)); c != nullptr; c = xmlNextElementSibling(c))
        if (xmlStrEqual(c->name, BAD_CAST "policy-list")) return c;
    std::abort();
}

xmlSchemaPtr compiled(const char *file) {
    const std::string xsd = bench::schema_dir() + "/" + file;
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(xsd.c_str());
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    if (schema == nullptr) std::abort();
    return schema;
}

// ---- save -------------------------------------------------------------------

// In $TMPDIR (/tmp when unset): a memory file system there leaves the disk's
// syncs out of the time.
std::string save_path(const char *side) {
    const char *folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/mgmtapi-bench-save-" +
           std::to_string(getpid()) + "-" + side + ".xml";
}

// The configuration saved (formatted, through a new file that replaces the
// old one once on disk), against libxml2's formatted file output of the
// same configuration.
void Save(benchmark::State &state) {
    open_session(policies_of(state));
    const std::string path = save_path("library");
    {
        bench::counted_loop count(state, bench::sized("Save", state), bench::sized("Save_libxml2", state));
        for (auto _ : count)
            if (mgmtapi_save_file(0, path.c_str(), 0) != 0) std::abort();
    }
    mgmtapi_close(0);
    std::remove(path.c_str());
}

void Save_libxml2(benchmark::State &state) {
    const std::string &text = config(policies_of(state));
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NOBLANKS);
    const std::string path = save_path("libxml2");
    {
        bench::counted_loop count(state, bench::sized("Save_libxml2", state));
        for (auto _ : count)
            if (xmlSaveFormatFile(path.c_str(), doc, 1) < 0) std::abort();
    }
    xmlFreeDoc(doc);
    std::remove(path.c_str());
}

// ---- start-up and reload ---------------------------------------------------

// A program's start: the configuration opened and closed again (the baseline
// frees its document too).
void Startup(benchmark::State &state) {
    const std::string &text = config(policies_of(state));
    open_session(policies_of(state));
    mgmtapi_close(0);
    bench::counted_loop count(state, bench::sized("Startup", state), bench::sized("Startup_libxml2", state));
    for (auto _ : count) {
        if (mgmtapi_init(0, text.c_str(), bench::catalogue_dir().c_str()) != 0) std::abort();
        mgmtapi_close(0);
    }
}

void Startup_libxml2(benchmark::State &state) {
    const std::string &text = config(policies_of(state));
    xmlFreeDoc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0));
    bench::counted_loop count(state, bench::sized("Startup_libxml2", state));
    for (auto _ : count) xmlFreeDoc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0));
}

// A configuration loaded again into an open session: the old document stays
// until the new one is parsed (a refused text keeps it), so two live trees
// meet, as in the baseline that frees the old document after the new parse.
void Reload(benchmark::State &state) {
    const std::string &text = config(policies_of(state));
    open_session(policies_of(state));
    {
        bench::counted_loop count(state, bench::sized("Reload", state), bench::sized("Reload_libxml2", state));
        for (auto _ : count)
            if (mgmtapi_init(0, text.c_str(), bench::catalogue_dir().c_str()) != 0) std::abort();
    }
    mgmtapi_close(0);
}

void Reload_libxml2(benchmark::State &state) {
    const std::string &text = config(policies_of(state));
    xmlDocPtr old = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    {
        bench::counted_loop count(state, bench::sized("Reload_libxml2", state));
        for (auto _ : count) {
            xmlDocPtr loaded = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
            xmlFreeDoc(old);
            old = loaded;
        }
    }
    xmlFreeDoc(old);
}

// ---- validated add and commit ----------------------------------------------

void add_commit_once() {
    if (mgmtapi_add(0, kPolicyList, added_policy().c_str(), -1) != 0) std::abort();
    if (mgmtapi_commit(0) != 0) std::abort();
}

void AddCommit(benchmark::State &state) {
    open_session(policies_of(state));
    // The first add of a session compiles the list's schema; the baseline
    // compiles it before its loop too.
    add_commit_once();
    drop_added(kPolicyList, "policy", "bench-added");
    {
        bench::counted_loop count(state, bench::sized("AddCommit", state), bench::sized("AddCommit_libxml2", state));
        for (auto _ : count) {
            add_commit_once();
            count.pause();
            drop_added(kPolicyList, "policy", "bench-added");
            count.resume();
        }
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
    {
        bench::counted_loop count(state, bench::sized("AddCommit_libxml2", state));
        for (auto _ : count) {
            xmlDocPtr fragment = xmlReadMemory(wrapped.data(), static_cast<int>(wrapped.size()), nullptr, nullptr, 0);
            xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
            if (xmlSchemaValidateDoc(valid, fragment) != 0) std::abort();
            xmlSchemaFreeValidCtxt(valid);
            xmlXPathObjectPtr list = xmlXPathEval(BAD_CAST kPolicyList, context);
            xmlNodePtr copy = xmlDocCopyNode(xmlFirstElementChild(xmlDocGetRootElement(fragment)), doc, 1);
            xmlAddChild(list->nodesetval->nodeTab[0], copy);
            xmlXPathFreeObject(list);
            xmlFreeDoc(fragment);
            count.pause();
            xmlUnlinkNode(copy);
            xmlFreeNode(copy);
            count.resume();
        }
    }
    xmlSchemaFree(schema);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

// ---- validated update and delete, with commit --------------------------------

std::string middle_policy(int policies);

// The middle policy replaced by a fragment of the same name.
void UpdateCommit(benchmark::State &state) {
    open_session(policies_of(state));
    const int middle = policies_of(state) / 2;
    const std::string xpath = middle_policy(policies_of(state));
    // Two forms in turn: a policy given as stored changes nothing and logs
    // nothing to commit.
    const std::string texts[2] = {bench::policy("policy-" + std::to_string(middle), middle + 1),
                                  bench::policy("policy-" + std::to_string(middle), middle + 2)};
    size_t turn = 0;
    auto update = [&] {
        const std::string &text = texts[turn++ % 2];
        if (mgmtapi_update(0, xpath.c_str(), text.c_str()) != 0 || mgmtapi_commit(0) != 0) std::abort();
    };
    update();  // compiles the list's schema, builds its name index
    {
        bench::counted_loop count(state, bench::sized("UpdateCommit", state),
                                  bench::sized("UpdateCommit_libxml2", state));
        for (auto _ : count) update();
    }
    mgmtapi_close(0);
}

// Parse and validate the wrapped fragment, find the policy by name, link a
// copy in its place and free the old one.
void UpdateCommit_libxml2(benchmark::State &state) {
    const std::string &config_text = config(policies_of(state));
    xmlDocPtr doc = xmlReadMemory(config_text.data(), static_cast<int>(config_text.size()), nullptr, nullptr, 0);
    std::unordered_map<std::string, xmlNodePtr> by_name = policies_by_name(policy_list_of(doc));
    xmlSchemaPtr schema = compiled("policy/policy-list.xsd");
    const int middle = policies_of(state) / 2;
    const std::string name = "policy-" + std::to_string(middle);
    const std::string wrapped = "<policy-list>\n" + bench::policy(name, middle + 1) + "</policy-list>\n";
    {
        bench::counted_loop count(state, bench::sized("UpdateCommit_libxml2", state));
        for (auto _ : count) {
            xmlDocPtr fragment = xmlReadMemory(wrapped.data(), static_cast<int>(wrapped.size()), nullptr, nullptr, 0);
            xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
            if (xmlSchemaValidateDoc(valid, fragment) != 0) std::abort();
            xmlSchemaFreeValidCtxt(valid);
            xmlNodePtr &slot = by_name.at(name);
            xmlNodePtr copy = xmlDocCopyNode(xmlFirstElementChild(xmlDocGetRootElement(fragment)), doc, 1);
            xmlAddPrevSibling(slot, copy);
            xmlUnlinkNode(slot);
            xmlFreeNode(slot);
            slot = copy;
            xmlFreeDoc(fragment);
        }
    }
    xmlSchemaFree(schema);
    xmlFreeDoc(doc);
}

// The middle policy deleted by name; it comes back outside the measured time.
void DeleteCommit(benchmark::State &state) {
    open_session(policies_of(state));
    const int middle = policies_of(state) / 2;
    const std::string xpath = middle_policy(policies_of(state));
    const std::string text = bench::policy("policy-" + std::to_string(middle), middle);
    auto restore = [&] {
        if (mgmtapi_add_direct(0, kPolicyList, text.c_str(), middle + 1) != 0 || mgmtapi_commit(0) != 0)
            std::abort();
    };
    if (mgmtapi_delete(0, xpath.c_str()) != 0 || mgmtapi_commit(0) != 0) std::abort();
    restore();
    {
        bench::counted_loop count(state, bench::sized("DeleteCommit", state),
                                  bench::sized("DeleteCommit_libxml2", state));
        for (auto _ : count) {
            if (mgmtapi_delete(0, xpath.c_str()) != 0 || mgmtapi_commit(0) != 0) std::abort();
            count.pause();
            restore();
            count.resume();
        }
    }
    mgmtapi_close(0);
}

// Find the policy by name, unlink and free it.
void DeleteCommit_libxml2(benchmark::State &state) {
    const std::string &config_text = config(policies_of(state));
    xmlDocPtr doc = xmlReadMemory(config_text.data(), static_cast<int>(config_text.size()), nullptr, nullptr, 0);
    xmlNodePtr list = policy_list_of(doc);
    std::unordered_map<std::string, xmlNodePtr> by_name = policies_by_name(list);
    const int middle = policies_of(state) / 2;
    const std::string name = "policy-" + std::to_string(middle);
    xmlNodePtr spare = xmlCopyNode(by_name.at(name), 1);
    {
        bench::counted_loop count(state, bench::sized("DeleteCommit_libxml2", state));
        for (auto _ : count) {
            auto found = by_name.find(name);
            xmlNodePtr policy = found->second;
            xmlNodePtr next = policy->next;
            by_name.erase(found);
            xmlUnlinkNode(policy);
            xmlFreeNode(policy);
            count.pause();
            xmlNodePtr back = xmlDocCopyNode(spare, doc, 1);
            if (next != nullptr) xmlAddPrevSibling(next, back);
            else xmlAddChild(list, back);
            by_name.emplace(name, back);
            count.resume();
        }
    }
    xmlFreeNode(spare);
    xmlFreeDoc(doc);
}

// ---- a small add with the edit journal, against the same add without -------

// A small alias: what the journal records is one node and one log entry, so
// the ratio shows what the journal costs an add that changes little.
void small_add(benchmark::State &state, const char *label, const char *baseline) {
    const std::string alias = bench::alias("bench-small", 3);
    auto add = [&] {
        if (mgmtapi_add(0, kAliasList, alias.c_str(), -1) != 0) std::abort();
    };
    auto drop = [&] { drop_added(kAliasList, "alias", "bench-small"); };
    add();  // compiles the list's schema
    drop();
    bench::counted_loop count(state, bench::sized(label, state), baseline ? bench::sized(baseline, state) : "");
    for (auto _ : count) {
        add();
        count.pause();
        drop();
        count.resume();
    }
}

void JournalAdd(benchmark::State &state) {
    open_session(policies_of(state));
    small_add(state, "JournalAdd", "JournalAdd_unjournaled");
    mgmtapi_close(0);
}

// The same add with the journal off: what the journal costs.
void JournalAdd_unjournaled(benchmark::State &state) {
    open_session(policies_of(state));
    library().journal_disabled = true;
    small_add(state, "JournalAdd_unjournaled", nullptr);
    library().journal_disabled = false;
    mgmtapi_close(0);
}

// ---- the list check on an add ----------------------------------------------

// The small add, validated as always: the list check of row 0 looks for an
// alias of the same name.
void ListCheckAdd(benchmark::State &state) {
    open_session(policies_of(state));
    small_add(state, "ListCheckAdd", "ListCheckAdd_unchecked");
    mgmtapi_close(0);
}

// The same add with row 0 left without its validator: what the check costs.
void ListCheckAdd_unchecked(benchmark::State &state) {
    std::vector<feature_validator> rows;
    for (const feature_validator *row = validator_table(); row->element != nullptr; ++row) rows.push_back(*row);
    rows.push_back({nullptr, 0, nullptr});
    rows.front().validate = nullptr;
    validator_table_override(rows.data());
    open_session(policies_of(state));
    small_add(state, "ListCheckAdd_unchecked", nullptr);
    mgmtapi_close(0);
    validator_table_override(nullptr);
}

// ---- read of one object ----------------------------------------------------

std::string middle_policy(int policies) {
    return "/profile/policy-list/policy[name='policy-" + std::to_string(policies / 2) + "']";
}

void GetObject(benchmark::State &state) {
    open_session(policies_of(state));
    const std::string xpath = middle_policy(policies_of(state));
    mgmtapi_free(mgmtapi_get(0, xpath.c_str()));  // builds the list's name index
    {
        bench::counted_loop count(state, bench::sized("GetObject", state), bench::sized("GetObject_libxml2", state));
        for (auto _ : count) mgmtapi_free(mgmtapi_get(0, xpath.c_str()));
    }
    mgmtapi_close(0);
}

// The first read by name after the indexes went (a new document, an undo):
// the list's index is built, against the same XPath walked by libxml2.
void FirstGetObject(benchmark::State &state) {
    open_session(policies_of(state));
    const std::string xpath = middle_policy(policies_of(state));
    mgmtapi_free(mgmtapi_get(0, xpath.c_str()));
    {
        bench::counted_loop count(state, bench::sized("FirstGetObject", state),
                                  bench::sized("GetObject_libxml2", state));
        for (auto _ : count) {
            count.pause();
            library().name_indexes.clear();
            count.resume();
            mgmtapi_free(mgmtapi_get(0, xpath.c_str()));
        }
    }
    mgmtapi_close(0);
}

void GetObject_libxml2(benchmark::State &state) {
    const std::string &text = config(policies_of(state));
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    const std::string xpath = middle_policy(policies_of(state));
    {
        bench::counted_loop count(state, bench::sized("GetObject_libxml2", state));
        for (auto _ : count) xmlXPathFreeObject(xmlXPathEval(BAD_CAST xpath.c_str(), context));
    }
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

// ---- a rule of one proxy action, past what the plain-path walk answers ------

// `actions` proxy actions with four trusted-host rules each, two of them the
// same vendor rule.
const std::string &proxy_actions_config(int actions) {
    static std::map<int, std::string> made;
    auto found = made.find(actions);
    if (found != made.end()) return found->second;
    auto rule = [](const std::string &name) {
        return "<rule><name>" + name + "</name><pattern>" + name + "</pattern></rule>";
    };
    std::string t = "<profile><system-parameters/><proxy-action-list>";
    for (int i = 0; i < actions; ++i)
        t += "<proxy-action><proxy-name>proxy-" + std::to_string(i) + "</proxy-name><property>0</property>"
             "<http><trusted-hosts>" + rule("a.example") + rule("*.vendor.com") + rule("b.example") +
             rule("*.vendor.com") + "</trusted-hosts></http></proxy-action>";
    t += "</proxy-action-list></profile>";
    return made.emplace(actions, std::move(t)).first->second;
}

// The first vendor rule of the middle action: two predicates on the last
// step, which the plain-path walk leaves to the engine.
std::string vendor_rule(int actions) {
    return "/profile/proxy-action-list/proxy-action[proxy-name='proxy-" + std::to_string(actions / 2) +
           "']/http/trusted-hosts/rule[name='*.vendor.com' and pattern='*.vendor.com'][1]";
}

std::string sized_actions(const char *name, const benchmark::State &state) {
    return std::string(name) + "/actions:" + std::to_string(state.range(0));
}

// The library's count, as a conversion step asks it (the list's name index
// built before the loop).
void PrefixLookup(benchmark::State &state) {
    const int actions = static_cast<int>(state.range(0));
    setenv("SCHEMA_LOCATION", bench::schema_dir().c_str(), 1);
    if (mgmtapi_init(0, proxy_actions_config(actions).c_str(), bench::catalogue_dir().c_str()) != 0) std::abort();
    const std::string xpath = vendor_rule(actions);
    if (xpath_count(0, xpath.c_str()) != 1) std::abort();
    {
        bench::counted_loop count(state, sized_actions("PrefixLookup", state),
                                  sized_actions("PrefixLookup_libxml2", state));
        for (auto _ : count) benchmark::DoNotOptimize(xpath_count(0, xpath.c_str()));
    }
    mgmtapi_close(0);
}

// The same expression compiled once and evaluated over the whole document.
void PrefixLookup_libxml2(benchmark::State &state) {
    const int actions = static_cast<int>(state.range(0));
    const std::string &text = proxy_actions_config(actions);
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathCompExprPtr compiled = xmlXPathCompile(BAD_CAST vendor_rule(actions).c_str());
    {
        bench::counted_loop count(state, sized_actions("PrefixLookup_libxml2", state));
        for (auto _ : count) {
            xmlXPathObjectPtr found = xmlXPathCompiledEval(compiled, context);
            if (found == nullptr || found->nodesetval == nullptr || found->nodesetval->nodeNr != 1) std::abort();
            xmlXPathFreeObject(found);
        }
    }
    xmlXPathFreeCompExpr(compiled);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

void action_sizes(benchmark::internal::Benchmark *b) { b->ArgName("actions")->Arg(1000)->Arg(10000)->Arg(50000); }

// Up to 50,000 policies (50x): the add's figure is asked for up to there.
void sizes(benchmark::internal::Benchmark *b) { b->ArgName("policies")->Arg(1000)->Arg(10000)->Arg(50000); }

BENCHMARK(Startup)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(Startup_libxml2)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(Save)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(Save_libxml2)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(Reload)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(Reload_libxml2)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(AddCommit)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(AddCommit_libxml2)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateCommit)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateCommit_libxml2)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(DeleteCommit)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(DeleteCommit_libxml2)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(JournalAdd)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(JournalAdd_unjournaled)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListCheckAdd)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListCheckAdd_unchecked)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(GetObject)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(FirstGetObject)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(GetObject_libxml2)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(PrefixLookup)->Apply(action_sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(PrefixLookup_libxml2)->Apply(action_sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the baseline on the same input (bare libxml2; the same add without its "
                            "journal for JournalAdd)",
                            [](const std::string &name) -> std::string {
                                size_t slash = name.find('/');
                                std::string base = name.substr(0, slash);
                                std::string args = slash == std::string::npos ? "" : name.substr(slash);
                                if (base == "JournalAdd") return "JournalAdd_unjournaled" + args;
                                if (base == "FirstGetObject") return "GetObject_libxml2" + args;
                                if (base.find('_') != std::string::npos) return "";
                                return base + "_libxml2" + args;
                            });
    return run_with_ratios(argc, argv, reporter);
}
