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

// Client A against every other stored client configured by hand: no server
// of one (main or backup) may be a server of the other.
int ssl_client_servers_check(int session, const Ssl_Client_Type &client, std::string *found) {
    if (int r = ssl_client_own_servers_check(session, client, found)) return r;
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
    const char *name = kit::text_of(client.name);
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

int ssl_client_check(int session, const Ssl_Client_Type &client) {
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
    if (ssl_client_servers_check(session, client, &found) != 0)
        return kit::refuse(session, 561, "server IP address validation failed", {kit::message_text(found)});
    const bool gcm = client.cipher == 6 || client.cipher == 7 || client.cipher == 8;
    if ((client.presence & SSL_CLIENT_TYPE_HAS_CIPHER) && !gcm && (client.presence & SSL_CLIENT_TYPE_HAS_HASH) == 0)
        return kit::refuse(session, 64, "Missing authentication (hash) method for non-GCM encryption.");
    return 0;
}

int ssl_client_list_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "The SSL client check was given no SSL client");
    kit::fragment_record<Ssl_Client_Type> client(KIT_BINDING(ssl_client), "ssl-client", xml, session);
    if (client.status() != 0) {
        kit::error(session, kit::ERR_GENERAL, "%s", "Fail to convert xml to c structure.");
        return client.status();
    }
    return ssl_client_check(session, *client.get());
}

}  // namespace

}  // namespace validators

KIT_REGISTER(ssl_client_list_row, kit::register_validator("ssl-client-list", validators::ssl_client_list_validate))
