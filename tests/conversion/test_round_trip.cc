// What a read answers at an XPath, written back unchanged at that XPath with
// mgmtapi_update, answers 0 and changes nothing: not a byte of the saved
// file, not an entry of the change log. Held for the whole configuration,
// every section, every part of a container, every item of a keyed list and
// every abstract list (and its items), on the shipped sample and on the
// fixtures converted to the latest release, with the real schemas and every
// validator.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "conversion_fixture.h"
#include "converted_file_checks.h"
#include "mgmtapi/conversion/chain.h"
#include "../core/cipher_fixture.h"

namespace {

// The write-backs that still fail, by configuration and XPath. An entry
// that passes fails the test, so that it leaves this list when it is mended.
// Each is one its Part makes the write change or refuse: the interface
// update completes what a converted interface lacks (its inspection flag,
// its IPv6 external settings) and removes the built-in aliases of the access
// points' role; the interface rules refuse alone the built-in interface with
// no interface item, while its whole list passes; and the SSL VPN update
// adds the built-in policies and interface the converted file lacks.
const std::set<std::string> kOtherStillRefused = {
    "11.3.2 /profile/interface-list/interface[name='External']",
    "11.3.2 /profile/interface-list/interface[name='Zürich — Lager']",
    "11.3.2 /profile/interface-list/interface[name='Uplink-Bündel.1']",
    "11.3.2 /profile/interface-list/interface[name='QV-Wireless-Access-Point1']",
    "11.3.2 /profile/interface-list/interface[name='QV-Wireless-Access-Point2']",
    "11.3.2 /profile/sslvpn-list/sslvpn[name='SSL-VPN']",
    "11.3.2 /profile/interface-list/interface[name='Any-Multicast']",
    "12.0.0 /profile/interface-list/interface[name='External']",
};

bool still_refused(const std::string &name) {
    return kOtherStillRefused.count(name) != 0;
}

const std::set<std::string> kContainers = {"system-parameters", "gateway-wireless-controller", "clientless-vpn"};

std::string name_of(xmlNodePtr node) { return reinterpret_cast<const char *>(node->name); }

// A list: items of one name, each holding elements (its key first), in a
// section named as a list or holding more than one.
bool keyed_list(xmlNodePtr section) {
    const std::vector<xmlNodePtr> items = converted_checks::element_children(section);
    if (items.empty()) return false;
    for (xmlNodePtr item : items)
        if (!xmlStrEqual(item->name, items.front()->name) || converted_checks::element_children(item).empty())
            return false;
    const std::string name = name_of(section);
    return items.size() > 1 || (name.size() > 5 && name.compare(name.size() - 5, 5, "-list") == 0);
}

std::string first_child_text(xmlNodePtr item) {
    const std::vector<xmlNodePtr> children = converted_checks::element_children(item);
    xmlChar *text = children.empty() ? nullptr : xmlNodeGetContent(children.front());
    std::string out = text != nullptr ? reinterpret_cast<const char *>(text) : "";
    xmlFree(text);
    return out;
}

// The XPaths of a section (at `xpath`, read as `node`) and of its items:
// each by its key where no other item holds that key, else by its position.
void section_cases(const std::string &xpath, xmlNodePtr node, std::vector<std::string> &out) {
    out.push_back(xpath);
    if (!keyed_list(node)) return;
    const std::vector<xmlNodePtr> items = converted_checks::element_children(node);
    std::map<std::string, int> keys;
    for (xmlNodePtr item : items) ++keys[first_child_text(item)];
    for (size_t i = 0; i < items.size(); ++i) {
        if (keys[first_child_text(items[i])] == 1)
            out.push_back(converted_checks::item_xpath(xpath, items[i]));
        else
            out.push_back(xpath + "/" + name_of(items[i]) + "[" + std::to_string(i + 1) + "]");
    }
}

// A parsed read of session 0, blanks left out; null when nothing is read.
xmlDocPtr parsed_read(const std::string &xpath) {
    const std::string text = take(_mgmtapi_get(0, xpath.c_str()));
    if (text == "<null>") return nullptr;
    return xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOBLANKS);
}

// Every XPath the law is held at in the configuration session 0 holds: the
// whole configuration, the sections and containers' parts as the public read
// answers them, the items of keyed lists, the abstract lists and their items.
std::vector<std::string> round_trip_cases() {
    std::vector<std::string> cases{"/profile"};
    std::set<std::string> sections;
    xmlDocPtr whole = parsed_read("/profile");
    if (whole == nullptr) return cases;
    for (xmlNodePtr section : converted_checks::element_children(xmlDocGetRootElement(whole))) {
        const std::string xpath = "/profile/" + name_of(section);
        sections.insert(xpath);
        section_cases(xpath, section, cases);
        if (kContainers.count(name_of(section)) == 0) continue;
        for (xmlNodePtr part : converted_checks::element_children(section))
            section_cases(xpath + "/" + name_of(part), part, cases);
    }
    xmlFreeDoc(whole);
    for (int row = 0; object_table_row(row)->xpath_key != nullptr; ++row) {
        const std::string key = object_table_row(row)->xpath_key;
        // The whole read answers the abstract lists that hold something.
        if (!object_row_abstract(row) || key.size() < 5 || key.compare(key.size() - 5, 5, "-list") != 0 ||
            sections.count(key) != 0)
            continue;
        xmlDocPtr list = parsed_read(key);
        if (list == nullptr) continue;
        section_cases(key, xmlDocGetRootElement(list), cases);
        xmlFreeDoc(list);
    }
    return cases;
}

