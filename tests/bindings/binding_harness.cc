/*
 * Runs tables of test rows against the XML bindings and holds each outcome against the XSD the
 * binding came with. run_binding_rows compiles one schema per root and type, then sends each row
 * either through decode, check and re-encode, or through fill and encode, and compares status,
 * error texts, encoded text and the schema's own verdict. Each successful encoding is also built
 * as a tree and compared with the parse of its text. run_write_cases works a level higher, adding
 * and updating objects in a live session. The builders at the end make rows, XML text and expected
 * messages.
 */
#include "binding_harness.h"

#include "mgmtapi/core/sections/validator_table.h"

#include <libxml/globals.h>
#include <libxml/xmlversion.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/engine/core_face.h"
#include "mgmtapi/bindings/engine/errors.h"
#include "mgmtapi/core/read/config_read.h"

namespace bindings_test {

namespace {

// Both paths derive from the source directory fixed at build time, so the tests do not depend on
// the directory they are started from.
const std::string kSchemaRoot = std::string(MGMTAPI_SOURCE_DIR) + "/schema";
const std::string kCatalogueDir = std::string(MGMTAPI_SOURCE_DIR) + "/data";

// Each libxml2 type has its own release function, so each gets its own deleter. With these the
// helpers below can return early at any point without a release call.
struct doc_deleter {
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
struct schema_deleter {
    void operator()(xmlSchema *s) const { xmlSchemaFree(s); }
};
struct parser_deleter {
    void operator()(xmlSchemaParserCtxt *p) const { xmlSchemaFreeParserCtxt(p); }
};
struct valid_deleter {
    void operator()(xmlSchemaValidCtxt *v) const { xmlSchemaFreeValidCtxt(v); }
};
using unique_doc = std::unique_ptr<xmlDoc, doc_deleter>;
using unique_schema = std::unique_ptr<xmlSchema, schema_deleter>;

#if LIBXML_VERSION >= 21200
// From libxml2 2.12 the structured handler takes a pointer to const. The signature has to match
// exactly to be passed as a function pointer, hence the two forms.
void quiet_structured(void *, const xmlError *) {}
#else
void quiet_structured(void *, xmlError *) {}
#endif
void quiet_generic(void *, const char *, ...) {}

// libxml2 stays silent while it lives; the handlers in place before (a
// session's validation installs one) come back afterwards.
class quiet_libxml {
public:
    // The initialisers run before the body, so the handlers and contexts in place are saved before
    // the silent ones replace them.
    quiet_libxml()
        : structured_(xmlStructuredError), structured_ctx_(xmlStructuredErrorContext),
          generic_(xmlGenericError), generic_ctx_(xmlGenericErrorContext) {
        xmlSetStructuredErrorFunc(nullptr, quiet_structured);
        xmlSetGenericErrorFunc(nullptr, quiet_generic);
    }
    // Each handler goes back together with its own context, since the pair belongs together.
    ~quiet_libxml() {
        xmlSetStructuredErrorFunc(structured_ctx_, structured_);
        xmlSetGenericErrorFunc(generic_ctx_, generic_);
    }
    // A copy would put the saved handlers back a second time, possibly over ones installed in
    // between.
    quiet_libxml(const quiet_libxml &) = delete;
    quiet_libxml &operator=(const quiet_libxml &) = delete;

private:
    xmlStructuredErrorFunc structured_;
    void *structured_ctx_;
    xmlGenericErrorFunc generic_;
    void *generic_ctx_;
};

// Covers what a double-quoted attribute value needs; single quotes and greater-than signs may
// stand there as they are. The result goes to a new string, so the ampersand of an entity just
// written is not escaped again.
std::string attribute_escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// An empty result stands for a file without a target namespace and also for one that cannot be
// read. wrapper_schema then writes an include.
std::string target_namespace(const std::string &path) {
    unique_doc doc(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    xmlNode *root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (root == nullptr) return {};
    xmlChar *ns = xmlGetProp(root, BAD_CAST "targetNamespace");
    std::string out = ns ? reinterpret_cast<const char *>(ns) : "";
    xmlFree(ns);
    return out;
}

// A schema whose one element `root` has the type `type` of the schema file:
// included when the file has no target namespace, imported otherwise (its
// local elements are unqualified, so a fragment in no namespace fits).
// Whether the schema file declares a global element `root` of type `type`.
bool declares_root(const std::string &path, const std::string &root, const std::string &type) {
    unique_doc doc(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    xmlNode *schema = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    // Only direct children of the schema element are global declarations, so elements nested
    // inside types do not count.
    for (xmlNode *n = schema ? schema->children : nullptr; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char *>(n->name), "element") != 0)
            continue;
        xmlChar *name = xmlGetProp(n, BAD_CAST "name");
        xmlChar *declared = xmlGetProp(n, BAD_CAST "type");
        std::string declared_type = declared ? reinterpret_cast<const char *>(declared) : "";
        // The prefix is dropped before comparing. For "t:Foo" the colon is at 1 and the text from
        // 2 on is "Foo"; without a colon find gives npos, npos + 1 wraps to 0, and the whole name
        // is kept.
        bool match = name != nullptr && root == reinterpret_cast<const char *>(name) &&
                     declared_type.substr(declared_type.find(':') + 1) == type;
        // Both attribute strings are copies owned by this function, so the outcome is kept in
        // match and they are released before either way out.
        xmlFree(name);
        xmlFree(declared);
        if (match) return true;
    }
    return false;
}

// Yields a schema that accepts `root` as a document element, or null when it cannot be compiled. A
// root that the file declares with this very type needs no wrapper; otherwise a small schema is
// written in memory around the file.
unique_schema wrapper_schema(const std::string &path, const std::string &root, const std::string &type) {
    quiet_libxml quiet;
    // A root the file declares itself is validated against the file as it is.
    if (declares_root(path, root, type)) {
        std::unique_ptr<xmlSchemaParserCtxt, parser_deleter> parser(xmlSchemaNewParserCtxt(path.c_str()));
        if (!parser) return nullptr;
        xmlSchemaSetParserStructuredErrors(parser.get(), quiet_structured, nullptr);
        return unique_schema(xmlSchemaParse(parser.get()));
    }
    std::string ns = target_namespace(path);
    std::string text = "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"";
    if (ns.empty()) {
        // Without a namespace the type is referred to by its bare name.
        text += "><xs:include schemaLocation=\"" + attribute_escaped(path) + "\"/>";
        text += "<xs:element name=\"" + root + "\" type=\"" + type + "\"/>";
    } else {
        // With a namespace the type belongs to the imported file, so the prefix t is bound to it
        // and put before the type name. The new element itself stays in no namespace.
        text += " xmlns:t=\"" + attribute_escaped(ns) + "\"><xs:import namespace=\"" + attribute_escaped(ns) +
                "\" schemaLocation=\"" + attribute_escaped(path) + "\"/>";
        text += "<xs:element name=\"" + root + "\" type=\"t:" + type + "\"/>";
    }
    text += "</xs:schema>";
    // The parser context reads from this buffer, so text has to stay alive and unchanged until
    // xmlSchemaParse has returned.
    std::unique_ptr<xmlSchemaParserCtxt, parser_deleter> parser(
        xmlSchemaNewMemParserCtxt(text.c_str(), static_cast<int>(text.size())));
    if (!parser) return nullptr;
    xmlSchemaSetParserStructuredErrors(parser.get(), quiet_structured, nullptr);
    return unique_schema(xmlSchemaParse(parser.get()));
}

// Text that is not well formed counts as refused, just like text that breaks the schema.
// xmlSchemaValidateDoc gives 0 for a valid document, a positive code for an invalid one and -1 for
// an internal error, so only 0 is acceptance.
bool xsd_valid(xmlSchema *schema, const std::string &fragment) {
    quiet_libxml quiet;
    unique_doc doc(xmlReadMemory(fragment.data(), static_cast<int>(fragment.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) return false;
    std::unique_ptr<xmlSchemaValidCtxt, valid_deleter> valid(xmlSchemaNewValidCtxt(schema));
    if (!valid) return false;
    xmlSchemaSetValidStructuredErrors(valid.get(), quiet_structured, nullptr);
    return xmlSchemaValidateDoc(valid.get(), doc.get()) == 0;
}

std::string describe(const binding_row &row) {
    std::string what = row.fill ? std::string("encode-only row") : row.input;
    // Keeps traces readable for rows with huge inputs: one of 1000 bytes shows its first 90 and
    // then the full size. The right-hand side is evaluated before the assignment, so the size is
    // that of the input.
    if (what.size() > 90) what = what.substr(0, 90) + "...(" + std::to_string(row.input.size()) + " bytes)";
    return std::string(row.type->xsd_type) + ": " + what;
}

// Dumps the root element without added indentation, so white space in the result comes from the
// document itself. The text is copied out before the buffer is released; a failed dump gives an
// empty string.
std::string dumped(xmlDocPtr doc) {
    std::string out;
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer != nullptr && xmlNodeDump(buffer, doc, xmlDocGetRootElement(doc), 0, 0) >= 0)
        out.assign(reinterpret_cast<const char *>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return out;
}

// What the serialisation does not show: node kinds, namespaces, lines.
void expect_same_nodes(xmlNodePtr built, xmlNodePtr parsed) {
    // Walks both sibling lists in step and recurses into the children. The loop stops at the
    // shorter list, and the two tests after it then fail for whichever side has nodes left.
    for (; built != nullptr && parsed != nullptr; built = built->next, parsed = parsed->next) {
        // A fatal failure leaves only this call; the callers go on with their next siblings.
        ASSERT_EQ(built->type, parsed->type);
        if (parsed->type == XML_ELEMENT_NODE) {
            EXPECT_EQ(built->line, parsed->line) << parsed->name;
        }
        EXPECT_STREQ(built->ns ? reinterpret_cast<const char *>(built->ns->href) : "",
                     parsed->ns ? reinterpret_cast<const char *>(parsed->ns->href) : "");
        expect_same_nodes(built->children, parsed->children);
    }
    EXPECT_EQ(built, nullptr);
    EXPECT_EQ(parsed, nullptr);
}

// The tree form of an encoding is the parse of its text form.
void expect_tree_as_text(const binding_type &type, const void *record, const std::string &text) {
    // Declared before the tree so that it is destroyed after it, because the tree is built with
    // this dictionary.
    std::unique_ptr<xmlDict, void (*)(xmlDictPtr)> dict(xmlDictCreate(), xmlDictFree);
    engine::unique_doc tree;
    const int status = engine::encode_tree(type.encode, type.root, record, dict.get(), &tree);
    engine::unique_doc parsed = engine::parse_text(text.data(), text.size(), 0, nullptr);
    // The members of an inline group are no fragment of one element.
    if (!parsed) {
        // When the text cannot be parsed as a document, the tree encoder is expected to fail as
        // well.
        EXPECT_NE(status, 0);
        return;
    }
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(tree);
    EXPECT_EQ(dumped(tree.get()), dumped(parsed.get()));
    expect_same_nodes(xmlDocGetRootElement(tree.get()), xmlDocGetRootElement(parsed.get()));
}

// The encoded text after its leading blank, or nothing on failure; the
// tree form of a successful encoding is checked against it.
int encode(const binding_type &type, const void *record, std::string *out) {
    // On failure *out keeps its previous value. The buffer is released after both outcomes.
    char *text = nullptr;
    int length = 0;
    int status = _mgmtapi_c2xml(type.encode, type.root, record, &text, &length);
    if (status == 0) {
        std::string s = text ? std::string(text, static_cast<size_t>(length)) : std::string();
        EXPECT_FALSE(s.empty() || s[0] != ' ') << "the encoding does not start with one blank: " << s;
        *out = s.empty() ? s : s.substr(1);
        // The rows judge the records the text form leaves.
        const std::vector<binding::error_record> kept = binding_context()->errors;
        // This runs the encoder a second time and may change the context's error list. The records
        // are saved before and put back after, so that run_row compares those of the text encoding
        // alone.
        expect_tree_as_text(type, record, *out);
        binding_context()->errors = kept;
    }
    mgmtapi_free(text);
    return status;
}

// The two kinds of expected disagreement are as strict as agreement: a row marked binding_only
// fails as soon as the XSD accepts too, or the binding refuses.
void expect_verdict(const binding_row &row, bool binding_accepts, bool xsd_accepts) {
    switch (row.verdict) {
    case xsd::agrees:
        EXPECT_EQ(xsd_accepts, binding_accepts) << "the XSD and the binding disagree";
        break;
    case xsd::binding_only:
        EXPECT_TRUE(binding_accepts && !xsd_accepts) << "expected: the binding accepts, the XSD refuses";
        break;
    case xsd::xsd_accepts:
        EXPECT_TRUE(!binding_accepts && xsd_accepts) << "expected: the binding refuses, the XSD accepts";
        break;
    }
}

// Starts from a renewed context and an empty session error list, since both are compared in full
// and leftovers from an earlier row would show up as this row's errors. A row with a fill function
// tests encoding from a hand-made record; any other tests decoding of its input.
void run_row(int session, xmlSchema *schema, const binding_row &row) {
    const binding_type &type = *row.type;
    binding_context_renew();
    mgmtapi_free_errs(session);
    void *record = _mgmtapi_mem_alloc(type.size);
    ASSERT_NE(record, nullptr);

    if (row.fill) {
        // Initialisation has to come before fill, which sets its values on top of it.
        if (type.init != nullptr) {
            ASSERT_EQ(_mgmtapi_new_cobj(type.init, record), 0);
        }
        row.fill(record);
        std::string text;
        int status = encode(type, record, &text);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(context_error_texts(), row.errors);
        if (status == 0) {
            EXPECT_EQ(row.encoded.kind, reencoding::text) << "an encode-only row names its text";
            EXPECT_EQ(text, row.encoded.expected);
            // The schema judges the text just produced. The binding counts as accepting, because
            // this branch is reached only after a successful encode.
            expect_verdict(row, true, xsd_valid(schema, text));
        } else {
            EXPECT_EQ(row.verdict, xsd::agrees) << "a failed encode has no text to validate";
        }
    } else {
        // Where the messages are looked for depends on the outcome: a failed decode is judged by
        // the session's errors, a successful one by the notes in the binding context, and then the
        // session must have none.
        int status = _mgmtapi_xml2c_4validate(session, type.decode, type.init, type.root, row.input.c_str(), record);
        EXPECT_EQ(status, row.status);
        if (status != 0) {
            EXPECT_EQ(session_error_texts(session), row.errors);
        } else {
            EXPECT_EQ(session_error_texts(session), std::vector<std::string>{});
            EXPECT_EQ(context_error_texts(), row.errors);
        }
        if (row.check) row.check(record);
        // Re-encoding needs a decoded record, so it is skipped after a failure and for rows that
        // ask for none. For kind same the output must equal the input byte for byte.
        if (row.encoded.kind != reencoding::none && status == 0) {
            std::string text;
            int encoded = encode(type, record, &text);
            EXPECT_EQ(encoded, 0) << "re-encoding failed: " << testing::PrintToString(context_error_texts());
            if (encoded == 0) {
                EXPECT_EQ(text, row.encoded.kind == reencoding::same ? row.input : row.encoded.expected);
            }
        }
        // Here the schema judges the original input, whatever became of the re-encoding.
        expect_verdict(row, status == 0, xsd_valid(schema, row.input));
    }
    if (type.free != nullptr) {
        EXPECT_EQ(_mgmtapi_free_cobj(type.free, record), 0);
    }
}

}  // namespace

void run_binding_rows(int session, const std::string &schema, const std::vector<binding_row> &rows) {
    const std::string path = kSchemaRoot + "/" + schema;
    std::map<std::string, unique_schema> wrappers;
    for (const binding_row &row : rows) {
        SCOPED_TRACE(describe(row));
        ASSERT_NE(row.type, nullptr);
        std::string key = std::string(row.type->root) + " " + row.type->xsd_type;
        // Compiled schemas are kept per root and type, so rows that share both compile once. The
        // reference refers to the map's own slot, so filling it on first use stores the schema for
        // later rows.
        unique_schema &wrapper = wrappers[key];
        if (!wrapper) wrapper = wrapper_schema(path, row.type->root, row.type->xsd_type);
        // A schema that does not compile ends the whole table, as this assertion returns from the
        // function.
        ASSERT_TRUE(wrapper) << "no schema for " << key << " from " << path;
        run_row(session, wrapper.get(), row);
    }
}

void BindingTest::SetUp() {
    // The location is set before the session opens, and the last argument replaces any value
    // already in the environment.
    setenv("SCHEMA_LOCATION", kSchemaRoot.c_str(), 1);
    ASSERT_EQ(mgmtapi_init(kSession, "<profile/>", kCatalogueDir.c_str()), 0);
}

void BindingTest::TearDown() { mgmtapi_close(kSession); }

void SchemaWritesTest::SetUp() {
    // A value inherited from the environment must not affect these tests, so the variable is
    // removed.
    unsetenv("SKIP_VALIDATION");
    setenv("SCHEMA_LOCATION", kSchemaRoot.c_str(), 1);
    // The schemas are what these writes test: the feature rows, which need
    // whole configurations, stay out.
    static feature_validator no_rows[1] = {};
    // The table is static because it has to outlive SetUp: it stays in place until TearDown
    // withdraws it.
    validator_table_override(no_rows);
}
void SchemaWritesTest::TearDown() {
    mgmtapi_close(0);
    validator_table_override(nullptr);
}

// An absent object and one with empty text both give an empty string, which lets callers test for
// existence with one comparison.
std::string stored(const char *xpath) {
    char *text = _mgmtapi_get_direct(0, xpath);
    std::string out = text ? text : "";
    mgmtapi_free(text);
    return out;
}

// Each case opens session 0 afresh from the same configuration, so cases do not see each other's
// writes. Within a case the order matters: the object is added if it has a parent, then updated,
// and only then come the writes that must be refused and leave that update in place.
void run_write_cases(const char *config, const std::vector<write_case> &cases) {
    for (const write_case &c : cases) {
        SCOPED_TRACE(c.object);
        ASSERT_EQ(mgmtapi_init(0, config, kCatalogueDir.c_str()), 0);
        // Without a parent the object must already be in the configuration, and the tests of
        // addition are left out.
        if (c.parent != nullptr) {
            EXPECT_EQ(mgmtapi_add(0, c.parent, c.added.c_str(), -1), 0)
                << testing::PrintToString(session_error_texts(0));
            EXPECT_EQ(session_error_texts(0), std::vector<std::string>{});
            if (c.added_marker != nullptr)
                EXPECT_NE(stored(c.object).find(c.added_marker), std::string::npos) << stored(c.object);
            else
                EXPECT_NE(stored(c.object), "");
        }
        EXPECT_EQ(mgmtapi_update(0, c.object, c.updated.c_str()), 0) << testing::PrintToString(session_error_texts(0));
        EXPECT_NE(stored(c.object).find(c.marker), std::string::npos) << stored(c.object);

        // The messages are compared in full, so a refused write must leave exactly its own errors
        // in the session, both here and after the refused add below.
        EXPECT_EQ(mgmtapi_update(0, c.object, c.refused.c_str()), -1);
        EXPECT_EQ(session_error_texts(0), c.messages);
        EXPECT_NE(stored(c.object).find(c.marker), std::string::npos) << "a refused update leaves the object alone";
        if (c.parent != nullptr) {
            EXPECT_EQ(mgmtapi_add(0, c.parent, c.refused.c_str(), -1), -1);
            EXPECT_EQ(session_error_texts(0), c.messages);
            // The count of 1 is the object added at the start, so the parent must have no child
            // elements in the initial configuration.
            EXPECT_EQ(xpath_count(0, (std::string(c.parent) + "/*").c_str()), 1) << "a refused add adds nothing";
        }
        mgmtapi_close(0);
    }
}

namespace rows {

// The braces fill binding_row by position: type, input, status, encoding, errors, verdict, fill,
// check. Reordering that struct would silently or noisily break every builder here.
binding_row ok(const binding_type &t, const std::string &input, xsd verdict) {
    return {&t, input, 0, kSame, {}, verdict};
}
binding_row ok(const binding_type &t, const std::string &input, std::function<void(const void *)> check,
               xsd verdict) {
    // The empty braces before the check leave fill unset, and that is what makes run_row decode
    // the input.
    return {&t, input, 0, kSame, {}, verdict, {}, std::move(check)};
}
// The notes are messages expected in the binding context although the decode succeeds.
binding_row reads(const binding_type &t, const std::string &input, reencoding encoded,
                  std::function<void(const void *)> check, std::vector<std::string> notes, xsd verdict) {
    return {&t, input, 0, std::move(encoded), std::move(notes), verdict, {}, std::move(check)};
}
binding_row fails(const binding_type &t, const std::string &input, int status, std::vector<std::string> texts,
                  xsd verdict) {
    return {&t, input, status, kNotEncoded, std::move(texts), verdict};
}
binding_row writes(const binding_type &t, std::function<void(void *)> fill, const std::string &text, xsd verdict) {
    // A set fill function sends the row down the encoding path, where the input is not used.
    return {&t, "", 0, encodes(text), {}, verdict, std::move(fill)};
}
binding_row refuses_to_write(const binding_type &t, std::function<void(void *)> fill, int status,
                             const std::string &text) {
    // The verdict has to be agrees, because run_row insists on it when there is no encoded text to
    // validate.
    return {&t, "", status, kNotEncoded, {text}, xsd::agrees, std::move(fill)};
}

}  // namespace rows

std::string repeat(const std::string &piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The content is inserted as it is, so it may be nested markup, and special characters must be
// escaped by the caller.
std::string element(const std::string &tag, const std::string &content) {
    return "<" + tag + ">" + content + "</" + tag + ">";
}

// Puts each child on its own line behind three blanks. Only the first line of a child is indented;
// tree takes care of the others.
std::string layout(const std::string &tag, const std::vector<std::string> &children, const std::string &attributes) {
    if (children.empty()) return "<" + tag + attributes + "/>";
    std::string out = "<" + tag + attributes + ">";
    for (const std::string &child : children) out += "\n   " + child;
    return out + "\n</" + tag + ">";
}

std::string tree(const std::string &tag, const children &kids, const std::string &attributes) {
    children moved;
    for (const std::string &kid : kids) {
        std::string out;
        // Adds three blanks after every line break inside a child, so that nesting accumulates. A
        // grandchild indented by 3 in its parent's text ends up at 6 here. Line breaks within text
        // content are treated the same way.
        for (char c : kid) out += c == '\n' ? std::string("\n   ") : std::string(1, c);
        moved.push_back(out);
    }
    return layout(tag, moved, attributes);
}

// The left operand is taken by value, so the caller's list stays as it was.
children operator+(children a, const children &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Counts characters, not bytes: the pieces take 1, 2, 3 and 4 bytes in turn, so chars(4) is 10
// bytes long and chars(5) is 11. A length limit applied to bytes would therefore show up.
std::string chars(size_t n) {
    static const char *const pieces[] = {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e"};
    std::string out;
    for (size_t i = 0; i < n; ++i) out += pieces[i % 4];
    return out;
}

// Uses the library's allocator, as run_row does for the record itself, so that a text placed in a
// record comes from the same source. The extra byte holds the terminator; a failed allocation
// gives null.
char *heap_text(const std::string &text) {
    auto *copy = static_cast<char *>(_mgmtapi_mem_alloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Keeps the order of the list and turns a null text into an empty string, so the number of texts
// always equals the number of errors.
std::vector<std::string> session_error_texts(int session) {
    std::vector<std::string> texts;
    for (const mgmt_err *e = mgmtapi_get_errs(session); e != nullptr; e = e->next)
        texts.push_back(e->text ? e->text : "");
    return texts;
}

std::vector<std::string> context_error_texts() {
    std::vector<std::string> texts;
    for (const binding::error_record &r : binding_context()->errors) texts.push_back(binding::record_text(r));
    return texts;
}

// This and the next builders spell out messages that are compared as whole strings, so each word
// and comma has to match the library's wording.
std::string constraint(const std::string &field, const std::string &value) {
    return "Value constraint violation: field " + field + ", value " + value;
}
std::string pattern(const std::string &field, const std::string &value) {
    return "Pattern match violation: field " + field + ", value " + value;
}
std::string not_in_set(const std::string &value) { return "Enumerated value " + value + " not in defined set"; }
std::string unexpected(const std::string &name) { return "Unexpected element \"" + name + "\" found"; }
std::string invalid_choice(const std::string &tag) {
    return "Element with identifier " + tag + " is an invalid option in choice";
}
// A null pointer gets a marker of its own, so that a check can tell a missing text from an empty
// one.
std::string text_of(const mgmt_text &t) { return t.text != nullptr ? t.text : "<absent>"; }

}  // namespace bindings_test
