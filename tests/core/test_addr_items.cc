// The address-item library: resolution, checks, the overlap rule and its
// sort-based list tests (against a pairwise walk), the messages, the
// builders over generated records, XML and interfaces, and the pool sources.
#include "mgmtapi/services/addr_items.h"

#include <cstring>
#include <random>
#include <tuple>
#include <utility>

#include "core_fixture.h"
#include "mgmtapi/kit/handler_kit.h"
#include "muvpn_stored.h"

namespace {

// Holds a single and a double quote, so neither kind alone can enclose it in a quoted expression.
// The interface of the same name in kInterfaces must be spelled the same way, or the zone check's
// row for it finds nothing.
const char *const kBothQuotes = "it's \"ours\"";
// The catalogue's text of 71 names what repeats.
std::string duplicate(const std::string &what) { return "'" + what + "' already exists."; }

addr_item item(int kind, const char *text, const char *end = "", int prefix = 0, const char *label = "") {
    addr_item i;
    i.kind = kind;
    i.text = text;
    i.end_text = end;
    i.prefix = prefix;
    i.label = label;
    return i;
}

// The failure is an EXPECT because ASSERT macros need a function returning void. An item that
// fails to resolve is therefore still returned, and the test goes on with it after the failure is
// recorded.
addr_item resolved(int kind, const char *text, const char *end = "", int prefix = 0, const char *label = "") {
    addr_item i = item(kind, text, end, prefix, label);
    EXPECT_EQ(addr_item_resolve(0, &i), 0) << text;
    return i;
}

// Reduces a list to what the tests compare, in list order. The kinds appear as plain numbers: 1
// host, 2 range, 3 network and 9 network text for IPv4, 5, 6 and 7 for the IPv6 host, range and
// network, 8 domain, 10 alias and 0 unknown.
std::vector<std::pair<int, std::string>> kinds_and_texts(const addr_item_list &list) {
    std::vector<std::pair<int, std::string>> out;
    for (const addr_item &i : list) out.emplace_back(i.kind, addr_item_text(&i));
    return out;
}

using pairs = std::vector<std::pair<int, std::string>>;

// The pair a report function was given.
const addr_item *g_first = nullptr;
const addr_item *g_second = nullptr;
// Counts the calls, so that a test can tell one report from none or from several.
int g_reports = 0;
// Matches the report parameter of the overlap functions. It keeps the addresses and not copies, so
// a test can check which element of a list was reported; they are good only while that list lives
// unchanged.
void remember_pair(int, const addr_item *a, const addr_item *b) {
    g_first = a;
    g_second = b;
    ++g_reports;
}

class AddrItems : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Set before any session starts, and with overwriting on, so that a value inherited from
        // the environment does not pick another schema directory.
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
        // The recorders are globals and outlive a test, so each test begins by clearing what the
        // one before it left.
        g_first = g_second = nullptr;
        g_reports = 0;
    }
    // Starts session 0 on a configuration holding the given body and system sections, then drops
    // whatever starting left in the error list, so that later checks see their own messages. A
    // failed ASSERT here ends this helper and not the calling test.
    void start_with(const std::string &body, const std::string &system = "") {
        ASSERT_EQ(start(config_with(body, system)), 0);
        mgmtapi_free_errs(0);
    }
    // The class-8 text and the catalogue entry a message left.
    void expect_message(const std::string &text, int number, const std::string &catalogue_text = "") {
        // A message leaves exactly two entries in this order: the full text under code 8, then the
        // catalogue entry under its own number. The size is asserted first because the lines below
        // index both entries.
        std::vector<std::string> texts = error_texts(0);
        std::vector<int> codes = error_codes(0);
        ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
        EXPECT_EQ(texts[0], text);
        EXPECT_EQ(codes[0], 8);
        // An empty catalogue_text means both entries read the same. The callers here pass one for
        // number 71, whose two wordings differ: "Duplicate a.example exists." against "'a.example'
        // already exists."
        EXPECT_EQ(texts[1], catalogue_text.empty() ? text : catalogue_text)
            << "the catalogue's text, with the same arguments";
        EXPECT_EQ(codes[1], number);
        // Emptying the list lets a table-driven test call this once per row. When the size
        // assertion fails this line is not reached, so the leftovers also disturb the rows that
        // follow.
        mgmtapi_free_errs(0);
    }
};

// ---- Resolution and checks ---------------------------------------------------------

TEST_F(AddrItems, ItemsResolveToNumbersByKind) {
    struct {
        addr_item in;
        int answer;
        uint32_t start, end;
        int prefix;
    } cases[] = {
        {item(ADDR_NETWORK, "10.0.0.0", "", 24), 0, 0x0A000000, 0x0A0000FF, 24},
        {item(ADDR_NETWORK, "10.0.0.7", "", 24), 0, 0x0A000000, 0x0A0000FF, 24},
        {item(ADDR_NETWORK, "10.0.0.0", "", 32), 0, 0x0A000000, 0, 32},
        {item(ADDR_NETWORK_TEXT, "10.0.0.0/0x18"), 0, 0x0A000000, 0x0A0000FF, 24},
        {item(ADDR_NETWORK_TEXT, "10.0.0.0/24"), 0, 0x0A000000, 0x0A0000FF, 24},
        {item(ADDR_NETWORK_TEXT, "10.0.0.0"), -1, 0, 0, 0},
        {item(ADDR_HOST, "192.168.1.2"), 0, 0xC0A80102, 0, 0},
        {item(ADDR_HOST, ""), 0, 0xFFFFFFFF, 0, 0},
        {item(ADDR_RANGE, "10.0.0.9", "10.0.0.1"), 0, 0x0A000009, 0x0A000001, 0},
    };
    // Taken by plain reference because resolving writes the numbers into the row's own item, which
    // the lines below then read.
    for (auto &c : cases) {
        SCOPED_TRACE(c.in.text);
        EXPECT_EQ(addr_item_resolve(0, &c.in), c.answer);
        // After a refusal the numbers are not compared, so the zeros in that row are mere fillers.
        if (c.answer != 0) continue;
        EXPECT_EQ(c.in.v4_start, c.start);
        EXPECT_EQ(c.in.v4_end, c.end);
        EXPECT_EQ(c.in.prefix, c.prefix);
    }

    // These rows test the answer alone. An IPv6 network needs a slash and a prefix of at most 128,
    // so the text without one and the /200 both fail. In a range a bad end is enough to fail the
    // item. Domains and aliases resolve without being addresses.
    struct {
        addr_item in;
        int answer;
    } v6[] = {
        {item(ADDR_HOST6, "::1"), 0},
        {item(ADDR_HOST6, "2001:db8::zz"), -1},
        {item(ADDR_RANGE6, "2001:db8::1", "bad"), -1},
        {item(ADDR_NETWORK6, "2001:db8::"), -1},
        {item(ADDR_NETWORK6, "2001:db8::1/200"), -1},
        {item(ADDR_DOMAIN, "example.com"), 0},
        {item(ADDR_ALIAS, "Any"), 0},
    };
    for (auto &c : v6) EXPECT_EQ(addr_item_resolve(0, &c.in), c.answer) << c.in.text;

    // A /120 leaves the low 8 of the 128 bits to hosts, so ::1234 spans ::1200 to ::12ff. The two
    // hosts are resolved to obtain those bounds in the same 16-byte form.
    addr_item net = resolved(ADDR_NETWORK6, "2001:db8::1234/120");
    addr_item low = resolved(ADDR_HOST6, "2001:db8::1200"), high = resolved(ADDR_HOST6, "2001:db8::12ff");
    EXPECT_EQ(std::memcmp(net.start.addr, low.start.addr, 16), 0) << "masked to its prefix";
    EXPECT_EQ(std::memcmp(net.end.addr, high.start.addr, 16), 0) << "its host bits set";
}

