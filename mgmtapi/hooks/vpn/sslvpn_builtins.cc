// PLACEHOLDER
#include "mgmtapi/hooks/vpn/sslvpn_builtins.h"

namespace hooks {

const char *const kSslvpnServerPolicy = "Quorvane SSLVPN";
const char *const kSslvpnUsersPolicy = "Allow SSLVPN-Users";

int sslvpn_policy_sync(int, const Sslvpn_Type *, const char *) { return 0; }
int sslvpn_builtin_objects_ensure(int, const Sslvpn_Type *) { return 0; }
int sslvpn_disable_cleanup(int, const Sslvpn_Type *) { return 0; }
int sslvpn_builtin_policy_put(int, const char *, Abs_Policy_Type *) { return 0; }

}  // namespace hooks
