/*
 * Translates between an abstract gateway and the objects that store it: an IKE action, one IKE
 * policy for each endpoint, address groups for the peers, a virtual interface and the IKE policy
 * group that ties the policies together. An add chooses the action, stores the endpoints, then the
 * group, and finally adjusts the gateway's tunnels. A read starts from the stored group and
 * follows its members back to policies and actions. A delete removes the group first and its
 * dependants after it, and an update is a delete followed by an add. Pre-shared keys are in clear
 * in the abstract form and enciphered in the stored one.
 */
#include "mgmtapi/objects/vpn/bovpn_gateway.h"

#include <libxml/tree.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/abs_ike_policy_group_list.h"
#include "mgmtapi/bindings/abs_ipsec_action_list.h"
#include "mgmtapi/bindings/ike_action_list.h"
#include "mgmtapi/bindings/ike_policy_group_list.h"
#include "mgmtapi/bindings/ike_policy_list.h"
#include "mgmtapi/bindings/ipsec_action_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/objects/nat/nat_common.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/vpn_builders.h"

namespace objects {

namespace {

const char *const kActionList = "/profile/ike-action-list";
const char *const kPolicyList = "/profile/ike-policy-list";
const char *const kGroupList = "/profile/ike-policy-group-list";
// Item types that vpn_virtual_interface_add looks for and writes: 11 for an item that names an IKE
// policy group, 14 for one that names a TLS client.
const int kVifItem = 11;
const int kTlsClientItem = 14;
// This number in the encryption or authentication field of a transform makes gateway_build switch
// perfect forward secrecy on for the gateway's tunnels.
const int kAlgorithmNeedsPfs = 65001;

using gateway_record = kit::record<Abs_Ike_Policy_Group_Type>;
using gateway_list_record = kit::record<Abs_Ike_Policy_Group_List_Type>;
using group_record = kit::record<Ike_Policy_Group_Type>;
using kit::has_text;
using kit::set_copy;
using kit::text_of;

bool same(const mgmt_text &field, const char *text) { return std::strcmp(text_of(field), text) == 0; }

// The result is -1 in all cases, so a caller can report and return in one statement. The format
// must take exactly one string.
int fail_with(int session, const char *format, const std::string &argument) {
    kit::error(session, kit::ERR_GENERAL, format, kit::message_text(argument).c_str());
    return -1;
}

// Decodes the request's fragment (or the text when it is another one).
template <typename R>
int decode(R &record, const char *xml, int session) {
    if (!record.valid()) return -1;
    if (xmlNodePtr root = kit::request_fragment(xml)) return record.decode(root, session);
    return record.decode(std::string(xml), session);
}

// Base of a derived name cut so that base + suffix fits a name.
std::optional<std::string> derived_name(const char *base, const std::string &suffix) {
    // Room is reserved for the suffix before the base is cut, 3 characters for "_bo" and 2 for
    // "*1", so the suffix that keeps the names apart is not lost on a long gateway name.
    std::optional<std::string> cut = truncated_name(base, static_cast<int>(suffix.size()));
    if (!cut) return std::nullopt;
    return *cut + suffix;
}

// ---- IKE action ----------------------------------------------------------------------

int transform_prf(int auth_algm) {
    // Gives the PRF number that goes with an authentication algorithm: 1 and 2 stay as they are,
    // 4, 5 and 6 become 5, 6 and 7, and a number without a counterpart, such as 3, gives -1.
    switch (auth_algm) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 5;
    case 5: return 6;
    case 6: return 7;
    default: return -1;
    }
}

// The built-in settings of a gateway's own copy of the shared action.
int own_action_defaults(Ike_Action_Type *action) {
    // The fallback for action_choose when the shared action cannot be read. The name and
    // description are left to the caller.
    if (kit::record_init(action, ike_action_init) != 0) return -1;
    action->property = 16;
    action->presence |= IKE_ACTION_TYPE_HAS_PROPERTY;
    action->mode = 0;
    action->nat_t_config.nat_t_enabled = 1;
    action->nat_t_config.nat_t_keep_alive = 20;
    // UDP port 4500 is the standard port for IPsec NAT traversal.
    action->nat_t_config.nat_t_from_port = 4500;
    action->nat_t_config.nat_t_to_port = 4500;
    action->nat_t_config.nat_t_udp_checksum_enabled = 0;
    action->pfs = 0;
    action->xauth = 1;
    if (ike_transform_append(&action->ike_transform, 20, 32, 19, 0) != 0 ||
        ike_transform_append(&action->ike_transform, 7, 32, 19, 4) != 0)
        return -1;
    return 0;
}

// Chooses the gateway's IKE action (in the record); 0 or the failing step.
int action_choose(int session, Abs_Ike_Policy_Group_Type *gw, bool dynamic_peer) {
    // There are three outcomes. A dynamic IKEv2 peer gets the shared action, a gateway that names
    // an action of its own keeps it, and a gateway that names the shared action without such a
    // peer gets a private copy. For a gateway "branch1" that copy is called "branch1_bo".
    Ike_Action_Type *action = &gw->ike_action;
    if (dynamic_peer) return ike2_shared_action_get(session, action);
    if (!same(action->name, kIkev2SharedActionName)) return 0;
    std::optional<std::string> own = derived_name(text_of(gw->name), "_bo");
    if (!own) return fail_with(session, "Failed to name the IKE action of gateway %s.", text_of(gw->name));
    std::optional<std::string> stored = kit::get_direct(session, kit::xpath("/profile/ike-action-list/ike-action[name={}]", *own));
    // A copy stored earlier replaces what the request carried, so its transforms are the ones used
    // from here on.
    if (stored) return kit::record_decode_into(action, KIT_BINDING(ike_action), "ike-action", *stored, session);
    // The built-in settings are tried only after the shared action failed to load, and the call
    // fails only when both do.
    if (ike2_shared_action_get(session, action) != 0 && own_action_defaults(action) != 0) return -1;
    // The name is set after loading because the loaded action brings its own; set earlier, it
    // would be overwritten with the shared name.
    if (!set_copy(action->name, *own) || !set_copy(action->description, "Created by management API")) return -1;
    action->presence |= IKE_ACTION_TYPE_HAS_DESCRIPTION;
    return 0;
}

// Writes the chosen action unless one of its name is stored.
int action_write(int session, Abs_Ike_Policy_Group_Type *gw, int version) {
    Ike_Action_Type *action = &gw->ike_action;
    // A stored action is left exactly as it is, and the transforms in the request are not written
    // over it. An update can still change a gateway's own action, because its delete step has
    // removed the old one by then.
    if (kit::exists(session, kit::xpath("/profile/ike-action-list/ike-action[name={}]", text_of(action->name))))
        return 0;
    for (Ike_Transform_Type_member *t : kit::items<Ike_Transform_Type_member>(action->ike_transform._elemList)) {
        // The transforms all take the gateway's method, which gateway_rebuild relies on when it
        // reads the method back from the first one.
        t->auth_method = gw->auth_method;
        // A PRF is kept for version 2 only. There a missing one is derived, so authentication
        // algorithm 4 without a PRF gets 5, while a PRF given in the request stays.
        if (version != 2) {
            t->presence &= ~IKE_TRANSFORM_TYPE_MEMBER_HAS_PRF_ALGM;
        } else if (!(t->presence & IKE_TRANSFORM_TYPE_MEMBER_HAS_PRF_ALGM)) {
            t->prf_algm = transform_prf(t->auth_algm);
            t->presence |= IKE_TRANSFORM_TYPE_MEMBER_HAS_PRF_ALGM;
        }
    }
    std::optional<std::string> xml = kit::encode_record(action, KIT_BINDING(ike_action), "ike-action");
    if (!xml) return fail_with(session, "failed to convert C structure to xml string(%s)", "ike-action");
    if (list_ensure(session, kActionList) != 0) return -1;
    return kit::add(session, kActionList, *xml, -1);
}

// ---- Endpoints --------------------------------------------------------------------------

const char *peer_identity(const Ike_Policy_Type *ep) {
    // The tag says which union member is valid, so nothing is read without checking it. Other tags
    // give nullptr, which peer_group_ensure accepts as nothing to do.
    const Ike_Policy_Type_peer_auth_choice &id = ep->peer_auth.peer_id;
    switch (id.tag) {
    case IKE_POLICY_TYPE_PEER_AUTH_CHOICE_TAG_IP_ADDR: return id.u.ip_addr.text;
    case IKE_POLICY_TYPE_PEER_AUTH_CHOICE_TAG_DOMAIN_NAME: return id.u.domain_name.text;
    case IKE_POLICY_TYPE_PEER_AUTH_CHOICE_TAG_USER_DOMAIN_NAME: return id.u.user_domain_name.text;
    case IKE_POLICY_TYPE_PEER_AUTH_CHOICE_TAG_X500_NAME: return id.u.x500_name.text;
    default: return nullptr;
    }
}

// A dynamic peer ("Any") names no address group.
int peer_group_ensure(int session, const char *address, int kind, int property) {
    // The address serves both as the group's name and as its only member, which is how the delete
    // path finds the group again from the policy alone.
    if (address == nullptr || address[0] == '\0' || std::strcmp(address, "Any") == 0) return 0;
    // The answer 0 means that the group exists. It is then shared as it stands, whatever kind and
    // property were asked for.
    if (address_group_exists(session, address) == 0) return 0;
    return address_group_add_single(session, address, kind, address, property);
}

// Stores one endpoint as an IKE policy and appends it to the group record. The group exists only
// in memory at this point; gateway_build stores it after the last endpoint.
int endpoint_add(int session, Ike_Policy_Type *ep, Ike_Policy_Group_Type *group) {
    // A modem copy has the same peer as the endpoint it was made from, whose address groups are
    // already there.
    bool modem_copy = (ep->local_cert.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_LOCAL_MODEM) && ep->local_cert.local_modem;
    if (!modem_copy) {
        // Property 128 is passed on to the address groups, and any other value, or none, becomes
        // 16. An endpoint without an address family counts as kind 1.
        int property = (ep->presence & IKE_POLICY_TYPE_HAS_PROPERTY) && ep->property == 128 ? 128 : 16;
        int kind = (ep->presence & IKE_POLICY_TYPE_HAS_ADDR_FAMILY) ? ep->addr_family : 1;
        if (peer_group_ensure(session, ep->peer_addr.text, kind, property) != 0) return -1;
        // With mask 1 or 32 the peer's identity gets an address group too. If it equals the peer
        // address, the second call finds the group just made and does nothing.
        int mask = ep->peer_auth.peer_auth_mask;
        if ((mask == 1 || mask == 32) && peer_group_ensure(session, peer_identity(ep), kind, property) != 0) return -1;
    }
    bool vif = (ep->presence & IKE_POLICY_TYPE_HAS_VIRTUAL_IF) != 0;
    // A bare "bvpn" asks for a device to be assigned; a name that already has a number is kept.
    if (vif && same(ep->virtual_if.if_dev_name, "bvpn")) {
        // Every endpoint of a gateway shares the device of its first one.
        std::optional<std::string> device = kit::first_text(
            kit::xpath("/profile/ike-policy-list/ike-policy[name={}]/virtual-if/if-dev-name", text_of(group->name)));
        // The first endpoint carries the group's name and is not stored yet, so the lookup finds
        // nothing and a free number is taken: 2 gives "bvpn2". Later endpoints find that stored
        // policy and reuse its device, so the first endpoint must be stored before the others are
        // handled.
        if (!device || device->empty()) {
            int n = list_first_free_number(session, "/profile/ike-policy-list/ike-policy/virtual-if/if-dev-name",
                                           "if-dev-name", "bvpn");
            if (n < 0) return fail_with(session, "No free virtual interface device for %s.", text_of(ep->name));
            device = "bvpn" + std::to_string(n);
        }
        if (!set_copy(ep->virtual_if.if_dev_name, *device)) return -1;
    }
    std::optional<std::string> xml = kit::encode_record(ep, KIT_BINDING(ike_policy), "ike-policy");
    if (!xml) return fail_with(session, "failed to convert C structure to xml string(%s)", "ike-policy");
    // The policy is stored before it is listed, so the group does not name an endpoint whose add
    // failed.
    if (list_ensure(session, kPolicyList) != 0 || kit::add(session, kPolicyList, *xml, -1) != 0) return -1;
    auto *member = kit::item_new<Ike_Policy_Group_Type_member_list_member>(ike_policy_group_member_init);
    if (member == nullptr || !set_copy(member->ike_policy, text_of(ep->name)) ||
        kit::item_append(Ike_Policy_Group_Type_member_list_append, &group->member_list, member) <= 0)
        return -1;
    // One endpoint with a virtual interface marks the whole group. dependants_remove reads this
    // flag to decide whether routes and an interface have to go.
    if (vif) {
        group->use_vif = 1;
        group->presence |= IKE_POLICY_GROUP_TYPE_HAS_USE_VIF;
    }
    return 0;
}

// Puts the gateway's key or certificate into the endpoint.
int endpoint_credentials(int session, const Abs_Ike_Policy_Group_Type *gw, Ike_Policy_Type *ep) {
    // Works on the clear key of the request and leaves the enciphered one in the endpoint. It must
    // run once per endpoint, since a second run would encipher the stored form again.
    auto &lc = ep->local_cert;
    switch (gw->auth_method) {
    case 1: {
        // The gateway's key wins over the endpoint's own. The endpoint's key is used when the
        // gateway has none, which is how gateways with differing keys survive a read followed by
        // an update.
        const char *secret = has_text(gw->psk) ? gw->psk.text : (has_text(lc.psk) ? lc.psk.text : nullptr);
        if (secret != nullptr) {
            std::optional<std::string> stored = kit::password_crypt(secret, kit::ENCIPHER);
            if (!stored) return fail_with(session, "Failed to encipher the pre-shared key of %s.", text_of(ep->name));
            if (!set_copy(lc.psk, *stored)) return -1;
        } else if (!set_copy(lc.psk, "")) {
            return -1;
        }
        // The hex flag has to come from the same place as the key. With a gateway key it is the
        // gateway's flag or 0; otherwise the endpoint keeps its own, or gets 0 if it has none.
        if (has_text(gw->psk)) lc.psk_hex = (gw->presence & ABS_IKE_POLICY_GROUP_TYPE_HAS_PSK_HEX) ? gw->psk_hex : 0;
        else if (!(lc.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_PSK_HEX)) lc.psk_hex = 0;
        lc.presence |= IKE_POLICY_TYPE_LOCAL_CERT_HAS_PSK | IKE_POLICY_TYPE_LOCAL_CERT_HAS_PSK_HEX;
        // gateway_rebuild deduces the method from the certificate IDs when the shared action is in
        // use, so an ID bit left here would make a pre-shared key gateway read back as a
        // certificate one.
        lc.presence &= ~(IKE_POLICY_TYPE_LOCAL_CERT_HAS_RSA_CERT | IKE_POLICY_TYPE_LOCAL_CERT_HAS_DSA_CERT |
                         IKE_POLICY_TYPE_LOCAL_CERT_HAS_EC_CERT | IKE_POLICY_TYPE_LOCAL_CERT_HAS_RSA_ID |
                         IKE_POLICY_TYPE_LOCAL_CERT_HAS_DSA_ID | IKE_POLICY_TYPE_LOCAL_CERT_HAS_EC_ID);
        return 0;
    }
    case 3:
        // The certificate text is replaced only where the endpoint already carries that field,
        // while the ID is set regardless. The other certificate methods below follow the same
        // pattern.
        if ((lc.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_RSA_CERT) && !set_copy(lc.rsa_cert, text_of(gw->cert))) return -1;
        lc.rsa_id = gw->cert_id;
        lc.presence |= IKE_POLICY_TYPE_LOCAL_CERT_HAS_RSA_ID;
        return 0;
    case 2:
        if ((lc.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_DSA_CERT) && !set_copy(lc.dsa_cert, text_of(gw->cert))) return -1;
        lc.dsa_id = gw->cert_id;
        lc.presence |= IKE_POLICY_TYPE_LOCAL_CERT_HAS_DSA_ID;
        return 0;
    // These four methods share the EC certificate fields; only the method number in the transforms
    // tells them apart.
    case 8: case 9: case 10: case 11:
        if ((lc.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_EC_CERT) && !set_copy(lc.ec_cert, text_of(gw->cert))) return -1;
        lc.ec_id = gw->cert_id;
        lc.presence |= IKE_POLICY_TYPE_LOCAL_CERT_HAS_EC_ID;
        return 0;
    default:
        return 0;
    }
}

// ---- Tunnels of the gateway ----------------------------------------------------------------

int tunnels_decode(kit::record<Abs_Ipsec_Action_List_Type> &list, const std::string &text, int session) {
    if (!list.valid()) return -1;
    // A selection can be several sibling elements without a common root, so they are wrapped to
    // make one document that decodes as a list.
    return list.decode("<abs-ipsec-action-list>" + text + "</abs-ipsec-action-list>", session);
}

// Keeps the enabled switch and IKE version of the gateway's tunnels in step.
int tunnels_sync(int session, const std::string &gateway, int enabled) {
    // The gateway's group must be stored before this runs, because the version is looked up there
    // and not passed in. A gateway that no tunnel refers to is a success.
    std::optional<std::string> text =
        kit::get(session, kit::xpath("/profile/abs-ipsec-action-list/abs-ipsec-action[ike-policy={}]", gateway));
    if (!text) return 0;
    kit::record<Abs_Ipsec_Action_List_Type> list(KIT_BINDING(abs_ipsec_action_list), "abs-ipsec-action-list");
    if (tunnels_decode(list, *text, session) != 0) return -1;
    int version = kit::exists(session, kit::xpath("/profile/ike-policy-group-list/ike-policy-group[name={} and version='2']",
                                                  gateway))
                      ? 2
                      : 1;
    for (Abs_Ipsec_Action_Type *t : kit::items<Abs_Ipsec_Action_Type>(list->_elemList)) {
        if (!same(t->ike_policy, gateway.c_str())) continue;
        Ipsec_Action_Type &tunnel = t->abs_tunnel;
        // Absent fields count as version 1 and enabled 1, so a tunnel with neither field already
        // matches an enabled version 1 gateway and is not written.
        int stored_version = (tunnel.presence & IPSEC_ACTION_TYPE_HAS_VERSION) ? tunnel.version : 1;
        int stored_enabled = (t->presence & ABS_IPSEC_ACTION_TYPE_HAS_ENABLED) ? t->enabled : 1;
        if (stored_enabled == enabled && stored_version == version) continue;
        t->enabled = enabled;
        t->presence |= ABS_IPSEC_ACTION_TYPE_HAS_ENABLED;
        // A tunnel is stored twice, as an abstract entry and as an IPsec action, and both have to
        // change. The abstract one goes first, and a failure there leaves the concrete one
        // untouched.
        std::optional<std::string> abs = kit::encode_record(t, KIT_BINDING(abs_ipsec_action), "abs-ipsec-action");
        if (!abs) return fail_with(session, "failed to convert C structure to xml string(%s)", "abs-ipsec-action");
        kit::built_xpath abs_path = kit::xpath("/profile/abs-ipsec-action-list/abs-ipsec-action[name={}]", text_of(t->name));
        if (!abs_path || kit::update_direct(session, *abs_path, *abs) != 0) return -1;
        tunnel.enabled = enabled;
        tunnel.version = static_cast<uint8_t>(version);
        tunnel.presence |= IPSEC_ACTION_TYPE_HAS_ENABLED | IPSEC_ACTION_TYPE_HAS_VERSION;
        std::optional<std::string> concrete = kit::encode_record(&tunnel, KIT_BINDING(ipsec_action), "ipsec-action");
        if (!concrete) return fail_with(session, "failed to convert C structure to xml string(%s)", "ipsec-action");
        kit::built_xpath path = kit::xpath("/profile/ipsec-action-list/ipsec-action[name={}]", text_of(tunnel.name));
        if (!path || kit::update_direct(session, *path, *concrete) != 0) return -1;
    }
    return 0;
}

// Switches perfect forward secrecy on for every tunnel of the gateway.
int tunnels_pfs_enable(int session, const std::string &gateway) {
    // The abstract entries are read only for the names of their IPsec actions, and the setting
    // itself is changed on those actions.
    std::optional<std::string> text =
        kit::get_direct(session, kit::xpath("/profile/abs-ipsec-action-list/abs-ipsec-action[ike-policy={}]", gateway));
    if (!text) return 0;
    kit::record<Abs_Ipsec_Action_List_Type> list(KIT_BINDING(abs_ipsec_action_list), "abs-ipsec-action-list");
    if (tunnels_decode(list, *text, session) != 0) return -1;
    for (const Abs_Ipsec_Action_Type *t : kit::items<Abs_Ipsec_Action_Type>(list->_elemList)) {
        kit::built_xpath path = kit::xpath("/profile/ipsec-action-list/ipsec-action[name={}]", text_of(t->ipsec_action));
        std::optional<std::string> stored = kit::get(session, path);
        if (!stored) return fail_with(session, "get ipsec action [%s] failed", text_of(t->ipsec_action));
        kit::record<Ipsec_Action_Type> action(KIT_BINDING(ipsec_action), "ipsec-action");
        if (!action.valid() || action.decode(*stored, session) != 0) return -1;
        // Any non-zero value already means that secrecy is on and is kept, so only a 0 is raised
        // to 1.
        if (action->pfs != 0) continue;
        action->pfs = 1;
        action->presence |= IPSEC_ACTION_TYPE_HAS_PFS;
        std::optional<std::string> xml = action.encode();
        if (!xml || kit::update(session, path, *xml) != 0) return -1;
    }
    return 0;
}

// ---- ADD ------------------------------------------------------------------------------------

int gateway_build(int session, Abs_Ike_Policy_Group_Type *gw) {
    // These pointers refer to endpoints inside the gateway record. The names, keys and devices set
    // below therefore change that record, which must stay alive until the build ends.
    std::vector<Ike_Policy_Type *> endpoints = kit::items<Ike_Policy_Type>(gw->ike_policy_list._elemList);
    const std::string name = text_of(gw->name);

    // An IKEv2 gateway with a dynamic peer shares the built-in action.
    int first_version = 0;
    bool any_peer = false;
    // Looks for a peer "Any" and stops there. The version is the first one stated up to that
    // endpoint, with 0 for none, so endpoints after the dynamic one do not count.
    for (const Ike_Policy_Type *ep : endpoints) {
        if (first_version == 0 && (ep->presence & IKE_POLICY_TYPE_HAS_VERSION)) first_version = ep->version;
        if (same(ep->peer_addr, "Any")) {
            any_peer = true;
            break;
        }
    }
    bool dynamic_peer = any_peer && first_version == 2;
    if (int status = action_choose(session, gw, dynamic_peer); status != 0) return status;
    // Unlike the search above, this takes the first endpoint alone and falls back to 1. It decides
    // whether action_write keeps PRF values.
    int version = !endpoints.empty() && (endpoints[0]->presence & IKE_POLICY_TYPE_HAS_VERSION) ? endpoints[0]->version : 1;
    // The action is stored before the endpoints because each of them refers to it by name.
    if (int status = action_write(session, gw, version); status != 0) return status;
    if (dynamic_peer) {
        if (int status = default_ikev2_gateway_create(session); status != 0) return status;
    }

    int enabled = (gw->presence & ABS_IKE_POLICY_GROUP_TYPE_HAS_ENABLED) ? gw->enabled : 1;
    bool needs_pfs = false;
    // Repeats the method for the case where action_write found a stored action and left the record
    // alone. One transform with the special algorithm number in either field is enough to ask for
    // secrecy, which is applied after the group is stored.
    for (Ike_Transform_Type_member *t : kit::items<Ike_Transform_Type_member>(gw->ike_action.ike_transform._elemList)) {
        t->auth_method = gw->auth_method;
        if (t->encryp_algm == kAlgorithmNeedsPfs || t->auth_algm == kAlgorithmNeedsPfs) needs_pfs = true;
    }
    // The code below reads endpoints[0], so an empty list has to be ruled out here.
    if (endpoints.empty()) return fail_with(session, "Gateway %s has no endpoint.", name);

    group_record group(KIT_BINDING(ike_policy_group), "ike-policy-group");
    if (!group.valid() || !set_copy(group->name, name)) return -1;
    if (has_text(gw->description)) {
        if (!set_copy(group->description, gw->description.text)) return -1;
        group->presence |= IKE_POLICY_GROUP_TYPE_HAS_DESCRIPTION;
    }
    // The group takes its property from the first endpoint. In the same way its version starts at
    // 1 and is overwritten by each endpoint that states one, so the last stated version stays.
    group->property = (endpoints[0]->presence & IKE_POLICY_TYPE_HAS_PROPERTY) ? endpoints[0]->property : 0;
    group->enabled = enabled;
    group->version = 1;
    group->presence |= IKE_POLICY_GROUP_TYPE_HAS_PROPERTY | IKE_POLICY_GROUP_TYPE_HAS_ENABLED | IKE_POLICY_GROUP_TYPE_HAS_VERSION;

    const char *action_name = dynamic_peer ? kIkev2SharedActionName : text_of(gw->ike_action.name);
    bool any_vif = false;
    for (size_t i = 0; i < endpoints.size(); ++i) {
        Ike_Policy_Type *ep = endpoints[i];
        // The first endpoint takes the gateway's name and the others get a number: "branch1",
        // "branch1*1", "branch1*2". endpoint_add depends on the first name to find the shared
        // device.
        std::optional<std::string> ep_name = i == 0 ? std::optional<std::string>(name)
                                                    : derived_name(name.c_str(), "*" + std::to_string(i));
        if (!ep_name || !set_copy(ep->name, *ep_name) || !set_copy(ep->ike_action, action_name)) return -1;
        ep->keep_alive_interval = gw->keep_alive_interval;
        ep->keep_alive_max = gw->keep_alive_max;
        // The key must be in its stored form before endpoint_add encodes the endpoint.
        if (endpoint_credentials(session, gw, ep) != 0) return -1;
        ep->enabled = enabled;
        ep->presence |= IKE_POLICY_TYPE_HAS_ENABLED;
        if (ep->presence & IKE_POLICY_TYPE_HAS_VERSION) group->version = ep->version;
        if (ep->presence & IKE_POLICY_TYPE_HAS_VIRTUAL_IF) any_vif = true;
        if (endpoint_add(session, ep, group.get()) != 0) return -1;
    }
    // Each endpoint is stored a second time for the modem. The numbers go on after the first set,
    // so two endpoints give copies "branch1*2" and "branch1*3". The same records are renamed and
    // reused, so this loop can start only after all originals are stored.
    if ((gw->presence & ABS_IKE_POLICY_GROUP_TYPE_HAS_MODEM) && gw->modem == 1) {
        for (size_t i = 0; i < endpoints.size(); ++i) {
            Ike_Policy_Type *ep = endpoints[i];
            std::optional<std::string> copy_name = derived_name(name.c_str(), "*" + std::to_string(endpoints.size() + i));
            if (!copy_name || !set_copy(ep->name, *copy_name) || !set_copy(ep->local_cert.local_if, "Modem")) return -1;
            ep->local_cert.local_modem = 1;
            ep->local_cert.presence |= IKE_POLICY_TYPE_LOCAL_CERT_HAS_LOCAL_MODEM;
            // The copy carries the stored form of its endpoint's key as it is.
            if (endpoint_add(session, ep, group.get()) != 0) return -1;
        }
    }
    // One interface named after the gateway serves all its endpoints. During an update it is
    // usually still there, and the call then changes nothing.
    if (any_vif && vpn_virtual_interface_add(session, name.c_str(), group->property == 128 ? 128 : 0, 0) != 0) return -1;
    std::optional<std::string> xml = group.encode();
    if (!xml) return fail_with(session, "failed to convert C structure to xml string(%s)", "ike-policy-group");
    // The group goes in after the policies it lists. The tunnel steps below follow it because
    // tunnels_sync reads the version from the stored group.
    if (list_ensure(session, kGroupList) != 0 || kit::add(session, kGroupList, *xml, -1) != 0) return -1;
    if (int status = tunnels_sync(session, name, enabled); status != 0) return status;
    return needs_pfs ? tunnels_pfs_enable(session, name) : 0;
}

int gateway_add_cb(int session, const char *xml) {
    // This text also occurs in the list's name, so the test admits a single gateway and a whole
    // list. The list has to be recognised next, before the single form is assumed.
    if (xml == nullptr || std::strstr(xml, "abs-ike-policy-group") == nullptr)
        return kit::fail(session, "The fragment holds no abs-ike-policy-group.");
    if (std::strstr(xml, "abs-ike-policy-group-list") != nullptr) {
        gateway_list_record list(KIT_BINDING(abs_ike_policy_group_list), "abs-ike-policy-group-list");
        if (decode(list, xml, session) != 0) return -1;
        // The gateways are built in the order given, and the first failure ends the add.
        for (Abs_Ike_Policy_Group_Type *gw : kit::items<Abs_Ike_Policy_Group_Type>(list->_elemList))
            if (gateway_build(session, gw) != 0) return -1;
        return 0;
    }
    gateway_record gw(KIT_BINDING(abs_ike_policy_group), "abs-ike-policy-group");
    if (decode(gw, xml, session) != 0) return -1;
    return gateway_build(session, gw.get()) != 0 ? -1 : 0;
}

// ---- GET --------------------------------------------------------------------------------------

// Rebuilds the abstract gateway from a stored group; false on failure.
bool gateway_rebuild(int session, const Ike_Policy_Group_Type *group, Abs_Ike_Policy_Group_Type *gw) {
    // Key and certificate start out empty and marked present, so the answer carries both whatever
    // the method. An empty key also tells the comparison below that no key has been seen yet.
    if (!set_copy(gw->name, text_of(group->name)) || !set_copy(gw->psk, "") || !set_copy(gw->cert, "")) return false;
    if (has_text(group->description)) {
        if (!set_copy(gw->description, group->description.text)) return false;
        gw->presence |= ABS_IKE_POLICY_GROUP_TYPE_HAS_DESCRIPTION;
    }
    gw->property = (group->presence & IKE_POLICY_GROUP_TYPE_HAS_PROPERTY) ? group->property : 0;
    gw->presence |= ABS_IKE_POLICY_GROUP_TYPE_HAS_PSK | ABS_IKE_POLICY_GROUP_TYPE_HAS_CERT | ABS_IKE_POLICY_GROUP_TYPE_HAS_PROPERTY;
    bool inconsistent = false;
    for (const auto *member : kit::items<Ike_Policy_Group_Type_member_list_member>(group->member_list._elemList)) {
        const char *ep_name = text_of(member->ike_policy);
        std::optional<std::string> text =
            kit::get(session, kit::xpath("/profile/ike-policy-list/ike-policy[name={}]", ep_name));
        auto *ep = kit::item_new<Ike_Policy_Type>(ike_policy_init);
        if (!text || ep == nullptr ||
            kit::record_decode_into(ep, KIT_BINDING(ike_policy), "ike-policy", *text, session) != 0) {
            fail_with(session, "get ike policy [%s] failed", ep_name);
            return false;
        }
        // Looked at before modem copies are skipped, so a virtual interface on any member marks
        // the gateway.
        if (ep->presence & IKE_POLICY_TYPE_HAS_VIRTUAL_IF) {
            gw->use_vif = 1;
            gw->presence |= ABS_IKE_POLICY_GROUP_TYPE_HAS_USE_VIF;
        }
        auto &lc = ep->local_cert;
        // A modem copy only sets the gateway's flag and is not listed as an endpoint.
        // gateway_build makes the copies again from that flag; listing them would double them on
        // the next update.
        if ((lc.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_LOCAL_MODEM) && lc.local_modem) {
            gw->modem = 1;
            gw->presence |= ABS_IKE_POLICY_GROUP_TYPE_HAS_MODEM;
            continue;
        }
        // These fields belong to the gateway but are stored with each endpoint, so the last
        // endpoint read decides.
        gw->enabled = (ep->presence & IKE_POLICY_TYPE_HAS_ENABLED) ? ep->enabled : 1;
        gw->presence |= ABS_IKE_POLICY_GROUP_TYPE_HAS_ENABLED;
        gw->keep_alive_interval = ep->keep_alive_interval;
        gw->keep_alive_max = ep->keep_alive_max;
        gw->dpd_enabled = ep->dpd_enabled;
        gw->dpd_max_failure = ep->dpd_max_failure;
        gw->dpd_worry_metric = ep->dpd_worry_metric;
        gw->auto_start = ep->auto_start;
        std::optional<std::string> action =
            kit::get(session, kit::xpath("/profile/ike-action-list/ike-action[name={}]", text_of(ep->ike_action)));
        if (!action || kit::record_decode_into(&gw->ike_action, KIT_BINDING(ike_action), "ike-action", *action, session) != 0) {
            fail_with(session, "get ike action [%s] failed", text_of(ep->ike_action));
            kit::fail(session, "get from ike action failed");
            return false;
        }
        // A gateway's own action has the method in its transforms. The shared action serves
        // gateways with different methods, so there the endpoint's credentials decide: a non-zero
        // RSA ID gives 3, a DSA ID 2, an EC ID 8, and none of them 1.
        if (!same(ep->ike_action, kIkev2SharedActionName)) {
            auto transforms = kit::items<Ike_Transform_Type_member>(gw->ike_action.ike_transform._elemList);
            gw->auth_method = transforms.empty() ? 1 : transforms[0]->auth_method;
        } else if ((lc.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_RSA_ID) && lc.rsa_id != 0) {
            gw->auth_method = 3;
        } else if (lc.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_DSA_ID) {
            gw->auth_method = 2;
        } else if (lc.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_EC_ID) {
            gw->auth_method = 8;
        } else {
            gw->auth_method = 1;
        }
        switch (gw->auth_method) {
        case 1: {
            std::string key;
            if (has_text(lc.psk)) {
                std::optional<std::string> clear = kit::password_crypt(lc.psk.text, kit::DECIPHER);
                if (!clear) {
                    fail_with(session, "Failed to decipher the pre-shared key of %s.", ep_name);
                    return false;
                }
                key = *clear;
                // Listed in clear like the gateway's key, so that the
                // answer given back to an update stores the same keys.
                if (!set_copy(lc.psk, key)) return false;
            }
            int hex = (lc.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_PSK_HEX) ? lc.psk_hex : 0;
            // Compares with the key taken from an earlier endpoint; an empty gateway key skips the
            // test, which covers the first endpoint. Keys "a" and "b", or equal keys with
            // different hex flags, make the gateway inconsistent.
            if (has_text(gw->psk) && (key != gw->psk.text || hex != gw->psk_hex)) inconsistent = true;
            if (!set_copy(gw->psk, key)) return false;
            gw->psk_hex = hex;
            gw->presence |= ABS_IKE_POLICY_GROUP_TYPE_HAS_PSK_HEX;
            break;
        }
        case 2:
            if (!set_copy(gw->cert, text_of(lc.dsa_cert))) return false;
            gw->cert_id = lc.dsa_id;
            gw->presence |= ABS_IKE_POLICY_GROUP_TYPE_HAS_CERT_ID;
            break;
        case 3:
            if (!set_copy(gw->cert, text_of(lc.rsa_cert))) return false;
            gw->cert_id = lc.rsa_id;
            gw->presence |= ABS_IKE_POLICY_GROUP_TYPE_HAS_CERT_ID;
            break;
        case 8: case 9: case 10: case 11:
            if (!set_copy(gw->cert, text_of(lc.ec_cert))) return false;
            gw->cert_id = lc.ec_id;
            gw->presence |= ABS_IKE_POLICY_GROUP_TYPE_HAS_CERT_ID;
            break;
        default:
            break;
        }
        if (kit::item_append(ike_policy_list_append, &gw->ike_policy_list, ep) <= 0) return false;
    }
    // With differing keys no single one is right for the gateway, so its key is emptied. The
    // endpoints keep theirs, and endpoint_credentials falls back to them when this answer is sent
    // in again.
    if (inconsistent) {
        if (!set_copy(gw->psk, "")) return false;
        gw->psk_hex = 0;
    }
    return true;
}

char *gateway_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    // Nothing is stored under the abstract path, so the same path without the "abs" part is read,
    // and a selection that finds nothing there gives nullptr.
    std::string concrete = kit::without_abs(xpath);
    if (!kit::get(session, concrete)) return nullptr;
    // The slash tells one gateway from the whole list, because a path that goes on below the list
    // contains it and the bare list path does not.
    if (std::strstr(xpath, "abs-ike-policy-group-list/") != nullptr) {
        auto groups = kit::read_records<Ike_Policy_Group_Type>(kit::built_xpath(concrete), KIT_BINDING(ike_policy_group),
                                                               "ike-policy-group", session);
        if (!groups || groups->empty()) return nullptr;
        // Only the first selected group is answered, and one without members gives nullptr because
        // there is no endpoint to rebuild it from.
        const Ike_Policy_Group_Type *group = (*groups)[0]->get();
        if (group->member_list._elemList.count == 0) return nullptr;
        gateway_record gw(KIT_BINDING(abs_ike_policy_group), "abs-ike-policy-group");
        if (!gw.valid() || !gateway_rebuild(session, group, gw.get())) {
            kit::fail(session, "get from ike policy failed");
            return nullptr;
        }
        std::optional<std::string> xml = gw.encode();
        return xml ? kit::answer(*xml) : nullptr;
    }
    auto lists = kit::read_records<Ike_Policy_Group_List_Type>(kit::built_xpath(concrete), KIT_BINDING(ike_policy_group_list),
                                                               "ike-policy-group-list", session);
    if (!lists || lists->empty()) return nullptr;
    gateway_list_record out(KIT_BINDING(abs_ike_policy_group_list), "abs-ike-policy-group-list");
    if (!out.valid()) return nullptr;
    // The list is answered whole or not at all: one gateway that cannot be rebuilt makes the
    // result nullptr.
    for (const auto *group : kit::items<Ike_Policy_Group_Type>((*lists)[0]->get()->_elemList)) {
        auto *gw = kit::item_new<Abs_Ike_Policy_Group_Type>(abs_ike_policy_group_init);
        if (gw == nullptr || !gateway_rebuild(session, group, gw) ||
            kit::item_append(abs_ike_policy_group_list_append, out.get(), gw) <= 0)
            return nullptr;
    }
    std::optional<std::string> xml = out.encode();
    return xml ? kit::answer(*xml) : nullptr;
}

