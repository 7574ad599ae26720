// Platform entries of the appliance. On a management station none of them
// has anything to say: text queries answer nothing, integer queries 0, and
// notifications and lock hooks do nothing. An appliance build replaces
// platform.cc behind this header.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct interface_module_table;

int platform_notify_start(int kind, const char *text);
void platform_notify_close(int kind);
void config_lock();
void config_unlock();
int config_stamp(int session_id);

// Answers a new malloc'd text owned by the caller, or nullptr.
char *platform_query_text(int query_id, const char *argument);
int platform_query_int(int query_id, const char *argument);
int platform_media_speed(const char *link_speed);
int platform_is_10g(int port);
void platform_modules_init(interface_module_table *table);
int platform_modules_present();
std::vector<std::string> platform_list_get(const void *parameter);

// Password cipher: direction 0 enciphers, 1 deciphers. Answers the text to
// store or hand out in place of `text` (here `text` itself), or nullptr.
enum { CIPHER_ENCRYPT = 0, CIPHER_DECRYPT = 1 };
const char *config_password_crypt(const char *text, int direction);
// Password encoding: the stored form of a password as a new malloc'd text
// (*out), 0 on success. Off the appliance the cipher entry encodes it.
int config_password_encode(const char *text, char **out);
// The same into a caller's buffer of `size` bytes; -1 when it does not fit.
int config_password_encode_buf(const char *text, char *buffer, size_t size);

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
