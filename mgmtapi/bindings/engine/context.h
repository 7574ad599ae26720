// The one process-wide binding context: the heap of every generated record,
// string and list node, the reader and writer state and the error records.
// Everything taken from it lives until the context is released; nothing is
// freed one by one.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mgmtapi/bindings/runtime.h"

namespace binding {

struct error_frame {
    const char *source;
    uint32_t line;
};

struct error_record {
    int status = 0;
    error_frame stack[8] = {};
    uint8_t depth = 0;
    std::string params[5];
    uint8_t param_count = 0;
};

// Bump allocator whose blocks are zeroed and released all together.
class arena {
public:
    arena() = default;
    arena(const arena &) = delete;
    arena &operator=(const arena &) = delete;
    ~arena() {
        release();
        drop_spares();
    }
    void *allocate(size_t size);
    // Every block becomes invalid; cleared chunks may be kept for reuse.
    void release();
    void drop_spares();

private:
    std::vector<void *> chunks_;
    std::vector<size_t> chunk_sizes_;
    std::vector<void *> spare_;
    void *current_chunk_ = nullptr;
    char *cursor_ = nullptr;
    size_t left_ = 0;
};

struct writer_state {
    std::string out;
    int depth = 0;
    bool tag_open = false;   // a start tag waits for ">" (attributes may follow)
    bool after_end = false;  // the last thing written was an end tag
    std::vector<std::pair<std::string, std::string>> ns_scope;
    std::vector<size_t> ns_marks;
};

}  // namespace binding

struct mgmt_binding_ctx {
    bool valid = false;
    binding::arena heap;
    std::vector<binding::error_record> errors;
    xmlNodePtr current = nullptr;  // element whose content the next decoder reads
    binding::writer_state writer;
};

// The process's context; never null, valid between creation and release.
mgmt_binding_ctx *binding_context();
bool binding_context_valid();
// Creates the context, empty, unless it is valid.
void binding_context_ensure();
// Releases the context when it is valid.
void binding_context_release();
// Releases the context when it is valid and creates it anew (commit, whole
// configuration validation): every block taken before becomes invalid, and a
// session whose context was released gets one again.
void binding_context_renew();

// A zeroed block from the binding heap, or nullptr when the context is not
// valid or memory is exhausted.
void *binding_heap_alloc(size_t size);
