// The abstract PPTP settings: one element offered at
// "/profile/system-parameters/abs-pptp" and never stored. Its update spreads
// it over the concrete settings block, the users' remote-access group and
// pool, the users' auth and user groups and the service's policy; its read
// builds it back from them.
#include <cstdint>
#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/abs_pptp.h"
#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/bindings/pptp.h"
#include "mgmtapi/bindings/ras_user_group_list.h"
#include "mgmtapi/bindings/user_group_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/services/vpn_builders.h"

namespace objects {

namespace {

const char *const kSettings = "/profile/system-parameters/pptp";
const char *const kUsers = "PPTP-Users";
const char *const kPool = "PPTP-Users_pool";
const char *const kPolicy = "Quorvane PPTP";
const char *const kService = "PPTP";
const char *const kAppliance = "Kelbryn";
const char *const kAny = "Any";

const char *const kRasGroupList = "/profile/ras-user-group-list";
const char *const kAuthGroupList = "/profile/auth-group-list";
const char *const kUserGroupList = "/profile/user-group-list";

// true_false members: 0 is "true", 1 is "false".
const uint16_t kFalse = 1;
// Group member kinds.
enum { KIND_HOST = 1, KIND_RANGE = 3 };

kit::built_xpath ras_group_at(const char *name) {
    return kit::xpath("/profile/ras-user-group-list/ras-user-group[name={}]", name);
}
kit::built_xpath address_group_at(const char *name) {
    return kit::xpath("/profile/address-group-list/address-group[name={}]", name);
}
kit::built_xpath auth_group_at() { return kit::xpath("/profile/auth-group-list/auth-group[name={}]", kUsers); }
kit::built_xpath user_group_at() { return kit::xpath("/profile/user-group-list/user-group[name={}]", kUsers); }
kit::built_xpath policy_at() { return kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kPolicy); }

// ---- Reading back -------------------------------------------------------------

// The pool's members as the abstract address list; false for a member of
// another kind or an exhausted heap.
bool pool_to_abs(const Address_Group_Type *group, Abs_Pptp_Addr_List_Type &out) {
    for (const auto *from : kit::items<const Addr_Group_Member_Type_member>(group->addr_group_member._elemList)) {
        auto *to = kit::item_new<Abs_Pptp_Addr_List_Type_abs_pptp_addr>(abs_pptp_addr_init);
        if (to == nullptr) return false;
        if (from->type == KIND_HOST && from->address.tag == ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP_ADDR) {
            to->tag = ABS_PPTP_ADDR_LIST_TYPE_ABS_PPTP_ADDR_TAG_HOST_IP_ADDR;
            to->u.host_ip_addr = from->address.u.host_ip_addr;
        } else if (from->type == KIND_RANGE && from->address.tag == ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE) {
            to->tag = ABS_PPTP_ADDR_LIST_TYPE_ABS_PPTP_ADDR_TAG_RANGE;
            to->u.range.start_ip_addr = from->address.u.range.start_ip_addr;
            to->u.range.end_ip_addr = from->address.u.range.end_ip_addr;
        } else {
            return false;
        }
        if (kit::list_append(Abs_Pptp_Addr_List_Type_append, &out, to) <= 0) return false;
    }
    return true;
}

// ---- Writing ------------------------------------------------------------------

// The users' remote-access group takes the mobile group's domain and timeouts.
int ras_group_write(int session, const Abs_Pptp_Type_abs_pptp_mobile_group &mobile) {
    std::optional<std::string> stored = kit::get_direct(session, kRasGroupList);
    if (!stored) return -1;
    kit::record<Ras_User_Group_List_Type> groups(KIT_BINDING(ras_user_group_list), "ras-user-group-list");
    if (!groups.valid() || groups.decode(*stored) != 0) return -1;
    Ras_User_Group_Type *users = nullptr;
    for (auto *group : kit::items<Ras_User_Group_Type>(groups->_elemList))
        if (std::string(text_of(group->name)) == kUsers) {
            users = group;
            break;
        }
    const char *const update_failed = "update ras-user-group[name='PPTP-Users'] failed\n";
    if (users == nullptr) return kit::fail(session, update_failed);
    users->expiry = mobile.xauth_session_timeout;
    users->global_idle_timeout = mobile.xauth_idle_timeout;
    users->auth_domain = mobile.auth_domain;
    std::optional<std::string> xml = kit::encode_record(users, KIT_BINDING(ras_user_group), "ras-user-group");
    if (!xml) return kit::fail(session, "convert xml failed from Ras_User_Group_Type structure\n");
    if (kit::update_direct(session, *ras_group_at(kUsers), *xml) != 0) return kit::fail(session, update_failed);
    return 0;
}

// Every member of the users' pool replaced by the given addresses; the
// group's other elements stay.
int pool_write(int session, const Abs_Pptp_Addr_List_Type &addresses) {
    kit::built_xpath at = address_group_at(kPool);
    std::optional<std::string> stored = kit::get_direct(session, at);
    if (!stored) return -1;
    kit::record<Address_Group_Type> group(KIT_BINDING(address_group), "address-group");
    if (!group.valid() || group.decode(*stored) != 0) return -1;
    group->addr_group_member._elemList = mgmt_list{};
    for (const auto *from : kit::items<const Abs_Pptp_Addr_List_Type_abs_pptp_addr>(addresses._elemList)) {
        auto *to = kit::item_new<Addr_Group_Member_Type_member>(addr_group_member_entry_init);
        if (to == nullptr) return -1;
        if (from->tag == ABS_PPTP_ADDR_LIST_TYPE_ABS_PPTP_ADDR_TAG_HOST_IP_ADDR) {
            to->type = KIND_HOST;
            to->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP_ADDR;
            to->address.u.host_ip_addr = from->u.host_ip_addr;
        } else if (from->tag == ABS_PPTP_ADDR_LIST_TYPE_ABS_PPTP_ADDR_TAG_RANGE) {
            to->type = KIND_RANGE;
            to->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE;
            to->address.u.range.start_ip_addr = from->u.range.start_ip_addr;
            to->address.u.range.end_ip_addr = from->u.range.end_ip_addr;
        } else {
            return -1;
        }
        if (kit::list_append(addr_group_member_append, &group->addr_group_member, to) <= 0) return -1;
    }
    group->presence |= ADDRESS_GROUP_TYPE_HAS_ADDR_GROUP_MEMBER;
    std::optional<std::string> xml = group.encode();
    if (!xml) return -1;
    return kit::update_direct(session, *at, *xml);
}

// The users' auth group. On: the stored one takes the mobile group's domain
// on its user and group items (without a mobile group it stays as stored),
// or a new one holding the users' group is added. Off: it goes, as a plain
// delete.
int auth_group_write(int session, bool on, const Abs_Pptp_Type *abs) {
    const bool mobile = (abs->presence & ABS_PPTP_TYPE_HAS_ABS_PPTP_MOBILE_GROUP) != 0;
    const char *domain = text_of(abs->abs_pptp_mobile_group.auth_domain);
    kit::built_xpath at = auth_group_at();
    std::optional<std::string> stored = kit::get_direct(session, at);
    if (!on) return stored ? vpn_auth_group_delete(session, kUsers) : 0;
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    if (!group.valid()) return -1;
    if (stored) {
        if (!mobile) return 0;
        if (group.decode(*stored) != 0) return kit::fail(session, "convert to c structure failed\n");
        for (auto *item : kit::items<Auth_Group_Type_auth_group_item_item>(group->auth_group_item._elemList))
            if (item->type == ITEM_MEMBERSHIP && item->choice.tag == AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_TAG_GROUP_1 &&
                !set_copy(item->choice.u.group_1.auth_domain, domain))
                return -1;
        std::optional<std::string> xml = group.encode();
        if (!xml) return kit::fail(session, "convert c structure failed\n");
        return kit::update_direct(session, *at, *xml);
    }
    if (!set_copy(group->name, kUsers) || !set_copy(group->description, "") ||
        !auth_group_item_add(group.get(), ITEM_MEMBERSHIP, kUsers, domain))
        return -1;
    group->property = 0;
    group->presence |= AUTH_GROUP_TYPE_HAS_DESCRIPTION | AUTH_GROUP_TYPE_HAS_PROPERTY;
    std::optional<std::string> xml = group.encode();
    if (!xml) return kit::fail(session, "convert c structure failed\n");
    return kit::add_direct(session, kAuthGroupList, *xml, -1);
}

// The service's policy: from anywhere to the appliance, allowing PPTP.
bool policy_build(Abs_Policy_Type *policy) {
    if (abs_policy_defaults_set(policy, kPolicy, kService) != 0) return false;
    Settings_Type &s = policy->settings;
    s.apply_one_to_one_nat_rules = kFalse;
    s.apply_dnat_global = kFalse;
    s.apply_dnat_all_traffic = kFalse;
    if (!set_copy(policy->description, "") || !set_copy(policy->policy_nat, "") || !set_copy(s.traffic_mgmt, "") ||
        !set_copy(s.connection_rate_alarm, ""))
        return false;
    policy->presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_DESCRIPTION |
                        ABS_POLICY_TYPE_HAS_POLICY_NAT | ABS_POLICY_TYPE_HAS_POLICY_LIST |
                        ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST | ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    s.presence |= SETTINGS_TYPE_HAS_TRAFFIC_MGMT | SETTINGS_TYPE_HAS_CONNECTION_RATE_ALARM;
    return policy_member_list_add(&policy->abs_from_alias_member_list, kAny) == 0 &&
           policy_member_list_add(&policy->abs_to_alias_member_list, kAppliance) == 0;
}

// On: the policy is written (its own handler updates or creates it). Off:
// the stored one goes through its handler.
int policy_write(int session, bool on) {
    kit::built_xpath at = policy_at();
    if (!at) return -1;
    if (!on) return kit::exists(session, *at) ? kit::remove(session, at) : 0;
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || !policy_build(policy.get())) return -1;
    std::optional<std::string> xml = policy.encode();
    if (!xml) return kit::fail(session, "convert xml failed from c struct");
    return kit::update_or_add(session, *at, *xml);
}

