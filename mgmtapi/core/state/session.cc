/*
 * Maps session ids to a fixed set of slots in the library state and answers questions about a
 * session through that mapping. A look-up tries the id last found, then the map; an accessor given
 * an id without a slot answers a neutral value instead of failing. Errors go to the slot's list,
 * or to a bounded list kept aside when the id has none. The shared configuration document is
 * swapped here too, and whole files are read into memory, with failures reported under the
 * session's id.
 */
#include "mgmtapi/core/state/session.h"

#include "mgmtapi/core/read/name_index.h"
#include "mgmtapi/core/write/edit_journal.h"

#include "mgmtapi/core/state/library.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "mgmtapi/core/write/change_log.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/write/schema_validation.h"
#include "mgmtapi/core/sections/startup_sections.h"
#include "mgmtapi/core/support/wireless_channels.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/platform/library_platform.h"

namespace {

// Entries of ids without a slot: the reasons of a refused start-up, or of a
// call on a session that is not open. Bounded in ids and in entries.
enum { ORPHAN_IDS_MAX = 128, ORPHAN_ENTRIES_MAX = 64 };

// Takes the id out of both the map and the age order; erasing the map entry frees its errors
// through owned_err_list. The order holds an id once, as orphan_list_of adds it just when the map
// lacks it, so the loop may stop at the first match.
void orphan_free(int session_id) {
    library_state &lib = library();
    auto found = lib.orphan_errors.find(session_id);
    if (found == lib.orphan_errors.end()) return;
    lib.orphan_errors.erase(found);
    for (auto it = lib.orphan_order.begin(); it != lib.orphan_order.end(); ++it)
        if (*it == session_id) {
            lib.orphan_order.erase(it);
            break;
        }
}

mgmt_err_list &orphan_list_of(int session_id) {
    library_state &lib = library();
    auto found = lib.orphan_errors.find(session_id);
    if (found != lib.orphan_errors.end()) return found->second;
    // Age counts from an id's first error, not its last. With 128 ids kept, a 129th evicts the
    // front one, which ends references to that id's list; the others stay valid, since map nodes
    // do not move.
    if (lib.orphan_order.size() >= ORPHAN_IDS_MAX) orphan_free(lib.orphan_order.front());
    lib.orphan_order.push_back(session_id);
    return lib.orphan_errors[session_id];
}

const char *const default_platform_tag = "zrn5";


void slot_initialise(mgmt_session &s, int session_id) {
    // A plain overwrite that frees nothing: what the slot owned must already be gone, as after
    // session_slot_release.
    s = mgmt_session{};
    s.id = session_id;
    platform_notify_start(0, nullptr);
    s.platform_tag = platform_query_answer(3, nullptr).value_or(default_platform_tag);
}

}  // namespace

void session_slot_release(mgmt_session &s) {
    library_state &lib = library();
    lib.recent_id = lib.recent_slot = -1;
    // Needs s.id, which the final reset wipes; the frees also come before it, while the pointers
    // are still there.
    lib.slot_of.erase(s.id);
    country_spec_free(s.country);
    if (s.candidate_document != nullptr) xmlFreeDoc(s.candidate_document);
    err_list_free(s.errors);
    s = mgmt_session{};
}

namespace {

[[gnu::noinline]] int slot_looked_up(library_state &lib, int session_id) {
    auto found = lib.slot_of.find(session_id);
    if (found == lib.slot_of.end()) return -1;
    lib.recent_id = session_id;
    lib.recent_slot = found->second;
    return found->second;
}

// The id last found answers without the map: a call asks its slot many
// times over.
inline int slot_index_of(library_state &lib, int session_id) {
    if (session_id == -1) return -1;
    if (lib.recent_id == session_id) return lib.recent_slot;
    return slot_looked_up(lib, session_id);
}

inline mgmt_session *slot_of_id(int session_id) {
    library_state &lib = library();
    const int index = slot_index_of(lib, session_id);
    return index < 0 ? nullptr : &lib.sessions[static_cast<size_t>(index)];
}

}  // namespace

int session_slot_index(int session_id) { return slot_index_of(library(), session_id); }

// Opening an id twice gives the same slot with its contents kept. The answer is -1 for the id -1,
// which marks a free slot, and when no slot is free.
int session_slot_acquire(int session_id) {
    if (session_id == -1) return -1;
    int index = session_slot_index(session_id);
    if (index >= 0) return index;
    library_state &lib = library();
    for (size_t i = 0; i < lib.sessions.size(); ++i) {
        if (lib.sessions[i].id == -1) {
            slot_initialise(lib.sessions[i], session_id);
            // Entered after initialisation, so look-ups by this id find nothing while the platform
            // is being asked.
            lib.slot_of[session_id] = static_cast<int>(i);
            return static_cast<int>(i);
        }
    }
    return -1;
}

