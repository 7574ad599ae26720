#include "mgmtapi/core/support/interface_modules.h"

#include <cstring>

#include "mgmtapi/platform/platform.h"

int model_is_virtual(const char *family) {
    if (family == nullptr) return 0;
    return std::strcmp(family, "kelbrynv") == 0 || std::strcmp(family, "zrnv") == 0;
}

void interface_modules_load(int, const char *, interface_module_table *table) {
    if (table == nullptr) return;
    platform_modules_init(table);
    // The module list only refines what the platform reports; without
    // swappable modules there is nothing to apply.
}
