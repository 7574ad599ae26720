#include "mgmtapi/core/read/simple_path.h"

#include "mgmtapi/core/support/error_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mgmtapi/core/read/name_index.h"

std::string engine_expression(std::string_view xpath) {
    std::string text;
    text.reserve(xpath.size() + 2);
    return text.append(1, '(').append(xpath).append(1, ')');
}

namespace {

// The texts a step names are views of the XPath, which outlives the walk;
// the literal is a string, as the name index takes it.
struct step {
    std::string_view name;
    bool has_predicate = false;
    std::string_view child;  // the predicate's element
    std::string value;       // the literal it must equal
    std::string_view rest;   // "[name='v' and rest]": the rest of the predicate
    std::string_view test;   // any other predicate, tested per candidate
};

// The characters of element names, by byte: 1 may start one, 2 may follow.
struct name_classes {
    unsigned char of[256] = {};
    constexpr name_classes() {
        for (int c = 'a'; c <= 'z'; ++c) of[c] = of[c - 'a' + 'A'] = 3;
        for (int c = '0'; c <= '9'; ++c) of[c] = 2;
        of[static_cast<unsigned char>('_')] = 3;
        of[static_cast<unsigned char>('-')] = of[static_cast<unsigned char>('.')] = 2;
    }
};
constexpr name_classes kNameClasses;

bool name_char(char c) { return (kNameClasses.of[static_cast<unsigned char>(c)] & 2) != 0; }

bool name_start(char c) { return (kNameClasses.of[static_cast<unsigned char>(c)] & 1) != 0; }

// The children the name index keys items by (name_index.h).
bool is_key(std::string_view child) { return child == "name" || child == "proxy-name"; }

// Reads NAME at `p`; false when there is none.
bool read_name(const char *&p, std::string_view &out) {
    if (!name_start(*p)) return false;
    const char *start = p;
    while (name_char(*p)) ++p;
    out = std::string_view(start, static_cast<size_t>(p - start));
    return true;
}

bool is_word_char(char c) { return name_char(c) || c == ':'; }

// The rest of "[name='v' and rest]" up to its closing bracket, when it can
// be evaluated apart from the name test: no top-level "or" (it would bind
// looser than the "and"), no position() or last() and no nested predicate
// (they would see another context size). False leaves the XPath to the engine.
bool read_rest(const char *&p, std::string_view &rest, bool whole_predicate = false) {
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
    rest = std::string_view(start, static_cast<size_t>(p - start));
    return true;
}

// A predicate [child='literal'] or [child="literal"], or [key='literal' and
// rest] (`name` or `proxy-name`); false (with `p` where it was) for any other.
bool read_literal_predicate(const char *&p, step &s) {
    const char *start = p;
    std::string_view child, rest;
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
    const char *value = p + 1;
    const size_t length = static_cast<size_t>(end - p - 1);
    p = end + 1;
    if (is_key(child) && std::strncmp(p, " and ", 5) == 0) {
        p += 5;
        if (!read_rest(p, rest)) return (p = start, false);
    }
    skip_blanks();
    if (*p != ']') return (p = start, false);
    s.child = child;
    s.value.assign(value, length);
    s.rest = rest;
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

bool named(xmlNodePtr node, std::string_view name) {
    if (node->type != XML_ELEMENT_NODE || node->ns != nullptr) return false;
    const char *own = reinterpret_cast<const char *>(node->name);
    return !name.empty() && own[0] == name[0] && std::strncmp(own, name.data(), name.size()) == 0 && own[name.size()] == '\0';
}

// The string value of an element equals `value`, as XPath compares them.
bool value_equals(xmlNodePtr element, const std::string &value) {
    xmlNodePtr only = element->children;
    if (only == nullptr) return value.empty();
    if (only->next == nullptr && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
        // A text without content reads as the empty string, as XPath reads it.
        return only->content == nullptr ? value.empty()
                                        : std::strcmp(reinterpret_cast<const char *>(only->content), value.c_str()) == 0;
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

// "child = 12": an element child's string value read as a number against a
// whole number, as the engine compares a node-set with a number; nothing
// else (an axis, a function, an attribute, a fraction) is read as one.
bool read_number_test(std::string_view text, std::string_view &child, double &number) {
    size_t at = 0;
    auto blanks = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    };
    blanks();
    const size_t start = at;
    if (at == text.size() || !name_start(text[at])) return false;
    while (at < text.size() && name_char(text[at])) ++at;
    child = text.substr(start, at - start);
    blanks();
    if (at == text.size() || text[at] != '=') return false;
    ++at;
    blanks();
    const size_t digits = at;
    long whole = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - digits < 9)
        whole = whole * 10 + (text[at++] - '0');
    if (at == digits) return false;
    blanks();
    number = static_cast<double>(whole);
    return at == text.size();
}

// One "a/b/c = 'literal'", "a/b/c = 12" or "a/b/c" of a test: a path of
// child elements whose string values, any of them, must equal the literal,
// or read as a number the whole number, or that selects any element.
struct literal_term {
    std::vector<std::string_view> path;
    std::string value;
    bool exists = false;
    bool numeric = false;
    double number = 0;
};

// "a/b='x'", "(a=7 and b/c=\"y\")", "a/b": literal, whole-number and
// existence tests of child paths joined by "and", the whole in parentheses
// or not; nothing else (an "or", a function, an axis, a fraction) is read
// as one.
bool read_literal_terms(std::string_view text, std::vector<literal_term> &terms) {
    size_t at = 0;
    auto blanks = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    };
    auto name = [&](std::string_view &out) {
        if (at == text.size() || !name_start(text[at])) return false;
        const size_t start = at;
        while (at < text.size() && name_char(text[at])) ++at;
        out = text.substr(start, at - start);
        return true;
    };
    blanks();
    const bool grouped = at < text.size() && text[at] == '(';
    if (grouped) ++at;
    for (;;) {
        blanks();
        literal_term term;
        std::string_view part;
        if (!name(part)) return false;
        term.path.push_back(part);
        while (at < text.size() && text[at] == '/') {
            ++at;
            if (!name(part)) return false;
            term.path.push_back(part);
        }
        blanks();
        if (at == text.size() || text[at] != '=') {
            term.exists = true;
            terms.push_back(std::move(term));
            if (text.compare(at, 3, "and") != 0 || (at + 3 < text.size() && is_word_char(text[at + 3]))) break;
            at += 3;
            continue;
        }
        ++at;
        blanks();
        if (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            const size_t digits = at;
            long whole = 0;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - digits < 9)
                whole = whole * 10 + (text[at++] - '0');
            term.numeric = true;
            term.number = static_cast<double>(whole);
            terms.push_back(std::move(term));
            blanks();
            if (text.compare(at, 3, "and") != 0 || (at + 3 < text.size() && is_word_char(text[at + 3]))) break;
            at += 3;
            continue;
        }
        if (at == text.size() || (text[at] != '\'' && text[at] != '"')) return false;
        const size_t end = text.find(text[at], at + 1);
        if (end == std::string_view::npos) return false;
        term.value.assign(text.substr(at + 1, end - at - 1));
        at = end + 1;
        terms.push_back(std::move(term));
        blanks();
        if (text.compare(at, 3, "and") != 0 || (at + 3 < text.size() && is_word_char(text[at + 3]))) break;
        at += 3;
    }
    if (grouped) {
        if (at == text.size() || text[at] != ')') return false;
        ++at;
        blanks();
    }
    return at == text.size();
}

