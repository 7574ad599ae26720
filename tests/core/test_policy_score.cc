// The specificity score of abstract policies, on a small configuration of
// services, aliases, address groups and auth groups.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <string>

#include "abs_fixture.h"
#include "policy_fixture.h"
#include "markup_helpers.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/policy/policy_score.h"

namespace {

// The port argument is markup, not a number, so one helper serves single ports, ranges, ICMP types
// and, with an empty string, a member that names no port.
std::string port_member(int protocol, const std::string &port) {
    return "<member><type>1</type>" + el("protocol", std::to_string(protocol)) + port + "</member>";
}
// Protocol 6 is TCP. Port 0 stands for any port, which is how the service tcp-any is built.
std::string tcp(int port) { return port_member(6, el("server-port", std::to_string(port))); }
// The members go into one service-item, so a service of two ports is the two member texts joined.
std::string service(const std::string &name, const std::string &members) {
    return "<service>" + el("name", name) + el("service-item", members) + "<idle-timeout>0</idle-timeout></service>";
}
// A group here has exactly one member, whose inner elements the caller writes, the type number
// first.
std::string group(const std::string &name, const std::string &member) {
    return "<address-group>" + el("name", name) + el("addr-group-member", "<member>" + member + "</member>") +
           "</address-group>";
}
// A member of type 1 holds user, address and interface directly. The address is the name of an
// address group, and extra goes in after the interface, for example a device.
std::string alias_of(const std::string &name, const std::string &address, const std::string &user = "Any",
                     const std::string &extra = "") {
    return "<alias>" + el("name", name) + "<alias-member-list><alias-member><type>1</type>" + el("user", user) +
           el("address", address) + "<interface>Any</interface>" + extra + "</alias-member></alias-member-list></alias>";
}
// A member of type 2 only names another alias, so a reader has to follow it to find an address.
std::string alias_ref(const std::string &name, const std::string &target) {
    return "<alias>" + el("name", name) + "<alias-member-list><alias-member><type>2</type>" +
           el("alias-name", target) + "</alias-member></alias-member-list></alias>";
}

// The sizes matter to the order: g-host covers 1 address, g-range 4, g-24 256 and g-16 65536.
// g-any covers every address, so the aliases on it differ only in their users: "staff" holds a
// user and a group, "alice" a single user. g-loop contains itself, and cycle-a and cycle-b name
// each other. "via" leads to a name that has no alias in this list.
const std::string kLists =
    "<service-list>" + service("p80", tcp(80)) + service("p25", tcp(25)) + service("p80-443", tcp(80) + tcp(443)) +
    service("tcp-any", tcp(0)) + service("ip-any", port_member(0, "")) +
    service("range", port_member(6, "<start-server-port>1000</start-server-port><end-server-port>1009</end-server-port>")) +
    service("tls443", port_member(6, "<server-port>443</server-port><tls-port>true</tls-port>")) +
    service("icmp", port_member(1, "<icmp-type>8</icmp-type><icmp-code>0</icmp-code>")) + "</service-list>" +
    "<address-group-list>" + group("g-host", "<type>1</type><host-ip-addr>10.0.0.1</host-ip-addr>") +
    group("g-24", "<type>2</type><ip-network-addr>10.0.0.0</ip-network-addr><ip-mask>255.255.255.0</ip-mask>") +
    group("g-16", "<type>2</type><ip-network-addr>10.0.0.0</ip-network-addr><ip-mask>255.255.0.0</ip-mask>") +
    group("g-range", "<type>3</type><start-ip-addr>10.0.0.1</start-ip-addr><end-ip-addr>10.0.0.4</end-ip-addr>") +
    group("g-domain", "<type>8</type><domain>www.example.com</domain>") +
    group("g-wild", "<type>8</type><domain>*.example.com</domain>") +
    group("g-any", "<type>2</type><ip-network-addr>0.0.0.0</ip-network-addr><ip-mask>0.0.0.0</ip-mask>") +
    group("g-loop", "<type>4</type><addr-group-name>g-loop</addr-group-name>") + "</address-group-list>" +
    "<alias-list>" + alias_of("host", "g-host") + alias_of("net24", "g-24") + alias_of("net16", "g-16") +
    alias_of("range4", "g-range") + alias_of("domain", "g-domain") + alias_of("wild", "g-wild") +
    alias_of("any-users", "g-any") + alias_of("group-users", "g-any", "staff") +
    alias_of("one-user", "g-any", "alice") + alias_of("loop", "g-loop") + alias_ref("via", "Kelbryn") +
    alias_ref("via-via", "via") + alias_ref("cycle-a", "cycle-b") + alias_ref("cycle-b", "cycle-a") +
    alias_of("phone", "g-host", "Any", "<device>Any-Mobile</device>") + "</alias-list>" +
    "<auth-group-list><auth-group><name>staff</name><auth-group-item><item><type>1</type><user-id>u</user-id>"
    "<auth-domain>d</auth-domain></item><item><type>2</type><membership-id>m</membership-id><auth-domain>d"
    "</auth-domain></item></auth-group-item></auth-group><auth-group><name>alice</name><auth-group-item><item>"
    "<type>1</type><user-id>alice</user-id><auth-domain>d</auth-domain></item></auth-group-item></auth-group>"
    "</auth-group-list>";

// The defaults describe one ordinary policy. A test changes a single field, so the field it
// changes is what decides the comparison.
struct policy_def {
    std::string name = "p";
    std::string service = "p80";
    std::string from = "Any";
    std::string to = "Any";
    std::string firewall = "Allow";
    std::string property = "0";
    std::string type = "Firewall";
    std::string schedule = "Always On";
    std::string extra;
};

// The extra markup is placed between the destination list and the settings. Values are inserted as
// text, and each policy has one source and one destination alias.
std::string policy(const policy_def &p) {
    return "<abs-policy>" + el("name", p.name) + el("property", p.property) + el("service", p.service) +
           el("type", p.type) + "<enabled>true</enabled>" + el("firewall", p.firewall) +
           el("from-alias-list", el("alias", p.from)) + el("to-alias-list", el("alias", p.to)) + p.extra +
           el("settings", el("schedule", p.schedule)) + "</abs-policy>";
}

// Scores policies straight from parsed XML, without starting the library. Each comparison parses
// its own document, so cases cannot influence one another.
class PolicyScore : public ::testing::Test {
protected:
    // -1, 0 or 1 for a against b on the lists above.
    int compare(const policy_def &a, const policy_def &b, bool hostout = false) {
        std::string text = "<profile>" + kLists + "<abs-policy-list>" + policy(a) + policy(b) +
                           "</abs-policy-list></profile>";
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
        EXPECT_NE(doc, nullptr);
        // ASSERT_NE cannot be used in a function that returns a value. 99 lies outside the results
        // -1, 0 and 1, so the caller's expectation fails as well.
        if (doc == nullptr) return 99;
        xmlNodePtr list = objects::child_element(xmlDocGetRootElement(doc), "abs-policy-list");
        xmlNodePtr first = objects::child_element(list, "abs-policy");
        // Relies on the two policies being joined without white space; a blank between them would
        // become a text node and be taken for the second policy.
        xmlNodePtr second = first->next;
        // Both policies are scored through the same indexes, which are built from this document.
        objects::score_indexes indexes(doc);
        objects::score_record sa, sb;
        objects::policy_score(first, sa, indexes, hostout);
        objects::policy_score(second, sb, indexes, hostout);
        slot_a = sa.slot;
        int result = objects::policy_score_compare(sa, sb);
        // Compares in the opposite direction as well, so every case also checks that swapping the
        // policies flips the sign and that equal stays equal.
        EXPECT_EQ(objects::policy_score_compare(sb, sa), -result) << "the order is not antisymmetric";
        xmlFreeDoc(doc);
        return result;
    }
    // Slot of the first policy in the latest compare(), for tests that care about the slot and not
    // the order.
    int slot_a = -1;
};

// One pair per case: the narrow policy must sort before the wide one, and the text names the case
// when it fails.
struct narrower_case {
    const char *what;
    policy_def narrow;
    policy_def wide;
};

// Walks through the criteria of the order. Each pair agrees on what ranks above the criterion it
// is about, so a changed rank shows up as a failing case with its name.
TEST_F(PolicyScore, TheNarrowerPolicySortsFirst) {
    auto svc = [](const char *s) { policy_def p; p.service = s; return p; };
    auto to = [](const char *a) { policy_def p; p.to = a; return p; };
    auto from = [](const char *a) { policy_def p; p.from = a; return p; };
    policy_def block = svc("p80"), reject = svc("p80"), proxy = svc("p80"), off = svc("p80"), other = svc("p80");
    block.firewall = "Block";
    reject.firewall = "Reject";
    proxy.firewall = "Proxy";
    off.schedule = "Always Off";
    other.schedule = "Weekdays";
    policy_def ports = svc("p80");
    ports.extra = "<source-port-enabled>1</source-port-enabled><source-port-list><port><single-port>1024</single-port>"
                  "</port></source-port-list>";
    // Fewer ports win first: range holds 1000 to 1009, ten ports, and precedes any port. With
    // equal counts the sum decides, so 25 precedes 80. A service that is not defined covers
    // nothing and precedes one port. Among addresses 4 precede 256, and a /16 still precedes a
    // domain name. A narrow destination outweighs an equally narrow source.
    const narrower_case cases[] = {
        {"one port before two", svc("p80"), svc("p80-443")},
        {"two ports before any port", svc("p80-443"), svc("tcp-any")},
        {"any TCP port before any protocol", svc("tcp-any"), svc("ip-any")},
        {"port sums decide between single ports", svc("p25"), svc("p80")},
        {"ten ports before any port", svc("range"), svc("tcp-any")},
        {"a missing service keys as nothing", svc("missing"), svc("p80")},
        {"a source port before any source port", ports, svc("p80")},
        {"host before /24", to("host"), to("net24")},
        {"/24 before Any", to("net24"), to("Any")},
        {"a range of four before /24", to("range4"), to("net24")},
        {"/16 before a domain", to("net16"), to("domain")},
        {"a domain before a wildcard domain", to("domain"), to("wild")},
        {"a wildcard domain before Any", to("wild"), to("Any")},
        {"one device family before any device", to("phone"), to("host")},
        {"an auth group of users before one with a group", to("one-user"), to("group-users")},
        {"a group of users before any user", to("group-users"), to("any-users")},
        {"named interfaces before Any", to("Any-External"), to("Any")},
        {"the destination decides before the source", to("host"), from("host")},
        {"the source decides when the rest is equal", from("net24"), from("Any")},
        {"Always Off first", off, other},
        {"a named schedule before Always On", other, svc("p80")},
        {"Block before Allow", block, svc("p80")},
        {"Reject before Proxy", reject, proxy},
        {"Proxy before Allow", proxy, svc("p80")},
    };
    for (const narrower_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases are const, so copies are changed. Equal names keep the final comparison by
        // name out of the result: a criterion that failed to decide would give 0 and not a lucky
        // -1.
        policy_def narrow = c.narrow, wide = c.wide;
        narrow.name = wide.name = "same";
        EXPECT_EQ(compare(narrow, wide), -1);
    }
}

TEST_F(PolicyScore, NamesDecideLastWithoutRegardToCase) {
    policy_def a, b;
    a.name = "Alpha";
    b.name = "beta";
    EXPECT_EQ(compare(a, b), -1);
    // Apart from case this is the name of the first policy. With all else equal the result is 0,
    // so two different policies can compare as equal.
    b.name = "ALPHA";
    EXPECT_EQ(compare(a, b), 0);
}

struct slot_case {
    const char *name;
    const char *property;
    const char *type;
    int slot;
};

TEST_F(PolicyScore, SlotsComeFromBuiltInNamesTypeAndProperty) {
    // A built-in name gets its own slot only together with property 32: "Blocked Ports" has slot 2
    // with it and the ordinary slot 7 with 0. An unknown name with 32 also gets 7. A MUVPN policy
    // has slot 5 with property 0 or 16 but 7 with 8 or 80; as 80 is 64 + 16, containing 16 is not
    // enough.
    const slot_case cases[] = {
        {"Allow-IKE-to-Kelbryn", "32", "Firewall", 0},
        {"Blocked Ports", "32", "Firewall", 2},
        {"Blocked Ports", "0", "Firewall", 7},
        {"Any From Kelbryn", "32", "Firewall", 3},
        {"QV-Endpoint-Security-Exception", "32", "Firewall", 4},
        {"Unhandled Internal Packet", "32", "Firewall", 254},
        {"Unhandled External Packet", "32", "Firewall", 255},
        {"Some built-in", "32", "Firewall", 7},
        {"mobile", "0", "MUVPN", 5},
        {"mobile", "16", "MUVPN", 5},
        {"managed mobile", "8", "MUVPN", 7},
        {"odd property", "80", "MUVPN", 7},
        {"ordinary", "0", "Firewall", 7},
    };
    for (const slot_case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.property + "/" + c.type);
        policy_def p;
        p.name = c.name;
        p.property = c.property;
        p.type = c.type;
        // Called for its side effect on slot_a. The second policy only fills the place, and the
        // result is not used.
        compare(p, policy_def{});
        EXPECT_EQ(slot_a, c.slot);
    }
}

