// Ordering of abs-policy-list and policy-list: the full sort, the moves of
// the managed-device policies, and the place of a new policy.
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "abs_fixture.h"
#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/policy/abs_policy.h"
#include "policy_lists.h"

namespace {

using namespace policy_lists;

// Works on the document open in session 0, or on one temporary file that write_file() creates.
// Orders are compared as comma-joined name strings, so one wrong place shows up as the whole list
// in the failure message.
class PolicySort : public AbsObjectTest {
protected:
    // A test that never called write_file() leaves file_ empty, and then there is nothing to
    // unlink. The file goes before the base class takes its own state down.
    void TearDown() override {
        if (!file_.empty()) unlink(file_.c_str());
        AbsObjectTest::TearDown();
    }
    // Reads the saved configuration anew at the call, so the result is the order at that moment. A
    // test that compares before and after must call it twice.
    std::string abs_order() { return names_in(saved(), kAbsNames); }
    std::string entry_order() { return names_in(saved(), kEntryNames); }
    // With no text and no output pointer the call sorts the document session 0 has open. The text
    // form of the same function is tested further down.
    int sort() { return mgmtapi_policy_sort(0, nullptr, nullptr); }
    // For tests that also need a system section. The messages of the start are dropped, so a later
    // look at the errors sees those of the tested call. A failed ASSERT here leaves this helper,
    // not the calling test.
    void open_with(const std::string &body, const std::string &system) {
        ASSERT_EQ(start(config_with(body, system)), 0);
        mgmtapi_free_errs(0);
    }

