// Loops of every shape over one body of known cost: counted by
// scripts/bench --instructions, each must give the body's count per
// iteration, whether it runs once or several times and wherever it pauses.
#include <string>

#include "instruction_count.h"

namespace {

// The measured work: the same instructions on every call.
void body() {
    for (volatile int i = 0; i < 100000; i = i + 1) {
    }
}

// Set-up and clean-up that must never be counted: as long as the body, so
// that any of it counted shows.
void untimed() { body(); }

std::string label(const char *shape, const benchmark::State &state) {
    return std::string(shape) + "/iterations:" + std::to_string(state.max_iterations);
}

void Plain(benchmark::State &state) {
    bench::counted_loop count(state, label("Plain", state));
    for (auto _ : count) body();
}

void WorkThenPause(benchmark::State &state) {
    bench::counted_loop count(state, label("WorkThenPause", state));
    for (auto _ : count) {
        body();
        count.pause();
        untimed();
        count.resume();
    }
}

void PauseThenWork(benchmark::State &state) {
    bench::counted_loop count(state, label("PauseThenWork", state));
    for (auto _ : count) {
        count.pause();
        untimed();
        count.resume();
        body();
    }
}

void TwoPauses(benchmark::State &state) {
    bench::counted_loop count(state, label("TwoPauses", state));
    for (auto _ : count) {
        count.pause();
        untimed();
        count.resume();
        body();
        count.pause();
        untimed();
        count.resume();
    }
}

}  // namespace

BENCHMARK(Plain)->Iterations(1);
BENCHMARK(Plain)->Iterations(5);
BENCHMARK(WorkThenPause)->Iterations(1);
BENCHMARK(WorkThenPause)->Iterations(5);
BENCHMARK(PauseThenWork)->Iterations(1);
BENCHMARK(PauseThenWork)->Iterations(5);
BENCHMARK(TwoPauses)->Iterations(1);
BENCHMARK(TwoPauses)->Iterations(5);

BENCHMARK_MAIN();
