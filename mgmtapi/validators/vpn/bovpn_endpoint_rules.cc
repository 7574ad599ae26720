// The endpoints of a branch-office gateway: the L2TP conflict of dynamic
// main-mode peers, unique endpoints within the gateway and against the
// stored gateways, the local interface address and the address family.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/vpn/bovpn_gateway_checks.h"

namespace validators {

namespace {

using gateway_type = Abs_Ike_Policy_Group_Type;
using kit::text_of;

constexpr int kMainMode = 2, kAggressiveMode = 4, kMainFallbackMode = 6;

// The endpoint rules record the catalogue message before their text; both
// take the same texts (each %s of `text` in turn).
int catalogue_then_text(int session, int number, const char *text, const std::vector<std::string> &args) {
    std::string out;
    size_t next = 0;
    for (const char *c = text; *c != '\0'; ++c) {
        if (c[0] == '%' && c[1] == 's' && next < args.size()) {
            out += args[next++];
            ++c;
        } else {
            out += *c;
        }
    }
    switch (args.size()) {
        case 2: kit::catalogue(session, number, {args[0], args[1]}); break;
        case 3: kit::catalogue(session, number, {args[0], args[1], args[2]}); break;
        case 4: kit::catalogue(session, number, {args[0], args[1], args[2], args[3]}); break;
        default: kit::catalogue(session, number); break;
    }
    kit::error(session, kit::ERR_VALUE, "%s", out.c_str());
    return -1;
}

int refuse_text(int session, const char *text) {
    kit::error(session, kit::ERR_GENERAL, "%s", text);
    return -1;
}

std::vector<Ike_Policy_Type *> endpoints_of(const gateway_type &g) {
    return kit::items<Ike_Policy_Type>(g.ike_policy_list._elemList);
}

bool has_version(const Ike_Policy_Type &ep) { return ep.presence & IKE_POLICY_TYPE_HAS_VERSION; }
bool is_ikev2(const Ike_Policy_Type &ep) { return has_version(ep) && ep.version == 2; }
bool is_any(const mgmt_text &t) { return std::strcmp(text_of(t), "Any") == 0; }

// The local interface and the peer: endpoints clash only when both match.
std::string endpoint_key(const Ike_Policy_Type &ep) {
    return std::string(text_of(ep.local_cert.local_if)) + '\0' + text_of(ep.peer_addr);
}

const char *remote_id_text(const Ike_Policy_Type &ep) {
    const Ike_Policy_Type_peer_auth_choice &id = ep.peer_auth.peer_id;
    switch (id.tag) {
        case IKE_POLICY_TYPE_PEER_AUTH_CHOICE_TAG_IP_ADDR: return text_of(id.u.ip_addr);
        case IKE_POLICY_TYPE_PEER_AUTH_CHOICE_TAG_DOMAIN_NAME: return text_of(id.u.domain_name);
        case IKE_POLICY_TYPE_PEER_AUTH_CHOICE_TAG_USER_DOMAIN_NAME: return text_of(id.u.user_domain_name);
        case IKE_POLICY_TYPE_PEER_AUTH_CHOICE_TAG_X500_NAME: return text_of(id.u.x500_name);
        default: return nullptr;
    }
}

int ikev1_endpoint_unique_check(int session, const Ike_Policy_Type &ep,
                                const std::vector<const Ike_Policy_Type *> &later, int mode) {
    const std::string local = kit::message_text(text_of(ep.local_cert.local_if)),
                      peer = kit::message_text(text_of(ep.peer_addr));
    for (const Ike_Policy_Type *other : later) {
        if (is_ikev2(*other)) continue;
        if (mode == kMainMode || mode == kMainFallbackMode)
            return catalogue_then_text(
                session, 513,
                "In Main mode or Main fallback to Aggressive mode. You cannot have more than one gateway "
                "endpoint with the following setting: Local gateway Interface:%s, Remote gateway IP "
                "Address:%s.",
                {local, peer});
        if (mode != kAggressiveMode) continue;
        if (std::optional<std::string> id = endpoint_same_remote_id(&ep, other))
            return catalogue_then_text(
                session, 514,
                "In Aggressive mode. You cannot have more than one gateway endpoint with the following "
                "setting: Local gateway Interface:%s, Remote gateway IP Address:%s, Remote gateway ID:%s.",
                {local, peer, kit::message_text(*id)});
    }
    return 0;
}

int ikev2_endpoint_unique_check(int session, const Ike_Policy_Type &ep,
                                const std::vector<const Ike_Policy_Type *> &later) {
    const std::string local = kit::message_text(text_of(ep.local_cert.local_if)),
                      peer = kit::message_text(text_of(ep.peer_addr));
    for (const Ike_Policy_Type *other : later) {
        if (!has_version(*other) || other->version == 1) continue;
        if (!is_any(ep.peer_addr))
            return catalogue_then_text(
                session, 542,
                "You cannot have more than one gateway endpoint with the following setting: Local gateway "
                "Interface:%s, Remote gateway IP Address:%s.",
                {local, peer});
        if (std::optional<std::string> id = endpoint_same_remote_id(&ep, other))
            return catalogue_then_text(
                session, 544,
                "You cannot have more than one gateway endpoint with the following setting: Local gateway "
                "Interface:%s, Remote gateway ID:%s.",
                {local, kit::message_text(*id)});
    }
    return 0;
}

// A stored endpoint and the gateway that holds it.
struct stored_endpoint {
    const gateway_type *gateway;
    const Ike_Policy_Type *endpoint;
};

// The fragment's endpoint against the stored endpoints of the same local
// interface and peer, in document order.
int endpoint_vs_gateways_check(int session, const Ike_Policy_Type &ep, const std::vector<stored_endpoint> &candidates) {
    const std::string name = text_of(ep.name);
    const std::string local = kit::message_text(text_of(ep.local_cert.local_if)),
                      peer = kit::message_text(text_of(ep.peer_addr));
    for (const stored_endpoint &s : candidates) {
        if (name == text_of(s.gateway->name) || name == text_of(s.endpoint->name)) continue;
        const std::string owner = kit::message_text(text_of(s.gateway->name));
        if (is_ikev2(ep)) {
            if (!has_version(*s.endpoint) || s.endpoint->version == 1) continue;
            if (std::optional<std::string> id = endpoint_same_remote_id(&ep, s.endpoint))
                return catalogue_then_text(
                    session, 543,
                    "Two gateway endpoints cannot use the same local gateway interface and remote gateway "
                    "ID.A gateway endpoint in %s already uses these settings: Local gateway interface: %s; "
                    "Remote gateway IP address :%s; Remote gateway ID:  %s.",
                    {owner, local, peer, kit::message_text(*id)});
            continue;
        }
        if (is_ikev2(*s.endpoint)) continue;
        const int mode = s.gateway->ike_action.mode;
        if (mode == kMainMode || mode == kMainFallbackMode)
            return catalogue_then_text(
                session, 515,
                "Two gateway endpoints cannot use the same local gateway interface and remote gateway IP "
                "address. A gateway endpoint in %s, already uses these settings: Local gateway interface: "
                "%s; Remote gateway IP address: %s.",
                {owner, local, peer});
        if (std::optional<std::string> id = endpoint_same_remote_id(&ep, s.endpoint))
            return catalogue_then_text(
                session, 516,
                "In Aggressive mode, two gateway endpoints cannot use the same local gateway interface and "
                "remote gateway ID.A gateway endpoint in %s already uses these settings: Local gateway "
                "interface: %s; Remote gateway IP address :%s; Remote gateway ID:  %s.",
                {owner, local, peer, kit::message_text(*id)});
    }
    return 0;
}

// 4 or 6 for an IPv4 or IPv6 address text, else 0 with the reason recorded.
int address_family(int session, const char *text) {
    ipaddr record{};
    if (text == nullptr || kit::ipaddr_parse(text, &record) != 0) {
        kit::error(session, kit::ERR_VALUE, "Failed to convert str %s to ipaddr",
                   kit::message_text(text ? text : "").c_str());
        return 0;
    }
    return record.family == 2 ? 4 : record.family == 23 ? 6 : 0;
}

}  // namespace

std::optional<std::string> endpoint_same_remote_id(const Ike_Policy_Type *a, const Ike_Policy_Type *b) {
    if (a == nullptr || b == nullptr || a->peer_auth.peer_id.tag != b->peer_auth.peer_id.tag) return std::nullopt;
    const char *x = remote_id_text(*a), *y = remote_id_text(*b);
    if (x == nullptr || y == nullptr || std::strcmp(x, y) != 0) return std::nullopt;
    return std::string(x);
}

int bovpn_gateway_l2tp_conflict_check(int session, const gateway_type *g) {
    if (g == nullptr) return refuse_text(session, "The branch-office gateway is missing.");
    if (g->ike_action.mode == kAggressiveMode ||
        !kit::exists(session, std::string("/profile/l2tp-list/l2tp[name='L2TP' and enabled=1]")))
        return 0;
    for (const Ike_Policy_Type *ep : endpoints_of(*g))
        if (!is_ikev2(*ep) && is_any(ep->peer_addr)) {
            kit::catalogue(session, 512);
            kit::error(
                session, kit::ERR_VALUE,
                "Using Main mode with a dynamic peer IP address conflicts with L2TP.Please use Aggresive mode or "
                "disable L2TP");
            return -1;
        }
    return 0;
}

int bovpn_gateway_endpoints_check(int session, const gateway_type *g) {
    if (g == nullptr) return refuse_text(session, "The branch-office gateway is missing.");
    const std::vector<Ike_Policy_Type *> endpoints = endpoints_of(*g);
    // Only endpoints of one local interface and peer can clash: the later
    // endpoints of each key, in order.
    std::unordered_map<std::string, std::vector<size_t>> by_key;
    for (size_t i = 0; i < endpoints.size(); ++i) by_key[endpoint_key(*endpoints[i])].push_back(i);
    for (size_t i = 0; i < endpoints.size(); ++i) {
        const Ike_Policy_Type &ep = *endpoints[i];
        if (kit::has_text(ep.peer_addr) && !is_any(ep.peer_addr) &&
            kit::exists(session, kit::xpath("/profile/interface-list/interface/if-item-list/item/*[ip={}]",
                                            text_of(ep.peer_addr)))) {
            kit::catalogue(session, 539);
            kit::error(session, kit::ERR_VALUE,
                       "The remote gateway IP address cannot be the same as an IP address assigned to a Kelbryn "
                       "interface.");
            return -1;
        }
        std::vector<const Ike_Policy_Type *> later;
        for (size_t j : by_key[endpoint_key(ep)])
            if (j > i) later.push_back(endpoints[j]);
        const int result = is_ikev2(ep) ? ikev2_endpoint_unique_check(session, ep, later)
                                        : ikev1_endpoint_unique_check(session, ep, later, g->ike_action.mode);
        if (result != 0) return result;
    }
    return 0;
}

int bovpn_gateway_cross_endpoints_check(int session, const gateway_type *g, const char *replaced) {
    if (g == nullptr) return refuse_text(session, "The branch-office gateway is missing.");
    const std::vector<Ike_Policy_Type *> endpoints = endpoints_of(*g);
    if (endpoints.empty()) return 0;
    std::optional<std::string> text = kit::get(session, std::string("/profile/abs-ike-policy-group-list"));
    if (!text || text->empty()) return 0;
    kit::record<Abs_Ike_Policy_Group_List_Type> stored(KIT_BINDING(abs_ike_policy_group_list),
                                                       "abs-ike-policy-group-list");
    if (!stored.valid())
        return refuse_text(session, "Failed to get global C structure (Abs_Ike_Policy_Group_List_Type).");
    if (int status = stored.decode(*text, session); status != 0) return status;
    // The stored endpoints by local interface and peer, in document order,
    // so that each endpoint meets only those it can clash with.
    std::unordered_map<std::string, std::vector<stored_endpoint>> by_key;
    for (const gateway_type *other : kit::items<gateway_type>(stored->_elemList)) {
        if (replaced != nullptr && std::strcmp(text_of(other->name), replaced) == 0) continue;
        for (const Ike_Policy_Type *ep : endpoints_of(*other)) by_key[endpoint_key(*ep)].push_back({other, ep});
    }
    for (const Ike_Policy_Type *ep : endpoints) {
        auto found = by_key.find(endpoint_key(*ep));
        if (found == by_key.end()) continue;
        if (int result = endpoint_vs_gateways_check(session, *ep, found->second); result != 0) return result;
    }
    return 0;
}

int bovpn_local_if_ip_check(int session, const gateway_type *g) {
    if (g == nullptr) return 0;
    for (const Ike_Policy_Type *ep : endpoints_of(*g)) {
        const Ike_Policy_Type_local_cert &c = ep->local_cert;
        if (!(c.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_LOCAL_IF_IP) || !kit::has_text(c.local_if_ip)) continue;
        if (kit::exists(session,
                        kit::xpath("/profile/interface-list/interface[name={}]/if-item-list/item/*/secondary-ip-list/"
                                   "secondary-ip[ip={}]",
                                   text_of(c.local_if), text_of(c.local_if_ip))))
            continue;
        kit::catalogue(session, 566,
                       {kit::message_text(text_of(c.local_if_ip)), kit::message_text(text_of(c.local_if))});
        return -1;
    }
    return 0;
}

int bovpn_endpoint_address_family_check(int session, const gateway_type *g) {
    if (g == nullptr) return 0;
    for (const Ike_Policy_Type *ep : endpoints_of(*g)) {
        const Ike_Policy_Type_local_cert &c = ep->local_cert;
        const bool v6 = (ep->presence & IKE_POLICY_TYPE_HAS_ADDR_FAMILY) && ep->addr_family == 2;
        const int own = v6 ? 6 : 4, own_id_type = v6 ? 5 : 1, other_id_type = v6 ? 1 : 5;
        const int own_mask = v6 ? 32 : 1, other_mask = v6 ? 1 : 32;
        const uint32_t own_ip =
            v6 ? IKE_POLICY_TYPE_LOCAL_CERT_HAS_LOCAL_IF_IP6 : IKE_POLICY_TYPE_LOCAL_CERT_HAS_LOCAL_IF_IP;
        const uint32_t other_ip =
            v6 ? IKE_POLICY_TYPE_LOCAL_CERT_HAS_LOCAL_IF_IP : IKE_POLICY_TYPE_LOCAL_CERT_HAS_LOCAL_IF_IP6;
        const mgmt_text &own_ip_text = v6 ? c.local_if_ip6 : c.local_if_ip;
        const mgmt_text &other_ip_text = v6 ? c.local_if_ip : c.local_if_ip6;
        const char *id = remote_id_text(*ep);
        const char *offending = nullptr;
        if (c.local_id_type == other_id_type ||
            (c.local_id_type == own_id_type && address_family(session, text_of(c.local_id_data)) != own))
            offending = text_of(c.local_id_data);
        else if ((c.presence & own_ip) && address_family(session, text_of(own_ip_text)) != own)
            offending = text_of(own_ip_text);
        else if (c.presence & other_ip)
            offending = text_of(other_ip_text);
        else if (!is_any(ep->peer_addr) && address_family(session, text_of(ep->peer_addr)) != own)
            offending = text_of(ep->peer_addr);
        else if (ep->peer_auth.peer_auth_mask == other_mask ||
                 (ep->peer_auth.peer_auth_mask == own_mask && address_family(session, id ? id : "") != own))
            offending = id ? id : "";
        if (offending == nullptr) continue;
        kit::catalogue(session, 582, {kit::message_text(offending), v6 ? "IPv6" : "IPv4"});
        return -1;
    }
    return 0;
}

}  // namespace validators
