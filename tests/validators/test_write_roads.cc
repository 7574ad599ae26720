// One change judged alike on every road that writes it: an add, an insert
// before a sibling, an update-or-add and an item update.
#include <functional>
#include <string>
#include <vector>

#include "../core/abs_fixture.h"
#include "../core/markup_helpers.h"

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

enum road { ADD, INSERT, UPDATE_ADD, ITEM_UPDATE };
const char *const kRoadNames[] = {"add", "insert", "update-or-add", "item update"};

}  // namespace

class WriteRoadsTest : public AbsObjectTest {
protected:
    void open_row(const row &r) {
        const std::string tag = std::string(r.list).substr(0, std::string(r.list).size() - 5);
        tag_ = tag;
        list_ = std::string("/profile/") + r.list;
        open("<" + std::string(r.list) + ">" + r.item("one", false) + r.item("two", false) + "</" + r.list + ">");
    }
    std::string item_xpath(const std::string &name) { return list_ + "/" + tag_ + "[name='" + name + "']"; }

    // The road's answer for the refused change.
    int write(road how, const row &r) {
        switch (how) {
        case ADD: return mgmtapi_add(0, list_.c_str(), r.item("new", true).c_str(), -1);
        case INSERT: return mgmtapi_insert(0, item_xpath("two").c_str(), r.item("new", true).c_str());
        case UPDATE_ADD: return mgmtapi_update_add(0, item_xpath("new").c_str(), r.item("new", true).c_str());
        case ITEM_UPDATE: return mgmtapi_update(0, item_xpath("two").c_str(), r.item("two", true).c_str());
        }
        return 0;
    }

    std::string tag_, list_;
};

TEST_F(WriteRoadsTest, EveryRoadRefusesWhatAnAddRefuses) {
    for (const row &r : kRows) {
        for (road how : {ADD, INSERT, UPDATE_ADD, ITEM_UPDATE}) {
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

