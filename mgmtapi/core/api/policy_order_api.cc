// The C interface of policy ordering: automatic ordering of the shared
// document, of a configuration text or of a configuration file; manual
// ordering next to the two built-in anchors; the named actions.
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mgmtapi/bindings/engine/core_face.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/sections/ordering_entries.h"
#include "mgmtapi/core/state/request.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/core/write/change_log.h"
#include "mgmtapi/core/write/edit_journal.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/platform.h"
#include "mgmtapi/core/support/entry_guard.h"

namespace {

const char *const kAbsPolicyList = "/profile/abs-policy-list";

// A sort of a configuration of its own makes it the document of a session 0
// for the time of the call. What it replaces (the shared document, the change
// log, whether session 0 was open) is kept until the sort is done, so that a
// sort that fails puts every session back as it was.
class own_configuration {
public:
    own_configuration() = default;
    own_configuration(const own_configuration &) = delete;
    own_configuration &operator=(const own_configuration &) = delete;
    ~own_configuration() {
        if (started_) fail();
    }

    // Takes the lock's holder's parsed configuration; -1 (lock released,
    // nothing replaced) when its root is not a profile or no slot is free.
    int start(unique_doc doc, const char *refusal_prefix) {
        xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        if (root == nullptr || !xmlStrEqual(root->name, BAD_CAST "profile")) {
            config_unlock();
            mgmt_err_printf(0, MGMT_ERR_GENERAL, "%s: the root element is not profile", refusal_prefix);
            return -1;
        }
        was_open_ = session_slot(0) != nullptr;
        if (session_slot_acquire(0) < 0) {
            config_unlock();
            mgmt_err_printf(0, MGMT_ERR_GENERAL, "exceeded maximum allowed session number: %d", MAX_SESSIONS);
            return -1;
        }
        started_ = true;
        library_state &lib = library();
        document_ = std::exchange(lib.document, nullptr);
        change_log_settle();  // what waits belongs to the log set aside
        log_ = std::exchange(lib.change_log, nullptr);
        change_log_reset();
        engine::context_ensure();
        config_document_replace(doc.release());
        return 0;
    }

    // The sort is done: what it replaced goes, and session 0 closes.
    void succeed() {
        started_ = false;
        xmlFreeDoc(std::exchange(document_, nullptr));
        xmlFreeDoc(std::exchange(log_, nullptr));
        mgmtapi_close(0);
    }

    // Puts back the document, the change log and session 0 as they were;
    // the reasons stay readable for id 0.
    int fail() {
        if (!started_) return -1;
        started_ = false;
        config_document_replace(std::exchange(document_, nullptr));
        change_log_discard();
        library().change_log = std::exchange(log_, nullptr);
        if (was_open_) {
            config_unlock();
            return -1;
        }
        mgmt_session *s = session_slot(0);
        mgmt_err_list kept;
        if (s != nullptr) kept = std::exchange(s->errors, mgmt_err_list{});
        mgmtapi_close(0);
        if (kept.head != nullptr) {
            mgmt_err_list &list = session_orphan_errors(0);
            err_list_free(list);
            list = kept;
        }
        return -1;
    }

private:
    bool started_ = false;
    bool was_open_ = false;
    xmlDocPtr document_ = nullptr;
    xmlDocPtr log_ = nullptr;
};

// The ordering's entries, or nullptr with a reason when none registered.
const policy_ordering_ops *ordering_or_report(int session_id) {
    const policy_ordering_ops &ops = policy_ordering();
    if (ops.policy_sort_all != nullptr) return &ops;
    mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "policy ordering is not available in this build");
    return nullptr;
}

int sort_policies(int session_id, int move_only, int mode, const char *anchor) {
    const policy_ordering_ops *ops = ordering_or_report(session_id);
    if (ops == nullptr) return -1;
    if (ops->policy_sort_all(session_id, move_only, mode, anchor) == 0) return 0;
    mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "policy sorting failed");
    return -1;
}

int sort_all(int session_id, int move_only, int mode, const char *anchor) {
    if (sort_policies(session_id, move_only, mode, anchor) != 0) return -1;
    if (policy_ordering().ipsec_action_sort_all(session_id, move_only) != 0) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "ipsec action sorting failed");
        return -1;
    }
    return 0;
}

// Orders the shared document in place as one edit: a failure of either
// ordering leaves both as they were.
int sort_in_place(int session_id, int move_only, int mode, const char *anchor, bool tunnels) {
    if (!session_open_or_report(session_id)) return -1;
    edit_transaction transaction(!session_is_conversion(session_id), session_id);
    int result = tunnels ? sort_all(session_id, move_only, mode, anchor)
                         : sort_policies(session_id, move_only, mode, anchor);
    return transaction.finish(result);
}

int sort_file(int session_id, const char *path, int move_only, int mode, const char *anchor) {
    libxml_report_scope reports(session_id);
    if (session_id != 0 || path == nullptr) return sort_in_place(session_id, move_only, mode, anchor, true);
    config_lock();
    xml_parse_failure failure;
    const bool readable = access(path, R_OK) == 0;
    unique_doc doc =
        readable ? xml_refuse_entities(xml_parse_file(path, XML_PARSE_NOBLANKS, &failure), &failure) : nullptr;
    std::string prefix = std::string("Unable to parse ") + path;
    if (!doc) {
        config_unlock();
        std::string reason = readable ? failure.reason() : "the file cannot be read";
        if (!readable || !parse_memory_reported(session_id, failure, "the configuration file"))
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "%s: %s", prefix.c_str(), reason.c_str());
        return -1;
    }
    own_configuration own;
    if (own.start(std::move(doc), prefix.c_str()) != 0) return -1;
    if (sort_all(0, move_only, mode, anchor) != 0) return own.fail();
    if (config_save_atomic(0, config_document(), path, 0) != 0) return own.fail();
    own.succeed();
    return 0;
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

