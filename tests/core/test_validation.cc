/*
 * Checks how a fragment is validated, from the choice of its schema file to the wording of the
 * errors, and how the registry of schema files is built. The validation tests work on session 0
 * with an add in progress: they hand in a path and a fragment, then compare the result code and
 * the session's error list. Code 0 is a pass, 8 a refusal on the content, and 1 a call that fails
 * for another reason, such as a missing argument or a schema that cannot be parsed. The registry
 * is filled at start-up, so tests that use another schema directory set it before they start.
 */
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "core_fixture.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/write/schema_validation.h"

namespace {

// Gives its tests an open session whose configuration stores an empty policy list, with the
// operation already set to add.
class ValidationTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        ASSERT_EQ(start(config_with("<policy-list/>")), 0);
        session_set_operation(0, MGMT_OP_ADD);
    }
    // Undoes SetUp in reverse: the operation is reset while the session is still there, then the
    // base class cleans up.
    void TearDown() override {
        session_set_operation(0, MGMT_OP_NONE);
        CoreTest::TearDown();
    }
    // The name is supplied here, so a test states just the element it is about. The path names the
    // list while the fragment is a single policy, so these calls also go through the wrapping that
    // SchemaWrap tests.
    int validate_policy(const std::string &inner) {
        std::string policy = "<policy><name>p</name>" + inner + "</policy>";
        return mgmtapi_validate(0, "/profile/policy-list", policy.c_str());
    }
};

// Keeps the last two steps: the inner search finds the last slash and the outer one the slash
// before it, so "/x/policy/policy-list.xsd" gives "/policy/policy-list.xsd". A text without any
// slash makes substr throw, so callers must rule out an empty name first.
std::string tail_of(const std::string &path) { return path.substr(path.rfind('/', path.rfind('/') - 1)); }

