// A section or block that stands once in its container (the configuration,
// the section group, the wireless controller) is never stored twice, by any
// road, and the whole check refuses a configuration that holds one twice.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "abs_fixture.h"

namespace {

struct singleton {
    std::string parent;  // the container's XPath
    std::string name;    // the section's element
    std::string at() const { return parent + "/" + name; }
};
const singleton kSingletons[] = {
    {"/profile/system-parameters", "dns-server-list"},
    {"/profile/system-parameters", "misc-global-setting"},
    {"/profile/gateway-wireless-controller", "global-settings"},
    {"/profile", "signature-update"},
    {"/profile", "alias-list"},
};

// `text` with a copy of the first <name>...</name> element put after it.
std::string twice(std::string text, const std::string &name) {
    const size_t from = text.find("<" + name + ">");
    const size_t to = text.find("</" + name + ">", from);
    if (from == std::string::npos || to == std::string::npos) return "<no " + name + ">";
    const size_t end = to + name.size() + 3;
    return text.insert(end, text.substr(from, end - from));
}

// The shipped sample with DNS servers.
class Singletons : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        fresh();
    }
    void fresh() {
        ASSERT_EQ(start(sample_text()), 0) << messages();
        ASSERT_EQ(mgmtapi_add(0, "/profile/system-parameters",
                              "<dns-server-list><dns-entry>192.0.2.53</dns-entry></dns-server-list>", -1),
                  0)
            << messages();
        mgmtapi_free_errs(0);
    }
};

TEST_F(Singletons, ASecondCopyIsRefusedOnEveryRoad) {
    const struct {
        const char *what;
        std::function<int(const singleton &)> write;
    } roads[] = {
        {"an add at its container",
         [this](const singleton &s) {
             return mgmtapi_add(0, s.parent.c_str(), read(s.at().c_str()).c_str(), -1);
         }},
        {"an insert before it",
         [this](const singleton &s) {
             return mgmtapi_insert(0, s.at().c_str(), read(s.at().c_str()).c_str());
         }},
        {"the whole configuration updated-or-added with two copies",
         [this](const singleton &s) {
             return mgmtapi_update_add(0, "/profile", twice(read("/profile"), s.name).c_str());
         }},
        {"the whole configuration with two copies",
         [this](const singleton &s) {
             return mgmtapi_update(0, "/profile", twice(read("/profile"), s.name).c_str());
         }},
        {"the whole configuration validated with two copies",
         [this](const singleton &s) {
             return mgmtapi_validate(0, "/profile", twice(read("/profile"), s.name).c_str()) == 0 ? 0 : -1;
         }},
    };
    for (const singleton &s : kSingletons)
        for (const auto &r : roads) {
            SCOPED_TRACE(s.at() + ": " + r.what);
            const std::string document = get("/profile"), log = change_log();
            EXPECT_NE(r.write(s), 0) << "accepted";
            EXPECT_TRUE(has_error(0, "'" + s.name + "' already exists.")) << messages();
            EXPECT_TRUE(has_code(0, 71));
            EXPECT_EQ(count(s.at()), 1);
            EXPECT_TRUE(get("/profile") == document) << "the document changed";
            EXPECT_TRUE(change_log() == log) << "the change log changed";
            mgmtapi_free_errs(0);
            // Each road starts from the one configuration.
            if (get("/profile") != document) {
                mgmtapi_close(0);
                fresh();
            }
        }
}

// One copy stays writable on the same roads.
TEST_F(Singletons, OneCopyIsWrittenBack) {
    for (const singleton &s : kSingletons) {
        SCOPED_TRACE(s.at());
        EXPECT_EQ(mgmtapi_update(0, s.at().c_str(), read(s.at().c_str()).c_str()), 0) << messages();
        EXPECT_EQ(count(s.at()), 1);
    }
    EXPECT_EQ(mgmtapi_validate(0, "/profile", read("/profile").c_str()), 0) << messages();
    EXPECT_EQ(mgmtapi_update(0, "/profile", read("/profile").c_str()), 0) << messages();
}

}  // namespace
