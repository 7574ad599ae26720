/*
 * Gives callers one narrow way to parse XML, decode it into records and encode records again, all
 * on the process's single binding context. The decode and encode calls share that context: they
 * set its `current` node, `stream` or `writer` before the generated function runs, and restore or
 * reset it afterwards. decode_text tries a streamed read first and falls back to a whole parse
 * that ends in decode_node. encode_tree tries to build nodes directly and falls back to
 * encode_record's text, parsed again. Results are 0 or a status, and the details of a raised
 * failure wait in the context's records until errors() copies them.
 */
#include "mgmtapi/bindings/engine/core_face.h"

#include <libxml/parser.h>

#include <cstdlib>
#include <cstring>

#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/engine/errors.h"
#include "mgmtapi/bindings/engine/node_stream.h"
#include "mgmtapi/bindings/engine/text.h"

namespace engine {

unsigned long memory_failures() { return binding::no_memory_count(); }

namespace {

const char *const kFace = "core_face.cc";

void copy_failure(const binding::parse_error &from, parse_failure *to) {
    // A null `to` means the caller wants no detail; the null document it gets is then its whole
    // answer.
    if (to == nullptr) return;
    to->code = from.code;
    to->line = from.line;
    to->column = from.column;
    to->element = from.element;
}

// The reader's status for the first error libxml2 met, as a new record.
int raise_malformed(mgmt_binding_ctx *ctx, const binding::parse_error &error) {
    const std::string line = std::to_string(error.line);
    const std::string column = std::to_string(error.column);
    // The leading blank belongs to the parameter: for element `vlan` it is " inside 'vlan'", and
    // at the top of the document it is empty, so the message reads well with or without it.
    const std::string inside = error.element.empty() ? std::string() : " inside '" + error.element + "'";
    // Several libxml2 codes fold into one status here. A code without a case of its own, including
    // 0 when libxml2 gave none, ends as MGMT_BIND_INVALID_SYMBOL.
    switch (error.code) {
    case XML_ERR_TAG_NAME_MISMATCH:
        // This status takes the bare element name, not the `inside` phrase, so an unknown name
        // needs the stand-alone "?".
        return binding::raise(ctx, MGMT_BIND_TAG_MISMATCH, kFace, __LINE__,
                              {line, column, error.element.empty() ? std::string("?") : error.element});
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_DOCUMENT_EMPTY:
    case XML_ERR_TAG_NOT_FINISHED:
    case XML_ERR_LTSLASH_REQUIRED:
    case XML_ERR_GT_REQUIRED:
        return binding::raise(ctx, MGMT_BIND_END_OF_DOCUMENT, kFace, __LINE__, {line, column, inside});
    case XML_ERR_ATTRIBUTE_REDEFINED:
        return binding::raise(ctx, MGMT_BIND_DUPLICATE_ATTRIBUTE, kFace, __LINE__, {line, column, inside});
    case XML_ERR_INVALID_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_HEX_CHARREF:
        return binding::raise(ctx, MGMT_BIND_BAD_CHAR_REFERENCE, kFace, __LINE__, {line, column, inside});
    default:
        return binding::raise(ctx, MGMT_BIND_INVALID_SYMBOL, kFace, __LINE__, {line, column, inside});
    }
}

}  // namespace

mgmt_binding_ctx *context() { return binding_context(); }
bool context_valid() { return binding_context_valid(); }
void context_ensure() { binding_context_ensure(); }
void context_release() { binding_context_release(); }
void context_renew() { binding_context_renew(); }

void *heap_alloc(size_t size) { return binding_heap_alloc(size); }

// The copy belongs to the context's heap: it must not be passed to free(), and it ends with the
// context's release or renewal. The count of length + 1 carries the terminating zero along.
char *heap_strdup(const char *text) {
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text);
    auto *copy = static_cast<char *>(binding_heap_alloc(length + 1));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

struct kept_heap::blocks {
    binding::arena arena;
};

kept_heap::kept_heap() : blocks_(std::make_unique<blocks>()) {}
kept_heap::~kept_heap() = default;

void kept_heap::clear() {
    blocks_->arena.release();
    blocks_->arena.drop_spares();
}

// Constructor and destructor make the same exchange, so the second undoes the first. While the
// scope lives, the context's own blocks sit in the kept heap's arena: calling clear() then would
// release those, and lending the same heap again would swap the arenas back early.
kept_heap::lent::lent(kept_heap &heap) : heap_(heap) { binding_context()->heap.swap(heap_.blocks_->arena); }
kept_heap::lent::~lent() { binding_context()->heap.swap(heap_.blocks_->arena); }

unique_doc parse_text(const char *text, size_t length, int options, parse_failure *failure) {
    binding::parse_error first;
    unique_doc doc(binding::parse_quietly(text, length, options, &first));
    // `failure` is written only when there is no document; after a success it holds whatever the
    // caller had in it.
    if (!doc) copy_failure(first, failure);
    return doc;
}

unique_doc parse_file(const char *path, int options, parse_failure *failure) {
    binding::parse_error first;
    unique_doc doc(binding::parse_file_quietly(path, options, &first));
    if (!doc) copy_failure(first, failure);
    return doc;
}

int init_record(mgmt_init_fn init, void *record) {
    if (init == nullptr || record == nullptr) return MGMT_BIND_INVALID_PARAMETER;
    return init(binding_context(), record);
}

int decode_node(mgmt_decode_fn decode, mgmt_init_fn init, xmlNodePtr node, const char *root_tag, void *record) {
    mgmt_binding_ctx *ctx = binding_context();
    // Null arguments are answered by status alone, without an error record; the failures further
    // down leave one.
    if (decode == nullptr || record == nullptr) return MGMT_BIND_INVALID_PARAMETER;
    if (init != nullptr)
        if (int status = init(ctx, record)) return status;
    if (node == nullptr || node->type != XML_ELEMENT_NODE)
        return binding::raise(ctx, MGMT_BIND_INVALID_PARAMETER, kFace, __LINE__);
    const char *name = reinterpret_cast<const char *>(node->name);
    if (root_tag != nullptr && std::strcmp(name, root_tag) != 0)
        return binding::raise(ctx, MGMT_BIND_UNEXPECTED_ID, kFace, __LINE__, {"", root_tag, "", name});
    // The previous element is kept so that a decode started from within another one returns the
    // context to where the outer decode stood.
    xmlNodePtr outer = ctx->current;
    ctx->current = node;
    int status = decode(ctx, record);
    ctx->current = outer;
    return status;
}

namespace {

// Decodes while the text is read; false when the stream met malformed text
// or another root, which the whole parse reports as it always does.
bool decode_streamed(mgmt_binding_ctx *ctx, mgmt_decode_fn decode, const char *root_tag, const char *xml,
                     size_t length, void *record, int *status) {
    // The stream is a local object, so the context may point to it only while this function runs;
    // `outer_stream` goes back before the return.
    binding::node_stream stream(xml, length);
    xmlNodePtr root = stream.root();
    if (root == nullptr || (root_tag != nullptr && std::strcmp(reinterpret_cast<const char *>(root->name), root_tag) != 0))
        return false;
    xmlNodePtr outer = ctx->current;
    binding::node_stream *outer_stream = ctx->stream;
    ctx->current = root;
    ctx->stream = &stream;
    *status = decode(ctx, record);
    ctx->current = outer;
    ctx->stream = outer_stream;
    // The decoder can stop before the text ends, so its status counts only once finish() has
    // accepted the text. A false answer makes decode_text discard `*status`, even when it is 0.
    return stream.finish();
}

}  // namespace

int decode_text(mgmt_decode_fn decode, mgmt_init_fn init, const char *root_tag, const char *xml, size_t length,
                void *record) {
    mgmt_binding_ctx *ctx = binding_context();
    if (decode == nullptr || xml == nullptr || record == nullptr) return MGMT_BIND_INVALID_PARAMETER;
    if (init != nullptr)
        if (int status = init(ctx, record)) return status;
    // The whole text is tested before the record is decoded. The index counts from 0, so 0 is a
    // fault in the first byte and a negative answer means none was found.
    long bad = binding::utf8_invalid_index(xml, length);
    if (bad >= 0) return binding::raise(ctx, MGMT_BIND_INVALID_UTF8, kFace, __LINE__, {std::to_string(bad)});
    // Streaming needs `init`: a decode cut short by malformed text is undone
    // by initialising the record again.
    if (init != nullptr && binding::node_stream::suits(xml, length)) {
        // Records from before the attempt must survive it. With 3 records at the mark and 2 added
        // by an abandoned streamed decode, the resize below returns to 3, and the whole parse then
        // reports on its own.
        const size_t mark = ctx->errors.size();
        int status = 0;
        if (decode_streamed(ctx, decode, root_tag, xml, length, record, &status)) return status;
        ctx->errors.resize(mark);
        if (int again = init(ctx, record)) return again;
    }
    binding::parse_error error;
    unique_doc doc(binding::parse_quietly(xml, length, XML_PARSE_COMPACT, &error));
    if (!doc) return raise_malformed(ctx, error);
    // `init` is passed as null because the record was already initialised above, once or, after an
    // abandoned stream, twice.
    return decode_node(decode, nullptr, xmlDocGetRootElement(doc.get()), root_tag, record);
}

int encode_record(mgmt_encode_fn encode, const char *root_tag, const void *record, const char *lead, char **text,
                  size_t *length) {
    mgmt_binding_ctx *ctx = binding_context();
    if (encode == nullptr || root_tag == nullptr || record == nullptr || text == nullptr)
        return MGMT_BIND_INVALID_PARAMETER;
    // Clears what an earlier encode may have left, a tree target included, so that this one writes
    // text from the start.
    binding::writer_reset(ctx->writer);
    ctx->writer.out.reserve(ctx->writer.last_size + 1);
    if (lead != nullptr) binding::writer_raw(ctx->writer, lead);
    int status = encode(ctx, record, root_tag, nullptr);
    if (status == 0) {
        size_t size = 0;
        char *out = binding::writer_take(ctx->writer, &size);
        if (out == nullptr) {
            status = binding::raise(ctx, MGMT_BIND_NO_MEMORY, kFace, __LINE__);
        } else {
            *text = out;
            if (length != nullptr) *length = size;
        }
    }
    // Runs after success and failure alike, so a half-written element does not stay in the shared
    // writer. On failure `*text` and `*length` are left as they were.
    binding::writer_reset(ctx->writer);
    return status;
}

int encode_tree(mgmt_encode_fn encode, const char *root_tag, const void *record, xmlDictPtr dict, unique_doc *tree) {
    mgmt_binding_ctx *ctx = binding_context();
    if (encode == nullptr || root_tag == nullptr || record == nullptr || tree == nullptr)
        return MGMT_BIND_INVALID_PARAMETER;
    unique_doc doc(xmlNewDoc(BAD_CAST "1.0"));
    if (!doc) return binding::raise(ctx, MGMT_BIND_NO_MEMORY, kFace, __LINE__);
    if (dict != nullptr) {
        doc->dict = dict;
        // xmlFreeDoc drops one reference to the document's dictionary. The document therefore
        // takes a reference of its own; without it, freeing the tree would use up the caller's.
        xmlDictReference(dict);
    }
    binding::writer_reset(ctx->writer);
    ctx->writer.tree = doc.get();
    int status = encode(ctx, record, root_tag, nullptr);
    // Read before the reset, while the writer still holds this encode's outcome. The reset must
    // then come before `doc` is moved or freed, or the writer would keep a pointer to a tree it no
    // longer has a claim on.
    const bool built = !ctx->writer.tree_failed && xmlDocGetRootElement(doc.get()) != nullptr;
    binding::writer_reset(ctx->writer);
    if (status != 0) return status;
    if (built) {
        *tree = std::move(doc);
        return 0;
    }
    // What the tree form leaves to the text: written, then read back.
    char *text = nullptr;
    size_t length = 0;
    status = encode_record(encode, root_tag, record, nullptr, &text, &length);
    if (status != 0) return status;
    unique_doc parsed(binding::parse_quietly(text, length, 0, nullptr));
    std::free(text);
    if (!parsed) return binding::raise(ctx, MGMT_BIND_INVALID_VALUE, kFace, __LINE__);
    *tree = std::move(parsed);
    return 0;
}

std::vector<error_note> errors() {
    std::vector<error_note> notes;
    // The notes are copies with their texts already composed, so they stay usable after
    // clear_errors or a renewal of the context.
    for (const binding::error_record &record : binding_context()->errors)
        notes.push_back({record.status, binding::record_text(record)});
    return notes;
}

void clear_errors() { binding_context()->errors.clear(); }

}  // namespace engine
