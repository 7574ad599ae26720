// Branch-office gateways: the abstract "abs-ike-policy-group" is stored as
// an IKE action, one IKE policy per endpoint (and per modem fail-over copy),
// an address group per peer address, the IKE policy group that lists the
// endpoints and, for route-based gateways, a virtual interface. The row
// "/profile/abs-ike-policy-group-list" builds, reads back and removes them.
#pragma once

namespace objects {

// Adds (public add, at the end of the address group list) a group of one
// member: kind 2 an IPv6 host, any other kind an IPv4 host. `property` is
// stored. 0, or -1 without a name or address or when the add fails.
int address_group_add_single(int session, const char *name, int kind, const char *address, int property);

// 0 when an address group of that name is stored, 1 when none is (or
// without a name).
int address_group_exists(int session, const char *name);

// Makes sure an interface `name` exists whose items hold one of type 11
// (BOVPN virtual interface, `flag` 0) or 14 (BOVPN-over-TLS client, `flag`
// non-zero), adding it through the public add (so the interface list's own
// callbacks run). 0 when it exists or was added (or without a name), -1 when
// the add fails.
int vpn_virtual_interface_add(int session, const char *name, int property, int flag);

}  // namespace objects
