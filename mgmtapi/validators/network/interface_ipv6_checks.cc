// PLACEHOLDER
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace validators {
int interface_list_feature_validation_ipv6(int, const interface_records &, const Interface_Type *) { return 0; }
int interface_list_feature_validation_bovpn_addresses(int, const Interface_Type *) { return 0; }
}  // namespace validators
