#include "mgmtapi/core/write/config_edit.h"

#include "mgmtapi/core/read/name_index.h"

#include <libxml/xpath.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/sections/dispatch_tables.h"
#include "mgmtapi/core/sections/edit_rules.h"
#include "mgmtapi/core/sections/schema_files.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/support/xml_compare.h"
#include "mgmtapi/core/state/request.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/entry_guard.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/support/strings.h"
#include "mgmtapi/core/support/value_checks.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/core/support/xml_output.h"
#include "mgmtapi/core/write/change_log.h"
#include "mgmtapi/core/write/edit_journal.h"
#include "mgmtapi/core/write/feature_validation.h"
#include "mgmtapi/core/write/schema_validation.h"
#include "mgmtapi/core/write/secret_net.h"
#include "mgmtapi/core/write/section_routes.h"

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

// The n-th element child (1-based); the caller has checked 1 <= n. A list
// with a name index answers without a walk.
xmlNodePtr nth_element_child(xmlNodePtr parent, int n) {
    xmlNodePtr known = nullptr;
    if (name_index::nth_element(parent, n, &known)) return known;
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && --n == 0) return child;
    return nullptr;
}

int element_child_count(xmlNodePtr parent) {
    int n = name_index::element_count(parent);
    if (n >= 0) return n;
    n = 0;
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

// The root element's name of a parsed fragment (empty when it did not parse).
struct parsed_fragment_root {
    explicit parsed_fragment_root(xmlDocPtr doc) {
        if (xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr)
            name = reinterpret_cast<const char *>(root->name);
    }
    std::string name;
};

// A plain element name (no predicate, axis or function), short enough to
// name in a remedy.
bool plain_name(const std::string &name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
    return true;
}

// What to do when an add's XPath selects nothing: a list or section the
// configuration lacks is created first.
void report_missing_target(int session_id, const char *xpath) {
    const std::string given = xpath;
    size_t cut = given.rfind('/');
    const std::string last = cut == std::string::npos ? given : given.substr(cut + 1);
    if (plain_name(last) && cut != std::string::npos && cut > 0)
        mgmt_err_printf(session_id, MGMT_ERR_XPATH,
                        "The configuration has no %s: create it first with mgmtapi_update_add(session, \"%s\", "
                        "\"<%s/>\"), then add into it",
                        xpath, xpath, last.c_str());
    else
        mgmt_err_printf(session_id, MGMT_ERR_XPATH,
                        "Nothing in the configuration matches %s: an add's XPath addresses an existing list or "
                        "section",
                        xpath);
}

// Whether the validation found no schema for the fragment.
bool schema_undetermined(int session_id) {
    if (const mgmt_err_list *list = session_error_list(session_id))
        for (const mgmt_err *e = list->head; e != nullptr; e = e->next)
            if (e->text != nullptr && std::strncmp(e->text, "Unable to determine xsd file", 28) == 0) return true;
    return false;
}

// An update whose schema neither its XPath nor what holds it names: the
// nearest element that holds it and that a write takes (a section a schema
// describes, a container of sections, else the whole configuration).
void report_update_remedy(int session_id, const char *xpath) {
    if (!schema_undetermined(session_id)) return;
    std::string holder = "/profile";
    if (std::optional<std::string> path = plain_xpath_path(xpath)) {
        const size_t top = std::strlen("/profile");
        for (size_t end = path->rfind('/'); end != std::string::npos && end > top; end = path->rfind('/', end - 1)) {
            const std::string at = path->substr(0, end);
            if (at == section_group_xpath() || path_holds_rows(at) ||
                !schema_file_for_section(at.substr(at.rfind('/') + 1)).empty()) {
                holder = at;
                break;
            }
        }
    }
    mgmt_err_printf(session_id, MGMT_ERR_VALUE,
                    "No schema describes %s by itself: write the element that holds it whole instead, at %s", xpath,
                    holder.c_str());
}

// An add whose schema the XPath cannot name: what names it, and what to check.
void report_section_remedy(int session_id, const char *xpath, const parsed_fragment_root &root) {
    if (!schema_undetermined(session_id)) return;
    const char *directory = mgmtapi_get_schema_location();
    if (std::strcmp(xpath, "/profile") == 0 && !root.name.empty() && root.name != "profile") {
        const std::string name = plain_name(root.name) ? root.name : "<section>";
        mgmt_err_printf(session_id, MGMT_ERR_VALUE,
                        "A section given at /profile is validated by the schema named after it, %s.xsd, and the "
                        "schema directory %s has none: check the section's name, and that this directory is the "
                        "configuration's (SCHEMA_LOCATION, mgmtapi_set_schema_location)",
                        name.c_str(), directory ? directory : "");
        return;
    }
    mgmt_err_printf(session_id, MGMT_ERR_VALUE,
                    "No schema in %s is named after a step of %s: an add's XPath addresses the list or section that "
                    "receives the item (e.g. /profile/alias-list for an <alias>); check the XPath and the schema "
                    "directory",
                    directory ? directory : "", xpath);
}

// "<list xpath>/<item name>": the item name of the list table, else the
// element's own name.
std::string logged_item_xpath(const std::string &list_xpath, xmlNodePtr element) {
    const char *item = xpath_list_item_tag(list_xpath.c_str());
    return list_xpath + "/" + (item ? item : name_of(element));
}

// Hands the operation's copy of the fragment to a hook, which may replace it.
// Answers the hook's result; a refusal adds the operation's catalogue message.
template <typename Call>
int run_hook(int session_id, unique_text &copy, int catalogue, Call call) {
    char *text = copy.release();
    int result;
    try {
        result = call(&text);
    } catch (...) {
        copy.reset(text);  // the hook's text is freed on the way out
        throw;
    }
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
    else if (logged && !change_log_exists())
        missing = no_log_message;
    if (missing == nullptr) return true;
    mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "%s", missing);
    if (catalogue != 0) mgmt_err_catalog(session_id, catalogue);
    return false;
}

