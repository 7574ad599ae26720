// Mutation driver over the C interface. One scenario starts from a clean
// library, loads a configuration, runs a sequence of calls and closes every
// session; after each call it checks what the caller can see: nothing on the
// standard streams, libxml2's handlers as they were, a document that saves
// and reloads, refused edits that change nothing, typed records that
// re-encode and read back the same.
//
// The choices come from an `entropy`: a small deterministic generator for
// the test run, the input bytes for libFuzzer. Both drive the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace fuzz {

class entropy {
public:
    virtual ~entropy() = default;
    virtual uint64_t next() = 0;
    // A text taken as it is, when the source has one to give.
    virtual bool raw_text(std::string &) { return false; }
    virtual bool exhausted() const { return false; }

    uint32_t below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(next() % n); }
    bool one_in(uint32_t n) { return below(n) == 0; }
    // true with `percent` in a hundred.
    bool chance(uint32_t percent) { return below(100) < percent; }
};

// splitmix64: every iteration starts from its own state, so one iteration
// replays alone.
class generator_entropy final : public entropy {
public:
    explicit generator_entropy(uint64_t state) : state_(state) {}
    uint64_t next() override;

private:
    uint64_t state_;
};

// The bytes of a libFuzzer input: numbers four bytes at a time (0 when they
// run out); a text is either a corpus pick or a slice of the input.
class byte_entropy final : public entropy {
public:
    byte_entropy(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint64_t next() override;
    bool raw_text(std::string &out) override;
    bool exhausted() const override { return at_ >= size_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// What a scenario concentrates on.
enum class focus { mixed, startup, calls, bindings };

struct options {
    bool keep_going = false;      // report every failed check class once, then go on
    int keep_going_level = 0;     // 2: a line for every later failure too
    bool verbose = false;         // print every call
    int verbose_level = 0;        // 2: with whole inputs
    std::set<std::string> skip;   // known failure classes to step around
    bool abort_on_failure = false;  // libFuzzer keeps the input of an abort
    unsigned time_limit_seconds = 0;  // per scenario; 0: none
    // Standard error is captured around each call too (libFuzzer keeps it
    // for its own reports).
    bool capture_stderr = true;
};

// MGMTAPI_FUZZ_VERBOSE, MGMTAPI_FUZZ_KEEP_GOING, MGMTAPI_FUZZ_SKIP.
options options_from_environment();
// Once per process: temporary directory, schema location, captured streams.
void setup(const options &opts);
// One scenario from a clean library to a clean library.
void run_scenario(entropy &e, focus f, uint64_t iteration);
// Summary on the driver's own stderr; the process exit status.
int finish();

// The failure classes a run may step around (MGMTAPI_FUZZ_SKIP).
const std::vector<std::string> &known_classes();

}  // namespace fuzz
