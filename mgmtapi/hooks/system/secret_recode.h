// Re-encoding of the parts of a section that hold secrets: a part is decoded
// into its record, its secrets passed through the password cipher and the
// record encoded again. A section can be written or read as a whole, as one
// of its lists or items, or as a lone secret element; each comes here as the
// element it is.
#pragma once

#include <libxml/tree.h>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"

namespace hooks {

// A present, non-empty secret in the direction given; false when the cipher
// (or the heap) gives nothing, the field then unchanged.
inline bool cipher_field(mgmt_text &field, kit::cipher_direction direction) {
    if (!kit::has_text(field)) return true;
    std::optional<std::string> converted = kit::password_crypt(field.text, direction);
    return converted && kit::set_copy(field, *converted);
}

enum class recode_result { done, undecodable, unconverted, unencodable };

struct recoded {
    recode_result result;
    std::string text;
};

// `node` decoded as R under `tag`, converted, encoded.
template <typename R>
recoded recode(xmlNodePtr node, const kit::binding_ops &ops, const char *tag,
               bool (*convert)(R &record, kit::cipher_direction direction), kit::cipher_direction direction) {
    kit::record<R> record(ops, tag);
    if (!record.valid() || record.decode(node) != 0) return {recode_result::undecodable, {}};
    if (!convert(*record.get(), direction)) return {recode_result::unconverted, {}};
    std::optional<std::string> text = record.encode();
    if (!text) return {recode_result::unencodable, {}};
    return {recode_result::done, std::move(*text)};
}

// A lone secret element (no record of its own): its text converted, the
// element written again with the tree API so the new text is escaped.
inline recoded recode_secret_element(xmlNodePtr node, kit::cipher_direction direction) {
    xmlChar *content = xmlNodeGetContent(node);
    std::string value = content ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    if (!value.empty()) {
        std::optional<std::string> converted = kit::password_crypt(value.c_str(), direction);
        if (!converted) return {recode_result::unconverted, {}};
        value = std::move(*converted);
    }
    kit::tree_fragment element(reinterpret_cast<const char *>(node->name));
    if (!element.ok) return {recode_result::unencodable, {}};
    if (!value.empty()) xmlNodeAddContent(element.root, BAD_CAST value.c_str());
    std::optional<std::string> text = kit::tree_text(element);
    if (!text) return {recode_result::unencodable, {}};
    return {recode_result::done, std::move(*text)};
}

namespace secret_names {

inline bool named(xmlNodePtr node, const char *name) {
    return node->type == XML_ELEMENT_NODE && node->ns == nullptr &&
           std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

// The step of `node` below its parent: its name, with its position among
// siblings of that name when it has such siblings.
inline std::string step(xmlNodePtr node) {
    std::string out = reinterpret_cast<const char *>(node->name);
    int before = 0, all = 0;
    for (xmlNodePtr s = node->parent ? node->parent->children : node; s != nullptr; s = s->next) {
        if (!named(s, out.c_str())) continue;
        ++all;
        if (s == node) before = all;
    }
    return all > 1 ? out + "[" + std::to_string(before) + "]" : out;
}

// The text of `node`'s own `name` child, if it has one.
inline std::optional<std::string> own_name(xmlNodePtr node) {
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        if (!named(c, "name")) continue;
        xmlChar *content = xmlNodeGetContent(c);
        std::string text = content ? reinterpret_cast<const char *>(content) : "";
        xmlFree(content);
        return text;
    }
    return std::nullopt;
}

// "the stored F of I": F the secret's path below I, I the nearest item
// with a name at or above it (else `top`, the node read).
inline std::string describe(xmlNodePtr secret, xmlNodePtr top) {
    std::string field = step(secret);
    for (xmlNodePtr up = secret->parent; up != nullptr && up->type == XML_ELEMENT_NODE; up = up->parent) {
        if (std::optional<std::string> name = own_name(up))
            return "the stored " + field + " of " + reinterpret_cast<const char *>(up->name) + " '" +
                   kit::message_text(name->c_str(), 128) + "'";
        if (up == top) break;
        field = step(up) + "/" + field;
    }
    return "the stored " + field + " of " + reinterpret_cast<const char *>(top->name);
}

}  // namespace secret_names

// Names (never quotes) the first secret below `node`, an element named by
// one of `fields`, whose stored text the cipher cannot decipher; nullopt
// when there is none. For the entry that follows "decrypt password failed".
inline std::optional<std::string> undecipherable_secret(xmlNodePtr node, std::initializer_list<const char *> fields) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE) return std::nullopt;
    std::vector<xmlNodePtr> pending{node};
    while (!pending.empty()) {
        xmlNodePtr at = pending.back();
        pending.pop_back();
        bool secret = false;
        for (const char *field : fields) secret = secret || secret_names::named(at, field);
        if (secret) {
            xmlChar *content = xmlNodeGetContent(at);
            std::string text = content ? reinterpret_cast<const char *>(content) : "";
            xmlFree(content);
            if (!text.empty() && !kit::password_crypt(text.c_str(), kit::DECIPHER))
                return secret_names::describe(at, node);
        }
        // Children pushed last first, so that they are taken in document order.
        std::vector<xmlNodePtr> children;
        for (xmlNodePtr c = at->children; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE) children.push_back(c);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return std::nullopt;
}

// "decrypt password failed", and an entry that names the secret it could
// not decipher below `node` when one is found.
inline void decipher_failure_report(int session, xmlNodePtr node, std::initializer_list<const char *> fields) {
    kit::fail(session, "decrypt password failed");
    if (std::optional<std::string> which = undecipherable_secret(node, fields))
        kit::error(session, kit::ERR_GENERAL, "%s cannot be deciphered", which->c_str());
}

// The read of a section's secrets: the nodes the XPath selects, each
// answered from its record with its secrets deciphered by `recode_part`.
// Nodes that hold no secret, or that make no record, read as stored: a read
// never hides what the configuration holds. `missing` is the text recorded
// when nothing is selected; `section` names the record in messages;
// `fields` are the element names of its secrets.
inline char *secret_read(int session, const char *xpath,
                         std::optional<recoded> (*recode_part)(xmlNodePtr node, kit::cipher_direction direction),
                         const char *missing, const char *section, std::initializer_list<const char *> fields) {
    if (xpath == nullptr) return nullptr;
    kit::selection nodes(kit::document(), xpath);
    if (nodes.empty()) {
        kit::fail(session, missing);
        return nullptr;
    }
    std::string answer;
    for (int i = 0; i < nodes.size(); ++i) {
        std::optional<recoded> part = recode_part(nodes[i], kit::DECIPHER);
        if (!part || part->result == recode_result::undecodable) {
            std::optional<std::string> stored = kit::get_direct(session, std::string(xpath));
            return stored ? kit::answer(*stored) : nullptr;
        }
        if (part->result == recode_result::unconverted) {
            decipher_failure_report(session, nodes[i], fields);
            return nullptr;
        }
        if (part->result == recode_result::unencodable) {
            kit::error(session, kit::ERR_GENERAL, "Convert xml failed from c structure(%s)", section);
            return nullptr;
        }
        answer += part->text;
    }
    return kit::answer(answer);
}

// The element's local name, "" for a node that is no plain element.
inline std::string element_name(xmlNodePtr node) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE || node->ns != nullptr) return "";
    return reinterpret_cast<const char *>(node->name);
}

}  // namespace hooks
