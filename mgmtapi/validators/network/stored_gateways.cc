#include "mgmtapi/validators/network/stored_gateways.h"

#include <libxml/xpath.h>

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/stored_nodes.h"

namespace validators {

namespace {

struct gateway_summary {
    bool built = false;
    xmlDocPtr doc = nullptr;
    std::unordered_set<std::string> peers;
    std::unordered_map<std::string, std::vector<xmlNodePtr>> by_interface, ipv6_by_interface;

    void clear() {
        built = false;
        doc = nullptr;
        peers.clear();
        by_interface.clear();
        ipv6_by_interface.clear();
    }
    void build(xmlDocPtr document) {
        clear();
        built = true;
        doc = document;
        xmlNodePtr root = document != nullptr ? xmlDocGetRootElement(document) : nullptr;
        if (!svc::is_named(root, "profile")) return;
        svc::each_named(root, "ike-policy-list", [&](xmlNodePtr section) {
            svc::each_named(section, "ike-policy", [&](xmlNodePtr policy) {
                bool ipv6 = false;
                std::unordered_set<std::string> interfaces;
                for (xmlNodePtr child = policy->children; child != nullptr; child = child->next) {
                    if (svc::is_named(child, "peer-addr")) peers.insert(svc::value_of(child));
                    else if (svc::is_named(child, "addr-family")) ipv6 = ipv6 || svc::number_of(child) == 2;
                    else if (svc::is_named(child, "local-cert"))
                        svc::each_named(child, "local-if", [&](xmlNodePtr local) { interfaces.insert(svc::value_of(local)); });
                }
                for (const std::string &name : interfaces) {
                    by_interface[name].push_back(policy);
                    if (ipv6) ipv6_by_interface[name].push_back(policy);
                }
            });
        });
    }
    bool operator==(const gateway_summary &other) const {
        return peers == other.peers && by_interface == other.by_interface &&
               ipv6_by_interface == other.ipv6_by_interface;
    }
};

gateway_summary &kept() { return kit::kept<gateway_summary>(); }

// A change inside a gateway list, of the list itself, of the root or of
// what cannot be placed makes the summary be built again when next asked.
void gateways_changed(xmlNodePtr node) {
    gateway_summary &k = kept();
    if (!k.built) return;
    if (node == nullptr || node->doc == nullptr || node->doc != k.doc) {
        k.clear();
        return;
    }
    const svc::change_place place = svc::place_of_change(node);
    if (place.section == nullptr || svc::is_named(place.section, "ike-policy-list")) k.clear();
}

KIT_REGISTER(stored_gateways_observer, kit::observe_changes(gateways_changed))

const gateway_summary &summary() {
    gateway_summary &k = kept();
    xmlDocPtr doc = kit::document();
    if (!k.built || k.doc != doc) k.build(doc);
#ifndef NDEBUG
    gateway_summary fresh;
    fresh.build(doc);
    if (!(fresh == k)) std::abort();  // the kept gateways lost step with the document
#endif
    return k;
}

}  // namespace

bool gateway_peer_exists(const char *address) {
    return address != nullptr && summary().peers.count(address) != 0;
}

const std::vector<xmlNodePtr> &gateways_on_interface(const char *name, bool ipv6_only) {
    static const std::vector<xmlNodePtr> none;
    if (name == nullptr) return none;
    const gateway_summary &s = summary();
    const auto &map = ipv6_only ? s.ipv6_by_interface : s.by_interface;
    auto found = map.find(name);
    return found != map.end() ? found->second : none;
}

}  // namespace validators
