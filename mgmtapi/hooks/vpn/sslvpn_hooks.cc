// SSL VPN servers: an added or updated server gets its derived mode bits and
// local routes, its device joins or leaves the bridge it is bridged to, its
// portal settings move into the access portal section, the built-in service
// "SSL-VPN" follows its ports, and its built-in policies, groups and
// interface are kept in step.
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/service_list.h"
#include "mgmtapi/bindings/sslvpn_list.h"
#include "mgmtapi/bindings/vpn_portal.h"
#include "mgmtapi/hooks/vpn/sslvpn_builtins.h"
#include "mgmtapi/hooks/vpn/sslvpn_local_routes.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/text_reads.h"

namespace hooks {

namespace {

using kit::has_text;
using kit::items;
using kit::text_of;

const char *const kDevice = "sslvpn0";
const char *const kService = "SSL-VPN";
const char *const kLocalDomain = "Kelbryn-DB";
const char *const kPortal = "/profile/vpn-portal";
enum { MODE_MOBILE = 1, MODE_BOVPN = 2, MODE_MGMT = 4 };
enum { PROTOCOL_UDP = 1, PROTOCOL_TCP = 2 };
enum { NETWORKING_BRIDGED = 2 };
enum { BRIDGE_JOIN = 1, BRIDGE_LEAVE = 2 };

int failed(int session, const char *text, int status = -1) {
    kit::error(session, kit::ERR_GENERAL, "%s", text);
    return status != 0 ? status : -1;
}

int failed_named(int session, const char *format, const char *name, int status = -1) {
    kit::error(session, kit::ERR_GENERAL, format, kit::message_text(name).c_str());
    return status != 0 ? status : -1;
}

// The stored element `xpath` selects first, or nullptr: what a read of it
// would answer (these sections have no read of their own), without its text
// made and parsed again. An XPath that could not be built leaves its reason
// as a read does.
xmlNodePtr stored_element(int session, const kit::built_xpath &xpath) {
    if (!xpath) {
        kit::exists(session, xpath);
        return nullptr;
    }
    return kit::first_node(xpath);
}

// The stored server of that name, as first_node (or, `reported`,
// stored_element) of its XPath answers: through the list's name index where
// it answers, with no XPath built.
xmlNodePtr server_node(int session, const char *name, bool reported) {
    if (std::optional<xmlNodePtr> found = sslvpn_profile_item("sslvpn-list", "sslvpn", name)) return *found;
    kit::built_xpath at = kit::xpath("/profile/sslvpn-list/sslvpn[name={}]", name);
    return reported ? stored_element(session, at) : kit::first_node(at);
}

// The text nodes of "step/step/.../text()" below `node` (the steps from
// `step` to `end`), in document order, appended as their read gives them;
// false when one is no plain text (its read is no number).
bool texts_below(xmlNodePtr node, const char *const *step, const char *const *end, std::string &out) {
    if (step == end) {
        for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
            if (c->type == XML_CDATA_SECTION_NODE) return false;
            if (c->type == XML_TEXT_NODE && c->content != nullptr) out += reinterpret_cast<const char *>(c->content);
        }
        return true;
    }
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (kit::plain_element(c, *step) && !texts_below(c, step + 1, end, out)) return false;
    return true;
}

// The number that the read of "step/.../text()" below `node` gives.
std::optional<int> number_below(xmlNodePtr node, std::initializer_list<const char *> steps) {
    std::string text;
    if (node == nullptr || !texts_below(node, steps.begin(), steps.end(), text) || text.empty()) return std::nullopt;
    return svc::number_of(text);
}

void server_mode_derive(Sslvpn_Type *vpn) {
    if (vpn->presence & SSLVPN_TYPE_HAS_SERVER_MODE) return;
    int mode = 0;
    if (vpn->enable == 1 && vpn->property == 0) mode |= MODE_MOBILE;
    if (vpn->enable == 1 && (vpn->presence & SSLVPN_TYPE_HAS_BOVPN_LOCAL_ROUTES)) mode |= MODE_BOVPN;
    if (vpn->presence & SSLVPN_TYPE_HAS_MGMT_TUNNEL) mode |= MODE_MGMT;
    if (mode == 0) return;
    vpn->server_mode = static_cast<uint8_t>(mode);
    vpn->presence |= SSLVPN_TYPE_HAS_SERVER_MODE;
}

int mode_of(const Sslvpn_Type *vpn) {
    return (vpn->presence & SSLVPN_TYPE_HAS_SERVER_MODE) ? vpn->server_mode : 0;
}

bool bridged(const Sslvpn_Type *vpn) {
    return (vpn->presence & SSLVPN_TYPE_HAS_NETWORKING_MODE) && vpn->networking_mode == NETWORKING_BRIDGED;
}

int local_routes_refresh(int session, Sslvpn_Type *vpn) {
    if (vpn->enable != 1 || !(vpn->presence & SSLVPN_TYPE_HAS_PEER) || vpn->peer.redirect_gateway != 0 ||
        vpn->peer.use_kelbryn_routes != 1)
        return 0;
    return sslvpn_local_routes_build(session, vpn);
}

bool is_device(const Bridge_If_Type_member_list_member *member) {
    return (member->presence & BRIDGE_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_DEV_NAME) &&
           std::string(text_of(member->if_dev_name)) == kDevice;
}

// Puts the SSL VPN device into the bridge (once) or takes it out (every
// entry of it). The stored form is read and written, so that the bridge's
// secrets stay as stored.
int bridge_member_set(int session, const mgmt_text &bridge, int action) {
    if (!has_text(bridge)) return failed(session, "The bridged SSL VPN server names no bridge interface.");
    kit::built_xpath at = kit::xpath("/profile/interface-list/interface[name={}]", bridge.text);
    if (!at) return failed(session, "Invalid bridge interface name.");
    std::optional<std::string> stored = kit::get_direct(session, at);
    if (!stored) return action == BRIDGE_LEAVE ? 0 : failed_named(session, "Fail to get interface %s.", bridge.text);
    kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
    if (!interface.valid()) return failed(session, "failed to allocate memory(interface)");
    if (int status = interface.decode(*stored); status != 0)
        return failed(session, "Fail to convert xml string to c structure interface", status);
    const mgmt_list_node *first =
        (interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST) ? interface->if_item_list._elemList.head : nullptr;
    auto *item = first ? static_cast<If_Item_List_Type_item *>(first->data) : nullptr;
    if (item == nullptr || item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF)
        return failed_named(session, "Interface %s is not a bridge interface.", bridge.text);
    mgmt_list &members = item->choice.u.bridge_if.member_list._elemList;

    bool changed = false;
    if (action == BRIDGE_JOIN) {
        for (const Bridge_If_Type_member_list_member *member : items<Bridge_If_Type_member_list_member>(members))
            if (is_device(member)) return 0;
        auto *member = kit::item_new<Bridge_If_Type_member_list_member>(bridge_member_init);
        if (member == nullptr || !kit::set_copy(member->if_dev_name, kDevice))
            return failed(session, "failed to allocate memory(member)");
        member->if_num = 0;
        member->presence |= BRIDGE_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_NUM | BRIDGE_IF_TYPE_MEMBER_LIST_MEMBER_HAS_IF_DEV_NAME;
        if (kit::item_append(Bridge_If_Type_member_list_append, &item->choice.u.bridge_if.member_list, member) <= 0)
            return failed(session, "failed to allocate memory(member)");
        changed = true;
    } else {
        for (mgmt_list_node *node = members.head; node != nullptr;) {
            mgmt_list_node *next = node->next;
            auto *member = static_cast<const Bridge_If_Type_member_list_member *>(node->data);
            if (member != nullptr && is_device(member)) {
                (node->prev ? node->prev->next : members.head) = node->next;
                (node->next ? node->next->prev : members.tail) = node->prev;
                --members.count;
                changed = true;
            }
            node = next;
        }
    }
    if (!changed) return 0;
    std::optional<std::string> xml = interface.encode();
    if (!xml) return failed(session, "Fail to convert interface c structure to xml string");
    int status = kit::update_direct(session, *at, *xml);
    return status != 0 ? failed_named(session, "Fail to update bridge interface %s.", bridge.text, status) : 0;
}

bool domain_listed(const Vpn_Portal_Type &portal, const char *name) {
    for (const mgmt_text *entry : items<mgmt_text>(portal.auth_domain_name_list._elemList))
        if (std::string(text_of(*entry)) == name) return true;
    return false;
}

// Adds a name to the portal's domains unless listed; false when memory is
// exhausted.
bool domain_add(Vpn_Portal_Type &portal, const char *name, bool &changed) {
    if (domain_listed(portal, name)) return true;
    auto *entry = static_cast<mgmt_text *>(kit::heap_alloc(sizeof(mgmt_text)));
    if (entry == nullptr || !kit::set_copy(*entry, name) ||
        kit::item_append(auth_domain_name_list_append, &portal.auth_domain_name_list, entry) <= 0)
        return false;
    changed = true;
    return true;
}

// Moves the server's authentication domains and portal port into the access
// portal section; with `ensure_local` (an add) the section is created when
// missing and lists the local user database.
int portal_merge(int session, Sslvpn_Type *vpn, bool ensure_local) {
    xmlNodePtr stored = sslvpn_portal_node();
    if (!stored && !ensure_local) return 0;
    kit::record<Vpn_Portal_Type> portal(KIT_BINDING(vpn_portal), "vpn-portal");
    if (!portal.valid()) return failed(session, "failed to allocate memory(vpn-portal)");
    if (stored) {
        if (int status = portal.decode(stored); status != 0)
            return failed(session, "Fail to convert xml string to c structure vpn-portal", status);
    }
    bool changed = stored == nullptr;
    bool ok = !ensure_local || domain_add(*portal.get(), kLocalDomain, changed);
    Auth_Type &auth = vpn->auth;
    if (ok && (auth.presence & AUTH_TYPE_HAS_DOMAIN) && has_text(auth.domain)) {
        ok = domain_add(*portal.get(), auth.domain.text, changed);
        auth.presence &= ~AUTH_TYPE_HAS_DOMAIN;
    }
    if (ok && (auth.presence & AUTH_TYPE_HAS_AUTH_DOMAIN_LIST)) {
        for (const mgmt_text *domain : items<mgmt_text>(auth.auth_domain_list._elemList))
            if (has_text(*domain) && !(ok = domain_add(*portal.get(), domain->text, changed))) break;
        auth.presence &= ~AUTH_TYPE_HAS_AUTH_DOMAIN_LIST;
    }
    if (!ok) return failed(session, "failed to allocate memory(vpn-portal)");
    std::optional<uint16_t> port;
    Gateway_Type &gateway = vpn->gateway;
    if (gateway.presence & GATEWAY_TYPE_HAS_CONFIG_PORT) {
        port = gateway.config_port;
        gateway.presence &= ~GATEWAY_TYPE_HAS_CONFIG_PORT;
    }
    // Over TCP the portal shares the server's port.
    if (gateway.protocol == PROTOCOL_TCP) port = gateway.port;
    if (port && (!(portal->presence & VPN_PORTAL_TYPE_HAS_PORT) || portal->port != *port)) {
        portal->port = *port;
        portal->presence |= VPN_PORTAL_TYPE_HAS_PORT;
        changed = true;
    }
    if (!changed) return 0;
    std::optional<std::string> xml = portal.encode();
    if (!xml) return failed(session, "Fail to convert vpn-portal c structure to xml string");
    // A new section is added whole: an empty one is no valid portal.
    if (!stored)
        return kit::add_if_absent(session, "/profile", kPortal, *xml) != 0
                   ? failed(session, "Failed to add /profile/vpn-portal element.")
                   : 0;
    int status = kit::update_direct(session, kPortal, *xml);
    return status != 0 ? failed(session, "Fail to update /profile/vpn-portal.", status) : 0;
}

bool service_member_add(Service_List_Type_service &service, int protocol, int port) {
    auto *member = kit::item_new<Service_Item_Type_member>(service_member_init);
    if (member == nullptr) return false;
    member->type = 1;
    member->choice.tag = SERVICE_ITEM_TYPE_MEMBER_CHOICE_TAG_PROTOCOL_GROUP;
    Service_Member_Protocol_Group &group = member->choice.u.protocol_group;
    group.protocol = static_cast<uint16_t>(protocol);
    group.port_choice.tag = SERVICE_MEMBER_PORT_CHOICE_TAG_ICMP_OR_PORT;
    group.port_choice.u.icmp_or_port.tag = SERVICE_MEMBER_ICMP_OR_PORT_TAG_SERVER_PORT;
    group.port_choice.u.icmp_or_port.u.server_port = static_cast<uint16_t>(port);
    return kit::item_append(Service_Item_Type_append, &service.service_item, member) > 0;
}

// Rewrites the members of the service "SSL-VPN" when the server's ports,
// protocol or mobile VPN switch change.
int service_sync(int session, const Sslvpn_Type *vpn, bool mobile_changed) {
    // Read now: a bridge's update may have rewritten the server.
    xmlNodePtr stored_server = server_node(session, text_of(vpn->name), false);
    std::optional<int> protocol = number_below(stored_server, {"gateway", "protocol"});
    std::optional<int> port = number_below(stored_server, {"gateway", "port"});
    if (!protocol || !port) return failed(session, "Fail to read the stored SSL VPN gateway port and protocol.");
    int config_port = number_below(stored_server, {"gateway", "config-port"}).value_or(-1);
    const Gateway_Type &gateway = vpn->gateway;
    const bool has_config_port = gateway.presence & GATEWAY_TYPE_HAS_CONFIG_PORT;
    if (gateway.port == *port && !mobile_changed && gateway.protocol == *protocol &&
        (has_config_port ? gateway.config_port == config_port : config_port <= 0))
        return 0;

    kit::built_xpath at = kit::xpath("/profile/service-list/service[name={}]", kService);
    std::optional<xmlNodePtr> indexed = at ? sslvpn_profile_item("service-list", "service", kService) : std::nullopt;
    xmlNodePtr stored = indexed ? *indexed : stored_element(session, at);
    if (!stored) {
        kit::error(session, kit::ERR_GENERAL, "Service object %s does not exist", kService);
        kit::catalogue(session, 100, {"Service object ", kService});
        return -1;
    }
    kit::record<Service_List_Type_service> service(KIT_BINDING(service), "service");
    if (!service.valid()) return failed(session, "failed to allocate memory(service)");
    if (int status = service.decode(stored); status != 0)
        return failed(session, "Fail to convert xml string to c structure service", status);
    service->service_item._elemList = mgmt_list{0, nullptr, nullptr};
    service->presence |= SERVICE_LIST_TYPE_SERVICE_HAS_SERVICE_ITEM;

    bool tunnel_member = false;
    if (mode_of(vpn) & (MODE_MOBILE | MODE_BOVPN)) {
        // Another protocol is none the service can carry: left as it is.
        if (gateway.protocol != PROTOCOL_UDP && gateway.protocol != PROTOCOL_TCP) return 0;
        if (!service_member_add(*service.get(), gateway.protocol == PROTOCOL_UDP ? 17 : 6, gateway.port))
            return failed(session, "failed to allocate memory(service)");
        tunnel_member = true;
    }
    bool ok = true;
    if (gateway.protocol == PROTOCOL_TCP) {
        if (!tunnel_member) ok = service_member_add(*service.get(), 6, gateway.port);
    } else {
        int portal_port = 443;
        if (has_config_port)
            portal_port = gateway.config_port;
        else if (std::optional<int> read = number_below(sslvpn_portal_node(), {"port"}))
            portal_port = *read;
        ok = service_member_add(*service.get(), 6, portal_port);
    }
    if (!ok) return failed(session, "failed to allocate memory(service)");
    // Written as the built tree: its text is never made and parsed again.
    kit::owned_doc tree = kit::encode_tree(service.get(), KIT_BINDING(service), "service");
    if (!tree) return failed(session, "Fail to convert service c structure to xml string");
    int status = kit::update_node_direct(session, *at, std::move(tree));
    return status != 0 ? failed(session, "Fail to update service SSL-VPN.", status) : 0;
}

int policy_sync(int session, const Sslvpn_Type *vpn, const char *format) {
    for (const char *policy : {kSslvpnServerPolicy, kSslvpnUsersPolicy})
        if (int status = sslvpn_policy_sync(session, vpn, policy); status != 0)
            return failed_named(session, format, policy, status);
    return 0;
}

int server_add(int session, Sslvpn_Type *vpn) {
    vpn->presence &= ~SSLVPN_TYPE_HAS_DESCRIPTION;
    vpn->gateway.presence &= ~GATEWAY_TYPE_HAS_LISTEN_TO;
    server_mode_derive(vpn);
    if (int status = local_routes_refresh(session, vpn); status != 0) return status;
    if (bridged(vpn)) {
        if (int status = bridge_member_set(session, vpn->bridge_to_if_name, BRIDGE_JOIN); status != 0) return status;
    }
    if (int status = portal_merge(session, vpn, true); status != 0) return status;
    if (int status = sslvpn_builtin_objects_ensure(session, vpn); status != 0) return status;
    return policy_sync(session, vpn, "add policy(%s) failed");
}

int server_update(int session, Sslvpn_Type *vpn) {
    if (vpn->presence & SSLVPN_TYPE_HAS_PEER) vpn->peer.dns.dns_domain.cdata = 0;
    server_mode_derive(vpn);
    if (int status = policy_sync(session, vpn, "update policy(%s) failed"); status != 0) return status;
    if (int status = sslvpn_disable_cleanup(session, vpn); status != 0) return status;
    if (vpn->enable == 1) {
        if (int status = local_routes_refresh(session, vpn); status != 0) return status;
        if (mode_of(vpn) & (MODE_MOBILE | MODE_BOVPN)) {
            vpn->property = 0;
            vpn->presence |= SSLVPN_TYPE_HAS_PROPERTY;
        } else if (mode_of(vpn) & MODE_MGMT) {
            vpn->property = 8;
            vpn->presence |= SSLVPN_TYPE_HAS_PROPERTY;
        }
    }

    // The server as stored before this update, by its own name.
    xmlNodePtr read = server_node(session, text_of(vpn->name), true);
    if (!read) return failed_named(session, "SSL VPN server %s does not exist.", text_of(vpn->name));
    kit::record<Sslvpn_Type> stored(KIT_BINDING(sslvpn), "sslvpn");
    if (!stored.valid()) return failed(session, "failed to allocate memory(sslvpn)");
    if (int status = stored.decode(read); status != 0)
        return failed(session, "Fail to convert xml string to c structure sslvpn", status);

    const bool was = bridged(stored.get()), is = bridged(vpn);
    const bool moved = was && is && std::string(text_of(stored->bridge_to_if_name)) != text_of(vpn->bridge_to_if_name);
    if ((was && !is) || moved) {
        if (int status = bridge_member_set(session, stored->bridge_to_if_name, BRIDGE_LEAVE); status != 0)
            return status;
    }
    if ((is && !was) || moved) {
        if (int status = bridge_member_set(session, vpn->bridge_to_if_name, BRIDGE_JOIN); status != 0) return status;
    }
    const bool mobile_changed = ((mode_of(stored.get()) ^ mode_of(vpn)) & MODE_MOBILE) != 0;
    if (int status = service_sync(session, vpn, mobile_changed); status != 0) return status;
    return portal_merge(session, vpn, false);
}

// A server of a whole list written in the list's place is updated when
// stored and added otherwise.
int listed_server_update(int session, Sslvpn_Type *vpn) {
    bool stored = kit::exists(session, kit::xpath("/profile/sslvpn-list/sslvpn[name={}]", text_of(vpn->name)));
    return stored ? server_update(session, vpn) : server_add(session, vpn);
}

// Runs `one` on the server of the fragment, or `listed` on each server of a
// whole list, and puts the rewritten text in the fragment's place. A fragment of
// one of a server's fields is left to the generic write.
int servers_write(int session, char **xml, int (*one)(int, Sslvpn_Type *), int (*listed)(int, Sslvpn_Type *)) {
    if (xml == nullptr || *xml == nullptr) return kit::fail(session, "invalid parameters");
    const std::string root = kit::root_name(*xml);
    std::optional<std::string> text;
    if (root == "sslvpn") {
        kit::record<Sslvpn_Type> vpn(KIT_BINDING(sslvpn), "sslvpn");
        if (!vpn.valid()) return failed(session, "failed to allocate memory(sslvpn)");
        // The validator's decode of the request's fragment, else the
        // request's parse of it, when the text is the request's.
        if (!vpn.take_request_record(*xml)) {
            xmlNodePtr parsed = kit::request_fragment(*xml);
            if (int status = parsed ? vpn.decode(parsed, session) : vpn.decode(*xml, session); status != 0)
                return failed(session, "Fail to convert xml string to c structure sslvpn", status);
        }
        if (int status = one(session, vpn.get()); status != 0) return status;
        text = vpn.encode();
        // The tree the text reads as goes with it: the write links it
        // instead of parsing the text again.
        if (text) {
            kit::owned_doc tree = kit::encode_tree(vpn.get(), KIT_BINDING(sslvpn), "sslvpn");
            if (!kit::fragment_replace_tree(xml, *text, std::move(tree)))
                return failed(session, "failed to allocate memory(sslvpn)");
            return 0;
        }
    } else if (root == "sslvpn-list") {
        kit::record<Sslvpn_List_Type> list(KIT_BINDING(sslvpn_list), "sslvpn-list");
        if (!list.valid()) return failed(session, "failed to allocate memory(sslvpn-list)");
        if (int status = list.decode(*xml, session); status != 0)
            return failed(session, "Fail to convert xml string to c structure sslvpn-list", status);
        for (Sslvpn_Type *vpn : items<Sslvpn_Type>(list->_elemList))
            if (int status = listed(session, vpn); status != 0) return status;
        text = list.encode();
    } else {
        return 0;
    }
    if (!text) return failed(session, "Fail to convert sslvpn c structure to xml string");
    if (!kit::fragment_replace(xml, *text)) return failed(session, "failed to allocate memory(sslvpn)");
    return 0;
}

int sslvpn_add_cb(int session, char **xml) { return servers_write(session, xml, server_add, server_add); }

int sslvpn_update_cb(int session, const char *, char **xml) {
    return servers_write(session, xml, server_update, listed_server_update);
}

}  // namespace

}  // namespace hooks

KIT_REGISTER(sslvpn_row, kit::register_hook({"/profile/sslvpn-list", hooks::sslvpn_add_cb, nullptr, nullptr,
                                             hooks::sslvpn_update_cb}))
