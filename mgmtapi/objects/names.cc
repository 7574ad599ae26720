/*
 * Derives names for new configuration objects by numbering a base name around the names a list
 * already holds, and recognises the reserved VPN group names. The list is read from the loaded
 * document, either through its name index or by an XPath query, and nothing here adds a name to
 * it. A caller must therefore store a name before asking for the next one, or draw several from
 * one unique_number_table. Two length rules apply: truncated_name, numbered_name_build and
 * fitted_name count characters, while unique_name bounds the bytes of the whole name. The extern
 * "C" functions at the end wrap these helpers for callers that use plain buffers.
 */
#include "mgmtapi/objects/names.h"

#include <cstdlib>
#include <cstring>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/mgmtapi.h"

namespace objects {

namespace {

// Compared byte for byte, so case matters. The functions below hand out pointers to these
// literals, which stay valid for the whole run and must not be freed.
const char *const reserved_groups[] = {"L2TP-Users", "SSLVPN-Users", "IKEv2-Users"};

// UTF-8 uses 0x80 to 0xBF only for the second and later bytes of a character. The parameter is
// unsigned because a plain char may be signed, and such bytes would then compare as negative.
bool is_continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The longest prefix of at most `bytes` bytes that ends on a character.
std::string cut_on_character(const std::string &text, size_t bytes) {
    if (text.size() <= bytes) return text;
    // text[end] is the first byte dropped. While it is a continuation byte the cut lies inside a
    // character, so it moves back to that character's lead byte. For "aé" (3 bytes) and a limit of
    // 2, end goes from 2 to 1 and "a" is left.
    size_t end = bytes;
    while (end > 0 && is_continuation(static_cast<unsigned char>(text[end]))) --end;
    return text.substr(0, end);
}

// The names of a list's items, trimmed.
std::vector<std::string> item_names(int session, const char *list_xpath, bool proxy_names) {
    // The tag goes straight into the path, so callers first make sure that the list has one.
    const char *item = kit::list_item_tag(list_xpath);
    std::string xpath = std::string(list_xpath) + "/" + item + (proxy_names ? "/proxy-name" : "/name");
    kit::selection nodes(kit::document(), xpath);
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(nodes.size()));
    for (int i = 0; i < nodes.size(); ++i) {
        xmlChar *content = xmlNodeGetContent(nodes[i]);
        std::string name = content ? reinterpret_cast<const char *>(content) : "";
        // xmlNodeGetContent returns a fresh copy that the caller must release.
        xmlFree(content);
        size_t start = name.find_first_not_of(" \t\r\n\v\f");
        size_t end = name.find_last_not_of(" \t\r\n\v\f");
        // A blank name is kept as an empty string, so the result has one entry for each node
        // selected.
        names.push_back(start == std::string::npos ? "" : name.substr(start, end - start + 1));
    }
    (void)session;
    return names;
}

// The number n of a name base.n or base.n.ext of this base and extension;
// 0 when the name is not one.
long number_of(const std::string &name, const char *base, const char *extension) {
    if (!dotted_name_equal(name.c_str(), base)) return 0;
    if (extension != nullptr && !extension_equal(name.c_str(), extension)) return 0;
    // Skips the base and its dot to reach the first digit. For web.12.from with base web, at
    // starts at 4 and the loop stops at the next dot with n = 12. With no digit there, n stays 0.
    size_t at = std::strlen(base) + 1;
    long n = 0;
    for (; at < name.size() && is_digit(name[at]); ++at) {
        n = n * 10 + (name[at] - '0');
        // A number this large counts as none. Callers only look at numbers up to about the size of
        // the list, so nothing is lost.
        if (n > 1000000000L) return 0;
    }
    return n;
}

bool has_text(const char *text) { return text != nullptr && *text != '\0'; }

}  // namespace

size_t utf8_strlen(const char *text) {
    if (text == nullptr) return 0;
    size_t count = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; ++p)
        if (!is_continuation(*p)) ++count;
    return count;
}

const char *utf8_skip_chars(const char *text, size_t n) {
    if (text == nullptr) return nullptr;
    size_t seen = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        // Only lead bytes are counted, so the pointer returned is never inside a character. With
        // "aéb" and n = 2, a and é are counted and the result points at b, byte offset 3.
        if (is_continuation(static_cast<unsigned char>(*p))) continue;
        if (seen == n) return p;
        ++seen;
    }
    return nullptr;
}

