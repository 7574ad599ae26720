/*
 * Answers which stored interfaces use a device, an untagged or grouped member or a VLAN id, from
 * an index kept between look-ups. Each interface node is read into a part, and maps lead from a
 * device or id back to the nodes. A registered observer takes out the part of an interface that
 * changes, and the next look-up, through current(), reads it again. Results come in document order
 * and point into the document itself. The look-up by name does not use the index.
 */
#include "mgmtapi/validators/network/interface_devices.h"

#include <libxml/xpath.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/stored_nodes.h"

namespace validators {

namespace {

// What one interface node holds.
struct part {
    // A device directly under a kind element goes to devices, a VLAN member with pvid-enabled 1 to
    // untagged, a bridge or aggregation member to grouped. A tagged VLAN member lands in none of
    // them.
    std::vector<std::string> devices, untagged, grouped;
    std::vector<double> ids;
};

// std::unique drops equal neighbours alone, so the sort must come first. A value left twice would
// list the same node twice under one key.
template <typename T>
void unique_sorted(std::vector<T> &values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

void values_named(xmlNodePtr parent, const char *name, std::vector<std::string> &out) {
    svc::each_named(parent, name, [&](xmlNodePtr child) { out.push_back(svc::value_of(child)); });
}

part part_of(xmlNodePtr interface) {
    part p;
    svc::each_named(interface, "if-item-list", [&](xmlNodePtr list) {
        svc::each_named(list, "item", [&](xmlNodePtr item) {
            for (xmlNodePtr kind = item->children; kind != nullptr; kind = kind->next) {
                if (kind->type != XML_ELEMENT_NODE) continue;
                values_named(kind, "if-dev-name", p.devices);
                const bool vlan = svc::is_named(kind, "vlan-if");
                if (vlan)
                    svc::each_named(kind, "vlan-id", [&](xmlNodePtr id) {
                        const double value = svc::number_of(id);
                        // NaN has no place in an ordering and would break both the sort and the
                        // ordered map.
                        if (!std::isnan(value)) p.ids.push_back(value);
                    });
                if (!vlan && !svc::is_named(kind, "bridge-if") && !svc::is_named(kind, "la-if")) continue;
                svc::each_named(kind, "member-list", [&](xmlNodePtr members) {
                    svc::each_named(members, "member", [&](xmlNodePtr member) {
                        if (!vlan) return values_named(member, "if-dev-name", p.grouped);
                        bool untagged = false;
                        svc::each_named(member, "pvid-enabled",
                                   [&](xmlNodePtr pvid) { untagged |= svc::number_of(pvid) == 1; });
                        if (untagged) values_named(member, "if-dev-name", p.untagged);
                    });
                });
            }
        });
    });
    unique_sorted(p.devices);
    unique_sorted(p.untagged);
    unique_sorted(p.grouped);
    unique_sorted(p.ids);
    return p;
}

// The ids use an ordered map, whose iteration order describe_ids relies on when two indexes are
// compared.
template <typename K>
using holders = std::conditional_t<std::is_same_v<K, double>, std::map<K, std::vector<xmlNodePtr>>,
                                   std::unordered_map<K, std::vector<xmlNodePtr>>>;

// An emptied key goes as well: a fresh index has no empty lists, so one left here would fail the
// comparison in debug builds.
template <typename K>
void unlist(holders<K> &map, const K &key, xmlNodePtr node) {
    auto found = map.find(key);
    if (found == map.end()) return;
    auto &nodes = found->second;
    nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end());
    if (nodes.empty()) map.erase(found);
}

// A node stands under a key in the maps exactly when its part holds that key; add and remove keep
// the two in step.
struct device_index {
    xmlDocPtr doc = nullptr;
    bool walked = false;  // every stored interface has its part
    std::unordered_map<xmlNodePtr, part> parts;
    holders<std::string> devices, untagged, grouped;
    holders<double> ids;

