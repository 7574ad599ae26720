// Messages and refusals: each entry puts its reasons in the session's error
// list; those that refuse answer -1, for the handler to answer in its turn.
//  - catalogue arguments keep their types, and a paired refusal formats its
//    text and its catalogue message from the same arguments through the
//    checked formatter: no format reads an argument of another type or one
//    not given;
//  - a name or XPath goes into a message through message_text().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mgmtapi/core/support/checked_format.h"

namespace kit {

// ---- Errors ------------------------------------------------------------------

// Class codes of formatted entries.
enum error_class { ERR_INFO = 0, ERR_GENERAL = 1, ERR_NOMEM = 3, ERR_HANDLER_RECORD = 4, ERR_FORMAT = 5,
                   ERR_XPATH = 6, ERR_BRIDGE_RECORD = 7, ERR_VALUE = 8, ERR_ARGUMENT = 15 };

void error(int session, int error_class, const char *format, ...) __attribute__((format(printf, 3, 4)));
// The catalogue message `number`; its arguments keep their types, so that a
// catalogue text can never read one of another type.
void catalogue(int session, int number, fmt_args args = {});

// Records that `element` is `length` characters long, beyond `maximum`
// (class 8 and catalogue 15); answers -1.
int element_too_long(int session, const char *element, size_t length, int maximum);

// Records `text` as a class-1 message; answers -1.
int fail(int session, const char *text);

// Records that a fragment rooted at `found` is not the one `root_tag` item
// a check takes; a list of such items is told to be written item by item.
// Answers -1.
int root_mismatch(int session, const char *root_tag, const char *found);

// ---- paired refusals

// Records a class-8 text and the catalogue message `number`, both formatted
// from the same arguments (each through the checked formatter, so neither a
// text nor a catalogue format can read an argument of another type or one
// not given); answers -1.
//   return kit::refuse(session, 412, "Alias '%s' is in use by '%s'", {alias, policy});
int refuse(int session, int number, const char *text, fmt_args args = {});

// ---- names in messages

// A name or XPath as a message may hold it: valid UTF-8, each control
// character and each byte of no well-formed sequence written as \xNN, cut
// after `limit` characters with "..." when `limit` is not 0.
std::string message_text(std::string_view text, size_t limit = 0);

}  // namespace kit