// The caller's fragment, parsed once for the configuration document: the
// same tree is validated and then moved into the document. A section hook
// that rewrites the text has it parsed once more, unless it handed over the
// tree that text reads as.
class parsed_fragment {
public:
    explicit parsed_fragment(const char *xml) : text_(xml ? xml : "") {
        if (xml != nullptr) doc_ = xml_parse_fragment_for(xml, config_document(), &failure_);
    }
    // A tree given as it stands: `text` is its serialisation, what the
    // validators and hooks read.
    parsed_fragment(unique_doc doc, const char *text) : text_(text), doc_(std::move(doc)) {}
    xmlDocPtr doc() const { return doc_ ? doc_.get() : built_.get(); }
    void follow(const char *text) {
        if (text == nullptr || std::strcmp(text_, text) == 0) return;
        text_ = text;
        // The handler's list of retexted elements was of the tree going now.
        if (const request *r = current_request()) {
            r->retexted = nullptr;
            r->derived = false;
        }
        parts_forgotten();
        doc_.reset();
        built_ = request_built_fragment_take(text);
        if (!built_) doc_ = xml_parse_fragment_for(text, config_document(), &failure_);
    }
    // The root for the document; a malformed fragment is reported by its
    // position under `what`.
    unique_node take_root(int session_id, const char *what) {
        unique_node root = doc() ? xml_take_root(doc(), config_document()) : nullptr;
        if (!root && parse_memory_reported(session_id, failure_, "the fragment")) return root;
        if (!root) {
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "%s", what);
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "The fragment is not well-formed at %s",
                            failure_.where().c_str());
        }
        return root;
    }

private:
    // Borrowed: the caller's text, then a hook's, each alive while the
    // call runs (a whole configuration is not copied).
    const char *text_;
    xml_parse_failure failure_;
    unique_doc doc_;
    std::shared_ptr<xmlDoc> built_;
};

