// The interface an IKE gateway endpoint is bound to.
#pragma once

#include <libxml/tree.h>

namespace validators {

// 0 when the named interface exists in `doc` (the stored configuration for
// nullptr) and its first item suits a gateway: enabled, and external when
// `external` is set ("Any-External" then passes at once). Else the
// reasons (catalogue 100, 85 or 469) and -1; no name gives -1 alone.
int gateway_interface_check(int session, const char *name, xmlDocPtr doc, int external);

}  // namespace validators