mgmt_session *session_slot(int session_id) { return slot_of_id(session_id); }

int sessions_in_use() { return static_cast<int>(library().slot_of.size()); }

int session_get_operation(int session_id) {
    mgmt_session *s = slot_of_id(session_id);
    return s ? s->operation : -1;
}

void session_set_operation(int session_id, int operation) {
    if (mgmt_session *s = slot_of_id(session_id)) s->operation = operation;
}

int session_is_conversion(int session_id) {
    mgmt_session *s = session_slot(session_id);
    return s ? s->conversion : 0;
}

// Looks without creating: an id that has neither a slot nor kept errors gives nullptr, where
// session_error_sink would start a list.
mgmt_err_list *session_error_list(int session_id) {
    if (mgmt_session *s = slot_of_id(session_id)) return &s->errors;
    auto found = library().orphan_errors.find(session_id);
    return found == library().orphan_errors.end() ? nullptr : &found->second;
}

mgmt_err_list *session_error_sink(int session_id) {
    if (mgmt_session *s = session_slot(session_id)) return &s->errors;
    mgmt_err_list &list = orphan_list_of(session_id);
    // A list kept aside takes 64 entries, after which the sink is nullptr; an open session's list
    // has no such bound here.
    return list.count < ORPHAN_ENTRIES_MAX ? &list : nullptr;
}

void session_orphan_errors_drop(int session_id) { orphan_free(session_id); }

mgmt_err_list &session_orphan_errors(int session_id) { return orphan_list_of(session_id); }

bool session_open_or_report(int session_id) {
    if (session_slot(session_id) != nullptr) return true;
    mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Session %d is not open", session_id);
    return false;
}

const message_catalogue *session_error_catalogue(int session_id) {
    mgmt_session *s = session_slot(session_id);
    return s ? &s->catalogue : nullptr;
}

// The pointer is into the session's own string, so it ends when the slot is released or the text
// changes.
const char *session_platform_text(int session_id) {
    mgmt_session *s = session_slot(session_id);
    return s && s->platform_text ? s->platform_text->c_str() : nullptr;
}

const char *session_os_release(int session_id) {
    mgmt_session *s = session_slot(session_id);
    return s && s->os_release ? s->os_release->c_str() : nullptr;
}

xmlDocPtr session_candidate_document(int session_id) {
    mgmt_session *s = session_slot(session_id);
    return s ? s->candidate_document : nullptr;
}

void session_set_candidate_document(int session_id, xmlDocPtr doc) {
    // The previous document is not freed here; session_slot_release frees the one held at that
    // time.
    if (mgmt_session *s = session_slot(session_id)) s->candidate_document = doc;
}

xmlDocPtr config_document() { return library().document; }

void config_document_replace(xmlDocPtr doc) {
    xmlDocPtr &document = library().document;
    change_log_settle();  // the log's waiting copies are taken before the old document goes
    // Passing the document already in use frees nothing but still drops what was derived from it.
    if (document != nullptr && document != doc) xmlFreeDoc(document);
    document = doc;
    // The indexes are keyed by node address, and a new tree may reuse addresses of the freed one.
    name_index::clear();
    journal_changed(nullptr);
}

bool read_whole_file(int session_id, const char *path, std::string &content) {
    if (path == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Argument %s is NULL", "xmlFile");
        return false;
    }
    // fopen need not set errno, so a stale value is cleared and EIO stands in when there is none.
    errno = 0;
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        const int cause = errno != 0 ? errno : EIO;
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to open XML file '%s'", path);
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "The file '%s' cannot be opened: %s", path, std::strerror(cause));
        return false;
    }
    // A folder opens, and tells a size that is not its content's.
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Error reading XML file '%s'", path);
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "The file '%s' cannot be read: %s", path, std::strerror(EISDIR));
        return false;
    }
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::rewind(file);
    if (size <= 0) {
        // An empty file, or one whose size cannot be taken, has no content to
        // read in one block.
        std::fclose(file);
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Error reading XML file '%s'", path);
        return false;
    }
    content.assign(static_cast<size_t>(size), '\0');
    errno = 0;
    // Read as one item of `size` bytes, so a short read counts as failure: 300 bytes left of a
    // measured 500 give 0, not 300.
    size_t got = std::fread(content.data(), static_cast<size_t>(size), 1, file);
    const int cause = std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(file);
    if (got != 1) {
        content.clear();
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Error reading XML file '%s'", path);
        // Without a read error the file just ended early, and there is no system cause to add.
        if (cause != 0)
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "The file '%s' cannot be read: %s", path, std::strerror(cause));
        return false;
    }
    return true;
}

