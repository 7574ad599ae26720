// The update of a mobile VPN object: the concrete objects named after it
// are rewritten in place from a full fragment (nothing is taken away), the
// users' auth group follows a move of the authentication domain, and the
// mobile-user policies follow the new pool and domain.
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/bindings/ras_user_group_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/vpn/muvpn.h"

namespace objects {
namespace muvpn {
namespace {

int fail4(int session, const char *message) {
    kit::error(session, kit::ERR_HANDLER_RECORD, "%s", message);
    return -1;
}

int write_or_add(int session, const kit::built_xpath &node, const char *list, const std::string &xml) {
    if (!node) return -1;
    if (kit::exists(session, *node)) return kit::update_direct(session, *node, xml);
    return kit::add_direct(session, list, xml);
}

int update_or_add(int session, const kit::built_xpath &node, const std::string &xml) {
    return node ? kit::update_or_add(session, *node, xml) : -1;
}

// The users' auth group of an IKEv1 object follows the new domain; refused
// when another group already holds that membership in that domain.
int auth_group_move(int session, const std::string &name, const std::string &mu, const std::string &domain) {
    std::optional<std::string> current =
        kit::first_text(kit::xpath("/profile/ras-user-group-list/ras-user-group[name={}]/auth-domain", mu));
    if (!current || current->empty()) {
        kit::error(session, kit::ERR_GENERAL, "The Orignal auth-domain for muvpn '%s' is NULL.",
                   kit::message_text(name).c_str());
        return -1;
    }
    kit::built_xpath users = kit::xpath(
        "/profile/auth-group-list/auth-group[name!='IKEv2-Users' and name!='SSLVPN-Users' and name!='L2TP-Users']"
        "[auth-group-item/item[type=2 and membership-id={} and auth-domain={}]][1]",
        name, *current);
    std::optional<std::string> xml = users ? kit::get_direct(session, *users) : std::nullopt;
    if (!xml) return -1;
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    if (!group.valid() || group.decode(*xml) != 0)
        return fail4(session, "Failed to convert xml string to c structure(auth-group)");
    const std::string group_name = text_of(group->name);
    mgmt_list &items = group->auth_group_item._elemList;
    if (items.head != nullptr && items.head->data != nullptr) {
        auto *item = static_cast<Auth_Group_Type_auth_group_item_item *>(items.head->data);
        if (item->choice.tag == AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_TAG_GROUP_1) {
            auto &entry = item->choice.u.group_1;
            entry.choice.tag = AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_GROUP_1_CHOICE_TAG_MEMBERSHIP_ID;
            entry.choice.u.membership_id = mgmt_text{};
            entry.auth_domain = mgmt_text{};
            if (!set_copy(entry.choice.u.membership_id, name) || !set_copy(entry.auth_domain, domain)) return -1;
        }
    }
    kit::built_xpath other = kit::xpath(
        "/profile/auth-group-list/auth-group[name!='IKEv2-Users' and name!='SSLVPN-Users' and name!='L2TP-Users' and "
        "name!={}]/auth-group-item/item[type=2 and auth-domain={} and membership-id={}]",
        group_name, domain, name);
    if (!other) return -1;
    if (kit::exists(session, *other)) {
        const std::string both = kit::message_text(name + "::" + domain);
        kit::error(session, kit::ERR_GENERAL, "auth-group with same name, type and domain already exists %s",
                   both.c_str());
        kit::catalogue(session, 383, {both.c_str()});
        return -1;
    }
    std::optional<std::string> encoded = group.encode();
    if (!encoded) return fail4(session, "Failed to convert C structure(auth-group) to xml string.");
    kit::built_xpath at = kit::xpath("/profile/auth-group-list/auth-group[name={}]", group_name);
    return at ? kit::update_direct(session, *at, *encoded) : -1;
}

// The remote-access user group R and its pool N_mp, updated or added.
int ras_user_group_write(int session, const Abs_Muvpn_Type *abs, const std::string &group_name) {
    const std::string name = text_of(abs->name), mp = derived(name, "_mp");
    std::optional<std::string> pool = address_group_xml(abs, mp, 0, true, true);
    if (!pool) return fail4(session, "Fail to convert c structure(address-group) to xml string.");
    if (update_or_add(session, kit::xpath("/profile/address-group-list/address-group[name={}]", mp), *pool) != 0)
        return -1;
    kit::record<Ras_User_Group_Type> group(KIT_BINDING(ras_user_group), "ras-user-group");
    if (!group.valid()) return -1;
    const int built = ras_user_group_build(session, abs, group_name, true, group.get());
    if (built == kDnsRefused)
        return fail4(session, "failed to update dns options in ras-user-group(RAS-USER-GROUP UPDATE)");
    if (built != 0) return -1;
    group->presence &= ~RAS_USER_GROUP_TYPE_HAS_MAX_CONCURRENT_LOGINS;
    std::optional<std::string> xml = group.encode();
    if (!xml) return -1;
    return update_or_add(session, kit::xpath("/profile/ras-user-group-list/ras-user-group[name={}]", group_name),
                         *xml);
}

// The names of the aliases that the object's mobile-user policies take
// their users from.
std::optional<std::vector<std::string>> policy_aliases(int session, const std::string &name) {
    kit::built_xpath at = kit::xpath("/profile/abs-policy-list/abs-policy[muvpn-group={}]/from-alias-list/alias", name);
    if (!at) return std::nullopt;
    std::optional<std::string> text = kit::get_direct(session, *at);
    std::vector<std::string> out;
    if (!text) return out;
    kit::record<Abs_Policy_Type_from_alias_list> list(KIT_BINDING(from_alias_list), "from-alias-list");
    if (!list.valid() || list.decode("<from-alias-list>" + *text + "</from-alias-list>") != 0) return std::nullopt;
    for (const mgmt_text *alias : kit::items<mgmt_text>(list->_elemList))
        if (kit::has_text(*alias)) out.emplace_back(text_of(*alias));
    return out;
}

// The mobile-user policies follow the object: the address groups of their
// source aliases hold the new pool, and users of other domains leave them.
int policies_refresh(int session, const Abs_Muvpn_Type *abs) {
    const std::string name = text_of(abs->name);
    std::optional<std::vector<std::string>> aliases = policy_aliases(session, name);
    if (!aliases) return -1;
    if (aliases->empty()) return 0;
    for (const std::string &alias : *aliases) {
        std::optional<std::string> address = kit::first_text(
            kit::xpath("/profile/alias-list/alias[name = {}]/alias-member-list/alias-member/address", alias));
        if (!address) continue;
        std::optional<std::string> xml = address_group_xml(abs, *address, 16, true, false);
        kit::built_xpath at = kit::xpath("/profile/address-group-list/address-group[name = {}]", *address);
        if (!xml || !at || kit::update_direct(session, *at, *xml) != 0) {
            kit::error(session, kit::ERR_GENERAL, "failed to update the pool of address group %s",
                       kit::message_text(*address).c_str());
            return -1;
        }
    }
    // The domains whose users stay: the pool's domain, else (a pool that
    // only lists domains) every listed one.
    const Abs_Ras_User_Group_Type &pool = abs->abs_ras_user_group;
    std::set<std::string> domains;
    if (kit::has_text(pool.auth_domain))
        domains.insert(text_of(pool.auth_domain));
    else
        for (const mgmt_text *d : kit::items<mgmt_text>(pool.auth_domain_list._elemList)) domains.insert(text_of(*d));
    uint16_t muvpn_type = 0;
    if (abs_policy_type_from_text("MUVPN", 5, &muvpn_type) != 0) return -1;
    for (int k = 1;; ++k) {
        kit::built_xpath at =
            kit::xpath("/profile/abs-policy-list/abs-policy[muvpn-group={}][{}]", name, k);
        std::optional<std::string> xml = at ? kit::get_direct(session, *at) : std::nullopt;
        if (!xml) {
            kit::error(session, kit::ERR_INFO, "No more muvpn policy to handle now\n");
            return 0;
        }
        kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
        if (!policy.valid() || policy.decode(*xml) != 0)
            return kit::fail(session, "failed to convert abs policy xml to c");
        mgmt_list &users = policy->muvpn_users_list._elemList;
        if (policy->type != muvpn_type || users.count == 0 || domains.empty()) continue;
        bool removed = false;
        mgmt_list_node **link = &users.head;
        mgmt_list_node *last = nullptr;
        while (*link != nullptr) {
            auto *user = static_cast<Muvpn_User_Type *>((*link)->data);
            if (user != nullptr && domains.count(text_of(user->auth_server)) == 0) {
                *link = (*link)->next;
                --users.count;
                removed = true;
            } else {
                last = *link;
                link = &(*link)->next;
            }
        }
        users.tail = last;
        if (!removed) continue;
        std::optional<std::string> encoded = policy.encode();
        if (!encoded) return kit::fail(session, "failed to convert abs-policy object to xml");
        const std::string policy_name = text_of(policy->name);
        kit::error(session, kit::ERR_INFO, "handle muvpn policy %s\n", kit::message_text(policy_name).c_str());
        if (kit::update(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", policy_name), *encoded) != 0)
            return kit::fail(session, "failed to update abs policy muvpn user list");
    }
}

int objects_update(int session, Abs_Muvpn_Type *abs) {
    const std::string name = text_of(abs->name);
    if (!resources_normalise(abs)) return -1;
    // The IKEv2 object is the one whose gateway speaks version 2.
    const Ike_Policy_Type &gateway = abs->abs_ike_policy;
    const bool ikev2 = (abs->presence & ABS_MUVPN_TYPE_HAS_ABS_IKE_POLICY) &&
        (gateway.presence & IKE_POLICY_TYPE_HAS_VERSION) && gateway.version == 2;
    if (!ikev2 && !derived_names_set(abs)) return -1;
    if (ikev2 && abs->tunnel_auth.auth_method != 1) {
        kit::error(session, kit::ERR_VALUE, "IKEv2 requires certificate auth-method only");
        return -1;
    }
    if (!encipher(abs->passphrase)) return kit::fail(session, "failed to encipher the passphrase");
    abs->passphrase.cdata = 0;
    if (!resources_default_route(abs, !ikev2, true)) return -1;

    const std::string mr = derived(name, "_mr"), mp = derived(name, "_mp");
    std::optional<std::string> resources = address_group_xml(abs, mr, 0, false);
    if (!resources) return fail4(session, "Failed to convert C structure(address-group) to xml string.");
    if (update_or_add(session, kit::xpath("/profile/address-group-list/address-group[name={}]", mr), *resources) != 0)
        return -1;

    if (abs->presence & ABS_MUVPN_TYPE_HAS_ABS_IPSEC_PROPOSAL) {
        const Ipsec_Proposal_Type &p = abs->abs_ipsec_proposal;
        if (!kit::has_text(p.name)) return -1;
        std::optional<std::string> xml = kit::encode_record(&p, KIT_BINDING(ipsec_proposal), "ipsec-proposal");
        if (!xml) return fail4(session, "Fail to convert c structure(ipsec-proposal) to xml string.");
        if (update_or_add(session, kit::xpath("/profile/ipsec-proposal-list/ipsec-proposal[name={}]", text_of(p.name)),
                          *xml) != 0)
            return -1;
    }
    if (abs->presence & ABS_MUVPN_TYPE_HAS_ABS_IKE_ACTION) {
        Ike_Action_Type &a = abs->abs_ike_action;
        if (!kit::has_text(a.name)) return -1;
        Ike_Transform_Type &t = a.ike_transform;
        if (t._elemList.head != nullptr && t._elemList.head->data != nullptr)
            static_cast<Ike_Transform_Type_member *>(t._elemList.head->data)->description.cdata = 0;
        std::optional<std::string> xml = kit::encode_record(&a, KIT_BINDING(ike_action), "ike-action");
        if (!xml) return fail4(session, "Fail to convert c structure(ike-action) to xml string.");
        if (update_or_add(session, kit::xpath("/profile/ike-action-list/ike-action[name={}]", text_of(a.name)), *xml) !=
            0)
            return -1;
        if (!set_copy(abs->ipsec_action, name)) return -1;
    }
    // The stored object must name its IPsec action to be read back.
    if (!kit::has_text(abs->ipsec_action) && !set_copy(abs->ipsec_action, name)) return -1;
    abs->presence |= ABS_MUVPN_TYPE_HAS_IPSEC_ACTION;

    if (ikev2) {
        if (ras_user_group_write(session, abs, name) != 0) return -1;
    } else if ((abs->presence & ABS_MUVPN_TYPE_HAS_ABS_RAS_USER_GROUP) &&
               (abs->presence & ABS_MUVPN_TYPE_HAS_ABS_IKE_ACTION)) {
        const std::string mu = text_of(abs->abs_ike_action.name);
        if (auth_group_move(session, name, mu, text_of(abs->abs_ras_user_group.auth_domain)) != 0 ||
            ras_user_group_write(session, abs, mu) != 0)
            return -1;
    }

    if (abs->presence & ABS_MUVPN_TYPE_HAS_ABS_IKE_POLICY) {
        Ike_Policy_Type &g = abs->abs_ike_policy;
        g.local_cert.psk = abs->passphrase;
        g.local_cert.presence |= IKE_POLICY_TYPE_LOCAL_CERT_HAS_PSK;
        g.local_cert.psk.cdata = 0;
        g.local_cert.rsa_cert.cdata = 0;
        g.local_cert.dsa_cert.cdata = 0;
        g.local_cert.local_id_data.cdata = 0;
        g.presence |= IKE_POLICY_TYPE_HAS_ENABLED;
        if (!kit::has_text(g.name)) return -1;
        std::optional<std::string> xml = kit::encode_record(&g, KIT_BINDING(ike_policy), "ike-policy");
        if (!xml) return fail4(session, "Fail to convert c structure(ike-policy) to xml string.");
        if (write_or_add(session, kit::xpath("/profile/ike-policy-list/ike-policy[name={}]", text_of(g.name)),
                         "/profile/ike-policy-list", *xml) != 0)
            return -1;
    }
    if (abs->presence & ABS_MUVPN_TYPE_HAS_ABS_IPSEC_ACTION) {
        Ipsec_Action_Type &a = abs->abs_ipsec_action;
        if (!kit::has_text(a.name)) return -1;
        a.presence |= IPSEC_ACTION_TYPE_HAS_ENABLED;
        if (a.local_remote_pair_list._elemList.count == 0) {
            auto *pair = kit::item_new<Local_Remote_Pair_Type>(local_remote_pair_init);
            if (pair == nullptr || !set_copy(pair->local_addr, mr) || !set_copy(pair->remote_addr, mp)) return -1;
            pair->direction = 0;
            pair->presence |= LOCAL_REMOTE_PAIR_TYPE_HAS_DIRECTION;
            if (kit::list_append(local_remote_pair_list_append, &a.local_remote_pair_list, pair) <= 0) return -1;
            a.presence |= IPSEC_ACTION_TYPE_HAS_LOCAL_REMOTE_PAIR_LIST;
        }
        std::optional<std::string> xml = kit::encode_record(&a, KIT_BINDING(ipsec_action), "ipsec-action");
        if (!xml) return -1;
        if (update_or_add(session, kit::xpath("/profile/ipsec-action-list/ipsec-action[name={}]", text_of(a.name)),
                          *xml) != 0)
            return -1;
    }

    std::optional<std::string> stored = stored_xml(abs);
    if (!stored) return fail4(session, "Fail to convert c structure(abs-muvpn) to xml string.");
    if (write_or_add(session, kit::xpath("/profile/abs-muvpn-list/abs-muvpn[name={}]", name),
                     "/profile/abs-muvpn-list", *stored) != 0)
        return -1;
    return policies_refresh(session, abs);
}

}  // namespace
}  // namespace muvpn

// The update writes the object the fragment names, whatever the XPath
// addresses.
int abs_muvpn_update_cb(int session, const char *xpath, const char *xml) {
    if (xpath == nullptr || xml == nullptr) return -1;
    kit::record<Abs_Muvpn_Type> abs(KIT_BINDING(abs_muvpn), "abs-muvpn");
    if (!abs.valid() || abs.decode(xml) != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "Failed to convert xml string to c structure(Abs-MUVPN update)");
        return -1;
    }
    return muvpn::objects_update(session, abs.get());
}

}  // namespace objects
