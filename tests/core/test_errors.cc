/*
 * Checks the error list kept for each session id: the text, code and position of its entries,
 * their order and count, and which session an entry lands in. Entries arrive as printf text,
 * catalogue numbers, schema messages or libxml2's own reports, and are read back through the same
 * public calls a client uses. They pile up until mgmtapi_free_errs, so a test that compares a
 * whole list must clear it between steps. The main fixture starts session 0 with a test catalogue;
 * the tests for an absent catalogue start a session of their own.
 */
#include <libxml/xmlerror.h>

#include <algorithm>

#include "core_fixture.h"
#include "mgmtapi/core/support/error_list.h"

namespace {

const std::string kHostileCatalogueDir = std::string(MGMTAPI_TEST_DATA) + "/catalogue";

class ErrorListTest : public CoreTest {
protected:
    // The base set-up runs first, then session 0 starts with the test catalogue. The tests count
    // entries from zero, so this start must leave none behind.
    void SetUp() override {
        CoreTest::SetUp();
        remember(0);
        ASSERT_EQ(mgmtapi_init(0, config_with("").c_str(), kHostileCatalogueDir.c_str()), 0);
    }
};

TEST_F(ErrorListTest, PrintfEntriesAreRecordedWhole) {
    // With the added mark the text is 2001 characters, so a fixed buffer shorter than that would
    // show as a cut entry.
    std::string big(2000, 'x');
    mgmt_err_printf(0, MGMT_ERR_VALUE, "%s!", big.c_str());
    const mgmt_err *e = mgmtapi_get_errs(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->text), big + "!");
    EXPECT_EQ(e->code, MGMT_ERR_VALUE);
    EXPECT_EQ(e->line, -1);
    EXPECT_EQ(e->column, -1);
    EXPECT_EQ(e->path, nullptr);
    // The OR is 0 only when both reserved fields are 0.
    EXPECT_EQ(e->reserved1 | e->reserved2, 0);
}

TEST_F(ErrorListTest, EntriesKeepTheirOrderAndCount) {
    for (int i = 0; i < 5; ++i) mgmt_err_printf(0, i, "entry %d", i);
    EXPECT_EQ(mgmtapi_getErrCnt(0), 5);
    EXPECT_EQ(error_texts(0), (std::vector<std::string>{"entry 0", "entry 1", "entry 2", "entry 3", "entry 4"}));
    mgmtapi_free_errs(0);
    EXPECT_EQ(mgmtapi_getErrCnt(0), 0);
    EXPECT_EQ(mgmtapi_get_errs(0), nullptr);
    // Appending after a clear must start a new list, not link to an entry already freed.
    mgmt_err_printf(0, 1, "again");
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"again"});
}

TEST_F(ErrorListTest, CatalogueLinesAndFirstEntryWins) {
    struct {
        int number;
        std::string text;
        int code;
    } cases[] = {
        {71, "first abc", 71},
        {0, "number zero", 0},
        {5, "Can't find error format associated with 5", MGMT_ERR_GENERAL},
        {12, "Can't find error format associated with 12", MGMT_ERR_GENERAL},
        {9, "Can't find error format associated with 9", MGMT_ERR_GENERAL},
    };
    for (const auto &c : cases) {
        // Clearing at the top of the loop, not the end, leaves the last row's entry for the line
        // check after it.
        mgmtapi_free_errs(0);
        mgmt_err_catalog(0, c.number, {"abc"});
        EXPECT_EQ(error_texts(0), std::vector<std::string>{c.text}) << c.number;
        EXPECT_EQ(error_codes(0), std::vector<int>{c.code});
    }
    // This is still the entry for 9, a number without a format, and its line is -1. An entry made
    // from a found format has line and column 0.
    const mgmt_err *e = mgmtapi_get_errs(0);
    EXPECT_EQ(e->line, -1);
    mgmtapi_free_errs(0);
    mgmt_err_catalog(0, 71, {"x"});
    EXPECT_EQ(mgmtapi_get_errs(0)->line, 0);
    EXPECT_EQ(mgmtapi_get_errs(0)->column, 0);
}

