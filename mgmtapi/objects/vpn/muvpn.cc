/*
 * Builds the concrete configuration of one mobile VPN object and adds it to the profile lists,
 * stopping at the first failure. An add callback decodes the XML into one record and passes it to
 * objects_add, which first normalises and completes that record in place. The address groups,
 * proposal, user group, IKE and IPSec records, stored abstract form and firewall policies are then
 * written from it. Later steps read names and resources that earlier ones put into the record, and
 * most objects refer to others by name, so the order of the steps matters. The object's name
 * decides between an IKEv1 and an IKEv2 path.
 */
#include "mgmtapi/objects/vpn/muvpn.h"

#include <cstring>
#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/policy_list.h"
#include "mgmtapi/bindings/ras_user_group_list.h"
#include "mgmtapi/bindings/user_group_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/vpn_builders.h"

namespace objects {
namespace muvpn {

// objects_add compares the object's name with this exact text to choose the IKEv2 path; an object
// under another name is built with the IKEv1 steps.
const char *const kIkev2Name = "QV IKEv2 MVPN";
// Serves on the IKEv2 path as the auth group name, the membership id and the local user group
// name. The query in policy_objects_add spells the same text out in its XPath, so the two must
// change together.
const char *const kIkev2Users = "IKEv2-Users";
const char *const kIkev2Policy = "Allow IKEv2-Users";

// The suffix length goes to truncated_name so that the shortened base leaves room for the suffix:
// "Sales" with "_mu" gives "Sales_mu". An object and the references to it are both named through
// this function, so the same name and suffix must keep giving the same text.
std::string derived(const std::string &name, const char *suffix) {
    const int length = static_cast<int>(std::strlen(suffix));
    std::optional<std::string> base = truncated_name(name.c_str(), length);
    return base.value_or(name) + suffix;
}

namespace {

const char *const kGroupList = "/profile/address-group-list";
const char *const kAuthGroupList = "/profile/auth-group-list";
// true_false members: 0 is "true", 1 is "false".
const uint16_t kTrue = 0;
// Room kept after T in T-Any.k.from.
const int kPolicySuffixRoom = 11;

// These numbers go into a member's type and must agree with the choice tag set beside it. The IPv6
// kinds are the IPv4 ones plus 4: host 1 and 5, network 2 and 6, range 3 and 7.
enum { KIND_HOST = 1, KIND_NETWORK = 2, KIND_RANGE = 3, KIND_HOST6 = 5, KIND_NETWORK6 = 6, KIND_RANGE6 = 7 };

// Returns -1 so that a caller can record the reason and leave in one statement. The message passes
// through "%s", so a percent sign in it is not read as a format.
int fail(int session, const char *message) {
    kit::error(session, kit::ERR_GENERAL, "%s", message);
    return -1;
}
// Differs from fail only in the error code it records.
int fail4(int session, const char *message) {
    kit::error(session, kit::ERR_HANDLER_RECORD, "%s", message);
    return -1;
}

// An XPath that could not be built counts as not present, so the callers then go on to add the
// object.
bool present(int session, const kit::built_xpath &xpath) { return xpath && kit::exists(session, *xpath); }

// Gives nullptr when no member could be made; both member builders test for that before they write
// to it.
Addr_Group_Member_Type_member *member_new() {
    return kit::item_new<Addr_Group_Member_Type_member>(addr_group_member_entry_init);
}

// "A/n" split; false without a slash or with a length that is no number.
bool prefix_split(const char *text, std::string &address, int &length) {
    const char *slash = std::strrchr(text, '/');
    if (slash == nullptr || slash[1] == '\0' || std::strlen(slash + 1) > 3) return false;
    length = 0;
    for (const char *p = slash + 1; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        length = length * 10 + (*p - '0');
    }
    address.assign(text, static_cast<size_t>(slash - text));
    return true;
}

// The member of one resource, or nullptr for a resource that has none.
// `failed` is set when the heap is exhausted.
Addr_Group_Member_Type_member *resource_member(const Resource_Addr_Type &resource, bool &failed) {
    // A null result has two meanings, so the caller must read `failed`. A case that returns
    // nullptr itself means the resource is skipped; a case that breaks out of the switch means the
    // member could not be built.
    const Resource_Addr_Type_choice &c = resource.choice;
    Addr_Group_Member_Type_member *m = nullptr;
    std::string address;
    int length = 0;
    switch (c.tag) {
    case RESOURCE_ADDR_TYPE_CHOICE_TAG_HOST_IP_ADDR:
        if ((m = member_new()) == nullptr) break;
        m->type = KIND_HOST;
        m->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP_ADDR;
        m->address.u.host_ip_addr = c.u.host_ip_addr;
        return m;
    case RESOURCE_ADDR_TYPE_CHOICE_TAG_IP_NETWORK_ADDR:
        if (!prefix_split(text_of(c.u.ip_network_addr), address, length) || length > 32) return nullptr;
        if ((m = member_new()) == nullptr) break;
        m->type = KIND_NETWORK;
        m->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK;
        // The text differs from the resource's own because the prefix is cut off, so it needs a
        // copy that can fail; the cases that keep the text whole simply assign the field.
        if (!set_copy(m->address.u.network.ip_network_addr, address)) break;
        m->address.u.network.ip_mask = static_cast<uint16_t>(length);
        return m;
    case RESOURCE_ADDR_TYPE_CHOICE_TAG_HOST_IP6_ADDR:
        if ((m = member_new()) == nullptr) break;
        m->type = KIND_HOST6;
        m->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP6_ADDR;
        m->address.u.host_ip6_addr = c.u.host_ip6_addr;
        return m;
    case RESOURCE_ADDR_TYPE_CHOICE_TAG_IP6_NETWORK_ADDR:
        if (!prefix_split(text_of(c.u.ip6_network_addr), address, length)) return nullptr;
        if ((m = member_new()) == nullptr) break;
        // A /128 prefix covers a single address, so "2001:db8::1/128" becomes the host
        // "2001:db8::1". Other lengths become a network member that keeps the whole text, slash
        // included, as no separate mask is filled in for IPv6.
        if (length == 128) {
            m->type = KIND_HOST6;
            m->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP6_ADDR;
            if (!set_copy(m->address.u.host_ip6_addr, address)) break;
        } else {
            m->type = KIND_NETWORK6;
            m->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK6;
            m->address.u.network6.ip6_network_addr = c.u.ip6_network_addr;
        }
        return m;
    // An alias resource ends here and gives no member, which is why policy_objects_add has to name
    // the external alias in the policy itself.
    default: return nullptr;
    }
    // Reached only through a break, that is, when a member or its address text could not be made.
    failed = true;
    return nullptr;
}

// The member of one pool entry; an entry without a choice gives a member
// without a type, which the encoding refuses.
Addr_Group_Member_Type_member *pool_member(const Muvpn_Virtual_Address_Type &entry) {
    Addr_Group_Member_Type_member *m = member_new();
    if (m == nullptr) return nullptr;
    const Muvpn_Virtual_Address_Type_choice &c = entry.choice;
    // The choice is read only when its presence flag is set; otherwise the tag says nothing about
    // the entry.
    if (!(entry.presence & MUVPN_VIRTUAL_ADDRESS_TYPE_HAS_CHOICE)) return m;
    switch (c.tag) {
    case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_HOST_IP_ADDR:
        m->type = KIND_HOST;
        m->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP_ADDR;
        m->address.u.host_ip_addr = c.u.host_ip_addr;
        break;
    case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_RANGE:
        m->type = KIND_RANGE;
        m->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE;
        m->address.u.range.start_ip_addr = c.u.range.start_ip_addr;
        m->address.u.range.end_ip_addr = c.u.range.end_ip_addr;
        break;
    case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_NETWORK:
        m->type = KIND_NETWORK;
        m->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK;
        m->address.u.network.ip_network_addr = c.u.network.ip_network_addr;
        m->address.u.network.ip_mask = c.u.network.ip_mask;
        break;
    case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_HOST_IP6_ADDR:
        m->type = KIND_HOST6;
        m->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP6_ADDR;
        m->address.u.host_ip6_addr = c.u.host_ip6_addr;
        break;
    case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_RANGE6:
        m->type = KIND_RANGE6;
        m->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE6;
        m->address.u.range6.start_ip6_addr = c.u.range6.start_ip6_addr;
        m->address.u.range6.end_ip6_addr = c.u.range6.end_ip6_addr;
        break;
    case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_NETWORK6:
        m->type = KIND_NETWORK6;
        m->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK6;
        m->address.u.network6.ip6_network_addr = c.u.network6.ip6_network_addr;
        break;
    // An unknown tag also leaves the member without a type, as an entry without a choice does.
    default: break;
    }
    return m;
}

}  // namespace

// Builds one address group from either the virtual address pool or the resource list, as
// `from_pool` says. `skip_empty` affects the pool alone: with it, entries without a choice are
// passed over, and without it they become untyped members. The callers give property 0 to the
// "_mr" and "_mp" groups and 16 to the groups made for the policy.
std::optional<std::string> address_group_xml(const Abs_Muvpn_Type *abs, const std::string &name, int property,
                                             bool from_pool, bool skip_empty) {
    kit::record<Address_Group_Type> group(KIT_BINDING(address_group), "address-group");
    if (!group.valid() || !set_copy(group->name, name)) return std::nullopt;
    group->property = property;
    if (from_pool) {
        for (auto *entry : kit::items<Muvpn_Virtual_Address_Type>(abs->abs_ras_user_group.virtual_address_list._elemList)) {
            if (skip_empty && !(entry->presence & MUVPN_VIRTUAL_ADDRESS_TYPE_HAS_CHOICE)) continue;
            Addr_Group_Member_Type_member *m = pool_member(*entry);
            if (m == nullptr || kit::list_append(addr_group_member_append, &group->addr_group_member, m) <= 0)
                return std::nullopt;
        }
    } else {
        for (auto *resource : kit::items<Resource_Addr_Type>(abs->resource_addr_list._elemList)) {
            // Reset for each resource, so that a skipped one is not mistaken for a failure.
            bool failed = false;
            Addr_Group_Member_Type_member *m = resource_member(*resource, failed);
            if (failed) return std::nullopt;
            if (m != nullptr && kit::list_append(addr_group_member_append, &group->addr_group_member, m) <= 0)
                return std::nullopt;
        }
    }
    // Both flags are set whatever the loops appended, so a group whose resources all gave no
    // member is still encoded with its member list marked present.
    group->presence |= ADDRESS_GROUP_TYPE_HAS_PROPERTY | ADDRESS_GROUP_TYPE_HAS_ADDR_GROUP_MEMBER;
    return group.encode();
}

// Resources whose IPv4 network text holds ':' are IPv6 entries.
bool resources_normalise(Abs_Muvpn_Type *abs) {
    // The later steps go by the tag alone, so this has to run before them. "2001:db8::1" becomes
    // an IPv6 host, "2001:db8::1/128" a host without its prefix and "2001:db8::/32" an IPv6
    // network. An entry already tagged as something other than an IPv4 network is left alone.
    for (auto *resource : kit::items<Resource_Addr_Type>(abs->resource_addr_list._elemList)) {
        Resource_Addr_Type_choice &c = resource->choice;
        if (c.tag != RESOURCE_ADDR_TYPE_CHOICE_TAG_IP_NETWORK_ADDR) continue;
        const char *text = text_of(c.u.ip_network_addr);
        if (std::strchr(text, ':') == nullptr) continue;
        std::string address;
        int length = 0;
        // Taken before the tag changes, so the text is read through the field that the old tag
        // names and can then be put into the new one.
        mgmt_text original = c.u.ip_network_addr;
        if (std::strchr(text, '/') == nullptr) {
            c.tag = RESOURCE_ADDR_TYPE_CHOICE_TAG_HOST_IP6_ADDR;
            c.u.host_ip6_addr = original;
        } else if (prefix_split(text, address, length) && length == 128) {
            c.tag = RESOURCE_ADDR_TYPE_CHOICE_TAG_HOST_IP6_ADDR;
            // The field is reset so that set_copy starts from an empty text and not from what the
            // earlier choice held; `address` already has its own copy.
            c.u.host_ip6_addr = mgmt_text{};
            if (!set_copy(c.u.host_ip6_addr, address)) return false;
        } else {
            c.tag = RESOURCE_ADDR_TYPE_CHOICE_TAG_IP6_NETWORK_ADDR;
            c.u.ip6_network_addr = original;
        }
    }
    return true;
}

namespace {

// Compares the tag first and then the exact text. A tag other than the IPv4 network one reads the
// alias field, so only those two tags may be asked for.
bool resource_is(const Resource_Addr_Type &r, uint16_t tag, const char *text) {
    if (r.choice.tag != tag) return false;
    const mgmt_text &t = tag == RESOURCE_ADDR_TYPE_CHOICE_TAG_IP_NETWORK_ADDR ? r.choice.u.ip_network_addr
                                                                               : r.choice.u.alias_addr;
    return std::strcmp(text_of(t), text) == 0;
}

}  // namespace

// The default route among the resources: added when all traffic goes
// through the tunnel, removed (with the external alias) when not.
bool resources_default_route(Abs_Muvpn_Type *abs, bool with_external_alias, bool updating) {
    mgmt_list &list = abs->resource_addr_list._elemList;
    const uint16_t NET = RESOURCE_ADDR_TYPE_CHOICE_TAG_IP_NETWORK_ADDR, ALIAS = RESOURCE_ADDR_TYPE_CHOICE_TAG_ALIAS_ADDR;
    if (abs->all_traffic_thru_tunnel == kTrue) {
        // The route and the external alias are recognised under either tag, so an object that
        // already carries them in one form does not get a second entry in the other.
        bool has_route = false, has_external = false;
        for (auto *r : kit::items<Resource_Addr_Type>(list)) {
            has_route = has_route || resource_is(*r, NET, "0.0.0.0/0") || resource_is(*r, ALIAS, "0.0.0.0/0");
            has_external = has_external || resource_is(*r, NET, "Any-External") || resource_is(*r, ALIAS, "Any-External");
        }
        // Appends one resource to the end of the list; a false result makes the whole function
        // fail.
        auto append = [&](uint16_t tag, const char *text) {
            auto *r = kit::item_new<Resource_Addr_Type>(resource_addr_init);
            if (r == nullptr) return false;
            r->choice.tag = tag;
            if (!set_copy(tag == NET ? r->choice.u.ip_network_addr : r->choice.u.alias_addr, text)) return false;
            return kit::list_append(Resource_Addr_List_Type_append, &abs->resource_addr_list, r) > 0;
        };
        if (!has_route && !append(NET, "0.0.0.0/0")) return false;
        if (with_external_alias && !has_external && !append(ALIAS, "Any-External")) return false;
        return true;
    }
    // Unlink the entries of the route and the external alias.
    mgmt_list_node **link = &list.head;
    // Walking by the address of the link lets the head and an inner node be unlinked in the same
    // way. In A, B, C with B dropped, the link in A then points to C and is tested again before
    // moving on, so neighbouring matches are both removed.
    mgmt_list_node *last = nullptr;
    while (*link != nullptr) {
        auto *r = static_cast<Resource_Addr_Type *>((*link)->data);
        // The external alias stays only in an update that does not manage it. "Any-External"
        // stored under the network tag is stricter: it goes only when the caller manages the
        // alias. A node without data is never dropped.
        const bool external_alias = r != nullptr && (with_external_alias || !updating) && resource_is(*r, ALIAS, "Any-External");
        const bool drop = r != nullptr && (resource_is(*r, NET, "0.0.0.0/0") || resource_is(*r, ALIAS, "0.0.0.0/0") ||
                                           external_alias ||
                                           (with_external_alias && resource_is(*r, NET, "Any-External")));
        if (drop) {
            *link = (*link)->next;
            // The count must follow the unlinking because policy_objects_add reads it to decide
            // whether the object has resources at all.
            --list.count;
        } else {
            last = *link;
            link = &(*link)->next;
        }
    }
    // The old tail may have been unlinked. The last kept node takes its place, or null when
    // nothing was kept.
    list.tail = last;
    return true;
}

// The names the concrete objects of an IKEv1 object take from it.
bool derived_names_set(Abs_Muvpn_Type *abs) {
    // The names form a chain. For "Sales" the IPSec action is "Sales" and points to IKE policy
    // "Sales_mu", which points to IKE action "Sales_mu", which points to user group "Sales_mu".
    // Names the client sent for these records are overwritten, so the links cannot drift apart.
    const std::string name = text_of(abs->name), mu = derived(name, "_mu");
    // A field flagged as present but without text is given an empty string, so that it holds a
    // text when it is encoded.
    if ((abs->presence & ABS_MUVPN_TYPE_HAS_IPSEC_ACTION) && abs->ipsec_action.text == nullptr &&
        !set_copy(abs->ipsec_action, ""))
        return false;
    if (abs->presence & ABS_MUVPN_TYPE_HAS_ABS_IPSEC_ACTION) {
        Ipsec_Action_Type &a = abs->abs_ipsec_action;
        if (!set_copy(a.name, name)) return false;
        if (a.gateway.tag == IPSEC_ACTION_TYPE_GATEWAY_TAG_IKE_POLICY && !set_copy(a.gateway.u.ike_policy, mu))
            return false;
        // Only an action that lists no proposal gets the derived one; proposals the client named
        // stay as they are.
        if (!(a.presence & IPSEC_ACTION_TYPE_HAS_IPSEC_PROPOSAL) || a.ipsec_proposal._elemList.n == 0) {
            a.ipsec_proposal._elemList.n = 1;
            a.ipsec_proposal._elemList.elem[0] = mgmt_text{};
            if (!set_copy(a.ipsec_proposal._elemList.elem[0], mu)) return false;
            a.presence |= IPSEC_ACTION_TYPE_HAS_IPSEC_PROPOSAL;
        }
    }
    if ((abs->presence & ABS_MUVPN_TYPE_HAS_ABS_IPSEC_PROPOSAL) && !set_copy(abs->abs_ipsec_proposal.name, mu))
        return false;
    if (abs->presence & ABS_MUVPN_TYPE_HAS_ABS_IKE_ACTION) {
        if (!set_copy(abs->abs_ike_action.name, mu)) return false;
        // The reference to the user group is renamed only when the action carries one; it is not
        // added to an action without it.
        if ((abs->abs_ike_action.presence & IKE_ACTION_TYPE_HAS_RAS_USER_GROUP_NAME) &&
            !set_copy(abs->abs_ike_action.ras_user_group_name, mu))
            return false;
    }
    if (abs->presence & ABS_MUVPN_TYPE_HAS_ABS_IKE_POLICY) {
        if (!set_copy(abs->abs_ike_policy.name, mu) || !set_copy(abs->abs_ike_policy.ike_action, mu)) return false;
    }
    return true;
}

// The remote-access user group R of the object with its pool N_mp, as a
// record; -1 with the reason recorded.
int ras_user_group_build(int session, const Abs_Muvpn_Type *abs, const std::string &group_name, bool update,
                         Ras_User_Group_Type *group) {
    const Abs_Ras_User_Group_Type &from = abs->abs_ras_user_group;
    // The IKE version comes from the pool's own field here, not from the object's name as in
    // objects_add.
    const bool ikev2 = (from.presence & ABS_RAS_USER_GROUP_TYPE_HAS_IKE_VERSION) && from.ike_version == 2;
    // For IKEv1 the group name is the IKE action's name, which is empty when the object has no
    // such record, and an empty name is refused. The pool is referred to by its "_mp" name, which
    // must match the address group that ras_user_group_add writes.
    if (group_name.empty() || !set_copy(group->name, group_name) ||
        !set_copy(group->addr_grp_name, derived(text_of(abs->name), "_mp")) || !set_copy(group->description, ""))
        return -1;
    group->addr_mgmt = 1;
    group->expiry = from.expiry;
    group->global_idle_timeout = from.global_idle_timeout;
    group->property = 0;
    group->presence |= RAS_USER_GROUP_TYPE_HAS_DESCRIPTION | RAS_USER_GROUP_TYPE_HAS_PROPERTY;
    if (ikev2) {
        // IKEv2 takes its domains from the list, so a missing list and an empty one are refused
        // alike. IKEv1 requires the single domain field instead.
        if (!(from.presence & ABS_RAS_USER_GROUP_TYPE_HAS_AUTH_DOMAIN_LIST) || from.auth_domain_list._elemList.count == 0) {
            kit::error(session, kit::ERR_VALUE, "IKEv2 should not have empty auth_domain_list");
            return -1;
        }
        group->auth_domain = from.auth_domain;
        group->auth_domain_list = from.auth_domain_list;
        group->version = 2;
        // The EAP flag is set on adds too, but the client's method is copied only on an update; an
        // add encodes the value the new record started with.
        group->presence |= RAS_USER_GROUP_TYPE_HAS_AUTH_DOMAIN_LIST | RAS_USER_GROUP_TYPE_HAS_VERSION |
            RAS_USER_GROUP_TYPE_HAS_EAP_METHOD;
        if (update && (from.presence & ABS_RAS_USER_GROUP_TYPE_HAS_EAP_METHOD)) group->eap_method = from.eap_method;
    } else {
        if (!kit::has_text(from.auth_domain)) {
            kit::error(session, kit::ERR_VALUE, "IKEv1 should not have empty auth_domain");
            return -1;
        }
        group->auth_domain = from.auth_domain;
    }
    // Without a setting from the client, mode 1 is used. Only mode 2 goes on to copy the WINS,
    // domain name and DNS values below; other modes finish here, and servers sent with them are
    // ignored.
    group->dns_mgmt = (from.presence & ABS_RAS_USER_GROUP_TYPE_HAS_DNS_MGMT) ? from.dns_mgmt : 1;
    group->presence |= RAS_USER_GROUP_TYPE_HAS_DNS_MGMT;
    if (group->dns_mgmt != 2) return 0;
    if (from.presence & ABS_RAS_USER_GROUP_TYPE_HAS_WINS_SERVER_LIST) {
        if (from.wins_server_list.wins6_server.count > 0) {
            kit::refuse(session, 77, "IPv6 WINS is not supported; WINS requires an IPv4 address", {"WINS server"});
            // A value of its own instead of -1, so that the caller can report a DNS or WINS
            // refusal with a different message from a failed conversion.
            return kDnsRefused;
        }
        const auto w = kit::items<mgmt_text>(from.wins_server_list.wins_server);
        // The user group has two WINS fields, so a third server in the list is not used. A
        // presence flag is set only for a slot that was filled.
        if (w.size() > 0) { group->wins_ip = *w[0]; group->presence |= RAS_USER_GROUP_TYPE_HAS_WINS_IP; }
        if (w.size() > 1) { group->wins_ip2 = *w[1]; group->presence |= RAS_USER_GROUP_TYPE_HAS_WINS_IP2; }
    }
    if (from.presence & ABS_RAS_USER_GROUP_TYPE_HAS_DOMAIN_NAME) {
        group->domain_name = from.domain_name;
        group->presence |= RAS_USER_GROUP_TYPE_HAS_DOMAIN_NAME;
    }
    if (from.presence & ABS_RAS_USER_GROUP_TYPE_HAS_DNS_SERVER_LIST) {
        const auto d = kit::items<mgmt_text>(from.dns_server_list.dns_entry);
        const auto d6 = kit::items<mgmt_text>(from.dns_server_list.dns6_entry);
        // IPv4 and IPv6 servers are counted separately, so up to two of each are taken, in list
        // order.
        if (d.size() > 0) { group->dns_ip = *d[0]; group->presence |= RAS_USER_GROUP_TYPE_HAS_DNS_IP; }
        if (d.size() > 1) { group->dns_ip2 = *d[1]; group->presence |= RAS_USER_GROUP_TYPE_HAS_DNS_IP2; }
        if (d6.size() > 0) { group->dns_ip6 = *d6[0]; group->presence |= RAS_USER_GROUP_TYPE_HAS_DNS_IP6; }
        if (d6.size() > 1) { group->dns_ip6_2 = *d6[1]; group->presence |= RAS_USER_GROUP_TYPE_HAS_DNS_IP6_2; }
    }
    return 0;
}

namespace {

int ras_user_group_add(int session, const Abs_Muvpn_Type *abs, const std::string &group_name) {
    // Everything that can be refused in the group record is checked before the first write, so a
    // bad domain or WINS entry leaves no pool group behind.
    kit::record<Ras_User_Group_Type> group(KIT_BINDING(ras_user_group), "ras-user-group");
    const int built = group.valid() ? ras_user_group_build(session, abs, group_name, false, group.get()) : -1;
    // A refused DNS or WINS option is told as the update path tells it.
    if (built == kDnsRefused) return fail4(session, "failed to update dns options in ras-user-group(RAS-USER-GROUP ADD)");
    if (built != 0)
        return fail4(session, "failed to convert abs-ras-user-group to ras-user-group(RAS-USER-GROUP ADD)");
    // The pool group is written first because the user group names it as its address group. Pool
    // entries without a choice are skipped, not refused.
    std::optional<std::string> pool = address_group_xml(abs, derived(text_of(abs->name), "_mp"), 0, true);
    if (!pool) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert c structure to xml string(ADDRESS-GROUP ADD)");
        return fail4(session, "failed to add address group member(ADDRESS-GROUP ADD)");
    }
    if (kit::add_direct(session, kGroupList, *pool) != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to add address-group member(ADDRESS-GROUP ADD)");
        return fail4(session, "failed to add address group member(ADDRESS-GROUP ADD)");
    }
    kit::owned_doc tree = kit::encode_tree(group.get(), KIT_BINDING(ras_user_group), "ras-user-group");
    if (!tree) return fail4(session, "failed to convert c structure to xml string(RAS-USER-GROUP ADD)");
    // Ownership of the tree passes to the call, so it must not be used afterwards.
    if (kit::add_node_direct(session, "/profile/ras-user-group-list", std::move(tree)) != 0)
        return fail4(session, "failed to add ras-user-group member(RAS-USER-GROUP ADD)");
    return 0;
}

// Encodes a sub-record and adds it directly to its list, with the
// messages of its kind ("IKE-ACTION" ...).
int sub_record_add(int session, const void *record, const kit::binding_ops &ops, const char *tag, const char *list,
                   const char *kind, const char *what) {
    // `record` is untyped, so `ops` must be the binding of its real type. A failure records two
    // messages: for kind "IKE-ACTION" and what "ike-action", first "failed to add ike-action
    // member(IKE-ACTION ADD)" and then the general "failed to add ike-action member".
    kit::owned_doc tree = kit::encode_tree(record, ops, tag);
    if (!tree)
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert c structure to xml string(%s ADD)", kind);
    else if (kit::add_node_direct(session, list, std::move(tree)) != 0)
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to add %s member(%s ADD)", what, kind);
    else
        return 0;
    kit::error(session, kit::ERR_GENERAL, "failed to add %s member", what);
    return -1;
}

int ike2_shared_action_add(int session) {
    // Finding the shared action already there counts as success: a note is recorded and 0
    // returned, so the step can run again without adding a second one.
    if (present(session, kit::xpath("/profile/ike-action-list/ike-action[name={}]", kIkev2SharedActionName))) {
        kit::error(session, kit::ERR_INFO, "ike2_shared_action exists already");
        return 0;
    }
    kit::record<Ike_Action_Type> action(KIT_BINDING(ike_action), "ike-action");
    const char *why = nullptr;
    std::optional<std::string> xml;
    // Each step runs only if the ones before it succeeded, and `why` names the one that failed; a
    // null `why` after the chain means the action was added.
    if (!action.valid() || ike2_shared_action_get(session, action.get()) != 0)
        why = "get ike2_shared_action failed";
    else if (!(xml = action.encode()))
        why = "converting ike-action from c to xml failed";
    else if (kit::add(session, "/profile/ike-action-list", *xml) != 0)
        why = "adding ike-action failed";
    if (why == nullptr) return 0;
    kit::catalogue(session, 1, {why});
    return fail(session, "failed to add ike2_shared_action");
}

}  // namespace

// The stored form: the object's own settings only.
std::optional<std::string> stored_xml(const Abs_Muvpn_Type *abs) {
    // Works on a copy of the record, so clearing flags and fields here does not disturb the
    // caller's record, which policy_objects_add and the user group step still read afterwards.
    Abs_Muvpn_Type s = *abs;
    s.kelbryn_ip.cdata = 0;
    s.backup_kelbryn_ip.cdata = 0;
    // Both line settings are always marked present below, so a value the client did not send is
    // written as 0.
    if (!(abs->presence & ABS_MUVPN_TYPE_HAS_LINE_CONN_MODE)) s.line_conn_mode = 0;
    if (!(abs->presence & ABS_MUVPN_TYPE_HAS_LINE_INACTIVITY_TIMEOUT)) s.line_inactivity_timeout = 0;
    // Assigned, not or-ed: this drops the flags of the nested proposal, action, policy and user
    // group records, which are stored in lists of their own.
    s.presence = ABS_MUVPN_TYPE_HAS_IPSEC_ACTION | ABS_MUVPN_TYPE_HAS_LINE_CONN_MODE |
        ABS_MUVPN_TYPE_HAS_LINE_INACTIVITY_TIMEOUT;
    return kit::encode_record(&s, KIT_BINDING(abs_muvpn), "abs-muvpn");
}

namespace {

int interface_add(int session, const std::string &name) {
    // Builds an interface whose single item refers to the IPSec action. Both carry the object's
    // name, and the policy later uses that name as the interface of its From member.
    kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
    auto *item = kit::item_new<If_Item_List_Type_item>(if_item_init);
    if (!interface.valid() || item == nullptr || !set_copy(interface->name, name) ||
        !set_copy(interface->description, ""))
        return -1;
    interface->property = 0;
    // The item holds its kind twice, as a type and as the tag of its choice, and the two must
    // agree.
    item->item_type = IF_ITEM_CHOICE_TYPE_TAG_IPSEC_ACTION;
    item->choice.tag = IF_ITEM_CHOICE_TYPE_TAG_IPSEC_ACTION;
    if (!set_copy(item->choice.u.ipsec_action, name) ||
        kit::list_append(If_Item_List_Type_append, &interface->if_item_list, item) <= 0)
        return -1;
    interface->presence |= INTERFACE_TYPE_HAS_DESCRIPTION | INTERFACE_TYPE_HAS_PROPERTY |
        INTERFACE_TYPE_HAS_IF_ITEM_LIST;
    kit::owned_doc tree = kit::encode_tree(interface.get(), KIT_BINDING(interface), "interface");
    if (!tree) return -1;
    return kit::add_node_direct(session, "/profile/interface-list", std::move(tree));
}

int auth_group_write(int session, const std::string &name, int property, int type, const std::string &id,
                     const char *domain) {
    // Writes an auth group with exactly one item. For ITEM_GROUP, `id` is the name of another auth
    // group and `domain` is not used; for other types both go to auth_group_item_add.
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    if (!group.valid() || !set_copy(group->name, name) || !set_copy(group->description, "")) return -1;
    group->property = property;
    group->presence |= AUTH_GROUP_TYPE_HAS_DESCRIPTION | AUTH_GROUP_TYPE_HAS_PROPERTY;
    if (type == ITEM_GROUP) {
        auto *item = kit::item_new<Auth_Group_Type_auth_group_item_item>(auth_group_item_entry_init);
        if (item == nullptr) return -1;
        item->type = ITEM_GROUP;
        item->choice.tag = AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_TAG_AUTH_GROUP_NAME;
        if (!set_copy(item->choice.u.auth_group_name, id) ||
            kit::list_append(::auth_group_item_append, &group->auth_group_item, item) <= 0)
            return -1;
        group->presence |= AUTH_GROUP_TYPE_HAS_AUTH_GROUP_ITEM;
    } else if (!auth_group_item_add(group.get(), type, id.c_str(), domain)) {
        return -1;
    }
    std::optional<std::string> xml = group.encode();
    if (!xml) return -1;
    return kit::add_direct(session, kAuthGroupList, *xml);
}

// Gives nullptr for an empty list, which tuple_add takes as a failure.
Abs_Alias_Member_Type *last_member(Abs_Alias_Member_List_Type &list) {
    return list._elemList.tail ? static_cast<Abs_Alias_Member_Type *>(list._elemList.tail->data) : nullptr;
}

// A member user/interface/address appended to an abstract member list.
bool tuple_add(Abs_Alias_Member_List_Type &list, const std::string &user, const std::string &interface,
               const std::string &address) {
    // The user is appended first, and the entry now at the tail then has its interface and address
    // set. This relies on the new member being the last one in the list.
    if (user_member_list_add(&list, user.c_str()) != 0) return false;
    Abs_Alias_Member_Type *m = last_member(list);
    return m != nullptr && set_copy(m->u.tuple.interface, interface) && set_copy(m->u.tuple.address.u.address, address);
}

int policy_objects_add(int session, Abs_Muvpn_Type *abs, bool ikev2) {
    const std::string name = text_of(abs->name);
    if (abs->name.text == nullptr) return fail(session, "Null pointer of name when call get_truncate_name()");
    // The base is cut before "-Any" is added, so that the names unique_name makes from it still
    // have room for their number and ending.
    std::optional<std::string> cut = truncated_name(abs->name.text, kPolicySuffixRoom);
    if (!cut) return fail(session, "mgmtapi_get_truncated_name failed");
    const std::string t_any = *cut + "-Any";
    if (interface_add(session, name) != 0) return -1;

    std::string from_group, to_group, from_auth;
    if (!ikev2) {
        const bool resources = abs->resource_addr_list._elemList.count > 0;
        const bool pool = abs->abs_ras_user_group.virtual_address_list._elemList.count > 0;
        // An IKEv1 policy needs both ends, the pool and the resources. The refusal records no
        // reason of its own here; objects_add reports that the abs-policy could not be added.
        if (!resources || !pool) return -1;
        std::optional<std::string> n = unique_name(session, kGroupList, t_any.c_str(), "from");
        std::optional<std::string> xml;
        if (!n || !(xml = address_group_xml(abs, *n, 16, true)) || kit::add_direct(session, kGroupList, *xml) != 0)
            return -1;
        from_group = *n;
    }
    // The users' auth group: one that stands for this membership already
    // serves.
    const char *domain = text_of(abs->abs_ras_user_group.auth_domain);
    // The id that users must belong to: the fixed IKEv2 group, or the IKEv1 object's own name.
    const std::string membership = ikev2 ? kIkev2Users : name;
    // Looks for a group with an item for the same id and the same domain. The three fixed user
    // groups are left out by name, so their match is not reused. With no match, IKEv2 writes its
    // fixed name and IKEv1 a unique one.
    std::optional<std::string> users = kit::first_text(kit::xpath(
        "/profile/auth-group-list/auth-group[name!='IKEv2-Users' and name!='SSLVPN-Users' and name!='L2TP-Users']"
        "[auth-group-item/item[type=2 and membership-id={} and auth-domain={}]]/name",
        membership, domain));
    if (!users) {
        std::optional<std::string> n =
            ikev2 ? std::optional<std::string>(kIkev2Users) : unique_name(session, kAuthGroupList, name.c_str(), nullptr);
        if (!n || auth_group_write(session, *n, 0, ITEM_MEMBERSHIP, membership, domain) != 0) return -1;
        users = n;
    }
    if (!ikev2) {
        std::optional<std::string> n = unique_name(session, kAuthGroupList, t_any.c_str(), "from");
        // The policy gets an auth group of its own that contains the users' group, so the users'
        // group itself can serve other policies too.
        if (!n || auth_group_write(session, *n, 16, ITEM_GROUP, *users, "") != 0) return -1;
        from_auth = *n;
        std::optional<std::string> m = unique_name(session, kGroupList, t_any.c_str(), "to");
        std::optional<std::string> xml;
        // The To side comes from the resources, with the default route among them when all traffic
        // is tunnelled.
        if (!m || !(xml = address_group_xml(abs, *m, 16, false)) || kit::add_direct(session, kGroupList, *xml) != 0)
            return -1;
        to_group = *m;
    }

    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || abs_policy_defaults_set(policy.get(), ikev2 ? kIkev2Policy : t_any.c_str(), "Any") != 0 ||
        !set_copy(policy->description, "") || !set_copy(policy->policy_nat, ""))
        return -1;
    Abs_Policy_Type &p = *policy.get();
    p.presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_DESCRIPTION | ABS_POLICY_TYPE_HAS_POLICY_NAT |
        ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST | ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST |
        ABS_POLICY_TYPE_HAS_MUVPN_USERS_LIST | ABS_POLICY_TYPE_HAS_POLICY_LIST;
    p.settings.ips_monitor_enabled = kTrue;
    p.settings.presence |= SETTINGS_TYPE_HAS_TRAFFIC_MGMT | SETTINGS_TYPE_HAS_CONNECTION_RATE_ALARM;
    if (!set_copy(p.settings.traffic_mgmt, "") || !set_copy(p.settings.connection_rate_alarm, "")) return -1;
    if (ikev2) {
        // The IKEv2 policy lets the fixed user group reach "Any" from any interface and address;
        // it carries no group name and no resource list, unlike the IKEv1 one.
        if (!tuple_add(p.abs_from_alias_member_list, kIkev2Users, "Any", "Any") ||
            policy_member_list_add(&p.abs_to_alias_member_list, "Any") != 0)
            return -1;
    } else {
        uint16_t muvpn_type = 0;
        if (abs_policy_type_from_text("MUVPN", 5, &muvpn_type) != 0) return -1;
        p.type = muvpn_type;
        p.traffic_type = 5;
        // The From member joins three names made earlier: the wrapping auth group, the interface
        // named after the object and the pool group.
        if (!tuple_add(p.abs_from_alias_member_list, from_auth, name, from_group) ||
            !tuple_add(p.abs_to_alias_member_list, "Any", "Any", to_group))
            return -1;
        // The alias gives no address group member, so with all traffic tunnelled the external
        // interface is added as a second To member.
        if (abs->all_traffic_thru_tunnel == kTrue && !tuple_add(p.abs_to_alias_member_list, "Any", "Any-External", "Any"))
            return -1;
        if (!set_copy(p.muvpn_group, name)) return -1;
        p.presence |= ABS_POLICY_TYPE_HAS_MUVPN_GROUP | ABS_POLICY_TYPE_HAS_MUVPN_ALLOWED_RESOURCE_LIST;
        for (auto *r : kit::items<Resource_Addr_Type>(abs->resource_addr_list._elemList)) {
            auto *res = kit::item_new<Muvpn_Allowed_Resource_Type>(muvpn_allowed_resource_init);
            if (res == nullptr) return -1;
            switch (r->choice.tag) {
            case RESOURCE_ADDR_TYPE_CHOICE_TAG_HOST_IP_ADDR:
                res->address.tag = MUVPN_ALLOWED_RESOURCE_TYPE_CHOICE_TAG_HOST_IP_ADDR;
                res->address.u.host_ip_addr = r->choice.u.host_ip_addr;
                break;
            case RESOURCE_ADDR_TYPE_CHOICE_TAG_IP_NETWORK_ADDR:
                res->address.tag = MUVPN_ALLOWED_RESOURCE_TYPE_CHOICE_TAG_IP_NETWORK_ADDR;
                res->address.u.ip_network_addr = r->choice.u.ip_network_addr;
                break;
            case RESOURCE_ADDR_TYPE_CHOICE_TAG_ALIAS_ADDR:
                res->address.tag = MUVPN_ALLOWED_RESOURCE_TYPE_CHOICE_TAG_ALIAS_ADDR;
                res->address.u.alias_addr = r->choice.u.alias_addr;
                break;
            default: return -1;  // IPv6 resources have no place in the policy
            }
            if (kit::list_append(Muvpn_Allowed_Resource_List_Type_append, &p.muvpn_allowed_resource_list, res) <= 0)
                return -1;
        }
    }
    std::optional<std::string> xml = policy.encode();
    if (!xml) return -1;
    return kit::add(session, "/profile/abs-policy-list", *xml);
}

bool alias_append(mgmt_append_fn append, void *list, const char *alias) {
    auto *item = static_cast<mgmt_text *>(kit::heap_alloc(sizeof(mgmt_text)));
    return item != nullptr && set_copy(*item, alias) && kit::item_append(append, list, item) > 0;
}

// One of the built-in pair that handles the packets no mobile VPN policy
// takes, placed before the first concrete policy of the first abstract
// firewall policy that is not built-in (appended when there is none).
int unhandled_policy_add(int session, const char *name, const char *from, const char *to) {
    // The two policies differ only in name and direction, which come from the caller; the other
    // values are the same for both.
    kit::record<Policy_List_Type_policy> policy(KIT_BINDING(policy), "policy");
    if (!policy.valid()) return -1;
    Policy_List_Type_policy &p = *policy.get();
    if (!set_copy(p.name, name) || !set_copy(p.service, "Any") || !set_copy(p.description, "") ||
        !set_copy(p.proxy, "") || !set_copy(p.traffic_mgmt, "") || !set_copy(p.nat, "") || !set_copy(p.schedule, "") ||
        !set_copy(p.connection_rate_alarm, "") || !set_copy(p.alarm, "") ||
        !alias_append(policy_from_alias_list_append, &p.from_alias_list, from) ||
        !alias_append(policy_to_alias_list_append, &p.to_alias_list, to))
        return -1;
    // The same value that the query below tests for, so a policy written here is recognised as
    // built-in when a place is searched for.
    p.property = 32;
    p.firewall = 2;
    p.reject_action = 1;
    p.user_firewall = 0;
    p.connection_rate = 0;
    p.policy_sticky_timer = 0;
    p.using_global_sticky_setting = 1;
    p.enable = 1;
    p.log = 1;
    p.idle_timeout = 0;
    p.ips_monitor_enabled = 0;
    p.send_tcp_reset = 1;
    p.global_dnat = 0;
    p.global_1to1_nat = 0;
    p.qos_marking.marking_field = 0;
    p.qos_marking.marking_method.marking_type = 0;
    p.qos_marking.marking_method.value.tag = MARKING_VALUE_TAG_DSCP_VALUE;
    p.qos_marking.marking_method.value.u.dscp_value = 0;
    p.qos_marking.marking_method.presence |= QOS_MARKING_TYPE_MARKING_METHOD_HAS_VALUE;
    p.qos_marking.priority_method = 0;
    // The flags go with the values set above, zeros included. The optional members do not all fit
    // in one flag word, so the two global NAT settings are flagged in the second.
    p.presence |= POLICY_LIST_TYPE_POLICY_HAS_DESCRIPTION | POLICY_LIST_TYPE_POLICY_HAS_PROPERTY |
        POLICY_LIST_TYPE_POLICY_HAS_REJECT_ACTION | POLICY_LIST_TYPE_POLICY_HAS_PROXY |
        POLICY_LIST_TYPE_POLICY_HAS_TRAFFIC_MGMT | POLICY_LIST_TYPE_POLICY_HAS_NAT | POLICY_LIST_TYPE_POLICY_HAS_SCHEDULE |
        POLICY_LIST_TYPE_POLICY_HAS_POLICY_STICKY_TIMER | POLICY_LIST_TYPE_POLICY_HAS_CONNECTION_RATE |
        POLICY_LIST_TYPE_POLICY_HAS_CONNECTION_RATE_ALARM | POLICY_LIST_TYPE_POLICY_HAS_IDLE_TIMEOUT |
        POLICY_LIST_TYPE_POLICY_HAS_IPS_MONITOR_ENABLED | POLICY_LIST_TYPE_POLICY_HAS_ALARM |
        POLICY_LIST_TYPE_POLICY_HAS_SEND_TCP_RESET;
    p.presence2 |= POLICY_LIST_TYPE_POLICY_HAS2_GLOBAL_DNAT | POLICY_LIST_TYPE_POLICY_HAS2_GLOBAL_1TO1_NAT;
    std::optional<std::string> xml = policy.encode();
    if (!xml) return -1;
    // Yields the name of a concrete policy, read from the abstract policy's list, and not a
    // position.
    std::optional<std::string> first = kit::get_direct(
        session, "/profile/abs-policy-list/abs-policy[property!=32 and type='Firewall'][1]/policy-list/policy[1]/text()");
    if (first && !first->empty()) {
        kit::built_xpath before = kit::xpath("/profile/policy-list/policy[name={}]", *first);
        // The name is checked against the concrete list first; if no policy there has it, the new
        // one is appended as if no place had been found.
        if (before && kit::exists(session, *before)) return kit::insert(session, *before, *xml);
    }
    return kit::add_direct(session, "/profile/policy-list", *xml);
}

int unhandled_policies_add(int session) {
    // One policy with Any-MUVPN on its From side stands for the pair, so later IKEv1 objects add
    // nothing here.
    if (kit::exists(session, "/profile/policy-list/policy[from-alias-list/alias='Any-MUVPN']")) return 0;
    if (unhandled_policy_add(session, "Unhandled MUVPN Packet.in-00", "Any-MUVPN", "Any") != 0 ||
        unhandled_policy_add(session, "Unhandled MUVPN Packet.out-00", "Any", "Any-MUVPN") != 0)
        return fail(session, "failed to add the Unhandled MUVPN Packet policies");
    return 0;
}

// True when an authentication domain the pool names is the local kind.
bool local_domain_named(int session, const Abs_Ras_User_Group_Type &pool) {
    // The list decides alone when it is marked present, even if it is empty; the single domain
    // field is looked at only without it. A server type of 0 is the local kind.
    if (pool.presence & ABS_RAS_USER_GROUP_TYPE_HAS_AUTH_DOMAIN_LIST) {
        for (const mgmt_text *domain : kit::items<mgmt_text>(pool.auth_domain_list._elemList))
            if (auth_server_type(session, text_of(*domain)) == 0) return true;
        return false;
    }
    return auth_server_type(session, text_of(pool.auth_domain)) == 0;
}

}  // namespace

