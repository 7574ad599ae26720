// Table-driven tests of generated bindings. Each row decodes a fragment
// through the typed-access functions (or encodes a record filled by hand),
// compares the status, the error texts and the re-encoded text, and checks
// that libxml2's validation of the same fragment against the schema agrees.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mgmtapi/mgmtapi.h"

namespace bindings_test {

// The type under test: its root tag, XSD type and generated functions.
struct binding_type {
    const char *root;      // root tag handed to the bridge
    const char *xsd_type;  // XSD type of the root element
    size_t size;           // record size (the value's size for a simple type)
    mgmt_init_fn init;     // none for simple types
    mgmt_decode_fn decode;
    mgmt_encode_fn encode;
    mgmt_free_fn free;  // none for simple types
};

// ---- rows -------------------------------------------------------------------

// How libxml2's validation relates to the binding's verdict.
enum class xsd {
    agrees,        // the XSD accepts exactly what the binding accepts
    binding_only,  // the binding accepts (or writes) what the XSD refuses
    xsd_accepts,   // the XSD accepts what the binding refuses
};

struct reencoding {
    enum kind_t { none, same, text } kind = none;
    std::string expected;
};
inline const reencoding kNotEncoded{};
inline const reencoding kSame{reencoding::same, ""};
inline reencoding encodes(std::string text) { return {reencoding::text, std::move(text)}; }

struct binding_row {
    binding_row(const binding_type *type, std::string input, int status, reencoding encoded = kNotEncoded,
                std::vector<std::string> errors = {}, xsd verdict = xsd::agrees,
                std::function<void(void *)> fill = {}, std::function<void(const void *)> check = {})
        : type(type), input(std::move(input)), status(status), encoded(std::move(encoded)),
          errors(std::move(errors)), verdict(verdict), fill(std::move(fill)), check(std::move(check)) {}

    const binding_type *type;
    std::string input;   // fragment to decode; unused by an encode-only row
    int status;          // of the decode, or of the encode of an encode-only row
    reencoding encoded;  // the text after the leading blank of the re-encoding
    // Texts of the error records: the session's entries after a failed
    // decode; the context's records after a successful decode (notes) or an
    // encode-only row.
    std::vector<std::string> errors;
    xsd verdict;
    // Set: an encode-only row; fills the initialised record. The XSD verdict
    // then applies to the encoded text.
    std::function<void(void *record)> fill;
    // Looks at the record after the decode.
    std::function<void(const void *record)> check;
};

// Runs the rows against the schema file `schema` (relative to the project's
// schema/ folder) for the session `session`.
void run_binding_rows(int session, const std::string &schema, const std::vector<binding_row> &rows);

// A session on the project's schemas for the duration of a test.
class BindingTest : public ::testing::Test {
protected:
    static constexpr int kSession = 0;
    void SetUp() override;
    void TearDown() override;
    void run(const std::string &schema, const std::vector<binding_row> &rows) {
        run_binding_rows(kSession, schema, rows);
    }
};

// ---- helpers ----------------------------------------------------------------

std::string repeat(const std::string &piece, size_t times);
// "<tag>content</tag>"
std::string element(const std::string &tag, const std::string &content);
// The writer's layout of an element whose children are `children`, each one
// complete element; `attributes` (with a leading blank) go on the start tag.
std::string layout(const std::string &tag, const std::vector<std::string> &children,
                   const std::string &attributes = "");
// A copy of `text` on the binding heap.
char *heap_text(const std::string &text);
std::vector<std::string> session_error_texts(int session);
std::vector<std::string> context_error_texts();

// The engine's status texts, as the error records carry them.
std::string constraint(const std::string &field, const std::string &value);
std::string pattern(const std::string &field, const std::string &value);
std::string not_in_set(const std::string &value);
std::string unexpected(const std::string &name);
std::string invalid_choice(const std::string &tag);
// A decoded text, or "<absent>" when none was read.
std::string text_of(const mgmt_text &t);

}  // namespace bindings_test
