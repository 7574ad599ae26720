// Release 12.4.1: the range-start repair, on its own for its checks.
#pragma once

#include <string>

#include "mgmtapi/conversion/chain.h"

namespace conversion {

// Writes a range start whose last part is "00" with "0" there, the rest as
// it was: 1 changed, 0 unchanged, -1 for a text that is not four dotted
// parts of one to three digits with an optional prefix length of one or two
// digits (nothing changed then).
int rewrite_zero_last_octet(std::string &text);

}  // namespace conversion
