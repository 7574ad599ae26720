// Abstract policies: the built-in "Any From Kelbryn" policy stays; every
// object a policy names must exist, its mobile VPN users and tags must be
// known, its members well formed, and a few combinations of settings that
// the appliance cannot run are refused.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/services/ref_check.h"
#include "mgmtapi/validators/policy/abs_alias_validator.h"

namespace validators {

namespace {

using kit::text_of;

// The name is matched exactly, case included, by delete_check.
const char *const kBuiltIn = "Any From Kelbryn";
enum { TRUE_VALUE = 0 };  // the true/false enumeration: 0 is "true"
// Any other firewall value counts as not allowing in log_for_report_check.
enum { FIREWALL_ALLOW = 0 };

// Takes the text of the first direct child element of that name; a null node, a missing child or
// an empty one gives "".
std::string child_text(xmlNodePtr node, const char *name) {
    for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char *>(c->name), name) != 0) continue;
        xmlChar *content = xmlNodeGetContent(c);
        std::string out = content ? reinterpret_cast<const char *>(content) : "";
        xmlFree(content);
        return out;
    }
    return "";
}

// Collects matches at any depth in document order, and looks inside a match for further ones. The
// starting node must not be null and is not tested itself, only what lies below it.
void elements_named(xmlNodePtr node, const char *name, std::vector<xmlNodePtr> &out) {
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (std::strcmp(reinterpret_cast<const char *>(c->name), name) == 0) out.push_back(c);
        elements_named(c, name, out);
    }
}

// Every object the policy names must exist. "Any" names no object; the
// built-in schedule "Always On" is there on every appliance (stored
// configurations name it without holding it), and "Dynamic-NAT" is the
// global dynamic NAT that the policy handler itself names without storing
// a rule for it.
int named_objects_check(int session, const char *xml) {
    // Declared outside the branch because it owns the parsed tree: root and the nodes found below
    // point into it until the function returns. It stays empty when request_fragment supplies the
    // root.
    kit::owned_doc parsed;
    xmlNodePtr root = kit::request_fragment(xml);
    if (root == nullptr) {
        parsed = kit::parse(xml);
        root = parsed ? xmlDocGetRootElement(parsed.get()) : nullptr;
    }
    // A fragment without a readable root is refused, since otherwise its references would go
    // unchecked.
    if (root == nullptr) return kit::fail(session, "The abstract policy could not be read");
    // The objects an abstract policy names: the rows the reference checks keep.
    const ref_check_table *table = ref_check_table_find("abs-policy", REF_MUST_EXIST);
    if (table == nullptr) return kit::fail(session, "No reference rows for abs-policy");
    // Each row gives an element name to look for, an XPath format that takes the object's name,
    // and a label for the message. The search covers the whole fragment, so for a list it takes in
    // the references of all its policies at once.
    for (int r = 0; r < table->row_count; ++r) {
        const ref_check_row &row = table->rows[r];
        std::vector<xmlNodePtr> nodes;
        elements_named(root, row.element, nodes);
        for (xmlNodePtr node : nodes) {
            xmlChar *content = xmlNodeGetContent(node);
            std::string name = content ? reinterpret_cast<const char *>(content) : "";
            xmlFree(content);
            // The two exceptions depend on the element as well as the name: "Always On" is passed
            // over only in a schedule element and "Dynamic-NAT" only in a policy-nat element.
            // Elsewhere these names must be stored like any other.
            if (name.empty() || name == "Any" || (std::strcmp(row.element, "schedule") == 0 && name == "Always On") ||
                (std::strcmp(row.element, "policy-nat") == 0 && name == "Dynamic-NAT"))
                continue;
            if (kit::exists(session, kit::xpath(row.format, name))) continue;
            // Stops at the first missing object, so the message names one even when several are
            // absent.
            return kit::refuse(session, 100, "%s '%s' does not exist", {row.label, kit::message_text(name)});
        }
    }
    return 0;
}

// Nothing is deleted here; the check answers for the whole request, so one built-in policy among
// those selected refuses it all.
int delete_check(int session, const char *xpath) {
    kit::selection nodes(kit::document(), xpath);
    // An XPath that selects nothing is an error, not an empty success.
    if (nodes.empty()) return kit::fail(session, "The abstract policy to delete is not stored");
    for (int i = 0; i < nodes.size(); ++i) {
        std::vector<xmlNodePtr> policies;
        // The XPath may select policies themselves or a node that holds them. For a holder, its
        // direct abs-policy children are gathered, so deleting the whole list cannot take the
        // built-in policy along.
        if (std::strcmp(reinterpret_cast<const char *>(nodes[i]->name), "abs-policy") == 0) {
            policies.push_back(nodes[i]);
        } else {
            for (xmlNodePtr c = nodes[i]->children; c != nullptr; c = c->next)
                if (c->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(c->name), "abs-policy") == 0)
                    policies.push_back(c);
        }
        for (xmlNodePtr policy : policies)
            if (child_text(policy, "name") == kBuiltIn) {
                kit::catalogue(session, 16);
                return -1;
            }
    }
    return 0;
}

