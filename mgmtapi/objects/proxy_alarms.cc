// Proxy alarms and the gateway anti-virus switch. Placeholder body until
// the proxy handlers land.
#include "mgmtapi/objects/abs_policy.h"

namespace objects {

int proxy_action_gav_set(int, const char *, int) { return -1; }

}  // namespace objects