std::optional<std::string> truncated_name(const char *name, int suffix_length) {
    if (name == nullptr || suffix_length < 0 || suffix_length > NAME_LIMIT) return std::nullopt;
    // Measured in characters, not bytes. A name of 62 characters with a suffix of 2 is 1 over, so
    // its first 61 are kept. A suffix of exactly 63 leaves an empty name.
    long excess = static_cast<long>(utf8_strlen(name)) + suffix_length - NAME_LIMIT;
    if (excess <= 0) return std::string(name);
    const char *cut = utf8_skip_chars(name, static_cast<size_t>(NAME_LIMIT - suffix_length));
    if (cut == nullptr) return std::string(name);
    return std::string(name, static_cast<size_t>(cut - name));
}

std::string unique_name_format(const char *base, const char *extension, int n) {
    std::string name = std::string(base ? base : "") + "." + std::to_string(n);
    if (has_text(extension)) name += std::string(".") + extension;
    return name;
}

std::optional<std::string> unique_name(int session, const char *list_xpath, const char *base, const char *extension) {
    if (list_xpath == nullptr || base == nullptr || kit::list_item_tag(list_xpath) == nullptr) return std::nullopt;
    if (kit::document() == nullptr) return std::nullopt;
    const char *ext = has_text(extension) ? extension : nullptr;
    bool proxies = std::strstr(list_xpath, "proxy-action-list") != nullptr ||
                   std::strstr(list_xpath, "proxy-helper-list") != nullptr;
    std::string work = base;
    // The names of this base, from the list's name index when it can give
    // them (only names that start with the base and a dot can be numbered).
    auto names_of = [&](const std::string &of) {
        // The names of proxy items are read from their proxy-name element by item_names, so these
        // lists skip the index.
        if (!proxies)
            if (std::optional<std::vector<std::string>> named = kit::names_with_prefix(list_xpath, of + ".")) {
                for (std::string &name : *named) {
                    // Only the end needs trimming, since these names were found by how they start.
                    size_t end = name.find_last_not_of(" \t\r\n\v\f");
                    name.erase(end == std::string::npos ? 0 : end + 1);
                }
                return *named;
            }
        return item_names(session, list_xpath, proxies);
    };
    std::vector<std::string> names = names_of(work);
    const size_t ext_length = ext ? std::strlen(ext) + 1 : 0;
    for (;;) {
        // The lowest number no name of this base uses; numbers above the
        // count of names can never be the lowest free one.
        std::vector<unsigned char> taken(names.size() + 1, 0);
        for (const std::string &name : names) {
            // With k names, at least one of the numbers 1 to k+1 is free, so larger ones can be
            // ignored. For web.1 and web.3, k is 2: the 3 is skipped, slot 1 is set and the answer
            // is web.2.
            long n = number_of(name, work.c_str(), ext);
            if (n >= 1 && static_cast<size_t>(n) <= names.size()) taken[static_cast<size_t>(n - 1)] = 1;
        }
        size_t n = 1;
        while (n <= names.size() && taken[n - 1]) ++n;
        // The whole name fits the caller's text of 512 bytes.
        size_t number_length = 1 + std::to_string(n).size();
        // number_length and ext_length both include their dot, and the strict comparison leaves a
        // byte for the terminator. This is the only length limit here; the 63 characters of
        // NAME_LIMIT are not applied.
        if (work.size() + number_length + ext_length < NAME_TEXT_SIZE)
            return unique_name_format(work.c_str(), ext, static_cast<int>(n));
        std::string cut = cut_on_character(work, NAME_TEXT_SIZE - 1 - number_length - ext_length);
        // When the extension alone fills the buffer, the subtraction above wraps to a huge size
        // and the base comes back whole. Stopping on an unchanged base ends the loop, because
        // every other round shortens it.
        if (cut == work || cut.empty()) return std::nullopt;
        work = cut;
        // A shorter base has its own set of numbers, so the names are gathered again and the
        // search restarts at 1.
        names = names_of(work);
    }
}

