#include "mgmtapi/bindings/engine/context.h"

#include "mgmtapi/bindings/engine/text.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace binding {

namespace {

constexpr size_t kChunk = 256 * 1024;
constexpr size_t kKeptChunks = 16;
constexpr size_t kAlign = alignof(std::max_align_t);

}  // namespace

void *arena::allocate(size_t size) {
    bool clean = false;
    void *block = take(size, &clean);
    if (block != nullptr && !clean) std::memset(block, 0, size);
    return block;
}

void *arena::allocate_uninitialised(size_t size) {
    bool clean = false;
    return take(size, &clean);
}

void *arena::take(size_t size, bool *clean) {
    if (size == 0) size = 1;
#if defined(__SANITIZE_ADDRESS__)
    // One block per allocation, so that the sanitizer sees every overrun.
    void *block = std::calloc(1, size);
    if (block != nullptr) chunks_.push_back(block);
    *clean = true;
    return block;
#else
    const size_t rounded = (size + kAlign - 1) & ~(kAlign - 1);
    if (rounded > left_) {
        size_t chunk = rounded > kChunk / 4 ? rounded : kChunk;
        void *fresh;
        bool fresh_clean = true;
        if (chunk == kChunk && !spare_.empty()) {
            fresh = spare_.back();  // holds the last context's data
            spare_.pop_back();
            fresh_clean = false;
        } else {
            fresh = std::calloc(1, chunk);
        }
        if (fresh == nullptr) return nullptr;
        chunks_.push_back(fresh);
        chunk_sizes_.push_back(chunk);
        if (chunk != kChunk) {  // a large block keeps the current chunk
            *clean = true;
            return fresh;
        }
        current_chunk_ = fresh;
        current_clean_ = fresh_clean;
        cursor_ = static_cast<char *>(fresh);
        left_ = chunk;
    }
    void *block = cursor_;
    cursor_ += rounded;
    left_ -= rounded;
    *clean = current_clean_;
    return block;
#endif
}

void arena::release() {
#if !defined(__SANITIZE_ADDRESS__)
    // Standard chunks are kept for the next context, which clears each block
    // as it hands it out: commits renew the context often, and fresh pages
    // cost more than clearing. What this context used is kept (at least
    // kKeptChunks), so a second decode of the same size finds its memory;
    // chunks it left unused go back.
    std::vector<void *> kept;
    for (size_t i = 0; i < chunks_.size(); ++i) {
        if (chunk_sizes_[i] == kChunk) {
            kept.push_back(chunks_[i]);
        } else {
            std::free(chunks_[i]);
        }
    }
    for (void *chunk : spare_) {
        if (kept.size() < kKeptChunks) kept.push_back(chunk);
        else std::free(chunk);
    }
    spare_ = std::move(kept);
#else
    for (void *chunk : chunks_) std::free(chunk);
#endif
    chunks_.clear();
    chunk_sizes_.clear();
    current_chunk_ = nullptr;
    current_clean_ = false;
    cursor_ = nullptr;
    left_ = 0;
}

bool text_buffer::grow(size_t more) {
    if (failed_) return false;
    size_t wanted = capacity_ < 256 ? 256 : capacity_;
    while (wanted - size_ <= more) wanted *= 2;  // one byte stays for the final NUL
    auto *grown = static_cast<char *>(std::realloc(data_, wanted));
    if (grown == nullptr) {
        failed_ = true;
        return false;
    }
    data_ = grown;
    capacity_ = wanted;
    return true;
}

void text_buffer::reserve(size_t capacity) {
    if (capacity > capacity_ && !failed_) grow(capacity - size_);
}

char *text_buffer::take(size_t *size) {
    if (failed_ || (data_ == nullptr && !grow(0))) {
        clear();
        return nullptr;
    }
    data_[size_] = '\0';
    // A reserve much larger than the text goes back before the text is
    // handed out.
    if (capacity_ > 2 * size_ + 4096) {
        if (auto *fitted = static_cast<char *>(std::realloc(data_, size_ + 1))) data_ = fitted;
    }
    char *text = data_;
    if (size != nullptr) *size = size_;
    data_ = nullptr;
    size_ = capacity_ = 0;
    return text;
}

void arena::drop_spares() {
    for (void *chunk : spare_) std::free(chunk);
    spare_.clear();
}

void arena::swap(arena &other) noexcept {
    chunks_.swap(other.chunks_);
    chunk_sizes_.swap(other.chunk_sizes_);
    spare_.swap(other.spare_);
    std::swap(current_chunk_, other.current_chunk_);
    std::swap(current_clean_, other.current_clean_);
    std::swap(cursor_, other.cursor_);
    std::swap(left_, other.left_);
}

}  // namespace binding

namespace {

mgmt_binding_ctx process_context;

}  // namespace

mgmt_binding_ctx *binding_context() { return &process_context; }

bool binding_context_valid() { return process_context.valid; }

void binding_context_ensure() {
    if (process_context.valid) return;
    // Records raised while there was no context (-22) do not carry over.
    process_context.errors.clear();
    process_context.current = nullptr;
    binding::writer_reset(process_context.writer);
    process_context.valid = true;
}

void binding_context_release() {
    if (!process_context.valid) return;
    process_context.heap.release();
    process_context.errors.clear();
    process_context.errors.shrink_to_fit();
    process_context.current = nullptr;
    binding::writer_reset(process_context.writer);
    binding::writer_forget_dictionary(process_context.writer);
    process_context.valid = false;
}

void binding_context_renew() {
    binding_context_release();
    binding_context_ensure();
}

void *binding_heap_alloc(size_t size) {
    if (!process_context.valid) return nullptr;
    return process_context.heap.allocate(size);
}
