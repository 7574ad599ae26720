// The aliases of a mobile-VPN policy that names no sources: the source side
// stands for the mobile-VPN group (its users' auth group, its virtual address
// pool), the destination side for the policy's allowed resources. Each side
// writes one address group and one alias named after the side, the source
// side also an auth group of that name.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/abs_muvpn_list.h"
#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/policy/abs_policy_model.h"

namespace objects {

namespace {

// The same property value goes on the alias, the address group and the auth group written here, so
// the objects derived from one policy side carry one common mark.
const int kDerivedProperty = 16;

// Alias member types.
enum { MEMBER_TYPE_TUPLE = 1 };

// The auth groups a mobile-VPN policy may stand for: any but the groups of
// the other remote-access VPNs.
const char *const kCallerAuthGroups =
    "/profile/auth-group-list/auth-group[name!='IKEv2-Users' and name!='SSLVPN-Users' and name!='L2TP-Users']";

using group_members = std::vector<Addr_Group_Member_Type_member *>;

// Gives a member with its kind and its address form set, or null when the allocation fails. The
// tag says which arm of the address union is in use, so the caller must fill exactly that arm;
// type and tag have to be chosen as a pair, such as 1 with a host address or 2 with a network.
Addr_Group_Member_Type_member *group_member_new(int type, int tag) {
    auto *m = kit::item_new<Addr_Group_Member_Type_member>(addr_group_member_entry_init);
    if (m != nullptr) {
        m->type = static_cast<uint8_t>(type);
        m->address.tag = static_cast<uint16_t>(tag);
    }
    return m;
}

// A whole number of at most two digits, 0..32: the prefix of a network text.
bool prefix_length(const char *text, uint16_t *out) {
    size_t n = std::strlen(text);
    if (n == 0 || n > 2) return false;
    for (size_t i = 0; i < n; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    // Two digits at most reach this point, so the value cannot exceed 99 and the conversion cannot
    // overflow. It reads decimal even with a leading zero: "08" is 8.
    int value = std::atoi(text);
    if (value > 32) return false;
    *out = static_cast<uint16_t>(value);  // the netmask values count the prefix bits
    return true;
}

// The address-group members of the allowed resources; `other` is set when a
// resource of another kind asks for the external catch-all member. -1 with
// the reason recorded.
int resource_members(int session, const Abs_Policy_Type *policy, group_members &out, bool *other) {
    // Counts every resource, including those that give no member, so that the error below names
    // the entry's 1-based place in the policy's own list.
    int position = 0;
    for (mgmt_list_node *n = policy->muvpn_allowed_resource_list._elemList.head; n != nullptr; n = n->next) {
        ++position;
        const auto *r = static_cast<const Muvpn_Allowed_Resource_Type *>(n->data);
        if (r->address.tag == MUVPN_ALLOWED_RESOURCE_TYPE_CHOICE_TAG_HOST_IP_ADDR) {
            Addr_Group_Member_Type_member *m = group_member_new(1,
                ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP_ADDR);
            if (m == nullptr) return -1;
            m->address.u.host_ip_addr = r->address.u.host_ip_addr;
            out.push_back(m);
        } else if (r->address.tag == MUVPN_ALLOWED_RESOURCE_TYPE_CHOICE_TAG_IP_NETWORK_ADDR) {
            std::string text = text_of(r->address.u.ip_network_addr);
            size_t slash = text.find('/');
            Addr_Group_Member_Type_member *m = group_member_new(2, ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK);
            if (m == nullptr) return -1;
            // The test for a missing slash must come first. npos + 1 wraps to 0, so without it the
            // whole text would be parsed as a prefix, and a bare "24" would pass as one.
            if (slash == std::string::npos ||
                !prefix_length(text.c_str() + slash + 1, &m->address.u.network.ip_mask)) {
                kit::error(session, kit::ERR_GENERAL,
                           "muvpn allowed resource %d is not an address with a prefix length", position);
                return -1;
            }
            if (!set_copy(m->address.u.network.ip_network_addr, text.substr(0, slash))) return -1;
            out.push_back(m);
        } else {
            *other = true;
        }
    }
    return 0;
}

// The address-group members of the group's virtual address pool. Each keeps
// its form, and its member kind is the one readers expect of that form.
int pool_members(const Abs_Muvpn_Type *muvpn, group_members &out) {
    // A group without the user-group block has no pool to read. That is a success with no members,
    // not an error, and the block must not be touched when its presence bit is off.
    if (!(muvpn->presence & ABS_MUVPN_TYPE_HAS_ABS_RAS_USER_GROUP)) return 0;
    for (mgmt_list_node *n = muvpn->abs_ras_user_group.virtual_address_list._elemList.head; n != nullptr;
         n = n->next) {
        const Muvpn_Virtual_Address_Type_choice &a = static_cast<const Muvpn_Virtual_Address_Type *>(n->data)->choice;
        // Stays null when the allocation in the chosen case fails; the one check after the switch
        // then handles that for all the forms. A new case must therefore assign `m` before it
        // breaks.
        Addr_Group_Member_Type_member *m = nullptr;
        switch (a.tag) {
        case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_HOST_IP_ADDR:
            if ((m = group_member_new(1,
                ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP_ADDR))) m->address.u.host_ip_addr = a.u.host_ip_addr;
            break;
        case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_RANGE:
            // Member kinds do not follow the order of the cases: host, network and range are 1, 2
            // and 3 for IPv4, and 5, 6 and 7 for IPv6. A range of either family keeps its two ends
            // and is not turned into networks.
            if ((m = group_member_new(3, ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE))) {
                m->address.u.range.start_ip_addr = a.u.range.start_ip_addr;
                m->address.u.range.end_ip_addr = a.u.range.end_ip_addr;
            }
            break;
        case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_NETWORK:
            if ((m = group_member_new(2, ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK))) {
                m->address.u.network.ip_network_addr = a.u.network.ip_network_addr;
                m->address.u.network.ip_mask = a.u.network.ip_mask;
            }
            break;
        case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_HOST_IP6_ADDR:
            if ((m = group_member_new(5, ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP6_ADDR)))
                m->address.u.host_ip6_addr = a.u.host_ip6_addr;
            break;
        case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_RANGE6:
            if ((m = group_member_new(7, ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE6))) {
                m->address.u.range6.start_ip6_addr = a.u.range6.start_ip6_addr;
                m->address.u.range6.end_ip6_addr = a.u.range6.end_ip6_addr;
            }
            break;
        case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_NETWORK6:
            if ((m = group_member_new(6, ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK6)))
                m->address.u.network6.ip6_network_addr = a.u.network6.ip6_network_addr;
            break;
        // `continue` goes on with the loop, past the null check below. A `break` here would arrive
        // there with `m` still null and make the whole call fail.
        default:
            continue;  // an entry without an address
        }
        if (m == nullptr) return -1;
        out.push_back(m);
    }
    return 0;
}

// Appends one user, address and interface triple to the alias. The member is linked into the list
// only after all three texts are copied, so a failed copy never leaves a half-filled tuple in the
// alias. False means the alias must not be written.
bool tuple_add(Alias_Type *alias, const char *user, const char *address, const char *interface) {
    auto *m = kit::item_new<Alias_Member_Type>(alias_member_init);
    if (m == nullptr) return false;
    m->type = MEMBER_TYPE_TUPLE;
    m->member.tag = ALIAS_MEMBER_TYPE_CHOICE_TAG_TUPLE;
    Alias_Member_Type_choice_group_1 &t = m->member.u.tuple;
    return set_copy(t.user, user) && set_copy(t.address, address) && set_copy(t.interface, interface) &&
           kit::list_append(alias_member_list_append, &alias->alias_member_list, m) > 0;
}

// The concrete auth group that stands for the mobile-VPN group in its auth
// domain: the first caller group holding the group as a user, else the first
// holding it as a member group.
std::optional<std::string> muvpn_auth_group_resolve(const char *group, const char *domain) {
    // The order of the keys is the order of preference. The second search runs only when the first
    // finds nothing in any group, so a group listed later that holds the name as a user wins over
    // an earlier one that has it as a member group.
    for (const char *key : {"user-id", "membership-id"}) {
        // The item must match both the name and the domain, as the same name may exist in several
        // domains. From the matching item the path climbs two levels, to the auth group itself,
        // and takes its name.
        const std::string pattern = std::string(kCallerAuthGroups) + "/auth-group-item/item[" + key +
                                    "={} and auth-domain={}]/../../name";
        if (std::optional<std::string> name = kit::first_text(kit::xpath(pattern.c_str(), group, domain)))
            return name;
    }
    return std::nullopt;
}

// Writes the auth group of a mobile-VPN source: its items name the auth
// groups of the policy's users, or the resolved group when the policy names
// no users. 0, or -1 with the reason recorded.
int muvpn_auth_group_write(int session, const std::string &name, const std::string &resolved,
                           const Abs_Policy_Type *policy) {
    std::vector<std::string> groups;
    // When the list is present, only its users count and `resolved` is not used, even if the list
    // is empty.
    if (policy->presence & ABS_POLICY_TYPE_HAS_MUVPN_USERS_LIST) {
        const std::string pattern = std::string(kCallerAuthGroups) +
                                    "/auth-group-item/item[type=1 and user-id={} and auth-domain={}]/../../name";
        // The set only answers whether a group was already taken; the vector keeps the order of
        // first appearance. Users found in groups A, B and A give the two items A and B.
        std::unordered_set<std::string> seen;
        int position = 0;
        for (mgmt_list_node *n = policy->muvpn_users_list._elemList.head; n != nullptr; n = n->next) {
            ++position;
            const auto *user = static_cast<const Muvpn_User_Type *>(n->data);
            // The lookup takes items of type 1 only, matched on the user's name and authentication
            // server together, and the first group found stands for the user. The user's own name
            // does not get into the new auth group.
            std::optional<std::string> group =
                kit::first_text(kit::xpath(pattern.c_str(), text_of(user->user), text_of(user->auth_server)));
            if (!group) {
                // Leaving the user out would silently deny it the policy.
                kit::error(session, kit::ERR_GENERAL, "no auth group holds muvpn user %d", position);
                return -1;
            }
            if (seen.insert(*group).second) groups.push_back(*group);
        }
    } else {
        groups.push_back(resolved);
    }

    kit::record<Auth_Group_Type> record(KIT_BINDING(auth_group), "auth-group");
    bool ok = record.valid() && set_copy(record->name, name);
    // `ok` carries the first failure out of the loop, so that the record setup, the item
    // allocation, the name copy and the append share one error exit, before anything is written.
    for (size_t i = 0; ok && i < groups.size(); ++i) {
        auto *item = kit::item_new<Auth_Group_Type_auth_group_item_item>(auth_group_item_entry_init);
        ok = item != nullptr;
        if (ok) {
            item->type = ITEM_GROUP;
            item->choice.tag = AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_TAG_AUTH_GROUP_NAME;
            ok = set_copy(item->choice.u.auth_group_name, groups[i]) &&
                 kit::list_append(auth_group_item_append, &record->auth_group_item, item) > 0;
        }
    }
    if (!ok) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(auth-group)");
        return -1;
    }
    record->property = kDerivedProperty;
    // The item list is flagged as present only when it has items; an empty `groups` leaves the
    // flag off.
    record->presence |= AUTH_GROUP_TYPE_HAS_PROPERTY | (groups.empty() ? 0 : AUTH_GROUP_TYPE_HAS_AUTH_GROUP_ITEM);
    std::optional<std::string> xml = record.encode();
    if (!xml) {
        kit::error(session, kit::ERR_BRIDGE_RECORD, "failed to convert c structure to xml string(auth-group)");
        return -1;
    }
    // Addressed by its own name, so an auth group already stored under this name is updated
    // instead of a second one being added.
    kit::built_xpath at = kit::xpath("/profile/auth-group-list/auth-group[name={}]", name);
    if (!at || kit::update_or_add(session, *at, *xml) != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to add auth user");
        return -1;
    }
    return 0;
}

}  // namespace

// Direction 0 is the source side; any other value is the destination. Everything is looked up,
// checked and built in memory first, so a policy with a missing group, a malformed resource or no
// matching auth group fails before the first write. The stored record is not used.
int abs_policy_muvpn_alias_add(int session, const std::string &alias_name, const Abs_Policy_Type *decoded,
                               const Abs_Policy_Type *, int direction) {
    const char *group = (decoded->presence & ABS_POLICY_TYPE_HAS_MUVPN_GROUP) ? text_of(decoded->muvpn_group) : "";
    std::optional<std::string> stored;
    // Without a group name the lookup is skipped and `stored` stays empty, so a policy that names
    // no group and one whose group does not exist end in the same error.
    if (*group != '\0') stored = kit::get(session, kit::xpath("/profile/abs-muvpn-list/abs-muvpn[name={}]", group));
    if (!stored) {
        kit::error(session, kit::ERR_GENERAL, "could not get related muvpn group");
        return -1;
    }
    kit::record<Abs_Muvpn_Type> muvpn(KIT_BINDING(abs_muvpn), "abs-muvpn");
    if (!muvpn.valid() || muvpn.decode(*stored) != 0) {
        kit::error(session, kit::ERR_BRIDGE_RECORD, "failed to convert xml string to C structure(abs-muvpn)");
        return -1;
    }

    kit::record<Alias_Type> alias(KIT_BINDING(alias), "alias");
    if (!alias.valid() || !set_copy(alias->name, alias_name)) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(alias)");
        return -1;
    }
    alias->property = kDerivedProperty;
    alias->presence |= ALIAS_TYPE_HAS_PROPERTY;
    const bool source = direction == 0;
    const char *name = alias_name.c_str();
    // The alias refers to the other objects by its own name. For alias A and group G, the source
    // tuple is user A, address A, interface G, and the destination tuple is Any, A, Any. The
    // address group, and for the source the auth group, must therefore be written under exactly
    // this name.
    if (!(source ? tuple_add(alias.get(), name, name, group) : tuple_add(alias.get(), "Any", name, "Any"))) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(alias)");
        return -1;
    }

    group_members members;
    if (source) {
        if (pool_members(muvpn.get(), members) != 0) {
            kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(address-group)");
            return -1;
        }
    } else {
        if (!(decoded->presence & ABS_POLICY_TYPE_HAS_MUVPN_ALLOWED_RESOURCE_LIST)) {
            kit::error(session, kit::ERR_GENERAL, "Failed to get muvpn allowed resource list in abs-policy");
            return -1;
        }
        // Set once however many resources are of another kind: one host and two such entries give
        // one address-group member and a single extra tuple, which matches any address on
        // Any-External.
        bool other = false;
        if (resource_members(session, decoded, members, &other) != 0) return -1;
        if (other && !tuple_add(alias.get(), "Any", "Any", "Any-External")) {
            kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(alias)");
            return -1;
        }
    }

    const Abs_Ras_User_Group_Type &users = muvpn->abs_ras_user_group;
    // The domain is read only when the user-group block is present; a missing block and an empty
    // domain both fall back to the local domain.
    const char *domain = (muvpn->presence & ABS_MUVPN_TYPE_HAS_ABS_RAS_USER_GROUP) ? text_of(users.auth_domain) : "";
    // Done for both sides, so the destination also fails when no auth group holds the mobile-VPN
    // group, though only the source passes the name on.
    std::optional<std::string> resolved = muvpn_auth_group_resolve(group, *domain != '\0' ? domain : kLocalDomain);
    if (!resolved) {
        kit::error(session, kit::ERR_GENERAL, "failed to create auth-user for MUVPN group policy");
        return -1;
    }

    // The objects the alias names are written before the alias, so that it does not enter the
    // configuration with references to groups that are not there yet.
    if (address_group_write(session, alias_name, members, kDerivedProperty, kit::ERR_BRIDGE_RECORD) != 0) return -1;
    if (source && muvpn_auth_group_write(session, alias_name, *resolved, decoded) != 0) return -1;
    // Encoded only now, when every tuple has been appended; a tuple added after this point would
    // not be in the text that is stored.
    std::optional<std::string> xml = alias.encode();
    if (!xml) {
        kit::error(session, kit::ERR_BRIDGE_RECORD, "failed to convert C structure to xml string(abs-muvpn)");
        return -1;
    }
    if (kit::add(session, "/profile/alias-list", *xml, -1) != 0) {
        kit::error(session, kit::ERR_GENERAL, "fialed to add alias for mvpn group policy");
        return -1;
    }
    return 0;
}

}  // namespace objects
