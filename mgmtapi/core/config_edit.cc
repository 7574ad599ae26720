/*
 * Edits the one configuration document by XPath and records each edit in the change log. Add,
 * update and delete share a path: check the arguments, set the session's operation kind, validate,
 * offer the edit to the object table or a section hook if it is public, then change the tree and
 * append a log command. Insert and move work on the tree without those tables. Sessions in
 * conversion skip the path check, validation and logging of these edits. Handlers may call back
 * into the edits, so the operation kind and the nesting state are restored by scope objects.
 */
#include "mgmtapi/core/config_edit.h"

#include <libxml/parser.h>

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "mgmtapi/core/change_log.h"
#include "mgmtapi/core/config_read.h"
#include "mgmtapi/core/dispatch_tables.h"
#include "mgmtapi/core/error_list.h"
#include "mgmtapi/core/session.h"
#include "mgmtapi/core/strings.h"
#include "mgmtapi/core/value_checks.h"

namespace {

enum { XPATH_MAX = 2047 };

// Restores the session's operation kind when an edit ends.
class operation_scope {
public:
    explicit operation_scope(int session_id)
        : session_id_(session_id), saved_(session_get_operation(session_id)) {}
    ~operation_scope() { session_set_operation(session_id_, saved_); }
    // The kind that was current before this edit, from which config_delete learns whether it runs
    // inside an update.
    int saved() const { return saved_; }
    void set(int operation) { session_set_operation(session_id_, operation); }

private:
    int session_id_;
    int saved_;
};

struct doc_deleter {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using unique_doc = std::unique_ptr<xmlDoc, doc_deleter>;

// Owns a node only while it is outside a tree. The edits call release() just before linking,
// because the document frees the node from then on.
struct node_deleter {
    void operator()(xmlNode *node) const { xmlFreeNode(node); }
};
using unique_node = std::unique_ptr<xmlNode, node_deleter>;

// A deep copy of the fragment's root element for `doc`, or nullptr when the
// text is not well-formed.
unique_node copy_fragment_root(const char *xml, xmlDocPtr doc) {
    // The text is parsed into a temporary document that dies on return, so the root is copied
    // deeply for the target document. Comments or processing instructions beside the root are not
    // carried over.
    unique_doc parsed(xmlReadMemory(xml, static_cast<int>(std::strlen(xml)), nullptr, nullptr, 0));
    if (!parsed) return nullptr;
    xmlNodePtr root = xmlDocGetRootElement(parsed.get());
    if (root == nullptr) return nullptr;
    return unique_node(xmlDocCopyNode(root, doc, 1));
}

// Counts from 1 and counts elements only, so indentation text and comments don't shift positions.
// With children text, A, text, B, position 2 gives B; 0 or a number past the last element gives
// nullptr.
xmlNodePtr nth_element_child(xmlNodePtr parent, int n) {
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && --n == 0) return child;
    return nullptr;
}

// Counts the same way as nth_element_child, so 1 up to this count are the valid positions.
int element_child_count(xmlNodePtr parent) {
    int n = 0;
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE) ++n;
    return n;
}

// Nodes an edit may link or unlink: never attributes, namespaces or the
// document itself.
bool is_tree_node(xmlNodePtr node) {
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return true;
    default:
        return false;
    }
}

// "<list xpath>/<item name>": the item name of the list table, else the
// element's own name.
std::string logged_item_xpath(const std::string &list_xpath, xmlNodePtr element) {
    // For the list "/profile/auth-group-list" and the item name "auth-group" the result is
    // "/profile/auth-group-list/auth-group".
    const char *item = xpath_list_item_tag(list_xpath.c_str());
    return list_xpath + "/" + (item ? item : reinterpret_cast<const char *>(element->name));
}

// The edits store this answer as `logged`. Where it is false they neither need a change log nor
// append to it, and a failed add doesn't discard it.
bool outside_conversion(int session_id) { return !session_is_conversion(session_id); }

// Hands the operation's copy of the fragment to a hook, which may replace it.
// Answers the hook's result; a refusal adds the operation's catalogue message.
template <typename Call>
int run_hook(int session_id, unique_text &copy, int catalogue, Call call) {
    // Ownership leaves the smart pointer during the call because the hook may put another pointer
    // in its place; whatever is there afterwards is owned again.
    char *text = copy.release();
    int result = call(&text);
    copy.reset(text);
    if (result != 0) {
        mgmt_err_catalog(session_id, catalogue);
        return result;
    }
    // A hook that reports success but leaves no text still stops the edit, without a catalogue
    // message.
    return copy ? 0 : -1;
}

