#include "mgmtapi/core/write/config_edit.h"

#include <libxml/parser.h>

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "mgmtapi/core/write/change_log.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/sections/dispatch_tables.h"
#include "mgmtapi/core/write/edit_journal.h"
#include "mgmtapi/core/sections/edit_rules.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/write/schema_validation.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/strings.h"
#include "mgmtapi/core/support/value_checks.h"
#include "mgmtapi/core/support/xml_input.h"

namespace {

enum { XPATH_MAX = 2047 };

// Restores the session's operation kind when an edit ends.
class operation_scope {
public:
    explicit operation_scope(int session_id)
        : session_id_(session_id), saved_(session_get_operation(session_id)) {}
    ~operation_scope() { session_set_operation(session_id_, saved_); }
    int saved() const { return saved_; }
    void set(int operation) { session_set_operation(session_id_, operation); }

private:
    int session_id_;
    int saved_;
};

// The n-th element child (1-based); the caller has checked 1 <= n.
xmlNodePtr nth_element_child(xmlNodePtr parent, int n) {
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && --n == 0) return child;
    return nullptr;
}

int element_child_count(xmlNodePtr parent) {
    int n = 0;
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE) ++n;
    return n;
}

const char *name_of(xmlNodePtr node) { return reinterpret_cast<const char *>(node->name); }

// An element of the configuration: the root or an element below it.
bool in_configuration(xmlNodePtr node) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE || node->doc == nullptr) return false;
    xmlNodePtr root = xmlDocGetRootElement(node->doc);
    for (xmlNodePtr up = node; up != nullptr; up = up->parent)
        if (up == root) return true;
    return false;
}

bool is_root(xmlNodePtr node) { return node->doc != nullptr && xmlDocGetRootElement(node->doc) == node; }

// An element below the root: what every edit but a whole replacement acts on.
bool below_root(xmlNodePtr node) { return in_configuration(node) && !is_root(node); }

// The element a validated fragment may become a child of: the one it was
// validated inside, or, validated as it came, any but one of its own name.
bool fits_validated_parent(const validation_outcome &outcome, xmlNodePtr parent, const char *root_name) {
    if (outcome.xsd.empty()) return true;
    if (!outcome.wrapper.empty()) return outcome.wrapper == name_of(parent);
    return std::strcmp(root_name, name_of(parent)) != 0;
}

// The direct and internal forms write where handlers and conversion steps
// put them: only the public form binds the place to what was validated.
void keep_place_rule_for(edit_mode mode, validation_outcome &validated) {
    if (mode != EDIT_PUBLIC) validated = validation_outcome{};
}

void refuse_target(int session_id, const char *xpath, int catalogue) {
    mgmt_err_printf(session_id, MGMT_ERR_XPATH, "The XPath does not address a place this fragment may take: %s",
                    xpath);
    if (catalogue != 0) mgmt_err_catalog(session_id, catalogue);
}

// "<list xpath>/<item name>": the item name of the list table, else the
// element's own name.
std::string logged_item_xpath(const std::string &list_xpath, xmlNodePtr element) {
    const char *item = xpath_list_item_tag(list_xpath.c_str());
    return list_xpath + "/" + (item ? item : name_of(element));
}

bool outside_conversion(int session_id) { return !session_is_conversion(session_id); }

// Hands the operation's copy of the fragment to a hook, which may replace it.
// Answers the hook's result; a refusal adds the operation's catalogue message.
template <typename Call>
int run_hook(int session_id, unique_text &copy, int catalogue, Call call) {
    char *text = copy.release();
    int result = call(&text);
    copy.reset(text);
    if (result != 0) {
        mgmt_err_catalog(session_id, catalogue);
        return result;
    }
    if (!copy) mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "The section hook gave no fragment");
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
    if (missing == nullptr) return true;
    mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "%s", missing);
    if (catalogue != 0) mgmt_err_catalog(session_id, catalogue);
    return false;
}

// The fragment's root copied for the document; a malformed one is reported
// by its position.
unique_node fragment_element(int session_id, const char *xml, const char *what) {
    xml_parse_failure failure;
    unique_node element = xml_fragment_root_copy(xml, config_document(), &failure);
    if (!element) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "%s", what);
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "The fragment is not well-formed at %s", failure.where().c_str());
    }
    return element;
}