TEST_F(ErrorListTest, HostileCatalogueFormatsReadNothingTheyWereNotGiven) {
    mgmt_err_catalog(0, 40, {"given"});
    // %n takes its argument slot and writes nothing.
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"%n%s%d%x%p end"});
    mgmtapi_free_errs(0);
    // With no argument the text is the same as with one: "given" was used up by %n, so %s and the
    // rest had nothing to take in either call and stand as written.
    mgmt_err_catalog(0, 40);
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"%n%s%d%x%p end"});
}

TEST_F(ErrorListTest, LaterCatalogueLoadsDoNotOverrideEarlierEntries) {
    // A second start of session 0 adds to its catalogue: 71 keeps the words loaded first, while 11
    // gets its words from this folder.
    ASSERT_EQ(mgmtapi_init(0, nullptr, kCatalogueDir.c_str()), 0);
    mgmt_err_catalog(0, 71, {"x"});
    mgmt_err_catalog(0, 11);
    EXPECT_EQ(error_texts(0), (std::vector<std::string>{"first x", "Failed to add the configuration object."}));
}

TEST_F(ErrorListTest, MissingCatalogueIsNotAnError) {
    remember(3);
    ASSERT_EQ(mgmtapi_init(3, nullptr, "/nonexistent"), 0);
    // An unknown number that has shipped words makes two entries, the general one first and then
    // the words under the number itself.
    mgmt_err_catalog(3, 11);
    EXPECT_EQ(error_texts(3), (std::vector<std::string>{"Can't find error format associated with 11",
                                                        "Failed to add the configuration object."}));
    EXPECT_EQ(error_codes(3), (std::vector<int>{MGMT_ERR_GENERAL, 11}));
    message_catalogue catalogue;
    // The loader does report -1 for a missing file or a null path; it is the session start that
    // carries on regardless.
    EXPECT_EQ(error_catalogue_load("/nonexistent/file.def", catalogue), -1);
    EXPECT_EQ(error_catalogue_load(nullptr, catalogue), -1);
}

// A refusal in a session without a catalogue still says what was wrong: the
// shipped words follow the "Can't find" entry, under the message's number.
class MissingCatalogueTest : public CoreTest {};

TEST_F(MissingCatalogueTest, ARefusalStillTellsItsReason) {
    remember(0);
    ASSERT_EQ(mgmtapi_init(0, config_with("<policy-list><policy><name>web-in</name></policy></policy-list>").c_str(),
                           nullptr),
              0);
    EXPECT_EQ(mgmtapi_add(0, "/profile/policy-list", "<policy><name>web-in</name></policy>", -1), -1);
    const std::vector<std::string> texts = error_texts(0);
    const std::vector<int> codes = error_codes(0);
    // Searches instead of comparing the whole list, so other entries may stand around the pair.
    // Both end checks must come before the dereference, and in this order, as missing + 1 is valid
    // only once missing is known not to be the end.
    auto missing = std::find(texts.begin(), texts.end(), "Can't find error format associated with 71");
    ASSERT_NE(missing, texts.end()) << "the entry callers match is kept";
    ASSERT_NE(missing + 1, texts.end()) << "and the reason follows it";
    EXPECT_EQ(*(missing + 1), "'web-in' already exists.");
    // Texts and codes run in parallel, so the offset in one list indexes the other.
    EXPECT_EQ(codes[static_cast<size_t>(missing + 1 - texts.begin())], 71);
}

