// Checks of branch-office tunnels: routes, multicast, the gateway, the
// address family, the AES key lengths and the deletes of tunnels.
#include "mgmtapi/validators/vpn/tunnel_checks.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/ike_action_list.h"
#include "mgmtapi/bindings/ipsec_proposal_list.h"
#include "mgmtapi/services/ref_check.h"
#include "mgmtapi/services/text_reads.h"

namespace validators {

namespace {

// The order carries meaning: check_tunnel_address_family_of tests ranges of these values, 0 to 2
// for IPv4 and 4 to 6 for IPv6. ALIAS sits between them and belongs to neither, so a new kind
// cannot be inserted freely.
enum addr_kind { HOST_IP = 0, NETWORK_IP = 1, HOST_RANGE = 2, ALIAS = 3, HOST_IP6 = 4, NETWORK_IP6 = 5, HOST6_RANGE = 6 };

// The text goes through "%s", so a percent sign in it is printed and not read as a format.
// Returning -1 lets callers report and refuse in one statement.
int refuse_text(int session, const char *text) {
    kit::error(session, kit::ERR_GENERAL, "%s", text);
    return -1;
}

// The presence bit is tested first, so an absent field counts as off whatever value the record
// holds.
bool use_vif_on(const Abs_Ipsec_Action_Type &t) {
    return (t.presence & ABS_IPSEC_ACTION_TYPE_HAS_USE_VIF) && t.use_vif != 0;
}

std::string value_of(const Abs_Addr_Type &addr) { return kit::text_of(addr.value); }

bool addr_any(const Abs_Addr_Type &addr) {
    const std::string value = value_of(addr);
    if (addr.type == HOST_IP || addr.type == NETWORK_IP) return value.rfind("0.0.0.0", 0) == 0;
    return addr.type == ALIAS && value == "Any";
}

// The tunnel element as stored, or nullptr.
xmlNodePtr stored_tunnel(const char *xpath) {
    if (xpath == nullptr || *xpath == '\0') return nullptr;
    return kit::first_node(kit::built_xpath(xpath));
}

// A null parent gives nullptr, so lookups can be chained, as route_index::insert does from tunnel
// to pair list to first pair.
xmlNodePtr first_child(xmlNodePtr parent, const char *name) {
    for (xmlNodePtr c = parent ? parent->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST name)) return c;
    return nullptr;
}

// The value of a child element into `out`, without a copy when it is a
// single text node (the common case): the stored tunnels are read once per
// check, and there are thousands.
void child_value(xmlNodePtr parent, const char *name, std::string &out) {
    // `out` is overwritten on every path, with an empty text when the child is absent. Callers
    // that reuse one string in a loop therefore never see the value of the previous round.
    xmlNodePtr c = first_child(parent, name);
    if (c != nullptr && c->children != nullptr && c->children->next == nullptr && c->children->type == XML_TEXT_NODE) {
        out.assign(reinterpret_cast<const char *>(c->children->content));
        return;
    }
    out = c != nullptr ? svc::node_text(c) : std::string();
}

// A multicast interface must be trusted, optional or custom.
int multicast_interface_zone_check(int session, const char *name) {
    if (name == nullptr || *name == '\0') return refuse_text(session, "A multicast route names no interface.");
    // Each interface kind stores its zone in its own place, under if-property, vif-property or
    // security-zone, hence one pattern per kind. One match is enough, and the values 1, 3 and 8
    // are the accepted zones in all of them.
    static const char *const kZones[] = {
        "/profile/interface-list/interface[name={}]/if-item-list/item/physical-if[if-property=1 or if-property=3 or "
        "if-property=8]",
        "/profile/interface-list/interface[name={}]/if-item-list/item/la-if[if-property=1 or if-property=3 or "
        "if-property=8]",
        "/profile/interface-list/interface[name={}]/if-item-list/item/wireless-if[if-property=1 or if-property=3 or "
        "if-property=8]",
        "/profile/interface-list/interface[name={}]/if-item-list/item/vlan-if[vif-property=1 or vif-property=3 or "
        "vif-property=8]",
        "/profile/interface-list/interface[name={}]/if-item-list/item/bridge-if[security-zone=1 or security-zone=3 or "
        "security-zone=8]",
    };
    for (const char *pattern : kZones)
        if (kit::get(session, kit::xpath(pattern, name))) return 0;
    return kit::refuse(session, 356, "The interface must be trusted, optional or custom for multicast routing.");
}

// The routes of the stored tunnels, kept in step with the configuration
// through the journal's change reports, so that a new tunnel's routes are
// looked up instead of every stored tunnel being read on every write.
struct route_index {
    struct tunnel_facts {
        std::string name, gateway;
        std::vector<std::pair<std::string, std::string>> routes;  // local, remote
    };
    // Tells an index that was read and found no tunnels from one that was not read yet, which
    // empty maps alone could not show.
    bool built = false;
    xmlDocPtr doc = nullptr;
    std::unordered_map<xmlNodePtr, tunnel_facts> facts;
    // Tunnels changed since they were read, with the name they had: read
    // again through the list's name index when the index is next asked.
    std::unordered_map<xmlNodePtr, std::string> pending;
    // "local-remote", and gateway + '\n' + an address, to the tunnels.
    std::unordered_map<std::string, std::unordered_set<xmlNodePtr>> by_route, by_gateway_local, by_gateway_remote;

