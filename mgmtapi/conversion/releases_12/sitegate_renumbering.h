// The web-filter helpers move to the cloud service, which numbers its
// content categories differently: each category rule is rewritten from the
// old category number to the new ones.
#pragma once

#include <bitset>

#include "mgmtapi/bindings/qv_types.h"
#include "mgmtapi/conversion/chain.h"

namespace conversion {

// One mark per new category number: a rule of that number was given to the
// helper already.
using sitegate_category_marks = std::bitset<256>;

// Switches every web-filter helper that does not use the cloud service yet
// to it and renumbers its category rules. Rules without a new number (a
// number the table lacks, a range, no number) are kept as they were and
// reported in the request's information text. 0; -1 without a helper list
// or when a rule cannot be made; else the decoding, encoding or update
// status.
int renumber_sitegate_categories(int session, conversion_request *request);

// Appends to `rules` one rule for each new number `old_rule` maps to whose
// mark is not set yet (setting it): no name, no enabled switch, the old
// rule's action without its text, its log switch and alarm, no flag. 0, 1
// when the old rule has no new number (nothing appended), -1 without a list
// or rule or when memory runs out.
int map_sitegate_category_rule(named_ruleset *rules, const named_ruleset_rule *old_rule,
                               sitegate_category_marks &marks);

}  // namespace conversion
