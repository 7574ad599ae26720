// SSL client connections: a managed client needs the management client, a
// client configured by hand needs its server and credentials (or a whole
// configuration text), sound keep-alive times, servers no other client
// connects to and a hash method for a non-GCM cipher.
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mgmtapi/bindings/ssl_client_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace validators {

namespace {

// A server as a comparable key: its form (address or name) and its text.
using server_key = std::pair<int, std::string>;

struct server_key_hash {
    size_t operator()(const server_key &k) const { return std::hash<std::string>()(k.second) * 3 + size_t(k.first); }
};
using server_keys = std::unordered_set<server_key, server_key_hash>;

std::optional<server_key> key_of(const Ssl_Client_Type_server &server) {
    if (server.tag == SSL_CLIENT_TYPE_SERVER_TAG_SERVER_IP) return server_key{1, kit::text_of(server.u.server_ip)};
    if (server.tag == SSL_CLIENT_TYPE_SERVER_TAG_SERVER_NAME) return server_key{2, kit::text_of(server.u.server_name)};
    return std::nullopt;
}

std::optional<server_key> key_of(const Ssl_Client_Type_backup_server_list_server &server) {
    if (server.tag == SSL_CLIENT_TYPE_BACKUP_SERVER_LIST_SERVER_TAG_IP) return server_key{1, kit::text_of(server.u.ip)};
    if (server.tag == SSL_CLIENT_TYPE_BACKUP_SERVER_LIST_SERVER_TAG_NAME)
        return server_key{2, kit::text_of(server.u.name)};
    return std::nullopt;
}

std::vector<Ssl_Client_Type_backup_server_list_server *> backups_of(const Ssl_Client_Type &client) {
    if ((client.presence & SSL_CLIENT_TYPE_HAS_BACKUP_SERVER_LIST) == 0) return {};
    return kit::items<Ssl_Client_Type_backup_server_list_server>(client.backup_server_list._elemList);
}

int duplicate(int session, const std::string &text, std::string *found) {
    *found = text;
    return kit::refuse(session, 561, "Duplicated address.", {kit::message_text(text)});
}

// A backup equal to the main server or to a later backup refuses; one pass
// with the number of backups still ahead of each key.
int ssl_client_own_servers_check(int session, const Ssl_Client_Type &client, std::string *found) {
    std::vector<Ssl_Client_Type_backup_server_list_server *> backups = backups_of(client);
    if (backups.empty()) return 0;
    std::vector<server_key> keys;
    std::unordered_map<server_key, int, server_key_hash> ahead;
    for (const auto *backup : backups) {
        std::optional<server_key> key = key_of(*backup);
        if (!key) return kit::fail(session, "A backup server of the SSL client gives no server");
        keys.push_back(*key);
        ++ahead[*key];
    }
    const std::optional<server_key> main = key_of(client.server);
    for (const server_key &key : keys) {
        --ahead[key];
        if ((main && key == *main) || ahead[key] > 0) return duplicate(session, key.second, found);
    }
    return 0;
}

// The names of the clients configured by hand that give each server (two
// distinct names are enough to tell that another client gives it).
using server_owners = std::unordered_map<server_key, std::vector<std::string>, server_key_hash>;

void add_owner(server_owners &owners, const server_key &key, const char *name) {
    std::vector<std::string> &names = owners[key];
    if (names.size() < 2 && (names.empty() || names[0] != name)) names.emplace_back(name);
}

server_owners owners_of(const std::vector<const Ssl_Client_Type *> &clients) {
    server_owners owners;
    for (const Ssl_Client_Type *c : clients) {
        if (c->type == 1) continue;
        if (std::optional<server_key> main = key_of(c->server)) add_owner(owners, *main, kit::text_of(c->name));
        for (const auto *backup : backups_of(*c))
            if (std::optional<server_key> key = key_of(*backup)) add_owner(owners, *key, kit::text_of(c->name));
    }
    return owners;
}

// Client A against the other clients configured by hand: no server of one
// (main or backup) may be a server of the other. Without `written` (one
// client written) the others are the stored clients, in their order;
// with it (a whole list written) they are the list's other clients.
int ssl_client_servers_check(int session, const Ssl_Client_Type &client, const server_owners *written,
                             std::string *found) {
    if (int r = ssl_client_own_servers_check(session, client, found)) return r;
    const char *name = kit::text_of(client.name);
    if (written != nullptr) {
        if (client.type == 1) return 0;
        std::vector<server_key> keys;
        if (std::optional<server_key> main = key_of(client.server)) keys.push_back(*main);
        for (const auto *backup : backups_of(client))
            if (std::optional<server_key> key = key_of(*backup)) keys.push_back(*key);
        for (const server_key &key : keys) {
            auto at = written->find(key);
            if (at == written->end()) continue;
            for (const std::string &owner : at->second)
                if (owner != name) return duplicate(session, key.second, found);
        }
        return 0;
    }
    if (kit::first_node(kit::xpath("/profile/ssl-client-list")) == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "%s", "getting ssl-client-list failed");
        return 0;
    }
    auto stored = kit::read_records<Ssl_Client_Type>(kit::xpath("/profile/ssl-client-list/ssl-client"),
                                                     KIT_BINDING(ssl_client), "ssl-client", session);
    if (!stored) return kit::fail(session, "converting ssl-client-list to C object failed");
    if (client.type == 1) return 0;  // a managed client is never compared
    server_keys own;
    if (std::optional<server_key> main = key_of(client.server)) own.insert(*main);
    for (const auto *backup : backups_of(client))
        if (std::optional<server_key> key = key_of(*backup)) own.insert(*key);
    for (const auto &entry : *stored) {
        const Ssl_Client_Type *other = entry->get();
        if (other == nullptr) return kit::fail(session, "A stored SSL client could not be read");
        if (std::strcmp(kit::text_of(other->name), name) == 0 || other->type == 1) continue;
        if (std::optional<server_key> main = key_of(other->server); main && own.count(*main))
            return duplicate(session, main->second, found);
        for (const auto *backup : backups_of(*other))
            if (std::optional<server_key> key = key_of(*backup); key && own.count(*key))
                return duplicate(session, key->second, found);
    }
    return 0;
}

size_t length_of(const mgmt_text &text) { return text.text ? std::strlen(text.text) : 0; }

int ssl_client_check(int session, const Ssl_Client_Type &client, const server_owners *written) {
    if (!client.enabled) return 0;
    if (client.type == 1 && !kit::get(session, "/profile/system-parameters/dvcp-client[enabled=1]")) {
        kit::error(session, kit::ERR_GENERAL, "%s",
                   "You cannot enable managed ssl-client, since the managed client is disabled.");
        kit::catalogue(session, 396);
        return -1;
    }
    size_t s = 0;
    if (std::optional<server_key> main = key_of(client.server)) s = main->second.size();
    const size_t u = length_of(client.username), p = length_of(client.password), c = length_of(client.ovpn_content);
    if (!((s > 0 && u > 0 && p > 0) || (s == 0 && u == 0 && p == 0 && c > 0))) {
        kit::error(session, kit::ERR_GENERAL, "server(sz=%d), device name(sz=%d) or psk(sz=%d) cannot be empty!", int(s),
                   int(u), int(p));
        kit::catalogue(session, 135, {kit::message_text(kit::text_of(client.name)), "server, device name or psk is empty!"});
        return -1;
    }
    const uint32_t interval =
        (client.presence & SSL_CLIENT_TYPE_HAS_KEEPALIVE_INTERVAL) ? client.keepalive_interval : 10;
    const uint32_t timeout = (client.presence & SSL_CLIENT_TYPE_HAS_KEEPALIVE_TIMEOUT) ? client.keepalive_timeout : 60;
    if (interval != 0 && timeout / interval < 2)
        return kit::refuse(session, 310, "`Keep-alive Timeout` must be at least twice the `Keep-alive Interval`");
    std::string found;
    if (ssl_client_servers_check(session, client, written, &found) != 0)
        return kit::refuse(session, 561, "server IP address validation failed", {kit::message_text(found)});
    const bool gcm = client.cipher == 6 || client.cipher == 7 || client.cipher == 8;
    if ((client.presence & SSL_CLIENT_TYPE_HAS_CIPHER) && !gcm && (client.presence & SSL_CLIENT_TYPE_HAS_HASH) == 0)
        return kit::refuse(session, 64, "Missing authentication (hash) method for non-GCM encryption.");
    return 0;
}


int ssl_client_list_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "The SSL client check was given no SSL client");
    // A whole list written at once: each client is judged against the
    // list's other clients, which replace the stored ones.
    if (kit::root_name(xml) == "ssl-client-list") {
        kit::fragment_record<Ssl_Client_List_Type> list(KIT_BINDING(ssl_client_list), "ssl-client-list", xml, session);
        if (list.status() != 0) {
            kit::error(session, kit::ERR_GENERAL, "%s", "Fail to convert xml to c structure.");
            return list.status();
        }
        std::vector<Ssl_Client_Type *> items = kit::items<Ssl_Client_Type>(list->_elemList);
        const server_owners owners = owners_of({items.begin(), items.end()});
        for (const Ssl_Client_Type *client : items)
            if (int r = ssl_client_check(session, *client, &owners)) return r;
        return 0;
    }
    kit::fragment_record<Ssl_Client_Type> client(KIT_BINDING(ssl_client), "ssl-client", xml, session);
    if (client.status() != 0) {
        kit::error(session, kit::ERR_GENERAL, "%s", "Fail to convert xml to c structure.");
        return client.status();
    }
    return ssl_client_check(session, *client.get(), nullptr);
}

}  // namespace

}  // namespace validators

KIT_REGISTER(ssl_client_list_row, kit::register_validator("ssl-client-list", validators::ssl_client_list_validate))