    void clear() {
        built = false;
        doc = nullptr;
        facts.clear();
        pending.clear();
        by_route.clear();
        by_gateway_local.clear();
        by_gateway_remote.clear();
    }
    // Removes the key together with its last tunnel, so the map does not collect empty sets. An
    // unknown key is ignored, which matters when a tunnel holds the same route twice and the
    // second removal finds nothing.
    static void drop(std::unordered_map<std::string, std::unordered_set<xmlNodePtr>> &map, const std::string &key,
                     xmlNodePtr node) {
        auto found = map.find(key);
        if (found == map.end()) return;
        found->second.erase(node);
        if (found->second.empty()) map.erase(found);
    }
    // Works from the recorded facts and does not look into the node, whose content may have
    // changed since it was read or which may be gone. The facts are erased last because `f` refers
    // to them during the loop.
    void forget(xmlNodePtr node) {
        auto found = facts.find(node);
        if (found == facts.end()) return;
        const tunnel_facts &f = found->second;
        for (const auto &r : f.routes) {
            drop(by_route, r.first + "-" + r.second, node);
            drop(by_gateway_local, f.gateway + "\n" + r.first, node);
            drop(by_gateway_remote, f.gateway + "\n" + r.second, node);
        }
        facts.erase(found);
    }
    void insert(xmlNodePtr node) {
        // Old entries go first, so reading a tunnel again replaces its routes and leaves none of
        // the former ones behind. It also ensures that the emplace at the end finds no entry,
        // since emplace would keep an existing one.
        forget(node);
        tunnel_facts f;
        child_value(node, "name", f.name);
        child_value(node, "ike-policy", f.gateway);
        std::string local, remote;
        // Starts at the first pair and follows its siblings, skipping text nodes and other
        // elements. A tunnel without pairs still gets its facts entry, which the count comparison
        // in current_routes relies on.
        for (xmlNodePtr p = first_child(first_child(node, "local-remote-pair-list"), "local-remote-pair"); p != nullptr;
             p = p->next) {
            if (p->type != XML_ELEMENT_NODE || !xmlStrEqual(p->name, BAD_CAST "local-remote-pair")) continue;
            child_value(first_child(p, "local-addr"), "value", local);
            child_value(first_child(p, "remote-addr"), "value", remote);
            by_route[local + "-" + remote].insert(node);
            by_gateway_local[f.gateway + "\n" + local].insert(node);
            by_gateway_remote[f.gateway + "\n" + remote].insert(node);
            f.routes.emplace_back(local, remote);
        }
        facts.emplace(node, std::move(f));
    }
};

route_index &routes_kept() { return kit::kept<route_index>(); }

// Gives the first tunnel list below the root, or nullptr when there is no document, root or list.
// current_routes takes a null list as a configuration without tunnels.
xmlNodePtr tunnel_list_node(xmlDocPtr doc) {
    xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    return root != nullptr ? first_child(root, "abs-ipsec-action-list") : nullptr;
}

// A change of the configuration: a tunnel it touches is read again, and a
// change above the tunnels (the list, the document) drops the index.
void tunnel_routes_changed(xmlNodePtr node) {
    route_index &x = routes_kept();
    // Nothing has been read yet, so there is nothing to correct; the first lookup reads the
    // tunnels as they then are.
    if (!x.built) return;
    // Without a node, or with one from another document, it is unknown which entries are affected,
    // so the whole index is dropped.
    if (node == nullptr || node->doc == nullptr || node->doc != x.doc) {
        x.clear();
        return;
    }
    // Text and other non-element nodes are judged by the element that holds them.
    if (node->type != XML_ELEMENT_NODE) node = node->parent;
    xmlNodePtr root = xmlDocGetRootElement(x.doc);
    // Climbs from the changed node until it knows which part of the configuration was touched. A
    // change to a pair's `value`, for example, climbs through the pair and the pair list up to the
    // tunnel, whose parent is the tunnel list directly below the root.
    for (xmlNodePtr at = node; at != nullptr && at->type == XML_ELEMENT_NODE; at = at->parent) {
        xmlNodePtr parent = at->parent;
        // The climb started at the root or left the tree, so the change may cover all tunnels.
        if (at == root || parent == nullptr || parent->type != XML_ELEMENT_NODE) {
            x.clear();
            return;
        }
        // The change lies in a section directly below the root. Only the tunnel list concerns the
        // index; changes in other sections leave it alone.
        if (parent == root) {
            if (xmlStrEqual(at->name, BAD_CAST "abs-ipsec-action-list")) x.clear();
            return;
        }
        if (parent->parent == root && xmlStrEqual(parent->name, BAD_CAST "abs-ipsec-action-list")) {
            if (!xmlStrEqual(at->name, BAD_CAST "abs-ipsec-action")) return;
            std::string name;
            child_value(at, "name", name);
            // The old routes are taken out at once and the new ones are not read until the index
            // is next asked. Several reports for one tunnel thus cost a single read, with the last
            // reported name kept for the lookup.
            x.forget(at);
            x.pending[at] = name;
            return;
        }
    }
    // Reached only when there was no element to climb from, for instance for a node directly below
    // the document.
    x.clear();
}

// The index brought up to date with the stored tunnels of `list`.
route_index &current_routes(xmlDocPtr doc, xmlNodePtr list) {
    route_index &x = routes_kept();
    // Node pointers from another document mean nothing here, so a change of document starts the
    // index afresh.
    if (x.built && x.doc != doc) x.clear();
    if (x.built && !x.pending.empty()) {
        std::unordered_map<xmlNodePtr, std::string> pending;
        // The work list is moved out first, because clear() empties `x.pending` and may be called
        // from inside the loop.
        pending.swap(x.pending);
        for (const auto &p : pending) {
            // The outcome has three forms. No answer from the name index drops everything; a null
            // or different node means the tunnel was deleted or renamed and stays out; the same
            // node is read again. Pointers in `pending` are only compared and not followed until
            // the list confirms them, since the node may be freed.
            std::optional<xmlNodePtr> live =
                list != nullptr ? kit::item_by_name(list, "abs-ipsec-action", p.second) : std::optional<xmlNodePtr>(nullptr);
            if (!live) {
                x.clear();
                break;
            }
            if (*live == p.first) x.insert(p.first);
        }
        // Tunnels of one name, or a change the reports did not name: read
        // them all again.
        if (x.built && list != nullptr && kit::count_named(list, "abs-ipsec-action") != static_cast<int>(x.facts.size()))
            x.clear();
    }
    // Serves the first use and each clear() above alike, since clear() resets `built`. The index
    // counts as built even when the list is null, so a configuration without tunnels is not
    // searched on every call.
    if (!x.built) {
        x.clear();
        x.built = true;
        x.doc = doc;
        for (xmlNodePtr c = list != nullptr ? list->children : nullptr; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST "abs-ipsec-action")) x.insert(c);
    }
    return x;
}

}  // namespace