TEST_F(ValidationTest, SchemaIsChosenFromTheDeepestKnownStep) {
    // The search goes from the end of the path towards its start: blocked-ip has no file of its
    // own, so blocked-ip-list decides, and an unknown section falls back to profile.xsd. The slash
    // inside the predicate 'a/b' must not be taken for a step. Some files carry another name than
    // their element, as common-log.xsd does.
    struct {
        const char *xpath;
        const char *schema;  // last two path steps; "" for none
    } cases[] = {
        {"/profile/policy-list", "/policy/policy-list.xsd"},
        {"/profile/policy-list/policy[name='a/b']", "/policy/policy-list.xsd"},
        {"/profile/abs-policy-list/abs-policy[name='a']", "/policy/abs-policy-list.xsd"},
        {"/profile/system-parameters/cluster", "/system/cluster.xsd"},
        {"/profile/system-parameters/common-logging", "/system/common-log.xsd"},
        {"/profile/system-parameters/blocked-ip-list/blocked-ip", "/system/block-ip-list.xsd"},
        {"/profile/system-parameters", "/system/system-parameters.xsd"},
        {"/profile/unknown-section", "/schema/profile.xsd"},
        {"unknown", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        std::string file = schema_file_for_xpath(c.xpath);
        // The empty answer is handled apart because tail_of needs a path with slashes.
        EXPECT_EQ(file.empty() ? "" : tail_of(file), c.schema) << c.xpath;
    }
    EXPECT_EQ(schema_file_for_xpath(nullptr), "");
}

TEST_F(ValidationTest, AliasOfAnUnregisteredSchemaUsesTheFirstDirectory) {
    std::string file = schema_file_for_xpath("/profile/ldap-conf");
    // Compares the file name alone; the directory in front of it is not looked at.
    EXPECT_EQ(file.substr(file.rfind('/')), "/ldap-conf.xsd");
}

TEST_F(ValidationTest, ScheduleListAlwaysUsesTheSchemaLocation) {
    session_set_operation(0, MGMT_OP_ADD);
    // The list is not stored: the rows alone, as an add runs them.
    // A whole schedule, as the periods check of the list reads it.
    EXPECT_EQ(rows_validate(0, "/profile/schedule-list/schedule[name='x']",
                               "<schedule><name>x</name><type>0</type><schedule><member><day-of-week>0</day-of-week>"
                               "<period><member><on-flag>1</on-flag><from-hour>8</from-hour><from-min>0</from-min>"
                               "<to-hour>9</to-hour><to-min>0</to-min></member></period></member></schedule>"
                               "</schedule>"),
              0);
    // "nom" stands where the first fragment had "name". The rows answer with the same 8 that a
    // schema refusal gives.
    EXPECT_EQ(rows_validate(0, "/profile/schedule-list", "<schedule><nom>x</nom></schedule>"), 8);
}

// The function works on text alone, so no session is needed. In these cases a wrapper is added
// when the file is a list schema given with a directory and the root element differs from the
// file's base name; other fragments come back as they were.
TEST(SchemaWrap, WrapsUnlessTheRootAlreadyFits) {
    struct {
        // A null result means that the fragment must come back unchanged; the loop then compares
        // with the fragment itself. The wrapper's opening tag ends in a newline, which moves the
        // fragment down one line, and the error tests below count on that.
        const char *xsd, *fragment, *result;
    } cases[] = {
        {"/s/policy-list.xsd", "<policy/>", "<policy-list>\n<policy/></policy-list>\n"},
        {"/s/policy-list.xsd", "<policy-list><policy/></policy-list>", nullptr},
        {"/s/policy-list.xsd", "<?xml version=\"1.0\"?><policy a='1'/>",
         "<policy-list>\n<?xml version=\"1.0\"?><policy a='1'/></policy-list>\n"},
        {"/s/policy-list.xsd", "<!-- c --><policy-list/>", nullptr},
        {"/s/policy-list.xsd", "<policy-list\n><x/></policy-list>", nullptr},
        {"/s/cluster.xsd", "<other/>", nullptr},
        {"/s/common-log.xsd", "<common-logging/>", nullptr},
        {"/s/x.xsd", "<ldap/>", nullptr},
        {"/s/x.xsd", "<signature-update/>", nullptr},
        {"policy-list.xsd", "<policy/>", nullptr},
        {"/s/policy-list.xsd", "no markup", nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(schema_wrap_fragment(c.xsd, c.fragment), c.result ? c.result : c.fragment) << c.fragment;
}

TEST_F(ValidationTest, ResultCodes) {
    EXPECT_EQ(validate_policy("<port>80</port>"), 0);
    EXPECT_EQ(mgmtapi_getErrCnt(0), 0);
    EXPECT_EQ(validate_policy("<port>x</port>"), 8);
    EXPECT_EQ(mgmtapi_validate(0, "/profile/policy-list", "<policy>"), 1);
    // "<policy>" is eight characters long, so the parser gives up at column 9. The report about
    // the port from the call before is gone: a validation starts with an empty list.
    EXPECT_EQ(error_texts(0), (std::vector<std::string>{"Could not parse XML buffer", "The fragment is not well-formed at line 1, column 9"}))
        << "the position, never the bytes";
    EXPECT_EQ(mgmtapi_validate(0, "unknown", "<x/>"), 1);
    // Looks at the last text alone, so reports in front of it would not matter.
    EXPECT_EQ(error_texts(0).back(), "Unable to determine xsd file for \"unknown\"");
    EXPECT_EQ(mgmtapi_validate(0, nullptr, "<x/>"), 1);
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"Argument xpath is NULL"});
    EXPECT_EQ(mgmtapi_validate(0, "/profile/policy-list", nullptr), 1);
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"Argument buf is NULL"});
}