// On: the users' group is added when missing. Off: it goes when stored.
int user_group_write(int session, bool on) {
    kit::built_xpath at = user_group_at();
    if (!at) return -1;
    const bool stored = kit::exists(session, *at);
    if (!on) return stored ? kit::remove_direct(session, at) : 0;
    if (stored) return 0;
    kit::record<User_Group_Type> group(KIT_BINDING(user_group), "user-group");
    if (!group.valid() || !set_copy(group->name, kUsers) || !set_copy(group->description, "")) return -1;
    group->presence |= USER_GROUP_TYPE_HAS_DESCRIPTION;
    std::optional<std::string> xml = group.encode();
    if (!xml) return -1;
    return kit::add_direct(session, kUserGroupList, *xml, -1);
}

// ---- Callbacks ----------------------------------------------------------------

char *abs_pptp_get_cb(int session, const char *) {
    std::optional<std::string> stored = kit::get(session, kSettings);
    if (!stored) return nullptr;
    kit::record<Pptp_Type> settings(KIT_BINDING(pptp), "pptp");
    kit::record<Abs_Pptp_Type> abs(KIT_BINDING(abs_pptp), "abs-pptp");
    if (!settings.valid() || !abs.valid() || settings.decode(*stored) != 0) return nullptr;
    abs->pptp_enabled = settings->pptp_enabled;
    abs->pptp_mppe_encryption_option = settings->pptp_mppe_encryption_option;
    if (settings->presence & PPTP_TYPE_HAS_PPTP_MTU) abs->pptp_mtu = settings->pptp_mtu;
    if (settings->presence & PPTP_TYPE_HAS_PPTP_MRU) abs->pptp_mru = settings->pptp_mru;

    std::optional<std::string> ras = kit::get(session, ras_group_at(text_of(settings->pptp_ras_user_group)));
    if (!ras) return nullptr;
    kit::record<Ras_User_Group_Type> users(KIT_BINDING(ras_user_group), "ras-user-group");
    if (!users.valid() || users.decode(*ras) != 0) return nullptr;
    Abs_Pptp_Type_abs_pptp_mobile_group &mobile = abs->abs_pptp_mobile_group;
    mobile.auth_domain = users->auth_domain;
    mobile.xauth_session_timeout = users->expiry;
    mobile.xauth_idle_timeout = users->global_idle_timeout;
    abs->presence |= ABS_PPTP_TYPE_HAS_ABS_PPTP_MOBILE_GROUP;

    std::optional<std::string> pool = kit::get(session, address_group_at(text_of(users->addr_grp_name)));
    if (!pool) return nullptr;
    kit::record<Address_Group_Type> group(KIT_BINDING(address_group), "address-group");
    if (!group.valid() || group.decode(*pool) != 0) return nullptr;
    if (group->addr_group_member._elemList.count > 0) {
        if (!pool_to_abs(group.get(), abs->abs_pptp_addr_list)) return nullptr;
        abs->presence |= ABS_PPTP_TYPE_HAS_ABS_PPTP_ADDR_LIST;
    }
    std::optional<std::string> xml = abs.encode();
    return xml ? kit::answer(*xml) : nullptr;
}

