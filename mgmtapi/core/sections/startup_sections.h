// Sections every freshly loaded configuration must hold.
#pragma once

#include <vector>

// The section's XPath and the element added when it is missing (nullptr: an
// empty element of the last step's name).
struct startup_section {
    const char *xpath;
    const char *element;
};

const std::vector<startup_section> &startup_section_rows();
