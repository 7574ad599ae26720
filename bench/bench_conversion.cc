// The conversion of a stored configuration of an older release, read from a
// file and written to another, against one bare libxml2 read and save of
// the same file: generated configurations of 1,000, 5,000 and 20,000
// abstract policies with their policies, as many aliases, and an interface
// for every 25 policies.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <unistd.h>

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

// An abstract policy and the policy it is stored as.
std::string abstract_policy(int i) {
    const std::string name = "stored-" + std::to_string(i);
    return "<abs-policy><name>" + name + "</name><property>0</property><service>HTTP</service><type>Firewall</type>"
           "<enabled>true</enabled><firewall>Allow</firewall><from-alias-list><alias>alias-" + std::to_string(i % 97) +
           "</alias></from-alias-list><to-alias-list><alias>alias-" + std::to_string((i + 1) % 97) +
           "</alias></to-alias-list><policy-list><policy>" + name + "-00</policy></policy-list></abs-policy>";
}

// `policies` abstract policies with their policies, as many aliases, and
// one interface for every 25 policies, each valid per the schemas, of a
// release before the conversion's first step.
std::string old_release_config(const char *release, int policies) {
    std::string abs = "<abs-policy-list>", entries = "<policy-list>", interfaces = "<interface-list>";
    for (int i = 0; i < policies; ++i) {
        abs += abstract_policy(i);
        entries += bench::policy("stored-" + std::to_string(i) + "-00", i);
    }
    for (int i = 0; i < policies / 25; ++i) interfaces += port(i);
    return std::string("<profile><for-version>") + release + "</for-version><system-parameters/>" +
           interfaces + "</interface-list>" + bench::alias_list(policies) + entries + "</policy-list>" + abs +
           "</abs-policy-list><service-list><service><name>HTTP</name><property>0</property><service-item><member>"
           "<type>1</type><protocol>6</protocol><server-port>80</server-port></member></service-item><idle-timeout>0"
           "</idle-timeout></service></service-list><address-group-list/><nat-list/></profile>";
}

// The generated source files, removed when the program ends.
std::map<std::string, std::string> &made_sources() {
    static std::map<std::string, std::string> made;
    return made;
}

// The generated configuration of `release`, written once per size.
const std::string &source_file(const char *release, int policies) {
    std::map<std::string, std::string> &made = made_sources();
    const std::string key = std::string(release) + "/" + std::to_string(policies);
    auto found = made.find(key);
    if (found != made.end()) return found->second;
    const std::string text = old_release_config(release, policies);
    const std::string path = work_path(std::string("source-") + release, policies);
    std::ofstream(path) << text;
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
        bench::counted_loop count(state, bench::sized(label, state), bench::sized("ReadSave_libxml2", state));
        for (auto _ : state) convert_once(source, destination, to);
    }
    std::remove(destination.c_str());
}

void Convert_11_4_1_to_11_9_0(benchmark::State &state) {
    converts(state, "11.4.1", "11.9.0", "Convert_11_4_1_to_11_9_0");
}

void Convert_11_4_1_to_2026_5_0(benchmark::State &state) {
    converts(state, "11.4.1", "2026.5.0", "Convert_11_4_1_to_2026_5_0");
}

void ReadSave_libxml2(benchmark::State &state) {
    const int policies = static_cast<int>(state.range(0));
    const std::string &source = source_file("11.4.1", policies);
    const std::string destination = work_path("destination", policies);
    {
        bench::counted_loop count(state, bench::sized("ReadSave_libxml2", state));
        for (auto _ : state) {
            xmlDocPtr doc = xmlReadFile(source.c_str(), nullptr, XML_PARSE_NONET);
            if (doc == nullptr || xmlSaveFile(destination.c_str(), doc) < 0) std::abort();
            xmlFreeDoc(doc);
        }
    }
    std::remove(destination.c_str());
}

BENCHMARK(Convert_11_4_1_to_11_9_0)
    ->Apply(bench::sizes)
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Convert_11_4_1_to_2026_5_0)
    ->Apply(bench::sizes)
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReadSave_libxml2)->Apply(bench::sizes)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to one bare libxml2 read and save of the file",
                            [](const std::string &name) -> std::string {
                                size_t slash = name.find('/');
                                if (name.rfind("Convert", 0) != 0 || slash == std::string::npos) return "";
                                return "ReadSave_libxml2" + name.substr(slash);
                            });
    const int result = run_with_ratios(argc, argv, reporter);
    for (const auto &made : made_sources()) std::remove(made.second.c_str());
    return result;
}
