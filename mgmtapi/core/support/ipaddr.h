// Dual-stack address records: parsing, masks, order, containment and
// overlap of IPv4 and IPv6 addresses and networks. Answers are fixed per
// function; callers compare against exactly those values.
#pragma once

#include <cstddef>
#include <cstdint>

struct ipaddr {
    uint16_t family;   // 2 IPv4, 23 IPv6, 0 after a failed parse
    uint16_t prefix;   // set by the network parsers
    uint8_t addr[16];  // network order; IPv4 in the first 4 bytes
};

enum { IPADDR_TEXT_MAX = 264 };

int ipaddr_parse(const char *text, ipaddr *record);
int ipnet_parse(const char *text, ipaddr *record);
// 1 with the name before '|' and the address after it; 0 without '|' (the
// whole text is the address); -1 when an argument is missing or a part does
// not fit its buffer (nothing is cut).
int ipaddr_split_pair(const char *text, char *name, size_t name_size, char *address, size_t address_size);
const char *ipaddr_to_text(const ipaddr *record, char *buffer, size_t size);
// New malloc'd texts of the first and last address of the network.
int ipnet_bounds(const char *network, char **first, char **last);

int ipv6_addr2ipv6_net(uint8_t *bytes, int prefix);
int ipaddr_apply_prefix(ipaddr *record);
int ipaddr_set_host_bits(ipaddr *record);

int ipaddr_record_compare(const ipaddr *a, const ipaddr *b);
int ipaddr_equal_with_prefix(const ipaddr *a, const ipaddr *b);
int ipaddr_cmp(const char *a, const char *b);
int ipaddr_equal(const char *a, const char *b);
int ipnet_equal(const char *a, const char *b);
int ipnet_identical(const char *a, const char *b);
int ipnet_same_network(const char *network, int prefix);
int ipaddr_mask_compare(const ipaddr *address, const ipaddr *network);
int ipaddr_in_net(const char *address, const char *network);
int ipaddr_in_range(const char *address, const char *low, const char *high);
int ipaddr_range_overlap(const char *start1, const char *end1, const char *start2, const char *end2);
int ipaddr_range_overlap_pair(const char *network, const char *start, const char *end);
int ipnet_pair_overlap(const char *network1, const char *network2);
int ipaddr_is_link_local(const char *text);
int ip_text_family_check(int session_id, const char *text, int family);
int ipv4_text_check(int session_id, const char *text);
int ipv6_text_check(int session_id, const char *text);
