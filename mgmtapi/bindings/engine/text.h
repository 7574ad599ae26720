// Text helpers of the bindings: UTF-8, patterns, escaping and the writer.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <string>

#include "mgmtapi/bindings/engine/context.h"

namespace binding {

// The first error libxml2 met while parsing: where it stands, never what
// the input held there (libxml2's texts quote names, entities and bytes).
struct parse_error {
    int code = 0;
    int line = 0;
    int column = 0;
    // The innermost element whose start tag was read completely when the
    // error was met ("" at the top level).
    std::string element;
};

// The one parse policy: `options` without those that load DTDs or external
// entities, plus no network and no report to any error handler. Answers a
// well-formed document with a root element, or nullptr with `first` (may be
// null) holding the first error.
xmlDocPtr parse_quietly(const char *text, size_t length, int options, parse_error *first);
xmlDocPtr parse_file_quietly(const char *path, int options, parse_error *first);
// The policy's options for libxml2 `options`, and the policy applied to a
// parser context of one's own (a push parser); its first error is kept only
// when `_private` is set to a parse_error afterwards.
int quiet_options(int options);
void apply_quiet_policy(xmlParserCtxtPtr parser, int options);
// Appends libxml2's dump of `node` to `out`; false, `out` as it was, when it
// could not be made whole. Never into an xmlBuffer: libxml2 2.9 frees its
// content on a failed allocation and leaves the buffer holding it.
bool node_dump_append(xmlDocPtr doc, xmlNodePtr node, std::string &out);
// True while the parse met no error (warnings aside). libxml2 stops on a
// failed allocation with the document still marked well-formed.
inline bool parse_sound(xmlParserCtxtPtr parser) { return parser->wellFormed != 0 && parser->errNo == XML_ERR_OK; }

// Characters of a UTF-8 text: each lead byte counts one; a byte that cannot
// lead a character makes the whole text count 0.
size_t utf8_length(const char *text);
// The same for a text of `length` bytes (NUL-terminated after them).
size_t utf8_length(const char *text, size_t length);
// True when every byte is below 0x80 (the text is UTF-8, a character a byte).
bool is_ascii(const char *text, size_t length);
// What a text holds, in one pass: TEXT_NOT_ASCII, TEXT_RESERVED (& < > " '
// and the carriage return, written as references), TEXT_FORBIDDEN (a control
// character no XML document can hold).
enum : unsigned { TEXT_NOT_ASCII = 1, TEXT_RESERVED = 2, TEXT_FORBIDDEN = 4 };
unsigned text_kind(const char *text, size_t length);
// Byte index of the first malformed sequence, or -1 when the text is UTF-8.
long utf8_invalid_index(const char *text, size_t length);

// 1 matched, 0 not matched, -1 the pattern does not compile (no memory
// among the reasons). Compiled patterns are kept in the library state's
// store (engine::pattern_store), by the pattern's address: `pattern` is a
// constant of the descriptor tables.
int pattern_match(const char *pattern, const char *text);

// Writer: one layout for every schema. Every start tag below the root goes on
// a new line indented by three blanks per level; an end tag goes on its own
// line after another end tag; simple content stays on its start tag's line.
void writer_reset(writer_state &w);
// Lets go of the dictionary whose names and blank texts the trees kept.
void writer_forget_dictionary(writer_state &w);
void writer_start(writer_state &w, const char *name, size_t length);
void writer_attribute(writer_state &w, const char *name, const char *value);
// Namespace declarations not yet in scope; the xsi prefix is never written.
int writer_namespaces(writer_state &w, const mgmt_list &ns_attrs);
void writer_end(writer_state &w, const char *name, size_t length);
// A whole element with simple content (never self-closing).
void writer_simple(writer_state &w, const char *name, size_t length, const char *text, bool cdata);
// `plain`: the caller knows the text holds no character markup reserves.
void writer_simple(writer_state &w, const char *name, size_t length, const char *text, size_t text_length,
                   bool cdata, bool plain = false);
void writer_raw(writer_state &w, const char *markup);
// The text written so far, NUL-terminated and malloc'd (the caller frees
// it), or nullptr when memory ran out; the output is empty afterwards.
char *writer_take(writer_state &w, size_t *size);
void append_escaped(std::string &out, const char *text);
// Byte index of the first character XML 1.0 cannot hold (a control
// character other than tab, line feed and carriage return), or -1.
long xml_forbidden_index(const char *text);

}  // namespace binding
