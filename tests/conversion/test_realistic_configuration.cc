// A whole office configuration of release 11.3.2 (hand-written, with names
// and descriptions in several scripts, holding the built-in objects an
// appliance's file of that release holds) converted to 11.9.0: every release
// step of the way runs on it, the output is what the schemas accept, and
// its texts survive byte for byte.
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "converted_file_checks.h"
#include "mgmtapi/conversion/chain.h"

namespace {

const std::string kInput = std::string(MGMTAPI_TEST_DATA) + "/conversion/release-11.3.2.xml";
const std::string kSchemaRoot = std::string(MGMTAPI_SOURCE_DIR) + "/schema";

bool has_non_ascii(const std::string &text) {
    for (unsigned char c : text)
        if (c >= 0x80) return true;
    return false;
}

// The texts of every element and attribute below `node` that hold more
// than ASCII.
void collect_non_ascii(xmlNodePtr node, std::set<std::string> &out) {
    for (xmlNodePtr n = node; n != nullptr; n = n->next) {
        if (n->type == XML_TEXT_NODE && n->content != nullptr) {
            std::string text = reinterpret_cast<const char *>(n->content);
            if (has_non_ascii(text)) out.insert(text);
        }
        if (n->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) {
                xmlChar *value = xmlNodeListGetString(n->doc, a->children, 1);
                if (value != nullptr && has_non_ascii(reinterpret_cast<const char *>(value)))
                    out.insert(reinterpret_cast<const char *>(value));
                xmlFree(value);
            }
            collect_non_ascii(n->children, out);
        }
    }
}

// Every text node's content in the document, for membership tests.
void collect_texts(xmlNodePtr node, std::set<std::string> &out) {
    for (xmlNodePtr n = node; n != nullptr; n = n->next) {
        if (n->type == XML_TEXT_NODE && n->content != nullptr) out.insert(reinterpret_cast<const char *>(n->content));
        if (n->type == XML_ELEMENT_NODE) collect_texts(n->children, out);
    }
}

// The schema file of each section, by its root element's name.
std::map<std::string, std::string> schema_files() {
    std::map<std::string, std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(kSchemaRoot))
        if (entry.is_regular_file() && entry.path().extension() == ".xsd")
            files.emplace(entry.path().stem().string(), entry.path().string());
    return files;
}

void keep_error(void *context, const xmlError *error) {
    auto *out = static_cast<std::string *>(context);
    if (error == nullptr || error->message == nullptr || out->size() > 2000) return;
    *out += "line " + std::to_string(error->line) + ": " + error->message;
}
#if LIBXML_VERSION >= 21200
void keep_error_cb(void *context, const xmlError *error) { keep_error(context, error); }
#else
void keep_error_cb(void *context, xmlError *error) { keep_error(context, error); }
#endif

// "" when `section` (a copy of it as a document of its own) is valid per
// the schema file; the validator's complaints otherwise.
std::string schema_errors(xmlNodePtr section, const std::string &schema_path) {
    std::string errors;
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(schema_path.c_str());
    xmlSchemaSetParserStructuredErrors(parser, keep_error_cb, &errors);
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    if (schema == nullptr) return "the schema does not parse: " + errors;
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    xmlDocSetRootElement(doc, xmlDocCopyNode(section, doc, 1));
    xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(valid, keep_error_cb, &errors);
    const int result = xmlSchemaValidateDoc(valid, doc);
    xmlSchemaFreeValidCtxt(valid);
    xmlFreeDoc(doc);
    xmlSchemaFree(schema);
    if (result != 0 && errors.empty()) errors = "invalid (result " + std::to_string(result) + ")";
    return errors;
}

std::vector<xmlNodePtr> element_children(xmlNodePtr parent) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr n = parent ? parent->children : nullptr; n != nullptr; n = n->next)
        if (n->type == XML_ELEMENT_NODE) out.push_back(n);
    return out;
}

xmlNodePtr child_named(xmlNodePtr parent, const char *name) {
    for (xmlNodePtr n : element_children(parent))
        if (xmlStrEqual(n->name, BAD_CAST name)) return n;
    return nullptr;
}

