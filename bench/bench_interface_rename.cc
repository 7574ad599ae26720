// The rename cascade of one interface on configurations of 1,000, 5,000 and
// 20,000 policies with an interface per 25 policies and an alias per 2.5
// (200 interfaces and 2,000 aliases at 5,000 policies); the renamed
// interface is named by a fixed number of aliases, NAT rules, IKE policies,
// probes and bridged wireless and secondary PPPoE interfaces. Baseline: a
// bare libxml2 pass that selects the same referrers by XPath and rewrites
// their references. Each iteration renames the interface one way, the next
// one back.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "handler_bench.h"
#include "instruction_count.h"
#include "mgmtapi/hooks/network/interface_rename.h"
#include "ratio_reporter.h"

namespace {

// The generated interfaces are numbered from zero, so this name exists only with eight or more of
// them, which takes at least 200 policies.
const char *const kTarget = "if-7";
const char *const kRenamed = "if-7-renamed";
// Must stay at 20 or below, the number of probes generated, and must divide the alias count;
// otherwise the number of references no longer comes to this many of each kind.
const int kReferrers = 5;  // of each kind

// The value goes in unescaped, so it must hold no markup characters.
std::string el(const char *name, const std::string &value) {
    return std::string("<") + name + ">" + value + "</" + name + ">";
}

std::string probe(const std::string &interface) {
    return "<probe>" + el("if-name", interface) +
           "<probe-interval>5</probe-interval><deactivate-count>3</deactivate-count><reactivate-count>3</reactivate-count>"
           "</probe>";
}

// Builds the whole profile as text, so the session and the bare document can be loaded from
// identical input. What refers to the renamed interface is the same at each size; only the
// interfaces, aliases and policies around it grow.
std::string configuration(int policies) {
    // 1,000 policies give 40 interfaces and 400 aliases. Multiplying before dividing matters: 2 /
    // 5 on its own is zero in integers.
    const int interfaces = policies / 25, aliases = policies * 2 / 5, nats = 50, gateways = 50;
    const auto n = [](int i) { return std::to_string(i); };
    std::string t = "<profile><system-parameters><monitord><probe-list>";
    // Probes 0 to 4 name the target and the other fifteen name if-25 to if-39. The offset of 20
    // keeps the fillers clear of if-7, so they never add a reference.
    for (int i = 0; i < 20; ++i) t += probe(i < kReferrers ? kTarget : "if-" + n(i + 20));
    t += "</probe-list></monitord></system-parameters><interface-list>";
    for (int i = 0; i < interfaces; ++i)
        t += "<interface><name>if-" + n(i) +
             "</name><property>0</property><if-item-list><item><item-type>1</item-type><physical-if><if-num>" + n(i) +
             "</if-num><if-dev-name>eth" + n(i) + "</if-dev-name><if-property>1</if-property><enabled>1</enabled><ip>10.1." +
             n(i % 250) + ".1</ip><netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation>"
             "<link-speed>1000</link-speed><full-duplex>1</full-duplex></physical-if></item></if-item-list></interface>";
    // Five wireless and five secondary PPPoE interfaces, each holding one reference to the target
    // inside the interface list itself.
    for (int i = 0; i < kReferrers; ++i) {
        t += "<interface><name>wifi-" + n(i) +
             "</name><property>0</property><if-item-list><item><item-type>7</item-type><wireless-if><enable>1</enable>"
             "<bridge-to-if-name>" +
             std::string(kTarget) + "</bridge-to-if-name></wireless-if></item></if-item-list></interface>";
        t += "<interface><name>ppp-" + n(i) +
             "</name><property>0</property><if-item-list><item><item-type>12</item-type><secondary-pppoe-if><if-num>" +
             n(300 + i) + "</if-num><if-dev-name>ppp" + n(i) + "</if-dev-name><mtu>1492</mtu><associated-if-name>" +
             kTarget +
             "</associated-if-name><pppoe-client><user-name>isp</user-name><password>secret</password>"
             "<dial-on-demand>0</dial-on-demand><idle-timeout>20</idle-timeout><retry-delay>60</retry-delay>"
             "<retry-enable>1</retry-enable><retry-num>6</retry-num><retry-interval>10</retry-interval><unique>0</unique>"
             "<static-ip-enable>0</static-ip-enable><auth-retry>3</auth-retry><auth-timeout>20</auth-timeout>"
             "</pppoe-client></secondary-pppoe-if></item></if-item-list></interface>";
    }
    t += "</interface-list><alias-list>";
    for (int i = 0; i < aliases; ++i) {
        // Spreads the referring aliases evenly through the list: of 2,000 aliases, numbers 0, 400,
        // 800, 1200 and 1600 name the target. With a count that does not divide evenly there would
        // be one too many: 400 aliases and 3 referrers give a step of 133, which hits 0, 133, 266
        // and 399.
        const bool referrer = i % (aliases / kReferrers) == 0;
        t += "<alias><name>alias-" + n(i) + "</name><description>alias number " + n(i) +
             "</description><property>0</property><alias-member-list><alias-member><type>1</type><user>Any</user>"
             "<address>Any</address><interface>" +
             (referrer ? std::string(kTarget) : std::string("Any")) + "</interface></alias-member>";
        // Links each alias to the one before it; alias-0 has no predecessor. These names never
        // equal the interface's, so they give the alias-name half of the alias pattern nodes to
        // test but none to rewrite.
        if (i > 0) t += "<alias-member><type>2</type><alias-name>alias-" + n(i - 1) + "</alias-name></alias-member>";
        t += "</alias-member-list></alias>";
    }
    t += "</alias-list><nat-list>";
    for (int i = 0; i < nats; ++i)
        t += "<nat><name>nat-" + n(i) + "</name><property>0</property><type>2</type><nat-item><member><addr-type>1"
             "</addr-type><interface>" +
             (i < kReferrers ? std::string(kTarget) : "if-" + n(i + 20)) + "</interface></member></nat-item></nat>";
    t += "</nat-list><ike-policy-list>";
    for (int i = 0; i < gateways; ++i)
        t += "<ike-policy><name>gw-" + n(i) +
             "</name><peer-addr>203.0.113.7</peer-addr><ike-action>Phase1</ike-action><peer-auth><peer-auth-mask>1"
             "</peer-auth-mask><ip-addr>203.0.113.7</ip-addr></peer-auth><local-cert><local-id-type>1</local-id-type>"
             "<local-id-data>198.51.100.1</local-id-data><local-if>" +
             (i < kReferrers ? std::string(kTarget) : "if-" + n(i + 20)) +
             "</local-if></local-cert><keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max>"
             "<dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric>"
             "<vpn-type>1</vpn-type><auto-start>1</auto-start></ike-policy>";
    t += "</ike-policy-list>" + bench::policy_list(policies) + "</profile>";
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
};

// Replaces each "%s", since a pattern holds two or three, with the name as a quoted XPath literal:
// "[.=%s]" becomes "[.='if-7']". The name must not contain an apostrophe, which would end the
// literal early.
std::string filled(const char *pattern, const std::string &name) {
    std::string out, literal = "'" + name + "'";
    for (const char *p = pattern; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += literal;
            // Steps over the "s"; the loop's own increment steps over the "%".
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

int size_of(const benchmark::State &state) { return static_cast<int>(state.range(0)); }

// Calls the cascade directly, with no update of the interface element itself.
void InterfaceRename(benchmark::State &state) {
    bench::open_session(configuration(size_of(state)));
    bool renamed = false;
    {
        // The inner block ends the counter's lifetime before the session is closed.
        bench::counted_loop count(state, bench::sized("InterfaceRename", state),
                                  bench::sized("InterfaceRename_libxml2", state));
        for (auto _ : state) {
            const char *from = renamed ? kRenamed : kTarget, *to = renamed ? kTarget : kRenamed;
            if (hooks::interface_rename_cascade(0, from, to) != 0) std::abort();
            // Without the flip the next iteration would look for a name that no longer has
            // references.
            renamed = !renamed;
            count.pause();
            mgmtapi_commit(0);
            count.resume();
        }
    }
    mgmtapi_close(0);
}

// Works on a document of its own parsed from the same text, with no session opened.
void InterfaceRename_libxml2(benchmark::State &state) {
    bench::bare_document doc(configuration(size_of(state)));
    bool renamed = false;
    {
        bench::counted_loop count(state, bench::sized("InterfaceRename_libxml2", state));
        for (auto _ : state) {
            const std::string from = renamed ? kRenamed : kTarget, to = renamed ? kTarget : kRenamed;
            size_t rewritten = 0;
            for (const char *pattern : kReferences)
                for (xmlNodePtr node : doc.select(filled(pattern, from))) {
                    // libxml2 expects this content already escaped; both names are free of special
                    // characters. The matches were collected before the loop body runs, so
                    // rewriting one does not disturb the rest.
                    xmlNodeSetContent(node, BAD_CAST to.c_str());
                    ++rewritten;
                }
            // Six patterns with five matches each make 30. A change to the patterns or to the
            // generated referrers must keep this product true, or the baseline aborts instead of
            // timing different work.
            if (rewritten != 6 * kReferrers) std::abort();
            renamed = !renamed;
        }
    }
}

// The function's name becomes the benchmark's name, so the suffix on the baseline function is what
// pairs the two in main.
#define SIZED(name) BENCHMARK(name)->Apply(bench::sizes)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest)
SIZED(InterfaceRename);
SIZED(InterfaceRename_libxml2);

}  // namespace

int main(int argc, char **argv) {
    ratio_reporter reporter("ratio to the bare libxml2 rewrite", bench::suffix_baseline("_libxml2"));
    return run_with_ratios(argc, argv, reporter);
}
