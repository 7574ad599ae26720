#include "mgmtapi/objects/vpn/wireguard.h"

#include <libxml/tree.h>

#include <cstring>
#include <string>
#include <vector>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/wireguard_interface_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/vpn/bovpn_allow_policies.h"
#include "mgmtapi/objects/vpn/wireguard_checks.h"
#include "mgmtapi/services/vpn_builders.h"

namespace objects {

namespace {

const char *const kInterfaceList = "/profile/wireguard-interface-list";
const char *const kPeerList = "/profile/wireguard-peer-list";
const int kWireguardItem = 15;
const int kServiceProperty = 16;
const size_t kStoredPskLimit = 192;

using interface_record = kit::record<Wireguard_Interface_Type>;
using peer_record = kit::record<Wireguard_Peer_Type>;
using peer_list_record = kit::record<Wireguard_Peer_List_Type>;

int fail8(int session, const char *text) {
    kit::error(session, kit::ERR_VALUE, "%s", text);
    return -1;
}
int fail8(int session, const char *format, const std::string &argument) {
    kit::error(session, kit::ERR_VALUE, format, kit::message_text(argument).c_str());
    return -1;
}
int fail1(int session, const char *format, const std::string &argument) {
    kit::error(session, kit::ERR_GENERAL, format, kit::message_text(argument).c_str());
    return -1;
}

// Decodes the request's fragment (or the text when it is another one).
template <typename R>
int decode(R &record, const char *xml) {
    if (!record.valid()) return -1;
    if (xmlNodePtr root = kit::request_fragment(xml)) return record.decode(root);
    return record.decode(std::string(xml));
}

bool present(int session, const kit::built_xpath &xpath) { return xpath && kit::exists(session, *xpath); }

using fragment = kit::tree_fragment;

// ---- derived objects of an interface ------------------------------------------------

int virtual_interface_add(int session, const std::string &name) {
    if (present(session, kit::xpath("/profile/interface-list/interface[name={} and if-item-list/item/item-type={}]",
                                    name, kWireguardItem)))
        return fail8(session, "wgvpn Wireguard VPN Virtual interface already exists");
    fragment f("interface");
    f.add(nullptr, "name", name.c_str());
    f.add(nullptr, "description", "");
    f.add(nullptr, "property", "0");
    xmlNodePtr item = f.add(f.add(nullptr, "if-item-list"), "item");
    f.add(item, "item-type", std::to_string(kWireguardItem).c_str());
    f.add(item, "wireguard-if", name.c_str());
    if (!f.ok) return -1;
    return kit::add_node(session, "/profile/interface-list", std::move(f.doc), -1);
}

kit::owned_doc service_tree(const std::string &name, const std::string &description, const std::string &property,
                            unsigned port) {
    fragment f("service");
    f.add(nullptr, "name", name.c_str());
    f.add(nullptr, "description", description.c_str());
    f.add(nullptr, "property", property.c_str());
    xmlNodePtr member = f.add(f.add(nullptr, "service-item"), "member");
    f.add(member, "type", "1");
    f.add(member, "protocol", "17");
    f.add(member, "server-port", std::to_string(port).c_str());
    f.add(nullptr, "idle-timeout", "0");
    if (!f.ok) return nullptr;
    return std::move(f.doc);
}

int service_add(int session, const std::string &name, unsigned port) {
    kit::built_xpath at = kit::xpath("/profile/service-list/service[name={}]", name);
    if (present(session, at)) return fail8(session, "wgvpn service object %s already exist", name);
    kit::owned_doc tree = service_tree(name, "WireGuard VPN for tunnel negotiation", std::to_string(kServiceProperty), port);
    if (!tree) return -1;
    return kit::add_node_direct(session, "/profile/service-list", std::move(tree), -1);
}

int service_update(int session, const std::string &name, unsigned port) {
    kit::built_xpath at = kit::xpath("/profile/service-list/service[name={}]", name);
    xmlNodePtr stored = kit::first_node(at);
    if (stored == nullptr) {
        fail1(session, "wgvpn service object %s does not exist", name);
        kit::catalogue(session, 100, {"wgvpn service object ", kit::message_text(name)});
        return -1;
    }
    auto text = [&](const char *element, const char *fallback) {
        return kit::first_text(kit::xpath("/profile/service-list/service[name={}]/*[name()={}]", name, element))
            .value_or(fallback);
    };
    kit::owned_doc tree = service_tree(name, text("description", ""), text("property", "0"), port);
    if (!tree) return -1;
    std::optional<std::string> xml = kit::node_text(tree.get(), xmlDocGetRootElement(tree.get()));
    if (!xml || xml->empty()) return -1;
    return kit::update_direct(session, *at, *xml);
}

int service_delete(int session, const std::string &name) {
    kit::built_xpath at = kit::xpath("/profile/service-list/service[name={}]", name);
    if (!at || !kit::object_exists(session, *at)) return -1;
    return kit::remove(session, at);
}

int negotiation_policy_add(int session, const Wireguard_Interface_Type &interface) {
    std::string name = kit::text_of(interface.name);
    if (kit::object_exists(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", name)))
        return fail8(session, "wgvpn abs-policy(%s) already exists", name);
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || abs_policy_defaults_set(policy.get(), name.c_str(), name.c_str()) != 0) return -1;
    Abs_Policy_Type &p = *policy.get();
    p.presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST |
                  ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    p.settings.apply_one_to_one_nat_rules = 1;  // "false"
    bool failed = false;
    if (interface.presence & WIREGUARD_INTERFACE_TYPE_HAS_LISTENING_IF_LIST) {
        const mgmt_list &listening = interface.listening_if_list._elemList;
        if (listening.count == 0) failed = true;
        for (const mgmt_list_node *n = listening.head; n != nullptr && !failed; n = n->next) {
            const auto *text = static_cast<const mgmt_text *>(n->data);
            if (text == nullptr || text->text == nullptr ||
                policy_member_list_add(&p.abs_from_alias_member_list, text->text) != 0) {
                kit::error(session, kit::ERR_GENERAL, "wgvpn adding from alias to alias member list failed");
                failed = true;
            }
        }
    } else if (policy_member_list_add(&p.abs_from_alias_member_list, "Any-External") != 0) {
        failed = true;
    }
    if (failed) return fail8(session, "wgvpn failed to add alias to from alias member list");
    if (policy_member_list_add(&p.abs_to_alias_member_list, "Kelbryn") != 0)
        return fail8(session, "wgvpn failed to add alias to alias member list");
    kit::owned_doc tree = kit::encode_tree(policy.get(), KIT_BINDING(abs_policy), "abs-policy");
    if (!tree) return -1;
    return kit::add_node(session, "/profile/abs-policy-list", std::move(tree), -1);
}

int negotiation_policy_delete(int session, const std::string &name) {
    kit::built_xpath at = kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", name);
    if (!at) return -1;
    if (!kit::object_exists(session, *at)) return 0;
    return kit::remove(session, at);
}

int memberships_add(int session, const std::string &name) {
    if (bovpn_policy_add_member(session, BOVPN_POLICY_INBOUND, name.c_str(), 0, BOVPN_MEMBER_WIREGUARD) != 0 ||
        bovpn_policy_add_member(session, BOVPN_POLICY_OUTBOUND, name.c_str(), 0, BOVPN_MEMBER_WIREGUARD) != 0)
        return -1;
    return 0;
}

int memberships_remove(int session, const std::string &name) {
    if (bovpn_policy_remove_member(session, BOVPN_POLICY_INBOUND, name.c_str(), 0, BOVPN_MEMBER_WIREGUARD) != 0 ||
        bovpn_policy_remove_member(session, BOVPN_POLICY_OUTBOUND, name.c_str(), 0, BOVPN_MEMBER_WIREGUARD) != 0) {
        kit::error(session, kit::ERR_GENERAL, "wgvpn failed to delete alias member for wireguard BOVPN");
        return -1;
    }
    return 0;
}

// ---- pre-shared keys ----------------------------------------------------------------

// Stores the peer's key in its enciphered form: a new key of the plain
// form is enciphered; with `keep`, the stored form given back unchanged
// stays. The key never reaches a message.
int psk_prepare(int session, Wireguard_Peer_Type &peer, const std::string *stored, bool keep) {
    if (!(peer.presence & WIREGUARD_PEER_TYPE_HAS_PSK) || !kit::has_text(peer.psk)) {
        peer.presence &= ~WIREGUARD_PEER_TYPE_HAS_PSK;
        peer.psk.text = nullptr;
        return 0;
    }
    const char *given = peer.psk.text;
    for (const char *c = given; *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) > 127) {
            fail8(session, "wgvpn peer psk is invalid");
            kit::catalogue(session, 617);
            return -1;
        }
    if (keep && stored != nullptr && *stored == given) return 0;
    if (!wg_key_is_base64_44(given)) {
        fail8(session, "wgvpn peer psk is invalid");
        kit::catalogue(session, 617);
        return -1;
    }
    std::optional<std::string> enciphered = kit::password_crypt(given, kit::ENCIPHER);
    if (!enciphered) {
        kit::error(session, kit::ERR_GENERAL, "wgvpn psk encrypt failed");
        kit::catalogue(session, 15);
        return -1;
    }
    if (enciphered->empty() || enciphered->size() > kStoredPskLimit) {
        kit::error(session, kit::ERR_GENERAL, "wgvpn psk encrypt result invalid");
        kit::catalogue(session, 15);
        return -1;
    }
    if (!kit::set_copy(peer.psk, *enciphered)) return -1;
    return 0;
}

// ---- peers ----------------------------------------------------------------------------

int peer_add_one(int session, Wireguard_Peer_Type &peer) {
    std::string name = kit::text_of(peer.name);
    if (present(session, kit::xpath("/profile/wireguard-peer-list/wireguard-peer[name={}]", name))) {
        fail8(session, "wgvpn peer object with same name already exists");
        kit::catalogue(session, 71, {kit::message_text(name)});
        return -1;
    }
    if (psk_prepare(session, peer, nullptr, false) != 0) return -1;
    // Built as a tree: the write takes it as it stands, no text between.
    kit::owned_doc tree = kit::encode_tree(&peer, KIT_BINDING(wireguard_peer), "wireguard-peer");
    if (!tree) return fail8(session, "wgvpn c2xml failed for Wireguard_Peer_Type");
    if (kit::add_if_absent(session, "/profile", kPeerList, "<wireguard-peer-list/>") != 0)
        return fail8(session, "wgvpn add default/root node for wireguard-peer-list failed");
    int status = kit::add_node_direct(session, kPeerList, std::move(tree), -1);
    if (status != 0) {
        kit::error(session, kit::ERR_VALUE, "wgvpn Failed to add wireguard peer object with error %d", status);
        return status;
    }
    return 0;
}

// The stored psk text of the peer at `target`, nullopt when none is read.
std::optional<std::string> stored_psk(const std::string &target) {
    xmlNodePtr node = kit::first_node(kit::built_xpath(target));
    if (node == nullptr) return std::nullopt;
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST "psk")) {
            xmlChar *text = xmlNodeGetContent(c);
            std::string out = text ? reinterpret_cast<const char *>(text) : "";
            xmlFree(text);
            return out;
        }
    return std::string();
}

