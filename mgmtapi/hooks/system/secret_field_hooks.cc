// Settings sections that hold secrets for outside services: the web-filter
// proxy server, SNMP, the ticketing integrations and the mobile VPN
// enforcement. The configuration only ever holds the enciphered form; a
// read answers the clear form.
#include <optional>
#include <string>

#include "mgmtapi/bindings/autotask.h"
#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/connectwise.h"
#include "mgmtapi/bindings/mobile_vpn_enforcement.h"
#include "mgmtapi/bindings/snmp_conf.h"
#include "mgmtapi/bindings/tigerpaw.h"
#include "mgmtapi/kit/handler_kit.h"

namespace hooks {

namespace {

using kit::fail;

const char *const kSystem = "/profile/system-parameters";
const char *const kEnforcement = "/profile/system-parameters/mobile-vpn-enforcement";
const char *const kNotFound = "config file can't find the node.";
const char *const kDecodeFailed = "Convert c structure failed from xml";

// A present, non-empty secret in the direction given; false when the cipher
// (or the heap) gives nothing, the field then unchanged.
bool secret_convert(mgmt_text &field, kit::cipher_direction direction) {
    if (!kit::has_text(field)) return true;
    std::optional<std::string> converted = kit::password_crypt(field.text, direction);
    return converted && kit::set_copy(field, *converted);
}

// The re-encoded record in the place of the caller's fragment.
template <typename R>
int fragment_store(int session, char **xml, const kit::record<R> &record, const char *element) {
    std::optional<std::string> text = record.encode();
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "Convert xml failed from c structure(%s)", element);
        return -1;
    }
    if (!kit::fragment_replace(xml, *text)) {
        kit::error(session, kit::ERR_GENERAL, "no memory for %s", element);
        return -1;
    }
    return 0;
}

// ---- Web-filter proxy server ----------------------------------------------------------

// The block as stored: decoded, its password enciphered, encoded again.
int sitegate_proxy_server_store(int session, char **xml) {
    kit::record<Proxy_Server_Type> proxy(KIT_BINDING(sitegate_proxy_server), "sitegate-proxy-server");
    if (!proxy.valid() || proxy.decode(*xml) != 0) return fail(session, kDecodeFailed);
    if ((proxy->presence & PROXY_SERVER_TYPE_HAS_PASSWORD) && !secret_convert(proxy->password, kit::ENCIPHER))
        return fail(session, "encrypt password failed");
    return fragment_store(session, xml, proxy, "sitegate-proxy-server");
}

int sitegate_proxy_server_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return -1;
    if (!kit::exists(session, std::string(xpath)) &&
        kit::add_if_absent(session, kSystem, xpath, "<sitegate-proxy-server><enabled>0</enabled></sitegate-proxy-server>") != 0)
        return fail(session, "Failed to add /profile/system-parameters/sitegate-proxy-server elements.");
    return sitegate_proxy_server_store(session, xml);
}

// The add links the block itself: a default made first would be a second one.
int sitegate_proxy_server_add_cb(int session, char **xml) {
    if (xml == nullptr || *xml == nullptr) return -1;
    return sitegate_proxy_server_store(session, xml);
}

char *sitegate_proxy_server_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    std::optional<std::string> text = kit::get_direct(session, std::string(xpath));
    if (!text) {
        fail(session, kNotFound);
        return nullptr;
    }
    kit::record<Proxy_Server_Type> proxy(KIT_BINDING(sitegate_proxy_server), "sitegate-proxy-server");
    if (!proxy.valid() || proxy.decode(*text) != 0) {
        fail(session, kDecodeFailed);
        return nullptr;
    }
    if ((proxy->presence & PROXY_SERVER_TYPE_HAS_PASSWORD) && !secret_convert(proxy->password, kit::DECIPHER)) {
        fail(session, "decrypt password failed");
        kit::error(session, kit::ERR_GENERAL, "the stored password of sitegate-proxy-server cannot be deciphered");
        return nullptr;
    }
    std::optional<std::string> answer = proxy.encode();
    return answer ? kit::answer(*answer) : nullptr;
}

// ---- SNMP ----------------------------------------------------------------------------------

