// The full policy sort of 1,000, 5,000 and 20,000 generated abstract
// policies (each with its own service, aliases and address groups, stored
// out of order) against the bare libxml2 work the sort cannot skip: the keys
// read from the document through one hash per referenced list, std::sort of
// them and one relink pass of both lists (PolicySort_read_keys).
// PolicySort_keys, the sort and relink of keys known beforehand, stays for
// comparison. The ratio must not grow with n. PolicySortAfterAdd sorts after one placed abstract add
// (which has asked the lists for their order) against the fresh sort. Both
// sides free their document and settle the heap outside the measured time.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "mgmtapi/mgmtapi.h"
#include "instruction_count.h"
#include "ratio_reporter.h"

namespace {

const std::string kCatalogueDir = std::string(MGMTAPI_SOURCE_DIR) + "/data";

// A small linear congruential generator: the same configuration every run.
struct generator {
    uint32_t state = 12345;
    uint32_t next(uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    }
};

struct generated {
    std::string text;
    // The key a policy sorts by (ports, port sum, destination and source
    // prefix lengths, name), one per policy in list order.
    std::vector<std::tuple<int, int, int, int, std::string>> keys;
};

std::string group(const std::string &name, int prefix, int i) {
    std::string base = "10." + std::to_string(i / 250 % 250) + "." + std::to_string(i % 250) + ".0";
    if (prefix == 32)
        return "<address-group><name>" + name + "</name><addr-group-member><member><type>1</type><host-ip-addr>" +
               base + "</host-ip-addr></member></addr-group-member></address-group>";
    uint32_t mask = prefix == 0 ? 0 : ~0u << (32 - prefix);
    std::string dotted = std::to_string(mask >> 24) + "." + std::to_string(mask >> 16 & 255) + "." +
                         std::to_string(mask >> 8 & 255) + "." + std::to_string(mask & 255);
    return "<address-group><name>" + name + "</name><addr-group-member><member><type>2</type><ip-network-addr>" +
           base + "</ip-network-addr><ip-mask>" + dotted + "</ip-mask></member></addr-group-member></address-group>";
}

std::string alias(const std::string &name, const std::string &group_name) {
    return "<alias><name>" + name + "</name><alias-member-list><alias-member><type>1</type><user>Any</user><address>" +
           group_name + "</address><interface>Any</interface></alias-member></alias-member-list></alias>";
}

generated generate(int n) {
    generator g;
    std::string services, groups, aliases, abs, entries;
    generated out;
    for (int i = 0; i < n; ++i) {
        std::string p = "p" + std::to_string(i);
        int ports = 1 + static_cast<int>(g.next(3)), sum = 0;
        std::string members;
        for (int k = 0; k < ports; ++k) {
            int port = 1 + static_cast<int>(g.next(60000));
            sum += port;
            members += "<member><type>1</type><protocol>6</protocol><server-port>" + std::to_string(port) +
                       "</server-port></member>";
        }
        services += "<service><name>" + p + ".svc</name><service-item>" + members +
                    "</service-item><idle-timeout>0</idle-timeout></service>";
        int to_prefix = 16 + static_cast<int>(g.next(17)), from_prefix = 16 + static_cast<int>(g.next(17));
        groups += group(p + ".1.to.1.pcy", to_prefix, i) + group(p + ".1.from.1.pcy", from_prefix, i);
        aliases += alias(p + ".1.to", p + ".1.to.1.pcy") + alias(p + ".1.from", p + ".1.from.1.pcy");
        abs += "<abs-policy><name>" + p + "</name><property>0</property><service>" + p +
               ".svc</service><type>Firewall</type><enabled>true</enabled><firewall>Allow</firewall>"
               "<from-alias-list><alias>" + p + ".1.from</alias></from-alias-list><to-alias-list><alias>" + p +
               ".1.to</alias></to-alias-list><settings><schedule>Always On</schedule></settings><policy-list><policy>" +
               p + "-00</policy></policy-list></abs-policy>";
        entries += "<policy><name>" + p + "-00</name></policy>";
        out.keys.emplace_back(ports, sum, -to_prefix, -from_prefix, p);
    }
    out.text = "<profile><system-parameters/><service-list>" + services + "</service-list><address-group-list>" +
               groups + "</address-group-list><alias-list>" + aliases + "</alias-list><abs-policy-list>" + abs +
               "</abs-policy-list><policy-list>" + entries + "</policy-list></profile>";
    return out;
}

const generated &configuration(int n) {
    static std::vector<std::pair<int, generated>> made;
    for (const auto &m : made)
        if (m.first == n) return m.second;
    made.emplace_back(n, generate(n));
    return made.back().second;
}

// One more abstract policy, placed by its score, naming the first policy's
// service and aliases.
const std::string kPlaced =
    "<abs-policy><name>placed</name><property>0</property><service>p0.svc</service><type>Firewall</type>"
    "<enabled>true</enabled><firewall>Allow</firewall><from-alias-list><alias>p0.1.from</alias>"
    "</from-alias-list><to-alias-list><alias>p0.1.to</alias></to-alias-list>"
    "<settings><proxy></proxy><apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules>"
    "<apply-dnat-global>true</apply-dnat-global><apply-dnat-all-traffic>false</apply-dnat-all-traffic>"
    "<dnat-src-ip>0.0.0.0</dnat-src-ip><qos-marking><marking-field>0</marking-field><marking-method>"
    "<marking-type>0</marking-type></marking-method><priority-method>0</priority-method></qos-marking>"
    "<schedule>Always On</schedule><auto-block-enabled>false</auto-block-enabled><log-enabled>false</log-enabled>"
    "<snmp-enabled>false</snmp-enabled><notification-enabled>false</notification-enabled>"
    "<ips-monitor-enabled>false</ips-monitor-enabled><idle-timeout>0</idle-timeout>"
    "<using-global-sticky-setting>1</using-global-sticky-setting><policy-sticky-timer>0</policy-sticky-timer>"
    "</settings></abs-policy>";

void sort_after(benchmark::State &state, const char *label, const char *baseline, bool placed_add) {
    setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
    const generated &config = configuration(static_cast<int>(state.range(0)));
    bench::counted_loop count(state, bench::sized(label, state), baseline ? bench::sized(baseline, state) : "");
    for (auto _ : count) {
        count.pause();
        if (mgmtapi_init(0, config.text.c_str(), kCatalogueDir.c_str()) != 0) std::abort();
        if (placed_add && mgmtapi_add(0, "/profile/abs-policy-list", kPlaced.c_str(), -1) != 0) {
            for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next) std::fprintf(stderr, "%s\n", e->text);
            std::abort();
        }
        count.resume();
        if (mgmtapi_policy_sort(0, nullptr, nullptr) != 0) std::abort();
        count.pause();
        mgmtapi_close(0);
        bench::settle_heap();
        count.resume();
    }
}

