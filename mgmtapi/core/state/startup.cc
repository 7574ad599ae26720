#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/core/state/startup.h"

#include "mgmtapi/core/read/name_index.h"
#include "mgmtapi/core/write/edit_journal.h"

#include "mgmtapi/core/state/session.h"

#include "mgmtapi/core/state/library.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "mgmtapi/bindings/engine/core_face.h"
#include "mgmtapi/core/write/change_log.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/write/schema_validation.h"
#include "mgmtapi/core/sections/startup_sections.h"
#include "mgmtapi/core/support/file_io.h"
#include "mgmtapi/core/support/wireless_channels.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/platform/library_platform.h"

namespace {

// A refused start-up: the slot closes, its reasons stay readable.
int fail_startup(int session_id) {
    mgmt_session *s = session_slot(session_id);
    mgmt_err_list kept;
    if (s != nullptr) {
        kept = s->errors;
        s->errors = mgmt_err_list{};
    }
    session_close(session_id);
    if (kept.head != nullptr) {
        mgmt_err_list &list = session_orphan_errors(session_id);
        err_list_free(list);
        static_cast<mgmt_err_list &>(list) = kept;
    }
    return -1;
}

// What to do when no schema was found: every directory that was tried and
// the two ways of naming the right one.
void report_schema_remedy(int session_id) {
    if (const char *variable = schema_location_variable()) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL,
                        "SCHEMA_LOCATION names '%s', which holds no usable XSD file: point it at the schema directory "
                        "(`pkg-config --variable=schemadir mgmtapi`) or unset it",
                        variable);
        return;
    }
    if (!library().stored_schema_location.empty()) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL,
                        "mgmtapi_set_schema_location named '%s', which holds no usable XSD file: give it the schema "
                        "directory (`pkg-config --variable=schemadir mgmtapi`)",
                        library().stored_schema_location.c_str());
        return;
    }
    mgmt_err_printf(session_id, MGMT_ERR_GENERAL,
                    "No usable XSD file in '%s' nor in the installed schema directory '%s': set SCHEMA_LOCATION "
                    "or call mgmtapi_set_schema_location with the directory that holds them (`pkg-config "
                    "--variable=schemadir mgmtapi` for an installed library)",
                    platform_location(LOCATION_SCHEMA_DIR), platform_installed_schema_dir());
}

void record_session_limit(int session_id) {
    mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "exceeded maximum allowed session number: %d",
                    MAX_SESSIONS);
}

// A loaded configuration with the start-up sections it lacks and the log of
// their adds, both made before they take the place of the library's: a
// failure on the way leaves the previous document, log and indexes as they
// were.
struct loaded_configuration {
    unique_doc document, log;
};

// False when an allocation failed on the way (a section may be missing).
bool add_startup_sections(loaded_configuration &loaded) {
    xmlDocPtr doc = loaded.document.get();
    loaded.log.reset(change_log_new(doc));
    if (!loaded.log) return false;
    const unsigned long failures = libxml_memory_failures();
    for (const startup_section &row : startup_section_rows()) {
        if (!xpath_select(doc, row.xpath).empty()) continue;
        std::string xpath = row.xpath;
        size_t cut = xpath.rfind('/');
        std::string parent_xpath = xpath.substr(0, cut);
        std::string name = xpath.substr(cut + 1);
        xpath_select parent(doc, parent_xpath.c_str());
        if (parent.empty()) continue;

        xmlNodePtr element = nullptr;
        if (row.element != nullptr) {
            element = xml_fragment_root_copy(row.element, doc).release();
        } else {
            element = xmlNewDocNode(doc, nullptr, BAD_CAST name.c_str(), nullptr);
        }
        if (element == nullptr) return false;
        xmlAddChild(parent[0], element);

        log_command command;
        command.action = "add";
        command.xpath = row.xpath;
        command.data_node = element;
        command.position = -1;
        if (partial_update_log_command(loaded.log.get(), command) != 0) return false;
    }
    return libxml_memory_failures() == failures;
}

// The loaded configuration and its log take the place of the library's;
// nothing here can fail. The old log goes first: its waiting copies of the
// old document are not wanted any more.
void install(loaded_configuration &loaded) {
    change_log_replace(loaded.log.release());
    config_document_replace(loaded.document.release());
}

void report_startup_sections_failure(int session_id) {
    mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Out of memory: the start-up sections could not be added");
}

