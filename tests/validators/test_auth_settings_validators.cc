// The authentication settings blocks through the C interface: the redirect
// URL and multiple administrator sessions, the terminal-services agents,
// the logon disclaimer and the portal page texts.
#include <vector>

#include "../core/abs_fixture.h"
#include "../core/markup_helpers.h"
#include "mgmtapi/services/policy_queries.h"

namespace {

// The first two blocks lie under system-parameters and the other two directly under the profile,
// which is why open_settings passes its markup to open() in two parts.
const char *const kGlobal = "/profile/system-parameters/auth-global-setting";
const char *const kTerminal = "/profile/system-parameters/terminal-service";
const char *const kBanner = "/profile/logon-banner";
const char *const kPortals = "/profile/auth-portal-list";

// The extra markup follows the two timeouts. With an empty string the redirect URL and the session
// switch are both absent, which is a case of its own in the tests below.
std::string global_setting(const std::string &extra) {
    return "<auth-global-setting><auth-user-timeout>7200</auth-user-timeout>"
           "<auth-user-session-timeout>0</auth-user-session-timeout>" +
           extra + "</auth-global-setting>";
}
// With this block stored and enabled, a device may not give up multiple administrator sessions;
// the same block with enabled set to 0 lifts that rule.
const std::string kCloudManaged =
    "<dxcp-client><enabled>1</enabled><client-id>c</client-id><password>p</password><server-list/></dxcp-client>";

std::string agents(int count, const std::string &last = "") {
    std::string list;
    for (int i = 0; i < count; ++i)
        list += el("agent-ip", "10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".1");
    return "<terminal-service><enabled>0</enabled><session-idle-timeout>600</session-idle-timeout><agent-ip-list>" +
           list + last + "</agent-ip-list></terminal-service>";
}

std::string banner(int enable, const std::string &fields) {
    return "<logon-banner>" + el("enable", std::to_string(enable)) + fields + "</logon-banner>";
}

// The texts are escaped so that a character such as < reaches the validator as text and does not
// break the markup. The title element is written even when empty, the message element is left out.
std::string portal(const std::string &name, const std::string &title, const std::string &message = "") {
    return "<auth-portal>" + el("name", name) + el("page-title", escaped(title)) +
           (message.empty() ? "" : el("custom-message", escaped(message))) + "</auth-portal>";
}

class AuthSettingsValidatorTest : public AbsObjectTest {
protected:
    // Multiple sessions start switched on, so a row that writes 0 is a real change. The system
    // argument adds further blocks beside the global setting.
    void open_settings(const std::string &system = "") {
        open("<logon-banner><enable>0</enable></logon-banner><auth-portal-list/>",
             global_setting("<mgmt-multi-rw-session>1</mgmt-multi-rw-session>") + system);
    }

    // The catalogue numbers recorded, in order.
    std::vector<int> numbers() {
        std::vector<int> out;
        // An error that carries a line or column is passed over, so it does not disturb the exact
        // comparison of numbers in updates().
        for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next)
            if (e->line == 0 && e->column == 0) out.push_back(e->code);
        return out;
    }

    struct row {
        const char *what;
        std::string fragment;
        // Compared as a whole and in order: {71, 599} asks for both numbers, the repeat first, and
        // a further number fails the row.
        std::vector<int> catalogue;  // empty and `text` null: accepted
        const char *text = nullptr;  // the class-8 text recorded with them
    };
    // Accepted rows are really written, so a later row starts from what the last accepted one
    // left. Refused rows must change nothing.
    void updates(const char *xpath, const std::vector<row> &rows) {
        for (const row &r : rows) {
            SCOPED_TRACE(r.what);
            mgmtapi_free_errs(0);
            if (r.catalogue.empty() && r.text == nullptr) {
                EXPECT_EQ(mgmtapi_update(0, xpath, r.fragment.c_str()), 0) << messages();
                continue;
            }
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, xpath, r.fragment.c_str()));
            EXPECT_EQ(numbers(), r.catalogue) << messages();
            if (r.text != nullptr) {
                EXPECT_TRUE(has_error(0, r.text)) << messages();
            }
        }
    }
};

const char *const kCloudText =
    "This device is managed by Arventis Command. You cannot disable the option to enable more than one Device "
    "Administrator to log in at the same time";

