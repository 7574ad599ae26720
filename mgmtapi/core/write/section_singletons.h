// A section stands once in its container: the refusal of a second one.
#pragma once

#include <libxml/tree.h>

// Reports `section` as the second of its name in its container; -1.
int refuse_second_section(int session_id, xmlNodePtr section);
