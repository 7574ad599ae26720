// One change judged alike on every road that writes it: an add, an insert
// before a sibling, an update-or-add, an item update, the whole list or
// configuration given back with the change, and a validation of each of
// them; the unchanged write-back passes on the roads that take it.
#include <functional>
#include <string>
#include <vector>

#include "../hooks/network_fixture.h"

namespace {

std::string schedule(const std::string &name, int from_hour, int to_hour) {
    return "<schedule>" + el("name", name) +
           "<type>0</type><schedule><member><day-of-week>1</day-of-week><period><member><on-flag>1</on-flag>" +
           el("from-hour", std::to_string(from_hour)) + "<from-min>0</from-min>" +
           el("to-hour", std::to_string(to_hour)) + "<to-min>0</to-min></member></period></member></schedule></schedule>";
}

std::string traffic(const std::string &name, long min, long max) {
    return "<traffic-mgmt>" + el("name", name) + "<bandwidth-conf><type>1</type>" +
           el("min-bandwidth", std::to_string(min)) + el("max-bandwidth", std::to_string(max)) +
           "</bandwidth-conf></traffic-mgmt>";
}

std::string auth_group(const std::string &name, const std::string &domain) {
    return "<auth-group>" + el("name", name) + "<auth-group-item><item><type>1</type>" + el("user-id", name) +
           el("auth-domain", domain) + "</item></auth-group-item></auth-group>";
}

// Every whole configuration of its release holds the global application
// action.
const std::string kGlobalAction =
    "<app-action-list><app-action><name>Global</name><property>0</property><fallthrough>Allow</fallthrough>"
    "</app-action></app-action-list>";

// A list with two stored items, and a change that its rows refuse: `bad`
// gives the item named as asked.
struct row {
    const char *what;
    const char *list;  // the list's XPath below /profile
    std::function<std::string(const std::string &name, bool bad)> item;
    int catalogue;  // the refusal's catalogue message
};

const row kRows[] = {
    {"a schedule ending before it starts", "schedule-list",
     [](const std::string &n, bool bad) { return bad ? schedule(n, 9, 8) : schedule(n, 8, 12); }, 23},
    {"a traffic action whose maximum is below its guarantee", "traffic-mgmt-list",
     [](const std::string &n, bool bad) { return bad ? traffic(n, 100, 50) : traffic(n, 50, 100); }, 438},
    {"an auth group of an unconfigured server", "auth-group-list",
     [](const std::string &n, bool bad) { return auth_group(n, bad ? "Nowhere" : "Kelbryn-DB"); }, 92},
};

enum road { ADD, INSERT, UPDATE_ADD, ITEM_UPDATE, WHOLE, VALIDATE_ADD, VALIDATE_INSERT, VALIDATE_UPDATE, VALIDATE_WHOLE };
const char *const kRoadNames[] = {"add", "insert", "update-or-add", "item update", "whole configuration",
                                  "validate an add", "validate an insert", "validate an item update",
                                  "validate a whole configuration"};

}  // namespace

class WriteRoadsTest : public AbsObjectTest {
protected:
    void open_row(const row &r) {
        const std::string tag = std::string(r.list).substr(0, std::string(r.list).size() - 5);
        tag_ = tag;
        list_ = std::string("/profile/") + r.list;
        // The sections start-up adds are its own, so that the whole
        // configuration is one its schemas take.
        ASSERT_EQ(start("<profile><for-version>12.1.0</for-version><system-parameters/><interface-list>" + net::physical("External", 0, 2) +
                        "</interface-list>" + kGlobalAction + "<" + std::string(r.list) + ">" + r.item("one", false) + r.item("two", false) + "</" +
                        r.list + "></profile>"),
                  0);
        mgmtapi_free_errs(0);
    }
    std::string item_xpath(const std::string &name) { return list_ + "/" + tag_ + "[name='" + name + "']"; }

