#include "mgmtapi/objects/vpn/abs_l2tp.h"

#include <cstring>
#include <string>
#include <vector>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/ipsec_action_list.h"
#include "mgmtapi/bindings/l2tp_list.h"
#include "mgmtapi/bindings/user_group_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/services/vpn_builders.h"

namespace objects {

namespace {

// The service has one entry; its state is read under this name.
const char *const kService = "L2TP";
const char *const kUsers = "L2TP-Users";
const char *const kPoolBase = "L2TP-Users_pool";
const char *const kServiceIpsec = "L2TP-IPSec";
const char *const kGatewayPolicy = "Quorvane L2TP";
const char *const kUsersPolicy = "Allow L2TP-Users";
const char *const kAppliance = "Kelbryn";
const char *const kAny = "Any";
const std::vector<std::string> kAnySources = {"Any-External", "Any-Trusted", "Any-Optional"};

const char *const kEntryList = "/profile/l2tp-list";
const char *const kGroupList = "/profile/address-group-list";
const char *const kInterfaceList = "/profile/interface-list";
const char *const kIpsecList = "/profile/ipsec-action-list";
const char *const kIkeActionList = "/profile/ike-action-list";
const char *const kIkePolicyList = "/profile/ike-policy-list";
const char *const kUserGroupList = "/profile/user-group-list";
const char *const kAuthGroupList = "/profile/auth-group-list";
const char *const kPolicyList = "/profile/abs-policy-list";

// Catalogue: an auth group of the reserved name is already there.
const int kAuthGroupTaken = 338;

const int kManagedProperty = 128, kAddedInterfaceProperty = 2;
// true_false members: 0 is "true", 1 is "false".
const uint16_t kTrue = 0, kFalse = 1;

// An interface item's type is the tag of the alternative it holds.
enum { IF_ITEM_IPSEC = IF_ITEM_CHOICE_TYPE_TAG_IPSEC_ACTION, IF_ITEM_L2TP = IF_ITEM_CHOICE_TYPE_TAG_L2TP };
// Group member kinds.
enum { KIND_HOST = 1, KIND_NETWORK = 2, KIND_RANGE = 3 };

int fail(int session, const char *message) {
    kit::error(session, kit::ERR_GENERAL, "%s", message);
    return -1;
}

bool present(int session, const kit::built_xpath &xpath) { return xpath && kit::exists(session, *xpath); }

// The text a text() XPath selects, "" when it selects none.
std::string stored_text(int session, const kit::built_xpath &xpath) {
    if (!xpath) return "";
    return kit::get_direct(session, *xpath).value_or("");
}
std::string stored_text(int session, const char *xpath) { return kit::get_direct(session, xpath).value_or(""); }

// Writes an object of a list: the stored one of that name is replaced,
// otherwise the object is appended (direct add).
int list_object_write(int session, const char *list, const char *item, const char *name, const std::string &xml) {
    kit::built_xpath at = kit::xpath((std::string(list) + "/" + item + "[name={}]").c_str(), name);
    if (!at) return -1;
    if (kit::exists(session, *at)) return kit::update_or_add(session, *at, xml);
    return kit::add_direct(session, list, xml, -1);
}

int ike_action_write(int session, const Ike_Action_Type *given) {
    std::optional<std::string> xml = kit::encode_record(given, KIT_BINDING(ike_action), "ike-action");
    if (!xml) return -1;
    return list_object_write(session, kIkeActionList, "ike-action", text_of(given->name), *xml);
}

// The stored form of a secret; false when the cipher gives nothing.
bool enciphered(mgmt_text &field) {
    std::optional<std::string> stored = kit::password_crypt(text_of(field), kit::ENCIPHER);
    return stored && set_copy(field, *stored);
}
bool deciphered(mgmt_text &field) {
    std::optional<std::string> clear = kit::password_crypt(text_of(field), kit::DECIPHER);
    return clear && set_copy(field, *clear);
}

int ike_policy_write(int session, const Ike_Policy_Type *given) {
    kit::record<Ike_Policy_Type> policy(KIT_BINDING(ike_policy), "ike-policy");
    if (!policy.valid()) return -1;
    *policy.get() = *given;
    // Key, certificates and identities are written as plain element text.
    Ike_Policy_Type_local_cert &cert = policy->local_cert;
    cert.rsa_cert.cdata = 0;
    cert.dsa_cert.cdata = 0;
    cert.psk.cdata = 0;
    cert.local_id_data.cdata = 0;
    cert.local_if.cdata = 0;
    // The pre-shared key is stored as the cipher gives it, as every stored
    // IKE key is.
    if ((cert.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_PSK) && cert.psk.text != nullptr && *cert.psk.text != '\0' &&
        !enciphered(cert.psk)) {
        kit::error(session, kit::ERR_GENERAL, "failed to encipher the psk of the ike-policy");
        return -1;
    }
    std::optional<std::string> xml = policy.encode();
    if (!xml) return -1;
    return list_object_write(session, kIkePolicyList, "ike-policy", text_of(given->name), *xml);
}

int users_user_group_add(int session) {
    if (present(session, kit::xpath("/profile/user-group-list/user-group[name={}]", kUsers))) return 0;
    kit::record<User_Group_Type> group(KIT_BINDING(user_group), "user-group");
    if (!group.valid() || !set_copy(group->name, kUsers) || !set_copy(group->description, "")) return -1;
    group->presence |= USER_GROUP_TYPE_HAS_DESCRIPTION;
    std::optional<std::string> xml = group.encode();
    if (!xml) return fail(session, "Failed to convert xml string to C structure");
    return kit::add_direct(session, kUserGroupList, *xml, -1);
}

// The "L2TP-Users" auth group, with its user group. A stored auth group of
// that name refuses the write, unless `rewrite` asks to replace it.
int users_auth_group_write(int session, Abs_L2tp_Type *abs, bool rewrite) {
    kit::built_xpath at = kit::xpath("/profile/auth-group-list/auth-group[name={}]", kUsers);
    if (!at) return -1;
    const bool stored = kit::exists(session, *at);
    if (stored && !rewrite) {
        kit::catalogue(session, kAuthGroupTaken);
        return fail(session,
                    "You cannot enable L2TP because there is already an authorized user group named with 'L2TP-User'");
    }
    if (users_user_group_add(session) != 0) return -1;
    if (!(abs->ppp.presence & L2TP_PPP_TYPE_HAS_AUTH_GROUP)) {
        if (!set_copy(abs->ppp.auth_group, kUsers)) return -1;
        abs->ppp.presence |= L2TP_PPP_TYPE_HAS_AUTH_GROUP;
    }
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    if (!group.valid() || !set_copy(group->name, kUsers) || !set_copy(group->description, "") ||
        !auth_group_item_add(group.get(), ITEM_MEMBERSHIP, kUsers, ""))
        return -1;
    group->presence |= AUTH_GROUP_TYPE_HAS_DESCRIPTION;
    std::optional<std::string> xml = group.encode();
    if (!xml) return -1;
    if (stored) return kit::update(session, at, *xml);
    return kit::add(session, kAuthGroupList, *xml, -1);
}

// An interface of one item (an IPsec action's or the L2TP service's),
// unless one of that name exists.
int interface_add(int session, const char *name, int property, int item_type) {
    if (present(session, kit::xpath("/profile/interface-list/interface[name={}]", name))) return 0;
    kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
    auto *item = kit::item_new<If_Item_List_Type_item>(if_item_init);
    if (!interface.valid() || item == nullptr || !set_copy(interface->name, name) ||
        !set_copy(interface->description, ""))
        return -1;
    interface->property = property == kManagedProperty ? kManagedProperty : kAddedInterfaceProperty;
    item->item_type = item_type;
    item->choice.tag = static_cast<uint16_t>(item_type);
    if (!set_copy(item_type == IF_ITEM_IPSEC ? item->choice.u.ipsec_action : item->choice.u.l2tp, name) ||
        kit::list_append(If_Item_List_Type_append, &interface->if_item_list, item) <= 0)
        return -1;
    interface->presence |= INTERFACE_TYPE_HAS_DESCRIPTION | INTERFACE_TYPE_HAS_PROPERTY |
        INTERFACE_TYPE_HAS_IF_ITEM_LIST;
    std::optional<std::string> xml = interface.encode();
    if (!xml) return -1;
    return kit::add(session, kInterfaceList, *xml, -1);
}

int ipsec_action_write(int session, const Abs_L2tp_Type *abs) {
    const Ipsec_Action_Type &given = abs->ipsec_action;
    const char *name = text_of(given.name);
    if (!present(session, kit::xpath("/profile/ipsec-action-list/ipsec-action[name={}]", name))) {
        const int property = (given.presence & IPSEC_ACTION_TYPE_HAS_PROPERTY) ? given.property : 0;
        if (interface_add(session, name, property, IF_ITEM_IPSEC) != 0)
            return fail(session, "Failed to add interface for IPSec action");
    }
    kit::record<Ipsec_Action_Type> action(KIT_BINDING(ipsec_action), "ipsec-action");
    if (!action.valid()) return -1;
    *action.get() = given;
    if (action->local_remote_pair_list._elemList.count == 0) {
        auto *pair = kit::item_new<Local_Remote_Pair_Type>(local_remote_pair_init);
        if (pair == nullptr || !set_copy(pair->local_addr, kAny) || !set_copy(pair->remote_addr, kAny) ||
            !set_copy(pair->nat, ""))
            return -1;
        pair->direction = 0;
        pair->presence |= LOCAL_REMOTE_PAIR_TYPE_HAS_DIRECTION | LOCAL_REMOTE_PAIR_TYPE_HAS_NAT;
        if (kit::list_append(local_remote_pair_list_append, &action->local_remote_pair_list, pair) <= 0) return -1;
        action->presence |= IPSEC_ACTION_TYPE_HAS_LOCAL_REMOTE_PAIR_LIST;
    }
    std::optional<std::string> xml = action.encode();
    if (!xml || list_object_write(session, kIpsecList, "ipsec-action", name, *xml) != 0)
        return fail(session, "Failed to add IPSec action");
    return 0;
}

// The fixed form of the service's two policies.
bool policy_template(Abs_Policy_Type *policy, const char *name, const char *service) {
    if (abs_policy_defaults_set(policy, name, service) != 0) return false;
    Settings_Type &s = policy->settings;
    s.apply_one_to_one_nat_rules = kFalse;
    s.apply_dnat_global = kFalse;
    s.apply_dnat_all_traffic = kFalse;
    policy->enabled = kTrue;
    policy->presence |= ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST | ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    return set_copy(s.dnat_src_ip, "");
}

int policy_write(int session, const Abs_Policy_Type *policy) {
    std::optional<std::string> xml = kit::encode_record(policy, KIT_BINDING(abs_policy), "abs-policy");
    if (!xml) return -1;
    return kit::add(session, kPolicyList, *xml, -1);
}

// "Quorvane L2TP" from the sources to the appliance, unless it exists.
int gateway_policy_add(int session, const std::vector<std::string> &sources) {
    if (present(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kGatewayPolicy))) return 0;
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || !policy_template(policy.get(), kGatewayPolicy, "L2TP")) return -1;
    for (const std::string &source : sources)
        if (policy_member_list_add(&policy->abs_from_alias_member_list, source.c_str()) != 0) return -1;
    if (policy_member_list_add(&policy->abs_to_alias_member_list, kAppliance) != 0) return -1;
    return policy_write(session, policy.get());
}

