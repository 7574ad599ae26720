// Named TLS profiles for proxy actions, and TLS for the mail proxies: the
// built-in profile settings, the two standard profiles, profiles derived
// from an action's own TLS settings, the profiles of the IMAP, POP3 and SMTP
// actions, the outgoing proxy's protocol rule and the TLS port of the mail
// proxy services. The 12.1.0, 12.1.1 and 12.2.0 steps share them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/tls_profile_list.h"
#include "mgmtapi/conversion/chain.h"

namespace conversion {

// Proxy types of the mail proxies.
constexpr int kProxyTypeSmtp = 2;
constexpr int kProxyTypePop3 = 10;
constexpr int kProxyTypeImap = 19;
// Kinds of settings a derived profile is taken from.
constexpr int kTlsSettingsSmtp = 2;    // an smtpConfigType
constexpr int kTlsSettingsHttps = 18;  // an httpsConfigType

// The enumerated TLS values, as the schemas number them.
namespace tls {
constexpr uint16_t SSL_NO = 0, SSL_CLIENT = 1, SSL_SERVER = 2, SSL_YES = 3;
constexpr uint16_t SSL_RESIGN_NO = 0, SSL_RESIGN_YES = 1;
constexpr uint16_t SSL_NONE = 0, SSL_V2 = 1, SSL_V3 = 2, SSL_V23 = 3, SSL_V23i = 4, TLS_V1 = 5, TLS_V11 = 6,
                   TLS_V12 = 7, TLS_V13 = 8;
constexpr uint16_t SSL_ECDHE_NO = 0, SSL_ECDHE_OPTIONAL = 1, SSL_ECDHE_REQUIRED = 2;
constexpr uint16_t OCSP_NO = 0, OCSP_YES = 1;
constexpr uint16_t UNKNOWN_VALID = 0, UNKNOWN_INVALID = 1;
}  // namespace tls

constexpr const char kTlsClientStandard[] = "TLS-Client.Standard";
constexpr const char kTlsServerStandard[] = "TLS-Server.Standard";

// Fills the built-in settings every profile of the conversion starts from
// (property 4, full inspection with TLS 1.0 and optional ECDHE both ways, no
// OCSP); 0, or -1 without a record.
int set_standard_tls_profile_defaults(Tls_Profile_Type *profile);

// Adds "TLS-Client.Standard" and "TLS-Server.Standard" (each only when no
// profile of its name exists), creating the profile list first; 0 or the
// first failing status.
int add_standard_tls_profiles(int session);

// Adds the profile `name` derived from an action's TLS settings: `settings`
// is the action's smtpConfigType (kind kTlsSettingsSmtp) or httpsConfigType
// (kind kTlsSettingsHttps); 0, -1 (no settings, another kind, no memory) or
// the encoding or add status.
int add_derived_tls_profile(int session, const void *settings, int kind, const char *name, bool client_role);

// The four counters of derived profiles.
enum class derived_tls_kind { SMTP_CLIENT, SMTP_SERVER, HTTPS_CLIENT, HTTPS_SERVER };
// The next free name of a derived profile of that kind ("TLS-Client.Standard.smtp1",
// "TLS-Server-HTTPS.Standard.2", ...): the counters belong to the running
// conversion, and a number whose name a profile already holds is skipped.
std::string derived_tls_profile_name(int session, derived_tls_kind kind);

// The role of a mail or HTTPS action by its proxy-type-attr, letter case
// ignored: 1 client ("client", "outgoing"), 0 server ("server",
// "incoming"), -1 neither.
int tls_action_role(const proxy_action &action);

// Gives every action of the mail proxy type (kProxyTypeImap, kProxyTypePop3,
// kProxyTypeSmtp; other types: 0) its TLS profiles; 0, or the first
// failing action's result. With a request, a standard profile assigned in
// the place of a derived one that could not be added is reported in its
// information text.
int set_mail_proxy_tls_profiles(int session, int proxy_type, conversion_request *request = nullptr);

// Per action: -1 without writing for another configuration or a role
// neither client nor server; else the action written back under its name,
// the encoding or update result.
int set_imap_tls_profile(int session, proxy_action *action);
int set_pop3_tls_profile(int session, proxy_action *action);
int set_smtps_tls_profile(int session, proxy_action *action);
int set_smtp_tls_profile(int session, proxy_action *action, conversion_request *request = nullptr);

// The first stored profile whose settings equal those of the SMTP action in
// the role; `name` is set to it, or left empty for none. 0, -1 without a
// profile list, or the decoding status.
int find_matching_smtp_tls_profile(int session, const smtpConfigType *smtp, bool client_role,
                                   std::optional<std::string> &name);

// Gives every outgoing proxy action the protocol rule of the mail proxy and
// the redirection switch of its TLS port; -1 for another proxy type, 0
// without an action list, else the decoding, encoding or update result.
int add_outgoing_protocol_rule(int session, int proxy_type);
// Appends {name, pattern, replace with an empty text, log} unless a rule of
// that name is there; 0, or -1 without a ruleset or memory.
int append_outgoing_protocol_rule(stringRulesetType *protocols, const char *name, const char *protocol);

// Gives the mail proxy's service its TLS port (TCP 993, 995 or 465 marked as
// a TLS port); a TCP member of that port already there is marked instead of
// doubled. -1 for another type, 0 without the service, else the decoding,
// encoding or update status.
int add_tls_service_port(int session, int proxy_type);

}  // namespace conversion
