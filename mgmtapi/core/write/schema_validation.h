// Schema validation front end: the XSD registry, the choice and wrapping of
// the XSD for an XPath, and libxml2 validation.
#pragma once


#include <libxml/tree.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "mgmtapi/core/support/error_list.h"

struct schema_entry {
    std::string directory;
    std::string base_name;
};

struct schema_registry {
    bool built = false;
    std::vector<schema_entry> entries;
    std::unordered_map<std::string, size_t> by_name;  // base name → position in `entries`
};

enum { SCHEMA_REGISTRY_MAX = 500 };

int schema_registry_init(int session_id);
int schema_registry_scan(int session_id, const std::string &directory, schema_registry &registry);
void schema_registry_free();
const schema_registry &schema_registry_current();

// The XSD path for an XPath; empty when none fits.
std::string schema_file_for_xpath(const char *xpath);
// The XSD of a section by its element name; empty when none is registered.
std::string schema_file_for_section(const std::string &name);

// What a validation decided about a fragment, for the edit that follows: the
// XSD chosen (empty when validation was skipped) and the element it was
// validated inside (empty when validated as it came).
struct validation_outcome {
    std::string xsd;
    std::string wrapper;
};
// mgmtapi_validate of a fragment parsed once by the caller (nullptr for a
// delete), with what it decided: 0 valid, 1 refused, 8 schema errors, -1 for
// a session that is not open. `xml` is the fragment's text, which the feature
// validators take.
// `stages`, when given: `schema_known` leaves the schema stage out (the
// caller knows this fragment passed it at this place, and has put that
// stage's outcome in `outcome`); `complete` is set when every stage ran
// (or was known) and passed. `schema_promised`: the writer vouches that the
// schema takes the fragment; the schema is chosen (for `outcome`) and, in
// Debug builds only, run to hold the writer to it.
struct validation_stages {
    bool schema_known = false;
    bool schema_promised = false;
    bool complete = false;
};
int validate_parsed(int session_id, const char *xpath, const char *xml, xmlDocPtr fragment,
                    validation_outcome *outcome, validation_stages *stages = nullptr);
// mgmtapi_validate of a fragment text.
int validate_fragment(int session_id, const char *xpath, const char *xml, validation_outcome *outcome);
// The schema location in force, and storing the caller's (see the header).
const char *schema_location_current();
// SCHEMA_LOCATION when it is set and not empty; nullptr otherwise.
const char *schema_location_variable();
const char *schema_location_store(const char *directory);

// The element a fragment is validated inside with `xsd_path`; empty when it
// is validated as it comes.
std::string schema_wrapper_for_root(const std::string &xsd_path, const std::string &root);
std::string schema_wrapper_name(const std::string &xsd_path, const char *fragment);
// The fragment, or the fragment wrapped in the XSD's element.
std::string schema_wrap_fragment(const std::string &xsd_path, const char *fragment);
void schema_error_cb(void *session, libxml_error_ptr error);

// Compiled schemas may be kept for the life of the registry; benchmarks turn
// the cache off to compare.
void schema_cache_enable(bool enabled);

struct timer_value {
    long seconds = 0;
    long microseconds = 0;
};
void timer_start(timer_value *start);
int elapsed_ms(const timer_value *start);
