#include "mgmtapi/core/sections/ordering_entries.h"

#include "mgmtapi/core/sections/dispatch_tables.h"

namespace {

// Process-wide, fixed once the library is loaded.
policy_ordering_ops &entries() {
    static policy_ordering_ops ops{};
    return ops;
}

}  // namespace

bool policy_ordering_register(const policy_ordering_ops &ops) {
    policy_ordering_ops &held = entries();
    if (ops.policy_sort_all == nullptr || ops.ipsec_action_sort_all == nullptr || ops.proxy_action_gav_set == nullptr) {
        registration_failure_record("policy ordering", "an entry of the policy ordering is missing");
        return false;
    }
    if (held.policy_sort_all != nullptr) {
        registration_failure_record("policy ordering", "the policy ordering is registered already");
        return false;
    }
    held = ops;
    return true;
}

const policy_ordering_ops &policy_ordering() { return entries(); }
