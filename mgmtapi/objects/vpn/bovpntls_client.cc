// BOVPN-over-TLS clients: one abstract client spread over its entry, its
// account, alias, server-route group and the allow policies.
#include "mgmtapi/objects/vpn/bovpntls_client.h"

#include <libxml/tree.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/bovpntls_client.h"
#include "mgmtapi/bindings/bovpntls_client_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/objects/vpn/bovpn_allow_policies.h"

namespace objects {
namespace {

using kit::has_text;
using kit::text_of;
using route = Route_Local_Metric_Type;

const char *const kEntryList = "/profile/bovpntls-client-list";
const char *const kSuffix = "$btls";
enum { ID_SIZE = 48, KEY_MIN = 8, KEY_MAX = 32 };

std::string msg(const std::string &text) { return kit::message_text(text, 128); }

std::string tunnel_id(const char *name) { return std::string(name ? name : "") + kSuffix; }

std::string dotted(int prefix) {
    uint32_t mask = prefix <= 0 ? 0 : prefix >= 32 ? 0xffffffffu : ~((1u << (32 - prefix)) - 1);
    return std::to_string(mask >> 24) + "." + std::to_string((mask >> 16) & 255) + "." +
           std::to_string((mask >> 8) & 255) + "." + std::to_string(mask & 255);
}

std::vector<route *> routes_of(const route_list &list) { return kit::items<route>(list._elemList); }

bool has_server_routes(const Abs_Bovpntls_Client_Type *c) {
    return (c->presence & ABS_BOVPNTLS_CLIENT_TYPE_HAS_REMOTE_ROUTES) && c->remote_routes._elemList.count > 0;
}
bool allows_all(const Abs_Bovpntls_Client_Type *c) {
    return !(c->presence & ABS_BOVPNTLS_CLIENT_TYPE_HAS_ALLOW_ALL_TRAFFIC) || c->allow_all_traffic != 0;
}
bool allows_all(const Bovpntls_Client_Type *c) {
    return !(c->presence & BOVPNTLS_CLIENT_TYPE_HAS_ALLOW_ALL_TRAFFIC) || c->allow_all_traffic != 0;
}

// ---- fragments built through the tree API, so every value is escaped

xmlNodePtr leaf(xmlNodePtr parent, const char *name, const std::string &text) {
    return xmlNewTextChild(parent, nullptr, BAD_CAST name, BAD_CAST text.c_str());
}

struct fragment {
    kit::owned_doc doc;
    xmlNodePtr root = nullptr;
    explicit fragment(const char *tag) : doc(xmlNewDoc(BAD_CAST "1.0")) {
        if (!doc) return;
        root = xmlNewDocNode(doc.get(), nullptr, BAD_CAST tag, nullptr);
        if (root) xmlDocSetRootElement(doc.get(), root);
    }
    explicit fragment(kit::owned_doc parsed) : doc(std::move(parsed)) {
        if (doc) root = xmlDocGetRootElement(doc.get());
    }
};

// "" when the text cannot be made whole: the write it goes to refuses it.
std::string dump(xmlNodePtr node) { return node != nullptr ? kit::node_text(node->doc, node).value_or("") : ""; }

xmlNodePtr child(xmlNodePtr parent, const char *name) {
    for (xmlNodePtr n = parent ? parent->children : nullptr; n != nullptr; n = n->next)
        if (n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(n->name), name) == 0) return n;
    return nullptr;
}
std::string text_in(xmlNodePtr parent, const char *name) {
    xmlNodePtr n = child(parent, name);
    if (n == nullptr) return "";
    xmlChar *value = xmlNodeGetContent(n);
    std::string text = value ? reinterpret_cast<const char *>(value) : "";
    xmlFree(value);
    return text;
}
void set_text(xmlNodePtr parent, const char *name, const std::string &text) {
    xmlNodePtr n = child(parent, name);
    if (n == nullptr) {
        leaf(parent, name, text);
        return;
    }
    xmlChar *escaped = xmlEncodeSpecialChars(n->doc, BAD_CAST text.c_str());
    xmlNodeSetContent(n, escaped);
    xmlFree(escaped);
}

// The stored node at an XPath as a document of its own.
std::optional<fragment> stored_copy(int session, const kit::built_xpath &xpath) {
    std::optional<std::string> text = kit::get_direct(session, xpath);
    if (!text) return std::nullopt;
    fragment f(kit::parse(*text));
    if (!f.root) return std::nullopt;
    return f;
}

void alias_member(xmlNodePtr list, const std::string &user, const std::string &address) {
    xmlNodePtr member = xmlNewChild(list, nullptr, BAD_CAST "alias-member", nullptr);
    leaf(member, "type", "1");
    leaf(member, "user", user);
    leaf(member, "address", address);
    leaf(member, "interface", "SSL-VPN");
}

// The authentication group that makes I a user of the local database.
std::optional<std::string> auth_group_of(const std::string &id) {
    return kit::first_text(kit::xpath(
        "/profile/auth-group-list/auth-group/auth-group-item/item[type=1 and user-id={} and "
        "auth-domain='Kelbryn-DB']/../../name",
        id));
}

std::string group_text(const std::string &id, const std::vector<route *> &routes) {
    fragment f("address-group");
    leaf(f.root, "name", id);
    leaf(f.root, "property", "16");
    xmlNodePtr members = xmlNewChild(f.root, nullptr, BAD_CAST "addr-group-member", nullptr);
    for (const route *r : routes) {
        xmlNodePtr member = xmlNewChild(members, nullptr, BAD_CAST "member", nullptr);
        leaf(member, "type", "2");
        leaf(member, "ip-network-addr", text_of(r->ip));
        leaf(member, "ip-mask", dotted(r->netmask));
    }
    return dump(f.root);
}

int group_add(int session, const std::string &id, const std::vector<route *> &routes) {
    if (list_ensure(session, "/profile/address-group-list") != 0) return -1;
    return kit::add_direct(session, "/profile/address-group-list", group_text(id, routes));
}

// ---- checks

int overlaps_within(int session, const char *name, const char *side, const route_list &list) {
    std::vector<route *> rs = routes_of(list);
    int result = 0;
    for (size_t i = 0; i < rs.size(); ++i)
        for (size_t j = i + 1; j < rs.size(); ++j) {
            std::string m1 = dotted(rs[i]->netmask), m2 = dotted(rs[j]->netmask);
            if (ipv4_net_overlap(text_of(rs[i]->ip), m1.c_str(), text_of(rs[j]->ip), m2.c_str()) != 1) continue;
            std::string n = msg(name), a = msg(text_of(rs[i]->ip)), b = msg(text_of(rs[j]->ip));
            kit::error(session, kit::ERR_GENERAL, "The tunnel (%s) has %s routes that overlap: %s/%d, %s/%d",
                       n.c_str(), side, a.c_str(), rs[i]->netmask, b.c_str(), rs[j]->netmask);
            kit::catalogue(session, 139, {n, side, a, int(rs[i]->netmask), b, int(rs[j]->netmask)});
            result = -1;
            break;
        }
    return result;
}

int overlaps_with_others(int session, const Abs_Bovpntls_Client_Type *client, const char *stored_name) {
    auto stored = kit::read_records<Bovpntls_Client_Type>(kit::xpath("/profile/bovpntls-client-list/bovpntls-client"),
                                                          KIT_BINDING(bovpntls_client), "bovpntls-client");
    if (!stored) return 0;
    const std::string name = text_of(client->name);
    for (route *mine : routes_of(client->remote_routes)) {
        bool hit = false;
        std::string my_mask = dotted(mine->netmask);
        for (auto &other : *stored) {
            const char *other_name = text_of((*other)->name);
            if (name == other_name || (stored_name && std::strcmp(stored_name, other_name) == 0)) continue;
            if (!((*other)->presence & BOVPNTLS_CLIENT_TYPE_HAS_REMOTE_ROUTES)) continue;
            for (route *theirs : routes_of((*other)->remote_routes)) {
                std::string their_mask = dotted(theirs->netmask);
                if (ipv4_net_overlap(text_of(mine->ip), my_mask.c_str(), text_of(theirs->ip), their_mask.c_str()) != 1)
                    continue;
                std::string n = msg(name), o = msg(other_name), a = msg(text_of(mine->ip)), b = msg(text_of(theirs->ip));
                kit::error(session, kit::ERR_GENERAL,
                           "The tunnels (%s, %s) have server routes that overlap: %s/%d, %s/%d", n.c_str(), o.c_str(),
                           a.c_str(), mine->netmask, b.c_str(), theirs->netmask);
                kit::catalogue(session, 138, {n, o, a, int(mine->netmask), b, int(theirs->netmask)});
                hit = true;
                break;
            }
        }
        if (hit) return -1;
    }
    return 0;
}

// ---- add

int add_one(int session, const Abs_Bovpntls_Client_Type *client) {
    if (bovpntls_client_check(session, client, BOVPNTLS_CHECK_ADD) != 0) return -1;
    const char *name = text_of(client->name);
    const std::string id = tunnel_id(name);

    fragment account("abs-account");
    leaf(account.root, "id", id);
    leaf(account.root, "description", "Created for BOVPN-TLS");
    leaf(account.root, "property", "32");
    leaf(account.root, "password", text_of(client->password));
    leaf(account.root, "idle-timeout", "7200");
    leaf(account.root, "session-timeout", "0");
    leaf(xmlNewChild(account.root, nullptr, BAD_CAST "role-list", nullptr), "role", "end user");
    if (kit::add(session, "/profile/abs-account-list", dump(account.root)) != 0)
        return kit::fail(session, "Failed to add new account for bovpn-tls client");

    std::optional<std::string> group = auth_group_of(id);
    const bool server_routes = has_server_routes(client);
    if (!group || ((client->presence & ABS_BOVPNTLS_CLIENT_TYPE_HAS_REMOTE_ROUTES) && !server_routes) ||
        (server_routes && group_add(session, id, routes_of(client->remote_routes)) != 0))
        return kit::fail(session, "Failed to add new alias for bovpn-tls client");
    fragment alias("alias");
    leaf(alias.root, "name", name);
    leaf(alias.root, "property", "2");
    xmlNodePtr members = xmlNewChild(alias.root, nullptr, BAD_CAST "alias-member-list", nullptr);
    alias_member(members, *group, "Any");
    if (server_routes) alias_member(members, "Any", id);
    if (list_ensure(session, "/profile/alias-list") != 0 || kit::add(session, "/profile/alias-list", dump(alias.root)) != 0)
        return kit::fail(session, "Failed to add new alias for bovpn-tls client");

    if (allows_all(client)) {
        if (bovpn_policy_add_member(session, BOVPN_POLICY_INBOUND, name, 0, BOVPN_MEMBER_TLS_CLIENT) != 0 ||
            bovpn_policy_add_member(session, BOVPN_POLICY_OUTBOUND, name, 0, BOVPN_MEMBER_TLS_CLIENT) != 0)
            return -1;
    }

    if (kit::add_if_absent(session, "/profile", kEntryList, "<bovpntls-client-list/>") != 0)
        return kit::fail(session, "Failed to add default bovpntls-client-list node.");
    kit::record<Bovpntls_Client_Type> entry(KIT_BINDING(bovpntls_client), "bovpntls-client");
    if (!entry.valid() || !kit::set_copy(entry->tunnel_id, id))
        return kit::fail(session, "Failed to convert bovpntls client structure to xml");
    entry->name = client->name;
    entry->description = client->description;
    entry->enable = client->enable;
    entry->allow_all_traffic = client->allow_all_traffic;
    entry->local_routes = client->local_routes;
    entry->remote_routes = client->remote_routes;
    // The optional members carry the same bits in both records.
    entry->presence = client->presence;
    kit::owned_doc tree = kit::encode_tree(entry.get(), KIT_BINDING(bovpntls_client), "bovpntls-client");
    if (!tree) return kit::fail(session, "Failed to convert bovpntls client structure to xml");
    return kit::add_node_direct(session, kEntryList, std::move(tree));
}

// ---- read

// The stored entries a concrete XPath selects: the list's entries for the
// list, else the entries themselves.
std::vector<xmlNodePtr> stored_entries(const std::string &concrete, bool *list_request) {
    std::vector<xmlNodePtr> out;
    kit::selection nodes(kit::document(), concrete);
    *list_request = false;
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr n = nodes[i];
        if (n->type != XML_ELEMENT_NODE) continue;
        if (std::strcmp(reinterpret_cast<const char *>(n->name), "bovpntls-client-list") == 0) {
            *list_request = true;
            for (xmlNodePtr c = n->children; c != nullptr; c = c->next)
                if (c->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(c->name), "bovpntls-client") == 0)
                    out.push_back(c);
        } else if (std::strcmp(reinterpret_cast<const char *>(n->name), "bovpntls-client") == 0) {
            out.push_back(n);
        }
    }
    return out;
}

