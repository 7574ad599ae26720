// Small services that keep the sections naming interfaces in step with the
// interface list: the built-in alias of each interface, the default routes,
// multi-WAN and its load-balance group "LBIG", the SSL VPN local routes, the
// cluster's monitored devices, static ARP, delegated IPv6 prefixes, link
// monitor probes, dynamic DNS, network discovery and interface multicast.
// Each answers 0 or non-zero with its own reasons in the session's list.
#pragma once

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace hooks {

// The interfaces multi-WAN balances over: enabled external physical and
// aggregated items, external VLANs, secondary PPPoE links and the modem.
extern const char *const kMultiWanInterfaces;

// 1 when more than one interface is an active external one (the modem
// counts), else 0.
int multi_wan_active(int session);

// The interface's built-in alias, written with the public update or add.
int builtin_alias_put(int session, const char *name, int property);
int builtin_alias_remove(int session, const char *name);
// Writes it (property 2) only when no alias of that name exists.
int builtin_alias_ensure(int session, const char *name);

// Removes the IPv4 and IPv6 default routes when an external interface
// exists.
int default_routes_remove(int session);

// Multi-WAN's algorithm and sticky timers for one or several WANs.
int multi_wan_refresh(int session, int active);

// What load_balance_refresh does with the group "LBIG".
enum load_balance_mode {
    LB_NOTHING = 0,
    LB_REBUILD_NEW = 1,     // multi-WAN has just become active
    LB_DELETE = 2,          // multi-WAN is not active
    LB_REBUILD = 3,
    LB_DELETE_REBUILD = 4,  // an interface was renamed
    LB_GATEWAY_REMOVE = 5,  // the named interface's gateway goes
};
int load_balance_refresh(int session, int mode, const char *interface_name);

// Rebuilds the local routes of the enabled "SSL-VPN" object that uses the
// appliance's routes.
int sslvpn_local_routes_refresh(int session);

enum cluster_monitor_mode { CLUSTER_MONITOR_REMOVE = 0, CLUSTER_MONITOR_ADD = 1 };
// A link-aggregation interface's device and members in the cluster's
// monitored devices.
int cluster_monitor_update(int session, const Interface_Type *interface, int mode);

// Static ARP entries bound to `name`: renamed to `new_name`, or removed when
// it is nullptr.
int static_arp_rename(int session, const char *name, const char *new_name);

enum ip6_prefix_mode { IP6_PREFIX_SYNC = 0, IP6_PREFIX_REMOVE = 1 };
// The delegated IPv6 prefix of the interface's first item.
int ip6_prefix_sync(int session, const Interface_Type *interface, int mode);

// The link-monitor probe of the interface.
int monitord_probe_remove(int session, const Interface_Type *interface);

enum ddns_mode { DDNS_RENAME = 0, DDNS_REMOVE = 1 };
// The dynamic DNS services of an interface: renamed (name and interface) or
// removed.
int ddns_entry_rename(int session, const char *old_name, const char *new_name, int mode);

// The interface's device out of network discovery.
int network_discovery_remove(int session, const Interface_Type *interface);

// Drops the interface's multicast settings when they are enabled.
int interface_multicast_clear(int session, const char *name);

}  // namespace hooks
