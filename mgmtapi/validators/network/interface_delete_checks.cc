// PLACEHOLDER
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace validators {
int interface_list_delete_reference_check(int, const char *) { return 0; }
int interface_list_feature_validation_delete(int, const Interface_Type *) { return 0; }
}  // namespace validators