int out_of_memory(int session_id) {
    mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Unable to copy the fragment");
    return -1;
}

bool argument_missing(int session_id, const char *xpath, const char *xml, bool needs_xml,
                      const char *no_xpath = "Empty xpath") {
    if (xpath == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "%s", no_xpath);
        mgmt_err_catalog(session_id, MSG_INVALID_ARGUMENT);
        return true;
    }
    if (needs_xml && xml == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_VALUE, "Empty XML input string");
        mgmt_err_catalog(session_id, MSG_INVALID_ARGUMENT);
        return true;
    }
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
    explicit update_scope(edit_mode mode) : saved_(caller_update) {
        caller_update = edit_depth == 1 && mode == EDIT_PUBLIC;
    }
    ~update_scope() { caller_update = saved_; }

private:
    bool saved_;
};

}  // namespace

std::string xpath_parent(const std::string &xpath) {
    int depth = 0;
    char quote = 0;
    size_t cut = std::string::npos;
    for (size_t i = 0; i < xpath.size(); ++i) {
        char c = xpath[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (depth > 0) --depth;
        } else if (c == '/' && depth == 0) {
            cut = i;
        }
    }
    return cut == std::string::npos ? std::string() : xpath.substr(0, cut);
}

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

bool edit_is_caller_update() { return caller_update; }

int config_add(int session_id, const char *xpath, const char *xml, int pos, edit_mode mode) {
    libxml_report_scope reports(session_id);
    if (!session_open_or_report(session_id)) return -1;
    edit_scope nesting;
    operation_scope op(session_id);
    const bool logged = outside_conversion(session_id);
    edit_transaction transaction(logged);
    int result = [&]() -> int {
        if (argument_missing(session_id, xpath, xml, true)) return -1;
        if (logged && xpath_check(session_id, xpath) != 0) return -1;
        op.set(MGMT_OP_ADD);
        validation_outcome validated;
        if (logged && validate_fragment(session_id, xpath, xml, &validated) != 0) return -1;
        keep_place_rule_for(mode, validated);

        if (mode == EDIT_PUBLIC) {
            if (const abs_object_ops *row = object_table_row(object_table_lookup(xpath, "ADD"))) {
                int r = row->add(session_id, xml);
                if (r != 0) mgmt_err_catalog(session_id, MSG_ADD_FAILED);
                return r;
            }
        }
        unique_text copy(text_dup(xml));
        if (!copy) return out_of_memory(session_id);
        if (mode == EDIT_PUBLIC) {
            if (const section_hook_ops *row = hook_table_row(hook_table_lookup(xpath, "ADD"))) {
                int r = run_hook(session_id, copy, MSG_ADD_FAILED,
                                 [&](char **text) { return row->add(session_id, text); });
                if (r != 0) return r;
            }
        }
        if (!edit_targets_ready(session_id, logged, "Failed to get op_doc", MSG_ADD_FAILED)) return -1;
        xmlDocPtr doc = config_document();
        xpath_select nodes(doc, xpath);
        if (nodes.empty() || nodes[0]->type != XML_ELEMENT_NODE) {
            mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Get node is NULL(%s)", xpath);
            return -1;
        }
        xmlNodePtr parent = nodes[0];
        if (!in_configuration(parent)) {
            refuse_target(session_id, xpath, MSG_ADD_FAILED);
            return -1;
        }
        // Positions are checked before any arithmetic on them.
        if (pos != -1 && (pos < 1 || pos > element_child_count(parent))) {
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Failed to add xml string");
            mgmt_err_catalog(session_id, MSG_ADD_FAILED);
            return -1;
        }
        unique_node element = fragment_element(session_id, copy.get(), "Failed to copy xml node");
        if (!element) {
            mgmt_err_catalog(session_id, MSG_ADD_FAILED);
            return -1;
        }
        if (!fits_validated_parent(validated, parent, name_of(element.get()))) {
            refuse_target(session_id, xpath, MSG_ADD_FAILED);
            return -1;
        }
        xmlNodePtr before = pos == -1 ? nullptr : nth_element_child(parent, pos);
        xmlNodePtr linked = element.release();
        if (before != nullptr)
            xmlAddPrevSibling(before, linked);
        else
            xmlAddChild(parent, linked);
        journal_linked(linked);
        if (logged) {
            log_command command;
            command.action = "add";
            command.xpath = logged_item_xpath(xpath, linked);
            command.data_node = linked;
            command.position = pos;
            change_log_append(command);
        }
        return 0;
    }();
    return transaction.finish(result);
}

