#include "mgmtapi/objects/policy/group_users.h"

#include <cstdlib>
#include <vector>

#include "mgmtapi/objects/policy/stored_names.h"

namespace objects {

namespace {

using svc::is_named;

// A row "/profile/list/item/a/b[key={}]" as its list, its item and the
// steps below the item to the named element ("a", "b", "key").
struct row_place {
    std::string list, item;
    std::vector<std::string> below;
};

bool plain_step(const std::string &step) {
    if (step.empty()) return false;
    for (char c : step)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

// False for a row of another form.
bool row_parse(const char *format, row_place &place) {
    const std::string text = format != nullptr ? format : "";
    const std::string head = "/profile/", tail = "={}]";
    if (text.compare(0, head.size(), head) != 0 || text.size() < head.size() + tail.size() ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string body = text.substr(head.size(), text.size() - head.size() - tail.size());
    const size_t open = body.find('[');
    if (open == std::string::npos || body.find('[', open + 1) != std::string::npos) return false;
    std::vector<std::string> steps;
    const std::string path = body.substr(0, open);
    for (size_t at = 0;;) {
        const size_t slash = path.find('/', at);
        steps.push_back(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    steps.push_back(body.substr(open + 1));
    if (steps.size() < 3) return false;
    for (const std::string &step : steps)
        if (!plain_step(step)) return false;
    place.list = steps[0];
    place.item = steps[1];
    place.below.assign(steps.begin() + 2, steps.end());
    return true;
}

// The rows of the one table the index serves: those of the simple form by
// their places, the others asked by their XPath.
struct table_rows {
    const ref_check_table *table = nullptr;
    std::vector<row_place> places;
    std::vector<int> asked;
};

table_rows &rows_of(const ref_check_table *table) {
    static table_rows rows = [table] {
        table_rows parsed;
        parsed.table = table;
        for (int i = 0; i < table->row_count; ++i) {
            row_place place;
            if (row_parse(table->rows[i].format, place))
                parsed.places.push_back(std::move(place));
            else
                parsed.asked.push_back(i);
        }
        return parsed;
    }();
    return rows;
}

// An item at a row's place gives the names there.
struct group_reader {
    static const table_rows *rows;
    static bool watches(xmlNodePtr list) {
        if (rows != nullptr)
            for (const row_place &p : rows->places)
                if (is_named(list, p.list.c_str())) return true;
        return false;
    }
    static bool read(xmlNodePtr item, item_names &out) {
        bool placed = false;
        for (const row_place &p : rows->places) {
            if (!is_named(item->parent, p.list.c_str()) || !is_named(item, p.item.c_str())) continue;
            placed = true;
            values_below(item, p.below, out.names);
        }
        return placed;
    }
};
const table_rows *group_reader::rows = nullptr;

using group_users = stored_names<group_reader, 1>;

group_users &kept() { return kit::kept<group_users>(); }

void group_users_changed(xmlNodePtr node) {
    if (group_users::any_walked()) kept().changed(node);
}

KIT_REGISTER(group_users_observer, kit::observe_changes(group_users_changed))

}  // namespace

bool stored_rows_name(int session, const ref_check_table &table, const std::string &name) {
    const table_rows &rows = rows_of(&table);
    bool named = false;
    if (rows.table == &table) {
        group_reader::rows = &rows;
        named = kept().users(0, name) != nullptr;
        for (size_t i = 0; !named && i < rows.asked.size(); ++i)
            named = kit::exists(session, kit::xpath(table.rows[rows.asked[i]].format, name));
    } else {
        for (int i = 0; !named && i < table.row_count; ++i)
            named = kit::exists(session, kit::xpath(table.rows[i].format, name));
    }
#ifndef NDEBUG
    bool selected = false;
    for (int i = 0; !selected && i < table.row_count; ++i) {
        kit::built_xpath row = kit::xpath(table.rows[i].format, name);
        selected = row && !kit::selection(kit::document(), *row).empty();
    }
    if (named != selected) std::abort();  // the kept names lost step with the document
#endif
    return named;
}

}  // namespace objects
