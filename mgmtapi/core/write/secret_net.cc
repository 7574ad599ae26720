#include "mgmtapi/core/write/secret_net.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "mgmtapi/core/sections/dispatch_tables.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/platform.h"

// Written by the binding generator from the schemas.
extern const char *const mgmt_secret_paths[];
extern const size_t mgmt_secret_path_count;

namespace {

// The generated paths, and the names that end one: most elements are no
// secret's, and a name lookup tells so without building a path.
struct secret_table {
    std::unordered_set<std::string_view> paths;
    std::unordered_set<std::string_view> leaves;
    size_t deepest = 0;  // steps of the longest path
    // Per first byte of a leaf, bit n set for a leaf of n bytes (shorter
    // than 64): most names are passed over without a hash.
    uint64_t lengths[256] = {};
    bool may_end(std::string_view name) const {
        if (name.empty() || name.size() >= 64) return !name.empty() && leaves.count(name) != 0;
        return (lengths[static_cast<unsigned char>(name[0])] >> name.size() & 1) != 0 && leaves.count(name) != 0;
    }
};

const secret_table &table() {
    static const secret_table built = [] {
        secret_table t;
        for (size_t i = 0; i < mgmt_secret_path_count; ++i) {
            std::string_view path = mgmt_secret_paths[i];
            if (path.empty()) continue;
            t.paths.insert(path);
            size_t cut = path.rfind('/');
            std::string_view leaf = cut == std::string_view::npos ? path : path.substr(cut + 1);
            t.leaves.insert(leaf);
            if (leaf.size() < 64) t.lengths[static_cast<unsigned char>(leaf[0])] |= uint64_t{1} << leaf.size();
            size_t steps = 1;
            for (char c : path) steps += c == '/';
            if (steps > t.deepest) t.deepest = steps;
        }
        return t;
    }();
    return built;
}

std::string_view name_of(xmlNodePtr node) { return reinterpret_cast<const char *>(node->name); }

bool holds_elements(xmlNodePtr node) {
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE) return true;
    return false;
}

// Whether a path of the table ends at `node`: its name and its ancestors'
// names, joined from the nearest up.
bool secret_at(xmlNodePtr node) {
    const secret_table &t = table();
    if (!t.may_end(name_of(node)) || holds_elements(node)) return false;
    std::string path(name_of(node));
    size_t steps = 1;
    for (xmlNodePtr up = node->parent; up != nullptr && up->type == XML_ELEMENT_NODE && steps < t.deepest;
         up = up->parent) {
        path.insert(0, "/");
        path.insert(0, name_of(up));
        ++steps;
        if (t.paths.count(path) != 0) return true;
    }
    return false;
}

void encipher_in_place(xmlNodePtr node) {
    xmlChar *content = xmlNodeGetContent(node);
    const std::string text = content ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    if (text.empty() || secret_in_stored_form(text.c_str())) return;
    std::optional<std::string> stored = secret_cipher(text.c_str(), PLATFORM_ENCIPHER);
    if (!stored) {
        if (library().secret_refused.empty()) library().secret_refused = element_path(node);
        return;
    }
    if (*stored == text) return;
    // The tree API writes the new text as text, whatever it holds.
    xmlNodeSetContent(node, nullptr);
    xmlNodeAddContentLen(node, reinterpret_cast<const xmlChar *>(stored->data()), static_cast<int>(stored->size()));
}

}  // namespace

std::optional<std::string> secret_cipher(const char *text, int direction) {
    if (text == nullptr) return std::nullopt;
    if (secret_cipher_fn stand_in = library().secret_cipher_stand_in) return stand_in(text, direction);
    const char *converted = config_password_crypt(text, direction);
    if (converted == nullptr) return std::nullopt;
    return std::string(converted);
}

void secret_cipher_override(secret_cipher_fn cipher) { library().secret_cipher_stand_in = cipher; }

bool secret_in_stored_form(const char *text) {
    return text != nullptr && text[0] == '+' && secret_cipher(text, PLATFORM_DECIPHER).has_value();
}

std::optional<std::string> secret_encipher(const char *text) {
    if (text == nullptr) return std::nullopt;
    if (secret_in_stored_form(text)) return std::string(text);
    return secret_cipher(text, PLATFORM_ENCIPHER);
}

std::optional<std::string> secret_decipher(const char *text) {
    if (text == nullptr) return std::nullopt;
    if (std::optional<std::string> clear = secret_cipher(text, PLATFORM_DECIPHER)) return clear;
    if (text[0] == '+') return std::nullopt;
    return std::string(text);
}

bool secret_path_known(const std::string &path) { return table().paths.count(path) != 0; }

void secret_net_linked(xmlNodePtr node) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE || table().paths.empty()) return;
    // Kept from one call to the next: the library runs one call at a time.
    std::vector<xmlNodePtr> &pending = library().secrets_pending;
    pending.clear();
    pending.push_back(node);
    while (!pending.empty()) {
        xmlNodePtr at = pending.back();
        pending.pop_back();
        if (secret_at(at)) {
            encipher_in_place(at);
            continue;
        }
        for (xmlNodePtr child = at->children; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE) pending.push_back(child);
    }
}

bool secret_net_holds_clear(xmlNodePtr node) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE || table().paths.empty()) return false;
    std::vector<xmlNodePtr> pending{node};
    while (!pending.empty()) {
        xmlNodePtr at = pending.back();
        pending.pop_back();
        if (secret_at(at)) {
            xmlChar *content = xmlNodeGetContent(at);
            const std::string text = content != nullptr ? reinterpret_cast<const char *>(content) : "";
            xmlFree(content);
            // What the net would write in its place differs (or cannot be made).
            if (!text.empty() && !secret_in_stored_form(text.c_str())) {
                std::optional<std::string> stored = secret_cipher(text.c_str(), PLATFORM_ENCIPHER);
                if (!stored || *stored != text) return true;
            }
            continue;
        }
        for (xmlNodePtr child = at->children; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE) pending.push_back(child);
    }
    return false;
}

int secret_net_check(int session_id) {
    std::string &refused = library().secret_refused;
    if (refused.empty()) return 0;
    mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "encrypt password failed: the secret at %s", refused.c_str());
    refused.clear();
    return -1;
}

void secret_net_reset() { library().secret_refused.clear(); }
