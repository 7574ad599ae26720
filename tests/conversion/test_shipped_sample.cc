// The shipped sample configuration is one an appliance of its release holds:
// it validates whole, converts to the latest release, and the converted file
// validates whole too, with the real schemas and every validator.
#include <fstream>
#include <iterator>
#include <string>

#include "conversion_fixture.h"
#include "converted_file_checks.h"

namespace {

const std::string kSample = std::string(MGMTAPI_SOURCE_DIR) + "/examples/sample-config.xml";

class ShippedSampleTest : public ConversionTest {};

TEST_F(ShippedSampleTest, ValidatesWholeConvertsToTheLatestReleaseAndTheResultValidates) {
    const std::string sample = file_text(kSample);
    ASSERT_FALSE(sample.empty());
    EXPECT_EQ(whole_validation_refusal(sample), "");

    std::ofstream(source_, std::ios::binary) << sample;
    ASSERT_EQ(convert("2026.5.0"), 0) << error_text();
    EXPECT_EQ(error_text(), "<none>");
    EXPECT_EQ(converted_text("/profile/for-version"), "2026.5.0");
    const std::string converted = file_text(destination_);
    ASSERT_FALSE(converted.empty());
    EXPECT_EQ(whole_validation_refusal(converted), "");
    // Byte for byte the stored conversion; on a difference the output is
    // left in the test's temporary directory.
    const std::string name = "sample-config-to-2026.5.0.xml";
    if (converted != file_text(std::string(MGMTAPI_TEST_DATA) + "/conversion/expected/" + name)) {
        const std::string kept = ::testing::TempDir() + name;
        std::ofstream(kept, std::ios::binary) << converted;
        ADD_FAILURE() << "the converted sample differs from the stored one; it is kept at " << kept;
    }
}

// Converted to the last release of its own range too, the sample validates
// whole, and every section written back unchanged is accepted.
TEST_F(ShippedSampleTest, EachConversionValidatesWholeAndTakesItsSectionsBack) {
    const std::string sample = file_text(kSample);
    ASSERT_FALSE(sample.empty());
    for (const char *target : {"12.13.0", "2026.5.0"}) {
        SCOPED_TRACE(target);
        std::ofstream(source_, std::ios::binary) << sample;
        ASSERT_EQ(convert(target), 0) << error_text();
        const std::string converted = file_text(destination_);
        EXPECT_EQ(whole_validation_refusal(converted), "");
        // No schema describes the web filter's global exceptions or the
        // traffic flow timers; the wireless controller is written by its own
        // sections.
        for (const std::string &refusal :
             section_write_back_refusals(converted, {"for-version", "sitegate-global-exception-list", "traffic-flow-timers"},
                                         {"gateway-wireless-controller"}))
            ADD_FAILURE() << refusal;
    }
}

}  // namespace
