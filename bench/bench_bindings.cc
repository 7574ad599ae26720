// Typed decode and re-encode through the bridge against one bare libxml2
// reader pass over the same text: the shipped policy list (an all group of 52
// members) at 1,000, 10,000 and 50,000 policies, and lists of 1,000, 5,000 and
// 20,000 entries with an all group, a choice and patterns.
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <cstdlib>
#include <map>
#include <string>

#include "generated_config.h"
#include "instruction_count.h"
#include "ratio_reporter.h"
#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/engine_cases.h"
#include "mgmtapi/bindings/policy_list.h"
#include "mgmtapi/mgmtapi.h"

namespace {

// Measures turning XML text into a C record and back into XML, and compares it with a plain
// xmlTextReader pass over the same text. A typed_list gathers what the bridge needs for one root
// type, so decode_encode() serves both the policy list and the entry list. The texts are made once
// per size and shared by a benchmark and its baseline. The binding context is ensured first,
// renewed at the start of each round and released after the loop.
std::string entry_list(int entries) {
    std::string text = "<entry-list>";
    for (int i = 0; i < entries; ++i) {
        std::string n = std::to_string(i);
        std::string ip = "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
                         std::to_string(i % 256);
        text += "<entry><name>entry-" + n + "</name><ip>" + ip + "</ip><port>" + std::to_string(1 + i % 60000) +
                "</port><enabled>1</enabled><description>entry number " + n + "</description><target>" +
                (i % 2 ? "<host>" + ip + "</host>" : "<domain>host" + n + ".example.org</domain>") +
                "</target></entry>";
    }
    return text + "</entry-list>";
}

const std::string &entries(int count) {
    static std::map<int, std::string> made;
    auto found = made.find(count);
    if (found == made.end()) found = made.emplace(count, entry_list(count)).first;
    return found->second;
}

// Gives labels such as "DecodeEncodeEntries/entries:1000", in step with the argument name set in
// entry_sizes().
std::string sized_entries(const char *name, const benchmark::State &state) {
    return std::string(name) + "/entries:" + std::to_string(state.range(0));
}

const std::string &policies(int count) {
    static std::map<int, std::string> made;
    auto found = made.find(count);
    if (found != made.end()) return found->second;
    std::string text = bench::policy_list(count);
    // The text is checked against the schema before it enters the cache, so this happens once per
    // size. The benchmarks fetch the text before their loops, which leaves the check untimed.
    bench::require_valid("policy/policy-list.xsd", text);
    return made.emplace(count, std::move(text)).first->second;
}

// The members of one value belong together: size must be that of the record type the three
// functions work on, because decode_encode() allocates that many bytes and passes them on as an
// untyped pointer. The root must be the top element of the text.
struct typed_list {
    mgmt_decode_fn decode;
    mgmt_init_fn init;
    mgmt_encode_fn encode;
    const char *root;
    size_t size;
};

const typed_list kEntries{Entry_List_Type_decode, Entry_List_Type_init, Entry_List_Type_encode, "entry-list",
                          sizeof(Entry_List_Type)};
const typed_list kPolicies{policy_list_decode, policy_list_init, policy_list_encode, "policy-list",
                           sizeof(Policy_List_Type)};

// One decode into a fresh record on a renewed heap, and its encoding. A first
// round before the loop leaves the heap's chunks and the type indexes built.
void decode_encode(benchmark::State &state, const typed_list &type, const std::string &text,
                   const std::string &label, const std::string &baseline) {
    // The context has to exist before the first round renews it.
    binding_context_ensure();
    auto round = [&] {
        // The record is not freed on its own; the next round starts by renewing the heap instead.
        // Without this, records would pile up from round to round and later rounds would run under
        // other conditions than the first.
        binding_context_renew();
        void *record = _mgmtapi_mem_alloc(type.size);
        // A failure in either direction stops the run, as a round cut short would look fast. The
        // length is passed as an int, so a text must stay below 2 GB.
        if (_mgmtapi_xml2c(type.decode, type.init, type.root, text.c_str(), static_cast<int>(text.size()), record) !=
            0)
            std::abort();
        char *out = nullptr;
        int length = 0;
        if (_mgmtapi_c2xml(type.encode, type.root, record, &out, &length) != 0) std::abort();
        // The encoded text is handed over to the caller and has to be freed here in each round.
        mgmtapi_free(out);
    };
    round();
    {
        // The block ends the measurement before the context is released.
        bench::counted_loop count(state, label, baseline);
        for (auto _ : count) round();
    }
    binding_context_release();
}

void reader_pass(benchmark::State &state, const std::string &text, const std::string &label) {
    auto round = [&] {
        // A new reader is made for each round, since a reader runs forward through its text once.
        // Its creation and release are therefore part of the measured pass.
        xmlTextReaderPtr reader = xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
        // Counts reader steps rather than elements: an element with text, such as a port, takes
        // three, for its start, its text and its end. The reader returns 1 for each step, and the
        // total is used only to keep the loop from being optimized away.
        int nodes = 0;
        while (xmlTextReaderRead(reader) == 1) ++nodes;
        xmlFreeTextReader(reader);
        benchmark::DoNotOptimize(nodes);
    };
    // One pass before counting, to match the first round that decode_encode() makes.
    round();
    bench::counted_loop count(state, label);
    for (auto _ : count) round();
}

void DecodeEncode(benchmark::State &state) {
    decode_encode(state, kPolicies, policies(static_cast<int>(state.range(0))), bench::sized("DecodeEncode", state),
                  bench::sized("DecodeEncode_libxml2", state));
}
void DecodeEncode_libxml2(benchmark::State &state) {
    reader_pass(state, policies(static_cast<int>(state.range(0))), bench::sized("DecodeEncode_libxml2", state));
}
void DecodeEncodeEntries(benchmark::State &state) {
    decode_encode(state, kEntries, entries(static_cast<int>(state.range(0))),
                  sized_entries("DecodeEncodeEntries", state), sized_entries("DecodeEncodeEntries_libxml2", state));
}
void DecodeEncodeEntries_libxml2(benchmark::State &state) {
    reader_pass(state, entries(static_cast<int>(state.range(0))), sized_entries("DecodeEncodeEntries_libxml2", state));
}

// These sizes apply to the policy lists; the entry lists have their own in entry_sizes(). A
// benchmark and its baseline must use the same function, or some sizes would have no partner for
// the ratio.
void sizes(benchmark::internal::Benchmark *b) { b->ArgName("policies")->Arg(1000)->Arg(10000)->Arg(50000); }

BENCHMARK(DecodeEncode)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeEncode_libxml2)->Apply(sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
void entry_sizes(benchmark::internal::Benchmark *b) { b->ArgName("entries")->Arg(1000)->Arg(5000)->Arg(20000); }

BENCHMARK(DecodeEncodeEntries)->Apply(entry_sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeEncodeEntries_libxml2)->Apply(entry_sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    // The part before _libxml2 must be equal in both names of a pair, as in DecodeEncodeEntries
    // and DecodeEncodeEntries_libxml2.
    ratio_reporter reporter("ratio to one bare libxml2 reader pass over the same text", bench::suffix_baseline("_libxml2"));
    return run_with_ratios(argc, argv, reporter);
}