void PolicySort(benchmark::State &state) { sort_after(state, "PolicySort", "PolicySort_read_keys", false); }

void PolicySortAfterAdd(benchmark::State &state) { sort_after(state, "PolicySortAfterAdd", "PolicySort", true); }

// The bare work: the keys sorted, then every abstract policy and its entry
// relinked to the end of its list in that order.
void PolicySort_keys(benchmark::State &state) {
    const generated &config = configuration(static_cast<int>(state.range(0)));
    bench::counted_loop count(state, bench::sized("PolicySort_keys", state));
    for (auto _ : count) {
        count.pause();
        xmlDocPtr doc = xmlReadMemory(config.text.data(), static_cast<int>(config.text.size()), nullptr, nullptr, 0);
        xmlNodePtr root = xmlDocGetRootElement(doc);
        xmlNodePtr abs_list = nullptr, policy_list = nullptr;
        for (xmlNodePtr c = root->children; c != nullptr; c = c->next) {
            if (xmlStrEqual(c->name, BAD_CAST "abs-policy-list")) abs_list = c;
            if (xmlStrEqual(c->name, BAD_CAST "policy-list")) policy_list = c;
        }
        std::vector<std::pair<std::tuple<int, int, int, int, std::string>, std::pair<xmlNodePtr, xmlNodePtr>>> items;
        xmlNodePtr a = abs_list->children, e = policy_list->children;
        for (const auto &key : config.keys) {
            items.push_back({key, {a, e}});
            a = a->next;
            e = e->next;
        }
        count.resume();
        std::sort(items.begin(), items.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
        for (const auto &item : items) {
            xmlUnlinkNode(item.second.first);
            xmlAddChild(abs_list, item.second.first);
            xmlUnlinkNode(item.second.second);
            xmlAddChild(policy_list, item.second.second);
        }
        benchmark::DoNotOptimize(abs_list->children);
        count.pause();
        xmlFreeDoc(doc);
        bench::settle_heap();
        count.resume();
    }
}

// The bare work with the keys read from the document as the sort must read
// them: each referenced list walked once into a hash of its names, then per
// policy its service's ports and its aliases' groups' masks, then the same
// sort and relink as above.
std::string_view content(xmlNodePtr element) {
    xmlNodePtr text = element != nullptr ? element->children : nullptr;
    return text != nullptr && text->content != nullptr ? reinterpret_cast<const char *>(text->content) : "";
}

xmlNodePtr child(xmlNodePtr node, const char *name) {
    for (xmlNodePtr c = node != nullptr ? node->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST name)) return c;
    return nullptr;
}

