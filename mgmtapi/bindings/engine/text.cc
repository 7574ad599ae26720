#include "mgmtapi/bindings/engine/text.h"

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlregexp.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>

#include "mgmtapi/bindings/engine/core_face.h"
#include "mgmtapi/bindings/engine/pattern_dfa.h"

// Keyed by the pattern's address: patterns are constants of the descriptor
// tables, so a match costs no copy or hash of the pattern text. The few
// patterns of one record meet again and again: a small table by address
// answers before the map is asked.
struct engine::pattern_store::patterns {
    struct regexp_deleter {
        void operator()(xmlRegexp *r) const { xmlRegFreeRegexp(r); }
    };
    struct compiled {
        std::unique_ptr<xmlRegexp, regexp_deleter> regexp;
        std::unique_ptr<binding::pattern_dfa> fast;  // nullptr: libxml2 decides every text
    };
    struct recent_entry {
        const char *pattern;
        const compiled *kept;
    };
    std::unordered_map<const char *, compiled> by_address;
    recent_entry recent[16] = {};
};

namespace binding {

namespace {

#if LIBXML_VERSION >= 21200
void collect_error(void *context, const xmlError *error) {
#else
void collect_error(void *context, xmlError *error) {
#endif
    auto *parser = static_cast<xmlParserCtxtPtr>(context);
    auto *first = static_cast<parse_error *>(parser ? parser->_private : nullptr);
    // A warning never makes a parse fail, so it never stands for the failure.
    if (first == nullptr || error == nullptr || first->code != 0 || error->level < XML_ERR_ERROR) return;
    first->code = error->code;
    first->line = error->line;
    first->column = error->int2;
    // A start tag left unfinished is on the parser's stack already: its name
    // may be text that was never markup, so its parent is named instead.
    int top = parser->nameNr - 1;
    if (error->code == XML_ERR_GT_REQUIRED) --top;
    // Nothing is thrown into libxml2: without memory for the name, none.
    if (top >= 0 && parser->nameTab != nullptr && parser->nameTab[top] != nullptr) try {
            first->element = reinterpret_cast<const char *>(parser->nameTab[top]);
        } catch (...) {
        }
}

// No external entity or DTD is ever read, whatever the options say.
xmlParserInputPtr refuse_entity(void *, const xmlChar *, const xmlChar *) { return nullptr; }

constexpr int kLoadingOptions = XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID |
                                XML_PARSE_XINCLUDE | XML_PARSE_RECOVER;
constexpr int kQuietOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

template <typename Read>
xmlDocPtr parse_with(Read read, int options, parse_error *first) {
    parse_error ignored;
    parse_error *into = first ? first : &ignored;
    *into = parse_error{};
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (parser == nullptr) return nullptr;
    apply_quiet_policy(parser, options);
    parser->_private = into;
    xmlDocPtr doc = read(parser, quiet_options(options));
    if (doc != nullptr && (!parse_sound(parser) || xmlDocGetRootElement(doc) == nullptr)) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    xmlFreeParserCtxt(parser);
    return doc;
}

}  // namespace

int quiet_options(int options) { return (options & ~kLoadingOptions) | kQuietOptions; }

void apply_quiet_policy(xmlParserCtxtPtr parser, int options) {
    // serror receives the parser context itself; being the context's own
    // handler it also keeps libxml2 from calling any process-wide one.
    parser->_private = nullptr;
    parser->sax->serror = collect_error;
    parser->sax->resolveEntity = refuse_entity;
    parser->sax->externalSubset = nullptr;
    xmlCtxtUseOptions(parser, quiet_options(options));
}

xmlDocPtr parse_quietly(const char *text, size_t length, int options, parse_error *first) {
    if (text == nullptr || length > static_cast<size_t>(INT_MAX)) {
        if (first != nullptr) *first = parse_error{};
        return nullptr;
    }
    return parse_with(
        [&](xmlParserCtxtPtr parser, int all) {
            return xmlCtxtReadMemory(parser, text, static_cast<int>(length), nullptr, nullptr, all);
        },
        options, first);
}

xmlDocPtr parse_file_quietly(const char *path, int options, parse_error *first) {
    if (path == nullptr) {
        if (first != nullptr) *first = parse_error{};
        return nullptr;
    }
    return parse_with([&](xmlParserCtxtPtr parser, int all) { return xmlCtxtReadFile(parser, path, nullptr, all); },
                      options, first);
}

namespace {

// The length of the leading run of bytes below 0x80, eight at a time.
size_t ascii_prefix(const char *text, size_t length) {
    size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        uint64_t w[4];
        std::memcpy(w, text + i, 32);
        if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) break;
    }
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (i < length && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i;
}

}  // namespace

namespace {

// Per byte: 1 not ASCII, 2 reserved by markup.
struct byte_table {
    uint8_t kind[256] = {};
    byte_table() {
        for (int c = 0x80; c < 256; ++c) kind[c] = TEXT_NOT_ASCII;
        for (unsigned char c : {'&', '<', '>', '"', '\'', '\r'}) kind[c] = TEXT_RESERVED;
        for (int c = 1; c < 0x20; ++c)
            if (c != '\t' && c != '\n' && c != '\r') kind[c] = TEXT_FORBIDDEN;
    }
};
const byte_table kBytes;

}  // namespace

bool is_ascii(const char *text, size_t length) { return ascii_prefix(text, length) == length; }

unsigned text_kind(const char *text, size_t length) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    unsigned kind = 0;
    for (size_t i = 0; i < length; ++i) kind |= kBytes.kind[s[i]];
    return kind;
}