// "Allow L2TP-Users" from the users on the L2TP interface to anywhere,
// after that interface; an existing policy is left as it is.
int users_policy_add(int session, const Abs_L2tp_Type *abs) {
    if (!(abs->ppp.presence & L2TP_PPP_TYPE_HAS_AUTH_GROUP)) return -1;
    const int property = (abs->presence & ABS_L2TP_TYPE_HAS_PROPERTY) ? abs->property : 0;
    if (interface_add(session, kService, property, IF_ITEM_L2TP) != 0) return fail(session,
        "Failed to add L2TP interface");
    if (present(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kUsersPolicy))) return 0;
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || !policy_template(policy.get(), kUsersPolicy, kAny)) return -1;
    policy->settings.apply_dnat_global = kTrue;
    if (user_member_list_add(&policy->abs_from_alias_member_list, kUsers) != 0) return -1;
    auto *users = static_cast<Abs_Alias_Member_Type *>(policy->abs_from_alias_member_list._elemList.tail->data);
    if (!set_copy(users->u.tuple.interface, kService)) return -1;
    if (policy_member_list_add(&policy->abs_to_alias_member_list, kAny) != 0) return -1;
    return policy_write(session, policy.get());
}

// The service's pool name: the one its entry names, else the next free one.
std::optional<std::string> pool_name(int session) {
    std::string stored = stored_text(session, "/profile/l2tp-list/l2tp[name='L2TP']/virtual-addr-pool/text()");
    if (!stored.empty()) return stored;
    return unique_name(session, kGroupList, kPoolBase, nullptr);
}

