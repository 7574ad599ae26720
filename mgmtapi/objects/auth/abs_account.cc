#include "mgmtapi/objects/auth/abs_account.h"

#include "mgmtapi/bindings/abs_account_list.h"
#include "mgmtapi/bindings/account_list.h"
#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/auth/abs_auth_group.h"
#include "mgmtapi/objects/names.h"

#include <cstring>

namespace objects {

namespace {

const char *const kAccountList = "/profile/account-list";
const char *const kGroupList = "/profile/auth-group-list";
const int kHiddenProperty = 32;

enum write_mode { WRITE_ADD = 1, WRITE_REPLACE = 2 };

bool decode_abs(int session, const std::string &xml, kit::record<Abs_Account_Type> &abs) {
    if (!abs.valid() || abs.decode(xml) != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to c structure");
        return false;
    }
    return true;
}

// Replaces a given password by its stored form; the password itself never
// reaches a message.
bool encode_password(int session, Abs_Account_Type *abs) {
    const char *given = text_of(abs->password);
    if (*given == '\0') return true;
    std::optional<std::string> encoded = kit::password_encode(session, given);
    if (!encoded) {
        kit::error(session, kit::ERR_GENERAL, "The password of account %s could not be encoded",
                   kit::message_text(text_of(abs->id), 128).c_str());
        return false;
    }
    return set_copy(abs->password, *encoded);
}

void login_settings_to_group(const Abs_Account_Type *abs, Auth_Group_Type *group) {
    group->presence &= ~(AUTH_GROUP_TYPE_HAS_ENABLE_LOGIN_SETTING | AUTH_GROUP_TYPE_HAS_LOGIN_SETTING);
    if (abs->presence & ABS_ACCOUNT_TYPE_HAS_ENABLE_LOGIN_SETTING) {
        group->enable_login_setting = abs->enable_login_setting;
        group->presence |= AUTH_GROUP_TYPE_HAS_ENABLE_LOGIN_SETTING;
    }
    if (abs->presence & ABS_ACCOUNT_TYPE_HAS_LOGIN_SETTING) {
        group->login_setting = abs->login_setting;
        group->presence |= AUTH_GROUP_TYPE_HAS_LOGIN_SETTING;
    }
}

// The account's auth group: first in the list, one item that makes the
// account a user of the local domain.
int auth_group_add(int session, const Abs_Account_Type *abs) {
    std::optional<std::string> name = unique_name_within(session, kGroupList, text_of(abs->id), AUTH_GROUP_NAME_LIMIT);
    if (!name) {
        kit::error(session, kit::ERR_GENERAL, "Failed to get unique name.");
        return -1;
    }
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    if (!group.valid() || !set_copy(group->name, *name) ||
        !auth_group_item_add(group.get(), ITEM_USER, text_of(abs->id), kLocalDomain))
        return -1;
    if (abs->presence & ABS_ACCOUNT_TYPE_HAS_DESCRIPTION) {
        group->description = abs->description;
        group->presence |= AUTH_GROUP_TYPE_HAS_DESCRIPTION;
    }
    group->property = ((abs->presence & ABS_ACCOUNT_TYPE_HAS_PROPERTY) &&
        abs->property == kHiddenProperty) ? kHiddenProperty : 0;
    group->presence |= AUTH_GROUP_TYPE_HAS_PROPERTY;
    login_settings_to_group(abs, group.get());
    return auth_group_add_first(session, group.get());
}

int write_account(int session, const Abs_Account_Type *abs, write_mode mode) {
    kit::record<Account_Type> account(KIT_BINDING(account), "account");
    if (!account.valid()) return -1;
    account->id = abs->id;
    if (abs->presence & ABS_ACCOUNT_TYPE_HAS_DESCRIPTION) {
        account->description = abs->description;
        account->presence |= ACCOUNT_TYPE_HAS_DESCRIPTION;
    }
    if (abs->presence & ABS_ACCOUNT_TYPE_HAS_PROPERTY) {
        account->property = abs->property;
        account->presence |= ACCOUNT_TYPE_HAS_PROPERTY;
    }
    account->password = abs->password;
    account->idle_timeout = abs->idle_timeout;
    account->session_timeout = abs->session_timeout;
    account->role_list._elemList.n = abs->role_list._elemList.n;
    for (uint32_t i = 0; i < abs->role_list._elemList.n && i < 5; ++i)
        account->role_list._elemList.elem[i] = abs->role_list._elemList.elem[i];
    std::optional<std::string> xml = account.encode();
    if (!xml) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(account)");
        return -1;
    }
    if (mode == WRITE_ADD)
        return list_ensure(session, kAccountList) == 0 ? kit::add_direct(session, kAccountList, *xml, -1) : -1;
    kit::built_xpath target = kit::xpath("/profile/account-list/account[id={}]", text_of(abs->id));
    if (!target) {
        kit::error(session, kit::ERR_XPATH, "An XPath could not be built from its values");
        return -1;
    }
    return kit::update_direct(session, *target, *xml);
}

bool account_taken(int session, const char *id) {
    return kit::exists(session, kit::xpath("/profile/account-list/account[id={}]", id));
}

int account_to_abs_account(int session, const Account_Type *account, Abs_Account_Type *abs) {
    abs->id = account->id;
    abs->password = account->password;
    abs->idle_timeout = account->idle_timeout;
    abs->session_timeout = account->session_timeout;
    abs->role_list._elemList.n = account->role_list._elemList.n;
    for (uint32_t i = 0; i < account->role_list._elemList.n && i < 5; ++i)
        abs->role_list._elemList.elem[i] = account->role_list._elemList.elem[i];
    if (account->presence & ACCOUNT_TYPE_HAS_PROPERTY) {
        abs->property = account->property;
        abs->presence |= ABS_ACCOUNT_TYPE_HAS_PROPERTY;
    }
    if (account->presence & ACCOUNT_TYPE_HAS_DESCRIPTION) {
        abs->description = account->description;
        abs->presence |= ABS_ACCOUNT_TYPE_HAS_DESCRIPTION;
    }
    std::optional<std::string> name = local_auth_group_name(session, ITEM_USER, text_of(account->id));
    if (!name) {
        kit::error(session, kit::ERR_GENERAL, "Kelbryn-DB user '%s' is not in the authorized users/groups list.",
                   kit::message_text(text_of(account->id), 128).c_str());
        return 0;
    }
    std::optional<std::string> stored =
        first_stored_xml(kit::xpath("/profile/auth-group-list/auth-group[name={}]", *name));
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    if (!stored || !group.valid() || group.decode(*stored) != 0) {
        kit::error(session, kit::ERR_GENERAL, "XML to auth-group-list C object conversion failed");
        return -1;
    }
    if (group->presence & AUTH_GROUP_TYPE_HAS_ENABLE_LOGIN_SETTING) {
        abs->enable_login_setting = group->enable_login_setting;
        abs->login_setting = group->login_setting;
        abs->presence |= ABS_ACCOUNT_TYPE_HAS_ENABLE_LOGIN_SETTING | ABS_ACCOUNT_TYPE_HAS_LOGIN_SETTING;
    }
    return 0;
}

}  // namespace

