// The conversion of a stored configuration of an older release, read from a
// file and written to another, against one bare libxml2 read and save of
// the same file: the realistic configuration of the tests grown to 1,000,
// 5,000 and 20,000 abstract policies with their policies, as many aliases,
// an interface for every 25 policies and a proxy action for every 10; its
// 11.9.0 form is the library's own conversion of it. Apart, the realistic
// configuration with 500, 2,000 and 8,000 more HTTP client proxy actions,
// and the grown one at 250, 500 and 1,000 policies with every policy
// using one of its proxy actions.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "generated_config.h"
#include "instruction_count.h"
#include "mgmtapi/mgmtapi.h"
#include "ratio_reporter.h"

namespace {

std::string work_path(const std::string &role, int policies) {
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/mgmtapi-bench-conversion-" + role + "-" +
           std::to_string(policies) + "-" + std::to_string(getpid()) + ".xml";
}

// A port of a configuration written before device names were stored.
std::string port(int number) {
    const std::string n = std::to_string(number);
    return "<interface><name>if-" + n + "</name><description>port " + n +
           "</description><property>0</property><if-item-list><item><item-type>1</item-type><physical-if><if-num>" +
           n + "</if-num><if-property>1</if-property><enabled>1</enabled><ip>10." + std::to_string(number / 250) +
           "." + std::to_string(number % 250) +
           ".1</ip><netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation>"
           "<link-speed>1000</link-speed><full-duplex>1</full-duplex></physical-if></item></if-item-list></interface>";
}

// An abstract policy and the policy it is stored as, using the proxy
// action `proxy` (none when empty).
std::string abstract_policy(int i, const std::string &proxy = "") {
    const std::string name = "stored-" + std::to_string(i);
    return "<abs-policy><name>" + name + "</name><property>0</property><service>HTTP</service><type>Firewall</type>"
           "<enabled>true</enabled><firewall>Allow</firewall><from-alias-list><alias>alias-" + std::to_string(i % 97) +
           "</alias></from-alias-list><to-alias-list><alias>alias-" + std::to_string((i + 1) % 97) +
           "</alias></to-alias-list><settings><proxy>" + proxy + "</proxy><apply-one-to-one-nat-rules>true"
           "</apply-one-to-one-nat-rules><apply-dnat-global>true</apply-dnat-global><apply-dnat-all-traffic>false"
           "</apply-dnat-all-traffic><dnat-src-ip>0.0.0.0</dnat-src-ip><qos-marking><marking-field>0</marking-field>"
           "<marking-method><marking-type>0</marking-type></marking-method><priority-method>0</priority-method>"
           "</qos-marking><schedule>Always On</schedule><auto-block-enabled>false</auto-block-enabled><log-enabled>"
           "false</log-enabled><snmp-enabled>false</snmp-enabled><notification-enabled>false</notification-enabled>"
           "<ips-monitor-enabled>false</ips-monitor-enabled><idle-timeout>0</idle-timeout>"
           "<using-global-sticky-setting>1</using-global-sticky-setting><policy-sticky-timer>0</policy-sticky-timer>"
           "</settings><policy-list><policy>" + name + "-00</policy></policy-list></abs-policy>";
}

// Moves the children of the one element `text` holds to the end of the
// element `list` names under the profile (created when missing).
void append_children(xmlDocPtr doc, const char *list, const std::string &text) {
    xmlDocPtr part = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (part == nullptr) std::abort();
    xmlNodePtr profile = xmlDocGetRootElement(doc), target = nullptr;
    for (xmlNodePtr n = profile->children; n != nullptr && target == nullptr; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST list) == 0) target = n;
    if (target == nullptr) target = xmlNewChild(profile, nullptr, BAD_CAST list, nullptr);
    for (xmlNodePtr n = xmlDocGetRootElement(part)->children; n != nullptr;) {
        xmlNodePtr next = n->next;
        xmlUnlinkNode(n);
        xmlAddChild(target, xmlDocCopyNode(n, doc, 1));
        xmlFreeNode(n);
        n = next;
    }
    xmlFreeDoc(part);
}

// The user proxy action of the realistic configuration, as the text of
// `count` copies under names of their own; with `vendor_rules`, each also
// trusts two hosts, one the outside vendor's rule release 12.13.0 removes.
std::string proxy_action_copies(xmlDocPtr doc, int count, bool vendor_rules = false) {
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathObjectPtr found = xmlXPathEvalExpression(
        BAD_CAST "/profile/proxy-action-list/proxy-action[property='0'][1]", context);
    if (found == nullptr || found->nodesetval == nullptr || found->nodesetval->nodeNr == 0) std::abort();
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, doc, found->nodesetval->nodeTab[0], 0, 0);
    const std::string action(reinterpret_cast<const char *>(xmlBufferContent(buffer)));
    xmlBufferFree(buffer);
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    std::string tail = action.substr(action.find("</proxy-name>"));
    if (vendor_rules) {
        const char trusted[] =
            "<trusted-hosts><rule><name>*.knowbe4.com</name><pattern>*.knowbe4.com</pattern><allow/></rule>"
            "<rule><name>intranet</name><pattern>*.intranet.example</pattern><allow/></rule>"
            "<fallthrough><allow/></fallthrough></trusted-hosts>";
        tail.insert(tail.find("</http>"), trusted);
    }
    const size_t name = action.find("<proxy-name>") + 12;
    std::string text = "<proxy-action-list>";
    for (int i = 0; i < count; ++i) text += action.substr(0, name) + "user-action-" + std::to_string(i) + tail;
    return text + "</proxy-action-list>";
}