// Tries the record already decoded for the request, then the request's parsed fragment, then a
// parse of `xml`. A borrowed record leaves `own_` empty; otherwise `own_` holds the record
// `tunnel_` points into, so the pointer is good only as long as this object. Each failure reports
// its own message.
tunnel_fragment::tunnel_fragment(int session, const char *xml) {
    if (xml == nullptr) {
        refuse_text(session, "The branch-office tunnel is missing.");
        return;
    }
    tunnel_ = kit::request_record<Abs_Ipsec_Action_Type>(KIT_BINDING(abs_ipsec_action), "abs-ipsec-action", xml);
    if (tunnel_ != nullptr) {
        status_ = 0;
        return;
    }
    own_ = std::make_unique<kit::record<Abs_Ipsec_Action_Type>>(KIT_BINDING(abs_ipsec_action), "abs-ipsec-action");
    if (!own_->valid()) {
        refuse_text(session, "Failed to get global C structure (Abs_Ipsec_Action_Type).");
        return;
    }
    xmlNodePtr root = kit::request_fragment(xml);
    kit::owned_doc parsed;
    if (root == nullptr) {
        parsed = kit::parse(xml);
        root = parsed ? xmlDocGetRootElement(parsed.get()) : nullptr;
    }
    if (root == nullptr) {
        refuse_text(session, "The branch-office tunnel is not a well-formed fragment.");
        return;
    }
    // `tunnel_` is taken from the record only after a decode that returned 0, so a partly filled
    // record is not handed out.
    status_ = own_->decode(root, session);
    if (status_ == 0) tunnel_ = own_->get();
}

int key_length_check_enabled(int) { return 0; }

// `maximum` is both input and output: it is raised when a longer key is found and is never
// lowered. A caller can pass the same variable for several proposals, starting from 0, and end up
// with the longest key of them all.
int ipsec_proposal_key_length(int session, const char *name, int *maximum, xmlDocPtr doc) {
    if (name == nullptr || maximum == nullptr) return -1;
    kit::built_xpath at = kit::xpath("/profile/ipsec-proposal-list/ipsec-proposal[name={}]", name);
    if (!at) return -1;
    // Searches the document given, or the open configuration when `doc` is null.
    xmlDocPtr from = doc != nullptr ? doc : kit::document();
    xmlNodePtr node = nullptr;
    if (from != nullptr) {
        kit::selection found(from, *at);
        for (int i = 0; i < found.size() && node == nullptr; ++i)
            if (found[i]->type == XML_ELEMENT_NODE) node = found[i];
    }
    // A stored proposal takes precedence over a built-in one of the same name, whose length is
    // then not considered.
    if (node != nullptr) {
        kit::record<Ipsec_Proposal_Type> proposal(KIT_BINDING(ipsec_proposal), "ipsec-proposal");
        int status = proposal.valid() ? proposal.decode(node) : -1;
        if (status != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to C structure");
            return status;
        }
        if (proposal->presence & IPSEC_PROPOSAL_TYPE_HAS_ESP_TRANSFORM)
            for (const Esp_Transform_Type_member *m :
                 kit::items<Esp_Transform_Type_member>(proposal->esp_transform._elemList)) {
                // Transforms with other algorithms do not count, so a proposal without these two
                // leaves the maximum as it was. For these two a length is required, and its
                // absence is a failure and not a zero.
                if (m->encryp_algm != 12 && m->encryp_algm != 20) continue;
                if (!(m->presence & ESP_TRANSFORM_TYPE_MEMBER_HAS_ENCRYP_KEY_LENGTH)) return -1;
                if (m->encryp_key_length > *maximum) *maximum = m->encryp_key_length;
            }
        return 0;
    }
    // Lengths are in bytes, like the stored ones: 32 is the 256-bit key. A name that is neither
    // stored nor listed here leaves the maximum unchanged and still returns 0.
    static const struct {
        const char *name;
        int length;
    } kBuiltIn[] = {{"ESP-AES128-GCM", 16}, {"ESP-AES128-SHA1", 16}, {"ESP-AES-SHA1", 16}, {"ESP-AES-MD5", 16},
                    {"ESP-AES192-GCM", 24}, {"ESP-AES256-GCM", 32}, {"ESP-AES256-SHA256", 32}};
    for (const auto &b : kBuiltIn)
        if (std::strcmp(b.name, name) == 0 && b.length > *maximum) *maximum = b.length;
    return 0;
}