// A session is started because the messages are read back from its error list. Each row either
// passes with an empty list or leaves one message with its number.
TEST_F(AddrItems, ChecksRefuseDownwardRangesAndHostBitsWithTheirMessages) {
    start_with("");
    struct {
        addr_item in;
        const char *message;  // nullptr: accepted
        int number;
    } cases[] = {
        {item(ADDR_NETWORK, "10.0.0.1", "", 24), "IP address 10.0.0.1/24 is not a valid IPv4 network address.", 90},
        {item(ADDR_NETWORK, "10.0.0.1", "", 32), nullptr, 0},
        {item(ADDR_NETWORK, "10.0.0.0", "", 31), nullptr, 0},  // /31 networks are networks
        {item(ADDR_NETWORK, "10.0.0.1", "", 31), "IP address 10.0.0.1/31 is not a valid IPv4 network address.", 90},
        {item(ADDR_NETWORK, "10.0.0.0", "", 8), nullptr, 0},
        {item(ADDR_NETWORK_TEXT, "10.0.0.1/24"), "IP address 10.0.0.1/24 is not a valid IPv4 network address.", 90},
        {item(ADDR_NETWORK_TEXT, "10.0.0.2/31"), nullptr, 0},
        {item(ADDR_NETWORK_TEXT, "10.0.0.9/32"), nullptr, 0},
        {item(ADDR_RANGE, "10.0.0.5", "10.0.0.5"), "The start '10.0.0.5' must be lower than the end '10.0.0.5'", 104},
        {item(ADDR_RANGE, "10.0.0.1", "10.0.0.5"), nullptr, 0},
        {item(ADDR_RANGE6, "2001:db8::9", "2001:db8::1"),
         "The start '2001:db8::9' must be lower than the end '2001:db8::1'", 104},
        {item(ADDR_RANGE6, "2001:db8::1", "2001:db8::9"), nullptr, 0},
        {item(ADDR_HOST, "10.0.0.1"), nullptr, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(addr_item_text(&c.in));
        // Resolving must succeed for each row, refused ones included, so that a -1 below can come
        // from the check alone. The network rows show that masking during resolution does not hide
        // host bits from the check.
        ASSERT_EQ(addr_item_resolve(0, &c.in), 0);
        EXPECT_EQ(addr_item_check(0, &c.in), c.message ? -1 : 0);
        if (c.message)
            expect_message(c.message, c.number);
        else
            EXPECT_TRUE(error_texts(0).empty());
    }
    // Built with item and not resolved, since resolving this text already answers -1.
    addr_item no_slash = item(ADDR_NETWORK_TEXT, "10.0.0.0");
    EXPECT_EQ(addr_item_check(0, &no_slash), -1);
    EXPECT_TRUE(error_texts(0).empty()) << "a text that does not split fails without a message";

    // The host is good, while the range and the network would each be refused. The codes 8 and 104
    // without a 90 after them show that the walk stops at the range.
    addr_item_list list = {resolved(ADDR_HOST, "10.0.0.1"), resolved(ADDR_RANGE, "10.0.0.9", "10.0.0.2"),
                           resolved(ADDR_NETWORK, "10.0.0.1", "", 24)};
    EXPECT_EQ(addr_items_check(0, &list), -1);
    EXPECT_EQ(error_codes(0), (std::vector<int>{8, 104})) << "the first failure only";
}

TEST_F(AddrItems, DisplayTextsAndKindCounts) {
    // Kinds 4 and 11 have no display text even though their text field is filled, so they come out
    // as empty strings. The two domains are there for the count below.
    addr_item_list list = {item(ADDR_RANGE, "10.0.0.1", "10.0.0.9"), item(ADDR_NETWORK, "10.1.0.0", "", 16),
                           item(ADDR_DOMAIN, "a.example"), item(ADDR_DOMAIN, "b.example"), item(4, "x"),
                           item(ADDR_RANGE6, "::1", "::2"), item(11, "y")};
    EXPECT_EQ(kinds_and_texts(list), (pairs{{2, "10.0.0.1-10.0.0.9"}, {3, "10.1.0.0/16"}, {8, "a.example"},
                                            {8, "b.example"}, {4, ""}, {6, "::1-::2"}, {11, ""}}));
    // The second argument is a mask with one bit per kind: 256 is 1 << 8 and selects the two
    // domains. The next call sets bits 2 and 6 and so counts the IPv4 range and the IPv6 range
    // together.
    EXPECT_EQ(addr_items_count_kinds(&list, 256), 2);
    EXPECT_EQ(addr_items_count_kinds(&list, (1u << 2) | (1u << 6)), 2);
    char small[8];
    EXPECT_EQ(addr_item_text(small, sizeof small, &list[0]), -1) << "nothing is cut";
    EXPECT_STREQ(small, "");
    char fits[32];
    EXPECT_EQ(addr_item_text(fits, sizeof fits, &list[1]), 11);
    EXPECT_STREQ(fits, "10.1.0.0/16");
}

// ---- The overlap rule -------------------------------------------------------------------

TEST_F(AddrItems, PairsOverlapByTheRuleOfTheirKinds) {
    struct {
        addr_item a, b;
        bool overlap;
    } cases[] = {
        {resolved(ADDR_HOST, "10.0.0.1"), resolved(ADDR_NETWORK, "10.0.0.0", "", 24), true},
        {resolved(ADDR_HOST, "10.0.0.1"), resolved(ADDR_HOST6, "::1"), false},
        {resolved(ADDR_HOST, "10.0.1.1"), resolved(ADDR_NETWORK, "10.0.0.0", "", 24), false},
        {resolved(ADDR_NETWORK_TEXT, "10.0.0.128/25"), resolved(ADDR_RANGE, "10.0.0.100", "10.0.0.130"), true},
        {resolved(ADDR_RANGE, "10.0.0.100", "10.0.0.127"), resolved(ADDR_NETWORK_TEXT, "10.0.0.128/25"), false},
        // A range whose end is not above its start meets every IPv4 item.
        {resolved(ADDR_RANGE, "10.0.0.5", "10.0.0.5"), resolved(ADDR_HOST, "172.16.0.1"), true},
        {resolved(ADDR_RANGE6, "2001:db8::1", "2001:db8::ff"), resolved(ADDR_NETWORK6, "2001:db8::/120"), true},
        {resolved(ADDR_RANGE6, "2001:db8::1", "2001:db8::ff"), resolved(ADDR_NETWORK6, "2001:db8::100/120"), false},
        {resolved(ADDR_HOST6, "2001:db8::100"), resolved(ADDR_NETWORK6, "2001:db8::100/120"), true},
        {resolved(ADDR_HOST6, "2001:db8::1"), resolved(ADDR_HOST6, "2001:db8:0::1"), true},
        {resolved(ADDR_DOMAIN, "a.example"), resolved(ADDR_DOMAIN, "a.example"), true},
        {resolved(ADDR_DOMAIN, "a.example"), resolved(ADDR_DOMAIN, "A.example"), false},
        {resolved(ADDR_ALIAS, "Any"), resolved(ADDR_ALIAS, "Any"), false},
        {resolved(ADDR_UNKNOWN, ""), resolved(ADDR_UNKNOWN, ""), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(addr_item_text(&c.a) + " / " + addr_item_text(&c.b));
        // A null report function is allowed and gives the bare answer, -1 for an overlap and 0 for
        // none.
        EXPECT_EQ(addr_item_overlap(0, &c.a, &c.b, nullptr), c.overlap ? -1 : 0);
        EXPECT_EQ(addr_item_overlap(0, &c.b, &c.a, nullptr), c.overlap ? -1 : 0) << "symmetric";
    }
    g_reports = 0;
    // The report gets the caller's own pointers in argument order, so g_first must be the very
    // item passed first and not an equal copy.
    EXPECT_EQ(addr_item_overlap(0, &cases[0].a, &cases[0].b, remember_pair), -1);
    EXPECT_EQ(g_reports, 1);
    EXPECT_EQ(g_first, &cases[0].a);
}

// A list of random items over a small address space, so that pairs collide.
addr_item_list random_list(std::mt19937 &rng, size_t size, bool with_irregular) {
    // Takes the engine's output modulo n, giving 0 to n - 1. n must be above zero, and the slight
    // bias of the remainder does not matter here.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    addr_item_list list;
    for (size_t k = 0; k < size; ++k) {
        std::string a = "10.0." + std::to_string(pick(4)) + "." + std::to_string(pick(256));
        std::string b = "10.0." + std::to_string(pick(4)) + "." + std::to_string(pick(256));
        // The decimal number is read as hexadecimal digits, so 390 stands for 0x390. The final
        // digit is 0 in each, which keeps the hosts 16 apart and often on a boundary of the /120
        // to /128 networks below.
        std::string x = "2001:db8::" + std::to_string(pick(40) * 10);
        std::string y = "2001:db8::" + std::to_string(pick(40) * 10);
        addr_item i;
        // Cases 0 to 7 give one kind each and 8 falls to the default, which adds aliases and
        // unknown items: entries that must not take part in an overlap. The prefixes run from 22
        // to 32 for plain networks, 24 to 32 for the text form and 120 to 128 for IPv6.
        switch (pick(9)) {
        case 0: i = item(ADDR_HOST, a.c_str()); break;
        case 1: i = item(ADDR_RANGE, a.c_str(), b.c_str()); break;
        case 2: i = item(ADDR_NETWORK, a.c_str(), "", 22 + pick(11)); break;
        case 3: i = item(ADDR_NETWORK_TEXT, (a + "/" + std::to_string(24 + pick(9))).c_str()); break;
        case 4: i = item(ADDR_HOST6, x.c_str()); break;
        case 5: i = item(ADDR_RANGE6, x.c_str(), y.c_str()); break;
        case 6: i = item(ADDR_NETWORK6, (x + "/" + std::to_string(120 + pick(9))).c_str()); break;
        case 7: i = item(ADDR_DOMAIN, ("h" + std::to_string(pick(30)) + ".example").c_str()); break;
        default: i = item(pick(2) ? ADDR_ALIAS : ADDR_UNKNOWN, "Any"); break;
        }
        if (!with_irregular && (i.kind == ADDR_RANGE || i.kind == ADDR_RANGE6) && a != b) {
            // Keep ranges upwards.
            addr_item probe = i;
            // The direction is only known from the numbers, so a copy is resolved to learn it
            // while i itself stays as built.
            addr_item_resolve(0, &probe);
            bool down = i.kind == ADDR_RANGE ? probe.v4_end <= probe.v4_start
                                             : std::memcmp(probe.start.addr, probe.end.addr, 16) > 0;
            // Swapping the texts is enough, because i has not been resolved yet; the call below
            // then fills the numbers from the new order.
            if (down) std::swap(i.text, i.end_text);
        }
        // Keeps resolved items, as the overlap functions compare numbers. A list can therefore be
        // shorter than the size asked for.
        if (addr_item_resolve(0, &i) == 0) list.push_back(i);
    }
    return list;
}

// The pairwise walk the list tests stand for.
std::pair<int, int> first_pair(const addr_item_list &a, const addr_item_list &b, bool self) {
    // Finds the pair with the lowest i, and for that i the lowest j. With self set, j starts at i
    // + 1, so an item is not compared with itself and a pair is met once. No overlap gives {-1,
    // -1}.
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = self ? i + 1 : 0; j < b.size(); ++j)
            if (addr_item_overlap(-1, &a[i], &b[j], nullptr) != 0) return {static_cast<int>(i), static_cast<int>(j)};
    return {-1, -1};
}

// The library may sort internally, but it must name the same two elements as the walk, not just
// some overlapping pair, because that pair decides the message a user sees.
TEST_F(AddrItems, SortedListTestsFindThePairThePairwiseWalkFinds) {
    // A fixed seed lets the same program repeat its rounds, so a failing round number in the trace
    // can be run again.
    std::mt19937 rng(20240917u);
    int collisions = 0;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        // In a third of the rounds downward ranges are let through. Such a range meets each IPv4
        // item, so the sorted tests must handle it apart from ordinary intervals; in all rounds it
        // would leave few lists without an overlap.
        bool irregular = round % 3 == 0;
        // The first 300 rounds use 1 to 12 items, where many lists have no overlap, and the later
        // ones 1 to 60, where most pairs of neighbours are crowded together.
        size_t size = 1 + rng() % (round < 300 ? 12 : 60);
        addr_item_list a = random_list(rng, size, irregular), b = random_list(rng, size, irregular);

        std::pair<int, int> expected = first_pair(a, a, true);
        g_first = g_second = nullptr;
        g_reports = 0;
        EXPECT_EQ(addr_list_self_overlap(-1, &a, remember_pair), expected.first < 0 ? 0 : -1);
        if (expected.first >= 0) {
            ++collisions;
            EXPECT_EQ(g_reports, 1);
            // Pointers are compared, not contents, so an equal item elsewhere in the list does not
            // pass for the right one.
            EXPECT_EQ(g_first, &a[static_cast<size_t>(expected.first)]);
            EXPECT_EQ(g_second, &a[static_cast<size_t>(expected.second)]);
        } else {
            EXPECT_EQ(g_reports, 0);
        }

        // The same check across two lists: here j starts at 0, and the reported items must come
        // from a and b in that order.
        expected = first_pair(a, b, false);
        g_first = g_second = nullptr;
        g_reports = 0;
        EXPECT_EQ(addr_lists_overlap(-1, &a, &b, remember_pair), expected.first < 0 ? 0 : -1);
        if (expected.first >= 0) {
            EXPECT_EQ(g_first, &a[static_cast<size_t>(expected.first)]);
            EXPECT_EQ(g_second, &b[static_cast<size_t>(expected.second)]);
        }
    }
    // Only the single-list half of each round is counted. The two bounds keep a change to the
    // generator from quietly leaving one of the outcomes nearly untested.
    EXPECT_GT(collisions, 100) << "the lists must collide often enough to test the pair";
    EXPECT_GT(600 - collisions, 100) << "and be apart often enough";
    // A missing list is a failure in itself and answers -1, while two empty lists are valid input
    // and do not overlap.
    EXPECT_EQ(addr_list_self_overlap(0, nullptr, nullptr), -1);
    addr_item_list empty;
    EXPECT_EQ(addr_lists_overlap(0, &empty, nullptr, nullptr), -1);
    EXPECT_EQ(addr_lists_overlap(0, &empty, &empty, nullptr), 0);
}

