// The address-item library: lists of typed address items built from every
// configuration source that holds addresses (VPN pools, address groups,
// gateway addresses, resources, XML entries, interfaces), resolved to numbers
// once, checked one by one, and tested pairwise for overlap, each conflict
// reported through a message function the caller chooses.
//
// Items own copies of their texts; a list is a plain vector released with
// it (addr_item_list_clear empties it).
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mgmtapi/bindings/abs_l2tp_list.h"
#include "mgmtapi/bindings/abs_muvpn_list.h"
#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/ike_policy_list.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/sslvpn_list.h"
#include "mgmtapi/kit/handler_kit.h"

enum addr_item_kind {
    ADDR_UNKNOWN = 0,      // from a source entry of another kind; never overlaps
    ADDR_HOST = 1,         // IPv4 host
    ADDR_RANGE = 2,        // IPv4 range (text .. end text)
    ADDR_NETWORK = 3,      // IPv4 network: address and prefix length
    ADDR_HOST6 = 5,        // IPv6 host
    ADDR_RANGE6 = 6,       // IPv6 range
    ADDR_NETWORK6 = 7,     // IPv6 network written as address/prefix
    ADDR_DOMAIN = 8,       // domain name
    ADDR_NETWORK_TEXT = 9, // IPv4 network written as address/prefix
    ADDR_ALIAS = 10,       // alias name
};

struct addr_item {
    int kind = ADDR_UNKNOWN;
    std::string text;      // host, range start, network, domain or alias name
    std::string end_text;  // range end (kinds 2 and 6)
    int prefix = 0;        // kinds 3 and 9
    std::string label;     // where the item came from, printed in messages
    // Filled by resolution: IPv4 kinds in host order (end 0: one address),
    // IPv6 kinds as records.
    uint32_t v4_start = 0;
    uint32_t v4_end = 0;
    ipaddr start{};
    ipaddr end{};
};

using addr_item_list = std::vector<addr_item>;

// A message function: reports the colliding pair (item1, item2).
using addr_report_fn = void (*)(int session, const addr_item *item1, const addr_item *item2);

// ---- Pool sources ------------------------------------------------------------
// Each reads the stored configuration; when the object is absent the record
// is left freshly initialised and the answer is 0. -1 without a record or
// when the stored text does not decode.

// The address group "PPTP-Users_pool" (read without dispatch).
int pptp_pool_get(int session, Address_Group_Type *pool);
// The same, -1 without reading when PPTP is not enabled.
int pptp_pool_get_if_enabled(int session, Address_Group_Type *pool);
// The pools of the enabled SSL VPN (read without dispatch).
int sslvpn_pool_list_get(int session, Sslvpn_Type_peer_pool_list *pools);
// The enabled L2TP object, read through the dispatching read; callers use
// its virtual-addr-list when present.
int l2tp_pool_get(int session, Abs_L2tp_Type *l2tp);
// Appends to `out` the virtual address entries of every mobile VPN whose
// group has a non-empty list and is of IKEv2 (flag 1) or of another form
// (flag 0). 0 (also when nothing decodes), -1 without a list.
int muvpn_pool_lists_get(int session, Muvpn_Virtual_Address_List_Type *out, int ikev2);
int muvpn_ikev2_pool_lists_get(int session, Muvpn_Virtual_Address_List_Type *out);

// ---- Builders -------------------------------------------------------------
// (session, source, output list, label): the items are resolved and appended
// in source order; 0, or -1 after clearing the whole output list when an
// item does not resolve or an argument is missing.

// Address group members: 1 host, 2 network, 3 range, 5 IPv6 host, 6 IPv6
// network, 7 IPv6 range; any other member becomes an unknown item.
int addr_items_from_dual_stack_list(int session, const Address_Group_Type *group, addr_item_list *list,
                                    const char *label);
// Mobile VPN virtual addresses (host, range, network, and their IPv6 forms).
int addr_items_from_member_list(int session, const Muvpn_Virtual_Address_List_Type *entries, addr_item_list *list,
                                const char *label);
// L2TP virtual addresses: host, range, address/prefix text.
int addr_items_from_host_range_list(int session, const Virtual_Addr_List_Type *entries, addr_item_list *list,
                                    const char *label);
// SSL VPN pools: network with netmask, range.
int addr_items_from_pool_list(int session, const Sslvpn_Type_peer_pool_list *pools, addr_item_list *list,
                              const char *label);