// "A/N" as an address and a prefix length; false without a slash or a
// length of 0 to 32.
bool network_split(const char *text, std::string &address, int &length) {
    const char *slash = std::strchr(text, '/');
    if (slash == nullptr || slash[1] == '\0' || std::strlen(slash + 1) > 2) return false;
    length = 0;
    for (const char *p = slash + 1; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        length = length * 10 + (*p - '0');
    }
    address.assign(text, static_cast<size_t>(slash - text));
    return length <= 32;
}

int pool_write(int session, const Virtual_Addr_List_Type &addresses, const std::string &name, bool update) {
    kit::record<Address_Group_Type> group(KIT_BINDING(address_group), "address-group");
    if (!group.valid() || !set_copy(group->name, name)) return -1;
    group->property = 0;
    for (mgmt_list_node *node = addresses._elemList.head; node != nullptr; node = node->next) {
        const auto *from = static_cast<const Virtual_Addr_List_Type_virtual_addr *>(node->data);
        auto *to = kit::item_new<Addr_Group_Member_Type_member>(addr_group_member_entry_init);
        if (to == nullptr) return -1;
        switch (from->tag) {
        case VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_HOST_IP_ADDR:
            to->type = KIND_HOST;
            to->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP_ADDR;
            to->address.u.host_ip_addr = from->u.host_ip_addr;
            break;
        case VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_RANGE:
            to->type = KIND_RANGE;
            to->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE;
            to->address.u.range.start_ip_addr = from->u.range.start_ip_addr;
            to->address.u.range.end_ip_addr = from->u.range.end_ip_addr;
            break;
        case VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_NETWORK_IP_ADDR: {
            std::string address;
            int length = 0;
            if (!network_split(text_of(from->u.network_ip_addr), address, length)) return -1;
            to->type = KIND_NETWORK;
            to->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK;
            if (!set_copy(to->address.u.network.ip_network_addr, address)) return -1;
            to->address.u.network.ip_mask = static_cast<uint16_t>(length);
            break;
        }
        default: return -1;
        }
        if (kit::list_append(addr_group_member_append, &group->addr_group_member, to) <= 0) return -1;
    }
    group->presence |= ADDRESS_GROUP_TYPE_HAS_PROPERTY | ADDRESS_GROUP_TYPE_HAS_ADDR_GROUP_MEMBER;
    std::optional<std::string> xml = group.encode();
    if (!xml) return -1;
    if (update) {
        kit::built_xpath at = kit::xpath("/profile/address-group-list/address-group[name={}]", name);
        return at ? kit::update_or_add(session, *at, *xml) : -1;
    }
    return kit::add_direct(session, kGroupList, *xml, -1);
}

