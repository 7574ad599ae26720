// How an XPath finds its schema file: the step aliases, the files and roots
// validated as they come, the fixed files, and the grouping step that no
// schema and no validator counts.
#pragma once

#include <string>

// The schema base name of a step whose file carries another name, or nullptr.
const char *schema_step_alias(const std::string &step);
// True for a schema whose fragments are validated as they come (unwrapped).
bool schema_validated_as_given(const std::string &xsd_path);
// True for a fragment root that is validated as it comes whatever the file.
bool root_validated_as_given(const std::string &root);
// The file (relative to the schema directory) that always serves an XPath,
// or nullptr.
const char *schema_fixed_file(const char *xpath);

// "/profile/system-parameters": it groups sections without being one.
const std::string &section_group_xpath();
// Its last step, "/system-parameters".
const char *section_group_step();
// The XPath with its first "/system-parameters" step taken out.
std::string without_section_group(const std::string &xpath);