// The complaints of every section of `doc` that has a schema (the
// profile's sections and those of the system parameters), by section;
// `without_schema` gets the profile sections no schema describes.
std::map<std::string, std::string> section_errors(xmlDocPtr doc, std::set<std::string> &without_schema) {
    static const std::map<std::string, std::string> files = schema_files();
    std::map<std::string, std::string> errors;
    xmlNodePtr profile = xmlDocGetRootElement(doc);
    std::vector<xmlNodePtr> sections = element_children(profile);
    for (xmlNodePtr n : element_children(child_named(profile, "system-parameters"))) sections.push_back(n);
    for (xmlNodePtr section : sections) {
        const std::string name = reinterpret_cast<const char *>(section->name);
        const auto file = files.find(name);
        if (file == files.end()) {
            if (section->parent == profile) without_schema.insert(name);
            continue;
        }
        const std::string complaint = schema_errors(section, file->second);
        if (!complaint.empty()) errors[name] += complaint;
    }
    return errors;
}

// The string value of an XPath expression in `doc`.
std::string xpath_string(xmlDocPtr doc, const std::string &xpath) {
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST("string(" + xpath + ")").c_str(), context);
    const std::string got =
        found != nullptr && found->stringval != nullptr ? reinterpret_cast<const char *>(found->stringval) : "";
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    return got;
}

// The texts of the hand-written file that hold more than ASCII.
std::set<std::string> input_non_ascii_texts() {
    std::set<std::string> wanted;
    xmlDocPtr input = xmlReadFile(kInput.c_str(), nullptr, XML_PARSE_NONET);
    if (input == nullptr) return wanted;
    collect_non_ascii(xmlDocGetRootElement(input), wanted);
    xmlFreeDoc(input);
    return wanted;
}

}  // namespace

class RealisticConfigurationTest : public ConversionTest {
protected:
    // Converts the hand-written configuration to 11.9.0 (the source file is
    // a copy of it); the driver's result.
    int convert_input(const char *target = "11.9.0", const char *model = nullptr) {
        std::ofstream(source_, std::ios::binary) << file_text(kInput);
        return convert(target, model);
    }
    // The request's error text and the session's error list, for the
    // message of a failed conversion.
    std::string reasons() {
        std::string out = error_text();
        for (const mgmt_err *e = mgmtapi_get_errs(7); e != nullptr; e = e->next)
            if (e->text != nullptr) out += std::string("\n  ") + e->text;
        return out;
    }
    // Converts the last output again, as the source of a new conversion.
    int convert_output(const char *target, const char *model = nullptr) {
        const std::string output = file_text(destination_);
        if (output.empty()) return -100;
        std::ofstream(source_, std::ios::binary) << output;
        return convert(target, model);
    }
};

TEST_F(RealisticConfigurationTest, ConvertsTo1190AndKeepsItsTexts) {
    ASSERT_EQ(0, convert_input()) << error_text();
    ASSERT_NE(nullptr, converted_);
    EXPECT_EQ("11.9.0", converted_text("/profile/for-version"));

    xmlDocPtr input = xmlReadFile(kInput.c_str(), nullptr, XML_PARSE_NONET);
    ASSERT_NE(nullptr, input);
    std::set<std::string> wanted, present;
    collect_non_ascii(xmlDocGetRootElement(input), wanted);
    xmlFreeDoc(input);
    collect_texts(xmlDocGetRootElement(converted_), present);
    ASSERT_FALSE(wanted.empty());
    // Written as UTF-8 bytes, not as character references.
    const std::string written = file_text(destination_);
    for (const std::string &text : wanted) {
        EXPECT_EQ(1u, present.count(text)) << text;
        EXPECT_NE(std::string::npos, written.find(text)) << text;
    }
}

TEST_F(RealisticConfigurationTest, EverySectionWithASchemaIsValid) {
    ASSERT_EQ(0, convert_input()) << error_text();
    ASSERT_NE(nullptr, converted_);
    const std::map<std::string, std::string> files = schema_files();
    xmlNodePtr profile = xmlDocGetRootElement(converted_);
    std::set<std::string> without_schema;
    int validated = 0;
    // The sections of the profile, and those inside the system parameters
    // that have a schema of their own.
    std::vector<xmlNodePtr> sections = element_children(profile);
    for (xmlNodePtr n : element_children(child_named(profile, "system-parameters"))) sections.push_back(n);
    for (xmlNodePtr section : sections) {
        const std::string name = reinterpret_cast<const char *>(section->name);
        const auto file = files.find(name);
        if (file == files.end()) {
            if (section->parent == profile) without_schema.insert(name);
            continue;
        }
        ++validated;
        EXPECT_EQ("", schema_errors(section, file->second)) << name;
    }
    EXPECT_GT(validated, 0);
    // The profile sections no schema describes.
    EXPECT_EQ((std::set<std::string>{"for-version", "system-parameters"}), without_schema);
}

