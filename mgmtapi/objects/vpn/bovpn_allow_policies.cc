/*
 * Keeps the allow policies that let branch-office tunnel traffic through in step with the tunnels
 * that exist. The first member creates an abstract policy through the public add. Later members
 * are appended straight to the concrete alias that the stored policy names on the member's side.
 * Removal works on the same alias and takes the policy down when the member found there is the
 * last one. The shape of a member is written by abstract_member_add and alias_member_tree and
 * matched by the paths in side_handle, so the three must change together.
 */
#include "mgmtapi/objects/vpn/bovpn_allow_policies.h"

#include <libxml/tree.h>

#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_alias_list.h"
#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/vpn_builders.h"

namespace objects {

namespace {

const char *const kAny = "Any";
const int kManagedProperty = 128;

bool valid_direction(int direction) { return direction == BOVPN_POLICY_INBOUND || direction == BOVPN_POLICY_OUTBOUND; }

// The member as the abstract policy lists it: the client's alias by name,
// or any user and address on the tunnel's interface.
int abstract_member_add(Abs_Alias_Member_List_Type *list, const char *member, int kind) {
    // A TLS client needs no tuple, because its alias already stands for the peer and is listed by
    // name.
    if (kind == BOVPN_MEMBER_TLS_CLIENT) return policy_member_list_add(list, member);
    auto *item = kit::item_new<Abs_Alias_Member_Type>(abs_alias_member_init);
    if (item == nullptr) return -1;
    item->tag = ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE;
    Abs_Alias_Member_Type_group_1 &tuple = item->u.tuple;
    tuple.address.tag = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_ADDRESS;
    if (!kit::set_copy(tuple.user, kAny) || !kit::set_copy(tuple.address.u.address, kAny) ||
        !kit::set_copy(tuple.interface, member))
        return -1;
    // The append answers with a positive number on success, which is turned here into the 0 or -1
    // that policy_text tests for.
    return kit::list_append(abs_alias_member_list_append, list, item) > 0 ? 0 : -1;
}

// Builds the XML of a new abstract policy holding its first member, or nullopt when a step fails.
// The result goes to the public add, so only the abstract side is described here.
std::optional<std::string> policy_text(const std::string &name, int direction, const char *member, int property,
                                       int kind) {
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || abs_policy_defaults_set(policy.get(), name.c_str(), kAny) != 0) return std::nullopt;
    Abs_Policy_Type &p = *policy.get();
    // Only 128 is carried over. A tunnel with property 16, for example, gets a policy with
    // property 0.
    p.property = property == kManagedProperty ? kManagedProperty : 0;
    p.traffic_type = 2;
    if (!kit::set_copy(p.description, "") || !kit::set_copy(p.policy_nat, "")) return std::nullopt;
    // Optional fields have a presence bit beside the value, so a field filled above needs its bit
    // set here as well.
    p.presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_DESCRIPTION | ABS_POLICY_TYPE_HAS_POLICY_NAT |
                  ABS_POLICY_TYPE_HAS_POLICY_LIST | ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST |
                  ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    // The member stands on the side the traffic comes from or goes to. Inbound gives from = member
    // and to = Any, outbound gives from = Any and to = member.
    bool inbound = direction == BOVPN_POLICY_INBOUND;
    Abs_Alias_Member_List_Type *own = inbound ? &p.abs_from_alias_member_list : &p.abs_to_alias_member_list;
    Abs_Alias_Member_List_Type *other = inbound ? &p.abs_to_alias_member_list : &p.abs_from_alias_member_list;
    if (abstract_member_add(own, member, kind) != 0 || policy_member_list_add(other, kAny) != 0) return std::nullopt;
    Settings_Type &s = p.settings;
    if (!kit::set_copy(s.traffic_mgmt, "") || !kit::set_copy(s.connection_rate_alarm, "")) return std::nullopt;
    s.presence |= SETTINGS_TYPE_HAS_TRAFFIC_MGMT | SETTINGS_TYPE_HAS_CONNECTION_RATE_ALARM;
    return policy.encode();
}

// The member as the policy's concrete alias holds it.
kit::owned_doc alias_member_tree(const char *member, int kind) {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (doc == nullptr) return nullptr;
    // The document is owned from here on, so the early returns below release it together with the
    // nodes already linked to it.
    kit::owned_doc owned(doc);
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "alias-member", nullptr);
    if (root == nullptr) return nullptr;
    xmlDocSetRootElement(doc, root);
    bool alias = kind == BOVPN_MEMBER_TLS_CLIENT;
    // Text children are escaped by the tree API.
    if (xmlNewTextChild(root, nullptr, BAD_CAST "type", BAD_CAST(alias ? "2" : "1")) == nullptr) return nullptr;
    // Type 2 refers to an alias by name, while type 1 spells out user, address and interface.
    // side_handle searches alias-name for the first and interface for the second.
    if (alias) {
        if (xmlNewTextChild(root, nullptr, BAD_CAST "alias-name", BAD_CAST member) == nullptr) return nullptr;
        return owned;
    }
    if (xmlNewTextChild(root, nullptr, BAD_CAST "user", BAD_CAST kAny) == nullptr ||
        xmlNewTextChild(root, nullptr, BAD_CAST "address", BAD_CAST kAny) == nullptr ||
        xmlNewTextChild(root, nullptr, BAD_CAST "interface", BAD_CAST member) == nullptr)
        return nullptr;
    return owned;
}

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, or the loop would not end.
std::string replace_all(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Removes what exists of an object; a delete that fails fails the removal.
int remove_if_present(int session, const kit::built_xpath &xpath) {
    // An unbuildable path is a failure, but an absent object counts as removed, so a removal that
    // stopped half way can be repeated.
    if (!xpath) return -1;
    if (!kit::exists(session, *xpath)) return 0;
    return kit::remove_direct(session, xpath);
}

// The whole policy of one side goes with its last member: the abstract
// policy, its concrete policy, and the aliases of both of its sides.
int whole_policy_remove(int session, const std::string &policy, const std::string &alias, bool outbound) {
    // Only one side's alias is known here, so the other name is derived from it: an alias "X.from"
    // gives "X.to" and the reverse.
    std::string other = outbound ? replace_all(alias, ".to", ".from") : replace_all(alias, ".from", ".to");
    // The policies list the aliases by name, so they go before the aliases. The concrete policy is
    // the abstract name plus "-00", as in "BOVPN-Allow.in-00". The first failure skips the
    // removals after it.
    if (remove_if_present(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", policy)) != 0 ||
        remove_if_present(session, kit::xpath("/profile/policy-list/policy[name={}]", policy + "-00")) != 0 ||
        remove_if_present(session, kit::xpath("/profile/alias-list/alias[name={}]", alias)) != 0 ||
        remove_if_present(session, kit::xpath("/profile/alias-list/alias[name={}]", other)) != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to remove the allow policy '%s'",
                   kit::message_text(policy).c_str());
        return -1;
    }
    return 0;
}

// Takes the member out of one side's alias. An alias that does not hold the member is left alone
// and counts as success, which is what happens on the side that holds only Any.
int side_handle(int session, const std::string &policy, const std::string &alias, const char *member, int kind,
                bool outbound) {
    kit::built_xpath held =
        kind == BOVPN_MEMBER_TLS_CLIENT
            ? kit::xpath("/profile/alias-list/alias[name={}]/alias-member-list/alias-member[alias-name = {}]", alias,
                         member)
            : kit::xpath("/profile/alias-list/alias[name={}]/alias-member-list/alias-member[interface = {}]", alias,
                         member);
    if (!held) return -1;
    if (!kit::exists(session, *held)) return 0;
    // XPath positions start at 1, so a second member proves that the alias stays filled after this
    // removal. With members A and B, removing A touches the alias only; removing B afterwards
    // removes the whole policy.
    kit::built_xpath second = kit::xpath("/profile/alias-list/alias[name={}]/alias-member-list/alias-member[2]", alias);
    if (!second) return -1;
    if (kit::exists(session, *second)) return kit::remove_direct(session, held);
    return whole_policy_remove(session, policy, alias, outbound);
}

// The first name a stored policy lists on one side, "" for none.
std::string first_alias(xmlNodePtr policy, const char *side) {
    for (xmlNodePtr list = policy->children; list != nullptr; list = list->next) {
        if (list->type != XML_ELEMENT_NODE || !xmlStrEqual(list->name, BAD_CAST side)) continue;
        for (xmlNodePtr alias = list->children; alias != nullptr; alias = alias->next) {
            if (alias->type != XML_ELEMENT_NODE || !xmlStrEqual(alias->name, BAD_CAST "alias")) continue;
            // The content is a copy that belongs to this function, so it is moved into a string
            // and freed before returning.
            xmlChar *text = xmlNodeGetContent(alias);
            std::string out = text ? reinterpret_cast<const char *>(text) : "";
            xmlFree(text);
            return out;
        }
        return "";
    }
    return "";
}

}  // namespace

