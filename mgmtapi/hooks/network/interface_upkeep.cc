// PLACEHOLDER: its owner replaces this file with the implementation.
#include "mgmtapi/hooks/network/interface_upkeep.h"

namespace hooks {

int multi_wan_active(int) { return 0; }
int builtin_alias_put(int, const char *, int) { return 0; }
int builtin_alias_remove(int, const char *) { return 0; }
int builtin_alias_ensure(int, const char *) { return 0; }
int default_routes_remove(int) { return 0; }
int multi_wan_refresh(int, int) { return 0; }
int load_balance_refresh(int, int, const char *) { return 0; }
int sslvpn_local_routes_refresh(int) { return 0; }
int cluster_monitor_update(int, const Interface_Type *, int) { return 0; }
int static_arp_rename(int, const char *, const char *) { return 0; }
int ip6_prefix_sync(int, const Interface_Type *, int) { return 0; }
int monitord_probe_remove(int, const Interface_Type *) { return 0; }
int ddns_entry_rename(int, const char *, const char *, int) { return 0; }
int network_discovery_remove(int, const Interface_Type *) { return 0; }
int interface_multicast_clear(int, const char *) { return 0; }

}  // namespace hooks
