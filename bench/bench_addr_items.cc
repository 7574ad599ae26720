// The pairwise overlap tests of address items on 2,000 items that do not
// collide (the whole list is looked at), against one bare libxml2 pass over
// the same items (parse and walk). Each pair "X" / "X_libxml2" is reported as
// a ratio after the run.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mgmtapi/services/addr_items.h"
#include "ratio_reporter.h"

namespace {

const int kItems = 2000;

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
        case 3: xml += "<host-ip6-addr>2001:db8::" + std::to_string(first_block + static_cast<uint32_t>(i)) + "</host-ip6-addr>"; break;
        default: xml += "<domain>host" + std::to_string(first_block + static_cast<uint32_t>(i)) + ".example</domain>"; break;
        }
        xml += "</entry>";
    }
    return xml + "</list>";
}

const std::string &all_items() {
    static const std::string xml = items_xml(kItems, 0);
    return xml;
}

addr_item_list build(const std::string &xml) {
    addr_item_list list;
    if (addr_items_from_xml_sites(-1, xml.c_str(), "/list/entry", &list) != 0 || list.empty()) std::abort();
    return list;
}

// The bare work: parse the items and visit every child element.
void walk_items(const std::string &xml) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    long visited = 0;
    for (xmlNodePtr entry = xmlDocGetRootElement(doc)->children; entry != nullptr; entry = entry->next)
        for (xmlNodePtr child = entry->children; child != nullptr; child = child->next) visited += child->type;
    benchmark::DoNotOptimize(visited);
    xmlFreeDoc(doc);
}

void SelfOverlap(benchmark::State &state) {
    addr_item_list list = build(all_items());
    for (auto _ : state) benchmark::DoNotOptimize(addr_list_self_overlap(-1, &list, nullptr));
    if (addr_list_self_overlap(-1, &list, nullptr) != 0) std::abort();
}

void SelfOverlap_libxml2(benchmark::State &state) {
    for (auto _ : state) walk_items(all_items());
}

// Two halves of the items against each other.
void ListsOverlap(benchmark::State &state) {
    static const std::string first = items_xml(kItems / 2, 0), second = items_xml(kItems / 2, kItems);
    addr_item_list a = build(first), b = build(second);
    for (auto _ : state) benchmark::DoNotOptimize(addr_lists_overlap(-1, &a, &b, nullptr));
    if (addr_lists_overlap(-1, &a, &b, nullptr) != 0) std::abort();
}

void ListsOverlap_libxml2(benchmark::State &state) {
    for (auto _ : state) walk_items(all_items());
}

BENCHMARK(SelfOverlap)->Unit(benchmark::kMicrosecond);
BENCHMARK(SelfOverlap_libxml2)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListsOverlap)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListsOverlap_libxml2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to one bare libxml2 pass over the same items", [](const std::string &name) -> std::string {
        std::string base = name.substr(0, name.find('/'));
        if (base.size() > 8 && base.compare(base.size() - 8, 8, "_libxml2") == 0) return "";
        return base + "_libxml2";
    });
    return run_with_ratios(argc, argv, reporter);
}