// ---- DELETE -------------------------------------------------------------------------------------

int address_group_drop(int session, const char *name) {
    // A failed removal is reported in the session but still answered with 0, so a leftover address
    // group does not stop the delete of the gateway.
    if (kit::remove(session, kit::xpath("/profile/address-group-list/address-group[name = {}]", name)) != 0)
        kit::fail(session, "Failed to remove address-group.");
    return 0;
}

// Expects a decoded copy of a group that is already gone from the store, and removes what it
// referred to: policies, address groups, the action and, for a real delete, routes and interface.
int dependants_remove(int session, const Ike_Policy_Group_Type *group) {
    int kind = kit::operation(session);
    std::string last_action;
    for (const auto *member : kit::items<Ike_Policy_Group_Type_member_list_member>(group->member_list._elemList)) {
        const char *ep_name = text_of(member->ike_policy);
        kit::built_xpath path = kit::xpath("/profile/ike-policy-list/ike-policy[name = {}]", ep_name);
        // The policy's text is read before the policy is removed, since the peer, the identity and
        // the action name are still needed afterwards.
        std::optional<std::string> text = kit::get(session, path);
        if (!text) return fail_with(session, "get ike policy [%s] failed", ep_name);
        if (kit::remove(session, path) != 0) return kit::fail(session, "Failed to remove ike-policy.");
        kit::record<Ike_Policy_Type> ep(KIT_BINDING(ike_policy), "ike-policy");
        if (!ep.valid() || ep.decode(*text, session) != 0) return -1;
        const char *peer = text_of(ep->peer_addr);
        // The address group is dropped only when no other stored policy has this peer. If two
        // endpoints share a peer, the first round still finds the second policy and keeps the
        // group, and the second round drops it.
        if (peer[0] != '\0' && std::strcmp(peer, "Any") != 0 &&
            !kit::exists(session, kit::xpath("/profile/ike-policy-list/ike-policy[(name!={}) and (peer-addr={})]", ep_name,
                                             peer)))
            address_group_drop(session, peer);
        const char *identity = ep->peer_auth.peer_id.tag == IKE_POLICY_TYPE_PEER_AUTH_CHOICE_TAG_IP_ADDR
                                   ? ep->peer_auth.peer_id.u.ip_addr.text
                                   : nullptr;
        // An identity equal to the peer has been dealt with just above, so only a different one is
        // looked at, under the same rule that no other policy may use it.
        if (ep->peer_auth.peer_auth_mask == 1 && identity != nullptr && identity[0] != '\0' &&
            std::strcmp(identity, "Any") != 0 && std::strcmp(identity, peer) != 0 &&
            !kit::exists(session, kit::xpath("/profile/ike-policy-list/ike-policy[(name!={}) and (peer-auth/ip-addr={})]",
                                             ep_name, identity)))
            address_group_drop(session, identity);
        last_action = text_of(ep->ike_action);
    }
    // The action goes after the policies that name it. The shared action stays, because other
    // gateways may use it.
    if (!last_action.empty() && last_action != kIkev2SharedActionName &&
        kit::remove(session, kit::xpath("/profile/ike-action-list/ike-action[name = {}]", last_action)) != 0)
        return kit::fail(session, "Failed to remove ike-action.");
    // An update also comes through here, but its operation is not a delete, so the routes and the
    // interface survive it and vpn_virtual_interface_add finds the interface again.
    if ((group->presence & IKE_POLICY_GROUP_TYPE_HAS_USE_VIF) && group->use_vif && kind == kit::OP_DELETE) {
        const char *name = text_of(group->name);
        kit::built_xpath routes = kit::xpath("/profile/vpn-route/*[ike-policy-group={}]", name);
        // The routes are looked up first so that having none is not an error. They refer to the
        // gateway by name and go before its interface.
        if (kit::get_direct(session, routes) && kit::remove_direct(session, routes) != 0) {
            fail_with(session, "Failed to delete vpn-routes which refer to bovpn virtual interface :%s.", name);
            return kit::fail(session, "Failed to remove vpn-routes.");
        }
        if (kit::remove(session, kit::xpath("/profile/interface-list/interface[name={}]", name)) != 0)
            return kit::fail(session, "Failed to remove interface.");
    }
    return 0;
}