int peer_update_one(int session, const char *xpath, Wireguard_Peer_Type &peer) {
    std::string request = xpath ? xpath : "";
    std::string target;
    if (request.find("wireguard-peer[") != std::string::npos && request.find("name=") != std::string::npos) {
        target = request;
    } else {
        std::optional<std::string> stored = wg_peer_stored_name_resolve(session, peer);
        kit::built_xpath built =
            kit::xpath("/profile/wireguard-peer-list/wireguard-peer[name={} and wireguard-interface={}]",
                       stored ? *stored : std::string(kit::text_of(peer.name)), kit::text_of(peer.wireguard_interface));
        if (!built) return -1;
        target = *built;
    }
    if (!kit::exists(session, target)) return fail8(session, "wgvpn peer object not found %s", target);
    std::optional<std::string> old_name = xpath_name_value_extract(target);
    std::string new_name = kit::text_of(peer.name);
    if (old_name && !new_name.empty() && *old_name != new_name &&
        present(session, kit::xpath("/profile/wireguard-peer-list/wireguard-peer[name={}]", new_name))) {
        fail8(session, "wgvpn peer object with name '%s' already exists", new_name);
        kit::catalogue(session, 71, {kit::message_text(new_name)});
        return -1;
    }
    std::optional<std::string> stored;
    if ((peer.presence & WIREGUARD_PEER_TYPE_HAS_PSK) && kit::has_text(peer.psk) && !wg_key_is_base64_44(peer.psk.text)) {
        stored = stored_psk(target);
        if (!stored) {
            fail8(session, "wgvpn failed to read stored peer");
            kit::catalogue(session, 14);
            return -1;
        }
    }
    if (psk_prepare(session, peer, stored ? &*stored : nullptr, true) != 0) return -1;
    std::optional<std::string> xml = kit::encode_record(&peer, KIT_BINDING(wireguard_peer), "wireguard-peer");
    if (!xml) return fail8(session, "wgvpn xml2c failed for wireguard-peer object");
    return kit::update_direct(session, target, *xml);
}

