// Policy ordering: the whole of abs-policy-list and policy-list by score, the
// managed-device policies to a fixed place, and the place of a new policy.
// The existing nodes move; every move is journalled, so the two lists change
// together or not at all, and a failing outer edit puts them back.
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/policy/abs_policy.h"
#include "mgmtapi/objects/policy/policy_score.h"
#include "mgmtapi/services/text_reads.h"

namespace objects {

namespace {

// kAnyFrom serves two ends here: its stored property decides how a whole ordering run treats the
// appliance's own traffic, and it is the policy that placed policies go behind when no other
// anchor is found.
const char *const kAnyFrom = "Any From Kelbryn";
const char *const kUnhandledInternal = "Unhandled Internal Packet";
const char *const kUnhandledExternal = "Unhandled External Packet";
const int kPlacedProperty = 8;
const int kMuvpnCatchAlls = 5;

// A null document becomes a null parent instead of reaching xmlDocGetRootElement; policy_sort_all
// calls this before it has tested its document.
xmlNodePtr profile_child(xmlDocPtr doc, const char *name) {
    return child_element(doc ? xmlDocGetRootElement(doc) : nullptr, name);
}

// Empty text counts as 0, and otherwise the whole trimmed text must be one decimal number. " 8 "
// matches 8, while "8x" leaves end on the x and matches no value.
bool property_is(xmlNodePtr policy, int value) {
    std::string text = trimmed(child_text(policy, "property"));
    if (text.empty()) return value == 0;
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    return end != nullptr && *end == '\0' && v == value;
}

// The first policy entry an abstract policy names, or nothing.
std::optional<std::string> first_entry_name(xmlNodePtr abs_policy) {
    xmlNodePtr entry = child_element(child_element(abs_policy, "policy-list"), "policy");
    if (entry == nullptr) return std::nullopt;
    return svc::node_text(entry);
}

// One matching child is enough when an element repeats, as when XPath compares a node set with a
// value. The test is a plain function pointer, so the lambdas passed in must capture nothing.
bool any_child_text(xmlNodePtr node, const char *name, bool (*wanted)(const std::string &)) {
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST name) && wanted(svc::node_text(c))) return true;
    return false;
}

// /profile/abs-policy-list/abs-policy[name='Any From Kelbryn' and property=0]
// read by a walk of the lists (the run walks them anyway).
bool hostout_by_policy(xmlDocPtr doc) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root == nullptr || !xmlStrEqual(root->name, BAD_CAST "profile")) return false;
    auto is_any_from = [](const std::string &text) { return text == kAnyFrom; };
    // XPath number rules differ from property_is: "0.0" counts as zero here but not there, and an
    // empty property is not a number, so it fails here although property_is takes it as 0.
    auto is_zero = [](const std::string &text) { return xmlXPathStringEvalNumber(BAD_CAST text.c_str()) == 0.0; };
    for (xmlNodePtr list = root->children; list != nullptr; list = list->next) {
        // A list without a match does not end the search, because the absolute path would select
        // from every abs-policy-list under the root.
        if (list->type != XML_ELEMENT_NODE || !xmlStrEqual(list->name, BAD_CAST "abs-policy-list")) continue;
        for (xmlNodePtr p = list->children; p != nullptr; p = p->next)
            if (p->type == XML_ELEMENT_NODE && xmlStrEqual(p->name, BAD_CAST "abs-policy") &&
                any_child_text(p, "name", is_any_from) && any_child_text(p, "property", is_zero))
                return true;
    }
    return false;
}

// /profile/system-parameters/misc-global-setting[control-hostout-traffic=1]
// read by a walk of the few settings elements.
bool hostout_by_setting(xmlDocPtr doc) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root == nullptr || !xmlStrEqual(root->name, BAD_CAST "profile")) return false;
    // The text is compared as a number, so "1.0" also switches the setting on, while empty text is
    // not a number and leaves it off.
    auto is_one = [](const std::string &text) { return xmlXPathStringEvalNumber(BAD_CAST text.c_str()) == 1.0; };
    for (xmlNodePtr block = root->children; block != nullptr; block = block->next) {
        if (block->type != XML_ELEMENT_NODE || !xmlStrEqual(block->name, BAD_CAST "system-parameters")) continue;
        for (xmlNodePtr s = block->children; s != nullptr; s = s->next)
            if (s->type == XML_ELEMENT_NODE && xmlStrEqual(s->name, BAD_CAST "misc-global-setting") &&
                any_child_text(s, "control-hostout-traffic", is_one))
                return true;
    }
    return false;
}

