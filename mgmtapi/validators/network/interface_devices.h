// The stored interfaces by the devices they hold and the VLAN ids they
// carry, kept in step by the journal: a member check finds the few
// interfaces that concern its device instead of selecting over the list.
// Each look-up answers interface nodes (children of an interface list
// below the root) in document order, valid until the next change.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <vector>

namespace validators {

// Interfaces with an if-item-list/item/*/if-dev-name of that value.
std::vector<xmlNodePtr> interfaces_with_device(const std::string &device);
// Interfaces with an if-item-list/item/vlan-if/member-list/member of that
// if-dev-name and a pvid-enabled of 1.
std::vector<xmlNodePtr> interfaces_with_untagged_member(const std::string &device);
// Interfaces with an if-item-list/item/bridge-if or la-if member-list/member
// of that if-dev-name.
std::vector<xmlNodePtr> interfaces_with_grouped_member(const std::string &device);
// Interfaces with an if-item-list/item/vlan-if/vlan-id of that number.
std::vector<xmlNodePtr> interfaces_with_vlan_id(int id);

// The first interface stored under `name` (its name element's value), or
// nullptr; nullopt when the lists' name index cannot answer.
std::optional<xmlNodePtr> interface_named(const std::string &name);

}  // namespace validators
