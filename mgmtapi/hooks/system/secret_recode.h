// Re-encoding of the parts of a section that hold secrets: a part is decoded
// into its record, its secrets passed through the password cipher and the
// record encoded again. A section can be written or read as a whole, as one
// of its lists or items, or as a lone secret element; each comes here as the
// element it is.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>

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
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer == nullptr) return {recode_result::unencodable, {}};
    recoded out{recode_result::unencodable, {}};
    if (xmlNodeDump(buffer, element.doc.get(), element.root, 0, 0) >= 0)
        out = {recode_result::done, reinterpret_cast<const char *>(xmlBufferContent(buffer))};
    xmlBufferFree(buffer);
    return out;
}

// The read of a section's secrets: the nodes the XPath selects, each
// answered from its record with its secrets deciphered by `recode_part`.
// Nodes that hold no secret, or that make no record, read as stored: a read
// never hides what the configuration holds. `missing` is the text recorded
// when nothing is selected; `section` names the record in messages.
inline char *secret_read(int session, const char *xpath,
                         std::optional<recoded> (*recode_part)(xmlNodePtr node, kit::cipher_direction direction),
                         const char *missing, const char *section) {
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
            kit::fail(session, "decrypt password failed");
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
