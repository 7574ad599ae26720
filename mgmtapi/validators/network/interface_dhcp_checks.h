// The helpers of the IPv4 DHCP server check of an interface.
#pragma once

#include <cstdint>
#include <vector>

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace validators {

// The most address pools one DHCP server has.
constexpr int kDhcpPoolMax = 6;

// A local-server pool of a stored interface's item, its ends in host order.
struct dhcp_pool {
    uint32_t start, end;
    int tag;   // the item's kind
    int port;  // a physical port's number, else -1
};
// The local-server pools of every item of `interface`, in order; pools whose
// ends are no IPv4 addresses are left out.
void dhcp_pools(const Interface_Type *interface, std::vector<dhcp_pool> &out);

// The pools of `pools` (nullptr for a server without any) against the
// appliance's mode, each other, the pools of the other stored interfaces and
// the subnets of `item`: 0, -1, or 1 for a pool on no subnet of the item;
// the reasons recorded.
int dhcp_address_pool_check(int session, const Dhcp_Server_Type_3_address_pool_list *pools,
                            const If_Item_List_Type_item *item, const Interface_Type *interface,
                            const interface_records &stored);
// The pool start-end against the local-server pools of every stored
// interface but the incoming one (the item of kind `tag` and port `port` of
// the interface `name`): 0, or -1 with the reason.
int dhcp_pool_other_interfaces_check(int session, const char *start, const char *end, int tag, int port,
                                     const char *name, const interface_records &stored);
// The pool start-end against the subnet address/netmask (dotted texts): 0
// inside, 1 outside, -1 when it starts, ends or holds the subnet's address,
// network or broadcast address (reported).
int dhcp_pool_subnet_check(int session, const char *address, const char *netmask, const char *start,
                           const char *end);
// The reservations of `item`'s DHCP server: 0, or -1 with the reason.
int dhcp_reservation_check(int session, const Dhcp_Server_Type_3_reserved_address_list *reservations,
                           const If_Item_List_Type_item *item);
// 1 when `reserved` lies in the subnet, 0 when not, -1 (reported) when it is
// its broadcast address.
int dhcp_reservation_subnet_test(int session, const char *address, const char *netmask, const char *reserved);

}  // namespace validators