TEST_F(RealisticConfigurationTest, TheStepsLeaveTheirWork) {
    ASSERT_EQ(0, convert_input()) << error_text();
    const std::string interfaces = "/profile/interface-list/interface";
    const std::string buero_bridge = interfaces + "[name='Büro']/if-item-list/item/bridge-if";
    const std::string uplink_bridge = interfaces + "[name='Uplink-Bündel']/if-item-list/item/bridge-if";
    const std::string members = "/member-list/member/if-dev-name";
    struct row {
        std::string xpath, expected;
    } rows[] = {
        // 11.4.1: IPS flags and block, SNAT alias, application action,
        // directory domain, time-outs, DNS forwarding.
        {"/profile/abs-policy-list/abs-policy[name='Büro nach Extern']/settings/ips-monitor-enabled", "true"},
        {"/profile/policy-list/policy[name='Büro nach Extern-00']/ips-monitor-enabled", "1"},
        {"/profile/policy-list/policy[name='Webserver eingehend-00']/ips-monitor-enabled", "0"},
        {"/profile/system-parameters/ips/enabled", "1"},
        {"/profile/policy-list/policy[name='Webserver eingehend-00']/nat", "web_server"},
        {"/profile/abs-policy-list/abs-policy[name='Webserver eingehend']/policy-nat", "web_server"},
        {"/profile/alias-list/alias[name='Webserver extern']/alias-member-list/alias-member[1]/alias-name",
         "web_server.snat"},
        {"/profile/alias-list/alias[name='web_server.snat']/alias-member-list/alias-member/address", "203.0.113.10"},
        {"/profile/app-action-list/app-action[name='Global']/fallthrough", "Allow"},
        {"/profile/auth-domain-list/auth-domain/name", "buero.example"},
        {"/profile/auth-group-list/auth-group/auth-group-item/item[1]/auth-domain", "buero.example"},
        {"/profile/auth-group-list/auth-group/auth-group-item/item[2]/auth-domain", "Active Directory"},
        {"/profile/ras-user-group-list/ras-user-group/auth-domain", "buero.example"},
        {"/profile/sslvpn-list/sslvpn[name='SSL-VPN']/auth/domain", "buero.example"},
        {"/profile/service-list/service[name='TCP']/idle-timeout", "0"},
        {"count(/profile/system-parameters/dns-forwarding)", "0"},
        // 11.6.0: report service, address groups pruned, routing policies.
        {"count(/profile/service-list/service[name='QV-LogViewer-ReportMgr']/service-item/member)", "3"},
        {"count(/profile/address-group-list/address-group)", "2"},
        {"count(/profile/address-group-list/address-group[name='Alt und unbenutzt'])", "0"},
        {"count(/profile/abs-policy-list/abs-policy[starts-with(name, 'DR-')]) > 0", "true"},
        // 11.7.0: device names, login setting, web-filter fallthrough.
        {interfaces + "[name='External']/if-item-list/item/physical-if/if-dev-name", "eth0"},
        {interfaces + "[name='VLAN 20 東京']/if-item-list/item/vlan-if/if-dev-name", "vlan20"},
        {interfaces + "[name='VLAN 20 東京']/if-item-list/item/vlan-if" + members, "eth2"},
        {interfaces + "[name='Brücke Labor']/if-item-list/item/bridge-if/if-dev-name", "br0"},
        {"/profile/system-parameters/route/route6-entry/if-dev-name", "eth2"},
        {"/profile/system-parameters/auth-global-setting/login-setting/login-limit", "1"},
        {"count(/profile/system-parameters/auth-global-setting/same-user-multi-login)", "0"},
        {"name(/profile/proxy-helper-list/proxy-helper/sitegate/categories/fallthrough/*[1])", "deny"},
        // 11.7.2 and 11.7.3: controller service, guest hotspot, trace types.
        {"count(/profile/service-list/service[name='QV-Gateway-Wireless-Controller'])", "1"},
        {"count(/profile/service-list/service[name='Allow Hotspot Session Mgmt'])", "1"},
        {"/profile/hotspot-list/hotspot[name='Hotspot']/wireless-hotspot/web-page-title", "Willkommen im Gaestenetz"},
        {"/profile/hotspot-list/hotspot[name='Hotspot']/wireless-hotspot/web-page-eula",
         "Mit der Anmeldung im Café Zürich akzeptieren Sie die Nutzungsbedingungen."},
        {"count(/profile/system-parameters/trace-conf/trace-item[trace-type >= 35 and trace-type <= 39])", "5"},
        // 11.8.0: DLP sensors, trace levels, DHCP host names.
        {"count(/profile/dlp-sensor-list/dlp-sensor)", "2"},
        {"/profile/system-parameters/trace-conf/trace-item[trace-type=1]/debug-level", "2"},
        // 11.9.0: remote logging, traffic management, SSL VPN, RIPng, guest
        // network, bridges, boot alarm.
        {"/profile/system-parameters/log-conf/remote-logging/remote-logging-list/logging-entry/server-port", "514"},
        {"count(/profile/system-parameters/log-conf/remote-syslog)", "0"},
        {"count(/profile/policy-list/policy/traffic-mgmt | /profile/abs-policy-list//traffic-mgmt)", "0"},
        {"count(/profile/traffic-mgmt-list/*)", "0"},
        {"/profile/sslvpn-list/sslvpn[name='SSL-VPN']/auth/hash", "2"},
        {"count(/profile/service-list/service[name='RIPng'])", "1"},
        {interfaces + "[name='QV-Wireless-Guest']/if-item-list/item/wireless-if/if-dev-name", "ath3"},
        {"count(/profile/abs-policy-list/abs-policy[name='QV-Wireless-Guest'])", "1"},
        {"/profile/hotspot-list/hotspot/wireless-hotspot/if-name-list/if-dev-name", "ath3"},
        {buero_bridge + "/if-dev-name", "br1"},
        {buero_bridge + "/ip", "10.0.1.1"},
        {"count(" + buero_bridge + members + ")", "3"},
        {buero_bridge + "/member-list/member[if-dev-name='sslvpn0']/if-num", "0"},
        {buero_bridge + "/dhcp-server/reserved-address-list/reserved-address/host-name", "print-server-1"},
        {buero_bridge + "/secondary-ip-list/secondary-ip/ip", "10.0.11.1"},
        {uplink_bridge + "/if-dev-name", "br2"},
        {"count(" + uplink_bridge + "/member-list/member[if-dev-name='bond0' or if-dev-name='ath2'])", "2"},
        {uplink_bridge + "/dhcp-server/address-pool-list/address-pool/start-ip", "10.0.3.100"},
        {"count(" + interfaces + "[if-item-list/item/physical-if/if-dev-name='eth1'][name!='Büro'])", "1"},
        {interfaces + "[if-item-list/item/physical-if/if-dev-name='eth1']/if-item-list/item/physical-if/ip",
         "0.0.0.0"},
        {interfaces + "[if-item-list/item/la-if/if-dev-name='bond0']/if-item-list/item/la-if/if-property", "6"},
        {"count(/profile/alias-list/alias[name='Büro-Netz']/alias-member-list/alias-member)", "1"},
        {"/profile/alias-list/alias[name='Büro-Netz']/alias-member-list/alias-member/interface", "Büro"},
        {"count(/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=7]/alarms/alarm-action)", "2"},
    };
    for (const row &r : rows) EXPECT_EQ(r.expected, xpath_string(converted_, r.xpath)) << r.xpath;
}