// The pass phrases kept enciphered; the plain auth-pass and priv-pass are
// stored as given.
bool snmp_secrets_convert(Snmp_Conf_Type &conf, kit::cipher_direction direction) {
    Snmp_Protocol_Type &protocol = conf.snmp_protocol;
    if (!(protocol.presence & SNMP_PROTOCOL_TYPE_HAS_CHOICE) || protocol.choice.tag != SNMP_PROTOCOL_CHOICE_TYPE_TAG_SNMP_V3)
        return true;
    Snmp_Protocol_Type_2_snmp_v3 &v3 = protocol.choice.u.snmp_v3;
    if ((v3.presence & SNMP_PROTOCOL_TYPE_2_SNMP_V3_HAS_AUTH_PASS_ENC) && !secret_convert(v3.auth_pass_enc, direction))
        return false;
    return !(v3.presence & SNMP_PROTOCOL_TYPE_2_SNMP_V3_HAS_PRIV_PASS_ENC) || secret_convert(v3.priv_pass_enc, direction);
}

int snmp_conf_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return -1;
    // The SNMP settings are never created here.
    if (!kit::exists(session, std::string(xpath))) return fail(session, kNotFound);
    kit::record<Snmp_Conf_Type> conf(KIT_BINDING(snmp_conf), "snmp-conf");
    if (!conf.valid()) return fail(session, kDecodeFailed);
    if (int status = conf.decode(*xml); status != 0) {
        fail(session, kDecodeFailed);
        return status;
    }
    if (!snmp_secrets_convert(*conf.get(), kit::ENCIPHER)) return fail(session, "encrypt snmp pass phrase failed");
    return fragment_store(session, xml, conf, "Snmp_Conf_Type");
}

char *snmp_conf_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    std::optional<std::string> text = kit::get_direct(session, std::string(xpath));
    if (!text) {
        // The XPath is named as a literal, so a quote in it cannot blur where it ends.
        const std::string named = kit::xpath_literal(kit::message_text(xpath, 256)).value_or("?");
        kit::error(session, kit::ERR_GENERAL, "config file can't find the node=%s", named.c_str());
        return nullptr;
    }
    kit::record<Snmp_Conf_Type> conf(KIT_BINDING(snmp_conf), "snmp-conf");
    if (!conf.valid() || conf.decode(*text) != 0) {
        fail(session, "Convert c structure(Snmp_Conf_Type) failed from xml");
        return nullptr;
    }
    if (!snmp_secrets_convert(*conf.get(), kit::DECIPHER)) {
        fail(session, "decrypt snmp pass phrase failed");
        return nullptr;
    }
    std::optional<std::string> answer = conf.encode();
    if (!answer) {
        fail(session, "Convert xml failed from c structure(Snmp_Conf_Type)");
        return nullptr;
    }
    return kit::answer(*answer);
}

// ---- Ticketing integrations ------------------------------------------------------------

// One integration: its section, default element and the secrets of its
// server element (false when there is no server element).
template <typename R>
struct ticketing {
    const char *xpath;
    const char *element;
    kit::binding_ops ops;
    const char *default_xml;
    const char *creation_failed;
    bool (*secrets_convert)(R &record, kit::cipher_direction direction, bool &converted);
};

bool connectwise_secrets(Connectwise_Type &cw, kit::cipher_direction direction, bool &converted) {
    if (!(cw.presence & CONNECTWISE_TYPE_HAS_CW_SERVER)) return false;
    converted = secret_convert(cw.cw_server.public_api_key, direction) &&
                secret_convert(cw.cw_server.private_api_key, direction);
    return true;
}

bool autotask_secrets(Autotask_Type &at, kit::cipher_direction direction, bool &converted) {
    if (!(at.presence & AUTOTASK_TYPE_HAS_AUTOTASK_SERVER)) return false;
    converted = secret_convert(at.autotask_server.password, direction);
    return true;
}

bool tigerpaw_secrets(Tigerpaw_Type &tp, kit::cipher_direction direction, bool &converted) {
    if (!(tp.presence & TIGERPAW_TYPE_HAS_TIGERPAW_SERVER)) return false;
    converted = secret_convert(tp.tigerpaw_server.password, direction);
    return true;
}

const ticketing<Connectwise_Type> kConnectwise{
    "/profile/connectwise", "connectwise", KIT_BINDING(connectwise), "<connectwise><enabled>0</enabled></connectwise>",
    "Failed to add /profile/connectwise elements.", connectwise_secrets};
