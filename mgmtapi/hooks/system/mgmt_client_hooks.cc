// The management connections (/profile/system-parameters/dvcp-client,
// dxcp-client, daas-client) and the abstract abs-dxcp-client. Objects a
// connection placed carry its mark in `property`: 8 for the dvcp family, 128
// for the dxcp and daas family. Switching one family on or off removes the
// other family's objects, so that the two never keep each other's objects.
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/abs_dxcp_client.h"
#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/common_log.h"
#include "mgmtapi/bindings/daas_client.h"
#include "mgmtapi/bindings/dvcp_client.h"
#include "mgmtapi/bindings/dxcp_client.h"
#include "mgmtapi/bindings/ssl_client_list.h"
#include "mgmtapi/bindings/sslvpn_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/policy_queries.h"

namespace {

using kit::has_text;
using kit::items;
using kit::set_copy;
using kit::text_of;

const char *const kSystem = "/profile/system-parameters";
const char *const kDvcp = "/profile/system-parameters/dvcp-client";
const char *const kDxcp = "/profile/system-parameters/dxcp-client";
const char *const kCommonLogging = "/profile/system-parameters/common-logging";
const char *const kMgmtSslClient = "/profile/ssl-client-list/ssl-client[name='Mgmt-SSL-Client' and enabled=1]";
const char *const kSslVpn = "/profile/sslvpn-list/sslvpn[name='SSL-VPN']";
const char *const kDxcpDefault =
    "<dxcp-client><enabled>0</enabled><server-port>443</server-port><client-id/><password/>"
    "<health-report-interval>15</health-report-interval><server-list/></dxcp-client>";
const char *const kDaasDefault = "<daas-client><enabled>0</enabled></daas-client>";

enum { DXCP_PROPERTY = 128 };
enum { SERVER_MODE_MANAGED = 4 };
// The log service's port when the abstract client names none.
const uint16_t kDefaultLogPort = 4115;
// One primary log server and at most four backups.
enum { LOG_SERVERS = 5 };

int failed(int session, int error_class, const char *text) {
    kit::error(session, error_class, "%s", text);
    return -1;
}

// The text of every node an XPath selects in the stored configuration.
std::vector<std::string> stored_texts(const std::string &xpath) {
    std::vector<std::string> texts;
    kit::selection nodes(kit::document(), xpath);
    for (int i = 0; i < nodes.size(); ++i) {
        xmlChar *content = xmlNodeGetContent(nodes[i]);
        texts.emplace_back(content ? reinterpret_cast<const char *>(content) : "");
        xmlFree(content);
    }
    return texts;
}

// Publicly deletes each named entry; the first failure ends the walk.
int delete_named(int session, const std::vector<std::string> &names, const char *pattern) {
    for (const std::string &name : names)
        if (kit::remove(session, kit::xpath(pattern, name)) != 0) return -1;
    return 0;
}

// Deletes the first of the selected entries until none is left: abstract
// entries through their row (existence and the public delete), others
// directly. Their count bounds the walk, so that a delete that answers 0
// without removing cannot loop.
int delete_while_present(int session, const std::string &entries, bool abstract) {
    const std::string first = entries + "[1]";
    auto present = [&] { return abstract ? kit::object_exists(session, first) : kit::exists(session, first); };
    // An abstract object may be stored as such or only as its concrete form.
    int stored = kit::count(session, entries) + (abstract ? kit::count(session, kit::without_abs(entries)) : 0);
    for (int left = stored; present(); --left) {
        if (left <= 0) return failed(session, kit::ERR_GENERAL, "Failed to delete the managed objects");
        if ((abstract ? kit::remove(session, first) : kit::remove_direct(session, first)) != 0) return -1;
    }
    return 0;
}

// ---- Secrets --------------------------------------------------------------------

// The password in the direction given; false (the record unchanged) when
// the cipher gives nothing, so that no secret is replaced by an empty text.
bool password_convert(mgmt_text &password, kit::cipher_direction direction) {
    if (password.text == nullptr) return true;
    std::optional<std::string> converted = kit::password_crypt(password.text, direction);
    return converted && set_copy(password, *converted);
}

bool dvcp_passwords_convert(Dvcp_Client_Type *client, kit::cipher_direction direction) {
    if (!password_convert(client->primary_server.password, direction)) return false;
    if (client->presence & DVCP_CLIENT_TYPE_HAS_BACKUP_SERVER_LIST)
        for (Dvcp_Client_Type_backup_server *backup :
             items<Dvcp_Client_Type_backup_server>(client->backup_server_list._elemList))
            if (!password_convert(backup->password, direction)) return false;
    return true;
}

// ---- The dvcp family's objects -------------------------------------------------------

// Switching dvcp off disables the management SSL client.
int ssl_client_disable(int session, int enabled) {
    if (enabled != 0) return 0;
    std::optional<std::string> stored = kit::get(session, kMgmtSslClient);
    if (!stored) return 0;
    kit::record<Ssl_Client_Type> client(KIT_BINDING(ssl_client), "ssl-client");
    if (!client.valid() || client.decode(*stored) != 0)
        return failed(session, kit::ERR_GENERAL, "Fail to convert xml string to ssl-client");
    client->enabled = 0;
    std::optional<std::string> xml = client.encode();
    if (!xml) return failed(session, kit::ERR_GENERAL, "Fail to convert ssl-client to xml string");
    // Written where it was read: that entry is the one to switch off.
    return kit::update(session, kMgmtSslClient, *xml);
}

// The SSL VPN gives up its managed mode and management tunnel.
int sslvpn_release(int session) {
    std::optional<std::string> stored = kit::get(session, kSslVpn);
    if (!stored) return 0;
    kit::record<Sslvpn_Type> vpn(KIT_BINDING(sslvpn), "sslvpn");
    if (!vpn.valid() || vpn.decode(*stored) != 0) return -1;
    if ((vpn->presence & SSLVPN_TYPE_HAS_SERVER_MODE) && (vpn->server_mode & SERVER_MODE_MANAGED)) {
        vpn->server_mode = static_cast<uint8_t>(vpn->server_mode & ~SERVER_MODE_MANAGED);
        if (!set_copy(vpn->description, "")) return -1;
        vpn->property = 0;
        vpn->presence |= SSLVPN_TYPE_HAS_DESCRIPTION | SSLVPN_TYPE_HAS_PROPERTY;
        if (vpn->server_mode == 0) vpn->enable = 0;
    }
    vpn->presence &= ~SSLVPN_TYPE_HAS_MGMT_TUNNEL;
    std::optional<std::string> xml = vpn.encode();
    if (!xml) return -1;
    return kit::update(session, kSslVpn, *xml);
}

int dvcp_objects_delete(int session) {
    if (delete_named(session, stored_texts("/profile/abs-policy-list/abs-policy[property=8]/name"),
                     "/profile/abs-policy-list/abs-policy[name={}]") != 0 ||
        delete_named(session, stored_texts("/profile/abs-ipsec-action-list/abs-ipsec-action[property=8]/name"),
                     "/profile/abs-ipsec-action-list/abs-ipsec-action[name={}]") != 0 ||
        // A gateway is stored as its group, which carries the gateway's name and property.
        delete_named(session, stored_texts("/profile/ike-policy-group-list/ike-policy-group[property=8]/name"),
                     "/profile/abs-ike-policy-group-list/abs-ike-policy-group[name={}]") != 0)
        return -1;
    return sslvpn_release(session);
}

// ---- The dxcp family's objects -------------------------------------------------------

// Unlinks a node of a generated list.
void list_unlink(mgmt_list &list, mgmt_list_node *node) {
    (node->prev ? node->prev->next : list.head) = node->next;
    (node->next ? node->next->prev : list.tail) = node->prev;
    --list.count;
}

// Removes the members on an interface that the dxcp family placed; the
// count removed.
int members_strip(int session, Abs_Alias_Member_List_Type &members, std::map<std::string, bool> &managed) {
    int removed = 0;
    for (mgmt_list_node *node = members._elemList.head; node != nullptr;) {
        mgmt_list_node *next = node->next;
        auto *member = static_cast<const Abs_Alias_Member_Type *>(node->data);
        if (member != nullptr && member->tag == ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE &&
            has_text(member->u.tuple.interface)) {
            const std::string name = text_of(member->u.tuple.interface);
            auto known = managed.find(name);
            if (known == managed.end())
                known = managed
                            .emplace(name, kit::exists(session, kit::xpath("/profile/interface-list/"
                                                                           "interface[name={} and property={}]",
                                                                           name, static_cast<int>(DXCP_PROPERTY))))
                            .first;
            if (known->second) {
                list_unlink(members._elemList, node);
                ++removed;
            }
        }
        node = next;
    }
    return removed;
}

// The caller's policies lose their members on dxcp interfaces; a policy left
// without sources, or without destinations and NAT, goes.
int policy_interfaces_strip(int session) {
    std::optional<std::string> read = kit::get(session, "/profile/abs-policy-list/abs-policy[property=0]");
    if (!read) return 0;
    kit::record<Abs_Policy_List_Type> policies(KIT_BINDING(abs_policy_list), "abs-policy-list");
    if (!policies.valid()) return failed(session, kit::ERR_NOMEM, "failed to allocate memory(abs-policy-list)");
    const bool listed = read->compare(0, 16, "<abs-policy-list") == 0;
    if (policies.decode(listed ? *read : "<abs-policy-list>\n" + *read + "</abs-policy-list>") != 0) return -1;
    std::map<std::string, bool> managed;
    for (Abs_Policy_Type *policy : items<Abs_Policy_Type>(policies->_elemList)) {
        int removed = 0;
        if (policy->presence & ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST)
            removed += members_strip(session, policy->abs_from_alias_member_list, managed);
        if (policy->presence & ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST)
            removed += members_strip(session, policy->abs_to_alias_member_list, managed);
        if (removed == 0) continue;
        kit::built_xpath xpath = kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", text_of(policy->name));
        bool sources = policy->abs_from_alias_member_list._elemList.count > 0;
        bool destinations = policy->abs_to_alias_member_list._elemList.count > 0;
        // A member list holds one member at least: an emptied one is left out.
        if (!sources) policy->presence &= ~ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST;
        if (!destinations) policy->presence &= ~ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
        bool nat = (policy->presence & ABS_POLICY_TYPE_HAS_POLICY_NAT) && has_text(policy->policy_nat);
        if (sources && (destinations || nat)) {
            std::optional<std::string> xml = kit::encode_record(policy, KIT_BINDING(abs_policy), "abs-policy");
            if (!xml || kit::update(session, xpath, *xml) != 0)
                return failed(session, kit::ERR_NOMEM, "failed to update abs-policy");
        } else if (kit::remove(session, xpath) != 0) {
            return -1;
        }
    }
    return 0;
}

// Tunnels, gateways and proposals of the dxcp family.
int dxcp_vpn_objects_delete(int session) {
    const struct {
        const char *entries;
        bool abstract;
    } walks[] = {{"/profile/abs-ipsec-action-list/abs-ipsec-action[property=128]", true},
                 {"/profile/abs-ike-policy-group-list/abs-ike-policy-group[property=128]", true},
                 {"/profile/ipsec-proposal-list/ipsec-proposal[property=128]", false}};
    for (const auto &walk : walks)
        if (delete_while_present(session, walk.entries, walk.abstract) != 0) return -1;
    return 0;
}

int dxcp_objects_delete(int session) {
    // The route entries go without failing the operation.
    for (const char *routes :
         {"/profile/vpn-route/vpn-route-entry[property=128]", "/profile/vpn-route/vpn-route6-entry[property=128]"})
        if (kit::exists(session, routes)) kit::remove_direct(session, routes);
    if (policy_interfaces_strip(session) != 0) return -1;
    return dxcp_vpn_objects_delete(session);
}

// ---- Hooks ---------------------------------------------------------------------------

int dvcp_client_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return -1;
    kit::record<Dvcp_Client_Type> client(KIT_BINDING(dvcp_client), "dvcp-client");
    if (!client.valid() || client.decode(*xml) != 0)
        return failed(session, kit::ERR_GENERAL, "Input xml can't match xpath.please check.");
    const bool stored_on = kit::exists(session, "/profile/system-parameters/dvcp-client[enabled=1]");
    if (ssl_client_disable(session, client->enabled) != 0) return -1;
    if (client->enabled == 0) {
        if (dvcp_objects_delete(session) != 0) return -1;
    } else if (!stored_on && dxcp_objects_delete(session) != 0) {
        return -1;
    }
    if (!dvcp_passwords_convert(client.get(), kit::ENCIPHER))
        return failed(session, kit::ERR_GENERAL, "Failed to encipher the dvcp-client server password");
    std::optional<std::string> encoded = client.encode();
    if (!encoded) return -1;
    char *replaced = text_dup(*encoded);
    if (replaced == nullptr) return failed(session, kit::ERR_NOMEM, "Failed to allocate the dvcp-client fragment");
    std::free(*xml);
    *xml = replaced;
    return 0;
}

