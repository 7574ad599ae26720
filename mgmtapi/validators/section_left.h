// A delete judged as the update of its section that it amounts to: the
// stored section copied, with the nodes the delete selects taken out of the
// copy, so that a section's rules read what the delete would leave. The
// configuration is never changed.
#pragma once

#include <libxml/tree.h>

#include "mgmtapi/kit/handler_kit.h"

namespace validators {

struct section_left {
    enum outcome {
        UNTOUCHED,  // the delete selects nothing inside the stored section
        REMOVED,    // the section goes whole (or no section is stored)
        CHANGED,    // `root` is the section as the delete leaves it
        FAILED,     // no memory for the copy
    };
    outcome what = UNTOUCHED;
    kit::owned_doc doc;
    xmlNodePtr root = nullptr;
};

// The stored section at `section_xpath` as the delete at `delete_xpath`
// leaves it. Costs one copy of the section and a walk of it.
section_left section_as_left(const char *section_xpath, const char *delete_xpath);

}  // namespace validators
