// Rules of the proxy actions' string rulesets that the release steps 11.9.4
// and 12.1.0 share: the name test and the appended allow rule of a pattern.
#pragma once

#include "mgmtapi/bindings/qv_types.h"

namespace conversion {

// 1 when a rule of the ruleset has a name equal to `name` (rules without a
// name are skipped), else 0 (also for a missing argument).
int ruleset_has_rule_named(const stringRulesetType *ruleset, const char *name);

// Appends at the end of the ruleset's rules a new rule named `text` that
// matches the pattern `text`, allows, and has `log` present and false (no
// alarm, no enabled flag); the rule is prepared by its initialiser first.
// 0, or -1 when an argument is missing or the binding heap is exhausted.
// The ruleset's own presence is not changed.
int append_allow_pattern_rule(stringRulesetType *ruleset, const char *text);

}  // namespace conversion
