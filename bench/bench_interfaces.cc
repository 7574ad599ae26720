// An interface renamed and an interface added through the interface list
// object (mgmtapi_update and mgmtapi_add), on configurations of 1,000, 5,000
// and 20,000 policies with an interface per 25 policies (each with its
// built-in alias, each on a subnet of its own) and an alias per 2.5 (200
// interfaces and 2,000 aliases at 5,000 policies). The renamed interface is named by a fixed number of
// aliases, NAT rules, IKE policies, probes, static ARP entries and bridged
// wireless and secondary PPPoE interfaces; the cascade rewrites the last two
// through the public update, so each runs its own update. Baselines: a bare
// libxml2 pass that validates and puts the renamed interface in place and
// rewrites the same references, and the bare validated adds of the
// interface and its built-in alias. Each rename iteration renames one way, the next one back.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "handler_bench.h"
#include "instruction_count.h"
#include "ratio_reporter.h"

namespace {

std::string builtin_alias(const std::string &name) {
    return "<alias><name>" + name + "</name><description>Built-in alias</description><property>2</property>"
           "<alias-member-list><alias-member><type>1</type><user>Any</user><address>Any</address><interface>" + name +
           "</interface></alias-member></alias-member-list></alias>";
}

const char *const kTarget = "if-7";
const char *const kRenamed = "if-7-renamed";
const int kReferrers = 5;  // of each kind

std::string el(const char *name, const std::string &value) {
    return std::string("<") + name + ">" + value + "</" + name + ">";
}

std::string probe(const std::string &interface) {
    return "<probe>" + el("if-name", interface) +
           "<probe-interval>5</probe-interval><deactivate-count>3</deactivate-count><reactivate-count>3</reactivate-count>"
           "</probe>";
}

const char kPppoeClient[] =
    "<pppoe-client><user-name>isp</user-name><password>secret</password>"
    "<dial-on-demand>0</dial-on-demand><idle-timeout>20</idle-timeout><retry-delay>60</retry-delay>"
    "<retry-enable>1</retry-enable><retry-num>6</retry-num><retry-interval>10</retry-interval><unique>0</unique>"
    "<static-ip-enable>0</static-ip-enable><auth-retry>3</auth-retry><auth-timeout>20</auth-timeout>"
    "</pppoe-client>";

// The renamed interface is the external PPPoE port its secondary PPPoE
// interfaces must be associated with.
std::string pppoe_external() {
    return std::string("<external-if><external-type>3</external-type>") + kPppoeClient + "<ddns>0</ddns></external-if>";
}

std::string make_configuration(int policies) {
    const int interfaces = policies / 25, aliases = policies * 2 / 5, nats = 50, gateways = 50;
    const auto n = [](int i) { return std::to_string(i); };
    std::string t = "<profile><system-parameters><static-bind-ip-list/><static-arp-list><static-arp><ip>10.1.7.9</ip>"
                    "<mac>00:11:22:33:44:55</mac><if-name>" + std::string(kTarget) + "</if-name></static-arp></static-arp-list>"
                    "<multi-wan><tcp-sticky-timer>0</tcp-sticky-timer><udp-sticky-timer>0</udp-sticky-timer>"
                    "<others-sticky-timer>0</others-sticky-timer><failback-grace-period>0</failback-grace-period>"
                    "<algorithm>0</algorithm></multi-wan><route/><monitord><probe-list>";
    for (int i = 0; i < 20; ++i) t += probe(i < kReferrers ? kTarget : "if-" + n(i + 20));
    t += "</probe-list></monitord></system-parameters><interface-list>";
    for (int i = 0; i < interfaces; ++i)
        t += "<interface><name>if-" + n(i) +
             "</name><property>0</property><if-item-list><item><item-type>1</item-type><physical-if><if-num>" + n(i) +
             "</if-num><if-dev-name>eth" + n(i) + "</if-dev-name><if-property>1</if-property><enabled>1</enabled><ip>10." +
             n(1 + i / 250) + "." + n(i % 250) + ".1</ip><netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation>"
             "<link-speed>1000</link-speed><full-duplex>1</full-duplex>" + (i == 7 ? pppoe_external() : "") +
             "</physical-if></item></if-item-list></interface>";
    for (int i = 0; i < kReferrers; ++i) {
        t += "<interface><name>wifi-" + n(i) +
             "</name><property>0</property><if-item-list><item><item-type>7</item-type><wireless-if><enable>1</enable>"
             "<if-num>" + n(200 + i) + "</if-num><if-dev-name>ath" + n(i) + "</if-dev-name><bridge-to-if-name>" +
             std::string(kTarget) + "</bridge-to-if-name></wireless-if></item></if-item-list></interface>";
        t += "<interface><name>ppp-" + n(i) +
             "</name><property>0</property><if-item-list><item><item-type>12</item-type><secondary-pppoe-if><if-num>" +
             n(300 + i) + "</if-num><if-dev-name>ppp" + n(i) + "</if-dev-name><mtu>1492</mtu><associated-if-name>" +
             kTarget +
             "</associated-if-name>" + kPppoeClient + "</secondary-pppoe-if></item></if-item-list></interface>";
    }
    t += "</interface-list><alias-list>";
    for (int i = 0; i < interfaces; ++i) t += builtin_alias("if-" + n(i));
    for (int i = 0; i < aliases; ++i) {
        const bool referrer = i % (aliases / kReferrers) == 0;
        t += "<alias><name>alias-" + n(i) + "</name><description>alias number " + n(i) +
             "</description><property>0</property><alias-member-list><alias-member><type>1</type><user>Any</user>"
             "<address>Any</address><interface>" +
             (referrer ? std::string(kTarget) : std::string("Any")) + "</interface></alias-member>";
        if (i > 0) t += "<alias-member><type>2</type><alias-name>alias-" + n(i - 1) + "</alias-name></alias-member>";
        t += "</alias-member-list></alias>";
    }
    t += "</alias-list><nat-list>";
    for (int i = 0; i < nats; ++i)
        t += "<nat><name>nat-" + n(i) + "</name><property>0</property><type>2</type><nat-item><member><addr-type>1"
             "</addr-type><interface>" +
             (i < kReferrers ? std::string(kTarget) : "if-" + n(i + 20)) + "</interface></member></nat-item></nat>";
    // The IKE action the gateways name, so that rewriting a gateway passes its checks.
    t += "</nat-list><ike-action-list><ike-action><name>Phase1</name><mode>0</mode><nat-t-config>"
         "<nat-t-enabled>1</nat-t-enabled><nat-t-keep-alive>20</nat-t-keep-alive><nat-t-from-port>4500</nat-t-from-port>"
         "<nat-t-to-port>4500</nat-t-to-port><nat-t-udp-checksum-enabled>0</nat-t-udp-checksum-enabled></nat-t-config>"
         "<pfs>0</pfs><xauth>1</xauth><ike-transform><member><auth-method>1</auth-method><dh-group>14</dh-group>"
         "<encryp-algm>7</encryp-algm><auth-algm>4</auth-algm><lifetime>8</lifetime><life-length>0</life-length>"
         "</member></ike-transform></ike-action></ike-action-list><ike-policy-list>";
    for (int i = 0; i < gateways; ++i)
        t += "<ike-policy><name>gw-" + n(i) +
             "</name><peer-addr>203.0.113.7</peer-addr><ike-action>Phase1</ike-action><peer-auth><peer-auth-mask>1"
             "</peer-auth-mask><ip-addr>203.0.113.7</ip-addr></peer-auth><local-cert><local-id-type>1</local-id-type>"
             "<local-id-data>198.51.100.1</local-id-data><local-if>" +
             (i < kReferrers ? std::string(kTarget) : "if-" + n(i + 20)) +
             "</local-if></local-cert><keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max>"
             "<dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric>"
             "<vpn-type>1</vpn-type><auto-start>1</auto-start></ike-policy>";
    t += "</ike-policy-list>" + bench::policy_list(policies) + "<abs-policy-list/><load-balance-list/><sslvpn-list/></profile>";
    return t;
}

// The references the cascade rewrites, as element paths with "%s" for the
// name the interface has now.
const char *const kReferences[] = {
    "/profile/system-parameters/monitord[probe-list/probe/if-name=%s]/probe-list/probe/if-name[.=%s]",
    "/profile/nat-list/nat[nat-item/member/interface=%s]/nat-item/member/interface[.=%s]",
    "/profile/ike-policy-list/ike-policy[local-cert/local-if=%s]/local-cert/local-if[.=%s]",
    "/profile/interface-list/interface[if-item-list/item/wireless-if/bridge-to-if-name=%s]"
    "/if-item-list/item/wireless-if/bridge-to-if-name[.=%s]",
    "/profile/interface-list/interface[if-item-list/item/secondary-pppoe-if/associated-if-name=%s]"
    "/if-item-list/item/secondary-pppoe-if/associated-if-name[.=%s]",
    "/profile/alias-list/alias[alias-member-list/alias-member/alias-name=%s or "
    "alias-member-list/alias-member/interface=%s]/alias-member-list/alias-member/*[self::alias-name or "
    "self::interface][.=%s]",
    "/profile/alias-list/alias/name[.=%s]",
    "/profile/system-parameters/static-arp-list/static-arp/if-name[.=%s]",
};

std::string filled(const char *pattern, const std::string &name) {
    std::string out, literal = "'" + name + "'";
    for (const char *p = pattern; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += literal;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

const std::string &configuration(int policies) {
    static std::map<int, std::string> made;
    std::string &text = made[policies];
    if (text.empty()) text = make_configuration(policies);
    return text;
}

int size_of(const benchmark::State &state) { return static_cast<int>(state.range(0)); }

std::string interface_xpath(const std::string &name) { return "/profile/interface-list/interface[name='" + name + "']"; }

// The stored interface under another name.
std::string renamed_interface(const std::string &stored, const std::string &from, const std::string &to) {
    std::string text = stored;
    const std::string old_name = "<name>" + from + "</name>";
    text.replace(text.find(old_name), old_name.size(), "<name>" + to + "</name>");
    return text;
}

// ---- Rename -------------------------------------------------------------------

void InterfaceRename(benchmark::State &state) {
    bench::open_session(configuration(size_of(state)));
    const std::string stored = bench::stored(interface_xpath(kTarget).c_str());
    const std::string fragments[2] = {renamed_interface(stored, kTarget, kRenamed),
                                      renamed_interface(stored, kTarget, kTarget)};
    // Once there and back first: schemas are compiled on their first use.
    if (mgmtapi_update(0, interface_xpath(kTarget).c_str(), fragments[0].c_str()) != 0 ||
        mgmtapi_update(0, interface_xpath(kRenamed).c_str(), fragments[1].c_str()) != 0)
        bench::refused("the interface rename");
    mgmtapi_commit(0);
    bool renamed = false;
    {
        bench::counted_loop count(state, bench::sized("InterfaceRename", state),
                                  bench::sized("InterfaceRename_libxml2", state));
        for (auto _ : count) {
            const char *from = renamed ? kRenamed : kTarget;
            if (mgmtapi_update(0, interface_xpath(from).c_str(), fragments[renamed ? 1 : 0].c_str()) != 0)
                bench::refused("the interface rename");
            renamed = !renamed;
            count.pause();
            mgmtapi_commit(0);
            count.resume();
        }
    }
    mgmtapi_close(0);
}


void InterfaceRename_libxml2(benchmark::State &state) {
    bench::open_session(configuration(size_of(state)));
    const std::string stored = bench::stored(interface_xpath(kTarget).c_str());
    mgmtapi_close(0);
    const std::string fragments[2] = {renamed_interface(stored, kTarget, kRenamed),
                                      renamed_interface(stored, kTarget, kTarget)};
    bench::bare_document doc(configuration(size_of(state)));
    // The schema compiled before the timed loop, as on the library's side.
    bench::bare_document::remove(
        doc.add("/profile/interface-list", fragments[0], "network/interface-list.xsd", "interface-list"));
    bool renamed = false;
    {
        bench::counted_loop count(state, bench::sized("InterfaceRename_libxml2", state));
        for (auto _ : count) {
            const std::string from = renamed ? kRenamed : kTarget, to = renamed ? kTarget : kRenamed;
            std::vector<xmlNodePtr> old = doc.select(interface_xpath(from));
            if (old.empty()) std::abort();
            doc.add("/profile/interface-list", fragments[renamed ? 1 : 0], "network/interface-list.xsd",
                    "interface-list");
            bench::bare_document::remove(old[0]);
            size_t rewritten = 0;
            for (const char *pattern : kReferences)
                for (xmlNodePtr node : doc.select(filled(pattern, from))) {
                    xmlNodeSetContent(node, BAD_CAST to.c_str());
                    ++rewritten;
                }
            if (rewritten < 6 * kReferrers) std::abort();
            renamed = !renamed;
        }
    }
}

// ---- Add ----------------------------------------------------------------------

const char *const kNewName = "if-new";

void InterfaceAdd(benchmark::State &state) {
    bench::open_session(configuration(size_of(state)));
    const std::string fragment = renamed_interface(bench::stored(interface_xpath(kTarget).c_str()), kTarget, kNewName);
    const std::string xpath = interface_xpath(kNewName);
    const std::string alias_xpath = std::string("/profile/alias-list/alias[name='") + kNewName + "']";
    // What the add wrote is taken back as the baseline takes it back, by
    // unlinking the two: a public delete runs its own hooks and checks over
    // other lists, which would leave the caches of the next add as cold as
    // the configuration is large, a cost of the delete and not of the add.
    const auto take_back = [&] {
        if (mgmtapi_delete_direct(0, alias_xpath.c_str()) != 0 || mgmtapi_delete_direct(0, xpath.c_str()) != 0)
            bench::refused("taking the interface add back");
        mgmtapi_commit(0);
    };
    // Once first: schemas are compiled on their first use.
    if (mgmtapi_add(0, "/profile/interface-list", fragment.c_str(), -1) != 0) bench::refused("the interface add");
    take_back();
    {
        bench::counted_loop count(state, bench::sized("InterfaceAdd", state),
                                  bench::sized("InterfaceAdd_libxml2", state));
        for (auto _ : count) {
            if (mgmtapi_add(0, "/profile/interface-list", fragment.c_str(), -1) != 0) bench::refused("the interface add");
            count.pause();
            take_back();
            count.resume();
        }
    }
    mgmtapi_close(0);
}

// What the add writes: the interface and its built-in alias, as the library
// stores them.
void InterfaceAdd_libxml2(benchmark::State &state) {
    bench::open_session(configuration(size_of(state)));
    const std::string fragment = renamed_interface(bench::stored(interface_xpath(kTarget).c_str()), kTarget, kNewName);
    if (mgmtapi_add(0, "/profile/interface-list", fragment.c_str(), -1) != 0) bench::refused("the interface add");
    const std::string alias = bench::stored((std::string("/profile/alias-list/alias[name='") + kNewName + "']").c_str());
    mgmtapi_close(0);
    bench::bare_document doc(configuration(size_of(state)));
    const auto add = [&] {
        return std::make_pair(
            doc.add("/profile/interface-list", fragment, "network/interface-list.xsd", "interface-list"),
            doc.add("/profile/alias-list", alias, "policy/alias-list.xsd", "alias-list"));
    };
    const auto remove = [](std::pair<xmlNodePtr, xmlNodePtr> added) {
        bench::bare_document::remove(added.first);
        bench::bare_document::remove(added.second);
    };
    remove(add());
    {
        bench::counted_loop count(state, bench::sized("InterfaceAdd_libxml2", state));
        for (auto _ : count) {
            const auto added = add();
            count.pause();
            remove(added);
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
