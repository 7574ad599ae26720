// Optional sections created with their empty or default element before the
// first write into them.
#pragma once

namespace hooks {

// 0 when "/profile/tls-profile-list" (or "/profile/https-exception-override-list")
// exists or was added; -1 after the reason. The fragment is not used and may
// be nullptr.
int tls_profile_add_cb(int session, char **xml);
int https_exception_override_add_cb(int session, char **xml);

}  // namespace hooks
