// The fuzzing test: a fixed number of scenarios, each from its own state of
// a deterministic generator, so that a failure replays from its iteration
// number alone.
//
//   MGMTAPI_FUZZ_ITERATIONS  scenarios to run (default: about a minute under
//                            the sanitizers of the Debug build)
//   MGMTAPI_FUZZ_FIRST       number of the first scenario (default 0)
//   MGMTAPI_FUZZ_VERBOSE     print every call
//   MGMTAPI_FUZZ_KEEP_GOING  report each failed check class once and go on
//   MGMTAPI_FUZZ_SKIP        comma-separated known classes to step around
#include <cstdint>
#include <cstdlib>

#include "../registration_guard.h"
#include "fuzz_driver.h"

namespace {

// Calibrated to about 60 s in the Debug build with AddressSanitizer and
// UndefinedBehaviorSanitizer.
const uint64_t kDefaultIterations = 1800;
const uint64_t kOrigin = 0x6d676d7461706921ull;

uint64_t number_from(const char *name, uint64_t fallback) {
    const char *text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoull(text, nullptr, 10);
}

}  // namespace

// Sanitizer reports end in abort(), which the driver catches to show the
// report (written while the streams were captured) and the calls before it.
extern "C" __attribute__((visibility("default"))) const char *__asan_default_options() {
    return "abort_on_error=1";
}
extern "C" __attribute__((visibility("default"))) const char *__ubsan_default_options() {
    return "abort_on_error=1:print_stacktrace=1";
}

int main() {
    if (!registrations_all_taken()) return 2;
    fuzz::options opts = fuzz::options_from_environment();
    opts.time_limit_seconds = 120;
    fuzz::setup(opts);
    const uint64_t first = number_from("MGMTAPI_FUZZ_FIRST", 0);
    const uint64_t count = number_from("MGMTAPI_FUZZ_ITERATIONS", kDefaultIterations);
    for (uint64_t i = first; i < first + count; ++i) {
        fuzz::generator_entropy e(kOrigin ^ (i * 0x9e3779b97f4a7c15ull));
        fuzz::run_scenario(e, fuzz::focus::mixed, i);
    }
    return fuzz::finish();
}