std::optional<unique_number_table> unique_number_table_new(int session, const char *list_xpath, const char *base,
                                                            const char *extension, int extra) {
    if (list_xpath == nullptr || base == nullptr || extra < 0 || kit::document() == nullptr) return std::nullopt;
    if (kit::list_item_tag(list_xpath) == nullptr) return std::nullopt;
    const char *ext = has_text(extension) ? extension : nullptr;
    std::vector<std::string> names =
        item_names(session, list_xpath, std::strstr(list_xpath, "proxy-action-list") != nullptr);
    unique_number_table table;
    // Existing names can occupy at most names.size() slots, so at least `extra` numbers remain
    // free for unique_number_take. The table is a snapshot and does not follow later changes to
    // the list.
    table.taken.assign(names.size() + static_cast<size_t>(extra), 0);
    for (const std::string &name : names) {
        long n = number_of(name, base, ext);
        if (n >= 1 && static_cast<size_t>(n) < table.taken.size()) table.taken[static_cast<size_t>(n - 1)] = 1;
    }
    return table;
}

std::optional<std::string> unique_number_take(unique_number_table &table, const char *base, const char *extension) {
    for (size_t i = 0; i < table.taken.size(); ++i) {
        if (table.taken[i]) continue;
        // Marking the slot is what makes the next call on the same table give another number. From
        // slots 1, 0, 1, 0 the first call takes 2 and the second takes 4.
        table.taken[i] = 1;
        return numbered_name_build(base, extension, static_cast<int>(i + 1));
    }
    return std::nullopt;
}

std::optional<std::string> numbered_name_build(const char *base, const char *extension, int n) {
    if (base == nullptr) return std::nullopt;
    std::string suffix = "." + std::to_string(n);
    if (has_text(extension)) suffix += std::string(".") + extension;
    // The base gives way, never the number or extension. For n = 12 and extension from, the suffix
    // .12.from has 8 characters, so a base of 63 is cut to 55 and the whole is 63 again.
    std::optional<std::string> cut = truncated_name(base, static_cast<int>(utf8_strlen(suffix.c_str())));
    if (!cut) return std::nullopt;
    return *cut + suffix;
}

bool is_reserved_vpn_group(const char *name) {
    if (name == nullptr) return false;
    for (const char *reserved : reserved_groups)
        if (std::strcmp(name, reserved) == 0) return true;
    return false;
}

bool reserved_vpn_group_variant(const char *name, const char **reserved) {
    // Cleared first, so the caller sees nullptr whenever the answer is false.
    if (reserved != nullptr) *reserved = nullptr;
    if (name == nullptr) return false;
    for (const char *group : reserved_groups) {
        size_t length = std::strlen(group);
        // name[length] is read only after the prefix matched, which proves that the name is at
        // least that long.
        if (std::strncmp(name, group, length) != 0 || name[length] != '.') continue;
        const char *digits = name + length + 1;
        // At least one digit is required, and nothing may follow the digits: L2TP-Users.12 is a
        // variant, while L2TP-Users. and L2TP-Users.1a are not.
        if (*digits == '\0') continue;
        const char *p = digits;
        while (is_digit(*p)) ++p;
        if (*p != '\0') continue;
        if (reserved != nullptr) *reserved = group;
        return true;
    }
    return false;
}

const char *reserved_vpn_group_base(const char *name) {
    if (name == nullptr) return nullptr;
    for (const char *group : reserved_groups)
        if (std::strcmp(name, group) == 0) return group;
    const char *reserved = nullptr;
    return reserved_vpn_group_variant(name, &reserved) ? reserved : nullptr;
}

// ---- Names already taken ----------------------------------------------------

bool name_taken(int session, const char *list_xpath, const std::string &name) {
    const char *item = list_xpath ? kit::list_item_tag(list_xpath) : nullptr;
    // False here means that nothing could be looked up, not that the name was searched for and
    // found free.
    if (item == nullptr || kit::document() == nullptr) return false;
    xmlNodePtr first = nullptr;
    int lists = kit::profile_lists(list_xpath, &first);
    // A negative count means no answer from profile_lists, so the list is selected by its path
    // instead.
    if (lists < 0) {
        kit::selection list(kit::document(), list_xpath);
        lists = list.size();
        first = lists > 0 ? list[0] : nullptr;
    }
    if (lists == 0) return false;
    // An empty optional leaves the question open and falls through to the path query, while a null
    // node inside it is a definite no.
    if (std::optional<xmlNodePtr> found = kit::item_by_name(first, item, name)) return *found != nullptr;
    // Several of that name, or no index for the list: the name is looked up
    // by path, which the index answers too.
    std::string pattern = std::string(list_xpath) + "/" + item + "[name={}]";
    return kit::exists(session, kit::xpath(pattern.c_str(), name));
}