TEST_F(RealisticConfigurationTest, TheOutputNeedsNoFurtherConversion) {
    ASSERT_EQ(0, convert_input()) << error_text();
    const std::string output = file_text(destination_);
    ASSERT_FALSE(output.empty());
    std::ofstream(source_, std::ios::binary) << output;
    std::remove(destination_.c_str());
    EXPECT_EQ(1, convert("11.9.0"));
    EXPECT_EQ("No conversion required from version 11.9.0 to 11.9.0.", info_text());
    EXPECT_FALSE(std::ifstream(destination_).good());
}

// The road on to the later releases: to 12.1.1, and to 2026.5.0 for a
// current model and one of the older line.
struct road {
    const char *target, *model;
};
std::ostream &operator<<(std::ostream &out, const road &r) { return out << r.target << "/" << r.model; }

class RealisticRoadTest : public RealisticConfigurationTest, public ::testing::WithParamInterface<road> {
protected:
    // The parameter's "/" in the test name must not reach the file names.
    void SetUp() override {
        RealisticConfigurationTest::SetUp();
        const size_t dir = ::testing::TempDir().size();
        for (std::string *path : {&source_, &destination_})
            for (size_t i = dir; i < path->size(); ++i)
                if ((*path)[i] == '/') (*path)[i] = '-';
    }
    bool to_2026() const { return std::string(GetParam().target) == "2026.5.0"; }
    bool older_model() const { return std::string(GetParam().model) == "ZRNM400"; }
};

