// The abstract L2TP object (/profile/abs-l2tp-list): the caller's view of
// the L2TP remote-access service. Nothing is stored under the abstract
// list: one object is spread over the L2TP entry, its client address pool
// (an address group), the optional IKE action, IKE policy and IPsec action
// with its interface, the "L2TP-Users" user and auth groups, the "L2TP"
// interface and the abstract policies "Quorvane L2TP" and "Allow L2TP-Users".
// The service's stored state is the entry named "L2TP". The callbacks are
// registered against the list's abstract-object row.
#pragma once

#include "mgmtapi/bindings/abs_l2tp_list.h"

namespace objects {

int abs_l2tp_add_cb(int session, const char *xml);
// One abs-l2tp element (the caller releases it), or nullptr.
char *abs_l2tp_get_cb(int session, const char *xpath);
// Enables, disables or reconfigures by the stored and the new `enabled`.
int abs_l2tp_update_cb(int session, const char *xpath, const char *xml);
int abs_l2tp_delete_cb(int session, const char *xpath);

}  // namespace objects
