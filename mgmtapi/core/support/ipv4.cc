#include "mgmtapi/core/support/ipv4.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "mgmtapi/bindings/common_types.h"

namespace {

// The platform's lenient conversion: a refused text reads as all ones.
uint32_t lenient(const char *text) { return ntohl(inet_addr(text)); }

bool strict(const char *text, uint32_t *value) {
    struct in_addr a;
    if (text == nullptr || inet_pton(AF_INET, text, &a) != 1) return false;
    *value = ntohl(a.s_addr);
    return true;
}

const char *mask_of(int prefix) {
    return netmask_to_text(static_cast<uint16_t>(prefix < 0 || prefix > 0xffff ? 0xffff : prefix));
}

struct interval {
    uint32_t start;
    uint32_t end;  // 0: the single address start
};

interval network_interval(const char *network, const char *mask) {
    uint32_t n = lenient(network), m = lenient(mask);
    interval i{n & m, n | ~m};
    if (i.start == i.end) i.end = 0;
    return i;
}

bool overlap(interval a, interval b) { return ipv4_interval_overlap(a.start, a.end, b.start, b.end) == -1; }

}  // namespace

int ipv4_pton(const char *text, void *out) {
    if (text == nullptr || out == nullptr) return 0;
    return inet_pton(AF_INET, text, out) == 1 ? 1 : 0;
}

int ipv4_is_multicast(const char *address) {
    if (address == nullptr) return -1;
    in_addr_t raw = inet_addr(address);
    if (raw == INADDR_NONE) return -1;
    return (ntohl(raw) & 0xF0000000u) == 0xE0000000u ? 1 : 0;
}

namespace {

// Shared by the broadcast and network tests: -1 refused; 0 for /31 and /32.
int host_bits_test(const char *address, const char *mask, bool all_ones) {
    uint32_t a, m;
    if (!strict(address, &a) || !strict(mask, &m)) return -1;
    if (m == 0xFFFFFFFFu || m == 0xFFFFFFFEu) return 0;
    return all_ones ? ((a | m) == 0xFFFFFFFFu ? 1 : 0) : ((a & ~m) == 0 ? 1 : 0);
}

}  // namespace

int ipv4_is_broadcast_address(const char *address, const char *mask) { return host_bits_test(address, mask, true); }

int ipv4_is_network_address(const char *address, const char *mask) { return host_bits_test(address, mask, false); }

int ipv4_first_octet_nonzero(const char *address) {
    if (address == nullptr) return -1;
    in_addr_t raw = inet_addr(address);
    if (raw == INADDR_NONE) return 0;
    return ntohl(raw) > 0x00FFFFFFu ? 1 : 0;
}

int ipv4_is_not_loopback(const char *address) {
    if (address == nullptr) return -1;
    in_addr_t raw = inet_addr(address);
    if (raw == INADDR_NONE) return 0;
    return (ntohl(raw) >> 24) == 127 ? 0 : 1;
}

int ipv4_netmask_valid(const char *mask) {
    if (mask == nullptr) return -1;
    for (int prefix = 0; prefix <= 32; ++prefix)
        if (std::strcmp(mask, mask_of(prefix)) == 0) return 1;
    return 0;
}

int ipv4_class(const char *address) {
    if (address == nullptr) return 1;
    in_addr_t raw = inet_addr(address);
    if (raw == INADDR_NONE) return 1;
    uint32_t v = ntohl(raw);
    if (v == 0) return -1;
    if (v >= 0xE0000000u) return -2;
    return 0;
}

int ipv4_interval_overlap(uint32_t start1, uint32_t end1, uint32_t start2, uint32_t end2) {
    int answer = 0;
    if (end1 != 0 && end1 <= start1) answer = -1;
    else if (end2 != 0 && end2 <= start2) answer = -1;
    if (end1 == 0 && end2 == 0) {
        if (start1 == start2) answer = -1;
    } else if (end2 == 0) {
        if (start1 <= start2 && start2 <= end1) answer = -1;
    } else if (end1 == 0) {
        if (start2 <= start1 && start1 <= end2) answer = -1;
    } else if (start1 <= end2 && end1 >= start2) {
        answer = -1;
    }
    return answer;
}

int ipv4_same_subnet(const char *address1, const char *address2, const char *mask) {
    if (address1 == nullptr || address2 == nullptr) return -1;
    uint32_t a = lenient(address1), b = lenient(address2), m = lenient(mask ? mask : "255.255.255.0");
    if ((a & m) != (b & m)) return 2;
    return a >= b ? 1 : 0;
}

