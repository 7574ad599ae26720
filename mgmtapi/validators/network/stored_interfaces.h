// The stored interfaces the interface checks compare with, kept decoded
// between calls: one record per interface node, made when first asked and
// dropped when the journal reports a change inside that interface, so that
// a check pays for the interfaces that changed, not for a decode of the list.
#pragma once

#include <memory>
#include <vector>

#include "mgmtapi/validators/network/interface_list_checks.h"
#include "mgmtapi/validators/network/interface_summary.h"

namespace validators {

// Every stored interface but the VPN kinds and the modem (the interfaces
// that have an if-item-list/item/item-type other than each of 11, 4, 8, 10
// and 5), in document order: 0, or the status of a stored interface that
// does not decode, with the reason in the session's list. The records are
// valid until the next change of the configuration.
int stored_interfaces(int session, interface_records &out);

// The summary of the list stored_interfaces gave last, valid as long as its
// records.
const interface_summary &stored_interfaces_summary();

// The same list decoded afresh into `records` (the caller keeps them), for
// comparing with the kept one.
int stored_interfaces_decoded(int session, std::vector<std::unique_ptr<kit::record<Interface_Type>>> &records,
                              interface_records &out);

// A number that changes with every change of the configuration the journal
// makes or takes back: two equal readings saw the same configuration.
unsigned long long configuration_changes();

}  // namespace validators
