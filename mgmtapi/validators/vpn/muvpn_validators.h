// The mobile VPN validators (IPsec/IKEv2 and L2TP) and the split of an
// address-with-prefix text that they and the address items use.
#pragma once

#include <cstddef>

namespace validators {

// Splits "address/number" at the first '/': `buffer` (of `size` bytes) is
// cleared and takes the address part, `*number` the number read with
// automatic base (0x hexadecimal, 0 octal, else decimal; reading stops at
// the first character that does not fit). -1, with `*number` unchanged, for
// a missing argument, a text without '/', or an address part that does not
// fit the buffer with its terminating zero (the buffer is then left empty).
int cidr_split(const char *text, char *buffer, size_t size, int *number);

}  // namespace validators
