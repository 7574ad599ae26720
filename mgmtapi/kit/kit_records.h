// Typed records, their texts and lists, typed reads of stored nodes, and
// fragments as texts and trees.
//  - a record<R> lives on the binding heap, initialised on creation and
//    released with its scope; texts and items taken on the heap are released
//    with the records;
//  - a decode answers 0 or a binding status, its failures reported to
//    session 0 unless a report session is given;
//  - a typed read decodes the stored nodes themselves (no text between) and
//    answers nothing when the XPath was not built or a node fails to decode;
//  - answer() gives a new text the caller releases; an owned_doc is the
//    caller's; a tree_fragment escapes its texts through the tree API.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mgmtapi/bindings/runtime.h"
#include "mgmtapi/kit/kit_sessions.h"
#include "mgmtapi/kit/kit_xpath.h"

namespace kit {

// ---- Typed records -----------------------------------------------------------

// The generated operations of one schema type.
struct binding_ops {
    mgmt_init_fn init;
    mgmt_decode_fn decode;
    mgmt_encode_fn encode;
    mgmt_free_fn release;
};
// KIT_BINDING(alias_list) names the four generated functions of a type.
#define KIT_BINDING(base) (kit::binding_ops{base##_init, base##_decode, base##_encode, base##_free})

namespace detail {
void *record_new(size_t size, const binding_ops &ops);
void record_release(void *record, const binding_ops &ops);
int record_decode(void *record, const binding_ops &ops, const char *root_tag, const std::string &xml,
                  int report_session);
std::optional<std::string> record_encode(const void *record, const binding_ops &ops, const char *root_tag);
// Decodes a node as it stands (see "typed reads of stored nodes").
int record_decode_node(void *record, const binding_ops &ops, const char *root_tag, xmlNodePtr node,
                       int report_session);
// The record the running request decoded from `xml` (its own fragment), now
// the caller's to release; nullptr when it holds none decoded.
void *request_record_take(const binding_ops &ops, const char *root_tag, const char *xml);
}  // namespace detail

// A record of type R on the binding heap, initialised on creation and
// released when the object goes.
template <typename R>
class record {
public:
    record(const binding_ops &ops, const char *root_tag)
        : ops_(ops), root_tag_(root_tag), record_(static_cast<R *>(detail::record_new(sizeof(R), ops))) {}
    ~record() { detail::record_release(record_, ops_); }
    record(const record &) = delete;
    record &operator=(const record &) = delete;

    bool valid() const { return record_ != nullptr; }
    R *get() { return record_; }
    const R *get() const { return record_; }
    R *operator->() { return record_; }
    const R *operator->() const { return record_; }

