// PLACEHOLDER
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace validators {
int interface_list_feature_validation_dhcp_server(int, const Interface_Type *, const interface_records &) { return 0; }
}  // namespace validators
