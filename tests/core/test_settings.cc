// Every environment variable the library reads is a row of the README's
// settings table and is named in the public header, and every row is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string file_text(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Literal names handed to getenv/secure_getenv, and the names of a table of
// variables (an array whose name holds "variables") read through one call.
std::set<std::string> names_read() {
    static const std::regex call(R"((?:secure_)?getenv\s*\(\s*"([A-Za-z0-9_]+)\")");
    static const std::regex table(R"(\w*variables\w*\s*\[\s*\]\s*=\s*\{([^}]*)\})");
    static const std::regex quoted(R"("([A-Z][A-Z0-9_]+)\")");
    std::set<std::string> names;
    const std::filesystem::path root = std::filesystem::path(MGMTAPI_SOURCE_DIR) / "mgmtapi";
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cc" && extension != ".h")) continue;
        const std::string text = file_text(entry.path());
        if (text.find("getenv") == std::string::npos) continue;
        for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) names.insert((*m)[1]);
        for (std::sregex_iterator t(text.begin(), text.end(), table), end; t != end; ++t) {
            const std::string body = (*t)[1];
            for (std::sregex_iterator q(body.begin(), body.end(), quoted); q != end; ++q) names.insert((*q)[1]);
        }
    }
    return names;
}

// The first column of the README's "Settings read from the environment" table.
std::set<std::string> readme_rows() {
    const std::string text = file_text(std::filesystem::path(MGMTAPI_SOURCE_DIR) / "README.md");
    size_t start = text.find("## Settings read from the environment");
    if (start == std::string::npos) return {};
    size_t end = text.find("\n## ", start + 1);
    const std::string section = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    static const std::regex row(R"(\n\|\s*`([A-Za-z0-9_]+)`\s*\|)");
    std::set<std::string> names;
    for (std::sregex_iterator m(section.begin(), section.end(), row), stop; m != stop; ++m) names.insert((*m)[1]);
    return names;
}

TEST(Settings, TheReadmeTableListsExactlyTheVariablesTheSourcesRead) {
    const std::set<std::string> read = names_read(), listed = readme_rows();
    ASSERT_FALSE(read.empty());
    for (const std::string &name : read) EXPECT_TRUE(listed.count(name)) << name << " is read but not in the README table";
    for (const std::string &name : listed) EXPECT_TRUE(read.count(name)) << name << " is in the README table but never read";
}

TEST(Settings, ThePublicHeaderNamesEveryVariableRead) {
    const std::string header = file_text(std::filesystem::path(MGMTAPI_SOURCE_DIR) / "include/mgmtapi/mgmtapi.h");
    for (const std::string &name : names_read())
        EXPECT_NE(header.find(name), std::string::npos) << name << " is read but the header never names it";
}

}  // namespace
