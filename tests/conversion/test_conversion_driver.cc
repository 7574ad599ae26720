// The conversion driver through mgmtapi_conversion_main: what each outcome
// leaves in the request and on disk, which releases run for a source and a
// target, and the release order itself.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../core/core_fixture.h"
#include "conversion_fixture.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/services/policy_queries.h"

namespace {

// A file that cannot be opened gives an empty string, so the content checks on it fail and print
// an empty text rather than crash.
std::string read_file(const std::string &path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The request's texts may be null, and building a std::string from null is undefined. Mapping null
// to a marker also lets an expected null and an actual null compare equal.
std::string text_or_none(const char *text) { return text != nullptr ? text : "<none>"; }

}  // namespace

// Fixture that keeps one request across a test, so that its result texts can be checked after the
// driver returns. Its tests call convert, or fill request_ by hand where convert has no parameter
// for what they vary.
class ConversionDriverTest : public CoreTest {
protected:
    // The destination is removed up front so that written() reports what this test's conversions
    // did and not a leftover file.
    void SetUp() override {
        CoreTest::SetUp();
        source_ = conversion_temp_path("source");
        destination_ = conversion_temp_path("destination");
        std::remove(destination_.c_str());
    }
    void TearDown() override {
        release();
        std::remove(source_.c_str());
        std::remove(destination_.c_str());
        CoreTest::TearDown();
    }
    // An empty release leaves the whole element out, not just its text. The temporary stream is
    // closed at the end of the statement, so the file is complete on disk before a conversion
    // reads it.
    void write_source(const std::string &release) {
        std::ofstream(source_) << "<profile>" << (release.empty() ? "" : "<for-version>" + release + "</for-version>")
                               << "<alias-list/>" << kSectionsStepsNeed << "</profile>";
    }
    // Texts of the previous answer are freed here, so a test must check them before it converts
    // again. The destination of an earlier call is not removed: a test that converts more than
    // once and then asks written() has to remove it itself.
    int convert(const char *target, bool to_file = true) {
        release();
        request_ = conversion_request{};
        request_.source_path = source_.c_str();
        request_.destination_path = to_file ? destination_.c_str() : nullptr;
        request_.target_version = target;
        return mgmtapi_conversion_main(7, &request_);
    }
    // Resetting the request after freeing its texts lets this run again, from convert or TearDown,
    // without freeing the same pointers twice.
    void release() {
        mgmtapi_free(request_.error_text);
        mgmtapi_free(request_.info_text);
        mgmtapi_free(request_.new_domain_name);
        request_ = conversion_request{};
    }
    // Tells only that the file exists and opens; an empty file would count as written too.
    bool written() { return std::ifstream(destination_).good(); }

