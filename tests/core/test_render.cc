/*
 * Renders config.xml through stylesheets with mgmtapi_xml2html and compares the text that comes
 * back, covering defaults, parameter passing, refused input, recorded messages and attempts to
 * write files. The helper render() passes a parameter vector on as a count and an array and hands
 * the result to answer, which frees it when it goes out of scope. Expected texts come from page(),
 * which builds the output of params.xsl from a title and a note. Only the Xml2htmlMessages fixture
 * opens a session; the other tests render without one.
 */
#include <gtest/gtest.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mgmtapi/mgmtapi.h"

namespace {

// Ends in a slash, so file names are appended to it directly. The constants below are built from
// it and must stay after it, because globals in one file are initialised in the order they are
// defined.
const std::string kDir = MGMTAPI_TEST_DATA "/render/";
const std::string kXml = kDir + "config.xml";
const std::string kParamsXsl = kDir + "params.xsl";

// Owns a text answered by the library.
struct answer {
    // Takes over the pointer, which the destructor hands to mgmtapi_free, so the caller must not
    // free it as well.
    explicit answer(char *t) : text(t) {}
    // A copy would free the same text twice. Functions can still return an answer by value,
    // because the returned temporary is built directly in the caller's variable.
    answer(const answer &) = delete;
    answer &operator=(const answer &) = delete;
    ~answer() { mgmtapi_free(text); }
    char *text;
    // Building a std::string from a null pointer is undefined, so a rendering that gave nothing
    // shows up as "<null>" in a failed comparison.
    std::string str() const { return text ? text : "<null>"; }
};

// The session id is not used by rendering: any id will do.
answer render(const std::string &xsl, const std::vector<mgmtapi_xslt_param> &params) {
    return answer(mgmtapi_xml2html(3, kXml.c_str(), xsl.c_str(), static_cast<int>(params.size()),
                                   params.empty() ? nullptr : params.data()));
}

// An empty text gives the short form: element("title", "") is "<title/>", while element("title",
// "T") is "<title>T</title>".
std::string element(const std::string &name, const std::string &text) {
    return text.empty() ? "<" + name + "/>" : "<" + name + ">" + text + "</" + name + ">";
}

std::string page(const std::string &title, const std::string &note) {
    return "<?xml version=\"1.0\"?>\n<page>" + element("title", title) + element("note", note) +
           "<name>fw-lab</name></page>";
}

TEST(Xml2html, WithoutParametersUsesDefaultsAndKeepsDeclaration) {
    // The whole serialised result, XML declaration included.
    answer out(mgmtapi_xml2html(0, kXml.c_str(), kParamsXsl.c_str(), 0, nullptr));
    // "untitled" and "none" are what the page shows for a title and a note that nobody passed;
    // later tests use them to recognise a parameter that was left out.
    EXPECT_EQ(out.str(), page("untitled", "none"));
}

TEST(Xml2html, HtmlOutputKeepsDocumentType) {
    answer out = render(kDir + "page.xsl", {{"title", "Config"}});
    const std::string doctype =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
        "\"http://www.w3.org/TR/html4/strict.dtd\">\n<html>";
    // rfind with start position 0 can only match at the very beginning, so this is a prefix test:
    // nothing may precede the document type.
    EXPECT_EQ(out.str().rfind(doctype, 0), 0u) << out.str();
    EXPECT_NE(out.str().find("<h1>Config</h1>"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("</html>"), std::string::npos) << out.str();
}

TEST(Xml2html, ParameterValuesArriveAsStrings) {
    struct row {
        const char *value;
        const char *shown;  // as the serialiser escapes it
    };
    const row rows[] = {
        {"Config", "Config"},  // as an expression it would select nothing
        {"it's", "it's"},
        {"say \"it's\" twice", "say \"it's\" twice"},
        {"''\"\"'", "''\"\"'"},
        {"1+1", "1+1"},
        {"config/system/name", "config/system/name"},
        {"a<b&c", "a&lt;b&amp;c"},
        {"", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.value);
        answer out = render(kParamsXsl, {{"title", r.value}, {"note", "second"}});
        EXPECT_EQ(out.str(), page(r.shown, "second"));
    }
}

TEST(Xml2html, IncompleteParametersAreSkippedWithoutShiftingPairs) {
    // The pair without a name comes first on purpose: if only its name were dropped, its value
    // would move into the next slot and the note would no longer read "N".
    answer no_name = render(kParamsXsl, {{nullptr, "config/system/name"}, {"note", "N"}});
    EXPECT_EQ(no_name.str(), page("untitled", "N"));
    answer no_value = render(kParamsXsl, {{"title", nullptr}, {"note", "N"}});
    EXPECT_EQ(no_value.str(), page("untitled", "N"));
}

TEST(Xml2html, BadArgumentsAndFilesAnswerNothing) {
    const mgmtapi_xslt_param one[] = {{"title", "T"}};
    const std::string missing = kDir + "missing.xsl";
    EXPECT_EQ(mgmtapi_xml2html(0, nullptr, kParamsXsl.c_str(), 0, nullptr), nullptr);
    EXPECT_EQ(mgmtapi_xml2html(0, kXml.c_str(), nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(mgmtapi_xml2html(0, kXml.c_str(), kParamsXsl.c_str(), 1, nullptr), nullptr);
    // The array is valid here, so the negative count alone has to cause the refusal.
    EXPECT_EQ(mgmtapi_xml2html(0, kXml.c_str(), kParamsXsl.c_str(), -1, one), nullptr);
    EXPECT_EQ(mgmtapi_xml2html(0, kXml.c_str(), missing.c_str(), 0, nullptr), nullptr);
    EXPECT_EQ(mgmtapi_xml2html(0, missing.c_str(), kParamsXsl.c_str(), 0, nullptr), nullptr);
    // Not a stylesheet: the input document itself.
    EXPECT_EQ(mgmtapi_xml2html(0, kXml.c_str(), kXml.c_str(), 0, nullptr), nullptr);
}

// Messages are recorded for session 0, so it is open here to show that
// neither a failed nor a good rendering records one of this library.
class Xml2htmlMessages : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SCHEMA_LOCATION", MGMTAPI_TEST_DATA "/schema", 1);
        // libxml2's own reports would otherwise reach the session that
        // validated last.
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        ASSERT_EQ(mgmtapi_init(0, "<config/>", kDir.c_str()), 0);
        // Drops whatever opening the session recorded, so that the count of 0 checked at the end
        // speaks for the renderings alone.
        mgmtapi_free_errs(0);
    }
    void TearDown() override { mgmtapi_close(0); }
};

TEST_F(Xml2htmlMessages, RenderingRecordsNothing) {
    const std::string missing = kDir + "missing.xsl";
    EXPECT_EQ(mgmtapi_xml2html(0, kXml.c_str(), missing.c_str(), 0, nullptr), nullptr);
    EXPECT_EQ(mgmtapi_xml2html(0, missing.c_str(), kParamsXsl.c_str(), 0, nullptr), nullptr);
    answer out = render(kParamsXsl, {{"title", "it's"}});
    EXPECT_EQ(out.str(), page("it's", "none"));
    EXPECT_EQ(mgmtapi_getErrCnt(0), 0);
}

TEST(Xml2html, StylesheetCannotWriteFilesOrCreateDirectories) {
    std::string tmpl = ::testing::TempDir() + "render-XXXXXX";
    // mkdtemp replaces the six X characters inside the string itself, so it needs the writable
    // buffer, and the paths below must be built after it.
    ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
    const std::string file = tmpl + "/written.txt";
    const std::string subdir = tmpl + "/made";
    // Lies in a directory that does not exist yet, so writing it would first need "made" to be
    // created; the other target only needs a file in an existing directory.
    const std::string nested = subdir + "/written.txt";
    for (const std::string &target : {file, nested}) {
        SCOPED_TRACE(target);
        answer out = render(kDir + "write.xsl", {{"out", target.c_str()}});
        EXPECT_EQ(out.text, nullptr);
        struct stat st;
        EXPECT_NE(stat(target.c_str(), &st), 0);
    }
    struct stat st;
    EXPECT_NE(stat(subdir.c_str(), &st), 0);
    // Removes contents before their directory, since rmdir takes only empty ones. When the test
    // passes, just the temporary directory exists and the other calls fail without effect.
    unlink(nested.c_str());
    rmdir(subdir.c_str());
    unlink(file.c_str());
    rmdir(tmpl.c_str());
}

}  // namespace