INSTANTIATE_TEST_SUITE_P(Releases, RealisticRoadTest,
                         ::testing::Values(road{"12.1.1", "ZRNM590"}, road{"2026.5.0", "ZRNM590"},
                                           road{"2026.5.0", "ZRNM400"}));

TEST_P(RealisticRoadTest, ConvertsAndKeepsItsTexts) {
    ASSERT_EQ(0, convert_input(GetParam().target, GetParam().model)) << reasons();
    ASSERT_NE(nullptr, converted_);
    EXPECT_EQ(GetParam().target, converted_text("/profile/for-version"));
    const std::set<std::string> wanted = input_non_ascii_texts();
    ASSERT_FALSE(wanted.empty());
    std::set<std::string> present;
    collect_texts(xmlDocGetRootElement(converted_), present);
    const std::string written = file_text(destination_);
    for (const std::string &text : wanted) {
        EXPECT_EQ(1u, present.count(text)) << text;
        EXPECT_NE(std::string::npos, written.find(text)) << text;
    }
}

// The converted file is the one stored with the tests, byte for byte, for
// both model lines (the road to 2026.5.0 runs every step of the road to
// 12.1.1): a change of how steps read or write what they convert changes no
// output. On a difference the output is left in the test's temporary
// directory.
TEST_F(RealisticConfigurationTest, WritesTheStoredConvertedFiles) {
    for (const char *model : {"ZRNM590", "ZRNM400"}) {
        SCOPED_TRACE(model);
        ASSERT_EQ(0, convert_input("2026.5.0", model)) << reasons();
        const std::string name = std::string("release-11.3.2-to-2026.5.0-") + model + ".xml";
        const std::string expected = file_text(std::string(MGMTAPI_TEST_DATA) + "/conversion/expected/" + name);
        const std::string written = file_text(destination_);
        ASSERT_FALSE(written.empty());
        if (written != expected) {
            const std::string kept = ::testing::TempDir() + name;
            std::ofstream(kept, std::ios::binary) << written;
            ADD_FAILURE() << "the converted file differs from the stored one; it is kept at " << kept;
        }
    }
}

TEST_P(RealisticRoadTest, EverySectionWithASchemaIsValid) {
    ASSERT_EQ(0, convert_input(GetParam().target, GetParam().model)) << reasons();
    ASSERT_NE(nullptr, converted_);
    std::set<std::string> without_schema;
    for (const auto &complaint : section_errors(converted_, without_schema))
        ADD_FAILURE() << complaint.first << ": " << complaint.second;
    // The profile sections no schema describes; 12.3.0 adds the web
    // filter's global exception list.
    std::set<std::string> expected{"for-version", "system-parameters"};
    if (to_2026()) expected.insert("sitegate-global-exception-list");
    EXPECT_EQ(expected, without_schema);
}