namespace {

int update_body(int session_id, const char *xpath, const char *xml, edit_mode mode, bool logged,
                operation_scope &op) {
    if (argument_missing(session_id, xpath, xml, true, "Empty XPath")) return -1;
    validation_outcome validated;
    if (logged) {
        if (xpath_check(session_id, xpath) != 0) return -1;
        op.set(MGMT_OP_UPDATE);
        if (validate_fragment(session_id, xpath, xml, &validated) != 0) return -1;
        keep_place_rule_for(mode, validated);
    }
    if (mode == EDIT_PUBLIC) {
        if (const abs_object_ops *row = object_table_row(object_table_lookup(xpath, "UPDATE"))) {
            int r = row->update(session_id, xpath, xml);
            if (r != 0) mgmt_err_catalog(session_id, MSG_UPDATE_FAILED);
            return r;
        }
    }
    unique_text copy(text_dup(xml));
    if (!copy) return out_of_memory(session_id);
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
    xpath_select nodes(doc, xpath);
    if (nodes.empty()) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Get node is NULL(%s)", xpath);
        mgmt_err_catalog(session_id, MSG_UPDATE_FAILED);
        return -1;
    }
    xmlNodePtr old_node = nodes[0];
    unique_node element = fragment_element(session_id, copy.get(), "Failed to add new XML node");
    if (!element) {
        mgmt_err_catalog(session_id, MSG_UPDATE_FAILED);
        return -1;
    }
    // The root is replaced only by a whole configuration given at "/profile";
    // anything else replaces an element below it by one of the same name,
    // where the fragment was validated.
    const char *root_name = name_of(element.get());
    bool whole = in_configuration(old_node) && is_root(old_node) && std::strcmp(xpath, "/profile") == 0 &&
                 std::strcmp(root_name, "profile") == 0;
    bool fits = whole || (below_root(old_node) &&
                          (validated.xsd.empty() || (std::strcmp(root_name, name_of(old_node)) == 0 &&
                                                     fits_validated_parent(validated, old_node->parent, root_name))));
    if (!fits) {
        refuse_target(session_id, xpath, MSG_UPDATE_FAILED);
        return -1;
    }
    xmlNodePtr linked = element.release();
    if (whole) {
        journal_replace_root(doc, linked);
    } else {
        xmlAddPrevSibling(old_node, linked);
        journal_linked(linked);
        journal_unlink(old_node);
    }
    if (logged) {
        log_command command;
        command.action = "update";
        command.xpath = xpath;
        command.data_node = linked;
        change_log_append(command);
    }
    return 0;
}

int delete_body(int session_id, const char *xpath, edit_mode mode, bool logged, operation_scope &op);

}  // namespace

int config_update(int session_id, const char *xpath, const char *xml, edit_mode mode) {
    libxml_report_scope reports(session_id);
    if (!session_open_or_report(session_id)) return -1;
    edit_scope nesting;
    update_scope caller(mode);
    operation_scope op(session_id);
    const bool logged = outside_conversion(session_id);
    edit_transaction transaction(logged);
    return transaction.finish(update_body(session_id, xpath, xml, mode, logged, op));
}

int config_delete(int session_id, const char *xpath, edit_mode mode) {
    libxml_report_scope reports(session_id);
    if (!session_open_or_report(session_id)) return -1;
    edit_scope nesting;
    operation_scope op(session_id);
    const bool logged = outside_conversion(session_id);
    edit_transaction transaction(logged);
    return transaction.finish(delete_body(session_id, xpath, mode, logged, op));
}

