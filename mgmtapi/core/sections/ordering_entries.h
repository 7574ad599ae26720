// The policy ordering the C interface runs: filled by the ordering's own
// file (objects/policy), so that the core calls no handler by name.
#pragma once

struct policy_ordering_ops {
    int (*policy_sort_all)(int session_id, int move_only, int mode, const char *anchor);
    int (*ipsec_action_sort_all)(int session_id, int move_only);
    int (*proxy_action_gav_set)(int session_id, const char *proxy_name, int enable);
};

// Takes the entries; false (recorded as a registration failure) when one is
// missing or they are set already.
bool policy_ordering_register(const policy_ordering_ops &ops);
// The registered entries; every member nullptr until registered.
const policy_ordering_ops &policy_ordering();
