// The appliance's table of interface modules, filled at start-up from the
// platform and the start-up context's module list.
#pragma once

#include <vector>

struct interface_module_entry {
    int number = 0;
    int module_type = -1;  // 0 8x1G copper, 1 8x1G SFP, 2 4x10G SFP+, 3 8x10G SFP+
    int kind = 1;          // 1 built-in port, 2 port of a swappable module
    int configured = 0;
};

struct interface_module_table {
    std::vector<interface_module_entry> entries;  // indexed by interface number
};

// 1 for the family names of the virtual appliance lines.
int model_is_virtual(const char *family);
void interface_modules_load(int session_id, const char *module_list, interface_module_table *table);