TEST_F(AuthSettingsValidatorTest, RedirectUrlSchemes) {
    open_settings();
    updates(kGlobal, {
        {"no redirect", global_setting(""), {}},
        {"an empty redirect", global_setting("<redirect-url></redirect-url>"), {}},
        {"http", global_setting(el("redirect-url", "http://portal.example")), {}},
        {"capital HTTPS", global_setting(el("redirect-url", "HTTPS://portal.example")), {}},
        {"ftp", global_setting(el("redirect-url", "ftp://portal.example")), {52}},
        {"no scheme", global_setting(el("redirect-url", "portal.example/https://")), {52}},
        // The scheme is judged first: the session check does not run after it.
        {"bad scheme with one session", global_setting(el("redirect-url", "ftp://x") + "<mgmt-multi-rw-session>0"
                                                                                      "</mgmt-multi-rw-session>"),
         {52}},
    });
}

TEST_F(AuthSettingsValidatorTest, CloudManagedDeviceKeepsMultipleAdministratorSessions) {
    open_settings(kCloudManaged);
    // Leaving the switch out is judged like writing 0, even though the stored value is 1: the
    // fragment is taken as the complete new block.
    updates(kGlobal, {
        {"sessions allowed", global_setting("<mgmt-multi-rw-session>1</mgmt-multi-rw-session>"), {}},
        {"sessions switched off", global_setting("<mgmt-multi-rw-session>0</mgmt-multi-rw-session>"), {510},
         kCloudText},
        {"the option left out", global_setting(""), {510}, kCloudText},
    });
}

TEST_F(AuthSettingsValidatorTest, DeviceWithoutCloudClientMayUseOneSession) {
    open_settings("<dxcp-client><enabled>0</enabled><client-id>c</client-id><password>p</password><server-list/>"
                  "</dxcp-client>");
    // The client block is stored here too, but disabled, and the same fragment that got 510 above
    // is accepted. What counts is the enabled flag, not the presence of the block.
    updates(kGlobal, {{"switched off", global_setting("<mgmt-multi-rw-session>0</mgmt-multi-rw-session>"), {}}});
}

TEST_F(AuthSettingsValidatorTest, TerminalServiceAgents) {
    open_settings();
    updates(kTerminal, {
        {"512 distinct", agents(512), {}},
        {"513 distinct", agents(513), {599}},
        {"a repeat", agents(3, el("agent-ip", "10.0.1.1")), {71}},
        {"a repeat beyond the 512th", agents(513, el("agent-ip", "10.2.12.1")), {71, 599}},
        {"none", "<terminal-service><enabled>0</enabled><session-idle-timeout>600</session-idle-timeout>"
                 "</terminal-service>", {}},
    });
}

TEST_F(AuthSettingsValidatorTest, TerminalServiceNamesTheFirstAgentRepeatedLater) {
    open_settings();
    // The order is .1, .2, .2, .1. Walking down the list, .2 is the first address seen a second
    // time, but .1 is the earliest one that comes again later, and that is the one to be named.
    const std::string fragment =
        "<terminal-service><enabled>0</enabled><session-idle-timeout>600</session-idle-timeout><agent-ip-list>" +
        el("agent-ip", "10.0.0.1") + el("agent-ip", "10.0.0.2") + el("agent-ip", "10.0.0.2") +
        el("agent-ip", "10.0.0.1") + "</agent-ip-list></terminal-service>";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kTerminal, fragment.c_str()));
    EXPECT_NE(messages().find("'10.0.0.1' already exists."), std::string::npos) << messages();
    // One repeated agent is reported, not each of them.
    EXPECT_EQ(messages().find("10.0.0.2"), std::string::npos) << messages();
}

const char *const kNoTitle =
    "Before you can enable the Logon Disclaimer feature, you must specify the Page Title text for the Logon "
    "Disclaimer dialog box.";
const char *const kNoMessage =
    "Before you can enable the Logon Disclaimer feature, you must specify the Disclaimer Message text in the Logon "
    "Disclaimer dialog box.";

TEST_F(AuthSettingsValidatorTest, LogonDisclaimer) {
    open_settings();
    // The texts are required only while the banner is enabled, and an empty element counts as a
    // missing one. The title is checked first and ends the check: with neither text given, 470 is
    // recorded without 471.
    updates(kBanner, {
        {"disabled and empty", banner(0, ""), {}},
        {"complete", banner(1, el("title", "Notice") + el("message", "Authorised use only")), {}},
        {"no title", banner(1, el("message", "Authorised use only")), {470}, kNoTitle},
        {"empty title", banner(1, "<title></title>" + el("message", "m")), {470}, kNoTitle},
        {"empty message", banner(1, el("title", "Notice") + "<message></message>"), {471}, kNoMessage},
        {"neither", banner(1, ""), {470}, kNoTitle},
    });
}