size_t utf8_length(const char *text) {
    if (text == nullptr) return 0;
    return utf8_length(text, std::strlen(text));
}

size_t utf8_length(const char *text, size_t length) {
    if (text == nullptr) return 0;
    size_t ascii = ascii_prefix(text, length);
    if (ascii == length) return length;
    size_t count = ascii;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text) + ascii;
    while (*p != '\0') {
        unsigned char c = *p;
        size_t step;
        if (c < 0x80) step = 1;
        else if (c >= 0xC0 && c < 0xE0) step = 2;
        else if (c >= 0xE0 && c < 0xF0) step = 3;
        else if (c >= 0xF0 && c < 0xF8) step = 4;
        else if (c >= 0xF8 && c < 0xFC) step = 5;
        else if (c >= 0xFC && c < 0xFE) step = 6;
        else return 0;
        ++count;
        for (size_t i = 0; i < step && *p != '\0'; ++i) ++p;
    }
    return count;
}

long utf8_invalid_index(const char *text, size_t length) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    size_t i = length == 0 ? 0 : ascii_prefix(text, length);
    while (i < length) {
        unsigned char c = s[i];
        size_t follow;
        uint32_t min;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c < 0xE0) follow = 1, min = 0x80;
        else if (c >= 0xE0 && c < 0xF0) follow = 2, min = 0x800;
        else if (c >= 0xF0 && c < 0xF5) follow = 3, min = 0x10000;
        else return static_cast<long>(i);
        uint32_t code = c & (0x3F >> follow);
        for (size_t k = 1; k <= follow; ++k) {
            if (i + k >= length || (s[i + k] & 0xC0) != 0x80) return static_cast<long>(i + k);
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return static_cast<long>(i);
        i += follow + 1;
    }
    return -1;
}

namespace {

using compiled_pattern = engine::pattern_store::patterns::compiled;

// The store the library state made; it alone owns it.
engine::pattern_store::patterns *patterns_in_use = nullptr;

// `pattern` compiled; a regexp of nullptr when libxml2 could not compile it.
compiled_pattern compile_pattern(const char *pattern, bool *failed) {
    compiled_pattern compiled;
    compiled.regexp.reset(xmlRegexpCompile(BAD_CAST pattern));
    *failed = !compiled.regexp;
    if (compiled.regexp) compiled.fast = pattern_dfa::compile(pattern, failed);
    return compiled;
}

int match_compiled(const compiled_pattern &compiled, const char *text) {
    if (!compiled.regexp) return -1;
    if (text == nullptr) text = "";
    if (compiled.fast) {
        int verdict = compiled.fast->match(text);
        if (verdict >= 0) return verdict;
    }
    return xmlRegexpExec(compiled.regexp.get(), BAD_CAST text) == 1 ? 1 : 0;
}

void put(text_buffer &out, const char *text) { out.append(text, std::strlen(text)); }

const char kBlanks[] = "                                                                ";

// Blanks of an indent, copied from a line of them when it is short.
void put_indent(char *p, size_t indent) {
    if (indent < sizeof kBlanks) copy_bytes(p, kBlanks, indent);
    else std::memset(p, ' ', indent);
}

void newline(writer_state &w, int depth) {
    const size_t indent = static_cast<size_t>(depth) * 3;
    char *p = w.out.room(indent + 1);
    if (p == nullptr) return;
    *p = '\n';
    put_indent(p + 1, indent);
    w.out.commit(indent + 1);
}

void close_start_tag(writer_state &w) {
    if (w.tag_open) {
        w.out.push('>');
        w.tag_open = false;
    }
}

// The entity of a character that markup reserves, or nullptr.
const char *entity_of(char c) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    // A reader turns a raw carriage return into a line feed.
    case '\r': return "&#13;";
    default: return nullptr;
    }
}

