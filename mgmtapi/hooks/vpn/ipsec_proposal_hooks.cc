// An IPsec action that uses a proposal with a restricted algorithm (codes 249
// and 250) runs perfect forward secrecy with Diffie-Hellman group 30. Before
// a proposal is rewritten, every action that lists it is brought in step with
// the proposal's new form: switched to group 30 with PFS on when one of its
// proposals is restricted, back to group 2 when none is any more.
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/ipsec_action_list.h"
#include "mgmtapi/bindings/ipsec_proposal_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace hooks {

int ipsec_proposal_update_cb(int session, const char *xpath, char **xml);

namespace {

const int kRestrictedGroup = 30;
const int kDefaultGroup = 2;

bool restricted_algorithm(int code) { return code == 249 || code == 250; }

bool proposal_restricted(const Ipsec_Proposal_Type &proposal) {
    if (proposal.presence & IPSEC_PROPOSAL_TYPE_HAS_ESP_TRANSFORM)
        for (const auto *member : kit::items<Esp_Transform_Type_member>(proposal.esp_transform._elemList))
            if (member->encryp_algm == 249 || restricted_algorithm(member->auth_algm)) return true;
    if (proposal.presence & IPSEC_PROPOSAL_TYPE_HAS_AH_TRANSFORM)
        for (const auto *member : kit::items<Ah_Transform_Type_member>(proposal.ah_transform._elemList))
            if (restricted_algorithm(member->auth_algm)) return true;
    return false;
}

// Whether the stored proposal `name` is restricted; one that is not stored or
// does not decode does not count.
bool stored_proposal_restricted(const char *name) {
    auto stored = kit::read_records<Ipsec_Proposal_Type>(
        kit::xpath("/profile/ipsec-proposal-list/ipsec-proposal[name={}]", name), KIT_BINDING(ipsec_proposal),
        "ipsec-proposal");
    if (!stored || stored->empty()) return false;
    return proposal_restricted(*stored->front()->get());
}

// The new forms of the proposals being written, by name: they decide over
// the stored ones.
using proposal_flags = std::unordered_map<std::string, bool>;

bool action_restricted(const Ipsec_Action_Type &action, const proposal_flags &written,
                       std::unordered_map<std::string, bool> &stored_cache) {
    if (!(action.presence & IPSEC_ACTION_TYPE_HAS_IPSEC_PROPOSAL)) return false;
    uint32_t n = action.ipsec_proposal._elemList.n;
    for (uint32_t i = 0; i < n && i < 8; ++i) {
        const char *name = kit::text_of(action.ipsec_proposal._elemList.elem[i]);
        auto found = written.find(name);
        if (found != written.end()) {
            if (found->second) return true;
            continue;
        }
        auto cached = stored_cache.find(name);
        if (cached == stored_cache.end()) cached = stored_cache.emplace(name, stored_proposal_restricted(name)).first;
        if (cached->second) return true;
    }
    return false;
}

int actions_follow(int session, const proposal_flags &written) {
    std::unordered_set<std::string> seen;
    std::unordered_map<std::string, bool> stored_cache;
    for (const auto &entry : written) {
        auto actions = kit::read_records<Ipsec_Action_Type>(
            kit::xpath("/profile/ipsec-action-list/ipsec-action[ipsec-proposal/member={}]", entry.first),
            KIT_BINDING(ipsec_action), "ipsec-action", session);
        if (!actions) return kit::fail(session, "Failed to read the IPsec actions of a proposal");
        for (auto &action : *actions) {
            Ipsec_Action_Type *a = action->get();
            std::string name = kit::text_of(a->name);
            if (!seen.insert(name).second) continue;
            bool restricted = action_restricted(*a, written, stored_cache);
            bool group30 = (a->presence & IPSEC_ACTION_TYPE_HAS_DH_GROUP) && a->dh_group == kRestrictedGroup;
            // An action on group 30 already is left as it is, whatever its PFS.
            if (group30 && !restricted) {
                a->dh_group = kDefaultGroup;
            } else if (restricted && !group30) {
                a->pfs = 1;
                a->dh_group = kRestrictedGroup;
                a->presence |= IPSEC_ACTION_TYPE_HAS_PFS | IPSEC_ACTION_TYPE_HAS_DH_GROUP;
            } else {
                continue;
            }
            std::optional<std::string> text = action->encode();
            if (!text) {
                kit::error(session, kit::ERR_GENERAL, "Failed to encode IPsec action '%s'",
                           kit::message_text(name, 63).c_str());
                return -1;
            }
            int status = kit::update(session, kit::xpath("/profile/ipsec-action-list/ipsec-action[name={}]", name),
                                     *text);
            if (status != 0) return status;
        }
    }
    return 0;
}

}  // namespace

int ipsec_proposal_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return kit::fail(session, "pointer is null");
    proposal_flags written;
    if (kit::root_name(*xml) == "ipsec-proposal-list") {
        // The list written whole: every proposal in it takes its new form.
        kit::record<Ipsec_Proposal_List_Type> list(KIT_BINDING(ipsec_proposal_list), "ipsec-proposal-list");
        if (!list.valid()) return kit::fail(session, "Failed to allocate an IPsec proposal list");
        if (int status = list.decode(*xml, session); status != 0) {
            kit::error(session, kit::ERR_HANDLER_RECORD, "Failed to decode the IPsec proposal list");
            return status;
        }
        for (const auto *proposal : kit::items<Ipsec_Proposal_Type>(list->_elemList))
            written[kit::text_of(proposal->name)] = proposal_restricted(*proposal);
    } else {
        kit::record<Ipsec_Proposal_Type> proposal(KIT_BINDING(ipsec_proposal), "ipsec-proposal");
        if (!proposal.valid()) return kit::fail(session, "Failed to allocate an IPsec proposal");
        if (int status = proposal.decode(*xml, session); status != 0) {
            kit::error(session, kit::ERR_HANDLER_RECORD, "Failed to decode the IPsec proposal");
            return status;
        }
        written[kit::text_of(proposal->name)] = proposal_restricted(*proposal.get());
    }
    return actions_follow(session, written);
}

}  // namespace hooks

KIT_REGISTER(ipsec_proposal_row,
             kit::register_hook({"/profile/ipsec-proposal-list", nullptr, nullptr, nullptr,
                                 hooks::ipsec_proposal_update_cb}))
