#include "mgmtapi/core/read/simple_path.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mgmtapi/core/read/name_index.h"

namespace {

struct step {
    std::string name;
    bool has_predicate = false;
    std::string child;  // the predicate's element
    std::string value;  // the literal it must equal
    std::string rest;   // "[name='v' and rest]": the rest of the predicate
    std::string test;   // any other predicate, tested per candidate
};

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

bool name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// The children the name index keys items by (name_index.h).
bool is_key(const std::string &child) { return child == "name" || child == "proxy-name"; }

// Reads NAME at `p`; false when there is none.
bool read_name(const char *&p, std::string &out) {
    if (!name_start(*p)) return false;
    const char *start = p;
    while (name_char(*p)) ++p;
    out.assign(start, static_cast<size_t>(p - start));
    return true;
}

bool is_word_char(char c) { return name_char(c) || c == ':'; }

// The rest of "[name='v' and rest]" up to its closing bracket, when it can
// be evaluated apart from the name test: no top-level "or" (it would bind
// looser than the "and"), no position() or last() and no nested predicate
// (they would see another context size). False leaves the XPath to the engine.
bool read_rest(const char *&p, std::string &rest, bool whole_predicate = false) {
    const char *start = p;
    int depth = 0;
    for (; *p != '\0'; ++p) {
        char c = *p;
        if (c == '\'' || c == '"') {
            const char *end = std::strchr(p + 1, c);
            if (end == nullptr) return false;
            p = end;
            continue;
        }
        if (c == '[') return false;  // a nested predicate may be positional
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ']') {
            if (depth != 0) return false;
            break;
        }
        bool word_start = p == start || !is_word_char(p[-1]);
        if (word_start && (std::strncmp(p, "position", 8) == 0 || std::strncmp(p, "last", 4) == 0)) return false;
        if (!whole_predicate && depth == 0 && word_start && std::strncmp(p, "or", 2) == 0 && !is_word_char(p[2]))
            return false;
    }
    if (*p != ']' || p == start) return false;
    rest.assign(start, static_cast<size_t>(p - start));
    return true;
}

// A predicate [child='literal'] or [child="literal"], or [key='literal' and
// rest] (`name` or `proxy-name`); false (with `p` where it was) for any other.
bool read_literal_predicate(const char *&p, step &s) {
    const char *start = p;
    std::string child, value, rest;
    // Blanks around "=" and the literal are XPath's own ("[name = 'x']").
    auto skip_blanks = [&p] { while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p; };
    skip_blanks();
    if (!read_name(p, child)) return (p = start, false);
    skip_blanks();
    if (*p != '=') return (p = start, false);
    ++p;
    skip_blanks();
    char quote = *p;
    if (quote != '\'' && quote != '"') return (p = start, false);
    const char *end = std::strchr(p + 1, quote);
    if (end == nullptr) return (p = start, false);
    value.assign(p + 1, static_cast<size_t>(end - p - 1));
    p = end + 1;
    if (is_key(child) && std::strncmp(p, " and ", 5) == 0) {
        p += 5;
        if (!read_rest(p, rest)) return (p = start, false);
    }
    skip_blanks();
    if (*p != ']') return (p = start, false);
    s.child = std::move(child);
    s.value = std::move(value);
    s.rest = std::move(rest);
    s.has_predicate = true;
    return true;
}

// "/a/b[c='v']/d[e=1]": plain steps, each with at most one predicate: a
// literal test of a child (with the list's name index for a key, and an
// optional " and " test after it), or any other predicate that is neither
// positional nor holds a nested predicate, tested per candidate.
bool parse(const char *xpath, std::vector<step> &steps, bool &text) {
    const char *p = xpath;
    text = false;
    while (*p == '/') {
        ++p;
        // A last step text(): the text children of what the path selects.
        if (!steps.empty() && std::strcmp(p, "text()") == 0) {
            text = true;
            return true;
        }
        step s;
        if (!read_name(p, s.name)) return false;
        if (*p == '[') {
            ++p;
            if (!read_literal_predicate(p, s) && !read_rest(p, s.test, true)) return false;
            if (*p++ != ']') return false;
        }
        steps.push_back(std::move(s));
    }
    return *p == '\0' && !steps.empty();
}

bool named(xmlNodePtr node, const std::string &name) {
    return node->type == XML_ELEMENT_NODE && node->ns == nullptr &&
           std::strcmp(reinterpret_cast<const char *>(node->name), name.c_str()) == 0;
}

