// PLACEHOLDER: its owner replaces this file with the implementation.
#include "mgmtapi/hooks/settings/default_elements.h"

namespace hooks {

int tls_profile_add_cb(int, char **) { return 0; }
int https_exception_override_add_cb(int, char **) { return 0; }

}  // namespace hooks