template <typename F>
int each_peer(int session, const char *xml, const char *list_failure, const char *one_failure, F one) {
    if (xml == nullptr) return fail8(session, "wgvpn invalid/null input xml");
    if (std::strstr(xml, "<wireguard-peer>") == nullptr) return fail8(session, "wgvpn invalid wireguard-peer xml");
    if (kit::root_name(xml) == "wireguard-peer-list") {
        peer_list_record list(KIT_BINDING(wireguard_peer_list), "wireguard-peer-list");
        if (decode(list, xml) != 0) {
            kit::error(session, kit::ERR_GENERAL, "%s", list_failure);
            return -1;
        }
        std::vector<Wireguard_Peer_Type *> peers = kit::items<Wireguard_Peer_Type>(list->_elemList);
        if (peers.empty()) return fail8(session, "wgvpn peer list object null/invalid");
        for (Wireguard_Peer_Type *peer : peers) {
            int status = one(*peer);
            if (status != 0) return status;
        }
        return 0;
    }
    peer_record peer(KIT_BINDING(wireguard_peer), "wireguard-peer");
    int status = decode(peer, xml);
    if (status != 0) {
        if (one_failure != nullptr) fail8(session, one_failure);
        return status;
    }
    return one(*peer.get());
}

// ---- interfaces -------------------------------------------------------------------------

