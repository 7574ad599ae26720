// The boundary of an exported entry: no exception crosses the C interface.
#pragma once

#include <utility>

// Notes in `session_id`'s error list (class 3) that a call failed for want
// of memory or by an exception, where an entry can still be made.
void entry_failed(int session_id) noexcept;

// Runs an exported entry's body; a std::bad_alloc or any other exception
// answers `failed`, with the entry above.
template <typename Result, typename Body>
Result guarded_entry(int session_id, Result failed, Body &&body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        entry_failed(session_id);
        return failed;
    }
}

// The same for an entry that answers nothing.
template <typename Body>
void guarded_entry(int session_id, Body &&body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        entry_failed(session_id);
    }
}

// The same for a callback handed to libxml2: it never throws into it.
template <typename Body>
void guarded_callback(Body &&body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}
