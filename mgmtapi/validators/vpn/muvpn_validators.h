// The mobile VPN validators (IPsec/IKEv2 and L2TP) and the split of an
// address-with-prefix text that they and the address items use.
#pragma once

#include <cstddef>

#include "mgmtapi/kit/handler_kit.h"

namespace validators {

// Splits "address/number" at the first '/': `buffer` (of `size` bytes) is
// cleared and takes the address part, `*number` the number read with
// automatic base (0x hexadecimal, 0 octal, else decimal; reading stops at
// the first character that does not fit). -1, with `*number` unchanged, for
// a missing argument, a text without '/', or an address part that does not
// fit the buffer with its terminating zero (the buffer is then left empty).
int cidr_split(const char *text, char *buffer, size_t size, int *number);

// The users group `group` (read from the stored auth groups) holds only
// members whose authentication server is one of `servers` (when `listed`)
// or has none; else catalogue `number` with the first other server and -1.
// A group that is not stored passes; one that does not decode refuses.
int users_group_servers_check(int session, const char *group, const mgmt_list &servers, bool listed, int number);

}  // namespace validators
