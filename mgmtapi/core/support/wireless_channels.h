// The wireless country specification of a session and the channel sets it
// allows per radio mode.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum { CHANNEL_MODES = 7 };  // b, g, n, a, ac, ax, be

struct channel_list {
    int mode;
    std::vector<int> channels;
};

struct country_spec {
    std::optional<std::string> name, code, alias, serial_number, version, signature;
    std::optional<channel_list> lists[CHANNEL_MODES];  // by mode number
};

// A new parsed specification, or nullptr when the text is missing, empty or
// not XML, or when a channel set names a channel no radio can use (refused
// with a message in the session's error list).
country_spec *country_spec_parse(int session_id, const char *text);
void country_spec_free(country_spec *spec);
// Appends `count` channels first, first + increment, ... to the list of the
// set's mode, creating the list when it is empty.
void channel_list_append(std::optional<channel_list> &slot, int mode, int count, int first, int increment);
// The channels of radio mode `mode` (0 to 12) the specification allows, as
// a new malloc'd array in `channels` (nothing when it is nullptr); answers
// their count, -2 without a specification and -1 for an unknown mode.
int country_channel_set(const country_spec *country, int mode, int **channels);
