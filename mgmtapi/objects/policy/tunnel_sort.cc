// Branch-office tunnel ordering: the tunnels a management server placed
// (property 8) go to the end of abs-ipsec-action-list and ipsec-action-list,
// narrowest address sets first. Moves are journalled like every edit's.
#include <arpa/inet.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/policy/abs_policy.h"
#include "mgmtapi/objects/policy/policy_score.h"

namespace objects {

namespace {

const uint32_t kAll = 0xFFFFFFFFu;

struct tunnel_item {
    xmlNodePtr abs = nullptr;
    xmlNodePtr concrete = nullptr;
    uint32_t remote = 0;
    uint32_t local = 0;
    std::string name_lower;
};

bool ipv4_number(const std::string &text, uint32_t &out) {
    in_addr a{};
    if (inet_pton(AF_INET, trimmed(text).c_str(), &a) != 1) return false;
    out = ntohl(a.s_addr);
    return true;
}

// The size of one side of a pair; `previous` stands where the value does not
// tell (IPv6 kinds, an unreadable network).
uint32_t side_size(xmlNodePtr side, uint32_t previous) {
    std::string type = trimmed(child_text(side, "type"));
    std::string value = trimmed(child_text(side, "value"));
    if (type == "Host IP") return 1;
    if (type == "Network IP") {
        size_t slash = value.find('/');
        uint32_t address = 0;
        std::string digits = slash == std::string::npos ? "" : value.substr(slash + 1);
        if (!ipv4_number(value.substr(0, slash), address) || digits.empty() || digits.size() > 2 ||
            digits.find_first_not_of("0123456789") != std::string::npos || std::stoi(digits) > 32)
            return previous;
        int prefix = std::stoi(digits);
        return prefix == 0 ? kAll : static_cast<uint32_t>(1ull << (32 - prefix));
    }
    if (type == "Host Range") {
        size_t dash = value.find('-');
        uint32_t start = 0, end = 0;
        if (dash == std::string::npos || !ipv4_number(value.substr(0, dash), start) ||
            !ipv4_number(value.substr(dash + 1), end) || end < start)
            return kAll;
        unsigned long long width = static_cast<unsigned long long>(end) - start + 1;
        return width > kAll ? kAll : static_cast<uint32_t>(width);
    }
    if (type == "Alias") return kAll;
    return previous;
}

void tunnel_sizes(xmlNodePtr action, tunnel_item &item) {
    uint32_t remote = 0, local = 0;
    for (xmlNodePtr p : child_elements(child_element(action, "local-remote-pair-list"), "local-remote-pair")) {
        remote = side_size(child_element(p, "remote-addr"), remote);
        local = side_size(child_element(p, "local-addr"), local);
        item.remote = std::max(item.remote, remote);
        item.local = std::max(item.local, local);
    }
}

// Puts a list element right after its sibling (or last in the profile).
void place_list(kit::reorder &moves, xmlNodePtr profile, xmlNodePtr list, const char *after_name) {
    xmlNodePtr after = child_element(profile, after_name);
    if (after == list) return;
    moves.move(list, profile, after != nullptr ? after->next : nullptr);
}

}  // namespace

int ipsec_action_sort_all(int session, int /*flag*/) {
    xmlDocPtr doc = kit::document();
    xmlNodePtr profile = doc ? xmlDocGetRootElement(doc) : nullptr;
    xmlNodePtr abs_list = child_element(profile, "abs-ipsec-action-list");
    std::vector<xmlNodePtr> actions = child_elements(abs_list, "abs-ipsec-action");
    if (actions.empty()) return 0;
    xmlNodePtr concrete_list = child_element(profile, "ipsec-action-list");

    std::unordered_map<std::string, xmlNodePtr> concrete;
    for (xmlNodePtr c : child_elements(concrete_list, "ipsec-action"))
        concrete.emplace(lower_cased(child_text(c, "name")), c);

    std::vector<tunnel_item> items;
    for (xmlNodePtr a : actions) {
        if (trimmed(child_text(a, "property")) != "8") continue;
        tunnel_item item;
        item.abs = a;
        item.name_lower = lower_cased(child_text(a, "name"));
        auto found = concrete.find(item.name_lower);
        if (found != concrete.end()) item.concrete = found->second;
        tunnel_sizes(a, item);
        items.push_back(std::move(item));
    }
    std::stable_sort(items.begin(), items.end(), [](const tunnel_item &a, const tunnel_item &b) {
        if (a.remote != b.remote) return a.remote < b.remote;
        if (a.local != b.local) return a.local < b.local;
        return a.name_lower < b.name_lower;
    });

    kit::reorder moves(session);
    for (const tunnel_item &item : items) moves.move(item.abs, abs_list, nullptr);
    place_list(moves, profile, abs_list, "abs-muvpn-list");
    if (concrete_list != nullptr) {
        for (const tunnel_item &item : items)
            if (item.concrete != nullptr) moves.move(item.concrete, concrete_list, nullptr);
        place_list(moves, profile, concrete_list, "ipsec-proposal-list");
    }
    return moves.finish(0);
}

}  // namespace objects
