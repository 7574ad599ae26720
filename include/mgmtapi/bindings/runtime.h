/*
 * Building blocks of the generated configuration records.
 *
 * Every record, text, list node and list item lives on the heap of the one
 * binding context; nothing is released one by one before the context is
 * released (last close) or renewed (every successful commit).
 *
 * The layout of a generated record (tools/bindgen writes one C header per
 * schema under mgmtapi/bindings/; each member carries a comment with its
 * XML name and whether it may be absent):
 *
 *  - presence: the first member when the type has optional members. Bit k is
 *    set when the k-th optional member (in schema order; an optional choice
 *    or group counts as one) was read, and must be set for the encoder to
 *    write it. Each bit is named R_HAS_M, R the record and M the member in
 *    upper case. From the 33rd optional member on the bits live in a second
 *    word, presence2, and are named R_HAS2_M. Repeated members have no bit
 *    (their count tells), nor do choice alternatives (the tag tells).
 *  - members, in schema order. A required member is always written; a
 *    decode without one fails with MGMT_BIND_MISSING_REQUIRED.
 *  - a choice: a record { uint16_t tag; union { ... } u; }, held by its
 *    holder as member `choice` (`choice_2`, ... when there are several).
 *    tag 0 is "none", else the alternative's position from 1, named in an
 *    enumeration R_TAG_M. A type whose whole content is a choice is itself
 *    such a record.
 *  - lists: a repeated element is an mgmt_list of items in document order
 *    (`_elemList` when it is the type's whole content), or, with a fixed
 *    bound, { uint32_t n; T elem[max]; }.
 *  - texts: mgmt_text, NULL when absent; numbers and booleans as C integers;
 *    a string enumeration as the uint16_t position of its value.
 *  - ns_attrs: the namespace declarations read on the element (records that
 *    stand for an element; inline choices and groups have none).
 *  - order[]: last, for an xs:all group only: the member positions in the
 *    order they were read (the encoder writes them in that order; unread
 *    members follow in schema order).
 *
 * For example
 *
 *   <xs:complexType name="Target_Type"><xs:sequence>
 *     <xs:element name="name" type="xs:string"/>
 *     <xs:element name="note" type="xs:string" minOccurs="0"/>
 *     <xs:choice>
 *       <xs:element name="host" type="xs:string"/>
 *       <xs:element name="port" type="xs:unsignedShort"/>
 *     </xs:choice>
 *     <xs:element name="alias" type="xs:string" minOccurs="0" maxOccurs="unbounded"/>
 *   </xs:sequence></xs:complexType>
 *
 * gives
 *
 *   typedef struct Target_Type_choice {
 *       uint16_t tag;
 *       union {
 *           mgmt_text host;
 *           uint16_t port;
 *       } u;
 *   } Target_Type_choice;
 *   enum { TARGET_TYPE_CHOICE_TAG_HOST = 1, TARGET_TYPE_CHOICE_TAG_PORT = 2 };
 *
 *   typedef struct Target_Type {
 *       uint32_t presence;
 *       mgmt_text name;
 *       mgmt_text note;
 *       struct Target_Type_choice choice;
 *       mgmt_list alias;
 *       mgmt_list ns_attrs;
 *   } Target_Type;
 *   #define TARGET_TYPE_HAS_NOTE (1u << 0)
 *
 * and a caller sets the note and chooses the port with
 *
 *   target->presence |= TARGET_TYPE_HAS_NOTE;
 *   target->choice.tag = TARGET_TYPE_CHOICE_TAG_PORT;
 *   target->choice.u.port = 8080;
 */
#ifndef MGMTAPI_BINDINGS_RUNTIME_H
#define MGMTAPI_BINDINGS_RUNTIME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The binding context; the typed-access functions supply the process's one. */
typedef struct mgmt_binding_ctx mgmt_binding_ctx;

/* A text member. `text` is NULL when the member holds no text. */
typedef struct mgmt_text {
    uint8_t cdata; /* 1: read from (and written as) a CDATA section */
    char *text;    /* UTF-8, NUL-terminated */
} mgmt_text;

typedef struct mgmt_list_node {
    void *data;
    struct mgmt_list_node *next;
    struct mgmt_list_node *prev;
} mgmt_list_node;

/* A repeated element: items in document order. */
typedef struct mgmt_list {
    uint32_t count;
    mgmt_list_node *head;
    mgmt_list_node *tail;
} mgmt_list;

/* Item of a record's namespace-declaration list (prefix "" for the default). */
typedef struct mgmt_ns_attr {
    char *prefix;
    char *uri;
} mgmt_ns_attr;

/* Item of an xs:anyType element's attribute list. */
typedef struct mgmt_any_attr {
    char *name;
    char *value;
} mgmt_any_attr;

/* An xs:anyType element: its whole content as XML text and its attributes. */
typedef struct mgmt_any {
    mgmt_text value;
    mgmt_list attrs; /* of mgmt_any_attr */
} mgmt_any;

/* Operations of a generated type, as the typed-access functions take them. */
typedef int (*mgmt_init_fn)(mgmt_binding_ctx *ctx, void *record);
typedef void (*mgmt_free_fn)(mgmt_binding_ctx *ctx, void *record);
typedef int (*mgmt_append_fn)(mgmt_binding_ctx *ctx, void *list, void *item);
typedef int (*mgmt_decode_fn)(mgmt_binding_ctx *ctx, void *record);
typedef int (*mgmt_encode_fn)(mgmt_binding_ctx *ctx, const void *record, const char *element,
                              const char *ns);

/* Binding statuses. */
enum {
    MGMT_BIND_OK = 0,
    MGMT_BIND_BUFFER_OVERFLOW = -1,
    MGMT_BIND_NOT_IN_SET = -4,
    MGMT_BIND_DUPLICATE = -5,
    MGMT_BIND_ORDER_INDEX = -7,
    MGMT_BIND_ARRAY_FULL = -8,
    MGMT_BIND_INVALID_CHOICE = -9,
    MGMT_BIND_NO_MEMORY = -10,
    MGMT_BIND_INVALID_VALUE = -14,
    MGMT_BIND_CONSTRAINT = -16,
    MGMT_BIND_INVALID_UTF8 = -18,
    MGMT_BIND_INVALID_PARAMETER = -20,
    MGMT_BIND_EMPTY_VALUE = -21,
    MGMT_BIND_NO_CONTEXT = -22,
    MGMT_BIND_TOO_BIG = -23,
    MGMT_BIND_BAD_CHARACTER = -24,
    MGMT_BIND_PATTERN = -35,
    MGMT_BIND_UNEXPECTED_ELEMENT = -41,
    MGMT_BIND_INVALID_SYMBOL = -201,
    MGMT_BIND_TAG_MISMATCH = -202,
    MGMT_BIND_DUPLICATE_ATTRIBUTE = -203,
    MGMT_BIND_BAD_CHAR_REFERENCE = -204,
    MGMT_BIND_END_OF_DOCUMENT = -206,
    MGMT_BIND_MISSING_REQUIRED = -209,
    MGMT_BIND_UNEXPECTED_START = -211,
    MGMT_BIND_UNEXPECTED_END = -212,
    MGMT_BIND_UNEXPECTED_ID = -213,
    MGMT_BIND_NAMESPACE_NOT_FOUND = -215
};

#ifdef __cplusplus
}
#endif

#endif /* MGMTAPI_BINDINGS_RUNTIME_H */
