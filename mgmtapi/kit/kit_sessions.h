// The session state handlers read and set: the configuration, the operation
// kind validators read, the remembered policy positions, the start-up
// context's texts and limits.
//  - what a session was not given answers a neutral value: nullptr for a
//    text, 0 for a limit (or without a session), -1 for a position.
#pragma once

#include <libxml/tree.h>

namespace kit {

// ---- Sessions --------------------------------------------------------------

// Operation kinds (the session's current one is what validators read).
enum operation_kind { OP_NONE = 0, OP_ADD = 1, OP_UPDATE = 2, OP_DELETE = 4, OP_DELETE_IN_UPDATE = 5 };

xmlDocPtr document();
int operation(int session);
void set_operation(int session, int kind);
bool is_conversion(int session);
// The session's three remembered policy positions (-1 until set).
int policy_position(int session, int index);
void set_policy_position(int session, int index, int value);
// Start-up texts of the session's context; nullptr when none was given.
const char *platform_text(int session);
const char *os_release(int session);

// ---- start-up limits

// The two numeric limits of the session's start-up context (after the
// start-up's own adjustment); 0 when unset or without a session.
int startup_limit_1(int session);
int startup_limit_2(int session);

}  // namespace kit