char *dvcp_client_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    std::optional<std::string> stored = kit::get_direct(session, xpath);
    if (!stored) {
        failed(session, kit::ERR_GENERAL, "config file can't find the node.");
        return nullptr;
    }
    if (std::strstr(xpath, "dvcp-client/") != nullptr) return kit::answer(*stored);
    kit::record<Dvcp_Client_Type> client(KIT_BINDING(dvcp_client), "dvcp-client");
    if (!client.valid() || client.decode(*stored) != 0) {
        failed(session, kit::ERR_GENERAL, "convert c structure failed from xml.");
        return nullptr;
    }
    if (!dvcp_passwords_convert(client.get(), kit::DECIPHER)) {
        failed(session, kit::ERR_GENERAL, "Failed to decipher the dvcp-client server password");
        return nullptr;
    }
    std::optional<std::string> shown = client.encode();
    return shown ? kit::answer(*shown) : nullptr;
}

// A missing section is first made with its defaults, so that the generic
// update has a node to replace.
int section_ensure(int session, const char *xpath, const char *defaults, const char *refusal) {
    if (kit::exists(session, xpath)) return 0;
    if (kit::add_if_absent(session, kSystem, xpath, defaults) != 0) return failed(session, kit::ERR_GENERAL, refusal);
    return 0;
}

