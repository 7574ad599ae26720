/*
 * Collects errors as entries of a session's linked list, whether they come from printf-style
 * calls, the message catalogue or libxml2's handlers. Every new entry goes through
 * err_list_append, which cleans the text to valid UTF-8, copies it and links it at the tail, so
 * the list keeps the order of reporting. libxml_report_scope directs libxml2's reports to one
 * session for its lifetime and puts the previous handlers back at its end, so scopes must close in
 * reverse order of opening. Later steps may reword entries, cut the list back to a mark or clear
 * it.
 */
#include "mgmtapi/core/support/error_list.h"

#include "mgmtapi/bindings/engine/core_face.h"
#include "mgmtapi/core/support/entry_guard.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The shipped catalogue's text, generated from data/error-message-en.def.
extern const char *const mgmt_shipped_catalogue_text;

namespace {

// Texts handed out are UTF-8: a byte that does not belong to a well-formed
// sequence (an XPath or name quoted as given) becomes '?'.
std::string valid_utf8(const char *text) {
    std::string out;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p != '\0') {
        unsigned char c = *p;
        // `need` is the number of continuation bytes the lead byte calls for, with 4 marking a
        // byte that cannot lead. 0xC0 and 0xC1 (always overlong) and anything above 0xF4 fall into
        // that group.
        size_t need = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 3 : 4;
        bool ok = need < 4;
        // The terminating zero is not a continuation byte, so a sequence cut off by the end of the
        // text fails here and nothing beyond it is read.
        for (size_t i = 1; ok && i <= need; ++i) ok = (p[i] & 0xC0) == 0x80;
        // Overlong forms, surrogates and code points past U+10FFFF.
        if (ok && need == 2) ok = !(c == 0xE0 && p[1] < 0xA0) && !(c == 0xED && p[1] >= 0xA0);
        if (ok && need == 3) ok = !(c == 0xF0 && p[1] < 0x90) && !(c == 0xF4 && p[1] >= 0x90);
        if (!ok) {
            out += '?';
            ++p;
            continue;
        }
        out.append(reinterpret_cast<const char *>(p), need + 1);
        p += need + 1;
    }
    return out;
}

char *copy_text(const char *text) {
    size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(std::malloc(n));
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}

void free_entry(mgmt_err *entry) {
    std::free(entry->text);
    std::free(entry->path);
    std::free(entry);
}

// The text between `open` and the next `close` after it, at least one
// character long.
bool piece_between(const std::string &text, const char *open, const char *close,
                   std::string &piece, size_t from = 0) {
    // With `open` as "Element '" and `close` as "'", the text "Element 'port': ..." gives "port".
    // On failure `piece` keeps what it held.
    size_t start = text.find(open, from);
    if (start == std::string::npos) return false;
    start += std::strlen(open);
    size_t end = text.find(close, start);
    if (end == std::string::npos || end == start) return false;
    piece = text.substr(start, end - start);
    return true;
}

bool replace_text(mgmt_err *entry, const std::string &text) {
    // Copied before the old text is freed, so a failed allocation leaves the entry with its old
    // wording and never with a null text.
    char *copy = copy_text(text.c_str());
    if (copy == nullptr) return false;
    std::free(entry->text);
    entry->text = copy;
    return true;
}

// A failed range facet becomes one plain sentence; only the first such entry.
void rewrite_range_message(mgmt_err_list &list) {
    for (mgmt_err *e = list.head; e != nullptr; e = e->next) {
        // "Element 'port': The value '70000' is greater than the maximum value allowed ('65535')."
        // turns into "The element 'port' has a value of '70000' which is greater than the maximum
        // value allowed of '65535'".
        std::string text = e->text;
        const char *relation;
        if (text.find("less than the minimum value") != std::string::npos)
            relation = "less than the minimum";
        else if (text.find("greater than the maximum value") != std::string::npos)
            relation = "greater than the maximum";
        else
            continue;
        std::string element, value, limit;
        // An entry lacking one of the pieces is passed over and the search goes on. A sentence
        // already rewritten has a lower-case "element", so it fails here too, and a later call
        // moves on to the next matching entry.
        if (!piece_between(text, "Element '", "'", element) ||
            !piece_between(text, "The value '", "'", value) ||
            !piece_between(text, "allowed ('", "')", limit))
            continue;
        replace_text(e, "The element '" + element + "' has a value of '" + value + "' which is " +
                            relation + " value allowed of '" + limit + "'");
        return;
    }
}