bool xpath_compiles(const char *xpath) {
    xmlXPathCompExprPtr compiled = xmlXPathCompile(BAD_CAST xpath);
    if (compiled == nullptr) return false;
    xmlXPathFreeCompExpr(compiled);
    return true;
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

// One edit: the request that names it, the session's operation kind for its
// time, and the transaction that takes it back when it fails.
class edit_call {
public:
    edit_call(mgmt_session &session, int session_id, int operation, edit_mode mode, const char *xpath)
        : request_(make_request(session, session_id, operation, mode, xpath)),
          current_(request_),
          kind_(session_id),
          logged_(session.conversion == 0),
          transaction_(logged_, session_id) {
        request_.records = &records_;
    }
    ~edit_call() {
        if (request_.outer != nullptr) return;
        library_state::target_buffers &kept = library().target_scratch;
        if (request_.target_path.capacity() > kept.path.capacity()) kept.path.swap(request_.target_path);
        if (request_.selection.capacity() > kept.nodes.capacity()) kept.nodes.swap(request_.selection);
    }
    edit_call(const edit_call &) = delete;
    edit_call &operator=(const edit_call &) = delete;
    const request &req() const { return request_; }
    request &own_req() { return request_; }
    // The request's callbacks, validators and hooks receive `text`; `doc` is
    // it parsed (nullptr: none, or the tree has gone into the document).
    void carry_fragment(xmlDocPtr doc, const char *text) {
        xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
        // The validators' records of the tree stay for the hook it is
        // handed on to (as a copy of the same text): the same decode.
        if (root == nullptr || root != request_.fragment) records_.entries.clear();
        request_.fragment = root;
        request_.fragment_text = request_.fragment != nullptr ? text : nullptr;
    }
    bool logged() const { return logged_; }
    operation_scope &kind() { return kind_; }
    int finish(int result) { return transaction_.finish(result); }

private:
    // Member by member: the request's later members keep their defaults.
    static request make_request(mgmt_session &session, int session_id, int operation, edit_mode mode,
                                const char *xpath) {
        request r;
        r.session_id = session_id;
        r.session = &session;
        r.operation = operation;
        r.mode = mode;
        r.xpath = xpath;
        r.outer = current_request();
        return r;
    }

    request_records records_;
    request request_;
    request_scope current_;
    operation_scope kind_;
    bool logged_;
    edit_transaction transaction_;
};

// A delete's target, resolved once for the call where its XPath is plain:
// its element path and, inside a transaction, what it selects (the nodes
// stay while the journal holds what is unlinked). Any other XPath is left
// to the route, the validation and the delete, which evaluate it.
void resolve_target(const request &r) {
    r.selection_changes = ~0ULL;
    if (r.outer == nullptr) {
        // A caller's call borrows the kept room; edit_call gives it back.
        library_state::target_buffers &kept = library().target_scratch;
        r.target_path.swap(kept.path);
        r.selection.swap(kept.nodes);
        r.selection.clear();
    }
    r.target_path.clear();
    xmlDocPtr doc = config_document();
    if (doc == nullptr || !journal_active()) return;
    if (plain_elements_select(doc, r.xpath, r.selection, r.target_path))
        r.selection_changes = library().configuration_changes;
    else
        r.target_path.clear();
}

// Runs `body` as one edit of an open session.
template <typename Body>
int run_edit(int session_id, int operation, edit_mode mode, const char *xpath, Body body) {
    libxml_report_scope reports(session_id);
    mgmt_session *session = session_slot(session_id);
    if (session == nullptr) return session_open_or_report(session_id) ? 0 : -1;
    edit_call call(*session, session_id, operation, mode, xpath);
    // A delete resolves its target first: an XPath it walks as plain names
    // no abstract list in another form.
    if (operation == MGMT_OP_DELETE) resolve_target(call.req());
    const bool plain_target = operation == MGMT_OP_DELETE && !call.req().target_path.empty();
    if (mode == EDIT_PUBLIC && !plain_target && abstract_list_misnamed(session_id, xpath)) {
        if (operation == MGMT_OP_ADD || operation == MGMT_OP_UPDATE)
            mgmt_err_catalog(session_id, operation == MGMT_OP_ADD ? MSG_ADD_FAILED : MSG_UPDATE_FAILED);
        return call.finish(-1);
    }
    return call.finish(body(call));
}

// A refusal of the route, explained already, with the operation's message.
int refused_route(int session_id, int catalogue) {
    mgmt_err_catalog(session_id, catalogue);
    return -1;
}

// The rows of the sections the fragment holds, its root going below
// `parent`; `taken` when its root was an abstract section its row wrote.
int sections_of_fragment_run(int session_id, route_operation op, parsed_fragment &fragment, xmlNodePtr parent,
                             bool &taken) {
    xmlNodePtr root = fragment.doc() ? xmlDocGetRootElement(fragment.doc()) : nullptr;
    if (root == nullptr) return 0;
    return fragment_rows_run(session_id, op, fragment.doc(), element_path(parent) + "/" + name_of(root), taken);
}

// Whether the XPath names something that exists: in the stored document,
// or, for an abstract section (never stored as such), by its row.
bool stored_or_held(int session_id, const char *xpath) {
    if (std::optional<std::string> path = plain_xpath_path(xpath)) {
        int row = object_row_at(*path);
        if (row >= 0 && object_row_abstract(row)) return object_exists(session_id, xpath) == 0;
    }
    return !xpath_select(config_document(), xpath).empty();
}

// What a request of the running call (this one's outer ones) validated in
// full and passed for this very fragment at this place and kind; nullptr
// when none did. The fragment is the same text, or the same tree while the
// outer request still holds the tree it validated (the same but for the
// texts of the request's retexted elements).
const passed_validation *passed_before(const request &r, int kind, const char *xml, xmlDocPtr doc,
                                       const char *at = nullptr) {
    if (at == nullptr) at = r.xpath;
    if (xml == nullptr || at == nullptr) return nullptr;
    const size_t length = std::strlen(xml);
    xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    for (const request *up = r.outer; up != nullptr; up = up->outer) {
        const passed_validation &p = up->passed;
        if (!p.passed || up->session_id != r.session_id || p.kind != kind || std::strcmp(p.xpath, at) != 0)
            continue;
        if (p.length == length && std::memcmp(p.text, xml, length) == 0) return &p;
        if (root != nullptr && p.root != nullptr && up->fragment == p.root &&
            (r.retexted != nullptr ? same_read_tree_but_texts(p.root, root, *r.retexted) : same_read_tree(p.root, root)))
            return &p;
    }
    return nullptr;
}

// Whether the request whose handler writes validated its fragment in full
// and passed: what a tree derived from its record rests on.
bool outer_passed(const request &r) {
    return r.outer != nullptr && r.outer->session_id == r.session_id && r.outer->passed.passed;
}

// Validation, when this edit validates; a fragment that did not parse is
// refused by it with its position. One validation per fragment per call: a
// nested write of a fragment an outer request has validated at the same
// place takes its schema stage, and its rows too while the configuration
// has not changed since; a handler's tree derived from a validated record
// takes the schema stage and runs the rows.
// `at`: where the fragment is judged, when that is not the request's XPath
// (an insert is judged at the list its item goes into).
int validate_edit(edit_call &call, const char *xml, const parsed_fragment &fragment,
                  validation_outcome &validated, const char *at = nullptr) {
    request &r = call.own_req();
    r.passed = passed_validation{};
    if (!call.logged()) return 0;
    if (at == nullptr) at = r.xpath;
    const int kind = session_get_operation(r.session_id);
    const passed_validation *before = passed_before(r, kind, xml, fragment.doc(), at);
    validation_stages stages;
    int result = 0;
    if (before != nullptr) validated = validation_outcome{before->xsd, before->wrapper};
    if (before != nullptr && before->changes == library().configuration_changes) {
        stages.complete = true;
    } else {
        stages.schema_known = before != nullptr;
        stages.schema_promised = before == nullptr && r.derived && outer_passed(r);
        result = validate_parsed(r.session_id, at, xml, fragment.doc(), &validated, &stages);
    }
    // A whole configuration is judged anew each time.
    if (result == 0 && stages.complete && xml != nullptr && std::strcmp(at, "/profile") != 0) {
        r.passed.passed = true;
        r.passed.kind = kind;
        r.passed.xpath = at;
        r.passed.text = xml;
        r.passed.length = std::strlen(xml);
        r.passed.root = fragment.doc() != nullptr ? xmlDocGetRootElement(fragment.doc()) : nullptr;
        r.passed.changes = library().configuration_changes;
        r.passed.xsd = validated.xsd;
        r.passed.wrapper = validated.wrapper;
    }
    keep_place_rule_for(r.mode, validated);
    return result;
}

// `known`: the route of the target, found already (the configuration
// unchanged since).
int add_parsed(edit_call &call, parsed_fragment &fragment, const char *xml, int pos,
               const section_route *known = nullptr);

// `tree`, when given, is `xml` parsed already for the configuration.
int add_body(edit_call &call, const char *xml, int pos, unique_doc tree = nullptr) {
    const request &r = call.req();
    const int session_id = r.session_id;
    const char *xpath = r.xpath;
    if (argument_missing(session_id, xpath, xml, true)) return -1;
    if (call.logged() && xpath_check(session_id, xpath) != 0) return -1;
    call.kind().set(MGMT_OP_ADD);
    parsed_fragment fragment = tree ? parsed_fragment(std::move(tree), xml) : parsed_fragment(xml);
    return add_parsed(call, fragment, xml, pos);
}

// The tree form: the same checks, then the text form's course from its
// parse on, with the tree's serialisation as the text validators, object
// rows and hooks receive.
int add_node_body(edit_call &call, unique_doc tree, int pos, const std::vector<xmlNodePtr> *retexted, bool derived) {
    call.own_req().retexted = retexted;
    call.own_req().derived = derived;
    const request &r = call.req();
    const int session_id = r.session_id;
    const char *xpath = r.xpath;
    const xmlNodePtr root = tree ? xmlDocGetRootElement(tree.get()) : nullptr;
    if (argument_missing(session_id, xpath, root ? "" : nullptr, true)) return -1;
    if (call.logged() && xpath_check(session_id, xpath) != 0) return -1;
    call.kind().set(MGMT_OP_ADD);
    // Only validation, object rows and hooks read the text. A direct or
    // internal write has no rows or hooks; when it is not validated either
    // (a conversion session, or a tree an outer request of the call
    // validated at this place with the configuration unchanged since), the
    // text is never made and the tree goes in as it stands.
    if (r.mode != EDIT_PUBLIC) {
        const passed_validation *before =
            call.logged() ? passed_before(r, session_get_operation(session_id), "", tree.get()) : nullptr;
        if (!call.logged() || (before != nullptr && before->changes == library().configuration_changes)) {
            parsed_fragment fragment(std::move(tree), "");
            return add_parsed(call, fragment, "", pos);
        }
    }
    // A public write that is not validated and that no row takes reads no
    // text either. The route is found once (a refusal explains itself).
    std::optional<section_route> route;
    if (!call.logged()) {
        route = route_of_target(session_id, ROUTE_ADD, xpath);
        if (route->kind == section_route::NONE) {
            parsed_fragment fragment(std::move(tree), "");
            return add_parsed(call, fragment, "", pos, &*route);
        }
    }
    std::string text;
    if (!xml_node_dump(tree.get(), root, 0, 0, text)) return out_of_memory(session_id);
    const char *xml = text.c_str();
    parsed_fragment fragment(std::move(tree), xml);
    return add_parsed(call, fragment, xml, pos, route ? &*route : nullptr);
}

int add_parsed(edit_call &call, parsed_fragment &fragment, const char *xml, int pos, const section_route *known) {
    const request &r = call.req();
    const int session_id = r.session_id;
    const char *xpath = r.xpath;
    call.carry_fragment(fragment.doc(), xml);
    validation_outcome validated;
    if (validate_edit(call, xml, fragment, validated) != 0) {
        report_section_remedy(session_id, xpath, parsed_fragment_root(fragment.doc()));
        return -1;
    }

    const section_route route = known != nullptr          ? *known
                                : r.mode == EDIT_PUBLIC ? route_of_target(session_id, ROUTE_ADD, xpath)
                                                        : section_route{};
    if (route.kind == section_route::REFUSED) return refused_route(session_id, MSG_ADD_FAILED);
    if (route.kind == section_route::OBJECT) {
        row_scope running(route.key);
        int result = object_table_row(route.row)->add(session_id, xml);
        if (result != 0) mgmt_err_catalog(session_id, MSG_ADD_FAILED);
        return result;
    }
    unique_text copy(text_dup(xml));
    if (!copy) return out_of_memory(session_id);
    call.carry_fragment(fragment.doc(), copy.get());  // what a hook receives
    if (route.kind == section_route::HOOK) {
        const section_hook_ops *row = hook_table_row(route.row);
        row_scope running(route.key);
        int result =
            run_hook(session_id, copy, MSG_ADD_FAILED, [&](char **text) { return row->add(session_id, text); });
        if (result != 0) return result;
        fragment.follow(copy.get());
    }
    call.carry_fragment(nullptr, nullptr);
    if (!edit_targets_ready(session_id, call.logged(), "Failed to get op_doc", MSG_ADD_FAILED)) return -1;
    xpath_select nodes(config_document(), xpath);
    if (nodes.empty() || nodes[0]->type != XML_ELEMENT_NODE) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Get node is NULL(%s)", xpath);
        if (nodes.empty()) report_missing_target(session_id, xpath);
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
        const int items = element_child_count(parent);
        if (items == 0)
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL,
                            "Position %d names no item: %s is empty, so only MGMTAPI_LAST_POSITION (-1) adds to it",
                            pos, xpath);
        else
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL,
                            "Position %d names no item: %s holds %d, so give 1 to %d, or MGMTAPI_LAST_POSITION (-1) "
                            "to append",
                            pos, xpath, items, items);
        mgmt_err_catalog(session_id, MSG_ADD_FAILED);
        return -1;
    }
    if (route.kind == section_route::NONE && !route.in_section && r.mode == EDIT_PUBLIC) {
        bool taken = false;
        if (int result = sections_of_fragment_run(session_id, ROUTE_ADD, fragment, parent, taken); result != 0 || taken)
            return result;
    }
    unique_node element = fragment.take_root(session_id, "Failed to copy xml node");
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
    if (call.logged()) {
        log_command command;
        command.action = "add";
        command.xpath = logged_item_xpath(xpath, linked);
        command.data_node = linked;
        command.position = pos;
        change_log_append(command);
    }
    return 0;
}

