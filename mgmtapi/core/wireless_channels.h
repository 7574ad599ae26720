// Wireless country specification of a session.
#pragma once

struct country_spec;

// A new parsed specification, or nullptr when the text is missing, empty or
// not XML.
country_spec *country_spec_parse(int session_id, const char *text);
void country_spec_free(country_spec *spec);
