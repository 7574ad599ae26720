// libFuzzer entry of one scenario kind (MGMTAPI_FUZZ_FOCUS): the input's
// bytes make the choices the test run takes from its generator.
#include <cstddef>
#include <cstdint>

#include "fuzz_driver.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::options opts = fuzz::options_from_environment();
    opts.abort_on_failure = true;
    opts.capture_stderr = false;
    fuzz::setup(opts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static uint64_t iteration = 0;
    fuzz::byte_entropy e(data, size);
    fuzz::run_scenario(e, fuzz::focus::MGMTAPI_FUZZ_FOCUS, iteration++);
    return 0;
}
