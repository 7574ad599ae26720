#include "mgmtapi/objects/vpn/bovpn_tunnel.h"

#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mgmtapi/bindings/abs_ipsec_action_list.h"
#include "mgmtapi/bindings/ipsec_action_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/objects/vpn/bovpn_allow_policies.h"

namespace objects {

namespace bovpn_tunnel {

xmlNodePtr child(xmlNodePtr parent, const char *name) {
    if (parent == nullptr) return nullptr;
    for (xmlNodePtr c = parent->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, BAD_CAST name) == 0) return c;
    return nullptr;
}

std::string child_text(xmlNodePtr parent, const char *name) {
    xmlNodePtr c = child(parent, name);
    if (c == nullptr) return "";
    xmlChar *content = xmlNodeGetContent(c);
    std::string text = content ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return text;
}

bool gre_endpoint_pair(xmlNodePtr pair) {
    std::string local = child_text(child(pair, "local-addr"), "value");
    std::string remote = child_text(child(pair, "remote-addr"), "value");
    if (child_text(pair, "direction") != "bi-directional" || child_text(pair, "dnat-enabled") != "false" ||
        child_text(pair, "one-to-one-nat-enabled") != "false")
        return false;
    return kit::first_node(kit::xpath("/profile/system-parameters/gre-tunnel/tunnel-plan-entry[gre-tun-entry-ip={}]",
                                      local)) != nullptr &&
           kit::first_node(kit::xpath("/profile/system-parameters/gre-tunnel/tunnel-plan-entry[gre-tun-exit-ip={}]",
                                      remote)) != nullptr;
}

std::optional<std::string> vif_device(const std::string &tunnel) {
    return kit::first_text(kit::xpath("/profile/ike-policy-list/ike-policy[name={}]/virtual-if/if-dev-name", tunnel));
}

}  // namespace bovpn_tunnel

namespace {

using namespace bovpn_tunnel;

const char *const kGroupList = "/profile/address-group-list";
const char *const kNatList = "/profile/nat-list";
const char *const kGreSection = "/profile/system-parameters/gre-tunnel";
const char *const kMulticastSection = "/profile/system-parameters/multicast-route";
const int kIpsecActionItem = 4;
// Values of the true/false enumeration as records hold them.
const uint16_t kTrue = 0, kFalse = 1;
// Values of the abstract address kinds as records hold them.
enum { HOST_IP = 0, NETWORK_IP = 1, HOST_RANGE = 2, ALIAS = 3, HOST_IP6 = 4, NETWORK_IP6 = 5, HOST6_RANGE = 6 };

using tunnel_record = kit::record<Abs_Ipsec_Action_Type>;

using fragment = kit::tree_fragment;

std::optional<std::string> dump(xmlDocPtr doc, xmlNodePtr node) { return kit::node_text(doc, node); }

// A document holding a copy of `node` as its root.
kit::owned_doc copy_of(xmlNodePtr node) {
    kit::owned_doc doc(xmlNewDoc(BAD_CAST "1.0"));
    if (!doc || node == nullptr) return nullptr;
    xmlNodePtr copy = xmlDocCopyNode(node, doc.get(), 1);
    if (copy == nullptr) return nullptr;
    xmlDocSetRootElement(doc.get(), copy);
    return doc;
}

void remove_children(xmlNodePtr parent, const char *name) {
    for (xmlNodePtr c = parent ? parent->children : nullptr; c != nullptr;) {
        xmlNodePtr next = c->next;
        if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, BAD_CAST name) == 0) {
            xmlUnlinkNode(c);
            xmlFreeNode(c);
        }
        c = next;
    }
}

int property_of(const Abs_Ipsec_Action_Type &t) {
    return (t.presence & ABS_IPSEC_ACTION_TYPE_HAS_PROPERTY) && t.property == 128 ? 128 : 16;
}

// A name of a pair object: the tunnel's name cut for the pattern, numbered
// within the list, and cut further when the number makes it too long.
std::optional<std::string> pair_object_name(int session, const char *list, const std::string &tunnel,
                                            const char *pattern, const char *suffix) {
    std::optional<std::string> base = truncated_name(tunnel.c_str(), static_cast<int>(std::strlen(pattern)));
    if (!base) {
        kit::fail(session, "mgmtapi_get_truncated_name failed");
        return std::nullopt;
    }
    for (;;) {
        std::optional<std::string> name = unique_name(session, list, base->c_str(), suffix);
        if (!name) return std::nullopt;
        size_t length = utf8_strlen(name->c_str()), base_length = utf8_strlen(base->c_str());
        if (length <= NAME_LIMIT) return name;
        size_t excess = length - NAME_LIMIT;
        if (base_length <= excess) return std::nullopt;
        base = truncated_name(base->c_str(), static_cast<int>(NAME_LIMIT - (base_length - excess)));
        if (!base) return std::nullopt;
    }
}

