// A fragment read in chunks with libxml2's push parser under the one parse
// policy, so that a long list never stands as a whole tree: the children of
// the root are handed out one by one, each complete, and freed once the
// decoder has passed them.
#pragma once

#include <libxml/parser.h>

#include <cstddef>

namespace binding {

class node_stream {
public:
    node_stream(const char *text, size_t length);
    node_stream(const node_stream &) = delete;
    node_stream &operator=(const node_stream &) = delete;
    ~node_stream();

    // Fragments the stream reads the way a whole parse would: one element
    // from the first byte, no declaration, doctype, comment or instruction.
    static bool suits(const char *text, size_t length);

    // The root element once its start tag is read; nullptr when the text
    // has none (or fails before it).
    xmlNodePtr root() const { return root_; }
    // The root's first child, complete; nullptr when it has none.
    xmlNodePtr first();
    // The child after `child` (a child of the root), complete; the children
    // before `child` are freed.
    xmlNodePtr next(xmlNodePtr child);
    // The same without freeing anything: a step over text and comments that
    // leaves the caller's position valid.
    xmlNodePtr peek(xmlNodePtr child);
    // From now on nothing is freed: the caller reads the children more than
    // once (an element with simple or empty content).
    void keep() { keep_ = true; }
    // Reads the rest of the text; true when all of it was well-formed.
    bool finish();
    // Element names are the parser's dictionary's: a name's address stands
    // for the name until the stream ends, even after its node is freed.
    bool names_stay() const { return names_in_dict_; }

private:
    bool feed();
    bool closed() const;
    void drop_before(xmlNodePtr child);
    void discard(xmlNodePtr node);
    void keep_node(xmlNodePtr node);

    xmlParserCtxtPtr parser_ = nullptr;
    const char *text_;
    size_t length_;
    size_t offset_ = 0;
    bool ended_ = false;
    bool recycle_ = false;  // passed elements go back to the parser
    bool names_in_dict_ = false;
    bool keep_ = false;
    xmlNodePtr root_ = nullptr;
};

}  // namespace binding
