// PLACEHOLDER
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace validators {
int interface_list_feature_validation_hardware_port(int, const Interface_Type *) { return 0; }
int interface_list_feature_validation_rename(int, const Interface_Type *, const char *) { return 0; }
int interface_list_feature_validation_loopback(int, const Interface_Type *, int) { return 0; }
int interface_list_feature_validation_disable(int, const Interface_Type *, int) { return 0; }
int interface_list_feature_validation_type_change(int, const Interface_Type *) { return 0; }
int interface_list_feature_validation_alias_members(int, const char *, const Interface_Type *) { return 0; }
}  // namespace validators