// Add and remove find the policy by this name alone, so both need the same property and kind. A
// member added with property 128 is not found by a removal with property 0, which looks at
// "BOVPN-Allow.in" instead of "BOVPN-Arventis-Allow.in".
std::string bovpn_policy_name(int direction, int property, int kind) {
    std::string name = kind == BOVPN_MEMBER_WIREGUARD ? "Wireguard-BOVPN-" : "BOVPN-";
    if (property == kManagedProperty) name += "Arventis-";
    name += "Allow";
    name += direction == BOVPN_POLICY_INBOUND ? ".in" : ".out";
    return name;
}

// A direction other than 0 or 1 is refused before a name is built, since bovpn_policy_name would
// turn it into an outbound one.
int bovpn_policy_add_member(int session, int direction, const char *member, int property, int kind) {
    if (member == nullptr || !valid_direction(direction)) return kit::fail(session, "invalid allow policy member");
    std::string name = bovpn_policy_name(direction, property, kind);
    const char *side = direction == BOVPN_POLICY_INBOUND
                           ? "/profile/abs-policy-list/abs-policy[name={}]/from-alias-list/alias/text()"
                           : "/profile/abs-policy-list/abs-policy[name={}]/to-alias-list/alias/text()";
    kit::built_xpath alias_xpath = kit::xpath(side, name);
    if (!alias_xpath) return -1;
    std::optional<std::string> alias = kit::get_direct(session, *alias_xpath);
    // A missing policy and one without an alias on this side both lead to the public add, which
    // carries the member inside the new policy.
    if (!alias || alias->empty()) {
        std::optional<std::string> text = policy_text(name, direction, member, property, kind);
        if (!text) return kit::fail(session, "failed to build the allow policy");
        return kit::add(session, "/profile/abs-policy-list", *text, -1);
    }
    // The policy itself stays unchanged from the second member on; only its concrete alias grows.
    kit::owned_doc tree = alias_member_tree(member, kind);
    if (!tree) return kit::fail(session, "failed to build the allow policy member");
    kit::built_xpath list = kit::xpath("/profile/alias-list/alias[name={}]/alias-member-list", *alias);
    if (!list) return -1;
    return kit::add_node_direct(session, *list, std::move(tree), -1);
}

int bovpn_policy_remove_member(int session, int direction, const char *member, int property, int kind) {
    if (member == nullptr || !valid_direction(direction)) return -1;
    std::string name = bovpn_policy_name(direction, property, kind);
    xmlNodePtr policy = kit::first_node(kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", name));
    if (policy == nullptr) return 0;
    std::string from = first_alias(policy, "from-alias-list");
    // A policy without a from alias is an error, whereas a missing to alias only skips that side
    // below.
    if (from.empty()) return kit::fail(session, "handle alias memeber member failed");
    // Read before any write: the node goes with the policy.
    std::string to = first_alias(policy, "to-alias-list");
    if (!to.empty() && side_handle(session, name, to, member, kind, true) != 0)
        return kit::fail(session, "handle alias memeber member failed");
    // If the first call has already removed the whole policy, this alias is gone too and the call
    // finds nothing left to do.
    if (side_handle(session, name, from, member, kind, false) != 0)
        return kit::fail(session, "handle alias memeber member failed");
    return 0;
}

}  // namespace objects
