#include "mgmtapi/validators/network/stored_interfaces.h"

#include <libxml/xpath.h>

#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "mgmtapi/validators/network/stored_nodes.h"

namespace validators {

namespace {

// The stored list's filter as XPath reads it: for each kind left out, some
// if-item-list/item/item-type whose number differs from it (a text that is
// no number differs from all); an interface without an item-type is out.
bool listed(xmlNodePtr interface) {
    static const double kLeftOut[] = {11, 4, 8, 10, 5};
    bool differs[5] = {};
    each_named(interface, "if-item-list", [&](xmlNodePtr list) {
        each_named(list, "item", [&](xmlNodePtr item) {
            each_named(item, "item-type", [&](xmlNodePtr type) {
                const double value = xmlXPathCastNodeToNumber(type);
                for (size_t k = 0; k < 5; ++k)
                    if (!(value == kLeftOut[k])) differs[k] = true;
            });
        });
    });
    for (bool d : differs)
        if (!d) return false;
    return true;
}

// A text that reads as the number `value`, as XPath's = compares them.
bool number_is(xmlNodePtr node, double value) { return xmlXPathCastNodeToNumber(node) == value; }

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
            each_named(item, "modem", [&](xmlNodePtr m) { modem |= value_of(m) == "modem0"; });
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
            each_stored_interface([&](xmlNodePtr node) {
                const bool on = active_external(node);
                active.emplace(node, on);
                count += on ? 1 : 0;
                return true;
            });
            walked = true;
        }
        for (xmlNodePtr node : changed) {
            const bool on = is_named(node, "interface") && active_external(node);
            active[node] = on;
            count += on ? 1 : 0;
        }
        changed.clear();
        return count;
    }
};

// The record of each interface node asked for so far; nullptr for one the
// filter leaves out.
struct kept_interfaces {
    std::unordered_map<xmlNodePtr, const Interface_Type *> records;
    kit::record_store store;
    interface_summary summary;  // of the records held
    active_externals externals;  // of every stored interface
    size_t dropped = 0;  // records in the store no longer named
    // The list of the last walk, still the stored one while `walked` holds
    // and no interface was linked since: every stored interface has its
    // record, and the linked ones not yet walked are `linked` (compared,
    // never read).
    interface_records list;
    bool walked = false;
    xmlDocPtr doc = nullptr;  // the document walked
    std::unordered_set<xmlNodePtr> linked;

    void clear() {
        summary.clear();
        records.clear();
        store.clear();
        dropped = 0;
        walked = false;
        linked.clear();
    }
    void drop(xmlNodePtr node) {
        auto found = records.find(node);
        if (found == records.end()) return;
        const bool held = found->second != nullptr;
        summary.remove(found->second);
        records.erase(found);
        walked = false;
        // The store is emptied once it holds more dropped records than live
        // ones: its memory stays in proportion to the list.
        if (held && ++dropped > records.size() + 64) clear();
    }
};

kept_interfaces &kept() { return kit::kept<kept_interfaces>(); }

struct change_count {
    unsigned long long n = 0;
};

unsigned long long &changes() { return kit::kept<change_count>().n; }

// An interface itself linked or about to be unlinked: with a record, it is
// dropped (it leaves: one an undo puts back lost its record as it left);
// without one, it is one linked since the walk when not known as such,
// else one of those leaving.
void interface_moved(kept_interfaces &k, xmlNodePtr node) {
    if (k.records.count(node) != 0) {
        k.drop(node);
        return;
    }
    if (!k.walked) return;
    if (k.linked.erase(node) == 0) k.linked.insert(node);
}