// The appliance is recognized as the source by its own name and through one or two alias
// references, so the search has to follow references. With the hostout argument false the same
// policies stay in slot 7.
TEST_F(PolicyScore, TrafficFromTheApplianceHasItsSlotOnlyUnderHostoutControl) {
    for (const char *source : {"Kelbryn", "via", "via-via"}) {
        SCOPED_TRACE(source);
        policy_def p;
        p.from = source;
        compare(p, policy_def{}, true);
        EXPECT_EQ(slot_a, 6);
        compare(p, policy_def{}, false);
        EXPECT_EQ(slot_a, 7);
    }
    // The counterpart: an ordinary host as the source stays in slot 7 even with hostout control
    // on.
    policy_def p;
    p.from = "host";
    compare(p, policy_def{}, true);
    EXPECT_EQ(slot_a, 7);
}

// One policy reaches a group that contains itself, the other a pair of aliases that name each
// other, so both kinds of reference need an end to the search.
TEST_F(PolicyScore, ReferenceCyclesEndAndScoreAsNothing) {
    policy_def looped, cyclic;
    looped.to = "loop";
    cyclic.from = "cycle-a";
    // Both finish; a cycle covers no address, so it sorts before a host.
    policy_def host;
    host.to = "host";
    EXPECT_EQ(compare(looped, host), -1);
    // Hostout control is on so that the search for the appliance in the source meets the cycle
    // too. It must end without finding the appliance, which slot 7 confirms.
    EXPECT_EQ(compare(cyclic, policy_def{}, true), -1);
    EXPECT_EQ(slot_a, 7);
}

