// Caches kept in step by the journal: an observer, registered while the
// library loads, is told of every change of the configuration as the
// journal makes or takes it back, so that a cache follows refused writes
// and undos as well as the writes that stay. A cache's records live in a
// record_store, which a commit's renewal of the binding heap leaves alone.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <type_traits>

#include "mgmtapi/core/state/kept_cache.h"
#include "mgmtapi/kit/kit_records.h"

namespace kit {

// ---- caches kept in step by the journal

// `observer` is told of every change of the configuration as the journal
// makes or takes it back (an undo tells the inverse of each change: a node
// added leaves, one removed comes back): a node just linked or about to be
// unlinked, or nullptr when anything may have changed (a new document or
// root). Registered while the library
// loads (KIT_REGISTER); false for nullptr.
bool observe_changes(void (*observer)(xmlNodePtr node));
// While an observer is told of a node: true when the node is about to be
// unlinked, false when it was just linked (or for nullptr).
bool change_is_unlink();

// ---- what a service keeps between calls

// What a service keeps between calls lives in the library state, which owns
// it and ends it with itself: `kept<T>()` is the state's T, made empty when
// first asked. T is a kept_cache or is held in one. Each type takes its slot
// once; the library is single-threaded, so nothing is locked.
using kept_cache = ::kept_cache;
size_t kept_slot_new();
std::unique_ptr<kept_cache> &kept_slot(size_t slot);

template <typename T>
struct kept_holder : kept_cache {
    T value{};
};

template <typename T>
T &kept() {
    static const size_t slot = kept_slot_new();
    const kept_slots_seen seen = kept_slots_made;
    std::unique_ptr<kept_cache> &held = slot < kept_slots_in_place && seen.state == library_made && seen.state != nullptr
                                            ? seen.slots[slot]
                                            : kept_slot(slot);
    if constexpr (std::is_base_of_v<kept_cache, T>) {
        if (!held) held = std::make_unique<T>();
        return static_cast<T &>(*held);
    } else {
        if (!held) held = std::make_unique<kept_holder<T>>();
        return static_cast<kept_holder<T> &>(*held).value;
    }
}

// ---- records kept across calls

// Records of stored nodes kept between calls by a cache the journal keeps
// in step (kit::observe_changes): they live in the store's own memory, which
// a commit's renewal of the binding heap leaves alone, until clear() or the
// store's end. A record is never released alone: the cache drops its
// pointer and clears the store once most of what it holds is dropped.
class record_store {
public:
    record_store();
    ~record_store();
    record_store(const record_store &) = delete;
    record_store &operator=(const record_store &) = delete;

    // A record of type R decoded from `node` (root tag `root_tag`) into
    // `*out`: 0, or the binding status with the failure reported as
    // record<R>::decode reports it to `report_session`.
    template <typename R>
    int decode(const binding_ops &ops, const char *root_tag, xmlNodePtr node, int report_session, R **out) {
        void *record = nullptr;
        const int status = decode_node(sizeof(R), ops, root_tag, node, report_session, &record);
        *out = status == 0 ? static_cast<R *>(record) : nullptr;
        return status;
    }
    // Every record of the store becomes invalid.
    void clear();

private:
    int decode_node(size_t size, const binding_ops &ops, const char *root_tag, xmlNodePtr node, int report_session,
                    void **out);
    void *heap_;
};

}  // namespace kit
