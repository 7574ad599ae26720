// The wireless schemas: radios and country channel sets, the wireless
// controller's settings, access points, policy domains, intrusion detection,
// schedules, SSIDs, hotspots and access-point parameters.
//
// The harness declares its own element for the type under test, so a type
// whose real root is a global element of its file is tested here under
// another root tag; RealRoots decodes and validates the real roots.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/xmlversion.h>
#include <libxml/xmlschemas.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/channel_set_list.h"
#include "mgmtapi/bindings/wireless_radio.h"
#include "mgmtapi/bindings/global_settings.h"
#include "mgmtapi/bindings/ap_list.h"
#include "mgmtapi/bindings/policy_domain_list.h"
#include "mgmtapi/bindings/ap_parameter.h"
#include "mgmtapi/bindings/schedule.h"
#include "mgmtapi/bindings/hotspot_list.h"
#include "mgmtapi/bindings/ssid_list.h"
#include "mgmtapi/bindings/widsd.h"

namespace {

using namespace bindings_test;

// ---- expected texts ---------------------------------------------------------

std::string order_index(const std::string &entry) {
    // `entry` is the refused index in decimal. Members are numbered from 0, so the first index out
    // of bounds equals the member count. The rows use exactly that number: "12" for a radio, "28"
    // for an access point, "51" for an SSID and "16" for the appliance's hotspot. Adding a member
    // to one of these records moves its number.
    return "Element index " + entry + " not within bounds of ASN.1 SET or XSD all type";
}

// ---- layout -----------------------------------------------------------------

// Children side by side without line breaks: input that a decode row reads.
std::string flat(const std::string &tag, const std::vector<std::string> &children) {
    // With no children this gives `<tag></tag>`, not `<tag/>`. The rows that use it have empty
    // elements which come back filled in, so their expected output is built separately with
    // `tree`, whose layout is the one that the encoder writes.
    std::string out = "<" + tag + ">";
    for (const std::string &child : children) out += child;
    return out + "</" + tag + ">";
}

// ---- record helpers ---------------------------------------------------------

std::vector<std::string> texts_of(const mgmt_list &list) {
    // A null node or a null text becomes "<absent>", which keeps it apart from an element that was
    // present but empty. The discovery list of the controller test relies on this: its second
    // address must come back as "" and not as "<absent>".
    std::vector<std::string> out;
    for (const mgmt_text *t : items<mgmt_text>(list)) out.push_back(t && t->text ? t->text : "<absent>");
    return out;
}
// Enumerations are stored as indexes into their table of texts, not as numbers read from the text.
// The days "Mon" and "Sat" therefore give {1, 6}. Each item is dereferenced directly, so the list
// must hold non-null `uint16_t` pointers; use `texts_of` for lists of `mgmt_text`.
std::vector<uint16_t> enums_of(const mgmt_list &list) {
    std::vector<uint16_t> out;
    for (const uint16_t *v : items<uint16_t>(list)) out.push_back(*v);
    return out;
}
// The array is taken by reference so that N is deduced and the whole order is copied, including
// the entries behind the members that were read. Widening to int lets the result compare with a
// `std::vector<int>` literal and print as numbers, not characters, when a comparison fails.
template <size_t N>
std::vector<int> order_of(const uint8_t (&order)[N]) {
    return std::vector<int>(order, order + N);
}
// Sets the text alone. For an optional member the caller must also set its presence bit, or the
// encoder leaves the text out; the schedule row that names its plan "not present" depends on that.
void set_text(mgmt_text &t, const std::string &s) { t.text = heap_text(s); }
// Appends to any list: every generated append adds a node the same way.
void append(mgmt_list &list, void *item) { _mgmtapi_append_cobj(channel_set_list_append, &list, item); }

// Adds nothing to `BindingTest`. A fixture of its own puts the tests below into one suite, so that
// the filter `WirelessTest.*` runs them and nothing else.
class WirelessTest : public BindingTest {};

// ---- radios and the channel sets of a country ------------------------------

const char *const kChannelSetSchema = "wireless/channel-set-list.xsd";
// The path is relative to the schema directory: `file_accepts` puts the source directory and
// "/schema/" in front of it. The channel-set rows run against this file too, while
// `kChannelSetSchema` is used only by `RealRoots`.
const char *const kRadioSchema = "wireless/wireless-radio.xsd";
using Channel_Set = Wireless_Radio_Type_country_info_channel_set_list_channel_set;
using Channel_Set_List = Wireless_Radio_Type_country_info_channel_set_list;
// The three arguments are the prefix of the generated functions, the record type and the root tag
// used in the rows. "country-channels" is a tag for these tests; `RealRoots` decodes the same type
// under "channel-set-list" by passing that tag itself.
const binding_type kChannelSets =
    BINDING_RECORD(channel_set_list, Wireless_Radio_Type_country_info_channel_set_list, "country-channels");
// The root tag of the test. The real one is "wireless-radio", which `RealRoots` passes with the
// same functions.
const binding_type kRadio = BINDING_RECORD(wireless_radio, Wireless_Radio_Type, "radio-settings");
// A count violation is reported under the list's own name followed by "._elemList.count", with the
// number of items as the value. A list without sets therefore gives this name and "0", both as a
// root and when embedded in `country-info`.
const std::string kSetCount = "Wireless_Radio_Type_country_info_channel_set_list._elemList.count";
// The range of `enabled` is reported with the type name of the single set, not of the list around
// it. The decode row and the hand-built row expect the same name, since both directions check the
// range.
const std::string kSetEnabled = "Wireless_Radio_Type_country_info_channel_set_list_channel_set.enabled";

// One `channel-set` element with the children in the order given. That order matters: the decoder
// records it and the encoder repeats it, so rows that expect their input back depend on it.
std::string channel_set(const std::vector<std::string> &children) { return tree("channel-set", children); }
// Wraps finished `channel-set` elements in the test's root tag. The `channel-set-list` inside a
// country is built with `tree` instead, because there the real tag is needed.
std::string channel_sets(const std::vector<std::string> &sets) { return tree("country-channels", sets); }
// The required members of a set and more.
std::string a_set(const std::string &mode, const std::string &band, const std::vector<std::string> &more = {}) {
    // `enabled` is fixed at 1, so rows that need another value, or a missing member, build the set
    // with `channel_set` directly. `more` must not repeat one of the three tags here, because a
    // second occurrence fails the decode with `MGMT_BIND_DUPLICATE`.
    std::vector<std::string> children{el("mode", mode), el("band", band), el("enabled", "1")};
    children.insert(children.end(), more.begin(), more.end());
    return channel_set(children);
}
// Uses EXPECT because the fatal ASSERT macros need a function that returns void. A wrong count is
// recorded as a failure and the function goes on: with no set it returns null, which the caller
// must test, and with several it returns the first.
const Channel_Set *only_set(const void *r) {
    auto sets = items<Channel_Set>(static_cast<const Channel_Set_List *>(r)->_elemList);
    EXPECT_EQ(sets.size(), 1u);
    return sets.empty() ? nullptr : sets[0];
}

// Accepts any mix of `default`, `default2` and `country-info` elements. Each may occur once; the
// row with two `default` radios expects the duplicate status.
std::string radio_settings(const std::vector<std::string> &children) { return tree("radio-settings", children); }
// The 2.4 GHz radio with its required members first, then `more`.
std::string radio(const std::vector<std::string> &more, const std::string &tag = "default") {
    // Channel 6 and mode 2 stand first in schema order, so with `more` in any order the text comes
    // back unchanged. Pass "default2" as the tag for the second radio. Rows that test `channel` or
    // `mode` themselves cannot use this helper, since their own element would be a duplicate.
    std::vector<std::string> children{el("channel", "6"), el("mode", "2")};
    children.insert(children.end(), more.begin(), more.end());
    return tree(tag, children);
}
// `kSame` asks for the input back after decode and encode. `more` must therefore hold values as
// the encoder writes them: an empty element that takes a default does not fit here, because it
// comes back with the default as its text.
binding_row radio_ok(const std::vector<std::string> &more) {
    return {&kRadio, radio_settings({radio(more)}), 0, kSame};
}
// Decoding must stop with `status` and this one text, and nothing is encoded afterwards. `text`
// comes from the helpers for expected texts, for example `constraint` with the member's name and
// value or `not_in_set` with the value alone.
binding_row radio_fails(const std::vector<std::string> &more, int status, const std::string &text) {
    return {&kRadio, radio_settings({radio(more)}), status, kNotEncoded, {text}};
}
// Encode-only: the 2.4 GHz radio present, filled by `fill`.
binding_row radio_writes(std::function<void(Default_Radio_Type &)> fill, int status, const std::string &out_or_error,
                         xsd verdict = xsd::agrees) {
    // `fill` is captured by value because the row keeps this function and calls it after
    // `radio_writes` has returned. It receives a record that is already initialised, so a row
    // changes only what it tests; without changes the radio is written with channel 0 and mode 2.
    auto fill_record = [fill](void *r) {
        auto *settings = static_cast<Wireless_Radio_Type *>(r);
        // Bit 0 of the settings stands for `default`. It has to be set for the radio to be written
        // at all, because optional members go out only when present. The bits set inside `fill`
        // belong to the radio's own `presence`, which is a different word.
        settings->presence |= 1u;
        fill(settings->default_);
    };
    // `out_or_error` has two meanings: with a non-zero status it is the expected error text,
    // otherwise the expected output. `verdict` counts only for the second case; a failing row is
    // built with `xsd::agrees` whatever was passed.
    if (status != 0) return {&kRadio, "", status, kNotEncoded, {out_or_error}, xsd::agrees, fill_record};
    return {&kRadio, "", 0, encodes(out_or_error), {}, verdict, fill_record};
}
// The country with all five of its children. The set list needs at least one set, so one for
// channels 1 to 11 in steps of 1 is included. The text appears under the test root here and under
// the real root in `RealRoots`, which works because it starts at `country-info` and names no root.
const std::string kCountry = tree(
    "country-info", {el("country-name", "United States"), el("country-code", "840"), el("country-alias", "US"),
                     tree("channel-set-list", {a_set("g", "2.4", {el("first-channel", "1"), el("last-channel", "11"),
                                                                  el("increment", "1")})}),
                     tree("avail-channels", {el("channel", "1"), el("channel", "36")})});

TEST_F(WirelessTest, RadiosAndChannelSets) {
    // The eight members from last to first, each with a value other than the one an initialised
    // field would plausibly be confused with: a negative power, a width of 80, a band and a mode
    // that are not first in their tables.
    const std::string full =
        channel_set({el("power", "-3"), el("increment", "4"), el("last-channel", "48"), el("first-channel", "36"),
                     el("enabled", "1"), el("channel-width", "80"), el("band", "5L"), el("mode", "ac")});
    // The channel-set list of a country, also embedded in the radio settings.
    run(kRadioSchema, {
        // Every member, in reverse order: kept in that order; presence bits
        // follow the optional members in schema order.
        {&kChannelSets, channel_sets({full}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // `only_set` has already recorded the failure when it returns null, so the callback
             // just leaves instead of reading through the pointer.
             const Channel_Set *s = only_set(r);
             if (s == nullptr) return;
             // Mode and band are held as table indexes. From the rows here, "b" is 0, "ac" is 4
             // and "be" is 6 for the mode, while "2.4", "5L" and "5H" are 0, 1 and 2 for the band.
             // The channel width below is the plain number 80, because a value set keeps the value
             // itself.
             EXPECT_EQ(s->mode, 4);
             EXPECT_EQ(s->band, 1);
             EXPECT_EQ(s->channel_width, 80);
             EXPECT_EQ(s->enabled, 1);
             EXPECT_EQ(s->first_channel, 36);
             EXPECT_EQ(s->last_channel, 48);
             EXPECT_EQ(s->increment, 4);
             EXPECT_EQ(s->power, -3);
             // Five of the eight members are optional, so all present gives five bits, 0x1f.
             // `mode`, `band` and `enabled` are required and have no bit, which is why a bit
             // number differs from the index in `order`: `first-channel` is member 4 but bit 1.
             EXPECT_EQ(s->presence, 0x1fu);
             // `order` holds member indexes in the sequence in which the elements were read. The
             // input starts with `power`, member 7, and ends with `mode`, member 0. The encoder
             // follows this array, which is how the reversed input comes back reversed.
             EXPECT_EQ(order_of(s->order), (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0}));
         }},
        // The required members alone; sets keep their document order.
        {&kChannelSets, channel_sets({a_set("be", "5H"), a_set("b", "2.4", {el("increment", "1")})}), 0, kSame, {},
         xsd::agrees, {}, [](const void *r) {
             // ASSERT ends the callback when the count is wrong, so the indexing below cannot run
             // past the end of the vector. It is usable here because the lambda returns nothing.
             auto sets = items<Channel_Set>(static_cast<const Channel_Set_List *>(r)->_elemList);
             ASSERT_EQ(sets.size(), 2u);
             // The first set in the document must be the first in the list. "be" comes before "b"
             // in the input although its index is higher, so a list sorted by mode would fail
             // here.
             EXPECT_EQ(sets[0]->mode, 6);
             EXPECT_EQ(sets[0]->band, 2);
             EXPECT_EQ(sets[0]->presence, 0u);
             EXPECT_EQ(sets[1]->mode, 0);
             EXPECT_EQ(sets[1]->band, 0);
             // `increment` is bit 3 among the optional members: the width is bit 0, the first and
             // last channel are bits 1 and 2. A set with the three required members alone, like
             // the one before it, has no bit at all.
             EXPECT_EQ(sets[1]->presence, 1u << 3);
             EXPECT_EQ(sets[1]->increment, 1);
         }},
        // Enumerations compare texts exactly.
        {&kChannelSets, channel_sets({a_set("BE", "5H")}), MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("BE")}},
        {&kChannelSets, channel_sets({a_set("a", "5h")}), MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("5h")}},
        {&kChannelSets, channel_sets({a_set("a", "5")}), MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("5")}},
        // Value sets refuse with -4, the range of `enabled` with -16.
        {&kChannelSets, channel_sets({a_set("a", "5L", {el("increment", "2")})}), MGMT_BIND_NOT_IN_SET, kNotEncoded,
         {not_in_set("2")}},
        {&kChannelSets, channel_sets({a_set("a", "5L", {el("channel-width", "160")})}), MGMT_BIND_NOT_IN_SET,
         kNotEncoded, {not_in_set("160")}},
        {&kChannelSets, channel_sets({a_set("a", "5L", {el("channel-width", "20")}), a_set("n", "5H",
                                                                                         {el("channel-width", "40")})}),
         0, kSame},
        {&kChannelSets, channel_sets({channel_set({el("mode", "a"), el("band", "5L"), el("enabled", "2")})}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint(kSetEnabled, "2")}},
        // No empty-element defaults in a channel set.
        {&kChannelSets, channel_sets({a_set("a", "5L", {"<increment/>"})}), MGMT_BIND_EMPTY_VALUE, kNotEncoded,
         {kNoContent}},
        // At least one set.
        {&kChannelSets, "<country-channels/>", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint(kSetCount, "0")}},
        {&kChannelSets, "<country-channels></country-channels>", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint(kSetCount, "0")}},
        {&kChannelSets, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint(kSetCount, "0")}, xsd::agrees,
         [](void *) {}},
        // A missing required member fails the decode.
        {&kChannelSets, channel_sets({channel_set({el("band", "5L"), el("mode", "a")})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kChannelSets, channel_sets({channel_set({el("mode", "a"), el("mode", "b")})}), MGMT_BIND_DUPLICATE,
         kNotEncoded, {kDuplicate}},
        // Built by hand: written in schema order, optional members only
        // when present, a mode outside the table as "_UNKNOWN_".
        {&kChannelSets, "", 0,
         encodes(channel_sets({channel_set({el("mode", "_UNKNOWN_"), el("band", "5H"), el("enabled", "1"),
                                            el("first-channel", "149")})})),
         {}, xsd::binding_only, [](void *r) {
             // The node starts out initialised with its `order` in schema order. Nothing here
             // touches `order`, and the expected text therefore has `mode`, `band`, `enabled` and
             // `first-channel` in that sequence.
             auto *set = new_record<Channel_Set>(channel_set_init);
             // "be" is the last mode at index 6, so 7 is the first index without a text. The
             // encoder does not fail on it but writes "_UNKNOWN_". The schema has no such value,
             // hence `binding_only` for this row.
             set->mode = 7;
             set->band = 2;
             set->enabled = 1;
             set->first_channel = 149;
             set->last_channel = 165;  // not present: not written
             // Bit 1 is `first-channel`. `last_channel` has a value but no bit, so 165 must not
             // appear in the output.
             set->presence = 1u << 1;
             append(static_cast<Channel_Set_List *>(r)->_elemList, set);
         }},
        {&kChannelSets, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint(kSetEnabled, "2")}, xsd::agrees,
         [](void *r) {
             // `enabled` is required, so the encoder tests it without any presence bit. The valid
             // values are 0 and 1, and 2 must be refused on writing with the same text as on
             // reading.
             auto *set = new_record<Channel_Set>(channel_set_init);
             set->enabled = 2;
             append(static_cast<Channel_Set_List *>(r)->_elemList, set);
         }},
        {&kChannelSets, "", MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("3")}, xsd::agrees, [](void *r) {
             auto *set = new_record<Channel_Set>(channel_set_init);
             set->increment = 3;
             // Without bit 3 the encoder would pass over the increment and the row would succeed.
             // With it, 3 is refused, as 2 is in the decode row; the accepted rows use 1 and 4.
             set->presence = 1u << 3;
             append(static_cast<Channel_Set_List *>(r)->_elemList, set);
         }},

        // The radios.
        // Empty elements take their defaults and are present; the order read
        // is the order written.
        {&kRadio, radio_settings({flat("default", {"<mode/>", "<threshold/>", el("channel", "6")})}), 0,
         encodes(radio_settings({tree("default", {el("mode", "2"), el("threshold", "2346"), el("channel", "6")})})),
         {}, xsd::agrees, {}, [](const void *r) {
             // The radio is embedded in the settings, so it exists whether or not it was read. Bit
             // 0 of the outer `presence` is what tells that a `default` element was there.
             const auto *s = static_cast<const Wireless_Radio_Type *>(r);
             EXPECT_EQ(s->presence, 1u);
             EXPECT_EQ(s->default_.mode, 2);
             EXPECT_EQ(s->default_.threshold, 2346);
             // Only `threshold` counts here, as bit 0 of the radio. `mode` was read too, and took
             // its default of 2, but it is required like `channel` and has no bit. An empty
             // element with a default thus sets its bit like one with text.
             EXPECT_EQ(s->default_.presence, 1u);
             // The members that were read come first, in reading order: `mode` is 1, `threshold` 2
             // and `channel` 0. The members that were not read follow in ascending order, here 3
             // to 11, so the array stays a complete permutation of the twelve members.
             EXPECT_EQ(order_of(s->default_.order), (std::vector<int>{1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
         }},
        {&kRadio, radio_settings({tree("default", {"<channel/>", "<rts-threshold/>", "<sensitivity/>", "<tx-power/>",
                                                   "<channel-width/>", "<extension-channel/>",
                                                   "<vulnerability-mitigation/>", "<multi-link-operation/>",
                                                   "<mode/>"})}),
         0,
         encodes(radio_settings({tree("default", {el("channel", "0"), el("rts-threshold", "2346"),
                                                  el("sensitivity", "0"), el("tx-power", "0"),
                                                  el("channel-width", "0"), el("extension-channel", "0"),
                                                  el("vulnerability-mitigation", "0"),
                                                  el("multi-link-operation", "0"), el("mode", "2")})}))},
        // `region` and `band` have no empty-element default.
        radio_fails({"<region/>"}, MGMT_BIND_EMPTY_VALUE, kNoContent),
        radio_fails({"<band/>"}, MGMT_BIND_NOT_IN_SET, not_in_set("")),
        // Ranges: -16 with the member's name.
        radio_ok({el("sensitivity", "-120"), el("tx-power", "30"), el("channel-width", "2")}),
        radio_ok({el("sensitivity", "100"), el("threshold", "256"), el("rts-threshold", "2346")}),
        {&kRadio, radio_settings({tree("default", {el("channel", "196"), el("mode", "12")})}), 0, kSame},
        {&kRadio, radio_settings({tree("default", {el("channel", "197"), el("mode", "2")})}), MGMT_BIND_CONSTRAINT,
         kNotEncoded, {constraint("Default_Radio_Type.channel", "197")}},
        {&kRadio, radio_settings({tree("default", {el("channel", "1"), el("mode", "13")})}), MGMT_BIND_CONSTRAINT,
         kNotEncoded, {constraint("Default_Radio_Type.mode", "13")}},
        radio_fails({el("sensitivity", "-121")}, MGMT_BIND_CONSTRAINT,
                    constraint("Default_Radio_Type.sensitivity", "-121")),
        radio_fails({el("sensitivity", "101")}, MGMT_BIND_CONSTRAINT,
                    constraint("Default_Radio_Type.sensitivity", "101")),
        radio_fails({el("threshold", "255")}, MGMT_BIND_CONSTRAINT, constraint("Default_Radio_Type.threshold", "255")),
        radio_fails({el("rts-threshold", "2347")}, MGMT_BIND_CONSTRAINT,
                    constraint("Default_Radio_Type.rts_threshold", "2347")),
        radio_fails({el("tx-power", "31")}, MGMT_BIND_CONSTRAINT, constraint("Default_Radio_Type.tx_power", "31")),
        radio_fails({el("channel-width", "3")}, MGMT_BIND_CONSTRAINT,
                    constraint("Default_Radio_Type.channel_width", "3")),
        // Value sets and enumerations: -4 with the value or the text.
        radio_ok({el("region", "840"), el("band", "5"), el("extension-channel", "1")}),
        radio_ok({el("region", "36"), el("band", "2.4")}),
        radio_fails({el("region", "124")}, MGMT_BIND_NOT_IN_SET, not_in_set("124")),
        radio_fails({el("extension-channel", "2")}, MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        radio_fails({el("multi-link-operation", "2")}, MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        radio_fails({el("band", "5G")}, MGMT_BIND_NOT_IN_SET, not_in_set("5G")),
        // Both radios and the country; its channel-set list needs one set.
        {&kRadio, radio_settings({kCountry, radio({el("band", "5")}, "default2"), radio({})}), 0, kSame, {},
         xsd::agrees, {}, [](const void *r) {
             // Three bits, one each for the two radios and the country. The document has the
             // country first, then `default2`, then `default`, and since they are members 2, 1 and
             // 0 the recorded order is the exact reverse of the schema's.
             const auto *s = static_cast<const Wireless_Radio_Type *>(r);
             EXPECT_EQ(s->presence, 7u);
             EXPECT_EQ(order_of(s->order), (std::vector<int>{2, 1, 0}));
             EXPECT_EQ(text_of(s->country_info.country_name), "United States");
             EXPECT_EQ(s->country_info.country_code, 840);
             // The country has five children in the input but a single bit, because the others are
             // required. The code 840 is a plain number, not an index.
             EXPECT_EQ(s->country_info.presence, 1u);
             // The available channels are kept as texts, so they compare with strings. This
             // differs from the channels of an access-point parameter, which are an enumeration
             // held as indexes.
             EXPECT_EQ(texts_of(s->country_info.avail_channels._elemList), (std::vector<std::string>{"1", "36"}));
             EXPECT_EQ(s->country_info.channel_set_list._elemList.count, 1u);
             // The band of a radio has its own table with "2.4" at 0 and "5" at 1. It is not the
             // table of a channel set, where 1 means "5L" and "5" is refused.
             EXPECT_EQ(s->default2.band, 1);
         }},
        {&kRadio, radio_settings({tree("country-info", {el("country-name", "x"), el("country-code", "1"),
                                                        el("country-alias", "x"), "<channel-set-list/>"})}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint(kSetCount, "0")}},
        {&kRadio, radio_settings({tree("country-info", {el("country-name", "x"), el("country-code", ""),
                                                        el("country-alias", "x")})}),
         MGMT_BIND_EMPTY_VALUE, kNotEncoded, {kNoContent}},
        {&kRadio, radio_settings({radio({}), radio({})}), MGMT_BIND_DUPLICATE, kNotEncoded, {kDuplicate}},
        // Built by hand: the required members first, then the present ones.
        radio_writes([](Default_Radio_Type &) {}, 0,
                     radio_settings({tree("default", {el("channel", "0"), el("mode", "2")})})),
        radio_writes(
            [](Default_Radio_Type &d) {
                // Only members with a bit go out: bit 2 is `sensitivity` and bit 3 is `tx_power`.
                // The bits are added with an OR, which leaves any other bit of the record as it
                // was.
                d.sensitivity = -5;
                d.tx_power = 9;
                d.region = 124;  // not present: neither tested nor written
                d.presence |= (1u << 2) | (1u << 3);
            },
            0, radio_settings({tree("default", {el("channel", "0"), el("mode", "2"), el("sensitivity", "-5"),
                                                el("tx-power", "9")})})),
        radio_writes([](Default_Radio_Type &d) { d.channel = 197; }, MGMT_BIND_CONSTRAINT,
                     constraint("Default_Radio_Type.channel", "197")),
        radio_writes(
            [](Default_Radio_Type &d) {
                // One below the lower end of the range, which runs from -120 to 100. The presence
                // bit is needed, because a value without its bit is not tested.
                d.sensitivity = -121;
                d.presence |= 1u << 2;
            },
            MGMT_BIND_CONSTRAINT, constraint("Default_Radio_Type.sensitivity", "-121")),
        radio_writes(
            [](Default_Radio_Type &d) {
                // The same region as in the row above that succeeds. There the bit was missing and
                // 124 was ignored; with bit 4 set the encoder looks at the value and refuses it,
                // since it accepts only its value set, of which the rows use 840 and 36.
                d.region = 124;
                d.presence |= 1u << 4;
            },
            MGMT_BIND_NOT_IN_SET, not_in_set("124")),
        radio_writes(
            [](Default_Radio_Type &d) {
                // One past the last band, which is "5" at index 1. As with the mode of a channel
                // set, an index outside the table is written as "_UNKNOWN_" and not refused, so
                // the schema and the binding disagree on this output.
                d.band = 2;
                d.presence |= 1u << 5;
            },
            0, radio_settings({tree("default", {el("channel", "0"), el("mode", "2"), el("band", "_UNKNOWN_")})}),
            xsd::binding_only),
        radio_writes([](Default_Radio_Type &d) { d.order[0] = 12; }, MGMT_BIND_ORDER_INDEX, order_index("12")),
    });
}

// ---- the wireless controller's settings ------------------------------------

const char *const kGlobalSchema = "wireless/global-settings.xsd";
// The root tag is again one for the tests; `RealRoots` uses "global-settings". The record has 28
// members, of which only `gwc-enabled` is required.
const binding_type kGlobal = BINDING_RECORD(gwc_global_settings, Gwc_Global_Settings, "gwc-settings");
using Deny_Entry = Gwc_Global_Settings_static_deny_mac_acl_mac_entry;
using Allow_Entry = Gwc_Global_Settings_static_allow_mac_acl_mac_entry;

// `gwc-enabled`, then `more`.
std::string gwc(const std::vector<std::string> &more) {
    // The value is 1 while an initialised record holds 0, so a decoder that skipped the element
    // would be noticed. As the first member in schema order it also keeps the text equal to what
    // the encoder writes when `more` follows.
    std::vector<std::string> children{el("gwc-enabled", "1")};
    children.insert(children.end(), more.begin(), more.end());
    return tree("gwc-settings", children);
}
// Checks that the settings come back unchanged. As with the radio, an empty element that takes a
// default value belongs in `gwc_empty`, because its output differs from its input.
binding_row gwc_ok(const std::vector<std::string> &more) { return {&kGlobal, gwc(more), 0, kSame}; }
// Expects one error text. For members of a shared type the text carries that type's name, such as
// `Ip_Type`, and not the name of the settings' member, so pass the name accordingly.
binding_row gwc_fails(const std::vector<std::string> &more, int status, const std::string &text) {
    return {&kGlobal, gwc(more), status, kNotEncoded, {text}};
}
// The element is read empty and must be written with `value`, which shows two things at once: the
// default is taken, and the member counts as present. For `mgmt-vlan-id`, for example,
// `<mgmt-vlan-id/>` turns into the text 4094.
binding_row gwc_empty(const std::string &tag, const std::string &value) {
    return {&kGlobal, flat("gwc-settings", {el("gwc-enabled", "1"), "<" + tag + "/>"}), 0,
            encodes(gwc({el(tag, value)}))};
}
// The record passed to `fill` is the root itself, so no outer presence bit has to be set as it is
// for a radio. Left untouched it is written with `gwc-enabled` 0 and nothing else. `out_or_error`
// is an error text when `status` is non-zero, otherwise the output.
binding_row gwc_writes(std::function<void(Gwc_Global_Settings &)> fill, int status, const std::string &out_or_error,
                       xsd verdict = xsd::agrees) {
    auto fill_record = [fill](void *r) { fill(*static_cast<Gwc_Global_Settings *>(r)); };
    if (status != 0) return {&kGlobal, "", status, kNotEncoded, {out_or_error}, xsd::agrees, fill_record};
    return {&kGlobal, "", 0, encodes(out_or_error), {}, verdict, fill_record};
}
// An empty `name` leaves the element out; it does not produce an empty `name` element. The row
// that expects the error of an empty name therefore builds its entry with `tree`.
std::string mac_entry(const std::string &mac, const std::string &name = "") {
    if (name.empty()) return tree("mac-entry", {el("mac-address", mac)});
    return tree("mac-entry", {el("name", name), el("mac-address", mac)});
}

TEST_F(WirelessTest, ControllerSettings) {
    // The members from last to first. Several values sit at a limit: the passphrase is "+enc+"
    // with 187 more characters, 5 + 187 = 192, the longest that passes, and a later row shows 193
    // refused. The discovery list holds an empty address, which the type accepts.
    const std::string every = tree(
        "gwc-settings",
        {tree("static-allow-mac-acl", {mac_entry("00:00:00:00:00:02", "printer")}),
         tree("static-deny-mac-acl", {mac_entry("00:00:00:00:00:01")}), el("airdiscover-enable", "1"),
         el("automesh-enable", "1"), el("airdeploy-enable", "1"), el("bridge-lans-enable", "1"),
         tree("discovery-list", {el("ip", "10.0.0.1"), el("ip", "")}), el("disable-discovery", "1"),
         el("mgmt-vlan-id", "1"), el("mgmt-vlan-enable", "1"), el("country-code", "-1"),
         el("scheduled-restart-action", "Reboot WAP"),
         tree("scheduled-restart", {el("minute", "59"), el("hour", "23"), el("day", "0"), el("enabled", "1")}),
         el("scan-interval", "-4"), el("enable-auto-deploy", "1"), el("alarm-rogue-ap", "0"),
         el("alarm-ap-offline", "1"), el("enable-ssh", "1"), el("disable-trust", "1"),
         el("global-passphrase", "+enc+" + repeat("x", 187)), el("enable-global-passphrase", "1"),
         el("enable-interval-statistics-logging", "0"), el("enable-association-log-events", "1"),
         el("dns-server", "10.0.0.53"), el("syslog-server", "10.0.0.9"), el("enable-syslog-server", "1"),
         el("auto-firmware-update", "0"), el("gwc-enabled", "1")});
    run(kGlobalSchema, {
        // `gwc-enabled` alone: every optional bit clear.
        {&kGlobal, gwc({}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // Shows the difference between a value and its presence. The members were not in the
             // input, so no bit is set, yet the fields hold their initial values and can be read
             // without testing the bit first.
             const auto *g = static_cast<const Gwc_Global_Settings *>(r);
             EXPECT_EQ(g->presence, 0u);
             EXPECT_EQ(g->gwc_enabled, 1);
             EXPECT_EQ(g->auto_firmware_update, 1);
             EXPECT_EQ(g->country_code, 840);
             // Initialisation reaches into the embedded record as well: the restart's day is 7
             // even though no `scheduled-restart` element was read.
             EXPECT_EQ(g->scheduled_restart.day, 7);
         }},
        // Every member, in reverse order.
        {&kGlobal, every, 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *g = static_cast<const Gwc_Global_Settings *>(r);
             // 28 members less the required `gwc-enabled` leaves 27 bits, so all present is 2 to
             // the power of 27, less one. A new optional member changes this number, the index
             // below and the bits of the members behind it.
             EXPECT_EQ(g->presence, (1u << 27) - 1);
             // `static-allow-mac-acl` is the last member and the first in the input. It is member
             // 27 but bit 26, because the one required member before it has an index and no bit.
             EXPECT_EQ(g->order[0], 27);
             EXPECT_EQ(g->scan_interval, -4);
             EXPECT_EQ(g->scheduled_restart.hour, 23);
             // Index 0 is "Reboot WAP", a value that an initialised field could hold as well. The
             // row for "Restart Wireless" checks index 1, so together they show that the text is
             // really looked up.
             EXPECT_EQ(g->scheduled_restart_action, 0);
             EXPECT_EQ(texts_of(g->discovery_list._elemList), (std::vector<std::string>{"10.0.0.1", ""}));
             // The allow list and the deny list have separate entry types, so the cast in `items`
             // must match the list. Here the entry carries a name, which the entry of the deny
             // list in the same input does not.
             auto allowed = items<Allow_Entry>(g->static_allow_mac_acl._elemList);
             ASSERT_EQ(allowed.size(), 1u);
             EXPECT_EQ(text_of(allowed[0]->name), "printer");
         }},
        // Empty elements with a default, and one without.
        gwc_empty("auto-firmware-update", "1"),
        gwc_empty("enable-interval-statistics-logging", "1"),
        gwc_empty("country-code", "840"),
        gwc_empty("scan-interval", "4"),
        gwc_empty("mgmt-vlan-id", "4094"),
        gwc_empty("airdiscover-enable", "0"),
        {&kGlobal, "<gwc-settings><gwc-enabled/></gwc-settings>", 0, encodes(tree("gwc-settings",
                                                                                  {el("gwc-enabled", "0")}))},
        gwc_fails({"<alarm-ap-offline/>"}, MGMT_BIND_EMPTY_VALUE, kNoContent),
        gwc_fails({"<alarm-rogue-ap/>"}, MGMT_BIND_EMPTY_VALUE, kNoContent),
        gwc_fails({"<scheduled-restart-action/>"}, MGMT_BIND_NOT_IN_SET, not_in_set("")),
        // The VLAN's range, the restart action's texts.
        gwc_ok({el("mgmt-vlan-id", "4094")}),
        gwc_fails({el("mgmt-vlan-id", "0")}, MGMT_BIND_CONSTRAINT, constraint("Gwc_Global_Settings.mgmt_vlan_id", "0")),
        gwc_fails({el("mgmt-vlan-id", "4095")}, MGMT_BIND_CONSTRAINT,
                  constraint("Gwc_Global_Settings.mgmt_vlan_id", "4095")),
        {&kGlobal, gwc({el("scheduled-restart-action", "Restart Wireless")}), 0, kSame, {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const Gwc_Global_Settings *>(r)->scheduled_restart_action, 1); }},
        gwc_fails({el("scheduled-restart-action", "Reboot wap")}, MGMT_BIND_NOT_IN_SET, not_in_set("Reboot wap")),
        gwc_fails({el("disable-trust", "2")}, MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        // The shared types keep their names; the passphrase is never shown.
        gwc_fails({el("global-passphrase", repeat("p", 193))}, MGMT_BIND_CONSTRAINT,
                  secret_constraint("Encrypt_String_192_Type")),
        gwc_fails({el("dns-server", "10.0.0")}, MGMT_BIND_PATTERN, pattern("Ip_Type", "10.0.0")),
        gwc_fails({tree("discovery-list", {el("ip", "1.1.1.1"), el("ip", "1.1.1.1.1")})}, MGMT_BIND_PATTERN,
                  pattern("Ip_Type", "1.1.1.1.1")),
        // The scheduled restart is the global settings' record.
        {&kGlobal, gwc({tree("scheduled-restart", {el("hour", "3")})}), 0, kSame, {}, xsd::agrees, {},
         [](const void *r) {
             // Only the hour was given. The day stays at its initial 7 and the minute at 0, and
             // the single bit, bit 2, is that of the hour. None of the members is required, so an
             // empty `scheduled-restart` is accepted too.
             const Auto_Reboot_Type &a = static_cast<const Gwc_Global_Settings *>(r)->scheduled_restart;
             EXPECT_EQ(a.day, 7);
             EXPECT_EQ(a.hour, 3);
             EXPECT_EQ(a.minute, 0);
             EXPECT_EQ(a.presence, 1u << 2);
         }},
        gwc_ok({"<scheduled-restart/>"}),
        gwc_fails({tree("scheduled-restart", {el("hour", "24")})}, MGMT_BIND_CONSTRAINT,
                  constraint("Auto_Reboot_Type.hour", "24")),
        // MAC lists: entries in document order, `name` only when given.
        {&kGlobal,
         gwc({tree("static-deny-mac-acl", {mac_entry("00:00:00:00:00:01", "a"), mac_entry("00:00:00:00:00:02"),
                                           tree("mac-entry", {el("mac-address", "00:00:00:00:00:03"),
                                                              el("name", "c")})})}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *g = static_cast<const Gwc_Global_Settings *>(r);
             // Three forms of an entry: name first, no name, and name last. The cast uses the deny
             // list's own entry type.
             auto denied = items<Deny_Entry>(g->static_deny_mac_acl._elemList);
             ASSERT_EQ(denied.size(), 3u);
             EXPECT_EQ(text_of(denied[1]->mac_address), "00:00:00:00:00:02");
             // `name` is the one optional member of an entry and so bit 0; `mac-address` is
             // required and has none. Without a name the word is 0.
             EXPECT_EQ(denied[1]->presence, 0u);
             EXPECT_EQ(denied[2]->presence, 1u);
             // `name` is member 0 and `mac-address` member 1. The third entry has the address
             // first, which gives {1, 0}, and each entry keeps its own order independently of its
             // neighbours.
             EXPECT_EQ(order_of(denied[2]->order), (std::vector<int>{1, 0}));
         }},
        gwc_ok({"<static-allow-mac-acl/>", "<discovery-list/>"}),
        gwc_fails({tree("static-allow-mac-acl", {mac_entry(repeat("0", 18))})}, MGMT_BIND_CONSTRAINT,
                  constraint("Mac_Address_Type", repeat("0", 18))),
        gwc_fails({tree("static-deny-mac-acl", {tree("mac-entry", {el("name", ""), el("mac-address", "m")})})},
                  MGMT_BIND_CONSTRAINT, constraint("Name_Type", "")),
        {&kGlobal, gwc({tree("static-deny-mac-acl", {tree("mac-entry", {el("name", "n")})})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // Built by hand.
        gwc_writes([](Gwc_Global_Settings &) {}, 0, tree("gwc-settings", {el("gwc-enabled", "0")})),
        gwc_writes(
            [](Gwc_Global_Settings &g) {
                // Index 1 is written as "Restart Wireless", and bit 15 makes it present. The VLAN
                // number 0 below would be out of range, but without its bit the encoder does not
                // look at it.
                g.scheduled_restart_action = 1;
                g.mgmt_vlan_id = 0;  // not present: neither tested nor written
                g.presence |= 1u << 15;
            },
            0, tree("gwc-settings", {el("gwc-enabled", "0"), el("scheduled-restart-action", "Restart Wireless")})),
        gwc_writes(
            [](Gwc_Global_Settings &g) {
                // The table ends at index 1, so 2 has no text and becomes "_UNKNOWN_". The schema
                // does not list that text, which is why the row is marked `binding_only`.
                g.scheduled_restart_action = 2;
                g.presence |= 1u << 15;
            },
            0, tree("gwc-settings", {el("gwc-enabled", "0"), el("scheduled-restart-action", "_UNKNOWN_")}),
            xsd::binding_only),
        gwc_writes(
            [](Gwc_Global_Settings &g) {
                // The counterpart of the row above that leaves the VLAN absent: the same 0, now
                // with bit 18, has to be refused because the range starts at 1.
                g.mgmt_vlan_id = 0;
                g.presence |= 1u << 18;
            },
            MGMT_BIND_CONSTRAINT, constraint("Gwc_Global_Settings.mgmt_vlan_id", "0")),
        gwc_writes(
            [](Gwc_Global_Settings &g) {
                // The entry must come from the allow list's own init function, since the deny list
                // has a separate entry type. Its `presence` stays 0, so only the address is
                // written, the form that `mac_entry` gives without a name.
                auto *entry = new_record<Allow_Entry>(static_allow_mac_entry_init);
                set_text(entry->mac_address, "00:00:00:00:00:09");
                append(g.static_allow_mac_acl._elemList, entry);
                // Appending to the list does not mark it present. Bit 26 does, and without it the
                // entry would not be written.
                g.presence |= 1u << 26;
            },
            0, tree("gwc-settings", {el("gwc-enabled", "0"),
                                     tree("static-allow-mac-acl", {mac_entry("00:00:00:00:00:09")})})),
        gwc_writes([](Gwc_Global_Settings &g) { g.gwc_enabled = 2; }, MGMT_BIND_NOT_IN_SET, not_in_set("2")),
    });
}

// ---- access points -----------------------------------------------------------

const char *const kApSchema = "wireless/ap-list.xsd";
// A single access point, tested under "access-point". Inside the list the same type appears with
// the tag "ap", so rows for the list wrap `ap_children` in that tag and do not use `access_point`.
const binding_type kAp = BINDING_RECORD(gwc_ap, Ap_Type, "access-point");
// The list may be empty: `<access-points/>` and the form with separate start and end tags both
// decode, and both are written as the short form. Channel sets differ, as their list needs at
// least one item.
const binding_type kApList = BINDING_RECORD(gwc_ap_list, Ap_List_Type, "access-points");
// 13 characters, the length that a serial must have. Rows with 14 and 10 characters are refused
// for an access point, and 12 for the entry of a policy domain. The length is the rule; the row
// with 13 characters of several bytes shows that the letters are free.
const std::string kSerial = "QV12345678901";

// The required members, then `more`.
std::vector<std::string> ap_children(const std::vector<std::string> &more, const std::string &serial = kSerial) {
    // The four required members in schema order. `intf-type` is 2, which is also the value of an
    // initialised record, so hand-built rows that leave it alone can compare with `access_point`.
    // Only the serial can be replaced; rows for other values of these members list the children
    // themselves.
    std::vector<std::string> children{el("name", "lobby"), el("model", "7"), el("serial", serial),
                                      el("intf-type", "2")};
    children.insert(children.end(), more.begin(), more.end());
    return children;
}
// The text for `kAp` in the encoder's layout. Decode rows use it as input and hand-built rows as
// expected output, so both directions are measured against the same words.
std::string access_point(const std::vector<std::string> &more) { return tree("access-point", ap_children(more)); }
// Used for the valid ends of the ranges, for example -85 for `steering-rssi-thresh`. The values
// just outside, such as -86, are in `ap_fails` rows.
binding_row ap_ok(const std::vector<std::string> &more) { return {&kAp, access_point(more), 0, kSame}; }
// `more` comes after four valid members, so the error can only stem from `more`. The texts name
// the record's field with underscores, `Ap_Type.mgmt_vlan_id` for the element `mgmt-vlan-id`.
binding_row ap_fails(const std::vector<std::string> &more, int status, const std::string &text) {
    return {&kAp, access_point(more), status, kNotEncoded, {text}};
}
// Encode-only: name, model and serial set on the initialised record.
binding_row ap_writes(std::function<void(Ap_Type &)> fill, int status, const std::string &out_or_error) {
    // The common values are set before `fill` runs, so that a change made by the row wins; the row
    // with the serial "QV1" depends on that. The values match `ap_children`, which lets rows
    // compare with `access_point`.
    auto fill_record = [fill](void *r) {
        auto *ap = static_cast<Ap_Type *>(r);
        set_text(ap->name, "lobby");
        ap->model = 7;
        set_text(ap->serial, kSerial);
        fill(*ap);
    };
    // Unlike the radio's helper this one has no verdict parameter: its rows build no text that the
    // schema would refuse, so `xsd::agrees` holds for both forms.
    if (status != 0) return {&kAp, "", status, kNotEncoded, {out_or_error}, xsd::agrees, fill_record};
    return {&kAp, "", 0, encodes(out_or_error), {}, xsd::agrees, fill_record};
}
// Mode 8 is the highest accepted, as a later row shows 9 refused, and the channel is negative to
// check the sign. The text is at namespace scope because `AccessPoints` uses it twice and
// `RealRoots` once more.
const std::string kRadio1 = tree("radio1", {el("band-class", "1"), el("mode", "8"), el("channel-ht-mode", "4"),
                                            el("extension-channel", "0"), el("channel", "-1"), el("rate", "38")});

TEST_F(WirelessTest, AccessPoints) {
    // All 28 members from last to first. `radio2` leaves out its rate, so an incomplete radio is
    // covered next to the complete one. The password is 5 + 187 = 192 characters and the location
    // 255, both the longest that pass.
    const std::string every = tree(
        "access-point",
        {el("mgmt-vlan-id", "4094"), el("mgmt-vlan-enable", "1"), el("fast-handover-thresh", "-100"),
         el("fast-handover", "1"), el("band-steering", "1"), el("roam-init-thresh-packets", "500"),
         el("roam-init-thresh-int", "900"), el("steering-blackout-period", "60"), el("steering-attempts-thresh", "5"),
         el("steering-rssi-thresh", "-60"), el("stealth-leds", "1"), el("syslog-server", "10.0.0.9"),
         el("enable-syslog-server", "1"), el("disable-dfs", "1"), el("outdoor-only", "1"), el("ap-client", "0"),
         el("ap-relay", "1"), kRadio1, tree("radio2", {el("band-class", "0"), el("mode", "0"),
                                                       el("channel-ht-mode", "0"), el("extension-channel", "1"),
                                                       el("channel", "36")}),
         el("password", "+enc+" + repeat("x", 187)), el("location", chars(255)), el("gateway", "10.0.0.1"),
         el("netmask", "255.255.255.0"), el("ip", "10.0.0.2"), el("intf-type", "1"), el("serial", kSerial),
         el("model", "-2"), el("name", "lobby")});
    run(kApSchema, {
        // The required members alone, no presence bit.
        {&kAp, access_point({}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             EXPECT_EQ(static_cast<const Ap_Type *>(r)->presence, 0u);
         }},
        // Every member, in reverse order: written back in that order, signed
        // members with their sign.
        {&kAp, every, 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *ap = static_cast<const Ap_Type *>(r);
             // 28 members less the four required ones, `name`, `model`, `serial` and `intf-type`,
             // leaves 24 bits. An optional member's bit is its index less 4: `mgmt-vlan-id` is
             // member 27 and bit 23.
             EXPECT_EQ(ap->presence, (1u << 24) - 1);
             EXPECT_EQ(ap->order[0], 27);
             EXPECT_EQ(ap->order[27], 0);
             EXPECT_EQ(ap->netmask, 24);
             EXPECT_EQ(ap->model, -2);
             EXPECT_EQ(ap->steering_rssi_thresh, -60);
             // Each radio is a record of its own within the access point. `radio1` and `radio2`
             // carry different channels here, so that values decoded into the wrong one would
             // show.
             EXPECT_EQ(ap->radio1.mode, 8);
             EXPECT_EQ(ap->radio1.channel, -1);
             EXPECT_EQ(ap->radio2.channel, 36);
         }},
        // The serial counts characters: 13 of several bytes are accepted.
        {&kAp, tree("access-point", ap_children({}, chars(13))), 0, kSame},
        {&kAp, tree("access-point", ap_children({}, "QV123456789012")), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Ap_Type.serial", "QV123456789012")}},
        {&kAp, tree("access-point", ap_children({}, "QV12345678")), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Ap_Type.serial", "QV12345678")}},
        // Empty elements with a default.
        {&kAp, flat("access-point", {el("name", "lobby"), el("model", "7"), el("serial", kSerial), "<intf-type/>",
                                     "<steering-rssi-thresh/>", "<fast-handover-thresh/>", "<mgmt-vlan-id/>",
                                     "<steering-attempts-thresh/>", "<steering-blackout-period/>",
                                     "<roam-init-thresh-int/>", "<roam-init-thresh-packets/>", "<ap-relay/>"}),
         0,
         encodes(access_point({el("steering-rssi-thresh", "-70"), el("fast-handover-thresh", "-85"),
                               el("mgmt-vlan-id", "4094"), el("steering-attempts-thresh", "2"),
                               el("steering-blackout-period", "15"), el("roam-init-thresh-int", "10"),
                               el("roam-init-thresh-packets", "5"), el("ap-relay", "0")}))},
        {&kAp, flat("access-point", {el("name", "lobby"), "<model/>", el("serial", kSerial)}), MGMT_BIND_EMPTY_VALUE,
         kNotEncoded, {kNoContent}},
        // Ranges, at both ends.
        ap_ok({el("steering-rssi-thresh", "-85"), el("steering-attempts-thresh", "1"),
               el("steering-blackout-period", "10"), el("roam-init-thresh-int", "5"),
               el("roam-init-thresh-packets", "5"), el("fast-handover-thresh", "-60"), el("mgmt-vlan-id", "1")}),
        ap_fails({el("steering-rssi-thresh", "-59")}, MGMT_BIND_CONSTRAINT,
                 constraint("Ap_Type.steering_rssi_thresh", "-59")),
        ap_fails({el("steering-rssi-thresh", "-86")}, MGMT_BIND_CONSTRAINT,
                 constraint("Ap_Type.steering_rssi_thresh", "-86")),
        ap_fails({el("steering-attempts-thresh", "0")}, MGMT_BIND_CONSTRAINT,
                 constraint("Ap_Type.steering_attempts_thresh", "0")),
        ap_fails({el("steering-attempts-thresh", "6")}, MGMT_BIND_CONSTRAINT,
                 constraint("Ap_Type.steering_attempts_thresh", "6")),
        ap_fails({el("steering-blackout-period", "9")}, MGMT_BIND_CONSTRAINT,
                 constraint("Ap_Type.steering_blackout_period", "9")),
        ap_fails({el("steering-blackout-period", "61")}, MGMT_BIND_CONSTRAINT,
                 constraint("Ap_Type.steering_blackout_period", "61")),
        ap_fails({el("roam-init-thresh-int", "901")}, MGMT_BIND_CONSTRAINT,
                 constraint("Ap_Type.roam_init_thresh_int", "901")),
        ap_fails({el("roam-init-thresh-packets", "4")}, MGMT_BIND_CONSTRAINT,
                 constraint("Ap_Type.roam_init_thresh_packets", "4")),
        ap_fails({el("roam-init-thresh-packets", "501")}, MGMT_BIND_CONSTRAINT,
                 constraint("Ap_Type.roam_init_thresh_packets", "501")),
        ap_fails({el("fast-handover-thresh", "-101")}, MGMT_BIND_CONSTRAINT,
                 constraint("Ap_Type.fast_handover_thresh", "-101")),
        ap_fails({el("fast-handover-thresh", "-59")}, MGMT_BIND_CONSTRAINT,
                 constraint("Ap_Type.fast_handover_thresh", "-59")),
        ap_fails({el("mgmt-vlan-id", "0")}, MGMT_BIND_CONSTRAINT, constraint("Ap_Type.mgmt_vlan_id", "0")),
        ap_fails({el("mgmt-vlan-id", "4095")}, MGMT_BIND_CONSTRAINT, constraint("Ap_Type.mgmt_vlan_id", "4095")),
        {&kAp, tree("access-point", {el("name", "lobby"), el("model", "7"), el("serial", kSerial),
                                     el("intf-type", "0")}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Ap_Type.intf_type", "0")}},
        {&kAp, tree("access-point", {el("name", "lobby"), el("model", "7"), el("serial", kSerial),
                                     el("intf-type", "3")}),
         MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Ap_Type.intf_type", "3")}},
        // The shared types keep their own names; the password is never shown.
        {&kAp, tree("access-point", {el("name", ""), el("model", "7"), el("serial", kSerial)}), MGMT_BIND_CONSTRAINT,
         kNotEncoded, {constraint("Name_Type", "")}},
        ap_fails({el("password", repeat("p", 193))}, MGMT_BIND_CONSTRAINT, secret_constraint("Encrypt_String_192_Type")),
        ap_fails({el("location", chars(256))}, MGMT_BIND_CONSTRAINT, constraint("String_255_Type", chars(256))),
        ap_fails({el("netmask", "255.0.255.0")}, MGMT_BIND_NOT_IN_SET, not_in_set("255.0.255.0")),
        ap_fails({el("syslog-server", "10.0.0.256")}, MGMT_BIND_PATTERN, pattern("Ip_Type", "10.0.0.256")),
        ap_fails({el("ap-client", "2")}, MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        ap_fails({tree("radio1", {el("mode", "9")})}, MGMT_BIND_CONSTRAINT, constraint("Radio_Type.mode", "9")),
        // A radio of empty elements holds the radio defaults.
        {&kAp, access_point({flat("radio2", {"<band-class/>", "<mode/>", "<channel-ht-mode/>",
                                             "<extension-channel/>", "<channel/>"})}),
         0,
         encodes(access_point({tree("radio2", {el("band-class", "2"), el("mode", "0"), el("channel-ht-mode", "2"),
                                               el("extension-channel", "1"), el("channel", "0")})}))},
        // Built by hand: name, model, serial and the default `intf-type`.
        ap_writes([](Ap_Type &) {}, 0, access_point({})),
        ap_writes(
            [](Ap_Type &ap) {
                // -70 is a valid threshold, so the missing bit alone keeps it out of the output.
                // Only the password has its bit, bit 4: it is member 8, behind four required
                // members.
                ap.steering_rssi_thresh = -70;  // not present: not written
                ap.password.text = heap_text("secret");
                ap.presence |= 1u << 4;
            },
            0, access_point({el("password", "secret")})),
        ap_writes([](Ap_Type &ap) { set_text(ap.serial, "QV1"); }, MGMT_BIND_CONSTRAINT,
                  constraint("Ap_Type.serial", "QV1")),
        ap_writes(
            [](Ap_Type &ap) {
                // 0 is below the range of 1 to 4094. The presence bit 23 is what makes the encoder
                // test it, and the error has the same text as the one for the decoded 0.
                ap.mgmt_vlan_id = 0;
                ap.presence |= 1u << 23;
            },
            MGMT_BIND_CONSTRAINT, constraint("Ap_Type.mgmt_vlan_id", "0")),
        ap_writes([](Ap_Type &ap) { ap.order[3] = 28; }, MGMT_BIND_ORDER_INDEX, order_index("28")),

        // The list: empty, or access points in document order.
        {&kApList, "<access-points/>", 0, kSame},
        {&kApList, "<access-points></access-points>", 0, encodes("<access-points/>")},
        {&kApList, tree("access-points", {tree("ap", ap_children({})), tree("ap", ap_children({kRadio1}))}), 0,
         kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto aps = items<Ap_Type>(static_cast<const Ap_List_Type *>(r)->_elemList);
             ASSERT_EQ(aps.size(), 2u);
             // The second access point has `radio1` and nothing else optional. It is member 9,
             // which gives bit 5 after the four required members.
             EXPECT_EQ(aps[1]->presence, 1u << 5);
         }},
        {&kApList, tree("access-points", {tree("ap", ap_children({}, "short"))}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Ap_Type.serial", "short")}},
    });
}

// ---- policy domains and intrusion detection ---------------------------------

const char *const kDomainSchema = "wireless/policy-domain-list.xsd";
const char *const kWidsdSchema = "wireless/widsd.xsd";
// The root "domain" is for the tests. In the list, and as a real root, the tag is "policy-domain".
const binding_type kDomain = BINDING_RECORD(policy_domain, Policy_Domain_Type, "domain");
// Like the access points, the list of domains may be empty, so `<domains/>` is valid input and
// comes back unchanged.
const binding_type kDomainList = BINDING_RECORD(policy_domain_list, Policy_Domain_List_Type, "domains");
// All members of this record are optional or repeated, so `<wids/>` alone is a complete document
// and decodes to the initialised record.
const binding_type kWidsd = BINDING_RECORD(widsd, widsd_Config_Type, "wids");

// An entry that refers to an access point by its serial and to one of its radios. The serial must
// have 13 characters here too, but the error names this entry's type. The radio is plain text: the
// rows use "r" as well as "radio1".
std::string domain_ap(const std::string &serial, const std::string &radio) {
    return tree("ap", {el("ap-serial", serial), el("ap-radio", radio)});
}

// The smallest entry, with a name only. The type is the one that `AccessPointParameters` tests in
// full.
std::string trusted_ap(const std::string &name) { return tree("trusted-AP", {el("name", name)}); }
// The smallest complete schedule: the choice `continuous` with one report time, since an empty
// `continuous` is refused. It starts at the tag `schedule` and so fits into each element of the
// schedule type, whatever that element is called.
const std::string kContinuous = tree("schedule", {tree("continuous", {el("report-time", "08:00")})});

TEST_F(WirelessTest, PolicyDomainsAndIntrusionDetection) {
    run(kDomainSchema, {
        {&kDomain, tree("domain", {el("ssid-name", "")}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *d = static_cast<const Policy_Domain_Type *>(r);
             // Required means that the element must be there, not that it has text. The name may
             // be empty, and its upper limit is 32 characters, as the two rows after this one
             // show.
             EXPECT_EQ(text_of(d->ssid_name), "");
             EXPECT_EQ(d->presence, 0u);
         }},
        {&kDomain, tree("domain", {el("ssid-name", chars(32))}), 0, kSame},
        {&kDomain, tree("domain", {el("ssid-name", chars(33))}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Policy_Domain_Type.ssid_name", chars(33))}},
        // Radios by serial, each entry's members in the order read.
        {&kDomain,
         tree("domain", {tree("ap-list", {domain_ap(kSerial, "radio1"),
                                          tree("ap", {el("ap-radio", "radio2"), el("ap-serial", kSerial)})}),
                         el("ssid-name", "guests")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // `ap-list` is the only optional member, hence bit 0, and it is member 1 behind
             // `ssid-name`. It stands first in the input, which gives {1, 0}.
             const auto *d = static_cast<const Policy_Domain_Type *>(r);
             EXPECT_EQ(d->presence, 1u);
             EXPECT_EQ(order_of(d->order), (std::vector<int>{1, 0}));
             auto aps = items<Policy_Domain_Type_ap_list_ap>(d->ap_list._elemList);
             ASSERT_EQ(aps.size(), 2u);
             EXPECT_EQ(text_of(aps[1]->ap_radio), "radio2");
             // The order is kept for each entry separately. The second one has the radio before
             // the serial, while the first one has them in schema order.
             EXPECT_EQ(order_of(aps[1]->order), (std::vector<int>{1, 0}));
         }},
        {&kDomain, tree("domain", {el("ssid-name", "g"), tree("ap-list", {domain_ap("QV1234567890", "r")})}),
         MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Policy_Domain_Type_ap_list_ap.ap_serial", "QV1234567890")}},
        {&kDomain, tree("domain", {el("ssid-name", "g"), "<ap-list/>"}), 0, kSame},
        {&kDomain, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Policy_Domain_Type.ssid_name", chars(33))},
         xsd::agrees, [](void *r) { set_text(static_cast<Policy_Domain_Type *>(r)->ssid_name, chars(33)); }},
        {&kDomain, "", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Policy_Domain_Type_ap_list_ap.ap_serial", "QV1")}, xsd::agrees, [](void *r) {
             auto *d = static_cast<Policy_Domain_Type *>(r);
             // The name gets a valid value so that the serial is the only thing wrong with the
             // record. The error must then come from the entry inside the list and carry the
             // entry's type name.
             set_text(d->ssid_name, "g");
             auto *ap = new_record<Policy_Domain_Type_ap_list_ap>(policy_domain_ap_init);
             set_text(ap->ap_serial, "QV1");
             set_text(ap->ap_radio, "r");
             append(d->ap_list._elemList, ap);
             // The list is looked at only when its bit is set. Without this the short serial would
             // go unnoticed and the encode would succeed with the name alone.
             d->presence |= 1u;
         }},
        {&kDomainList, "<domains/>", 0, kSame},
        {&kDomainList,
         tree("domains", {tree("policy-domain", {el("ssid-name", "a")}),
                          tree("policy-domain",
                               {el("ssid-name", "b"), tree("ap-list", {domain_ap(kSerial, "r")})})}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // The domains have to come back in document order; the second is the one with the
             // access-point list, so both forms pass through the list in one document.
             auto domains = items<Policy_Domain_Type>(static_cast<const Policy_Domain_List_Type *>(r)->_elemList);
             ASSERT_EQ(domains.size(), 2u);
             EXPECT_EQ(text_of(domains[1]->ssid_name), "b");
         }},
    });
    run(kWidsdSchema, {
        // An empty element is the initialised record.
        {&kWidsd, "<wids/>", 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // The initialised record as seen by a reader. The rows below rely on these values,
             // because an empty element takes the same ones.
             const auto *w = static_cast<const widsd_Config_Type *>(r);
             EXPECT_EQ(w->presence, 0u);
             // The flags are 0 or 1, so a sum of 5 means that each of the five is set. Logging is
             // thus on unless the document turns it off.
             EXPECT_EQ(w->log_enabled + w->log_start_stop + w->log_rogue_ap + w->log_trusted_ap + w->log_missing_ap,
                       5);
             EXPECT_EQ(w->enabled, 1);
             EXPECT_EQ(w->id, 0u);
             EXPECT_EQ(w->log_rate, 900u);
             EXPECT_EQ(w->single_scan_repeats, 5u);
             EXPECT_EQ(text_of(w->alarm), "Wids-Notif");
             // The repeated elements start as empty lists. Their counts are the only sign of
             // whether one was read, since they have no presence bits.
             EXPECT_EQ(w->trusted_AP.count + w->passive_schedule.count + w->active_schedule.count, 0u);
         }},
        // Empty elements take their defaults and are present.
        {&kWidsd, flat("wids", {"<log-enabled/>", "<id/>", "<log-rate/>", "<single-scan-repeats/>", "<alarm/>",
                                "<enabled/>"}),
         0,
         encodes(tree("wids", {el("log-enabled", "true"), el("id", "0"), el("log-rate", "900"),
                               el("single-scan-repeats", "5"), el("alarm", "Wids-Notif"), el("enabled", "true")})),
         {}, xsd::agrees, {}, [](const void *r) {
             // Bit 0 is `log-enabled` and bits 5 to 9 are `id`, `log-rate`, `single-scan-repeats`,
             // `alarm` and `enabled`. Bits 1 to 4 stay clear, as the input does not have their
             // members. The values equal those of the untouched record, so these bits are the only
             // difference between the two.
             EXPECT_EQ(static_cast<const widsd_Config_Type *>(r)->presence,
                       1u | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9));
         }},
        {&kWidsd, tree("wids", {el("log-start-stop", "0"), el("log-missing-ap", "false"), el("enabled", "1")}), 0,
         encodes(tree("wids", {el("log-start-stop", "false"), el("log-missing-ap", "false"),
                               el("enabled", "true")}))},
        {&kWidsd, tree("wids", {el("log-rate", "1"), el("single-scan-repeats", "4294967295")}), 0, kSame},
        {&kWidsd, tree("wids", {el("log-rate", "4294967295"), el("alarm", chars(47))}), 0, kSame},
        {&kWidsd, tree("wids", {el("log-rate", "0")}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("widsd_Config_Type.log_rate", "0")}},
        {&kWidsd, tree("wids", {el("single-scan-repeats", "0")}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("widsd_Config_Type.single_scan_repeats", "0")}},
        {&kWidsd, tree("wids", {el("alarm", chars(48))}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Name_Ref_Type", chars(48))}},
        // Repeated elements stand together, held in the record itself.
        {&kWidsd,
         tree("wids", {el("id", "3"), trusted_ap("a"), trusted_ap("b"), trusted_ap("c"),
                       tree("passive-schedule", {kContinuous}), tree("active-schedule", {kContinuous}),
                       el("log-rate", "60")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *w = static_cast<const widsd_Config_Type *>(r);
             // Three neighbouring `trusted-AP` elements go into one list, in document order. The
             // items are read with the access-point parameter type, not with a type of this
             // record.
             auto aps = items<Ap_Parameter_Type>(w->trusted_AP);
             ASSERT_EQ(aps.size(), 3u);
             EXPECT_EQ(text_of(aps[2]->name), "c");
             EXPECT_EQ(w->passive_schedule.count, 1u);
             EXPECT_EQ(w->active_schedule.count, 1u);
             // Only `id` and `log-rate` have bits here. The three lists were read as well, but
             // they show in their counts and not in `presence`.
             EXPECT_EQ(w->presence, (1u << 5) | (1u << 6));
         }},
        // A failing item ends the decode with its status.
        {&kWidsd, tree("wids", {trusted_ap("a"), tree("trusted-AP", {el("channel", "15")})}), MGMT_BIND_NOT_IN_SET,
         kNotEncoded, {not_in_set("15")}},
        {&kWidsd, tree("wids", {tree("passive-schedule", {tree("schedule", {})})}), MGMT_BIND_INVALID_CHOICE,
         kNotEncoded, {invalid_choice("?")}},
        // A list after a later element is out of order: skipped with a note.
        {&kWidsd, tree("wids", {el("log-rate", "60"), trusted_ap("a")}), 0, encodes(tree("wids", {el("log-rate",
                                                                                                        "60")})),
         {unexpected("trusted-AP")}, xsd::binding_only},
    });
}

// ---- schedules --------------------------------------------------------------

const char *const kScheduleSchema = "wireless/schedule.xsd";
// The schedule type appears under several tags: `passive-schedule` and `active-schedule` in the
// intrusion settings, and `schedule` as its real root. Within it is another element called
// `schedule`, which holds the choice.
const binding_type kSchedule = BINDING_RECORD(Schedule_Type, Schedule_Type, "passive-schedule");

// Wraps the children in the outer element. The inner `schedule` element is required, so a plan
// with only a name fails; `kContinuous` supplies it.
std::string plan(const std::vector<std::string> &children) { return tree("passive-schedule", children); }
// Nests three levels: the plan, its `schedule` element, and the alternative `non-continuous`.
// `children` starts with one period element, followed by at least one interval.
std::string non_continuous(const std::vector<std::string> &children) {
    return plan({tree("schedule", {tree("non-continuous", children)})});
}
// An interval with its end. `start` is required, while `end` is optional: the hand-built rows
// write intervals with a start alone.
const std::string kInterval = tree("interval", {el("start", "08:00"), el("end", "17:00")});
// Takes the whole document and not a list of children, because the rows vary the nesting with
// `plan` and `non_continuous`.
binding_row schedule_ok(const std::string &input) { return {&kSchedule, input, 0, kSame}; }
// Takes a list of texts, unlike the helpers of the other sections that take one. The list is
// passed by value and moved into the row.
binding_row schedule_fails(const std::string &input, int status, std::vector<std::string> texts) {
    return {&kSchedule, input, status, kNotEncoded, std::move(texts)};
}
// Encode-only: a non-continuous plan with one interval and the period that
// `fill` sets.
binding_row schedule_writes(std::function<void(NonContinuous_Schedule_Type &)> fill, int status,
                            const std::string &out_or_error) {
    // Each row gets a plan that is complete except for its period, so `fill` only has to choose
    // one. It runs last and can therefore also undo what was set here, as the row with the emptied
    // interval list does.
    auto fill_record = [fill](void *r) {
        auto *p = static_cast<Schedule_Type *>(r);
        // The tag chooses the alternative of the union: 1 is `continuous`, 2 is `non_continuous`.
        // It must agree with the union member that is filled next, since the encoder goes by the
        // tag.
        p->schedule.tag = 2;
        NonContinuous_Schedule_Type &nc = p->schedule.u.non_continuous;
        auto *interval = new_record<Schedule_Interval_Type>(Schedule_Interval_Type_init);
        // The interval gets a start and nothing else, so the expected text of a successful row has
        // an `interval` with a single child, not `kInterval`.
        set_text(interval->start, "08:00");
        append(nc.interval, interval);
        fill(nc);
    };
    if (status != 0) return {&kSchedule, "", status, kNotEncoded, {out_or_error}, xsd::agrees, fill_record};
    return {&kSchedule, "", 0, encodes(out_or_error), {}, xsd::agrees, fill_record};
}
// The hand-built counterpart of `kContinuous`: tag 1 and one report time. Rows that test another
// member of the plan call this first, because a plan without a chosen alternative already fails
// with an invalid choice.
void continuous_at_eight(Schedule_Type &p) {
    p.schedule.tag = 1;
    // A plain text has no init function of its own, so null is passed in its place. The node is a
    // separate allocation because the list stores the pointer and is read after this function has
    // returned.
    auto *time = new_record<mgmt_text>(nullptr);
    set_text(*time, "08:00");
    append(p.schedule.u.continuous._elemList, time);
}
// Lists of enumerations hold pointers to separate `uint16_t` values, the form that `enums_of`
// reads. The value has to be on the heap: the list keeps the pointer, and the encode happens after
// the `fill` function that calls this has ended.
uint16_t *enum_item(uint16_t value) {
    auto *item = static_cast<uint16_t *>(_mgmtapi_mem_alloc(sizeof(uint16_t)));
    if (item != nullptr) *item = value;
    return item;
}

TEST_F(WirelessTest, Schedules) {
    // A mix of spaces, a tab and line ends, at both ends and between the words. Collapsing turns
    // each run into one space and drops the outer ones, which leaves "08:00 to 09:00". It does not
    // remove the single spaces between words.
    const std::string spaced = " \t08:00\n  to\r\n09:00 ";
    run(kScheduleSchema, {
        // Continuous with report times; the optional members only when present.
        {&kSchedule, plan({kContinuous}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *p = static_cast<const Schedule_Type *>(r);
             // `schedule` is required and has no bit, so a plan with nothing else has an empty
             // `presence`. The four optional members fill bits 0 to 3, and the row that has them
             // all expects 15.
             EXPECT_EQ(p->presence, 0u);
             EXPECT_EQ(p->schedule.tag, 1);
             EXPECT_EQ(texts_of(p->schedule.u.continuous._elemList), std::vector<std::string>{"08:00"});
             // `frequency` was not in the input; 900 is its initial value, and the same value
             // stands in for an empty element. It is not written back here, because its bit is
             // clear.
             EXPECT_EQ(p->frequency, 900u);
         }},
        schedule_ok(plan({el("enabled", "true"), el("name", "scan"), el("id", "4294967295"), kContinuous,
                          el("frequency", "1")})),
        // Empty elements: false, the empty text, 0, 900.
        {&kSchedule, plan({"<enabled/>", "<name/>", "<id/>", kContinuous, "<frequency/>"}), 0,
         encodes(plan({el("enabled", "false"), el("name", ""), el("id", "0"), kContinuous, el("frequency", "900")})),
         {}, xsd::agrees, {}, [](const void *r) { EXPECT_EQ(static_cast<const Schedule_Type *>(r)->presence, 15u); }},
        schedule_fails(plan({kContinuous, el("frequency", "0")}), MGMT_BIND_CONSTRAINT,
                       {constraint("Schedule_Type.frequency", "0")}),
        // Times are read with white space collapsed.
        {&kSchedule,
         plan({tree("schedule", {tree("continuous", {el("report-time", spaced), el("report-time", "")})})}), 0,
         encodes(plan({tree("schedule", {tree("continuous", {el("report-time", "08:00 to 09:00"),
                                                             el("report-time", "")})})})),
         {}, xsd::agrees, {}, [](const void *r) {
             // Both report times are kept, the second as an empty text. White space is collapsed
             // while reading, so the record already holds the short form.
             EXPECT_EQ(texts_of(static_cast<const Schedule_Type *>(r)->schedule.u.continuous._elemList),
                       (std::vector<std::string>{"08:00 to 09:00", ""}));
         }},
        {&kSchedule, non_continuous({"<daily/>", tree("interval", {el("start", spaced), el("end", " 10:00"),
                                                                   el("frequency", "-1")})}),
         0,
         encodes(non_continuous({"<daily/>", tree("interval", {el("start", "08:00 to 09:00"), el("end", "10:00"),
                                                               el("frequency", "-1")})}))},
        schedule_fails(plan({tree("schedule", {"<continuous/>"})}), MGMT_BIND_CONSTRAINT,
                       {constraint("Continuous_Schedule_Type._elemList.count", "0")}),
        // The choice: a schedule without an alternative, or none at all.
        schedule_fails(plan({"<schedule/>"}), MGMT_BIND_INVALID_CHOICE, {invalid_choice("?")}),
        schedule_fails(plan({el("name", "x")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        // Periods stand directly in non-continuous, before the intervals.
        schedule_ok(non_continuous({"<daily/>", kInterval, kInterval})),
        schedule_fails(non_continuous({flat("daily", {"now"}), kInterval}), MGMT_BIND_BAD_CHARACTER, {kBadCharacter}),
        {&kSchedule, non_continuous({tree("weekly", {el("day", "Mon"), el("day", "Sat")}), kInterval}), 0, kSame, {},
         xsd::agrees, {}, [](const void *r) {
             const auto &nc = static_cast<const Schedule_Type *>(r)->schedule.u.non_continuous;
             // The period is a choice inside the alternative with its own tags: 1 `daily`, 2
             // `weekly`, 3 `monthly`, 4 `dates`. This tag is separate from that of the schedule,
             // which is 2 here as well, for a different reason.
             EXPECT_EQ(nc.period.tag, 2);
             // The days count from "Sun" at 0, so "Mon" is 1 and "Sat" is 6. The texts are
             // compared exactly; "mon" is refused.
             EXPECT_EQ(enums_of(nc.period.u.weekly._elemList), (std::vector<uint16_t>{1, 6}));
         }},
        schedule_fails(non_continuous({"<weekly/>", kInterval}), MGMT_BIND_CONSTRAINT,
                       {constraint("Weekly_Schedule_Type._elemList.count", "0")}),
        schedule_fails(non_continuous({tree("weekly", {el("day", "mon")}), kInterval}), MGMT_BIND_NOT_IN_SET,
                       {not_in_set("mon")}),
        {&kSchedule,
         non_continuous({tree("monthly", {el("day", "Sun"), el("week", "Forth Full Week"), el("week", "Last")}),
                         kInterval}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // `monthly` has two lists, and both must have an item. A document without `week`
             // fails as a missing member, while a hand-built record with an empty list fails on
             // the list's count.
             const auto &m = static_cast<const Schedule_Type *>(r)->schedule.u.non_continuous.period.u.monthly;
             EXPECT_EQ(enums_of(m.day), std::vector<uint16_t>{0});
             // "Forth Full Week" at index 4 is the spelling of the table, and it has to be used as
             // it stands: the row with "Fourth Full Week" expects a refusal. "Last" follows at
             // index 5.
             EXPECT_EQ(enums_of(m.week), (std::vector<uint16_t>{4, 5}));
         }},
        schedule_fails(non_continuous({tree("monthly", {el("day", "Sun")}), kInterval}), MGMT_BIND_MISSING_REQUIRED,
                       {kMissing}),
        schedule_fails(non_continuous({tree("monthly", {el("day", "Sun"), el("week", "Fourth Full Week")}),
                                       kInterval}),
                       MGMT_BIND_NOT_IN_SET, {not_in_set("Fourth Full Week")}),
        schedule_ok(non_continuous({tree("dates", {el("date", "31")}), kInterval})),
        schedule_ok(non_continuous({tree("dates", {el("date", "1")}), kInterval})),
        schedule_fails(non_continuous({tree("dates", {el("date", "0")}), kInterval}), MGMT_BIND_CONSTRAINT,
                       {constraint("Date_Schedule_Type.date", "0")}),
        schedule_fails(non_continuous({tree("dates", {el("date", "32")}), kInterval}), MGMT_BIND_CONSTRAINT,
                       {constraint("Date_Schedule_Type.date", "32")}),
        // Missing period or intervals, or an interval without start.
        schedule_fails(non_continuous({"<daily/>"}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        schedule_fails(non_continuous({kInterval}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        schedule_fails(non_continuous({"<daily/>", tree("interval", {el("end", "17:00")})}),
                       MGMT_BIND_MISSING_REQUIRED, {kMissing}),

        // Built by hand: the schedule is always written.
        {&kSchedule, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("0")}, xsd::agrees, [](void *) {}},
        {&kSchedule, "", 0, encodes(plan({kContinuous})), {}, xsd::agrees, [](void *r) {
             auto *p = static_cast<Schedule_Type *>(r);
             // Chooses the alternative and gives it a time, after which the record encodes to the
             // same text as the first row decodes. The name set next has no presence bit and must
             // not show up in the output.
             continuous_at_eight(*p);
             set_text(p->name, "not present");
         }},
        {&kSchedule, "", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Continuous_Schedule_Type._elemList.count", "0")}, xsd::agrees,
         [](void *r) { static_cast<Schedule_Type *>(r)->schedule.tag = 1; }},
        {&kSchedule, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Schedule_Type.frequency", "0")},
         xsd::agrees, [](void *r) {
             auto *p = static_cast<Schedule_Type *>(r);
             // The schedule is written before `frequency`, so it must be valid for the encoder to
             // get as far as the value under test. Without this call the row would end with the
             // invalid choice "0".
             continuous_at_eight(*p);
             p->frequency = 0;
             // `frequency` is the last optional member, bit 3. Its lower limit is 1, and the 0 is
             // only tested when this bit is set.
             p->presence |= 1u << 3;
         }},
        schedule_writes([](NonContinuous_Schedule_Type &nc) { nc.period.tag = 1; }, 0,
                        non_continuous({"<daily/>", tree("interval", {el("start", "08:00")})})),
        schedule_writes([](NonContinuous_Schedule_Type &nc) { nc.period.tag = 5; }, MGMT_BIND_INVALID_CHOICE,
                        invalid_choice("5")),
        schedule_writes([](NonContinuous_Schedule_Type &nc) { nc.period.tag = 2; }, MGMT_BIND_CONSTRAINT,
                        constraint("Weekly_Schedule_Type._elemList.count", "0")),
        schedule_writes(
            [](NonContinuous_Schedule_Type &nc) {
                // Tag 3 is `monthly`. The day list has an item and the week list has none, so the
                // error must name `week`.
                nc.period.tag = 3;
                append(nc.period.u.monthly.day, enum_item(7));
            },
            MGMT_BIND_CONSTRAINT, constraint("Monthly_Schedule_Type.week.count", "0")),
        schedule_writes(
            [](NonContinuous_Schedule_Type &nc) {
                // The other half of the pair: a week but no day. Now `day` must be named, which
                // shows that the two counts are checked separately.
                nc.period.tag = 3;
                append(nc.period.u.monthly.week, enum_item(1));
            },
            MGMT_BIND_CONSTRAINT, constraint("Monthly_Schedule_Type.day.count", "0")),
        schedule_writes(
            [](NonContinuous_Schedule_Type &nc) {
                // Tag 4 is `dates`, which holds a number directly and no list. Dates run from 1 to
                // 31, so 32 is the first one too high.
                nc.period.tag = 4;
                nc.period.u.dates.date = 32;
            },
            MGMT_BIND_CONSTRAINT, constraint("Date_Schedule_Type.date", "32")),
        schedule_writes(
            [](NonContinuous_Schedule_Type &nc) {
                // The date is valid, so that the missing interval is the only reason to refuse the
                // record.
                nc.period.tag = 4;
                nc.period.u.dates.date = 15;
                // Takes away the interval that `schedule_writes` has appended. The count is 0
                // then, and the encoder must report it under the name of the non-continuous type.
                nc.interval = mgmt_list{};
            },
            MGMT_BIND_CONSTRAINT, constraint("NonContinuous_Schedule_Type.interval.count", "0")),
    });
}

// ---- SSIDs -------------------------------------------------------------------

const char *const kSsidSchema = "wireless/ssid-list.xsd";
// "wlan" is the root for the tests. As an item of the list and as a real root the tag is "ssid".
const binding_type kSsid = BINDING_RECORD(ssid, Ssid_Type, "wlan");
// The list of SSIDs may be empty. Its rows wrap `ssid_children` in the item tag "ssid".
const binding_type kSsidList = BINDING_RECORD(ssid_list, Ssid_List_Type, "wlans");

// The required members, then `more`.
std::vector<std::string> ssid_children(const std::vector<std::string> &more) {
    // `vlan-id` is 10 and not the 1 that an initialised record holds, so a value that was not read
    // would show. The two are members 0 and 2 of the record, with the optional `vlan-tagging`
    // between them; `vlan-tagging` in `more` is still written after both, since the order read is
    // kept.
    std::vector<std::string> children{el("name", "guests"), el("vlan-id", "10")};
    children.insert(children.end(), more.begin(), more.end());
    return children;
}
// The document for `kSsid`. Rows for the name or the VLAN number do not use it, because their own
// elements would be duplicates.
std::string wlan(const std::vector<std::string> &more) { return tree("wlan", ssid_children(more)); }
// Takes several members at once: the two rows on ranges put most limits into one document each,
// which works because the members are checked independently.
binding_row ssid_ok(const std::vector<std::string> &more) { return {&kSsid, wlan(more), 0, kSame}; }
// Used directly for value sets, patterns, secrets and missing values. Failures of a numeric range
// go through `ssid_range`, which derives the text.
binding_row ssid_fails(const std::vector<std::string> &more, int status, const std::string &text) {
    return {&kSsid, wlan(more), status, kNotEncoded, {text}};
}
// Expects the default to be written out: `<group-key-update/>` must come back with 3600. The input
// uses `flat` and the expected text `tree`, so the layouts differ as well as the value.
binding_row ssid_empty(const std::string &tag, const std::string &value) {
    return {&kSsid, flat("wlan", {el("name", "guests"), el("vlan-id", "10"), "<" + tag + "/>"}), 0,
            encodes(wlan({el(tag, value)}))};
}
// Derives the field's name from the tag by turning hyphens into underscores: "group-key-update"
// with "29" expects the constraint text for `Ssid_Type.group_key_update` and 29. It fits only
// members whose range is checked under the SSID's own name; shared types report their own.
binding_row ssid_range(const std::string &tag, const std::string &value) {
    std::string member = tag;
    for (char &c : member) c = c == '-' ? '_' : c;
    return ssid_fails({el(tag, value)}, MGMT_BIND_CONSTRAINT, constraint("Ssid_Type." + member, value));
}

TEST_F(WirelessTest, Ssids) {
    // The rows are collected in a named vector and handed to `run` at the end. Nothing is decoded
    // or encoded while the vector is being built; the callbacks run later.
    std::vector<binding_row> rows = {
        {&kSsid, wlan({}), 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *w = static_cast<const Ssid_Type *>(r);
             // The optional members need more than 32 bits, so the bits are split over `presence`
             // and `presence2`. Both have to be looked at to know that a record has no optional
             // member.
             EXPECT_EQ(w->presence, 0u);
             EXPECT_EQ(w->presence2, 0u);
             EXPECT_EQ(w->vlan_id, 10);
         }},
        // Names count characters; the empty name is accepted.
        {&kSsid, tree("wlan", {el("name", chars(32)), el("vlan-id", "1")}), 0, kSame},
        {&kSsid, tree("wlan", {el("name", ""), el("vlan-id", "4094")}), 0, kSame},
        {&kSsid, tree("wlan", {el("name", chars(33)), el("vlan-id", "1")}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Ssid_Type.name", chars(33))}},
        {&kSsid, flat("wlan", {el("name", "n"), "<vlan-id/>"}), 0, encodes(tree("wlan", {el("name", "n"),
                                                                                         el("vlan-id", "1")}))},
        {&kSsid, tree("wlan", {el("name", "n"), el("vlan-id", "0")}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Ssid_Type.vlan_id", "0")}},
        {&kSsid, tree("wlan", {el("name", "n"), el("vlan-id", "4095")}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Ssid_Type.vlan_id", "4095")}},
        // Empty elements with a default.
        ssid_empty("group-key-update", "3600"),
        ssid_empty("radius-acct-interval", "600"),
        ssid_empty("tx-rate-base", "10000"),
        ssid_empty("tx-rate-ceiling", "10000"),
        ssid_empty("tx-rate-burst", "0"),
        ssid_empty("key", "1"),
        ssid_empty("vlan-tagging", "0"),
        ssid_empty("rate-upload", "0"),
        // ... and without one.
        ssid_fails({"<keytype/>"}, MGMT_BIND_EMPTY_VALUE, kNoContent),
        ssid_fails({"<keylength/>"}, MGMT_BIND_EMPTY_VALUE, kNoContent),
        ssid_fails({"<ssid-bcast/>"}, MGMT_BIND_EMPTY_VALUE, kNoContent),
        ssid_fails({"<radius-port/>"}, MGMT_BIND_EMPTY_VALUE, kNoContent),
        {&kSsid, flat("wlan", {el("name", "n"), el("vlan-id", "1"), "<key1/>", "<radius-server/>"}), 0,
         encodes(tree("wlan", {el("name", "n"), el("vlan-id", "1"), el("key1", ""), el("radius-server", "")}))},
        // Ranges at both ends.
        ssid_ok({el("group-key-update", "30"), el("radius-acct-interval", "60"), el("tx-rate-base", "1"),
                 el("tx-rate-ceiling", "1000000"), el("tx-rate-burst", "0"), el("key", "4"), el("keytype", "2"),
                 el("keylength", "2"), el("mac-acl", "2"), el("security-mode", "7"), el("authtype", "1"),
                 el("encryption", "2")}),
        ssid_ok({el("group-key-update", "3600"), el("radius-acct-interval", "600"), el("tx-rate-burst", "1000000"),
                 el("key", "1"), el("keytype", "1"), el("rate-upload", "-5"), el("client-limit-count", "2147483647")}),
        ssid_range("group-key-update", "29"),
        ssid_range("group-key-update", "3601"),
        ssid_range("radius-acct-interval", "59"),
        ssid_range("radius-acct-interval", "601"),
        ssid_range("tx-rate-base", "0"),
        ssid_range("tx-rate-ceiling", "1000001"),
        ssid_range("tx-rate-burst", "1000001"),
        ssid_range("key", "0"),
        ssid_range("key", "5"),
        ssid_range("keytype", "0"),
        ssid_range("keytype", "3"),
        ssid_range("keylength", "3"),
        ssid_range("mac-acl", "3"),
        ssid_range("security-mode", "8"),
        ssid_range("authtype", "2"),
        ssid_range("encryption", "3"),
        ssid_fails({el("ssid-bcast", "2")}, MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        ssid_fails({el("radius-acct-port", "65536")}, MGMT_BIND_TOO_BIG, "Value will not fit in target variable"),
        // Secrets are never shown; addresses and MACs keep their types' names.
        ssid_fails({el("passphrase", repeat("p", 193))}, MGMT_BIND_CONSTRAINT,
                   secret_constraint("Encrypt_String_192_Type")),
        ssid_fails({el("radius-secret", repeat("s", 193))}, MGMT_BIND_CONSTRAINT,
                   secret_constraint("Encrypt_String_192_Type")),
        ssid_fails({el("radius-acct-secret", repeat("s", 193))}, MGMT_BIND_CONSTRAINT,
                   secret_constraint("Encrypt_String_192_Type")),
        ssid_ok({el("passphrase", repeat("p", 192)), el("key1", repeat("k", 300)), el("radius-server", "10.1.1.1"),
                 el("radius-port", "1812"), el("radius-acct-port", "0")}),
        ssid_fails({el("radius-acct-server", "1.2.3")}, MGMT_BIND_PATTERN, pattern("Ip_Type", "1.2.3")),
        // The order read is the order written; the presence bits run over two words.
        {&kSsid, tree("wlan", {el("vlan-id", "10"), el("name", "guests"), tree("days", {el("day", "Mon"),
                                                                                         el("day", "Fri")})}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *w = static_cast<const Ssid_Type *>(r);
             // Three members were read: `vlan-id` is 2, `name` is 0 and `days` is 5. From there on
             // the unread members follow in ascending order, so the next entry is 1, the lowest
             // index not yet used.
             EXPECT_EQ(w->order[0], 2);
             EXPECT_EQ(w->order[1], 0);
             EXPECT_EQ(w->order[2], 5);
             EXPECT_EQ(w->order[3], 1);
             // The record has 51 members with indexes 0 to 50. The last one was not read, and
             // since all three members read have lower indexes it keeps its own place at the end.
             EXPECT_EQ(w->order[50], 50);
             EXPECT_EQ(enums_of(w->days._elemList), (std::vector<uint16_t>{1, 5}));
             // `days` is member 5 and bit 3, because the two required members in front of it,
             // `name` and `vlan-id`, have no bits.
             EXPECT_EQ(w->presence, 1u << 3);
         }},
        {&kSsid, wlan({el("vlan-tagging", "1"), el("key1", "a"), el("key2", "b"), el("radius-acct-interval", "300")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *w = static_cast<const Ssid_Type *>(r);
             // `vlan-tagging` is the first optional member and `key1` the 32nd, the last that fits
             // into the first word. `key2` right behind it starts the second word at bit 0, so
             // this row covers the step from one word to the other.
             EXPECT_EQ(w->presence, 1u | (1u << 31));
             // 51 members less two required ones leaves 49 bits: 32 in the first word and 17 here.
             // `radius-acct-interval` has bit 16, the last of them. When writing records by hand,
             // take care to set the bit in the right word.
             EXPECT_EQ(w->presence2, 1u | (1u << 16));
         }},
        ssid_fails({"<days/>"}, MGMT_BIND_CONSTRAINT, constraint("Weekly_Schedule_Type._elemList.count", "0")),
        ssid_fails({tree("days", {el("day", "Fri"), el("day", "Funday")})}, MGMT_BIND_NOT_IN_SET,
                   not_in_set("Funday")),
        {&kSsid, wlan({el("time-based-activation", "1"), tree("active-time", {el("start", " 08:00 "),
                                                                              el("end", "17:00")})}),
         0, encodes(wlan({el("time-based-activation", "1"), tree("active-time", {el("start", "08:00"),
                                                                                 el("end", "17:00")})}))},
        {&kSsid, wlan({tree("active-time", {el("end", "17:00")})}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded,
         {kMissing}},
        // Rogue-detection exceptions: entries in document order.
        {&kSsid, wlan({el("rogue-detect", "1"), tree("rogue-bssid-exceptions", {
                                                    tree("bssid-entry", {el("bssid", "00:11:22:33:44:55")}),
                                                    tree("bssid-entry", {el("bssid", "")})})}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *w = static_cast<const Ssid_Type *>(r);
             // The second entry has an empty address, which the type accepts; only the length is
             // limited, as the row with 18 characters shows.
             auto entries = items<Bssid_Entry_Type>(w->rogue_bssid_exceptions._elemList);
             ASSERT_EQ(entries.size(), 2u);
             EXPECT_EQ(text_of(entries[0]->bssid), "00:11:22:33:44:55");
         }},
        ssid_fails({tree("rogue-bssid-exceptions", {tree("bssid-entry", {el("bssid", repeat("0", 18))})})},
                   MGMT_BIND_CONSTRAINT, constraint("Mac_Address_Type", repeat("0", 18))),
        ssid_ok({"<rogue-bssid-exceptions/>"}),
        // Built by hand.
        {&kSsid, "", 0, encodes(tree("wlan", {el("name", "n"), el("vlan-id", "1")})), {}, xsd::agrees,
         [](void *r) {
             auto *w = static_cast<Ssid_Type *>(r);
             // The VLAN number is left alone and comes out as its initial value 1, because a
             // required member is written without a bit. The key type 9 is outside its range of 1
             // to 2, yet without a bit it does no harm.
             set_text(w->name, "n");
             w->keytype = 9;  // not present: neither tested nor written
         }},
        {&kSsid, "", 0, encodes(tree("wlan", {el("name", "n"), el("vlan-id", "1"), el("encryption", "2"),
                                                el("radius-acct-interval", "60")})),
         {}, xsd::agrees, [](void *r) {
             auto *w = static_cast<Ssid_Type *>(r);
             set_text(w->name, "n");
             w->encryption = 2;
             w->radius_acct_interval = 60;
             // Both members belong to the second word: `encryption` is bit 5 and
             // `radius_acct_interval` bit 16. The first word stays 0. The output follows the
             // schema order, since `order` was not changed.
             w->presence2 |= (1u << 5) | (1u << 16);
         }},
        {&kSsid, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Ssid_Type.vlan_id", "0")}, xsd::agrees,
         [](void *r) { static_cast<Ssid_Type *>(r)->vlan_id = 0; }},
        {&kSsid, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Ssid_Type.keylength", "3")}, xsd::agrees,
         [](void *r) {
             auto *w = static_cast<Ssid_Type *>(r);
             // The key length goes up to 2. Bit 4 of the second word marks it as present, so the
             // encoder tests the 3 and reports it under the member's name.
             w->keylength = 3;
             w->presence2 |= 1u << 4;
         }},
        {&kSsid, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {secret_constraint("Encrypt_String_192_Type")}, xsd::agrees,
         [](void *r) {
             auto *w = static_cast<Ssid_Type *>(r);
             // One character more than the 192 that are allowed. The expected text is the one for
             // secrets, which names the type and leaves the value out, on writing as on reading.
             set_text(w->passphrase, repeat("p", 193));
             w->presence2 |= 1u << 8;
         }},
        {&kSsid, "", MGMT_BIND_ORDER_INDEX, kNotEncoded, {order_index("51")}, xsd::agrees,
         [](void *r) { static_cast<Ssid_Type *>(r)->order[1] = 51; }},

        // The list.
        {&kSsidList, "<wlans/>", 0, kSame},
        {&kSsidList,
         tree("wlans", {tree("ssid", ssid_children({el("encryption", "1")})), tree("ssid", ssid_children({}))}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // The first SSID has an optional member and the second has none, both in document
             // order. `encryption` is again bit 5 of the second word, as in the hand-built row.
             auto ssids = items<Ssid_Type>(static_cast<const Ssid_List_Type *>(r)->_elemList);
             ASSERT_EQ(ssids.size(), 2u);
             EXPECT_EQ(ssids[0]->encryption, 1);
             EXPECT_EQ(ssids[0]->presence2, 1u << 5);
         }},
    };
    // All rows share one schema file, which declares both the single SSID and the list.
    run(kSsidSchema, rows);
}

// ---- hotspots ----------------------------------------------------------------

const char *const kHotspotSchema = "wireless/hotspot-list.xsd";
// A named hotspot that can carry either form or both: the appliance's own page and one on an
// external server. The name is required; the two forms are optional.
const binding_type kHotspot = BINDING_RECORD(hotspot, Hotspot_Type, "guest-hotspot");
// The list may be empty. Its items have the tag "hotspot", which is also the real root of a single
// one.
const binding_type kHotspotList = BINDING_RECORD(hotspot_list, Hotspot_List_Type, "guest-hotspots");
// The appliance's own form, tested as a root so that its rows need no hotspot around them. All 16
// members are optional.
const binding_type kLocalHotspot = BINDING_RECORD(Wireless_Hotspot_Type, Wireless_Hotspot_Type, "wireless-hotspot");
// The external form. It differs from the appliance's own in having four required members, so an
// empty element is not valid here.
const binding_type kExternalHotspot =
    BINDING_RECORD(Wireless_External_Hotspot_Type, Wireless_External_Hotspot_Type, "external-hotspot");

// Takes the full list of children. No required member has to be added, because this record has
// none.
binding_row local_ok(const std::vector<std::string> &children) {
    return {&kLocalHotspot, tree("wireless-hotspot", children), 0, kSame};
}
// The children are the whole content of the hotspot, so what fails is what the row gives. Errors
// from an embedded record or a shared type carry that type's name, for instance
// `Guest_Service_Type.max_guest_num`.
binding_row local_fails(const std::vector<std::string> &children, int status, const std::string &text) {
    return {&kLocalHotspot, tree("wireless-hotspot", children), status, kNotEncoded, {text}};
}
// The required members of an external hotspot, then `more`.
std::vector<std::string> external_children(const std::vector<std::string> &more) {
    // In schema order, so that hand-written expectations and the encoder agree. Putting `secret`
    // into `more` repeats a member, which the duplicate row does on purpose.
    std::vector<std::string> children{el("enabled", "1"), el("secret", "+enc+abc"),
                                      el("authentication-url", "https://auth.example/login"),
                                      el("failure-url", "https://auth.example/failed")};
    children.insert(children.end(), more.begin(), more.end());
    return children;
}
// Both hotspot forms take this list. It needs at least one name; the row with an empty
// `if-name-list` expects the count error.
const std::string kIfNames = tree("if-name-list", {el("if-dev-name", "ath0"), el("if-dev-name", "ath1")});
// A list with one exception. In contrast to the interface names this list may also be empty.
const std::string kExceptions =
    tree("exception-list", {tree("exception", {el("ip-type", "7"), el("domain", "*.example.com"),
                                               el("reason", "0")})});

TEST_F(WirelessTest, Hotspots) {
    // The 16 members from last to first. The lock time is 2 to the power of 32, one more than 32
    // bits can hold, and the message has an escaped ampersand, so that both a truncated number and
    // a text that is not escaped again on writing would change the output.
    const std::string every_local = tree(
        "wireless-hotspot",
        {kExceptions, el("web-page-background-color", "#a1B2c3"), el("web-page-text-color", "#000000"),
         el("web-page-font-size", "large"), el("web-page-font-family", "Sans"), el("web-page-logo-name", "logo"),
         el("web-page-custom-logo", "1"), el("redirect-url", "https://example.com/"), el("web-page-eula", "Terms"),
         el("web-page-message", "Hello &amp; welcome"), el("web-page-title", "Guests"),
         tree("guest-service", {el("max-guest-num", "10"), el("passcode-mode", "1")}), el("auth-mode", "1"),
         el("lock-time", "4294967296"), kIfNames, el("enabled", "1")});
    run(kHotspotSchema, {
        // A hotspot with its name alone, and with both forms.
        {&kHotspot, tree("guest-hotspot", {el("name", "lobby")}), 0, kSame, {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const Hotspot_Type *>(r)->presence, 0u); }},
        {&kHotspot, tree("guest-hotspot", {el("name", "lobby"), tree("wireless-hotspot", {el("enabled", "1")}),
                                           tree("wireless-external-hotspot", external_children({kIfNames}))}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *h = static_cast<const Hotspot_Type *>(r);
             // Bit 0 is the appliance's own form and bit 1 the external one. The name is required
             // and adds nothing.
             EXPECT_EQ(h->presence, 3u);
             EXPECT_EQ(h->wireless_hotspot.presence, 1u);
             // Both nested words are 1 but mean different things. In the appliance's own form bit
             // 0 is `enabled`; in the external form `enabled` is required, and bit 0 is the
             // interface list.
             EXPECT_EQ(h->wireless_external_hotspot.presence, 1u);
             EXPECT_EQ(texts_of(h->wireless_external_hotspot.if_name_list._elemList),
                       (std::vector<std::string>{"ath0", "ath1"}));
         }},
        {&kHotspot, tree("guest-hotspot", {el("name", "")}), MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("Name_Type", "")}},
        {&kHotspot, tree("guest-hotspot", {tree("wireless-hotspot", {})}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded,
         {kMissing}},

        // The appliance's own hotspot: every member, in reverse order.
        {&kLocalHotspot, every_local, 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *h = static_cast<const Wireless_Hotspot_Type *>(r);
             // All 16 members are optional, so the bit of a member equals its index in `order`.
             // This is not the case for records with required members such as the SSID.
             EXPECT_EQ(h->presence, 0xffffu);
             // 4294967296 would become 0 in a 32-bit field. The type goes up to the largest 64-bit
             // number, which another row reads and writes.
             EXPECT_EQ(h->lock_time, UINT64_C(4294967296));
             EXPECT_EQ(h->guest_service.passcode_mode, 1);
             EXPECT_EQ(h->guest_service.max_guest_num, 10u);
             // The guest limit stands before the passcode mode in the input, while the schema has
             // the passcode mode first. The embedded record keeps its own order, separate from
             // that of the hotspot.
             EXPECT_EQ(order_of(h->guest_service.order), (std::vector<int>{1, 0}));
             // The record holds the character itself and not `&amp;`. The encoder has to escape it
             // again, otherwise the output would differ from the input.
             EXPECT_EQ(text_of(h->web_page_message), "Hello & welcome");
             EXPECT_EQ(h->exception_list._elemList.count, 1u);
             EXPECT_EQ(h->order[0], 15);
         }},
        // Empty elements take their defaults.
        {&kLocalHotspot,
         flat("wireless-hotspot", {"<web-page-font-size/>", "<web-page-text-color/>", "<web-page-background-color/>",
                                   "<web-page-title/>", "<redirect-url/>", "<auth-mode/>", "<lock-time/>",
                                   "<enabled/>", flat("guest-service", {"<max-guest-num/>", "<passcode-mode/>"})}),
         0,
         encodes(tree("wireless-hotspot",
                      {el("web-page-font-size", "medium"), el("web-page-text-color", "#000000"),
                       el("web-page-background-color", "#FFFFFF"), el("web-page-title", ""), el("redirect-url", ""),
                       el("auth-mode", "0"), el("lock-time", "0"), el("enabled", "0"),
                       tree("guest-service", {el("max-guest-num", "2000"), el("passcode-mode", "0")})})),
         {}, xsd::agrees, {}, [](const void *r) {
             const auto *h = static_cast<const Wireless_Hotspot_Type *>(r);
             // For a text, too, an empty element can mean a default: the font size becomes
             // "medium" and the two colours get theirs. The title has no default and stays empty,
             // but it is present and is written as an empty text.
             EXPECT_EQ(text_of(h->web_page_font_size), "medium");
             EXPECT_EQ(text_of(h->web_page_title), "");
             EXPECT_EQ(h->guest_service.max_guest_num, 2000u);
         }},
        local_fails({"<web-page-logo-name/>"}, MGMT_BIND_CONSTRAINT, constraint("Name_Type", "")),
        local_fails({"<if-name-list/>"}, MGMT_BIND_CONSTRAINT, constraint("If_Name_List_Type._elemList.count", "0")),
        local_ok({"<exception-list/>"}),
        // Colours: a number sign and six hexadecimal digits.
        local_ok({el("web-page-text-color", "#abcdef"), el("web-page-background-color", "#ABCDEF")}),
        local_fails({el("web-page-text-color", "#abcde")}, MGMT_BIND_PATTERN,
                    pattern("Wireless_Hotspot_Type.web_page_text_color", "#abcde")),
        local_fails({el("web-page-background-color", "abcdef0")}, MGMT_BIND_PATTERN,
                    pattern("Wireless_Hotspot_Type.web_page_background_color", "abcdef0")),
        local_fails({el("web-page-text-color", "#abcdefa")}, MGMT_BIND_PATTERN,
                    pattern("Wireless_Hotspot_Type.web_page_text_color", "#abcdefa")),
        local_fails({el("web-page-text-color", "#abcdeg")}, MGMT_BIND_PATTERN,
                    pattern("Wireless_Hotspot_Type.web_page_text_color", "#abcdeg")),
        // Lengths count characters.
        local_ok({el("web-page-title", chars(255)), el("redirect-url", chars(2048)),
                  el("web-page-font-family", chars(255)), el("web-page-font-size", chars(255)),
                  el("web-page-message", chars(3000))}),
        local_fails({el("web-page-title", chars(256))}, MGMT_BIND_CONSTRAINT,
                    constraint("Wireless_Hotspot_Type.web_page_title", chars(256))),
        local_fails({el("redirect-url", chars(2049))}, MGMT_BIND_CONSTRAINT,
                    constraint("Wireless_Hotspot_Type.redirect_url", chars(2049))),
        local_fails({el("web-page-font-family", chars(256))}, MGMT_BIND_CONSTRAINT,
                    constraint("Wireless_Hotspot_Type.web_page_font_family", chars(256))),
        local_fails({el("web-page-font-size", chars(256))}, MGMT_BIND_CONSTRAINT,
                    constraint("Wireless_Hotspot_Type.web_page_font_size", chars(256))),
        // Value sets and the guest limit.
        local_fails({el("auth-mode", "2")}, MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        local_fails({el("auth-mode", "-1")}, MGMT_BIND_NOT_IN_SET, not_in_set("-1")),
        local_fails({tree("guest-service", {el("passcode-mode", "2")})}, MGMT_BIND_NOT_IN_SET, not_in_set("2")),
        local_ok({tree("guest-service", {el("passcode-mode", "0"), el("max-guest-num", "2147483647")})}),
        local_ok({tree("guest-service", {el("passcode-mode", "0"), el("max-guest-num", "1")})}),
        local_fails({tree("guest-service", {el("max-guest-num", "0")})}, MGMT_BIND_CONSTRAINT,
                    constraint("Guest_Service_Type.max_guest_num", "0")),
        local_fails({tree("guest-service", {el("max-guest-num", "2147483648")})}, MGMT_BIND_CONSTRAINT,
                    constraint("Guest_Service_Type.max_guest_num", "2147483648")),
        {&kLocalHotspot, tree("wireless-hotspot", {tree("guest-service", {el("max-guest-num", "5")})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        local_ok({el("lock-time", "18446744073709551615")}),
        // Built by hand: only the present members, whatever the others hold.
        {&kLocalHotspot, "", 0, encodes(tree("wireless-hotspot", {el("enabled", "0")})), {}, xsd::agrees,
         [](void *r) { static_cast<Wireless_Hotspot_Type *>(r)->presence |= 1u; }},
        {&kLocalHotspot, "", MGMT_BIND_PATTERN, kNotEncoded,
         {pattern("Wireless_Hotspot_Type.web_page_text_color", "black")}, xsd::agrees, [](void *r) {
             auto *h = static_cast<Wireless_Hotspot_Type *>(r);
             // "black" has neither the number sign nor six hexadecimal digits. Bit 13 makes the
             // colour present, and the encoder must then check the pattern just as the decoder
             // does and name the same member.
             set_text(h->web_page_text_color, "black");
             h->presence |= 1u << 13;
         }},
        {&kLocalHotspot, "", MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("2")}, xsd::agrees, [](void *r) {
             auto *h = static_cast<Wireless_Hotspot_Type *>(r);
             // Only 0 and 1 are in the set. The decode rows refuse 2 and also -1, which shows that
             // the member is read as a signed number.
             h->auth_mode = 2;
             h->presence |= 1u << 3;
         }},
        {&kLocalHotspot, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Guest_Service_Type.max_guest_num", "0")},
         xsd::agrees, [](void *r) {
             auto *h = static_cast<Wireless_Hotspot_Type *>(r);
             // The limit starts at 1. The bit set next is that of the whole `guest_service` in the
             // hotspot; the limit inside has to be valid whenever the service is written.
             h->guest_service.max_guest_num = 0;
             h->presence |= 1u << 4;
         }},
        {&kLocalHotspot, "", MGMT_BIND_ORDER_INDEX, kNotEncoded, {order_index("16")}, xsd::agrees,
         [](void *r) {
             auto *h = static_cast<Wireless_Hotspot_Type *>(r);
             // The 16 members have indexes 0 to 15, so 16 is the first one out of bounds. The
             // encoder must refuse it before using it to find a member.
             h->order[0] = 16;
             h->presence |= 1u;
         }},

        // The external server's hotspot: four required members.
        {&kExternalHotspot, tree("external-hotspot", external_children({kExceptions, kIfNames})), 0, kSame, {},
         xsd::agrees, {}, [](const void *r) {
             const auto *h = static_cast<const Wireless_External_Hotspot_Type *>(r);
             // The two optional members are the interface list and the exceptions. Both are given
             // here, in the reverse of their schema order, and the text still comes back as it
             // was.
             EXPECT_EQ(h->presence, 3u);
             EXPECT_EQ(text_of(h->secret), "+enc+abc");
         }},
        {&kExternalHotspot, tree("external-hotspot", {el("enabled", "0"), el("authentication-url", "a"),
                                                      el("failure-url", "")}),
                                                          MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kExternalHotspot, flat("external-hotspot", {"<enabled/>", el("secret", ""), el("authentication-url", ""),
                                                      el("failure-url", "")}),
         0,
         encodes(tree("external-hotspot", {el("enabled", "0"), el("secret", ""), el("authentication-url", ""),
                                           el("failure-url", "")}))},
        {&kExternalHotspot, tree("external-hotspot", external_children({el("secret", "again")})), MGMT_BIND_DUPLICATE,
         kNotEncoded, {kDuplicate}},
        {&kExternalHotspot, tree("external-hotspot", {el("secret", repeat("s", 193))}), MGMT_BIND_CONSTRAINT,
         kNotEncoded, {secret_constraint("Encrypt_String_192_Type")}},
        {&kExternalHotspot, tree("external-hotspot", {el("authentication-url", chars(2049))}), MGMT_BIND_CONSTRAINT,
         kNotEncoded, {constraint("Wireless_External_Hotspot_Type.authentication_url", chars(2049))}},
        {&kExternalHotspot, tree("external-hotspot", {el("failure-url", chars(2049))}), MGMT_BIND_CONSTRAINT,
         kNotEncoded, {constraint("Wireless_External_Hotspot_Type.failure_url", chars(2049))}},
        {&kExternalHotspot, tree("external-hotspot", {el("enabled", "2")}), MGMT_BIND_NOT_IN_SET, kNotEncoded,
         {not_in_set("2")}},
        {&kExternalHotspot, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {secret_constraint("Encrypt_String_192_Type")},
         xsd::agrees,
         [](void *r) { set_text(static_cast<Wireless_External_Hotspot_Type *>(r)->secret, repeat("s", 193)); }},

        // The list.
        {&kHotspotList, "<guest-hotspots/>", 0, kSame},
        {&kHotspotList, tree("guest-hotspots", {tree("hotspot", {el("name", "a")}),
                                                tree("hotspot", {el("name", "b"),
                                                                 tree("wireless-hotspot", {el("enabled", "1")})})}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             // The first hotspot has only a name and the second also the appliance's own form,
             // which is bit 0.
             auto hotspots = items<Hotspot_Type>(static_cast<const Hotspot_List_Type *>(r)->_elemList);
             ASSERT_EQ(hotspots.size(), 2u);
             EXPECT_EQ(hotspots[0]->presence, 0u);
             EXPECT_EQ(hotspots[1]->presence, 1u);
         }},
    });
}

// ---- access-point parameters -------------------------------------------------

const char *const kApParameterSchema = "wireless/ap-parameter.xsd";
// "trusted-AP" is the tag that the intrusion settings use for this type; the real root is
// "ap-parameter". All members are optional or repeated.
const binding_type kApParameter = BINDING_RECORD(ap_parameter, Ap_Parameter_Type, "trusted-AP");

// The children must keep the occurrences of one tag together. When another element comes between
// them, the later occurrence is skipped and reported as unexpected, and it is missing from the
// output.
std::string ap_parameter(const std::vector<std::string> &children) { return tree("trusted-AP", children); }
// All its rows fail on an enumeration, so the status is fixed. `text` is the refused value exactly
// as read: "36 " keeps its trailing space, which shows that these texts are not trimmed before
// they are compared.
binding_row parameter_fails(const std::vector<std::string> &children, const std::string &text) {
    return {&kApParameter, ap_parameter(children), MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set(text)}};
}
// One suite for any of the three WPA lists, with its members in schema order. All three are
// required. The group cipher, the pair cipher and the key management each have a table of their
// own, so a value that is valid for one may be refused for another.
std::string crypt(const std::string &tag, const std::string &group, const std::string &pair, const std::string &auth) {
    return tree(tag, {el("group-cipher", group), el("pair-cipher", pair), el("auth", auth)});
}

TEST_F(WirelessTest, AccessPointParameters) {
    run(kApParameterSchema, {
        {&kApParameter, "<trusted-AP/>", 0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *p = static_cast<const Ap_Parameter_Type *>(r);
             EXPECT_EQ(p->presence, 0u);
             // The counts are added up, so a single comparison shows that none of the nine lists
             // holds anything. An unsigned sum cannot cancel out unless it wraps around.
             EXPECT_EQ(p->channel.count + p->essid.count + p->mode.count + p->security.count + p->modulation.count +
                           p->encryption.count + p->wpa_crypt.count + p->wpa2_crypt.count + p->wpa3_crypt.count,
                       0u);
         }},
        {&kApParameter,
         ap_parameter({el("name", ""), el("mac-address", "00:11:22:33:44:55"), el("channel", "1"),
                       el("channel", "all_50"), el("channel", "14"), el("channel", "32"), el("channel", "165"),
                       el("channel", "177"), el("essid", ""), el("essid", "corp"), el("mode", "MESH"),
                       el("mode", "AUTO"), el("security", "RESTRICTED"), el("modulation", "802_11BE"),
                       el("modulation", "802_11A"), el("encryption", "WPA3"),
                       crypt("wpa-crypt", "TKIP+CCMP", "TKIP", "PSK"), crypt("wpa2-crypt", "CCMP", "CCMP", "OWE"),
                       crypt("wpa2-crypt", "UNKNOWN", "NONE", "UNKNOWN"),
                       crypt("wpa3-crypt", "BIP_CMAC256", "GCMP256", "PSK_SHA384")}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             const auto *p = static_cast<const Ap_Parameter_Type *>(r);
             // Only the name and the address have bits. The name is empty in the input and still
             // counts as present; the lists are judged by their counts.
             EXPECT_EQ(p->presence, 3u);
             // Indexes, not channel numbers: "1" is 0 and "14" is 13, but "32" follows at 14,
             // "165" is 49 and "177" is 52, and "all_50" comes after them at 54. Code that needs
             // the channel number must go through the table.
             EXPECT_EQ(enums_of(p->channel), (std::vector<uint16_t>{0, 54, 13, 14, 49, 52}));
             EXPECT_EQ(texts_of(p->essid), (std::vector<std::string>{"", "corp"}));
             // "AUTO" is index 0 although it is the second in the input, so this checks that the
             // list keeps document order and is not sorted. The modulation list below does the
             // same with "802_11BE" before "802_11A".
             EXPECT_EQ(enums_of(p->mode), (std::vector<uint16_t>{7, 0}));
             EXPECT_EQ(enums_of(p->security), std::vector<uint16_t>{2});
             EXPECT_EQ(enums_of(p->modulation), (std::vector<uint16_t>{6, 0}));
             EXPECT_EQ(enums_of(p->encryption), std::vector<uint16_t>{3});
             auto wpa = items<Ap_Crypt_Type>(p->wpa_crypt);
             ASSERT_EQ(wpa.size(), 1u);
             // "TKIP+CCMP" is a single value of the table, not two values that are split at the
             // plus sign.
             EXPECT_EQ(wpa[0]->group_cipher, 3);
             EXPECT_EQ(wpa[0]->pair_cipher, 2);
             EXPECT_EQ(wpa[0]->auth, 2);
             auto wpa2 = items<Ap_Crypt_Type>(p->wpa2_crypt);
             ASSERT_EQ(wpa2.size(), 2u);
             EXPECT_EQ(wpa2[0]->auth, 18);
             // "UNKNOWN" is an ordinary entry of the tables: 14 as a group cipher and 21 as key
             // management. It has nothing to do with "_UNKNOWN_", which the encoder writes for an
             // index that has no text.
             EXPECT_EQ(wpa2[1]->group_cipher, 14);
             EXPECT_EQ(wpa2[1]->auth, 21);
             auto wpa3 = items<Ap_Crypt_Type>(p->wpa3_crypt);
             ASSERT_EQ(wpa3.size(), 1u);
             EXPECT_EQ(wpa3[0]->group_cipher, 13);
             EXPECT_EQ(wpa3[0]->pair_cipher, 9);
             EXPECT_EQ(wpa3[0]->auth, 20);
         }},
        // Texts compare exactly.
        parameter_fails({el("channel", "15")}, "15"),
        parameter_fails({el("channel", "36 ")}, "36 "),
        parameter_fails({el("mode", "mesh")}, "mesh"),
        parameter_fails({el("security", "")}, ""),
        parameter_fails({el("modulation", "802_11ac")}, "802_11ac"),
        parameter_fails({el("encryption", "WPA4")}, "WPA4"),
        parameter_fails({crypt("wpa-crypt", "tkip", "TKIP", "PSK")}, "tkip"),
        parameter_fails({crypt("wpa-crypt", "TKIP", "TKIP", "SAE")}, "SAE"),
        // The suites' members in any order, the order kept.
        {&kApParameter, ap_parameter({tree("wpa2-crypt", {el("auth", "FT_PSK"), el("group-cipher", "WEP40"),
                                                          el("pair-cipher", "WEP104")})}),
         0, kSame, {}, xsd::agrees, {}, [](const void *r) {
             auto wpa2 = items<Ap_Crypt_Type>(static_cast<const Ap_Parameter_Type *>(r)->wpa2_crypt);
             ASSERT_EQ(wpa2.size(), 1u);
             // Key management is member 2, the group cipher 0 and the pair cipher 1. The input has
             // them in just that sequence, and each suite in a list keeps its own.
             EXPECT_EQ(order_of(wpa2[0]->order), (std::vector<int>{2, 0, 1}));
             EXPECT_EQ(wpa2[0]->auth, 4);
             EXPECT_EQ(wpa2[0]->group_cipher, 1);
             EXPECT_EQ(wpa2[0]->pair_cipher, 5);
         }},
        {&kApParameter, ap_parameter({tree("wpa-crypt", {el("group-cipher", "CCMP"), el("pair-cipher", "CCMP")})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // The occurrences of one list stand together: a later one is skipped.
        {&kApParameter, ap_parameter({el("channel", "1"), el("essid", "a"), el("channel", "6")}), 0,
         encodes(ap_parameter({el("channel", "1"), el("essid", "a")})), {unexpected("channel")}, xsd::binding_only},
    });
}

// ---- the real roots ---------------------------------------------------------

// A fragment under the root tag that the library passes: the file's own
// global element validates it, the binding decodes it and writes it back,
// and the validation of a write at the configuration's XPath finds the file.
struct root_case {
    // Relative to the schema directory, as in the tests above. The file must declare `root` as a
    // global element; a type definition alone would not validate the fragment.
    const char *schema;
    const binding_type *type;  // its functions; `root` names the real tag
    // Given to the decoder and the encoder in place of the tag stored in `type`. It has to match
    // the outer tag of `fragment`.
    const char *root;
    std::string fragment;  // in the writer's layout
    const char *xpath;     // where the configuration holds it, if anywhere
};

// The fragment with a child that no schema knows, before its end tag.
std::string with_unknown_child(const std::string &fragment) {
    // The last "</" starts the end tag of the root, so the new element becomes the root's last
    // child. The fragment must therefore have separate start and end tags. With `<tag/>` nothing
    // is found, and `substr` throws when it is given that position.
    return fragment.substr(0, fragment.rfind("</")) + "<unknown-child/>" + fragment.substr(fragment.rfind("</"));
}

#if LIBXML_VERSION >= 21200
// Swallows the messages of libxml2, which would otherwise go to the error output. The result of a
// validation is taken from its return value. From 2.12 on the handler receives a pointer to const,
// hence the two signatures.
void quiet(void *, const xmlError *) {}
#else
// The signature that libxml2 expects before 2.12. Both versions must have the same name and do
// nothing, as `file_accepts` passes `quiet` without knowing which one was compiled.
void quiet(void *, xmlError *) {}
#endif

// Uses libxml2 directly and neither the harness nor the binding, so the answer depends on the
// schema file alone. It returns false when the schema cannot be compiled, when the fragment is not
// well-formed and when the fragment is refused; only the first case records a failure of its own.
bool file_accepts(const std::string &schema, const std::string &fragment) {
    // `MGMTAPI_SOURCE_DIR` is a string that the build has to define. The file is read from the
    // source tree, so its includes are resolved relative to it.
    const std::string path = std::string(MGMTAPI_SOURCE_DIR) + "/schema/" + schema;
    // Each libxml2 object is held by a `unique_ptr` with its matching free function, so the early
    // returns below release what exists so far. Destruction runs in reverse order, which frees the
    // validation context before the schema that it uses.
    std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
        xmlSchemaNewParserCtxt(path.c_str()), xmlSchemaFreeParserCtxt);
    if (!parser) return false;
    // Must come before `xmlSchemaParse`, since the messages arise while the schema is compiled.
    xmlSchemaSetParserStructuredErrors(parser.get(), quiet, nullptr);
    std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)> compiled(xmlSchemaParse(parser.get()), xmlSchemaFree);
    // Without this a schema that does not compile would look like a refused fragment. The message
    // names the file, because the handler has suppressed what libxml2 had to say.
    EXPECT_TRUE(compiled) << path << " does not compile";
    if (!compiled) return false;
    // The length is passed explicitly and the parser takes it as an int. `XML_PARSE_NONET` forbids
    // network access, and the other two options silence the parser, which does not report through
    // the schema handlers set here.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(fragment.data(), static_cast<int>(fragment.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (!doc) return false;
    std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> valid(
        xmlSchemaNewValidCtxt(compiled.get()), xmlSchemaFreeValidCtxt);
    xmlSchemaSetValidStructuredErrors(valid.get(), quiet, nullptr);
    // 0 means valid. A positive result is an error code and a negative one an internal error; both
    // count as not accepted.
    return xmlSchemaValidateDoc(valid.get(), doc.get()) == 0;
}

TEST_F(WirelessTest, RealRoots) {
    // Covers each record type of the tests above once, under its real tag. The path is null for
    // the three roots without a place of their own in the configuration. An `ap` and an `ap-list`
    // share a path, as do the domain, SSID and hotspot pairs, so a single item and the whole list
    // are both accepted as a fragment there.
    const std::vector<root_case> cases = {
        {kChannelSetSchema, &kChannelSets, "channel-set-list",
         tree("channel-set-list", {a_set("a", "5L", {el("first-channel", "36"), el("last-channel", "48"),
                                                     el("increment", "4")})}),
         nullptr},
        {kRadioSchema, &kRadio, "wireless-radio",
         tree("wireless-radio", {radio({el("threshold", "2000")}), kCountry}),
         "/profile/system-parameters/wireless-radio"},
        {kGlobalSchema, &kGlobal, "global-settings",
         tree("global-settings", {el("gwc-enabled", "0"), el("auto-firmware-update", "1"),
                                  el("enable-syslog-server", "0"), el("enable-global-passphrase", "1")}),
         "/profile/gateway-wireless-controller/global-settings"},
        {kApSchema, &kAp, "ap", tree("ap", ap_children({kRadio1})), "/profile/gateway-wireless-controller/ap-list"},
        {kApSchema, &kApList, "ap-list", tree("ap-list", {tree("ap", ap_children({}))}),
         "/profile/gateway-wireless-controller/ap-list"},
        {kDomainSchema, &kDomain, "policy-domain",
         tree("policy-domain", {el("ssid-name", "guests"), tree("ap-list", {domain_ap(kSerial, "radio1")})}),
         "/profile/gateway-wireless-controller/policy-domain-list"},
        {kDomainSchema, &kDomainList, "policy-domain-list",
         tree("policy-domain-list", {tree("policy-domain", {el("ssid-name", "guests")})}),
         "/profile/gateway-wireless-controller/policy-domain-list"},
        {kWidsdSchema, &kWidsd, "widsd",
         tree("widsd", {trusted_ap("a"), tree("passive-schedule", {kContinuous}), el("enabled", "false")}),
         "/profile/system-parameters/widsd"},
        {kScheduleSchema, &kSchedule, "schedule", tree("schedule", {el("name", "scan"), kContinuous}), nullptr},
        {kSsidSchema, &kSsid, "ssid", tree("ssid", ssid_children({el("encryption", "1")})),
         "/profile/gateway-wireless-controller/ssid-list"},
        {kSsidSchema, &kSsidList, "ssid-list", tree("ssid-list", {tree("ssid", ssid_children({}))}),
         "/profile/gateway-wireless-controller/ssid-list"},
        {kHotspotSchema, &kHotspot, "hotspot",
         tree("hotspot", {el("name", "lobby"), tree("wireless-hotspot", {el("enabled", "1"), kIfNames})}),
         "/profile/hotspot-list"},
        {kHotspotSchema, &kHotspotList, "hotspot-list", tree("hotspot-list", {tree("hotspot", {el("name", "a")})}),
         "/profile/hotspot-list"},
        {kApParameterSchema, &kApParameter, "ap-parameter", tree("ap-parameter", {el("channel", "11")}), nullptr},
    };
    for (const root_case &c : cases) {
        // Adds the root's name to each failure below. The cases share the same checks, so without
        // it a message would not tell which one failed.
        SCOPED_TRACE(c.root);
        EXPECT_TRUE(file_accepts(c.schema, c.fragment));
        // Raw memory of the record's size; the init function handed to the decoder prepares it.
        // This is how one loop can serve all types without naming them.
        void *record = _mgmtapi_mem_alloc(c.type->size);
        ASSERT_NE(record, nullptr);
        // ASSERT, because encoding a record that was not decoded would only produce errors that
        // follow from the first one. It ends the whole test, so the remaining cases are not run.
        ASSERT_EQ(_mgmtapi_xml2c(c.type->decode, c.type->init, c.root, c.fragment.c_str(),
                                 static_cast<int>(c.fragment.size()), record),
                  0);
        char *text = nullptr;
        int length = 0;
        // Takes the same root tag as the decode. The encoder allocates the text and returns it
        // through the pointer, to be released below with `mgmtapi_free`.
        ASSERT_EQ(_mgmtapi_c2xml(c.type->encode, c.root, record, &text, &length), 0);
        // The encoder puts one space in front of the root element. Apart from that the text must
        // equal the fragment, which therefore has to be in the encoder's layout and use its forms,
        // such as "false" and not "0" for `enabled` of the intrusion settings.
        EXPECT_EQ(std::string(text), " " + c.fragment);
        mgmtapi_free(text);
        // The two calls belong together. The first shows that the valid fragment is not refused by
        // the schema, the second that the altered one is. If no schema were found for the path,
        // the second could not give 8.
        if (c.xpath != nullptr) {
            // 8: the schema refused it, so the validation found the file
            // (the feature validators may refuse the valid one: 1).
            EXPECT_NE(mgmtapi_validate(kSession, c.xpath, c.fragment.c_str()), 8);
            EXPECT_EQ(mgmtapi_validate(kSession, c.xpath, with_unknown_child(c.fragment).c_str()), 8);
        }
    }
}

}  // namespace
