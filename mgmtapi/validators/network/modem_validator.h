// The modem settings as the interface validators see them.
#pragma once

namespace validators {

// The row of the modem settings: 0 accepts; a refusal records its reasons,
// but for no fragment or one that does not decode.
int modem_validate(int session, const char *xpath, const char *step, char *scratch, const char *xml);

// 0 with *answer 1 when the stored modem is enabled and runs IPv6, *answer
// 0 when no modem settings are stored (left as the caller set it
// otherwise); a decoding status when the stored settings do not decode.
int is_modem_ipv6_enabled(int session, int *answer);

}  // namespace validators
