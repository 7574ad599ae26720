#include "mgmtapi/services/active_externals.h"

#include <libxml/xpath.h>

#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/stored_nodes.h"

namespace svc {

namespace {

// A text that reads as the number `value`, as XPath's = compares them.
bool number_is(xmlNodePtr node, double value) { return number_of(node) == value; }

// An active external interface as multi-WAN counts them: an enabled
// external port or aggregation, an external VLAN, a secondary PPPoE
// interface or the modem (each test holds when any item satisfies it).
bool active_external(xmlNodePtr interface) {
    bool physical_external = false, physical_enabled = false, vlan_external = false;
    bool aggregated_external = false, aggregated_enabled = false, secondary = false, modem = false;
    each_named(interface, "if-item-list", [&](xmlNodePtr list) {
        each_named(list, "item", [&](xmlNodePtr item) {
            each_named(item, "physical-if", [&](xmlNodePtr p) {
                each_named(p, "if-property", [&](xmlNodePtr n) { physical_external |= number_is(n, 2); });
                each_named(p, "enabled", [&](xmlNodePtr n) { physical_enabled |= number_is(n, 1); });
            });
            each_named(item, "vlan-if", [&](xmlNodePtr v) {
                each_named(v, "vif-property", [&](xmlNodePtr n) { vlan_external |= number_is(n, 2); });
            });
            each_named(item, "la-if", [&](xmlNodePtr a) {
                each_named(a, "if-property", [&](xmlNodePtr n) { aggregated_external |= number_is(n, 2); });
                each_named(a, "enabled", [&](xmlNodePtr n) { aggregated_enabled |= number_is(n, 1); });
            });
            each_named(item, "secondary-pppoe-if", [&](xmlNodePtr) { secondary = true; });
            each_named(item, "modem", [&](xmlNodePtr m) { modem |= svc::value_of(m) == "modem0"; });
        });
    });
    return (physical_external && physical_enabled) || vlan_external || (aggregated_external && aggregated_enabled) ||
           secondary || modem;
}

// Which stored interfaces are active external ones, and how many: built by
// one walk when first asked, then kept in step by the journal's reports.
// Every node held is linked in the document (an interface leaving is
// reported before it goes), so a changed one is read again when asked.
struct active_externals {
    bool walked = false;
    std::unordered_map<xmlNodePtr, bool> active;  // those read, by node
    std::unordered_set<xmlNodePtr> changed;       // to read again
    size_t count = 0;

    void clear() {
        walked = false;
        active.clear();
        changed.clear();
        count = 0;
    }
    void forget(xmlNodePtr node) {
        changed.erase(node);
        auto found = active.find(node);
        if (found == active.end()) return;
        count -= found->second ? 1 : 0;
        active.erase(found);
    }
    // An interface changed inside, linked (`leaving` false) or about to be
    // unlinked.
    void moved(xmlNodePtr node, bool leaving) {
        if (!walked) return;
        forget(node);
        if (!leaving) changed.insert(node);
    }
    size_t current() {
        if (!walked) {
            active.clear();
            changed.clear();
            count = 0;
            svc::each_stored_interface([&](xmlNodePtr node) {
                const bool on = active_external(node);
                active.emplace(node, on);
                count += on ? 1 : 0;
                return true;
            });
            walked = true;
        }
        for (xmlNodePtr node : changed) {
            const bool on = svc::is_named(node, "interface") && active_external(node);
            active[node] = on;
            count += on ? 1 : 0;
        }
        changed.clear();
        return count;
    }
};

active_externals &kept() { return kit::kept<active_externals>(); }

// The document the count was made of: another one starts it again.
struct counted_document {
    xmlDocPtr doc = nullptr;
};

// A node just linked or about to be unlinked: the interface holding it is
// read again when next asked; the list itself, the root or an unknown
// change starts the count again.
void externals_changed(xmlNodePtr node) {
    active_externals &k = kept();
    if (!k.walked) return;
    if (node == nullptr || node->doc == nullptr || node->doc != kit::document()) {
        k.clear();
        return;
    }
    const change_place place = place_of_change(node);
    if (place.section == nullptr) {
        k.clear();
        return;
    }
    if (!is_named(place.section, "interface-list")) return;
    xmlNodePtr at = place.item;
    if (at == nullptr) {
        k.clear();
        return;
    }
    k.moved(at, at == node && kit::change_is_unlink());
}

KIT_REGISTER(active_externals_observer, kit::observe_changes(externals_changed))

}  // namespace

bool several_active_external() {
    active_externals &k = kept();
    xmlDocPtr &doc = kit::kept<counted_document>().doc;
    if (doc != kit::document()) {
        k.clear();
        doc = kit::document();
    }
    const size_t count = k.current();
#ifndef NDEBUG
    size_t fresh = 0;
    each_stored_interface([&](xmlNodePtr node) {
        fresh += active_external(node) ? 1 : 0;
        return true;
    });
    if (fresh != count) std::abort();  // the kept count lost step with the document
#endif
    return count > 1;
}

}  // namespace svc
