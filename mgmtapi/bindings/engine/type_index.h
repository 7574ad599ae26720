// What the engine derives once from a record type's descriptors: which
// members are required, which member an element name starts, and the record
// as the initialiser leaves it. Built on first use and kept for the life of
// the process, like the compiled patterns (the descriptors never change).
#pragma once

#include <cstdint>
#include <vector>

#include "mgmtapi/bindings/engine/descriptors.h"

namespace binding {

struct type_index {
    uint16_t count = 0;
    std::vector<uint8_t> required;        // per member
    std::vector<uint16_t> next_required;  // [k]: first required member at or after k, count when none
    int last_required = -1;
    int required_total = 0;
    bool may_be_empty = false;            // a choice with an optional alternative
    std::vector<unsigned char> image;     // the record as record_init leaves it
    std::vector<uint32_t> element_length; // per member: strlen of its element (0 for a group)
    // Per member: the presence bit that decides whether it is written, -1
    // when it always is (is_present in record_memory.h, read in one load).
    std::vector<int16_t> written_bit;

    // The members that an element of this local name starts (its element,
    // or an alternative of an inline choice or group), ascending; nullptr
    // with *n = 0 when none does.
    const uint16_t *starting(const char *name, uint16_t *n) const;

    struct slot {
        const char *name = nullptr;
        uint32_t length = 0;
        uint32_t hash = 0;
        uint32_t first = 0;  // into `starters`
        uint16_t n = 0;
    };
    std::vector<slot> slots;  // open addressing, a power of two
    std::vector<uint16_t> starters;
};

// Builds and keeps the index of a type that has none yet.
const type_index &build_index(const record_type *type);
// Asked for every element read or written: the kept index without a call.
inline const type_index &index_of(const record_type *type) {
    return type->index != nullptr ? *type->index : build_index(type);
}

// A member the content cannot leave out.
bool member_required(const member &m);
// A choice with an optional alternative may hold none of them.
bool choice_may_be_empty(const record_type *choice);

}  // namespace binding
