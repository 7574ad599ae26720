// Release 12.9.0: the built-in DNS-forwarding policy refreshed, route
// metrics turned into administrative distances, the stored BGP and OSPFv3
// configuration texts amended, and the pre-shared key of mobile-VPN
// enforcement moved into an account of the threat-detection service.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/bovpntls_client.h"
#include "mgmtapi/bindings/bovpntls_client_list.h"
#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/dynamic_routing.h"
#include "mgmtapi/bindings/mobile_vpn_enforcement.h"
#include "mgmtapi/bindings/route.h"
#include "mgmtapi/bindings/threat_correlation.h"
#include "mgmtapi/bindings/vpn_route.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/hooks/network/dns_forwarding_hooks.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

// The administrative distance of a route metric: 1 to 255.
int clamp_route_distance(long long metric) {
    // Zero and negative metrics become the smallest distance: 0 and -5 give 1, 20 stays 20, and
    // 300 gives 255.
    if (metric <= 0) return 1;
    return metric > 255 ? 255 : static_cast<int>(metric);
}

namespace {

// VPN routes take distances up to 254 only.
constexpr int kVpnRouteDistanceMax = 254;

// Gives the hook the signature that the worker list of convert_step_12_9_0 calls; the request is
// not needed.
int refresh_dns_forwarding_policy(int session, conversion_request *) {
    return hooks::dns_forwarding_policy_refresh(session);
}

// ---- route metrics

const char kRoutes[] = "/profile/system-parameters/route";
const char kVpnRoutes[] = "/profile/vpn-route";
const char kTlsClients[] = "/profile/bovpntls-client-list";

// Serves several route types that share the fields metric, distance and presence. The caller
// passes the presence bit, since each type has its own constant for it.
template <typename T>
void to_distance(T &entry, uint32_t distance_bit, int maximum) {
    // The metric is limited twice, first to 1 to 255 and then to the caller's maximum: a metric of
    // 300 on a VPN route becomes 255 and then 254. The maximum must not exceed 255, or the cast
    // below could cut the value.
    const int distance = clamp_route_distance(entry.metric);
    entry.distance = static_cast<uint8_t>(distance > maximum ? maximum : distance);
    entry.presence |= distance_bit;
    // Cleared only after the distance was taken from it. A second pass over the same entry would
    // find 0 and set the distance to 1.
    entry.metric = 0;
}

// Decodes the object at `at` into `object` when it is there; 0 (`present`
// telling whether it was) or the binding status.
template <typename R>
int read_object(int session, conversion_request *request, const char *at, kit::record<R> &object, bool &present) {
    // Set first, so that every early return leaves the caller with "not there".
    present = false;
    xmlNodePtr node = kit::first_node(kit::xpath(at));
    // An object that is not stored is no failure; the caller skips it by `present`.
    if (node == nullptr) return 0;
    if (!object.valid()) return -1;
    if (int status = object.decode(node, session); status != 0) {
        kit::conversion_error_if_none(request, std::string("The routes of ") + at + " could not be read.");
        return status;
    }
    present = true;
    return 0;
}

// Works in four phases: read all three objects, convert and encode those present, check every
// encoding, then write. Until the last phase the stored configuration is unchanged.
int convert_route_metrics_to_distance(int session, conversion_request *request) {
    kit::record<Route_Type> routes(KIT_BINDING(route), "route");
    kit::record<VPN_Route_Type> vpn_routes(KIT_BINDING(vpn_route), "vpn-route");
    kit::record<Bovpntls_Client_List_Type> clients(KIT_BINDING(bovpntls_client_list), "bovpntls-client-list");
    bool has_routes = false, has_vpn_routes = false, has_clients = false;
    // Every object is read and converted before any is replaced.
    if (int status = read_object(session, request, kRoutes, routes, has_routes); status != 0) return status;
    if (int status = read_object(session, request, kVpnRoutes, vpn_routes, has_vpn_routes); status != 0) return status;
    if (int status = read_object(session, request, kTlsClients, clients, has_clients); status != 0) return status;

    // Pairs a path with its encoded text. The text stays optional so that a failed encoding can be
    // kept here and reported with its path by the check further down; the path points to one of
    // the constants above and needs no owner.
    struct write {
        const char *at;
        std::optional<std::string> xml;
    };
    std::vector<write> writes;
    if (has_routes) {
        // System routes may use the full range up to 255, for IPv4 and IPv6 alike.
        for (auto *entry : kit::items<Route_Entry_Type>(routes->route_entry))
            to_distance(*entry, ROUTE_ENTRY_TYPE_HAS_DISTANCE, 255);
        for (auto *entry : kit::items<Route6_Entry_Type>(routes->route6_entry))
            to_distance(*entry, ROUTE6_ENTRY_TYPE_HAS_DISTANCE, 255);
        writes.push_back({kRoutes, routes.encode()});
    }
    if (has_vpn_routes) {
        // Both VPN lists get the lower maximum, so a metric of 255 ends as 254 here but stays 255
        // among the system routes.
        for (auto *entry : kit::items<VPN_Route_Entry_Type>(vpn_routes->vpn_route_entry))
            to_distance(*entry, VPN_ROUTE_ENTRY_TYPE_HAS_DISTANCE, kVpnRouteDistanceMax);
        for (auto *entry : kit::items<VPN_Route6_Entry_Type>(vpn_routes->vpn_route6_entry))
            to_distance(*entry, VPN_ROUTE6_ENTRY_TYPE_HAS_DISTANCE, kVpnRouteDistanceMax);
        writes.push_back({kVpnRoutes, vpn_routes.encode()});
    }
    if (has_clients) {
        for (auto *client : kit::items<Bovpntls_Client_Type>(clients->_elemList)) {
            // Local and remote routes are optional independently of each other, so each list is
            // looked at only under its own bit.
            if (client->presence & BOVPNTLS_CLIENT_TYPE_HAS_LOCAL_ROUTES)
                for (auto *route : kit::items<Route_Local_Metric_Type>(client->local_routes._elemList))
                    to_distance(*route, ROUTE_LOCAL_METRIC_TYPE_HAS_DISTANCE, 255);
            if (client->presence & BOVPNTLS_CLIENT_TYPE_HAS_REMOTE_ROUTES)
                for (auto *route : kit::items<Route_Local_Metric_Type>(client->remote_routes._elemList))
                    to_distance(*route, ROUTE_LOCAL_METRIC_TYPE_HAS_DISTANCE, 255);
        }
        writes.push_back({kTlsClients, clients.encode()});
    }
    // This loop runs to its end before the first write: if the TLS clients fail to encode, the
    // system and VPN routes have not been replaced either.
    for (const write &w : writes)
        if (!w.xml) {
            kit::conversion_error_if_none(request, std::string("The routes of ") + w.at + " could not be written.");
            return -1;
        }
    // The writes follow the order in which the texts were added. The first failure stops them, and
    // objects already written are not restored here.
    for (const write &w : writes)
        if (int result = kit::update_convert(session, w.at, *w.xml); result != 0) return result;
    return 0;
}

// ---- dynamic-routing configuration texts

const char kDynamicRouting[] = "/profile/system-parameters/dynamic-routing";
constexpr int kBgp = 3;
constexpr int kOspf6 = 5;

using protocol_t = Routing_Protocol_List_Type_routing_protocol;

// The terminating zero is not a blank, which lets the skipping loop of words_of stop at the end of
// the line.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The words of a line, split at blanks, tabs and line feeds.
std::vector<std::string> words_of(const char *line) {
    std::vector<std::string> words;
    // Each round skips blanks and then takes a word: "  router bgp 65001" gives "router", "bgp"
    // and "65001".
    for (const char *p = line; *p != '\0';) {
        while (is_blank(*p)) ++p;
        const char *begin = p;
        while (*p != '\0' && !is_blank(*p)) ++p;
        // After trailing blanks the word would be empty; it is left out, so a blank line yields an
        // empty vector.
        if (p != begin) words.emplace_back(begin, p);
    }
    return words;
}

// Returns a pointer into the decoded record, so what a caller changes through it is part of the
// text encoded later. Of several entries of the type only the first is used, and null means there
// is none.
protocol_t *first_protocol(Dynamic_Routing_Type &routing, int type) {
    for (auto *protocol : kit::items<protocol_t>(routing.routing_protocol_list._elemList))
        if (protocol->protocol_type == type) return protocol;
    return nullptr;
}

// A new line node holding `text`, linked after `after` in `list`.
bool insert_line_after(mgmt_list &list, mgmt_list_node *after, const char *text) {
    auto *line = static_cast<mgmt_text *>(kit::heap_alloc(sizeof(mgmt_text)));
    auto *node = static_cast<mgmt_list_node *>(kit::heap_alloc(sizeof(mgmt_list_node)));
    // Everything that can fail is done before the first link is set, so on failure the list is
    // still whole. `after` must be a node of `list`; null is not accepted.
    if (line == nullptr || node == nullptr || !kit::set_copy(*line, text)) return false;
    node->data = line;
    node->prev = after;
    // The new node takes over the old follower before `after->next` is changed, because that
    // pointer is the only way to the rest of the list.
    node->next = after->next;
    // An insertion after the last node has no follower to link back, so the tail moves to the new
    // node instead.
    if (after->next != nullptr)
        after->next->prev = node;
    else
        list.tail = node;
    after->next = node;
    ++list.count;
    return true;
}

// Reads the dynamic-routing settings, lets `edit` change them and, when it
// did, writes them back through the public update (the section's hook runs).
template <typename Edit>
int edit_dynamic_routing(int session, conversion_request *request, Edit edit) {
    // The edit returns a negative value for failure, 0 for no change and a positive value for a
    // change. A configuration without dynamic routing returns 0 before the edit is called.
    xmlNodePtr node = kit::first_node(kit::xpath(kDynamicRouting));
    if (node == nullptr) return 0;
    kit::record<Dynamic_Routing_Type> routing(KIT_BINDING(dynamic_routing), "dynamic-routing");
    if (!routing.valid()) return -1;
    if (int status = routing.decode(node, session); status != 0) return status;
    const int changed = edit(*routing.get());
    if (changed < 0) return kit::fail(session, "Failed to amend the dynamic-routing configuration");
    // Nothing is written for an unchanged text, so the update and its hook do not run either.
    if (changed == 0) return 0;
    std::optional<std::string> xml = routing.encode();
    if (!xml) {
        kit::conversion_error_if_none(request, "The dynamic-routing configuration could not be written.");
        return -1;
    }
    return kit::update(session, kDynamicRouting, *xml);
}

// 1 when the two compatibility lines went in after the first "router bgp"
// line of the BGP configuration, 0 when there is none, -1 without memory.
int insert_bgp_lines(Dynamic_Routing_Type &routing) {
    protocol_t *bgp = first_protocol(routing, kBgp);
    // Without the presence bit the protocol has no configuration text to amend, which counts as
    // nothing to do.
    if (bgp == nullptr || (bgp->presence & ROUTING_PROTOCOL_LIST_TYPE_ROUTING_PROTOCOL_HAS_PROTOCOL_CONF) == 0) return 0;
    mgmt_list &lines = bgp->protocol_conf._elemList;
    for (mgmt_list_node *node = lines.head; node != nullptr; node = node->next) {
        const auto *line = static_cast<const mgmt_text *>(node->data);
        if (line == nullptr || line->text == nullptr) continue;
        const std::vector<std::string> words = words_of(line->text);
        // The first two words must match exactly, case included. "router bgp 65001" matches
        // whatever its indentation and spacing, while "neighbor ..." or a commented "! router bgp"
        // does not.
        if (words.size() < 2 || words[0] != "router" || words[1] != "bgp") continue;
        // The second line goes after node->next, which is the first line just inserted. Both
        // therefore stand in this order directly below "router bgp"; inserting both after `node`
        // would reverse them.
        if (!insert_line_after(lines, node, "no bgp ebgp-requires-policy") ||
            !insert_line_after(lines, node->next, "no bgp network import-check"))
            return -1;
        // Only the first such block is amended. Returning at once also keeps the loop from walking
        // over the lines it has just added.
        return 1;
    }
    return 0;
}

// 1 when the first "router-id" line of the OSPFv3 configuration became
// "ospf6 router-id ..." (its leading blanks kept), 0 when there is none.
int prefix_ospf6_router_id(Dynamic_Routing_Type &routing) {
    protocol_t *ospf6 = first_protocol(routing, kOspf6);
    if (ospf6 == nullptr || (ospf6->presence & ROUTING_PROTOCOL_LIST_TYPE_ROUTING_PROTOCOL_HAS_PROTOCOL_CONF) == 0)
        return 0;
    for (auto *line : kit::items<mgmt_text>(ospf6->protocol_conf._elemList)) {
        if (line->text == nullptr) continue;
        const std::vector<std::string> words = words_of(line->text);
        // The whole first word has to be "router-id". A line that already reads "ospf6 router-id
        // ..." starts with another word and is passed over.
        if (words.empty() || words[0] != "router-id") continue;
        const std::string text = line->text;
        // The position is certain to exist, since words_of found a word using the same three blank
        // characters.
        const size_t word = text.find_first_not_of(" \t\n");
        const std::string changed = text.substr(0, word) + "ospf6 " + text.substr(word);
        return kit::set_copy(*line, changed) ? 1 : -1;
    }
    return 0;
}

int add_bgp_compatibility_lines(int session, conversion_request *request) {
    return edit_dynamic_routing(session, request, insert_bgp_lines);
}

// Reads the stored settings afresh, after the BGP worker has written its own change, so the two
// edits do not overwrite each other.
int convert_ospf6_router_id(int session, conversion_request *request) {
    return edit_dynamic_routing(session, request, prefix_ospf6_router_id);
}

// ---- the enforcement key into a threat-detection account

const char kEnforcement[] = "/profile/system-parameters/mobile-vpn-enforcement";
const char kThreatCorrelation[] = "/profile/threat-correlation";
const char kFromXml[] = "Convert C structure failed from XML";
const char kToXml[] = "Convert C structure failed to XML";

// Leaves both sections alone when enforcement is absent or disabled. Otherwise the key either
// moves into an account or enforcement falls back to its defaults, and in both cases the
// threat-correlation section is reset.
int move_hzr_psk_to_account(int session, conversion_request *) {
    xmlNodePtr node = kit::first_node(kit::xpath(kEnforcement));
    if (node == nullptr) return 0;
    kit::record<Mobile_Vpn_Enforcement_Type> enforcement(KIT_BINDING(mobile_vpn_enforcement),
                                                         "mobile-vpn-enforcement");
    if (!enforcement.valid()) return -1;
    if (int status = enforcement.decode(node, session); status != 0) {
        kit::error(session, kit::ERR_GENERAL, "%s", kFromXml);
        return status;
    }
    if ((enforcement->presence & MOBILE_VPN_ENFORCEMENT_TYPE_HAS_ENABLED) == 0 || enforcement->enabled == 0) return 0;

    // When no such section is stored, the record keeps its initial values and the test below
    // decides on those.
    kit::record<Threat_Correlation_Type> stored(KIT_BINDING(threat_correlation), "threat-correlation");
    if (!stored.valid()) return -1;
    if (xmlNodePtr tc = kit::first_node(kit::xpath(kThreatCorrelation)); tc != nullptr) {
        if (int status = stored.decode(tc, session); status != 0) {
            kit::error(session, kit::ERR_GENERAL, "%s", kFromXml);
            return status;
        }
    }
    // The key moves only when the service was enabled, has an account id and there is a key with
    // text. If one of these is missing there is no complete account to build.
    const bool moves = stored->enabled != 0 && kit::has_text(stored->account_id) &&
                       (enforcement->presence & MOBILE_VPN_ENFORCEMENT_TYPE_HAS_PRIMARY_PSK) != 0 &&
                       kit::has_text(enforcement->primary_psk);
    kit::record<Mobile_Vpn_Enforcement_Type> defaults(KIT_BINDING(mobile_vpn_enforcement), "mobile-vpn-enforcement");
    std::optional<std::string> enforcement_xml;
    if (moves) {
        // Both texts are stored enciphered alike: the stored forms move as
        // they are.
        auto *account = kit::item_new<Hzr_Account_List_Type_account>(hzr_account_init);
        auto *front = static_cast<mgmt_list_node *>(kit::heap_alloc(sizeof(mgmt_list_node)));
        // The account gets its own copies of the id and the key, so clearing the old key further
        // down does not touch it.
        if (account == nullptr || front == nullptr || !kit::set_copy(account->uuid, stored->account_id.text) ||
            !kit::set_copy(account->psk, enforcement->primary_psk.text))
            return -1;
        mgmt_list &accounts = enforcement->hzr_account_list._elemList;
        // The account is linked in as the new head, ahead of any accounts already listed.
        front->data = account;
        front->prev = nullptr;
        front->next = accounts.head;
        // In an empty list the new node is the tail as well; otherwise the former head has to
        // point back to it.
        if (accounts.head != nullptr)
            accounts.head->prev = front;
        else
            accounts.tail = front;
        accounts.head = front;
        ++accounts.count;
        enforcement->presence |= MOBILE_VPN_ENFORCEMENT_TYPE_HAS_HZR_ACCOUNT_LIST;
        // The old place of the key is emptied in the bit and in the pointer, so the encoded
        // section holds the key only in the account.
        enforcement->presence &= ~MOBILE_VPN_ENFORCEMENT_TYPE_HAS_PRIMARY_PSK;
        enforcement->primary_psk.text = nullptr;
        enforcement_xml = enforcement.encode();
    } else {
        // Here the stored enforcement settings are given up as a whole: the text comes from a
        // freshly initialised record, not from the one that was read.
        if (!defaults.valid()) return -1;
        enforcement_xml = defaults.encode();
    }
    // A separate fresh record, because `stored` still holds the old settings and must not be the
    // one written back.
    kit::record<Threat_Correlation_Type> reset(KIT_BINDING(threat_correlation), "threat-correlation");
    std::optional<std::string> correlation_xml = reset.valid() ? reset.encode() : std::nullopt;
    // Both are encoded before either is replaced.
    if (!enforcement_xml || !correlation_xml) {
        kit::error(session, kit::ERR_GENERAL, "%s", kToXml);
        return -1;
    }
    // Enforcement goes first, as it now carries the account id. If this write fails, the
    // threat-correlation section that the id came from is still stored.
    if (int result = kit::update_convert(session, kEnforcement, *enforcement_xml); result != 0) {
        kit::error(session, kit::ERR_GENERAL, "Update mobile-vpn-enforcement failed");
        return result;
    }
    // A failure here is returned with the enforcement section already replaced; nothing in this
    // function restores it.
    if (int result = kit::update_convert(session, kThreatCorrelation, *correlation_xml); result != 0) {
        kit::error(session, kit::ERR_GENERAL, "Update threat-correlation failed");
        return result;
    }
    return 0;
}

}  // namespace

// Calls the workers in the order of the list and returns the first result that is not 0, so the
// workers after a failing one do not run. Each worker reads its own section and treats an absent
// one as nothing to do.
int convert_step_12_9_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    for (int (*worker)(int, conversion_request *) :
         {refresh_dns_forwarding_policy, convert_route_metrics_to_distance, add_bgp_compatibility_lines,
          convert_ospf6_router_id, move_hzr_psk_to_account})
        if (int result = worker(session, request); result != 0) return result;
    return 0;
}

}  // namespace conversion

KIT_REGISTER(step_12_9_0, conversion::register_step("12.9.0", conversion::convert_step_12_9_0))
