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

template <typename F>
void each_named(xmlNodePtr parent, const char *name, F f) {
    for (xmlNodePtr child = parent->children; child != nullptr; child = child->next)
        if (is_named(child, name)) f(child);
}

}  // namespace validators
