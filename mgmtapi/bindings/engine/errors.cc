/*
 * Keeps the error trail of a binding context and turns its records into readable text. raise opens
 * a record at the point of failure, and pass adds further places to the newest record while the
 * status travels outwards unchanged. record_text later finds the template for the status and fills
 * in the stored parameters. Running out of memory is also tallied in a process-wide counter,
 * separate from any context.
 */
#include "mgmtapi/bindings/engine/errors.h"

#include <cstring>

namespace binding {

namespace {

struct status_row {
    int status;
    const char *text;
};

// Placeholders are filled in order, so raise must be given its parameters in the order of the
// template. Where a template ends in "%s%s", as for -201, the last parameter is joined on without
// a blank.
const status_row status_texts[] = {
    {-1, "Encode buffer overflow"},
    {-4, "Enumerated value %s not in defined set"},
    {-5, "Duplicate element in ASN.1 SET or XSD all type"},
    {-7, "Element index %s not within bounds of ASN.1 SET or XSD all type"},
    {-8, "Max elements defined for repeating field exceeded"},
    {-9, "Element with identifier %s is an invalid option in choice"},
    {-10, "No dynamic memory available"},
    {-14, "Invalid value specification"},
    {-16, "Value constraint violation: field %s, value %s"},
    {-18, "Invalid UTF-8 character at index %s"},
    {-20, "Invalid parameter passed to function or method"},
    {-21, "Invalid value format"},
    {-22, "Context is not initialized"},
    {-23, "Value will not fit in target variable"},
    {-24, "Character is not within the defined character set"},
    {-25, "Invalid XML state for attempted operation"},
    {-35, "Pattern match violation: field %s, value %s"},
    {-41, "Unexpected element \"%s\" found"},
    // Malformed markup: where it stands and the element it stands in, never
    // the text met there.
    {-201, "Invalid symbol detected in XML stream at line %s, column %s%s"},
    {-202, "Start/end XML tags mismatch at line %s, column %s: expected the end of '%s'"},
    {-203, "Duplicate attribute found at line %s, column %s%s"},
    {-204, "Bad character reference found at line %s, column %s%s"},
    {-205, "Invalid data mode"},
    {-206, "Unexpected end-of-file (document) found at line %s, column %s%s"},
    {-209, "One or more required element missed"},
    {-211, "Unexpected start tag <%s> found"},
    {-212, "Unexpected end tag </%s> found"},
    {-213, "Unexpected identifier encountered:\n   expected = '%s':%s,\n   parsed = '%s':%s"},
    {-215, "Namespace URI for prefix '%s' not found"},
};

}  // namespace

namespace {
unsigned long no_memory_seen = 0;  // only ever grows: callers compare two reads
}  // namespace

void note_no_memory() noexcept { ++no_memory_seen; }
unsigned long no_memory_count() noexcept { return no_memory_seen; }

int raise(mgmt_binding_ctx *ctx, int status, const char *source, uint32_t line,
          std::initializer_list<std::string> params) {
    // Counted before the record is built, so the tally stands even if copying the strings runs out
    // of memory itself.
    if (status == MGMT_BIND_NO_MEMORY) note_no_memory();
    error_record record;
    record.status = status;
    record.stack[0] = {source, line};
    record.depth = 1;
    for (const std::string &p : params)
        if (record.param_count < 5) record.params[record.param_count++] = p;
    ctx->errors.push_back(std::move(record));
    return status;
}

int pass(mgmt_binding_ctx *ctx, int status, const char *source, uint32_t line) {
    if (!ctx->errors.empty()) {
        error_record &newest = ctx->errors.back();
        // Eight places fit and raise takes the first; after seven more the outermost ones are
        // dropped.
        if (newest.depth < 8) newest.stack[newest.depth++] = {source, line};
    }
    return status;
}

const char *status_text(int status) {
    if (status >= 0) return "normal completion status";
    for (const status_row &row : status_texts)
        if (row.status == status) return row.text;
    return "unrecognized completion status";
}

// Status -16 with "age" and "200" gives "Value constraint violation: field age, value 200"; with
// "age" alone it ends in "value ?". Only the template is searched for "%s", so one inside a
// parameter is copied as it stands.
std::string record_text(const error_record &record) {
    const char *text = status_text(record.status);
    std::string out;
    uint8_t used = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += used < record.param_count ? record.params[used++] : std::string("?");
            ++p;
        } else {
            out += *p;
        }
    }
    for (; used < record.param_count; ++used) out += " " + record.params[used];
    return out;
}

}  // namespace binding
