// RADIUS single sign-on: every exception entry is a sound address, an alias
// that exists or a domain name given once.
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/security/blocked_site_validators.h"

namespace validators {

namespace {

int radius_sso_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "The RADIUS single sign-on check was given no settings");
    // The domain count is weighed only where the platform limits it.
    return exception_address_list_check(session, xml, "/radius-sso/exception-list/rsso-exception", 0);
}

}  // namespace

}  // namespace validators

KIT_REGISTER(radius_sso_row, kit::register_validator("radius-sso", validators::radius_sso_validate))
