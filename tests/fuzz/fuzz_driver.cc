/*
 * Drives the management library with random but repeatable calls and checks what must hold after
 * them. setup() prepares the shared state P, the temporary files and the captured streams, so it
 * comes before any scenario, and finish() comes last. In between, run_scenario() starts a session,
 * draws steps from the entropy source and closes the sessions again. Library calls go through
 * lib(), which logs them and watches the streams and libxml2's handlers. After an edit, snapshot()
 * saves and parses the document: checks compare it with the copy before, and later XPaths and
 * fragments are taken from it. Broken checks end in fail().
 */
#include "fuzz_driver.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_corpus.h"
#include "fuzz_quiet.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/dns.h"
#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/ike_policy_list.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/policy_list.h"
#include "mgmtapi/bindings/sslvpn_list.h"
#include "mgmtapi/bindings/tftp.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/platform/library_platform.h"

namespace fuzz {

namespace {

// ---- failure classes ------------------------------------------------------------
//
// Input classes: a skipped one is never generated (the library would crash
// or hang on it). Check classes: a skipped one is counted, not fatal.

const std::vector<std::string> kKnownClasses = {
    // inputs
    "namespace-nodes",    // XPaths on the namespace axis
    "close-unknown",      // closing an id without a slot, or twice
    "int-min-position",   // INT_MIN as a position
    "wireless-channels",  // country specifications with channels outside 1..255
    // checks
    "library-output",     // the library wrote to stdout or stderr
    "libxml-handler",     // libxml2's error handlers differ after a call
    "save",               // the document does not save
    "save-in-place",      // a save through a symbolic link rewrote the file it names
    "reload",             // the saved document does not load again
    "root",               // an edit changed or removed the root element
    "refused-changed",    // a refused call changed the document
    "unknown-session",    // a session without a slot edited, validated or read
    "xpath-refused",      // an edit took a malformed or over-long XPath
    "write-target",       // a validated edit nested an element in one of its own name
    "builtin-guard",      // a public update or delete changed a built-in entry
    "failed-startup-slot",// a failed start-up left a session slot taken
    "binding-context",    // a typed call found no binding context with a session open
    "reencode",           // a decoded record does not encode
    "cdata-reencode",     // the same, for CDATA sections joined around "]]>" (input and check)
    "roundtrip",          // an encoding of a decoded record does not decode to the same record
    "built-roundtrip",    // the encoding of texts set by hand is neither refused nor read back as written
    "message-bytes",      // an error text is not valid UTF-8
    "startup-base",       // the unmutated configuration does not load
    "teardown",           // sessions left after closing every one opened
};

// ---- process state ---------------------------------------------------------------

struct process_state {
    // The skip set in here works twice: it keeps some inputs from being generated, and it turns
    // the failures of a class into mere counts in fail().
    options opts;
    std::string program = "fuzz_mgmtapi";
    std::string temp_dir;
    // All of these lie in temp_dir. A new temporary file has to be added to the list in
    // remove_files() too, because rmdir() removes an empty directory only.
    std::string save_path, save_gz_path, config_path, fragment_path, defaults_path, capture_path, link_path,
        linked_path;
    // -1 means not open yet. say() then falls back to descriptor 2, and remove_files() and
    // on_abort() leave the capture file alone.
    int saved_out = -1, saved_err = -1, capture = -1;
    // Offset up to which the capture file has been read; bytes beyond it were written by the call
    // now running. It goes back to 0 together with the truncation in run_scenario().
    off_t captured = 0;
    uint64_t iterations = 0, calls = 0;
    // Counts skipped classes as well, whereas reported and failed change only for classes that are
    // not skipped. The summary can therefore list failures while the exit status stays 0.
    std::map<std::string, uint64_t> failures;  // class -> count
    std::set<std::string> reported;
    bool failed = false;
    // What a crash report names.
    uint64_t iteration = 0;
    // Ready-made text of the running call, stored before the call starts, so that the signal
    // handlers can name a call that never came back. Once the call returns, its answer is added.
    std::string current;
    std::string last_op;  // the last call other than saves and error-list reads
    std::vector<std::string> log;
};

// One process-wide instance, because signal handlers receive no context argument and must still
// find the descriptors, the current call and the log.
process_state P;

const std::string kCatalogueDir = std::string(MGMTAPI_SOURCE_DIR) + "/data";
const std::string kSchemaDir = std::string(MGMTAPI_SOURCE_DIR) + "/schema";

// Exact match of the class name. Code that asks this before drawing from the entropy source makes
// the later choices depend on the skip set.
bool skipped(const char *cls) { return P.opts.skip.count(cls) != 0; }

// Writes to the saved copy of standard error, since descriptor 2 itself may point to the capture
// file while a call runs. A partial write continues with the rest and an interrupted one is
// repeated; on other errors the remainder is dropped, as there is nowhere left to report them.
void say(const std::string &text) {
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(P.saved_err >= 0 ? P.saved_err : 2, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Builds the command that runs this one iteration again. Iteration 1234 with the class save
// skipped gives MGMTAPI_FUZZ_FIRST=1234 MGMTAPI_FUZZ_ITERATIONS=1 MGMTAPI_FUZZ_SKIP=save
// MGMTAPI_FUZZ_VERBOSE=1 and the program path.
std::string reproduce_line() {
    // The skipped input classes change the choices: they are part of the replay.
    std::string skip;
    for (const std::string &cls : P.opts.skip) skip += (skip.empty() ? "" : ",") + cls;
    return "  replay: MGMTAPI_FUZZ_FIRST=" + std::to_string(P.iteration) + " MGMTAPI_FUZZ_ITERATIONS=1" +
           (skip.empty() ? "" : " MGMTAPI_FUZZ_SKIP=" + skip) + " MGMTAPI_FUZZ_VERBOSE=1 " + P.program + "\n";
}

void print_log() {
    say("  calls of this iteration (newest last):\n");
    // Prints at most the last 200 entries: with 250 in the log it starts at index 50. The size is
    // compared before the subtraction because an unsigned difference would wrap for a shorter log.
    size_t from = P.log.size() > 200 ? P.log.size() - 200 : 0;
    for (size_t i = from; i < P.log.size(); ++i) say("    " + P.log[i] + "\n");
}

// A sanitizer report ends in abort() (abort_on_error): the report went to
// the captured streams if it came during a call; show it, then the call.
void on_abort(int) {
    // A report written during a call went to the captured streams: show it.
    struct stat st;
    // Only bytes past the offset already read belong to the interrupted call. Descriptor 2 may
    // still point to the capture file here, so the output goes through say() and not through
    // stderr.
    if (P.capture >= 0 && fstat(P.capture, &st) == 0 && st.st_size > P.captured) {
        std::string bytes(static_cast<size_t>(st.st_size - P.captured), '\0');
        ssize_t got = pread(P.capture, bytes.data(), bytes.size(), P.captured);
        if (got > 0) say(bytes.substr(0, static_cast<size_t>(got)));
    }
    say("\nmgmtapi fuzz: the process dies in iteration " + std::to_string(P.iteration) + " during\n    " +
        P.current + "\n");
    print_log();
    say(reproduce_line());
    // Puts the default action back before raising the signal again, so the process ends with
    // SIGABRT as its status instead of entering this handler a second time.
    signal(SIGABRT, SIG_DFL);
    raise(SIGABRT);
}

// A hang stops the run with the call that did not return.
void on_alarm(int) {
    // The alarm can arrive in the middle of an allocation, so the handler builds no strings and
    // calls just write() and _exit(). Status 3 tells a hang from a failed check (1) and a failed
    // setup (2). _exit() skips the clean-up, so the temporary directory stays behind.
    static const char text[] = "\nmgmtapi fuzz: a call did not return within its time:\n    ";
    ssize_t ignored = write(P.saved_err, text, sizeof text - 1);
    ignored = write(P.saved_err, P.current.data(), P.current.size());
    ignored = write(P.saved_err, "\n", 1);
    (void)ignored;
    _exit(3);
}

// Files go before the directory that holds them. Results of unlink() are ignored because a run
// need not have created every one of these files. The capture descriptor is closed here, so no
// library call may go through lib() afterwards.
void remove_files() {
    if (P.capture >= 0) close(P.capture);
    P.capture = -1;
    for (const std::string &path :
         {P.capture_path, P.save_path, P.save_gz_path, P.config_path, P.fragment_path, P.defaults_path, P.link_path,
          P.linked_path})
        unlink(path.c_str());
    rmdir(P.temp_dir.c_str());
}

// Central exit for broken checks. The failure is counted first, so skipped classes still show in
// the summary. A skipped class or a run with keep_going returns to the caller, which must be able
// to carry on; otherwise the process aborts or exits with 1. All checks pass a class name from
// kKnownClasses, the list setup() uses to recognise the names to skip.
void fail(const char *cls, const std::string &detail) {
    ++P.failures[cls];
    if (skipped(cls)) return;
    // With keep_going the first failure of a class is printed in full with log and replay line.
    // Later ones of that class are silent at level 1 and give one line, with up to 300 bytes of
    // detail, from level 2.
    if (P.opts.keep_going && P.reported.count(cls) != 0) {
        if (P.opts.keep_going_level >= 2)
            say("mgmtapi fuzz: also [" + std::string(cls) + "] in iteration " + std::to_string(P.iteration) + ": " +
                detail.substr(0, 300) + "\n");
        return;
    }
    P.reported.insert(cls);
    P.failed = true;
    say("\nmgmtapi fuzz: FAILED check [" + std::string(cls) + "] in iteration " + std::to_string(P.iteration) +
        "\n  " + detail + "\n  after: " + P.current + "\n");
    print_log();
    say(reproduce_line());
    if (P.opts.keep_going) return;
    // Taken before remove_files(), so an abort leaves the temporary files in place. Where setup()
    // installed on_abort(), that handler runs next and prints the log once more.
    if (P.opts.abort_on_failure) std::abort();
    remove_files();
    std::exit(1);
}

// ---- library calls -------------------------------------------------------------------

struct handlers {
    xmlStructuredErrorFunc structured;
    void *structured_ctx;
    xmlGenericErrorFunc generic;
    void *generic_ctx;
    // Function and context are separate globals in libxml2, so both are compared: a call that puts
    // the function back but leaves another context behind is noticed too.
    bool operator==(const handlers &o) const {
        return structured == o.structured && structured_ctx == o.structured_ctx && generic == o.generic &&
               generic_ctx == o.generic_ctx;
    }
};

handlers handlers_now() {
    return {xmlStructuredError, xmlStructuredErrorContext, xmlGenericError, xmlGenericErrorContext};
}

// Flushing first sends text still buffered from earlier to the real streams; otherwise it would
// reach the capture file and be counted as output of the library. Must be paired with
// capture_end(), which puts the descriptors back.
void capture_begin() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(P.capture, 1);
    if (P.opts.capture_stderr) dup2(P.capture, 2);
}

// Flushes before restoring the descriptors, so that text the call left in the stdio buffers still
// lands in the capture file. Returns the growth of that file: with 500 bytes read before and a
// size of 620 now, it reads 120 bytes at offset 500.
std::string capture_end() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(P.saved_out, 1);
    if (P.opts.capture_stderr) dup2(P.saved_err, 2);
    struct stat st;
    if (fstat(P.capture, &st) != 0 || st.st_size <= P.captured) return {};
    std::string bytes(static_cast<size_t>(st.st_size - P.captured), '\0');
    ssize_t got = pread(P.capture, bytes.data(), bytes.size(), P.captured);
    // Moves on even if pread() returned less than asked, so that the same bytes are not blamed on
    // the next call.
    P.captured = st.st_size;
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

// lib() picks one of these overloads by the type its call returns, so a call needs a result that
// fits one of them. A void function has to be wrapped in a lambda that returns a value, as
// check_messages() does for mgmtapi_free_errs.
std::string result_text(int r) { return std::to_string(r); }
std::string result_text(const char *r) {
    return r == nullptr ? "NULL" : "text of " + std::to_string(std::strlen(r)) + " bytes";
}
std::string result_text(char *r) { return result_text(static_cast<const char *>(r)); }
std::string result_text(const mgmt_err *r) { return r == nullptr ? "NULL" : "list"; }
std::string result_text(mgmt_err *r) { return result_text(static_cast<const mgmt_err *>(r)); }
std::string result_text(void *r) { return r == nullptr ? "NULL" : "block"; }

// Runs one library call with the standard streams captured and the
// handlers compared, and logs it with its answer.
template <typename F>
auto lib(const std::string &what, F &&call) -> decltype(call()) {
    // Set before the call so that a crash or a hang names it; the line with the answer replaces it
    // only after the call has returned.
    P.current = what;
    ++P.calls;
    // Read right before the call, because the driver itself may change the handlers between calls.
    // What is compared below is therefore the effect of this one call.
    handlers before = handlers_now();
    capture_begin();
    auto result = call();
    std::string printed = capture_end();
    std::string line = what + " = " + result_text(result);
    P.log.push_back(line);
    P.current = line;
    // snapshot() and check_messages() make these calls themselves after an edit. Leaving them out
    // keeps last_op on the operation that came before, which is what the messages of snapshot()
    // have to name. rfind() with position 0 tests for a prefix.
    if (what.rfind("mgmtapi_save_file", 0) != 0 && what.rfind("mgmtapi_get_errs", 0) != 0 &&
        what.rfind("mgmtapi_free_errs", 0) != 0)
        P.last_op = line;
    if (P.opts.verbose) say("  " + line + "\n");
    // Both checks come after the line has been logged, so the call at fault is the newest entry
    // when fail() prints the log.
    if (!printed.empty())
 fail("library-output", "the library wrote " + std::to_string(printed.size()) +
                                   " bytes to the standard streams: " + printable(printed, 600));
    if (!(handlers_now() == before))
        fail("libxml-handler", "libxml2's error handlers are not those in place before the call");
    return result;
}

// Inputs in the log: cut short, or whole at MGMTAPI_FUZZ_VERBOSE=2.
size_t shown() { return P.opts.verbose_level >= 2 ? SIZE_MAX : 160; }
std::string q(const char *text) { return printable(text, shown()); }
std::string q(const std::string &text) { return printable(text, shown()); }
std::string n(long long v) {
    if (v == INT_MIN) return "INT_MIN";
    if (v == INT_MAX) return "INT_MAX";
    return std::to_string(v);
}

// ---- helpers ------------------------------------------------------------------------------

using unique_doc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

bool read_file(const std::string &path, std::string &out) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    out.clear();
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, got);
    std::fclose(f);
    return true;
}

// fclose() stands first in the result, so the file is closed after a short write too, and an error
// that shows up only when the buffer is flushed counts as a failure.
bool write_file(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// Decodes one sequence at a time and refuses bad lead bytes, overlong forms, surrogates and values
// above 0x10ffff. The bytes c3 a9 give (3 << 6) | 0x29 = 0xe9 and pass. The bytes ed a0 80 give
// 0xd800 and fail as a surrogate.
bool valid_utf8(const char *s) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
    while (*p) {
        int len = *p < 0x80 ? 1 : (*p >> 5) == 0x6 ? 2 : (*p >> 4) == 0xe ? 3 : (*p >> 3) == 0x1e ? 4 : 0;
        if (len == 0) return false;
        uint32_t cp = len == 1 ? *p : len == 2 ? (*p & 0x1f) : len == 3 ? (*p & 0x0f) : (*p & 0x07);
        // A text that ends inside a sequence fails here, as its terminating zero is no
        // continuation byte. The loop therefore does not read past the end.
        for (int i = 1; i < len; ++i) {
            if ((p[i] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3f);
        }
        // Smallest value that needs a sequence of this length, indexed by the length. The bytes c0
        // 80 decode to 0, which is below 0x80, and are refused as overlong.
        static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < smallest[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        p += len;
    }
    return true;
}

// Checks the syntax only, without a document: /a/b compiles whether or not such an element exists,
// while /a[ does not. edit_op() uses the answer to decide whether an accepted edit should have
// been refused.
bool xpath_compiles(const char *xpath) {
    quiet_libxml quiet;
    xmlXPathCompExprPtr compiled = xmlXPathCompile(BAD_CAST xpath);
    if (compiled == nullptr) return false;
    xmlXPathFreeCompExpr(compiled);
    return true;
}

// Asks the session table afresh every time instead of tracking opens and closes here, so the
// answer holds even after a start-up that was refused but left something behind.
bool has_slot(int id) { return session_slot_index(id) >= 0; }

// Whether a saved text holds a start tag after its prolog.
bool holds_element(const std::string &text) {
    // Looks at the character after each opening bracket and passes over ? and !. A saved text that
    // is nothing but an XML declaration gives false, which snapshot() reports as a lost root; one
    // with a tag that does not parse is reported as a failed reload.
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        char next = at + 1 < text.size() ? text[at + 1] : '\0';
        if (next != '?' && next != '!') return true;
    }
    return false;
}

// Appends node, its following siblings and all elements below them in document order, parents
// before children. The pointers are borrowed from the document and die with it.
void collect_elements(xmlNodePtr node, std::vector<xmlNodePtr> &out) {
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        out.push_back(node);
        collect_elements(node->children, out);
    }
}

// Text of the first direct child element with this name. A missing child and an empty one both
// give an empty string. xmlNodeGetContent() returns a fresh copy, which has to be released with
// xmlFree().
std::string child_text(xmlNodePtr node, const char *name) {
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char *>(c->name), name) != 0) continue;
        xmlChar *text = xmlNodeGetContent(c);
        std::string out = text ? reinterpret_cast<const char *>(text) : "";
        xmlFree(text);
        return out;
    }
    return {};
}

