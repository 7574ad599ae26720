// Release step 11.4.1 and the workers it shares between its files.
#pragma once

#include <optional>
#include <string>

#include "mgmtapi/conversion/chain.h"

namespace conversion {

int convert_step_11_4_1(int session, conversion_request *request, const char *source_release);

// Policies that name a static NAT rule of type 1 or 7 get a plain rule
// reached through an alias "<rule>.snat" that their target alias includes.
int convert_static_nat_11_4_1(int session, conversion_request *request);

// Whether the configuration already holds what `xpath` selects, so that the
// worker has nothing to convert.
bool already_converted(int session, const char *label, const char *xpath, conversion_request *request);

}  // namespace conversion
