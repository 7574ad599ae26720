// Read, delete and update of the mobile VPN objects: the read rebuilds the
// abstract object from the concrete objects named after it, the delete
// removes them, the update writes them again from a full fragment.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/abs_muvpn_list.h"
#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/ras_user_group_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/vpn/muvpn.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/vpn_builders.h"

namespace objects {

namespace {

using muvpn::derived;

int fail(int session, const char *message) {
    kit::error(session, kit::ERR_GENERAL, "%s", message);
    return -1;
}

// Records decoded for one answer, kept until it is encoded (the answer's
// record shares their texts).
struct keep_alive {
    std::vector<std::shared_ptr<void>> held;
    template <typename R>
    R *decode(int session, const kit::binding_ops &ops, const char *tag, const kit::built_xpath &at,
              const char *kind) {
        std::optional<std::string> xml = kit::get(session, at);
        if (!xml) {
            kit::error(session, kit::ERR_GENERAL, "could not get xml string(%s)", kind);
            return nullptr;
        }
        auto r = std::make_shared<kit::record<R>>(ops, tag);
        if (!r->valid() || r->decode(*xml) != 0) {
            kit::error(session, kit::ERR_GENERAL, "failed to convert xml string to c structure(%s)", kind);
            return nullptr;
        }
        held.push_back(r);
        return r->get();
    }
};

const char *gateway_of(const Ipsec_Action_Type &a) {
    if (a.gateway.tag == IPSEC_ACTION_TYPE_GATEWAY_TAG_IKE_POLICY) return text_of(a.gateway.u.ike_policy);
    if (a.gateway.tag == IPSEC_ACTION_TYPE_GATEWAY_TAG_IKE_POLICY_GROUP) return text_of(a.gateway.u.ike_policy_group);
    return "";
}

// The pool of a remote-access user group as the abstract record holds it.
bool pool_read(int session, keep_alive &keep, const Ras_User_Group_Type &group, Abs_Ras_User_Group_Type &to) {
    auto *pool = keep.decode<Address_Group_Type>(session, KIT_BINDING(address_group), "address-group",
                                                 kit::xpath("/profile/address-group-list/address-group[name={}]",
                                                            text_of(group.addr_grp_name)),
                                                 "ADDRESS-GROUP");
    if (pool == nullptr) return false;
    for (auto *m : kit::items<Addr_Group_Member_Type_member>(pool->addr_group_member._elemList)) {
        auto *v = kit::item_new<Muvpn_Virtual_Address_Type>(virtual_address_init);
        if (v == nullptr) return false;
        Muvpn_Virtual_Address_Type_choice &c = v->choice;
        const auto &a = m->address;
        switch (m->type) {
        case 1: c.tag = MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_HOST_IP_ADDR; c.u.host_ip_addr = a.u.host_ip_addr; break;
        case 3:
            c.tag = MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_RANGE;
            c.u.range.start_ip_addr = a.u.range.start_ip_addr;
            c.u.range.end_ip_addr = a.u.range.end_ip_addr;
            break;
        case 2:
            c.tag = MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_NETWORK;
            c.u.network.ip_network_addr = a.u.network.ip_network_addr;
            c.u.network.ip_mask = a.u.network.ip_mask;
            break;
        case 5: c.tag = MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_HOST_IP6_ADDR; c.u.host_ip6_addr = a.u.host_ip6_addr; break;
        case 7:
            c.tag = MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_RANGE6;
            c.u.range6.start_ip6_addr = a.u.range6.start_ip6_addr;
            c.u.range6.end_ip6_addr = a.u.range6.end_ip6_addr;
            c.u.range6.presence = MUVPN_VIRTUAL_ADDRESS_TYPE_RANGE6_HAS_START_IP6_ADDR |
                MUVPN_VIRTUAL_ADDRESS_TYPE_RANGE6_HAS_END_IP6_ADDR;
            break;
        case 6:
            c.tag = MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_NETWORK6;
            c.u.network6.ip6_network_addr = a.u.network6.ip6_network_addr;
            c.u.network6.presence = MUVPN_VIRTUAL_ADDRESS_TYPE_NETWORK6_HAS_IP6_NETWORK_ADDR;
            break;
        default: return false;
        }
        v->presence |= MUVPN_VIRTUAL_ADDRESS_TYPE_HAS_CHOICE;
        if (kit::list_append(virtual_address_list_append, &to.virtual_address_list, v) <= 0) return false;
    }
    return true;
}

bool text_list_from(mgmt_list &to, std::initializer_list<const mgmt_text *> from) {
    for (const mgmt_text *t : from) {
        if (t->text == nullptr) continue;
        auto *item = static_cast<mgmt_text *>(kit::heap_alloc(sizeof(mgmt_text)));
        if (item == nullptr) return false;
        *item = *t;
        mgmt_list_node *node = static_cast<mgmt_list_node *>(kit::heap_alloc(sizeof(mgmt_list_node)));
        if (node == nullptr) return false;
        node->data = item;
        node->next = nullptr;
        if (to.tail) to.tail->next = node; else to.head = node;
        to.tail = node;
        ++to.count;
    }
    return true;
}

bool ras_user_group_read(int session, keep_alive &keep, const char *name, Abs_Ras_User_Group_Type &to) {
    if (name == nullptr || *name == '\0') return fail(session, "name of abs-ras-user-group is NULL"), false;
    auto *group = keep.decode<Ras_User_Group_Type>(session, KIT_BINDING(ras_user_group), "ras-user-group",
                                                   kit::xpath("/profile/ras-user-group-list/ras-user-group[name={}]",
                                                              name),
                                                   "RAS-USER-GROUP");
    if (group == nullptr) return false;
    to.auth_domain = group->auth_domain;
    to.auth_domain.cdata = 0;
    to.expiry = static_cast<uint16_t>(group->expiry);
    to.global_idle_timeout = static_cast<uint16_t>(group->global_idle_timeout);
    if ((group->presence & RAS_USER_GROUP_TYPE_HAS_VERSION) && group->version == 2) {
        to.ike_version = 2;
        to.eap_method = group->eap_method;
        to.auth_domain_list = group->auth_domain_list;
        to.presence |= ABS_RAS_USER_GROUP_TYPE_HAS_IKE_VERSION | ABS_RAS_USER_GROUP_TYPE_HAS_EAP_METHOD |
            ABS_RAS_USER_GROUP_TYPE_HAS_AUTH_DOMAIN_LIST;
    }
    if (!pool_read(session, keep, *group, to)) {
        return fail(session, "failed to convert object c structure to abstract c structure(RAS-USER-GROUP)"), false;
    }
    if (group->presence & RAS_USER_GROUP_TYPE_HAS_DNS_MGMT) {
        to.dns_mgmt = group->dns_mgmt;
        to.presence |= ABS_RAS_USER_GROUP_TYPE_HAS_DNS_MGMT;
    }
    if (group->presence & RAS_USER_GROUP_TYPE_HAS_DOMAIN_NAME) {
        to.domain_name = group->domain_name;
        to.presence |= ABS_RAS_USER_GROUP_TYPE_HAS_DOMAIN_NAME;
    }
    if (group->presence & (RAS_USER_GROUP_TYPE_HAS_DNS_IP | RAS_USER_GROUP_TYPE_HAS_DNS_IP2 |
                           RAS_USER_GROUP_TYPE_HAS_DNS_IP6 | RAS_USER_GROUP_TYPE_HAS_DNS_IP6_2)) {
        if (!text_list_from(to.dns_server_list.dns_entry, {&group->dns_ip, &group->dns_ip2}) ||
            !text_list_from(to.dns_server_list.dns6_entry, {&group->dns_ip6, &group->dns_ip6_2}))
            return false;
        to.presence |= ABS_RAS_USER_GROUP_TYPE_HAS_DNS_SERVER_LIST;
    }
    if (group->presence & (RAS_USER_GROUP_TYPE_HAS_WINS_IP | RAS_USER_GROUP_TYPE_HAS_WINS_IP2 |
                           RAS_USER_GROUP_TYPE_HAS_WINS_IP6 | RAS_USER_GROUP_TYPE_HAS_WINS_IP6_2)) {
        if (!text_list_from(to.wins_server_list.wins_server, {&group->wins_ip, &group->wins_ip2}) ||
            !text_list_from(to.wins_server_list.wins6_server, {&group->wins_ip6, &group->wins_ip6_2}))
            return false;
        to.presence |= ABS_RAS_USER_GROUP_TYPE_HAS_WINS_SERVER_LIST;
    }
    return true;
}

// One stored entry made whole again.
bool entry_convert(int session, keep_alive &keep, Abs_Muvpn_Type *e) {
    if (e->passphrase.text != nullptr) {
        std::optional<std::string> clear = kit::password_crypt(e->passphrase.text, kit::DECIPHER);
        if (!clear || !set_copy(e->passphrase, *clear)) return false;
        e->passphrase.cdata = 0;
    }
    const std::string name = text_of(e->name);
    // Every add stores the IPsec action the object is rebuilt from.
    if (!(e->presence & ABS_MUVPN_TYPE_HAS_IPSEC_ACTION)) {
        kit::error(session, kit::ERR_GENERAL, "The mobile VPN object %s has no ipsec-action",
                   kit::message_text(name).c_str());
        return false;
    }
    // An entry stored with its parts (a file written that way) is answered
    // as it stands; the add stores the object's own settings only.
    const uint32_t parts = ABS_MUVPN_TYPE_HAS_ABS_RAS_USER_GROUP | ABS_MUVPN_TYPE_HAS_ABS_IPSEC_ACTION |
        ABS_MUVPN_TYPE_HAS_ABS_IPSEC_PROPOSAL | ABS_MUVPN_TYPE_HAS_ABS_IKE_ACTION | ABS_MUVPN_TYPE_HAS_ABS_IKE_POLICY;
    if (e->presence & parts) return true;
    const bool ikev2 = name == muvpn::kIkev2Name;
    auto *action = keep.decode<Ipsec_Action_Type>(
        session, KIT_BINDING(ipsec_action), "ipsec-action",
        kit::xpath("/profile/ipsec-action-list/ipsec-action[name={}]", name), "IPSEC-ACTION");
    if (action == nullptr) return fail(session, "failed to get abstract ipsec-action"), false;
    e->abs_ipsec_action = *action;
    auto *gateway = keep.decode<Ike_Policy_Type>(session, KIT_BINDING(ike_policy), "ike-policy",
                                                 kit::xpath("/profile/ike-policy-list/ike-policy[name={}]",
                                                            gateway_of(*action)),
                                                 "IKE-POLICY");
    if (gateway == nullptr) return fail(session, "failed to get abstract ike-policy"), false;
    e->abs_ike_policy = *gateway;
    // The gateway's key is the object's passphrase, shown in clear.
    if (e->abs_ike_policy.local_cert.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_PSK)
        e->abs_ike_policy.local_cert.psk = e->passphrase;
    e->presence |= ABS_MUVPN_TYPE_HAS_ABS_IPSEC_ACTION | ABS_MUVPN_TYPE_HAS_ABS_IKE_POLICY;
    if (ikev2) {
        if (!ras_user_group_read(session, keep, name.c_str(), e->abs_ras_user_group))
            return fail(session, "failed to get abstract ras-user-group"), false;
        e->presence |= ABS_MUVPN_TYPE_HAS_ABS_RAS_USER_GROUP;
        return true;
    }
    auto *ike = keep.decode<Ike_Action_Type>(session, KIT_BINDING(ike_action), "ike-action",
                                             kit::xpath("/profile/ike-action-list/ike-action[name={}]",
                                                        text_of(gateway->ike_action)),
                                             "IKE-ACTION");
    if (ike == nullptr) return fail(session, "failed to get abstract ike-action"), false;
    e->abs_ike_action = *ike;
    e->presence |= ABS_MUVPN_TYPE_HAS_ABS_IKE_ACTION;
    if (ike->presence & IKE_ACTION_TYPE_HAS_RAS_USER_GROUP_NAME) {
        if (!ras_user_group_read(session, keep, ike->ras_user_group_name.text, e->abs_ras_user_group))
            return fail(session, "failed to get abstract ras-user-group"), false;
        e->presence |= ABS_MUVPN_TYPE_HAS_ABS_RAS_USER_GROUP;
    }
    if (action->presence & IPSEC_ACTION_TYPE_HAS_IPSEC_PROPOSAL) {
        if (action->ipsec_proposal._elemList.n != 1) return fail(session, "not proper number of ipsec proposal got"), false;
        const mgmt_text &p = action->ipsec_proposal._elemList.elem[0];
        if (!kit::has_text(p)) return fail(session, "none ipsec proposal got"), false;
        auto *proposal = keep.decode<Ipsec_Proposal_Type>(
            session, KIT_BINDING(ipsec_proposal), "ipsec-proposal",
            kit::xpath("/profile/ipsec-proposal-list/ipsec-proposal[name={}]", p.text), "IPSEC-PROPOSAL");
        if (proposal == nullptr) return fail(session, "failed to get abstract ipsec-proposal"), false;
        e->abs_ipsec_proposal = *proposal;
        e->presence |= ABS_MUVPN_TYPE_HAS_ABS_IPSEC_PROPOSAL;
    }
    return true;
}

// A delete whose object is there must succeed; one that is missing is
// nothing to do.
int remove_if_present(int session, const kit::built_xpath &at, bool direct) {
    if (!at) return -1;
    if (!kit::exists(session, *at)) return 0;
    return direct ? kit::remove_direct(session, *at) : kit::remove(session, *at);
}

int ikev2_delete(int session, const std::string &xpath, const std::string &name) {
    if (kit::remove_direct(session, xpath) != 0) return -1;
    if (kit::exists(session, *kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", muvpn::kIkev2Policy)) &&
        abs_policy_delete_by_name(session, muvpn::kIkev2Policy) != 0)
        return -1;
    if (remove_if_present(session, kit::xpath("/profile/auth-group-list/auth-group[name={}]", muvpn::kIkev2Users),
                          false) ||
        remove_if_present(session, kit::xpath("/profile/user-group-list/user-group[name={}]", muvpn::kIkev2Users),
                          false))
        return -1;
    if (remove_if_present(session, kit::xpath("/profile/ipsec-action-list/ipsec-action[name={}]", name), false) ||
        remove_if_present(session, kit::xpath("/profile/ike-policy-list/ike-policy[name={}]", name), false) ||
        remove_if_present(session, kit::xpath("/profile/ras-user-group-list/ras-user-group[name={}]", name), false) ||
        remove_if_present(session, kit::xpath("/profile/address-group-list/address-group[name={}]",
                                              derived(name, "_mp")), false) ||
        remove_if_present(session, kit::xpath("/profile/address-group-list/address-group[name={}]",
                                              derived(name, "_mr")), false) ||
        remove_if_present(session, kit::xpath("/profile/interface-list/interface[name={}]", name), true))
        return -1;
    return 0;
}

int ikev1_delete(int session, const std::string &xpath, const std::string &name, bool in_update) {
    const std::string mu = derived(name, "_mu");
    std::vector<std::string> policies;
    {
        kit::built_xpath at = kit::xpath("/profile/abs-policy-list/abs-policy[muvpn-group={}]/name", name);
        if (!at) return -1;
        kit::selection nodes(kit::document(), *at);
        for (int i = 0; i < nodes.size(); ++i) {
            xmlChar *text = xmlNodeGetContent(nodes[i]);
            if (text != nullptr) policies.emplace_back(reinterpret_cast<const char *>(text));
            xmlFree(text);
        }
    }
    // The auth groups the policies' sources name, which the policies' own
    // delete keeps while an update runs.
    std::vector<std::string> sources;
    for (const std::string &policy : policies) {
        kit::built_xpath at = kit::xpath(
            "/profile/alias-list/alias[name=/profile/abs-policy-list/abs-policy[name={}]/from-alias-list/alias]"
            "/alias-member-list/alias-member/user",
            policy);
        if (!at) return -1;
        kit::selection nodes(kit::document(), *at);
        for (int i = 0; i < nodes.size(); ++i) {
            xmlChar *text = xmlNodeGetContent(nodes[i]);
            if (text != nullptr) sources.emplace_back(reinterpret_cast<const char *>(text));
            xmlFree(text);
        }
    }
    for (const std::string &policy : policies)
        if (remove_if_present(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", policy), false))
            return -1;
    for (const std::string &group : sources)
        if (remove_if_present(session, kit::xpath("/profile/auth-group-list/auth-group[name={} and property=16]", group),
                              true))
            return -1;
    const std::string domain =
        kit::first_text(kit::xpath("/profile/ras-user-group-list/ras-user-group[name={}]/auth-domain", mu)).value_or("");
    if (remove_if_present(session, kit::xpath("/profile/interface-list/interface[name={}]", name), true) ||
        remove_if_present(session, kit::xpath("/profile/ipsec-action-list/ipsec-action[name={}]", name), false) ||
        remove_if_present(session, kit::xpath("/profile/ipsec-proposal-list/ipsec-proposal[name={}]", mu), false) ||
        remove_if_present(session, kit::xpath("/profile/ike-action-list/ike-action[name={}]", mu), false) ||
        remove_if_present(session, kit::xpath("/profile/ike-policy-list/ike-policy[name={}]", mu), false))
        return -1;
    // The users' auth group of this membership and domain.
    {
        kit::built_xpath at = kit::xpath(
            "/profile/auth-group-list/auth-group[name!='IKEv2-Users' and name!='SSLVPN-Users' and name!='L2TP-Users']"
            "[auth-group-item/item[type=2 and membership-id={} and auth-domain={}]]/name",
            name, domain);
        std::optional<std::string> users = kit::first_text(at);
        if (users && remove_if_present(session, kit::xpath("/profile/auth-group-list/auth-group[name={}]", *users),
                                       true))
            return -1;
    }
    if (remove_if_present(session, kit::xpath("/profile/ras-user-group-list/ras-user-group[name={}]", mu), false) ||
        remove_if_present(session, kit::xpath("/profile/address-group-list/address-group[name={}]",
                                              derived(name, "_mp")), false) ||
        remove_if_present(session, kit::xpath("/profile/address-group-list/address-group[name={}]",
                                              derived(name, "_mr")), false))
        return -1;
    if (!in_update && auth_server_type(session, domain.substr(0, 63).c_str()) == 0 &&
        remove_if_present(session, kit::xpath("/profile/user-group-list/user-group[name={}]", name), true))
        return -1;
    if (kit::remove_direct(session, xpath) != 0) return -1;
    // The built-in pair lives as long as a mobile VPN object does.
    if (in_update || kit::exists(session, "/profile/abs-muvpn-list/abs-muvpn[1]")) return 0;
    for (const char *side : {"from", "to"}) {
        const std::string at = std::string("/profile/policy-list/policy[") + side + "-alias-list/alias='Any-MUVPN']/name";
        std::optional<std::string> policy = kit::first_text(kit::built_xpath(at));
        if (policy && remove_if_present(session, kit::xpath("/profile/policy-list/policy[name={}]", *policy), false))
            return -1;
    }
    return 0;
}

}  // namespace

namespace muvpn {

int objects_delete(int session, const std::string &xpath, bool in_update) {
    std::optional<std::string> name = kit::first_text(kit::built_xpath(xpath + "/name"));
    if (!name) return -1;
    return *name == kIkev2Name ? ikev2_delete(session, xpath, *name) : ikev1_delete(session, xpath, *name, in_update);
}

}  // namespace muvpn

char *abs_muvpn_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return fail(session, "empty Xpath"), nullptr;
    const std::string at = xpath;
    const bool entry_request = at.find("abs-muvpn-list/") != std::string::npos;
    // Nothing there is an answer of nothing: the address checks of other
    // objects read the list whether or not it is in the configuration.
    if (!kit::exists(session, at)) return nullptr;
    std::optional<kit::record_list<Abs_Muvpn_Type>> entries = kit::read_records<Abs_Muvpn_Type>(
        kit::built_xpath(entry_request ? at : at + "/abs-muvpn"), KIT_BINDING(abs_muvpn), "abs-muvpn");
    if (!entries) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to c structure(MUVPN-LIST GET)");
        return nullptr;
    }
    if (entries->empty()) return nullptr;
    keep_alive keep;
    std::string out;
    for (auto &entry : *entries) {
        if (!entry_convert(session, keep, entry->get())) {
            fail(session, "failed to convert muvpn to abs-muvpn");
            fail(session, "failed to convert muvpn-list to abs-muvpn-list");
            return nullptr;
        }
        std::optional<std::string> xml = entry->encode();
        if (!xml) {
            kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert c structure to xml string(%s)",
                       entry_request && entries->size() == 1 ? "MUVPN GET" : "MUVPN-LIST GET");
            return nullptr;
        }
        out += *xml;
    }
    if (entry_request && entries->size() == 1) return kit::answer(out);
    return kit::answer("<abs-muvpn-list>" + out + "</abs-muvpn-list>");
}

int abs_muvpn_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) return -1;
    if (!kit::exists(session, xpath)) {
        kit::error(session, kit::ERR_GENERAL, "no mobile VPN object at %s", kit::message_text(xpath, 256).c_str());
        return -1;
    }
    const bool in_update = kit::operation(session) == kit::OP_DELETE_IN_UPDATE;
    return muvpn::objects_delete(session, xpath, in_update);
}

}  // namespace objects

KIT_REGISTER(abs_muvpn_row,
             kit::register_object({"/profile/abs-muvpn-list", objects::abs_muvpn_add_cb, objects::abs_muvpn_get_cb,
                                   objects::abs_muvpn_delete_cb, objects::abs_muvpn_update_cb, nullptr}))