// In an attribute value a reader also turns raw tabs and line feeds into
// blanks.
const char *attribute_entity_of(char c) {
    if (c == '\t') return "&#9;";
    if (c == '\n') return "&#10;";
    return entity_of(c);
}

void put_escaped_attribute(text_buffer &out, const char *text) {
    if (text == nullptr) return;
    const char *run = text;
    for (const char *p = text; *p != '\0'; ++p) {
        const char *entity = attribute_entity_of(*p);
        if (entity == nullptr) continue;
        out.append(run, static_cast<size_t>(p - run));
        put(out, entity);
        run = p + 1;
    }
    out.append(run, std::strlen(run));
}
// Runs of plain characters go out in one copy.
void put_escaped(text_buffer &out, const char *text, size_t length) {
    const char *run = text;
    const char *end = text + length;
    for (const char *p = text; p < end; ++p) {
        if (kBytes.kind[static_cast<unsigned char>(*p)] != TEXT_RESERVED) continue;  // forbidden ones never get here
        out.append(run, static_cast<size_t>(p - run));
        put(out, entity_of(*p));
        run = p + 1;
    }
    out.append(run, static_cast<size_t>(end - run));
}

// ---- the tree form of the writer ----------------------------------------------
// Each piece builds what libxml2's parse of the text piece gives: the same
// names (from the document's dictionary), texts, CDATA sections and blank
// texts between elements, so that the tree serialises as the text reads.

void tree_link(xmlNodePtr parent, xmlNodePtr child) {
    child->parent = parent;
    child->doc = parent->doc;
    if (parent->last == nullptr) {
        parent->children = parent->last = child;
    } else {
        child->prev = parent->last;
        parent->last->next = child;
        parent->last = child;
    }
}

void tree_memo_for(writer_state &w, xmlDictPtr dict);

// A text of one to three bytes from the dictionary, as the parser keeps an
// element's text that short; nullptr when the writer keeps no memo of it.
const xmlChar *tree_short_text(writer_state &w, const char *text, size_t length) {
    xmlDictPtr dict = w.tree->dict;
    if (dict == nullptr || length == 0 || length > 3) return nullptr;
    tree_memo_for(w, dict);
    if (w.tree_dict != dict) return nullptr;
    uint32_t key = static_cast<uint32_t>(length);
    for (size_t i = 0; i < length; ++i) key = key << 8 | static_cast<unsigned char>(text[i]);
    writer_state::tree_short_text &kept = w.tree_texts[(key * 2654435761u) >> 26];
    if (kept.kept == nullptr || kept.key != key) {
        const xmlChar *found = xmlDictLookup(dict, BAD_CAST text, static_cast<int>(length));
        if (found == nullptr) return nullptr;
        kept = {key, found};
    }
    return kept.kept;
}

// A text child of `parent` of `length` bytes; false when memory ran out.
bool tree_text(writer_state &w, xmlNodePtr parent, const char *text, size_t length, bool cdata) {
    if (length > static_cast<size_t>(INT_MAX)) return false;
    const int n = static_cast<int>(length);
    if (!cdata)
        if (const xmlChar *kept = tree_short_text(w, text, length)) {
            xmlNodePtr node = xmlNewDocText(w.tree, nullptr);
            if (node == nullptr) return false;
            node->content = const_cast<xmlChar *>(kept);
            tree_link(parent, node);
            return true;
        }
    xmlNodePtr node = cdata ? xmlNewCDataBlock(w.tree, BAD_CAST text, n) : xmlNewDocTextLen(w.tree, BAD_CAST text, n);
    if (node == nullptr) return false;
    // libxml2 hands out the node when the copy of its text failed.
    if (node->content == nullptr) {
        xmlFreeNode(node);
        return false;
    }
    tree_link(parent, node);
    return true;
}

