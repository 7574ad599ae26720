// What a service above the core keeps between calls in the library state:
// the state owns it, and so ends it with itself, knowing it by this base
// alone (the service owns its type).
#pragma once

#include <cstddef>
#include <memory>

struct kept_cache {
    kept_cache() = default;
    kept_cache(const kept_cache &) = delete;
    kept_cache &operator=(const kept_cache &) = delete;
    virtual ~kept_cache() = default;
};

// The library state in use (state/library.h), made on first use.
struct library_state;
inline library_state *library_made = nullptr;

// The first slots a state holds in place, and where those of the state last
// asked stand: a service finds its slot there without a call while that
// state is the one in use, as every change a call makes asks for several.
inline constexpr size_t kept_slots_in_place = 64;
struct kept_slots_seen {
    const library_state *state = nullptr;
    std::unique_ptr<kept_cache> *slots = nullptr;
};
inline kept_slots_seen kept_slots_made;
