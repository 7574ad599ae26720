// The outgoing SSL VPN client connections (/profile/ssl-client-list). The
// account name a client presents carries the mark of its kind in storage:
// "DVCP-" before it for a managed client (type 1), "$btls" after it for a
// branch-office client over TLS (type 2). Public writes add the mark and
// encipher the password; public reads take the mark off and decipher it. A
// type-2 client also owns an interface entry (item type 14) and is a member
// of the branch-office allow policies, kept in step here.
#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/ssl_client_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/vpn/bovpn_allow_policies.h"
#include "mgmtapi/objects/vpn/bovpn_gateway.h"

namespace hooks {

namespace {

const char *const kList = "/profile/ssl-client-list";
const char *const kListTag = "ssl-client-list";
const char *const kClientTag = "ssl-client";
const char *const kManagedPrefix = "DVCP-";
const char *const kTlsSuffix = "$btls";

enum { CLIENT_MANAGED = 1, CLIENT_BOVPN_TLS = 2 };
// The allow policies list a client by its interface, as they list a tunnel.
const int kMemberKind = 1;
// Limits of the schema that a stored value must keep.
const size_t kUsernameMax = 47;
const size_t kPasswordMax = 192;
const size_t kOvpnContentMax = 30720;  // the stored form's limit as the schema sets it

enum mark_direction { MARK_STORE, MARK_READ };

size_t characters(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string client_name(const Ssl_Client_Type &client) { return kit::message_text(kit::text_of(client.name), 64); }

// The username with the mark of the client's kind added (store) or taken
// off (read). 0 when the username is present, or absent on a type-2
// client; -1 for a managed client without one or another type; -2 when the
// heap is exhausted (the username then unchanged).
int username_mark(Ssl_Client_Type &client, mark_direction direction) {
    if (client.type != CLIENT_MANAGED && client.type != CLIENT_BOVPN_TLS) return -1;
    if (!(client.presence & SSL_CLIENT_TYPE_HAS_USERNAME)) return client.type == CLIENT_MANAGED ? -1 : 0;
    const std::string name = kit::text_of(client.username);
    std::string marked = name;
    if (client.type == CLIENT_BOVPN_TLS) {
        const size_t last = name.rfind('$');
        const bool has_suffix = last != std::string::npos && name.compare(last, std::string::npos, kTlsSuffix) == 0;
        if (direction == MARK_STORE && !has_suffix) marked = name + kTlsSuffix;
        if (direction == MARK_READ && has_suffix) marked = name.substr(0, last);
    } else {
        const bool has_prefix = name.rfind(kManagedPrefix, 0) == 0;
        if (direction == MARK_STORE && !has_prefix) marked = kManagedPrefix + name;
        if (direction == MARK_READ && has_prefix) marked = name.substr(std::string_view(kManagedPrefix).size());
    }
    if (marked == name) return 0;
    return kit::set_copy(client.username, marked) ? 0 : -2;
}

// One secret field in the direction given; an absent or empty one stays.
int secret_convert(int session, Ssl_Client_Type &client, mgmt_text &field, uint32_t present, const char *element,
                   size_t stored_max, kit::cipher_direction direction) {
    if (!(client.presence & present) || !kit::has_text(field)) return 0;
    std::optional<std::string> converted = kit::password_crypt(field.text, direction);
    if (!converted) {
        kit::error(session, kit::ERR_GENERAL, "Failed to %s the %s of ssl-client '%s'",
                   direction == kit::ENCIPHER ? "encrypt" : "decrypt", element, client_name(client).c_str());
        return -1;
    }
    if (direction == kit::ENCIPHER && converted->size() > stored_max)
        return kit::element_too_long(session, element, converted->size(), static_cast<int>(stored_max));
    if (!kit::set_copy(field, *converted)) return kit::fail(session, "no memory for ssl-client");
    return 0;
}

// The client's secrets, its password and the client configuration that
// carries its credentials, in the direction given.
int password_convert(int session, Ssl_Client_Type &client, kit::cipher_direction direction) {
    if (int status = secret_convert(session, client, client.password, SSL_CLIENT_TYPE_HAS_PASSWORD, "password",
                                    kPasswordMax, direction);
        status != 0)
        return status;
    return secret_convert(session, client, client.ovpn_content, SSL_CLIENT_TYPE_HAS_OVPN_CONTENT, "ovpn-content",
                          kOvpnContentMax, direction);
}

// One client as it is to be stored: marked and enciphered.
int client_prepare(int session, Ssl_Client_Type &client) {
    if (int marked = username_mark(client, MARK_STORE); marked != 0) {
        if (marked == -2)
            kit::fail(session, "no memory for ssl-client");
        else if (client.type == CLIENT_MANAGED)
            kit::error(session, kit::ERR_GENERAL, "The managed ssl-client '%s' needs a username",
                       client_name(client).c_str());
        else
            kit::error(session, kit::ERR_GENERAL, "The ssl-client '%s' has an unknown type %u",
                       client_name(client).c_str(), static_cast<unsigned>(client.type));
        return -1;
    }
    if ((client.presence & SSL_CLIENT_TYPE_HAS_USERNAME) &&
        characters(kit::text_of(client.username)) > kUsernameMax)
        return kit::element_too_long(session, "username", characters(kit::text_of(client.username)),
                                     static_cast<int>(kUsernameMax));
    return password_convert(session, client, kit::ENCIPHER);
}

// The interface entry (made when missing) and the allow-policy membership
// of a type-2 client: an updated one leaves the policies first, then every
// client that allows traffic joins them.
int client_upkeep(int session, const Ssl_Client_Type &client, bool leave_first) {
    if (client.type != CLIENT_BOVPN_TLS) return 0;
    const char *name = kit::text_of(client.name);
    if (objects::vpn_virtual_interface_add(session, name, 0, 1) != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to add the interface of ssl-client '%s'",
                   client_name(client).c_str());
        return -1;
    }
    for (int direction : {objects::BOVPN_POLICY_INBOUND, objects::BOVPN_POLICY_OUTBOUND}) {
        if (leave_first && objects::bovpn_policy_remove_member(session, direction, name, 0, kMemberKind) != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to remove ssl-client '%s' from the allow policies",
                       client_name(client).c_str());
            return -1;
        }
    }
    if ((client.presence & SSL_CLIENT_TYPE_HAS_ALLOW_ALL_TRAFFIC) && client.allow_all_traffic == 0) return 0;
    for (int direction : {objects::BOVPN_POLICY_INBOUND, objects::BOVPN_POLICY_OUTBOUND}) {
        if (objects::bovpn_policy_add_member(session, direction, name, 0, kMemberKind) != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to add ssl-client '%s' to the allow policies",
                       client_name(client).c_str());
            return -1;
        }
    }
    return 0;
}