// Copies the configuration file to a private file created exclusively with
// owner-only permissions, parses the copy and removes it; `stamp` is the
// stored configuration's stamp as the file was read.
xmlDocPtr parse_private_copy(int session_id, const char *path, int *stamp) {
    std::string content;
    if (!read_whole_file(session_id, path, content)) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Failed to read xml file");
        return nullptr;
    }
    const char *folder = platform_location(LOCATION_TEMP_DIR);
    std::string copy = std::string(folder) + "/" + std::to_string(static_cast<long>(session_id)) + "_config.xml.XXXXXX";
    const file_operations &ops = file_ops();
    int fd = ops.mkstemp(copy.data());
    if (fd < 0) {
        const int cause = errno;
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "failed to open config xml file");
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL,
                        "The private copy of the configuration cannot be created in the folder '%s' (MGMTAPI_TEMP_DIR; "
                        "/tmp when it is not set): %s",
                        folder, std::strerror(cause));
        return nullptr;
    }
    bool written = file_write_all(fd, content.data(), content.size());
    int cause = errno;
    std::string().swap(content);  // not held while the copy is parsed
    if (ops.close(fd) != 0 && written) {
        written = false;
        cause = errno;
    }
    if (!written) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Failed to write local config xml file");
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL,
                        "The private copy of the configuration cannot be written in the folder '%s' (MGMTAPI_TEMP_DIR; "
                        "/tmp when it is not set): %s",
                        folder, std::strerror(cause));
        unlink(copy.c_str());
        return nullptr;
    }
    *stamp = config_stamp(session_id);
    xml_parse_failure failure;
    unique_doc doc;
    {
        // The copy is closed once it is read: a failed close of a file only
        // read loses nothing of what the parse took.
        const libxml_io_report_filter closed(
            [](const xmlError *error, const void *) {
                const char *call = error->str1;
                return call != nullptr && (std::strcmp(call, "xzclose()") == 0 || std::strcmp(call, "gzclose()") == 0 ||
                                           std::strcmp(call, "fclose()") == 0 || std::strcmp(call, "close()") == 0);
            },
            nullptr);
        doc = xml_refuse_entities(xml_parse_file(copy.c_str(), XML_PARSE_NOBLANKS, &failure), &failure);
    }
    unlink(copy.c_str());
    if (!doc && !parse_memory_reported(session_id, failure, "the configuration file"))
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "failed to parse config xml file: %s", failure.reason().c_str());
    return doc.release();
}

int copy_context(const mgmtapi_ctx *ctx) {
    int index = session_slot_acquire(ctx->session_id);
    if (index < 0) {
        record_session_limit(ctx->session_id);
        mgmt_err_catalog(ctx->session_id, MSG_TOO_MANY_SESSIONS);
        return -1;
    }
    mgmt_session &s = library().sessions[static_cast<size_t>(index)];
    if (ctx->platform_text != nullptr) {
        s.platform_text = ctx->platform_text;
        platform_notify_start(0, ctx->platform_text);
        s.platform_tag = platform_query_answer(3, nullptr);
    }
    if (ctx->limit_1 > 0) s.limit_1 = ctx->limit_1;
    if (ctx->limit_2 > 0) s.limit_2 = ctx->limit_2;
    engine::context_ensure();
    if (ctx->country_spec != nullptr) {
        country_spec_free(s.country);
        s.country = country_spec_parse(ctx->session_id, ctx->country_spec);
    }
    interface_modules_load(ctx->session_id, ctx->interface_modules, &s.interface_modules);
    s.os_release = ctx->os_release ? std::optional<std::string>(ctx->os_release) : std::nullopt;
    s.reserved_texts[0] = ctx->reserved_text_1 ? ctx->reserved_text_1 : "";
    s.reserved_texts[1] = ctx->reserved_text_2 ? ctx->reserved_text_2 : "";
    s.platform_list.clear();
    if (ctx->platform_param != nullptr) s.platform_list = platform_list_texts(ctx->platform_param);
    return 0;
}

}  // namespace

namespace {

// A source that did not parse: missing or unreadable (with the system's
// reason), empty, or malformed.
conversion_source_failure::kind_t source_kind(const char *path, int *error) {
    errno = 0;
    std::FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        *error = path != nullptr ? errno : EINVAL;
        return conversion_source_failure::unreadable;
    }
    const bool at_end = std::fgetc(file) == EOF;
    const bool unreadable = at_end && std::ferror(file);
    *error = unreadable ? errno : 0;
    std::fclose(file);
    if (unreadable) return conversion_source_failure::unreadable;
    return at_end ? conversion_source_failure::empty : conversion_source_failure::malformed;
}

}  // namespace

