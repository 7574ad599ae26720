// Abstract DNAT rules: a rule's NAT source address must belong to an
// interface the rule can leave by, its ranges must run upwards, no equal
// rule may exist, a BOVPN virtual interface target needs an address, and
// the aliases it names may hold only IPv4 addresses without users.
#include "mgmtapi/validators/policy/abs_dnat_validator.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>

#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"

namespace validators {

namespace {

using kit::text_of;

// An interface is selected when one of the alternatives holds: a physical item must be enabled,
// while the other item types pass on their type alone. It serves both an alias member that names
// no particular interface and a rule whose target is not an alias.
const char *const kAnyInterfaces =
    "/profile/interface-list/interface[if-item-list/item/physical-if/enabled=1 or if-item-list/item/item-type=2"
    " or if-item-list/item/item-type=6 or if-item-list/item/item-type=9 or if-item-list/item/item-type=13]";

// In XPath "and" binds tighter than "or", so the enabled test applies to the physical alternative
// alone; VLAN, bridge and la-if items are chosen by their zone number only. Items of type 13 are
// selected whatever zone is asked for, so zone 1 and zone 3 both include them.
std::string zone_interfaces(int zone) {
    std::string z = std::to_string(zone);
    return "/profile/interface-list/interface[if-item-list/item/physical-if/enabled=1 and "
           "if-item-list/item/physical-if/if-property=" + z + " or if-item-list/item/vlan-if/vif-property=" + z +
           " or if-item-list/item/bridge-if/security-zone=" + z + " or if-item-list/item/la-if/if-property=" + z +
           " or if-item-list/item/item-type=13]";
}

// The interfaces an alias member's interface name selects.
kit::built_xpath interfaces_named(const char *name) {
    // A missing or empty name means the same as "Any". The zone names must be caught before the
    // last line, which would otherwise look for an interface literally called "Any-Trusted" or the
    // like.
    if (name == nullptr || name[0] == '\0' || std::strcmp(name, "Any") == 0) return kit::built_xpath(kAnyInterfaces);
    if (std::strcmp(name, "Any-External") == 0) return kit::built_xpath(zone_interfaces(2));
    if (std::strcmp(name, "Any-Trusted") == 0) return kit::built_xpath(zone_interfaces(1));
    if (std::strcmp(name, "Any-Optional") == 0) return kit::built_xpath(zone_interfaces(3));
    return kit::xpath("/profile/interface-list/interface[name={}]", name);
}

std::optional<uint32_t> ipv4(const std::string &text) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

// A netmask as stored (dotted, or a prefix length); 0 for none.
uint32_t mask_of(const std::string &text) {
    if (text.find('.') != std::string::npos) return ipv4(text).value_or(0);
    char *end = nullptr;
    long bits = std::strtol(text.c_str(), &end, 10);
    // Refusing 0 here also keeps the shift below in range, since shifting a 32-bit value by 32 is
    // undefined.
    if (end == text.c_str() || bits <= 0 || bits > 32) return 0;
    // For 24 bits, 1 << 8 is 256, less 1 is 0xff, and its complement is 0xffffff00.
    return bits == 32 ? 0xffffffffu : ~((1u << (32 - bits)) - 1u);
}

// Takes the first direct child element of that name. A null node, a missing child and an empty
// child all give "", so callers cannot tell them apart.
std::string child_text(xmlNodePtr node, const char *name) {
    for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char *>(c->name), name) != 0) continue;
        // xmlNodeGetContent allocates its result, so the text is copied into the string before it
        // is freed.
        xmlChar *content = xmlNodeGetContent(c);
        std::string out = content ? reinterpret_cast<const char *>(content) : "";
        xmlFree(content);
        return out;
    }
    return "";
}

// Accepts a null node and returns null for it, which lets calls be nested without testing each
// level. The node returned still belongs to its document and must not be freed.
xmlNodePtr child(xmlNodePtr node, const char *name) {
    for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(c->name), name) == 0) return c;
    return nullptr;
}

bool in_subnet(uint32_t address, xmlNodePtr holder) {
    std::optional<uint32_t> ip = ipv4(child_text(holder, "ip"));
    uint32_t mask = mask_of(child_text(holder, "netmask"));
    return ip && mask != 0 && (address & mask) == (*ip & mask);
}