template <typename R>
int fragment_store(int session, char **xml, const kit::record<R> &record, const char *element) {
    std::optional<std::string> text = record.encode();
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "Fail to convert %s type to xml.", element);
        return -1;
    }
    if (!kit::fragment_replace(xml, *text)) {
        kit::error(session, kit::ERR_GENERAL, "no memory for %s", element);
        return -1;
    }
    return 0;
}

// What the nodes an XPath selects are: all lists, all clients of a list, or
// anything else.
enum selected_kind { SELECTED_NONE, SELECTED_LISTS, SELECTED_CLIENTS, SELECTED_OTHER };

selected_kind selected(const kit::selection &nodes) {
    if (nodes.empty()) return SELECTED_NONE;
    bool lists = true, clients = true;
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr node = nodes[i];
        lists = lists && kit::plain_element(node, kListTag);
        clients = clients && kit::plain_element(node, kClientTag) && kit::plain_element(node->parent, kListTag);
    }
    return lists ? SELECTED_LISTS : clients ? SELECTED_CLIENTS : SELECTED_OTHER;
}

// A type-2 client leaves the allow policies and loses its interface entry.
int client_release(int session, const Ssl_Client_Type &client) {
    if (client.type == CLIENT_MANAGED) return 0;
    const char *name = kit::text_of(client.name);
    for (int direction : {objects::BOVPN_POLICY_INBOUND, objects::BOVPN_POLICY_OUTBOUND}) {
        if (objects::bovpn_policy_remove_member(session, direction, name, 0, kMemberKind) != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to remove ssl-client '%s' from the allow policies",
                       client_name(client).c_str());
            return -1;
        }
    }
    kit::built_xpath interface = kit::xpath("/profile/interface-list/interface[name={}]", name);
    if (!interface) return -1;
    if (kit::exists(session, *interface) && kit::remove(session, interface) != 0)
        return kit::fail(session, "Failed to remove interface.");
    return 0;
}