// `known`: the route of the target, found already (the configuration
// unchanged since).
int update_parsed(edit_call &call, parsed_fragment &fragment, const char *xml, const section_route *known = nullptr);

// `tree`, when given, is `xml` parsed already for the configuration.
int update_body(edit_call &call, const char *xml, unique_doc tree = nullptr) {
    const request &r = call.req();
    if (argument_missing(r.session_id, r.xpath, xml, true, "Empty XPath")) return -1;
    parsed_fragment fragment = tree ? parsed_fragment(std::move(tree), xml) : parsed_fragment(xml);
    return update_parsed(call, fragment, xml);
}

// The tree form: the text form's course from its parse on, with the tree's
// serialisation as the text validators, object rows and hooks receive.
int update_node_body(edit_call &call, unique_doc tree) {
    const request &r = call.req();
    const xmlNodePtr root = tree ? xmlDocGetRootElement(tree.get()) : nullptr;
    if (argument_missing(r.session_id, r.xpath, root ? "" : nullptr, true, "Empty XPath")) return -1;
    // Only validation, object rows and hooks read the text: an update that
    // is not validated and that no row takes goes in as the tree stands.
    // The route is found once (a refusal explains itself).
    std::optional<section_route> route;
    if (!call.logged()) {
        route = r.mode == EDIT_PUBLIC ? route_of_target(r.session_id, ROUTE_UPDATE, r.xpath) : section_route{};
        if (route->kind == section_route::NONE) {
            parsed_fragment fragment(std::move(tree), "");
            return update_parsed(call, fragment, "", &*route);
        }
    }
    std::string text;
    if (!xml_node_dump(tree.get(), root, 0, 0, text)) return out_of_memory(r.session_id);
    const char *xml = text.c_str();
    parsed_fragment fragment(std::move(tree), xml);
    return update_parsed(call, fragment, xml, route ? &*route : nullptr);
}

// Whether the XPath selects one stored list and the fragment is that list
// as stored.
bool list_given_back(const char *xpath, xmlDocPtr fragment) {
    xmlNodePtr root = fragment != nullptr ? xmlDocGetRootElement(fragment) : nullptr;
    xmlDocPtr doc = config_document();
    if (root == nullptr || doc == nullptr || !is_list(root)) return false;
    xpath_select nodes(doc, xpath);
    return nodes.size() == 1 && below_root(nodes[0]) && xmlStrEqual(nodes[0]->name, root->name) &&
           same_content(nodes[0], root);
}

// A stored element and the given one that takes its place.
struct part_swap {
    xmlNodePtr stored, given;
};

// The parts of `given` that differ from `stored` (elements written out
// alike, found so by the caller), each paired with the stored part it
// replaces: the children alike at both ends stay; those between are taken
// one by one, an item of a list whole, any other element by its own
// parts where it can be, else whole. False when what lies between is not
// the same run of elements on both sides (a part added, left out or moved,
// a text changed).
bool parts_to_swap(xmlNodePtr stored, xmlNodePtr given, std::vector<part_swap> &swaps) {
    xmlNodePtr a = stored->children, b = given->children;
    while (a != nullptr && b != nullptr && same_saved_tree(a, b)) {
        a = a->next;
        b = b->next;
    }
    if (a == nullptr || b == nullptr) return a == nullptr && b == nullptr;
    xmlNodePtr y = stored->last, z = given->last;
    while (y != a && z != b && same_saved_tree(y, z)) {
        y = y->prev;
        z = z->prev;
    }
    const bool items = is_list(stored);
    for (;; a = a->next, b = b->next) {
        if (same_saved_tree(a, b)) {
            // Alike between two changed parts: it stays.
        } else if (a->type != XML_ELEMENT_NODE || b->type != XML_ELEMENT_NODE || !xmlStrEqual(a->name, b->name)) {
            return false;
        } else {
            const size_t before = swaps.size();
            if (items || !same_saved_element(a, b) || !parts_to_swap(a, b, swaps)) {
                swaps.resize(before);
                swaps.push_back({a, b});
            }
        }
        if (a == y || b == z) return a == y && b == z;
    }
}