// The L2TP entry of the object, with its pool; replaces a stored entry of
// the same name.
int entry_write(int session, const Abs_L2tp_Type *abs, bool update) {
    kit::record<L2tp_Type> entry(KIT_BINDING(l2tp), "l2tp");
    if (!entry.valid()) return -1;
    entry->name = abs->name;
    entry->enabled = abs->enabled;
    entry->bind_to_list = abs->bind_to_list;
    entry->ppp = abs->ppp;
    if (abs->presence & ABS_L2TP_TYPE_HAS_HELLO_INTERVAL) {
        entry->hello_interval = abs->hello_interval;
        entry->presence |= L2TP_TYPE_HAS_HELLO_INTERVAL;
    }
    if (abs->presence & ABS_L2TP_TYPE_HAS_RETRANSMIT_TIMEOUT) {
        entry->retransmit_timeout = abs->retransmit_timeout;
        entry->presence |= L2TP_TYPE_HAS_RETRANSMIT_TIMEOUT;
    }
    if (abs->presence & ABS_L2TP_TYPE_HAS_MAX_RETRIES) {
        entry->max_retries = abs->max_retries;
        entry->presence |= L2TP_TYPE_HAS_MAX_RETRIES;
    }
    std::optional<std::string> pool = pool_name(session);
    if (!pool) return fail(session, "Failed to get unique name.");
    if (abs->presence & ABS_L2TP_TYPE_HAS_VIRTUAL_ADDR_LIST) {
        if (pool_write(session, abs->virtual_addr_list, *pool, update) != 0 || !set_copy(entry->virtual_addr_pool,
            *pool))
            return -1;
        entry->presence |= L2TP_TYPE_HAS_VIRTUAL_ADDR_POOL;
    }
    if (abs->presence & ABS_L2TP_TYPE_HAS_IPSEC_ACTION) {
        entry->ipsec_action = abs->ipsec_action.name;
        entry->presence |= L2TP_TYPE_HAS_IPSEC_ACTION;
    }
    if (abs->presence & ABS_L2TP_TYPE_HAS_PROFILE_ENCR_KEY) {
        entry->profile_encr_key = abs->profile_encr_key;
        if (!enciphered(entry->profile_encr_key)) {
            kit::error(session, kit::ERR_GENERAL, "failed to encipher the profile-encr-key of the l2tp");
            return -1;
        }
        entry->presence |= L2TP_TYPE_HAS_PROFILE_ENCR_KEY;
    }
    entry->dns_mgmt = (abs->presence & ABS_L2TP_TYPE_HAS_DNS_MGMT) ? abs->dns_mgmt : 1;
    entry->presence |= L2TP_TYPE_HAS_DNS_MGMT;
    if (entry->dns_mgmt == 2 && (abs->presence & ABS_L2TP_TYPE_HAS_DNS_SERVER_LIST)) {
        entry->dns_server_list = abs->dns_server_list;
        entry->presence |= L2TP_TYPE_HAS_DNS_SERVER_LIST;
    }
    std::optional<std::string> xml = entry.encode();
    if (!xml) return -1;
    kit::built_xpath at = kit::xpath("/profile/l2tp-list/l2tp[name={}]", text_of(abs->name));
    if (!at) return -1;
    if (kit::exists(session, *at)) return kit::update_direct(session, *at, *xml);
    return kit::add_direct(session, kEntryList, *xml, -1);
}

