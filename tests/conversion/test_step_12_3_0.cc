// The conversion to release 12.3.0: IMAP STARTTLS settings, the web-filter
// global exceptions, the measured link-monitor target and geolocation
// blocking as the geo action "Global", each from a small configuration of
// release 12.2.1.
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "conversion_fixture.h"

namespace {

const char *const kFrom = "12.2.1";
const char *const kTo = "12.3.0";
const char kQuoted[] = "Mail \"in\"";

std::string ruleset(const char *name) { return el(name, "<fallthrough><allow/></fallthrough>"); }

std::string imap_action(const std::string &name, int type, const std::string &attr, const std::string &starttls = "") {
    return "<proxy-action>" + el("proxy-name", escaped(name)) + "<proxy-description/><property>0</property>" +
           el("proxy-type", std::to_string(type)) + el("proxy-type-attr", attr) +
           "<imap><protocol><timeout>600</timeout>" + starttls +
           "</protocol><message>" + ruleset("headers") + "<content-checking>" + ruleset("content-types") +
           ruleset("file-patterns") + "</content-checking><spam/>"
           "<maximum-line-length>1000</maximum-line-length></message><anti-virus/></imap></proxy-action>";
}

std::string target(int protocol, int measured = -1) {
    return "<target>" + el("protocol", std::to_string(protocol)) + "<address>192.0.2.1</address>" +
           (measured < 0 ? "" : el("measured", std::to_string(measured))) + "</target>";
}

std::string probe(const std::string &targets) {
    return "<probe><if-name>External</if-name><probe-interval>5</probe-interval><deactivate-count>3</deactivate-count>"
           "<reactivate-count>3</reactivate-count>" +
           (targets.empty() ? "" : el("target-list", targets)) + "</probe>";
}

std::string lit(const std::string &value) {
    return value.find('\'') == std::string::npos ? "'" + value + "'" : "\"" + value + "\"";
}

class Step1230Test : public ConversionTest {};

}  // namespace

TEST_F(Step1230Test, ImapActionsGetStarttls) {
    const std::string on = "<starttls><enabled>true</enabled><tls-profile>Mine</tls-profile></starttls>";
    const std::string body = "<proxy-action-list>" + imap_action(kQuoted, 19, "Client") +
                             imap_action("Out", 19, "server", on) + imap_action("Explicit", 19, "client, EXPLICIT") +
                             imap_action("Other type", 3, "client") + "</proxy-action-list>";
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    struct row {
        std::string name;
        const char *enabled, *profile;
    } rows[] = {
        {kQuoted, "false", "TLS-Client.Standard"},
        {"Out", "false", "TLS-Server.Standard"},
        {"Explicit", "<none>", "<none>"},
        {"Other type", "<none>", "<none>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string starttls =
            "/profile/proxy-action-list/proxy-action[proxy-name=" + lit(r.name) + "]/imap/protocol/starttls";
        EXPECT_EQ(converted_text(starttls + "/enabled"), r.enabled);
        EXPECT_EQ(converted_text(starttls + "/tls-profile"), r.profile);
    }
    EXPECT_EQ(converted_count("/profile/proxy-action-list/proxy-action"), 4);
}

TEST_F(Step1230Test, WebFilterExceptionsAddedOnce) {
    const std::string list = "/profile/sitegate-global-exception-list";
    ASSERT_EQ(convert_body(kFrom, "", kTo), 0) << error_text();
    EXPECT_EQ(converted_text(list + "/sitegate-global-exception/name"), "QV-Global-SG-Exceptions");
    EXPECT_EQ(converted_text(list + "/sitegate-global-exception/rule/name"), "Quorvane");
    EXPECT_EQ(converted_text(list + "/sitegate-global-exception/rule/regexp"),
              "^[0-9a-zA-Z_\\-.]{1,256}\\.quorvane\\.com/");
    EXPECT_EQ(converted_count(list + "/sitegate-global-exception/rule/allow"), 1);

    // An existing list, even an empty one, is left as it is.
    ASSERT_EQ(convert_body(kFrom, "<sitegate-global-exception-list/>", kTo), 0) << error_text();
    EXPECT_EQ(converted_count(list), 1);
    EXPECT_EQ(converted_count(list + "/*"), 0);
}

TEST_F(Step1230Test, EveryProbeGetsAMeasuredTarget) {
    const std::string body = "<system-parameters><monitord><probe-list>" + probe(target(3) + target(5) + target(5)) +
                             probe(target(5) + target(2, 1)) + probe("") + "</probe-list></monitord></system-parameters>";
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    const std::string probes = "/profile/system-parameters/monitord/probe-list/probe";
    EXPECT_EQ(converted_count(probes + "[1]/target-list/target[measured]"), 1);
    EXPECT_EQ(converted_text(probes + "[1]/target-list/target[2]/measured"), "1");
    EXPECT_EQ(converted_count(probes + "[2]/target-list/target[measured]"), 1);
    EXPECT_EQ(converted_text(probes + "[2]/target-list/target[2]/measured"), "1");
    EXPECT_EQ(converted_count(probes + "[3]/target-list"), 0);
    EXPECT_EQ(converted_count(probes), 3);
}

TEST_F(Step1230Test, GeolocationBlockingBecomesGlobalAction) {
    const std::string blocking = "/profile/geolocation-blocking";
    const std::string global = blocking + "/geo-action-list/geo-action[name='Global']";
    struct row {
        const char *what;
        std::string source;
        const char *enabled;
        std::vector<std::string> countries;
    } rows[] = {
        {"no section", "", "1", {}},
        {"block list", "<geolocation-blocking><enabled>0</enabled><block-list><geo><country>A'x</country></geo><geo/>"
                       "<geo><country>B</country></geo></block-list><geo-action-list><geo-action><name>Old</name>"
                       "<property>0</property></geo-action></geo-action-list></geolocation-blocking>",
         "0", {"A'x", "B"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body(kFrom, r.source, kTo), 0) << error_text();
        EXPECT_EQ(converted_text(blocking + "/enabled"), r.enabled);
        EXPECT_EQ(converted_count(blocking + "/block-list"), 0);
        EXPECT_EQ(converted_count(blocking + "/geo-action-list/geo-action"), 1);
        EXPECT_EQ(converted_text(global + "/description"), "Config Conversion");
        EXPECT_EQ(converted_text(global + "/property"), "4");
        EXPECT_EQ(converted_count(global + "/geo-list/geo"), static_cast<int>(r.countries.size()));
        for (size_t i = 0; i < r.countries.size(); ++i)
            EXPECT_EQ(converted_text(global + "/geo-list/geo[" + std::to_string(i + 1) + "]/country"), r.countries[i]);
    }
}

TEST_F(Step1230Test, UndecodableSectionsFailTheStep) {
    struct row {
        const char *what;
        std::string body, error;
    } rows[] = {
        {"geolocation", "<geolocation-blocking><enabled>x</enabled></geolocation-blocking>",
         "failed to convert Geolocation_Blocking_Type from xml\n"},
        {"link monitor", "<system-parameters><monitord><probe-list><probe><probe-interval>x</probe-interval></probe>"
                         "</probe-list></monitord></system-parameters>",
         "The conversion step of release 12.3.0 failed"},
        {"IMAP action", "<proxy-action-list><proxy-action><proxy-name>M</proxy-name><proxy-type>19</proxy-type>"
                        "<property>x</property></proxy-action></proxy-action-list>",
         "The conversion step of release 12.3.0 failed"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(convert_body(kFrom, r.body, kTo), -1);
        EXPECT_NE(error_text().find(r.error), std::string::npos) << error_text();
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}