// The configuration and, outside conversion, the change log an edit needs.
bool edit_targets_ready(int session_id, bool logged, const char *no_log_message, int catalogue,
                        const char *no_doc_message = "Failed to get root doc of config XML") {
    const char *missing = nullptr;
    if (config_document() == nullptr)
        missing = no_doc_message;
    else if (logged && change_log_document() == nullptr)
        missing = no_log_message;
    // A missing configuration is named before a missing log. A catalogue number of 0, as delete,
    // insert and move pass, means the plain message stands alone.
    if (missing == nullptr) return true;
    mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "%s", missing);
    if (catalogue != 0) mgmt_err_catalog(session_id, catalogue);
    return false;
}

// Edits running now, and whether the innermost update came from the caller
// itself rather than from a handler keeping other objects in step.
int edit_depth = 0;
bool caller_update = false;

class edit_scope {
public:
    edit_scope() { ++edit_depth; }
    ~edit_scope() { --edit_depth; }
};

class update_scope {
public:
    // Relies on edit_scope having been constructed first, so that the outermost edit sees a depth
    // of 1. A public update from outside gives true; a public update made by its handler runs at
    // depth 2 and gives false, and the outer value returns when it ends.
    explicit update_scope(edit_mode mode) : saved_(caller_update) {
        caller_update = edit_depth == 1 && mode == EDIT_PUBLIC;
    }
    ~update_scope() { caller_update = saved_; }

private:
    bool saved_;
};

}  // namespace

// Cuts at the last slash that lies outside predicates and quotes: "/a/b[x='p/q']/c" gives
// "/a/b[x='p/q']". Both "/a" and a path without a slash give an empty string.
std::string xpath_parent(const std::string &xpath) {
    int depth = 0;
    char quote = 0;
    size_t cut = std::string::npos;
    for (size_t i = 0; i < xpath.size(); ++i) {
        char c = xpath[i];
        // Quotes are tested first, so brackets and slashes inside a quoted value change neither
        // the depth nor the cut.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            // A stray closing bracket must not make the depth negative, or later slashes would no
            // longer count as top level.
            if (depth > 0) --depth;
        } else if (c == '/' && depth == 0) {
            cut = i;
        }
    }
    return cut == std::string::npos ? std::string() : xpath.substr(0, cut);
}

// Answers 0 for an acceptable path. Null and anything longer than 2047 bytes are refused with a
// message; only auth group paths go on to the check of key lengths.
int xpath_check(int session_id, const char *xpath) {
    if (xpath == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Empty xpath");
        mgmt_err_catalog(session_id, MSG_INVALID_ARGUMENT);
        return -1;
    }
    if (std::strlen(xpath) > XPATH_MAX) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "xpath is invalid");
        mgmt_err_catalog(session_id, MSG_INVALID_ARGUMENT);
        return -1;
    }
    if (xpath_is_auth_group(xpath)) return xpath_key_lengths_check(session_id, xpath);
    return 0;
}

// Speaks for the innermost running config_update and is false when none runs. Adds and deletes
// nested in an update leave the value alone.
bool edit_is_caller_update() { return caller_update; }