// A change of the switch or of the client id drops what the service placed
// (its route entries stay).
int dxcp_client_change_check(int session, const Dxcp_Client_Type *client) {
    int stored_enabled = kit::exists(session, "/profile/system-parameters/dxcp-client[enabled=1]") ? 1 : 0;
    std::optional<std::string> stored_id = kit::get_direct(session, std::string(kDxcp) + "/client-id/text()");
    const bool new_id = has_text(client->client_id);
    bool id_changed = stored_id.has_value() != new_id || (new_id && *stored_id != text_of(client->client_id));
    if (client->enabled == stored_enabled && !id_changed) return 0;
    if (policy_interfaces_strip(session) != 0) return -1;
    return dxcp_vpn_objects_delete(session);
}

int dxcp_client_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return -1;
    // An add of the section itself creates it: a default beside it would
    // make the section two.
    const bool adds_itself = kit::operation(session) == kit::OP_ADD && kit::root_name(*xml) == "dxcp-client";
    if (!adds_itself && section_ensure(session, xpath, kDxcpDefault, "Failed to add dxcp-client.") != 0) return -1;
    kit::record<Dxcp_Client_Type> client(KIT_BINDING(dxcp_client), "dxcp-client");
    if (!client.valid() || client.decode(*xml) != 0)
        return failed(session, kit::ERR_GENERAL, "Failed to convert c structure dxcp_client to xml string");
    if (auth_global_setting_update(session, client->enabled) != 0) return -1;
    return dxcp_client_change_check(session, client.get());
}

