// Calls under a failed allocation: libxml2's allocator fails its k-th
// allocation, for k over a short script of calls. No call aborts; a call
// either answers what it answers without the fault, or fails and leaves the
// document, the change log and the saved file as they were; a read never
// answers a cut-short or empty answer. MGMTAPI_ALLOC_SWEEP=full (or a step,
// e.g. 5) sweeps more of the allocations than the default sample, up to
// MGMTAPI_ALLOC_UPTO when set.
#include <libxml/xmlmemory.h>
#include <libxml/xpathInternals.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>

#include "abs_fixture.h"
#include "policy_lists.h"

// libxml2 2.9 leaks some of what it had made when an allocation fails
// (schema compilation, XPath node sets): a leak of a block made while a
// test's failing allocator was libxml2's is its, not the library's. Leaks of
// any other block are still reported.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions() {
    return "leak:failing_malloc\nleak:failing_realloc\nleak:failing_strdup\n"
           "leak:counted_malloc\nleak:counted_realloc\nleak:counted_strdup\n";
}

namespace {

using policy_lists::alias;

// ---- the failing allocator

long allocations = 0;  // counted while armed
long fail_at = 0;      // the allocation that fails (0: none)
bool armed = false;

// libxml2 2.9's compiled XPath evaluation reads through a null parser
// context when that context or its value stack cannot be allocated: those
// two sizes never fail (what is left to libxml2).
bool fails_now(size_t size) {
    if (size == sizeof(xmlXPathParserContext) || size == 10 * sizeof(xmlXPathObjectPtr)) return false;
    return armed && ++allocations == fail_at;
}
void *failing_malloc(size_t size) { return fails_now(size) ? nullptr : std::malloc(size); }
void *failing_realloc(void *block, size_t size) { return fails_now(size) ? nullptr : std::realloc(block, size); }
char *failing_strdup(const char *text) { return fails_now(0) ? nullptr : strdup(text); }

// libxml2's allocator is the failing one for the scope's time.
class failing_allocator {
public:
    failing_allocator() {
        xmlGcMemGet(&free_, &malloc_, &atomic_, &realloc_, &strdup_);
        xmlGcMemSetup(std::free, failing_malloc, failing_malloc, failing_realloc, failing_strdup);
    }
    ~failing_allocator() { xmlGcMemSetup(free_, malloc_, atomic_, realloc_, strdup_); }

private:
    xmlFreeFunc free_;
    xmlMallocFunc malloc_, atomic_;
    xmlReallocFunc realloc_;
    xmlStrdupFunc strdup_;
};

// Runs `call` with the k-th allocation failing (k = 0: counting only).
template <typename Call>
auto armed_call(long k, Call call) {
    fail_at = k;
    armed = true;
    auto answer = call();
    armed = false;
    return answer;
}

std::string file_or_none(const std::string &path) {
    FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return "<none>";
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    std::fclose(in);
    return text;
}

// The sweep's step over `total` allocations: a sample by default.
long sweep_step(long total) {
    const char *asked = std::getenv("MGMTAPI_ALLOC_SWEEP");
    if (asked != nullptr && std::strcmp(asked, "full") == 0) return 1;
    if (asked != nullptr && std::atol(asked) > 0) return std::atol(asked);
    return total / 150 > 1 ? total / 150 : 1;
}

// ---- the script

// One call of the script: a write or a save (its result, 0 for success) or a
// read (its answer, "<null>" for failure).
struct step {
    const char *name;
    enum { WRITE, READ } kind;
    std::function<int()> write;
    std::function<std::string()> read;
};

// What the script leaves after each step: a read's answer and what is stored.
struct state {
    std::string answer, document, change_log, file;
    bool stored_as(const state &o) const { return differences(o).empty(); }
    std::string differences(const state &o) const {
        return std::string(document != o.document ? " document" : "") + (change_log != o.change_log ? " log" : "") +
               (file != o.file ? " file" : "");
    }
};

std::string abs_alias(const std::string &name) {
    return "<abs-alias><name>" + name + "</name><description>d</description><property>0</property>"
           "<abs-alias-member-list><abs-alias-member><user>Any</user><host-ip-addr>10.0.0.1</host-ip-addr>"
           "<interface>Any</interface></abs-alias-member></abs-alias-member-list></abs-alias>";
}

class AllocFaults : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        std::string aliases;
        for (int i = 0; i < 25; ++i) aliases += alias("a" + std::to_string(i), "10.0.0." + std::to_string(i + 1));
        config_ = config_with("<alias-list>" + aliases + "</alias-list><address-group-list/><auth-group-list/>");
        save_path_ = ::testing::TempDir() + "alloc-faults-" + std::to_string(getpid()) + ".xml";
    }
    void TearDown() override {
        std::remove(save_path_.c_str());
        AbsObjectTest::TearDown();
    }

    std::string document() {
        xmlChar *text = nullptr;
        int size = 0;
        if (config_document() == nullptr) return "<none>";
        xmlDocDumpMemory(config_document(), &text, &size);
        std::string dumped = text ? std::string(reinterpret_cast<const char *>(text), size) : "<unmade>";
        xmlFree(text);
        return dumped;
    }
    state now(const std::string &answer = "") {
        return {answer, document(), take(_mgmtapi_get_change_log(0)), file_or_none(save_path_)};
    }
    std::vector<step> script() {
        auto write = [](const char *name, std::function<int()> call) { return step{name, step::WRITE, call, {}}; };
        auto read = [](const char *name, const char *xpath) {
            return step{name, step::READ, {}, [xpath] { return take(_mgmtapi_get(0, xpath)); }};
        };
        return {
            write("init", [this] { return mgmtapi_init(0, config_.c_str(), kCatalogueDir.c_str()); }),
            read("get", "/profile/alias-list/alias[name='a7']"),
            write("add", [] { return mgmtapi_add(0, "/profile/alias-list", alias("n", "10.1.1.1").c_str(), -1); }),
            write("update",
                  [] { return mgmtapi_update(0, "/profile/alias-list/alias[name='a3']", alias("a3", "10.3.3.3").c_str()); }),
            write("delete", [] { return mgmtapi_delete(0, "/profile/alias-list/alias[name='a4']"); }),
            write("abstract add", [] { return mgmtapi_add(0, "/profile/abs-alias-list", abs_alias("web").c_str(), -1); }),
            read("abstract read", "/profile/abs-alias-list/abs-alias[name='web']"),
            write("commit", [] { return mgmtapi_commit(0); }),
            write("save", [this] { return mgmtapi_save_file(0, save_path_.c_str(), 0); }),
        };
    }

    // Before each run: a document of its own and an old saved file, so that
    // a failed init or save shows.
    void reset() {
        mgmtapi_close(0);
        ASSERT_EQ(mgmtapi_init(0, config_with("<alias-list/>").c_str(), kCatalogueDir.c_str()), 0);
        mgmtapi_close(0);
        std::FILE *out = std::fopen(save_path_.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("<old/>", out);
        std::fclose(out);
    }

    std::string config_, save_path_;
};

