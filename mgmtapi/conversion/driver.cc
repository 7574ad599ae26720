// The conversion of a stored configuration to a later release: the file
// is opened in a session of its own, every release step after its release
// and up to the target runs in release order, then the final step, and the
// result is written to a new file.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/services/policy_queries.h"

namespace conversion {

namespace {

// The releases of the chain, in the order their steps run.
const char *const kChain[] = {
    "11.4.1",  "11.6.0",  "11.7.0",   "11.7.2",   "11.7.3",   "11.8.0",   "11.8.3",   "11.9.0",   "11.9.3",
    "11.9.4",  "11.9.5",  "11.10.1",  "11.10.5",  "11.10.7",  "11.11.0",  "11.11.1",  "11.11.2",  "11.11.4",
    "11.12",   "11.12.1", "11.12.2",  "12.0.0",   "12.0.1",   "12.1.0",   "12.1.1",   "12.2.0",   "12.2.1",
    "12.3.0",  "12.4.0",  "12.4.1",   "12.5.0",   "12.5.2",   "12.5.3",   "12.5.4",   "12.5.5",   "12.5.10",
    "12.6.2",  "12.7.0",  "12.8.0",   "12.8.1",   "12.8.2",   "12.9.0",   "12.10.0",  "12.10.3",  "12.11.0",
    "12.11.3", "12.11.9", "12.12.0",  "12.13.0",  "2026.2.0", "2026.2.1", "2026.3.2", "2026.4.0", "2026.5.0",
};
constexpr size_t kRows = sizeof kChain / sizeof kChain[0];

struct steps {
    step rows[kRows] = {};
    step final = nullptr;
};

steps &registered() {
    static steps kept;
    return kept;
}

// A release version text: decimal numbers joined by single dots.
bool release_text(const std::string &text) {
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) continue;
        if (text[i] != '.' || text[i + 1] == '.') return false;
    }
    return true;
}

// The text without the blanks a file's layout may put around it.
std::string trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A row runs for a release after the file's and up to the target.
bool due(const char *release, const char *source, const char *target) {
    return compare_versions(release, source) > 0 && compare_versions(release, target) <= 0;
}

// The chain, the final step and the save; the current result.
int run(int session, conversion_request *request, const std::string &source, const std::string &target,
        const kit::conversion_reports &reports) {
    if (int written = set_config_for_version(session, target.c_str()); written == -1) {
        kit::conversion_error(request, "The target release " + kit::message_text(target) +
                                           " could not be written into /profile/for-version.");
        return -1;
    }
    kit::conversion_info(request, "Converting configuration from version " + kit::message_text(source) + " to " +
                                      kit::message_text(target) + ".");
    const steps &chain = registered();
    for (size_t i = 0; i < kRows; ++i) {
        if (!due(kChain[i], source.c_str(), target.c_str()) || chain.rows[i] == nullptr) continue;
        const char *before = request->error_text;
        const int result = chain.rows[i](session, request, source.c_str());
        kit::conversion_step_done();
        if (result == 0) continue;
        // A step that stopped half-way leaves a configuration that is not
        // converted: it is never saved as if it were, and the caller learns
        // which release failed when the step said nothing (a text an earlier
        // step left is kept above it).
        if (request->error_text == before)
            kit::conversion_error_line(request, std::string("The conversion step of release ") + kChain[i] + " failed" +
                                                    (result != -1 ? " (" + std::to_string(result) + ")." : "."));
        return -1;
    }
    if (chain.final != nullptr) {
        const char *before = request->error_text;
        const int result = chain.final(session, request, source.c_str());
        kit::conversion_step_done();
        if (result != 0) {
            if (request->error_text == before)
                kit::conversion_error_line(request, "The final conversion step failed" +
                                                        (result != -1 ? " (" + std::to_string(result) + ")." : "."));
            return -1;
        }
    }
    if (request->model != nullptr && request->model[0] != '\0' && !model_known(request->model))
        kit::conversion_info_line(request, "No model table knows the model " + kit::message_text(request->model) +
                                               "; the model-dependent rules took their defaults.");
    // Under a failed allocation a read may have answered nothing for what
    // exists, and a step taken that for an absence: such a result is not
    // the conversion of the file, and is never saved as if it were.
    if (reports.allocation_failed()) {
        kit::conversion_error(request, "Conversion failed due to memory allocation failure.");
        return -1;
    }
    std::string cause;
    bool in_place = false;
    if (request->destination_path != nullptr && kit::conversion_save(session, request, &cause, &in_place) != 0) {
        const std::string file = kit::message_text(request->destination_path);
        kit::conversion_error(request, in_place ? "The converted configuration was written to " + file +
                                                      ", but its folder could not be synced to disk: " + cause + "."
                                                : "The converted configuration could not be written to " + file +
                                                      ": " + cause + ".");
        return -1;
    }
    return 0;
}

