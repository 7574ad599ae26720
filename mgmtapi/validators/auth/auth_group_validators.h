// Checks of the authentication group validators that other validators call.
#pragma once

namespace validators {

// 0 when the server is not named, or is "RADIUS" or "Kelbryn-DB"; otherwise
// -1 after recording that only those two may serve.
int auth_server_kelbryn_or_radius_check(int session, const char *server_name);

}  // namespace validators