// The names of the interfaces an XPath selects (a list: all of its items).
std::optional<std::vector<std::string>> selected_interfaces(const std::string &xpath) {
    kit::selection nodes(kit::document(), xpath);
    if (nodes.empty()) return std::nullopt;
    std::vector<std::string> names;
    auto name_of = [](xmlNodePtr node) {
        for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST "name")) {
                xmlChar *text = xmlNodeGetContent(c);
                std::string out = text ? reinterpret_cast<const char *>(text) : "";
                xmlFree(text);
                return out;
            }
        return std::string();
    };
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr node = nodes[i];
        if (node->type != XML_ELEMENT_NODE) return std::nullopt;
        if (xmlStrEqual(node->name, BAD_CAST "wireguard-interface")) {
            names.push_back(name_of(node));
        } else if (xmlStrEqual(node->name, BAD_CAST "wireguard-interface-list")) {
            for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
                if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST "wireguard-interface"))
                    names.push_back(name_of(c));
        } else {
            return std::nullopt;
        }
    }
    return names;
}

int interface_delete_one(int session, const std::string &name) {
    kit::built_xpath at = kit::xpath("/profile/wireguard-interface-list/wireguard-interface[name={}]", name);
    if (!at) return -1;
    if (present(session, kit::xpath("/profile/wireguard-peer-list/wireguard-peer[wireguard-interface={}]", name)))
        return fail8(session, "wgvpn cannot delete wireguard interface: '%s', when peer object(s) exist", name);
    if (negotiation_policy_delete(session, name) != 0)
        return fail1(session, "%s", "wgvpn delete policy for tunnel negotiation failed");
    if (memberships_remove(session, name) != 0) return -1;
    if (service_delete(session, name) != 0) return fail1(session, "wgvpn delete of service(%s) failed", name);
    kit::built_xpath entry =
        kit::xpath("/profile/interface-list/interface[name={} and if-item-list/item/item-type={}]", name, kWireguardItem);
    if (present(session, entry) && kit::remove(session, entry) != 0)
        return fail1(session, "%s", "wgvpn failed to delete interface entry ");
    if (kit::remove_direct(session, at) != 0)
        return fail1(session, "wgvpn failed to delete wireguard interface object: %s ", *at);
    return 0;
}

}  // namespace

bool wg_key_is_base64_44(const char *text) {
    if (text == nullptr || std::strlen(text) != 44 || text[43] != '=') return false;
    for (int i = 0; i < 43; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
            return false;
    }
    return true;
}

