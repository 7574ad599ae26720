// Branch-office tunnels, offered as the abstract object abs-ipsec-action
// under "/profile/abs-ipsec-action-list". The abstract tunnel is stored
// (without its abs-tunnel) next to the concrete objects made for it: an
// ipsec-action, one address group per side of every traffic pair ("T.n.tlc",
// "T.n.trm"), the NAT of a pair with one-to-one NAT ("T.n.1nat") or DNAT
// ("T.n.dnat"), a tunnel interface, the GRE tunnel plan and multicast route,
// and membership in the BOVPN allow policies.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>

namespace objects {

// The callbacks of the row "/profile/abs-ipsec-action-list".
int abs_ipsec_action_add_cb(int session, const char *xml);
char *abs_ipsec_action_get_cb(int session, const char *xpath);
int abs_ipsec_action_delete_cb(int session, const char *xpath);
int abs_ipsec_action_update_cb(int session, const char *xpath, const char *xml);

namespace bovpn_tunnel {

// The first element child of `parent` named `name`, or nullptr.
xmlNodePtr child(xmlNodePtr parent, const char *name);
// The text of that child ("" when there is none).
std::string child_text(xmlNodePtr parent, const char *name);
// A stored abstract pair that stands for the GRE endpoints of its tunnel:
// both values name a stored GRE plan's entry and exit, bi-directional,
// without NAT.
bool gre_endpoint_pair(xmlNodePtr pair);
// The device of the gateway's virtual interface that a use-vif tunnel runs
// on (the ike-policy of the tunnel's name).
std::optional<std::string> vif_device(const std::string &tunnel);

}  // namespace bovpn_tunnel

}  // namespace objects
