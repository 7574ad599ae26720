// The count of active external interfaces that multi-WAN reads (an enabled
// external port or aggregation, an external VLAN, a secondary PPPoE
// interface or the modem), kept in step by the journal so that a question
// costs what changed since the last one, not a walk of the list. Hooks and
// validators both read it, so it lives below them.
#pragma once

namespace svc {

// Whether two or more stored interfaces are active external ones.
bool several_active_external();

}  // namespace svc