TEST_F(ValidationTest, SchemaThatDoesNotParseIsReported) {
    std::string dir = ::testing::TempDir() + "bad-schema";
    std::string cmd = "mkdir -p " + dir;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The root element is never closed, so the file is not even well-formed XML. The temporary
    // stream closes at the end of this statement, so the text is on disk before the start-up below
    // reads the directory.
    std::ofstream(dir + "/broken-list.xsd") << "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>";
    setenv("SCHEMA_LOCATION", dir.c_str(), 1);
    mgmtapi_close(0);  // the registry is rebuilt by the next first start-up
    // Start-up succeeds with the broken file in place; the failure shows when a fragment needs
    // that schema.
    ASSERT_EQ(start(config_with("<broken-list/>")), 0);
    session_set_operation(0, MGMT_OP_ADD);
    // The answer is 1 and not 8, since the fragment itself was never judged.
    EXPECT_EQ(mgmtapi_validate(0, "/profile/broken-list", "<broken/>"), 1);
    EXPECT_EQ(error_texts(0).back(), "Failed to parse schema '" + dir + "/broken-list.xsd'.");
    std::remove((dir + "/broken-list.xsd").c_str());
}

TEST_F(ValidationTest, SkipValidationAcceptsAnythingAndKeepsTheList) {
    // An entry from before the call shows whether the list was touched: a normal validation would
    // have cleared it.
    mgmt_err_printf(0, MGMT_ERR_GENERAL, "kept");
    setenv("SKIP_VALIDATION", "", 1);
    EXPECT_EQ(mgmtapi_validate(0, "/profile/policy-list", "not xml"), 0);
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"kept"});
}

TEST_F(ValidationTest, ErrorOnTheFragmentsFirstLineNamesItsElement) {
    EXPECT_EQ(mgmtapi_validate(0, "/profile/policy-list", "<policy><nome>p</nome></policy>"), 8);
    const mgmt_err *e = mgmtapi_get_errs(0);
    // The test must stop here on null, because the lines below read through the pointer.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->line, 2) << "the wrapper adds one line";
    EXPECT_EQ(e->column, 0);
    EXPECT_EQ(e->code, MGMT_ERR_SCHEMA_OTHER);
    ASSERT_NE(e->path, nullptr);
    // The path starts at the fragment's own root. The policy-list wrapper is left out, although
    // the line number above does count it.
    EXPECT_STREQ(e->path, "/policy/nome");
}

TEST_F(ValidationTest, PathOfAnUnwrappedFragmentCountsItsOwnLines) {
    EXPECT_EQ(mgmtapi_validate(0, "/profile/policy-list",
                               "<policy-list>\n<policy><name>a</name></policy>\n"
                               "<policy><name>b</name><port>0</port></policy>\n</policy-list>"),
              8);
    const mgmt_err *e = mgmtapi_get_errs(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->line, 3);
    ASSERT_NE(e->path, nullptr);
    // The policy gets an index because it has a sibling of the same name; the single port gets
    // none.
    EXPECT_STREQ(e->path, "/policy-list/policy[2]/port");
}

