// The abstract-policy read by name against a bare XPath evaluation of the
// stored entry, on a configuration of 5,000 stored abstract policies and
// their 10,000 derived aliases.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdlib>
#include <string>

#include "mgmtapi/mgmtapi.h"
#include "ratio_reporter.h"

namespace {

const std::string kSchemaDir = std::string(MGMTAPI_SOURCE_DIR) + "/schema";
const std::string kCatalogueDir = std::string(MGMTAPI_SOURCE_DIR) + "/data";
const int kPolicies = 5000;

std::string settings() {
    return "<settings><proxy></proxy><apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules>"
           "<apply-dnat-global>true</apply-dnat-global><apply-dnat-all-traffic>false</apply-dnat-all-traffic>"
           "<dnat-src-ip>0.0.0.0</dnat-src-ip><qos-marking><marking-field>0</marking-field><marking-method>"
           "<marking-type>0</marking-type><dscp-value>0</dscp-value></marking-method><priority-method>0"
           "</priority-method></qos-marking><schedule>Always On</schedule><auto-block-enabled>false"
           "</auto-block-enabled><log-enabled>true</log-enabled><snmp-enabled>false</snmp-enabled>"
           "<notification-enabled>false</notification-enabled><ips-monitor-enabled>false</ips-monitor-enabled>"
           "<idle-timeout>0</idle-timeout><using-global-sticky-setting>1</using-global-sticky-setting>"
           "<policy-sticky-timer>0</policy-sticky-timer></settings>";
}

// Stored records in the add's form, each with a source and a destination
// alias naming caller aliases.
std::string configuration() {
    std::string policies = "<abs-policy-list>", aliases = "<alias-list>";
    for (int i = 0; i < kPolicies; ++i) {
        const std::string name = "policy-" + std::to_string(i);
        policies += "<abs-policy><name>" + name + "</name><property>0</property><service>HTTP</service>"
                    "<description>policy number " + std::to_string(i) +
                    "</description><type>Firewall</type><enabled>true</enabled><firewall>Allow</firewall>"
                    "<from-alias-list><alias>" + name + ".1.from</alias></from-alias-list><to-alias-list><alias>" +
                    name + ".1.to</alias></to-alias-list>" + settings() + "<policy-list><policy>" + name +
                    "-00</policy></policy-list></abs-policy>";
        for (const char *side : {".1.from", ".1.to"})
            aliases += "<alias><name>" + name + side +
                       "</name><property>16</property><alias-member-list><alias-member><type>2</type><alias-name>"
                       "lan-" + std::to_string(i % 97) + "</alias-name></alias-member></alias-member-list></alias>";
    }
    return "<profile><system-parameters/>" + aliases + "</alias-list>" + policies + "</abs-policy-list></profile>";
}

const std::string &config() {
    static const std::string text = configuration();
    return text;
}

const std::string kByName = "/profile/abs-policy-list/abs-policy[name='policy-2500']";

void AbsPolicyReadByName(benchmark::State &state) {
    setenv("SCHEMA_LOCATION", kSchemaDir.c_str(), 1);
    if (mgmtapi_init(0, config().c_str(), kCatalogueDir.c_str()) != 0) std::abort();
    for (auto _ : state) {
        char *answer = mgmtapi_get(0, kByName.c_str());
        if (answer == nullptr) std::abort();
        benchmark::DoNotOptimize(answer);
        mgmtapi_free(answer);
    }
    mgmtapi_close(0);
}

void AbsPolicyReadByName_bare(benchmark::State &state) {
    xmlDocPtr doc = xmlReadMemory(config().data(), static_cast<int>(config().size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    for (auto _ : state) {
        xmlXPathObjectPtr found = xmlXPathEval(BAD_CAST kByName.c_str(), context);
        if (found == nullptr || found->nodesetval == nullptr || found->nodesetval->nodeNr != 1) std::abort();
        xmlXPathFreeObject(found);
    }
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

BENCHMARK(AbsPolicyReadByName)->Unit(benchmark::kMicrosecond);
BENCHMARK(AbsPolicyReadByName_bare)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the bare XPath evaluation", [](const std::string &name) -> std::string {
        return name == "AbsPolicyReadByName" ? "AbsPolicyReadByName_bare" : "";
    });
    return run_with_ratios(argc, argv, reporter);
}