// Repeats are found by position: a.example returns at index 3 and b.example at index 4, so the
// first repeat is list[3]. The host between them plays no part.
TEST_F(AddrItems, RepeatedDomainsAreDuplicates) {
    start_with("");
    addr_item_list list = {resolved(ADDR_DOMAIN, "a.example"), resolved(ADDR_HOST, "10.0.0.1"),
                           resolved(ADDR_DOMAIN, "b.example"), resolved(ADDR_DOMAIN, "a.example"),
                           resolved(ADDR_DOMAIN, "b.example")};
    EXPECT_EQ(addr_list_fqdn_duplicates(0, &list, remember_pair), -1);
    EXPECT_EQ(g_first, &list[3]);
    EXPECT_EQ(g_second, &list[3]) << "the repeating item as both arguments";
    // The repeating item is passed as both arguments, so the ordinary overlap report sees two
    // equal items and words it as a duplicate.
    EXPECT_EQ(addr_list_fqdn_duplicates(0, &list, addr_items_overlap_report), -1);
    expect_message("Duplicate a.example exists.", 71, duplicate("a.example"));
    // Leaves a.example, the host and b.example, which no longer repeat anything.
    list.erase(list.begin() + 3, list.end());
    EXPECT_EQ(addr_list_domain_duplicates(0, &list, addr_items_overlap_report), 0);
    EXPECT_TRUE(error_texts(0).empty());
}

