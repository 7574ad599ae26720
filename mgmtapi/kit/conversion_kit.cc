// The conversion surface of the kit: the conversion session and the texts
// the conversion hands back in its request.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/state/startup.h"
#include "mgmtapi/kit/kit_caches.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/mgmtapi.h"

namespace kit {

namespace {

// The texts this library stored in a request during the running call: only
// those are released when a later text replaces them.
struct conversion_kept {
    // Addresses of texts made by store(). They serve as keys for comparison and are not read
    // through, so a pointer the caller replaced on its own does no harm by staying here.
    std::unordered_set<const void *> texts;
    // Counters by name; a name not yet seen starts at zero.
    std::unordered_map<std::string, long long> numbers;
};

std::unordered_set<const void *> &stored_texts() { return kept<conversion_kept>().texts; }

std::unordered_map<std::string, long long> &counters() { return kept<conversion_kept>().numbers; }

// Puts a malloc'd copy of `text` in the field and records it as the library's own. The copy is
// complete before the earlier text goes, so a failed allocation leaves the request as it was.
void store(char *&field, const std::string &text) {
    std::unique_ptr<char, void (*)(void *)> copy(static_cast<char *>(std::malloc(text.size() + 1)), std::free);
    if (!copy) return;  // the earlier text stays
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    // Known as the library's before it is handed over (the insert may throw).
    stored_texts().insert(copy.get());
    // The erase succeeds for a text that store() made; a text the caller put there is replaced
    // without being freed.
    if (field != nullptr && stored_texts().erase(field) != 0) std::free(field);
    field = copy.release();
}

}  // namespace

// Notes the count of libxml2's failed allocations at the start; allocation_failed() compares
// against it, so a failure at any point since construction shows.
conversion_reports::conversion_reports(int session)
    : scope_(std::make_unique<libxml_report_scope>(session)), failures_(libxml_memory_failures()) {}
conversion_reports::~conversion_reports() = default;
bool conversion_reports::allocation_failed() const { return libxml_memory_failures() != failures_; }

// Opens the session and, on failure, words the cause into `reason`. A null `reason` still gets the
// -1, and on success the text is left untouched.
int conversion_open(int session, const char *source_path, std::string *reason) {
    conversion_source_failure why;
    if (conversion_session_open(session, source_path, &why) == 0) return 0;
    if (reason == nullptr) return -1;
    const std::string file = message_text(source_path != nullptr ? source_path : "");
    std::string &text = *reason;
    switch (why.kind) {
    case conversion_source_failure::unreadable:
        text = "Can't find the source file " + file + "\n";
        // A file that does not exist is covered by the first sentence; other errors, such as a
        // refused permission, add the system's own text.
        if (why.error != 0 && why.error != ENOENT) text += "The source file " + file + " cannot be read: " + std::strerror(why.error) + ".";
        break;
    case conversion_source_failure::empty: text = "The source file " + file + " is empty."; break;
    case conversion_source_failure::malformed:
        text = "The source file " + file + " is not well-formed at " + why.parse.where() + ".";
        break;
    case conversion_source_failure::entities:
        text = "The source file " + file + " cannot be converted: " + why.parse.reason() + ".";
        break;
    case conversion_source_failure::no_slot: text = "Exceeded maximum allowed session number."; break;
    case conversion_source_failure::no_memory: text = "Conversion failed due to memory allocation failure."; break;
    }
    return -1;
}
int conversion_save(int session, conversion_request *request, std::string *cause, bool *in_place) {
    return conversion_session_save(session, request, cause, in_place);
}
int conversion_close(int session, conversion_request *request) { return conversion_session_close(session, request); }

int conversion_session::open(const char *source_path, std::string *reason) {
    const int opened = conversion_open(session_, source_path, reason);
    // Remembered so that the destructor closes the session just when this object opened it.
    open_ = opened == 0;
    return opened;
}
conversion_session::~conversion_session() {
    // The slot is given back first, so a failure past it leaves no session open.
    if (open_) ::guarded_callback([&] { conversion_session_close(session_, request_); });
}
void conversion_step_done() { conversion_session_step_done(); }
bool session_open() { return session_any_open(); }

void conversion_error(conversion_request *request, const std::string &text) {
    if (request != nullptr) store(request->error_text, text);
}

// Keeps the first error: a text already in the request, even an empty one, wins over this one.
void conversion_error_if_none(conversion_request *request, const std::string &text) {
    if (request != nullptr && request->error_text == nullptr) store(request->error_text, text);
}

void conversion_info(conversion_request *request, const std::string &text) {
    if (request != nullptr) store(request->info_text, text);
}

namespace {

// Joins lines with a single newline: "a" and then "b" give "a\nb", while "a\n" and "b" give the
// same. The old text is copied first because store() may free it.
void append_line(char *&field, const std::string &line) {
    std::string text = field != nullptr ? field : "";
    if (!text.empty() && text.back() != '\n') text += '\n';
    store(field, text + line);
}

}  // namespace

void conversion_info_line(conversion_request *request, const std::string &line) {
    if (request != nullptr) append_line(request->info_text, line);
}

void conversion_error_line(conversion_request *request, const std::string &line) {
    if (request != nullptr) append_line(request->error_text, line);
}

// From here the texts belong to the caller, so their addresses are forgotten and a later call will
// not free them. The counters start over as well.
void conversion_texts_handed_over() {
    stored_texts().clear();
    counters().clear();
}

// The first call for a name answers 1, the next 2, until the texts are handed over.
long long conversion_next(const std::string &counter) { return ++counters()[counter]; }

// Copies the contents of the matches, so the result stays valid when the document changes. A node
// without content gives an empty string, which keeps the result in step with the selection; an
// unbuilt XPath gives an empty list.
std::vector<std::string> snapshot_texts(const built_xpath &xpath) {
    std::vector<std::string> out;
    if (!xpath) return out;
    selection nodes(document(), *xpath);
    out.reserve(static_cast<size_t>(nodes.size()));
    for (int i = 0; i < nodes.size(); ++i) {
        xmlChar *value = xmlNodeGetContent(nodes[i]);
        out.emplace_back(value != nullptr ? reinterpret_cast<const char *>(value) : "");
        xmlFree(value);
    }
    return out;
}

}  // namespace kit
