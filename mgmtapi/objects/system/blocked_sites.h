// Blocked sites and blocked ports (/profile/system-parameters/abs-blocked-ip-list
// and abs-blocked-ports): one view each of settings stored in several
// sections: the site lists, the automatic blocking duration of the global
// settings and of four alarm actions, and the alarms that report a block.
#pragma once

namespace objects {

// The abstract blocked sites: the stored lists, the duration and the
// "Block-Site-Notif" alarm; a new text, or nullptr.
char *abs_blocked_ip_get_cb(int session, const char *xpath);
// Writes the lists, then the duration, then the alarm, in that order; 0 or -1.
int abs_blocked_ip_update_cb(int session, const char *xpath, const char *xml);

// The stored blocked ports with the alarm they name; a new text, or nullptr.
char *abs_blocked_ports_get_cb(int session, const char *xpath);
// Writes the blocked ports and the alarm "Blocked Ports"; 0 or -1.
int abs_blocked_ports_update_cb(int session, const char *xpath, const char *xml);

}  // namespace objects
