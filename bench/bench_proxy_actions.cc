// A proxy action added through its handler (its entry and three alarm
// actions, the helpers kept in step), on configurations of 500, 2,000 and
// 8,000 proxy actions with their alarm actions. Baselines: the same four
// objects through the library's bare validated adds (the entry with the
// direct add, each alarm action as an item of the proxy alarms), and the
// bare libxml2 form of those adds (parse, validate, link).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "handler_bench.h"
#include "instruction_count.h"
#include "ratio_reporter.h"

namespace {

const char *const kAlarms = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type='6']/alarms";

std::string alarm(const std::string &name) {
    return "<alarm-action><name>" + name +
           "</name><enable>1</enable><trap-enable>0</trap-enable><remote-enable>0</remote-enable><remote-action>"
           "<action-type>1</action-type></remote-action><launch-interval>900</launch-interval>"
           "<repeat-count>10</repeat-count></alarm-action>";
}

std::string rules(const char *tag) { return std::string("<") + tag + "><fallthrough><allow/></fallthrough></" + tag + ">"; }

// An SMTP action with its alarm references switched on.
std::string smtp_action(const std::string &name) {
    return "<proxy-action><proxy-name>" + name +
           "</proxy-name><proxy-description>mail</proxy-description><property>0</property><proxy-type>2</proxy-type>"
           "<smtp><timeout>30</timeout><masquerading><message-id>true</message-id><server-replies>false"
           "</server-replies></masquerading><envelope>" +
           rules("greeting") + "<esmtp-options>" + rules("auth") +
           "<chunking>true</chunking><binarymime>false</binarymime><etrn>true</etrn><eightbitmime>false</eightbitmime>"
           "</esmtp-options><addresses>" +
           rules("from") + rules("to") + "</addresses><pad/></envelope><message>" + rules("headers") +
           "<content-checking><messages/>" + rules("content-types") + rules("file-patterns") +
           "</content-checking><spam/><maximum-size>10</maximum-size><maximum-line-length>20</maximum-line-length>"
           "<limits><deny/></limits></message><anti-virus><enabled>false</enabled><virus-found><deny/><alarm>1</alarm>"
           "</virus-found></anti-virus><ips><enabled>true</enabled><intrusion-found><drop/><alarm>1</alarm>"
           "</intrusion-found></ips></smtp></proxy-action>";
}

const std::string &configuration(int actions) {
    static std::map<int, std::string> made;
    std::string &text = made[actions];
    if (!text.empty()) return text;
    std::string alarms, entries;
    for (int i = 0; i < actions; ++i) {
        const std::string name = "mail-" + std::to_string(i);
        for (const char *suffix : {"-px", "-is", "-av"}) alarms += alarm(name + suffix);
        entries += smtp_action(name);
    }
    text = "<profile><system-parameters/><alarm-action-list><alarm-action-sub-list><alarm-action-type>6"
           "</alarm-action-type><alarms>" +
           alarms + "</alarms></alarm-action-sub-list></alarm-action-list><proxy-action-list>" + entries +
           "</proxy-action-list><proxy-helper-list><proxy-helper><proxy-name>ctspam</proxy-name>"
           "<proxy-description>spam</proxy-description><property>0</property><proxy-type>9</proxy-type>"
           "<proxy-referenced>false</proxy-referenced><ctspam><connection-string/></ctspam></proxy-helper>"
           "</proxy-helper-list><abs-policy-list/><policy-list/></profile>";
    return text;
}

// The defaults file holding the default proxy alarm action.
void defaults_file() {
    static std::string path;
    if (!path.empty()) return;
    char name[] = "/tmp/bench-proxy-defaults-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    path = name;
    std::ofstream(path) << "<profile><alarm-action-list><alarm-action-sub-list><alarm-action-type>6"
                           "</alarm-action-type><alarms>"
                        << alarm("Proxy") << "</alarms></alarm-action-sub-list></alarm-action-list></profile>";
    setenv("MGMTAPI_DEFAULTS_FILE", path.c_str(), 1);
    std::atexit([] { unlink(path.c_str()); });
    // A file changed within the clock's last second is parsed again on every
    // read (it may still change unseen): the loops start once it has settled.
    usleep(1100 * 1000);
}

// The configuration's size, in proxy actions.
void action_sizes(benchmark::internal::Benchmark *b) { b->ArgName("actions")->Arg(500)->Arg(2000)->Arg(8000); }

// "Name/actions:N", as the console names a benchmark of one size.
std::string sized(const char *name, const benchmark::State &state) {
    return std::string(name) + "/actions:" + std::to_string(state.range(0));
}