// The edits, reads and save of a session. A second session stays open for
// the sweep's time, so that the schemas compiled by the first run stay.
TEST_F(AllocFaults, NoCallAnswersSuccessOverADocumentOtherThanTheOneItReports) {
    ASSERT_EQ(join(5), 0);
    failing_allocator allocator;
    const std::vector<step> steps = script();
    // The run without a fault: what each step leaves, and the allocations.
    std::vector<state> expected;
    reset();
    allocations = 0;
    for (const step &s : steps) {
        if (s.kind == step::READ) {
            expected.push_back(now(armed_call(0, s.read)));
            ASSERT_NE(expected.back().answer, "<null>") << s.name;
        } else {
            ASSERT_EQ(armed_call(0, s.write), 0) << s.name << ": " << messages();
            expected.push_back(now());
        }
    }
    const long total = allocations;
    ASSERT_GT(total, 0);

    std::map<std::string, std::vector<long>> faults;  // step: the k that broke it
    std::map<std::string, std::string> first;         // step: what its first fault left
    long runs = 0;
    const char *upto = std::getenv("MGMTAPI_ALLOC_UPTO");  // the last k, for a look at a part
    const long last = upto != nullptr && std::atol(upto) > 0 ? std::atol(upto) : total;
    for (long k = 1; k <= last; k += sweep_step(total)) {
        ++runs;
        reset();
        allocations = 0;
        state before = now();
        for (size_t i = 0; i < steps.size(); ++i) {
            const step &s = steps[i];
            bool failed = false, sound = true;
            state after;
            if (s.kind == step::READ) {
                after = now(armed_call(k, s.read));
                failed = after.answer == "<null>";
                // A read answers in full or fails; it changes nothing.
                sound = (failed || after.answer == expected[i].answer) && after.stored_as(before);
            } else {
                failed = armed_call(k, s.write) != 0;
                after = now();
                sound = after.stored_as(failed ? before : expected[i]);
            }
            if (!sound && faults[s.name].empty())
                first[s.name] = (failed ? "failed," : "succeeded,") +
                                after.differences(failed || s.kind == step::READ ? before : expected[i]);
            if (!sound) faults[s.name].push_back(k);
            if (failed || !sound) break;
            before = after;
        }
        mgmtapi_close(0);
    }
    std::string report;
    for (const auto &[name, ks] : faults) {
        report += std::string(name) + " (" + first[name] + "): " + std::to_string(ks.size()) + " runs, k =";
        for (size_t i = 0; i < ks.size() && i < 8; ++i) report += " " + std::to_string(ks[i]);
        report += "\n";
    }
    EXPECT_TRUE(faults.empty()) << runs << " runs over " << total << " allocations\n" << report;
}

// ---- exceptions inside a call

// A row's callback that runs out of memory the C++ way, after a write of its
// own: the caller's call fails, nothing of it stays, and no exception
// leaves the C interface.
int throwing_update(int session, const char *, char **) {
    mgmtapi_add_direct(session, "/profile/alias-list", alias("half", "10.9.9.9").c_str(), -1);
    throw std::bad_alloc();
}
char *throwing_get(int, const char *) { throw std::bad_alloc(); }

TEST_F(AllocFaults, AnExceptionInsideACallAnswersItsFailure) {
    ASSERT_EQ(start(config_), 0);
    const section_hook_ops hooks[] = {
        {"/profile/alias-list", nullptr, throwing_get, nullptr, throwing_update},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    dispatch_tables_override(nullptr, hooks);
    const state before = now();
    mgmtapi_free_errs(0);
    EXPECT_EQ(mgmtapi_update(0, "/profile/alias-list/alias[name='a3']", alias("a3", "10.3.3.3").c_str()), -1);
    EXPECT_TRUE(now().stored_as(before)) << now().differences(before);
    EXPECT_TRUE(has_code(0, MGMT_ERR_NOMEM));
    EXPECT_EQ(take(_mgmtapi_get(0, "/profile/alias-list")), "<null>");
    EXPECT_EQ(take(mgmtapi_get(0, "/profile/alias-list")), "<null>");
}

}  // namespace
