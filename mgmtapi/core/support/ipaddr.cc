/*
 * Parses, masks and compares IPv4 and IPv6 addresses and networks given as text. Text is read into
 * an ipaddr record of family, address bytes and prefix; the mask helpers clear or set the bits
 * after the prefix, and the comparisons work on the bytes. Range and overlap questions on networks
 * first turn each network into its first and last address as text. Answers do not share one
 * convention: equality functions give 0 for a match, while containment and overlap functions give
 * 1.
 */
#include "mgmtapi/core/support/ipaddr.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/support/strings.h"
#include "mgmtapi/platform/qvnet.h"

namespace {

const char *const kMappedPrefix = "::ffff:";

// Converts `part` (at most IPADDR_TEXT_MAX characters) into the record.
int convert(const std::string &part, ipaddr *record) {
    // Two failures are told apart: -1 with errno for a text that is too long, 1 for one that is no
    // address. The latter also resets the family, so that the record passes for neither kind.
    if (part.size() > IPADDR_TEXT_MAX) {
        errno = E2BIG;
        return -1;
    }
    if (qvnet_inet_pton(record->family, part.c_str(), record->addr) == 1) return 0;
    record->family = 0;
    return 1;
}

bool parsed(const char *text, ipaddr *record) {
    *record = ipaddr{};
    // The record is reset first because an IPv4 address fills only part of the bytes, and
    // ipaddr_cmp compares all 16.
    return text != nullptr && ipaddr_parse(text, record) == 0;
}

bool parsed_net(const char *text, ipaddr *record) {
    *record = ipaddr{};
    return text != nullptr && ipnet_parse(text, record) == 0;
}

}  // namespace

int ipaddr_parse(const char *text, ipaddr *record) {
    if (text == nullptr || record == nullptr) {
        errno = EINVAL;
        return -1;
    }
    bool dotted = std::strchr(text, '.') != nullptr;
    record->family = dotted ? QVNET_AF_INET : QVNET_AF_INET6;
    std::string part = text;
    if (dotted && part.rfind(kMappedPrefix, 0) == 0) part.erase(0, std::strlen(kMappedPrefix));
    size_t cut = part.find('%');
    if (cut == std::string::npos) cut = part.find(' ');
    if (cut != std::string::npos) part.erase(cut);
    return convert(part, record);
}

// A slash is required, so a bare address is refused with EINVAL. The address is stored as written,
// host bits included; callers that want the network itself mask it afterwards.
int ipnet_parse(const char *text, ipaddr *record) {
    if (text == nullptr || record == nullptr || std::strchr(text, '/') == nullptr) {
        errno = EINVAL;
        return -1;
    }
    bool dotted = std::strchr(text, '.') != nullptr;
    record->family = dotted ? QVNET_AF_INET : QVNET_AF_INET6;
    std::string whole = text;
    size_t slash = whole.find('/');
    std::string part = whole.substr(0, slash);
    if (dotted && part.rfind(kMappedPrefix, 0) == 0) part.erase(0, std::strlen(kMappedPrefix));
    int r = convert(part, record);
    if (r != 0) return r;
    record->prefix = static_cast<uint16_t>(std::strtoul(whole.c_str() + slash + 1, nullptr, 10));
    return 0;
}

int ipaddr_split_pair(const char *text, char *name, size_t name_size, char *address, size_t address_size) {
    if (text == nullptr || name == nullptr || address == nullptr) return -1;
    const char *bar = std::strchr(text, '|');
    const char *addr_part = bar ? bar + 1 : text;
    size_t name_length = bar ? static_cast<size_t>(bar - text) : 0;
    size_t addr_length = std::strlen(addr_part);
    // Equal lengths are refused too, as the terminator needs a place. Both are checked before
    // anything is written, so -1 leaves the buffers untouched.
    if (name_length >= name_size || addr_length >= address_size) return -1;
    std::memcpy(name, text, name_length);
    name[name_length] = '\0';
    std::memcpy(address, addr_part, addr_length + 1);
    return bar ? 1 : 0;
}

const char *ipaddr_to_text(const ipaddr *record, char *buffer, size_t size) {
    // Callers without a buffer share this one, so such a text lasts only until the next call of
    // that kind.
    static char shared[65];
    if (buffer == nullptr) {
        buffer = shared;
        size = sizeof shared;
    }
    const char *answer;
    // No record or no known family reads as "console"; "unknown" is left for a conversion that
    // failed, as with a buffer too small for the address.
    if (record == nullptr || (record->family != QVNET_AF_INET && record->family != QVNET_AF_INET6))
        answer = "console";
    else if (qvnet_inet_ntop(record->family, record->addr, buffer, size) != nullptr)
        return buffer;
    else
        answer = "unknown";
    if (size > 0) {
        std::strncpy(buffer, answer, size - 1);
        // strncpy writes no terminator when the text is cut short.
        buffer[size - 1] = '\0';
    }
    return buffer;
}

