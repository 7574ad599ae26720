// Registration of callbacks against the core's rows, from the handler's,
// hook's or validator's own file while the library loads (KIT_REGISTER):
// the core never calls up to fill a row.
//  - the row must exist (the tables are fixed) and its callbacks must be
//    free; a registration that does not take answers false and is recorded,
//    and the test programs stop before their first test while one is.
#pragma once

#include "mgmtapi/core/sections/dispatch_tables.h"
#include "mgmtapi/core/sections/validator_table.h"

namespace kit {

// ---- Registration ---------------------------------------------------------
// A handler, hook or validator gives its row its callbacks from its own file:
//   KIT_REGISTER(alias_rows, kit::register_object({"/profile/abs-alias-list", abs_alias_add_cb, ...}));
// The row must exist (the tables are fixed) and the callbacks must be free.

bool register_object(const abs_object_ops &callbacks);
bool register_hook(const section_hook_ops &callbacks);
bool register_validator(const char *element,
                        int (*validate)(int session, const char *xpath, const char *step, char *scratch,
                                        const char *xml));
#define KIT_REGISTER(name, registration) \
    namespace {                          \
    const bool name = (registration);   \
    }

// ---- the policy ordering of the C interface

// Gives the C interface's ordering calls (mgmtapi_policy_sort*, the named
// proxy actions) their entries; all-or-nothing, recorded when refused.
bool register_policy_ordering(int (*policy_sort_all)(int, int, int, const char *),
                              int (*ipsec_action_sort_all)(int, int),
                              int (*proxy_action_gav_set)(int, const char *, int));

}  // namespace kit
