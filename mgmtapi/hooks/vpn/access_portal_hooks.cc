// The access portal: the clientless VPN section (settings, application
// groups, user access, URL mappings) and the portal settings. The section is
// created on first use, the RDP and SSH secrets are stored enciphered and
// read back in clear, the SSL VPN gateway's policy follows the portal's
// switch, settings older configurations kept in the SSL VPN object move into
// the portal, and the "SSL-VPN" service keeps the portal's port.
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/app_group_list.h"
#include "mgmtapi/bindings/app_list.h"
#include "mgmtapi/bindings/clientless_vpn_settings.h"
#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/service_list.h"
#include "mgmtapi/bindings/sslvpn_list.h"
#include "mgmtapi/bindings/vpn_portal.h"
#include "mgmtapi/hooks/vpn/sslvpn_builtins.h"
#include "mgmtapi/kit/handler_kit.h"

namespace hooks {

namespace {

using kit::fail;

const char *const kSection = "/profile/clientless-vpn";
const char *const kGroupList = "/profile/clientless-vpn/app-group-list";
const char *const kUrlMappings = "/profile/clientless-vpn/url-mappings";
const char *const kPortal = "/profile/vpn-portal";
const char *const kSslvpnName = "SSL-VPN";
// The portal at its defaults, as its schema wants it whole.
const char *const kPortalText =
    "<vpn-portal><session-timeout>28800</session-timeout><idle-timeout>900</idle-timeout><custom-logo>0</custom-logo>"
    "<custom-header-logo>0</custom-header-logo><custom-background-image>0</custom-background-image>"
    "<custom-css>0</custom-css><auth-domain-name-list/></vpn-portal>";
const char *const kSectionText =
    "<clientless-vpn><settings/><app-group-list/><user-access-list/>"
    "<url-mappings><enabled>0</enabled></url-mappings></clientless-vpn>";

int section_ensure(int session) {
    if (kit::exists(session, kSection)) return 0;
    if (kit::add_if_absent(session, "/profile", kSection, kSectionText) != 0)
        return fail(session, "Failed to add /profile/clientless-vpn element.");
    return 0;
}

// An update hook that runs for an add is given its section inside a whole
// clientless-vpn being added: that section comes with the fragment.
bool held_in_add(int session) { return kit::operation(session) == kit::OP_ADD; }

// ---- Application secrets ----------------------------------------------------

// A present, non-empty secret in the direction given, stored as plain
// character data; false when the cipher (or the heap) gives nothing.
bool secret_crypt(mgmt_text &field, kit::cipher_direction direction) {
    if (!kit::has_text(field)) return true;
    std::optional<std::string> converted = kit::password_crypt(field.text, direction);
    if (!converted || !kit::set_copy(field, *converted)) return false;
    field.cdata = 0;
    return true;
}

bool rdp_crypt(Rdp_App_Type &rdp, kit::cipher_direction direction) {
    return !(rdp.presence & RDP_APP_TYPE_HAS_PASSWORD) || secret_crypt(rdp.password, direction);
}

bool ssh_crypt(Ssh_App_Type &ssh, kit::cipher_direction direction) {
    if (!(ssh.presence & SSH_APP_TYPE_HAS_CHOICE)) return true;
    if (ssh.choice.tag == SSH_APP_TYPE_CHOICE_TAG_PASSWORD) return secret_crypt(ssh.choice.u.password, direction);
    if (ssh.choice.tag == SSH_APP_TYPE_CHOICE_TAG_GROUP_1 && (ssh.choice.u.group_1.presence & SSH_APP_TYPE_6_HAS_PASSPHRASE))
        return secret_crypt(ssh.choice.u.group_1.passphrase, direction);
    return true;
}

bool app_crypt(App_List_Type_app &app, kit::cipher_direction direction) {
    if (app.choice.tag == APP_LIST_TYPE_APP_CHOICE_TAG_RDP_APP) return rdp_crypt(app.choice.u.rdp_app, direction);
    if (app.choice.tag == APP_LIST_TYPE_APP_CHOICE_TAG_SSH_APP) return ssh_crypt(app.choice.u.ssh_app, direction);
    return true;
}

bool app_list_crypt(App_List_Type &list, kit::cipher_direction direction) {
    for (mgmt_list_node *n = list._elemList.head; n != nullptr; n = n->next)
        if (n->data == nullptr || !app_crypt(*static_cast<App_List_Type_app *>(n->data), direction)) return false;
    return true;
}

bool group_crypt(App_Group_Type &group, kit::cipher_direction direction) {
    return !(group.presence & APP_GROUP_TYPE_HAS_APP_LIST) || app_list_crypt(group.app_list, direction);
}

bool group_list_crypt(App_Group_List_Type &list, kit::cipher_direction direction) {
    for (mgmt_list_node *n = list._elemList.head; n != nullptr; n = n->next)
        if (n->data == nullptr || !group_crypt(*static_cast<App_Group_Type *>(n->data), direction)) return false;
    return true;
}

// The shapes in which application secrets are written and read: the list,
// a group, an application list, an application and its RDP or SSH part.
template <typename R>
struct shape {
    const char *root;
    kit::binding_ops ops;
    bool (*crypt)(R &, kit::cipher_direction);
    const char *decode_failure;
};

const shape<App_Group_List_Type> kListShape{"app-group-list", KIT_BINDING(app_group_list), group_list_crypt,
                                            "Failed to convert xml to App Group List Type."};
const shape<App_Group_Type> kGroupShape{"app-group", KIT_BINDING(app_group), group_crypt,
                                        "Failed to convert xml to app-group type."};
const shape<App_List_Type> kAppListShape{"app-list", KIT_BINDING(app_list), app_list_crypt,
                                         "Failed to convert xml to App List Type."};
const shape<App_List_Type_app> kAppShape{"app", KIT_BINDING(app), app_crypt, "Failed to convert xml to App Type."};

const char *const kEncipherFailed = "Failed to encipher the application secrets.";
const char *const kDecipherFailed = "Failed to decipher the application secrets.";

// The fragment decoded, its secrets enciphered and put back encoded.
template <typename R>
int fragment_encipher(int session, char **xml, const shape<R> &form) {
    kit::record<R> record(form.ops, form.root);
    if (!record.valid()) return fail(session, form.decode_failure);
    if (int status = record.decode(*xml); status != 0) {
        fail(session, form.decode_failure);
        return status;
    }
    if (!form.crypt(*record.get(), kit::ENCIPHER)) return fail(session, kEncipherFailed);
    std::optional<std::string> text = record.encode();
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert %s to xml.", form.root);
        return -1;
    }
    if (!kit::fragment_replace(xml, *text)) return fail(session, "Failed to replace the fragment.");
    return 0;
}

// Every shape a write below the list may carry (the schema check takes
// nothing smaller than an application); anything else passes as it is.
int application_write(int session, char **xml) {
    const std::string root = kit::root_name(*xml);
    if (root == kListShape.root) return fragment_encipher(session, xml, kListShape);
    if (root == kGroupShape.root) return fragment_encipher(session, xml, kGroupShape);
    if (root == kAppListShape.root) return fragment_encipher(session, xml, kAppListShape);
    if (root == kAppShape.root) return fragment_encipher(session, xml, kAppShape);
    return 0;
}

int app_group_add_cb(int session, char **xml) {
    if (xml == nullptr || *xml == nullptr) return -1;
    // A whole list arrives inside a clientless-vpn section that is itself
    // being added, or at an existing section: nothing to create first.
    if (kit::root_name(*xml) != kListShape.root && section_ensure(session) != 0) return -1;
    return application_write(session, xml);
}

int app_group_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return -1;
    return application_write(session, xml);
}

