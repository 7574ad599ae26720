// The validator of the single sign-on settings: agents given by IPv4
// address must be usable unicast addresses, every exception must be well
// formed, and no two exceptions may overlap.
#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/single_sign_on.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/security/blocked_site_validators.h"

namespace validators {

namespace {

// The address as a number, or nullopt when it is no dotted IPv4 address.
std::optional<uint32_t> ipv4_value(const char *text) {
    in_addr raw{};
    if (kit::ipv4_pton(text, &raw) != 1) return std::nullopt;
    return ntohl(raw.s_addr);
}

// ---- agents ---------------------------------------------------------------------------

int sso_agent_address_check(int session, const char *text) {
    const std::optional<uint32_t> address = ipv4_value(text);
    const std::string shown = kit::message_text(text);
    if (!address || (*address & 0xF0000000u) == 0xE0000000u) {
        kit::catalogue(session, 77, {shown});
        return -1;
    }
    // First octets 0 and 127, the "this network" and loopback blocks, get message 83 instead.
    if ((*address >> 24) == 0 || (*address >> 24) == 127) {
        kit::catalogue(session, 83, {shown});
        return -1;
    }
    if (*address == 0xFFFFFFFFu || *address >= 0xE0000000u) {
        kit::catalogue(session, 77, {shown});
        return -1;
    }
    return 0;
}

int sso_agents_check(int session, const Single_Sign_On_Type &sso) {
    // Agents whose choice is not an IPv4 address are passed over, and the first bad address ends
    // the walk.
    for (const Agent_Type *agent : kit::items<Agent_Type>(sso.agent_list._elemList))
        if (agent->address.tag == AGENT_TYPE_CHOICE_TAG_IP_ADDR)
            if (sso_agent_address_check(session, kit::text_of(agent->address.u.ip_addr)) != 0) return -1;
    return 0;
}

// ---- exceptions --------------------------------------------------------------------------

int sso_ipv4_address_check(int session, const char *text) {
    const std::optional<uint32_t> address = ipv4_value(text);
    const std::string shown = kit::message_text(text);
    // A text that does not parse gets message 83 here, whereas the agent check gives it 77. The
    // two checks accept the same addresses and differ only in this message.
    if (!address || (*address >> 24) == 0 || (*address >> 24) == 127) {
        kit::catalogue(session, 83, {shown});
        return -1;
    }
    if (*address == 0xFFFFFFFFu || *address >= 0xE0000000u) {
        kit::catalogue(session, 77, {shown});
        return -1;
    }
    return 0;
}

const char *prefix_netmask_text(uint16_t prefix) { return netmask_to_text(prefix); }

// The result is 0 for a well-formed exception and nonzero for a refused one. It is not always -1:
// an IPv6 text that is no network address gives 1, and the caller hands that value on.
int sso_exception_check(int session, const Exception_Ip_Type &exception) {
    const exception_ip_address &a = exception.address;
    switch (a.tag) {
    case EXCEPTION_IP_ADDRESS_TAG_NETWORK: {
        const char *address = kit::text_of(a.u.network.ip_network_addr);
        const int prefix = a.u.network.ip_mask;
        const char *mask = prefix_netmask_text(static_cast<uint16_t>(prefix));
        if (sso_ipv4_address_check(session, address) != 0 || mask == nullptr ||
            kit::ipv4_is_network_address(address, mask) == 0) {
            kit::catalogue(session, 569, {kit::message_text(address), prefix});
            return -1;
        }
        return 0;
    }
    case EXCEPTION_IP_ADDRESS_TAG_HOST_IP_ADDR:
        return sso_ipv4_address_check(session, kit::text_of(a.u.host_ip_addr));
    case EXCEPTION_IP_ADDRESS_TAG_RANGE: {
        const char *start = kit::text_of(a.u.range.start_ip_addr);
        const char *end = kit::text_of(a.u.range.end_ip_addr);
        // Both ends must be usable addresses before their order is weighed, and a bad start is
        // reported without looking at the end.
        if (sso_ipv4_address_check(session, start) != 0 || sso_ipv4_address_check(session, end) != 0) return -1;
        return ipv4_range_check(session, start, end, "0.0.0.0") != 0 ? -1 : 0;
    }
    case EXCEPTION_IP_ADDRESS_TAG_NETWORK6: {
        const char *text = kit::text_of(a.u.network6.ip6_network_addr);
        kit::ipaddr network{};
        // The text carries address and prefix together; the parsed prefix is needed for the
        // network test that follows.
        if (kit::ipnet_parse(text, &network) != 0) {
            const std::string shown = kit::message_text(text);
            kit::error(session, kit::ERR_VALUE, "Fail to convert string %s to ip6addr", shown.c_str());
            return -1;
        }
        if (kit::ipnet_same_network(text, network.prefix) != 0) {
            kit::refuse(session, 452, "IP address %s is not a valid IPv6 network address.", {kit::message_text(text)});
            return 1;
        }
        return 0;
    }
    case EXCEPTION_IP_ADDRESS_TAG_HOST_IP6_ADDR: {
        const char *text = kit::text_of(a.u.host_ip6_addr);
        kit::ipaddr host{};
        // An IPv6 host only has to parse; no blocks are excluded as they are for IPv4.
        if (kit::ipaddr_parse(text, &host) != 0) {
            kit::error(session, kit::ERR_VALUE, "Fail to convert string %s to ipaddr", kit::message_text(text).c_str());
            return -1;
        }
        return 0;
    }
    case EXCEPTION_IP_ADDRESS_TAG_RANGE6: {
        const char *start = kit::text_of(a.u.range6.start_ip6_addr);
        const char *end = kit::text_of(a.u.range6.end_ip6_addr);
        // A text that does not parse compares as below and passes.
        if (kit::ipaddr_cmp(start, end) < 0) return 0;
        // This is reached when the start is not below the end, so a range whose two ends are equal
        // is refused too.
        const std::string first = kit::message_text(start), last = kit::message_text(end);
        kit::error(session, kit::ERR_GENERAL, " %s should be smaller than %s", first.c_str(), last.c_str());
        kit::catalogue(session, 104, {first, last});
        return -1;
    }
    default:
        return kit::fail(session, "A single sign-on exception must be an IPv4 or IPv6 address, range or network");
    }
}

// ---- overlap ------------------------------------------------------------------------------

using value = std::array<uint8_t, 16>;  // an address in network order; IPv4 in the last 4 bytes

value of_ipv4(uint32_t address) {
    value v{};
    v[12] = static_cast<uint8_t>(address >> 24);
    v[13] = static_cast<uint8_t>(address >> 16);
    v[14] = static_cast<uint8_t>(address >> 8);
    v[15] = static_cast<uint8_t>(address);
    return v;
}

std::optional<value> of_ipv6(const char *text) {
    kit::ipaddr record{};
    // A text that parses into a record of another family yields no value, so it takes no part in
    // the overlap search.
    if (kit::ipaddr_parse(text, &record) != 0 || record.family != 23) return std::nullopt;
    value v{};
    std::memcpy(v.data(), record.addr, 16);
    return v;
}

// The addresses an exception covers, as one closed interval of its family.
struct span {
    // The shape plays no part in finding an overlap; it only settles the order and form of the
    // message.
    enum kind { HOST, RANGE, NETWORK } shape;
    int family;  // 4 or 6
    // Both ends belong to the interval, and a host has them equal.
    value low, high;
    size_t index;  // the exception's place in the list
};

std::optional<span> span_of(const Exception_Ip_Type &exception, size_t index) {
    const exception_ip_address &a = exception.address;
    // The span starts out as an IPv4 host, so each case below sets only what differs from that.
    span s{span::HOST, 4, {}, {}, index};
    switch (a.tag) {
    case EXCEPTION_IP_ADDRESS_TAG_HOST_IP_ADDR: {
        std::optional<uint32_t> host = ipv4_value(kit::text_of(a.u.host_ip_addr));
        if (!host) return std::nullopt;
        s.low = s.high = of_ipv4(*host);
        return s;
    }
    case EXCEPTION_IP_ADDRESS_TAG_RANGE: {
        std::optional<uint32_t> start = ipv4_value(kit::text_of(a.u.range.start_ip_addr));
        std::optional<uint32_t> end = ipv4_value(kit::text_of(a.u.range.end_ip_addr));
        if (!start || !end || *start > *end) return std::nullopt;  // a reversed range holds no address
        s.shape = span::RANGE;
        s.low = of_ipv4(*start);
        s.high = of_ipv4(*end);
        return s;
    }
    case EXCEPTION_IP_ADDRESS_TAG_NETWORK: {
        std::optional<uint32_t> address = ipv4_value(kit::text_of(a.u.network.ip_network_addr));
        if (!address || a.u.network.ip_mask > 32) return std::nullopt;
        // Prefix 0 has its own branch because shifting a 32-bit value by 32 is undefined in C++.
        // Prefix 24 gives ~0u << 8, which is 0xFFFFFF00.
        const uint32_t mask = a.u.network.ip_mask == 0 ? 0 : ~0u << (32 - a.u.network.ip_mask);
        s.shape = span::NETWORK;
        s.low = of_ipv4(*address & mask);
        s.high = of_ipv4((*address & mask) | ~mask);
        return s;
    }
    case EXCEPTION_IP_ADDRESS_TAG_HOST_IP6_ADDR: {
        std::optional<value> host = of_ipv6(kit::text_of(a.u.host_ip6_addr));
        if (!host) return std::nullopt;
        s.family = 6;
        s.low = s.high = *host;
        return s;
    }
    case EXCEPTION_IP_ADDRESS_TAG_RANGE6: {
        std::optional<value> start = of_ipv6(kit::text_of(a.u.range6.start_ip6_addr));
        std::optional<value> end = of_ipv6(kit::text_of(a.u.range6.end_ip6_addr));
        if (!start || !end || *end < *start) return std::nullopt;
        s.shape = span::RANGE;
        s.family = 6;
        s.low = *start;
        s.high = *end;
        return s;
    }
    case EXCEPTION_IP_ADDRESS_TAG_NETWORK6: {
        kit::ipaddr network{};
        if (kit::ipnet_parse(kit::text_of(a.u.network6.ip6_network_addr), &network) != 0 || network.family != 23 ||
            network.prefix > 128)
            return std::nullopt;
        s.shape = span::NETWORK;
        s.family = 6;
        for (size_t byte = 0; byte < 16; ++byte) {
            // This is how many of the byte's bits the prefix covers, held between 0 and 8. With
            // prefix 36, bytes 0 to 3 get 8, byte 4 gets 36 - 32 = 4, and the rest get 0.
            const int bits = std::clamp(static_cast<int>(network.prefix) - static_cast<int>(byte) * 8, 0, 8);
            // The cast drops what the shift pushes above the byte: 4 bits give 0xFF << 4 = 0xFF0,
            // kept as 0xF0. For that byte the low end then clears the lower four bits and the high
            // end sets them.
            const uint8_t keep = static_cast<uint8_t>(bits == 0 ? 0 : 0xFF << (8 - bits));
            s.low[byte] = network.addr[byte] & keep;
            s.high[byte] = static_cast<uint8_t>(s.low[byte] | static_cast<uint8_t>(~keep));
        }
        return s;
    }
    default:
        return std::nullopt;  // domains and aliases cover no address here
    }
}

bool spans_overlap(const span &a, const span &b) {
    return a.family == b.family && !(a.high < b.low) && !(b.high < a.low);
}

// The texts are shown as they were entered, not rebuilt from the parsed values. An IPv4 network
// needs its prefix appended, while the IPv6 network text already holds it.
std::string exception_text(const Exception_Ip_Type &exception) {
    const exception_ip_address &a = exception.address;
    switch (a.tag) {
    case EXCEPTION_IP_ADDRESS_TAG_HOST_IP_ADDR:
        return kit::text_of(a.u.host_ip_addr);
    case EXCEPTION_IP_ADDRESS_TAG_RANGE:
        return std::string(kit::text_of(a.u.range.start_ip_addr)) + "-" + kit::text_of(a.u.range.end_ip_addr);
    case EXCEPTION_IP_ADDRESS_TAG_NETWORK:
        return std::string(kit::text_of(a.u.network.ip_network_addr)) + "/" + std::to_string(a.u.network.ip_mask);
    case EXCEPTION_IP_ADDRESS_TAG_HOST_IP6_ADDR:
        return kit::text_of(a.u.host_ip6_addr);
    case EXCEPTION_IP_ADDRESS_TAG_RANGE6:
        return std::string(kit::text_of(a.u.range6.start_ip6_addr)) + "-" + kit::text_of(a.u.range6.end_ip6_addr);
    case EXCEPTION_IP_ADDRESS_TAG_NETWORK6:
        return kit::text_of(a.u.network6.ip6_network_addr);
    default:
        return "";
    }
}

// The overlap of the earlier exception `first` with the later `second`,
// recorded in the order and form the pair's shapes give.
int sso_exceptions_overlap(int session, const span &first, const Exception_Ip_Type &this_one, const span &second,
                           const Exception_Ip_Type &other) {
    std::string left = kit::message_text(exception_text(this_one)), right = kit::message_text(exception_text(other));
    // An IPv6 range meeting a network names the network first.
    if (first.family == 6 && first.shape == span::RANGE && second.shape == span::NETWORK) std::swap(left, right);
    // Two hosts of either family, or an IPv6 network followed by a host, end the message with a
    // line break; every other pair ends it with a space.
    const bool line_end = (first.shape == span::HOST && second.shape == span::HOST) ||
                          (first.family == 6 && first.shape == span::NETWORK && second.shape == span::HOST);
    kit::catalogue(session, 131, {left, right});
    kit::error(session, kit::ERR_VALUE, line_end ? "%s overlap with %s\n" : "%s overlap with %s ", left.c_str(),
               right.c_str());
    return 1;
}

// The walk checks each exception and then compares it with every later
// one, so the first refusal is either the first exception that fails its
// check or the first exception that overlaps a later one, whichever comes
// first. The first exception that overlaps any other overlaps only later
// ones, so one sort on the low end finds it without comparing all pairs.
int sso_exceptions_check(int session, const Single_Sign_On_Type &sso) {
    const std::vector<Exception_Ip_Type *> exceptions =
        kit::items<Exception_Ip_Type>(sso.sso_exception_list._elemList);
    // This list runs parallel to the exceptions, with an empty entry where no interval could be
    // formed. `sorted` holds only the real spans and finds its way back through `index`.
    std::vector<std::optional<span>> spans(exceptions.size());
    std::vector<span> sorted;
    sorted.reserve(exceptions.size());
    for (size_t i = 0; i < exceptions.size(); ++i) {
        spans[i] = span_of(*exceptions[i], i);
        if (spans[i]) sorted.push_back(*spans[i]);
    }
    // Families are grouped first, so that neighbours within a group can be compared. The index
    // breaks ties between equal low ends and keeps the order definite.
    std::sort(sorted.begin(), sorted.end(), [](const span &a, const span &b) {
        if (a.family != b.family) return a.family < b.family;
        if (a.low != b.low) return a.low < b.low;
        return a.index < b.index;
    });
    // The list's size stands for "no overlap", since no index reaches it.
    size_t first_overlapping = exceptions.size();
    std::optional<value> reach;  // the highest end so far in this family
    for (size_t k = 0; k < sorted.size(); ++k) {
        // The reach must not carry over from IPv4 to IPv6, as their bytes are not comparable.
        if (k == 0 || sorted[k].family != sorted[k - 1].family) reach.reset();
        // Every earlier span of the family starts no higher than this one, so it overlaps one of
        // them exactly when the highest end so far reaches its low end.
        bool hit = reach && !(*reach < sorted[k].low);
        // Looking one place ahead is enough: the next span has the smallest low end of those that
        // follow, so if it lies clear, they all do.
        if (k + 1 < sorted.size() && sorted[k + 1].family == sorted[k].family && !(sorted[k].high < sorted[k + 1].low))
            hit = true;
        if (hit) first_overlapping = std::min(first_overlapping, sorted[k].index);
        // Only a higher end replaces the reach. A short span inside a long one must not lower it,
        // or later spans within the long one would be missed.
        if (!reach || *reach < sorted[k].high) reach = sorted[k].high;
    }
    for (size_t i = 0; i < exceptions.size(); ++i) {
        // The form of an exception is checked before its overlap, so a malformed one is reported
        // as such.
        if (int status = sso_exception_check(session, *exceptions[i]); status != 0) return status;
        if (i != first_overlapping) continue;
        // `spans[i]` holds a value here, because `first_overlapping` is taken only from spans that
        // were formed. The search names the first later exception in list order, not in sorted
        // order.
        for (size_t j = i + 1; j < exceptions.size(); ++j)
            if (spans[j] && spans_overlap(*spans[i], *spans[j])) {
                sso_exceptions_overlap(session, *spans[i], *exceptions[i], *spans[j], *exceptions[j]);
                return -1;
            }
    }
    return 0;
}

int single_sign_on_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    const int kind = kit::operation(session);
    // A call without a path or a fragment is answered as an attempted deletion, whatever the
    // operation is.
    if (xpath == nullptr || xml == nullptr)
        return kit::fail(session, "The single sign-on settings may not be deleted");
    kit::fragment_record<Single_Sign_On_Type> sso(KIT_BINDING(single_sign_on), "single-sign-on", xml, session);
    if (sso.status() != 0) {
        kit::error(session, kit::ERR_GENERAL, "single-sign-on check: the fragment is not a single-sign-on");
        return sso.status() < 0 ? sso.status() : -1;
    }
    // Deletion is refused only after the fragment was read, so a delete with an unreadable
    // fragment gets the fragment's error instead.
    if (kind == kit::OP_DELETE) return kit::fail(session, "The single sign-on settings may not be deleted");
    // Agents come before exceptions, and a refused agent ends the validation. Each list is looked
    // at only when its presence bit is set.
    if (sso->presence & SINGLE_SIGN_ON_TYPE_HAS_AGENT_LIST)
        if (int status = sso_agents_check(session, *sso.get()); status != 0) return status;
    if (sso->presence & SINGLE_SIGN_ON_TYPE_HAS_SSO_EXCEPTION_LIST) return sso_exceptions_check(session, *sso.get());
    return 0;
}

}  // namespace

}  // namespace validators

KIT_REGISTER(single_sign_on_row, kit::register_validator("single-sign-on", validators::single_sign_on_validate))