int ipnet_bounds(const char *network, char **first, char **last) {
    ipaddr low, high;
    if (first == nullptr || last == nullptr || !parsed_net(network, &low) || low.prefix > 128) return -1;
    high = low;
    ipaddr_apply_prefix(&low);
    ipaddr_set_host_bits(&high);
    char a[65], b[65];
    *first = text_dup(ipaddr_to_text(&low, a, sizeof a));
    *last = text_dup(ipaddr_to_text(&high, b, sizeof b));
    // One copy may have succeeded, so both are freed and the caller never sees half a result.
    if (*first == nullptr || *last == nullptr) {
        std::free(*first);
        std::free(*last);
        *first = *last = nullptr;
        return -1;
    }
    return 0;
}

// With a prefix of 20, bytes 0 and 1 stay, byte 2 is masked with 0xF0 and the rest become 0. IPv4
// records pass through here as well, their address standing in the leading bytes.
int ipv6_addr2ipv6_net(uint8_t *bytes, int prefix) {
    if (bytes == nullptr || prefix < 0 || prefix > 128) return -1;
    for (int i = 0; i < 16; ++i) {
        int keep = prefix - i * 8;  // bits of this byte inside the prefix
        if (keep >= 8) continue;
        bytes[i] = keep <= 0 ? 0 : static_cast<uint8_t>(bytes[i] & (0xFF << (8 - keep)));
    }
    return 0;
}

// A prefix above 128 is refused by the call and the bytes stay unchanged.
int ipaddr_apply_prefix(ipaddr *record) {
    if (record == nullptr) return -1;
    return ipv6_addr2ipv6_net(record->addr, record->prefix);
}

// The counterpart of the mask: a prefix of 20 sets the low four bits of byte 2 and all bits from
// byte 3 on. In an IPv4 record this also fills the bytes behind the address, so it no longer
// compares over 16 bytes with a freshly parsed one.
int ipaddr_set_host_bits(ipaddr *record) {
    if (record == nullptr || record->prefix > 128) return -1;
    for (int i = 0; i < 16; ++i) {
        int keep = record->prefix - i * 8;
        if (keep >= 8) continue;
        record->addr[i] = keep <= 0 ? 0xFF : static_cast<uint8_t>(record->addr[i] | (0xFF >> keep));
    }
    return 0;
}

// Only zero or not zero can be relied on: IPv4 answers 0 or 1 without order, IPv6 whatever memcmp
// gives. Different families, or records without one, count as different.
int ipaddr_record_compare(const ipaddr *a, const ipaddr *b) {
    if (a == nullptr || b == nullptr) return -1;
    if (a->family == QVNET_AF_INET && b->family == QVNET_AF_INET)
        return std::memcmp(a->addr, b->addr, 4) == 0 ? 0 : 1;
    if (a->family == QVNET_AF_INET6 && b->family == QVNET_AF_INET6) return std::memcmp(a->addr, b->addr, 16);
    return 1;
}

int ipaddr_equal_with_prefix(const ipaddr *a, const ipaddr *b) {
    if (a == nullptr || b == nullptr) return -1;
    if (a->prefix != b->prefix) return 1;
    return ipaddr_record_compare(a, b);
}