int gateway_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr || std::strstr(xpath, "abs-ike-policy-group") == nullptr)
        return kit::fail(session, "The XPath names no abs-ike-policy-group.");
    std::string concrete = kit::without_abs(xpath);
    std::optional<std::string> text = kit::get(session, concrete);
    if (!text) return fail_with(session, "No ike-policy-group is selected by %s.", concrete);
    if (text->find("<ike-policy-group-list>") != std::string::npos) {
        kit::record<Ike_Policy_Group_List_Type> list(KIT_BINDING(ike_policy_group_list), "ike-policy-group-list");
        if (!list.valid() || list.decode(*text, session) != 0) return -1;
        // The list is emptied in one write from the copy decoded above. This comes before the
        // dependants, so no stored group lists a policy that is being removed.
        if (kit::update(session, concrete, "<ike-policy-group-list />\n") != 0) return -1;
        for (const auto *group : kit::items<Ike_Policy_Group_Type>(list->_elemList))
            if (dependants_remove(session, group) != 0) return -1;
        return 0;
    }
    // A path that selects something other than the list or a group ends here as a success with
    // nothing removed.
    if (text->find("<ike-policy-group>") == std::string::npos) return 0;
    // The record is decoded before the group is removed, because dependants_remove needs its
    // member names and flags afterwards.
    auto groups = kit::read_records<Ike_Policy_Group_Type>(kit::built_xpath(concrete), KIT_BINDING(ike_policy_group),
                                                           "ike-policy-group", session);
    if (!groups || groups->empty()) return -1;
    if (kit::remove(session, concrete) != 0) return kit::fail(session, "Failed to remove ike-policy-group.");
    return dependants_remove(session, (*groups)[0]->get());
}