// child() finds the first secondary-ip, and the loop then follows its siblings, skipping the text
// nodes between elements. An item without a secondary list gives null at once and so false.
bool in_secondary(uint32_t address, xmlNodePtr item) {
    for (xmlNodePtr s = child(child(item, "secondary-ip-list"), "secondary-ip"); s != nullptr; s = s->next)
        if (s->type == XML_ELEMENT_NODE && in_subnet(address, s)) return true;
    return false;
}

// Whether the address can be the NAT source of an interface.
bool interface_matches(uint32_t address, xmlNodePtr interface, bool transparent) {
    // One matching item is enough. Each item holds its settings in a child element named after the
    // kind of interface, so the inner loop looks at the element names to know which rule applies.
    for (xmlNodePtr item = child(child(interface, "if-item-list"), "item"); item != nullptr; item = item->next) {
        if (item->type != XML_ELEMENT_NODE) continue;
        // A virtual interface item (type 11) accepts any address, in either mode. Whether such an
        // interface has an address of its own is looked at separately, in virtual_interface_check.
        if (child_text(item, "item-type") == "11") return true;
        for (xmlNodePtr form = item->children; form != nullptr; form = form->next) {
            if (form->type != XML_ELEMENT_NODE) continue;
            const char *name = reinterpret_cast<const char *>(form->name);
            if (std::strcmp(name, "physical-if") == 0) {
                // In drop-in mode a physical interface's own subnet is left out and only its
                // secondary networks count. Outside that mode either one will do.
                if ((!transparent && in_subnet(address, form)) || in_secondary(address, form)) return true;
            } else if (std::strcmp(name, "vlan-if") == 0 || std::strcmp(name, "bridge-if") == 0 ||
                       std::strcmp(name, "la-if") == 0 || std::strcmp(name, "loopback-if") == 0) {
                // These kinds match only outside drop-in mode, where their own subnet and their
                // secondary networks both count.
                if (!transparent && (in_subnet(address, form) || in_secondary(address, form))) return true;
            }
        }
    }
    return false;
}

// Runs the selection over the configuration document and stops at the first interface that
// matches. An empty built_xpath or an empty selection gives false, which the caller turns into a
// refusal.
bool any_interface_matches(uint32_t address, const kit::built_xpath &xpath, bool transparent) {
    if (!xpath) return false;
    kit::selection nodes(kit::document(), *xpath);
    for (int i = 0; i < nodes.size(); ++i)
        if (interface_matches(address, nodes[i], transparent)) return true;
    return false;
}

// Whether an interface reached from the alias holds the address.
bool alias_reaches(uint32_t address, const std::string &alias, bool transparent,
                   std::unordered_set<std::string> &seen, bool &stored) {
    // The set is shared by the whole recursion, so aliases that name each other end here.
    // Returning false for a repeat loses nothing: the first visit looks at the same members, and a
    // match there ends the search with true.
    if (!seen.insert(alias).second) return false;
    auto records = kit::read_records<Alias_Type>(kit::xpath("/profile/alias-list/alias[name={}]", alias),
                                                 KIT_BINDING(alias), "alias");
    // An alias that cannot be read or is not stored reaches no interface, so the NAT address is
    // then refused unless another member holds it.
    if (!records || records->empty()) return false;
    stored = true;
    for (const Alias_Member_Type *m : kit::items<Alias_Member_Type>((*records->front())->alias_member_list._elemList)) {
        if (m->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME) {
            bool nested = false;
            if (alias_reaches(address, text_of(m->member.u.alias_name), transparent, seen, nested)) return true;
        } else if (m->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_TUPLE) {
            // Only the interface of a tuple member matters here; its address and user play no part
            // in whether the rule can leave by that interface.
            if (any_interface_matches(address, interfaces_named(text_of(m->member.u.tuple.interface)), transparent))
                return true;
        }
    }
    return false;
}

