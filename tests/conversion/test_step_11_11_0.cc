// The conversion to release 11.11.0 through mgmtapi_conversion_main, from
// 11.10.7: the explicit web proxy's service and standard action, the device
// groups, the trace types, the built-in hotspot and the DLP scan limits.
#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "mgmtapi/conversion/releases_11/step_11_10.h"
#include "mgmtapi/kit/handler_kit.h"
#include "proxy_rules_fixture.h"

using namespace proxy_rules;

namespace {

const char *const kFrom = "11.10.7";
const char *const kTo = "11.11.0";
const char kQuoted[] = "Guests' \"own\"";

std::string at(const char *pattern, const std::string &name) { return *kit::xpath(pattern, name); }
std::string action_at(const std::string &name) {
    return at("/profile/proxy-action-list/proxy-action[proxy-name={}]", name);
}

std::string method_rule(const std::string &name, const std::string &string) {
    return "<rule>" + el("name", name) + el("string", string) + "<deny/></rule>";
}
// HTTP-Client.Standard with the method rules given ("" leaves them out)
// and its own explicit settings.
std::string standard(const std::string &methods = ruleset("rules", {method_rule("TRACE", "TRACE")})) {
    return action("HTTP-Client.Standard", 1, 4,
                  http("<explicit><enabled>false</enabled><httpRules><via><use-alias>true</use-alias>"
                       "<alias>old</alias><comment>c</comment></via></httpRules><connect/><ftp>"
                       "<username>bob</username></ftp><authentication><enabled>true</enabled></authentication>"
                       "</explicit>",
                       "<webdav-mech>2</webdav-mech>" + methods),
                  "client");
}
std::string system_parameters(const std::string &auth = "") {
    return "<system-parameters><trace-conf><trace-item><trace-type>40</trace-type><trace-level>5</trace-level>"
           "</trace-item></trace-conf>" +
           auth + "</system-parameters>";
}
const std::string kAuth =
    "<auth-global-setting><auth-user-timeout>10</auth-user-timeout>"
    "<auth-user-session-timeout>20</auth-user-session-timeout></auth-global-setting>";
// What every case holds besides its own sections.
std::string base(const std::string &extra = "", const std::string &actions_inside = standard(),
                 const std::string &parameters = system_parameters(kAuth)) {
    return actions(actions_inside) + parameters + "<service-list/><device-group-list/>" + extra;
}

class Step11110Test : public ConversionTest {
protected:
    std::string dump() {
        if (converted_ == nullptr) return "<none>";
        xmlChar *out = nullptr;
        int n = 0;
        xmlDocDumpMemory(converted_, &out, &n);
        std::string text = out ? reinterpret_cast<const char *>(out) : "";
        xmlFree(out);
        return text;
    }
};

}  // namespace

