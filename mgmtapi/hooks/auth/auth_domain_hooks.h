// The server secrets of authentication domains.
#pragma once

#include "mgmtapi/bindings/auth_domain_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace hooks {

// Passes every server secret of the domain through the password cipher.
// Enciphering also needs a RADIUS (type 1), LDAP (2, 3) or OpenID Connect (6)
// domain to hold at least one server entry of its kind. False on failure
// (the record may then be half converted).
bool auth_domain_secrets_convert(Auth_Domain_Type &domain, kit::cipher_direction direction);

}  // namespace hooks
