// Tests on IPv4 addresses written as dotted text. Each answers a small
// integer whose meaning is fixed per test (several are inverted or
// three-valued); callers compare against exactly those values.
#pragma once

#include <cstdint>

int ipv4_pton(const char *text, void *out);
int ipv4_is_multicast(const char *address);
int ipv4_is_broadcast_address(const char *address, const char *mask);
int ipv4_is_network_address(const char *address, const char *mask);
int ipv4_first_octet_nonzero(const char *address);
int ipv4_is_not_loopback(const char *address);
int ipv4_netmask_valid(const char *mask);
int ipv4_class(const char *address);
// -1 when the intervals share an address or one is invalid; end 0 means the
// single address start.
int ipv4_interval_overlap(uint32_t start1, uint32_t end1, uint32_t start2, uint32_t end2);
int ipv4_same_subnet(const char *address1, const char *address2, const char *mask);
int ipv4_host_in_net(const char *host, const char *network, const char *mask);
int ipv4_range_net_overlap(const char *start, const char *end, const char *network, const char *mask);
int ipv4_net_overlap(const char *network1, const char *mask1, const char *network2, const char *mask2);
int ipv4_range_overlap(const char *start1, const char *end1, const char *start2, const char *end2);
int ipv4_host_in_range(const char *host, const char *start, const char *end);
int ipv4_host_equal(const char *address1, const char *address2);
int ipv4_net_overlap_mask(const char *network1, int prefix1, const char *network2, int prefix2);
int ipv4_same_network_mask(const char *network1, int prefix1, const char *network2, int prefix2);
// -1 means "the same network".
int ipv4_same_network(const char *address1, const char *mask1, const char *address2, const char *mask2);
int ipv4_same_subnet_mask(const char *address1, const char *address2, const char *mask);
int ipv4_range_size(const char *last, const char *first);
// The network of the address in dotted form, in a buffer the next call
// overwrites; nullptr without an address.
const char *ipv4_network_text(const char *address, int prefix);
int ipv4_netmask_contiguous(int session_id, const char *mask);
int ipv4_is_private(int session_id, const char *address);
