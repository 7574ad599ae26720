#include "mgmtapi/core/support/xml_compare.h"

namespace {

bool layout_text(xmlNodePtr node) {
    if (node->type != XML_TEXT_NODE) return false;
    for (const xmlChar *c = node->content; c != nullptr && *c != '\0'; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
    for (xmlNodePtr sibling = node->parent ? node->parent->children : nullptr; sibling != nullptr;
         sibling = sibling->next)
        if (sibling->type == XML_ELEMENT_NODE) return true;
    return false;
}

xmlNodePtr next_read(xmlNodePtr node) {
    while (node != nullptr && (node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE || layout_text(node)))
        node = node->next;
    return node;
}

bool same_namespace(xmlNsPtr a, xmlNsPtr b) {
    return a == b || (a != nullptr && b != nullptr && xmlStrEqual(a->href, b->href));
}

bool same_attributes(xmlNodePtr a, xmlNodePtr b) {
    xmlAttrPtr x = a->properties, y = b->properties;
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
        if (!xmlStrEqual(x->name, y->name) || !same_namespace(x->ns, y->ns)) return false;
        xmlChar *vx = xmlNodeListGetString(a->doc, x->children, 1);
        xmlChar *vy = xmlNodeListGetString(b->doc, y->children, 1);
        const bool same = xmlStrEqual(vx, vy) != 0;
        xmlFree(vx);
        xmlFree(vy);
        if (!same) return false;
    }
    return x == nullptr && y == nullptr;
}

}  // namespace

bool same_read_tree(xmlNodePtr a, xmlNodePtr b) {
    if (a->type != b->type) return false;
    if (a->type != XML_ELEMENT_NODE) return xmlStrEqual(a->name, b->name) && xmlStrEqual(a->content, b->content);
    if (!xmlStrEqual(a->name, b->name) || !same_namespace(a->ns, b->ns) || !same_attributes(a, b)) return false;
    xmlNodePtr x = next_read(a->children), y = next_read(b->children);
    for (; x != nullptr && y != nullptr; x = next_read(x->next), y = next_read(y->next))
        if (!same_read_tree(x, y)) return false;
    return x == nullptr && y == nullptr;
}