bool concrete_of(int session, const char *xpath, std::string *out) {
    std::string request = xpath ? xpath : "";
    *out = without_abs(request);
    if (request.find("/abs-") == std::string::npos) {
        kit::error(session, kit::ERR_XPATH, "wrong xpath %s", msg(request).c_str());
        return false;
    }
    return true;
}

// The abstract form of a stored entry: no key, no tunnel identifier; the
// routes' metrics are not part of it.
Abs_Bovpntls_Client_Type *abstract_of(const Bovpntls_Client_Type *entry) {
    auto *c = kit::item_new<Abs_Bovpntls_Client_Type>(abs_bovpntls_client_init);
    if (c == nullptr || !kit::set_copy(c->password, "")) return nullptr;
    c->name = entry->name;
    c->description = entry->description;
    c->enable = entry->enable;
    c->allow_all_traffic = entry->allow_all_traffic;
    c->local_routes = entry->local_routes;
    c->remote_routes = entry->remote_routes;
    for (route *r : routes_of(c->local_routes)) r->metric = 0;
    for (route *r : routes_of(c->remote_routes)) r->metric = 0;
    c->presence = entry->presence;
    return c;
}

// ---- delete

int remove_if_present(int session, const kit::built_xpath &xpath) {
    if (!kit::exists(session, xpath)) return 0;
    if (kit::remove_direct(session, xpath) == 0) return 0;
    kit::error(session, kit::ERR_GENERAL, "Failed to delete '%s'", xpath ? msg(*xpath).c_str() : "");
    return -1;
}