int daas_client_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return -1;
    if (section_ensure(session, xpath, kDaasDefault, "Failed to add daas-client.") != 0) return -1;
    kit::record<Daas_Client_Type> client(KIT_BINDING(daas_client), "daas-client");
    if (!client.valid() || client.decode(*xml) != 0)
        return failed(session, kit::ERR_GENERAL, "Failed to convert c structure daas_client to xml string");
    if (auth_global_setting_update(session, client->enabled) != 0) return -1;
    int stored_enabled = kit::exists(session, "/profile/system-parameters/daas-client[enabled=1]") ? 1 : 0;
    if (client->enabled != stored_enabled && !kit::exists(session, "/profile/system-parameters/dxcp-client[enabled=1]"))
        return dxcp_objects_delete(session);
    return 0;
}

// ---- The abstract client ---------------------------------------------------------------

bool text_list_copy(const mgmt_list &from, void *to, mgmt_append_fn append) {
    for (const mgmt_text *text : items<mgmt_text>(from)) {
        auto *copy = static_cast<mgmt_text *>(kit::heap_alloc(sizeof(mgmt_text)));
        if (copy == nullptr || !set_copy(*copy, text_of(*text)) || kit::item_append(append, to, copy) <= 0)
            return false;
    }
    return true;
}

int abs_dxcp_client_write(int session, const Abs_Dxcp_Client_Type *abstract) {
    kit::record<Dxcp_Client_Type> client(KIT_BINDING(dxcp_client), "dxcp-client");
    if (!client.valid() || !set_copy(client->client_id, text_of(abstract->client_id)) ||
        !set_copy(client->password, text_of(abstract->password)))
        return -1;
    client->enabled = abstract->enabled;
    if (abstract->presence & ABS_DXCP_CLIENT_TYPE_HAS_SERVER_PORT) {
        client->server_port = abstract->server_port;
        client->presence |= DXCP_CLIENT_TYPE_HAS_SERVER_PORT;
    }
    if (abstract->presence & ABS_DXCP_CLIENT_TYPE_HAS_HEALTH_REPORT_INTERVAL) {
        client->health_report_interval = abstract->health_report_interval;
        client->presence |= DXCP_CLIENT_TYPE_HAS_HEALTH_REPORT_INTERVAL;
    }
    if (!text_list_copy(abstract->server_list._elemList, &client->server_list, dxcp_server_list_append)) return -1;
    std::optional<std::string> xml = client.encode();
    if (!xml) return -1;
    // Public, so that the dxcp-client hook runs too.
    return kit::update(session, kDxcp, *xml);
}

