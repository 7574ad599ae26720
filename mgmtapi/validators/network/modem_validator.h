// The modem settings as the interface validators see them.
#pragma once

namespace validators {

// 0 with *answer 1 when the stored modem is enabled and runs IPv6, *answer
// 0 when no modem settings are stored (left as the caller set it
// otherwise); a decoding status when the stored settings do not decode.
int is_modem_ipv6_enabled(int session, int *answer);

}  // namespace validators
