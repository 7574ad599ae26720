#include "mgmtapi/core/support/interface_modules.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/platform.h"

namespace {

// The decimal text of the first child element named `name`, else `fallback`.
long long child_number(xmlNodePtr parent, const char *name, long long fallback) {
    // The first element of that name decides: when its text is no number the fallback is answered
    // and later ones are not tried. "12" followed by blanks gives 12, "12a" the fallback.
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char *>(child->name), name) != 0)
            continue;
        xmlChar *content = xmlNodeGetContent(child);
        if (content == nullptr) return fallback;
        const char *text = reinterpret_cast<const char *>(content);
        char *end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old value would
        // spoil the test below.
        errno = 0;
        long long value = std::strtoll(text, &end, 10);
        while (end != nullptr && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')) ++end;
        bool ok = end != text && end != nullptr && *end == '\0' && errno == 0;
        // `end` and `text` point into this buffer, so the verdict has to be reached before it is
        // freed.
        xmlFree(content);
        return ok ? value : fallback;
    }
    return fallback;
}

// The platform's ports, each at its number as the platform gives them.
void platform_fill(interface_module_table *table) {
    std::vector<platform_module_port> ports(PLATFORM_MODULE_PORTS_MAX);
    platform_module_table answer{ports.data(), PLATFORM_MODULE_PORTS_MAX, 0};
    platform_modules_init(&answer);
    // The reported count is held between 0 and the capacity, so that the loop stays inside `ports`
    // whatever the platform answers.
    int count = answer.count < 0 ? 0 : answer.count > answer.capacity ? answer.capacity : answer.count;
    table->entries.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const platform_module_port &port = ports[static_cast<size_t>(i)];
        table->entries.push_back({port.number, port.module_type, port.kind, port.configured});
    }
}

}  // namespace

int model_is_virtual(const char *family) {
    if (family == nullptr) return 0;
    return std::strcmp(family, "kelbrynv") == 0 || std::strcmp(family, "zrnv") == 0;
}

// Both pointers are replaced at each call, so a nullptr for one restores the platform for that one
// alone.
void interface_modules_platform_override(interface_modules_fill_fn fill, interface_modules_present_fn present) {
    library().interface_modules_fill_stand_in = fill;
    library().interface_modules_present_stand_in = present;
}

void interface_modules_load(int session_id, const char *module_list, interface_module_table *table) {
    if (table == nullptr) return;
    // A slot started again must not keep the ports of its last start.
    table->entries.clear();
    const library_state &lib = library();
    if (lib.interface_modules_fill_stand_in != nullptr)
        lib.interface_modules_fill_stand_in(table);
    else
        platform_fill(table);
    int present = lib.interface_modules_present_stand_in != nullptr ? lib.interface_modules_present_stand_in()
                                                                    : platform_modules_present();
    // Without swappable modules or without a list the table stays as the fill left it.
    if (present != 0 && module_list != nullptr) interface_modules_parse(session_id, module_list, table);
}

void interface_modules_parse(int, const char *module_list, interface_module_table *table) {
    if (module_list == nullptr || table == nullptr) return;
    unique_doc doc = xml_parse_text(module_list, std::strlen(module_list), 0, nullptr);
    if (!doc) return;
    // The selected nodes belong to `doc`, which must outlive the loop. Where two modules cover the
    // same port, the later one in the document wins.
    xpath_select modules(doc.get(), "//swap_intf_module_list/module");
    for (int i = 0; i < modules.size(); ++i) interface_module_apply(modules[i], table);
}

// A start of 8 with 4 ports marks entries 8 to 11 and answers 12. In a table of 10 entries it
// marks 8 and 9 and still answers 12. A missing count reads as 0 and marks nothing.
int interface_module_apply(xmlNodePtr module, interface_module_table *table) {
    if (module == nullptr || table == nullptr) return 0;
    long long configured = child_number(module, "configured", 0);
    long long count = child_number(module, "no_if", 0);
    long long start = child_number(module, "if_num_start", 0);
    long long type = child_number(module, "type", -1);
    // Holding both values to the int range keeps the sum below from overflowing.
    if (start < 0 || count <= 0 || start > INT_MAX || count > INT_MAX) return 0;
    long long end = start + count;
    long long size = static_cast<long long>(table->entries.size());
    // A module wholly beyond the table applies nothing.
    if (start >= size) return 0;
    for (long long index = start; index < end && index < size; ++index) {
        interface_module_entry &entry = table->entries[static_cast<size_t>(index)];
        entry.kind = 2;
        // A type that does not fit an int becomes -1, the same as a missing one.
        entry.module_type = type < INT_MIN || type > INT_MAX ? -1 : static_cast<int>(type);
        entry.configured = configured != 0 ? 1 : 0;
    }
    // Start and count each fit an int, but their sum may not.
    return end > INT_MAX ? INT_MAX : static_cast<int>(end);
}

void interface_modules_free(interface_module_table *table) {
    if (table != nullptr) table->entries.clear();
}

// The answer points into the table's vector, so it must not be kept across a reload or a free.
// Negative numbers are refused before the cast would turn them into huge indexes.
const interface_module_entry *interface_module_find(const interface_module_table *table, int number) {
    if (table == nullptr || number < 0) return nullptr;
    size_t index = static_cast<size_t>(number);
    // Entries stand at their number; a table filled otherwise is searched.
    if (index < table->entries.size() && table->entries[index].number == number) return &table->entries[index];
    for (const interface_module_entry &entry : table->entries)
        if (entry.number == number) return &entry;
    return nullptr;
}