// The element answers the term; `lost` when its string value could not be
// read (a failed allocation), which answers nothing.
bool term_value_is(xmlNodePtr element, const literal_term &term, bool &lost) {
    if (term.exists) return true;
    xmlNodePtr only = element->children;
    const xmlChar *text = BAD_CAST "";
    xmlChar *content = nullptr;
    if (only != nullptr && only->next == nullptr && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE)) {
        // A text without content reads as the empty string, as XPath reads it.
        if (only->content != nullptr) text = only->content;
    } else if (only != nullptr) {
        content = xmlNodeGetContent(element);
        if (content == nullptr) return (lost = true, false);
        text = content;
    }
    const bool holds = term.numeric ? xmlXPathStringEvalNumber(text) == term.number
                                    : std::strcmp(reinterpret_cast<const char *>(text), term.value.c_str()) == 0;
    xmlFree(content);
    return holds;
}

// Some element at the end of the term's path below `node` has its value.
bool path_value_is(xmlNodePtr node, const literal_term &term, size_t depth, bool &lost) {
    for (xmlNodePtr c = node->children; c != nullptr && !lost; c = c->next) {
        if (!named(c, term.path[depth])) continue;
        if (depth + 1 < term.path.size() ? path_value_is(c, term, depth + 1, lost) : term_value_is(c, term, lost))
            return true;
    }
    return false;
}