// The path names the parent and the fragment's root becomes its child. pos counts element children
// from 1 and names the one to insert before; -1 appends. Only EDIT_PUBLIC consults the object
// table and the section hooks.
int config_add(int session_id, const char *xpath, const char *xml, int pos, edit_mode mode) {
    edit_scope nesting;
    operation_scope op(session_id);
    const bool logged = outside_conversion(session_id);
    // The steps run in a lambda so that every early return, even for a null argument, reaches the
    // log discard below. After a discard, logged edits that get as far as the tree fail in
    // edit_targets_ready until change_log_reset builds a new log.
    int result = [&]() -> int {
        if (xpath == nullptr) {
            mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Empty xpath");
            mgmt_err_catalog(session_id, MSG_INVALID_ARGUMENT);
            return -1;
        }
        if (xml == nullptr) {
            mgmt_err_printf(session_id, MGMT_ERR_VALUE, "Empty XML input string");
            mgmt_err_catalog(session_id, MSG_INVALID_ARGUMENT);
            return -1;
        }
        if (logged && xpath_check(session_id, xpath) != 0) return -1;
        // Set before validation and the handlers, so that both run under the add kind; the scope
        // object puts the earlier kind back on every return.
        op.set(MGMT_OP_ADD);
        if (logged && mgmtapi_validate(session_id, xpath, xml) > 0) return -1;

        if (mode == EDIT_PUBLIC) {
            // An object table row takes over the whole add: neither the tree nor the log is
            // touched here afterwards.
            if (const abs_object_ops *row = object_table_row(object_table_lookup(xpath, "ADD"))) {
                int r = row->add(session_id, xml);
                if (r != 0) mgmt_err_catalog(session_id, MSG_ADD_FAILED);
                return r;
            }
        }
        // The hook may rewrite the text, so it works on a copy and the caller's string stays as it
        // is.
        unique_text copy(text_dup(xml));
        if (!copy) return -1;
        if (mode == EDIT_PUBLIC) {
            if (const section_hook_ops *row = hook_table_row(hook_table_lookup(xpath, "ADD"))) {
                int r = run_hook(session_id, copy, MSG_ADD_FAILED,
                                 [&](char **text) { return row->add(session_id, text); });
                if (r != 0) return r;
            }
        }
        if (!edit_targets_ready(session_id, logged, "Failed to get op_doc", MSG_ADD_FAILED)) return -1;
        xmlDocPtr doc = config_document();
        xpath_nodes nodes(doc, xpath);
        // Only the first match is used, and it must be an element because the new node becomes its
        // child.
        if (nodes.empty() || nodes[0]->type != XML_ELEMENT_NODE) {
            mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Get node is NULL(%s)", xpath);
            return -1;
        }
        unique_node element = copy_fragment_root(copy.get(), doc);
        if (!element) {
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Failed to copy xml node");
            mgmt_err_catalog(session_id, MSG_ADD_FAILED);
            return -1;
        }
        xmlNodePtr parent = nodes[0];
        // With children A, B, C, pos 2 gives A, new, B, C. pos 4 fails although it would be the
        // next free place, since there is no element to insert before; 0 fails too.
        xmlNodePtr before = pos == -1 ? nullptr : nth_element_child(parent, pos);
        if (pos != -1 && before == nullptr) {
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Failed to add xml string");
            mgmt_err_catalog(session_id, MSG_ADD_FAILED);
            return -1;
        }
        xmlNodePtr linked = element.release();
        if (before != nullptr)
            xmlAddPrevSibling(before, linked);
        else
            xmlAddChild(parent, linked);
        if (logged) {
            log_command command;
            command.action = "add";
            // The log names the new item and not the list the caller passed.
            command.xpath = logged_item_xpath(xpath, linked);
            command.data_node = linked;
            command.position = pos;
            change_log_append(command);
        }
        return 0;
    }();
    // A failed add leaves the batch in an unknown state: drop it whole.
    if (result != 0 && logged) change_log_discard();
    return result;
}

