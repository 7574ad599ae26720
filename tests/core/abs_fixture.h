// Shared set-up of the abstract-object tests: the real schemas, a session on
// a small configuration, the stored document as a saved file, and the
// session's messages.
#pragma once

#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "core_fixture.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/sections/validator_table.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/kit/kit_platform.h"

// The shipped sample configuration, as a newcomer starts from it.
inline std::string sample_text() {
    std::ifstream in(std::string(MGMTAPI_SOURCE_DIR) + "/examples/sample-config.xml");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AbsObjectTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
        validator_table_override(nullptr);  // the real schemas, every validator
        // The appliance's one-way password encoding: here the password as
        // given, so that a test reads back what it wrote.
        kit::password_encode_override([](const char *text) { return std::optional<std::string>(text); });
    }

    void TearDown() override {
        kit::password_encode_override(nullptr);
        if (!saved_path_.empty()) unlink(saved_path_.c_str());
        CoreTest::TearDown();
    }

    // `system`: sections put into system-parameters after the start-up ones.
    void open(const std::string &body, const std::string &system = "") {
        ASSERT_EQ(start(config_with(body, system)), 0);
        mgmtapi_free_errs(0);
    }

    // The whole document as mgmtapi_save_file writes it.
    std::string saved() {
        if (saved_path_.empty()) {
            char path[] = "/tmp/abs-object-test-XXXXXX";
            int fd = mkstemp(path);
            if (fd >= 0) close(fd);
            saved_path_ = path;
        }
        if (mgmtapi_save_file(0, saved_path_.c_str(), 0) != 0) return "<not saved>";
        std::ifstream in(saved_path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Every message of the session, one a line, then the list is emptied.
    std::string messages() {
        std::string all;
        for (const std::string &text : error_texts(0)) all += text + "\n";
        return all;
    }

    std::string read(const char *xpath) { return take(_mgmtapi_get(0, xpath)); }
    int count(const std::string &xpath) { return xpath_count(0, xpath.c_str()); }

private:
    std::string saved_path_;
};

// A feature validator that refuses every write whose XPath has a step
// `refused_step` names (a step of that element name without predicate, or
// with `exact` 0 any step whose element name holds it), so that a handler's
// nested write can be made to fail half-way; the fixture's tear-down
// restores the built-in validators.
inline int refuse_step(int session, const char *, const char *, char *, const char *) {
    mgmt_err_printf(session, 1, "refused for the test");
    return -1;
}
inline void refuse_writes_into(const char *step, int exact = 1) {
    static feature_validator rows[2] = {};
    rows[0] = {step, exact, refuse_step};
    rows[1] = {nullptr, 0, nullptr};
    validator_table_override(rows);
}

// Runs a write that must fail and checks that it left the document and the
// change log as they were.
#define EXPECT_REFUSED_WITHOUT_TRACE(call)                                         \
    do {                                                                           \
        std::string before_doc = saved(), before_log = change_log();              \
        EXPECT_EQ((call), -1);                                                     \
        EXPECT_EQ(saved(), before_doc) << "the document changed";                  \
        EXPECT_EQ(change_log(), before_log) << "the change log changed";           \
    } while (0)
