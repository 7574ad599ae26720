// Schedules: the periods of a schedule written must hold together, and a
// schedule an abstract policy runs on cannot go.
#include <optional>
#include <string>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/ref_check.h"
#include "mgmtapi/validators/policy/schedule_periods.h"

namespace validators {

namespace {

// Rows are counted by hand: a user added here also needs the 1 passed to ref_check_in_use raised,
// as kServiceUsers passes 2 for its two rows.
const ref_check_row kScheduleUsers[] = {
    {"name", "/profile/abs-policy-list/abs-policy/settings[schedule={}]", "Schedule"},
};

// A write goes straight to the period check, so it may come without an XPath; only a delete needs
// one. Other operations pass unread.
int schedule_list_validate(int session, const char *xpath, const char *step, char *scratch, const char *xml) {
    int kind = kit::operation(session);
    if (kind == kit::OP_ADD || kind == kit::OP_UPDATE) return schedule_periods_check(session, xpath, step, scratch, xml);
    if (kind != kit::OP_DELETE) return 0;
    if (xpath == nullptr) return kit::fail(session, "schedule delete check without an XPath");
    std::optional<std::string> stored = kit::get_direct(session, xpath);
    // An absent schedule has no users to look for, so the reference search is skipped; the error
    // is recorded and the result stays 0.
    if (!stored) {
        kit::error(session, kit::ERR_VALUE, "Schedule doesn't exist.");
        return 0;
    }
    return ref_check_in_use(session, kScheduleUsers, 1, "schedule", stored->c_str());
}

}  // namespace

}  // namespace validators

KIT_REGISTER(schedule_list_validator, kit::register_validator("schedule-list", validators::schedule_list_validate))
