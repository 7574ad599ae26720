// Names of derived objects: the owner's name, a dot, the lowest free number
// in the list and an optional extension (web.1, P.2.from), kept within the
// 63-character limit of names; and the reserved VPN group names.
#pragma once

#include <libxml/xpath.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace objects {

enum { NAME_LIMIT = 63, NAME_TEXT_SIZE = 512 };

// Characters of a UTF-8 text: every byte that is not a continuation byte.
size_t utf8_strlen(const char *text);
// The first byte after the first `n` characters, or nullptr when the text
// has `n` characters or fewer.
const char *utf8_skip_chars(const char *text, size_t n);

// The longest prefix of `name` that leaves room for `suffix_length` more
// characters within the limit (never a character cut); nullopt when the
// suffix alone is longer than the limit.
std::optional<std::string> truncated_name(const char *name, int suffix_length);
// base.n.ext or base.n with the lowest free n of the list; nullopt when the
// list XPath names no list of the table, a text is missing or there is no
// configuration.
std::optional<std::string> unique_name(int session, const char *list_xpath, const char *base, const char *extension);
// "base.n.ext" or "base.n".
std::string unique_name_format(const char *base, const char *extension, int n);

// The numbers of a base taken in a list, for a handler that derives several
// names of one base at once.
struct unique_number_table {
    std::vector<unsigned char> taken;  // byte n-1 set when number n is taken
};
std::optional<unique_number_table> unique_number_table_new(int session, const char *list_xpath, const char *base,
                                                            const char *extension, int extra);
// The next free name, within the limit; nullopt when none is left (the
// number is taken even when the name cannot be built).
std::optional<std::string> unique_number_take(unique_number_table &table, const char *base, const char *extension);
std::optional<std::string> numbered_name_build(const char *base, const char *extension, int n);


// "L2TP-Users", "SSLVPN-Users", "IKEv2-Users".
bool is_reserved_vpn_group(const char *name);
// The reserved name a variant (reserved name, a dot, digits) extends.
bool reserved_vpn_group_variant(const char *name, const char **reserved);
// The name itself when reserved, the reserved name a variant extends, or
// nullptr.
const char *reserved_vpn_group_base(const char *name);

// ---- Names already taken ----------------------------------------------------

// Whether an item of the object list `list_xpath` (its item element as
// kit::list_item_tag gives it) is named `name`; one lookup in the list's
// name index.
bool name_taken(int session, const char *list_xpath, const std::string &name);
// Records why `what` is refused: `name` is already held by `holder` (an
// object the caller's write does not own). Answers -1.
int name_taken_refusal(int session, const char *what, const std::string &name, const char *holder);
// `base` + `suffix` when it fits `limit` characters; else `base` cut, a
// dot, the lowest number whose name no item of the list has, and `suffix`
// (so that a cut never repeats a name in use); nullopt when none fits.
std::optional<std::string> fitted_name(int session, const char *list_xpath, const char *base, const char *suffix,
                                       int limit, bool *cut = nullptr);

}  // namespace objects