    // The process id keeps test processes that run side by side off each other's file. Within one
    // process the path stays the same, so a second call overwrites the first file. The stream is a
    // temporary: it is flushed and closed at the end of its statement, before the path is handed
    // on.
    std::string write_file(const std::string &body) {
        file_ = ::testing::TempDir() + "policy-sort-" + std::to_string(getpid()) + ".xml";
        std::ofstream(file_) << config_with(body);
        return file_;
    }
    std::string file_text() {
        std::ifstream in(file_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Empty until write_file() runs, which is how TearDown() knows whether there is a file to
    // remove.
    std::string file_;
};

// The given order mixes built-ins, ordinary policies and a mobile policy, so nearly everything has
// to move. Two unhandled-packet policies start near the front and must end last, the internal one
// before the external one.
TEST_F(PolicySort, AFullSortPutsBuiltInsInTheirSlotsAndTheMobileCatchAllsAfterTheMobilePolicies) {
    policy_def mobile = plain("mobile");
    mobile.type = "MUVPN";
    // Two entries under one policy replace the single "mobile-00" it would otherwise have; both
    // must travel with it and stay in this order.
    mobile.entries = {"mobile.in-00", "mobile.out-00"};
    const std::vector<policy_def> policies = {
        builtin("Unhandled External Packet"), plain("web"), builtin("Unhandled Internal Packet"),
        plain("wide", "tcp-any"), builtin("Any From Kelbryn"), mobile, builtin("Allow-IKE-to-Kelbryn"),
        builtin("QV-Endpoint-Security-Exception"), builtin("Blocked Ports")};
    // The second list names entries that no policy in abs-policy-list owns: four mobile
    // catch-alls, shuffled, and an orphan. They exist in policy-list alone, which is why the
    // expected policy order below does not mention them.
    open(config_objects() + lists(policies, {"Unhandled MUVPN Packet.out-01", "orphan-00", "Unhandled MUVPN Packet.in-00",
                                      "Unhandled MUVPN Packet.in-01", "Unhandled MUVPN Packet.out-00"}));
    // Taken after the open, so that the comparison at the end covers the sort and not the loading.
    std::string log = change_log();
    ASSERT_EQ(sort(), 0) << messages();
    EXPECT_EQ(abs_order(),
              "Allow-IKE-to-Kelbryn,Blocked Ports,Any From Kelbryn,QV-Endpoint-Security-Exception,mobile,web,wide,"
              "Unhandled Internal Packet,Unhandled External Packet");
    // The orphan goes to the front. The catch-alls follow mobile.out-00, ordered by number first
    // and then "in" before "out": in-00, out-00, in-01, out-01. A plain sort by name would give
    // in-00, in-01, out-00, out-01.
    EXPECT_EQ(entry_order(),
              "orphan-00,Allow-IKE-to-Kelbryn-00,Blocked Ports-00,Any From Kelbryn-00,"
              "QV-Endpoint-Security-Exception-00,mobile.in-00,mobile.out-00,Unhandled MUVPN Packet.in-00,"
              "Unhandled MUVPN Packet.out-00,Unhandled MUVPN Packet.in-01,Unhandled MUVPN Packet.out-01,web-00,"
              "wide-00,Unhandled Internal Packet-00,Unhandled External Packet-00");
    EXPECT_EQ(change_log(), log) << "the sort writes no command";
}

// Here the mobile policy ends up last, so there is no later entry the catch-all could be inserted
// before; it has to land at the end of the list.
TEST_F(PolicySort, MobileCatchAllsFollowTheMobilePoliciesWhenNothingComesAfterThem) {
    policy_def mobile = plain("mobile");
    mobile.type = "MUVPN";
    open(lists({mobile, builtin("Any From Kelbryn")}, {"Unhandled MUVPN Packet.in-00"}));
    ASSERT_EQ(sort(), 0) << messages();
    EXPECT_EQ(entry_order(), "Any From Kelbryn-00,mobile-00,Unhandled MUVPN Packet.in-00");
}

struct order_case {
    const char *what;
    // Listed in the order the sort must produce; the test turns it round for the input, so a sort
    // that moved nothing would fail each case.
    std::vector<policy_def> expected;  // given in reverse
};

// Each case varies one property and leaves the others equal. The names mostly work against the
// expected order: by name "to-any" would precede "to-host" and "allow" would precede "block", so a
// sort by name alone cannot pass.
TEST_F(PolicySort, TheNarrowerPolicyComesFirst) {
    policy_def host = plain("to-host"), net = plain("to-net"), any = plain("to-any"), block = plain("block");
    host.to = "host";
    net.to = "net24";
    block.firewall = "Block";
    const order_case cases[] = {
        {"port 80, then 80 and 443, then any port",
         {plain("one", "p80"), plain("two", "p80-443"), plain("all", "tcp-any")}},
        {"a host, then a /24, then Any", {host, net, any}},
        {"Block before Allow when the rest is equal", {block, plain("allow")}},
        {"a managed policy is ordered like any other", {plain("managed", "p80", 8), plain("wide", "tcp-any")}},
    };
    for (const order_case &c : cases) {
        SCOPED_TRACE(c.what);
        // For "to-host, to-net, to-any" the stored list is "to-any, to-net, to-host", which puts
        // each pair the wrong way round.
        std::vector<policy_def> given(c.expected.rbegin(), c.expected.rend());
        std::string expected;
        for (const policy_def &s : c.expected) expected += (expected.empty() ? "" : ",") + s.name;
        open(config_objects() + lists(given));
        ASSERT_EQ(sort(), 0) << messages();
        EXPECT_EQ(abs_order(), expected);
    }
}

// The appliance's own traffic is ordered first only while a policy "Any From
// Kelbryn" of property 0 stands in the list.
TEST_F(PolicySort, PoliciesFromTheApplianceLeadOnlyWhileAnyFromKelbrynIsOrdinary) {
    // The service of "own" (80 and 443) is wider than that of "web" (80), so by service "web"
    // comes first. When "own" leads, its source must be the reason.
    policy_def own = plain("own", "p80-443"), web = plain("web", "p80"), any_from = plain("Any From Kelbryn");
    own.from = "Kelbryn";
    // The same two policies run through all cases; what changes is "Any From Kelbryn". With
    // property 0 "own" even passes that policy; as a built-in or when absent it has no such effect
    // and "web" comes before "own".
    const struct {
        const char *what;
        std::vector<policy_def> policies;
        const char *expected;
    } cases[] = {
        {"property 0: from the appliance first", {web, own, any_from}, "own,Any From Kelbryn,web"},
        {"built in: by service", {web, own, builtin("Any From Kelbryn")}, "Any From Kelbryn,web,own"},
        {"absent: by service", {own, web}, "web,own"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open(config_objects() + lists(c.policies));
        ASSERT_EQ(sort(), 0) << messages();
        EXPECT_EQ(abs_order(), c.expected);
    }
}

TEST_F(PolicySort, WithoutBothListsNothingIsSorted) {
    // The body adds an empty abs-policy-list and no policy-list. One list without the other is an
    // error with a message, not an empty sort that succeeds.
    open(config_objects() + "<abs-policy-list/>");
    EXPECT_EQ(sort(), -1);
    EXPECT_TRUE(has_error(0, "policy sorting failed")) << messages();
}

// The managed-device modes, on one list where the managed policies (m1 < m2
// < m3) and the unhandled-packet policies stand out of place.
struct mode_case {
    const char *what;
    int mode;
    // The policy name mode 2 places the managed policies after; null for the modes that take no
    // name.
    const char *anchor;
    // The expected order of policies. The expected entries are derived from it, so a case states
    // its result once.
    const char *abs;
};

// The property 8 marks m1, m2 and m3 as managed. Their services widen from port 80 through 80 and
// 443 to any port, which fixes their order among themselves. In modes 0 and 2 the other policies,
// the unhandled-packet ones included, keep their relative places although a full sort would move
// them.
TEST_F(PolicySort, ManagedModesMoveOnlyTheirPolicies) {
    const std::vector<policy_def> policies = {builtin("Any From Kelbryn"), builtin("Unhandled External Packet"),
                                        plain("a"), plain("m3", "tcp-any", 8), builtin("Unhandled Internal Packet"),
                                        plain("b"), plain("m1", "p80", 8), plain("m2", "p80-443", 8),
                                        plain("mark")};
    // Mode 1 is the one that also moves the unhandled-packet policies: they are stored external
    // first and come out internal first, behind m3. A missing anchor in mode 2 is no error but
    // falls back to the place after Any From Kelbryn.
    const mode_case cases[] = {
        {"mode 0: right after Any From Kelbryn", 0, nullptr,
         "Any From Kelbryn,m1,m2,m3,Unhandled External Packet,a,Unhandled Internal Packet,b,mark"},
        {"mode 2: right after the named policy", 2, "mark",
         "Any From Kelbryn,Unhandled External Packet,a,Unhandled Internal Packet,b,mark,m1,m2,m3"},
        {"mode 2 with a missing name: as mode 0", 2, "nobody",
         "Any From Kelbryn,m1,m2,m3,Unhandled External Packet,a,Unhandled Internal Packet,b,mark"},
        {"mode 1: at the end with the unhandled-packet policies", 1, nullptr,
         "Any From Kelbryn,a,b,mark,m1,m2,m3,Unhandled Internal Packet,Unhandled External Packet"},
    };
    for (const mode_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written again for each case, because the call rewrites the file in place and the next
        // mode must start from the same unsorted lists.
        std::string path = write_file(lists(policies));
        ASSERT_EQ(mgmtapi_policy_sort_file_dvcp_at(0, path.c_str(), c.mode, c.anchor), 0) << messages();
        EXPECT_EQ(names_in(file_text(), kAbsNames), c.abs);
        std::string entries;
        std::stringstream names(c.abs);
        // Each policy of this list has one entry, its name with "-00", so "Any From Kelbryn,m1"
        // becomes "Any From Kelbryn-00,m1-00".
        for (std::string item; std::getline(names, item, ',');) entries += (entries.empty() ? "" : ",") + item + "-00";
        EXPECT_EQ(names_in(file_text(), kEntryNames), entries) << "the entries follow their policies";
        // The file form opens a session for its work; a count above zero would mean that it kept
        // the session after returning.
        EXPECT_EQ(sessions_in_use(), 0);
    }
    // The plain managed form is mode 0.
    std::string path = write_file(lists(policies));
    ASSERT_EQ(mgmtapi_policy_sort_file_dvcp(0, path.c_str()), 0);
    EXPECT_EQ(names_in(file_text(), kAbsNames), cases[0].abs);
}

TEST_F(PolicySort, AFileThatDoesNotParseIsRefusedWithoutASession) {
    // The element is never closed, so the file as a whole is not well-formed. The second call
    // below names a file that does not exist; both failures must leave no session occupied.
    std::string path = write_file("<abs-policy-list>");
    EXPECT_EQ(mgmtapi_policy_sort_file(0, path.c_str()), -1);
    EXPECT_EQ(sessions_in_use(), 0);
    EXPECT_EQ(mgmtapi_policy_sort_file(0, (path + ".missing").c_str()), -1);
    EXPECT_EQ(sessions_in_use(), 0);
}

TEST_F(PolicySort, TheTextFormHandsBackAnOrderedCopyAndClosesItsSession) {
    std::string config = config_with(lists({plain("wide", "tcp-any"), plain("narrow")}));
    char *out = nullptr;
    // The configuration comes in as text and the ordered copy goes out through the pointer. No
    // document is open beforehand, so the session count must be back at zero afterwards.
    ASSERT_EQ(mgmtapi_policy_sort(0, config.c_str(), &out), 0);
    std::string text = take(out);
    EXPECT_EQ(names_in(text, kAbsNames), "narrow,wide");
    EXPECT_EQ(names_in(text, kEntryNames), "narrow-00,wide-00");
    EXPECT_EQ(sessions_in_use(), 0);

    EXPECT_EQ(mgmtapi_policy_sort(0, "<profile>", &out), -1);
    EXPECT_EQ(sessions_in_use(), 0);

    // Another session's id orders the shared document and hands nothing back.
    ASSERT_EQ(start(config), 0);
    ASSERT_EQ(join(2), 0);
    // Reset before the call, so that a pointer left from the calls above cannot be taken for
    // something this call handed back.
    out = nullptr;
    ASSERT_EQ(mgmtapi_policy_sort(2, config.c_str(), &out), 0);
    EXPECT_EQ(out, nullptr);
    // Read through session 2, which shows that the joined session's document itself was ordered.
    EXPECT_EQ(names_in(take(_mgmtapi_get_direct(2, "/profile/abs-policy-list")),
                       "/abs-policy-list/abs-policy/name"),
              "narrow,wide");
}

// ---- Placement ------------------------------------------------------------------

std::optional<std::string> place(const policy_def &candidate, std::string *anchor) {
    kit::record<Abs_Policy_Type> record(KIT_BINDING(abs_policy), "abs-policy");
    // A record that cannot be decoded answers with a name no list contains instead of an empty
    // optional. A test that expects no place would otherwise pass on a broken candidate.
    if (record.decode(abs_policy(candidate)) != 0) return std::string("<not decoded>");
    return objects::abs_policy_auto_position(0, record.get(), anchor);
}

// The full sort serves as the reference. Each candidate is first sorted together with the list,
// which tells the policy it must stand before; then the list is sorted without it and the
// placement has to name that same policy.
TEST_F(PolicySort, PlacementOnASortedListMatchesAFullSort) {
    policy_def host = plain("to-host"), net = plain("to-net", "p80-443"), block = plain("block", "tcp-any");
    host.to = "host";
    net.to = "net24";
    block.firewall = "Block";
    const std::vector<policy_def> existing = {builtin("Any From Kelbryn"), plain("a", "p80"), host, net,
                                        plain("b", "tcp-any"), block, builtin("Unhandled Internal Packet"),
                                        builtin("Unhandled External Packet")};
    policy_def narrowest = plain("narrowest"), between = plain("between", "p80-443"), widest = plain("zz", "tcp-any");
    narrowest.to = "host";
    policy_def allow_any = plain("allow-any", "tcp-any");
    // Every field the score reads, as a new record holds it.
    policy_def one_port = plain("one-port", "tcp-any"), port_range = plain("port-range", "tcp-any");
    one_port.ports = "<source-port-enabled>1</source-port-enabled><source-port-list><port><single-port>1024"
                     "</single-port></port></source-port-list>";
    // Odd values on purpose: a range whose start (2000) is above its end (1000), and a single port
    // 0. Placement and sort must treat them alike, whatever order comes out.
    port_range.ports = "<source-port-enabled>1</source-port-enabled><source-port-list><port><start-port>2000"
                       "</start-port><end-port>1000</end-port></port><port><single-port>0</single-port></port>"
                       "</source-port-list>";
    policy_def ports_off = one_port, tls = plain("tls", "p80-443"), rejecting = plain("rejecting", "tcp-any");
    ports_off.name = "ports-off";
    // The first ">1<" in the text is the enabled switch; the port reads ">1024<" and does not
    // match. The port list stays in the record while its switch is off.
    ports_off.ports.replace(ports_off.ports.find(">1<"), 3, ">0<");
    tls.tls = "TLS_ENABLED";
    rejecting.firewall = "Reject";
    policy_def proxied = plain("proxied", "tcp-any"), off = plain("off", "tcp-any"), mobile = plain("mobile");
    proxied.firewall = "Proxy";
    off.schedule = "Always Off";
    mobile.type = "MUVPN";
    const policy_def candidates[] = {narrowest, between,   widest,   allow_any, plain("a2", "p80"),
                                     one_port,  port_range, ports_off, tls,      rejecting,
                                     proxied,   off,        mobile,   builtin("Blocked Ports"),
                                     builtin("Any From Kelbryn")};
    for (const policy_def &candidate : candidates) {
        SCOPED_TRACE(candidate.name);
        std::vector<policy_def> with = existing;
        // The list already holds this policy, so it is taken out first; otherwise two policies of
        // one name would make the search below ambiguous.
        if (candidate.name == "Any From Kelbryn") with.erase(with.begin());
        with.push_back(candidate);
        open(config_objects() + lists(with));
        ASSERT_EQ(sort(), 0);
        // The added comma lets the last name end like the others. For the candidate a2 in
        // "a,a2,b," the text after it starts at "b," and is cut to "b".
        std::string sorted = abs_order() + ",";
        size_t at = sorted.find(candidate.name + ",");
        ASSERT_NE(at, std::string::npos);
        std::string after = sorted.substr(at + candidate.name.size() + 1);
        after = after.substr(0, after.find(','));

        // The candidate was pushed last, so leaving out the final element gives the list without
        // it.
        std::vector<policy_def> without(with.begin(), with.end() - 1);
        open(config_objects() + lists(without));
        ASSERT_EQ(sort(), 0);
        std::string anchor;
        std::optional<std::string> entry = place(candidate, &anchor);
        ASSERT_TRUE(entry.has_value()) << "no place found; the full sort puts it before " << after;
        EXPECT_EQ(anchor, after);
        // The return value names an entry of policy-list while the anchor names a policy; every
        // policy here has a single entry, so the two differ by "-00".
        EXPECT_EQ(*entry, after + "-00");
    }
}

// The lists' indexes answer positions and placements after a sort moved
// every item of lists whose order they had built, and after a single move.
TEST_F(PolicySort, PositionsAndPlacementsAfterASortAndAMoveReadTheListsAsTheyStand) {
    policy_def host = plain("to-host", "tcp-any");
    host.to = "host";
    const std::vector<policy_def> stored = {plain("e", "tcp-any"), plain("d", "p80-443"), host,
                                            plain("c", "p80"),     plain("b", "p80"),      plain("a", "p80")};
    open(config_objects() + lists(stored));
    // Builds a path such as /profile/policy-list/policy[name='c-00']; the same helper serves both
    // lists because the list name is the item name plus "-list".
    auto position_of = [](const std::string &list, const std::string &name) {
        const std::string xpath = "/profile/" + list + "-list/" + list + "[name='" + name + "']";
        return mgmtapi_get_position(0, xpath.c_str());
    };
    auto split = [](const std::string &joined) {
        std::vector<std::string> out;
        std::stringstream in(joined);
        for (std::string name; std::getline(in, name, ',');) out.push_back(name);
        return out;
    };
    auto expect_positions = [&](const char *list, const std::string &names) {
        const std::vector<std::string> order = split(names);
        // Of six items the first gives 1 and the fifth gives 5, but the last gives -1 instead of
        // 6.
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(position_of(list, order[i]), i + 1 == order.size() ? -1 : static_cast<int>(i) + 1)
                << list << " " << order[i];
    };
    // Both lists' orders built before the sort, as a placement builds them.
    EXPECT_EQ(position_of("abs-policy", "d"), 2);
    EXPECT_EQ(position_of("policy", "c-00"), 4);
    std::string anchor;
    // The answer on the unsorted list does not matter; the call is made so that the placement has
    // read the lists before the sort changes them.
    ASSERT_TRUE(place(plain("a2", "p80"), &anchor).has_value());

    ASSERT_EQ(sort(), 0) << messages();
    ASSERT_EQ(abs_order(), "a,b,c,d,to-host,e");
    expect_positions("abs-policy", abs_order());
    expect_positions("policy", entry_order());
    // a2 has the same service as a, b and c, so the name decides and it belongs between a and b.
    EXPECT_EQ(place(plain("a2", "p80"), &anchor), std::optional<std::string>("b-00"));
    EXPECT_EQ(anchor, "b");

    // Positions count from 1: a-00 leaves the first place for the fifth and the four entries
    // between move up. The second move goes the other way, from the last place to the front, so
    // both directions of shifting are covered.
    ASSERT_EQ(mgmtapi_move(0, "/profile/policy-list", 1, 5), 0) << messages();
    ASSERT_EQ(entry_order(), "b-00,c-00,d-00,to-host-00,a-00,e-00");
    expect_positions("policy", entry_order());
    ASSERT_EQ(mgmtapi_move(0, "/profile/policy-list", 6, 1), 0) << messages();
    ASSERT_EQ(entry_order(), "e-00,b-00,c-00,d-00,to-host-00,a-00");
    expect_positions("policy", entry_order());
}

TEST_F(PolicySort, WithAutomaticOrderingOffOnlyTwoBuiltInsArePlaced) {
    // The setting is read as a number, so the hexadecimal spelling of zero switches ordering off
    // as well.
    for (const char *off : {"0", "0x0"}) {
        SCOPED_TRACE(off);
        open_with(config_objects() + lists({plain("a", "tcp-any"), builtin("Unhandled Internal Packet")}),
                  std::string("<misc-global-setting><auto-order-enabled>") + off +
                 "</auto-order-enabled></misc-global-setting>");
        std::string anchor;
        // With ordering on, this policy would go before "a", as the last check of the test shows.
        // Here there is no place to report, while Any From Kelbryn still gets one.
        EXPECT_FALSE(place(plain("narrow"), &anchor).has_value());
        EXPECT_EQ(place(builtin("Any From Kelbryn"), &anchor), std::optional<std::string>("a-00"));
        EXPECT_EQ(anchor, "a");
    }
    open_with(config_objects() + lists({plain("a", "tcp-any")}),
              "<misc-global-setting><auto-order-enabled>1</auto-order-enabled></misc-global-setting>");
    std::string anchor;
    EXPECT_EQ(place(plain("narrow"), &anchor), std::optional<std::string>("a-00"));
}

}  // namespace