TEST_P(RealisticRoadTest, TheLaterStepsLeaveTheirWork) {
    ASSERT_EQ(0, convert_input(GetParam().target, GetParam().model)) << reasons();
    const std::string actions = "/profile/proxy-action-list/proxy-action";
    const std::string proposals = "/profile/ipsec-proposal-list/ipsec-proposal";
    const std::string warenwirtschaft = "/profile/abs-policy-list/abs-policy[name='Warenwirtschaft 東京']/settings";
    enum scope { EVERY, ONLY_12, ONLY_2026 };
    struct row {
        scope where;
        std::string xpath, expected;
        const char *older;  // the older model's value, where it differs
    } rows[] = {
        // 11.9.3 to 11.12.2: the standard proxy actions, the hotspot users,
        // the built-in local domain, the blocked-site exceptions.
        {EVERY, "count(" + actions + "[substring-after(proxy-name, '.') = 'Standard'])", "15", nullptr},
        {EVERY, actions + "[proxy-name='HTTP-Client.Standard']/proxy-description",
         "Quorvane recommended standard configuration for HTTP-Client with logging enabled", nullptr},
        {EVERY, actions + "[proxy-name='HTTP-Client.Standard']/property", "4", nullptr},
        {EVERY, actions + "[proxy-name='TCP-UDP-Proxy.Standard']/outgoing/protocols/rule[1]/name",
         "HTTP-Client.Standard", nullptr},
        {EVERY, actions + "[proxy-name='TCP-UDP-Proxy']/outgoing/protocols/rule[1]/name", "HTTP-Client", nullptr},
        {EVERY, actions + "[proxy-name='Explicit-Web.Standard']/proxy-type-attr", "client, EXPLICIT", nullptr},
        {EVERY, "count(/profile/auth-group-list/auth-group[name='Hotspot-Hotspot-Users'])", "1", nullptr},
        {EVERY, "/profile/auth-domain-list/auth-domain[name='Kelbryn-DB']/property", "2", nullptr},
        {EVERY, "/profile/system-parameters/blocked-ip-exception-list/exception-ip[1]/description",
         "Prüfdienst des Rechenzentrums", nullptr},
        {EVERY,
         "/profile/system-parameters/blocked-ip-exception-list/exception-ip[domain='rating.sitegate.quorvane.com']"
         "/description",
         "Default exception for Sitegate", nullptr},
        // 11.9.3: the radio takes the threshold every enabled interface
        // shares, the RTS default where they differ; 11.9.4: the vendor's
        // update patterns among the client's trusted hosts, the user's rule
        // first.
        {EVERY, "/profile/system-parameters/wireless-radio/default/threshold", "2000", nullptr},
        {EVERY, "/profile/system-parameters/wireless-radio/default/rts-threshold", "2346", nullptr},
        {EVERY, "count(/profile/interface-list/interface/if-item-list/item/wireless-if/threshold)", "0", nullptr},
        {EVERY, actions + "[proxy-name='HTTP-Client.Standard']/http/trusted-hosts/rule[1]/name", "Intranet Zürich",
         nullptr},
        {EVERY, "count(" + actions + "[proxy-name='HTTP-Client.Standard']/http/trusted-hosts/rule[name='*.windowsupdate.com'])",
         "1", nullptr},
        {EVERY, actions + "[proxy-name='HTTPS-Client.Standard']/https/domain-name/rules/rule[1]/name", "Bank", nullptr},
        {ONLY_2026, "count(" + actions + "[proxy-name='HTTPS-Client.Standard']/https/domain-name/rules/rule[name='db.sitegate.quorvane.com'])",
         "1", nullptr},
        {ONLY_2026, "count(" + actions + "//rule[name='*.knowbe4.com'])", "0", nullptr},
        // 12.0.0 to 12.1.1: the IMAP standard actions, the scan limit by
        // model, the TLS profiles of the HTTPS actions.
        {EVERY, actions + "[proxy-name='IMAP-Client.Standard']/proxy-type", "19", nullptr},
        {EVERY, actions + "[proxy-name='HTTP-Client.Standard']/http/anti-virus/scan-limit", "5242880", "10485760"},
        {EVERY, actions + "[proxy-name='HTTPS-Client']/https/tls-profile", "TLS-Client-HTTPS.Standard", nullptr},
        {EVERY, actions + "[proxy-name='HTTPS-Server.Standard']/https/tls-profile", "TLS-Server-HTTPS.Standard",
         nullptr},
        {EVERY, "/profile/tls-profile-list/tls-profile[name='TLS-Server-HTTPS.Standard']/proxy-type-attr", "server",
         nullptr},
        {EVERY, "count(" + proposals + "[name='ESP-AES256-SHA256'])", "1", "0"},
        {ONLY_12, warenwirtschaft + "/policy-routing", "Lager über Glasfaser", nullptr},
        {ONLY_12, "count(/profile/sdwan-action-list)", "0", nullptr},
        {ONLY_12, proposals + "[1]/name", "Außenstelle 東京", nullptr},
        // 12.2.0 to 12.13.0: mail TLS profiles, signature services, SD-WAN
        // from the policy routing, the web filter's global exceptions, the
        // geolocation action, the transfer-encoding fallthrough.
        {ONLY_2026, actions + "[proxy-name='SMTP-Outgoing']/smtp/tls-profile", "TLS-Client.Standard", nullptr},
        {ONLY_2026, actions + "[proxy-name='IMAP-Client.Standard']/imap/protocol/starttls/tls-profile",
         "TLS-Client.Standard", nullptr},
        {ONLY_2026, "/profile/signature-update/services/IAV", "false", nullptr},
        {ONLY_2026, "/profile/signature-update/services/HDE", "true", nullptr},
        {ONLY_2026, "count(/profile/policy-routing-list)", "0", nullptr},
        {ONLY_2026, "/profile/sdwan-action-list/sdwan-action[name='Lager über Glasfaser']/if-list/if-name", "External",
         nullptr},
        {ONLY_2026, warenwirtschaft + "/sdwan-action", "Lager über Glasfaser", nullptr},
        {ONLY_2026, "count(" + warenwirtschaft + "/policy-routing)", "0", nullptr},
        {ONLY_2026, "/profile/policy-list/policy[name='Warenwirtschaft 東京-00']/sdwan-action", "Lager über Glasfaser",
         nullptr},
        // 12.6.2 and 2026.4.0: the built-in Ping answers ICMPv6 echo
        // requests, the built-in RDP takes UDP too.
        {ONLY_2026, "count(/profile/service-list/service[name='Ping']/service-item/member[protocol=58])", "1", nullptr},
        {ONLY_2026, "count(/profile/service-list/service[name='RDP']/service-item/member[protocol=17 and server-port=3389])",
         "1", nullptr},
        {EVERY, "/profile/service-list/service[name='Ping']/description", "Ping und Traceroute", nullptr},
        // The rewritten policy leaves the groups that others name.
        {EVERY, "/profile/address-group-list/address-group[name='Lager-Scanner']/addr-group-member/member[1]"
                "/host-ip-addr",
         "10.0.2.50", nullptr},
        {ONLY_2026, "/profile/sitegate-global-exception-list/sitegate-global-exception[1]/name",
         "QV-Global-SG-Exceptions", nullptr},
        {ONLY_2026, "/profile/geolocation-blocking/geo-action-list/geo-action/name", "Global", nullptr},
        {ONLY_2026,
         "name(" + actions + "[proxy-name='HTTP-Client']/http/response/header/transfer-encoding/rules/fallthrough/*[1])",
         "deny", nullptr},
        // 2026.3.2: the proposal catalogue first, the user's proposal after
        // it; the older model gets no ESP-AES256-SHA256.
        {ONLY_2026, "count(" + proposals + ")", "12", "11"},
        {ONLY_2026, proposals + "[1]/name", "ESP-AES256-GCM", nullptr},
        {ONLY_2026, proposals + "[4]/name", "ESP-AES256-SHA256", "ESP-AES128-SHA1"},
        {ONLY_2026, proposals + "[last()]/name", "Außenstelle 東京", nullptr},
        {ONLY_2026, proposals + "[last()]/description", "Tunnel zur Außenstelle", nullptr},
    };
    for (const row &r : rows) {
        if ((r.where == ONLY_12 && to_2026()) || (r.where == ONLY_2026 && !to_2026())) continue;
        const std::string expected = older_model() && r.older != nullptr ? r.older : r.expected;
        EXPECT_EQ(expected, xpath_string(converted_, r.xpath)) << r.xpath;
    }
    // 12.2.0 removes the web-filter rule it cannot renumber, and says so.
    if (to_2026()) {
        EXPECT_NE(std::string::npos, info_text().find("The web-filter category rule of category 3 (allow) of the proxy "
                                                      "helper Webfilter Büro has no category of the cloud service; it "
                                                      "is removed."))
            << info_text();
    }
}