const char *const kNewAction = "/profile/proxy-action-list/proxy-action[proxy-name='mail-new']";
const std::vector<std::string> kNewAlarms = {"mail-new-px", "mail-new-is", "mail-new-av"};

// Unvalidated: the deletes' in-use rules read other lists, which would leave
// the next add's caches cold, a cost of the delete and not of the add.
void undo_add() {
    bench::unvalidated untimed;
    mgmtapi_delete_direct(0, kNewAction);
    for (const std::string &name : kNewAlarms)
        mgmtapi_delete_direct(0, (std::string(kAlarms) + "/alarm-action[name='" + name + "']").c_str());
    mgmtapi_commit(0);
}

// The action added through its handler: three alarm actions, the entry,
// and the helpers kept in step.
void ProxyActionAdd(benchmark::State &state) {
    defaults_file();
    bench::open_session(configuration(static_cast<int>(state.range(0))));
    const std::string action = smtp_action("mail-new");
    // One add first, as the baseline's set-up does: the schemas compiled and
    // the indexes built belong to no iteration.
    if (mgmtapi_add(0, "/profile/proxy-action-list", action.c_str(), -1) != 0) std::abort();
    undo_add();
    {
        bench::counted_loop count(state, sized("ProxyActionAdd", state), sized("ProxyActionAdd_concrete", state));
        for (auto _ : count) {
            if (mgmtapi_add(0, "/profile/proxy-action-list", action.c_str(), -1) != 0) std::abort();
            count.pause();
            undo_add();
            count.resume();
        }
    }
    mgmtapi_close(0);
}

// The same four objects through the bare validated adds: the entry as the
// handler stores it (direct add) and each alarm action as an item.
void ProxyActionAdd_concrete(benchmark::State &state) {
    defaults_file();
    bench::open_session(configuration(static_cast<int>(state.range(0))));
    if (mgmtapi_add(0, "/profile/proxy-action-list", smtp_action("mail-new").c_str(), -1) != 0) std::abort();
    const std::string entry = bench::stored(kNewAction);
    std::vector<std::string> alarms;
    for (const std::string &name : kNewAlarms)
        alarms.push_back(bench::stored((std::string(kAlarms) + "/alarm-action[name='" + name + "']").c_str()));
    undo_add();
    {
        bench::counted_loop count(state, sized("ProxyActionAdd_concrete", state),
                                  sized("ProxyActionAdd_libxml2", state));
        for (auto _ : count) {
            for (const std::string &a : alarms)
                if (mgmtapi_add(0, kAlarms, a.c_str(), -1) != 0) std::abort();
            if (mgmtapi_add_direct(0, "/profile/proxy-action-list", entry.c_str(), -1) != 0) std::abort();
            count.pause();
            undo_add();
            count.resume();
        }
    }
    mgmtapi_close(0);
}

// The bare libxml2 form of those four adds.
void ProxyActionAdd_libxml2(benchmark::State &state) {
    defaults_file();
    const std::string &config = configuration(static_cast<int>(state.range(0)));
    // The stored forms, as the library writes them.
    bench::open_session(config);
    if (mgmtapi_add(0, "/profile/proxy-action-list", smtp_action("mail-new").c_str(), -1) != 0) std::abort();
    const std::string entry = bench::stored(kNewAction);
    std::vector<std::string> alarms;
    for (const std::string &name : kNewAlarms)
        alarms.push_back(bench::stored((std::string(kAlarms) + "/alarm-action[name='" + name + "']").c_str()));
    mgmtapi_close(0);
    bench::bare_document doc(config);
    // Its schemas compiled before the loop, as the library's are.
    auto add_all = [&] {
        std::vector<xmlNodePtr> added;
        for (const std::string &a : alarms) added.push_back(doc.add(kAlarms, a, "system/alarm-action-list.xsd", nullptr));
        added.push_back(
            doc.add("/profile/proxy-action-list", entry, "security/proxy-action-list.xsd", "proxy-action-list"));
        return added;
    };
    for (xmlNodePtr node : add_all()) bench::bare_document::remove(node);
    {
        bench::counted_loop count(state, sized("ProxyActionAdd_libxml2", state));
        for (auto _ : count) {
            std::vector<xmlNodePtr> added = add_all();
            count.pause();
            for (xmlNodePtr node : added) bench::bare_document::remove(node);
            count.resume();
        }
    }
}

BENCHMARK(ProxyActionAdd)->Apply(action_sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(ProxyActionAdd_concrete)->Apply(action_sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(ProxyActionAdd_libxml2)->Apply(action_sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the baseline (handler: concrete writes; concrete: bare libxml2)",
                            bench::chained_baseline);
    return run_with_ratios(argc, argv, reporter);
}
