// DoS prevention (/profile/system-parameters/abs-dos-prevention): one view
// of the DoS item list, the spoofing and broadcast-logging switches of the
// global settings, the two unhandled-packet policies, the DoS alarm actions
// and the anti-spoofing of every physical interface. Nothing is stored under
// the abstract name itself.
#pragma once

// One abs-dos-prevention element gathered from the places above, or nullptr.
char *abs_dos_prevention_get_cb(int session, const char *xpath);
// Writes every place; 0, or -1 with the reason (the caller's edit is then
// undone as a whole).
int abs_dos_prevention_update_cb(int session, const char *xpath, const char *xml);