// The bytes stand in network order, so memcmp orders addresses by value. An unreadable text gives
// -2, apart from the -1 for "smaller".
int ipaddr_cmp(const char *a, const char *b) {
    ipaddr x, y;
    if (!parsed(a, &x) || !parsed(b, &y)) return -2;
    int c = std::memcmp(x.addr, y.addr, 16);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

// Brings the comparison down to 0 or 1, because a raw negative result would look like the -1 for
// unreadable text.
int ipaddr_equal(const char *a, const char *b) {
    ipaddr x, y;
    if (!parsed(a, &x) || !parsed(b, &y)) return -1;
    return ipaddr_record_compare(&x, &y) == 0 ? 0 : 1;
}

int ipnet_equal(const char *a, const char *b) {
    ipaddr x, y;
    if (!parsed_net(a, &x) || !parsed_net(b, &y)) return -1;
    if (x.prefix != y.prefix) return 1;
    if (ipaddr_apply_prefix(&x) != 0 || ipaddr_apply_prefix(&y) != 0) return -1;
    return ipaddr_record_compare(&x, &y) == 0 ? 0 : 1;
}

int ipnet_identical(const char *a, const char *b) {
    ipaddr x, y;
    if (!parsed_net(a, &x) || !parsed_net(b, &y)) return -1;
    return x.prefix == y.prefix && ipaddr_record_compare(&x, &y) == 0 ? 0 : 1;
}

int ipnet_same_network(const char *network, int prefix) {
    ipaddr x;
    if (!parsed_net(network, &x) || prefix > 128 || x.prefix > 128) return -1;
    if (x.prefix != prefix) return 1;
    ipaddr masked = x;
    ipaddr_apply_prefix(&masked);
    return ipaddr_record_compare(&masked, &x) == 0 ? 0 : 1;
}

// The address borrows the network's prefix and both copies are masked, so a network given with
// host bits works too. Being outside and an error both answer -1.
int ipaddr_mask_compare(const ipaddr *address, const ipaddr *network) {
    if (address == nullptr || network == nullptr) return -1;
    ipaddr a = *address, n = *network;
    a.prefix = network->prefix;
    if (ipaddr_apply_prefix(&a) != 0 || ipaddr_apply_prefix(&n) != 0) return -1;
    return a.family == n.family && std::memcmp(a.addr, n.addr, 16) == 0 ? 0 : -1;
}

// An unreadable address or network answers 0, the same as an address outside.
int ipaddr_in_net(const char *address, const char *network) {
    ipaddr a, n;
    if (!parsed(address, &a) || !parsed_net(network, &n)) return 0;
    return ipaddr_mask_compare(&a, &n) == 0 ? 1 : 0;
}

int ipaddr_in_range(const char *address, const char *low, const char *high) {
    if (address == nullptr || low == nullptr || high == nullptr) return 0;
    int above = ipaddr_cmp(address, low);
    return (above == 0 || above == 1) && ipaddr_cmp(address, high) != 1 ? 1 : 0;
}

// Each text may carry a name before a bar, and ranges of different names never overlap. Each start
// is expected not to lie after its own end; the order is not checked.
int ipaddr_range_overlap(const char *start1, const char *end1, const char *start2, const char *end2) {
    char names[4][64], addrs[4][64];
    const char *texts[4] = {start1, end1, start2, end2};
    int named[4];
    for (int i = 0; i < 4; ++i) {
        named[i] = ipaddr_split_pair(texts[i], names[i], sizeof names[i], addrs[i], sizeof addrs[i]);
        if (named[i] < 0) return 0;
    }
    // start1 pairs with start2, end1 with end2.
    for (int i = 0; i < 2; ++i)
        if (named[i] != named[i + 2] || std::strcmp(names[i], names[i + 2]) != 0) return 0;
    // The range that starts later overlaps when its start is not past the other's end. For .10 to
    // .20 and .15 to .30 the second starts later, and .15 against .20 answers 1.
    int e = ipaddr_cmp(addrs[0], addrs[2]);
    if (e == 0) return 1;
    if (e == 1) {
        int c = ipaddr_cmp(addrs[0], addrs[3]);
        return c == 0 || c == -1 ? 1 : 0;
    }
    int c = ipaddr_cmp(addrs[2], addrs[1]);
    return c == 0 || c == -1 ? 1 : 0;
}

// The bounds of a network carry no name, so a start or end with one gives 0.
int ipaddr_range_overlap_pair(const char *network, const char *start, const char *end) {
    if (network == nullptr || start == nullptr || end == nullptr) return 0;
    char *first = nullptr, *last = nullptr;
    if (ipnet_bounds(network, &first, &last) != 0) return 0;
    int r = ipaddr_range_overlap(first, last, start, end);
    std::free(first);
    std::free(last);
    return r;
}

int ipnet_pair_overlap(const char *network1, const char *network2) {
    char *f1 = nullptr, *l1 = nullptr, *f2 = nullptr, *l2 = nullptr;
    int r = 0;
    // The second network is not expanded when the first fails; its pointers are then still
    // nullptr, which free accepts.
    if (ipnet_bounds(network1, &f1, &l1) == 0 && ipnet_bounds(network2, &f2, &l2) == 0)
        r = ipaddr_range_overlap(f1, l1, f2, l2);
    std::free(f1);
    std::free(l1);
    std::free(f2);
    std::free(l2);
    return r;
}

// Here 0 means yes and 1 no. Only the first four characters are looked at, in either case, without
// parsing the address.
int ipaddr_is_link_local(const char *text) {
    if (text == nullptr) return -1;
    return strncasecmp(text, "fe80", 4) == 0 ? 0 : 1;
}

// 1 when the family fits, 0 when the address is of the other one, and -1 when it cannot be read,
// which is also put on the session's error list; a null text is not. Family 0 accepts both.
int ip_text_family_check(int session_id, const char *text, int family) {
    if (text == nullptr) return -1;
    ipaddr record{};
    if (ipaddr_parse(text, &record) != 0) {
        mgmt_err_printf(session_id, MGMT_ERR_VALUE, "Failed to convert str %s to ipaddr", text);
        return -1;
    }
    return family == 0 || family == record.family ? 1 : 0;
}

int ipv4_text_check(int session_id, const char *text) { return ip_text_family_check(session_id, text, QVNET_AF_INET); }

int ipv6_text_check(int session_id, const char *text) { return ip_text_family_check(session_id, text, QVNET_AF_INET6); }
