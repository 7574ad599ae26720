#include "mgmtapi/core/read/config_read.h"

#include <libxml/parser.h>
#include <libxml/xpathInternals.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mgmtapi/core/read/name_index.h"
#include "mgmtapi/core/read/simple_path.h"
#include "mgmtapi/core/sections/dispatch_tables.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/strings.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/core/support/xml_output.h"
#include "mgmtapi/core/write/edit_journal.h"

namespace {

// Creating a context registers every XPath function anew, which costs more
// than most evaluations; one context serves every document in turn.
xmlXPathContextPtr context_for(xmlDocPtr doc) {
    if (library().xpath_context == nullptr) library().xpath_context = xmlXPathNewContext(nullptr);
    if (library().xpath_context == nullptr) return nullptr;
    library().xpath_context->doc = doc;
    library().xpath_context->node = nullptr;
    library().xpath_context->contextSize = -1;
    library().xpath_context->proximityPosition = -1;
    return library().xpath_context;
}

}  // namespace

void xpath_context_release() {
    if (library().xpath_context != nullptr) xmlXPathFreeContext(library().xpath_context);
    library().xpath_context = nullptr;
}

namespace {

// Every evaluation runs under an operation budget sized to the document:
// libxml2 counts the nodes an evaluation visits, so a linear query costs a
// few operations per node, and a nested one that would run for hours is
// stopped. The floor leaves small configurations room for quadratic queries.
constexpr unsigned long kOperationsPerNode = 64;
constexpr unsigned long kOperationFloor = 8UL << 20;

unsigned long budget_of(unsigned long nodes) {
    return nodes > kOperationFloor / kOperationsPerNode ? nodes * kOperationsPerNode : kOperationFloor;
}

unsigned long node_count(xmlDocPtr doc) {
    unsigned long count = 0;
    xmlNodePtr root = reinterpret_cast<xmlNodePtr>(doc);
    for (xmlNodePtr n = root->children; n != nullptr;) {
        ++count;
        if (n->type == XML_ELEMENT_NODE)
            for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) ++count;
        if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
            n = n->children;
            continue;
        }
        while (n != nullptr && n->next == nullptr) {
            n = n->parent;
            if (n == root) n = nullptr;
        }
        if (n != nullptr) n = n->next;
    }
    return count;
}

#if LIBXML_VERSION >= 21200
void ignore_error(void *, const xmlError *error) { libxml_note_error(error); }
#else
void ignore_error(void *, xmlError *error) { libxml_note_error(error); }
#endif

void reset_position(xmlXPathContextPtr context) {
    context->node = nullptr;
    context->contextSize = -1;
    context->proximityPosition = -1;
}

// The engine's answer to an XPath. (xmlXPathEvalExpression frees its parser
// context twice when its value stack cannot be allocated, in libxml2 2.9:
// the stack is made here first.)
xmlXPathObjectPtr evaluate_text(const char *xpath, xmlXPathContextPtr context) {
    const std::string expression = engine_expression(xpath);
    xmlXPathParserContextPtr parser = xmlXPathNewParserContext(BAD_CAST expression.c_str(), context);
    if (parser == nullptr) return nullptr;
    if (parser->valueTab == nullptr) {
        parser->valueTab = static_cast<xmlXPathObjectPtr *>(xmlMalloc(10 * sizeof(xmlXPathObjectPtr)));
        if (parser->valueTab == nullptr) {
            xmlXPathFreeParserContext(parser);
            return nullptr;
        }
        parser->valueNr = 0;
        parser->valueMax = 10;
        parser->value = nullptr;
    }
    xmlXPathEvalExpr(parser);
    xmlXPathObjectPtr result = parser->error == XPATH_EXPRESSION_OK ? valuePop(parser) : nullptr;
    xmlXPathFreeParserContext(parser);
    return result;
}

#ifndef NDEBUG
// The answer of a prefix walk is the engine's over the whole document, node
// for node in document order (outside any budget, not counted).
void check_against_engine(const char *xpath, xmlXPathContextPtr context, xmlXPathObjectPtr given) {
    const unsigned long limit = context->opLimit, count = context->opCount;
    xmlStructuredErrorFunc reporter = context->error;
    context->opLimit = 0;
    context->error = ignore_error;
    reset_position(context);
    const unsigned long failures = libxml_memory_failures();
    xmlXPathObjectPtr whole = evaluate_text(xpath, context);
    if (whole != nullptr && libxml_memory_failures() != failures) {
        xmlXPathFreeObject(whole);
        whole = nullptr;
    }
    xmlNodeSetPtr a = given->nodesetval, b = whole != nullptr ? whole->nodesetval : nullptr;
    const int size = a != nullptr ? a->nodeNr : 0;
    // (An evaluation under a failed allocation proves nothing.)
    bool same = whole == nullptr || (whole->type == XPATH_NODESET && (b != nullptr ? b->nodeNr : 0) == size);
    for (int i = 0; whole != nullptr && same && i < size; ++i) same = a->nodeTab[i] == b->nodeTab[i];
    if (!same) std::abort();  // the prefix walk answers another question
    xmlXPathFreeObject(whole);
    context->opLimit = limit;
    context->opCount = count;
    context->error = reporter;
}
#endif

