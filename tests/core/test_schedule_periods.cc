// The time periods of a schedule: forwards, neither repeated nor overlapping
// within a day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abs_fixture.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/policy/schedule_periods.h"

namespace {

// The bounds are plain ints that go into the XML as given, so a row can hold values no clock
// shows, such as the start of -1:-1 in the "quarter hours" row.
struct span {
    int from_hour, from_min, to_hour, to_min;
};
using day = std::vector<span>;

// A day's position in the vector becomes its day-of-week, counted from 0: two inner lists give
// members 0 and 1. A day without periods still gets its member, with an empty period list.
std::string schedule(const std::vector<day> &days) {
    std::string out = "<schedule><name>s</name><type>0</type><schedule>";
    int number = 0;
    for (const day &d : days) {
        out += "<member><day-of-week>" + std::to_string(number++) + "</day-of-week><period>";
        for (const span &p : d)
            out += "<member><on-flag>1</on-flag><from-hour>" + std::to_string(p.from_hour) + "</from-hour><from-min>" +
                   std::to_string(p.from_min) + "</from-min><to-hour>" + std::to_string(p.to_hour) +
                   "</to-hour><to-min>" + std::to_string(p.to_min) + "</to-min></member>";
        out += "</period></member>";
    }
    return out + "</schedule></schedule>";
}

class SchedulePeriods : public AbsObjectTest {
protected:
    // The stored schedule list is empty, so the periods being judged come from the fragment handed
    // to check and from nowhere else.
    void SetUp() override {
        AbsObjectTest::SetUp();
        open("<schedule-list/>");
    }
    int check(const char *xml) { return validators::schedule_periods_check(0, "/profile/schedule-list", "", nullptr, xml); }
};

// An end is exclusive: 8:00-12:00 and 12:00-18:00 touch and pass, while 8:00-12:00 and 11:00-13:00
// share an hour and fail. An exact repeat is also an overlap, yet it has to be reported with its
// own text and code (71, not 24).
TEST_F(SchedulePeriods, EachDayRunsForwardsWithoutRepeatsOrOverlaps) {
    const char *kOrder = "End time should be later than start time";
    const char *kRepeat = "there is a Dulicate time period";
    const char *kCross = "cross-time period";
    struct {
        const char *what;
        std::vector<day> days;
        const char *text;  // nullptr: accepted
        int catalogue;
    } rows[] = {
        {"touching periods", {{{8, 0, 12, 0}, {12, 0, 18, 0}}}, nullptr, 0},
        {"overlaps on different days", {{{8, 0, 12, 0}}, {{11, 0, 13, 0}}}, nullptr, 0},
        {"quarter hours", {{{8, 45, 9, 0}, {9, 0, 9, 15}, {-1, -1, 0, 0}}}, nullptr, 0},
        {"an empty period", {{{8, 0, 8, 0}}}, kOrder, 23},
        {"backwards", {{{8, 15, 8, 0}}}, kOrder, 23},
        {"the last period backwards", {{{6, 0, 7, 0}, {10, 0, 9, 0}}}, kOrder, 23},
        {"a backwards day after good ones", {{{8, 0, 12, 0}}, {{13, 0, 12, 0}}}, kOrder, 23},
        {"overlap", {{{8, 0, 12, 0}, {11, 0, 13, 0}}}, kCross, 24},
        {"starting inside the later one", {{{11, 0, 13, 0}, {8, 0, 12, 0}}}, kCross, 24},
        {"containing", {{{8, 0, 18, 0}, {9, 0, 10, 0}}}, kCross, 24},
        {"same start", {{{8, 0, 12, 0}, {8, 0, 9, 0}}}, kCross, 24},
        {"same end", {{{8, 0, 12, 0}, {10, 0, 12, 0}}}, kCross, 24},
        {"repeated", {{{8, 0, 12, 0}, {8, 0, 12, 0}}}, kRepeat, 71},
        // Pairs are taken in order: the first at fault names the reason.
        {"a repeat before a backwards period", {{{8, 0, 12, 0}, {8, 0, 12, 0}, {10, 0, 9, 0}}}, kRepeat, 71},
        {"a backwards period before an overlap", {{{8, 0, 12, 0}, {13, 0, 12, 0}, {9, 0, 10, 0}}}, kOrder, 23},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // The checks below read the first error, so errors left by an earlier row would be taken
        // for this row's.
        mgmtapi_free_errs(0);
        const std::string xml = schedule(r.days);
        if (r.text == nullptr) {
            EXPECT_EQ(check(xml.c_str()), 0) << messages();
            continue;
        }
        EXPECT_EQ(check(xml.c_str()), -1);
        EXPECT_EQ(error_texts(0).front(), r.text);
        EXPECT_EQ(error_codes(0).front(), kit::ERR_VALUE);
        EXPECT_TRUE(has_code(0, r.catalogue));
    }
}

TEST_F(SchedulePeriods, AFullDayOfQuarterHoursPassesAndARepeatAmongThousandsIsFound) {
    // Disjoint quarter hours, then one that overlaps the first.
    day periods;
    // Quarter q runs from q to q + 1 in units of 15 minutes: q = 5 gives 1:15-1:30, and q = 3
    // gives 0:45-1:00, where the end carries into the next hour.
    for (int q = 0; q < 96; ++q) periods.push_back({q / 4, q % 4 * 15, (q + 1) / 4, (q + 1) % 4 * 15});
    // The day closes at 24:00, not 0:00, which would put the end before the start.
    periods.back() = {23, 45, 24, 0};
    const std::string fine = schedule({periods});
    EXPECT_EQ(check(fine.c_str()), 0) << messages();
    // These are exact copies of the first quarter hour, so the reason expected is the repeat (71)
    // and not the overlap.
    for (int i = 0; i < 5000; ++i) periods.push_back({0, 0, 0, 15});
    const std::string repeated = schedule({periods});
    EXPECT_EQ(check(repeated.c_str()), -1);
    EXPECT_TRUE(has_code(0, 71));
}

TEST_F(SchedulePeriods, AMissingOrUndecodableFragmentIsRefusedWithAReason) {
    // The whole lists are compared, so a null fragment must leave exactly one error.
    EXPECT_EQ(check(nullptr), -1);
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"empty xml for schedule feature validation"});
    EXPECT_EQ(error_codes(0), std::vector<int>{kit::ERR_GENERAL});
    mgmtapi_free_errs(0);
    // Here the type is "x" where the other fragments have 0. The wording of the refusal is left
    // open: some text must be there.
    EXPECT_EQ(check("<schedule><name>s</name><type>x</type></schedule>"), -1);
    EXPECT_FALSE(error_texts(0).empty());
}

}  // namespace
