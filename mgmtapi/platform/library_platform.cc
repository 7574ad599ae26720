#include "mgmtapi/platform/library_platform.h"

#include <cstdlib>
#include <cstring>

std::optional<std::string> platform_query_answer(int query_id, const char *argument) {
    char *answer = platform_query_text(query_id, argument);
    if (answer == nullptr) return std::nullopt;
    std::string text(answer);
    platform_free(answer);
    return text;
}

std::vector<std::string> platform_list_texts(const void *parameter) {
    int count = 0;
    char **texts = platform_list_get(parameter, &count);
    std::vector<std::string> kept;
    if (texts == nullptr) return kept;
    for (int i = 0; i < count; ++i) {
        if (texts[i] != nullptr) kept.emplace_back(texts[i]);
        platform_free(texts[i]);
    }
    platform_free(texts);
    return kept;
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
