// The appliance's radios: channels of the country, each radio in its band,
// multi-link operation over pairs of interfaces; and the scan times of the
// intrusion detection.
#include "../hooks/network_fixture.h"
#include "mgmtapi/validators/wireless/radio_validators.h"

namespace {

const char *const kRadio = "/profile/system-parameters/wireless-radio";
const char *const kWids = "/profile/system-parameters/widsd";

std::string channel_set(const char *mode, int first, int last, int increment, const char *band) {
    return "<channel-set><mode>" + std::string(mode) + "</mode><band>" + band +
           "</band><enabled>1</enabled><first-channel>" + std::to_string(first) + "</first-channel><last-channel>" +
           std::to_string(last) + "</last-channel><increment>" + std::to_string(increment) +
           "</increment></channel-set>";
}

// b and g on 1 to 11 and 1 to 13, a on 36 to 48 and 149 to 165.
const std::string kCountry =
    "<lsd><country_spec><info><version>3</version><serial-number>S1</serial-number>"
    "<country-name>Testland</country-name><country-code>TL</country-code><country-alias>T</country-alias>"
    "<signature>sig</signature><channel-set-list>" +
    channel_set("b", 1, 11, 1, "2.4") + channel_set("g", 1, 13, 1, "2.4") + channel_set("a", 36, 48, 4, "5L") +
    channel_set("a", 149, 165, 4, "5H") + "</channel-set-list></info></country_spec></lsd>";

std::string radio(const char *tag, int channel, int mode, const std::string &extra = "") {
    return "<" + std::string(tag) + ">" + el("channel", std::to_string(channel)) + el("mode", std::to_string(mode)) +
           extra + "</" + tag + ">";
}
std::string radios(const std::string &first, const std::string &second) {
    return "<wireless-radio>" + first + second + "</wireless-radio>";
}
const std::string kMlo = "<multi-link-operation>1</multi-link-operation>";
const std::string kMloPair = radios(radio("default", 0, 11, kMlo), radio("default2", 0, 12, kMlo));

std::string wireless(const std::string &name, int enable, const std::string &ssid, int authtype = 9) {
    return "<interface>" + el("name", name) +
           "<property>0</property><if-item-list><item><item-type>7</item-type><wireless-if>" +
           el("enable", std::to_string(enable)) + "<if-property>1</if-property>" +
           (ssid.empty() ? "" : el("ssid", ssid)) + el("authtype", std::to_string(authtype)) +
           "</wireless-if></item></if-item-list></interface>";
}

int capable() { return 1; }

struct row {
    const char *what;
    std::string fragment;
    int refusal;  // 0: accepted
    const char *text;
};

class RadioValidatorTest : public NetworkHookTest {
protected:
    void TearDown() override {
        validators::radio_multi_link_capable_override(nullptr);
        NetworkHookTest::TearDown();
    }
    void open_radios(const std::string &country, const std::string &interfaces = "") {
        mgmtapi_close(0);
        config_ = config_with("<interface-list>" + net::physical("Trusted", 1) + interfaces + "</interface-list>" +
                                  net::kNetworkBody,
                              net::kNetworkSystem + "<wireless-radio/><widsd/>");
        mgmtapi_ctx ctx{};
        ctx.session_id = 0;
        ctx.config_text = config_.c_str();
        ctx.catalogue_dir = kCatalogueDir.c_str();
        ctx.country_spec = country.empty() ? nullptr : country.c_str();
        remember(0);
        ASSERT_EQ(mgmtapi_init_ctx(&ctx), 0);
        mgmtapi_free_errs(0);
    }
    void check(const char *xpath, const row &r) {
        SCOPED_TRACE(r.what);
        mgmtapi_free_errs(0);
        if (r.refusal == 0) {
            EXPECT_EQ(mgmtapi_update(0, xpath, r.fragment.c_str()), 0) << messages();
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, xpath, r.fragment.c_str()));
            EXPECT_TRUE(has_code(0, r.refusal)) << messages();
            if (r.text != nullptr) {
                EXPECT_TRUE(has_error(0, r.text)) << messages();
            }
        }
        mgmtapi_free_errs(0);
    }
    std::string config_;
};

TEST_F(RadioValidatorTest, ChannelsOfTheCountry) {
    open_radios(kCountry);
    const row rows[] = {
        {"channels of the sets", radios(radio("default", 11, 2), radio("default2", 165, 5)), 0, nullptr},
        {"automatic channels", radios(radio("default", 0, 2), radio("default2", 0, 5)), 0, nullptr},
        {"radios off", radios(radio("default", 150, 0), radio("default2", 3, 0)), 0, nullptr},
        {"one radio", radio("default2", 149, 5).insert(0, "<wireless-radio>") + "</wireless-radio>", 0, nullptr},
        {"a 5 GHz channel outside the sets", radios("", radio("default2", 150, 5)), 46, nullptr},
        {"a first radio off its mode's channels", radios(radio("default", 36, 2), ""), 46, nullptr},
        {"a mode the country has no channels for", radios(radio("default", 36, 8), ""), 46, nullptr},
        {"a 2.4 GHz channel on the second radio", radios("", radio("default2", 11, 5)), 602,
         "The radio settings do not suit the 5GHZ band."},
        {"a 2.4 GHz mode on the second radio", radios("", radio("default2", 36, 2)), 602, nullptr},
        {"the 2.4 GHz band on the second radio", radios("", radio("default2", 36, 5, "<band>2.4</band>")), 602,
         nullptr},
    };
    for (const row &r : rows) check(kRadio, r);
}

