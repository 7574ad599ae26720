// Release 11.11.4: what the later release steps share of it.
#pragma once

#include <cstdint>

#include "mgmtapi/conversion/chain.h"

namespace conversion {

// The Wi-Fi cloud's domain, as a wildcard pattern, and the host name of the
// former Wi-Fi cloud brand's redirector.
extern const char kWifiCloudDomainPattern[];
extern const char kWifiCloudRedirectorHost[];

// SSL filter ECDHE values (their schema order).
constexpr uint16_t ECDHE_NO = 0, ECDHE_OPTIONAL = 1;

// Sets `found` to 1 when the request's model is in the table of models that
// offer ECDHE (exact, letter case counts), to 0 when it is not; leaves it as
// it was without a model. 0; -1 without a request or when the table cannot
// be read (the reason in the request's error text).
int is_model_in_feature_table(conversion_request *request, int *found);

// The built-in (property 4) proxy action `name`: both sides of the SSL
// filter of its HTTPS or SMTP settings take `ecdhe`, and the action is
// written back. An absent action is skipped (0); an action without a filter
// is written back as it was. 0 or the first failing status.
int set_builtin_action_ecdhe(int session, const char *name, uint16_t ecdhe);

}  // namespace conversion