int conversion_session_open(int session_id, const char *source_path, conversion_source_failure *why) {
    libxml_report_scope reports(session_id);
    session_orphan_errors_drop(session_id);
    conversion_source_failure local;
    conversion_source_failure &failure = why != nullptr ? *why : local;
    failure = conversion_source_failure{};
    unique_doc doc = xml_parse_file(source_path, 0, &failure.parse);
    if (!doc && parse_memory_reported(session_id, failure.parse, "the source file")) {
        failure.kind = conversion_source_failure::no_memory;
        return -1;
    }
    if (!doc) {
        failure.kind = source_kind(source_path, &failure.error);
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Can't find the source file %s (or it is not well-formed at %s)",
                        nz(source_path), failure.parse.where().c_str());
        return -1;
    }
    doc = xml_refuse_entities(std::move(doc), &failure.parse);
    if (!doc) {
        failure.kind = conversion_source_failure::entities;
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to convert %s: %s", nz(source_path),
                        failure.parse.reason().c_str());
        return -1;
    }
    int index = session_slot_acquire(session_id);
    if (index < 0) {
        failure.kind = conversion_source_failure::no_slot;
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Exceeded maximum allowed session number.");
        return -1;
    }
    engine::context_ensure();
    config_document_replace(doc.release());
    library().sessions[static_cast<size_t>(index)].conversion = 1;
    return 0;
}

int conversion_session_save(int session_id, conversion_request *request, std::string *cause, bool *in_place) {
    libxml_report_scope reports(session_id);
    if (in_place != nullptr) *in_place = false;
    if (request == nullptr || request->destination_path == nullptr || config_document() == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "No converted configuration to save");
        if (cause != nullptr) *cause = "there is no converted configuration";
        return -1;
    }
    return config_save_atomic(session_id, config_document(), request->destination_path, 0, cause, in_place);
}

int conversion_session_close(int session_id, conversion_request *) { return session_close(session_id); }

void conversion_session_step_done() {
    if (engine::context_valid()) engine::context_renew();
}

bool session_any_open() {
    for (const mgmt_session &s : library().sessions)
        if (s.id != -1) return true;
    return false;
}


namespace {

// The part of a start-up after its slot is taken: the schemas, the start-up
// sections, the catalogue, the new document in place.
template <typename Refuse>
int session_load(int session_id, int index, const char *catalogue_dir, loaded_configuration &loaded, Refuse refuse) {
    engine::context_ensure();
    if (!schema_registry_init(session_id)) {
        report_schema_remedy(session_id);
        return refuse();
    }
    if (loaded.document && !add_startup_sections(loaded)) {
        report_startup_sections_failure(session_id);
        return refuse();
    }
    mgmt_session &s = library().sessions[static_cast<size_t>(index)];
    if (catalogue_dir != nullptr) {
        std::string path = std::string(catalogue_dir) + "/error-message-en.def";
        error_catalogue_load(path.c_str(), s.catalogue);
    }
    // A new document starts a new log; a session joining the loaded one
    // keeps the commands the others have not committed yet.
    if (loaded.document)
        install(loaded);
    else if (change_log_document() == nullptr)
        change_log_reset();

    if (s.platform_tag && model_is_virtual(s.platform_tag->c_str()) && s.limit_2 != 0 &&
        s.limit_1 > s.limit_2)
        s.limit_1 = s.limit_2;
    return 0;
}

}  // namespace

int session_start(int session_id, const char *config_text, const char *catalogue_dir) {
    libxml_report_scope reports(session_id);
    session_orphan_errors_drop(session_id);
    if (session_id == -1) {
        mgmt_err_printf(session_id, MGMT_ERR_ARGUMENT, "Session id -1 is not valid");
        return -1;
    }
    loaded_configuration loaded;
    if (session_id == 0 && config_text != nullptr) {
        // libxml2 takes the length of a text in memory as an int.
        if (strnlen(config_text, static_cast<size_t>(INT_MAX) + 1) > static_cast<size_t>(INT_MAX)) {
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL,
                            "Unable to load buffer: the configuration text is longer than %d bytes, the most that "
                            "can be parsed from memory (start from its file with mgmtapi_init_file)",
                            INT_MAX);
            return -1;
        }
        xml_parse_failure failure;
        loaded.document = xml_parse_configuration(config_text, config_document(), &failure);
        if (!loaded.document) {
            if (!parse_memory_reported(session_id, failure, "the configuration"))
                mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to load buffer: %s", failure.reason().c_str());
            return -1;
        }
    }
    const bool joined = session_slot(session_id) != nullptr;
    int index = session_slot_acquire(session_id);
    if (index < 0) {
        record_session_limit(session_id);
        return -1;
    }
    // A refusal leaves the library as it was: an open session stays open
    // with what it had, a slot this call took closes.
    auto refuse = [&] { return joined ? -1 : fail_startup(session_id); };
    // So does an exception on the way (a C++ allocation that failed).
    try {
        return session_load(session_id, index, catalogue_dir, loaded, refuse);
    } catch (...) {
        if (!joined) fail_startup(session_id);
        throw;
    }
}


