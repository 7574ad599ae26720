// The rename of an interface: every object that names it follows.
#pragma once

namespace hooks {

// Rewrites, in a fixed order, the interface's alias, probe, dynamic DNS
// service, abstract DNAT and one-to-one NAT rules, static NAT members, IKE
// policy endpoints, bridged wireless and secondary PPPoE interfaces, static
// ARP entries and alias members; 0 or the first failing step's result.
int interface_rename_cascade(int session, const char *old_name, const char *new_name);

// Every alias member that names the old interface (by alias name or by its
// interface) names the new one; each changed alias is written with the
// public update. 0 or the first failure; a missing name is refused (-1).
int alias_members_rename_interface(int session, const char *old_name, const char *new_name);

// The SD-WAN actions' interface lists and members; the list is written back
// as a whole only when an entry changed.
int sdwan_interface_rename(int session, const char *old_name, const char *new_name);

}  // namespace hooks
