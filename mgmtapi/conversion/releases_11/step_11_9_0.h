// Release 11.9.0: the operations its step shares between its files.
#pragma once

#include "mgmtapi/conversion/chain.h"

namespace conversion {

// The hotspot "Hotspot" names the wireless device `new_device` where the
// first entry of its wireless (or external wireless) interface list named
// `old_device`; written with the public update. 0 when nothing changed or
// there is no such hotspot, else the update's result or -1.
int hotspot_rename_interface(int session, const char *old_device, const char *new_device);

// Wireless access points and the SSL VPN that were bridged to an interface
// become members of a bridge interface; 0 or the first failure.
int convert_bridged_devices_11_9_0(int session, conversion_request *request);

}  // namespace conversion