// ---- UPDATE ---------------------------------------------------------------------------------------

int gateway_update_cb(int session, const char *xpath, const char *xml) {
    if (xpath == nullptr || xml == nullptr || std::strstr(xpath, "/profile") == nullptr ||
        std::strstr(xml, "/abs-ike-policy-group") == nullptr)
        return kit::fail(session, "The update names no abs-ike-policy-group.");
    // The old gateway is removed completely before the new one is built, so the request has to
    // describe the whole gateway. A failed delete ends the update without adding anything.
    if (int status = gateway_delete_cb(session, xpath); status != 0) return status;
    return gateway_add_cb(session, xml);
}

}  // namespace

// ---- Services -----------------------------------------------------------------------------------------

int address_group_add_single(int session, const char *name, int kind, const char *address, int property) {
    if (name == nullptr || address == nullptr) return -1;
    Addr_Group_Member_Type_member *member = nat::group_member_new();
    if (member == nullptr) return -1;
    bool ok;
    // Kind 2 stores the address as an IPv6 host, and any other kind is left to the general host
    // helper.
    if (kind == 2) {
        member->type = 5;
        member->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP6_ADDR;
        ok = set_copy(member->address.u.host_ip6_addr, address);
    } else {
        ok = nat::group_member_host(member, address);
    }
    if (!ok) return -1;
    return nat::address_group_add(session, name, member, property, nullptr, nat::GROUP_LAST) == 0 ? 0 : -1;
}

