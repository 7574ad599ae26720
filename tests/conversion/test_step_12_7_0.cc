// Releases 12.7.0 and 12.10.3 through mgmtapi_conversion_main: the built-in
// multi-factor domain, a user's domain of its name moved aside with every
// reference, and the HDE signature service.
#include <filesystem>
#include <fstream>
#include <string>

#include "../core/markup_helpers.h"
#include "conversion_fixture.h"

namespace {

const std::string kDomains = "/profile/auth-domain-list/auth-domain";

std::string radius_domain(const std::string &name) {
    return "<auth-domain>" + el("name", escaped(name)) + "<type>1</type><radius><enabled>1</enabled><server-ip>10.0.0.5</server-ip>"
           "<server-port>1812</server-port><auth-method>1</auth-method><secret>+s</secret><timeout>10</timeout>"
           "<retry>3</retry><group-attr-type>11</group-attr-type><deadtime>10</deadtime></radius></auth-domain>";
}
std::string saml_domain(const std::string &name, int entries) {
    std::string out = "<auth-domain>" + el("name", escaped(name)) + "<type>4</type>";
    for (int i = 0; i < entries; ++i)
        out += "<saml><idp-name>idp" + std::to_string(i) + "</idp-name><enabled>1</enabled>"
               "<hostname>idp.example</hostname></saml>";
    return out + "</auth-domain>";
}
std::string builtin_domain() {
    return "<auth-domain><name>Norvex</name><description>d</description><property>2</property><type>5</type>"
           "</auth-domain>";
}
std::string signature_update(const std::string &hde = "") {
    return "<signature-update><server-url>https://u.example/</server-url><auto-interval>60</auto-interval>"
           "<services><IPS>true</IPS><GAV>true</GAV><Engine>true</Engine>" +
           hde + "</services></signature-update>";
}

// Every section that names an authentication domain, each naming `domain`
// (and another domain beside it).
std::string references(const std::string &domain) {
    const std::string d = escaped(domain);
    return "<auth-group-list><auth-group><name>it's users</name><auth-group-item>"
           "<item><type>1</type><user-id>u1</user-id>" + el("auth-domain", d) + "</item>"
           "<item><type>1</type><membership-id>m1</membership-id>" + el("auth-domain", d) + "</item>"
           "<item><type>1</type><user-id>u2</user-id><auth-domain>Other</auth-domain></item>"
           "</auth-group-item></auth-group><auth-group><name>second</name><auth-group-item>"
           "<item><type>1</type><auth-group-name>it's users</auth-group-name></item>"
           "<item><type>1</type><user-id>u3</user-id>" + el("auth-domain", d) + "</item>"
           "</auth-group-item></auth-group></auth-group-list>"
           "<ras-user-group-list><ras-user-group><name>g</name>" + el("auth-domain", d) +
           "<auth-domain-list>" + el("auth-domain", d) + "<auth-domain>Other</auth-domain>" + el("auth-domain", d) +
           "</auth-domain-list></ras-user-group></ras-user-group-list>"
           "<sslvpn-list><sslvpn><name>SSL-VPN</name><auth><auth-domain-list>" + el("auth-domain", d) +
           "</auth-domain-list></auth></sslvpn><sslvpn><name>other</name><auth><auth-domain-list>" +
           el("auth-domain", d) + "</auth-domain-list></auth></sslvpn></sslvpn-list>"
           "<l2tp-list><l2tp><name>L2TP</name><ppp><auth-domain-list>" + el("auth-domain", d) +
           "</auth-domain-list></ppp></l2tp></l2tp-list>"
           "<vpn-portal><auth-domain-name-list>" + el("name", d) + "</auth-domain-name-list><saml-sso>" +
           el("saml-name", d) + "</saml-sso></vpn-portal>"
           "<interface-list><interface><name>w</name><if-item-list><item><item-type>7</item-type><wireless-if>" +
           el("eap-server", d) + "</wireless-if></item></if-item-list></interface>"
           "<interface><name>e</name><if-item-list><item><item-type>1</item-type><physical-if>" +
           el("eap-server", d) + "</physical-if></item></if-item-list></interface></interface-list>";
}

}  // namespace

