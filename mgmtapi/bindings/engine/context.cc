#include "mgmtapi/bindings/engine/context.h"

#include <cstdlib>
#include <vector>

namespace {

struct binding_heap {
    std::vector<void *> blocks;
};

binding_heap *current = nullptr;

}  // namespace

bool binding_context_valid() { return current != nullptr; }

void binding_context_ensure() {
    if (current == nullptr) current = new binding_heap();
}

void binding_context_release() {
    if (current == nullptr) return;
    for (void *block : current->blocks) std::free(block);
    delete current;
    current = nullptr;
}

void binding_context_renew() {
    if (current == nullptr) return;
    binding_context_release();
    binding_context_ensure();
}

void *binding_heap_alloc(size_t size) {
    if (current == nullptr) return nullptr;
    void *block = std::calloc(1, size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    current->blocks.push_back(block);
    return block;
}