// A failed dotted-address pattern and the type error that follows it become
// one entry.
void rewrite_address_message(mgmt_err_list &list) {
    for (mgmt_err *e = list.head; e != nullptr && e->next != nullptr; e = e->next) {
        mgmt_err *next = e->next;
        if (std::strstr(e->text, "25[0-5]|2[0-4][0-9]") == nullptr ||
            std::strstr(next->text, "valid value of the atomic type 'Ip-Type'") == nullptr)
            continue;
        std::string first = e->text, second = next->text, unused, element, value;
        if (!piece_between(first, "Element '", "'", unused)) return;
        if (!piece_between(second, ": '", "' ", unused)) return;
        // The element name and the value are the first two quoted pieces.
        size_t q1 = second.find('\'');
        size_t q2 = q1 == std::string::npos ? q1 : second.find('\'', q1 + 1);
        size_t q3 = q2 == std::string::npos ? q2 : second.find('\'', q2 + 1);
        size_t q4 = q3 == std::string::npos ? q3 : second.find('\'', q3 + 1);
        if (q4 == std::string::npos) return;
        element = second.substr(q1 + 1, q2 - q1 - 1);
        value = second.substr(q3 + 1, q4 - q3 - 1);
        if (!replace_text(e, "Invalid IP address '" + value + "' for element '" + element + "'."))
            return;
        // The second entry is unlinked, and the tail moved off it, before it is freed; otherwise
        // the next append would write through a dangling tail.
        e->next = next->next;
        if (list.tail == next) list.tail = e;
        free_entry(next);
        list.count--;
        return;
    }
}

}  // namespace

void err_list_prepare_for_reading(mgmt_err_list &list) {
    rewrite_range_message(list);
    rewrite_address_message(list);
}

namespace {

// The context pointer is the session number itself, cast to pointer size, and must never be
// dereferenced. No object has to outlive the handlers for it.
int report_session(void *context) { return static_cast<int>(reinterpret_cast<intptr_t>(context)); }

// Picks the domains for which structured_report records only the error code and position and
// leaves libxml2's message out.
bool about_input(int domain) {
    switch (domain) {
    case XML_FROM_PARSER:
    case XML_FROM_NAMESPACE:
    case XML_FROM_DTD:
    case XML_FROM_HTML:
    case XML_FROM_IO:
    case XML_FROM_I18N:
    case XML_FROM_VALID:
    case XML_FROM_XINCLUDE:
        return true;
    default:
        return false;
    }
}

void structured_report(void *context, const xmlError *error) {
    // Counted before the level check and before any entry is attempted, so a memory failure is
    // noted even if it cannot be listed.
    libxml_note_error(error);
    if (error == nullptr || error->level < XML_ERR_ERROR) return;
    int session_id = report_session(context);
    // Whatever libxml2 was doing, a failed allocation is the reason given.
    if (error->code == XML_ERR_NO_MEMORY) {
        mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Out of memory: the XML library could not allocate");
        return;
    }
    if (about_input(error->domain)) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "XML error %d at line %d, column %d", error->code,
                        error->line, error->int2);
        return;
    }
    std::string message = error->message ? error->message : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    const bool xpath = error->domain == XML_FROM_XPATH;
    const std::string text = std::string(xpath ? "XPath error: " : "XML library error: ") +
                             (message.empty() ? "unknown" : message);
    // One XPath is compiled by each look-up a call makes of it: its fault is
    // told once in a row.
    mgmt_err_list *list = session_error_list(session_id);
    // Only the last entry is compared. The same XPath fault is listed again once a different entry
    // has come in between.
    if (xpath && list != nullptr && list->tail != nullptr && list->tail->code == MGMT_ERR_XPATH &&
        text == list->tail->text)
        return;
    // The text goes in as an argument of "%s" because it may contain percent signs, which would
    // otherwise be read as conversions.
    mgmt_err_printf(session_id, xpath ? MGMT_ERR_XPATH : MGMT_ERR_GENERAL, "%s", text.c_str());
}

#if LIBXML_VERSION >= 21200
// libxml2's handler type takes a const error from this version on and a non-const one before, so
// the signature differs while the body is the same.
void structured_report_cb(void *context, const xmlError *error) {
    guarded_callback([&] { structured_report(context, error); });
}
#else
void structured_report_cb(void *context, xmlError *error) {
    guarded_callback([&] { structured_report(context, error); });
}
#endif

// Generic reports come in pieces and may quote anything: one entry per call
// says that one came, nothing of what it said.
void generic_report(void *context, const char *, ...) {
    guarded_callback([context] {
        int session_id = report_session(context);
        mgmt_err_list *list = session_error_list(session_id);
        const char *text = "XML library reported an error";
        // A message delivered in three pieces calls this three times; the second and third find
        // the text already at the tail and add nothing.
        if (list != nullptr && list->tail != nullptr && std::strcmp(list->tail->text, text) == 0) return;
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "%s", text);
    });
}

}  // namespace