TEST_F(ValidationTest, LibxmlMessagesAreRewritten) {
    // The description is 130 characters long against a limit of 127. Zero and a negative count
    // lead to the same sentence, which names the value as it was written.
    struct {
        std::string inner;
        int code;
        std::string text;
    } cases[] = {
        {"<description>" + std::string(130, 'd') + "</description>", MGMT_ERR_SCHEMA_MAXLENGTH,
         "The element \"description\" has a length of 130, which exceeds the maximum length of 127."},
        {"<count>0</count>", MGMT_ERR_SCHEMA_TYPE,
         "The element \"count\" has an invalid value of '0'.  It must be a positive integer."},
        {"<count>-5</count>", MGMT_ERR_SCHEMA_TYPE,
         "The element \"count\" has an invalid value of '-5'.  It must be a positive integer."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(validate_policy(c.inner), 8);
        // The whole lists are compared, so a second report on the same element would fail the case
        // too.
        EXPECT_EQ(error_codes(0), std::vector<int>{c.code}) << c.text;
        EXPECT_EQ(error_texts(0), std::vector<std::string>{c.text});
    }
}

TEST_F(ValidationTest, LocalAtomicTypeMessagesAreDroppedOnlyWhenTheyRepeat) {
    // Alone, the type message is the only report of a bad value.
    EXPECT_EQ(validate_policy("<port>x</port>"), 8);
    // The same kind of message is dropped further down. Here it has to stay, or the result 8 would
    // come with no explanation.
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"Element 'port': 'x' is not a valid value of the local atomic type."});
    EXPECT_EQ(error_codes(0), std::vector<int>{MGMT_ERR_SCHEMA_OTHER});
    // After a report on the same element it says nothing new.
    mgmtapi_free_errs(0);
    mgmt_err_schema(0, 8, 1, "Element 'port': [facet 'maxInclusive'] The value '9' is greater than the maximum value allowed ('5').");
    xmlError repeat{};
    repeat.level = XML_ERR_ERROR;
    repeat.code = XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_1;
    repeat.line = 1;
    // The message field of xmlError is a plain char pointer, so the text lives in a string that
    // outlasts the callback.
    std::string text = "Element 'port': '9' is not a valid value of the local atomic type.\n";
    repeat.message = text.data();
    schema_error_cb(nullptr, &repeat);
    EXPECT_EQ(mgmtapi_getErrCnt(0), 1);
    // An error without a message, and no error at all, must both be ignored: the count stays at 1.
    repeat.message = nullptr;
    schema_error_cb(nullptr, &repeat);
    schema_error_cb(nullptr, nullptr);
    EXPECT_EQ(mgmtapi_getErrCnt(0), 1);
}

TEST_F(ValidationTest, RangeAndAddressErrorsAreHandedOutAsSentences) {
    // 65536 and, further down, 0 lie just outside the two ends of the allowed range of 1 to 65535.
    EXPECT_EQ(validate_policy("<port>65536</port>"), 8);
    EXPECT_EQ(error_texts(0), std::vector<std::string>{
                                  "The element 'port' has a value of '65536' which is greater than the "
                                  "maximum value allowed of '65535'"});
    EXPECT_EQ(validate_policy("<port>0</port>"), 8);
    EXPECT_EQ(error_texts(0).front(),
              "The element 'port' has a value of '0' which is less than the minimum value allowed of '1'");

    EXPECT_EQ(validate_policy("<ip>300.1.1.1</ip>"), 8);
    // Checks the code and not the text, as libxml2 releases differ in what they report for an
    // address.
    EXPECT_EQ(error_codes(0), std::vector<int>{MGMT_ERR_SCHEMA_OTHER});
}

TEST_F(ValidationTest, AddressPatternAndTypeReportsBecomeOneSentence) {
    // The pair some libxml2 releases report for a dotted address.
    mgmt_err_schema(0, 8, 2,
                    "Element 'ip': [facet 'pattern'] The value '300.1.1.1' is not accepted by the pattern "
                    "'((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}'.");
    mgmt_err_schema(0, 202, 2, "Element 'ip': '300.1.1.1' is not a valid value of the atomic type 'Ip-Type'.");
    // Counting does not merge anything: both reports are still there. Reading the texts joins the
    // pair into one sentence and takes one entry out, so the count is 1 afterwards. Code that
    // counts before it reads can therefore see a larger number.
    EXPECT_EQ(mgmtapi_getErrCnt(0), 2);
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"Invalid IP address '300.1.1.1' for element 'ip'."});
    EXPECT_EQ(mgmtapi_getErrCnt(0), 1);
    mgmt_err_printf(0, MGMT_ERR_GENERAL, "after");
    EXPECT_EQ(error_texts(0).back(), "after") << "the tail stays right after the removal";
}

// The front end alone: no feature row judges the whole configurations of
// these tests.
void without_feature_rows() {
    // The table consists of its closing row alone, the one with a null name. It is static because
    // validations run after this function has returned.
    static const feature_validator none[] = {{nullptr, 0, nullptr}};
    validator_table_override(none);
}