// A whole configuration that changes some of its parts: each changed part
// takes the place of the stored one, the rest stays in place, so that the
// call pays for what it changes and the journal records each swapped part.
// False, with nothing done, where the configuration goes in whole as
// before: its root differs, the parts do not pair one by one, the write
// leaves items out (their judgment follows the replaced root), or a kept
// part holds a secret the whole write would encipher.
bool changed_parts_swapped(xmlNodePtr stored, xmlNodePtr given) {
    if (!journal_active() || !library().left_out.empty() || !same_saved_element(stored, given)) return false;
    std::vector<part_swap> swaps;
    if (!parts_to_swap(stored, given, swaps) || swaps.empty() || secret_net_would_change(stored)) return false;
    for (const part_swap &swap : swaps) {
        xmlUnlinkNode(swap.given);
        xmlAddPrevSibling(swap.stored, swap.given);
        journal_linked(swap.given);
        journal_unlink(swap.stored);
    }
    return true;
}

// The change log's record of an update whose data is `data`, as it stands.
int logged_update(const char *xpath, xmlNodePtr data) {
    log_command command;
    command.action = "update";
    command.xpath = xpath;
    command.data_node = data;
    change_log_append(command);
    return 0;
}

// Whether a caller's update at the plain XPath of an abstract object gives
// back what a read there answers: its row would take the object apart and
// make it again (new names and places, logged writes), so it changes
// nothing instead, and nothing judges it as a change. A read cut short by a
// failed allocation decides nothing: the update fails.
enum class given_back { YES, NO, FAILED };

given_back abstract_read_given_back(int session_id, const char *xpath, xmlDocPtr fragment) {
    xmlNodePtr given = fragment != nullptr ? xmlDocGetRootElement(fragment) : nullptr;
    if (given == nullptr) return given_back::NO;
    const std::optional<std::string> path = plain_xpath_path(xpath);
    const int row = path ? object_row_at(*path) : -1;
    if (row < 0 || !object_row_abstract(row) || !object_row_has(row, "GET")) return given_back::NO;
    const unsigned long failures = libxml_memory_failures();
    // The read's own reasons (an entry it leaves out) are not the update's.
    const int mark = err_list_mark(session_id);
    unique_text answer(_mgmtapi_get(session_id, xpath));
    unique_doc read = answer ? xml_parse_text(answer.get(), std::strlen(answer.get()), 0, nullptr) : nullptr;
    if (libxml_memory_failures() != failures) {
        mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Unable to read %s to compare the fragment with it", xpath);
        return given_back::FAILED;
    }
    err_list_cut_back(session_id, mark);
    return read && same_content(xmlDocGetRootElement(read.get()), given) ? given_back::YES : given_back::NO;
}

int update_parsed(edit_call &call, parsed_fragment &fragment, const char *xml, const section_route *known) {
    const request &r = call.req();
    const int session_id = r.session_id;
    const char *xpath = r.xpath;
    call.carry_fragment(fragment.doc(), xml);
    validation_outcome validated;
    if (call.logged()) {
        if (xpath_check(session_id, xpath) != 0) return -1;
        if (r.mode == EDIT_PUBLIC && r.caller_issued()) {
            const given_back back = abstract_read_given_back(session_id, xpath, fragment.doc());
            if (back == given_back::FAILED) return -1;
            if (back == given_back::YES) return 0;
        }
        call.kind().set(MGMT_OP_UPDATE);
        if (validate_edit(call, xml, fragment, validated) != 0) {
            report_update_remedy(session_id, xpath);
            return -1;
        }
    }
    const section_route route = known != nullptr          ? *known
                                : r.mode == EDIT_PUBLIC ? route_of_target(session_id, ROUTE_UPDATE, xpath)
                                                        : section_route{};
    if (route.kind == section_route::REFUSED) return refused_route(session_id, MSG_UPDATE_FAILED);
    // A list given back as stored changes none of its items: no row that
    // writes one item is asked to take it.
    if (route.kind != section_route::NONE && list_given_back(xpath, fragment.doc())) return 0;
    if (route.kind == section_route::OBJECT) {
        row_scope running(route.key);
        int result = object_table_row(route.row)->update(session_id, xpath, xml);
        if (result != 0) mgmt_err_catalog(session_id, MSG_UPDATE_FAILED);
        return result;
    }
    // Only a hook of the route receives (and may replace) a copy of the text.
    unique_text copy;
    if (route.kind == section_route::HOOK) {
        copy.reset(text_dup(xml));
        if (!copy) return out_of_memory(session_id);
        call.carry_fragment(fragment.doc(), copy.get());  // what a hook receives
        const section_hook_ops *row = hook_table_row(route.row);
        row_scope running(route.key);
        int result = run_hook(session_id, copy, MSG_UPDATE_FAILED,
                              [&](char **text) { return row->update(session_id, xpath, text); });
        if (result != 0) return result;
        fragment.follow(copy.get());
    }
    call.carry_fragment(nullptr, nullptr);
    if (!edit_targets_ready(session_id, call.logged(), "Failed to get fd of op XML", MSG_UPDATE_FAILED))
        return -1;
    xmlDocPtr doc = config_document();
    xpath_select nodes(doc, xpath);
    if (nodes.empty()) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Get node is NULL(%s)", xpath);
        mgmt_err_catalog(session_id, MSG_UPDATE_FAILED);
        return -1;
    }
    xmlNodePtr old_node = nodes[0];
    if (route.kind == section_route::NONE && !route.in_section && r.mode == EDIT_PUBLIC) {
        bool taken = false;
        if (int result = sections_of_fragment_run(session_id, ROUTE_UPDATE, fragment, old_node->parent, taken);
            result != 0 || taken)
            return result;
    }
    // The root is replaced only by a whole configuration given at "/profile";
    // anything else replaces an element below it by one of the same name,
    // where the fragment was validated.
    xmlNodePtr given = fragment.doc() ? xmlDocGetRootElement(fragment.doc()) : nullptr;
    const bool whole = given != nullptr && in_configuration(old_node) && is_root(old_node) &&
                       std::strcmp(xpath, "/profile") == 0 && std::strcmp(name_of(given), "profile") == 0;
    // A whole configuration given back as stored changes nothing, its layout
    // and the stored forms of its secrets included; its tree is not moved.
    if (whole && configuration_as_stored(old_node, given)) return 0;
    // The log says what it says of a whole configuration given: the root,
    // now as given, is its data.
    if (whole && call.logged() && changed_parts_swapped(old_node, given)) return logged_update(xpath, old_node);
    // An element given as it is stored (after the rows' rewrites) stays as
    // it is, byte for byte, and nothing is logged; but a secret stored in
    // clear is enciphered by the write.
    if (!whole && call.logged() && given != nullptr && below_root(old_node) &&
        xmlStrEqual(given->name, old_node->name) && same_read_tree(old_node, given) &&
        !secret_net_would_change(old_node))
        return 0;
    unique_node element = fragment.take_root(session_id, "Failed to add new XML node");
    if (!element) {
        mgmt_err_catalog(session_id, MSG_UPDATE_FAILED);
        return -1;
    }
    const char *root_name = name_of(element.get());
    bool fits = whole || (below_root(old_node) &&
                          (validated.xsd.empty() || (std::strcmp(root_name, name_of(old_node)) == 0 &&
                                                     fits_validated_parent(validated, old_node->parent, root_name))));
    if (!fits) {
        refuse_target(session_id, xpath, MSG_UPDATE_FAILED);
        return -1;
    }
    nodes.release();  // the replaced node may be freed below
    xmlNodePtr linked = element.release();
    if (whole) {
        journal_replace_root(doc, linked);
    } else {
        xmlAddPrevSibling(old_node, linked);
        journal_linked(linked);
        journal_unlink(old_node);
    }
    return call.logged() ? logged_update(xpath, linked) : 0;
}

}  // namespace

