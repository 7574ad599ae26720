// Sandbox analysis settings: the service key and the access token are kept
// as one enciphered credential, the proxy password enciphered too, and the
// alarm action the findings name is kept present.
#include <optional>
#include <string>

#include "mgmtapi/bindings/apt.h"
#include "mgmtapi/kit/handler_kit.h"

namespace hooks {

namespace {

const char *const kAlarmXpath =
    "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=10 and alarms/alarm-action/name='APT']";
const char *const kAlarmSubList =
    "<alarm-action-sub-list><alarm-action-type>10</alarm-action-type><alarms><alarm-action>"
    "<name>APT</name><property>2</property><enable>1</enable><severity>7</severity><trap-enable>0</trap-enable>"
    "<email-enable>0</email-enable><email-addr></email-addr><email-subject></email-subject>"
    "<email-from></email-from><block-ip-enable>0</block-ip-enable><remote-enable>0</remote-enable>"
    "<remote-action><action-type>1</action-type></remote-action>"
    "<launch-interval>900</launch-interval><repeat-count>10</repeat-count></alarm-action></alarms>"
    "</alarm-action-sub-list>";
const size_t kCredentialMax = 513;

int alarm_action_ensure(int session) {
    if (kit::exists(session, kAlarmXpath)) return 0;
    int status = kit::exists(session, "/profile/alarm-action-list")
                     ? kit::add(session, "/profile/alarm-action-list", kAlarmSubList, -1)
                     : kit::add(session, "/profile",
                                std::string("<alarm-action-list>") + kAlarmSubList + "</alarm-action-list>", -1);
    if (status != 0) kit::error(session, kit::ERR_GENERAL, "Failed to add the APT alarm action.");
    return status;
}

// `xpath` is nullptr for an add, which writes the section itself.
int apt_write(int session, const char *xpath, char **xml) {
    if (xml == nullptr || *xml == nullptr) return -1;
    if (xpath != nullptr && !kit::exists(session, xpath)) {
        int status = kit::add_if_absent(session, "/profile/system-parameters", "/profile/system-parameters/apt",
                                        "<apt/>");
        if (status != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to add default apt.");
            return status;
        }
    }
    if (alarm_action_ensure(session) != 0) return -1;
    kit::record<Apt_Type> apt(KIT_BINDING(apt), "apt");
    if (!apt.valid()) return -1;
    int status = apt.decode(*xml);
    if (status != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to convert xml string to Apt_Type structure");
        return status;
    }
    Apt_Server_Type &server = apt->server;
    if ((apt->presence & APT_TYPE_HAS_SERVER) && server.enabled == 1 &&
        (server.presence & APT_SERVER_TYPE_HAS_SERVICE_KEY) && (server.presence & APT_SERVER_TYPE_HAS_API_TOKEN)) {
        // Joined whole: a long key or token is never cut.
        std::string joined = std::string(kit::text_of(server.service_key)) + ";" + kit::text_of(server.api_token);
        std::optional<std::string> stored = kit::password_crypt(joined.c_str(), kit::ENCIPHER);
        if (!stored) {
            kit::error(session, kit::ERR_GENERAL, "failed to encrypt APT key/token pair");
            return -1;
        }
        if (stored->size() > kCredentialMax)
            return kit::element_too_long(session, "credential", stored->size(), kCredentialMax);
        if (!kit::set_copy(server.credential, *stored)) return -1;
        server.credential.cdata = 0;
        server.presence |= APT_SERVER_TYPE_HAS_CREDENTIAL;
    }
    Proxy_Server_Type &proxy = apt->proxy_server;
    if ((apt->presence & APT_TYPE_HAS_PROXY_SERVER) && kit::has_text(proxy.password)) {
        std::optional<std::string> stored = kit::password_crypt(proxy.password.text, kit::ENCIPHER);
        if (!stored || !kit::set_copy(proxy.password, *stored)) {
            kit::error(session, kit::ERR_GENERAL, "%s: failed to encrypt proxy server password", "apt_update_cb");
            return -1;
        }
        proxy.password.cdata = 0;
    }
    if (apt->presence & APT_TYPE_HAS_HIGH) apt->high.alarm.cdata = 0;
    if (apt->presence & APT_TYPE_HAS_MEDIUM) apt->medium.alarm.cdata = 0;
    if (apt->presence & APT_TYPE_HAS_LOW) apt->low.alarm.cdata = 0;
    std::optional<std::string> text = apt.encode();
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "failed to convert Apt_Type structure to xml string");
        return -1;
    }
    char *copy = kit::answer(*text);
    if (copy == nullptr) return -1;
    free(*xml);
    *xml = copy;
    return 0;
}

// An added section carries the same secrets as an updated one.
int apt_add_cb(int session, char **xml) { return apt_write(session, nullptr, xml); }
int apt_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr) return -1;
    return apt_write(session, xpath, xml);
}

char *apt_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    std::optional<std::string> stored = kit::get_direct(session, xpath);
    if (!stored) {
        kit::error(session, kit::ERR_GENERAL, "failed to find node %s", kit::message_text(xpath).c_str());
        return nullptr;
    }
    // A read of one of the section's fields answers it as stored.
    if (kit::root_name(stored->c_str()) != "apt") return kit::answer(*stored);
    kit::record<Apt_Type> apt(KIT_BINDING(apt), "apt");
    if (!apt.valid() || apt.decode(*stored) != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to convert xml to Apt_Type structure");
        return kit::answer(*stored);
    }
    Apt_Server_Type &server = apt->server;
    if ((apt->presence & APT_TYPE_HAS_SERVER) && kit::has_text(server.credential)) {
        std::optional<std::string> joined = kit::password_crypt(server.credential.text, kit::DECIPHER);
        if (joined) {
            size_t cut = joined->find(';');
            if (cut == std::string::npos) {
                kit::error(session, kit::ERR_GENERAL, "failed to parse decrypted credential");
                return kit::answer(*stored);
            }
            if (!kit::set_copy(server.service_key, joined->substr(0, cut)) ||
                !kit::set_copy(server.api_token, joined->substr(cut + 1)))
                return kit::answer(*stored);
            server.service_key.cdata = 0;
            server.api_token.cdata = 0;
            server.presence |= APT_SERVER_TYPE_HAS_SERVICE_KEY | APT_SERVER_TYPE_HAS_API_TOKEN;
        }
    }
    Proxy_Server_Type &proxy = apt->proxy_server;
    if ((apt->presence & APT_TYPE_HAS_PROXY_SERVER) && kit::has_text(proxy.password)) {
        std::optional<std::string> clear = kit::password_crypt(proxy.password.text, kit::DECIPHER);
        if (!clear || !kit::set_copy(proxy.password, *clear)) {
            kit::error(session, kit::ERR_GENERAL, "%s: failed to decrypt proxy server password", "apt_get_cb");
            return kit::answer(*stored);
        }
    }
    std::optional<std::string> text = apt.encode();
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "failed to convert Apt_Type structure to xml");
        return kit::answer(*stored);
    }
    return kit::answer(*text);
}

}  // namespace

}  // namespace hooks

KIT_REGISTER(apt_row, kit::register_hook({"/profile/system-parameters/apt", hooks::apt_add_cb, hooks::apt_get_cb, nullptr,
                                          hooks::apt_update_cb}))
