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

#include <malloc.h>
#include <unistd.h>

#include <set>
#include <string>

namespace bench {

// Gives the allocator's free memory back, so that neither side's time pays
// for consolidating what the other (or a previous size) freed.
inline void settle_heap() { malloc_trim(0); }

// "Name/policies:N", as the console names a benchmark of one size.
inline std::string sized(const char *name, const benchmark::State &state) {
    return std::string(name) + "/policies:" + std::to_string(state.range(0));
}

// Construct right before the loop and iterate it in place of the state:
// `for (auto _ : count)`; pause()/resume() in place of
// PauseTiming()/ResumeTiming(). The heap is settled before the loop and after
// it, outside what is timed and counted, the same on both sides. The count is
// of the measured work per iteration, whatever the loop's shape (work then a
// pause, a pause then work, several pauses): each iteration's end is seen,
// and the first iteration, which runs cold (schemas compiled, caches
// filled), is dumped apart and left out. A loop run once is counted only
// when an earlier loop of its label warmed it (`scripts/bench` runs each
// benchmark twice under callgrind): the script then takes its first
// iteration, joined by the loop's number. What a session makes on its first
// edit (schemas, indexes) is made again in every loop that opens its own
// session: such a benchmark makes it once before the loop, untimed.
class counted_loop {
public:
    class iterator {
    public:
        iterator(counted_loop &loop, benchmark::State::StateIterator at) : loop_(loop), at_(at) {}
        auto operator*() const { return *at_; }
        iterator &operator++() {
            loop_.iteration_ended();
            ++at_;
            return *this;
        }
        bool operator!=(const iterator &end) const { return at_ != end.at_; }

    private:
        counted_loop &loop_;
        benchmark::State::StateIterator at_;
    };

    counted_loop(benchmark::State &state, std::string label, std::string baseline = {})
        : state_(state), label_(std::move(label)), baseline_(std::move(baseline)), warmed_(warmed(label_)),
          number_(next_number()) {
        settle_heap();
        CALLGRIND_TOGGLE_COLLECT;
    }
    ~counted_loop() {
        CALLGRIND_TOGGLE_COLLECT;
        // "mgmtapi-count <label> <baseline or -> <iterations> <loop> <first>":
        // <first> 1 when the loop's first iteration is the one counted.
        const bool once = iterations_ == 1 && warmed_;
        if (iterations_ >= 2 || once) {
            const std::string description = "mgmtapi-count " + label_ + " " + (baseline_.empty() ? "-" : baseline_) +
                                            " " + std::to_string(once ? 1 : iterations_ - 1) + " " + number_ + " " +
                                            (once ? "1" : "0");
            CALLGRIND_DUMP_STATS_AT(description.c_str());
        } else {
            CALLGRIND_DUMP_STATS_AT("mgmtapi-warm-up");
        }
        settle_heap();
    }
    counted_loop(const counted_loop &) = delete;
    counted_loop &operator=(const counted_loop &) = delete;

    iterator begin() { return iterator(*this, state_.begin()); }
    iterator end() { return iterator(*this, state_.end()); }

    void pause() {
        state_.PauseTiming();
        CALLGRIND_TOGGLE_COLLECT;
    }
    void resume() {
        CALLGRIND_TOGGLE_COLLECT;
        state_.ResumeTiming();
    }

private:
    void iteration_ended() {
        if (++iterations_ != 1) return;
        // Named: the request reads the text after the statement that
        // passes it.
        const std::string description = "mgmtapi-first " + number_;
        CALLGRIND_DUMP_STATS_AT(description.c_str());
    }

    // True from the second loop of a label on.
    static bool warmed(const std::string &label) {
        static std::set<std::string> seen;
        return !seen.insert(label).second;
    }
    // Unique across the processes of one run: the first iteration's dump
    // is joined to its loop's by it.
    static std::string next_number() {
        static long long loops = 0;
        return std::to_string(static_cast<long long>(getpid())) + "." + std::to_string(++loops);
    }

    benchmark::State &state_;
    std::string label_;
    std::string baseline_;
    bool warmed_;
    std::string number_;
    long long iterations_ = 0;
};

}  // namespace bench
