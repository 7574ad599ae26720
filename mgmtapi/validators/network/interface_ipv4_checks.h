// The comparisons of an interface's IPv4 addresses with those of the other
// stored interfaces, shared by the interface checks.
#pragma once

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace validators {

// The new address N/n against an existing address X/x of the interface
// `other`: 1 when they do not conflict; 0 when they do, with the reason
// recorded. The same text conflicts always; networks of the same prefix
// length that overlap unless `same_network_allowed` (networks of different
// lengths are not compared). `primary` is 1 for a
// primary address or gateway, 0 for a secondary address.
int ipv4_address_duplicate_report(int session, const char *existing, int existing_prefix, const char *address,
                                  int prefix, int primary, const char *other, int same_network_allowed);

// The primary address (and gateway) of the stored interface against the new
// address: 0 without conflict, 1 with the reason recorded. The interface
// named `name` and an item of the device `device` (nullptr: none) are not
// compared; `allowed_type` 2 lets two external physical interfaces share a
// network.
int other_interface_primary_ip_check(int session, const Interface_Type *stored, const char *name,
                                     const char *address, int prefix, const char *device, int allowed_type);
// The secondary addresses of the stored interface against the new address.
int other_interface_secondary_ips_check(int session, const Interface_Type *stored, const char *name,
                                        const char *address, int prefix, const char *device);

}  // namespace validators