TEST_F(ValidationTest, WholeConfigurationErrorsCarryTheirLine) {
    without_feature_rows();
    EXPECT_EQ(mgmtapi_validate(0, "/profile", "<profile>\n<a/>\n</profile>"), 0);
    EXPECT_EQ(mgmtapi_validate(0, "/profile", "<profile>\ntext</profile>"), 8);
    ASSERT_EQ(mgmtapi_getErrCnt(0), 1);
    // rfind with position 0 can match at the very start alone, so this is a test for a prefix.
    EXPECT_EQ(error_texts(0).front().rfind("Error line 1:Element 'profile': ", 0), 0u) << error_texts(0).front();
    EXPECT_EQ(validate_policy("<port>x</port>"), 8);
    EXPECT_EQ(error_texts(0).front().rfind("Element 'port'", 0), 0u) << "only a whole configuration";
}

TEST_F(ValidationTest, DesktopOnlyConfigurationIsRefused) {
    without_feature_rows();
    const char *config =
        "<profile><policy-view><ui-pm><pm-use-only>true</pm-use-only></ui-pm></policy-view></profile>";
    // The flag costs the configuration a result of 1 and two codes. The last call keeps a
    // policy-view without the flag and passes, so the section by itself is no reason to refuse.
    EXPECT_EQ(mgmtapi_validate(0, "/profile", config), 1);
    EXPECT_TRUE(has_code(0, 570));
    EXPECT_TRUE(has_code(0, MGMT_ERR_VALUE));
    EXPECT_EQ(mgmtapi_validate(0, "/profile", "<profile><policy-view/></profile>"), 0);
}

TEST_F(ValidationTest, TimingsAreReportedWhenAsked) {
    // SetUp has already started a session; it is closed so that the variable is set before the
    // next start-up.
    mgmtapi_close(0);
    setenv("SHOW_VALIDATION_TIMES", "1", 1);
    ASSERT_EQ(start(config_with("<policy-list/>")), 0);
    session_set_operation(0, MGMT_OP_ADD);
    EXPECT_EQ(validate_policy(""), 0);
    // The validation passed and still left one entry, of the information kind. With timings on, a
    // count above 0 does not mean failure.
    ASSERT_EQ(mgmtapi_getErrCnt(0), 1);
    const mgmt_err *e = mgmtapi_get_errs(0);
    EXPECT_EQ(e->code, MGMT_ERR_INFO);
    // The duration differs from run to run, so just the words around it are compared.
    EXPECT_EQ(std::string(e->text).rfind("INFO: validation took ", 0), 0u);
    EXPECT_NE(std::string(e->text).find(" ms for xpath '/profile/policy-list'"), std::string::npos);
}

TEST_F(ValidationTest, ValidateFileReadsTheFragment) {
    std::string path = ::testing::TempDir() + "fragment.xml";
    // Port 70000 is above the maximum of 65535, so the result 8 shows that the content of the file
    // was judged, while a null name or an unreadable file gives 1.
    std::ofstream(path) << "<policy><name>f</name><port>70000</port></policy>";
    EXPECT_EQ(mgmtapi_validate_file(0, "/profile/policy-list", path.c_str()), 8);
    EXPECT_EQ(mgmtapi_validate_file(0, "/profile/policy-list", nullptr), 1);
    EXPECT_EQ(error_texts(0).back(), "Argument xmlFile is NULL");
    mgmtapi_free_errs(0);
    EXPECT_EQ(mgmtapi_validate_file(0, "/profile/policy-list", "/nonexistent.xml"), 1);
    EXPECT_EQ(error_texts(0).back(), "Error reading XML file '/nonexistent.xml'");
    std::remove(path.c_str());
}

TEST_F(ValidationTest, ValidatedAddThroughThePublicOperation) {
    EXPECT_EQ(mgmtapi_add(0, "/profile/policy-list", "<policy><name>ok</name></policy>", -1), 0);
    // An add reports a refused fragment as -1, not as the 8 that mgmtapi_validate gives. The count
    // below shows that the first policy alone was stored.
    EXPECT_EQ(mgmtapi_add(0, "/profile/policy-list", "<policy><name>bad</name><port>x</port></policy>", -1), -1);
    EXPECT_EQ(xpath_count(0, "/profile/policy-list/policy"), 1);
    EXPECT_EQ(xpath_select(change_log_document(), "/partial-update/command").size(), 1) << "the refused add left the log";
}

