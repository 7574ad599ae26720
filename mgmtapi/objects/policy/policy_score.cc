/*
 * Turns a firewall policy's XML element into a score_record and compares two such records field by
 * field, smaller values first. policy_score picks out the policy's children in one pass, and a
 * scorer then resolves the alias, address group, service and user group names they hold through
 * score_indexes, which keeps resolved entries so that shared names are worked out once.
 * stored_policy_score caches finished records by policy node together with the names read on the
 * way. The change observer uses those names to drop just the scores a configuration change can
 * affect, so the cache depends on being told of changes.
 */
#include "mgmtapi/objects/policy/policy_score.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/text_reads.h"

namespace objects {

namespace {

using u128 = unsigned __int128;
// The largest 128-bit value stands for "any address". 2^128 itself does not fit, so code that
// means "everything" must return this constant for the tests against it to work.
const u128 kAll = ~static_cast<u128>(0);
// Marks "any device". The two values just below it are used by member_key for the broad mobile
// device names, so real device counts are expected to stay far under them.
const uint32_t kAnyDevice = 0xFFFFFFFFu;
// Beyond this depth a chain of references is taken for a cycle.
const int kMaxDepth = 32;

// Joins the two stored halves so that sizes can be compared and maximised as one number; from_u128
// is the exact inverse.
u128 to_u128(const address_size &s) { return (static_cast<u128>(s.high) << 64) | s.low; }
address_size from_u128(u128 v) { return {static_cast<uint64_t>(v >> 64), static_cast<uint64_t>(v)}; }

// Iterates the element children of `node` named `name`.
template <typename F>
void for_each_child(xmlNodePtr node, const char *name, F f) {
    // A missing parent simply yields no children, which lets callers pass the result of
    // child_element without a test.
    if (node == nullptr) return;
    // The next pointer is read after `f` returns, so `f` must not unlink or free the child it is
    // given.
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (kit::plain_element(c, name)) f(c);
}

// The whole text of an element: a view of its one text node (the common
// case, no copy), else the copy kept in `keep`.
std::string_view text_view(xmlNodePtr node, std::string &keep) {
    // The returned view points either into the document or into `keep`. It dies with `keep`, and
    // also when the same `keep` is passed to a second call, so texts needed at the same time need
    // separate buffers.
    if (node == nullptr) return {};
    xmlNodePtr child = node->children;
    if (node->type == XML_ELEMENT_NODE && child != nullptr && child->next == nullptr &&
        (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE))
        return child->content ? std::string_view(reinterpret_cast<const char *>(child->content)) : std::string_view();
    // Elements with several text pieces, nested nodes or no child at all come here, and node_text
    // puts the content together.
    keep = svc::node_text(node);
    return keep;
}

std::string_view trim_view(std::string_view text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    // Text that is blank throughout becomes an empty view; without this test the npos start would
    // be passed on to substr.
    if (start == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

bool parse_unsigned(std::string_view text, unsigned long long &out) {
    // Accepts a decimal number with blanks around it and returns false for empty, signed or
    // out-of-range text. `out` may have been written even on failure, so callers must look at the
    // result first.
    std::string_view digits = trim_view(text);
    // Plain digits (nearly every stored number) need no strtoull.
    if (!digits.empty() && digits.size() <= 19 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Nineteen digits are at most 9999999999999999999, which is below 2^64, so this loop
        // cannot overflow. Twenty digits may, and go to strtoull for its range check.
        out = 0;
        for (char c : digits) out = out * 10 + static_cast<unsigned>(c - '0');
        return true;
    }
    std::string t(digits);
    // strtoull would accept a sign and wrap "-1" round to a huge value, so signs are refused
    // beforehand.
    if (t.empty() || t[0] == '-' || t[0] == '+') return false;
    char *end = nullptr;
    // strtoull reports overflow through errno alone and does not reset it on success, hence the
    // clearing before the call.
    errno = 0;
    out = std::strtoull(t.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

uint32_t number_or(std::string_view text, uint32_t fallback) {
    unsigned long long v = 0;
    // Values over 32 bits get the fallback too, and are not cut down: 4294967296 would otherwise
    // read as 0.
    if (!parse_unsigned(text, v) || v > 0xFFFFFFFFull) return fallback;
    return static_cast<uint32_t>(v);
}

uint32_t number_of(xmlNodePtr node, uint32_t fallback) {
    std::string keep;
    return number_or(text_view(node, keep), fallback);
}

// Counts saturate: a wider set never reads as a narrower one.
uint32_t add_saturated(uint32_t a, unsigned long long b) {
    // The sum is formed in 64 bits and then clamped, for example 0xFFFFFFFF + 1 stays 0xFFFFFFFF
    // where a 32-bit addition would give 0.
    unsigned long long sum = static_cast<unsigned long long>(a) + b;
    return sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
}

// The address part of a value that may carry a "label|" in front, as a
// terminated string for inet_pton (longer than any address: no address).
bool address_part(xmlNodePtr node, char (&out)[64]) {
    std::string keep;
    std::string_view t = trim_view(text_view(node, keep));
    size_t bar = t.rfind('|');
    if (bar != std::string_view::npos) t = t.substr(bar + 1);
    // An embedded NUL would end the C string early and let inet_pton judge just the front part, so
    // such text is refused. The size test leaves room for the terminator.
    if (t.size() >= sizeof out || t.find('\0') != std::string_view::npos) return false;
    t.copy(out, t.size());
    out[t.size()] = '\0';
    return true;
}

bool ipv4(xmlNodePtr node, uint32_t &out) {
    char text[64];
    in_addr a{};
    // A null node gives empty text, which inet_pton rejects. A range without its end address or a
    // network without its mask therefore fails here and needs no test by the caller.
    if (!address_part(node, text) || inet_pton(AF_INET, text, &a) != 1) return false;
    out = ntohl(a.s_addr);
    return true;
}

bool ipv6(xmlNodePtr node, u128 &out) {
    char text[64];
    in6_addr a{};
    if (!address_part(node, text) || inet_pton(AF_INET6, text, &a) != 1) return false;
    out = 0;
    // The bytes arrive most significant first, so shifting each in from the right keeps numeric
    // order equal to address order.
    for (unsigned char byte : a.s6_addr) out = (out << 8) | byte;
    return true;
}

int one_bits(uint32_t v) { return __builtin_popcount(v); }

// 2^(bits - ones) within a width of `bits`, any for no one bits.
u128 block_size(int bits, int ones) {
    if (ones <= 0) return kAll;
    if (ones >= bits) return 1;
    // For example 32 bits with 24 ones gives 2^8 = 256, and 128 bits with 64 ones gives 2^64.
    return static_cast<u128>(1) << (bits - ones);
}

u128 domain_size(std::string_view domain) {
    // A domain has no countable size, so it is placed just below kAll. The upper 96 bits are all
    // ones, and the low word puts a wildcard domain (0xFFFFFFFE) above a plain one (0xFFFFFFFD).
    u128 high = ~static_cast<u128>(0) << 32;
    return high | (domain.find('*') != std::string_view::npos ? 0xFFFFFFFEu : 0xFFFFFFFDu);
}

bool is_any_ignoring_case(std::string_view a) {
    // strcasecmp stops at a NUL: "Any\0..." still reads as Any.
    size_t n = a.find('\0');
    if (n != std::string_view::npos) a = a.substr(0, n);
    // Setting bit 0x20 folds ASCII capitals to small letters ('A' is 0x41, 'a' is 0x61), so the
    // test does not depend on the locale.
    return a.size() == 3 && (a[0] | 0x20) == 'a' && (a[1] | 0x20) == 'n' && (a[2] | 0x20) == 'y';
}

void set_protocol_bit(service_key &key, unsigned long long n) {
    if (n > 255) return;
    // Eight words of 32 bits, with low numbers in the high bits: protocol 6 sets 0x02000000 in
    // word 0 and 17 sets 0x00004000. When policy_score_compare orders the words as numbers, the
    // lowest differing protocol therefore decides.
    key.protocols[n / 32] |= 1u << (31 - n % 32);
}

bool protocol_known(unsigned long long p) {
    // Numbers outside this list are treated by add_member as 255, where the port fields are read
    // as protocol numbers.
    switch (p) {
    case 0: case 1: case 2: case 6: case 17: case 47: case 50: case 51: case 89: case 103: return true;
    default: return false;
    }
}

void merge(address_key &into, const address_key &key, bool member_has_device) {
    // A member that names a device replaces an "any device" held so far, since the maximum below
    // would otherwise hide its count. With any held and a member of 3 devices, the count drops to
    // 0 and then becomes 3. A later member without a device raises it to any again.
    if (member_has_device && into.device_count == kAnyDevice) into.device_count = 0;
    // Each field takes its own maximum, so the merged key may combine the size of one member with
    // the device count of another.
    if (to_u128(key.size) > to_u128(into.size)) into.size = key.size;
    into.user_class = std::max(into.user_class, key.user_class);
    into.interface_class = std::max(into.interface_class, key.interface_class);
    into.device_count = std::max(into.device_count, key.device_count);
}

address_key uniform_key(u128 size, uint8_t user, uint8_t interface, uint32_t device) {
    address_key k;
    k.size = from_u128(size);
    k.user_class = user;
    k.interface_class = interface;
    k.device_count = device;
    return k;
}

// The first children of a member that the address forms read, in one pass.
struct address_fields {
    enum {
        HOST, HOST6, START, END, NETWORK, MASK, ADDRESS, GROUP_NAME, START6, END6, NETWORK6, DOMAIN, WILDCARD,
        WILDCARD_MASK, COUNT
    };
    xmlNodePtr at[COUNT] = {};

    explicit address_fields(xmlNodePtr m) {
        // The names must stand in the order of the enum above, because the loop uses one index for
        // both arrays.
        static const char *const kNames[COUNT] = {
            "host-ip-addr",   "host-ip6-addr", "start-ip-addr",  "end-ip-addr",    "ip-network-addr",
            "ip-mask",        "address",       "addr-group-name", "start-ip6-addr", "end-ip6-addr",
            "ip6-network-addr", "domain",      "wildcard-ip-addr", "wildcard-ip-mask"};
        for (xmlNodePtr c = m->children; c != nullptr; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            // The first child of a name is kept and later duplicates are ignored.
            for (int i = 0; i < COUNT; ++i)
                if (at[i] == nullptr && kit::plain_element(c, kNames[i])) {
                    at[i] = c;
                    break;
                }
        }
    }
};

// The scoring of one run: the indexes and the policy's TLS filter.
class scorer {
public:
    explicit scorer(score_indexes &indexes) : ix_(indexes) {}

    u128 group_size(std::string_view name, int depth) {
        // The built-in name is settled before the index is asked, so it needs no group entry in
        // the configuration.
        if (is_any_ignoring_case(name)) return kAll;
        score_indexes::entry *e = ix_.find(score_indexes::GROUPS, name);
        // Unknown names, a group met again while it is still being measured, and chains that are
        // too deep all count as 0, which leaves the caller's maximum unchanged.
        if (e == nullptr || e->state == score_indexes::entry::BUSY || depth > kMaxDepth) return 0;
        if (e->state == score_indexes::entry::DONE) return to_u128(e->group);
        // BUSY has to be set before the members are walked, or a group that contains itself would
        // recurse until the depth limit. `e` is held across nested lookups, so the index must keep
        // its entries in place as it grows.
        e->state = score_indexes::entry::BUSY;
        u128 size = 0;
        xmlNodePtr members = child_element(e->node, "addr-group-member");
        // A group is as wide as its widest member, not the sum of its members. The walk ends early
        // at kAll because nothing can exceed it.
        for (xmlNodePtr m = members ? members->children : nullptr; m != nullptr && size != kAll; m = m->next)
            if (kit::plain_element(m, "member")) size = std::max(size, address_size_of(m, depth + 1));
        e->group = from_u128(size);
        e->state = score_indexes::entry::DONE;
        return size;
    }

    // The size of the address form of an abstract member or a group member.
    u128 address_size_of(xmlNodePtr m, int depth) {
        // The tests below run in a fixed order, and the first form present decides even if the
        // member carries others. Forms that cannot be parsed give 0.
        address_fields f(m);
        using F = address_fields;
        std::string keep;
        // The presence of a host element is enough for size 1; its text is not parsed.
        if (f.at[F::HOST] || f.at[F::HOST6]) return 1;
        if (f.at[F::START]) {
            uint32_t a = 0, b = 0;
            if (!ipv4(f.at[F::START], a) || !ipv4(f.at[F::END], b) || b < a) return 0;
            return static_cast<u128>(b - a) + 1;
        }
        if (f.at[F::NETWORK]) {
            uint32_t mask = 0;
            if (!ipv4(f.at[F::MASK], mask)) return 0;
            return block_size(32, one_bits(mask));
        }
        if (f.at[F::ADDRESS]) return group_size(text_view(f.at[F::ADDRESS], keep), depth);
        if (f.at[F::GROUP_NAME]) return group_size(text_view(f.at[F::GROUP_NAME], keep), depth);
        if (f.at[F::START6]) {
            u128 a = 0, b = 0;
            if (!ipv6(f.at[F::START6], a) || !ipv6(f.at[F::END6], b) || b < a) return 0;
            return b - a;
        }
        if (f.at[F::NETWORK6]) {
            std::string_view text = trim_view(text_view(f.at[F::NETWORK6], keep));
            size_t slash = text.rfind('/');
            unsigned long long length = 0;
            // The prefix length is required, and the limit of 128 keeps the cast to int below in
            // range.
            if (slash == std::string_view::npos || !parse_unsigned(text.substr(slash + 1), length) || length > 128)
                return 0;
            return block_size(128, static_cast<int>(length));
        }
        if (f.at[F::DOMAIN]) return domain_size(text_view(f.at[F::DOMAIN], keep));
        if (f.at[F::WILDCARD]) {
            uint32_t mask = 0;
            if (!ipv4(f.at[F::WILDCARD_MASK], mask)) return 0;
            return block_size(32, one_bits(mask));
        }
        return 0;  // dynamic address forms
    }

    uint8_t user_class(std::string_view user) {
        // Classes rank from narrow to wide: 0 for a name that is not an authentication group, 1 or
        // 2 for a group, 255 for any user.
        if (user == "Any") return 255;
        score_indexes::entry *e = ix_.find(score_indexes::AUTH_GROUPS, user);
        if (e == nullptr) return 0;
        if (e->state != score_indexes::entry::DONE) {
            xmlNodePtr last = nullptr;
            for_each_child(child_element(e->node, "auth-group-item"), "item", [&](xmlNodePtr item) { last = item; });
            // The last item alone decides the class: type 2 gives 2, while another type, a missing
            // type or an empty group gives 1.
            e->user_class = last != nullptr && number_of(child_element(last, "type"), 0) == 2 ? 2 : 1;
            e->state = score_indexes::entry::DONE;
        }
        return e->user_class;
    }

    address_key member_key(u128 size, std::string_view user, std::string_view interface, xmlNodePtr device) {
        // Without a device element a member applies to any device, so that is the starting value.
        address_key k = uniform_key(size, 0, 0, kAnyDevice);
        // User and interface add to the key just when the address is any; for a narrower address
        // both classes stay 0. The interface is considered only if the user is "Any" as well.
        if (size == kAll) {
            k.user_class = user_class(user);
            if (user == "Any") k.interface_class = interface == "Any" ? 255 : 1;
        }
        if (device != nullptr) {
            std::string name = svc::node_text(device);
            if (name == "Any")
                k.device_count = kAnyDevice;
            else if (name == "Any-Mobile")
                k.device_count = kAnyDevice - 1;
            else if (name == "Any-iOS" || name == "Any-Android")
                k.device_count = kAnyDevice - 2;
            else
                k.device_count = ix_.device_count(name);
        }
        return k;
    }

    address_key alias_key(std::string_view name, int depth) {
        // The built-in names start with A or K, so one look at the first letter spares other
        // aliases the string comparisons.
        if (!name.empty() && (name[0] == 'A' || name[0] == 'K')) {
            // Built-in aliases share size, user and device values and differ in interface class:
            // 255 for "Any", 254 for the "Any-" names below, 1 for "Kelbryn". That ranks them from
            // widest to narrowest.
            if (name == "Any") return uniform_key(kAll, 255, 255, kAnyDevice);
            static const char *const kInterfaceAnys[] = {"Any-External", "Any-Trusted", "Any-Optional",
                                                         "Any-MUVPN",    "Any-Multicast", "Any-BOVPN"};
            for (const char *any : kInterfaceAnys)
                if (name == any) return uniform_key(kAll, 255, 254, kAnyDevice);
            if (name == "Kelbryn") return uniform_key(kAll, 255, 1, kAnyDevice);
        }
        score_indexes::entry *e = ix_.find(score_indexes::ALIASES, name);
        // A reference back to an alias still being merged ends here with a default key, which is
        // what stops cycles between aliases.
        if (e == nullptr || e->state == score_indexes::entry::BUSY || depth > kMaxDepth) return address_key{};
        if (e->state == score_indexes::entry::DONE) return e->alias;
        e->state = score_indexes::entry::BUSY;
        address_key merged;
        for_each_child(child_element(e->node, "alias-member-list"), "alias-member", [&](xmlNodePtr m) {
            xmlNodePtr ref = nullptr, device = nullptr, address = nullptr, user = nullptr, interface = nullptr;
            for (xmlNodePtr c = m->children; c != nullptr; c = c->next) {
                if (ref == nullptr && kit::plain_element(c, "alias-name")) ref = c;
                else if (device == nullptr && kit::plain_element(c, "device")) device = c;
                else if (address == nullptr && kit::plain_element(c, "address")) address = c;
                else if (user == nullptr && kit::plain_element(c, "user")) user = c;
                else if (interface == nullptr && kit::plain_element(c, "interface")) interface = c;
            }
            // Up to three views are alive in the call below, and each may point into its buffer,
            // so they cannot share one.
            std::string keep_a, keep_u, keep_i;
            if (ref != nullptr) {
                // A reference stands for the whole member, so its other children are ignored. The
                // device flag is false because the referenced alias brings a device count that is
                // already merged.
                merge(merged, alias_key(text_view(ref, keep_a), depth + 1), false);
                return;
            }
            u128 size = group_size(text_view(address, keep_a), depth + 1);
            merge(merged, member_key(size, text_view(user, keep_u), text_view(interface, keep_i), device), device);
        });
        e->alias = merged;
        e->state = score_indexes::entry::DONE;
        return merged;
    }

    // One side: the stored alias names, or a new record's abstract members.
    address_key side_key(xmlNodePtr alias_list, xmlNodePtr member_list) {
        address_key side;
        std::string keep;
        // A present alias list takes precedence even when it is empty; the abstract members are
        // read just when there is no list at all.
        if (alias_list != nullptr) {
            for_each_child(alias_list, "alias",
                           [&](xmlNodePtr a) { merge(side, alias_key(text_view(a, keep), 0), false); });
            return side;
        }
        for_each_child(member_list, "abs-alias-member", [&](xmlNodePtr m) {
            if (xmlNodePtr ref = child_element(m, "alias-name")) {
                merge(side, alias_key(text_view(ref, keep), 0), false);
                return;
            }
            std::string user = child_text(m, "user"), interface = child_text(m, "interface");
            // Blank fields mean no restriction, so they must become "Any" here: member_key
            // compares with that exact word and would class an empty text as narrower.
            if (user.empty()) user = "Any";
            if (interface.empty()) interface = "Any";
            xmlNodePtr device = child_element(m, "device");
            merge(side, member_key(address_size_of(m, 0), user, interface, device), device);
        });
        return side;
    }

    service_key service(std::string_view name, std::string_view tls_setting) {
        score_indexes::entry *e = ix_.find(score_indexes::SERVICES, name);
        if (e == nullptr) return service_key{};
        if (e->state == score_indexes::entry::DONE) return e->service;
        service_key key;
        // An empty setting counts as TLS disabled. A setting other than these two values leaves
        // both flags false, and add_member then keeps marked and unmarked ports alike.
        bool skip_tls = tls_setting.empty() || tls_setting == "TLS_DISABLED";
        bool tls_only = tls_setting == "TLS_REQUIRED";
        for_each_child(child_element(e->node, "service-item"), "member",
                       [&](xmlNodePtr m) { add_member(key, m, skip_tls, tls_only); });
        e->service = key;
        e->state = score_indexes::entry::DONE;
        return key;
    }

    bool from_appliance(std::string_view alias, int depth) {
        // Follows a chain of aliases that hold exactly one member each, and succeeds when it ends
        // at "Kelbryn". For example, alias A with the single reference B, whose single reference
        // is Kelbryn, passes; a second member anywhere on the way fails.
        if (alias == "Kelbryn") return true;
        // This walk does not use the BUSY marks, so the depth limit is what ends a cycle of single
        // references.
        if (depth > kMaxDepth) return false;
        score_indexes::entry *e = ix_.find(score_indexes::ALIASES, alias);
        if (e == nullptr) return false;
        int members = 0;
        xmlNodePtr ref = nullptr;
        for_each_child(child_element(e->node, "alias-member-list"), "alias-member", [&](xmlNodePtr m) {
            ++members;
            ref = child_element(m, "alias-name");
        });
        std::string keep;
        return members == 1 && ref != nullptr && from_appliance(text_view(ref, keep), depth + 1);
    }

private:
    static void add_member(service_key &key, xmlNodePtr m, bool skip_tls, bool tls_only) {
        xmlNodePtr group = nullptr, protocol = nullptr, start = nullptr, end = nullptr, single = nullptr, tls = nullptr;
        for (xmlNodePtr c = m->children; c != nullptr; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            if (group == nullptr && kit::plain_element(c, "service-group-name")) group = c;
            else if (protocol == nullptr && kit::plain_element(c, "protocol")) protocol = c;
            else if (start == nullptr && kit::plain_element(c, "start-server-port")) start = c;
            else if (end == nullptr && kit::plain_element(c, "end-server-port")) end = c;
            else if (single == nullptr && kit::plain_element(c, "server-port")) single = c;
            else if (tls == nullptr && kit::plain_element(c, "tls-port")) tls = c;
        }
        // References to other service groups add nothing to the key.
        if (group != nullptr) return;
        unsigned long long p = 0;
        std::string keep;
        if (!parse_unsigned(text_view(protocol, keep), p)) return;
        if (!protocol_known(p)) p = 255;
        // Protocol 0 means any protocol, so the counts go to their maximum and the protocol bits
        // are cleared, as the key can get no wider.
        if (p == 0) {
            key.any_port_count = 255;
            key.port_count = 0xFFFFFFFFu;
            key.port_sum = 0xFFFFFFFFu;
            std::fill(std::begin(key.protocols), std::end(key.protocols), 0u);
            return;
        }
        // Protocols without ports count as a single port and set their bit. The port sum stays as
        // it is because there is no port number to add.
        if (p != 6 && p != 17 && p != 255) {
            key.port_count = add_saturated(key.port_count, 1);
            set_protocol_bit(key, p);
            return;
        }
        if (start != nullptr) {
            unsigned long long s = number_of(start, 0), e = number_of(end, 0);
            // A range stored backwards is turned round; otherwise the unsigned subtraction below
            // would wrap.
            if (e < s) std::swap(s, e);
            unsigned long long width = e - s + 1;
            key.port_count = add_saturated(key.port_count, width);
            // The sum of an arithmetic series: ports 80 to 90 have a width of 11 and add 11 * 170
            // / 2 = 935. Multiplying before halving keeps it exact, since the product is always
            // even.
            key.port_sum = add_saturated(key.port_sum, width * (e + s) / 2);
            if (p == 255)
                for (unsigned long long n = s; n <= e && n <= 255; ++n) set_protocol_bit(key, n);
            return;
        }
        if (single == nullptr) return;
        uint32_t port = number_of(single, 0);
        if (port != 0) {
            std::string_view marked_text = trim_view(text_view(tls, keep));
            bool marked = marked_text == "true" || marked_text == "1";
            // With TLS disabled the marked ports are left out; with TLS required only the marked
            // ones count.
            if ((skip_tls && marked) || (tls_only && !marked)) return;
            key.port_count = add_saturated(key.port_count, 1);
            key.port_sum = add_saturated(key.port_sum, port);
            // Under 255 the value read as a port is itself the protocol number, so that is the bit
            // to set.
            set_protocol_bit(key, p == 255 ? port : p);
            return;
        }
        // Port 0, or text that is no number, stands for all 65536 ports.
        key.port_count = add_saturated(key.port_count, 0x10000);
        set_protocol_bit(key, p);
        // The counter stops at 255, the value used for any protocol, so many members cannot run
        // past it.
        if (p != 255 && key.any_port_count < 255) ++key.any_port_count;
    }

    score_indexes &ix_;
};

// The first children of an abstract policy that its score reads, in one pass.
struct policy_fields {
    enum {
        NAME, SERVICE, PROPERTY, TYPE, TLS, FROM_ALIASES, TO_ALIASES, FROM_MEMBERS, TO_MEMBERS, PORTS_ENABLED,
        PORTS, SETTINGS, FIREWALL, COUNT
    };
    xmlNodePtr at[COUNT] = {};

    explicit policy_fields(xmlNodePtr policy) {
        // As in address_fields, the names must follow the order of the enum.
        static const char *const kNames[COUNT] = {
            "name",          "service",       "property",         "type",          "tls-setting",
            "from-alias-list", "to-alias-list", "abs-from-alias-member-list", "abs-to-alias-member-list",
            "source-port-enabled", "source-port-list", "settings", "firewall"};
        for (xmlNodePtr c = policy ? policy->children : nullptr; c != nullptr; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            for (int i = 0; i < COUNT; ++i)
                if (at[i] == nullptr && kit::plain_element(c, kNames[i])) {
                    at[i] = c;
                    break;
                }
        }
    }
};

uint8_t slot_of(const policy_fields &f, std::string_view name, bool hostout, scorer &s) {
    using F = policy_fields;
    unsigned long long property = 0;
    std::string keep;
    std::string_view property_text = text_view(f.at[F::PROPERTY], keep);
    // A missing or blank property reads as 0 and goes on, while text that is not a number makes
    // the policy ordinary.
    if (!trim_view(property_text).empty() && !parse_unsigned(property_text, property)) return SLOT_ORDINARY;
    if (property == 32) {
        static const struct {
            const char *name;
            uint8_t slot;
        } kBuiltIns[] = {{"Allow-IKE-to-Kelbryn", 0},           {"Blocked Ports", 2},
                         {"Any From Kelbryn", 3},               {"QV-Endpoint-Security-Exception", 4},
                         {"Unhandled Internal Packet", 254},    {"Unhandled External Packet", 255}};
        // Names are matched as a case-sensitive part of the policy name, in table order, so the
        // first entry contained in the name gives the slot.
        for (const auto &b : kBuiltIns)
            if (name.find(b.name) != std::string_view::npos) return b.slot;
        return SLOT_ORDINARY;
    }
    // Properties outside this list are ordinary at once and do not reach the type and appliance
    // tests below.
    switch (property) {
    case 0: case 2: case 4: case 16: case 64: case 128: break;
    default: return SLOT_ORDINARY;
    }
    // This comes before the hostout test, so such a policy keeps its own slot even when it comes
    // from the appliance.
    if (trim_view(text_view(f.at[F::TYPE], keep)) == "MUVPN") return SLOT_MUVPN;
    if (hostout) {
        int count = 0;
        xmlNodePtr only = nullptr;
        for_each_child(f.at[F::FROM_ALIASES], "alias", [&](xmlNodePtr a) {
            ++count;
            only = a;
        });
        // Just one source alias is allowed; with several, the policy is ordinary even if one of
        // them leads to the appliance.
        if (count == 1 && s.from_appliance(text_view(only, keep), 0)) return SLOT_FROM_APPLIANCE;
    }
    return SLOT_ORDINARY;
}

void source_ports(const policy_fields &f, score_record &out) {
    using F = policy_fields;
    // Without an enabled list any source port matches, which is 65536 ports and no sum. The early
    // return below leaves exactly these values.
    out.source_port_count = 0x10000;
    out.source_port_sum = 0;
    xmlNodePtr list = f.at[F::PORTS];
    std::string keep;
    if (trim_view(text_view(f.at[F::PORTS_ENABLED], keep)) != "1" || list == nullptr) return;
    bool first = true;
    for_each_child(list, "port", [&](xmlNodePtr item) {
        // The default is cleared at the first port item and not earlier, so that an enabled but
        // empty list still means any port.
        if (first) out.source_port_count = 0;
        first = false;
        if (xmlNodePtr start = child_element(item, "start-port")) {
            unsigned long long s = number_of(start, 0), e = number_of(child_element(item, "end-port"), 0);
            if (e < s) std::swap(s, e);
            out.source_port_count = add_saturated(out.source_port_count, e - s + 1);
            // For ports 1000 to 1009 this adds 10 to the count and 10 * 2009 / 2 = 10045 to the
            // sum.
            out.source_port_sum = add_saturated(out.source_port_sum, (e - s + 1) * (e + s) / 2);
            return;
        }
        uint32_t port = number_of(child_element(item, "single-port"), 0);
        // A missing, unreadable or zero single port counts as all ports and leaves the sum alone.
        if (port == 0) {
            out.source_port_count = add_saturated(out.source_port_count, 0x10000);
            return;
        }
        out.source_port_count = add_saturated(out.source_port_count, 1);
        out.source_port_sum = add_saturated(out.source_port_sum, port);
    });
}

template <typename T>
int order(T a, T b) {
    // Returns -1, 0 or 1 by comparison, since subtracting unsigned values would wrap and lose the
    // sign.
    return a < b ? -1 : (a > b ? 1 : 0);
}

// A sum of 0 means no port number went into it, so it says nothing about order and the pair is
// treated as equal, leaving the decision to later fields.
int compare_sums(uint32_t a, uint32_t b) { return a != 0 && b != 0 ? order(a, b) : 0; }

int compare_sides(const address_key &a, const address_key &b) {
    // The address size weighs most; device, user and interface break ties in that order.
    if (int c = order(to_u128(a.size), to_u128(b.size))) return c;
    if (int c = order(a.device_count, b.device_count)) return c;
    if (int c = order(a.user_class, b.user_class)) return c;
    return order(a.interface_class, b.interface_class);
}

int compare_bytes(const std::string &a, const std::string &b) {
    int c = a.compare(b);  // char_traits<char> compares as unsigned char
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// ---- Readers -------------------------------------------------------------------

xmlNodePtr child_element(xmlNodePtr node, const char *name) {
    if (node == nullptr) return nullptr;
    // The first match wins, and null in gives null out, so lookups can be nested without tests in
    // between.
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (kit::plain_element(c, name)) return c;
    return nullptr;
}

std::vector<xmlNodePtr> child_elements(xmlNodePtr node, const char *name) {
    std::vector<xmlNodePtr> out;
    for_each_child(node, name, [&](xmlNodePtr c) { out.push_back(c); });
    return out;
}

std::string child_text(xmlNodePtr node, const char *name) { return svc::node_text(child_element(node, name)); }

std::string trimmed(const std::string &text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

std::string lower_cased(const std::string &text) {
    std::string out = text;
    // Changes ASCII letters only, so the bytes of UTF-8 characters pass through untouched whatever
    // the locale.
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// ---- Indexes ---------------------------------------------------------------------

std::string_view score_indexes::kept_key(xmlNodePtr name_node) {
    std::string keep;
    std::string_view view = text_view(name_node, keep);
    // Compares addresses, not text: a view that does not start at the buffer lies in the document
    // and can serve as a key without a copy.
    if (view.data() != keep.data()) return view;  // the document's own text outlives the run
    keys_.push_back(std::move(keep));
    // The view is taken from the stored string, because moving a short string copies its
    // characters to a new place. The container must not relocate its strings afterwards, or the
    // index keys would dangle.
    return keys_.back();
}

score_indexes::entry *score_indexes::find(which list, std::string_view name) {
    // Indexed by `which`, so the rows must follow that enum. Each row holds the list under the
    // root and the element name of its items.
    static const char *const kLists[COUNT][2] = {{"service-list", "service"},
                                                 {"alias-list", "alias"},
                                                 {"address-group-list", "address-group"},
                                                 {"auth-group-list", "auth-group"}};
    // Recorded before the lookup so that names without an item are noted too. If such an item is
    // added later, the scores that looked for it are dropped.
    if (trace != nullptr) trace->push_back(std::string(kLists[list][1]) + "\n" + std::string(name));
    index &known = indexes_[list];
    // A placement reads a few names of thousands: the configuration's name
    // indexes answer each; a whole run (or another document) indexes each
    // list once.
    if (few_ && doc_ != nullptr && doc_ == kit::document()) {
        auto found = known.find(name);
        if (found == known.end()) {
            entry e;
            std::string wanted(name);
            xmlNodePtr holder = child_element(xmlDocGetRootElement(doc_), kLists[list][0]);
            // An empty optional means the name index gave no answer, and the list is then scanned
            // in document order.
            if (std::optional<xmlNodePtr> item = kit::item_by_name(holder, kLists[list][1], wanted)) {
                e.node = *item;
            } else if (holder != nullptr) {
                for_each_child(holder, kLists[list][1], [&](xmlNodePtr candidate) {
                    if (e.node == nullptr && svc::node_text(child_element(candidate, "name")) == wanted)
                        e.node = candidate;  // the first of a name wins
                });
            }
            // `name` may point into a caller's short-lived buffer, so the key put in the map is a
            // copy owned by keys_.
            keys_.push_back(std::move(wanted));
            found = known.emplace(keys_.back(), e).first;
        }
        // Misses are stored with a null node, so asking again for an unknown name costs no second
        // search.
        return found->second.node == nullptr ? nullptr : &found->second;
    }
    if (!built_[list]) {
        // Set before the list is looked for, so a document without that list is not searched again
        // on each call.
        built_[list] = true;
        xmlNodePtr root = doc_ ? xmlDocGetRootElement(doc_) : nullptr;
        xmlNodePtr holder = child_element(root, kLists[list][0]);
        size_t items = 0;
        // Counted first so that the map can be sized once and need not rehash while it fills.
        for_each_child(holder, kLists[list][1], [&](xmlNodePtr) { ++items; });
        known.reserve(items);
        for_each_child(holder, kLists[list][1], [&](xmlNodePtr item) {
            entry e;
            e.node = item;
            known.emplace(kept_key(child_element(item, "name")), e);  // the first of a name wins
        });
    }
    auto found = known.find(name);
    return found == known.end() ? nullptr : &found->second;
}

uint32_t score_indexes::device_count(const std::string &name, int depth) {
    if (trace != nullptr) {
        // The name may belong to a device or to a group, so a change to either kind must reach the
        // scores that read it.
        trace->push_back("device\n" + name);
        trace->push_back("device-group\n" + name);
    }
    auto known = devices_.find(name);
    if (known != devices_.end()) return known->second;
    if (depth > kMaxDepth) return 0;
    uint32_t count = 0;
    devices_[name] = 0;  // a group that holds itself counts nothing more
    kit::built_xpath device = kit::xpath("/profile/device-list/device[name={}]", name);
    // A device takes precedence over a group of the same name and counts as 1.
    if (device && !kit::selection(doc_, *device).empty()) {
        count = 1;
    } else {
        kit::built_xpath group = kit::xpath("/profile/device-group-list/device-group[name={}]/item-list/item", name);
        if (group) {
            kit::selection items(doc_, *group);
            for (int i = 0; i < items.size(); ++i) {
                if (child_element(items[i], "device-name") != nullptr)
                    count = add_saturated(count, 1);
                else if (xmlNodePtr sub = child_element(items[i], "device-group-name"))
                    count = add_saturated(count, device_count(svc::node_text(sub), depth + 1));
            }
        }
    }
    devices_[name] = count;
    return count;
}

// ---- Score -------------------------------------------------------------------------

void policy_score(xmlNodePtr policy, score_record &out, score_indexes &indexes, bool hostout) {
    using F = policy_fields;
    policy_fields f(policy);
    scorer s(indexes);
    // `name` and `service` are used until the end and need their own buffers. `keep` serves TLS,
    // schedule and action in turn, each of which is used up before the next is read.
    std::string keep_name, keep_service, keep;
    std::string_view name = text_view(f.at[F::NAME], keep_name);
    std::string_view service = text_view(f.at[F::SERVICE], keep_service);
    out.slot = slot_of(f, name, hostout, s);
    out.service = s.service(service, trim_view(text_view(f.at[F::TLS], keep)));
    source_ports(f, out);
    out.destination = s.side_key(f.at[F::TO_ALIASES], f.at[F::TO_MEMBERS]);
    out.source = s.side_key(f.at[F::FROM_ALIASES], f.at[F::FROM_MEMBERS]);
    std::string_view schedule = text_view(child_element(f.at[F::SETTINGS], "schedule"), keep);
    // Ranks 0 for never active, 1 for any other schedule including a missing one, and 2 for always
    // active.
    out.schedule_class = schedule == "Always Off" ? 0 : (schedule == "Always On" ? 2 : 1);
    std::string_view action = trim_view(text_view(f.at[F::FIREWALL], keep));
    // Denying actions rank first, then proxies, then everything else, including a missing action.
    out.action_class = action == "Block" || action == "Reject" ? 0 : (action == "Proxy" ? 1 : 2);
    out.service_name.assign(service);
    out.policy_name.assign(name);
    // Lower-casing waits until here because slot_of and the service lookup need the names as
    // written. It makes the final name comparison ignore ASCII case.
    for (char &c : out.service_name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (char &c : out.policy_name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// ---- Scores kept between placements ----------------------------------------------

namespace {

// Items whose change changes a score, by their list under /profile.
const char *const kScoredLists[][2] = {{"service-list", "service"},         {"alias-list", "alias"},
                                       {"address-group-list", "address-group"}, {"auth-group-list", "auth-group"},
                                       {"device-list", "device"},           {"device-group-list", "device-group"}};

// The node pointers serve as keys, so an entry must go before its node is freed and the address
// can be used for another policy.
struct score_cache {
    struct kept {
        score_record score;
        bool hostout = false;
    };
    std::unordered_map<xmlNodePtr, kept> scores;
    // "<item>\n<name>" -> the policies whose score read it (stale ones are
    // dropped when met).
    std::unordered_map<std::string, std::vector<xmlNodePtr>> readers;
    // The total length of all the reader lists, kept up to date so that the size check needs no
    // walk over the map.
    size_t reader_entries = 0;

    void clear() {
        scores.clear();
        readers.clear();
        reader_entries = 0;
    }
    void forget_readers_of(const std::string &key) {
        auto found = readers.find(key);
        if (found == readers.end()) return;
        // A policy dropped here may still be listed under other names. Erasing a score that has
        // already gone does nothing, so those leftovers do no harm beyond their memory.
        for (xmlNodePtr policy : found->second) scores.erase(policy);
        reader_entries -= found->second.size();
        readers.erase(found);
    }
};

score_cache &cache() { return kit::kept<score_cache>(); }

// A change of the configuration: the scores that read what changed go.
void score_cache_changed(xmlNodePtr node) {
    score_cache &c = cache();
    if (c.scores.empty()) return;
    // Without a node in the current document there is no telling which scores are affected, so all
    // of them go.
    if (node == nullptr || node->doc == nullptr || node->doc != kit::document()) {
        c.clear();
        return;
    }
    xmlNodePtr root = xmlDocGetRootElement(node->doc);
    // A text or attribute node is replaced by its parent, since the climb below works on elements.
    if (node->type != XML_ELEMENT_NODE) node = node->parent;
    // The item of a list under /profile that holds the node, if any.
    for (xmlNodePtr at = node; at != nullptr && at->type == XML_ELEMENT_NODE; at = at->parent) {
        xmlNodePtr list = at->parent;
        if (at == root || list == nullptr || list == reinterpret_cast<xmlNodePtr>(node->doc)) {
            c.clear();  // the whole configuration
            return;
        }
        // Keeps climbing until `at` is a direct child of the root. For a change to an alias
        // member's address, that is the alias list.
        if (list != root) continue;
        // `at` is a section under /profile; the node's item is one below it.
        const char *section = reinterpret_cast<const char *>(at->name);
        if (std::strcmp(section, "abs-policy-list") == 0) {
            // A change to the list itself may concern any policy, while a change below it costs
            // just the one policy that holds the node.
            if (node == at) {
                c.clear();
            } else {
                xmlNodePtr item = node;
                while (item->parent != at) item = item->parent;
                c.scores.erase(item);
            }
            return;
        }
        if (std::strcmp(section, "system-parameters") == 0) return;  // hostout is a part of the key
        for (const auto &scored : kScoredLists) {
            // The first letter first: a sort tells of every entry it moves.
            if (section[0] != scored[0][0] || std::strcmp(section, scored[0]) != 0) continue;
            if (node == at) {
                c.clear();
                return;
            }
            xmlNodePtr item = node;
            while (item->parent != at) item = item->parent;
            // Scores read the list through items of this name, so another kind of element in it
            // affects none of them.
            if (!kit::plain_element(item, scored[1])) return;
            c.forget_readers_of(std::string(scored[1]) + "\n" + svc::node_text(child_element(item, "name")));
            return;
        }
        return;  // a section no score reads
    }
}

// Registration is what keeps stored_policy_score correct; without it, cached records would outlive
// the configuration they were read from.
KIT_REGISTER(score_cache_observer, kit::observe_changes(score_cache_changed))

}  // namespace

const score_record &stored_policy_score(xmlNodePtr abs_policy, bool hostout) {
    score_cache &c = cache();
    auto found = c.scores.find(abs_policy);
    // hostout affects the slot, so a record made with the other value is not used and gets
    // computed again below.
    if (found != c.scores.end() && found->second.hostout == hostout) return found->second.score;
    // Readers left by scores that went are dropped now and then.
    if (c.reader_entries > 8 * c.scores.size() + 4096) c.clear();
    score_indexes indexes(kit::document(), true);
    std::vector<std::string> read;
    indexes.trace = &read;
    // References into an unordered_map survive later insertions, so the returned record remains
    // usable until its own score is erased, recomputed or the cache is cleared.
    score_cache::kept &slot = c.scores[abs_policy];
    slot = score_cache::kept();
    slot.hostout = hostout;
    policy_score(abs_policy, slot.score, indexes, hostout);
    for (std::string &key : read) {
        // A name read twice is listed twice and counted twice, which matches the list length that
        // forget_readers_of subtracts.
        c.readers[key].push_back(abs_policy);
        ++c.reader_entries;
    }
    return slot.score;
}

int policy_score_compare(const score_record &a, const score_record &b) {
    // The first field that differs decides, so the order of these lines is the ranking itself:
    // slot, service, source ports, destination, source, schedule, action. A negative result puts
    // `a` first, which for the count and size fields means the narrower policy.
    if (int c = order(a.slot, b.slot)) return c;
    if (int c = order(a.service.any_port_count, b.service.any_port_count)) return c;
    if (int c = order(a.service.port_count, b.service.port_count)) return c;
    // Reached only with equal port counts, where the lower port numbers go first: a single port 80
    // comes before 443.
    if (int c = compare_sums(a.service.port_sum, b.service.port_sum)) return c;
    for (int i = 0; i < 8; ++i)
        if (int c = order(a.service.protocols[i], b.service.protocols[i])) return c;
    if (int c = order(a.source_port_count, b.source_port_count)) return c;
    if (int c = compare_sums(a.source_port_sum, b.source_port_sum)) return c;
    if (int c = compare_sides(a.destination, b.destination)) return c;
    if (int c = compare_sides(a.source, b.source)) return c;
    if (int c = order(a.schedule_class, b.schedule_class)) return c;
    if (int c = order(a.action_class, b.action_class)) return c;
    // The names come last to give equally ranked policies a stable order; 0 is returned only if
    // both names match as well.
    if (int c = compare_bytes(a.service_name, b.service_name)) return c;
    return compare_bytes(a.policy_name, b.policy_name);
}

}  // namespace objects
