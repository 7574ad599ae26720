#include "mgmtapi/core/wireless_channels.h"

// The channel-set query arrives with the wireless radio bindings; until then a
// specification is accepted and not kept.
country_spec *country_spec_parse(int, const char *) { return nullptr; }
void country_spec_free(country_spec *) {}
