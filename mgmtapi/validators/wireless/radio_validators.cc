// The appliance's own radios: channels the country allows, each radio in
// its band, multi-link operation on both radios over pairs of interfaces;
// and the times of day of the intrusion-detection scans.
#include "mgmtapi/validators/wireless/radio_validators.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/schedule.h"
#include "mgmtapi/bindings/widsd.h"
#include "mgmtapi/bindings/wireless_radio.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/mgmtapi.h"

namespace validators {

namespace {

// One override serves the whole process, whatever the session; while it is null the platform is
// asked instead.
int (*multi_link_override)() = nullptr;

// Any non-zero answer counts as yes. Where the platform has no text to give, platform_query_int
// turns that into 0, so such a host is treated as not capable and wireless_radio_validate skips
// the multi-link rule.
bool multi_link_capable() {
    return multi_link_override != nullptr ? multi_link_override() != 0 : kit::platform_query_int(32, nullptr) != 0;
}

// NONE leaves a radio free of the band test in channel_rule, though its channel is still looked up
// among the allowed ones.
enum class band_role { NONE, GHZ_2_4, GHZ_5 };
enum { BAND_2_4 = 0, BAND_5 = 1 };

// This set and the one in mode_5 do not overlap and together cover 1 to 12. Modes 0 and above 12
// are in neither, so channel_rule never refuses them by mode. A new mode has to be added to one of
// the two sets before the band test can see it.
bool mode_2_4(int mode) {
    return mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 7 || mode == 9 || mode == 11;
}
bool mode_5(int mode) { return mode == 5 || mode == 6 || mode == 8 || mode == 10 || mode == 12; }

int wrong_band(int session, const char *band) {
    kit::catalogue(session, 602, {band});
    return -1;
}

// Judges one radio in a fixed order: mode 0 passes at once, a missing country specification passes
// before any band test, a failed lookup is refused with 46, then come the band and finally the
// channel itself.
int channel_rule(int session, const Default_Radio_Type &radio, band_role role) {
    if (radio.mode == 0) return 0;
    int *channels = nullptr;
    int count = get_wireless_channel_set(session, radio.mode, &channels);
    if (count == MGMTAPI_NO_COUNTRY_SPEC) return 0;
    // The channels are copied so that the C array can be released here, ahead of the many returns
    // below. A negative count is an error code, so it is turned into an empty range before it
    // reaches the pointer arithmetic.
    std::vector<int> allowed(channels, channels + (count > 0 ? count : 0));
    mgmtapi_free(channels);
    if (count < 0) {
        kit::catalogue(session, 46);
        return -1;
    }
    bool has_band = (radio.presence & DEFAULT_RADIO_TYPE_HAS_BAND) != 0;
    // Any one sign of the other band is enough. For the 2.4 GHz role, channel 36 is refused
    // because 36 > 14, and channel 6 is still refused when the mode is 5. The band field has a say
    // only when its presence bit is set.
    if (role == band_role::GHZ_2_4 && (radio.channel > 14 || mode_5(radio.mode) || (has_band && radio.band == BAND_5)))
        return wrong_band(session, "2.4GHZ");
    // The range starts at 1 so that channel 0 gets through to the test below: channel 11 is
    // refused here, while 0 and 36 go on.
    if (role == band_role::GHZ_5 && ((radio.channel >= 1 && radio.channel <= 31) || mode_2_4(radio.mode) ||
                                     (has_band && radio.band == BAND_2_4)))
        return wrong_band(session, "5GHZ");
    // Channel 0 needs no entry in the allowed set. The test stands after the band rules, so a
    // radio with channel 0 and a mode of the wrong band is still refused.
    if (radio.channel == 0) return 0;
    for (int channel : allowed)
        if (channel == radio.channel) return 0;
    kit::catalogue(session, 46);
    return -1;
}

// Folds a missing radio, a missing field and a stored 0 into the same 0, and any other value into
// 1, so that multi_link_rule can compare the two radios with a plain inequality.
int multi_link_operation(const Wireless_Radio_Type &radios, uint32_t has, const Default_Radio_Type &radio) {
    if (!(radios.presence & has) || !(radio.presence & DEFAULT_RADIO_TYPE_HAS_MULTI_LINK_OPERATION)) return 0;
    return radio.multi_link_operation != 0 ? 1 : 0;
}

int multi_link_refusal(int session, const char *text) {
    kit::error(session, kit::ERR_GENERAL, "%s", text);
    kit::catalogue(session, 602, {"2.4GHZ / 5GHZ"});
    return -1;
}

// Multi-link operation pairs the two radios: each enabled wireless
// interface names an SSID, at most three SSIDs, each on exactly two
// interfaces with a WPA3 or enhanced open security mode.
int ssid_pairs_check(int session) {
    // The filter picks whole interfaces that hold at least one item of type 7, so other kinds of
    // item may come along with them. No result at all passes.
    std::optional<std::string> stored =
        kit::get_for_validation(session, "/profile/interface-list/interface[if-item-list/item/item-type=7]");
    if (!stored) return 0;
    kit::record<Interface_List_Type> list(KIT_BINDING(interface_list), "interface-list");
    auto unreadable = [&] {
        kit::catalogue(session, 606);
        return -1;
    };
    // The query yields interface elements without their parent, so they are wrapped in a list
    // element to give the decoder a single root.
    if (!list.valid() || list.decode("<interface-list>" + *stored + "</interface-list>\n") != 0) return unreadable();
    struct ssid_entry {
        std::string ssid;
        int interfaces;
        int authtype;
    };
    std::vector<ssid_entry> entries;
    for (const Interface_Type *interface : kit::items<Interface_Type>(list->_elemList)) {
        for (const If_Item_List_Type_item *item : kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList)) {
            if (item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF) continue;
            const Wireless_If_Type &wireless = item->choice.u.wireless_if;
            if (wireless.enable != 1) continue;
            if (!(wireless.presence & WIRELESS_IF_TYPE_HAS_SSID) || !kit::has_text(wireless.ssid)) return unreadable();
            ssid_entry *entry = nullptr;
            for (ssid_entry &e : entries)
                if (e.ssid == wireless.ssid.text) entry = &e;
            // A known SSID is counted before the limit is tested, so a second interface still fits
            // when three SSIDs are already held. With SSIDs a, a, b, b the result is two entries
            // of 2; a fourth distinct name is refused with 606.
            if (entry != nullptr) {
                ++entry->interfaces;
                continue;
            }
            if (entries.size() == 3) return unreadable();
            // A missing security mode becomes -1, which is outside the accepted set below and so
            // ends in 608.
            int authtype = (wireless.presence & WIRELESS_IF_TYPE_HAS_AUTHTYPE) ? wireless.authtype : -1;
            entries.push_back({wireless.ssid.text, 1, authtype});
        }
    }
    // Counts are judged for all SSIDs before any security mode. One interface is refused just as
    // three are; with no enabled wireless interface both loops have nothing to do and the check
    // passes.
    for (const ssid_entry &e : entries)
        if (e.interfaces != 2) {
            kit::catalogue(session, 607);
            return -1;
        }
    for (const ssid_entry &e : entries)
        if (e.authtype != 8 && e.authtype != 9 && e.authtype != 11) {
            kit::catalogue(session, 608);
            return -1;
        }
    return 0;
}

// The cheap comparisons come first, so the stored interfaces are read only once both radios have
// the feature on and carry modes 11 and 12, in that order. One radio on and the other absent gives
// 1 against 0 and is refused.
int multi_link_rule(int session, const Wireless_Radio_Type &radios) {
    int first = multi_link_operation(radios, WIRELESS_RADIO_TYPE_HAS_DEFAULT, radios.default_);
    int second = multi_link_operation(radios, WIRELESS_RADIO_TYPE_HAS_DEFAULT2, radios.default2);
    if (first == 0 && second == 0) return 0;
    if (first != second)
        return multi_link_refusal(session, "multi-link operation must be enabled or disabled on both radios.");
    if (radios.default_.mode != 11 || radios.default2.mode != 12)
        return multi_link_refusal(session, "multi-link operation must work with 802.11be mode on both radios.");
    return ssid_pairs_check(session);
}

// "hh:mm:ss" with two digits each, a time of one day.
bool time_of_day(const std::string &text) {
    // The length test comes first, which makes every fixed index below valid.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
    for (size_t i : {0, 1, 3, 4, 6, 7})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    // Two digits make a number: '2' and '3' give 2 * 10 + 3 = 23. So 23:59:59 passes, while
    // 24:00:00 and 12:00:60 do not.
    auto field = [&](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    return field(0) <= 23 && field(3) <= 59 && field(6) <= 59;
}

}  // namespace

void radio_multi_link_capable_override(int (*capable)()) { multi_link_override = capable; }

int wireless_radio_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (xpath == nullptr) return kit::fail(session, "wireless_radio_validate: the XPath is missing");
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "wireless_radio_validate: the wireless radio settings are missing");
    kit::fragment_record<Wireless_Radio_Type> radios(KIT_BINDING(wireless_radio), "wireless-radio", xml, session);
    if (radios.status() != 0) return radios.status();
    // Asked once, because the answer decides two things: whether the multi-link rule runs, and
    // whether the first radio is tied to 2.4 GHz. The second radio is held to 5 GHz either way.
    bool capable = multi_link_capable();
    if (capable && multi_link_rule(session, *radios.get()) != 0) return -1;
    if ((radios->presence & WIRELESS_RADIO_TYPE_HAS_DEFAULT) &&
        channel_rule(session, radios->default_, capable ? band_role::GHZ_2_4 : band_role::NONE) != 0)
        return -1;
    if ((radios->presence & WIRELESS_RADIO_TYPE_HAS_DEFAULT2) &&
        channel_rule(session, radios->default2, band_role::GHZ_5) != 0)
        return -1;
    return 0;
}

