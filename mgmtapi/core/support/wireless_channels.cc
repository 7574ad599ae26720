/*
 * Turns the text of a country specification into lists of channels per radio mode, then answers
 * which channels a radio mode may use. Parsing copies the info texts out of the XML document and
 * expands channel sets, given as first, last and increment, into plain numbers in the list of
 * their mode. A query reads one list or intersects several and hands back a fresh array, leaving
 * the specification unchanged. The specification belongs to the caller until country_spec_free.
 */
#include "mgmtapi/core/support/wireless_channels.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mgmtapi/bindings/channel_set_list.h"
#include "mgmtapi/bindings/engine/core_face.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/support/strings.h"
#include "mgmtapi/mgmtapi.h"

namespace {

using channel_set = Wireless_Radio_Type_country_info_channel_set_list_channel_set;
using channel_set_list = Wireless_Radio_Type_country_info_channel_set_list;

// The decoded mode of a channel set indexes country_spec::lists as it stands, and these values
// read the same slots, so their order must match the decoded numbering.
enum { MODE_B, MODE_G, MODE_N, MODE_A, MODE_AC, MODE_AX, MODE_BE };

// Presence bits of the optional members of a channel set.
constexpr uint32_t BIT_FIRST = WIRELESS_RADIO_TYPE_COUNTRY_INFO_CHANNEL_SET_LIST_CHANNEL_SET_HAS_FIRST_CHANNEL;
constexpr uint32_t BIT_LAST = WIRELESS_RADIO_TYPE_COUNTRY_INFO_CHANNEL_SET_LIST_CHANNEL_SET_HAS_LAST_CHANNEL;
constexpr uint32_t BIT_INCREMENT = WIRELESS_RADIO_TYPE_COUNTRY_INFO_CHANNEL_SET_LIST_CHANNEL_SET_HAS_INCREMENT;

std::optional<std::string> info_text(xmlDocPtr doc, const char *element) {
    std::string xpath = std::string("/lsd/country_spec/info/") + element + "/text()";
    unique_text text(xpath_nodes_text(doc, xpath.c_str()));
    if (!text) return std::nullopt;
    return std::string(text.get());
}

// Channel numbers a radio can use: the radio settings hold a channel in 1
// to 196 (0 there means automatic choice).
constexpr int kFirstUsableChannel = 1;
constexpr int kLastUsableChannel = 196;

bool usable(int channel) { return channel >= kFirstUsableChannel && channel <= kLastUsableChannel; }

// Adds the channels of the specification's sets; false (with a message) when
// a set names a channel no radio can use, or gives an increment without both
// ends: the specification is then refused as a whole.
bool add_channel_sets(int session_id, country_spec *spec, xmlDocPtr doc) {
    unique_text list_text(xpath_nodes_text(doc, "/lsd/country_spec/info/channel-set-list"));
    if (!list_text) return true;
    auto *list = static_cast<channel_set_list *>(_mgmtapi_mem_alloc(sizeof(channel_set_list)));
    if (list == nullptr ||
        _mgmtapi_xml2c(channel_set_list_decode, channel_set_list_init, "channel-set-list", list_text.get(),
                       static_cast<int>(std::strlen(list_text.get())), list) != 0) {
        mgmt_err_printf(session_id, MGMT_ERR_FORMAT, "Not valid schema format.");
        return true;
    }
    int position = 0;
    for (const mgmt_list_node *n = list->_elemList.head; n != nullptr; n = n->next) {
        const auto *set = static_cast<const channel_set *>(n->data);
        ++position;
        const bool has_first = (set->presence & BIT_FIRST) != 0;
        const bool has_last = (set->presence & BIT_LAST) != 0;
        // An increment of zero counts as none, which keeps the count below from dividing by zero.
        const bool has_increment = (set->presence & BIT_INCREMENT) != 0 && set->increment > 0;
        // A lone end is checked too: first 36 without last or increment passes and adds nothing,
        // while first 200 refuses the specification.
        if ((has_first && !usable(set->first_channel)) || (has_last && !usable(set->last_channel)) ||
            (has_increment && (!has_first || !has_last))) {
            mgmt_err_printf(session_id, MGMT_ERR_VALUE,
                            "Country specification refused: channel-set %d does not give its channels within %d "
                            "to %d.",
                            position, kFirstUsableChannel, kLastUsableChannel);
            return false;
        }
        // Skipped without a refusal: a set with no increment, one whose mode is past the end of
        // lists, and one running backwards, such as 11 to 1.
        if (!has_increment || set->mode >= CHANNEL_MODES || set->last_channel < set->first_channel) continue;
        // Both ends are usable channels, so the count is small and exact.
        int count = (set->last_channel - set->first_channel) / set->increment + 1;
        // 36 to 64 by 4 gives 28 / 4 + 1 = 8 channels; 1 to 12 by 5 gives 11 / 5 + 1 = 3, namely
        // 1, 6 and 11, so the last channel need not be reached.
        channel_list_append(spec->lists[set->mode], set->mode, count, set->first_channel, set->increment);
    }
    return true;
}

// A new malloc'd copy of the channels.
int answer(const std::vector<int> &channels, int **out) {
    // The caller's pointer is written only when the count is above zero; on an empty list or a
    // failed allocation it keeps its old value.
    if (channels.empty()) return 0;
    auto *array = static_cast<int *>(std::malloc(channels.size() * sizeof(int)));
    if (array == nullptr) return 0;
    std::copy(channels.begin(), channels.end(), array);
    *out = array;
    return static_cast<int>(channels.size());
}

// The channels of the first list that every other list holds too, once each.
int intersection(const country_spec &spec, std::initializer_list<int> modes, int **out) {
    for (int mode : modes)
        if (!spec.lists[mode]) return 0;
    // The first mode sets the order of the result. With 1, 6, 11, 6 in the first list and 6, 11 in
    // the second the answer is 6, 11: 1 is missing from the second, and the repeated 6 is dropped.
    const std::vector<int> &first = spec.lists[*modes.begin()]->channels;
    std::vector<int> common;
    for (int channel : first) {
        bool everywhere = true;
        for (int mode : modes) {
            const std::vector<int> &other = spec.lists[mode]->channels;
            everywhere = everywhere && std::find(other.begin(), other.end(), channel) != other.end();
        }
        if (everywhere && std::find(common.begin(), common.end(), channel) == common.end())
            common.push_back(channel);
    }
    return answer(common, out);
}

// Repeats stay here, unlike in an intersection: two sets of the mode that both hold channel 6
// yield it twice.
int single(const country_spec &spec, int mode, int **out) {
    if (!spec.lists[mode]) return 0;
    return answer(spec.lists[mode]->channels, out);
}

}  // namespace