// The record as its encoding reads back.
kit::owned_doc encoded_tree(const Abs_Policy_Type *record) {
    std::optional<std::string> text = kit::encode_record(record, KIT_BINDING(abs_policy), "abs-policy");
    return text ? kit::parse(*text) : nullptr;
}

// The children of an abstract policy that its score reads, built from the
// record as its encoding writes them: no text is made and parsed for a
// placement. Nothing for a record with members of its own (not a stored
// one) or a value its encoding would refuse.
kit::owned_doc score_fields(const Abs_Policy_Type *r) {
    // These tables are indexed by the record's enum values, so their order must stay that of the
    // encoding. The range test below keeps each index inside its table: firewall 3 reads "Proxy",
    // and 4 returns before any lookup.
    static const char *const kTypes[] = {"Firewall", "MUVPN"};
    static const char *const kActions[] = {"Allow", "Block", "Reject", "Proxy"};
    static const char *const kTls[] = {"TLS_DISABLED", "TLS_ENABLED", "TLS_REQUIRED"};
    const uint32_t p = r->presence;
    // Null is not an error to the caller: abs_policy_auto_position then encodes the record and
    // parses it back. The TLS value is checked only when its presence bit is set, since it is not
    // read otherwise.
    if ((p & (ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST | ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST)) != 0 ||
        r->type >= 2 || r->firewall >= 4 || ((p & ABS_POLICY_TYPE_HAS_TLS_SETTING) != 0 && r->tls_setting >= 3))
        return nullptr;
    kit::tree_fragment f("abs-policy");
    f.add(nullptr, "name", kit::text_of(r->name));
    if (p & ABS_POLICY_TYPE_HAS_PROPERTY) f.add(nullptr, "property", std::to_string(r->property));
    f.add(nullptr, "service", kit::text_of(r->service));
    if (p & ABS_POLICY_TYPE_HAS_TLS_SETTING) f.add(nullptr, "tls-setting", kTls[r->tls_setting]);
    f.add(nullptr, "type", kTypes[r->type]);
    f.add(nullptr, "firewall", kActions[r->firewall]);
    auto aliases = [&](uint32_t bit, const char *tag, const mgmt_list &list) {
        // The presence bit, not the length of the list, decides whether the holder element is
        // written, so a list that is present but empty still gives an empty holder.
        if ((p & bit) == 0) return;
        xmlNodePtr holder = f.add(nullptr, tag);
        for (const mgmt_list_node *n = list.head; n != nullptr && holder != nullptr; n = n->next)
            f.add(holder, "alias", kit::text_of(*static_cast<const mgmt_text *>(n->data)));
    };
    aliases(ABS_POLICY_TYPE_HAS_FROM_ALIAS_LIST, "from-alias-list", r->from_alias_list._elemList);
    aliases(ABS_POLICY_TYPE_HAS_TO_ALIAS_LIST, "to-alias-list", r->to_alias_list._elemList);
    if (p & ABS_POLICY_TYPE_HAS_SOURCE_PORT_ENABLED)
        f.add(nullptr, "source-port-enabled", std::to_string(r->source_port_enabled));
    if (p & ABS_POLICY_TYPE_HAS_SOURCE_PORT_LIST) {
        xmlNodePtr ports = f.add(nullptr, "source-port-list");
        for (const mgmt_list_node *n = r->source_port_list._elemList.head; n != nullptr && ports != nullptr;
             n = n->next) {
            const auto *item = static_cast<const source_port_item *>(n->data);
            xmlNodePtr port = f.add(ports, "port");
            // The tag says which union member is valid. A range of 1000 to 1010 becomes a
            // start-port and an end-port element, and an unknown tag drops the partly built tree
            // in favour of the encoded form.
            if (item->tag == SOURCE_PORT_ITEM_TAG_SINGLE_PORT) {
                f.add(port, "single-port", std::to_string(item->u.single_port));
            } else if (item->tag == SOURCE_PORT_ITEM_TAG_RANGE) {
                f.add(port, "start-port", std::to_string(item->u.range.start_port));
                f.add(port, "end-port", std::to_string(item->u.range.end_port));
            } else {
                return nullptr;
            }
        }
    }
    xmlNodePtr settings = f.add(nullptr, "settings");
    f.add(settings, "schedule", kit::text_of(r->settings.schedule));
    // Failures of the adds above are not tested one by one; this single check stands for them, so
    // it must come after the last add.
    if (!f.ok) return nullptr;
    // The explicit move is needed because a member of a local object is not moved by a plain
    // return. The caller then owns the tree.
    return std::move(f.doc);
}

