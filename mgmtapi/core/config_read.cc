/*
 * Evaluates XPath expressions against libxml2 documents and turns the selected nodes into text,
 * counts, existence answers or sibling positions. Reads go through xpath_nodes, which borrows one
 * shared evaluation context and owns the result, and dump_nodes then serialises that result into a
 * string copied for the caller. Reads and existence checks consult the dispatch tables first, so a
 * section's own handler can answer instead of the plain XPath. The exported C functions at the end
 * add argument checks, session errors and the response envelope.
 */
#include "mgmtapi/core/config_read.h"

#include <libxml/parser.h>

#include <cstdlib>
#include <cstring>

#include "mgmtapi/core/dispatch_tables.h"
#include "mgmtapi/core/error_list.h"
#include "mgmtapi/core/session.h"
#include "mgmtapi/core/strings.h"
#include "mgmtapi/platform/platform.h"

namespace {

// Creating a context registers every XPath function anew, which costs more
// than most evaluations; one context serves every document in turn.
xmlXPathContextPtr shared_context = nullptr;

xmlXPathContextPtr context_for(xmlDocPtr doc) {
    if (shared_context == nullptr) shared_context = xmlXPathNewContext(nullptr);
    if (shared_context == nullptr) return nullptr;
    // Replaced before each evaluation, because the document of the previous call may be freed by
    // now, as the defaults document is.
    shared_context->doc = doc;
    shared_context->node = nullptr;
    // These resets are the values a new context starts with, so no position or node of an earlier
    // evaluation carries over.
    shared_context->contextSize = -1;
    shared_context->proximityPosition = -1;
    return shared_context;
}

}  // namespace

// May be called repeatedly: the pointer is cleared, and the next evaluation creates a new context.
void xpath_context_release() {
    if (shared_context != nullptr) xmlXPathFreeContext(shared_context);
    shared_context = nullptr;
}

// The result points into the document without owning it, so the document must outlive this object.
xpath_nodes::xpath_nodes(xmlDocPtr doc, const char *xpath) {
    if (doc == nullptr || xpath == nullptr) return;
    if (xmlXPathContextPtr context = context_for(doc))
        result_ = xmlXPathEvalExpression(BAD_CAST xpath, context);
}

// Tells an evaluation that gave no result from one that matched nothing; size() is 0 for both.
bool xpath_nodes::failed() const { return result_ == nullptr; }

xpath_nodes::~xpath_nodes() {
    if (result_ != nullptr) xmlXPathFreeObject(result_);
}

// An expression that yields a number, string or boolean also counts as 0, so "count(/a)" reads as
// no match.
int xpath_nodes::size() const {
    if (result_ == nullptr || result_->type != XPATH_NODESET || result_->nodesetval == nullptr)
        return 0;
    return result_->nodesetval->nodeNr;
}

// Unchecked: i must lie between 0 and size() - 1, which also rules out a failed or non-node
// result.
xmlNodePtr xpath_nodes::operator[](int i) const { return result_->nodesetval->nodeTab[i]; }

// All or nothing: nodes are gathered in a separate buffer, and out is assigned only once each has
// been written.
bool dump_nodes(const xpath_nodes &nodes, std::string &out) {
    if (nodes.empty()) return false;
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer == nullptr) return false;
    bool ok = true;
    for (int i = 0; i < nodes.size() && ok; ++i) {
        xmlNodePtr node = nodes[i];
        int before = xmlBufferLength(buffer);
        // A node that adds no bytes counts as a failure, even when the dump call itself reports
        // success.
        if (xmlNodeDump(buffer, node->doc, node, 1, 1) <= 0 || xmlBufferLength(buffer) == before)
            ok = false;
    }
    if (ok)
        out.assign(reinterpret_cast<const char *>(xmlBufferContent(buffer)),
                   static_cast<size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return ok;
}

// Null stands for a failed evaluation, an empty selection and a failed dump alike.
char *xpath_nodes_text(xmlDocPtr doc, const char *xpath) {
    xpath_nodes nodes(doc, xpath);
    std::string text;
    if (!dump_nodes(nodes, text)) return nullptr;
    return text_dup(text);
}

// 1-based and counted over elements only: an element after a comment and two sibling elements is
// at 3.
int element_position(xmlNodePtr node) {
    int position = 1;
    for (xmlNodePtr n = node->prev; n != nullptr; n = n->prev)
        if (n->type == XML_ELEMENT_NODE) ++position;
    return position;
}

char *config_get_internal(int, const char *xpath) {
    return xpath_nodes_text(config_document(), xpath);
}

// A session's candidate document is queried directly, bypassing the dispatch tables; without one
// the ordinary dispatched read answers.
char *config_get_for_validation(int session_id, const char *xpath) {
    if (xmlDocPtr candidate = session_candidate_document(session_id))
        return xpath_nodes_text(candidate, xpath);
    return _mgmtapi_get(session_id, xpath);
}

int xpath_count(int, const char *xpath) {
    return xpath_nodes(config_document(), xpath).size();
}

// Follows the C convention: 0 means present, -1 absent or not evaluable.
int xpath_exists(int session_id, const char *xpath) {
    return xpath_count(session_id, xpath) > 0 ? 0 : -1;
}