// One evaluation under `budget`, the one road of every XPath the core reads,
// counts, deletes or updates by: the plain-path walk, else the walk of the
// longest plain prefix with the engine from its nodes, else the engine over
// the whole document. A quiet one reports nothing to the libxml2 handlers.
xmlXPathObjectPtr evaluate(xmlDocPtr doc, const char *xpath, xmlXPathContextPtr context, unsigned long budget,
                           bool quiet) {
    context->opLimit = budget;
    context->opCount = 0;
    context->error = quiet ? ignore_error : nullptr;
    reset_position(context);
    xmlXPathObjectPtr result = simple_path_select(doc, xpath, context);
    // A walk that ran out of budget is not run again.
    if (result == nullptr && context->opCount < budget) {
        reset_position(context);
#ifndef NDEBUG
        const unsigned long failures = libxml_memory_failures();
#endif
        result = prefix_path_select(doc, xpath, context);
#ifndef NDEBUG
        // A walk under a failed allocation answers nothing to compare.
        if (result != nullptr && libxml_memory_failures() == failures) check_against_engine(xpath, context, result);
#endif
    }
    if (result == nullptr && context->opCount < budget) {
        reset_position(context);
        if (doc == library().document) ++library().xpath_document_evaluations;
        result = evaluate_text(xpath, context);
    }
    context->error = nullptr;
    return result;
}

bool out_of_budget(xmlXPathContextPtr context) { return context->opCount >= context->opLimit; }

// The refusal names the XPath's length only; it goes where libxml2's own
// reports of the call go.
void report_over_budget(const char *xpath, unsigned long budget) {
    if (xmlStructuredError == nullptr) return;
    std::string message = "The XPath (" + std::to_string(std::strlen(xpath)) +
                          " characters) was stopped: it needs more than the " + std::to_string(budget) +
                          " operations allowed for this configuration";
    xmlError error{};
    error.domain = XML_FROM_XPATH;
    error.code = XML_XPATH_EXPRESSION_OK + (XPATH_OP_LIMIT_EXCEEDED - XPATH_EXPRESSION_OK);
    error.level = XML_ERR_ERROR;
    error.message = message.data();
    xmlStructuredError(xmlStructuredErrorContext, &error);
}

}  // namespace

xpath_select::xpath_select(xmlDocPtr doc, const char *xpath) {
    if (doc == nullptr || xpath == nullptr) return;
    xmlXPathContextPtr context = context_for(doc);
    if (context == nullptr) {
        result_ = simple_path_select(doc, xpath, nullptr);
        return;
    }
    library_state &lib = library();
    const unsigned long failures = libxml_memory_failures();
    unsigned long budget = budget_of(lib.xpath_budget_doc == doc ? lib.xpath_budget_nodes : 0);
    bool counted = false;
    for (;;) {
        result_ = evaluate(doc, xpath, context, budget, true);
        if (result_ != nullptr) break;
        if (!out_of_budget(context)) {
            // Evaluated again so that the reason reaches the caller.
            result_ = evaluate(doc, xpath, context, budget, false);
            break;
        }
        if (!counted) {
            // Sized anew from the document as it is now (it may have grown).
            counted = true;
            lib.xpath_budget_doc = doc;
            lib.xpath_budget_nodes = node_count(doc);
            unsigned long sized = budget_of(lib.xpath_budget_nodes);
            if (sized > budget) {
                budget = sized;
                continue;
            }
        }
        report_over_budget(xpath, budget);
        break;
    }
    context->opLimit = 0;
    context->opCount = 0;
    // Under a failed allocation the engine may answer a node set short of
    // nodes: nothing is selected.
    if (libxml_memory_failures() != failures) release();
}

bool xpath_select::failed() const { return result_ == nullptr; }

bool xpath_select::answers_value() const { return result_ != nullptr && result_->type != XPATH_NODESET; }

xpath_select::~xpath_select() { release(); }

