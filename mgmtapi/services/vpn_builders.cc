#include "mgmtapi/services/vpn_builders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/text_reads.h"

const char *const kDefaultIkev2GatewayName = "QV Default IKEv2 Gateway";
const char *const kIkev2SharedActionName = "ike2_shared_action";

namespace {

const char *const kSharedDescription = "Shared by IKEv2 gateways with dynamic peers";
const char *const kAnyName = "Any";
const char *const kLocalDatabase = "Kelbryn-DB";
const int kBuiltInProperty = 16;

// Auth group item types.
enum { IDENTITY_USER = 1, IDENTITY_MEMBERSHIP = 2 };

// A fixed text of the library (never written through, never released).
void set_fixed(mgmt_text &field, const char *text) { field.text = const_cast<char *>(text); }

using kit::set_copy;
using kit::text_of;

// The PRF that goes with an IKE authentication algorithm; -1 for none.
int prf_of_auth(int auth) {
    switch (auth) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 5;
    case 5: return 6;
    case 6: return 7;
    default: return -1;
    }
}

using svc::node_text;

// The texts of the nodes an XPath selects in the stored configuration.
std::vector<std::string> stored_texts(const kit::built_xpath &xpath) {
    std::vector<std::string> texts;
    xmlDocPtr doc = kit::document();
    if (!xpath || doc == nullptr) return texts;
    kit::selection nodes(doc, *xpath);
    texts.reserve(static_cast<size_t>(nodes.size()));
    for (int i = 0; i < nodes.size(); ++i) texts.push_back(node_text(nodes[i]));
    return texts;
}

// Names of the stored IKE actions of `mode` other than the gateway's own.
std::vector<std::string> other_actions(const Ike_Policy_Type *policy, int mode) {
    return stored_texts(kit::xpath("/profile/ike-action-list/ike-action[name!={} and mode={}]/name",
                                   std::string(text_of(policy->ike_action)), mode));
}

Abs_Alias_Member_Type *new_member() {
    auto *member = static_cast<Abs_Alias_Member_Type *>(kit::heap_alloc(sizeof(Abs_Alias_Member_Type)));
    if (member == nullptr || kit::record_init(member, abs_alias_member_init) != 0) return nullptr;
    return member;
}

int append_member(Abs_Alias_Member_List_Type *list, Abs_Alias_Member_Type *member) {
    return kit::list_append(abs_alias_member_list_append, list, member) > 0 ? 0 : -1;
}

}  // namespace

// ---- Built-in IKEv2 objects ---------------------------------------------------

int default_ikev2_gateway_create(int session) {
    if (kit::exists(session, *kit::xpath("/profile/ike-policy-list/ike-policy[name={}]", kDefaultIkev2GatewayName)))
        return 0;
    kit::record<Ike_Policy_Type> gateway(KIT_BINDING(ike_policy), "ike-policy");
    if (!gateway.valid()) return -1;
    Ike_Policy_Type *g = gateway.get();
    set_fixed(g->name, kDefaultIkev2GatewayName);
    set_fixed(g->description, kSharedDescription);
    g->property = kBuiltInProperty;
    g->version = 2;
    g->enabled = 1;
    g->presence |= IKE_POLICY_TYPE_HAS_DESCRIPTION | IKE_POLICY_TYPE_HAS_PROPERTY | IKE_POLICY_TYPE_HAS_VERSION |
        IKE_POLICY_TYPE_HAS_ENABLED;
    set_fixed(g->peer_addr, kAnyName);
    set_fixed(g->ike_action, kIkev2SharedActionName);
    g->peer_auth.peer_auth_mask = 1;
    g->peer_auth.peer_id.tag = IKE_POLICY_TYPE_PEER_AUTH_CHOICE_TAG_IP_ADDR;
    set_fixed(g->peer_auth.peer_id.u.ip_addr, kAnyName);

    Ike_Policy_Type_local_cert &cert = g->local_cert;
    set_fixed(cert.rsa_cert, "");
    cert.rsa_id_type = 0;
    set_fixed(cert.dsa_cert, "");
    // The key is a setting; it is stored as every secret is, through the cipher.
    std::string key = kit::default_ikev2_psk();
    std::optional<std::string> stored = kit::password_crypt(key.c_str(), kit::ENCIPHER);
    if (!stored) {
        kit::error(session, kit::ERR_GENERAL, "The pre-shared key of the default IKEv2 gateway could not be enciphered");
        return -1;
    }
    if (!set_copy(cert.psk, stored->c_str())) return -1;
    cert.psk_hex = 0;
    cert.presence |= IKE_POLICY_TYPE_LOCAL_CERT_HAS_RSA_CERT | IKE_POLICY_TYPE_LOCAL_CERT_HAS_RSA_ID_TYPE |
        IKE_POLICY_TYPE_LOCAL_CERT_HAS_DSA_CERT | IKE_POLICY_TYPE_LOCAL_CERT_HAS_PSK |
            IKE_POLICY_TYPE_LOCAL_CERT_HAS_PSK_HEX;
    cert.local_id_type = 0;
    set_fixed(cert.local_if, "Any-External");

    g->keep_alive_interval = 30;
    g->dpd_enabled = 1;
    g->dpd_max_failure = 5;
    g->dpd_worry_metric = 20;
    g->vpn_type = 1;
    g->auto_start = 1;

    std::optional<std::string> xml = gateway.encode();
    if (!xml) return -1;
    return kit::add(session, "/profile/ike-policy-list", *xml, -1);
}

