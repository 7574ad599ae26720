// Manual ordering next to the built-in anchors, and the named actions.
#include "abs_fixture.h"
#include "policy_lists.h"

namespace {

using namespace policy_lists;

// Holds both kinds of quote, so policies have to be found by name without relying on either as a
// delimiter.
const char *const kQuoted = "it's \"q\"";

class ManualOrder : public AbsObjectTest {
protected:
    // A null auto_order leaves the setting out altogether, which is not the same as "0": manual
    // ordering works with "0" but is refused when the setting is missing.
    void open_order(const std::vector<policy_def> &policies, const char *auto_order = "0") {
        std::string system = auto_order ? std::string("<misc-global-setting>") + el("auto-order-enabled", auto_order) +
                                               "</misc-global-setting>"
                                         : "";
        ASSERT_EQ(start(config_with(lists(policies), system)), 0);
        mgmtapi_free_errs(0);
    }
    // Both orders are read from saved(), so the tests compare the stored lists and not just the
    // return value of the call.
    std::string abs_order() { return names_in(saved(), kAbsNames); }
    std::string entry_order() { return names_in(saved(), kEntryNames); }
};

policy_def with_entries(const std::string &name, std::vector<std::string> entries) {
    // Starts from a plain policy, which brings a single entry named after it with "-00", and
    // replaces that entry list.
    policy_def s = plain(name);
    s.entries = std::move(entries);
    return s;
}

// Yields a bare run of name elements with no element around them, one of the two forms the
// ordering call accepts; one case below wraps them to cover the other.
std::string names(std::initializer_list<std::string> list) {
    std::string out;
    for (const std::string &n : list) out += el("name", escaped(n));
    return out;
}

// Type 1 places the named policies right after "Any From Kelbryn", type 0 right before "Unhandled
// Internal Packet". The last two fields are the expected policy names and entry names, joined by
// commas.
struct manual_case {
    const char *what;
    int type;
    std::string names;
    const char *abs;
    const char *entries;
};

// Policies and their entries are two lists that move together, but only the first two entries of a
// policy follow it. When b moves to the anchor, b-00 and b-01 go along and b-02 stays put, so
// a-00, placed next, ends up between b-01 and b-02.
TEST_F(ManualOrder, PoliciesMoveNextToTheirAnchorWithTheirFirstTwoEntries) {
    const std::vector<policy_def> policies = {plain("x"), builtin("Any From Kelbryn"), plain("a"),
                                        with_entries("b", {"b-00", "b-01", "b-02"}), plain(kQuoted),
                                        builtin("Unhandled Internal Packet"), builtin("Unhandled External Packet")};
    const manual_case cases[] = {
        {"after Any From Kelbryn, in the order given", 1, names({"b", "a"}),
         "x,Any From Kelbryn,b,a,it's \"q\",Unhandled Internal Packet,Unhandled External Packet",
         "x-00,Any From Kelbryn-00,b-00,b-01,a-00,b-02,it's \"q\"-00,Unhandled Internal Packet-00,"
         "Unhandled External Packet-00"},
        {"a policy from above the anchor lands right after it", 1, names({"x", kQuoted}),
         "Any From Kelbryn,x,it's \"q\",a,b,Unhandled Internal Packet,Unhandled External Packet",
         "Any From Kelbryn-00,x-00,it's \"q\"-00,a-00,b-00,b-01,b-02,Unhandled Internal Packet-00,"
         "Unhandled External Packet-00"},
        {"before Unhandled Internal Packet", 0, names({"a", "x"}),
         "Any From Kelbryn,b,it's \"q\",a,x,Unhandled Internal Packet,Unhandled External Packet",
         "Any From Kelbryn-00,b-00,b-01,b-02,it's \"q\"-00,a-00,x-00,Unhandled Internal Packet-00,"
         "Unhandled External Packet-00"},
        {"one names element holding them", 1, "<names>" + names({"b", "a"}) + "</names>",
         "x,Any From Kelbryn,b,a,it's \"q\",Unhandled Internal Packet,Unhandled External Packet",
         "x-00,Any From Kelbryn-00,b-00,b-01,a-00,b-02,it's \"q\"-00,Unhandled Internal Packet-00,"
         "Unhandled External Packet-00"},
        {"a policy from below the anchor lands right before it", 0, names({"Unhandled External Packet"}),
         "x,Any From Kelbryn,a,b,it's \"q\",Unhandled External Packet,Unhandled Internal Packet",
         "x-00,Any From Kelbryn-00,a-00,b-00,b-01,b-02,it's \"q\"-00,Unhandled External Packet-00,"
         "Unhandled Internal Packet-00"},
    };
    for (const manual_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts again from the same order for each case, since the expected lists are worked out
        // from it and not from the previous move.
        open_order(policies);
        ASSERT_EQ(mgmtapi_manual_order_policy(0, c.names.c_str(), c.type), 0) << messages();
        EXPECT_EQ(abs_order(), c.abs);
        EXPECT_EQ(entry_order(), c.entries);
        EXPECT_NE(change_log().find("move"), std::string::npos) << "manual moves are logged";
    }
}

TEST_F(ManualOrder, ANameAsLongAsTheLimitIsNeverCut) {
    // 60 letters and three more characters make 63, the limit itself. The entry name adds "-00"
    // and reaches 66, and both must come back whole, although escaping the quotes can make the
    // text passed in longer still.
    std::string long_name(60, 'n');
    long_name += "'\"x";
    open_order({builtin("Any From Kelbryn"), plain("a"), with_entries(long_name, {long_name + "-00"})});
    ASSERT_EQ(mgmtapi_manual_order_policy(0, names({long_name}).c_str(), 1), 0) << messages();
    EXPECT_EQ(abs_order(), "Any From Kelbryn," + long_name + ",a");
    EXPECT_EQ(entry_order(), "Any From Kelbryn-00," + long_name + "-00,a-00");
}

struct refusal_case {
    const char *what;
    const char *auto_order;  // nullptr: no setting
    int type;
    std::string names;
    const char *message;
};

TEST_F(ManualOrder, RefusalsMoveNothing) {
    // The refusal must come before anything is kept, even halfway: in the "nobody" case a has a
    // valid place but must not stay moved. The column in the content message follows from the
    // text: the names element fills columns 1 to 29, so the junk starts at 30. The entity in the
    // last case would expand to a real policy name, and the document type is refused all the same.
    const refusal_case cases[] = {
        {"automatic ordering on", "1", 1, names({"a"}), "Policy auto-order flag enabled!"},
        {"no setting", nullptr, 1, names({"a"}), "Failed to get auto-order-enabled flag!"},
        {"another type", "0", 2, names({"a"}), "Unrecognized policy type for manual ordering policy."},
        {"a name that is not a policy, after one that moved", "0", 1, names({"a", "nobody", "b"}),
         "Failed to move abs-policy!"},
        {"names that are not XML", "0", 1, "<name>a</nam>", nullptr},
        {"content after the names element", "0", 1, "<names><name>a</name></names><junk/>",
         "The names of the policies to order are refused: content follows the names at line 1, column 30."},
        {"names with a document type", "0", 1, "<!DOCTYPE names [<!ENTITY e 'a'>]><names><name>&e;</name></names>",
         "The names of the policies to order are refused: they hold a document type."},
    };
    for (const refusal_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The order b, a matters: moving a next to the anchor would swap the two, so a move that
        // was not undone would show.
        open_order({builtin("Any From Kelbryn"), plain("b"), plain("a")}, c.auto_order);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_manual_order_policy(0, c.names.c_str(), c.type));
        // Without a fixed text, as for the malformed XML, it is enough that some error was
        // reported.
        if (c.message != nullptr) {
            EXPECT_TRUE(has_error(0, c.message)) << c.message << "\n" << messages();
        }
        EXPECT_FALSE(error_texts(0).empty());
    }
}

TEST_F(ManualOrder, NoNamesIsNothingToDo) {
    open_order({builtin("Any From Kelbryn"), plain("a")});
    // An empty and a null text both count as success with nothing moved, unlike a name that
    // matches no policy, which is refused.
    EXPECT_EQ(mgmtapi_manual_order_policy(0, "", 1), 0);
    EXPECT_EQ(mgmtapi_manual_order_policy(0, nullptr, 1), 0);
    EXPECT_EQ(abs_order(), "Any From Kelbryn,a");
}

TEST_F(ManualOrder, NamedActions) {
    open_order({plain("a")});
    // An unknown or null action path is passed over with 0. A known action fails when the proxy it
    // names does not exist.
    EXPECT_EQ(mgmtapi_action(0, "/proxy/unknown", "x"), 0);
    EXPECT_EQ(mgmtapi_action(0, nullptr, nullptr), 0);
    EXPECT_EQ(mgmtapi_action(0, "/proxy/enable-gav", "no-such-proxy"), -1);
    EXPECT_EQ(mgmtapi_action(0, "/proxy/disable-gav", "no-such-proxy"), -1);
}

}  // namespace
