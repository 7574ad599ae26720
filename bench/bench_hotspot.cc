// A hotspot added with mgmtapi_add (switched on, on two interfaces) on
// generated configurations of 1,000, 5,000 and 20,000 policies and as many
// aliases. The add makes the hotspot users' policy through the abstract
// policy row (its concrete policy and aliases) and the users' auth group.
// Baseline: the bare libxml2 validated writes of what the add stores (the
// hotspot, the abstract policy, its concrete policy and aliases, the auth
// group). Each iteration's objects are removed, untimed, before the next.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "handler_bench.h"
#include "instruction_count.h"
#include "ratio_reporter.h"

namespace {

const char *const kHotspot =
    "<hotspot><name>Lobby</name><wireless-hotspot><enabled>1</enabled><if-name-list><if-dev-name>eth1</if-dev-name>"
    "<if-dev-name>eth2</if-dev-name></if-name-list><web-page-title>Welcome</web-page-title>"
    "<web-page-eula>Be nice.</web-page-eula></wireless-hotspot></hotspot>";
const char *const kHotspotItem = "/profile/hotspot-list/hotspot[name='Lobby']";

std::string physical(int number) {
    const std::string n = std::to_string(number);
    return "<interface><name>if-" + n + "</name><property>0</property><if-item-list><item><item-type>1</item-type>"
           "<physical-if><if-num>" + n + "</if-num><if-dev-name>eth" + n +
           "</if-dev-name><if-property>1</if-property><enabled>1</enabled><ip>10.1." + n +
           ".1</ip><netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation>"
           "<link-speed>1000</link-speed><full-duplex>1</full-duplex></physical-if></item></if-item-list></interface>";
}

std::string interface_alias(const std::string &name) {
    return "<alias><name>" + name + "</name><property>2</property><alias-member-list><alias-member><type>1</type>"
           "<user>Any</user><address>Any</address><interface>" + name + "</interface></alias-member>"
           "</alias-member-list></alias>";
}

const std::string &configuration(int policies) {
    static std::map<int, std::string> made;
    std::string &text = made[policies];
    if (!text.empty()) return text;
    std::string interfaces = "<interface-list>";
    for (int i = 0; i < 8; ++i) interfaces += physical(i);
    interfaces += "</interface-list>";
    // The aliases the hotspot users' policy names: the interfaces' own and
    // the built-in ones.
    std::string aliases;
    for (int i = 0; i < 8; ++i) aliases += interface_alias("if-" + std::to_string(i));
    for (const char *name : {"Any-External", "Kelbryn"}) aliases += interface_alias(name);
    text = bench::config(policies);
    text.insert(text.find("<alias-list>") + 12, aliases);
    text.insert(text.find("<service-list>") + 14,
                "<service><name>Any</name><property>2</property><service-item><member><type>1</type>"
                "<protocol>0</protocol><server-port>0</server-port></member></service-item>"
                "<idle-timeout>0</idle-timeout></service>");
    text.insert(text.find("<alias-list>"),
                "<hotspot-list/>" + interfaces + "<abs-policy-list/><abs-alias-list/><auth-group-list/>");
    return text;
}

int size_of(const benchmark::State &state) { return static_cast<int>(state.range(0)); }

// The text of the first `tag` element in a stored object's text.
std::string text_in(const std::string &stored, const std::string &tag) {
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const size_t from = stored.find(open);
    const size_t to = stored.find(close, from);
    if (from == std::string::npos || to == std::string::npos) std::abort();
    return stored.substr(from + open.size(), to - from - open.size());
}

// What one add wrote, by the paths of its objects, found once after an add.
// They are taken back as the baseline takes its writes back, by unlinking
// them: a public delete of the hotspot runs its cascade and in-use checks
// over other lists, which would leave the next add's caches as cold as the
// configuration is large, a cost of the delete and not of the add. Unvalidated
// for the same reason: the auth group's in-use rules read the alias lists.
std::vector<std::string> written_paths() {
    const std::string abs_policy = "/profile/abs-policy-list/abs-policy[name='Allow Hotspot-Users']";
    const std::string concrete = text_in(bench::stored((abs_policy + "/policy-list").c_str()), "policy");
    std::vector<std::string> paths = {kHotspotItem, abs_policy,
                                      "/profile/policy-list/policy[name='" + concrete + "']"};
    for (const char *side : {"from-alias-list", "to-alias-list"}) {
        const std::string alias = text_in(bench::stored((abs_policy + "/" + side).c_str()), "alias");
        paths.push_back("/profile/alias-list/alias[name='" + alias + "']");
    }
    paths.push_back("/profile/auth-group-list/auth-group[name='Lobby-Hotspot-Users']");
    return paths;
}

void take_back(const std::vector<std::string> &paths) {
    bench::unvalidated untimed;
    for (const std::string &path : paths)
        if (mgmtapi_delete_direct(0, path.c_str()) != 0) std::abort();
    mgmtapi_commit(0);
}

void HotspotAdd(benchmark::State &state) {
    bench::open_session(configuration(size_of(state)));
    const std::string before = bench::take(_mgmtapi_get_direct(0, "/profile"));
    // Once first: schemas are compiled on their first use.
    if (mgmtapi_add(0, "/profile/hotspot-list", kHotspot, -1) != 0) std::abort();
    const std::vector<std::string> paths = written_paths();
    take_back(paths);
    // The unlinks take back all the add wrote.
    if (bench::take(_mgmtapi_get_direct(0, "/profile")) != before) std::abort();
    {
        bench::counted_loop count(state, bench::sized("HotspotAdd", state), bench::sized("HotspotAdd_libxml2", state));
        for (auto _ : count) {
            if (mgmtapi_add(0, "/profile/hotspot-list", kHotspot, -1) != 0) std::abort();
            count.pause();
            take_back(paths);
            count.resume();
        }
    }
    mgmtapi_close(0);
}

// One stored object the add writes: where it goes and how it is validated.
struct written {
    const char *parent;
    const char *xsd;
    const char *wrapper;
    std::string text;
};

// The objects one add stores, as the library stored them.
std::vector<written> objects_of_an_add(int policies) {
    bench::open_session(configuration(policies));
    if (mgmtapi_add(0, "/profile/hotspot-list", kHotspot, -1) != 0) std::abort();
    std::vector<written> out = {
        {"/profile/hotspot-list", "wireless/hotspot-list.xsd", "hotspot-list", bench::stored(kHotspotItem)},
        {"/profile/abs-policy-list", "policy/abs-policy-list.xsd", "abs-policy-list",
         bench::stored("/profile/abs-policy-list/abs-policy[name='Allow Hotspot-Users']")},
        {"/profile/auth-group-list", "auth/auth-group-list.xsd", "auth-group-list",
         bench::stored("/profile/auth-group-list/auth-group[name='Lobby-Hotspot-Users']")},
    };
    const std::string policy = bench::take(_mgmtapi_get_direct(
        0, "/profile/policy-list/policy[name=/profile/abs-policy-list/abs-policy[name='Allow Hotspot-Users']"
           "/policy-list/policy]"));
    if (policy.empty()) std::abort();
    out.push_back({"/profile/policy-list", "policy/policy-list.xsd", "policy-list", policy});
    for (const char *side : {"from-alias-list", "to-alias-list"}) {
        const std::string alias = bench::take(_mgmtapi_get_direct(
            0, (std::string("/profile/alias-list/alias[name=/profile/abs-policy-list/abs-policy"
                            "[name='Allow Hotspot-Users']/") + side + "/alias]")
                   .c_str()));
        if (alias.empty()) std::abort();
        out.push_back({"/profile/alias-list", "policy/alias-list.xsd", "alias-list", alias});
    }
    mgmtapi_close(0);
    return out;
}

void HotspotAdd_libxml2(benchmark::State &state) {
    const std::vector<written> objects = objects_of_an_add(size_of(state));
    bench::bare_document doc(configuration(size_of(state)));
    std::vector<xmlNodePtr> added;
    // Schemas compiled before the timed loop, as on the library's side.
    for (const written &w : objects) bench::bare_document::remove(doc.add(w.parent, w.text, w.xsd, w.wrapper));
    {
        bench::counted_loop count(state, bench::sized("HotspotAdd_libxml2", state));
        for (auto _ : count) {
            // The library finds the policy and group absent before it writes.
            if (!doc.select("/profile/abs-policy-list/abs-policy[name='Allow Hotspot-Users']").empty() ||
                !doc.select("/profile/auth-group-list/auth-group[name='Lobby-Hotspot-Users']").empty())
                std::abort();
            for (const written &w : objects) added.push_back(doc.add(w.parent, w.text, w.xsd, w.wrapper));
            count.pause();
            for (xmlNodePtr node : added) bench::bare_document::remove(node);
            added.clear();
            count.resume();
        }
    }
}

#define SIZED(name) BENCHMARK(name)->Apply(bench::sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest)
SIZED(HotspotAdd);
SIZED(HotspotAdd_libxml2);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the bare libxml2 work", bench::suffix_baseline("_libxml2"));
    return run_with_ratios(argc, argv, reporter);
}