void tree_line_of(writer_state &w, xmlNodePtr node) {
    node->line = static_cast<unsigned short>(w.tree_line < 65535 ? w.tree_line : 65535);
}

// Makes the memos of the writer those of `dict`.
void tree_memo_for(writer_state &w, xmlDictPtr dict) {
    if (w.tree_dict == dict) return;
    writer_forget_dictionary(w);
    if (dict != nullptr && xmlDictReference(dict) == 0) w.tree_dict = dict;
}

// The line feed and indent the text puts before a tag at `depth`.
void tree_blank(writer_state &w, int depth) {
    static const std::string blanks = "\n" + std::string(96, ' ');
    const size_t indent = static_cast<size_t>(depth) * 3;
    bool made = false;
    if (indent < blanks.size() && w.tree->dict != nullptr) {
        // Kept in the dictionary, as the parser keeps short blank texts.
        tree_memo_for(w, w.tree->dict);
        const size_t slot = static_cast<size_t>(depth);
        const bool kept = w.tree_dict == w.tree->dict && slot < std::size(w.tree_blanks);
        const xmlChar *text = kept ? w.tree_blanks[slot] : nullptr;
        if (text == nullptr) {
            text = xmlDictLookup(w.tree->dict, BAD_CAST blanks.data(), static_cast<int>(indent + 1));
            if (kept) w.tree_blanks[slot] = text;
        }
        xmlNodePtr node = text != nullptr ? xmlNewDocText(w.tree, nullptr) : nullptr;
        if (node != nullptr) {
            node->content = const_cast<xmlChar *>(text);
            tree_link(w.tree_at, node);
            made = true;
        }
    } else {
        const std::string text = "\n" + std::string(indent, ' ');
        made = tree_text(w, w.tree_at, text.data(), text.size(), false);
    }
    if (!made) w.tree_failed = true;
    ++w.tree_line;
    // Element lines are the parser's; a text's is where the parser hands it
    // over, after its line feed.
    if (made) tree_line_of(w, w.tree_at->last);
}

// A new element under the current one (the root at depth 0), or nullptr.
xmlNodePtr tree_element(writer_state &w, const char *name, size_t length) {
    if (w.tree_failed) return nullptr;
    // A prefixed name takes its namespace from declarations the text road
    // resolves; the tree leaves it to that road.
    if (std::memchr(name, ':', length) != nullptr || length > static_cast<size_t>(INT_MAX)) {
        w.tree_failed = true;
        return nullptr;
    }
    if (w.depth > 0) tree_blank(w, w.depth);
    xmlDictPtr dict = w.tree->dict;
    xmlChar *own = nullptr;
    if (dict != nullptr && w.tree_at != nullptr) {
        // A member's name is its descriptor's text, which stays where it is;
        // the root's is the caller's.
        tree_memo_for(w, dict);
        writer_state::tree_name *kept =
            w.tree_dict == dict ? &w.tree_names[(reinterpret_cast<uintptr_t>(name) >> 3) % std::size(w.tree_names)]
                                : nullptr;
        if (kept == nullptr || kept->name != name || kept->length != length || kept->kept == nullptr) {
            const xmlChar *found = xmlDictLookup(dict, BAD_CAST name, static_cast<int>(length));
            if (kept != nullptr && found != nullptr) *kept = {name, length, found};
            own = const_cast<xmlChar *>(found);
        } else {
            own = const_cast<xmlChar *>(kept->kept);
        }
    } else if (dict != nullptr) {
        own = const_cast<xmlChar *>(xmlDictLookup(dict, BAD_CAST name, static_cast<int>(length)));
    } else {
        own = xmlStrndup(BAD_CAST name, static_cast<int>(length));
    }
    xmlNodePtr node = own != nullptr ? xmlNewDocNodeEatName(w.tree, nullptr, own, nullptr) : nullptr;
    if (node == nullptr) {
        w.tree_failed = true;
        return nullptr;
    }
    tree_line_of(w, node);
    if (w.tree_at == nullptr) {
        // A second element at the top (an inline group's members) is no
        // fragment: the text road says so.
        if (xmlDocGetRootElement(w.tree) != nullptr) {
            xmlFreeNode(node);
            w.tree_failed = true;
            return nullptr;
        }
        xmlDocSetRootElement(w.tree, node);
    } else {
        tree_link(w.tree_at, node);
        if (w.tree_ns) node->ns = xmlSearchNs(w.tree, node, nullptr);
    }
    return node;
}

