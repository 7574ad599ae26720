// Length checks of XPath predicate keys.
#pragma once

#include <cstddef>

// -1 (with the reason recorded) when a quoted value of a key exceeds its
// maximum length; 0 otherwise. Lengths count UTF-8 characters, as the
// schemas do; a concat() of literals counts as the value it builds.
int xpath_key_lengths_check(int session_id, const char *xpath);
int xpath_key_length_check(int session_id, const char *xpath, const char *key,
                           const char *element, int maximum);
int element_too_long_report(int session_id, const char *element, size_t length, int maximum);
int xpath_is_auth_group(const char *xpath);
