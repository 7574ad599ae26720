/*
 * Compares two libxml2 trees by walking them side by side, under two notions of equality. The read
 * comparison, shared by three entry points through same_tree, skips nodes that carry no data and
 * ignores namespace prefixes. The saved comparison asks for the same nodes one for one, prefixes
 * included, with same_saved_tree and same_saved_list calling each other down the tree. Both stop
 * at the first difference, change neither tree, and need non-null nodes to start from.
 */
#include "mgmtapi/core/support/xml_compare.h"

#include <algorithm>

namespace {

bool layout_text(xmlNodePtr node) {
    if (node->type != XML_TEXT_NODE) return false;
    for (const xmlChar *c = node->content; c != nullptr && *c != '\0'; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
    // The scan starts at the parent's first child because an element before the blank makes it a
    // layout just as one after it does.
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
        // Values are compared as whole strings, so one split over several nodes equals the same
        // text in one node. Both strings are allocated here and freed before the verdict.
        xmlChar *vx = xmlNodeListGetString(a->doc, x->children, 1);
        xmlChar *vy = xmlNodeListGetString(b->doc, y->children, 1);
        const bool same = xmlStrEqual(vx, vy) != 0;
        xmlFree(vx);
        xmlFree(vy);
        if (!same) return false;
    }
    return x == nullptr && y == nullptr;
}

bool text_alone(xmlNodePtr node) {
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
        if (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE) return false;
    return true;
}

// Pairs (a node of `b`'s tree -> the node of `a`'s it is known to equal)
// are looked up near the top only, where the parts that are known stand.
constexpr int kKnownDepth = 4;

bool same_tree(xmlNodePtr a, xmlNodePtr b, const std::vector<xmlNodePtr> *retexted,
               const std::unordered_map<xmlNodePtr, xmlNodePtr> *known, int depth) {
    if (a->type != b->type) return false;
    if (a->type != XML_ELEMENT_NODE) return xmlStrEqual(a->name, b->name) && xmlStrEqual(a->content, b->content);
    // A pairing with another node proves nothing and falls through to the full walk.
    if (known != nullptr && depth <= kKnownDepth) {
        auto found = known->find(b);
        if (found != known->end() && found->second == a) return true;
    }
    if (!xmlStrEqual(a->name, b->name) || !same_namespace(a->ns, b->ns) || !same_attributes(a, b)) return false;
    // The search needs retexted sorted by pointer. The texts themselves are not compared, but a
    // child that is neither text nor CDATA makes the trees differ.
    if (retexted != nullptr && std::binary_search(retexted->begin(), retexted->end(), b))
        return text_alone(a) && text_alone(b);
    // Depth 4 itself is still looked up above; its children, at depth 5, and what lies below them
    // are walked without lookups.
    if (known != nullptr && depth >= kKnownDepth) known = nullptr;
    xmlNodePtr x = next_read(a->children), y = next_read(b->children);
    for (; x != nullptr && y != nullptr; x = next_read(x->next), y = next_read(y->next))
        if (!same_tree(x, y, retexted, known, depth + 1)) return false;
    return x == nullptr && y == nullptr;
}

}  // namespace

bool same_read_tree_but_texts(xmlNodePtr a, xmlNodePtr b, const std::vector<xmlNodePtr> &retexted) {
    return same_tree(a, b, &retexted, nullptr, 0);
}

bool same_read_tree(xmlNodePtr a, xmlNodePtr b) { return same_tree(a, b, nullptr, nullptr, 0); }

// A pair is taken at its word, so neither subtree may have changed since the two were compared.
bool same_read_tree_known(xmlNodePtr a, xmlNodePtr b, const std::unordered_map<xmlNodePtr, xmlNodePtr> &known) {
    return same_tree(a, b, nullptr, known.empty() ? nullptr : &known, 0);
}

namespace {

bool same_saved_namespace(xmlNsPtr a, xmlNsPtr b) {
    return a == b || (a != nullptr && b != nullptr && xmlStrEqual(a->href, b->href) && xmlStrEqual(a->prefix, b->prefix));
}

bool same_saved_list(xmlNodePtr a, xmlNodePtr b) {
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next)
        if (!same_saved_tree(a, b)) return false;
    return a == nullptr && b == nullptr;
}

}  // namespace

bool same_saved_element(xmlNodePtr a, xmlNodePtr b) {
    if (a->type != XML_ELEMENT_NODE || b->type != XML_ELEMENT_NODE || !xmlStrEqual(a->name, b->name) ||
        !same_saved_namespace(a->ns, b->ns))
        return false;
    xmlNsPtr x = a->nsDef, y = b->nsDef;
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next)
        if (!same_saved_namespace(x, y)) return false;
    if (x != nullptr || y != nullptr) return false;
    xmlAttrPtr p = a->properties, q = b->properties;
    // Attribute values are compared node by node here, so a value split differently counts as a
    // difference, unlike in same_attributes.
    for (; p != nullptr && q != nullptr; p = p->next, q = q->next)
        if (!xmlStrEqual(p->name, q->name) || !same_saved_namespace(p->ns, q->ns) ||
            !same_saved_list(p->children, q->children))
            return false;
    return p == nullptr && q == nullptr;
}

bool same_saved_tree(xmlNodePtr a, xmlNodePtr b) {
    if (a->type != b->type) return false;
    switch (a->type) {
    case XML_ELEMENT_NODE:
        return same_saved_element(a, b) && same_saved_list(a->children, b->children);
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
        // A text written unescaped (libxml2's own mark) is written otherwise.
        return a->name == b->name && xmlStrEqual(a->content, b->content);
    case XML_PI_NODE:
        return xmlStrEqual(a->name, b->name) && xmlStrEqual(a->content, b->content);
    // The name is all that is written of a reference; the children of such a node belong to the
    // entity's declaration.
    case XML_ENTITY_REF_NODE:
        return xmlStrEqual(a->name, b->name);
    // Other kinds, such as a document node, do not count as alike, not even a node with itself.
    default:
        return false;
    }
}