// The text of each <name> of the caller's names, in order, at any depth.
// The names come as one <names> element or as a run of <name> elements; a
// <names> element is parsed as the whole text, so that anything after it is
// refused (`reason` says where) rather than read as more names.
bool names_of(const char *text, std::vector<std::string> &names, std::string &reason) {
    xml_parse_failure whole_failure;
    unique_doc whole = xml_parse_text(text, std::strlen(text), 0, &whole_failure);
    unique_doc run;
    xmlNodePtr from = nullptr;
    if (whole) {
        if (whole->intSubset != nullptr) {
            reason = "they hold a document type";
            return false;
        }
        from = xmlDocGetRootElement(whole.get());
    } else {
        std::string wrapped = std::string("<names>") + text + "</names>";
        run = xml_parse_text(wrapped.data(), wrapped.size(), 0, nullptr);
        xmlNodePtr top = run ? xmlDocGetRootElement(run.get())->children : nullptr;
        while (top != nullptr && top->type != XML_ELEMENT_NODE) top = top->next;
        if (!run || (top != nullptr && xmlStrEqual(top->name, BAD_CAST "names"))) {
            reason = run ? "content follows the names at " + whole_failure.where() : "they are not well-formed XML";
            return false;
        }
        from = xmlDocGetRootElement(run.get());
        if (from->children == nullptr) return true;
        from = from->children;
    }
    // Document order over every depth, from `from` and its following siblings.
    xmlNodePtr stop = from->parent;
    for (xmlNodePtr n = from; n != nullptr;) {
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
            if (n == stop) n = nullptr;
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
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL,
                        "Manual ordering needs /profile/system-parameters/misc-global-setting/auto-order-enabled "
                        "set to 0; the configuration has no such setting");
        return -1;
    }
    long enabled = std::strtol(flag, nullptr, 10);
    mgmtapi_free(flag);
    if (enabled == 1) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Policy auto-order flag enabled!");
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL,
                        "Automatic ordering is on: set /profile/system-parameters/misc-global-setting/"
                        "auto-order-enabled to 0 (an update of misc-global-setting) before ordering by hand");
        return -1;
    }
    if (type != 0 && type != 1) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unrecognized policy type for manual ordering policy.");
        return -1;
    }
    std::vector<std::string> names;
    std::string reason;
    if (names_text != nullptr && *names_text != '\0' && !names_of(names_text, names, reason)) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "The names of the policies to order are refused: %s.",
                        reason.c_str());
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
        {
            // The moves run inside the abstract list's row, as its handlers' do.
            request ordering = request_of(session_id, session_slot(session_id), MGMT_OP_NONE, EDIT_PUBLIC,
                                          kAbsPolicyList, current_request(), kAbsPolicyList);
            request_scope running(ordering);
            result = mgmtapi_move(session_id, kAbsPolicyList, from, to);
        }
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
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        libxml_report_scope reports(session_id);
        if (session_id != 0 || config_text == nullptr) return sort_in_place(session_id, 0, 1, nullptr, false);
        config_lock();
        xml_parse_failure failure;
        unique_doc doc = xml_refuse_entities(
            xml_parse_text(config_text, std::strlen(config_text), XML_PARSE_NOBLANKS, &failure), &failure);
        if (!doc) {
            config_unlock();
            if (!parse_memory_reported(session_id, failure, "the configuration"))
                mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to load buffer: %s", failure.reason().c_str());
            return -1;
        }
        own_configuration own;
        if (own.start(std::move(doc), "Unable to load buffer") != 0) return -1;
        if (sort_policies(0, 0, 1, nullptr) != 0) return own.fail();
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
                mgmt_err_printf(0, MGMT_ERR_NOMEM, "Out of memory for the ordered configuration");
                return own.fail();
            }
            *out = copy;
        }
        own.succeed();
        return 0;
    });
}

int mgmtapi_policy_sort_file(int session_id, const char *path) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        return sort_file(session_id, path, 0, 1, nullptr);
    });
}

int mgmtapi_policy_sort_file_dvcp(int session_id, const char *path) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        return sort_file(session_id, path, 1, 0, nullptr);
    });
}

int mgmtapi_policy_sort_file_dvcp_at(int session_id, const char *path, int mode, const char *policy_name) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        return sort_file(session_id, path, 1, mode, policy_name);
    });
}

int mgmtapi_manual_order_policy(int session_id, const char *names, int type) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        libxml_report_scope reports(session_id);
        if (!session_open_or_report(session_id)) return -1;
        // One edit: a refused move of an abstract policy leaves every list as it was.
        edit_transaction transaction(!session_is_conversion(session_id), session_id);
        return transaction.finish(manual_order(session_id, names, type));
    });
}

int mgmtapi_action(int session_id, const char *action_path, const char *parameter) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        if (action_path == nullptr) return 0;
        const bool enable = std::strcmp(action_path, "/proxy/enable-gav") == 0;
        if (!enable && std::strcmp(action_path, "/proxy/disable-gav") != 0) return 0;
        const policy_ordering_ops *ops = ordering_or_report(session_id);
        return ops == nullptr ? -1 : ops->proxy_action_gav_set(session_id, parameter, enable ? 1 : 0);
    });
}

}  // extern "C"