// Collects this tunnel's values, finds clashes with stored tunnels through the index, then goes
// through the routes in order and refuses on the first problem. `replaced` names a stored tunnel
// to be ignored, so that a tunnel taking its place does not clash with it; it may be null.
int check_tunnel_route_duplicates(int session, const Abs_Local_Remote_Pair_List_Type *pairs,
                                  const Abs_Ipsec_Action_Type *tunnel, const char *replaced) {
    if (pairs == nullptr || tunnel == nullptr) return refuse_text(session, "The tunnel routes are missing.");
    // Tunnels that use a virtual interface are exempt from the route comparison.
    if (use_vif_on(*tunnel)) return 0;
    xmlDocPtr doc = kit::document();
    if (doc == nullptr) return refuse_text(session, "No configuration is open.");
    const std::string name = kit::text_of(tunnel->name), gateway = kit::text_of(tunnel->ike_policy);

    const std::vector<Abs_Local_Remote_Pair_Type *> routes = kit::items<Abs_Local_Remote_Pair_Type>(pairs->_elemList);
    // This tunnel's values and route texts, and the routes that hold each
    // value: its own routes are compared through them, never pairwise.
    std::vector<std::string> local_values, remote_values, route_texts;
    std::unordered_map<std::string, std::vector<size_t>> by_local, by_remote;
    for (size_t i = 0; i < routes.size(); ++i) {
        local_values.push_back(value_of(routes[i]->local_addr));
        remote_values.push_back(value_of(routes[i]->remote_addr));
        route_texts.push_back(local_values[i] + "-" + remote_values[i]);
        by_local[local_values[i]].push_back(i);
        by_remote[remote_values[i]].push_back(i);
    }

    // For each route the first other tunnel (in document order) it clashes
    // with, and how (531 before 532 before 533 within one tunnel).
    struct clash {
        // The largest possible position, so the first clash noted for a route is always taken.
        size_t tunnel = SIZE_MAX;
        int number = 0;
        std::string name;
    };
    std::vector<clash> first(routes.size());
    // The stored tunnels' routes are looked up in the kept index; only a
    // clash needs the document order of the tunnels it names.
    route_index &stored = current_routes(doc, tunnel_list_node(doc));
    std::unordered_map<xmlNodePtr, size_t> positions;
    // Remembers each position in `positions`, as one tunnel may clash with many routes.
    auto position_of = [&](xmlNodePtr node) {
        auto found = positions.find(node);
        if (found != positions.end()) return found->second;
        return positions[node] = static_cast<size_t>(kit::element_position(node));
    };
    auto note_stored = [&](size_t i, const std::unordered_map<std::string, std::unordered_set<xmlNodePtr>> &map,
                           const std::string &key, int number) {
        auto found = map.find(key);
        if (found == map.end()) return;
        for (xmlNodePtr node : found->second) {
            const std::string &other = stored.facts[node].name;
            // The stored form of the tunnel being written is no rival, under its present name or
            // under the one it replaces.
            if (other == name || (replaced != nullptr && other == replaced)) continue;
            const size_t at = position_of(node);
            // The set has no order of its own, so the smallest position has to be worked out. A
            // 533 in the third tunnel replaces a 531 in the fifth; within one tunnel the lower
            // number wins. The refusal is thus the same on every run.
            if (at < first[i].tunnel || (at == first[i].tunnel && number < first[i].number)) first[i] = {at, number, other};
        }
    };
    for (size_t i = 0; i < routes.size(); ++i) {
        // A stored route of the same gateway whose remote is this local
        // (531), whose local is this remote (532); any route equal (533).
        note_stored(i, stored.by_gateway_remote, gateway + "\n" + local_values[i], 531);
        note_stored(i, stored.by_gateway_local, gateway + "\n" + remote_values[i], 532);
        note_stored(i, stored.by_route, route_texts[i], 533);
    }

    std::unordered_set<std::string> seen;
    // Per route the order is fixed: both ends "any", a repeat within this tunnel, a crossing
    // within this tunnel, then the clash found among the stored ones. When several rules are
    // broken, this order decides which number the user sees.
    for (size_t i = 0; i < routes.size(); ++i) {
        const Abs_Local_Remote_Pair_Type *p = routes[i];
        const std::string &local = local_values[i], &remote = remote_values[i], &route = route_texts[i];
        // The route as a message shows it, made for a refusal only.
        const auto shown = [&route] { return kit::message_text(route); };
        if (addr_any(p->local_addr) && addr_any(p->remote_addr))
            return kit::refuse(session, 447,
                               "You cannot add a tunnel route with both the local and remote addresses set to 'Any' "
                               "or '0.0.0.0/0'.");
        if (!seen.insert(route).second)
            return kit::refuse(session, 530, "BOVPN tunnel route :%s duplicates a route that already exists in this tunnel.",
                               {shown()});
        // With routes A-B and B-C the first is refused, since its remote B is the local address of
        // the second. The maps were filled from all routes beforehand, so later routes count as
        // well.
        if (by_local.count(remote))
            return kit::refuse(session, 529,
                               "The remote IP address in BOVPN tunnel route:%s duplicates the local IP address of another "
                               "route in this tunnel.",
                               {shown()});
        // With routes A-B and C-A the first passes the test above and is refused here, as its
        // local A is the remote address of the second.
        if (by_remote.count(local))
            return kit::refuse(session, 528,
                               "The local IP address in BOVPN tunnel route:%s duplicates the remote IP address of another "
                               "route in this tunnel.",
                               {shown()});
        // Number 0 means that no stored tunnel clashes with this route.
        if (first[i].number == 0) continue;
        const std::string other = kit::message_text(first[i].name);
        if (first[i].number == 531)
            return kit::refuse(session, 531,
                               "The local IP address in BOVPN tunnel route:%s matches the remote IP address of a route in "
                               "BOVPN tunnel:%s.",
                               {shown(), other});
        if (first[i].number == 532)
            return kit::refuse(session, 532,
                               "The remote IP address in BOVPN tunnel route :%s matches the local IP address of a route in "
                               "BOVPN tunnel:%s.",
                               {shown(), other});
        return kit::refuse(session, 533, "BOVPN tunnel route :%s duplicates a route that already exists in BOVPN tunnel:%s.",
                           {shown(), other});
    }
    return 0;
}

