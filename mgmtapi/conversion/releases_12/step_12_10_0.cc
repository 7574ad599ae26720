// Release 12.10.0: the built-in address group and alias "Microsoft365" (user
// objects of that name move aside under a unique name, their references
// following), the endpoint-security exception rules as anchored regular
// expressions, no reputation bypass or block in client HTTP actions, a
// WebSocket setting in every HTTP action, and CA issuers fetched by the
// client TLS profiles.
#include <strings.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/policy_list.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/proxy_common_types.h"
#include "mgmtapi/bindings/tls_profile_list.h"
#include "mgmtapi/conversion/releases_12/step_12_5_5.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/names.h"

namespace conversion {
namespace {

const char kMicrosoft365[] = "Microsoft365";
const char kMicrosoft365Description[] = "Microsoft 365 Dynamic Addresses";
const char kGroupList[] = "/profile/address-group-list";
const char kAliasList[] = "/profile/alias-list";

// ---- references to a renamed object

// How one kind of object is read, decoded, written and renamed.
template <typename R>
struct referring_kind {
    const char *names;  // the names of the objects that refer to the old name ({} the old name)
    const char *item;   // one object by its name
    kit::binding_ops ops;
    const char *root;
    bool public_forms;  // written through the dispatched update
    // (Every kind is read from its stored node: aliases and policies have no
    // read handler, so their public read answers the stored node as it is.)
    // Renames the record's references; true when any changed.
    std::function<bool(R &, const char *old_name, const char *new_name)> rename;
};

// Renames the references of every object that refers to `old_name`. The
// referring objects are taken once, before the first write, so an entry the
// renaming leaves alone (another member type) cannot make the walk repeat.
template <typename R>
int rename_references(int session, const referring_kind<R> &kind, const std::string &old_name,
                      const std::string &new_name) {
    const kit::built_xpath names = kit::xpath(kind.names, old_name);
    if (!names) return -1;
    std::unordered_set<std::string> done;
    for (const std::string &name : kit::snapshot_texts(names)) {
        if (!done.insert(name).second) continue;
        const kit::built_xpath at = kit::xpath(kind.item, name);
        kit::record<R> object(kind.ops, kind.root);
        if (!object.valid()) return -1;
        const int read = read_stored(session, at, object, session);
        if (read < 0) return read;
        if (read == 0) continue;
        if (!kind.rename(*object.get(), old_name.c_str(), new_name.c_str())) continue;
        std::optional<std::string> xml = object.encode();
        if (!xml) return -1;
        const int result = kind.public_forms ? kit::update(session, at, *xml)
                                             : kit::update(session, kit::write_mode::INTERNAL, at, *xml);
        if (result != 0) return result;
    }
    return 0;
}

bool rename_text(mgmt_text &text, const char *old_name, const char *new_name, bool &changed) {
    if (text.text == nullptr || std::strcmp(text.text, old_name) != 0) return true;
    if (!kit::set_copy(text, new_name)) return false;
    changed = true;
    return true;
}

// Every alias entry of a list of texts equal to the old name.
bool rename_alias_entries(mgmt_list &entries, const char *old_name, const char *new_name, bool &ok) {
    bool changed = false;
    for (mgmt_list_node *n = entries.head; n != nullptr; n = n->next)
        if (n->data != nullptr && !rename_text(*static_cast<mgmt_text *>(n->data), old_name, new_name, changed))
            ok = false;
    return changed;
}

// A failure to copy a text leaves the object unwritten and fails the walk;
// it is reported through `failed`.
struct rename_outcome {
    bool failed = false;
};

int rename_alias_members(int session, const std::string &old_name, const std::string &new_name, bool by_alias) {
    rename_outcome outcome;
    referring_kind<Alias_Type> kind{
        by_alias ? "/profile/alias-list/alias[alias-member-list/alias-member/alias-name={}]/name"
                 : "/profile/alias-list/alias[alias-member-list/alias-member/address={}]/name",
        "/profile/alias-list/alias[name={}]",
        KIT_BINDING(alias),
        "alias",
        true,
        [&](Alias_Type &alias, const char *from, const char *to) {
            bool changed = false;
            for (Alias_Member_Type *member : kit::items<Alias_Member_Type>(alias.alias_member_list._elemList)) {
                mgmt_text *text = nullptr;
                if (!by_alias && member->type == 1 && member->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_TUPLE)
                    text = &member->member.u.tuple.address;
                if (by_alias && member->type == 2 && member->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME)
                    text = &member->member.u.alias_name;
                if (text != nullptr && !rename_text(*text, from, to, changed)) outcome.failed = true;
            }
            return changed && !outcome.failed;
        }};
    const int result = rename_references(session, kind, old_name, new_name);
    return result != 0 ? result : outcome.failed ? -1 : 0;
}

int rename_policy_aliases(int session, const std::string &old_name, const std::string &new_name, bool to) {
    bool ok = true;
    referring_kind<Policy_List_Type_policy> kind{
        to ? "/profile/policy-list/policy[to-alias-list/alias={}]/name"
           : "/profile/policy-list/policy[from-alias-list/alias={}]/name",
        "/profile/policy-list/policy[name={}]",
        KIT_BINDING(policy),
        "policy",
        true,
        [&](Policy_List_Type_policy &policy, const char *from, const char *to_name) {
            mgmt_list &entries = to ? policy.to_alias_list._elemList : policy.from_alias_list._elemList;
            return rename_alias_entries(entries, from, to_name, ok) && ok;
        }};
    const int result = rename_references(session, kind, old_name, new_name);
    return result != 0 ? result : ok ? 0 : -1;
}

int rename_abs_policy_aliases(int session, const std::string &old_name, const std::string &new_name, bool to) {
    bool ok = true;
    referring_kind<Abs_Policy_Type> kind{
        to ? "/profile/abs-policy-list/abs-policy[to-alias-list/alias={}]/name"
           : "/profile/abs-policy-list/abs-policy[from-alias-list/alias={}]/name",
        "/profile/abs-policy-list/abs-policy[name={}]",
        KIT_BINDING(abs_policy),
        "abs-policy",
        false,
        [&](Abs_Policy_Type &policy, const char *from, const char *to_name) {
            mgmt_list &entries = to ? policy.to_alias_list._elemList : policy.from_alias_list._elemList;
            return rename_alias_entries(entries, from, to_name, ok) && ok;
        }};
    const int result = rename_references(session, kind, old_name, new_name);
    return result != 0 ? result : ok ? 0 : -1;
}

// ---- user objects named as the built-in ones

// Moves the user's object of `list`/`item` named `name` aside under the
// list's unique name of that base; the new name, "" when there is no such
// object, nullopt on a failure (`result` holds it).
template <typename R>
std::optional<std::string> move_aside(int session, const char *list, const char *item_pattern,
                                      const kit::binding_ops &ops, const char *root, const char *name, int &result) {
    result = -1;
    const kit::built_xpath at = kit::xpath(item_pattern, name);
    // Address groups and aliases have no read handler: the stored node is
    // what their public read answers.
    kit::record<R> object(ops, root);
    if (!object.valid()) return std::nullopt;
    const int read = read_stored(session, at, object, session);
    if (read == 0) {
        result = 0;
        return std::string();
    }
    if (read < 0) {
        result = read;
        return std::nullopt;
    }
    const std::optional<std::string> renamed = objects::unique_name(session, list, name, nullptr);
    if (!renamed || !kit::set_copy(object->name, *renamed)) return std::nullopt;
    const std::optional<std::string> xml = object.encode();
    if (!xml) return std::nullopt;
    if ((result = kit::update(session, kit::write_mode::INTERNAL, at, *xml)) != 0) return std::nullopt;
    return renamed;
}

int rename_address_group_for_builtin(int session, const char *name) {
    int result = 0;
    const std::optional<std::string> renamed =
        move_aside<Address_Group_Type>(session, "/profile/address-group-list",
                                       "/profile/address-group-list/address-group[name={}]",
                                       KIT_BINDING(address_group), "address-group", name, result);
    if (!renamed) return result;
    if (renamed->empty()) return 0;
    return rename_alias_members(session, name, *renamed, false);
}

int rename_alias_for_builtin(int session, const char *name) {
    int result = 0;
    const std::optional<std::string> renamed = move_aside<Alias_Type>(
        session, "/profile/alias-list", "/profile/alias-list/alias[name={}]", KIT_BINDING(alias), "alias", name, result);
    if (!renamed) return result;
    if (renamed->empty()) return 0;
    if ((result = rename_alias_members(session, name, *renamed, true)) != 0) return result;
    for (bool to : {false, true})
        if ((result = rename_policy_aliases(session, name, *renamed, to)) != 0) return result;
    for (bool to : {false, true})
        if ((result = rename_abs_policy_aliases(session, name, *renamed, to)) != 0) return result;
    return 0;
}

std::optional<std::string> builtin_group_xml() {
    kit::tree_fragment group("address-group");
    group.add(nullptr, "name", kMicrosoft365);
    group.add(nullptr, "description", kMicrosoft365Description);
    group.add(nullptr, "property", "4");
    xmlNodePtr member = group.add(group.add(nullptr, "addr-group-member"), "member");
    group.add(member, "type", "10");
    group.add(member, "dynamic-addrs", "ms365");
    return kit::tree_text(group);
}

std::optional<std::string> builtin_alias_xml() {
    kit::tree_fragment alias("alias");
    alias.add(nullptr, "name", kMicrosoft365);
    alias.add(nullptr, "description", kMicrosoft365Description);
    alias.add(nullptr, "property", "4");
    xmlNodePtr member = alias.add(alias.add(nullptr, "alias-member-list"), "alias-member");
    alias.add(member, "type", "1");
    alias.add(member, "user", "Any");
    alias.add(member, "address", kMicrosoft365);
    alias.add(member, "interface", "Any");
    return kit::tree_text(alias);
}

int add_microsoft365_objects(int session, conversion_request *request) {
    // Both lists before the first write: the group and the alias go in together.
    if (int result = require_section(session, request, "12.10.0", "address group list", kGroupList); result != 0)
        return result;
    if (int result = require_section(session, request, "12.10.0", "alias list", kAliasList); result != 0)
        return result;
    if (int result = rename_address_group_for_builtin(session, kMicrosoft365); result != 0) return result;
    if (int result = rename_alias_for_builtin(session, kMicrosoft365); result != 0) return result;
    const std::optional<std::string> group = builtin_group_xml();
    const std::optional<std::string> alias = builtin_alias_xml();
    if (!group || !alias) return -1;
    if (int result = kit::add(session, kit::write_mode::INTERNAL, kGroupList, *group, -1); result != 0)
        return result;
    return kit::add(session, kit::write_mode::INTERNAL, kAliasList, *alias, -1);
}

// ---- exception rules as regular expressions

// Any host below `domain`: every dot of the domain escaped and the host
// ending where the domain ends.
std::string host_expression(const char *domain) {
    std::string out = "^[0-9a-zA-Z_\\-.]{1,256}\\.";
    for (const char *c = domain; *c != '\0'; ++c) {
        if (std::strchr(".\\^$|?*+()[]{}", *c) != nullptr) out += '\\';
        out += *c;
    }
    return out + "/";
}

int add_sitegate_exception_rules_12_10_0(int session, conversion_request *request) {
    return add_sitegate_exception_rules(session, request, "12.10.0");
}

int convert_sitegate_exception_patterns(int session, conversion_request *) {
    for (size_t i = 0; i < kSitegateExceptionRuleCount; ++i) {
        const sitegate_exception_rule &row = kSitegateExceptionRules[i];
        if (row.domain == nullptr) continue;
        const kit::built_xpath at = kit::xpath(
            "/profile/sitegate-global-exception-list/sitegate-global-exception/rule[name={} and pattern={}]", row.name,
            row.pattern);
        xmlNodePtr node = kit::first_node(at);
        if (node == nullptr) continue;
        kit::record<proxy_rule> rule(KIT_BINDING(proxy_rule), "rule");
        if (!rule.valid() || rule.decode(node, session) != 0) return -1;
        if (rule->match.tag == PROXY_RULE_MATCH_TAG_PATTERN) {
            rule->match = proxy_rule_match{};
            rule->match.tag = PROXY_RULE_MATCH_TAG_REGEXP;
            if (!kit::set_copy(rule->match.u.regexp, host_expression(row.domain))) return -1;
        }
        std::optional<std::string> xml = rule.encode();
        if (!xml || kit::update(session, kit::write_mode::INTERNAL, at, *xml) != 0) return -1;
    }
    return 0;
}

// ---- HTTP proxy actions

// The client HTTP actions' reputation authority switched off in the
// decoded list.
void reputation_authority_off(proxy_action_list &list) {
    for (mgmt_list_node *item = list._elemList.head; item != nullptr; item = item->next) {
        auto *action = static_cast<proxy_action *>(item->data);
        if (action == nullptr) break;
        if (action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTP) continue;
        const char *attr = kit::text_of(action->proxy_type_attr);
        if (std::strcmp(attr, "client") != 0 && std::strcmp(attr, "client, EXPLICIT") != 0) continue;
        httpConfigType &http = action->config.u.http;
        if ((http.presence & HTTPCONFIGTYPE_HAS_REPUTATION_AUTHORITY) == 0) continue;
        http.reputation_authority.bypass.enable = 0;
        http.reputation_authority.block.enable = 0;
    }
}

// The websocket switch, off, of an HTTP action that has none.
void websocket_default(proxy_action &action) {
    httpConfigType &http = action.config.u.http;
    if ((http.presence & HTTPCONFIGTYPE_HAS_WEBSOCKET) != 0) return;
    http.presence |= HTTPCONFIGTYPE_HAS_WEBSOCKET;
    http.websocket.presence |= HTTPCONFIGTYPE_WEBSOCKET_HAS_ENABLED;
    http.websocket.enabled = 0;
}

int remove_global_reputation_authority(int session, conversion_request *request) {
    const char global[] = "/profile/system-parameters/reputation-authority";
    if (!kit::exists(session, global)) return 0;
    if (int result = kit::remove(session, kit::write_mode::INTERNAL, global); result != 0) {
        kit::conversion_error_if_none(request, "The global reputation-authority settings could not be removed.");
        return result;
    }
    return 0;
}

int disable_client_reputation_authority(int session, conversion_request *request) {
    const char at[] = "/profile/proxy-action-list";
    xmlNodePtr node = kit::first_node(kit::xpath(at));
    if (node == nullptr) return 0;  // no action to change
    kit::record<proxy_action_list> list(KIT_BINDING(proxy_action_list), "proxy-action-list");
    if (!list.valid()) return -1;
    if (int status = list.decode(node, session); status != 0) return status;
    reputation_authority_off(*list.get());
    std::optional<std::string> xml = list.encode();
    if (!xml) return -1;
    if (int result = kit::update_convert(session, at, *xml); result != 0) return result;
    return remove_global_reputation_authority(session, request);
}

int add_http_websocket_setting(int session, conversion_request *) {
    xmlNodePtr node = kit::first_node(kit::xpath("/profile/proxy-action-list"));
    if (node == nullptr) return 0;
    kit::record<proxy_action_list> list(KIT_BINDING(proxy_action_list), "proxy-action-list");
    if (!list.valid()) return -1;
    if (int status = list.decode(node, session); status != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(proxy-action-list)");
        return status;
    }
    for (mgmt_list_node *item = list->_elemList.head; item != nullptr; item = item->next) {
        auto *action = static_cast<proxy_action *>(item->data);
        if (action == nullptr) return -1;
        if (action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTP) continue;
        websocket_default(*action);
        if (int result = write_proxy_action(session, *action); result != 0) return result;
    }
    return 0;
}

// Both passes on the list decoded once and written back once: each HTTP
// action is then the encoding the write of each gives. Taken when every
// action has a name of its own (a write by name would reach the others of
// its name); 1 otherwise, before any write.
int reputation_and_websocket_once(int session, conversion_request *request) {
    const char at[] = "/profile/proxy-action-list";
    xmlNodePtr node = kit::first_node(kit::xpath(at));
    if (node == nullptr) return 0;
    kit::record<proxy_action_list> list(KIT_BINDING(proxy_action_list), "proxy-action-list");
    if (!list.valid()) return -1;
    if (int status = list.decode(node, session); status != 0) return status;
    std::unordered_set<std::string> names;
    for (mgmt_list_node *item = list->_elemList.head; item != nullptr; item = item->next) {
        auto *action = static_cast<proxy_action *>(item->data);
        if (action == nullptr || !kit::has_text(action->proxy_name) ||
            !names.insert(kit::text_of(action->proxy_name)).second)
            return 1;
    }
    reputation_authority_off(*list.get());
    for (mgmt_list_node *item = list->_elemList.head; item != nullptr; item = item->next) {
        auto *action = static_cast<proxy_action *>(item->data);
        if (action->config.tag == PROXY_ACTION_CONFIG_TAG_HTTP) websocket_default(*action);
    }
    kit::owned_doc tree = kit::encode_tree(list.get(), KIT_BINDING(proxy_action_list), "proxy-action-list");
    if (!tree) return -1;
    if (int result = kit::update_node(session, kit::write_mode::INTERNAL, at, std::move(tree)); result != 0)
        return result;
    return remove_global_reputation_authority(session, request);
}

int reputation_and_websocket(int session, conversion_request *request) {
    if (current_step_road() == step_road::CHEAPER) {
        const int result = reputation_and_websocket_once(session, request);
        if (result <= 0) return result;
    }
    if (int result = disable_client_reputation_authority(session, request); result != 0) return result;
    return add_http_websocket_setting(session, request);
}

// ---- TLS profiles

int add_ca_issuers_setting_12_10_0(int session, conversion_request *) {
    const char worker[] = "add_ca_issuers_setting_12_10_0";
    int first_failure = 0;
    for (const std::string &name : kit::snapshot_texts(kit::xpath("/profile/tls-profile-list/tls-profile/name"))) {
        const std::string shown = kit::message_text(name);
        kit::error(session, kit::ERR_GENERAL, "%s: Found TLS Profile %s, fetching", worker, shown.c_str());
        const kit::built_xpath at = kit::xpath("/profile/tls-profile-list/tls-profile[name={}]", name);
        xmlNodePtr node = kit::first_node(at);
        if (node == nullptr) {
            kit::error(session, kit::ERR_GENERAL, "Failed to fetch TLS Profile %s", shown.c_str());
            return first_failure != 0 ? first_failure : -1;
        }
        kit::record<Tls_Profile_Type> profile(KIT_BINDING(tls_profile), "tls-profile");
        if (!profile.valid()) return -1;
        if (int status = profile.decode(node, session); status != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to convert TLS Profile %s", shown.c_str());
            return first_failure != 0 ? first_failure : status;
        }
        if (strcasecmp(kit::text_of(profile->proxy_type_attr), "client") != 0) continue;
        profile->presence |= TLS_PROFILE_TYPE_HAS_CA_ISSUERS;
        profile->ca_issuers = 1;
        kit::error(session, kit::ERR_GENERAL, "%s: Updating TLS Profile %s", worker, shown.c_str());
        std::optional<std::string> xml = profile.encode();
        if (!xml) {
            kit::error(session, kit::ERR_GENERAL, "%s: Error converting TLS Profile %s to xml", worker, shown.c_str());
            return first_failure != 0 ? first_failure : -1;
        }
        // A profile that cannot be written does not keep the others from
        // theirs; the first failure is the worker's result.
        if (int result = kit::update(session, kit::write_mode::INTERNAL, at, *xml); result != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to update TLS Profile %s", shown.c_str());
            if (first_failure == 0) first_failure = result;
        }
    }
    return first_failure;
}

}  // namespace

int convert_step_12_10_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    for (int (*worker)(int, conversion_request *) :
         {add_microsoft365_objects, add_sitegate_exception_rules_12_10_0, convert_sitegate_exception_patterns,
          reputation_and_websocket, add_ca_issuers_setting_12_10_0})
        if (int result = worker(session, request); result != 0) return result;
    return 0;
}

}  // namespace conversion

KIT_REGISTER(step_12_10_0, conversion::register_step("12.10.0", conversion::convert_step_12_10_0))