// Add, and enable (`enable`: the auth group is replaced rather than
// refused, the entry and pool are rewritten in place).
int objects_write(int session, Abs_L2tp_Type *abs, bool enable) {
    if ((abs->presence & ABS_L2TP_TYPE_HAS_IKE_ACTION) && ike_action_write(session, &abs->ike_action) != 0)
        return fail(session, "Failed to add ike action");
    if ((abs->presence & ABS_L2TP_TYPE_HAS_IKE_POLICY) && ike_policy_write(session, &abs->ike_policy) != 0)
        return fail(session, "Failed to add ike policy");
    if (users_auth_group_write(session, abs, enable) != 0)
        return fail(session, enable ? "Failed to update auth user-group" : "Failed to add auth user-group");
    if (abs->presence & ABS_L2TP_TYPE_HAS_IPSEC_ACTION) {
        if (ipsec_action_write(session, abs) != 0) return fail(session, "Failed to add ipsec action");
        if (gateway_policy_add(session, {text_of(abs->ipsec_action.name)}) != 0)
            return fail(session, "Failed to add abs policy(Quorvane L2TP,from IPSec Interface to Kelbryn)");
    } else if (gateway_policy_add(session, kAnySources) != 0) {
        return fail(session, "Failed to add abs policy(Quorvane L2TP,from Any to Kelbryn)");
    }
    if (users_policy_add(session, abs) != 0) return fail(session, "Failed to add abs-policy[Allow L2TP-Users]");
    if (entry_write(session, abs, enable) != 0) return fail(session, "Failed to add l2tp");
    return 0;
}

// ---- Removal ------------------------------------------------------------------
// A derived object that is already gone is passed over, so that a disabled
// service (whose policies and groups are gone) can still be deleted.

int interface_delete(int session, const char *name) {
    kit::built_xpath at = kit::xpath("/profile/interface-list/interface[name={}]", name);
    if (!at) return -1;
    return kit::exists(session, *at) ? kit::remove(session, at) : 0;
}

int policy_delete(int session, const char *name) {
    if (!present(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", name))) return 0;
    return abs_policy_delete_by_name(session, name);
}

int users_groups_delete(int session) {
    if (!present(session, kit::xpath("/profile/auth-group-list/auth-group[name={}]", kUsers))) return 0;
    return vpn_groups_delete_by_name(session, kUsers);
}

// The IPsec action with its IKE policy and IKE action, then its interface.
int ipsec_action_delete(int session, const char *name) {
    kit::built_xpath action = kit::xpath("/profile/ipsec-action-list/ipsec-action[name={}]", name);
    if (!action) return -1;
    if (!kit::exists(session, *action)) return 0;
    std::string ike_policy = stored_text(session, kit::xpath("/profile/ipsec-action-list/ipsec-action[name={}]"
                                                             "/ike-policy/text()",
                                                             name));
    if (kit::remove(session, action) != 0) return fail(session, "Failed to delete ipsec-action");
    kit::built_xpath policy = kit::xpath("/profile/ike-policy-list/ike-policy[name={}]", ike_policy);
    if (!ike_policy.empty() && policy && kit::exists(session, *policy)) {
        std::string ike_action =
            stored_text(session, kit::xpath("/profile/ike-policy-list/ike-policy[name={}]/ike-action/text()", ike_policy));
        if (kit::remove(session, policy) != 0) return fail(session, "Failed to delete ike-policy");
        kit::built_xpath ike = kit::xpath("/profile/ike-action-list/ike-action[name={}]", ike_action);
        if (!ike_action.empty() && ike && kit::exists(session, *ike) && kit::remove(session, ike) != 0) {
            fail(session, "Failed to delete ike-action");
            return fail(session, "Failed to delete ike-policy");
        }
    }
    return interface_delete(session, name);
}

// Replaces sources of "Quorvane L2TP": each name of `out` drops its first
// alias member, each name of `in` is appended.
int policy_sources_swap(int session, const std::vector<std::string> &out, const std::vector<std::string> &in) {
    kit::built_xpath at = kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kGatewayPolicy);
    if (!at) return -1;
    std::optional<std::string> stored = kit::get(session, *at);
    if (!stored) return -1;
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || policy.decode(*stored) != 0) return -1;
    mgmt_list &members = policy->abs_from_alias_member_list._elemList;
    for (const std::string &name : out) {
        for (mgmt_list_node *node = members.head; node != nullptr; node = node->next) {
            const auto *member = static_cast<const Abs_Alias_Member_Type *>(node->data);
            if (member->tag != ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME || name != text_of(member->u.alias_name)) continue;
            (node->prev ? node->prev->next : members.head) = node->next;
            (node->next ? node->next->prev : members.tail) = node->prev;
            --members.count;
            break;
        }
    }
    for (const std::string &name : in)
        if (policy_member_list_add(&policy->abs_from_alias_member_list, name.c_str()) != 0) return -1;
    policy->presence |= ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST;
    std::optional<std::string> xml = policy.encode();
    if (!xml) return -1;
    return kit::update(session, at, *xml);
}