int ike2_shared_action_get(int session, Ike_Action_Type *action) {
    if (action == nullptr) return -1;
    kit::built_xpath xpath = kit::xpath("/profile/ike-action-list/ike-action[name={}]", kIkev2SharedActionName);
    if (std::optional<std::string> stored = kit::get_direct(session, *xpath))
        return kit::record_decode_into(action, KIT_BINDING(ike_action), "ike-action", *stored);

    int status = kit::record_init(action, ike_action_init);
    if (status != 0) return status;
    set_fixed(action->name, kIkev2SharedActionName);
    set_fixed(action->description, kSharedDescription);
    action->property = kBuiltInProperty;
    action->presence |= IKE_ACTION_TYPE_HAS_DESCRIPTION | IKE_ACTION_TYPE_HAS_PROPERTY;
    action->mode = 0;
    Ike_Action_Type_nat_t_config &nat = action->nat_t_config;
    nat.nat_t_enabled = 1;
    nat.nat_t_keep_alive = 20;
    nat.nat_t_from_port = 4500;
    nat.nat_t_to_port = 4500;
    nat.nat_t_udp_checksum_enabled = 0;
    action->pfs = 0;
    action->xauth = 1;
    if (ike_transform_append(&action->ike_transform, 20, 32, 19, 0) != 0 ||
        ike_transform_append(&action->ike_transform, 7, 32, 19, 4) != 0)
        return -1;
    return 0;
}

int ike_transform_append(Ike_Transform_Type *list, int encryption, int key_length, int dh_group, int auth) {
    if (list == nullptr) return -1;
    auto *t = static_cast<Ike_Transform_Type_member *>(kit::heap_alloc(sizeof(Ike_Transform_Type_member)));
    if (t == nullptr || kit::record_init(t, ike_transform_member_init) != 0) return -1;
    t->auth_method = 1;
    t->dh_group = dh_group;
    t->encryp_algm = encryption;
    if (encryption == 7 || encryption == 20) {
        t->encryp_key_len = static_cast<uint16_t>(key_length);
        t->presence |= IKE_TRANSFORM_TYPE_MEMBER_HAS_ENCRYP_KEY_LEN;
    }
    t->auth_algm = auth;
    // AES-GCM has no separate hash: its PRF is SHA-256.
    t->prf_algm = (encryption == 20 && auth == 0) ? 5 : prf_of_auth(auth);
    t->time_unit = 1;
    t->lifetime = 24;
    t->life_length = 0;
    t->presence |= IKE_TRANSFORM_TYPE_MEMBER_HAS_PRF_ALGM | IKE_TRANSFORM_TYPE_MEMBER_HAS_TIME_UNIT;
    return kit::list_append(Ike_Transform_Type_append, list, t) > 0 ? 0 : -1;
}