// The engine's failed allocations count as libxml2's: either leaves what
// the call built or read in doubt.
unsigned long libxml_memory_failures() { return libxml_memory_failure_count() + engine::memory_failures(); }

void entry_failed(int session_id) noexcept {
    ++libxml_memory_failure_count();  // the calls around it fail as well
    // Making the entry allocates and may throw again. The function is noexcept, so an escaping
    // exception would end the process; the count raised above remains as the trace of the failure.
    try {
        mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Out of memory: the call failed");
    } catch (...) {
    }
}

void libxml_note_error(const xmlError *error) noexcept {
    if (error != nullptr && error->code == XML_ERR_NO_MEMORY) ++libxml_memory_failure_count();
}

// Only these scopes set libxml2's handlers, so a scope of the session the
// innermost one set them for needs no look at them (each read of them is a
// call into libxml2's per-thread state).
libxml_report_scope::libxml_report_scope(int session_id) {
    int &scoped_session = report_scope_session();
    // Opening 5, then 5, then 7 makes the second scope nested, with nothing to set or restore. The
    // third saves 5 as the outer session, installs 7 and brings 5 back when it ends. Session -1
    // never counts as nested.
    nested_ = scoped_session == session_id && session_id != -1;
    if (nested_) {
#ifndef NDEBUG
        // A debug build aborts if the handlers are not the ones the outer scope set. That includes
        // a libxml_io_report_filter still in place, so no scope for the same session may be opened
        // underneath one.
        void *context = reinterpret_cast<void *>(static_cast<intptr_t>(session_id));
        if (xmlGenericError != generic_report || xmlGenericErrorContext != context ||
            reinterpret_cast<void *>(xmlStructuredError) != reinterpret_cast<void *>(structured_report_cb) ||
            xmlStructuredErrorContext != context)
            std::abort();  // another setter of the handlers came in between
#endif
        return;
    }
    // The handlers and their contexts are read and set where libxml2 keeps
    // them for this thread, as its setters do, each found by one call.
    xmlGenericErrorFunc *generic = &xmlGenericError;
    xmlStructuredErrorFunc *structured = &xmlStructuredError;
    generic_context_at_ = &xmlGenericErrorContext;
    structured_context_at_ = &xmlStructuredErrorContext;
    generic_at_ = generic;
    structured_at_ = structured;
    // The old values must be read before the writes below; the destructor has no other source for
    // them.
    generic_context_ = *generic_context_at_;
    generic_ = *generic;
    structured_context_ = *structured_context_at_;
    structured_ = reinterpret_cast<void *>(*structured);
    outer_session_ = scoped_session;
    void *context = reinterpret_cast<void *>(static_cast<intptr_t>(session_id));
    *generic_context_at_ = context;
    *generic = generic_report;
    *structured_context_at_ = context;
    *structured = structured_report_cb;
    scoped_session = session_id;
}

// The member initialisers run before the body, so they capture the handler in force before this
// filter replaces it.
libxml_io_report_filter::libxml_io_report_filter(bool (*left_out)(const xmlError *, const void *),
                                                 const void *context)
    : left_out_(left_out), context_(context), structured_context_(xmlStructuredErrorContext),
      structured_(reinterpret_cast<void *>(xmlStructuredError)) {
    // libxml2 is given the address of this object, so the filter must stay where it is until its
    // destructor has run. The `auto` parameter lets one lambda fit either form of the handler
    // type.
    xmlSetStructuredErrorFunc(this, [](void *self, auto error) {
        const auto &filter = *static_cast<const libxml_io_report_filter *>(self);
        // Only I/O errors are offered to `left_out_`; a report it claims reaches no earlier
        // handler. Everything else is passed on with the earlier handler's own context.
        if (error != nullptr && error->domain == XML_FROM_IO && filter.left_out_(error, filter.context_)) return;
        if (filter.structured_ != nullptr)
            reinterpret_cast<xmlStructuredErrorFunc>(filter.structured_)(filter.structured_context_, error);
    });
}

libxml_io_report_filter::~libxml_io_report_filter() {
    xmlSetStructuredErrorFunc(structured_context_, reinterpret_cast<xmlStructuredErrorFunc>(structured_));
}