// Replaces the first node that matches with the fragment's root, as a whole and not merged. Unlike
// a failed add, a failed update leaves the change log in place.
int config_update(int session_id, const char *xpath, const char *xml, edit_mode mode) {
    edit_scope nesting;
    // Must follow the edit_scope above, whose increment it reads.
    update_scope caller(mode);
    operation_scope op(session_id);
    const bool logged = outside_conversion(session_id);
    if (xpath == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Empty XPath");
        mgmt_err_catalog(session_id, MSG_INVALID_ARGUMENT);
        return -1;
    }
    if (xml == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_VALUE, "Empty XML input string");
        mgmt_err_catalog(session_id, MSG_INVALID_ARGUMENT);
        return -1;
    }
    // In conversion the operation kind is also left as it was, whereas config_add sets it in every
    // session.
    if (logged) {
        if (xpath_check(session_id, xpath) != 0) return -1;
        op.set(MGMT_OP_UPDATE);
        if (mgmtapi_validate(session_id, xpath, xml) > 0) return -1;
    }
    if (mode == EDIT_PUBLIC) {
        // As in config_add, an object table row does the complete update, and only its failure is
        // reported here.
        if (const abs_object_ops *row = object_table_row(object_table_lookup(xpath, "UPDATE"))) {
            int r = row->update(session_id, xpath, xml);
            if (r != 0) mgmt_err_catalog(session_id, MSG_UPDATE_FAILED);
            return r;
        }
    }
    unique_text copy(text_dup(xml));
    if (!copy) return -1;
    if (mode == EDIT_PUBLIC) {
        if (const section_hook_ops *row = hook_table_row(hook_table_lookup(xpath, "UPDATE"))) {
            int r = run_hook(session_id, copy, MSG_UPDATE_FAILED,
                             [&](char **text) { return row->update(session_id, xpath, text); });
            if (r != 0) return r;
        }
    }
    if (!edit_targets_ready(session_id, logged, "Failed to get fd of op XML", MSG_UPDATE_FAILED))
        return -1;
    xmlDocPtr doc = config_document();
    xpath_nodes nodes(doc, xpath);
    if (nodes.empty()) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Get node is NULL(%s)", xpath);
        mgmt_err_catalog(session_id, MSG_UPDATE_FAILED);
        return -1;
    }
    xmlNodePtr old_node = nodes[0];
    // Attributes and the document node can't take an element in their place, so they fail like a
    // malformed fragment does.
    unique_node element = is_tree_node(old_node) ? copy_fragment_root(copy.get(), doc) : nullptr;
    if (!element) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Failed to add new XML node: %s",
                        last_libxml_message().c_str());
        mgmt_err_catalog(session_id, MSG_UPDATE_FAILED);
        return -1;
    }
    xmlNodePtr linked = element.release();
    // The new node goes in before the old one is unlinked, because the old node marks the place
    // among the siblings; unlinking first would lose it.
    xmlAddPrevSibling(old_node, linked);
    xmlUnlinkNode(old_node);
    xmlFreeNode(old_node);
    if (logged) {
        log_command command;
        command.action = "update";
        command.xpath = xpath;
        command.data_node = linked;
        change_log_append(command);
    }
    return 0;
}

// Removes all tree nodes and attributes the path selects, not just the first. Inside an update it
// runs as MGMT_OP_DELETE_IN_UPDATE and skips validation.
int config_delete(int session_id, const char *xpath, edit_mode mode) {
    edit_scope nesting;
    operation_scope op(session_id);
    const bool logged = outside_conversion(session_id);
    // If an update's hook calls this, the saved kind is MGMT_OP_UPDATE and the delete counts as
    // part of that update. A further delete nested in this one sees MGMT_OP_DELETE_IN_UPDATE and
    // counts the same way.
    bool inside_update = op.saved() == MGMT_OP_UPDATE || op.saved() == MGMT_OP_DELETE_IN_UPDATE;
    // Removing this group from inside an update is validated like a delete.
    if (inside_update && xpath != nullptr &&
        std::strcmp(xpath, "/profile/auth-group-list/auth-group[name='PPTP-Users']") == 0)
        inside_update = false;
    op.set(inside_update ? MGMT_OP_DELETE_IN_UPDATE : MGMT_OP_DELETE);

    if (xpath == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Empty Xpath");
        mgmt_err_catalog(session_id, MSG_INVALID_ARGUMENT);
        return -1;
    }
    if (logged && xpath_check(session_id, xpath) != 0) return -1;
    if (mode == EDIT_PUBLIC) {
        // The row's result is returned as it is, with no catalogue message added, unlike in add
        // and update.
        if (const abs_object_ops *row = object_table_row(object_table_lookup(xpath, "DELETE")))
            return row->del(session_id, xpath);
        // Here the hook runs before validation, so a hook that refuses ends the delete without
        // validating.
        if (const section_hook_ops *row = hook_table_row(hook_table_lookup(xpath, "DELETE"))) {
            int r = row->del(session_id, xpath);
            if (r != 0) return r;
        }
    }
    // A null fragment is passed because a delete has no new content.
    if (logged && !inside_update && mgmtapi_validate(session_id, xpath, nullptr) > 0) return -1;

    if (!edit_targets_ready(session_id, logged, "Failed to get fd of op XML", 0)) return -1;
    xpath_nodes nodes(config_document(), xpath);
    if (nodes.empty()) return -1;

    // A node whose ancestor is selected too goes with that ancestor.
    std::unordered_set<xmlNodePtr> selected;
    // The full set is needed before any node is judged, so that an ancestor is found whatever the
    // order of the results.
    for (int i = 0; i < nodes.size(); ++i) selected.insert(nodes[i]);
    std::vector<xmlNodePtr> doomed;
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr node = nodes[i];
        // Attributes are accepted here, unlike in an update, since they can be unlinked and freed
        // like nodes.
        if (!is_tree_node(node) && node->type != XML_ATTRIBUTE_NODE) continue;
        bool covered = false;
        // If the path selects both an item and another item nested in it, only the outer one is
        // listed. Freeing it frees the nested one, which would otherwise be freed twice.
        for (xmlNodePtr up = node->parent; up != nullptr && !covered; up = up->parent)
            covered = selected.count(up) != 0;
        if (!covered) doomed.push_back(node);
    }
    // Freeing waits until the scan is over, because the scan follows parent pointers through the
    // selected nodes.
    for (xmlNodePtr node : doomed) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    }
    if (logged) {
        // One command with the caller's path stands for all the removed nodes.
        log_command command;
        command.action = "delete";
        command.xpath = xpath;
        change_log_append(command);
    }
    return 0;
}

