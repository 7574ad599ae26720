// Release step 11.4.1, static NAT: a policy no longer names a static NAT
// rule (type 1 or 7) directly; the rule becomes a plain one whose addresses
// reach the policy through an alias "<rule>.snat" that the policy's first
// destination alias includes.
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "mgmtapi/bindings/nat_list.h"
#include "mgmtapi/bindings/policy_list.h"
#include "mgmtapi/conversion/releases_11/step_11_4_1.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

namespace {

// Replaces the direct link between a policy and its static NAT rule by an alias. The entry point
// decodes the policy list once and notes which policies and abstract policies name each rule, then
// hands over the policies one at a time. For each, the rule is marked and renamed, an alias name
// is chosen, the policy's target alias is relinked and the new alias is stored last. The two maps
// and the decoded policies keep the names from before the first write, while lookups by path go to
// the stored configuration, so the order of the writes matters.
const size_t kNatNameMax = 38;
const char kRenameFailed[] = "Failed in SNAT when change the name of nat, policy or abs-policy.";

// The first `limit` characters of `text` (UTF-8 sequences kept whole).
std::string first_characters(const std::string &text, size_t limit) {
    // A byte of the form 10xxxxxx continues a character, so only the other bytes are counted, and
    // the cut falls at the start of the first character too many. With a limit of 2, "aéb" (four
    // bytes) is cut at offset 3, after both bytes of "é". A text within the limit comes back
    // whole.
    size_t count = 0, at = 0;
    while (at < text.size()) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            if (count == limit) break;
            ++count;
        }
        ++at;
    }
    return text.substr(0, at);
}

// The rule's new name: no ".", at most 38 characters, and no other rule's.
std::string new_nat_name(int session, const std::string &old_name) {
    std::string base = first_characters(old_name, kNatNameMax);
    for (char &c : base)
        if (c == '.') c = '_';
    std::string name = base;
    // Meeting the rule's own present name ends the search, since finding that one in the store is
    // no clash. "web.srv" becomes "web_srv"; if another rule has that name, "web_srv_1" is tried,
    // then "web_srv_2".
    for (int n = 1; name != old_name && kit::exists(session, kit::xpath("/profile/nat-list/nat[name={}]", name)); ++n) {
        const std::string suffix = "_" + std::to_string(n);
        // Each try starts again from `base`, so suffixes do not pile up, and the suffix counts
        // towards the 38 characters: "_1" leaves 36 for the base, "_10" leaves 35.
        name = first_characters(base, kNatNameMax - suffix.size()) + suffix;
    }
    return name;
}

using users_by_rule = std::unordered_map<std::string, std::vector<std::string>>;

// The abstract policies naming each rule in policy-nat, read once: the
// texts are taken before any write, no node is kept.
users_by_rule abstract_users() {
    users_by_rule out;
    kit::selection policies(kit::document(), "/profile/abs-policy-list/abs-policy[policy-nat]");
    for (int i = 0; i < policies.size(); ++i) {
        std::string name, nat;
        bool named = false;
        for (xmlNodePtr child = policies[i]->children; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            const bool is_name = xmlStrEqual(child->name, BAD_CAST "name") != 0;
            if (!is_name && xmlStrEqual(child->name, BAD_CAST "policy-nat") == 0) continue;
            // xmlNodeGetContent returns a buffer that the caller owns, so the text is copied into
            // a string before the buffer is freed.
            xmlChar *content = xmlNodeGetContent(child);
            (is_name ? name : nat) = content != nullptr ? reinterpret_cast<const char *>(content) : "";
            xmlFree(content);
            named = named || is_name;
        }
        // `named` is kept apart from the text: an empty name element still counts, while a policy
        // without a name element is left out.
        if (named && !nat.empty()) out[nat].push_back(name);
    }
    return out;
}

