// Policy, proxy and authentication queries, and checks of single values:
// positions of named policies and IPsec actions, whether a proxy action
// needs the certificate portal, authentication servers, the multi-session
// switch of the global authentication settings, length limits of abstract
// auth-group fields, URL host and port, the object-name characters, release
// versions, and the first free number of numbered names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_auth_group_list.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/kit/handler_kit.h"

// ---- Positions ----------------------------------------------------------------------

// The 1-based position of the first abstract policy (flag set) or policy
// of that name; 0 when there is none.
int policy_index_by_name(int session, const char *name, int abstract);
// The same among abstract IPsec actions (flag set) or IPsec actions.
int ipsec_action_position(int session, const char *name, int abstract);

// ---- Proxy actions ------------------------------------------------------------------

// 1 when a caller-made proxy action scans mail or HTTPS, or is an explicit
// HTTP proxy, so that the certificate portal must be offered; else 0.
int proxy_action_needs_cert_portal(int session, const proxy_action *action);
int proxy_action_needs_cert_portal_by_name(int session, const char *name);
// 1 when the named action's explicit HTTP proxy is enabled.
int proxy_action_explicit_flag(int session, const char *name);
// 1 when an abstract policy uses a service of proxy type EXPLICIT.
int explicit_proxy_service_in_use(int session);

// ---- Authentication servers -----------------------------------------------------------

// 0 when the server is configured (or "Any", or no name at all); 1 with
// the reason otherwise.
int auth_server_configured(int session, const char *server_name);
// The server's type number, or -1.
int auth_server_type(int session, const char *server_name);
// 0 for a built-in server or an enabled configured one; else -1.
int auth_server_enabled(int session, const char *server_name);
// Switches multiple management sessions on (a non-zero value) unless they
// are; 0 when nothing had to change, else the write's answer.
int auth_global_setting_update(int session, int value);

// ---- Value checks ---------------------------------------------------------------------

// -1 (with the reason) when a field of an abstract auth group is longer
// than its limit, counted in UTF-8 characters; else 0.
int auth_group_field_lengths_check(int session, const Abs_Auth_Group_Type *group);
// The host of an http:// or https:// URL into the caller's buffer of
// `host_size` bytes and its port (80 or 443 when it gives none); -1 for
// another scheme, a missing argument, a port above 65535, or a host that
// does not fit.
int url_split_host_port(const char *url, char *host, size_t host_size, int *port);
// 0 for a name of letters, digits, blanks, '_', '-', '.' and '*' (or no
// name); -1 with the reason otherwise.
int name_pattern_check(int session, const char *label, const char *name);
// The release with a build suffix cut and a missing patch number added
// ("12.5.B1" and "12.5" give "12.5.0").
std::optional<std::string> version_add_patch(const char *version);
// Release order of two version texts: -1, 0 or 1. Components compare as
// numbers from the left (what follows a component's digits is ignored); a
// missing or empty text comes first, and a text that runs out of
// components comes before one that still has one ("11.12" < "11.12.0").
int compare_versions(const char *left, const char *right);
// The smallest number from 1 to 65534 that no name of `element` selected by
// the XPath uses after the prefix; -1 when all are used.
int list_first_free_number(int session, const char *xpath, const char *element, const char *prefix);