// EDIT_INTERNAL passes by the object table and the section hooks, so a handler can store its data
// without being called again for the same path. Path check, validation and logging still apply
// outside conversion.
int config_add_internal(int session_id, const char *xpath, const char *xml, int pos) {
    return config_add(session_id, xpath, xml, pos, EDIT_INTERNAL);
}

int mgmtapi_update_convert(int session_id, const char *xpath, const char *xml) {
    return config_update(session_id, xpath, xml, EDIT_INTERNAL);
}

int config_delete_internal(int session_id, const char *xpath) {
    return config_delete(session_id, xpath, EDIT_INTERNAL);
}

// Answers 0 and changes nothing when node_xpath already matches. It neither validates nor writes
// error messages, and it appends to the log if there is one, in conversion too, because the
// session is not consulted.
int config_add_if_absent(int session_id, const char *parent_xpath, const char *node_xpath,
                         const char *xml) {
    xmlDocPtr doc = config_document();
    if (parent_xpath == nullptr || node_xpath == nullptr || xml == nullptr || doc == nullptr)
        return -1;
    if (!xpath_nodes(doc, node_xpath).empty()) return 0;
    xpath_nodes parent(doc, parent_xpath);
    if (parent.empty() || parent[0]->type != XML_ELEMENT_NODE) return -1;
    unique_node element = copy_fragment_root(xml, doc);
    if (!element) return -1;
    xmlNodePtr linked = element.release();
    xmlAddChild(parent[0], linked);
    log_command command;
    command.action = "add";
    command.xpath = node_xpath;
    command.data_node = linked;
    change_log_append(command);
    (void)session_id;
    return 0;
}

extern "C" {

int mgmtapi_add(int session_id, const char *xpath, const char *xml, int pos) {
    return config_add(session_id, xpath, xml, pos, EDIT_PUBLIC);
}

// EDIT_DIRECT likewise skips the object table and the section hooks, but keeps the checks,
// validation and logging.
int mgmtapi_add_direct(int session_id, const char *xpath, const char *xml, int pos) {
    return config_add(session_id, xpath, xml, pos, EDIT_DIRECT);
}

int mgmtapi_update(int session_id, const char *xpath, const char *xml) {
    return config_update(session_id, xpath, xml, EDIT_PUBLIC);
}

int mgmtapi_update_direct(int session_id, const char *xpath, const char *xml) {
    return config_update(session_id, xpath, xml, EDIT_DIRECT);
}

int mgmtapi_delete(int session_id, const char *xpath) {
    return config_delete(session_id, xpath, EDIT_PUBLIC);
}

int mgmtapi_delete_direct(int session_id, const char *xpath) {
    return config_delete(session_id, xpath, EDIT_DIRECT);
}

// Updates the node if it can be read, else appends the fragment to the parent path. For
// "/profile/x-list/x[name='a']" the parent is "/profile/x-list".
int mgmtapi_update_add(int session_id, const char *xpath, const char *xml) {
    if (xpath == nullptr || xml == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "invliad argument.xpath = %s,xmlstr = %s\n",
                        nz(xpath), nz(xml));
        return -1;
    }
    if (xpath_check(session_id, xpath) != 0) return -1;
    if (unique_text existing{_mgmtapi_get(session_id, xpath)})
        return mgmtapi_update(session_id, xpath, xml);
    // Paths that begin with these prefixes, deeper ones included, are updated even when the read
    // found nothing.
    if (std::strncmp(xpath, "/profile/abs-proxy-alarm", 24) == 0 ||
        std::strncmp(xpath, "/profile/endpoint-security", 26) == 0)
        return mgmtapi_update(session_id, xpath, xml);
    std::string parent = xpath_parent(xpath);
    int result = mgmtapi_add(session_id, parent.c_str(), xml, -1);
    // These two exact paths get an update right after the add, with the same text, and the
    // update's result replaces that of the add.
    if (std::strcmp(xpath, "/profile/system-parameters/transparent-mode") == 0 ||
        std::strcmp(xpath, "/profile/system-parameters/modem") == 0)
        result = mgmtapi_update(session_id, xpath, xml);
    return result;
}

