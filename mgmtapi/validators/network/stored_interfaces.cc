#include "mgmtapi/validators/network/stored_interfaces.h"

#include <libxml/xpath.h>

#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "mgmtapi/services/stored_nodes.h"

namespace validators {

namespace {

// The stored list's filter as XPath reads it: for each kind left out, some
// if-item-list/item/item-type whose number differs from it (a text that is
// no number differs from all); an interface without an item-type is out.
bool listed(xmlNodePtr interface) {
    static const double kLeftOut[] = {11, 4, 8, 10, 5};
    bool differs[5] = {};
    svc::each_named(interface, "if-item-list", [&](xmlNodePtr list) {
        svc::each_named(list, "item", [&](xmlNodePtr item) {
            svc::each_named(item, "item-type", [&](xmlNodePtr type) {
                const double value = svc::number_of(type);
                for (size_t k = 0; k < 5; ++k)
                    if (!(value == kLeftOut[k])) differs[k] = true;
            });
        });
    });
    for (bool d : differs)
        if (!d) return false;
    return true;
}

// The record of each interface node asked for so far; nullptr for one the
// filter leaves out.
struct kept_interfaces {
    std::unordered_map<xmlNodePtr, const Interface_Type *> records;
    kit::record_store store;
    interface_summary summary;  // of the records held
    size_t dropped = 0;  // records in the store no longer named
    // The list of the last walk, still the stored one while `walked` holds
    // and no interface was linked since: every stored interface has its
    // record, and the linked ones not yet walked are `linked` (compared,
    // never read).
    interface_records list;
    bool walked = false;
    xmlDocPtr doc = nullptr;  // the document walked
    std::unordered_set<xmlNodePtr> linked;
    // Changes heard, whatever they touched; never cleared.
    unsigned long long changes = 0;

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

unsigned long long &changes() { return kept().changes; }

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
    kept_interfaces &k = kept();
    ++k.changes;
    if (k.records.empty() && !k.walked) return;
    if (node == nullptr || node->doc == nullptr || node->doc != kit::document()) {
        k.clear();
        return;
    }
    const svc::change_place place = svc::place_of_change(node);
    if (place.section == nullptr) {
        k.clear();
        return;
    }
    if (!svc::is_named(place.section, "interface-list")) return;
    xmlNodePtr at = place.item;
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
    svc::each_stored_interface([&](xmlNodePtr node) {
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
    svc::each_stored_interface([&](xmlNodePtr node) {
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

unsigned long long configuration_changes() { return changes(); }

}  // namespace validators