// A stored node decoded, its secrets deciphered, encoded again.
template <typename R>
char *node_decipher(int session, xmlNodePtr node, const shape<R> &form) {
    kit::record<R> record(form.ops, form.root);
    if (!record.valid() || record.decode(node) != 0) {
        fail(session, form.decode_failure);
        return nullptr;
    }
    if (!form.crypt(*record.get(), kit::DECIPHER)) {
        fail(session, kDecipherFailed);
        return nullptr;
    }
    std::optional<std::string> text = record.encode();
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert %s to xml.", form.root);
        return nullptr;
    }
    return kit::answer(*text);
}

// Reads are told apart by the first node the XPath selects; what holds no
// secret of its own is answered as stored.
char *app_group_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    kit::selection nodes(kit::document(), xpath);
    if (nodes.empty()) return nullptr;
    xmlNodePtr node = nodes[0];
    const char *name = node != nullptr && node->type == XML_ELEMENT_NODE ? reinterpret_cast<const char *>(node->name) : "";
    if (std::strcmp(name, kListShape.root) == 0) return node_decipher(session, node, kListShape);
    if (std::strcmp(name, kGroupShape.root) == 0) return node_decipher(session, node, kGroupShape);
    if (std::strcmp(name, kAppListShape.root) == 0) return node_decipher(session, node, kAppListShape);
    if (std::strcmp(name, kAppShape.root) == 0) return node_decipher(session, node, kAppShape);
    std::optional<std::string> stored = kit::get_direct(session, std::string(xpath));
    return stored ? kit::answer(*stored) : nullptr;
}