bool log_server_set(Log_Server_Type *server, const char *host, uint16_t port, const char *password) {
    server->port = port;
    return set_copy(server->host, host) && set_copy(server->password, password);
}

int abs_dxcp_logging_write(int session, const Abs_Dxcp_Client_Type *abstract) {
    if (!(abstract->presence & ABS_DXCP_CLIENT_TYPE_HAS_LOGGING_ENABLED) || abstract->logging_enabled == 0) return 0;
    if (!(abstract->presence & ABS_DXCP_CLIENT_TYPE_HAS_LOG_PASSWORD) || !has_text(abstract->log_password) ||
        !(abstract->presence & ABS_DXCP_CLIENT_TYPE_HAS_SERVER_IP_LIST) ||
            abstract->server_ip_list._elemList.count == 0)
        return failed(session, kit::ERR_GENERAL, "The log password or server IP list is not set");

    kit::record<Common_Logging_Type> logging(KIT_BINDING(common_logging), "common-logging");
    if (!logging.valid()) return -1;
    std::optional<std::string> stored = kit::get_direct(session, kCommonLogging);
    if (stored) {
        int status = logging.decode(*stored);
        if (status != 0) {
            failed(session, kit::ERR_GENERAL, "Failed to convert common-logging xml string to C structure");
            return status;
        }
    }
    if (logging->enabled == 0) logging->presence &= ~(COMMON_LOGGING_TYPE_HAS_SECONDARY_LOG_SERVER |
        COMMON_LOGGING_TYPE_HAS_SECONDARY_BACKUP_LOG_SERVER_LIST);
    logging->enabled = 1;

    const uint16_t port = (abstract->presence & ABS_DXCP_CLIENT_TYPE_HAS_LOG_SERVER_PORT)
        ? abstract->log_server_port
        : kDefaultLogPort;
    const char *password = text_of(abstract->log_password);
    logging->backup_log_server_list._elemList = mgmt_list{0, nullptr, nullptr};
    int used = 0;
    for (const mgmt_text *address : items<mgmt_text>(abstract->server_ip_list._elemList)) {
        if (used == LOG_SERVERS) break;
        if (used++ == 0) {
            if (!log_server_set(&logging->log_server, text_of(*address), port, password)) return -1;
            continue;
        }
        auto *backup = kit::item_new<Log_Server_Type>(Log_Server_Type_init);
        if (backup == nullptr || !log_server_set(backup, text_of(*address), port, password) ||
            kit::item_append(Common_Logging_Type_backup_log_server_list_append, &logging->backup_log_server_list,
                             backup) <= 0)
            return -1;
    }
    if (logging->backup_log_server_list._elemList.count > 0)
        logging->presence |= COMMON_LOGGING_TYPE_HAS_BACKUP_LOG_SERVER_LIST;
    else
        logging->presence &= ~COMMON_LOGGING_TYPE_HAS_BACKUP_LOG_SERVER_LIST;

    std::optional<std::string> xml = logging.encode();
    if (!xml) return -1;
    // The public road runs the section's hook, which enciphers the passwords.
    return stored ? kit::update(session, kCommonLogging, *xml) : kit::add(session, kSystem, *xml, -1);
}

