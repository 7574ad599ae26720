// The appliance's table of interface modules, filled at start-up from the
// platform and the start-up context's module list.
#pragma once

#include <libxml/tree.h>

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

// The platform fills the table; when it reports swappable modules the
// module list (a swap_intf_module_list document) is applied to it.
void interface_modules_load(int session_id, const char *module_list, interface_module_table *table);
// Applies every //swap_intf_module_list/module of the text in document order.
void interface_modules_parse(int session_id, const char *module_list, interface_module_table *table);
// Marks the ports one module element covers as its ports; answers the first
// number after them, or 0 when it marks none (no ports, or all of them
// beyond the table).
int interface_module_apply(xmlNodePtr module, interface_module_table *table);
void interface_modules_free(interface_module_table *table);
// The entry of an interface number, or nullptr.
const interface_module_entry *interface_module_find(const interface_module_table *table, int number);

// Test seam: the platform's fill and its report of swappable modules
// (nullptr restores the platform entries).
using interface_modules_fill_fn = void (*)(interface_module_table *table);
using interface_modules_present_fn = int (*)();
void interface_modules_platform_override(interface_modules_fill_fn fill, interface_modules_present_fn present);