// The string value of an element equals `value`, as XPath compares them.
bool value_equals(xmlNodePtr element, const std::string &value) {
    xmlNodePtr only = element->children;
    if (only == nullptr) return value.empty();
    if (only->next == nullptr && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
        return std::strcmp(reinterpret_cast<const char *>(only->content), value.c_str()) == 0;
    xmlChar *content = xmlNodeGetContent(element);
    bool equal = content != nullptr && std::strcmp(reinterpret_cast<const char *>(content), value.c_str()) == 0;
    xmlFree(content);
    return equal;
}

bool matches(xmlNodePtr node, const step &s) {
    if (!named(node, s.name)) return false;
    if (!s.has_predicate) return true;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
        if (named(child, s.child) && value_equals(child, s.value)) return true;
    return false;
}

// A predicate's test, compiled once and evaluated per candidate with a
// context of one node. A test that gives a number is positional: the XPath
// is left to the engine.
class rest_test {
public:
    rest_test(const std::string &text, xmlXPathContextPtr context) : context_(context) {
        if (text.empty()) return;
        compiled_ = context ? xmlXPathCtxtCompile(context, BAD_CAST text.c_str()) : nullptr;
        failed_ = compiled_ == nullptr;
    }
    ~rest_test() {
        if (compiled_ != nullptr) xmlXPathFreeCompExpr(compiled_);
    }
    rest_test(const rest_test &) = delete;
    rest_test &operator=(const rest_test &) = delete;

    bool failed() const { return failed_; }
    bool holds(xmlNodePtr node) {
        if (compiled_ == nullptr || failed_) return !failed_;
        context_->node = node;
        context_->contextSize = 1;
        context_->proximityPosition = 1;
        xmlXPathObjectPtr value = xmlXPathCompiledEval(compiled_, context_);
        if (value == nullptr || value->type == XPATH_NUMBER) failed_ = true;
        bool result = !failed_ && xmlXPathCastToBoolean(value) != 0;
        xmlXPathFreeObject(value);
        return result;
    }

private:
    xmlXPathContextPtr context_;
    xmlXPathCompExprPtr compiled_ = nullptr;
    bool failed_ = false;
};

void scan_children(xmlNodePtr parent, const step &s, std::vector<xmlNodePtr> &next) {
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
        if (matches(child, s)) next.push_back(child);
}

// The children of `parent` that the step's element and name test select,
// in document order: from the list's name index when the test is on `name`.
void select_children(xmlNodePtr parent, const step &s, std::vector<xmlNodePtr> &next) {
    const std::vector<xmlNodePtr> *found = nullptr;
    if (!s.has_predicate || !is_key(s.child) || !name_index::lookup_view(parent, s.value, &found)) {
        scan_children(parent, s, next);
        return;
    }
    size_t before = next.size();
    if (found != nullptr)
        for (xmlNodePtr node : *found)
            if (matches(node, s)) next.push_back(node);
    // Several items of one name are rare: their order comes from the list.
    if (next.size() - before > 1) {
        next.resize(before);
        scan_children(parent, s, next);
    }
#ifndef NDEBUG
    std::vector<xmlNodePtr> scanned;
    scan_children(parent, s, scanned);
    if (!std::equal(scanned.begin(), scanned.end(), next.begin() + static_cast<long>(before), next.end()))
        std::abort();  // the index lost step with the document
#endif
}

}  // namespace

xmlXPathObjectPtr simple_path_select(xmlDocPtr doc, const char *xpath, xmlXPathContextPtr context) {
    if (doc == nullptr || xpath == nullptr) return nullptr;
    std::vector<step> steps;
    steps.reserve(8);
    bool text = false;
    if (!parse(xpath, steps, text)) return nullptr;
    bool tests = false;
    for (const step &s : steps) tests = tests || !s.rest.empty() || !s.test.empty();
    if (tests && (context == nullptr || context->doc != doc)) return nullptr;
    // Each step's test is what the engine would have evaluated; one it
    // cannot compile goes to the engine, which reports why.
    std::vector<std::unique_ptr<rest_test>> step_tests;
    if (tests)
        for (const step &s : steps) {
            step_tests.push_back(std::make_unique<rest_test>(s.rest.empty() ? s.test : s.rest, context));
            if (step_tests.back()->failed()) return nullptr;
        }
    std::vector<xmlNodePtr> current, next;
    current.reserve(4);
    next.reserve(4);
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root != nullptr && matches(root, steps[0])) current.push_back(root);
    // Each step keeps document order: parents are in order and each one's
    // children are taken in order.
    for (size_t i = 0; i < steps.size() && !current.empty(); ++i) {
        next.clear();
        if (i == 0) {
            next.swap(current);
        } else {
            for (xmlNodePtr parent : current) select_children(parent, steps[i], next);
        }
        if (!steps[i].rest.empty() || !steps[i].test.empty()) {
            rest_test &test = *step_tests[i];
            size_t kept = 0;
            for (xmlNodePtr node : next)
                if (test.holds(node)) next[kept++] = node;
            if (test.failed()) return nullptr;
            next.resize(kept);
        }
        current.swap(next);
    }
    xmlXPathObjectPtr result = xmlXPathNewNodeSet(nullptr);
    if (result == nullptr) return nullptr;
    // The walk never meets a node twice: no duplicate test per node.
    for (xmlNodePtr node : current) {
        if (!text) {
            xmlXPathNodeSetAddUnique(result->nodesetval, node);
            continue;
        }
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
                xmlXPathNodeSetAddUnique(result->nodesetval, child);
    }
    return result;
}