int name_taken_refusal(int session, const char *what, const std::string &name, const char *holder) {
    kit::error(session, kit::ERR_GENERAL, "%s: the name '%s' is already taken by %s", what,
               kit::message_text(name, 128).c_str(), holder);
    return -1;
}

std::optional<std::string> fitted_name(int session, const char *list_xpath, const char *base, const char *suffix,
                                       int limit, bool *cut) {
    if (cut != nullptr) *cut = false;
    if (base == nullptr || suffix == nullptr || limit <= 0) return std::nullopt;
    const size_t suffix_chars = utf8_strlen(suffix);
    // A name that fits is returned without a lookup, so it may already be in use. Callers that
    // need a free one check with name_taken.
    if (utf8_strlen(base) + suffix_chars <= static_cast<size_t>(limit)) return std::string(base) + suffix;
    if (cut != nullptr) *cut = true;
    for (int n = 1; n < 1000000; ++n) {
        const std::string number = "." + std::to_string(n);
        const size_t tail = number.size() + suffix_chars;
        // Keeps at least one character of the base. The tail only grows with n, so no later number
        // could fit either.
        if (tail >= static_cast<size_t>(limit)) return std::nullopt;
        // The number is plain ASCII, so its bytes equal its characters. With a base of 60, a
        // suffix of 6 and a limit of 63, .1 makes the tail 8 and 55 characters of the base are
        // kept.
        const char *end = utf8_skip_chars(base, static_cast<size_t>(limit) - tail);
        std::string name = (end ? std::string(base, static_cast<size_t>(end - base)) : std::string(base)) + number +
                           suffix;
        if (!name_taken(session, list_xpath, name)) return name;
    }
    return std::nullopt;
}

}  // namespace objects

extern "C" {

int mgmtapi_get_truncated_name(const char *name, int suffix_length, char *out) {
    return kit::guarded_entry<int>(0, -1, [&]() -> int {
        if (out == nullptr) return -1;
        std::optional<std::string> cut = objects::truncated_name(name, suffix_length);
        if (!cut) return -1;
        // The caller's buffer holds 512 bytes.
        std::string kept = cut->substr(0, objects::NAME_TEXT_SIZE - 1);
        // The extra byte copies the terminator, so at most 512 bytes are written.
        std::memcpy(out, kept.c_str(), kept.size() + 1);
        return 0;
    });
}

char *mgmtapi_get_unique_name(int session_id, const char *list_xpath, const char *base, const char *extension) {
    return kit::guarded_entry<char *>(session_id, nullptr, [&]() -> char * {
        // A name is numbered among the items of a list: an item's XPath would
        // answer a name that may be taken. A list the configuration lacks
        // holds no name: its first is base.1.
        if (list_xpath == nullptr || base == nullptr) {
            kit::error(session_id, kit::ERR_ARGUMENT, "Argument %s is NULL", list_xpath ? "base" : "list_xpath");
            return nullptr;
        }
        if (const char *item = kit::list_item_tag(list_xpath); item != nullptr && kit::document() != nullptr) {
            // The self step matches only when the path itself selects items; a path to the list
            // element counts zero and passes.
            if (kit::count(session_id, std::string(list_xpath) + "/self::" + item) != 0) {
                kit::error(session_id, kit::ERR_XPATH,
                           "mgmtapi_get_unique_name takes the XPath of a list, not of its items: %s", list_xpath);
                return nullptr;
            }
        } else if (item == nullptr) {
            kit::error(session_id, kit::ERR_XPATH,
                       "mgmtapi_get_unique_name: %s is not a configuration list whose items have names", list_xpath);
            return nullptr;
        } else {
            kit::error(session_id, kit::ERR_GENERAL, "mgmtapi_get_unique_name: no configuration is loaded");
            return nullptr;
        }
        std::optional<std::string> name = objects::unique_name(session_id, list_xpath, base, extension);
        if (!name || name->size() >= objects::NAME_TEXT_SIZE) return nullptr;
        // The caller owns this buffer and releases it with free. It is zero-filled and the name is
        // shorter than 512 bytes, so copying without the terminator still leaves a terminated
        // text.
        char *text = static_cast<char *>(std::calloc(objects::NAME_TEXT_SIZE, 1));
        if (text != nullptr) std::memcpy(text, name->c_str(), name->size());
        return text;
    });
}

}  // extern "C"
