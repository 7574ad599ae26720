// Checks of branch-office tunnels and their proposals, shared by the IKE and
// IPsec validators and the whole-configuration validator.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_ipsec_action_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace validators {

// The switch of the AES key-length rules (off in this system: 0).
int key_length_check_enabled(int session);
// Raises *maximum to the AES key length (bytes) of the named proposal, read
// from `doc` or, for nullptr, the stored configuration; built-in names count
// their fixed lengths. 0, or -1 for a stored AES transform without a length.
int ipsec_proposal_key_length(int session, const char *name, int *maximum, xmlDocPtr doc);

// The tunnel a fragment holds: the request's decoded record, or the
// fragment decoded here with its binding errors recorded.
class tunnel_fragment {
public:
    tunnel_fragment(int session, const char *xml);
    // nullptr when the fragment does not decode (the reasons are recorded).
    const Abs_Ipsec_Action_Type *get() const { return tunnel_; }
    int status() const { return status_; }

private:
    std::unique_ptr<kit::record<Abs_Ipsec_Action_Type>> own_;
    const Abs_Ipsec_Action_Type *tunnel_ = nullptr;
    int status_ = -1;
};

// The stored item of the list at the plain path `list` whose name is
// `name`, found through the lists' indexes: nullptr for none; nothing when
// they cannot tell (several lists, or several items of the name).
std::optional<xmlNodePtr> stored_item(const char *list, const char *item, const std::string &name);
// Whether "LIST/ITEM[name=NAME]" selects a stored item.
bool stored_item_exists(int session, const char *list, const char *item, const std::string &name);
// The values svc::stored_text gives for "LIST/ITEM[name=NAME]/PATH" (PATH
// plain child steps), read below the item stored_item finds.
std::optional<std::string> stored_item_text(const char *list, const char *item, const std::string &name,
                                            const char *path);

// Each check answers 0 to accept; a refusal has recorded its reasons.

// The routes of a tunnel: none twice, none swapped within the tunnel, none
// clashing with the routes of the other stored tunnels; a virtual-interface
// tunnel passes without checks.
// `replaced` names the stored tunnel an update replaces, which is no other
// tunnel.
int check_tunnel_route_duplicates(int session, const Abs_Local_Remote_Pair_List_Type *pairs,
                                  const Abs_Ipsec_Action_Type *tunnel, const char *replaced = nullptr);
// The multicast route of a tunnel: a multicast group, a host origin and
// trusted, optional or custom interfaces, none listed twice.
int check_tunnel_multicast_settings(int session, const Abs_Ipsec_Action_Type *tunnel);
// A gateway the management server made cannot carry a tunnel made by hand.
int check_managed_gateway_use(int session, const char *gateway);
// A virtual-interface tunnel still named by a NAT rule cannot be deleted.
int check_abs_ipsec_action_nat_use(int session, const char *xpath, const char *step, char *scratch,
                                   const char *xml);
// A managed tunnel, or a virtual-interface tunnel an alias still names,
// cannot be deleted.
int check_abs_ipsec_action_delete(int session, const char *xpath, const char *step, char *scratch,
                                  const char *xml);
// A new tunnel cannot take the name of an interface or an alias.
int check_abs_ipsec_action_refs(int session, const char *name);
// Every route address is of the address family of the tunnel's gateway.
int check_tunnel_address_family(int session, const char *xml);
int check_tunnel_address_family_of(int session, const Abs_Ipsec_Action_Type *tunnel);
// The phase-1 AES key length of the gateway is no shorter than the phase-2
// one of the tunnel; runs only while key_length_check_enabled is on.
int check_tunnel_aes_key_length(int session, const char *xml);
int check_tunnel_aes_key_length_of(int session, const Abs_Ipsec_Action_Type *tunnel);

}  // namespace validators
