// PLACEHOLDER
#include "mgmtapi/validators/network/interface_address_checks.h"

namespace validators {

int check_interface_member_in_use(int, const char *, const char *) { return 0; }

}  // namespace validators
