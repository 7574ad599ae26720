// The IPS, global-settings and logon-banner handlers.
#include "abs_fixture.h"
#include "policy_lists.h"

namespace {

using namespace policy_lists;

const char *const kGlobal = "/profile/system-parameters/misc-global-setting";

// An empty argument leaves its element out altogether: global("1", "") carries auto-order-enabled
// but no control-hostout-traffic, and global("", "") carries neither. The three fixed elements are
// in each result.
std::string global(const std::string &auto_order, const std::string &hostout) {
    std::string body = "<syn-checking-enable>1</syn-checking-enable><qos-enable>0</qos-enable>"
                       "<log-in-out-broadcast>0</log-in-out-broadcast>";
    if (!auto_order.empty()) body += el("auto-order-enabled", auto_order);
    if (!hostout.empty()) body += el("control-hostout-traffic", hostout);
    return el("misc-global-setting", body);
}

// The objects of the policies, with the appliance's own alias that the
// built-in policy names.
std::string objects() {
    std::string text = config_objects();
    // Inserting at the first closing tag makes the new alias the last entry of the alias list.
    // config_objects() has to contain that tag, since insert throws out_of_range when find returns
    // npos.
    return text.insert(text.find("</alias-list>"), alias("Kelbryn", "Any"));
}

// Starts from the built-in definition and overrides two fields: the property, 0 or 32 in these
// tests, and the source, which has to be the alias that objects() adds.
policy_def any_from(int property) {
    policy_def s = builtin("Any From Kelbryn");
    s.property = property;
    s.from = "Kelbryn";
    return s;
}

class GlobalSettings : public AbsObjectTest {
protected:
    // wide and narrow out of order, then "Any From Kelbryn".
    void open_settings(const std::string &stored, int any_from_property) {
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_EQ(start(config_with(objects() + lists({plain("wide", "tcp-any"), plain("narrow"),
                                                               any_from(any_from_property)}),
                                    stored)),
                  0);
        // Clears what the start-up may have left in the list, so later entries come from the
        // update under test.
        mgmtapi_free_errs(0);
    }
    std::string abs_order() { return names_in(saved(), kAbsNames); }
    std::string any_from_property() {
        // Selected by name and not by position, because a sort moves this policy.
        return get("/profile/abs-policy-list/abs-policy[name='Any From Kelbryn']/property/text()");
    }
};

// The stored section and any_from_before give the state to start from, `given` is what the update
// sends, and the two last fields are the expected result.
struct switch_case {
    const char *what;
    std::string stored;
    int any_from_before;
    std::string given;
    const char *property_after;
    const char *order_after;
};

TEST_F(GlobalSettings, SwitchesSortOrKeepTheOrder) {
    // Sorted means the built-in policy first and narrow ahead of wide; kept is the order in which
    // open_settings() stores them.
    const char *const sorted = "Any From Kelbryn,narrow,wide";
    const char *const kept = "wide,narrow,Any From Kelbryn";
    const switch_case cases[] = {
        {"hostout off with automatic ordering on: built-in again, all sorted", global("1", "1"), 0, global("1", "0"),
         "32", sorted},
        {"automatic ordering switched on: all sorted", global("0", "0"), 32, global("1", "0"), "32", sorted},
        {"a stored 0x0 reads as off", global("0x0", ""), 32, global("1", ""), "32", sorted},
        {"a stored 010 reads as on: nothing changes", global("010", ""), 32, global("1", ""), "32", kept},
        {"automatic ordering kept off", global("0", ""), 32, global("0", ""), "32", kept},
        {"nothing switched", global("1", "0"), 32, global("", ""), "32", kept},
    };
    for (const switch_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts again from its own configuration, so a list sorted by one row is not the
        // input of the next.
        open_settings(c.stored, c.any_from_before);
        ASSERT_EQ(mgmtapi_update(0, kGlobal, c.given.c_str()), 0) << messages();
        EXPECT_EQ(any_from_property(), c.property_after);
        EXPECT_EQ(abs_order(), c.order_after);
    }
}

TEST_F(GlobalSettings, HostoutOnWithAutomaticOrderingOnMakesAnyFromAnOrdinaryPolicyInItsSlot) {
    // Ordering stays at 1 and only hostout goes from 0 to 1. That alone has to turn the property
    // from 32 to 0 and bring the policy from last place to first.
    open_settings(global("1", "0"), 32);
    ASSERT_EQ(mgmtapi_update(0, kGlobal, global("1", "1").c_str()), 0) << messages();
    EXPECT_EQ(any_from_property(), "0");
    // From the appliance, under hostout control: before the ordinary policies.
    EXPECT_EQ(abs_order(), "Any From Kelbryn,narrow,wide");
}

TEST_F(GlobalSettings, ASortInsideAFailingUpdateIsUndoneWithIt) {
    // No stored section: hostout turns on and the lists are sorted, then the
    // update finds nothing to replace and fails.
    ASSERT_EQ(start(config_with(objects() + lists({plain("wide", "tcp-any"), plain("narrow"), any_from(32)}))),
              0);
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kGlobal, global("1", "1").c_str()));
    // Without the undo the sorted order would show here, with narrow ahead of wide.
    EXPECT_EQ(abs_order(), "wide,narrow,Any From Kelbryn");
}

TEST_F(GlobalSettings, AFragmentThatDoesNotDecodeIsRefused) {
    open_settings(global("1", "0"), 32);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kGlobal, "<misc-global-setting><qos-enable>x</qos-enable>"
                                                            "</misc-global-setting>"));
}

TEST_F(GlobalSettings, AnIpsUpdateFirstMakesTheSectionPresent) {
    const std::string levels = "<threat-level><critical/><high/><medium/><low/><info/></threat-level>";
    const std::string ips = "<ips><enabled>1</enabled>" + levels + "<exceptions/></ips>";
    open("");
    ASSERT_EQ(mgmtapi_update(0, "/profile/system-parameters/ips", ips.c_str()), 0) << messages();
    // Count and value together show that there is one section and that it holds what the caller
    // sent.
    EXPECT_EQ(count("/profile/system-parameters/ips"), 1);
    EXPECT_EQ(get("/profile/system-parameters/ips/enabled/text()"), "1");
    // Present already: the update replaces it and adds nothing.
    std::string off = "<ips><enabled>0</enabled>" + levels + "<exceptions/></ips>";
    ASSERT_EQ(mgmtapi_update(0, "/profile/system-parameters/ips", off.c_str()), 0) << messages();
    EXPECT_EQ(count("/profile/system-parameters/ips"), 1);
    EXPECT_EQ(get("/profile/system-parameters/ips/enabled/text()"), "0");
}

TEST_F(GlobalSettings, ALogonBannerUpdateFirstAddsTheDefault) {
    open("");
    const char *banner =
        "<logon-banner><enable>1</enable><title>Hello</title><message>Welcome</message></logon-banner>";
    ASSERT_EQ(mgmtapi_update(0, "/profile/logon-banner", banner), 0) << messages();
    EXPECT_EQ(count("/profile/logon-banner"), 1);
    // The first predicate takes the last child element of the profile and the second keeps it only
    // if it is a logon-banner, so a banner in another place counts as 0.
    EXPECT_EQ(count("/profile/*[last()][self::logon-banner]"), 1) << "added as the last child of the profile";
    EXPECT_EQ(get("/profile/logon-banner/title/text()"), "Hello");
    EXPECT_EQ(get("/profile/logon-banner/enable/text()"), "1");
}

}  // namespace
