// Releases 11.11.1 and 11.11.2: the operation later release steps share.
#pragma once

#include "mgmtapi/conversion/chain.h"

namespace conversion {

// The built-in certificate-portal service, and the built-in certificate-
// portal policy when a referenced proxy action inspects HTTPS (SSL
// filtering on both sides); each added only when missing, nothing without a
// service list. 0, or the first non-zero result.
int add_cert_portal_objects(int session, conversion_request *request);

}  // namespace conversion
