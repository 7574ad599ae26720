// What a read answers at the XPath of an abstract object, written back
// there unchanged, answers 0 and changes nothing: no byte of the saved file,
// no change-log entry. Every abstract row of the object table is read on the shipped
// sample, on the sample with the kinds it lacks added, and on the stored
// converted files (the conversion tests hold them byte for byte to what the
// conversion writes); each list is written back whole, then each of its
// items at the XPath of its key.
#include <libxml/parser.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "abs_fixture.h"
#include "mgmtapi/core/sections/dispatch_tables.h"

namespace {

std::string file_of(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<xmlNodePtr> elements_of(xmlNodePtr parent) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr n = parent != nullptr ? parent->children : nullptr; n != nullptr; n = n->next)
        if (n->type == XML_ELEMENT_NODE) out.push_back(n);
    return out;
}

std::string child_text(xmlNodePtr item, const char *name) {
    for (xmlNodePtr child : elements_of(item))
        if (xmlStrEqual(child->name, BAD_CAST name)) {
            xmlChar *text = xmlNodeGetContent(child);
            std::string out = text != nullptr ? reinterpret_cast<const char *>(text) : "";
            xmlFree(text);
            return out;
        }
    return "";
}

// The predicate that names one item of a read as the guide gives it: an
// auth group by name, type and domain, an account by id, the others by
// name, and the rules without one (DNAT, one-to-one NAT) by position.
std::string item_predicate(xmlNodePtr item, int position) {
    const std::string kind = reinterpret_cast<const char *>(item->name);
    std::vector<const char *> keys = {"name"};
    if (kind == "abs-auth-group") keys = {"name", "type", "auth-domain"};
    if (kind == "abs-account") keys = {"id"};
    std::string predicate;
    for (const char *key : keys) {
        std::string literal;
        const std::string value = child_text(item, key);
        if (value.empty() || !xpath_literal(value, literal)) return "[" + std::to_string(position) + "]";
        predicate += (predicate.empty() ? "" : " and ") + std::string(key) + "=" + literal;
    }
    return "[" + predicate + "]";
}

std::string account() {
    return "<abs-account><id>carol</id><password>sample-secret</password><idle-timeout>7200</idle-timeout>"
           "<session-timeout>0</session-timeout><role-list><role>end user</role></role-list></abs-account>";
}
std::string l2tp() {
    return "<abs-l2tp><name>L2TP</name><enabled>1</enabled><bind-to-list/><ppp><auth-domain-list>"
           "<auth-domain>Kelbryn-DB</auth-domain></auth-domain-list></ppp><virtual-addr-list><virtual-addr>"
           "<host-ip-addr>10.0.9.5</host-ip-addr></virtual-addr><virtual-addr><host-ip-addr>10.0.9.6</host-ip-addr>"
           "</virtual-addr></virtual-addr-list></abs-l2tp>";
}

class AbstractRoundTrip : public AbsObjectTest {
protected:
    // The read at `xpath` written back there; "" when it answered 0 and
    // changed neither the saved file nor the change log, else what went
    // wrong. Nothing read is nothing to write back.
    std::string write_back(const std::string &xpath, std::string *answer = nullptr) {
        mgmtapi_free_errs(0);
        char *read_text = _mgmtapi_get(0, xpath.c_str());
        if (read_text == nullptr) return "";
        const std::string text = take(read_text);
        if (answer != nullptr) *answer = text;
        const std::string file = saved(), log = change_log();
        mgmtapi_free_errs(0);
        const int result = mgmtapi_update(0, xpath.c_str(), text.c_str());
        if (result != 0) return xpath + ": " + std::to_string(result) + "\n" + messages();
        if (saved() != file) return xpath + ": the saved file changed";
        if (change_log() != log) return xpath + ": the change log changed";
        return "";
    }

