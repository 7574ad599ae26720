// The model tables: the project's file read through the kit, and files that
// cannot serve.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "conversion_fixture.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

class ModelTablesTest : public ConversionTest {
protected:
    void TearDown() override {
        // A test that reads only the project's tables leaves directory_ empty, and then there is
        // nothing to remove.
        if (!directory_.empty()) std::filesystem::remove_all(directory_);
        ConversionTest::TearDown();
    }
    // A directory of its own holding `text` as the table file (the tables
    // are read once for each directory, so each file gets a new one).
    void use_tables(const std::string &text) {
        // The counter gives each call a new path. directory_ remembers only the latest one, so a
        // test that calls this more than once removes the earlier directories itself.
        directory_ = conversion_temp_path(("tables-" + std::to_string(++files_)).c_str());
        std::filesystem::create_directories(directory_);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a table is looked up.
        std::ofstream(directory_ + "/model-tables.txt") << text;
        setenv("MGMTAPI_MODEL_TABLES_DIR", directory_.c_str(), 1);
    }
    std::string directory_;
    int files_ = 0;
};

// The row counts are exact: adding a row to the project's file or removing one means changing the
// number here.
TEST_F(ModelTablesTest, TheProjectTablesHoldEveryRuleTheirStepsNeed) {
    struct table_size {
        const char *table;
        size_t rows;
    };
    for (const table_size &t : {table_size{"dlp-scan-limit", 50}, {"ecdhe-optional", 39}, {"older-model-suffix", 21},
                                {"gav-scan-limit", 39}, {"proxy-scan-limit", 15}, {"norvex-domain-model", 2},
                                {"optional-interface-ports", 4}}) {
        SCOPED_TRACE(t.table);
        const kit::model_table *table = kit::model_table_for(&request_, t.table);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->rows().size(), t.rows);
    }
    EXPECT_EQ(request_.error_text, nullptr);
}

TEST_F(ModelTablesTest, ExactNamesCountLetterCaseAndPrefixesDoNot) {
    // The comments, the blank line and the second table are part of the test: the reader must skip
    // the former and keep "ports" apart from "limit".
    use_tables("# limits\nlimit ZRN-A 1\nlimit ZRN-A 2   # the first row wins\nlimit zrn 3\n\nports ZRN-B 16\n");
    const kit::model_table *limit = kit::model_table_for(&request_, "limit");
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->exact("ZRN-A"), 1);
    EXPECT_EQ(limit->exact("zrn-a"), std::nullopt);
    EXPECT_EQ(limit->exact("ZRN-A2"), std::nullopt);
    EXPECT_EQ(limit->exact(nullptr), std::nullopt);
    // "zrn-a7" also begins with "zrn", but the ZRN-A row answers with 1. "ZRNX" matches only "zrn"
    // and gets 3, and "ZR" is shorter than both prefixes.
    EXPECT_EQ(limit->prefix("zrn-a7"), 1);
    EXPECT_EQ(limit->prefix("ZRNX"), 3);
    EXPECT_EQ(limit->prefix("ZR"), std::nullopt);
    EXPECT_EQ(limit->prefix(nullptr), std::nullopt);
    EXPECT_EQ(kit::model_table_for(&request_, "ports")->exact("ZRN-B"), 16);
}

TEST_F(ModelTablesTest, AFileThatCannotServeIsAFailureWithItsReason) {
    struct bad_file {
        const char *text;  // nullptr: no file at all
        const char *table;
        const char *reason;
    };
    for (const bad_file &b : {bad_file{nullptr, "limit", "cannot be read"},
                              {"limit ZRN-A 1\nlimit ZRN-B\n", "limit", "Line 2 of the model tables"},
                              {"limit ZRN-A 12k\n", "limit", "Line 1 of the model tables"},
                              {"limit ZRN-A 1 2\n", "limit", "Line 1 of the model tables"},
                              {"limit ZRN-A 1\n", "ports", "have no table ports"}}) {
        SCOPED_TRACE(b.reason);
        // The old request is released before it is overwritten, and it starts anew so that an
        // earlier row's error text cannot satisfy this one.
        release();
        request_ = conversion_request{};
        if (b.text != nullptr) {
            use_tables(b.text);
        } else {
            directory_ = conversion_temp_path("missing");
            setenv("MGMTAPI_MODEL_TABLES_DIR", directory_.c_str(), 1);
        }
        EXPECT_EQ(kit::model_table_for(&request_, b.table), nullptr);
        // An assertion, because the next line builds a string from the pointer and that must not
        // be null.
        ASSERT_NE(request_.error_text, nullptr);
        EXPECT_NE(std::string(request_.error_text).find(b.reason), std::string::npos) << request_.error_text;
        std::filesystem::remove_all(directory_);
    }
}

}  // namespace

// The model must be "ZRN" followed by a listed suffix, with letter case counting: "ZRNT10" splits
// into ZRN and T10 and is older, while "ZRNT10X" has a suffix that is not listed. A null model
// counts as not older.
TEST_F(ModelTablesTest, OlderModelsAreTheFamilyNameAndAListedNumberExactly) {
    struct older_case {
        const char *model;
        int older;
    };
    for (const older_case &c : {older_case{"ZRNT10", 1}, {"ZRNXTM545", 1}, {"ZRNT15", 0}, {"zrnT10", 0}, {"ZRNt10", 0},
                                {"ZRNT10X", 0}, {"ZRN", 0}, {"T10", 0}, {nullptr, 0}}) {
        SCOPED_TRACE(c.model != nullptr ? c.model : "<none>");
        EXPECT_EQ(conversion::is_older_model(&request_, c.model), c.older);
    }
    // This file lacks the table of older suffixes, so a ZRN model cannot be decided and gives -1,
    // which callers must keep apart from 0 and 1.
    use_tables("gav-scan-limit ZRNT15 1048576\n");
    EXPECT_EQ(conversion::is_older_model(&request_, "ZRNT10"), -1);
    EXPECT_EQ(conversion::is_older_model(&request_, "M200"), 0);  // not of the family: no table needed
}
