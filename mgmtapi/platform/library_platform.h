// The library's own side of the platform: the appliance's file locations,
// where this build installs its data, the default pre-shared key setting,
// and the C++ forms of the appliance's entries (<mgmtapi/platform.h>, served
// by libmgmtapi-platform.so and never defined here, so that an appliance's
// library is the one called).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/platform.h"

// The platform's answer to a text query, released at once; nullopt when it
// answers nothing.
std::optional<std::string> platform_query_answer(int query_id, const char *argument);
// The texts the platform answers for a start-up context's platform_param.
std::vector<std::string> platform_list_texts(const void *parameter);

// Appliance file locations: the appliance's path, unless the environment
// variable of the location names another (MGMTAPI_CATALOGUE_FILE,
// MGMTAPI_DEFAULTS_FILE, MGMTAPI_TEMP_DIR, RS_CERT_DIR,
// MGMTAPI_WIREGUARD_KEY_DIR, MGMTAPI_MODEL_TABLES_DIR; the schema directory
// has SCHEMA_LOCATION, read by the validation front end). Tests redirect them
// through platform_set_location(), which wins; nullptr restores the default.
enum location_id {
    LOCATION_CATALOGUE_FILE,  // catalogue of file start-up
    LOCATION_DEFAULTS_FILE,   // defaults read by mgmtapi_get_default
    LOCATION_TEMP_DIR,        // directory of the private configuration copy
    LOCATION_SCHEMA_DIR,      // schema directory when nothing else is set
    LOCATION_CERT_DIR,        // certificates of the web-certificate check
    LOCATION_WIREGUARD_KEY_DIR,  // WireGuard key files
    LOCATION_MODEL_TABLES_DIR,   // the conversion's model tables (installed with the library)
    LOCATION_COUNT
};
const char *platform_location(location_id which);
void platform_set_location(location_id which, const char *path);
// Where this build installs its schemas and catalogue: the fallbacks when the
// appliance's locations hold none.
const char *platform_installed_schema_dir();
const char *platform_installed_catalogue();

// ---- VPN builders and address items
// The pre-shared key of the built-in default IKEv2 gateway: the environment
// variable MGMTAPI_DEFAULT_PSK when it is set and not empty, else the key
// this build ships. Callers encipher it before they store it.
const char *platform_default_psk();