// The text before `separator`, refused when longer than `limit`.
bool split(const std::string &value, char separator, size_t limit, std::string &first, std::string &second) {
    size_t at = value.find(separator);
    if (at == std::string::npos || at > limit) return false;
    first = value.substr(0, at);
    second = value.substr(at + 1);
    return true;
}

// The stored form of a mask given as a prefix length ("16" is
// "255.255.0.0"); a dotted mask stands as given.
std::optional<std::string> mask_text(const std::string &mask) {
    if (mask.find('.') != std::string::npos) return mask;
    if (mask.empty() || mask.size() > 2 || mask.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    int prefix = std::atoi(mask.c_str());
    if (prefix > 32) return std::nullopt;
    uint32_t bits = prefix == 0 ? 0u : 0xffffffffu << (32 - prefix);
    return std::to_string(bits >> 24) + "." + std::to_string((bits >> 16) & 255) + "." +
           std::to_string((bits >> 8) & 255) + "." + std::to_string(bits & 255);
}

// Whether `text` is a dotted address in its plain form (octets 0 to 255
// without leading zeros): a text the address type's pattern takes.
bool plain_dotted_address(const std::string &text) {
    size_t at = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0 && (at >= text.size() || text[at++] != '.')) return false;
        size_t digits = 0;
        int value = 0;
        while (at < text.size() && digits < 4 && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at++] - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[at - digits] == '0')) return false;
    }
    return at == text.size();
}

// Whether `text` is one of the contiguous masks the mask type enumerates.
bool enumerated_mask(const std::string &text) {
    static const std::vector<std::string> masks = [] {
        std::vector<std::string> all;
        for (int prefix = 0; prefix <= 32; ++prefix) all.push_back(mask_text(std::to_string(prefix)).value_or(""));
        return all;
    }();
    for (const std::string &mask : masks)
        if (mask == text) return true;
    return false;
}

// The address group of one side of a pair: its name, "Any" for an alias,
// nothing when it cannot be made.
std::optional<std::string> pair_address_group_add(int session, const std::string &tunnel, const char *pattern,
                                                  const char *suffix, const Abs_Addr_Type &address, int property) {
    if (address.type == ALIAS) return std::string("Any");
    std::string value = kit::text_of(address.value), first, second;
    fragment f("address-group");
    xmlNodePtr member = nullptr;
    auto member_of = [&](int type) {
        member = f.add(f.add(nullptr, "addr-group-member"), "member");
        f.add(member, "type", std::to_string(type));
    };
    switch (address.type) {
    case HOST_IP:
    case HOST_IP6:
        break;
    case NETWORK_IP:
    case HOST_RANGE:
        if (!split(value, address.type == NETWORK_IP ? '/' : '-', 15, first, second)) return std::nullopt;
        if (address.type == NETWORK_IP) {
            std::optional<std::string> mask = mask_text(second);
            if (!mask) return std::nullopt;
            second = *mask;
        }
        break;
    case HOST6_RANGE:
        if (!split(value, '-', 63, first, second)) return std::nullopt;
        break;
    case NETWORK_IP6:
        break;
    default:
        return std::nullopt;
    }
    std::optional<std::string> name = pair_object_name(session, kGroupList, tunnel, pattern, suffix);
    if (!name) return std::nullopt;
    f.add(nullptr, "name", *name);
    f.add(nullptr, "property", std::to_string(property));
    switch (address.type) {
    case HOST_IP:
        member_of(1);
        f.add(member, "host-ip-addr", value);
        break;
    case NETWORK_IP:
        member_of(2);
        f.add(member, "ip-network-addr", first);
        f.add(member, "ip-mask", second);
        break;
    case HOST_RANGE:
        member_of(3);
        f.add(member, "start-ip-addr", first);
        f.add(member, "end-ip-addr", second);
        break;
    case HOST_IP6:
        member_of(5);
        f.add(member, "host-ip6-addr", value);
        break;
    case NETWORK_IP6:
        member_of(6);
        f.add(member, "ip6-network-addr", value);
        break;
    default:
        member_of(7);
        f.add(member, "start-ip6-addr", first);
        f.add(member, "end-ip6-addr", second);
        break;
    }
    if (!f.ok) return std::nullopt;
    // The name is cut to the name type's length, the property and kinds are
    // constants; an address taken as it stands by its type lets the group
    // stand on the tunnel's validation, any other goes through the schema.
    bool typed = false;
    switch (address.type) {
    case HOST_IP:
        typed = plain_dotted_address(value);
        break;
    case NETWORK_IP:
        typed = plain_dotted_address(first) && enumerated_mask(second);
        break;
    case HOST_RANGE:
        typed = plain_dotted_address(first) && plain_dotted_address(second);
        break;
    default:
        break;
    }
    const int added = typed ? kit::add_node_derived(session, kGroupList, std::move(f.doc), -1)
                            : kit::add_node(session, kGroupList, std::move(f.doc), -1);
    if (added != 0) {
        kit::fail(session, "add address-group failed");
        return std::nullopt;
    }
    return name;
}