// Gateway certificate addresses: IPv4 and IPv6 hosts; empty texts skipped.
int addr_items_from_gateway_addresses(int session, const Ike_Policy_Type_local_cert_gen_cert_id_ip_list *ips,
                                      addr_item_list *list, const char *label);
// Allowed resources: networks (IPv4 or IPv6 by their text) and hosts; the
// whole address spaces and alias entries are skipped.
int addr_items_from_resources(int session, const Resource_Addr_List_Type *resources, addr_item_list *list,
                              const char *label);

// One item per node that `xpath` selects in the fragment, from the node's
// child elements. With the reason flag and no label, the item's label names
// the kind of site exception its `reason` gives. -1 when the fragment is
// missing or not well-formed or when an item does not resolve (the items
// made so far stay); 0 also when nothing is selected.
int addr_items_from_xml(int session, const char *fragment, int reason_flag, const char *xpath,
                        addr_item_list *list, const char *label);
int addr_items_from_xml_sites(int session, const char *fragment, const char *xpath, addr_item_list *list,
                              const char *label = nullptr);
int addr_items_from_fragment(int session, const char *fragment, const char *xpath, addr_item_list *list,
                             const char *label = nullptr);
// The item of one XML node (not resolved).
addr_item addr_item_from_xml_node(xmlNodePtr node, int reason_flag, const char *label);

// The addresses of one interface that is not external: primary and
// secondary IPv4 networks, static IPv6 networks. An address that does not
// resolve is skipped. -1 without a list; 0 without an interface.
int addr_items_from_interface(int session, const Interface_Type *interface, addr_item_list *list,
                              const char *label);
// The addresses of every interface of the stored interface list.
int addr_items_from_interface_list(int session, addr_item_list *list, const char *label);

// ---- Single items and counts -------------------------------------------------

// 0, or -1 when an IPv6 text or an address/prefix text does not parse.
int addr_item_resolve(int session, addr_item *item);
// Resolves and appends; -1 (nothing appended) when it does not resolve.
int addr_item_resolve_append(int session, addr_item item, addr_item_list *list);
// A range must run upwards, a network be given by its network address
// (/31 and /32 included); -1 after recording why.
int addr_item_check(int session, const addr_item *item);
// The first failure of the list's items, or 0.
int addr_items_check(int session, const addr_item_list *list);
// The item as messages show it: "start-end", "address/prefix" or the text.
std::string addr_item_text(const addr_item *item);
// The same into a buffer; its length, or -1 (buffer emptied) when it does
// not fit.
int addr_item_text(char *buffer, size_t size, const addr_item *item);
// The number of items whose kind k has bit k set in `mask` (256: domains).
int addr_items_count_kinds(const addr_item_list *list, unsigned mask);

// ---- Overlap and duplicates ----------------------------------------------------
// 0 when nothing collides; -1 at the first colliding pair (in the order of a
// pairwise walk) or when a list is missing. The message function, when
// given, is called once for that pair.

int addr_item_overlap(int session, const addr_item *item1, const addr_item *item2, addr_report_fn report);
// Every item of list1 against every item of list2.
int addr_lists_overlap(int session, const addr_item_list *list1, const addr_item_list *list2,
                       addr_report_fn report);
// Every pair (i, j), i before j.
int addr_list_self_overlap(int session, const addr_item_list *list, addr_report_fn report);
// The first domain item that repeats an earlier one; reported as both items.
int addr_list_fqdn_duplicates(int session, const addr_item_list *list, addr_report_fn report);
int addr_list_domain_duplicates(int session, const addr_item_list *list, addr_report_fn report);

// ---- Message functions ------------------------------------------------------------

// Range-aware texts (catalogue 194, 193, 192; 71 for a repeated host,
// IPv6 host or domain; 191 otherwise).
void addr_items_overlap_report(int session, const addr_item *item1, const addr_item *item2);
// "The <item> <label> overlaps with the <item> <label>." (catalogue 151).
void addr_item_overlap_report(int session, const addr_item *item1, const addr_item *item2);
// "Duplicate <label> <item> exists." (catalogue 71).
void addr_item_duplicate_report(int session, const addr_item *item);
// A repeated host, IPv6 host or domain of one source as a duplicate, any
// other pair as an overlap.
void addr_item_overlap_or_duplicate_report(int session, const addr_item *item1, const addr_item *item2);

// ---- Other ---------------------------------------------------------------------

void addr_item_list_clear(addr_item_list *list);
// 0 when the interface is Trusted, Custom or Optional; else -1 after
// recording that `feature` needs such an interface (also when the interface
// is not found).
int interface_zone_check(int session, const char *interface_name, const char *feature);
