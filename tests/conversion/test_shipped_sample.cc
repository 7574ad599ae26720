// The shipped sample configuration is one an appliance of its release holds:
// it validates whole, converts to the latest release, and the converted file
// validates whole too, with the real schemas and every validator.
#include <fstream>
#include <iterator>
#include <string>

#include "conversion_fixture.h"

namespace {

const std::string kSample = std::string(MGMTAPI_SOURCE_DIR) + "/examples/sample-config.xml";

std::string reasons(int session) {
    std::string out;
    for (const mgmt_err *e = mgmtapi_get_errs(session); e != nullptr; e = e->next)
        out += std::string("\n  [") + std::to_string(e->code) + "] " + (e->text ? e->text : "") +
               (e->path ? std::string(" at ") + e->path : "");
    return out;
}

class ShippedSampleTest : public ConversionTest {
protected:
    void SetUp() override {
        ConversionTest::SetUp();
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
        validator_table_override(nullptr);  // the real schemas, every validator
    }

    // mgmtapi_validate of the configuration at "/profile", in a session on it.
    void expect_validates_whole(const std::string &config) {
        ASSERT_EQ(start(config), 0) << reasons(0);
        EXPECT_EQ(mgmtapi_validate(0, "/profile", config.c_str()), 0) << reasons(0);
        mgmtapi_close(0);
    }
};

TEST_F(ShippedSampleTest, ValidatesWholeConvertsToTheLatestReleaseAndTheResultValidates) {
    const std::string sample = file_text(kSample);
    ASSERT_FALSE(sample.empty());
    expect_validates_whole(sample);

    std::ofstream(source_, std::ios::binary) << sample;
    ASSERT_EQ(convert("2026.5.0"), 0) << error_text();
    EXPECT_EQ(error_text(), "<none>");
    EXPECT_EQ(converted_text("/profile/for-version"), "2026.5.0");
    const std::string converted = file_text(destination_);
    ASSERT_FALSE(converted.empty());
    expect_validates_whole(converted);
    // Byte for byte the stored conversion; on a difference the output is
    // left in the test's temporary directory.
    const std::string name = "sample-config-to-2026.5.0.xml";
    if (converted != file_text(std::string(MGMTAPI_TEST_DATA) + "/conversion/expected/" + name)) {
        const std::string kept = ::testing::TempDir() + name;
        std::ofstream(kept, std::ios::binary) << converted;
        ADD_FAILURE() << "the converted sample differs from the stored one; it is kept at " << kept;
    }
}

}  // namespace
