// The pairwise overlap tests of address items on 1,000, 5,000 and 20,000
// items that do not collide (the whole list is looked at), against one bare
// libxml2 pass over the same items (parse and walk). Each pair "X/items:N" /
// "X_libxml2/items:N" is reported as a ratio after the run.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "instruction_count.h"

#include "mgmtapi/services/addr_items.h"
#include "ratio_reporter.h"

namespace {

// Generates address items as XML and times the overlap tests on the lists parsed from them, with a
// libxml2 parse and walk of such XML as the yardstick. The lists are built before the loops, so
// the tests are measured without their parsing, while the libxml2 side parses in every round. Each
// item lies in a block of 16 addresses of its own, and each overlap benchmark checks after its
// loop that the result is 0.
std::string dotted(uint32_t a) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return text;
}

// Hosts, ranges, networks, IPv6 hosts and domains, each in a block of its own.
std::string items_xml(int count, uint32_t first_block) {
    std::string xml = "<list>";
    for (int i = 0; i < count; ++i) {
        uint32_t base = 0x0A000000u + (first_block + static_cast<uint32_t>(i)) * 16u;
        xml += "<entry>";
        switch (i % 5) {
        case 0: xml += "<host-ip-addr>" + dotted(base + 1) + "</host-ip-addr>"; break;
        case 1:
            xml += "<start-ip-addr>" + dotted(base + 2) + "</start-ip-addr><end-ip-addr>" + dotted(base + 9) +
                   "</end-ip-addr>";
            break;
        case 2: xml += "<ip-network-addr>" + dotted(base + 8) + "</ip-network-addr><ip-mask>255.255.255.248</ip-mask>"; break;
        case 3: {
            uint32_t n = first_block + static_cast<uint32_t>(i);
            char host[40];
            // The block number fills the last two groups, high half first, so different blocks
            // give different hosts: 70,000 becomes 2001:db8::1:1170.
            std::snprintf(host, sizeof host, "2001:db8::%x:%x", n >> 16, n & 0xFFFFu);
            xml += std::string("<host-ip6-addr>") + host + "</host-ip6-addr>";
            break;
        }
        default: xml += "<domain>host" + std::to_string(first_block + static_cast<uint32_t>(i)) + ".example</domain>"; break;
        }
        xml += "</entry>";
    }
    return xml + "</list>";
}

const std::string &all_items(int count) {
    static std::map<int, std::string> made;
    auto found = made.find(count);
    if (found == made.end()) found = made.emplace(count, items_xml(count, 0)).first;
    return found->second;
}

int items_of(const benchmark::State &state) { return static_cast<int>(state.range(0)); }

std::string sized(const char *name, const benchmark::State &state) {
    return std::string(name) + "/items:" + std::to_string(state.range(0));
}

addr_item_list build(const std::string &xml) {
    addr_item_list list;
    // An empty list would overlap with nothing and pass the later checks without any work, so it
    // stops the run as a failed parse does.
    if (addr_items_from_xml_sites(-1, xml.c_str(), "/list/entry", &list) != 0 || list.empty()) std::abort();
    return list;
}

// The bare work: parse the items and visit every child element.
void walk_items(const std::string &xml) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    long visited = 0;
    // The generated text has no white space between elements, so the root's children are just the
    // entries. Summing the node types makes the walk read every child, and DoNotOptimize keeps the
    // sum from being dropped.
    for (xmlNodePtr entry = xmlDocGetRootElement(doc)->children; entry != nullptr; entry = entry->next)
        for (xmlNodePtr child = entry->children; child != nullptr; child = child->next) visited += child->type;
    benchmark::DoNotOptimize(visited);
    xmlFreeDoc(doc);
}

void SelfOverlap(benchmark::State &state) {
    addr_item_list list = build(all_items(items_of(state)));
    {
        bench::counted_loop count(state, sized("SelfOverlap", state), sized("SelfOverlap_libxml2", state));
        for (auto _ : count) benchmark::DoNotOptimize(addr_list_self_overlap(-1, &list, nullptr));
    }
    // Confirms that the items really do not collide. With a collision the test could stop early,
    // and the time would no longer stand for the whole list.
    if (addr_list_self_overlap(-1, &list, nullptr) != 0) std::abort();
}

void SelfOverlap_libxml2(benchmark::State &state) {
    const std::string &items = all_items(items_of(state));
    bench::counted_loop count(state, sized("SelfOverlap_libxml2", state));
    for (auto _ : count) walk_items(items);
}

// Two halves of the items against each other.
void ListsOverlap(benchmark::State &state) {
    const int items = items_of(state);
    // With 1,000 items the first list has blocks 0 to 499 and the second blocks 1,000 to 1,499.
    // The domain names use the same numbers, so they differ as well.
    const std::string first = items_xml(items / 2, 0), second = items_xml(items / 2, static_cast<uint32_t>(items));
    addr_item_list a = build(first), b = build(second);
    {
        bench::counted_loop count(state, sized("ListsOverlap", state), sized("ListsOverlap_libxml2", state));
        for (auto _ : count) benchmark::DoNotOptimize(addr_lists_overlap(-1, &a, &b, nullptr));
    }
    if (addr_lists_overlap(-1, &a, &b, nullptr) != 0) std::abort();
}

void ListsOverlap_libxml2(benchmark::State &state) {
    // Two halves make as many items as this one list, so the pass covers the same amount of input
    // though not the same addresses.
    const std::string &items = all_items(items_of(state));
    bench::counted_loop count(state, sized("ListsOverlap_libxml2", state));
    for (auto _ : count) walk_items(items);
}

// The argument name makes the benchmark's own name end in "/items:1000", the form that sized()
// builds for the labels.
void item_sizes(benchmark::internal::Benchmark *b) { b->ArgName("items")->Arg(1000)->Arg(5000)->Arg(20000); }

BENCHMARK(SelfOverlap)->Apply(item_sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(SelfOverlap_libxml2)->Apply(item_sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListsOverlap)->Apply(item_sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListsOverlap_libxml2)->Apply(item_sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    // Pairs are found by the suffix, so a new benchmark needs a counterpart with the same name
    // plus _libxml2.
    ratio_reporter reporter("ratio to one bare libxml2 pass over the same items", bench::suffix_baseline("_libxml2"));
    return run_with_ratios(argc, argv, reporter);
}
