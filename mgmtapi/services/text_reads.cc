#include "mgmtapi/services/text_reads.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <libxml/xpath.h>

namespace svc {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void append_utf8(std::string &out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The reference at `at` ("&...;") resolved into `out`; the length it took,
// or 0 when it is none the writer produces.
size_t reference(const std::string &text, size_t at, std::string &out) {
    size_t end = text.find(';', at);
    if (end == std::string::npos || end - at > 12) return 0;
    std::string name = text.substr(at + 1, end - at - 1);
    static const struct {
        const char *name;
        char value;
    } entities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto &e : entities)
        if (name == e.name) {
            out += e.value;
            return end - at + 1;
        }
    if (name.size() < 2 || name[0] != '#') return 0;
    bool hex = name[1] == 'x';
    const char *digits = name.c_str() + (hex ? 2 : 1);
    if (*digits == '\0') return 0;
    char *stop = nullptr;
    unsigned long code = std::strtoul(digits, &stop, hex ? 16 : 10);
    if (*stop != '\0' || code == 0 || code > 0x10FFFF) return 0;
    append_utf8(out, code);
    return end - at + 1;
}

}  // namespace

std::string node_text(xmlNodePtr node) {
    if (node == nullptr) return {};
    // The common case, one text below an element, needs no copy of its own.
    xmlNodePtr child = node->children;
    if (node->type == XML_ELEMENT_NODE && child != nullptr && child->next == nullptr &&
        (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE))
        return child->content ? reinterpret_cast<const char *>(child->content) : "";
    if (node->type == XML_ELEMENT_NODE && child == nullptr) return {};
    xmlChar *content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return text;
}

std::string child_text(xmlNodePtr node, const char *name) {
    for (xmlNodePtr child = node ? node->children : nullptr; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(child->name), name) == 0)
            return node_text(child);
    return {};
}

std::optional<std::string> stored_text(const std::string &xpath) {
    kit::selection nodes(kit::document(), xpath);
    if (nodes.empty()) return std::nullopt;
    std::string text;
    for (int i = 0; i < nodes.size(); ++i) text += node_text(nodes[i]);
    return text;
}

std::optional<std::string> stored_text(const kit::built_xpath &xpath) {
    if (!xpath) return std::nullopt;
    return stored_text(*xpath);
}

std::optional<std::string> dispatched_text(int session, const kit::built_xpath &xpath) {
    std::optional<std::string> read = kit::get(session, xpath);
    if (!read) return std::nullopt;
    return read_value(*read);
}

std::string read_value(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 9, "<![CDATA[") == 0) {
            size_t end = text.find("]]>", i + 9);
            if (end != std::string::npos) {
                out.append(text, i + 9, end - i - 9);
                i = end + 3;
                continue;
            }
        }
        if (text[i] == '&') {
            size_t taken = reference(text, i, out);
            if (taken != 0) {
                i += taken;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

bool whole_number(const std::string &text, long long *value) {
    const char *begin = text.c_str();
    while (is_blank(*begin)) ++begin;
    if (*begin == '\0') return false;
    char *end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(begin, &end, 10);
    if (end == begin || errno != 0) return false;
    while (is_blank(*end)) ++end;
    if (*end != '\0') return false;
    *value = parsed;
    return true;
}

std::optional<int> number_of(const std::optional<std::string> &text) {
    long long value = 0;
    if (!text || !whole_number(*text, &value) || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
}

double xpath_number(xmlNodePtr node) {
    return xmlXPathCastStringToNumber(BAD_CAST node_text(node).c_str());
}

bool stored_switch_on(const char *section, const char *element, const char *field) {
    xmlNodePtr root = kit::profile_root();
    for (xmlNodePtr s = root != nullptr ? root->children : nullptr; s != nullptr; s = s->next) {
        if (!kit::plain_element(s, section)) continue;
        for (xmlNodePtr e = s->children; e != nullptr; e = e->next) {
            if (!kit::plain_element(e, element)) continue;
            for (xmlNodePtr f = e->children; f != nullptr; f = f->next)
                if (kit::plain_element(f, field) && xpath_number(f) == 1) return true;
        }
    }
    return false;
}

}  // namespace svc
