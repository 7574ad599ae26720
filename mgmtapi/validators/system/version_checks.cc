// PLACEHOLDER
#include "mgmtapi/validators/system/version_checks.h"

namespace validators {

void config_version_incompatible_report(int) {}

}  // namespace validators
