// The guard of configurations reserved for the desktop policy editor.
#pragma once

#include <libxml/tree.h>

namespace validators {

// -1 (catalogue 570) when the configuration is one only that editor may
// import; else 0.
int profile_import_guard(int session, xmlDocPtr candidate);

}  // namespace validators
