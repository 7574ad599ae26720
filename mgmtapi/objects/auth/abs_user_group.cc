/*
 * Keeps two stored records in step for each abstract user group: the user group with its members,
 * and an auth group that carries the login settings and enforcement options. Add and update write
 * the auth group before the user group, and delete removes the auth groups first, so that a
 * refusal there leaves the user group alone. Reads start from the user groups and fill in the
 * settings from the matching auth group. For a reserved VPN name, an update also rewrites the
 * local users held in the reserved auth group. Nothing here undoes the first write when the second
 * fails.
 */
#include "mgmtapi/objects/auth/abs_user_group.h"

#include <cstring>

#include "mgmtapi/bindings/abs_user_group_list.h"
#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/bindings/user_group_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/auth/abs_auth_group.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/services/text_reads.h"

namespace objects {

namespace {

const char *const kUserGroupList = "/profile/user-group-list";
const char *const kGroupList = "/profile/auth-group-list";
const char *const kPptpUsers = "PPTP-Users";
const char *const kSslvpnUsers = "SSLVPN-Users";
const char *const kIkev2Users = "IKEv2-Users";
const char *const kL2tpUsers = "L2TP-Users";
// Catalogue message numbers; the two in-use ones accompany refusals to delete a group a VPN
// depends on.
const int kReservedName = 596, kVpnGroupInUse = 591, kSslvpnGroupInUse = 597;

// WRITE_ADD makes the list if needed and adds a record; WRITE_REPLACE updates the record of the
// same name.
enum write_mode { WRITE_ADD = 1, WRITE_REPLACE = 2 };

bool decode_abs(int session, const std::string &xml, kit::record<Abs_User_Group_Type> &abs) {
    if (!abs.valid() || abs.decode(xml) != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to c structure");
        return false;
    }
    return true;
}

bool equals(const mgmt_text &field, const char *text) { return std::strcmp(text_of(field), text) == 0; }

// The login settings and enforcement options the fragment gives; those it
// lacks are removed.
void settings_to_group(const Abs_User_Group_Type *abs, Auth_Group_Type *group) {
    // On an update the group was read from the store and still carries its old settings. Without
    // clearing the bits first, a setting the fragment leaves out would survive.
    group->presence &= ~(AUTH_GROUP_TYPE_HAS_ENABLE_LOGIN_SETTING | AUTH_GROUP_TYPE_HAS_LOGIN_SETTING |
        AUTH_GROUP_TYPE_HAS_ENFORCEMENT_CHECK_OPTIONS);
    if (abs->presence & ABS_USER_GROUP_TYPE_HAS_ENABLE_LOGIN_SETTING) {
        group->enable_login_setting = abs->enable_login_setting;
        group->presence |= AUTH_GROUP_TYPE_HAS_ENABLE_LOGIN_SETTING;
    }
    if (abs->presence & ABS_USER_GROUP_TYPE_HAS_LOGIN_SETTING) {
        group->login_setting = abs->login_setting;
        group->presence |= AUTH_GROUP_TYPE_HAS_LOGIN_SETTING;
    }
    if (abs->presence & ABS_USER_GROUP_TYPE_HAS_ENFORCEMENT_CHECK_OPTIONS) {
        group->enforcement_check_options = abs->enforcement_check_options;
        group->presence |= AUTH_GROUP_TYPE_HAS_ENFORCEMENT_CHECK_OPTIONS;
    }
}

// The auth group that stands for the user group: the reserved group itself
// for a reserved name, else the group's own one-item group of the local
// domain.
std::optional<std::string> own_auth_group(int session, const char *name) {
    if (is_reserved_vpn_group(name)) {
        // A reserved group is looked up by its own name and must exist; an ordinary one is found
        // through the item that names it, whatever the auth group itself is called.
        if (!kit::exists(session, kit::xpath("/profile/auth-group-list/auth-group[name={}]", name)))
            return std::nullopt;
        return std::string(name);
    }
    return local_auth_group_name(session, ITEM_MEMBERSHIP, name);
}

// False covers three cases alike: no such group, no usable record, or stored text that does not
// decode.
bool read_auth_group(const std::string &name, kit::record<Auth_Group_Type> &group) {
    std::optional<std::string> stored =
        first_stored_xml(kit::xpath("/profile/auth-group-list/auth-group[name={}]", name));
    return stored && group.valid() && group.decode(*stored) == 0;
}

int auth_group_add(int session, const Abs_User_Group_Type *abs) {
    // PPTP-Users keeps its exact name because auth_groups_delete later looks for it under that
    // name. Other groups get a unique name derived from their own.
    std::optional<std::string> name =
        equals(abs->name, kPptpUsers)
            ? std::optional<std::string>(kPptpUsers)
            : unique_name_within(session, kGroupList, text_of(abs->name), AUTH_GROUP_NAME_LIMIT);
    if (!name) {
        kit::error(session, kit::ERR_GENERAL, "Failed to get unique name.");
        return -1;
    }
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    // This membership item in the local domain is the link between the two records: own_auth_group
    // searches for it on reads and updates, and auth_groups_delete does so for ordinary groups.
    if (!group.valid() || !set_copy(group->name, *name) ||
        !auth_group_item_add(group.get(), ITEM_MEMBERSHIP, text_of(abs->name), kLocalDomain))
        return -1;
    if (abs->presence & ABS_USER_GROUP_TYPE_HAS_DESCRIPTION) {
        group->description = abs->description;
        group->presence |= AUTH_GROUP_TYPE_HAS_DESCRIPTION;
    }
    // The auth group gets property 0 whatever property the user group has. That also makes it
    // visible as an entry of the abstract auth-group list.
    group->property = 0;
    group->presence |= AUTH_GROUP_TYPE_HAS_PROPERTY;
    settings_to_group(abs, group.get());
    return auth_group_add_first(session, group.get());
}

// Writes only what belongs to the user group. The login settings and enforcement options have no
// field here and go to the auth group instead.
int write_user_group(int session, const Abs_User_Group_Type *abs, write_mode mode) {
    kit::record<User_Group_Type> group(KIT_BINDING(user_group), "user-group");
    if (!group.valid()) return -1;
    group->name = abs->name;
    if (abs->presence & ABS_USER_GROUP_TYPE_HAS_DESCRIPTION) {
        group->description = abs->description;
        group->presence |= USER_GROUP_TYPE_HAS_DESCRIPTION;
    }
    if (abs->presence & ABS_USER_GROUP_TYPE_HAS_PROPERTY) {
        group->property = abs->property;
        group->presence |= USER_GROUP_TYPE_HAS_PROPERTY;
    }
    if (abs->presence & ABS_USER_GROUP_TYPE_HAS_MEMBER_LIST) {
        group->member_list._elemList = abs->member_list._elemList;
        group->presence |= USER_GROUP_TYPE_HAS_MEMBER_LIST;
    }
    std::optional<std::string> xml = group.encode();
    if (!xml) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(user-group)");
        return -1;
    }
    if (mode == WRITE_ADD)
        return list_ensure(session, kUserGroupList) == 0 ? kit::add_direct(session, kUserGroupList, *xml, -1) : -1;
    // The fragment's name picks the record to replace, so an update cannot rename a user group.
    kit::built_xpath target = kit::xpath("/profile/user-group-list/user-group[name={}]", text_of(abs->name));
    if (!target) {
        kit::error(session, kit::ERR_XPATH, "An XPath could not be built from its values");
        return -1;
    }
    return kit::update_direct(session, *target, *xml);
}

int user_group_to_abs(int session, const User_Group_Type *group, Abs_User_Group_Type *abs) {
    abs->name = group->name;
    if (group->presence & USER_GROUP_TYPE_HAS_PROPERTY) {
        abs->property = group->property;
        abs->presence |= ABS_USER_GROUP_TYPE_HAS_PROPERTY;
    }
    if (group->presence & USER_GROUP_TYPE_HAS_DESCRIPTION) {
        abs->description = group->description;
        abs->presence |= ABS_USER_GROUP_TYPE_HAS_DESCRIPTION;
    }
    if (group->presence & USER_GROUP_TYPE_HAS_MEMBER_LIST) {
        abs->member_list._elemList = group->member_list._elemList;
        abs->presence |= ABS_USER_GROUP_TYPE_HAS_MEMBER_LIST;
    }
    // A user group without an auth group is still answered: the message is reported, the settings
    // stay absent and the result is 0. One such group therefore does not spoil a read of the whole
    // list.
    std::optional<std::string> name = own_auth_group(session, text_of(group->name));
    if (!name) {
        kit::error(session, kit::ERR_GENERAL, "Kelbryn-DB group '%s' is not in the authorized users/groups list.",
                   kit::message_text(text_of(group->name), 128).c_str());
        return 0;
    }
    kit::record<Auth_Group_Type> auth(KIT_BINDING(auth_group), "auth-group");
    // An auth group that was found but cannot be read is a failure, and the get callback then
    // gives up the whole answer.
    if (!read_auth_group(*name, auth)) return -1;
    if (auth->presence & AUTH_GROUP_TYPE_HAS_ENABLE_LOGIN_SETTING) {
        abs->enable_login_setting = auth->enable_login_setting;
        abs->login_setting = auth->login_setting;
        abs->presence |= ABS_USER_GROUP_TYPE_HAS_ENABLE_LOGIN_SETTING | ABS_USER_GROUP_TYPE_HAS_LOGIN_SETTING;
    }
    if (auth->presence & AUTH_GROUP_TYPE_HAS_ENFORCEMENT_CHECK_OPTIONS) {
        abs->enforcement_check_options = auth->enforcement_check_options;
        abs->presence |= ABS_USER_GROUP_TYPE_HAS_ENFORCEMENT_CHECK_OPTIONS;
    }
    return 0;
}

// The reserved group's local user items become the group's members, in
// member order; its other items stay where they are.
int reserved_group_members_sync(int session, const Abs_User_Group_Type *abs) {
    const char *reserved = text_of(abs->name);
    kit::built_xpath xpath = kit::xpath("/profile/auth-group-list/auth-group[name={}]", reserved);
    std::optional<std::string> stored = first_stored_xml(xpath);
    // Reported as information only. The update callback looks for the same group next and refuses
    // there if it is missing.
    if (!stored) {
        kit::error(session, kit::ERR_INFO, "No auth-group %s\n", reserved);
        return 0;
    }
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    if (!group.valid() || group.decode(*stored) != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to convert auth-group-list xml to c");
        return -1;
    }
    // Collects the items to keep, in their present order. With stored items local user a, group g
    // and user b of another domain, and members c and a, the result is g, b, c, a.
    Auth_Group_Type_auth_group_item kept{};
    for (mgmt_list_node *node = group->auth_group_item._elemList.head; node != nullptr; node = node->next) {
        auto *item = static_cast<Auth_Group_Type_auth_group_item_item *>(node->data);
        // The order of the tests matters: the tags say which union member is set, so both are
        // checked before the domain is read from the item.
        bool local_user = item->type == ITEM_USER &&
            item->choice.tag == AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_TAG_GROUP_1 &&
                          item->choice.u.group_1.choice.tag == AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_GROUP_1_CHOICE_TAG_USER_ID &&
                          std::strcmp(auth_group_item_domain(*item), kLocalDomain) == 0;
        if (!local_user && kit::list_append(::auth_group_item_append, &kept, item) <= 0) return -1;
    }
    group->auth_group_item._elemList = kept._elemList;
    // Without a member list in the fragment no user is put back, so the reserved group ends up
    // without local users.
    if (abs->presence & ABS_USER_GROUP_TYPE_HAS_MEMBER_LIST) {
        for (mgmt_list_node *node = abs->member_list._elemList.head; node != nullptr; node = node->next)
            if (!auth_group_item_add(group.get(), ITEM_USER, text_of(*static_cast<const mgmt_text *>(node->data)),
                                     kLocalDomain))
                return -1;
    }
    // A group holds its item list only while it has items.
    if (group->auth_group_item._elemList.count == 0)
        group->presence &= ~AUTH_GROUP_TYPE_HAS_AUTH_GROUP_ITEM;
    else
        group->presence |= AUTH_GROUP_TYPE_HAS_AUTH_GROUP_ITEM;
    std::optional<std::string> xml = group.encode();
    if (!xml) {
        kit::error(session, kit::ERR_GENERAL, "failed to convert auth-group-list object to xml");
        return -1;
    }
    // Stores the whole group, settings included, as they were read. The update callback changes
    // the settings afterwards in a second update.
    if (kit::update(session, xpath, *xml) != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to update auth-group-list");
        return -1;
    }
    return 0;
}

// The names of the stored auth groups an XPath selects (their name nodes).
std::vector<std::string> selected_names(const kit::built_xpath &xpath) {
    // An XPath that could not be built, no document and no match all give an empty result; callers
    // cannot tell them apart.
    std::vector<std::string> names;
    if (!xpath || kit::document() == nullptr) return names;
    kit::selection nodes(kit::document(), *xpath);
    for (int i = 0; i < nodes.size(); ++i) {
        xmlChar *content = xmlNodeGetContent(nodes[i]);
        // Each name is copied before the libxml2 string is freed; a node without content gives an
        // empty name.
        names.emplace_back(content ? reinterpret_cast<const char *>(content) : "");
        xmlFree(content);
    }
    return names;
}

// Removes the auth groups of a user group before the group itself; -1
// when a VPN still uses a reserved group or a delete fails.
int auth_groups_delete(int session, const char *name) {
    // The names are gathered first and deleted in one loop at the end, so a refusal in any branch
    // comes before the first delete.
    std::vector<std::string> doomed;
    if (std::strcmp(name, kPptpUsers) == 0) {
        doomed = selected_names(kit::xpath("/profile/auth-group-list/auth-group[name={}]/name", kPptpUsers));
    } else if (std::strcmp(name, kSslvpnUsers) == 0) {
        // One enabled SSLVPN entry is enough to refuse the delete; disabled ones do not count.
        if (kit::exists(session, "/profile/sslvpn-list/sslvpn[enable=1]")) {
            kit::error(session, kit::ERR_GENERAL,
                       "SSLVPN-Usres will not be removed since it is the predefined mobile SSLVPN user group.");
            kit::catalogue(session, kSslvpnGroupInUse);
            return -1;
        }
        // Its numbered variants, not the reserved group itself.
        for (const std::string &found : selected_names(kit::xpath(
                 "/profile/auth-group-list/auth-group[starts-with(name, {}) and name!={}]/name",
                 std::string(kSslvpnUsers) + ".", kSslvpnUsers))) {
            const char *reserved = nullptr;
            // The XPath takes any name that starts with "SSLVPN-Users.". Only those that are
            // recognised as variants of this same reserved group are deleted.
            if (reserved_vpn_group_variant(found.c_str(), &reserved) && std::strcmp(reserved, kSslvpnUsers) == 0)
                doomed.push_back(found);
        }
    } else {
        // Here the mere presence of the entry refuses the delete, without looking at an enabled
        // flag as the SSLVPN and L2TP tests do.
        if (std::strcmp(name, kIkev2Users) == 0 &&
            kit::exists(session, "/profile/ras-user-group-list/ras-user-group[name='QV IKEv2 MVPN']")) {
            kit::error(session, kit::ERR_GENERAL,
                       "IKEv2-Users will not be removed since it is the predefined mobile IKEv2 user group.");
            kit::catalogue(session, kVpnGroupInUse, {"IKEv2", "IKEv2"});
            return -1;
        }
        if (std::strcmp(name, kL2tpUsers) == 0 && kit::exists(session, "/profile/l2tp-list/l2tp[enabled=1]")) {
            kit::error(session, kit::ERR_GENERAL,
                       "L2TP-Users will not be removed since it is the predefined mobile L2TP user group.");
            kit::catalogue(session, kVpnGroupInUse, {"L2TP", "L2TP"});
            return -1;
        }
        // Takes all auth groups that hold this user group as a member of the local domain, not
        // just the one own_auth_group would return, so that none is left naming a group that is
        // gone.
        doomed = local_auth_group_names(session, ITEM_MEMBERSHIP, name);
    }
    // The first failure stops the loop and makes the callback return before it removes the user
    // group.
    for (const std::string &group : doomed)
        if (auth_group_delete_named(session, group) != 0) return -1;
    return 0;
}

}  // namespace