void xpath_select::release() {
    if (result_ != nullptr) xmlXPathFreeObject(result_);
    result_ = nullptr;
}

int xpath_select::size() const {
    if (result_ == nullptr || result_->type != XPATH_NODESET || result_->nodesetval == nullptr)
        return 0;
    return result_->nodesetval->nodeNr;
}

xmlNodePtr xpath_select::operator[](int i) const { return result_->nodesetval->nodeTab[i]; }

bool plain_elements_select(xmlDocPtr doc, const char *xpath, std::vector<xmlNodePtr> &out, std::string &path) {
    if (!simple_path_elements(doc, xpath, out, path)) return false;
#ifndef NDEBUG
    // The walk answers as the engine does over the whole document, and its
    // path is the plain form's.
    if (plain_xpath_path(xpath) != std::optional<std::string>(path)) std::abort();
    if (xmlXPathContextPtr context = context_for(doc)) {
        const unsigned long limit = context->opLimit;
        context->opLimit = 0;
        xmlStructuredErrorFunc reporter = context->error;
        context->error = ignore_error;
        const unsigned long failures = libxml_memory_failures();
        xmlXPathObjectPtr whole = evaluate_text(xpath, context);
        if (whole != nullptr && libxml_memory_failures() != failures) {
            xmlXPathFreeObject(whole);
            whole = nullptr;
        }
        xmlNodeSetPtr set = whole != nullptr ? whole->nodesetval : nullptr;
        // (An evaluation under a failed allocation proves nothing.)
        bool same = whole == nullptr || (whole->type == XPATH_NODESET &&
                                         static_cast<size_t>(set != nullptr ? set->nodeNr : 0) == out.size());
        for (size_t i = 0; whole != nullptr && same && i < out.size(); ++i) same = set->nodeTab[i] == out[i];
        if (!same) std::abort();  // the walk answers another question
        xmlXPathFreeObject(whole);
        reset_position(context);
        context->error = reporter;
        context->opLimit = limit;
    }
#endif
    return true;
}

bool is_dumpable(xmlNodePtr node) {
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE:
        return true;
    default:
        // Namespace nodes are not nodes of the tree; the document node has
        // no dump of its own.
        return false;
    }
}

bool dump_nodes(const xpath_select &nodes, std::string &out) {
    if (nodes.empty()) return false;
    for (int i = 0; i < nodes.size(); ++i)
        if (!is_dumpable(nodes[i])) return false;
    std::string text;
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr node = nodes[i];
        const size_t before = text.size();
        if (!xml_node_dump(node->doc, node, 1, 1, text) || text.size() == before) return false;
    }
    out.swap(text);
    return true;
}

char *xpath_nodes_text(xmlDocPtr doc, const char *xpath) {
    xpath_select nodes(doc, xpath);
    std::string text;
    if (!dump_nodes(nodes, text)) return nullptr;
    return text_dup(text);
}

// The read of a caller: the same text, with a reason when there is none to
// give for anything but an empty selection.
char *reported_nodes_text(int session_id, xmlDocPtr doc, const char *xpath) {
    xpath_select nodes(doc, xpath);
    if (nodes.failed()) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Unable to evaluate the XPath (%zu characters)",
                        std::strlen(xpath));
        return nullptr;
    }
    if (nodes.answers_value()) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH,
                        "The XPath (%zu characters) answers a number, a string or a truth value: a read answers the "
                        "nodes an XPath selects, so select them and count or compare what is answered",
                        std::strlen(xpath));
        return nullptr;
    }
    if (nodes.empty()) return nullptr;
    for (int i = 0; i < nodes.size(); ++i)
        if (!is_dumpable(nodes[i])) {
            mgmt_err_printf(session_id, MGMT_ERR_XPATH, "The XPath selects a node that cannot be read (node %d)",
                            i + 1);
            return nullptr;
        }
    std::string text;
    if (!dump_nodes(nodes, text)) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to write the selected nodes");
        return nullptr;
    }
    char *copy = text_dup(text);
    if (copy == nullptr) mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Unable to allocate %zu bytes", text.size() + 1);
    return copy;
}

int element_position(xmlNodePtr node) {
    if (int known = name_index::element_position(node)) return known;
    int position = 1;
    for (xmlNodePtr n = node->prev; n != nullptr; n = n->prev)
        if (n->type == XML_ELEMENT_NODE) ++position;
    return position;
}

char *config_get_internal(int, const char *xpath) {
    return xpath_nodes_text(config_document(), xpath);
}

char *config_get_for_validation(int session_id, const char *xpath) {
    if (xmlDocPtr candidate = session_candidate_document(session_id))
        return xpath_nodes_text(candidate, xpath);
    return _mgmtapi_get(session_id, xpath);
}