// A predicate's test, evaluated per candidate: a child's number against a
// whole number and literal tests of child paths directly, any other test
// compiled once and evaluated with a context of one node. A test that gives a number is positional: the XPath
// is left to the engine.
class rest_test {
public:
    rest_test(std::string_view text, xmlXPathContextPtr context) : context_(context) {
        if (text.empty()) return;
        direct_ = read_number_test(text, child_, number_) || read_literal_terms(text, terms_);
#ifdef NDEBUG
        if (direct_) return;
#endif
        const std::string expression = engine_expression(text);
#ifndef NDEBUG
        expression_ = expression;
#endif
        compiled_ = context ? xmlXPathCtxtCompile(context, BAD_CAST expression.c_str()) : nullptr;
        failed_ = compiled_ == nullptr && !direct_;
    }
    ~rest_test() {
        if (compiled_ != nullptr) xmlXPathFreeCompExpr(compiled_);
    }
    rest_test(const rest_test &) = delete;
    rest_test &operator=(const rest_test &) = delete;

    bool failed() const { return failed_; }
    bool holds(xmlNodePtr node) {
        if (direct_) {
            bool lost = false;
            const bool result = terms_.empty() ? child_number_is(node) : terms_hold(node, lost);
            // A value that could not be read leaves the XPath to the engine.
            if (lost) return (failed_ = true, false);
#ifndef NDEBUG
            if (compiled_ != nullptr) {
                // Under a failed allocation the engine answers nothing to
                // compare with; the direct answer stands alone as in Release.
                // A compilation that met one unreported can answer amiss: an
                // answer is compared as a fresh compilation gives it again.
                const unsigned long failures = libxml_memory_failure_count();
                const bool engine = engine_holds(node);
                if (!failed_ && libxml_memory_failure_count() == failures && engine != result &&
                    fresh_engine_holds(node) == engine && libxml_memory_failure_count() == failures)
                    std::abort();  // the engine reads it otherwise
                failed_ = false;
            }
#endif
            return result;
        }
        if (compiled_ == nullptr || failed_) return !failed_;
        return engine_holds(node);
    }

private:
    bool engine_holds(xmlNodePtr node) {
        context_->node = node;
        context_->contextSize = 1;
        context_->proximityPosition = 1;
        xmlXPathObjectPtr value = xmlXPathCompiledEval(compiled_, context_);
        if (value == nullptr || value->type == XPATH_NUMBER) failed_ = true;
        bool result = !failed_ && xmlXPathCastToBoolean(value) != 0;
        xmlXPathFreeObject(value);
        return result;
    }
    bool terms_hold(xmlNodePtr node, bool &lost) const {
        for (const literal_term &term : terms_)
            if (!path_value_is(node, term, 0, lost)) return false;
        return true;
    }
#ifndef NDEBUG
    bool fresh_engine_holds(xmlNodePtr node) {
        xmlXPathCompExprPtr kept = compiled_;
        compiled_ = xmlXPathCtxtCompile(context_, BAD_CAST expression_.c_str());
        const bool holds = compiled_ != nullptr && engine_holds(node);
        if (compiled_ != nullptr) xmlXPathFreeCompExpr(compiled_);
        compiled_ = kept;
        return holds;
    }
#endif
    bool child_number_is(xmlNodePtr node) const {
        for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
            if (!named(c, child_)) continue;
            xmlNodePtr only = c->children;
            double value;
            if (only != nullptr && only->next == nullptr &&
                (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE)) {
                value = xmlXPathStringEvalNumber(only->content);
            } else {
                xmlChar *content = xmlNodeGetContent(c);
                value = xmlXPathStringEvalNumber(content != nullptr ? content : BAD_CAST "");
                xmlFree(content);
            }
            if (value == number_) return true;
        }
        return false;
    }

    xmlXPathContextPtr context_;
    xmlXPathCompExprPtr compiled_ = nullptr;
    bool failed_ = false;
    bool direct_ = false;
    std::string_view child_;
    double number_ = 0;
    std::vector<literal_term> terms_;