// Multicast settings are optional, so a tunnel without them or without a route entry passes. The
// group must be a multicast address and the origin must not be one; which interfaces are checked
// depends on the direction chosen in the route.
int check_tunnel_multicast_settings(int session, const Abs_Ipsec_Action_Type *tunnel) {
    if (tunnel == nullptr) return refuse_text(session, "The tunnel is missing.");
    if (!(tunnel->presence & ABS_IPSEC_ACTION_TYPE_HAS_ABS_MULTICAST) ||
        !(tunnel->abs_multicast.presence & ABS_IPSEC_ACTION_TYPE_ABS_MULTICAST_HAS_MCAST_ROUTE_ENTRY))
        return 0;
    const Mcast_Route_Type_mcast_route_entry &route = tunnel->abs_multicast.mcast_route_entry;
    const char *group = kit::text_of(route.group_ip), *origin = kit::text_of(route.origin_ip);
    if (kit::ipv4_is_multicast(group) != 1)
        return kit::refuse(session, 307, "The multicast routing group IP address, %s is not a valid multicast IP",
                           {kit::message_text(group)});
    if (kit::ipv4_is_multicast(origin) == 1)
        return kit::refuse(session, 308,
                           "%s is not a host IP because its first octet is between 224 and 239(inclusive) which are "
                           "reserved address space for multicast",
                           {kit::message_text(origin)});
    if (route.choice.tag == MCAST_ROUTE_TYPE_MCAST_ROUTE_ENTRY_CHOICE_TAG_FROM_SERVER)
        return multicast_interface_zone_check(session, kit::text_of(route.choice.u.from_server.mcast_in_interface));
    // Towards clients several interfaces can be given, each in an accepted zone and each only
    // once. The zone is tested first, so an unsuitable interface listed twice is reported for its
    // zone. A choice with neither tag has no interface to check.
    if (route.choice.tag == MCAST_ROUTE_TYPE_MCAST_ROUTE_ENTRY_CHOICE_TAG_TO_CLIENT) {
        std::unordered_set<std::string> seen;
        for (const mgmt_text *out : kit::items<mgmt_text>(route.choice.u.to_client.mcast_if_out_interface)) {
            const char *name = kit::text_of(*out);
            if (multicast_interface_zone_check(session, name) != 0) return -1;
            if (!seen.insert(name).second)
                return kit::refuse(session, 71, "Duplicated %s exists.", {kit::message_text(name)});
        }
    }
    return 0;
}