    // Every abstract row's read written back, each list whole and then item by item;
    // the XPaths written, for the caller to see what was covered.
    std::vector<std::string> every_row_written_back() {
        std::vector<std::string> written;
        for (int row = 0; object_table_row(row) != nullptr && object_table_row(row)->xpath_key != nullptr; ++row) {
            // Rows that store their lists as given take what they hold as
            // concrete sections do.
            if (!object_row_abstract(row)) continue;
            const std::string key = object_table_row(row)->xpath_key;
            std::string answer;
            EXPECT_EQ(write_back(key, &answer), "");
            if (answer.empty()) continue;
            written.push_back(key);
            xmlDocPtr doc = xmlReadMemory(answer.data(), static_cast<int>(answer.size()), nullptr, nullptr,
                                          XML_PARSE_NONET | XML_PARSE_NOBLANKS);
            xmlNodePtr root = xmlDocGetRootElement(doc);
            // A list of one item may be answered as that item.
            const std::string name = root != nullptr ? reinterpret_cast<const char *>(root->name) : "";
            std::vector<xmlNodePtr> items;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, "-list") == 0)
                items = elements_of(root);
            else if (root != nullptr && key.compare(key.size() - 5, 5, "-list") == 0)
                items = {root};
            int position = 0;
            for (xmlNodePtr item : items) {
                const std::string at = key + "/" + reinterpret_cast<const char *>(item->name) +
                                       item_predicate(item, ++position);
                EXPECT_EQ(write_back(at), "");
                written.push_back(at);
            }
            xmlFreeDoc(doc);
        }
        return written;
    }
};

TEST_F(AbstractRoundTrip, TheSampleGivesBackEveryObjectItReads) {
    ASSERT_EQ(start(sample_text()), 0) << messages();
    const std::vector<std::string> written = every_row_written_back();
    // The kinds the sample holds, as the guide names their items.
    for (const char *item : {"/profile/abs-alias-list/abs-alias[name='web-servers']",
                             "/profile/abs-policy-list/abs-policy[name='Allow-Web']",
                             "/profile/abs-dnat-list/abs-dnat[1]",
                             "/profile/abs-snat-list/abs-snat[name='outbound-mail']",
                             "/profile/abs-one-to-one-nat-list/abs-one-to-one-nat[1]",
                             "/profile/abs-auth-group-list/abs-auth-group[name='staff' and type='2' and "
                             "auth-domain='RADIUS']",
                             "/profile/abs-user-group-list/abs-user-group[name='sales']", "/profile/abs-l2tp-list"})
        EXPECT_NE(std::find(written.begin(), written.end(), item), written.end()) << item;
}

TEST_F(AbstractRoundTrip, TheSampleWithTheKindsItLacksGivesBackEveryObjectItReads) {
    ASSERT_EQ(start(sample_text()), 0) << messages();
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-account-list", account().c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-l2tp-list", l2tp().c_str(), -1), 0) << messages();
    const std::vector<std::string> written = every_row_written_back();
    for (const char *item : {"/profile/abs-account-list/abs-account[id='carol']",
                             "/profile/abs-l2tp-list/abs-l2tp[name='L2TP']",
                             "/profile/abs-policy-list/abs-policy[name='Quorvane L2TP']"})
        EXPECT_NE(std::find(written.begin(), written.end(), item), written.end()) << item;
}

TEST_F(AbstractRoundTrip, EveryConvertedFileGivesBackEveryObjectItReads) {
    for (const char *name : {"release-11.3.2-to-2026.5.0-ZRNM590.xml", "release-11.3.2-to-2026.5.0-ZRNM400.xml",
                             "sample-config-to-2026.5.0.xml"}) {
        SCOPED_TRACE(name);
        const std::string file = file_of(std::string(MGMTAPI_TEST_DATA) + "/conversion/expected/" + name);
        ASSERT_FALSE(file.empty());
        ASSERT_EQ(start(file), 0) << messages();
        EXPECT_GT(every_row_written_back().size(), 10u);
        mgmtapi_close(0);
    }
}

}  // namespace

namespace {

// The sample holds only what a caller can keep: its SNAT rule, changed and
// written back, passes the rule of an SNAT rule as its add does.
TEST_F(AbstractRoundTrip, TheSamplesSnatRuleChangedIsKept) {
    ASSERT_EQ(start(sample_text()), 0) << messages();
    const char *xpath = "/profile/abs-snat-list/abs-snat[name='outbound-mail']";
    std::string rule = take(_mgmtapi_get(0, xpath));
    const std::string type = "<type>1</type>";
    ASSERT_NE(rule.find(type), std::string::npos) << rule;
    rule.insert(rule.find(type), "<description>Mail relays</description>");
    ASSERT_EQ(mgmtapi_update(0, xpath, rule.c_str()), 0) << messages();
    EXPECT_EQ(count("/profile/nat-list/nat[name='outbound-mail' and description='Mail relays' and type=1 and "
                    "count(nat-item/member)=2]"),
              1);
}

}  // namespace