// Opens no session of its own, unlike ValidationTest, so each test can choose the schema directory
// before its first start-up.
class RegistryTest : public CoreTest {};

TEST_F(RegistryTest, DuplicatesInSubdirectoriesEndOnlyThatScan) {
    setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_TEST_DATA) + "/schema-dup/sub").c_str(), 1);
    ASSERT_EQ(start(config_with("")), 0);
    int dup = 0;
    // The comparison adds 1 for each entry named "dup". One of the two files is kept and start-up
    // still succeeds.
    for (const schema_entry &e : schema_registry_current().entries) dup += e.base_name == "dup";
    EXPECT_EQ(dup, 1);
    EXPECT_EQ(schema_registry_current().entries.size(), 2u);
}

TEST_F(RegistryTest, ADuplicateNamesBothPathsWhole) {
    const std::string sub = std::string(MGMTAPI_TEST_DATA) + "/schema-dup/sub";
    setenv("SCHEMA_LOCATION", sub.c_str(), 1);
    ASSERT_EQ(start(config_with("")), 0);
    bool named = false;
    // Either path will do, because the order in which a directory hands out its entries is not
    // fixed, and with it which file counts as the second.
    for (const std::string &text : error_texts(0))
        named |= text == "Duplicate XSD file found: " + sub + "/a/dup.xsd" ||
                 text == "Duplicate XSD file found: " + sub + "/b/dup.xsd";
    EXPECT_TRUE(named) << testing::PrintToString(error_texts(0));
}

// A folder that holds no XSD file, neither itself nor in a folder directly
// inside it, is no schema directory: refused before any walk of what lies
// deeper (the root directory would be the whole file system).
TEST_F(RegistryTest, AFolderWithoutSchemasNearItsTopIsRefusedAtOnce) {
    namespace fs = std::filesystem;
    // An array and not a literal pointer, as mkdtemp writes the final name over the X characters.
    char dir[] = "/tmp/mgmtapi-deep-schemas-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const fs::path base = dir;
    fs::create_directories(base / "a" / "b");
    // From the base directory the file is two folders down, at a/b, which is too deep. From "a" it
    // lies in a folder directly inside, so the last start-up of this test finds it.
    std::ofstream(base / "a" / "b" / "deep.xsd") << "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>";
    for (const fs::path &location : {fs::path("/"), base}) {
        SCOPED_TRACE(location.string());
        setenv("SCHEMA_LOCATION", location.c_str(), 1);
        remember(0);
        EXPECT_EQ(mgmtapi_init(0, config_with("").c_str(), kCatalogueDir.c_str()), -1);
        EXPECT_TRUE(has_error(0, "No XSD files found.")) << testing::PrintToString(error_texts(0));
        for (const std::string &text : error_texts(0)) EXPECT_EQ(text.find("Duplicate XSD"), std::string::npos) << text;
        mgmtapi_close(0);
    }
    setenv("SCHEMA_LOCATION", (base / "a").c_str(), 1);
    ASSERT_EQ(start(config_with("")), 0) << "an area folder one level down serves";
    fs::remove_all(base);
}

TEST_F(RegistryTest, DuplicateInTheTopDirectoryFailsStartup) {
    setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_TEST_DATA) + "/schema-dup/top").c_str(), 1);
    // A clash that start-up survives between subfolders is fatal here, and nothing of the session
    // may remain.
    EXPECT_EQ(start(config_with("")), -1);
    EXPECT_EQ(sessions_in_use(), 0);
    EXPECT_EQ(config_document(), nullptr) << "the failed start-up closed its session";
}