libxml_report_scope::~libxml_report_scope() {
    if (nested_) return;
    // The scope ends on the thread it began on: the places found stand.
    if (generic_ != nullptr) {
        *generic_context_at_ = generic_context_;
        *static_cast<xmlGenericErrorFunc *>(generic_at_) = generic_;
    } else {
        // A null handler cannot simply be written back, since libxml2 calls through the pointer;
        // its setter replaces null with the default function.
        xmlSetGenericErrorFunc(generic_context_, nullptr);  // libxml2's default
    }
    *structured_context_at_ = structured_context_;
    *static_cast<xmlStructuredErrorFunc *>(structured_at_) = reinterpret_cast<xmlStructuredErrorFunc>(structured_);
    report_scope_session() = outer_session_;
}

void err_list_free(mgmt_err_list &list) {
    mgmt_err *e = list.head;
    while (e != nullptr) {
        mgmt_err *next = e->next;
        free_entry(e);
        e = next;
    }
    // Leaves an empty list ready for further appends, so freeing it twice does no harm.
    list = mgmt_err_list{};
}

// Returns 0 when the entry was added and 1 when it was not. `text` and `path` are copied, so the
// caller keeps ownership of both.
int err_list_append(int session_id, const char *text, int line, int column, int code,
                    const char *path) {
    mgmt_err_list *list = session_error_sink(session_id);
    if (text == nullptr || list == nullptr) return 1;
    // The texts first: what throws, throws before the entry is made.
    const std::string valid_text = valid_utf8(text), valid_path = path != nullptr ? valid_utf8(path) : std::string();
    auto *entry = static_cast<mgmt_err *>(std::calloc(1, sizeof(mgmt_err)));
    if (entry == nullptr) return 1;
    entry->text = copy_text(valid_text.c_str());
    if (entry->text == nullptr) {
        std::free(entry);
        mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Unable to calloc %d bytes",
                        static_cast<int>(std::strlen(text) + 1));
        return 1;
    }
    // A path that cannot be copied is left null and the entry is still added; only the text is
    // essential.
    if (path != nullptr) entry->path = copy_text(valid_path.c_str());
    entry->code = code;
    entry->line = line;
    entry->column = column;
    // An empty list has a null tail, so the head has to be set as well. Every function that
    // removes entries must keep head, tail and count in agreement for this to work.
    if (list->tail == nullptr)
        list->head = entry;
    else
        list->tail->next = entry;
    list->tail = entry;
    list->count++;
    return 0;
}

void mgmt_err_vprintf(int session_id, int cls, const char *format, va_list args) {
    if (session_error_sink(session_id) == nullptr || format == nullptr) return;
    va_list again;
    // The first vsnprintf uses up `args`, so the second pass needs its own copy.
    va_copy(again, args);
    int needed = std::vsnprintf(nullptr, 0, format, args);
    if (needed < 0) {
        va_end(again);
        return;
    }
    // For "failed %d" with 12, `needed` is 9. The string holds 9 characters and the second call is
    // told 10, its terminator landing on the string's own closing zero.
    std::string text(static_cast<size_t>(needed), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    // Line and column are -1 here, whereas catalogue messages carry 0 for both.
    err_list_append(session_id, text.c_str(), -1, -1, cls, nullptr);
}

void mgmt_err_printf(int session_id, int cls, const char *format, ...) {
    va_list args;
    va_start(args, format);
    mgmt_err_vprintf(session_id, cls, format, args);
    va_end(args);
}

namespace {

// One catalogue line: a number, "=", a format; other lines are comments.
void catalogue_add_line(const char *line, message_catalogue &catalogue) {
    if (!std::isxdigit(static_cast<unsigned char>(line[0]))) return;
    // The first '=' divides the line, so a format may contain more of them. "12=Bad value %s"
    // stores "Bad value %s" under 12.
    const char *eq = std::strchr(line, '=');
    if (eq == nullptr) return;
    std::string number_text(line, std::min<size_t>(static_cast<size_t>(eq - line), 31));
    int number = std::atoi(number_text.c_str());
    // The first line for a number wins; a later duplicate is ignored.
    catalogue.formats.try_emplace(number, eq + 1);
}

// The catalogue the library ships (compiled in from data/), read once.
const message_catalogue &shipped_catalogue() {
    // Initialisation of a function-local static runs once even with several threads arriving
    // together, and the result is only read afterwards.
    static const message_catalogue shipped = [] {
        message_catalogue catalogue;
        for (const char *line = mgmt_shipped_catalogue_text; *line != '\0';) {
            const char *end = std::strchr(line, '\n');
            const size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
            // The line is copied into a terminated string of its own, so the search for '=' cannot
            // run on into the next line.
            catalogue_add_line(std::string(line, length).c_str(), catalogue);
            line += length + (end ? 1 : 0);
        }
        return catalogue;
    }();
    return shipped;
}

}  // namespace

// Adds one entry when the session's catalogue knows the number. Otherwise it adds a general entry
// naming the number, followed by the shipped wording if there is one. The formats come from
// catalogue data, so they go through format_checked and not through printf.
void mgmt_err_catalog(int session_id, int number, fmt_args args) {
    const message_catalogue *catalogue = session_error_catalogue(session_id);
    if (catalogue != nullptr) {
        auto found = catalogue->formats.find(number);
        if (found != catalogue->formats.end()) {
            std::string text = format_checked(found->second.c_str(), args);
            err_list_append(session_id, text.c_str(), 0, 0, number, nullptr);
            return;
        }
    }
    mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Can't find error format associated with %d",
                    number);
    // Beside it, what the message says in the shipped catalogue's words, so
    // that the reason is not lost with the catalogue.
    const message_catalogue &shipped = shipped_catalogue();
    auto found = shipped.formats.find(number);
    if (found != shipped.formats.end()) {
        std::string text = format_checked(found->second.c_str(), args);
        err_list_append(session_id, text.c_str(), 0, 0, number, nullptr);
    }
}

