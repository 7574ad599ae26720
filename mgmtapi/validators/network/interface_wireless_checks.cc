// PLACEHOLDER
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace validators {
int interface_list_feature_validation_wireless(int, const char *, const Interface_Type *) { return 0; }
int interface_list_feature_validation_guest_wireless(int, const char *, const Interface_Type *) { return 0; }
int interface_list_feature_validation_mac_acl(int, const Interface_Type *) { return 0; }
int interface_list_feature_validation_ikev2_pool(int, const Interface_Type *) { return 0; }
}  // namespace validators
