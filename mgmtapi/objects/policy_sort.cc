// Policy ordering. Placeholder bodies until the ordering lands.
#include "mgmtapi/objects/abs_policy.h"

namespace objects {

int policy_sort_all(int, int, int, const char *) { return -1; }
std::optional<std::string> abs_policy_auto_position(int, const Abs_Policy_Type *, std::string *) {
    return std::nullopt;
}
int ipsec_action_sort_all(int, int) { return -1; }

}  // namespace objects