// The one-to-one NAT (with `nat_group`) or DNAT of a pair.
std::optional<std::string> pair_nat_add(int session, const std::string &tunnel, const char *pattern, const char *suffix,
                                        const Abs_Local_Remote_Pair_Type &pair, const std::string &local_group,
                                        const std::string *nat_group, int property) {
    std::optional<std::string> name = pair_object_name(session, kNatList, tunnel, pattern, suffix);
    if (!name) return std::nullopt;
    fragment f("nat");
    f.add(nullptr, "name", *name);
    f.add(nullptr, "property", std::to_string(property));
    f.add(nullptr, "type", nat_group ? "2" : "4");
    f.add(nullptr, "algorithm", "0");
    f.add(nullptr, "proxy-arp", nat_group ? "0" : "1");
    xmlNodePtr member = f.add(f.add(nullptr, "nat-item"), "member");
    if (nat_group) {
        f.add(member, "addr-type", "4");
        f.add(member, "port", "0");
        f.add(member, "addr-name", *nat_group);
        f.add(member, "ext-addr-name", local_group);
    } else {
        f.add(member, "addr-type", "1");
        f.add(member, "ip", kit::text_of(pair.dnat_src_ip));
    }
    // Constants, names cut to the name type's length or just written, and
    // the pair's validated DNAT source of the NAT address's own type.
    if (!f.ok || kit::add_node_derived(session, kNatList, std::move(f.doc), -1) != 0) return std::nullopt;
    return name;
}

// Appends a concrete pair to the tunnel's concrete action.
bool concrete_pair_append(Ipsec_Action_Type &action, const std::string &local, const std::string &remote,
                          int direction, const std::string *nat, const int32_t *broadcast) {
    auto *pair = kit::item_new<Local_Remote_Pair_Type>(local_remote_pair_init);
    if (pair == nullptr || !kit::set_copy(pair->local_addr, local) || !kit::set_copy(pair->remote_addr, remote))
        return false;
    pair->direction = direction;
    pair->presence |= LOCAL_REMOTE_PAIR_TYPE_HAS_DIRECTION;
    if (nat) {
        if (!kit::set_copy(pair->nat, *nat)) return false;
        pair->presence |= LOCAL_REMOTE_PAIR_TYPE_HAS_NAT;
    }
    if (broadcast) {
        pair->enable_broadcast = *broadcast;
        pair->presence |= LOCAL_REMOTE_PAIR_TYPE_HAS_ENABLE_BROADCAST;
    }
    return kit::list_append(local_remote_pair_list_append, &action.local_remote_pair_list, pair) > 0;
}

int pairs_add(int session, Abs_Ipsec_Action_Type &t, int property) {
    const std::string tunnel = kit::text_of(t.name);
    Ipsec_Action_Type &action = t.abs_tunnel;
    for (Abs_Local_Remote_Pair_Type *pair : kit::items<Abs_Local_Remote_Pair_Type>(t.local_remote_pair_list._elemList)) {
        std::optional<std::string> local = pair_address_group_add(session, tunnel, ".*.tlc", "tlc", pair->local_addr, property);
        if (!local) return kit::fail(session, "add address for local  failed");
        std::optional<std::string> remote = pair_address_group_add(session, tunnel, ".*.trm", "trm", pair->remote_addr, property);
        if (!remote) return kit::fail(session, "add address for remote failed");
        std::optional<std::string> nat;
        if (pair->one_to_one_nat_enabled == kTrue) {
            std::optional<std::string> group;
            if (pair->presence & ABS_LOCAL_REMOTE_PAIR_TYPE_HAS_ONE_TO_ONE_NAT_ADDR)
                group = pair_address_group_add(session, tunnel, ".*.lnat", "1nat", pair->one_to_one_nat_addr, property);
            if (group) nat = pair_nat_add(session, tunnel, ".*.lnat", "1nat", *pair, *local, &*group, property);
            if (!nat) return kit::fail(session, "add address for one-to-one nat failed");
        } else if (pair->dnat_enabled == kTrue) {
            nat = pair_nat_add(session, tunnel, ".*.dnat", "dnat", *pair, *local, nullptr, property);
            if (!nat) return kit::fail(session, "add address for dnat failed");
        }
        if (pair->presence & ABS_LOCAL_REMOTE_PAIR_TYPE_HAS_NAT_ACTION) {
            if (!kit::set_copy(pair->nat_action, nat.value_or(""))) return kit::fail(session, "out of memory");
        }
        const int32_t *broadcast =
            (pair->presence & ABS_LOCAL_REMOTE_PAIR_TYPE_HAS_ENABLE_BROADCAST) ? &pair->enable_broadcast : nullptr;
        if (!concrete_pair_append(action, *local, *remote, pair->direction, nat ? &*nat : nullptr, broadcast))
            return kit::fail(session, "out of memory");
    }
    return 0;
}

