#include "mgmtapi/validators/policy/schedule_periods.h"

#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/schedule_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace validators {

namespace {

using schedule_record = Schedule_List_Type_schedule;
using day_record = Schedule_List_Type_schedule_schedule_member;
using period_record = Schedule_List_Type_schedule_schedule_member_period_member;

struct period {
    int start;
    int end;
};

int refuse_order(int session) { return kit::refuse(session, 23, "End time should be later than start time"); }

// Pairs are taken in order, so the first pair at fault names the reason.
// Periods that pass against all later ones are disjoint and start at
// distinct quarter hours, which the schema leaves few of: a day of many
// periods meets its fault after a bounded number of rounds.
int day_check(int session, const std::vector<period> &periods) {
    for (size_t i = 0; i < periods.size(); ++i) {
        const period &p = periods[i];
        if (p.start >= p.end) return refuse_order(session);
        for (size_t j = i + 1; j < periods.size(); ++j) {
            const period &q = periods[j];
            if (q.start >= q.end) return refuse_order(session);
            if (p.start == q.start && p.end == q.end) {
                kit::error(session, kit::ERR_VALUE, "there is a Dulicate time period");
                kit::catalogue(session, 71, {"Time period"});
                return -1;
            }
            if (p.start == q.start || p.end == q.end || (p.start < q.start && q.start < p.end) ||
                (q.start < p.start && p.start < q.end))
                return kit::refuse(session, 24, "cross-time period");
        }
    }
    return 0;
}

}  // namespace

int schedule_periods_check(int session, const char *, const char *, char *, const char *xml) {
    if (xml == nullptr) return kit::fail(session, "empty xml for schedule feature validation");
    // The running edit's decoded fragment when it is this very text.
    const schedule_record *schedule = kit::request_record<schedule_record>(KIT_BINDING(schedule), "schedule", xml);
    std::optional<kit::record<schedule_record>> decoded;
    if (schedule == nullptr) {
        decoded.emplace(KIT_BINDING(schedule), "schedule");
        if (!decoded->valid()) return kit::fail(session, "No memory for the schedule");
        if (decoded->decode(std::string(xml), session) != 0) return -1;
        schedule = decoded->get();
    }
    std::vector<period> periods;
    for (const day_record *day : kit::items<day_record>(schedule->schedule._elemList)) {
        periods.clear();
        for (const period_record *p : kit::items<period_record>(day->period._elemList))
            periods.push_back({p->from_hour * 60 + p->from_min, p->to_hour * 60 + p->to_min});
        if (day_check(session, periods) != 0) return -1;
    }
    return 0;
}

}  // namespace validators