int abs_account_add_cb(int session, const char *xml) {
    if (xml == nullptr) return -1;
    kit::record<Abs_Account_Type> abs(KIT_BINDING(abs_account), "abs-account");
    if (!decode_abs(session, xml, abs)) return -1;
    // One account of an id: a second would make its delete remove both.
    // Accounts are keyed by id, which the name index does not hold: one
    // lookup by path.
    if (account_taken(session, text_of(abs->id)))
        return name_taken_refusal(session, "abs-account", text_of(abs->id), "an account");
    if (!encode_password(session, abs.get())) return -1;
    if (auth_group_add(session, abs.get()) != 0) return -1;
    return write_account(session, abs.get(), WRITE_ADD);
}

char *abs_account_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) {
        kit::error(session, kit::ERR_XPATH, "wrong xpath(abs-account)");
        return nullptr;
    }
    std::string concrete = without_abs(xpath);
    std::optional<std::string> text = kit::get(session, concrete);
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "could not get xml string(abs-account)");
        return nullptr;
    }
    const bool items = contains(concrete, "account-list/");
    kit::record<Account_List_Type> list(KIT_BINDING(account_list), "account-list");
    if (!list.valid() || list.decode(items ? "<account-list>\n   " + *text + "\n</account-list>\n" : *text) != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(account-list)");
        return nullptr;
    }
    kit::record<Abs_Account_List_Type> answer(KIT_BINDING(abs_account_list), "abs-account-list");
    if (!answer.valid()) return nullptr;
    for (mgmt_list_node *node = list->_elemList.head; node != nullptr; node = node->next) {
        const auto *account = static_cast<const Account_Type *>(node->data);
        // Built-in accounts are not the caller's.
        if (account->property == kHiddenProperty) continue;
        auto *abs = kit::item_new<Abs_Account_Type>(abs_account_init);
        if (abs == nullptr) return nullptr;
        // An account whose auth group cannot be read is left out, and named.
        if (account_to_abs_account(session, account, abs) != 0) {
            kit::error(session, kit::ERR_INFO, "account '%s' cannot be read as an abstract account",
                       kit::message_text(text_of(account->id), 128).c_str());
            continue;
        }
        if (kit::list_append(abs_account_list_append, answer.get(), abs) <= 0) return nullptr;
    }
    if (answer->_elemList.count == 0) return nullptr;
    std::optional<std::string> xml;
    if (items && answer->_elemList.count == 1) {
        xml = kit::encode_record(answer->_elemList.head->data, KIT_BINDING(abs_account), "abs-account");
    } else {
        xml = answer.encode();
    }
    return xml ? text_dup(*xml) : nullptr;
}

