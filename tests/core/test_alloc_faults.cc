// Calls under a failed allocation: libxml2's allocator fails its k-th
// allocation, for k over a short script of calls. No call aborts; a call
// either answers what it answers without the fault, or fails and leaves the
// document, the change log and the saved file as they were; a read never
// answers a cut-short or empty answer. MGMTAPI_ALLOC_SWEEP=full (or a step,
// e.g. 5) sweeps more of the allocations than the default sample, up to
// MGMTAPI_ALLOC_UPTO when set. MGMTAPI_ALLOC_FIGURES prints the figures of the
// sample's script or of a conversion (MGMTAPI_ALLOC_SOURCE=file), each run in
// a child, a crash counted with where it stopped.
#include <dlfcn.h>
#include <execinfo.h>
#include <libxml/xmlmemory.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <new>
#include <sys/wait.h>
#include <unistd.h>

#include "abs_fixture.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/core/write/edit_journal.h"
#include "mgmtapi/bindings/engine/pattern_dfa.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/services/policy_queries.h"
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

// Whether the allocation is made inside one of libxml2's functions `names`.
bool inside(std::initializer_list<const char *> names) {
    void *frames[64];
    const int depth = backtrace(frames, 64);
    for (int i = 0; i < depth; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) == 0 || info.dli_sname == nullptr) continue;
        for (const char *name : names)
            if (std::strcmp(info.dli_sname, name) == 0) return true;
    }
    return false;
}

// libxml2 2.9's comparison of a node set with a number reads through the
// number it could not make of a node's text, and translate() through the
// buffer it could not make.
bool inside_unchecked_xpath_allocation(size_t size) {
    return (size == sizeof(xmlXPathObject) &&
            inside({"xmlXPathEqualValues", "xmlXPathNotEqualValues", "xmlXPathCompareValues"})) ||
           inside({"xmlXPathTranslateFunction"});
}

// libxml2 2.9's regular expression compiler reads through the copies of
// texts it could not make (the pattern's, a character's).
bool inside_unchecked_regexp_allocation() {
    return inside({"xmlStrndup", "xmlStrdup", "xmlMemStrdupLoc"}) && inside({"xmlRegexpCompile"});
}

// When set, only the allocations made inside this libxml2 function count
// (and fail).
const char *only_inside = nullptr;

// libxml2 2.9's compiled XPath evaluation reads through a null parser
// context when that context or its value stack cannot be allocated, and a
// comparison through an XPath object it could not make: those never fail
// (what is left to libxml2; the failure moves to the next allocation).
bool fails_now(size_t size) {
    if (size == sizeof(xmlXPathParserContext) || size == 10 * sizeof(xmlXPathObjectPtr)) return false;
    if (!armed || (only_inside != nullptr && !inside({only_inside})) || ++allocations != fail_at) return false;
    if (inside_unchecked_xpath_allocation(size) || inside_unchecked_regexp_allocation()) {
        ++fail_at;
        return false;
    }
    if (std::getenv("MGMTAPI_ALLOC_AT") != nullptr || std::getenv("MGMTAPI_ALLOC_TRACE") != nullptr) {  // where a told run's allocation fails
        void *frames[40];
        backtrace_symbols_fd(frames, backtrace(frames, 40), 2);
    }
    return true;
}
void *failing_malloc(size_t size) { return fails_now(size) ? nullptr : std::malloc(size); }
void *failing_realloc(void *block, size_t size) { return fails_now(size) ? nullptr : std::realloc(block, size); }
char *failing_strdup(const char *text) { return fails_now(0) ? nullptr : strdup(text); }

// The sweeps that ask it count the library's C++ allocations too: the k-th
// of them throws std::bad_alloc.
bool cxx_counted = false;
// The conversion and pattern sweeps' own count of them (below).
bool cxx_faults_fail_now();
bool cxx_fails_now() {
    if (!armed || !cxx_counted || ++allocations != fail_at) return false;
    if (std::getenv("MGMTAPI_ALLOC_AT") != nullptr || std::getenv("MGMTAPI_ALLOC_TRACE") != nullptr) {
        void *frames[40];
        backtrace_symbols_fd(frames, backtrace(frames, 40), 2);
    }
    return true;
}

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

