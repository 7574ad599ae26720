/*
 * Checks which channels get_wireless_channel_set gives for a wireless mode after a session has
 * started with a country specification. A test builds the XML with channel_set and specification,
 * starts session 0 through start_with, which must come first, and then asks for modes through
 * channels. That helper returns a copy of the list and, on request, the raw answer, because an
 * empty list alone cannot tell 0 from -1 or -2. In these tests -2 means the session holds no
 * country, while -1 and 0 come from the mode or the session number.
 */
#include <cstdlib>
#include <vector>

#include "core_fixture.h"
#include "mgmtapi/core/support/wireless_channels.h"

namespace {

std::string channel_set(const char *mode, int first, int last, int increment = 0, const char *band = "2.4") {
    std::string s = "<channel-set><mode>" + std::string(mode) + "</mode><band>" + band +
                    "</band><enabled>1</enabled><first-channel>" + std::to_string(first) +
                    "</first-channel><last-channel>" + std::to_string(last) + "</last-channel>";
    // An increment of 0 leaves the element out altogether, which is how a test gets a set without
    // an increment; it cannot produce a written zero.
    if (increment) s += "<increment>" + std::to_string(increment) + "</increment>";
    return s + "</channel-set>";
}

std::string specification(const std::string &sets) {
    return "<lsd><country_spec><info><version>3</version><serial-number>S1</serial-number>"
           "<country-name>Testland</country-name><country-code>TL</country-code>"
           "<country-alias>T</country-alias><signature>sig</signature>"
           "<channel-set-list>" + sets + "</channel-set-list></info></country_spec></lsd>";
}

class ChannelTest : public CoreTest {
protected:
    int start_with(const std::string &spec) {
        // The last argument 1 replaces a value already in the environment, so the schemas come
        // from the source tree whatever the caller had set.
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
        mgmtapi_ctx ctx{};
        ctx.session_id = 0;
        // The context keeps only a pointer to this text, so the string lives in the fixture and
        // outlasts this function.
        config_ = config_with("");
        ctx.config_text = config_.c_str();
        ctx.catalogue_dir = kCatalogueDir.c_str();
        ctx.country_spec = spec.empty() ? nullptr : spec.c_str();
        remember(0);
        return mgmtapi_init_ctx(&ctx);
    }
    std::vector<int> channels(int mode, int *answer = nullptr) {
        int *array = nullptr;
        int n = get_wireless_channel_set(0, mode, &array);
        if (answer) *answer = n;
        // A negative answer counts as no elements, so the vector is built from an empty range even
        // when the array is still null.
        std::vector<int> out(array, array + (n > 0 ? n : 0));
        mgmtapi_free(array);
        return out;
    }
    std::string config_;
};

// Both ends are included when the step meets them: range(36, 48, 4) gives 36, 40, 44, 48. The step
// must be above 0, or the loop would not advance.
std::vector<int> range(int first, int last, int step) {
    std::vector<int> v;
    for (int c = first; c <= last; c += step) v.push_back(c);
    return v;
}

TEST_F(ChannelTest, SingleModesAndIntersections) {
    // The sets overlap only in part, so an intersection differs from its inputs: a has 36 to 48
    // and 149 to 165, n has 36 to 64, and mode 6 must give just 36, 40, 44, 48.
    std::string sets = channel_set("b", 1, 11, 1) + channel_set("g", 1, 13, 1) + channel_set("n", 1, 13, 1) +
                       channel_set("a", 36, 48, 4, "5L") + channel_set("a", 149, 165, 4, "5H") +
                       channel_set("n", 36, 64, 4, "5L") + channel_set("ax", 36, 40, 4, "5L") +
                       channel_set("b", 3, 5, 1);
    ASSERT_EQ(start_with(specification(sets)), 0);
    EXPECT_EQ(channels(1), range(1, 13, 1));
    std::vector<int> b = range(1, 11, 1);
    b.insert(b.end(), {3, 4, 5});
    EXPECT_EQ(channels(3), b) << "sets of one mode accumulate in document order";
    EXPECT_EQ(channels(2), range(1, 11, 1)) << "b and g: each channel once";
    EXPECT_EQ(channels(4), range(1, 11, 1));
    std::vector<int> a = range(36, 48, 4);
    std::vector<int> upper = range(149, 165, 4);
    a.insert(a.end(), upper.begin(), upper.end());
    EXPECT_EQ(channels(5), a);
    // Four channels from 36 to 48 and five from 149 to 165.
    EXPECT_EQ(channels(5).size(), 9u);
    EXPECT_EQ(channels(6), range(36, 48, 4));
    EXPECT_EQ(channels(7), range(1, 13, 1));
    EXPECT_EQ(channels(10), (std::vector<int>{36, 40}));

    int answer = 0;
    EXPECT_TRUE(channels(0, &answer).empty());
    EXPECT_EQ(answer, 0);
    channels(8, &answer);
    EXPECT_EQ(answer, -1) << "no 802.11ac channels";
    channels(11, &answer);
    EXPECT_EQ(answer, 0) << "no 802.11be channels";
    // Errors left by the earlier questions are dropped here, because the last check compares the
    // whole error list with a single text.
    mgmtapi_free_errs(0);
    channels(13, &answer);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"Invalid wireless mode 13"});
}