// The clamp of 2026.5.0 brings a refresh interval below the bound that
// release sets up to it: the file converted to 12.13.0, its interval then
// lowered (older releases took any), converted on.
TEST_F(RealisticConfigurationTest, AnIntervalBelowTheNewBoundIsRaisedBy2026) {
    ASSERT_EQ(0, convert_input("12.13.0", "ZRNM590")) << reasons();
    std::string text = file_text(destination_);
    const std::string stored = "<update-interval>60</update-interval>";
    ASSERT_NE(std::string::npos, text.find(stored));
    text.replace(text.find(stored), stored.size(), "<update-interval>7</update-interval>");
    std::ofstream(source_, std::ios::binary) << text;
    ASSERT_EQ(0, convert("2026.5.0", "ZRNM590")) << reasons();
    EXPECT_EQ("20", converted_text("/profile/address-group-list/address-group[name='Lager-Scanner']"
                                   "/addr-group-member/member/custom-dynamic-addrs/update-interval"));
    std::set<std::string> without_schema;
    EXPECT_EQ(0u, section_errors(converted_, without_schema).count("address-group-list"));
}

TEST_P(RealisticRoadTest, TheOutputNeedsNoFurtherConversion) {
    ASSERT_EQ(0, convert_input(GetParam().target, GetParam().model)) << reasons();
    EXPECT_EQ(1, convert_output(GetParam().target, GetParam().model));
    EXPECT_EQ(std::string("No conversion required from version ") + GetParam().target + " to " + GetParam().target +
                  ".",
              info_text());
    EXPECT_FALSE(std::ifstream(destination_).good());
}

