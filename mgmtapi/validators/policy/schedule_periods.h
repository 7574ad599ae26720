// The time periods of a schedule: each day's periods run forwards and
// neither repeat nor overlap.
#pragma once

namespace validators {

// Checks the periods of every day of a `schedule` fragment: 0 when they
// pass, -1 with the reason in the session's list. Has the validator
// signature; the XPath, tag and scratch word are not read.
int schedule_periods_check(int session, const char *xpath, const char *tag, char *scratch, const char *xml);

}  // namespace validators