// ---- Messages ----------------------------------------------------------------------

TEST_F(AddrItems, OverlapMessagesNameRangesHostsAndSources) {
    start_with("");
    // The final argument is the label naming where an item comes from. One report prints the
    // addresses alone and the others add the labels, so the rows below use different sources.
    addr_item range = resolved(ADDR_RANGE, "10.0.0.1", "10.0.0.9", 0, "SSL VPN pool");
    addr_item range2 = resolved(ADDR_RANGE, "10.0.0.5", "10.0.0.20", 0, "SSL VPN pool");
    addr_item net = resolved(ADDR_NETWORK, "10.0.0.0", "", 24, "L2TP pool");
    addr_item host = resolved(ADDR_HOST, "10.0.0.1", "", 0, "IKEv2 pool");
    addr_item host2 = resolved(ADDR_HOST, "10.0.0.1", "", 0, "IKEv2 pool");
    addr_item host6 = resolved(ADDR_HOST6, "::1", "", 0, "");
    // For addr_items_overlap_report the number follows which side is a range: 194 both, 193 the
    // first, 192 the second, 191 neither, and 71 for equal hosts. The reports that print labels
    // use 151 for an overlap. An empty label still leaves its blank, hence "::1  overlaps" with
    // two spaces.
    struct {
        void (*report)(int, const addr_item *, const addr_item *);
        const addr_item *a, *b;
        const char *text;
        int number;
        std::string catalogue_text = "";
    } cases[] = {
        {addr_items_overlap_report, &range, &range2, "Range(10.0.0.1-10.0.0.9) overlaps with range(10.0.0.5-10.0.0.20).", 194},
        {addr_items_overlap_report, &range, &net, "Range(10.0.0.1-10.0.0.9) overlaps with 10.0.0.0/24.", 193},
        {addr_items_overlap_report, &net, &range, "10.0.0.0/24 overlaps with range(10.0.0.1-10.0.0.9).", 192},
        {addr_items_overlap_report, &host, &host2, "Duplicate 10.0.0.1 exists.", 71, duplicate("10.0.0.1")},
        {addr_items_overlap_report, &host6, &host6, "Duplicate ::1 exists.", 71, duplicate("::1")},
        {addr_items_overlap_report, &host, &net, "10.0.0.1 overlaps with 10.0.0.0/24.", 191},
        {addr_item_overlap_report, &host, &net, "The 10.0.0.1 IKEv2 pool overlaps with the 10.0.0.0/24 L2TP pool.", 151},
        {addr_item_overlap_report, &host6, &host, "The ::1  overlaps with the 10.0.0.1 IKEv2 pool.", 151},
        {addr_item_overlap_or_duplicate_report, &range, &range2,
         "The 10.0.0.1-10.0.0.9 SSL VPN pool overlaps with the 10.0.0.5-10.0.0.20 SSL VPN pool.", 151},
        {addr_item_overlap_or_duplicate_report, &host, &net,
         "The 10.0.0.1 IKEv2 pool overlaps with the 10.0.0.0/24 L2TP pool.", 151},
        {addr_item_overlap_or_duplicate_report, &host6, &host6, "The ::1  overlaps with the ::1 .", 151},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        c.report(0, c.a, c.b);
        expect_message(c.text, c.number, c.catalogue_text);
    }
    // A duplicate names its source; the catalogue takes both as one argument.
    addr_item_overlap_or_duplicate_report(0, &host, &host2);
    EXPECT_EQ(error_texts(0), (std::vector<std::string>{"Duplicate IKEv2 pool 10.0.0.1 exists.", duplicate("IKEv2 pool 10.0.0.1")}));
    EXPECT_EQ(error_codes(0), (std::vector<int>{8, 71}));
}

// ---- Builders over generated records --------------------------------------------------------

