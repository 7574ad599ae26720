// Console output of a benchmark program, followed by each benchmark's time
// as a ratio to the bare libxml2 work it is paired with. With repetitions the
// fastest repetition stands for a benchmark (the machine's other work only
// ever slows a run down), else the median, else the single run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../tests/registration_guard.h"

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    // `baseline_of` names the bare counterpart of a benchmark, or "" for none.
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
        for (const auto &[name, time] : times_) {
            std::string base = baseline_of_(name);
            auto bare = times_.find(base);
            if (base.empty() || bare == times_.end() || bare->second.time <= 0) continue;
            std::printf("  %-36s %8.2f\n", name.c_str(), time.time / bare->second.time);
        }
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
