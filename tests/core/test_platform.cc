/*
 * Pins down what the platform layer answers here: queries give null, 0 or nothing, a password
 * survives the way there and back, file locations can be redirected, and model names are sorted
 * into virtual and not. Redirected locations outlive the call, so the test that changes one has to
 * put it back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "mgmtapi/core/support/interface_modules.h"
#include "mgmtapi/platform/library_platform.h"

namespace {

TEST(Platform, StandInsAnswerNothing) {
    EXPECT_EQ(platform_query_text(3, nullptr), nullptr);
    EXPECT_EQ(platform_query_int(13, nullptr), 0);
    EXPECT_EQ(platform_media_speed("1000"), 0);
    EXPECT_EQ(platform_is_10g(1), 0);
    EXPECT_EQ(platform_modules_present(), 0);
    // Starts at -1 to show that the count is written although no list comes back.
    int count = -1;
    EXPECT_EQ(platform_list_get("x", &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(platform_list_texts("x").empty());
    EXPECT_EQ(platform_query_answer(3, nullptr), std::nullopt);
    EXPECT_EQ(config_stamp(0), 0);
}

TEST(Platform, CipherPassesTextsThroughBothWays) {
    const char *secret = "s3cret";
    const char *stored = config_password_crypt(secret, PLATFORM_ENCIPHER);
    ASSERT_NE(stored, nullptr);
    // Feeds the first result straight into the second call, so that text has to stay valid until
    // the call has read it.
    const char *back = config_password_crypt(stored, PLATFORM_DECIPHER);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, secret);
}

TEST(Platform, LocationsCanBeRedirected) {
    EXPECT_STREQ(platform_location(LOCATION_DEFAULTS_FILE), "/etc/default.xml");
    platform_set_location(LOCATION_DEFAULTS_FILE, "/tmp/d.xml");
    EXPECT_STREQ(platform_location(LOCATION_DEFAULTS_FILE), "/tmp/d.xml");
    // A null path brings back the built-in location, which later tests in the same process rely
    // on.
    platform_set_location(LOCATION_DEFAULTS_FILE, nullptr);
    EXPECT_STREQ(platform_location(LOCATION_DEFAULTS_FILE), "/etc/default.xml");
}

TEST(Platform, VirtualModelFamilies) {
    EXPECT_EQ(model_is_virtual("kelbrynv"), 1);
    EXPECT_EQ(model_is_virtual("zrnv"), 1);
    EXPECT_EQ(model_is_virtual("zrn5"), 0);
    EXPECT_EQ(model_is_virtual(nullptr), 0);
}

}  // namespace
