// ---- addresses
// The core's address tests and conversions on dotted and IPv6 texts and on
// the dual-stack records (struct ipaddr, IPADDR_TEXT_MAX), with the answers
// the core gives them (several are inverted or three-valued: compare with
// exactly those values). Reachable as ::name and as kit::name.
#pragma once

#include "mgmtapi/core/support/ipaddr.h"
#include "mgmtapi/core/support/ipv4.h"

namespace kit {
using ::ipv4_pton;
using ::ipv4_is_multicast;
using ::ipv4_is_broadcast_address;
using ::ipv4_is_network_address;
using ::ipv4_first_octet_nonzero;
using ::ipv4_is_not_loopback;
using ::ipv4_netmask_valid;
using ::ipv4_class;
using ::ipv4_interval_overlap;
using ::ipv4_same_subnet;
using ::ipv4_host_in_net;
using ::ipv4_range_net_overlap;
using ::ipv4_net_overlap;
using ::ipv4_range_overlap;
using ::ipv4_host_in_range;
using ::ipv4_host_equal;
using ::ipv4_net_overlap_mask;
using ::ipv4_same_network_mask;
using ::ipv4_same_network;
using ::ipv4_same_subnet_mask;
using ::ipv4_range_size;
using ::ipv4_network_text;
using ::ipv4_netmask_contiguous;
using ::ipv4_is_private;
using ::ipaddr_parse;
using ::ipnet_parse;
using ::ipaddr_split_pair;
using ::ipaddr_to_text;
using ::ipnet_bounds;
using ::ipv6_addr2ipv6_net;
using ::ipaddr_apply_prefix;
using ::ipaddr_set_host_bits;
using ::ipaddr_record_compare;
using ::ipaddr_equal_with_prefix;
using ::ipaddr_cmp;
using ::ipaddr_equal;
using ::ipnet_equal;
using ::ipnet_identical;
using ::ipnet_same_network;
using ::ipaddr_mask_compare;
using ::ipaddr_in_net;
using ::ipaddr_in_range;
using ::ipaddr_range_overlap;
using ::ipaddr_range_overlap_pair;
using ::ipnet_pair_overlap;
using ::ipaddr_is_link_local;
using ::ip_text_family_check;
using ::ipv4_text_check;
using ::ipv6_text_check;
using ::ipaddr;
}  // namespace kit