namespace {

// Elements in a namespace are passed over because an unprefixed name in XPath 1.0 matches only
// elements without one. This keeps the answer equal to that of [name=...].
bool name_child_is(xmlNodePtr item, const std::string &name) {
    for (xmlNodePtr c = item->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && c->ns == nullptr && xmlStrEqual(c->name, BAD_CAST "name") &&
            svc::node_text(c) == name)
            return true;
    return false;
}

// The "{}" stays in the text for kit::xpath to fill with the name. For "/profile/alias-list" and
// "alias" the result is "/profile/alias-list/alias[name={}]", with "/" and `path` appended when
// one is given.
std::string item_pattern(const char *list, const char *item, const char *path = nullptr) {
    std::string pattern = std::string(list) + "/" + item + "[name={}]";
    if (path != nullptr) pattern += std::string("/") + path;
    return pattern;
}

// The values of the elements `path` (plain child steps) selects below
// `from`, concatenated in document order; nothing for none.
std::optional<std::string> texts_below(xmlNodePtr from, const char *path) {
    // Goes down one level per step with a whole set of nodes. For "a/b" the first round collects
    // the `a` children of `from`, the second the `b` children of all of those, still in document
    // order. The loop ends early when a step matches nothing.
    std::vector<xmlNodePtr> current{from}, next;
    for (const char *step = path; step != nullptr && !current.empty();) {
        const char *slash = std::strchr(step, '/');
        const std::string name = slash ? std::string(step, static_cast<size_t>(slash - step)) : std::string(step);
        next.clear();
        for (xmlNodePtr parent : current)
            for (xmlNodePtr c = parent->children; c != nullptr; c = c->next)
                if (c->type == XML_ELEMENT_NODE && c->ns == nullptr && xmlStrEqual(c->name, BAD_CAST name.c_str()))
                    next.push_back(c);
        current.swap(next);
        step = slash ? slash + 1 : nullptr;
    }
    // Nothing selected and elements with empty text are different answers: the first gives
    // nullopt, the second an empty string.
    if (current.empty()) return std::nullopt;
    std::string out;
    for (xmlNodePtr node : current) out += svc::node_text(node);
    return out;
}

}  // namespace

// The result has three forms: nullopt when the index cannot answer, so the caller must use XPath;
// a null pointer when the item is known not to exist; otherwise the node. An absent list counts as
// an absent item.
std::optional<xmlNodePtr> stored_item(const char *list, const char *item, const std::string &name) {
    std::optional<xmlNodePtr> at = ref_stored_list(list);
    if (!at) return std::nullopt;
    std::optional<xmlNodePtr> found = *at == nullptr ? std::optional<xmlNodePtr>(nullptr)
                                                     : kit::item_by_name(*at, item, name);
    // The index keys items by a proxy name too.
    if (found && *found != nullptr && !name_child_is(*found, name)) found = nullptr;
#ifndef NDEBUG
    // Debug builds run the XPath next to the index and stop the program when they disagree. The
    // XPath has to select exactly one node, the same one, or none at all. Builds with NDEBUG skip
    // this and pay only for the index.
    if (found) {
        kit::built_xpath xpath = kit::xpath(item_pattern(list, item).c_str(), name);
        kit::selection selected(kit::document(), xpath ? *xpath : std::string());
        if (!xpath || selected.size() != (*found != nullptr ? 1 : 0) || (*found != nullptr && selected[0] != *found))
            std::abort();  // the index and the XPath differ
    }
#endif
    return found;
}

// Uses the index where it answers, including a definite "no", and asks XPath only when it does
// not.
bool stored_item_exists(int session, const char *list, const char *item, const std::string &name) {
    if (std::optional<xmlNodePtr> found = stored_item(list, item, name)) return *found != nullptr;
    return kit::exists(session, kit::xpath(item_pattern(list, item).c_str(), name));
}

std::optional<std::string> stored_item_text(const char *list, const char *item, const std::string &name,
                                            const char *path) {
    std::optional<xmlNodePtr> found = stored_item(list, item, name);
    if (!found) return svc::stored_text(kit::xpath(item_pattern(list, item, path).c_str(), name));
    // An item that does not exist and an item without an element at `path` both give nullopt.
    std::optional<std::string> text = *found != nullptr ? texts_below(*found, path) : std::nullopt;
#ifndef NDEBUG
    if (text != svc::stored_text(kit::xpath(item_pattern(list, item, path).c_str(), name)))
        std::abort();  // the index and the XPath differ
#endif
    return text;
}

// Refuses a gateway whose stored property is 8. A gateway that is not stored passes here, as this
// check is only about who manages it.
int check_managed_gateway_use(int session, const char *gateway) {
    if (gateway == nullptr || *gateway == '\0') return refuse_text(session, "The tunnel names no gateway.");
    // The gateway by name through the list's index; the XPath serves when
    // the index cannot answer.
    bool managed = false;
    std::optional<xmlNodePtr> known = ref_stored_list("/profile/ike-policy-group-list");
    xmlNodePtr list = known ? *known : kit::first_node(kit::xpath("/profile/ike-policy-group-list"));
    // `group` is empty when there is no list or the index gives no answer, and both lead to the
    // XPath below. A null node inside it is a definite answer: no such gateway.
    std::optional<xmlNodePtr> group = list ? kit::item_by_name(list, "ike-policy-group", gateway) : std::nullopt;
    if (group) {
        std::string property;
        if (*group != nullptr) child_value(*group, "property", property);
        // An absent property leaves the text empty, which yields no number, and an empty optional
        // never equals 8.
        managed = svc::number_of(property) == 8;
    } else {
        managed = kit::exists(
            session, kit::xpath("/profile/ike-policy-group-list/ike-policy-group[name = {} and property=8]", gateway));
    }
    if (managed)
        return kit::refuse(session, 434, "Bovpn Gateway '%s' is created by management server, you cannot be used by manual.\n",
                           {kit::message_text(gateway)});
    return 0;
}