    // The road's answer for the refused change.
    int write(road how, const row &r) {
        switch (how) {
        case ADD: return mgmtapi_add(0, list_.c_str(), r.item("new", true).c_str(), -1);
        case INSERT: return mgmtapi_insert(0, item_xpath("two").c_str(), r.item("new", true).c_str());
        case UPDATE_ADD: return mgmtapi_update_add(0, item_xpath("new").c_str(), r.item("new", true).c_str());
        case ITEM_UPDATE: return mgmtapi_update(0, item_xpath("two").c_str(), r.item("two", true).c_str());
        case WHOLE: return mgmtapi_update(0, "/profile", changed_whole(r).c_str());
        case VALIDATE_WHOLE: return mgmtapi_validate(0, "/profile", changed_whole(r).c_str());
        case VALIDATE_ADD: return mgmtapi_validate(0, list_.c_str(), r.item("new", true).c_str());
        case VALIDATE_INSERT: return mgmtapi_validate(0, item_xpath("new").c_str(), r.item("new", true).c_str());
        case VALIDATE_UPDATE: return mgmtapi_validate(0, item_xpath("two").c_str(), r.item("two", true).c_str());
        }
        return 0;
    }

    // What `read_at` reads, with `fragment` put in place of the node
    // `place` selects there, or appended to it.
    std::string read_with(const char *read_at, const std::string &place, const std::string &fragment, bool replace) {
        const std::string whole = read(read_at);
        unique_doc doc(xmlReadMemory(whole.data(), int(whole.size()), nullptr, nullptr, 0));
        unique_doc changed(xmlReadMemory(fragment.data(), int(fragment.size()), nullptr, nullptr, 0));
        if (!doc || !changed) return whole;
        xpath_select stored(doc.get(), place.c_str());
        if (stored.empty()) return whole;
        xmlNodePtr node = xmlDocCopyNode(xmlDocGetRootElement(changed.get()), doc.get(), 1);
        if (replace)
            xmlFreeNode(xmlReplaceNode(stored[0], node));
        else
            xmlAddChild(stored[0], node);
        xmlChar *text = nullptr;
        int size = 0;
        xmlDocDumpMemory(doc.get(), &text, &size);
        std::string out(reinterpret_cast<const char *>(text), size_t(size));
        xmlFree(text);
        return out;
    }
    std::string changed_whole(const row &r) { return read_with("/profile", item_xpath("two"), r.item("two", true), true); }

    std::string tag_, list_;
};

TEST_F(WriteRoadsTest, EveryRoadRefusesWhatAnAddRefuses) {
    for (const row &r : kRows) {
        for (road how : {ADD, INSERT, UPDATE_ADD, ITEM_UPDATE, WHOLE, VALIDATE_ADD, VALIDATE_INSERT, VALIDATE_UPDATE,
                          VALIDATE_WHOLE}) {
            SCOPED_TRACE(std::string(r.what) + " by " + kRoadNames[how]);
            open_row(r);
            const std::string before = saved(), log = change_log();
            EXPECT_NE(write(how, r), 0);
            EXPECT_TRUE(has_code(0, r.catalogue)) << messages();
            EXPECT_EQ(saved(), before);
            EXPECT_EQ(change_log(), log);
            mgmtapi_close(0);
        }
    }
}