// ---- Settings, user access and URL mappings ---------------------------------------

int portal_policy_delete(int session) {
    kit::built_xpath policy = kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kSslvpnServerPolicy);
    if (!kit::object_exists(session, policy)) return 0;
    if (kit::remove(session, policy) != 0)
        return fail(session, "Failed to delete the SSL VPN policy.");
    return 0;
}

// The gateway's built-in policy follows the portal while an enabled SSL VPN
// or a management tunnel does not need it.
int portal_sslvpn_policy_sync(int session, bool enabled) {
    if (!enabled) {
        if (kit::exists(session, "/profile/sslvpn-list/sslvpn[enable=1]") ||
            kit::exists(session, "/profile/sslvpn-list/sslvpn/mgmt-tunnel/mgmt-network-list/network[1]"))
            return 0;
        return portal_policy_delete(session);
    }
    std::optional<std::string> text =
        kit::get(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kSslvpnServerPolicy));
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid()) return fail(session, "no memory for abs-policy");
    Abs_Policy_Type *stored = nullptr;
    if (text && !text->empty()) {
        if (int status = policy.decode(*text); status != 0) {
            fail(session, "Failed to convert xml to Abs_Policy_Type.");
            return status;
        }
        stored = policy.get();
    }
    return sslvpn_builtin_policy_put(session, kSslvpnServerPolicy, stored);
}

int clientless_vpn_settings_update_cb(int session, const char *, char **xml) {
    if (xml == nullptr || *xml == nullptr) return -1;
    kit::record<Clientless_Vpn_Settings_Type> settings(KIT_BINDING(clientless_vpn_settings), "settings");
    if (!settings.valid()) return fail(session, "no memory for settings");
    if (int status = settings.decode(*xml); status != 0) {
        fail(session, "Failed to convert xml to Clientless_Vpn_Settings_Type.");
        return status;
    }
    if (!held_in_add(session) && section_ensure(session) != 0) return -1;
    return portal_sslvpn_policy_sync(session, settings->enabled == 1);
}

int user_access_add_cb(int session, char **xml) {
    if (xml == nullptr || *xml == nullptr) return -1;
    if (kit::root_name(*xml) == "user-access-list") return 0;
    return section_ensure(session);
}

int url_mappings_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return -1;
    if (held_in_add(session)) return 0;
    if (section_ensure(session) != 0) return -1;
    // The schema wants the switch, so the empty section carries it off.
    if (kit::add_if_absent(session, kSection, kUrlMappings, "<url-mappings><enabled>0</enabled></url-mappings>") != 0)
        return fail(session, "Failed to add /profile/clientless-vpn/url-mappings element.");
    return 0;
}

// ---- Portal settings ------------------------------------------------------------------

bool name_append(auth_domain_name_list &list, const char *name) {
    auto *item = static_cast<mgmt_text *>(kit::heap_alloc(sizeof(mgmt_text)));
    return item != nullptr && kit::set_copy(*item, name) && kit::item_append(auth_domain_name_list_append, &list, item) > 0;
}