int xpath_count(int, const char *xpath) {
    return xpath_select(config_document(), xpath).size();
}

int xpath_exists(int session_id, const char *xpath) {
    return xpath_count(session_id, xpath) > 0 ? 0 : -1;
}

int object_exists(int session_id, const char *xpath) {
    if (xpath == nullptr) return -1;
    const abs_object_ops *row = object_table_row(object_table_lookup(xpath, "EXIST"));
    if (row == nullptr) return xpath_exists(session_id, xpath);
    if (row->exist != nullptr) return row->exist(session_id, xpath);
    unique_text text(row->get(session_id, xpath));
    return text ? 0 : -1;
}

namespace {

bool plain_element_named(xmlNodePtr node, const char *name) {
    return node->type == XML_ELEMENT_NODE && node->ns == nullptr &&
           std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

// `candidate` is what "item[key=value]" selects.
bool keyed_item(xmlNodePtr candidate, const char *item, const char *key, const std::string &value) {
    if (!plain_element_named(candidate, item)) return false;
    for (xmlNodePtr child = candidate->children; child != nullptr; child = child->next)
        if (plain_element_named(child, key) && name_index::string_value_is(child, value)) return true;
    return false;
}

bool index_keyed(const char *key) { return std::strcmp(key, "name") == 0 || std::strcmp(key, "proxy-name") == 0; }

}  // namespace

bool list_holds(xmlNodePtr list, const char *item, const char *key, const std::string &value, xmlNodePtr except) {
    const std::vector<xmlNodePtr> *found = nullptr;
    if (index_keyed(key) && name_index::lookup_view(list, value, &found)) {
        if (found != nullptr)
            for (xmlNodePtr candidate : *found)
                if (candidate != except && keyed_item(candidate, item, key, value)) return true;
        return false;
    }
    for (xmlNodePtr child = list->children; child != nullptr; child = child->next)
        if (child != except && keyed_item(child, item, key, value)) return true;
    return false;
}

namespace {

constexpr int kShallowDepths = library_state::kShallowDepths;

// The count of steps of a path made of child steps with a name test alone
// ("/profile/alias-list"), at most kShallowDepths; 0 for any other XPath.
// What such a path selects changes only with a change at its depth or
// above: an item linked below a list leaves the list where it was.
int child_steps(const char *xpath) {
    int steps = 0;
    const char *p = xpath;
    while (*p == '/') {
        const char *start = ++p;
        while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-' ||
               *p == '_' || *p == '.')
            ++p;
        if (p == start || ++steps > kShallowDepths) return 0;
    }
    return *p == '\0' ? steps : 0;
}

// Counts a change at the node's depth (every depth for a change of unknown
// place, or of a node outside the document).
void shallow_changed(xmlNodePtr node) {
    int depth = 1;
    if (node != nullptr) {
        depth = 0;
        for (xmlNodePtr up = node; up != nullptr && up->type != XML_DOCUMENT_NODE && depth <= kShallowDepths;
             up = up->parent)
            ++depth;
        if (depth > kShallowDepths) return;
    }
    auto &counts = library().shallow_changes;
    for (int d = depth; d <= kShallowDepths; ++d) ++counts[static_cast<size_t>(d - 1)];
}

const bool shallow_changes_observed = journal_observe(shallow_changed);

// The count that moves when what `known` selected may have changed.
unsigned long long changes_for(const library_state &lib, const library_state::list_lookup &known) {
    return known.steps > 0 ? lib.shallow_changes[static_cast<size_t>(known.steps - 1)] : lib.configuration_changes;
}

// The lookup of one list XPath and item element; found without building
// a text of the two. The last one asked is tried first: a write's checks
// mostly ask one list in a row.
library_state::list_lookup &lookup_for(library_state &lib, const char *list_xpath, const char *item) {
    const std::string_view list(list_xpath), element(item);
    if (lib.last_list_lookup != nullptr && lib.last_list_lookup->list == list && lib.last_list_lookup->item == element)
        return *lib.last_list_lookup;
    const size_t hash = std::hash<std::string_view>()(list) * 31 + std::hash<std::string_view>()(element);
    if (lib.list_lookups.size() > 256) {
        lib.last_list_lookup = nullptr;
        lib.list_lookups.clear();
    }
    library_state::list_lookup &known = lib.list_lookups[hash];
    if (known.list != list || known.item != element || known.table == nullptr) {
        known = library_state::list_lookup{};
        known.list = list_xpath;
        known.item = item;
        known.steps = child_steps(list_xpath);
    }
    lib.last_list_lookup = &known;
    return known;
}

}  // namespace