// ---- GRE and multicast ---------------------------------------------------------

// Appends `item` (a copy) to the stored section at `section`, or adds a new
// section named `name` holding it under system-parameters.
int section_append(int session, const char *section, const char *name, xmlNodePtr item) {
    xmlNodePtr stored = kit::first_node(kit::built_xpath(section));
    kit::owned_doc doc = stored ? copy_of(stored) : nullptr;
    if (!stored) {
        doc.reset(xmlNewDoc(BAD_CAST "1.0"));
        if (doc) xmlDocSetRootElement(doc.get(), xmlNewDocNode(doc.get(), nullptr, BAD_CAST name, nullptr));
    }
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    xmlNodePtr copy = root ? xmlDocCopyNode(item, doc.get(), 1) : nullptr;
    if (copy == nullptr || xmlAddChild(root, copy) == nullptr) {
        xmlFreeNode(copy);
        return -1;
    }
    if (!stored) return kit::add_node_direct(session, "/profile/system-parameters", std::move(doc), -1);
    std::optional<std::string> xml = dump(doc.get(), root);
    if (!xml) return -1;
    return kit::update_direct(session, section, *xml);
}

// Gives the plan the first free device number and stores it; the number.
int gre_plan_place(int session, xmlNodePtr plan, int &device) {
    std::vector<bool> used(1024, false);
    used[0] = true;
    kit::selection numbers(kit::document(), std::string(kGreSection) + "/tunnel-plan-entry/gre-tun-device");
    for (int i = 0; i < numbers.size(); ++i) {
        xmlChar *content = xmlNodeGetContent(numbers[i]);
        long n = content ? std::strtol(reinterpret_cast<const char *>(content), nullptr, 10) : -1;
        xmlFree(content);
        if (n >= 0 && n < 1024) used[static_cast<size_t>(n)] = true;
    }
    device = std::atoi(child_text(plan, "gre-tun-device").c_str());
    for (int n = 1; n < 1024; ++n)
        if (!used[static_cast<size_t>(n)]) {
            device = n;
            break;
        }
    xmlNodePtr number = child(plan, "gre-tun-device");
    if (number == nullptr) number = xmlNewChild(plan, nullptr, BAD_CAST "gre-tun-device", nullptr);
    if (number == nullptr) return -1;
    xmlNodeSetContent(number, BAD_CAST std::to_string(device).c_str());
    return section_append(session, kGreSection, "gre-tunnel", plan);
}

// Puts the tunnel's outgoing device into a from-server element after the
// numbers already there (a number) or at the end (a name).
bool out_device_add(xmlNodePtr from_server, const int *number, const std::optional<std::string> &name) {
    if (number) {
        xmlNodePtr after = child(from_server, "mcast-in-interface");
        for (xmlNodePtr c = from_server->children; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, BAD_CAST "mcast-if-out-entry") == 0) after = c;
        xmlNodePtr entry = xmlNewDocNode(from_server->doc, nullptr, BAD_CAST "mcast-if-out-entry",
                                         BAD_CAST std::to_string(*number).c_str());
        if (entry == nullptr) return false;
        if (after != nullptr ? xmlAddNextSibling(after, entry) == nullptr
                             : xmlAddPrevSibling(from_server->children, entry) == nullptr) {
            xmlFreeNode(entry);
            return false;
        }
        return true;
    }
    if (name) return xmlNewTextChild(from_server, nullptr, BAD_CAST "mcast-if-out-dev", BAD_CAST name->c_str()) != nullptr;
    return true;
}