// Moves the port and the authentication servers that older configurations
// kept in the SSL VPN object into the portal. 1 when anything moved, 0 when
// nothing did, or a failure status.
int vpn_portal_migrate_from_sslvpn(int session, Vpn_Portal_Type &portal) {
    kit::built_xpath at = kit::xpath("/profile/sslvpn-list/sslvpn[name={}]", kSslvpnName);
    std::optional<std::string> text = kit::get(session, at);
    if (!text || text->empty()) return 0;
    kit::record<Sslvpn_Type> sslvpn(KIT_BINDING(sslvpn), "sslvpn");
    if (!sslvpn.valid()) return fail(session, "no memory for sslvpn");
    if (int status = sslvpn.decode(*text); status != 0) {
        fail(session, "Failed to convert xml to Sslvpn_Type.");
        return status < 0 ? status : -status;
    }
    bool moved = false;
    if (sslvpn->gateway.presence & GATEWAY_TYPE_HAS_CONFIG_PORT) {
        portal.port = sslvpn->gateway.config_port;
        portal.presence |= VPN_PORTAL_TYPE_HAS_PORT;
        sslvpn->gateway.presence &= ~GATEWAY_TYPE_HAS_CONFIG_PORT;
        moved = true;
    }
    if (sslvpn->auth.presence & AUTH_TYPE_HAS_AUTH_DOMAIN_LIST) {
        std::unordered_set<std::string> held;
        for (const mgmt_text *name : kit::items<mgmt_text>(portal.auth_domain_name_list._elemList))
            held.insert(kit::text_of(*name));
        for (const mgmt_text *name : kit::items<mgmt_text>(sslvpn->auth.auth_domain_list._elemList)) {
            if (!held.insert(kit::text_of(*name)).second) continue;
            if (!name_append(portal.auth_domain_name_list, kit::text_of(*name)))
                return fail(session, "no memory for auth-domain-name-list");
        }
        sslvpn->auth.presence &= ~AUTH_TYPE_HAS_AUTH_DOMAIN_LIST;
        moved = true;
    }
    if (!moved) return 0;
    std::optional<std::string> portal_text = kit::encode_record(&portal, KIT_BINDING(vpn_portal), "vpn-portal");
    std::optional<std::string> sslvpn_text = sslvpn.encode();
    if (!portal_text || !sslvpn_text) return fail(session, "Failed to convert the migrated settings to xml.");
    if (kit::update_direct(session, kPortal, *portal_text) != 0)
        return fail(session, "Failed to update /profile/vpn-portal.");
    if (kit::update(session, at, *sslvpn_text) != 0) return fail(session, "Failed to update the SSL VPN object SSL-VPN.");
    return 1;
}