class Step1270Test : public ConversionTest {};

TEST_F(Step1270Test, WithoutAUserDomainTheBuiltInOneIsAddedLast) {
    ASSERT_EQ(convert_body("12.6.2", el("auth-domain-list", radius_domain("Corp")) + signature_update(), "12.7.0"), 0)
        << error_text();
    EXPECT_EQ(converted_count(kDomains), 2);
    const std::string last = kDomains + "[2]";
    EXPECT_EQ(converted_text(last + "/name"), "Norvex");
    EXPECT_EQ(converted_text(last + "/description"), "Quorvane Cloud Norvex authentication");
    EXPECT_EQ(converted_text(last + "/property"), "2");
    EXPECT_EQ(converted_text(last + "/type"), "5");
    EXPECT_EQ(request_.domain_name_changed, 0);
    EXPECT_EQ(request_.new_domain_name, nullptr);
}

TEST_F(Step1270Test, AUserDomainMovesAsideWithEveryReference) {
    const std::string list =
        el("auth-domain-list", radius_domain("Corp") + radius_domain("Norvex") + radius_domain("Norvex.1"));
    ASSERT_EQ(convert_body("12.6.2", list + references("Norvex") + signature_update(), "12.7.0"), 0) << error_text();
    const std::string moved = "Norvex.2";
    EXPECT_EQ(converted_count(kDomains), 4);
    EXPECT_EQ(converted_text(kDomains + "[2]/name"), moved);
    EXPECT_EQ(converted_count(kDomains + "[2]/radius"), 1);
    EXPECT_EQ(converted_text(kDomains + "[4]/name"), "Norvex");
    EXPECT_EQ(converted_text(kDomains + "[4]/type"), "5");
    EXPECT_EQ(request_.domain_name_changed, 1);
    ASSERT_NE(request_.new_domain_name, nullptr);
    EXPECT_EQ(std::string(request_.new_domain_name), moved);
    struct row {
        const char *xpath;
        int renamed, kept;
    } rows[] = {
        {"/profile/auth-group-list/auth-group/auth-group-item/item/auth-domain", 3, 0},
        {"/profile/ras-user-group-list/ras-user-group/auth-domain", 1, 0},
        {"/profile/ras-user-group-list/ras-user-group/auth-domain-list/auth-domain", 2, 0},
        {"/profile/sslvpn-list/sslvpn[name='SSL-VPN']/auth/auth-domain-list/auth-domain", 1, 0},
        // Only the built-in SSL VPN object is followed.
        {"/profile/sslvpn-list/sslvpn[name='other']/auth/auth-domain-list/auth-domain", 0, 1},
        {"/profile/l2tp-list/l2tp/ppp/auth-domain-list/auth-domain", 1, 0},
        {"/profile/vpn-portal/auth-domain-name-list/name", 1, 0},
        {"/profile/vpn-portal/saml-sso/saml-name", 1, 0},
        {"/profile/interface-list/interface[name='w']//eap-server", 1, 0},
        {"/profile/interface-list/interface[name='e']//eap-server", 0, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.xpath);
        EXPECT_EQ(converted_count(std::string(r.xpath) + "[.='" + moved + "']"), r.renamed);
        EXPECT_EQ(converted_count(std::string(r.xpath) + "[.='Norvex']"), r.kept);
    }
    EXPECT_EQ(converted_count("/profile/auth-group-list/auth-group/auth-group-item/item/auth-domain[.='Other']"), 1);
    EXPECT_EQ(converted_count("/profile/ras-user-group-list/ras-user-group/auth-domain-list/auth-domain[2][.='Other']"),
              1);
}