template <typename R>
struct decoded {
    // Decodes the text into a record that this object owns, so a pointer from record.get() is good
    // only as long as the object. An EXPECT is used because a constructor cannot hold an ASSERT;
    // the XML is printed when decoding fails.
    decoded(const kit::binding_ops &ops, const char *root, const std::string &xml) : record(ops, root) {
        EXPECT_EQ(record.decode(xml), 0) << xml;
    }
    kit::record<R> record;
};

// The stored type codes are not the item kinds, and networks and ranges trade places: type 2
// becomes kind 3 and type 3 becomes kind 2, and in the same way 6 becomes 7 and 7 becomes 6.
// Passing a code straight through as a kind would swap the two.
TEST_F(AddrItems, AddressGroupMembersFollowTheirTypeCodes) {
    start_with("");
    decoded<Address_Group_Type> group(
        KIT_BINDING(address_group), "address-group",
        "<address-group><name>g</name><addr-group-member>"
        "<member><type>1</type><host-ip-addr>10.0.0.1</host-ip-addr></member>"
        "<member><type>2</type><ip-network-addr>10.1.0.0</ip-network-addr><ip-mask>255.255.0.0</ip-mask></member>"
        "<member><type>3</type><start-ip-addr>10.2.0.1</start-ip-addr><end-ip-addr>10.2.0.9</end-ip-addr></member>"
        "<member><type>5</type><host-ip6-addr>2001:db8::1</host-ip6-addr></member>"
        "<member><type>6</type><ip6-network-addr>2001:db8:1::/48</ip6-network-addr></member>"
        "<member><type>7</type><start-ip6-addr>2001:db8:2::1</start-ip6-addr><end-ip6-addr>2001:db8:2::9</end-ip6-addr>"
        "</member><member><type>8</type><domain>www.example.com</domain></member>"
        "<member><type>2</type><start-ip-addr>10.3.0.1</start-ip-addr><end-ip-addr>10.3.0.9</end-ip-addr></member>"
        "</addr-group-member></address-group>");
    addr_item_list list;
    ASSERT_EQ(addr_items_from_dual_stack_list(0, group.record.get(), &list, "PPTP pool"), 0);
    EXPECT_EQ(kinds_and_texts(list),
              (pairs{{1, "10.0.0.1"}, {3, "10.1.0.0/16"}, {2, "10.2.0.1-10.2.0.9"}, {5, "2001:db8::1"},
                     {7, "2001:db8:1::/48"}, {6, "2001:db8:2::1-2001:db8:2::9"}, {0, ""}, {0, ""}}))
        << "a member whose address is not the one its type names is unknown";
    EXPECT_EQ(list[1].v4_end, 0x0A01FFFFu);
    EXPECT_EQ(list[0].label, "PPTP pool");

    decoded<Address_Group_Type> empty(KIT_BINDING(address_group), "address-group",
                                      "<address-group><name>e</name></address-group>");
    EXPECT_EQ(addr_items_from_dual_stack_list(0, empty.record.get(), &list, "x"), 0);
    EXPECT_EQ(list.size(), 8u) << "no members: nothing added";

    // The first member is good and the second does not resolve. The list still holds the 8 items
    // of the first group here, so the check below also shows that earlier content is lost on a
    // failure.
    decoded<Address_Group_Type> bad(KIT_BINDING(address_group), "address-group",
                                    "<address-group><name>b</name><addr-group-member>"
                                    "<member><type>1</type><host-ip-addr>10.0.0.1</host-ip-addr></member>"
                                    "<member><type>5</type><host-ip6-addr>lan|2001:db8::1</host-ip6-addr></member>"
                                    "</addr-group-member></address-group>");
    EXPECT_EQ(addr_items_from_dual_stack_list(0, bad.record.get(), &list, "x"), -1);
    EXPECT_TRUE(list.empty()) << "a failure clears the whole list";
}