namespace {

int delete_body(int session_id, const char *xpath, edit_mode mode, bool logged, operation_scope &op) {
    bool inside_update = op.saved() == MGMT_OP_UPDATE || op.saved() == MGMT_OP_DELETE_IN_UPDATE;
    if (inside_update && xpath != nullptr && delete_validated_inside_update(xpath)) inside_update = false;
    op.set(inside_update ? MGMT_OP_DELETE_IN_UPDATE : MGMT_OP_DELETE);

    if (argument_missing(session_id, xpath, nullptr, false, "Empty Xpath")) return -1;
    if (logged && xpath_check(session_id, xpath) != 0) return -1;
    if (mode == EDIT_PUBLIC) {
        if (const abs_object_ops *row = object_table_row(object_table_lookup(xpath, "DELETE")))
            return row->del(session_id, xpath);
        if (const section_hook_ops *row = hook_table_row(hook_table_lookup(xpath, "DELETE"))) {
            int r = row->del(session_id, xpath);
            if (r != 0) return r;
        }
    }
    if (logged && !inside_update && validate_fragment(session_id, xpath, nullptr, nullptr) != 0) return -1;

    if (!edit_targets_ready(session_id, logged, "Failed to get fd of op XML", 0)) return -1;
    xpath_select nodes(config_document(), xpath);
    if (nodes.empty()) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Get node is NULL(%s)", xpath);
        return -1;
    }
    // Only elements below the root are deleted; the selection is refused
    // whole otherwise.
    std::unordered_set<xmlNodePtr> selected;
    for (int i = 0; i < nodes.size(); ++i) {
        if (!below_root(nodes[i])) {
            refuse_target(session_id, xpath, 0);
            return -1;
        }
        selected.insert(nodes[i]);
    }
    // A node whose ancestor is selected too goes with that ancestor.
    std::vector<xmlNodePtr> doomed;
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr node = nodes[i];
        bool covered = false;
        for (xmlNodePtr up = node->parent; up != nullptr && !covered; up = up->parent)
            covered = selected.count(up) != 0;
        if (!covered) doomed.push_back(node);
    }
    for (xmlNodePtr node : doomed) journal_unlink(node);
    if (logged) {
        log_command command;
        command.action = "delete";
        command.xpath = xpath;
        change_log_append(command);
    }
    return 0;
}

}  // namespace

int config_add_internal(int session_id, const char *xpath, const char *xml, int pos) {
    return config_add(session_id, xpath, xml, pos, EDIT_INTERNAL);
}

int mgmtapi_update_convert(int session_id, const char *xpath, const char *xml) {
    return config_update(session_id, xpath, xml, EDIT_INTERNAL);
}

int config_delete_internal(int session_id, const char *xpath) {
    return config_delete(session_id, xpath, EDIT_INTERNAL);
}

int config_add_if_absent(int session_id, const char *parent_xpath, const char *node_xpath,
                         const char *xml) {
    xmlDocPtr doc = config_document();
    if (parent_xpath == nullptr || node_xpath == nullptr || xml == nullptr || doc == nullptr)
        return -1;
    if (!xpath_select(doc, node_xpath).empty()) return 0;
    xpath_select parent(doc, parent_xpath);
    if (parent.empty() || !in_configuration(parent[0])) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Get node is NULL(%s)", parent_xpath);
        return -1;
    }
    unique_node element = fragment_element(session_id, xml, "Failed to copy xml node");
    if (!element) return -1;
    xmlNodePtr linked = element.release();
    xmlAddChild(parent[0], linked);
    journal_linked(linked);
    log_command command;
    command.action = "add";
    command.xpath = node_xpath;
    command.data_node = linked;
    change_log_append(command);
    return 0;
}

extern "C" {

int mgmtapi_add(int session_id, const char *xpath, const char *xml, int pos) {
    return config_add(session_id, xpath, xml, pos, EDIT_PUBLIC);
}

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

}  // extern "C"

namespace {

int update_add_body(int session_id, const char *xpath, const char *xml) {
    if (xpath == nullptr || xml == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "invliad argument.xpath = %s,xmlstr = %s", nz(xpath),
                        xml ? "(given)" : "(null)");
        return -1;
    }
    if (xpath_check(session_id, xpath) != 0) return -1;
    // A malformed XPath selects nothing, which must not read as "absent".
    if (xpath_select(config_document(), xpath).failed() && config_document() != nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "xpath is invalid");
        mgmt_err_catalog(session_id, MSG_INVALID_ARGUMENT);
        return -1;
    }
    if (unique_text existing{_mgmtapi_get(session_id, xpath)})
        return mgmtapi_update(session_id, xpath, xml);
    if (update_or_add_always_updates(xpath)) return mgmtapi_update(session_id, xpath, xml);
    std::string parent = xpath_parent(xpath);
    int result = mgmtapi_add(session_id, parent.c_str(), xml, -1);
    if (update_or_add_updates_after_adding(xpath)) result = mgmtapi_update(session_id, xpath, xml);
    return result;
}

