// The conversion's model tables: one text file of the project, read once
// for each directory it is found in and kept for the process.
#include <cerrno>
#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "mgmtapi/kit/handler_kit.h"

namespace kit {

namespace {

constexpr const char *kFileName = "model-tables.txt";

struct loaded_tables {
    std::string failure;  // empty when the file was read
    std::map<std::string, model_table, std::less<>> tables;
};

bool same_letters(const std::string &prefix, const char *name) {
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (name[i] == '\0') return false;
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(prefix[i]) != lower(name[i])) return false;
    }
    return true;
}

// Lines of "table model value", blank-separated; "#" begins a comment.
loaded_tables read_tables(const std::string &path) {
    loaded_tables loaded;
    std::ifstream in(path);
    if (!in) {
        loaded.failure = "The model tables cannot be read from " + path + ".";
        return loaded;
    }
    std::map<std::string, std::vector<model_row>, std::less<>> rows;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::string table, model, value, extra;
        if (!(fields >> table)) continue;
        long long parsed = 0;
        const bool complete = static_cast<bool>(fields >> model >> value) && !(fields >> extra);
        const auto [end, error] = complete ? std::from_chars(value.data(), value.data() + value.size(), parsed)
                                           : std::from_chars_result{value.data(), std::errc::invalid_argument};
        if (!complete || error != std::errc() || end != value.data() + value.size()) {
            loaded.failure = "Line " + std::to_string(number) + " of the model tables " + path + " is malformed.";
            return loaded;
        }
        rows[table].push_back({model, parsed});
    }
    for (auto &[name, table_rows] : rows) loaded.tables.emplace(name, model_table(std::move(table_rows)));
    return loaded;
}

}  // namespace

std::optional<long long> model_table::exact(const char *model) const {
    if (model == nullptr) return std::nullopt;
    for (const model_row &row : rows_)
        if (row.model == model) return row.value;
    return std::nullopt;
}

std::optional<long long> model_table::prefix(const char *model) const {
    if (model == nullptr) return std::nullopt;
    for (const model_row &row : rows_)
        if (same_letters(row.model, model)) return row.value;
    return std::nullopt;
}

namespace {

// The tables of the directory now set, read on first use.
const loaded_tables &tables_now() {
    static std::mutex mutex;
    static std::map<std::string, loaded_tables> by_directory;
    const std::lock_guard<std::mutex> lock(mutex);
    const std::string directory = model_tables_dir();
    auto found = by_directory.find(directory);
    if (found == by_directory.end())
        found = by_directory.emplace(directory, read_tables(directory + "/" + kFileName)).first;
    return found->second;
}

}  // namespace

const model_table *model_table_for(conversion_request *request, std::string_view table) {
    const std::string directory = model_tables_dir();
    const loaded_tables &loaded = tables_now();
    if (!loaded.failure.empty()) {
        conversion_error(request, loaded.failure);
        return nullptr;
    }
    const auto named = loaded.tables.find(table);
    if (named == loaded.tables.end()) {
        conversion_error(request, "The model tables of " + directory + " have no table " + std::string(table) + ".");
        return nullptr;
    }
    return &named->second;
}

bool model_in_tables(const char *model, std::string_view family) {
    if (model == nullptr || model[0] == '\0') return false;
    const bool in_family = std::string_view(model).substr(0, family.size()) == family;
    for (const auto &[name, table] : tables_now().tables)
        for (const model_row &row : table.rows())
            if (same_letters(row.model, model) || (in_family && row.model == model + family.size())) return true;
    return false;
}

}  // namespace kit