// The converted configuration, opened, read whole and written back whole,
// keeps every stored byte.
TEST_F(RealisticConfigurationTest, TheConvertedConfigurationReadAndWrittenBackChangesNoStoredByte) {
    ASSERT_EQ(convert_input("2026.5.0", "ZRNM590"), 0) << reasons();
    const std::string output = file_text(destination_);
    ASSERT_FALSE(output.empty());
    setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
    validator_table_override(nullptr);  // the real schemas, every validator
    ASSERT_EQ(mgmtapi_init(0, output.c_str(), kCatalogueDir.c_str()), 0) << session_reasons(0);
    const std::string before = take(_mgmtapi_get_direct(0, "/profile"));
    const std::string whole = take(_mgmtapi_get(0, "/profile"));
    EXPECT_EQ(mgmtapi_update(0, "/profile", whole.c_str()), 0) << session_reasons(0);
    EXPECT_EQ(take(_mgmtapi_get_direct(0, "/profile")), before);
    mgmtapi_close(0);
}

TEST_F(RealisticConfigurationTest, TheOutputOf1190ConvertsOnTo1211) {
    ASSERT_EQ(0, convert_input()) << reasons();
    ASSERT_EQ(0, convert_output("12.1.1", "ZRNM590")) << reasons();
    ASSERT_NE(nullptr, converted_);
    EXPECT_EQ("12.1.1", converted_text("/profile/for-version"));
    std::set<std::string> without_schema;
    for (const auto &complaint : section_errors(converted_, without_schema))
        ADD_FAILURE() << complaint.first << ": " << complaint.second;
}

// A configuration converted in stages, each output the next source, comes
// out as the one converted at once: no step redoes or undoes another's work.
TEST_F(RealisticConfigurationTest, ConvertingInStagesGivesTheSameFile) {
    ASSERT_EQ(0, convert_input("2026.5.0", "ZRNM590")) << reasons();
    const std::string at_once = layout_free(file_text(destination_));
    for (const char *stop : {"11.9.0", "12.1.1", "12.10.0"}) {
        SCOPED_TRACE(stop);
        ASSERT_EQ(0, convert_input(stop, "ZRNM590")) << reasons();
        ASSERT_EQ(0, convert_output("2026.5.0", "ZRNM590")) << reasons();
        EXPECT_TRUE(layout_free(file_text(destination_)) == at_once);
    }
}

// A converted file of each release range is one the library takes as it
// takes an appliance's file: it validates whole at "/profile", and every
// section read and written back unchanged is accepted.
const road kConvertedRoads[] = {
    {"11.9.0", "ZRNM590"}, {"12.2.0", "ZRNM590"}, {"12.13.0", "ZRNM590"}, {"2026.5.0", "ZRNM590"}, {"2026.5.0", "ZRNM400"},
};

TEST_F(RealisticConfigurationTest, EveryConvertedFileValidatesWhole) {
    for (const road &r : kConvertedRoads) {
        SCOPED_TRACE(r);
        ASSERT_EQ(convert_input(r.target, r.model), 0) << reasons();
        EXPECT_EQ(whole_validation_refusal(file_text(destination_)), "");
    }
}

// Whatever release of the chain it is converted to, the file validates whole.
TEST_F(RealisticConfigurationTest, AFileConvertedToAnyReleaseValidatesWhole) {
    for (const char *release : conversion::due_releases("11.3.2", "2026.5.0")) {
        SCOPED_TRACE(release);
        ASSERT_EQ(convert_input(release, "ZRNM590"), 0) << reasons();
        EXPECT_EQ(whole_validation_refusal(file_text(destination_)), "");
    }
}

TEST_F(RealisticConfigurationTest, EverySectionOfAConvertedFileWrittenBackUnchangedIsAccepted) {
    for (const road &r : kConvertedRoads) {
        SCOPED_TRACE(r);
        ASSERT_EQ(convert_input(r.target, r.model), 0) << reasons();
        // No schema describes the web filter's global exceptions, so no write
        // of them is taken.
        // The proxy action of one policy has its write-back add the built-in
        // certificate-portal policy, which names built-in aliases the
        // converted file does not hold: refused, not stored naming nothing.
        for (const std::string &refusal :
             section_write_back_refusals(file_text(destination_), {"for-version", "sitegate-global-exception-list"}))
            if (refusal.find("/abs-policy[name='Büro nach Extern']:") == std::string::npos ||
                refusal.find("Alias 'Any-Trusted' doesn't exist.") == std::string::npos)
                ADD_FAILURE() << refusal;
    }
}