int insert_body(int session_id, const char *xpath, const char *xml) {
    if (xpath == nullptr || xml == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "invliad argument.xpath = %s,xmlstr = %s", nz(xpath),
                        xml ? "(given)" : "(null)");
        return -1;
    }
    if (xpath_check(session_id, xpath) != 0) return -1;
    const bool logged = outside_conversion(session_id);
    validation_outcome validated;
    if (logged && validate_fragment(session_id, xpath, xml, &validated) != 0) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Can't validate xml fragment");
        return -1;
    }
    if (!edit_targets_ready(session_id, logged, "Can't get op fd", 0, "Can't get root doc")) return -1;
    xmlDocPtr doc = config_document();
    xpath_select nodes(doc, xpath);
    if (nodes.empty()) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Could not get nodes: %s", xpath);
        return -1;
    }
    xmlNodePtr sibling = nodes[0];
    if (!below_root(sibling)) {
        refuse_target(session_id, xpath, 0);
        return -1;
    }
    unique_node element = fragment_element(session_id, xml, "Unable to add new XML node");
    if (!element) return -1;
    if (!fits_validated_parent(validated, sibling->parent, name_of(element.get()))) {
        refuse_target(session_id, xpath, 0);
        return -1;
    }
    xmlNodePtr linked = element.release();
    xmlAddPrevSibling(sibling, linked);
    journal_linked(linked);
    if (logged) {
        log_command command;
        command.action = "add";
        command.xpath = logged_item_xpath(xpath_parent(xpath), linked);
        command.data_node = linked;
        command.position = element_position(linked);
        change_log_append(command);
    }
    return 0;
}

int move_body(int session_id, const char *xpath, int from, int to) {
    if (xpath == nullptr || from <= 0 || to <= 0) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "xpath is NULL, or from/to is invalid.");
        return -1;
    }
    if (xpath_check(session_id, xpath) != 0) return -1;
    if (from == to) return 0;
    const bool logged = outside_conversion(session_id);
    if (!edit_targets_ready(session_id, logged, "Can't get root fd", 0, "Can't get root doc")) return -1;
    xpath_select nodes(config_document(), xpath);
    if (nodes.empty() || !in_configuration(nodes[0])) {
        // Nothing can move in a list that does not exist.
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Nodes is empty");
        return -1;
    }
    xmlNodePtr list = nodes[0];
    int count = element_child_count(list);
    if (from > count) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "the from position exceeds the max count number.");
        return -1;
    }
    if (to > count) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Failed to add xml string");
        return -1;
    }
    xmlNodePtr moving = nth_element_child(list, from);
    // The element that will follow it, counted as if it were already out.
    xmlNodePtr before = nullptr;
    if (to != count) {
        before = nth_element_child(list, to < from ? to : to + 1);
    }
    journal_move(moving, list, before);
    if (logged) {
        std::string item = logged_item_xpath(xpath, moving);
        log_command command;
        command.action = "move";
        command.xpath = item + "[" + std::to_string(from) + "]";
        command.to_xpath = item + "[" + std::to_string(to) + "]";
        change_log_append(command);
    }
    return 0;
}


// The caller's edits that are not the three generic ones: each is one
// transaction.
template <typename Body>
int edit_call(int session_id, Body body) {
    libxml_report_scope reports(session_id);
    if (!session_open_or_report(session_id)) return -1;
    edit_transaction transaction(outside_conversion(session_id));
    return transaction.finish(body());
}

}  // namespace

extern "C" {

int mgmtapi_update_add(int session_id, const char *xpath, const char *xml) {
    return edit_call(session_id, [&] { return update_add_body(session_id, xpath, xml); });
}

int mgmtapi_insert(int session_id, const char *xpath, const char *xml) {
    return edit_call(session_id, [&] { return insert_body(session_id, xpath, xml); });
}

int mgmtapi_move(int session_id, const char *xpath, int from, int to) {
    return edit_call(session_id, [&] { return move_body(session_id, xpath, from, to); });
}

}  // extern "C"