// An auth group without a property has the schema's default 0: only the
// groups of property 8 are passed over.
int muvpn_users_check(int session, const Abs_Policy_Type *p) {
    // A policy without a mobile user list passes; with one, every user needs a matching group, and
    // the first without one is named in message 317.
    if (!(p->presence & ABS_POLICY_TYPE_HAS_MUVPN_USERS_LIST)) return 0;
    for (const Muvpn_User_Type *u : kit::items<Muvpn_User_Type>(p->muvpn_users_list._elemList)) {
        // not(property=8) is also true when the group has no property element, whereas property!=8
        // would be false there, because an XPath comparison with an empty node set is false.
        if (kit::exists(session, kit::xpath("/profile/auth-group-list/auth-group[not(property=8) and "
                                            "auth-group-item/item/user-id={}                 and "
                                            "auth-group-item/item/auth-domain={}]",
                                            text_of(u->user), text_of(u->auth_server))))
            continue;
        kit::catalogue(session, 317, {kit::message_text(text_of(u->user))});
        return -1;
    }
    return 0;
}

// Whether a stored alias holds a user, through the aliases it holds (each
// visited once).
bool alias_has_user(int session, const std::string &name, std::unordered_set<std::string> &seen) {
    // Marks the alias before reading it, which ends rings. Calling a repeat false is right for
    // quota_check, which shares one set over all members: had the first visit found a user, the
    // search would already be over.
    if (!seen.insert(name).second) return false;
    auto records = kit::read_records<Alias_Type>(kit::xpath("/profile/alias-list/alias[name={}]", name),
                                                 KIT_BINDING(alias), "alias", session);
    // An alias that cannot be read or is not stored counts as holding no user.
    if (!records || records->empty()) return false;
    for (const Alias_Member_Type *m : kit::items<Alias_Member_Type>((*records->front())->alias_member_list._elemList)) {
        if (m->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_TUPLE) {
            if (kit::has_text(m->member.u.tuple.user) && std::strcmp(text_of(m->member.u.tuple.user), "Any") != 0)
                return true;
        } else if (m->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME &&
                   alias_has_user(session, text_of(m->member.u.alias_name), seen)) {
            return true;
        }
    }
    return false;
}

// Applies only when the quota is present and true and the policy has a source list. One member
// with a user, directly or through an alias, satisfies it; "Any" or an empty user does not count.
int quota_check(int session, const Abs_Policy_Type *p) {
    if (!(p->settings.presence & SETTINGS_TYPE_HAS_QUOTA_ENABLED) || p->settings.quota_enabled != TRUE_VALUE ||
        !(p->presence & ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST))
        return 0;
    std::unordered_set<std::string> seen;
    for (const Abs_Alias_Member_Type *m : kit::items<Abs_Alias_Member_Type>(p->abs_from_alias_member_list._elemList)) {
        // Either kind of member that brings a user ends the check at once; the refusal below is
        // reached only when all members have been tried.
        if (m->tag == ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE) {
            if (kit::has_text(m->u.tuple.user) && std::strcmp(text_of(m->u.tuple.user), "Any") != 0) return 0;
        } else if (m->tag == ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME && alias_has_user(session, text_of(m->u.alias_name), seen)) {
            return 0;
        }
    }
    return kit::refuse(session, 479, "There must be one user at least in the from field when quota is enabled.");
}

int explicit_proxy_check(int session, const Abs_Policy_Type *p) {
    // Both conditions come before the lookup: a policy with no proxy, or any mode answer other
    // than 1, needs no proxy action read.
    if (!kit::has_text(p->settings.proxy) || bridge_mode_enabled(session) != 1) return 0;
    std::optional<std::string> enabled = kit::first_text(
        kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]/http/explicit/enabled", text_of(p->settings.proxy)));
    // A proxy action that is missing, or has no explicit setting, passes like one whose setting is
    // not the text "true".
    if (!enabled || *enabled != "true") return 0;
    return kit::refuse(session, 517, "You cannot configure an explicit web proxy policy when the network mode is bridge mode.");
}

