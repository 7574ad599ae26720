// Walks of stored nodes as the summaries read them: elements of no
// namespace, matched by name as a plain XPath step matches them.
#pragma once

#include <libxml/tree.h>

#include <string>

namespace validators {

inline bool is_named(xmlNodePtr node, const char *name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns == nullptr &&
           xmlStrEqual(node->name, BAD_CAST name);
}

// A node's string value, as XPath compares it.
inline std::string value_of(xmlNodePtr node) {
    xmlChar *content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return text;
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

}  // namespace validators
