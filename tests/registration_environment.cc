// Stops the program before its first test when a registration did not take.
#include <gtest/gtest.h>

#include <cstdlib>

#include "registration_guard.h"

namespace {

class registrations_taken : public ::testing::Environment {
public:
    void SetUp() override {
        if (!registrations_all_taken()) std::exit(2);
    }
};

const ::testing::Environment *const registered_guard =
    ::testing::AddGlobalTestEnvironment(new registrations_taken);

}  // namespace
