// The three forms of an edit.
#pragma once

// Public edits consult the abstract-object and hook tables; direct ones do
// not; internal ones (for handlers and conversion) neither, and in a
// conversion session skip validation and the change log.
enum edit_mode { EDIT_PUBLIC = 1, EDIT_DIRECT = 2, EDIT_INTERNAL = 3 };