std::optional<std::string> xpath_name_value_extract(const std::string &xpath) {
    for (char quote : {'\'', '"'}) {
        std::string opening = std::string("name=") + quote;
        size_t at = xpath.find(opening);
        if (at == std::string::npos) continue;
        at += opening.size();
        size_t end = xpath.find(quote, at);
        if (end == std::string::npos || end == at) return std::nullopt;
        return xpath.substr(at, end - at);
    }
    return std::nullopt;
}

std::optional<std::string> wg_peer_stored_name_resolve(int session, const Wireguard_Peer_Type &peer) {
    if (!kit::has_text(peer.name) || !kit::has_text(peer.wireguard_interface)) return std::nullopt;
    std::string name = peer.name.text, interface = peer.wireguard_interface.text;
    if (present(session, kit::xpath("/profile/wireguard-peer-list/wireguard-peer[name={} and wireguard-interface={}]",
                                    name, interface)))
        return name;
    wg_address tunnel = wg_address_of(peer.tunnel_if_addr);
    const char *element = tunnel.type == WG_IPV4_HOST ? "ip-addr" : tunnel.type == WG_IPV6_HOST ? "ip6-addr" : nullptr;
    if (element == nullptr || !tunnel.present) return std::nullopt;
    std::string pattern =
        std::string("/profile/wireguard-peer-list/wireguard-peer[wireguard-interface={} and tunnel-if-addr/") + element +
        "={}]/name";
    std::optional<std::string> found = kit::first_text(kit::xpath(pattern.c_str(), interface, tunnel.text));
    if (!found || found->empty()) return std::nullopt;
    return found;
}

int wireguard_interface_add_cb(int session, const char *xml) {
    if (xml == nullptr) return fail8(session, "wgvpn invalid/null input xml");
    interface_record interface(KIT_BINDING(wireguard_interface), "wireguard-interface");
    int status = decode(interface, xml);
    if (status != 0) {
        fail8(session, "wgvpn xml2c failed for Wireguard_Interface_Type failed");
        return status;
    }
    if (kit::add_if_absent(session, "/profile", kInterfaceList, "<wireguard-interface-list/>") != 0)
        return fail8(session, "wgvpn failed to add wireguard-interface-list root element");
    std::string name = kit::text_of(interface->name);
    if (present(session, kit::xpath("/profile/wireguard-interface-list/wireguard-interface[name={}]", name)))
        return fail1(session, "wgvpn interface '%s' already exists", name);
    if (!kit::has_text(interface->tunnel_if_name))
        return fail1(session, "%s", "wgvpn tunnnel_ifname blank/null");
    std::string device = interface->tunnel_if_name.text;
    if (present(session, kit::xpath("/profile/wireguard-interface-list/wireguard-interface[tunnel-if-name={}]", device)))
        return fail1(session, "wgvpn wireguard tunnel interface '%s' already exists", device);
    if (wg_interface_tunnel_address_check(session, *interface.get()) != 0)
        return fail8(session, "wgvpn duplicate address check failed");
    kit::owned_doc tree = kit::encode_tree(interface.get(), KIT_BINDING(wireguard_interface), "wireguard-interface");
    if (!tree) return fail8(session, "wgvpn c2xml failed for Wireguard_Interface_Type");
    status = kit::add_node_direct(session, kInterfaceList, std::move(tree), -1);
    if (status != 0) {
        kit::error(session, kit::ERR_VALUE, "wgvpn failed to add wireguard interface object with error %d", status);
        return status;
    }
    if (virtual_interface_add(session, name) != 0) return fail8(session, "wgvpn failed to add virtual interface");
    if (service_add(session, name, interface->port) != 0) return fail8(session, "wgvpn add service(%s) failed", name);
    if (interface->enabled == 1) {
        if (memberships_add(session, name) != 0) return fail8(session, "wgvpn failed to add automatic policy");
        if (negotiation_policy_add(session, *interface.get()) != 0)
            return fail8(session, "wgvpn add policy(%s) failed", name);
    }
    return 0;
}

