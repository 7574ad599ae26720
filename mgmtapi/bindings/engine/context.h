// The one process-wide binding context: the heap of every generated record,
// string and list node, the reader and writer state and the error records.
// Everything taken from it lives until the context is released; nothing is
// freed one by one.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mgmtapi/bindings/runtime.h"

namespace binding {

class node_stream;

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
    // A block the caller writes completely itself (no clearing).
    void *allocate_uninitialised(size_t size);
    // Every block becomes invalid; chunks may be kept for reuse.
    void release();
    void drop_spares();
    // Trades blocks with `other`, so that a cache can have records decoded
    // into an arena of its own, which outlives the context's renewals.
    void swap(arena &other) noexcept;

private:
    std::vector<void *> chunks_;
    std::vector<size_t> chunk_sizes_;
    std::vector<void *> spare_;
    void *take(size_t size, bool *clean);
    void *current_chunk_ = nullptr;
    bool current_clean_ = false;  // the current chunk is still as calloc left it
    char *cursor_ = nullptr;
    size_t left_ = 0;
};

// The writer's output: a malloc'd block that grows by doubling and is handed
// to the caller as it stands, so the text is never copied. One byte always
// stays free for the final NUL. A failed growth marks it failed; later
// appends are dropped.
// Short copies (names, values) inline instead of a call per piece: two
// overlapping words cover every length up to 16 bytes.
inline void copy_bytes(char *to, const char *from, size_t n) {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

class text_buffer {
public:
    text_buffer() = default;
    text_buffer(const text_buffer &) = delete;
    text_buffer &operator=(const text_buffer &) = delete;
    ~text_buffer() { std::free(data_); }
    void clear() {
        std::free(data_);
        data_ = nullptr;
        size_ = capacity_ = 0;
        failed_ = false;
    }
    void append(const char *text, size_t length) {
        if (length >= capacity_ - size_ && !grow(length)) return;
        std::memcpy(data_ + size_, text, length);
        size_ += length;
    }
    // Room for `length` more bytes, written by the caller and then counted
    // with commit(); nullptr when a growth failed.
    char *room(size_t length) {
        if (length >= capacity_ - size_ && !grow(length)) return nullptr;
        return data_ + size_;
    }
    void commit(size_t length) { size_ += length; }
    void push(char c) {
        if (size_ + 1 >= capacity_ && !grow(1)) return;
        data_[size_++] = c;
    }
    void fill(char c, size_t count) {
        if (count >= capacity_ - size_ && !grow(count)) return;
        std::memset(data_ + size_, c, count);
        size_ += count;
    }
    size_t size() const { return size_; }
    const char *data() const { return data_; }
    // Room for `capacity` bytes in one block, so that a long text grows
    // without copies.
    void reserve(size_t capacity);
    // The NUL-terminated text, now the caller's (free()); nullptr when a
    // growth failed. The buffer is empty afterwards.
    char *take(size_t *size);

private:
    bool grow(size_t more);
    char *data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    bool failed_ = false;
};

struct writer_state {
    text_buffer out;
    size_t last_size = 0;  // of the last text handed out: the next one is reserved as large
    int depth = 0;
    bool tag_open = false;   // a start tag waits for ">" (attributes may follow)
    bool after_end = false;  // the last thing written was an end tag
    std::vector<std::pair<std::string, std::string>> ns_scope;
    std::vector<size_t> ns_marks;
    // When `tree` is set the writer builds nodes under `tree_at` instead of
    // text, the nodes the text's parse would give (blanks between elements
    // included). `tree_failed`: memory ran out, or a piece has no tree form
    // here (markup of xs:anyType, a prefixed name), so the text road serves.
    xmlDocPtr tree = nullptr;
    xmlNodePtr tree_at = nullptr;
    bool tree_failed = false;
    bool tree_ns = false;  // a namespace was declared: elements take the default one in scope
    int tree_line = 1;
    // The dictionary's copies of the blank texts (by depth) and of the
    // member names (by the address of the descriptor's text) that trees
    // took from `tree_dict`, which the writer holds a reference on so that
    // they stay valid; a tree of another dictionary starts them afresh, and
    // the context's release lets the dictionary go.
    xmlDictPtr tree_dict = nullptr;
    const unsigned char *tree_blanks[33] = {};
    struct tree_name {
        const char *name = nullptr;
        size_t length = 0;
        const unsigned char *kept = nullptr;
    };
    tree_name tree_names[64];
    // The texts of one to three bytes, which the parser keeps in the
    // dictionary too, by their bytes and length.
    struct tree_short_text {
        uint32_t key = 0;
        const unsigned char *kept = nullptr;
    };
    tree_short_text tree_texts[64];
};

}  // namespace binding

struct mgmt_binding_ctx {
    bool valid = false;
    binding::arena heap;
    std::vector<binding::error_record> errors;
    xmlNodePtr current = nullptr;  // element whose content the next decoder reads
    // When set, the children of its root arrive from it (node_stream.h).
    binding::node_stream *stream = nullptr;
    binding::writer_state writer;
    // The members an element name starts, remembered by the name's address
    // for one decode: the names of one document stay where they are while it
    // is read, and a record list meets the same few names thousands of times.
    struct start_memo {
        const void *index = nullptr;
        const char *name = nullptr;
        const uint16_t *members = nullptr;
        uint16_t n = 0;
        uint64_t decode = 0;
    };
    start_memo starts[256];
    uint64_t decode_number = 0;  // 0: names may move (nothing is remembered)
    uint64_t decodes_begun = 0;  // never goes back: old entries never match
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
