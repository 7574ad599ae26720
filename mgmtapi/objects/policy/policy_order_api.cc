// The C interface of policy ordering: automatic ordering of the shared
// document, of a configuration text or of a configuration file; manual
// ordering next to the two built-in anchors; the named actions.
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mgmtapi/bindings/engine/core_face.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/core/write/change_log.h"
#include "mgmtapi/core/write/edit_journal.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/objects/policy/abs_policy.h"
#include "mgmtapi/platform/platform.h"

namespace {

// Makes a parsed configuration the document of session 0; on failure the
// document is freed and the lock released.
int own_session_start(unique_doc doc) {
    if (session_slot_acquire(0) < 0) {
        config_unlock();
        mgmt_err_printf(0, MGMT_ERR_GENERAL, "exceeded maximum allowed session number: %d", MAX_SESSIONS);
        return -1;
    }
    change_log_reset();
    engine::context_ensure();
    config_document_replace(doc.release());
    return 0;
}

int sort_policies(int session_id, int move_only, int mode, const char *anchor) {
    if (objects::policy_sort_all(session_id, move_only, mode, anchor) == 0) return 0;
    mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "policy sorting failed");
    return -1;
}

int sort_file(int session_id, const char *path, int move_only, int mode, const char *anchor) {
    libxml_report_scope reports(session_id);
    const bool own = session_id == 0 && path != nullptr;
    if (own) {
        config_lock();
        xml_parse_failure failure;
        const bool readable = access(path, R_OK) == 0;
        unique_doc doc = readable ? xml_parse_file(path, XML_PARSE_NOBLANKS, &failure) : nullptr;
        if (!doc) {
            config_unlock();
            std::string reason = readable ? "not well-formed at " + failure.where() : "the file cannot be read";
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to parse %s: %s", path, reason.c_str());
            return -1;
        }
        if (own_session_start(std::move(doc)) != 0) return -1;
    } else if (!session_open_or_report(session_id)) {
        return -1;
    }
    if (sort_policies(session_id, move_only, mode, anchor) != 0) return -1;
    if (objects::ipsec_action_sort_all(session_id, move_only) != 0) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "ipsec action sorting failed");
        return -1;
    }
    if (!own) return 0;
    int saved = config_save_atomic(session_id, config_document(), path, 0);
    mgmtapi_close(0);
    return saved;
}

// 1-based position among the element children of `list` of the item whose
// `name` child is `name`; 0 when none is.
int position_of(xmlNodePtr list, const std::string &name) {
    int position = 0;
    for (xmlNodePtr c = list ? list->children : nullptr; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        ++position;
        for (xmlNodePtr n = c->children; n != nullptr; n = n->next) {
            if (n->type != XML_ELEMENT_NODE || !xmlStrEqual(n->name, BAD_CAST "name")) continue;
            xmlChar *content = xmlNodeGetContent(n);
            bool same = content != nullptr && name == reinterpret_cast<const char *>(content);
            xmlFree(content);
            if (same) return position;
            break;
        }
    }
    return 0;
}

xmlNodePtr item_named(xmlNodePtr list, const std::string &name) {
    int position = position_of(list, name);
    for (xmlNodePtr c = list ? list->children : nullptr; c != nullptr && position > 0; c = c->next)
        if (c->type == XML_ELEMENT_NODE && --position == 0) return c;
    return nullptr;
}

xmlNodePtr child_named(xmlNodePtr node, const char *name) {
    for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST name)) return c;
    return nullptr;
}

xmlNodePtr profile_list(const char *name) {
    xmlDocPtr doc = config_document();
    return child_named(doc ? xmlDocGetRootElement(doc) : nullptr, name);
}

// The text of each <name> of the caller's names, in order.
bool names_of(const char *text, std::vector<std::string> &names) {
    std::string wrapped = std::string("<names>") + text + "</names>";
    unique_doc doc = xml_parse_text(wrapped.data(), wrapped.size(), 0, nullptr);
    if (!doc) return false;
    // Document order over every depth.
    for (xmlNodePtr n = xmlDocGetRootElement(doc.get())->children; n != nullptr;) {
        if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST "name")) {
            xmlChar *content = xmlNodeGetContent(n);
            names.emplace_back(content ? reinterpret_cast<const char *>(content) : "");
            xmlFree(content);
        } else if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
            n = n->children;
            continue;
        }
        while (n != nullptr && n->next == nullptr) {
            n = n->parent;
            if (n == xmlDocGetRootElement(doc.get())) n = nullptr;
        }
        if (n != nullptr) n = n->next;
    }
    return true;
}

// Where a moved item goes so that it stands right before the anchor (`after`
// false) or right after the anchor and the `moved` items already put there:
// counted after the item has left its place.
int target_of(int from, int anchor, bool after, int moved) {
    if (!after) return anchor == 0 ? -1 : (from < anchor ? anchor - 1 : anchor);
    return (from != 0 && from < anchor ? anchor - 1 : anchor) + moved + 1;
}

