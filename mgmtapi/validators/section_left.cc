/*
 * Works out what a delete would leave of one stored section. The delete's selected nodes are
 * sorted by position: one that is the section or contains it ends the work as a whole removal,
 * while those inside it are collected. Only if some were collected is the section copied, and both
 * trees are then walked in step. The collected pointers belong to the stored tree, so they are
 * matched there and the counterpart in the copy is freed.
 */
#include "mgmtapi/validators/section_left.h"

#include <unordered_set>
#include <vector>

namespace validators {

namespace {

// Takes out of `copy` the children whose counterparts in `stored` are
// selected; the two trees have the same shape, child for child.
void remove_selected(xmlNodePtr stored, xmlNodePtr copy, const std::unordered_set<xmlNodePtr> &selected,
                     size_t &left) {
    xmlNodePtr s = stored->children, c = copy->children;
    while (s != nullptr && c != nullptr && left != 0) {
        // Read before the node may be freed, since its next link is gone afterwards.
        xmlNodePtr next_copy = c->next;
        if (selected.count(s) != 0) {
            xmlUnlinkNode(c);
            xmlFreeNode(c);
            --left;
        } else if (s->type == XML_ELEMENT_NODE) {
            remove_selected(s, c, selected, left);
        }
        s = s->next;
        c = next_copy;
    }
}

bool holds(xmlNodePtr ancestor, xmlNodePtr node) {
    for (xmlNodePtr up = node; up != nullptr; up = up->parent)
        if (up == ancestor) return true;
    return false;
}

}  // namespace

section_left section_as_left(const char *section_xpath, const char *delete_xpath) {
    section_left out;
    xmlDocPtr document = kit::document();
    kit::selection sections(document, section_xpath);
    if (sections.empty() || delete_xpath == nullptr) {
        out.what = sections.empty() ? section_left::REMOVED : section_left::UNTOUCHED;
        return out;
    }
    xmlNodePtr section = sections[0];
    // The delete's own selection serves while nothing changed since it.
    std::vector<xmlNodePtr> found;
    const std::vector<xmlNodePtr> *selected = kit::delete_selection(delete_xpath);
    if (selected == nullptr) {
        kit::selection nodes(document, delete_xpath);
        for (int i = 0; i < nodes.size(); ++i) found.push_back(nodes[i]);
        selected = &found;
    }
    std::unordered_set<xmlNodePtr> inside;
    for (xmlNodePtr node : *selected) {
        // Skipped before holds runs: a libxml2 namespace node has no parent field to climb, and
        // attributes are not among the children that remove_selected walks.
        if (node == nullptr || node->type == XML_ATTRIBUTE_NODE || node->type == XML_NAMESPACE_DECL) continue;
        if (holds(node, section)) {
            out.what = section_left::REMOVED;
            return out;
        }
        if (holds(section, node)) inside.insert(node);
    }
    if (inside.empty()) return out;
    out.doc.reset(xmlNewDoc(BAD_CAST "1.0"));
    xmlNodePtr copy = out.doc ? xmlDocCopyNode(section, out.doc.get(), 1) : nullptr;
    if (copy == nullptr) {
        out.what = section_left::FAILED;
        return out;
    }
    xmlDocSetRootElement(out.doc.get(), copy);
    // Lets the walk stop early. A selected node nested in another goes with it uncounted, so the
    // walk then simply runs to the end.
    size_t left = inside.size();
    remove_selected(section, copy, inside, left);
    out.what = section_left::CHANGED;
    // Points into out.doc, so it is valid only while that document lives.
    out.root = copy;
    return out;
}

}  // namespace validators
