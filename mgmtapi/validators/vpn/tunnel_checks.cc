// PLACEHOLDER
#include "mgmtapi/validators/vpn/tunnel_checks.h"

namespace validators {

int key_length_check_enabled(int) { return 0; }
int ipsec_proposal_key_length(int, const char *, int *, xmlDocPtr) { return 0; }

}  // namespace validators