bool selection_current(const request &r) {
    return journal_active() && r.selection_changes == library().configuration_changes;
}

const std::vector<xmlNodePtr> *delete_selection(const char *xpath) {
    const request *r = current_request();
    if (r == nullptr || xpath == nullptr || r->xpath == nullptr || !selection_current(*r) ||
        std::strcmp(r->xpath, xpath) != 0)
        return nullptr;
    return &r->selection;
}

namespace {

int delete_body(edit_call &call) {
    const request &r = call.req();
    const int session_id = r.session_id;
    const char *xpath = r.xpath;
    int outer = call.kind().saved();
    bool inside_update = outer == MGMT_OP_UPDATE || outer == MGMT_OP_DELETE_IN_UPDATE;
    if (inside_update && xpath != nullptr && delete_validated_inside_update(xpath)) inside_update = false;
    call.kind().set(inside_update ? MGMT_OP_DELETE_IN_UPDATE : MGMT_OP_DELETE);
    // The caller's delete starts its list afresh before a row takes it over,
    // as validation does for the other edits.
    if (r.caller_issued() && call.logged()) mgmtapi_free_errs(session_id);

    if (argument_missing(session_id, xpath, nullptr, false, "Empty Xpath")) return -1;
    if (call.logged() && xpath_check(session_id, xpath) != 0) return -1;
    if (r.mode == EDIT_PUBLIC) {
        const section_route route = route_of_target(session_id, ROUTE_DELETE, xpath,
                                                    r.target_path.empty() ? nullptr : &r.target_path);
        if (route.kind == section_route::REFUSED) return -1;
        row_scope running(route.key);
        if (route.kind == section_route::OBJECT) return object_table_row(route.row)->del(session_id, xpath);
        if (route.kind == section_route::HOOK) {
            int result = hook_table_row(route.row)->del(session_id, xpath);
            if (result != 0) return result;
        }
    }
    if (call.logged() && !inside_update && validate_parsed(session_id, xpath, nullptr, nullptr, nullptr) != 0)
        return -1;

    if (!edit_targets_ready(session_id, call.logged(), "Failed to get fd of op XML", 0)) return -1;
    // The target's selection serves while nothing changed since.
    std::vector<xmlNodePtr> nodes;
    std::unique_ptr<xpath_select> selection;  // owns what it selected (a namespace node is a copy)
    if (selection_current(r)) {
        nodes.swap(r.selection);
    } else {
        selection = std::make_unique<xpath_select>(config_document(), xpath);
        for (int i = 0; i < selection->size(); ++i) nodes.push_back((*selection)[i]);
    }
    r.selection_changes = ~0ULL;
    if (nodes.empty()) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Get node is NULL(%s)", xpath);
        return -1;
    }
    // Only elements below the root are deleted; the selection is refused
    // whole otherwise.
    for (xmlNodePtr node : nodes)
        if (!below_root(node)) {
            refuse_target(session_id, xpath, 0);
            return -1;
        }
    // A node whose ancestor is selected too goes with that ancestor (one
    // node, the usual delete, has none).
    std::vector<xmlNodePtr> doomed;
    if (nodes.size() == 1) {
        doomed.swap(nodes);
    } else {
        std::unordered_set<xmlNodePtr> selected(nodes.begin(), nodes.end());
        for (xmlNodePtr node : nodes) {
            bool covered = false;
            for (xmlNodePtr up = node->parent; up != nullptr && !covered; up = up->parent)
                covered = selected.count(up) != 0;
            if (!covered) doomed.push_back(node);
        }
    }
    selection.reset();  // the unlinked nodes may be freed below
    for (xmlNodePtr node : doomed) journal_unlink(node);
    // The room goes back with the request (nothing reads its selection now).
    doomed.clear();
    if (doomed.capacity() > r.selection.capacity()) r.selection.swap(doomed);
    if (call.logged()) {
        log_command command;
        command.action = "delete";
        command.xpath = xpath;
        change_log_append(std::move(command));
    }
    return 0;
}

// The XPath of the list an item inserted before the XPath's first node goes
// into, judged as the add of the item there: the XPath's parent when it
// selects that very element, else the list's place by element names (a
// position only where a name repeats). The XPath itself when it selects no
// element below the root (the insert is refused further on).
std::string inserted_list_xpath(const char *xpath) {
    xmlDocPtr doc = config_document();
    if (doc == nullptr) return xpath;
    xpath_select nodes(doc, xpath);
    if (nodes.empty() || !below_root(nodes[0])) return xpath;
    xmlNodePtr list = nodes[0]->parent;
    std::string parent = xpath_parent(xpath);
    if (!parent.empty()) {
        xpath_select same(doc, parent.c_str());
        if (same.size() == 1 && same[0] == list) return parent;
    }
    std::string path;
    for (xmlNodePtr n = list; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent) {
        int position = 0, named = 0;
        for (xmlNodePtr p = n->parent != nullptr ? n->parent->children : nullptr; p != nullptr; p = p->next) {
            if (p->type != XML_ELEMENT_NODE || !xmlStrEqual(p->name, n->name)) continue;
            ++named;
            if (p == n) position = named;
        }
        std::string step = "/" + std::string(name_of(n));
        if (named > 1) step += "[" + std::to_string(position) + "]";
        path.insert(0, step);
    }
    return path;
}

