// The abstract-policy add: the concrete objects of the policy, its entries
// and the stored record, each at its place.
#include <cstring>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/objects/policy/abs_policy.h"
#include "mgmtapi/objects/policy/abs_policy_model.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/text_reads.h"

namespace objects {

namespace {

const char *const kAbsList = "/profile/abs-policy-list";

// Where the stored record goes without an anchor.
int stored_record_write(int session, const Abs_Policy_Type *stored, kit::owned_doc tree) {
    if (kit::operation(session) != kit::OP_ADD)
        return kit::add_node_direct(session, kAbsList, std::move(tree), kit::policy_position(session, 0));
    if (stored->presence & ABS_POLICY_TYPE_HAS_MUVPN_GROUP) {
        std::optional<std::string> first = svc::stored_text(std::string(
            "/profile/abs-policy-list/abs-policy[property!=32 and type='Firewall'][1]/name/text()"));
        if (first)
            return kit::insert_node(session, *kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", *first),
                                    std::move(tree));
        // The first mobile-VPN policy: nothing to go before, the default place.
    }
    int position = kit::policy_position(session, 2);
    if (position <= 0) position = item_position(kAbsList, kUnhandledInternal);
    return kit::add_node_direct(session, kAbsList, std::move(tree), position > 0 ? position : -1);
}

}  // namespace

int abs_policy_add_cb(int session, const char *xml) {
    kit::record<Abs_Policy_Type> decoded(KIT_BINDING(abs_policy), "abs-policy");
    if (!decoded.valid()) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(abs-policy)");
        return -1;
    }
    // The request's parsed fragment, decoded once, spares a decode of the text.
    const Abs_Policy_Type *given = kit::request_record<Abs_Policy_Type>(KIT_BINDING(abs_policy), "abs-policy", xml);
    if (given == nullptr) {
        if (xml == nullptr || decoded.decode(xml) != 0) {
            kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(abs-policy)");
            return -1;
        }
        given = decoded.get();
    }
    // One abstract policy of a name: a second would make its delete remove both.
    const std::string name = text_of(given->name);
    if (name_taken(session, kAbsList, name))
        return name_taken_refusal(session, "abs-policy", name, "an abstract policy");
    kit::record<Abs_Policy_Type> stored(KIT_BINDING(abs_policy), "abs-policy");
    if (!stored.valid()) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(abs-policy)");
        return -1;
    }
    if (abs_policy_transfer(session, given, stored.get()) != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to transfer abs-policy to abs-policy");
        return -1;
    }

    std::string anchor_policy;
    std::optional<std::string> anchor = abs_policy_auto_position(session, stored.get(), &anchor_policy);
    kit::built_xpath insert_at;
    if (anchor) insert_at = kit::xpath("/profile/policy-list/policy[name={}]", *anchor);
    const bool muvpn = stored->presence & ABS_POLICY_TYPE_HAS_MUVPN_GROUP;
    const int kinds[2] = {muvpn ? ENTRY_IN : ENTRY_SINGLE, ENTRY_OUT};
    // Every entry must be written: a policy without its entries enforces nothing.
    for (int i = 0; i < (muvpn ? 2 : 1); ++i) {
        if (abs_policy_to_policy(session, stored.get(), anchor ? &insert_at : nullptr, kinds[i],
                                 anchor ? anchor_policy.c_str() : nullptr) != 0) {
            kit::error(session, kit::ERR_GENERAL, "failed to convert abs-policy to policy");
            return -1;
        }
    }

    if (list_ensure(session, kAbsList) != 0) return -1;
    // The tree its text would read as: the record is not written and parsed again.
    kit::owned_doc tree = kit::encode_tree(stored.get(), KIT_BINDING(abs_policy), "abs-policy");
    if (!tree) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(abs-policy)");
        return -1;
    }
    if (anchor) {
        if (kit::insert_node(session, *kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", anchor_policy),
                             std::move(tree)) != 0) {
            kit::error(session, kit::ERR_GENERAL, "failed to insert abs-policy");
            return -1;
        }
    } else if (stored_record_write(session, stored.get(), std::move(tree)) != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to add abs-policy");
        return -1;
    }
    return 0;
}

}  // namespace objects

KIT_REGISTER(abs_policy_add_row, kit::register_object({"/profile/abs-policy-list", objects::abs_policy_add_cb,
                                                       nullptr, nullptr, nullptr, nullptr}));