int session_start_file(int session_id, const char *path) {
    libxml_report_scope reports(session_id);
    session_orphan_errors_drop(session_id);
    const bool joined = session_slot(session_id) != nullptr;
    int index = session_slot_acquire(session_id);
    if (index < 0) {
        record_session_limit(session_id);
        mgmt_err_catalog(session_id, MSG_TOO_MANY_SESSIONS);
        return -1;
    }
    // As for a text: a refusal leaves the library as it was.
    auto refuse = [&] {
        if (!joined) return fail_startup(session_id);
        config_unlock();
        return -1;
    };
    if (!schema_registry_init(session_id)) {
        report_schema_remedy(session_id);
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "mgmtapi schema files initialization failed");
        return refuse();
    }
    engine::context_ensure();
    config_lock();
    int stamp = 0;
    loaded_configuration loaded;
    loaded.document.reset(parse_private_copy(session_id, path, &stamp));
    if (!loaded.document) return refuse();
    if (!add_startup_sections(loaded)) {
        report_startup_sections_failure(session_id);
        return refuse();
    }
    // Loaded into a copy first: a session that stays open after a refusal
    // keeps the catalogue it had.
    message_catalogue catalogue = library().sessions[static_cast<size_t>(index)].catalogue;
    if (error_catalogue_load(platform_location(LOCATION_CATALOGUE_FILE), catalogue) != 0 &&
        error_catalogue_load(platform_installed_catalogue(), catalogue) != 0) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "failed to load resource file %s",
                        platform_location(LOCATION_CATALOGUE_FILE));
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL,
                        "No message catalogue at '%s' nor at the installed '%s': set MGMTAPI_CATALOGUE_FILE to the "
                        "catalogue file (error-message-en.def in `pkg-config --variable=cataloguedir mgmtapi`)",
                        platform_location(LOCATION_CATALOGUE_FILE), platform_installed_catalogue());
        return refuse();
    }
    library().sessions[static_cast<size_t>(index)].catalogue = std::move(catalogue);
    library().saved_stamp = stamp;
    install(loaded);
    return 0;
}

int session_start_ctx(const mgmtapi_ctx *ctx) {
    if (ctx == nullptr) {
        // Calls without a session report to session 0.
        mgmt_err_printf(0, MGMT_ERR_ARGUMENT, "Argument %s is NULL", "ctx");
        return -1;
    }
    session_orphan_errors_drop(ctx->session_id);
    bool joined = session_slot(ctx->session_id) != nullptr;
    if (copy_context(ctx) != 0) return -1;
    int result = session_start(ctx->session_id, ctx->config_text, ctx->catalogue_dir);
    if (result == 0) return 0;
    mgmt_err_printf(ctx->session_id, MGMT_ERR_GENERAL, "mgmtapi_init Failed");
    // The slot this call took goes with the refusal; its reasons stay.
    return joined ? result : fail_startup(ctx->session_id);
}

int session_start_ctx_file(const mgmtapi_ctx *ctx, const char *path) {
    if (ctx == nullptr || path == nullptr) {
        mgmt_err_printf(ctx ? ctx->session_id : 0, MGMT_ERR_ARGUMENT, "Argument %s is NULL", ctx ? "path" : "ctx");
        return -1;
    }
    session_orphan_errors_drop(ctx->session_id);
    const bool joined = session_slot(ctx->session_id) != nullptr;
    if (copy_context(ctx) != 0) session_close(ctx->session_id);
    const int result = session_start_file(ctx->session_id, path);
    // The slot this call took goes with the refusal; its reasons stay.
    return result == 0 || joined ? result : fail_startup(ctx->session_id);
}

int session_close(int session_id) {
    mgmt_session *s = session_slot(session_id);
    // An id without a slot owns nothing: closing it changes nothing.
    if (s == nullptr) return 0;
    session_slot_release(*s);
    if (sessions_in_use() == 0) {
        // Records of the typed access live until the last session goes.
        engine::context_release();
        config_document_replace(nullptr);
        change_log_discard();
        platform_notify_close(0);
        schema_registry_free();
        xpath_context_release();
        defaults_release();
    }
    config_unlock();
    return 0;
}