// The answer is 0 for a stored group and 1 for a missing one or a null name, the reverse of a
// boolean, so callers must compare it with 0.
int address_group_exists(int session, const char *name) {
    if (name == nullptr) return 1;
    return kit::get_direct(session, kit::xpath("/profile/address-group-list/address-group[name={}]", name)) ? 0 : 1;
}

// Safe to repeat: an interface with this name and item type is a success without a write, and so
// is a null name. A non-zero flag makes it a TLS client's interface instead of a gateway's.
int vpn_virtual_interface_add(int session, const char *name, int property, int flag) {
    if (name == nullptr) return 0;
    int item_type = flag ? kTlsClientItem : kVifItem;
    if (kit::exists(session, kit::xpath("/profile/interface-list/interface[name={} and if-item-list/item/item-type={}]",
                                        name, item_type)))
        return 0;
    kit::owned_doc doc(xmlNewDoc(BAD_CAST "1.0"));
    xmlNodePtr root = doc ? xmlNewDocNode(doc.get(), nullptr, BAD_CAST "interface", nullptr) : nullptr;
    if (root == nullptr) return -1;
    xmlDocSetRootElement(doc.get(), root);
    xmlNodePtr items = nullptr, item = nullptr;
    // The chain stops at the first node that cannot be made, so the nested calls use items and
    // item only once they are set. The document owns the nodes, and a partial tree is freed on
    // return.
    bool ok = xmlNewTextChild(root, nullptr, BAD_CAST "name", BAD_CAST name) != nullptr &&
              xmlNewTextChild(root, nullptr, BAD_CAST "description", BAD_CAST "") != nullptr &&
              xmlNewTextChild(root, nullptr, BAD_CAST "property", BAD_CAST std::to_string(property).c_str()) != nullptr &&
              (items = xmlNewChild(root, nullptr, BAD_CAST "if-item-list", nullptr)) != nullptr &&
              (item = xmlNewChild(items, nullptr, BAD_CAST "item", nullptr)) != nullptr &&
              xmlNewTextChild(item, nullptr, BAD_CAST "item-type", BAD_CAST std::to_string(item_type).c_str()) != nullptr &&
              xmlNewTextChild(item, nullptr, BAD_CAST(flag ? "ssl-client" : "ike-policy-group"), BAD_CAST name) != nullptr;
    if (!ok) return -1;
    return kit::add_node(session, "/profile/interface-list", std::move(doc), -1) == 0 ? 0 : -1;
}

// The callbacks are local to this file, and this row makes them reachable for the abstract list.
// Their order is add, get, delete, update.
KIT_REGISTER(bovpn_gateway_row, kit::register_object({"/profile/abs-ike-policy-group-list", gateway_add_cb, gateway_get_cb,
                                                 gateway_delete_cb, gateway_update_cb, nullptr}));

}  // namespace objects