int abs_user_group_add_cb(int session, const char *xml) {
    if (xml == nullptr) return -1;
    kit::record<Abs_User_Group_Type> abs(KIT_BINDING(abs_user_group), "abs-user-group");
    if (!decode_abs(session, xml, abs)) return -1;
    const char *name = text_of(abs->name);
    const char *reserved = nullptr;
    if (std::strcmp(name, kSslvpnUsers) == 0) {
        kit::error(session, kit::ERR_GENERAL, "SSLVPN-Users is a reserved name");
        kit::catalogue(session, kReservedName, {name});
        return -1;
    }
    // A name in this pattern is refused because auth groups so named are treated as variants of
    // the reserved group, for instance when SSLVPN-Users is deleted.
    if (reserved_vpn_group_variant(name, &reserved)) {
        kit::error(session, kit::ERR_GENERAL, "Auth group name %s matches reserved VPN group unique-name pattern",
                   kit::message_text(name, 128).c_str());
        kit::catalogue(session, kReservedName, {name});
        return -1;
    }
    // One user group of a name: a second would share the first's auth group
    // and go with it.
    if (name_taken(session, kUserGroupList, name))
        return name_taken_refusal(session, "abs-user-group", name, "a user group");
    // The auth group goes first: if it cannot be added, no user group is written that would lack
    // its settings.
    if (auth_group_add(session, abs.get()) != 0) return -1;
    return write_user_group(session, abs.get(), WRITE_ADD);
}