TEST_F(ErrorListTest, EntriesOfOtherSessionsStayApart) {
    ASSERT_EQ(join(1), 0);
    mgmt_err_printf(1, 1, "one");
    mgmt_err_printf(0, 1, "zero");
    mgmt_err_printf(44, 1, "kept apart");
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"zero"});
    EXPECT_EQ(error_texts(1), std::vector<std::string>{"one"});
    EXPECT_EQ(err_list_append(44, "x", 0, 0, 0, nullptr), 0) << "an id without a slot keeps its reasons";
    EXPECT_EQ(error_texts(44), (std::vector<std::string>{"kept apart", "x"}));
    mgmtapi_free_errs(44);
    // An id without a slot counts -1 once cleared, where a started session counts 0.
    EXPECT_EQ(mgmtapi_getErrCnt(44), -1);
    // A null text is refused with 1 and adds nothing to the session.
    EXPECT_EQ(err_list_append(0, nullptr, 0, 0, 0, nullptr), 1);
}

int caller_reports = 0;
void caller_report(void *, const char *, ...) { ++caller_reports; }

// libxml2's reports go to the session of the innermost scope, whichever
// sessions the scopes around it serve, and the caller's own handler comes
// back when the outermost ends.
TEST_F(ErrorListTest, LibraryReportsGoToTheInnermostScopesSession) {
    ASSERT_EQ(join(1), 0);
    // Only the address matters: it shows at the end that the caller's context came back along with
    // its handler.
    int marker = 0;
    xmlSetGenericErrorFunc(&marker, caller_report);
    auto report = [] { xmlGenericError(xmlGenericErrorContext, "x"); };
    // The pair is the number of entries in session 0, then in session 1.
    auto counts = [] { return std::make_pair(error_texts(0).size(), error_texts(1).size()); };
    {
        libxml_report_scope outer(0);
        {
            libxml_report_scope inner(1);
            {
                libxml_report_scope again(0);
                report();
                EXPECT_EQ(counts(), std::make_pair(size_t{1}, size_t{0}));
            }
            // The end of the scope above must bring back session 1, the next one out, and not
            // session 0 of the outermost.
            report();
            EXPECT_EQ(counts(), std::make_pair(size_t{1}, size_t{1}));
            // Emptying session 0 makes the next report tell: the right session gives 1 and 1, the
            // wrong one 0 and 2.
            mgmtapi_free_errs(0);
            {
                libxml_report_scope back(0);  // session 1's handlers are in place
                report();
                EXPECT_EQ(counts(), std::make_pair(size_t{1}, size_t{1}));
            }
        }
        mgmtapi_free_errs(0);
        {
            // Here the enclosing scope serves the same session, and the report must be recorded
            // once, not twice.
            libxml_report_scope same(0);
            report();
        }
        EXPECT_EQ(counts(), std::make_pair(size_t{1}, size_t{1}));
    }
    report();
    // Exactly one call: the reports made inside the scopes never reached the caller's handler.
    EXPECT_EQ(caller_reports, 1);
    EXPECT_EQ(xmlGenericErrorContext, &marker);
    // Puts libxml2's default handler back, since marker is a local and its address must not
    // outlive the test.
    xmlSetGenericErrorFunc(nullptr, nullptr);
}

TEST_F(ErrorListTest, RewritesNeedEveryPiece) {
    // Pieces missing: the entry stays as it is.
    const char *raw = "Element 'port': [facet 'maxInclusive'] The value '' is greater than the maximum "
                      "value allowed ('65535').";
    // The quoted value is empty, so the message lacks a piece and must be kept word for word.
    mgmt_err_schema(0, 8, 1, raw);
    mgmt_err_schema(0, 8, 1,
                    "Element 'ip': [facet 'pattern'] The value 'x' is not accepted by the pattern "
                    "'(25[0-5]|2[0-4][0-9])'.");
    mgmt_err_schema(0, 8, 1, "Element 'other': 'x' is not a valid value.");
    EXPECT_EQ(error_texts(0)[0], raw);
    // Three messages in, three entries out.
    EXPECT_EQ(mgmtapi_getErrCnt(0), 3) << "no address entry follows the pattern entry";
}

}  // namespace
