// PLACEHOLDER
#include "mgmtapi/validators/network/interface_item_checks.h"

namespace validators {

int is_external_interface_ipv6_enabled(int, int *) { return 0; }
int is_external_dual_stack_interface(int, const Interface_Type *) { return 1; }
int interface_dev_names_check(int, const Interface_Type *) { return 0; }
int interface_list_feature_validation_max_link_bandwidth_with_linkspeed(int, const Interface_Type *) { return 0; }

}  // namespace validators
