// The abstract-policy add. Placeholder body until the handler lands.
#include "mgmtapi/objects/abs_policy.h"

namespace objects {

int abs_policy_add_cb(int, const char *) { return -1; }

}  // namespace objects
