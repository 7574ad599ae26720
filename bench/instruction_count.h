// Instructions instead of time. This machine's timings move by a quarter from
// one run to the next, more than the differences the benchmarks must show, so
// `scripts/bench --instructions` runs them under callgrind: collection is off
// except inside the loops that the benchmarks time (and off again wherever a
// loop pauses its timer), and when a loop ends its count is dumped under its
// label, its baseline's label and its iterations. The script sums the dumps of
// a label and gives each ratio to its baseline per iteration. Outside
// valgrind the requests cost a few instructions and do nothing.
#pragma once

#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(text) static_cast<void>(text)
#endif

#include <set>
#include <string>

#include "ratio_reporter.h"

namespace bench {

// "Name/policies:N", as the console names a benchmark of one size.
inline std::string sized(const char *name, const benchmark::State &state) {
    return std::string(name) + "/policies:" + std::to_string(state.range(0));
}

// Construct right before `for (auto _ : state)`; pause()/resume() in place of
// PauseTiming()/ResumeTiming(). The heap is settled before the loop and after
// it, outside what is timed and counted, the same on both sides. First calls
// (schemas compiled, caches filled) are not counted: in a loop that pauses,
// what ran before the first resume() is dumped apart as a warm-up and the
// iteration left out; a loop that never pauses is counted from the second
// loop of its label on (`scripts/bench` runs each benchmark twice under
// callgrind, long enough for several iterations).
class counted_loop {
public:
    counted_loop(benchmark::State &state, std::string label, std::string baseline = {})
        : state_(state), label_(std::move(label)), baseline_(std::move(baseline)), warmed_(warmed(label_)) {
        settle_heap();
        CALLGRIND_TOGGLE_COLLECT;
    }
    ~counted_loop() {
        CALLGRIND_TOGGLE_COLLECT;
        const long long iterations = static_cast<long long>(state_.iterations()) - (resumed_ ? 1 : 0);
        if (iterations > 0 && (resumed_ || warmed_)) {
            // "mgmtapi-count <label> <baseline or -> <iterations>"
            const std::string description = "mgmtapi-count " + label_ + " " + (baseline_.empty() ? "-" : baseline_) +
                                            " " + std::to_string(iterations);
            CALLGRIND_DUMP_STATS_AT(description.c_str());
        } else {
            CALLGRIND_DUMP_STATS_AT("mgmtapi-warm-up");
        }
        settle_heap();
    }
    counted_loop(const counted_loop &) = delete;
    counted_loop &operator=(const counted_loop &) = delete;

    void pause() {
        state_.PauseTiming();
        CALLGRIND_TOGGLE_COLLECT;
    }
    void resume() {
        CALLGRIND_TOGGLE_COLLECT;
        if (!resumed_) {
            resumed_ = true;
            CALLGRIND_DUMP_STATS_AT("mgmtapi-warm-up");
        }
        state_.ResumeTiming();
    }

private:
    // True from the second loop of a label on.
    static bool warmed(const std::string &label) {
        static std::set<std::string> seen;
        return !seen.insert(label).second;
    }

    benchmark::State &state_;
    std::string label_;
    std::string baseline_;
    bool warmed_;
    bool resumed_ = false;
};

}  // namespace bench