// The caller passes the presence bit that belongs to the list, and the word that names the list in
// the message. The two must be kept in step with the list itself. An absent list passes, but one
// that is present and empty is refused.
int members_check(int session, const Abs_Policy_Type *p, uint32_t present, const Abs_Alias_Member_List_Type &list,
                  const char *which) {
    if (!(p->presence & present)) return 0;
    std::vector<Abs_Alias_Member_Type *> members = kit::items<Abs_Alias_Member_Type>(list._elemList);
    if (members.empty()) {
        kit::error(session, kit::ERR_GENERAL, "The %s list of the policy holds no member", which);
        return -1;
    }
    // The pointers still belong to the decoded policy, and their order is kept, as the member
    // rules compare each member with later ones.
    return abs_alias_member_rules(session, members);
}

// A tag's rename rewrites the policies that carry it before the tag itself
// takes its new name: inside that rename the new name is not stored yet.
int tags_check(int session, const Abs_Policy_Type *p) {
    if (!(p->presence & ABS_POLICY_TYPE_HAS_TAG_LIST)) return 0;
    const bool renaming = kit::in_row("/profile/policy-tag-list");
    std::unordered_set<std::string> seen;
    for (const mgmt_text *tag : kit::items<mgmt_text>(p->tag_list._elemList)) {
        std::string shown = kit::message_text(text_of(*tag));
        // Duplicates are refused before the rename exception is considered, so a rename does not
        // let a policy carry one tag twice.
        if (!seen.insert(text_of(*tag)).second) return kit::refuse(session, 71, "Duplicated %s exists.", {shown});
        // Outside a rename each tag must be stored under its exact name.
        if (renaming || kit::exists(session, kit::xpath("/profile/policy-tag-list/policy-tag[name={}]", text_of(*tag))))
            continue;
        kit::error(session, kit::ERR_VALUE, "Policy tag:%s does not exists", shown.c_str());
        kit::catalogue(session, 100, {"Policy tag", shown});
        return -1;
    }
    return 0;
}

int virtual_interface_rule(int session, const Abs_Policy_Type *p) {
    if (!(p->presence & ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST)) return 0;
    for (const Abs_Alias_Member_Type *m : kit::items<Abs_Alias_Member_Type>(p->abs_to_alias_member_list._elemList)) {
        // A member may reach the interface through its alias name or through the interface of its
        // tuple; both are looked up as an interface name.
        const char *name = m->tag == ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME ? text_of(m->u.alias_name)
                           : m->tag == ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE    ? text_of(m->u.tuple.interface)
                                                                          : "";
        // A member is refused only when its name is a type 11 interface and the IKE policy of the
        // same name has no local-ip text. If either fails, the next member is tried.
        if (!kit::exists(session,
                         kit::xpath("/profile/interface-list/interface[name={} and if-item-list/item/item-type=11]", name)) ||
            kit::exists(session, kit::xpath("/profile/ike-policy-list/ike-policy[name={}]/virtual-if/local-ip/text()", name)))
            continue;
        return kit::refuse(session, 397,
                           "The BOVPN virtual interface :%s was not configured with IP addresses, so you must set the "
                           "source IP.",
                           {kit::message_text(name)});
    }
    return 0;
}

bool source_address_unset(const Abs_Policy_Type *p) {
    return !kit::has_text(p->settings.dnat_src_ip) || std::strcmp(text_of(p->settings.dnat_src_ip), "0.0.0.0") == 0;
}

// Does nothing unless dynamic NAT is applied to all traffic. It then refuses a static NAT action
// and, when no source address is set, hands over to virtual_interface_rule, which needs the
// interface to have an address instead.
int dnat_all_traffic_check(int session, const Abs_Policy_Type *p) {
    if (p->settings.apply_dnat_all_traffic != TRUE_VALUE) return 0;
    // Without a name there is no stored policy to look up, so only the source address part
    // applies.
    if (!kit::has_text(p->name)) return source_address_unset(p) ? virtual_interface_rule(session, p) : 0;
    // The NAT action is found in two steps from the stored configuration: the policy's name gives
    // its policy-nat, and that name gives the type in the NAT list.
    std::optional<std::string> nat = kit::first_text(
        kit::xpath("/profile/abs-policy-list/abs-policy[name={}]/policy-nat", text_of(p->name)));
    if (!nat || nat->empty()) return 0;
    std::optional<std::string> type = kit::first_text(kit::xpath("/profile/nat-list/nat[name={}]/type", *nat));
    if (!type || type->empty()) return 0;
    long kind = std::strtol(type->c_str(), nullptr, 10);
    // These are the types the message calls static NAT; any other number goes on to the source
    // address part.
    if (kind == 1 || kind == 7)
        return kit::refuse(session, 375,
                           "You cannot enable dynamic NAT for all traffic in this policy because this policy uses a "
                           "static NAT action.");
    return source_address_unset(p) ? virtual_interface_rule(session, p) : 0;
}

