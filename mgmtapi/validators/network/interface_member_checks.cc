// PLACEHOLDER
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace validators {
int interface_list_feature_validation_vlan(int, const interface_records &, const Interface_Type *) { return 0; }
int interface_list_feature_validation_bridge(int, const Interface_Type *) { return 0; }
int interface_list_feature_validation_link_aggregation(int, const Interface_Type *) { return 0; }
}  // namespace validators