// One policy to move, with its score and the policy-list entries it names. The nodes belong to the
// document and are only pointed at.
struct sort_item {
    score_record score;
    xmlNodePtr abs = nullptr;
    std::vector<xmlNodePtr> entries;
};

// Where a run of moved nodes goes in one list.
struct placement {
    xmlNodePtr list;
    xmlNodePtr after;  // nullptr: at the head (insert) or at the end (append)
    bool append;

    void put(kit::reorder &moves, xmlNodePtr node) const {
        // The anchor may itself be among the policies taken, and it has to stay where it is
        // because the other nodes are placed relative to it.
        if (node == after) return;
        if (append)
            moves.move(node, list, nullptr);
        else
            moves.move(node, list, after != nullptr ? after->next : list->children);
    }
};

}  // namespace

// With move_only 0 every policy is taken and appended in score order, which sorts the whole list.
// Otherwise only the placed policies move: to the end in mode 1, behind the policy named by anchor
// in mode 2, and behind kAnyFrom in other modes. Returns -1 when the document or a list is absent,
// else the result of finishing the moves.
int policy_sort_all(int session, int move_only, int mode, const char *anchor) {
    xmlDocPtr doc = kit::document();
    xmlNodePtr abs_list = profile_child(doc, "abs-policy-list");
    xmlNodePtr policy_list = profile_child(doc, "policy-list");
    if (doc == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "Failed to get root doc of config XML");
        return -1;
    }
    if (abs_list == nullptr || policy_list == nullptr) return -1;

    std::vector<xmlNodePtr> policies = child_elements(abs_list, "abs-policy");
    std::unordered_map<std::string, xmlNodePtr> entries;
    std::vector<xmlNodePtr> entry_nodes = child_elements(policy_list, "policy");
    entries.reserve(entry_nodes.size() * 2);
    // emplace keeps the first entry when two share a name, so a later duplicate is not found by
    // name and is not moved.
    for (xmlNodePtr e : entry_nodes) entries.emplace(child_text(e, "name"), e);
    auto entry_of = [&](const std::string &name) -> xmlNodePtr {
        auto found = entries.find(name);
        return found == entries.end() ? nullptr : found->second;
    };

    // Settled once before any scoring, so that all scores of the run are made under the same value
    // and can be compared.
    bool hostout = hostout_by_policy(doc);

    score_indexes indexes(doc);
    xmlNodePtr any_from = nullptr, named = nullptr;
    bool has_muvpn = false;
    std::vector<sort_item> items;
    for (xmlNodePtr p : policies) {
        std::string name = child_text(p, "name");
        // The first policy of a name wins, for kAnyFrom as for the requested anchor. Both are
        // looked for among all policies, including those that this run does not move.
        if (any_from == nullptr && name == kAnyFrom) any_from = p;
        if (named == nullptr && anchor != nullptr && name == anchor) named = p;
        if (trimmed(child_text(p, "type")) == "MUVPN") has_muvpn = true;
        // In a move_only run a policy qualifies by property 8; mode 1 also takes the two
        // unhandled-packet policies, which then go to the end with the rest.
        bool taken = move_only == 0 || property_is(p, kPlacedProperty) ||
                     (mode == 1 && (name == kUnhandledInternal || name == kUnhandledExternal));
        if (!taken) continue;
        sort_item item;
        item.abs = p;
        policy_score(p, item.score, indexes, hostout);
        for (xmlNodePtr name_node : child_elements(child_element(p, "policy-list"), "policy"))
            if (xmlNodePtr e = entry_of(svc::node_text(name_node))) item.entries.push_back(e);
        items.push_back(std::move(item));
    }
    // The items stay put; their places sort (a score is large to move).
    std::vector<uint32_t> ranked(items.size());
    for (size_t i = 0; i < ranked.size(); ++i) ranked[i] = static_cast<uint32_t>(i);
    // Stability matters: policies with equal scores keep their present order, so sorting an
    // already sorted list does not shuffle them.
    std::stable_sort(ranked.begin(), ranked.end(), [&](uint32_t a, uint32_t b) {
        return policy_score_compare(items[a].score, items[b].score) < 0;
    });

    bool insert_after_anchor = move_only != 0 && mode != 1;
    // Each insertion goes directly behind the anchor, so the last policy put ends up first.
    // Feeding them from the highest score down leaves them in ascending order, and equal scores
    // return to their old order too.
    if (insert_after_anchor) std::reverse(ranked.begin(), ranked.end());
    // If mode 2 names a policy that is not stored, kAnyFrom takes over. If that is missing as
    // well, the anchor stays null and the placements insert at the head of the list.
    xmlNodePtr abs_anchor = (mode == 2 && named != nullptr) ? named : any_from;
    xmlNodePtr entry_anchor = nullptr;
    if (abs_anchor != nullptr)
        if (std::optional<std::string> first = first_entry_name(abs_anchor)) entry_anchor = entry_of(*first);
    placement abs_place{abs_list, insert_after_anchor ? abs_anchor : nullptr, !insert_after_anchor};
    placement entry_place{policy_list, insert_after_anchor ? entry_anchor : nullptr, !insert_after_anchor};

    // The mobile-VPN catch-alls close the run of mobile-VPN policies.
    auto move_catch_alls = [&](kit::reorder &moves) {
        // Appends up to ten entries in the order in-00, out-00, in-01 and so on to out-04. Those
        // not stored are skipped.
        for (int k = 0; k < kMuvpnCatchAlls; ++k)
            for (const char *side : {"in", "out"})
                if (xmlNodePtr e = entry_of(std::string("Unhandled MUVPN Packet.") + side + "-0" + std::to_string(k)))
                    moves.move(e, policy_list, nullptr);
    };
    bool catch_alls_due = move_only == 0 && has_muvpn;

    kit::reorder moves(session);
    for (uint32_t at : ranked) {
        const sort_item &item = items[at];
        // The slot is the first thing compared, so when the first item above SLOT_MUVPN comes up,
        // all mobile-VPN items have been appended. With slots 3, 5, 7 the catch-alls go between 5
        // and 7. Clearing the flag keeps them from being moved again.
        if (catch_alls_due && item.score.slot > SLOT_MUVPN) {
            move_catch_alls(moves);
            catch_alls_due = false;
        }
        for (xmlNodePtr e : item.entries) entry_place.put(moves, e);
        abs_place.put(moves, item.abs);
    }
    // Reached with the flag still set when no item had a higher slot; the catch-alls then end the
    // list.
    if (catch_alls_due) move_catch_alls(moves);
    return moves.finish(0);
}