void tree_start(writer_state &w, const char *name, size_t length) {
    if (xmlNodePtr node = tree_element(w, name, length)) w.tree_at = node;
    w.tag_open = true;
    w.after_end = false;
    w.ns_marks.push_back(w.ns_scope.size());
    ++w.depth;
}

void tree_end(writer_state &w) {
    --w.depth;
    if (!w.tree_failed) {
        if (!w.tag_open && w.after_end) tree_blank(w, w.depth);
        w.tree_at = w.tree_at->parent != nullptr && w.tree_at->parent->type == XML_ELEMENT_NODE ? w.tree_at->parent
                                                                                                : nullptr;
    }
    w.tag_open = false;
    w.after_end = true;
    if (!w.ns_marks.empty()) {
        w.ns_scope.resize(w.ns_marks.back());
        w.ns_marks.pop_back();
    }
}

void tree_simple(writer_state &w, const char *name, size_t length, const char *text, size_t text_length, bool cdata) {
    w.tag_open = false;
    w.after_end = true;
    xmlNodePtr node = tree_element(w, name, length);
    if (node == nullptr) return;
    bool made = true;
    if (cdata && (text == nullptr || std::strchr(text, '\r') == nullptr)) {
        // The sections of a text split at "]]>" read back as one.
        made = text != nullptr ? tree_text(w, node, text, text_length, true) : tree_text(w, node, "", 0, true);
    } else if (text != nullptr && text_length > 0) {
        made = tree_text(w, node, text, text_length, false);
    }
    if (!made) w.tree_failed = true;
    // Later elements stand on the lines the text's own line feeds add.
    for (const char *p = text, *end = text + (text != nullptr ? text_length : 0);
         p != nullptr && (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr;
         ++p)
        ++w.tree_line;
}

// Calls `declare(prefix, uri)` for each namespace the element declares that
// is not in scope yet, and puts it in scope; xsi is the writer's own.
template <typename F>
int each_new_namespace(writer_state &w, const mgmt_list &ns_attrs, F declare) {
    for (const mgmt_list_node *n = ns_attrs.head; n != nullptr; n = n->next) {
        const auto *ns = static_cast<const mgmt_ns_attr *>(n->data);
        if (ns == nullptr) continue;
        std::string prefix = ns->prefix ? ns->prefix : "";
        if (prefix == "xsi") continue;
        if (ns->uri == nullptr) return MGMT_BIND_INVALID_VALUE;
        bool in_scope = false;
        for (const auto &declared : w.ns_scope)
            in_scope = in_scope || (declared.first == prefix && declared.second == ns->uri);
        if (in_scope) continue;
        w.ns_scope.emplace_back(prefix, ns->uri);
        declare(prefix, ns->uri);
    }
    return 0;
}

int tree_namespaces(writer_state &w, const mgmt_list &ns_attrs) {
    return each_new_namespace(w, ns_attrs, [&w](const std::string &prefix, const char *uri) {
        // An empty URI or a reserved or repeated prefix reads as the parser
        // decides: the text road serves.
        if (w.tree_failed || *uri == '\0' || prefix.compare(0, 3, "xml") == 0 ||
            xmlNewNs(w.tree_at, BAD_CAST uri, prefix.empty() ? nullptr : BAD_CAST prefix.c_str()) == nullptr) {
            w.tree_failed = true;
            return;
        }
        w.tree_ns = true;
        w.tree_at->ns = xmlSearchNs(w.tree, w.tree_at, nullptr);
    });
}

}  // namespace