#ifndef NDEBUG
    std::string expression_;
#endif
};

void scan_children(xmlNodePtr parent, const step &s, std::vector<xmlNodePtr> &next) {
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
        if (matches(child, s)) next.push_back(child);
}

// The children of `parent` that the step's element and name test select,
// in document order: from the list's name index when the test is on `name`.
void select_children(xmlNodePtr parent, const step &s, std::vector<xmlNodePtr> &next) {
    const std::vector<xmlNodePtr> *found = nullptr;
    // The sections of the configuration, by element name from the index of
    // the root (the name index keeps them in order).
    if (!s.has_predicate && parent->parent != nullptr && parent->parent->type == XML_DOCUMENT_NODE) {
        if (const std::vector<xmlNodePtr> *run = name_index::children_named(parent, s.name)) {
            for (xmlNodePtr node : *run)
                if (node->ns == nullptr) next.push_back(node);
            return;
        }
    }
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

// The nodes the steps select from the root, in document order, into
// `current`; false when a step's test cannot be evaluated apart (the caller
// leaves the XPath to the engine).
bool walk(xmlDocPtr doc, const std::vector<step> &steps, xmlXPathContextPtr context, std::vector<xmlNodePtr> &current) {
    bool tests = false;
    for (const step &s : steps) tests = tests || !s.rest.empty() || !s.test.empty();
    if (tests && (context == nullptr || context->doc != doc)) return false;
    // Each step's test is what the engine would have evaluated; one it
    // cannot compile goes to the engine, which reports why.
    std::vector<std::unique_ptr<rest_test>> step_tests;
    if (tests)
        for (const step &s : steps) {
            step_tests.push_back(std::make_unique<rest_test>(s.rest.empty() ? s.test : s.rest, context));
            if (step_tests.back()->failed()) return false;
        }
    std::vector<xmlNodePtr> next;
    current.clear();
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
            if (test.failed()) return false;
            next.resize(kept);
        }
        current.swap(next);
    }
    return true;
}

}  // namespace