int widsd_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (xpath == nullptr) return kit::fail(session, "widsd_validate: the XPath is missing");
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "widsd_validate: the intrusion detection settings are missing");
    const widsd_Config_Type *wids = kit::request_record<widsd_Config_Type>(KIT_BINDING(widsd), "widsd", xml);
    // Declared outside the branch because wids may point into it during the loop below.
    kit::record<widsd_Config_Type> decoded(KIT_BINDING(widsd), "widsd");
    if (wids == nullptr) {
        int status = decoded.valid() ? decoded.decode(std::string(xml)) : -1;
        if (status != 0) {
            kit::error(session, kit::ERR_GENERAL, "Invalide xmlBuf for xml2c!");
            return status;
        }
        wids = decoded.get();
    }
    for (const Schedule_Type *schedule : kit::items<Schedule_Type>(wids->passive_schedule)) {
        // The interval list belongs to the non-continuous member of the union, so the tag must be
        // tested before it is read.
        if (schedule->schedule.tag != SCHEDULE_TYPE_SCHEDULE_TAG_NON_CONTINUOUS) continue;
        for (const Schedule_Interval_Type *interval :
             kit::items<Schedule_Interval_Type>(schedule->schedule.u.non_continuous.interval)) {
            // This has to precede time_of_day, whose std::string parameter cannot be built from a
            // null pointer.
            if (interval->start.text == nullptr) return kit::fail(session, "NULL time pointer");
            if (!time_of_day(interval->start.text)) {
                kit::catalogue(session, 204, {kit::message_text(interval->start.text)});
                return -1;
            }
        }
    }
    return 0;
}

}  // namespace validators

KIT_REGISTER(wireless_radio_validator, kit::register_validator("wireless-radio", validators::wireless_radio_validate))
KIT_REGISTER(widsd_validator, kit::register_validator("widsd", validators::widsd_validate))
