// The mobile VPN with IPsec as one abstract object: an abs-muvpn element
// under /profile/abs-muvpn-list stands for the proposal, IKE action and
// gateway, IPsec action, remote-access user group with its pool, address
// groups, virtual interface, auth groups, abstract policy and user group
// that the appliance runs. The object named "QV IKEv2 MVPN" is the IKEv2
// flavour and shares the IKEv2 built-in objects; every other name gets
// its own objects, named after it.
#pragma once

#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_muvpn_list.h"
#include "mgmtapi/bindings/ras_user_group_list.h"

namespace objects {

int abs_muvpn_add_cb(int session, const char *xml);
char *abs_muvpn_get_cb(int session, const char *xpath);
int abs_muvpn_delete_cb(int session, const char *xpath);
int abs_muvpn_update_cb(int session, const char *xpath, const char *xml);

namespace muvpn {

extern const char *const kIkev2Name;      // "QV IKEv2 MVPN"
extern const char *const kIkev2Users;     // "IKEv2-Users"
extern const char *const kIkev2Policy;    // "Allow IKEv2-Users"

// N with a suffix ("_mu", "_mr", "_mp"), N cut so that the whole name fits
// the 63 characters of the names it is written into.
std::string derived(const std::string &name, const char *suffix);

// Builds every concrete object of a decoded object and stores its reduced
// form; 0 or -1 with the reasons recorded. An update that sends all traffic
// through the tunnel also lists the external alias among an IKEv1 object's
// resources.
// Shared pieces of the add and the update.
// An address group of the resources (`from_pool` false) or of the pool, as
// a fragment; `skip_empty` leaves out pool entries without an address.
std::optional<std::string> address_group_xml(const Abs_Muvpn_Type *abs, const std::string &name, int property,
                                             bool from_pool, bool skip_empty = false);
// IPv6 texts given as IPv4 networks become IPv6 entries.
bool resources_normalise(Abs_Muvpn_Type *abs);
// The default route (and with `with_external_alias` the external alias)
// follows all-traffic-thru-tunnel; an add drops the external alias of an
// object that keeps its traffic off the tunnel whatever its flavour.
bool resources_default_route(Abs_Muvpn_Type *abs, bool with_external_alias, bool updating = false);
// The names an IKEv1 object's sub-records take from it.
bool derived_names_set(Abs_Muvpn_Type *abs);
// The remote-access user group record; 0, -1, or kDnsRefused when the DNS
// and WINS options are refused (reasons recorded).
constexpr int kDnsRefused = -2;
int ras_user_group_build(int session, const Abs_Muvpn_Type *abs, const std::string &group_name, bool update,
                         Ras_User_Group_Type *group);
// The stored form of the object: its own settings only.
std::optional<std::string> stored_xml(const Abs_Muvpn_Type *abs);
bool encipher(mgmt_text &field);

int objects_add(int session, Abs_Muvpn_Type *abs, bool updating = false);
// Removes the concrete objects and the stored object at `xpath`; `in_update`
// keeps what a following add finds again (the user group).
int objects_delete(int session, const std::string &xpath, bool in_update);

}  // namespace muvpn
}  // namespace objects