// A whole list given back: as stored it passes; changed, where its rows
// judge one item, it is refused saying what is written instead, and its
// validation answers the same.
TEST_F(WriteRoadsTest, AWholeListIsTakenBackAsStoredAndAChangedOneSaysWhatToWrite) {
    for (const row &r : {kRows[0], kRows[1]}) {
        SCOPED_TRACE(r.what);
        open_row(r);
        const std::string before = saved();
        const std::string stored = "<" + std::string(r.list) + ">" + r.item("one", false) + r.item("two", false) + "</" +
                                   r.list + ">",
                          changed = "<" + std::string(r.list) + ">" + r.item("one", false) + r.item("two", true) +
                                    "</" + r.list + ">";
        EXPECT_EQ(mgmtapi_validate(0, list_.c_str(), stored.c_str()), 0) << messages();
        EXPECT_EQ(mgmtapi_update(0, list_.c_str(), stored.c_str()), 0) << messages();
        EXPECT_EQ(saved(), before);
        const std::string log = change_log();
        const std::string says = "A changed " + std::string(r.list) + " is judged item by item: write its " + tag_ +
                                 " items at their own XPaths, or its section or /profile whole";
        EXPECT_NE(mgmtapi_validate(0, list_.c_str(), changed.c_str()), 0);
        EXPECT_TRUE(has_error(0, says)) << messages();
        EXPECT_NE(mgmtapi_update(0, list_.c_str(), changed.c_str()), 0);
        EXPECT_TRUE(has_error(0, says)) << messages();
        EXPECT_EQ(saved(), before);
        EXPECT_EQ(change_log(), log);
        mgmtapi_close(0);
    }
}

// A validation tries its write and takes it back: what passes is stored by
// the write alone, an item given back as stored passes, schema errors keep
// their own answer.
TEST_F(WriteRoadsTest, AValidationLeavesNothingAndAnswersAsItsWrite) {
    const row &r = kRows[0];
    open_row(r);
    const std::string before = saved(), log = change_log();
    const struct {
        const char *what;
        std::string xpath, fragment;
        int answer;
    } cases[] = {
        {"a new item at its list", list_, r.item("new", false), 0},
        {"a new item at its own place", item_xpath("new"), r.item("new", false), 0},
        {"an item given back as stored", item_xpath("two"), r.item("two", false), 0},
        {"a second item of a stored key", list_, r.item("two", false), 1},
        {"an item its schema refuses", list_, "<schedule><name>x</name><type>nine</type></schedule>", 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mgmtapi_validate(0, c.xpath.c_str(), c.fragment.c_str()), c.answer) << messages();
        EXPECT_EQ(saved(), before);
        EXPECT_EQ(change_log(), log);
    }
}

// A whole configuration read and given back passes on both roads and
// leaves every stored byte; it changes nothing, so nothing is logged.
TEST_F(WriteRoadsTest, AWholeConfigurationGivenBackAsReadPasses) {
    for (const row &r : kRows) {
        SCOPED_TRACE(r.what);
        open_row(r);
        const std::string before = saved(), log = change_log(), whole = read("/profile");
        EXPECT_EQ(mgmtapi_validate(0, "/profile", whole.c_str()), 0) << messages();
        EXPECT_EQ(mgmtapi_update(0, "/profile", whole.c_str()), 0) << messages();
        EXPECT_EQ(saved(), before);
        EXPECT_EQ(change_log(), log);
        mgmtapi_close(0);
    }
}

// A section written at its parent or inside a whole configuration is
// judged by its own rows.
TEST_F(WriteRoadsTest, ASectionWrittenAtAnAncestorIsJudgedByItsRows) {
    const std::string ntp = "<ntp-conf><ntp-enabled>1</ntp-enabled><ntp-server-list/></ntp-conf>";
    const char *kText = "At least one NTP server is required";
    open_row(kRows[0]);
    const std::string before = saved();
    const struct {
        const char *what;
        std::function<int()> call;
    } roads[] = {
        {"an add at its parent", [&] { return mgmtapi_add(0, "/profile/system-parameters", ntp.c_str(), -1); }},
        {"the whole configuration",
         [&] {
             const std::string whole = read_with("/profile", "/profile/system-parameters", ntp, false);
             return mgmtapi_update(0, "/profile", whole.c_str());
         }},
        {"a validation of the add",
         [&] { return mgmtapi_validate(0, "/profile/system-parameters", ntp.c_str()); }},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.what);
        EXPECT_NE(road.call(), 0);
        EXPECT_TRUE(has_error(0, kText)) << messages();
        EXPECT_EQ(saved(), before);
        mgmtapi_free_errs(0);
    }
}
