// Optional sections created with their empty or default element before the
// first write into them.
#pragma once

namespace hooks {

// 0 when "/profile/tls-profile-list" (or "/profile/https-exception-override-list")
// exists or was added; -1 after the reason. The fragment is not used and may
// be nullptr.
int tls_profile_add_cb(int session, char **xml);
int https_exception_override_add_cb(int session, char **xml);

// 0 when "/profile/sitegate-global-exception-list" exists or was added with
// its built-in exception ruleset; -1 after the reason.
int sitegate_global_exception_ensure(int session);

}  // namespace hooks