int object_exists(int session_id, const char *xpath) {
    if (xpath == nullptr) return -1;
    const abs_object_ops *row = object_table_row(object_table_lookup(xpath, "EXIST"));
    if (row == nullptr) return xpath_exists(session_id, xpath);
    if (row->exist != nullptr) return row->exist(session_id, xpath);
    // A row without an exist handler is asked for the object's text instead; non-null text means
    // present, and unique_text releases it.
    unique_text text(row->get(session_id, xpath));
    return text ? 0 : -1;
}

namespace {

int exist_rewritten(int session_id, const char *xpath, const char *from, const char *to) {
    unique_text rewritten(str_replace_all(xpath, from, to));
    if (!rewritten) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "wrong xpath(%s)", xpath);
        return -1;
    }
    return xpath_exists(session_id, rewritten.get());
}

}  // namespace

int abs_exist_cb(int session_id, const char *xpath) {
    return exist_rewritten(session_id, xpath, "/abs-", "/");
}

// Needs its own mapping: "/abs-snat/entry" must become "/nat/entry", while the general rule above
// would give "/snat/entry".
int abs_snat_exist_cb(int session_id, const char *xpath) {
    return exist_rewritten(session_id, xpath, "/abs-snat", "/nat");
}

// An unknown session or an index outside 0 to 2 is ignored silently; _get_policy_position reads
// the same array.
void session_set_positions(int session_id, int index, int value) {
    mgmt_session *s = session_slot(session_id);
    if (s != nullptr && index >= 0 && index <= 2) s->policy_positions[index] = value;
}

bool xpath_literal(const std::string &text, std::string &out) {
    // c_str() would end at the first NUL, and the literal would then match a shorter value than
    // the one asked for.
    if (text.find('\0') != std::string::npos) return false;
    unique_text quoted(xpath_quote_literal(text.c_str(), '\''));
    if (!quoted) return false;
    out = quoted.get();
    return true;
}

// XPath 1.0 literals have no escape character, so text holding the chosen quote is split into
// concat() pieces. With a single quote, a'b becomes concat('a',"'",'b'). A quote at either end
// leaves an empty piece '', which is valid.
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

extern "C" {

char *_mgmtapi_get(int session_id, const char *xpath) {
    if (xpath == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "xpath is NULL");
        mgmt_err_catalog(session_id, MSG_INVALID_ARGUMENT);
        return nullptr;
    }
    if (config_document() == nullptr) return nullptr;
    // Order matters: the object table wins over the hook table, and the configuration is queried
    // directly only when neither has a row.
    if (const abs_object_ops *row = object_table_row(object_table_lookup(xpath, "GET")))
        return row->get(session_id, xpath);
    if (const section_hook_ops *row = hook_table_row(hook_table_lookup(xpath, "GET")))
        return row->get(session_id, xpath);
    return xpath_nodes_text(config_document(), xpath);
}

// Skips both dispatch tables, so the caller sees what the configuration document itself holds.
char *_mgmtapi_get_direct(int session_id, const char *xpath) {
    if (xpath == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "xpath is NULL");
        return nullptr;
    }
    return xpath_nodes_text(config_document(), xpath);
}

char *mgmtapi_get(int session_id, const char *xpath) {
    if (xpath == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "xpath is NULL");
        return nullptr;
    }
    // A read that yields nothing still returns an envelope, with an empty line inside; only a null
    // xpath is refused here.
    unique_text inner(_mgmtapi_get(session_id, xpath));
    std::string response = "<response>\n";
    if (inner) response += inner.get();
    response += "\n</response>\n";
    return text_dup(response);
}

char *_mgmtapi_get_default(const char *xpath) {
    if (xpath == nullptr) return nullptr;
    xmlDocPtr defaults = xmlReadFile(platform_location(LOCATION_DEFAULTS_FILE), nullptr, 0);
    if (defaults == nullptr) return nullptr;
    // The text is a copy and the node set is gone when this returns, so the document can be freed
    // next.
    char *text = xpath_nodes_text(defaults, xpath);
    xmlFreeDoc(defaults);
    return text;
}

char *mgmtapi_get_default(const char *xpath) {
    // A null xpath or unreadable defaults file gives an empty envelope, not null.
    unique_text inner(_mgmtapi_get_default(xpath));
    std::string response = "<response>\n";
    if (inner) response += inner.get();
    response += "</response>\n";
    return text_dup(response);
}

int mgmtapi_get_position(int session_id, const char *xpath) {
    if (xpath == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "xpath is NULL");
        return -1;
    }
    if (config_document() == nullptr) return -1;
    xpath_nodes nodes(config_document(), xpath);
    if (nodes.empty()) {
        mgmt_err_printf(session_id, MGMT_ERR_XPATH, "Get node is NULL(%s)", xpath);
        mgmt_err_catalog(session_id, MSG_UPDATE_FAILED);
        return -1;
    }
    // Only the first match is considered. Among sibling elements a, b and c, asking for b gives 2.
    xmlNodePtr node = nodes[0];
    // The last element child answers -1, the position that makes an add
    // append.
    bool later_element = false;
    for (xmlNodePtr n = node->next; n != nullptr && !later_element; n = n->next)
        later_element = n->type == XML_ELEMENT_NODE;
    if (!later_element) return -1;
    return element_position(node);
}

int _get_policy_position(int session_id, int index) {
    mgmt_session *s = session_slot(session_id);
    if (s == nullptr || index < 0 || index > 2) return -1;
    return s->policy_positions[index];
}

}  // extern "C"
