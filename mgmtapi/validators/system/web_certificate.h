// The third-party certificate of the appliance's web server.
#pragma once

#include <libxml/tree.h>

#include <string>

namespace validators {

// The `third-party-cert-id` of the `web-certificate` element that `root` is
// or holds under `system-parameters`: 1 with the id, 0 when there is no
// such element or id, -1 when the id has no text, an empty one, or one of
// 32 characters or more.
int web_certificate_id_read(xmlNodePtr root, std::string &id);
// 0 when the id names a certificate of the store with both of its files,
// or the store cannot be reached (noted); else catalogue 61 or 623 and -1.
int web_certificate_id_check(int session, const std::string &id);
// Both steps on a fragment or whole configuration whose root is `root`.
int web_certificate_check(int session, xmlNodePtr root);

}  // namespace validators