int prefix_of(xmlNodePtr group) {
    xmlNodePtr member = child(child(group, "addr-group-member"), "member");
    xmlNodePtr mask = child(member, "ip-mask");
    if (mask == nullptr) return 32;
    std::string text(content(mask));
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return 0;
    return __builtin_popcount(a.s_addr);
}

void PolicySort_read_keys(benchmark::State &state) {
    const generated &config = configuration(static_cast<int>(state.range(0)));
    bench::counted_loop count(state, bench::sized("PolicySort_read_keys", state));
    for (auto _ : count) {
        count.pause();
        xmlDocPtr doc = xmlReadMemory(config.text.data(), static_cast<int>(config.text.size()), nullptr, nullptr, 0);
        xmlNodePtr root = xmlDocGetRootElement(doc);
        count.resume();
        std::unordered_map<std::string_view, xmlNodePtr> by_name[3];
        const char *const lists[3][2] = {
            {"service-list", "service"}, {"alias-list", "alias"}, {"address-group-list", "address-group"}};
        for (int l = 0; l < 3; ++l) {
            xmlNodePtr list = child(root, lists[l][0]);
            for (xmlNodePtr item = list->children; item != nullptr; item = item->next)
                by_name[l].emplace(content(child(item, "name")), item);
        }
        auto find = [&](int l, std::string_view name) {
            auto found = by_name[l].find(name);
            return found == by_name[l].end() ? nullptr : found->second;
        };
        auto side = [&](xmlNodePtr policy, const char *list) {
            xmlNodePtr alias = find(1, content(child(child(policy, list), "alias")));
            xmlNodePtr member = child(child(alias, "alias-member-list"), "alias-member");
            return -prefix_of(find(2, content(child(member, "address"))));
        };
        xmlNodePtr abs_list = child(root, "abs-policy-list"), policy_list = child(root, "policy-list");
        std::vector<std::pair<std::tuple<int, int, int, int, std::string>, std::pair<xmlNodePtr, xmlNodePtr>>> items;
        xmlNodePtr e = policy_list->children;
        for (xmlNodePtr a = abs_list->children; a != nullptr; a = a->next, e = e->next) {
            int ports = 0, sum = 0;
            xmlNodePtr service = find(0, content(child(a, "service")));
            for (xmlNodePtr m = child(service, "service-item")->children; m != nullptr; m = m->next) {
                ++ports;
                sum += std::atoi(std::string(content(child(m, "server-port"))).c_str());
            }
            items.push_back({{ports, sum, side(a, "to-alias-list"), side(a, "from-alias-list"),
                              std::string(content(child(a, "name")))},
                             {a, e}});
        }
        std::sort(items.begin(), items.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
        for (const auto &item : items) {
            xmlUnlinkNode(item.second.first);
            xmlAddChild(abs_list, item.second.first);
            xmlUnlinkNode(item.second.second);
            xmlAddChild(policy_list, item.second.second);
        }
        benchmark::DoNotOptimize(abs_list->children);
        count.pause();
        xmlFreeDoc(doc);
        bench::settle_heap();
        count.resume();
    }
}

BENCHMARK(PolicySort)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(PolicySortAfterAdd)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(PolicySort_keys)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(PolicySort_read_keys)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the keys read from the document, sorted and relinked (after an add: to the fresh sort)",
                            [](const std::string &name) -> std::string {
                                size_t slash = name.find('/');
                                std::string base = name.substr(0, slash), args = name.substr(slash);
                                if (base == "PolicySort") return "PolicySort_read_keys" + args;
                                if (base == "PolicySortAfterAdd") return "PolicySort" + args;
                                return "";
                            });
    return run_with_ratios(argc, argv, reporter);
}