bool service_enabled(int session) {
    return stored_text(session, "/profile/l2tp-list/l2tp[name='L2TP']/enabled/text()") == "1";
}

int disable(int session, Abs_L2tp_Type *abs) {
    if (policy_delete(session, kGatewayPolicy) != 0) return -1;
    if (abs->presence & ABS_L2TP_TYPE_HAS_IPSEC_ACTION) {
        if (ipsec_action_delete(session, text_of(abs->ipsec_action.name)) != 0) return -1;
        if (!set_copy(abs->ipsec_action.name, "")) return -1;
    }
    if (interface_delete(session, kService) != 0 || policy_delete(session, kUsersPolicy) != 0 ||
        users_groups_delete(session) != 0)
        return -1;
    std::optional<std::string> pool = pool_name(session);
    if (!pool) return fail(session, "Failed to get unique name.");
    kit::built_xpath group = kit::xpath("/profile/address-group-list/address-group[name={}]", *pool);
    if (!group) return -1;
    if (kit::exists(session, *group) && kit::remove(session, group) != 0) return -1;
    abs->presence &= ~ABS_L2TP_TYPE_HAS_VIRTUAL_ADDR_LIST;
    if (entry_write(session, abs, true) != 0) return fail(session, "Failed to update l2tp");
    return 0;
}

int reconfigure(int session, Abs_L2tp_Type *abs) {
    if ((abs->presence & ABS_L2TP_TYPE_HAS_IKE_ACTION) && ike_action_write(session, &abs->ike_action) != 0)
        return fail(session, "Failed to add ike action");
    if ((abs->presence & ABS_L2TP_TYPE_HAS_IKE_POLICY) && ike_policy_write(session, &abs->ike_policy) != 0)
        return fail(session, "Failed to add ike policy");
    const std::string stored_ipsec =
        stored_text(session, kit::xpath("/profile/l2tp-list/l2tp[name={}]/ipsec-action/text()", text_of(abs->name)));
    if (abs->presence & ABS_L2TP_TYPE_HAS_IPSEC_ACTION) {
        if (ipsec_action_write(session, abs) != 0) return fail(session, "Failed to add ipsec action");
        if (stored_ipsec.empty() && policy_sources_swap(session, kAnySources, {kServiceIpsec}) != 0)
            return fail(session, "Failed to update ipsec action");
    } else if (!stored_ipsec.empty()) {
        if (policy_sources_swap(session, {kServiceIpsec}, kAnySources) != 0 ||
            ipsec_action_delete(session, stored_ipsec.c_str()) != 0)
            return fail(session, "Failed to update ipsec action");
    }
    if (entry_write(session, abs, true) != 0) return fail(session, "Failed to add l2tp");
    return 0;
}

// ---- Reading back -------------------------------------------------------------

// The stored object of a list, decoded; 1 when none is stored, -1 when it
// does not decode.
template <typename R>
int stored_record(int session, const kit::built_xpath &at, kit::record<R> &out) {
    if (!at) return -1;
    std::optional<std::string> stored = kit::get(session, *at);
    if (!stored) return 1;
    return out.valid() && out.decode(*stored) == 0 ? 0 : -1;
}