// Level and format are 0, so no indentation is added and unchanged nodes give equal texts.
// builtin_entries() relies on that when entries from before and after a call are compared.
std::string dump(xmlDocPtr doc, xmlNodePtr node) {
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer == nullptr) return {};
    xmlNodeDump(buffer, doc, node, 0, 0);
    std::string out(reinterpret_cast<const char *>(xmlBufferContent(buffer)),
                    static_cast<size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return out;
}

// Same-name parent and child pairs, and `profile` elements below the root.
int nesting_count(xmlDocPtr doc) {
    // The absolute number says little, as a configuration may contain such pairs from the start;
    // edit_op() compares the counts before and after an edit. An alias-list directly inside an
    // alias-list adds one, and so does a profile below any element. An element matching both
    // conditions counts once.
    std::vector<xmlNodePtr> elements;
    collect_elements(doc->children, elements);
    int count = 0;
    for (xmlNodePtr e : elements) {
        xmlNodePtr parent = e->parent;
        // The parent of the root is the document node, so the root profile itself is not counted.
        if (parent == nullptr || parent->type != XML_ELEMENT_NODE) continue;
        if (std::strcmp(reinterpret_cast<const char *>(e->name), "profile") == 0 ||
            std::strcmp(reinterpret_cast<const char *>(e->name), reinterpret_cast<const char *>(parent->name)) == 0)
            ++count;
    }
    return count;
}

// The search starts with the node itself and climbs to the root, so an entry at any depth below
// one of these three elements is exempt.
bool under_exempt_list(xmlNodePtr node) {
    for (xmlNodePtr up = node; up != nullptr && up->type == XML_ELEMENT_NODE; up = up->parent) {
        const char *name = reinterpret_cast<const char *>(up->name);
        if (std::strcmp(name, "proxy-action-list") == 0 || std::strcmp(name, "app-action-list") == 0 ||
            std::strcmp(name, "geolocation-blocking") == 0)
            return true;
    }
    return false;
}

// The text of every built-in list entry (a `property` child of 4), in order.
std::vector<std::string> builtin_entries(xmlDocPtr doc) {
    std::vector<xmlNodePtr> elements;
    collect_elements(doc->children, elements);
    std::vector<std::string> out;
    for (xmlNodePtr e : elements) {
        xmlNodePtr parent = e->parent;
        if (parent == nullptr || parent->type != XML_ELEMENT_NODE) continue;
        std::string list = reinterpret_cast<const char *>(parent->name);
        // The length is tested first because size() - 5 would wrap for shorter names. An entry of
        // alias-list is looked at; a child of an element named list, with four letters, is not.
        if (list.size() < 5 || list.compare(list.size() - 5, 5, "-list") != 0) continue;
        std::string property = child_text(e, "property");
        // Trims blanks at both ends, so a property written with line breaks around the 4 still
        // counts. For a blank text the first erase removes everything; the second then starts at
        // npos + 1, which is 0, and erases nothing more.
        property.erase(0, property.find_first_not_of(" \t\n"));
        property.erase(property.find_last_not_of(" \t\n") + 1);
        // The whole entry is kept as text, in document order. Comparing two such vectors thus
        // shows a changed member, a removed entry and a changed order alike.
        if (property == "4" && !under_exempt_list(e)) out.push_back(dump(doc, e));
    }
    return out;
}

// ---- typed bindings -----------------------------------------------------------------------