// Returns 0 when the rule sets no NAT address or an interface holds it, and 1 after a refusal. The
// target decides where to look: an alias limits the search to the interfaces it reaches, while any
// other target lets every interface selected by kAnyInterfaces serve.
int nat_address_check(int session, const Abs_Dnat_Type *rule) {
    if (!(rule->presence & ABS_DNAT_TYPE_HAS_NAT_IP) || !kit::has_text(rule->nat_ip)) return 0;
    bool transparent = kit::exists(session, "/profile/system-parameters/transparent-mode/drop-in-mode");
    // Text that is no IPv4 address leaves this empty. Both branches below then skip their search
    // and end in the refusal.
    std::optional<uint32_t> address = ipv4(text_of(rule->nat_ip));
    if (rule->to.tag == ABS_DNAT_ENDPOINT_TYPE_TAG_ALIAS_NAME) {
        std::string alias = text_of(rule->to.u.alias_name);
        std::unordered_set<std::string> seen;
        bool stored = false;
        if (address && alias_reaches(*address, alias, transparent, seen, stored)) return 0;
        // Drop-in mode has its own message numbers, 320 with an alias and 321 without; outside
        // that mode both cases use 318, and only the alias case supplies a name to it.
        kit::catalogue(session, transparent ? 320 : 318, {kit::message_text(alias)});
        return 1;
    }
    if (address && any_interface_matches(*address, kit::built_xpath(kAnyInterfaces), transparent)) return 0;
    kit::catalogue(session, transparent ? 321 : 318);
    return 1;
}

// Only sides given as an alias are tested, the source first. A non-zero answer for either side
// becomes -1.
int wireless_check(int session, const Abs_Dnat_Type *rule) {
    for (const Abs_Dnat_Endpoint_Type *side : {&rule->from, &rule->to})
        if (side->tag == ABS_DNAT_ENDPOINT_TYPE_TAG_ALIAS_NAME &&
            drop_in_wireless_check(session, text_of(side->u.alias_name)) != 0)
            return -1;
    return 0;
}

int range_check(int session, const Abs_Dnat_Type *rule) {
    for (const Abs_Dnat_Endpoint_Type *side : {&rule->to, &rule->from}) {
        if (side->tag != ABS_DNAT_ENDPOINT_TYPE_TAG_ADDRESS ||
            side->u.address.tag != ABS_DNAT_ENDPOINT_TYPE_CHOICE_TAG_RANGE)
            continue;
        std::optional<uint32_t> start = ipv4(text_of(side->u.address.u.range.start_ip_addr));
        std::optional<uint32_t> end = ipv4(text_of(side->u.address.u.range.end_ip_addr));
        if (start && end && *start < *end) continue;
        return kit::refuse(session, 384,
                           "The starting IP address must not be greater than or equal to the ending IP address.");
    }
    return 0;
}

bool same_side(const Abs_Dnat_Endpoint_Type &a, const Abs_Dnat_Endpoint_Type &b) {
    if (a.tag != b.tag) return false;
    if (a.tag == ABS_DNAT_ENDPOINT_TYPE_TAG_ALIAS_NAME)
        return std::strcmp(text_of(a.u.alias_name), text_of(b.u.alias_name)) == 0;
    // Both tags are already known to be equal, so testing one is enough. The test must come before
    // the address tags are read, because that part of the union holds an address only under this
    // tag.
    if (a.tag != ABS_DNAT_ENDPOINT_TYPE_TAG_ADDRESS || a.u.address.tag != b.u.address.tag) return false;
    const auto &x = a.u.address.u;
    const auto &y = b.u.address.u;
    switch (a.u.address.tag) {
        case ABS_DNAT_ENDPOINT_TYPE_CHOICE_TAG_HOST_IP_ADDR:
            return std::strcmp(text_of(x.host_ip_addr), text_of(y.host_ip_addr)) == 0;
        case ABS_DNAT_ENDPOINT_TYPE_CHOICE_TAG_RANGE:
            return std::strcmp(text_of(x.range.start_ip_addr), text_of(y.range.start_ip_addr)) == 0 &&
                   std::strcmp(text_of(x.range.end_ip_addr), text_of(y.range.end_ip_addr)) == 0;
        case ABS_DNAT_ENDPOINT_TYPE_CHOICE_TAG_NETWORK:
            return std::strcmp(text_of(x.network.ip_network_addr), text_of(y.network.ip_network_addr)) == 0 &&
                   x.network.ip_mask == y.network.ip_mask;
        default:
            return false;
    }
}

// Presence of the NAT address is compared before its text: a rule with a NAT address never equals
// one without, even when source and target agree.
bool same_rule(const Abs_Dnat_Type *a, const Abs_Dnat_Type *b) {
    bool a_nat = (a->presence & ABS_DNAT_TYPE_HAS_NAT_IP) != 0;
    bool b_nat = (b->presence & ABS_DNAT_TYPE_HAS_NAT_IP) != 0;
    if (a_nat != b_nat) return false;
    if (a_nat && std::strcmp(text_of(a->nat_ip), text_of(b->nat_ip)) != 0) return false;
    return same_side(a->from, b->from) && same_side(a->to, b->to);
}

