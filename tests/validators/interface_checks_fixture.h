// The fixture of the interface checks' tests.
#pragma once

#include <cstdlib>
#include <string>

#include "abs_validator_fixture.h"

class InterfaceChecksTest : public AbsValidatorTest {
protected:
    // Puts a node into the opened configuration past every check, for
    // sections whose own checks the case does not concern.
    void store_under(const char *parent, const std::string &markup) {
        setenv("SKIP_VALIDATION", "1", 1);
        const int stored = mgmtapi_add_direct(0, parent, markup.c_str(), -1);
        unsetenv("SKIP_VALIDATION");
        ASSERT_EQ(stored, 0) << messages();
    }
};