void mgmt_err_schema(int session_id, int code, int line, const char *text, const char *path) {
    if (text == nullptr) return;
    err_list_append(session_id, text, line, 0, code, path);
}

void err_list_clear(int session_id) {
    mgmt_err_list *list = session_error_list(session_id);
    if (list != nullptr) err_list_free(*list);
}

int err_list_mark(int session_id) {
    const mgmt_err_list *list = session_error_list(session_id);
    return list != nullptr ? list->count : 0;
}

void err_list_cut_back(int session_id, int mark) {
    mgmt_err_list *list = session_error_list(session_id);
    if (list == nullptr || mark < 0 || list->count <= mark) return;
    // Zero is handled apart because there is then no last entry to keep.
    if (mark == 0) {
        err_list_free(*list);
        return;
    }
    mgmt_err *last = list->head;
    // Walks to entry number `mark`. With a mark of 2 and five entries it takes one step to the
    // second, which becomes the tail, and the other three are freed. A mark at or above the count
    // has already returned.
    for (int i = 1; i < mark && last != nullptr; ++i) last = last->next;
    if (last == nullptr) return;
    mgmt_err *gone = last->next;
    last->next = nullptr;
    list->tail = last;
    list->count = mark;
    while (gone != nullptr) {
        mgmt_err *next = gone->next;
        free_entry(gone);
        gone = next;
    }
}

// Adds to `catalogue` without clearing it, so numbers already present keep their formats. Returns
// -1 only when the path is null or the file cannot be opened.
int error_catalogue_load(const char *path, message_catalogue &catalogue) {
    if (path == nullptr) return -1;
    FILE *file = std::fopen(path, "r");
    if (file == nullptr) return -1;
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        size_t n = std::strlen(line);
        // The newline is removed because everything after the '=' becomes the format, and it would
        // otherwise end up in each message.
        if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
        catalogue_add_line(line, catalogue);
    }
    std::fclose(file);
    return 0;
}

void report_root_mismatch(int session_id, const char *root_tag, const char *found) {
    mgmt_err_printf(session_id, MGMT_ERR_BRIDGE_RECORD, "failed to match roottag(%s)", root_tag);
    // `root_tag` must not be null, while `found` may be. With a root tag of "user" and "user-list"
    // found, the second, more specific entry is added.
    const std::string list = std::string(root_tag) + "-list";
    if (found != nullptr && list == found)
        mgmt_err_printf(session_id, MGMT_ERR_BRIDGE_RECORD,
                        "A changed %s is judged item by item: write its %s items at their own XPaths, or its section "
                        "or /profile whole",
                        list.c_str(), root_tag);
}

std::string fragment_root_name(const char *xml, size_t length) {
    size_t at = 0;
    // Past the declaration, comments and processing instructions.
    while (at < length) {
        while (at < length && xml[at] != '<') ++at;
        // No '<' is left, or it is the last character, so there is no name to read. Every access
        // is checked against `length`, so the text need not end in a zero.
        if (at + 1 >= length) return "";
        // A '<' followed by '?' or '!' does not open an element, so the search resumes just after
        // it.
        if (xml[at + 1] != '?' && xml[at + 1] != '!') break;
        ++at;
    }
    // Both positions step past the '<'. For "<?xml version='1.0'?><a:user id='1'>" the result is
    // "a:user", with the prefix kept.
    size_t end = ++at;
    while (end < length && !std::isspace(static_cast<unsigned char>(xml[end])) && xml[end] != '>' && xml[end] != '/')
        ++end;
    return std::string(xml + at, end - at);
}