xmlDocPtr realistic_config() {
    const std::string path = std::string(MGMTAPI_SOURCE_DIR) + "/tests/data/conversion/release-11.3.2.xml";
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (doc == nullptr) std::abort();
    return doc;
}

std::string dumped(xmlDocPtr doc) {
    xmlChar *text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &text, &size, "UTF-8");
    std::string out(reinterpret_cast<const char *>(text), static_cast<size_t>(size));
    xmlFree(text);
    xmlFreeDoc(doc);
    return out;
}

// The realistic configuration of an old release (tests/data/conversion)
// with `policies` abstract policies and their policies, as many aliases,
// an interface for every 25 policies and a proxy action for every 10; with
// `proxies`, policy i uses the added action i modulo their count.
std::string old_release_config(int policies, bool proxies = false) {
    xmlDocPtr doc = realistic_config();
    std::string abs = "<abs-policy-list>", entries = "<policy-list>", interfaces = "<interface-list>";
    const int actions = policies / 10;
    for (int i = 0; i < policies; ++i) {
        abs += abstract_policy(i, proxies && actions > 0 ? "user-action-" + std::to_string(i % actions) : "");
        entries += bench::policy("stored-" + std::to_string(i) + "-00", i);
    }
    for (int i = 0; i < policies / 25; ++i) interfaces += port(100 + i);
    append_children(doc, "interface-list", interfaces + "</interface-list>");
    append_children(doc, "alias-list", bench::alias_list(std::max(policies, 97)));
    append_children(doc, "policy-list", entries + "</policy-list>");
    append_children(doc, "abs-policy-list", abs + "</abs-policy-list>");
    append_children(doc, "proxy-action-list", proxy_action_copies(doc, actions));
    return dumped(doc);
}

// The realistic configuration with `actions` more HTTP client proxy
// actions, each trusting the outside vendor's hosts.
std::string proxy_actions_config(int actions) {
    xmlDocPtr doc = realistic_config();
    append_children(doc, "proxy-action-list", proxy_action_copies(doc, actions, true));
    return dumped(doc);
}

// The generated source files, removed when the program ends.
std::map<std::string, std::string> &made_sources() {
    static std::map<std::string, std::string> made;
    return made;
}

void convert_once(const std::string &source, const std::string &destination, const char *target);

// The generated configuration of `release` (the realistic one's own, or a
// later one it was converted to), written once per size.
const std::string &source_file(const char *release, int policies) {
    std::map<std::string, std::string> &made = made_sources();
    const std::string key = std::string(release) + "/" + std::to_string(policies);
    auto found = made.find(key);
    if (found != made.end()) return found->second;
    const std::string path = work_path(std::string("source-") + release, policies);
    if (std::string(release) == "old") {
        std::ofstream(path) << old_release_config(policies);
    } else if (std::string(release) == "actions") {
        std::ofstream(path) << proxy_actions_config(policies);
    } else if (std::string(release) == "proxies") {
        std::ofstream(path) << old_release_config(policies, true);
    } else {
        convert_once(source_file("old", policies), path, release);
    }
    return made.emplace(key, path).first->second;
}

void convert_once(const std::string &source, const std::string &destination, const char *target) {
    conversion_request request{};
    request.source_path = source.c_str();
    request.destination_path = destination.c_str();
    request.target_version = target;
    request.model = "ZRNM590";
    const int result = mgmtapi_conversion_main(0, &request);
    if (result != 0) {
        std::fprintf(stderr, "conversion to %s answered %d: %s\n", target, result,
                     request.error_text != nullptr ? request.error_text : "(no text)");
        std::abort();
    }
    mgmtapi_free(request.error_text);
    mgmtapi_free(request.info_text);
    mgmtapi_free(request.new_domain_name);
}