TEST_F(AddrItems, VpnPoolEntriesBecomeItems) {
    start_with("");
    // These entries have no type code; the address elements present decide the kind. The expected
    // list holds one item for each of the six forms, in document order.
    decoded<Muvpn_Virtual_Address_List_Type> muvpn(
        KIT_BINDING(virtual_address_list), "virtual-address-list",
        "<virtual-address-list><virtual-address><host-ip-addr>10.0.0.1</host-ip-addr></virtual-address>"
        "<virtual-address><start-ip-addr>10.0.0.2</start-ip-addr><end-ip-addr>10.0.0.8</end-ip-addr></virtual-address>"
        "<virtual-address><ip-network-addr>10.1.0.0</ip-network-addr><ip-mask>255.255.255.0</ip-mask>"
        "</virtual-address><virtual-address><host-ip6-addr>2001:db8::1</host-ip6-addr></virtual-address>"
        "<virtual-address><start-ip6-addr>2001:db8::2</start-ip6-addr><end-ip6-addr>2001:db8::8</end-ip6-addr>"
        "</virtual-address><virtual-address><ip6-network-addr>2001:db8:1::/64</ip6-network-addr></virtual-address>"
        "</virtual-address-list>");
    decoded<Virtual_Addr_List_Type> l2tp(
        KIT_BINDING(Virtual_Addr_List_Type), "virtual-addr-list",
        "<virtual-addr-list><virtual-addr><host-ip-addr>10.2.0.1</host-ip-addr></virtual-addr>"
        "<virtual-addr><start-ip-addr>10.2.0.2</start-ip-addr><end-ip-addr>10.2.0.9</end-ip-addr></virtual-addr>"
        "<virtual-addr><network-ip-addr>10.3.0.0/0x10</network-ip-addr></virtual-addr></virtual-addr-list>");
    decoded<Sslvpn_Type_peer_pool_list> ssl(
        KIT_BINDING(sslvpn_pool_list), "pool-list",
        "<pool-list><pool><network>192.168.113.0</network><netmask>255.255.255.0</netmask></pool>"
        "<pool><start-ip>192.168.114.1</start-ip><end-ip>192.168.114.9</end-ip></pool></pool-list>");
    // An empty ip element must be dropped before it becomes an item, because an empty host text
    // resolves without failing, to 0xFFFFFFFF.
    decoded<Ike_Policy_Type_local_cert_gen_cert_id_ip_list> gateway(
        KIT_BINDING(Ike_Policy_Type_local_cert_gen_cert_id_ip_list), "ip-list",
        "<ip-list><ip>203.0.113.1</ip><ip/><ip>203.0.113.2</ip><ip6>2001:db8::5</ip6></ip-list>");
    decoded<Resource_Addr_List_Type> resources(
        KIT_BINDING(Resource_Addr_List_Type), "resource-addr-list",
        "<resource-addr-list><resource-addr><ip-network-addr>0.0.0.0/0</ip-network-addr></resource-addr>"
        "<resource-addr><ip-network-addr>10.9.0.0/16</ip-network-addr></resource-addr>"
        "<resource-addr><ip-network-addr>2001:db8:9::/48</ip-network-addr></resource-addr>"
        "<resource-addr><host-ip-addr>10.8.0.1</host-ip-addr></resource-addr>"
        "<resource-addr><alias-addr>Any-Trusted</alias-addr></resource-addr>"
        "<resource-addr><host-ip6-addr>2001:db8::7</host-ip6-addr></resource-addr>"
        "<resource-addr><ip6-network-addr>::/0</ip6-network-addr></resource-addr>"
        "<resource-addr><ip6-network-addr>2001:db8:8::/48</ip6-network-addr></resource-addr></resource-addr-list>");

    addr_item_list list;
    ASSERT_EQ(addr_items_from_member_list(0, muvpn.record.get(), &list, "Mobile VPN with IPsec"), 0);
    EXPECT_EQ(kinds_and_texts(list), (pairs{{1, "10.0.0.1"}, {2, "10.0.0.2-10.0.0.8"}, {3, "10.1.0.0/24"},
                                            {5, "2001:db8::1"}, {6, "2001:db8::2-2001:db8::8"}, {7, "2001:db8:1::/64"}}));
    // Cleared between builders so that each comparison sees the items of one builder.
    list.clear();
    ASSERT_EQ(addr_items_from_host_range_list(0, l2tp.record.get(), &list, "L2TP"), 0);
    EXPECT_EQ(kinds_and_texts(list), (pairs{{1, "10.2.0.1"}, {2, "10.2.0.2-10.2.0.9"}, {9, "10.3.0.0/0x10"}}));
    EXPECT_EQ(list[2].prefix, 16);
    list.clear();
    ASSERT_EQ(addr_items_from_pool_list(0, ssl.record.get(), &list, "SSL VPN"), 0);
    EXPECT_EQ(kinds_and_texts(list), (pairs{{3, "192.168.113.0/24"}, {2, "192.168.114.1-192.168.114.9"}}));
    list.clear();
    ASSERT_EQ(addr_items_from_gateway_addresses(0, gateway.record.get(), &list, "gateway"), 0);
    EXPECT_EQ(kinds_and_texts(list), (pairs{{1, "203.0.113.1"}, {1, "203.0.113.2"}, {5, "2001:db8::5"}}))
        << "empty texts are skipped";
    list.clear();
    ASSERT_EQ(addr_items_from_resources(0, resources.record.get(), &list, "resource"), 0);
    EXPECT_EQ(kinds_and_texts(list), (pairs{{9, "10.9.0.0/16"}, {7, "2001:db8:9::/48"}, {1, "10.8.0.1"},
                                            {5, "2001:db8::7"}, {7, "2001:db8:8::/48"}}))
        << "the whole address spaces and aliases add nothing";
    EXPECT_EQ(list[0].label, "resource");

    // The plus sign turns each captureless lambda into a plain function pointer. Without it the
    // lambdas would have different types and could not share one braced list.
    for (auto build : {+[](addr_item_list *l) { return addr_items_from_member_list(0, nullptr, l, "x"); },
                       +[](addr_item_list *l) { return addr_items_from_host_range_list(0, nullptr, l, "x"); },
                       +[](addr_item_list *l) { return addr_items_from_pool_list(0, nullptr, l, "x"); },
                       +[](addr_item_list *l) { return addr_items_from_gateway_addresses(0, nullptr, l, "x"); },
                       +[](addr_item_list *l) { return addr_items_from_resources(0, nullptr, l, "x"); },
                       +[](addr_item_list *l) { return addr_items_from_dual_stack_list(0, nullptr, l, "x"); }}) {
        // Starts with an item in the list, to show that a missing source empties it as well as
        // answering -1. A missing list answers -1 too.
        addr_item_list some = {item(ADDR_HOST, "10.0.0.1")};
        EXPECT_EQ(build(&some), -1);
        EXPECT_TRUE(some.empty());
        EXPECT_EQ(build(nullptr), -1);
    }
}

// ---- Items from XML ------------------------------------------------------------------------

TEST_F(AddrItems, XmlEntriesBecomeItemsWithTheirReasonLabels) {
    const char *fragment =
        "<blocked-ip-exception-list>"
        "<exception><domain>a.example</domain><reason>1</reason></exception>"
        "<exception><ip-network-addr>10.0.0.0</ip-network-addr><ip-mask>255.255.0.0</ip-mask><reason>2</reason>"
        "</exception><exception><start-ip-addr>10.1.0.1</start-ip-addr><end-ip-addr>10.1.0.9</end-ip-addr>"
        "</exception><exception><ip-network-addr>10.2.0.0</ip-network-addr><ip-mask>255.0.255.0</ip-mask>"
        "</exception><exception><host-ip6-addr>2001:db8::1</host-ip6-addr><alias>Any</alias></exception>"
        "<exception><note>none</note><host-ip-addr></host-ip-addr></exception>"
        "</blocked-ip-exception-list>";
    addr_item_list list;
    ASSERT_EQ(addr_items_from_fragment(0, fragment, "//exception", &list), 0);
    EXPECT_EQ(kinds_and_texts(list), (pairs{{8, "a.example"}, {3, "10.0.0.0/16"}, {2, "10.1.0.1-10.1.0.9"},
                                            {3, "10.2.0.0/0"}, {10, "Any"}, {0, ""}}))
        << "a later child of the same meaning replaces an earlier one; an odd mask gives 0";
    std::vector<std::string> labels;
    for (const addr_item &i : list) labels.push_back(i.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"botnet site exception", "geolocation site exception",
                                                "blocked site exception", "blocked site exception",
                                                "blocked site exception", "blocked site exception"}));

    list.clear();
    ASSERT_EQ(addr_items_from_xml_sites(0, fragment, "//exception", &list), 0);
    EXPECT_EQ(list[0].label, "") << "without the reason flag there is no label";
    list.clear();
    // The 1 turns on labels taken from the reason. The first entry has reason 1 and would be a
    // botnet exception, but the label passed in replaces that.
    ASSERT_EQ(addr_items_from_xml(0, fragment, 1, "//exception", &list, "allowed site"), 0);
    EXPECT_EQ(list[0].label, "allowed site") << "the caller's label wins";

    list.clear();
    // A path that matches nothing is a success with no items, unlike text that cannot be parsed or
    // is missing, which answers -1 below.
    EXPECT_EQ(addr_items_from_xml(0, fragment, 1, "//nothing", &list, nullptr), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(addr_items_from_xml(0, "<a><b>", 1, "//b", &list, nullptr), -1) << "not well-formed";
    EXPECT_EQ(addr_items_from_xml(0, nullptr, 1, "//b", &list, nullptr), -1);
    EXPECT_EQ(addr_items_from_xml(0,
                                  "<l><e><host-ip-addr>10.0.0.1</host-ip-addr></e><e><host-ip6-addr>zz</host-ip6-addr>"
                                  "</e><e><host-ip-addr>10.0.0.3</host-ip-addr></e></l>",
                                  0, "//e", &list, nullptr),
              -1);
    // The second entry does not resolve and the third is never reached. This differs from the
    // builders over records, which clear the list on a failure, so a caller here has to allow for
    // a partly filled list.
    EXPECT_EQ(kinds_and_texts(list), (pairs{{1, "10.0.0.1"}})) << "items made before the failure stay";
}

