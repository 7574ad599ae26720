// Decoding and re-encoding a large list (entries with an all group, a choice
// and patterns) against one bare libxml2 reader pass over the same text.
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "ratio_reporter.h"
#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/engine_cases.h"
#include "mgmtapi/mgmtapi.h"

namespace {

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

const std::string &fragment() {
    static const std::string text = entry_list(5000);
    return text;
}

// One decode of the fragment into a fresh record on a renewed heap.
Entry_List_Type *decode_once() {
    binding_context_renew();
    auto *list = static_cast<Entry_List_Type *>(_mgmtapi_mem_alloc(sizeof(Entry_List_Type)));
    if (_mgmtapi_xml2c(Entry_List_Type_decode, Entry_List_Type_init, "entry-list", fragment().c_str(),
                       static_cast<int>(fragment().size()), list) != 0)
        std::abort();
    return list;
}

void DecodeEncode(benchmark::State &state) {
    binding_context_ensure();
    for (auto _ : state) {
        Entry_List_Type *list = decode_once();
        char *text = nullptr;
        int length = 0;
        if (_mgmtapi_c2xml(Entry_List_Type_encode, "entry-list", list, &text, &length) != 0) std::abort();
        mgmtapi_free(text);
    }
    binding_context_release();
}

void Decode(benchmark::State &state) {
    binding_context_ensure();
    for (auto _ : state) benchmark::DoNotOptimize(decode_once());
    binding_context_release();
}

void ReaderPass_libxml2(benchmark::State &state) {
    for (auto _ : state) {
        xmlTextReaderPtr reader = xmlReaderForMemory(fragment().data(), static_cast<int>(fragment().size()),
                                                     nullptr, nullptr, 0);
        int nodes = 0;
        while (xmlTextReaderRead(reader) == 1) ++nodes;
        xmlFreeTextReader(reader);
        benchmark::DoNotOptimize(nodes);
    }
}

BENCHMARK(DecodeEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(ReaderPass_libxml2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to one bare libxml2 reader pass over the same text (5,000 entries)", [](const std::string &name) -> std::string {
        return name == "ReaderPass_libxml2" ? "" : "ReaderPass_libxml2";
    });
    return run_with_ratios(argc, argv, reporter);
}