int abs_dxcp_client_update_cb(int session, const char *, const char *xml) {
    if (xml == nullptr) return -1;
    kit::record<Abs_Dxcp_Client_Type> abstract(KIT_BINDING(abs_dxcp_client), "abs-dxcp-client");
    if (!abstract.valid() || abstract.decode(xml) != 0)
        return failed(session, kit::ERR_GENERAL, "Failed to convert c structure abs-dxcp_client to xml string");
    if (abs_dxcp_client_write(session, abstract.get()) != 0)
        return failed(session, kit::ERR_GENERAL, "Failed to update dxcp client");
    if (abs_dxcp_logging_write(session, abstract.get()) != 0)
        return failed(session, kit::ERR_GENERAL, "Failed to update common logging");
    return 0;
}

}  // namespace

KIT_REGISTER(dvcp_client_row, kit::register_hook({kDvcp, nullptr, dvcp_client_get_cb, nullptr, dvcp_client_update_cb}))
KIT_REGISTER(dxcp_client_row, kit::register_hook({kDxcp, nullptr, nullptr, nullptr, dxcp_client_update_cb}))
KIT_REGISTER(daas_client_row, kit::register_hook({"/profile/system-parameters/daas-client", nullptr, nullptr, nullptr,
                                                  daas_client_update_cb}))
KIT_REGISTER(abs_dxcp_client_row, kit::register_object({"/profile/system-parameters/abs-dxcp-client", nullptr, nullptr,
                                                        nullptr, abs_dxcp_client_update_cb, nullptr}))