TEST_F(Step1270Test, ASamlDomainGivesItsIdentityProvidersTheNewName) {
    ASSERT_EQ(convert_body("12.6.2", el("auth-domain-list", saml_domain("Norvex", 2)) + signature_update(), "12.7.0"),
              0)
        << error_text();
    EXPECT_EQ(converted_text(kDomains + "[1]/name"), "Norvex.1");
    EXPECT_EQ(converted_count(kDomains + "[1]/saml[idp-name='Norvex.1']"), 2);
    EXPECT_EQ(converted_text(kDomains + "[2]/name"), "Norvex");
}

TEST_F(Step1270Test, TheHdeServiceIsTurnedOnOnce) {
    struct row {
        const char *what;
        std::string hde;
        const char *expected;
    } rows[] = {
        {"absent", "", "true"},
        {"off", "<HDE>false</HDE>", "false"},
        {"on", "<HDE>true</HDE>", "true"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body("12.6.2", el("auth-domain-list", "") + signature_update(r.hde), "12.7.0"), 0)
            << error_text();
        EXPECT_EQ(converted_count("/profile/signature-update/services/HDE"), 1);
        EXPECT_EQ(converted_text("/profile/signature-update/services/HDE"), r.expected);
        EXPECT_EQ(converted_text("/profile/signature-update/services/GAV"), "true");
    }
}

TEST_F(Step1270Test, FailuresStopTheConversion) {
    struct row {
        const char *what;
        std::string body;
    } rows[] = {
        {"no signature-update settings", el("auth-domain-list", "")},
        {"no domain list", signature_update()},
        {"a user domain that does not decode", el("auth-domain-list", "<auth-domain><name>Norvex</name>"
                                                                      "<type>x</type></auth-domain>") +
                                                   signature_update()},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(convert_body("12.6.2", r.body, "12.7.0"), -1);
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}

TEST_F(Step1270Test, Release12103AddsTheDomainForItsModelsOnly) {
    struct row {
        const char *what;
        const char *model;
        std::string domains;
        int count;
        const char *last;
    } rows[] = {
        {"its model, the built-in domain present", "ZRNT185", builtin_domain(), 1, "Norvex"},
        {"its other model, no such domain", "ZRNT195", radius_domain("Corp"), 2, "Norvex"},
        {"its model, a user domain of the name", "ZRNT195", radius_domain("Norvex"), 2, "Norvex"},
        {"its model in other letter case", "zrnt195", radius_domain("Corp"), 1, "Corp"},
        {"another model", "ZRNT45", radius_domain("Corp"), 1, "Corp"},
        {"no model", nullptr, radius_domain("Corp"), 1, "Corp"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body("12.10.0", el("auth-domain-list", r.domains), "12.10.3", r.model), 0) << error_text();
        EXPECT_EQ(converted_count(kDomains), r.count);
        EXPECT_EQ(converted_text(kDomains + "[last()]/name"), r.last);
        EXPECT_EQ(converted_count(kDomains + "[name='Norvex' and type='5']"), std::string(r.last) == "Norvex");
    }
    EXPECT_EQ(converted_count(kDomains + "[name='Norvex.1']"), 0);
}

TEST_F(Step1270Test, Release12103StopsWhenTheModelTablesCannotServe) {
    const std::string directory = conversion_temp_path("tables");
    std::filesystem::create_directories(directory);
    std::ofstream(directory + "/model-tables.txt") << "gav-scan-limit ZRNT15 1048576\n";
    setenv("MGMTAPI_MODEL_TABLES_DIR", directory.c_str(), 1);
    EXPECT_EQ(convert_body("12.10.0", el("auth-domain-list", ""), "12.10.3", "ZRNT185"), -1);
    EXPECT_NE(error_text(), "<none>");
    EXPECT_EQ(converted_count("/profile"), -1);
    std::filesystem::remove_all(directory);
}
