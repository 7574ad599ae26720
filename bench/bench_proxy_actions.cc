// A proxy action added with its alarm actions, on a configuration of 500
// proxy actions (and their 1,500 alarm actions), against the bare validated
// writes of the same concrete objects: the action's entry and the proxy
// alarm sub-list that holds its new alarms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "mgmtapi/mgmtapi.h"
#include "ratio_reporter.h"

namespace {

const std::string kSchemaDir = std::string(MGMTAPI_SOURCE_DIR) + "/schema";
const std::string kCatalogueDir = std::string(MGMTAPI_SOURCE_DIR) + "/data";
const char *const kSubList = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type='6']";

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

std::string configuration(int actions) {
    std::string alarms, entries;
    for (int i = 0; i < actions; ++i) {
        const std::string name = "mail-" + std::to_string(i);
        for (const char *suffix : {"-px", "-is", "-av"}) alarms += alarm(name + suffix);
        entries += smtp_action(name);
    }
    return "<profile><system-parameters/><alarm-action-list><alarm-action-sub-list><alarm-action-type>6"
           "</alarm-action-type><alarms>" +
           alarms + "</alarms></alarm-action-sub-list></alarm-action-list><proxy-action-list>" + entries +
           "</proxy-action-list><proxy-helper-list><proxy-helper><proxy-name>ctspam</proxy-name>"
           "<proxy-description>spam</proxy-description><property>0</property><proxy-type>9</proxy-type>"
           "<proxy-referenced>false</proxy-referenced><ctspam><connection-string/></ctspam></proxy-helper>"
           "</proxy-helper-list><abs-policy-list/><policy-list/></profile>";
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
}

void open_session() {
    defaults_file();
    setenv("SCHEMA_LOCATION", kSchemaDir.c_str(), 1);
    if (mgmtapi_init(0, configuration(500).c_str(), kCatalogueDir.c_str()) != 0) std::abort();
}

std::string take(char *text) {
    std::string out = text ? text : "";
    mgmtapi_free(text);
    return out;
}

const char *const kNewAction = "/profile/proxy-action-list/proxy-action[proxy-name='mail-new']";
const char *const kNewAlarms =
    "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type='6']/alarms/alarm-action"
    "[name='mail-new-px' or name='mail-new-is' or name='mail-new-av']";

void undo_add() {
    mgmtapi_delete_direct(0, kNewAction);
    mgmtapi_delete_direct(0, kNewAlarms);
    mgmtapi_commit(0);
}

// The action added through its handler: three alarm actions, the entry,
// and the helpers kept in step.
void ProxyActionAdd(benchmark::State &state) {
    open_session();
    const std::string action = smtp_action("mail-new");
    for (auto _ : state) {
        if (mgmtapi_add(0, "/profile/proxy-action-list", action.c_str(), -1) != 0) std::abort();
        state.PauseTiming();
        undo_add();
        state.ResumeTiming();
    }
    mgmtapi_close(0);
}

// The same objects through the bare validated writes: the entry as the
// handler stores it and the sub-list with the three new alarm actions.
void ProxyActionAdd_concrete(benchmark::State &state) {
    open_session();
    if (mgmtapi_add(0, "/profile/proxy-action-list", smtp_action("mail-new").c_str(), -1) != 0) std::abort();
    const std::string entry = take(_mgmtapi_get_direct(0, kNewAction));
    const std::string sub_list = take(_mgmtapi_get_direct(0, kSubList));
    undo_add();
    for (auto _ : state) {
        if (mgmtapi_update_add(0, kSubList, sub_list.c_str()) != 0) std::abort();
        if (mgmtapi_add_direct(0, "/profile/proxy-action-list", entry.c_str(), -1) != 0) std::abort();
        state.PauseTiming();
        undo_add();
        state.ResumeTiming();
    }
    mgmtapi_close(0);
}

BENCHMARK(ProxyActionAdd)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK(ProxyActionAdd_concrete)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the concrete writes", [](const std::string &name) -> std::string {
        return name == "ProxyActionAdd" ? "ProxyActionAdd_concrete" : "";
    });
    return run_with_ratios(argc, argv, reporter);
}
