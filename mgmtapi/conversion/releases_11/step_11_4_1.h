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
// worker has nothing to convert: the shared existence check, answered here
// too so that the step keeps its guard whatever that check answers.
bool already_converted(int session, const char *label, const char *xpath, conversion_request *request);

// A fragment built with the tree API, as text (nullopt when it cannot be
// written).
std::optional<std::string> fragment_text(const kit::tree_fragment &fragment);
// "<name>text</name>" with the text escaped by the tree API.
std::optional<std::string> element_fragment(const char *name, const std::string &text);

}  // namespace conversion
