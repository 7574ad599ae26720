// The step that runs after the release steps of every conversion.
#pragma once

#include "mgmtapi/conversion/chain.h"

namespace conversion {

// Repairs what every converted configuration must hold, whatever release
// it came from; the first non-zero result of its parts, else 0.
int convert_step_final(int session, conversion_request *request, const char *source_release);

// Gives the built-in Ping service an ICMPv6 echo-request member and zero
// ICMP codes; 0 when there is nothing to change, else the write's result.
int update_ping_service_icmpv6(int session, conversion_request *request);

}  // namespace conversion