// A node just linked or about to be unlinked: the interface holding it (a
// child of the interface list below the root) is decoded again when next
// asked. The list itself, the root or an unknown change drops everything.
void interfaces_changed(xmlNodePtr node) {
    ++changes();
    kept_interfaces &k = kept();
    if (k.records.empty() && !k.walked && !k.externals.walked) return;
    if (node == nullptr || node->doc == nullptr || node->doc != kit::document()) {
        k.clear();
        k.externals.clear();
        return;
    }
    const change_place place = place_of_change(node);
    if (place.section == nullptr) {
        k.clear();
        k.externals.clear();
        return;
    }
    if (!is_named(place.section, "interface-list")) return;
    xmlNodePtr at = place.item;
    if (at == nullptr) {
        k.externals.clear();
    } else {
        k.externals.moved(at, at == node && kit::change_is_unlink());
    }
    if (k.records.empty() && !k.walked) return;
    if (at == nullptr) {
        k.clear();
    } else if (at == node) {
        interface_moved(k, at);
    } else if (k.records.count(at) != 0) {
        k.drop(at);
    } else if (k.linked.count(at) == 0) {
        k.walked = false;  // an interface the walk does not know
    }
}

KIT_REGISTER(stored_interfaces_observer, kit::observe_changes(interfaces_changed))

int decode_failed(int session, int status) {
    if (session >= 0) kit::error(session, kit::ERR_HANDLER_RECORD, "Failed to convert interface list(xml2c).");
    return status;
}

#ifndef NDEBUG
// The kept list and its summary against a decode of every stored interface.
void check_against_decode(const interface_records &list, const interface_summary &summary) {
    std::vector<std::unique_ptr<kit::record<Interface_Type>>> records;
    interface_records fresh;
    if (stored_interfaces_decoded(-1, records, fresh) != 0 || fresh.size() != list.size())
        std::abort();  // the kept interfaces lost step with the document
    const kit::binding_ops ops = KIT_BINDING(interface);
    for (size_t i = 0; i < list.size(); ++i)
        if (kit::detail::record_encode(list[i], ops, "interface") !=
            kit::detail::record_encode(fresh[i], ops, "interface"))
            std::abort();  // the kept interfaces lost step with the document
    if (summary.describe(list) != interface_summary(fresh).describe(fresh))
        std::abort();  // the kept summary lost step with the document
}
#endif

}  // namespace

int stored_interfaces(int session, interface_records &out) {
    kept_interfaces &k = kept();
    if (k.doc != kit::document()) {
        k.clear();
        k.externals.clear();
        k.doc = kit::document();
    }
    if (k.walked && k.linked.empty()) {
        out = k.list;
#ifndef NDEBUG
        check_against_decode(out, k.summary);
#endif
        return 0;
    }
    out.clear();
    out.reserve(k.records.size() + 1);
    int status = 0;
    each_stored_interface([&](xmlNodePtr node) {
        auto found = k.records.find(node);
        if (found == k.records.end()) {
            Interface_Type *record = nullptr;
            if (listed(node)) {
                status = k.store.decode(KIT_BINDING(interface), "interface", node, session, &record);
                if (status != 0) return false;
            }
            found = k.records.emplace(node, record).first;
            k.summary.add(record);
        }
        if (found->second != nullptr) out.push_back(found->second);
        return true;
    });
    if (status != 0) {
        out.clear();
        return decode_failed(session, status);
    }
    k.list = out;
    k.walked = true;
    k.linked.clear();
#ifndef NDEBUG
    check_against_decode(out, k.summary);
#endif
    return 0;
}

int stored_interfaces_decoded(int session, std::vector<std::unique_ptr<kit::record<Interface_Type>>> &records,
                              interface_records &out) {
    out.clear();
    int status = 0;
    each_stored_interface([&](xmlNodePtr node) {
        if (!listed(node)) return true;
        records.push_back(std::make_unique<kit::record<Interface_Type>>(KIT_BINDING(interface), "interface"));
        kit::record<Interface_Type> &record = *records.back();
        status = record.valid() ? record.decode(node, session) : MGMT_BIND_NO_MEMORY;
        if (status != 0) return false;
        out.push_back(record.get());
        return true;
    });
    if (status != 0) {
        out.clear();
        return decode_failed(session, status);
    }
    return 0;
}

const interface_summary &stored_interfaces_summary() { return kept().summary; }

bool several_active_external() {
    kept_interfaces &k = kept();
    if (k.doc != kit::document()) {
        k.clear();
        k.externals.clear();
        k.doc = kit::document();
    }
    const size_t count = k.externals.current();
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

unsigned long long configuration_changes() { return changes(); }

}  // namespace validators