int multicast_place(int session, xmlNodePtr route, const int *number, const std::optional<std::string> &name) {
    bool outgoing = child_text(route, "traffic-direction") == "0";
    if (outgoing) {
        xmlNodePtr from = child(route, "from-server");
        if (from == nullptr) return -1;
        remove_children(from, "mcast-if-out-entry");
        remove_children(from, "mcast-if-out-dev");
        if (!out_device_add(from, number, name)) return -1;
    } else {
        xmlNodePtr to = child(route, "to-client");
        if (to == nullptr) return -1;
        remove_children(to, "mcast-in-entry");
        remove_children(to, "mcast-in-dev");
        const std::string value = number ? std::to_string(*number) : name.value_or("");
        xmlNodePtr in = xmlNewDocNode(route->doc, nullptr, BAD_CAST(number ? "mcast-in-entry" : "mcast-in-dev"), nullptr);
        if (in == nullptr) return -1;
        xmlNodeAddContent(in, BAD_CAST value.c_str());
        if (to->children ? xmlAddPrevSibling(to->children, in) == nullptr : xmlAddChild(to, in) == nullptr) {
            xmlFreeNode(in);
            return -1;
        }
    }
    xmlNodePtr stored = kit::first_node(kit::built_xpath(kMulticastSection));
    if (stored == nullptr) {
        if (section_append(session, kMulticastSection, "multicast-route", route) != 0)
            return kit::fail(session, "add multicate route failed");
        return 0;
    }
    kit::owned_doc doc = copy_of(stored);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (root == nullptr) return kit::fail(session, "convert c struct failed from xml");
    xmlNodePtr joined = nullptr;
    if (outgoing) {
        const std::string origin = child_text(route, "origin-ip"), group = child_text(route, "group-ip");
        const std::string in = child_text(child(route, "from-server"), "mcast-in-interface");
        for (xmlNodePtr e = root->children; e != nullptr && joined == nullptr; e = e->next)
            if (e->type == XML_ELEMENT_NODE && xmlStrcmp(e->name, BAD_CAST "mcast-route-entry") == 0 &&
                child_text(e, "traffic-direction") == "0" && child_text(e, "origin-ip") == origin &&
                child_text(e, "group-ip") == group && child(e, "from-server") != nullptr &&
                child_text(child(e, "from-server"), "mcast-in-interface") == in)
                joined = e;
    }
    if (joined != nullptr) {
        if (!out_device_add(child(joined, "from-server"), number, name))
            return kit::fail(session, "update multicate route failed");
    } else {
        xmlNodePtr copy = xmlDocCopyNode(route, doc.get(), 1);
        if (copy == nullptr || xmlAddChild(root, copy) == nullptr) {
            xmlFreeNode(copy);
            return kit::fail(session, "update multicate route failed");
        }
    }
    std::optional<std::string> xml = dump(doc.get(), root);
    if (!xml) return -1;
    if (kit::update_direct(session, kMulticastSection, *xml) != 0) return kit::fail(session, "update multicate route failed");
    return 0;
}

// Appends the abstract pair that stands for the GRE endpoints.
bool gre_abstract_pair_append(Abs_Ipsec_Action_Type &t, const std::string &entry, const std::string &exit) {
    auto *pair = kit::item_new<Abs_Local_Remote_Pair_Type>(abs_local_remote_pair_init);
    if (pair == nullptr) return false;
    pair->local_addr.type = HOST_IP;
    pair->remote_addr.type = HOST_IP;
    if (!kit::set_copy(pair->local_addr.value, entry) || !kit::set_copy(pair->remote_addr.value, exit)) return false;
    pair->direction = 0;
    pair->one_to_one_nat_enabled = kFalse;
    pair->dnat_enabled = kFalse;
    return kit::list_append(Abs_Local_Remote_Pair_List_Type_append, &t.local_remote_pair_list, pair) > 0;
}

std::optional<std::string> gre_group_add(int session, const char *suffix, const std::string &address, int property) {
    std::optional<std::string> name = unique_name(session, kGroupList, "gre.tunnel", suffix);
    if (!name) return std::nullopt;
    fragment f("address-group");
    f.add(nullptr, "name", *name);
    f.add(nullptr, "property", std::to_string(property));
    xmlNodePtr member = f.add(f.add(nullptr, "addr-group-member"), "member");
    f.add(member, "type", "1");
    f.add(member, "host-ip-addr", address);
    // The address is the validated plan's, of the host address's type.
    if (!f.ok || kit::add_node_direct_derived(session, kGroupList, std::move(f.doc), -1) != 0) return std::nullopt;
    return name;
}

int gre_and_multicast(int session, Abs_Ipsec_Action_Type &t, xmlNodePtr multicast, int property) {
    const bool use_vif = (t.presence & ABS_IPSEC_ACTION_TYPE_HAS_USE_VIF) && t.use_vif != 0;
    const std::string tunnel = kit::text_of(t.name);
    kit::owned_doc plan_doc = copy_of(child(multicast, "tunnel-plan-entry"));
    xmlNodePtr plan = plan_doc ? xmlDocGetRootElement(plan_doc.get()) : nullptr;
    int device = 0;
    bool placed = false;
    if (!use_vif && plan != nullptr) {
        if (gre_plan_place(session, plan, device) != 0) return kit::fail(session, "handling gre failed");
        placed = true;
    }
    if (xmlNodePtr route_node = child(multicast, "mcast-route-entry")) {
        kit::owned_doc route_doc = copy_of(route_node);
        xmlNodePtr route = route_doc ? xmlDocGetRootElement(route_doc.get()) : nullptr;
        std::optional<std::string> name = use_vif ? vif_device(tunnel) : std::nullopt;
        if (route == nullptr || multicast_place(session, route, !use_vif && placed ? &device : nullptr, name) != 0)
            return kit::fail(session, "handling multicast setting failed");
    }
    if (!(t.presence & ABS_IPSEC_ACTION_TYPE_HAS_ABS_TUNNEL) || plan == nullptr) return 0;
    const std::string entry = child_text(plan, "gre-tun-entry-ip"), exit = child_text(plan, "gre-tun-exit-ip");
    if (entry.empty() || exit.empty()) return 0;
    std::optional<std::string> local = gre_group_add(session, "tlc", entry, property);
    if (!local) return -1;
    std::optional<std::string> remote = gre_group_add(session, "trm", exit, property);
    if (!remote) return -1;
    if (!concrete_pair_append(t.abs_tunnel, *local, *remote, 0, nullptr, nullptr) ||
        !gre_abstract_pair_append(t, entry, exit))
        return kit::fail(session, "out of memory");
    return 0;
}

