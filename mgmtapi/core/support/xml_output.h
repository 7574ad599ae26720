// Serialisation of nodes that reports a failed allocation.
#pragma once

#include <libxml/tree.h>

#include <string>

// Appends libxml2's dump of `node` (xmlNodeDump's `level` and `format`) to
// `out`; false, `out` as it was, when the dump could not be made whole.
// (xmlNodeDump into an xmlBuffer frees the buffer's content on a failed
// allocation and leaves the buffer holding it, in libxml2 2.9.)
bool xml_node_dump(xmlDocPtr doc, xmlNodePtr node, int level, int format, std::string &out);