    // Decodes a fragment whose root is the root tag; 0 or a binding status.
    // Failures go to session 0 (as _mgmtapi_xml2c) unless `report_session`
    // is given, which receives catalogue message 99 per binding error.
    int decode(const std::string &xml, int report_session = -1) {
        return detail::record_decode(record_, ops_, root_tag_, xml, report_session);
    }
    // Decodes a node of the configuration (or of any tree) without writing
    // it out as text; the same outcome and reports as the text form.
    int decode(xmlNodePtr node, int report_session = -1) {
        return detail::record_decode_node(record_, ops_, root_tag_, node, report_session);
    }
    // Takes in place of this record the one a validator of the running
    // request decoded from `xml`, the request's own fragment (the same
    // decode of the same tree), so that it is not decoded twice; the request
    // holds it no more. False when it holds none: this record is unchanged.
    bool take_request_record(const char *xml) {
        void *taken = detail::request_record_take(ops_, root_tag_, xml);
        if (taken == nullptr) return false;
        detail::record_release(record_, ops_);
        record_ = static_cast<R *>(taken);
        return true;
    }
    // The record as a fragment whose root is the root tag (no leading blank).
    std::optional<std::string> encode() const { return detail::record_encode(record_, ops_, root_tag_); }

private:
    binding_ops ops_;
    const char *root_tag_;
    R *record_;
};

// A copy of a text on the binding heap (released with the records).
char *heap_strdup(const char *text);
void *heap_alloc(size_t size);

// An item of a generated list type on the binding heap, prepared by its
// initialiser; nullptr when memory is exhausted or the initialiser fails.
void *item_new(size_t size, mgmt_init_fn init);
template <typename T>
T *item_new(mgmt_init_fn init) {
    return static_cast<T *>(item_new(sizeof(T), init));
}
// Appends an item to a generated list: the new count, or a negative status.
int item_append(mgmt_append_fn append, void *list, void *item);

// Initialises a record the caller holds (a list item taken with heap_alloc,
// or a record to fill afresh); 0 or a binding status.
int record_init(void *record, mgmt_init_fn init);
// Decodes a fragment whose root is the root tag into a record the caller
// holds, as record<R>::decode does; 0 or a binding status.
int record_decode_into(void *record, const binding_ops &ops, const char *root_tag, const std::string &xml,
                       int report_session = -1);
// Appends an item to a generated list; the list's new count.
int list_append(mgmt_append_fn append, void *list, void *item);
// Appends an item to a record's list member (a node on the binding heap);
// false for no item or no memory.
bool list_push(mgmt_list &list, void *item);

// ---- typed reads of stored nodes

// The records of the nodes `xpath` selects in the configuration, in
// document order, each decoded from its stored node (no text between);
// nullopt when the XPath could not be built or a node fails to decode (the
// reasons as record<R>::decode leaves them). None selected: an empty list.
template <typename R>
using record_list = std::vector<std::unique_ptr<record<R>>>;
template <typename R>
std::optional<record_list<R>> read_records(const built_xpath &xpath, const binding_ops &ops, const char *root_tag,
                                           int report_session = -1) {
    if (!xpath) return std::nullopt;
    selection nodes(document(), *xpath);
    record_list<R> out;
    out.reserve(static_cast<size_t>(nodes.size()));
    for (int i = 0; i < nodes.size(); ++i) {
        out.push_back(std::make_unique<record<R>>(ops, root_tag));
        if (!out.back()->valid() || out.back()->decode(nodes[i], report_session) != 0) return std::nullopt;
    }
    return out;
}
// The first node `xpath` selects in the configuration when it is an
// element, or nullptr.
xmlNodePtr first_node(const built_xpath &xpath);
// Decodes item nodes into a generated list record, in order: each item is
// taken on the heap, prepared by the item's initialiser, decoded from its
// node and appended. 0 or the first failing status.
int decode_items_into(void *list, mgmt_append_fn append, size_t item_size, const binding_ops &item_ops,
                      const char *item_tag, const std::vector<xmlNodePtr> &nodes, int report_session = -1);

// ---- shared handler helpers: texts of records, answers, fragments

// A copy of `text` on the binding heap in the field; false when the heap is
// exhausted. A null text leaves the field without text.
bool set_copy(mgmt_text &field, const char *text);
inline bool set_copy(mgmt_text &field, const std::string &text) { return set_copy(field, text.c_str()); }
// The field's text, "" when it holds none.
inline const char *text_of(const mgmt_text &field) { return field.text ? field.text : ""; }
inline bool has_text(const mgmt_text &field) { return field.text != nullptr && field.text[0] != '\0'; }

// The items of a generated list, in order.
template <typename T>
std::vector<T *> items(const mgmt_list &list) {
    std::vector<T *> out;
    out.reserve(list.count);
    for (const mgmt_list_node *n = list.head; n != nullptr; n = n->next)
        if (n->data != nullptr) out.push_back(static_cast<T *>(n->data));
    return out;
}

// A new text for a get callback (released by the caller), or nullptr.
char *answer(const std::string &text);

// The root element's name of a fragment ("" when it does not parse) and
// whether that element carries attributes or namespace declarations.
struct fragment_root {
    std::string name;
    bool decorated = false;
};
fragment_root root_of(const char *xml);
inline std::string root_name(const char *xml) { return root_of(xml).name; }

// Puts `text` in the place of a hook's fragment; false when memory is
// exhausted (the fragment is then left as it was).
bool fragment_replace(char **xml, const std::string &text);

// A record held elsewhere (an item of a list, a member of a record) as a
// fragment whose root is the root tag, as record<R>::encode gives it.
std::optional<std::string> encode_record(const void *record, const binding_ops &ops, const char *root_tag);

// A document the caller owns.
struct doc_deleter {
    void operator()(xmlDoc *doc) const;
};
using owned_doc = std::unique_ptr<xmlDoc, doc_deleter>;
// fragment_replace with `tree`, what `text` reads as (encode_tree of the
// record `text` encodes), handed to the write, which links it instead of
// parsing the text again.
bool fragment_replace_tree(char **xml, const std::string &text, owned_doc tree);

// Outside text parsed the way the core parses it: no network, no external
// entities, nothing reported to any libxml2 handler; nullptr unless it is a
// well-formed document with a root element.
owned_doc parse(std::string_view text);
using parsed_doc = owned_doc;

// ---- fragments built as trees

// A fragment built with the tree API (texts escaped by it), for add_node and
// the like; `ok` turns false at the first node that cannot be made, and the
// adds after it do nothing.
struct tree_fragment {
    owned_doc doc;
    xmlNodePtr root = nullptr;
    bool ok = true;