int abs_pptp_update_cb(int session, const char *xpath, const char *xml) {
    if (xpath == nullptr || xml == nullptr) return -1;
    kit::record<Abs_Pptp_Type> abs(KIT_BINDING(abs_pptp), "abs-pptp");
    if (!abs.valid() || abs.decode(xml) != 0) return -1;
    kit::record<Pptp_Type> settings(KIT_BINDING(pptp), "pptp");
    if (!settings.valid() || !set_copy(settings->pptp_ras_user_group, kUsers)) return -1;
    settings->pptp_enabled = abs->pptp_enabled;
    settings->pptp_mppe_encryption_option = abs->pptp_mppe_encryption_option;
    settings->pptp_mtu = abs->pptp_mtu;
    settings->pptp_mru = abs->pptp_mru;
    settings->presence |= PPTP_TYPE_HAS_PPTP_RAS_USER_GROUP | PPTP_TYPE_HAS_PPTP_MTU | PPTP_TYPE_HAS_PPTP_MRU;

    // The pool is rewritten only along with the mobile group.
    if (abs->presence & ABS_PPTP_TYPE_HAS_ABS_PPTP_MOBILE_GROUP) {
        if (ras_group_write(session, abs->abs_pptp_mobile_group) != 0) return -1;
        if ((abs->presence & ABS_PPTP_TYPE_HAS_ABS_PPTP_ADDR_LIST) &&
            pool_write(session, abs->abs_pptp_addr_list) != 0)
            return kit::fail(session, "failed handing address group");
    }

    const bool on = abs->pptp_enabled != 0;
    if (auth_group_write(session, on, abs.get()) != 0) return kit::fail(session, "failed handing auth group");
    if (policy_write(session, on) != 0) return kit::fail(session, "failed handing abs policy");
    if (user_group_write(session, on) != 0) return kit::fail(session, "failed handing user group");

    std::optional<std::string> concrete = settings.encode();
    if (!concrete) return -1;
    if (kit::update_direct(session, kSettings, *concrete) != 0) return kit::fail(session, "pptp update failed\n");
    return 0;
}

}  // namespace

}  // namespace objects

KIT_REGISTER(abs_pptp_row, kit::register_object({"/profile/system-parameters/abs-pptp", nullptr,
                                                  objects::abs_pptp_get_cb, nullptr, objects::abs_pptp_update_cb,
                                                  nullptr}))
