// Built-in policies and services and the proxy-reference marks.
// Placeholder bodies until the abstract-policy handlers land.
#include "mgmtapi/objects/abs_policy.h"

namespace objects {

int auth_policy_add(int) { return 0; }
int cert_portal_add(int) { return 0; }
int pac_service_policy_add(int, const char *) { return 0; }
int any_from_policy_rebuild(int) { return -1; }
int proxy_reference_mark(int, const char *, int) { return 0; }

}  // namespace objects