    explicit tree_fragment(const char *name) : doc(xmlNewDoc(BAD_CAST "1.0")) {
        if (doc) root = xmlNewDocNode(doc.get(), nullptr, BAD_CAST name, nullptr);
        if (root) xmlDocSetRootElement(doc.get(), root);
        ok = root != nullptr && root->name != nullptr;
    }
    // A child of `parent` (the root for nullptr) holding `text`.
    xmlNodePtr add(xmlNodePtr parent, const char *name, const char *text = nullptr) {
        if (!ok) return nullptr;
        xmlNodePtr node = xmlNewTextChild(parent ? parent : root, nullptr, BAD_CAST name, BAD_CAST text);
        // Under a failed allocation libxml2 2.9 makes the node without the
        // copy of its name or text, saying so only to its error handler.
        if (node == nullptr || node->name == nullptr ||
            (text != nullptr && *text != '\0' && (node->children == nullptr || node->children->content == nullptr)))
            ok = false;
        return ok ? node : nullptr;
    }
    xmlNodePtr add(xmlNodePtr parent, const char *name, const std::string &text) {
        return add(parent, name, text.c_str());
    }
};

// The fragment as text (its root element, no declaration); nullopt when it
// could not be made.
std::optional<std::string> tree_text(const tree_fragment &fragment);
// The one-element fragment <name>text</name>, the text escaped.
std::optional<std::string> element_text(const char *name, const std::string &text);
// That fragment as the tree its text reads as, with the configuration's
// names, for the writes of trees; nullptr when it cannot be made, or when
// the text holds a byte a parse would change or refuse (a control
// character but tab and line feed, a byte outside ASCII): the caller then
// writes the text.
owned_doc element_tree(const char *name, const std::string &text);

// libxml2's dump of `node` (xmlNodeDump's `level` and `format`) appended to
// `out`; false, `out` as it was, when it could not be made whole. Never
// xmlNodeDump into an xmlBuffer: libxml2 2.9 frees the buffer's content on a
// failed allocation and leaves the buffer holding it.
bool node_dump(xmlDocPtr doc, xmlNodePtr node, int level, int format, std::string &out);
// The dump as a text of its own; nullopt when it could not be made whole.
std::optional<std::string> node_text(xmlDocPtr doc, xmlNodePtr node, int level = 0, int format = 0);
// A deep copy of `node` for `doc` that the caller links or frees; nullptr
// unless it is whole (under a failed allocation libxml2 2.9 copies nodes
// without their names, saying nothing when they come from a dictionary).
xmlNodePtr node_copy(xmlNodePtr node, xmlDocPtr doc);
// Whether `given` reads as `read` does: the same elements, attributes and
// texts, layout, comments and processing instructions aside.
bool same_read_tree(xmlNodePtr read, xmlNodePtr given);
// Whether a write of the stored element `node`, even unchanged, changes a
// secret it holds (one stored in clear is enciphered by any write).
bool write_changes_secret(xmlNodePtr node);

}  // namespace kit