class RoundTripTest : public ConversionTest {
protected:
    void TearDown() override {
        std::remove(saved_.c_str());
        ConversionTest::TearDown();
    }

    std::string saved_bytes() {
        if (mgmtapi_save_file(0, saved_.c_str(), 0) != 0) return "<not saved>";
        return file_text(saved_);
    }

    // The law held at every case of `config` (named `label`): the failures.
    std::vector<std::string> round_trip_failures(const std::string &label, const std::string &config,
                                                 std::set<std::string> &refused) {
        saved_ = conversion_temp_path("saved");
        std::vector<std::string> failures;
        auto session = std::make_unique<real_rules_session>(config);
        if (!session->opened()) return {label + ": the configuration does not open:" + session_reasons(0)};
        const std::vector<std::string> cases = round_trip_cases();
        EXPECT_GT(cases.size(), 20u) << label;
        for (const std::string &xpath : cases) {
            const std::string bytes = saved_bytes(), log = take(_mgmtapi_get_change_log(0));
            mgmtapi_free_errs(0);
            const std::string read = take(_mgmtapi_get(0, xpath.c_str()));
            std::string failure;
            if (read == "<null>") continue;  // the law holds for what is read
            if (mgmtapi_update(0, xpath.c_str(), read.c_str()) != 0) {
                failure = "refused:" + session_reasons(0);
            } else if (saved_bytes() != bytes) {
                failure = "accepted, and the saved file changed";
            } else if (take(_mgmtapi_get_change_log(0)) != log) {
                failure = "accepted, and the change log has a new entry";
            }
            if (failure.empty()) continue;
            refused.insert(label + " " + xpath);
            if (!still_refused(label + " " + xpath)) failures.push_back(label + " " + xpath + ": " + failure);
            // What a failed write-back left is not the configuration the next
            // cases read.
            if (failure.compare(0, 8, "accepted") == 0) {
                session.reset();
                session = std::make_unique<real_rules_session>(config);
                if (!session->opened()) return failures;
            }
        }
        return failures;
    }

    // The converted text of a fixture, or "" (with a failure).
    std::string converted(const std::string &fixture, const char *model) {
        std::ofstream(source_, std::ios::binary) << file_text(std::string(MGMTAPI_TEST_DATA) + "/conversion/" + fixture);
        if (convert("2026.5.0", model) != 0) {
            ADD_FAILURE() << fixture << " does not convert: " << error_text();
            return "";
        }
        return file_text(destination_);
    }

    std::string saved_;
};

TEST_F(RoundTripTest, EveryReadWrittenBackUnchangedAnswersZeroAndChangesNothing) {
    const std::string sample = file_text(std::string(MGMTAPI_SOURCE_DIR) + "/examples/sample-config.xml");
    ASSERT_FALSE(sample.empty());
    const std::vector<std::pair<std::string, std::string>> configurations = {
        {"sample", sample},
        {"11.3.2", converted("release-11.3.2.xml", "ZRNM590")},
        {"12.0.0", converted("release-12.0.0-small.xml", "ZRNM590")},
    };
    std::set<std::string> refused;
    for (const auto &[label, config] : configurations) {
        if (config.empty()) continue;
        for (const std::string &failure : round_trip_failures(label, config, refused)) ADD_FAILURE() << failure;
    }
    for (const std::string &expected : kOtherStillRefused)
        EXPECT_EQ(refused.count(expected), 1u) << expected << " is taken back now: it leaves the list";
}

}  // namespace

