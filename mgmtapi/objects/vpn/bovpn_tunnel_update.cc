// Delete and update of the branch-office tunnels: a delete removes the
// stored abstract tunnel and every object its add made; an update is a
// delete and an add that keeps the tunnel where it stood in both lists.
#include <libxml/tree.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/vpn/bovpn_allow_policies.h"
#include "mgmtapi/objects/vpn/bovpn_tunnel.h"

namespace objects {

namespace {

using namespace bovpn_tunnel;

const char *const kRoutes = "/profile/system-parameters/multicast-route/mcast-route-entry";

struct concrete_pair {
    std::string local, remote, nat;
};

// Removes an address group the tunnel made; one of property 4 or without
// a property is shared and stays.
int group_remove(int session, const std::string &name) {
    kit::built_xpath at = kit::xpath("/profile/address-group-list/address-group[name={}]", name);
    xmlNodePtr group = kit::first_node(at);
    if (group == nullptr) return -1;
    xmlNodePtr property = child(group, "property");
    if (property == nullptr || child_text(group, "property") == "4") return 0;
    return kit::remove_direct(session, at);
}

// Removes a NAT and the address groups its members translate to.
int nat_remove(int session, const std::string &name) {
    kit::built_xpath at = kit::xpath("/profile/nat-list/nat[name={}]", name);
    xmlNodePtr nat = kit::first_node(at);
    if (nat == nullptr) return -1;
    std::vector<std::string> groups;
    for (xmlNodePtr m = child(child(nat, "nat-item"), "member"); m != nullptr; m = m->next)
        if (m->type == XML_ELEMENT_NODE && child(m, "addr-name") != nullptr) groups.push_back(child_text(m, "addr-name"));
    if (int result = kit::remove_direct(session, at); result != 0) return result;
    for (const std::string &group : groups)
        if (int result = group_remove(session, group); result != 0) return result;
    return 0;
}

// Takes `device` (the element `element` with that text) out of the route
// `route_xpath` selects; the route goes when no outgoing device is left.
int out_device_remove(int session, const kit::built_xpath &route_xpath, const char *element, const std::string &device) {
    xmlNodePtr stored = kit::first_node(route_xpath);
    if (stored == nullptr) return 1;
    kit::owned_doc doc(xmlNewDoc(BAD_CAST "1.0"));
    xmlNodePtr route = doc ? xmlDocCopyNode(stored, doc.get(), 1) : nullptr;
    if (route == nullptr) return kit::fail(session, "convert mcast-route-entry C to xml failed");
    xmlDocSetRootElement(doc.get(), route);
    xmlNodePtr from = child(route, "from-server");
    bool found = false;
    for (xmlNodePtr c = from ? from->children : nullptr; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || xmlStrcmp(c->name, BAD_CAST element) != 0) continue;
        xmlChar *content = xmlNodeGetContent(c);
        found = content != nullptr && device == reinterpret_cast<const char *>(content);
        xmlFree(content);
        if (found) {
            xmlUnlinkNode(c);
            xmlFreeNode(c);
            break;
        }
    }
    if (!found) return 0;
    if (child(from, "mcast-if-out-dev") == nullptr && child(from, "mcast-if-out-entry") == nullptr)
        return kit::remove_direct(session, route_xpath);
    std::optional<std::string> xml = kit::node_text(doc.get(), route);
    if (!xml || xml->empty()) return kit::fail(session, "convert mcast-route-entry C to xml failed");
    return kit::update_direct(session, *route_xpath, *xml);
}

int remove_if_present(int session, const kit::built_xpath &at) {
    return kit::first_node(at) != nullptr ? kit::remove_direct(session, at) : 0;
}

// Removes the tunnel's GRE plan and its device from the multicast routes,
// and the sections once empty.
int gre_and_multicast_remove(int session, const std::string &name, bool use_vif) {
    if (use_vif) {
        if (std::optional<std::string> device = vif_device(name)) {
            kit::built_xpath incoming = kit::xpath("/profile/system-parameters/multicast-route/mcast-route-entry/"
                                                   "to-client[mcast-in-dev={}]/..",
                                                   *device);
            if (kit::first_node(incoming) != nullptr) {
                if (kit::remove_direct(session, incoming) != 0) return -1;
            } else if (out_device_remove(session,
                                         kit::xpath("/profile/system-parameters/multicast-route/mcast-route-entry/"
                                                    "from-server[mcast-if-out-dev={}]/..",
                                                    *device),
                                         "mcast-if-out-dev", *device) < 0) {
                return -1;
            }
        }
    } else if (std::optional<std::string> number = kit::first_text(kit::xpath(
                   "/profile/system-parameters/gre-tunnel/tunnel-plan-entry[vpn-ref-name={}]/gre-tun-device", name))) {
        long device = std::strtol(number->c_str(), nullptr, 0);
        if (remove_if_present(session,
                              kit::xpath("/profile/system-parameters/gre-tunnel/tunnel-plan-entry[vpn-ref-name={}]",
                                         name)) != 0)
            return -1;
        int out = out_device_remove(
            session,
            kit::xpath("/profile/system-parameters/multicast-route/mcast-route-entry/from-server[mcast-if-out-entry={}]/..",
                       device),
            "mcast-if-out-entry", std::to_string(device));
        if (out < 0) return -1;
        if (out == 1 &&
            remove_if_present(session, kit::xpath("/profile/system-parameters/multicast-route/mcast-route-entry/"
                                                  "to-client[mcast-in-entry={}]/..",
                                                  device)) != 0)
            return -1;
    }
    if (kit::first_node(kit::built_xpath("/profile/system-parameters/gre-tunnel/tunnel-plan-entry")) == nullptr &&
        remove_if_present(session, kit::built_xpath("/profile/system-parameters/gre-tunnel")) != 0)
        return -1;
    if (kit::first_node(kit::built_xpath(kRoutes)) == nullptr &&
        remove_if_present(session, kit::built_xpath("/profile/system-parameters/multicast-route")) != 0)
        return -1;
    return 0;
}

// Deletes the stored tunnel at `at` (one tunnel, by name) and what its add
// made.
int tunnel_delete(int session, const kit::built_xpath &at) {
    xmlNodePtr stored = kit::first_node(at);
    if (stored == nullptr) return kit::fail(session, "delete bovpn tunnel failed");
    const int property = child_text(stored, "property") == "128" && child(stored, "property") ? 128 : 16;
    bool gre = child(stored, "abs-multicast") != nullptr;
    for (xmlNodePtr p = child(child(stored, "local-remote-pair-list"), "local-remote-pair"); p != nullptr && !gre;
         p = p->next)
        if (p->type == XML_ELEMENT_NODE && gre_endpoint_pair(p)) gre = true;

    xmlNodePtr action = kit::first_node(kit::built_xpath(kit::without_abs(*at)));
    if (action == nullptr) return kit::fail(session, "delete ipsec action failed");
    const bool use_vif = std::atoi(child_text(action, "use-vif").c_str()) != 0;
    const std::string name = child_text(action, "name");
    std::vector<concrete_pair> pairs;
    for (xmlNodePtr p = child(child(action, "local-remote-pair-list"), "local-remote-pair"); p != nullptr; p = p->next)
        if (p->type == XML_ELEMENT_NODE)
            pairs.push_back({child_text(p, "local-addr"), child_text(p, "remote-addr"), child_text(p, "nat")});
    if (!use_vif && pairs.empty()) return kit::fail(session, "delete bovpn tunnel failed");

    if (kit::remove_direct(session, at) != 0) return kit::fail(session, "delete bovpn tunnel failed");
    kit::built_xpath concrete = kit::xpath("/profile/ipsec-action-list/ipsec-action[name={}]", name);
    if (kit::first_node(concrete) == nullptr || kit::remove_direct(session, concrete) != 0)
        return kit::fail(session, "delete ipsec action failed");
    for (const concrete_pair &pair : pairs) {
        if (!pair.nat.empty() && nat_remove(session, pair.nat) != 0) return kit::fail(session, "delete nat failed");
        for (const std::string *group : {&pair.local, &pair.remote})
            if (*group != "Any" && group_remove(session, *group) != 0) return kit::fail(session, "delete address failed");
    }
    if (gre && gre_and_multicast_remove(session, name, use_vif) != 0)
        return kit::fail(session, "handling multicast setting failed");
    if (bovpn_policy_remove_member(session, BOVPN_POLICY_INBOUND, name.c_str(), property, BOVPN_MEMBER_TUNNEL) != 0 ||
        bovpn_policy_remove_member(session, BOVPN_POLICY_OUTBOUND, name.c_str(), property, BOVPN_MEMBER_TUNNEL) != 0)
        return kit::fail(session, "handle alias failed");
    if (!use_vif) {
        kit::built_xpath interface = kit::xpath("/profile/interface-list/interface[name={}]", name);
        if (kit::first_node(interface) == nullptr || kit::remove_direct(session, interface) != 0)
            return kit::fail(session, "delete interface failed");
    }
    return 0;
}

}  // namespace