int convert(int session, conversion_request *request) {
    const kit::conversion_reports reports(session);
    if (request->source_path == nullptr || request->target_version == nullptr) {
        kit::conversion_error(request, "Invalid input parameters.\n");
        return -1;
    }
    // The conversion replaces the one configuration document: a session
    // open under any id, this one's too, would lose its edits.
    if (kit::session_open()) {
        kit::conversion_error(request, "The configuration cannot be converted while another session is open.");
        return -1;
    }
    kit::conversion_session opened(session, request);
    if (std::string reason; opened.open(request->source_path, &reason) != 0) {
        kit::conversion_error(request, reason);
        return -1;
    }
    int result = -1;
    std::optional<std::string> source = kit::get_direct(session, kit::built_xpath(std::string("/profile/for-version/text()")));
    if (source) *source = trimmed(*source);
    std::optional<std::string> target;
    const std::vector<std::string> versions = kit::snapshot_texts(kit::built_xpath(std::string("/profile/for-version")));
    if (!source || source->empty()) {
        kit::conversion_error(request, "Unable to get the configuration version from " +
                                           kit::message_text(request->source_path) + ".");
    } else if (versions.size() != 1) {
        // Which of them the file was written for is not known.
        std::string texts;
        for (const std::string &text : versions) texts += (texts.empty() ? "" : ", ") + kit::message_text(text);
        kit::conversion_error(request, "The configuration " + kit::message_text(request->source_path) + " names " +
                                           std::to_string(versions.size()) + " versions (" + texts +
                                           "); /profile/for-version is one element.");
    } else if (!release_text(version_add_patch(source->c_str()).value_or(""))) {
        // Taken as a target is: a build suffix is no fault.
        kit::conversion_error(request, "The configuration version " + kit::message_text(*source) + " of " +
                                           kit::message_text(request->source_path) + " is not a release version.");
    } else if (!(target = version_add_patch(request->target_version))) {
        kit::conversion_error(request, "Conversion failed due to memory allocation failure.");
    } else if (!release_text(*target)) {
        kit::conversion_error(request, "The target release " + kit::message_text(request->target_version) +
                                           " is not a release version.");
    } else if (compare_versions(source->c_str(), target->c_str()) >= 0 ||
               compare_versions("11.4.1", target->c_str()) > 0) {
        kit::conversion_info(request, "No conversion required from version " + kit::message_text(*source) + " to " +
                                          kit::message_text(*target) + ".");
        result = 1;
    } else {
        result = run(session, request, *source, *target, reports);
    }
    return result;
}

}  // namespace

std::vector<const char *> due_releases(const char *source, const char *target) {
    std::vector<const char *> out;
    for (const char *release : kChain)
        if (due(release, source, target)) out.push_back(release);
    return out;
}

bool register_step(const char *release, step run) {
    if (release == nullptr || run == nullptr) return false;
    steps &chain = registered();
    for (size_t i = 0; i < kRows; ++i)
        if (std::strcmp(kChain[i], release) == 0) {
            if (chain.rows[i] != nullptr) return false;
            chain.rows[i] = run;
            return true;
        }
    return false;
}

std::vector<const char *> releases_without_step() {
    std::vector<const char *> out;
    const steps &chain = registered();
    for (size_t i = 0; i < kRows; ++i)
        if (chain.rows[i] == nullptr) out.push_back(kChain[i]);
    if (chain.final == nullptr) out.push_back("final");
    return out;
}

bool register_final_step(step run) {
    steps &chain = registered();
    if (run == nullptr || chain.final != nullptr) return false;
    chain.final = run;
    return true;
}

int set_config_for_version(int session, const char *release) {
    if (release == nullptr) return -1;
    std::optional<std::string> xml = kit::element_text("for-version", release);
    if (!xml) return -1;
    return kit::update_convert(session, "/profile/for-version", *xml);
}

}  // namespace conversion

int mgmtapi_conversion_main(int session_id, conversion_request *request) {
    return kit::guarded_entry<int>(session_id, -1, [&] {
        if (request == nullptr) return -1;
        // Every refusal leaves a text: this one, made before anything else,
        // when the refusal's own could not be stored (no memory).
        static const char kUnrecorded[] = "The conversion failed; its reason could not be recorded.";
        std::unique_ptr<char, void (*)(void *)> fallback(static_cast<char *>(std::malloc(sizeof kUnrecorded)),
                                                         std::free);
        if (fallback) std::memcpy(fallback.get(), kUnrecorded, sizeof kUnrecorded);
        // However the conversion is left, the texts it stored are the caller's.
        struct handed_over {
            ~handed_over() {
                // Nothing to forget when its record could not even be made.
                try {
                    kit::conversion_texts_handed_over();
                } catch (const std::bad_alloc &) {
                }
            }
        } texts;
        int result = -1;
        std::exception_ptr thrown;
        try {
            result = conversion::convert(session_id, request);
        } catch (const std::bad_alloc &) {
            // Its session is closed by then; what is left is its reason.
            thrown = std::current_exception();
            try {
                kit::conversion_error(request, "Conversion failed due to memory allocation failure.");
            } catch (const std::bad_alloc &) {
            }
        } catch (...) {
            thrown = std::current_exception();
        }
        if (result == -1 && request->error_text == nullptr) request->error_text = fallback.release();
        // The entry's guard notes the failure in the session's list.
        if (thrown) std::rethrow_exception(thrown);
        return result;
    });
}