// `tree`, when given, is the fragment, and its serialisation is the text
// validators and hooks read (as add_node_body).
int insert_body(edit_call &call, const char *xml, unique_doc tree = nullptr) {
    const request &r = call.req();
    const int session_id = r.session_id;
    const char *xpath = r.xpath;
    const xmlNodePtr tree_root = tree ? xmlDocGetRootElement(tree.get()) : nullptr;
    if (tree_root != nullptr) xml = "";
    if (xpath == nullptr || xml == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "invliad argument.xpath = %s,xmlstr = %s", nz(xpath),
                        xml ? "(given)" : "(null)");
        return -1;
    }
    if (xpath_check(session_id, xpath) != 0) return -1;
    // An insert is an add at a position: every rule of an add judges it.
    call.kind().set(MGMT_OP_ADD);
    // A place no row lets an insert reach is refused before any rule
    // judges the item, the list started afresh as validation would.
    if (r.caller_issued() && call.logged()) mgmtapi_free_errs(session_id);
    const section_route route = route_of_target(session_id, ROUTE_INSERT, xpath);
    if (route.kind == section_route::REFUSED) return -1;
    // Only validation and a hook's add read the text: an insert that is not
    // validated and that no row takes goes in as the tree stands.
    std::string text;
    if (tree_root != nullptr && (call.logged() || route.kind != section_route::NONE)) {
        if (!xml_node_dump(tree.get(), tree_root, 0, 0, text)) return out_of_memory(session_id);
        xml = text.c_str();
    }
    parsed_fragment fragment = tree_root != nullptr ? parsed_fragment(std::move(tree), xml) : parsed_fragment(xml);
    call.carry_fragment(fragment.doc(), xml);
    validation_outcome validated;
    // Only a logged write is validated, at the list the item joins.
    const std::string list = call.logged() ? inserted_list_xpath(xpath) : std::string(xpath);
    if (validate_edit(call, xml, fragment, validated, list.c_str()) != 0) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Can't validate xml fragment");
        return -1;
    }
    unique_text copy;  // the hook's text, which the fragment follows
    if (route.kind == section_route::HOOK) {
        // A new item of a hooked section is what the hook's add prepares.
        const section_hook_ops *row = hook_table_row(route.row);
        if (row->add != nullptr) {
            copy.reset(text_dup(xml));
            if (!copy) return out_of_memory(session_id);
            row_scope running(route.key);
            int result =
                run_hook(session_id, copy, MSG_ADD_FAILED, [&](char **text) { return row->add(session_id, text); });
            if (result != 0) return result;
            fragment.follow(copy.get());
        }
    }
    if (!edit_targets_ready(session_id, call.logged(), "Can't get op fd", 0, "Can't get root doc")) return -1;
    xpath_select nodes(config_document(), xpath);
    if (nodes.empty()) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Could not get nodes: %s", xpath);
        return -1;
    }
    call.carry_fragment(nullptr, nullptr);
    xmlNodePtr sibling = nodes[0];
    if (!below_root(sibling)) {
        refuse_target(session_id, xpath, 0);
        return -1;
    }
    if (route.kind == section_route::NONE && !route.in_section) {
        bool taken = false;
        if (int result = sections_of_fragment_run(session_id, ROUTE_INSERT, fragment, sibling->parent, taken);
            result != 0 || taken)
            return result;
    }
    unique_node element = fragment.take_root(session_id, "Unable to add new XML node");
    if (!element) return -1;
    if (!fits_validated_parent(validated, sibling->parent, name_of(element.get()))) {
        refuse_target(session_id, xpath, 0);
        return -1;
    }
    xmlNodePtr linked = element.release();
    xmlAddPrevSibling(sibling, linked);
    journal_linked(linked);
    if (call.logged()) {
        log_command command;
        command.action = "add";
        command.xpath = logged_item_xpath(xpath_parent(xpath), linked);
        command.data_node = linked;
        command.position = element_position(linked);
        change_log_append(command);
    }
    return 0;
}

int move_body(edit_call &call, int from, int to) {
    const int session_id = call.req().session_id;
    const char *xpath = call.req().xpath;
    if (xpath == nullptr || from <= 0 || to <= 0) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "xpath is NULL, or from/to is invalid.");
        return -1;
    }
    if (xpath_check(session_id, xpath) != 0) return -1;
    if (route_of_target(session_id, ROUTE_MOVE, xpath).kind == section_route::REFUSED) return -1;
    const bool logged = call.logged();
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
    // Positions are judged first: only an existing item stays where it is.
    if (from == to) return 0;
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

}  // namespace

