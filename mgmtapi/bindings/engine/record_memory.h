// Memory of generated records: fields at byte offsets, presence bits,
// integers of any width and the schema defaults an initialiser stores.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mgmtapi/bindings/engine/descriptors.h"

namespace binding {

// Offsets count bytes from the start of the record; the caller casts the result to the field's own
// type.
inline char *at(void *record, uint32_t offset) { return static_cast<char *>(record) + offset; }
inline const char *at(const void *record, uint32_t offset) { return static_cast<const char *>(record) + offset; }

// Presence words are 32 bits wide and open the record, so bit 37 is bit 5 of word 1. A negative
// bit, or a type without presence words, writes nothing; otherwise the write would land on
// ordinary fields.
inline void set_presence(const record_type *type, void *record, int16_t bit) {
    if (bit < 0 || type->presence_words == 0) return;
    auto *words = static_cast<uint32_t *>(record);
    words[bit / 32] |= 1u << (bit % 32);
}

inline bool is_present(const record_type *type, const void *record, const member &m) {
    // Only an optional member with a tracked bit can be absent; the others count as present
    // without reading the record.
    if (!m.optional || m.presence_bit < 0 || type->presence_words == 0) return true;
    const auto *words = static_cast<const uint32_t *>(record);
    return (words[m.presence_bit / 32] >> (m.presence_bit % 32)) & 1u;
}

// The width is in bytes and higher bits are dropped: 300 stored at width 1 leaves 44. A width
// other than 1, 2 or 4 writes eight bytes.
inline void store_unsigned(void *field, uint8_t width, uint64_t v) {
    switch (width) {
    case 1: *static_cast<uint8_t *>(field) = static_cast<uint8_t>(v); break;
    case 2: *static_cast<uint16_t *>(field) = static_cast<uint16_t>(v); break;
    case 4: *static_cast<uint32_t *>(field) = static_cast<uint32_t>(v); break;
    default: *static_cast<uint64_t *>(field) = v;
    }
}

inline void store_signed(void *field, uint8_t width, int64_t v) {
    switch (width) {
    case 1: *static_cast<int8_t *>(field) = static_cast<int8_t>(v); break;
    case 2: *static_cast<int16_t *>(field) = static_cast<int16_t>(v); break;
    case 4: *static_cast<int32_t *>(field) = static_cast<int32_t>(v); break;
    default: *static_cast<int64_t *>(field) = v;
    }
}

inline uint64_t load_unsigned(const void *field, uint8_t width) {
    switch (width) {
    case 1: return *static_cast<const uint8_t *>(field);
    case 2: return *static_cast<const uint16_t *>(field);
    case 4: return *static_cast<const uint32_t *>(field);
    default: return *static_cast<const uint64_t *>(field);
    }
}

// Narrow values are sign-extended: the byte 0xFF gives -1 here but 255 from load_unsigned.
inline int64_t load_signed(const void *field, uint8_t width) {
    switch (width) {
    case 1: return *static_cast<const int8_t *>(field);
    case 2: return *static_cast<const int16_t *>(field);
    case 4: return *static_cast<const int32_t *>(field);
    default: return *static_cast<const int64_t *>(field);
    }
}

inline size_t value_size(const member &m) {
    switch (m.kind) {
    case value_kind::text: return sizeof(mgmt_text);
    case value_kind::boolean: return 1;
    case value_kind::enumeration: return 2;
    // An integer without a simple type takes four bytes, the width store_default also falls back
    // to.
    case value_kind::integer: return m.simple ? m.simple->width : 4;
    case value_kind::any: return sizeof(mgmt_any);
    // A nested record counts with its full size.
    case value_kind::record: return m.record->size;
    }
    return 0;
}

// The innermost simple type decides kind, width and sign.
inline const simple_type *innermost(const simple_type *t) {
    // An integer type of width 0 defers to its base: width 0 over a base of width 2 yields the
    // base. A null type gives null.
    while (t != nullptr && t->base != nullptr && t->width == 0 && t->kind == value_kind::integer)
        t = t->base;
    return t;
}

// The schema default of a simple member, as Init and an empty element store it.
inline bool store_default(const member &m, void *field) {
    // False means the field was left untouched.
    if (!m.has_default) return false;
    switch (m.kind) {
    case value_kind::text: {
        auto *value = static_cast<mgmt_text *>(field);
        value->cdata = 0;
        // The field borrows the descriptor's string without a copy, so the record does not own it.
        value->text = const_cast<char *>(m.default_text);
        return true;
    }
    case value_kind::boolean:
        *static_cast<uint8_t *>(field) = static_cast<uint8_t>(m.default_signed);
        return true;
    case value_kind::enumeration:
        *static_cast<uint16_t *>(field) = static_cast<uint16_t>(m.default_signed);
        return true;
    case value_kind::integer: {
        const simple_type *inner = innermost(m.simple);
        // The sign picks which default is read as well as how it is stored, since a large unsigned
        // default may not fit the signed one.
        if (inner == nullptr || inner->is_signed) store_signed(field, inner ? inner->width : 4, m.default_signed);
        else store_unsigned(field, inner->width, m.default_unsigned);
        return true;
    }
    // Wildcards and nested records get no default here, even when has_default is set.
    default:
        return false;
    }
}

}  // namespace binding