int remove_one(int session, const Bovpntls_Client_Type *entry) {
    const char *name = text_of(entry->name);
    const std::string id = has_text(entry->tunnel_id) ? text_of(entry->tunnel_id) : tunnel_id(name);
    if (allows_all(entry)) {
        if (bovpn_policy_remove_member(session, BOVPN_POLICY_INBOUND, name, 0, BOVPN_MEMBER_TLS_CLIENT) != 0 ||
            bovpn_policy_remove_member(session, BOVPN_POLICY_OUTBOUND, name, 0, BOVPN_MEMBER_TLS_CLIENT) != 0)
            return -1;
    }
    if (remove_if_present(session, kit::xpath("/profile/alias-list/alias[name={}]", name)) != 0 ||
        remove_if_present(session, kit::xpath("/profile/address-group-list/address-group[name={}]", id)) != 0 ||
        remove_if_present(session, kit::xpath("/profile/account-list/account[id={}]", id)) != 0 ||
        remove_if_present(session,
                          kit::xpath("/profile/auth-group-list/auth-group[auth-group-item/item/user-id={}]", id)) != 0)
        return -1;
    return remove_if_present(session, kit::xpath("/profile/bovpntls-client-list/bovpntls-client[name={}]", name));
}

// ---- update

// The account of the old identifier takes the new identifier and, when one
// is given, the new key (stored in its encoded form); its auth group
// follows. `group` receives the auth group's name afterwards.
int account_rewrite(int session, const std::string &old_id, const std::string &new_id, const char *password,
                    std::string *group) {
    kit::built_xpath account_xpath = kit::xpath("/profile/account-list/account[id={}]", old_id);
    if (password[0] != '\0' || old_id != new_id) {
        std::optional<fragment> account = stored_copy(session, account_xpath);
        if (!account) {
            kit::error(session, kit::ERR_GENERAL, "Failed to get account for '%s'", msg(old_id).c_str());
            return -1;
        }
        if (password[0] != '\0') {
            std::optional<std::string> encoded = kit::password_encode(session, password);
            if (!encoded) return kit::fail(session, "Failed to encode pwd for bovpntls client");
            set_text(account->root, "password", *encoded);
        }
        set_text(account->root, "id", new_id);
        if (kit::update(session, account_xpath, dump(account->root)) != 0)
            return kit::fail(session, "Failed to update account for bovpntls client");
    }
    std::optional<std::string> old_group = auth_group_of(old_id);
    if (old_id == new_id) {
        if (!old_group) return kit::fail(session, "Failed to update alias for bovpn-tls client");
        *group = *old_group;
        return 0;
    }
    // The account was renamed: its group's item names the new identifier, and
    // a group named after the old identifier (as the account handlers name
    // it) is named after the new one.
    kit::built_xpath group_xpath =
        kit::xpath("/profile/auth-group-list/auth-group[auth-group-item/item/user-id={}]", old_id);
    std::optional<fragment> stored = stored_copy(session, group_xpath);
    if (!stored) return kit::fail(session, "Failed to update account for bovpntls client");
    std::string name = text_in(stored->root, "name");
    if (name == old_id || is_numbered_name(name, old_id.c_str(), AUTH_GROUP_NAME_LIMIT)) {
        std::optional<std::string> unique =
            unique_name_within(session, "/profile/auth-group-list", new_id.c_str(), AUTH_GROUP_NAME_LIMIT);
        if (!unique) return kit::fail(session, "Failed to update account for bovpntls client");
        name = *unique;
        set_text(stored->root, "name", name);
    }
    for (xmlNodePtr item = child(child(stored->root, "auth-group-item"), "item"); item != nullptr; item = item->next)
        if (item->type == XML_ELEMENT_NODE && text_in(item, "user-id") == old_id) set_text(item, "user-id", new_id);
    if (kit::update_direct(session, *group_xpath, dump(stored->root)) != 0)
        return kit::fail(session, "Failed to update account for bovpntls client");
    *group = name;
    return 0;
}

