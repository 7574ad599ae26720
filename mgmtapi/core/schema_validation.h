// Schema validation front end: the XSD registry, the choice and wrapping of
// the XSD for an XPath, and libxml2 validation.
#pragma once

#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <string>
#include <vector>

struct schema_entry {
    std::string directory;
    std::string base_name;
};

struct schema_registry {
    bool built = false;
    std::vector<schema_entry> entries;
};

enum { SCHEMA_REGISTRY_MAX = 500 };

int schema_registry_init(int session_id);
int schema_registry_scan(int session_id, const std::string &directory, schema_registry &registry);
void schema_registry_free();
const schema_registry &schema_registry_current();

// The XSD path for an XPath; empty when none fits.
std::string schema_file_for_xpath(const char *xpath);
// The fragment, or the fragment wrapped in the XSD's element.
std::string schema_wrap_fragment(const std::string &xsd_path, const char *fragment);
#if LIBXML_VERSION >= 21200
using libxml_error_ptr = const xmlError *;
#else
using libxml_error_ptr = xmlErrorPtr;
#endif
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
