// The fixture of the interface checks' tests.
#pragma once

#include "abs_validator_fixture.h"

class InterfaceChecksTest : public AbsValidatorTest {};