// The text of a rule's sides and NAT address, for one hash set per list.
std::string rule_key(const Abs_Dnat_Type *r) {
    std::string key;
    for (const Abs_Dnat_Endpoint_Type *side : {&r->from, &r->to}) {
        key += std::to_string(side->tag) + '\x1f';
        if (side->tag == ABS_DNAT_ENDPOINT_TYPE_TAG_ALIAS_NAME) {
            key += text_of(side->u.alias_name);
        } else if (side->tag == ABS_DNAT_ENDPOINT_TYPE_TAG_ADDRESS) {
            const auto &u = side->u.address.u;
            key += std::to_string(side->u.address.tag) + '\x1f';
            if (side->u.address.tag == ABS_DNAT_ENDPOINT_TYPE_CHOICE_TAG_HOST_IP_ADDR) key += text_of(u.host_ip_addr);
            if (side->u.address.tag == ABS_DNAT_ENDPOINT_TYPE_CHOICE_TAG_RANGE)
                key += std::string(text_of(u.range.start_ip_addr)) + '\x1f' + text_of(u.range.end_ip_addr);
            if (side->u.address.tag == ABS_DNAT_ENDPOINT_TYPE_CHOICE_TAG_NETWORK)
                key += std::string(text_of(u.network.ip_network_addr)) + '\x1f' + std::to_string(u.network.ip_mask);
        }
        key += '\x1e';
    }
    // The 0x1d is written even for an empty NAT text, which keeps a present but empty address
    // apart from an absent one, as same_rule does.
    if (r->presence & ABS_DNAT_TYPE_HAS_NAT_IP) key += std::string("\x1d") + text_of(r->nat_ip);
    return key;
}

// Gives list_rules and rule_rules the same refusal for equal rules.
int duplicate(int session) { return kit::refuse(session, 71, "Dupicate Dnat exists", {"Dnat"}); }

// Applies only when the rule sets no NAT address and its target is an alias name; with an address
// set, the interface does not need one of its own.
int virtual_interface_check(int session, const Abs_Dnat_Type *rule) {
    if (((rule->presence & ABS_DNAT_TYPE_HAS_NAT_IP) && kit::has_text(rule->nat_ip)) ||
        rule->to.tag != ABS_DNAT_ENDPOINT_TYPE_TAG_ALIAS_NAME)
        return 0;
    const char *name = text_of(rule->to.u.alias_name);
    // The alias name is looked up directly as an interface name and then as the name of the IKE
    // policy that carries the local address. Refusal needs both: a type 11 interface of that name,
    // and no local-ip text in the policy.
    if (kit::exists(session, kit::xpath("/profile/interface-list/interface[name={} and if-item-list/item/item-type=11]",
                                        name)) &&
        !kit::exists(session, kit::xpath("/profile/ike-policy-list/ike-policy[name={}]/virtual-if/local-ip/text()", name)))
        return kit::refuse(session, 397,
                           "The BOVPN virtual interface :%s was not configured with IP addresses, so you must set the "
                           "source IP.",
                           {kit::message_text(name)});
    return 0;
}

int list_rules(int session, const char *xml) {
    // The record owns the decoded list, so the rule pointers taken from it below are good only
    // while it lives.
    kit::fragment_record<Abs_Dnat_List_Type> list_record(KIT_BINDING(abs_dnat_list), "abs-dnat-list", xml, session);
    if (list_record.status() != 0) {
        kit::fail(session, "Failed to convert xml string to C structure");
        return list_record.status();
    }
    const Abs_Dnat_List_Type *list = list_record.get();
    std::unordered_set<std::string> later;
    std::vector<Abs_Dnat_Type *> rules = kit::items<Abs_Dnat_Type>(list->_elemList);
    // All rules pass the wireless check before any are compared, so a wireless refusal is reported
    // ahead of a duplicate.
    for (const Abs_Dnat_Type *rule : rules)
        if (wireless_check(session, rule) != 0) return -1;
    // A rule equal to a later one is what each comparison with the later
    // rules finds: one set of the keys seen from the end serves them all.
    for (auto it = rules.rbegin(); it != rules.rend(); ++it)
        if (!later.insert(rule_key(*it)).second) return duplicate(session);
    return 0;
}