// ---- the concrete action ---------------------------------------------------------

bool gost_proposal(const char *name) {
    return kit::first_node(kit::xpath("/profile/ipsec-proposal-list/ipsec-proposal[name={}]"
                                      "[esp-transform/member[auth-algm=249 or auth-algm=250 or encryp-algm=249] or "
                                      "ah-transform/member[auth-algm=249 or auth-algm=250]]",
                                      name)) != nullptr;
}

// Whether a transform of the gateway's IKE action uses algorithm 65001: the
// action the gateway is read back with, that of its last endpoint other than
// a modem copy. Taken from the stored group, endpoints and action by name
// rather than by rebuilding the whole abstract gateway, which costs more
// than the rest of the add; a gateway that cannot be read back needs none.
bool gateway_needs_pfs(const std::string &gateway) {
    xmlNodePtr members =
        child(kit::first_node(kit::xpath("/profile/ike-policy-group-list/ike-policy-group[name={}]", gateway)),
              "member-list");
    xmlNodePtr action = nullptr;
    for (xmlNodePtr m = members ? members->children : nullptr; m != nullptr; m = m->next) {
        if (m->type != XML_ELEMENT_NODE) continue;
        xmlNodePtr endpoint =
            kit::first_node(kit::xpath("/profile/ike-policy-list/ike-policy[name={}]", child_text(m, "ike-policy")));
        if (endpoint == nullptr) return false;
        if (std::atoi(child_text(child(endpoint, "local-cert"), "local-modem").c_str()) != 0) continue;
        action = kit::first_node(
            kit::xpath("/profile/ike-action-list/ike-action[name={}]", child_text(endpoint, "ike-action")));
        if (action == nullptr) return false;
    }
    xmlNodePtr transforms = child(action, "ike-transform");
    for (xmlNodePtr t = transforms ? transforms->children : nullptr; t != nullptr; t = t->next)
        if (t->type == XML_ELEMENT_NODE &&
            (child_text(t, "encryp-algm") == "65001" || child_text(t, "auth-algm") == "65001"))
            return true;
    return false;
}

int concrete_action_add(int session, Abs_Ipsec_Action_Type &t, int enabled) {
    Ipsec_Action_Type &a = t.abs_tunnel;
    if (!kit::set_copy(t.ipsec_action, kit::text_of(a.name))) return -1;
    t.presence |= ABS_IPSEC_ACTION_TYPE_HAS_IPSEC_ACTION;
    bool gost = false;
    if (a.presence & IPSEC_ACTION_TYPE_HAS_IPSEC_PROPOSAL)
        for (uint32_t i = 0; i < a.ipsec_proposal._elemList.n && i < 8; ++i)
            if (a.ipsec_proposal._elemList.elem[i].text && gost_proposal(a.ipsec_proposal._elemList.elem[i].text))
                gost = true;
    if (gost) {
        a.pfs = 1;
        a.dh_group = 30;
        a.presence |= IPSEC_ACTION_TYPE_HAS_PFS | IPSEC_ACTION_TYPE_HAS_DH_GROUP;
    } else if ((a.presence & IPSEC_ACTION_TYPE_HAS_DH_GROUP) && a.dh_group == 30) {
        a.dh_group = 2;
    }
    if (gateway_needs_pfs(kit::text_of(t.ike_policy))) {
        a.pfs = 1;
        a.presence |= IPSEC_ACTION_TYPE_HAS_PFS;
    }
    a.enabled = enabled;
    a.presence |= IPSEC_ACTION_TYPE_HAS_ENABLED;
    if (a.gateway.tag == IPSEC_ACTION_TYPE_GATEWAY_TAG_IKE_POLICY_GROUP &&
        kit::exists(session, kit::xpath("/profile/ike-policy-group-list/ike-policy-group[name={} and version ='2']",
                                        kit::text_of(a.gateway.u.ike_policy_group)))) {
        a.version = 2;
        a.presence |= IPSEC_ACTION_TYPE_HAS_VERSION;
    }
    // The caller's abs-tunnel passed as this very type; what was set here
    // are names the pair writes passed, its directions, and constants of
    // the member types.
    kit::owned_doc tree = kit::encode_tree(&a, KIT_BINDING(ipsec_action), "ipsec-action");
    if (!tree) return -1;
    return kit::add_node_derived(session, "/profile/ipsec-action-list", std::move(tree), -1);
}