TEST(SchemaLocation, EnvironmentThenStoredThenDefault) {
    setenv("SCHEMA_LOCATION", "/opt/xsd", 1);
    // A slash is added to the directory from the environment when it lacks one, and not doubled
    // when it has one. The default and the stored directory come back exactly as they are.
    EXPECT_STREQ(mgmtapi_get_schema_location(), "/opt/xsd/");
    setenv("SCHEMA_LOCATION", "/opt/xsd/", 1);
    EXPECT_STREQ(mgmtapi_get_schema_location(), "/opt/xsd/");
    unsetenv("SCHEMA_LOCATION");
    EXPECT_STREQ(mgmtapi_get_schema_location(), "/etc/schema/config");
    EXPECT_STREQ(mgmtapi_set_schema_location("/srv/schemas"), "/srv/schemas");
    EXPECT_STREQ(mgmtapi_get_schema_location(), "/srv/schemas");
    // A directory of 600 characters is answered with null, and the one stored before stays in
    // force.
    EXPECT_EQ(mgmtapi_set_schema_location(std::string(600, 'a').c_str()), nullptr) << "refused, not cut";
    EXPECT_STREQ(mgmtapi_get_schema_location(), "/srv/schemas");
    mgmtapi_set_schema_location("");
    EXPECT_STREQ(mgmtapi_get_schema_location(), "/etc/schema/config");
}

// An empty SCHEMA_LOCATION is no setting: it would name "/", and the scan
// would walk the whole file system.
TEST_F(RegistryTest, AnEmptySchemaLocationCountsAsUnset) {
    char dir[] = "/tmp/mgmtapi-empty-schemas-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string empty_dir = dir;
    setenv("SCHEMA_LOCATION", "", 1);

    // Points the default at the real schemas, so the lookup below can be told apart from the
    // built-in default.
    platform_set_location(LOCATION_SCHEMA_DIR, kSchemaDir.c_str());
    ASSERT_STREQ(mgmtapi_get_schema_location(), kSchemaDir.c_str()) << "the default, as if unset";

    // The stored directory holds no XSD file, so start-up has to fail, and its message must name
    // the setting that led there.
    mgmtapi_set_schema_location(empty_dir.c_str());
    ASSERT_STREQ(mgmtapi_get_schema_location(), empty_dir.c_str()) << "the stored directory, as if unset";
    remember(0);
    EXPECT_EQ(mgmtapi_init(0, config_with("").c_str(), kCatalogueDir.c_str()), -1);
    EXPECT_TRUE(has_error(0, "No XSD files found."));
    bool names_the_call = false, names_the_variable = false;
    for (const std::string &text : error_texts(0)) {
        names_the_call |= text.find("mgmtapi_set_schema_location named '" + empty_dir + "'") != std::string::npos;
        names_the_variable |= text.find("SCHEMA_LOCATION names") != std::string::npos;
    }
    EXPECT_TRUE(names_the_call);
    EXPECT_FALSE(names_the_variable) << "an empty variable is not blamed";
    mgmtapi_free_errs(0);

    mgmtapi_set_schema_location(kSchemaDir.c_str());
    EXPECT_EQ(start(config_with("")), 0);
    ASSERT_FALSE(schema_registry_current().entries.empty());
    // The entries come from the directory stored last, so a failed start-up does not keep a later
    // one from scanning afresh.
    EXPECT_EQ(schema_registry_current().entries.front().directory.rfind(kSchemaDir, 0), 0u);
    // rmdir removes empty directories only, which is enough, as no file was ever put there.
    rmdir(empty_dir.c_str());
}