// The client's alias under its new name, its group member naming the
// account's group and its server-route member present exactly when the
// client has server routes; the alias's other members stay.
int alias_rewrite(int session, const std::string &old_name, const std::string &new_name, const std::string &old_group,
                  const std::string &new_group, const std::string &old_id, const std::string &new_id, bool routes) {
    kit::built_xpath xpath = kit::xpath("/profile/alias-list/alias[name={}]", old_name);
    std::optional<fragment> alias = stored_copy(session, xpath);
    if (!alias) {
        kit::error(session, kit::ERR_GENERAL, "Fail to get alias: '%s'", xpath ? msg(*xpath).c_str() : "");
        return -1;
    }
    set_text(alias->root, "name", new_name);
    xmlNodePtr list = child(alias->root, "alias-member-list");
    if (list == nullptr) list = xmlNewChild(alias->root, nullptr, BAD_CAST "alias-member-list", nullptr);
    bool has_route_member = false;
    for (xmlNodePtr m = list->children, next; m != nullptr; m = next) {
        next = m->next;
        if (m->type != XML_ELEMENT_NODE || text_in(m, "interface") != "SSL-VPN") continue;
        if (text_in(m, "user") == old_group && text_in(m, "address") == "Any") {
            set_text(m, "user", new_group);
        } else if (text_in(m, "user") == "Any" && text_in(m, "address") == old_id) {
            if (routes && !has_route_member) {
                set_text(m, "address", new_id);
                has_route_member = true;
            } else {
                xmlUnlinkNode(m);
                xmlFreeNode(m);
            }
        }
    }
    if (routes && !has_route_member) alias_member(list, "Any", new_id);
    if (kit::update_direct(session, *xpath, dump(alias->root)) != 0)
        return kit::fail(session, "Failed to update alias for bovpn-tls client");
    return 0;
}

