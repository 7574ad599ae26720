// An interface renamed and an interface added through the interface list
// object, on configurations of 200 interfaces (each with its built-in
// alias), 1,000, 5,000 and 20,000 policies and two fifths as many aliases.
// Baselines: the bare libxml2 pass that makes the same changes (the new
// interface validated and put in place, every reference to the old name
// rewritten), and the bare validated add of the interface.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include "handler_bench.h"
#include "instruction_count.h"
#include "ratio_reporter.h"

namespace {

const int kInterfaces = 200;
const int kReferrers = 10;  // aliases that name the renamed interface

std::string physical(int i) {
    const std::string n = std::to_string(i);
    const bool external = i == 0;
    return "<interface><name>If-" + n + "</name><property>0</property><if-item-list><item><item-type>1</item-type>"
           "<physical-if><if-num>" + n + "</if-num><if-dev-name>eth" + n + "</if-dev-name><if-property>" +
           (external ? "2" : "1") + "</if-property><enabled>1</enabled><ip>10." + std::to_string(i / 250) + "." +
           std::to_string(i % 250) + ".1</ip><netmask>255.255.255.0</netmask><mtu>1500</mtu>"
           "<auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed><full-duplex>1</full-duplex>" +
           (external ? "<external-if><external-type>1</external-type><ddns>0</ddns></external-if>" : "") +
           "</physical-if></item></if-item-list></interface>";
}

std::string builtin_alias(const std::string &name) {
    return "<alias><name>" + name + "</name><description>Built-in alias</description><property>2</property>"
           "<alias-member-list><alias-member><type>1</type><user>Any</user><address>Any</address><interface>" + name +
           "</interface></alias-member></alias-member-list></alias>";
}

std::string referrer(int i) {
    return "<alias><name>uses-If-100-" + std::to_string(i) + "</name><description>d</description><property>0</property>"
           "<alias-member-list><alias-member><type>2</type><alias-name>If-100</alias-name></alias-member>"
           "</alias-member-list></alias>";
}

std::string configuration(int policies) {
    const int aliases = policies * 2 / 5;
    std::string text = "<profile><system-parameters><static-bind-ip-list/><static-arp-list><static-arp>"
                       "<ip>10.0.100.9</ip><mac>00:11:22:33:44:55</mac><if-name>If-100</if-name></static-arp>"
                       "</static-arp-list><multi-wan><tcp-sticky-timer>0</tcp-sticky-timer>"
                       "<udp-sticky-timer>0</udp-sticky-timer><others-sticky-timer>0</others-sticky-timer>"
                       "<failback-grace-period>0</failback-grace-period><algorithm>0</algorithm></multi-wan>"
                       "<monitord><probe-list><probe><if-name>If-100</if-name><probe-interval>5</probe-interval>"
                       "<deactivate-count>3</deactivate-count><reactivate-count>3</reactivate-count></probe>"
                       "</probe-list></monitord><route/></system-parameters><interface-list>";
    for (int i = 0; i < kInterfaces; ++i) text += physical(i);
    text += "</interface-list><alias-list>";
    for (int i = 0; i < kInterfaces; ++i) text += builtin_alias("If-" + std::to_string(i));
    for (int i = 0; i < kReferrers; ++i) text += referrer(i);
    for (int i = 0; i < aliases - kInterfaces - kReferrers; ++i) text += bench::alias("alias-" + std::to_string(i), i);
    text += "</alias-list>" + bench::policy_list(policies) +
            "<abs-policy-list/><load-balance-list/><sslvpn-list/></profile>";
    return text;
}

const std::string &sized_configuration(int policies) {
    static std::map<int, std::string> made;
    std::string &text = made[policies];
    if (text.empty()) text = configuration(policies);
    return text;
}

int size_of(const benchmark::State &state) { return static_cast<int>(state.range(0)); }

// The interface "If-100" under a name.
std::string named_interface(const std::string &name) {
    std::string text = physical(100);
    text.replace(text.find("If-100"), 6, name);
    return text;
}
std::string interface_xpath(const std::string &name) { return "/profile/interface-list/interface[name='" + name + "']"; }

// ---- Rename -------------------------------------------------------------------

// Each iteration renames the interface to the other of two names.
void InterfaceRename(benchmark::State &state) {
    bench::open_session(sized_configuration(size_of(state)));
    const std::string names[2] = {"If-100", "If-100-renamed"};
    const std::string fragments[2] = {named_interface(names[0]), named_interface(names[1])};
    int current = 0;
    {
        bench::counted_loop count(state, bench::sized("InterfaceRename", state),
                                  bench::sized("InterfaceRename_libxml2", state));
        for (auto _ : state) {
            int next = 1 - current;
            if (mgmtapi_update(0, interface_xpath(names[current]).c_str(), fragments[next].c_str()) != 0) std::abort();
            current = next;
            count.pause();
            mgmtapi_commit(0);
            count.resume();
        }
    }
    mgmtapi_close(0);
}

void set_all(bench::bare_document &doc, const std::string &xpath, const std::string &value) {
    for (xmlNodePtr node : doc.select(xpath)) xmlNodeSetContent(node, BAD_CAST value.c_str());
}

void InterfaceRename_libxml2(benchmark::State &state) {
    bench::bare_document doc(sized_configuration(size_of(state)));
    const std::string names[2] = {"If-100", "If-100-renamed"};
    const std::string fragments[2] = {named_interface(names[0]), named_interface(names[1])};
    int current = 0;
    {
        bench::counted_loop count(state, bench::sized("InterfaceRename_libxml2", state));
        for (auto _ : state) {
            int next = 1 - current;
            const std::string &from = names[current], &to = names[next];
            std::vector<xmlNodePtr> old = doc.select(interface_xpath(from));
            if (old.empty()) std::abort();
            doc.add("/profile/interface-list", fragments[next], "network/interface-list.xsd", "interface-list");
            bench::bare_document::remove(old[0]);
            const std::string literal = "'" + from + "'";
            set_all(doc, "/profile/alias-list/alias[name=" + literal + "]/alias-member-list/alias-member/interface", to);
            set_all(doc, "/profile/alias-list/alias[name=" + literal + "]/name", to);
            set_all(doc, "/profile/alias-list/alias/alias-member-list/alias-member/alias-name[.=" + literal + "]", to);
            set_all(doc, "/profile/alias-list/alias/alias-member-list/alias-member/interface[.=" + literal + "]", to);
            set_all(doc, "/profile/system-parameters/static-arp-list/static-arp/if-name[.=" + literal + "]", to);
            set_all(doc, "/profile/system-parameters/monitord/probe-list/probe/if-name[.=" + literal + "]", to);
            current = next;
        }
    }
}

// ---- Add ----------------------------------------------------------------------

const char *const kNewName = "If-new";

void InterfaceAdd(benchmark::State &state) {
    bench::open_session(sized_configuration(size_of(state)));
    const std::string fragment = named_interface(kNewName);
    const std::string xpath = interface_xpath(kNewName);
    {
        bench::counted_loop count(state, bench::sized("InterfaceAdd", state),
                                  bench::sized("InterfaceAdd_libxml2", state));
        for (auto _ : state) {
            if (mgmtapi_add(0, "/profile/interface-list", fragment.c_str(), -1) != 0) std::abort();
            count.pause();
            if (mgmtapi_delete(0, xpath.c_str()) != 0) std::abort();
            mgmtapi_commit(0);
            count.resume();
        }
    }
    mgmtapi_close(0);
}

void InterfaceAdd_libxml2(benchmark::State &state) {
    bench::bare_document doc(sized_configuration(size_of(state)));
    const std::string fragment = named_interface(kNewName);
    {
        bench::counted_loop count(state, bench::sized("InterfaceAdd_libxml2", state));
        for (auto _ : state) {
            xmlNodePtr added = doc.add("/profile/interface-list", fragment, "network/interface-list.xsd", "interface-list");
            count.pause();
            bench::bare_document::remove(added);
            count.resume();
        }
    }
}

#define SIZED(name) BENCHMARK(name)->Apply(bench::sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest)
SIZED(InterfaceRename);
SIZED(InterfaceRename_libxml2);
SIZED(InterfaceAdd);
SIZED(InterfaceAdd_libxml2);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the bare libxml2 work", bench::suffix_baseline("_libxml2"));
    return run_with_ratios(argc, argv, reporter);
}