int interface_add(int session, const std::string &tunnel, int property) {
    fragment f("interface");
    f.add(nullptr, "name", tunnel);
    f.add(nullptr, "description", "");
    f.add(nullptr, "property", std::to_string(property));
    xmlNodePtr item = f.add(f.add(nullptr, "if-item-list"), "item");
    f.add(item, "item-type", std::to_string(kIpsecActionItem));
    f.add(item, "ipsec-action", tunnel);
    if (!f.ok) return -1;
    // The tunnel's validated name, of the interface name's type, and constants.
    return kit::add_node_direct_derived(session, "/profile/interface-list", std::move(f.doc), -1);
}

}  // namespace

int abs_ipsec_action_add_cb(int session, const char *xml) {
    if (xml == nullptr) return -1;
    tunnel_record t(KIT_BINDING(abs_ipsec_action), "abs-ipsec-action");
    if (!t.valid()) return -1;
    xmlNodePtr root = kit::request_fragment(xml);
    kit::owned_doc own;
    if (root == nullptr) {
        own = kit::parse(xml);
        root = own ? xmlDocGetRootElement(own.get()) : nullptr;
    }
    if (root == nullptr || (!t.take_request_record(xml) && t.decode(root, session) != 0)) return -1;
    Abs_Ipsec_Action_Type &r = *t.get();
    const bool use_vif = (r.presence & ABS_IPSEC_ACTION_TYPE_HAS_USE_VIF) && r.use_vif != 0;
    if (!use_vif && r.local_remote_pair_list._elemList.count == 0) return -1;

    if (r.abs_tunnel.local_remote_pair_list._elemList.count != 0) r.abs_tunnel.local_remote_pair_list._elemList = {};
    r.abs_tunnel.presence |= IPSEC_ACTION_TYPE_HAS_LOCAL_REMOTE_PAIR_LIST;
    if (r.presence & ABS_IPSEC_ACTION_TYPE_HAS_IPSEC_ACTION) kit::set_copy(r.ipsec_action, "");
    const int property = property_of(r);
    const std::string tunnel = kit::text_of(r.name);

    if (pairs_add(session, r, property) != 0) return -1;
    if (r.presence & ABS_IPSEC_ACTION_TYPE_HAS_ABS_MULTICAST)
        if (gre_and_multicast(session, r, child(root, "abs-multicast"), property) != 0) return -1;

    std::optional<std::string> gateway_enabled = kit::first_text(
        kit::xpath("/profile/ike-policy-group-list/ike-policy-group[name={}]/enabled", kit::text_of(r.ike_policy)));
    const bool gateway = kit::exists(session, kit::xpath("/profile/ike-policy-group-list/ike-policy-group[name={}]",
                                                         kit::text_of(r.ike_policy)));
    const int enabled = gateway && (!gateway_enabled || std::atoi(gateway_enabled->c_str()) != 0) ? 1 : 0;

    if (r.presence & ABS_IPSEC_ACTION_TYPE_HAS_ABS_TUNNEL) {
        int result = concrete_action_add(session, r, enabled);
        if (result != 0) return result;
    }
    r.presence &= ~ABS_IPSEC_ACTION_TYPE_HAS_ABS_TUNNEL;
    r.enabled = enabled;
    r.presence |= ABS_IPSEC_ACTION_TYPE_HAS_ENABLED;
    kit::owned_doc stored = kit::encode_tree(t.get(), KIT_BINDING(abs_ipsec_action), "abs-ipsec-action");
    if (!stored) return -1;
    // The caller's record less its abs-tunnel, with the names of the
    // concrete objects and the GRE pair the writes above passed.
    int result = kit::add_node_direct_derived(session, "/profile/abs-ipsec-action-list", std::move(stored), -1);
    if (result != 0) return result;
    if (!use_vif && interface_add(session, tunnel, property) != 0) return -1;
    if (r.allow_all_traffic != 0) {
        result = bovpn_policy_add_member(session, BOVPN_POLICY_INBOUND, tunnel.c_str(), property, BOVPN_MEMBER_TUNNEL);
        if (result == 0)
            result = bovpn_policy_add_member(session, BOVPN_POLICY_OUTBOUND, tunnel.c_str(), property, BOVPN_MEMBER_TUNNEL);
        if (result != 0) return result;
    }
    return 0;
}

// ---- GET ----------------------------------------------------------------------------