TEST_F(ChannelTest, SetsWithoutIncrementGiveNoChannels) {
    // Two ways to an empty set: a has no increment, and g runs from 5 down to 1. Both answer 0,
    // not an error, and the country's texts are still stored.
    ASSERT_EQ(start_with(specification(channel_set("a", 36, 48) + channel_set("g", 5, 1, 1))), 0);
    int answer = 0;
    channels(5, &answer);
    EXPECT_EQ(answer, 0);
    channels(1, &answer);
    EXPECT_EQ(answer, 0) << "last below first";
    mgmt_session *s = session_slot(0);
    ASSERT_NE(s->country, nullptr);
    EXPECT_EQ(*s->country->name, "Testland");
    EXPECT_EQ(*s->country->code, "TL");
    EXPECT_EQ(*s->country->signature, "sig");
}

TEST_F(ChannelTest, SpecificationThatDoesNotDecodeKeepsItsTexts) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(start_with(specification("<channel-set><mode>zz</mode></channel-set>")), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing goes to standard output";
    EXPECT_TRUE(has_error(0, "Not valid schema format."));
    ASSERT_NE(session_slot(0)->country, nullptr);
    EXPECT_EQ(*session_slot(0)->country->version, "3");
    int answer = 0;
    channels(1, &answer);
    EXPECT_EQ(answer, 0);
}

TEST_F(ChannelTest, WithoutSpecificationEveryModeAnswersMinusTwo) {
    ASSERT_EQ(start_with(""), 0);
    // Modes 0 and 13 answer 0 and -1 when a country is present; without one, -2 takes precedence
    // over both.
    for (int mode : {0, 1, 8, 13}) {
        int answer = 0;
        channels(mode, &answer);
        EXPECT_EQ(answer, -2) << mode;
    }
    int *array = nullptr;
    EXPECT_EQ(get_wireless_channel_set(77, 1, &array), -1);
    EXPECT_EQ(array, nullptr);
}

// Channels a radio cannot use (1 to 196) refuse the whole specification
// before any channel is counted.
TEST_F(ChannelTest, ChannelsOutsideWhatARadioUsesRefuseTheSpecification) {
    const std::string refused = "Country specification refused: channel-set 2 does not give its channels within 1 to 196.";
    const std::string good = channel_set("g", 1, 13, 1);
    const std::vector<std::string> bad_sets = {
        channel_set("g", -2147483647 - 1, 2147483647, 1),
        channel_set("a", 36, 50000000, 4, "5L"),
        channel_set("a", 36, 197, 4, "5L"),
        channel_set("b", 0, 11, 1),
        channel_set("b", 200, 300),  // no increment: still no channel a radio uses
        "<channel-set><mode>b</mode><band>2.4</band><enabled>1</enabled><last-channel>11</last-channel>"
        "<increment>1</increment></channel-set>",
        "<channel-set><mode>b</mode><band>2.4</band><enabled>1</enabled><first-channel>1</first-channel>"
        "<increment>4</increment></channel-set>",
    };
    // The valid g set comes first, so the bad one is number 2 in the expected message.
    for (const std::string &bad : bad_sets) {
        SCOPED_TRACE(bad);
        ASSERT_EQ(start_with(specification(good + bad)), 0);
        EXPECT_EQ(session_slot(0)->country, nullptr);
        EXPECT_TRUE(has_error(0, refused.c_str())) << testing::PrintToString(error_texts(0));
        // Mode 1 would have channels from the valid g set; its -2 shows that one bad set discards
        // the good one too.
        for (int mode : {1, 3, 5}) {
            int answer = 0;
            channels(mode, &answer);
            EXPECT_EQ(answer, -2) << mode;
        }
        // The session is closed so that the next round starts slot 0 anew with its own
        // specification.
        mgmtapi_close(0);
    }

    // Both limits are themselves allowed: channel 1 alone, and 192 to 196.
    ASSERT_EQ(start_with(specification(channel_set("g", 1, 1, 1) + channel_set("a", 192, 196, 4, "5H"))), 0);
    EXPECT_EQ(channels(1), std::vector<int>{1});
    EXPECT_EQ(channels(5), (std::vector<int>{192, 196}));
}

TEST_F(ChannelTest, MalformedSpecificationIsIgnored) {
    ASSERT_EQ(start_with("<lsd><country_spec>"), 0);
    EXPECT_EQ(session_slot(0)->country, nullptr);
}

}  // namespace
