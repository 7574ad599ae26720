// The modem settings: the built-in interface "Modem" exists while the modem
// is enabled, the link monitor probes the external interfaces, the password
// is stored enciphered.
#pragma once

namespace hooks {

int modem_update_cb(int session, const char *xpath, char **xml);

}  // namespace hooks