const ticketing<Autotask_Type> kAutotask{
    "/profile/autotask", "autotask", KIT_BINDING(autotask), "<autotask><enabled>0</enabled></autotask>",
    "Failed to add /profile/autotask elements.", autotask_secrets};
const ticketing<Tigerpaw_Type> kTigerpaw{
    "/profile/tigerpaw", "tigerpaw", KIT_BINDING(tigerpaw), "<tigerpaw><enabled>0</enabled></tigerpaw>",
    "Failed to add /profile/tigerpaw elements.", tigerpaw_secrets};

// `adding`: the call adds; an add of the section itself creates it, and a
// default beside it would make the section two.
template <typename R>
int ticketing_store(const ticketing<R> &section, int session, char **xml, bool adding = false) {
    if (xml == nullptr || *xml == nullptr) return -1;
    if (!(adding && kit::root_name(*xml) == section.element) && !kit::exists(session, std::string(section.xpath))) {
        if (int status = kit::add_if_absent(session, "/profile", section.xpath, section.default_xml); status != 0) {
            fail(session, section.creation_failed);
            return status;
        }
    }
    kit::record<R> record(section.ops, section.element);
    if (!record.valid()) return fail(session, kDecodeFailed);
    if (int status = record.decode(*xml); status != 0) {
        fail(session, kDecodeFailed);
        return status;
    }
    bool converted = false;
    // Without a server element there is no secret: the fragment stays as written.
    if (!section.secrets_convert(*record.get(), kit::ENCIPHER, converted)) return 0;
    if (!converted) {
        kit::error(session, kit::ERR_GENERAL, "Failed to encrypt the %s server secrets", section.element);
        return -1;
    }
    return fragment_store(session, xml, record, section.element);
}

template <typename R>
char *ticketing_get(const ticketing<R> &section, int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    std::optional<std::string> text = kit::get_direct(session, std::string(xpath));
    if (!text) return nullptr;
    kit::record<R> record(section.ops, section.element);
    if (!record.valid() || record.decode(*text) != 0) return nullptr;
    bool converted = true;
    section.secrets_convert(*record.get(), kit::DECIPHER, converted);
    if (!converted) {
        kit::error(session, kit::ERR_GENERAL, "Failed to decrypt the %s server secrets", section.element);
        return nullptr;
    }
    std::optional<std::string> answer = record.encode();
    return answer ? kit::answer(*answer) : nullptr;
}

int connectwise_add_cb(int session, char **xml) { return ticketing_store(kConnectwise, session, xml, true); }
int connectwise_update_cb(int session, const char *, char **xml) { return ticketing_store(kConnectwise, session, xml); }
char *connectwise_get_cb(int session, const char *xpath) { return ticketing_get(kConnectwise, session, xpath); }
int autotask_add_cb(int session, char **xml) { return ticketing_store(kAutotask, session, xml, true); }
int autotask_update_cb(int session, const char *, char **xml) { return ticketing_store(kAutotask, session, xml); }
char *autotask_get_cb(int session, const char *xpath) { return ticketing_get(kAutotask, session, xpath); }
int tigerpaw_add_cb(int session, char **xml) { return ticketing_store(kTigerpaw, session, xml, true); }
int tigerpaw_update_cb(int session, const char *, char **xml) { return ticketing_store(kTigerpaw, session, xml); }
char *tigerpaw_get_cb(int session, const char *xpath) { return ticketing_get(kTigerpaw, session, xpath); }

// ---- Mobile VPN enforcement -----------------------------------------------------------

int enforcement_secrets(int session, Mobile_Vpn_Enforcement_Type &settings, kit::cipher_direction direction) {
    const char *word = direction == kit::ENCIPHER ? "encrypt" : "decrypt";
    if ((settings.presence & MOBILE_VPN_ENFORCEMENT_TYPE_HAS_PRIMARY_PSK) &&
        !secret_convert(settings.primary_psk, direction)) {
        kit::error(session, kit::ERR_GENERAL, "Failed to %s mobile vpn enforcement psk", word);
        return -1;
    }
    if (!(settings.presence & MOBILE_VPN_ENFORCEMENT_TYPE_HAS_HZR_ACCOUNT_LIST)) return 0;
    for (Hzr_Account_List_Type_account *account : kit::items<Hzr_Account_List_Type_account>(settings.hzr_account_list._elemList)) {
        if (!secret_convert(account->uuid, direction)) {
            kit::error(session, kit::ERR_GENERAL, "Failed to %s mobile vpn enforcement account uuid", word);
            return -1;
        }
        if (!secret_convert(account->psk, direction)) {
            kit::error(session, kit::ERR_GENERAL, "Failed to %s mobile vpn enforcement account psk", word);
            return -1;
        }
    }
    return 0;
}