// The path names the sibling to insert before, whereas config_add takes the parent. No table or
// hook is consulted and the operation kind is not set. Any nonzero validation result refuses the
// insert, a negative one as well.
int mgmtapi_insert(int session_id, const char *xpath, const char *xml) {
    if (xpath == nullptr || xml == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "invliad argument.xpath = %s,xmlstr = %s\n",
                        nz(xpath), nz(xml));
        return -1;
    }
    const bool logged = outside_conversion(session_id);
    if (logged && mgmtapi_validate(session_id, xpath, xml) != 0) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Can't validate xml fragment");
        return -1;
    }
    if (!edit_targets_ready(session_id, logged, "Can't get op fd", 0, "Can't get root doc")) return -1;
    xmlDocPtr doc = config_document();
    xpath_nodes nodes(doc, xpath);
    if (nodes.empty()) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Could not get nodes: %s", xpath);
        return -1;
    }
    xmlNodePtr sibling = nodes[0];
    // The sibling's parent must be an element; without this test, a path to the root element would
    // place a second element at the top of the document.
    unique_node element = is_tree_node(sibling) && sibling->parent != nullptr &&
                                  sibling->parent->type == XML_ELEMENT_NODE
                              ? copy_fragment_root(xml, doc)
                              : nullptr;
    if (!element) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to add new XML node: %s",
                        last_libxml_message().c_str());
        return -1;
    }
    xmlNodePtr linked = element.release();
    xmlAddPrevSibling(sibling, linked);
    if (logged) {
        log_command command;
        command.action = "add";
        // The sibling's own step is cut off first: "/profile/x-list/x[2]" becomes
        // "/profile/x-list", to which the item name is added.
        command.xpath = logged_item_xpath(xpath_parent(xpath), linked);
        command.data_node = linked;
        // Asked after linking, when the new element has its place among its siblings.
        command.position = element_position(linked);
        change_log_append(command);
    }
    return 0;
}

// Both positions count element children from 1, and `to` is where the element ends up. Nothing is
// validated, and no table or hook is consulted.
int mgmtapi_move(int session_id, const char *xpath, int from, int to) {
    if (xpath == nullptr || from <= 0 || to <= 0) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "xpath is NULL, or from/to is invalid.");
        return -1;
    }
    // Equal positions succeed before the path or the document is looked at, and nothing is logged.
    if (from == to) return 0;
    const bool logged = outside_conversion(session_id);
    if (!edit_targets_ready(session_id, logged, "Can't get root fd", 0, "Can't get root doc")) return -1;
    xpath_nodes nodes(config_document(), xpath);
    if (nodes.empty() || nodes[0]->type != XML_ELEMENT_NODE) {
        // Nothing can move in a list that does not exist.
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Nodes is empty");
        return -1;
    }
    xmlNodePtr list = nodes[0];
    int count = element_child_count(list);
    // Both limits are checked before anything is unlinked, so a refused move leaves the list whole
    // and the lookup of `from` below finds an element.
    if (from > count) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "the from position exceeds the max count number.");
        return -1;
    }
    if (to > count) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Failed to add xml string");
        return -1;
    }
    xmlNodePtr moving = nth_element_child(list, from);
    xmlUnlinkNode(moving);
    // The target is looked up after unlinking, in a list one shorter. Moving 1 to 3 in A, B, C, D
    // leaves B, C, D, and going before the third gives B, C, A, D. For to == 4 there is no fourth
    // element left to go before, so the element is appended.
    if (to == count)
        xmlAddChild(list, moving);
    else
        xmlAddPrevSibling(nth_element_child(list, to), moving);
    if (logged) {
        std::string item = logged_item_xpath(xpath, moving);
        log_command command;
        command.action = "move";
        // The log keeps the positions as the caller gave them: a move from 1 to 3 is recorded as
        // the item path with [1] and with [3].
        command.xpath = item + "[" + std::to_string(from) + "]";
        command.to_xpath = item + "[" + std::to_string(to) + "]";
        change_log_append(command);
    }
    return 0;
}

}  // extern "C"
