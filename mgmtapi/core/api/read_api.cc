// The C interface of the reads.
#include "mgmtapi/core/read/config_read.h"

#include <sys/stat.h>
#include <cstdlib>
#include <time.h>

#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/sections/dispatch_tables.h"
#include "mgmtapi/core/state/request.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/support/strings.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/core/write/section_routes.h"
#include "mgmtapi/platform/library_platform.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/core/support/entry_guard.h"

namespace {

// The defaults file parsed, kept while the file stays the one parsed (the
// same path, file, size and times) once it was at least a second old when
// parsed; nullptr when it cannot be read.
xmlDocPtr defaults_document(const char *path) {
    library_state::kept_defaults &kept = library().defaults;
    struct stat st;
    const bool known = stat(path, &st) == 0;
    if (known && kept.doc && kept.path == path && kept.device == static_cast<unsigned long long>(st.st_dev) &&
        kept.inode == static_cast<unsigned long long>(st.st_ino) &&
        kept.size == static_cast<unsigned long long>(st.st_size) && kept.modified_s == st.st_mtim.tv_sec &&
        kept.modified_ns == st.st_mtim.tv_nsec && kept.changed_s == st.st_ctim.tv_sec &&
        kept.changed_ns == st.st_ctim.tv_nsec)
        return kept.doc.get();
    kept = library_state::kept_defaults{};
    xml_parse_failure failure;
    unique_doc defaults = xml_parse_file(path, 0, &failure);
    if (!defaults && parse_memory_reported(0, failure, "the defaults file")) return nullptr;
    if (!defaults) {
        mgmt_err_printf(0, MGMT_ERR_GENERAL, "Unable to read the defaults file '%s' (at %s)", path,
                        failure.where().c_str());
        return nullptr;
    }
    // A file changed within the clock's last second may change again with
    // the same size and times: it is known again only once it is older.
    struct timespec now;
    const bool settled = known && clock_gettime(CLOCK_REALTIME, &now) == 0 &&
                         (now.tv_sec - st.st_mtim.tv_sec > 1 ||
                          (now.tv_sec - st.st_mtim.tv_sec == 1 && now.tv_nsec >= st.st_mtim.tv_nsec)) &&
                         (now.tv_sec - st.st_ctim.tv_sec > 1 ||
                          (now.tv_sec - st.st_ctim.tv_sec == 1 && now.tv_nsec >= st.st_ctim.tv_nsec));
    if (!settled) {
        // Nothing to know it again by: parsed for this read only.
        kept.doc = std::move(defaults);
        kept.path.clear();
        return kept.doc.get();
    }
    kept.path = path;
    kept.device = st.st_dev;
    kept.inode = st.st_ino;
    kept.size = st.st_size;
    kept.modified_s = st.st_mtim.tv_sec;
    kept.modified_ns = st.st_mtim.tv_nsec;
    kept.changed_s = st.st_ctim.tv_sec;
    kept.changed_ns = st.st_ctim.tv_nsec;
    kept.doc = std::move(defaults);
    return kept.doc.get();
}

// A read's answer, or nullptr when libxml2 failed an allocation since
// `failures` (what it built may be cut short).
char *whole_answer(int session_id, unsigned long failures, char *answer) {
    if (libxml_memory_failures() == failures) return answer;
    std::free(answer);
    mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Out of memory: the read could not be answered");
    return nullptr;
}

// A read of an open session with an XPath; otherwise the reason is
// recorded.
bool read_asked(int session_id, const char *xpath) {
    if (!session_open_or_report(session_id)) return false;
    if (xpath != nullptr) return true;
    mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "xpath is NULL");
    return false;
}

}  // namespace

void defaults_release() { library().defaults = library_state::kept_defaults{}; }

xmlNodePtr config_default_element(const char *xpath, bool *unread) {
    libxml_report_scope reports(0);
    *unread = false;
    if (xpath == nullptr) return nullptr;
    xmlDocPtr defaults = defaults_document(platform_location(LOCATION_DEFAULTS_FILE));
    if (defaults == nullptr) {
        *unread = true;
        return nullptr;
    }
    xpath_select nodes(defaults, xpath);
    if (nodes.failed() || nodes.size() != 1 || nodes[0]->type != XML_ELEMENT_NODE) return nullptr;
    return nodes[0];
}

