// Release 2026.3.2: the IPsec proposal list begins with the catalogue of
// predefined proposals in catalogue order, followed by the user's proposals
// in their stored order; missing catalogue entries are added.
#include <libxml/tree.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {
namespace {

const char kList[] = "/profile/ipsec-proposal-list";
constexpr int kProposalCap = 1024;
constexpr int kPredefined = 2;

struct catalogue_entry {
    const char *name;
    int encryption, authentication, key_length;
};
constexpr size_t kCatalogueSize = 11;
constexpr size_t kSha256Entry = 3;  // never added on an older model
const std::array<catalogue_entry, kCatalogueSize> kCatalogue = {{
    {"ESP-AES256-GCM", 20, 0, 32},
    {"ESP-AES192-GCM", 20, 0, 24},
    {"ESP-AES128-GCM", 20, 0, 16},
    {"ESP-AES256-SHA256", 12, 5, 32},
    {"ESP-AES128-SHA1", 12, 2, 16},
    {"ESP-AES-SHA1", 12, 2, 32},
    {"ESP-AES-MD5", 12, 1, 32},
    {"ESP-3DES-SHA1", 3, 2, 0},
    {"ESP-3DES-MD5", 3, 1, 0},
    {"ESP-DES-SHA1", 2, 2, 0},
    {"ESP-DES-MD5", 2, 1, 0},
}};

std::optional<std::string> catalogue_xml(const catalogue_entry &entry) {
    kit::tree_fragment f("ipsec-proposal");
    f.add(nullptr, "name", entry.name);
    f.add(nullptr, "description", "");
    f.add(nullptr, "property", std::to_string(kPredefined));
    f.add(nullptr, "anti-replay-window", "0");
    f.add(nullptr, "type", "1");
    xmlNodePtr member = f.add(f.add(nullptr, "esp-transform"), "member");
    f.add(member, "encryp-algm", std::to_string(entry.encryption));
    f.add(member, "auth-algm", std::to_string(entry.authentication));
    f.add(member, "time-unit", "1");
    f.add(member, "lifetime", "8");
    f.add(member, "life-length", "0");
    f.add(member, "auth-key-length", "0");
    f.add(member, "encryp-key-length", std::to_string(entry.key_length));
    return kit::tree_text(f);
}

// The first child element of `node` named `name`.
xmlNodePtr child_named(xmlNodePtr node, const char *name) {
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST name)) return c;
    return nullptr;
}

// The text of the child's first text node, as "name/text()" selects it.
std::optional<std::string> child_text(xmlNodePtr node, const char *name) {
    xmlNodePtr child = child_named(node, name);
    if (child == nullptr) return std::nullopt;
    for (xmlNodePtr t = child->children; t != nullptr; t = t->next)
        if ((t->type == XML_TEXT_NODE || t->type == XML_CDATA_SECTION_NODE) && t->content != nullptr)
            return std::string(reinterpret_cast<const char *>(t->content));
    return std::nullopt;
}

long decimal(const std::optional<std::string> &text) {
    if (!text) return 0;
    errno = 0;
    const long value = std::strtol(text->c_str(), nullptr, 10);
    return errno == 0 ? value : 0;
}

// The stored element as text.
std::optional<std::string> serialised(xmlNodePtr node) { return kit::node_text(node->doc, node); }

// 1 when the model gets every catalogue entry, 0 for an older model, -1
// when the model tables cannot be read.
int model_gets_all_proposals(conversion_request *request) {
    const int older = is_older_model(request, request->model);
    return older < 0 ? -1 : older == 0;
}

int ipsec_proposal_catalog_reorder(int session, conversion_request *request) {
    xmlNodePtr list = kit::first_node(kit::xpath(kList));
    // Without a proposal list there is nothing to order.
    if (list == nullptr) return 0;
    std::unordered_map<std::string, size_t> index_of;
    for (size_t i = 0; i < kCatalogueSize; ++i) index_of.emplace(kCatalogue[i].name, i);

    std::array<std::optional<std::string>, kCatalogueSize> found;
    std::vector<size_t> predefined_order;
    std::vector<std::string> user_texts;
    bool user_seen = false, user_before_predefined = false;
    int position = 0;
    // One walk over the stored proposals in document order; nothing is
    // written until the walk ends.
    for (xmlNodePtr node = list->children; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE || !xmlStrEqual(node->name, BAD_CAST "ipsec-proposal")) continue;
        if (++position > kProposalCap) {
            kit::error(session, kit::ERR_GENERAL, "VPNDEF catalog-only: ipsec-proposal-list exceeds product cap %d",
                       kProposalCap);
            return -1;
        }
        const std::optional<std::string> name = child_text(node, "name");
        if (!name) {
            kit::error(session, kit::ERR_GENERAL, "VPNDEF catalog-only: missing name on proposal[%d]", position);
            return -1;
        }
        std::optional<std::string> text = serialised(node);
        if (!text) return -1;
        const auto entry = index_of.find(*name);
        if (decimal(child_text(node, "property")) == kPredefined && entry != index_of.end()) {
            if (found[entry->second]) {
                kit::error(session, kit::ERR_GENERAL, "VPNDEF catalog-only: duplicate predefined '%s'",
                           kCatalogue[entry->second].name);
                return -1;
            }
            found[entry->second] = std::move(text);
            predefined_order.push_back(entry->second);
            if (user_seen) user_before_predefined = true;
        } else {
            user_seen = true;
            user_texts.push_back(std::move(*text));
        }
    }

    const int all = model_gets_all_proposals(request);
    if (all < 0) return -1;
    bool rebuild = user_before_predefined;
    bool added_without_model = false;
    for (size_t i = 0; i < kCatalogueSize; ++i) {
        if (found[i]) continue;
        if (i == kSha256Entry && all == 0) continue;
        found[i] = catalogue_xml(kCatalogue[i]);
        if (!found[i]) return -1;
        rebuild = true;
        if (i == kSha256Entry && (request->model == nullptr || request->model[0] == '\0')) added_without_model = true;
    }
    for (size_t k = 1; k < predefined_order.size(); ++k)
        if (predefined_order[k] < predefined_order[k - 1]) rebuild = true;
    if (!rebuild) return 0;

    if (kit::update_convert(session, kList, "<ipsec-proposal-list/>") != 0) {
        kit::error(session, kit::ERR_GENERAL, "VPNDEF catalog-only: failed to delete ipsec-proposal[1]");
        return -1;
    }
    for (size_t i = 0; i < kCatalogueSize; ++i) {
        if (!found[i]) continue;
        if (kit::add(session, kit::write_mode::INTERNAL, kList, *found[i], -1) != 0) {
            kit::error(session, kit::ERR_GENERAL, "VPNDEF catalog-only: failed to add predefined '%s'",
                       kCatalogue[i].name);
            return -1;
        }
    }
    for (size_t u = 0; u < user_texts.size(); ++u) {
        if (kit::add(session, kit::write_mode::INTERNAL, kList, user_texts[u], -1) != 0) {
            kit::error(session, kit::ERR_GENERAL, "VPNDEF catalog-only: failed to re-add user proposal %d",
                       static_cast<int>(u));
            return -1;
        }
    }
    if (added_without_model)
        kit::conversion_info_line(request, "No appliance model was given: the IPsec proposal ESP-AES256-SHA256 was "
                                           "added as for current models.");
    return 0;
}

}  // namespace

int convert_step_2026_3_2(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    return ipsec_proposal_catalog_reorder(session, request);
}

}  // namespace conversion

KIT_REGISTER(step_2026_3_2, conversion::register_step("2026.3.2", conversion::convert_step_2026_3_2))
