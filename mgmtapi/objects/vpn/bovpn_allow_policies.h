// The built-in abstract allow policies of branch-office tunnels: one pair
// (inbound, outbound) per flavour, created with their first member and
// removed with their last. A member is a tunnel's interface, or for a
// BOVPN-over-TLS client its alias.
//
//   kind 3 (WireGuard), property 128: "Wireguard-BOVPN-Arventis-Allow.in/.out"
//   kind 3:                           "Wireguard-BOVPN-Allow.in/.out"
//   other kinds, property 128:        "BOVPN-Arventis-Allow.in/.out"
//   other kinds:                      "BOVPN-Allow.in/.out"
#pragma once

#include <string>

namespace objects {

enum bovpn_member_kind { BOVPN_MEMBER_TUNNEL = 0, BOVPN_MEMBER_TLS_CLIENT = 2, BOVPN_MEMBER_WIREGUARD = 3 };
enum { BOVPN_POLICY_INBOUND = 0, BOVPN_POLICY_OUTBOUND = 1 };

// The policy name for a kind, property and direction (0 inbound, any other
// value outbound).
std::string bovpn_policy_name(int direction, int property, int kind);

// Adds `member` to the policy of that flavour and direction (0 inbound, any
// other value outbound), creating the policy (public add, so its own
// handler makes the concrete policy and aliases) when it does not exist.
// 0, or the failing write's answer with the reasons in the session's list.
int bovpn_policy_add_member(int session, int direction, const char *member, int property, int kind);
// Removes `member` from that policy (direction 0 inbound, 1 outbound, else
// -1); the policy with its concrete objects goes with its last member. A
// missing policy or member is a success.
int bovpn_policy_remove_member(int session, int direction, const char *member, int property, int kind);

}  // namespace objects