TEST_F(AuthSettingsValidatorTest, PortalPageTexts) {
    open_settings();
    struct add_row {
        const char *what;
        std::string fragment;
        const char *label;  // null: accepted
    };
    // Accepted pages are stored, so they carry different names. Letters, blanks, hyphens, stops,
    // asterisks and underscores pass; a colon, an apostrophe or angle brackets do not.
    const std::vector<add_row> rows = {
        {"words, blanks, hyphens and stops", portal("a", "Guest Wi-Fi. Sign in *now*_"), nullptr},
        {"empty texts", portal("b", ""), nullptr},
        {"a colon in the title", portal("c", "Guest: sign in"), "Page Title"},
        {"an apostrophe in the title", portal("d", "Guest's page"), "Page Title"},
        {"a bad message", portal("e", "Fine", "Welcome <back>"), "Custom Message"},
        {"both bad: the title is named", portal("f", "a:b", "c:d"), "Page Title"},
    };
    for (const add_row &r : rows) {
        SCOPED_TRACE(r.what);
        mgmtapi_free_errs(0);
        if (r.label == nullptr) {
            EXPECT_EQ(mgmtapi_add(0, kPortals, r.fragment.c_str(), -1), 0) << messages();
            continue;
        }
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kPortals, r.fragment.c_str(), -1));
        // Exactly one 598 is expected even when both texts are bad.
        EXPECT_EQ(numbers(), std::vector<int>{598}) << messages();
        // Title and message share the number 598, so the label in the message is what tells them
        // apart.
        EXPECT_NE(messages().find(r.label), std::string::npos) << messages();
    }
}

TEST_F(AuthSettingsValidatorTest, PortalPageUpdatesAndDeletes) {
    open_settings();
    // The list starts out empty and the steps below address this page by name, so the test stops
    // here if it cannot be added.
    ASSERT_EQ(mgmtapi_add(0, kPortals, portal("guest", "Guest").c_str(), -1), 0) << messages();
    const char *page = "/profile/auth-portal-list/auth-portal[name='guest']";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, page, portal("guest", "Guest | sign in").c_str()));
    EXPECT_TRUE(has_code(0, 598)) << messages();
    EXPECT_EQ(mgmtapi_update(0, page, portal("guest", "Guest sign-in").c_str()), 0) << messages();
    // A whole list is checked page by page.
    const std::string bad_list = "<auth-portal-list>" + portal("guest", "Fine") + portal("other", "Not:fine") +
                                 "</auth-portal-list>";
    // The good page does not save the list: one bad title refuses the whole replacement.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kPortals, bad_list.c_str()));
    EXPECT_TRUE(has_code(0, 598)) << messages();
    const std::string list = "<auth-portal-list>" + portal("guest", "Fine") + "</auth-portal-list>";
    EXPECT_EQ(mgmtapi_update(0, kPortals, list.c_str()), 0) << messages();
    // A page is never deleted.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, page));
    EXPECT_EQ(count(page), 1);
}

// Without the section the switch is refused either way, with no reason of
// its own, and nothing is written.
TEST_F(AuthSettingsValidatorTest, SessionSwitchWithoutSectionIsRefused) {
    open("<auth-portal-list/>");
    const std::string before = saved();
    // The return value is the sole sign of this refusal, since no error text is recorded with it.
    EXPECT_EQ(auth_global_setting_update(0, 0), -1) << messages();
    EXPECT_TRUE(error_texts(0).empty()) << messages();
    EXPECT_EQ(saved(), before);
    open_settings();
    // The opened configuration already has the switch at 1. It is set to 0 first, so that the
    // count at the end can be met only by the service call having written 1.
    ASSERT_EQ(mgmtapi_update(0, kGlobal, global_setting("<mgmt-multi-rw-session>0</mgmt-multi-rw-session>").c_str()),
              0)
        << messages();
    EXPECT_EQ(auth_global_setting_update(0, 1), 0) << messages();
    // The predicate matches the block only while its switch is 1, so a count of one proves the
    // stored value.
    EXPECT_EQ(count(std::string(kGlobal) + "[mgmt-multi-rw-session=1]"), 1);
}

}  // namespace