// Under a failed allocation libxml2 2.9 makes an element without the copy
// of its name. A score that meets one, in the policy or in an object it
// reads, reads nothing through it and counts the failed allocation, so that
// the call it runs in fails with the memory reason.
TEST_F(PolicyScore, AnElementWithoutItsNameFailsTheCallAndIsNeverRead) {
    // One place for each kind of element that the score reads: the policy, a service member, an
    // alias member and an address group member. Each path must select exactly one node, which is
    // asserted below.
    const char *const holders[] = {
        "/profile/abs-policy-list/abs-policy",
        "/profile/service-list/service[name='p80']/service-item/member",
        "/profile/alias-list/alias[name='host']/alias-member-list/alias-member",
        "/profile/address-group-list/address-group[name='g-host']/addr-group-member/member",
    };
    policy_def p;
    // With the default service p80 and this source, scoring goes through the alias "host" to the
    // group g-host and so reaches all four places.
    p.from = "host";
    for (const char *holder : holders) {
        SCOPED_TRACE(holder);
        const std::string text = "<profile>" + kLists + "<abs-policy-list>" + policy(p) + "</abs-policy-list></profile>";
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
        ASSERT_NE(doc, nullptr);
        xmlXPathContextPtr context = xmlXPathNewContext(doc);
        xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST holder, context);
        ASSERT_TRUE(found != nullptr && found->nodesetval != nullptr && found->nodesetval->nodeNr == 1);
        // The parsed document has a dictionary that owns the name string, so clearing the pointer
        // on the next line loses no memory.
        xmlNodePtr nameless = xmlNewDocNode(doc, nullptr, BAD_CAST "name", nullptr);  // a name of the dictionary
        nameless->name = nullptr;
        // Put in front of the first child, so that a search among the children meets the nameless
        // element before the one it looks for.
        xmlAddPrevSibling(xmlFirstElementChild(found->nodesetval->nodeTab[0]), nameless);
        xmlXPathFreeObject(found);
        xmlXPathFreeContext(context);
        // Read after the test's own XPath and node calls, so a failure counted there cannot pass
        // for one counted by the score.
        const unsigned long failures = libxml_memory_failures();
        xmlNodePtr policy_node = xmlFirstElementChild(objects::child_element(xmlDocGetRootElement(doc), "abs-policy-list"));
        objects::score_indexes indexes(doc);
        objects::score_record score;
        objects::policy_score(policy_node, score, indexes, false);
        // Only a change of the counter is required, not a number, because several searches may
        // meet the same element.
        EXPECT_NE(libxml_memory_failures(), failures);
        xmlFreeDoc(doc);
    }
}

