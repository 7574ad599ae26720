// What a service above the core keeps between calls in the library state:
// the state owns it, and so ends it with itself, knowing it by this base
// alone (the service owns its type).
#pragma once

struct kept_cache {
    kept_cache() = default;
    kept_cache(const kept_cache &) = delete;
    kept_cache &operator=(const kept_cache &) = delete;
    virtual ~kept_cache() = default;
};