// ---- IKE gateway conflicts -----------------------------------------------------

std::optional<std::string> ike_gateway_fallback_conflict(int session, const Ike_Policy_Type *policy) {
    if (policy == nullptr) return std::nullopt;
    for (const std::string &action : other_actions(policy, 6)) {
        std::optional<std::string> found = kit::first_text(
            kit::xpath("/profile/ike-policy-list/ike-policy[ike-action={} and peer-addr='Any']/name", action));
        if (!found) continue;
        kit::error(session, kit::ERR_GENERAL,
                   "There is ike-policy %s with Main fallback to Aggressive mode and same peer addr:%s",
                   found->c_str(), text_of(policy->peer_addr));
        return found;
    }
    return std::nullopt;
}

std::optional<std::string> ike_gateway_aggressive_conflict(int session, const Ike_Policy_Type *policy) {
    if (policy == nullptr) return std::nullopt;
    // The endpoint is the peer's address: a peer named by a domain, a user
    // domain or an X.500 name has none to share with a stored gateway.
    const Ike_Policy_Type_peer_auth_choice &id = policy->peer_auth.peer_id;
    if (id.tag != IKE_POLICY_TYPE_PEER_AUTH_CHOICE_TAG_IP_ADDR) return std::nullopt;
    std::string peer = text_of(id.u.ip_addr);
    std::string local_if = text_of(policy->local_cert.local_if);
    for (const std::string &action : other_actions(policy, 4)) {
        std::optional<std::string> found = kit::first_text(kit::xpath(
            "/profile/ike-policy-list/ike-policy[ike-action={} and peer-auth/ip-addr={} and local-cert/local-if={}]/name",
            action, peer, local_if));
        if (!found) continue;
        kit::error(session, kit::ERR_GENERAL,
                   "There is ike-policy %s with Aggressive mode and same local gateway:%s remote gateway:%s",
                   found->c_str(), local_if.c_str(), text_of(policy->peer_addr));
        return found;
    }
    return std::nullopt;
}

std::optional<std::string> ike_gateway_main_dynamic_conflict(int session, const Ike_Policy_Type *policy) {
    if (policy == nullptr) return std::nullopt;
    for (const std::string &action : other_actions(policy, 2)) {
        std::optional<std::string> found = kit::first_text(
            kit::xpath("/profile/ike-policy-list/ike-policy[ike-action={} and peer-addr={}]/name", action, kAnyName));
        if (!found) continue;
        kit::error(session, kit::ERR_GENERAL, "There is ike-policy %s with main mode and dynamic peer ip.",
                   found->c_str());
        return found;
    }
    return std::nullopt;
}

int ike_policy_vpn_type(int session, const char *name) {
    if (name == nullptr) return -1;
    kit::built_xpath xpath = kit::xpath("/profile/ike-policy-list/ike-policy[name={}]/vpn-type/text()", name);
    if (!xpath) return -1;
    std::optional<std::string> text = kit::get_direct(session, *xpath);
    if (!text || text->empty()) return -1;
    errno = 0;
    char *end = nullptr;
    long value = std::strtol(text->c_str(), &end, 10);
    if (errno != 0 || end == text->c_str() || *end != '\0' || value < INT_MIN || value > INT_MAX) return -1;
    return static_cast<int>(value);
}

// ---- Auth groups and user groups ------------------------------------------------