// `adding`: as in ticketing_store.
int mobile_vpn_enforcement_store(int session, const char *xpath, char **xml, bool adding) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return -1;
    if (!(adding && kit::root_name(*xml) == "mobile-vpn-enforcement") && !kit::exists(session, std::string(xpath))) {
        if (int status = kit::add_if_absent(session, kSystem, xpath, "<mobile-vpn-enforcement/>"); status != 0)
            return fail(session, "Failed to add /profile/system-parameters/mobile-vpn-enforcement elements.");
    }
    kit::record<Mobile_Vpn_Enforcement_Type> settings(KIT_BINDING(mobile_vpn_enforcement), "mobile-vpn-enforcement");
    if (!settings.valid() || settings.decode(*xml) != 0) return fail(session, kDecodeFailed);
    if (enforcement_secrets(session, *settings.get(), kit::ENCIPHER) != 0) return -1;
    return fragment_store(session, xml, settings, "mobile-vpn-enforcement");
}

int mobile_vpn_enforcement_update_cb(int session, const char *xpath, char **xml) {
    return mobile_vpn_enforcement_store(session, xpath, xml, false);
}

int mobile_vpn_enforcement_add_cb(int session, char **xml) {
    return mobile_vpn_enforcement_store(session, kEnforcement, xml, true);
}

char *mobile_vpn_enforcement_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    std::optional<std::string> text = kit::get_direct(session, std::string(xpath));
    if (!text) {
        fail(session, kNotFound);
        return nullptr;
    }
    kit::record<Mobile_Vpn_Enforcement_Type> settings(KIT_BINDING(mobile_vpn_enforcement), "mobile-vpn-enforcement");
    if (!settings.valid() || settings.decode(*text) != 0) {
        fail(session, kDecodeFailed);
        return nullptr;
    }
    if (enforcement_secrets(session, *settings.get(), kit::DECIPHER) != 0) return nullptr;
    std::optional<std::string> answer = settings.encode();
    return answer ? kit::answer(*answer) : nullptr;
}

}  // namespace

}  // namespace hooks

KIT_REGISTER(sitegate_proxy_server_hooks,
             kit::register_hook({"/profile/system-parameters/sitegate-proxy-server", hooks::sitegate_proxy_server_add_cb,
                                 hooks::sitegate_proxy_server_get_cb, nullptr, hooks::sitegate_proxy_server_update_cb}))
KIT_REGISTER(snmp_conf_hooks, kit::register_hook({"/profile/system-parameters/snmp-conf", nullptr, hooks::snmp_conf_get_cb,
                                                  nullptr, hooks::snmp_conf_update_cb}))
KIT_REGISTER(connectwise_hooks, kit::register_hook({"/profile/connectwise", hooks::connectwise_add_cb,
                                                    hooks::connectwise_get_cb, nullptr, hooks::connectwise_update_cb}))
KIT_REGISTER(autotask_hooks, kit::register_hook({"/profile/autotask", hooks::autotask_add_cb, hooks::autotask_get_cb,
                                                 nullptr, hooks::autotask_update_cb}))
KIT_REGISTER(tigerpaw_hooks, kit::register_hook({"/profile/tigerpaw", hooks::tigerpaw_add_cb, hooks::tigerpaw_get_cb,
                                                 nullptr, hooks::tigerpaw_update_cb}))
KIT_REGISTER(mobile_vpn_enforcement_hooks,
             kit::register_hook({"/profile/system-parameters/mobile-vpn-enforcement", hooks::mobile_vpn_enforcement_add_cb,
                                 hooks::mobile_vpn_enforcement_get_cb, nullptr, hooks::mobile_vpn_enforcement_update_cb}))
