// The one binding engine: initialise, release, decode and encode any record
// from its descriptor tables. Decoding walks libxml2's tree of the fragment;
// encoding writes the context's own buffer.
#include <libxml/parser.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/engine/descriptors.h"
#include "mgmtapi/bindings/engine/errors.h"
#include "mgmtapi/bindings/engine/node_stream.h"
#include "mgmtapi/bindings/engine/record_memory.h"
#include "mgmtapi/bindings/engine/text.h"
#include "mgmtapi/bindings/engine/type_index.h"

namespace binding {

namespace {

// Source name for error records raised where no descriptor supplies a schema file.
const char *const kEngine = "engine.cc";

// Adds the terminating zero itself, because the views handed in are slices that need not end in
// one. An empty view may carry a null pointer, hence the test before memcpy. A null answer means
// the heap had no room, and the caller raises the status.
char *heap_text(mgmt_binding_ctx *ctx, const char *text, size_t length) {
    auto *copy = static_cast<char *>(ctx->heap.allocate_uninitialised(length + 1));
    if (copy == nullptr) return nullptr;
    if (length > 0) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char *heap_text(mgmt_binding_ctx *ctx, const std::string &text) { return heap_text(ctx, text.data(), text.size()); }

// ---- facets ----------------------------------------------------------------

// A value of a secret type, or of a restriction of one, is never shown.
bool is_secret(const simple_type *t) {
    for (const simple_type *s = t; s != nullptr; s = s->base)
        if (s->secret) return true;
    return false;
}

// The level nearest to `t` that has a table wins, so a restriction with its own token list hides
// the list of its base.
const enum_table *enum_table_of(const simple_type *t) {
    for (const simple_type *s = t; s != nullptr; s = s->base)
        if (s->enums != nullptr) return s->enums;
    return nullptr;
}

// A facet failure names the facet's owner and the value; a secret's value
// is left out, so that the record's text shows "?" in its place.
int facet_failure(mgmt_binding_ctx *ctx, int status, const simple_type *t, bool secret, const std::string &value,
                  const char *source, uint32_t line) {
    if (secret) return raise(ctx, status, source, line, {t->facet_name});
    return raise(ctx, status, source, line, {t->facet_name, value});
}

// Facets are tested from the innermost base outwards.
// A text under test: its characters are counted once, when a length facet
// asks for them.
struct checked_text {
    const char *text;
    size_t bytes;
    // SIZE_MAX stands for "not counted yet". The object is passed by reference through the levels
    // of a type, so a count made for one level serves the next. Characters differ from bytes:
    // "Grüße" has 5 characters in 7 bytes, and the length facets look at the 5.
    size_t chars = SIZE_MAX;
    size_t characters() {
        if (chars == SIZE_MAX) chars = utf8_length(text, bytes);
        return chars;
    }
};

int check_text_facets(mgmt_binding_ctx *ctx, const simple_type *t, checked_text &value, bool secret,
                      const char *source, uint32_t line) {
    if (t == nullptr) return 0;
    // The base is tested before this level, which decides whose name the error carries. If a base
    // allows 32 characters and its restriction 8, a text of 40 fails under the base's facet_name
    // and a text of 20 under the restriction's.
    if (int r = check_text_facets(ctx, t->base, value, secret, source, line)) return r;
    // A bound of -1 must be ruled out before the cast: as a size_t it would be the largest value,
    // and a minimum of that size would refuse practically every text.
    if (t->min_length >= 0 || t->max_length >= 0) {
        size_t n = value.characters();
        if ((t->min_length >= 0 && n < static_cast<size_t>(t->min_length)) ||
            (t->max_length >= 0 && n > static_cast<size_t>(t->max_length)))
            return facet_failure(ctx, MGMT_BIND_CONSTRAINT, t, secret, value.text, source, line);
    }
    // An answer other than 1 refuses the text, so a pattern that could not be evaluated to a match
    // counts as a failure and not as a pass.
    if (t->pattern != nullptr && pattern_match(t->pattern, value.text) != 1)
        return facet_failure(ctx, MGMT_BIND_PATTERN, t, secret, value.text, source, line);
    return 0;
}

// `text` may be null (no text), which the facets see as "". `chars` is the
// count of characters when known (SIZE_MAX: counted when needed).
// Whether every level of `t` admits the text: the common answer, in one
// pass without the error path's recursion or its secrecy test.
bool text_admitted(const simple_type *t, checked_text &value) {
    // Walks from the restriction towards its base, the opposite of check_text_facets. The order
    // does not matter for a plain yes or no, but both functions must apply the same tests: a text
    // refused here and accepted there would pass without an error.
    for (; t != nullptr; t = t->base) {
        if (t->min_length >= 0 || t->max_length >= 0) {
            size_t n = value.characters();
            if ((t->min_length >= 0 && n < static_cast<size_t>(t->min_length)) ||
                (t->max_length >= 0 && n > static_cast<size_t>(t->max_length)))
                return false;
        }
        if (t->pattern != nullptr && pattern_match(t->pattern, value.text) != 1) return false;
    }
    return true;
}

// Two steps: text_admitted settles the usual case, and only a refused text takes the recursive
// walk that finds which level to blame. A null `t` has no facets and admits everything. A null
// text is tested as "" with 0 characters, so a min_length of 1 refuses it.
int check_text(mgmt_binding_ctx *ctx, const simple_type *t, const char *text, size_t bytes, const char *source,
               uint32_t line, size_t chars = SIZE_MAX) {
    if (t == nullptr) return 0;
    checked_text value{text ? text : "", text ? bytes : 0, text ? chars : 0};
    if (text_admitted(t, value)) return 0;
    return check_text_facets(ctx, t, value, is_secret(t), source, line);
}

int check_integer_facets(mgmt_binding_ctx *ctx, const simple_type *t, bool is_signed, int64_t sv, uint64_t uv,
                         bool secret, const char *source, uint32_t line) {
    if (t == nullptr) return 0;
    // As with texts, the base speaks first, so the error names the innermost level that refuses
    // the value. The caller passes both `sv` and `uv`, and `is_signed` says which of them holds
    // the number.
    if (int r = check_integer_facets(ctx, t->base, is_signed, sv, uv, secret, source, line)) return r;
    if (t->ranges != nullptr) {
        int32_t v = is_signed ? static_cast<int32_t>(sv) : static_cast<int32_t>(uv);
        if (range_check(t->ranges, v) != 0) {
            // This status has no facet name among its parameters. For a secret value there is thus
            // nothing to pass at all, while facet_failure can still name the facet.
            if (secret) return raise(ctx, MGMT_BIND_NOT_IN_SET, source, line);
            return raise(ctx, MGMT_BIND_NOT_IN_SET, source, line, {std::to_string(v)});
        }
    }
    bool low, high;
    // The two signs are compared in their own types: -1 seen as unsigned would be the largest
    // value and would break a maximum where it should break the minimum. With bounds 1 and 4094, 0
    // sets `low` and 4095 sets `high`; the bounds themselves pass.
    if (is_signed) {
        low = t->has_min && sv < t->min_signed;
        high = t->has_max && sv > t->max_signed;
    } else {
        low = t->has_min && uv < t->min_unsigned;
        high = t->has_max && uv > t->max_unsigned;
    }
    if (low || high)
        return facet_failure(ctx, MGMT_BIND_CONSTRAINT, t, secret, is_signed ? std::to_string(sv) : std::to_string(uv),
                             source, line);
    return 0;
}

// Whether every level of `t` admits the value: the common answer, found in
// one pass without the error path's recursion.
bool integer_admitted(const simple_type *t, bool is_signed, int64_t sv, uint64_t uv) {
    // Must stay in step with check_integer_facets, which is asked only after a refusal here and
    // has to find the same fault to report it.
    for (; t != nullptr; t = t->base) {
        if (t->ranges != nullptr &&
            range_check(t->ranges, is_signed ? static_cast<int32_t>(sv) : static_cast<int32_t>(uv)) != 0)
            return false;
        const bool outside = is_signed ? (t->has_min && sv < t->min_signed) || (t->has_max && sv > t->max_signed)
                                       : (t->has_min && uv < t->min_unsigned) || (t->has_max && uv > t->max_unsigned);
        if (outside) return false;
    }
    return true;
}

int check_integer(mgmt_binding_ctx *ctx, const simple_type *t, bool is_signed, int64_t sv, uint64_t uv,
                  const char *source, uint32_t line) {
    if (integer_admitted(t, is_signed, sv, uv)) return 0;
    return check_integer_facets(ctx, t, is_signed, sv, uv, is_secret(t), source, line);
}

// ---- reading values from the tree ------------------------------------------

bool is_xml_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The answer is a view into `s`, not a copy, so it is valid only as long as the characters behind
// `s`. Input made up of blanks alone moves `b` up to the end and gives an empty view.
std::string_view trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_xml_blank(s[b])) ++b;
    while (e > b && is_xml_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// A run of blanks is remembered in `blank` and written as one space only when another character
// follows. " a \t b " is first trimmed to "a \t b" and then becomes "a b".
std::string collapsed(std::string_view s) {
    std::string out;
    bool blank = false;
    for (char c : trimmed(s)) {
        if (is_xml_blank(c)) {
            blank = true;
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

const char *local_name(xmlNodePtr node) { return reinterpret_cast<const char *>(node->name); }

// An inline group or choice has a null `element` in its descriptor and so matches no node by name.
// Only the local name is compared; the node's namespace plays no part.
bool named(xmlNodePtr node, const char *name) {
    return name != nullptr && std::strcmp(local_name(node), name) == 0;
}

// Every step through a content goes by these two, so that the children of a
// streamed root arrive while they are read.
xmlNodePtr first_child(mgmt_binding_ctx *ctx, xmlNodePtr element) {
    if (ctx->stream != nullptr && element == ctx->stream->root()) return ctx->stream->first();
    return element->children;
}

// The decoders step past an element first and read its content afterwards, as decode_member does,
// so a step must leave `node` itself usable.
xmlNodePtr after(mgmt_binding_ctx *ctx, xmlNodePtr node) {
    if (ctx->stream != nullptr && node->parent == ctx->stream->root()) return ctx->stream->next(node);
    return node->next;
}

bool has_no_content(mgmt_binding_ctx *ctx, xmlNodePtr element) { return first_child(ctx, element) == nullptr; }

// Passing over text and comments frees nothing: the caller's cursor may
// still be the first node passed over.
xmlNodePtr next_element(mgmt_binding_ctx *ctx, xmlNodePtr node) {
    // An element is answered as it stands and null stays null. Repeating the call on its own
    // result therefore does not advance; moving on takes after().
    while (node != nullptr && node->type != XML_ELEMENT_NODE)
        node = ctx->stream != nullptr && node->parent == ctx->stream->root() ? ctx->stream->peek(node) : node->next;
    return node;
}

// Passes over an unexpected element, leaving a note.
void note_skipped(mgmt_binding_ctx *ctx, xmlNodePtr element, const char *source, uint32_t line) {
    // The status raise() gives back is dropped on purpose of the contract: the note stays among
    // the error records while decoding carries on and can still end in 0.
    raise(ctx, MGMT_BIND_UNEXPECTED_ELEMENT, source, line, {local_name(element)});
}

// The end of an element whose content was read: child elements left unread
// are passed over with notes.
void skip_rest(mgmt_binding_ctx *ctx, xmlNodePtr from, const char *source, uint32_t line) {
    // Stray text between the children is passed over in silence; elements alone leave notes.
    for (xmlNodePtr n = next_element(ctx, from); n != nullptr; n = next_element(ctx, after(ctx, n)))
        note_skipped(ctx, n, source, line);
}

// The character content of a simple element; child elements are noted. A
// single text node is answered in place; other content is joined in
// `scratch`.
std::string_view element_text(mgmt_binding_ctx *ctx, xmlNodePtr element, bool *cdata, std::string &scratch,
                              const char *source, uint32_t line) {
    // The view returned points into the tree or into `scratch`, so both must outlive its use.
    // `*cdata` is set when a CDATA section is met and not cleared otherwise; the caller starts it
    // at false.
    xmlNodePtr only = first_child(ctx, element);
    if (only == nullptr) return {};
    if ((only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE) && after(ctx, only) == nullptr) {
        if (only->type == XML_CDATA_SECTION_NODE && cdata) *cdata = true;
        return only->content ? std::string_view(reinterpret_cast<const char *>(only->content)) : std::string_view();
    }
    scratch.clear();
    // Content split into several nodes is joined in document order. For "ab", a comment and "cd"
    // the result is "abcd", since the comment falls to the default case.
    for (xmlNodePtr n = only; n != nullptr; n = after(ctx, n)) {
        switch (n->type) {
        case XML_CDATA_SECTION_NODE:
            if (cdata) *cdata = true;
            [[fallthrough]];
        case XML_TEXT_NODE:
            if (n->content) scratch += reinterpret_cast<const char *>(n->content);
            break;
        case XML_ENTITY_REF_NODE: {
            // libxml2 hands out a new string here, which has to go back through xmlFree; the
            // content is copied into `scratch` first.
            xmlChar *content = xmlNodeGetContent(n);
            if (content) scratch += reinterpret_cast<const char *>(content);
            xmlFree(content);
            break;
        }
        case XML_ELEMENT_NODE:
            note_skipped(ctx, n, source, line);
            break;
        default:
            break;
        }
    }
    return scratch;
}

// Decimal integer of `width` bytes: blanks around, one sign.
int parse_integer(std::string_view raw, uint8_t width, bool is_signed, int64_t *sv, uint64_t *uv) {
    // Reads at most one sign and then digits, and fills `*sv` or `*uv` according to `is_signed`.
    // On failure neither is written. Input that is empty or blank has a status of its own, apart
    // from input with a wrong character.
    std::string_view s = trimmed(raw);
    if (s.empty()) return MGMT_BIND_EMPTY_VALUE;
    size_t i = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        // The sign itself is refused for an unsigned type, so even "-0" is a bad character. A
        // leading "+" is accepted for both kinds.
        if (negative && !is_signed) return MGMT_BIND_BAD_CHARACTER;
        i = 1;
    }
    // A sign with no digit after it would otherwise pass the loop untouched and come out as 0.
    if (i == s.size()) return MGMT_BIND_BAD_CHARACTER;
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return MGMT_BIND_BAD_CHARACTER;
        unsigned digit = static_cast<unsigned>(s[i] - '0');
        // The test comes before the multiplication, which would wrap round. At 1844674407370955161
        // a next digit 5 still fits and gives 18446744073709551615, while a 6 sets `overflow`. The
        // loop goes on after that, so a letter further along is reported as a bad character rather
        // than as a number too big.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) overflow = true;
        else magnitude = magnitude * 10 + digit;
    }
    unsigned bits = width * 8u;
    if (is_signed) {
        // The negative side reaches one further than the positive. With width 1 the limit is 127,
        // or 128 after a minus, so "-128" is accepted and "128" is too big. The magnitude is
        // negated as an unsigned number, because the lowest value has no positive counterpart of
        // the signed type.
        uint64_t limit = (uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
        if (overflow || magnitude > limit) return MGMT_BIND_TOO_BIG;
        *sv = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    } else {
        // A shift by 64 is undefined for a 64-bit number, so the full width takes its limit from
        // numeric_limits. Width 2 gives 65535.
        uint64_t limit = bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bits) - 1;
        if (overflow || magnitude > limit) return MGMT_BIND_TOO_BIG;
        *uv = magnitude;
    }
    return 0;
}

int parse_boolean(std::string_view raw, uint8_t *value) {
    // Blanks around the word are allowed but its case matters: " true " is 1, while "True" is an
    // invalid value and leaves `*value` alone.
    std::string_view s = trimmed(raw);
    if (s.empty()) return MGMT_BIND_EMPTY_VALUE;
    if (s == "true" || s == "1") *value = 1;
    else if (s == "false" || s == "0") *value = 0;
    else return MGMT_BIND_INVALID_VALUE;
    return 0;
}

// ---- decoding --------------------------------------------------------------

struct place {
    const char *source;
    uint32_t line;
};

// With a member, the line is that of the member's declaration; without one, it is that of the
// record type. A null holder falls back to this engine's own name.
place where(const record_type *holder, const member *m) {
    return {holder ? holder->source : kEngine, m ? m->source_line : (holder ? holder->source_line : 0)};
}

// A list or array holding `count` items where its bounds allow another count.
int count_error(mgmt_binding_ctx *ctx, const member &m, place p, uint32_t count) {
    // Serves both directions: decoding counts the items it read, encoding the items the record
    // holds. The number shown is the actual count, not the bound it broke.
    return raise(ctx, MGMT_BIND_CONSTRAINT, p.source, p.line, {m.count_name ? m.count_name : "", std::to_string(count)});
}

int decode_element(mgmt_binding_ctx *ctx, const record_type *type, void *record, xmlNodePtr element);
// `cursor` is shared with the caller and moves past what was read, so that the enclosing decoder
// continues where the content ended. `inline_group` allows a sequence to leave an element that is
// not its own to that decoder, and `optional` lets a choice end without an alternative.
int decode_content(mgmt_binding_ctx *ctx, const record_type *type, void *record, xmlNodePtr &cursor,
                   bool inline_group, bool optional);

// A simple value of `t` (kind from the member or the named type) into `field`.
int decode_simple(mgmt_binding_ctx *ctx, value_kind kind, const simple_type *t, void *field,
                  xmlNodePtr element, place p) {
    bool cdata = false;
    std::string scratch;
    std::string_view text = element_text(ctx, element, &cdata, scratch, p.source, p.line);
    const simple_type *inner = innermost(t);
    switch (kind) {
    case value_kind::text: {
        // Pure ASCII is well-formed UTF-8 and has as many characters as bytes. It therefore skips
        // the UTF-8 test here and hands its size to check_text as the ready character count.
        const bool ascii = is_ascii(text.data(), text.size());
        long bad = ascii ? -1 : utf8_invalid_index(text.data(), text.size());
        if (bad >= 0) return raise(ctx, MGMT_BIND_INVALID_UTF8, p.source, p.line, {std::to_string(bad)});
        std::string collapsed_text;
        // One level that asks for collapsing is enough, wherever it stands in the chain, and a
        // second pass would change nothing. `text` then points into `collapsed_text`, which is why
        // that string is declared outside the loop.
        for (const simple_type *s = t; s != nullptr; s = s->base)
            if (s->collapse) {
                collapsed_text = collapsed(text);
                text = collapsed_text;
                break;
            }
        // The value read stays in the field even when a facet refuses it.
        auto *value = static_cast<mgmt_text *>(field);
        value->cdata = cdata ? 1 : 0;
        value->text = heap_text(ctx, text.data(), text.size());
        if (value->text == nullptr) return raise(ctx, MGMT_BIND_NO_MEMORY, p.source, p.line);
        return check_text(ctx, t, value->text, text.size(), p.source, p.line, ascii ? text.size() : SIZE_MAX);
    }
    case value_kind::integer: {
        // Without a type to give width and sign, the field is taken as a signed integer of 4
        // bytes. encode_simple makes the same assumption, and the two must agree on the field's
        // layout.
        uint8_t width = inner ? inner->width : 4;
        bool is_signed = inner ? inner->is_signed : true;
        int64_t sv = 0;
        uint64_t uv = 0;
        if (int r = parse_integer(text, width, is_signed, &sv, &uv)) return raise(ctx, r, p.source, p.line);
        // Stored before the facets are tested, so a number out of bounds stays readable in the
        // field after the failure. Text that is no number, or too wide for the field, fails
        // earlier and leaves the field as it was.
        if (is_signed) store_signed(field, width, sv);
        else store_unsigned(field, width, uv);
        return check_integer(ctx, t, is_signed, sv, uv, p.source, p.line);
    }
    case value_kind::boolean: {
        uint8_t v = 0;
        if (int r = parse_boolean(text, &v)) return raise(ctx, r, p.source, p.line);
        *static_cast<uint8_t *>(field) = v;
        return 0;
    }
    case value_kind::enumeration: {
        uint16_t v = 0;
        const enum_table *table = enum_table_of(t);
        // The token is compared as it was read, without the trimming that integers and booleans
        // get. A type without a table in its chain refuses every token.
        if (table == nullptr || enum_from_text(table, text.data(), static_cast<int>(text.size()), &v) != 0) {
            // This status shows the offending text itself, so a secret type must raise it without
            // parameters.
            if (is_secret(t)) return raise(ctx, MGMT_BIND_NOT_IN_SET, p.source, p.line);
            return raise(ctx, MGMT_BIND_NOT_IN_SET, p.source, p.line, {std::string(text)});
        }
        *static_cast<uint16_t *>(field) = v;
        return 0;
    }
    default:
        return raise(ctx, MGMT_BIND_INVALID_PARAMETER, p.source, p.line);
    }
}

// The whole content of an xs:anyType element, kept as markup.
int decode_any(mgmt_binding_ctx *ctx, mgmt_any *value, xmlNodePtr element, place p) {
    for (xmlAttrPtr a = element->properties; a != nullptr; a = a->next) {
        auto *pair = static_cast<mgmt_any_attr *>(ctx->heap.allocate(sizeof(mgmt_any_attr)));
        // libxml2 allocates this string and may answer null for an attribute with no value; it is
        // kept as "". It is freed on the failure path as well, before the return.
        xmlChar *v = xmlNodeListGetString(element->doc, a->children, 1);
        if (pair == nullptr) {
            xmlFree(v);
            return raise(ctx, MGMT_BIND_NO_MEMORY, p.source, p.line);
        }
        pair->name = heap_text(ctx, reinterpret_cast<const char *>(a->name));
        pair->value = heap_text(ctx, v ? reinterpret_cast<const char *>(v) : "");
        xmlFree(v);
        list_append(ctx, &value->attrs, pair);
    }
    // Text, elements and comments among the children are written one after another into one
    // string, which is then copied to the heap. An element without children yields "" and not a
    // null text.
    std::string markup;
    for (xmlNodePtr n = first_child(ctx, element); n != nullptr; n = after(ctx, n))
        if (!node_dump_append(element->doc, n, markup)) return raise(ctx, MGMT_BIND_NO_MEMORY, p.source, p.line);
    value->value.cdata = 0;
    value->value.text = heap_text(ctx, markup);
    return value->value.text ? 0 : raise(ctx, MGMT_BIND_NO_MEMORY, p.source, p.line);
}

// A record item is written whole by its initialiser; other items are cleared.
void *new_item(mgmt_binding_ctx *ctx, const member &m) {
    if (m.kind == value_kind::record) return ctx->heap.allocate_uninitialised(value_size(m));
    return ctx->heap.allocate(value_size(m));
}

// True when an empty element of `type` cannot be a whole record of it.
bool needs_content(const record_type *type) {
    const type_index &ix = index_of(type);
    // A choice is judged as a whole, by whether it may be empty; other contents are judged by
    // their count of required members.
    if (type->content == content_kind::choice) return !ix.may_be_empty;
    return ix.required_total > 0;
}

// One value of member `m` (a single member or one item) from `element`.
int decode_value(mgmt_binding_ctx *ctx, const record_type *holder, const member &m, void *field,
                 xmlNodePtr element) {
    place p = where(holder, &m);
    // An empty element takes the member's default, if store_default has one to give, and is
    // finished: its text is neither parsed nor tested against facets. For other empty elements the
    // switch below decides whether emptiness is acceptable.
    if (has_no_content(ctx, element) && store_default(m, field)) return 0;
    switch (m.kind) {
    case value_kind::record:
        // Only a record that needs no member may stand empty: one with a
        // required member goes to its decoder, which refuses it, since
        // what decodes must encode.
        if (has_no_content(ctx, element) && (holder->flags & FLAG_EMPTY_FOREIGN_RECORD_PRESENCE_ONLY) &&
            m.record->source != nullptr && holder->source != nullptr &&
            std::strcmp(m.record->source, holder->source) != 0 && !needs_content(m.record))
            return 0;
        return pass(ctx, decode_element(ctx, m.record, field, element), p.source, p.line);
    case value_kind::any:
        return decode_any(ctx, static_cast<mgmt_any *>(field), element, p);
    default:
        return decode_simple(ctx, m.kind, m.simple, field, element, p);
    }
}

// Items of a repeated member: `first` and every directly following element
// of the same name.
int decode_items(mgmt_binding_ctx *ctx, const record_type *holder, const member &m, void *record,
                 xmlNodePtr first, xmlNodePtr &cursor) {
    place p = where(holder, &m);
    void *field = at(record, m.offset);
    uint32_t count = 0;
    xmlNodePtr element = first;
    while (element != nullptr && named(element, m.element)) {
        // Take a maximum of 2 and three items. With `drop` the third is passed over and the result
        // is 2 items; with `stop` the third stays at `cursor` for the enclosing decoder; with
        // `fail` the call ends in MGMT_BIND_ARRAY_FULL. A max_occurs of 0 is unbounded and makes
        // `full` false throughout.
        bool full = m.max_occurs != 0 && count >= m.max_occurs;
        if (full && m.overflow == overflow_rule::stop) break;
        if (full && m.overflow == overflow_rule::fail) return raise(ctx, MGMT_BIND_ARRAY_FULL, p.source, p.line);
        // Moved only after the `stop` and `fail` tests, so that an item left for the enclosing
        // decoder has not been stepped over.
        cursor = after(ctx, element);
        if (full && (holder->flags & FLAG_DROPPED_ITEMS_NOTED))
            skip_rest(ctx, first_child(ctx, element), p.source, p.line);
        if (!full) {
            void *item;
            if (m.shape == member_shape::array) {
                // Items of an array lie inside the record. With elem[0] at offset 4 and items of 8
                // bytes, the third item, at count 2, starts 20 bytes into the member.
                item = at(field, m.array_elem_offset + count * m.item_size);
            } else {
                item = new_item(ctx, m);
                if (item == nullptr) return raise(ctx, MGMT_BIND_NO_MEMORY, p.source, p.line);
            }
            // Has to come before decoding: new_item leaves a record's memory unwritten, and
            // decoding fills in only what the document holds.
            if (m.kind == value_kind::record)
                if (int r = record_init(ctx, m.record, item)) return pass(ctx, r, p.source, p.line);
            if (int r = decode_value(ctx, holder, m, item, element)) return pass(ctx, r, p.source, p.line);
            // The array's own counter grows after the item was decoded, so a failure in the third
            // item leaves it at 2. For a list, list_append answers the unchanged count when it
            // could not append, which is how a lack of memory shows here.
            if (m.shape == member_shape::array) {
                *static_cast<uint32_t *>(field) = count + 1;
            } else if (list_append(ctx, field, item) == static_cast<int>(count)) {
                return raise(ctx, MGMT_BIND_NO_MEMORY, p.source, p.line);
            }
            ++count;
        }
        // Only elements of the same name in direct succession belong together, with blanks and
        // comments allowed between them. In the order a, a, b, a this ends after two items, and
        // the last a is left to the caller.
        element = next_element(ctx, cursor);
    }
    if (count < m.min_occurs) return count_error(ctx, m, p, count);
    return 0;
}

// Decodes member `m` of `record` starting at `element`.
int decode_member(mgmt_binding_ctx *ctx, const record_type *type, const member &m, void *record,
                  xmlNodePtr element, xmlNodePtr &cursor) {
    place p = where(type, &m);
    if (m.shape != member_shape::single) {
        // The cursor is moved by decode_items, item by item; the presence bit is set once the
        // whole run has been accepted.
        if (int r = decode_items(ctx, type, m, record, element, cursor)) return pass(ctx, r, p.source, p.line);
        set_presence(type, record, m.presence_bit);
        return 0;
    }
    if (m.element == nullptr) {
        // An inline choice or group reads its elements from the holder's.
        void *field = at(record, m.offset);
        bool optional = m.optional || index_of(m.record).may_be_empty;
        if (int r = decode_content(ctx, m.record, field, cursor, true, optional)) return pass(ctx, r, p.source, p.line);
        // A choice that found none of its alternatives keeps tag 0 and succeeds if it is optional.
        // Its presence bit must then stay clear; a sequence or another group counts as present
        // once it has decoded.
        bool taken = m.record->content != content_kind::choice ||
                     *reinterpret_cast<const uint16_t *>(at(field, static_cast<uint32_t>(m.record->tag_offset))) != 0;
        if (taken) set_presence(type, record, m.presence_bit);
        return 0;
    }
    // The cursor passes the element before its content is read, so it is already at the next
    // sibling when the value fails or succeeds. The presence bit waits for success.
    cursor = after(ctx, element);
    if (int r = decode_value(ctx, type, m, at(record, m.offset), element)) return pass(ctx, r, p.source, p.line);
    set_presence(type, record, m.presence_bit);
    return 0;
}

const uint16_t *members_starting(mgmt_binding_ctx *ctx, const type_index &ix, const char *name, uint16_t *n) {
    // Number 0 marks a decode whose names may be freed along the way. The memo compares names by
    // address, so it has to be bypassed then, and the index is asked directly.
    if (ctx->decode_number == 0) return ix.starting(name, n);
    // Dictionary names lie a few bytes apart: a multiplication spreads them.
    const uint64_t key = (reinterpret_cast<uintptr_t>(name) ^ reinterpret_cast<uintptr_t>(&ix) << 1) *
                         0x9E3779B97F4A7C15ull;
    // The top 8 bits of the key pick one of 256 slots. Two names that fall into the same slot
    // simply overwrite each other, which costs a new lookup and not a wrong answer.
    mgmt_binding_ctx::start_memo &memo = ctx->starts[key >> 56];
    // All three parts must agree. The decode number matters because an address from an earlier
    // decode may by now hold another name; the index matters because the same name can start
    // different members in different types.
    if (memo.decode != ctx->decode_number || memo.name != name || memo.index != &ix) {
        memo.members = ix.starting(name, &memo.n);
        memo.index = &ix;
        memo.name = name;
        memo.decode = ctx->decode_number;
    }
    *n = memo.n;
    return memo.members;
}

// The first member at or after `from` that `element` starts, or -1.
int first_starting(mgmt_binding_ctx *ctx, const type_index &ix, xmlNodePtr element, int from) {
    uint16_t n = 0;
    // The loop takes the first position that is large enough, so it relies on the index listing
    // positions in ascending order. With members 1 and 4 for a name and `from` at 2, the answer is
    // 4.
    const uint16_t *members = members_starting(ctx, ix, local_name(element), &n);
    for (uint16_t i = 0; i < n; ++i)
        if (members[i] >= from) return members[i];
    return -1;
}

int decode_sequence(mgmt_binding_ctx *ctx, const record_type *type, void *record, xmlNodePtr &cursor,
                    bool inline_group) {
    // `position` is the first member that may still be read, and it only grows. Take a optional, b
    // required, c optional. If c arrives first, b is due at 1 and c is found at 2, so c is noted
    // and passed over, or fails under FLAG_MISPLACED_REQUIRED_FAILS. When b arrives, `position`
    // becomes 2 and c is welcome.
    const type_index &ix = index_of(type);
    const int count = type->member_count;
    const int last_required = ix.last_required;
    place p = where(type, nullptr);

    if (count == 1 && (type->flags & FLAG_SINGLE_MEMBER_LAST_WINS) &&
        type->members[0].shape == member_shape::single && type->members[0].element != nullptr) {
        const member &m = type->members[0];
        bool seen = false;
        // Repeated occurrences are decoded into the same field, so the last one stands. Elements
        // of other names leave notes and do not end the loop.
        for (xmlNodePtr e = next_element(ctx, cursor); e != nullptr; e = next_element(ctx, cursor)) {
            if (named(e, m.element)) {
                if (int r = decode_member(ctx, type, m, record, e, cursor)) return r;
                seen = true;
            } else {
                cursor = after(ctx, e);
                note_skipped(ctx, e, p.source, p.line);
            }
        }
        // Absent, a required member fails as in every other sequence.
        if (!seen && ix.required[0]) return raise(ctx, MGMT_BIND_MISSING_REQUIRED, p.source, p.line);
        return 0;
    }

    int position = 0;
    while (position < count) {
        xmlNodePtr element = next_element(ctx, cursor);
        if (element == nullptr) {
            // The content has ended while the last required member is still ahead, so at least
            // that one is missing. Beyond it, what remains is optional.
            if (position <= last_required) return raise(ctx, MGMT_BIND_MISSING_REQUIRED, p.source, p.line);
            break;
        }
        // Members are passed over up to the one the element starts; a
        // required member before it is due instead.
        const int due = ix.next_required[position];
        int found = first_starting(ctx, ix, element, position);
        const bool required_due = due < count && (found < 0 || found > due);
        if (required_due) found = -1;
        if (found < 0 && required_due && (type->flags & FLAG_MISPLACED_REQUIRED_FAILS))
            return raise(ctx, MGMT_BIND_MISSING_REQUIRED, p.source, p.line);
        if (found >= 0) {
            if (type->members[found].element == nullptr) cursor = element;  // the group reads it again
            if (int r = decode_member(ctx, type, type->members[found], record, element, cursor)) return r;
            position = found + 1;
            continue;
        }
        // Inside an inline group, an unknown element may belong to the holder once the group's
        // required members are done. Before that point it is treated as a stray and noted, as it
        // is in a sequence that has an element of its own.
        if (inline_group && position > last_required) break;  // the enclosing decoder's element
        cursor = after(ctx, element);
        note_skipped(ctx, element, p.source, p.line);
    }
    return 0;
}

int decode_all(mgmt_binding_ctx *ctx, const record_type *type, void *record, xmlNodePtr &cursor) {
    const type_index &ix = index_of(type);
    const int count = type->member_count;
    // The order array records in which sequence the members stood in the document. encode_content
    // follows it, so a decoded record is written back in the order it was read.
    auto *order = reinterpret_cast<uint8_t *>(at(record, static_cast<uint32_t>(type->order_offset)));
    // Positions are kept in single bytes, so 256 flags cover the range they can name; only the
    // first `count` of them are cleared and used.
    bool seen_member[256];
    std::memset(seen_member, 0, static_cast<size_t>(count));
    int seen = 0, required_found = 0;
    place p = where(type, nullptr);
    for (xmlNodePtr element = next_element(ctx, cursor); element != nullptr; element = next_element(ctx, cursor)) {
        int found = first_starting(ctx, ix, element, 0);
        if (found < 0) {
            cursor = after(ctx, element);
            note_skipped(ctx, element, p.source, p.line);
            continue;
        }
        if (seen_member[found]) {
            // The status depends on how far the group has come. With three members, a repeated one
            // is a duplicate while another is still unseen, and an unexpected element once all
            // three have been read.
            if (seen < count) return raise(ctx, MGMT_BIND_DUPLICATE, p.source, p.line);
            return raise(ctx, MGMT_BIND_UNEXPECTED_ELEMENT, p.source, p.line, {local_name(element)});
        }
        if (int r = decode_member(ctx, type, type->members[found], record, element, cursor)) return r;
        seen_member[found] = true;
        order[seen++] = static_cast<uint8_t>(found);
        if (ix.required[found]) ++required_found;
    }
    // What decodes must encode: a missing required member fails here as in a sequence.
    if (required_found < ix.required_total) return raise(ctx, MGMT_BIND_MISSING_REQUIRED, p.source, p.line);
    // encode_content reads `count` entries, so the array must be filled to the end. If members 2
    // and 0 of three were read, it becomes 2, 0, 1, and member 1 is then skipped by its presence
    // bit when it has one.
    for (int i = 0; i < count; ++i)
        if (!seen_member[i]) order[seen++] = static_cast<uint8_t>(i);
    return 0;
}

int decode_choice(mgmt_binding_ctx *ctx, const record_type *type, void *record, xmlNodePtr &cursor,
                  bool optional) {
    const type_index &ix = index_of(type);
    // The tag is the alternative's position plus one, with 0 for none taken. It is cleared first
    // and set after the alternative decoded, so a failed decode leaves 0.
    auto *tag = reinterpret_cast<uint16_t *>(at(record, static_cast<uint32_t>(type->tag_offset)));
    *tag = 0;
    place p = where(type, nullptr);
    for (xmlNodePtr element = next_element(ctx, cursor); element != nullptr; element = next_element(ctx, cursor)) {
        const int k = first_starting(ctx, ix, element, 0);
        if (k >= 0) {
            const member &m = type->members[k];
            // An inline alternative is read from the cursor onwards, which may still stand at text
            // before the element; it is set to the element that selected the alternative.
            if (m.element == nullptr) cursor = element;
            // The record of an alternative is initialised here, once it is known to be the one
            // taken and before anything is decoded into it.
            if (m.kind == value_kind::record && m.shape == member_shape::single)
                if (int r = record_init(ctx, m.record, at(record, m.offset))) return pass(ctx, r, p.source, p.line);
            if (int r = decode_member(ctx, type, m, record, element, cursor)) return r;
            *tag = static_cast<uint16_t>(k + 1);
            return 0;
        }
        if (optional) return 0;  // strict: the element stays for the holder
        // A choice that must be made goes on looking: unknown elements are noted until an
        // alternative appears or the content ends, which is then MGMT_BIND_INVALID_CHOICE.
        cursor = after(ctx, element);
        note_skipped(ctx, element, p.source, p.line);
    }
    if (optional) return 0;
    return raise(ctx, MGMT_BIND_INVALID_CHOICE, p.source, p.line);
}

int decode_content(mgmt_binding_ctx *ctx, const record_type *type, void *record, xmlNodePtr &cursor,
                   bool inline_group, bool optional) {
    switch (type->content) {
    case content_kind::sequence: return decode_sequence(ctx, type, record, cursor, inline_group);
    case content_kind::all: return decode_all(ctx, type, record, cursor);
    case content_kind::choice:
        // A choice may stay untaken either because its holder says so or because the index finds
        // that it may be empty by itself.
        return decode_choice(ctx, type, record, cursor, optional || index_of(type).may_be_empty);
    case content_kind::list: {
        const member &m = type->members[0];
        auto *list = reinterpret_cast<mgmt_list *>(at(record, m.offset));
        *list = mgmt_list{};
        // The items have to begin at the first element. If another element stands there, no item
        // is read: that is an error when min_occurs asks for one, and otherwise the rest of the
        // content is left to skip_rest.
        xmlNodePtr element = next_element(ctx, cursor);
        if (element != nullptr && named(element, m.element))
            return decode_items(ctx, type, m, record, element, cursor);
        if (m.min_occurs > 0) return count_error(ctx, m, place{type->source, m.source_line}, 0);
        return 0;
    }
    case content_kind::empty:
        return 0;
    }
    return 0;
}

int read_namespaces(mgmt_binding_ctx *ctx, const record_type *type, void *record, xmlNodePtr element) {
    if (type->ns_offset < 0) return 0;
    auto *list = reinterpret_cast<mgmt_list *>(at(record, static_cast<uint32_t>(type->ns_offset)));
    // Only declarations made on this very element are kept, not those inherited from its
    // ancestors. The default namespace has no prefix in libxml2 and is stored with "".
    for (xmlNsPtr ns = element->nsDef; ns != nullptr; ns = ns->next) {
        auto *pair = static_cast<mgmt_ns_attr *>(ctx->heap.allocate(sizeof(mgmt_ns_attr)));
        if (pair == nullptr) return raise(ctx, MGMT_BIND_NO_MEMORY, type->source, type->source_line);
        pair->prefix = heap_text(ctx, ns->prefix ? reinterpret_cast<const char *>(ns->prefix) : "");
        pair->uri = heap_text(ctx, ns->href ? reinterpret_cast<const char *>(ns->href) : "");
        list_append(ctx, list, pair);
    }
    return 0;
}

int decode_element(mgmt_binding_ctx *ctx, const record_type *type, void *record, xmlNodePtr element) {
    if (int r = read_namespaces(ctx, type, record, element)) return r;
    if (type->content == content_kind::empty) {
        // The children are passed twice (here and by the content).
        if (ctx->stream != nullptr && element == ctx->stream->root()) ctx->stream->keep();
        const bool children_fail = (type->flags & FLAG_CONTENT_IN_EMPTY_FAILS) != 0;
        // Blank text is tolerated in an empty type and other text is refused. A child element is
        // refused only under the flag; without it, the child is left for skip_rest at the end,
        // which notes it.
        for (xmlNodePtr n = first_child(ctx, element); n != nullptr; n = after(ctx, n))
            if (((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) &&
                 !trimmed(reinterpret_cast<const char *>(n->content ? n->content : BAD_CAST "")).empty()) ||
                (children_fail && n->type == XML_ELEMENT_NODE))
                return raise(ctx, MGMT_BIND_BAD_CHARACTER, type->source, type->source_line);
    }
    // decode_content moves `cursor` past what it used, and skip_rest starts from there, so
    // leftover elements are noted once and in one place.
    xmlNodePtr cursor = first_child(ctx, element);
    if (int r = decode_content(ctx, type, record, cursor, false, false)) return pass(ctx, r, type->source, type->source_line);
    skip_rest(ctx, cursor, type->source, type->source_line);
    return 0;
}

// ---- encoding --------------------------------------------------------------

// An element name with its length, counted once.
struct name_ref {
    const char *text;
    size_t length;
};

// A null name is allowed and gets length 0; encode_element takes it as a request to write the
// content without tags.
name_ref name_of(const char *element) { return {element, element ? std::strlen(element) : 0}; }

// `inherited`: the flags of the holder of an inline group, which apply to it.
int encode_content(mgmt_binding_ctx *ctx, const record_type *type, const void *record, bool optional,
                   uint32_t inherited = 0);
int encode_element(mgmt_binding_ctx *ctx, const record_type *type, const void *record, name_ref element);

int encode_text(mgmt_binding_ctx *ctx, const simple_type *t, const mgmt_text *value, name_ref element, place p) {
    const char *text = value->text;
    const size_t bytes = text != nullptr ? std::strlen(text) : 0;
    // One scan answers three questions: whether the text is ASCII, whether it holds characters XML
    // forbids, and whether it holds reserved ones. A null text has none of these and is tested and
    // written with 0 bytes.
    const unsigned kind = text != nullptr ? text_kind(text, bytes) : 0;
    const bool ascii = text != nullptr && (kind & TEXT_NOT_ASCII) == 0;
    if (text != nullptr && !ascii) {
        long bad = utf8_invalid_index(text, bytes);
        if (bad >= 0) return raise(ctx, MGMT_BIND_INVALID_UTF8, p.source, p.line, {std::to_string(bad)});
    }
    // What no XML document can hold is refused, never written.
    if (kind & TEXT_FORBIDDEN)
        return raise(ctx, MGMT_BIND_BAD_CHARACTER, p.source, p.line, {std::to_string(xml_forbidden_index(text))});
    // The facets come after the UTF-8 and character tests, so counting and pattern matching work
    // on well-formed text. Nothing has been written at this point, and a refused value leaves no
    // element behind.
    if (int r = check_text(ctx, t, text, bytes, p.source, p.line, ascii ? bytes : SIZE_MAX)) return r;
    writer_simple(ctx->writer, element.text, element.length, text, bytes, value->cdata != 0,
                  (kind & TEXT_RESERVED) == 0);
    return 0;
}

// Decimal digits of `v` at the end of `buffer`; answers the first digit.
char *decimal(uint64_t v, bool negative, char *end) {
    *end = '\0';
    // Digits are produced from the last to the first, moving back from `end`: 407 writes 7, 0, 4.
    // The loop body runs before its test, so 0 gives "0" and not an empty text. The caller gets
    // the length as the distance from the answer to `end`.
    char *p = end;
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) *--p = '-';
    return p;
}

int encode_simple(mgmt_binding_ctx *ctx, value_kind kind, const simple_type *t, const void *field,
                  name_ref element, place p) {
    switch (kind) {
    case value_kind::text:
        return encode_text(ctx, t, static_cast<const mgmt_text *>(field), element, p);
    case value_kind::integer: {
        const simple_type *inner = innermost(t);
        uint8_t width = inner ? inner->width : 4;
        bool is_signed = inner ? inner->is_signed : true;
        int64_t sv = is_signed ? load_signed(field, width) : 0;
        uint64_t uv = is_signed ? 0 : load_unsigned(field, width);
        if (int r = check_integer(ctx, t, is_signed, sv, uv, p.source, p.line)) return r;
        // Large enough for the longest 64-bit number: 20 digits, a sign and the terminating zero
        // make 22.
        char buffer[24];
        char *end = buffer + sizeof buffer - 1;
        // The magnitude is taken in unsigned arithmetic, since negating the lowest signed value
        // would overflow. For -5, 0 - (2^64 - 5) wraps to 5, and the sign is passed separately.
        const char *text = is_signed ? decimal(sv < 0 ? 0 - static_cast<uint64_t>(sv) : static_cast<uint64_t>(sv),
                                               sv < 0, end)
                                     : decimal(uv, false, end);
        writer_simple(ctx->writer, element.text, element.length, text, static_cast<size_t>(end - text), false, true);
        return 0;
    }
    case value_kind::boolean: {
        // A byte other than 0 counts as true, so the output is one of two words even when the
        // field holds, say, 2.
        const bool on = *static_cast<const uint8_t *>(field) != 0;
        writer_simple(ctx->writer, element.text, element.length, on ? "true" : "false", on ? 4 : 5, false, true);
        return 0;
    }
    case value_kind::enumeration: {
        const enum_table *table = enum_table_of(t);
        const uint16_t value = *static_cast<const uint16_t *>(field);
        if (table == nullptr || value >= table->count) {
            writer_simple(ctx->writer, element.text, element.length, enum_to_text(table, value), false);
        } else {
            // Rows are sorted by token, so the row at index `value` holds some other token but
            // tells where the right one is. With "down" as value 1 in row 0 and "up" as value 0 in
            // row 1, value 0 looks in row 0, finds row_of_value 1 and writes "up".
            const enum_row &row = table->rows[table->rows[value].row_of_value];
            writer_simple(ctx->writer, element.text, element.length, row.token, row.length, false);
        }
        return 0;
    }
    default:
        return raise(ctx, MGMT_BIND_INVALID_PARAMETER, p.source, p.line);
    }
}

// Markup held by an xs:anyType element is written back only when it is a
// well-formed fragment, so that no stored text can change the structure of
// the output.
bool well_formed_fragment(const char *markup) {
    // The wrapper lets a fragment hold plain text, several elements or nothing and still parse as
    // one document. It also exposes markup that breaks out: "</a><a>" would leave two roots, which
    // is not well-formed and is refused.
    std::string wrapped = std::string("<a>") + (markup ? markup : "") + "</a>";
    xmlDocPtr doc = parse_quietly(wrapped.data(), static_cast<int>(wrapped.size()), 0, nullptr);
    if (doc == nullptr) return false;
    xmlFreeDoc(doc);
    return true;
}

int encode_any(mgmt_binding_ctx *ctx, const mgmt_any *value, name_ref element, place p) {
    if (!well_formed_fragment(value->value.text)) return raise(ctx, MGMT_BIND_INVALID_PARAMETER, p.source, p.line);
    writer_start(ctx->writer, element.text, element.length);
    for (const mgmt_list_node *n = value->attrs.head; n != nullptr; n = n->next) {
        const auto *pair = static_cast<const mgmt_any_attr *>(n->data);
        // xmlValidateName answers 0 for a valid name; the second argument 0 allows no blanks
        // around it. Names are checked because they go into the start tag as markup, where a blank
        // or a quote would change its structure.
        if (pair == nullptr || pair->name == nullptr || xmlValidateName(BAD_CAST pair->name, 0) != 0)
            return raise(ctx, MGMT_BIND_INVALID_PARAMETER, p.source, p.line);
        writer_attribute(ctx->writer, pair->name, pair->value ? pair->value : "");
    }
    if (value->value.text != nullptr && *value->value.text != '\0')
        writer_raw(ctx->writer, value->value.text);
    writer_end(ctx->writer, element.text, element.length);
    return 0;
}

int encode_value(mgmt_binding_ctx *ctx, const record_type *holder, const member &m, const void *field,
                 name_ref element) {
    place p = where(holder, &m);
    switch (m.kind) {
    case value_kind::record:
        return pass(ctx, encode_element(ctx, m.record, field, element), p.source, p.line);
    case value_kind::any:
        return encode_any(ctx, static_cast<const mgmt_any *>(field), element, p);
    default:
        return encode_simple(ctx, m.kind, m.simple, field, element, p);
    }
}

int encode_member(mgmt_binding_ctx *ctx, const record_type *type, const member &m, const void *record) {
    place p = where(type, &m);
    const void *field = at(record, m.offset);
    // The member's position is found from its address, so `m` must be a reference into
    // type->members and not a copy of an entry.
    const name_ref element{m.element, index_of(type).element_length[static_cast<size_t>(&m - type->members)]};
    if (m.shape == member_shape::list) {
        const auto *list = static_cast<const mgmt_list *>(field);
        // The bounds are tested before the first item is written. A maximum of 0 means no upper
        // bound for a list.
        if (list->count < m.min_occurs || (m.max_occurs != 0 && list->count > m.max_occurs))
            return count_error(ctx, m, p, list->count);
        for (const mgmt_list_node *n = list->head; n != nullptr; n = n->next) {
            if (n->data == nullptr) return raise(ctx, MGMT_BIND_INVALID_PARAMETER, p.source, p.line);
            if (int r = encode_value(ctx, type, m, n->data, element)) return pass(ctx, r, p.source, p.line);
        }
        return 0;
    }
    if (m.shape == member_shape::array) {
        uint32_t n = *static_cast<const uint32_t *>(field);
        // Here the upper bound has no exception for 0: the items lie in a fixed block inside the
        // record, and a counter beyond it would lead the loop past the end.
        if (n < m.min_occurs || n > m.max_occurs) return count_error(ctx, m, p, n);
        for (uint32_t i = 0; i < n; ++i)
            if (int r = encode_value(ctx, type, m, at(field, m.array_elem_offset + i * m.item_size), element))
                return pass(ctx, r, p.source, p.line);
        return 0;
    }
    // The group has no tags of its own; its members go straight into the holder's element. It is
    // given the flags of its direct holder, which then apply as if they were its own.
    if (m.element == nullptr)
        return pass(ctx, encode_content(ctx, m.record, field, m.optional, type->flags), p.source, p.line);
    return encode_value(ctx, type, m, field, element);
}

int encode_content(mgmt_binding_ctx *ctx, const record_type *type, const void *record, bool optional,
                   uint32_t inherited) {
    place p = where(type, nullptr);
    const uint32_t flags = type->flags | inherited;
    const int16_t *written_bit = index_of(type).written_bit.data();
    // The presence words stand at the very start of a record, which is why the record pointer
    // itself serves as the array.
    const auto *presence = static_cast<const uint32_t *>(record);
    // is_present, from the index's table: an absent optional member costs a
    // load and a test.
    auto absent = [&](unsigned k) {
        const int bit = written_bit[k];
        // A negative bit marks a member that is written without asking. Otherwise the number
        // splits into word and position: bit 37 is bit 5 of word 1.
        return bit >= 0 && ((presence[bit >> 5] >> (bit & 31)) & 1u) == 0;
    };
    switch (type->content) {
    case content_kind::sequence:
    case content_kind::list:
        for (uint16_t i = 0; i < type->member_count; ++i) {
            if (absent(i)) continue;
            if (int r = encode_member(ctx, type, type->members[i], record)) return r;
        }
        return 0;
    case content_kind::all: {
        const auto *order = reinterpret_cast<const uint8_t *>(at(record, static_cast<uint32_t>(type->order_offset)));
        const unsigned count = type->member_count;
        for (unsigned i = 0; i < count; ++i) {
            const unsigned k = order[i];
            // The order array is part of the caller's record and may hold anything. An entry must
            // be checked before it is used as an index, both for the presence test and for the
            // member table.
            if (k >= count) return raise(ctx, MGMT_BIND_ORDER_INDEX, p.source, p.line, {std::to_string(order[i])});
            if (absent(k)) continue;
            if (int r = encode_member(ctx, type, type->members[k], record)) return r;
        }
        return 0;
    }
    case content_kind::choice: {
        uint16_t tag = *reinterpret_cast<const uint16_t *>(at(record, static_cast<uint32_t>(type->tag_offset)));
        // Tag 0 is silent in two cases: the choice may be empty by itself, or it is optional and
        // the flag, its own or its holder's, permits it. Otherwise 0 fails like a tag beyond the
        // last alternative.
        if (tag == 0 && (index_of(type).may_be_empty || (optional && (flags & FLAG_CHOICE_TAG0_WRITES_NOTHING))))
            return 0;
        if (tag == 0 || tag > type->member_count)
            return raise(ctx, MGMT_BIND_INVALID_CHOICE, p.source, p.line, {std::to_string(tag)});
        // Tags count from 1 and the table from 0, so tag 2 writes members[1].
        return encode_member(ctx, type, type->members[tag - 1], record);
    }
    case content_kind::empty:
        return 0;
    }
    return 0;
}

int encode_element(mgmt_binding_ctx *ctx, const record_type *type, const void *record, name_ref element) {
    if (element.text == nullptr || type->is_inline) return encode_content(ctx, type, record, false);
    writer_start(ctx->writer, element.text, element.length);
    // Namespace declarations belong in the start tag, so they are written before the content.
    if (type->ns_offset >= 0) {
        const auto *list = reinterpret_cast<const mgmt_list *>(at(record, static_cast<uint32_t>(type->ns_offset)));
        if (writer_namespaces(ctx->writer, *list) != 0)
            return raise(ctx, MGMT_BIND_INVALID_VALUE, type->source, type->source_line);
    }
    // A failure returns with the start tag still open in the writer. That is tolerable because a
    // failed encode is thrown away whole: encode_record resets the writer and hands out no text.
    if (int r = encode_content(ctx, type, record, false)) return r;
    writer_end(ctx->writer, element.text, element.length);
    return 0;
}

}  // namespace

// ---- entry points ------------------------------------------------------------

namespace {

// The generated C functions call these: nothing thrown inside (a failed
// allocation of the engine's own tables or texts) crosses them; it answers
// MGMT_BIND_NO_MEMORY with an error record where one can still be made.
template <typename Body>
int without_exceptions(mgmt_binding_ctx *ctx, const char *source, int line, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        note_no_memory();
        // Making the error record needs memory too and may throw in its turn. Without this inner
        // block the exception would reach the noexcept boundary and end the process; with it, the
        // status is returned without a record.
        try {
            if (ctx != nullptr && ctx->valid) return raise(ctx, MGMT_BIND_NO_MEMORY, source, line);
        } catch (...) {
        }
        return MGMT_BIND_NO_MEMORY;
    }
}

}  // namespace

int record_init(mgmt_binding_ctx *ctx, const record_type *type, void *record) {
    if (ctx == nullptr || !ctx->valid) {
        if (ctx != nullptr) raise(ctx, MGMT_BIND_NO_CONTEXT, type->source, type->source_line);
        return MGMT_BIND_NO_CONTEXT;
    }
    if (record == nullptr) return raise(ctx, MGMT_BIND_INVALID_PARAMETER, type->source, type->source_line);
    // The first use of a type builds its tables.
    return without_exceptions(ctx, type->source, type->source_line, [&] {
        // The image is a finished initial state of type->size bytes, copied over the whole record.
        // What the record held before is overwritten and not released, so pointers in it are
        // simply lost to the caller.
        std::memcpy(record, index_of(type).image.data(), type->size);
        return 0;
    });
}

void record_free(mgmt_binding_ctx *ctx, const record_type *type, void *record) {
    // Memory goes back with the context; a released record keeps no items.
    if (record == nullptr) return;
    // Lists are emptied and embedded records entered in turn. The alternatives of a choice are not
    // entered, nor are inline groups, which have no element name.
    for (uint16_t i = 0; i < type->member_count; ++i) {
        const member &m = type->members[i];
        void *field = at(record, m.offset);
        if (m.shape == member_shape::list) {
            *static_cast<mgmt_list *>(field) = mgmt_list{};
        } else if (m.shape == member_shape::single && m.kind == value_kind::record && m.element != nullptr &&
                   type->content != content_kind::choice) {
            record_free(ctx, m.record, field);
        }
    }
    if (type->ns_offset >= 0) *reinterpret_cast<mgmt_list *>(at(record, static_cast<uint32_t>(type->ns_offset))) = mgmt_list{};
}

int record_decode(mgmt_binding_ctx *ctx, const record_type *type, void *record) {
    if (ctx == nullptr || !ctx->valid) return MGMT_BIND_NO_CONTEXT;
    if (ctx->current == nullptr || record == nullptr)
        return raise(ctx, MGMT_BIND_INVALID_PARAMETER, type->source, type->source_line);
    // A tree read as it stands keeps its nodes, and so their names, to the
    // end; a stream frees nodes as it goes and keeps the names only when its
    // dictionary owns them. Every decode starts with nothing remembered.
    const bool names_stay = ctx->stream == nullptr || ctx->stream->names_stay();
    // A nested decode gets a new number, and so does the outer one when it resumes: an outer 7
    // with a nested 8 goes on as 9. Slots filled under 7 or 8 then no longer match and are looked
    // up afresh. An outer 0 stays 0, with the memo off.
    const uint64_t outer = ctx->decode_number;
    ctx->decode_number = names_stay ? ++ctx->decodes_begun : 0;
    int result = without_exceptions(ctx, type->source, type->source_line,
                                    [&] { return decode_element(ctx, type, record, ctx->current); });
    ctx->decode_number = outer == 0 ? 0 : ++ctx->decodes_begun;
    return result;
}

int record_encode(mgmt_binding_ctx *ctx, const record_type *type, const void *record, const char *element,
                  const char *) {
    if (ctx == nullptr || !ctx->valid) return MGMT_BIND_NO_CONTEXT;
    if (record == nullptr) return raise(ctx, MGMT_BIND_INVALID_PARAMETER, type->source, type->source_line);
    return without_exceptions(ctx, type->source, type->source_line,
                              [&] { return encode_element(ctx, type, record, name_of(element)); });
}

// Answers the new count, or the old one when nothing was appended; that unchanged count is the
// only sign of failure. The list stores the pointer and not a copy, so `item` must live as long as
// the list.
int list_append(mgmt_binding_ctx *ctx, void *list_field, void *item) {
    auto *list = static_cast<mgmt_list *>(list_field);
    if (ctx == nullptr || !ctx->valid || list == nullptr) return list ? static_cast<int>(list->count) : 0;
    auto *node = static_cast<mgmt_list_node *>(ctx->heap.allocate_uninitialised(sizeof(mgmt_list_node)));
    if (node == nullptr) return static_cast<int>(list->count);
    node->data = item;
    node->next = nullptr;
    // `node->prev` has to take the old tail before the tail moves on to the new node.
    node->prev = list->tail;
    if (list->tail != nullptr) list->tail->next = node;
    else list->head = node;
    list->tail = node;
    return static_cast<int>(++list->count);
}

int simple_decode(mgmt_binding_ctx *ctx, const simple_type *type, void *value) {
    if (ctx == nullptr || !ctx->valid) return MGMT_BIND_NO_CONTEXT;
    if (ctx->current == nullptr || value == nullptr) return raise(ctx, MGMT_BIND_INVALID_PARAMETER, kEngine, __LINE__);
    return without_exceptions(ctx, kEngine, __LINE__, [&] {
        place p{type->facet_name, 0};
        // The text is read, then the children are passed again.
        if (ctx->stream != nullptr && ctx->current == ctx->stream->root()) ctx->stream->keep();
        int r = decode_simple(ctx, type->kind, type, value, ctx->current, p);
        if (r == 0) skip_rest(ctx, first_child(ctx, ctx->current), p.source, p.line);
        return r;
    });
}

int simple_encode(mgmt_binding_ctx *ctx, const simple_type *type, const void *value, const char *element,
                  const char *) {
    if (ctx == nullptr || !ctx->valid) return MGMT_BIND_NO_CONTEXT;
    if (value == nullptr || element == nullptr) return raise(ctx, MGMT_BIND_INVALID_PARAMETER, kEngine, __LINE__);
    return without_exceptions(ctx, kEngine, __LINE__, [&] {
        return encode_simple(ctx, type->kind, type, value, name_of(element), place{type->facet_name, 0});
    });
}

const char *enum_to_text(const enum_table *table, uint16_t value) {
    // A value outside the table still gives printable text instead of a null pointer.
    if (table == nullptr || value >= table->count) return "_UNKNOWN_";
    return table->rows[table->rows[value].row_of_value].token;
}

int enum_from_text(const enum_table *table, const char *text, int length, uint16_t *value) {
    if (table == nullptr || text == nullptr) return MGMT_BIND_NOT_IN_SET;
    // A negative length asks for the text to be measured up to its terminating zero. decode_simple
    // passes the real length, because its text is a view.
    size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    int low = 0, high = table->count - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        const enum_row &row = table->rows[mid];
        // Compares the common part and lets the shorter text sort first when that part is equal,
        // which is the order the table is built in. For token "up" and text "upper" the first 2
        // bytes agree and 2 < 5 gives -1, so the search goes on above that row. An empty table
        // starts with `high` at -1 and finds nothing.
        int c = std::memcmp(row.token, text, row.length < n ? row.length : n);
        if (c == 0) c = row.length < n ? -1 : (row.length > n ? 1 : 0);
        if (c == 0) {
            if (value != nullptr) *value = row.value;
            return 0;
        }
        if (c < 0) low = mid + 1;
        else high = mid - 1;
    }
    return MGMT_BIND_NOT_IN_SET;
}

int range_check(const range_table *table, int32_t value) {
    if (table == nullptr) return 0;
    // The binary search needs the ranges ascending and apart from each other. With 1 to 10 and 20
    // to 30, the value 15 is above the first, then below the second, and the search ends in
    // MGMT_BIND_NOT_IN_SET; 10 and 20 are inside. A null table sets no restriction.
    int low = 0, high = table->count - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        if (value < table->rows[mid].low) high = mid - 1;
        else if (value > table->rows[mid].high) low = mid + 1;
        else return 0;
    }
    return MGMT_BIND_NOT_IN_SET;
}

}  // namespace binding
