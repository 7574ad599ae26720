// Descriptor tables of the generated bindings. The generator writes one
// constant set of these per schema; the one engine reads them to initialise,
// release, decode and encode every record. Offsets are byte offsets inside
// the record (or inside the enclosing member for choices and inline groups).
#pragma once

#include <cstddef>
#include <cstdint>

#include "mgmtapi/bindings/runtime.h"

namespace binding {

enum class value_kind : uint8_t {
    text,         // mgmt_text
    integer,      // 1, 2, 4 or 8 bytes, signed or unsigned
    boolean,      // uint8_t 0/1
    enumeration,  // uint16_t position in the enumeration
    record,       // an embedded record (also choices and inline groups)
    any,          // mgmt_any
};

struct enum_row {
    const char *token;
    uint16_t value;
    uint16_t length;
    uint16_t row_of_value;  // row holding the token of value == this row's index
};

struct enum_table {
    const enum_row *rows;  // sorted by token bytes, a prefix before the longer text
    uint16_t count;
};

struct range_row {
    int32_t low;
    int32_t high;
};

struct range_table {
    const range_row *rows;  // ascending, inclusive, not overlapping
    uint16_t count;
};

// Facets of a simple value. A restriction of a named simple type points at
// that type through `base`, whose facets are tested first under its own name.
struct simple_type {
    value_kind kind;
    const char *facet_name;  // "Name_Type", or "Record_Type.member" for a local type
    const simple_type *base;
    // text
    int32_t min_length;  // -1: none
    int32_t max_length;  // -1: none
    const char *pattern;  // XML Schema regular expression, or nullptr
    bool collapse;        // xs:whiteSpace collapse
    bool secret;          // never show the value in an error record
    // integer
    uint8_t width;  // bytes
    bool is_signed;
    bool has_min;
    bool has_max;
    int64_t min_signed;
    int64_t max_signed;
    uint64_t min_unsigned;
    uint64_t max_unsigned;
    const range_table *ranges;  // value set (32-bit signed), or nullptr
    // enumeration
    const enum_table *enums;
};

enum class member_shape : uint8_t {
    single,  // one value or record
    list,    // mgmt_list of items
    array,   // { uint32_t n; item elem[max]; }
};

// What a repeated element does with more items than it may hold.
enum class overflow_rule : uint8_t {
    drop,  // skip the extra items' content, no note
    stop,  // leave them unread for the enclosing decoder
    fail,  // -8
};

struct record_type;

struct member {
    const char *element;  // local name; nullptr for an inline group or choice
    const char *field;    // member name as it appears in facet names
    member_shape shape;
    value_kind kind;
    uint32_t offset;
    int16_t presence_bit;  // -1: none
    bool optional;         // the position may be absent (minOccurs 0)
    const simple_type *simple;
    const record_type *record;  // kind record
    // default of an element with simple content
    bool has_default;
    const char *default_text;  // text and enumeration defaults (token)
    int64_t default_signed;    // integer, boolean and enumeration defaults
    uint64_t default_unsigned;
    // repeated elements
    uint32_t min_occurs;
    uint32_t max_occurs;  // 0: unbounded
    overflow_rule overflow;
    const char *count_name;  // "List_Type._elemList.count", "Type.member.count", "Type_x.n"
    uint32_t item_size;      // size of one item (list allocation, array stride)
    uint32_t array_elem_offset;  // offset of elem[0] from the member's offset
    uint32_t source_line;        // line of the declaration in its schema
};

enum class content_kind : uint8_t {
    sequence,
    all,
    choice,
    list,   // the whole content is one repeated element (`_elemList`)
    empty,  // no content allowed
};

// Departures that belong to one schema family or type.
enum record_flags : uint32_t {
    // A sequence of one single member takes every occurrence (the last wins)
    // and never misses it.
    FLAG_SINGLE_MEMBER_LAST_WINS = 1u << 0,
    // An empty element of a record from another schema only sets its bit,
    // when that record has no required member.
    FLAG_EMPTY_FOREIGN_RECORD_PRESENCE_ONLY = 1u << 1,
    // An optional choice left at tag 0 writes nothing instead of failing.
    FLAG_CHOICE_TAG0_WRITES_NOTHING = 1u << 2,
    // An item past a list's maximum is passed over like an unread element:
    // each of its child elements leaves a note.
    FLAG_DROPPED_ITEMS_NOTED = 1u << 3,
    // In a sequence, another element where a required member is due fails
    // with -209 instead of being passed over.
    FLAG_MISPLACED_REQUIRED_FAILS = 1u << 4,
    // An element of a type declared empty fails with -24 when it holds a
    // child element, as it does for text.
    FLAG_CONTENT_IN_EMPTY_FAILS = 1u << 5,
};

struct type_index;  // the engine's lookup tables of a record type (type_index.h)

struct record_type {
    const char *name;    // record name ("Interface_List_Type")
    const char *source;  // schema file, for the error stack
    content_kind content;
    const member *members;
    uint16_t member_count;
    uint32_t size;
    uint8_t presence_words;  // 0, 1 or 2, at offset 0
    int32_t ns_offset;       // mgmt_list of mgmt_ns_attr; -1 for inline groups and choices
    int32_t order_offset;    // uint8_t[member_count] of an all group; -1 otherwise
    int32_t tag_offset;      // uint16_t tag of a choice; -1 otherwise
    bool is_inline;          // a choice or group without an element of its own
    bool from_other_schema;  // declared by another schema file than its holder's
    uint32_t flags;
    uint32_t source_line;
    // Built by the engine on first use and kept for the life of the process
    // (the tables never change); the generator writes nullptr.
    mutable const type_index *index;
};

// ---- the engine, as generated functions call it -----------------------------

int record_init(mgmt_binding_ctx *ctx, const record_type *type, void *record);
void record_free(mgmt_binding_ctx *ctx, const record_type *type, void *record);
int record_decode(mgmt_binding_ctx *ctx, const record_type *type, void *record);
int record_encode(mgmt_binding_ctx *ctx, const record_type *type, const void *record,
                  const char *element, const char *ns);
int list_append(mgmt_binding_ctx *ctx, void *list, void *item);

// A simple value of a named simple type, read from / written as the current
// element.
int simple_decode(mgmt_binding_ctx *ctx, const simple_type *type, void *value);
int simple_encode(mgmt_binding_ctx *ctx, const simple_type *type, const void *value,
                  const char *element, const char *ns);

const char *enum_to_text(const enum_table *table, uint16_t value);
int enum_from_text(const enum_table *table, const char *text, int length, uint16_t *value);
int range_check(const range_table *table, int32_t value);

}  // namespace binding