int abs_account_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) return -1;
    // The entry as the reads answer it.
    std::optional<std::string> text = kit::get(session, xpath);
    // The whole list without accounts: nothing to delete.
    if (!text && std::strcmp(xpath, "/profile/abs-account-list") == 0 &&
        kit::count(session, "/profile/account-list/account") == 0)
        return 0;
    // The whole list: each account it answers goes as its own delete would.
    if (text && kit::root_name(text->c_str()) == "abs-account-list") {
        kit::record<Abs_Account_List_Type> list(KIT_BINDING(abs_account_list), "abs-account-list");
        if (!list.valid() || list.decode(*text) != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to c structure");
            return -1;
        }
        for (const Abs_Account_Type *account : kit::items<Abs_Account_Type>(list->_elemList)) {
            kit::built_xpath one = kit::xpath("/profile/abs-account-list/abs-account[id={}]", text_of(account->id));
            if (!one || abs_account_delete_cb(session, one->c_str()) != 0) return -1;
        }
        return 0;
    }
    kit::record<Abs_Account_Type> abs(KIT_BINDING(abs_account), "abs-account");
    if (!text || !decode_abs(session, *text, abs)) {
        if (!text) kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to c structure");
        return -1;
    }
    if (kit::remove(session, without_abs(xpath)) != 0) return -1;
    // The account's own auth groups go with it; groups that list it among
    // others stay.
    for (const std::string &name : local_auth_group_names(session, ITEM_USER, text_of(abs->id)))
        if (auth_group_delete_named(session, name) != 0) return -1;
    return 0;
}

int abs_account_update_cb(int session, const char *xpath, const char *xml) {
    if (xpath == nullptr || xml == nullptr) return -1;
    kit::record<Abs_Account_Type> abs(KIT_BINDING(abs_account), "abs-account");
    if (!decode_abs(session, xml, abs)) return -1;
    // The stored password as the read answers it: given back unchanged (an
    // account read and written back), it is kept, never encoded again.
    std::optional<std::string> stored_password;
    if (std::optional<std::string> current = kit::get(session, xpath)) {
        kit::record<Abs_Account_Type> stored(KIT_BINDING(abs_account), "abs-account");
        if (stored.valid() && stored.decode(*current) == 0) {
            stored_password = text_of(stored->password);
            // A rename onto another account's id would overwrite that account.
            if (std::strcmp(text_of(stored->id), text_of(abs->id)) != 0 && account_taken(session, text_of(abs->id)))
                return name_taken_refusal(session, "abs-account", text_of(abs->id), "an account");
        }
    }
    if (*text_of(abs->password) != '\0' && !(stored_password && *stored_password == text_of(abs->password))) {
        if (!encode_password(session, abs.get())) return -1;
    } else if (*text_of(abs->password) == '\0') {
        // No password given: the stored one stays as it is.
        if (!stored_password) {
            kit::error(session, kit::ERR_GENERAL, "Failed to get account");
            return -1;
        }
        if (!set_copy(abs->password, *stored_password)) {
            kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(account)");
            return -1;
        }
    }
    std::optional<std::string> name = local_auth_group_name(session, ITEM_USER, text_of(abs->id));
    if (!name) {
        if (auth_group_add(session, abs.get()) != 0) return -1;
        return write_account(session, abs.get(), WRITE_REPLACE);
    }
    kit::built_xpath group_xpath = kit::xpath("/profile/auth-group-list/auth-group[name={}]", *name);
    std::optional<std::string> stored = first_stored_xml(group_xpath);
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    if (!stored || !group.valid() || group.decode(*stored) != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to c structure");
        return -1;
    }
    if (abs->presence & ABS_ACCOUNT_TYPE_HAS_DESCRIPTION) {
        group->description = abs->description;
        group->presence |= AUTH_GROUP_TYPE_HAS_DESCRIPTION;
    }
    login_settings_to_group(abs.get(), group.get());
    std::optional<std::string> encoded = group.encode();
    if (!encoded) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(auth-group)");
        return -1;
    }
    if (kit::update(session, group_xpath, *encoded) != 0) return -1;
    return write_account(session, abs.get(), WRITE_REPLACE);
}

}  // namespace objects

KIT_REGISTER(abs_account_row,
             kit::register_object({"/profile/abs-account-list", objects::abs_account_add_cb, objects::abs_account_get_cb,
                                   objects::abs_account_delete_cb, objects::abs_account_update_cb, nullptr}))