int pattern_match(const char *pattern, const char *text) {
    engine::pattern_store::patterns *store = patterns_in_use;
    bool failed = false;
    if (store == nullptr) return match_compiled(compile_pattern(pattern, &failed), text);
    auto &slot = store->recent[(reinterpret_cast<uintptr_t>(pattern) >> 3) & 15];
    if (slot.pattern != pattern) {
        auto found = store->by_address.find(pattern);
        if (found == store->by_address.end()) {
            compiled_pattern compiled = compile_pattern(pattern, &failed);
            // What failed for want of memory is tried again by the next match.
            if (failed) return match_compiled(compiled, text);
            found = store->by_address.emplace(pattern, std::move(compiled)).first;
        }
        slot = {pattern, &found->second};
    }
    return match_compiled(*slot.kept, text);
}

void append_escaped(std::string &out, const char *text) {
    for (const char *p = text; p && *p; ++p) {
        const char *entity = entity_of(*p);
        if (entity != nullptr) out += entity;
        else out += *p;
    }
}

long xml_forbidden_index(const char *text) {
    if (text == nullptr) return -1;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; ++p)
        if (*p < 0x20 && *p != '\t' && *p != '\n' && *p != '\r')
            return static_cast<long>(p - reinterpret_cast<const unsigned char *>(text));
    return -1;
}

void writer_reset(writer_state &w) {
    w.out.clear();
    w.tree = nullptr;
    w.tree_at = nullptr;
    w.tree_failed = false;
    w.tree_ns = false;
    w.tree_line = 1;
    w.depth = 0;
    w.tag_open = false;
    w.after_end = false;
    w.ns_scope.clear();
    w.ns_marks.clear();
}

void writer_forget_dictionary(writer_state &w) {
    if (w.tree_dict != nullptr) xmlDictFree(w.tree_dict);
    w.tree_dict = nullptr;
    std::fill(std::begin(w.tree_blanks), std::end(w.tree_blanks), nullptr);
    std::fill(std::begin(w.tree_names), std::end(w.tree_names), writer_state::tree_name{});
    std::fill(std::begin(w.tree_texts), std::end(w.tree_texts), writer_state::tree_short_text{});
}

char *writer_take(writer_state &w, size_t *size) {
    size_t taken = 0;
    char *text = w.out.take(&taken);
    if (text != nullptr) w.last_size = taken;
    if (size != nullptr) *size = taken;
    return text;
}

void writer_start(writer_state &w, const char *name, size_t length) {
    if (w.tree != nullptr) return tree_start(w, name, length);
    // The tag in one piece of room, as writer_simple does.
    const size_t indent = w.depth > 0 ? static_cast<size_t>(w.depth) * 3 : 0;
    const size_t total = (w.tag_open ? 1 : 0) + (w.depth > 0 ? 1 + indent : 0) + 1 + length;
    if (char *p = w.out.room(total)) {
        if (w.tag_open) *p++ = '>';
        if (w.depth > 0) {
            *p++ = '\n';
            put_indent(p, indent);
            p += indent;
        }
        *p++ = '<';
        copy_bytes(p, name, length);
        w.out.commit(total);
    }
    w.tag_open = true;
    w.after_end = false;
    w.ns_marks.push_back(w.ns_scope.size());
    ++w.depth;
}

void writer_attribute(writer_state &w, const char *name, const char *value) {
    if (w.tree != nullptr) {
        w.tree_failed = true;
        return;
    }
    w.out.push(' ');
    put(w.out, name);
    w.out.append("=\"", 2);
    put_escaped_attribute(w.out, value);
    w.out.push('"');
}

int writer_namespaces(writer_state &w, const mgmt_list &ns_attrs) {
    if (w.tree != nullptr) return tree_namespaces(w, ns_attrs);
    return each_new_namespace(w, ns_attrs, [&w](const std::string &prefix, const char *uri) {
        const std::string name = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
        writer_attribute(w, name.c_str(), uri);
    });
}

void writer_end(writer_state &w, const char *name, size_t length) {
    if (w.tree != nullptr) return tree_end(w);
    --w.depth;
    if (w.tag_open) {
        w.out.append("/>", 2);
        w.tag_open = false;
    } else {
        const size_t indent = static_cast<size_t>(w.depth) * 3;
        const size_t total = (w.after_end ? 1 + indent : 0) + 3 + length;
        if (char *p = w.out.room(total)) {
            if (w.after_end) {
                *p++ = '\n';
                put_indent(p, indent);
                p += indent;
            }
            *p++ = '<';
            *p++ = '/';
            copy_bytes(p, name, length);
            p[length] = '>';
            w.out.commit(total);
        }
    }
    w.after_end = true;
    if (!w.ns_marks.empty()) {
        w.ns_scope.resize(w.ns_marks.back());
        w.ns_marks.pop_back();
    }
}

