// Checks of branch-office tunnels and their proposals, shared by the IKE and
// IPsec validators and the whole-configuration validator.
#pragma once

#include <libxml/tree.h>

namespace validators {

// The switch of the AES key-length rules (off in this system: 0).
int key_length_check_enabled(int session);
// Raises *maximum to the AES key length (bytes) of the named proposal, read
// from `doc` or, for nullptr, the stored configuration; built-in names count
// their fixed lengths. 0, or -1 for a stored AES transform without a length.
int ipsec_proposal_key_length(int session, const char *name, int *maximum, xmlDocPtr doc);

}  // namespace validators
