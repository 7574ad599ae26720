// Console output of a benchmark program, followed by each benchmark's time
// as a ratio to the bare libxml2 work it is paired with.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    // `baseline_of` names the bare counterpart of a benchmark, or "" for none.
    ratio_reporter(std::string title, std::function<std::string(const std::string &)> baseline_of)
        : title_(std::move(title)), baseline_of_(std::move(baseline_of)) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // With repetitions only the mean stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
            times_[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%s:\n", title_.c_str());
        for (const auto &[name, time] : times_) {
            std::string base = baseline_of_(name);
            auto bare = times_.find(base);
            if (base.empty() || bare == times_.end() || bare->second <= 0) continue;
            std::printf("  %-24s %8.2f\n", name.c_str(), time / bare->second);
        }
    }

private:
    std::string title_;
    std::function<std::string(const std::string &)> baseline_of_;
    std::map<std::string, double> times_;
};

inline int run_with_ratios(int argc, char **argv, ratio_reporter &reporter) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