// Replaces the text in the field with its enciphered form and leaves it as it was when enciphering
// fails. Nothing here notices text that is already enciphered, so it must run only once for each
// field.
bool encipher(mgmt_text &field) {
    std::optional<std::string> stored = kit::password_crypt(text_of(field), kit::ENCIPHER);
    return stored && set_copy(field, *stored);
}

int objects_add(int session, Abs_Muvpn_Type *abs, bool updating) {
    const std::string name = text_of(abs->name);
    const bool ikev2 = name == kIkev2Name;
    // Must come first: the default route check, the address groups and the policy choose by the
    // resource tags corrected here.
    if (!resources_normalise(abs)) return -1;
    if (!ikev2 && !derived_names_set(abs)) return -1;
    if (ikev2 && abs->tunnel_auth.auth_method != 1) {
        kit::error(session, kit::ERR_VALUE, "IKEv2 requires certificate auth-method only");
        return -1;
    }
    // Done before the IKE policy is built, because the IKEv1 branch below copies the passphrase
    // into the key field as it stands and does not encipher it again.
    if (!encipher(abs->passphrase)) return fail(session, "failed to encipher the passphrase");
    abs->passphrase.cdata = 0;
    // Runs before the resource group is built, so that an added or removed default route shows in
    // that group and, later, in the policy.
    if (!resources_default_route(abs, updating && !ikev2)) return -1;

    // The "_mr" group holds the resources; the default address pair of the IPSec action refers to
    // it as the local side.
    std::optional<std::string> mr = address_group_xml(abs, derived(name, "_mr"), 0, false);
    if (!mr) return fail(session, "failed to convert local address object to xml");
    if (kit::add_direct(session, kGroupList, *mr) != 0) return fail(session, "failed to add local address");

    if ((abs->presence & ABS_MUVPN_TYPE_HAS_ABS_IPSEC_PROPOSAL) &&
        sub_record_add(session, &abs->abs_ipsec_proposal, KIT_BINDING(ipsec_proposal), "ipsec-proposal",
                       "/profile/ipsec-proposal-list", "IPSEC-PROPOSAL", "ipsec-proposal") != 0)
        return -1;
    if (abs->presence & ABS_MUVPN_TYPE_HAS_ABS_RAS_USER_GROUP) {
        // For IKEv1 this is the "_mu" name that derived_names_set gave the IKE action, so the
        // group matches the reference in that action, which is added just after.
        const std::string group = ikev2 ? name : text_of(abs->abs_ike_action.name);
        if (ras_user_group_add(session, abs, group) != 0) return fail(session, "failed to add ras-user-group member");
    }
    if (abs->presence & ABS_MUVPN_TYPE_HAS_ABS_IKE_ACTION) {
        Ike_Transform_Type &t = abs->abs_ike_action.ike_transform;
        // Touches only the first transform, and only when the list has one with data.
        if (t._elemList.head != nullptr && t._elemList.head->data != nullptr)
            static_cast<Ike_Transform_Type_member *>(t._elemList.head->data)->description.cdata = 0;
        if (sub_record_add(session, &abs->abs_ike_action, KIT_BINDING(ike_action), "ike-action",
                           "/profile/ike-action-list", "IKE-ACTION", "ike-action") != 0)
            return -1;
    }
    // Set here because stored_xml keeps this name, which links the stored object to its IPSec
    // action.
    if (!set_copy(abs->ipsec_action, name)) return -1;
    abs->presence |= ABS_MUVPN_TYPE_HAS_IPSEC_ACTION;
    if (ikev2) {
        // The shared action is added before the default gateway is created, and both come before
        // the object's own IKE policy.
        if (ike2_shared_action_add(session) != 0) return -1;
        if (default_ikev2_gateway_create(session) != 0) return fail(session, "failed to add default IKEv2 gateway");
    }
    if (abs->presence & ABS_MUVPN_TYPE_HAS_ABS_IKE_POLICY) {
        Ike_Policy_Type &g = abs->abs_ike_policy;
        if (!ikev2) {
            // IKEv1 uses the already enciphered passphrase as the key and replaces what the client
            // put there. IKEv2 keeps the client's own key and enciphers it, if it is present and
            // not empty.
            g.local_cert.psk = abs->passphrase;
            g.local_cert.presence |= IKE_POLICY_TYPE_LOCAL_CERT_HAS_PSK;
        } else if ((g.local_cert.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_PSK) && kit::has_text(g.local_cert.psk) &&
                   !encipher(g.local_cert.psk)) {
            return fail(session, "failed to encipher the psk of the ike-policy");
        }
        g.local_cert.psk.cdata = 0;
        g.local_cert.rsa_cert.cdata = 0;
        g.local_cert.dsa_cert.cdata = 0;
        g.local_cert.local_id_data.cdata = 0;
        g.presence |= IKE_POLICY_TYPE_HAS_ENABLED;
        if (sub_record_add(session, &g, KIT_BINDING(ike_policy), "ike-policy", "/profile/ike-policy-list",
                           "IKE-POLICY", "ike-policy") != 0)
            return -1;
    }
    if (abs->presence & ABS_MUVPN_TYPE_HAS_ABS_IPSEC_ACTION) {
        Ipsec_Action_Type &a = abs->abs_ipsec_action;
        a.presence |= IPSEC_ACTION_TYPE_HAS_ENABLED;
        // A client that gives no address pair gets one from the groups written above: for "Sales",
        // local "Sales_mr" and remote "Sales_mp", or an empty remote when the object has no user
        // group and so no pool.
        if (a.local_remote_pair_list._elemList.count == 0) {
            auto *pair = kit::item_new<Local_Remote_Pair_Type>(local_remote_pair_init);
            const bool pool = abs->presence & ABS_MUVPN_TYPE_HAS_ABS_RAS_USER_GROUP;
            if (pair == nullptr || !set_copy(pair->local_addr, derived(name, "_mr")) ||
                !set_copy(pair->remote_addr, pool ? derived(name, "_mp") : std::string()))
                return -1;
            pair->direction = 0;
            pair->presence |= LOCAL_REMOTE_PAIR_TYPE_HAS_DIRECTION;
            if (kit::list_append(local_remote_pair_list_append, &a.local_remote_pair_list, pair) <= 0) return -1;
            a.presence |= IPSEC_ACTION_TYPE_HAS_LOCAL_REMOTE_PAIR_LIST;
        } else if (auto *first = static_cast<Local_Remote_Pair_Type *>(a.local_remote_pair_list._elemList.head->data)) {
            first->nat.cdata = 0;
        }
        if (sub_record_add(session, &a, KIT_BINDING(ipsec_action), "ipsec-action", "/profile/ipsec-action-list",
                           "IPSEC-ACTION", "ipsec-action") != 0)
            return -1;
    }
    // Written after the records it refers to, and before the policies.
    std::optional<std::string> stored = stored_xml(abs);
    if (!stored || kit::add_direct(session, "/profile/abs-muvpn-list", *stored) != 0)
        return fail(session, "failed to add abs-muvpn");
    if (!ikev2 && unhandled_policies_add(session) != 0) return -1;
    // Needs the completed record: it reads the resources, the pool and the domain, and adds the
    // interface, the groups and the policy in that order.
    if (policy_objects_add(session, abs, ikev2) != 0) return fail(session, "failed to add abs-policy");

    if ((abs->presence & ABS_MUVPN_TYPE_HAS_ABS_RAS_USER_GROUP) && local_domain_named(session, abs->abs_ras_user_group)) {
        // Must be the id that policy_objects_add used for membership, so that local users put in
        // this group match the policy's auth group.
        const std::string users = ikev2 ? kIkev2Users : name;
        // An existing user group is kept, so members already in it are not touched.
        if (!present(session, kit::xpath("/profile/user-group-list/user-group[name={}]", users))) {
            kit::record<User_Group_Type> group(KIT_BINDING(user_group), "user-group");
            std::optional<std::string> xml;
            if (!group.valid() || !set_copy(group->name, users) || !(xml = group.encode()) ||
                kit::add_direct(session, "/profile/user-group-list", *xml) != 0) {
                kit::error(session, kit::ERR_GENERAL, "failed to add user %s", kit::message_text(users).c_str());
                return -1;
            }
        }
    }
    return 0;
}

}  // namespace muvpn

int abs_muvpn_add_cb(int session, const char *xml) {
    if (xml == nullptr) return -1;
    kit::record<Abs_Muvpn_Type> abs(KIT_BINDING(abs_muvpn), "abs-muvpn");
    // Input that does not decode is refused before anything is written to the profile.
    if (!abs.valid() || abs.decode(xml) != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to c structure(Abs-MUVPN ADD)");
        return -1;
    }
    // The `updating` argument is left to its declared default.
    return muvpn::objects_add(session, abs.get());
}

}  // namespace objects