int check_abs_ipsec_action_nat_use(int session, const char *xpath, const char *, char *, const char *) {
    xmlNodePtr stored = stored_tunnel(xpath);
    if (stored == nullptr) {
        kit::error(session, kit::ERR_VALUE, "IKE-policy doesn't exist.");
        return 0;
    }
    kit::record<Abs_Ipsec_Action_Type> tunnel(KIT_BINDING(abs_ipsec_action), "abs-ipsec-action");
    if (!tunnel.valid()) return refuse_text(session, "Failed to get global C structure (Abs_Ipsec_Action_Type).");
    if (int status = tunnel.decode(stored, session); status != 0) return status;
    // Only tunnels with a virtual interface can be named as an interface by NAT rules, so for
    // others there is nothing to look up.
    if (!use_vif_on(*tunnel.get())) return 0;
    // Each row names the tunnel's field and a query with a place for its value: one-to-one NAT,
    // both alias directions of the destination NAT, and the members of NAT entries. The row count
    // is passed as a literal 4 below, so it must change together with the table.
    static const ref_check_row kNatUse[] = {
        {"name", "/profile/one-to-one-nat-list/one-to-one-nat[interface={}]", ""},
        {"name", "/profile/dnat-list/dnat[to-alias={}]", ""},
        {"name", "/profile/dnat-list/dnat[from-alias={}]", ""},
        {"name", "/profile/nat-list/nat/nat-item/member[interface={}]", ""},
    };
    // ref_check_in_use works on the tunnel as text and not on the decoded record, hence this
    // second read.
    std::optional<std::string> text = kit::get_direct(session, std::string(xpath));
    if (!text) return refuse_text(session, "The stored tunnel cannot be read.");
    return ref_check_in_use(session, kNatUse, 4, "abs-ipsec-action", text->c_str());
}

int check_abs_ipsec_action_delete(int session, const char *xpath, const char *, char *, const char *) {
    if (xpath == nullptr) return 0;
    xmlNodePtr stored = stored_tunnel(xpath);
    if (stored == nullptr) {
        kit::error(session, kit::ERR_VALUE, "IKE-policy doesn't exist.");
        return 0;
    }
    kit::record<Abs_Ipsec_Action_Type> tunnel(KIT_BINDING(abs_ipsec_action), "abs-ipsec-action");
    if (!tunnel.valid()) return refuse_text(session, "Failed to get global C structure (Abs_Ipsec_Action_Type).");
    if (int status = tunnel.decode(stored, session); status != 0) return status;
    const bool has_property = tunnel->presence & ABS_IPSEC_ACTION_TYPE_HAS_PROPERTY;
    // Comes before the virtual interface test, so a managed tunnel is refused whether or not it
    // uses one.
    if (has_property && tunnel->property == 8)
        return kit::refuse(session, 417, "This managed BOVPN tunnel was created by the Management Server. You cannot delete it.");
    if (!use_vif_on(*tunnel.get())) return 0;
    const std::string name = kit::text_of(tunnel->name);
    const bool arventis = has_property && tunnel->property == 128;
    // These two aliases refer to the tunnel's interface without counting as a use. Which pair
    // applies depends on whether the property is 128.
    const char *in = arventis ? "BOVPN-Arventis-Allow.in.1.from" : "BOVPN-Allow.in.1.from";
    const char *out = arventis ? "BOVPN-Arventis-Allow.out.1.to" : "BOVPN-Allow.out.1.to";
    // Selects the names of aliases that have this tunnel as a member interface. The name is filled
    // in twice: the first place leaves out the alias called like the tunnel itself, the second
    // finds the members.
    kit::built_xpath users =
        kit::xpath("/profile/alias-list/alias[name!= {} and alias-member-list/alias-member/interface={}]/name", name, name);
    if (!users) return refuse_text(session, "The tunnel name cannot be used in a query.");
    kit::selection found(kit::document(), *users);
    for (int i = 0; i < found.size(); ++i) {
        const std::string alias = svc::node_text(found[i]);
        // One alias beyond the exempt pair is enough to keep the tunnel; the loop ends at the
        // first.
        if (alias == in || alias == out) continue;
        kit::error(session, kit::ERR_VALUE, " %s has been used.", kit::message_text(name).c_str());
        kit::catalogue(session, 102, {"", kit::message_text(name)});
        return -1;
    }
    return 0;
}

// The name must be given and must not already belong to a stored interface or alias. Interfaces
// are asked first, so a name taken by both is reported with 429.
int check_abs_ipsec_action_refs(int session, const char *name) {
    if (name == nullptr || *name == '\0') {
        kit::catalogue(session, 15);
        return -1;
    }
    if (stored_item_exists(session, "/profile/interface-list", "interface", name)) {
        kit::catalogue(session, 429, {kit::message_text(name)});
        return -1;
    }
    if (stored_item_exists(session, "/profile/alias-list", "alias", name)) {
        kit::catalogue(session, 430, {kit::message_text(name)});
        return -1;
    }
    return 0;
}

int check_tunnel_address_family(int session, const char *xml) {
    tunnel_fragment fragment(session, xml);
    // A failed decode must not pass as success, so a zero status without a tunnel is turned into
    // -1.
    if (fragment.get() == nullptr) return fragment.status() != 0 ? fragment.status() : -1;
    return check_tunnel_address_family_of(session, fragment.get());
}