// ---- Interfaces ------------------------------------------------------------------------

std::string physical(const char *name, int property, const char *ip, const char *mask, const std::string &more = "") {
    // Builds an interface with one physical item. The argument more goes inside physical-if, after
    // the fixed elements, for secondary and IPv6 addresses. The name is inserted unescaped, which
    // works for quotes in element text but would not for an ampersand or a less-than sign.
    return std::string("<interface><name>") + name + "</name><if-item-list><item><item-type>1</item-type><physical-if>"
           "<if-num>1</if-num><if-property>" + std::to_string(property) + "</if-property><ip>" + ip + "</ip><netmask>" +
           mask + "</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed>"
           "<full-duplex>1</full-duplex>" + more + "</physical-if></item></if-item-list></interface>";
}

const std::string kInterfaces =
    "<interface-list>" +
    physical("lan", 1, "10.0.1.1", "255.255.255.0",
             "<secondary-ip-list><secondary-ip><ip>10.0.2.1</ip><netmask>255.255.255.0</netmask></secondary-ip>"
             "<secondary-ip><ip>0.0.0.0</ip><netmask>255.255.255.0</netmask></secondary-ip></secondary-ip-list>"
             "<ip6-if><static-addr6-list><static-addr6><ip6-addr>2001:db8:1::1/64</ip6-addr></static-addr6>"
             "<static-addr6><ip6-addr>::/0</ip6-addr></static-addr6></static-addr6-list><mtu>1500</mtu></ip6-if>") +
    physical("wan", 2, "203.0.113.1", "255.255.255.0") + physical("dmz", 3, "10.0.9.1", "0.0.0.0") +
    physical("it's \"ours\"", 8, "10.0.8.1", "255.255.255.0") +
    "<interface><name>vlan10</name><if-item-list><item><item-type>2</item-type><vlan-if><vlan-id>10</vlan-id>"
    "<member-list><member><if-num>1</if-num></member></member-list><ip>0.0.0.0</ip><netmask>255.255.255.0</netmask><vif-property>3</vif-property></vlan-if></item>"
    "</if-item-list></interface>"
    "<interface><name>br</name><if-item-list><item><item-type>6</item-type><bridge-if><member-list><member><if-num>2</if-num></member></member-list><ip>10.0.3.1</ip>"
    "<netmask>255.255.255.0</netmask><security-zone>8</security-zone></bridge-if></item></if-item-list></interface>"
    "<interface><name>lo</name><if-item-list><item><item-type>13</item-type><loopback-if><enabled>1</enabled>"
    "<ip>10.0.4.1</ip><netmask>255.255.255.255</netmask></loopback-if></item></if-item-list></interface>"
    "<interface><name>wifi</name><if-item-list><item><item-type>7</item-type><wireless-if><enable>1</enable>"
    "<if-property>2</if-property><ip>10.0.5.1</ip><netmask>255.255.255.0</netmask></wireless-if></item>"
    "</if-item-list></interface>"
    "<interface><name>bare</name></interface>"
    "</interface-list>";

TEST_F(AddrItems, InterfacesAddTheirNonExternalAddresses) {
    start_with(kInterfaces);
    addr_item_list list;
    ASSERT_EQ(addr_items_from_interface_list(0, &list, "interface"), 0) << ::testing::PrintToString(error_texts(0));
    // lan gives three items: its own address, the usable secondary and the IPv6 one. The quoted
    // interface, br and lo give one each. wan and wifi are external.
    EXPECT_EQ(kinds_and_texts(list), (pairs{{3, "10.0.1.1/24"}, {3, "10.0.2.1/24"}, {7, "2001:db8:1::1/64"},
                                            {3, "10.0.8.1/24"}, {3, "10.0.3.1/24"}, {3, "10.0.4.1/32"}}))
        << "external items, 0.0.0.0, prefix 0 and ::/0 add nothing";
    EXPECT_EQ(list[0].v4_start, 0x0A000100u);
    // A null interface counts as nothing to add and succeeds, but without a list to add to the
    // call fails.
    EXPECT_EQ(addr_items_from_interface(0, nullptr, &list, "x"), 0);
    EXPECT_EQ(addr_items_from_interface(0, nullptr, nullptr, "x"), -1);

    // The IKEv2 pool against the appliance's addresses.
    addr_item_list pool = {resolved(ADDR_RANGE, "10.0.3.100", "10.0.3.200", 0, "IKEv2 pool")};
    EXPECT_EQ(addr_lists_overlap(0, &pool, &list, addr_item_overlap_report), -1);
    EXPECT_TRUE(has_error(0, "The 10.0.3.100-10.0.3.200 IKEv2 pool overlaps with the 10.0.3.1/24 interface."));
}

TEST_F(AddrItems, TheInterfaceListMustBeReadable) {
    start_with("");
    addr_item_list list;
    // The configuration has no interface-list at all. That is a failure and not an empty result,
    // since an overlap check against no addresses would pass each pool.
    EXPECT_EQ(addr_items_from_interface_list(0, &list, "x"), -1);
    EXPECT_TRUE(has_error(0, "Failed to get interface-list for IKEv2 VIP overlap check"));
    // The first session is closed before session 0 is started again with another configuration.
    mgmtapi_close(0);
    start_with("<interface-list><interface><name>x</name><if-item-list><item><item-type>1</item-type><physical-if>"
               "<if-property>9</if-property></physical-if></item></if-item-list></interface></interface-list>");
    // The interface list's read cannot convert it, and answers nothing.
    EXPECT_NE(addr_items_from_interface_list(0, &list, "x"), 0);
    EXPECT_TRUE(has_error(0, "Failed to get interface-list for IKEv2 VIP overlap check"));
    EXPECT_TRUE(has_code(0, 99)) << "the binding's reasons in the session's list";
}

