// Sections and objects the guards of the validation walk treat apart: the
// top-level sections that may be deleted whole, and the XPaths whose built-in
// mark does not protect them from an update.
#pragma once

// True for "/profile/<name>" sections that may be deleted whole.
bool section_deletable_whole(const char *section_xpath);
// True when an update at `xpath` may rewrite an object marked built-in.
bool builtin_update_exempt(const char *xpath);