int route_group_rewrite(int session, const std::string &old_id, const std::string &new_id,
                        const Abs_Bovpntls_Client_Type *client) {
    kit::built_xpath old_group = kit::xpath("/profile/address-group-list/address-group[name={}]", old_id);
    const bool routes = has_server_routes(client);
    if (kit::exists(session, old_group)) {
        if (!routes) return remove_if_present(session, old_group);
        return kit::update_direct(session, *old_group, group_text(new_id, routes_of(client->remote_routes)));
    }
    return routes ? group_add(session, new_id, routes_of(client->remote_routes)) : 0;
}

int update_one(int session, const std::string &concrete, const Abs_Bovpntls_Client_Type *client) {
    kit::built_xpath entry_xpath(concrete);
    xmlNodePtr node = kit::first_node(entry_xpath);
    kit::record<Bovpntls_Client_Type> stored(KIT_BINDING(bovpntls_client), "bovpntls-client");
    if (node == nullptr || std::strcmp(reinterpret_cast<const char *>(node->name), "bovpntls-client") != 0) {
        kit::error(session, kit::ERR_GENERAL, "could not get xml string");
        return -1;
    }
    if (!stored.valid() || stored.decode(node, session) != 0) return -1;
    const std::string old_name = text_of(stored->name), new_name = text_of(client->name);
    if (bovpntls_client_check(session, client, BOVPNTLS_CHECK_UPDATE, old_name.c_str()) != 0) return -1;
    if (new_name != old_name &&
        kit::exists(session, kit::xpath("/profile/bovpntls-client-list/bovpntls-client[name={}]", new_name))) {
        kit::error(session, kit::ERR_GENERAL, "The tunnel name (%s) is already in use", msg(new_name).c_str());
        kit::catalogue(session, 71, {msg(new_name)});
        return -1;
    }
    const std::string old_id = has_text(stored->tunnel_id) ? text_of(stored->tunnel_id) : tunnel_id(old_name.c_str());
    const std::string new_id = tunnel_id(new_name.c_str());
    const std::optional<std::string> old_group = auth_group_of(old_id);
    if (!old_group) {
        kit::error(session, kit::ERR_GENERAL, "Failed to get account for '%s'", msg(old_id).c_str());
        return -1;
    }

    // The allow policies hold the alias by name: the old name leaves them
    // before the alias is renamed, the new one joins after.
    const bool was_allowed = allows_all(stored.get()), allowed = allows_all(client);
    const bool renamed = new_name != old_name;
    if (was_allowed && (renamed || !allowed)) {
        if (bovpn_policy_remove_member(session, BOVPN_POLICY_INBOUND, old_name.c_str(), 0, BOVPN_MEMBER_TLS_CLIENT) != 0 ||
            bovpn_policy_remove_member(session, BOVPN_POLICY_OUTBOUND, old_name.c_str(), 0, BOVPN_MEMBER_TLS_CLIENT) != 0)
            return -1;
    }
    std::string group;
    if (account_rewrite(session, old_id, new_id, text_of(client->password), &group) != 0) return -1;
    if (route_group_rewrite(session, old_id, new_id, client) != 0) return -1;
    if (alias_rewrite(session, old_name, new_name, *old_group, group, old_id, new_id, has_server_routes(client)) != 0)
        return -1;
    if (allowed && (renamed || !was_allowed)) {
        if (bovpn_policy_add_member(session, BOVPN_POLICY_INBOUND, new_name.c_str(), 0, BOVPN_MEMBER_TLS_CLIENT) != 0 ||
            bovpn_policy_add_member(session, BOVPN_POLICY_OUTBOUND, new_name.c_str(), 0, BOVPN_MEMBER_TLS_CLIENT) != 0)
            return -1;
    }

    kit::record<Bovpntls_Client_Type> entry(KIT_BINDING(bovpntls_client), "bovpntls-client");
    if (!entry.valid() || !kit::set_copy(entry->tunnel_id, new_id))
        return kit::fail(session, "Failed to update bovpntls client");
    entry->name = client->name;
    entry->description = client->description;
    entry->enable = client->enable;
    entry->allow_all_traffic = client->allow_all_traffic;
    entry->local_routes = client->local_routes;
    entry->remote_routes = client->remote_routes;
    entry->presence = client->presence;
    std::optional<std::string> text = entry.encode();
    if (!text || kit::update_direct(session, concrete, *text) != 0)
        return kit::fail(session, "Failed to update bovpntls client");
    return 0;
}

}  // namespace

