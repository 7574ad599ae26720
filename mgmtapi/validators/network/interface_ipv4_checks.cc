// PLACEHOLDER
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace validators {
int interface_list_feature_validation_mac_ip_binding(int, const Interface_Type *) { return 0; }
int interface_list_feature_validation_secondary_ip(int, const char *, const interface_records &, const Interface_Type *) { return 0; }
int interface_list_feature_validation_mixed_routing(int, const Interface_Type *) { return 0; }
int interface_list_feature_validation_address_conflict(int, const char *, const interface_records &, const Interface_Type *) { return 0; }
}  // namespace validators