int one_rule_update(int session, const char *xml) {
    kit::fragment_record<Abs_Dnat_Type> rule_record(KIT_BINDING(abs_dnat), "abs-dnat", xml, session);
    if (rule_record.status() != 0) {
        kit::fail(session, "Failed to convert xml string to C structure");
        return rule_record.status();
    }
    const Abs_Dnat_Type *rule = rule_record.get();
    return wireless_check(session, rule);
}

// The NAT address, wireless and range checks need the rule itself; the comparison then needs the
// rules stored at the XPath, and the walk through its aliases comes last. The first refusal ends
// the run.
int rule_rules(int session, const char *xpath, const char *xml) {
    kit::fragment_record<Abs_Dnat_Type> rule_record(KIT_BINDING(abs_dnat), "abs-dnat", xml, session);
    if (rule_record.status() != 0) {
        kit::fail(session, "Fail to convert xml string to C structure(abs_nat).");
        return rule_record.status();
    }
    const Abs_Dnat_Type *rule = rule_record.get();
    // The result is passed on unchanged, so a refused NAT address leaves as 1 where the checks
    // below leave as -1. Callers should test for non-zero.
    if (int r = nat_address_check(session, rule); r != 0) return r;
    if (wireless_check(session, rule) != 0 || range_check(session, rule) != 0) return -1;
    std::optional<std::string> stored = kit::get(session, std::string(xpath));
    // With nothing stored at the XPath there is no rule to compare with, which is not an error;
    // text that is there but does not decode is one.
    if (stored) {
        kit::record<Abs_Dnat_List_Type> rules(KIT_BINDING(abs_dnat_list), "abs-dnat-list");
        int status = rules.valid() ? rules.decode(*stored, session) : -1;
        if (status != 0) {
            kit::fail(session, "Fail to convert xml string to C structure(abs_dnat_list).");
            return status;
        }
        for (const Abs_Dnat_Type *other : kit::items<Abs_Dnat_Type>(rules->_elemList))
            if (same_rule(rule, other)) return duplicate(session);
        if (virtual_interface_check(session, rule) != 0) return -1;
    }
    return abs_dnat_alias_members_check(session, rule);
}

// The two unnamed parameters are there for the signature that register_validator takes and are not
// used.
int abs_dnat_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (xml == nullptr || xpath == nullptr)
        return kit::fail(session, "A DNAT rule of abs-dnat-list must come with its fragment");
    // A whole list is checked by the list rules; an update of one rule by
    // the same rules over that rule alone (the rule it replaces is still
    // stored, so the stored rules cannot be compared with it).
    bool whole = kit::root_name(xml) == "abs-dnat-list";
    if (kit::operation(session) == kit::OP_UPDATE && !whole) return one_rule_update(session, xml);
    if (whole) return list_rules(session, xml);
    return rule_rules(session, xpath, xml);
}

}  // namespace

int abs_dnat_alias_walk(int session, const std::string &alias, const std::string &dnat_alias, const char *owner,
                        dnat_walk_seen &seen) {
    // Marking the alias before reading it is what ends a ring: if A names B and B names A, the
    // second visit to A returns 0 here. The result of A is still decided by the visit under way.
    if (!seen.aliases.insert(alias).second) return 0;
    auto records = kit::read_records<Alias_Type>(kit::xpath("/profile/alias-list/alias[name={}]", alias),
                                                 KIT_BINDING(alias), "alias", session);
    // A failed read and a missing alias are told apart: the first ends here with -1, and the
    // second is named in message 100 below.
    if (!records) return -1;
    if (records->empty()) {
        kit::catalogue(session, 100, {"Alias", kit::message_text(alias)});
        return -1;
    }
    std::string d = kit::message_text(dnat_alias);
    for (const Alias_Member_Type *m : kit::items<Alias_Member_Type>((*records->front())->alias_member_list._elemList)) {
        int result = 0;
        if (m->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME) {
            // The nested walk keeps dnat_alias and owner, so a refusal deep inside names the alias
            // the DNAT rule uses and not the nested one.
            result = abs_dnat_alias_walk(session, text_of(m->member.u.alias_name), dnat_alias, owner, seen);
        } else if (m->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_TUPLE) {
            const auto &t = m->member.u.tuple;
            if (kit::has_text(t.user) && std::strcmp(text_of(t.user), "Any") != 0) {
                // The message depends on how the member was reached. For the DNAT alias "Web", no
                // owner gives 460 with Web, the owner "Web" gives 463 with Web, and the owner
                // "Servers" gives 464 with Servers and Web. The comparison is of text, as
                // dnat_alias is a std::string.
                if (owner == nullptr)
                    kit::catalogue(session, 460, {d});
                else if (dnat_alias != owner)
                    kit::catalogue(session, 464, {kit::message_text(owner), d});
                else
                    kit::catalogue(session, 463, {d});
                return -1;
            }
            // A tuple's address names an address group; empty or "Any" names none, so there is
            // nothing to follow.
            if (kit::has_text(t.address) && std::strcmp(text_of(t.address), "Any") != 0)
                result = abs_dnat_group_walk(session, text_of(t.address), dnat_alias, owner, seen);
        }
        if (result != 0) return result;
    }
    return 0;
}

