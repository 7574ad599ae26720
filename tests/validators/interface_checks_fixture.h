// The interface-list validator's row for the tests of its checks, until its
// registration is built into the library.
#pragma once

#include <cstring>

#include "abs_validator_fixture.h"
#include "mgmtapi/core/sections/validator_table.h"
#include "mgmtapi/kit/handler_kit.h"

namespace validators {
int interface_list_validate(int session, const char *xpath, const char *step, char *scratch, const char *xml);
}  // namespace validators

class InterfaceChecksTest : public AbsValidatorTest {
protected:
    void SetUp() override {
        AbsValidatorTest::SetUp();
        for (const feature_validator *row = validator_table(); row->element != nullptr; ++row)
            if (std::strcmp(row->element, "interface-list") == 0 && row->validate == nullptr) {
                ASSERT_TRUE(kit::register_validator("interface-list", validators::interface_list_validate));
                validator_table_override(nullptr);
            }
    }
};