// Each tunnel the XPath selects goes with its objects.
int abs_ipsec_action_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) return -1;
    std::vector<std::string> names;
    {
        kit::selection selected(kit::document(), xpath);
        for (int i = 0; i < selected.size(); ++i)
            if (selected[i]->type == XML_ELEMENT_NODE && xmlStrcmp(selected[i]->name, BAD_CAST "abs-ipsec-action") == 0)
                names.push_back(child_text(selected[i], "name"));
    }
    if (names.empty()) return kit::fail(session, "delete bovpn tunnel failed");
    for (const std::string &name : names)
        if (tunnel_delete(session, kit::xpath("/profile/abs-ipsec-action-list/abs-ipsec-action[name={}]", name)) != 0)
            return -1;
    return 0;
}

namespace {

// The 1-based place of the item named `name` in a list, 0 for none.
int place_of(const char *item_xpath, const std::string &name) {
    xmlNodePtr node = kit::first_node(kit::xpath(item_xpath, name));
    return node != nullptr ? kit::element_position(node) : 0;
}

}  // namespace

int abs_ipsec_action_update_cb(int session, const char *xpath, const char *xml) {
    if (xpath == nullptr || xml == nullptr) return -1;
    const char *abstract = "/profile/abs-ipsec-action-list/abs-ipsec-action[name={}]";
    const char *concrete = "/profile/ipsec-action-list/ipsec-action[name={}]";
    xmlNodePtr stored = kit::first_node(kit::built_xpath(xpath));
    const std::string old_name = stored != nullptr ? child_text(stored, "name") : "";
    const int abstract_from = old_name.empty() ? 0 : place_of(abstract, old_name);
    const int concrete_from = old_name.empty() ? 0 : place_of(concrete, old_name);
    if (abs_ipsec_action_delete_cb(session, xpath) != 0) return kit::fail(session, "Failed to remove bovpn tunnel.");
    if (abs_ipsec_action_add_cb(session, xml) != 0) return kit::fail(session, "Failed to add bovpn tunnel.");
    if (old_name.empty()) return 0;
    const int abstract_to = place_of(abstract, old_name), concrete_to = place_of(concrete, old_name);
    if (abstract_from != 0 && abstract_to != 0 && abstract_from != abstract_to &&
        kit::move(session, "/profile/abs-ipsec-action-list", abstract_to, abstract_from) != 0)
        return kit::fail(session, "Failed to move abs bovpn tunnel.");
    if (concrete_from != 0 && concrete_to != 0 && concrete_from != concrete_to &&
        kit::move(session, "/profile/ipsec-action-list", concrete_to, concrete_from) != 0)
        return kit::fail(session, "Failed to move bovpn tunnel.");
    return 0;
}

}  // namespace objects

KIT_REGISTER(abs_ipsec_action_change_rows,
             kit::register_object({"/profile/abs-ipsec-action-list", nullptr, nullptr, objects::abs_ipsec_action_delete_cb,
                                   objects::abs_ipsec_action_update_cb, nullptr}));
