// Inputs of the driver: configurations from the example and the test data,
// fragments taken from the test fixtures, XPaths, wireless country
// specifications, and the mutations applied to them.
#pragma once

#include <string>
#include <vector>

#include "fuzz_driver.h"

namespace fuzz {

struct addition {
    std::string parent;  // XPath of the element the fragment is added to
    std::string xml;
};

struct corpus {
    std::vector<std::string> configs;        // start-up documents
    std::string small_config;                // what scenarios fall back to
    std::vector<addition> additions;         // valid list entries and sections
    std::vector<std::string> xpaths;         // fixed XPaths worth trying
    std::vector<std::string> country_specs;  // wireless country specifications
};

// Loaded once from the source tree.
const corpus &corpus_get();

struct mutation_limits {
    bool cdata_split = true;       // CDATA sections split around "]]>"
    bool namespace_axis = true;    // XPaths on the namespace axis
};

// A few edits of an XML text: tree edits while it parses, then byte and
// token edits.
std::string mutate_xml(entropy &e, const std::string &text, const mutation_limits &limits);
// Variations of a (usually valid) XPath.
std::string mutate_xpath(entropy &e, const std::string &xpath, const mutation_limits &limits);
// A country specification with mutated channel numbers (any int when
// `extreme` is set, else 1 to 255).
std::string mutate_country_spec(entropy &e, const std::string &spec, bool extreme);

// A text safe to print: C escapes, \xNN for other bytes, cut after `max`
// bytes with the full length given.
std::string printable(const std::string &text, size_t max = 160);
std::string printable(const char *text, size_t max = 160);

}  // namespace fuzz