// Each kind of fault with its count and its first points.
std::string fault_report(const std::map<std::string, std::vector<long>> &faults) {
    std::string report;
    for (const auto &[what, ks] : faults) {
        report += what + ": " + std::to_string(ks.size()) + " runs, k =";
        for (size_t i = 0; i < ks.size() && i < 8; ++i) report += " " + std::to_string(ks[i]);
        report += "\n";
    }
    return report;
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

    // Converts `source` to 2026.5.0 (model ZRNT40) over a saved file holding
    // "<old/>", the call run through `armed` (which arms the fault it
    // sweeps); the request's error text in `reason` when asked.
    template <typename Armed>
    int convert_over_old(const std::string &source, Armed armed, std::string *reason = nullptr) {
        std::FILE *out = std::fopen(save_path_.c_str(), "wb");
        if (out == nullptr) return -2;
        std::fputs("<old/>", out);
        std::fclose(out);
        conversion_request request{};
        request.source_path = source.c_str();
        request.destination_path = save_path_.c_str();
        request.target_version = "2026.5.0";
        request.model = "ZRNT40";
        const int result = armed([&] { return mgmtapi_conversion_main(7, &request); });
        if (reason != nullptr) *reason = request.error_text != nullptr ? request.error_text : "";
        mgmtapi_free(request.error_text);
        mgmtapi_free(request.info_text);
        mgmtapi_free(request.new_domain_name);
        return result;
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

// ---- a failed start-up

// mgmtapi_init under a failed allocation either loads the new configuration
// with the start-up sections it lacks, or fails and leaves the library as it
// was: the previous document, its uncommitted log, its name index (a read by
// name answers as before) and the sessions that were open, whether the
// previous document is session 0's own or held by another session alone.
TEST_F(AllocFaults, AFailedInitLeavesThePreviousDocumentAsItWas) {
    ASSERT_EQ(join(5), 0);
    failing_allocator allocator;
    const std::string next =
        "<profile><system-parameters/><alias-list>" + alias("next", "10.2.2.2") + "</alias-list></profile>";
    const char *const read_xpath = "/profile/alias-list/alias[name='a7']";
    for (const bool zero_stays_open : {true, false}) {
        SCOPED_TRACE(zero_stays_open ? "session 0 open" : "session 5 alone");
        auto previous = [&] {
            mgmtapi_close(0);
            ASSERT_EQ(mgmtapi_init(0, config_.c_str(), kCatalogueDir.c_str()), 0);
            ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", alias("n", "10.1.1.1").c_str(), -1), 0);
            if (!zero_stays_open) mgmtapi_close(0);
        };
        auto read = [&] { return take(_mgmtapi_get(5, read_xpath)); };
        previous();
        ASSERT_FALSE(HasFatalFailure());
        allocations = 0;
        ASSERT_EQ(armed_call(0, [&] { return mgmtapi_init(0, next.c_str(), kCatalogueDir.c_str()); }), 0);
        const long total = allocations;
        const state loaded = now();
        ASSERT_NE(loaded.change_log.find("/profile/system-parameters/dns-forwarding"), std::string::npos);

        long runs = 0, failures = 0;
        std::vector<long> unsound;
        for (long k = 1; k <= total; k += sweep_step(total)) {
            ++runs;
            previous();
            ASSERT_FALSE(HasFatalFailure());
            const state before = now(read());
            ASSERT_NE(before.answer, "<null>");
            allocations = 0;
            const bool failed = armed_call(k, [&] { return mgmtapi_init(0, next.c_str(), kCatalogueDir.c_str()); }) != 0;
            failures += failed;
            const bool sound = failed ? now(read()).stored_as(before) && read() == before.answer &&
                                            (session_slot(0) != nullptr) == zero_stays_open
                                      : now().stored_as(loaded);
            if (!sound) unsound.push_back(k);
        }
        std::string ks;
        for (size_t i = 0; i < unsound.size() && i < 8; ++i) ks += " " + std::to_string(unsound[i]);
        EXPECT_TRUE(unsound.empty()) << unsound.size() << " of " << runs << " runs over " << total
                                     << " allocations (" << failures << " failed), k =" << ks;
        mgmtapi_close(0);
    }
}

// A start-up that runs out of memory while it parses its configuration,
// from a text or from a file, gives the memory reason, never a syntax error.
TEST_F(AllocFaults, AStartUpThatRunsOutOfMemoryParsingSaysSo) {
    const std::string path = save_path_ + ".start";
    std::FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs(config_.c_str(), out);
    std::fclose(out);
    platform_set_location(LOCATION_CATALOGUE_FILE, (kCatalogueDir + "/error-message-en.def").c_str());
    failing_allocator allocator;
    const struct {
        const char *name;
        std::function<int()> start;
    } forms[] = {
        {"text", [&] { return mgmtapi_init(0, config_.c_str(), kCatalogueDir.c_str()); }},
        {"file", [&] { return mgmtapi_init_file(0, path.c_str()); }},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.name);
        allocations = 0;
        ASSERT_EQ(armed_call(0, form.start), 0) << messages();
        const long total = allocations;
        mgmtapi_close(0);
        std::map<std::string, std::vector<long>> wrong;  // the first message: the k
        for (long k = 1; k <= total; ++k) {
            allocations = 0;
            const int result = armed_call(k, form.start);
            const std::vector<std::string> texts = error_texts(0);
            const bool syntax = std::any_of(texts.begin(), texts.end(),
                                            [](const std::string &t) { return t.find("well-formed") != std::string::npos; });
            if (result != 0 && (syntax || !has_code(0, MGMT_ERR_NOMEM))) wrong[texts.empty() ? "" : texts[0]].push_back(k);
            mgmtapi_free_errs(0);
            mgmtapi_close(0);
        }
        std::string report;
        for (const auto &[what, ks] : wrong) {
            report += "\"" + what + "\": " + std::to_string(ks.size()) + " runs, k =";
            for (size_t i = 0; i < ks.size() && i < 8; ++i) report += " " + std::to_string(ks[i]);
            report += "\n";
        }
        EXPECT_TRUE(wrong.empty()) << total << " allocations\n" << report;
    }
    std::remove(path.c_str());
}

// ---- a conversion

// A conversion under a failed allocation either writes what it writes
// without the fault, or fails with a reason and leaves the old target file
// as it was; it never answers success over a file missing content, and
// leaves no session open.
TEST_F(AllocFaults, AConversionEitherWritesItsWholeResultOrFailsLeavingTheOldFile) {
    const std::string source = std::string(MGMTAPI_TEST_DATA) + "/conversion/release-12.0.0-small.xml";
    failing_allocator allocator;
    auto convert = [&](long k, std::string *reason) {
        return convert_over_old(
            source,
            [&](auto call) {
                allocations = 0;
                return armed_call(k, call);
            },
            reason);
    };
    std::string reason;
    ASSERT_EQ(convert(0, &reason), 0) << reason;
    const long total = allocations;
    const std::string converted = file_or_none(save_path_);
    ASSERT_NE(converted.find("<for-version>2026.5.0</for-version>"), std::string::npos);

    long runs = 0, failures = 0;
    std::map<std::string, std::vector<long>> faults;  // what went wrong: the k
    const char *upto = std::getenv("MGMTAPI_ALLOC_UPTO");
    const long last = upto != nullptr && std::atol(upto) > 0 ? std::atol(upto) : total;
    for (long k = 1; k <= last; k += sweep_step(total)) {
        ++runs;
        const int result = convert(k, &reason);
        const std::string file = file_or_none(save_path_);
        if (result == 0 && file != converted) faults["success over another file"].push_back(k);
        if (result != 0 && file != "<old/>") faults["failure over a changed file"].push_back(k);
        if (result != 0 && reason.empty()) faults["failure without a reason"].push_back(k);
        if (result != 0 && result != -1) faults["another answer"].push_back(k);
        if (sessions_in_use() != 0) faults["a session left open"].push_back(k);
        failures += result != 0;
        mgmtapi_close(7);
    }
    EXPECT_TRUE(faults.empty()) << runs << " runs over " << total << " allocations (" << failures
                                << " failed)\n" << fault_report(faults);
}

// ---- a section added at its parent in a conversion

// A section whose hook makes it on first use, added whole at its parent by
// a conversion (as its steps add one), under a failed allocation: the add
// stores it once, as without the fault, or fails. (A conversion's writes
// have no end checks: a second section would be saved.)
TEST_F(AllocFaults, ASectionAddedAtItsParentInAConversionIsStoredOnceOrTheAddFails) {
    const struct {
        const char *parent, *fragment;
    } adds[] = {
        {"/profile/system-parameters", "<antivirus><scan-mode>1</scan-mode></antivirus>"},
        {"/profile/system-parameters", "<botnet-detection><enabled>1</enabled></botnet-detection>"},
        {"/profile", "<tls-profile-list/>"},
    };
    const std::string source = save_path_ + ".source";
    std::FILE *out = std::fopen(source.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs(config_.c_str(), out);
    std::fclose(out);
    failing_allocator allocator;
    for (const auto &a : adds) {
        SCOPED_TRACE(a.fragment);
        ASSERT_EQ(conversion_session_open(7, source.c_str()), 0);
        allocations = 0;
        ASSERT_EQ(armed_call(0, [&] { return mgmtapi_add(7, a.parent, a.fragment, -1); }), 0) << error_texts(7)[0];
        const long total = allocations;
        const std::string added = document();
        mgmtapi_close(7);
        std::vector<long> wrong;
        for (long k = 1; k <= total; ++k) {
            ASSERT_EQ(conversion_session_open(7, source.c_str()), 0);
            allocations = 0;
            if (armed_call(k, [&] { return mgmtapi_add(7, a.parent, a.fragment, -1); }) == 0 && document() != added)
                wrong.push_back(k);
            mgmtapi_close(7);
        }
        std::string ks;
        for (size_t i = 0; i < wrong.size() && i < 8; ++i) ks += " " + std::to_string(wrong[i]);
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << total << " runs answer success over another document, k =" << ks;
    }
    std::remove(source.c_str());
}

// ---- reads that write nodes out

// A read whose answer is made of dumped nodes answers it whole or nothing
// under a failed allocation, at every point of the read.
TEST_F(AllocFaults, AReadOfDumpedNodesAnswersWholeOrNothing) {
    const std::string config = config_with(
        "<auth-group-list>"
        "<auth-group><name>alice.1</name><property>0</property><auth-group-item><item><type>1</type>"
        "<user-id>alice</user-id><auth-domain>RADIUS</auth-domain></item></auth-group-item></auth-group>"
        "<auth-group><name>bob.2</name><property>0</property><auth-group-item><item><type>2</type>"
        "<membership-id>bob</membership-id><auth-domain>AD</auth-domain></item></auth-group-item></auth-group>"
        "</auth-group-list>");
    const char *const reads[] = {
        "/profile/abs-auth-group-list/abs-auth-group[name='bob' and type=2 and auth-domain='AD']",
        // Tests and paths the engine would take its streaming road for.
        "/profile/auth-group-list/auth-group[auth-group-item]",
        "//auth-domain",
        "/profile/auth-group-list/auth-group[name='bob.2']/auth-group-item/item/auth-domain",
    };
    ASSERT_EQ(start(config), 0);
    failing_allocator allocator;
    for (const char *xpath : reads) {
        SCOPED_TRACE(xpath);
        allocations = 0;
        const std::string whole = armed_call(0, [&] { return take(_mgmtapi_get(0, xpath)); });
        ASSERT_NE(whole.find(std::strstr(xpath, "abs-") != nullptr ? "<name>bob</name>" : "AD"), std::string::npos) << whole;
        const long total = allocations;
        std::vector<long> partial;
        for (long k = 1; k <= total; ++k) {
            allocations = 0;
            const std::string answer = armed_call(k, [&] { return take(_mgmtapi_get(0, xpath)); });
            if (answer != whole && answer != "<null>") partial.push_back(k);
        }
        EXPECT_TRUE(partial.empty()) << partial.size() << " of " << total << " points, the first at k = " << partial[0];
    }
}

// A tree built from a record while an allocation fails is the whole tree
// or none: no text of it is lost on the way.
TEST_F(AllocFaults, ATreeBuiltFromARecordIsWholeOrNone) {
    ASSERT_EQ(start(config_with("")), 0);
    kit::record<Alias_Type> record(KIT_BINDING(alias), "alias");
    ASSERT_EQ(record.decode(alias("web.1.from", "10.9.9.9")), 0);
    auto dumped = [](const kit::owned_doc &tree) {
        xmlBufferPtr buffer = xmlBufferCreate();
        xmlNodeDump(buffer, tree.get(), xmlDocGetRootElement(tree.get()), 0, 0);
        std::string text(reinterpret_cast<const char *>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
        xmlBufferFree(buffer);
        return text;
    };
    failing_allocator allocator;
    allocations = 0;
    kit::owned_doc whole = armed_call(0, [&] { return kit::encode_tree(record.get(), KIT_BINDING(alias), "alias"); });
    ASSERT_TRUE(whole);
    const std::string expected = dumped(whole);
    const long total = allocations;
    std::vector<long> partial;
    for (long k = 1; k <= total; ++k) {
        allocations = 0;
        kit::owned_doc tree = armed_call(k, [&] { return kit::encode_tree(record.get(), KIT_BINDING(alias), "alias"); });
        if (tree && dumped(tree) != expected) partial.push_back(k);
    }
    EXPECT_TRUE(partial.empty()) << partial.size() << " of " << total << " points, the first at k = " << partial[0];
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

// A row's callback whose own write fails (as a conversion step may let one
// pass) and answers success.
int tolerant_update(int session, const char *, char **) {
    mgmtapi_add_direct(session, "/profile/alias-list", alias("half", "10.9.9.9").c_str(), -1);
    return 0;
}

// A failed allocation met by the parse of a nested write's fragment fails
// the caller's call, even where the nested write's refusal is let pass:
// nothing answers success over a state without that write.
TEST_F(AllocFaults, AParseThatRanOutOfMemoryFailsTheCallAroundIt) {
    ASSERT_EQ(join(5), 0);
    const section_hook_ops hooks[] = {
        {"/profile/alias-list", nullptr, nullptr, nullptr, tolerant_update},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    failing_allocator allocator;
    only_inside = "xmlSAX2Characters";
    struct reset_only {
        ~reset_only() { only_inside = nullptr; }
    } scope;
    auto update = [] { return mgmtapi_update(0, "/profile/alias-list/alias[name='a3']", alias("a3", "10.3.3.3").c_str()); };
    auto fresh = [&] {
        mgmtapi_close(0);
        ASSERT_EQ(start(config_), 0);
        dispatch_tables_override(nullptr, hooks);
    };
    fresh();
    allocations = 0;
    ASSERT_EQ(armed_call(0, update), 0) << messages();
    const state expected = now();
    ASSERT_NE(expected.document.find("half"), std::string::npos);
    const long total = allocations;
    ASSERT_GT(total, 0);
    std::vector<long> wrong;
    for (long k = 1; k <= total; ++k) {
        fresh();
        ASSERT_FALSE(HasFatalFailure());
        const state before = now();
        allocations = 0;
        const bool failed = armed_call(k, update) != 0;
        if (!now().stored_as(failed ? before : expected)) wrong.push_back(k);
    }
    dispatch_tables_override(nullptr, nullptr);
    mgmtapi_close(0);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << total << " points, the first at k = " << wrong[0];
}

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

// ---- the sample's script: a refused call leaves nothing, a failure is never absence

// The shipped sample, started from its text, with the calls that write and
// read abstract objects over it. Every step that fails says why; a failed
// read names the memory it lacked.
class SampleAllocFaults : public AllocFaults {
protected:
    static std::string sample_alias(const std::string &name) {
        return "<abs-alias><name>" + name + "</name><description>d</description><property>0</property>"
               "<abs-alias-member-list><abs-alias-member><user>Any</user><host-ip-addr>10.0.1.25</host-ip-addr>"
               "<interface>Any</interface></abs-alias-member></abs-alias-member-list></abs-alias>";
    }
    // The texts are made before the calls: the sweep fails the program's
    // own allocations too while a call runs, and a read is armed around the
    // call alone (at_ the allocation that fails).
    std::vector<step> sample_script() {
        auto write = [](const char *name, std::function<int()> call) { return step{name, step::WRITE, call, {}}; };
        auto read = [this](const char *name, const char *xpath) {
            return step{name, step::READ, {}, [this, xpath] {
                            return take(armed_call(at_, [xpath] { return _mgmtapi_get(0, xpath); }));
                        }};
        };
        return {
            write("init", [this] { return mgmtapi_init(0, sample_.c_str(), kCatalogueDir.c_str()); }),
            read("get", "/profile/alias-list/alias[name='web-servers']"),
            write("add", [this] { return mgmtapi_add(0, "/profile/alias-list", texts_[0].c_str(), -1); }),
            write("update", [this] { return mgmtapi_update(0, "/profile/alias-list/alias[name='n']", texts_[1].c_str()); }),
            write("abstract add", [this] { return mgmtapi_add(0, "/profile/abs-alias-list", texts_[2].c_str(), -1); }),
            read("abstract read", "/profile/abs-alias-list/abs-alias[name='mail']"),
            write("abstract delete", [] { return mgmtapi_delete(0, "/profile/abs-dnat-list/abs-dnat[1]"); }),
            write("delete", [] { return mgmtapi_delete(0, "/profile/alias-list/alias[name='n']"); }),
            write("commit", [] { return mgmtapi_commit(0); }),
            write("save", [this] { return mgmtapi_save_file(0, save_path_.c_str(), 0); }),
        };
    }
    void SetUp() override {
        AllocFaults::SetUp();
        sample_ = sample_text();
        texts_ = {alias("n", "10.1.1.1"), alias("n", "10.3.3.3"), sample_alias("mail")};
        cxx_counted = true;
    }
    void TearDown() override {
        cxx_counted = false;
        AllocFaults::TearDown();
    }

    // Whether the session's list gives the lack of memory as a reason.
    static bool names_memory() {
        if (has_code(0, MGMT_ERR_NOMEM)) return true;
        for (const std::string &text : error_texts(0))
            if (text.find("emory") != std::string::npos) return true;
        return false;
    }

    // What went wrong in one run at `k` ("" for a sound run): the step and
    // what it left.
    std::string run_at(long k, const std::vector<step> &steps, const std::vector<state> &expected, bool tell) {
        reset();
        allocations = 0;
        state before = now();
        std::string wrong;
        for (size_t i = 0; i < steps.size() && wrong.empty(); ++i) {
            const step &s = steps[i];
            mgmtapi_free_errs(0);
            bool failed = false, sound = true;
            state after;
            if (s.kind == step::READ) {
                at_ = k;
                after = now(reads_arm_themselves_ ? s.read() : armed_call(k, s.read));
                failed = after.answer == "<null>";
                sound = (failed ? names_memory() : after.answer == expected[i].answer) &&
                        after.stored_as(before);
            } else {
                failed = armed_call(k, s.write) != 0;
                after = now();
                sound = after.stored_as(failed ? before : expected[i]) && (!failed || !error_texts(0).empty());
            }
            if (tell)
                std::fprintf(stderr, "k=%ld %s: %s%s %s\n", k, s.name, failed ? "failed" : "succeeded",
                             sound ? "" : " UNSOUND", messages().c_str());
            if (!sound)
                wrong = std::string(s.name) + " (" + (failed ? "failed," : "succeeded,") +
                        after.differences(failed || s.kind == step::READ ? before : expected[i]) +
                        (s.kind == step::READ && after.answer != expected[i].answer ? " answer" : "") + ")";
            if (failed && sound) {
                // The same call again, unfaulted, does what it does without
                // the fault: nothing the failure left reads otherwise.
                at_ = 0;
                const bool retried = s.kind == step::READ ? now(armed_call(0, s.read)).answer == expected[i].answer
                                                          : armed_call(0, s.write) == 0 && now().stored_as(expected[i]);
                if (!retried) wrong = std::string(s.name) + " (a damaged retry)";
                if (tell) std::fprintf(stderr, "k=%ld %s again: %s %s\n", k, s.name, retried ? "as usual" : "DAMAGED", messages().c_str());
            }
            if (failed) break;
            before = after;
        }
        mgmtapi_close(0);
        return wrong;
    }

    // The run without a fault: what each step leaves; the allocations.
    long expect(const std::vector<step> &steps, std::vector<state> &expected) {
        reset();
        allocations = 0;
        for (const step &s : steps) {
            if (s.kind == step::READ) {
                at_ = 0;
                expected.push_back(now(armed_call(0, s.read)));
                EXPECT_NE(expected.back().answer, "<null>") << s.name;
            } else {
                EXPECT_EQ(armed_call(0, s.write), 0) << s.name << ": " << messages();
                expected.push_back(now());
            }
        }
        mgmtapi_close(0);
        return allocations;
    }

    // Where a crashed run stopped: the first functions of the sanitizer's
    // report (" in f < g < h"), "" when it gave none.
    static std::string crash_site(const std::string &report) {
        std::FILE *in = std::fopen(report.c_str(), "r");
        if (in == nullptr) return "";
        std::string site;
        int frames = 0;
        char line[2048];
        while (frames < 4 && std::fgets(line, sizeof line, in) != nullptr) {
            const char *hash = std::strstr(line, "    #");
            const char *in_at = hash != nullptr ? std::strstr(hash, " in ") : nullptr;
            if (in_at == nullptr) continue;
            const std::string function(in_at + 4, std::strcspn(in_at + 4, " (\n"));
            if (function.rfind("__", 0) == 0 || function.find("sanitizer") != std::string::npos ||
                function.find("asan") != std::string::npos)
                continue;
            site += (frames++ == 0 ? " in " : " < ") + function;
        }
        std::fclose(in);
        return site;
    }

    // The figures of a sweep, each run in a child so that a crash is
    // counted and the sweep goes on after it: sound, wrong (by the first
    // step that went wrong) and crashed runs, on MGMTAPI_ALLOC_WORKERS
    // children at once.
    void figures(long total, const std::function<std::string(long)> &run_one) {
        const long every = sweep_step(total);
        const char *upto = std::getenv("MGMTAPI_ALLOC_UPTO");
        const long last = upto != nullptr && std::atol(upto) > 0 ? std::min(std::atol(upto), total) : total;
        const char *asked = std::getenv("MGMTAPI_ALLOC_WORKERS");
        const long workers = asked != nullptr && std::atol(asked) > 0 ? std::atol(asked) : 4;
        const std::string out = ::testing::TempDir() + "alloc-figures-" + std::to_string(getpid());
        std::vector<pid_t> children;
        for (long w = 0; w < workers; ++w) {
            const pid_t child = fork();
            if (child == 0) {
                save_path_ += "." + std::to_string(w);  // a saved file of its own
                std::FILE *lines = std::fopen((out + "." + std::to_string(w)).c_str(), "w");
                // k runs w, w + workers, ... of the points; a crashed run's
                // child is followed by a new one from the next point.
                for (long k = 1 + w * every; k <= last;) {
                    int pipe_ends[2];
                    if (pipe(pipe_ends) != 0) _exit(2);
                    const pid_t run = fork();
                    if (run == 0) {
                        close(pipe_ends[0]);
                        // What a crash reports, for the line that counts it.
                        if (std::freopen((out + "." + std::to_string(w) + ".crash").c_str(), "w", stderr) == nullptr)
                            _exit(2);
                        for (long at = k; at <= last; at += every * workers) {
                            const std::string wrong = run_one(at);
                            const std::string line = std::to_string(at) + " " + (wrong.empty() ? "sound" : wrong) + "\n";
                            if (write(pipe_ends[1], line.data(), line.size()) < 0) _exit(2);
                        }
                        _exit(0);
                    }
                    close(pipe_ends[1]);
                    std::string got;
                    char buffer[4096];
                    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
                    close(pipe_ends[0]);
                    int status = 0;
                    waitpid(run, &status, 0);
                    std::fputs(got.c_str(), lines);
                    long done = k - every * workers;
                    for (size_t at = 0; at < got.size();) {
                        const size_t end = got.find('\n', at);
                        done = std::atol(got.c_str() + at);
                        at = end + 1;
                    }
                    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
                    const long crashed = done + every * workers;
                    std::fprintf(lines, "%ld crash%s\n", crashed, crash_site(out + "." + std::to_string(w) + ".crash").c_str());
                    k = crashed + every * workers;
                }
                std::fclose(lines);
                std::remove(save_path_.c_str());
                if (std::getenv("MGMTAPI_ALLOC_TRACE") == nullptr) std::remove((out + "." + std::to_string(w) + ".crash").c_str());
                _exit(0);
            }
            children.push_back(child);
        }
        for (pid_t child : children) waitpid(child, nullptr, 0);
        std::map<std::string, std::vector<long>> kinds;
        long sound = 0, wrong = 0, crashes = 0;
        for (long w = 0; w < workers; ++w) {
            const std::string name = out + "." + std::to_string(w);
            std::FILE *in = std::fopen(name.c_str(), "r");
            char line[1024];
            while (in != nullptr && std::fgets(line, sizeof line, in) != nullptr) {
                char *what = std::strchr(line, ' ');
                if (what == nullptr) continue;
                *std::strchr(what, '\n') = 0;
                const std::string kind = what + 1;
                if (kind == "sound") ++sound;
                else if (kind.rfind("crash", 0) == 0) ++crashes;
                else ++wrong;
                if (kind != "sound") kinds[kind].push_back(std::atol(line));
            }
            if (in != nullptr) std::fclose(in);
            std::remove(name.c_str());
        }
        std::printf("%ld allocations, every %ld: %ld runs, %ld sound, %ld wrong, %ld crashes\n", total, every,
                    sound + wrong + crashes, sound, wrong, crashes);
        for (auto &[kind, ks] : kinds) {
            std::sort(ks.begin(), ks.end());
            std::printf("  %s: %zu, k =", kind.c_str(), ks.size());
            for (size_t i = 0; i < ks.size() && i < 10; ++i) std::printf(" %ld", ks[i]);
            std::printf("\n");
        }
    }

    std::string sample_;
    std::vector<std::string> texts_;
    long at_ = 0;
    bool reads_arm_themselves_ = true;
};

// Every step of the sample's script, at the sampled points (every point
// with MGMTAPI_ALLOC_SWEEP=full; MGMTAPI_ALLOC_AT=k tells one run's steps).
TEST_F(SampleAllocFaults, ARefusedCallLeavesNothingAndAFailureIsNeverReadAsAbsence) {
    ASSERT_EQ(join(5), 0);
    failing_allocator allocator;
    // MGMTAPI_ALLOC_SCRIPT=main: the figures of the first test's script
    // instead (libxml2's allocations alone, as there).
    const char *script_asked = std::getenv("MGMTAPI_ALLOC_SCRIPT");
    const bool main_script = script_asked != nullptr && std::strcmp(script_asked, "main") == 0;
    if (main_script) {
        cxx_counted = false;
        reads_arm_themselves_ = false;
    }
    const std::vector<step> steps = main_script ? script() : sample_script();
    std::vector<state> expected;
    const long total = expect(steps, expected);
    ASSERT_FALSE(HasFailure());
    if (const char *at = std::getenv("MGMTAPI_ALLOC_AT")) {
        std::fprintf(stderr, "%ld allocations\n", total);
        run_at(std::atol(at), steps, expected, true);
        return;
    }
    if (std::getenv("MGMTAPI_ALLOC_FIGURES") != nullptr) {
        figures(total, [&](long k) { return run_at(k, steps, expected, false); });
        return;
    }
    std::map<std::string, std::vector<long>> faults;
    long runs = 0;
    const char *upto = std::getenv("MGMTAPI_ALLOC_UPTO");
    const long last = upto != nullptr && std::atol(upto) > 0 ? std::atol(upto) : total;
    for (long k = 1; k <= last; k += sweep_step(total)) {
        ++runs;
        const std::string wrong = run_at(k, steps, expected, false);
        if (!wrong.empty()) faults[wrong].push_back(k);
    }
    std::string report;
    for (const auto &[what, ks] : faults) {
        report += what + ": " + std::to_string(ks.size()) + " runs, k =";
        for (size_t i = 0; i < ks.size() && i < 8; ++i) report += " " + std::to_string(ks[i]);
        report += "\n";
    }
    EXPECT_TRUE(faults.empty()) << runs << " runs over " << total << " allocations\n" << report;
}

// The NAT objects' calls under a failed allocation, of libxml2's or the
// program's own: a call that fails says why, with the memory reason.
TEST_F(SampleAllocFaults, ANatCallThatRunsOutOfMemorySaysSo) {
    ASSERT_EQ(join(5), 0);
    remember(0);
    const std::string one_to_one =
        "<abs-one-to-one-nat><abs-real-address><host-ip-addr>10.0.1.40</host-ip-addr></abs-real-address>"
        "<abs-nat-address><host-ip-addr>203.0.113.40</host-ip-addr></abs-nat-address>"
        "<interface>External</interface></abs-one-to-one-nat>";
    const std::string dnat =
        "<abs-dnat><from><host-ip-addr>10.0.1.41</host-ip-addr></from>"
        "<to><alias-name>Any-External</alias-name></to></abs-dnat>";
    static const char kOneToOne[] = "/profile/abs-one-to-one-nat-list", kDnat[] = "/profile/abs-dnat-list";
    static const char kFirstOneToOne[] = "/profile/abs-one-to-one-nat-list/abs-one-to-one-nat[1]";
    static const char kFirstDnat[] = "/profile/abs-dnat-list/abs-dnat[1]";
    // Each armed at its k around the library's call alone: true when it succeeded.
    auto write = [](long k, std::function<int()> call) { return armed_call(k, call) == 0; };
    auto read = [](long k, const char *xpath) {
        return take(armed_call(k, [xpath] { return _mgmtapi_get(0, xpath); })) != "<null>";
    };
    const struct {
        const char *name;
        std::function<bool(long)> call;
    } calls[] = {
        {"one-to-one add", [&](long k) { return write(k, [&] { return mgmtapi_add(0, kOneToOne, one_to_one.c_str(), -1); }); }},
        {"one-to-one read", [&](long k) { return read(k, kOneToOne); }},
        {"one-to-one delete", [&](long k) { return write(k, [] { return mgmtapi_delete(0, kFirstOneToOne); }); }},
        {"dnat add", [&](long k) { return write(k, [&] { return mgmtapi_add(0, kDnat, dnat.c_str(), -1); }); }},
        {"dnat read", [&](long k) { return read(k, kDnat); }},
        {"dnat delete", [&](long k) { return write(k, [] { return mgmtapi_delete(0, kFirstDnat); }); }},
    };
    failing_allocator allocator;
    for (const auto &c : calls) {
        SCOPED_TRACE(c.name);
        auto fresh = [&] {
            mgmtapi_close(0);
            ASSERT_EQ(mgmtapi_init(0, sample_.c_str(), kCatalogueDir.c_str()), 0) << messages();
            mgmtapi_free_errs(0);
        };
        fresh();
        ASSERT_FALSE(HasFatalFailure());
        allocations = 0;
        ASSERT_TRUE(c.call(0)) << messages();
        const long total = allocations;
        std::map<std::string, std::vector<long>> wrong;  // the messages: the k
        for (long k = 1; k <= total; k += sweep_step(total)) {
            fresh();
            ASSERT_FALSE(HasFatalFailure());
            allocations = 0;
            if (!c.call(k) && !has_code(0, MGMT_ERR_NOMEM)) wrong[messages()].push_back(k);
        }
        std::string report;
        for (const auto &[what, ks] : wrong) {
            report += what + "  " + std::to_string(ks.size()) + " runs, k =";
            for (size_t i = 0; i < ks.size() && i < 8; ++i) report += " " + std::to_string(ks[i]);
            report += "\n";
        }
        EXPECT_TRUE(wrong.empty()) << total << " allocations\n" << report;
    }
    mgmtapi_close(0);
}

// The conversion of the sample and of an older release's file answers
// success only over the whole file it writes without the fault, and a
// failure leaves the old file (libxml2's allocations failing, as the
// conversion's own sweep).
TEST_F(SampleAllocFaults, AConversionAnswersSuccessOnlyOverItsWholeResult) {
    cxx_counted = false;
    failing_allocator allocator;
    std::vector<std::string> sources = {std::string(MGMTAPI_SOURCE_DIR) + "/examples/sample-config.xml",
                                        std::string(MGMTAPI_TEST_DATA) + "/conversion/release-12.0.0-small.xml",
                                        std::string(MGMTAPI_TEST_DATA) + "/conversion/release-11.3.2.xml"};
    // MGMTAPI_ALLOC_SOURCE=file: that file's conversion alone.
    if (const char *asked = std::getenv("MGMTAPI_ALLOC_SOURCE")) sources = {asked};
    for (const std::string &source : sources) {
        SCOPED_TRACE(source);
        auto convert = [&](long k) {
            const int result = convert_over_old(source, [&](auto call) {
                allocations = 0;
                return armed_call(k, call);
            });
            mgmtapi_close(7);
            return result;
        };
        ASSERT_EQ(convert(0), 0);
        const long total = allocations;
        const std::string converted = file_or_none(save_path_);
        if (std::getenv("MGMTAPI_ALLOC_FIGURES") != nullptr && std::getenv("MGMTAPI_ALLOC_AT") == nullptr) {
            auto count = [](const std::string &text, const char *what) {
                long n = 0;
                for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
                return n;
            };
            if (const char *keep = std::getenv("MGMTAPI_ALLOC_KEEP")) {
                if (std::FILE *kept = std::fopen((std::string(keep) + "/whole.xml").c_str(), "wb")) {
                    std::fwrite(converted.data(), 1, converted.size(), kept);
                    std::fclose(kept);
                }
            }
            figures(total, [&](long k) -> std::string {
                std::string reason;
                const int result = convert_over_old(
                    source,
                    [&](auto call) {
                        allocations = 0;
                        return armed_call(k, call);
                    },
                    &reason);
                const bool left_open = sessions_in_use() != 0;
                mgmtapi_close(7);
                const std::string file = file_or_none(save_path_);
                if (const char *keep = std::getenv("MGMTAPI_ALLOC_KEEP"); keep != nullptr && result == 0 && file != converted) {
                    // The file a wrong run wrote, for a look.
                    if (std::FILE *kept = std::fopen((std::string(keep) + "/" + std::to_string(k) + ".xml").c_str(), "wb")) {
                        std::fwrite(file.data(), 1, file.size(), kept);
                        std::fclose(kept);
                    }
                }
                if (result == 0 && file != converted)
                    return count(file, "<antivirus/>") > count(converted, "<antivirus/>")
                               ? "success over another file (a second empty antivirus)"
                               : "success over another file";
                if (result == 0) return "";
                if (file != "<old/>") return "failure over a changed file";
                if (reason.empty()) return "failure without a reason";
                if (left_open) return "a session left open";
                if (convert(0) != 0 || file_or_none(save_path_) != converted) return "a damaged retry";
                return "";
            });
            continue;
        }
        std::vector<long> wrong;
        long runs = 0;
        const char *at = std::getenv("MGMTAPI_ALLOC_AT");  // one run, told
        for (long k = at ? std::atol(at) : 1; k <= total; k += at ? total : sweep_step(total)) {
            ++runs;
            const int result = convert(k);
            if (at != nullptr)
                std::fprintf(stderr, "k=%ld: %d, %s\n", k, result,
                             file_or_none(save_path_) == converted ? "the whole file" : file_or_none(save_path_) == "<old/>" ? "the old file" : "another file");
            const std::string file = file_or_none(save_path_);
            if (result == 0 ? file != converted : file != "<old/>") wrong.push_back(k);
        }
        std::string ks;
        for (size_t i = 0; i < wrong.size() && i < 8; ++i) ks += " " + std::to_string(wrong[i]);
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << runs << " runs over " << total << " allocations, k =" << ks;
    }
}

// ---- the numbers the kept summaries read

// The summaries kept between calls (multi-WAN's count of active external
// interfaces, which every interface update reads) never read a stored number
// through a copy a failed allocation could leave unmade: an interface update
// under each failure of libxml2's number cast answers and leaves what it
// does without it, and so does the same update after it.
TEST_F(SampleAllocFaults, AnInterfaceUpdateCountsItsExternalsWithoutAFailedCopy) {
    cxx_counted = false;
    failing_allocator allocator;
    const char *const xpath = "/profile/interface-list/interface[name='External']";
    const size_t from = sample_.find("<interface>\n      <name>External</name>");
    ASSERT_NE(from, std::string::npos);
    std::string fragment = sample_.substr(from, sample_.find("</interface>", from) + 12 - from);
    ASSERT_NE(fragment.find("<mtu>1500</mtu>"), std::string::npos);
    fragment.replace(fragment.find("<mtu>1500</mtu>"), 15, "<mtu>1400</mtu>");
    auto fresh = [&] {
        mgmtapi_close(0);
        ASSERT_EQ(mgmtapi_init(0, sample_.c_str(), kCatalogueDir.c_str()), 0) << messages();
    };
    auto update = [&] { return mgmtapi_update(0, xpath, fragment.c_str()); };
    only_inside = "xmlXPathCastNodeToNumber";
    struct reset_only {
        ~reset_only() { only_inside = nullptr; }
    } scope;
    fresh();
    allocations = 0;
    ASSERT_EQ(armed_call(0, update), 0) << messages();
    const state expected = now();
    const long total = allocations;
    std::vector<long> wrong;
    for (long k = 1; k <= std::max(total, 1L); ++k) {
        fresh();
        ASSERT_FALSE(HasFatalFailure());
        const state before = now();
        allocations = 0;
        const bool failed = armed_call(k, update) != 0;
        const bool sound = failed ? now().stored_as(before) && update() == 0 && now().stored_as(expected)
                                  : now().stored_as(expected);
        if (!sound) wrong.push_back(k);
    }
    mgmtapi_close(0);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << total << " points, the first at k = " << wrong[0];
}

// ---- an exception while a change is told or checked

// Who follows the journal (a cache) or judges a call's end state may run out
// of memory the C++ way: at the n-th change told, or from the n-th on, or
// in the end-state check. The call fails whole: the document and the log as
// before, the session outside any transaction, the next call as usual.
struct journal_faults {
    long tells = 0;       // changes told while armed
    long throw_at = 0;    // the tell that throws (0: none)
    bool from_on = false; // every tell from throw_at on throws (the undo's too)
    bool check_throws = false;
    bool armed = false;
};
journal_faults journal_fault;

void throwing_observer(xmlNodePtr) {
    if (!journal_fault.armed) return;
    ++journal_fault.tells;
    if (journal_fault.throw_at != 0 &&
        (journal_fault.tells == journal_fault.throw_at || (journal_fault.from_on && journal_fault.tells > journal_fault.throw_at)))
        throw std::bad_alloc();
}
int throwing_check(int, const journal_record *, size_t) {
    if (journal_fault.armed && journal_fault.check_throws) throw std::bad_alloc();
    return 0;
}

class JournalFaults : public SampleAllocFaults {
protected:
    void SetUp() override {
        SampleAllocFaults::SetUp();
        static const bool registered = journal_observe(throwing_observer) && journal_check_end_state(throwing_check);
        ASSERT_TRUE(registered);
        journal_fault = {};
    }
    void TearDown() override {
        journal_fault = {};
        SampleAllocFaults::TearDown();
    }
    // `call` under the fault; what it left judged against `before`.
    void judge(const char *name, const std::function<int()> &call, const std::string &what) {
        const state before = now();
        journal_fault.tells = 0;
        journal_fault.armed = true;
        const int result = call();
        journal_fault.armed = false;
        if (result == 0) return;  // past the last tell: nothing failed
        EXPECT_TRUE(now().stored_as(before)) << name << ", " << what << ":" << now().differences(before);
        EXPECT_FALSE(journal_active()) << name << ", " << what << ": the session is left inside a transaction";
        EXPECT_TRUE(has_code(0, MGMT_ERR_NOMEM)) << name << ", " << what;
        // The next, unfaulted call runs and commits as usual.
        EXPECT_EQ(mgmtapi_add(0, "/profile/alias-list", alias("next", "10.4.4.4").c_str(), -1), 0) << messages();
        EXPECT_EQ(mgmtapi_commit(0), 0) << messages();
    }
};

TEST_F(JournalFaults, AnExceptionWhileAChangeIsToldOrCheckedTakesTheWholeCallBack) {
    const struct {
        const char *name;
        std::function<int()> call;
    } calls[] = {
        {"add", [] { return mgmtapi_add(0, "/profile/alias-list", alias("n", "10.1.1.1").c_str(), -1); }},
        {"update",
         [] { return mgmtapi_update(0, "/profile/alias-list/alias[name='web-servers']", alias("web-servers", "10.3.3.3").c_str()); }},
        {"delete", [] { return mgmtapi_delete(0, "/profile/alias-list/alias[name='lan-clients']"); }},
        {"abstract add", [] { return mgmtapi_add(0, "/profile/abs-alias-list", sample_alias("mail").c_str(), -1); }},
        {"abstract delete", [] { return mgmtapi_delete(0, "/profile/abs-dnat-list/abs-dnat[1]"); }},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(mgmtapi_init(0, sample_.c_str(), kCatalogueDir.c_str()), 0) << messages();
        journal_fault = {};
        journal_fault.armed = true;
        ASSERT_EQ(c.call(), 0) << messages();
        journal_fault.armed = false;
        const long tells = journal_fault.tells;
        ASSERT_GT(tells, 0);
        mgmtapi_close(0);
        for (const bool from_on : {false, true})
            for (long n = 1; n <= tells; ++n) {
                ASSERT_EQ(mgmtapi_init(0, sample_.c_str(), kCatalogueDir.c_str()), 0) << messages();
                journal_fault = {};
                journal_fault.throw_at = n;
                journal_fault.from_on = from_on;
                judge(c.name, c.call, std::string(from_on ? "from" : "at") + " tell " + std::to_string(n));
                mgmtapi_close(0);
            }
        ASSERT_EQ(mgmtapi_init(0, sample_.c_str(), kCatalogueDir.c_str()), 0) << messages();
        journal_fault = {};
        journal_fault.check_throws = true;
        judge(c.name, c.call, "in the end-state check");
        mgmtapi_close(0);
    }
}

}  // namespace

// The program's C++ allocations fail where a sweep asks; the blocks
// themselves are the next allocator's (the sanitizer's, or the C++
// library's), which also frees them.
namespace {

using new_fn = void *(*)(std::size_t);

void *next_new(const char *symbol, new_fn &next, std::size_t size) {
    if (next == nullptr) next = reinterpret_cast<new_fn>(dlsym(RTLD_NEXT, symbol));
    if (cxx_fails_now() || cxx_faults_fail_now()) throw std::bad_alloc();
    return next(size);
}

}  // namespace

void *operator new(std::size_t size) {
    static new_fn next = nullptr;
    return next_new("_Znwm", next, size);
}
void *operator new[](std::size_t size) {
    static new_fn next = nullptr;
    return next_new("_Znam", next, size);
}

// ---- failed C++ allocations, failed compilations and the conversion's ways out

namespace {
namespace cxx_faults {

// The C++ allocator fails its k-th allocation while armed, with
// std::bad_alloc, as operator new does when memory is exhausted; the
// allocations themselves are the sanitizer's (the next definition).
long allocations = 0;
long fail_at = 0;
bool armed = false;

template <typename Call>
auto armed_call(long k, Call call) {
    fail_at = k;
    armed = true;
    struct disarm {
        ~disarm() { armed = false; }
    } scope;
    return call();
}

}  // namespace cxx_faults

}  // namespace

namespace {

bool cxx_faults_fail_now() { return cxx_faults::armed && ++cxx_faults::allocations == cxx_faults::fail_at; }

}  // namespace

namespace {

// The conversion's sources: the sample and the old-release fixture.
const char *const kConversionSources[] = {"release-12.0.0-small.xml", "release-11.3.2.xml"};

// A conversion left by a failed allocation, of libxml2's or of the C++
// allocator (std::bad_alloc), however it is left: it fails with a reason
// and leaves the old file, or succeeds; its session is closed, so that
// the next conversion is not refused. (libxml2's allocations of the sample
// are swept by the test above.)
TEST_F(AllocFaults, EveryWayOutOfAConversionClosesItsSessionAndGivesItsReason) {
    for (const char *name : kConversionSources) {
        const std::string source = std::string(MGMTAPI_TEST_DATA) + "/conversion/" + name;
        for (const bool cxx : {false, true}) {
            if (!cxx && name == kConversionSources[0]) continue;
            SCOPED_TRACE(std::string(name) + (cxx ? ", C++ allocations" : ", libxml2's allocations"));
            failing_allocator allocator;
            auto convert = [&](long k, std::string *reason) {
                return convert_over_old(
                    source,
                    [&](auto call) {
                        allocations = cxx_faults::allocations = 0;
                        return cxx ? cxx_faults::armed_call(k, call) : armed_call(k, call);
                    },
                    reason);
            };
            std::string reason;
            ASSERT_EQ(convert(0, &reason), 0) << reason;
            const long total = cxx ? cxx_faults::allocations : allocations;
            ASSERT_GT(total, 0);
            long runs = 0, failures = 0;
            std::map<std::string, std::vector<long>> faults;
            const char *upto = std::getenv("MGMTAPI_ALLOC_UPTO");
            const long last = upto != nullptr && std::atol(upto) > 0 ? std::atol(upto) : total;
            // A smaller sample by default: three sweeps of whole conversions.
            const long step = std::getenv("MGMTAPI_ALLOC_SWEEP") != nullptr ? sweep_step(total) : std::max(1L, total / 50);
            for (long k = 1; k <= last; k += step) {
                ++runs;
                const int result = convert(k, &reason);
                failures += result != 0;
                if (result != 0 && file_or_none(save_path_) != "<old/>") faults["failure over a changed file"].push_back(k);
                if (result != 0 && reason.empty()) faults["failure without a reason"].push_back(k);
                if (sessions_in_use() != 0) faults["a session left open"].push_back(k);
                mgmtapi_close(7);
            }
            // What the faults left: the next conversion is not refused.
            EXPECT_EQ(convert(0, &reason), 0) << reason;
            EXPECT_TRUE(faults.empty()) << runs << " runs over " << total << " allocations (" << failures
                                        << " failed)\n" << fault_report(faults);
        }
    }
}

}  // namespace

namespace {

// A pattern's compilation that met a failed allocation is not kept: once
// memory is back, the same write is not refused as a pattern violation.
TEST_F(AllocFaults, AFailedPatternCompilationIsNeverKept) {
    ASSERT_EQ(join(5), 0);  // the compiled schemas stay
    failing_allocator allocator;
    auto add = [](const char *name) {
        return mgmtapi_add(0, "/profile/abs-alias-list", abs_alias(name).c_str(), -1);
    };
    auto fresh = [&] {
        mgmtapi_close(0);
        ASSERT_EQ(start(config_), 0);
        library().patterns.clear();
    };
    fresh();
    allocations = 0;
    ASSERT_EQ(armed_call(0, [&] { return add("web"); }), 0) << messages();
    const long total = allocations;
    std::vector<long> refused;
    for (long k = 1; k <= total; k += sweep_step(total) > 4 ? sweep_step(total) / 4 : 1) {
        fresh();
        ASSERT_FALSE(HasFatalFailure());
        allocations = 0;
        if (armed_call(k, [&] { return add("web"); }) == 0) continue;
        mgmtapi_free_errs(0);
        if (add("other") != 0 && messages().find("Pattern match violation") != std::string::npos) refused.push_back(k);
    }
    mgmtapi_close(0);
    EXPECT_TRUE(refused.empty()) << refused.size() << " points over " << total << ", the first at k = " << refused[0];
}

// The object-name check compiles its pattern where the patterns are kept:
// a compilation that ran out of memory refuses that check only.
TEST_F(AllocFaults, ANameCheckThatRanOutOfMemoryRefusesThatCheckOnly) {
    ASSERT_EQ(start(config_), 0);
    failing_allocator allocator;
    // From the first check of the process on, every allocation it makes
    // failed by turns, until a check makes fewer allocations than k.
    std::vector<long> refused_after;
    long k = 1;
    for (;; ++k) {
        library().patterns.clear();
        mgmtapi_free_errs(0);
        allocations = 0;
        const int answer = armed_call(k, [] { return name_pattern_check(0, "Policy", "Web.1"); });
        const bool reached = allocations >= k;
        if (answer != 0) {
            EXPECT_NE(messages().find("The Regexp Pattern is NULL"), std::string::npos) << k;
        }
        mgmtapi_free_errs(0);
        if (name_pattern_check(0, "Policy", "Web.1") != 0) refused_after.push_back(k);
        if (!reached) break;
    }
    mgmtapi_close(0);
    EXPECT_GT(k, 1);
    EXPECT_TRUE(refused_after.empty()) << refused_after.size() << " of " << k << " points, the first at k = "
                                       << refused_after[0];
}

// The fast matcher under a failed C++ allocation: a match that threw leaves
// an automaton whose later matches give libxml2's verdicts.
TEST_F(AllocFaults, AMatchThatRanOutOfMemoryLeavesTheAutomatonWhole) {
    const char *const patterns[] = {
        "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\."
        "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)|()",
        "(\\*\\.)?([a-zA-Z0-9_](([a-zA-Z0-9_-])*[a-zA-Z0-9_])?\\.)+([a-zA-Z])+",
    };
    const char *const texts[] = {"10.0.0.1", "255.255.255.255", "256.1.1.1", "", "1.2.3", "*.example.com",
                                 "a-b.c_d.org", "-a.com", "host.", "x.y.z.w.v"};
    for (const char *pattern : patterns) {
        SCOPED_TRACE(pattern);
        xmlRegexpPtr reference = xmlRegexpCompile(BAD_CAST pattern);
        ASSERT_NE(reference, nullptr);
        auto all_texts = [&](binding::pattern_dfa &dfa) {
            for (const char *text : texts) dfa.match(text);
        };
        long total = 0;
        {
            std::unique_ptr<binding::pattern_dfa> dfa = binding::pattern_dfa::compile(pattern);
            ASSERT_NE(dfa, nullptr);
            cxx_faults::allocations = 0;
            cxx_faults::armed_call(0, [&] { all_texts(*dfa); return 0; });
            total = cxx_faults::allocations;
        }
        ASSERT_GT(total, 0);
        std::vector<long> wrong;
        for (long k = 1; k <= total; ++k) {
            std::unique_ptr<binding::pattern_dfa> dfa = binding::pattern_dfa::compile(pattern);
            cxx_faults::allocations = 0;
            try {
                cxx_faults::armed_call(k, [&] { all_texts(*dfa); return 0; });
            } catch (const std::bad_alloc &) {
            }
            for (const char *text : texts) {
                const int verdict = dfa->match(text);
                if (verdict != -1 && verdict != xmlRegexpExec(reference, BAD_CAST text)) wrong.push_back(k);
            }
        }
        xmlRegFreeRegexp(reference);
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong verdicts over " << total << " points";
    }
}

}  // namespace
