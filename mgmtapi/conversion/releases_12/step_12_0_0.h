// Release step 12.0.0 and the operations later releases share with it.
#pragma once

#include "mgmtapi/conversion/chain.h"

namespace conversion {

int convert_step_12_0_0(int session, conversion_request *request, const char *source_release);

// Writes each of the `count` texts (one whole `ipsec-proposal` each) as a
// built-in IPsec proposal: added when none of its name exists, else put in
// place of the stored one. 0 when all were written; otherwise the status of
// the first text that failed (the texts after it are not tried).
int put_ipsec_proposal(int session, const char *const texts[], int count);

}  // namespace conversion
