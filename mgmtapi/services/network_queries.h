// Network mode and interface queries: which mode is active (mixed routing,
// drop-in, bridge), the static bindings drop-in and bridge gateways need,
// dynamic external interfaces and DNS servers, interface names and numbers,
// the interface-module table, and the FQDN counts against their limit.
#pragma once

#include <optional>
#include <string>

#include "mgmtapi/bindings/transparent_mode.h"
#include "mgmtapi/kit/handler_kit.h"

// ---- Network mode ------------------------------------------------------------------

// 0 without a drop-in-mode setting, 1 in drop-in mode, 2 in bridge mode.
int drop_in_mode_enabled(int session);
// 1 in bridge mode.
int bridge_mode_enabled(int session);
// -1 (with the reason) when drop-in mode is on and the interface is an
// enabled wireless one, or without a name; else 0.
int drop_in_wireless_check(int session, const char *interface_name);
// 1 when bridge mode takes its address from an external type 2 setting.
int bridge_external_type_test(const Transparent_Mode_Type &mode);
// 1 when bridge mode has IPv6 settings for a node type that uses them.
int bridge_ipv6_enabled(const Transparent_Mode_Type &mode);
// 0 when bridge mode may hold IPv6 related hosts; else -1 with the refusal
// (catalogue 224).
int bridge_ipv6_hosts_check(int session, const Transparent_Mode_Type &mode);

// ---- Static bindings of drop-in and bridge gateways --------------------------------

// Binds an address to an interface unless it is bound already; 0 or a
// failure (-1, a binding status, or the write's answer).
int static_bind_ip_add(int session, const char *address, int interface_number, const char *device_name);
// The IPv6 binding is refused where bridge mode may hold no IPv6 hosts.
int static_bind_ip6_add(int session, const char *address, int interface_number, const char *device_name);
// Binds the bridge's IPv6 gateway to the first enabled external (else
// internal) physical interface; 0 or -1.
int bridge_gateway_ip6_bind(int session, const char *address);
int static_bind_ip6_delete(int session, const char *address);

// ---- External interfaces and DNS ------------------------------------------------------

// 0 when a dynamic external interface exists; else -1 with the reason.
int dynamic_external_interface_check(int session);
int dns_server_configured(int session);
int dns_server_or_dynamic_external(int session);

// ---- Interface names and numbers -------------------------------------------------------

std::optional<std::string> physical_interface_name(int session, int interface_number);
std::optional<std::string> interface_name_by_dev(int session, const char *device_name);
int interface_is_ike_policy_group(int session, const char *interface_name);
int ike_policy_virtual_if_ip(int session, const char *ike_policy_name);
// The smallest number no link-aggregation (item type 9) or bridge (6)
// interface uses; -1 for other types.
int interface_first_free_number(int session, int item_type);
// 0 when the address stands for "any" for its kind, else 1.
int address_is_set(const char *address, int kind);
// -1 (not 1) when clustering is enabled, else 0.
int cluster_enabled(int session);

// ---- Interface modules ------------------------------------------------------------------

// 0 for a built-in port or a port of a configured module, else -1.
int interface_number_present(int session, int interface_number);
// The module type of a configured module port, else -1.
int interface_module_type(int session, int interface_number);
// The platform's answer for a port: for a built-in port asked by number,
// for a module port by its module type's name; 0 otherwise.
int interface_platform_query(int session, int interface_number);
std::optional<std::string> module_type_name(int module_type);
// The index-th text of the session's platform list, or nullptr (valid
// while the session is open).
const char *session_platform_text(int session, int index);

// ---- FQDN counts --------------------------------------------------------------------------

enum fqdn_source { FQDN_ADDRESS_GROUPS = 0, FQDN_BLOCKED_SITES = 1, FQDN_EXCEPTIONS = 2 };
enum { FQDN_FLAG_ADDRESS_GROUPS = 1, FQDN_FLAG_BLOCKED_SITES = 2, FQDN_FLAG_EXCEPTIONS = 4 };
// 0 with the number of entries holding a domain name in one source; the
// decoder's status (count 0) when they do not decode; -1 for another source.
int fqdn_entry_count_one(int session, int *count, int which);
// The sum over the sources the flags name; the first failure at once; -1
// (count 0) when the flags name none.
int fqdn_entry_count(int session, int *count, int flags);
// The platform's recommended largest number of FQDN entries (kept once known).
int fqdn_limit_query();
// The count step of lists that hold domain names: more than the recommended
// number leaves a trace line on the session's list and refuses nothing; no
// limit known, nothing.
void fqdn_limit_note(int session, int count);
// Tests answer for the platform: a limit of 0 or more stands in for its
// answer until a negative one gives the platform back.
void fqdn_limit_stand_in(int limit);