// A TLS port that does not count leaves the service with no ports, and it sorts before port 80 as
// a missing service does. Once it counts, both services have one port and the sum decides: 443
// sorts after 80.
TEST_F(PolicyScore, TlsPortsCountOnlyWhenThePolicyAsksForThem) {
    // The one member of tls443 is port 443 marked as a TLS port; p80 is port 80.
    const struct {
        const char *setting;
        int against_port_80;
    } cases[] = {{"", -1}, {"TLS_DISABLED", -1}, {"TLS_ENABLED", 1}, {"TLS_REQUIRED", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        policy_def tls, p80;
        tls.service = "tls443";
        // The empty setting leaves the element out, which tests a missing element and not an empty
        // one.
        if (*c.setting) tls.extra = el("tls-setting", c.setting);
        EXPECT_EQ(compare(tls, p80), c.against_port_80);
    }
}

}  // namespace

namespace {

// Stored scores kept between placements: what a cached score says is what
// a fresh score of the stored policy says, after every kind of change the
// score reads.
class StoredPolicyScore : public AbsObjectTest {
protected:
    // Looked up by name at each use, so no node pointer is carried across an update.
    xmlNodePtr stored(const char *name) {
        return kit::first_node(kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", name));
    }
    // The cached score against a fresh one, field by field that matters.
    void expect_fresh(const char *name) {
        xmlNodePtr node = stored(name);
        ASSERT_NE(node, nullptr);
        const objects::score_record &kept = objects::stored_policy_score(node, false);
        // Built anew from the current document, so the second score depends on nothing kept from
        // an earlier call.
        objects::score_indexes indexes(kit::document());
        objects::score_record fresh;
        objects::policy_score(node, fresh, indexes, false);
        EXPECT_EQ(objects::policy_score_compare(kept, fresh), 0);
        // The order alone could hide a stale field behind one that decides earlier, so the counts
        // and sizes are compared directly as well.
        EXPECT_EQ(kept.service.port_count, fresh.service.port_count);
        EXPECT_EQ(kept.destination.size.low, fresh.destination.size.low);
        EXPECT_EQ(kept.source.size.low, fresh.source.size.low);
    }
};

// A reads p80 and, through its alias, g-host, while B names p80-443 and neither of them. After
// every change A must be up to date and B must still be right.
TEST_F(StoredPolicyScore, AKeptScoreFollowsEveryChangeItRead) {
    policy_def a;
    a.name = "A";
    a.to = "host";
    policy_def b;
    b.name = "B";
    b.service = "p80-443";
    open(kLists + "<abs-policy-list>" + policy(a) + policy(b) + "</abs-policy-list>");
    // The first request makes the kept score. Without it the checks after the first change could
    // be met by a score computed only then.
    expect_fresh("A");
    const uint32_t ports = objects::stored_policy_score(stored("A"), false).service.port_count;
    // The changes build on one another: p80 grows from one port to three, g-host widens from one
    // address to 256, and last A itself moves to p25 with its single port.
    struct change {
        const char *what;
        const char *xpath;
        std::string xml;
    } changes[] = {
        {"the service it names", "/profile/service-list/service[name='p80']", service("p80", tcp(80) + tcp(81) + tcp(82))},
        {"a group its alias names",
         "/profile/address-group-list/address-group[name='g-host']",
         group("g-host", "<type>2</type><ip-network-addr>10.0.0.0</ip-network-addr><ip-mask>255.255.255.0</ip-mask>")},
        {"the policy itself", "/profile/abs-policy-list/abs-policy[name='A']", [] {
             policy_def changed;
             changed.name = "A";
             changed.to = "host";
             changed.service = "p25";
             std::string xml = policy(changed);
             // Must repeat exactly the settings text that policy() writes. If it is not found,
             // replace() receives npos and throws std::out_of_range.
             const std::string settings = el("settings", el("schedule", "Always On"));
             return xml.replace(xml.find(settings), settings.size(), policy_fixture::settings_xml({}));
         }()},
    };
    for (const change &c : changes) {
        SCOPED_TRACE(c.what);
        // Stops at the first refused update, because the checks that follow assume that the change
        // was made.
        ASSERT_EQ(mgmtapi_update_direct(0, c.xpath, c.xml.c_str()), 0) << messages();
        expect_fresh("A");
        expect_fresh("B");
    }
    EXPECT_NE(objects::stored_policy_score(stored("A"), false).service.port_count, ports + 100);
    // A refused edit takes its changes back, and the scores with them.
    const objects::score_record before = objects::stored_policy_score(stored("A"), false);
    // By now A names p25, so the refused edit aims at an object its score depends on. The score
    // saved before is a copy, not a reference, and so cannot change along with the kept one.
    EXPECT_NE(mgmtapi_update_direct(0, "/profile/service-list/service[name='p25']", "<service><bad/></service>"), 0);
    expect_fresh("A");
    EXPECT_EQ(objects::policy_score_compare(objects::stored_policy_score(stored("A"), false), before), 0);
}

}  // namespace
