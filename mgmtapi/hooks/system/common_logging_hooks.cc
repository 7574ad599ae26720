// The log servers' passwords: the configuration holds them only enciphered,
// a read answers them in clear. The section can be written whole, as one of
// its server lists, as one server or as a lone password; each is converted
// as what it is.
#include <libxml/tree.h>

#include <optional>
#include <string>

#include "mgmtapi/bindings/common_log.h"
#include "mgmtapi/hooks/system/secret_recode.h"
#include "mgmtapi/kit/handler_kit.h"

namespace hooks {

namespace {

bool server_convert(Log_Server_Type &server, kit::cipher_direction direction) {
    return cipher_field(server.password, direction);
}

template <typename L>
bool servers_convert(L &list, kit::cipher_direction direction) {
    for (Log_Server_Type *server : kit::items<Log_Server_Type>(list._elemList))
        if (!server_convert(*server, direction)) return false;
    return true;
}

bool logging_convert(Common_Logging_Type &logging, kit::cipher_direction direction) {
    if (!server_convert(logging.log_server, direction)) return false;
    if ((logging.presence & COMMON_LOGGING_TYPE_HAS_BACKUP_LOG_SERVER_LIST) &&
        !servers_convert(logging.backup_log_server_list, direction))
        return false;
    if ((logging.presence & COMMON_LOGGING_TYPE_HAS_SECONDARY_LOG_SERVER) &&
        !server_convert(logging.secondary_log_server, direction))
        return false;
    return !(logging.presence & COMMON_LOGGING_TYPE_HAS_SECONDARY_BACKUP_LOG_SERVER_LIST) ||
           servers_convert(logging.secondary_backup_log_server_list, direction);
}

// What a part of the section holding a password becomes; nullopt for a part
// that holds none (it is left as it is).
std::optional<recoded> part_recode(xmlNodePtr node, kit::cipher_direction direction) {
    const std::string name = element_name(node);
    if (name == "common-logging")
        return recode<Common_Logging_Type>(node, KIT_BINDING(common_logging), "common-logging", logging_convert,
                                           direction);
    if (name == "log-server" || name == "secondary-log-server" || name == "backup-log-server" ||
        name == "secondary-backup-log-server")
        return recode<Log_Server_Type>(node, KIT_BINDING(Log_Server_Type), name.c_str(),
                                       server_convert, direction);
    if (name == "backup-log-server-list")
        return recode<Common_Logging_Type_backup_log_server_list>(
            node, KIT_BINDING(Common_Logging_Type_backup_log_server_list), "backup-log-server-list",
            servers_convert<Common_Logging_Type_backup_log_server_list>, direction);
    if (name == "secondary-backup-log-server-list")
        return recode<Common_Logging_Type_secondary_backup_log_server_list>(
            node, KIT_BINDING(Common_Logging_Type_secondary_backup_log_server_list),
            "secondary-backup-log-server-list",
            servers_convert<Common_Logging_Type_secondary_backup_log_server_list>, direction);
    if (name == "password") return recode_secret_element(node, direction);
    return std::nullopt;
}

int common_logging_update_cb(int session, const char *, char **xml) {
    if (xml == nullptr || *xml == nullptr) return -1;
    kit::owned_doc fragment = kit::parse(*xml);
    xmlNodePtr root = fragment ? xmlDocGetRootElement(fragment.get()) : nullptr;
    if (root == nullptr) return kit::fail(session, "can't support the xpath.");
    std::optional<recoded> part = part_recode(root, kit::ENCIPHER);
    if (!part) return 0;
    switch (part->result) {
    case recode_result::undecodable:
        return kit::fail(session, "can't support the xpath.");
    case recode_result::unconverted:
        return kit::fail(session, "encrypt password failed");
    case recode_result::unencodable:
        return kit::fail(session, "Convert xml failed from c structure(common-logging)");
    case recode_result::done:
        break;
    }
    if (!kit::fragment_replace(xml, part->text)) return kit::fail(session, "no memory for common-logging");
    return 0;
}

int common_logging_add_cb(int session, char **xml) { return common_logging_update_cb(session, nullptr, xml); }

char *common_logging_get_cb(int session, const char *xpath) {
    return secret_read(session, xpath, part_recode, "Can't find the node in config file .", "common-logging",
                       {"password"});
}

}  // namespace

}  // namespace hooks

KIT_REGISTER(common_logging_hooks,
             kit::register_hook({"/profile/system-parameters/common-logging", hooks::common_logging_add_cb,
                                 hooks::common_logging_get_cb, nullptr, hooks::common_logging_update_cb}))
