// The appliance's file locations: each the setting of its environment
// variable when set and not empty, else the appliance's default; the texts
// are the library's, never released by the caller.
#pragma once

namespace kit {

// ---- platform locations

// Directories of the appliance, each the setting of its environment variable
// when set and not empty, else the default: certificates (RS_CERT_DIR,
// /etc/qv/certs), WireGuard keys (MGMTAPI_WIREGUARD_KEY_DIR,
// /etc/qv/wireguard), the conversion's model tables
// (MGMTAPI_MODEL_TABLES_DIR, the installed share/mgmtapi/model-tables).
const char *cert_dir();
const char *wireguard_key_dir();
const char *model_tables_dir();

}  // namespace kit