// The pool's members as virtual addresses; false for a member of another kind.
bool pool_read(int session, const char *name, Virtual_Addr_List_Type &out) {
    kit::record<Address_Group_Type> group(KIT_BINDING(address_group), "address-group");
    if (stored_record(session, kit::xpath("/profile/address-group-list/address-group[name={}]", name), group) != 0)
        return false;
    for (mgmt_list_node *node = group->addr_group_member._elemList.head; node != nullptr; node = node->next) {
        const auto *from = static_cast<const Addr_Group_Member_Type_member *>(node->data);
        auto *to = kit::item_new<Virtual_Addr_List_Type_virtual_addr>(virtual_addr_init);
        if (to == nullptr) return false;
        if (from->type == KIND_HOST && from->address.tag == ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP_ADDR) {
            to->tag = VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_HOST_IP_ADDR;
            to->u.host_ip_addr = from->address.u.host_ip_addr;
        } else if (from->type == KIND_RANGE && from->address.tag == ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE) {
            to->tag = VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_RANGE;
            to->u.range.start_ip_addr = from->address.u.range.start_ip_addr;
            to->u.range.end_ip_addr = from->address.u.range.end_ip_addr;
        } else if (from->type == KIND_NETWORK &&
            from->address.tag == ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK) {
            to->tag = VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_NETWORK_IP_ADDR;
            std::string text = std::string(text_of(from->address.u.network.ip_network_addr)) + "/" +
                               std::to_string(from->address.u.network.ip_mask);
            if (!set_copy(to->u.network_ip_addr, text)) return false;
        } else {
            return false;
        }
        if (kit::list_append(Virtual_Addr_List_Type_append, &out, to) <= 0) return false;
    }
    return true;
}

// The IPsec action the entry names, with its IKE policy and IKE action.
bool ipsec_read(int session, const char *name, Abs_L2tp_Type *abs) {
    kit::record<Ipsec_Action_Type> action(KIT_BINDING(ipsec_action), "ipsec-action");
    if (stored_record(session, kit::xpath("/profile/ipsec-action-list/ipsec-action[name={}]", name), action) != 0)
        return false;
    abs->ipsec_action = *action.get();
    abs->presence |= ABS_L2TP_TYPE_HAS_IPSEC_ACTION;
    if (action->gateway.tag != IPSEC_ACTION_TYPE_GATEWAY_TAG_IKE_POLICY) return true;
    kit::record<Ike_Policy_Type> policy(KIT_BINDING(ike_policy), "ike-policy");
    int found = stored_record(session, kit::xpath("/profile/ike-policy-list/ike-policy[name={}]",
                                                  text_of(action->gateway.u.ike_policy)),
                              policy);
    if (found < 0) return false;
    if (found > 0) return true;
    Ike_Policy_Type_local_cert &cert = policy->local_cert;
    if ((cert.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_PSK) && cert.psk.text != nullptr && *cert.psk.text != '\0' &&
        !deciphered(cert.psk))
        return false;
    abs->ike_policy = *policy.get();
    abs->presence |= ABS_L2TP_TYPE_HAS_IKE_POLICY;
    kit::record<Ike_Action_Type> ike(KIT_BINDING(ike_action), "ike-action");
    found = stored_record(session, kit::xpath("/profile/ike-action-list/ike-action[name={}]", text_of(policy->ike_action)),
                          ike);
    if (found < 0) return false;
    if (found == 0) {
        abs->ike_action = *ike.get();
        abs->presence |= ABS_L2TP_TYPE_HAS_IKE_ACTION;
    }
    return true;
}

bool entry_to_abs(int session, const L2tp_Type *entry, Abs_L2tp_Type *abs) {
    abs->name = entry->name;
    abs->enabled = entry->enabled;
    abs->bind_to_list = entry->bind_to_list;
    abs->ppp = entry->ppp;
    if (entry->presence & L2TP_TYPE_HAS_HELLO_INTERVAL) {
        abs->hello_interval = entry->hello_interval;
        abs->presence |= ABS_L2TP_TYPE_HAS_HELLO_INTERVAL;
    }
    if (entry->presence & L2TP_TYPE_HAS_RETRANSMIT_TIMEOUT) {
        abs->retransmit_timeout = entry->retransmit_timeout;
        abs->presence |= ABS_L2TP_TYPE_HAS_RETRANSMIT_TIMEOUT;
    }
    if (entry->presence & L2TP_TYPE_HAS_MAX_RETRIES) {
        abs->max_retries = entry->max_retries;
        abs->presence |= ABS_L2TP_TYPE_HAS_MAX_RETRIES;
    }
    if ((entry->presence & L2TP_TYPE_HAS_VIRTUAL_ADDR_POOL) && *text_of(entry->virtual_addr_pool) != '\0') {
        if (!pool_read(session, text_of(entry->virtual_addr_pool), abs->virtual_addr_list)) return false;
        abs->presence |= ABS_L2TP_TYPE_HAS_VIRTUAL_ADDR_LIST;
    }
    if ((entry->presence & L2TP_TYPE_HAS_IPSEC_ACTION) && *text_of(entry->ipsec_action) != '\0' &&
        !ipsec_read(session, text_of(entry->ipsec_action), abs))
        return false;
    if (entry->presence & L2TP_TYPE_HAS_PROFILE_ENCR_KEY) {
        abs->profile_encr_key = entry->profile_encr_key;
        if (!deciphered(abs->profile_encr_key)) return false;
        abs->presence |= ABS_L2TP_TYPE_HAS_PROFILE_ENCR_KEY;
    }
    if (entry->presence & L2TP_TYPE_HAS_DNS_MGMT) {
        abs->dns_mgmt = entry->dns_mgmt;
        abs->presence |= ABS_L2TP_TYPE_HAS_DNS_MGMT;
    }
    if (entry->presence & L2TP_TYPE_HAS_DNS_SERVER_LIST) {
        abs->dns_server_list = entry->dns_server_list;
        abs->presence |= ABS_L2TP_TYPE_HAS_DNS_SERVER_LIST;
    }
    return true;
}

}  // namespace