struct binding_kind {
    const char *base;  // of the generated functions
    const char *root;
    // Size in bytes of the C record that the functions below fill. record_buffer allocates by it,
    // so it must belong to the same type as they do.
    size_t size;
    mgmt_init_fn init;
    mgmt_decode_fn decode;
    mgmt_encode_fn encode;
    mgmt_free_fn free_fn;
    // Null for records that are not looked up in a configuration. Those depend on the samples
    // written out below and on fitting corpus additions.
    const char *xpath;  // where configurations hold one
    std::vector<std::string> samples;
};

std::vector<binding_kind> &binding_kinds() {
    // Filled once, on the first call; setup() makes that call so that the work is not part of a
    // scenario. The shown code does not change the vector later, so references to its entries stay
    // valid.
    static std::vector<binding_kind> kinds = [] {
        const std::string tftp =
            "<tftp><timeout><value>30</value><action><allow/></action></timeout><download><rule><enabled>true"
            "</enabled><name>exe</name><string>*.exe</string><scan/><log>true</log></rule><fallthrough><allow/>"
            "</fallthrough></download><upload><fallthrough><deny/></fallthrough></upload><transaction><allow/>"
            "</transaction></tftp>";
        const std::string dns =
            "<dns><request><timeout><value>10</value><action><allow/></action></timeout><errors><deny/></errors>"
            "<non-inet-class><drop/></non-inet-class><recursion><allow/></recursion><opcodes><fallthrough><allow/>"
            "</fallthrough></opcodes><query-types><fallthrough><allow/></fallthrough></query-types><query-names>"
            "<fallthrough><allow/></fallthrough></query-names></request><response><timeout><value>10</value>"
            "<action><allow/></action></timeout></response><transaction><allow/></transaction><ips><enabled>true"
            "</enabled><protection-type>server</protection-type><actions/><intrusion-found><drop/>"
            "</intrusion-found><error><block/></error></ips><zones/></dns>";
        const std::string interfaces =
            "<interface-list><interface><name>lan</name><id>7</id><description>uplink</description><property>128"
            "</property><dnsvigil>2</dnsvigil><netflow>3</netflow><multicast-if><enabled>1</enabled><rp-candidate>1"
            "</rp-candidate></multicast-if></interface><interface><name>wan</name><id>2</id></interface>"
            "</interface-list>";
        // Functions, record size and root name in one row must belong together, because they are
        // passed on as untyped pointers. binding_op() picks a row by a random index, so adding or
        // reordering rows changes what a given iteration does when it is replayed.
        std::vector<binding_kind> k = {
            {"alias_list", "alias-list", sizeof(Alias_List_Type), alias_list_init, alias_list_decode, alias_list_encode,
             alias_list_free, "/profile/alias-list", {}},
            {"alias", "alias", sizeof(Alias_Type), alias_init, alias_decode, alias_encode, alias_free,
             "/profile/alias-list/alias", {}},
            {"interface_list", "interface-list", sizeof(Interface_List_Type), interface_list_init, interface_list_decode,
             interface_list_encode, interface_list_free, "/profile/interface-list", {interfaces}},
            {"interface", "interface", sizeof(Interface_Type), interface_init, interface_decode, interface_encode, interface_free,
             "/profile/interface-list/interface", {"<interface><name>lan</name></interface>"}},
            {"policy_list", "policy-list", sizeof(Policy_List_Type), policy_list_init, policy_list_decode, policy_list_encode,
             policy_list_free, "/profile/policy-list", {}},
            {"ike_policy_list", "ike-policy-list", sizeof(Ike_Policy_List_Type), ike_policy_list_init, ike_policy_list_decode,
             ike_policy_list_encode, ike_policy_list_free, "/profile/ike-policy-list", {}},
            {"sslvpn_list", "sslvpn-list", sizeof(Sslvpn_List_Type), sslvpn_list_init, sslvpn_list_decode, sslvpn_list_encode,
             sslvpn_list_free, "/profile/sslvpn-list", {}},
            {"tftpConfigType", "tftp", sizeof(tftpConfigType), tftpConfigType_init, tftpConfigType_decode, tftpConfigType_encode,
             tftpConfigType_free, nullptr, {tftp}},
            {"dnsConfigType", "dns", sizeof(dnsConfigType), dnsConfigType_init, dnsConfigType_decode, dnsConfigType_encode,
             dnsConfigType_free, nullptr, {dns}},
            {"if_name_list", "if-name-list", sizeof(If_Name_List_Type), if_name_list_init, if_name_list_decode, if_name_list_encode,
             if_name_list_free, nullptr,
             {"<if-name-list><if-dev-name>eth0</if-dev-name><if-dev-name>eth1</if-dev-name></if-name-list>"}},
        };
        // The configurations' own sections are samples too.
        quiet_libxml quiet;
        for (const std::string &config : corpus_get().configs) {
            unique_doc doc(xmlReadMemory(config.data(), static_cast<int>(config.size()), nullptr, nullptr,
                                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                           &xmlFreeDoc);
            // A configuration that does not parse as XML adds no samples and is passed over.
            if (!doc) continue;
            xmlXPathContextPtr context = xmlXPathNewContext(doc.get());
            for (binding_kind &kind : k) {
                if (kind.xpath == nullptr || context == nullptr) continue;
                xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST kind.xpath, context);
                // An expression may match nothing, and libxml2 may then leave the node set null,
                // so the set is tested before its nodes are copied out as texts.
                if (found != nullptr && found->nodesetval != nullptr)
                    for (int i = 0; i < found->nodesetval->nodeNr; ++i)
                        kind.samples.push_back(dump(doc.get(), found->nodesetval->nodeTab[i]));
                xmlXPathFreeObject(found);
            }
            xmlXPathFreeContext(context);
        }
        // The closing bracket is part of the comparison, so an addition starting with <alias-list>
        // is not taken as a sample for alias. An addition whose root carries attributes does not
        // match either.
        for (const addition &a : corpus_get().additions)
            for (binding_kind &kind : k)
                if (a.xml.rfind("<" + std::string(kind.root) + ">", 0) == 0) kind.samples.push_back(a.xml);
        return k;
    }();
    return kinds;
}

// A zeroed, suitably aligned record of the driver's own.
class record_buffer {
public:
    // Rounds up to whole alignment units and adds one. With a unit of 16 bytes, a record of 40
    // bytes gets 3 units, or 48 bytes, and one of 48 gets 4. The vector zeroes them. Only the
    // record itself is owned here: what a decode allocates inside has to go through free_record()
    // before the buffer dies.
    explicit record_buffer(size_t size) : storage_(size / sizeof(std::max_align_t) + 1) {}
    void *get() { return storage_.data(); }

private:
    std::vector<std::max_align_t> storage_;
};

// ---- one scenario ------------------------------------------------------------------

class scenario {
public:
    // Resets the parts of P that reports print, so that they name this iteration alone, while the
    // counts of calls and failures run on over the whole process. Skipped input classes become
    // mutation limits here, once for the scenario.
    scenario(entropy &e, uint64_t iteration) : e_(e), doc_(nullptr, &xmlFreeDoc) {
        P.iteration = iteration;
        P.log.clear();
        P.current = "(start)";
        P.last_op = "start-up";
        // libxml2's process-wide state as a fresh process has it, so that an
        // iteration replays alone as it ran in the sequence.
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        xmlSetGenericErrorFunc(nullptr, nullptr);
        xmlResetLastError();
        limits_.cdata_split = !skipped("cdata-reencode");
        limits_.namespace_axis = !skipped("namespace-nodes");
    }

    // Every focus begins with a start-up and ends in teardown(). The loops also stop when the
    // entropy is exhausted, since byte_entropy gives nothing but zeros from then on and would
    // repeat the same choice. A mixed run takes 4 to 23 steps.
    void run(focus f) {
        switch (f) {
        case focus::startup:
            startup();
            for (int i = 0; i < 3 && !e_.exhausted(); ++i) read_op();
            break;
        case focus::calls:
            start_base(corpus_get().small_config);
            for (int i = 0; i < 64 && !e_.exhausted(); ++i) step();
            break;
        case focus::bindings:
            // The smallest document is enough here, as most records come from the samples; what
            // matters is that a session is open while they are converted.
            start_base("<profile/>");
            for (int i = 0; i < 64 && !e_.exhausted(); ++i) binding_op();
            break;
        case focus::mixed: {
            startup();
            uint32_t steps = 4 + e_.below(20);
            for (uint32_t i = 0; i < steps && !e_.exhausted(); ++i) step();
            break;
        }
        }
        teardown();
    }

private:
    // ---- documents ----