int bovpntls_client_check(int session, const Abs_Bovpntls_Client_Type *client, int mode, const char *stored_name) {
    const char *name = text_of(client->name);
    const std::string n = msg(name);
    if (std::strlen(name) + std::strlen(kSuffix) >= ID_SIZE) {
        kit::error(session, kit::ERR_GENERAL, "The tunnel name (%s) exceeds the maximum length of 42 characters",
                   n.c_str());
        kit::catalogue(session, 136, {n});
        return -1;
    }
    const size_t key = std::strlen(text_of(client->password));
    if (mode == BOVPNTLS_CHECK_ADD && key == 0) {
        kit::error(session, kit::ERR_GENERAL, "You must specify a pre-shared key for tunnel (%s)", n.c_str());
        kit::catalogue(session, 137, {n});
        return -1;
    }
    if (key != 0 && (key < KEY_MIN || key > KEY_MAX)) {
        kit::error(session, kit::ERR_GENERAL, "The pre-shared key must be %d-%d characters.\n", KEY_MIN, KEY_MAX);
        kit::catalogue(session, 562, {int(KEY_MIN), int(KEY_MAX)});
        return -1;
    }
    // Client routes that overlap end the checks: the server routes are not
    // compared.
    if ((client->presence & ABS_BOVPNTLS_CLIENT_TYPE_HAS_LOCAL_ROUTES) &&
        overlaps_within(session, name, "client", client->local_routes) != 0)
        return -1;
    int result = 0;
    if (client->presence & ABS_BOVPNTLS_CLIENT_TYPE_HAS_REMOTE_ROUTES) {
        if (overlaps_within(session, name, "server", client->remote_routes) != 0) result = -1;
        if (overlaps_with_others(session, client, stored_name) != 0) result = -1;
    }
    return result;
}

