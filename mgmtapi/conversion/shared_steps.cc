// PLACEHOLDER
#include "mgmtapi/conversion/shared_steps.h"

namespace conversion {
int conversion_xpath_exists(int, const char *, const char *, conversion_request *) { return 0; }
int add_trace_item_if_absent(Trace_Conf_Type *, int) { return 0; }
int update_sslvpn_settings_for_version(int, conversion_request *, const char *) { return 0; }
}  // namespace conversion