int abs_l2tp_add_cb(int session, const char *xml) {
    if (xml == nullptr) return -1;
    kit::record<Abs_L2tp_Type> abs(KIT_BINDING(abs_l2tp), "abs-l2tp");
    if (!abs.valid() || abs.decode(xml) != 0) return fail(session, "Failed to convert xml2c");
    return objects_write(session, abs.get(), false);
}

char *abs_l2tp_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) {
        kit::error(session, kit::ERR_XPATH, "wrong xpath(abs-l2tp)");
        return nullptr;
    }
    const std::string concrete = without_abs(xpath);
    std::optional<std::string> stored = kit::get_direct(session, concrete);
    if (!stored) return nullptr;
    if (concrete == kEntryList) {
        // The whole list: each entry in the caller's view.
        kit::record<L2tp_List_Type> entries(KIT_BINDING(l2tp_list), "l2tp-list");
        kit::record<Abs_L2tp_List_Type> answer(KIT_BINDING(abs_l2tp_list), "abs-l2tp-list");
        if (!entries.valid() || !answer.valid() || entries.decode(*stored, session) != 0) return nullptr;
        for (mgmt_list_node *node = entries->_elemList.head; node != nullptr; node = node->next) {
            auto *abs = kit::item_new<Abs_L2tp_Type>(abs_l2tp_init);
            if (abs == nullptr || !entry_to_abs(session, static_cast<const L2tp_Type *>(node->data), abs) ||
                kit::list_append(abs_l2tp_list_append, answer.get(), abs) <= 0)
                return nullptr;
        }
        std::optional<std::string> xml = answer.encode();
        return xml ? text_dup(*xml) : nullptr;
    }
    kit::record<L2tp_Type> entry(KIT_BINDING(l2tp), "l2tp");
    kit::record<Abs_L2tp_Type> abs(KIT_BINDING(abs_l2tp), "abs-l2tp");
    if (!entry.valid() || !abs.valid() || entry.decode(*stored) != 0) return nullptr;
    if (!entry_to_abs(session, entry.get(), abs.get())) return nullptr;
    std::optional<std::string> xml = abs.encode();
    return xml ? text_dup(*xml) : nullptr;
}

int abs_l2tp_update_cb(int session, const char *, const char *xml) {
    if (xml == nullptr) return 0;
    kit::record<Abs_L2tp_Type> abs(KIT_BINDING(abs_l2tp), "abs-l2tp");
    if (!abs.valid() || abs.decode(xml) != 0) return fail(session, "Failed to convert xml2c");
    const bool was_on = service_enabled(session), on = abs->enabled == 1;
    if (was_on && !on) return disable(session, abs.get());
    if (!was_on && on) return objects_write(session, abs.get(), true);
    if (was_on && on) return reconfigure(session, abs.get());
    return 0;
}

int abs_l2tp_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) return -1;
    // The whole list takes its entries; the section itself stays.
    std::string concrete = without_abs(xpath);
    if (concrete == kEntryList) concrete += "/l2tp";
    if (kit::remove(session, concrete) != 0) return -1;
    // The entry goes first, so the user group "L2TP-Users" stays with its
    // members (a later add uses it again), and so does the pool group.
    if (policy_delete(session, kGatewayPolicy) != 0 || ipsec_action_delete(session, kServiceIpsec) != 0 ||
        policy_delete(session, kUsersPolicy) != 0 || interface_delete(session, kService) != 0 ||
        users_groups_delete(session) != 0)
        return -1;
    return 0;
}

}  // namespace objects

KIT_REGISTER(abs_l2tp_row,
             kit::register_object({"/profile/abs-l2tp-list", objects::abs_l2tp_add_cb, objects::abs_l2tp_get_cb,
                                   objects::abs_l2tp_delete_cb, objects::abs_l2tp_update_cb, nullptr}))