int abs_bovpntls_client_add_cb(int session, const char *xml) {
    const std::string text = xml ? xml : "";
    if (text.find("<abs-bovpntls-client>") == std::string::npos) {
        kit::error(session, kit::ERR_GENERAL, "Unexpected input xml: %s",
                   msg(kit::root_name(text.c_str())).c_str());
        return -1;
    }
    if (text.find("<abs-bovpntls-client-list>") != std::string::npos) {
        kit::record<Abs_Bovpntls_Client_List_Type> list(KIT_BINDING(abs_bovpntls_client_list),
                                                        "abs-bovpntls-client-list");
        if (!list.valid()) return -1;
        if (int status = list.decode(text, session); status != 0) return status;
        for (Abs_Bovpntls_Client_Type *client : kit::items<Abs_Bovpntls_Client_Type>(list->_elemList))
            if (add_one(session, client) != 0) return -1;
        return 0;
    }
    kit::record<Abs_Bovpntls_Client_Type> client(KIT_BINDING(abs_bovpntls_client), "abs-bovpntls-client");
    if (!client.valid()) return -1;
    if (int status = client.decode(text, session); status != 0) return status;
    return add_one(session, client.get());
}

char *abs_bovpntls_client_get_cb(int session, const char *xpath) {
    std::string concrete;
    if (!concrete_of(session, xpath, &concrete)) return nullptr;
    bool list_request = false;
    std::vector<xmlNodePtr> nodes = stored_entries(concrete, &list_request);
    if (nodes.empty()) {
        kit::error(session, kit::ERR_GENERAL, "could not get xml string");
        return nullptr;
    }
    kit::record<Abs_Bovpntls_Client_List_Type> list(KIT_BINDING(abs_bovpntls_client_list), "abs-bovpntls-client-list");
    if (!list.valid()) return nullptr;
    std::vector<std::unique_ptr<kit::record<Bovpntls_Client_Type>>> entries;
    for (xmlNodePtr node : nodes) {
        entries.push_back(
            std::make_unique<kit::record<Bovpntls_Client_Type>>(KIT_BINDING(bovpntls_client), "bovpntls-client"));
        if (!entries.back()->valid() || entries.back()->decode(node, session) != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to convert xml to Bovpntls_Client_List_Type");
            return nullptr;
        }
        Abs_Bovpntls_Client_Type *client = abstract_of(entries.back()->get());
        if (client == nullptr) return nullptr;
        if (!list_request) {
            std::optional<std::string> text =
                kit::encode_record(client, KIT_BINDING(abs_bovpntls_client), "abs-bovpntls-client");
            if (!text) {
                kit::error(session, kit::ERR_GENERAL, "Failed to covert Abs bovpntls structure to xml");
                return nullptr;
            }
            return kit::answer(*text);
        }
        if (kit::item_append(abs_bovpntls_client_list_append, list.get(), client) < 0) return nullptr;
    }
    std::optional<std::string> text = list.encode();
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "Failed to covert Abs bovpntls structure to xml");
        return nullptr;
    }
    return kit::answer(*text);
}

