// Test programs refuse to start while a registration did not take: a row
// left without its owner's callbacks would make every later result wrong
// without a word.
#pragma once

#include <cstdio>

#include "mgmtapi/core/sections/dispatch_tables.h"

// True when every registration took; otherwise each failed row and its
// reason go to the standard error stream of the test program.
inline bool registrations_all_taken() {
    const std::vector<registration_failure> &failed = registration_failures();
    for (const registration_failure &f : failed)
        std::fprintf(stderr, "registration failed: row %s: %s\n", f.row.c_str(), f.reason.c_str());
    return failed.empty();
}
