// The engine as the core sees it: the binding context's life, its heap, the
// one parse policy for outside input, typed access to one node, and the error
// records a failed call leaves. The core includes nothing else of the engine.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "mgmtapi/bindings/runtime.h"

namespace engine {

// ---- the binding context (one per process) ----------------------------------

// The context the generated functions take; never null, usable while valid.
mgmt_binding_ctx *context();
bool context_valid();
// Creates the context, empty, unless it is valid.
void context_ensure();
// Releases the context when it is valid: every heap block becomes invalid.
void context_release();
// Releases and creates it anew (commit, whole-configuration check).
void context_renew();

// Failed allocations the engine has met so far: a call during which the
// count moved met one, whatever status its caller was handed.
unsigned long memory_failures();

// ---- the heap ---------------------------------------------------------------

// A zeroed block that lives until the context is released or renewed;
// nullptr when the context is not valid or memory is exhausted.
void *heap_alloc(size_t size);
// A copy of `text` on the heap; nullptr for nullptr or when heap_alloc fails.
char *heap_strdup(const char *text);

// ---- a heap kept apart -------------------------------------------------------

// A heap of its own that outlives the context's renewals, for records a
// cache keeps between calls. While a `kept_heap::lent` scope lives, what the
// context's heap hands out comes from the kept heap instead.
class kept_heap {
public:
    kept_heap();
    ~kept_heap();
    kept_heap(const kept_heap &) = delete;
    kept_heap &operator=(const kept_heap &) = delete;
    // Every block of the kept heap becomes invalid; its memory goes back.
    void clear();

    class lent {
    public:
        explicit lent(kept_heap &heap);
        ~lent();
        lent(const lent &) = delete;
        lent &operator=(const lent &) = delete;

    private:
        kept_heap &heap_;
    };

private:
    struct blocks;
    std::unique_ptr<blocks> blocks_;
};

// ---- compiled patterns --------------------------------------------------------

// The patterns of the descriptors as compiled: the library state owns the
// one store in use, made with it, and ends it with itself. A compilation
// that failed (no memory) is never kept: the next match compiles again.
// While no store lives, each match compiles its pattern for itself.
class pattern_store {
public:
    pattern_store();
    ~pattern_store();
    pattern_store(const pattern_store &) = delete;
    pattern_store &operator=(const pattern_store &) = delete;
    // Forgets every compiled pattern.
    void clear();
    struct patterns;

private:
    std::unique_ptr<patterns> patterns_;
};

// ---- parsing outside input --------------------------------------------------

// Where the first error of a failed parse stood, never what the input held
// there (libxml2's own texts quote names, entities and bytes).
struct parse_failure {
    int code = 0;    // libxml2's error code; 0 when it gave none (no root, memory)
    int line = 0;    // 0 when libxml2 gave no position (end of input)
    int column = 0;
    // Innermost element whose start tag was read completely ("" at the top).
    std::string element;
};

struct doc_deleter {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using unique_doc = std::unique_ptr<xmlDoc, doc_deleter>;

// The one parse policy: libxml2 `options` (XML_PARSE_NOBLANKS, _COMPACT, ...)
// plus no network, no DTD or external entity loaded, no report to any
// handler (the process's included). Answers a well-formed document with a
// root element, or nullptr with `failure` (may be null) filled.
unique_doc parse_text(const char *text, size_t length, int options, parse_failure *failure);
unique_doc parse_file(const char *path, int options, parse_failure *failure);

// ---- typed access to one node -----------------------------------------------

// Initialises `record` with the generated `init` (status of the engine).
int init_record(mgmt_init_fn init, void *record);
// Decodes `node` into `record`: `init` (may be null) first, so that a failed
// decode leaves an initialised record; then, when `root_tag` is given, the
// node's local name must be it (else MGMT_BIND_UNEXPECTED_ID, which nothing
// else raises); then the generated `decode` reads the node as the context's
// current element. Texts and lists of the record live on the heap.
int decode_node(mgmt_decode_fn decode, mgmt_init_fn init, xmlNodePtr node, const char *root_tag, void *record);
// Decodes the fragment text `xml` as decode_node decodes its root, `init`
// first. Malformed UTF-8 (-18) or markup (-201 to -206, with line, column and
// enclosing element, never the text met) fails before anything is decoded.
// With `init`, the text is read in chunks and a long list never stands as a
// whole tree; the outcome is the same either way.
int decode_text(mgmt_decode_fn decode, mgmt_init_fn init, const char *root_tag, const char *xml, size_t length,
                void *record);
// Writes `record` as element `root_tag` in the writer's one layout, after
// `lead` (may be null). On success `*text` is a malloc'd text the caller
// frees, `*length` (may be null) its length; MGMT_BIND_NO_MEMORY when the
// text could not be kept (the encoding itself never answers it).
int encode_record(mgmt_encode_fn encode, const char *root_tag, const void *record, const char *lead, char **text,
                  size_t *length);

// Builds `record` as the tree of element `root_tag` that the parse of
// encode_record's text gives: the same elements, texts, CDATA sections and
// blanks between elements, the names from `dict` (may be null), so that no
// text is written and parsed again. On success `*tree` is the caller's; a
// failure answers what encode_record answers.
int encode_tree(mgmt_encode_fn encode, const char *root_tag, const void *record, xmlDictPtr dict, unique_doc *tree);

// ---- failures ---------------------------------------------------------------

struct error_note {
    int status;
    std::string text;  // the status text with its parameters; secrets never show
};
// The error records left since the last clear_errors, oldest first.
std::vector<error_note> errors();
// Drops the records: a call that reports only its own failures starts here.
void clear_errors();

}  // namespace engine
