/*
 * Turns the descriptors of a record type into a type_index and answers name lookups from it.
 * build_index fills the requirement tables first, then the hash table of opening names, the
 * per-member lengths and presence bits, and last the initial image of the record. Building an
 * image asks index_of for each record embedded by value, so nested types get their index on the
 * way. The finished index hangs on the type itself, and later calls return it unchanged. Lookup
 * through starting relies on the same hash and the same slot layout that build_names used.
 */
#include "mgmtapi/bindings/engine/type_index.h"

#include <cstring>

#include "mgmtapi/bindings/engine/record_memory.h"

namespace binding {

namespace {

// Length and three characters: names of one record rarely agree in all
// four, and the probe compares the whole name anyway.
uint32_t name_hash(const char *name, size_t length) {
    // Without this return, s[length - 1] would read before the text.
    if (length == 0) return 0;
    const auto *s = reinterpret_cast<const unsigned char *>(name);
    uint32_t h = static_cast<uint32_t>(length) * 0x9E3779B1u;
    h ^= s[0] * 0x85EBCA77u;
    h ^= s[length - 1] * 0xC2B2AE3Du;
    h ^= s[length / 2] * 0x27D4EB2Fu;
    return h ^ (h >> 15);
}

// Names are short: a loop beats a call.
bool same_bytes(const char *a, const char *b, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Declared ahead because first_names and group_first_names call each other to descend through
// nested inline groups.
void group_first_names(const record_type *group, std::vector<const char *> &names);

// The element names that can open member `m`.
void first_names(const member &m, std::vector<const char *> &names) {
    // An element name wins over the record behind it. A member with neither an element nor an
    // inline record adds no name, so no lookup ever leads to it.
    if (m.element != nullptr) {
        names.push_back(m.element);
    } else if (m.record != nullptr && m.record->is_inline) {
        group_first_names(m.record, names);
    }
}

// A choice opens with any alternative; a sequence with any of its members up
// to the first required one.
void group_first_names(const record_type *group, std::vector<const char *> &names) {
    for (uint16_t i = 0; i < group->member_count; ++i) {
        first_names(group->members[i], names);
        // In a sequence of optional a, required b and c, the names are a and b: c cannot come
        // before b. A choice runs through all its alternatives.
        if (group->content != content_kind::choice && !group->members[i].optional) return;
    }
}

void build_names(const record_type *type, type_index &ix) {
    std::vector<std::vector<const char *>> opening(type->member_count);
    std::vector<const char *> distinct;
    for (uint16_t k = 0; k < type->member_count; ++k) {
        first_names(type->members[k], opening[k]);
        for (const char *name : opening[k]) {
            bool known = false;
            for (const char *d : distinct) known = known || std::strcmp(d, name) == 0;
            if (!known) distinct.push_back(name);
        }
    }
    // At least twice as many slots as names keeps empty slots in the table, which is what ends the
    // probing here and in starting. Five names need 10, so the size goes 4, 8, 16.
    size_t size = 4;
    while (size < distinct.size() * 2) size *= 2;
    ix.slots.assign(size, type_index::slot{});
    const uint32_t mask = static_cast<uint32_t>(size - 1);
    for (const char *name : distinct) {
        type_index::slot entry;
        entry.name = name;
        entry.length = static_cast<uint32_t>(std::strlen(name));
        entry.hash = name_hash(name, entry.length);
        // Each name owns one contiguous run of starters, beginning where the list ends now.
        // Members are then tried in ascending order, so the run is ascending too.
        entry.first = static_cast<uint32_t>(ix.starters.size());
        for (uint16_t k = 0; k < type->member_count; ++k) {
            bool opens = false;
            for (const char *n : opening[k]) opens = opens || std::strcmp(n, name) == 0;
            if (opens) ix.starters.push_back(k);
        }
        entry.n = static_cast<uint16_t>(ix.starters.size() - entry.first);
        uint32_t i = entry.hash & mask;
        while (ix.slots[i].name != nullptr) i = (i + 1) & mask;
        ix.slots[i] = entry;
    }
}

// What init_members of the engine writes, computed once.
void build_image(const record_type *type, unsigned char *record) {
    std::memset(record, 0, type->size);
    // Alternatives of a choice share one union: it stays cleared with tag 0,
    // and the decoder prepares the alternative it meets.
    if (type->content != content_kind::choice) {
        for (uint16_t i = 0; i < type->member_count; ++i) {
            const member &m = type->members[i];
            // Members of any other shape keep the zero bytes of the memset.
            if (m.shape != member_shape::single) continue;
            char *field = at(record, m.offset);
            if (m.kind == value_kind::record) {
                // The nested image must be complete before it is copied. The recursion ends
                // because a record cannot contain itself by value.
                const type_index &nested = index_of(m.record);
                std::memcpy(field, nested.image.data(), m.record->size);
            } else {
                store_default(m, field);
            }
        }
    }
    if (type->order_offset >= 0) {
        auto *order = reinterpret_cast<uint8_t *>(at(record, static_cast<uint32_t>(type->order_offset)));
        // The order array starts as the descriptor order: 0, 1, 2 and so on.
        for (uint16_t i = 0; i < type->member_count; ++i) order[i] = static_cast<uint8_t>(i);
    }
}

}  // namespace

bool choice_may_be_empty(const record_type *choice) {
    for (uint16_t i = 0; i < choice->member_count; ++i) {
        const member &alt = choice->members[i];
        if (alt.shape == member_shape::single ? alt.optional : alt.min_occurs == 0) return true;
    }
    return false;
}

bool member_required(const member &m) {
    if (m.shape != member_shape::single) return m.min_occurs > 0;
    if (m.optional) return false;
    if (m.element != nullptr || m.record == nullptr) return true;
    // An inline group may be absent when its content may be: a choice with
    // an optional alternative, a sequence without a required member.
    if (m.record->content == content_kind::choice) return !choice_may_be_empty(m.record);
    for (uint16_t i = 0; i < m.record->member_count; ++i)
        if (member_required(m.record->members[i])) return true;
    return false;
}

const uint16_t *type_index::starting(const char *name, uint16_t *n) const {
    const size_t length = std::strlen(name);
    const uint32_t h = name_hash(name, length);
    const uint32_t mask = static_cast<uint32_t>(slots.size() - 1);
    for (uint32_t i = h & mask;; i = (i + 1) & mask) {
        const slot &s = slots[i];
        // Names are never removed from the table, so an empty slot proves that the name is absent.
        if (s.name == nullptr) break;
        // The length is compared before the bytes, so same_bytes stays within both names.
        if (s.hash == h && s.length == length && same_bytes(s.name, name, length)) {
            *n = s.n;
            return starters.data() + s.first;
        }
    }
    *n = 0;
    return nullptr;
}

const type_index &build_index(const record_type *type) {
    if (type->index != nullptr) return *type->index;
    auto *ix = new type_index();
    const uint16_t count = type->member_count;
    ix->count = count;
    ix->required.resize(count);
    // The extra entry at [count] lets the backward fill read k + 1 for the last member. With
    // required 0, 1, 0 the result is 1, 1, 3, 3, where 3 means none.
    ix->next_required.assign(count + 1u, count);
    for (uint16_t k = 0; k < count; ++k) {
        ix->required[k] = member_required(type->members[k]) ? 1 : 0;
        if (ix->required[k]) {
            ix->last_required = k;
            ++ix->required_total;
        }
    }
    // k is signed so that the loop can end below zero, and a type without members skips it.
    for (int k = count - 1; k >= 0; --k)
        ix->next_required[k] = ix->required[k] ? static_cast<uint16_t>(k) : ix->next_required[k + 1];
    ix->may_be_empty = type->content == content_kind::choice && choice_may_be_empty(type);
    build_names(type, *ix);
    ix->element_length.resize(count);
    for (uint16_t k = 0; k < count; ++k)
        ix->element_length[k] = type->members[k].element ? static_cast<uint32_t>(std::strlen(type->members[k].element)) : 0;
    ix->written_bit.resize(count);
    for (uint16_t k = 0; k < count; ++k) {
        const member &m = type->members[k];
        // A bit is kept only for an optional member that has one, in a type that has presence
        // words.
        ix->written_bit[k] = !m.optional || m.presence_bit < 0 || type->presence_words == 0 ? int16_t{-1} : m.presence_bit;
    }
    ix->image.resize(type->size);
    build_image(type, ix->image.data());
    // Stored only after every table is filled, since index_of hands out whatever this pointer
    // holds.
    type->index = ix;
    return *ix;
}

}  // namespace binding
