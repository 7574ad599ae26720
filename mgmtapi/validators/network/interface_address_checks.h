// Checks of the addressing of one interface, shared by the interface,
// transparent mode, static binding and cluster validators.
#pragma once

namespace validators {

// 0 when no interface but `interface_device` lists `member_device` as a
// member; else the in-use refusal and -1.
int check_interface_member_in_use(int session, const char *interface_device, const char *member_device);

}  // namespace validators