    void clear() {
        walked = false;
        parts.clear();
        devices.clear();
        untagged.clear();
        grouped.clear();
        ids.clear();
    }
    // The node must not have a part yet: emplace would keep the old one and the loops would list
    // the node twice.
    void add(xmlNodePtr node) {
        const part &p = parts.emplace(node, part_of(node)).first->second;
        for (const std::string &d : p.devices) devices[d].push_back(node);
        for (const std::string &d : p.untagged) untagged[d].push_back(node);
        for (const std::string &d : p.grouped) grouped[d].push_back(node);
        for (double id : p.ids) ids[id].push_back(node);
    }
    // Works from the kept part, not from the node, whose content may already differ from what was
    // indexed. The part is erased last because the loops still read its strings.
    void remove(xmlNodePtr node) {
        auto found = parts.find(node);
        if (found == parts.end()) return;
        const part &p = found->second;
        for (const std::string &d : p.devices) unlist(devices, d, node);
        for (const std::string &d : p.untagged) unlist(untagged, d, node);
        for (const std::string &d : p.grouped) unlist(grouped, d, node);
        for (double id : p.ids) unlist(ids, id, node);
        parts.erase(found);
    }
};

device_index &kept() { return kit::kept<device_index>(); }

// A node just linked or about to be unlinked: the interface holding it is
// read again at the next look-up; the list itself, the root or an unknown
// change drops everything.
void devices_changed(xmlNodePtr node) {
    device_index &x = kept();
    if (x.parts.empty() && !x.walked) return;
    if (node == nullptr || node->doc == nullptr || node->doc != x.doc) {
        x.clear();
        return;
    }
    const svc::change_place place = svc::place_of_change(node);
    if (place.section == nullptr) {
        x.clear();
        return;
    }
    if (!svc::is_named(place.section, "interface-list")) return;
    if (place.item == nullptr) {
        x.clear();
        return;
    }
    // The interface is not read again here, since a node about to be unlinked is still in place.
    // Clearing walked makes the next look-up visit the list and read just the interfaces without a
    // part: with ten stored and one changed, one is read.
    x.remove(place.item);
    x.walked = false;
}

KIT_REGISTER(interface_devices_observer, kit::observe_changes(devices_changed))

#ifndef NDEBUG
template <typename M>
std::string describe(const M &map) {
    std::map<std::string, std::vector<xmlNodePtr>> sorted;
    for (const auto &[key, nodes] : map) {
        // An interface read again goes to the back of its lists, so their order can differ from
        // that of a fresh walk until both are sorted.
        std::vector<xmlNodePtr> n = nodes;
        std::sort(n.begin(), n.end());
        sorted[kit::message_text(std::to_string(key.size()) + ":" + key)] = n;
    }
    std::string out;
    for (const auto &[key, nodes] : sorted) {
        out += key;
        for (xmlNodePtr n : nodes) out += " " + std::to_string(reinterpret_cast<uintptr_t>(n));
        out += "\n";
    }
    return out;
}
std::string describe_ids(const holders<double> &map) {
    std::string out;
    for (const auto &[key, nodes] : map) {
        std::vector<xmlNodePtr> n = nodes;
        std::sort(n.begin(), n.end());
        out += std::to_string(key);
        for (xmlNodePtr x : n) out += " " + std::to_string(reinterpret_cast<uintptr_t>(x));
        out += "\n";
    }
    return out;
}
// The kept index against one built afresh from the stored interfaces.
void check_against_walk(const device_index &x) {
    device_index fresh;
    svc::each_stored_interface([&](xmlNodePtr node) {
        fresh.add(node);
        return true;
    });
    if (fresh.parts.size() != x.parts.size() || describe(fresh.devices) != describe(x.devices) ||
        describe(fresh.untagged) != describe(x.untagged) || describe(fresh.grouped) != describe(x.grouped) ||
        describe_ids(fresh.ids) != describe_ids(x.ids))
        std::abort();  // the kept device index lost step with the document
}
#endif

const device_index &current() {
    device_index &x = kept();
    // The kept node pointers belong to one document and mean nothing in another. clear() leaves
    // doc alone, so it is set here.
    if (x.doc != kit::document()) {
        x.clear();
        x.doc = kit::document();
    }
    if (!x.walked) {
        svc::each_stored_interface([&](xmlNodePtr node) {
            if (x.parts.count(node) == 0) x.add(node);
            return true;
        });
        x.walked = true;
    }
#ifndef NDEBUG
    check_against_walk(x);
#endif
    return x;
}

template <typename M, typename K>
std::vector<xmlNodePtr> in_order(const M &map, const K &key) {
    auto found = map.find(key);
    if (found == map.end()) return {};
    std::vector<xmlNodePtr> nodes = found->second;
    // The copy is sorted, not the index. xmlXPathCmpNodes gives 1 when its first node comes before
    // the second in the document.
    if (nodes.size() > 1)
        std::sort(nodes.begin(), nodes.end(), [](xmlNodePtr a, xmlNodePtr b) { return xmlXPathCmpNodes(a, b) == 1; });
    return nodes;
}

}  // namespace

std::vector<xmlNodePtr> interfaces_with_device(const std::string &device) {
    return in_order(current().devices, device);
}
std::vector<xmlNodePtr> interfaces_with_untagged_member(const std::string &device) {
    return in_order(current().untagged, device);
}
std::vector<xmlNodePtr> interfaces_with_grouped_member(const std::string &device) {
    return in_order(current().grouped, device);
}
// Ids are kept as doubles and an int converts exactly, so 10 finds a stored 10 but not a 10.5.
std::vector<xmlNodePtr> interfaces_with_vlan_id(int id) { return in_order(current().ids, static_cast<double>(id)); }

// There are three outcomes: the node, a null node when there is no root or no interface of that
// name, and nullopt when item_by_name gives no answer, which ends the search. Callers must test
// the optional before the pointer.
std::optional<xmlNodePtr> interface_named(const std::string &name) {
    xmlNodePtr root = kit::profile_root();
    if (root == nullptr) return nullptr;
    for (xmlNodePtr section = root->children; section != nullptr; section = section->next) {
        if (!svc::is_named(section, "interface-list")) continue;
        std::optional<xmlNodePtr> found = kit::item_by_name(section, "interface", name);
        if (!found) return std::nullopt;
        if (*found != nullptr) return found;
    }
    return nullptr;
}

}  // namespace validators