xmlXPathObjectPtr simple_path_select(xmlDocPtr doc, const char *xpath, xmlXPathContextPtr context) {
    if (doc == nullptr || xpath == nullptr) return nullptr;
    std::vector<step> steps;
    steps.reserve(8);
    bool text = false;
    if (!parse(xpath, steps, text)) return nullptr;
    std::vector<xmlNodePtr> current;
    if (!walk(doc, steps, context, current)) return nullptr;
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

bool simple_path_elements(xmlDocPtr doc, const char *xpath, std::vector<xmlNodePtr> &out, std::string &path) {
    out.clear();
    path.clear();
    if (doc == nullptr || xpath == nullptr) return false;
    // Parsed as it is walked, one step kept: a name test through the index
    // costs no more than the step's own texts. The whole XPath is read even
    // once nothing is left, so that another form still goes to the engine.
    xmlNodePtr root = xmlDocGetRootElement(doc);
    std::vector<xmlNodePtr> next;  // a step's nodes when it has several parents
    path.reserve(std::strlen(xpath));
    step s;
    const char *p = xpath;
    bool first = true, read = true;
    while (read && *p == '/') {
        ++p;
        s.has_predicate = false;
        s.child = s.rest = s.test = std::string_view();
        read = read_name(p, s.name);
        // A test per candidate needs the engine's context.
        if (read && *p == '[') read = read_literal_predicate(++p, s) && s.rest.empty() && *p++ == ']';
        if (!read) break;
        path += '/';
        path.append(s.name);
        if (first) {
            first = false;
            if (root != nullptr && matches(root, s)) out.push_back(root);
        } else if (out.size() == 1) {
            xmlNodePtr parent = out.front();
            out.clear();
            select_children(parent, s, out);
        } else if (!out.empty()) {
            next.clear();
            for (xmlNodePtr parent : out) select_children(parent, s, next);
            out.swap(next);
        }
    }
    if (read && *p == '\0' && !first) return true;
    out.clear();
    path.clear();
    return false;
}

namespace {

// A step the prefix walk takes: plain, or keyed by a name the index holds
// (its " and " test tested on the items of that name only).
bool prefix_step(const step &s) { return !s.has_predicate || is_key(s.child); }

// The leading steps of `xpath` that are prefix steps, each followed by "/"
// and another step, and where each of them starts; answers where the rest
// after them starts.
const char *parse_prefix(const char *xpath, std::vector<step> &steps, std::vector<const char *> &starts) {
    const char *p = xpath;
    while (p[0] == '/' && p[1] != '/') {
        const char *start = p++;
        step s;
        bool taken = read_name(p, s.name);
        if (taken && *p == '[') {
            ++p;
            taken = read_literal_predicate(p, s) && *p++ == ']' && prefix_step(s);
        }
        // A second predicate, an operator or the end: the step is the rest's.
        if (!taken || p[0] != '/') return start;
        steps.push_back(std::move(s));
        starts.push_back(start);
    }
    return p;
}

bool keyed(const std::vector<step> &steps) {
    for (const step &s : steps)
        if (s.has_predicate) return true;
    return false;
}

// A balanced predicate at `p` ("[...]", literals skipped); false when it
// does not close.
bool skip_predicate(const char *&p) {
    int depth = 0;
    for (; *p != '\0'; ++p) {
        if (*p == '\'' || *p == '"') {
            const char *close = std::strchr(p + 1, *p);
            if (close == nullptr) return false;
            p = close;
        } else if (*p == '[') {
            ++depth;
        } else if (*p == ']' && --depth == 0) {
            ++p;
            return true;
        }
    }
    return false;
}

// The rest is a relative location path that selects, from each node of the
// prefix, what the whole XPath selects below that node: child and attribute
// steps, ".", "..", node tests, with any predicates (they see the same
// context in both evaluations). Nothing at the top level may leave the
// node's subtree ("..", above it, another axis, "//", an absolute path) or
// combine node sets ("|", operators, functions), so that the answers of
// several prefix nodes are disjoint and in document order one after another.
bool relative_rest(const char *p) {
    int depth = 0;
    if (*p != '/') return false;
    while (*p == '/') {
        ++p;
        if (std::strncmp(p, "..", 2) == 0) {
            p += 2;
            if (--depth < 0) return false;
            continue;
        }
        if (*p == '.') {
            ++p;
            continue;
        }
        if (*p == '@') ++p;
        std::string_view name;
        if (*p == '*') {
            ++p;
        } else if (!read_name(p, name)) {
            return false;
        } else if (*p == '(') {
            if (name != "text" && name != "node" && name != "comment") return false;
            if (*++p != ')') return false;
            ++p;
        }
        ++depth;
        while (*p == '[')
            if (!skip_predicate(p)) return false;
    }
    return *p == '\0';
}

// Quiet while the prefix is tried: a failure goes to the engine, which
// reports it once.
#if LIBXML_VERSION >= 21200
void ignore_xpath_error(void *, const xmlError *error) { libxml_note_error(error); }
#else
void ignore_xpath_error(void *, xmlError *error) { libxml_note_error(error); }
#endif

xmlXPathObjectPtr prefix_walk(xmlDocPtr doc, const char *xpath, xmlXPathContextPtr context) {
    std::vector<step> steps;
    std::vector<const char *> starts;
    const char *rest = parse_prefix(xpath, steps, starts);
    // A rest that climbs above the prefix gives it back a step at a time.
    size_t kept = steps.size();
    while (kept > 0 && !relative_rest(rest)) rest = starts[--kept];
    steps.resize(kept);
    // Without a keyed step the prefix saves nothing over the engine.
    if (!keyed(steps)) return nullptr;
    xmlStructuredErrorFunc reporter = context->error;
    context->error = ignore_xpath_error;
    std::vector<xmlNodePtr> nodes;
    // Compiled before the prefix is known to select anything, so that a rest
    // the engine refuses is refused on either road.
    xmlXPathCompExprPtr compiled =
        walk(doc, steps, context, nodes) ? xmlXPathCtxtCompile(context, BAD_CAST engine_expression(rest + 1).c_str())
                                         : nullptr;
    xmlXPathObjectPtr result = compiled != nullptr ? xmlXPathNewNodeSet(nullptr) : nullptr;
    for (size_t i = 0; i < nodes.size() && result != nullptr; ++i) {
        context->node = nodes[i];
        context->contextSize = 1;
        context->proximityPosition = 1;
        xmlXPathObjectPtr part = xmlXPathCompiledEval(compiled, context);
        bool answered = part != nullptr && part->type == XPATH_NODESET;
        if (answered && nodes.size() == 1) {
            xmlXPathFreeObject(result);
            result = part;
            break;
        }
        // Disjoint subtrees in document order: no duplicate test, no sort.
        if (answered && part->nodesetval != nullptr)
            for (int k = 0; k < part->nodesetval->nodeNr && answered; ++k)
                answered = xmlXPathNodeSetAddUnique(result->nodesetval, part->nodesetval->nodeTab[k]) == 0;
        xmlXPathFreeObject(part);
        if (!answered) {
            xmlXPathFreeObject(result);
            result = nullptr;
        }
    }
    if (compiled != nullptr) xmlXPathFreeCompExpr(compiled);
    context->node = nullptr;
    context->contextSize = -1;
    context->proximityPosition = -1;
    context->error = reporter;
    return result;
}

// "(X)[n]" with n a number of digits: X and n (the n-th node X selects in
// document order).
bool nth_of(const char *xpath, std::string &inner, long &n) {
    if (xpath[0] != '(') return false;
    int depth = 0;
    const char *p = xpath;
    for (; *p != '\0'; ++p) {
        if (*p == '\'' || *p == '"') {
            p = std::strchr(p + 1, *p);
            if (p == nullptr) return false;
        } else if (*p == '(') {
            ++depth;
        } else if (*p == ')' && --depth == 0) {
            break;
        }
    }
    if (*p != ')' || p[1] != '[') return false;
    inner.assign(xpath + 1, static_cast<size_t>(p - xpath - 1));
    p += 2;
    const char *digits = p;
    while (*p >= '0' && *p <= '9' && p - digits < 9) ++p;
    if (p == digits || p[0] != ']' || p[1] != '\0') return false;
    n = std::strtol(digits, nullptr, 10);
    return true;
}

}  // namespace

xmlXPathObjectPtr prefix_path_select(xmlDocPtr doc, const char *xpath, xmlXPathContextPtr context) {
    if (doc == nullptr || xpath == nullptr || context == nullptr || context->doc != doc) return nullptr;
    std::string inner;
    long n = 0;
    if (!nth_of(xpath, inner, n)) return prefix_walk(doc, xpath, context);
    xmlXPathObjectPtr all = simple_path_select(doc, inner.c_str(), context);
    if (all == nullptr) all = prefix_walk(doc, inner.c_str(), context);
    if (all == nullptr) return nullptr;
    xmlXPathObjectPtr result = xmlXPathNewNodeSet(nullptr);
    const xmlNodeSetPtr set = all->nodesetval;
    if (result != nullptr && set != nullptr && n >= 1 && n <= set->nodeNr &&
        xmlXPathNodeSetAddUnique(result->nodesetval, set->nodeTab[n - 1]) != 0) {
        xmlXPathFreeObject(result);
        result = nullptr;
    }
    xmlXPathFreeObject(all);
    return result;
}