TEST_F(Step11110Test, ExplicitProxyServiceDeviceGroupsAndTraceTypes) {
    const std::string service = "/profile/service-list/service[name='Explicit-proxy']";
    ASSERT_EQ(convert_body(kFrom,
                           actions(standard()) + system_parameters(kAuth) +
                               "<service-list/><device-group-list><device-group><name>Approved</name>"
                               "<description>mine</description><property>0</property></device-group>"
                               "</device-group-list>",
                           kTo),
              0)
        << error_text();
    EXPECT_EQ(converted_text(service + "/description"), "Explicit Web Proxy") << dump();
    EXPECT_EQ(converted_text(service + "/property"), "2");
    EXPECT_EQ(converted_text(service + "/proxy-type"), "EXPLICIT");
    EXPECT_EQ(converted_text(service + "/service-item/member/protocol"), "6");
    EXPECT_EQ(converted_text(service + "/service-item/member/server-port"), "3128");
    EXPECT_EQ(converted_text(service + "/idle-timeout"), "0");
    const std::string groups = "/profile/device-group-list/device-group";
    EXPECT_EQ(converted_count(groups), 4);
    const std::vector<std::pair<const char *, const char *>> expected = {
        {"Approved", "0"}, {"Any-Mobile", "4"}, {"Any-iOS", "4"}, {"Any-Android", "4"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string group = groups + "[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(converted_text(group + "/name"), expected[i].first);
        EXPECT_EQ(converted_text(group + "/property"), expected[i].second);
    }
    EXPECT_EQ(converted_count(groups + "[name!='Approved']/*[not(self::name or self::property)]"), 0);
    const std::string items = "/profile/system-parameters/trace-conf/trace-item";
    EXPECT_EQ(converted_count(items), 10);
    EXPECT_EQ(converted_text(items + "[trace-type=40]/trace-level"), "5");
    EXPECT_EQ(converted_text(items + "[trace-type=49]/trace-level"), "1");

    // Without proxy actions or trace settings there is nothing to copy or
    // add to.
    ASSERT_EQ(convert_body(kFrom, "<service-list/><device-group-list/>", kTo), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/proxy-action-list | /profile/system-parameters"), 0);
    EXPECT_EQ(converted_count(groups), 4);

    // An existing service is kept as it was.
    ASSERT_EQ(convert_body(kFrom,
                           base().replace(base().find("<service-list/>"), 15,
                                          "<service-list><service><name>Explicit-proxy</name><idle-timeout>5"
                                          "</idle-timeout></service></service-list>"),
                           kTo),
              0)
        << error_text();
    EXPECT_EQ(converted_count(service), 1);
    EXPECT_EQ(converted_text(service + "/idle-timeout"), "5");
}

TEST_F(Step11110Test, ExplicitWebStandardIsACopyWithTheExplicitSettings) {
    const std::string copy = action_at("Explicit-Web.Standard");
    ASSERT_EQ(convert_body(kFrom, base(), kTo), 0) << error_text();
    EXPECT_EQ(converted_text(copy + "/proxy-type-attr"), "client, EXPLICIT") << dump();
    EXPECT_EQ(converted_text(copy + "/property"), "4");
    EXPECT_EQ(converted_text(copy + "/proxy-type"), "1");
    EXPECT_EQ(converted_text(copy + "/proxy-description"),
              "Quorvane recommended standard configuration for Explicit-Web with logging enabled");
    EXPECT_EQ(converted_text(copy + "/http/deny-message"), conversion::proxy_deny_page("Explicit Proxy", true));
    const std::string settings = copy + "/http/explicit";
    const std::vector<std::pair<std::string, std::string>> values = {
        {"enabled", "true"},
        {"httpRules/via/use-alias", "false"},
        {"httpRules/via/alias", ""},
        {"connect/ports/rule/name", "HTTPS"},
        {"connect/ports/rule/value", "443"},
        {"connect/ports/rule/log", "true"},
        {"connect/ports/fallthrough/log", "true"},
        {"ftp/enabled", "false"},
        {"ftp/username", "anonymous"},
        {"ftp/password", ""},
        {"ftp/redirect-to", ""},
        {"authentication/enabled", "false"},
    };
    for (const auto &v : values) EXPECT_EQ(converted_text(settings + "/" + v.first), v.second) << v.first;
    EXPECT_EQ(converted_count(settings + "/connect/ports/rule/allow"), 1);
    EXPECT_EQ(converted_count(settings + "/connect/ports/fallthrough/deny"), 1);
    EXPECT_EQ(converted_count(settings + "/httpRules/via/comment | " + settings + "/connect/ports/rule/enabled"), 0);
    // Explicit settings sit before the request, as the schema orders them.
    EXPECT_EQ(converted_count(copy + "/http/explicit/following-sibling::request"), 1);
    const std::string methods = copy + "/http/request/method/rules";
    EXPECT_EQ(converted_text(methods + "/rule[1]/name"), "TRACE");
    EXPECT_EQ(converted_text(methods + "/rule[2]/name"), "CONNECT");
    EXPECT_EQ(converted_text(methods + "/rule[2]/string"), "CONNECT");
    EXPECT_EQ(converted_count(methods + "/rule[2]/allow"), 1);
    EXPECT_EQ(converted_text(methods + "/rule[2]/log"), "false");
    // The original keeps its own settings.
    EXPECT_EQ(converted_text(action_at("HTTP-Client.Standard") + "/http/explicit/httpRules/via/alias"), "old");
    EXPECT_EQ(converted_count(action_at("HTTP-Client.Standard") + "/http/request/method/rules/rule"), 1);
}

TEST_F(Step11110Test, ExplicitWebStandardNeverDuplicatesAnActionOrARule) {
    const std::string copy = action_at("Explicit-Web.Standard");
    struct row {
        const char *what;
        std::string actions;
        int copies, connect_rules;
        const char *fallthrough;  // of the copy's method rules
    } rows[] = {
        {"the copy already there", standard() + action("Explicit-Web.Standard", 1, 4, http()), 1, 0, nullptr},
        {"a CONNECT rule already there", standard(ruleset("rules", {method_rule("CONNECT", "CONNECT")})), 1, 1,
         "deny"},
        {"no method rules", standard(""), 1, 1, "allow"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body(kFrom, base("", r.actions), kTo), 0) << error_text();
        EXPECT_EQ(converted_count(copy), r.copies) << dump();
        EXPECT_EQ(converted_count(copy + "/http/request/method/rules/rule[name='CONNECT']"), r.connect_rules);
        if (r.fallthrough != nullptr) {
            EXPECT_EQ(converted_count(copy + "/http/request/method/rules/fallthrough/" + r.fallthrough), 1);
        }
    }
}

TEST_F(Step11110Test, MissingSettingsTheStepNeedsEndTheConversion) {
    struct row {
        const char *what;
        std::string body;
        const char *error;
    } rows[] = {
        {"no HTTP-Client.Standard", base("", action("HTTP-Client", 1, 4, http())),
         "failed to find the proxy action HTTP-Client.Standard."},
        {"a guest service without authentication settings",
         base("<auth-group-list/><hotspot-list><hotspot><name>Hotspot</name><wireless-hotspot><enabled>0</enabled>"
              "<guest-service><passcode-mode>0</passcode-mode><max-guest-num>50</max-guest-num></guest-service>"
              "</wireless-hotspot></hotspot></hotspot-list>",
              standard(), system_parameters()),
         "failed in auth-global-setting."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(convert_body(kFrom, r.body, kTo), -1);
        EXPECT_EQ(error_text(), r.error);
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}

namespace {

std::string wireless_part(int enabled, const std::string &extra = "") {
    return "<wireless-hotspot>" + el("enabled", std::to_string(enabled)) +
           "<if-name-list><if-dev-name>ath1</if-dev-name></if-name-list>" + extra + "</wireless-hotspot>";
}
std::string external_part(int enabled) {
    return "<wireless-external-hotspot>" + el("enabled", std::to_string(enabled)) +
           "<secret>s</secret><authentication-url>https://a.example/</authentication-url>"
           "<failure-url>https://a.example/f</failure-url></wireless-external-hotspot>";
}
std::string hotspot(const std::string &parts) {
    return "<hotspot-list><hotspot><name>Hotspot</name>" + parts + "</hotspot></hotspot-list>";
}
std::string member(const std::string &user) {
    return "<alias-member><type>1</type>" + el("user", user) + "<address>Any</address><interface>Any</interface>"
           "</alias-member>";
}
std::string alias(const std::string &name, const std::string &members) {
    return "<alias>" + el("name", escaped(name)) + "<alias-member-list>" + members + "</alias-member-list></alias>";
}
std::string quota_rule(const std::string &name, const std::vector<std::string> &users) {
    std::string out = "<quota-rule>" + el("name", escaped(name)) + "<enable>1</enable><user-list>";
    for (const std::string &u : users) out += el("user", u);
    return out + "</user-list><quota-action>q</quota-action></quota-rule>";
}
// The users' group and what names it.
const std::string kUsers =
    "<auth-group-list><auth-group><name>Hotspot-Users</name></auth-group></auth-group-list><alias-list>" +
    alias(kQuoted, member("Hotspot-Users") + member("Any") + member("Hotspot-Users")) +
    alias("Other", member("Any")) + "</alias-list><quota-rule-list>" +
    quota_rule(kQuoted, {"Any", "Hotspot-Users"}) + "</quota-rule-list>";

}  // namespace

TEST_F(Step11110Test, TheBuiltInHotspotKeepsOneForm) {
    const std::string members = at("/profile/alias-list/alias[name={}]/alias-member-list/alias-member", kQuoted);
    const std::string users = at("/profile/quota-rule-list/quota-rule[name={}]/user-list/user", kQuoted);
    struct row {
        const char *what;
        std::string parts;
        const char *name;          // of the hotspot afterwards
        int wireless, external;    // parts afterwards
        const char *group;         // the users' group afterwards
    } rows[] = {
        {"both kinds, the external one enabled", wireless_part(1) + external_part(1), "External-Auth", 0, 1,
         "External-Auth-Hotspot-Users"},
        {"only an enabled wireless part", wireless_part(1), "Hotspot", 1, 0, "Hotspot-Hotspot-Users"},
        {"both kinds disabled", wireless_part(0) + external_part(0), "Hotspot", 1, 0, "Hotspot-Users"},
        {"only a disabled external part", external_part(0), "External-Auth", 0, 1, "Hotspot-Users"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body(kFrom, base(kUsers + hotspot(r.parts)), kTo), 0) << error_text();
        const std::string spot = at("/profile/hotspot-list/hotspot[name={}]", r.name);
        EXPECT_EQ(converted_count("/profile/hotspot-list/hotspot"), 1) << dump();
        EXPECT_EQ(converted_count(spot + "/wireless-hotspot"), r.wireless);
        EXPECT_EQ(converted_count(spot + "/wireless-external-hotspot"), r.external);
        EXPECT_EQ(converted_count("/profile/auth-group-list/auth-group"), 1);
        EXPECT_EQ(converted_text("/profile/auth-group-list/auth-group/name"), r.group);
        // Every reference follows the group, not only the first.
        EXPECT_EQ(converted_text(members + "[1]/user"), r.group);
        EXPECT_EQ(converted_text(members + "[2]/user"), "Any");
        EXPECT_EQ(converted_text(members + "[3]/user"), r.group);
        EXPECT_EQ(converted_text(users + "[1]"), "Any");
        EXPECT_EQ(converted_text(users + "[2]"), r.group);
        EXPECT_EQ(converted_text("/profile/alias-list/alias[name='Other']/alias-member-list/alias-member/user"),
                  "Any");
    }
}

TEST_F(Step11110Test, TheWirelessHotspotTakesItsLogoAndGuestLimit) {
    const std::string wireless = "/profile/hotspot-list/hotspot[name='Hotspot']/wireless-hotspot";
    const std::string guests = "<guest-service><passcode-mode>0</passcode-mode><max-guest-num>50</max-guest-num>"
                               "</guest-service><web-page-custom-logo>0</web-page-custom-logo>";
    ASSERT_EQ(convert_body(kFrom, base(kUsers + hotspot(wireless_part(0, guests))), kTo), 0) << error_text();
    EXPECT_EQ(converted_text(wireless + "/web-page-logo-name"), "custom_logo_original") << dump();
    EXPECT_EQ(converted_text("/profile/system-parameters/auth-global-setting/hotspot-max-guest-num"), "50");
    // Without a logo or guests neither changes.
    ASSERT_EQ(convert_body(kFrom, base(kUsers + hotspot(wireless_part(0))), kTo), 0) << error_text();
    EXPECT_EQ(converted_count(wireless + "/web-page-logo-name"), 0);
    EXPECT_EQ(converted_count("/profile/system-parameters/auth-global-setting/hotspot-max-guest-num"), 0);
}

TEST_F(Step11110Test, BuiltInDlpSensorsTakeTheScanLimitOfTheModel) {
    const std::string sensors =
        "<dlp-sensor-list>"
        "<dlp-sensor><name>Built-in</name><property>2</property><scan-limit>100</scan-limit></dlp-sensor>"
        "<dlp-sensor><name>Mine</name><property>0</property><scan-limit>100</scan-limit></dlp-sensor>"
        "<dlp-sensor><name>Also built-in</name><property>2</property><scan-limit>7</scan-limit></dlp-sensor>"
        "</dlp-sensor-list>";
    struct row {
        const char *model;
        const char *first, *mine, *third;  // limits afterwards
    } rows[] = {
        {"ZRNT10", "524288", "100", "524288"},
        {"ZRNT35", "1048576", "100", "1048576"},
        {"ZRNT55", "5242880", "100", "5242880"},
        {"zrnt35", "100", "100", "7"},  // letter case counts
        {"ZRNT999", "100", "100", "7"},
        {nullptr, "100", "100", "7"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.model ? r.model : "no model");
        ASSERT_EQ(convert_body(kFrom, base(sensors), kTo, r.model), 0) << error_text();
        EXPECT_EQ(converted_text("/profile/dlp-sensor-list/dlp-sensor[1]/scan-limit"), r.first);
        EXPECT_EQ(converted_text("/profile/dlp-sensor-list/dlp-sensor[2]/scan-limit"), r.mine);
        EXPECT_EQ(converted_text("/profile/dlp-sensor-list/dlp-sensor[3]/scan-limit"), r.third);
    }
}
