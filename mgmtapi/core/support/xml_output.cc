/*
 * Dumps one node into a temporary libxml2 output buffer, then copies the finished text to the end
 * of the caller's string.
 */
#include "mgmtapi/core/support/xml_output.h"

#include <libxml/xmlIO.h>

#include <memory>

namespace {
struct output_closer {
    void operator()(xmlOutputBuffer *output) const { xmlOutputBufferClose(output); }
};
}  // namespace

bool xml_node_dump(xmlDocPtr doc, xmlNodePtr node, int level, int format, std::string &out) {
    if (node == nullptr) return false;
    // No encoder is given, so the text appended is UTF-8.
    std::unique_ptr<xmlOutputBuffer, output_closer> output(xmlAllocOutputBuffer(nullptr));
    if (!output) return false;
    xmlNodeDumpOutput(output.get(), doc, node, level, format, nullptr);
    // A buffer that failed to grow answers no content.
    const xmlChar *content = xmlOutputBufferGetContent(output.get());
    // The dump call returns void, so its failure shows only in the buffer, which is checked before
    // `out` is touched.
    if (output->error != 0 || content == nullptr) return false;
    out.append(reinterpret_cast<const char *>(content), xmlOutputBufferGetSize(output.get()));
    return true;
}
