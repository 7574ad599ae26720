// What the interface checks ask of the stored branch-office gateways
// (/profile/ike-policy-list/ike-policy), summarised once and kept until the
// journal reports a change of the gateway list, so that a check looks up
// the gateways of one interface or one peer address instead of selecting
// them by XPath over the list. The answers are those of the XPaths they
// replace (texts compared whole, the address family as a number).
#pragma once

#include <libxml/tree.h>

#include <vector>

namespace validators {

// Whether a stored gateway has `address` as a peer-addr
// (ike-policy[peer-addr=A]).
bool gateway_peer_exists(const char *address);

// The stored gateways with a local-cert/local-if of `name`, in document
// order: all of them (ike-policy[local-cert/local-if=N]), or only those of
// the IPv6 family (ike-policy[addr-family=2 and local-cert/local-if=N]).
// Valid until the next change of the configuration.
const std::vector<xmlNodePtr> &gateways_on_interface(const char *name, bool ipv6_only);

}  // namespace validators