// Finds the stored policy that a new one should go in front of. Returns the name of that policy's
// first entry and writes its own name to anchor_policy, which is left untouched whenever nothing
// is returned. Nothing also covers ordering switched off and a record that sorts behind all stored
// ones.
std::optional<std::string> abs_policy_auto_position(int session, const Abs_Policy_Type *record,
                                                    std::string *anchor_policy) {
    xmlDocPtr doc = kit::document();
    if (record == nullptr || anchor_policy == nullptr || doc == nullptr) return std::nullopt;
    // The fields the score reads, built from the record; a record they do
    // not cover is encoded and read back.
    kit::owned_doc parsed = score_fields(record);
    if (!parsed) parsed = encoded_tree(record);
    xmlNodePtr candidate = parsed ? xmlDocGetRootElement(parsed.get()) : nullptr;
    if (candidate == nullptr) return std::nullopt;
    std::string name = child_text(candidate, "name");

    xmlNodePtr settings = child_element(profile_child(doc, "system-parameters"), "misc-global-setting");
    if (xmlNodePtr auto_order = child_element(settings, "auto-order-enabled")) {
        std::string value = trimmed(svc::node_text(auto_order));
        char *end = nullptr;
        // Ordering is on unless the value is a complete number equal to zero. Blank text counts as
        // 1 and "0x" followed by zeros is zero because base 0 accepts prefixes, while "0 off" has
        // trailing text and leaves ordering on.
        long number = value.empty() ? 1 : std::strtol(value.c_str(), &end, 0);
        bool off = !value.empty() && end != nullptr && *end == '\0' && number == 0;
        // These two policies get a computed place even when automatic ordering is off.
        if (off && name != "QV-Endpoint-Security-Exception" && name != kAnyFrom) return std::nullopt;
    }

    // The list's children from its name index (no walk of thousands of
    // entries per placement), else by a walk.
    xmlNodePtr abs_list = profile_child(doc, "abs-policy-list");
    std::vector<xmlNodePtr> walked;
    // A negative count means the name index gives no answer; the walk then supplies both the count
    // and the policies.
    const int indexed = kit::count_named(abs_list, "abs-policy");
    if (indexed < 0) walked = child_elements(abs_list, "abs-policy");
    const size_t count = indexed < 0 ? walked.size() : static_cast<size_t>(indexed);
    auto policy_at = [&](size_t i) { return indexed < 0 ? walked[i] : kit::nth_named(abs_list, "abs-policy", i); };
    // Must come before count - 1 below, which would wrap round for an empty list.
    if (count == 0) return std::nullopt;
    // For kAnyFrom itself the candidate's own property decides, since that is the value about to
    // be in force; other policies follow the stored setting.
    bool hostout = name == kAnyFrom ? property_is(candidate, 0) : hostout_by_setting(doc);
#ifndef NDEBUG
    if (hostout != (name == kAnyFrom ? property_is(candidate, 0)
                                     : kit::exists(session, "/profile/system-parameters/misc-global-setting"
                                                            "[control-hostout-traffic=1]")))
        std::abort();  // the walk and the XPath engine part
#else
    (void)session;
#endif
    score_indexes indexes(doc, true);
    score_record wanted;
    policy_score(candidate, wanted, indexes, hostout);
#ifndef NDEBUG
    // Debug builds score the encoded record with indexes of its own, so nothing cached by the
    // first scoring can hide a difference between the two forms.
    if (kit::owned_doc encoded = encoded_tree(record)) {
        score_indexes again(doc, true);
        score_record from_text;
        policy_score(xmlDocGetRootElement(encoded.get()), from_text, again, hostout);
        if (policy_score_compare(wanted, from_text) != 0 || wanted.policy_name != from_text.policy_name ||
            child_text(xmlDocGetRootElement(encoded.get()), "name") != name ||
            property_is(xmlDocGetRootElement(encoded.get()), 0) != property_is(candidate, 0))
            std::abort();  // the built fields part from the record's encoding
    }
#endif

    // The first policy the new one sorts before, on a list in score order.
    size_t lo = 0, hi = count - 1;
    // Policies before lo do not sort after the new one; hi either does or is the untested last.
    // With scores 10, 20, 30, 40 and a wanted 25, mid goes 1, 2, 2 and stops on 30. A wanted 20
    // stops on 30 too, so a new policy goes behind its equals. A wanted 50 drives lo past hi.
    while (lo <= hi) {
        size_t mid = lo + (hi - lo) / 2;
        xmlNodePtr there_policy = policy_at(mid);
        // Stored scores come from the cache: an add re-scores none of them.
        const score_record &there = stored_policy_score(there_policy, hostout);
        if (policy_score_compare(wanted, there) < 0) {
            if (lo == hi) {
                std::optional<std::string> entry = first_entry_name(there_policy);
                // The place is given as an entry name, so a policy that names no entry cannot
                // serve as the anchor.
                if (!entry) return std::nullopt;
                *anchor_policy = child_text(there_policy, "name");
                return entry;
            }
            // mid stays in the range because it may be the answer. Using mid - 1 could skip it,
            // and would wrap when mid is 0.
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    // No stored policy sorts after the new one, so there is nothing to put it in front of.
    return std::nullopt;
}

}  // namespace objects

KIT_REGISTER(policy_ordering_entries, kit::register_policy_ordering(objects::policy_sort_all,
                                                                    objects::ipsec_action_sort_all,
                                                                    objects::proxy_action_gav_set))
