// The one process-wide binding context: the heap of every generated record,
// string and list node. Everything taken from it lives until the context is
// released; nothing is freed one by one.
#pragma once

#include <cstddef>

bool binding_context_valid();
// Creates the context unless it is valid.
void binding_context_ensure();
// Releases the context when it is valid.
void binding_context_release();
// Releases and creates the context anew when it is valid (commit, whole
// configuration validation): every block taken before becomes invalid.
void binding_context_renew();

// A zeroed block from the binding heap, or nullptr when the context is not
// valid or memory is exhausted.
void *binding_heap_alloc(size_t size);
