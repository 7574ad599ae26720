// The chain of release steps of the conversion: one row per release, run in
// release order for every release after the file's and up to the target.
#pragma once

#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/mgmtapi.h"

namespace conversion {

// A release step: its workers run in a fixed order and the first non-zero
// result is the step's (0 when all pass). -1 ends the conversion; any
// other non-zero result ends the conversion too, as a failure naming the
// release. `source_release` is the release the file was written for.
using step = int (*)(int session, conversion_request *request, const char *source_release);

// Gives the row of `release` its step (registered while the library loads,
// KIT_REGISTER); false for a release the chain does not hold or a row that
// already has one. Rows without a step pass.
bool register_step(const char *release, step run);

// The final step, run after every release step.
bool register_final_step(step run);
// The releases of the chain whose row has no step, in chain order ("final"
// for a missing final step): a row left without one would pass silently.
std::vector<const char *> releases_without_step();

// The releases whose steps run for a file of `source` converted to
// `target` (normalised), in the order they run.
std::vector<const char *> due_releases(const char *source, const char *target);

// Replaces the configuration's release by `release` (a convert-mode write);
// -1 when the text is missing.
int set_config_for_version(int session, const char *release);

}  // namespace conversion