// Every reference to the rule follows its new name: the rule itself, the
// policies that name it and the abstract policies that name it.
int rename_nat(int session, const std::string &old_name, const std::string &new_name,
               const std::vector<std::string> &users, const std::vector<std::string> &abstract_users) {
    // A rule whose name already fits needs no write, neither to itself nor to its users.
    if (old_name == new_name) return 0;
    // All three elements are built before the first write, so a failure to build one of them
    // leaves the stored names as they were.
    std::optional<std::string> name = kit::element_text("name", new_name), nat_text = kit::element_text("nat", new_name),
                               policy_nat_text = kit::element_text("policy-nat", new_name);
    if (!name || !nat_text || !policy_nat_text) return -1;
    // From here on the old name no longer finds the rule. The users below are reached by their own
    // policy names, which do not change.
    if (kit::update(session, kit::write_mode::INTERNAL, kit::xpath("/profile/nat-list/nat[name={}]/name", old_name),
                    *name) != 0)
        return -1;
    for (const std::string &policy : users)
        if (kit::update(session, kit::write_mode::INTERNAL,
                        kit::xpath("/profile/policy-list/policy[name={}]/nat", policy), *nat_text) != 0)
            return -1;
    // Abstract policies that do not name the rule have nothing to follow.
    for (const std::string &policy : abstract_users)
        if (kit::update(session, kit::write_mode::INTERNAL,
                        kit::xpath("/profile/abs-policy-list/abs-policy[name={}]/policy-nat", policy),
                        *policy_nat_text) != 0)
            return -1;
    return 0;
}

// "<rule>.snat", with the suffix repeated (up to three times) past names in use.
std::optional<std::string> snat_alias_name(int session, const std::string &nat_name) {
    // Each try lengthens the one before: "r.snat", "r.snat.snat", "r.snat.snat.snat". If all three
    // are taken the result is empty, and convert_policy_nat reports it.
    std::string name = nat_name;
    for (int tries = 0; tries < 3; ++tries) {
        name += ".snat";
        if (!kit::exists(session, kit::xpath("/profile/alias-list/alias[name={}]", name))) return name;
    }
    return std::nullopt;
}

// An alias member naming another alias.
void add_alias_reference(kit::tree_fragment &fragment, xmlNodePtr list, const std::string &alias) {
    xmlNodePtr member = fragment.add(list, "alias-member");
    fragment.add(member, "type", "2");
    fragment.add(member, "alias-name", alias);
}

// The rule's external addresses as address members of the new alias.
void add_rule_members(kit::tree_fragment &fragment, xmlNodePtr list, const Nat_Type &rule) {
    for (const Nat_Member_Type *member : kit::items<Nat_Member_Type>(rule.nat_item._elemList)) {
        xmlNodePtr entry = fragment.add(list, "alias-member");
        fragment.add(entry, "type", "1");
        fragment.add(entry, "user", "Any");
        // The address and the interface are written independently, each only if the rule's member
        // has it.
        if ((member->presence & NAT_MEMBER_TYPE_HAS_EXT_ADDR_NAME) != 0 && member->ext_addr_name.text != nullptr)
            fragment.add(entry, "address", member->ext_addr_name.text);
        if ((member->presence & NAT_MEMBER_TYPE_HAS_INTERFACE) != 0 && member->interface.text != nullptr)
            fragment.add(entry, "interface", member->interface.text);
    }
}

// Both the bit and the text are needed, because the caller puts the text into a path right after
// this test.
bool has(const Nat_Member_Type &member, uint32_t bit, const mgmt_text &field) {
    return (member.presence & bit) != 0 && field.text != nullptr;
}

