// Allow rules that let built-in proxy actions pass an outside service's
// traffic without inspection: trusted hosts of HTTP actions and domain-name
// rules of HTTPS actions, each added once by name, on decoded records.
#pragma once

#include <cstddef>

#include "mgmtapi/bindings/proxy_action_list.h"

namespace conversion {

// Appends an allow rule named `name` matching the pattern, logged off
// (no enabled switch, no alarm). -1 for a missing argument or no memory.
int append_trusted_host_rule(stringRulesetType *ruleset, const char *name, const char *pattern);

// Appends an enabled allow rule named `name` matching the pattern, logged
// off. -1 for a missing argument or no memory.
int append_domain_name_rule(contentRulesetType *ruleset, const char *name, const char *pattern);

// For each of the `count` texts that no named rule of the HTTP action's
// trusted hosts carries as its name (tested against the rules as they stood
// before the call), a rule named and matching the text. 0; -1 for no
// configuration, no texts or no memory; the first failing append ends it.
// A ruleset the action does not carry gains the rules in the record only.
int add_trusted_host_allow_rules(int session, httpConfigType *configuration, size_t count,
                                 const char *const *names);

// The same over the domain-name rules of an HTTPS action.
int add_domain_name_allow_rules(int session, httpsConfigType *configuration, size_t count,
                                const char *const *names);

// The first rule named `name` stops logging (whether its log element is
// present is kept). -1 for a missing argument; 0 otherwise, matched or not.
int disable_domain_rule_log(contentRulesetType *rules, const char *name);

}  // namespace conversion