int ipv4_host_in_net(const char *host, const char *network, const char *mask) {
    if (host == nullptr || network == nullptr || mask == nullptr) return 0;
    return overlap({lenient(host), 0}, network_interval(network, mask)) ? 1 : 0;
}

int ipv4_range_net_overlap(const char *start, const char *end, const char *network, const char *mask) {
    if (start == nullptr || end == nullptr || network == nullptr || mask == nullptr) return 0;
    uint32_t s = lenient(start), e = lenient(end);
    if (s >= e) return 2;
    return overlap({s, e}, network_interval(network, mask)) ? 1 : 0;
}

int ipv4_net_overlap(const char *network1, const char *mask1, const char *network2, const char *mask2) {
    if (network1 == nullptr || mask1 == nullptr || network2 == nullptr || mask2 == nullptr) return 0;
    if (std::strcmp(network1, network2) == 0 && std::strcmp(mask1, mask2) == 0) return 1;
    return overlap(network_interval(network1, mask1), network_interval(network2, mask2)) ? 1 : 0;
}

int ipv4_range_overlap(const char *start1, const char *end1, const char *start2, const char *end2) {
    if (start1 == nullptr || end1 == nullptr || start2 == nullptr || end2 == nullptr) return -1;
    uint32_t s1 = lenient(start1), e1 = lenient(end1), s2 = lenient(start2), e2 = lenient(end2);
    if (s2 >= e2) return 3;
    if (s1 >= e1) return 2;
    return overlap({s1, e1}, {s2, e2}) ? 1 : 0;
}

int ipv4_host_in_range(const char *host, const char *start, const char *end) {
    if (host == nullptr || start == nullptr || end == nullptr) return -1;
    uint32_t s = lenient(start), e = lenient(end);
    if (s >= e) return 3;
    return overlap({lenient(host), 0}, {s, e}) ? 1 : 0;
}

int ipv4_host_equal(const char *address1, const char *address2) {
    if (address1 == nullptr || address2 == nullptr) return -1;
    return overlap({lenient(address1), 0}, {lenient(address2), 0}) ? 1 : 0;
}

int ipv4_net_overlap_mask(const char *network1, int prefix1, const char *network2, int prefix2) {
    return ipv4_net_overlap(network1, mask_of(prefix1), network2, mask_of(prefix2));
}

int ipv4_same_network_mask(const char *network1, int prefix1, const char *network2, int prefix2) {
    if (network1 == nullptr || network2 == nullptr) return 0;
    return ipv4_same_network(network1, mask_of(prefix1), network2, mask_of(prefix2));
}

int ipv4_same_network(const char *address1, const char *mask1, const char *address2, const char *mask2) {
    if (address1 == nullptr || mask1 == nullptr || address2 == nullptr || mask2 == nullptr) return -1;
    if (std::strcmp(address1, "0.0.0.0") == 0 || std::strcmp(address2, "0.0.0.0") == 0) return 0;
    return (inet_addr(address1) & inet_addr(mask1)) == (inet_addr(address2) & inet_addr(mask2)) ? -1 : 0;
}

int ipv4_same_subnet_mask(const char *address1, const char *address2, const char *mask) {
    if (address1 == nullptr || address2 == nullptr || mask == nullptr) return 1;
    uint32_t m = lenient(mask);
    if (m == 0) return 1;
    return (lenient(address1) & m) == (lenient(address2) & m) ? 0 : 1;
}

int ipv4_range_size(const char *last, const char *first) {
    if (last == nullptr || first == nullptr) return -1;
    int64_t size = static_cast<int64_t>(lenient(last)) - static_cast<int64_t>(lenient(first)) + 1;
    return size > 0 && size <= INT32_MAX ? static_cast<int>(size) : -1;
}

const char *ipv4_network_text(const char *address, int prefix) {
    static char buffer[INET_ADDRSTRLEN];
    if (address == nullptr) return nullptr;
    struct in_addr a;
    a.s_addr = inet_addr(address) & inet_addr(mask_of(prefix));
    return inet_ntop(AF_INET, &a, buffer, sizeof buffer);
}

int ipv4_netmask_contiguous(int, const char *mask) {
    uint32_t m;
    if (!strict(mask, &m)) return -1;
    uint32_t inverted = ~m;
    // Ones followed by zeros: the inverted mask is a run of low ones.
    return (inverted & (inverted + 1)) == 0 ? 1 : 0;
}

int ipv4_is_private(int, const char *address) {
    uint32_t a;
    if (!strict(address, &a)) return -1;
    bool inside = (a >> 24) == 10 || (a & 0xFFF00000u) == 0xAC100000u || (a & 0xFFFF0000u) == 0xC0A80000u;
    return inside ? 1 : 0;
}
