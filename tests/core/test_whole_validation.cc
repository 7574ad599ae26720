// A whole configuration given at "/profile" is checked as a whole: every
// section a schema describes answers as it answers at its own XPath,
// wherever it sits, and an element nothing knows is refused.
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include "abs_fixture.h"

namespace {

struct report {
    int code;
    std::string text;
    std::string path;
    bool operator==(const report &other) const {
        return code == other.code && text == other.text && path == other.path;
    }
};

std::ostream &operator<<(std::ostream &out, const report &r) {
    return out << r.code << " " << r.text << " at " << r.path;
}

// The session's schema reports, the whole configuration's line prefix and
// the path above the section taken off, so that they compare with those of
// the section's own validation.
std::vector<report> reports(const std::string &above) {
    std::vector<report> found;
    for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next) {
        std::string text = e->text, path = e->path ? e->path : "";
        if (text.rfind("Error line ", 0) == 0) text.erase(0, text.find(':') + 1);
        if (!above.empty() && path.rfind(above, 0) == 0) path.erase(0, above.size());
        found.push_back({e->code, text, path});
    }
    return found;
}

// `config` with the element at `xpath` replaced by `fragment`.
std::string replaced(const std::string &config, const std::string &xpath, const std::string &fragment) {
    xmlDocPtr doc = xmlReadMemory(config.c_str(), static_cast<int>(config.size()), nullptr, nullptr, XML_PARSE_NONET);
    xmlDocPtr part = xmlReadMemory(fragment.c_str(), static_cast<int>(fragment.size()), nullptr, nullptr, 0);
    std::string text;
    if (doc != nullptr && part != nullptr) {
        xmlXPathContextPtr context = xmlXPathNewContext(doc);
        xmlXPathObjectPtr found = xmlXPathEval(BAD_CAST xpath.c_str(), context);
        if (found != nullptr && found->nodesetval != nullptr && found->nodesetval->nodeNr == 1) {
            xmlNodePtr copy = xmlDocCopyNode(xmlDocGetRootElement(part), doc, 1);
            xmlNodePtr old = xmlReplaceNode(found->nodesetval->nodeTab[0], copy);
            // The node set goes before the node it holds.
            xmlXPathFreeObject(found);
            found = nullptr;
            xmlFreeNode(old);
            xmlChar *dumped = nullptr;
            int size = 0;
            xmlDocDumpMemory(doc, &dumped, &size);
            text.assign(reinterpret_cast<const char *>(dumped), static_cast<size_t>(size));
            xmlFree(dumped);
        }
        xmlXPathFreeObject(found);
        xmlXPathFreeContext(context);
    }
    xmlFreeDoc(part);
    xmlFreeDoc(doc);
    return text;
}

class WholeValidationTest : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        ASSERT_EQ(start(sample_text()), 0) << messages();
        mgmtapi_free_errs(0);
        stored_ = get("/profile");
    }
    std::string stored_;
};

}  // namespace

// Each section breaks its schema; the whole configuration holding it answers
// what the section's own validation answers, and its update stores nothing.
TEST_F(WholeValidationTest, EverySectionAnswersAsAtItsOwnXPath) {
    struct section_case {
        const char *xpath;
        const char *fragment;
    };
    const section_case cases[] = {
        {"/profile/gateway-wireless-controller/ap-list", "<ap-list><ap><name>a</name><zz/></ap></ap-list>"},
        {"/profile/gateway-wireless-controller/ssid-list",
         "<ssid-list><ssid><name>s</name><vlan-id>many</vlan-id></ssid></ssid-list>"},
        {"/profile/gateway-wireless-controller/global-settings",
         "<global-settings><gwc-enabled>on</gwc-enabled></global-settings>"},
        {"/profile/gateway-wireless-controller/policy-domain-list",
         "<policy-domain-list><policy-domain><zz/></policy-domain></policy-domain-list>"},
        {"/profile/system-parameters/dns-forwarding", "<dns-forwarding><enabled>yes</enabled></dns-forwarding>"},
        {"/profile/alias-list", "<alias-list><alias/></alias-list>"},
    };
    for (const section_case &c : cases) {
        SCOPED_TRACE(c.xpath);
        const std::string xpath = c.xpath;
        const std::string above = xpath.substr(0, xpath.rfind('/'));
        ASSERT_EQ(mgmtapi_validate(0, c.xpath, c.fragment), MGMTAPI_SCHEMA_ERRORS) << messages();
        const std::vector<report> own = reports("");
        const std::string whole = replaced(stored_, xpath, c.fragment);
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(mgmtapi_validate(0, "/profile", whole.c_str()), MGMTAPI_SCHEMA_ERRORS) << messages();
        EXPECT_EQ(reports(above), own);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile", whole.c_str()));
    }
}

