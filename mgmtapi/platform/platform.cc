#include "mgmtapi/platform/platform.h"

#include <cstdlib>
#include <cstring>

int platform_notify_start(int, const char *) { return 0; }
void platform_notify_close(int) {}
void config_lock() {}
void config_unlock() {}
int config_stamp(int) { return 0; }

char *platform_query_text(int, const char *) { return nullptr; }

int platform_query_int(int query_id, const char *argument) {
    char *answer = platform_query_text(query_id, argument);
    if (answer == nullptr) return 0;
    int value = std::atoi(answer);
    std::free(answer);
    return value;
}

int platform_media_speed(const char *) { return 0; }
int platform_is_10g(int) { return 0; }
void platform_modules_init(interface_module_table *) {}
int platform_modules_present() { return 0; }
std::vector<std::string> platform_list_get(const void *) { return {}; }

const char *config_password_crypt(const char *text, int) { return text; }

int config_password_encode(const char *text, char **out) {
    if (out == nullptr) return -1;
    *out = nullptr;
    const char *stored = text ? config_password_crypt(text, CIPHER_ENCRYPT) : nullptr;
    if (stored == nullptr) return -1;
    size_t n = std::strlen(stored) + 1;
    *out = static_cast<char *>(std::malloc(n));
    if (*out == nullptr) return -1;
    std::memcpy(*out, stored, n);
    return 0;
}

int config_password_encode_buf(const char *text, char *buffer, size_t size) {
    const char *stored = text ? config_password_crypt(text, CIPHER_ENCRYPT) : nullptr;
    if (stored == nullptr || buffer == nullptr) return -1;
    size_t n = std::strlen(stored) + 1;
    if (n > size) return -1;
    std::memcpy(buffer, stored, n);
    return 0;
}

namespace {

#ifndef MGMTAPI_DATADIR
#define MGMTAPI_DATADIR "/usr/local/share/mgmtapi"
#endif

const char *const default_locations[] = {
    "/usr/share/locale/en/error-message.def",
    "/etc/default.xml",
    "/tmp",
    "/etc/schema/config",
    "/etc/qv/certs",
    "/etc/qv/wireguard",
    MGMTAPI_DATADIR "/model-tables",
};

// The schema directory's variable is read where the location order is kept.
const char *const location_variables[] = {
    "MGMTAPI_CATALOGUE_FILE",
    "MGMTAPI_DEFAULTS_FILE",
    "MGMTAPI_TEMP_DIR",
    nullptr,
    "RS_CERT_DIR",
    "MGMTAPI_WIREGUARD_KEY_DIR",
    "MGMTAPI_MODEL_TABLES_DIR",
};
static_assert(sizeof default_locations / sizeof *default_locations == LOCATION_COUNT, "a default per location");
static_assert(sizeof location_variables / sizeof *location_variables == LOCATION_COUNT, "a variable slot per location");

std::string overridden[LOCATION_COUNT];
bool is_overridden[LOCATION_COUNT];

}  // namespace

const char *platform_location(location_id which) {
    if (which < 0 || which >= LOCATION_COUNT) return nullptr;
    if (is_overridden[which]) return overridden[which].c_str();
    if (const char *variable = location_variables[which])
        if (const char *value = std::getenv(variable); value != nullptr && *value != '\0') return value;
    return default_locations[which];
}

const char *platform_installed_schema_dir() { return MGMTAPI_DATADIR "/schema"; }
const char *platform_installed_catalogue() { return MGMTAPI_DATADIR "/error-message-en.def"; }

void platform_set_location(location_id which, const char *path) {
    if (which < 0 || which >= LOCATION_COUNT) return;
    is_overridden[which] = path != nullptr;
    overridden[which] = path ? path : "";
}

// ---- VPN builders and address items

namespace {

// The shipped key of the built-in default IKEv2 gateway (the setting's
// default; an appliance sets MGMTAPI_DEFAULT_PSK or replaces this file).
const char *const kDefaultPresharedKey = "+3E0C61F7A25D8B94C0E72F16D5A83B09E4C7F20A61D58E73";

}  // namespace

const char *platform_default_psk() {
    if (const char *value = std::getenv("MGMTAPI_DEFAULT_PSK"); value != nullptr && *value != '\0') return value;
    return kDefaultPresharedKey;
}