int vpn_auth_group_add(int session, const char *name, int kind) {
    if (name == nullptr || (kind != IDENTITY_USER && kind != IDENTITY_MEMBERSHIP)) return -1;
    kit::built_xpath existing = kit::xpath("/profile/auth-group-list/auth-group[name={}]", name);
    if (!existing) return -1;
    if (kit::exists(session, *existing)) return 0;

    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    if (!group.valid() || !set_copy(group->name, name)) return -1;
    set_fixed(group->description, "");
    group->property = 0;
    group->presence |= AUTH_GROUP_TYPE_HAS_DESCRIPTION | AUTH_GROUP_TYPE_HAS_PROPERTY |
        AUTH_GROUP_TYPE_HAS_AUTH_GROUP_ITEM;

    auto *item = static_cast<Auth_Group_Type_auth_group_item_item *>(
        kit::heap_alloc(sizeof(Auth_Group_Type_auth_group_item_item)));
    if (item == nullptr || kit::record_init(item, auth_group_item_entry_init) != 0) return -1;
    item->type = kind;
    item->choice.tag = AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_TAG_GROUP_1;
    Auth_Group_Type_auth_group_item_item_choice_group_1 &member = item->choice.u.group_1;
    member.choice.tag = kind == IDENTITY_USER
                            ? AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_GROUP_1_CHOICE_TAG_USER_ID
                            : AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_GROUP_1_CHOICE_TAG_MEMBERSHIP_ID;
    if (!set_copy(kind == IDENTITY_USER ? member.choice.u.user_id : member.choice.u.membership_id, name)) return -1;
    set_fixed(member.auth_domain, "");
    if (kit::list_append(auth_group_item_append, &group->auth_group_item, item) <= 0) return -1;

    std::optional<std::string> xml = group.encode();
    if (!xml) return -1;
    return kit::add_direct(session, "/profile/auth-group-list", *xml, -1);
}

int vpn_auth_group_delete(int session, const char *name) {
    if (name == nullptr) return 0;
    kit::built_xpath xpath = kit::xpath("/profile/auth-group-list/auth-group[name={}]", name);
    if (!xpath) return -1;
    if (!kit::exists(session, *xpath)) return 0;
    int previous = kit::operation(session);
    kit::set_operation(session, kit::OP_DELETE);
    int answer = kit::remove_direct(session, *xpath);
    kit::set_operation(session, previous);
    return answer;
}

int vpn_groups_delete_by_name(int session, const char *name) {
    if (name == nullptr) return -1;
    int answer = kit::remove(session, kit::xpath("/profile/auth-group-list/auth-group[name={}]", name));
    if (answer == 0 && vpn_group_uses_local_db(session, name) == 0)
        answer = kit::remove(session, kit::xpath("/profile/user-group-list/user-group[name={}]", name));
    return answer;
}

int vpn_group_uses_local_db(int session, const char *group) {
    if (group == nullptr) return 1;
    if (std::strcmp(group, "L2TP-Users") == 0)
        return kit::exists(session, *kit::xpath("/profile/l2tp-list/l2tp[name='L2TP']/ppp/auth-domain-list[auth-domain={}]",
                                                kLocalDatabase))
                   ? 0
                   : 1;
    if (std::strcmp(group, "IKEv2-Users") == 0)
        return kit::exists(session, *kit::xpath("/profile/ras-user-group-list/ras-user-group[name='QV IKEv2 MVPN']"
                                                "/auth-domain-list[auth-domain={}]",
                                                kLocalDatabase))
                   ? 0
                   : 1;
    return 1;
}

