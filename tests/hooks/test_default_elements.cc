// Optional sections get their empty or default element before the first
// write into them, once; a few pass the written fragment through its record.
#include "mgmtapi/hooks/settings/default_elements.h"

#include "network_fixture.h"

namespace {

const std::string kQuotaRule =
    "<quota-rule><name>Staff</name><enable>1</enable><user-list><user>Any</user></user-list>"
    "<quota-action>Limit</quota-action></quota-rule>";
const std::string kGeoAction = "<geo-action><name>Block-North</name><property>0</property></geo-action>";

class DefaultElementsTest : public NetworkHookTest {};

TEST_F(DefaultElementsTest, ListIsCreatedOnceBeforeTheFirstItem) {
    open_network("", "<quota-action-list><quota-action><name>Limit</name></quota-action></quota-action-list>");
    ASSERT_EQ(count("/profile/quota-rule-list"), 0);
    ASSERT_EQ(mgmtapi_add(0, "/profile/quota-rule-list", kQuotaRule.c_str(), -1), 0) << messages();
    EXPECT_EQ(count("/profile/quota-rule-list"), 1);
    EXPECT_EQ(count("/profile/quota-rule-list/quota-rule"), 1);
    EXPECT_NE(change_log().find("<quota-rule-list/>"), std::string::npos) << "the new list is logged as an add";
    std::string second = kQuotaRule;
    second.replace(second.find("Staff"), 5, "Guests");
    ASSERT_EQ(mgmtapi_add(0, "/profile/quota-rule-list", second.c_str(), -1), 0) << messages();
    EXPECT_EQ(count("/profile/quota-rule-list"), 1) << "no second list";
    EXPECT_EQ(count("/profile/quota-rule-list/quota-rule"), 2);
}

TEST_F(DefaultElementsTest, SettingsAreCreatedUnderTheSystemParameters) {
    open_network("");
    ASSERT_EQ(mgmtapi_update(0, "/profile/system-parameters/quota-conf", "<quota-conf><quota-enabled>1</quota-enabled></quota-conf>"), 0)
        << messages();
    EXPECT_EQ(count("/profile/system-parameters/quota-conf"), 1);
    EXPECT_EQ(read("/profile/system-parameters/quota-conf/quota-enabled/text()"), "1");
}

// The security services are created as their section element, once, even
// when the update aims below it.
TEST_F(DefaultElementsTest, SecurityServiceSectionIsCreatedOnce) {
    struct row {
        const char *section, *child, *fragment;
    };
    const row rows[] = {
        {"antivirus", "scan-mode", "<scan-mode>2</scan-mode>"},
        {"botnet-detection", "enabled", "<enabled>0</enabled>"},
        {"tor-blocking", "enabled", "<enabled>0</enabled>"},
    };
    for (const row &r : rows) {
        open_network("");
        std::string section = std::string("/profile/system-parameters/") + r.section;
        std::string child = section + "/" + r.child;
        EXPECT_NE(mgmtapi_update(0, child.c_str(), r.fragment), 0) << "the new section has no such child yet";
        EXPECT_EQ(count(section), 0) << "a refused update leaves no section";
        std::string whole = std::string("<") + r.section + ">" + r.fragment + "</" + r.section + ">";
        ASSERT_EQ(mgmtapi_update(0, section.c_str(), whole.c_str()), 0) << messages();
        EXPECT_EQ(count(section), 1);
        EXPECT_EQ(mgmtapi_update(0, child.c_str(), r.fragment), 0) << messages();
        EXPECT_EQ(count(section), 1) << "no second section beside the first";
        EXPECT_EQ(mgmtapi_close(0), 0);
    }
}

TEST_F(DefaultElementsTest, GeolocationActionNameMustBeFree) {
    open_network("", "<geolocation-blocking><geo-action-list>" + kGeoAction + "</geo-action-list></geolocation-blocking>");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/geolocation-blocking/geo-action-list", kGeoAction.c_str(), -1));
    EXPECT_TRUE(has_error(0, "duplicate name /profile/geolocation-blocking/geo-action-list/geo-action[name='Block-North']\n"))
        << messages();
    std::string other = kGeoAction;
    other.replace(other.find("North"), 5, "South");
    EXPECT_EQ(mgmtapi_add(0, "/profile/geolocation-blocking/geo-action-list", other.c_str(), -1), 0) << messages();
    EXPECT_EQ(count("/profile/geolocation-blocking/geo-action-list/geo-action"), 2);
}

TEST_F(DefaultElementsTest, GeolocationSectionIsCreatedWhenMissing) {
    open_network("");
    ASSERT_EQ(mgmtapi_add(0, "/profile/geolocation-blocking", ("<geo-action-list>" + kGeoAction + "</geo-action-list>").c_str(), -1), 0)
        << messages();
    EXPECT_EQ(count("/profile/geolocation-blocking"), 1);
    EXPECT_EQ(count("/profile/geolocation-blocking/geo-action-list/geo-action"), 1);
}

// A section added as a whole at its parent is the caller's, never doubled
// by a default beside it.
TEST_F(DefaultElementsTest, WholeSectionAddedAtItsParentIsNotDoubled) {
    struct row {
        const char *parent, *fragment, *section;
    };
    const row rows[] = {
        {"/profile", "<geolocation-blocking><geo-action-list/></geolocation-blocking>", "/profile/geolocation-blocking"},
        {"/profile", "<quota-rule-list/>", "/profile/quota-rule-list"},
        {"/profile/system-parameters", "<antivirus><scan-mode>2</scan-mode></antivirus>",
         "/profile/system-parameters/antivirus"},
        {"/profile/system-parameters", "<sitegate-global-setting/>", "/profile/system-parameters/sitegate-global-setting"},
    };
    for (const row &r : rows) {
        open_network("");
        EXPECT_EQ(mgmtapi_add(0, r.parent, r.fragment, -1), 0) << r.section << "\n" << messages();
        EXPECT_EQ(count(r.section), 1) << r.section;
        EXPECT_EQ(mgmtapi_close(0), 0);
    }
}

TEST_F(DefaultElementsTest, TextExtractionFollowsThePlatform) {
    open_network("", "", "<dlp><dlp-enabled>false</dlp-enabled><log-dlp-stats>true</log-dlp-stats>"
                         "<log-dlp-stats-interval>600</log-dlp-stats-interval>"
                         "<text-extraction-enabled>false</text-extraction-enabled>"
                         "<max-extracted-text-size>1048576</max-extracted-text-size></dlp>");
    ASSERT_EQ(mgmtapi_update(0, "/profile/system-parameters/dlp",
                             "<dlp><dlp-enabled>true</dlp-enabled><log-dlp-stats>true</log-dlp-stats>"
                             "<log-dlp-stats-interval>600</log-dlp-stats-interval>"
                             "<text-extraction-enabled>true</text-extraction-enabled>"
                             "<max-extracted-text-size>1048576</max-extracted-text-size></dlp>"),
              0)
        << messages();
    EXPECT_EQ(read("/profile/system-parameters/dlp/text-extraction-enabled/text()"), "false")
        << "the platform answers nothing here";
    EXPECT_EQ(read("/profile/system-parameters/dlp/dlp-enabled/text()"), "true");
}

TEST_F(DefaultElementsTest, WebFilterSettingsAreCreatedWhenMissing) {
    open_network("");
    ASSERT_EQ(mgmtapi_update(0, "/profile/system-parameters/sitegate-global-setting",
                             "<sitegate-global-setting>  </sitegate-global-setting>"),
              0)
        << messages();
    EXPECT_TRUE(has_error(0, "config file can't find the node. will create the new node"));
    EXPECT_EQ(count("/profile/system-parameters/sitegate-global-setting"), 1);
}

TEST_F(DefaultElementsTest, NetworkDiscoveryDefaultIsTheInitialRecord) {
    open_network(net::physical("Trusted", 1));
    ASSERT_EQ(mgmtapi_update(0, "/profile/system-parameters/network-discovery",
                             "<network-discovery><if-list><if-name>eth1</if-name></if-list></network-discovery>"),
              0)
        << messages();
    EXPECT_EQ(count("/profile/system-parameters/network-discovery"), 1);
    EXPECT_NE(change_log().find("network-discovery"), std::string::npos);
}

TEST_F(DefaultElementsTest, ConversionEnsuresTheTlsProfileList) {
    open_network("");
    EXPECT_EQ(hooks::tls_profile_add_cb(0, nullptr), 0) << messages();
    EXPECT_EQ(count("/profile/tls-profile-list"), 1);
    EXPECT_EQ(hooks::tls_profile_add_cb(0, nullptr), 0);
    EXPECT_EQ(hooks::https_exception_override_add_cb(0, nullptr), 0) << messages();
    EXPECT_EQ(count("/profile/tls-profile-list"), 1);
    EXPECT_EQ(count("/profile/https-exception-override-list"), 1);
}

}  // namespace
