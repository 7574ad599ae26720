// The WireGuard interface and peer objects (/profile/wireguard-interface-list
// and /profile/wireguard-peer-list). Writing an interface also writes what
// it needs elsewhere: its entry in the interface list, a UDP service for its
// listening port, its membership in the WireGuard allow policies and an
// abstract policy that admits tunnel negotiation (the last two only while it
// is enabled). Peers are stored as given, their pre-shared key enciphered.
// The callbacks are registered against the lists' abstract-object rows.
#pragma once

#include <optional>
#include <string>

#include "mgmtapi/bindings/wireguard_peer_list.h"

namespace objects {

int wireguard_interface_add_cb(int session, const char *xml);
int wireguard_interface_update_cb(int session, const char *xpath, const char *xml);
int wireguard_interface_delete_cb(int session, const char *xpath);
int wireguard_peer_add_cb(int session, const char *xml);
int wireguard_peer_update_cb(int session, const char *xpath, const char *xml);
int wireguard_peer_delete_cb(int session, const char *xpath);

// The value after the first name=' (or name=") of an XPath, up to its
// closing quote; nullopt when there is none, it is empty or unclosed.
std::optional<std::string> xpath_name_value_extract(const std::string &xpath);
// The stored name of the peer an update addresses: its own name when a
// peer of that name is on its interface, else the name of the peer of its
// interface with the same tunnel host address.
std::optional<std::string> wg_peer_stored_name_resolve(int session, const Wireguard_Peer_Type &peer);
// 44 characters: 43 of the base64 alphabet and a closing '='.
bool wg_key_is_base64_44(const char *text);

}  // namespace objects