// An element no schema and no row knows is refused on the whole road as an
// add at its parent refuses it; the sections the library adds itself pass.
TEST_F(WholeValidationTest, AnElementNothingKnowsIsRefused) {
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile", "<zz-section/>", -1));
    EXPECT_TRUE(has_error(0, "Unable to determine xsd file for \"/profile\"")) << messages();
    for (const char *parent :
         {"/profile/policy-filter-list", "/profile/gateway-wireless-controller/ap-list",
          "/profile/system-parameters/traffic-flow-timers"}) {
        SCOPED_TRACE(parent);
        const std::string at = std::string(parent).substr(0, std::string(parent).rfind('/'));
        std::string whole = stored_;
        const std::string close = "</" + at.substr(at.rfind('/') + 1) + ">";
        whole.insert(whole.rfind(close), "<zz-section><x/></zz-section>");
        EXPECT_EQ(mgmtapi_validate(0, "/profile", whole.c_str()), MGMTAPI_INVALID);
        EXPECT_TRUE(has_error(0, "Unable to determine xsd file for \"" + at + "/zz-section\"")) << messages();
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile", whole.c_str()));
    }
    EXPECT_EQ(mgmtapi_validate(0, "/profile", stored_.c_str()), MGMTAPI_OK) << messages();
    EXPECT_EQ(mgmtapi_update(0, "/profile", read("/profile").c_str()), 0) << messages();
}

// A text the write cannot take is refused by the validation with the
// write's own codes and messages, whichever write its root (if it has one)
// stands for, and nothing is stored.
TEST_F(WholeValidationTest, ATextTheWriteCannotTakeIsRefusedAsTheWriteRefusesIt) {
    const std::string kEntities =
        "Internal error: xmlSchemaVDocWalk, there is at least one entity reference in the node-tree currently being "
        "validated. Processing of entities with this XML Schema processor is not supported (yet). Please substitute "
        "entities before validation..";
    const struct {
        const char *xpath, *text;
        int answer;
        std::vector<std::string> said;  // "code text", in order
    } cases[] = {
        {"/profile", "<profile><alias-list></profile>", 1,
         {"8 Could not parse XML buffer", "8 The fragment is not well-formed at line 1, column 32"}},
        {"/profile", "<profile>", 1,
         {"8 Could not parse XML buffer", "8 The fragment is not well-formed at line 1, column 10"}},
        {"/profile", "", 1,
         {"8 Could not parse XML buffer", "8 The fragment is not well-formed at line 1, column 1"}},
        {"/profile", "<!DOCTYPE profile [<!ENTITY e 'x'>]><profile>&e;</profile>", 1,
         {"8 Fail to get for-version."}},
        {"/profile", "<!DOCTYPE a [<!ENTITY e 'x'>]><alias-list>&e;</alias-list>", 8,
         {"8 Error line 1:" + kEntities}},
        {"/profile/alias-list", "<alias-list><alias></alias-list>", 1,
         {"8 Could not parse XML buffer", "8 The fragment is not well-formed at line 1, column 33"}},
        {"/profile/alias-list", "<alias><name>x</name>", 1,
         {"8 Could not parse XML buffer", "8 The fragment is not well-formed at line 1, column 22"}},
        {"/profile/alias-list", "<alias-list/><second/>", 1,
         {"8 Could not parse XML buffer", "8 The fragment is not well-formed at line 1, column 14"}},
        {"/profile/alias-list", "<!DOCTYPE alias [<!ENTITY e 'x'>]><alias>&e;</alias>", 8,
         {"8 " + kEntities}},
        {"/profile/abs-alias-list", "<abs-alias-list><abs-alias></abs-alias-list>", 1,
         {"8 Could not parse XML buffer", "8 The fragment is not well-formed at line 1, column 45"}},
        {"/profile/dns-server-list", "<dns-server-list><x></dns-server-list>", 1,
         {"8 Could not parse XML buffer", "8 The fragment is not well-formed at line 1, column 39"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.xpath) + " " + c.text);
        mgmtapi_free_errs(0);
        EXPECT_EQ(mgmtapi_validate(0, c.xpath, c.text), c.answer);
        std::vector<std::string> said;
        for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next)
            said.push_back(std::to_string(e->code) + " " + e->text);
        EXPECT_EQ(said, c.said);
        EXPECT_TRUE(get("/profile") == stored_);
    }
}