// The stored clients an XPath selects, itself or as the items of the lists
// it selects, decoded before anything changes; nullopt (explained) when one
// does not decode or the XPath selects something else.
std::optional<std::vector<std::unique_ptr<kit::record<Ssl_Client_Type>>>> selected_clients(int session,
                                                                                             const char *xpath) {
    std::vector<std::unique_ptr<kit::record<Ssl_Client_Type>>> clients;
    kit::selection nodes(kit::document(), std::string(xpath));
    const selected_kind kind = selected(nodes);
    if (kind == SELECTED_OTHER) {
        kit::fail(session, "Fail to convert xml to ssl-client-list type.");
        return std::nullopt;
    }
    std::vector<xmlNodePtr> items;
    for (int i = 0; i < nodes.size(); ++i) {
        if (kind == SELECTED_CLIENTS) {
            items.push_back(nodes[i]);
            continue;
        }
        for (xmlNodePtr child = nodes[i]->children; child != nullptr; child = child->next)
            if (kit::plain_element(child, kClientTag)) items.push_back(child);
    }
    for (xmlNodePtr item : items) {
        clients.push_back(std::make_unique<kit::record<Ssl_Client_Type>>(KIT_BINDING(ssl_client), kClientTag));
        if (!clients.back()->valid() || clients.back()->decode(item) != 0) {
            kit::fail(session, "Fail to convert xml to ssl-client-list type.");
            return std::nullopt;
        }
    }
    return clients;
}

// The clients a write gives, one item or a whole list: each is marked and
// enciphered. A type-2 client gets its interface entry when it has none; on
// an update it leaves the allow policies first, and the type-2 clients the
// update replaces without keeping them (a rename, a change of type, a client
// left out of a list) are released as a delete releases them.
int ssl_client_store(int session, const char *replaced, char **xml) {
    if (xml == nullptr || *xml == nullptr) return 0;
    const bool whole_list = kit::root_name(*xml) == kListTag;
    if (!whole_list && !kit::exists(session, std::string(kList)) &&
        kit::add_if_absent(session, "/profile", kList, "<ssl-client-list/>") != 0)
        return kit::fail(session, "Failed to add default ssl-client-list node.");
    kit::record<Ssl_Client_List_Type> list(KIT_BINDING(ssl_client_list), kListTag);
    kit::record<Ssl_Client_Type> item(KIT_BINDING(ssl_client), kClientTag);
    if (!list.valid() || !item.valid()) return kit::fail(session, "no memory for ssl-client");
    if (int status = whole_list ? list.decode(*xml) : item.decode(*xml); status != 0) {
        kit::fail(session, whole_list ? "Fail to convert xml to ssl-client-list type."
                                      : "Fail to convert xml to ssl-client type.");
        return status;
    }
    const std::vector<Ssl_Client_Type *> given =
        whole_list ? kit::items<Ssl_Client_Type>(list->_elemList) : std::vector<Ssl_Client_Type *>{item.get()};
    for (Ssl_Client_Type *client : given)
        if (client_prepare(session, *client) != 0) return -1;
    if (replaced != nullptr) {
        auto stored = selected_clients(session, replaced);
        if (!stored) return -1;
        std::unordered_set<std::string> kept;
        for (const Ssl_Client_Type *client : given)
            if (client->type == CLIENT_BOVPN_TLS) kept.insert(kit::text_of(client->name));
        for (auto &old : *stored)
            if (old->get()->type != CLIENT_MANAGED && kept.count(kit::text_of(old->get()->name)) == 0 &&
                client_release(session, *old->get()) != 0)
                return -1;
    }
    for (const Ssl_Client_Type *client : given)
        if (client_upkeep(session, *client, replaced != nullptr) != 0) return -1;
    return whole_list ? fragment_store(session, xml, list, kListTag) : fragment_store(session, xml, item, kClientTag);
}