TEST_F(RadioValidatorTest, WithoutCountryAnyChannelPasses) {
    open_radios("");
    check(kRadio, {"no country", radios(radio("default", 150, 2), radio("default2", 11, 5)), 0, nullptr});
}

TEST_F(RadioValidatorTest, MultiLinkOperation) {
    validators::radio_multi_link_capable_override(capable);
    const char *both = "multi-link operation must be enabled or disabled on both radios.";
    const char *be = "multi-link operation must work with 802.11be mode on both radios.";
    struct case_row {
        std::string interfaces;
        row check;
    };
    const case_row rows[] = {
        {"", {"no multi-link operation", radios(radio("default", 6, 2), radio("default2", 36, 5)), 0, nullptr}},
        {"",
         {"the first radio in the 5 GHz band", radios(radio("default", 36, 2), ""), 602,
          "The radio settings do not suit the 2.4GHZ band."}},
        {"", {"a 5 GHz mode on the first radio", radios(radio("default", 6, 5), ""), 602, nullptr}},
        {"", {"on one radio", radios(radio("default", 0, 11, kMlo), radio("default2", 0, 12)), 602, both}},
        {"", {"on both radios, other modes", radios(radio("default", 0, 2, kMlo), radio("default2", 0, 12, kMlo)), 602, be}},
        {"", {"no wireless interface", kMloPair, 0, nullptr}},
        {wireless("W1", 1, "home") + wireless("W2", 1, "home") + wireless("Off", 0, ""),
         {"one SSID on two interfaces", kMloPair, 0, nullptr}},
        {wireless("W1", 1, "home", 11) + wireless("W2", 1, "home") + wireless("W3", 1, "work", 8) +
             wireless("W4", 1, "work"),
         {"two SSIDs on two interfaces each", kMloPair, 0, nullptr}},
        {wireless("W1", 1, "home") + wireless("W2", 1, "home") + wireless("W3", 1, "home"),
         {"one SSID on three interfaces", kMloPair, 607, nullptr}},
        {wireless("W1", 1, "home"), {"one SSID on one interface", kMloPair, 607, nullptr}},
        {wireless("W1", 1, "home", 2) + wireless("W2", 1, "home"), {"a weaker security mode", kMloPair, 608, nullptr}},
        {wireless("W1", 1, "home") + wireless("W2", 1, ""), {"an enabled interface without SSID", kMloPair, 606, nullptr}},
        {wireless("W1", 1, "a") + wireless("W2", 1, "b") + wireless("W3", 1, "c") + wireless("W4", 1, "d"),
         {"four SSIDs", kMloPair, 606, nullptr}},
    };
    for (const case_row &r : rows) {
        open_radios(kCountry, r.interfaces);
        check(kRadio, r.check);
    }
}

TEST_F(RadioValidatorTest, DeleteIsAccepted) {
    open_radios(kCountry);
    EXPECT_EQ(mgmtapi_delete(0, kRadio), 0) << messages();
    EXPECT_EQ(mgmtapi_delete(0, kWids), 0) << messages();
}

std::string wids(const std::string &passive, const std::string &active = "") {
    return "<widsd>" + passive + active + "</widsd>";
}
std::string scan(const char *tag, const std::string &start, const std::string &end = "") {
    return "<" + std::string(tag) + "><schedule><non-continuous><daily/><interval>" + el("start", start) +
           (end.empty() ? "" : el("end", end)) + "</interval></non-continuous></schedule></" + tag + ">";
}

TEST_F(RadioValidatorTest, ScanTimes) {
    open_radios("");
    const row rows[] = {
        {"half past seven", wids(scan("passive-schedule", "07:30:00")), 0, nullptr},
        {"the last second of a day", wids(scan("passive-schedule", "23:59:59", "99")), 0, nullptr},
        {"a continuous scan",
         wids("<passive-schedule><schedule><continuous><report-time>x</report-time></continuous></schedule>"
              "</passive-schedule>"),
         0, nullptr},
        {"active scans are not checked", wids("", scan("active-schedule", "7-30-00")), 0, nullptr},
        {"a one-digit hour", wids(scan("passive-schedule", "7:30:000")), 204,
         "The time 7:30:000 is not a valid time of day (hh:mm:ss)."},
        {"minute 60", wids(scan("passive-schedule", "07:60:00")), 204, nullptr},
        {"hour 24", wids(scan("passive-schedule", "24:00:00")), 204, nullptr},
        {"dashes", wids(scan("passive-schedule", "07-30-00")), 204, nullptr},
        {"a second scan", wids(scan("passive-schedule", "07:30:00") + scan("passive-schedule", "07:30")), 204, nullptr},
    };
    for (const row &r : rows) check(kWids, r);
}

}  // namespace