int check_tunnel_address_family_of(int session, const Abs_Ipsec_Action_Type *t) {
    if (t == nullptr) return refuse_text(session, "The tunnel is missing.");
    const std::vector<Abs_Local_Remote_Pair_Type *> routes =
        kit::items<Abs_Local_Remote_Pair_Type>(t->local_remote_pair_list._elemList);
    if (routes.empty()) return 0;
    // The family comes from the gateway the tunnel names. Only the value 2 means IPv6; an unknown
    // gateway, an absent field or any other value makes the check expect IPv4.
    std::optional<std::string> family =
        stored_item_text("/profile/ike-policy-list", "ike-policy", kit::text_of(t->ike_policy), "addr-family");
    const bool ipv6 = family && svc::number_of(family) == 2;
    // On an IPv6 gateway types 0 to 2 are wrong, on an IPv4 gateway types 4 to 6. NETWORK_IP6,
    // which is 5, is thus refused on an IPv4 gateway, while ALIAS, which is 3, passes on both.
    auto mismatch = [ipv6](const Abs_Addr_Type &a) {
        return ipv6 ? a.type <= HOST_RANGE : (a.type >= HOST_IP6 && a.type <= HOST6_RANGE);
    };
    const char *required = ipv6 ? "IPv6" : "IPv4";
    for (const Abs_Local_Remote_Pair_Type *p : routes)
        for (const auto &[side, addr] : {std::pair<const char *, const Abs_Addr_Type *>{"local", &p->local_addr},
                                         std::pair<const char *, const Abs_Addr_Type *>{"remote", &p->remote_addr}}) {
            if (!mismatch(*addr)) continue;
            const std::string value = kit::message_text(value_of(*addr));
            kit::error(session, kit::ERR_VALUE,
                       "The address type of the '%s' IP address '%s' does notmatch the address type of the gateway. You "
                       "must specify an '%s' address.",
                       side, value.c_str(), required);
            kit::catalogue(session, 582, {value, required});
            return -1;
        }
    return 0;
}

int check_tunnel_aes_key_length(int session, const char *xml) {
    tunnel_fragment fragment(session, xml);
    if (fragment.get() == nullptr) return refuse_text(session, "Failed to convert xml string to C structure");
    return check_tunnel_aes_key_length_of(session, fragment.get());
}

// Takes the longest phase-2 key as the measure and requires each phase-1 transform that counts to
// be at least as long. One short transform is enough for a refusal, even next to longer ones.
int check_tunnel_aes_key_length_of(int session, const Abs_Ipsec_Action_Type *t) {
    if (t == nullptr) return refuse_text(session, "Failed to convert xml string to C structure");
    int phase2 = 0;
    if (t->presence & ABS_IPSEC_ACTION_TYPE_HAS_ABS_TUNNEL)
        for (uint32_t i = 0; i < t->abs_tunnel.ipsec_proposal._elemList.n && i < 8; ++i)
            if (ipsec_proposal_key_length(session, kit::text_of(t->abs_tunnel.ipsec_proposal._elemList.elem[i]), &phase2,
                                          nullptr) != 0)
                return refuse_text(session, "The key length of a phase-2 proposal cannot be read.");
    // Zero means that no proposal had a key length to compare, so phase 1 is free.
    if (phase2 == 0) return 0;
    // The phase-1 settings are stored under the gateway's name with "_bo" appended: for a gateway
    // "east" the action is "east_bo". Without such an action there is nothing to compare and the
    // tunnel passes.
    const std::string action = std::string(kit::text_of(t->ike_policy)) + "_bo";
    xmlNodePtr node = kit::first_node(kit::xpath("/profile/ike-action-list/ike-action[name={}]", action));
    if (node == nullptr) return 0;
    kit::record<Ike_Action_Type> phase1(KIT_BINDING(ike_action), "ike-action");
    if (!phase1.valid() || phase1.decode(node) != 0)
        return refuse_text(session, "Failed to convert xml string to C structure");
    for (const Ike_Transform_Type_member *m : kit::items<Ike_Transform_Type_member>(phase1->ike_transform._elemList)) {
        // Phase 1 has its own numbering: 7 and 20 are considered here, where the phase-2 read
        // considers 12 and 20. The two pairs must not be merged into one constant.
        if (m->encryp_algm != 7 && m->encryp_algm != 20) continue;
        // Both lengths are in bytes and are shown in bits. A phase-2 key of 32 with a phase-1 key
        // of 16 is refused, and the message gives 128 and 256; equal lengths pass.
        if (m->encryp_key_len < phase2)
            return kit::refuse(session, 593,
                               "When both Phase 1 and Phase 2 are configured as AES encryption, the key length of Phase 1 "
                               "(%d) must be no shorter than the key length of Phase 2 (%d)",
                               {static_cast<int>(m->encryp_key_len) * 8, phase2 * 8});
    }
    return 0;
}

}  // namespace validators

// Ties the route index to the configuration's change reports. Without it, tunnels edited after the
// first lookup would keep their old routes in the index, and check_tunnel_route_duplicates would
// compare against them.
KIT_REGISTER(tunnel_route_observer, kit::observe_changes(validators::tunnel_routes_changed))