int manual_order(int session_id, const char *names_text, int type) {
    char *flag = _mgmtapi_get_direct(session_id, "/profile/system-parameters/misc-global-setting/auto-order-enabled/text()");
    if (flag == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Failed to get auto-order-enabled flag!");
        return -1;
    }
    long enabled = std::strtol(flag, nullptr, 10);
    mgmtapi_free(flag);
    if (enabled == 1) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Policy auto-order flag enabled!");
        return -1;
    }
    if (type != 0 && type != 1) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unrecognized policy type for manual ordering policy.");
        return -1;
    }
    std::vector<std::string> names;
    if (names_text != nullptr && !names_of(names_text, names)) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "The names of the policies to order are not well-formed XML.");
        return -1;
    }
    const bool after = type == 1;
    const std::string abs_anchor = after ? "Any From Kelbryn" : "Unhandled Internal Packet";
    const std::string entry_anchor = abs_anchor + "-00";
    int result = 0, abs_moved = 0, entries_moved = 0;
    for (const std::string &name : names) {
        xmlNodePtr abs_list = profile_list("abs-policy-list");
        int from = position_of(abs_list, name);
        int to = target_of(from, position_of(abs_list, abs_anchor), after, abs_moved);
        result = mgmtapi_move(session_id, "/profile/abs-policy-list", from, to);
        if (result != 0) {
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Failed to move abs-policy!");
            return result;
        }
        ++abs_moved;
        // Its first two policy entries, read from the stored record.
        xmlNodePtr own = child_named(item_named(profile_list("abs-policy-list"), name), "policy-list");
        std::vector<std::string> entries;
        for (xmlNodePtr e = own ? own->children : nullptr; e != nullptr && entries.size() < 2; e = e->next) {
            if (e->type != XML_ELEMENT_NODE) continue;
            xmlChar *content = xmlNodeGetContent(e);
            entries.emplace_back(content ? reinterpret_cast<const char *>(content) : "");
            xmlFree(content);
        }
        for (const std::string &entry : entries) {
            xmlNodePtr policy_list = profile_list("policy-list");
            int entry_from = position_of(policy_list, entry);
            int entry_to = target_of(entry_from, position_of(policy_list, entry_anchor), after, entries_moved);
            result = mgmtapi_move(session_id, "/profile/policy-list", entry_from, entry_to);
            if (result != 0) {
                mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Failed to move policy!");
                continue;
            }
            ++entries_moved;
        }
    }
    return result;
}

}  // namespace

extern "C" {

int mgmtapi_policy_sort(int session_id, const char *config_text, char **out) {
    libxml_report_scope reports(session_id);
    const bool own = session_id == 0 && config_text != nullptr;
    if (own) {
        config_lock();
        xml_parse_failure failure;
        unique_doc doc = xml_parse_text(config_text, std::strlen(config_text), XML_PARSE_NOBLANKS, &failure);
        if (!doc) {
            config_unlock();
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to load buffer: not well-formed at %s",
                            failure.where().c_str());
            return -1;
        }
        if (own_session_start(std::move(doc)) != 0) return -1;
    } else if (!session_open_or_report(session_id)) {
        return -1;
    }
    if (sort_policies(session_id, 0, 1, nullptr) != 0) return -1;
    if (!own) return 0;
    if (out != nullptr) {
        xmlChar *text = nullptr;
        int size = 0;
        xmlDocDumpFormatMemory(config_document(), &text, &size, 1);
        char *copy = text != nullptr ? static_cast<char *>(std::malloc(static_cast<size_t>(size) + 1)) : nullptr;
        if (copy != nullptr) {
            std::memcpy(copy, text, static_cast<size_t>(size));
            copy[size] = '\0';
        }
        xmlFree(text);
        if (copy == nullptr) {
            mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Out of memory for the ordered configuration");
            mgmtapi_close(0);
            return -1;
        }
        *out = copy;
    }
    mgmtapi_close(0);
    return 0;
}

int mgmtapi_policy_sort_file(int session_id, const char *path) { return sort_file(session_id, path, 0, 1, nullptr); }

int mgmtapi_policy_sort_file_dvcp(int session_id, const char *path) {
    return sort_file(session_id, path, 1, 0, nullptr);
}

int mgmtapi_policy_sort_file_dvcp_at(int session_id, const char *path, int mode, const char *policy_name) {
    return sort_file(session_id, path, 1, mode, policy_name);
}

int mgmtapi_manual_order_policy(int session_id, const char *names, int type) {
    libxml_report_scope reports(session_id);
    if (!session_open_or_report(session_id)) return -1;
    // One edit: a refused move of an abstract policy leaves every list as it was.
    edit_transaction transaction(!session_is_conversion(session_id));
    return transaction.finish(manual_order(session_id, names, type));
}

int mgmtapi_action(int session_id, const char *action_path, const char *parameter) {
    if (action_path == nullptr) return 0;
    if (std::strcmp(action_path, "/proxy/enable-gav") == 0)
        return objects::proxy_action_gav_set(session_id, parameter, 1);
    if (std::strcmp(action_path, "/proxy/disable-gav") == 0)
        return objects::proxy_action_gav_set(session_id, parameter, 0);
    return 0;
}

}  // extern "C"
