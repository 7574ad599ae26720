#include "mgmtapi/bindings/engine/node_stream.h"

#include <libxml/dict.h>
#include <libxml/globals.h>
#include <libxml/tree.h>

#include <climits>

#include "mgmtapi/bindings/engine/text.h"

namespace binding {

namespace {

// Small enough that the nodes of one chunk stay in the cache.
constexpr size_t kChunk = 16 * 1024;
// Element nodes kept for the parser to build in again.
constexpr int kKeptNodes = 4096;

bool name_start(unsigned char c) { return c == '_' || c == ':' || static_cast<unsigned>((c | 0x20) - 'a') < 26u || c >= 0x80; }

}  // namespace

bool node_stream::suits(const char *text, size_t length) {
    return length >= 2 && length <= static_cast<size_t>(INT_MAX) && text[0] == '<' &&
           name_start(static_cast<unsigned char>(text[1]));
}

node_stream::node_stream(const char *text, size_t length) : text_(text), length_(length) {
    parser_ = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
    if (parser_ == nullptr) {
        ended_ = true;
        return;
    }
    apply_quiet_policy(parser_, XML_PARSE_COMPACT);
    recycle_ = xmlRegisterNodeDefaultValue == nullptr && xmlDeregisterNodeDefaultValue == nullptr;
    // The parser takes element names from its dictionary unless told not to.
    names_in_dict_ = parser_->dictNames != 0 && parser_->dict != nullptr;
    while (root_ == nullptr && feed()) root_ = parser_->myDoc ? xmlDocGetRootElement(parser_->myDoc) : nullptr;
    if (root_ == nullptr && parser_->myDoc) root_ = xmlDocGetRootElement(parser_->myDoc);
}

node_stream::~node_stream() {
    if (parser_ == nullptr) return;
    if (parser_->myDoc != nullptr) xmlFreeDoc(parser_->myDoc);
    parser_->myDoc = nullptr;
    xmlFreeParserCtxt(parser_);
}

// One more chunk for the parser; false when the text is read or failed.
bool node_stream::feed() {
    if (ended_) return false;
    if (!parse_sound(parser_) || parser_->disableSAX) {
        ended_ = true;
        return false;
    }
    size_t size = length_ - offset_ < kChunk ? length_ - offset_ : kChunk;
    bool last = offset_ + size == length_;
    xmlParseChunk(parser_, text_ + offset_, static_cast<int>(size), last ? 1 : 0);
    offset_ += size;
    if (last) ended_ = true;
    return true;
}

// No child of the root changes any more.
bool node_stream::closed() const { return ended_ || parser_->nodeNr == 0 || !parse_sound(parser_); }

// A passed element or text node goes back to the parser, which builds its
// next ones in such nodes (as libxml2's own reader does); other nodes are
// freed. Never
// while a program watches node creation through libxml2's callbacks.
void node_stream::discard(xmlNodePtr node) {
    if (node->type == XML_TEXT_NODE && recycle_) {
        // The parser builds text nodes in kept nodes too; what the text
        // owns goes first (held in the node, the dictionary's, or its own).
        if (node->content != nullptr && node->content != reinterpret_cast<xmlChar *>(&node->properties) &&
            (parser_->dict == nullptr || xmlDictOwns(parser_->dict, node->content) == 0))
            xmlFree(node->content);
        keep_node(node);
        return;
    }
    if (node->type != XML_ELEMENT_NODE || !recycle_) {
        xmlFreeNode(node);
        return;
    }
    for (xmlNodePtr child = node->children; child != nullptr;) {
        xmlNodePtr next = child->next;
        discard(child);
        child = next;
    }
    if (node->properties != nullptr) xmlFreePropList(node->properties);
    if (node->nsDef != nullptr) xmlFreeNsList(node->nsDef);
    if (node->name != nullptr && !names_in_dict_) xmlFree(const_cast<xmlChar *>(node->name));
    keep_node(node);
}

void node_stream::keep_node(xmlNodePtr node) {
    if (parser_->freeElemsNr >= kKeptNodes) {
        xmlFree(node);
        return;
    }
    node->next = parser_->freeElems;
    parser_->freeElems = node;
    ++parser_->freeElemsNr;
}

void node_stream::drop_before(xmlNodePtr child) {
    while (!keep_ && root_->children != nullptr && root_->children != child) {
        xmlNodePtr gone = root_->children;
        xmlUnlinkNode(gone);
        discard(gone);
    }
}

// A child is complete once another follows it or the root is closed.
xmlNodePtr node_stream::first() {
    if (root_ == nullptr) return nullptr;
    while (!closed() && (root_->children == nullptr || root_->children->next == nullptr)) feed();
    return root_->children;
}

xmlNodePtr node_stream::next(xmlNodePtr child) {
    drop_before(child);
    return peek(child);
}

xmlNodePtr node_stream::peek(xmlNodePtr child) {
    while (!closed() && (child->next == nullptr || child->next->next == nullptr)) feed();
    return child->next;
}

bool node_stream::finish() {
    if (parser_ == nullptr) return false;
    while (feed())
        if (root_ != nullptr && root_->last != nullptr) drop_before(root_->last);
    return parse_sound(parser_) && root_ != nullptr;
}

}  // namespace binding
