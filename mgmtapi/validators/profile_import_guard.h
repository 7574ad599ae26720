#pragma once

#include <libxml/tree.h>

// Refuses a whole configuration reserved for the desktop policy editor.
int profile_import_guard(int session_id, xmlDocPtr candidate);
