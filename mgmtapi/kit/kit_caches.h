// Caches kept in step by the journal: an observer, registered while the
// library loads, is told of every change of the configuration as the
// journal makes or takes it back, so that a cache follows refused writes
// and undos as well as the writes that stay.
#pragma once

#include <libxml/tree.h>

namespace kit {

// ---- caches kept in step by the journal

// `observer` is told of every change of the configuration as the journal
// makes or takes it back: a node just linked or about to be unlinked, or
// nullptr when anything may have changed. Registered while the library
// loads (KIT_REGISTER); false for nullptr.
bool observe_changes(void (*observer)(xmlNodePtr node));

}  // namespace kit