// Type 7: the target alias takes the new alias first and drops the rule's
// external addresses.
int link_type_7(int session, conversion_request *request, const Nat_Type &rule, const std::string &target,
                const std::string &alias) {
    // The fragment is a single member, not a whole list as in link_type_1, because the target
    // alias keeps its other members. It is added before anything is removed, so the target does
    // not go through a state without members.
    kit::tree_fragment reference("alias-member");
    reference.add(nullptr, "type", "2");
    reference.add(nullptr, "alias-name", alias);
    std::optional<std::string> text = kit::tree_text(reference);
    if (!text || kit::add(session, kit::write_mode::INTERNAL,
                          kit::xpath("/profile/alias-list/alias[name={}]/alias-member-list", target), *text, 1) != 0) {
        kit::conversion_error_if_none(request, "Failed in add new alias to object alias in policy for static nat.");
        return -1;
    }
    for (const Nat_Member_Type *member : kit::items<Nat_Member_Type>(rule.nat_item._elemList)) {
        // Only an address the target alias holds has to go.
        if (!has(*member, NAT_MEMBER_TYPE_HAS_EXT_ADDR_NAME, member->ext_addr_name) ||
            !has(*member, NAT_MEMBER_TYPE_HAS_INTERFACE, member->interface))
            continue;
        // Address and interface have to match in the same member, so the same address on another
        // interface stays in the target alias.
        const kit::built_xpath old_member = kit::xpath(
            "/profile/alias-list/alias[name={}]/alias-member-list/alias-member[address={} and interface={}]", target,
            member->ext_addr_name.text, member->interface.text);
        if (!kit::exists(session, old_member)) continue;
        if (kit::remove(session, kit::write_mode::INTERNAL, old_member) != 0) {
            kit::conversion_error_if_none(request, "Failed in change old policy object alias in stait nat.");
            return -1;
        }
    }
    return 0;
}

// Type 1: the rule takes the target alias's first address, and the target
// alias then holds only the new alias.
int link_type_1(int session, conversion_request *request, Nat_Type &rule, const std::string &target,
                const std::string &alias) {
    // Both texts must be read before the member list is replaced further down; after that the
    // first member is the alias reference, which has no address.
    std::optional<std::string> address = kit::first_text(
        kit::xpath("/profile/alias-list/alias[name={}]/alias-member-list/alias-member[1]/address", target));
    std::optional<std::string> interface = kit::first_text(
        kit::xpath("/profile/alias-list/alias[name={}]/alias-member-list/alias-member[1]/interface", target));
    // Without both texts, or without items in the rule, the rule keeps its own addresses, but the
    // target's list is replaced all the same.
    if (address && interface && (rule.presence & NAT_TYPE_HAS_NAT_ITEM) != 0) {
        for (Nat_Member_Type *member : kit::items<Nat_Member_Type>(rule.nat_item._elemList)) {
            if (!kit::set_copy(member->ext_addr_name, *address) || !kit::set_copy(member->interface, *interface))
                return -1;
            // The bits have to follow the texts, since add_rule_members later passes over a field
            // whose bit is clear.
            member->presence |= NAT_MEMBER_TYPE_HAS_EXT_ADDR_NAME | NAT_MEMBER_TYPE_HAS_INTERFACE;
        }
        std::optional<std::string> text = kit::encode_record(&rule, KIT_BINDING(nat), "nat");
        if (!text || kit::update(session, kit::write_mode::INTERNAL,
                                 kit::xpath("/profile/nat-list/nat[name={}]", kit::text_of(rule.name)), *text) != 0)
            return -1;
    }
    // The whole list is written, so the members the target had before are gone afterwards.
    kit::tree_fragment list("alias-member-list");
    add_alias_reference(list, nullptr, alias);
    std::optional<std::string> text = kit::tree_text(list);
    if (!text || kit::update(session, kit::write_mode::INTERNAL,
                             kit::xpath("/profile/alias-list/alias[name={}]/alias-member-list", target), *text) != 0) {
        kit::conversion_error_if_none(request, "Failed in change the object alias for vip.");
        return -1;
    }
    return 0;
}

