// Console output of a benchmark program, followed by each benchmark's time
// as a ratio to the bare work it is paired with. With repetitions the
// fastest repetition stands for a benchmark (the machine's other work only
// ever slows a run down), else the median, else the single run.
//
// The conventions every benchmark program here follows:
//  - Each benchmark states its baseline: a program's `baseline_of` maps
//    "X/policies:N" to the bare work on the same input, by default
//    "X_libxml2/policies:N" (bench::suffix_baseline); a benchmark with no
//    baseline is listed as such, never silently dropped.
//  - Each runs at three sizes spanning at least 20x (bench::sizes: 1,000,
//    5,000 and 20,000, or three of its own), so that growth shows.
//  - Both sides time through bench::counted_loop (instruction_count.h): it
//    settles the heap (bench::settle_heap) before the first iteration and
//    after the last, outside the timed region; inside, count.pause() and
//    count.resume() take set-up and clean-up out of the time, and whatever
//    one side frees in its timed region the other frees alike.
//  - scripts/bench runs each size in its own process, so that no size runs
//    on memory another one left mapped, and joins the time ratios that this
//    reporter appends to $MGMTAPI_BENCH_RATIOS ("time NAME BASELINE RATIO")
//    with the instruction counts into one table.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../tests/registration_guard.h"

namespace bench {

// The three sizes of a benchmark that grows with the configuration.
inline void sizes(benchmark::internal::Benchmark *b) { b->ArgName("policies")->Arg(1000)->Arg(5000)->Arg(20000); }

// "X/args" -> "X<suffix>/args"; "" for a name that already has a suffix.
inline std::function<std::string(const std::string &)> suffix_baseline(std::string suffix) {
    return [suffix](const std::string &name) -> std::string {
        size_t slash = name.find('/');
        std::string base = name.substr(0, slash);
        std::string args = slash == std::string::npos ? "" : name.substr(slash);
        if (base.find('_') != std::string::npos) return "";
        return base + suffix + args;
    };
}

}  // namespace bench

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    // `baseline_of` names the bare counterpart of a benchmark, or "" for one
    // that is a baseline itself or has none.
    ratio_reporter(std::string title, std::function<std::string(const std::string &)> baseline_of)
        : title_(std::move(title)), baseline_of_(std::move(baseline_of)) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            int rank = 1;
            if (run.run_type == Run::RT_Aggregate)
                rank = run.aggregate_name == "min" ? 3 : run.aggregate_name == "median" ? 2 : 0;
            if (rank == 0) continue;
            timing &slot = times_[run.run_name.str()];
            if (rank >= slot.rank) slot = {rank, run.GetAdjustedRealTime()};
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%s:\n", title_.c_str());
        const char *table = std::getenv("MGMTAPI_BENCH_RATIOS");
        std::FILE *out = table != nullptr && *table != '\0' ? std::fopen(table, "a") : nullptr;
        for (const auto &[name, time] : times_) {
            std::string base = baseline_of_(name);
            auto bare = times_.find(base);
            if (base.empty()) {
                // A baseline itself is named by another; one that no other
                // names has none.
                bool named = false;
                for (const auto &other : times_) named = named || baseline_of_(other.first) == name;
                if (!named) std::printf("  %-36s (no baseline)\n", name.c_str());
                continue;
            }
            if (bare == times_.end() || bare->second.time <= 0) continue;
            double ratio = time.time / bare->second.time;
            std::printf("  %-36s %8.2f\n", name.c_str(), ratio);
            if (out != nullptr) std::fprintf(out, "time %s %s %.4f\n", name.c_str(), base.c_str(), ratio);
        }
        if (out != nullptr) std::fclose(out);
    }

private:
    struct timing {
        int rank = 0;
        double time = 0;
    };
    std::string title_;
    std::function<std::string(const std::string &)> baseline_of_;
    std::map<std::string, timing> times_;
};

// The statistic the reporter prefers; give it to every benchmark.
inline double fastest(const std::vector<double> &times) {
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
}

inline int run_with_ratios(int argc, char **argv, ratio_reporter &reporter) {
    if (!registrations_all_taken()) return 2;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