char *abs_user_group_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    // The user groups are read under the concrete path, so "/profile/abs-user-group-list" is asked
    // as "/profile/user-group-list".
    std::string concrete = without_abs(xpath);
    std::optional<std::string> text = kit::get(session, concrete);
    if (!text) return nullptr;
    // A path with a step below the list yields bare user-group elements, which are wrapped in a
    // list element so that one decoder serves both cases.
    const bool items = contains(concrete, "user-group-list/");
    kit::record<User_Group_List_Type> list(KIT_BINDING(user_group_list), "user-group-list");
    if (!list.valid() ||
        list.decode(items ? "<user-group-list>\n   " + *text + "\n</user-group-list>\n" : *text) != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(user-group-list)");
        return nullptr;
    }
    kit::record<Abs_User_Group_List_Type> answer(KIT_BINDING(abs_user_group_list), "abs-user-group-list");
    if (!answer.valid()) return nullptr;
    for (mgmt_list_node *node = list->_elemList.head; node != nullptr; node = node->next) {
        auto *abs = kit::item_new<Abs_User_Group_Type>(abs_user_group_init);
        // A single group that cannot be converted or appended makes the whole answer null.
        if (abs == nullptr || user_group_to_abs(session, static_cast<const User_Group_Type *>(node->data), abs) != 0 ||
            kit::list_append(abs_user_group_list_append, answer.get(), abs) <= 0)
            return nullptr;
    }
    std::optional<std::string> xml;
    // A path to one group is answered with the bare abs-user-group element, not a list of one. A
    // caller that decodes the answer as a single group needs that form.
    if (items && answer->_elemList.count == 1) {
        xml = kit::encode_record(answer->_elemList.head->data, KIT_BINDING(abs_user_group), "abs-user-group");
    } else {
        xml = answer.encode();
    }
    return xml ? text_dup(*xml) : nullptr;
}