int abs_dnat_group_walk(int session, const std::string &group, const std::string &dnat_alias, const char *owner,
                        dnat_walk_seen &seen) {
    // Groups have a set of their own, so a group and an alias that share a name do not hide each
    // other. A group reached twice in one walk is read once.
    if (!seen.groups.insert(group).second) return 0;
    auto records = kit::read_records<Address_Group_Type>(
        kit::xpath("/profile/address-group-list/address-group[name={}]", group), KIT_BINDING(address_group),
        "address-group", session);
    if (!records) return -1;
    if (records->empty()) {
        kit::catalogue(session, 100, {"Address", kit::message_text(group)});
        return -1;
    }
    std::string d = kit::message_text(dnat_alias);
    for (const Addr_Group_Member_Type_member *m :
         kit::items<Addr_Group_Member_Type_member>((*records->front())->addr_group_member._elemList)) {
        switch (m->address.tag) {
            // The IPv4 kinds need no further look; the break leaves only the switch, and the loop
            // goes on to the next member.
            case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP_ADDR:
            case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE:
            case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK:
            case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_WILDCARD:
                break;
            case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_ADDR_GROUP_NAME:
                // A nested group shares the same seen set, and its refusal is handed straight up
                // without looking at the remaining members.
                if (int r = abs_dnat_group_walk(session, text_of(m->address.u.addr_group_name), dnat_alias, owner, seen);
                    r != 0)
                    return r;
                break;
            case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP6_ADDR:
            case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE6:
            case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK6:
                // The same three-way choice as for users in abs_dnat_alias_walk, with the numbers
                // for IPv6 members.
                if (owner == nullptr)
                    kit::catalogue(session, 459, {d});
                else if (dnat_alias != owner)
                    kit::catalogue(session, 462, {kit::message_text(owner), d});
                else
                    kit::catalogue(session, 461, {d});
                return -1;
            // A domain has one message whichever way the group was reached, so the owner plays no
            // part.
            case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_DOMAIN:
                kit::catalogue(session, 506, {d});
                return -1;
            case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_DYNAMIC_ADDRS:
                // The match is exact, and this break goes on to the next member like the IPv4
                // kinds.
                if (std::strcmp(text_of(m->address.u.dynamic_addrs), "ms365") == 0) break;
                return kit::fail(session, "A DNAT alias can hold no dynamic address list but ms365");
            default:
                return kit::fail(session, "A DNAT alias can hold no custom dynamic address list");
        }
    }
    return 0;
}

// Sides that are not aliases have nothing to walk and pass. The alias starts as both the alias
// walked and the DNAT alias named in messages, with no owner, since the rule names it directly.
int abs_dnat_alias_members_check(int session, const Abs_Dnat_Type *rule) {
    if (rule == nullptr) return -1;
    for (const Abs_Dnat_Endpoint_Type *side : {&rule->from, &rule->to}) {
        if (side->tag != ABS_DNAT_ENDPOINT_TYPE_TAG_ALIAS_NAME) continue;
        std::string name = text_of(side->u.alias_name);
        // Each side starts with empty sets, so an alias used for both source and target is walked
        // for each.
        dnat_walk_seen seen;
        if (abs_dnat_alias_walk(session, name, name, nullptr, seen) != 0) return -1;
    }
    return 0;
}

// Ties the validator to the name "abs-dnat-list". The function is in the unnamed namespace and
// nothing here calls it directly, so this registration is its only way in.
KIT_REGISTER(abs_dnat_row, kit::register_validator("abs-dnat-list", abs_dnat_list_validate));

}  // namespace validators