// Returns 0 both for a converted policy and for one whose rule is absent or of another type; any
// other result ends the caller's walk.
int convert_policy_nat(int session, conversion_request *request, const Policy_List_Type_policy &policy,
                       users_by_rule &users, users_by_rule &abstract) {
    const std::string old_name = kit::text_of(policy.nat);
    std::optional<std::string> type = kit::first_text(kit::xpath("/profile/nat-list/nat[name={}]/type", old_name));
    // A rule that is gone (an earlier policy renamed it) has nothing to convert.
    if (!type) return 0;
    // Text that does not start with a number gives 0 and so leaves with the other types on the
    // next line.
    const long kind = std::strtol(type->c_str(), nullptr, 10);
    if (kind != 1 && kind != 7) return 0;

    // This has to come before the rename, while the old name still selects the rule.
    if (kit::update(session, kit::write_mode::INTERNAL,
                    kit::xpath("/profile/nat-list/nat[name={}]/property", old_name), "<property>0</property>") != 0) {
        kit::conversion_error(request, "Failed in SNAT when change property of nat.");
        return -1;
    }
    const std::string new_name = new_nat_name(session, old_name);
    // The maps stay keyed by the old names. Asking with [] adds an empty list for a rule that no
    // abstract policy names, which is why the maps are not const.
    if (rename_nat(session, old_name, new_name, users[old_name], abstract[old_name]) != 0) {
        kit::conversion_error(request, kRenameFailed);
        return -1;
    }
    std::optional<std::string> alias = snat_alias_name(session, new_name);
    if (!alias) {
        kit::conversion_error(request, "Fail to create a alias name for static nat");
        return -1;
    }

    // The rule is read only after both writes, so the record carries the new name and property.
    // link_type_1 stores this whole record, and a copy read earlier would bring the old values
    // back.
    std::optional<kit::record_list<Nat_Type>> rules =
        kit::read_records<Nat_Type>(kit::xpath("/profile/nat-list/nat[name={}]", new_name), KIT_BINDING(nat), "nat");
    // Only the first alias in the policy's destination list is relinked; any further ones stay as
    // they are.
    const char *first_target = nullptr;
    for (const mgmt_text *name : kit::items<mgmt_text>(policy.to_alias_list._elemList)) {
        first_target = kit::text_of(*name);
        break;
    }
    const std::string target = first_target != nullptr ? first_target : "";
    int result = -1;
    if (rules && !rules->empty()) {
        Nat_Type &rule = *rules->front()->get();
        result = kind == 7 ? link_type_7(session, request, rule, target, *alias)
                           : link_type_1(session, request, rule, target, *alias);
        if (result == 0) {
            // The alias is built after the linking because link_type_1 changes `rule`. If the
            // target's first member was address A on interface E, the rule's members now hold A
            // and E, and the new alias takes them from there.
            kit::tree_fragment fragment("alias");
            fragment.add(nullptr, "name", *alias);
            fragment.add(nullptr, "property", "32");
            xmlNodePtr members = fragment.add(nullptr, "alias-member-list");
            add_rule_members(fragment, members, rule);
            result = fragment.ok ? kit::add_node(session, kit::write_mode::INTERNAL, "/profile/alias-list",
                                                 std::move(fragment.doc), -1)
                                 : -1;
        }
    }
    // This gives a message to failures that set none themselves, such as a rule that cannot be
    // read back or encoded.
    if (result != 0) kit::conversion_error_if_none(request, "Failed to create alias for snat.");
    return result;
}

}  // namespace

int convert_static_nat_11_4_1(int session, conversion_request *request) {
    // Property 0 is what convert_policy_nat writes to a rule it converts, so a single rule with
    // that value makes the whole conversion a no-op.
    if (already_converted(session, "Static-NAT", "/profile/nat-list/nat[property=0]", request)) return 0;
    kit::record<Policy_List_Type> list(KIT_BINDING(policy_list), "policy-list");
    const int read = read_stored(session, std::string("/profile/policy-list"), list);
    if (read == 0) return 0;
    if (read < 0) {
        kit::conversion_error(request, "ips failed in xml2c for policy-list.");
        return -1;
    }
    const std::vector<Policy_List_Type_policy *> policies = kit::items<Policy_List_Type_policy>(list->_elemList);
    // The policies naming each rule, so that a rename reaches all of them.
    users_by_rule users, abstract = abstract_users();
    // The map is filled completely before the first conversion, because a rename made for one
    // policy must also reach policies further down the list.
    for (const Policy_List_Type_policy *policy : policies)
        if (kit::has_text(policy->nat)) users[kit::text_of(policy->nat)].push_back(kit::text_of(policy->name));
    for (const Policy_List_Type_policy *policy : policies) {
        if (!kit::has_text(policy->nat)) continue;
        if (int result = convert_policy_nat(session, request, *policy, users, abstract); result != 0)
            return result;
    }
    return 0;
}

}  // namespace conversion
