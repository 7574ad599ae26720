// PLACEHOLDER
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace validators {
int interface_validation_cluster_mgmt_if(int, const Interface_Type *) { return 0; }
int cluster_active_active_external_check(int, const Interface_Type *) { return 0; }
int interface_list_feature_validation_multicast(int, const Interface_Type *) { return 0; }
int interface_list_feature_validation_sdwan(int, const Interface_Type *) { return 0; }
}  // namespace validators
