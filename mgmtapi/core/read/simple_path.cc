#include "mgmtapi/core/read/simple_path.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct step {
    std::string name;
    bool has_predicate = false;
    std::string child;  // the predicate's element
    std::string value;  // the literal it must equal
};

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

bool name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Reads NAME at `p`; false when there is none.
bool read_name(const char *&p, std::string &out) {
    if (!name_start(*p)) return false;
    const char *start = p;
    while (name_char(*p)) ++p;
    out.assign(start, static_cast<size_t>(p - start));
    return true;
}

// "/a/b[c='v']/d": plain steps, at most one predicate of the form
// [child='literal'] or [child="literal"].
bool parse(const char *xpath, std::vector<step> &steps) {
    const char *p = xpath;
    int predicates = 0;
    while (*p == '/') {
        ++p;
        step s;
        if (!read_name(p, s.name)) return false;
        if (*p == '[') {
            ++p;
            if (++predicates > 1 || !read_name(p, s.child) || *p++ != '=') return false;
            char quote = *p++;
            if (quote != '\'' && quote != '"') return false;
            const char *end = std::strchr(p, quote);
            if (end == nullptr) return false;
            s.value.assign(p, static_cast<size_t>(end - p));
            p = end + 1;
            if (*p++ != ']') return false;
            s.has_predicate = true;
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

}  // namespace

xmlXPathObjectPtr simple_path_select(xmlDocPtr doc, const char *xpath) {
    if (doc == nullptr || xpath == nullptr) return nullptr;
    std::vector<step> steps;
    if (!parse(xpath, steps)) return nullptr;
    std::vector<xmlNodePtr> current;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root != nullptr && matches(root, steps[0])) current.push_back(root);
    // Each step keeps document order: parents are in order and each one's
    // children are taken in order.
    for (size_t i = 1; i < steps.size() && !current.empty(); ++i) {
        std::vector<xmlNodePtr> next;
        for (xmlNodePtr parent : current)
            for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
                if (matches(child, steps[i])) next.push_back(child);
        current.swap(next);
    }
    xmlXPathObjectPtr result = xmlXPathNewNodeSet(nullptr);
    if (result == nullptr) return nullptr;
    // The walk never meets a node twice: no duplicate test per node.
    for (xmlNodePtr node : current) xmlXPathNodeSetAddUnique(result->nodesetval, node);
    return result;
}