int abs_policy_delete_by_name(int session, const char *name) {
    if (name == nullptr) return -1;
    return kit::remove(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", name));
}

// ---- Abstract alias member lists ---------------------------------------------------

int member_list_has_alias(const Abs_Alias_Member_List_Type *list, const char *alias) {
    if (list == nullptr || alias == nullptr) return 0;
    for (const mgmt_list_node *node = list->_elemList.head; node != nullptr; node = node->next) {
        const auto *member = static_cast<const Abs_Alias_Member_Type *>(node->data);
        if (member != nullptr && member->tag == ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME &&
            member->u.alias_name.text != nullptr &&
            std::strcmp(member->u.alias_name.text, alias) == 0)
            return 1;
    }
    return 0;
}

int policy_member_list_add(Abs_Alias_Member_List_Type *list, const char *alias) {
    if (list == nullptr || alias == nullptr) return -1;
    if (member_list_has_alias(list, alias)) return 0;
    Abs_Alias_Member_Type *member = new_member();
    if (member == nullptr) return -1;
    member->tag = ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME;
    if (!set_copy(member->u.alias_name, alias)) return -1;
    return append_member(list, member);
}

int host_member_list_add(Abs_Alias_Member_List_Type *list, const char *address) {
    if (list == nullptr || address == nullptr) return -1;
    Abs_Alias_Member_Type *member = new_member();
    if (member == nullptr) return -1;
    member->tag = ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE;
    Abs_Alias_Member_Type_group_1 &tuple = member->u.tuple;
    set_fixed(tuple.user, kAnyName);
    tuple.address.tag = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_HOST_IP_ADDR;
    if (!set_copy(tuple.address.u.host_ip_addr, address)) return -1;
    return append_member(list, member);
}

int domain_member_list_add(Abs_Alias_Member_List_Type *list, const char *domain) {
    if (list == nullptr || domain == nullptr) return -1;
    Abs_Alias_Member_Type *member = new_member();
    if (member == nullptr) return -1;
    member->tag = ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE;
    Abs_Alias_Member_Type_group_1 &tuple = member->u.tuple;
    set_fixed(tuple.user, kAnyName);
    set_fixed(tuple.interface, kAnyName);
    tuple.address.tag = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_DOMAIN;
    if (!set_copy(tuple.address.u.domain.domain, domain)) return -1;
    return append_member(list, member);
}

int web_host_member_list_add(Abs_Alias_Member_List_Type *list, const char *host) {
    if (host == nullptr) return -1;
    return kit::ipv4_class(host) == 0 ? host_member_list_add(list, host) : domain_member_list_add(list, host);
}

int user_member_list_add(Abs_Alias_Member_List_Type *list, const char *name) {
    if (list == nullptr || name == nullptr) return -1;
    Abs_Alias_Member_Type *member = new_member();
    if (member == nullptr) return -1;
    member->tag = ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE;
    Abs_Alias_Member_Type_group_1 &tuple = member->u.tuple;
    if (!set_copy(tuple.user, name)) return -1;
    tuple.address.tag = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_ADDRESS;
    set_fixed(tuple.address.u.address, kAnyName);
    set_fixed(tuple.interface, kAnyName);
    return append_member(list, member);
}

// ---- Abstract policies ----------------------------------------------------------

int abs_policy_defaults_set(Abs_Policy_Type *policy, const char *name, const char *service) {
    if (policy == nullptr || name == nullptr || service == nullptr) return -1;
    // true_false members: 0 is "true", 1 is "false".
    const uint16_t yes = 0, no = 1;
    uint16_t tcp_reset = 0;
    if (reject_action_from_text("TCP_RST", 7, &tcp_reset) != 0) return -1;
    if (!set_copy(policy->name, name) || !set_copy(policy->service, service)) return -1;
    policy->property = 0;
    policy->type = 0;      // Firewall
    policy->enabled = yes;
    policy->firewall = 0;  // Allow
    policy->reject_action = tcp_reset;
    policy->traffic_type = 1;
    policy->presence |= ABS_POLICY_TYPE_HAS_REJECT_ACTION | ABS_POLICY_TYPE_HAS_TRAFFIC_TYPE;

    Settings_Type &s = policy->settings;
    if (!set_copy(s.proxy, "") || !set_copy(s.dnat_src_ip, "0.0.0.0") || !set_copy(s.schedule, "Always On"))
        return -1;
    s.apply_one_to_one_nat_rules = yes;
    s.apply_dnat_global = yes;
    s.apply_dnat_all_traffic = no;
    s.connection_rate = 0;
    s.presence |= SETTINGS_TYPE_HAS_CONNECTION_RATE;
    s.qos_marking.marking_field = 0;
    s.qos_marking.marking_method.marking_type = 0;
    s.qos_marking.marking_method.value.tag = MARKING_VALUE_TAG_DSCP_VALUE;
    s.qos_marking.marking_method.value.u.dscp_value = 0;
    s.qos_marking.marking_method.presence |= QOS_MARKING_TYPE_MARKING_METHOD_HAS_VALUE;
    s.qos_marking.priority_method = 0;
    s.auto_block_enabled = no;
    s.log_enabled = no;
    s.snmp_enabled = no;
    s.notification_enabled = no;
    s.ips_monitor_enabled = no;
    s.idle_timeout = 0;
    s.using_global_sticky_setting = 1;
    s.policy_sticky_timer = 0;
    return 0;
}