void item_lookups_forget() {
    library().last_list_lookup = nullptr;
    library().list_lookups.clear();
}

int object_item_exists(int session_id, const char *list_xpath, const char *item, const char *key,
                       const std::string &value) {
    if (list_xpath == nullptr || item == nullptr || key == nullptr) return -1;
    static_cast<void>(shallow_changes_observed);
    library_state &lib = library();
    library_state::list_lookup &known = lookup_for(lib, list_xpath, item);
    // Rows are found by the path's element names, whatever its predicates.
    const void *table = object_table_row(0);
    if (known.table != table) {
        known.table = table;
        known.row = object_table_lookup((known.list + "/" + item).c_str(), "EXIST");
    }
    // "/" + "/item" would read as a search of the whole document.
    const size_t length = known.list.size();
    if (length == 0 || list_xpath[length - 1] == '/' || known.row >= 0) {
        std::string literal;
        if (!xpath_literal(value, literal)) return -1;
        return object_exists(session_id, (known.list + "/" + item + "[" + key + "=" + literal + "]").c_str());
    }
    const unsigned long long changes = changes_for(lib, known);
    if (!known.selected || known.changes != changes) {
        xpath_select lists(config_document(), list_xpath);
        known.lists.clear();
        for (int i = 0; i < lists.size(); ++i)
            if (lists[i]->type == XML_ELEMENT_NODE) known.lists.push_back(lists[i]);
        known.selected = true;
        known.changes = changes;
    }
    bool found = false;
    for (size_t i = 0; i < known.lists.size() && !found; ++i) found = list_holds(known.lists[i], item, key, value);
#ifndef NDEBUG
    // The answer is the XPath's, node for node.
    std::string literal;
    if (xpath_literal(value, literal) &&
        found != (xpath_exists(session_id, (known.list + "/" + item + "[" + key + "=" + literal + "]").c_str()) == 0))
        std::abort();
#endif
    return found ? 0 : -1;
}

namespace {

// Every `from` outside the XPath's string literals replaced by `to`: a value
// that holds `from` is the caller's data and stays as it is. False when
// there is none.
bool replace_steps(const char *xpath, const char *from, const char *to, std::string &out) {
    const size_t from_length = std::strlen(from);
    char quote = 0;
    bool replaced = false;
    for (const char *p = xpath; *p != '\0';) {
        if (quote == 0 && std::strncmp(p, from, from_length) == 0) {
            out += to;
            p += from_length;
            replaced = true;
            continue;
        }
        if (quote == 0 && (*p == '\'' || *p == '"'))
            quote = *p;
        else if (*p == quote)
            quote = 0;
        out += *p++;
    }
    return replaced;
}

int exist_rewritten(int session_id, const char *xpath, const char *from, const char *to) {
    std::string rewritten;
    if (!replace_steps(xpath, from, to, rewritten)) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "wrong xpath(%s)", xpath);
        return -1;
    }
    return xpath_exists(session_id, rewritten.c_str());
}

}  // namespace

int abs_exist_cb(int session_id, const char *xpath) {
    return exist_rewritten(session_id, xpath, "/abs-", "/");
}

int abs_snat_exist_cb(int session_id, const char *xpath) {
    return exist_rewritten(session_id, xpath, "/abs-snat", "/nat");
}

void session_set_positions(int session_id, int index, int value) {
    mgmt_session *s = session_slot(session_id);
    if (s != nullptr && index >= 0 && index <= 2) s->policy_positions[index] = value;
}

bool xpath_literal(const std::string &text, std::string &out) {
    if (text.find('\0') != std::string::npos) return false;
    unique_text quoted(xpath_quote_literal(text.c_str(), '\''));
    if (!quoted) return false;
    out = quoted.get();
    return true;
}

char *xpath_quote_literal(const char *text, char quote) {
    if (text == nullptr || (quote != '\'' && quote != '"')) return nullptr;
    const char other = quote == '\'' ? '"' : '\'';
    std::string out;
    if (std::strchr(text, quote) == nullptr) {
        out = quote;
        out += text;
        out += quote;
    } else {
        out = "concat(";
        out += quote;
        for (const char *p = text; *p != '\0'; ++p) {
            if (*p == quote) {
                // Close the literal, add the quote in the other quotes, reopen.
                out += quote;
                out += ',';
                out += other;
                out += quote;
                out += other;
                out += ',';
                out += quote;
            } else {
                out += *p;
            }
        }
        out += quote;
        out += ')';
    }
    return text_dup(out);
}