// The answer depends on the zone and not on the address: dmz passes with a zero mask and vlan10
// with 0.0.0.0. A name must match in full, so "it's" does not find the quoted interface. An
// interface that is bare or missing is refused with the same message as an external one.
TEST_F(AddrItems, OnlyTrustedCustomOrOptionalInterfacesPassTheZoneCheck) {
    start_with(kInterfaces);
    struct {
        const char *name;
        int answer;
    } cases[] = {{"lan", 0}, {"wan", -1}, {"dmz", 0}, {kBothQuotes, 0}, {"vlan10", 0},
                 {"br", 0},  {"wifi", -1}, {"bare", -1}, {"it's", -1}, {"missing", -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument is the feature's name and goes into the message as it stands.
        EXPECT_EQ(interface_zone_check(0, c.name, "DHCP relay"), c.answer);
        if (c.answer == 0) {
            EXPECT_TRUE(error_texts(0).empty());
        } else {
            expect_message(std::string("You cannot enable DHCP relay on the ") + c.name +
                               " interface because the interface must be configured as Trusted, Custom, or Optional.",
                           523);
        }
    }
}

// ---- Pool sources ----------------------------------------------------------------------

TEST_F(AddrItems, PoolsAreReadFromTheStoredVpns) {
    // The mobile VPNs as their adds store them; each pool holds one host.
    muvpn_stored::lists vpns;
    // Versions 0 and 1 are to be found by muvpn_pool_lists_get and version 2 by
    // muvpn_ikev2_pool_lists_get. The object named empty is stored without a pool and must add
    // nothing to either.
    for (auto [name, version, address] : {std::tuple{"v1", 0, "10.8.0.1"}, std::tuple{"v2", 2, "10.8.0.2"},
                                          std::tuple{"v1b", 1, "10.8.0.3"}, std::tuple{"empty", 0, ""}}) {
        muvpn_stored::object vpn;
        vpn.name = name;
        vpn.version = version;
        if (*address != '\0') vpn.pool = muvpn_stored::host(address);
        muvpn_stored::add(vpns, vpn);
    }
    // The L2TP section names its pool, and the addresses stand in the address group of that name,
    // so both must agree on "L2TP-Users_pool.1". The groups of the mobile VPNs go into the same
    // address-group-list. No system section is passed, which leaves PPTP not enabled.
    start_with("<address-group-list><address-group><name>PPTP-Users_pool</name><addr-group-member><member><type>3"
               "</type><start-ip-addr>10.5.0.1</start-ip-addr><end-ip-addr>10.5.0.9</end-ip-addr></member>"
               "</addr-group-member></address-group><address-group><name>L2TP-Users_pool.1</name><addr-group-member>"
               "<member><type>1</type><host-ip-addr>10.7.0.1</host-ip-addr></member></addr-group-member></address-group>" +
               vpns.address_groups +
               "</address-group-list>"
               "<sslvpn-list><sslvpn><enable>1</enable><peer><pool-list><pool><network>10.6.0.0</network><netmask>"
               "255.255.255.0</netmask></pool></pool-list></peer></sslvpn></sslvpn-list>"
               "<l2tp-list><l2tp><name>L2TP</name><enabled>1</enabled><bind-to-list/><ppp/>"
               "<virtual-addr-pool>L2TP-Users_pool.1</virtual-addr-pool></l2tp></l2tp-list>" +
               vpns.sections());

    kit::record<Address_Group_Type> pptp(KIT_BINDING(address_group), "address-group");
    ASSERT_EQ(pptp_pool_get(0, pptp.get()), 0);
    addr_item_list list;
    ASSERT_EQ(addr_items_from_dual_stack_list(0, pptp.get(), &list, "PPTP"), 0);
    EXPECT_EQ(kinds_and_texts(list), (pairs{{2, "10.5.0.1-10.5.0.9"}}));
    // The pool group exists and was just read, so this refusal comes from the enabled setting and
    // not from a missing pool.
    EXPECT_EQ(pptp_pool_get_if_enabled(0, pptp.get()), -1) << "PPTP is not enabled";
    EXPECT_EQ(pptp_pool_get(0, nullptr), -1);

    kit::record<Sslvpn_Type_peer_pool_list> ssl(KIT_BINDING(sslvpn_pool_list), "pool-list");
    ASSERT_EQ(sslvpn_pool_list_get(0, ssl.get()), 0);
    EXPECT_EQ(ssl->_elemList.count, 1u);

    kit::record<Abs_L2tp_Type> l2tp(KIT_BINDING(abs_l2tp), "abs-l2tp");
    ASSERT_EQ(l2tp_pool_get(0, l2tp.get()), 0);
    // Bit 5 of the presence mask tells whether the record carries a pool. It is tested before the
    // list inside the record is used.
    EXPECT_TRUE(l2tp->presence & (1u << 5)) << "its pool is present";
    list.clear();
    // The list is a part of the l2tp record and is only borrowed here, so the record must outlive
    // the call.
    ASSERT_EQ(addr_items_from_host_range_list(0, &l2tp->virtual_addr_list, &list, "L2TP"), 0);
    EXPECT_EQ(kinds_and_texts(list), (pairs{{1, "10.7.0.1"}}));

    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        kit::record<Muvpn_Virtual_Address_List_Type> pools(KIT_BINDING(virtual_address_list), "virtual-address-list");
        ASSERT_EQ(flag ? muvpn_ikev2_pool_lists_get(0, pools.get()) : muvpn_pool_lists_get(0, pools.get(), 0), 0);
        list.clear();
        ASSERT_EQ(addr_items_from_member_list(0, pools.get(), &list, "muvpn"), 0);
        pairs expected = flag ? pairs{{1, "10.8.0.2"}} : pairs{{1, "10.8.0.1"}, {1, "10.8.0.3"}};
        EXPECT_EQ(kinds_and_texts(list), expected);
    }
    EXPECT_EQ(muvpn_pool_lists_get(0, nullptr, 0), -1);
}

TEST_F(AddrItems, AbsentPoolsLeaveFreshRecords) {
    // PPTP is enabled here but its address group does not exist, the reverse of the test before.
    // Missing pools are then a success with an empty record, not a failure.
    start_with("", "<pptp><pptp-enabled>1</pptp-enabled></pptp>");
    kit::record<Address_Group_Type> pptp(KIT_BINDING(address_group), "address-group");
    // A stale value is planted on purpose: a call that answered 0 without touching the record
    // would leave the 7 and be noticed.
    pptp->presence = 7;
    ASSERT_EQ(pptp_pool_get_if_enabled(0, pptp.get()), 0);
    EXPECT_EQ(pptp->presence, 0u) << "initialised afresh";
    kit::record<Sslvpn_Type_peer_pool_list> ssl(KIT_BINDING(sslvpn_pool_list), "pool-list");
    EXPECT_EQ(sslvpn_pool_list_get(0, ssl.get()), 0);
    EXPECT_EQ(ssl->_elemList.count, 0u);
    kit::record<Abs_L2tp_Type> l2tp(KIT_BINDING(abs_l2tp), "abs-l2tp");
    EXPECT_EQ(l2tp_pool_get(0, l2tp.get()), 0);
    // The call answers 0 with or without a pool, so a caller has to look at this bit to tell the
    // two apart.
    EXPECT_FALSE(l2tp->presence & (1u << 5));
    kit::record<Muvpn_Virtual_Address_List_Type> pools(KIT_BINDING(virtual_address_list), "virtual-address-list");
    EXPECT_EQ(muvpn_pool_lists_get(0, pools.get(), 0), 0);
    EXPECT_EQ(pools->_elemList.count, 0u);
}

}  // namespace