void channel_list_append(std::optional<channel_list> &slot, int mode, int count, int first, int increment) {
    // The mode is stored only when the list is created; later sets add to its end, so the channels
    // stand in the order of the sets, neither sorted nor unique.
    if (!slot) slot = channel_list{mode, {}};
    for (int i = 0; i < count; ++i) slot->channels.push_back(first + i * increment);
}

country_spec *country_spec_parse(int session_id, const char *text) {
    if (text == nullptr || *text == '\0') return nullptr;
    xmlDocPtr doc = engine::parse_text(text, std::strlen(text), 0, nullptr).release();
    if (doc == nullptr) return nullptr;
    auto *spec = new country_spec();
    spec->version = info_text(doc, "version");
    spec->serial_number = info_text(doc, "serial-number");
    spec->name = info_text(doc, "country-name");
    spec->code = info_text(doc, "country-code");
    spec->alias = info_text(doc, "country-alias");
    spec->signature = info_text(doc, "signature");
    bool accepted = add_channel_sets(session_id, spec, doc);
    // The specification holds copies only, so the document can go before the verdict is looked at,
    // on both paths.
    xmlFreeDoc(doc);
    if (!accepted) {
        delete spec;
        return nullptr;
    }
    return spec;
}

void country_spec_free(country_spec *spec) { delete spec; }

int country_channel_set(const country_spec *country, int mode, int **channels) {
    if (country == nullptr) return -2;
    if (mode < 0 || mode > 12) return -1;
    if (channels == nullptr) return 0;
    const country_spec &spec = *country;
    switch (mode) {
    case 1: return single(spec, MODE_G, channels);
    case 2: return intersection(spec, {MODE_B, MODE_G}, channels);
    case 3: return single(spec, MODE_B, channels);
    case 4: return intersection(spec, {MODE_B, MODE_N, MODE_G}, channels);
    case 5: return single(spec, MODE_A, channels);
    case 6: return intersection(spec, {MODE_A, MODE_N}, channels);
    case 7: return intersection(spec, {MODE_G, MODE_N}, channels);
    // A missing ac list answers -1 here, where the other modes answer 0 for a missing list.
    case 8: return spec.lists[MODE_AC] ? single(spec, MODE_AC, channels) : -1;
    case 9: return intersection(spec, {MODE_G, MODE_AX}, channels);
    case 10: return intersection(spec, {MODE_A, MODE_AX}, channels);
    case 11: return intersection(spec, {MODE_G, MODE_BE}, channels);
    case 12: return intersection(spec, {MODE_A, MODE_BE}, channels);
    default: return 0;
    }
}