extern "C" {

char *_mgmtapi_get(int session_id, const char *xpath) {
    return guarded_entry<char *>(session_id, nullptr, [&]() -> char * {
        libxml_report_scope reports(session_id);
        if (!session_open_or_report(session_id)) return nullptr;
        if (xpath == nullptr) {
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "xpath is NULL");
            mgmt_err_catalog(session_id, MSG_INVALID_ARGUMENT);
            return nullptr;
        }
        if (config_document() == nullptr) return nullptr;
        const section_route route = route_of_target(session_id, ROUTE_GET, xpath);
        if (route.kind == section_route::REFUSED) return nullptr;
        if (route.kind != section_route::NONE) {
            // The row's reads run as a request of their own, so that what they
            // read again knows the row it runs in.
            request read =
                request_of(session_id, session_slot(session_id), MGMT_OP_NONE, EDIT_PUBLIC, xpath, current_request());
            request_scope current(read);
            row_scope running(route.key);
            const unsigned long failures = libxml_memory_failures();
            if (route.kind == section_route::OBJECT)
                return whole_answer(session_id, failures, object_table_row(route.row)->get(session_id, xpath));
            return whole_answer(session_id, failures, hook_table_row(route.row)->get(session_id, xpath));
        }
        // What holds hooked sections answers each as its own read does, so that
        // writing the answer back stores each secret as it was.
        if (route.holds_rows) return held_sections_read(session_id, xpath);
        return reported_nodes_text(session_id, config_document(), xpath);
    });
}

char *_mgmtapi_get_direct(int session_id, const char *xpath) {
    return guarded_entry<char *>(session_id, nullptr, [&]() -> char * {
        libxml_report_scope reports(session_id);
        if (!read_asked(session_id, xpath)) return nullptr;
        return reported_nodes_text(session_id, config_document(), xpath);
    });
}

char *mgmtapi_get(int session_id, const char *xpath) {
    return guarded_entry<char *>(session_id, nullptr, [&]() -> char * {
        libxml_report_scope reports(session_id);
        if (!read_asked(session_id, xpath)) return nullptr;
        const unsigned long failures = libxml_memory_failures();
        unique_text inner(_mgmtapi_get(session_id, xpath));
        // No answer for want of memory is no empty response.
        if (!inner && libxml_memory_failures() != failures) return nullptr;
        std::string response = "<response>\n";
        if (inner) response += inner.get();
        response += "\n</response>\n";
        return text_dup(response);
    });
}


char *_mgmtapi_get_default(const char *xpath) {
    return guarded_entry<char *>(0, nullptr, [&]() -> char * {
        // Reads without a session report to session 0.
        libxml_report_scope reports(0);
        if (xpath == nullptr) {
            mgmt_err_printf(0, MGMT_ERR_GENERAL, "xpath is NULL");
            return nullptr;
        }
        xmlDocPtr defaults = defaults_document(platform_location(LOCATION_DEFAULTS_FILE));
        return defaults != nullptr ? reported_nodes_text(0, defaults, xpath) : nullptr;
    });
}

char *mgmtapi_get_default(const char *xpath) {
    return guarded_entry<char *>(0, nullptr, [&]() -> char * {
        unique_text inner(_mgmtapi_get_default(xpath));
        std::string response = "<response>\n";
        if (inner) response += inner.get();
        response += "</response>\n";
        return text_dup(response);
    });
}

int mgmtapi_get_position(int session_id, const char *xpath) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        libxml_report_scope reports(session_id);
        if (!read_asked(session_id, xpath)) return -1;
        if (config_document() == nullptr) {
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Failed to get root doc of config XML");
            return -1;
        }
        xpath_select nodes(config_document(), xpath);
        if (nodes.empty()) {
            mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Get node is NULL(%s)", xpath);
            mgmt_err_catalog(session_id, MSG_UPDATE_FAILED);
            return -1;
        }
        xmlNodePtr node = nodes[0];
        if (node->type != XML_ELEMENT_NODE) {
            mgmt_err_printf(session_id, MGMT_ERR_XPATH, "The XPath does not select an element: %s", xpath);
            return -1;
        }
        // The last element child answers -1, the position that makes an add
        // append.
        bool later_element = false;
        for (xmlNodePtr n = node->next; n != nullptr && !later_element; n = n->next)
            later_element = n->type == XML_ELEMENT_NODE;
        if (!later_element) return -1;
        return element_position(node);
    });
}

int _get_policy_position(int session_id, int index) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        mgmt_session *s = session_slot(session_id);
        if (s == nullptr || index < 0 || index > 2) return -1;
        return s->policy_positions[index];
    });
}

}  // extern "C"
