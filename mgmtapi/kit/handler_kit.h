// The handler kit: everything the abstract-object handlers, section hooks,
// feature validators and conversion steps use of the core, and nothing else.
// Code under mgmtapi/objects, hooks, validators and conversion includes this
// header and no other core header.
//
// Rules the kit keeps by construction:
//  - every XPath built from a value comes from kit::xpath(), which quotes the
//    value as an XPath literal; a value that cannot be quoted fails the build
//    of the XPath, and the write or read that wanted it fails too;
//  - every write goes through the core's operations, so a write is validated,
//    hooked and logged as its form says, and a failure anywhere in a caller's
//    edit takes back every write the edit made (no handler undoes by hand);
//  - a typed record lives on the binding heap and is released with its scope.
//
// The kit is one header per concern, each with its own rules at its top;
// this header includes them all:
//   kit_xpath.h         XPaths built from values, and their rewrites
//   kit_registration.h  callbacks registered against the core's rows
//   kit_sessions.h      session state: document, operation, positions, limits
//   kit_reads.h         reads, and list items through the name index
//   kit_writes.h        writes, write modes, writes of trees, reorders
//   kit_records.h       typed records, their texts and lists, typed reads of
//                       stored nodes, fragments as texts and trees
//   kit_requests.h      the request chain, its rows, values and fragment
//   kit_messages.h      errors, the catalogue, refusals, names in messages
//   kit_addresses.h     the core's address tests and conversions
//   kit_locations.h     the appliance's file locations
//   kit_platform.h      platform entries, the password cipher and encoding
//   kit_caches.h        observers of the journal's changes, records kept
//                       across calls
//   kit_checks.h        whole-configuration and end-state checks
//   kit_conversion.h    release conversion
#pragma once

#include <libxml/tree.h>

#include <cstdarg>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mgmtapi/bindings/runtime.h"
#include "mgmtapi/core/sections/dispatch_tables.h"
#include "mgmtapi/core/sections/validator_table.h"
#include "mgmtapi/core/support/checked_format.h"
// Text and container helpers (str_trim, str_replace_all, str_replace_pairs,
// realloc_for_list, dotted_name_equal, extension_equal, the string hash set
// and map) and the time marks, as handlers use them.
#include "mgmtapi/core/support/containers.h"
#include "mgmtapi/core/support/strings.h"

#include "mgmtapi/kit/kit_xpath.h"
#include "mgmtapi/kit/kit_registration.h"
#include "mgmtapi/kit/kit_sessions.h"
#include "mgmtapi/kit/kit_reads.h"
#include "mgmtapi/kit/kit_writes.h"
#include "mgmtapi/kit/kit_records.h"
#include "mgmtapi/kit/kit_requests.h"
#include "mgmtapi/kit/kit_messages.h"
#include "mgmtapi/kit/kit_addresses.h"
#include "mgmtapi/kit/kit_locations.h"
#include "mgmtapi/kit/kit_platform.h"
#include "mgmtapi/kit/kit_caches.h"
#include "mgmtapi/kit/kit_checks.h"
#include "mgmtapi/kit/kit_conversion.h"