namespace {

// The web filter's proxy server has no schema of its own: it is written by
// its row, which decodes it as its record and stores its password
// enciphered.
TEST_F(RoundTripTest, TheWebFilterProxyServerIsWrittenByItsRow) {
    std::string config = file_text(std::string(MGMTAPI_SOURCE_DIR) + "/examples/sample-config.xml");
    const size_t at = config.find("<system-parameters>");
    ASSERT_NE(at, std::string::npos);
    config.insert(at + std::strlen("<system-parameters>"),
                  "<sitegate-proxy-server><enabled>1</enabled><server-address>10.0.0.9</server-address>"
                  "<port>3128</port></sitegate-proxy-server>");
    real_rules_session session(config);
    ASSERT_TRUE(session.opened()) << session_reasons(0);
    const char *xpath = "/profile/system-parameters/sitegate-proxy-server";
    const std::string read = take(_mgmtapi_get(0, xpath));
    ASSERT_NE(read.find("3128"), std::string::npos) << read;
    EXPECT_EQ(mgmtapi_update(0, xpath, read.c_str()), 0) << session_reasons(0);
    std::string changed = read;
    changed.replace(changed.find("3128"), 4, "8080");
    EXPECT_EQ(mgmtapi_update(0, xpath, changed.c_str()), 0) << session_reasons(0);
    EXPECT_NE(take(_mgmtapi_get_direct(0, xpath)).find("<port>8080</port>"), std::string::npos);
    // Added at its container where none is stored, it is stored once.
    ASSERT_EQ(mgmtapi_delete(0, xpath), 0) << session_reasons(0);
    EXPECT_EQ(mgmtapi_add(0, "/profile/system-parameters", changed.c_str(), -1), 0) << session_reasons(0);
    const std::string stored = take(_mgmtapi_get_direct(0, xpath));
    EXPECT_NE(stored.find("<port>8080</port>"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("<sitegate-proxy-server>"), stored.rfind("<sitegate-proxy-server>")) << stored;
    // What its record does not decode is refused by the row.
    EXPECT_NE(mgmtapi_update(0, xpath, "<sitegate-proxy-server><enabled>maybe</enabled></sitegate-proxy-server>"), 0);
    EXPECT_NE(take(_mgmtapi_get_direct(0, xpath)).find("<port>8080</port>"), std::string::npos);
}

// An update of what no schema describes, not even through what holds it,
// is refused naming the element that holds it, which a write takes.
TEST_F(RoundTripTest, AnUpdateNoSchemaDescribesNamesWhatToWriteInstead) {
    real_rules_session session(file_text(std::string(MGMTAPI_SOURCE_DIR) + "/examples/sample-config.xml"));
    ASSERT_TRUE(session.opened()) << session_reasons(0);
    const struct {
        const char *xpath, *xml, *holder;
    } cases[] = {
        {"/profile/system-parameters/no-such-block", "<no-such-block/>", "/profile/system-parameters"},
        {"/profile/gateway-wireless-controller/no-such-block", "<no-such-block/>", "/profile/gateway-wireless-controller"},
        {"/profile/no-such-section", "<no-such-section/>", "/profile"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xpath);
        EXPECT_NE(mgmtapi_update(0, c.xpath, c.xml), 0);
        EXPECT_TRUE(has_error(0, std::string("No schema describes ") + c.xpath +
                                     " by itself: write the element that holds it whole instead, at " + c.holder))
            << session_reasons(0);
    }
}

// Given back as stored, an item that holds a secret stored in clear (an
// older file's) is the exception: the write stores the secret enciphered.
TEST_F(RoundTripTest, AnItemGivenBackAsStoredEnciphersASecretStoredInClear) {
    cipher_scope cipher;
    std::string config = file_text(std::string(MGMTAPI_SOURCE_DIR) + "/examples/sample-config.xml");
    const std::string group =
        "<address-group><name>feed</name><property>0</property><addr-group-member><member><type>11</type>"
        "<custom-dynamic-addrs><server-url>https://feed.example/list</server-url><update-interval>60</update-interval>"
        "<auth-type>2</auth-type><username>u</username><password>SECRET</password></custom-dynamic-addrs></member>"
        "</addr-group-member></address-group>";
    const std::string pattern = "<address-group-list>";
    for (const std::string &password : {std::string("in-clear"), enciphered("kept")}) {
        SCOPED_TRACE(password);
        std::string with = config;
        const size_t at = with.find(pattern);
        ASSERT_NE(at, std::string::npos);
        std::string item = group;
        item.replace(item.find("SECRET"), 6, password);
        with.insert(at + pattern.size(), item);
        real_rules_session session(with);
        ASSERT_TRUE(session.opened()) << session_reasons(0);
        const char *xpath = "/profile/address-group-list/address-group[name='feed']";
        const std::string log = take(_mgmtapi_get_change_log(0));
        const std::string read = take(_mgmtapi_get(0, xpath));
        ASSERT_EQ(mgmtapi_update(0, xpath, read.c_str()), 0) << session_reasons(0);
        const std::string stored = take(_mgmtapi_get_direct(0, xpath));
        const bool in_clear = password == "in-clear";
        EXPECT_NE(stored.find("<password>" + (in_clear ? enciphered("in-clear") : password) + "</password>"),
                  std::string::npos)
            << stored;
        EXPECT_EQ(take(_mgmtapi_get_change_log(0)) != log, in_clear);
    }
}

}  // namespace

namespace {

// The small file of release 12.0.0, converted to any later release of the
// chain, validates whole at "/profile", as the file an appliance holds does.
TEST_F(RoundTripTest, TheSmallFileConvertedToAnyReleaseValidatesWhole) {
    std::ofstream(source_, std::ios::binary)
        << file_text(std::string(MGMTAPI_TEST_DATA) + "/conversion/release-12.0.0-small.xml");
    for (const char *release : conversion::due_releases("12.0.0", "2026.5.0")) {
        SCOPED_TRACE(release);
        ASSERT_EQ(convert(release, "ZRNM590"), 0) << error_text();
        EXPECT_EQ(whole_validation_refusal(file_text(destination_)), "");
    }
}

}  // namespace
