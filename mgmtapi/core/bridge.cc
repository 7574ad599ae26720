// Typed access: XML fragments to generated records and back, on the one
// binding context. Each call reports only its own failures, into the error
// list of session 0 (or of the given session for the validation form);
// nothing goes to a standard stream.
#include <libxml/parser.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/engine/errors.h"
#include "mgmtapi/bindings/engine/text.h"
#include "mgmtapi/core/bridge.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/strings.h"
#include "mgmtapi/mgmtapi.h"

namespace {

const char *const kBridge = "bridge.cc";

struct doc_deleter {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using unique_doc = std::unique_ptr<xmlDoc, doc_deleter>;

// Parses the fragment; a malformed one opens an error record with the status
// the reader would have met. The record gives where the fault stands (line,
// column, the element it stands in), never the text met there.
unique_doc parse_fragment(mgmt_binding_ctx *ctx, const char *xml, int length, int *status) {
    *status = 0;
    long bad = binding::utf8_invalid_index(xml, static_cast<size_t>(length));
    if (bad >= 0) {
        *status = binding::raise(ctx, MGMT_BIND_INVALID_UTF8, kBridge, __LINE__, {std::to_string(bad)});
        return nullptr;
    }
    binding::parse_error error;
    unique_doc doc(binding::parse_quietly(xml, length, XML_PARSE_COMPACT, &error));
    if (doc && xmlDocGetRootElement(doc.get()) != nullptr) return doc;
    const std::string line = std::to_string(error.line);
    const std::string column = std::to_string(error.column);
    const std::string inside = error.element.empty() ? std::string() : " inside '" + error.element + "'";
    switch (error.code) {
    case XML_ERR_TAG_NAME_MISMATCH:
        *status = binding::raise(ctx, MGMT_BIND_TAG_MISMATCH, kBridge, __LINE__,
                                 {line, column, error.element.empty() ? std::string("?") : error.element});
        break;
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_DOCUMENT_EMPTY:
    case XML_ERR_TAG_NOT_FINISHED:
    case XML_ERR_LTSLASH_REQUIRED:
    case XML_ERR_GT_REQUIRED:
        *status = binding::raise(ctx, MGMT_BIND_END_OF_DOCUMENT, kBridge, __LINE__, {line, column, inside});
        break;
    case XML_ERR_ATTRIBUTE_REDEFINED:
        *status = binding::raise(ctx, MGMT_BIND_DUPLICATE_ATTRIBUTE, kBridge, __LINE__, {line, column, inside});
        break;
    case XML_ERR_INVALID_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_HEX_CHARREF:
        *status = binding::raise(ctx, MGMT_BIND_BAD_CHAR_REFERENCE, kBridge, __LINE__, {line, column, inside});
        break;
    default:
        *status = binding::raise(ctx, MGMT_BIND_INVALID_SYMBOL, kBridge, __LINE__, {line, column, inside});
    }
    return nullptr;
}

// Every bridge call reports only its own failures: the records of earlier
// calls (of any session) are dropped first.
mgmt_binding_ctx *call_context() {
    mgmt_binding_ctx *ctx = binding_context();
    ctx->errors.clear();
    return ctx;
}

// The shared road of both decode forms; `report(status, root_mismatch)`
// records a failure. The record is initialised before anything is read, so
// that a failed decode always leaves it initialised.
template <typename Report>
int decode_fragment(mgmt_binding_ctx *ctx, mgmt_decode_fn decode, mgmt_init_fn init, const char *root_tag,
                    const char *xml, int length, void *record, Report report) {
    int status = 0;
    if (init != nullptr && (status = init(ctx, record)) != 0) {
        report(status, false);
        return status;
    }
    unique_doc doc = parse_fragment(ctx, xml, length, &status);
    if (!doc) {
        // Malformed markup is met while reading, like any other decode failure.
        report(status, false);
        return status;
    }
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (std::strcmp(reinterpret_cast<const char *>(root->name), root_tag) != 0) {
        status = binding::raise(ctx, MGMT_BIND_UNEXPECTED_ID, kBridge, __LINE__,
                                {"", root_tag, "", reinterpret_cast<const char *>(root->name)});
        report(status, true);
        return status;
    }
    ctx->current = root;
    status = decode(ctx, record);
    ctx->current = nullptr;
    if (status != 0) report(status, false);
    return status;
}

}  // namespace

void *session_mem_alloc(int session_id, size_t size) {
    mgmt_session *s = session_slot(session_id);
    if (s == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Failed to get session ID.");
        return nullptr;
    }
    s->mem_block = binding_heap_alloc(size);
    if (s->mem_block == nullptr)
        mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Failed to allocate memory by Xbinder.");
    return s->mem_block;
}

extern "C" {

int _mgmtapi_new_cobj(mgmt_init_fn init, void *record) {
    mgmt_binding_ctx *ctx = call_context();
    if (init == nullptr || record == nullptr) return MGMT_BIND_INVALID_PARAMETER;
    return init(ctx, record);
}

int _mgmtapi_append_cobj(mgmt_append_fn append, void *list, void *item) {
    mgmt_binding_ctx *ctx = call_context();
    if (append == nullptr || list == nullptr) return MGMT_BIND_INVALID_PARAMETER;
    return append(ctx, list, item);
}

int _mgmtapi_free_cobj(mgmt_free_fn free_fn, void *record) {
    mgmt_binding_ctx *ctx = call_context();
    if (free_fn == nullptr || record == nullptr) return MGMT_BIND_INVALID_PARAMETER;
    free_fn(ctx, record);
    return 0;
}

void *_mgmtapi_mem_alloc(size_t size) { return binding_heap_alloc(size); }

int _mgmtapi_xml2c(mgmt_decode_fn decode, mgmt_init_fn init, const char *root_tag, const char *xml,
                   int length, void *record) {
    mgmt_binding_ctx *ctx = call_context();
    if (length <= 0) return 0;
    if (decode == nullptr || root_tag == nullptr || xml == nullptr || record == nullptr)
        return MGMT_BIND_INVALID_PARAMETER;
    return decode_fragment(ctx, decode, init, root_tag, xml, length, record,
                           [&](int status, bool root_mismatch) {
                               if (root_mismatch) {
                                   mgmt_err_printf(0, MGMT_ERR_BRIDGE_RECORD, "failed to match roottag(%s)", root_tag);
                                   return;
                               }
                               mgmt_err_printf(0, MGMT_ERR_BRIDGE_RECORD,
                                               status == MGMT_BIND_PATTERN
                                                   ? "%s: Invalid input, should match the pattern"
                                                   : "%s: failed to convert XML string to C structure",
                                               root_tag);
                           });
}

int _mgmtapi_xml2c_4validate(int session_id, mgmt_decode_fn decode, mgmt_init_fn init, const char *root_tag,
                             const char *xml, void *record) {
    mgmt_binding_ctx *ctx = call_context();
    if (xml == nullptr || record == nullptr || decode == nullptr || root_tag == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Failed to get root cStruct or input xml.");
        return -1;
    }
    int length = static_cast<int>(std::strlen(xml));
    if (length == 0) return 0;
    return decode_fragment(ctx, decode, init, root_tag, xml, length, record,
                           [&](int, bool root_mismatch) {
                               if (root_mismatch) {
                                   mgmt_err_printf(session_id, MGMT_ERR_BRIDGE_RECORD, "failed to match roottag(%s)",
                                                   root_tag);
                                   return;
                               }
                               for (const binding::error_record &r : ctx->errors)
                                   mgmt_err_catalog(session_id, MSG_RECORD_CONVERSION, {binding::record_text(r)});
                           });
}

int _mgmtapi_c2xml(mgmt_encode_fn encode, const char *root_tag, const void *record, char **xml, int *length) {
    mgmt_binding_ctx *ctx = call_context();
    if (encode == nullptr || root_tag == nullptr || record == nullptr || xml == nullptr)
        return MGMT_BIND_INVALID_PARAMETER;
    binding::writer_reset(ctx->writer);
    // One blank stands where the XML declaration would.
    ctx->writer.out = " ";
    int status = encode(ctx, record, root_tag, nullptr);
    if (status != 0) {
        mgmt_err_printf(0, MGMT_ERR_BRIDGE_RECORD,
                        status == MGMT_BIND_PATTERN ? "%s: Invalid input, should match the pattern"
                                                    : "%s: failed to convert C structure to XML string",
                        root_tag);
        binding::writer_reset(ctx->writer);
        return status;
    }
    std::string text = ctx->writer.out;
    binding::writer_reset(ctx->writer);
    char *copy = text_dup(text);
    if (copy == nullptr) {
        mgmt_err_printf(0, MGMT_ERR_NOMEM, "%s", "");
        return -1;
    }
    *xml = copy;
    if (length != nullptr) *length = static_cast<int>(text.size());
    return 0;
}

}  // extern "C"