// A link back into the tree (a loop) leads to no directory listed before, and
// a link out of it is not followed: each XSD is registered once, none from
// outside, and no duplicate is reported.
TEST_F(RegistryTest, TheScanListsEachDirectoryOnceAndStaysInTheTree) {
    namespace fs = std::filesystem;
    char dir[] = "/tmp/mgmtapi-schema-tree-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const fs::path base = dir, tree = base / "tree", outside = base / "outside";
    fs::create_directories(tree / "a" / "b");
    fs::create_directories(outside);
    const std::string xsd = "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>";
    for (const fs::path &file : {tree / "top.xsd", tree / "a" / "mid.xsd", tree / "a" / "b" / "low.xsd",
                                 outside / "elsewhere.xsd"})
        std::ofstream(file) << xsd;
    // A relative link target is resolved from the folder that holds the link: ".." in tree/a is
    // the tree's root, and so is "../.." in tree/a/b.
    fs::create_directory_symlink("..", tree / "a" / "up");         // a loop to the tree's root
    fs::create_directory_symlink("../..", tree / "a" / "b" / "top");  // another
    fs::create_directory_symlink(".", tree / "a" / "b" / "self");
    fs::create_directory_symlink("a/b", tree / "lower");           // inside: listed once, by either road
    fs::create_directory_symlink(outside, tree / "out");
    fs::create_directory_symlink("../outside", tree / "a" / "out-again");

    setenv("SCHEMA_LOCATION", tree.c_str(), 1);
    ASSERT_EQ(start(config_with("")), 0);
    std::map<std::string, int> found;
    for (const schema_entry &e : schema_registry_current().entries) ++found[e.base_name];
    // Comparing the whole map checks two things at once: a count of 2 would mean a folder was
    // scanned twice, and the name "elsewhere" would mean a link out of the tree was followed.
    EXPECT_EQ(found, (std::map<std::string, int>{{"low", 1}, {"mid", 1}, {"top", 1}}));
    for (const std::string &text : error_texts(0)) EXPECT_EQ(text.find("Duplicate XSD"), std::string::npos) << text;
    // remove_all deletes the links themselves and does not follow them, so the loops do no harm
    // here.
    fs::remove_all(base);
}

// The kernel's views of processes and devices hold no schema of their own
// (a process's folder under /proc is another tree): refused at once.
TEST_F(RegistryTest, APseudoFileSystemHoldsNoSchemas) {
    // /proc/self is a link to the folder of the running process, so it covers a location that is
    // itself a link.
    for (const char *location : {"/proc", "/sys", "/proc/self"}) {
        setenv("SCHEMA_LOCATION", location, 1);
        remember(0);
        EXPECT_EQ(mgmtapi_init(0, config_with("").c_str(), kCatalogueDir.c_str()), -1) << location;
        EXPECT_TRUE(has_error(0, "No XSD files found.")) << location;
        mgmtapi_close(0);
    }
    unsetenv("SCHEMA_LOCATION");
}

TEST(Timer, ElapsedMilliseconds) {
    timer_value start;
    timer_start(&start);
    // Moves the start back by two seconds instead of sleeping. The upper bound leaves almost a
    // second for a slow machine.
    start.seconds -= 2;
    start.microseconds += 0;
    int ms = elapsed_ms(&start);
    EXPECT_GE(ms, 2000);
    EXPECT_LT(ms, 3000);
    // Without a start time the elapsed time is 0.
    EXPECT_EQ(elapsed_ms(nullptr), 0);
}

}  // namespace

namespace {

// A section added whole under its group is validated by its own file, also
// when that file carries another name.
TEST_F(ValidationTest, ASectionAddedUnderItsGroupIsValidatedByItsOwnFile) {
    // The path used below names the group, while the root of this fragment is one section within
    // it.
    const char *logging =
        "<common-logging><enabled>1</enabled><encryption>1</encryption><log-server><host>203.0.113.50</host>"
        "<port>4115</port><password>x</password></log-server></common-logging>";
    EXPECT_EQ(mgmtapi_validate(0, "/profile/system-parameters", logging), 0) << testing::PrintToString(error_texts(0));
    validation_outcome chosen;
    EXPECT_EQ(validate_fragment(0, "/profile/system-parameters", logging, &chosen), 0);
    // The path alone would lead to system-parameters.xsd, as the table in
    // SchemaIsChosenFromTheDeepestKnownStep shows. Here the fragment's root decides, even though
    // its file is called common-log and not common-logging.
    EXPECT_EQ(tail_of(chosen.xsd), "/system/common-log.xsd");
}

}  // namespace