int log_for_report_check(int session, const Abs_Policy_Type *p) {
    if (!(p->settings.presence & SETTINGS_TYPE_HAS_LOG_FOR_REPORT) || p->settings.log_for_report != 1) return 0;
    // Both conditions are tested without an early return, so a proxy policy whose firewall action
    // does not allow gets both 535 and 536 recorded. The caller needs only a non-zero result.
    int result = 0;
    if (kit::has_text(p->settings.proxy))
        result = kit::refuse(session, 535, "Logging for report cannot be enabled for proxy policy.");
    if (p->firewall != FIREWALL_ALLOW)
        result = kit::refuse(session, 536, "Logging for report cannot be enabled because the firewall action is not allowed.");
    return result;
}

// The domain members of both lists against the platform's recommended
// number: a trace line at most, never a refusal.
void domain_count(int session, const Abs_Policy_Type *p) {
    // The count runs over both lists together: three domains in the source and two in the target
    // are noted as five. Other members, nested aliases included, add nothing.
    int count = 0;
    for (const Abs_Alias_Member_List_Type *list : {&p->abs_from_alias_member_list, &p->abs_to_alias_member_list})
        for (const Abs_Alias_Member_Type *m : kit::items<Abs_Alias_Member_Type>(list->_elemList))
            if (m->tag == ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE &&
                m->u.tuple.address.tag == ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_DOMAIN)
                ++count;
    fqdn_limit_note(session, count);
}

// Declared ahead because abs_policy_list_validate uses it before its definition.
int policy_rules(int session, const Abs_Policy_Type *policy);

int abs_policy_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    // A delete is settled first, as it works on the XPath alone and needs no fragment.
    if (kit::operation(session) == kit::OP_DELETE) {
        if (xpath == nullptr) return kit::fail(session, "The abstract policy to delete has no XPath");
        return delete_check(session, xpath);
    }
    if (xml == nullptr) return kit::fail(session, "An abstract policy of abs-policy-list must come with its fragment");
    // References are checked on the XML tree before anything is decoded, and in one pass for a
    // list, so the rules below run only on policies whose named objects passed.
    if (named_objects_check(session, xml) != 0) return -1;
    if (kit::root_name(xml) == "abs-policy-list") {
        // A whole list given at once: each policy by the same rules.
        kit::fragment_record<Abs_Policy_List_Type> list_record(KIT_BINDING(abs_policy_list), "abs-policy-list", xml, session);
        if (list_record.status() != 0) return kit::fail(session, "The abstract policy list could not be read");
        const Abs_Policy_List_Type *list = list_record.get();
        // The first policy that breaks a rule refuses the whole list, and later ones are not
        // looked at.
        for (const Abs_Policy_Type *policy : kit::items<Abs_Policy_Type>(list->_elemList))
            if (policy_rules(session, policy) != 0) return -1;
        return 0;
    }
    kit::fragment_record<Abs_Policy_Type> policy_record(KIT_BINDING(abs_policy), "abs-policy", xml, session);
    if (policy_record.status() != 0) return kit::fail(session, "The abstract policy could not be read");
    const Abs_Policy_Type *policy = policy_record.get();
    return policy_rules(session, policy);
}

// The conditions are joined by ||, so the checks run in the order written and the first refusal
// stops the rest. That order decides which reason is reported when a policy breaks several rules.
int policy_rules(int session, const Abs_Policy_Type *policy) {
    if (muvpn_users_check(session, policy) != 0 || quota_check(session, policy) != 0 ||
        explicit_proxy_check(session, policy) != 0 ||
        members_check(session, policy, ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST, policy->abs_from_alias_member_list,
                      "from") != 0 ||
        members_check(session, policy, ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST, policy->abs_to_alias_member_list,
                      "to") != 0 ||
        tags_check(session, policy) != 0 || dnat_all_traffic_check(session, policy) != 0 ||
        log_for_report_check(session, policy) != 0)
        return -1;
    // Reached only when every check has passed, so a refused policy leaves no note about its
    // domains.
    domain_count(session, policy);
    return 0;
}

// Ties the validator to the name "abs-policy-list"; being in the unnamed namespace, it is reached
// from elsewhere through this registration.
KIT_REGISTER(abs_policy_row, kit::register_validator("abs-policy-list", abs_policy_list_validate));

}  // namespace

}  // namespace validators
