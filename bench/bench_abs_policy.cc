// The abstract-policy add (two address groups, two aliases, the entry and the
// stored record, each placed where the ordering puts it) on configurations
// of 1,000, 5,000 and 20,000 stored abstract policies with their entries
// and aliases. Baselines: the same six objects through the library's bare
// validated adds at the places the handler gave them, and their bare
// libxml2 form. The delete of such a policy once committed, against the
// deletes it makes (the record direct, the rest public) and their bare
// libxml2 form. Also 1,000 successive adds in one session (the cost of an
// add must not grow with the change log).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "handler_bench.h"
#include "instruction_count.h"
#include "ratio_reporter.h"

namespace {

std::string settings() {
    return "<settings><proxy/><apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules><apply-dnat-global>true"
           "</apply-dnat-global><apply-dnat-all-traffic>false</apply-dnat-all-traffic><dnat-src-ip>0.0.0.0"
           "</dnat-src-ip><qos-marking><marking-field>1</marking-field><marking-method><marking-type>0</marking-type>"
           "<dscp-value>0</dscp-value></marking-method><priority-method>0</priority-method></qos-marking>"
           "<schedule>Always On</schedule><auto-block-enabled>false</auto-block-enabled><log-enabled>false"
           "</log-enabled><snmp-enabled>false</snmp-enabled><notification-enabled>false</notification-enabled>"
           "<ips-monitor-enabled>false</ips-monitor-enabled><idle-timeout>0</idle-timeout>"
           "<using-global-sticky-setting>1</using-global-sticky-setting><policy-sticky-timer>0</policy-sticky-timer>"
           "</settings>";
}

// `policies` stored abstract policies (each with its entry and two aliases
// naming caller aliases), the catch-all last.
const std::string &configuration(int policies) {
    static std::map<int, std::string> made;
    std::string &text = made[policies];
    if (!text.empty()) return text;
    std::string abs = "<abs-policy-list>", entries = "<policy-list>", aliases = "<alias-list>";
    for (int i = 0; i < 97; ++i) aliases += bench::alias("alias-" + std::to_string(i), i);
    for (int i = 0; i < policies; ++i) {
        const std::string name = "stored-" + std::to_string(i);
        abs += "<abs-policy><name>" + name + "</name><property>0</property><service>HTTP</service>"
               "<type>Firewall</type><enabled>true</enabled><firewall>Allow</firewall><from-alias-list><alias>" +
               name + ".1.from</alias></from-alias-list><to-alias-list><alias>" + name +
               ".1.to</alias></to-alias-list>" + settings() + "<policy-list><policy>" + name +
               "-00</policy></policy-list></abs-policy>";
        entries += bench::policy(name + "-00", i);
        for (const char *side : {".1.from", ".1.to"})
            aliases += "<alias><name>" + name + side +
                       "</name><property>16</property><alias-member-list><alias-member><type>2</type><alias-name>"
                       "alias-" + std::to_string(i % 97) + "</alias-name></alias-member></alias-member-list></alias>";
    }
    abs += "<abs-policy><name>Unhandled Internal Packet</name><property>32</property><service>HTTP</service>"
           "<type>Firewall</type><enabled>true</enabled><firewall>Block</firewall><policy-list><policy>Unhandled "
           "Internal Packet-00</policy></policy-list></abs-policy></abs-policy-list>";
    entries += bench::policy("Unhandled Internal Packet-00", 0) + "</policy-list>";
    text = "<profile><system-parameters/>" + aliases + "</alias-list>" + entries + abs +
           "<address-group-list/><service-list><service><name>HTTP</name><idle-timeout>0</idle-timeout></service>"
           "</service-list><alarm-action-list><alarm-action-sub-list><alarm-action-type>4</alarm-action-type>"
           "<alarms/></alarm-action-sub-list></alarm-action-list><nat-list/><proxy-action-list/></profile>";
    return text;
}

std::string abstract_policy(const std::string &name, int i) {
    const std::string a = std::to_string(i / 250 % 250), b = std::to_string(i % 250);
    return "<abs-policy><name>" + name + "</name><service>HTTP</service><type>Firewall</type><enabled>true</enabled>"
           "<firewall>Allow</firewall><abs-from-alias-member-list><abs-alias-member><user>Any</user><host-ip-addr>10.2." +
           a + "." + b + "</host-ip-addr><interface>Any</interface></abs-alias-member></abs-from-alias-member-list>"
           "<abs-to-alias-member-list><abs-alias-member><user>Any</user><host-ip-addr>10.3." + a + "." + b +
           "</host-ip-addr><interface>Any</interface></abs-alias-member></abs-to-alias-member-list>" + settings() +
           "</abs-policy>";
}

struct object {
    const char *list, *item, *xsd, *wrapper;
    std::string xml;
    int position = -1;
};
std::vector<object> derived_objects() {
    return {{"/profile/address-group-list", "/profile/address-group-list/address-group[name='web.1.from.1.pcy']",
             "policy/address-group-list.xsd", "address-group-list", "", -1},
            {"/profile/address-group-list", "/profile/address-group-list/address-group[name='web.1.to.1.pcy']",
             "policy/address-group-list.xsd", "address-group-list", "", -1},
            {"/profile/alias-list", "/profile/alias-list/alias[name='web.1.from']", "policy/alias-list.xsd", "alias-list", "", -1},
            {"/profile/alias-list", "/profile/alias-list/alias[name='web.1.to']", "policy/alias-list.xsd", "alias-list", "", -1},
            {"/profile/policy-list", "/profile/policy-list/policy[name='web-00']", "policy/policy-list.xsd", "policy-list", "", -1},
            {"/profile/abs-policy-list", "/profile/abs-policy-list/abs-policy[name='web']", "policy/abs-policy-list.xsd",
             "abs-policy-list", "", -1}};
}

// The objects as one add of the handler stored them, and their places.
std::vector<object> stored_objects(int policies) {
    bench::open_session(configuration(policies));
    if (mgmtapi_add(0, "/profile/abs-policy-list", abstract_policy("web", 0).c_str(), -1) != 0) std::abort();
    std::vector<object> objects = derived_objects();
    for (object &o : objects) {
        o.xml = bench::stored(o.item);
        // Before the stored item that follows it; appended when none does
        // (or only another new one, which is added after it).
        const std::string next = bench::take(_mgmtapi_get_direct(0, (std::string(o.item) + "/following-sibling::*[1]").c_str()));
        o.position = next.empty() || next.find("<name>web") != std::string::npos ? -1 : mgmtapi_get_position(0, o.item);
    }
    mgmtapi_close(0);
    return objects;
}

void remove_objects() {
    bench::unvalidated cleanup;
    for (const object &o : derived_objects()) mgmtapi_delete_direct(0, o.item);
    mgmtapi_commit(0);
}

int size_of(const benchmark::State &state) { return static_cast<int>(state.range(0)); }

// One abstract policy with a host on each side; its objects removed untimed,
// so that every add meets the same configuration (as the concrete writes do).
void AbstractPolicyAdd(benchmark::State &state) {
    bench::open_session(configuration(size_of(state)));
    const std::string policy = abstract_policy("web", 0);
    // Once before the loop: the session's schemas and indexes are made, so
    // that even a loop run once (as under callgrind) counts a warm add.
    if (mgmtapi_add(0, "/profile/abs-policy-list", policy.c_str(), -1) != 0) std::abort();
    remove_objects();
    {
        bench::counted_loop count(state, bench::sized("AbstractPolicyAdd", state),
                                  bench::sized("AbstractPolicyAdd_concrete", state));
        for (auto _ : count) {
            if (mgmtapi_add(0, "/profile/abs-policy-list", policy.c_str(), -1) != 0) std::abort();
            count.pause();
            remove_objects();
            count.resume();
        }
    }
    mgmtapi_close(0);
}

// The same six objects through bare validated adds at the handler's places
// (the stored record with the direct add, which validates but does not
// dispatch).
void AbstractPolicyAdd_concrete(benchmark::State &state) {
    const std::vector<object> objects = stored_objects(size_of(state));
    bench::open_session(configuration(size_of(state)));
    auto add_all = [&] {
        for (size_t k = 0; k + 1 < objects.size(); ++k)
            if (mgmtapi_add(0, objects[k].list, objects[k].xml.c_str(), objects[k].position) != 0) std::abort();
        if (mgmtapi_add_direct(0, objects.back().list, objects.back().xml.c_str(), objects.back().position) != 0)
            std::abort();
    };
    add_all();  // as the abstract side: warm before the loop
    remove_objects();
    {
        bench::counted_loop count(state, bench::sized("AbstractPolicyAdd_concrete", state),
                                  bench::sized("AbstractPolicyAdd_libxml2", state));
        for (auto _ : count) {
            add_all();
            count.pause();
            remove_objects();
            count.resume();
        }
    }
    mgmtapi_close(0);
}

void AbstractPolicyAdd_libxml2(benchmark::State &state) {
    const std::vector<object> objects = stored_objects(size_of(state));
    bench::bare_document doc(configuration(size_of(state)));
    {
        bench::counted_loop count(state, bench::sized("AbstractPolicyAdd_libxml2", state));
        for (auto _ : count) {
            std::vector<xmlNodePtr> added;
            for (const object &o : objects) added.push_back(doc.add(o.list, o.xml, o.xsd, o.wrapper));
            count.pause();
            for (xmlNodePtr node : added) bench::bare_document::remove(node);
            count.resume();
        }
    }
}

// The abstract policy added and committed untimed, then deleted (the
// commit after it untimed), as a user does it; one round before the loop
// builds what the first delete of a session builds.
void AbstractPolicyDelete(benchmark::State &state) {
    bench::open_session(configuration(size_of(state)));
    const std::string policy = abstract_policy("web", 0);
    const char *const stored = "/profile/abs-policy-list/abs-policy[name='web']";
    if (mgmtapi_add(0, "/profile/abs-policy-list", policy.c_str(), -1) != 0 || mgmtapi_delete(0, stored) != 0)
        std::abort();
    mgmtapi_commit(0);
    {
        bench::counted_loop count(state, bench::sized("AbstractPolicyDelete", state),
                                  bench::sized("AbstractPolicyDelete_concrete", state));
        for (auto _ : count) {
            count.pause();
            if (mgmtapi_add(0, "/profile/abs-policy-list", policy.c_str(), -1) != 0) std::abort();
            mgmtapi_commit(0);
            count.resume();
            if (mgmtapi_delete(0, stored) != 0) bench::refused("delete");
            count.pause();
            mgmtapi_commit(0);
            count.resume();
        }
    }
    mgmtapi_close(0);
}

// The deletes the handler makes, in its order: the stored record (direct),
// its entry, its aliases, then the groups they derived.
void AbstractPolicyDelete_concrete(benchmark::State &state) {
    const std::vector<object> objects = stored_objects(size_of(state));
    bench::open_session(configuration(size_of(state)));
    auto add = [&] {
        for (size_t k = 0; k + 1 < objects.size(); ++k)
            if (mgmtapi_add(0, objects[k].list, objects[k].xml.c_str(), objects[k].position) != 0) std::abort();
        if (mgmtapi_add_direct(0, objects.back().list, objects.back().xml.c_str(), objects.back().position) != 0)
            std::abort();
        mgmtapi_commit(0);
    };
    auto remove = [&] {
        if (mgmtapi_delete_direct(0, objects[5].item) != 0) std::abort();
        for (size_t k : {4, 2, 3, 0, 1})
            if (mgmtapi_delete(0, objects[k].item) != 0) bench::refused("delete");
    };
    add();
    remove();
    mgmtapi_commit(0);
    {
        bench::counted_loop count(state, bench::sized("AbstractPolicyDelete_concrete", state),
                                  bench::sized("AbstractPolicyDelete_libxml2", state));
        for (auto _ : count) {
            count.pause();
            add();
            count.resume();
            remove();
            count.pause();
            mgmtapi_commit(0);
            count.resume();
        }
    }
    mgmtapi_close(0);
}

void AbstractPolicyDelete_libxml2(benchmark::State &state) {
    const std::vector<object> objects = stored_objects(size_of(state));
    bench::bare_document doc(configuration(size_of(state)));
    const char *lists[] = {"address-group-list", "address-group-list", "alias-list", "alias-list", "policy-list",
                           "abs-policy-list"};
    const char *names[] = {"web.1.from.1.pcy", "web.1.to.1.pcy", "web.1.from", "web.1.to", "web-00", "web"};
    {
        bench::counted_loop count(state, bench::sized("AbstractPolicyDelete_libxml2", state));
        for (auto _ : count) {
            count.pause();
            for (size_t k = 0; k < objects.size(); ++k) {
                doc.named(lists[k], "");
                doc.named_added(lists[k], doc.add(objects[k].list, objects[k].xml, objects[k].xsd, objects[k].wrapper));
            }
            count.resume();
            for (size_t k : {5, 4, 2, 3, 0, 1}) doc.remove_named(lists[k], names[k]);
        }
    }
}

// 1,000 adds in one session: the mean time of the first and of the last
// hundred. Argument 0 commits never (the change log grows to 1,000 adds),
// 1 after each add, untimed (the log stays short, the lists grow alike).
void SuccessiveAdds(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::open_session(configuration(1000));
        state.ResumeTiming();
        std::vector<double> times;
        for (int i = 0; i < 1000; ++i) {
            const std::string xml = abstract_policy("s" + std::to_string(i), i);
            auto start = std::chrono::steady_clock::now();
            if (mgmtapi_add(0, "/profile/abs-policy-list", xml.c_str(), -1) != 0) std::abort();
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            if (state.range(0) == 1) mgmtapi_commit(0);
        }
        double first = 0, last = 0;
        for (int i = 0; i < 100; ++i) first += times[i], last += times[900 + i];
        state.counters["first100_us"] = first / 100;
        state.counters["last100_us"] = last / 100;
        state.PauseTiming();
        mgmtapi_close(0);
        state.ResumeTiming();
    }
}

#define SIZED(name) BENCHMARK(name)->Apply(bench::sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest)
SIZED(AbstractPolicyAdd);
SIZED(AbstractPolicyAdd_concrete);
SIZED(AbstractPolicyAdd_libxml2);
SIZED(AbstractPolicyDelete);
SIZED(AbstractPolicyDelete_concrete);
SIZED(AbstractPolicyDelete_libxml2);
BENCHMARK(SuccessiveAdds)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the baseline (handler: concrete writes; concrete: bare libxml2)",
                            bench::chained_baseline);
    return run_with_ratios(argc, argv, reporter);
}