void converts(benchmark::State &state, const char *from, const char *to, const char *label) {
    setenv("SCHEMA_LOCATION", bench::schema_dir().c_str(), 1);
    setenv("MGMTAPI_MODEL_TABLES_DIR", (std::string(MGMTAPI_SOURCE_DIR) + "/data/model-tables").c_str(), 1);
    const int policies = static_cast<int>(state.range(0));
    const std::string &source = source_file(from, policies);
    const std::string destination = work_path("destination", policies);
    convert_once(source, destination, to);
    {
        const std::string baseline = std::string(from) == "11.9.0"    ? "ReadSave_11_9_0_libxml2"
                                     : std::string(from) == "actions" ? "ReadSave_actions_libxml2"
                                     : std::string(from) == "proxies" ? "ReadSave_proxies_libxml2"
                                                                      : "ReadSave_libxml2";
        bench::counted_loop count(state, bench::sized(label, state), bench::sized(baseline.c_str(), state));
        for (auto _ : count) convert_once(source, destination, to);
    }
    std::remove(destination.c_str());
}

void Convert_11_4_1_to_11_9_0(benchmark::State &state) {
    converts(state, "old", "11.9.0", "Convert_11_4_1_to_11_9_0");
}

void Convert_11_9_0_to_12_1_1(benchmark::State &state) {
    converts(state, "11.9.0", "12.1.1", "Convert_11_9_0_to_12_1_1");
}

void Convert_11_4_1_to_2026_5_0(benchmark::State &state) {
    converts(state, "old", "2026.5.0", "Convert_11_4_1_to_2026_5_0");
}

// The proxy actions alone: 500, 2,000 and 8,000 client actions through the
// whole chain.
void Convert_proxy_actions_to_2026_5_0(benchmark::State &state) {
    converts(state, "actions", "2026.5.0", "Convert_proxy_actions_to_2026_5_0");
}

void action_sizes(benchmark::internal::Benchmark *b) {
    b->ArgName("actions");
    for (int actions : {500, 2000, 8000}) b->Arg(actions);
}

// Every policy using a proxy action: each policy's delete on the way asks
// whether anything still uses its action.
void Convert_proxy_policies_to_2026_5_0(benchmark::State &state) {
    converts(state, "proxies", "2026.5.0", "Convert_proxy_policies_to_2026_5_0");
}

void proxy_policy_sizes(benchmark::internal::Benchmark *b) {
    b->ArgName("policies");
    for (int policies : {250, 500, 1000}) b->Arg(policies);
}

void read_and_save(benchmark::State &state, const char *release, const char *label) {
    const int policies = static_cast<int>(state.range(0));
    const std::string &source = source_file(release, policies);
    const std::string destination = work_path("destination", policies);
    {
        bench::counted_loop count(state, bench::sized(label, state));
        for (auto _ : count) {
            xmlDocPtr doc = xmlReadFile(source.c_str(), nullptr, XML_PARSE_NONET);
            if (doc == nullptr || xmlSaveFile(destination.c_str(), doc) < 0) std::abort();
            xmlFreeDoc(doc);
        }
    }
    std::remove(destination.c_str());
}

void ReadSave_libxml2(benchmark::State &state) { read_and_save(state, "old", "ReadSave_libxml2"); }
void ReadSave_11_9_0_libxml2(benchmark::State &state) {
    read_and_save(state, "11.9.0", "ReadSave_11_9_0_libxml2");
}
void ReadSave_actions_libxml2(benchmark::State &state) {
    read_and_save(state, "actions", "ReadSave_actions_libxml2");
}
void ReadSave_proxies_libxml2(benchmark::State &state) {
    read_and_save(state, "proxies", "ReadSave_proxies_libxml2");
}

BENCHMARK(Convert_11_4_1_to_11_9_0)
    ->Apply(bench::sizes)
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Convert_11_9_0_to_12_1_1)
    ->Apply(bench::sizes)
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Convert_11_4_1_to_2026_5_0)
    ->Apply(bench::sizes)
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Convert_proxy_actions_to_2026_5_0)
    ->Apply(action_sizes)
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReadSave_actions_libxml2)
    ->Apply(action_sizes)
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Convert_proxy_policies_to_2026_5_0)
    ->Apply(proxy_policy_sizes)
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReadSave_proxies_libxml2)
    ->Apply(proxy_policy_sizes)
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReadSave_libxml2)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadSave_11_9_0_libxml2)
    ->Apply(bench::sizes)
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to one bare libxml2 read and save of the file",
                            [](const std::string &name) -> std::string {
                                size_t slash = name.find('/');
                                if (name.rfind("Convert", 0) != 0 || slash == std::string::npos) return "";
                                // Each against a read and save of its own source file.
                                const char *baseline = name.rfind("Convert_11_9_0", 0) == 0 ? "ReadSave_11_9_0_libxml2"
                                                       : name.rfind("Convert_proxy_actions", 0) == 0
                                                           ? "ReadSave_actions_libxml2"
                                                       : name.rfind("Convert_proxy_policies", 0) == 0
                                                           ? "ReadSave_proxies_libxml2"
                                                           : "ReadSave_libxml2";
                                return baseline + name.substr(slash);
                            });
    const int result = run_with_ratios(argc, argv, reporter);
    for (const auto &made : made_sources()) std::remove(made.second.c_str());
    return result;
}