std::string xpath_parent(const std::string &xpath) {
    size_t cut = std::string::npos;
    xpath_top_level(xpath, [&](size_t i) {
        if (xpath[i] == '/') cut = i;
    });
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

int config_add(int session_id, const char *xpath, const char *xml, int pos, edit_mode mode) {
    return run_edit(session_id, MGMT_OP_ADD, mode, xpath, [&](edit_call &call) { return add_body(call, xml, pos); });
}

int config_add_node(int session_id, const char *xpath, unique_doc fragment, int pos, edit_mode mode,
                    const std::vector<xmlNodePtr> *retexted, bool derived) {
    return run_edit(session_id, MGMT_OP_ADD, mode, xpath, [&](edit_call &call) {
        return add_node_body(call, std::move(fragment), pos, retexted, derived);
    });
}

int config_update(int session_id, const char *xpath, const char *xml, edit_mode mode) {
    return run_edit(session_id, MGMT_OP_UPDATE, mode, xpath, [&](edit_call &call) { return update_body(call, xml); });
}

int config_update_node(int session_id, const char *xpath, unique_doc fragment, edit_mode mode) {
    return run_edit(session_id, MGMT_OP_UPDATE, mode, xpath,
                    [&](edit_call &call) { return update_node_body(call, std::move(fragment)); });
}

int config_update_given(int session_id, const char *xpath, const char *xml, unique_doc tree, edit_mode mode) {
    return run_edit(session_id, MGMT_OP_UPDATE, mode, xpath,
                    [&](edit_call &call) { return update_body(call, xml, std::move(tree)); });
}

int config_delete(int session_id, const char *xpath, edit_mode mode) {
    return run_edit(session_id, MGMT_OP_DELETE, mode, xpath, [&](edit_call &call) { return delete_body(call); });
}

int config_insert(int session_id, const char *xpath, const char *xml) {
    return run_edit(session_id, MGMT_OP_ADD, EDIT_PUBLIC, xpath, [&](edit_call &call) { return insert_body(call, xml); });
}

int config_insert_node(int session_id, const char *xpath, unique_doc fragment) {
    return run_edit(session_id, MGMT_OP_ADD, EDIT_PUBLIC, xpath,
                    [&](edit_call &call) { return insert_body(call, nullptr, std::move(fragment)); });
}

int config_move(int session_id, const char *xpath, int from, int to) {
    return run_edit(session_id, MGMT_OP_NONE, EDIT_PUBLIC, xpath,
                    [&](edit_call &call) { return move_body(call, from, to); });
}

namespace {

// The caller's writes with the text parsed once already (`tree`, or
// nullptr: the write parses it).
int add_given(int session_id, const char *xpath, const char *xml, unique_doc tree) {
    return run_edit(session_id, MGMT_OP_ADD, EDIT_PUBLIC, xpath,
                    [&](edit_call &call) { return add_body(call, xml, -1, std::move(tree)); });
}

int update_given(int session_id, const char *xpath, const char *xml, unique_doc tree) {
    return run_edit(session_id, MGMT_OP_UPDATE, EDIT_PUBLIC, xpath,
                    [&](edit_call &call) { return update_body(call, xml, std::move(tree)); });
}

int update_or_add_given(int session_id, const char *xpath, const char *xml, unique_doc tree) {
    libxml_report_scope reports(session_id);
    if (!session_open_or_report(session_id)) return -1;
    // One transaction over the update or add it leads to, which are the
    // caller's own requests.
    edit_transaction transaction(!session_is_conversion(session_id), session_id);
    return transaction.finish([&]() -> int {
        if (xpath == nullptr || xml == nullptr) {
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "invliad argument.xpath = %s,xmlstr = %s", nz(xpath),
                            xml ? "(given)" : "(null)");
            return -1;
        }
        if (xpath_check(session_id, xpath) != 0) return -1;
        // A malformed XPath selects nothing, which must not read as "absent";
        // compiling it tells without evaluating it twice.
        if (!xpath_compiles(xpath)) {
            mgmt_err_printf(session_id, MGMT_ERR_XPATH, "xpath is invalid");
            mgmt_err_catalog(session_id, MSG_INVALID_ARGUMENT);
            return -1;
        }
        if (abstract_list_misnamed(session_id, xpath)) return refused_route(session_id, MSG_UPDATE_FAILED);
        if (stored_or_held(session_id, xpath) || update_or_add_always_updates(xpath))
            return update_given(session_id, xpath, xml, std::move(tree));
        std::string parent = xpath_parent(xpath);
        int result = add_given(session_id, parent.c_str(), xml, std::move(tree));
        // The tree went into the add: the update parses the text again.
        if (update_or_add_updates_after_adding(xpath)) result = config_update(session_id, xpath, xml, EDIT_PUBLIC);
        return result;
    }());
}

}  // namespace

int config_update_or_add(int session_id, const char *xpath, const char *xml) {
    return update_or_add_given(session_id, xpath, xml, nullptr);
}

int config_validate(int session_id, const char *xpath, const char *xml) {
    // Where no write can be tried and taken back (no open session or
    // document, a conversion session, a journal turned off, a call inside
    // another) the fragment is judged where it stands, as before.
    libxml_report_scope reports(session_id);
    xmlDocPtr doc = config_document();
    if (std::getenv("SKIP_VALIDATION") != nullptr || xpath == nullptr || xml == nullptr || doc == nullptr ||
        session_slot(session_id) == nullptr || session_is_conversion(session_id) || library().journal_disabled ||
        current_request() != nullptr || journal_active() || !xpath_compiles(xpath))
        return validate_fragment(session_id, xpath, xml, nullptr);
    // Nothing selected and no parent to add at: no write is placed.
    // What the XPath selects first, read before any write changes it.
    bool element = false;
    std::string named;
    {
        xpath_select selected(doc, xpath);
        if (selected.empty() && xpath_parent(xpath).empty()) return validate_fragment(session_id, xpath, xml, nullptr);
        element = !selected.empty() && selected[0]->type == XML_ELEMENT_NODE;
        if (element) named = name_of(selected[0]);
    }
    if (!element)
        if (std::optional<std::string> path = plain_xpath_path(xpath)) named = path->substr(path->rfind('/') + 1);
    mgmtapi_free_errs(session_id);
    library().caller_validation_answer = 0;
    edit_transaction trial(true, session_id);
    const int result = trial.finish_undone([&]() -> int {
        // The fragment's root name decides between the writes: the element
        // the XPath names (stored, or by its plain path) is updated, or
        // added at its parent when absent; another root goes below it. It
        // is parsed once, as the write parses it, and the tree handed on.
        // A text the write cannot take goes on as text, which the write
        // refuses as it would; its root, if it has one, still decides.
        unique_doc parsed = xml_parse_fragment_for(xml, doc, nullptr);
        unique_doc refused = parsed ? nullptr : xml_parse_text(xml, std::strlen(xml), 0, nullptr);
        xmlDocPtr read = parsed ? parsed.get() : refused.get();
        xmlNodePtr root = read != nullptr ? xmlDocGetRootElement(read) : nullptr;
        if (root != nullptr && !named.empty() && named != name_of(root))
            return add_given(session_id, xpath, xml, std::move(parsed));
        refused.reset();
        if (!element) return update_or_add_given(session_id, xpath, xml, std::move(parsed));
        return update_given(session_id, xpath, xml, std::move(parsed));
    }());
    const int answer = library().caller_validation_answer;
    library().caller_validation_answer = 0;
    if (result == 0) return 0;
    return answer == 8 ? 8 : 1;
}

bool edit_is_caller_update() {
    const request *r = current_request();
    return r != nullptr && r->operation == MGMT_OP_UPDATE && r->mode == EDIT_PUBLIC && r->caller_issued();
}

int config_add_internal(int session_id, const char *xpath, const char *xml, int pos) {
    return config_add(session_id, xpath, xml, pos, EDIT_INTERNAL);
}

int mgmtapi_update_convert(int session_id, const char *xpath, const char *xml) {
    return guarded_entry<int>(session_id, -1, [&] { return config_update(session_id, xpath, xml, EDIT_INTERNAL); });
}

int config_delete_internal(int session_id, const char *xpath) {
    return config_delete(session_id, xpath, EDIT_INTERNAL);
}

int config_add_if_absent(int session_id, const char *parent_xpath, const char *node_xpath,
                         const char *xml) {
    xmlDocPtr doc = config_document();
    if (parent_xpath == nullptr || node_xpath == nullptr || xml == nullptr || doc == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_ARGUMENT, "Missing argument or configuration");
        return -1;
    }
    if (!xpath_select(doc, node_xpath).empty()) return 0;
    xpath_select parent(doc, parent_xpath);
    if (parent.empty() || !in_configuration(parent[0])) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Get node is NULL(%s)", parent_xpath);
        return -1;
    }
    parsed_fragment fragment(xml);
    unique_node element = fragment.take_root(session_id, "Failed to copy xml node");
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