int abs_user_group_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) return -1;
    // One group a call: the whole list reads as a list, which is no group,
    // so that no call empties the groups every membership is kept in.
    std::optional<std::string> text = kit::get(session, xpath);
    kit::record<Abs_User_Group_Type> abs(KIT_BINDING(abs_user_group), "abs-user-group");
    if (!text || !decode_abs(session, *text, abs)) {
        // decode_abs reports its own failure, so only a read that returned nothing needs a message
        // here.
        if (!text) kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to c structure");
        return -1;
    }
    // The auth groups go first, so a VPN still using the group stops the delete while the user
    // group and its members are intact. A fragment without a name skips this step.
    if (abs->name.text != nullptr && auth_groups_delete(session, text_of(abs->name)) != 0) return -1;
    // The caller's predicates are kept; only the path is turned into the concrete one.
    return kit::remove_direct(session, without_abs(xpath));
}

int abs_user_group_update_cb(int session, const char *xpath, const char *xml) {
    (void)xpath;
    // The caller's XPath plays no part in an update: the fragment's name selects both the auth
    // group and the user group.
    if (xml == nullptr) return -1;
    kit::record<Abs_User_Group_Type> abs(KIT_BINDING(abs_user_group), "abs-user-group");
    if (!decode_abs(session, xml, abs)) return -1;
    const char *name = text_of(abs->name);
    // Must come before the group is read below. The sync stores a new item list, and a copy read
    // earlier would write the old items back with the settings.
    if (is_reserved_vpn_group(name) && reserved_group_members_sync(session, abs.get()) != 0) return -1;
    std::optional<std::string> target = own_auth_group(session, name);
    if (!target) {
        kit::error(session, kit::ERR_GENERAL, "The auth group of user group %s is missing",
                   kit::message_text(name, 128).c_str());
        return -1;
    }
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    // Starts from the stored group so that its name, items and property survive; only the
    // description and the settings are laid over it.
    if (!read_auth_group(*target, group)) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to c structure");
        return -1;
    }
    // A description left out of the fragment keeps the stored text, whereas settings left out are
    // removed by settings_to_group.
    if (abs->presence & ABS_USER_GROUP_TYPE_HAS_DESCRIPTION) {
        group->description = abs->description;
        group->presence |= AUTH_GROUP_TYPE_HAS_DESCRIPTION;
    }
    settings_to_group(abs.get(), group.get());
    std::optional<std::string> encoded = group.encode();
    if (!encoded) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(auth-group)");
        return -1;
    }
    // Only after the auth group is updated does the user group follow; a failure here leaves the
    // user group record as it was.
    if (kit::update(session, kit::xpath("/profile/auth-group-list/auth-group[name={}]", *target), *encoded) != 0)
        return -1;
    return write_user_group(session, abs.get(), WRITE_REPLACE);
}

}  // namespace objects

// The callbacks are registered under the list's path, which serves both the list and its single
// groups; the last slot stays empty.
KIT_REGISTER(abs_user_group_row,
             kit::register_object({"/profile/abs-user-group-list", objects::abs_user_group_add_cb,
                                   objects::abs_user_group_get_cb, objects::abs_user_group_delete_cb,
                                   objects::abs_user_group_update_cb, nullptr}))