    // Saves the document, reads the file back and parses it; the parsed copy
    // is where the next XPaths and fragments come from.
    void snapshot() {
        // Everything from the previous snapshot is dropped first, so a failed save or parse leaves
        // no old tree to choose from. saved_ may still hold an older text after a failure, which
        // is why callers test saved_valid_ before comparing it. Element pointers obtained earlier
        // are invalid after this call.
        saved_valid_ = false;
        doc_.reset();
        elements_.clear();
        // Without a document or an open session there is nothing to save, and that is not a
        // failure.
        if (!loaded_ || !has_slot(open_session())) return;
        int sid = open_session();
        int r = lib("mgmtapi_save_file(" + n(sid) + ", TEMP/saved.xml, 0)",
                    [&] { return mgmtapi_save_file(sid, P.save_path.c_str(), 0); });
        if (r != 0) {
            fail("save", "the loaded document does not save (answer " + n(r) + ")");
            return;
        }
        if (!read_file(P.save_path, saved_)) {
            fail("save", "the saved file cannot be read");
            return;
        }
        quiet_libxml quiet;
        doc_.reset(xmlReadMemory(saved_.data(), static_cast<int>(saved_.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
        if (!doc_ || xmlDocGetRootElement(doc_.get()) == nullptr) {
            doc_.reset();
            // Separates two ways to fail: a text without any start tag means that an edit removed
            // the root, a text with one means that the library wrote XML that does not parse.
            if (!holds_element(saved_))
                fail("root", "the document lost its root element (after " + P.last_op + "): " + printable(saved_, 2000));
            else
                fail("reload", "the saved document does not load again (after " + P.last_op + "): " +
                                   printable(saved_, 2000));
            return;
        }
        saved_valid_ = true;
        collect_elements(doc_->children, elements_);
    }

    std::string root_name() const {
        xmlNodePtr root = doc_ ? xmlDocGetRootElement(doc_.get()) : nullptr;
        return root ? reinterpret_cast<const char *>(root->name) : "";
    }

    // The lowest open id the driver used; saves go through it.
    int open_session() const {
        // Also answers 0 when no session is open at all, so a caller that needs a slot must ask
        // has_slot() on the result. touched_ is ordered, so -1 is found before 3.
        if (has_slot(0)) return 0;
        for (int id : touched_)
            if (has_slot(id)) return id;
        return 0;
    }

    void after_close() {
        // The driver treats the document as shared by all sessions: it counts as loaded until the
        // last session is gone.
        if (sessions_in_use() == 0) loaded_ = false;
    }

    // ---- start-up ----

    const char *catalogue() {
        // One start in 20 passes no directory, one a directory that does not exist, and the other
        // 18 the real one. The pointers refer to literals or a global string, so they outlive the
        // call.
        uint32_t r = e_.below(20);
        return r == 0 ? nullptr : r == 1 ? "/nonexistent" : kCatalogueDir.c_str();
    }

    std::string start_text() {
        const corpus &c = corpus_get();
        const std::string &base = c.configs[e_.below(static_cast<uint32_t>(c.configs.size()))];
        return e_.chance(60) ? mutate_xml(e_, base, limits_) : base;
    }

    // A start-up call and the slot check after a refusal.
    int startup_call(int id, const std::string &what, const std::function<int()> &call, bool loads) {
        // The state before the call matters: a refused start-up on a session that was already open
        // may well leave it open, and only a slot that was free before is a failure. The id is
        // noted before the call, so teardown() finds it even when the start-up was refused. Pass
        // false for loads when a success brings no document of its own.
        bool had = has_slot(id);
        touched_.insert(id);
        int r = lib(what, call);
        if (r == 0 && loads) loaded_ = true;
        if (r != 0 && !had && has_slot(id))
            fail("failed-startup-slot", "a start-up that answered " + n(r) + " left session " + n(id) + " open");
        // A refusal may leave no session at all, in which case the document no longer counts as
        // loaded.
        if (r != 0) after_close();
        return r;
    }

    void start_base(const std::string &text) {
        int r = startup_call(0, "mgmtapi_init(0, " + q(text) + ", CATALOGUE)",
                             [&] { return mgmtapi_init(0, text.c_str(), kCatalogueDir.c_str()); }, true);
        // The text passed in here has not been mutated, so a refusal points to the library or the
        // set-up and is reported as a failure, unlike a refusal in startup().
        if (r != 0) fail("startup-base", "the unmutated configuration does not load");
        snapshot();
    }

    std::string country_spec() {
        const std::vector<std::string> &specs = corpus_get().country_specs;
        const std::string &base = specs[e_.below(static_cast<uint32_t>(specs.size()))];
        if (e_.chance(40)) return base;
        // The last argument allows any int as a channel. With the class wireless-channels skipped
        // it is false, and channels stay within 1 to 255.
        return mutate_country_spec(e_, base, !skipped("wireless-channels"));
    }

    void startup() {
        std::string text = start_text();
        // Draws the entry point: 0 to 4 pass the text itself, 5 and 6 a file, 7 and 8 a context
        // holding the text, and 9 a context together with a file.
        uint32_t form = e_.below(10);
        int r;
        if (form < 5) {
            const char *cat = catalogue();
            r = startup_call(0, "mgmtapi_init(0, " + q(text) + ", " + q(cat) + ")",
                             [&] { return mgmtapi_init(0, text.c_str(), cat); }, true);
        } else if (form < 7) {
            write_file(P.config_path, text);
            r = startup_call(0, "mgmtapi_init_file(0, TEMP/config.xml holding " + q(text) + ")",
                             [&] { return mgmtapi_init_file(0, P.config_path.c_str()); }, true);
        } else {
            // The context stores bare pointers into spec and text, so both strings must outlive
            // the call made below.
            std::string spec = country_spec();
            const bool with_spec = !e_.one_in(6);
            mgmtapi_ctx ctx{};
            ctx.session_id = 0;
            ctx.platform_text = e_.one_in(3) ? "zrn5" : nullptr;
            static const int limits[] = {0, -1, 1, 100, INT_MAX, INT_MIN};
            ctx.limit_1 = limits[e_.below(6)];
            ctx.limit_2 = limits[e_.below(6)];
            ctx.config_text = text.c_str();
            ctx.catalogue_dir = kCatalogueDir.c_str();
            ctx.country_spec = with_spec ? spec.c_str() : nullptr;
            ctx.os_release = e_.one_in(2) ? "12.5.4" : nullptr;
            std::string what = "{session 0, limits " + n(ctx.limit_1) + "/" + n(ctx.limit_2) + ", config " + q(text) +
                               ", country_spec " + (with_spec ? q(spec) : std::string("NULL")) + "}";
            if (form < 9) {
                r = startup_call(0, "mgmtapi_init_ctx(&" + what + ")", [&] { return mgmtapi_init_ctx(&ctx); },
                                 true);
            } else {
                write_file(P.config_path, text);
                r = startup_call(0, "mgmtapi_init_ctx_file(&" + what + ", TEMP/config.xml holding the config)",
                                 [&] { return mgmtapi_init_ctx_file(&ctx, P.config_path.c_str()); }, true);
            }
        }
        // Mutated configurations are often refused. The small one then takes their place, so that
        // the steps after the start-up still have a document to work on.
        if (r != 0 || !loaded_) {
            start_base(corpus_get().small_config);
            return;
        }
        snapshot();
    }

    void teardown() {
        // Session 0 last: the others leave first.
        std::vector<int> ids;
        for (int id : touched_)
            if (id != 0) ids.push_back(id);
        ids.push_back(0);
        // Closes only what holds a slot, so no unknown id is closed here and the skipped class
        // close-unknown is respected. Ids are noted before each start-up, so a session still
        // counted afterwards was not released by its close.
        for (int id : ids)
            if (has_slot(id)) lib("mgmtapi_close(" + n(id) + ")", [&] { return mgmtapi_close(id); });
        if (sessions_in_use() != 0)
            fail("teardown", std::to_string(sessions_in_use()) + " sessions still open after closing every one opened");
        loaded_ = false;
    }

    // ---- choices ----

    int pick_session() {
        // 0 to 71 give session 0, 72 to 83 another open session or 0 if there is none, and 84 to
        // 99 an id that probably has no slot. Probably, because closed ids may have been opened
        // again and 5, 99, 100 and -1 can also join in session_op(). Callers therefore ask
        // has_slot() themselves.
        uint32_t r = e_.below(100);
        if (r < 72) return 0;
        if (r < 84) {
            std::vector<int> open;
            for (int id : touched_)
                if (id != 0 && has_slot(id)) open.push_back(id);
            return open.empty() ? 0 : open[e_.below(static_cast<uint32_t>(open.size()))];
        }
        static const int bad[] = {5, 77, 99, 100, 1000, INT_MAX, -1, -2, INT_MIN};
        if (!closed_.empty() && e_.one_in(3)) {
            std::vector<int> closed(closed_.begin(), closed_.end());
            return closed[e_.below(static_cast<uint32_t>(closed.size()))];
        }
        return bad[e_.below(sizeof bad / sizeof *bad)];
    }

    // Covers the edges around a list of count children and the extremes of int. With 3 children
    // the fixed cases include 3, 4 and 5, and the default, drawn for 9 and 10, gives 1 to 4.
    // INT_MIN becomes -2 when its class is skipped.
    int pick_position(int count) {
        switch (e_.below(11)) {
        case 0: return -1;
        case 1: return 0;
        case 2: return 1;
        case 3: return count;
        case 4: return count + 1;
        case 5: return INT_MAX;
        case 6: return skipped("int-min-position") ? -2 : INT_MIN;
        case 7: return -2;
        case 8: return count + 2;
        default: return 1 + static_cast<int>(e_.below(static_cast<uint32_t>(count + 1)));
        }
    }

    // Draws up to three times and takes the first element that has child elements; the third draw
    // is taken as it is. The pointer is valid until the next snapshot(). Without a document it is
    // null, which path_of() and fragment_from() accept.
    xmlNodePtr pick_element() {
        if (elements_.empty()) return nullptr;
        // Lists and their entries more often than leaves.
        for (int tries = 0; tries < 3; ++tries) {
            xmlNodePtr node = elements_[e_.below(static_cast<uint32_t>(elements_.size()))];
            if (xmlFirstElementChild(node) != nullptr || tries == 2) return node;
        }
        return elements_.front();
    }

    // Climbs to the root and adds one step per level. For the second of two alias entries, named
    // web, the last step is either alias[name='web'] or alias[2].
    std::string path_of(xmlNodePtr node) {
        if (node == nullptr) return "/profile";
        std::string step;
        const char *name = reinterpret_cast<const char *>(node->name);
        // In XPath 1.0 a plain name matches elements without a namespace only, so an element that
        // has one is addressed by its local name.
        if (node->ns != nullptr)
            step = std::string("*[local-name()='") + name + "']";
        else
            step = name;
        xmlNodePtr parent = node->parent;
        if (parent == nullptr || parent->type != XML_ELEMENT_NODE) return "/" + step;
        std::string key = child_text(node, "name");
        // The name goes between single quotes, so one that contains a single quote would break the
        // expression and falls to the index instead.
        if (!key.empty() && key.find('\'') == std::string::npos && e_.chance(40)) {
            step += "[name='" + key + "']";
        } else {
            // Counts from 1, as XPath does, over siblings of the same name. Among several siblings
            // the index is needed to single out this node; an only one gets [1] half of the time,
            // just for variety.
            int index = 1, same = 0;
            for (xmlNodePtr c = parent->children; c != nullptr; c = c->next) {
                if (c->type != XML_ELEMENT_NODE || !xmlStrEqual(c->name, node->name)) continue;
                ++same;
                if (c == node) index = same;
            }
            if (same > 1 || e_.one_in(2)) step += "[" + std::to_string(index) + "]";
        }
        return path_of(parent) + "/" + step;
    }

    // 0 to 7 take a fixed XPath from the corpus, 8 to 39 a mutated path of the node and 40 to 99
    // its exact path. A fixed one on the namespace axis gives way to /profile when that class is
    // skipped.
    std::string xpath_for(xmlNodePtr node) {
        uint32_t r = e_.below(100);
        if (r < 8) {
            const std::vector<std::string> &fixed = corpus_get().xpaths;
            std::string x = fixed[e_.below(static_cast<uint32_t>(fixed.size()))];
            if (!limits_.namespace_axis && x.find("namespace::") != std::string::npos) x = "/profile";
            return x;
        }
        std::string x = path_of(node);
        return r < 40 ? mutate_xpath(e_, x, limits_) : x;
    }

    // The element's text, with a new name when it has one, maybe mutated.
    std::string fragment_from(xmlNodePtr node, bool rename) {
        if (node == nullptr) return "<x/>";
        // Works on a copy in a document of its own, so the new name does not alter the snapshot
        // that later checks compare with. xmlDocSetRootElement() hands the copied node to that
        // document, which frees it.
        unique_doc copy(xmlNewDoc(BAD_CAST "1.0"), &xmlFreeDoc);
        xmlNodePtr root = xmlDocCopyNode(node, copy.get(), 1);
        xmlDocSetRootElement(copy.get(), root);
        if (rename)
            for (xmlNodePtr c = root->children; c != nullptr; c = c->next)
                if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST "name")) {
                    // One of 100000 names, so that a copied list entry seldom clashes with an
                    // existing one. It contains no markup characters, so it can be set as content
                    // without escaping.
                    std::string fresh = "fz" + std::to_string(e_.below(100000));
                    xmlNodeSetContent(c, BAD_CAST fresh.c_str());
                }
        std::string text = dump(copy.get(), root);
        return e_.chance(45) ? mutate_xml(e_, text, limits_) : text;
    }

    std::string any_fragment() {
        const corpus &c = corpus_get();
        std::string base = c.additions[e_.below(static_cast<uint32_t>(c.additions.size()))].xml;
        return e_.chance(50) ? mutate_xml(e_, base, limits_) : base;
    }

    // ---- steps ----

    void step() {
        // The thresholds give the weights in percent: 40 edits, 8 validations, 2 from a file, 14
        // reads, 5 commits, 2 saves, 6 session changes, 18 binding calls, 3 records built by hand
        // and 2 wireless queries. Moving one changes what earlier iterations do when replayed.
        uint32_t r = e_.below(100);
        if (r < 40) edit_op();
        else if (r < 48) validate_op();
        else if (r < 50) validate_file_op();
        else if (r < 64) read_op();
        else if (r < 69) commit_op();
        else if (r < 71) save_op();
        else if (r < 77) session_op();
        else if (r < 95) binding_op();
        else if (r < 98) built_record_op();
        else wireless_op();
    }

    // edit_op() casts a random number below 9 to this type, so a new kind also needs a higher
    // bound there, and cases in its switches.
    enum edit_kind { ADD, ADD_DIRECT, UPDATE, UPDATE_DIRECT, UPDATE_ADD, INSERT, MOVE, DELETE, DELETE_DIRECT };

    void edit_op() {
        // Works in four parts: choose session, XPath and inputs; record what the checks compare
        // against; make the call; take a new snapshot and judge. A missing snapshot is taken
        // first, as otherwise there would be no element to choose.
        if (loaded_ && !saved_valid_) snapshot();
        const edit_kind kind = static_cast<edit_kind>(e_.below(9));
        const int sid = pick_session();
        xmlNodePtr node = pick_element();
        std::string xpath = xpath_for(node);
        std::string xml;
        int pos = -1, from = 1, to = 1;
        switch (kind) {
        case ADD:
        case ADD_DIRECT: {
            uint32_t r = e_.below(100);
            xmlNodePtr child = node ? xmlFirstElementChild(node) : nullptr;
            // Below 35 a renamed copy of the first child is added, like a new list entry. Without
            // a child the same numbers fall into the next branch, which takes a corpus addition
            // and often the parent that belongs to it. 60 to 79 add the element to itself, to
            // provoke the nesting that the write-target check looks for.
            if (r < 35 && child != nullptr) {
                xml = fragment_from(child, true);
            } else if (r < 60) {
                const addition &a = corpus_get().additions[e_.below(static_cast<uint32_t>(corpus_get().additions.size()))];
                if (e_.chance(60)) xpath = a.parent;
                xml = e_.chance(30) ? mutate_xml(e_, a.xml, limits_) : a.xml;
            } else if (r < 80) {
                xml = fragment_from(node, false);  // a section added to itself
            } else {
                xml = any_fragment();
            }
            pos = pick_position(node ? static_cast<int>(xmlChildElementCount(node)) : 0);
            break;
        }
        case UPDATE:
        case UPDATE_DIRECT:
        case UPDATE_ADD: {
            uint32_t r = e_.below(100);
            if (r < 65) xml = fragment_from(node, false);
            else if (r < 75 && node && node->parent && node->parent->type == XML_ELEMENT_NODE)
                xml = fragment_from(node->parent, false);
            else xml = any_fragment();
            // Points to a child that probably does not exist, so that the call has something to
            // add and not just to replace.
            if (kind == UPDATE_ADD && e_.chance(30)) xpath = path_of(node) + "/" + (e_.one_in(2) ? "x" : "name[9]");
            break;
        }
        case INSERT:
            xml = fragment_from(node, true);
            break;
        case MOVE: {
            int count = node ? static_cast<int>(xmlChildElementCount(node)) : 0;
            // Both positions are drawn independently around the same child count, so equal,
            // reversed and out-of-range pairs all occur.
            from = pick_position(count);
            to = pick_position(count);
            break;
        }
        case DELETE:
        case DELETE_DIRECT:
            break;
        }
        const char *x = e_.one_in(100) ? nullptr : xpath.c_str();
        const char *f = e_.one_in(100) ? nullptr : xml.c_str();
        // Everything from here to builtins_before has to be read before the call: the snapshot
        // after it replaces the saved text and the tree, and the call may change the slots.
        const bool had_slot = has_slot(sid);
        const bool bad_xpath = x != nullptr && !xpath_compiles(x);
        // The checks expect an edit to refuse an XPath of 2048 bytes or more; 2047 is still
        // accepted.
        const bool long_xpath = x != nullptr && std::strlen(x) > 2047;
        const std::string before = saved_valid_ ? saved_ : std::string();
        const bool before_valid = saved_valid_;
        const std::string root_before = root_name();
        const int nesting_before = doc_ ? nesting_count(doc_.get()) : 0;
        const std::vector<std::string> builtins_before = doc_ ? builtin_entries(doc_.get()) : std::vector<std::string>();

        int result = 0;
        const char *name = "";
        switch (kind) {
        case ADD:
            name = "mgmtapi_add";
            result = lib("mgmtapi_add(" + n(sid) + ", " + q(x) + ", " + q(f) + ", " + n(pos) + ")",
                         [&] { return mgmtapi_add(sid, x, f, pos); });
            break;
        case ADD_DIRECT:
            name = "mgmtapi_add_direct";
            result = lib("mgmtapi_add_direct(" + n(sid) + ", " + q(x) + ", " + q(f) + ", " + n(pos) + ")",
                         [&] { return mgmtapi_add_direct(sid, x, f, pos); });
            break;
        case UPDATE:
            name = "mgmtapi_update";
            result = lib("mgmtapi_update(" + n(sid) + ", " + q(x) + ", " + q(f) + ")",
                         [&] { return mgmtapi_update(sid, x, f); });
            break;
        case UPDATE_DIRECT:
            name = "mgmtapi_update_direct";
            result = lib("mgmtapi_update_direct(" + n(sid) + ", " + q(x) + ", " + q(f) + ")",
                         [&] { return mgmtapi_update_direct(sid, x, f); });
            break;
        case UPDATE_ADD:
            name = "mgmtapi_update_add";
            result = lib("mgmtapi_update_add(" + n(sid) + ", " + q(x) + ", " + q(f) + ")",
                         [&] { return mgmtapi_update_add(sid, x, f); });
            break;
        case INSERT:
            name = "mgmtapi_insert";
            result = lib("mgmtapi_insert(" + n(sid) + ", " + q(x) + ", " + q(f) + ")",
                         [&] { return mgmtapi_insert(sid, x, f); });
            break;
        case MOVE:
            name = "mgmtapi_move";
            result = lib("mgmtapi_move(" + n(sid) + ", " + q(x) + ", " + n(from) + ", " + n(to) + ")",
                         [&] { return mgmtapi_move(sid, x, from, to); });
            break;
        case DELETE:
            name = "mgmtapi_delete";
            result = lib("mgmtapi_delete(" + n(sid) + ", " + q(x) + ")", [&] { return mgmtapi_delete(sid, x); });
            break;
        case DELETE_DIRECT:
            name = "mgmtapi_delete_direct";
            result = lib("mgmtapi_delete_direct(" + n(sid) + ", " + q(x) + ")",
                         [&] { return mgmtapi_delete_direct(sid, x); });
            break;
        }
        // The error list is read before snapshot() saves, so it is the list the edit left and not
        // one from after the save.
        check_messages(sid);
        snapshot();

        // Longer than in the log, up to 4000 bytes per input, so that a failure can be understood
        // from its message.
        const std::string inputs = std::string(name) + " with XPath " + printable(x, 4000) +
                                   (kind == MOVE ? ", from " + n(from) + " to " + n(to)
                                                 : kind == DELETE || kind == DELETE_DIRECT
                                                       ? std::string()
                                                       : ", fragment " + printable(f, 4000) +
                                                             (kind == ADD || kind == ADD_DIRECT ? ", position " + n(pos)
                                                                                                : std::string()));
        // A move between equal, positive positions has nothing to do, and an answer of 0 is
        // accepted for it whatever the session or XPath. Such a move is exempt from the two checks
        // on these.
        const bool trivial_move = kind == MOVE && from == to && from > 0;
        // Needs a valid snapshot on both sides; otherwise two texts would be compared that do not
        // describe the state before and after this call.
        if (result != 0 && before_valid && saved_valid_ && saved_ != before)
            fail("refused-changed", inputs + " answered " + n(result) + " and changed the saved document");
        if (result == 0 && !had_slot && !trivial_move)
            fail("unknown-session", inputs + " answered 0 for session " + n(sid) + ", which has no slot");
        if (result == 0 && (bad_xpath || long_xpath) && !trivial_move)
            fail("xpath-refused", inputs + " answered 0 for " + (bad_xpath ? "a malformed" : "an over-long") +
                                      " XPath of " + std::to_string(std::strlen(x)) + " bytes");
        if (result == 0 && before_valid && saved_valid_ && root_name() != root_before)
            fail("root", inputs + " changed the root element from <" + root_before + "> to <" + root_name() + ">");
        // The direct variants are left out, so nesting that they create is not a failure.
        // Comparing with the count before the edit excuses pairs that were already there.
        const bool validated = kind == ADD || kind == UPDATE || kind == UPDATE_ADD || kind == INSERT;
        if (result == 0 && validated && doc_ && nesting_count(doc_.get()) > nesting_before)
            fail("write-target", inputs + " nested an element in one of its own name (or a profile below the root)");
        // A whole configuration given at exactly "/profile" is judged as a whole.
        const bool whole = kind == UPDATE && x != nullptr && std::strcmp(x, "/profile") == 0;
        // Covers plain update and delete; the direct variants may change built-in entries. An
        // update at exactly /profile is exempt because it replaces them all at once.
        if (result == 0 && (kind == UPDATE || kind == DELETE) && !whole && doc_ &&
            builtin_entries(doc_.get()) != builtins_before)
            fail("builtin-guard", inputs + " changed a built-in entry (a list entry with property 4)");
    }

    // Every error text of the session is valid UTF-8.
    void check_messages(int sid) {
        // The list remains with the library, so it is walked before mgmtapi_free_errs releases it.
        // The limit of 10000 entries ends the walk even if the links form a circle.
        const mgmt_err *list = lib("mgmtapi_get_errs(" + n(sid) + ")", [&] { return mgmtapi_get_errs(sid); });
        int count = 0;
        for (const mgmt_err *err = list; err != nullptr && count < 10000; err = err->next, ++count) {
            if (err->text != nullptr && !valid_utf8(err->text))
                fail("message-bytes", "error entry " + std::to_string(count) + " of session " + n(sid) +
                                          " is not valid UTF-8: " + printable(err->text, 400));
        }
        // The list is left in place at times, so that entries from several calls can pile up.
        if (e_.chance(70)) lib("mgmtapi_free_errs(" + n(sid) + ")", [&] { mgmtapi_free_errs(sid); return 0; });
    }

    void validate_op() {
        if (loaded_ && !saved_valid_) snapshot();
        const int sid = pick_session();
        xmlNodePtr node = pick_element();
        // Aims mostly at the parent of the element, because the fragment is usually a copy of that
        // element and belongs below it.
        std::string xpath = xpath_for(node && e_.chance(60) && node->parent && node->parent->type == XML_ELEMENT_NODE
                                          ? node->parent
                                          : node);
        std::string xml = e_.chance(70) ? fragment_from(node, true) : any_fragment();
        const char *f = e_.one_in(20) ? nullptr : xml.c_str();
        const bool had_slot = has_slot(sid);
        const std::string before = saved_;
        const bool before_valid = saved_valid_;
        int r = lib("mgmtapi_validate(" + n(sid) + ", " + q(xpath) + ", " + q(f) + ")",
                    [&] { return mgmtapi_validate(sid, xpath.c_str(), f); });
        check_messages(sid);
        snapshot();
        std::string inputs = "mgmtapi_validate with XPath " + printable(xpath, 4000) + ", fragment " + printable(f, 4000);
        // A refused validation must leave the document as it was. As in edit_op(), the comparison
        // needs a valid snapshot from before and after the call.
        if (r != 0 && before_valid && saved_valid_ && saved_ != before)
            fail("refused-changed", inputs + " answered " + n(r) + " and changed the saved document");
        if (r == 0 && !had_slot)
            fail("unknown-session", inputs + " answered 0 for session " + n(sid) + ", which has no slot");
    }

    void validate_file_op() {
        const int sid = pick_session();
        xmlNodePtr node = pick_element();
        std::string xpath = xpath_for(node && node->parent && node->parent->type == XML_ELEMENT_NODE ? node->parent : node);
        std::string xml = fragment_from(node, true);
        write_file(P.fragment_path, xml);
        // One time in eight the path leads to a file that does not exist. The answer is judged for
        // a session without a slot only, so a refusal is fine in itself.
        const bool missing = e_.one_in(8);
        const char *path = missing ? "/nonexistent/fragment.xml" : P.fragment_path.c_str();
        const bool had_slot = has_slot(sid);
        int r = lib("mgmtapi_validate_file(" + n(sid) + ", " + q(xpath) + ", " +
                        (missing ? std::string("\"/nonexistent/fragment.xml\"") : "TEMP/fragment.xml holding " + q(xml)) +
                        ")",
                    [&] { return mgmtapi_validate_file(sid, xpath.c_str(), path); });
        if (r == 0 && !had_slot)
            fail("unknown-session", "mgmtapi_validate_file answered 0 for session " + n(sid) + ", which has no slot");
    }

    void read_op() {
        const int sid = pick_session();
        const bool had_slot = has_slot(sid);
        std::string xpath = xpath_for(pick_element());
        const char *x = e_.one_in(50) ? nullptr : xpath.c_str();
        char *text = nullptr;
        // Set only by the three getters that answer for a session and must give nothing without a
        // slot. The defaults take no session, and the change log is not judged, so they leave it
        // null.
        const char *name = nullptr;
        switch (e_.below(10)) {
        case 0:
        case 1:
            name = "mgmtapi_get";
            text = lib("mgmtapi_get(" + n(sid) + ", " + q(x) + ")", [&] { return mgmtapi_get(sid, x); });
            break;
        case 2:
            name = "_mgmtapi_get";
            text = lib("_mgmtapi_get(" + n(sid) + ", " + q(x) + ")", [&] { return _mgmtapi_get(sid, x); });
            break;
        case 3:
            name = "_mgmtapi_get_direct";
            text = lib("_mgmtapi_get_direct(" + n(sid) + ", " + q(x) + ")", [&] { return _mgmtapi_get_direct(sid, x); });
            break;
        case 4:
            lib("mgmtapi_get_position(" + n(sid) + ", " + q(x) + ")", [&] { return mgmtapi_get_position(sid, x); });
            break;
        case 5: {
            static const int indexes[] = {-1, 0, 1, 2, 3, INT_MIN, INT_MAX};
            int index = indexes[e_.below(7)];
            lib("_get_policy_position(" + n(sid) + ", " + n(index) + ")",
                [&] { return _get_policy_position(sid, index); });
            break;
        }
        case 6:
            if (e_.one_in(2))
                text = lib("mgmtapi_get_default(" + q(x) + ")", [&] { return mgmtapi_get_default(x); });
            else
                text = lib("_mgmtapi_get_default(" + q(x) + ")", [&] { return _mgmtapi_get_default(x); });
            break;
        case 7:
            text = lib("_mgmtapi_get_change_log(" + n(sid) + ")", [&] { return _mgmtapi_get_change_log(sid); });
            break;
        case 8:
            lib("mgmtapi_getErrCnt(" + n(sid) + ")", [&] { return mgmtapi_getErrCnt(sid); });
            check_messages(sid);
            break;
        default:
            check_messages(sid);
            break;
        }
        if (name != nullptr && text != nullptr && !had_slot)
            fail("unknown-session", std::string(name) + " answered a text for session " + n(sid) +
                                        ", which has no slot (XPath " + printable(x, 4000) + ")");
        // Reached for calls that return no text as well, so mgmtapi_free has to accept null here.
        mgmtapi_free(text);
    }

    void commit_op() {
        const int sid = pick_session();
        lib("mgmtapi_commit(" + n(sid) + ")", [&] { return mgmtapi_commit(sid); });
        snapshot();
    }

    void save_op() {
        const int sid = open_session();
        switch (e_.below(4)) {
        case 0: {
            int r = lib("mgmtapi_save_file(" + n(sid) + ", TEMP/saved.xml.gz, 1)",
                        [&] { return mgmtapi_save_file(sid, P.save_gz_path.c_str(), 1); });
            // Parses the compressed file to prove that it is complete; xmlReadFile() unpacks it
            // while reading, which needs a libxml2 with zlib. A refusal is a failure only if the
            // plain save worked in the last snapshot.
            if (r == 0 && saved_valid_) {
                quiet_libxml quiet;
                unique_doc doc(xmlReadFile(P.save_gz_path.c_str(), nullptr,
                                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                               &xmlFreeDoc);
                if (!doc) fail("reload", "the compressed save does not load again");
            } else if (loaded_ && saved_valid_) {
                fail("save", "the loaded document does not save compressed (answer " + n(r) + ")");
            }
            break;
        }
        case 1: {
            // A save through a symbolic link replaces the link or the file it
            // names as a whole; it never rewrites that file in place.
            const std::string &link = P.link_path, &target = P.linked_path;
            // symlink() fails when the name exists, so a link left from an earlier round goes
            // first. The target starts with known content.
            unlink(link.c_str());
            write_file(target, "<kept/>");
            struct stat before, after;
            if (symlink(target.c_str(), link.c_str()) != 0 || stat(target.c_str(), &before) != 0) break;
            int r = lib("mgmtapi_save_file(" + n(sid) + ", TEMP/link.xml -> TEMP/linked.xml, 0)",
                        [&] { return mgmtapi_save_file(sid, link.c_str(), 0); });
            std::string content;
            // A failure needs the same inode with other content. If the save replaced the link,
            // the target still reads <kept/>; if it put a new file in the target's place, the
            // inode differs. Both are accepted.
            if (r == 0 && stat(target.c_str(), &after) == 0 && after.st_ino == before.st_ino &&
                read_file(target, content) && content != "<kept/>")
                fail("save-in-place", "a save through a symbolic link rewrote the file it names in place");
            unlink(link.c_str());
            unlink(target.c_str());
            break;
        }
        case 2:
            lib("mgmtapi_save_file(" + n(sid) + ", \"/nonexistent/dir/saved.xml\", 0)",
                [&] { return mgmtapi_save_file(sid, "/nonexistent/dir/saved.xml", 0); });
            break;
        default:
            lib("mgmtapi_save_file(" + n(sid) + ", NULL, 0)", [&] { return mgmtapi_save_file(sid, nullptr, 0); });
            break;
        }
    }

    void session_op() {
        // Ids that further sessions try to join with. Whether the library accepts each of them is
        // not judged, but a refused one must not leave a slot behind.
        static const int joinable[] = {1, 2, 3, 5, 7, 42, 99, 100, 250, -1};
        switch (e_.below(8)) {
        case 0:
        case 1: {  // another session joins
            int id = joinable[e_.below(sizeof joinable / sizeof *joinable)];
            const char *cat = catalogue();
            std::string text = start_text();
            // Two times in three no text is passed, so the session joins whatever document is
            // already loaded.
            const char *t = e_.one_in(3) ? text.c_str() : nullptr;
            startup_call(id, "mgmtapi_init(" + n(id) + ", " + q(t) + ", " + q(cat) + ")",
                         [&] { return mgmtapi_init(id, t, cat); }, id == 0 && t != nullptr);
            break;
        }
        case 2: {  // an open session closes
            std::vector<int> open;
            for (int id : touched_)
                if (has_slot(id)) open.push_back(id);
            if (open.empty()) break;
            int id = open[e_.below(static_cast<uint32_t>(open.size()))];
            lib("mgmtapi_close(" + n(id) + ")", [&] { return mgmtapi_close(id); });
            closed_.insert(id);
            after_close();
            break;
        }
        case 3: {  // an id without a slot closes
            // Tested before anything is drawn, so skipping this class shifts the choices that
            // follow. This is why the replay line names the skipped classes.
            if (skipped("close-unknown")) break;
            int id = pick_session();
            if (has_slot(id)) {
                // Twice: the second close has no slot.
                lib("mgmtapi_close(" + n(id) + ")", [&] { return mgmtapi_close(id); });
                closed_.insert(id);
                after_close();
            }
            lib("mgmtapi_close(" + n(id) + ")", [&] { return mgmtapi_close(id); });
            after_close();
            break;
        }
        case 4: {  // the configuration is replaced while sessions stay open
            std::string text = start_text();
            startup_call(0, "mgmtapi_init(0, " + q(text) + ", CATALOGUE)",
                         [&] { return mgmtapi_init(0, text.c_str(), kCatalogueDir.c_str()); }, true);
            break;
        }
        case 5: {
            std::string text = start_text();
            write_file(P.config_path, text);
            int id = e_.one_in(3) ? joinable[e_.below(sizeof joinable / sizeof *joinable)] : 0;
            startup_call(id, "mgmtapi_init_file(" + n(id) + ", TEMP/config.xml holding " + q(text) + ")",
                         [&] { return mgmtapi_init_file(id, P.config_path.c_str()); }, true);
            break;
        }
        case 6:
            // Fills the table in one out of eight draws, as it costs many calls.
            if (e_.one_in(8)) fill_session_table();
            break;
        default: {  // everything closes, and a new start
            std::vector<int> ids(touched_.begin(), touched_.end());
            for (int id : ids)
                if (has_slot(id)) {
                    lib("mgmtapi_close(" + n(id) + ")", [&] { return mgmtapi_close(id); });
                    closed_.insert(id);
                }
            after_close();
            break;
        }
        }
        // Whatever was closed above, the scenario goes on with a loaded document and an open
        // session.
        if (!loaded_ || !has_slot(open_session())) {
            // The next calls need a document.
            start_base(corpus_get().small_config);
            return;
        }
        snapshot();
    }

    // One session more than the table holds is refused.
    void fill_session_table() {
        // Tries MAX_SESSIONS + 1 new ids starting at 1000, so at least one has to find the table
        // full, and each refused one must leave no slot. Only the sessions opened here are closed
        // again; the ones open before stay.
        std::vector<int> opened;
        for (int id = 1000; id < 1000 + MAX_SESSIONS + 1; ++id) {
            bool had = has_slot(id);
            touched_.insert(id);
            int r = lib("mgmtapi_init(" + n(id) + ", NULL, CATALOGUE)",
                        [&] { return mgmtapi_init(id, nullptr, kCatalogueDir.c_str()); });
            if (r == 0 && !had) opened.push_back(id);
            if (r != 0 && !had && has_slot(id))
                fail("failed-startup-slot", "a refused start-up left session " + n(id) + " open");
        }
        for (int id : opened) {
            lib("mgmtapi_close(" + n(id) + ")", [&] { return mgmtapi_close(id); });
            closed_.insert(id);
        }
    }

    void wireless_op() {
        const int sid = pick_session();
        // Modes from -1 to 13. The library stores an allocated array in channels; if it stores
        // nothing the pointer stays null and is passed on like that.
        int mode = static_cast<int>(e_.below(15)) - 1;
        int *channels = nullptr;
        int r = lib("get_wireless_channel_set(" + n(sid) + ", " + n(mode) + ", &channels)",
                    [&] { return get_wireless_channel_set(sid, mode, &channels); });
        (void)r;
        mgmtapi_free(channels);
    }

    // ---- typed bindings ----

    size_t binding_errors() { return binding_context()->errors.size(); }

    // Whether a record the engine added since `from` says a required element
    // was missing: such a record is incomplete, and the writer may refuse it.
    bool missing_noted(size_t from) {
        const std::vector<binding::error_record> &errors = binding_context()->errors;
        if (from > errors.size()) from = 0;
        for (size_t i = from; i < errors.size(); ++i)
            if (errors[i].status == MGMT_BIND_MISSING_REQUIRED) return true;
        return false;
    }

    // Encodes `record`; answers the status and the text.
    int encode(const binding_kind &kind, const void *record, std::string &text) {
        // The text comes from the library's allocator and is copied before it is released. A null
        // pointer or a length of 0 or less gives an empty text, so callers look at the status and
        // not at the text.
        char *xml = nullptr;
        int length = 0;
        int r = lib("_mgmtapi_c2xml(" + std::string(kind.base) + "_encode, " + q(kind.root) + ", record, &xml, &length)",
                    [&] { return _mgmtapi_c2xml(kind.encode, kind.root, record, &xml, &length); });
        text = xml != nullptr ? std::string(xml, static_cast<size_t>(length > 0 ? length : 0)) : std::string();
        mgmtapi_free(xml);
        return r;
    }

    int decode(const binding_kind &kind, const std::string &text, void *record) {
        // The record must be zeroed and at least kind.size bytes long. free_record() is due
        // afterwards even when the decode is refused, since callers release it in both cases.
        return lib("_mgmtapi_xml2c(" + std::string(kind.base) + "_decode, " + kind.base + "_init, " + q(kind.root) + ", " + q(text) +
                       ", " + std::to_string(text.size()) + ", record)",
                   [&] {
                       return _mgmtapi_xml2c(kind.decode, kind.init, kind.root, text.c_str(),
                                             static_cast<int>(text.size()), record);
                   });
    }

    void free_record(const binding_kind &kind, void *record) {
        lib(std::string("_mgmtapi_free_cobj(") + kind.base + "_free, record)",
            [&] { return _mgmtapi_free_cobj(kind.free_fn, record); });
    }

    // A text written by the engine reads back to a record that writes the
    // same text.
    void check_reads_back(const binding_kind &kind, const std::string &written, const std::string &origin,
                          const char *cls = "roundtrip") {
        // Compares texts, not records, since records contain pointers that differ each time. The
        // written text is decoded into a new record and encoded again, and the second text must
        // equal the first byte for byte.
        record_buffer again(kind.size);
        int r = decode(kind, written, again.get());
        if (r != 0) {
            fail(cls, std::string(kind.root) + ": the encoding " + printable(written, 4000) +
                                  " does not decode (" + n(r) + "); it came from " + origin);
        } else {
            std::string second;
            int w = encode(kind, again.get(), second);
            if (w != 0 || second != written)
                fail(cls, std::string(kind.root) + ": decoding the encoding " + printable(written, 4000) +
                                      " and encoding again gives " + (w != 0 ? "status " + n(w) : printable(second, 4000)) +
                                      "; it came from " + origin);
        }
        free_record(kind, again.get());
    }

    void binding_op() {
        std::vector<binding_kind> &kinds = binding_kinds();
        const binding_kind &kind = kinds[e_.below(static_cast<uint32_t>(kinds.size()))];
        std::string text;
        // Sometimes takes the section from the last snapshot, with the effects of earlier edits in
        // it. When nothing is found the text stays empty and a sample is used.
        if (kind.xpath != nullptr && doc_ && e_.chance(30)) {
            // The section as the document holds it now.
            xmlXPathContextPtr context = xmlXPathNewContext(doc_.get());
            quiet_libxml quiet;
            xmlXPathObjectPtr found = context ? xmlXPathEvalExpression(BAD_CAST kind.xpath, context) : nullptr;
            if (found != nullptr && found->nodesetval != nullptr && found->nodesetval->nodeNr > 0)
                text = dump(doc_.get(), found->nodesetval->nodeTab[e_.below(static_cast<uint32_t>(found->nodesetval->nodeNr))]);
            xmlXPathFreeObject(found);
            xmlXPathFreeContext(context);
        }
        if (text.empty() && !kind.samples.empty())
            text = kind.samples[e_.below(static_cast<uint32_t>(kind.samples.size()))];
        if (e_.chance(70)) text = mutate_xml(e_, text, limits_);

        record_buffer record(kind.size);
        const size_t errors_before = binding_errors();
        int r;
        size_t length = text.size();
        if (e_.chance(20)) {
            const int sid = pick_session();
            r = lib("_mgmtapi_xml2c_4validate(" + n(sid) + ", " + kind.base + "_decode, " + kind.base + "_init, " + q(kind.root) + ", " +
                        q(text) + ", record)",
                    [&] {
                        return _mgmtapi_xml2c_4validate(sid, kind.decode, kind.init, kind.root, text.c_str(),
                                                        record.get());
                    });
            // This entry point receives no length and stops at the first zero byte, so a mutated
            // text counts up to there only. An empty one is not compared further down.
            length = std::strlen(text.c_str());
        } else {
            // One time in ten a shorter length is announced. The copy ends exactly there, so a
            // read beyond the announced length leaves the buffer instead of finding the rest of
            // the text.
            if (e_.one_in(10)) length = e_.below(static_cast<uint32_t>(text.size() + 1));
            std::string cut = text.substr(0, length);  // ends at the length given
            const bool other_root = e_.one_in(12);
            const char *root = other_root ? "alias" : kind.root;
            r = lib("_mgmtapi_xml2c(" + std::string(kind.base) + "_decode, " + kind.base + "_init, " + q(root) + ", " + q(cut) + ", " +
                        std::to_string(length) + ", record)",
                    [&] {
                        return _mgmtapi_xml2c(kind.decode, kind.init, root, cut.c_str(), static_cast<int>(length),
                                              record.get());
                    });
            // A length of 0 switches off the encode and round-trip checks below.
            if (other_root) length = 0;  // a record read under another name is not compared
            text = cut;
        }
        if (r == MGMT_BIND_NO_CONTEXT && sessions_in_use() > 0)
            fail("binding-context", std::string(kind.root) + ": decoding answered -22 (no context) while a session is open");
        if (r == 0 && length > 0) {
            // What decodes encodes: a missing required member fails the
            // decode itself, never leaves a note on a decode that succeeds.
            // Each bridge call reports only its own records: read the
            // decode's before the encode replaces them.
            if (missing_noted(errors_before))
                fail("reencode", std::string(kind.root) + ": " + printable(text, 4000) +
                                     " decodes with a required member missing");
            std::string written;
            int w = encode(kind, record.get(), written);
            if (w != 0) {
                // An invalid parameter from a text with CDATA gets a class of its own, so this one
                // case can be skipped while other records that fail to encode still count.
                fail(w == MGMT_BIND_INVALID_PARAMETER && text.find("CDATA") != std::string::npos ? "cdata-reencode"
                                                                                                 : "reencode",
                     std::string(kind.root) + ": " + printable(text, 4000) + " decodes but does not encode (" + n(w) + ")");
            } else if (w == 0) {
                check_reads_back(kind, written, "decoding " + printable(text, 4000));
            }
        }
        // Runs after a refused decode as well, since the record may already hold allocated
        // members.
        free_record(kind, record.get());
    }

    // Texts set by hand are either refused by the writer or read back as
    // written.
    void built_record_op() {
        const binding_kind *kind = nullptr;
        for (const binding_kind &k : binding_kinds())
            if (std::strcmp(k.root, "if-name-list") == 0) kind = &k;
        if (kind == nullptr) return;
        record_buffer record(kind->size);
        if (lib("_mgmtapi_new_cobj(if_name_list_init, record)", [&] { return _mgmtapi_new_cobj(kind->init, record.get()); }) != 0)
            return;
        auto *list = static_cast<If_Name_List_Type *>(record.get());
        // Covers what an XML writer has to escape, split or refuse: markup characters, the end
        // mark of CDATA, bytes that are no valid UTF-8, a control character, empty and blank
        // texts, line ends, quotes and printf directives.
        static const char *const texts[] = {"eth0", "a<b&c>", "x]]>y", "\xff", "\x01", "\xc3\xa9", "", " ", "eth0\n",
                                            "\xed\xa0\x80", "\"'", "a\rb", "%s%n"};
        std::string values;
        for (uint32_t i = 1 + e_.below(3); i > 0; --i) {
            std::string value = texts[e_.below(sizeof texts / sizeof *texts)];
            if (e_.one_in(3)) value = mutate_xml(e_, value, limits_);
            // With CDATA splitting switched off, a value containing ]]> is written as ordinary
            // text instead.
            bool cdata = e_.one_in(3) && (limits_.cdata_split || value.find("]]>") == std::string::npos);
            // Item and text come from the library's allocator because they become part of the
            // record, which free_record() hands back to the library as a whole.
            auto *item = static_cast<mgmt_text *>(lib("_mgmtapi_mem_alloc(sizeof(mgmt_text))",
                                                      [&] { return static_cast<void *>(_mgmtapi_mem_alloc(sizeof(mgmt_text))); }));
            auto *copy = static_cast<char *>(lib("_mgmtapi_mem_alloc(" + std::to_string(value.size() + 1) + ")",
                                                 [&] { return _mgmtapi_mem_alloc(value.size() + 1); }));
            if (item == nullptr || copy == nullptr) return;
            std::memcpy(copy, value.c_str(), value.size() + 1);
            item->text = copy;
            item->cdata = cdata ? 1 : 0;
            values += (values.empty() ? "" : ", ") + printable(value) + (cdata ? " (CDATA)" : "");
            lib("_mgmtapi_append_cobj(if_name_list_append, &list, item)",
                [&] { return _mgmtapi_append_cobj(if_name_list_append, &list->_elemList, item); });
        }
        std::string written;
        // A refusal by the encoder is a valid outcome for these texts. Only when it accepts them
        // does the result have to survive the round trip.
        if (encode(*kind, record.get(), written) == 0)
            check_reads_back(*kind, written, "a record built with the texts " + values, "built-roundtrip");
        free_record(*kind, record.get());
    }

    entropy &e_;
    mutation_limits limits_;
    // True after a start-up that brought a document, until no session is left or teardown() runs.
    bool loaded_ = false;
    // Every id given to a start-up, accepted or not. It does not shrink, so teardown() can rely on
    // it.
    std::set<int> touched_;
    // Ids closed in this scenario. They are not removed when opened again, so being in here does
    // not mean that the slot is free.
    std::set<int> closed_;
    std::string saved_;
    // Whether saved_, doc_ and elements_ come from a successful last snapshot.
    bool saved_valid_ = false;
    unique_doc doc_;
    // Points into doc_, so both are replaced together in snapshot().
    std::vector<xmlNodePtr> elements_;
};

}  // namespace

// Adds a fixed step to the state and mixes a copy of it with shifts and multiplications, all
// modulo 2 to the 64th. The sequence depends on the starting state alone, which makes an iteration
// repeatable; as the step is odd, the state runs through all values before one recurs.
uint64_t generator_entropy::next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Takes up to four bytes, the first one highest: 01 02 03 04 05 gives 0x01020304 and leaves 05,
// and a rest of 01 02 gives 0x0102. At the end of the input it answers 0 for good.
uint64_t byte_entropy::next() {
    uint64_t v = 0;
    for (int i = 0; i < 4 && at_ < size_; ++i) v = (v << 8) | data_[at_++];
    return v;
}

bool byte_entropy::raw_text(std::string &out) {
    // The lowest bit of the first byte decides whether a text follows. An even byte is consumed,
    // the answer is false and out is unchanged.
    if (at_ >= size_ || (data_[at_] & 1) == 0) {
        if (at_ < size_) ++at_;
        return false;
    }
    ++at_;
    size_t length = 0;
    // Two bytes, high one first, give the length, cut to what is left. 01 00 03 61 62 63 64 gives
    // abc and leaves 64; 01 ff ff 61 62 gives ab.
    for (int i = 0; i < 2 && at_ < size_; ++i) length = (length << 8) | data_[at_++];
    length = std::min(length, size_ - at_);
    out.assign(reinterpret_cast<const char *>(data_ + at_), length);
    at_ += length;
    return true;
}

const std::vector<std::string> &known_classes() { return kKnownClasses; }

options options_from_environment() {
    options opts;
    // Unset, empty and 0 all mean off; any other text means on.
    auto set = [](const char *name) {
        const char *v = std::getenv(name);
        return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
    };
    opts.verbose = set("MGMTAPI_FUZZ_VERBOSE");
    // The level is the number in the same variable. A value that is no number switches the option
    // on with level 0.
    if (opts.verbose) opts.verbose_level = std::atoi(std::getenv("MGMTAPI_FUZZ_VERBOSE"));
    opts.keep_going = set("MGMTAPI_FUZZ_KEEP_GOING");
    if (opts.keep_going) opts.keep_going_level = std::atoi(std::getenv("MGMTAPI_FUZZ_KEEP_GOING"));
    if (const char *skip = std::getenv("MGMTAPI_FUZZ_SKIP")) {
        std::string list = skip;
        size_t start = 0;
        // Splits at commas and drops empty items: save,,reload gives two classes. The test allows
        // start to equal the size, which happens after a trailing comma and yields one last empty
        // item. Blanks are not trimmed.
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!item.empty()) opts.skip.insert(item);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return opts;
}

void setup(const options &opts) {
    P.opts = opts;
    // An unknown name is only reported and the run goes on, so a misspelt class skips nothing.
    for (const std::string &cls : opts.skip)
        if (std::find(kKnownClasses.begin(), kKnownClasses.end(), cls) == kKnownClasses.end())
            say("mgmtapi fuzz: unknown class in MGMTAPI_FUZZ_SKIP: " + cls + "\n");
    const char *tmp = std::getenv("TMPDIR");
    // mkdtemp() replaces the six X in place, so pattern holds the name of the new directory
    // afterwards.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mgmtapi-fuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    P.temp_dir = pattern;
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink() adds no terminating zero, hence the explicit length. If it fails, the default
    // program name remains in the replay line.
    if (len > 0) P.program.assign(self, static_cast<size_t>(len));
    P.save_path = P.temp_dir + "/saved.xml";
    P.save_gz_path = P.temp_dir + "/saved.xml.gz";
    P.config_path = P.temp_dir + "/config.xml";
    P.fragment_path = P.temp_dir + "/fragment.xml";
    P.defaults_path = P.temp_dir + "/defaults.xml";
    P.capture_path = P.temp_dir + "/streams";
    P.link_path = P.temp_dir + "/link.xml";
    P.linked_path = P.temp_dir + "/linked.xml";
    // Written before its location is given to the library below.
    write_file(P.defaults_path, corpus_get().small_config);

    // Settings inherited from the caller's environment would make a replay behave differently, so
    // the schema directory is fixed and the two validation variables are cleared.
    setenv("SCHEMA_LOCATION", kSchemaDir.c_str(), 1);
    unsetenv("SKIP_VALIDATION");
    unsetenv("SHOW_VALIDATION_TIMES");
    platform_set_location(LOCATION_CATALOGUE_FILE, (kCatalogueDir + "/error-message-en.def").c_str());
    platform_set_location(LOCATION_DEFAULTS_FILE, P.defaults_path.c_str());
    platform_set_location(LOCATION_TEMP_DIR, P.temp_dir.c_str());

    std::fflush(stdout);
    std::fflush(stderr);
    // The copies are taken before the first redirection, as capture_end() restores the streams
    // from them. The capture file is opened to append because descriptors 1 and 2 both write to it
    // and because run_scenario() truncates it.
    P.saved_out = dup(1);
    P.saved_err = dup(2);
    P.capture = open(P.capture_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (P.saved_out < 0 || P.saved_err < 0 || P.capture < 0) {
        std::perror("mgmtapi fuzz: streams");
        std::exit(2);
    }
    // Needed when stderr is captured: a report printed just before the abort would otherwise stay
    // in a file that nobody sees.
    if (opts.capture_stderr) signal(SIGABRT, on_abort);
    if (opts.time_limit_seconds > 0) signal(SIGALRM, on_alarm);
    binding_kinds();  // built before the first scenario, outside any call
}

void run_scenario(entropy &e, focus f, uint64_t iteration) {
    ++P.iterations;
    // The limit covers the whole scenario and not a single call; on_alarm() names the call that
    // was running when it ran out.
    if (P.opts.time_limit_seconds > 0) alarm(P.opts.time_limit_seconds);
    {
        // The inner block destroys the scenario, and with it the parsed document, while the alarm
        // is still set.
        scenario s(e, iteration);
        s.run(f);
    }
    if (P.opts.time_limit_seconds > 0) alarm(0);
    P.log.clear();
    P.current.clear();
    // The captured streams never grow without bound (they are opened to
    // append, so the next write starts at the new end).
    if (P.captured > (1 << 20) && ftruncate(P.capture, 0) == 0) P.captured = 0;
}

int finish() {
    // The sentence that every check passed appears only if nothing was counted, not even a skipped
    // class. The status is 1 only for failures that were not skipped.
    std::string summary = "mgmtapi fuzz: " + std::to_string(P.iterations) + " iterations, " +
                          std::to_string(P.calls) + " calls";
    if (P.failures.empty()) {
        summary += ", every check passed\n";
    } else {
        summary += "; failed checks:";
        for (const auto &f : P.failures)
            summary += " " + f.first + "=" + std::to_string(f.second) + (skipped(f.first.c_str()) ? " (skipped)" : "");
        summary += "\n";
    }
    say(summary);
    remove_files();
    return P.failed ? 1 : 0;
}

}  // namespace fuzz
