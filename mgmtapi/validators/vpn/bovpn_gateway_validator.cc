// The validator of branch-office gateways as callers write them: the
// pre-shared key, the local interfaces and modem fail-over, the phase-1
// transforms, the virtual interface, then the endpoint rules.
#include <cctype>
#include <cstring>
#include <string>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/dnat_list.h"
#include "mgmtapi/bindings/ipsec_action_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/validators/system/gateway_interface.h"
#include "mgmtapi/validators/vpn/bovpn_gateway_checks.h"
#include "mgmtapi/validators/vpn/tunnel_checks.h"

namespace validators {

namespace {

using gateway_type = Abs_Ike_Policy_Group_Type;
using kit::has_text;
using kit::text_of;

constexpr int kAesCbc = 7, kAesGcm = 20;

int refuse_text(int session, const char *text) {
    kit::error(session, kit::ERR_GENERAL, "%s", text);
    return -1;
}

bool flag_on(uint32_t presence, uint32_t bit, int32_t value) { return (presence & bit) && value != 0; }

std::vector<Ike_Policy_Type *> endpoints_of(const gateway_type &g) {
    return kit::items<Ike_Policy_Type>(g.ike_policy_list._elemList);
}
std::vector<Ike_Transform_Type_member *> transforms_of(const gateway_type &g) {
    return kit::items<Ike_Transform_Type_member>(g.ike_action.ike_transform._elemList);
}

bool same_transform(const Ike_Transform_Type_member &a, const Ike_Transform_Type_member &b) {
    auto same_optional = [&](uint32_t bit, long x, long y) {
        const bool in_a = a.presence & bit, in_b = b.presence & bit;
        return in_a == in_b && (!in_a || x == y);
    };
    return same_optional(IKE_TRANSFORM_TYPE_MEMBER_HAS_TIME_UNIT, a.time_unit, b.time_unit) &&
           same_optional(IKE_TRANSFORM_TYPE_MEMBER_HAS_ENCRYP_KEY_LEN, a.encryp_key_len, b.encryp_key_len) &&
           a.auth_method == b.auth_method && a.dh_group == b.dh_group && a.encryp_algm == b.encryp_algm &&
           a.auth_algm == b.auth_algm && a.lifetime == b.lifetime && a.life_length == b.life_length;
}

// A virtual interface address may not be a cluster member's address.
int cluster_address_check(int session, const char *local, const char *peer) {
    static const char *const kInterface =
        "/profile/system-parameters/cluster/member-list/member[ha1-ip={} or ha2-ip={}]";
    static const char *const kManagement = "/profile/system-parameters/cluster/member-list/member[mgmt-ip={}]";
    if (kit::exists(session, kit::xpath(kInterface, local, local)))
        return kit::refuse(session, 407,
                           "The local IP address is already used as a Pairhold interface IP address. You must use a "
                           "different address.");
    if (kit::exists(session, kit::xpath(kManagement, local)))
        return kit::refuse(session, 408,
                           "The local IP address is already used as a Pairhold management IP address. You must use a "
                           "different address.");
    if (kit::exists(session, kit::xpath(kInterface, peer, peer)))
        return kit::refuse(session, 409,
                           "The peer IP address is already used as a Pairhold interface IP address. You must use a "
                           "different address.");
    if (kit::exists(session, kit::xpath(kManagement, peer)))
        return kit::refuse(session, 410,
                           "The peer IP address is already used as a Pairhold management IP address. You must use a "
                           "different address.");
    return 0;
}

// A DNAT rule to the endpoint without a source address needs its virtual
// address.
int vif_dnat_use_check(int session, const std::string &name) {
    auto rules = kit::read_records<Dnat_Type>(kit::xpath("/profile/dnat-list/dnat[to-alias={}]", name), KIT_BINDING(dnat),
                                              "dnat", session);
    if (!rules) return refuse_text(session, "A stored DNAT rule cannot be read.");
    for (const auto &rule : *rules) {
        if ((*rule)->presence & DNAT_TYPE_HAS_NAT_IP) continue;
        return kit::refuse(session, 405,
                           "You cannot disable the virtual-ip for bovpn-vif %s. This virtual interface is used in a "
                           "dynamic NAT rule (from %s to %s) that is not configured with a source IP address.",
                           {kit::message_text(name), kit::message_text(text_of((*rule)->from_alias)),
                            kit::message_text(text_of((*rule)->to_alias))});
    }
    return 0;
}

bool member_names(const Abs_Alias_Member_Type &m, const std::string &name) {
    if (m.tag == ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME) return name == text_of(m.u.alias_name);
    return m.tag == ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE && name == text_of(m.u.tuple.interface);
}

// A policy that sends traffic to the endpoint through DNAT without a source
// address needs its virtual address.
int vif_policy_use_check(int session, const std::string &name) {
    std::optional<std::string> text = kit::get(session, std::string("/profile/abs-policy-list"));
    if (!text || text->empty()) return 0;
    kit::record<Abs_Policy_List_Type> list(KIT_BINDING(abs_policy_list), "abs-policy-list");
    if (!list.valid()) return refuse_text(session, "Failed to get global C structure (Abs_Policy_List_Type).");
    if (int status = list.decode(*text, session); status != 0) return status;
    for (const Abs_Policy_Type *p : kit::items<Abs_Policy_Type>(list->_elemList)) {
        if (p == nullptr) return refuse_text(session, "A stored policy is empty.");
        if (p->settings.apply_dnat_all_traffic == 1 || std::strcmp(text_of(p->settings.dnat_src_ip), "0.0.0.0") != 0 ||
            !(p->presence & ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST))
            continue;
        for (const Abs_Alias_Member_Type *m : kit::items<Abs_Alias_Member_Type>(p->abs_to_alias_member_list._elemList))
            if (m != nullptr && member_names(*m, name))
                return kit::refuse(session, 404,
                                   "You cannot disable the virtual ip address for bovpn-vif %s because it is used as a "
                                   "destination in the %s policy.",
                                   {kit::message_text(name), kit::message_text(text_of(p->name))});
    }
    return 0;
}

// An endpoint whose fragment drops a stored virtual address.
int virtual_ip_removal_check(int session, const Ike_Policy_Type &ep) {
    if (!(ep.presence & IKE_POLICY_TYPE_HAS_VIRTUAL_IF)) return 0;
    const bool local_set = has_text(ep.virtual_if.local_ip), remote_set = has_text(ep.virtual_if.remote_ip);
    if (local_set && remote_set) return 0;
    const std::string name = text_of(ep.name);
    auto stored = [&](const char *pattern) {
        std::optional<std::string> value = svc::stored_text(kit::xpath(pattern, name));
        return value && !value->empty();
    };
    const bool removed =
        (!remote_set && stored("/profile/ike-policy-list/ike-policy[name={}]/virtual-if/remote-ip")) ||
        (!local_set && stored("/profile/ike-policy-list/ike-policy[name={}]/virtual-if/local-ip"));
    if (!removed) return 0;
    if (int result = vif_dnat_use_check(session, name); result != 0) return result;
    return vif_policy_use_check(session, name);
}

}  // namespace

int is_hex_text(const char *text) {
    if (text == nullptr || *text == '\0') return 0;
    for (const char *c = text; *c != '\0'; ++c)
        if (!std::isxdigit(static_cast<unsigned char>(*c))) return 0;
    return 1;
}

int bovpn_gateway_has_ikev1_endpoint(const gateway_type *g) {
    if (g == nullptr) return 1;
    for (const Ike_Policy_Type *ep : endpoints_of(*g))
        if (ep != nullptr && (!(ep->presence & IKE_POLICY_TYPE_HAS_VERSION) || ep->version == 1)) return 1;
    return 0;
}

int ike_transform_is_weak(const Ike_Transform_Type_member *t) {
    if (t == nullptr) return 0;
    return t->encryp_algm == 1 || t->encryp_algm == 5 || t->auth_algm == 1 || t->auth_algm == 2 || t->dh_group == 1 ||
                   t->dh_group == 2 || t->dh_group == 5
               ? 1
               : 0;
}

int bovpn_gateway_psk_hex_check(int session, const gateway_type *g) {
    if (g == nullptr) return refuse_text(session, "The branch-office gateway is missing.");
    bool failed = false;
    if ((g->presence & ABS_IKE_POLICY_GROUP_TYPE_HAS_PSK) && has_text(g->psk)) {
        failed = (g->presence & ABS_IKE_POLICY_GROUP_TYPE_HAS_PSK_HEX) && g->psk_hex == 1 &&
                 is_hex_text(text_of(g->psk)) == 0;
    } else {
        for (const Ike_Policy_Type *ep : endpoints_of(*g)) {
            if (ep == nullptr) continue;
            const Ike_Policy_Type_local_cert &c = ep->local_cert;
            if ((c.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_PSK_HEX) && c.psk_hex == 1 &&
                (!(c.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_PSK) || is_hex_text(c.psk.text) == 0)) {
                failed = true;
                break;
            }
        }
    }
    if (!failed) return 0;
    kit::catalogue(session, 594);
    kit::error(session, kit::ERR_VALUE, "You must specify a hexadecimal string for the hex-based pre-shared key.");
    return -1;
}

int bovpn_gateway_interfaces_check(int session, const gateway_type *g) {
    if (g == nullptr) return refuse_text(session, "The branch-office gateway is missing.");
    int result = 0;
    const int external = flag_on(g->presence, ABS_IKE_POLICY_GROUP_TYPE_HAS_USE_VIF, g->use_vif) ? 0 : 1;
    const std::vector<Ike_Policy_Type *> endpoints = endpoints_of(*g);
    for (const Ike_Policy_Type *ep : endpoints) {
        if (ep == nullptr) continue;
        const Ike_Policy_Type_local_cert &c = ep->local_cert;
        if (flag_on(c.presence, IKE_POLICY_TYPE_LOCAL_CERT_HAS_LOCAL_MODEM, c.local_modem)) continue;
        if (gateway_interface_check(session, text_of(c.local_if), nullptr, external) != 0) {
            result = -1;
            break;
        }
    }
    if ((g->presence & ABS_IKE_POLICY_GROUP_TYPE_HAS_MODEM) && g->modem == 1) {
        std::optional<std::string> enabled =
            svc::dispatched_text(session, kit::xpath("/profile/system-parameters/modem/enabled/text()"));
        if (!enabled || *enabled != "1") {
            kit::catalogue(session, 324);
            return -1;
        }
        bool one_external = false;
        for (const Ike_Policy_Type *ep : endpoints)
            if (ep != nullptr && gateway_interface_check(session, text_of(ep->local_cert.local_if), nullptr, 1) == 0) {
                one_external = true;
                break;
            }
        if (!one_external) {
            kit::catalogue(session, 323);
            return -1;
        }
        for (const Ike_Policy_Type *ep : endpoints)
            if (ep != nullptr && std::strcmp(text_of(ep->local_cert.local_if), "Modem") == 0) {
                kit::catalogue(session, 553);
                return -1;
            }
    }
    return result;
}

int bovpn_gateway_transform_duplicate_check(int session, const gateway_type *g) {
    if (g == nullptr) return 0;
    // At most a few transforms: the pairwise comparison is the rule.
    const std::vector<Ike_Transform_Type_member *> transforms = transforms_of(*g);
    for (size_t i = 0; i < transforms.size(); ++i)
        for (size_t j = i + 1; j < transforms.size(); ++j)
            if (transforms[i] != nullptr && transforms[j] != nullptr && same_transform(*transforms[i], *transforms[j])) {
                kit::catalogue(session, 309);
                kit::error(session, kit::ERR_VALUE, "Transform already exists in list");
                return -1;
            }
    return 0;
}

int bovpn_gateway_gcm_ikev1_check(int session, const gateway_type *g) {
    if (g == nullptr || bovpn_gateway_has_ikev1_endpoint(g) == 0) return 0;
    for (const Ike_Transform_Type_member *t : transforms_of(*g))
        if (t != nullptr && t->encryp_algm == kAesGcm) {
            kit::catalogue(session, 15);
            kit::error(session, kit::ERR_VALUE,
                       "AES-GCM encryption is not allowed for Phase 1 with IKEv1 enc=%d vpn_type=bovpn session=%lu",
                       static_cast<int>(t->encryp_algm), static_cast<unsigned long>(session));
            return -1;
        }
    return 0;
}

int bovpn_gateway_weak_phase1_log(int session, const gateway_type *g) {
    if (g == nullptr) return 0;
    for (const Ike_Transform_Type_member *t : transforms_of(*g))
        if (ike_transform_is_weak(t) == 1)
            kit::error(session, kit::ERR_INFO,
                       "Weak IKE Phase-1 algorithm set enc=%d auth=%d dh=%d vpn_type=bovpn session=%lu",
                       static_cast<int>(t->encryp_algm), static_cast<int>(t->auth_algm), static_cast<int>(t->dh_group),
                       static_cast<unsigned long>(session));
    return 0;
}

int bovpn_gateway_virtual_if_check(int session, const gateway_type *g) {
    if (g == nullptr || !flag_on(g->presence, ABS_IKE_POLICY_GROUP_TYPE_HAS_USE_VIF, g->use_vif)) return 0;
    for (const Ike_Policy_Type *ep : endpoints_of(*g)) {
        if (ep == nullptr) return refuse_text(session, "A gateway endpoint is empty.");
        const Virtual_If_Type &v = ep->virtual_if;
        if ((ep->presence & IKE_POLICY_TYPE_HAS_VIRTUAL_IF) && has_text(v.local_ip) && has_text(v.remote_ip)) {
            if (std::strcmp(v.local_ip.text, v.remote_ip.text) == 0) {
                kit::catalogue(session, 376);
                return -1;
            }
            if (int result = cluster_address_check(session, v.local_ip.text, v.remote_ip.text); result != 0) return result;
        }
        if (virtual_ip_removal_check(session, *ep) != 0) return -1;
    }
    return 0;
}

int bovpn_key_length_check(int session, const gateway_type *g) {
    if (g == nullptr) return refuse_text(session, "The branch-office gateway is missing.");
    int phase1 = 0;
    for (const Ike_Transform_Type_member *t : transforms_of(*g)) {
        if (t == nullptr || (t->encryp_algm != kAesCbc && t->encryp_algm != kAesGcm)) continue;
        if (phase1 == 0 || t->encryp_key_len < phase1) phase1 = t->encryp_key_len;
    }
    if (phase1 == 0) return 0;
    kit::built_xpath at = kit::xpath("/profile/ipsec-action-list/ipsec-action[ike-policy-group={}]", text_of(g->name));
    if (!at) return refuse_text(session, "The gateway name cannot be used in a query.");
    kit::selection nodes(kit::document(), *at);
    for (int i = 0; i < nodes.size(); ++i) {
        kit::record<Ipsec_Action_Type> action(KIT_BINDING(ipsec_action), "ipsec-action");
        if (!action.valid()) return refuse_text(session, "Failed to reallocate memory");
        if (int status = action.decode(nodes[i]); status != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to C structure");
            return status;
        }
        const Ipsec_Proposal_Ref_Type &proposals = action->ipsec_proposal;
        for (uint32_t k = 0; k < proposals._elemList.n && k < 8; ++k) {
            int phase2 = 0;
            if (ipsec_proposal_key_length(session, text_of(proposals._elemList.elem[k]), &phase2, nullptr) != 0)
                return refuse_text(session, "The key length of a phase-2 proposal cannot be read.");
            if (phase2 == 0 || phase2 <= phase1) continue;
            kit::catalogue(session, 593, {phase1 * 8, phase2 * 8});
            kit::error(session, kit::ERR_VALUE,
                       "When both Phase 1 and Phase 2 are configured as AES encryption, the key length of Phase 1 (%d) "
                       "must be no shorter than the key length of Phase 2 (%d)",
                       phase1 * 8, phase2 * 8);
            return -1;
        }
    }
    return 0;
}

namespace {

// The checks of one gateway, in their fixed order; the first refusal ends
// them. `replaced`: the stored gateway the write replaces.
int gateway_checks(int session, const char *replaced, const gateway_type *g) {
    int (*const kFirst[])(int, const gateway_type *) = {bovpn_gateway_psk_hex_check, bovpn_gateway_interfaces_check,
                                                        bovpn_gateway_transform_duplicate_check,
                                                        bovpn_gateway_gcm_ikev1_check};
    for (auto check : kFirst)
        if (int result = check(session, g); result < 0) return result;
    bovpn_gateway_weak_phase1_log(session, g);
    for (auto check : {bovpn_gateway_virtual_if_check, bovpn_gateway_l2tp_conflict_check, bovpn_gateway_endpoints_check})
        if (int result = check(session, g); result != 0) return result;
    if (int result = bovpn_gateway_cross_endpoints_check(session, g, replaced); result != 0) return result;
    for (auto check : {bovpn_local_if_ip_check, bovpn_endpoint_address_family_check})
        if (int result = check(session, g); result != 0) return result;
    if (key_length_check_enabled(session) != 0) return bovpn_key_length_check(session, g);
    return 0;
}

int abs_ike_policy_group_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE)
        return refuse_text(session, "A branch-office gateway is deleted through its abstract object, not here.");
    if (xml == nullptr) return refuse_text(session, "The branch-office gateway is missing.");
    const bool replacing = kit::operation(session) != kit::OP_ADD;
    // A whole list written at once: each of its gateways (an update
    // replaces the stored gateways of their names).
    if (kit::root_name(xml) == "abs-ike-policy-group-list") {
        kit::fragment_record<Abs_Ike_Policy_Group_List_Type> list(KIT_BINDING(abs_ike_policy_group_list),
                                                                   "abs-ike-policy-group-list", xml, session);
        if (list.get() == nullptr) return list.status() != 0 ? list.status() : -1;
        for (const gateway_type *g : kit::items<gateway_type>(list->_elemList))
            if (int result = gateway_checks(session, replacing ? text_of(g->name) : nullptr, g); result != 0) return result;
        return 0;
    }
    kit::fragment_record<gateway_type> fragment(KIT_BINDING(abs_ike_policy_group), "abs-ike-policy-group", xml, session);
    if (fragment.get() == nullptr) return fragment.status() != 0 ? fragment.status() : -1;
    std::optional<std::string> replaced;
    if (replacing && xpath != nullptr) replaced = kit::step_name(xpath);
    return gateway_checks(session, replaced ? replaced->c_str() : nullptr, fragment.get());
}

}  // namespace

}  // namespace validators

KIT_REGISTER(abs_ike_policy_group_validator,
             kit::register_validator("abs-ike-policy-group-list", validators::abs_ike_policy_group_list_validate))
