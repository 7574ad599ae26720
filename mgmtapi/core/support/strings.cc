#include "mgmtapi/core/support/strings.h"

#include <libxml/parser.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "mgmtapi/bindings/engine/core_face.h"
#include "mgmtapi/core/support/xml_input.h"

namespace {

// Every occurrence of `old_text` (non-empty) in `text` appended to `out`
// replaced by `new_text`; false when there is none.
bool replace_into(std::string &out, const char *text, size_t len, const char *old_text,
                  const char *new_text) {
    std::string_view hay(text, len);
    std::string_view old_view(old_text);
    size_t pos = hay.find(old_view);
    if (pos == std::string_view::npos) return false;
    size_t start = 0;
    while (pos != std::string_view::npos) {
        out.append(hay.substr(start, pos - start));
        out.append(new_text);
        start = pos + old_view.size();
        pos = hay.find(old_view, start);
    }
    out.append(hay.substr(start));
    return true;
}

// A key segment: replaced, or copied when `old_text` does not occur.
void append_key(std::string &out, const char *text, size_t len, const char *old_text,
                const char *new_text) {
    if (*old_text == '\0' || !replace_into(out, text, len, old_text, new_text))
        out.append(text, len);
}

bool is_trimmed(char c) {
    auto b = static_cast<unsigned char>(c);
    return b <= 32 || b == 127;
}

bool ends_with(const char *text, const char *suffix) {
    size_t tl = std::strlen(text);
    size_t sl = std::strlen(suffix);
    return sl <= tl && std::memcmp(text + tl - sl, suffix, sl) == 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void free_deleter::operator()(void *p) const { std::free(p); }

char *text_dup(const std::string &s) {
    char *copy = static_cast<char *>(std::malloc(s.size() + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, s.data(), s.size());
    copy[s.size()] = '\0';
    return copy;
}

char *ctx_strdup(const char *text) {
    if (text == nullptr) return nullptr;
    size_t len = std::strlen(text);
    char *copy = static_cast<char *>(engine::heap_alloc(len + 1));
    if (copy != nullptr) std::memcpy(copy, text, len + 1);
    return copy;
}

char *str_replace_all(const char *text, const char *old_text, const char *new_text) {
    if (text == nullptr || old_text == nullptr || new_text == nullptr || *old_text == '\0')
        return nullptr;
    std::string out;
    if (!replace_into(out, text, std::strlen(text), old_text, new_text)) return nullptr;
    return text_dup(out);
}

char *str_replace_pairs(const char *text, const char *old_text, const char *new_text) {
    if (text == nullptr || old_text == nullptr || new_text == nullptr) return nullptr;
    std::string_view in(text);
    std::string out;
    size_t pos = 0;
    while (pos < in.size()) {
        size_t eq = in.find('=', pos);
        if (eq == std::string_view::npos) {
            append_key(out, text + pos, in.size() - pos, old_text, new_text);
            break;
        }
        append_key(out, text + pos, eq - pos, old_text, new_text);
        out.push_back('=');
        pos = eq + 1;
        // The value is copied as it is, through its closing delimiter.
        size_t end;
        if (pos < in.size() && in[pos] == '\'')
            end = in.find('\'', pos + 1);
        else
            end = in.find(' ', pos);
        if (end == std::string_view::npos) {
            out.append(in.substr(pos));
            break;
        }
        out.append(in.substr(pos, end + 1 - pos));
        pos = end + 1;
    }
    return text_dup(out);
}

int dotted_name_equal(const char *candidate, const char *name) {
    if (candidate == nullptr || name == nullptr) return 0;
    size_t len = std::strlen(candidate);
    for (size_t i = len; i-- > 0;) {
        if (candidate[i] != '.') continue;
        size_t j = i + 1;
        while (is_digit(candidate[j])) ++j;
        if (j == i + 1 || (candidate[j] != '\0' && candidate[j] != '.')) continue;
        size_t name_len = std::strlen(name);
        return i == name_len && std::memcmp(candidate, name, name_len) == 0 ? 1 : 0;
    }
    return 0;
}

int extension_equal(const char *text, const char *ext) {
    if (text == nullptr || ext == nullptr) return 0;
    if (std::strlen(text) < std::strlen(ext)) return 0;
    const char *dot = std::strrchr(text, '.');
    return dot != nullptr && std::strcmp(dot + 1, ext) == 0 ? 1 : 0;
}

void str_trim(char *text, int mode) {
    if (text == nullptr) return;
    if ((mode & (TRIM_LEFT | TRIM_RIGHT)) == 0) mode = TRIM_LEFT | TRIM_RIGHT;
    size_t len = std::strlen(text);
    if (mode & TRIM_RIGHT)
        while (len > 0 && is_trimmed(text[len - 1])) --len;
    text[len] = '\0';
    if (mode & TRIM_LEFT) {
        size_t start = 0;
        while (start < len && is_trimmed(text[start])) ++start;
        std::memmove(text, text + start, len - start + 1);
    }
}

int str_ends_with(const char *text, const char *suffix) {
    if (text == nullptr || suffix == nullptr) return -1;
    return ends_with(text, suffix) ? 0 : -1;
}

int str_has_suffix(const char *text, const char *suffix) {
    if (text == nullptr || suffix == nullptr) return -1;
    return ends_with(text, suffix) ? 0 : 1;
}

int str_equal_bounded(const char *a, const char *b) {
    if (a == nullptr || b == nullptr) return -1;
    return std::strncmp(a, b, 4096);
}

char *realloc_for_list(const char *format, char *text) {
    if (format == nullptr || text == nullptr) return text;
    // The placeholder is spliced rather than formatted: the wrapper needs no
    // other directive and a stray '%' in it must not read arguments.
    const char *at = std::strstr(format, "%s");
    size_t format_len = std::strlen(format);
    size_t head = at != nullptr ? static_cast<size_t>(at - format) : format_len;
    size_t tail = at != nullptr ? format_len - head - 2 : 0;
    size_t text_len = at != nullptr ? std::strlen(text) : 0;
    char *out = static_cast<char *>(std::malloc(head + text_len + tail + 1));
    if (out != nullptr) {
        std::memcpy(out, format, head);
        std::memcpy(out + head, text, text_len);
        if (at != nullptr) std::memcpy(out + head + text_len, at + 2, tail);
        out[head + text_len + tail] = '\0';
    }
    std::free(text);
    return out;
}


char *element_text_next(size_t *offset, const char *name, const char *text) {
    if (offset == nullptr || name == nullptr || text == nullptr) return nullptr;
    std::string_view in(text);
    if (*offset > in.size()) return nullptr;
    std::string open = std::string("<") + name + ">";
    std::string close = std::string("</") + name + ">";
    size_t start = in.find(open, *offset);
    if (start == std::string_view::npos) return nullptr;
    start += open.size();
    size_t end = in.find(close, start);
    if (end == std::string_view::npos || end == start) return nullptr;
    *offset = end + close.size();
    return text_dup(std::string(in.substr(start, end - start)));
}

int xml_child_text_get(const char *xml, const char *name, std::string *content,
                       std::string *root_name) {
    if (xml == nullptr || name == nullptr) return -1;
    size_t len = std::strlen(xml);
    if (len > INT_MAX) return -1;
    // Quiet, and refused whole when libxml2 met any error.
    unique_doc doc = xml_parse_text(xml, len, 0, nullptr);
    if (!doc) return -1;
    xmlNode *root = xmlDocGetRootElement(doc.get());
    if (root == nullptr) return -1;
    if (root_name != nullptr) root_name->assign(reinterpret_cast<const char *>(root->name));
    xmlNode *last = nullptr;
    for (xmlNode *child = root->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE &&
            std::strcmp(reinterpret_cast<const char *>(child->name), name) == 0)
            last = child;
    if (last == nullptr) return -1;
    if (content != nullptr) {
        xmlChar *value = xmlNodeGetContent(last);
        content->assign(value != nullptr ? reinterpret_cast<const char *>(value) : "");
        xmlFree(value);
    }
    return 0;
}
