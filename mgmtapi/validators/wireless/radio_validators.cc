// PLACEHOLDER
#include "mgmtapi/validators/wireless/radio_validators.h"

namespace validators {

int wireless_radio_validate(int, const char *, const char *, char *, const char *) { return 0; }
int widsd_validate(int, const char *, const char *, char *, const char *) { return 0; }

}  // namespace validators
