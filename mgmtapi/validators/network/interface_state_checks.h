// Reference helpers of the interface state checks that the delete checks
// share: each answers 0 when nothing uses the interface, -1 with the reason
// recorded when something does.
#pragma once

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace validators {

// An enabled hotspot lists the device of the stored interface `name`.
int interface_hotspot_use_check(int session, const char *name);
// The scheduled network discovery lists the interface's device.
int interface_network_scan_use_check(int session, const Interface_Type *interface);
// An SD-WAN action other than the global one lists the interface.
int interface_sdwan_use_check(int session, const Interface_Type *interface);
// A branch-office gateway's local certificate names the interface `name`.
int interface_bovpn_use_check(int session, const char *name);
// Something at `xpath` names the interface: reported with `label`, or with
// the text read there when `label` is nullptr.
int interface_use_report(int session, const kit::built_xpath &xpath, const Interface_Type *interface,
                         const char *label);
// `xpath` selects something: the interface's type may then only be
// trusted, optional or custom.
int interface_type_use_report(int session, const kit::built_xpath &xpath, const char *name, const char *label);

// A link aggregation that a VLAN or bridge lists as a member, or that a
// multicast route names, cannot be deleted; 0 for other interfaces.
int la_interface_delete_check(int session, const Interface_Type *stored);

}  // namespace validators