// The TCP member of the "SSL-VPN" service takes the portal's port.
int sslvpn_service_port_set(int session, int port) {
    kit::built_xpath at = kit::xpath("/profile/service-list/service[name={}]", kSslvpnName);
    std::optional<std::string> text = kit::get(session, at);
    if (!text || text->empty()) {
        // Only noted: the portal update goes on.
        kit::error(session, kit::ERR_GENERAL, "Service object %s does not exists", kSslvpnName);
        return 0;
    }
    kit::record<Service_List_Type_service> service(KIT_BINDING(service), "service");
    if (!service.valid()) return fail(session, "no memory for service");
    if (int status = service.decode(*text); status != 0) {
        fail(session, "Failed to convert xml to service type.");
        return status < 0 ? status : -status;
    }
    if (!(service->presence & SERVICE_LIST_TYPE_SERVICE_HAS_SERVICE_ITEM)) return 0;
    Service_Member_Protocol_Group *tcp = nullptr;
    for (Service_Item_Type_member *member : kit::items<Service_Item_Type_member>(service->service_item._elemList)) {
        if (member->choice.tag == SERVICE_ITEM_TYPE_MEMBER_CHOICE_TAG_PROTOCOL_GROUP &&
            member->choice.u.protocol_group.protocol == 6) {
            tcp = &member->choice.u.protocol_group;
            break;
        }
    }
    if (tcp == nullptr) {
        auto *member = kit::item_new<Service_Item_Type_member>(service_member_init);
        if (member == nullptr) return fail(session, "no memory for service member");
        member->type = 1;
        member->choice.tag = SERVICE_ITEM_TYPE_MEMBER_CHOICE_TAG_PROTOCOL_GROUP;
        member->choice.u.protocol_group.protocol = 6;
        if (kit::item_append(Service_Item_Type_append, &service->service_item, member) <= 0)
            return fail(session, "no memory for service member");
        tcp = &member->choice.u.protocol_group;
        tcp->port_choice.tag = 0;
    }
    if (tcp->port_choice.tag == SERVICE_MEMBER_PORT_CHOICE_TAG_PORT_RANGE) {
        tcp->port_choice.u.port_range.end_server_port = static_cast<uint16_t>(port);
    } else {
        tcp->port_choice.tag = SERVICE_MEMBER_PORT_CHOICE_TAG_ICMP_OR_PORT;
        tcp->port_choice.u.icmp_or_port.tag = SERVICE_MEMBER_ICMP_OR_PORT_TAG_SERVER_PORT;
        tcp->port_choice.u.icmp_or_port.u.server_port = static_cast<uint16_t>(port);
    }
    std::optional<std::string> xml = service.encode();
    if (!xml) return fail(session, "Failed to convert the service SSL-VPN to xml.");
    if (kit::update(session, at, *xml) != 0) return fail(session, "Failed to update the service SSL-VPN.");
    return 0;
}

int vpn_portal_service_port_sync(int session, const Vpn_Portal_Type &portal) {
    if (kit::first_text(kit::xpath("/profile/sslvpn-list/sslvpn[name={} and enable=1]/gateway/protocol", kSslvpnName)) ==
        std::optional<std::string>("2"))
        return 0;
    if (!(portal.presence & VPN_PORTAL_TYPE_HAS_PORT)) return 0;
    std::optional<std::string> stored = kit::first_text(kit::xpath("/profile/vpn-portal/port"));
    if (stored && *stored == std::to_string(portal.port)) return 0;
    return sslvpn_service_port_set(session, portal.port);
}

int vpn_portal_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return -1;
    if (!held_in_add(session) && !kit::exists(session, kPortal) &&
        kit::add_if_absent(session, "/profile", kPortal, kPortalText) != 0)
        return fail(session, "Failed to add /profile/vpn-portal element.");
    kit::record<Vpn_Portal_Type> portal(KIT_BINDING(vpn_portal), "vpn-portal");
    if (!portal.valid() || portal.decode(*xml) != 0) return fail(session, "Failed to convert xml to Vpn_Portal_Type");
    int migrated = vpn_portal_migrate_from_sslvpn(session, *portal.get());
    if (migrated < 0) return migrated;
    if (vpn_portal_service_port_sync(session, *portal.get()) != 0) return -1;
    if (migrated == 0) return 0;
    std::optional<std::string> text = portal.encode();
    if (!text) return fail(session, "Failed to convert Vpn_Portal_Type to xml.");
    if (!kit::fragment_replace(xml, *text)) return fail(session, "Failed to replace the fragment.");
    return 0;
}

}  // namespace

KIT_REGISTER(app_group_rows, kit::register_hook({kGroupList, app_group_add_cb, app_group_get_cb, nullptr,
                                                 app_group_update_cb}));
KIT_REGISTER(url_mappings_rows, kit::register_hook({kUrlMappings, nullptr, nullptr, nullptr, url_mappings_update_cb}));
KIT_REGISTER(clientless_settings_rows, kit::register_hook({"/profile/clientless-vpn/settings", nullptr, nullptr,
                                                           nullptr, clientless_vpn_settings_update_cb}));
KIT_REGISTER(user_access_rows,
             kit::register_hook({"/profile/clientless-vpn/user-access-list", user_access_add_cb, nullptr, nullptr, nullptr}));
KIT_REGISTER(vpn_portal_rows, kit::register_hook({kPortal, nullptr, nullptr, nullptr, vpn_portal_update_cb}));

}  // namespace hooks