int wireguard_interface_update_cb(int session, const char *, const char *xml) {
    if (xml == nullptr) return fail8(session, "invalid/null input xml");
    interface_record interface(KIT_BINDING(wireguard_interface), "wireguard-interface");
    if (decode(interface, xml) != 0) return fail8(session, "wgvpn wireguard interface xml parsing failed for xml");
    std::string name = kit::text_of(interface->name);
    kit::built_xpath at = kit::xpath("/profile/wireguard-interface-list/wireguard-interface[name={}]", name);
    if (!present(session, at)) return fail1(session, "wgvpn wireguard interface '%s' does not exists", name);
    if (!kit::has_text(interface->tunnel_if_name)) return fail1(session, "%s", "wgvpn tunnel_ifname blank/null");
    std::string device = interface->tunnel_if_name.text;
    if (present(session, kit::xpath("/profile/wireguard-interface-list/wireguard-interface[tunnel-if-name={} and "
                                    "name!={}]",
                                    device, name)))
        return fail1(session, "wgvpn tunnel_ifname '%s' already exists", device);
    if (wg_interface_tunnel_address_check(session, *interface.get()) != 0)
        return fail8(session, "wgvpn duplicate address check failed");
    std::optional<std::string> text = interface.encode();
    if (!text) return fail8(session, "wgvpn c2xml failed for Wireguard_Interface_Type");
    wg_address tunnel = wg_address_of(interface->tunnel_if_addr);
    for (const wg_stored_peer &peer : wg_stored_peers(name.c_str(), nullptr))
        if (wg_peer_tunnel_subnet_check(session, tunnel, peer.tunnel) != 0)
            return fail8(session, "wgvpn network address check failed");
    int status = kit::update_direct(session, *at, *text);
    if (status != 0) {
        kit::error(session, kit::ERR_VALUE, "wgvpn mgmtapi_update_direct failed with error %d", status);
        return status;
    }
    if (negotiation_policy_delete(session, name) != 0)
        return fail1(session, "%s", "wgvpn delete policy for tunnel negotiation failed");
    if (memberships_remove(session, name) != 0) return -1;
    if (interface->enabled == 1) {
        if (memberships_add(session, name) != 0) return fail8(session, "wgvpn failed to add automatic policy");
        if (service_update(session, name, interface->port) != 0)
            return fail8(session, "wgvpn update service(%s) failed", name);
        if (negotiation_policy_add(session, *interface.get()) != 0)
            return fail8(session, "wgvpn add policy(%s) for tunnel negotiation failed", name);
    }
    return 0;
}

int wireguard_interface_delete_cb(int session, const char *xpath) {
    std::string at = xpath ? xpath : "";
    std::optional<std::vector<std::string>> names = selected_interfaces(at);
    if (!names) return fail1(session, "wgvpn failed to get wireguard-inteface xpath:%s", at);
    for (const std::string &name : *names)
        if (interface_delete_one(session, name) != 0) return -1;
    return 0;
}

int wireguard_peer_add_cb(int session, const char *xml) {
    return each_peer(session, xml, "wgvpn xml2c failed for Wireguard_Peer_List_Type", nullptr,
                     [&](Wireguard_Peer_Type &peer) { return peer_add_one(session, peer); });
}

int wireguard_peer_update_cb(int session, const char *xpath, const char *xml) {
    return each_peer(session, xml, "wgvpn xml2c failed for wireguard-peer-list-type",
                     "wgvpn xml2c failed for wireguard-peer-type",
                     [&](Wireguard_Peer_Type &peer) { return peer_update_one(session, xpath, peer); });
}

int wireguard_peer_delete_cb(int session, const char *xpath) {
    std::string at = xpath ? xpath : "";
    if (at.empty() || !kit::exists(session, at)) return fail8(session, "wgvpn peer-object not found %s", at);
    return kit::remove_direct(session, at) != 0 ? -1 : 0;
}

}  // namespace objects

KIT_REGISTER(wireguard_interface_row,
             kit::register_object({"/profile/wireguard-interface-list", objects::wireguard_interface_add_cb, nullptr,
                                   objects::wireguard_interface_delete_cb, objects::wireguard_interface_update_cb,
                                   nullptr}))
KIT_REGISTER(wireguard_peer_row,
             kit::register_object({"/profile/wireguard-peer-list", objects::wireguard_peer_add_cb, nullptr,
                                   objects::wireguard_peer_delete_cb, objects::wireguard_peer_update_cb, nullptr}))