int abs_bovpntls_client_delete_cb(int session, const char *xpath) {
    std::string concrete;
    if (!concrete_of(session, xpath, &concrete)) return -1;
    bool list_request = false;
    std::vector<xmlNodePtr> nodes = stored_entries(concrete, &list_request);
    // An empty list holds no client to delete: it is refused as the
    // nothing it is.
    if (nodes.empty()) {
        if (!list_request) kit::error(session, kit::ERR_GENERAL, "could not get xml string");
        return -1;
    }
    // Decoded first: the removals change the nodes.
    std::vector<std::unique_ptr<kit::record<Bovpntls_Client_Type>>> entries;
    for (xmlNodePtr node : nodes) {
        entries.push_back(
            std::make_unique<kit::record<Bovpntls_Client_Type>>(KIT_BINDING(bovpntls_client), "bovpntls-client"));
        if (!entries.back()->valid() || entries.back()->decode(node, session) != 0)
            return kit::fail(session, "Failed to convert xml to C");
    }
    for (auto &entry : entries)
        if (remove_one(session, entry->get()) != 0) return -1;
    return 0;
}

int abs_bovpntls_client_update_cb(int session, const char *xpath, const char *xml) {
    const std::string text = xml ? xml : "";
    if (text.find("/abs-bovpntls-client") == std::string::npos) {
        kit::error(session, kit::ERR_GENERAL, "Unexpected input xml: %s",
                   msg(kit::root_name(text.c_str())).c_str());
        return -1;
    }
    std::string concrete;
    if (!concrete_of(session, xpath, &concrete)) return -1;
    kit::record<Abs_Bovpntls_Client_Type> client(KIT_BINDING(abs_bovpntls_client), "abs-bovpntls-client");
    if (!client.valid()) return -1;
    if (int status = client.decode(text, session); status != 0) return status;
    return update_one(session, concrete, client.get());
}

}  // namespace objects

KIT_REGISTER(bovpntls_client_row,
             kit::register_object({"/profile/abs-bovpntls-client-list", objects::abs_bovpntls_client_add_cb,
                                   objects::abs_bovpntls_client_get_cb, objects::abs_bovpntls_client_delete_cb,
                                   objects::abs_bovpntls_client_update_cb, nullptr}));