namespace {

// The stored tunnel as callers see it: its concrete action as abs-tunnel,
// without the GRE endpoint pair, and its GRE plan and multicast route.
bool tunnel_read_back(int session, xmlNodePtr tunnel) {
    const std::string name = child_text(tunnel, "name");
    std::optional<std::string> concrete = kit::get(session, kit::xpath("/profile/ipsec-action-list/ipsec-action[name={}]", name));
    if (!concrete) return false;
    kit::owned_doc concrete_doc = kit::parse(*concrete);
    if (!concrete_doc) return false;
    remove_children(tunnel, "abs-tunnel");
    xmlNodePtr action = xmlDocCopyNode(xmlDocGetRootElement(concrete_doc.get()), tunnel->doc, 1);
    if (action == nullptr) return false;
    xmlNodeSetName(action, BAD_CAST "abs-tunnel");
    if (xmlAddChild(tunnel, action) == nullptr) {
        xmlFreeNode(action);
        return false;
    }
    if (xmlNodePtr pairs = child(tunnel, "local-remote-pair-list"))
        for (xmlNodePtr p = pairs->children; p != nullptr;) {
            xmlNodePtr next = p->next;
            if (p->type == XML_ELEMENT_NODE && gre_endpoint_pair(p)) {
                xmlUnlinkNode(p);
                xmlFreeNode(p);
            }
            p = next;
        }
    auto copy_into = [&](xmlNodePtr parent, xmlNodePtr node, const char *as) {
        xmlNodePtr copy = xmlDocCopyNode(node, tunnel->doc, 1);
        if (copy == nullptr) return false;
        xmlNodeSetName(copy, BAD_CAST as);
        if (xmlAddChild(parent, copy) == nullptr) {
            xmlFreeNode(copy);
            return false;
        }
        return true;
    };
    const bool use_vif = std::atoi(child_text(tunnel, "use-vif").c_str()) != 0;
    xmlNodePtr multicast = child(tunnel, "abs-multicast");
    if (use_vif) {
        std::optional<std::string> device = vif_device(name);
        if (!device) return false;
        xmlNodePtr route =
            kit::first_node(kit::xpath(
                "/profile/system-parameters/multicast-route/mcast-route-entry/to-client[mcast-in-dev={}]/..", *device));
        if (route == nullptr)
            route = kit::first_node(kit::xpath(
                "/profile/system-parameters/multicast-route/mcast-route-entry/from-server[mcast-if-out-dev={}]/..",
                *device));
        if (multicast != nullptr) remove_children(multicast, "mcast-route-entry");
        if (route != nullptr) {
            if (multicast == nullptr) multicast = xmlNewChild(tunnel, nullptr, BAD_CAST "abs-multicast", nullptr);
            if (multicast == nullptr || !copy_into(multicast, route, "mcast-route-entry")) return false;
        }
        return true;
    }
    remove_children(tunnel, "abs-multicast");
    xmlNodePtr plan = kit::first_node(
        kit::xpath("/profile/system-parameters/gre-tunnel/tunnel-plan-entry[vpn-ref-name={}]", name));
    if (plan == nullptr) return true;
    multicast = xmlNewChild(tunnel, nullptr, BAD_CAST "abs-multicast", nullptr);
    if (multicast == nullptr || !copy_into(multicast, plan, "tunnel-plan-entry")) return false;
    int device = std::atoi(child_text(plan, "gre-tun-device").c_str());
    xmlNodePtr route = kit::first_node(kit::xpath(
        "/profile/system-parameters/multicast-route/mcast-route-entry/to-client[mcast-in-entry={}]/..", device));
    if (route == nullptr)
        route = kit::first_node(kit::xpath(
            "/profile/system-parameters/multicast-route/mcast-route-entry/from-server[mcast-if-out-entry={}]/..",
            device));
    return route == nullptr || copy_into(multicast, route, "mcast-route-entry");
}

}  // namespace

char *abs_ipsec_action_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    kit::selection selected(kit::document(), xpath);
    if (selected.empty()) {
        kit::error(session, kit::ERR_GENERAL, "Getting NULL abs-ipsec-action-list, xpath: %s\n",
                   kit::message_text(xpath).c_str());
        return nullptr;
    }
    bool list = false;
    std::vector<xmlNodePtr> tunnels;
    for (int i = 0; i < selected.size(); ++i) {
        xmlNodePtr node = selected[i];
        if (node->type != XML_ELEMENT_NODE) return nullptr;
        if (xmlStrcmp(node->name, BAD_CAST "abs-ipsec-action-list") == 0) {
            list = true;
            for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
                if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, BAD_CAST "abs-ipsec-action") == 0)
                    tunnels.push_back(c);
        } else if (xmlStrcmp(node->name, BAD_CAST "abs-ipsec-action") == 0) {
            tunnels.push_back(node);
        } else {
            return nullptr;
        }
    }
    if (tunnels.empty()) return nullptr;
    std::string out = list ? "<abs-ipsec-action-list>" : "";
    for (xmlNodePtr stored : tunnels) {
        kit::owned_doc doc = copy_of(stored);
        xmlNodePtr tunnel = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        if (tunnel == nullptr || !tunnel_read_back(session, tunnel)) return nullptr;
        std::optional<std::string> text = dump(doc.get(), tunnel);
        if (!text) return nullptr;
        out += *text;
    }
    if (list) out += "</abs-ipsec-action-list>";
    return kit::answer(out);
}

}  // namespace objects

KIT_REGISTER(abs_ipsec_action_rows,
             kit::register_object({"/profile/abs-ipsec-action-list", objects::abs_ipsec_action_add_cb,
                                   objects::abs_ipsec_action_get_cb, nullptr, nullptr, nullptr}));
