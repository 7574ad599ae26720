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

// Row builders for the common cases. A file takes them with
// `using namespace bindings_test::rows;` (a nested namespace, so that argument
// lookup never mixes them with a file's own builders of the same names).
namespace rows {
// Decodes `input` and writes back the same text.
binding_row ok(const binding_type &t, const std::string &input, xsd verdict = xsd::agrees);
binding_row ok(const binding_type &t, const std::string &input, std::function<void(const void *)> check,
               xsd verdict = xsd::agrees);
// Decodes `input`, with `notes` on the context, and writes `encoded`.
binding_row reads(const binding_type &t, const std::string &input, reencoding encoded,
                  std::function<void(const void *)> check = {}, std::vector<std::string> notes = {},
                  xsd verdict = xsd::agrees);
// Fails to decode `input` with `status` and the session's error texts `texts`.
binding_row fails(const binding_type &t, const std::string &input, int status, std::vector<std::string> texts,
                  xsd verdict = xsd::agrees);
// Writes the record that `fill` sets up on Init's values as `text`.
binding_row writes(const binding_type &t, std::function<void(void *)> fill, const std::string &text,
                   xsd verdict = xsd::agrees);
// Fails to write the record that `fill` sets up, with `status` and the error text `text`.
binding_row refuses_to_write(const binding_type &t, std::function<void(void *)> fill, int status,
                             const std::string &text);
}  // namespace rows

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

// A record type and a simple type of the generated functions of `base`.
#define BINDING_RECORD(base, record, root) \
    ::bindings_test::binding_type{root, #record, sizeof(record), base##_init, base##_decode, base##_encode, base##_free}
#define BINDING_SIMPLE(base, root) \
    ::bindings_test::binding_type{root, #base, sizeof(base), nullptr, base##_decode, base##_encode, nullptr}
// A section that is only ever read: its rows never encode it.
#define BINDING_READ_ONLY(base, record, root) \
    ::bindings_test::binding_type{root, #record, sizeof(record), base##_init, base##_decode, nullptr, base##_free}

// ---- writes through the C interface -----------------------------------------

// A session on the project's schemas with validation on, closed after each test.
class SchemaWritesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// One object written through the C interface: added under `parent` (none:
// the section is only updated) and updated with valid fragments, then a
// fragment that breaks a facet refused as an update and as an add, with the
// validation front end's messages, leaving the document as it was.
struct write_case {
    const char *parent;
    const char *object;   // XPath of the object written
    std::string added;    // a valid fragment
    std::string updated;  // the same object changed, still valid
    const char *marker;   // a text that only the updated object holds
    std::string refused;  // breaks a facet
    std::vector<std::string> messages;
    const char *added_marker = nullptr;  // a text the added object holds (none: it is only there)
};
// Runs each case on a fresh session of `config`: a refused add drops the
// session's change log.
void run_write_cases(const char *config, const std::vector<write_case> &cases);
// The stored text of the node at `xpath` ("" when there is none).
std::string stored(const char *xpath);

// ---- helpers ----------------------------------------------------------------

std::string repeat(const std::string &piece, size_t times);
// "<tag>content</tag>"
std::string element(const std::string &tag, const std::string &content);
// The writer's layout of an element whose children are `children`, each one
// complete element; `attributes` (with a leading blank) go on the start tag.
std::string layout(const std::string &tag, const std::vector<std::string> &children,
                   const std::string &attributes = "");
// Any depth of the writer's layout: each nested line moves in three blanks.
using children = std::vector<std::string>;
std::string tree(const std::string &tag, const children &kids, const std::string &attributes = "");
inline std::string el(const std::string &tag, const std::string &text) { return element(tag, text); }
inline std::string el(const std::string &tag, long long number) { return element(tag, std::to_string(number)); }
inline std::string empty(const std::string &tag) { return "<" + tag + "/>"; }
children operator+(children a, const children &b);
// `n` characters of one to four bytes in turn: lengths count characters.
std::string chars(size_t n);

// A copy of `text` on the binding heap.
char *heap_text(const std::string &text);
// A new record on the binding heap, prepared by `init` (none: left zeroed).
template <typename T>
T *new_record(mgmt_init_fn init) {
    auto *record = static_cast<T *>(_mgmtapi_mem_alloc(sizeof(T)));
    EXPECT_NE(record, nullptr);
    if (record != nullptr && init != nullptr) {
        EXPECT_EQ(_mgmtapi_new_cobj(init, record), 0);
    }
    return record;
}
// The items of a decoded list, in order; the count must agree.
template <typename T>
std::vector<const T *> items(const mgmt_list &list) {
    std::vector<const T *> out;
    for (const mgmt_list_node *n = list.head; n != nullptr; n = n->next) out.push_back(static_cast<const T *>(n->data));
    EXPECT_EQ(list.count, out.size());
    return out;
}
// Row callbacks typed by the record: `set` fills it, `look` checks it.
template <typename R, typename F>
std::function<void(void *)> set(F f) {
    return [f](void *r) { f(*static_cast<R *>(r)); };
}
template <typename R, typename F>
std::function<void(const void *)> look(F f) {
    return [f](const void *r) { f(*static_cast<const R *>(r)); };
}
std::vector<std::string> session_error_texts(int session);
std::vector<std::string> context_error_texts();

// The engine's status texts, as the error records carry them.
std::string constraint(const std::string &field, const std::string &value);
std::string pattern(const std::string &field, const std::string &value);
std::string not_in_set(const std::string &value);
// A secret's facet error names the field alone: "?" stands for the value.
inline std::string secret_constraint(const std::string &field) { return constraint(field, "?"); }
inline std::string secret_pattern(const std::string &field) { return pattern(field, "?"); }
std::string unexpected(const std::string &name);
std::string invalid_choice(const std::string &tag);
inline const std::string kMissing = "One or more required element missed";
inline const std::string kNoContent = "Invalid value format";
inline const std::string kDuplicate = "Duplicate element in ASN.1 SET or XSD all type";
inline const std::string kTooBig = "Value will not fit in target variable";
inline const std::string kBadCharacter = "Character is not within the defined character set";
inline const std::string kBadBoolean = "Invalid value specification";
inline const std::string kArrayFull = "Max elements defined for repeating field exceeded";
// A decoded text, or "<absent>" when none was read.
std::string text_of(const mgmt_text &t);

}  // namespace bindings_test