void writer_simple(writer_state &w, const char *name, size_t length, const char *text, bool cdata) {
    writer_simple(w, name, length, text, text ? std::strlen(text) : 0, cdata);
}

void writer_simple(writer_state &w, const char *name, size_t length, const char *text, size_t text_length,
                   bool cdata, bool plain) {
    if (w.tree != nullptr) return tree_simple(w, name, length, text, text_length, cdata);
    if (!cdata && (text == nullptr || plain)) {
        // The whole element in one piece of room: one growth test, no call
        // per piece.
        const size_t indent = w.depth > 0 ? static_cast<size_t>(w.depth) * 3 : 0;
        const size_t bytes = text != nullptr ? text_length : 0;
        const size_t total = (w.tag_open ? 1 : 0) + (w.depth > 0 ? 1 + indent : 0) + 2 * length + 5 + bytes;
        char *p = w.out.room(total);
        if (p == nullptr) return;
        if (w.tag_open) *p++ = '>';
        w.tag_open = false;
        if (w.depth > 0) {
            *p++ = '\n';
            put_indent(p, indent);
            p += indent;
        }
        *p++ = '<';
        copy_bytes(p, name, length);
        p += length;
        *p++ = '>';
        copy_bytes(p, text, bytes);
        p += bytes;
        *p++ = '<';
        *p++ = '/';
        copy_bytes(p, name, length);
        p += length;
        *p++ = '>';
        w.out.commit(total);
        w.after_end = true;
        return;
    }
    close_start_tag(w);
    if (w.depth > 0) newline(w, w.depth);
    w.out.push('<');
    w.out.append(name, length);
    w.out.push('>');
    // A carriage return does not survive a CDATA section: such a text is
    // written escaped.
    if (cdata && (text == nullptr || std::strchr(text, '\r') == nullptr)) {
        // A text holding the section's end marker is split there, so that
        // every decodable text is written back: "]]>" becomes "]]" ending
        // one section and ">" starting the next.
        put(w.out, "<![CDATA[");
        const char *run = text != nullptr ? text : "";
        for (const char *end; (end = std::strstr(run, "]]>")) != nullptr; run = end + 3) {
            w.out.append(run, static_cast<size_t>(end - run));
            put(w.out, "]]]]><![CDATA[>");
        }
        put(w.out, run);
        put(w.out, "]]>");
    } else if (text != nullptr) {
        if (plain) w.out.append(text, text_length);
        else put_escaped(w.out, text, text_length);
    }
    w.out.append("</", 2);
    w.out.append(name, length);
    w.out.push('>');
    w.after_end = true;
}

void writer_raw(writer_state &w, const char *markup) {
    if (w.tree != nullptr) {
        w.tree_failed = true;
        return;
    }
    close_start_tag(w);
    put(w.out, markup);
    w.after_end = false;
}

bool node_dump_append(xmlDocPtr doc, xmlNodePtr node, std::string &out) {
    if (node == nullptr) return false;
    xmlOutputBufferPtr output = xmlAllocOutputBuffer(nullptr);
    if (output == nullptr) return false;
    xmlNodeDumpOutput(output, doc, node, 0, 0, nullptr);
    // A buffer that failed to grow answers no content.
    const xmlChar *content = xmlOutputBufferGetContent(output);
    const bool whole = output->error == 0 && content != nullptr;
    if (whole) out.append(reinterpret_cast<const char *>(content), xmlOutputBufferGetSize(output));
    xmlOutputBufferClose(output);
    return whole;
}

}  // namespace binding

namespace engine {

pattern_store::pattern_store() : patterns_(std::make_unique<patterns>()) { binding::patterns_in_use = patterns_.get(); }
pattern_store::~pattern_store() {
    if (binding::patterns_in_use == patterns_.get()) binding::patterns_in_use = nullptr;
}
void pattern_store::clear() {
    patterns_->by_address.clear();
    for (auto &slot : patterns_->recent) slot = {};
}

}  // namespace engine
