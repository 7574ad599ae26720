// Accounts: an account cannot go while a user group lists it, nor while its
// authorized group is still used by the reserved VPN groups, by the mobile
// VPN users of an abstract policy or by an alias.
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/account_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/ref_check.h"
#include "mgmtapi/services/text_reads.h"

namespace validators {

namespace {

const ref_check_row kGroupMembers[] = {
    {"id", "/profile/user-group-list/user-group/member-list[member={}]", "Account"},
};

// The values of the nodes an XPath selects, in document order.
std::vector<std::string> selected_texts(const kit::built_xpath &xpath) {
    std::vector<std::string> out;
    if (!xpath) return out;
    kit::selection nodes(kit::document(), *xpath);
    for (int i = 0; i < nodes.size(); ++i) out.push_back(svc::node_text(nodes[i]));
    return out;
}

std::string joined(const std::vector<std::string> &texts) {
    std::string out;
    for (const std::string &text : texts) out += (out.empty() ? "" : ", ") + text;
    return out;
}

int refuse_in_use(int session, const std::string &id, const std::string &users) {
    return kit::refuse(session, 478, "Authorized user group %s cannot be deleted because it is used by %s",
                       {kit::message_text(id), kit::message_text(users)});
}

int account_delete_check(int session, const char *xpath) {
    std::optional<std::string> stored = kit::get_direct(session, xpath);
    if (!stored) {
        kit::error(session, kit::ERR_VALUE, "Account doesn't exist.");
        return 0;
    }
    if (ref_check_in_use(session, kGroupMembers, 1, "account", stored->c_str()) != 0) return -1;
    kit::record<Account_Type> account(KIT_BINDING(account), "account");
    if (!account.valid() || account.decode(*stored, session) != 0)
        return kit::fail(session, "account-list: a delete must name one account");
    std::string id = kit::text_of(account->id);
    // Every account owns its authorized group: an ordinary auth group that
    // holds it as a user.
    std::vector<std::string> groups = selected_texts(
        kit::xpath("/profile/auth-group-list/auth-group[name!='IKEv2-Users' and name!='SSLVPN-Users' and "
                   "name!='L2TP-Users'][auth-group-item/item/user-id={}]/name",
                   id));
    if (groups.empty())
        return kit::fail(session, "account delete check: the account belongs to no authorized user group");
    std::vector<std::string> users = selected_texts(
        kit::xpath("/profile/auth-group-list/auth-group[name='IKEv2-Users' or name='SSLVPN-Users' or "
                   "name='L2TP-Users'][auth-group-item/item[user-id={} and auth-domain='Kelbryn-DB']]/name",
                   id));
    if (!users.empty()) return refuse_in_use(session, id, joined(users));
    users = selected_texts(kit::xpath(
        "/profile/abs-policy-list/abs-policy[muvpn-users-list/muvpn-user[user={} and auth-server='Kelbryn-DB']]/name",
        id));
    if (!users.empty()) return refuse_in_use(session, id, joined(users));
    std::optional<std::string> alias =
        kit::first_text(kit::xpath("/profile/alias-list/alias[alias-member-list/alias-member/user={}]/name", groups[0]));
    if (alias) return refuse_in_use(session, id, *alias);
    return 0;
}

int account_list_validate(int session, const char *xpath, const char *, char *, const char *) {
    if (kit::operation(session) != kit::OP_DELETE) return 0;
    if (xpath == nullptr) return kit::fail(session, "account delete check without an XPath");
    return account_delete_check(session, xpath);
}

}  // namespace

}  // namespace validators

KIT_REGISTER(account_list_validator, kit::register_validator("account-list", validators::account_list_validate))