    // The request holds c_str() pointers into these two strings, so they must not change while a
    // request built from them is in use.
    std::string source_, destination_;
    conversion_request request_{};
};

TEST_F(ConversionDriverTest, EachOutcomeLeavesItsTextsAndFile) {
    // Result 0 is a conversion, 1 means no release was due, -1 is a refusal. A null info must
    // match a null text, while a null error is simply not compared in the loop.
    struct row {
        const char *what, *release, *target;
        int result;
        const char *info, *error;
        bool file;
    } rows[] = {
        {"a conversion", "11.8.3", "12.0", 0, "Converting configuration from version 11.8.3 to 12.0.0.", nullptr, true},
        {"the same release", "11.4.1", "11.4.1", 1, "No conversion required from version 11.4.1 to 11.4.1.", nullptr,
         false},
        {"a target before the chain", "11.3", "11.4", 1, "No conversion required from version 11.3 to 11.4.0.",
         nullptr, false},
        {"a later source", "12.5.4", "12.0.0", 1, "No conversion required from version 12.5.4 to 12.0.0.", nullptr,
         false},
        {"no release in the file", "", "12.0.0", -1, nullptr,
         nullptr /* names the file */, false},
        {"a target with a build tag", "12.2.1", "12.3.0.B1234", 0,
         "Converting configuration from version 12.2.1 to 12.3.0.", nullptr, true},
        {"a target that is no release", "12.2.1", "12.x.0", -1, nullptr,
         "The target release 12.x.0 is not a release version.", false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        write_source(r.release);
        // Without this, the file of the first row would still be there when the second row expects
        // none.
        std::remove(destination_.c_str());
        EXPECT_EQ(convert(r.target), r.result) << text_or_none(request_.error_text);
        EXPECT_EQ(text_or_none(request_.info_text), text_or_none(r.info));
        if (r.error != nullptr) {
            EXPECT_EQ(text_or_none(request_.error_text), r.error);
        }
        EXPECT_EQ(written(), r.file);
        EXPECT_EQ(sessions_in_use(), 0) << "the conversion closes its session";
    }
    // The expected text holds the temporary path, which the table of literals cannot, so this
    // row's message is checked apart from the loop.
    write_source("");
    convert("12.0.0");
    EXPECT_EQ(text_or_none(request_.error_text), "Unable to get the configuration version from " + source_ + ".");
}

TEST_F(ConversionDriverTest, TheTargetIsStampedAndTheFileKeepsTheRest) {
    write_source("11.8.3");
    ASSERT_EQ(convert("12.0"), 0) << text_or_none(request_.error_text);
    const std::string saved = read_file(destination_);
    EXPECT_NE(saved.find("<for-version>12.0.0</for-version>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<alias-list/>"), std::string::npos) << saved;
    // Without a destination the whole chain runs and nothing is written.
    std::remove(destination_.c_str());
    // The file of the first conversion was removed just before, so a file found afterwards could
    // come only from this call.
    EXPECT_EQ(convert("12.0", false), 0);
    EXPECT_FALSE(written());
}

// The file's release is refused as a target is when it is no release, and
// when the file names more than one; blanks around it and a build suffix
// are no fault.
TEST_F(ConversionDriverTest, ASourceReleaseThatIsNoneIsRefused) {
    // Each row gives the complete version elements, since write_source could not produce two of
    // them. The reasons are std::string because they contain the path of the source.
    const struct {
        std::string versions;
        int result;
        std::string reason;
    } rows[] = {
        {"<for-version>../</for-version>", -1, "The configuration version ../ of " + source_ + " is not a release version."},
        {"<for-version>abc</for-version>", -1, "The configuration version abc of " + source_ + " is not a release version."},
        {"<for-version>-1</for-version>", -1, "The configuration version -1 of " + source_ + " is not a release version."},
        {"<for-version>11.8.3</for-version><for-version>12.5.4</for-version>", -1,
         "The configuration " + source_ + " names 2 versions (11.8.3, 12.5.4); /profile/for-version is one element."},
        {"<for-version>\n  12.2.1\n</for-version>", 0, "<none>"},
        {"<for-version>12.2.B4</for-version>", 0, "<none>"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.versions);
        std::ofstream(source_) << "<profile>" << r.versions << "<alias-list/>" << kSectionsStepsNeed << "</profile>";
        std::remove(destination_.c_str());
        EXPECT_EQ(convert("12.3.0"), r.result);
        EXPECT_EQ(text_or_none(request_.error_text), r.reason);
        // A file is expected exactly when the conversion succeeds, so a refusal must leave none.
        EXPECT_EQ(written(), r.result == 0);
    }
}

TEST_F(ConversionDriverTest, BadRequestsAndSourcesAreRefused) {
    // With no request there is nowhere to put a text, so the result is all that can be checked.
    EXPECT_EQ(mgmtapi_conversion_main(7, nullptr), -1);
    conversion_request missing{};
    missing.target_version = "12.0.0";
    EXPECT_EQ(mgmtapi_conversion_main(7, &missing), -1);
    EXPECT_EQ(text_or_none(missing.error_text), "Invalid input parameters.\n");
    // This request is a local one that release() does not know, so its text is freed by hand.
    mgmtapi_free(missing.error_text);

    // Each source that cannot be installed says why.
    const struct {
        const char *content;  // nullptr: no such file
        // The column in the malformed case is the place just past the end of the text: 9
        // characters of the profile tag, 13 of the version tag and 6 of the number make 28, so the
        // parser stops at 29.
        std::string reason;
    } sources[] = {
        {nullptr, "Can't find the source file " + source_ + "\n"},
        {"", "The source file " + source_ + " is empty."},
        {"<profile><for-version>11.8.3", "The source file " + source_ + " is not well-formed at line 1, column 29."},
        {"<!DOCTYPE profile [<!ENTITY v \"11.8.3\">]><profile><for-version>&v;</for-version></profile>",
         "The source file " + source_ +
             " cannot be converted: its document type declares entities, which a configuration cannot hold."},
    };
    for (const auto &c : sources) {
        // Removing the file first is what makes the null case a missing file. An empty content
        // still creates one, which keeps the empty case apart from the missing one.
        std::remove(source_.c_str());
        if (c.content != nullptr) std::ofstream(source_) << c.content;
        EXPECT_EQ(convert("12.0.0"), -1);
        EXPECT_EQ(text_or_none(request_.error_text), c.reason);
        EXPECT_FALSE(written());
    }

    // Another session works on the one configuration: it is not replaced,
    // under any id, the converting one's included.
    write_source("11.8.3");
    // Session 7 has the id that convert passes to the driver. For that round session 0 is closed
    // after 7 has joined, so the refusal must come from session 7 alone.
    for (int open : {0, 7}) {
        ASSERT_EQ(start(config_with("<alias-list/>")), 0);
        if (open != 0) {
            ASSERT_EQ(join(open), 0);
            mgmtapi_close(0);
        }
        ASSERT_EQ(mgmtapi_add(open, "/profile/alias-list",
                              "<alias><name>mine</name><alias-member-list/></alias>", -1), 0)
            << testing::PrintToString(error_texts(open));
        EXPECT_EQ(convert("12.0.0"), -1);
        EXPECT_EQ(text_or_none(request_.error_text),
                  "The configuration cannot be converted while another session is open.");
        EXPECT_FALSE(written());
        // The source file holds an empty alias list, so a count of 1 shows that the open
        // configuration was not replaced by it.
        EXPECT_EQ(xpath_count(open, "/profile/alias-list/alias"), 1) << "the session keeps its edit";
        mgmtapi_close(open);
    }
}

// A source that cannot be read, and a destination that cannot be written,
// name the file and the system's reason.
TEST_F(ConversionDriverTest, FilesThatCannotBeReadOrWrittenGiveTheSystemsReason) {
    // A directory exists and yet cannot be read as a file, which gives a read error without
    // depending on the permissions of the user running the test.
    const std::string folder = source_ + ".d";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    request_ = conversion_request{};
    request_.source_path = folder.c_str();
    request_.target_version = "12.0.0";
    EXPECT_EQ(mgmtapi_conversion_main(7, &request_), -1);
    EXPECT_EQ(text_or_none(request_.error_text),
              "Can't find the source file " + folder + "\nThe source file " + folder + " cannot be read: Is a directory.");
    // The request points into the local folder string, so it is released and reset before that
    // string goes away.
    release();
    rmdir(folder.c_str());

    // A full disk, as the file-size limit makes it.
    write_source("11.8.3");
    // Forty bytes are too few for any result: the profile tags take 19 characters and the stamped
    // version element 33, together 52. The source is written before the limit applies, as it would
    // be cut short as well.
    struct rlimit limit, small = {40, 40};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered. A process without privileges could not raise a lowered hard
    // limit again.
    small.rlim_max = limit.rlim_max;
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write fails
    // with an error that the driver can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const int answer = convert("12.0");
    // Limit and handler are restored before the first check, because the limit covers the whole
    // process, test output sent to a file included.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(text_or_none(request_.error_text),
              "The converted configuration could not be written to " + destination_ + ": File too large.");
    EXPECT_FALSE(written());
}

TEST_F(ConversionDriverTest, ACallersErrorTextIsKeptOrReplacedButNeverReleased) {
    write_source("");
    // An array on the stack, which must never reach mgmtapi_free.
    char mine[] = "the caller's own text";
    request_ = conversion_request{};
    request_.source_path = source_.c_str();
    request_.target_version = "12.0.0";
    request_.error_text = mine;
    EXPECT_EQ(mgmtapi_conversion_main(7, &request_), -1);
    // Replaced by the driver's own text (a new one), the caller's untouched.
    ASSERT_NE(request_.error_text, mine);
    EXPECT_EQ(std::string(mine), "the caller's own text");
    // By now error_text is the driver's own allocation, so the ordinary release applies.
    release();
}

TEST_F(ConversionDriverTest, EveryReleaseOfTheChainHasItsStep) {
    std::string missing;
    // The names are gathered into one string so that a failure lists every release lacking a step
    // at once.
    for (const char *release : conversion::releases_without_step()) missing += std::string(" ") + release;
    EXPECT_EQ(missing, "") << "releases without a step";
}

TEST_F(ConversionDriverTest, TheReleasesDueRunInChainOrder) {
    using list = std::vector<std::string>;
    // The target gets its patch number first, so "12.0" is looked up as "12.0.0"; the source is
    // passed as it stands.
    const auto due = [](const char *source, const char *target) {
        std::optional<std::string> normalised = version_add_patch(target);
        list out;
        for (const char *release : conversion::due_releases(source, normalised->c_str())) out.push_back(release);
        return out;
    };
    EXPECT_EQ(due("11.8.3", "12.0"), (list{"11.9.0", "11.9.3", "11.9.4", "11.9.5", "11.10.1", "11.10.5", "11.10.7",
                                          "11.11.0", "11.11.1", "11.11.2", "11.11.4", "11.12", "11.12.1", "11.12.2",
                                          "12.0.0"}));
    // Numbers are compared, not characters: as text, "12.5.10" would sort before "12.5.5" and
    // nothing would be due.
    EXPECT_EQ(due("12.5.5", "12.5.10"), (list{"12.5.10"}));
    // The source's own release is left out and the target's is included.
    EXPECT_EQ(due("11.12", "11.12.2"), (list{"11.12.1", "11.12.2"}));
    // The target becomes 11.12.0, which orders after the chain's two-number row 11.12, so that row
    // is due.
    EXPECT_EQ(due("11.11.4", "11.12"), (list{"11.12"}));
    EXPECT_EQ(due("12.5.4", "12.5.4.1"), list{});
    EXPECT_EQ(due("abc", "11.7.0").size(), 3u);  // letters read as 0: every row up to the target
    EXPECT_EQ(due("12.13.0", "2026.5.0"),
              (list{"2026.2.0", "2026.2.1", "2026.3.2", "2026.4.0", "2026.5.0"}));
}

TEST(ReleaseOrder, ComparesNumberByNumber) {
    // When all shared numbers are equal, the version with more numbers is the later one: 11.12
    // comes before 11.12.0, although 11.12.0 equals 11.12.00. Null counts as empty, letters after
    // a number are ignored, and a part without digits reads as 0, so "abc" comes before "1".
    struct row {
        const char *left, *right;
        int order;
    } rows[] = {
        {"11.12", "11.12.0", -1}, {"11.12.0", "11.12", 1},   {"11.12.0", "11.12.00", 0}, {"12.5.10", "12.5.5", 1},
        {"2026.2.0", "12.13.0", 1}, {"12.5.4B", "12.5.4", 0}, {"abc", "def", 0},          {"abc", "1", -1},
        {nullptr, "", 0},         {"", "11.4.1", -1},        {"11.4.1", nullptr, 1},     {"11.4.1", "11.4.1.5", -1},
        {" 12.1", "12.1", 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(compare_versions(r.left, r.right), r.order) << text_or_none(r.left) << " " << text_or_none(r.right);
}

TEST_F(ConversionTest, TheConvertedFileIsReadBack) {
    ASSERT_EQ(convert_body("11.8.3", "<alias-list/>" + kSectionsStepsNeed, "12.0"), 0) << error_text();
    EXPECT_EQ(converted_text("/profile/for-version"), "12.0.0");
    EXPECT_EQ(converted_count("/profile/alias-list"), 1);
    // XPath's string() gives an empty text for no match, so the fixture counts the nodes to tell a
    // missing element from an empty one.
    EXPECT_EQ(converted_text("/profile/nothing"), "<none>");
    EXPECT_EQ(info_text(), "Converting configuration from version 11.8.3 to 12.0.0.");
}

// An unknown model is no error: the conversion still returns 0 and the note is only added to the
// information text. A null or empty model means none was given and adds no note.
TEST_F(ConversionDriverTest, AModelNoTableKnowsIsNoted) {
    const std::string note = "No model table knows the model ";
    const struct {
        const char *model;
        bool noted;
    } models[] = {
        {nullptr, false},      {"", false},         {"ZRNT10", false},  // a row of its own
        {"ZRNT30", false},                                               // the family and an older number
        {"zrnv-xl", false},                                              // a row's name, letter case aside
        {"Brand-X 9", true},   {"ZRN", true},
    };
    for (const auto &m : models) {
        write_source("11.8.3");
        release();
        // The request is filled by hand because this fixture's convert takes no model. With no
        // destination set, the steps run and nothing is written.
        request_.source_path = source_.c_str();
        request_.target_version = "12.0.0";
        request_.model = m.model;
        ASSERT_EQ(mgmtapi_conversion_main(7, &request_), 0) << text_or_none(request_.error_text);
        const std::string info = text_or_none(request_.info_text);
        EXPECT_EQ(info.find(note) != std::string::npos, m.noted) << (m.model ? m.model : "no model") << ": " << info;
        if (m.noted) {
            EXPECT_NE(info.find(note + m.model + "; the model-dependent rules took their defaults."), std::string::npos)
                << info;
        }
    }
}
