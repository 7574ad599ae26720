// Walks of stored nodes as the summaries read them: elements of no
// namespace, matched by name as a plain XPath step matches them.
#pragma once

#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <string>
#include <vector>

#include "mgmtapi/kit/kit_reads.h"

namespace svc {

inline bool is_named(xmlNodePtr node, const char *name) { return kit::plain_element(node, name); }

// The one text node a stored element holds as its value, if it holds one:
// read in place, as no copy of libxml2's that a failed allocation could
// leave unmade (an empty value) goes into what the summaries keep.
inline const xmlChar *single_text(xmlNodePtr node) {
    xmlNodePtr only = node != nullptr ? node->children : nullptr;
    if (only == nullptr || only->next != nullptr ||
        (only->type != XML_TEXT_NODE && only->type != XML_CDATA_SECTION_NODE))
        return nullptr;
    return only->content != nullptr ? only->content : BAD_CAST "";
}

// A node's string value, as XPath compares it.
inline std::string value_of(xmlNodePtr node) {
    if (const xmlChar *text = single_text(node)) return reinterpret_cast<const char *>(text);
    if (node != nullptr && node->type == XML_ELEMENT_NODE && node->children == nullptr) return "";
    xmlChar *content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return text;
}

// Whether a child element `name` of `node` reads `value`.
inline bool has_child_value(xmlNodePtr node, const char *name, const char *value) {
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (is_named(c, name) && value_of(c) == value) return true;
    return false;
}

// A node's value as XPath's number() reads it (NaN for no number).
inline double number_of(xmlNodePtr node) {
    if (const xmlChar *text = single_text(node)) return xmlXPathStringEvalNumber(text);
    if (node != nullptr && node->type == XML_ELEMENT_NODE && node->children == nullptr)
        return xmlXPathStringEvalNumber(BAD_CAST "");
    return xmlXPathCastNodeToNumber(node);
}

// Where a node just linked or about to be unlinked stands: inside or at an
// item of a section (`section` and `item`), at a section itself (`item`
// nullptr), or anywhere else (the root, a tree outside: both nullptr).
struct change_place {
    xmlNodePtr section = nullptr;
    xmlNodePtr item = nullptr;
};

inline change_place place_of_change(xmlNodePtr node) {
    xmlNodePtr at = node->type == XML_ELEMENT_NODE ? node : node->parent;
    for (; at != nullptr && at->type == XML_ELEMENT_NODE; at = at->parent) {
        xmlNodePtr parent = at->parent;
        if (parent == nullptr || parent->type != XML_ELEMENT_NODE) break;
        xmlNodePtr above = parent->parent;
        if (above == nullptr || above->type != XML_ELEMENT_NODE) return {at, nullptr};
        if (above->parent != nullptr && above->parent->type == XML_DOCUMENT_NODE) return {parent, at};
    }
    return {};
}

template <typename F>
void each_named(xmlNodePtr parent, const char *name, F f) {
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
        if (is_named(child, name)) f(child);
}

// The interfaces of the interface lists below the root, in document order,
// while `f` answers true.
template <typename F>
void each_stored_interface(F f) {
    xmlNodePtr root = kit::profile_root();
    if (root == nullptr) return;
    for (xmlNodePtr section = root->children; section != nullptr; section = section->next) {
        if (!is_named(section, "interface-list")) continue;
        if (const std::vector<xmlNodePtr> *items = kit::children_named(section, "interface")) {
            for (xmlNodePtr node : *items)
                if (node->ns == nullptr && !f(node)) return;
        } else {
            for (xmlNodePtr node = section->children; node != nullptr; node = node->next)
                if (is_named(node, "interface") && !f(node)) return;
        }
    }
}

}  // namespace svc