int ssl_client_add_cb(int session, char **xml) { return ssl_client_store(session, nullptr, xml); }

int ssl_client_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr) return -1;
    return ssl_client_store(session, xpath, xml);
}

// ---- Read ----------------------------------------------------------------------------

// The client as a caller reads it: unmarked, its secrets in clear.
int client_show(int session, Ssl_Client_Type &client) {
    // A stored client of no known kind, or a managed one without a
    // username, has no mark to take off.
    username_mark(client, MARK_READ);
    return password_convert(session, client, kit::DECIPHER);
}

std::optional<std::string> lists_answer(int session, const std::string &xpath) {
    auto lists = kit::read_records<Ssl_Client_List_Type>(kit::built_xpath(xpath), KIT_BINDING(ssl_client_list),
                                                          kListTag);
    if (!lists) {
        kit::fail(session, "mgmtapi_xml2c failed");
        return std::nullopt;
    }
    std::string answer;
    for (auto &list : *lists) {
        for (Ssl_Client_Type *client : kit::items<Ssl_Client_Type>((*list)->_elemList))
            if (client_show(session, *client) != 0) return std::nullopt;
        std::optional<std::string> text = list->encode();
        if (!text) {
            kit::fail(session, "mgmtapi_c2xml failed");
            return std::nullopt;
        }
        answer += answer.empty() ? *text : "\n" + *text;
    }
    return answer;
}

std::optional<std::string> clients_answer(int session, const std::string &xpath) {
    auto clients = kit::read_records<Ssl_Client_Type>(kit::built_xpath(xpath), KIT_BINDING(ssl_client), kClientTag);
    if (!clients) {
        kit::fail(session, "mgmtapi_xml2c failed");
        return std::nullopt;
    }
    std::string answer;
    for (auto &client : *clients) {
        if (client_show(session, *client->get()) != 0) return std::nullopt;
        std::optional<std::string> text = client->encode();
        if (!text) {
            kit::fail(session, "mgmtapi_c2xml failed");
            return std::nullopt;
        }
        answer += answer.empty() ? *text : "\n" + *text;
    }
    return answer;
}

char *ssl_client_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    const std::string path = xpath;
    selected_kind kind;
    {
        kit::selection nodes(kit::document(), path);
        kind = selected(nodes);
    }
    std::optional<std::string> answer;
    switch (kind) {
    case SELECTED_NONE: return nullptr;
    case SELECTED_LISTS: answer = lists_answer(session, path); break;
    case SELECTED_CLIENTS: answer = clients_answer(session, path); break;
    case SELECTED_OTHER: answer = kit::get_direct(session, path); break;
    }
    return answer ? kit::answer(*answer) : nullptr;
}

// ---- Delete ----------------------------------------------------------------------------

int ssl_client_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) return -1;
    if (!kit::exists(session, std::string(xpath))) {
        const std::string named = kit::xpath_literal(kit::message_text(xpath, 256)).value_or("?");
        kit::error(session, kit::ERR_GENERAL, "No ssl-client to delete at %s", named.c_str());
        return -1;
    }
    auto clients = selected_clients(session, xpath);
    if (!clients) return -1;
    for (auto &client : *clients)
        if (client_release(session, *client->get()) != 0) return -1;
    return 0;
}

}  // namespace

}  // namespace hooks

KIT_REGISTER(ssl_client_hooks, kit::register_hook({"/profile/ssl-client-list", hooks::ssl_client_add_cb,
                                                   hooks::ssl_client_get_cb, hooks::ssl_client_delete_cb,
                                                   hooks::ssl_client_update_cb}))
